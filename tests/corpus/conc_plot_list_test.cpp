/*
 * Checks the list of dispersion plots of a concordance: how its rows are saved and read in several
 * stream versions, how an overall row is built from them, and how hits are found, stepped through
 * and handed to the grid. Most tests build a fresh document through the fixture, add rows with
 * chosen hit positions, and then question the document's own plot list. The overall row is held
 * apart from the counted entries, so once it is wanted the row numbers of the grid run one ahead
 * of the entry numbers, and many of the expected numbers turn on that shift. Concordance settings
 * are global, so they are put back to defaults before and after each test.
 */
#include "concordance_fixture.h"

#include "corpus/conc_plot_list.h"
#include "outside/generalruntime_const.h"

#include "outside/tokvault.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// Owns one document with default settings. The settings are reset before the document is made, so
// that it starts from defaults whatever an earlier test left behind.
struct TPlotFixture {
    TPlotFixture()
    {
        SetConcSaveRec(TConcSettingsRec32());
        doc = std::make_unique<T_WholeConcordHolder>();
    }
    // This body runs before the members are destroyed, so the settings are already back to
    // defaults when the document goes.
    ~TPlotFixture() { SetConcSaveRec(TConcSettingsRec32()); }
    TConcPlotList &list() { return doc->ConcPlotList(); }
    // A row of one text and search word with hits at the given words.
    void AddRow(int32_t text, int32_t sw, int32_t words, QList<int32_t> hits, const QString &name = QString())
    {
        // Hits are word positions counted within the given number of words. An empty name becomes
        // "t" and the text number, so text 2 with search word 0 carries the names "t2" and "sw0",
        // which the name tests rely on.
        TVersion21PlotEntryRec d;
        d.plot_file_number = text;
        d.plot_search_word_number = sw;
        d.words_in_file = words;
        d.hits = int32_t(hits.size());
        d.divisions = 8;
        d.plot_filename = name.isEmpty() ? QStringLiteral("t%1").arg(text) : name;
        d.plot_sw_string = QStringLiteral("sw%1").arg(sw);
        d.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(words, 8);
        for (int32_t h : hits)
            d.general_PlotEntryList->Add({h, QStringLiteral("ctx%1").arg(h)});
        // The last argument marks an overall entry; rows added here are ordinary ones. The second
        // chooses Unicode storage.
        list().Add(CreateEntry<TConcordancePlotEntry>(&list(), true, d, false));
    }
    std::unique_ptr<T_WholeConcordHolder> doc;
};

// The hit list is held by a shared pointer, so copies of one record share their hits, while each
// call here makes a list of its own.
TVersion21PlotEntryRec SamplePlot()
{
    TVersion21PlotEntryRec d;
    d.dispersion_value = 0.75f;
    d.divisions = 8;
    d.hits = 2;
    d.words_in_file = 1000;
    d.plot_file_number = 1;
    d.plot_search_word_number = 0;
    d.plot_filename = QStringLiteral("a.txt");
    d.plot_sw_string = QStringLiteral("go");
    d.general_PlotEntryList = std::make_shared<TGeneralPlotDataList>(1000, 8);
    d.general_PlotEntryList->Add({10, QString()});
    d.general_PlotEntryList->Add({500, QString()});
    return d;
}

// Every call opens a new stream over the bytes, so one entry can be read into repeatedly, each
// time from the start.
bool ReadPlot(TConcordancePlotEntry &e, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return e.ReadFromStream(in.device(), true);
}

}  // namespace

