/*
 * Compiles the text of a formula into the binary tokens of the file format. Parse and
 * ParseForSharedFormula set the mode and base cell, then Compile runs FParser, which calls back
 * ClassifyToken to give a token its type, subtype and value. TokenBytes later picks the encoding
 * by that type and subtype, and Compile joins the pieces in the parser's output order. The
 * function table serves both steps: a name found there makes a token a function, and its row
 * supplies the code written. A std::exception raised on the way leaves Compile as an EXLSError
 * that carries the whole formula.
 */
#include "spreadsheet/XLSFormula.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSTokenIds.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

#include <QHash>
#include <QRegularExpression>

#include <cstring>

namespace {

// ROUNDUP, ROUNDDOWN, FLOOR and CEILING take two arguments in the file
// format; a fixed-count call of them carries two.
const TXLSFunctionRec kFunctions[kXLSFunctionCount] = {
    {"IF", 1, 3},          {"ISERROR", 3, 1},     {"AND", 36, -1},        {"OR", 37, -1},
    {"NOT", 38, 1},        {"COUNT", 0, -1},      {"SUM", 4, -1},         {"AVERAGE", 5, -1},
    {"MIN", 6, -1},        {"MAX", 7, -1},        {"ROW", 8, -1},         {"COLUMN", 9, -1},
    {"NPV", 11, -1},       {"STDEV", 12, -1},     {"PRODUCT", 183, -1},   {"SUMPRODUCT", 228, -1},
    {"FREQUENCY", 252, 2}, {"SUMSQ", 321, -1},    {"SUMX2MY2", 304, -1},  {"SUMX2PY2", 305, -1},
    {"SUMXMY2", 303, -1},  {"SUMIF", 345, -1},    {"SIN", 15, 1},         {"COS", 16, 1},
    {"TAN", 17, 1},        {"ATAN", 18, 1},       {"SQRT", 20, 1},        {"EXP", 21, 1},
    {"LN", 22, 1},         {"LOG10", 23, 1},      {"ABS", 24, 1},         {"INT", 25, 1},
    {"SIGN", 26, 1},       {"ROUND", 27, 2},      {"LOOKUP", 28, -1},     {"INDEX", 29, -1},
    {"REPT", 30, 2},       {"MID", 31, 3},        {"LEN", 32, 1},         {"VALUE", 33, 1},
    {"MOD", 39, 2},        {"DSUM", 41, 3},       {"VAR", 46, -1},        {"DATE", 65, 3},
    {"TIME", 66, 3},       {"DAY", 67, 1},        {"MONTH", 68, 1},       {"YEAR", 69, 1},
    {"WEEKDAY", 70, 1},    {"HOUR", 71, 1},       {"MINUTE", 72, 1},      {"SECOND", 73, 1},
    {"NOW", 74, 0},        {"HLOOKUP", 101, 4},   {"VLOOKUP", 102, 4},    {"LOWER", 112, 1},
    {"UPPER", 113, 1},     {"PROPER", 114, 1},    {"LEFT", 115, 2},       {"RIGHT", 116, 2},
    {"TRIM", 118, 1},      {"REPLACE", 119, 4},   {"SUBSTITUTE", 120, 4}, {"ISERR", 126, 1},
    {"ISTEXT", 127, 1},    {"ISNUMBER", 128, 1},  {"ISBLANK", 129, 1},    {"COUNTA", 169, -1},
    {"TRUNC", 197, 1},     {"ROUNDUP", 212, 2},   {"ROUNDDOWN", 213, 2},  {"TODAY", 221, 0},
    {"FLOOR", 285, 2},     {"CEILING", 288, 2},   {"CONCATENATE", 336, -1}, {"SUBTOTAL", 344, 2},
    {"COUNTBLANK", 347, 1}, {"<UDF>", 255, -1},
};

// The token stores its character count in a single byte, so 255 is the most it can hold.
constexpr int32_t kMaxStringConstant = 255;

// Looks at the first character only, so "<=" and "<>" get 35 just as "<" does. Empty or unknown
// text gives 0.
int32_t operatorPriority(const QByteArray &AText)
{
    switch (AText.isEmpty() ? '\0' : AText[0]) {
    case '(':
        return 20;
    case ')':
        return 30;
    case '<':
    case '=':
    case '>':
        return 35;
    case ':':
        return 36;
    case '&':
    case '+':
    case '-':
        return 40;
    case '*':
        return 45;
    case '/':
        return 50;
    default:
        return 0;
    }
}

// The run-time library's text-to-float: digits with the settings' decimal
// separator and an exponent.
bool textToFloat(const QByteArray &AText, double &AValue)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    QByteArray text = AText;
    if (separator != QLatin1Char('.')) {
        if (text.contains('.'))
            return false;
        text.replace(char(separator.unicode()), '.');
    }
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!number.match(QString::fromLatin1(text)).hasMatch())
        return false;
    bool ok = false;
    AValue = text.toDouble(&ok);
    return ok;
}

