/*
 * Converts between TDateTime day counts, Qt dates and times and Julian dates, and counts the days,
 * months or years of a time line. The TDateTime conversions go through split and combine, which
 * part a value into day and milliseconds and join them again. The time-line functions first bring
 * a date into the calendar with Normalised, then subtract whole numbers taken from std::chrono.
 */
#include "date_utils.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

constexpr qint64 kMSecsPerDay = 86400000;
// QDate::toJulianDay() of 1899-12-30.
constexpr qint64 kDelphiEpochJulianDay = 2415019;

bool inRange(const QDate &date) { return date.isValid() && date.year() >= 1 && date.year() <= 9999; }

// The day number and the milliseconds since that day's midnight.
bool split(TDateTime value, qint64 &day, qint64 &msecs)
{
    // The limit keeps the cast to qint64 defined and still lies beyond day 2958465, which is
    // 9999-12-31; inRange settles the exact years for dates.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return false;
    const double whole = std::trunc(value);
    day = qint64(whole);
    // The fraction's sign is dropped because it counts forward from midnight on both sides of
    // zero: -2.75 gives day -2 and 64800000, which is 18:00.
    msecs = std::llround(std::fabs(value - whole) * double(kMSecsPerDay));
    if (msecs >= kMSecsPerDay) {
        // The midnight that ends the day is the start of the next calendar
        // day, also for negative days: -1.99999999999 (1899-12-29, just
        // before midnight) becomes 0.0 (1899-12-30 00:00).
        msecs -= kMSecsPerDay;
        day += 1;
    }
    return true;
}

TDateTime combine(qint64 day, qint64 msecs)
{
    const double fraction = double(msecs) / double(kMSecsPerDay);
    // Before day 0 the fraction is subtracted to undo split: day -2 with 21600000 ms becomes
    // -2.25, where adding would give -1.75, a time on day -1.
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

}  // namespace

TDateTime QDateToDateTime(const QDate &date)
{
    if (!inRange(date))
        return 0;
    return double(date.toJulianDay() - kDelphiEpochJulianDay);
}

TDateTime QDateTimeToDateTime(const QDateTime &dt)
{
    if (!dt.isValid() || !inRange(dt.date()))
        return 0;
    const qint64 day = dt.date().toJulianDay() - kDelphiEpochJulianDay;
    return combine(day, dt.time().msecsSinceStartOfDay());
}

QDate DateTimeToQDate(TDateTime value)
{
    qint64 day = 0, msecs = 0;
    if (!split(value, day, msecs))
        return {};
    const QDate date = QDate::fromJulianDay(day + kDelphiEpochJulianDay);
    return inRange(date) ? date : QDate();
}

QTime DateTimeToQTime(TDateTime value)
{
    qint64 day = 0, msecs = 0;
    if (!split(value, day, msecs))
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec timeSpec)
{
    // Date and time come from the same split of value, so a time rounded up to midnight shows as
    // 00:00 of the following day.
    const QDate date = DateTimeToQDate(value);
    if (!date.isValid())
        return {};
    return QDateTime(date, DateTimeToQTime(value), timeSpec);
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return QDateToDateTime(QDate::currentDate()); }

QString YearMonthDayAsString(int year, int month, int day, int kind)
{
    const QDate date(year, month, day);
    // Kind 6 writes the numbers as given, so month 0 shows as "00"; the other kinds give an empty
    // text for an invalid date.
    if (kind == 6)
        return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
    return QLocale().toString(date, QLocale::ShortFormat);
}

// ---------------------------------------------------------------------------
// Julian dates and the periods of a time line

namespace {

namespace chr = std::chrono;

constexpr int32_t LowestYear = -32767;
constexpr int32_t HighestYear = 32767;
// The Julian date of 1970-01-01 00:00, where std::chrono's days start.
constexpr double UnixEpochJulian = 2440587.5;

chr::year_month_day Normalised(const TYearMonthDay &date)
{
    const chr::year y{std::clamp(date.year, LowestYear, HighestYear)};
    const chr::month m{unsigned(std::clamp(date.month, 1, 12))};
    // Needs the year and month already clamped: day 31 of February becomes 29 in 2024 and 28 in
    // 2023.
    const unsigned lastDay = unsigned((y / m / chr::last).day());
    return {y, m, chr::day{unsigned(std::clamp<int64_t>(date.day, 1, lastDay))}};
}

int64_t DayNumber(const TYearMonthDay &date) { return chr::sys_days(Normalised(date)).time_since_epoch().count(); }

TYearMonthDay FromChrono(const chr::year_month_day &d)
{
    return {int32_t(d.year()), int32_t(unsigned(d.month())), int32_t(unsigned(d.day()))};
}

int64_t MonthNumber(const TYearMonthDay &date)
{
    const chr::year_month_day d = Normalised(date);
    // Numbers months without gaps across years: December 2023 is 2023 * 12 + 11 = 24287 and
    // January 2024 is 24288.
    return int64_t(int32_t(d.year())) * 12 + int64_t(unsigned(d.month())) - 1;
}

int64_t PeriodIndex(const TYearMonthDay &date, uint8_t base)
{
    switch (base) {
    case tlpYears: return int32_t(Normalised(date).year());
    case tlpMonths: return MonthNumber(date);
    default: return DayNumber(date);
    }
}

int32_t ClippedCount(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

double YearMonthDayToJulianAddingConst(const TYearMonthDay &date)
{
    return double(DayNumber(date)) + UnixEpochJulian;
}

TYearMonthDay JulianDateToYearMonthDayRemovingConst(double julian)
{
    static const double lowest = YearMonthDayToJulianAddingConst({LowestYear, 1, 1});
    static const double highest = YearMonthDayToJulianAddingConst({HighestYear, 12, 31});
    // Negated so that NaN, which fails the comparison, also ends here and does not reach the cast
    // below.
    if (!(julian >= lowest))
        return {LowestYear, 1, 1};
    if (julian >= highest)
        return {HighestYear, 12, 31};
    // floor keeps days before 1970 right: 2440587.25 lies 0.25 before the epoch and belongs to day
    // -1, 1969-12-31.
    const chr::sys_days day{chr::days{int64_t(std::floor(julian - UnixEpochJulian))}};
    return FromChrono(chr::year_month_day(day));
}

TYearMonthDay StartOfPeriod(const TYearMonthDay &date, uint8_t base)
{
    const chr::year_month_day d = Normalised(date);
    switch (base) {
    case tlpYears: return FromChrono(d.year() / chr::January / 1);
    case tlpMonths: return FromChrono(d.year() / d.month() / 1);
    default: return FromChrono(d);
    }
}

TYearMonthDay EndOfPeriod(const TYearMonthDay &date, uint8_t base)
{
    const chr::year_month_day d = Normalised(date);
    switch (base) {
    case tlpYears: return FromChrono(d.year() / chr::December / 31);
    case tlpMonths: return FromChrono(chr::year_month_day(d.year() / d.month() / chr::last));
    default: return FromChrono(d);
    }
}

int32_t PeriodsBetween(const TYearMonthDay &start, const TYearMonthDay &end, uint8_t base)
{
    // The + 1 counts both ends: 31 January to 1 February of one year is 2 months. An earlier end
    // gives 0 or less, which max turns into 0.
    return ClippedCount(std::max<int64_t>(0, PeriodIndex(end, base) - PeriodIndex(start, base) + 1));
}

int32_t PeriodNumberFor(const TYearMonthDay &start, const TYearMonthDay &date, uint8_t base)
{
    return ClippedCount(PeriodIndex(date, base) - PeriodIndex(start, base));
}
