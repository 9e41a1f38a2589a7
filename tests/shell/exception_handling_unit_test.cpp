/*
 * Checks how an escaped exception or a fatal signal turns into a report file, log lines and a
 * notice to the user. The CrashLog fixture points the log and the report folder at a scratch
 * folder for the tests that can run in this process. Ends that kill the process run in a child:
 * the CrashReport test starts this same executable with only CrashChild.Ends selected, passes the
 * mode, folder and log through environment variables, and then examines the files the child left
 * behind.
 */
#include "shell/exception_handling_unit.h"

#include "outside/logging_utilities.h"
#include "outside/notifier.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

using testsupport::ScratchDir;

namespace {

const char *const kChildMode = "CRASH_TEST_CHILD_MODE";
const char *const kChildFolder = "CRASH_TEST_CHILD_FOLDER";
const char *const kChildLog = "CRASH_TEST_CHILD_LOG";

// The name is built from the running executable, so parent and child, being the same program,
// agree on it.
QString ReportName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".elf"); }

// The log's lines without their time stamps.
QStringList LogLines(const QString &log)
{
    // Empty lines are dropped, so positions in the result count only lines with text.
    QStringList lines;
    for (QString line : QString::fromUtf8(ScratchDir::read(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "yyyy-MM-dd hh:mm:ss.zzz " in front of lines written with a time.
        if (line.size() > 24 && line[4] == u'-' && line[10] == u' ' && line[23] == u' ')
            line = line.mid(24);
        // Lines written without a time fail the check above and are kept whole.
        lines.append(line);
    }
    return lines;
}

class CrashLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = dir.write(QStringLiteral("log.txt"), QByteArray());
        SetLogFilename(log);
        keeping_log = true;
        SetCrashReportOutputPath(dir.path());
    }
    // These settings belong to the process and not to the fixture; left in place, they would send
    // the output of later tests to this test's files.
    void TearDown() override
    {
        SetCrashReportOutputPath(QString());
        keeping_log = false;
        SetLogFilename(QString());
    }
    ScratchDir dir;
    QString log;
};

}  // namespace

TEST_F(CrashLog, AnExceptionInAHandlerIsLoggedSavedAndShownAndTheProgramGoesOn)
{
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    // False reports that an exception was caught. The next call then returns its handler's own
    // result, so delivery goes on as before.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw Exception(QStringLiteral("boom in a handler")); }));
    EXPECT_TRUE(DeliverGuarded([] { return true; }));

    const QString report = dir.file(ReportName());
    EXPECT_EQ(CrashReportFilename(), report);
    // The order matters: the report is saved before the error is shown, so it exists even if
    // showing fails. There is no "Quitting" line, because the program continues.
    const QStringList expected{
        QStringLiteral("Morvelin Error noticed"),
        QStringLiteral("Outputpath = ") + dir.path(),
        QStringLiteral("Saving error in ") + report,
        QStringLiteral("Saved"),
        QStringLiteral("Module 1: ") + QCoreApplication::applicationFilePath(),
        QStringLiteral("Showing error"),
        QStringLiteral("finished showing"),
    };
    EXPECT_EQ(LogLines(log), expected);
    EXPECT_TRUE(QString::fromUtf8(ScratchDir::read(report)).contains(QStringLiteral("boom in a handler")));
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_EQ(recorder.notices[0].kind, TNoticeKind::Error);
    EXPECT_TRUE(recorder.notices[0].text.contains(QStringLiteral("boom in a handler")));

    // Something that is no std::exception is caught as well.
    EXPECT_FALSE(DeliverGuarded([]() -> bool { throw 42; }));
    EXPECT_EQ(recorder.notices.size(), 2);
}

TEST_F(CrashLog, AReportThatCannotBeSavedIsLoggedAsFailed)
{
    TRecordingNotifier recorder;
    TScopedNotifier scope(recorder);
    // A plain file stands where a folder is needed, so "/sub" cannot be created below it whatever
    // rights the user has.
    const QString blocker = dir.write(QStringLiteral("blocker"), "a file");
    SetCrashReportOutputPath(blocker + QStringLiteral("/sub"));
    EXPECT_FALSE(HandleEscapedException(QStringLiteral("oops")));
    const QStringList lines = LogLines(log);
    // The two failure lines must directly follow this one. value() gives an empty string past the
    // end, so a short log fails the comparison without stopping the test.
    const int saving = int(lines.indexOf(QStringLiteral("Saving error in ") + blocker + QStringLiteral("/sub/") + ReportName()));
    ASSERT_GE(saving, 0);
    EXPECT_EQ(lines.value(saving + 1), QStringLiteral("***"));
    EXPECT_EQ(lines.value(saving + 2), QStringLiteral("Failed to save"));
    EXPECT_FALSE(lines.contains(QStringLiteral("Saved")));
    ASSERT_EQ(recorder.notices.size(), 1);
    // The user is told the report is missing, and where it was to go.
    EXPECT_TRUE(recorder.notices[0].text.contains(QStringLiteral("No report could be saved: ")))
        << recorder.notices[0].text.toStdString();
    EXPECT_TRUE(recorder.notices[0].text.contains(blocker + QStringLiteral("/sub/") + ReportName()))
        << recorder.notices[0].text.toStdString();
}

