/*
 * Keeps the data validations of a sheet and converts each one to and from the body of a DV record.
 * The Add methods fill a TCellValidation and hand it to AddItem, which gives ownership to the
 * list. BuildDVRecord turns one validation into bytes, with its expressions compiled to tokens.
 * ReadDVRecord takes such a body apart through TDVReader and turns the tokens back into text with
 * TPtgParser. Both directions treat formulas as relative to the first cell of the first area, so
 * that area has to be known before a formula is handled.
 */
#include "spreadsheet/XLSCellValidation.h"

#include "spreadsheet/PtgParser.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFormula.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"

namespace {

// Shared by the three Add methods. It leaves InCellDropdown at its default of true, so the list
// variants set it afterwards. The result has exactly one area; further areas go in through
// Rects().
std::unique_ptr<TCellValidation> makeValidation(TCellValidationType AType, TCellValidationOperation AOperation,
                                                const QByteArray &AExpression1, const QByteArray &AExpression2,
                                                bool AAllowBlank, bool AShowInputMessage, bool AShowErrorMessage,
                                                TCellValidationErrorStyle AErrorStyle, const QString &AInputTitle,
                                                const QString &AInputMessage, const QString &AErrorTitle,
                                                const QString &AErrorMessage, int32_t AAreaRowFrom,
                                                int32_t AAreaRowTo, int32_t AAreaColumnFrom, int32_t AAreaColumnTo)
{
    auto validation = std::make_unique<TCellValidation>();
    validation->SetValidationType(AType);
    validation->SetValidationOperation(AOperation);
    validation->SetExpression1(AExpression1);
    validation->SetExpression2(AExpression2);
    validation->SetAllowBlank(AAllowBlank);
    validation->SetShowInputMessage(AShowInputMessage);
    validation->SetShowErrorMessage(AShowErrorMessage);
    validation->SetErrorStyle(AErrorStyle);
    validation->SetInputTitle(AInputTitle);
    validation->SetInputMessage(AInputMessage);
    validation->SetErrorTitle(AErrorTitle);
    validation->SetErrorMessage(AErrorMessage);
    validation->Rects().AddRect(AAreaRowFrom, AAreaRowTo, AAreaColumnFrom, AAreaColumnTo);
    return validation;
}

}  // namespace

TCellValidation *TCellValidations::AddValidation(TCellValidationType ValidationType, TCellValidationOperation Operation,
                                                 const QByteArray &Expression1, const QByteArray &Expression2,
                                                 bool AllowBlank, bool ShowInputMessage, bool ShowErrorMessage,
                                                 TCellValidationErrorStyle ErrorStyle, const QString &InputTitle,
                                                 const QString &InputMessage, const QString &ErrorTitle,
                                                 const QString &ErrorMessage, int32_t AreaRowFrom, int32_t AreaRowTo,
                                                 int32_t AreaColumnFrom, int32_t AreaColumnTo)
{
    // Both list types are refused before anything is built, so a refused call leaves the list as
    // it was.
    if (ValidationType == cvtInList)
        throw Exception(QStringLiteral("Use AddListValidation method for list validations."));
    if (ValidationType == cvtInExplicitList)
        throw Exception(QStringLiteral("Use AddExplicitListValidation method for list validations."));
    return AddItem(makeValidation(ValidationType, Operation, Expression1, Expression2, AllowBlank, ShowInputMessage,
                                  ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage,
                                  AreaRowFrom, AreaRowTo, AreaColumnFrom, AreaColumnTo));
}

TCellValidation *TCellValidations::AddListValidation(const QByteArray &ListAreaFormula, bool AllowBlank,
                                                     bool InCellDropdown, bool ShowInputMessage,
                                                     bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle,
                                                     const QString &InputTitle, const QString &InputMessage,
                                                     const QString &ErrorTitle, const QString &ErrorMessage,
                                                     int32_t AreaRowFrom, int32_t AreaRowTo, int32_t AreaColumnFrom,
                                                     int32_t AreaColumnTo)
{
    // The list's cells go into the first expression and the second stays empty. The formula text
    // is stored as given and is compiled only when the record is built.
    std::unique_ptr<TCellValidation> validation =
        makeValidation(cvtInList, cvoNone, ListAreaFormula, QByteArray(), AllowBlank, ShowInputMessage,
                       ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage, AreaRowFrom,
                       AreaRowTo, AreaColumnFrom, AreaColumnTo);
    validation->SetInCellDropdown(InCellDropdown);
    return AddItem(std::move(validation));
}

