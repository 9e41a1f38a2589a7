#include "outside/run_context.h"

#include "outside/mykpsmall.h"
#include "outside/my_string_functions.h"
#include "outside/notes_runtime.h"
#include "outside/shared_globals.h"

#include <QScopedValueRollback>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A long-standing name and the field of the process context it must be:
// code that still writes the name and code that reads the context (or the
// other way round) see one value, never two copies.
struct TNamedField {
    const char *name;
    std::function<void()> writeByName;
    std::function<bool()> contextSeesIt;
    std::function<void()> writeInContext;
    std::function<bool()> nameSeesIt;
    std::function<void()> reset;
};

TEST(RunContextNames, EachOldNameIsTheFieldOfTheProcessContext)
{
    TRunContext &run = ProcessRunContext();
    const TNamedField cases[] = {
        {"panic_mode", [] { panic_mode = StopLevelNow; }, [&] { return run.panic_mode.load() == StopLevelNow; },
         [&] { run.panic_mode = StopLevelAtFileEnd; }, [] { return panic_mode.load() == StopLevelAtFileEnd; },
         [&] { run.panic_mode = StopLevelGoOn; }},
        {"my_default_sort", [] { my_default_sort = NORM_IGNORECASE; },
         [&] { return run.my_default_sort == NORM_IGNORECASE; }, [&] { run.my_default_sort = 7; },
         [] { return my_default_sort == 7; }, [&] { run.my_default_sort = 0; }},
        {"Global_FailureMessage", [] { Global_FailureMessage = QStringLiteral("gone"); },
         [&] { return run.Global_FailureMessage == QStringLiteral("gone"); },
         [&] { run.Global_FailureMessage = QStringLiteral("back"); },
         [] { return Global_FailureMessage == QStringLiteral("back"); }, [&] { run.Global_FailureMessage.clear(); }},
        {"Global_process_times", [] { Global_process_times[0] = 0.5; },
         [&] { return run.Global_process_times[0] == 0.5; },
         [&] { run.Global_process_times[MaxListType] = 2.0; },
         [] { return Global_process_times[MaxListType] == 2.0; }, [&] { run.Global_process_times.fill(0); }},
        {"Global_OneTextStats", [] { Global_OneTextStats.running_words = 41; },
         [&] { return run.Global_OneTextStats.running_words == 41; }, [&] { run.Global_OneTextStats.types = 9; },
         [] { return Global_OneTextStats.types == 9; }, [] { ClearGlobalOneTextStats(); }},
        {"Global_LowestJumpTo", [] { Global_LowestJumpTo = 12; }, [&] { return run.Global_LowestJumpTo == 12; },
         [&] { run.Global_LowestJumpTo = 7; }, [] { return Global_LowestJumpTo == 7; },
         [&] { run.Global_LowestJumpTo = 0; }},
        {"Global_in_heading", [] { Global_in_heading = true; }, [&] { return run.Global_in_heading; },
         [&] { run.Global_in_heading = false; }, [] { return !Global_in_heading; }, [] {}},
        {"Global_run_without_error_messages", [] { Global_run_without_error_messages = true; },
         [&] { return run.Global_run_without_error_messages; },
         [&] { run.Global_run_without_error_messages = false; }, [] { return !Global_run_without_error_messages; },
         [] {}},
    };
    for (const TNamedField &c : cases) {
        c.writeByName();
        EXPECT_TRUE(c.contextSeesIt()) << c.name;
        c.writeInContext();
        EXPECT_TRUE(c.nameSeesIt()) << c.name;
        c.reset();
    }
}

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
    EXPECT_EQ(panic_mode.load(), StopLevelGoOn);
    EXPECT_EQ(my_default_sort, 0u);
    EXPECT_TRUE(Global_FailureMessage.isEmpty());
}

TEST(RunContext, TheSortModeOfTheProcessContextDecidesTheStringCompares)
{
    const QString lower = QStringLiteral("apple");
    const QString upper = QStringLiteral("APPLE");
    ASSERT_NE(Compare2Strings(lower, upper), 0);
    {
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
    keep.Restore();
    EXPECT_EQ(run.panic_mode.load(), StopLevelNow) << "the stop raised before the early restore was lost";
}

}  // namespace
