/*
 * Checks the list of source text names: the byte layout of a row in versions 10, 11 and 12, the
 * look-ups, renaming, sorting and the test of whether files are still on disk. A row is read by
 * the version number of the list it was created for, so tests on raw bytes set that number first.
 * Statuses aren't fixed once stored: reading a whole list, or calling CheckFilesInPlace, sets them
 * again from the disk and also updates fTextFilesStillInPlace for the list as a whole.
 */
#include "concordance_fixture.h"

#include "core/headingsU.h"
#include "core/work_derived.h"
#include "corpus/conc_filename_list.h"
#include "testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// The code page, 1252, matters for version 10 rows, whose names are stored as 8-bit text.
std::unique_ptr<TConcordFilenamelist> NewList()
{
    return std::make_unique<TConcordFilenamelist>(&EntryClassOf<TConcordFilenameEntry>, 0, true, 1252, 1033,
                                                  ListTypeOf(TListKind::FileNames));
}

// Rows land in the order of the calls, so the first name added is row 0 until a sort moves it.
int AddName(TConcordFilenamelist &list, const QString &name, TMVFilestatus status = fs_exists, int32_t words = 10)
{
    TConcordFilenameEntryRecPlus e;
    e.base.full_filename = name;
    e.base.status = status;
    e.base.words_in_source_file = words;
    return list.Add(TConcordFilenameEntry::CreateCopy(&list, e));
}

QByteArray SaveRow(TConcordFilenameEntry &row)
{
    return Written([&](QIODevice &s) { EXPECT_TRUE(row.SaveToStream(s, true)); });
}

}  // namespace

TEST(ConcordFilenames, RowSavesItsFixedPartNameAndDetails)
{
    auto list = NewList();
    TConcordFilenameEntryRecPlus e;
    e.base.status = fs_moved;
    e.base.words_in_source_file = 1500;
    e.base.full_filename = QStringLiteral("/t/a.txt");
    e.other_data.version = 3;
    e.other_data.IsUTF16 = true;
    e.other_data.KindOfFile[0] = 4;
    e.other_data.TextualDateAndTime = 2459000.25;
    // The last spare byte is set so that a block written short, or left unsaved, shows up.
    e.other_data.spare[87] = 0x77;
    auto row = TConcordFilenameEntry::CreateCopy(list.get(), e);
    TBytes want;
    // Fixed part of 8 bytes: the status in one byte, three bytes of padding, then the word count.
    // The name follows it, not the details.
    want.u8(2).zeros(3).i32(1500).str(QStringLiteral("/t/a.txt"));
    // The details take 112 bytes: version 4, the UTF-16 flag and padding 4, the file kinds and
    // padding 8, the date 8, spare 88. The padding puts the date at offset 16, and it must be
    // written as zeros for the bytes to match.
    want.i32(3).u8(1).zeros(3).u8(4).zeros(7).f64(2459000.25).zeros(87).u8(0x77);
    const QByteArray saved = SaveRow(*row);
    EXPECT_EQ(saved.toHex(' '), want.bytes.toHex(' '));

    // The row was saved with its details, which are read only when the list is at version 12.
    list->SetVersionNumber(12);
    auto back = CreateEntry<TConcordFilenameEntry>(list.get(), true);
    TReadStream in(saved);
    ASSERT_TRUE(back->ReadFromStream(in.device(), true));
    EXPECT_EQ(back->fData.base.status, fs_moved);
    EXPECT_EQ(back->fData.base.words_in_source_file, 1500);
    EXPECT_EQ(back->fData.base.full_filename, QStringLiteral("/t/a.txt"));
    EXPECT_EQ(back->fData.other_data.KindOfFile, e.other_data.KindOfFile);
    EXPECT_EQ(back->fData.other_data.TextualDateAndTime, 2459000.25);
    // Saving the row again also proves that the fields not compared above, such as the last spare
    // byte 0x77, survived the read.
    EXPECT_EQ(SaveRow(*back), saved);
}