// A link type without an operand kind gives okNone, which TokenBytes rejects as a bad formula.
int32_t kindOfLink(TXLSLinkType AType)
{
    switch (AType) {
    case tlLocalRef:
        return okCellRef;
    case tlLocalRect:
        return okArea;
    case tl3dRef:
        return ok3dCell;
    case tl3dRefMsheet:
        return ok3dCellMsheet;
    case tl3dRect:
        return ok3dArea;
    case tlName:
        return okName;
    case tlExternalName:
        return okExternalName;
    case tlExternal3dRef:
        return okExternal3dCell;
    case tlExternal3dRect:
        return okExternal3dArea;
    default:
        return okNone;
    }
}

// The bits mark what is relative, the reverse of the arguments: $A$1 gives 0, A$1 only the column
// bit, and A1 both.
uint8_t cellFlags(bool ARowAbsolute, bool AColumnAbsolute)
{
    return uint8_t((ARowAbsolute ? 0 : kPtgRowRelative) | (AColumnAbsolute ? 0 : kPtgColumnRelative));
}

// A reference's column byte, then the byte of its flags.
void putColumn(QByteArray &ABytes, uint8_t AColumn, bool ARowAbsolute, bool AColumnAbsolute)
{
    ABytes.append(char(AColumn));
    ABytes.append(char(cellFlags(ARowAbsolute, AColumnAbsolute)));
}

QByteArray numberBytes(double AValue)
{
    QByteArray bytes(1, char(ptgNum));
    char raw[8];
    // Copies the double in the host's byte order, which therefore has to be little-endian like the
    // file.
    std::memcpy(raw, &AValue, 8);
    bytes.append(raw, 8);
    return bytes;
}

QByteArray booleanBytes(bool AValue)
{
    QByteArray bytes(1, char(ptgBool));
    bytes.append(char(AValue ? 1 : 0));
    return bytes;
}

// A string token from its quoted text, a doubled quote inside standing for
// one; written as UTF-16.
QByteArray stringBytes(const QByteArray &AQuoted)
{
    // Expects the surrounding quotes that ClassifyToken has checked for. The quoted text "a""b"
    // becomes a"b and counts as 3 characters.
    QByteArray inner = AQuoted.mid(1, AQuoted.size() - 2);
    inner.replace("\"\"", "\"");
    const QString text = AnsiToWide(inner);
    // The limit applies after unquoting and conversion, to the UTF-16 units that are actually
    // written.
    if (text.size() > kMaxStringConstant)
        throw EXLSError(EXLS_FMLASTRINGTOOLONG);
    QByteArray bytes;
    bytes.append(char(ptgStr));
    bytes.append(char(text.size()));
    // This flag says that the characters follow as 16-bit units; WideToRawBytes has to match it.
    bytes.append(char(1));
    bytes.append(WideToRawBytes(text));
    return bytes;
}

// A cell on another sheet, as a reference (AReference) or a value.
QByteArray sheetCellBytes(const TXLSLinkParameters &ALink, bool AReference)
{
    // The value form of the token is the reference code plus kPtgValueClass; the layout after it
    // is the same for both.
    QByteArray bytes(1, char(AReference ? ptgRef3d : ptgRef3d + kPtgValueClass));
    putWord(bytes, ALink.ExternSheetIndex);
    putWord(bytes, ALink.RowFrom);
    putColumn(bytes, ALink.ColumnFrom, ALink.RowFromIsAbsolute, ALink.ColumnFromIsAbsolute);
    return bytes;
}

QByteArray sheetAreaBytes(const TXLSLinkParameters &ALink)
{
    QByteArray bytes(1, char(ptgArea3d));
    // Both rows come before both columns, and each column byte is followed by the flags of its own
    // corner.
    putWord(bytes, ALink.ExternSheetIndex);
    putWord(bytes, ALink.RowFrom);
    putWord(bytes, ALink.RowTo);
    putColumn(bytes, ALink.ColumnFrom, ALink.RowFromIsAbsolute, ALink.ColumnFromIsAbsolute);
    putColumn(bytes, ALink.ColumnTo, ALink.RowToIsAbsolute, ALink.ColumnToIsAbsolute);
    return bytes;
}

