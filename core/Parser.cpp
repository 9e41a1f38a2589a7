#include "core/Parser.h"

#include "core/headingsU.h"
#include "core/work_MV_base.h"
#include "outside/binary_stream.h"
#include "outside/code_pages.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_functions.h"
#include "outside/myfilestreamu.h"
#include "outside/sysutils_format.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

// The most bytes a stored formula holds.
constexpr qsizetype kMaxFormulaBytes = 255;

// The first translated function code: maths_functions entry i becomes 19 + i.
constexpr int kFirstFunctionCode = 19;

constexpr TResourceString FormulaTooLong{u"longer than 255 characters"};

// The list and row of the evaluation under way, which the column functions
// read; a nested evaluation (a formula reading a computed column of another
// list) sets them for its scope with QScopedValueRollback, which puts the
// outer ones back.
struct TEvaluationState {
    TMVBaseDataClass *list = nullptr;
    int32_t row = 0;
    // The highest column number that names a column of the list.
    int32_t lastColumn = -1;
};
// Process-wide: the evaluation under way on this (the window's) thread,
// set and put back by each evaluation for its scope.
TEvaluationState current;

// Column numbers are the headings' original column numbers, which may run
// past the heading count when headings were removed.
int32_t LastColumnOf(const TGridHeaderList &headings)
{
    int32_t last = headings.Count() - 1;
    for (int i = 0; i < headings.Count(); ++i)
        last = std::max(last, int32_t(headings.Items(i).data.OriginalColumn));
    return last;
}

double Checked(double value)
{
    if (!std::isfinite(value))
        throw EParseError(QStringLiteral("maths error"));
    return value;
}

QByteArray To8Bit(const QString &text)
{
    return WideCharToMultiByte(CP_ACP, 0, text);
}

QString From8Bit(const QByteArray &bytes)
{
    return MultiByteToWideChar(CP_ACP, 0, bytes);
}

bool IsFunctionCode(uint8_t c)
{
    return c >= kFirstFunctionCode + 1 && c < kFirstFunctionCode + int(maths_functions.size());
}

bool IsOperator(char c)
{
    return c == '*' || c == '+' || c == '-' || c == '/';
}

bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ';';
}

UnOpType FunctionOf(uint8_t code)
{
    switch (code - kFirstFunctionCode) {
    case 1: return uRelC;
    case 2: return uSqrt;
    case 3: return uExp;
    case 4: return uSin;
    case 5: return uCos;
    case 6: return uLog;
    case 7: return uSqr;
    case 8: return uRel;
    case 9: return uAbs;
    default: return uErr;
    }
}

binOpType OperatorOf(char c)
{
    switch (c) {
    case '+': return bAdd;
    case '-': return bSub;
    case '*': return bMul;
    case '/': return bDiv;
    default: return bErr;
    }
}

struct TToken {
    enum Kind { Number, Pi, Function, Operator, Group };
    Kind kind = Number;
    // The token's text; a group's without its outer brackets.
    QByteArray text;
};

// Cuts the first token off the front of rest.
TToken ReadToken(TParseFormulaHandler &handler, QByteArray &rest)
{
    TToken token;
    const auto first = uint8_t(rest.at(0));
    if (first == kFirstFunctionCode || IsFunctionCode(first) || IsOperator(char(first))) {
        token.kind = first == kFirstFunctionCode ? TToken::Pi
                     : IsFunctionCode(first)      ? TToken::Function
                                                  : TToken::Operator;
        token.text = rest.left(1);
        rest.remove(0, 1);
        return token;
    }
    if (first == '(') {
        int depth = 0;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (rest.at(i) == '(')
                ++depth;
            else if (rest.at(i) == ')' && --depth == 0) {
                token.kind = TToken::Group;
                token.text = rest.mid(1, i - 1);
                rest.remove(0, i + 1);
                return token;
            }
        }
        handler.ReportError(peMissingBracket, From8Bit(rest));
    }
    if (IsNumberChar(char(first))) {
        qsizetype length = 1;
        while (length < rest.size() && IsNumberChar(rest.at(length)))
            ++length;
        token.kind = TToken::Number;
        token.text = rest.left(length);
        rest.remove(0, length);
        return token;
    }
    handler.ReportError(peInvalidCharacter, From8Bit(rest));
}

std::string_view ViewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

double TNode::GetValueElsewhere(TMVBaseDataClass &, bool) const
{
    return 1.0;
}

double TNode::ValueOf() const
{
    return 1.0;
}

double TGeneralValueNode::GetValueElsewhere(TMVBaseDataClass &from, bool cumulative) const
{
    return TGeneralValue{col, row}.GetValueElsewhere(from, cumulative);
}

