/*
 * Exercises number formatting, title casing, Julian date text and both directions between integer
 * lists and their short written form. Some checks run over tables, while others spell out single
 * calls. Input that cannot be handled comes back as an empty string or list rather than an error,
 * and several checks pin that down. The last test feeds written text back to the reader with the
 * same increment, so writer and reader have to agree.
 */
#include "outside/mingenok.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormattedWithDecimals, DecimalsThousandsAndPercentages)
{
    // The percentage flag appends the sign without scaling, so 12.5 stays 12.5%. Values are
    // rounded to the places asked for: 1234.5678 at two places gives 1,234.57.
    struct Case {
        double value;
        int decimals;
        bool thousands, percentage;
        const char *expected;
    } cases[] = {
        {1234567.0, 0, true, false, "1,234,567"},
        {1234567.0, 0, false, false, "1234567"},
        {1234.5678, 2, true, false, "1,234.57"},
        {12.5, 1, false, true, "12.5%"},
        {0.0, 3, true, false, "0.000"},
        {-1234.0, 0, true, false, "-1,234"},
        // Out-of-range decimal places are limited, not refused.
        {1.0, -4, false, false, "1"},
        {1.0, 255, false, false, "1.000000000000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormattedWithDecimals(c.value, c.decimals, c.thousands, c.percentage, EnUsFormatSettings()),
                  QString::fromUtf8(c.expected))
            << c.value << " " << c.decimals;
    EXPECT_EQ(FormattedWithDecimals(std::numeric_limits<double>::quiet_NaN(), 2, true, false), QString());
    EXPECT_EQ(FormattedWithDecimals(std::numeric_limits<double>::infinity(), 2, true, false), QString());
}

TEST(TitleCasedString, FollowsTheLocale)
{
    EXPECT_EQ(TitleCasedString(QStringLiteral("hello wORLD o'neill"), 1033), QStringLiteral("Hello World O'neill"));
    // Turkish: i upper-cases to dotted capital I.
    EXPECT_EQ(TitleCasedString(QStringLiteral("istanbul"), 1055), QStringLiteral("\u0130stanbul"));
    EXPECT_EQ(TitleCasedString(QString(), 1033), QString());
}

TEST(JulianDates, UnitsAndPeriods)
{
    // 2011-03-04 is TDateTime 40606.
    const double julian = 40606.0 + 2415018.5;
    EXPECT_EQ(JulianToStringRemovingConst(julian, 0), QStringLiteral("2011-03-04"));
    EXPECT_EQ(JulianToStringRemovingConst(julian, 1), QStringLiteral("2011-03"));
    EXPECT_EQ(JulianToStringRemovingConst(julian, 2), QStringLiteral("2011"));
    EXPECT_EQ(JulianToStringRemovingConst(1e300, 0), QString());
    EXPECT_EQ(JulianToStringRemovingConst(std::nan(""), 0), QString());

    TTimeLineDataRec t;
    t.plot_base = 2;
    t.period_count = 4;
    // The range is cut into four periods of 366 days. Period 4 starts 1098 days in, on 2014-03-06,
    // and the range ends on 2015-03-07, so the expected 2014 rules out naming a period by its end.
    t.period_range = {julian, julian + 4 * 366};
    EXPECT_EQ(JulianDateStrFromTimelineData(t, 1), QStringLiteral("2011"));
    EXPECT_EQ(JulianDateStrFromTimelineData(t, 4), QStringLiteral("2014"));
    // Periods are numbered from 1, so 0 and 5 lie outside the four.
    EXPECT_EQ(JulianDateStrFromTimelineData(t, 0), QString());
    EXPECT_EQ(JulianDateStrFromTimelineData(t, 5), QString());
    t.period_count = 0;
    EXPECT_EQ(JulianDateStrFromTimelineData(t, 1), QString());
}

TEST(HumanAbbreviatedNumberList, ItemsRangesAndRefusals)
{
    using L = QList<int32_t>;
    EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(QStringLiteral("1,4"), 1), (L{1, 4}));
    EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(QStringLiteral("2,-1"), 1), (L{2, -1}));
    EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(QStringLiteral(" 0 ; 3 "), 1), (L{0, 3}));
    EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(QStringLiteral("2-5,9"), 1), (L{2, 3, 4, 5, 9}));
    EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(QStringLiteral("1-7"), 3), (L{1, 4, 7}));
    // One bad item empties the whole result, so 1,x does not yield 1. The last range has ends that
    // fit in int32_t but would expand to two billion numbers.
    for (const char *bad : {"a,b", "1,x", "5-2", "1.5", "99999999999", "1-2000000000"})
        EXPECT_TRUE(HumanAbbreviatedNumberListStringAsIntegers(QString::fromUtf8(bad), 1).isEmpty()) << bad;
    EXPECT_TRUE(HumanAbbreviatedNumberListStringAsIntegers(QString(), 1).isEmpty());
}

TEST(HumanAbbreviatedNumberList, NumbersWrittenAsRunsReadBackTheSame)
{
    using L = QList<int32_t>;
    struct Case {
        L numbers;
        int32_t increment;
        const char *text;
    };
    // With increment 3, the numbers 1, 4 and 7 form a run, while 8 is one past 7 and stands alone.
    // In -3-0 the first minus is a sign and the second joins the run.
    const Case cases[] = {
        {{}, 1, ""},
        {{7}, 1, "7"},
        {{0, 1, 2, 5}, 1, "0-2,5"},
        {{3, 4}, 1, "3-4"},
        {{5, 4, 3}, 1, "5,4,3"},  // only rising runs are joined
        {{-3, -2, -1, 0}, 1, "-3-0"},
        {{1, 4, 7, 8}, 3, "1-7,8"},
        {{2, 3}, 0, "2-3"},  // an increment below 1 counts as 1
    };
    for (const Case &c : cases) {
        const QString text = HumanAbbreviatedNumberListString(c.numbers, c.increment);
        EXPECT_EQ(text, QString::fromLatin1(c.text));
        if (!c.numbers.isEmpty())
            EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(text, c.increment), c.numbers) << c.text;
    }
}

}  // namespace
