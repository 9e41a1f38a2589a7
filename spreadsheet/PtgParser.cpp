/*
 * Turns the token bytes of a cell formula into formula text, and keeps the shared formulas that
 * several cells can use. Parse notes the formula's cell, swaps in a shared formula's bytes when
 * the options ask for one, and passes the bytes through Evaluate to a new text builder. The
 * builder looks up each token byte in a 256-entry table and runs the handler found there. Shared
 * formulas have to be added before the cells that use them are parsed. A handler that returns
 * false ends the build, and Parse then leaves an empty expression.
 */
#include "spreadsheet/PtgParser.h"

#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSTokenIds.h"
#include "outside/rtl_formatting.h"

#include <QList>

#include <array>
#include <cstring>

namespace {

// The bytes of a formula, read field by field; a field past the end makes
// the reader fail the formula.
class TTokenBytes {
public:
    // Keeps a reference, not a copy, so the byte array has to outlive the reader.
    explicit TTokenBytes(const QByteArray &ABytes) : FBytes(ABytes) {}
    bool AtEnd() const { return FPosition >= FBytes.size(); }
    // Byte and Word do not check the end themselves, so a handler asks for the full size of its
    // fields here before it reads them.
    bool Has(qsizetype ACount) const { return FBytes.size() - FPosition >= ACount; }
    uint8_t Byte() { return uint8_t(FBytes[FPosition++]); }
    uint16_t Word()
    {
        // Low byte first: the bytes 34 12 give 0x1234. The casts prevent sign extension where char
        // is signed.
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

// A dollar sign goes before each part whose relative flag is clear. The row counts from 0 in the
// bytes and from 1 in the text, so 65535 prints as 65536.
QByteArray cellText(uint16_t ARow, uint8_t AColumn, uint8_t AFlags)
{
    const bool rowRelative = (AFlags & kPtgRowRelative) != 0;
    const bool columnRelative = (AFlags & kPtgColumnRelative) != 0;
    QByteArray text;
    if (!columnRelative)
        text += '$';
    text += ColumnIndexToLetters(AColumn);
    if (!rowRelative)
        text += '$';
    text += QByteArray::number(int32_t(ARow) + 1);
    return text;
}

// Formula text from parsed-expression tokens: each token reads its operands
// from the bytes and pushes its text, operators and functions taking theirs
// from the stack. A token a table entry does not name, a field cut short or
// a missing operand fails the formula.
class TFormulaTextBuilder {
public:
    TFormulaTextBuilder(const QByteArray &ABytes, const TXLSLinkTable *ALinkTable, uint16_t ABaseRow,
                        uint8_t ABaseColumn)
        : FIn(ABytes), FLinkTable(ALinkTable), FBaseRow(ABaseRow), FBaseColumn(ABaseColumn)
    {
    }

    // True with the formula's text (the deepest entry of the stack) in
    // AText; AText is left alone otherwise.
    bool Build(QByteArray &AText);

private:
    struct TTokenKind;
    using THandler = bool (TFormulaTextBuilder::*)(const TTokenKind &AKind);
    struct TTokenKind {
        THandler handle = nullptr;
        const char *text = nullptr;  // an operator's text
        bool relative = false;       // a reference relative to the formula's cell
    };
    // The handler of each token byte.
    static const std::array<TTokenKind, 256> &TokenKinds();

    bool Pop(QByteArray &AText);
    // Pops ACount arguments and pushes NAME(arguments).
    bool Call(const QByteArray &AName, int32_t ACount);
    QByteArray LinkText(TXLSLinkType AType, uint16_t AExternSheet, uint16_t ANameIndex) const;
    // A row or column of a shared formula's reference is an offset from the
    // cell the formula belongs to when its flag says relative.
    void Rebase(uint16_t &ARow, uint8_t &AColumn, uint8_t AFlags) const;

    // operators
    bool BinaryOperator(const TTokenKind &AKind);
    bool UnaryOperator(const TTokenKind &AKind);
    bool Parentheses(const TTokenKind &AKind);
    // constants
    bool MissingArgument(const TTokenKind &AKind);
    bool StringConstant(const TTokenKind &AKind);
    bool BooleanConstant(const TTokenKind &AKind);
    bool IntegerConstant(const TTokenKind &AKind);
    bool NumberConstant(const TTokenKind &AKind);
    // control
    bool Attribute(const TTokenKind &AKind);
    bool SkippedMemoryFunction(const TTokenKind &AKind);
    // functions and names
    bool FixedArgumentsFunction(const TTokenKind &AKind);
    bool VariableArgumentsFunction(const TTokenKind &AKind);
    bool DefinedName(const TTokenKind &AKind);
    bool ExternalName(const TTokenKind &AKind);
    // references
    bool CellReference(const TTokenKind &AKind);
    bool AreaReference(const TTokenKind &AKind);
    bool SheetCellReference(const TTokenKind &AKind);
    bool SheetAreaReference(const TTokenKind &AKind);

    TTokenBytes FIn;
    QList<QByteArray> FStack;
    const TXLSLinkTable *FLinkTable;
    uint16_t FBaseRow;
    uint8_t FBaseColumn;
};

const std::array<TFormulaTextBuilder::TTokenKind, 256> &TFormulaTextBuilder::TokenKinds()
{
    using B = TFormulaTextBuilder;
    struct TTokenEntry {
        uint8_t id;
        // A class token stands for its reference, value and array forms.
        bool everyClass;
        TTokenKind kind;
    };
    static const TTokenEntry entries[] = {
        {ptgAdd, false, {&B::BinaryOperator, "+"}},
        {ptgSub, false, {&B::BinaryOperator, "-"}},
        {ptgMul, false, {&B::BinaryOperator, "*"}},
        {ptgDiv, false, {&B::BinaryOperator, "/"}},
        {ptgConcat, false, {&B::BinaryOperator, "&"}},
        {ptgLT, false, {&B::BinaryOperator, "<"}},
        {ptgLE, false, {&B::BinaryOperator, "<="}},
        {ptgEQ, false, {&B::BinaryOperator, "="}},
        {ptgGE, false, {&B::BinaryOperator, ">="}},
        {ptgGT, false, {&B::BinaryOperator, ">"}},
        {ptgNE, false, {&B::BinaryOperator, "<>"}},
        {ptgRange, false, {&B::BinaryOperator, ":"}},
        {ptgUplus, false, {&B::UnaryOperator, "+"}},
        {ptgUminus, false, {&B::UnaryOperator, "-"}},
        {ptgParen, false, {&B::Parentheses}},
        {ptgMissArg, false, {&B::MissingArgument}},
        {ptgStr, false, {&B::StringConstant}},
        {ptgAttr, false, {&B::Attribute}},
        {ptgBool, false, {&B::BooleanConstant}},
        {ptgInt, false, {&B::IntegerConstant}},
        {ptgNum, false, {&B::NumberConstant}},
        {ptgFunc, true, {&B::FixedArgumentsFunction}},
        {ptgFuncVar, true, {&B::VariableArgumentsFunction}},
        {ptgName, true, {&B::DefinedName}},
        {ptgRef, true, {&B::CellReference}},
        {ptgArea, true, {&B::AreaReference}},
        {ptgMemFunc, false, {&B::SkippedMemoryFunction}},
        {ptgRefN, true, {&B::CellReference, nullptr, true}},
        {ptgAreaN, true, {&B::AreaReference, nullptr, true}},
        {ptgNameX, true, {&B::ExternalName}},
        {ptgRef3d, true, {&B::SheetCellReference}},
        {ptgArea3d, true, {&B::SheetAreaReference}},
    };
    // Filled once, on the first call, and shared by later builders. Value-initialisation leaves
    // the handle of unlisted bytes null, which is how Build recognises a token it has to refuse.
    static const std::array<TTokenKind, 256> kinds = [] {
        std::array<TTokenKind, 256> table{};
        for (const TTokenEntry &entry : entries) {
            // A token without classes fills its own slot only; a class token with the low bits 4
            // fills seven, 0x24, 0x44, 0x64 and on to 0xE4.
            if (!entry.everyClass) {
                table[entry.id] = entry.kind;
                continue;
            }
            // Each byte from 0x20 up with the token's low five bits: its
            // three classes, and a byte with the top bit set as well.
            for (int tokenClass = kPtgValueClass; tokenClass < 0x100; tokenClass += kPtgValueClass)
                table[(entry.id & kPtgClassBase) | tokenClass] = entry.kind;
        }
        return table;
    }();
    return kinds;
}

bool TFormulaTextBuilder::Build(QByteArray &AText)
{
    // Operands come before their operator: tokens for 1, 2 and + push "1", push "2", then replace
    // both with "1+2". The dispatch consumes the token byte, so a handler reads just the fields
    // after it.
    while (!FIn.AtEnd()) {
        const TTokenKind &kind = TokenKinds()[FIn.Byte()];
        if (!kind.handle || !(this->*kind.handle)(kind))
            return false;
    }
    if (FStack.isEmpty())
        return false;
    AText = FStack.first();
    return true;
}

bool TFormulaTextBuilder::Pop(QByteArray &AText)
{
    if (FStack.isEmpty())
        return false;
    AText = FStack.takeLast();
    return true;
}

bool TFormulaTextBuilder::Call(const QByteArray &AName, int32_t ACount)
{
    if (ACount > FStack.size())
        return false;
    // The argument pushed first is written first. With x, a, b on the stack and a count of 2, x
    // stays and a and b become one entry; a count of 0 gives NAME().
    const QList<QByteArray> arguments = FStack.mid(FStack.size() - ACount);
    FStack.resize(FStack.size() - ACount);
    FStack.append(AName + '(' + arguments.join(XLSListSeparator()) + ')');
    return true;
}

QByteArray TFormulaTextBuilder::LinkText(TXLSLinkType AType, uint16_t AExternSheet, uint16_t ANameIndex) const
{
    TXLSLinkParameters link;
    link.LinkType = AType;
    link.ExternSheetIndex = AExternSheet;
    link.NameIndex = ANameIndex;
    FLinkTable->CompileLinkText(link);
    return WideToAnsi(link.LinkText);
}

void TFormulaTextBuilder::Rebase(uint16_t &ARow, uint8_t &AColumn, uint8_t AFlags) const
{
    // The sum is cut to the field's width, so a large offset acts as a negative one: base row 10
    // with 0xFFFF gives 9, and base column 3 with 0xFE gives 1.
    if (AFlags & kPtgRowRelative)
        ARow = uint16_t(FBaseRow + ARow);
    if (AFlags & kPtgColumnRelative)
        AColumn = uint8_t(FBaseColumn + AColumn);
}

// --- operators

bool TFormulaTextBuilder::BinaryOperator(const TTokenKind &AKind)
{
    // The right operand was pushed last, so it comes off first; swapping the pops would turn 7-2
    // into 2-7. Precedence adds no brackets here: (1+2)*3 depends on a parentheses token between
    // the + and the 3.
    QByteArray a, b;
    if (!Pop(b) || !Pop(a))
        return false;
    FStack.append(a + AKind.text + b);
    return true;
}

bool TFormulaTextBuilder::UnaryOperator(const TTokenKind &AKind)
{
    QByteArray a;
    if (!Pop(a))
        return false;
    FStack.append(AKind.text + a);
    return true;
}

bool TFormulaTextBuilder::Parentheses(const TTokenKind &)
{
    QByteArray a;
    if (!Pop(a))
        return false;
    FStack.append('(' + a + ')');
    return true;
}

// --- constants

bool TFormulaTextBuilder::MissingArgument(const TTokenKind &)
{
    // An omitted argument still takes a stack entry, so the function's argument count holds and a
    // gap in the middle shows as two separators in a row.
    FStack.append(QByteArray());
    return true;
}

bool TFormulaTextBuilder::StringConstant(const TTokenKind &)
{
    if (!FIn.Has(2))
        return false;
    // The count is in characters, and bit 0 of the next byte says whether each takes two bytes: a
    // count of 3 with the bit set reads 6. The length check has to wait until both are known.
    const uint8_t count = FIn.Byte();
    const bool wide = (FIn.Byte() & 1) != 0;
    if (!FIn.Has(wide ? count * 2 : count))
        return false;
    const QByteArray raw = FIn.Bytes(wide ? count * 2 : count);
    QByteArray text = wide ? WideToAnsi(RawBytesToWide(raw)) : raw;
    // A quote inside a string is written doubled.
    text.replace("\"", "\"\"");
    FStack.append('"' + text + '"');
    return true;
}

bool TFormulaTextBuilder::BooleanConstant(const TTokenKind &)
{
    if (!FIn.Has(1))
        return false;
    FStack.append(FIn.Byte() == 1 ? "TRUE" : "FALSE");
    return true;
}

bool TFormulaTextBuilder::IntegerConstant(const TTokenKind &)
{
    if (!FIn.Has(2))
        return false;
    FStack.append(QByteArray::number(FIn.Word()));
    return true;
}

bool TFormulaTextBuilder::NumberConstant(const TTokenKind &)
{
    if (!FIn.Has(8))
        return false;
    double value = 0;
    const QByteArray raw = FIn.Bytes(8);
    std::memcpy(&value, raw.constData(), 8);
    FStack.append(FloatToStr(value).toLatin1());
    return true;
}

// --- control

bool TFormulaTextBuilder::Attribute(const TTokenKind &)
{
    if (!FIn.Has(3))
        return false;
    // Both fields are read whatever the kind, so the reader stands on the next token even when the
    // attribute adds no text.
    const uint8_t flags = FIn.Byte();
    FIn.Word();
    // Any other kind (CHOOSE's jump table) fails the formula.
    if (flags & (kPtgAttrVolatile | kPtgAttrIf | kPtgAttrGoto | kPtgAttrSpace))
        return true;
    // This sum arrives as an attribute, not a function token: A1:A3 on top of the stack becomes
    // SUM(A1:A3).
    return (flags & kPtgAttrSum) && Call("SUM", 1);
}

bool TFormulaTextBuilder::SkippedMemoryFunction(const TTokenKind &)
{
    if (!FIn.Has(2))
        return false;
    FIn.Word();
    return true;
}

// --- functions and names

bool TFormulaTextBuilder::FixedArgumentsFunction(const TTokenKind &)
{
    if (!FIn.Has(2))
        return false;
    // The token carries no argument count, so the function table supplies it; an unknown code or a
    // negative count there fails the formula.
    const int32_t row = XLSFunctionRowByCode(FIn.Word());
    return row >= 0 && XLSFunctions()[row].ArgsCount >= 0 &&
           Call(XLSFunctions()[row].Name, XLSFunctions()[row].ArgsCount);
}

bool TFormulaTextBuilder::VariableArgumentsFunction(const TTokenKind &)
{
    if (!FIn.Has(3))
        return false;
    const uint8_t count = FIn.Byte();
    const uint16_t code = FIn.Word();
    const int32_t row = XLSFunctionRowByCode(code);
    // The size check protects the indexing below, which reaches count entries down the stack. Code
    // 255 needs a row in the table too, although that row's name is not used.
    if (row < 0 || count > FStack.size())
        return false;
    if (code != 255)
        return Call(XLSFunctions()[row].Name, count);
    // The deepest argument is the name of the user-defined function.
    if (count == 0)
        return false;
    // With MyFn, 1, 2 on the stack and a count of 3, this finds MyFn; once it is removed, Call
    // takes the other 2 entries as arguments.
    const QByteArray name = FStack[FStack.size() - count];
    FStack.removeAt(FStack.size() - count);
    return Call(name, count - 1);
}

bool TFormulaTextBuilder::DefinedName(const TTokenKind &)
{
    if (!FIn.Has(4))
        return false;
    // Names are numbered from 1 in the token and from 0 in the link parameters, so 1 is passed as
    // 0. The next word is read only to get past it.
    const uint16_t index = FIn.Word();
    FIn.Word();
    FStack.append(LinkText(tlName, 0, uint16_t(index - 1)));
    return true;
}

bool TFormulaTextBuilder::ExternalName(const TTokenKind &)
{
    if (!FIn.Has(6))
        return false;
    const uint16_t entry = FIn.Word();
    const uint16_t index = FIn.Word();
    FIn.Word();
    FStack.append(LinkText(tlExternalName, entry, uint16_t(index - 1)));
    return true;
}

// --- references

bool TFormulaTextBuilder::CellReference(const TTokenKind &AKind)
{
    if (!FIn.Has(4))
        return false;
    uint16_t row = FIn.Word();
    uint8_t column = FIn.Byte();
    // The flags serve twice: Rebase uses them to tell offsets from fixed places, and cellText to
    // leave out the dollar sign of a relative part.
    const uint8_t flags = FIn.Byte();
    if (AKind.relative)
        Rebase(row, column, flags);
    FStack.append(cellText(row, column, flags));
    return true;
}

bool TFormulaTextBuilder::AreaReference(const TTokenKind &AKind)
{
    if (!FIn.Has(8))
        return false;
    // Both rows come before both columns, and each column is followed by its corner's flags, so
    // the two corners can differ in what is relative.
    uint16_t rowFrom = FIn.Word();
    uint16_t rowTo = FIn.Word();
    uint8_t columnFrom = FIn.Byte();
    const uint8_t flagsFrom = FIn.Byte();
    uint8_t columnTo = FIn.Byte();
    const uint8_t flagsTo = FIn.Byte();
    if (AKind.relative) {
        Rebase(rowFrom, columnFrom, flagsFrom);
        Rebase(rowTo, columnTo, flagsTo);
    }
    FStack.append(cellText(rowFrom, columnFrom, flagsFrom) + ':' + cellText(rowTo, columnTo, flagsTo));
    return true;
}

bool TFormulaTextBuilder::SheetCellReference(const TTokenKind &)
{
    if (!FIn.Has(6))
        return false;
    const uint16_t entry = FIn.Word();
    const uint16_t row = FIn.Word();
    const uint8_t column = FIn.Byte();
    const uint8_t flags = FIn.Byte();
    // No rebasing here: row and column are taken as stored, and the flags decide the dollar signs
    // alone.
    FStack.append(LinkText(tlSheet, entry, 0) + '!' + cellText(row, column, flags));
    return true;
}

bool TFormulaTextBuilder::SheetAreaReference(const TTokenKind &)
{
    if (!FIn.Has(10))
        return false;
    const uint16_t entry = FIn.Word();
    const uint16_t rowFrom = FIn.Word();
    const uint16_t rowTo = FIn.Word();
    const uint8_t columnFrom = FIn.Byte();
    const uint8_t flagsFrom = FIn.Byte();
    const uint8_t columnTo = FIn.Byte();
    const uint8_t flagsTo = FIn.Byte();
    FStack.append(LinkText(tlSheet, entry, 0) + '!' + cellText(rowFrom, columnFrom, flagsFrom) + ':' +
                  cellText(rowTo, columnTo, flagsTo));
    return true;
}

}  // namespace

void TXLSSharedFormulas::AddSharedFormula(uint16_t ASheetIndex, const QByteArray &ABinaryData)
{
    if (ABinaryData.size() < 10)
        return;
    TTokenBytes body(ABinaryData);
    TXLSSharedFormula formula;
    formula.SheetIndex = ASheetIndex;
    // The first six of the ten leading bytes hold the range, rows then columns; the other four are
    // passed over by cutting the tokens out at 10.
    formula.rwFirst = body.Word();
    formula.rwLast = body.Word();
    formula.colFirst = body.Byte();
    formula.colLast = body.Byte();
    formula.BinaryData = ABinaryData.mid(10);
    FItems.push_back(formula);
}

QByteArray TXLSSharedFormulas::GetSharedFormulaData(uint16_t ASheetIndex, uint16_t ARow, uint8_t AColumn) const
{
    // The bounds are inclusive, and where ranges on a sheet overlap the one added first wins. An
    // empty result tells Parse that none covers the cell.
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
        // When no shared range covers the cell, its own bytes are used instead.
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
    // A new builder for each call starts with an empty stack. It lasts until the end of this
    // statement, so its reference to ABytes stays valid.
    return TFormulaTextBuilder(ABytes, FLinkTable, FBaseRow, FBaseColumn).Build(FExpression);
}
