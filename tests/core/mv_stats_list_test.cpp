// The statistics list: the stored row and list stream against hand-made
// bytes, bad input, the column figures, merging, the stop-list correction,
// files still existing, grid cells, sorting and the plain-text report.
#include "core/mv_stats_list.h"

#include "core/chosenfilesbase_private.h"
#include "core/work_derived.h"
#include "outside/generalruntime_const.h"
#include "outside/merged_text_stats.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/tokvault.h"
#include "saved_list_stream_fixture.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using savedlist::TBytes;
using testsupport::ScratchDir;

namespace {

// Copies the bytes because an offset in a byte array need not be aligned for an int32_t. The value
// is read in the machine's byte order, and four bytes must exist at the offset.
int32_t Int32At(const QByteArray &bytes, qsizetype offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}
// The bit pattern is copied unchanged, so a test may compare the result exactly with the value it
// stored.
float FloatAt(const QByteArray &bytes, qsizetype offset)
{
    float v = 0;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
}
// Needs eight bytes at the offset; the row keeps its date in this form.
double DoubleAt(const QByteArray &bytes, qsizetype offset)
{
    double v = 0;
    std::memcpy(&v, bytes.constData() + offset, 8);
    return v;
}

// Gives each test a list of its own. The current tool and its settings are still shared by the
// whole program, so tests that change those put them back.
std::unique_ptr<TMVStatsList> NewList()
{
    return std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
}

// Fills a plausible record whose fields differ where a mix-up would matter: running_words is
// tokensUsed + 5, so 200 tokens used give 205 running words. The date is not zero, because a zero
// date is replaced when the text is added.
one_text_stats_rec Text(const QString &name, int32_t tokensUsed = 100, int32_t types = 50)
{
    one_text_stats_rec d;
    d.file_name = name;
    d.tokens_used = tokensUsed;
    d.running_words = tokensUsed + 5;
    d.types = types;
    d.text_size = 1000;
    d.sttr_basis = 1000;
    d.date = 2459000.5;
    return d;
}

// The list is not const because saving updates it: tests read its version number and
// StoredListInfo afterwards.
QByteArray SavedBytes(TMVStatsList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(list.SaveToStream(buffer));
    return bytes;
}

// Takes the bytes by value, as QBuffer needs an array it may write to. The result is returned and
// not checked, since many callers expect a failure.
bool ReadBytes(TMVStatsList &list, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

// The bytes after the base's saved-list stream: the overall record, the
// folders and the overall name.
QByteArray TailBytes(const one_text_stats_rec &overall, const QStringList &folders, const QString &overallName)
{
    // The record is cut to its stored part, since ToBytes gives more than a stream holds. The
    // folder count goes before the folder names, so a reader knows where the overall name starts.
    TBytes tail;
    tail.add(overall.ToBytes().left(StatsRecordStoredBytes)).i32(int32_t(folders.size()));
    for (const QString &f : folders)
        tail.str(f);
    tail.str(overallName);
    return tail.bytes;
}

}  // namespace

// Many fields get a value equal to their byte offset, so a misplaced one shows in the failure
// message where it came from. These offsets are the file format: moving a field makes saved lists
// unreadable.
TEST(StatsRecord, RowMatchesHandWrittenOffsets)
{
    one_text_stats_rec d;
    d.tokens_used = 11;
    d.sentences = 12;
    d.sentences_mean = 12.5f;
    d.sentences_deviation = 12.25f;
    d.paragraphs = 24;
    d.headings = 36;
    d.sections = 48;
    d.sections_deviation = 48.5f;
    d.running_words = 60;
    d.types = 76;
    d.sttr_basis = 80;
    d.date = 2459000.25;
    d.file_exists = 1;
    d.text_size = 100;
    d.sttr_segments = 104;
    d.sttr_mean = 108.5f;
    d.sttr_deviation = 112.5f;
    // The array has entries 0 to 50, so the last begins at 116 + 4 * 50 = 316. First, middle and
    // last entry together fix both its start and its step.
    d.word_lengths[0] = 116;
    d.word_lengths[3] = 128;
    d.word_lengths[50] = 316;
    d.folder_index = 324;
    const QByteArray b = d.ToBytes();
    // Fatal, because the reads below do not check their offsets.
    ASSERT_EQ(b.size(), 332);
    EXPECT_EQ(Int32At(b, 0), 11);
    EXPECT_EQ(Int32At(b, 12), 12);
    EXPECT_EQ(FloatAt(b, 16), 12.5f);
    EXPECT_EQ(FloatAt(b, 20), 12.25f);
    EXPECT_EQ(Int32At(b, 24), 24);
    EXPECT_EQ(Int32At(b, 36), 36);
    EXPECT_EQ(Int32At(b, 48), 48);
    EXPECT_EQ(FloatAt(b, 56), 48.5f);
    EXPECT_EQ(Int32At(b, 60), 60);
    EXPECT_EQ(Int32At(b, 76), 76);
    EXPECT_EQ(Int32At(b, 80), 80);
    // The double starts at 88, a multiple of 8, and not at 84 where the basis field ends.
    EXPECT_EQ(DoubleAt(b, 88), 2459000.25);
    // A single byte; the next field starts at 100, so the three bytes after it are filler.
    EXPECT_EQ(uint8_t(b.at(96)), 1);
    EXPECT_EQ(Int32At(b, 100), 100);
    EXPECT_EQ(Int32At(b, 104), 104);
    EXPECT_EQ(FloatAt(b, 108), 108.5f);
    EXPECT_EQ(FloatAt(b, 112), 112.5f);
    EXPECT_EQ(Int32At(b, 116), 116);
    EXPECT_EQ(Int32At(b, 116 + 4 * 3), 128);
    EXPECT_EQ(Int32At(b, 116 + 4 * 50), 316);
    EXPECT_EQ(Int32At(b, 324), 324);
}

// Of the 332 bytes in memory only the first 328 are stored. The file name follows as a string
// without its folder, which the row names by the index in its last four stored bytes.
TEST(StatsEntry, SavesRawBytesThenStoredName)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/corpus/a.txt")));
    TStatsEntry *entry = list->StatsEntry(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(entry->SaveToStream(buffer, true));
    const QByteArray expected = TBytes().add(entry->fdata.ToBytes().left(328)).str(QStringLiteral("a.txt")).bytes;
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Int32At(bytes, 324), 0);  // folder index of "/corpus"
}

