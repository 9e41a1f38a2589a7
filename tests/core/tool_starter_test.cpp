/*
 * Runs StartTool against real scripts in a scratch directory, with two global hooks replaced: one
 * names the program file, the other supplies the time. A started script writes its arguments to
 * args.txt, and the tests read that file back to see what was really launched. For tool 4 the wait
 * ends once a shell window is recorded, otherwise when the fake clock passes the limit. Tests that
 * start a script call RecordedArgs before they finish, so the script has written its file before
 * the fixture goes.
 */
#include "core/tool_starter.h"
#include "outside/message_bus.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A program that writes its arguments, one per line, into "args.txt" beside it.
const char recordArgsScript[] = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n";

void MakeExecutable(const QString &path, bool executable = true)
{
    // The set built here replaces the file's permissions instead of adding to them, so passing
    // false also removes an execute bit that was there before.
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QFile::setPermissions(path, p);
}

// Waits (for a started program) until the file appears; false if it never does.
bool WaitForFile(const QString &path)
{
    // Ten seconds of real time; the fake StartToolClock has no influence here.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (QFileInfo::exists(path))
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

class ToolStarter : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetupTokvaultSharing(10);
        // toolFile is read at the moment of the call, so a test may change it at any point before
        // StartTool. askedFor shows whether, and for which tool, a file was requested.
        StartToolFilenameSource = [this](int tool) {
            askedFor.push_back(tool);
            return toolFile;
        };
        // Every reading of the clock moves it on by one second.
        StartToolClock = [this] {
            // The value before the step is returned, so the readings are 0, 1000, 2000 and so on.
            // A clockMs still at 0 therefore proves that the clock was never read.
            const int64_t now = clockMs;
            clockMs += 1000;
            return now;
        };
    }
    void TearDown() override
    {
        // Both hooks capture the fixture or a test's locals, so they must be cleared before the
        // fixture is destroyed.
        StartToolFilenameSource = nullptr;
        StartToolClock = nullptr;
        UnSetWnd(4, shell);
        if (shell)
            UnregisterWindowHandle(shell);
        QCoreApplication::processEvents();
    }
    // A shell window on the bus, recorded in the store as the shell's
    // active window: the shell has initialised.
    void MarkShellInitialised()
    {
        // Registers one window per test; later calls reuse the handle, which TearDown unregisters.
        if (!shell)
            shell = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
        SetActiveMainToolWindow(4, shell);
    }
    QString ScriptTool(const QString &name = QStringLiteral("shell"))
    {
        const QString path = dir.write(name, recordArgsScript);
        MakeExecutable(path);
        return path;
    }
    QStringList RecordedArgs()
    {
        const QString path = dir.file(QStringLiteral("args.txt"));
        if (!WaitForFile(path))
            return {QStringLiteral("<not started>")};
        // The program may still be writing; wait until the file stops growing.
        QString text;
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QString now = QString::fromUtf8(testsupport::ScratchDir::read(path));
            // Two equal, non-empty readings in a row count as finished. The script's redirection
            // creates the file before anything is printed, so an empty reading proves nothing; a
            // script run without arguments goes through all 50 passes and yields an empty list.
            if (!now.isEmpty() && now == text)
                break;
            text = now;
        }
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    testsupport::ScratchDir dir;
    TRecordingNotifier notices;
    // Built from notices, so it must stay declared after it: members are constructed in this order
    // and destroyed in reverse.
    TScopedNotifier scoped{notices};
    QString toolFile;
    std::vector<int> askedFor;
    int64_t clockMs = 0;
    TWindowHandle shell = 0;
};

}  // namespace

TEST_F(ToolStarter, KnownShellNeedsNoStart)
{
    shell = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
    SetNewWnd(4, shell);
    EXPECT_TRUE(StartTool(4, QString(), false));
    EXPECT_TRUE(askedFor.empty());
    EXPECT_EQ(clockMs, 0);
}

