#pragma once
// The run-time library's number and date formatting: FormatFloat,
// FormatDateTime, FloatToStr and StrToInt, over one settings record of the
// locale's currency, number and date conventions.
//
// The process-wide record starts as fixed en-US settings, so results are the
// same on every machine; a program may fill it from its QLocale at start
// (FormatSettingsFromLocale). Set it before any thread formats.
//
// Floating-point values are taken to 15 significant digits first (what the
// run-time library shows of a double), then rounded half away from zero to
// the digits a format asks for: 1.005 with two decimals gives "1.01".
//
// FormatFloat format texts, in up to three sections "positive;negative;zero":
//   0  digit, shown always        #  digit, shown when significant
//   .  decimal point (the first)  ,  thousands separators in the whole part
//   E+ E- e+ e-  scientific, with the count of following 0s as the least
//                exponent digits (at most 4); "+" shows the sign always
//   'text' "text"  literal text; any other character is literal too.
// A negative section shows no minus sign of its own; an empty negative or
// zero section falls back to the first; an empty first section, or an
// integer part of 18 digits or more outside scientific form, gives FloatToStr.
//
// FormatDateTime letters (either case): c, d dd ddd dddd ddddd dddddd, e,
// m mm mmm mmmm (minutes right after an hour), y yy yyyy, h hh, n nn, s ss,
// z zzz, t tt, am/pm a/p ampm (12-hour clock for the hours), / and : as the
// date and time separators, 'text' "text"; an empty format means "c".

#include "outside/rtl_exceptions.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TLocaleFormatSettings {
    QString CurrencyString = QStringLiteral("$");
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    uint8_t CurrencyFormat = 0;
    // 0 to 15, the run-time library's negative currency forms; 0 is "($1)".
    uint8_t NegCurrFormat = 0;
    uint8_t CurrencyDecimals = 2;
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    // January first; Sunday first.
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames;
    QStringList LongDayNames;
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar ListSeparator = QLatin1Char(',');

    TLocaleFormatSettings();
};

// The fixed en-US record (what a default-constructed record holds).
TLocaleFormatSettings EnUsFormatSettings();
// The conventions of a Qt locale in the same record.
TLocaleFormatSettings FormatSettingsFromLocale(const QLocale &locale);

const TLocaleFormatSettings &FormatSettings();
void SetFormatSettings(const TLocaleFormatSettings &settings);

QString FormatFloat(const QString &Format, double Value, const TLocaleFormatSettings &Settings = FormatSettings());
// Days since 1899-12-30; the fraction is the time of day.
QString FormatDateTime(const QString &Format, double DateTime,
                       const TLocaleFormatSettings &Settings = FormatSettings());
// The shortest text of the value in 15 significant digits: fixed notation
// from 0.00001 up to 15 whole digits, otherwise scientific ("1E20").
QString FloatToStr(double Value, const TLocaleFormatSettings &Settings = FormatSettings());
// A decimal integer (or hexadecimal after "$" or "0x"), leading blanks and a
// sign allowed; anything else, or a value outside 32 bits, raises
// EConvertError "'S' is not a valid integer value".
int32_t StrToInt(const QString &S);

// The parts of a date-time value as the run-time library splits it: the time
// rounded to milliseconds; before 1899-12-30 the date counts back and the
// time of day is the fraction's magnitude.
struct TDateTimeParts {
    int64_t Days = 0;  // the whole days of the value
    int Year = 1899, Month = 12, Day = 30;
    int DayOfWeek = 6;  // 0 Sunday .. 6 Saturday
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};
TDateTimeParts DecodeDateTime(double DateTime);