// Whichever part is missing, the entry must fail and lose its old figures, so that a half-read row
// cannot pass for a real one.
TEST(StatsEntry, RecordCutShortFailsAndLeavesRowCleared)
{
    auto list = NewList();
    // The version decides how a name is read: short strings at 10, a 32-bit length with UTF-16
    // units in the newer form used by the cases here.
    list->SetVersionNumber(21);
    const one_text_stats_rec d = Text(QStringLiteral("a.txt"));
    // The cases stop one byte short of the record, right after it, inside the name (50 units
    // promised, one present) and at a length below zero.
    struct Case {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"record of 327 bytes", d.ToBytes().left(327)},
        {"record without name", d.ToBytes().left(328)},
        {"name beyond the stream", TBytes().add(d.ToBytes().left(328)).i32(50).u16('a').bytes},
        {"negative name length", TBytes().add(d.ToBytes().left(328)).i32(-1).bytes},
    };
    for (const Case &c : cases) {
        TStatsEntry entry(list.get(), false);
        // A value planted beforehand, so the zero expected below can only come from the read
        // clearing the record.
        entry.fdata.tokens_used = 99;
        QByteArray bytes = c.bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_FALSE(entry.ReadFromStream(buffer, false)) << c.what;
        EXPECT_EQ(entry.fdata.tokens_used, 0) << c.what;
    }
}

// The list type 19 also goes into the signature of a statistics file, so changing it would change
// which files are recognised.
TEST(StatsList, NewListSettings)
{
    auto list = NewList();
    EXPECT_EQ(list->ListType(), 19);
    EXPECT_EQ(list->BaseGridKind, 8);
    EXPECT_FALSE(list->OperatingInUnicode());
    EXPECT_EQ(list->Overall_stats.file_name, QString(_MVOverall));
    EXPECT_EQ(list->sort_system, stats_filename);
    // With no rows at all, asking for a number gives 0.
    EXPECT_EQ(list->NumericalData(3, 0), 0.0f);
}

// Rows hold an index into folderlist instead of a path, and GetTextFilename joins the two again. A
// folder is added the first time it is met, in the order of the texts.
TEST(StatsList, TextsOfOneFolderShareOneFolderEntry)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/corpus/a.txt")));
    list->AddStats(Text(QStringLiteral("/corpus/b.txt")));
    // Backslash paths are split on every platform, since a saved list may name files from another
    // system.
    list->AddStats(Text(QStringLiteral("C:\\texts\\c.txt")));
    list->AddStats(Text(QStringLiteral("d.txt")));
    // A name without a folder still takes an entry, the empty string, so its index stays valid.
    EXPECT_EQ(list->folderlist, (QStringList{QStringLiteral("/corpus"), QStringLiteral("C:\\texts"), QString()}));
    EXPECT_EQ(list->StatsEntry(1)->fdata.folder_index, 0);
    EXPECT_EQ(list->StatsEntry(1)->fdata.file_name, QStringLiteral("b.txt"));
    EXPECT_EQ(list->StatsEntry(2)->fdata.file_name, QStringLiteral("c.txt"));
    EXPECT_EQ(list->GetTextFilename(1), QStringLiteral("/corpus/b.txt"));
    EXPECT_EQ(list->GetTextFilename(2), QStringLiteral("C:\\texts\\c.txt"));
    EXPECT_EQ(list->GetTextFilename(3), QStringLiteral("d.txt"));
    // An index past either end gives an empty string, so callers may ask without checking the
    // count.
    EXPECT_EQ(list->GetTextFilename(4), QString());
    EXPECT_EQ(list->GetTextFilename(-1), QString());
}

TEST(StatsList, SplitFolderAndName)
{
    // The split is at the last "/" or "\", whichever comes later. A root keeps its delimiter, so
    // "/c.txt" gives "/" and "C:\B.TXT" gives "C:\"; elsewhere the delimiter is dropped, even when
    // doubled. "C:B.TXT" has no delimiter and is all name, and "/:" is not taken for a drive.
    const struct {
        const char *path, *folder, *name;
    } cases[] = {
        {"/a/b/c.txt", "/a/b", "c.txt"},  {"/c.txt", "/", "c.txt"},          {"c.txt", "", "c.txt"},
        {"C:\\x\\y.txt", "C:\\x", "y.txt"}, {"C:/x\\y.txt", "C:/x", "y.txt"}, {"/a//b.txt", "/a", "b.txt"},
        {"C:\\B.TXT", "C:\\", "B.TXT"},   {"c:/b.txt", "c:/", "b.txt"},       {"C:\\\\B.TXT", "C:\\", "B.TXT"},
        {"C:B.TXT", "", "C:B.TXT"},        {"/:/b.txt", "/:", "b.txt"},
    };
    for (const auto &c : cases) {
        QString folder, name;
        TMVStatsList::SplitFolderAndName(QString::fromUtf8(c.path), folder, name);
        EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.path;
    }
    // Split and joined again, a path of one delimiter reads back as it was.
    for (const char *path : {"/c.txt", "C:\\B.TXT", "c:/b.txt", "C:\\x\\y.txt", "/a/b/c.txt"}) {
        // The join has to work out the delimiter from the folder alone, as neither part keeps it:
        // "C:\x" takes a backslash and "/a/b" a slash. A doubled delimiter cannot come back, so
        // such paths are left out here.
        QString folder, name;
        TMVStatsList::SplitFolderAndName(QString::fromUtf8(path), folder, name);
        EXPECT_EQ(TMVStatsList::JoinFolderAndName(folder, name), QString::fromUtf8(path)) << path;
    }
}

