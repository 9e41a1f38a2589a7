#pragma once
// The state one run of a tool shares between its steps: whether it is to
// stop, how strings compare, why it failed, how long its steps took, the
// counts of the text being read, the encodings it decided for texts lately
// read and whether it is editing its source texts. The process's context is
// constant-initialised, so every field must be too.
//
// A run's code takes the context it runs in by reference. The programs run
// every job in the process's own context, ProcessRunContext(), which is
// where the user interface's Stop writes, so a Stop reaches whatever job is
// running; a test or a batch may give a job a context of its own. A
// document hands its computations its own (Run()); code that has neither a
// document nor a run at hand (a window's own code, a program's top level)
// names the process's, ProcessRunContext(), once.
//
// A step that changes a field for a while and must put it back (a search
// that compares case-blind, a batch that keeps the stop level) does so with
// QScopedValueRollback, or TStopLevelKeeper for the atomic stop level.

#include "outside/mdef.h"
#include "outside/text_file_encoding.h"

#include <QString>

#include <array>
#include <algorithm>
#include <atomic>
#include <cstdint>

// The stop levels panic_mode takes.
enum TStopLevel : int {
    StopLevelGoOn = 0,         // go on
    StopLevelAtFileEnd = 1,    // stop at the end of the current file
    StopLevelNow = 2,          // stop now
    StopLevelAndQuit = 3,      // stop now and end the program
};

struct TRunContext {
    // A TStopLevel: written by the user interface (from the event loop the
    // run's yields pump) and read by the run between its steps.
    std::atomic<int> panic_mode{StopLevelGoOn};
    // The comparison mode of the collated string compares (NORM_IGNORECASE
    // and the other NORM_ flags); 0 compares by the locale's full order.
    uint32_t my_default_sort = 0;
    // Why the last long computation failed, when it runs without error
    // messages; each computation clears it at its start.
    QString Global_FailureMessage;
    // How long the last computation of each list kind (and the sorting
    // slot) took, as a date-time difference (days).
    std::array<double, MaxListType + 1> Global_process_times{};
    // The counts of the text being read.
    one_text_stats_rec Global_OneTextStats;
    // Where searching a text's buffer begins, in bytes from its start; 0 (or
    // below) means the start. Set by the text reader from a text's jump-to
    // positions.
    int32_t Global_LowestJumpTo = 0;
    // Whether the scan is inside a heading; the scanner keeps it up to date.
    bool Global_in_heading = false;
    // Suppresses the questions the text reader would otherwise ask (batch
    // runs).
    bool Global_run_without_error_messages = false;
    // The encodings decided for the texts the run read lately.
    TDecidedTexts DecidedTexts;
    // Set while a concordance of the run edits its source texts: the edit
    // yields on every line, and a second edit started meanwhile is refused.
    bool ModifyingSourceTexts = false;

    TRunContext() = default;
    TRunContext(const TRunContext &) = delete;
    TRunContext &operator=(const TRunContext &) = delete;
};

// The context of the process: the one the programs' jobs run in.
TRunContext &ProcessRunContext();

// Keeps the stop level of a context for a scope: at its end the level is
// put back, raised to any stop asked for meanwhile, so that a nested step
// that clears the level for its own work neither loses a Stop nor leaves
// one behind that it raised.
class TStopLevelKeeper {
public:
    explicit TStopLevelKeeper(TRunContext &context)
        : level_(context.panic_mode), kept_(context.panic_mode.load())
    {
    }
    ~TStopLevelKeeper() { Restore(); }
    TStopLevelKeeper(const TStopLevelKeeper &) = delete;
    TStopLevelKeeper &operator=(const TStopLevelKeeper &) = delete;
    // Puts the level back now (raised to any stop asked for meanwhile); the
    // scope's end does so again.
    void Restore()
    {
        kept_ = std::max(kept_, level_.load());
        level_.store(kept_);
    }

private:
    std::atomic<int> &level_;
    int kept_;
};
