#pragma once
// The suite's standard message dialogs: one routine per message, each shown
// in the centred message box (FormCentredMessageDlg) over the active window
// with the shared time-out flag Global_TimedOut. Questions return true for
// Yes.

#include <QString>

#include <cstdint>

class QObject;

void FailedToRead(const QString &fileName);
void FailedToFind(const QString &fileName);
void FileIsEmpty(const QString &fileName);
void FailedToSave(const QString &fileName);
void SavedOK(const QString &fileName);
void FailedToPrepareTextConversion();
bool OKtoDelete(const QString &text);
// With a help context above 0 the box also has a Help button.
bool AreYouSureYouWantTo(const QString &text, int32_t helpContext);
void InvalidNumber(const QString &text);
void UnderMaintenance(const QString &text);
void ProblemWithXOrStopPressed(const QString &name);
void WordlistTXTFilenameNeeded();
void OutputFilenameNeeded();
bool OKtoSaveXInUnicode(const QString &fileName);
void StoppedWhenProcessingX(const QString &text);
void NoColumnSelected();
void UnMatchedBracketInX(const QString &formula);
bool InsertBrackets(const QString &formula);
void ClipboardHasText();
void TextHasCharactersNeedingDifferentFont(QObject *form, const QString &text, const QString &fontName);
// Offers to make a folder that does not exist; true for Yes.
bool OKtoCreateDir(const QString &folder);
// Asks before files of a folder are moved into sub-folders named by the mask.
bool OKtoMoveFilesToSubFolders(QObject *form, const QString &folder, const QString &mask);
void NoFilesSelected();
// A keyboard shortcut that another command already holds.
void MenuShortcutAlreadyInUse(const QString &shortcutText, const QString &functionName, const QString &otherCaption);