// Zero means that no date is known, so AddStats puts in the current day.
TEST(StatsList, ZeroDateBecomesToday)
{
    auto list = NewList();
    one_text_stats_rec d = Text(QStringLiteral("/x/a.txt"));
    d.date = 0;
    list->AddStats(d);
    const double today = DateTimeToJulianAddingConst(Now());
    // One day of tolerance covers the time between adding the row and reading the clock, even
    // across midnight.
    EXPECT_NEAR(list->StatsEntry(0)->TextualDate(), today, 1.0);
}

// The last argument empties folderlist before the new folder goes in, so "/two" gets index 0.
// Indexes handed out earlier depend on the list that was emptied.
TEST(StatsList, CreateCanEmptyTheFolders)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/one/a.txt")));
    auto entry = TStatsEntry::Create(Text(QStringLiteral("/two/b.txt")), list.get(), true);
    EXPECT_EQ(list->folderlist, QStringList{QStringLiteral("/two")});
    EXPECT_EQ(entry->fdata.folder_index, 0);
}

// Derived columns are worked out from the raw record when asked for, so the division by tokens,
// basis or word count happens here and must cope with zero.
TEST(StatsList, ColumnFigures)
{
    // The type/token ratio is 100 * 50 / 200 = 25. Standardised figures are scaled by the basis:
    // 400 * 100 / 1000 = 40 for the mean and 20 * 100 / 1000 = 2 for its deviation.
    one_text_stats_rec d = Text(QStringLiteral("a.txt"), 200, 50);
    d.sttr_basis = 1000;
    d.sttr_mean = 400;
    d.sttr_deviation = 20;
    d.word_lengths[0] = 1000;  // kept, yet ignored by the mean
    // One word of 2 letters, one of 4 and two of 6 give a mean of (2 + 4 + 12) / 4 = 4.5. The
    // squared distances 6.25, 0.25 and 2 * 2.25 add up to 11, divided by 4 - 1 for the deviation.
    d.word_lengths[2] = 1;
    d.word_lengths[4] = 1;
    d.word_lengths[6] = 2;
    d.sentences = 7;
    d.sections_deviation = 3.5f;
    d.stop_list_types = 9;

    // Has types but no tokens, no basis and no words, so each ratio and mean would divide by zero;
    // the expected answer is 0.
    one_text_stats_rec empty;
    empty.types = 10;

    const struct {
        const char *what;
        const one_text_stats_rec *d;
        int32_t column;
        double value;
    } cases[] = {
        {"type/token ratio", &d, stats_type_token_ratio, 25.0},
        {"ratio without tokens", &empty, stats_type_token_ratio, 0.0},
        {"standardised ratio", &d, stats_standardised_ttr, 40.0},
        {"its deviation", &d, stats_standardised_ttr_sd, 2.0},
        {"standardised without basis", &empty, stats_standardised_ttr, 0.0},
        {"its deviation without basis", &empty, stats_standardised_ttr_sd, 0.0},
        {"word length mean", &d, stats_word_length_mean, 4.5},
        {"word length sd", &d, stats_word_length_sd, std::sqrt((6.25 + 0.25 + 2 * 2.25) / 3.0)},
        {"word length mean of nothing", &empty, stats_word_length_mean, 0.0},
        {"sentences", &d, stats_sentences, 7},
        {"section sd", &d, stats_section_sd, 3.5},
        {"stop-list types", &d, stats_stoplist_types_removed, 9},
        {"length 1", &d, stats_01_letter, 0},
        {"length 6", &d, stats_01_letter + 5, 2},
        {"length 50", &d, stats_50_letter, 0},
        {"tokens", &d, stats_tokens, 205},
        {"basis", &d, stats_standardised_ttr_basis, 1000},
    };
    for (const auto &c : cases) {
        // Works on the record alone, without a list. The letter columns follow one another, so
        // length 6 is stats_01_letter + 5.
        const TStatsDatum datum = TMVStatsList::DataFromSort(c.column, *c.d);
        EXPECT_FALSE(datum.isText) << c.what;
        EXPECT_NEAR(datum.value, c.value, 1e-6) << c.what;
    }
    // The file name comes back as text, and isText tells the caller which half of the datum to
    // use.
    const TStatsDatum name = TMVStatsList::DataFromSort(stats_filename, d);
    EXPECT_TRUE(name.isText);
    EXPECT_EQ(name.text, QStringLiteral("a.txt"));
}

