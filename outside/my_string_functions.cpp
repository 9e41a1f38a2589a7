/*
 * Compares, case-maps, trims and tests text by Windows locale ids and code pages, leaning on Qt
 * and ICU for the character work. Comparisons of ordinary text end in CollatedCompare, byte
 * strings being decoded first, and overloads without a mode take it from ProcessRunContext. For a
 * custom alphabet, CustomSortPreparedStringlist cleans the letters, NormalisedLineForCustomSort
 * turns each line into a marked sort key, and CrudeStringComparison compares two such keys unit by
 * unit. Keys can be compared meaningfully only when made with the same letters, LCID and mode.
 * Case tables and collators are cached per thread, so they need no lock.
 */
#include "outside/my_string_functions.h"

#include "outside/run_context.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <unordered_map>

namespace {

int32_t sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// A null pointer counts as an empty text; any other text must end with a zero unit, as nothing
// else stops the count.
qsizetype lengthOf(const char16_t *text)
{
    qsizetype n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Case

char32_t upperOf(char32_t c, bool turkic)
{
    // Turkish pairs i with the dotted capital U+0130, while u_toupper knows no language and would
    // give a plain I.
    if (turkic && c == U'i')
        return 0x0130;
    return char32_t(u_toupper(UChar32(c)));
}

char32_t lowerOf(char32_t c, bool turkic)
{
    if (turkic) {
        if (c == U'I')
            return 0x0131;
        if (c == 0x0130)
            return U'i';
    }
    return char32_t(u_tolower(UChar32(c)));
}

using CaseMapping = char32_t (*)(char32_t, bool);

// Maps code point by code point in place; a mapping that would change the
// number of code units (none in Unicode's simple mappings today) is skipped.
void mapUtf16(char16_t *text, qsizetype count, bool turkic, CaseMapping map)
{
    for (qsizetype i = 0; i < count; ++i) {
        char16_t u = text[i];
        // A surrogate pair is mapped as one code point: D801 DC28 is U+10428, whose capital
        // U+10400 is written back as D801 DC00. The extra step of i below then skips the low half.
        if (QChar::isHighSurrogate(u) && i + 1 < count && QChar::isLowSurrogate(text[i + 1])) {
            char32_t mapped = map(QChar::surrogateToUcs4(u, text[i + 1]), turkic);
            if (QChar::requiresSurrogates(mapped)) {
                text[i] = QChar::highSurrogate(mapped);
                text[i + 1] = QChar::lowSurrogate(mapped);
            }
            ++i;
            continue;
        }
        // Half a pair has no case and stays as it is.
        if (QChar::isSurrogate(u))
            continue;
        char32_t mapped = map(u, turkic);
        if (!QChar::requiresSurrogates(mapped))
            text[i] = char16_t(mapped);
    }
}

// The byte-for-byte case table of a single-byte page, made once per page,
// language kind and direction.
const std::array<uint8_t, 256> &singleByteCaseTable(const TCodePageTable &page, bool turkic, bool upper)
{
    // Entries are not removed, and an unordered_map keeps its elements in place when it grows, so
    // the returned reference stays good while the thread lives.
    thread_local std::unordered_map<uint64_t, std::array<uint8_t, 256>> tables;
    // The two low bits hold the language kind and the direction, so page 1252, not Turkic, upper
    // gives 1252 * 4 + 1 = 5009.
    uint64_t key = uint64_t(page.codePage()) << 2 | (turkic ? 2 : 0) | (upper ? 1 : 0);
    auto found = tables.find(key);
    if (found != tables.end())
        return found->second;
    std::array<uint8_t, 256> table;
    for (int b = 0; b < 256; ++b) {
        // Starting from the byte itself means that a character whose other case is missing from
        // the page, or needs two bytes, stays unchanged. In page 1252 the byte FF (ÿ) becomes 9F
        // (Ÿ).
        table[b] = uint8_t(b);
        char byte = char(b);
        int length = 1;
        char16_t u = page.next(QByteArrayView(&byte, 1), 0, &length);
        char32_t mapped = upper ? upperOf(u, turkic) : lowerOf(u, turkic);
        uint8_t out[2];
        if (mapped != u && !QChar::requiresSurrogates(mapped) && page.bytesOf(char16_t(mapped), out) == 1)
            table[b] = out[0];
    }
    return tables.emplace(key, table).first->second;
}

// Changes the bytes in place and keeps their count, so callers can pass a fixed buffer. Each
// replacement has the same byte length as the character it replaces.
void map8Bit(char *text, qsizetype count, uint32_t LCID, bool upper)
{
    TCodePageTable page(LCIDToCodePage(LCID));
    if (!page.isValid())
        page = TCodePageTable(1252);
    const bool turkic = LCIDUsesTurkicCasing(LCID);
    // Unsigned bytes are needed for the table index; a plain char above 7F could be negative.
    auto *bytes = reinterpret_cast<uint8_t *>(text);
    if (!page.isDoubleByte()) {
        const std::array<uint8_t, 256> &table = singleByteCaseTable(page, turkic, upper);
        for (qsizetype i = 0; i < count; ++i)
            bytes[i] = table[bytes[i]];
        return;
    }
    // Double-byte pages: character by character, replaced only by a
    // character of the same byte length.
    QByteArrayView view(text, count);
    // The view reads the same memory that is being written. This works because each character is
    // read before it is replaced and i only moves forward. The loop relies on page.next giving a
    // length of at least 1.
    for (qsizetype i = 0; i < count;) {
        int length = 1;
        char16_t u = page.next(view, i, &length);
        char32_t mapped = upper ? upperOf(u, turkic) : lowerOf(u, turkic);
        uint8_t out[2];
        if (mapped != u && !QChar::requiresSurrogates(mapped) && page.bytesOf(char16_t(mapped), out) == length)
            for (int k = 0; k < length; ++k)
                bytes[i + k] = out[k];
        i += length;
    }
}

// ---------------------------------------------------------------------------
// Custom alphabets

constexpr char16_t kSortKeyMarker = 0xFDD0;  // a noncharacter: no text starts with it
constexpr int kMaxLetters = 1000;
// Counted in UTF-16 units, so a letter of surrogate pairs holds at most eight characters.
constexpr int kMaxLetterUnits = 16;

bool isLetterSeparator(QChar c)
{
    return c == QLatin1Char(',') || c.isSpace();
}

// A letter is kept when it holds a character a collator can place.
bool isUsableLetter(const QString &letter)
{
    if (letter.isEmpty() || letter.size() > kMaxLetterUnits)
        return false;
    // One character of a placeable category is enough; a letter made only of control, format,
    // private-use, unassigned or surrogate characters is refused.
    for (char32_t c : letter.toUcs4()) {
        int8_t category = u_charType(UChar32(c));
        if (category != U_CONTROL_CHAR && category != U_UNASSIGNED && category != U_PRIVATE_USE_CHAR
            && category != U_SURROGATE && category != U_FORMAT_CHAR)
            return true;
    }
    return false;
}

// A single comma or blank anywhere switches the whole text to list form: "a,b,ch" gives a, b and
// ch, while "abch" gives a, b, c and h. Only the list form can hold letters of several base
// characters.
QStringList splitLetters(QStringView basis)
{
    QStringList letters;
    bool hasSeparator = false;
    for (QChar c : basis)
        if (isLetterSeparator(c)) {
            hasSeparator = true;
            break;
        }
    if (hasSeparator) {
        QString current;
        for (QChar c : basis) {
            if (isLetterSeparator(c)) {
                // Neighbouring separators, as in "a, b", produce no empty letter.
                if (!current.isEmpty())
                    letters.append(current);
                current.clear();
            } else {
                current.append(c);
            }
        }
        if (!current.isEmpty())
            letters.append(current);
        return letters;
    }
    // One character per letter, with the marks that follow it.
    const QList<uint> codes = basis.toUcs4();
    for (uint c : codes) {
        int8_t category = u_charType(UChar32(c));
        bool mark = category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK
                    || category == U_ENCLOSING_MARK;
        // An e followed by U+0301 becomes one letter. A mark at the very start has nothing to join
        // and stands alone.
        if (mark && !letters.isEmpty())
            letters.last().append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
        else
            letters.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1));
    }
    return letters;
}

