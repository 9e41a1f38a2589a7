/*
 * Checks that PrivateWorkingFolder gives a real directory, owned by the user with mode 0700, and
 * which name it takes when the usual one is not to be had; UserReadWriteFolder gets a shorter
 * check. The in-process tests share one runtime folder, so each that disturbs it ends with a call
 * that makes it good again. A session without a runtime folder needs an environment of its own:
 * the program starts itself with a filter for one child test, passes paths in variables, and reads
 * the folder chosen from a result file.
 */
#include "outside/file_utils.h"
#include "outside/user_folders.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// Read from the environment at each call: with XDG_RUNTIME_DIR=/run/user/1000 the name is
// /run/user/1000/textwork.
QString RuntimeName() { return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/textwork"); }
// The temporary folder is common to all users, so this name carries the user id: user 1000 under
// /tmp gets /tmp/textwork-1000.
QString TemporaryName() { return QDir::tempPath() + QStringLiteral("/textwork-") + QString::number(::getuid()); }

}  // namespace

TEST(PrivateFolder, IsInTheRuntimeFolderAndClosedToOthers)
{
    const QString folder = PrivateWorkingFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(folder, RuntimeName());
    struct stat st {};
    // lstat does not follow a symbolic link, so a link standing at the name would fail the S_ISDIR
    // check even if it led to a directory.
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The second call finds the folder already there and must accept it rather than pass on to
    // another name.
    EXPECT_EQ(PrivateWorkingFolder(), folder);
}

TEST(PrivateFolder, WideModeIsClosedAndAGoneFolderIsMadeAgain)
{
    const QString folder = PrivateWorkingFolder();
    // 0755 lets others read and enter. The next call must keep the name and take those rights away
    // again.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(PrivateWorkingFolder(), folder);
    EXPECT_EQ(QFileInfo(folder).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());

    // With the folder gone, a name merely remembered from the earlier call would not do: the call
    // has to make the directory anew.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(PrivateWorkingFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(PrivateFolder, ANameTakenInTheRuntimeFolderGivesTheTemporaryOne)
{
    const QString usual = PrivateWorkingFolder();
    // The call above made the folder, and a plain file can take the name only once it is removed.
    ASSERT_TRUE(QDir(usual).removeRecursively());
    {
        // Opening for writing creates the file; the inner scope closes it, but it stays on disk
        // under the runtime name.
        QFile squatter(usual);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }
    const QString other = PrivateWorkingFolder();
    EXPECT_EQ(other, TemporaryName());
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_EQ(QFileInfo(other).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // Once the file is gone the runtime name is free, so the last call must return to it and not
    // hold on to the temporary folder.
    QFile::remove(usual);
    QDir(other).removeRecursively();
    EXPECT_EQ(PrivateWorkingFolder(), usual);
}

// ------------------------------------------------------------ without a runtime folder

namespace {
const char *const kFoldersChildResultVar = "USER_FOLDERS_TEST_RESULT";
const char *const kFoldersChildTempVar = "USER_FOLDERS_TEST_TMPDIR";
const char *const kFoldersChildCacheVar = "USER_FOLDERS_TEST_CACHE";

// Starts this test program as a session without a runtime folder, over the
// given temporary and cache folders, and gives the private folder it chose.
QString PrivateFolderOfAChild(const QString &temp, const QString &cache, const QString &result)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Besides telling the child where to write, this variable is what makes the child test run at
    // all; without it the test skips.
    env.insert(QString::fromLatin1(kFoldersChildResultVar), result);
    env.insert(QString::fromLatin1(kFoldersChildTempVar), temp);
    env.insert(QString::fromLatin1(kFoldersChildCacheVar), cache);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter keeps the child to its one test. Without it the child would run the whole
    // program, and with it the test that starts children.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PrivateFolderChild.*")});
    // A failed check in the child gives a non-zero exit code. Its merged output then goes into the
    // failure message, and the empty name returned fails the caller's comparison too.
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        ADD_FAILURE() << child.readAll().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(ScratchDir::read(result));
}
}  // namespace

// Run only as a child of the test below: writes the private folder it gets.
TEST(PrivateFolderChild, WritesItsFolder)
{
    const QByteArray result = qgetenv(kFoldersChildResultVar);
    if (result.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // The three variables are changed before PrivateWorkingFolder is called, and only in this
    // process, so the parent's own environment stays as it was.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", qgetenv(kFoldersChildTempVar));
    qputenv("XDG_CACHE_HOME", qgetenv(kFoldersChildCacheVar));
    ASSERT_TRUE(SaveBytesAtomically(QString::fromLocal8Bit(result), QFile::encodeName(PrivateWorkingFolder())));
}

TEST(PrivateFolder, WithoutARuntimeFolderEveryProcessFindsTheSameOne)
{
    // takeName puts something at the temporary name before the children start. temporaryUsable
    // says whether that name must then be chosen, or the one under the cache folder.
    struct Case {
        const char *what;
        std::function<bool(const QString &name)> takeName;  // false: the case cannot be made here
        bool temporaryUsable;
    };
    const Case cases[] = {
        {"a free name", [](const QString &) { return true; }, true},
        {"a file at the name",
         [](const QString &name) {
             QFile squatter(name);
             return squatter.open(QIODevice::WriteOnly);
         },
         false},
        {"a link to a folder of the user",
         [](const QString &name) {
             // The target is a directory of the user's own with mode 0700, so the link itself is
             // the one thing wrong with the name.
             const QString target = name + QStringLiteral("-target");
             return QDir().mkdir(target) && ::chmod(QFile::encodeName(target).constData(), 0700) == 0 &&
                    QFile::link(target, name);
         },
         false},
        {"a folder of another user",
         [](const QString &name) {
             // Giving a folder to another user id takes root, so in any other session this returns
             // false and the case is passed over with a message.
             return ::getuid() == 0 && QDir().mkdir(name) && ::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0;
         },
         false},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        const QString temp = dir.file(QStringLiteral("tmp"));
        const QString cache = dir.file(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString usual = temp + QStringLiteral("/textwork-") + QString::number(::getuid());
        if (!c.takeName(usual)) {
            std::cout << "case not made here: " << c.what << std::endl;
            continue;
        }
        // Listed after the name was taken, so whatever takeName made is already counted as being
        // there before.
        const QStringList before = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // Two processes, one after the other, over the same folders: the second must settle on the
        // folder the first one made.
        const QString first = PrivateFolderOfAChild(temp, cache, dir.file(QStringLiteral("first")));
        const QString second = PrivateFolderOfAChild(temp, cache, dir.file(QStringLiteral("second")));
        const QString expected =
            c.temporaryUsable ? usual : cache + QStringLiteral("/textwork-") + QString::number(::getuid());
        EXPECT_EQ(first, expected) << c.what;
        EXPECT_EQ(second, expected) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(expected).constData(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        EXPECT_EQ(st.st_uid, ::getuid()) << c.what;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        // No start leaves a folder of its own beside the taken name.
        QStringList after = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // With a free name the chosen folder is the one permitted addition, so it is struck out
        // before the lists are compared. In the other cases the temporary folder must look just as
        // before.
        if (c.temporaryUsable)
            after.removeOne(QFileInfo(usual).fileName());
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST(ReadWriteFolder, IsMadeOnFirstUse)
{
    // Nothing in this test makes the folder, so the call itself has to see that it exists, below
    // XDG_DATA_HOME.
    const QString folder = UserReadWriteFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    EXPECT_TRUE(QFileInfo(folder).isWritable());
}