TCellValidation *TCellValidations::AddExplicitListValidation(
    const QByteArray &ListValues, const QByteArray &ListSeparator, bool AllowBlank, bool InCellDropdown,
    bool ShowInputMessage, bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle, const QString &InputTitle,
    const QString &InputMessage, const QString &ErrorTitle, const QString &ErrorMessage, int32_t AreaRowFrom,
    int32_t AreaRowTo, int32_t AreaColumnFrom, int32_t AreaColumnTo)
{
    // Works on a copy, so the caller's list keeps its own separators.
    QByteArray values = ListValues;
    // An empty pattern would put the separator between every character.
    if (!ListSeparator.isEmpty())
        values.replace(ListSeparator, QByteArray(1, XLSListSeparator()));
    // The values are stored without surrounding quotes; dvExpression adds those when the record is
    // written, and dvFormulaToText takes them off again on reading.
    std::unique_ptr<TCellValidation> validation =
        makeValidation(cvtInExplicitList, cvoNone, values, QByteArray(), AllowBlank, ShowInputMessage,
                       ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage, AreaRowFrom,
                       AreaRowTo, AreaColumnFrom, AreaColumnTo);
    validation->SetInCellDropdown(InCellDropdown);
    return AddItem(std::move(validation));
}

TCellValidation *TCellValidations::AddItem(std::unique_ptr<TCellValidation> V)
{
    // The vector holds pointers, so the returned address stays valid when the vector grows. The
    // list remains the owner, and callers must not delete the result.
    FValidations.push_back(std::move(V));
    return FValidations.back().get();
}

TCellValidation *TCellValidations::GetItem(int32_t Index) const
{
    if (Index < 0 || size_t(Index) >= FValidations.size())
        throw EListError(Index);
    return FValidations[size_t(Index)].get();
}

// ---------------------------------------------------------------------------
// DV record bodies

