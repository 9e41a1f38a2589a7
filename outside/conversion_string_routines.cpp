/*
 * Tests and rebuilds short pieces of text without changing the caller's input or keeping state
 * between calls. The whole-word test examines just the one character on either side of a stretch,
 * joining surrogate pairs before asking for its kind. Both tag builders reduce the marker to its
 * bare name first, so opening and closing forms agree.
 */
#include "conversion_string_routines.h"

#include "character_kinds.h"

namespace {

bool isWordChar(char32_t c)
{
    return (CharacterKindOf(c) & (C1_ALPHA | C1_DIGIT)) != 0;
}

// The character that ends just before index end.
char32_t charBefore(QStringView text, qsizetype end)
{
    // Needs end to be at least 1; IsWholeWord calls this only when pos is above 0.
    const char16_t low = text[end - 1].unicode();
    if (QChar::isLowSurrogate(low) && end >= 2 && QChar::isHighSurrogate(text[end - 2].unicode()))
        return QChar::surrogateToUcs4(text[end - 2].unicode(), low);
    return low;
}

// The character that starts at index start.
char32_t charAt(QStringView text, qsizetype start)
{
    const char16_t high = text[start].unicode();
    if (QChar::isHighSurrogate(high) && start + 1 < text.size() && QChar::isLowSurrogate(text[start + 1].unicode()))
        return QChar::surrogateToUcs4(high, text[start + 1].unicode());
    return high;
}

// The marker's name: blanks and one pair of angle brackets taken off.
QStringView markerName(QStringView marker)
{
    QStringView name = marker.trimmed();
    // Each bracket is optional by itself, so "<chunk" gives "chunk" too.
    if (name.startsWith(u'<'))
        name = name.mid(1);
    if (name.endsWith(u'>'))
        name.chop(1);
    // The second trim handles blanks inside the brackets, as in "< chunk >".
    return name.trimmed();
}

}  // namespace

QStringList WideStringListFromWideString(const QString &text, QChar divider)
{
    return text.split(divider);
}

bool IsWholeWord(QStringView text, qsizetype pos, qsizetype len)
{
    // Subtracting len keeps a huge pos from overflowing a sum: with 5 units and len 3, pos may be
    // 0 to 2.
    if (pos < 0 || len <= 0 || pos > text.size() - len)
        return false;
    if (pos > 0 && isWordChar(charBefore(text, pos)))
        return false;
    const qsizetype after = pos + len;
    if (after < text.size() && isWordChar(charAt(text, after)))
        return false;
    return true;
}

QString StrippedOfChars(QStringView text, QStringView chars)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (!chars.contains(c))
            result.append(c);
    return result;
}

QString ReplaceAnyOfTheseWithChar(QStringView text, QStringView chars, QChar with)
{
    // Replacing in a copy, unit for unit, keeps the length and all positions.
    QString result = text.toString();
    for (QChar &c : result)
        if (chars.contains(c))
            c = with;
    return result;
}

QString TagOnNumbered(QStringView marker, int32_t number)
{
    const QStringView name = markerName(marker);
    // A marker such as "<>" ends here, so no nameless tag is built.
    if (name.isEmpty())
        return {};
    return QLatin1Char('<') + name.toString() + QLatin1Char(' ') + QString::number(number) + QLatin1Char('>');
}

QString TagSwitchedOff(QStringView marker)
{
    const QStringView name = markerName(marker);
    if (name.isEmpty())
        return {};
    return QStringLiteral("</") + name.toString() + QLatin1Char('>');
}
