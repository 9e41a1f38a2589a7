#pragma once
// The formula compiler: formula text (as a user writes it, "=SUM(A1:B4)*2")
// into the BIFF8 parsed-expression token bytes that FORMULA, NAME and DV
// records carry. References and names are resolved through the workbook's
// link table. Also the operator and function tables that the token reader
// shares.
//
// The grammar: numbers (the run-time settings' decimal separator), strings
// in double quotes ("" inside one stands for a quote), TRUE and FALSE, cell
// and area references (also on other sheets and workbooks), defined and
// external names, the functions of the table, user-defined calls, the
// operators + - * / & < <= = >= > <> : with signs, and parentheses.
// Arguments are separated by the library's list separator.

#include "spreadsheet/RPNParser.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class TXLSLinkTable;

struct TXLSFunctionRec {
    const char *Name;
    int32_t Code;       // the BIFF8 function number
    int32_t ArgsCount;  // -1: a variable count
};

constexpr int32_t kXLSFunctionCount = 78;
// The table in its fixed order: a name's row is found first by the
// compiler, a number's first row by the token reader. Row 77, "<UDF>", is
// the call of a user-defined function (number 255).
const TXLSFunctionRec *XLSFunctions();
// The first row of the name (exact, upper case) or of the number; -1.
int32_t XLSFunctionRowByName(const QByteArray &AName);
int32_t XLSFunctionRowByCode(int32_t ACode);

// "(", ")", "+", "-", "*", "/", "<", "<=", "=", ">=", ">", "<>", "&", ":".
const QList<QByteArray> &XLSOperators();

class TXLSFormulaParser {
public:
    // The link table is not owned; it must outlive the parser.
    explicit TXLSFormulaParser(TXLSLinkTable *ALinkTable);
    TXLSFormulaParser(const TXLSFormulaParser &) = delete;
    TXLSFormulaParser &operator=(const TXLSFormulaParser &) = delete;

    // The token bytes of a formula (a leading "=" is dropped; an empty text
    // gives no bytes). Any failure raises EXLSError 8 "Invalid formula."
    // followed by the formula text.
    QByteArray Parse(const QByteArray &AFormula);
    // The same, with relative cell and area references of the own sheet
    // written relative to the base cell.
    QByteArray ParseForSharedFormula(const QByteArray &AFormula, uint16_t ABaseRow, uint8_t ABaseColumn);

private:
    QByteArray Compile(const QByteArray &AFormula);
    void ClassifyToken(TToken &AToken);
    QByteArray TokenBytes(const TToken &AToken) const;
    QByteArray OperatorBytes(const TToken &AToken) const;
    QByteArray FunctionBytes(const TToken &AToken) const;
    QByteArray CellReferenceBytes(const TToken &AToken) const;
    QByteArray AreaReferenceBytes(const TToken &AToken) const;
    QByteArray CellBytes(uint8_t AToken, uint16_t ARow, uint8_t AColumn, bool ARowAbsolute, bool AColumnAbsolute,
                         bool AShared) const;

    uint16_t FBaseRow = 0;
    uint8_t FBaseColumn = 0;
    bool FSharedFormulaParse = false;
    TRPNParser FParser;
    TXLSLinkTable *FLinkTable;
};
