#include "outside/middle_chars.h"

#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint16_t unitAt(const void *text, bool inUnicode, int32_t i)
{
    return inUnicode ? static_cast<const char16_t *>(text)[i] : static_cast<const uint8_t *>(text)[i];
}

bool mayBeReMarked(uint16_t kind) { return (kind & 0x8800) == 0; }

// Only the allowed units are visited (next gives the first allowed place
// from a place on, or count): the kinds before and after each are read as
// they were before the call (a changed one is remembered).
template <class Next>
void markMiddleChars(uint16_t *kinds, int32_t count, bool allowAtRight, bool allowAtLeft, Next next)
{
    int32_t changedAt = -2;
    uint16_t changedFrom = 0;
    for (int32_t i = next(0); i < count; i = next(i + 1)) {
        const uint16_t current = kinds[i];
        if (!mayBeReMarked(current) || IsWordCharKind(current))
            continue;
        const uint16_t previous = i == 0 ? 0 : changedAt == i - 1 ? changedFrom : kinds[i - 1];
        const uint16_t right = i + 1 < count ? kinds[i + 1] : 0;
        const bool wordBefore = IsWordCharKind(previous);
        const bool wordAfter = IsWordCharKind(right);
        if ((wordBefore && wordAfter) || (wordBefore && allowAtRight) || (wordAfter && allowAtLeft)) {
            changedAt = i;
            changedFrom = current;
            kinds[i] = KIND_WORD_INTERNAL;
        }
    }
}

// Up to this many allowed UTF-16 units are looked for eight units at a time;
// more through a table of every unit.
constexpr size_t FewAllowedUnits = 4;

// The first place in [from, count) whose unit is one of the few allowed
// (`allowed` holds FewAllowedUnits, repeated to fill), or count.
int32_t nextOfFew(const char16_t *text, int32_t from, int32_t count, const std::array<uint16_t, FewAllowedUnits> &allowed)
{
    int32_t i = from;
#if defined(__SSE2__)
    const __m128i a0 = _mm_set1_epi16(short(allowed[0])), a1 = _mm_set1_epi16(short(allowed[1]));
    const __m128i a2 = _mm_set1_epi16(short(allowed[2])), a3 = _mm_set1_epi16(short(allowed[3]));
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a0), _mm_cmpeq_epi16(v, a1)),
                                         _mm_or_si128(_mm_cmpeq_epi16(v, a2), _mm_cmpeq_epi16(v, a3)));
        if (const int hits = _mm_movemask_epi8(any))
            return i + __builtin_ctz(unsigned(hits)) / 2;
    }
#endif
    for (; i < count; ++i)
        if (std::find(allowed.begin(), allowed.end(), uint16_t(text[i])) != allowed.end())
            return i;
    return count;
}

}  // namespace

void HandleMiddleCharsInNumbers(bool inUnicode, bool numbersSwitch, const void *text, uint16_t *kinds,
                                int32_t count)
{
    if (!numbersSwitch || !text || !kinds || count < 3)
        return;
    // The kind before i as it was before the call; the one after i is not
    // changed yet.
    uint16_t left = kinds[0];
    for (int32_t i = 1; i + 1 < count; ++i) {
        const uint16_t current = kinds[i];
        const uint16_t right = kinds[i + 1];
        const uint16_t c = unitAt(text, inUnicode, i);
        if ((c == u'.' || c == u',') && mayBeReMarked(current) && (left & 0x8800) == 0 && (left & C1_DIGIT) &&
            (right & 0x8800) == 0 && (right & C1_DIGIT))
            kinds[i] = KIND_WORD_INTERNAL;
        left = current;
    }
}

void HandleMiddleChars(const void *text, uint16_t *kinds, const char16_t *allowed, uint16_t allowedCount,
                       int32_t count, bool inUnicode, bool allowAtRight, bool allowAtLeft, uint32_t codePage)
{
    if (!text || !kinds || !allowed || allowedCount == 0 || count < 1)
        return;
    std::vector<uint16_t> wanted;
    if (inUnicode) {
        wanted.assign(allowed, allowed + allowedCount);
    } else {
        for (uint16_t i = 0; i < allowedCount; ++i) {
            const QByteArray bytes = WideCharToMultiByte(codePage, 0, QStringView(allowed + i, 1));
            if (bytes.size() == 1 && !(allowed[i] != u'?' && bytes.at(0) == '?'))
                wanted.push_back(uint8_t(bytes.at(0)));
        }
    }
    if (wanted.empty())
        return;
    if (inUnicode && wanted.size() <= FewAllowedUnits) {
        std::array<uint16_t, FewAllowedUnits> few;
        for (size_t k = 0; k < few.size(); ++k)
            few[k] = wanted[std::min(k, wanted.size() - 1)];
        const auto *units = static_cast<const char16_t *>(text);
        markMiddleChars(kinds, count, allowAtRight, allowAtLeft,
                        [&](int32_t from) { return nextOfFew(units, from, count, few); });
        return;
    }
    // Which units are allowed, looked up in one step.
    std::vector<uint8_t> isWanted(inUnicode ? 0x10000 : 0x100, 0);
    for (uint16_t w : wanted)
        if (w < isWanted.size())
            isWanted[w] = 1;
    const auto byTable = [&](const auto *units) {
        markMiddleChars(kinds, count, allowAtRight, allowAtLeft, [&](int32_t from) {
            while (from < count && isWanted[units[from]] == 0)
                ++from;
            return from;
        });
    };
    if (inUnicode)
        byTable(static_cast<const char16_t *>(text));
    else
        byTable(static_cast<const uint8_t *>(text));
}