namespace {

// An empty text is written as one 8-bit zero character.
void putDVString(QByteArray &AOut, const QString &AText)
{
    // The bytes are a count of 1, a flags byte of 0 and one zero character. The length 4 is passed
    // explicitly because the literal contains zero bytes that would otherwise end it early.
    // TDVReader::String turns this form back into an empty text.
    if (AText.isEmpty()) {
        AOut.append("\x01\x00\x00\x00", 4);
        return;
    }
    // The count field has 16 bits, so a longer text is cut to 65535 UTF-16 units to keep the count
    // and the characters in step.
    const QString text = AText.left(0xFFFF);
    putWord(AOut, uint16_t(text.size()));
    // Flags bit 0 announces two-byte characters, which String tests when reading.
    AOut.append(char(1));
    AOut.append(WideToRawBytes(text));
}

uint32_t typeCode(TCellValidationType AType)
{
    // Indexed by TCellValidationType, so the order must follow the enum. Both list types have code
    // 3, and the explicit one adds bit 7: 3 | 0x80 = 0x83. From cvtIsDate on, the codes are one
    // below the enum value, for example cvtIsDate is 5 in the enum and 4 here.
    static const uint32_t codes[] = {0, 1, 2, 3, 0x83, 4, 5, 6, 7};
    return AType <= cvtCustomFormula ? codes[AType] : 0;
}

uint32_t operatorCode(TCellValidationOperation AOperation)
{
    // The file codes start at 0 for cvoBetween, one below the enum, so cvoLTE (8) becomes 7.
    // cvoNone also gives 0, so it can't be told from cvoBetween in the record, and reading gives
    // cvoBetween for both.
    return AOperation == cvoNone || AOperation > cvoLTE ? 0 : uint32_t(AOperation) - 1;
}

QByteArray dvExpression(const TCellValidation &AValidation, const QByteArray &AExpression)
{
    // An explicit list is compiled as a string literal, so it needs quotes at both ends: a,b
    // becomes "a,b". Quotes that are already there are not doubled. An empty list stays empty and
    // yields no tokens.
    QByteArray text = AExpression.trimmed();
    if (!text.isEmpty() && AValidation.ValidationType() == cvtInExplicitList) {
        if (!text.startsWith('"'))
            text.prepend('"');
        // The size test covers a text that is a single quote, which would otherwise count as both
        // the opening and the closing one.
        if (text.size() < 2 || !text.endsWith('"'))
            text.append('"');
    }
    return text;
}

// Little-endian fields; false once the body runs out.
class TDVReader {
public:
    // Keeps a reference to the body, not a copy, so the body must outlive the reader. Each
    // successful read moves the position forward.
    explicit TDVReader(const QByteArray &ABody) : FBody(ABody) {}
    bool Has(qsizetype ACount) const { return FBody.size() - FPosition >= ACount; }
    bool Word(uint16_t &AValue)
    {
        if (!Has(2))
            return false;
        // The uint8_t casts stop bytes of 0x80 and above from being sign-extended. The bytes 34 12
        // give 0x1234.
        AValue = uint16_t(uint8_t(FBody[FPosition]) | (uint8_t(FBody[FPosition + 1]) << 8));
        FPosition += 2;
        return true;
    }
    bool DWord(uint32_t &AValue)
    {
        uint16_t low = 0, high = 0;
        // Asking for all four bytes first means a rest of two or three bytes is not partly
        // consumed.
        if (!Has(4) || !Word(low) || !Word(high))
            return false;
        AValue = low | (uint32_t(high) << 16);
        return true;
    }
    bool Bytes(qsizetype ACount, QByteArray &ABytes)
    {
        if (!Has(ACount))
            return false;
        ABytes = FBody.mid(FPosition, ACount);
        FPosition += ACount;
        return true;
    }
    // A count, then when it is not 0 a flags byte and the characters:
    // UTF-16LE with bit 0, otherwise the low bytes of UTF-16 units.
    bool String(QString &AText)
    {
        uint16_t count = 0;
        if (!Word(count))
            return false;
        AText.clear();
        if (count == 0)
            return true;
        QByteArray flags, bytes;
        if (!Bytes(1, flags))
            return false;
        const bool wide = (flags[0] & 1) != 0;
        // The count is in characters, so a count of 3 takes 6 bytes when wide and 3 otherwise.
        if (!Bytes(wide ? qsizetype(count) * 2 : count, bytes))
            return false;
        AText = wide ? RawBytesToWide(bytes) : QString::fromLatin1(bytes);
        // A single 8-bit zero character is how putDVString writes an empty text.
        if (!wide && bytes == QByteArray(1, '\0'))
            AText.clear();
        return true;
    }
    bool Formula(QByteArray &ATokens)
    {
        uint16_t length = 0;
        QByteArray skipped;
        // The layout is a length word, two bytes that are skipped, then the tokens. The length
        // covers the tokens alone.
        return Word(length) && Bytes(2, skipped) && Bytes(length, ATokens);
    }

private:
    const QByteArray &FBody;
    qsizetype FPosition = 0;
};

QByteArray dvFormulaToText(const QByteArray &ATokens, TPtgParser &AParser, bool AStrict, uint16_t ASheetIndex,
                           uint16_t ARow, uint8_t AColumn, bool AExplicitList)
{
    if (ATokens.isEmpty())
        return QByteArray();
    QByteArray text;
    // A nonzero result from Parse and an EXLSError thrown while decoding end the same way: the
    // unknown-formula error when strict, otherwise an empty text.
    try {
        if (AParser.Parse(ASheetIndex, ARow, AColumn, 0, ATokens) == 0)
            text = AParser.Expression();
        else if (AStrict)
            throw EXLSError(EXLS_UNKNOWNFORMULA);
    } catch (const EXLSError &) {
        if (AStrict)
            throw EXLSError(EXLS_UNKNOWNFORMULA);
    }
    // Undoes the quoting of dvExpression, so "a,b" in the record becomes a,b in the validation.
    if (AExplicitList) {
        if (text.startsWith('"'))
            text.remove(0, 1);
        if (text.endsWith('"'))
            text.chop(1);
    }
    return text;
}

}  // namespace

void BuildDVRecord(const TCellValidation &AValidation, TXLSFormulaParser &AParser, TDVRecord &ARecord)
{
    QByteArray &ABody = ARecord.Body;
    // Bits 0 to 3 and 7 hold the type, 4 and 5 the error style, 8 and 9 the blank and dropdown
    // flags, 18 and 19 the message flags, and 20 to 22 the operator. An explicit list with
    // cveStop, blanks allowed, a dropdown and both messages gives 0xC0183, written as the words
    // 0x0183 and 0x000C.
    uint32_t flags = typeCode(AValidation.ValidationType());
    flags |= uint32_t(AValidation.ErrorStyle() & 3) << 4;
    if (AValidation.AllowBlank())
        flags |= 1u << 8;
    // This bit is inverted: it is set when there is no dropdown.
    if (!AValidation.InCellDropdown())
        flags |= 1u << 9;
    if (AValidation.ShowInputMessage())
        flags |= 1u << 18;
    if (AValidation.ShowErrorMessage())
        flags |= 1u << 19;
    flags |= operatorCode(AValidation.ValidationOperation()) << 20;
    ABody.clear();
    putWord(ABody, uint16_t(flags & 0xFFFF));
    putWord(ABody, uint16_t(flags >> 16));
    // Both titles come before both messages, and ReadDVRecord relies on this order.
    putDVString(ABody, AValidation.InputTitle());
    putDVString(ABody, AValidation.ErrorTitle());
    putDVString(ABody, AValidation.InputMessage());
    putDVString(ABody, AValidation.ErrorMessage());

    TRangeRect origin;
    if (AValidation.Rects().RectsCount() > 0)
        AValidation.Rects().GetRect(0, origin);
    // Both formula blocks are written even when empty, as a zero length and a zero word, because
    // the reader expects two before the areas. If the compiler raises an error here, the body is
    // left partly filled and must not be used.
    for (const QByteArray &expression : {AValidation.Expression1(), AValidation.Expression2()}) {
        const QByteArray text = dvExpression(AValidation, expression);
        const QByteArray tokens =
            text.isEmpty() ? QByteArray() : AParser.ParseForSharedFormula(text, origin.RowFrom, origin.ColumnFrom);
        putWord(ABody, uint16_t(tokens.size()));
        putWord(ABody, 0);
        ABody.append(tokens);
    }
    putWord(ABody, uint16_t(AValidation.Rects().RectsCount()));
    for (int32_t i = 0; i < AValidation.Rects().RectsCount(); ++i) {
        TRangeRect rect;
        AValidation.Rects().GetRect(i, rect);
        putWord(ABody, rect.RowFrom);
        putWord(ABody, rect.RowTo);
        putWord(ABody, rect.ColumnFrom);
        putWord(ABody, rect.ColumnTo);
    }
}