TEST(ConcordFilenames, OlderVersionsReadShorterRows)
{
    struct Case {
        int32_t version;
        QByteArray bytes;
        QString name;
        double date;
    };
    // Version 10 has an 8-bit short string for the name, 11 a Unicode string, and 12 adds the 112
    // bytes of details. In the last case the date 7.5 sits after 16 bytes; the two older forms
    // have none and must give 0.
    const Case cases[] = {
        {10, TBytes().u8(1).zeros(3).i32(5).shortStr(QByteArray("c:\\caf\xe9.txt")).bytes,
         QString::fromUtf8("c:\\café.txt"), 0},
        {11, TBytes().u8(1).zeros(3).i32(5).str(QStringLiteral("b.txt")).bytes, QStringLiteral("b.txt"), 0},
        {12, TBytes().u8(1).zeros(3).i32(5).str(QStringLiteral("b.txt")).zeros(16).f64(7.5).zeros(88).bytes,
         QStringLiteral("b.txt"), 7.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        auto list = NewList();
        list->SetVersionNumber(c.version);
        auto row = CreateEntry<TConcordFilenameEntry>(list.get(), true);
        TReadStream in(c.bytes);
        ASSERT_TRUE(row->ReadFromStream(in.device(), true));
        // The read must stop exactly at the end of its own version's row; in a list, a byte too
        // many or too few would shift every row after it.
        EXPECT_EQ(in.pos(), c.bytes.size());
        EXPECT_EQ(row->fData.base.full_filename, c.name);
        EXPECT_EQ(row->fData.base.words_in_source_file, 5);
        EXPECT_EQ(row->fData.other_data.TextualDateAndTime, c.date);
    }
}

TEST(ConcordFilenames, CutRowsFail)
{
    const QByteArray whole = TBytes().u8(1).zeros(3).i32(5).str(QStringLiteral("b.txt")).zeros(112).bytes;
    // 1 and 7 stop inside the 8-byte fixed part, 9 and 15 inside the name, and the last cut lacks
    // only the final byte of the details.
    for (int cut : {1, 7, 9, 15, int(whole.size()) - 1}) {
        auto list = NewList();
        list->SetVersionNumber(12);
        auto row = CreateEntry<TConcordFilenameEntry>(list.get(), true);
        TReadStream in(whole.left(cut));
        EXPECT_FALSE(row->ReadFromStream(in.device(), true)) << cut;
    }
}

TEST(ConcordFilenames, RowFromAChosenText)
{
    auto list = NewList();
    TChosenFileDetailsFullRec d;
    d.folder = QStringLiteral("/corpus/news");
    d.base.file_name = QStringLiteral("day1.txt");
    d.base.text_date = 2460000.0;
    d.base.kind = 4;
    d.base.version = 2;
    auto row = TConcordFilenameEntry::Create(list.get(), d);
    // The folder comes without a trailing delimiter, so one has to be put in between.
    EXPECT_EQ(row->fData.base.full_filename, QStringLiteral("/corpus/news/day1.txt"));
    EXPECT_EQ(row->fData.base.status, fs_exists);
    // The words of a newly chosen text haven't been counted yet; -1 says so, where 0 would mean an
    // empty text.
    EXPECT_EQ(row->fData.base.words_in_source_file, -1);
    EXPECT_EQ(row->fData.other_data.TextualDateAndTime, 2460000.0);
    EXPECT_EQ(row->fData.other_data.KindOfFile[0], 4);
    EXPECT_EQ(row->fData.other_data.version, 2);
}

TEST(ConcordFilenames, ListSavesAsVersionTwelveAndReadsBack)
{
    auto list = NewList();
    // Saving must raise the old number to at least 12, because the rows are written with their
    // details.
    list->SetVersionNumber(10);
    AddName(*list, QStringLiteral("/nowhere/a.txt"));
    AddName(*list, QStringLiteral("/nowhere/b.txt"), fs_unknown, 7);
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    EXPECT_GE(list->GetVersionNumber(), 12);
    auto back = NewList();
    TReadStream in(saved);
    ASSERT_TRUE(back->ReadFromStream(in.device()));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->WordsInSourceFile(1), 7);
    // The read checks the files: neither exists.
    EXPECT_EQ(back->GetFileStatus(0), fs_moved);
    // The value for the whole list follows from the rows: with neither file found it is
    // NoFilesInPlace.
    EXPECT_EQ(back->fTextFilesStillInPlace, TConcordFilenamelist::NoFilesInPlace);
}

