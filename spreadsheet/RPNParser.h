#pragma once
// The first layer of the formula compiler: formula text cut into tokens and
// put into reverse Polish order with an operator stack and a function
// stack. What each token means is decided by the token classifier that the
// caller hooks in (OnParseToken); the order of the output is decided here.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "spreadsheet/XLSLinkTable.h"

enum TTokenType : uint8_t { ttOperator, ttFunction, ttOperand, ttArgSeparator };

// Operand kinds of a token.
enum TOperandKind : int32_t {
    okNone = 0,
    okNumber = 1,
    okCellRef = 2,
    okArea = 3,
    okString = 4,
    ok3dCell = 5,
    ok3dArea = 6,
    okBoolean = 7,
    okName = 8,
    okExternalName = 9,
    okExternal3dCell = 10,
    okExternal3dArea = 11,
    okMissingArg = 12,
    ok3dCellMsheet = 13,
};

struct TToken {
    TTokenType TokenType = ttOperand;
    int32_t TokenSubtype = okNone;
    // As cut from the formula; strings keep their quotes.
    QByteArray Value;
    int32_t Priority = 0;
    // Operators: 1 for a sign; functions: argument separators seen.
    int32_t ArgCounter = 0;
    int32_t BraceCounter = 0;
    bool HaveArgs = false;
    // In the operand tree of a ":" range operator.
    bool RefRequired = false;
    int32_t SubtreeTokens = 1;
    double Number = 0;
    bool Boolean = false;
    TXLSLinkParameters Link;
    QByteArray RawData;
};

using TTokenProc = std::function<void(TToken &AToken)>;

class TRPNParser {
public:
    TRPNParser() = default;
    TRPNParser(const TRPNParser &) = delete;
    TRPNParser &operator=(const TRPNParser &) = delete;

    void SetOnParseToken(TTokenProc AProc) { FOnParseToken = std::move(AProc); }
    // The texts that end a token: the operators but ":" and the list
    // separator. A parenthesis left open or closing nothing, and an
    // operator or function without its operands, raise Exception.
    void Parse(const QByteArray &AExpression, const QList<QByteArray> &ASeparators, char AStringQuote,
               char AListSeparator);
    void Clear();
    int32_t OutTokensCount() const { return static_cast<int32_t>(FOut.size()); }
    TToken &OutToken(int32_t Index) { return *FOut[size_t(Index)]; }

private:
    void CutTokens();
    void MakeToken(QByteArray AText, int32_t AArgCounter = 0);
    void RewriteUserFunctions();
    void ConvertToRPN();
    void MeasureSubtrees();

    bool IsSeparator(const QByteArray &AText) const { return FSeparators.contains(AText); }

    QByteArray FExpression;
    QList<QByteArray> FSeparators;
    char FStringQuote = '"';
    char FNameQuote = '\'';
    char FListSeparator = ',';
    std::vector<std::unique_ptr<TToken>> FIn;
    std::vector<std::unique_ptr<TToken>> FOut;
    TTokenProc FOnParseToken;
};