TEST(PlotEntry, SavesItsFiftyTwoBytesNamesAndHits)
{
    TPlotFixture f;
    // Passing true last makes this an overall entry, which shows up below as the single byte 1
    // after the zeros.
    auto e = CreateEntry<TConcordancePlotEntry>(&f.list(), true, SamplePlot(), true);
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    TBytes head;
    // Six four-byte values make 24 bytes, then come 24 zeros, the overall flag and three bytes of
    // padding: 52 in all. The two names follow directly and the hits come after them.
    head.f32(0.75f).i32(8).i32(2).i32(1000).i32(1).i32(0).zeros(24).u8(1).zeros(3);
    head.str(QStringLiteral("a.txt")).str(QStringLiteral("go"));
    ASSERT_GE(saved.size(), head.size());
    EXPECT_EQ(saved.left(head.size()), head.bytes);

    // The list's version number decides which row layout the entry expects, so it has to be set
    // before reading.
    f.list().SetVersionNumber(22);
    auto back = CreateEntry<TConcordancePlotEntry>(&f.list(), true);
    ASSERT_TRUE(ReadPlot(*back, saved));
    EXPECT_FLOAT_EQ(back->data.dispersion_value, 0.75f);
    EXPECT_EQ(back->data.words_in_file, 1000);
    EXPECT_EQ(back->data.IsOverallEntry, 1);
    EXPECT_EQ(back->data.plot_sw_string, QStringLiteral("go"));
    ASSERT_TRUE(back->data.general_PlotEntryList);
    EXPECT_EQ(back->data.general_PlotEntryList->Count(), 2);
    EXPECT_EQ(back->data.general_PlotEntryList->GetPlotData(1).position, 500);
    // Each proper prefix of the saved row, from no bytes up to all but the last, must be refused
    // rather than read as a shorter row.
    for (int cut = 0; cut < saved.size(); ++cut)
        EXPECT_FALSE(ReadPlot(*back, saved.left(cut))) << cut;
}

// Rows of version 14 come with or without the text and search word numbers, and the reader has to
// tell the two forms apart. The layout holds no divisions, so the 8 expected here is filled in by
// the entry.
TEST(PlotEntry, VersionFourteenRowsAndTheOverallName)
{
    TPlotFixture f;
    f.list().SetVersionNumber(14);
    auto e = CreateEntry<TConcordancePlotEntry>(&f.list(), true);
    TBytes withNumbers;
    // A negative word count is read as its absolute value, so -200 gives 200.
    withNumbers.f32(0.5f).i32(3).i32(-200).i32(4).i32(1).str(QStringLiteral("b.txt")).i32(0);
    ASSERT_TRUE(ReadPlot(*e, withNumbers.bytes));
    EXPECT_EQ(e->data.hits, 3);
    EXPECT_EQ(e->data.words_in_file, 200);
    EXPECT_EQ(e->data.plot_file_number, 4);
    EXPECT_EQ(e->data.plot_search_word_number, 1);
    EXPECT_EQ(e->data.divisions, 8);

    TBytes withoutNumbers;
    // Without numbers both fields become -1, and the overall name alone is enough to set the
    // overall flag.
    withoutNumbers.f32(0.5f).i32(3).i32(200).str(QString(_MVOverall)).i32(0);
    ASSERT_TRUE(ReadPlot(*e, withoutNumbers.bytes));
    EXPECT_EQ(e->data.plot_file_number, -1);
    EXPECT_EQ(e->data.plot_search_word_number, -1);
    EXPECT_EQ(e->data.IsOverallEntry, 1);

    TBytes minimum;
    // INT32_MIN has no positive counterpart in 32 bits, so the row must be refused instead of
    // negated.
    minimum.f32(0.5f).i32(3).i32(INT32_MIN).i32(4).i32(1).str(QString()).i32(0);
    EXPECT_FALSE(ReadPlot(*e, minimum.bytes));
}

TEST(PlotList, ListStreamCarriesTheOverallEntryAndSettings)
{
    TPlotFixture f;
    f.AddRow(1, 0, 100, {5});
    // A value set on the document, not on the list, shows that the list's stream carries the plot
    // settings too.
    f.doc->plot_settings.context_characters = 77;
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(f.list().SaveToStream(s)); });
    EXPECT_GE(f.list().GetVersionNumber(), 22);
    // The settings are the last thing in the stream and take 60 bytes; the cuts in the next test
    // count back from there.
    EXPECT_EQ(saved.right(60), f.doc->plot_settings.ToBytes());

    TPlotFixture g;
    TReadStream in(saved);
    ASSERT_TRUE(g.list().ReadFromStream(in.device()));
    EXPECT_EQ(g.list().Count(), 1);
    EXPECT_EQ(g.doc->plot_settings.context_characters, 77);
    EXPECT_EQ(g.list().OverallPlotEntry->data.IsOverallEntry, 1);
}

