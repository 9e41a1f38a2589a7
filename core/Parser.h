#pragma once
// The formulas of a results list's computed columns: a typed formula is
// translated once into a compact 8-bit form, and every cell asked for builds
// an expression tree from that form and evaluates it against the list.
//
// The formula language: numbers, column references, function names, + - * /
// and round brackets. Operators work strictly from left to right, with no
// precedence (2+3*4 is 20); a leading minus, or one after "(" or an
// operator, subtracts from 0. A column name in double quotes becomes that
// column's number; "#3" names column 3. 3;5 is the number 3 at row 5 (the
// row then holds for the numbers after it at the same bracket level), 3;C
// keeps the row in force. A function applies to the number or bracketed
// group that follows it, and only to it.
//
// Formula block of a saved list (SaveToStream / ReadFromStream), little-endian:
//   int32        count n of formulas; 0 when the list has none
//   n x short    the translated formulas
//   n x short    the formulas as typed, after column names were replaced
//                and spaces removed
// A short string is a length byte then at most 255 bytes, in the system
// 8-bit code page (windows-1252 unless the text settings name another).
// ReadFromStream fails, holding no formulas, on a negative count, a count or
// length the stream cannot hold, or a string cut short.
//
// A formula that does not build is refused when typed (EParseError); one
// from a file that does not build gives 1.0 in its own cells only.
// Arithmetic that fails (division by zero, a logarithm or root out of range,
// overflow) raises EParseError "maths error".

#include "outside/mdef.h"
#include "outside/rtl_exceptions.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TGridHeaderList;
class TMVBaseDataClass;

// The exception of formula errors.
class EParseError : public Exception {
public:
    using Exception::Exception;
};

enum UnOpType : uint8_t { uErr, uNeg, uExp, uSqrt, uSqr, uSin, uCos, uLog, uRel, uRelC, uAbs };
enum binOpType : uint8_t { bErr, bAdd, bSub, bMul, bDiv, bUnary };

// A node of an expression tree. Trees are built and dropped for every cell,
// so nodes are shared: an operand may be referred to twice while a tree is
// being built (a function over a group keeps the group as the pending left
// operand too).
class TNode {
public:
    virtual ~TNode() = default;
    // The value of the list cell this node names; 1.0 for nodes that name
    // none. cumulative asks for the column's running total through the row.
    virtual double GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const;
    virtual double ValueOf() const;
};
using TNodeRef = std::shared_ptr<TNode>;

// A number of a formula, which also names a column (the number rounded, -1
// when it lies outside the 32-bit range) at the row in force.
class TValuNode : public TNode {
public:
    double ValueOf() const override { return value; }

    int32_t col = 0;
    int32_t row = 0;
    double value = 0;
};

// The value-node class of an evaluation: makes the nodes of numbers, whose
// GetValueElsewhere decides where column values come from.
using TValue_Ref = std::shared_ptr<TValuNode> (*)();
template <class Node> std::shared_ptr<TValuNode> ValueNodeClass()
{
    return std::make_shared<Node>();
}

// The value node of list data: column col at row row of the list, through the
// list's TGeneralValue (OnNumericalData, or its running total).
class TGeneralValueNode : public TValuNode {
public:
    double GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const override;
};

// A function over one operand. The column functions (uRel, uRelC, uAbs) read
// the list cell their operand names and give 1.0 when the operand is not a
// single number or names a column or row outside the list.
class TUnOpNode : public TNode {
public:
    TUnOpNode(UnOpType op, TNodeRef branch) : Unop(op), Branch(std::move(branch)) {}
    double ValueOf() const override;

    UnOpType Unop;
    TNodeRef Branch;
};

class TBinOpNode : public TNode {
public:
    TBinOpNode(binOpType op, TNodeRef left, TNodeRef right)
        : Binop(op), Left(std::move(left)), Right(std::move(right))
    {
    }
    double ValueOf() const override;

