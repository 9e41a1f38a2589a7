#include "core/mvelin_minimal_progress.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "file_tree_check.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include <sys/stat.h>

namespace {

// A status bar that keeps every panel's text and every change made to it.
class TRecordingBar : public TStatusPanelBar {
public:
    // Panels start as "-", so a test can tell a panel that was never written from one that was set
    // to an empty text.
    explicit TRecordingBar(int panels) : texts(panels, QStringLiteral("-")) {}
    int PanelCount() const override { return int(texts.size()); }
    void SetPanelText(int index, const QString &text) override
    {
        // There is no range check here: the caller must keep index below PanelCount(), or the list
        // is accessed out of bounds.
        texts[index] = text;
        changes.push_back({index, text});
    }
    QStringList texts;
    std::vector<std::pair<int, QString>> changes;
};

// Plays the suite's shell on the message bus and keeps the codes it is handed.
class TStandInProgressShell {
public:
    TStandInProgressShell()
    {
        handle = RegisterWindowHandle([this](uint32_t msg, qintptr w, qintptr) {
            // The low 16 bits of the first parameter hold the progress code. The bits above carry
            // the sender's tool number, which these tests leave out.
            if (msg == 1025)
                codes.push_back(int(w & 0xFFFF));
            return qintptr(0);
        });
    }
    // Messages still queued are delivered before the handle goes, so none
    // reaches this object after it is gone.
    ~TStandInProgressShell()
    {
        Take();
        UnregisterWindowHandle(handle);
        QCoreApplication::processEvents();
    }
    std::vector<int> Take()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // Taking the codes also empties the list, so the next Take() returns just what was posted
        // since this one.
        return std::exchange(codes, {});
    }
    TWindowHandle handle = 0;
    std::vector<int> codes;
};

int bringToFrontCalls = 0;
void CountBringToFront() { ++bringToFrontCalls; }

// Reads the record back from the store and flattens it to bytes, so one comparison covers the
// fields and the unused tails of the texts.
QByteArray StoredProgress()
{
    TProgressParamsRec stored;
    GetProgressParams(stored);
    return stored.ToBytes();
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetupTokvaultSharing(10);
        SetCurrentTool(10);
        own = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
        // Posting to the shell needs both windows: this program's own one here and the shell's
        // under tool 4 below. With either missing, no code would be posted.
        global_own_HWnd = own;
        SetNewWnd(4, shell.handle);
        SetProgressParams(TProgressParamsRec());
        // Runs after the store is blanked and before any report, so that a test begins with
        // neither an old record nor an old reporter state.
        InitialiseProgressUnit();
        bringToFrontCalls = 0;
        BringApplicationToFrontProc = &CountBringToFront;
    }
    void TearDown() override
    {
        // The reporter outlives the fixture, so it is initialised again here rather than left in
        // the state the test gave it.
        InitialiseProgressUnit();
        BringApplicationToFrontProc = nullptr;
        UnSetWnd(4, shell.handle);
        global_own_HWnd = 0;
        UnregisterWindowHandle(own);
    }
    TProgressClass &reporter = *ProgressReporter;
    TStandInProgressShell shell;
    TWindowHandle own = 0;
    TRecordingNotifier notices;
    // Declared after notices, which it refers to: members are destroyed in reverse order, so this
    // one goes first.
    TScopedNotifier scoped{notices};
};

}  // namespace

TEST_F(Progress, StatusBarModeFillsTheNumberedPanels)
{
    TRecordingBar bar(9);
    reporter.SetProgressStatusBar(&bar);
    reporter.ClearAllAndShow(QPoint(10, 20), 1);
    // Panels 0 and 1 take the step and overall percentages, 3 the short message and 8 the long
    // one. The others must keep their "-".
    EXPECT_EQ(bar.texts, QStringList({"0%", "0%", "-", "", "-", "-", "-", "-", ""}));

    bar.changes.clear();
    reporter.ThisPercent(5);
    reporter.ThisPercent(5);
    reporter.OverallPercent(5);
    reporter.ProgressShortMessage(QStringLiteral("short"));
    reporter.ProgressLongMessage(QStringLiteral("long"));
    // Five reports give four changes: the second ThisPercent(5) repeats the value already shown,
    // so the panel is not written again.
    const std::vector<std::pair<int, QString>> expected = {
        {0, "5%"}, {1, "5%"}, {3, "short"}, {8, "long"}};
    EXPECT_EQ(bar.changes, expected);

    // Nothing goes to the shell or the store in this mode.
    EXPECT_TRUE(shell.Take().empty());
    EXPECT_EQ(StoredProgress(), TProgressParamsRec().ToBytes());
}

