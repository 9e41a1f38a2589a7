/*
 * Checks that each run context holds state of its own, that the string compare takes its sort mode
 * from the process-wide context, and that a scope guard gives back a stop level without losing a
 * stop. Where a test has to change the process context, it does so through a scoped rollback, so
 * the tests after it find the default again.
 */
#include "outside/run_context.h"

#include "outside/mykpsmall.h"
#include "outside/my_string_functions.h"
#include "outside/notes_runtime.h"
#include "outside/shared_globals.h"

#include <QScopedValueRollback>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(RunContext, AContextOfItsOwnStartsAtRestAndLeavesTheProcessContextAlone)
{
    TRunContext own;
    EXPECT_EQ(own.panic_mode.load(), StopLevelGoOn);
    EXPECT_EQ(own.my_default_sort, 0u);
    EXPECT_TRUE(own.Global_FailureMessage.isEmpty());
    EXPECT_EQ(own.Global_OneTextStats.running_words, 0);

    own.panic_mode = StopLevelAndQuit;
    own.my_default_sort = NORM_IGNORECASE;
    own.Global_FailureMessage = QStringLiteral("own failure");
    // Read only after all three fields of the own context have changed, so that a field shared by
    // the two would show here.
    EXPECT_EQ(ProcessRunContext().panic_mode.load(), StopLevelGoOn);
    EXPECT_EQ(ProcessRunContext().my_default_sort, 0u);
    EXPECT_TRUE(ProcessRunContext().Global_FailureMessage.isEmpty());
}

TEST(RunContext, TheSortModeOfTheProcessContextDecidesTheStringCompares)
{
    const QString lower = QStringLiteral("apple");
    const QString upper = QStringLiteral("APPLE");
    ASSERT_NE(Compare2Strings(lower, upper), 0);
    {
        // The compare takes no mode argument, so the process context is the only way to switch it.
        QScopedValueRollback<uint32_t> blind(ProcessRunContext().my_default_sort, NORM_IGNORECASE);
        EXPECT_EQ(Compare2Strings(lower, upper), 0);
    }
    EXPECT_NE(Compare2Strings(lower, upper), 0) << "the mode was not put back";
}

TEST(StopLevelKeeper, PutsTheLevelBackRaisedToAnyStopAskedMeanwhile)
{
    struct TCase {
        int atStart;
        int setInside;
        int afterwards;
    };
    const TCase cases[] = {
        {StopLevelGoOn, StopLevelGoOn, StopLevelGoOn},
        // A nested step clears the level for its own work: the Stop asked
        // before it is not lost.
        {StopLevelNow, StopLevelGoOn, StopLevelNow},
        {StopLevelAtFileEnd, StopLevelGoOn, StopLevelAtFileEnd},
        // A Stop asked while the step ran stays asked for.
        {StopLevelGoOn, StopLevelNow, StopLevelNow},
        {StopLevelAtFileEnd, StopLevelAndQuit, StopLevelAndQuit},
        // A lower level set inside does not lower the one kept.
        {StopLevelAndQuit, StopLevelAtFileEnd, StopLevelAndQuit},
    };
    for (const TCase &c : cases) {
        TRunContext run;
        // Set before the keeper is made, since the keeper holds the level it finds at its
        // construction.
        run.panic_mode = c.atStart;
        {
            TStopLevelKeeper keep(run);
            run.panic_mode = c.setInside;
        }
        EXPECT_EQ(run.panic_mode.load(), c.afterwards) << c.atStart << " then " << c.setInside;
    }
}

TEST(StopLevelKeeper, RestoringEarlyKeepsAStopAskedBeforeTheScopeEnds)
{
    TRunContext run;
    TStopLevelKeeper keep(run);
    run.panic_mode = StopLevelNow;
    keep.Restore();
    EXPECT_EQ(run.panic_mode.load(), StopLevelNow);
    run.panic_mode = StopLevelGoOn;
    // The level was StopLevelGoOn at construction and is so again now, so StopLevelNow can only
    // come from the first Restore having added it to what the keeper holds.
    keep.Restore();
    EXPECT_EQ(run.panic_mode.load(), StopLevelNow) << "the stop raised before the early restore was lost";
}

}  // namespace
