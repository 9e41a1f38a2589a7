/*
 * Tests how zip files are recognised and how batch archives are told apart by their archive
 * comment. WriteTestZip makes sound archives in a scratch folder; the damaged ones are copies of
 * their bytes, cut or overwritten at known places. A count of 0 is a sound archive without
 * entries, while -1 stands for a file that cannot be read as a zip, and the yes-or-no functions
 * must agree with it.
 */
#include "outside/zip_utils.h"

#include "outside/mdef.h"
#include "testsupport.h"
#include "zip_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(ZipUtils, ABatchArchiveIsKnownByItsCommentAndEntries)
{
    ScratchDir dir;
    // The comment is a fixed text followed by the default extension of the list type, so it also
    // says which type the archive is for.
    const QByteArray wordLists = BatchZipComment(0);
    EXPECT_EQ(wordLists, QByteArrayLiteral("Mvelin Batch file ") + DefaultExtFromListType(0).toLatin1());
    const QString batch = WriteTestZip(dir.file(QStringLiteral("batch.zip")), {QStringLiteral("a.lst"),
                                   QStringLiteral("0/b.lst")}, wordLists);
    EXPECT_TRUE(IsAZipFile(batch));
    EXPECT_EQ(ZipEntryCount(batch), 2);
    EXPECT_EQ(ZipArchiveComment(batch), wordLists);
    EXPECT_TRUE(IsABatchZipFileForListType(batch, 0));
    // The comment names type 0, so type 1 is refused. The next two numbers lie just outside the
    // range of types and must answer false as well.
    EXPECT_FALSE(IsABatchZipFileForListType(batch, 1));
    EXPECT_FALSE(IsABatchZipFileForListType(batch, -1));
    EXPECT_FALSE(IsABatchZipFileForListType(batch, MaxListType + 1));
    EXPECT_TRUE(BatchZipComment(MaxListType + 1).isEmpty());

    // Without entries the archive still has its end record and comment, so it counts as a zip and
    // as a batch file.
    const QString empty = WriteTestZip(dir.file(QStringLiteral("empty.zip")), {}, wordLists);
    EXPECT_TRUE(IsAZipFile(empty));
    EXPECT_EQ(ZipEntryCount(empty), 0);
    EXPECT_TRUE(IsABatchZipFileForListType(empty, 0));

    // No comment is written here: a good zip, but nothing marks it as a batch archive.
    const QString plain = WriteTestZip(dir.file(QStringLiteral("plain.zip")), {QStringLiteral("x")}, QByteArray());
    EXPECT_TRUE(IsAZipFile(plain));
    EXPECT_TRUE(ZipArchiveComment(plain).isEmpty());
    EXPECT_FALSE(IsABatchZipFileForListType(plain, 0));

    // A comment cut short is no batch comment, though the entries still read.
    const QString cut = dir.write(QStringLiteral("cut.zip"), ScratchDir::read(batch).chopped(5));
    EXPECT_FALSE(IsABatchZipFileForListType(cut, 0));
}

TEST(ZipUtils, DamagedShortAndForeignFilesAreNoZips)
{
    ScratchDir dir;
    const QString good = WriteTestZip(dir.file(QStringLiteral("good.zip")), {QStringLiteral("a"), QStringLiteral("b")},
                                  BatchZipComment(0));
    const QByteArray bytes = ScratchDir::read(good);
    // The central directory begins at the offset the end record gives.
    const qsizetype end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    ASSERT_GT(end, 0);
    // The offset is stored low byte first, and two of its bytes are enough for an archive this
    // small: 2A 01 would mean 0x012A, or 298.
    const qsizetype directory = qsizetype(uint8_t(bytes[end + 16])) | qsizetype(uint8_t(bytes[end + 17])) << 8;
    QByteArray brokenDirectory = bytes;
    // Spoils the signature of the first directory header while all lengths and the end record stay
    // right.
    brokenDirectory.replace(directory, 4, "XXXX");
    QByteArray wrongCount = bytes;
    wrongCount[end + 10] = '\x09';  // claims nine entries
    // Both count fields are changed, so they agree with each other and only the directory, with
    // its two entries, contradicts them.
    wrongCount[end + 8] = '\x09';
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The records hold NUL bytes, so their lengths are given; without them the arrays would end at
    // the first NUL.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"short", QByteArray("PK\x03\x04", 4)},
        {"end record alone, comment too long", QByteArray("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x09\0abc", 25)},
        {"end record alone, counting entries", QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\0\0", 22)},
        {"text", QByteArray("just some text\r\n")},
        {"cut in half", bytes.left(bytes.size() / 2)},
        {"end record cut", bytes.left(end + 10)},
        {"central directory overwritten", brokenDirectory},
        {"end record claims more entries", wrongCount},
    };
    for (const Case &c : cases) {
        const QString path = dir.write(QStringLiteral("bad.zip"), c.bytes);
        EXPECT_EQ(ZipEntryCount(path), -1) << c.name;
        EXPECT_FALSE(IsAZipFile(path)) << c.name;
        EXPECT_FALSE(IsABatchZipFileForListType(path, 0)) << c.name;
    }
    // A missing file, a folder and an empty name get a plain no as well.
    EXPECT_FALSE(IsAZipFile(dir.file(QStringLiteral("missing.zip"))));
    EXPECT_FALSE(IsAZipFile(dir.path()));
    EXPECT_FALSE(IsAZipFile(QString()));
}
