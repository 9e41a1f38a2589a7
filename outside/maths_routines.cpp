#include "outside/maths_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <class T>
double JuillandD(std::span<const T> counts)
{
    const size_t parts = counts.size();
    if (parts < 2)
        return 0.0;
    auto clean = [](T value) { return std::isfinite(double(value)) && value > 0 ? double(value) : 0.0; };
    double sum = 0.0;
    for (T value : counts)
        sum += clean(value);
    if (sum <= 0.0 || !std::isfinite(sum))
        return 0.0;
    const double mean = sum / double(parts);
    double squares = 0.0;
    for (T value : counts) {
        const double d = clean(value) - mean;
        squares += d * d;
    }
    const double deviation = std::sqrt(squares / double(parts));
    const double d = 1.0 - (deviation / mean) / std::sqrt(double(parts - 1));
    // Rounding can carry the value a hair outside its range.
    return std::clamp(d, 0.0, 1.0);
}

}  // namespace

double DispersionValue(std::span<const double> counts) { return JuillandD(counts); }
double DispersionValue(std::span<const float> counts) { return JuillandD(counts); }
