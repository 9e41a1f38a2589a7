#include "outside/bare_assemb3.h"

#include "outside/bit_count.h"
#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"
#include "outside/unit_search.h"
#include "outside/user_input_wildcard_parsing.h"
#include "outside/machine_features.h"

#include <algorithm>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int32_t MaxRun = 1000;           // longest stretch a "*" or any-string covers
constexpr int32_t MaxHitSpan = 65535;      // a hit's lengths are 16-bit
constexpr int32_t MatchStepBudget = 100000;
constexpr int32_t SentenceLookAhead = 1000;
constexpr int32_t WordStateLookBack = 65536;
// The places sought for a hit before the text sought is passed: its text and
// kinds stay in the cache between the two.
constexpr int32_t SearchWindow = 8192;
// What the header promises of the scan's reach.
static_assert(MaxHitSpan < ScanReadsAhead && SentenceLookAhead < ScanReadsAhead);
static_assert(WordStateLookBack + 1 < ScanReadsBehind);

enum class TElem : uint8_t { Literal, Space, OpenTag, CloseTag, AnyString, AnyWord, Digits, OneChar, AnyRun, OneLetter };

TElem elementOf(uint16_t unit)
{
    switch (unit) {
    case u' ':
        return TElem::Space;
    case OPENING_TAG_CODE:
        return TElem::OpenTag;
    case CLOSING_TAG_CODE:
        return TElem::CloseTag;
    case ANY_STRING_CODE:
        return TElem::AnyString;
    case ANY_WORD_CODE:
        return TElem::AnyWord;
    case DIGITS_CODE:
        return TElem::Digits;
    case ONE_CHARACTER_CODE:
        return TElem::OneChar;
    case ANY_RUN_CODE:
        return TElem::AnyRun;
    case ONE_LETTER_CODE:
        return TElem::OneLetter;
    default:
        return TElem::Literal;
    }
}

constexpr bool isFullStop(char32_t c)
{
    switch (c) {
    case u'.': case 0x0589: case 0x06D4: case 0x1362: case 0x1803: case 0x1809: case 0x3002: case 0xFE52:
    case 0xFF0E: case 0xFF61:
        return true;
    default:
        return false;
    }
}

constexpr bool isQuestionOrExclamation(char32_t c)
{
    switch (c) {
    case u'?': case 0x061F: case 0x1367: case 0x2047: case 0x2048: case 0x2049: case 0x203D: case 0x2E2E:
    case 0xFE56: case 0xFF1F: case u'!': case 0x203C: case 0xFE57: case 0xFF01:
        return true;
    default:
        return false;
    }
}

constexpr bool isLineBreak(char32_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// The ASCII characters that may end a sentence or a paragraph, all below 64:
// line feed, carriage return, "!", "." and "?".
constexpr char16_t AsciiUnitEndCharacters[] = {u'\n', u'\r', u'!', u'.', u'?'};
constexpr uint64_t AsciiUnitEnds = [] {
    uint64_t ends = 0;
    for (const char16_t c : AsciiUnitEndCharacters)
        ends |= uint64_t(1) << c;
    return ends;
}();

// Whether passing the character may end a sentence or a paragraph: false
// only where isFullStop, isQuestionOrExclamation and isLineBreak all are.
constexpr bool mayEndAUnit(char32_t c)
{
    if (c < 64)
        return (AsciiUnitEnds >> c) & 1;
    return c >= 0x80 && (isFullStop(c) || isQuestionOrExclamation(c) || isLineBreak(c));
}

// No byte of an 8-bit text can end a unit unless it is ASCII, so the scan of
// such a text looks at its ASCII bytes alone for unit ends.
constexpr bool NoHighByteEndsAUnit = [] {
    for (char32_t c = 0x80; c < 0x100; ++c)
        if (mayEndAUnit(c))
            return false;
    return true;
}();
static_assert(NoHighByteEndsAUnit);

// Nor can any UTF-16 unit of two stretches that hold most letters of most
// scripts (Latin, Greek, Cyrillic; the CJK ideographs, Hangul, surrogates):
// the scan of UTF-16 looks at the units outside them alone.
constexpr char16_t FirstUnitThatMayEndAUnit = 0x0589;
constexpr char16_t UnitEndGapFrom = 0x3003;
constexpr char16_t UnitEndGapTo = 0xFE51;
constexpr bool NoUnitOfTheGapsEndsAUnit = [] {
    for (char32_t c = 0x80; c < FirstUnitThatMayEndAUnit; ++c)
        if (mayEndAUnit(c))
            return false;
    for (char32_t c = UnitEndGapFrom; c <= UnitEndGapTo; ++c)
        if (mayEndAUnit(c))
            return false;
    return true;
}();
static_assert(NoUnitOfTheGapsEndsAUnit);

// ------------------------------------------------------------- word counting
//
// Words are counted 64 places at a time, one bit per place: a place lies
// inside a word where a word starts, or where a word goes on (0x0200 alone,
// 0x0800 alone) right after a place inside one. A carry let run through each
// stretch of going-on places that follows a start finds them all at once.

constexpr int BlockPlaces = 64;
// The bit IsMarkerKind tests.
constexpr uint16_t KindMarkerBit = KIND_MARKER_BIT;

uint64_t bitsBelow(int n) { return n >= BlockPlaces ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }

// One bit per place of up to 64 kinds: where StartsAWord holds, and where
// ContinuesAWord holds without it.
struct TKindBits {
    uint64_t starts = 0;
    uint64_t inner = 0;
};

TKindBits kindBitsOneByOne(const uint16_t *kinds, int n)
{
    TKindBits bits;
    for (int i = 0; i < n; ++i) {
        if (StartsAWord(kinds[i]))
            bits.starts |= uint64_t(1) << i;
        else if (ContinuesAWord(kinds[i]))
            bits.inner |= uint64_t(1) << i;
    }
    return bits;
}

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i load8(const uint16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// The two sets of eight kinds, all ones in each lane that belongs to one:
// StartsAWord is a kept-tag character (0x0800 with more bits), or outside
// tags a defined letter or digit, and never a marker.
[[gnu::always_inline]] inline void kindLanes(__m128i k, __m128i &starts, __m128i &inner)
{
    const auto has = [k](uint16_t bits) {
        const __m128i b = _mm_set1_epi16(short(bits));
        return _mm_cmpeq_epi16(_mm_and_si128(k, b), b);
    };
    const auto is = [k](uint16_t kind) { return _mm_cmpeq_epi16(k, _mm_set1_epi16(short(kind))); };
    const __m128i leave = has(KIND_LEAVE_ALONE);
    const __m128i leaveAlone = is(KIND_LEAVE_ALONE);
    const __m128i noLetterOrDigit =
        _mm_cmpeq_epi16(_mm_and_si128(k, _mm_set1_epi16(short(C1_DIGIT | C1_ALPHA))), _mm_setzero_si128());
    const __m128i letterOrDigit = _mm_andnot_si128(noLetterOrDigit, has(C1_DEFINED));
    const __m128i start = _mm_or_si128(_mm_andnot_si128(leaveAlone, leave), _mm_andnot_si128(leave, letterOrDigit));
    starts = _mm_andnot_si128(has(KindMarkerBit), start);
    inner = _mm_or_si128(leaveAlone, is(KIND_WORD_INTERNAL));
}

// The lanes of two sets of eight, as sixteen bits.
[[gnu::always_inline]] inline uint64_t laneBits(__m128i low, __m128i high) { return uint16_t(_mm_movemask_epi8(_mm_packs_epi16(low, high))); }
#endif

[[gnu::always_inline]] inline TKindBits kindBits(const uint16_t *kinds, int n)
{
#if defined(__SSE2__)
    if (n == BlockPlaces) {
        TKindBits bits;
        for (int i = 0; i < BlockPlaces; i += 16) {
            __m128i s0, i0, s1, i1;
            kindLanes(load8(kinds + i), s0, i0);
            kindLanes(load8(kinds + i + 8), s1, i1);
            bits.starts |= laneBits(s0, s1) << i;
            bits.inner |= laneBits(i0, i1) << i;
        }
        return bits;
    }
#endif
    return kindBitsOneByOne(kinds, n);
}

#if defined(__x86_64__)
// The same bits for 64 places at once, sixteen lanes a step, on machines
// that have the wider instructions (HasWideLanes): the kinds' bits as
// kindBits gives them, and in `maybe` those places that unitEndCandidates
// gives (mark-up, markers, the ASCII characters that may end a unit and, in
// UTF-16, the units beyond ASCII outside the stretches where none can).
[[gnu::target("avx2")]] inline void wideKindLanes(__m256i k, __m256i &starts, __m256i &inner)
{
    const __m256i leaveBit = _mm256_set1_epi16(short(KIND_LEAVE_ALONE));
    const __m256i definedBit = _mm256_set1_epi16(short(C1_DEFINED));
    const __m256i leave = _mm256_cmpeq_epi16(_mm256_and_si256(k, leaveBit), leaveBit);
    const __m256i leaveAlone = _mm256_cmpeq_epi16(k, leaveBit);
    const __m256i noLetterOrDigit =
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(short(C1_DIGIT | C1_ALPHA))), _mm256_setzero_si256());
    const __m256i defined = _mm256_cmpeq_epi16(_mm256_and_si256(k, definedBit), definedBit);
    const __m256i letterOrDigit = _mm256_andnot_si256(noLetterOrDigit, defined);
    const __m256i start =
        _mm256_or_si256(_mm256_andnot_si256(leaveAlone, leave), _mm256_andnot_si256(leave, letterOrDigit));
    // A marker has its top bit set: the arithmetic shift gives all ones.
    starts = _mm256_andnot_si256(_mm256_srai_epi16(k, 15), start);
    inner = _mm256_or_si256(leaveAlone, _mm256_cmpeq_epi16(k, definedBit));
}

