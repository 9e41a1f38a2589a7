/*
 * Checks the conversions between TDateTime doubles, Julian dates and calendar dates, and the
 * timeline periods built on calendar dates. A TDateTime counts days from 1899-12-30 with the time
 * as its fraction, while a Julian date counts from a noon, so its midnights end in .5. Bad input
 * is met in two ways: the TDateTime functions give an invalid date or 0.0, whereas the Julian ones
 * settle on a date within their range.
 */
#include "outside/date_utils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DateTime, ValuesToDatesAndTimes)
{
    // The whole part picks the day and the size of the fraction gives the time, also below zero:
    // -1.25 is day -1, 1899-12-29, plus a quarter of a day, 06:00.
    struct Case {
        double value;
        QDate date;
        QTime time;
    } cases[] = {
        {0.0, QDate(1899, 12, 30), QTime(0, 0)},
        {1.5, QDate(1899, 12, 31), QTime(12, 0)},
        {2.0, QDate(1900, 1, 1), QTime(0, 0)},
        {-1.25, QDate(1899, 12, 29), QTime(6, 0)},  // the time counts forward from midnight
        {-0.5, QDate(1899, 12, 30), QTime(12, 0)},  // day 0 spans -1 to 1
        {-2.75, QDate(1899, 12, 28), QTime(18, 0)},
        {36526.0, QDate(2000, 1, 1), QTime(0, 0)},
        {45000.75, QDate(2023, 3, 15), QTime(18, 0)},
        {-693593.0, QDate(1, 1, 1), QTime(0, 0)},
        {2958465.0, QDate(9999, 12, 31), QTime(0, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DateTimeToQDate(c.value), c.date) << c.value;
        EXPECT_EQ(DateTimeToQTime(c.value), c.time) << c.value;
        const QDateTime dt = DateTimeToQDateTime(c.value);
        EXPECT_EQ(dt.date(), c.date) << c.value;
        // The way back is exact except for -0.5: it and 0.5 both mean noon of day 0, and the
        // positive one is returned.
        EXPECT_EQ(QDateTimeToDateTime(QDateTime(c.date, c.time)), c.value == -0.5 ? 0.5 : c.value) << c.value;
    }
}

TEST(DateTime, MillisecondsRoundAndMidnightMovesToTheNextDay)
{
    const double oneMs = 1.0 / 86400000.0;
    EXPECT_EQ(DateTimeToQTime(0.5 + oneMs), QTime(12, 0, 0, 1));
    EXPECT_EQ(DateTimeToQTime(0.5 + 0.4 * oneMs), QTime(12, 0));
    // This is about a microsecond short of day 1, so the time rounds to midnight. The date has to
    // move on with it, or the result would be a whole day early.
    EXPECT_EQ(DateTimeToQDate(0.99999999999), QDate(1899, 12, 31));
    EXPECT_EQ(DateTimeToQTime(0.99999999999), QTime(0, 0));
    // Just before midnight of 1899-12-29: midnight after is 1899-12-30.
    EXPECT_EQ(DateTimeToQDate(-1.99999999999), QDate(1899, 12, 30));
    EXPECT_EQ(DateTimeToQTime(-1.99999999999), QTime(0, 0));
    const QDateTime ms(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(ms)), ms);
}

TEST(DateTime, InvalidValuesGiveZeroOrInvalid)
{
    EXPECT_EQ(QDateToDateTime(QDate()), 0.0);
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
    // This date is valid to QDate but lies before year 1, so a validity test alone would not give
    // 0.0.
    EXPECT_EQ(QDateToDateTime(QDate(-5, 1, 1)), 0.0);
    // The last two are one day past each end of the range: 2958465 is 9999-12-31 and -693593 is
    // 0001-01-01.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e10,
                       2958466.0, -693594.0}) {
        EXPECT_FALSE(DateTimeToQDate(bad).isValid()) << bad;
        EXPECT_FALSE(DateTimeToQDateTime(bad).isValid()) << bad;
    }
}

TEST(DateTime, NowAndToday)
{
    const double today = Date();
    EXPECT_EQ(today, std::floor(today));
    EXPECT_EQ(DateTimeToQDate(today), QDate::currentDate());
    const double now = Now();
    EXPECT_GE(now, today);
    // The extra 1e-6 of a day, about 86 ms, allows for midnight passing between the two clock
    // reads.
    EXPECT_LT(now, today + 1.0 + 1e-6);
}

namespace {

std::string Shown(const TYearMonthDay &d)
{
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

}  // namespace

TEST(JulianDates, CalendarDaysAndJulianDatesBothWays)
{
    struct Case {
        TYearMonthDay date;
        double julian;
    };
    const Case cases[] = {
        {{1899, 12, 30}, 2415018.5},  // TDateTime 0
        {{1970, 1, 1}, 2440587.5},
        {{2000, 1, 1}, 2451544.5},
        {{2000, 2, 29}, 2451603.5},
        {{1, 1, 1}, 1721425.5},
        {{0, 12, 31}, 1721424.5},      // 1 BC is year 0
        {{-4713, 11, 24}, -0.5},       // half a day before the Julian count starts at its noon
    };
    // A date runs from its julian value up to the next one: for 2000-01-01 both 2451544.5 and
    // 2451545.499 give that date, and 2451544.499 gives the day before.
    for (const Case &c : cases) {
        EXPECT_EQ(YearMonthDayToJulianAddingConst(c.date), c.julian) << Shown(c.date);
        EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(c.julian), c.date) << Shown(c.date);
        // Any time of the day falls on it.
        EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(c.julian + 0.999), c.date) << Shown(c.date);
        EXPECT_NE(JulianDateToYearMonthDayRemovingConst(c.julian - 0.001), c.date) << Shown(c.date);
    }
}

