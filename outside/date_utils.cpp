#include "date_utils.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace {

constexpr qint64 kMSecsPerDay = 86400000;
// QDate::toJulianDay() of 1899-12-30.
constexpr qint64 kDelphiEpochJulianDay = 2415019;

bool inRange(const QDate &date) { return date.isValid() && date.year() >= 1 && date.year() <= 9999; }

// The day number and the milliseconds since that day's midnight.
bool split(TDateTime value, qint64 &day, qint64 &msecs)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return false;
    const double whole = std::trunc(value);
    day = qint64(whole);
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
    if (kind == 6)
        return QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
    return QLocale().toString(date, QLocale::ShortFormat);
}
