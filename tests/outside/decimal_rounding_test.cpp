/*
 * Checks decimal rounding done on the 15 significant digits of a double rather than on its binary
 * value. DecimalDigitsOf turns a value into digits and a point, KeepSignificantDigits and
 * RoundToDecimals cut that pair in place, and RoundedToSignificantDigits goes from double to
 * double. The pair stands for 0.digits times ten to the power of point, so 1005 with point 1 is
 * 1.005. The formatting functions are run on the same kinds of halves and carries to show that
 * they print matching text.
 */
#include "outside/decimal_rounding.h"
#include "outside/rtl_formatting.h"
#include "outside/sysutils_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Builds a pair directly, so that KeepSignificantDigits can be tried on chosen digits and points
// without going through a double first.
TDecimalDigits digitsOf(const char *digits, int point)
{
    TDecimalDigits d;
    d.digits = digits;
    d.point = point;
    return d;
}

const TLocaleFormatSettings kEnUs = EnUsFormatSettings();

}  // namespace

TEST(DecimalRounding, DigitsOfAValueAreItsFifteenSignificantOnes)
{
    // Trailing zeros are dropped and the point keeps the size: 123000 is 123 with point 6. A
    // negative value gives no digits, the same as zero, so a caller has to deal with the sign
    // itself.
    struct Case {
        double value;
        const char *digits;
        int point;
    } cases[] = {
        {1.005, "1005", 1},       // the double lies below 1.005; 15 digits do not show it
        {0.1 + 0.2, "3", 0},      // 0.30000000000000004
        {123000, "123", 6},
        {0.00001, "1", -4},
        {123456789012345678.0, "123456789012346", 18},
        {0, "", 0},
        {-1, "", 0},
        {std::numeric_limits<double>::quiet_NaN(), "", 0},
        {std::numeric_limits<double>::infinity(), "", 0},
    };
    for (const Case &c : cases) {
        const TDecimalDigits d = DecimalDigitsOf(c.value);
        EXPECT_EQ(d.digits, QByteArray(c.digits)) << c.value;
        EXPECT_EQ(d.point, c.point) << c.value;
    }
}

TEST(DecimalRounding, KeepingDigitsRoundsHalfAwayFromZeroWithCarry)
{
    // A carry that runs out of the front raises the point: 995 with point 3, cut to two digits,
    // becomes 1 with point 4, which is 1000. With keep 0 the first digit alone decides, so 5
    // carries to 1 with point 1, while 49 leaves zero.
    struct Case {
        const char *name;
        const char *digits;
        int point;
        int keep;
        const char *wantDigits;
        int wantPoint;
    } cases[] = {
        {"below half", "1234", 4, 2, "12", 4},
        {"half goes up", "125", 3, 2, "13", 3},
        {"above half", "1251", 4, 2, "13", 4},
        {"carry into an earlier digit", "1995", 4, 3, "2", 4},
        {"carry out of the first digit", "995", 3, 2, "1", 4},
        {"trailing zeros of a carry dropped", "1096", 4, 3, "11", 4},
        {"keeping all leaves the value", "123", 3, 3, "123", 3},
        {"keeping more leaves the value", "123", 3, 10, "123", 3},
        {"keeping none, first digit 5", "5", 0, 0, "1", 1},
        {"keeping none, first digit 4", "49", 0, 0, "", 0},
        {"negative count", "999", 3, -1, "", 0},
        {"zero stays zero", "", 0, 2, "", 0},
        {"zero with no digits kept", "", 0, 0, "", 0},
        {"zero with a negative count", "", 0, -3, "", 0},
    };
    for (const Case &c : cases) {
        TDecimalDigits d = digitsOf(c.digits, c.point);
        KeepSignificantDigits(d, c.keep);
        EXPECT_EQ(d.digits, QByteArray(c.wantDigits)) << c.name;
        EXPECT_EQ(d.point, c.wantPoint) << c.name;
        EXPECT_EQ(d.isZero(), QByteArray(c.wantDigits).isEmpty()) << c.name;
    }
}

