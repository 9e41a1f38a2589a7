/*
 * Drives the yield throttle through a hand-set clock and a counting pump, so time moves only when
 * a test assigns fakeNow. MyYieldProcess reaches the pump through AYieldProcessProc, and the tests
 * compare the number of pumps with the number of calls, for bursts, nested calls and a second
 * thread. One test installs the Qt pump instead, to show that a queued stop request reaches
 * panic_mode. The re-entry guard is tested on its own, with a plain flag.
 */
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

qint64 fakeNow = 0;
qint64 fakeClock() { return fakeNow; }

// Atomic because the pump also runs on a worker thread in one test.
std::atomic<int> pumps{0};
void countingPump() { ++pumps; }

// Each test starts with a fresh throttle, a fake clock and no pump.
class YieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 1000;
        pumps = 0;
        ProcessRunContext().panic_mode = 0;
        SetYieldClock(&fakeClock);
        ResetYieldThrottle();
        AYieldProcessProc = &countingPump;
    }
    void TearDown() override
    {
        AYieldProcessProc = nullptr;
        SetYieldClock(nullptr);
        ResetYieldThrottle();
        ProcessRunContext().panic_mode = 0;
    }
};

}  // namespace

TEST_F(YieldTest, PumpsAtMostOncePer50Ms)
{
    struct Step {
        qint64 now;
        int calls;
        int pumpsAfter;
    } steps[] = {
        {1000, 1000, 1},  // the first call pumps, the rest of the burst does not
        {1049, 10, 1},    // 49 ms later: still inside the interval
        {1050, 10, 2},    // 50 ms after the last pump
        {1060, 10, 2},
        {1100, 1, 3},
    };
    for (const Step &s : steps) {
        fakeNow = s.now;
        for (int i = 0; i < s.calls; ++i)
            MyYieldProcess();
        EXPECT_EQ(pumps, s.pumpsAfter) << "at " << s.now;
    }
}

TEST_F(YieldTest, NothingInstalledDoesNothing)
{
    AYieldProcessProc = nullptr;
    MyYieldProcess();
    EXPECT_EQ(pumps, 0);
}

TEST_F(YieldTest, CallsFromInsideThePumpReturnAtOnce)
{
    // Static because a lambda that captures nothing is needed to convert to the plain function
    // pointer; it is therefore reset by hand for a repeated run.
    static int inner = 0;
    inner = 0;
    AYieldProcessProc = [] {
        ++pumps;
        fakeNow += 1000;  // the inner call would pump were it not nested
        MyYieldProcess();
        // Reached only after the nested call has returned, so one pump and one inner count mean
        // that call came back without pumping.
        ++inner;
    };
    MyYieldProcess();
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(inner, 1);
}

TEST_F(YieldTest, AnotherThreadHasItsOwnInterval)
{
    MyYieldProcess();
    ASSERT_EQ(pumps, 1);
    // The worker calls at the same fake time, 1000, as the pump above. An interval shared between
    // threads would hold it back and leave the count at 1.
    std::thread worker([] { MyYieldProcess(); });
    worker.join();
    EXPECT_EQ(pumps, 2);
    MyYieldProcess();  // the user-interface thread's slot is not used up
    EXPECT_EQ(pumps, 2);
}

TEST_F(YieldTest, StopRequestIsSeenAfterYielding)
{
    AYieldProcessProc = &QtYieldProcess;
    // Queued, so the lambda does not run here but when events are next processed, which is inside
    // the first yield.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { ProcessRunContext().panic_mode = 2; }, Qt::QueuedConnection);
    int stepsDone = 0;
    for (int step = 0; step < 100; ++step) {
        MyYieldProcess();
        if (ProcessRunContext().panic_mode != 0)
            break;
        // Counted only after the check, so 0 means the very first yield delivered the request. The
        // limit of 100 ends the loop if it never arrives.
        ++stepsDone;
    }
    EXPECT_EQ(ProcessRunContext().panic_mode, 2);
    EXPECT_EQ(stepsDone, 0);
}

TEST(ReentryGuard, RefusesANestedEntryAndClearsTheFlag)
{
    bool busy = false;
    {
        TReentryGuard outer(busy);
        EXPECT_TRUE(outer.entered());
        EXPECT_TRUE(busy);
        {
            TReentryGuard nested(busy);
            EXPECT_FALSE(nested.entered());
        }
        EXPECT_TRUE(busy) << "the nested guard must not clear the outer one's flag";
    }
    EXPECT_FALSE(busy);
}
