// Zip archives whose names (or whose folders' names) are not valid UTF-8:
// they are read by their own bytes, as the folder walker names them.
#include "outside/file_insertion.h"
#include "outside/myfilehandling.h"
#include "outside/text_scrambling.h"
#include "outside/zip_utils.h"
#include "raw_names.h"
#include "zip_fixture.h"
#include "testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ScratchDir;

namespace raw_zip_names {

// Writes an archive with the entries (each holding its own name) and the
// comment under a plain name, then gives it the name (below the raw files'
// folder); the name as the walker holds it.
QString WriteZipNamed(const ScratchDir &dir, const RawFiles &raw, const QByteArray &name, const QStringList &entries,
                      const QByteArray &comment)
{
    return testsupport::MovedUnderRawName(
        raw, WriteTestZip(dir.file(QStringLiteral("plain-name.zip")), entries, comment), name);
}

struct TRawZipCase {
    const char *what;
    QByteArray folder;  // empty: the scratch folder itself
    QByteArray archive;
    QByteArray Path() const { return folder.isEmpty() ? archive : folder + '/' + archive; }
};

const TRawZipCase kRawZipCases[] = {
    {"plain name", {}, "plain.zip"},
    {"archive name not UTF-8", {}, testsupport::LatinCafe(".zip")},
    {"folder name not UTF-8", testsupport::LatinCafe(""), "inside.zip"},
    {"both", testsupport::LatinCafe(".d"), testsupport::LatinCafe(".ZIP")},
};

void MakeFolderOf(const RawFiles &raw, const TRawZipCase &c)
{
    if (!c.folder.isEmpty())
        raw.mkdir(c.folder);
}

}  // namespace raw_zip_names

namespace rzn = raw_zip_names;