// While texts are counted, a deviation field holds a sum of squares; this step turns it into
// sqrt(sum / (n - 1)). It must run once per record, as a second run would take the finished
// deviation for a sum.
TEST(StatsList, FinaliseStandardDeviations)
{
    one_text_stats_rec d;
    d.sentences = 5;
    d.sentences_deviation = 16;  // sum of squares: sqrt(16 / 4) = 2
    // With a count of one the divisor would be zero, and with none it would be negative, so both
    // give 0 whatever the sum was.
    d.paragraphs = 1;
    d.paragraphs_deviation = 9;
    d.headings = 0;
    d.headings_deviation = 9;
    d.sections = 2;
    d.sections_deviation = 0;
    // The segment count serves as n for this triple: sqrt(81 / 9) = 3.
    d.sttr_segments = 10;
    d.sttr_deviation = 81;
    d.tokens_deviation = 4;  // not a triple that is finalised
    FinaliseStandardDeviations(d);
    EXPECT_FLOAT_EQ(d.sentences_deviation, 2.0f);
    EXPECT_EQ(d.paragraphs_deviation, 0.0f);
    EXPECT_EQ(d.headings_deviation, 0.0f);
    EXPECT_EQ(d.sections_deviation, 0.0f);
    EXPECT_FLOAT_EQ(d.sttr_deviation, 3.0f);
    EXPECT_EQ(d.tokens_deviation, 4.0f);
}

// The mean is (3 * 2 + 2 * 6) / 5 = 3.6. The squares within the samples, 2 + 2, and those between
// the means, 3 * 1.6^2 + 2 * 2.4^2 = 19.2, add up to 23.2. An empty sample must add nothing, even
// with figures left in its mean and deviation.
TEST(MergedTextStats, PoolsTwoTriples)
{
    // {1, 2, 3} and {5, 7}: pooled {1, 2, 3, 5, 7}, mean 3.6, sd sqrt(23.2 / 4).
    const struct {
        const char *what;
        int32_t n1;
        float m1, s1;
        int32_t n2;
        float m2, s2;
        int32_t n;
        double m, s;
    } cases[] = {
        {"two samples", 3, 2, 1, 2, 6, float(std::sqrt(2.0)), 5, 3.6, std::sqrt(23.2 / 4)},
        {"second empty", 3, 2, 1, 0, 9, 9, 3, 2, 1},
        {"first empty", 0, 0, 0, 2, 6, 1.5f, 2, 6, 1.5},
        {"both empty", 0, 5, 5, 0, 3, 3, 0, 0, 0},
        {"single values", 1, 4, 0, 1, 6, 0, 2, 5, std::sqrt(2.0)},
    };
    for (const auto &c : cases) {
        // Copies are needed because the first three arguments also receive the result.
        int32_t n = c.n1;
        float m = c.m1, s = c.s1;
        MergedTextStats(n, m, s, c.n2, c.m2, c.s2);
        EXPECT_EQ(n, c.n) << c.what;
        EXPECT_NEAR(m, c.m, 1e-5) << c.what;
        EXPECT_NEAR(s, c.s, 1e-5) << c.what;
    }
}

// The overall row stands above the texts only when there are at least two of them, as for one text
// it would repeat the same figures.
TEST(StatsList, OverallCountAndStatsData)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/x/a.txt"), 10));
    EXPECT_EQ(list->OverallCount(), 0);
    list->AddStats(Text(QStringLiteral("/x/b.txt"), 20));
    EXPECT_EQ(list->OverallCount(), 1);
    list->Overall_stats.tokens_used = 30;
    // Row 0 is the overall record and texts start at row 1. A row outside the range gives an empty
    // record.
    EXPECT_EQ(list->StatsData(3, 0).tokens_used, 30);
    EXPECT_EQ(list->StatsData(3, 1).tokens_used, 10);
    EXPECT_EQ(list->StatsData(3, 2).tokens_used, 20);
    EXPECT_EQ(list->StatsData(3, 3).tokens_used, 0);
    EXPECT_EQ(list->StatsData(3, -1).tokens_used, 0);
    list->ComputeTotalWordStats();
    // The total 10 + 20 is the value already set by hand, so the call must neither lose it nor add
    // to it.
    EXPECT_EQ(list->Overall_stats.tokens_used, 30);
}

// Compares the stream with bytes built apart from the saving code, so a change of format fails
// even if saving and reading still agree.
TEST(StatsList, StreamMatchesHandWrittenTail)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/corpus/a.txt")));
    list->AddStats(Text(QStringLiteral("/corpus/sub/b.txt")));
    list->Overall_stats.tokens_used = 200;
    list->Overall_stats.sttr_basis = 1000;
    const QByteArray bytes = SavedBytes(*list);
    // Saving moves the list to at least the version whose strings are UTF-16.
    EXPECT_GE(list->GetVersionNumber(), 11);
    const QByteArray tail = TailBytes(list->Overall_stats,
                                      {QStringLiteral("/corpus"), QStringLiteral("/corpus/sub")},
                                      QString(_MVOverall));
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(bytes.right(tail.size()), tail);
    // Each row: its 328 bytes then its name, a private flag and a join flag.
    const QByteArray row0 =
        TBytes().add(list->StatsEntry(0)->fdata.ToBytes().left(328)).str(QStringLiteral("a.txt")).u8(0).u8(0).bytes;
    const QByteArray row1 =
        TBytes().add(list->StatsEntry(1)->fdata.ToBytes().left(328)).str(QStringLiteral("b.txt")).u8(0).u8(0).bytes;
    // Counts back from the end past the tail, so the base's head, whose size is not fixed here,
    // need not be known.
    EXPECT_EQ(bytes.mid(bytes.size() - tail.size() - row0.size() - row1.size(), row0.size() + row1.size()),
              row0 + row1);

    auto back = NewList();
    ASSERT_TRUE(ReadBytes(*back, bytes));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->GetTextFilename(0), QStringLiteral("/corpus/a.txt"));
    EXPECT_EQ(back->GetTextFilename(1), QStringLiteral("/corpus/sub/b.txt"));
    // Compares the whole record, the folder index included; the names are checked through
    // GetTextFilename.
    EXPECT_EQ(back->StatsEntry(1)->fdata.ToBytes(), list->StatsEntry(1)->fdata.ToBytes());
    EXPECT_EQ(back->Overall_stats.tokens_used, 200);
    EXPECT_EQ(back->Overall_stats.file_name, QString(_MVOverall));
    EXPECT_EQ(back->folderlist, list->folderlist);
}

