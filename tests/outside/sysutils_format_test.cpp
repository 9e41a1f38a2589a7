/*
 * Compares the output of Format, which fills the specifiers of a text from a list of typed
 * arguments, with tables of expected texts. Rows with good specifiers go through check, which also
 * wants the ok flag set. Bad specifiers have to leave a marker in the text and clear the flag,
 * while the rest of the text is still formatted.
 */
#include "outside/sysutils_format.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fixed separators, so that the expected texts hold whatever the process-wide settings are.
TLocaleFormatSettings dotComma()
{
    TLocaleFormatSettings s;
    s.DecimalSeparator = QLatin1Char('.');
    s.ThousandSeparator = QLatin1Char(',');
    return s;
}

struct Case {
    const char *format;
    QList<TFormatArg> args;
    const char *expected;
};

void check(const Case &c, const TLocaleFormatSettings &settings = dotComma())
{
    // Starts as the opposite of what is expected, so a Format that leaves the flag alone fails the
    // check.
    bool ok = false;
    EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args, settings, &ok), QString::fromUtf8(c.expected)) << c.format;
    EXPECT_TRUE(ok) << c.format;
}

}  // namespace

TEST(Format, Integers)
{
    // Precision is a minimum number of digits and leaves out the sign: -5 with %.3d gives "-005".
    // For negative numbers in %u and %x the size of the argument's type decides: a 32-bit -1 gives
    // eight F, a 64-bit one sixteen.
    const Case cases[] = {
        {"%d", {42}, "42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.3d", {-5}, "-005"},
        {"%.2d:%.2d", {7, 5}, "07:05"},
        {"%d", {int64_t(1) << 40}, "1099511627776"},
        {"%d", {std::numeric_limits<int32_t>::min()}, "-2147483648"},
        {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"%d", {uint64_t(18446744073709551615ull)}, "18446744073709551615"},
        {"%u", {-1}, "4294967295"},
        {"%u", {uint32_t(3000000000u)}, "3000000000"},
        {"%x", {255}, "FF"},
        {"%.6x,", {255}, "0000FF,"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%X", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
        {"trying to get data index %d (Count = %d)", {7, 3}, "trying to get data index 7 (Count = 3)"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Format, Texts)
{
    // For texts the precision is a maximum, so "abc" with %.2s is cut to "ab". Arguments left over
    // at the end are ignored and do not clear the ok flag.
    const Case cases[] = {
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%.2s", {"abc"}, "ab"},
        {"[%5s]", {"ab"}, "[   ab]"},
        {"[%-5s]", {"ab"}, "[ab   ]"},
        {"%s%s", {QChar(u'\u00e9'), u'x'}, "\u00e9x"},
        {"%s (%s)", {"\U0001F600", ""}, "\U0001F600 ()"},
        {"100%%", {}, "100%"},
        {"%s", {"a", "ignored", 3}, "a"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Format, FixedAndNumberRoundHalfAwayFromZero)
{
    // Rounding follows the decimal digits, not the exact binary value: 1.005 is stored slightly
    // below that number and still gives 1.01. A result of zero loses its sign, as -0.001 shows.
    // Without a precision there are two decimals, while "%0.n", with a point and no digits after
    // it, has none.
    const Case cases[] = {
        {"%f", {2.5}, "2.50"},
        {"%.0f", {2.5}, "3"},
        {"%.0f", {-2.5}, "-3"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {1.005}, "1.01"},
        {"%.2f", {2.675}, "2.68"},
        {"%1.3f", {3.14159}, "3.142"},
        {"%6.2f", {3.14159}, "  3.14"},
        {"%.2f", {-0.001}, "0.00"},
        {"%.3f", {0.0005}, "0.001"},
        {"%.1f", {9.96}, "10.0"},
        {"%f", {7}, "7.00"},  // integers are taken as floating-point values
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {1234.0}, "1,234"},
        {"%0.n", {999.5}, "1,000"},
        {"%0.n ", {12}, "12 "},
        {"%.2n %%", {2.5}, "2.50 %"},
        {"%3.2n", {0.5}, "0.50"},
        {"%.0n", {-1234567}, "-1,234,567"},
        {"%.0n", {123}, "123"},
        {"%.0n", {0.0}, "0"},
        {"%n", {1e15}, "1,000,000,000,000,000.00"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Format, ScientificAndGeneral)
{
    // Precision counts significant digits here, so %.3e gives 1.23E-004 with two decimals.
    // Rounding may carry into the exponent: -9.999 to three digits becomes -1.00E+001. %g changes
    // to an exponent when the number needs more digits before the point than the precision allows,
    // as 1234.5 does with 3, or when it is very small.
    const Case cases[] = {
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {0.00012345}, "1.23E-004"},
        {"%.3e", {-9.999}, "-1.00E+001"},
        {"%e", {0.0}, "0.00000000000000E+000"},
        {"%g", {1234.5}, "1234.5"},
        {"%g", {100.0}, "100"},
        {"%g", {0.00001}, "0.00001"},
        {"%g", {0.000001}, "1E-6"},
        {"%g", {1e20}, "1E20"},
        {"%g", {-0.5}, "-0.5"},
        {"%.3g", {1234.5}, "1.23E3"},
        {"%g", {0.0}, "0"},
        {"%f|%e|%g", {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()},
         "NAN|INF|-INF"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Format, IndexAndStar)
{
    // An index also moves the position for the specifiers after it: in "%s %0:s %s" the second
    // goes back to argument 0, so the third takes argument 1. A star uses up an argument of its
    // own ahead of the value, and a negative width taken that way aligns to the left.
    const Case cases[] = {
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%0:s %s", {"a", "b"}, "a b"},
        {"%s %0:s %s", {"a", "b"}, "a a b"},
        {"%*d", {5, 42}, "   42"},
        {"%.*f", {1, 2.25}, "2.3"},
        {"%*d|", {-4, 7}, "7   |"},
        {"%1:5.1f", {0, 2.0}, "  2.0"},
        {"%s%s(%d_%s)%s", {"/f/", "consistency", 3, "files", "01021530"}, "/f/consistency(3_files)01021530"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(Format, SeparatorsComeFromTheSettings)
{
    TLocaleFormatSettings german;
    german.DecimalSeparator = QLatin1Char(',');
    german.ThousandSeparator = QLatin1Char('.');
    check({"%n", {1234.5}, "1.234,50"}, german);
    // %f takes the decimal separator but does not group thousands.
    check({"%.1f %e", {1234.5, 1.0}, "1234,5 1,00000000000000E+000"}, german);
    TLocaleFormatSettings none;
    // A null character as the separator turns grouping off.
    none.ThousandSeparator = QChar();
    check({"%.0n", {1234567}, "1234567"}, none);
}

TEST(Format, BadSpecifiersAreMarkedNeverRaised)
{
    // A bad argument is still used up: in "%d and %s" the %d fails on "x", and %s goes on with
    // "y".
    struct Bad {
        const char *format;
        QList<TFormatArg> args;
        const char *expected;
    } cases[] = {
        {"%d", {"x"}, "[%d: bad argument]"},
        {"%d", {1.5}, "[%d: bad argument]"},
        {"%x", {2.0}, "[%x: bad argument]"},
        {"%s", {3}, "[%s: bad argument]"},
        {"%f", {"3"}, "[%f: bad argument]"},
        {"a %s b", {}, "a [%s: no argument] b"},
        {"%q", {1}, "[%q: unknown type]"},
        {"abc %", {}, "abc [%: incomplete]"},
        {"%5.", {1}, "[%5.: incomplete]"},
        {"%999999999d!", {1}, "[%999999999d: too wide]!"},
        {"%*d", {"x", 1}, "[%*d: bad argument]"},
        {"%d and %s", {"x", "y"}, "[%d: bad argument] and y"},
        {"%5:s", {"a"}, "[%5:s: no argument]"},
    };
    for (const Bad &c : cases) {
        bool ok = true;
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args, dotComma(), &ok), QString::fromUtf8(c.expected))
            << c.format;
        EXPECT_FALSE(ok) << c.format;
    }
}

TEST(Format, ProcessWideSettingsAreUsedByDefault)
{
    const TLocaleFormatSettings saved = FormatSettings();
    TLocaleFormatSettings s = saved;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char(' ');
    SetFormatSettings(s);
    EXPECT_EQ(Format(QStringLiteral("%.2n"), {12345.678}), QStringLiteral("12 345,68"));
    // Reached even when the comparison above fails, since EXPECT_EQ does not leave the test, so
    // later tests get the old settings.
    SetFormatSettings(saved);
}
