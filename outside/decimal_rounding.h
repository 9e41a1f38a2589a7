#pragma once
// The decimal digits of a floating-point value and their rounding, as the
// run-time library's number formatting (FormatFloat, FloatToStr, Format)
// takes them: first the 15 significant digits a double shows of itself, then
// rounding half away from zero on those digits. So 1.005 to two decimals is
// 1.01, although the double lies a little below 1.005.

#include <QByteArray>

// What a double shows of itself.
inline constexpr int kShownSignificantDigits = 15;

// A non-negative value as decimal digits: value = 0.digits x 10^point. The
// digits hold no leading or trailing zeros; zero has no digits and point 0.
struct TDecimalDigits {
    QByteArray digits;
    int point = 0;

    bool isZero() const { return digits.isEmpty(); }
    // The digit at place k (0 the first), '0' outside the digits.
    char at(int k) const { return k >= 0 && k < digits.size() ? digits[k] : '0'; }
};

// The magnitude's 15 significant digits; zero for a value that is not above
// zero or not finite.
TDecimalDigits DecimalDigitsOf(double magnitude);

// Keeps the first `keep` digits, rounding half away from zero. A carry out of
// the first digit makes the value one digit longer ("995" kept to 2 is
// "1" with the point one up). Keeping 0 digits leaves one unit of the next
// power of ten when the first digit is 5 or more, else zero; a negative count
// leaves zero.
void KeepSignificantDigits(TDecimalDigits &d, int keep);

// Rounds to that many places after the decimal point; a negative count rounds
// before it (-2 to whole hundreds).
void RoundToDecimals(TDecimalDigits &d, int decimals);

// The value rounded to that many significant digits as above, back as the
// double nearest to the rounded digits, its sign kept: 123456.25 to 7 digits
// is 123456.3. Zero, NaN and the infinities come back as they are.
double RoundedToSignificantDigits(double value, int keep);