// Thirty-two lanes of two sets of sixteen, in place order.
[[gnu::target("avx2")]] inline uint64_t wideLaneBits(__m256i low, __m256i high)
{
    return uint32_t(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8)));
}

template <class Unit>
[[gnu::target("avx2")]] inline __m256i wideUnits(const Unit *text)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text)));
    else
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text));
}

[[gnu::target("avx2")]] inline __m256i wideIs(__m256i units, char16_t unit)
{
    return _mm256_cmpeq_epi16(units, _mm256_set1_epi16(short(unit)));
}

// All ones in each lane whose unit is at least bound.
[[gnu::target("avx2")]] inline __m256i wideAtLeast(__m256i units, char16_t bound)
{
    return _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_set1_epi16(short(bound)), units), _mm256_setzero_si256());
}

// All ones in each lane whose character may end a unit: one of the ASCII
// unit ends or, in UTF-16, a unit outside the stretches that hold none.
template <class Unit>
[[gnu::target("avx2")]] inline __m256i plainCandidateLanes(const Unit *text)
{
    const __m256i units = wideUnits(text);
    static_assert(std::size(AsciiUnitEndCharacters) == 5);
    const char16_t *ends = AsciiUnitEndCharacters;
    __m256i maybe = _mm256_or_si256(_mm256_or_si256(wideIs(units, ends[0]), wideIs(units, ends[1])),
                                    _mm256_or_si256(_mm256_or_si256(wideIs(units, ends[2]), wideIs(units, ends[3])),
                                                    wideIs(units, ends[4])));
    if constexpr (sizeof(Unit) == 2) {
        // Outside both stretches: at or above the first, and below or above
        // the second.
        const __m256i pastFirst = wideAtLeast(units, FirstUnitThatMayEndAUnit);
        const __m256i inGap =
            _mm256_andnot_si256(wideAtLeast(units, char16_t(UnitEndGapTo + 1)), wideAtLeast(units, UnitEndGapFrom));
        maybe = _mm256_or_si256(maybe, _mm256_andnot_si256(inGap, pastFirst));
    }
    return maybe;
}

// The same, and every lane whose kind marks mark-up.
template <class Unit>
[[gnu::target("avx2")]] inline __m256i wideCandidateLanes(const uint16_t *kinds, const Unit *text)
{
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kinds));
    const __m256i markup = _mm256_and_si256(k, _mm256_set1_epi16(short(KIND_MARKER)));
    const __m256i marked = _mm256_xor_si256(_mm256_cmpeq_epi16(markup, _mm256_setzero_si256()), _mm256_set1_epi16(-1));
    return _mm256_or_si256(marked, plainCandidateLanes(text));
}

