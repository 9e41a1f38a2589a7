// Batch runs: the folders and names documents are saved under, zipping the
// batch folder with its comment and relative paths, the archive name kept
// inside the batch root, failures, and the report of the chosen texts.
#include "core/batch_procedures.h"

#include "core/chosenfilesbase_private.h"
#include "core/mvelin_minimal.h"
#include "core/work_derived.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "outside/zip_utils.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// Saves, zips and reports on batches inside a scratch folder, then compares the files, archive
// entries and report lines with exact expected values. The settings and handlers live in one
// shared record reached through BatchProcedures(), which the fixture resets around each test and
// points at a root folder of its own. Saving adds names to the holder's list, and zipping packs
// what lies under the root into an archive in that same root and empties the list. Handlers set by
// the tests capture what they are told, and the report test also swaps the global URL opener and
// puts it back.
QStringList EntryNames(const QString &archive)
{
    QList<TZipEntryInfo> entries;
    // An EXPECT, because a gtest ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(ListZipEntries(archive, entries));
    QStringList names;
    for (const TZipEntryInfo &e : entries)
        names << e.name;
    // Sorted, so that the comparisons do not depend on the order in which the entries were stored.
    names.sort();
    return names;
}

// Creates missing parent folders first, so tests can write straight into subfolders of a root that
// does not exist yet. The file is closed when f goes out of scope, before the caller reads it.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that no folder name, mode or handler set by an earlier test carries
        // over.
        ResetBatchProcedures();
        // Only names the root without creating it. Tests that need it on disk make it themselves
        // or leave that to the saving.
        BatchProcedures().BatchRootFolder = dir.path() + QStringLiteral("/root");
        // This list type is why the tests ask DefaultExtFromListType for 0 when building expected
        // names.
        holder.ThisList = 0;
        holder.batch_mode = 1;
    }
    // Drops handlers that hold references to local variables of the finished test.
    void TearDown() override { ResetBatchProcedures(); }
    ScratchDir dir;
    TMorvelinholder holder;
};

}  // namespace

// Two handlers can be called straight after a reset, but OnAddingToZip starts empty, so code that
// uses it has to test it first.
TEST(BatchRecord, StartsWithDoNothingHandlers)
{
    ResetBatchProcedures();
    EXPECT_TRUE(bool(BatchProcedures().OnBatchFileNameAndMaxN));
    EXPECT_TRUE(bool(BatchProcedures().OnProgressing));
    EXPECT_FALSE(bool(BatchProcedures().OnAddingToZip));
    EXPECT_EQ(BatchProcedures().mode, 0);
    BatchProcedures().OnProgressing(3);
}

