#pragma once
// The yield routine and the program-wide stop request.
//
// Long loops call MyYieldProcess() once per step and then look at the stop
// level of their run (TRunContext::panic_mode, run_context.h).
// The routine runs the installed event pump at most once every 50 ms, however
// often it is called, so calling it per comparison or per tree node is cheap.

#include <QtGlobal>

#include <atomic>

using TYieldProcessProc = void (*)();

// The event pump each program installs; null means "nothing to pump".
extern TYieldProcessProc AYieldProcessProc;

// Runs AYieldProcessProc when 50 ms have passed since it last ran on this
// thread (or it has not run yet). Calls made from inside the pump return at
// once, so an event handler that yields does not pump recursively.
void MyYieldProcess();

// The pump a Qt program installs: QCoreApplication::processEvents().
void QtYieldProcess();

// Forgets when the pump last ran, so the next MyYieldProcess() pumps.
void ResetYieldThrottle();

// The clock the throttle reads, in milliseconds; tests install a clock of
// their own so that the 50 ms rule is checked without waiting. Null restores
// the real monotonic clock.
using TYieldClock = qint64 (*)();
void SetYieldClock(TYieldClock clock);

// Guards a routine that yields against being entered again from the event
// loop while it runs: construct it with the routine's busy flag and test
// entered(); the flag is cleared when the guard goes out of scope.
class TReentryGuard {
public:
    explicit TReentryGuard(bool &busyFlag) : flag_(busyFlag), entered_(!busyFlag)
    {
        if (entered_)
            flag_ = true;
    }
    ~TReentryGuard()
    {
        if (entered_)
            flag_ = false;
    }
    TReentryGuard(const TReentryGuard &) = delete;
    TReentryGuard &operator=(const TReentryGuard &) = delete;
    // False when the routine was already running.
    bool entered() const { return entered_; }

private:
    bool &flag_;
    bool entered_;
};
