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