// Folders are dropped whether written with slashes or backslashes. Where no name is left, as with
// "..", the result is batch.zip. An extension already present stays, and "r." gains "zip" without
// a second dot.
TEST(BatchZipShortName, KeepsOnlyTheFileName)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", "batch.zip"},          {"results", "results.zip"}, {"results.bak", "results.bak"},
        {"../x.zip", "x.zip"},      {"a/b/c", "c.zip"},         {"..\\..\\evil.zip", "evil.zip"},
        {"..", "batch.zip"},        {"/", "batch.zip"},         {"r.", "r.zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchZipShortName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The number goes before the extension. The same base path is asked for each time, and the count
// moves on from (1) to (2) when (1) is taken as well.
TEST(ForcedToBeNewFile, FindsAFreeName)
{
    ScratchDir dir;
    const QString a = dir.path() + QStringLiteral("/a.lst");
    EXPECT_EQ(ForcedToBeNewFile(a), a);
    WriteFile(a, "x");
    EXPECT_EQ(ForcedToBeNewFile(a), dir.path() + QStringLiteral("/a(1).lst"));
    WriteFile(dir.path() + QStringLiteral("/a(1).lst"), "x");
    EXPECT_EQ(ForcedToBeNewFile(a), dir.path() + QStringLiteral("/a(2).lst"));
}

// The subfolder is the text's number divided by 512, rounded down: 511 gives 0, 512 gives 1 and
// 1024 gives 2. A batch of 100 gets no numbered folder.
TEST_F(BatchTest, NumberedSubFoldersForLargeBatches)
{
    const QString root = BatchProcedures().BatchRootFolder + QLatin1Char('/');
    BatchProcedures().FolderAddonName = QStringLiteral("run");
    const struct {
        int32_t n, out_of;
        QString folder;
    } cases[] = {
        {511, 600, root + QStringLiteral("run/0/")},
        {512, 600, root + QStringLiteral("run/1/")},
        {1024, 2000, root + QStringLiteral("run/2/")},
        {99, 100, root + QStringLiteral("run/")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(holder.BatchTargetFolder(c.n, c.out_of), c.folder) << c.n;
    // In mode 2 the same text, 512 of 600, goes straight into the run folder.
    BatchProcedures().mode = 2;
    EXPECT_EQ(holder.BatchTargetFolder(512, 600), root + QStringLiteral("run/"));
}

// Texts 511 and 512 share a name but fall into different numbered folders, so both stay "a". Text
// 514 meets the "a" already in folder 1 and becomes "a(1)". The source folder plays no part, and a
// Windows path is cut down to its file name too.
TEST_F(BatchTest, SavesEachTextAndTellsProgress)
{
    QList<int32_t> told;
    BatchProcedures().OnProgressing = [&told](int32_t n) { told << n; };
    const QString ext = DefaultExtFromListType(0);
    ASSERT_TRUE(holder.BatchSaveToTempDir(QStringLiteral("/texts/one/a.txt"), 511, 600));
    ASSERT_TRUE(holder.BatchSaveToTempDir(QStringLiteral("/texts/two/a.txt"), 512, 600));
    ASSERT_TRUE(holder.BatchSaveToTempDir(QStringLiteral("C:\\texts\\b.txt"), 513, 600));
    ASSERT_TRUE(holder.BatchSaveToTempDir(QStringLiteral("/texts/three/a.txt"), 514, 600));
    const QString root = BatchProcedures().BatchRootFolder;
    EXPECT_EQ(holder.BatchSavednames,
              (QStringList{root + "/0/a" + ext, root + "/1/a" + ext, root + "/1/b" + ext, root + "/1/a(1)" + ext}));
    for (const QString &f : holder.BatchSavednames)
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    // Progress is told once for each saved text, with that text's own number.
    EXPECT_EQ(told, (QList<int32_t>{511, 512, 513, 514}));
}

// A plain file stands where the root should be, so no folder can be made there. A failed save must
// neither list a name nor report progress.
TEST_F(BatchTest, RootThatCannotBeMadeFails)
{
    WriteFile(dir.path() + QStringLiteral("/plainfile"), "x");
    BatchProcedures().BatchRootFolder = dir.path() + QStringLiteral("/plainfile");
    bool told = false;
    BatchProcedures().OnProgressing = [&told](int32_t) { told = true; };
    EXPECT_FALSE(holder.BatchSaveToTempDir(QStringLiteral("/t/a.txt"), 0, 1));
    EXPECT_TRUE(holder.BatchSavednames.isEmpty());
    EXPECT_FALSE(told);
}

TEST_F(BatchTest, ZipsEveryFileWithRelativePathsAndComment)
{
    const QString root = BatchProcedures().BatchRootFolder;
    WriteFile(root + QStringLiteral("/0/a.lst"), "first");
    WriteFile(root + QStringLiteral("/1/b.lst"), QByteArray(70000, 'b'));
    WriteFile(root + QStringLiteral("/top.lst"), "top");
    // This name matches no file. The archive is built from what is on disk, and the entry is there
    // to show that the list gets emptied.
    holder.BatchSavednames << QStringLiteral("x");
    QString toldName;
    int32_t toldCount = -1;
    BatchProcedures().OnBatchFileNameAndMaxN = [&](const QString &name, const QString &, int32_t n) {
        toldName = name;
        toldCount = n;
    };
    QStringList stored;
    BatchProcedures().OnAddingToZip = [&stored](const QString &name) {
        stored << name;
        return true;
    };
    // The leading "../" is dropped, so the archive lands in the root. The check further down makes
    // sure that nothing was written beside the root.
    ASSERT_TRUE(holder.BatchZipFromTempDir(QStringLiteral("../outside"), false, QStringList{"a", "b", "c"}));
    const QString archive = root + QStringLiteral("/outside.zip");
    EXPECT_EQ(holder.last_batch_zip_Fullname, archive);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/outside.zip")));
    EXPECT_EQ(toldName, QStringLiteral("outside.zip"));
    EXPECT_EQ(toldCount, 3);
    // Entry names are relative to the root and use forward slashes. A file directly in the root
    // has no folder part.
    EXPECT_EQ(EntryNames(archive), (QStringList{"0/a.lst", "1/b.lst", "top.lst"}));
    EXPECT_EQ(stored.size(), 3);
    // The comment is a fixed text followed by the extension of the list type.
    EXPECT_EQ(ZipArchiveComment(archive), QByteArray("Mvelin Batch file ") + DefaultExtFromListType(0).toLatin1());
    EXPECT_TRUE(holder.BatchSavednames.isEmpty());

    // A second run adds to the archive and never stores the archive itself.
    WriteFile(root + QStringLiteral("/2/c.lst"), "c");
    // By now the archive lies among the files to be packed, so it has to be skipped by name.
    ASSERT_TRUE(holder.BatchZipFromTempDir(QStringLiteral("outside.zip"), false, QStringList{}));
    const QStringList names = EntryNames(archive);
    EXPECT_TRUE(names.contains(QStringLiteral("2/c.lst")));
    EXPECT_FALSE(names.contains(QStringLiteral("outside.zip")));
    // Packing leaves the source file in place and no temporary file next to the archive. Only
    // files directly in the root are listed, so the numbered folders do not show.
    EXPECT_EQ(QDir(root).entryList(QDir::Files), QStringList({"outside.zip", "top.lst"}));
}

// Both an existing root without files and a missing root give false. In the first case the list of
// saved names is emptied even so.
TEST_F(BatchTest, EmptyBatchReturnsFalse)
{
    QDir().mkpath(BatchProcedures().BatchRootFolder);
    holder.BatchSavednames << QStringLiteral("x");
    EXPECT_FALSE(holder.BatchZipFromTempDir(QString(), false, QStringList{}));
    EXPECT_TRUE(holder.BatchSavednames.isEmpty());
    BatchProcedures().BatchRootFolder = dir.path() + QStringLiteral("/missing");
    EXPECT_FALSE(holder.BatchZipFromTempDir(QString(), false, QStringList{}));
}

// An empty name means batch.zip, so the run meets the broken file. It must fail without altering
// those bytes or leaving a third file behind.
TEST_F(BatchTest, DamagedArchiveIsLeftWhole)
{
    const QString root = BatchProcedures().BatchRootFolder;
    WriteFile(root + QStringLiteral("/a.lst"), "a");
    WriteFile(root + QStringLiteral("/batch.zip"), "not a zip at all");
    EXPECT_FALSE(holder.BatchZipFromTempDir(QString(), false, QStringList{}));
    EXPECT_EQ(ScratchDir::read(root + QStringLiteral("/batch.zip")), QByteArray("not a zip at all"));
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 2);
}

namespace {
// Kept at file level because RecordUrl is a plain function and cannot capture a local list.
QList<QUrl> openedUrls;
bool RecordUrl(const QUrl &url)
{
    openedUrls << url;
    // Answers as if the URL had been opened, while nothing is launched.
    return true;
}
}  // namespace

TEST_F(BatchTest, ChosenTextsReport)
{
    const QString texts = dir.path() + QStringLiteral("/texts");
    TSharedChosenFilesClass files(false, nullptr, 3);
    // A gtest ASSERT inside this lambda leaves only the lambda. The length check on the report
    // stops the test if a file is missing.
    auto add = [&](const QString &name, uint8_t status, int32_t words, int32_t hits) {
        TChosenFile_BaseRec rec;
        rec.file_name = name;
        rec.status = status;
        rec.words = words;
        rec.entries_found = hits;
        rec.kind = 1;
        ASSERT_TRUE(files.AddedAFile(rec, texts));
    };
    // One text for each group of the report: found, wanted but without hits, and not wanted.
    add(QStringLiteral("a.txt"), 1, 100, 3);
    add(QStringLiteral("b.txt"), 1, 50, 0);
    add(QStringLiteral("c.txt"), 0, 0, 0);
    const QStringList lines = TMorvelinholder::FilenamesInfoLines(files, QStringLiteral("cat"));
    // Three headings with one text under each make six lines. Asserted, since the lines are then
    // read by index. The texts are numbered through, so 1, 2 and 3 run across the groups.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("1 found"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1\tA\ttext file wanted\t100 words\t3 hits in ")));
    EXPECT_EQ(lines[2], QStringLiteral("1 not found"));
    EXPECT_EQ(lines[3], QStringLiteral("2\tA\ttext file wanted\t50 words\tcat not found\t") + texts + "/b.txt");
    EXPECT_EQ(lines[4], QStringLiteral("1 not wanted"));
    EXPECT_EQ(lines[5], QStringLiteral("3\ttext file not wanted\t") + texts + "/c.txt");

    holder.SuggestedFilename = QStringLiteral("/r/corpus.lst");
    // The base name comes from SuggestedFilename and the folder from the argument, so "/r" is not
    // used. 14:07 becomes (1407).
    EXPECT_EQ(holder.FilenamesInfoReportName(QStringLiteral("/d"), QTime(14, 7)),
              QStringLiteral("/d/corpus(1407)_FileInfo.txt"));

    // A last-opened folder that is gone falls back to the default folder.
    const tool_type saved = current_tool_var;
    // The two folder settings below are stored under tool 1, so that tool has to be current when
    // the report is written.
    SetCurrentTool(1);
    const QString defaultFolder = dir.path() + QStringLiteral("/default");
    QDir().mkpath(defaultFolder);
    SetTokvaultValue(1, QStringLiteral("DefaultFolder"), defaultFolder);
    SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), dir.path() + QStringLiteral("/gone"));
    openedUrls.clear();
    const TOpenUrlProc savedOpener = OpenUrlProc;
    OpenUrlProc = &RecordUrl;
    // The result is kept and asserted only after the opener, the folder settings and the tool are
    // put back, because a failing ASSERT would leave the test before that.
    const bool written = holder.CopyFilenamesInfoToNotepad(files, QStringLiteral("cat"));
    OpenUrlProc = savedOpener;
    SetTokvaultValue(1, QStringLiteral("DefaultFolder"), QVariant());
    SetTokvaultValue(1, QStringLiteral("LastOpenedFolder"), QVariant());
    SetCurrentTool(int(saved));
    ASSERT_TRUE(written);
    const QStringList made = QDir(defaultFolder).entryList(QDir::Files);
    ASSERT_EQ(made.size(), 1);
    // Only the start of the name is compared, as the time in brackets depends on when the test
    // runs.
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("corpus(")));
    const QByteArray bytes = ScratchDir::read(defaultFolder + QLatin1Char('/') + made[0]);
    // The UTF-16 little-endian mark, then "1" from "1 found". The literal is split so that the 1
    // is not read as part of the hex escape, and the length is given because of the zero byte.
    EXPECT_EQ(bytes.left(4), QByteArray("\xFF\xFE" "1\0", 4));
    ASSERT_EQ(openedUrls.size(), 1);
    EXPECT_EQ(openedUrls[0].toLocalFile(), defaultFolder + QLatin1Char('/') + made[0]);
}
