/*
 * Checks the key-word plot list: the bytes of a row in its old and new layouts, the stream of a
 * whole list, sorting, word-cloud values and displayed cells. Small Plot descriptions are turned
 * into full records by Record and into a list with headings by MakeList, while CatRowBytes and
 * CatRecord describe one and the same row as bytes and as a record. A row is read in the layout of
 * the version number its list carries, so tests that read single rows set that number first. In
 * the cell tests an overall row may stand above the entries and shift them down by one.
 */
#include "corpus/kw_plot_list.h"

#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kwtest;

namespace {

struct Plot {
    QString word;
    float keyness = 0;
    float dispersion = 0;
    int32_t links = 0;
    int32_t hits = 0;
    std::vector<int32_t> positions;
};

// The words in the file and the 10 divisions go both into the record and into its position list,
// and the two have to agree. Each position gets an empty text, which is stored after it in the
// row.
TKWPlot_entry_rec Record(const Plot &p, int32_t wordsInFile = 1000)
{
    TKWPlot_entry_rec d;
    d.w = p.word;
    d.keyness = p.keyness;
    d.dispersion = p.dispersion;
    d.divisions = 10;
    d.links = p.links;
    d.words_in_file = wordsInFile;
    d.hits = p.hits;
    d.plot_positions = std::make_shared<TGeneralPlotDataList>(wordsInFile, 10);
    for (int32_t pos : p.positions)
        d.plot_positions->Add({pos, QString()});
    return d;
}

// Entries are created with the address of their list. The list lives on the heap, so that address
// stays the same when the pointer is returned.
std::unique_ptr<TKWPlotList> MakeList(const std::vector<Plot> &plots)
{
    auto list = std::make_unique<TKWPlotList>(nullptr);
    for (const Plot &p : plots)
        list->Add(CreateEntry<TKWPlotEntry>(list.get(), true, Record(p), false));
    // N, word, dispersion, key-ness, links, hits, plot, one computed column.
    SetHeadings(*list, {true, false, true, true, true, true, false});
    return list;
}

QStringList Words(const TKWPlotList &list)
{
    QStringList words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words << list.PlotWord(i);
    return words;
}

// The hand-written bytes of a plot row of "cat" with hits at 5 and 40.
QByteArray CatRowBytes()
{
    return TBytes()
        .add(FloatBytes(2.5f))
        .add(FloatBytes(0.237f))
        .i32(10)    // divisions
        .i32(3)     // links
        .i32(1000)  // words_in_file
        .i32(2)     // hits
        .u8(0)      // IsOverallEntry
        .u8(7)      // spareB2
        .u8(0)
        .u8(9)      // spareB4
        .zeros(31)
        .u8(0x5A)   // last spare byte
        .str(QStringLiteral("cat"))
        .i32(-2)  // points
        .i32(2)   // plot block version
        .i32(5)
        .str(QString())
        .i32(40)
        .str(QString())
        .bytes;
}

// The spare bytes hold values other than zero so that a round trip shows they are carried along
// and not cleared.
TKWPlot_entry_rec CatRecord()
{
    TKWPlot_entry_rec d = Record({"cat", 2.5f, 0.237f, 3, 2, {5, 40}});
    d.spareB2 = 7;
    d.spareB4 = 9;
    d.spare[31] = 0x5A;
    return d;
}

// A failed ASSERT leaves only this helper, not the test that called it. The two asserts keep the
// loop from following a null position list or running past the shorter one.
void ExpectSameRow(const TKWPlot_entry_rec &a, const TKWPlot_entry_rec &b)
{
    EXPECT_EQ(a.w, b.w);
    EXPECT_FLOAT_EQ(a.keyness, b.keyness);
    EXPECT_FLOAT_EQ(a.dispersion, b.dispersion);
    EXPECT_EQ(a.divisions, b.divisions);
    EXPECT_EQ(a.links, b.links);
    EXPECT_EQ(a.words_in_file, b.words_in_file);
    EXPECT_EQ(a.hits, b.hits);
    EXPECT_EQ(a.IsOverallEntry, b.IsOverallEntry);
    EXPECT_EQ(a.spareB2, b.spareB2);
    EXPECT_EQ(a.spareB3, b.spareB3);
    EXPECT_EQ(a.spareB4, b.spareB4);
    EXPECT_EQ(a.spare, b.spare);
    ASSERT_TRUE(a.plot_positions && b.plot_positions);
    ASSERT_EQ(a.plot_positions->Count(), b.plot_positions->Count());
    for (int i = 0; i < a.plot_positions->Count(); ++i)
        EXPECT_EQ(a.plot_positions->GetPlotData(i).position, b.plot_positions->GetPlotData(i).position);
}

class KWPlotListTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

}  // namespace

