#pragma once
// The reflected CRC-32 (polynomial $EDB88320), one byte at a time, without
// the usual final inversion: start from $FFFFFFFF and invert the result for
// the standard CRC-32 of some bytes. The hash tables start from $0FFFFFFF and
// use the value as it comes.

#include <QByteArray>

#include <cstdint>

uint32_t Crc32Update(uint32_t Crc, int32_t Count, const void *Data);
inline uint32_t Crc32Update(uint32_t Crc, const QByteArray &Data)
{
    return Crc32Update(Crc, static_cast<int32_t>(Data.size()), Data.constData());
}
