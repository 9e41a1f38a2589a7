#pragma once
// Finding the first place of a text whose code unit is one of a few, many
// units a step where the machine can compare them side by side.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first place in [from, to) whose unit is one of units, or to.
template <class Unit, size_t N>
int32_t FirstOfUnits(const Unit *text, int32_t from, int32_t to, const std::array<Unit, N> &units)
{
    static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
    int32_t t = from;
#if defined(__SSE2__)
    constexpr int32_t lanes = int32_t(16 / sizeof(Unit));
    std::array<__m128i, N> wanted;
    for (size_t k = 0; k < N; ++k) {
        if constexpr (sizeof(Unit) == 1)
            wanted[k] = _mm_set1_epi8(char(units[k]));
        else
            wanted[k] = _mm_set1_epi16(short(units[k]));
    }
    for (; t + lanes <= to; t += lanes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + t));
        __m128i any = _mm_setzero_si128();
        for (size_t k = 0; k < N; ++k) {
            if constexpr (sizeof(Unit) == 1)
                any = _mm_or_si128(any, _mm_cmpeq_epi8(v, wanted[k]));
            else
                any = _mm_or_si128(any, _mm_cmpeq_epi16(v, wanted[k]));
        }
        if (const int hits = _mm_movemask_epi8(any))
            return t + int32_t(unsigned(__builtin_ctz(unsigned(hits))) / sizeof(Unit));
    }
#endif
    for (; t < to; ++t)
        for (const Unit unit : units)
            if (text[t] == unit)
                return t;
    return to;
}
