#include "mykpsmall.h"

#include <QCoreApplication>
#include <QElapsedTimer>

TYieldProcessProc AYieldProcessProc = nullptr;
std::atomic<int> panic_mode{0};

namespace {
constexpr qint64 kYieldIntervalMs = 50;
QElapsedTimer lastPump;
bool pumping = false;
}  // namespace

void MyYieldProcess()
{
    if (!AYieldProcessProc || pumping)
        return;
    if (lastPump.isValid() && lastPump.elapsed() < kYieldIntervalMs)
        return;
    pumping = true;
    AYieldProcessProc();
    lastPump.start();
    pumping = false;
}

void QtYieldProcess()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void ResetYieldThrottle() { lastPump.invalidate(); }