TEST(PlotList, AListOlderThanTheOverallRowReadsAsANewListWhateverWasReadBefore)
{
    // A version 15 list stream of no rows: no overall row, no settings. The
    // saver writes version 21 at least, so the version field is set back
    // where two saves of other versions differ.
    TPlotFixture old;
    const auto savedAt = [&](int32_t version) {
        old.list().SetVersionNumber(version);
        // The qualified call runs the base class's saver alone, which leaves out the overall row
        // and the settings, as in an old list.
        return Written([&](QIODevice &s) { EXPECT_TRUE(old.list().TMVBaseList::SaveToStream(s)); });
    };
    QByteArray oldStream = savedAt(40);
    const QByteArray other = savedAt(41);
    ASSERT_EQ(oldStream.size(), other.size());
    qsizetype versionAt = 0;
    // Both streams hold the same empty list, so the first differing byte is the low byte of the
    // version, 40 against 41. The assertion below confirms it before it is overwritten with 15.
    while (versionAt < oldStream.size() && oldStream[versionAt] == other[versionAt])
        ++versionAt;
    ASSERT_EQ(uint8_t(oldStream[versionAt]), 40);
    oldStream[versionAt] = char(15);

    TPlotFixture current;
    current.AddRow(1, 0, 100, {5});
    // The overall row gets two hits, so anything left over from it would show in the zero count
    // expected later.
    current.list().OverallPlotEntry->data = SamplePlot();
    const QByteArray withOverallRow = Written([&](QIODevice &s) { EXPECT_TRUE(current.list().SaveToStream(s)); });

    // A newer list read whole or cut in its settings or its overall row,
    // then the old list into the same list.
    for (qsizetype cut : {withOverallRow.size() - 60, withOverallRow.size() - 80, withOverallRow.size()}) {
        TPlotFixture reused;
        TReadStream first(withOverallRow.left(cut));
        // The result is ignored on purpose, since a cut stream may fail. What matters is the state
        // it leaves behind.
        reused.list().ReadFromStream(first.device());
        TReadStream again(oldStream);
        ASSERT_TRUE(reused.list().ReadFromStream(again.device())) << cut;

        TPlotFixture fresh;
        TReadStream once(oldStream);
        ASSERT_TRUE(fresh.list().ReadFromStream(once.device()));
        EXPECT_EQ(reused.list().OverallPlotEntry->data.IsOverallEntry, 1) << cut;
        EXPECT_EQ(reused.list().OverallPlotEntry->data.general_PlotEntryList->Count(), 0) << cut;
        // Comparing saved bytes with those of a list that read only the old stream catches
        // leftovers in any saved field, settings included.
        const QByteArray reusedSaved = Written([&](QIODevice &s) { EXPECT_TRUE(reused.list().SaveToStream(s)); });
        const QByteArray freshSaved = Written([&](QIODevice &s) { EXPECT_TRUE(fresh.list().SaveToStream(s)); });
        EXPECT_TRUE(reusedSaved == freshSaved) << cut;
    }
}

// One row needs no overall row, so row 0 is the entry itself. With two texts, or one text and two
// search words, row 0 is the overall row and the entries start at row 1.
TEST(PlotList, OverallRowAppearsForSeveralTextsOrSearchWords)
{
    {
        TPlotFixture f;
        f.AddRow(1, 0, 1000, {5});
        f.list().ComputeOverall();
        EXPECT_FALSE(f.list().overall_row_wanted);
        EXPECT_EQ(f.list().CPlotDatum(0).plot_file_number, 1);
    }
    {
        TPlotFixture f;
        f.AddRow(1, 0, 1000, {});
        f.AddRow(2, 0, 100, {50});
        f.list().ComputeOverall();
        ASSERT_TRUE(f.list().overall_row_wanted);
        const TVersion21PlotEntryRec overall = f.list().CPlotDatum(0);
        // Positions are scaled to the longest text: word 50 of 100 becomes 50 * 1000 / 100 = 500.
        EXPECT_EQ(overall.general_PlotEntryList->GetPlotData(0).position, 500);
        EXPECT_EQ(overall.plot_filename, QString(_MVOverall));
        EXPECT_EQ(f.list().CPlotDatum(2).plot_file_number, 2);
    }
    {
        TPlotFixture f;
        f.AddRow(1, 0, 300, {1});
        f.AddRow(1, 1, 300, {2});
        f.list().ComputeOverall();
        ASSERT_TRUE(f.list().overall_row_wanted);
        // Two search words in one text of 300 words add up to 600 words, yet the plot's range
        // stays 300, because both rows cover the same text.
        EXPECT_EQ(f.list().CPlotDatum(0).words_in_file, 600);
        EXPECT_EQ(f.list().CPlotDatum(0).general_PlotEntryList->range_of_words, 300);
        EXPECT_EQ(f.list().OverallCount(), 1);
    }
}

