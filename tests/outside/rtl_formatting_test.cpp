/*
 * Pins down number and date formatting by format string, along with integer parsing and the
 * splitting of a date value into its parts. Most tests are tables of format, value and expected
 * text, run against a fixed US English record so that the machine's locale has no influence.
 * Separators, names and default patterns come from the settings record passed in, and the later
 * tests check how such a record is filled from a locale and what the default one holds.
 */
#include "outside/rtl_formatting.h"

#include <gtest/gtest.h>

namespace {

const TLocaleFormatSettings kEnUs = EnUsFormatSettings();

TLocaleFormatSettings germanSeparators()
{
    // Only the two separators differ from a default record, so a changed result can come from
    // nothing else.
    TLocaleFormatSettings s;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char('.');
    return s;
}

}  // namespace

// Halves round away from zero and are judged on the decimal digits: 1.005 is stored slightly below
// that value, yet gives 1.01. A negative value that rounds to zero loses its sign, as -0.4 does.
TEST(RtlFormatting, FormatFloatPlaceholders)
{
    // Digits fill the placeholders from the decimal point outwards, and surplus ones go before the
    // first placeholder: with 0-00, 12345 puts 45 after the dash and 123 before it. From the first
    // 0 to the last, positions are filled with zeros, so #0# turns 5 into 05. With ##0.0E+0 three
    // digits stand before the point, so 12345 becomes 123.45 times 100 and rounds to 123.5E+2.
    // From 1e20 on the placeholders are dropped for the general form.
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 999, "999"},
        {"#,##0", -1234, "-1,234"},
        {"#,##0.00", 0, "0.00"},
        {"0", 0.5, "1"},
        {"0", -0.5, "-1"},
        {"0", -0.4, "0"},
        {"#", 0, ""},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1.5"},
        {"#.##", 0.5, ".5"},
        {"000", 7, "007"},
        {"#0#", 5, "05"},
        {"0-00", 12345, "123-45"},
        {".00", 12.5, "12.50"},
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {"0.0 'kg'", 2.25, "2.3 kg"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.0E-0", 12345, "1.2E4"},
        {"0.00E+00", 0, "0.00E+00"},
        {"##0.0E+0", 12345, "123.5E+2"},
        {"", 1.5, "1.5"},
        {"0", 1e20, "1E20"},
        {"0.00", 1e300, "1E300"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value, kEnUs), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

TEST(RtlFormatting, FormatFloatSections)
{
    // The sections are for positive, negative and zero values. A negative section gets the
    // magnitude and must supply its own sign, so -1234 becomes (1,234). An empty one falls back to
    // the first section with a minus sign. The zero section also takes values that round to zero
    // in the first: 0.01 is 0.0 with one decimal. A semicolon inside quotes does not split.
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0;(#,##0)", 1234, "1,234"},
        {"0;;\"zero\"", 0, "zero"},
        {"0.0;;\"zero\"", 0.01, "zero"},
        {"0.0;;\"zero\"", -0.01, "zero"},
        {"0;;\"zero\"", -3, "-3"},
        {"0.00;-0.00", -1.5, "-1.50"},
        {";0", 1, "1"},
        {"0;\"a;b\"", -1, "a;b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value, kEnUs), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

TEST(RtlFormatting, LocaleSeparators)
{
    const TLocaleFormatSettings de = germanSeparators();
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5, de), QStringLiteral("1.234,50"));
    EXPECT_EQ(FloatToStr(2.5, de), QStringLiteral("2,5"));
}

TEST(RtlFormatting, FloatToStrUsesFifteenDigits)
{
    // Fifteen significant digits hide the binary remainder of 0.1 + 0.2. Up to fifteen digits
    // before the point stay in plain notation, so 1e15, which has sixteen, switches to an
    // exponent. Small values switch between 0.00001 and 0.000001.
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {0, "0"},
        {100, "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.value, kEnUs), QString::fromLatin1(c.text)) << c.value;
}

TEST(RtlFormatting, StrToInt)
{
    EXPECT_EQ(StrToInt(QStringLiteral("12")), 12);
    EXPECT_EQ(StrToInt(QStringLiteral("  -7")), -7);
    EXPECT_EQ(StrToInt(QStringLiteral("+9")), 9);
    EXPECT_EQ(StrToInt(QStringLiteral("$FF")), 255);
    EXPECT_EQ(StrToInt(QStringLiteral("0x10")), 16);
    EXPECT_EQ(StrToInt(QStringLiteral("-2147483648")), INT32_MIN);
    // Leading blanks are accepted above, but a trailing one is refused, as are a sign or a prefix
    // without digits. 2147483648 is one more than the largest 32-bit value.
    for (const char *bad : {"", "abc", "1.5", "12 ", "2147483648", "99999999999", "-", "$"}) {
        try {
            // Must throw; the failure after it is reached only when it does not.
            StrToInt(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(bad)));
        }
    }
}

TEST(RtlFormatting, DecodeDateTime)
{
    // The whole part counts days from 30 December 1899, and the fraction is the part of a day:
    // 0.75 is 18 hours.
    const TDateTimeParts p = DecodeDateTime(45000.75);
    EXPECT_EQ(p.Year, 2023);
    EXPECT_EQ(p.Month, 3);
    EXPECT_EQ(p.Day, 15);
    EXPECT_EQ(p.DayOfWeek, 3);
    EXPECT_EQ(p.Hour, 18);
    // The time is rounded to milliseconds, carrying into the next day.
    const TDateTimeParts late = DecodeDateTime(1.0 - 1e-10);
    // The value lies about 9 microseconds before midnight, so rounding gives 00:00 on 31 December
    // 1899 instead of a time of 24 hours.
    EXPECT_EQ(late.Days, 1);
    EXPECT_EQ(late.Day, 31);
    EXPECT_EQ(late.Hour, 0);
    // Before the epoch the date counts back and the time is the magnitude.
    const TDateTimeParts before = DecodeDateTime(-1.25);
    // The whole part, -1, gives 29 December, and the quarter is added as 06:00, not taken off to
    // reach 18:00 on the 28th.
    EXPECT_EQ(before.Day, 29);
    EXPECT_EQ(before.Hour, 6);
}

TEST(RtlFormatting, FormatDateTimeLetters)
{
    const double day = 45000;  // Wednesday 15 March 2023
    // The letters mm mean months unless an hour came before, even with other text between them. In
    // the last case 187 seconds are 3 minutes and 7 seconds, but the result is 12:07, because day
    // 0 falls in December. The c format leaves out the time when the value has no fraction, and an
    // empty format acts the same way for a whole day.
    struct Case {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"yyyy-mm-dd", day, "2023-03-15"},
        {"d/m/yy", day, "15/3/23"},
        {"ddd d mmm yy", day, "Wed 15 Mar 23"},
        {"dddd, mmmm d", day, "Wednesday, March 15"},
        {"h:mm", day + 0.5 + 1.0 / 1440, "12:01"},
        {"hh:nn:ss", day + 3723.0 / 86400, "01:02:03"},
        {"h:mm AM/PM", 13.5 / 24, "1:30 PM"},
        {"h:mm am/pm", 0, "12:00 am"},
        {"h A/P", 0.75, "6 P"},
        {"hh ampm", 0.25, "06 AM"},
        {"c", day + 0.25, "3/15/2023 6:00:00 AM"},
        {"c", day, "3/15/2023"},
        {"", day, "3/15/2023"},
        {"ddddd", day, "3/15/2023"},
        {"t", 0.5, "12:00 PM"},
        {"'x'yyyy\"y\"", day, "x2023y"},
        {"s.zzz", 1.5 / 86400, "1.500"},
        {"h x mm", 0.5 + 5.0 / 1440, "12 x 05"},
        // Only after an hour does "mm" mean minutes.
        {"mm:ss", 187.0 / 86400, "12:07"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.format), c.value, kEnUs), QString::fromLatin1(c.text))
            << c.format;
}

