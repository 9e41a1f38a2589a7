#pragma once
// What the units of the workbook model (XLSWorkbook*.cpp) share and nothing
// else needs: the bounds of a sheet, the longest cell text, the two system
// colours, the value kinds a cell takes, the item lists' index error and
// the protection password check. Only those units include it.

#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/rtl_exceptions.h"

#include <cstdint>

namespace xlsworkbook {

// The key table of a sheet's cells, rows or columns starts small and
// doubles as its items grow, so an empty sheet costs a few hundred bytes.
inline constexpr uint32_t kItemSlots = 63;
// The last row and the last column of a sheet.
inline constexpr int32_t kLastRow = 65535;
inline constexpr int32_t kLastColumn = 255;
// The longest text a cell holds, in characters (bytes of an 8-bit text).
inline constexpr qsizetype kMaxCellText = 65535;
// The system's window-text and window colours: the neutral font and
// pattern colour, and the neutral background and border colour.
inline constexpr TXLColorIndex kWindowTextColor = 57;
inline constexpr TXLColorIndex kWindowColor = 58;

// The list-index range error of the item lists: "List index (N) out of
// bounds". The run-time class carries its fixed text, so the message is put
// into its base part.
[[noreturn]] inline void raiseListIndexError(int32_t Index)
{
    ERangeError error;
    static_cast<Exception &>(error) = Exception(QStringLiteral("List index (%1) out of bounds").arg(Index));
    throw error;
}

// The value kinds a cell takes as they stand (an error value read from a
// file aside).
inline bool acceptedCellValueType(uint16_t type)
{
    switch (type) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varString:
    case varUString:
        return true;
    default:
        return false;
    }
}

// A password too long to have been set can never match.
inline bool passwordMatches(const QByteArray &APassword, uint16_t AHash)
{
    return APassword.size() <= MaxProtectPasswordLength && SheetPasswordHash(APassword) == AHash;
}

}  // namespace xlsworkbook
