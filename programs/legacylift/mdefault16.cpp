/*
 * Tells the user about failures while old files are read or saved, and lists where the
 * language-information file may lie. The messages about files and formats put a carriage return
 * between wording and name and go through TellOldNote, which picks between the results sink and a
 * message box. ShowBugAndHalt stands apart: it goes straight to a box and does not return.
 */
#include "mdefault16.h"

#include "legacy_state.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/logging_utilities.h"
#include "outside/user_folders.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

const QString cr = QStringLiteral("\r");

int showError(const QString &text, const QList<int> &buttons, int32_t helpContext)
{
    return TellOldNote(text, TNoticeKind::Error, buttons, helpContext);
}

}  // namespace

int TellOldNote(const QString &Text, TNoticeKind Kind, const QList<int> &Buttons, int32_t HelpContext)
{
    if (const auto &sink = LegacyState().note_sink) {
        // The box's line breaks become blanks in a line of the results.
        sink(QString(Text).replace(cr, QStringLiteral(" ")));
        return nbOK;
    }
    return FormCentredMessageDlg(nullptr, Text, Kind, Buttons, HelpContext, Global_TimedOut);
}

void ShowBugAndHalt(const QString &Text)
{
    const QString message = QStringLiteral("sorry -- there's a bug (") + Text + QStringLiteral("): halting");
    FormCentredMessageDlg(nullptr, message, TNoticeKind::Error, {nbOK}, 0, Global_TimedOut);
    if (keeping_log)
        AddToLogFile(message, true);
    // _Exit runs no destructors or exit handlers and need not write out buffered C streams, so
    // they are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

int ShowCouldntFind(const QString &Name)
{
    return showError(QStringLiteral("Couldn't find") + cr + Name, {nbOK, nbCancel, nbHelp}, help_couldnt_find);
}

bool ShowFailedToRead(const QString &Name)
{
    TLegacyUnitState &state = LegacyState();
    // The first reason wins, so a loader that knows more sets load_fault before it calls this.
    if (state.load_fault.isEmpty())
        state.load_fault = QStringLiteral("cannot be read");
    // The run's line for the file tells it.
    if (!state.note_sink)
        showError(QStringLiteral("Failed to read") + cr + Name, {nbOK, nbHelp}, help_failed_to_read);
    return false;
}

bool ShowFailedToSave(const QString &Name)
{
    showError(QStringLiteral("Failed to save") + cr + Name, {nbOK, nbHelp}, help_failed_to_save);
    return false;
}

bool ShowWrongFormat()
{
    showError(QStringLiteral("Wrong format in") + cr + LegacyState().langinfo_file_name, {nbOK, nbHelp},
              help_wrong_format);
    return true;
}

QStringList DefaultLanguageInfoPlaces()
{
    const QString name = QStringLiteral("langinfo.txt");
    // The order matters beyond the search: ResetLegacyState takes the first entry as the starting
    // langinfo_file_name.
    const QDir program(QCoreApplication::applicationDirPath());
    return {program.filePath(name), QDir(UserReadWriteFolder()).filePath(name),
            program.filePath(QStringLiteral("instructions/") + name)};
}
