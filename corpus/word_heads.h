#pragma once
// The first eight UTF-16 code units of a word packed into two numbers, the
// first unit highest and a shorter word padded with zeros. Two heads that
// differ order as their words do by code units (where one word ends inside
// the head, it begins the other), so a sort of many words compares numbers
// and reads the words themselves only for equal heads.

#include <array>
#include <cstdint>
#include <string_view>

using TWordHead = std::array<uint64_t, 2>;

inline TWordHead WordHeadOf(std::u16string_view word)
{
    constexpr size_t UnitsPerNumber = 4;
    TWordHead head{};
    for (size_t u = 0; u < head.size() * UnitsPerNumber; ++u) {
        uint64_t &number = head[u / UnitsPerNumber];
        number = (number << 16) | (u < word.size() ? uint64_t(word[u]) : 0u);
    }
    return head;
}
