/*
 * Puts the converter's fixed questions and warnings to the user and turns the answers into results
 * the caller can branch on. The public routines differ in text, kind, buttons and help topic, and
 * all end in shown(), the plain OK/Help ones by way of okWarning(). No state is kept between
 * calls.
 */
#include "programs/formatmill/file_conversion_dlgs.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"

namespace {

int shown(QObject *form, const QString &text, TNoticeKind kind, const QList<int> &buttons, int32_t help,
          int defaultButton = 0)
{
    return FormCentredMessageDlg(form, text, kind, buttons, help, Global_TimedOut, 0, false, defaultButton);
}

bool okWarning(QObject *form, const QString &text, TNoticeKind kind)
{
    // Any answer but nbOK gives false, so a caller cannot tell which other answer it was.
    return shown(form, text, kind, {nbOK, nbHelp}, ConversionWarningsHelp) == nbOK;
}

}  // namespace

bool PDFConversionTricky(QObject *form)
{
    return okWarning(form, MVPDFConversionTricky, TNoticeKind::Warning);
}

bool EncryptCopiesOnly(QObject *form)
{
    return okWarning(form, MVEncryptCopiesOnly, TNoticeKind::Error);
}

bool CannotEncryptWithoutEncryptStr(QObject *form)
{
    return okWarning(form, MVCannotEncryptWithoutEncryptStr, TNoticeKind::Error);
}

bool ToRemoveLineBreaksParaMustBeDefined(QObject *form)
{
    return okWarning(form, MVToRemoveLineBreaksParaMustBeDefined, TNoticeKind::Error);
}

bool ConvertToTXTRegardlessOfExtension(QObject *form)
{
    return shown(form, MVConvertToTXTRegardlessOfExtension, TNoticeKind::Information, {nbYes, nbNo, nbHelp},
                 ConversionWarningsHelp, nbYes) == nbYes;
}

QString OKToConvertText(const QString &context, const QString &rule)
{
    // Context and rule are joined in as they stand, not through Format, so a percent sign in
    // either stays literal.
    return QString(MVOKToConvert) + QLatin1Char('\r') + QStringLiteral("...") + context + QStringLiteral("...") +
           QLatin1Char('\r') + QString(MVUsingTheRule) + QLatin1Char('\r') + rule + QLatin1Char('?');
}

int32_t OKToConvertUsingTheRule(QObject *form, const QString &context, const QString &rule)
{
    // The button code goes back unreduced; compare it with the nb constants, since No to all (9)
    // would also pass a plain truth test.
    return shown(form, OKToConvertText(context, rule), TNoticeKind::Confirmation,
                 {nbYes, nbIgnore, nbNoToAll, nbYesToAll, nbHelp}, ConfirmConversionHelp, nbYes);
}

bool EscapePressed(QObject *form)
{
    return shown(form, MVEscapePressed, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, nbYes) == nbYes;
}

bool FinishThisFolderFirst(QObject *form)
{
    return shown(form, MVFinishThisFolderFirst, TNoticeKind::Confirmation, {nbYes, nbNo}, 0, nbYes) == nbYes;
}

bool NoMWUsFoundInX(QObject *form, const QString &fileName)
{
    return shown(form, Format(MVNoMWUsFoundInX, {fileName}), TNoticeKind::Error, {nbOK}, NoMWUsFoundHelp) == nbOK;
}

bool ShowFoundIn(QObject *form, const QString &what, const QString &where, int32_t helpContext)
{
    // The answer is dropped, so the result says nothing about the button chosen.
    shown(form, Format(MVFoundIn, {what, where}), TNoticeKind::Error, {nbOK, nbHelp}, helpContext);
    return true;
}