QByteArray nameBytes(const TXLSLinkParameters &ALink)
{
    QByteArray bytes(1, char(ptgName));
    putWord(bytes, ALink.NameIndex);
    // The zero word belongs to the token's fixed length; without it a reader would take the
    // following bytes for part of this token.
    putWord(bytes, 0);
    return bytes;
}

QByteArray externalNameBytes(const TXLSLinkParameters &ALink)
{
    QByteArray bytes(1, char(ptgNameX));
    putWord(bytes, ALink.ExternSheetIndex);
    putWord(bytes, ALink.NameIndex);
    putWord(bytes, 0);
    return bytes;
}

}  // namespace

const TXLSFunctionRec *XLSFunctions() { return kFunctions; }

int32_t XLSFunctionRowByName(const QByteArray &AName)
{
    // Filled from the last row to the first, so that the first row wins if a name occurs twice, as
    // it does in the search by code. Names match in upper case only, so callers convert first.
    static const QHash<QByteArray, int32_t> rows = [] {
        QHash<QByteArray, int32_t> byName;
        for (int32_t i = kXLSFunctionCount - 1; i >= 0; --i)
            byName.insert(kFunctions[i].Name, i);
        return byName;
    }();
    return rows.value(AName, -1);
}

// Returns the row, not the code: code 4 gives row 6, SUM. An unknown code gives -1.
int32_t XLSFunctionRowByCode(int32_t ACode)
{
    for (int32_t i = 0; i < kXLSFunctionCount; ++i) {
        if (kFunctions[i].Code == ACode)
            return i;
    }
    return -1;
}

const QList<QByteArray> &XLSOperators()
{
    static const QList<QByteArray> operators = {"(", ")", "+", "-", "*", "/", "<", "<=", "=", ">=", ">", "<>", "&", ":"};
    return operators;
}

TXLSFormulaParser::TXLSFormulaParser(TXLSLinkTable *ALinkTable) : FLinkTable(ALinkTable)
{
    // The callback holds this, so the object must stay at its address for as long as FParser may
    // call it.
    FParser.SetOnParseToken([this](TToken &AToken) { ClassifyToken(AToken); });
}

QByteArray TXLSFormulaParser::Parse(const QByteArray &AFormula)
{
    // Resets what an earlier ParseForSharedFormula left behind, so that references are written
    // with their own rows and columns again.
    FBaseRow = 0;
    FBaseColumn = 0;
    FSharedFormulaParse = false;
    return Compile(AFormula);
}

// Relative references are written as distances from the base cell, so the same bytes can serve
// each cell that shares the formula.
QByteArray TXLSFormulaParser::ParseForSharedFormula(const QByteArray &AFormula, uint16_t ABaseRow, uint8_t ABaseColumn)
{
    FBaseRow = ABaseRow;
    FBaseColumn = ABaseColumn;
    FSharedFormulaParse = true;
    return Compile(AFormula);
}

QByteArray TXLSFormulaParser::Compile(const QByteArray &AFormula)
{
    try {
        // The leading "=" is optional. A blank text or a lone "=" gives empty bytes and no error.
        QByteArray text = AFormula.trimmed();
        if (text.startsWith('='))
            text.remove(0, 1);
        if (text.isEmpty())
            return QByteArray();
        QList<QByteArray> separators = XLSOperators();
        // ":" is not handed over as a separator, so "A1:B2" can reach ClassifyToken in one piece
        // and be read as an area by the link table. It stays in XLSOperators, where ClassifyToken
        // still knows it as an operator.
        separators.removeAll(":");
        const char listSeparator = XLSListSeparator();
        separators.append(QByteArray(1, listSeparator));
        FParser.Parse(text, separators, '"', listSeparator);
        // The bytes of the tokens are made before any are joined, because a wrapped run is
        // preceded by its length.
        for (int32_t i = 0; i < FParser.OutTokensCount(); ++i)
            FParser.OutToken(i).RawData = TokenBytes(FParser.OutToken(i));
        // A run of tokens under a ":" that an ordinary token follows is
        // wrapped as a memory function of its length.
        QByteArray result;
        QByteArray run;
        for (int32_t i = 0; i < FParser.OutTokensCount(); ++i) {
            const TToken &token = FParser.OutToken(i);
            if (token.RefRequired) {
                run += token.RawData;
                continue;
            }
            // A run of 11 bytes, for example, comes out as ptgMemFunc, the word 11 and the run
            // itself, 14 bytes in all. The length word covers the run alone, not the three bytes
            // before it.
            if (!run.isEmpty()) {
                result.append(char(ptgMemFunc));
                putWord(result, uint16_t(run.size()));
                result += run;
                run.clear();
            }
            result += token.RawData;
        }
        FParser.Clear();
        // A run that reaches the end of the formula has no ordinary token after it and is appended
        // without the wrapper.
        return result + run;
    } catch (const std::exception &) {
        // The parser is emptied on failure as well, so no tokens are left over for the next
        // formula. The error raised here replaces the more specific one that was caught.
        FParser.Clear();
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AFormula);
    }
}

