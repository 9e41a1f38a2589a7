#include "outside/character_kinds.h"

#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "outside/machine_features.h"

#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <compare>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// CT_CTYPE1 flags by ICU general category (UCharCategory order).
constexpr uint16_t kKindByCategory[U_CHAR_CATEGORY_COUNT] = {
    /* U_UNASSIGNED */ 0,
    /* U_UPPERCASE_LETTER */ C1_UPPER | C1_ALPHA,
    /* U_LOWERCASE_LETTER */ C1_LOWER | C1_ALPHA,
    /* U_TITLECASE_LETTER */ C1_UPPER | C1_ALPHA,
    /* U_MODIFIER_LETTER */ C1_ALPHA,
    /* U_OTHER_LETTER */ C1_ALPHA,
    /* U_NON_SPACING_MARK */ C1_ALPHA,
    /* U_ENCLOSING_MARK */ C1_ALPHA,
    /* U_COMBINING_SPACING_MARK */ C1_ALPHA,
    /* U_DECIMAL_DIGIT_NUMBER */ C1_DIGIT,
    /* U_LETTER_NUMBER */ C1_ALPHA,
    /* U_OTHER_NUMBER */ C1_PUNCT,
    /* U_SPACE_SEPARATOR */ C1_SPACE | C1_BLANK,
    /* U_LINE_SEPARATOR */ C1_SPACE,
    /* U_PARAGRAPH_SEPARATOR */ C1_SPACE,
    /* U_CONTROL_CHAR */ C1_CNTRL,
    /* U_FORMAT_CHAR */ C1_PUNCT,
    /* U_PRIVATE_USE_CHAR */ 0,
    /* U_SURROGATE */ 0,
    /* U_DASH_PUNCTUATION */ C1_PUNCT,
    /* U_START_PUNCTUATION */ C1_PUNCT,
    /* U_END_PUNCTUATION */ C1_PUNCT,
    /* U_CONNECTOR_PUNCTUATION */ C1_PUNCT,
    /* U_OTHER_PUNCTUATION */ C1_PUNCT,
    /* U_MATH_SYMBOL */ C1_PUNCT,
    /* U_CURRENCY_SYMBOL */ C1_PUNCT,
    /* U_MODIFIER_SYMBOL */ C1_PUNCT,
    /* U_OTHER_SYMBOL */ C1_PUNCT,
    /* U_INITIAL_PUNCTUATION */ C1_PUNCT,
    /* U_FINAL_PUNCTUATION */ C1_PUNCT,
};

// A non-spacing mark's class is taken from the character before it.
constexpr uint8_t kFromPrevious = 0xFF;

// CT_CTYPE2 classes by ICU bidirectional class (UCharDirection order).
constexpr uint8_t kClassByDirection[] = {
    /* U_LEFT_TO_RIGHT */ C2_LEFTTORIGHT,
    /* U_RIGHT_TO_LEFT */ C2_RIGHTTOLEFT,
    /* U_EUROPEAN_NUMBER */ C2_EUROPENUMBER,
    /* U_EUROPEAN_NUMBER_SEPARATOR */ C2_EUROPESEPARATOR,
    /* U_EUROPEAN_NUMBER_TERMINATOR */ C2_EUROPETERMINATOR,
    /* U_ARABIC_NUMBER */ C2_ARABICNUMBER,
    /* U_COMMON_NUMBER_SEPARATOR */ C2_COMMONSEPARATOR,
    /* U_BLOCK_SEPARATOR */ C2_BLOCKSEPARATOR,
    /* U_SEGMENT_SEPARATOR */ C2_SEGMENTSEPARATOR,
    /* U_WHITE_SPACE_NEUTRAL */ C2_WHITESPACE,
    /* U_OTHER_NEUTRAL */ C2_OTHERNEUTRAL,
    /* U_LEFT_TO_RIGHT_EMBEDDING */ C2_NOTAPPLICABLE,
    /* U_LEFT_TO_RIGHT_OVERRIDE */ C2_NOTAPPLICABLE,
    /* U_RIGHT_TO_LEFT_ARABIC */ C2_RIGHTTOLEFT,
    /* U_RIGHT_TO_LEFT_EMBEDDING */ C2_NOTAPPLICABLE,
    /* U_RIGHT_TO_LEFT_OVERRIDE */ C2_NOTAPPLICABLE,
    /* U_POP_DIRECTIONAL_FORMAT */ C2_NOTAPPLICABLE,
    /* U_DIR_NON_SPACING_MARK */ kFromPrevious,
    /* U_BOUNDARY_NEUTRAL */ C2_NOTAPPLICABLE,
    /* U_FIRST_STRONG_ISOLATE */ C2_NOTAPPLICABLE,
    /* U_LEFT_TO_RIGHT_ISOLATE */ C2_NOTAPPLICABLE,
    /* U_RIGHT_TO_LEFT_ISOLATE */ C2_NOTAPPLICABLE,
    /* U_POP_DIRECTIONAL_ISOLATE */ C2_NOTAPPLICABLE,
};

