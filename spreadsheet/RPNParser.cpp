/*
 * Turns formula text into reverse Polish tokens in four passes that must run in the order Parse
 * calls them. Cutting fills FIn and hands each new token to the hook at once, because telling a
 * sign from a subtraction depends on the type the hook gave the token before it. External names
 * used as calls are then rewritten inside FIn, the conversion moves tokens from FIn to FOut, and a
 * last walk over FOut checks operand counts and measures subtrees. Malformed input ends in an
 * exception, which can leave FOut half filled.
 */
#include "spreadsheet/RPNParser.h"

#include "outside/rtl_exceptions.h"

#include <QRegularExpression>

namespace {

bool isOperatorText(const TToken &AToken, const char *AText)
{
    return AToken.TokenType == ttOperator && AToken.Value == AText;
}

// CutTokens passes an ArgCounter of 1 for a "+" or "-" that has no left operand; two-operand
// operators carry 0.
bool isSign(const TToken &AToken) { return AToken.TokenType == ttOperator && AToken.ArgCounter == 1; }

// Digits (with a decimal point) and an "E": the start of a number whose
// exponent has a sign.
bool exponentStart(const QByteArray &AText)
{
    // Matches "1E", "2.5e" and ".5E" but not "A1E", so a "-" after a cell or name ending in E
    // still cuts.
    static const QRegularExpression mantissa(QStringLiteral("^([0-9]+([.,][0-9]*)?|[.,][0-9]+)[eE]$"));
    return mantissa.match(QString::fromLatin1(AText.trimmed())).hasMatch();
}

[[noreturn]] void raiseBadFormula() { throw Exception(QStringLiteral("Invalid formula")); }

}  // namespace

// Drops the tokens alone; the separators, quotes and hook stay as they were set.
void TRPNParser::Clear()
{
    FIn.clear();
    FOut.clear();
}

void TRPNParser::Parse(const QByteArray &AExpression, const QList<QByteArray> &ASeparators, char AStringQuote,
                       char AListSeparator)
{
    // Also throws away what an earlier call left behind when it raised halfway.
    Clear();
    FExpression = AExpression;
    FSeparators = ASeparators;
    FStringQuote = AStringQuote;
    FNameQuote = '\'';
    FListSeparator = AListSeparator;
    CutTokens();
    RewriteUserFunctions();
    ConvertToRPN();
    MeasureSubtrees();
}

void TRPNParser::MakeToken(QByteArray AText, int32_t AArgCounter)
{
    AText = AText.trimmed();
    // Blank text makes no token, so callers may flush whatever they collected without testing it
    // first.
    if (AText.isEmpty())
        return;
    auto token = std::make_unique<TToken>();
    token->Value = AText;
    token->ArgCounter = AArgCounter;
    FIn.push_back(std::move(token));
    // The hook gets the token already in FIn, with Value and ArgCounter set, and decides its type,
    // kind and priority.
    if (FOnParseToken)
        FOnParseToken(*FIn.back());
}

