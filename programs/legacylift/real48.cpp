/*
 * Rebuilds a double from the exponent byte, the fraction bytes and the sign bit.
 */
#include "real48.h"

#include <cmath>

double Real48ToDouble(const uint8_t in[real48_size])
{
    const int exponent = in[0];
    if (exponent == 0)
        return 0.0;
    uint64_t fraction = uint64_t(in[5] & 0x7F);
    for (int i = 4; i >= 1; --i)
        fraction = (fraction << 8) | in[i];
    // 1.fraction with 39 fraction bits, scaled by 2^(exponent - 129).
    const double mantissa = 1.0 + std::ldexp(double(fraction), -39);
    // Exponent 130 with fraction 0x4000000000 gives mantissa 1.5 and value 3.0.
    const double value = std::ldexp(mantissa, exponent - 129);
    return (in[5] & 0x80) ? -value : value;
}
