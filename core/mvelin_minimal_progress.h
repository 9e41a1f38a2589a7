#pragma once
// The program's one progress reporter.
//
// Long work reports percentages, messages, a running word count and errors
// here. The reporter shows them in the program's own status bar when the
// program shows progress itself, or hands them to the settings store's
// progress parameters and tells the shell with a progress code. Every report
// lets pending events run before and after, so the window stays responsive
// and callers see a stop request when they test the stop flag afterwards.

#include "core/statusbar_panel_handlingU.h"
#include "outside/mdef.h"

#include <QPoint>
#include <QString>

#include <cstdint>

// What a report is about; the number picks the status-bar effect and the
// code posted to the shell.
enum TProgressReportKind : int {
    prThisPercent = 0,
    prOverallPercent = 1,
    prShortMessage = 2,
    prLongMessage = 3,
    prShow = 4,
    prRunningWords = 5,
    prUnused6 = 6,
    prMemory = 7,
    prClearAll = 8,
    prClearBars = 9,
    prError = 10,
    prFatalError = 11,
};

// The longest text a message field keeps, in UTF-16 code units.
inline constexpr int ProgressMessageMax = 200;

class TProgressClass {
public:
    // AtShellOrTool: 1 shows progress in the program's own status bar; any
    // other value hands it to the settings store and the shell.
    void ClearAllAndShow(QPoint centre, uint8_t atShellOrTool);
    void ClearAndPlace(QPoint centre);
    void ClearBarsOnly();
    // Each reports only when the value differs from the one stored.
    void ThisPercent(int32_t value);
    void OverallPercent(int32_t value);
    void ProgressShortMessage(const QString &text);
    void ProgressLongMessage(const QString &text);
    // Sets the short message and, when outOf > 0, the this-step percent
    // position * 100 / outOf, computed so that no product overflows (large
    // byte offsets and token counts give the right figure) and limited to the
    // 32-bit range.
    void ProgressShortMessageOutOf(const QString &text, int64_t position, int64_t outOf);
    void Show(uint8_t atShellOrTool);
    void RunningWords(int32_t count);
    void Memory();
    // A warning box with the text.
    void ShowError(const QString &text);
    // A warning box with the text, then the process ends at once.
    void FatalError(const QString &text);
    // Reports nothing more until the next Show.
    void Hide();
    void SetProgressStatusBar(TStatusPanelBar *statusBar);

    // The one routine behind every report.
    void ReportProgress(int kind);

    // The record handed whole to the settings store.
    TProgressParamsRec fparams;
    TStatusPanelBar *ProgressStatusBar = nullptr;
    bool Hidden = false;
    uint8_t AtShellOrTool = 0;

private:
    void ShowInStatusBar(int kind);
    void HandToShell(int kind);
    void ShowErrorBox(int kind);
};

// The program's reporter. It exists from the start of the process to its
// end, so code that reports before start-up or after shut-down does no harm;
// the start-up routine gives it a fresh state and the shut-down routine
// another.
extern TProgressClass *const ProgressReporter;

// Brings the application's window to the front when progress is hidden; the
// user interface installs it, null means nothing to do.
using TBringToFrontProc = void (*)();
extern TBringToFrontProc BringApplicationToFrontProc;

// One step of a loop over count concordance lines: every 256th line reports
// the overall percentage done, and every line lets the event loop run.
void ReportLineProgress(int32_t i, int32_t count);

// The progress unit's start and end steps, run by the start-up and
// shut-down routines.
void InitialiseProgressUnit();
void FinaliseProgressUnit();
