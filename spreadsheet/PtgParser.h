#pragma once
// The formula token reader: BIFF8 parsed-expression bytes back into formula
// text in the syntax the compiler accepts, with the link table giving
// sheet and name texts and the function table function names. Also the
// shared formulas of a file.

#include <QByteArray>

#include <cstdint>
#include <vector>

class TXLSLinkTable;

struct TXLSSharedFormula {
    uint16_t SheetIndex = 0;
    uint16_t rwFirst = 0;
    uint16_t rwLast = 0;
    uint8_t colFirst = 0;
    uint8_t colLast = 0;
    QByteArray BinaryData;
};

class TXLSSharedFormulas {
public:
    // A SHRFMLA body: first and last row, first and last column, four
    // skipped bytes, the tokens. A body shorter than its 10-byte head adds
    // nothing.
    void AddSharedFormula(uint16_t ASheetIndex, const QByteArray &ABinaryData);
    // The tokens of the first shared formula of the sheet that covers the
    // cell, or empty.
    QByteArray GetSharedFormulaData(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TXLSSharedFormula> FItems;
};

class TPtgParser {
public:
    // The link table is not owned.
    explicit TPtgParser(TXLSLinkTable *ALinkTable) : FLinkTable(ALinkTable) {}

    // 0 with the text in Expression, or -1 (Expression empty) for bytes this
    // reader cannot turn into text: an unknown or unsupported token (percent,
    // power, union, arrays, errors, ...), an operand cut short, or an
    // operator or function without its operands. ARow and AColumn are the
    // cell the formula belongs to; with bit 3 of AOptions the shared formula
    // covering the cell is read instead of ABinaryData when there is one.
    // A link-table position that does not exist raises EXLSError 14.
    int32_t Parse(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn, uint16_t AOptions,
                  const QByteArray &ABinaryData);
    const QByteArray &Expression() const { return FExpression; }
    TXLSSharedFormulas &SharedFormulas() { return FSharedFormulas; }

private:
    bool Evaluate(const QByteArray &ABytes);

    uint16_t FBaseRow = 0;
    uint8_t FBaseColumn = 0;
    QByteArray FExpression;
    TXLSSharedFormulas FSharedFormulas;
    TXLSLinkTable *FLinkTable;
};
