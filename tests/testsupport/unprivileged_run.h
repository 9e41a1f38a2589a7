#pragma once
// Runs the test now running once more as the unprivileged user "nobody", for
// tests of files and folders that cannot be read or written: the super-user
// reads and writes them all, so a run as root would prove nothing.
//
//   if (::geteuid() == 0) {
//       testsupport::ExpectThisTestPassesUnprivileged();
//       return;
//   }
//
// The test program starts itself as a child with only this test chosen, as
// "nobody" with no extra groups, over a temporary folder of that user's own
// (the child's test main makes its private home there). The test is skipped
// only when no such child can run here (no user "nobody", or the test
// program cannot be reached by that user).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

inline void ExpectThisTestPassesUnprivileged()
{
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "no unprivileged user to run as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Under the system's shared temporary folder: the test's own is the
    // super-user's, closed to everyone else.
    QTemporaryDir temp(QStringLiteral("/tmp/textwork-unprivileged-XXXXXX"));
    if (!temp.isValid() || ::chown(QFile::encodeName(temp.path()).constData(), uid, gid) != 0)
        GTEST_SKIP() << "no folder for the unprivileged user";

    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
                           QString::fromLatin1(info->name());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(temp.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([uid, gid] {
        // Between fork and exec: only calls that are safe there.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    if (!child.waitForStarted(10000))
        GTEST_SKIP() << "the test program cannot be started as an unprivileged user";
    const bool ended = child.waitForFinished(300000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << "the unprivileged run did not end";
    if (child.exitStatus() == QProcess::NormalExit && (child.exitCode() == 126 || child.exitCode() == 127))
        GTEST_SKIP() << "the test program cannot run as an unprivileged user: " << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The child must have run the test, not skipped it.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
}

}  // namespace testsupport
