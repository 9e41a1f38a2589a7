#pragma once
// Finding the first place of a text whose code unit is one of a few, many
// units a step where the machine can compare them side by side.

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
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

#if defined(__x86_64__)
// The first place in [from, to) whose unit is one of units, or to: 32 bytes
// a step, the narrower search for the last ones. Only for a machine with
// AVX2 (MachineHasAvx2).
template <class Unit, size_t N>
[[gnu::target("avx2")]] int32_t FirstOfUnitsWide(const Unit *text, int32_t from, int32_t to,
                                                 const std::array<Unit, N> &units)
{
    constexpr int32_t lanes = int32_t(32 / sizeof(Unit));
    std::array<__m256i, N> wanted;
    for (size_t k = 0; k < N; ++k) {
        if constexpr (sizeof(Unit) == 1)
            wanted[k] = _mm256_set1_epi8(char(units[k]));
        else
            wanted[k] = _mm256_set1_epi16(short(units[k]));
    }
    int32_t t = from;
    for (; t + lanes <= to; t += lanes) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + t));
        __m256i any = _mm256_setzero_si256();
        for (size_t k = 0; k < N; ++k) {
            if constexpr (sizeof(Unit) == 1)
                any = _mm256_or_si256(any, _mm256_cmpeq_epi8(v, wanted[k]));
            else
                any = _mm256_or_si256(any, _mm256_cmpeq_epi16(v, wanted[k]));
        }
        if (const unsigned hits = unsigned(_mm256_movemask_epi8(any)))
            return t + int32_t(unsigned(__builtin_ctz(hits)) / sizeof(Unit));
    }
    return FirstOfUnits(text, t, to, units);
}

#endif
