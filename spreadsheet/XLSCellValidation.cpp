#include "spreadsheet/XLSCellValidation.h"

#include "outside/rtl_exceptions.h"

namespace {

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
    QByteArray values = ListValues;
    // An empty pattern would put the separator between every character.
    if (!ListSeparator.isEmpty())
        values.replace(ListSeparator, QByteArray(1, XLSListSeparator()));
    std::unique_ptr<TCellValidation> validation =
        makeValidation(cvtInExplicitList, cvoNone, values, QByteArray(), AllowBlank, ShowInputMessage,
                       ShowErrorMessage, ErrorStyle, InputTitle, InputMessage, ErrorTitle, ErrorMessage, AreaRowFrom,
                       AreaRowTo, AreaColumnFrom, AreaColumnTo);
    validation->SetInCellDropdown(InCellDropdown);
    return AddItem(std::move(validation));
}

TCellValidation *TCellValidations::AddItem(std::unique_ptr<TCellValidation> V)
{
    FValidations.push_back(std::move(V));
    return FValidations.back().get();
}

TCellValidation *TCellValidations::GetItem(int32_t Index) const
{
    if (Index < 0 || size_t(Index) >= FValidations.size())
        throw EListError(Index);
    return FValidations[size_t(Index)].get();
}