TEST_F(Progress, BarWithFewerPanelsIgnoresTheMissingOnes)
{
    TRecordingBar bar(3);
    reporter.SetProgressStatusBar(&bar);
    reporter.Show(1);
    reporter.ProgressLongMessage(QStringLiteral("long"));
    reporter.ProgressShortMessage(QStringLiteral("short"));
    reporter.ThisPercent(7);
    // With three panels, indexes 3 and 8 do not exist. Both messages are dropped, and the
    // percentage still reaches panel 0.
    EXPECT_EQ(bar.texts, QStringList({"7%", "-", "-"}));
}

TEST_F(Progress, BarWithoutPanelsSendsToStoreAndShell)
{
    TRecordingBar bar(0);
    reporter.SetProgressStatusBar(&bar);
    reporter.Show(1);
    reporter.ThisPercent(12);
    // Mode 1 was asked for, but a bar with no panels cannot show anything, so the reports take the
    // shell's path: 6100 for Show, 6104 for ThisPercent.
    EXPECT_EQ(shell.Take(), (std::vector<int>{6100, 6104}));
    TProgressParamsRec stored;
    GetProgressParams(stored);
    EXPECT_EQ(stored.this_step_percent, 12);
}

TEST_F(Progress, ShellModeHandsEveryReportWithItsCode)
{
    reporter.ClearAllAndShow(QPoint(300, 200), 0);
    reporter.ThisPercent(5);
    reporter.ThisPercent(5);
    reporter.OverallPercent(7);
    reporter.ProgressShortMessage(QStringLiteral("s"));
    reporter.ProgressLongMessage(QStringLiteral("l"));
    reporter.RunningWords(1234);
    reporter.Memory();
    reporter.ClearBarsOnly();
    reporter.ReportProgress(prUnused6);
    reporter.ReportProgress(prClearBars);
    // 6104 stands just once ahead of 6105 although ThisPercent(5) was called twice, because an
    // unchanged value posts nothing. The pair returns near the end, once the bars have been
    // cleared from 5 and 7.
    EXPECT_EQ(shell.Take(),
              (std::vector<int>{6100, 6112, 6104, 6105, 6113, 6106, 6108, 6101, 6104, 6105, 6111}));
}

TEST_F(Progress, StoreGetsTheWholeRecord)
{
    reporter.ClearAllAndShow(QPoint(300, -2), 0);
    reporter.ThisPercent(42);
    reporter.OverallPercent(0x01020304);
    reporter.RunningWords(-1);
    reporter.ProgressShortMessage(QStringLiteral("ab"));
    reporter.ProgressLongMessage(QString(QChar(0x20AC)));

    // The layout is fixed: seven 32-bit numbers (28 bytes), then two texts of 201 UTF-16 units
    // (402 bytes each), which makes 28 + 402 + 402 = 832.
    QByteArray expected(832, '\0');
    // Numbers are little-endian: 42 is 2a000000, 300 is 2c010000 and -2 is feffffff. The last four
    // bytes are "ab" as two UTF-16 units.
    const QByteArray head = testsupport::hexBytes(
        "00000000 2a000000 04030201 2c010000 feffffff 00000000 ffffffff 6100 6200");
    expected.replace(0, head.size(), head);
    // The long message starts at 28 + 402 = 430, and U+20AC is stored low byte first.
    expected[430] = char(0xAC);
    expected[431] = char(0x20);
    EXPECT_EQ(StoredProgress(), expected);
    EXPECT_EQ(reporter.fparams.ToBytes(), expected);
}

