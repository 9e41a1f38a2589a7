#include "core/mvelin_minimal_progress.h"

#include "core/mvelin_minimal.h"
#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {

// Constant-initialised, so it is usable before any dynamic initialisation runs.
constinit TProgressClass reporterInstance;

// Shell codes by report kind; 0 posts nothing (kinds 6, 10 and 11).
constexpr uint16_t shellCodes[12] = {6104, 6105, 6113, 6106, 6100, 6108, 0, 6101, 6112, 6111, 0, 0};
constexpr uint16_t hideCode = 6107;

// A message field holds at most 200 code units and a terminating zero. The
// text ends at an embedded NUL, as the zero-terminated field would end it, and
// a cut never leaves the first half of a surrogate pair behind.
QString ClipProgressText(const QString &text)
{
    qsizetype n = text.indexOf(QChar(0));
    if (n < 0)
        n = text.size();
    if (n > ProgressMessageMax) {
        n = ProgressMessageMax;
        if (text.at(n - 1).isHighSurrogate())
            --n;
    }
    return text.left(n);
}

// The product is formed in 128 bits, so no position and total can overflow
// it; the result is limited to the 32-bit range of the percent fields.
int32_t PercentOf(int64_t position, int64_t outOf)
{
    const __int128 percent = static_cast<__int128>(position) * 100 / outOf;
    if (percent > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (percent < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(percent);
}

QString PercentText(int32_t value) { return QString::number(value) + QLatin1Char('%'); }

// Whether a code posted to the shell reaches one: the shell's window lives
// and is not this program's own.
bool ShellHears()
{
    if (global_own_HWnd == 0)
        return false;
    const TWindowHandle shell = GetShellWnd();
    return shell != 0 && shell != global_own_HWnd;
}

[[noreturn]] void HaltProgram()
{
    // The log is written line by line and closed after each line; flushing
    // the standard streams is all that is left before ending at once.
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

TProgressClass *const ProgressReporter = &reporterInstance;
// Process-wide: a hook the program's shell installs once at its start.
TBringToFrontProc BringApplicationToFrontProc = nullptr;

void TProgressClass::ClearAllAndShow(QPoint centre, uint8_t atShellOrTool)
{
    AtShellOrTool = atShellOrTool;
    Show(atShellOrTool);
    ClearAndPlace(centre);
}

void TProgressClass::ClearAndPlace(QPoint centre)
{
    fparams = TProgressParamsRec();
    fparams.centre_x = centre.x();
    fparams.centre_y = centre.y();
    ReportProgress(prClearAll);
}

void TProgressClass::ClearBarsOnly()
{
    ThisPercent(0);
    OverallPercent(0);
}

void TProgressClass::ThisPercent(int32_t value)
{
    if (value == fparams.this_step_percent)
        return;
    fparams.this_step_percent = value;
    ReportProgress(prThisPercent);
}

void TProgressClass::OverallPercent(int32_t value)
{
    if (value == fparams.overall_percent)
        return;
    fparams.overall_percent = value;
    ReportProgress(prOverallPercent);
}

void TProgressClass::ProgressShortMessage(const QString &text)
{
    SetWideText(fparams.short_message, ClipProgressText(text));
    ReportProgress(prShortMessage);
}

void TProgressClass::ProgressLongMessage(const QString &text)
{
    SetWideText(fparams.long_message, ClipProgressText(text));
    ReportProgress(prLongMessage);
}

void TProgressClass::ProgressShortMessageOutOf(const QString &text, int64_t position, int64_t outOf)
{
    ProgressShortMessage(text);
    if (outOf > 0)
        ThisPercent(PercentOf(position, outOf));
}

void TProgressClass::Show(uint8_t atShellOrTool)
{
    AtShellOrTool = atShellOrTool;
    Hidden = false;
    ReportProgress(prShow);
}

void TProgressClass::RunningWords(int32_t count)
{
    fparams.running_words = count;
    ReportProgress(prRunningWords);
}

void TProgressClass::Memory() { ReportProgress(prMemory); }

void TProgressClass::ShowError(const QString &text)
{
    SetWideText(fparams.long_message, ClipProgressText(text));
    ReportProgress(prError);
}

void TProgressClass::FatalError(const QString &text)
{
    SetWideText(fparams.long_message, ClipProgressText(text));
    ReportProgress(prFatalError);
}

void TProgressClass::Hide()
{
    // The work is over: its last record reaches the store now.
    FlushProgressParams();
    PostStatusToShell(hideCode);
    if (ProgressStatusBar)
        SetStatusPanelText(ProgressStatusBar, QString(), 2);
    Hidden = true;
    if (BringApplicationToFrontProc)
        BringApplicationToFrontProc();
}

void TProgressClass::SetProgressStatusBar(TStatusPanelBar *statusBar) { ProgressStatusBar = statusBar; }

void TProgressClass::ReportProgress(int kind)
{
    MyYieldProcess();
    if (Hidden)
        return;
    if (AtShellOrTool == 1 && ProgressStatusBar && ProgressStatusBar->PanelCount() > 0)
        ShowInStatusBar(kind);
    else
        HandToShell(kind);
    MyYieldProcess();
}

void TProgressClass::ShowInStatusBar(int kind)
{
    TStatusPanelBar *bar = ProgressStatusBar;
    switch (kind) {
    case prThisPercent:
        SetStatusPanelText(bar, PercentText(fparams.this_step_percent), 0);
        break;
    case prOverallPercent:
        SetStatusPanelText(bar, PercentText(fparams.overall_percent), 1);
        break;
    case prShortMessage:
        SetStatusPanelText(bar, WideText(fparams.short_message), 3);
        break;
    case prLongMessage:
        SetStatusPanelText(bar, WideText(fparams.long_message), 8);
        break;
    case prClearAll:
        SetStatusPanelText(bar, PercentText(0), 0);
        SetStatusPanelText(bar, PercentText(0), 1);
        SetStatusPanelText(bar, QString(), 8);
        SetStatusPanelText(bar, QString(), 3);
        break;
    case prClearBars:
        SetStatusPanelText(bar, PercentText(0), 0);
        SetStatusPanelText(bar, PercentText(0), 1);
        break;
    case prError:
    case prFatalError:
        ShowErrorBox(kind);
        break;
    default:
        break;
    }
}

void TProgressClass::HandToShell(int kind)
{
    const bool error = kind == prError || kind == prFatalError;
    const uint16_t code = !error && kind >= 0 && kind < int(std::size(shellCodes)) ? shellCodes[kind] : 0;
    // The shell reads the record when its code arrives, so a record it is
    // told of is in the store first, and so is an error's (a fatal one ends
    // the process); one that no shell hears of (a program on its own) waits
    // until it is due.
    const bool now = error || (code != 0 && ShellHears());
    SetProgressParams(fparams, now ? TProgressHandOver::Now : TProgressHandOver::WhenDue);
    if (error) {
        ShowErrorBox(kind);
        return;
    }
    if (code != 0)
        PostStatusToShell(code);
}

void TProgressClass::ShowErrorBox(int kind)
{
    const bool fatal = kind == prFatalError;
    NotifyMessage(TNoticeKind::Warning, fatal ? QString(_MVHalting) : QString(_MVError), WideText(fparams.long_message));
    if (fatal)
        HaltProgram();
}

void InitialiseProgressUnit() { reporterInstance = TProgressClass(); }

void FinaliseProgressUnit()
{
    FlushProgressParams();
    if (keeping_log)
        AddToLogFile(QStringLiteral("quit mvelin_minimal_progress, "), false);
    reporterInstance = TProgressClass();
}

// A power of two: the line number's low bits pick the lines that report.
constexpr int32_t LinesPerProgressReport = 256;

void ReportLineProgress(int32_t i, int32_t count)
{
    if ((i & (LinesPerProgressReport - 1)) == 0 && count > 0)
        ProgressReporter->OverallPercent(int32_t(int64_t(i) * 100 / count));
    MyYieldProcess();
}