// A basis of 0 in a stream stands for none given; reading puts the token limit in its place, for
// each row and for the overall record.
TEST(StatsList, ZeroBasisReadsAsTokenLimit)
{
    auto list = NewList();
    one_text_stats_rec d = Text(QStringLiteral("/c/a.txt"));
    d.sttr_basis = 0;
    list->AddStats(d);
    list->Overall_stats.sttr_basis = 0;
    auto back = NewList();
    ASSERT_TRUE(ReadBytes(*back, SavedBytes(*list)));
    EXPECT_EQ(back->StatsEntry(0)->fdata.sttr_basis, StatsTokenLimit());
    EXPECT_EQ(back->Overall_stats.sttr_basis, StatsTokenLimit());
    EXPECT_GT(StatsTokenLimit(), 0);
}

TEST(StatsList, Version10ReadsShortStringsAndSavesAs11)
{
    // The head of an empty list, turned into a version-10 head of one row.
    auto empty = NewList();
    const QByteArray emptyBytes = SavedBytes(*empty);
    // Where the base wrote its list information. The version is at its start and the number of
    // entries 12 bytes further on, and both are patched below.
    const qsizetype infoAt = qsizetype(empty->StoredListInfo.SavedPosition);
    // An empty list has no rows, so everything before the tail is the head.
    const qsizetype headSize =
        emptyBytes.size() - TailBytes(empty->Overall_stats, {}, QString(_MVOverall)).size();
    QByteArray head = emptyBytes.left(headSize);
    const int32_t version = 10, entries = 1;
    std::memcpy(head.data() + infoAt, &version, 4);
    std::memcpy(head.data() + infoAt + 12, &entries, 4);

    // The name is left empty because it is not part of the record's bytes; it follows the row as a
    // string of its own.
    one_text_stats_rec row = Text(QString());
    row.folder_index = 0;
    one_text_stats_rec overall;
    overall.tokens_used = 7;
    overall.sttr_basis = 500;
    // Follows the same order as the new layout, row, name, two flags, overall record, folder
    // count, folders, overall name, but with short strings of one byte per character. Byte E9 must
    // come back as U+00E9.
    const QByteArray old = TBytes()
                               .add(head)
                               .add(row.ToBytes().left(328))
                               .shortStr("caf\xe9.txt")
                               .u8(0)
                               .u8(0)
                               .add(overall.ToBytes().left(328))
                               .i32(1)
                               .shortStr("/old")
                               .shortStr("All")
                               .bytes;
    auto list = NewList();
    ASSERT_TRUE(ReadBytes(*list, old));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetTextFilename(0), QStringLiteral("/old/caf\u00e9.txt"));
    EXPECT_EQ(list->Overall_stats.file_name, QStringLiteral("All"));
    EXPECT_EQ(list->Overall_stats.tokens_used, 7);

    // A list read from version 10 is saved in the new form, so its names must already be Unicode
    // in memory.
    const QByteArray again = SavedBytes(*list);
    EXPECT_GE(list->GetVersionNumber(), 11);
    // The record is cut to a fixed length, so the tail's size depends only on the strings; the
    // hand-made overall record serves to measure it.
    EXPECT_EQ(again.right(TailBytes(overall, {QStringLiteral("/old")}, QStringLiteral("All")).size()),
              TailBytes(list->Overall_stats, {QStringLiteral("/old")}, QStringLiteral("All")));
    auto back = NewList();
    ASSERT_TRUE(ReadBytes(*back, again));
    EXPECT_EQ(back->GetTextFilename(0), QStringLiteral("/old/caf\u00e9.txt"));
}

// A list that fails to load must end up empty, without the rows read before the fault and without
// those it held earlier.
TEST(StatsList, BadStreamsFailWithNothingKept)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/corpus/a.txt")));
    const QByteArray good = SavedBytes(*list);
    const qsizetype tailSize = TailBytes(list->Overall_stats, {QStringLiteral("/corpus")}, QString(_MVOverall)).size();
    // Head and row without the tail, so that each case can put a faulty tail after a sound start.
    const QByteArray body = good.left(good.size() - tailSize);
    const QByteArray overall = list->Overall_stats.ToBytes().left(328);
    const QByteArray foreignHead = TBytes().zeros(40).bytes;

    // The faults come in different parts of the stream. The folder count is tried below zero and
    // far above what the remaining bytes can hold. The cut row loses 200 bytes, fewer than its 328
    // and the name take, so the cut falls inside the only row.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"cut overall record", body + overall.left(300)},
        {"negative folder count", TBytes().add(body).add(overall).i32(-1).str(QStringLiteral("O")).bytes},
        {"huge folder count", TBytes().add(body).add(overall).i32(0x7fffffff).str(QStringLiteral("O")).bytes},
        {"folder beyond the stream", TBytes().add(body).add(overall).i32(1).i32(1000).u16('x').bytes},
        {"missing overall name", TBytes().add(body).add(overall).i32(0).bytes},
        {"cut row", good.left(body.size() - 200)},
        {"foreign bytes", foreignHead},
    };
    for (const auto &c : cases) {
        auto target = NewList();
        // Planted so that the checks below show that old contents go as well.
        target->AddStats(Text(QStringLiteral("/keep/x.txt")));
        EXPECT_FALSE(ReadBytes(*target, c.bytes)) << c.what;
        EXPECT_EQ(target->Count(), 0) << c.what;
        EXPECT_TRUE(target->folderlist.isEmpty()) << c.what;
        EXPECT_EQ(target->Overall_stats.tokens_used, 0) << c.what;
    }
}

