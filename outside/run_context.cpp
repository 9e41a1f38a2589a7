#include "run_context.h"

namespace {

// Constant-initialised, so that it is whole before any code of the process
// runs: the context of the programs' jobs and of the windows' Stop.
constinit TRunContext processRun;

}  // namespace

TRunContext &ProcessRunContext() { return processRun; }