double TUnOpNode::ValueOf() const
{
    if (Unop == uRel || Unop == uRelC || Unop == uAbs) {
        const auto *operand = dynamic_cast<const TValuNode *>(Branch.get());
        if (!operand || !current.list)
            return 1.0;
        // Never a read outside the list: a column or row it lacks gives 1.0.
        if (operand->col < 0 || operand->col > current.lastColumn || operand->row < 0
            || operand->row >= current.list->Count())
            return 1.0;
        return Checked(operand->GetValueElsewhere(*current.list, Unop == uRelC));
    }
    if (!Branch || Unop == uErr)
        return 1.0;
    const double x = Branch->ValueOf();
    switch (Unop) {
    case uNeg: return Checked(-x);
    case uExp: return Checked(std::exp(x));
    case uSqrt: return Checked(std::sqrt(x));
    case uSqr: return Checked(x * x);
    case uSin: return Checked(std::sin(x));
    case uCos: return Checked(std::cos(x));
    case uLog: return Checked(std::log(x));
    default: return 1.0;
    }
}

double TBinOpNode::ValueOf() const
{
    if (!Left || !Right)
        return 1.0;
    const double l = Left->ValueOf();
    const double r = Right->ValueOf();
    switch (Binop) {
    case bAdd: return Checked(l + r);
    case bSub: return Checked(l - r);
    case bMul: return Checked(l * r);
    case bDiv: return Checked(l / r);
    default: return 1.0;
    }
}

// ---------------------------------------------------------------------------
// TSubParse

TSubParse::TSubParse(TParseFormulaHandler &ABoss, const QByteArray &AString)
    : Boss(ABoss), TheString(AString.left(kMaxFormulaBytes)), TVRef(ABoss.TVRef)
{
}

double TSubParse::GetComputedValue(TValue_Ref tvr, int32_t, int32_t)
{
    if (faulty || evaluating_)
        return 1.0;
    TVRef = tvr;
    try {
        IntoTree(TheString, root);
    } catch (const EParseError &) {
        // The message is not shown for every cell: the formula keeps 1.0.
        faulty = true;
        root.reset();
        return 1.0;
    }
    const TNodeRef tree = std::move(root);
    if (!tree)
        return 1.0;
    const QScopedValueRollback<bool> evaluating(evaluating_, true);
    return Checked(tree->ValueOf());
}

namespace {

// The tree of one level of a formula (a group is a level of its own) as
// its tokens arrive: the left operand, the tree so far, and the operator
// and function waiting for their operand.
class TTreeBuilder {
public:
    explicit TTreeBuilder(TParseFormulaHandler &boss) : boss_(boss) {}

    // An operand (a number or a group) arrives: it completes the pending
    // operator, or becomes the left operand.
    void takeOperand(TNodeRef operand, const QByteArray &tokenText, bool isGroup)
    {
        if (!L) {
            if (pendingFunction != uErr) {
                T = overFunction(operand);
                pendingFunction = uErr;
                // A group under a function also stays the left operand, so
                // that an operand directly after it lacks its operator.
                if (isGroup)
                    L = std::move(operand);
            } else {
                L = std::move(operand);
            }
            return;
        }
        if (pendingOperator == bErr)
            boss_.ReportError(peOperatorExpected, From8Bit(tokenText));
        T = std::make_shared<TBinOpNode>(pendingOperator, L, overFunction(std::move(operand)));
        L.reset();
        pendingOperator = bErr;
        pendingFunction = uErr;
    }

    // The tree so far becomes the left operand of what the token brings.
    void takeOperatorOrFunction(const TToken &token)
    {
        if (T)
            L = std::move(T);
        if (token.kind == TToken::Function)
            pendingFunction = FunctionOf(uint8_t(token.text.at(0)));
        else
            pendingOperator = OperatorOf(token.text.at(0));
        if (!L && pendingFunction == uErr)
            boss_.ReportError(peNumberExpected, From8Bit(token.text));
    }

    TNodeRef finished() { return T ? std::move(T) : std::move(L); }

private:
    TNodeRef overFunction(TNodeRef operand) const
    {
        if (pendingFunction == uErr)
            return operand;
        return std::make_shared<TUnOpNode>(pendingFunction, std::move(operand));
    }

