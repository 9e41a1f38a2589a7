#pragma once
// The 6-byte real of the version 1 to 3 files: an exponent byte with bias
// 129 (0 meaning zero), then a 39-bit fraction in little-endian order below
// an implicit leading 1, with the sign in the top bit of the last byte.

#include <cstdint>

constexpr int real48_size = 6;

double Real48ToDouble(const uint8_t in[real48_size]);