void ReadDVRecord(const QByteArray &ABody, TCellValidation &AValidation, TPtgParser &AParser, bool AStrict,
                  uint16_t ASheetIndex)
{
    TDVReader body(ABody);
    uint32_t flags = 0;
    if (!body.DWord(flags))
        return;
    // The reverse of typeCode. The three-bit mask keeps the index inside the eight entries.
    static const TCellValidationType types[] = {cvtNone,  cvtIsInteger, cvtIsNumber,   cvtInList,
                                                cvtIsDate, cvtIsTime,   cvtTextLength, cvtCustomFormula};
    TCellValidationType type = types[flags & 7];
    // Bit 7 counts only together with the list type; on other types it is ignored.
    if (type == cvtInList && (flags & 0x80))
        type = cvtInExplicitList;
    AValidation.SetValidationType(type);
    const uint32_t style = (flags >> 4) & 3;
    // The two bits can hold 3, which has no enum value, so the validation then keeps the style it
    // had.
    if (style < 3)
        AValidation.SetErrorStyle(TCellValidationErrorStyle(style));
    AValidation.SetValidationOperation(TCellValidationOperation(((flags >> 20) & 7) + 1));
    AValidation.SetAllowBlank((flags & (1u << 8)) != 0);
    AValidation.SetInCellDropdown((flags & (1u << 9)) == 0);
    AValidation.SetShowInputMessage((flags & (1u << 18)) != 0);
    AValidation.SetShowErrorMessage((flags & (1u << 19)) != 0);

    QString text;
    if (!body.String(text))
        return;
    AValidation.SetInputTitle(text);
    if (!body.String(text))
        return;
    AValidation.SetErrorTitle(text);
    if (!body.String(text))
        return;
    AValidation.SetInputMessage(text);
    if (!body.String(text))
        return;
    AValidation.SetErrorMessage(text);

    // The tokens are only collected here. The areas come after both formulas in the body, yet
    // decoding needs the first area's corner, so the conversion to text waits until the areas are
    // read.
    QByteArray formula1, formula2;
    const bool haveFormula1 = body.Formula(formula1);
    const bool haveFormula2 = haveFormula1 && body.Formula(formula2);
    uint16_t areas = 0;
    if (haveFormula2 && body.Word(areas)) {
        for (uint16_t i = 0; i < areas; ++i) {
            uint16_t rowFrom = 0, rowTo = 0, columnFrom = 0, columnTo = 0;
            // An area cut off by the end of the body is dropped, while the complete ones before it
            // stay.
            if (!body.Word(rowFrom) || !body.Word(rowTo) || !body.Word(columnFrom) || !body.Word(columnTo))
                break;
            AValidation.Rects().AddRect(rowFrom, rowTo, columnFrom & 0xFF, columnTo & 0xFF);
        }
    }
    TRangeRect origin;
    if (AValidation.Rects().RectsCount() > 0)
        AValidation.Rects().GetRect(0, origin);
    // The formulas are converted last, so when strict decoding raises an error, the flags, texts
    // and areas have already been set in AValidation.
    const bool explicitList = type == cvtInExplicitList;
    if (haveFormula1)
        AValidation.SetExpression1(
            dvFormulaToText(formula1, AParser, AStrict, ASheetIndex, origin.RowFrom, origin.ColumnFrom, explicitList));
    if (haveFormula2)
        AValidation.SetExpression2(
            dvFormulaToText(formula2, AParser, AStrict, ASheetIndex, origin.RowFrom, origin.ColumnFrom, explicitList));
}
