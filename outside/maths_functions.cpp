#include "outside/maths_functions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

// Process-wide: set by the columns dialog when a formula changed, so that
// the formulas are parsed again before the next evaluation.
bool Global_Update_Parser = false;

bool ReadDecimalNumber(std::string_view text, double &value)
{
    value = 0;
    if (text.empty())
        return false;
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '.')
            return false;
    double parsed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ReadRowNumber(std::string_view text, int32_t &value)
{
    value = 0;
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    int32_t parsed = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (error != std::errc() || stop != end)
        return false;
    value = parsed;
    return true;
}

bool RoundHalfEvenToInt32(double value, int32_t &result)
{
    result = 0;
    if (!std::isfinite(value))
        return false;
    // nearbyint rounds halves to even in the default rounding mode; the
    // range test comes before the conversion, which is undefined outside it.
    const double rounded = std::nearbyint(value);
    if (rounded < double(std::numeric_limits<int32_t>::min()) || rounded > double(std::numeric_limits<int32_t>::max()))
        return false;
    result = int32_t(rounded);
    return true;
}