// The lanes of a block with no mark-up, no marker and no tag character
// (no kind with a bit of 0x8800), where the rules come down to this: a word
// starts at a defined letter or digit and goes on over 0x0200 alone, and only
// the characters themselves may end a unit.
[[gnu::target("avx2")]] inline void plainKindLanes(__m256i k, __m256i &starts, __m256i &inner)
{
    const __m256i definedBit = _mm256_set1_epi16(short(C1_DEFINED));
    const __m256i noLetterOrDigit =
        _mm256_cmpeq_epi16(_mm256_and_si256(k, _mm256_set1_epi16(short(C1_DIGIT | C1_ALPHA))), _mm256_setzero_si256());
    const __m256i defined = _mm256_cmpeq_epi16(_mm256_and_si256(k, definedBit), definedBit);
    starts = _mm256_andnot_si256(noLetterOrDigit, defined);
    inner = _mm256_cmpeq_epi16(k, definedBit);
}

template <class Unit>
[[gnu::target("avx2")]] TKindBits wideBlockBits(const uint16_t *kinds, const Unit *text, uint64_t &maybe)
{
    TKindBits bits;
    maybe = 0;
    const auto *k = reinterpret_cast<const __m256i *>(kinds);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_loadu_si256(k), _mm256_loadu_si256(k + 1)),
                                        _mm256_or_si256(_mm256_loadu_si256(k + 2), _mm256_loadu_si256(k + 3)));
    if (_mm256_testz_si256(any, _mm256_set1_epi16(short(0x8800)))) {
        for (int i = 0; i < BlockPlaces; i += 32) {
            __m256i s0, i0, s1, i1;
            plainKindLanes(_mm256_loadu_si256(k + i / 16), s0, i0);
            plainKindLanes(_mm256_loadu_si256(k + i / 16 + 1), s1, i1);
            bits.starts |= wideLaneBits(s0, s1) << i;
            bits.inner |= wideLaneBits(i0, i1) << i;
            maybe |= wideLaneBits(plainCandidateLanes(text + i), plainCandidateLanes(text + i + 16)) << i;
        }
        return bits;
    }
    for (int i = 0; i < BlockPlaces; i += 32) {
        __m256i s0, i0, s1, i1;
        wideKindLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(kinds + i)), s0, i0);
        wideKindLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(kinds + i + 16)), s1, i1);
        bits.starts |= wideLaneBits(s0, s1) << i;
        bits.inner |= wideLaneBits(i0, i1) << i;
        maybe |= wideLaneBits(wideCandidateLanes(kinds + i, text + i), wideCandidateLanes(kinds + i + 16, text + i + 16))
                 << i;
    }
    return bits;
}

[[gnu::target("popcnt")]] int wideSetBitsOf(uint64_t x) { return __builtin_popcountll(x); }

#endif
TWideSteps HasWideLanes(MachineHasAvx2AndPopcount());

// The places of a block inside a word, and those where a word starts, given
// whether the place before the block lies inside one.
struct TWordPlaces {
    uint64_t inWord;
    uint64_t newWords;
};

TWordPlaces wordPlaces(const TKindBits &b, bool before)
{
    const uint64_t in = before ? 1 : 0;
    // The first going-on place of each stretch that follows a place inside a
    // word; adding it to the stretch carries through the whole stretch.
    const uint64_t seeds = ((b.starts << 1) | in) & b.inner;
    const uint64_t inWord = b.starts | (b.inner & ~(b.inner + seeds));
    return {inWord, b.starts & ~((inWord << 1) | in)};
}

// One choice point of the matcher: an element that can take several lengths.
struct TFrame {
    int element;
    bool inTag;
    int32_t start;    // where the element began
    int32_t next;     // the end it is trying
    int32_t bound;    // the last end to try (shortest first) or the first (longest first)
    int32_t skipped;  // passed-over mark-up before `next`
};

template <class Unit>
class TScanner {
public:
    TScanner(const TFindWantedOptions &o, TSearchStatsRec &stats, bool &inHeading)
        : text_(static_cast<const Unit *>(o.position)), left_(o.left),
          places_(o.places < 0 || o.places >= o.left ? o.left : o.places),
          passedWithoutHit_(places_ == o.left ? o.left : places_ - 1), kinds_(o.kinds),
          upper_(static_cast<const Unit *>(o.upperCopy)),
          lower_(static_cast<const Unit *>(o.exactCase ? o.upperCopy : o.lowerCopy)),
          title_(static_cast<const Unit *>(o.exactCase ? o.upperCopy : o.titleCopy)), atWordStart_(o.atWordStart),
          atWordEnd_(o.atWordEnd), inUnicode_(o.inUnicode), skipPunctuation_(o.skipPunctuation),
          skipTags_(o.skipTags), unitEnds_(o.unitEnds), stats_(stats), inHeading_(inHeading)
    {
        kindsBefore_ = o.kindsStart && o.kindsStart <= o.kinds ? int64_t(o.kinds - o.kindsStart) : 0;
        kindsAfter_ = o.kindsEnd && o.kindsEnd >= o.kinds ? int64_t(o.kindsEnd - o.kinds) + 1 : 0;
        for (int u = 0; u < 4; ++u)
            endTags_[u] = o.endTags[size_t(u)];
        elements_.resize(o.searchLength);
        for (int i = 0; i < o.searchLength; ++i)
            elements_[size_t(i)] = elementOf(upper_[i]);
        pairOffset_ = rarestPairOffset();
    }