void TRPNParser::CutTokens()
{
    const QByteArray &text = FExpression;
    QByteArray current;
    bool inString = false;
    bool inName = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // Inside a string or a quoted name, separators are ordinary characters.
        if (inString || inName || !IsSeparator(QByteArray(1, ch))) {
            if (ch == FStringQuote && !inName) {
                current += ch;
                if (inString && i + 1 < text.size() && text[i + 1] == FStringQuote) {
                    // A doubled quote inside a string stands for one quote.
                    current += ch;
                    ++i;
                    continue;
                }
                // A closing quote ends the string token at once; an opening quote falls through
                // and keeps collecting.
                if (inString) {
                    MakeToken(current);
                    current.clear();
                }
                inString = !inString;
            } else if (ch == FNameQuote && !inString) {
                // The quotes stay in the text and end no token, so 'My Sheet'!A1 comes out whole.
                // A doubled name quote toggles twice and leaves the state unchanged.
                current += ch;
                // A ":" becomes a token of its own just where nothing has been collected before
                // it, as in "(A1):B2". In "A1:B2" it is part of the one operand.
                inName = !inName;
            } else if (ch == ':' && !inString && !inName && current.trimmed().isEmpty()) {
                MakeToken(QByteArray(1, ch));
                current.clear();
            } else {
                current += ch;
            }
            continue;
        }
        if ((ch == '+' || ch == '-') && exponentStart(current)) {
            // The sign of a number's exponent ("1E-6"), not an operator.
            current += ch;
            continue;
        }
        MakeToken(current);
        current = QByteArray(1, ch);
        // Takes two-character operators whole: "<=" is one token if the separator list holds that
        // pair.
        if (i + 1 < text.size() && IsSeparator(current + text[i + 1])) {
            current += text[i + 1];
            ++i;
        }
        if (current == "+" || current == "-") {
            // A sign where no operand can end: at the start, after "(", a
            // list separator or another operator (but ")").
            const TToken *previous = FIn.empty() ? nullptr : FIn.back().get();
            const bool sign = !previous || previous->TokenType == ttArgSeparator ||
                              (previous->TokenType == ttOperator && previous->Value != ")");
            MakeToken(current, sign ? 1 : 0);
        } else if (current.size() == 1 && current[0] == FListSeparator && i + 1 < text.size() &&
                   (text[i + 1] == ')' || text[i + 1] == FListSeparator)) {
            MakeToken(current);
            MakeToken("<MISARG>");
        } else {
            MakeToken(current);
        }
        current.clear();
    }
    // The rest of the text, including a string left unclosed, forms the last token.
    MakeToken(current);
}

// Turns Name(1) into <UDF>(Name,1), and Name() into <UDF>(Name). The inserted tokens don't pass
// through the hook, so their types are set here by hand. The moved name is then followed by a
// separator or ")", not "(", so the loop doesn't rewrite it again.
void TRPNParser::RewriteUserFunctions()
{
    for (size_t i = 0; i + 1 < FIn.size(); ++i) {
        if (FIn[i]->TokenType != ttOperand || FIn[i]->TokenSubtype != okExternalName ||
            !isOperatorText(*FIn[i + 1], "("))
            continue;
        auto call = std::make_unique<TToken>();
        call->TokenType = ttFunction;
        call->Value = "<UDF>";
        std::unique_ptr<TToken> name = std::move(FIn[i]);
        FIn[i] = std::move(call);
        FIn.insert(FIn.begin() + qsizetype(i) + 2, std::move(name));
        // The name is the first argument of the call.
        if (i + 3 < FIn.size() && !isOperatorText(*FIn[i + 3], ")")) {
            auto separator = std::make_unique<TToken>();
            separator->TokenType = ttArgSeparator;
            separator->Value = QByteArray(1, FListSeparator);
            FIn.insert(FIn.begin() + qsizetype(i) + 3, std::move(separator));
        }
    }
}