TEST_F(KWPlotListTest, RowIsSixtyFixedBytesTheWordAndItsPositions)
{
    TKWPlotList list(nullptr);
    TKWPlotEntry entry(&list, true, CatRecord(), false);
    const QByteArray saved = Bytes([&](QIODevice &d) { return entry.SaveToStream(d, true); });
    EXPECT_EQ(saved.toHex(), CatRowBytes().toHex());

    // Reading takes the row layout from the list, so the version must be set before the entry
    // reads.
    list.SetVersionNumber(KWPlotFirstSettingsVersion);
    TKWPlotEntry back(&list, true);
    qint64 end = 0;
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d, true); }, &end));
    EXPECT_EQ(end, saved.size());
    ExpectSameRow(back.data, CatRecord());
}

TEST_F(KWPlotListTest, RowsBeforeVersion15HaveTwentyBytesAndEightDivisions)
{
    // Two floats and three integers make the 20 bytes. The number of divisions isn't stored in
    // this layout, so reading has to supply KWPlotOldDivisions, both in the record and in its
    // position list.
    const QByteArray old = TBytes()
                               .add(FloatBytes(4.0f))
                               .add(FloatBytes(0.5f))
                               .i32(2)    // links
                               .i32(300)  // words_in_file
                               .i32(1)    // hits
                               .str(QStringLiteral("dog"))
                               .i32(-1)
                               .i32(2)
                               .i32(77)
                               .str(QString())
                               .bytes;
    TKWPlotList list(nullptr);
    list.SetVersionNumber(KWPlotFirstRecordVersion - 1);
    TKWPlotEntry back(&list, true);
    ASSERT_TRUE(ReadBack(old, [&](QIODevice &d) { return back.ReadFromStream(d, true); }));
    EXPECT_EQ(back.data.w, QStringLiteral("dog"));
    EXPECT_FLOAT_EQ(back.data.keyness, 4.0f);
    EXPECT_FLOAT_EQ(back.data.dispersion, 0.5f);
    EXPECT_EQ(back.data.links, 2);
    EXPECT_EQ(back.data.words_in_file, 300);
    EXPECT_EQ(back.data.hits, 1);
    EXPECT_EQ(back.data.divisions, KWPlotOldDivisions);
    ASSERT_EQ(back.data.plot_positions->Count(), 1);
    EXPECT_EQ(back.data.plot_positions->GetPlotData(0).position, 77);
    EXPECT_EQ(back.data.plot_positions->plot_divisions, KWPlotOldDivisions);
}

TEST_F(KWPlotListTest, ARowCutAnywhereFails)
{
    const QByteArray whole = CatRowBytes();
    TKWPlotList list(nullptr);
    list.SetVersionNumber(KWPlotFirstSettingsVersion);
    // Inside the fixed part, the word's count, the word, the points.
    for (int cut : {0, 30, 59, 62, 66, 70, 78, 90, int(whole.size()) - 1}) {
        TKWPlotEntry back(&list, true);
        EXPECT_FALSE(ReadBack(whole.left(cut), [&](QIODevice &d) { return back.ReadFromStream(d, true); }))
            << cut;
    }
}