    const Unit *scan(uint16_t &hitCharacters, uint16_t &exactHitLen)
    {
        // The next character to pass: every character before the hit is
        // passed before the hit is returned.
        int32_t passed = kindsBefore_ > 0 ? -1 : 0;
        inWord_ = passed < 0 && insideWordUpTo(-2);
        // Matching reads no counts, so the characters up to a place are
        // passed only once the place holds a hit (or the stretch ends): the
        // places tried in between cost no pass of their own. The places are
        // sought a window at a time, and a window with no hit is passed
        // before the next is sought, while its text and kinds are still in
        // the cache.
        int32_t windowEnd = 0;
        for (int32_t t0 = 0;; ++t0) {
            for (t0 = nextPlaceOfFirstUnit(t0, windowEnd); t0 >= windowEnd;
                 t0 = nextPlaceOfFirstUnit(t0, windowEnd)) {
                if (windowEnd >= places_) {
                    passRun(passed, passedWithoutHit_);
                    return nullptr;
                }
                // No hit begins before t0, the window's end.
                t0 = windowEnd;
                passRun(passed, t0);
                passed = std::max(passed, t0);
                windowEnd = t0 + std::min(places_ - t0, SearchWindow);
            }
            if (!mayStartAt(t0))
                continue;
            int32_t end = 0, skipped = 0;
            if (matchAt(t0, end, skipped)) {
                passRun(passed, t0);
                exactHitLen = uint16_t(end - t0);
                hitCharacters = uint16_t(end - t0 - skipped);
                return text_ + t0;
            }
        }
    }

private:
    uint16_t kindAt(int64_t i) const { return i >= -kindsBefore_ && i < kindsAfter_ ? kinds_[i] : 0; }
    // The text the scanner may read: the given stretch, and the character
    // before it when the kinds reach back that far.
    uint16_t unitAt(int32_t i) const
    {
        if (i >= left_ || i < -1 || (i == -1 && kindsBefore_ == 0))
            return 0;
        return uint16_t(text_[i]);
    }
    bool markupAt(int32_t i) const { return IsMarkupKind(kindAt(i)); }
    // Whether the word splitter's word goes on across the place before t, or
    // from t on (char_kinds_buffer.h: tags inside a word leave it whole).
    // Where mark-up is plain text (no skipTags) a tag's characters are read
    // as they stand, and are no word characters.
    bool wordGoesOnBefore(int64_t t) const
    {
        if (!skipTags_)
            return IsWordCharKind(kindAt(t - 1));
        return WordGoesOnBefore([this](int64_t i) { return kindAt(i); }, t, -kindsBefore_, WordStateLookBack);
    }
    bool wordGoesOnAt(int64_t t) const
    {
        if (!skipTags_)
            return IsWordCharKind(kindAt(t));
        return WordGoesOnAt([this](int64_t i) { return kindAt(i); }, t, kindsAfter_, MaxRun);
    }
    bool passable(int32_t i, bool inTag) const { return skipTags_ && !inTag && markupAt(i); }

    // The character-type flags of a character: its kind, or for mark-up (whose
    // kind no longer says what it is) the flags of the character itself.
    uint16_t classAt(int32_t i) const
    {
        const uint16_t kind = kindAt(i);
        if ((kind & 0x8800) == 0)
            return kind;
        const uint16_t u = unitAt(i);
        return inUnicode_ || u < 0x80 ? CharacterKindOf(u) : 0;
    }

    bool spaceLikeAt(int32_t i) const
    {
        const uint16_t u = unitAt(i);
        if (u == u' ')
            return true;
        const uint16_t flags = classAt(i);
        return (flags & (C1_SPACE | C1_BLANK | C1_CNTRL)) || (skipPunctuation_ && (flags & C1_PUNCT));
    }

    // ---------------------------------------------------------------- counting

    // Whether the character at c (and so the place after it) lies inside a
    // word, walking back over kinds that go on with a word but cannot start
    // one.
    bool insideWordUpTo(int64_t c) const
    {
        for (int32_t steps = 0; steps < WordStateLookBack && c >= -kindsBefore_; ++steps, --c) {
            const uint16_t kind = kindAt(c);
            if (StartsAWord(kind))
                return true;
            if (!ContinuesAWord(kind))
                return false;
        }
        return false;
    }

    // A word that begins with a character can begin only where one of its
    // three copies stands: the first such place from t0 on, or places_.
    // Otherwise every place may begin a hit. A word that begins with two
    // characters or more is first sought by a pair of them, many places a
    // step, which lets few places through to the matcher.
    // Places from end on are not sought: end is given back when none is
    // found before it.
    int32_t nextPlaceOfFirstUnit(int32_t t0, int32_t end) const
    {
        if (elements_.empty() || elements_.front() != TElem::Literal || t0 >= end)
            return t0;
        if (pairOffset_ > 0)
            t0 = nextPlaceOfPair(t0, end);
        return FirstOfUnits(text_, t0, end, std::array<Unit, 3>{upper_[0], lower_[0], title_[0]});
    }

    // How common a unit is in running text, roughly (higher is commoner):
    // ASCII letters by their rank in English, digits and other characters
    // below every letter but the rarest.
    static int commonness(Unit u)
    {
        static constexpr char LettersByFrequency[] = "etaoinsrhldcumfpgwybvkxjqz";
        if (u >= 'A' && u <= 'Z')
            u = Unit(u - 'A' + 'a');
        if (u >= 'a' && u <= 'z') {
            int rank = 0;
            while (LettersByFrequency[rank] != char(u))
                ++rank;
            return 40 - rank;
        }
        return u >= '0' && u <= '9' ? 16 : u < 0x80 ? 14 : 18;
    }

    // The place of the word's leading run of characters whose copies are
    // the rarest, after the first: 0 when the word has no second character
    // before its first wildcard, space or tag bracket. At most PairReach, so
    // that the mark-up a hit may pass over between the two is seen in one
    // look at the kinds.
    static constexpr int32_t PairReach = 8;
    int32_t rarestPairOffset() const
    {
        int32_t run = 0;
        while (run < int32_t(elements_.size()) && run <= PairReach && elements_[size_t(run)] == TElem::Literal)
            ++run;
        int32_t best = 0;
        int bestCommonness = 0;
        for (int32_t k = 1; k < run; ++k) {
            const int c = std::max({commonness(upper_[k]), commonness(lower_[k]), commonness(title_[k])});
            if (best == 0 || c <= bestCommonness) {
                best = k;
                bestCommonness = c;
            }
        }
        return best;
    }

