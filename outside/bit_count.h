#pragma once
// Counting the set bits of a mask without the popcount instruction, which
// the baseline x86-64 target lacks (the compiler would call a library
// routine for each count).

#include <cstdint>

constexpr int SetBitsOf(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}

static_assert(SetBitsOf(0) == 0 && SetBitsOf(~0ULL) == 64 && SetBitsOf(0x8000000000000001ULL) == 2);
