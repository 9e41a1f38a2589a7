/*
 * Checks that a wait on a busy flag succeeds once it is clear and gives up without time.
 */
#include "outside/shared_globals.h"

#include "outside/mykpsmall.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

TEST(WaitedFor, ReturnsAtOnceWhenNothingIsBusy)
{
    bool busy = false;
    EXPECT_TRUE(WaitedFor(busy, 5));
    EXPECT_TRUE(WaitedFor(busy, 0));
}

TEST(WaitedFor, WithoutTimeItGivesUpAtOnce)
{
    bool busy = true;
    EXPECT_FALSE(WaitedFor(busy, 0));
    EXPECT_FALSE(WaitedFor(busy, -3));
}

TEST(WaitedFor, EventsRunWhileItWaitsSoTheFlagCanClear)
{
    AYieldProcessProc = QtYieldProcess;
    ResetYieldThrottle();
    bool busy = true;
    // The timer fires only from event processing, so the flag clears only if the wait pumps
    // events.
    QTimer::singleShot(0, [&] { busy = false; });
    EXPECT_TRUE(WaitedFor(busy, 30));
    AYieldProcessProc = nullptr;
}