// The order of the tests decides what an ambiguous text is: a number, TRUE or a function name is
// recognised before the link table is asked, so a defined name spelled like a listed function is
// taken as the function. Operands keep the TokenType they arrive with and get only a subtype.
void TXLSFormulaParser::ClassifyToken(TToken &AToken)
{
    const QByteArray &text = AToken.Value;
    const QByteArray upper = text.toUpper();
    if (text.size() == 1 && text[0] == XLSListSeparator()) {
        AToken.TokenType = ttArgSeparator;
    } else if (XLSOperators().contains(upper)) {
        AToken.TokenType = ttOperator;
        AToken.Priority = operatorPriority(upper);
    } else if (textToFloat(text, AToken.Number)) {
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        AToken.TokenSubtype = okNumber;
    } else if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) {
        AToken.TokenSubtype = okString;
    } else if (upper == "TRUE" || upper == "FALSE") {
        AToken.TokenSubtype = okBoolean;
        AToken.Boolean = upper == "TRUE";
    } else if (text == "<MISARG>") {
        AToken.TokenSubtype = okMissingArg;
    } else if (XLSFunctionRowByName(upper) >= 0) {
        AToken.TokenType = ttFunction;
    } else {
        // What is left can only be a reference or a name. Without a link table neither can be
        // resolved, so such a text is a bad formula.
        AToken.Link.LinkText = AnsiToWide(text);
        if (!FLinkTable || !FLinkTable->ParseLinkText(AToken.Link))
            throw EXLSError::CreateWithText(EXLS_BADFORMULA, text);
        AToken.TokenSubtype = kindOfLink(AToken.Link.LinkType);
    }
}

QByteArray TXLSFormulaParser::CellBytes(uint8_t AToken, uint16_t ARow, uint8_t AColumn, bool ARowAbsolute,
                                        bool AColumnAbsolute, bool AShared) const
{
    QByteArray bytes(1, char(AToken));
    // The distance from the base wraps round: row 3 with base row 5 gives 0xFFFE, and column 1
    // with base column 2 gives 0xFF. An absolute row or column keeps its own number even in a
    // shared formula.
    putWord(bytes, AShared && !ARowAbsolute ? uint16_t(ARow - FBaseRow) : ARow);
    putColumn(bytes, AShared && !AColumnAbsolute ? uint8_t(AColumn - FBaseColumn) : AColumn, ARowAbsolute,
              AColumnAbsolute);
    return bytes;
}

QByteArray TXLSFormulaParser::TokenBytes(const TToken &AToken) const
{
    // Operators and functions are dealt with first because their subtype is not set by
    // ClassifyToken. An argument separator that is still in the output fails the operand test
    // below.
    if (AToken.TokenType == ttOperator)
        return OperatorBytes(AToken);
    if (AToken.TokenType == ttFunction)
        return FunctionBytes(AToken);
    if (AToken.TokenType != ttOperand)
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AToken.Value);
    switch (AToken.TokenSubtype) {
    case okNumber:
        return numberBytes(AToken.Number);
    case okString:
        return stringBytes(AToken.Value);
    case okBoolean:
        return booleanBytes(AToken.Boolean);
    case okMissingArg:
        return QByteArray(1, char(ptgMissArg));
    case okCellRef:
        return CellReferenceBytes(AToken);
    case okArea:
        return AreaReferenceBytes(AToken);
    case ok3dCell:
    case okExternal3dCell:
    case ok3dCellMsheet:
        // An ok3dCellMsheet token is written as a reference even where a value would do; the other
        // two kinds follow RefRequired.
        return sheetCellBytes(AToken.Link, AToken.RefRequired || AToken.TokenSubtype == ok3dCellMsheet);
    case ok3dArea:
    case okExternal3dArea:
        return sheetAreaBytes(AToken.Link);
    case okName:
        return nameBytes(AToken.Link);
    case okExternalName:
        return externalNameBytes(AToken.Link);
    default:
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AToken.Value);
    }
}