    // The first place from t at which the first character of the word and
    // the one pairOffset_ after it may both stand, or a place before which
    // neither does: the place where the many-at-a-step search stops short of
    // the end. Where the kinds from a place to the second character
    // hold mark-up that the match may pass over, the first character alone
    // lets the place through.
    int32_t nextPlaceOfPair(int32_t t, int32_t end) const
    {
#if defined(__x86_64__)
        if (HasWideLanes.on())
            return widePairPlace(t, end);
#endif
#if defined(__SSE2__)
        constexpr int32_t lanes = int32_t(16 / sizeof(Unit));
        const int32_t k = pairOffset_;
        // Kinds from t + 1 to t + lanes - 1 + k are read.
        const int64_t kindsReach = int64_t(k) + lanes;
        const auto splat = [](Unit u) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_set1_epi8(char(u));
            else
                return _mm_set1_epi16(short(u));
        };
        const auto same = [](__m128i a, __m128i b) {
            if constexpr (sizeof(Unit) == 1)
                return _mm_cmpeq_epi8(a, b);
            else
                return _mm_cmpeq_epi16(a, b);
        };
        const __m128i first[3] = {splat(upper_[0]), splat(lower_[0]), splat(title_[0])};
        const __m128i second[3] = {splat(upper_[k]), splat(lower_[k]), splat(title_[k])};
        const auto load = [](const void *at) { return _mm_loadu_si128(static_cast<const __m128i *>(at)); };
        for (; t + lanes <= end && t + k + lanes <= left_ && t + kindsReach <= kindsAfter_; t += lanes) {
            const __m128i here = load(text_ + t);
            const __m128i firstHere =
                _mm_or_si128(_mm_or_si128(same(here, first[0]), same(here, first[1])), same(here, first[2]));
            const int firsts = _mm_movemask_epi8(firstHere);
            if (firsts == 0)
                continue;
            const __m128i there = load(text_ + t + k);
            const __m128i secondThere =
                _mm_or_si128(_mm_or_si128(same(there, second[0]), same(there, second[1])), same(there, second[2]));
            int found = _mm_movemask_epi8(_mm_and_si128(firstHere, secondThere));
            // Mark-up between may let a place without the pair match.
            if (found != firsts && markupNearPair(t, lanes))
                found = firsts;
            if (found != 0)
                return t + int32_t(unsigned(__builtin_ctz(unsigned(found))) / sizeof(Unit));
        }
#endif
        return t;
    }

    // Whether the kinds t + 1 .. t + lanes - 1 + pairOffset_ hold anything
    // that may be mark-up a match passes over between the pair (read only
    // when skipping tags).
    bool markupNearPair(int32_t t, int32_t lanes) const
    {
        if (!skipTags_)
            return false;
        const int32_t last = t + lanes + pairOffset_ - 8;  // the last load of eight
#if defined(__SSE2__)
        const auto load = [this](int32_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(kinds_ + at)); };
        __m128i any = load(last);
        for (int32_t i = t + 1; i < last; i += 8)
            any = _mm_or_si128(any, load(i));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(any, _mm_set1_epi16(short(0x8800))),
                                                 _mm_setzero_si128())) != 0xFFFF;
#else
        uint16_t any = 0;
        for (int32_t i = t + 1; i < last + 8; ++i)
            any |= kinds_[i];
        return (any & 0x8800) != 0;
#endif
    }

#if defined(__x86_64__)
    // The lanes of a 32-byte step that hold one of a character's forms: the
    // three compared in turn, or (where the forms are the two cases of an
    // ASCII letter, or one unit) one comparison of each unit with 0x20 set,
    // since only the two cases give the lower case so.
    struct TWideForms {
        __m256i forms[3];
        __m256i fold;
        bool folded;

        [[gnu::target("avx2")]] TWideForms(Unit upper, Unit lower, Unit title)
        {
            const Unit units[3] = {upper, lower, title};
            const bool one = upper == lower && lower == title;
            const bool cases = upper >= Unit('A') && upper <= Unit('Z') && lower == Unit(upper | 0x20) &&
                               (title == upper || title == lower);
            folded = one || cases;
            for (int i = 0; i < 3; ++i)
                forms[i] = splat(folded ? lower : units[i]);
            fold = splat(cases ? Unit(0x20) : Unit(0));
        }
        [[gnu::target("avx2")]] static __m256i splat(Unit u)
        {
            if constexpr (sizeof(Unit) == 1)
                return _mm256_set1_epi8(char(u));
            else
                return _mm256_set1_epi16(short(u));
        }
        [[gnu::target("avx2")]] static __m256i same(__m256i a, __m256i b)
        {
            if constexpr (sizeof(Unit) == 1)
                return _mm256_cmpeq_epi8(a, b);
            else
                return _mm256_cmpeq_epi16(a, b);
        }
        [[gnu::target("avx2"), gnu::always_inline]] __m256i in(__m256i v) const
        {
            if (folded)
                return same(_mm256_or_si256(v, fold), forms[0]);
            return _mm256_or_si256(_mm256_or_si256(same(v, forms[0]), same(v, forms[1])), same(v, forms[2]));
        }
    };

    // The same, sixteen places a step.
    [[gnu::target("avx2")]] int32_t widePairPlace(int32_t t, int32_t end) const
    {
        constexpr int32_t lanes = int32_t(32 / sizeof(Unit));
        const int32_t k = pairOffset_;
        const int64_t kindsReach = int64_t(k) + lanes;
        const TWideForms first(upper_[0], lower_[0], title_[0]);
        const TWideForms second(upper_[k], lower_[k], title_[k]);
        for (; t + lanes <= end && t + k + lanes <= left_ && t + kindsReach <= kindsAfter_; t += lanes) {
            const __m256i firstHere = first.in(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(text_ + t)));
            const unsigned firsts = unsigned(_mm256_movemask_epi8(firstHere));
            if (firsts == 0)
                continue;
            const __m256i secondThere = second.in(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(text_ + t + k)));
            unsigned found = unsigned(_mm256_movemask_epi8(_mm256_and_si256(firstHere, secondThere)));
            // Mark-up between may let a place without the pair match.
            if (found != firsts && markupNearPair(t, lanes))
                found = firsts;
            if (found != 0)
                return t + int32_t(unsigned(__builtin_ctz(found)) / sizeof(Unit));
        }
        return t;
    }
