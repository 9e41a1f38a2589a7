#include "mykpsmall.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// Process-wide: the program has one event loop to pump.
TYieldProcessProc AYieldProcessProc = nullptr;

namespace {

constexpr qint64 kYieldIntervalMs = 50;

qint64 monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::atomic<TYieldClock> yieldClock{&monotonicMs};

// Per thread, so that a worker thread that happens to call the yield routine
// neither races with the user-interface thread nor steals its time slot.
thread_local bool hasPumped = false;
thread_local qint64 lastPumpMs = 0;
thread_local bool pumping = false;

}  // namespace

void MyYieldProcess()
{
    const TYieldProcessProc pump = AYieldProcessProc;
    if (!pump || pumping)
        return;
    const qint64 now = yieldClock.load(std::memory_order_relaxed)();
    if (hasPumped && now - lastPumpMs < kYieldIntervalMs)
        return;
    pumping = true;
    pump();
    pumping = false;
    hasPumped = true;
    // Measured from the end of the pump: a slow pump (a dialog, a long event
    // handler) still leaves the loop 50 ms of real work before the next one.
    lastPumpMs = yieldClock.load(std::memory_order_relaxed)();
}

void QtYieldProcess()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void ResetYieldThrottle() { hasPumped = false; }

void SetYieldClock(TYieldClock clock) { yieldClock.store(clock ? clock : &monotonicMs); }