    TParseFormulaHandler &boss_;
    TNodeRef L;
    TNodeRef T;
    binOpType pendingOperator = bErr;
    UnOpType pendingFunction = uErr;
};

// The value node of a number (or pi) token. A number may name its row
// after a semicolon, or "C" after it for the row in force; the row named
// stays in force for the rest of the level.
TNodeRef numberNode(TParseFormulaHandler &boss, const TToken &token, QByteArray &text, int32_t &row,
                    TValue_Ref makeNode)
{
    double value = std::numbers::pi;
    if (token.kind == TToken::Number) {
        const qsizetype semicolon = token.text.indexOf(';');
        const QByteArray number = semicolon < 0 ? token.text : token.text.left(semicolon);
        if (!ReadDecimalNumber(ViewOf(number), value))
            boss.ReportError(peInvalidNumber, From8Bit(token.text));
        if (semicolon >= 0) {
            if (text.startsWith('C')) {
                text.remove(0, 1);
            } else if (!ReadRowNumber(ViewOf(token.text.mid(semicolon + 1)), row)) {
                boss.ReportError(peInvalidNumber, From8Bit(token.text));
            }
        }
    }
    std::shared_ptr<TValuNode> node = makeNode();
    node->value = value;
    node->row = row;
    if (!RoundHalfEvenToInt32(value, node->col))
        node->col = -1;
    return node;
}

}  // namespace

void TSubParse::IntoTree(QByteArray text, TNodeRef &tree)
{
    TTreeBuilder level(Boss);
    // The row in force starts as the evaluation row in every group.
    int32_t row = current.row;
    const TValue_Ref makeNode = TVRef ? TVRef : &ValueNodeClass<TValuNode>;
    while (!text.isEmpty()) {
        const TToken token = ReadToken(Boss, text);
        switch (token.kind) {
        case TToken::Pi:
        case TToken::Number:
            level.takeOperand(numberNode(Boss, token, text, row, makeNode), token.text, false);
            break;
        case TToken::Function:
        case TToken::Operator:
            level.takeOperatorOrFunction(token);
            break;
        case TToken::Group: {
            TNodeRef subtree;
            IntoTree(token.text, subtree);
            // An empty group would leave an operator without its operand.
            if (!subtree)
                Boss.ReportError(peNumberExpected, QStringLiteral("()"));
            level.takeOperand(std::move(subtree), token.text, true);
            break;
        }
        }
    }
    tree = level.finished();
}

// ---------------------------------------------------------------------------
// TParseFormulaHandler

TParseFormulaHandler::TParseFormulaHandler() : TVRef(&ValueNodeClass<TValuNode>) {}

TParseFormulaHandler::~TParseFormulaHandler() = default;

bool TParseFormulaHandler::Translate_A_String(const TGridHeaderList &Headings, const QString &ATypedString)
{
    fNewStringAdded = false;
    const QScopedValueRollback<const QString *> typed(fTypedString, &ATypedString);

    // Column names in double quotes become column numbers, left to right.
    // No replacement holds a quote, so one pass does it, however many
    // quotes a long typed text holds.
    QString text;
    for (qsizetype from = 0;;) {
        const qsizetype open = ATypedString.indexOf(u'"', from);
        if (open < 0) {
            text += QStringView(ATypedString).mid(from);
            break;
        }
        text += QStringView(ATypedString).mid(from, open - from);
        const qsizetype close = ATypedString.indexOf(u'"', open + 1);
        if (close < 0)
            ReportError(peQuotesForColumnNamesOnly, ATypedString.mid(open + 1));
        QString name = ATypedString.mid(open + 1, close - open - 1);
        if (name.contains(u'#')) {
            text += name.remove(u'#');
        } else {
            for (int i = 0; i < Headings.Count(); ++i) {
                if (Headings.Caption(i) == name) {
                    text += QString::number(Headings.Items(i).data.OriginalColumn);
                    break;
                }
            }
        }
        from = close + 1;
    }
    text.remove(u' ');
    const QString original = text;

    text.replace(u'\u00D7', u'*');
    text.replace(u'\u00F7', u'/');
    text.replace(u'\u00B7', u'.');
    text.replace(u'[', u'(');
    text.replace(u']', u')');
    for (size_t i = 0; i < maths_functions.size(); ++i)
        text.replace(maths_functions[i].toString(), QString(QChar(char16_t(kFirstFunctionCode + int(i)))), Qt::CaseSensitive);
    QString translated;
    translated.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (c == u'-' && (translated.isEmpty() || QStringView(u"(*+-/").contains(translated.back())))
            translated += u'0';
        translated += c;
    }

    // What is kept is what the formula block can store: a formula that a
    // short string would cut is refused, not changed.
    const QByteArray stored = To8Bit(translated);
    if (stored.size() > kMaxFormulaBytes || To8Bit(original).size() > kMaxFormulaBytes)
        ReportError(peTooLong, QString());
    {
        TSubParse check(*this, stored);
        const QScopedValueRollback<TEvaluationState> noList(current, TEvaluationState{nullptr, 0, -1});
        check.TVRef = &ValueNodeClass<TValuNode>;
        TNodeRef tree;
        check.IntoTree(stored, tree);
        if (!tree)
            ReportError(peNumberExpected, QString());
    }

    const qsizetype before = fTranslated_Strings.size();
    fOriginal_Strings.append(original);
    fTranslated_Strings.append(translated);
    fNewStringAdded = fTranslated_Strings.size() > before && fTranslated_Strings.size() == fOriginal_Strings.size();
    return fNewStringAdded;
}