uint16_t computeKind(char32_t c)
{
    int8_t category = u_charType(UChar32(c));
    if (category == U_UNASSIGNED || category == U_SURROGATE || category < 0 || category >= U_CHAR_CATEGORY_COUNT)
        return 0;
    uint16_t kind = kKindByCategory[category] | C1_DEFINED;
    if (u_isUWhiteSpace(UChar32(c)))
        kind |= C1_SPACE;
    if (u_isblank(UChar32(c)))
        kind |= C1_BLANK;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_HEX_DIGIT))
        kind |= C1_XDIGIT;
    return kind;
}

uint8_t computeClass(char32_t c)
{
    UCharDirection direction = u_charDirection(UChar32(c));
    if (direction < 0 || size_t(direction) >= sizeof kClassByDirection)
        return C2_OTHERNEUTRAL;
    return kClassByDirection[direction];
}

// Both properties of every BMP character, made once: the text reader asks for
// millions of characters per file.
struct TBmpTables {
    std::vector<uint16_t> kinds;
    std::vector<uint8_t> classes;
};

const TBmpTables &bmpTables()
{
    static const TBmpTables tables = [] {
        TBmpTables t;
        t.kinds.resize(0x10000);
        t.classes.resize(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            t.kinds[c] = computeKind(c);
            t.classes[c] = computeClass(c);
        }
        return t;
    }();
    return tables;
}

uint16_t kindOf(char32_t c)
{
    return c < 0x10000 ? bmpTables().kinds[c] : computeKind(c);
}

uint8_t rawClassOf(char32_t c)
{
    return c < 0x10000 ? bmpTables().classes[c] : computeClass(c);
}

uint16_t resolvedClass(char32_t c, uint16_t previous)
{
    uint8_t cls = rawClassOf(c);
    return cls == kFromPrevious ? previous : cls;
}

// The CT_CTYPE1 kind of unit i of a UTF-16 text of count units. Units outside
// the surrogate range are looked up directly; both units of a pair (a high
// surrogate with a low one right after it) get the kind of its character,
// and a lone surrogate 0. A unit's kind depends on its neighbours only, so
// the units can be taken in any order.
uint16_t surrogateKindAt(const char16_t *text, int32_t i, int32_t count);

[[gnu::always_inline]] inline uint16_t unitKindAt(const uint16_t *byUnit, const char16_t *text, int32_t i,
                                                  int32_t count)
{
    const char16_t u = text[i];
    return QChar::isSurrogate(u) ? surrogateKindAt(text, i, count) : byUnit[u];
}

[[gnu::noinline]] uint16_t surrogateKindAt(const char16_t *text, int32_t i, int32_t count)
{
    const char16_t u = text[i];
    if (QChar::isHighSurrogate(u))
        return i + 1 < count && QChar::isLowSurrogate(text[i + 1])
                   ? computeKind(QChar::surrogateToUcs4(u, text[i + 1]))
                   : 0;
    return i > 0 && QChar::isHighSurrogate(text[i - 1]) ? computeKind(QChar::surrogateToUcs4(text[i - 1], u)) : 0;
}

// The kinds of a text's units (UTF-16 units, or bytes of a single-byte
// page), each looked up in a table on its own, as a sequence to construct a
// vector from: the vector's elements are written once, with no zeroing
// first. A surrogate unit's kind depends on its neighbour, so the table's 0
// for it is only a placeholder that setSurrogateKinds writes over.
template <class Unit>
class TUnitKinds {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = uint16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint16_t *;
    using reference = uint16_t;

