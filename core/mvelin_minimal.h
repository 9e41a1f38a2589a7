#pragma once
// The running program's contact with the rest of the suite: its settings-file
// name, its main window's record in the settings store, commands and progress
// codes handed to the suite's shell (tool 4), what the program is busy with
// for the log and error reports, and opening files and web pages.

#include "outside/mdef.h"
#include "outside/message_bus.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

// The message that names a program to the shell ahead of each command:
// (tool number, own window).
inline constexpr uint32_t MV_WM_TOOL_WINDOW = 0x0400 + 228;  // WM_USER + 228 = 1252
// The message that carries a command: (tool << 16 | code, own window).
inline constexpr uint32_t MV_WM_COMMAND = 0x0400 + 1;  // WM_USER + 1 = 1025

// The custom sort orders of the languages; StoreLanguageDetails hands the one
// a language record names to the settings store. Filled by the language code.
extern QStringList custom_sort_list;

// The program's settings file: the user's read-write folder with a trailing
// separator, then the program file's name with its extension replaced by
// ".ini".
QString GetIniFilename();
// The same rule for a given folder and program file.
QString IniFilenameFor(const QString &readWriteFolder, const QString &programFile);

// Records the program's main window (global_own_HWnd) with the settings store.
void RegisterMainWindow();
// Posts (tool, own window) to the shell as message 1252; no checks of its own.
void PostToolWindowToShell();
// Hands a command or progress code to the shell: message 1252 and then the
// command message. Posts nothing and returns false when the program has
// recorded no window, the store knows no shell, or the shell is this program.
// Never waits for the shell.
bool PostStatusToShell(uint16_t code);

// Remembers what the program is doing and in which routine, for the log and
// for error reports.
void NoteCurrentActivity(const QString &activity, const QString &routine);
// The bug-report text naming the activity and routine last noted.
QString BugReportText();

// Hands the language record to the settings store, and with it the custom
// sort order the record names (custom_sort 1 is the list's first string).
void StoreLanguageDetails(fixed_lang_details_rec32 details);

// Opens a web address or a file with the desktop's default application. The
// target is always one argument: it is never read as a command line. A
// failure is reported through the notifier: the target was not found, or
// the desktop has no program set up for opening it.
void OpenWithShell(TWindowHandle wnd, const QString &target);
// Opens the file with the program the desktop has for texts when it exists,
// otherwise the folder. A failure is reported as for OpenWithShell, saying
// that the desktop has no program for opening texts.
void OpenInNotepad(TWindowHandle wnd, const QString &file, const QString &folder);

// Undoes the window record at the end of the program (not in the shell
// itself) and clears global_own_HWnd.
void UnregisterMainWindow();

// How the program opens a URL on the desktop; the user interface installs
// it (QDesktopServices::openUrl). Null: nothing can be opened and every open
// is reported as failed.
using TOpenUrlProc = bool (*)(const QUrl &url);
extern TOpenUrlProc OpenUrlProc;

// The shell-contact unit's start and end steps, run by the start-up and
// shut-down routines.
void InitialiseMvelinMinimal();
void FinaliseMvelinMinimal();
