/*
 * Tests the start and end steps of the suite, StartUpSuiteUnits and ShutDownSuiteUnits. The first
 * test dirties shared globals, starts up as tool 10, checks what was reset and reads the log to
 * see the order of the end steps. The others store a custom sort string before start-up and report
 * through a child's exit code whether it was kept.
 */
#include "core/font_stuff.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "core/suite_startup.h"
#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counts the collector's calls, to show that a second StartUpSuiteUnits does not collect the
// charsets again.
int collectorCalls = 0;
QList<int> CollectFontCharsets()
{
    ++collectorCalls;
    return {1, 2, 25};
}

QStringList LogLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

// The test program starts with an empty configuration folder, as a new user's.
TEST(SuiteStartUp, StartsBeforeTheFirstFormAndEndsInReverseOrder)
{
    // Values left behind on purpose: that start-up clears the handle, the sort list and the
    // running words shows only if they were not clear before.
    global_own_HWnd = 12345;
    custom_sort_list = {QStringLiteral("left over")};
    ProgressReporter->RunningWords(77);
    FontCharsetsCollector = &CollectFontCharsets;

    StartUpSuiteUnits(10);
    EXPECT_EQ(TokvaultTool(), 10);
    EXPECT_EQ(current_tool_var, 10);
    EXPECT_FALSE(tokvault6::GetLogFilename().isEmpty());
    EXPECT_EQ(LogFilename(), tokvault6::GetLogFilename());
    colour_and_typeface_rec storeColours;
    GetDefaultColoursAndTypefaces(storeColours);
    EXPECT_EQ(global_colours_and_typefaces.ToBytes(), storeColours.ToBytes());
    // The defaults must differ from a newly constructed record, or the comparison above could pass
    // with nothing filled in.
    EXPECT_NE(global_colours_and_typefaces.ToBytes(), colour_and_typeface_rec().ToBytes());
    EXPECT_EQ(ProgressReporter->fparams.running_words, 0);
    EXPECT_EQ(global_own_HWnd, 0);
    EXPECT_TRUE(custom_sort_list.isEmpty());
    EXPECT_EQ(system_default_LCID, GetSystemDefaultLCID());
    EXPECT_EQ(installed_font_charsets, (QList<int>{1, 2, 25}));

    // Only the first call starts anything.
    StartUpSuiteUnits(6);
    EXPECT_EQ(current_tool_var, 10);
    EXPECT_EQ(TokvaultTool(), 10);
    EXPECT_EQ(collectorCalls, 1);

    // The main form records its window.
    const TWindowHandle own = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
    // RegisterMainWindow records the handle found in global_own_HWnd, which start-up set to 0, so
    // it is set first.
    global_own_HWnd = own;
    RegisterMainWindow();
    ASSERT_EQ(GetToolWnd(10), own);

    keeping_log = true;
    const QStringList before = LogLines(LogFilename());
    ShutDownSuiteUnits();
    const QStringList lines = LogLines(LogFilename()).mid(before.size());
    const QStringList expected = {
        QStringLiteral("quit font_stuff, "),
        QStringLiteral("unsetting ") + GetShortToolFilename(10) + QStringLiteral(" main window ") +
            QString::number(own),
        QStringLiteral("quit mvelin_minimal, "),
        QStringLiteral("quit mvelin_minimal_progress, "),
        QStringLiteral("quit TEXTBUF"),
    };
    ASSERT_EQ(lines.size(), expected.size()) << lines.join(QLatin1Char('|')).toStdString();
    // Only the end of each line is compared, so whatever the log writes before the message does
    // not matter.
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(expected[i])) << lines[i].toStdString();
    EXPECT_EQ(GetToolWnd(10), 0);
    EXPECT_EQ(global_own_HWnd, 0);

    // The end steps run once.
    ShutDownSuiteUnits();
    EXPECT_EQ(LogLines(LogFilename()).size(), before.size() + expected.size());
    keeping_log = false;
    UnregisterWindowHandle(own);
}

// Start-up runs once per process, so the shell's cases run in processes of
// their own, each with an empty configuration folder.
TEST(SuiteStartUp, ShellWithoutAWindowResetsTheStore)
{
    // The threadsafe style runs the test program anew for the child, so a start-up already done in
    // this process is not carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetCurrentCustomSortString(QStringLiteral("kept?"));
            StartUpSuiteUnits(4);
            std::exit(GetCurrentCustomSortString().isEmpty() && current_tool_var == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SuiteStartUp, ShellWithALiveWindowKeepsTheStore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetNewWnd(4, RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); }));
            SetCurrentCustomSortString(QStringLiteral("kept"));
            StartUpSuiteUnits(4);
            std::exit(GetCurrentCustomSortString() == QStringLiteral("kept") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Tool 15 has no window registered here either, the state in which tool 4 clears the string, so
// the tool number makes the difference.
TEST(SuiteStartUp, OtherToolsNeverResetTheStore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetCurrentCustomSortString(QStringLiteral("kept"));
            StartUpSuiteUnits(15);
            std::exit(GetCurrentCustomSortString() == QStringLiteral("kept") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
