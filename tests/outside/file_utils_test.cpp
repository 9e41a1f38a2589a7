#include "outside/file_utils.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

TEST(AtomicSave, WritesNewAndReplacesOld)
{
    ScratchDir dir;
    const QString target = dir.file(QStringLiteral("out.dat"));
    ASSERT_TRUE(SaveBytesAtomically(target, QByteArray("first")));
    EXPECT_EQ(ScratchDir::read(target), QByteArray("first"));
    ASSERT_TRUE(SaveBytesAtomically(target, QByteArray("second, longer")));
    EXPECT_EQ(ScratchDir::read(target), QByteArray("second, longer"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.dat")});
}

TEST(AtomicSave, FailedWriteLeavesTheOldFileWhole)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("keep.dat"), QByteArray("precious"));
    QString error;
    const bool saved = SaveFileAtomically(
        target,
        [](QIODevice &d) {
            d.write("half written");
            return false;
        },
        &error);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ScratchDir::read(target), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.dat")})
        << "no temporary file is left behind";
}

TEST(AtomicSave, ThrowingWriterLeavesTheOldFileWhole)
{
    ScratchDir dir;
    const QString target = dir.write(QStringLiteral("keep.dat"), QByteArray("precious"));
    EXPECT_THROW(SaveFileAtomically(target,
                                    [](QIODevice &d) -> bool {
                                        d.write("partial");
                                        throw std::runtime_error("disk on fire");
                                    }),
                 std::runtime_error);
    EXPECT_EQ(ScratchDir::read(target), QByteArray("precious"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicSave, MissingFolderFails)
{
    ScratchDir dir;
    QString error;
    EXPECT_FALSE(SaveBytesAtomically(dir.file(QStringLiteral("no/such/folder/x.dat")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SafeFileName, UnsafePartsAreReplaced)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
        {QStringLiteral("tab\there\nnl\x7f"), QStringLiteral("tab_here_nl_")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("_x")},
        {QStringLiteral("lone") + QChar(0xD800) + QStringLiteral("x"), QStringLiteral("lone_x")},
        {QStringLiteral("\U0001F600 caf\u00e9?.txt"), QStringLiteral("\U0001F600 caf\u00e9?.txt")},
        {QStringLiteral("http:__example.org_a?b=c"), QStringLiteral("http:__example.org_a?b=c")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeFileName(c.in), c.out) << c.in.toStdString();
}

TEST(SafeFileName, LongNamesAreCutKeepingTheExtension)
{
    const QString longAscii = QString(300, QLatin1Char('a')) + QStringLiteral(".txt");
    EXPECT_EQ(SafeFileName(longAscii), QString(196, QLatin1Char('a')) + QStringLiteral(".txt"));

    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QStringLiteral("\U0001F600");
    const QString cut = SafeFileName(emoji);
    EXPECT_EQ(cut.toUtf8().size(), 200);
    EXPECT_EQ(cut, emoji.left(100)) << "50 characters of 4 bytes, no pair split";

    const QString noExtension = QString(250, QChar(u'\u00e9'));  // 2 bytes each
    EXPECT_EQ(SafeFileName(noExtension, 11), QString(5, QChar(u'\u00e9')));
    EXPECT_EQ(SafeFileName(QStringLiteral("..abc"), 2), QStringLiteral("__"));
}

TEST(SafeFileName, ResultStaysInsideTheFolder)
{
    ScratchDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    for (const char *name : {"../x", "..", ".", "/abs/path", "a/../../b", "\\..\\..\\win", "", "sub/"}) {
        const QString path = SafeFilePath(folder, QString::fromLatin1(name));
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << name;
        EXPECT_NE(QFileInfo(path).fileName(), QStringLiteral("..")) << name;
        ASSERT_TRUE(SaveBytesAtomically(path, "x")) << name;
    }
}

TEST(PrivateFolder, IsThisUsersAndClosedToOthers)
{
    const QString folder = PrivateWorkingFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(folder.startsWith(QDir::tempPath()));
    EXPECT_TRUE(folder.contains(QString::number(::getuid())));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(PrivateWorkingFolder(), folder);
}

TEST(PrivateFolder, WideModeIsClosedAndAGoneFolderIsMadeAgain)
{
    const QString folder = PrivateWorkingFolder();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(PrivateWorkingFolder(), folder);
    EXPECT_EQ(QFileInfo(folder).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());

    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(PrivateWorkingFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(PrivateFolder, ANameTakenByAFileGivesAFreshFolder)
{
    const QString usual = PrivateWorkingFolder();
    ASSERT_TRUE(QDir(usual).removeRecursively());
    {
        QFile squatter(usual);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }
    const QString other = PrivateWorkingFolder();
    EXPECT_NE(other, usual);
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_EQ(QFileInfo(other).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    QFile::remove(usual);
    QDir(other).removeRecursively();
    EXPECT_EQ(PrivateWorkingFolder(), usual);
}

TEST(ReadWriteFolder, IsMadeOnFirstUse)
{
    const QString folder = UserReadWriteFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))));
    EXPECT_TRUE(QFileInfo(folder).isWritable());
}

TEST(FileExists, FilesFoldersAndWindowsPaths)
{
    ScratchDir dir;
    const QString file = dir.write(QStringLiteral("a.txt"), "x");
    EXPECT_TRUE(DriveAndFileExist(file));
    EXPECT_FALSE(DriveAndFileExist(dir.path()));
    EXPECT_TRUE(DriveAndFolderExist(dir.path()));
    EXPECT_FALSE(DriveAndFolderExist(file));
    EXPECT_FALSE(DriveAndFileExist(QString()));
    EXPECT_FALSE(DriveAndFolderExist(QString()));
    EXPECT_FALSE(DriveAndFileExist(QStringLiteral("C:\\texts\\a.txt")));
    EXPECT_FALSE(DriveAndFolderExist(QStringLiteral("D:\\corpus")));
}