TEST(PlotList, ValuesNamesAndSortValuesOfRowsWithoutWords)
{
    TPlotFixture f;
    f.AddRow(1, 0, 0, {});
    f.AddRow(2, 0, 2000, {10, 20});
    // With no words there is no rate to compute, so -1 stands in for it. The other row has 2 hits
    // in 2000 words, which is 1 per 1000.
    EXPECT_FLOAT_EQ(f.list().NumericalData(PlotPer1000Column, 0), -1.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(PlotPer1000Column, 1), 1.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(PlotRowNumberColumn, 1), 2.0f);
    for (TDispersionSort key : {disp_by_per_1000, disp_by_first_plot_entry, disp_by_last_plot_entry}) {
        f.list().SetSort(key);
        f.list().SetSortLevelAscends(0, true);
        f.list().DoASort(-1, 0, f.list().Count() - 1, false);
        // Ascending order puts the row without words first for each key, so the row at index 1 is
        // still text 2 when the names are checked below.
        EXPECT_EQ(f.list().CPlotDatum(0).words_in_file, 0) << int(key);
    }
    const TVersion21PlotEntryRec d = f.list().CPlotDatum(1);
    EXPECT_EQ(f.list().FilenameWithSW(d), QStringLiteral("t2 sw0"));
    f.doc->plot_options.row_order = 1;
    EXPECT_EQ(f.list().FilenameWithSW(d), QStringLiteral("sw0 t2"));
}

TEST(Plotting, NearestHitAndPixels)
{
    TPlotFixture f;
    TGeneralPlotDataList hits(1000, 8);
    hits.Add({497, QStringLiteral("a")});
    hits.Add({503, QStringLiteral("b")});
    // Both hits lie 3 words from word 500, and the tie goes to the earlier one, 497.
    const TContextHitnumAndWordnum_rec near = f.list().NearestContextWord(&hits, 1000, 500, 0, 4);
    EXPECT_EQ(near.ctx, QStringLiteral("a"));
    EXPECT_EQ(near.hitnum, 0);
    EXPECT_EQ(near.wrdnum, 497);
    EXPECT_EQ(near.grid_row_number, 4);
    // The nearest hit is 197 words from 700, too far to count, so an empty record comes back and
    // the last good one is kept.
    const TContextHitnumAndWordnum_rec far = f.list().NearestContextWord(&hits, 1000, 700, 0, 5);
    EXPECT_EQ(far, TContextHitnumAndWordnum_rec());
    EXPECT_EQ(f.list().LastGoodContextHitnumAndWordNumRec, near);
    EXPECT_EQ(TMVPlottingList::WordNumFromPlotPixelPosition(&hits, false, 1000, 50, 100), 500);
    // The sign of the width is dropped: pixel 50 of 200 over 1000 words is word 250. A width of
    // zero gives word 0 instead of a division by zero.
    EXPECT_EQ(TMVPlottingList::WordNumFromPlotPixelPosition(&hits, false, 1000, 50, -200), 250);
    EXPECT_EQ(TMVPlottingList::WordNumFromPlotPixelPosition(&hits, false, 1000, 50, 0), 0);
    EXPECT_EQ(f.list().ConvertedForFrequency(0, 0), 0);
    f.list().overall_row_wanted = true;
    // With the overall row shown, grid row 3 maps to 2, but row 0 stays 0 and does not become -1.
    EXPECT_EQ(f.list().ConvertedForFrequency(0, 0), 0);
    EXPECT_EQ(f.list().ConvertedForFrequency(3, 0), 2);
}

