#pragma once
// Data validations of a sheet: the rules that limit what may be typed into
// cells, with their prompt and error messages, each applying to a list of
// areas.

#include "spreadsheet/XLSRecordIds.h"
#include "spreadsheet/XLSRects.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum TCellValidationType : uint8_t {
    cvtNone,
    cvtIsInteger,
    cvtIsNumber,
    cvtInList,
    cvtInExplicitList,
    cvtIsDate,
    cvtIsTime,
    cvtTextLength,
    cvtCustomFormula,
};

enum TCellValidationErrorStyle : uint8_t { cveStop, cveWarning, cveInfo };

enum TCellValidationOperation : uint8_t {
    cvoNone,
    cvoBetween,
    cvoNotBetween,
    cvoEqual,
    cvoNotEqual,
    cvoGT,
    cvoLT,
    cvoGTE,
    cvoLTE,
};

// For cvtInList the first expression is a formula giving the list's cells;
// for cvtInExplicitList it is the list of values itself, separated by the
// library's list separator. Expressions are formula text without a leading
// "=".
class TCellValidation {
public:
    TCellValidation() = default;
    TCellValidation(const TCellValidation &) = delete;
    TCellValidation &operator=(const TCellValidation &) = delete;

    TCellValidationType ValidationType() const { return FValidationType; }
    void SetValidationType(TCellValidationType Value) { FValidationType = Value; }
    TCellValidationOperation ValidationOperation() const { return FValidationOperation; }
    void SetValidationOperation(TCellValidationOperation Value) { FValidationOperation = Value; }
    TCellValidationErrorStyle ErrorStyle() const { return FErrorStyle; }
    void SetErrorStyle(TCellValidationErrorStyle Value) { FErrorStyle = Value; }
    bool ShowInputMessage() const { return FShowInputMessage; }
    void SetShowInputMessage(bool Value) { FShowInputMessage = Value; }
    bool ShowErrorMessage() const { return FShowErrorMessage; }
    void SetShowErrorMessage(bool Value) { FShowErrorMessage = Value; }
    bool AllowBlank() const { return FAllowBlank; }
    void SetAllowBlank(bool Value) { FAllowBlank = Value; }
    bool InCellDropdown() const { return FInCellDropdown; }
    void SetInCellDropdown(bool Value) { FInCellDropdown = Value; }
    const QString &InputTitle() const { return FInputTitle; }
    void SetInputTitle(const QString &Value) { FInputTitle = Value; }
    const QString &InputMessage() const { return FInputMessage; }
    void SetInputMessage(const QString &Value) { FInputMessage = Value; }
    const QString &ErrorTitle() const { return FErrorTitle; }
    void SetErrorTitle(const QString &Value) { FErrorTitle = Value; }
    const QString &ErrorMessage() const { return FErrorMessage; }
    void SetErrorMessage(const QString &Value) { FErrorMessage = Value; }
    const QByteArray &Expression1() const { return FExpression1; }
    void SetExpression1(const QByteArray &Value) { FExpression1 = Value; }
    const QByteArray &Expression2() const { return FExpression2; }
    void SetExpression2(const QByteArray &Value) { FExpression2 = Value; }
    // The areas the rule applies to.
    TRangeRects &Rects() { return FRects; }
    const TRangeRects &Rects() const { return FRects; }

private:
    TCellValidationType FValidationType = cvtNone;
    TCellValidationOperation FValidationOperation = cvoNone;
    TCellValidationErrorStyle FErrorStyle = cveStop;
    bool FShowInputMessage = true;
    bool FShowErrorMessage = true;
    bool FAllowBlank = true;
    bool FInCellDropdown = true;
    QString FInputTitle;
    QString FInputMessage;
    QString FErrorTitle;
    QString FErrorMessage;
    QByteArray FExpression1;
    QByteArray FExpression2;
    TRangeRects FRects;
};

// The validations of one sheet, in the order added; the list owns them.
class TCellValidations {
public:
    TCellValidations() = default;
    TCellValidations(const TCellValidations &) = delete;
    TCellValidations &operator=(const TCellValidations &) = delete;

    // Any type but the two list types. cvtInList raises Exception "Use
    // AddListValidation method for list validations.", cvtInExplicitList
    // "Use AddExplicitListValidation method for list validations."; nothing
    // is added then. InCellDropdown keeps its default.
    TCellValidation *AddValidation(TCellValidationType ValidationType, TCellValidationOperation Operation,
                                   const QByteArray &Expression1, const QByteArray &Expression2, bool AllowBlank,
                                   bool ShowInputMessage, bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle,
                                   const QString &InputTitle, const QString &InputMessage, const QString &ErrorTitle,
                                   const QString &ErrorMessage, int32_t AreaRowFrom, int32_t AreaRowTo,
                                   int32_t AreaColumnFrom, int32_t AreaColumnTo);
    // cvtInList over the cells ListAreaFormula gives; operation cvoNone.
    TCellValidation *AddListValidation(const QByteArray &ListAreaFormula, bool AllowBlank, bool InCellDropdown,
                                       bool ShowInputMessage, bool ShowErrorMessage,
                                       TCellValidationErrorStyle ErrorStyle, const QString &InputTitle,
                                       const QString &InputMessage, const QString &ErrorTitle,
                                       const QString &ErrorMessage, int32_t AreaRowFrom, int32_t AreaRowTo,
                                       int32_t AreaColumnFrom, int32_t AreaColumnTo);
    // cvtInExplicitList of ListValues, in which every occurrence of the text
    // ListSeparator becomes the library's list separator (an empty
    // ListSeparator changes nothing); operation cvoNone.
    TCellValidation *AddExplicitListValidation(const QByteArray &ListValues, const QByteArray &ListSeparator,
                                               bool AllowBlank, bool InCellDropdown, bool ShowInputMessage,
                                               bool ShowErrorMessage, TCellValidationErrorStyle ErrorStyle,
                                               const QString &InputTitle, const QString &InputMessage,
                                               const QString &ErrorTitle, const QString &ErrorMessage,
                                               int32_t AreaRowFrom, int32_t AreaRowTo, int32_t AreaColumnFrom,
                                               int32_t AreaColumnTo);
    // Appends a ready validation (the reader's way in).
    TCellValidation *AddItem(std::unique_ptr<TCellValidation> V);
    // Raises EListError for a position outside the list.
    TCellValidation *GetItem(int32_t Index) const;
    int32_t Count() const { return static_cast<int32_t>(FValidations.size()); }

private:
    std::vector<std::unique_ptr<TCellValidation>> FValidations;
};

// ---------------------------------------------------------------------------
// DV record bodies

class TXLSFormulaParser;
class TPtgParser;

// The DV body of a validation: flags, the four texts, the two formulas
// compiled relative to the first cell of the first area, the areas. A
// formula the compiler refuses raises its EXLSError.
using TDVRecord = TBuiltRecord<rtDV>;
void BuildDVRecord(const TCellValidation &AValidation, TXLSFormulaParser &AParser, TDVRecord &ARecord);
// Fills AValidation from a DV body. Fields cut off by the end of the body
// are left as they were, and reading stops there. An undecodable formula
// gives an empty expression, or with AStrict raises EXLSError 13 "Formula
// not recognized.".
void ReadDVRecord(const QByteArray &ABody, TCellValidation &AValidation, TPtgParser &AParser, bool AStrict,
                  uint16_t ASheetIndex);