    TUnitKinds(const uint16_t *byUnit, const Unit *text, std::ptrdiff_t at) : byUnit_(byUnit), text_(text), at_(at) {}
    [[gnu::always_inline]] uint16_t operator*() const { return byUnit_[text_[at_]]; }
    uint16_t operator[](std::ptrdiff_t n) const { return *(*this + n); }
    TUnitKinds &operator++()
    {
        ++at_;
        return *this;
    }
    TUnitKinds operator++(int)
    {
        TUnitKinds before = *this;
        ++at_;
        return before;
    }
    TUnitKinds &operator--()
    {
        --at_;
        return *this;
    }
    TUnitKinds &operator+=(std::ptrdiff_t n)
    {
        at_ += n;
        return *this;
    }
    TUnitKinds &operator-=(std::ptrdiff_t n)
    {
        at_ -= n;
        return *this;
    }
    TUnitKinds operator+(std::ptrdiff_t n) const { return TUnitKinds(byUnit_, text_, at_ + n); }
    TUnitKinds operator-(std::ptrdiff_t n) const { return TUnitKinds(byUnit_, text_, at_ - n); }
    std::ptrdiff_t operator-(const TUnitKinds &other) const { return at_ - other.at_; }
    bool operator==(const TUnitKinds &other) const { return at_ == other.at_; }
    auto operator<=>(const TUnitKinds &other) const { return at_ <=> other.at_; }

private:
    const uint16_t *byUnit_;
    const Unit *text_;
    std::ptrdiff_t at_;
};

// The kinds of the surrogate units of a text whose other units' kinds are
// set: most texts hold none, and they are sought many units a step.
void setSurrogateKinds(const char16_t *text, int32_t count, uint16_t *kinds)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; i + 8 <= count; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, surrogateBits), surrogate));
        if (found == 0)
            continue;
        for (int32_t k = 0; k < 8; ++k)
            if (found & (1 << (2 * k)))
                kinds[i + k] = surrogateKindAt(text, i + k, count);
    }
#endif
    for (; i < count; ++i)
        if (QChar::isSurrogate(text[i]))
            kinds[i] = surrogateKindAt(text, i, count);
}

#if defined(__x86_64__)
// The kinds of UTF-16 units looked up 32 at a time where the machine has the
// wider instructions: a run of 32 ASCII units takes its kinds from the first
// 128 entries of the table, held as eight rows of sixteen low bytes and
// sixteen high bytes, each row looked up for every unit at once; a run that
// holds any other unit is looked up one unit at a time, a surrogate with its
// neighbours (unitKindAt).
struct TAsciiKindRows {
    alignas(32) uint8_t low[8][32];
    alignas(32) uint8_t high[8][32];
};

const TAsciiKindRows &asciiKindRows()
{
    static const TAsciiKindRows rows = [] {
        TAsciiKindRows r{};
        const uint16_t *byUnit = bmpTables().kinds.data();
        for (int u = 0; u < 128; ++u)
            for (int lane = 0; lane < 2; ++lane) {
                r.low[u / 16][lane * 16 + u % 16] = uint8_t(byUnit[u]);
                r.high[u / 16][lane * 16 + u % 16] = uint8_t(byUnit[u] >> 8);
            }
        return r;
    }();
    return rows;
}