// The last good record is the cursor of the walk: each call starts from it and updates it, so the
// calls below depend on their order. Its row number counts the title row, so it is one higher than
// the row handed back.
TEST(Plotting, HitToHitAcrossRows)
{
    TPlotFixture f;
    f.AddRow(1, 0, 100, {1, 2});
    f.AddRow(2, 0, 100, {3});
    auto &last = f.list().LastGoodContextHitnumAndWordNumRec;
    int32_t row = 0;
    last = {QString(), 1, 1, 2};  // the last hit of grid row 0
    TGeneralPlotDataList *list = f.list().NextGeneralPlotList(1, row);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(last.hitnum, 0);
    // Stepping back from the first hit of row 1 lands on the last hit of row 0, number 1, not on
    // its first.
    list = f.list().NextGeneralPlotList(-1, row);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(last.hitnum, 1);
    // There is nothing before the first hit of the first row, so the walk ends with a null pointer
    // and does not wrap round.
    last = {QString(), 1, 0, 1};
    EXPECT_EQ(f.list().NextGeneralPlotList(-1, row), nullptr);

    // With the overall row shown, the last entry is grid row 2.
    f.list().ComputeOverall();
    f.list().overall_row_wanted = true;
    // Title row 0 and overall row 1 come first, so 2 is the first entry here.
    last = {QString(), 2, 1, 2};
    list = f.list().NextGeneralPlotList(1, row);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(list->GetPlotData(0).position, 3);
}

TEST(PlotList, PlotCellCopiesTheHitsOfItsRow)
{
    TPlotFixture f;
    f.AddRow(1, 0, 1000, {});
    f.AddRow(2, 0, 100, {50, 70});
    f.list().ComputeOverall();
    ASSERT_TRUE(f.list().overall_row_wanted);
    struct {
        int32_t gridRow;  // the grid's title row is row 0
        int32_t points;
        int32_t plotLength;
    } cases[] = {{1, 2, 1000}, {2, 0, 1000}, {3, 2, 100}};
    for (const auto &c : cases) {
        int32_t row = c.gridRow;
        const drawgrid_data_rec d = f.list().DrawgridDataRec(PlotGraphicColumn, row, 2, false);
        EXPECT_EQ(d.DataType, PlotCellDataType) << c.gridRow;
        EXPECT_EQ(d.PlotData.value.size(), c.points) << c.gridRow;
        EXPECT_EQ(d.PlotLength, c.plotLength) << c.gridRow;
        EXPECT_EQ(d.PlotLongestWords, 1000);
        EXPECT_EQ(d.PlotAllWords, 1100);
    }
    int32_t row = 3;
    // An ordinary row keeps its own positions: 70 stays 70 and is not stretched to 700 as it would
    // be in the overall row.
    EXPECT_EQ(f.list().DrawgridDataRec(PlotGraphicColumn, row, 2, false).PlotData.value.at(1).position, 70);
}

TEST(PlotList, AComputedColumnSeesItsOwnRowWithAndWithoutTheOverallRow)
{
    struct Case {
        QList<int32_t> texts;  // one row per text, with as many hits as its number
        QList<float> want;     // column 7 of each grid row
    };
    // The formula reads column 3 (hits) of its own row; the overall row
    // has no computed values.
    const Case cases[] = {
        {{2}, {20.0f}},
        {{2, 3}, {1.0f, 20.0f, 30.0f}},
        {{1, 2, 4}, {1.0f, 10.0f, 20.0f, 40.0f}},
    };
    for (const Case &c : cases) {
        TPlotFixture f;
        for (int32_t hits : c.texts) {
            QList<int32_t> at;
            for (int32_t k = 0; k < hits; ++k)
                at << k * 10;
            // The number of rows so far plus one gives each text a different number, which is what
            // makes the overall row wanted when there are several.
            f.AddRow(int32_t(f.list().Count() + 1), 0, 100, at);
        }
        f.list().ComputeOverall();
        ASSERT_EQ(f.list().overall_row_wanted, c.texts.size() > 1);
        f.list().SetGridHeadings(ColumnHeadings(FirstPlotExtraColumn));
        ASSERT_TRUE(f.list().NewParseStringAdded(QStringLiteral("column3*10")));
        // Were the formula to read the entry at the grid row's number, the second case would give
        // 30 in grid row 1 in place of 20.
        for (int32_t row = 0; row < c.want.size(); ++row)
            EXPECT_FLOAT_EQ(f.list().NumericalData(FirstPlotExtraColumn, row), c.want[row])
                << c.texts.size() << " texts, grid row " << row;
    }
}