TEST(RawNamedZips, AreListedCountedAndTheirCommentsRead)
{
    const QByteArray comment = BatchZipComment(0);
    for (const rzn::TRawZipCase &c : rzn::kRawZipCases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles raw(dir);
        rzn::MakeFolderOf(raw, c);
        const QString archive =
            rzn::WriteZipNamed(dir, raw, c.Path(), {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt")}, comment);
        ASSERT_FALSE(archive.isEmpty());
        ASSERT_TRUE(NamedFileIsRegular(archive));

        EXPECT_TRUE(IsAZipFile(archive));
        EXPECT_EQ(ZipEntryCount(archive), 2);
        EXPECT_EQ(ZipArchiveComment(archive), comment);
        EXPECT_TRUE(IsABatchZipFileForListType(archive, 0));
        QList<TZipEntryInfo> entries;
        ASSERT_TRUE(ListZipEntries(archive, entries));
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(entries[0].name, QStringLiteral("a.txt"));
        EXPECT_EQ(entries[1].name, QStringLiteral("sub/b.txt"));
        EXPECT_EQ(entries[1].number, 2);
        EXPECT_EQ(entries[1].size, 9);  // "sub/b.txt" holds its own name
    }
}

// An archive of no entries is its end record alone, which minizip does not
// open: it is read by hand, by the name's bytes too.
TEST(RawNamedZips, AnEmptyArchiveSoNamedIsAZipOfNoEntries)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QByteArray comment("empty batch");
    QByteArray record("PK\x05\x06", 4);
    record += QByteArray(16, '\0');
    record += char(comment.size());
    record += '\0';
    const QString archive = raw.write(testsupport::LatinCafe(".zip"), record + comment);
    EXPECT_TRUE(IsAZipFile(archive));
    EXPECT_EQ(ZipEntryCount(archive), 0);
    EXPECT_EQ(ZipArchiveComment(archive), comment);
    QList<TZipEntryInfo> entries;
    EXPECT_TRUE(ListZipEntries(archive, entries));
    EXPECT_TRUE(entries.isEmpty());
}

// A name that leads to no regular file is still no zip, spelt in bytes or not.
TEST(RawNamedZips, AFolderSoNamedIsNoZip)
{
    ScratchDir dir;
    RawFiles raw(dir);
    raw.mkdir(testsupport::LatinCafe(".zip"));
    const QString folder = raw.held(testsupport::LatinCafe(".zip"));
    EXPECT_FALSE(IsAZipFile(folder));
    EXPECT_EQ(ZipEntryCount(folder), -1);
    QList<TZipEntryInfo> entries;
    EXPECT_FALSE(ListZipEntries(folder, entries));
}

// The walker names an archive by the bytes it found; its members are listed
// under that name, never skipped as a damaged archive.
TEST(RawNamedZips, TheWalkerListsTheMembersOfOne)
{
    for (const rzn::TRawZipCase &c : rzn::kRawZipCases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        RawFiles raw(dir);
        rzn::MakeFolderOf(raw, c);
        ASSERT_FALSE(rzn::WriteZipNamed(dir, raw, c.Path(),
                                        {QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"), QStringLiteral("c.xml")},
                                        QByteArray())
                         .isEmpty());
        TFileAndDirIterator walk;
        walk.HeadDir = dir.path();
        walk.FileMask = QStringLiteral("*.txt");
        walk.IncludeSubFolders = true;
        walk.ReadZipFiles = true;
        QStringList skipped;
        walk.OnSkipped = [&skipped](const QString &name, const QString &why) { skipped << name + u' ' + why; };
        walk.IterateFindingFiles();
        EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'\n').toStdString();
        ASSERT_EQ(walk.FilesFound(), 2);
        const QByteArray archiveBytes = raw.path(c.Path());
        const TMySearchRec &second = walk.FoundFiles().at(1);
        EXPECT_EQ(NativeFileName(second.ZipArchive), archiveBytes);
        EXPECT_EQ(NativeFileName(second.FullName), archiveBytes + "/sub/b.txt");
        EXPECT_EQ(second.Name, QStringLiteral("b.txt"));
        EXPECT_EQ(second.ZipEntry, 2);
    }
}

// A text the walker found under such a name may be changed in place when it
// is writable, as one under a plain name may.
TEST(RawNamedTexts, MayBeChangedWhenWritable)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString text = raw.write(testsupport::LatinCafe(".txt"), "words");
    EXPECT_TRUE(FileMayBeChanged(text));
    ASSERT_EQ(::chmod(raw.path(testsupport::LatinCafe(".txt")).constData(), 0444), 0);
    EXPECT_FALSE(FileMayBeChanged(text));
    raw.mkdir(testsupport::LatinCafe(".d"));
    EXPECT_FALSE(FileMayBeChanged(raw.held(testsupport::LatinCafe(".d"))));
}

// A scrambled text so named is read back, and a message about it shows the
// odd byte escaped.
TEST(RawNamedTexts, AScrambledTextSoNamedIsLoaded)
{
    ScratchDir dir;
    RawFiles raw(dir);
    const QString text = QStringLiteral("caf\u00E9 words");
    const QString plain = dir.file(QStringLiteral("t.MVencrypted"));
    ASSERT_TRUE(SavedTextAsStream(TextFileContentsEsculhambado(text, u"key"), plain));
    const QString scrambled = testsupport::MovedUnderRawName(raw, plain, testsupport::LatinCafe(".MVencrypted"));
    ASSERT_FALSE(scrambled.isEmpty());
    QString back, error;
    ASSERT_TRUE(LoadedScrambledTextFile(scrambled, back, &error)) << error.toStdString();
    EXPECT_EQ(back, text);

    const QString notScrambled = raw.write(testsupport::LatinCafe(".txt"), "\xFF\xFEplain");
    EXPECT_FALSE(LoadedScrambledTextFile(notScrambled, back, &error));
    EXPECT_EQ(error, dir.path() + QStringLiteral("/caf\\xE9.txt is no scrambled text"));
}
