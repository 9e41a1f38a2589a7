#include "core/html_utils.h"

#include "outside/my_string_functions.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

#include <algorithm>

namespace {

TEntityRecList entityListInstance;

struct TDefaultsLoader {
    TDefaultsLoader() { entityListInstance.LoadUpDefaults(); }
} defaultsLoader;

constexpr char32_t kLastCodePoint = 0x10FFFF;

// A value that one character (or one surrogate pair) can stand for. NUL is
// left out: it would end a zero-terminated text in its middle.
bool IsWritableCodePoint(int64_t value)
{
    return value > 0 && value <= int64_t(kLastCodePoint) && !(value >= 0xD800 && value <= 0xDFFF);
}

// Writes the code point at text[at] as one or two units; returns how many.
// The caller has made sure the reference it replaces is at least that long.
qsizetype WriteCodePoint(QChar *text, qsizetype at, char32_t codePoint)
{
    if (codePoint <= 0xFFFF) {
        text[at] = QChar(char16_t(codePoint));
        return 1;
    }
    text[at] = QChar(QChar::highSurrogate(codePoint));
    text[at + 1] = QChar(QChar::lowSurrogate(codePoint));
    return 2;
}

int DigitValue(QChar ch, bool hex)
{
    const char16_t c = ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool EndsNamedReference(QChar ch) { return ch == QLatin1Char(' ') || ch == QLatin1Char(';'); }

// The code of the first character of a value text: a surrogate pair counts
// as the one character it encodes.
int32_t FirstCharacterCode(const QString &value)
{
    if (value.isEmpty())
        return 0;
    if (value.size() >= 2 && value[0].isHighSurrogate() && value[1].isLowSurrogate())
        return int32_t(QChar::surrogateToUcs4(value[0], value[1]));
    return value[0].unicode();
}

}  // namespace

TEntityRecList *const EntityList = &entityListInstance;

TEntityRecHolder *TEntityRecList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return items_[size_t(index)].get();
}

void TEntityRecList::Clear() { items_.clear(); }

bool TEntityRecList::LoadedFromFile(const QString &fileName)
{
    Clear();
    return TSimpleUserTextFileReader::LoadedFromFile(fileName);
}

void TEntityRecList::LoadUpDefaults()
{
    AddIfFormatOK(QStringLiteral("&gt; 62"));
    AddIfFormatOK(QStringLiteral("&lt; 60"));
    AddIfFormatOK(QStringLiteral("&ast; 42"));
}

void TEntityRecList::AddIfFormatOK(const QString &item)
{
    if (AddSplitAt(item, item.indexOf(QLatin1Char('\t'))))
        return;
    AddSplitAt(item, item.indexOf(QLatin1Char(' ')));
}

bool TEntityRecList::AddSplitAt(const QString &item, qsizetype splitIndex)
{
    // The split must leave at least one character before it.
    if (splitIndex < 1 || !item.startsWith(QLatin1Char('&')))
        return false;
    TEntity_rec rec;
    rec.human = item.left(splitIndex);
    rec.len = int32_t(rec.human.size());
    const QString value = TrimControlAndBlanks(QStringView(item).mid(splitIndex + 1));
    try {
        rec.char_num = StrToInt(value);
    } catch (const EConvertError &) {
        rec.char_num = FirstCharacterCode(value);
    }
    items_.push_back(std::make_unique<TEntityRecHolder>(rec));
    return true;
}

int32_t ReplaceHTMLEntities(QChar *text)
{
    if (text == nullptr)
        return 0;
    qsizetype length = 0;
    while (text[length].unicode() != 0)
        ++length;
    const int32_t written = ReplaceHTMLEntities(text, length, EntityList);
    text[written] = QChar(u'\0');
    return written;
}

int32_t ReplaceHTMLEntities(QChar *text, qsizetype length, const TEntityRecList *entities)
{
    if (text == nullptr || length <= 0)
        return 0;
    if (entities == nullptr)
        entities = EntityList;
    // A candidate longer than every entity can match none, so the search for
    // its end stops there: a text of ampersands without blanks stays linear.
    qsizetype longestHuman = 0;
    for (int i = 0; i < entities->Count(); ++i)
        longestHuman = std::max<qsizetype>(longestHuman, entities->Items(i)->data.human.size());

    qsizetype read = 0;
    qsizetype write = 0;
    while (read < length) {
        if (text[read] != QLatin1Char('&') || read + 1 >= length) {
            text[write++] = text[read++];
            continue;
        }
        if (text[read + 1] == QLatin1Char('#')) {
            qsizetype pos = read + 2;
            const bool hex = pos < length && text[pos] == QLatin1Char('x');
            if (hex)
                ++pos;
            const qsizetype digitsStart = pos;
            int64_t value = 0;
            for (int digit; pos < length && (digit = DigitValue(text[pos], hex)) >= 0; ++pos) {
                // Past the last code point the exact value no longer matters.
                if (value <= int64_t(kLastCodePoint))
                    value = value * (hex ? 16 : 10) + digit;
            }
            if (pos == digitsStart || !IsWritableCodePoint(value)) {
                text[write++] = text[read++];
                continue;
            }
            if (pos < length && text[pos] == QLatin1Char(';'))
                ++pos;
            write += WriteCodePoint(text, write, char32_t(value));
            read = pos;
            continue;
        }
        qsizetype pos = read + 1;
        while (pos < length && pos - read < longestHuman && !EndsNamedReference(text[pos]))
            ++pos;
        qsizetype candidateEnd = -1;
        if (pos < length && EndsNamedReference(text[pos]))
            candidateEnd = pos + 1;
        else if (pos >= length)
            candidateEnd = length;
        bool replaced = false;
        if (candidateEnd > 0) {
            const QStringView candidate(text + read, candidateEnd - read);
            for (int i = 0; i < entities->Count(); ++i) {
                const TEntity_rec &entity = entities->Items(i)->data;
                if (entity.human.size() != candidate.size() || !IsWritableCodePoint(entity.char_num)
                    || candidate.compare(entity.human, Qt::CaseInsensitive) != 0)
                    continue;
                // A candidate is at least "&" and one more character, room
                // enough for a surrogate pair.
                write += WriteCodePoint(text, write, char32_t(entity.char_num));
                read = candidateEnd;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            text[write++] = text[read++];
    }
    return int32_t(write);
}

QString HtmlEntitiesToText(const QString &text)
{
    QString copy = text;
    const int32_t written = ReplaceHTMLEntities(copy.data(), copy.size(), EntityList);
    copy.truncate(written);
    return copy;
}
