#pragma once
// Number formats: the workbook's table of format texts by format index, the
// FORMAT record body, the kind of value a format shows, and a cell value
// turned into the text its format gives it (for text and HTML export).
//
// Locale conventions (currency, short date and time, month names,
// separators) come from the run-time formatting settings (FormatSettings()).

#include "spreadsheet/XLSRecordIds.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

class TEasyStream;

struct TNumberFormat {
    uint16_t ifmt = 0;
    QString FormatString;
};

// The 36 built-in formats are always the first 36 entries; user formats get
// indexes from 164 up.
class TFormatStrings {
public:
    TFormatStrings();

    int32_t FormatsCount() const { return static_cast<int32_t>(FFormats.size()); }
    // A copy of the record at a list position; raises EListError outside.
    TNumberFormat Formats(int32_t Position) const;
    uint16_t MaxIfmt() const { return FMaxIfmt; }

    // Appends AFmt under FMaxIfmt + 1 (at least 164) and returns its
    // position. Once 65535 is taken, the lowest free index from 164 up is
    // used, so no index is ever given twice.
    int32_t AddFormat(const QString &AFmt);
    // The first position holding exactly AFmt, else AddFormat.
    int32_t AddOrFindFormat(const QString &AFmt);
    // Replaces the text of AIfmt when it is there, else appends it; returns
    // the position.
    int32_t AddFormatAndIfmt(const QString &AFmt, uint16_t AIfmt);
    int32_t IndexByIfmt(uint16_t AIfmt) const;

private:
    QList<TNumberFormat> FFormats;
    uint16_t FMaxIfmt = 0;
};

// The number of built-in rows at the head of every table; the writer writes
// FORMAT records from this position on.
constexpr int32_t kBuiltInFormatCount = 36;

bool IsUserFormatIndex(uint16_t ifmt);
// "general", "double", "date", "text", or empty for an unknown index.
QString BuiltInFormatKind(uint16_t ifmt);
// "general", "date", "double", "integer" or "text".
QString FormatStringKind(const QString &Fmt);
// The text that shows a value of a built-in index under the locale.
QString LocalBuiltInFormatText(uint16_t ifmt);
QString BuildCurrencyFormatString(uint16_t ifmt);
QString BuildNumberFormatString(uint16_t ifmt);

// Empty for an empty value; texts as they are; Booleans "TRUE"/"FALSE";
// numbers and dates (QDateTime, QDate, QTime) by the format text Fmt, or by
// the built-in index when Fmt is empty. A fixed fraction denominator that is
// not an integer raises EConvertError.
QString FormatCellValueAsText(const QVariant &Value, uint16_t ifmt, const QString &Fmt);
QString FormatNumberWithExcelFormat(const QString &F, double value);
QString FormatDateWithExcelFormat(const QString &F, double value);
// The fraction text ("n/d") of value's fractional part, by magnitude.
QString FormatFraction(const QString &Spec, double value);

// FORMAT body: 16-bit index, 16-bit character count, flags 1, UTF-16LE text
// (at most 65535 characters).
using TFormatRecord = TBuiltRecord<rtFORMAT>;
TFormatRecord NumberFormatToFormatRecord(const TNumberFormat &Format);
// Reads a FORMAT body. 8-bit texts are the low bytes of UTF-16 units; a body
// shorter than its count gives an empty text.
TNumberFormat FormatRecordToNumberFormat(TEasyStream &Body);
