/*
 * Rounds doubles in decimal by working on a text of their digits instead of on the binary value.
 * DecimalDigitsOf takes the digits from snprintf, KeepSignificantDigits cuts them and carries, and
 * the other rounding functions reduce to that one. Both steps end in trimZeros, so zero has a
 * single form.
 */
#include "outside/decimal_rounding.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void trimZeros(TDecimalDigits &d)
{
    while (!d.digits.isEmpty() && d.digits.endsWith('0'))
        d.digits.chop(1);
    int lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0')
        ++lead;
    if (lead > 0) {
        d.digits.remove(0, lead);
        // The point makes up for each leading zero dropped: "05" with point 1 and "5" with point 0
        // are both 0.5.
        d.point -= lead;
    }
    if (d.digits.isEmpty())
        d.point = 0;
}

}  // namespace

TDecimalDigits DecimalDigitsOf(double magnitude)
{
    TDecimalDigits d;
    if (!(magnitude > 0) || !std::isfinite(magnitude))
        return d;
    // "%.14e" gives exactly the 15 significant digits, correctly rounded, and
    // the exponent of the first one.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kShownSignificantDigits - 1, magnitude);
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.append(*p);
    d.point = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    trimZeros(d);
    return d;
}

void KeepSignificantDigits(TDecimalDigits &d, int keep)
{
    if (keep >= d.digits.size())
        return;
    if (keep < 0) {
        d = TDecimalDigits();
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.digits.truncate(keep);
    if (up) {
        int i = int(d.digits.size()) - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.digits[i] = char(d.digits[i] + 1);
        } else {
            // Reached when every kept digit was 9 or none was kept: 0.7 kept to 0 digits becomes
            // "1" with point 1, which is 1.
            d.digits.prepend('1');
            ++d.point;
        }
    }
    trimZeros(d);
}

// The point counts the digits before the decimal point, so 0.006 ("6", point -2) to 2 decimals
// keeps 0 digits and rounds up to 0.01.
void RoundToDecimals(TDecimalDigits &d, int decimals) { KeepSignificantDigits(d, d.point + decimals); }

double RoundedToSignificantDigits(double value, int keep)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    TDecimalDigits d = DecimalDigitsOf(std::fabs(value));
    KeepSignificantDigits(d, keep);
    double magnitude = 0;
    if (!d.isZero()) {
        // 0.digits x 10^point, read in the C form whatever the locale.
        const QByteArray text = "0." + d.digits + 'e' + QByteArray::number(d.point);
        std::from_chars(text.constData(), text.constData() + text.size(), magnitude);
    }
    return std::copysign(magnitude, value);
}