TEST(JulianDates, OutOfRangePartsAreTakenAsTheNearest)
{
    // Parts are limited one by one, not carried over: 31 February 2001 is 28 February, not 3
    // March, and month 13 is December of the same year.
    EXPECT_EQ(YearMonthDayToJulianAddingConst({4000, 0, 0}), YearMonthDayToJulianAddingConst({4000, 1, 1}));
    EXPECT_EQ(YearMonthDayToJulianAddingConst({2001, 2, 31}), YearMonthDayToJulianAddingConst({2001, 2, 28}));
    EXPECT_EQ(YearMonthDayToJulianAddingConst({2001, 13, 1}), YearMonthDayToJulianAddingConst({2001, 12, 1}));
    EXPECT_EQ(YearMonthDayToJulianAddingConst({99999, 5, 5}), YearMonthDayToJulianAddingConst({32767, 5, 5}));
    const TYearMonthDay first{-32767, 1, 1};
    const TYearMonthDay last{32767, 12, 31};
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(std::numeric_limits<double>::quiet_NaN()), first);
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(-std::numeric_limits<double>::infinity()), first);
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(-1e300), first);
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(std::numeric_limits<double>::infinity()), last);
    EXPECT_EQ(JulianDateToYearMonthDayRemovingConst(1e300), last);
}

TEST(TimelinePeriods, StartAndEndOfEachKindOfPeriod)
{
    // end is the last day inside the period, not the first day after it, so a period of one day
    // has the same start and end.
    struct Case {
        uint8_t base;
        TYearMonthDay date, start, end;
    };
    const Case cases[] = {
        {tlpDays, {2024, 2, 15}, {2024, 2, 15}, {2024, 2, 15}},
        {tlpMonths, {2024, 2, 15}, {2024, 2, 1}, {2024, 2, 29}},
        {tlpMonths, {2023, 2, 15}, {2023, 2, 1}, {2023, 2, 28}},
        {tlpYears, {2024, 2, 15}, {2024, 1, 1}, {2024, 12, 31}},
        {tlpYears, {-4000, 0, 0}, {-4000, 1, 1}, {-4000, 12, 31}},
        {7, {2024, 2, 15}, {2024, 2, 15}, {2024, 2, 15}},  // an unknown kind counts days
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StartOfPeriod(c.date, c.base), c.start) << int(c.base) << " " << Shown(c.date);
        EXPECT_EQ(EndOfPeriod(c.date, c.base), c.end) << int(c.base) << " " << Shown(c.date);
    }
}

TEST(TimelinePeriods, CountsAndNumbersFromTheStartPeriod)
{
    struct Case {
        uint8_t base;
        TYearMonthDay start, end;
        int32_t periods;
    };
    // Both ends count: 28 February to 1 March 2024 makes three days, and years -1 to 1 make three
    // because year 0 is among them. An end before the start gives 0, not a negative count.
    const Case counts[] = {
        {tlpMonths, {2024, 3, 1}, {2024, 3, 31}, 1},
        {tlpMonths, {2023, 11, 1}, {2024, 2, 29}, 4},
        {tlpDays, {2024, 2, 28}, {2024, 3, 1}, 3},
        {tlpYears, {-1, 1, 1}, {1, 12, 31}, 3},
        {tlpYears, {4000, 1, 1}, {-4000, 12, 31}, 0},  // end before start
        {tlpDays, {2024, 3, 2}, {2024, 3, 1}, 0},
    };
    for (const Case &c : counts)
        EXPECT_EQ(PeriodsBetween(c.start, c.end, c.base), c.periods) << int(c.base) << " " << Shown(c.start);

    struct Number {
        uint8_t base;
        TYearMonthDay date;
        int32_t number;
    };
    // The period holding start is number 0 and earlier ones are negative. Calendar units count,
    // not elapsed time, so 31 January is still month 0 while 31 December 2023 is already -1. As a
    // day, 1 March 2024 is 31 + 29 = 60.
    const TYearMonthDay start{2024, 1, 1};
    const Number numbers[] = {
        {tlpMonths, {2024, 1, 31}, 0}, {tlpMonths, {2024, 3, 31}, 2}, {tlpMonths, {2023, 12, 31}, -1},
        {tlpMonths, {2025, 1, 1}, 12}, {tlpYears, {2030, 6, 6}, 6},  {tlpDays, {2024, 3, 1}, 60},
        {tlpDays, {2023, 12, 31}, -1},
    };
    for (const Number &n : numbers)
        EXPECT_EQ(PeriodNumberFor(start, n.date, n.base), n.number) << int(n.base) << " " << Shown(n.date);
    // A date in the last period counted is number periods - 1.
    EXPECT_EQ(PeriodNumberFor({2023, 11, 1}, {2024, 2, 29}, tlpMonths), 3);
}
