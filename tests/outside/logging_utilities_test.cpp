/*
 * Exercises the log writer by pointing it at a file in a scratch folder, calling it and reading
 * the file back as lines. Logging depends on two pieces of process-wide state, the file name and
 * the keeping_log flag, so the fixture gives each test a new path and resets both afterwards. The
 * tests that expect output set the name first and the flag second, because an empty name turns the
 * flag off.
 */
#include "outside/logging_utilities.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { logPath = scratch.file(QStringLiteral("run.log")); }
    void TearDown() override
    {
        // Flag and name outlive the fixture, so a later test would otherwise inherit them.
        keeping_log = false;
        SetLogFilename(QString());
    }
    QStringList lines() const
    {
        QString text = QString::fromUtf8(testsupport::ScratchDir::read(logPath));
        // Only the final line end is removed, so a blank line inside the log survives: "a\n\nb\n"
        // gives "a", "" and "b".
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        // Splitting an empty string would give one empty entry, which would count as a line.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    testsupport::ScratchDir scratch;
    QString logPath;
};

}  // namespace

TEST_F(LogTest, OffWritesNothing)
{
    SetLogFilename(logPath);
    keeping_log = false;
    AddToLogFile(QStringLiteral("never"), false);
    StartNewLogSection();
    EXPECT_FALSE(QFile::exists(logPath));
}

TEST_F(LogTest, OnAppendsOneLinePerCall)
{
    SetLogFilename(logPath);
    keeping_log = true;
    AddToLogFile(QStringLiteral("TEXT FILE = a.txt"), false);
    AddToLogFile(QStringLiteral("quit font_stuff, "), false);
    AddToLogFile(QStringLiteral("\u00e9t\u00e9 \U0001F600"), false);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("TEXT FILE = a.txt"), QStringLiteral("quit font_stuff, "),
                                    QStringLiteral("\u00e9t\u00e9 \U0001F600")}));
    EXPECT_EQ(GetLogFilename(), logPath);
}

TEST_F(LogTest, TimeStampGoesInFront)
{
    SetLogFilename(logPath);
    keeping_log = true;
    AddToLogFile(QStringLiteral("stage"), true);
    // Stops here when nothing was written, since first() needs a non-empty list.
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} stage$"))
                    .match(lines().first())
                    .hasMatch())
        << lines().first().toStdString();
}

TEST_F(LogTest, EmptyNameSwitchesLoggingOff)
{
    keeping_log = true;
    SetLogFilename(QString());
    EXPECT_FALSE(keeping_log);
}

TEST_F(LogTest, NewSectionIsASeparatorBetweenRuns)
{
    SetLogFilename(logPath);
    keeping_log = true;
    AddToLogFile(QStringLiteral("first run"), false);
    StartNewLogSection();
    AddToLogFile(QStringLiteral("second run"), false);
    const QStringList got = lines();
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], QStringLiteral("first run"));
    EXPECT_TRUE(got[1].isEmpty());
    EXPECT_TRUE(got[2].startsWith(QStringLiteral("==========")));
    EXPECT_EQ(got[3], QStringLiteral("second run"));
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWhole)
{
    SetLogFilename(logPath);
    keeping_log = true;
    const QString line = QStringLiteral("a line long enough to show a torn write if two threads interleaved");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&line] {
            for (int i = 0; i < 100; ++i)
                AddToLogFile(line, false);
        });
    // The threads hold a reference to line and the file is read next, so they must be finished
    // first.
    for (std::thread &t : threads)
        t.join();
    const QStringList got = lines();
    // The size shows torn or extra lines, the count shows that 4 x 100 arrived intact.
    EXPECT_EQ(got.size(), 400);
    EXPECT_EQ(got.count(line), 400);
}