// A letter quoted for ICU's rule syntax, so that no character of it is read
// as syntax: inside apostrophes, an apostrophe doubled.
QString quotedForRules(const QString &text)
{
    QString inner = text;
    // A letter that is just an apostrophe ends up as four of them: two for the character and two
    // around it.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString simplyMapped(const QString &letter, CaseMapping map)
{
    // Calling data() on the copy detaches it, so the caller's letter is not changed through shared
    // storage.
    QString copy = letter;
    mapUtf16(reinterpret_cast<char16_t *>(copy.data()), copy.size(), false, map);
    return copy;
}

// Tailoring rules that put the letters first, in order, each followed by its
// other case forms at the third level.
QString rulesFor(const QStringList &letters, const QString &anchor)
{
    // The letters b and a give the anchor followed by < 'b' <<< 'B' < 'a' <<< 'A': a first-level
    // step between letters, a third-level step between case forms. The letter ch also gets 'CH'
    // and 'Ch'.
    QString rules = anchor;
    QStringList placed;
    for (const QString &letter : letters) {
        rules += QStringLiteral(" < ") + quotedForRules(letter);
        placed.append(letter);
        // Simple mappings only: "SS" is no form of "ß".
        const QString variants[] = {simplyMapped(letter, upperOf), TitleCase(letter, true),
                                    simplyMapped(letter, lowerOf)};
        for (const QString &variant : variants) {
            // A form that is a letter in its own right keeps its own first-level place, even if it
            // comes later in the list.
            if (variant == letter || placed.contains(variant) || letters.contains(variant))
                continue;
            rules += QStringLiteral(" <<< ") + quotedForRules(variant);
            placed.append(variant);
        }
    }
    return rules;
}

// Builds the collator for one list, language and mode, and falls back step by step: from the
// locale to the root collator, and from tailored rules to the base order. Null comes back only
// when the root collator fails as well.
std::unique_ptr<icu::Collator> makeCustomCollator(const QStringList &letters, uint32_t LCID, uint32_t flags)
{
    UErrorCode err = U_ZERO_ERROR;
    icu::Locale locale(LCIDToLocaleName(LCID).toUtf8().constData());
    std::unique_ptr<icu::Collator> base(icu::Collator::createInstance(locale, err));
    if (U_FAILURE(err) || !base) {
        err = U_ZERO_ERROR;
        base.reset(icu::Collator::createInstance(icu::Locale::getRoot(), err));
        if (U_FAILURE(err))
            return nullptr;
    }
    std::unique_ptr<icu::Collator> collator;
    auto *ruleBased = dynamic_cast<icu::RuleBasedCollator *>(base.get());
    if (!letters.isEmpty() && ruleBased) {
        // The language's own rules go first and the custom ones are appended, so characters
        // outside the list keep the order of the language.
        icu::UnicodeString languageRules = ruleBased->getRules();
        // Before the first letter's own place; if the collator cannot put
        // anything there, after the last letter of every script.
        const QString anchors[] = {QStringLiteral("&[before 1]") + quotedForRules(letters.first().left(1)),
                                   QStringLiteral("&[last regular]")};
        for (const QString &anchor : anchors) {
            QString custom = rulesFor(letters, anchor);
            icu::UnicodeString rules = languageRules;
            rules.append(icu::UnicodeString(reinterpret_cast<const UChar *>(custom.utf16()), int32_t(custom.size())));
            // ICU calls do nothing when handed a failed code, so the error of a refused anchor
            // must be cleared before the next try.
            err = U_ZERO_ERROR;
            auto tailored = std::make_unique<icu::RuleBasedCollator>(rules, err);
            if (U_SUCCESS(err)) {
                collator = std::move(tailored);
                break;
            }
        }
    }
    // No letters, or rules that no anchor makes valid: the language's order.
    if (!collator)
        collator = std::move(base);
    err = U_ZERO_ERROR;
    // Case is a third-level difference in ICU, so stopping at the second level ignores it while
    // accents still count.
    collator->setStrength((flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE)) ? icu::Collator::SECONDARY
                                                                              : icu::Collator::TERTIARY);
    // With normalisation on, composed and decomposed spellings of a character get equal keys.
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, err);
    return collator;
}