// The list is built here by hand because it has to start out without Unicode storage. It is
// declared after the document it points to, and so is destroyed before it.
TEST(PlotList, ConvertingToUnicodeTakesTheOverallRowAlong)
{
    SetConcSaveRec(TConcSettingsRec32());
    auto doc = std::make_unique<T_WholeConcordHolder>();
    TConcPlotList list(&EntryClassOf<TConcordancePlotEntry>, doc.get(), 0, false, 1252, 0x0409);
    TVersion21PlotEntryRec d = SamplePlot();
    // The accented letter exists in code page 1252, so the name must survive both the narrow
    // storage and the conversion.
    d.plot_filename = QStringLiteral(u"caf\u00e9.txt");
    list.Add(CreateEntry<TConcordancePlotEntry>(&list, false, d, false));
    ASSERT_FALSE(list.OverallPlotEntry->StoresUnicode());
    list.ConvertToUnicode();
    EXPECT_TRUE(list.OperatingInUnicode());
    EXPECT_TRUE(list.GetEntry(0)->StoresUnicode());
    // The overall entry is not among the counted entries, so converting those alone would leave it
    // in the old storage.
    EXPECT_TRUE(list.OverallPlotEntry->StoresUnicode());
    EXPECT_EQ(list.CPlotDatum(0).plot_filename, QStringLiteral(u"caf\u00e9.txt"));
    SetConcSaveRec(TConcSettingsRec32());
}

// From the last hit of row 0 the walk skips the empty row 1 and reaches row 2, and the way back
// skips it too. When no row has hits, a step in either direction must end with a null pointer.
TEST(Plotting, RowsWithoutHitsArePassedOverAndEndTheWalk)
{
    TPlotFixture f;
    f.AddRow(1, 0, 100, {5, 6});
    f.AddRow(2, 0, 100, {});
    f.AddRow(3, 0, 100, {7});
    auto &last = f.list().LastGoodContextHitnumAndWordNumRec;
    int32_t row = 0;
    last = {QString(), 1, 1, 6};
    TGeneralPlotDataList *list = f.list().NextGeneralPlotList(1, row);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(last.hitnum, 0);
    list = f.list().NextGeneralPlotList(-1, row);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(last.hitnum, 1);

    TPlotFixture empty;
    empty.AddRow(1, 0, 100, {});
    empty.AddRow(2, 0, 100, {});
    for (int32_t step : {1, -1}) {
        empty.list().LastGoodContextHitnumAndWordNumRec = {QString(), 1, 0, 0};
        EXPECT_EQ(empty.list().NextGeneralPlotList(step, row), nullptr) << step;
    }
}

TEST(PlotList, NumbersOutsideTheDocumentsListsGiveEmptyNames)
{
    TPlotFixture f;
    f.doc->SearchWords().AddASearchWord(QStringLiteral("go"));
    f.doc->SearchWords().AddASearchWord(QStringLiteral("went"));
    f.AddRow(1, 0, 100, {});
    // At this version the search word is looked up by number in the document's list, so number 1
    // gives "went" even though the record itself says "sw0".
    f.list().SetVersionNumber(20);
    TVersion21PlotEntryRec d = f.list().CPlotDatum(0);
    // The document was given no texts, so every number, 0 included, is outside its list and must
    // give an empty name.
    for (int32_t number : {0, -1, 1, 99, INT32_MIN}) {
        d.plot_file_number = number;
        EXPECT_TRUE(f.list().FullFilenameFromPlot(d).isEmpty()) << number;
    }
    d.plot_search_word_number = 1;
    EXPECT_EQ(f.list().FilenameWithSW(d), QStringLiteral("t1 went"));
    // The list holds words 0 and 1, so 2 is the first number past its end. The word comes out
    // empty while the separating space stays.
    for (int32_t number : {2, 99, INT32_MAX}) {
        d.plot_search_word_number = number;
        EXPECT_EQ(f.list().FilenameWithSW(d), QStringLiteral("t1 ")) << number;
    }
}
