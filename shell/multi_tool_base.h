#pragma once
// What every tool does when its main form is created, how it follows the
// commands the suite's shell sends it, and how it switches logging on.
//
// Shell commands arrive as message 1025 (WM_USER + 1) on the main form's
// window handle, over the message bus (a local socket only this user's
// processes can reach); the low 16 bits of wParam are the command:
//     233             re-read the logging switch and log file name
//     234 236 238 240 load list kind 0, 1, 2, 3 (lemma, match, stop, further)
//     235 237 239 241 forget that list kind
//     6120 6121       stop at the end of the current file / at once
//     6122            stop at once and end the program
//     1350            end the program
// Any other code changes nothing.

#include "outside/message_bus.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

// The colour styles a window can take.
inline constexpr size_t TMSStyleCount = 24;
// Their display names: "Style 1" to "Style 24".
extern std::array<QString, TMSStyleCount> TMSStyleDisplayNames;

// Set when a main form starts closing; the programs' activation handling
// tests it.
extern bool Global_ToolIsClosing;

// The help file the settings store names; the help system reads it.
extern QString ApplicationHelpFile;

// How the program ends on the shell's request: by default the event loop
// is asked to quit once the work under way has unwound. Tests put their own.
extern std::function<void()> TerminateApplicationProc;

// The tool start-up of a main form, in this order: the shared colours from
// the settings store; the text settings' font over the form; the help file
// and crash-report folder; logging; the form's window handle (made here
// when the program has none, with `receiver`, or by default one that hands
// message 1025 to HandleMessageFromCallingProgram) recorded with the store
// under the tool number; the read-write folder; the data module's shortcuts.
// The handle goes when the form is destroyed.
void SetUpToolForm(QWidget *Form, TMessageReceiver receiver = {});
// The crash-report folder becomes the user's read-write folder, and the
// help file the one the settings store names.
void SetHelpFileAndReportFolder();
// The log file is the one the settings store names; logging is on only when
// the store asks for it, the name is not empty and the file exists.
void SetUpLogging();
// Carries out a command the shell or a calling program sent.
void HandleMessageFromCallingProgram(uint32_t msg, qintptr wParam, qintptr lParam);
// True for a results file of the current format whose list kind is one of
// the tool's, and for a zip archive of at least one entry that is a batch
// archive of one of the tool's list kinds.
bool FileSuitsTool(const QString &FileName, int Tool);
// Marks the tool as closing and logs "********** closing <tool>".
void LogClosingTool();

// The unit's start (the style names) and end ("quit multi_tool_base, " in
// the log).
void InitialiseMultiToolBase();
void FinaliseMultiToolBase();