TEST_F(KWPlotListTest, ListStreamIsTheSavedListTheOverallRowAndThePlotSettings)
{
    auto list = MakeList({{"cat", 2.5f, 0.237f, 3, 2, {5, 40}}, {"dog", 1.0f, 0.5f, 0, 1, {9}}});
    // Only the word and the hits are set here. The IsOverallEntry mark expected after reading
    // comes from the list code.
    list->OverallPlotEntry->data.w = QStringLiteral("overall");
    list->OverallPlotEntry->data.hits = 3;
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(list->GetVersionNumber(), KWPlotFirstSettingsVersion);
    // Saved on its own to learn its bytes and its length, which depends on the word; the tail of
    // the list stream is measured with it.
    const QByteArray overall =
        Bytes([&](QIODevice &d) { return list->OverallPlotEntry->SaveToStream(d, true); });
    // These 60 bytes are the settings block at the very end, zero for a list whose settings were
    // never touched. They aren't the 60 fixed bytes of a row, although the size is the same.
    const QByteArray settings = QByteArray(60, '\0');
    ASSERT_GT(saved.size(), overall.size() + 60);
    EXPECT_EQ(saved.right(60).toHex(), settings.toHex());
    // Takes the last 60 + overall.size() bytes and drops the settings from them, which leaves the
    // overall row.
    EXPECT_EQ(saved.right(60 + overall.size()).left(overall.size()).toHex(), overall.toHex());

    TKWPlotList back(nullptr);
    ASSERT_TRUE(savedlist::ReadInto(back, saved));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_TRUE(back.ShowingOverallLine());
    EXPECT_EQ(back.OverallPlotEntry->data.w, QStringLiteral("overall"));
    EXPECT_EQ(back.OverallPlotEntry->data.hits, 3);
    EXPECT_EQ(back.OverallPlotEntry->data.IsOverallEntry, 1);
    for (int32_t i = 0; i < 2; ++i)
        ExpectSameRow(back.PlotEntry(i)->data, list->PlotEntry(i)->data);

    // The same list as versions 15 and 16 stored it: no overall row, then
    // an overall row without the settings block.
    const int64_t versionAt = list->StoredListInfo.SavedPosition;
    const qsizetype entriesEnd = saved.size() - 60 - overall.size();
    struct Case {
        int32_t version;
        qsizetype length;
        bool overallShown;
    };
    // Version 15 ends after the entries and version 16 after the overall row. Their rows already
    // have the 60-byte layout, so shortening the stream and changing the number is enough. Without
    // the new number the reader would look for the parts that were cut off.
    for (const Case &c : {Case{15, entriesEnd, false}, Case{16, entriesEnd + overall.size(), true}}) {
        QByteArray older = saved.left(c.length);
        const QByteArray v = TBytes().i32(c.version).bytes;
        older.replace(qsizetype(versionAt), 4, v);
        TKWPlotList read(nullptr);
        EXPECT_TRUE(savedlist::ReadInto(read, older)) << c.version;
        EXPECT_EQ(read.Count(), 2) << c.version;
        EXPECT_EQ(read.ShowingOverallLine(), c.overallShown) << c.version;
    }
    // Cut inside the overall row or the settings: false.
    for (qsizetype cut : {entriesEnd + 10, saved.size() - 1}) {
        TKWPlotList read(nullptr);
        EXPECT_FALSE(savedlist::ReadInto(read, saved.left(cut))) << cut;
    }
}

TEST_F(KWPlotListTest, SortsTieByWordAscending)
{
    auto list = MakeList({{"d", 1, 0.1f, 2, 3, {}}, {"b", 4, 0.3f, 1, 5, {}}, {"c", 2, 0.3f, 2, 3, {}}, {"a", 3, 0.2f, 1, 5, {}}});
    struct Case {
        uint8_t kind;
        bool ascending;
        QStringList order;
    };
    // Rows that tie on level 0 are ordered by ascending word in both directions: a and b have 5
    // hits, c and d have 3, so ascending hits give c, d, a, b and not the mirror image of the
    // descending order. For dispersion b and c tie at 0.3.
    const std::vector<Case> cases = {
        {by_hits, false, {"a", "b", "c", "d"}},
        {by_hits, true, {"c", "d", "a", "b"}},
        {by_links, false, {"c", "d", "a", "b"}},
        {by_KWdispersion, false, {"b", "c", "a", "d"}},
        {by_KWKeyness, false, {"b", "a", "c", "d"}},
        {by_KW, true, {"a", "b", "c", "d"}},
        {by_KW, false, {"d", "c", "b", "a"}},
    };
    for (const Case &c : cases) {
        list->SetSort(c.kind);
        list->SetSortLevelAscends(0, c.ascending);
        list->DoASort(-1, 0, list->Count() - 1, false);
        EXPECT_EQ(Words(*list), c.order) << int(c.kind) << c.ascending;
        EXPECT_EQ(list->PrincipalSort(), c.kind);
    }
    // The last case left the words descending, so this call really has to reorder the rows before
    // "c" can be found at row 2.
    list->EnsureAlphabeticalAscendingSort();
    EXPECT_EQ(Words(*list), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("c"))), 2);
}

TEST_F(KWPlotListTest, SortByFirstPlottedPosition)
{
    // A row without positions, z, comes before one that starts at 7, and 7 before 50.
    auto list = MakeList({{"x", 0, 0, 0, 1, {50}}, {"y", 0, 0, 0, 1, {7}}, {"z", 0, 0, 0, 0, {}}});
    list->SetSort(by_firstplotposition);
    list->SetSortLevelAscends(0, true);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Words(*list), (QStringList{"z", "y", "x"}));
}