QByteArray TXLSFormulaParser::OperatorBytes(const TToken &AToken) const
{
    static const QHash<QByteArray, char> codes = {
        {"+", ptgAdd},  {"-", ptgSub}, {"*", ptgMul},  {"/", ptgDiv},     {"&", ptgConcat},
        {"<", ptgLT},   {"<=", ptgLE}, {"=", ptgEQ},   {">=", ptgGE},     {">", ptgGT},
        {"<>", ptgNE},  {":", ptgRange}, {"(", ptgParen}, {")", ptgParen}};
    char code = codes.value(AToken.Value, 0);
    // With one operand a sign is unary: "-A1" ends in ptgUminus, while "A1-B1" ends in ptgSub. "+"
    // works the same way.
    if (AToken.ArgCounter == 1 && (AToken.Value == "+" || AToken.Value == "-"))
        code = AToken.Value == "+" ? ptgUplus : ptgUminus;
    if (code == 0)
        throw EXLSError::CreateWithText(EXLS_BADFORMULA, AToken.Value);
    return QByteArray(1, code);
}

QByteArray TXLSFormulaParser::FunctionBytes(const TToken &AToken) const
{
    // The token still has the spelling of the formula, so "sum" has to be converted before the
    // lookup.
    const int32_t row = XLSFunctionRowByName(AToken.Value.toUpper());
    if (row < 0)
        throw EXLSError::CreateFmt(EXLS_BADFORMULAFUNCTION, {AnsiToWide(AToken.Value)});
    QByteArray bytes;
    bytes.append(char(AToken.RefRequired ? ptgFuncVar : ptgFuncVar + kPtgValueClass));
    // ArgCounter is one less than the number of arguments: 2 is written as 3. HaveArgs tells a
    // call with empty brackets, written as 0, from a call with one argument, where ArgCounter is 0
    // too. The argument count in kFunctions is not compared with it.
    bytes.append(char(AToken.HaveArgs ? AToken.ArgCounter + 1 : 0));
    putWord(bytes, uint16_t(kFunctions[row].Code));
    return bytes;
}

QByteArray TXLSFormulaParser::CellReferenceBytes(const TToken &AToken) const
{
    const TXLSLinkParameters &link = AToken.Link;
    // One relative part is enough for the shared form; a fully absolute $A$1 stays a plain ptgRef
    // even in a shared formula.
    const bool relative = !link.RowFromIsAbsolute || !link.ColumnFromIsAbsolute;
    const bool asShared = FSharedFormulaParse && relative;
    const uint8_t token = uint8_t((asShared ? ptgRefN : ptgRef) + (AToken.RefRequired ? 0 : kPtgValueClass));
    return CellBytes(token, link.RowFrom, link.ColumnFrom, link.RowFromIsAbsolute, link.ColumnFromIsAbsolute,
                     asShared);
}

QByteArray TXLSFormulaParser::AreaReferenceBytes(const TToken &AToken) const
{
    const TXLSLinkParameters &link = AToken.Link;
    const bool relative = !link.RowFromIsAbsolute || !link.ColumnFromIsAbsolute || !link.RowToIsAbsolute ||
                          !link.ColumnToIsAbsolute;
    const bool asShared = FSharedFormulaParse && relative;
    // An area of one cell is written as that cell.
    if (link.RowFrom == link.RowTo && link.ColumnFrom == link.ColumnTo)
        return CellBytes(asShared ? ptgRefN : ptgRef, link.RowFrom, link.ColumnFrom, link.RowFromIsAbsolute,
                         link.ColumnFromIsAbsolute, asShared);
    QByteArray bytes(1, char(asShared ? ptgAreaN : ptgArea));
    // Each of the four coordinates is decided by its own flag: with base row 4, an absolute row 2
    // and a relative row 9 are written as 2 and 5.
    putWord(bytes, asShared && !link.RowFromIsAbsolute ? uint16_t(link.RowFrom - FBaseRow) : link.RowFrom);
    putWord(bytes, asShared && !link.RowToIsAbsolute ? uint16_t(link.RowTo - FBaseRow) : link.RowTo);
    putColumn(bytes, asShared && !link.ColumnFromIsAbsolute ? uint8_t(link.ColumnFrom - FBaseColumn) : link.ColumnFrom,
              link.RowFromIsAbsolute, link.ColumnFromIsAbsolute);
    putColumn(bytes, asShared && !link.ColumnToIsAbsolute ? uint8_t(link.ColumnTo - FBaseColumn) : link.ColumnTo,
              link.RowToIsAbsolute, link.ColumnToIsAbsolute);
    return bytes;
}