// Operators and open parentheses wait on one stack, calls not yet closed on the other. For
// example, (1+2)*3 comes out as 1 2 + ) 3 *.
void TRPNParser::ConvertToRPN()
{
    std::vector<std::unique_ptr<TToken>> operators;
    std::vector<std::unique_ptr<TToken>> functions;
    auto openFunction = [&functions]() { return functions.empty() ? nullptr : functions.back().get(); };
    auto popOperator = [&]() {
        FOut.push_back(std::move(operators.back()));
        operators.pop_back();
    };
    for (std::unique_ptr<TToken> &owned : FIn) {
        TToken &token = *owned;
        switch (token.TokenType) {
        case ttOperator:
            // BraceCounter counts the parentheses open within the innermost call, so the ")" that
            // brings it back to 0 is the call's own. In SUM((1+2),3) it goes 1, 2, 1, 0.
            if (token.Value == "(") {
                if (TToken *function = openFunction())
                    ++function->BraceCounter;
                operators.push_back(std::move(owned));
            } else if (token.Value == ")") {
                while (!operators.empty() && operators.back()->Value != "(")
                    popOperator();
                if (operators.empty())
                    raiseBadFormula();
                operators.pop_back();
                TToken *function = openFunction();
                if (function && --function->BraceCounter == 0) {
                    FOut.push_back(std::move(functions.back()));
                    functions.pop_back();
                } else {
                    // A grouping parenthesis is kept as a one-operand token after its contents, so
                    // the brackets survive in the output.
                    FOut.push_back(std::move(owned));
                }
            } else {
                // A sign belongs to the operand after it and pops nothing.
                if (!isSign(token)) {
                    // Equal priority pops too, so 5-2-1 groups from the left as 5 2 - 1 -. Nothing
                    // here stops at "(", so the hook must give "(" a lower priority than the
                    // two-operand operators.
                    while (!operators.empty() && operators.back()->Priority >= token.Priority)
                        popOperator();
                }
                operators.push_back(std::move(owned));
            }
            break;
        case ttFunction:
            // A nested call counts as an argument of the call around it.
            if (TToken *function = openFunction())
                function->HaveArgs = true;
            token.ArgCounter = 0;
            token.BraceCounter = 0;
            token.HaveArgs = false;
            functions.push_back(std::move(owned));
            break;
        case ttOperand:
            if (TToken *function = openFunction())
                function->HaveArgs = true;
            FOut.push_back(std::move(owned));
            break;
        case ttArgSeparator:
            if (TToken *function = openFunction())
                ++function->ArgCounter;
            // Finishes the argument's pending operators; the "(" stays for the next argument.
            while (!operators.empty() && operators.back()->Value != "(")
                popOperator();
            break;
        }
    }
    FIn.clear();
    while (!operators.empty()) {
        // A parenthesis left open.
        if (operators.back()->Value == "(")
            raiseBadFormula();
        popOperator();
    }
    // Calls that no ")" closed, such as a function without parentheses, go last.
    while (!functions.empty()) {
        FOut.push_back(std::move(functions.back()));
        functions.pop_back();
    }
}

void TRPNParser::MeasureSubtrees()
{
    // Also checks that every operator and function finds its operands, so
    // text such as "1+" or "SUM(,1)" fails instead of writing a damaged
    // formula.
    int64_t depth = 0;
    for (size_t i = 0; i < FOut.size(); ++i) {
        TToken &token = *FOut[i];
        int32_t operands = 0;
        if (token.TokenType == ttOperator)
            operands = isSign(token) || token.Value == ")" || token.Value == "(" ? 1 : 2;
        else if (token.TokenType == ttFunction)
            operands = token.HaveArgs ? token.ArgCounter + 1 : 0;
        if (depth < operands)
            raiseBadFormula();
        // A token takes its operands off the imagined stack and leaves one result. For 1 2 + the
        // depth goes 1, 2, 1.
        depth += 1 - operands;
        token.SubtreeTokens = 1;
        int64_t j = int64_t(i) - 1;
        // Operand subtrees lie end to end just before their operator, so each step back jumps over
        // one whole subtree. In 1 2 + ) the "+" measures 3 tokens and the ")" 4.
        for (int32_t k = 0; k < operands && j >= 0; ++k) {
            token.SubtreeTokens += FOut[size_t(j)]->SubtreeTokens;
            j -= FOut[size_t(j)]->SubtreeTokens;
        }
        if (isOperatorText(token, ":")) {
            // Marks the ":" itself and everything below it.
            for (int64_t k = int64_t(i); k > int64_t(i) - token.SubtreeTokens && k >= 0; --k)
                FOut[size_t(k)]->RefRequired = true;
        }
    }
    // One result must remain: "(1)(2)" leaves two and raises. An empty formula passes with no
    // tokens.
    if (depth != 1 && !FOut.empty())
        raiseBadFormula();
}