// With no shell to hear them, a long run of reports rewrites the store at
// most once an interval, and the last record reaches it when the work ends.
// With a shell, each record is in the store when its code is posted, since
// the shell reads it then.
TEST_F(Progress, TheStoreGetsEveryRecordAShellHearsOfAndTheRestWhenDue)
{
    const QString passing = PassingTokvault().path();
    // A second store object on the same path sees what has really been written there, not what the
    // reporter's side still holds in memory.
    TTokvaultFile otherProcess(passing, TStoreWrite::Passing);
    const auto stored = [&] {
        TProgressParamsRec record;
        record.FromBytes(otherProcess.value(QStringLiteral("ProgressParams")).toByteArray());
        return record;
    };

    reporter.Show(0);
    for (int i = 1; i <= 20; ++i) {
        reporter.ThisPercent(i);
        ASSERT_EQ(stored().this_step_percent, i);
    }
    // One code from Show and one from each of the twenty percentages.
    EXPECT_EQ(shell.Take().size(), 21u);

    // From here no shell is reachable, so the reports no longer have to be in the store at once.
    UnSetWnd(4, shell.handle);
    testsupport::FileRewriteCounter rewrites(passing);
    QElapsedTimer run;
    run.start();
    const int reports = 300;
    for (int i = 1; i <= reports; ++i) {
        reporter.OverallPercent(i);
        // Counting after each report keeps two rewrites in a row from being taken for one.
        rewrites.count();
    }
    // The bound follows the time really taken, so a slow machine does not fail it. The extra 1
    // allows for a rewrite at the very start of the run.
    EXPECT_LE(rewrites.count(), run.elapsed() / TTokvaultFile::DueInterval + 1) << "in " << run.elapsed() << " ms";
    reporter.Hide();
    EXPECT_EQ(stored().overall_percent, reports);
    EXPECT_EQ(stored().this_step_percent, 20);
}

TEST_F(Progress, ClearAndPlaceZeroesEverything)
{
    reporter.Show(0);
    reporter.ThisPercent(9);
    reporter.RunningWords(99);
    reporter.ProgressLongMessage(QStringLiteral("long"));
    reporter.ClearAndPlace(QPoint(1, 2));
    TProgressParamsRec expected;
    expected.centre_x = 1;
    expected.centre_y = 2;
    EXPECT_EQ(reporter.fparams.ToBytes(), expected.ToBytes());
}

TEST_F(Progress, HideSilencesEverythingUntilShow)
{
    TRecordingBar bar(9);
    reporter.SetProgressStatusBar(&bar);
    reporter.Show(0);
    EXPECT_EQ(shell.Take(), (std::vector<int>{6100}));

    reporter.Hide();
    EXPECT_EQ(shell.Take(), (std::vector<int>{6107}));
    // Hide empties panel 2 even though Show(0) sent the reports to the shell and not to the bar.
    EXPECT_EQ(bar.texts[2], QString());
    EXPECT_EQ(bringToFrontCalls, 1);

    const QByteArray storedBefore = StoredProgress();
    bar.changes.clear();
    reporter.ThisPercent(50);
    reporter.ProgressShortMessage(QStringLiteral("hidden"));
    // Switches the target by hand, without Show, to check that a hidden reporter leaves the bar
    // alone as well.
    reporter.AtShellOrTool = 1;
    reporter.OverallPercent(50);
    reporter.AtShellOrTool = 0;
    EXPECT_TRUE(shell.Take().empty());
    EXPECT_TRUE(bar.changes.empty());
    EXPECT_EQ(StoredProgress(), storedBefore);

    reporter.Show(0);
    // 51 differs from the hidden 50, so it counts as a change whichever value the reporter last
    // kept.
    reporter.ThisPercent(51);
    EXPECT_EQ(shell.Take(), (std::vector<int>{6100, 6104}));
}