double TParseFormulaHandler::GetComputedValue(int32_t which, TMVBaseDataClass &t, int32_t r, int32_t c)
{
    return GetComputedValue(which, t, &ValueNodeClass<TGeneralValueNode>, r, c);
}

double TParseFormulaHandler::GetComputedValue(int32_t which, TMVBaseDataClass &t, TValue_Ref tvr, int32_t r,
                                              int32_t c)
{
    if (which < 0 || which >= Count())
        return 1.0;
    fcurrent_string_num = which;
    TVRef = tvr ? tvr : &ValueNodeClass<TValuNode>;
    const QScopedValueRollback<TEvaluationState> evaluation(current,
                                                            TEvaluationState{&t, r, LastColumnOf(t.GridHeadings())});
    for (auto i = int32_t(SubParseList.size()); i <= which; ++i)
        SubParseList.push_back(std::make_unique<TSubParse>(*this, To8Bit(fTranslated_Strings.at(i))));
    return SubParseList[size_t(which)]->GetComputedValue(TVRef, r, c);
}

bool TParseFormulaHandler::SaveToStream(QIODevice &Stream)
{
    TBinaryWriter w(Stream);
    const auto n = int32_t(fTranslated_Strings.size());
    if (n == 0 || n != fOriginal_Strings.size()) {
        w.i32(0);
        return w.ok() && n == 0;
    }
    w.i32(n);
    for (const QString &formula : fTranslated_Strings)
        WriteShortString(w, To8Bit(formula));
    for (const QString &formula : fOriginal_Strings)
        WriteShortString(w, To8Bit(formula));
    return w.ok();
}

bool TParseFormulaHandler::ReadFromStream(QIODevice &Stream)
{
    ClearFormulas();
    fNewStringAdded = false;
    TBinaryReader r(Stream);
    const int32_t n = r.i32();
    if (!r.ok() || n < 0)
        return false;
    // Each formula takes at least the two length bytes of its strings.
    if (!r.need(qint64(n) * 2))
        return false;
    QStringList translated;
    QStringList original;
    QByteArray bytes;
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadShortString(r, bytes))
            return false;
        translated.append(From8Bit(bytes));
    }
    for (int32_t i = 0; i < n; ++i) {
        if (!ReadShortString(r, bytes))
            return false;
        original.append(From8Bit(bytes));
    }
    fTranslated_Strings = std::move(translated);
    fOriginal_Strings = std::move(original);
    return true;
}

void TParseFormulaHandler::MatchTo(const TGrid_header_array &headings)
{
    bool removed = false;
    for (qsizetype i = 0; i < fOriginal_Strings.size();) {
        const QString &formula = fOriginal_Strings.at(i);
        const bool named = std::any_of(headings.begin(), headings.end(), [&formula](const grid_head_type32 &h) {
            return h.IsComputed != 0 && h.Caption == formula;
        });
        if (named) {
            fOriginal_Strings.removeAt(i);
            fTranslated_Strings.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    // The sub-parsers follow the formula numbers, which have moved.
    if (removed)
        SubParseList.clear();
    Global_Update_Parser = false;
}

void TParseFormulaHandler::ReportError(int16_t n, const QString &problem)
{
    const QString formula = fTypedString ? *fTypedString : fOriginal_Strings.value(fcurrent_string_num);
    QString text = Format(_MVXWontWork, {formula}) + u'\r';
    if (!problem.isEmpty())
        text += QStringLiteral(" - ") + problem + QStringLiteral(" - ");
    switch (n) {
    case peMissingBracket: text += _MVMissingBracket; break;
    case peInvalidCharacter: text += _MVInvalidCharacter; break;
    case peInvalidNumber: text += _MVInvalidNumber; break;
    case peOperatorExpected: text += _MVOperatorExpected; break;
    case peNumberExpected: text += _MVNumberExpected; break;
    case peTooLong: text += FormulaTooLong; break;
    case peQuotesForColumnNamesOnly: text += _MVQuotesForColumnNamesOnly; break;
    default: break;
    }
    throw EParseError(text);
}

void TParseFormulaHandler::ClearFormulas()
{
    SubParseList.clear();
    fOriginal_Strings.clear();
    fTranslated_Strings.clear();
}
