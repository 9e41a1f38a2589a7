/*
 * Drives the shell's user interface through start, repeated start, stop and repeated stop, and
 * checks how status bar panels hold and show their texts. The start-up test works on process-wide
 * state (function pointers, the current notifier, the log settings), so its steps depend on their
 * order. The panel tests lay a TQtStatusPanelBar over a QStatusBar, set texts directly, through
 * SetStatusPanelText or through ProgressReporter, and read them back from the bar and from labels
 * found by object name.
 */
#include "shell/suite_gui_startup.h"
#include "shell/elided_label.h"

#include "core/font_stuff.h"
#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/logging_utilities.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "shell/exception_handling_unit.h"
#include "shell/language_detailsu.h"
#include "shell/message_box_notifier.h"
#include "shell/multi_tool_base.h"
#include "shell/toolpagesu.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QStatusBar>
#include <gtest/gtest.h>

TEST(SuiteGuiStartup, PutsTheUserInterfaceInPlaceAndTakesItAwayInTurn)
{
    testsupport::ScratchDir dir;
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    // Cleared first, so that the non-null checks below prove that StartUpSuiteGui set the pointers
    // and not something that ran earlier in the process.
    OpenUrlProc = nullptr;
    BringApplicationToFrontProc = nullptr;
    AYieldProcessProc = nullptr;

    StartUpSuiteGui(15);
    EXPECT_NE(dynamic_cast<TMessageBoxNotifier *>(&Notifier()), nullptr);
    // The message boxes would wait for a user: the rest of this test records.
    TRecordingNotifier recorder;
    // The cast above has to come before this scope, because from here on Notifier() no longer
    // gives the message box notifier.
    TScopedNotifier scope(recorder);
    EXPECT_NE(OpenUrlProc, nullptr);
    EXPECT_NE(BringApplicationToFrontProc, nullptr);
    EXPECT_EQ(AYieldProcessProc, &QtYieldProcess);
    QList<int> systems;
    for (QFontDatabase::WritingSystem system : QFontDatabase::writingSystems())
        systems.append(int(system));
    // Compared as a whole list, so a different order fails just as a missing entry does.
    EXPECT_EQ(installed_font_charsets, systems);
    EXPECT_NE(ToolWindowList, nullptr);
    EXPECT_NE(AllInstalledLanguages, nullptr);
    // The index counts from 0 and the displayed number from 1, so entry 4 reads "Style 5".
    EXPECT_EQ(TMSStyleDisplayNames[4], QStringLiteral("Style 5"));
    EXPECT_EQ(CrashReportOutputPath(), QCoreApplication::applicationDirPath());
    BringApplicationToFrontProc();

    // A second start changes nothing.
    TToolWindowList *list = ToolWindowList.get();
    StartUpSuiteGui(15);
    // The same address shows that the list was kept; a rebuilt one would leave holders of the old
    // pointer with a dead object.
    EXPECT_EQ(ToolWindowList.get(), list);

    // Logging is switched on just around the shut-down, so the file holds the lines of that step.
    SetLogFilename(log);
    keeping_log = true;
    ShutDownSuiteGui();
    keeping_log = false;
    SetLogFilename(QString());
    EXPECT_EQ(ToolWindowList, nullptr);
    EXPECT_EQ(AllInstalledLanguages, nullptr);
    EXPECT_TRUE(CrashReportOutputPath().isEmpty());
    const QString logged = QString::fromUtf8(testsupport::ScratchDir::read(log));
    const QStringList order{QStringLiteral("quit language_detailsU, "), QStringLiteral("quit multi_tool_base, "),
                            QStringLiteral("quitting exception_handling_unit"), QStringLiteral("quit mvelin_minimal, ")};
    // Starting at -1 lets the first line stand at position 0. A line that is missing gives -1 from
    // indexOf, which is never greater than at, so absence and wrong order fail the same check:
    // positions 0, 30, 25 would fail at the third.
    qsizetype at = -1;
    for (const QString &line : order) {
        const qsizetype next = logged.indexOf(line);
        EXPECT_GT(next, at) << line.toStdString() << "\n" << logged.toStdString();
        at = next;
    }
    // A second shut-down writes nothing more.
    SetLogFilename(log);
    keeping_log = true;
    ShutDownSuiteGui();
    keeping_log = false;
    SetLogFilename(QString());
    EXPECT_EQ(QString::fromUtf8(testsupport::ScratchDir::read(log)), logged);
    EXPECT_TRUE(recorder.notices.isEmpty());
}