TEST(RtlFormatting, SettingsFromALocale)
{
    const TLocaleFormatSettings de = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.CurrencyString, QString(QChar(0x20AC)));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    // Month names count from 0, so index 2 is March.
    EXPECT_EQ(de.LongMonthNames[2], QString::fromUtf8("M\u00e4rz"));
    // Only day and month are compared, which leaves open how the locale writes the year.
    EXPECT_EQ(FormatDateTime(de.ShortDateFormat, 45000, de).left(5), QStringLiteral("15.03"));
    const TLocaleFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.CurrencyString, QStringLiteral("$"));
    EXPECT_EQ(us.CurrencyFormat, 0);
    EXPECT_EQ(FormatDateTime(us.ShortDateFormat, 45000, us), QStringLiteral("3/15/23"));
}

TEST(RtlFormatting, DefaultIsTheFixedEnUsRecord)
{
    const TLocaleFormatSettings &s = FormatSettings();
    EXPECT_EQ(s.CurrencyString, QStringLiteral("$"));
    // Four year digits here, whereas the record built from the US locale above writes 3/15/23.
    EXPECT_EQ(s.ShortDateFormat, QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(s.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(s.LongMonthNames.size(), 12);
    EXPECT_EQ(s.ShortDayNames[0], QStringLiteral("Sun"));
}
