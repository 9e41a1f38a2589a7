/*
 * Searches a text for whole words by trying each start index in turn: units are compared first,
 * and the neighbours on both sides are looked at only where they agree. One template does the scan
 * and hands each 1-based position to a callback, whose answer lets the public searches stop at the
 * first hit or collect them all.
 */
#include "outside/word_finding.h"

#include "outside/character_kinds.h"

#include <QChar>

namespace {

bool sameUnit(char16_t a, char16_t b, bool exactCase)
{
    if (a == b)
        return true;
    // Folding takes one unit at a time, so "ß" does not match "ss".
    return !exactCase && QChar::toCaseFolded(char32_t(a)) == QChar::toCaseFolded(char32_t(b));
}

// Whether sought lies at 0-based index at of text, unit by unit.
bool matchesAt(QStringView sought, QStringView text, qsizetype at, bool exactCase)
{
    // No bound is checked here: the caller must keep at + sought.size() within text.
    for (qsizetype k = 0; k < sought.size(); ++k)
        if (!sameUnit(sought[k].unicode(), text[at + k].unicode(), exactCase))
            return false;
    return true;
}

// Whether the character that ends just before 0-based index at is a word
// character.
bool wordCharacterBefore(QStringView text, qsizetype at)
{
    return at > 0 && IsWordCharacterAt(text, at - 1);
}

template <class Found>
void findWords(QStringView sought, QStringView text, TMySearchFlags flags, Found &&found)
{
    if (sought.isEmpty() || sought.size() > text.size())
        return;
    const bool exactCase = (flags & MySearchExactCase) != 0;
    const qsizetype last = text.size() - sought.size();
    // The start moves on by one even after a match, so overlapping occurrences count: "a b a" in
    // "a b a b a" gives 1 and 5.
    for (qsizetype at = 0; at <= last; ++at) {
        if (!matchesAt(sought, text, at, exactCase))
            continue;
        // "cat" in "concat cat" agrees at indexes 3 and 7; the "n" before 3 rejects the first, so
        // 8 is reported.
        if (wordCharacterBefore(text, at) || IsWordCharacterAt(text, at + sought.size()))
            continue;
        if (!found(int32_t(at + 1)))
            return;
    }
}

}  // namespace

bool IsWordCharacter(char32_t c)
{
    return (CharacterKindOf(c) & (C1_ALPHA | C1_DIGIT)) != 0;
}

bool IsWordCharacterAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return false;
    const QChar unit = text[i];
    // The check before a match lands on a pair's low half, so the pair is joined backwards here.
    if (unit.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
        return IsWordCharacter(QChar::surrogateToUcs4(text[i - 1], unit));
    if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return IsWordCharacter(QChar::surrogateToUcs4(unit, text[i + 1]));
    return IsWordCharacter(unit.unicode());
}

int32_t PosWordFoundIn(QStringView sought, QStringView text, TMySearchFlags flags)
{
    int32_t position = 0;
    findWords(sought, text, flags, [&](int32_t p) {
        position = p;
        return false;
    });
    return position;
}

QList<int32_t> PositionsWordFoundIn(QStringView sought, QStringView text, TMySearchFlags flags)
{
    QList<int32_t> positions;
    findWords(sought, text, flags, [&](int32_t p) {
        positions.append(p);
        return true;
    });
    return positions;
}
