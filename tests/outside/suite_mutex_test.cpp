/*
 * Tests a mutex between processes that rests on a lock file in the runtime folder. A name leads to
 * a path, TNamedMutex takes and releases the lock there, and NamedMutexExists tells whether a live
 * holder has it. A file that merely lies there must not count as held, so the helpers produce
 * files with a chosen process id or with no holder at all.
 */
#include "outside/suite_mutex.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Rewrites the process id of a lock file made by this process, keeping the
// rest of its lines as the lock wrote them.
void SetHolderPid(const QString &path, qint64 pid)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    ASSERT_FALSE(lines.isEmpty());
    // The first line of a QLockFile's text is the process id of its holder.
    lines[0] = QByteArray::number(pid);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n'));
}

// Leaves a lock file behind as a holder that died would: the text a lock
// writes, with no process keeping the file open.
QString LeftBehindLock(const QString &name)
{
    const QString path = NamedMutexPath(name);
    QFile::remove(path);
    QByteArray text;
    {
        QLockFile lock(path);
        EXPECT_TRUE(lock.tryLock(0));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Read while the lock is held, because QLockFile removes its file when it unlocks at the
        // end of this block. The file is then made anew from this text.
        text = file.readAll();
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

TEST(NamedMutex, LivesInTheRuntimeFolderUnderASafeName)
{
    const QString path = NamedMutexPath(QStringLiteral("a/b mutex"));
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(path).fileName().contains(u'/'));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".lock")));
}

TEST(NamedMutex, ExistsWhileHeldHere)
{
    const QString name = QStringLiteral("held here");
    EXPECT_FALSE(NamedMutexExists(name));
    {
        TNamedMutex mutex(name);
        ASSERT_TRUE(mutex.Acquire());
        EXPECT_TRUE(mutex.Held());
        EXPECT_TRUE(mutex.Acquire());  // already ours
        EXPECT_TRUE(NamedMutexExists(name));
        EXPECT_FALSE(NamedMutexExists(QStringLiteral("another name")));
        // One Release is enough after two successful calls of Acquire: the second call does not
        // add to a count.
        mutex.Release();
        EXPECT_FALSE(mutex.Held());
        EXPECT_FALSE(NamedMutexExists(name));
        // Taken again so that the end of the block, without a Release, has to free the mutex and
        // remove its file.
        ASSERT_TRUE(mutex.Acquire());
    }
    EXPECT_FALSE(NamedMutexExists(name));
    EXPECT_FALSE(QFileInfo::exists(NamedMutexPath(name)));
}

TEST(NamedMutex, LockFilesWithoutALiveHolderAreAbsentAndTakenOver)
{
    struct Case {
        const char *what;
        qint64 pid;  // -1: the garbage text instead
        QByteArray garbage;
    };
    // The first row names a process that does run, this one, so a live process id alone must not
    // make the mutex exist. The huge id, 2 to the power of 40, does not fit into 32 bits.
    const Case cases[] = {
        {"a live process that keeps no lock", QCoreApplication::applicationPid(), {}},
        {"pid 0", 0, {}},
        {"negative pid", -7, {}},
        {"huge pid", qint64(1) << 40, {}},
        {"not a lock file", -1, "hello\n"},
        {"empty file", -1, ""},
    };
    for (const Case &c : cases) {
        const QString name = QStringLiteral("case ") + QLatin1String(c.what);
        const QString path = LeftBehindLock(name);
        if (c.pid != -1) {
            SetHolderPid(path, c.pid);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.garbage);
        }
        EXPECT_FALSE(NamedMutexExists(name)) << c.what;
        TNamedMutex mutex(name);
        EXPECT_TRUE(mutex.Acquire()) << c.what;
        EXPECT_TRUE(NamedMutexExists(name)) << c.what;
    }
}

TEST(NamedMutex, HeldByAnotherProcessUntilItEnds)
{
    const QString name = QStringLiteral("other process");
    const QString path = LeftBehindLock(name);
    // The shell opens the file, locks it and becomes sleep, which keeps both.
    QProcess holder;
    // The path arrives as $0, so its characters need no quoting, and >> opens the file without
    // emptying it, which keeps the lock text for SetHolderPid.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 9>>\"$0\"; flock -x 9; exec sleep 60"), path});
    ASSERT_TRUE(holder.waitForStarted());
    // The id is known only after the start. Because exec keeps the process, it is also the id of
    // sleep; the rewrite truncates the same file and does not replace it, so the shell's flock
    // still applies to it.
    SetHolderPid(path, holder.processId());
    bool kept = false;
    // waitForStarted does not tell whether the shell has reached flock, so this asks up to 200
    // times, 10 ms apart.
    for (int i = 0; i < 200 && !kept; ++i) {
        kept = NamedMutexExists(name);
        if (!kept)
            QThread::msleep(10);
    }
    EXPECT_TRUE(kept);
    TNamedMutex blocked(name);
    EXPECT_FALSE(blocked.Acquire());
    holder.kill();
    // The system drops the flock when the process ends, so the checks below must wait for that.
    ASSERT_TRUE(holder.waitForFinished());
    EXPECT_FALSE(NamedMutexExists(name));
    TNamedMutex mutex(name);
    EXPECT_TRUE(mutex.Acquire());
    EXPECT_TRUE(NamedMutexExists(name));
}

TEST(NamedMutex, TheSuiteMutex)
{
    EXPECT_FALSE(SuiteMutexExists());
    // Taken by name through the general class, which ties SuiteMutexExists, a function without a
    // name argument, to SuiteMutexName.
    TNamedMutex suite(QString::fromUtf16(SuiteMutexName));
    ASSERT_TRUE(suite.Acquire());
    EXPECT_TRUE(SuiteMutexExists());
    suite.Release();
    EXPECT_FALSE(SuiteMutexExists());
}

}  // namespace