TEST_F(KWPlotListTest, WordCloudSizesDispersionInHundredths)
{
    auto list = MakeList({{"cat", 2.5f, 0.237f, 3, 2, {}}, {"dog", 3.5f, 0.5f, 0, 6, {}}});
    struct Case {
        int32_t column;
        int32_t first;
        int32_t second;
    };
    // The values are rounded, not cut off: 0.237 becomes 23.7 hundredths and then 24. Halves go to
    // the even number, so a key-ness of 2.5 gives 2 and 3.5 gives 4.
    for (const Case &c : {Case{kwplot_dispersion, 24, 50}, Case{kwplot_keyness, 2, 4}, Case{kwplot_hits, 2, 6}}) {
        list->cloudDataCol = c.column;
        // The list keeps its own cursor between calls, so each column has to start again from 0.
        list->nextWordCloudNum = 0;
        const TWordFreqAndSourceRec a = list->GetNextCloudDatum();
        const TWordFreqAndSourceRec b = list->GetNextCloudDatum();
        // Two rows are used up by now. The third call returns an empty word with zeros, yet it
        // still moves the cursor on to 3.
        const TWordFreqAndSourceRec past = list->GetNextCloudDatum();
        EXPECT_EQ(a.word, QStringLiteral("cat"));
        // The source is the row number counted from 1.
        EXPECT_EQ(a.source, 1);
        EXPECT_EQ(a.freq, c.first) << c.column;
        EXPECT_EQ(b.source, 2);
        EXPECT_EQ(b.freq, c.second) << c.column;
        EXPECT_TRUE(past.word.isEmpty());
        EXPECT_EQ(past.freq, 0);
        EXPECT_EQ(past.source, 0);
        EXPECT_EQ(list->nextWordCloudNum, 3);
    }
}

TEST_F(KWPlotListTest, CellsOfRowsWithAndWithoutTheOverallRow)
{
    auto list = MakeList({{"cat", 2.5f, 0.25f, 3, 2, {5, 40}}, {"dog", 1.5f, 0.75f, 1, 1, {9}}});
    list->words_in_file = 1000;

    struct Case {
        int32_t column;
        float value;
    };
    for (const Case &c : {Case{kwplot_dispersion, 0.75f}, Case{kwplot_keyness, 1.5f}, Case{kwplot_links, 1.0f},
                          Case{kwplot_hits, 1.0f}}) {
        // Display row 1 is "dog" while no overall row is shown. Numbers come with data type 2,
        // words with 0 and plots with a type of their own.
        const drawgrid_data_rec d = Cell(*list, c.column, 1);
        EXPECT_FLOAT_EQ(d.Value, c.value) << c.column;
        EXPECT_EQ(d.DataType, 2) << c.column;
    }
    EXPECT_EQ(Cell(*list, kwplot_word, 0).Text, QStringLiteral("cat"));
    EXPECT_EQ(Cell(*list, kwplot_word, 0).DataType, 0);

    const drawgrid_data_rec plot = Cell(*list, kwplot_plot, 0);
    EXPECT_EQ(plot.DataType, PlotCellDataType);
    // Stops the test before the two positions are indexed if the cell brought fewer.
    ASSERT_EQ(plot.PlotData.value.size(), 2);
    EXPECT_EQ(plot.PlotData.value[0].position, 5);
    EXPECT_EQ(plot.PlotData.value[1].position, 40);
    EXPECT_EQ(plot.PlotLength, 1000);

    // From here on display row 0 is the overall row and entry i moves to row i + 1, so "dog" goes
    // from row 1 to row 2 and row 3 lies past the end.
    list->overall_row_wanted = true;
    list->OverallPlotEntry->data.w = QStringLiteral("overall");
    list->OverallPlotEntry->data.hits = 3;
    EXPECT_EQ(Cell(*list, kwplot_word, 0).Text, QStringLiteral("overall"));
    EXPECT_FLOAT_EQ(Cell(*list, kwplot_hits, 0).Value, 3.0f);
    EXPECT_EQ(Cell(*list, kwplot_word, 1).Text, QStringLiteral("cat"));
    EXPECT_EQ(Cell(*list, kwplot_word, 2).Text, QStringLiteral("dog"));
    EXPECT_FALSE(Cell(*list, kwplot_word, 3).InRange);
    EXPECT_EQ(list->PlotData(0).w, QStringLiteral("overall"));
    EXPECT_EQ(list->PlotListOfRow(0), list->OverallPlotEntry->data.plot_positions.get());
    // PlotListOfRow counts display rows but PlotEntry counts entries, hence 2 on one side and 1 on
    // the other. Rows outside the list give a null pointer.
    EXPECT_EQ(list->PlotListOfRow(2), list->PlotEntry(1)->data.plot_positions.get());
    EXPECT_EQ(list->PlotListOfRow(3), nullptr);
    EXPECT_EQ(list->PlotListOfRow(-1), nullptr);
    // PlotWord counts entries even while the overall row is shown: display row 2 is "dog", but
    // there is no entry 2, so the word is empty.
    EXPECT_TRUE(list->PlotWord(2).isEmpty());
}