#endif

    // Passes the characters [from, to) as pass does, one by one. Most
    // characters are neither mark-up nor able to end a unit: for those only
    // the words are counted, 64 places at a time, and the words before the
    // next other character are added together before it is passed.
    void passRun(int32_t from, int32_t to)
    {
        // Where every kind may be read (text may be read at every place passed).
        const int32_t plainFrom = int32_t(std::max<int64_t>(from, -kindsBefore_));
        const int32_t plainTo = int32_t(std::max<int64_t>(plainFrom, std::min<int64_t>(to, kindsAfter_)));
        for (int32_t c = from; c < plainFrom; ++c)
            pass(c);
        int32_t words = 0;
        bool inWord = inWord_;
        int32_t c = plainFrom;
#if defined(__x86_64__)
        if (HasWideLanes.on())
            c = passWideBlocks(c, plainTo, words, inWord);
#endif
        for (; c < plainTo; c += BlockPlaces) {
            const int n = int(std::min<int32_t>(BlockPlaces, plainTo - c));
            passBlock(c, n, kindBits(kinds_ + c, n), passedOnTheirOwn(c, n), words, inWord, SetBitsOf);
        }
        countWords(words);
        inWord_ = inWord;
        for (int32_t c = plainTo; c < to; ++c)
            pass(c);
    }

    // Passes the n places of a block from c, given their kinds' bits and
    // those of its places that may be passed on their own.
    template <class CountBits>
    [[gnu::always_inline]] void passBlock(int32_t c, int n, const TKindBits &bits, uint64_t maybeOwn, int32_t &words,
                                          bool &inWord, CountBits countBits)
    {
        const TWordPlaces places = wordPlaces(bits, inWord);
        int counted = 0;  // the places of the block whose words are counted
        for (uint64_t own = maybeOwn; own != 0; own &= own - 1) {
            const int at = __builtin_ctzll(own);
            if (!passedOnItsOwn(c + at))
                continue;
            words += countBits(places.newWords & bitsBelow(at) & ~bitsBelow(counted));
            countWords(words);
            words = 0;
            // pass follows the same rule for the in-word state as the bits.
            inWord_ = at > 0 ? ((places.inWord >> (at - 1)) & 1) : inWord;
            pass(c + at);
            counted = at + 1;
        }
        words += countBits(places.newWords & ~bitsBelow(counted));
        inWord = (places.inWord >> (n - 1)) & 1;
    }

#if defined(__x86_64__)
    // The whole blocks of [c, to) sixteen lanes a step; where they end.
    [[gnu::noinline, gnu::target("avx2,popcnt")]] int32_t passWideBlocks(int32_t c, int32_t to, int32_t &words, bool &inWord)
    {
        for (; c + BlockPlaces <= to; c += BlockPlaces) {
            uint64_t maybe = 0;
            const TKindBits bits = wideBlockBits(kinds_ + c, text_ + c, maybe);
            passBlock(c, BlockPlaces, bits, maybe, words, inWord, wideSetBitsOf);
        }
        return c;
    }
#endif

    // Whether the place is passed on its own: mark-up, a marker, or a
    // character that may end a unit.
    bool passedOnItsOwn(int32_t c) const { return (kinds_[c] & KIND_MARKER) != 0 || mayEndAUnit(uint16_t(text_[c])); }

    // One bit for each of the n places from c that may be passed on its own
    // (every one that is, and maybe others: passedOnItsOwn decides).
    uint64_t passedOnTheirOwn(int32_t c, int n) const
    {
#if defined(__SSE2__)
        if (n == BlockPlaces)
            return unitEndCandidates(c);
#endif
        uint64_t own = 0;
        for (int i = 0; i < n; ++i)
            if (passedOnItsOwn(c + i))
                own |= uint64_t(1) << i;
        return own;
    }

#if defined(__SSE2__)
    // The 64 places from c that may be passed on their own: mark-up and
    // markers, the ASCII characters that may end a unit, and (in UTF-16) the
    // units beyond ASCII outside the stretches where none can.
    uint64_t unitEndCandidates(int32_t c) const
    {
        uint64_t maybe = 0;
        for (int i = 0; i < BlockPlaces; i += 16)
            maybe |= laneBits(candidateLanes(c + i), candidateLanes(c + i + 8)) << i;
        return maybe;
    }

    __m128i candidateLanes(int32_t c) const
    {
        __m128i units;
        if constexpr (sizeof(Unit) == 1)
            units = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(text_ + c)), _mm_setzero_si128());
        else
            units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_ + c));
        const auto is = [units](char16_t unit) { return _mm_cmpeq_epi16(units, _mm_set1_epi16(short(unit))); };
        const __m128i markup = _mm_and_si128(load8(kinds_ + c), _mm_set1_epi16(short(KIND_MARKER)));
        __m128i maybe = _mm_xor_si128(_mm_cmpeq_epi16(markup, _mm_setzero_si128()), _mm_set1_epi16(-1));
        // The five characters by their constant places, so that each
        // comparison is with a constant.
        static_assert(std::size(AsciiUnitEndCharacters) == 5);
        const char16_t *ends = AsciiUnitEndCharacters;
        maybe = _mm_or_si128(maybe, _mm_or_si128(_mm_or_si128(is(ends[0]), is(ends[1])),
                                                 _mm_or_si128(_mm_or_si128(is(ends[2]), is(ends[3])), is(ends[4]))));
        if constexpr (sizeof(Unit) == 2) {
            const auto atLeast = [units](char16_t bound) {
                return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_set1_epi16(short(bound)), units), _mm_setzero_si128());
            };
            const __m128i pastFirst = atLeast(FirstUnitThatMayEndAUnit);
            const __m128i inGap = _mm_andnot_si128(atLeast(char16_t(UnitEndGapTo + 1)), atLeast(UnitEndGapFrom));
            maybe = _mm_or_si128(maybe, _mm_andnot_si128(inGap, pastFirst));
        }
        return maybe;
    }
