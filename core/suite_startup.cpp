/*
 * Runs the suite's units up and down at most once per process, guarded by two flags; the end steps
 * mirror the start steps, so the settings part starts first and ends last.
 */
#include "core/suite_startup.h"

#include "core/font_stuff.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

namespace {


// Process-wide: the program starts up and shuts down once.
bool startUpDone = false;
bool shutDownDone = false;

// The text-settings unit's part: the store first, then what is copied from it.
void InitialiseTextSettingsUnit(int tool)
{
    SetupTokvaultSharing(SetCurrentTool(tool));
    // Comes before the log name and colours are read below, so that they see any defaults set
    // here.
    if (current_tool_var == ShellTool && GetShellWnd() == 0)
        SetAllDefaults();
    SetLogFilename(tokvault6::GetLogFilename());
    GetDefaultColoursAndTypefaces(global_colours_and_typefaces);
}

void FinaliseTextSettingsUnit()
{
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit TEXTBUF"), true);
}

}  // namespace

void StartUpSuiteUnits(int tool)
{
    if (startUpDone)
        return;
    // Set before the steps run, so a nested call returns at once.
    startUpDone = true;
    InitialiseTextSettingsUnit(tool);
    InitialiseProgressUnit();
    InitialiseMvelinMinimal();
    InitialiseFontStuff();
}

void ShutDownSuiteUnits()
{
    // A call before start-up leaves shutDownDone false, so a later start-up still gets its
    // shut-down.
    if (!startUpDone || shutDownDone)
        return;
    shutDownDone = true;
    FinaliseFontStuff();
    FinaliseMvelinMinimal();
    FinaliseProgressUnit();
    FinaliseTextSettingsUnit();
}