TEST_F(CrashLog, EachStageAndFailureHasItsLine)
{
    // caShowing is left out here because it also writes module lines; it is checked further down.
    const std::pair<int, const char *> stages[] = {{caShown, "finished showing"}, {caSaved, "Saved"},
                                                   {caSendingMail, "Sending email"}, {caSentMail, "Sent email"},
                                                   {caQuitting, "Quitting"}};
    for (const auto &[action, line] : stages) {
        LogCrashAction(action);
        EXPECT_EQ(LogLines(log).last(), QString::fromLatin1(line)) << action;
    }
    // The count proves that 6 and 7 add no line, and then marks where the lines of the next call
    // begin.
    const qsizetype before = LogLines(log).size();
    LogCrashAction(6);
    LogCrashAction(7);
    EXPECT_EQ(LogLines(log).size(), before);
    // Each string gets its own line, numbered from 1, ahead of the stage's line.
    LogCrashAction(caShowing, {QStringLiteral("first"), QStringLiteral("second")});
    EXPECT_EQ(LogLines(log).mid(before), (QStringList{QStringLiteral("Module 1: first"), QStringLiteral("Module 2: second"),
                                                       QStringLiteral("Showing error")}));

    const std::pair<int, const char *> failures[] = {
        {caShowing, "Failed to show"},          {caShown, "Failed to complete showing"},
        {caSaving, "Failed to save"},           {caSaved, "Failed to complete save"},
        {caSendingMail, "Failed to send"},      {caSentMail, "Failed to complete send"},
        {caQuitting, "Failed to quit"},
    };
    for (const auto &[action, line] : failures) {
        LogCrashActionFailed(action);
        const QStringList lines = LogLines(log);
        // A failure writes two lines, "***" and then its text, so the marker is second to last.
        EXPECT_EQ(lines.value(lines.size() - 2), QStringLiteral("***")) << action;
        EXPECT_EQ(lines.last(), QString::fromLatin1(line)) << action;
    }

    // With keeping_log off, neither function may touch the file, even though its name is still
    // set.
    keeping_log = false;
    const QByteArray unchanged = ScratchDir::read(log);
    LogCrashAction(caSaved);
    LogCrashActionFailed(caSaving);
    EXPECT_EQ(ScratchDir::read(log), unchanged);
}

TEST_F(CrashLog, TheUnitStartsInTheProgramFolderAndEndsWithItsLine)
{
    InitialiseExceptionHandling();
    // Initialising replaces the scratch folder that SetUp chose with the program's own folder.
    EXPECT_EQ(CrashReportOutputPath(), QCoreApplication::applicationDirPath());
    FinaliseExceptionHandling();
    EXPECT_TRUE(CrashReportOutputPath().isEmpty());
    EXPECT_TRUE(CrashReportFilename().isEmpty());
    // Read as raw text, because the check covers the line break between the closing line and its
    // row of 50 asterisks.
    const QString text = QString::fromUtf8(ScratchDir::read(log));
    EXPECT_TRUE(text.contains(QStringLiteral("quitting exception_handling_unit\n") + QString(50, QLatin1Char('*')) +
                              QLatin1Char('\n')));
}

// Run only as a child of the test below: ends the way the mode says.
TEST(CrashChild, Ends)
{
    const QByteArray mode = qgetenv(kChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    SetLogFilename(QString::fromLocal8Bit(qgetenv(kChildLog)));
    keeping_log = true;
    InitialiseExceptionHandling();
    // Must come after InitialiseExceptionHandling, which sets the output path to the program
    // folder; the other way round the report would miss the scratch folder.
    SetCrashReportOutputPath(QString::fromLocal8Bit(qgetenv(kChildFolder)));
    if (mode == "throw") {
        // The run time ends the program from inside the handler, the
        // exception still current.
        try {
            throw std::runtime_error("escaped to the top");
        } catch (...) {
            std::terminate();
        }
    }
    if (mode == "signal")
        std::raise(SIGSEGV);
    // Reached only if the mode is unknown or the end did not happen. The child then exits
    // normally, which the parent's CrashExit check reports.
    FAIL() << "still running";
}

TEST(CrashReport, FatalEndsLeaveAReportAndTheirLogLines)
{
    struct Case {
        const char *mode;
        const char *inReport;
    };
    // 11 is the number of SIGSEGV, which the child raises in "signal" mode.
    const Case cases[] = {{"throw", "escaped to the top"}, {"signal", "Fatal signal 11"}};
    for (const Case &c : cases) {
        // A fresh folder for each case, so a report left by the first cannot satisfy the second.
        ScratchDir dir;
        const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
        QProcess child;
        // Starts from the full environment, so that the child runs under the same conditions as
        // this process, plus the three variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(c.mode));
        env.insert(QString::fromLatin1(kChildFolder), dir.path());
        env.insert(QString::fromLatin1(kChildLog), log);
        child.setProcessEnvironment(env);
        // Both output streams are merged, so a failure message can print all that the child wrote.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.Ends")});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.mode;
        // CrashExit covers both modes: std::terminate and the raised signal each end the process
        // abnormally.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << c.mode << child.readAll().toStdString();

        const QString report = dir.file(ReportName());
        EXPECT_TRUE(QString::fromUtf8(ScratchDir::read(report)).contains(QString::fromLatin1(c.inReport))) << c.mode;
        const QStringList lines = LogLines(log);
        const int noticed = int(lines.indexOf(QStringLiteral("Morvelin Error noticed")));
        ASSERT_GE(noticed, 0) << c.mode << lines.join(QLatin1Char('|')).toStdString();
        // Lines from before the crash are not compared. Unlike a caught exception, a fatal end
        // logs no module or showing lines and finishes with "Quitting".
        EXPECT_EQ(lines.mid(noticed), (QStringList{QStringLiteral("Morvelin Error noticed"),
                                                   QStringLiteral("Outputpath = ") + dir.path(),
                                                   QStringLiteral("Saving error in ") + report, QStringLiteral("Saved"),
                                                   QStringLiteral("Quitting")}))
            << c.mode;
        // Only the report is left: no temporary file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << c.mode;
    }
}