#endif

    void pass(int32_t c)
    {
        const uint16_t kind = kindAt(c);
        const bool starts = StartsAWord(kind);
        if (starts && !inWord_)
            countWord();
        inWord_ = ContinuesAWord(kind) && (inWord_ || starts);
        if (IsMarkerKind(kind)) {
            marker(MarkerCode(kind));
            return;
        }
        if (IsMarkupKind(kind))
            return;
        const uint16_t u = unitAt(c);
        if (!endTags_[TU_sentence] && endsSentence(c, u))
            endUnit(TU_sentence);
        if (!endTags_[TU_paragraph] && isLineBreak(u))
            endParagraph();
    }

    bool endsSentence(int32_t c, uint16_t u) const
    {
        if (isFullStop(u)) {
            if (classAt(c + 1) & C1_DIGIT)
                return false;
        } else if (!isQuestionOrExclamation(u)) {
            return false;
        }
        for (int32_t j = c + 1; j <= c + SentenceLookAhead; ++j) {
            const uint16_t kind = kindAt(j);
            if (kind == 0)
                return true;
            if (IsMarkupKind(kind))
                continue;
            const uint16_t flags = classAt(j);
            if (flags & C1_ALPHA)
                return !(flags & C1_LOWER);
        }
        return true;
    }

    // The units every word counts in (a heading only while one is open), one
    // call each, unrolled.
    template <class Step>
    static void forEachCountedUnit(Step step)
    {
        step(TU_sentence);
        step(TU_paragraph);
        step(TU_section);
    }

    // n words one after another with no unit ending between them.
    void countWords(int32_t n)
    {
        if (n <= 0)
            return;
        countWord();
        // Every unit has begun with the first word: the others only go on.
        const int32_t more = n - 1;
        stats_.words += more;
        forEachCountedUnit([&](int u) { stats_.positions_in_units[u] += more; });
        if (inHeading_)
            stats_.positions_in_units[TU_heading] += more;
    }

    void countWord()
    {
        ++stats_.words;
        forEachCountedUnit([&](int u) {
            if (stats_.unit_numbers[u] == 0 || stats_.unit_lengths[u] > 0) {
                ++stats_.unit_numbers[u];
                stats_.unit_lengths[u] = 0;
                stats_.positions_in_units[u] = 0;
            }
            ++stats_.positions_in_units[u];
        });
        if (inHeading_)
            ++stats_.positions_in_units[TU_heading];
    }

    void report(int unit, int32_t number, int32_t length) const
    {
        if (unitEnds_ && (*unitEnds_)[size_t(unit)])
            (*unitEnds_)[size_t(unit)](number, length);
    }

    void endUnit(int u)
    {
        if (stats_.positions_in_units[u] <= 0)
            return;
        stats_.unit_lengths[u] = stats_.positions_in_units[u];
        stats_.positions_in_units[u] = 0;
        report(u, stats_.unit_numbers[u], stats_.unit_lengths[u]);
    }

    void startUnit(int u)
    {
        if (!endTags_[u])
            endUnit(u);
    }

    void endParagraph()
    {
        endUnit(TU_paragraph);
        if (!endTags_[TU_heading])
            endHeading();
    }

    void startHeading()
    {
        if (inHeading_ && !endTags_[TU_heading])
            endHeading();
        inHeading_ = true;
        ++stats_.unit_numbers[TU_heading];
        stats_.positions_in_units[TU_heading] = 0;
        stats_.unit_lengths[TU_heading] = 0;
    }

    void endHeading()
    {
        if (!inHeading_)
            return;
        inHeading_ = false;
        stats_.unit_lengths[TU_heading] = stats_.positions_in_units[TU_heading];
        stats_.positions_in_units[TU_heading] = 0;
        report(TU_heading, stats_.unit_numbers[TU_heading], stats_.unit_lengths[TU_heading]);
    }

    void marker(int code)
    {
        switch (code) {
        case SEGMENT_SENTENCE_START: startUnit(TU_sentence); break;
        case SEGMENT_SENTENCE_END: endUnit(TU_sentence); break;
        case SEGMENT_PARAGRAPH_START: startUnit(TU_paragraph); break;
        case SEGMENT_PARAGRAPH_END: endParagraph(); break;
        case SEGMENT_HEADING_START: startHeading(); break;
        case SEGMENT_HEADING_END: endHeading(); break;
        case SEGMENT_SECTION_START: startUnit(TU_section); break;
        case SEGMENT_SECTION_END: endUnit(TU_section); break;
        default: break;
        }
    }

    // ---------------------------------------------------------------- matching

    bool literalAt(int element, int32_t t) const
    {
        const Unit u = text_[t];
        return u == upper_[element] || u == lower_[element] || u == title_[element];
    }

    bool mayStartAt(int32_t t0) const
    {
        const TElem first = elements_.empty() ? TElem::Literal : elements_.front();
        if (skipTags_ && first != TElem::OpenTag && first != TElem::CloseTag && markupAt(t0))
            return false;
        if (first == TElem::Literal && !literalAt(0, t0))
            return false;
        return !atWordStart_ || !wordGoesOnBefore(t0);
    }

    bool matchAt(int32_t t0, int32_t &end, int32_t &skipped)
    {
        frames_.clear();
        const int count = int(elements_.size());
        const int32_t limit = left_ < int64_t(t0) + MaxHitSpan ? left_ : t0 + MaxHitSpan;
        int element = 0;
        int32_t t = t0;
        int32_t sk = 0;
        bool inTag = false;
        for (int32_t steps = 0; steps < MatchStepBudget; ++steps) {
            bool advanced = false;
            if (element == count) {
                if (!atWordEnd_ || !wordGoesOnAt(t)) {
                    end = t;
                    skipped = sk;
                    return true;
                }
            } else {
                advanced = step(element, t, sk, inTag, limit);
            }
            if (!advanced && !resume(element, t, sk, inTag))
                return false;
        }
        return false;
    }

    // Matches element at t; on success moves on to the next element.
    bool step(int &element, int32_t &t, int32_t &sk, bool &inTag, int32_t limit)
    {
        const TElem kind = elements_[size_t(element)];
        if (element > 0 && skipTags_ && !inTag) {
            const bool bracketHere = t < limit && ((kind == TElem::OpenTag && unitAt(t) == OPENING_TAG_CODE) ||
                                                   (kind == TElem::CloseTag && unitAt(t) == CLOSING_TAG_CODE));
            if (!bracketHere) {
                while (t < limit && markupAt(t)) {
                    ++t;
                    ++sk;
                }
            }
        }
        switch (kind) {
        case TElem::Literal:
            if (t >= limit || passable(t, inTag) || !literalAt(element, t))
                return false;
            ++t;
            break;
        case TElem::OpenTag:
        case TElem::CloseTag: {
            const uint16_t code = kind == TElem::OpenTag ? OPENING_TAG_CODE : CLOSING_TAG_CODE;
            if (t >= limit || unitAt(t) != code)
                return false;
            ++t;
            inTag = kind == TElem::OpenTag;
            break;
        }
        case TElem::OneChar:
            if (t >= limit || passable(t, inTag))
                return false;
            if (!(classAt(t) & (C1_ALPHA | C1_DIGIT | C1_PUNCT)) && !IsWordCharKind(kindAt(t)))
                return false;
            ++t;
            break;
        case TElem::OneLetter:
            if (t >= limit || passable(t, inTag) || !(classAt(t) & C1_ALPHA))
                return false;
            ++t;
            break;
        case TElem::AnyWord:
            if (t >= limit || !StartsAWord(kindAt(t)) || IsTagKind(kindAt(t)) || wordGoesOnBefore(t))
                return false;
            ++t;
            while (t < limit && wordGoesOnAt(t))
                ++t;
            if (t >= limit && wordGoesOnAt(t))
                return false;  // the word goes on past what may be read
            break;
        case TElem::Digits:
            return startDigits(element, t, sk, inTag, limit);
        case TElem::Space:
            return startSpace(element, t, sk, inTag, limit);
        case TElem::AnyRun:
        case TElem::AnyString:
            return startRun(element, t, sk, inTag, limit);
        }
        ++element;
        return true;
    }

    void apply(const TFrame &f, int &element, int32_t &t, int32_t &sk, bool &inTag) const
    {
        element = f.element + 1;
        t = f.next;
        sk = f.skipped;
        inTag = f.inTag;
    }

    int32_t markupIn(int32_t from, int32_t to, bool inTag) const
    {
        int32_t n = 0;
        for (int32_t i = from; i < to; ++i)
            n += passable(i, inTag) ? 1 : 0;
        return n;
    }

    bool digitAt(int32_t i) const { return (kindAt(i) & 0x8800) == 0 && (kindAt(i) & C1_DIGIT); }

    // "#": digits and in-number marks, the longest number first.
    bool startDigits(int &element, int32_t &t, int32_t &sk, bool &inTag, int32_t limit)
    {
        if (t >= limit || passable(t, inTag) || !digitAt(t))
            return false;
        int32_t j = t + 1;
        int32_t longest = j;
        while (j < limit) {
            if (digitAt(j))
                longest = ++j;
            else if (kindAt(j) == KIND_WORD_INTERNAL && j + 1 < limit && digitAt(j + 1))
                ++j;
            else
                break;
        }
        frames_.push_back({element, inTag, t, longest, t + 1, sk});
        apply(frames_.back(), element, t, sk, inTag);
        return true;
    }

    // A space: the longest run first, down to the shortest that holds one
    // real space-like character.
    bool startSpace(int &element, int32_t &t, int32_t &sk, bool &inTag, int32_t limit)
    {
        int32_t j = t;
        int32_t firstReal = -1;
        int32_t runSkipped = 0;
        while (j < limit) {
            if (passable(j, inTag)) {
                ++runSkipped;
            } else if (spaceLikeAt(j)) {
                if (firstReal < 0)
                    firstReal = j;
            } else {
                break;
            }
            ++j;
        }
        if (firstReal < 0)
            return false;
        frames_.push_back({element, inTag, t, j, firstReal + 1, sk + runSkipped});
        apply(frames_.back(), element, t, sk, inTag);
        return true;
    }

    // "*" and any string: the shortest run first.
    bool startRun(int &element, int32_t &t, int32_t &sk, bool &inTag, int32_t limit)
    {
        const bool anyString = elements_[size_t(element)] == TElem::AnyString;
        int32_t j = t;
        int32_t taken = 0;
        while (j < limit && taken < MaxRun) {
            if (!passable(j, inTag)) {
                if (!anyString && (inTag ? unitAt(j) == CLOSING_TAG_CODE : spaceLikeAt(j)))
                    break;
                ++taken;
            }
            ++j;
        }
        frames_.push_back({element, inTag, t, t, j, sk});
        apply(frames_.back(), element, t, sk, inTag);
        return true;
    }

    // Takes the next choice of the latest choice point that has one left.
    bool resume(int &element, int32_t &t, int32_t &sk, bool &inTag)
    {
        while (!frames_.empty()) {
            TFrame &f = frames_.back();
            const TElem kind = elements_[size_t(f.element)];
            bool another = false;
            if (kind == TElem::AnyRun || kind == TElem::AnyString) {
                if (f.next < f.bound) {
                    f.skipped += passable(f.next, f.inTag) ? 1 : 0;
                    ++f.next;
                    another = true;
                }
            } else if (kind == TElem::Digits) {
                while (f.next > f.bound) {
                    --f.next;
                    if (digitAt(f.next - 1)) {
                        another = true;
                        break;
                    }
                }
            } else if (f.next > f.bound) {  // a space run
                --f.next;
                f.skipped -= passable(f.next, f.inTag) ? 1 : 0;
                another = true;
            }
            if (another) {
                apply(f, element, t, sk, inTag);
                return true;
            }
            frames_.pop_back();
        }
        return false;
    }

    const Unit *text_;
    int32_t left_;
    int32_t places_;            // hits begin before it
    int32_t passedWithoutHit_;  // what a scan with no hit passes up to
    const uint16_t *kinds_;
    int64_t kindsBefore_ = 0;
    int64_t kindsAfter_ = 0;
    const Unit *upper_;
    const Unit *lower_;
    const Unit *title_;
    bool atWordStart_;
    bool atWordEnd_;
    bool inUnicode_;
    bool skipPunctuation_;
    bool skipTags_;
    const TUnitEndHandlers *unitEnds_;
    TSearchStatsRec &stats_;
    bool &inHeading_;
    bool endTags_[4] = {};
    bool inWord_ = false;
    int32_t pairOffset_ = 0;  // see rarestPairOffset
    std::vector<TElem> elements_;
    std::vector<TFrame> frames_;
};

}  // namespace

