#include "spreadsheet/PtgParser.h"

#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_formatting.h"

#include <QList>

#include <cstring>

namespace {

// The bytes of a formula, read field by field; a field past the end makes
// the reader fail the formula.
class TTokenBytes {
public:
    explicit TTokenBytes(const QByteArray &ABytes) : FBytes(ABytes) {}
    bool AtEnd() const { return FPosition >= FBytes.size(); }
    bool Has(qsizetype ACount) const { return FBytes.size() - FPosition >= ACount; }
    uint8_t Byte() { return uint8_t(FBytes[FPosition++]); }
    uint16_t Word()
    {
        const uint16_t value = uint16_t(uint8_t(FBytes[FPosition]) | (uint8_t(FBytes[FPosition + 1]) << 8));
        FPosition += 2;
        return value;
    }
    QByteArray Bytes(qsizetype ACount)
    {
        const QByteArray bytes = FBytes.mid(FPosition, ACount);
        FPosition += ACount;
        return bytes;
    }

private:
    const QByteArray &FBytes;
    qsizetype FPosition = 0;
};

QByteArray cellText(uint16_t ARow, uint8_t AColumn, uint8_t AFlags)
{
    const bool rowRelative = (AFlags & 0x80) != 0;
    const bool columnRelative = (AFlags & 0x40) != 0;
    QByteArray text;
    if (!columnRelative)
        text += '$';
    text += ColumnIndexToLetters(AColumn);
    if (!rowRelative)
        text += '$';
    text += QByteArray::number(int32_t(ARow) + 1);
    return text;
}

}  // namespace

void TXLSSharedFormulas::AddSharedFormula(uint16_t ASheetIndex, const QByteArray &ABinaryData)
{
    if (ABinaryData.size() < 10)
        return;
    TTokenBytes body(ABinaryData);
    TXLSSharedFormula formula;
    formula.SheetIndex = ASheetIndex;
    formula.rwFirst = body.Word();
    formula.rwLast = body.Word();
    formula.colFirst = body.Byte();
    formula.colLast = body.Byte();
    formula.BinaryData = ABinaryData.mid(10);
    FItems.push_back(formula);
}

QByteArray TXLSSharedFormulas::GetSharedFormulaData(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn) const
{
    for (const TXLSSharedFormula &formula : FItems) {
        if (formula.SheetIndex == ASheetIndex && ARow >= formula.rwFirst && ARow <= formula.rwLast &&
            AColumn >= formula.colFirst && AColumn <= formula.colLast)
            return formula.BinaryData;
    }
    return QByteArray();
}

int32_t TPtgParser::Parse(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn, uint16_t AOptions,
                          const QByteArray &ABinaryData)
{
    FBaseRow = ARow;
    FBaseColumn = AColumn;
    FExpression.clear();
    QByteArray bytes = ABinaryData;
    if (AOptions & 0x08) {
        const QByteArray shared = FSharedFormulas.GetSharedFormulaData(ASheetIndex, ARow, AColumn);
        if (!shared.isEmpty())
            bytes = shared;
    }
    if (!Evaluate(bytes)) {
        FExpression.clear();
        return -1;
    }
    return 0;
}