// A file starts with a signature made from the current tool and the list type, so the same file is
// accepted under tool 3 and refused under tool 5.
TEST(StatsList, StatisticsFileHeaderAndForeignTool)
{
    ScratchDir dir;
    // The current tool is shared by the whole program, so it is kept here and put back after the
    // last check that depends on it.
    const tool_type saved = current_tool_var;
    SetCurrentTool(3);
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/corpus/a.txt")));
    const QString path = dir.path() + QStringLiteral("/w.stats");
    ASSERT_TRUE(list->SaveToFile(path));
    const QByteArray bytes = ScratchDir::read(path);
    // Built for tool 3 and list type 19; the first 57 bytes of the file must match it.
    const TCheckSignature expected = MakeCheckSignature(3, 19);
    EXPECT_EQ(bytes.left(57), expected.ToBytes().left(57));

    auto back = NewList();
    EXPECT_TRUE(back->ReadFromFile(path));
    EXPECT_EQ(back->GetTextFilename(0), QStringLiteral("/corpus/a.txt"));

    SetCurrentTool(5);
    auto other = NewList();
    EXPECT_FALSE(other->ReadFromFile(path));
    EXPECT_FALSE(other->ReadFromFile(dir.path() + QStringLiteral("/missing.stats")));
    SetCurrentTool(int(saved));

    // A save that cannot be made leaves the old file as it was.
    EXPECT_FALSE(list->SaveToFile(dir.path() + QStringLiteral("/no/such/folder/x.stats")));
}

// Rows are matched by full path, so "/c/b.txt", present in both lists, is kept once. The overall
// figures are combined from the two overall records and not from the rows.
TEST(StatsList, MergingAddsNewTextsAndCombinesOverall)
{
    auto makeList = [](QStringList names, int32_t basis) {
        auto list = NewList();
        for (const QString &n : names)
            list->AddStats(Text(n));
        // Set by hand instead of being summed from the texts, so the expected results follow from
        // these few numbers.
        list->Overall_stats.sttr_basis = basis;
        list->Overall_stats.sttr_segments = 2;
        list->Overall_stats.sttr_mean = 500;
        list->Overall_stats.sentences = 3;
        list->Overall_stats.sentences_mean = 2;
        list->Overall_stats.text_size = 10;
        list->Overall_stats.word_lengths[5] = 4;
        return list;
    };
    auto mine = makeList({QStringLiteral("/c/a.txt"), QStringLiteral("/c/b.txt")}, 1000);
    auto same = makeList({QStringLiteral("/c/b.txt"), QStringLiteral("/d/c.txt")}, 1000);
    same->Overall_stats.sttr_mean = 600;
    same->Overall_stats.sentences_mean = 4;
    same->Overall_stats.sentences = 1;
    // The number of types is handed in, since two texts can share words and their type counts
    // cannot simply be added. The last two arguments are the bases of the two lists.
    EXPECT_TRUE(mine->MergeWith(*same, 77, 1000, 1000));
    ASSERT_EQ(mine->Count(), 3);
    EXPECT_EQ(mine->GetTextFilename(2), QStringLiteral("/d/c.txt"));
    EXPECT_EQ(mine->Overall_stats.types, 77);
    EXPECT_EQ(mine->Overall_stats.sttr_segments, 4);
    // Weighted by segments: (2 * 500 + 2 * 600) / 4 = 550.
    EXPECT_FLOAT_EQ(mine->Overall_stats.sttr_mean, 550);
    EXPECT_EQ(mine->Overall_stats.sentences, 4);
    // Weighted by sentences: (3 * 2 + 1 * 4) / 4 = 2.5. Equal weights would give 3.
    EXPECT_FLOAT_EQ(mine->Overall_stats.sentences_mean, 2.5f);
    // Plain sums, 10 + 10 here and 4 + 4 below, although one text is in both lists.
    EXPECT_EQ(mine->Overall_stats.text_size, 20);
    EXPECT_EQ(mine->Overall_stats.word_lengths[5], 8);

    auto other = makeList({QStringLiteral("/e/z.txt")}, 500);
    auto target = makeList({QStringLiteral("/c/a.txt")}, 1000);
    EXPECT_TRUE(target->MergeWith(*other, 5, 1000, 500));
    // Means taken over segments of 1000 and of 500 tokens cannot be pooled, so the mean is set to
    // 0 and the segment count stays at 2.
    EXPECT_EQ(target->Overall_stats.sttr_mean, 0.0f);
    EXPECT_EQ(target->Overall_stats.sttr_segments, 2);
}

// The stop list's own counts are recorded either way; the setting decides whether they are also
// taken off the overall figures.
TEST(StatsList, StopListCorrection)
{
    TStatsWordLengths lengths{};
    lengths[3] = 2;
    for (bool subtract : {false, true}) {
        // The setting is stored per tool, so it has to be written for the tool that is current
        // now.
        SetTokvaultValue(int32_t(current_tool_var), QStringLiteral("StopListSubtractWordLengths"), subtract);
        auto list = NewList();
        list->Overall_stats.types = 100;
        list->Overall_stats.tokens_used = 1000;
        list->Overall_stats.word_lengths[3] = 10;
        list->SetStopListInfo(4, 40, lengths);
        // With subtraction on, 100 - 4 = 96 types, 1000 - 40 = 960 tokens and 10 - 2 = 8 words at
        // index 3.
        EXPECT_EQ(list->Overall_stats.types, subtract ? 96 : 100);
        EXPECT_EQ(list->Overall_stats.tokens_used, subtract ? 960 : 1000);
        EXPECT_EQ(list->Overall_stats.word_lengths[3], subtract ? 8 : 10);
        EXPECT_EQ(list->Overall_stats.stop_list_tokens, 40);
        EXPECT_EQ(list->Overall_stats.stop_list_types, 4);
    }
    // An empty value replaces the last one set in the loop, so later tests do not run with
    // subtraction switched on.
    SetTokvaultValue(int32_t(current_tool_var), QStringLiteral("StopListSubtractWordLengths"), QVariant());
}

