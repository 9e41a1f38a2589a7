#pragma once
// TDateTime and Qt's dates and times. (The texts of dates and times are made
// by FormatDateTime in rtl_formatting.h.)
//
// TDateTime: a double counting days since 1899-12-30 00:00, the fraction
// being the time of day. For dates before 1899-12-30 the whole part is
// negative and the fraction still counts forward from midnight: -1.25 is
// 1899-12-29 06:00, not 1899-12-28 18:00. Values between -1 and 1 share day
// 0, so -0.5 and 0.5 are both 1899-12-30 12:00.
//
// Conversions keep milliseconds; a time that rounds up to midnight moves to
// the next day. An invalid date or time, NaN, or a value outside the years
// 1 to 9999 gives 0 (to TDateTime) or an invalid Qt value (from TDateTime).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>

using TDateTime = double;

// The clock date and time that dt shows, whatever its time zone.
TDateTime QDateTimeToDateTime(const QDateTime &dt);
TDateTime QDateToDateTime(const QDate &date);
// The date and time as clock time of timeSpec (local time unless told).
QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec timeSpec = Qt::LocalTime);
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);

// The current local date and time; today's date at midnight.
// A calendar day as text. Kind 6 is the ISO form "YYYY-MM-DD"; the other
// kinds give the user's short date.
QString YearMonthDayAsString(int year, int month, int day, int kind);

TDateTime Now();
TDateTime Date();

// ---------------------------------------------------------------------------
// Julian dates and the periods of a time line
//
// A Julian date is a TDateTime plus 2415018.5: days since noon of
// 1 January 4713 BC, so that a whole calendar day runs from x.5 to x + 1.5.
// Calendar days are those of the proleptic Gregorian calendar with
// astronomical year numbers (year 0 is 1 BC, -1 is 2 BC), as std::chrono
// counts them.

struct TYearMonthDay {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    bool operator==(const TYearMonthDay &) const = default;
};

// The unit of a time line's periods (the settings store's time-line plot
// base); any other value counts days.
enum TTimeLinePlotbase : uint8_t { tlpDays = 0, tlpMonths = 1, tlpYears = 2 };

// The Julian date of the day's midnight. A month outside 1 to 12 counts as
// the nearest one and a day outside the month's days as its nearest (so a
// cleared month and day give 1 January); years are kept within -32767 to
// 32767.
double YearMonthDayToJulianAddingConst(const TYearMonthDay &date);
// The calendar day a Julian date falls on. A value that is not a number, or
// lies beyond the years -32767 to 32767, gives the nearest of those years'
// first or last day (not a number: the first).
TYearMonthDay JulianDateToYearMonthDayRemovingConst(double julian);

// The first and the last day of the period that holds date.
TYearMonthDay StartOfPeriod(const TYearMonthDay &date, uint8_t base);
TYearMonthDay EndOfPeriod(const TYearMonthDay &date, uint8_t base);
// How many periods run from the one holding start to the one holding end,
// both counted; 0 when end lies in an earlier period than start.
int32_t PeriodsBetween(const TYearMonthDay &start, const TYearMonthDay &end, uint8_t base);
// The number of the period that holds date, the period holding start being
// 0; negative for a date before it.
int32_t PeriodNumberFor(const TYearMonthDay &start, const TYearMonthDay &date, uint8_t base);