TEST_F(Progress, MessagesKeepAtMostTwoHundredUnits)
{
    const QString face = QString::fromUcs4(U"\U0001F600");
    struct Case {
        QString text;
        QString kept;
    } const cases[] = {
        {QString(300, QChar('x')), QString(200, QChar('x'))},
        {QString(200, QChar('y')), QString(200, QChar('y'))},
        {QString(), QString()},
        // A pair that the 200th unit would cut in half goes whole.
        {QString(199, QChar('a')) + face + QStringLiteral("b"), QString(199, QChar('a'))},
        {QString(198, QChar('a')) + face + QStringLiteral("b"), QString(198, QChar('a')) + face},
        // The field ends at an embedded NUL.
        {QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"), QStringLiteral("ab")},
    };
    // The 300-unit text comes first, so the shorter ones that follow show whether the rest of the
    // field is zeroed. Unit 200 is the last of 201 and stays NUL as the terminator.
    for (const Case &c : cases) {
        reporter.ProgressShortMessage(c.text);
        reporter.ProgressLongMessage(c.text);
        EXPECT_EQ(WideText(reporter.fparams.short_message), c.kept) << c.text.size();
        EXPECT_EQ(WideText(reporter.fparams.long_message), c.kept) << c.text.size();
        EXPECT_EQ(reporter.fparams.short_message[200], 0);
        EXPECT_EQ(reporter.fparams.long_message[200], 0);
        // Nothing of a longer earlier text is left behind the new one.
        for (size_t i = size_t(c.kept.size()); i < 201; ++i)
            ASSERT_EQ(reporter.fparams.short_message[i], 0) << i;
    }
}

TEST_F(Progress, PercentOfPositionIsComputedWithoutOverflow)
{
    // Results are cut towards zero (2 of 3 gives 66, -1 of 3 gives -33) and limited to the 32-bit
    // range. 21474837 * 100 already exceeds INT32_MAX, and INT64_MAX * 100 does not fit 64 bits
    // either.
    struct Case {
        int64_t position;
        int64_t outOf;
        int32_t percent;
    } const cases[] = {
        {1, 3, 33},
        {2, 3, 66},
        {3, 3, 100},
        {30000000, 60000000, 50},
        {21474837, 21474837, 100},
        {2147483647, 2147483647, 100},
        {2147483647, 4294967294, 50},
        {-1, 3, -33},
        {-3, 3, -100},
        {5000000000, 1, INT32_MAX},
        {INT64_MAX, INT64_MAX, 100},
        {INT64_MAX, 1, INT32_MAX},
        {INT64_MIN, 1, INT32_MIN},
    };
    for (const Case &c : cases) {
        // Sets a value no case expects, so a percentage left over from the case before cannot
        // pass, as neighbouring cases share the result 100.
        reporter.ThisPercent(-12345);
        reporter.ProgressShortMessageOutOf(QStringLiteral("x"), c.position, c.outOf);
        EXPECT_EQ(reporter.fparams.this_step_percent, c.percent) << c.position << " of " << c.outOf;
    }
}

TEST_F(Progress, NothingToDivideByChangesOnlyTheShortMessage)
{
    TRecordingBar bar(9);
    reporter.SetProgressStatusBar(&bar);
    reporter.Show(1);
    reporter.ThisPercent(17);
    bar.changes.clear();
    // A total of zero or below gives no percentage: the 17 stays, and only panel 3 is written.
    reporter.ProgressShortMessageOutOf(QStringLiteral("m"), 5, 0);
    reporter.ProgressShortMessageOutOf(QStringLiteral("n"), 5, -4);
    EXPECT_EQ(reporter.fparams.this_step_percent, 17);
    const std::vector<std::pair<int, QString>> expected = {{3, "m"}, {3, "n"}};
    EXPECT_EQ(bar.changes, expected);
}

TEST_F(Progress, ErrorsShowAWarningBoxInBothModes)
{
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        notices.notices.clear();
        TRecordingBar bar(9);
        reporter.SetProgressStatusBar(&bar);
        reporter.Show(mode);
        // Drops the code that Show posts in mode 0, so the check below sees just what ShowError
        // sends.
        shell.Take();
        reporter.ShowError(QStringLiteral("It went wrong"));
        ASSERT_EQ(notices.notices.size(), 1) << int(mode);
        EXPECT_EQ(notices.notices[0].kind, TNoticeKind::Warning);
        EXPECT_EQ(notices.notices[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(notices.notices[0].text, QStringLiteral("It went wrong"));
        EXPECT_TRUE(shell.Take().empty()) << int(mode);
    }
    TProgressParamsRec stored;
    GetProgressParams(stored);
    // The error text is also kept as the stored long message, although no code was posted for it.
    EXPECT_EQ(WideText(stored.long_message), QStringLiteral("It went wrong"));
}

TEST_F(Progress, FatalErrorEndsTheProgramAfterItsBox)
{
    // This style runs the death test in a freshly started copy of the program instead of a bare
    // fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The standard-error notifier shows the box's caption and text.
    SetNotifier(nullptr);
    EXPECT_EXIT(ProgressReporter->FatalError(QStringLiteral("cannot go on")), ::testing::ExitedWithCode(1),
                "Halting: cannot go on");
}

TEST(ProgressReporter, UsableBeforeStartUp)
{
    // The reporter exists from the start: no start-up has run in this test.
    ProgressReporter->ProgressShortMessage(QStringLiteral("early"));
    EXPECT_EQ(WideText(ProgressReporter->fparams.short_message), QStringLiteral("early"));
    // Start-up wipes whatever was reported before it, so the early message does not survive.
    InitialiseProgressUnit();
    EXPECT_EQ(ProgressReporter->fparams.ToBytes(), TProgressParamsRec().ToBytes());
}