    binOpType Binop;
    TNodeRef Left;
    TNodeRef Right;
};

// The errors of a formula, by the number ReportError takes.
enum TParseErrorKind : int16_t {
    peMissingBracket = 1,
    peInvalidCharacter = 2,
    peInvalidNumber = 3,
    peOperatorExpected = 4,
    peNumberExpected = 5,
    peTooLong = 6,
    peQuotesForColumnNamesOnly = 7,
};

class TParseFormulaHandler;

// One translated formula, made on its first evaluation and kept.
class TSubParse {
public:
    // The text is cut to 255 bytes, the most a stored formula holds.
    TSubParse(TParseFormulaHandler &ABoss, const QByteArray &AString);

    // The formula's value at row r; 1.0 when it does not build (remembered:
    // it is not built again) or while it is already being evaluated (a
    // formula that reads its own column through the list).
    double GetComputedValue(TValue_Ref tvr, int32_t r, int32_t c);
    // Builds the tree of text into tree (empty for an empty text), with the
    // rows of the evaluation under way; errors peMissingBracket to
    // peNumberExpected through the handler's ReportError.
    void IntoTree(QByteArray text, TNodeRef &tree);

    TParseFormulaHandler &Boss;
    QByteArray TheString;
    TNodeRef root;
    TValue_Ref TVRef = nullptr;
    // Set when the text did not build.
    bool faulty = false;

private:
    bool evaluating_ = false;
};

class TParseFormulaHandler {
public:
    TParseFormulaHandler();
    virtual ~TParseFormulaHandler();
    TParseFormulaHandler(const TParseFormulaHandler &) = delete;
    TParseFormulaHandler &operator=(const TParseFormulaHandler &) = delete;

    // Translates and adds a typed formula; column names are looked up in
    // Headings. True when it was added. A formula that does not build, holds
    // an unclosed column-name quote, or is empty or longer than 255
    // characters in either stored form raises EParseError and is not added.
    virtual bool Translate_A_String(const TGridHeaderList &Headings, const QString &ATypedString);
    // The number of formulas held; formula numbers run from 0 to Count()-1.
    virtual int32_t Count() const { return int32_t(fTranslated_Strings.size()); }
    // The value of formula which for row r of list t, with the list's own
    // value nodes; 1.0 when which is no formula number. May raise
    // EParseError "maths error".
    virtual double GetComputedValue(int32_t which, TMVBaseDataClass &t, int32_t r, int32_t c);
    // The same with the value-node class tvr.
    double GetComputedValue(int32_t which, TMVBaseDataClass &t, TValue_Ref tvr, int32_t r, int32_t c);

    // Writes the formula block. True when it was written whole, the single
    // 0 of a handler without formulas included; false when the device
    // refused a write.
    bool SaveToStream(QIODevice &Stream);
    // Replaces the formulas by the block read; false, with no formulas held,
    // when the block is broken (see the layout above).
    bool ReadFromStream(QIODevice &Stream);

    // Removes every formula whose original text is the caption of an extra
    // computed column of headings; then clears Global_Update_Parser.
    void MatchTo(const TGrid_header_array &headings);

    // Raises EParseError for error n about the formula being translated or
    // evaluated, with problem as the part at fault.
    [[noreturn]] void ReportError(int16_t n, const QString &problem);

    const QStringList &Original_Strings() const { return fOriginal_Strings; }
    const QStringList &Translated_Strings() const { return fTranslated_Strings; }
    bool NewStringAdded() const { return fNewStringAdded; }
    int32_t current_string_num() const { return fcurrent_string_num; }

    TValue_Ref TVRef;

private:
    void ClearFormulas();

    std::vector<std::unique_ptr<TSubParse>> SubParseList;
    int32_t fcurrent_string_num = 0;
    bool fNewStringAdded = false;
    QStringList fOriginal_Strings;
    QStringList fTranslated_Strings;
    // The typed formula while one is being translated, for error messages.
    const QString *fTypedString = nullptr;
};