// The kinds of units [from, from + n) of a text of count units, into kinds.
[[gnu::target("avx2")]] void unitKindsWide(const uint16_t *byUnit, const char16_t *whole, int32_t from, int32_t n,
                                          int32_t count, uint16_t *kinds)
{
    const char16_t *text = whole + from;
    const TAsciiKindRows &rows = asciiKindRows();
    const __m256i beyondAscii = _mm256_set1_epi16(short(0xFF80));
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), beyondAscii)) {
            for (int32_t k = i; k < i + 32; ++k)
                kinds[k] = unitKindAt(byUnit, whole, from + k, count);
            continue;
        }
        // The 32 units as bytes, in order.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        for (int row = 0; row < 8; ++row) {
            // Units of this row become 0x70 to 0x7F, the others 0x80 or
            // more, which the shuffle turns into zero.
            const __m256i index =
                _mm256_adds_epu8(_mm256_sub_epi8(bytes, _mm256_set1_epi8(char(16 * row))), _mm256_set1_epi8(0x70));
            low = _mm256_or_si256(low, _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(rows.low[row])), index));
            high = _mm256_or_si256(high, _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i *>(rows.high[row])), index));
        }
        const __m256i first = _mm256_unpacklo_epi8(low, high);   // units 0-7 and 16-23
        const __m256i second = _mm256_unpackhi_epi8(low, high);  // units 8-15 and 24-31
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(kinds + i), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(kinds + i + 16), _mm256_permute2x128_si256(first, second, 0x31));
    }
    for (; i < n; ++i)
        kinds[i] = unitKindAt(byUnit, whole, from + i, count);
}

#endif
TWideSteps HasWideLanes(MachineHasAvx2());

void typesOfUtf16(const char16_t *text, int32_t count, uint32_t infoType, uint16_t *kinds)
{
    const TBmpTables &tables = bmpTables();
    if (infoType == CT_CTYPE1) {
        const uint16_t *byUnit = tables.kinds.data();
        for (int32_t i = 0; i < count; ++i)
            kinds[i] = unitKindAt(byUnit, text, i, count);
        return;
    }
    uint16_t previousClass = C2_OTHERNEUTRAL;
    for (int32_t i = 0; i < count; ++i) {
        char16_t u = text[i];
        char32_t c = u;
        bool pair = QChar::isHighSurrogate(u) && i + 1 < count && QChar::isLowSurrogate(text[i + 1]);
        if (pair)
            c = QChar::surrogateToUcs4(u, text[i + 1]);
        uint16_t value;
        if (QChar::isSurrogate(c))
            value = C2_NOTAPPLICABLE;
        else
            value = previousClass = resolvedClass(c, previousClass);
        kinds[i] = value;
        if (pair)
            kinds[++i] = value;
    }
}

// One byte of a single-byte page is one character whatever its neighbours:
// the answer for each of the 256 bytes is worked out once and then looked up.
std::array<uint16_t, 256> singleByteAnswers(const TCodePageTable &page, uint32_t infoType)
{
    std::array<uint16_t, 256> byByte{};
    for (int b = 0; b < 256; ++b) {
        const char one = char(b);
        int length = 1;
        const char16_t u = page.next(QByteArrayView(&one, 1), 0, &length);
        if (infoType == CT_CTYPE1)
            byByte[size_t(b)] = u == 0xFFFD && b != 0 ? 0 : kindOf(u);
        else
            byByte[size_t(b)] = rawClassOf(u);
    }
    return byByte;
}

// The page whose bytes an LCID's 8-bit text is in: the LCID's own, or the
// system page where it names none.
TCodePageTable pageOfLCID(uint32_t LCID)
{
    TCodePageTable page(LCIDToCodePage(LCID));
    if (!page.isValid())
        page = TCodePageTable(CP_ACP);
    if (!page.isValid())
        page = TCodePageTable(1252);
    return page;
}

void typesOf8Bit(const char *text, int32_t count, const TCodePageTable &page, uint32_t infoType, uint16_t *kinds)
{
    if (!page.isDoubleByte()) {
        const std::array<uint16_t, 256> byByte = singleByteAnswers(page, infoType);
        const auto *bytes = reinterpret_cast<const uint8_t *>(text);
        if (infoType == CT_CTYPE1) {
            for (int32_t i = 0; i < count; ++i)
                kinds[i] = byByte[bytes[i]];
            return;
        }
        uint16_t previousClass = C2_OTHERNEUTRAL;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t cls = byByte[bytes[i]];
            kinds[i] = previousClass = cls == kFromPrevious ? previousClass : cls;
        }
        return;
    }
    QByteArrayView bytes(text, count);
    uint16_t previousClass = C2_OTHERNEUTRAL;
    for (int32_t i = 0; i < count;) {
        int length = 1;
        char16_t u = page.next(bytes, i, &length);
        uint16_t value;
        if (infoType == CT_CTYPE1)
            value = u == 0xFFFD && uint8_t(text[i]) != 0 ? 0 : kindOf(u);
        else
            value = previousClass = resolvedClass(u, previousClass);
        for (int k = 0; k < length && i < count; ++k)
            kinds[i++] = value;
    }
}

}  // namespace

