/*
 * Checks the questions asked about a path before a file is used, against real entries made in a
 * scratch folder. File and folder queries are given each other's paths, so a yes for the wrong
 * kind fails. The read-only query runs over a table of paths whose permission bits are set with
 * chmod first.
 */
#include "outside/file_checks.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScratchDir;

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
    // Drive-letter paths are to be answered with a plain no, as an empty path is.
    EXPECT_FALSE(DriveAndFileExist(QStringLiteral("C:\\texts\\a.txt")));
    EXPECT_FALSE(DriveAndFolderExist(QStringLiteral("D:\\corpus")));
}

// The owner's write bit decides, not access(), which says yes to the
// superuser for every file; a link answers for the file it leads to.
TEST(ReadOnlyFile, ARegularFileWithItsOwnersWriteBitOff)
{
    ScratchDir dir;
    const QString writable = dir.write(QStringLiteral("writable.txt"), "x");
    const QString readOnly = dir.write(QStringLiteral("read-only.txt"), "x");
    // Mode 0444 leaves no write bit at all, the owner's included.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString link = dir.file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(readOnly, link));
    const QString folder = dir.file(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // The folder loses its write bits too, yet the answer expected is false, because only regular
    // files count as read-only.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const struct {
        QString name;
        bool readOnly;
    } cases[] = {
        {writable, false}, {readOnly, true}, {link, true}, {folder, false}, {dir.file(QStringLiteral("missing")), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsReadOnlyFile(c.name), c.readOnly) << c.name.toStdString();
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}
