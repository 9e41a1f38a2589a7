/*
 * Prepares a tool's main form and carries out the orders of the calling program. SetUpToolForm
 * sets font, report folder and logging, then registers a window handle whose receiver passes
 * messages to HandleMessageFromCallingProgram. The codes read there refresh the log settings, load
 * or clear a kind of list, set panic_mode in the run context or end the program. The handlers
 * share keeping_log, current_tool_var and global_own_HWnd with the other units. FileSuitsTool
 * stands apart and tells whether a file belongs to a tool.
 */
#include "multi_tool_base.h"

#include "core/mvelin_minimal.h"
#include "exception_handling_unit.h"
#include "outside/date_utils.h"
#include "outside/file_checks.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/logging_utilities.h"
#include "outside/mdef.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_formatting.h"
#include "outside/run_context.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"
#include "shell_services.h"
#include "tool_data_module.h"
#include "toolpagesu.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

// Process-wide: the program's window styles, its closing and its help file.
std::array<QString, TMSStyleCount> TMSStyleDisplayNames;
bool Global_ToolIsClosing = false;
QString ApplicationHelpFile;

std::function<void()> TerminateApplicationProc = [] {
    // Queued, so that it runs from the event loop once nested work returns.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
};

namespace {


void LogStop(const QString &what)
{
    if (keeping_log)
        AddToLogFile(what + FormatDateTime(QStringLiteral("tt"), Now()), false);
}

void Terminate()
{
    // The procedure can be replaced from outside and may be empty, in which case nothing is ended.
    if (TerminateApplicationProc)
        TerminateApplicationProc();
}

qintptr DefaultReceiver(uint32_t msg, qintptr wParam, qintptr lParam)
{
    // Other messages are ignored and also answer 0. A receiver given to SetUpToolForm replaces
    // this one, so it has to pass the caller's message on itself.
    if (msg == MessageFromCaller)
        HandleMessageFromCallingProgram(msg, wParam, lParam);
    return 0;
}

}  // namespace

void SetHelpFileAndReportFolder()
{
    SetCrashReportOutputPath(GetUserReadWriteFolder());
    ApplicationHelpFile = GetHelpfilename();
}

void SetUpLogging()
{
    const QString name = tokvault6::GetLogFilename();
    SetLogFilename(name);
    // Logging goes on only when it is asked for and the named log file already exists.
    keeping_log = GetLogging() && !name.isEmpty() && DriveAndFileExist(name);
    // Comes after SetLogFilename because it takes in the log name current at this moment for the
    // signal handler.
    RefreshCrashReportPaths();
}

void SetUpToolForm(QWidget *Form, TMessageReceiver receiver)
{
    GetDefaultColoursAndTypefaces(global_colours_and_typefaces);
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyFontToForm(Form, settings.lang_details.font);
    SetHelpFileAndReportFolder();
    SetUpLogging();
    // One handle serves the process: a later form finds global_own_HWnd set and registers none.
    if (global_own_HWnd == 0 && Form) {
        const TWindowHandle handle = RegisterWindowHandle(receiver ? std::move(receiver) : TMessageReceiver(DefaultReceiver));
        global_own_HWnd = handle;
        // The lambda copies the handle and leaves the form alone, since destroyed is sent when the
        // form is already being taken apart.
        QObject::connect(Form, &QObject::destroyed, [handle] {
            if (current_tool_var != ShellTool)
                UnSetWnd(current_tool_var, handle);
            UnregisterWindowHandle(handle);
            // Cleared only while it still holds this handle, so a newer one is not lost. Once it
            // is 0, the next form can register again.
            if (global_own_HWnd == handle)
                global_own_HWnd = 0;
        });
    }
    RegisterMainWindow();
    Global_user_ReadWrite_folder = GetUserReadWriteFolder();
    SetCrashReportOutputPath(Global_user_ReadWrite_folder);
    if (DataModuleMorvelin)
        DataModuleMorvelin->UpdateAllMenuShortCutsFromTextbuf();
}

void HandleMessageFromCallingProgram(uint32_t msg, qintptr wParam, qintptr lParam)
{
    int32_t code = 0;
    // The code is read only when the message is recognised; otherwise nothing happens.
    if (!MessageFromCallingProgram(msg, wParam, lParam, code))
        return;
    switch (code) {
    case 233:
        keeping_log = GetLogging();
        SetLogFilename(tokvault6::GetLogFilename());
        RefreshCrashReportPaths();
        break;
    // Even codes load a list and the odd code after each clears the same kind: 236 gives (236 -
    // 234) / 2 = 1, and 237 gives (237 - 235) / 2 = 1. Kinds run from 0 to 3.
    case 234:
    case 236:
    case 238:
    case 240:
        if (ToolWindowList)
            ToolWindowList->LoadListKind((code - 234) / 2);
        break;
    case 235:
    case 237:
    case 239:
    case 241: {
        // A forgotten list is no longer loaded: later work that tests the
        // flag loads it again instead of running without it.
        const int kind = (code - 235) / 2;
        ClearOne(current_tool_var, kind);
        Global_stopLemmaMatchLoaded[size_t(kind)] = false;
        break;
    }
    // The three stop codes differ in the level they set; 6122 also ends the program, while 1350
    // ends it and leaves panic_mode as it was.
    case 6120:
        ProcessRunContext().panic_mode = StopLevelAtFileEnd;
        LogStop(MVStoppingAtEOF);
        break;
    case 6121:
        ProcessRunContext().panic_mode = StopLevelNow;
        LogStop(MVStoppingASAP);
        break;
    case 6122:
        ProcessRunContext().panic_mode = StopLevelAndQuit;
        LogStop(MVPanicStopAt);
        Terminate();
        break;
    case 1350: Terminate(); break;
    default: break;
    }
}

bool FileSuitsTool(const QString &FileName, int Tool)
{
    // Only regular files are looked into: a fifo or device would block.
    if (!DriveAndFileExist(FileName))
        return false;
    TMVStored_File_rec stored;
    stored.filename = FileName;
    // A file recognised here is settled by its list type alone and is not tried as a zip.
    if (IsAMorvelin32BitFile(stored))
        return ToolTypeFromListType(stored.list) == Tool;
    if (!IsAZipFile(FileName) || ZipEntryCount(FileName) < 1)
        return false;
    // Several list types may map to one tool, so a failed zip check moves on to the next type. The
    // tool is compared first, which spares the archive checks for other tools' types.
    for (int list = 0; list <= MaxListType; ++list)
        if (ToolTypeFromListType(list) == Tool && IsABatchZipFileForListType(FileName, list))
            return true;
    return false;
}

void LogClosingTool()
{
    // Set before the log test, so the flag is raised even when no log is kept.
    Global_ToolIsClosing = true;
    if (keeping_log)
        AddToLogFile(QStringLiteral("********** ") + Format(MVClosingATool, {Tool_Name(current_tool_var)}), true);
}

void InitialiseMultiToolBase()
{
    // The names count from 1: index 0 gets the suffix 1.
    for (size_t i = 0; i < TMSStyleDisplayNames.size(); ++i)
        TMSStyleDisplayNames[i] = QString(_MV_TMSStyle) + QString::number(i + 1);
}

void FinaliseMultiToolBase()
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit multi_tool_base, "), true);
}
