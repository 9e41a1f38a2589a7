// Cell values: the kinds of value a cell holds, how each reads as a
// number, a Boolean or text, how it is handed to the number-format routines,
// and when two values are the same.
//
// TCellValue's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook.h"

#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "outside/date_utils.h"

#include <cmath>

namespace {

// A currency value is kept as a whole number of these parts of one.
constexpr double kCurrencyParts = 10000.0;

bool isIntegerType(uint16_t type)
{
    switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

bool isFloatType(uint16_t type) { return type == varSingle || type == varDouble || type == varDate; }


}  // namespace

TCellValue TCellValue::Null()
{
    TCellValue value;
    value.FType = varNull;
    return value;
}

TCellValue TCellValue::FromDate(double ADateTime)
{
    TCellValue value;
    value.FType = varDate;
    value.FDouble = ADateTime;
    return value;
}

TCellValue TCellValue::FromCurrency(double AValue)
{
    TCellValue value;
    value.FType = varCurrency;
    value.FInt = int64_t(std::nearbyint(AValue * kCurrencyParts));
    return value;
}

TCellValue TCellValue::FromOleStr(const QString &AText)
{
    TCellValue value;
    value.FType = varOleStr;
    value.FWide = AText;
    return value;
}

TCellValue TCellValue::Opaque(uint16_t AVarType)
{
    TCellValue value;
    value.FType = AVarType;
    return value;
}

TCellValue TCellValue::FromError(uint8_t ACode)
{
    TCellValue value;
    value.FType = varError;
    value.FInt = kErrorValueMark | ACode;
    return value;
}

bool TCellValue::IsNumeric() const { return isIntegerType(FType) || isFloatType(FType) || FType == varCurrency; }

qsizetype TCellValue::TextLength() const
{
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide.size();
    case varString:
        return FAnsi.size();
    default:
        return 0;
    }
}

int64_t TCellValue::AsInt64() const
{
    if (isIntegerType(FType) || FType == varBoolean)
        return FInt;
    if (isFloatType(FType))
        return int64_t(std::nearbyint(FDouble));
    if (FType == varCurrency)
        return int64_t(std::nearbyint(double(FInt) / kCurrencyParts));
    return 0;
}

double TCellValue::AsDouble() const
{
    if (FType == varUInt64)
        return double(uint64_t(FInt));
    if (isIntegerType(FType) || FType == varBoolean)
        return double(FInt);
    if (isFloatType(FType))
        return FDouble;
    if (FType == varCurrency)
        return double(FInt) / kCurrencyParts;
    return 0;
}

bool TCellValue::AsBoolean() const
{
    if (FType == varBoolean || isIntegerType(FType) || FType == varCurrency)
        return FInt != 0;
    if (isFloatType(FType))
        return FDouble != 0;
    return false;
}

QString TCellValue::AsString() const
{
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide;
    case varString:
        return AnsiToWide(FAnsi);
    default:
        return QString();
    }
}

QVariant TCellValue::ToQVariant() const
{
    switch (FType) {
    case varEmpty:
        return QVariant();
    case varNull:
        return QVariant::fromValue(nullptr);
    case varBoolean:
        return QVariant(FInt != 0);
    case varUInt64:
        return QVariant(qulonglong(FInt));
    case varSingle:
    case varDouble:
        return QVariant(FDouble);
    case varCurrency:
        return QVariant(double(FInt) / kCurrencyParts);
    case varDate:
        return QVariant(DateTimeToQDateTime(FDouble, Qt::UTC));
    case varOleStr:
    case varUString:
        return QVariant(FWide);
    case varString:
        return QVariant(FAnsi);
    case varError: {
        // Shown as the sheet shows it; a bare value of the error type, or a
        // byte that is no error code, has no text.
        const QString text = IsError() ? XLSErrorValueText(ErrorCode()) : QString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        if (isIntegerType(FType))
            return QVariant(qlonglong(FInt));
        return QVariant();
    }
}

bool TCellValue::operator==(const TCellValue &Other) const
{
    if (FType != Other.FType)
        return false;
    if (isFloatType(FType))
        return FDouble == Other.FDouble;
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide == Other.FWide;
    case varString:
        return FAnsi == Other.FAnsi;
    default:
        return FInt == Other.FInt;
    }
}
