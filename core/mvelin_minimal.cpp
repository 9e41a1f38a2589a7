#include "core/mvelin_minimal.h"

#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

// Process-wide: the user's custom sort order and the program's way of
// opening a link, settings of the program rather than of one run.
QStringList custom_sort_list;
TOpenUrlProc OpenUrlProc = nullptr;

namespace {


// Process-wide: what the program as a whole is doing, for its crash log.
QString currentActivity;
QString currentRoutine;

// A target that begins with a URL scheme of two or more letters ("https:",
// "mailto:") is a web address; a Windows drive letter ("C:") is not a scheme.
bool LooksLikeWebAddress(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target).hasMatch();
}

// What a target is opened as: the desktop picks the program for it.
enum class TOpenedAs { Text, PageOrFile };

// Opens the URL with the program the desktop has for it (through the
// installed opener) and says plainly why it was not opened: the target was
// not there, or the desktop has no program for it.
void OpenAndReport(const QUrl &url, const QString &description, TOpenedAs what)
{
    if (url.isValid() && !url.isEmpty() && OpenUrlProc && OpenUrlProc(url))
        return;
    QString text;
    if (url.isEmpty())
        text = description + QStringLiteral(" was not found, so it was not opened.");
    else if (what == TOpenedAs::Text)
        text = description + QStringLiteral(" was not opened: this desktop has no program set up for opening texts.");
    else
        text = description + QStringLiteral(" was not opened: this desktop has no program set up for opening it.");
    NotifyMessage(TNoticeKind::Warning, _MVError, text);
}

// The file: URL of a local file or folder, spelt from the name's own bytes.
// QUrl::fromLocalFile (and QFileInfo) would spell a name that is not UTF-8
// with other bytes, and the editor would be handed a file that is not there.
QUrl LocalFileUrl(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return QUrl::fromEncoded("file://" + NativeFileName(absolute).toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace

QString IniFilenameFor(const QString &readWriteFolder, const QString &programFile)
{
    QString folder = readWriteFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString name = programFile.mid(programFile.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral(".ini");
}

QString GetIniFilename()
{
    return IniFilenameFor(GetUserReadWriteFolder(), QCoreApplication::applicationFilePath());
}

void RegisterMainWindow()
{
    SetNewWnd(current_tool_var, global_own_HWnd);
    SetActiveMainToolWindow(current_tool_var, global_own_HWnd);
}

void PostToolWindowToShell()
{
    PostMessage(GetShellWnd(), MV_WM_TOOL_WINDOW, qintptr(current_tool_var), global_own_HWnd);
}

bool PostStatusToShell(uint16_t code)
{
    const TWindowHandle shell = GetShellWnd();
    if (global_own_HWnd == 0 || shell == 0 || shell == global_own_HWnd)
        return false;
    PostToolWindowToShell();
    // Bits 0..15 the code, 16..23 the tool, 24..31 zero.
    const uint32_t command = (uint32_t(current_tool_var) << 16) | code;
    PostMessage(shell, MV_WM_COMMAND, qintptr(command), global_own_HWnd);
    return true;
}

void NoteCurrentActivity(const QString &activity, const QString &routine)
{
    if (keeping_log)
        AddToLogFile(routine + QStringLiteral(" : ") + activity, true);
    currentActivity = activity;
    currentRoutine = routine;
}

QString BugReportText() { return Format(_MVBugReport, {currentActivity, currentRoutine}); }

void StoreLanguageDetails(fixed_lang_details_rec32 details)
{
    SetLangDetails(details);
    const int32_t index = details.custom_sort;
    if (index > 0 && index <= custom_sort_list.size())
        SetCurrentCustomSortString(custom_sort_list.at(index - 1));
}

void OpenWithShell(TWindowHandle wnd, const QString &target)
{
    Q_UNUSED(wnd);
    QUrl url;
    if (LooksLikeWebAddress(target) && !NamedFileExists(target))
        url = QUrl(target, QUrl::TolerantMode);
    else if (NamedFileIsRegular(target) || DriveAndFolderExist(target))
        url = LocalFileUrl(target);
    OpenAndReport(url, FileNameForDisplay(target), TOpenedAs::PageOrFile);
}

void OpenInNotepad(TWindowHandle wnd, const QString &file, const QString &folder)
{
    Q_UNUSED(wnd);
    const bool fileFound = !file.isEmpty() && NamedFileIsRegular(file);
    const QString target = fileFound ? file : folder;
    QUrl url;
    if (fileFound || DriveAndFolderExist(folder))
        url = LocalFileUrl(target);
    OpenAndReport(url, FileNameForDisplay(target), TOpenedAs::Text);
}

void UnregisterMainWindow()
{
    if (keeping_log) {
        AddToLogFile(QStringLiteral("unsetting ") + GetShortToolFilename(current_tool_var) +
                         QStringLiteral(" main window ") + QString::number(global_own_HWnd),
                     true);
        AddToLogFile(QStringLiteral("quit mvelin_minimal, "), true);
    }
    if (global_own_HWnd != 0 && current_tool_var != ShellTool)
        UnSetWnd(current_tool_var, global_own_HWnd);
    global_own_HWnd = 0;
}

void InitialiseMvelinMinimal()
{
    global_own_HWnd = 0;
    custom_sort_list.clear();
}

void FinaliseMvelinMinimal()
{
    UnregisterMainWindow();
    custom_sort_list.clear();
}
