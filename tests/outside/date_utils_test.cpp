#include "outside/date_utils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DateTime, ValuesToDatesAndTimes)
{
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
        EXPECT_EQ(QDateTimeToDateTime(QDateTime(c.date, c.time)), c.value == -0.5 ? 0.5 : c.value) << c.value;
    }
}

TEST(DateTime, MillisecondsRoundAndMidnightMovesToTheNextDay)
{
    const double oneMs = 1.0 / 86400000.0;
    EXPECT_EQ(DateTimeToQTime(0.5 + oneMs), QTime(12, 0, 0, 1));
    EXPECT_EQ(DateTimeToQTime(0.5 + 0.4 * oneMs), QTime(12, 0));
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
    EXPECT_EQ(QDateToDateTime(QDate(-5, 1, 1)), 0.0);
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
    EXPECT_LT(now, today + 1.0 + 1e-6);
}
