#include "run_context.h"

#include "mykpsmall.h"
#include "my_string_functions.h"
#include "notes_runtime.h"
#include "shared_globals.h"

namespace {

// Constant-initialised, so that the names below are bound to it before any
// code of the process runs.
constinit TRunContext processRun;

}  // namespace

TRunContext &ProcessRunContext() { return processRun; }

std::atomic<int> &panic_mode = processRun.panic_mode;
uint32_t &my_default_sort = processRun.my_default_sort;
QString &Global_FailureMessage = processRun.Global_FailureMessage;
std::array<double, MaxListType + 1> &Global_process_times = processRun.Global_process_times;
one_text_stats_rec &Global_OneTextStats = processRun.Global_OneTextStats;
int32_t &Global_LowestJumpTo = processRun.Global_LowestJumpTo;
bool &Global_in_heading = processRun.Global_in_heading;
bool &Global_run_without_error_messages = processRun.Global_run_without_error_messages;
