#pragma once
// Small number, date and list-text helpers that the results grid and its
// exports share: numbers with decimals, thousands and percentages, dates in
// the unit of a time line, and lists of numbers typed by a person ("1,4",
// "2-5").

#include "outside/mdef.h"
#include "outside/rtl_formatting.h"

#include <QList>
#include <QString>

#include <cstdint>

// The largest number of decimal places a number is shown with; more asked
// for are taken as this many.
constexpr int MaxShownDecimalPlaces = 15;

// The value with DecimalPlaces decimals (0..MaxShownDecimalPlaces; a value
// beyond is limited), digit groups when thousands is set, and a trailing
// "%" when percentage is set (the value is already a percentage). Not a
// number or an infinity gives "".
QString FormattedWithDecimals(double Value, int DecimalPlaces, bool thousands, bool percentage,
                              const TLocaleFormatSettings &Settings = FormatSettings());

// The first character of every word (a run of letters, digits and
// apostrophes) upper-cased and the rest lower-cased, with the casing rules
// of the LCID (Turkish dotted and dotless i).
QString TitleCasedString(const QString &text, uint32_t LCID);

// A Julian day number (a TDateTime plus 2415018.5) as a date in the unit of
// a time line: 2 the year ("2011"), 1 the month ("2011-03"), any other unit
// the day in ISO form ("2011-03-04"). Empty outside the years 1 to 9999 or
// for a value that is not a number.
QString JulianToStringRemovingConst(double julian, uint8_t TimelineBase);

// The date of period u (1-based) of a time line: the periods divide the
// time line's date range evenly and period u is named by its first day, in
// the time line's unit. Empty for a period outside 1..period count or a
// time line without periods.
QString JulianDateStrFromTimelineData(const TTimeLineDataRec &data, int u);

// The numbers of a typed list: items separated by commas, semicolons or
// blanks; an item "a-b" with a <= b stands for a, a + increment, ... up to b
// (increment below 1 counts as 1; at most 10,000 numbers in all); a leading
// minus is a sign ("2,-1" gives 2 and -1). Any item that is not a whole
// number or a range makes the whole list empty.
QList<int32_t> HumanAbbreviatedNumberListStringAsIntegers(const QString &text, int32_t increment);
// The other way round: the numbers in their order, a run in which each
// number is the one before plus increment (below 1 counts as 1) written
// "a-b", items joined by ",": {0, 1, 2, 5} with 1 gives "0-2,5".
QString HumanAbbreviatedNumberListString(const QList<int32_t> &numbers, int32_t increment);

// Inches per millimetre: a length of v millimetres covers
// round(v * mm_to_inch * pixels per inch) pixels.
inline constexpr double mm_to_inch = 1.0 / 25.4;
// Centimetres per inch.
inline constexpr double inch_to_cm = 2.54;

// The units the margins of the printer record are kept in.
enum TPrint_measurement_units : uint8_t { pmMillimetres = 0, pmInches = 1 };
