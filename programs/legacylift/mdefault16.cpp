#include "mdefault16.h"

#include "legacy_state.h"

#include "outside/dont_remind_me_dlg.h"
#include "outside/file_utils.h"
#include "outside/logging_utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

const QString cr = QStringLiteral("\r");

int showError(const QString &text, const QList<int> &buttons, int32_t helpContext)
{
    return FormCentredMessageDlg(nullptr, text, TNoticeKind::Error, buttons, helpContext, Global_TimedOut);
}

}  // namespace

void ShowBugAndHalt(const QString &Text)
{
    const QString message = QStringLiteral("sorry -- there's a bug (") + Text + QStringLiteral("): halting");
    showError(message, {nbOK}, 0);
    if (keeping_log)
        AddToLogFile(message, true);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

int ShowCouldntFind(const QString &Name)
{
    return showError(QStringLiteral("Couldn't find") + cr + Name, {nbOK, nbCancel, nbHelp}, help_couldnt_find);
}

bool ShowFailedToRead(const QString &Name)
{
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

QString DefaultLanguageInfoFileName()
{
    const QString name = QStringLiteral("langinfo.txt");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo(beside).isFile())
        return beside;
    const QString inData = QDir(UserReadWriteFolder()).filePath(name);
    if (QFileInfo(inData).isFile())
        return inData;
    return beside;
}