TEST(DecimalRounding, RoundingToDecimalsOnAndBeforeThePoint)
{
    // The number of digits kept comes to point + decimals. For 1.005 to 2 places that is 1 + 2 =
    // 3, so 1005 goes up to 101. For 0.05 to 0 places it is -1 + 0 = -1, so the result is zero,
    // with no carry.
    struct Case {
        double value;
        int decimals;
        const char *digits;
        int point;
    } cases[] = {
        {1.005, 2, "101", 1},     // half-way on the shown digits
        {2.5, 0, "3", 1},
        {1.25, 1, "13", 1},
        {0.125, 2, "13", 0},
        {0.5, 0, "1", 1},         // carry from no digit kept
        {0.49999, 0, "", 0},
        {9.995, 2, "1", 2},       // 10.00
        {999.5, 0, "1", 4},       // 1000
        {0.005, 2, "1", -1},      // 0.01
        {0.004, 2, "", 0},
        {0.05, 0, "", 0},         // its first digit lies past the kept place
        {123.456, 5, "123456", 3},
        {1234.5, -2, "12", 4},    // 1200
        {1250, -2, "13", 4},      // 1300
        {5, -1, "1", 2},          // 10
        {4, -1, "", 0},
        {0.5, -1, "", 0},
        {0, 2, "", 0},
        {0, -3, "", 0},
    };
    for (const Case &c : cases) {
        TDecimalDigits d = DecimalDigitsOf(c.value);
        RoundToDecimals(d, c.decimals);
        EXPECT_EQ(d.digits, QByteArray(c.digits)) << c.value << " to " << c.decimals;
        EXPECT_EQ(d.point, c.point) << c.value << " to " << c.decimals;
    }
}

// FormatFloat and Format round through the same digits, so they agree on
// every half-way, carry and zero case.
TEST(DecimalRounding, FormatFloatAndFormatAgree)
{
    // A minus sign is printed only when something is left after rounding: -0.004 to 2 decimals is
    // 0.00, while -2.5 to 0 decimals is -3.
    struct Case {
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {1.005, 2, "1.01"},   {2.5, 0, "3"},        {-2.5, 0, "-3"},     {9.995, 2, "10.00"},
        {999.5, 0, "1000"},   {0.5, 0, "1"},        {0.004, 2, "0.00"},  {-0.004, 2, "0.00"},
        {-0.4, 0, "0"},       {0, 0, "0"},          {0, 3, "0.000"},     {0.005, 2, "0.01"},
    };
    for (const Case &c : cases) {
        const QString floatFormat =
            c.decimals > 0 ? QStringLiteral("0.") + QString(c.decimals, QLatin1Char('0')) : QStringLiteral("0");
        EXPECT_EQ(FormatFloat(floatFormat, c.value, kEnUs), QString::fromLatin1(c.text)) << c.value;
        // The star takes the number of decimals from the argument before the value, so both calls
        // round to the same place.
        EXPECT_EQ(Format(QStringLiteral("%.*f"), {c.decimals, c.value}, kEnUs), QString::fromLatin1(c.text))
            << c.value;
    }
}

// Rounded values come back as the doubles nearest the rounded digits, so a
// later rounding of them starts from those digits (a Python decimal
// ROUND_HALF_UP recount on the 15 shown digits gives the same values).
TEST(DecimalRounding, RoundedToSignificantDigitsIsTheNearestDouble)
{
    struct Case {
        double value;
        int keep;
        double rounded;
    } cases[] = {
        {1.005, 3, 1.01},
        {123456.45, 7, 123456.5},  // the double lies below the half; its 15 digits do not
        {1234566.5, 7, 1234567},   // an exact half rounds away from zero, not to even
        {-1234566.5, 7, -1234567},
        {2.5, 1, 3},
        {0.125, 2, 0.13},
        {995, 2, 1000},            // a carry out of the first digit
        {9.995, 3, 10},
        {0.1 + 0.2, 15, 0.3},
        {1.5e-300, 1, 2e-300},
        {12, 7, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundedToSignificantDigits(c.value, c.keep), c.rounded) << c.value << " to " << c.keep;
    // A plain comparison cannot check the next two results: -0.0 equals 0.0, and NaN equals
    // nothing, not even itself.
    EXPECT_TRUE(std::signbit(RoundedToSignificantDigits(-0.0, 3)));
    EXPECT_TRUE(std::isnan(RoundedToSignificantDigits(std::numeric_limits<double>::quiet_NaN(), 3)));
    EXPECT_EQ(RoundedToSignificantDigits(-std::numeric_limits<double>::infinity(), 3),
              -std::numeric_limits<double>::infinity());
}