bool SetScannerWideSteps(bool wanted) { return HasWideLanes.set(wanted); }

const void *NewFindWantedInBuffer(const TFindWantedOptions &options, uint16_t &hitCharacters, uint16_t &exactHitLen,
                                  TSearchStatsRec &stats, bool &inHeading)
{
    const TFindWantedOptions &o = options;
    if (!o.position || !o.kinds || o.left < 0 || o.searchLength == 0 || !o.upperCopy ||
        (!o.exactCase && (!o.lowerCopy || !o.titleCopy)))
        return nullptr;
    if (o.inUnicode)
        return TScanner<char16_t>(o, stats, inHeading).scan(hitCharacters, exactHitLen);
    return TScanner<uint8_t>(o, stats, inHeading).scan(hitCharacters, exactHitLen);
}

int64_t CountWordStarts(const uint16_t *kinds, int64_t count, bool &inWord)
{
    int64_t words = 0;
    for (int64_t c = 0; c < count; c += BlockPlaces) {
        const int n = int(std::min<int64_t>(BlockPlaces, count - c));
        const TWordPlaces places = wordPlaces(kindBits(kinds + c, n), inWord);
        words += SetBitsOf(places.newWords);
        inWord = (places.inWord >> (n - 1)) & 1;
    }
    return words;
}