// Returns how many files were found and sets the flag in each row, so both have to agree: one
// found, at index 1.
TEST(StatsList, FilesStillExistingChecksEachFile)
{
    ScratchDir dir;
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement.
    QFile(dir.path() + QStringLiteral("/b.txt")).open(QIODevice::WriteOnly);
    auto list = NewList();
    list->AddStats(Text(dir.path() + QStringLiteral("/gone.txt")));
    list->AddStats(Text(dir.path() + QStringLiteral("/b.txt")));
    // Two texts in a folder that does not exist, next to a missing file in one that does, cover
    // both ways of being absent.
    list->AddStats(Text(dir.path() + QStringLiteral("/nofolder/c.txt")));
    list->AddStats(Text(dir.path() + QStringLiteral("/nofolder/d.txt")));
    list->AddStats(Text(QStringLiteral("C:\\texts\\e.txt")));
    EXPECT_EQ(list->FilesStillExisting(), 1);
    const uint8_t expected[] = {0, 1, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->StatsEntry(i)->fdata.file_exists, expected[i]) << i;
}

// Nothing is created in the scratch folder, so the size and date checked below can come only from
// the statistics and not from the disk.
TEST(StatsList, BuildMVFileDetailsRebuildsChosenTexts)
{
    ScratchDir dir;
    auto list = NewList();
    one_text_stats_rec a = Text(dir.path() + QStringLiteral("/a.txt"));
    a.text_size = 1234;
    a.date = 2459001.5;
    list->AddStats(a);
    list->AddStats(Text(dir.path() + QStringLiteral("/sub/b.txt")));
    // Without a target the call fails and does not crash.
    EXPECT_FALSE(list->BuildMVFileDetails(nullptr));
    TSharedChosenFilesClass files(false, nullptr, 3);
    EXPECT_TRUE(list->BuildMVFileDetails(&files));
    ASSERT_EQ(files.FileCount(), 2);
    EXPECT_EQ(files.FullFilename(0), dir.path() + QStringLiteral("/a.txt"));
    EXPECT_EQ(files.FullFilename(1), dir.path() + QStringLiteral("/sub/b.txt"));
    const TChosenFileDetailsFullRec rec = files.GetFullFileDetails(0);
    EXPECT_EQ(rec.base.size, 1234);
    EXPECT_EQ(rec.base.text_date, 2459001.5);
    EXPECT_EQ(rec.base.status, 1);
    // The same texts again are refused at the first one.
    EXPECT_FALSE(list->BuildMVFileDetails(&files));
    EXPECT_EQ(files.FileCount(), 2);
}

// Each sort reorders the rows themselves, so an index found before a sort does not hold after it.
TEST(StatsList, SortsByChosenColumn)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/c/B.txt"), 30, 3));
    list->AddStats(Text(QStringLiteral("/c/a.txt"), 10, 9));
    list->AddStats(Text(QStringLiteral("/c/c.txt"), 20, 1));
    auto names = [&list] {
        QStringList n;
        for (int i = 0; i < list->Count(); ++i)
            n << list->StatsEntry(i)->fdata.file_name;
        return n;
    };
    list->SetSortToFNameSort();
    list->SetSortLevelAscends(0, true);
    // The last index is inclusive, hence Count() - 1.
    list->DoASort(0, 0, list->Count() - 1, false);
    // Names sort without regard to case; by character code "B.txt" would come before "a.txt".
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("B.txt"), QStringLiteral("c.txt")}));
    list->SetSort(stats_tokens_used);
    list->DoASort(0, 0, list->Count() - 1, false);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("B.txt")}));
    EXPECT_EQ(list->SortLevelsAvailable(), 0);
    // Looks for the full path, though the rows are sorted by tokens; 1 is the row's place in the
    // present order.
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("/c/c.txt"))), 1);
    // The first flag asks for an exact match of case: without it "/C/C.TXT" finds the row, with it
    // the answer is -1.
    EXPECT_EQ(list->Find_PosWord(TStoredWord::Wide(QStringLiteral("/C/C.TXT")), false, false, false, false, 0), 1);
    EXPECT_EQ(list->Find_PosWord(TStoredWord::Wide(QStringLiteral("/C/C.TXT")), true, false, false, false, 0), -1);
}

// The flag chooses between folders and file names. The result counts changed entries: "/Old" is
// one folder entry, so the first call returns 1 although both texts move. Matching ignores case in
// both calls.
TEST(StatsList, RenamesFoldersOrNames)
{
    auto list = NewList();
    list->AddStats(Text(QStringLiteral("/Old/old_a.txt")));
    list->AddStats(Text(QStringLiteral("/Old/b.txt")));
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(QStringLiteral("old"), QStringLiteral("new"), true), 1);
    EXPECT_EQ(list->GetTextFilename(1), QStringLiteral("/new/b.txt"));
    EXPECT_EQ(list->DoAFilenameSearchAndReplace(QStringLiteral("OLD"), QStringLiteral("x"), false), 1);
    EXPECT_EQ(list->GetTextFilename(0), QStringLiteral("/new/x_a.txt"));
}