TEST(StatusPanelBar, ALongTextIsShortenedInItsPanelAndWholeInAWrappedOne)
{
    // 11 + 300 + 9 = 320 characters, far more than a panel of a 600 pixel bar can show.
    const QString name = QStringLiteral("/home/user/") + QString(300, u'x') + QStringLiteral("/text.txt");
    QStatusBar statusBar;
    statusBar.resize(600, 40);
    TQtStatusPanelBar bar(&statusBar, 2);
    statusBar.show();
    bar.SetPanelText(1, name);
    // The shortened text depends on the label's width, which is known only once the shown bar has
    // been laid out.
    testsupport::Settle();
    auto *shortened = statusBar.findChild<TElidedLabel *>(QStringLiteral("StatusPanel1"));
    ASSERT_NE(shortened, nullptr);
    EXPECT_EQ(bar.PanelText(1), name);
    const QString shown = shortened->shownText();
    EXPECT_TRUE(shown.startsWith(u"/home/user/"_qs) && shown.endsWith(u"/text.txt"_qs) && shown.contains(u'\u2026'))
        << shown.toStdString();
    EXPECT_EQ(shortened->toolTip(), name);
    // A long text must not push the bar wider than it was set.
    EXPECT_EQ(statusBar.width(), 600);

    // The panel a window wraps on a line of its own is a plain label with
    // the whole text.
    QStatusBar other;
    TQtStatusPanelBar withWrapped(&other, 3, 2);
    withWrapped.SetPanelText(2, name);
    auto *wrapped = other.findChild<QLabel *>(QStringLiteral("StatusPanel2"));
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(qobject_cast<TElidedLabel *>(wrapped), nullptr);
    EXPECT_EQ(wrapped->text(), name);
    EXPECT_EQ(withWrapped.PanelText(2), name);
}

TEST(StatusPanelBar, PanelsTakeTheTextsThatAreMeantForThem)
{
    QStatusBar statusBar;
    TQtStatusPanelBar bar(&statusBar, 3);
    EXPECT_EQ(bar.PanelCount(), 3);
    SetStatusPanelText(&bar, QStringLiteral("second"), 1);
    // 130 is 128 + 2 and lands in panel 2, so the high bit is dropped before the panel is picked.
    // The 3 in the next call is one past the last panel, and its text goes nowhere.
    SetStatusPanelText(&bar, QStringLiteral("masked"), 130);
    SetStatusPanelText(&bar, QStringLiteral("none"), 3);
    EXPECT_EQ(bar.PanelText(1), QStringLiteral("second"));
    EXPECT_EQ(bar.PanelText(2), QStringLiteral("masked"));
    EXPECT_TRUE(bar.PanelText(0).isEmpty());
    EXPECT_EQ(statusBar.findChild<TElidedLabel *>(QStringLiteral("StatusPanel1"))->text(), QStringLiteral("second"));

    ProgressReporter->SetProgressStatusBar(&bar);
    ProgressReporter->ClearAllAndShow(QPoint(), 1);
    ProgressReporter->ThisPercent(40);
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("40%"));
    // The reporter outlives this test but bar does not, so it has to let go of the bar before the
    // function ends.
    ProgressReporter->SetProgressStatusBar(nullptr);

    // Without a status bar there is nothing to hold labels, so the count is 0 whatever number was
    // asked for.
    TQtStatusPanelBar none(nullptr, 2);
    EXPECT_EQ(none.PanelCount(), 0);
}
