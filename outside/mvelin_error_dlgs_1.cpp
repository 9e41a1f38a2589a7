/*
 * Words the message boxes and yes/no questions and hands them all to FormCentredMessageDlg. Each
 * public routine builds one sentence and picks a notice kind; Tell adds a lone OK button, Ask adds
 * Yes and No, and both end in Show, which supplies the time-out flag. Routines that receive a form
 * call Show directly, because Tell and Ask pass a null form. The questions only report the answer,
 * so the action asked about stays with the caller.
 */
#include "mvelin_error_dlgs_1.h"

#include "dont_remind_me_dlg.h"

namespace {

// Adds the marks without escaping, so a quotation mark inside the text is shown as it stands.
QString Quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

int Show(QObject *form, const QString &text, TNoticeKind kind, const QList<int> &buttons, int32_t helpContext = 0)
{
    return FormCentredMessageDlg(form, text, kind, buttons, helpContext, Global_TimedOut);
}

void Tell(const QString &text, TNoticeKind kind) { Show(nullptr, text, kind, {nbOK}); }

// Any result other than nbYes counts as a refusal, so callers can act on true alone.
bool Ask(const QString &text, int32_t helpContext = 0)
{
    QList<int> buttons{nbYes, nbNo};
    // A context of 0 or below leaves the box with Yes and No only.
    if (helpContext > 0)
        buttons.append(nbHelp);
    return Show(nullptr, text, TNoticeKind::Confirmation, buttons, helpContext) == nbYes;
}

}  // namespace

void FailedToRead(const QString &fileName) { Tell(QStringLiteral("Failed to read ") + fileName, TNoticeKind::Error); }

void FailedToFind(const QString &fileName)
{
    Tell(QStringLiteral("Couldn't find ") + fileName, TNoticeKind::Error);
}

void FileIsEmpty(const QString &fileName) { Tell(fileName + QStringLiteral(" is empty."), TNoticeKind::Warning); }

void FailedToSave(const QString &fileName) { Tell(QStringLiteral("Failed to save ") + fileName, TNoticeKind::Error); }

void SavedOK(const QString &fileName)
{
    // The carriage return parts the file name from the word "Saved.".
    Tell(fileName + QStringLiteral("\rSaved."), TNoticeKind::Information);
}

void FailedToPrepareTextConversion()
{
    Tell(QStringLiteral("Failed to prepare the text conversion."), TNoticeKind::Error);
}

// The text lands in mid-sentence, so callers pass a noun phrase without a question mark: "3
// entries" gives "OK to delete 3 entries?".
bool OKtoDelete(const QString &text) { return Ask(QStringLiteral("OK to delete ") + text + QStringLiteral("?")); }

// Takes a verb phrase: "close the list" gives "Are you sure you want to close the list?".
bool AreYouSureYouWantTo(const QString &text, int32_t helpContext)
{
    return Ask(QStringLiteral("Are you sure you want to ") + text + QStringLiteral("?"), helpContext);
}

void InvalidNumber(const QString &text)
{
    Tell(QStringLiteral("Invalid number: ") + text, TNoticeKind::Error);
}

void UnderMaintenance(const QString &text)
{
    Tell(QStringLiteral("This part is under maintenance:\r") + text, TNoticeKind::Information);
}

void ProblemWithXOrStopPressed(const QString &name)
{
    Tell(QStringLiteral("There was a problem with ") + name + QStringLiteral(", or Stop was pressed."),
         TNoticeKind::Warning);
}

void WordlistTXTFilenameNeeded()
{
    Tell(QStringLiteral("Please choose an existing word-list text file (.txt)."), TNoticeKind::Error);
}

void OutputFilenameNeeded()
{
    Tell(QStringLiteral("Please give a name for the output file."), TNoticeKind::Error);
}

bool OKtoSaveXInUnicode(const QString &fileName)
{
    return Ask(fileName + QStringLiteral(" needs Unicode. OK to save it in Unicode?"));
}

void StoppedWhenProcessingX(const QString &text)
{
    Tell(QStringLiteral("Stopped when processing ") + text, TNoticeKind::Error);
}

void NoColumnSelected() { Tell(QStringLiteral("No column is selected."), TNoticeKind::Warning); }

void UnMatchedBracketInX(const QString &formula)
{
    Tell(QStringLiteral("Unmatched bracket in ") + Quoted(formula), TNoticeKind::Error);
}

// Returns the answer only; the formula is a const reference and stays unchanged.
bool InsertBrackets(const QString &formula)
{
    return Ask(Quoted(formula) + QStringLiteral(" has no brackets. Insert them?"));
}

// Only reports; the caller must have put the text on the clipboard already.
void ClipboardHasText() { Tell(QStringLiteral("The text is on the clipboard."), TNoticeKind::Information); }

// The characters come last, after a carriage return, so a long run of them does not split the
// sentence.
void TextHasCharactersNeedingDifferentFont(QObject *form, const QString &text, const QString &fontName)
{
    Show(form,
         QStringLiteral("The font ") + Quoted(fontName) +
             QStringLiteral(" cannot show these characters; please choose a different font:\r") + text,
         TNoticeKind::Warning, {nbOK});
}

void MenuShortcutAlreadyInUse(const QString &shortcutText, const QString &functionName, const QString &otherCaption)
{
    Tell(QStringLiteral("The shortcut ") + shortcutText + QStringLiteral(" cannot be given to ") +
             Quoted(functionName) + QStringLiteral(": it is already in use for ") + Quoted(otherCaption) +
             QStringLiteral("."),
         TNoticeKind::Warning);
}

// Creates nothing itself; on true the caller still has to make the folder.
bool OKtoCreateDir(const QString &folder)
{
    return Ask(Quoted(folder) + QStringLiteral(" does not exist.\rCreate it?"));
}

// Does the work of Ask through Show, so that the form can be passed on; here too only nbYes gives
// true.
bool OKtoMoveFilesToSubFolders(QObject *form, const QString &folder, const QString &mask)
{
    return Show(form,
                QStringLiteral("OK to move the files of ") + Quoted(folder) +
                    QStringLiteral(" into sub-folders named by the mask ") + Quoted(mask) + QStringLiteral("?"),
                TNoticeKind::Confirmation, {nbYes, nbNo}) == nbYes;
}

void NoFilesSelected() { Tell(QStringLiteral("No files selected."), TNoticeKind::Information); }