bool TPtgParser::Evaluate(const QByteArray &ABytes)
{
    TTokenBytes in(ABytes);
    QList<QByteArray> stack;
    auto pop = [&stack](QByteArray &AText) {
        if (stack.isEmpty())
            return false;
        AText = stack.takeLast();
        return true;
    };
    auto linkText = [this](TXLSLinkType AType, uint16_t AExternSheet, uint16_t ANameIndex) {
        TXLSLinkParameters link;
        link.LinkType = AType;
        link.ExternSheetIndex = AExternSheet;
        link.NameIndex = ANameIndex;
        FLinkTable->CompileLinkText(link);
        return WideToAnsi(link.LinkText);
    };
    // Pops ACount arguments and pushes NAME(arguments).
    auto call = [&](const QByteArray &AName, int32_t ACount) {
        if (ACount > stack.size())
            return false;
        const QList<QByteArray> arguments = stack.mid(stack.size() - ACount);
        stack.resize(stack.size() - ACount);
        stack.append(AName + '(' + arguments.join(XLSListSeparator()) + ')');
        return true;
    };
    static const char *const operatorTexts[] = {nullptr, nullptr, nullptr, "+",  "-",  "*",  "/",  nullptr, "&",
                                                "<",     "<=",    "=",     ">=", ">",  "<>", nullptr, nullptr, ":"};
    while (!in.AtEnd()) {
        const uint8_t ptg = in.Byte();
        const uint8_t base = ptg >= 0x20 ? uint8_t((ptg & 0x1F) | 0x20) : ptg;
        if (ptg <= 0x11 && operatorTexts[ptg]) {
            QByteArray a, b;
            if (!pop(b) || !pop(a))
                return false;
            stack.append(a + operatorTexts[ptg] + b);
        } else if (ptg == 0x12 || ptg == 0x13) {
            QByteArray a;
            if (!pop(a))
                return false;
            stack.append((ptg == 0x12 ? "+" : "-") + a);
        } else if (ptg == 0x15) {
            QByteArray a;
            if (!pop(a))
                return false;
            stack.append('(' + a + ')');
        } else if (ptg == 0x16) {
            stack.append(QByteArray());
        } else if (ptg == 0x17) {
            if (!in.Has(2))
                return false;
            const uint8_t count = in.Byte();
            const bool wide = (in.Byte() & 1) != 0;
            if (!in.Has(wide ? count * 2 : count))
                return false;
            const QByteArray raw = in.Bytes(wide ? count * 2 : count);
            QByteArray text = wide ? WideToAnsi(RawBytesToWide(raw)) : raw;
            // A quote inside a string is written doubled.
            text.replace("\"", "\"\"");
            stack.append('"' + text + '"');
        } else if (ptg == 0x19) {
            if (!in.Has(3))
                return false;
            const uint8_t flags = in.Byte();
            in.Word();
            if (flags & 0x4B)
                continue;
            if (!(flags & 0x10) || !call("SUM", 1))
                return false;
        } else if (ptg == 0x1D) {
            if (!in.Has(1))
                return false;
            stack.append(in.Byte() == 1 ? "TRUE" : "FALSE");
        } else if (ptg == 0x1E) {
            if (!in.Has(2))
                return false;
            stack.append(QByteArray::number(in.Word()));
        } else if (ptg == 0x1F) {
            if (!in.Has(8))
                return false;
            double value = 0;
            const QByteArray raw = in.Bytes(8);
            std::memcpy(&value, raw.constData(), 8);
            stack.append(FloatToStr(value).toLatin1());
        } else if (base == 0x21) {
            if (!in.Has(2))
                return false;
            const int32_t row = XLSFunctionRowByCode(in.Word());
            if (row < 0 || XLSFunctions()[row].ArgsCount < 0 || !call(XLSFunctions()[row].Name, XLSFunctions()[row].ArgsCount))
                return false;
        } else if (base == 0x22) {
            if (!in.Has(3))
                return false;
            const uint8_t count = in.Byte();
            const uint16_t code = in.Word();
            const int32_t row = XLSFunctionRowByCode(code);
            if (row < 0 || count > stack.size())
                return false;
            if (code == 255) {
                // The deepest argument is the name of the user-defined function.
                if (count == 0)
                    return false;
                const QByteArray name = stack[stack.size() - count];
                stack.removeAt(stack.size() - count);
                if (!call(name, count - 1))
                    return false;
            } else if (!call(XLSFunctions()[row].Name, count)) {
                return false;
            }
        } else if (base == 0x23) {
            if (!in.Has(4))
                return false;
            const uint16_t index = in.Word();
            in.Word();
            stack.append(linkText(tlName, 0, uint16_t(index - 1)));
        } else if (base == 0x24 || base == 0x2C) {
            if (!in.Has(4))
                return false;
            uint16_t row = in.Word();
            uint8_t column = in.Byte();
            const uint8_t flags = in.Byte();
            if (base == 0x2C) {
                if (flags & 0x80)
                    row = uint16_t(FBaseRow + row);
                if (flags & 0x40)
                    column = uint8_t(FBaseColumn + column);
            }
            stack.append(cellText(row, column, flags));
        } else if (base == 0x25 || base == 0x2D) {
            if (!in.Has(8))
                return false;
            uint16_t rowFrom = in.Word();
            uint16_t rowTo = in.Word();
            uint8_t columnFrom = in.Byte();
            const uint8_t flagsFrom = in.Byte();
            uint8_t columnTo = in.Byte();
            const uint8_t flagsTo = in.Byte();
            if (base == 0x2D) {
                if (flagsFrom & 0x80)
                    rowFrom = uint16_t(FBaseRow + rowFrom);
                if (flagsFrom & 0x40)
                    columnFrom = uint8_t(FBaseColumn + columnFrom);
                if (flagsTo & 0x80)
                    rowTo = uint16_t(FBaseRow + rowTo);
                if (flagsTo & 0x40)
                    columnTo = uint8_t(FBaseColumn + columnTo);
            }
            stack.append(cellText(rowFrom, columnFrom, flagsFrom) + ':' + cellText(rowTo, columnTo, flagsTo));
        } else if (ptg == 0x29) {
            if (!in.Has(2))
                return false;
            in.Word();
        } else if (base == 0x39) {
            if (!in.Has(6))
                return false;
            const uint16_t entry = in.Word();
            const uint16_t index = in.Word();
            in.Word();
            stack.append(linkText(tlExternalName, entry, uint16_t(index - 1)));
        } else if (base == 0x3A) {
            if (!in.Has(6))
                return false;
            const uint16_t entry = in.Word();
            const uint16_t row = in.Word();
            const uint8_t column = in.Byte();
            const uint8_t flags = in.Byte();
            stack.append(linkText(tlSheet, entry, 0) + '!' + cellText(row, column, flags));
        } else if (base == 0x3B) {
            if (!in.Has(10))
                return false;
            const uint16_t entry = in.Word();
            const uint16_t rowFrom = in.Word();
            const uint16_t rowTo = in.Word();
            const uint8_t columnFrom = in.Byte();
            const uint8_t flagsFrom = in.Byte();
            const uint8_t columnTo = in.Byte();
            const uint8_t flagsTo = in.Byte();
            stack.append(linkText(tlSheet, entry, 0) + '!' + cellText(rowFrom, columnFrom, flagsFrom) + ':' +
                         cellText(rowTo, columnTo, flagsTo));
        } else {
            return false;
        }
    }
    if (stack.isEmpty())
        return false;
    FExpression = stack.first();
    return true;
}