TEST_F(ToolStarter, UnusableProgramFilesStartNothing)
{
    const QString script = dir.write(QStringLiteral("not executable"), recordArgsScript);
    MakeExecutable(script, false);
    const QString folder = dir.path() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    const QString dangling = dir.file(QStringLiteral("dangling"));
    QFile::link(dir.file(QStringLiteral("nowhere")), dangling);
    const QString linkToFolder = dir.file(QStringLiteral("link to folder"));
    QFile::link(folder, linkToFolder);
    // With the execute bit set, the folder can only be refused for being a folder.
    MakeExecutable(folder);

    for (const QString &file : {QString(), QStringLiteral("shell"), QStringLiteral("relative/shell"), script,
                                folder, dangling, linkToFolder, dir.file(QStringLiteral("missing"))}) {
        toolFile = file;
        EXPECT_FALSE(StartTool(4, QStringLiteral("abc"), true)) << file.toStdString();
    }
    EXPECT_TRUE(notices.notices.isEmpty());
    EXPECT_EQ(clockMs, 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("args.txt"))));
}

TEST_F(ToolStarter, ParametersAreSplitLikeACommandLine)
{
    struct Case {
        const char *parameters;
        bool addCallerCode;
        QStringList args;
    } const cases[] = {
        {"abc", true, {"abc", "1720"}},
        {"", true, {"1720"}},
        {"abc", false, {"abc"}},
        {"\"a b\" c", false, {"a b", "c"}},
        {"$(touch pwned); `id` > out", true, {"$(touch", "pwned);", "`id`", ">", "out", "1720"}},
    };
    for (const Case &c : cases) {
        // Without this, RecordedArgs could read the arguments of the previous case.
        QFile::remove(dir.file(QStringLiteral("args.txt")));
        toolFile = ScriptTool();
        clockMs = 0;
        // Queued, not called directly, so that it runs from the event loop while StartTool is
        // already waiting.
        QTimer::singleShot(0, [this] { MarkShellInitialised(); });
        EXPECT_TRUE(StartTool(4, QString::fromUtf8(c.parameters), c.addCallerCode)) << c.parameters;
        EXPECT_EQ(RecordedArgs(), c.args) << c.parameters;
        SetActiveMainToolWindow(4, 0);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("pwned"))));
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(ToolStarter, WaitEndsWhenTheShellReportsItself)
{
    toolFile = ScriptTool();
    // The shell marks itself initialised ten seconds after the start, from
    // the program's event loop: the wait keeps events running.
    StartToolClock = [this] {
        const int64_t now = clockMs;
        clockMs += 1000;
        // Readings rise from 0 in steps of 1000, so exactly one equals 10000 and one timer is
        // queued. clockMs is then 11000, and the upper bound of 13000 allows two more readings.
        if (now == 10000)
            QTimer::singleShot(0, [this] { MarkShellInitialised(); });
        return now;
    };
    EXPECT_TRUE(StartTool(4, QString(), false));
    EXPECT_GE(clockMs, 11000);
    EXPECT_LE(clockMs, 13000);
    RecordedArgs();
}

TEST_F(ToolStarter, WaitGivesUpAfterThirtyWholeSeconds)
{
    toolFile = ScriptTool();
    // Elapsed time counts in whole seconds: 30999 ms is still 30, within the limit, and 31000 ms
    // is the first value beyond it. 60000 must stay unread.
    std::vector<int64_t> readings = {0, 29000, 30999, 31000, 60000};
    size_t next = 0;
    StartToolClock = [&] { return readings[std::min(next++, readings.size() - 1)]; };
    EXPECT_FALSE(StartTool(4, QString(), false));
    // The start, then passes at 29.0 s and 30.999 s, and the end at 31 s.
    EXPECT_EQ(next, 4u);
    RecordedArgs();
}

TEST_F(ToolStarter, OtherToolsAlwaysWaitTheFullTime)
{
    toolFile = ScriptTool(QStringLiteral("tool"));
    MarkShellInitialised();
    EXPECT_FALSE(StartTool(6, QString(), false));
    EXPECT_EQ(askedFor, std::vector<int>{6});
    EXPECT_GE(clockMs, 31000);
    RecordedArgs();
}

TEST_F(ToolStarter, FailedStartIsReported)
{
    // Executable, but neither a program nor a script.
    toolFile = dir.write(QStringLiteral("Shell.BIN"), QByteArray("\x01\x02\x03\x04 garbage", 12));
    MakeExecutable(toolFile);
    EXPECT_FALSE(StartTool(4, QString(), false));
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].kind, TNoticeKind::Warning);
    EXPECT_EQ(notices.notices[0].caption, QStringLiteral("Fatal Error"));
    // The mixed-case file name makes the lower-casing of the path in the message visible.
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("Can't start \r") + toolFile.toLower());
}