// The cache owns the collator it returns. A later call on this thread may clear the cache, so
// callers should use the pointer at once and not store it.
icu::Collator *customCollatorFor(const QStringList &letters, uint32_t LCID, uint32_t flags)
{
    // A sort asks again and again with the same (shared) list: the last one
    // is known by its data and kept apart from the full look-up.
    struct TLast {
        QStringList letters;
        uint32_t LCID = 0;
        uint32_t flags = 0;
        icu::Collator *collator = nullptr;
    };
    thread_local TLast last;
    // Comparing data addresses is enough because last holds its own share of the list: the storage
    // cannot be freed and reused for another list while it is remembered, and a holder that edits
    // its copy detaches from it.
    if (last.collator && last.LCID == LCID && last.flags == flags && last.letters.constData() == letters.constData()
        && last.letters.size() == letters.size())
        return last.collator;

    thread_local std::unordered_map<QString, std::unique_ptr<icu::Collator>> cache;
    // LCID and flags are part of the key because they change the collator's base order and
    // strength; the letters follow, one per line.
    QString key = QString::number(LCID) + QLatin1Char(':') + QString::number(flags) + QLatin1Char('\n')
                  + letters.join(QLatin1Char('\n'));
    auto found = cache.find(key);
    if (found == cache.end()) {
        // The whole cache is dropped when a new entry is needed and 17 are held. The remembered
        // pointer must go too, since its collator has just been destroyed.
        if (cache.size() > 16) {
            cache.clear();
            last.collator = nullptr;
        }
        // A null collator is stored as well, so a failed build is not repeated until the cache is
        // cleared.
        found = cache.emplace(key, makeCustomCollator(letters, LCID, flags)).first;
    }
    last = {letters, LCID, flags, found->second.get()};
    return last.collator;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t Compare2Strings(QStringView a, QStringView b, uint32_t mode)
{
    return CollatedCompare(GetUserDefaultLCID(), mode, a, b);
}

int32_t ComparePWidechar(uint32_t LCID, QStringView a, QStringView b, uint32_t mode)
{
    return CollatedCompare(LCID, mode, a, b);
}

// Both byte strings are decoded with the code page of the LCID, so they must be written in that
// page; the comparison itself is done on UTF-16.
int32_t ComparePchar(uint32_t LCID, QByteArrayView a, QByteArrayView b, uint32_t mode)
{
    uint32_t cp = LCIDToCodePage(LCID);
    return CollatedCompare(LCID, mode, ConvertedToWideString(a, cp), ConvertedToWideString(b, cp));
}

namespace {

// The mode of the forms given none: they serve code that runs in no run of
// its own.
uint32_t processMode() { return ProcessRunContext().my_default_sort; }

}  // namespace

int32_t Compare2Strings(QStringView a, QStringView b) { return Compare2Strings(a, b, processMode()); }

int32_t ComparePWidechar(uint32_t LCID, const char16_t *a, const char16_t *b)
{
    return ComparePWidechar(LCID, QStringView(a, lengthOf(a)), QStringView(b, lengthOf(b)));
}

int32_t ComparePWidechar(uint32_t LCID, QStringView a, QStringView b)
{
    return ComparePWidechar(LCID, a, b, processMode());
}

int32_t ComparePchar(uint32_t LCID, const char *a, const char *b)
{
    // Null is read as an empty string before the view is built.
    return ComparePchar(LCID, QByteArrayView(a ? a : ""), QByteArrayView(b ? b : ""));
}

int32_t ComparePchar(uint32_t LCID, QByteArrayView a, QByteArrayView b)
{
    return ComparePchar(LCID, a, b, processMode());
}

// A QByteArray converts both to a char pointer and to a view, so this overload settles which is
// meant. Going through the view keeps the full size, and bytes after an embedded zero still count.
int32_t ComparePchar(uint32_t LCID, const QByteArray &a, const QByteArray &b)
{
    return ComparePchar(LCID, QByteArrayView(a), QByteArrayView(b));
}

QString ConvertedToWideString(QByteArrayView bytes, uint32_t codePage)
{
    // An unusable page falls back to 1252 here and in GetCopyOfWideSTringEncodedAsAnsi, so both
    // directions agree.
    if (!IsValidCodePage(codePage))
        codePage = 1252;
    return MultiByteToWideChar(codePage, 0, bytes);
}

QByteArray GetCopyOfWideSTringEncodedAsAnsi(QStringView text, uint32_t LCID)
{
    uint32_t cp = LCIDToCodePage(LCID);
    if (!IsValidCodePage(cp))
        cp = 1252;
    return WideCharToMultiByte(cp, 0, text);
}

// Works in place; a negative count means that the text ends with a zero unit and is measured
// first.
void UppercaseIt(char16_t *text, qsizetype count, uint32_t LCID)
{
    if (!text)
        return;
    if (count < 0)
        count = lengthOf(text);
    mapUtf16(text, count, LCIDUsesTurkicCasing(LCID), upperOf);
}

void UppercaseIt(QString &text, uint32_t LCID)
{
    UppercaseIt(reinterpret_cast<char16_t *>(text.data()), text.size(), LCID);
}

// The count is in UTF-16 units when in_Unicode is set and in bytes otherwise; a negative one asks
// for the length up to the terminating zero. The flag must match the buffer, because the pointer
// is cast on its word alone.
void Capitalise(void *text, qsizetype count, bool in_Unicode, uint32_t LCID)
{
    if (!text)
        return;
    if (in_Unicode) {
        UppercaseIt(static_cast<char16_t *>(text), count, LCID);
        return;
    }
    char *bytes = static_cast<char *>(text);
    if (count < 0)
        count = qsizetype(qstrlen(bytes));
    map8Bit(bytes, count, LCID, true);
}

void Capitalise(QString &text, uint32_t LCID)
{
    UppercaseIt(text, LCID);
}

void Capitalise(QByteArray &text, uint32_t LCID)
{
    map8Bit(text.data(), text.size(), LCID, true);
}

QString WinUpperCased(QStringView text, uint32_t LCID)
{
    QString copy = text.toString();
    UppercaseIt(copy, LCID);
    return copy;
}

QByteArray WinUpperCased(QByteArrayView text, uint32_t LCID)
{
    QByteArray copy = text.toByteArray();
    map8Bit(copy.data(), copy.size(), LCID, true);
    return copy;
}

QString WinLowerCased(QStringView text, uint32_t LCID)
{
    QString copy = text.toString();
    mapUtf16(reinterpret_cast<char16_t *>(copy.data()), copy.size(), LCIDUsesTurkicCasing(LCID), lowerOf);
    return copy;
}

QByteArray WinLowerCased(QByteArrayView text, uint32_t LCID)
{
    QByteArray copy = text.toByteArray();
    map8Bit(copy.data(), copy.size(), LCID, false);
    return copy;
}

// Raises only the first character, not every word, and uses no Turkish casing. With restLowerCased
// "éCOLE" becomes "École"; without it the rest stays as given.
QString TitleCase(QStringView text, bool restLowerCased)
{
    QString copy = text.toString();
    if (copy.isEmpty())
        return copy;
    auto *units = reinterpret_cast<char16_t *>(copy.data());
    // A leading surrogate pair is one character, so both of its units go to the upper-casing and
    // neither to the lower-casing.
    qsizetype first = QChar::isHighSurrogate(units[0]) && copy.size() > 1 && QChar::isLowSurrogate(units[1]) ? 2 : 1;
    mapUtf16(units, first, false, upperOf);
    if (restLowerCased)
        mapUtf16(units + first, copy.size() - first, false, lowerOf);
    return copy;
}

QStringList CustomSortPreparedStringlist(QStringView basis)
{
    QStringList prepared;
    QStringList folded;
    for (const QString &raw : splitLetters(basis)) {
        // Composing comes before the tests, so a letter typed with a separate accent is recognised
        // as a repeat of its composed form.
        QString letter = NFCForm(raw);
        if (!isUsableLetter(letter))
            continue;
        // Repeats are found without regard to case: "a,B,A" keeps a and B, and the spelling met
        // first is the one kept.
        QString key = letter.toCaseFolded();
        if (folded.contains(key))
            continue;  // a repeated letter keeps its first place
        folded.append(key);
        prepared.append(letter);
        if (prepared.size() == kMaxLetters)
            break;
    }
    return prepared;
}

QString NormalisedLineForCustomSort(QStringView line, const QStringList &customList, uint32_t LCID)
{
    return NormalisedLineForCustomSort(line, customList, LCID, processMode());
}

// Makes a text whose plain unit order is the custom order. The collator runs once per line here
// instead of once per comparison, which pays off in a long sort.
QString NormalisedLineForCustomSort(QStringView line, const QStringList &customList, uint32_t LCID, uint32_t mode)
{
    icu::Collator *collator = customCollatorFor(customList, LCID, mode);
    QString key(1, QChar(kSortKeyMarker));
    // Without a collator the line itself follows the marker, so such keys still compare, by code
    // unit.
    if (!collator)
        return key + line.toString();
    // This form of the constructor borrows the units of the line without copying them, so source
    // must not outlive line; false says that no terminating zero is promised.
    icu::UnicodeString source(false, reinterpret_cast<const UChar *>(line.data()), int32_t(line.size()));
    uint8_t stackBuffer[256];
    // getSortKey returns the full size needed even if the buffer is too small, so keys of up to
    // 256 bytes take one call and longer ones a second call with a buffer of the right size.
    int32_t needed = collator->getSortKey(source, stackBuffer, int32_t(sizeof stackBuffer));
    std::vector<uint8_t> heapBuffer;
    const uint8_t *bytes = stackBuffer;
    if (needed > int32_t(sizeof stackBuffer)) {
        heapBuffer.resize(size_t(needed));
        collator->getSortKey(source, heapBuffer.data(), needed);
        bytes = heapBuffer.data();
    }
    // The key bytes end with a 0, which is left out; each byte becomes one
    // code unit above the controls, so unit order is byte order.
    key.reserve(needed);
    // Key byte 2A becomes U+012A. The results lie between U+0100 and U+01FF, well away from the
    // surrogates.
    for (int32_t i = 0; i + 1 < needed; ++i)
        key.append(QChar(char16_t(0x0100 + bytes[i])));
    return key;
}

int32_t CrudeStringComparison(QStringView a, QStringView b, uint32_t mode)
{
    bool aIsKey = !a.isEmpty() && a[0].unicode() == kSortKeyMarker;
    bool bIsKey = !b.isEmpty() && b[0].unicode() == kSortKeyMarker;
    // The mode plays no part for two keys, as it was already built into them. A key against
    // ordinary text takes the collated path below.
    if (aIsKey && bIsKey)
        return sign(a.compare(b));
    return Compare2Strings(a, b, mode);
}

int32_t CrudeStringComparison(QStringView a, QStringView b) { return CrudeStringComparison(a, b, processMode()); }

QString FoldStringW(uint32_t mapFlags, QStringView text)
{
    // The composed form wins when both flags are set; with neither, the text comes back unchanged.
    if (mapFlags & MAP_PRECOMPOSED)
        return NFCForm(text);
    if (mapFlags & MAP_COMPOSITE)
        return NFDForm(text);
    return text.toString();
}

QString EnsurePrecomposed(QStringView text)
{
    return NFCForm(text);
}

QString TrimControlAndBlanks(QStringView text) { return TrimmedOfControlAndBlanks(text.toString()); }

// Removes units up to U+0020 at both ends and leaves those inside; a no-break space, U+00A0,
// stays. For a text of blanks only, last reaches 0 and the second loop does not run.
QString TrimmedOfControlAndBlanks(QString text)
{
    qsizetype last = text.size();
    while (last > 0 && text[last - 1].unicode() <= 0x20)
        --last;
    text.truncate(last);
    qsizetype first = 0;
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    text.remove(0, first);
    return text;
}

// The position is 1-based so that 0 can mean that there is none: two blanks before "ab" give 3.
int32_t FirstCharPosAboveSpace(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() > 32)
            return int32_t(i + 1);
    return 0;
}

// Checks which characters occur, not how they are grouped: "-1,234.5%" and "1.2.3" both pass. At
// least one digit is required, so "", "-" and "%" fail.
bool IsANumber(const QString &source)
{
    const QString text = source.trimmed();
    qsizetype i = 0;
    qsizetype end = text.size();
    // Only a single percent sign at the very end is set aside; one anywhere else fails in the
    // loop.
    if (end > 0 && text.at(end - 1) == QLatin1Char('%'))
        --end;
    if (i < end && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        ++i;
    bool digitSeen = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digitSeen = true;
        else if (c != QLatin1Char(',') && c != QLatin1Char('.'))
            return false;
    }
    return digitSeen;
}

void AddWithTab(QString &line, const QString &item)
{
    // The tab goes before an item, and only when the line already has text, so adding a, b and c
    // leaves no tab at either end.
    if (!line.isEmpty())
        line += QLatin1Char('\t');
    line += item;
}