TEST(ConcordFilenames, LookUpsOutsideTheListAreNeutral)
{
    auto list = NewList();
    AddName(*list, QStringLiteral("/a/Data.txt"));
    AddName(*list, QStringLiteral("/a/data.txt"));
    // The result is a 1-based number, so the second row gives 2, while the other calls here take
    // 0-based rows. Names are matched with case, and -1 means not found.
    EXPECT_EQ(list->IndexOfAFilename(QStringLiteral("/a/data.txt")), 2);
    EXPECT_EQ(list->IndexOfAFilename(QStringLiteral("/a/Data.txt")), 1);
    EXPECT_EQ(list->IndexOfAFilename(QStringLiteral("/a/DATA.txt")), -1);
    // Two rows are held, so 2 is just past the end. The answer -1 is the same as for a text whose
    // words were never counted, so a caller can't tell the two apart.
    EXPECT_EQ(list->WordsInSourceFile(2), -1);
    EXPECT_EQ(list->WordsInSourceFile(-1), -1);
    EXPECT_EQ(list->GetFileStatus(5), fs_unknown);
    EXPECT_TRUE(list->FilenameData(-1).base.full_filename.isEmpty());
    // Writes to rows that don't exist are ignored, and the list still takes a valid one
    // afterwards.
    list->SetWordsInSourceFile(9, 3);
    list->SetFileStatus(-3, fs_moved);
    list->SetWordsInSourceFile(0, 33);
    EXPECT_EQ(list->WordsInSourceFile(0), 33);
}

TEST(ConcordFilenames, RenamingReplacesTheFirstOccurrence)
{
    struct Case {
        const char *name;
        QString before;
        QString search;
        QString replace;
        bool withinPath;
        QString after;
        int changed;
    };
    // With withinPath the search begins at the start of the full path, so a folder is changed
    // before the name; without it only the name is searched, and /home/data/data.txt keeps its
    // folder. Case is ignored either way, and one occurrence is replaced. An empty search must
    // change nothing, although an empty string counts as found at the start of any text.
    const Case cases[] = {
        {"within the path, first only", QStringLiteral("C:\\data\\data\\a.txt"), QStringLiteral("data"),
         QStringLiteral("texts"), true, QStringLiteral("C:\\texts\\data\\a.txt"), 1},
        {"any case", QStringLiteral("/home/DATA/data.txt"), QStringLiteral("data"), QStringLiteral("texts"), true,
         QStringLiteral("/home/texts/data.txt"), 1},
        {"in the name", QStringLiteral("/home/data/data.txt"), QStringLiteral("DATA"), QStringLiteral("x"), false,
         QStringLiteral("/home/data/x.txt"), 1},
        {"not found", QStringLiteral("/home/a/b.txt"), QStringLiteral("zzz"), QStringLiteral("x"), true,
         QStringLiteral("/home/a/b.txt"), 0},
        {"empty search", QStringLiteral("/home/a/b.txt"), QString(), QStringLiteral("x"), true,
         QStringLiteral("/home/a/b.txt"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = NewList();
        AddName(*list, c.before);
        EXPECT_EQ(list->DoAFilenameSearchAndReplace(c.search, c.replace, c.withinPath), c.changed);
        EXPECT_EQ(list->FullFilename(0), c.after);
    }
}

TEST(ConcordFilenames, CheckFilesInPlaceMarksTheFilesOfAMissingFolderMoved)
{
    testsupport::ScratchDir dir;
    const QString here = dir.write(QStringLiteral("kept/a.txt"), "a");
    const QString gone1 = dir.write(QStringLiteral("gone/b.txt"), "b");
    const QString gone2 = dir.write(QStringLiteral("gone/c.txt"), "c");
    auto list = NewList();
    // The two rows of the folder to be removed are kept apart by one that stays, so the result
    // can't depend on rows of one folder being neighbours.
    AddName(*list, gone1, fs_exists);
    AddName(*list, here, fs_unknown);
    AddName(*list, gone2, fs_exists);
    // Here the folder exists and only the file doesn't, so looking at folders alone would wrongly
    // leave it as present.
    AddName(*list, dir.file(QStringLiteral("kept/missing.txt")), fs_exists);
    AddName(*list, QStringLiteral("C:\\texts\\a.txt"), fs_exists);
    // Removed only now, so that both files were really there when their names were added.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("gone"))).removeRecursively());
    list->CheckFilesInPlace();
    EXPECT_EQ(list->GetFileStatus(0), fs_moved);
    // This row began as fs_unknown: the check also sets a file it finds to fs_exists, and that one
    // row makes the list's value SomeFilesInPlace.
    EXPECT_EQ(list->GetFileStatus(1), fs_exists);
    EXPECT_EQ(list->GetFileStatus(2), fs_moved);
    EXPECT_EQ(list->GetFileStatus(3), fs_moved);
    EXPECT_EQ(list->GetFileStatus(4), fs_moved);
    EXPECT_EQ(list->fTextFilesStillInPlace, TConcordFilenamelist::SomeFilesInPlace);
    // The grid shows names as stored and marks the missing ones.
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::FileNames), 0, false));
    // No rows for totals, so grid row 1, just below the headings, is list row 0.
    list->ColumnTotalRows = 0;
    for (int row : {0, 1, 4}) {
        int32_t gridRow = row + 1;
        drawgrid_data_rec d = list->DrawgridDataRec(1, gridRow, TConcordFilenamelist::FilenameGridKind, true);
        EXPECT_EQ(d.Text, list->FullFilename(row));
        EXPECT_EQ(DrawgridFileMissing(d), row == 1 ? 0 : 1) << row;
    }
}

