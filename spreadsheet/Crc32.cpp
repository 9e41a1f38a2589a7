/*
 * Folds a buffer into a running checksum through a 256-entry table built at compile time, so long
 * input can be fed in pieces.
 */
#include "spreadsheet/Crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = makeTable();

}  // namespace

uint32_t Crc32Update(uint32_t Crc, int32_t Count, const void *Data)
{
    const auto *bytes = static_cast<const uint8_t *>(Data);
    // A Count of zero or less returns Crc unchanged.
    for (int32_t i = 0; i < Count; ++i)
        Crc = kTable[(Crc ^ bytes[i]) & 0xFF] ^ (Crc >> 8);
    return Crc;
}