// Grid row 1 is the overall record and texts start at row 2.
TEST(StatsList, GridCellsShowOverallThenTexts)
{
    auto list = NewList();
    grid_head_type32 h;
    h.Visible = 1;
    // Both colours start equal, so the check further down proves that a drawn cell gets a text
    // colour that differs from its background.
    h.TextColour = 0;
    h.BackgroundColour = 0;
    list->GridHeadings().Clear();
    // The grid has one column more than the statistics, in front, which is why the cells below are
    // asked for as 1 + the statistic's number.
    for (int c = 0; c <= StatsColumnCount; ++c) {
        h.OriginalColumn = int16_t(c);
        h.IsNumeric = c >= 2 ? 1 : 0;
        list->GridHeadings().AddOne(h);
    }
    list->AddStats(Text(QStringLiteral("/c/a.txt"), 10, 5));
    // No tokens, so that a zero count can be seen to leave its cell empty instead of showing 0.
    list->AddStats(Text(QStringLiteral("/c/b.txt"), 0, 5));
    list->Overall_stats.tokens_used = 10;

    // Set again before each call, so a call that changed the variable could not upset the next
    // one.
    int32_t row = 1;
    drawgrid_data_rec d = list->DrawgridDataRec(1, row, 8, true);
    EXPECT_EQ(d.Text, QString(_MVOverall));
    row = 2;
    d = list->DrawgridDataRec(1, row, 8, true);
    EXPECT_EQ(d.Text, QStringLiteral("a.txt"));
    row = 2;
    d = list->DrawgridDataRec(1 + stats_tokens_used, row, 8, true);
    EXPECT_EQ(d.Value, 10.0f);
    EXPECT_NE(d.DataType, 0);
    EXPECT_NE(d.heading.TextColour, d.heading.BackgroundColour);
    // No tokens: the cell stays empty.
    row = 3;
    d = list->DrawgridDataRec(1 + stats_tokens_used, row, 8, true);
    EXPECT_EQ(d.DataType, 0);
    EXPECT_TRUE(d.Text.isEmpty());
    row = 2;
    // The other view shows the full path where the first showed the bare name; the overall row has
    // no path and keeps its label.
    d = list->DrawgridDataRec(3, row, 9, true);
    EXPECT_EQ(d.Text, QStringLiteral("/c/a.txt"));
    row = 1;
    d = list->DrawgridDataRec(3, row, 9, true);
    EXPECT_EQ(d.Text, QString(_MVOverall));
    EXPECT_EQ(list->StatsEntry(0)->GetAValueAsSingle(0, 4), 0.0f);
}

// Only columns with a heading are written: the text size is 1000 in each record, yet no line shows
// it.
TEST(StatsList, ReportLines)
{
    // Starts as empty strings, one more than there are columns, as in the grid; a column's heading
    // stands at its number + 1.
    QStringList headings(StatsColumnCount + 1);
    headings[0 + 1] = QStringLiteral("File");
    headings[stats_tokens_used + 1] = QStringLiteral("Tokens used");
    headings[stats_type_token_ratio + 1] = QStringLiteral("TTR");

    auto one = NewList();
    one->AddStats(Text(QStringLiteral("/c/a.txt"), 2000, 500));
    const QStringList lines = one->ReportLines(headings);
    // Numbers are written in the user's locale, so the expected lines take their separators from
    // there. The ratio is 100 * 500 / 2000 = 25, with two decimals.
    const QString thousands = QLocale().groupSeparator();
    const QString point = QLocale().decimalPoint();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("***************\tFile:\ta.txt"), QStringLiteral("***************"),
                                  QStringLiteral("\t"), QStringLiteral("\tTokens used:\t2") + thousands + "000",
                                  QStringLiteral("\tTTR:\t25") + point + "00"}));

    auto two = NewList();
    two->AddStats(Text(QStringLiteral("/c/a.txt")));
    two->AddStats(Text(QStringLiteral("/c/b.txt")));
    const QStringList twoLines = two->ReportLines(headings);
    // Three blocks of five lines, the overall record and two texts, so the blocks begin at 0, 5
    // and 10. Fatal, because the lines are indexed next.
    ASSERT_EQ(twoLines.size(), 15);
    EXPECT_EQ(twoLines[0], QStringLiteral("***************\tFile:\t") + QString(_MVOverall));
    EXPECT_EQ(twoLines[5], QStringLiteral("***************\t***** FILE 1\tFile:\ta.txt"));
    EXPECT_EQ(twoLines[10], QStringLiteral("***************\t***** FILE 2\tFile:\tb.txt"));
}

TEST(StatsList, ReportFileIsUtf16WithBom)
{
    ScratchDir dir;
    QStringList headings(StatsColumnCount + 1);
    headings[1] = QStringLiteral("File");
    auto list = NewList();
    // Cyrillic letters do not fit in Latin-1, so a report written with one byte per character
    // would fail here.
    list->AddStats(Text(QStringLiteral("/c/\u0436\u0443\u043a.txt")));
    const QString path = dir.path() + QStringLiteral("/report.txt");
    ASSERT_TRUE(list->SaveToTextFile(path, headings));
    const QByteArray bytes = ScratchDir::read(path);
    ASSERT_GE(bytes.size(), 2);
    // The mark for little-endian UTF-16, the order the text below is read in.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // Skips the two bytes of the mark and halves the rest, as the length is wanted in UTF-16
    // units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("***************\tFile:\t\u0436\u0443\u043a.txt\r\n")));
    // A heading list that is too short is refused with false instead of being indexed past its
    // end.
    EXPECT_FALSE(list->SaveToTextFile(path, QStringList()));
}