TEST(ConcordFilenames, SortsByNameWithoutCaseAndFindsByPosition)
{
    auto list = NewList();
    AddName(*list, QStringLiteral("/b/Zeta.txt"));
    AddName(*list, QStringLiteral("/b/alpha.txt"));
    AddName(*list, QStringLiteral("/b/Beta.txt"));
    // Ascending is set explicitly, so the test doesn't rest on the default direction.
    list->SetSortLevelAscends(0, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    // Ignoring case gives alpha, Beta, Zeta; by character code the two capitals would come before
    // alpha.
    EXPECT_EQ(list->FullFilename(0), QStringLiteral("/b/alpha.txt"));
    EXPECT_EQ(list->FullFilename(2), QStringLiteral("/b/Zeta.txt"));
    // Part of a name is enough, and the result is a 0-based row in the sorted order: Beta is now
    // row 1. With the second argument true case counts, and "beta" isn't found.
    EXPECT_EQ(list->Find_PosWordStr(QStringLiteral("beta"), false, false, false, false, 0), 1);
    EXPECT_EQ(list->Find_PosWordStr(QStringLiteral("beta"), true, false, false, false, 0), -1);
}

TEST(ConcordFilenames, PathHelpersSplitAtEitherDelimiter)
{
    // The folder comes back without its last delimiter, whether slash or backslash. A text with no
    // delimiter is all name, and a path that already ends in a backslash gets no slash added.
    EXPECT_EQ(FolderOfFullFilename(QStringLiteral("C:\\a\\b.txt")), QStringLiteral("C:\\a"));
    EXPECT_EQ(NameOfFullFilename(QStringLiteral("C:\\a\\b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(FolderOfFullFilename(QStringLiteral("/x/y/z")), QStringLiteral("/x/y"));
    EXPECT_EQ(NameOfFullFilename(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(WithTrailingPathDelimiter(QStringLiteral("/x")), QStringLiteral("/x/"));
    EXPECT_EQ(WithTrailingPathDelimiter(QStringLiteral("C:\\x\\")), QStringLiteral("C:\\x\\"));
}