uint16_t CharacterKindOf(char32_t c)
{
    if (c > 0x10FFFF)
        return 0;
    return kindOf(c);
}

uint16_t BidiClassOf(char32_t c)
{
    if (c > 0x10FFFF)
        return C2_NOTAPPLICABLE;
    return resolvedClass(c, C2_OTHERNEUTRAL);
}

bool GetStringTypeExNT2000(bool in_Unicode, uint32_t LCID, uint32_t infoType, const void *text, int32_t count,
                           uint16_t *kinds)
{
    if (infoType != CT_CTYPE1 && infoType != CT_CTYPE2)
        return false;
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    if (!text || !kinds)
        return false;
    if (in_Unicode) {
        typesOfUtf16(static_cast<const char16_t *>(text), count, infoType, kinds);
        return true;
    }
    typesOf8Bit(static_cast<const char *>(text), count, pageOfLCID(LCID), infoType, kinds);
    return true;
}

void AssignCharacterKinds(const char16_t *text, int32_t count, int32_t zerosAfter, std::vector<uint16_t> &kinds)
{
    count = std::max(count, 0);
    const size_t end = size_t(count) + size_t(std::max(zerosAfter, 0));
    // Room for the zeros too before the kinds are written, so that adding
    // them moves nothing.
    kinds.clear();
    kinds.reserve(end);
    const uint16_t *byUnit = bmpTables().kinds.data();
#if defined(__x86_64__)
    if (HasWideLanes.on()) {
        // Worked out a block at a time into room that stays in the cache,
        // then appended: the vector's elements are still written once.
        constexpr int32_t Block = 4096;
        uint16_t staged[Block];
        for (int32_t from = 0; from < count; from += Block) {
            const int32_t n = std::min(Block, count - from);
            unitKindsWide(byUnit, text, from, n, count, staged);
            kinds.insert(kinds.end(), staged, staged + n);
        }
        kinds.resize(end);
        return;
    }
#endif
    kinds.assign(TUnitKinds<char16_t>(byUnit, text, 0), TUnitKinds<char16_t>(byUnit, text, count));
    setSurrogateKinds(text, count, kinds.data());
    kinds.resize(end);
}

void AssignCharacterKinds8Bit(uint32_t LCID, const char *text, int32_t count, int32_t zerosAfter,
                              std::vector<uint16_t> &kinds)
{
    count = std::max(count, 0);
    const size_t end = size_t(count) + size_t(std::max(zerosAfter, 0));
    kinds.clear();
    kinds.reserve(end);
    const TCodePageTable page = pageOfLCID(LCID);
    if (page.isDoubleByte()) {
        // A byte's kind hangs on the bytes before it: the query's own walk.
        kinds.resize(end);
        typesOf8Bit(text, count, page, CT_CTYPE1, kinds.data());
        return;
    }
    const std::array<uint16_t, 256> byByte = singleByteAnswers(page, CT_CTYPE1);
    const auto *bytes = reinterpret_cast<const uint8_t *>(text);
    kinds.assign(TUnitKinds<uint8_t>(byByte.data(), bytes, 0), TUnitKinds<uint8_t>(byByte.data(), bytes, count));
    kinds.resize(end);
}

bool SetCharacterKindsWideSteps(bool wanted) { return HasWideLanes.set(wanted); }

QList<uint16_t> StringTypesOf(QStringView text, uint32_t infoType)
{
    QList<uint16_t> kinds(text.size());
    if (!GetStringTypeExNT2000(true, 0, infoType, text.utf16(), int32_t(text.size()), kinds.data()))
        kinds.fill(0);
    return kinds;
}

void SetZeroWidthJoinersToDefined(const char16_t *text, uint16_t *kinds, int32_t count)
{
    if (!text || !kinds)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (text[i] == 0x200C || text[i] == 0x200D)
            kinds[i] = C1_DEFINED;
}
