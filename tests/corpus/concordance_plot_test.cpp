/*
 * Builds small documents through the fixture, runs ComputePlot on them and compares the rows and
 * the overall entry with figures worked out by hand. Texts, search words, hits and options all go
 * in before the run, because the plot is made from what the document and the settings store hold
 * at that moment. In AddHit the text number counts from 1 and the search word from 0. The helpers
 * read results back in list order, so an expectation checks sorting as well as content. The stop
 * flag belongs to the whole process and has to be put back after use.
 */
#include "conc_computations_fixture.h"

#include "corpus/concordance_plot.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/tokvault_records.h"

#include <gtest/gtest.h>

using namespace computefixture;

namespace {

// The pair of numbers that tells one row from another. The defaulted equality lets whole vectors
// be compared in a single expectation.
struct TRowSeen {
    int32_t file;
    int32_t sw;
    bool operator==(const TRowSeen &) const = default;
};

// Keeps the rows in list order, so a comparison fails on a wrong order too. It relies on every
// entry being a TConcordancePlotEntry.
std::vector<TRowSeen> RowsOf(const TConcPlotList &plot)
{
    std::vector<TRowSeen> rows;
    for (int32_t i = 0; i < plot.Count(); ++i) {
        const auto *e = dynamic_cast<TConcordancePlotEntry *>(plot.GetEntry(i));
        rows.push_back({e->data.plot_file_number, e->data.plot_search_word_number});
    }
    return rows;
}

// Refers into the entry itself, so the result is good no longer than the entry; another run of
// ComputePlot may replace it.
const TVersion21PlotEntryRec &RowData(const TConcPlotList &plot, int32_t i)
{
    return dynamic_cast<TConcordancePlotEntry *>(plot.GetEntry(i))->data;
}

// Leaves the points in stored order and does not sort them, so the tests can see whether
// ComputePlot did.
std::vector<int32_t> Positions(const TGeneralPlotDataList &points)
{
    std::vector<int32_t> out;
    for (int i = 0; i < points.Count(); ++i)
        out.push_back(points.GetPlotData(i).position);
    return out;
}

}  // namespace

TEST(ComputePlot, OneTextAndOneSearchWordGiveOneRowAndANamedOverall)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("/corpus/books/alpha.txt"), 1000);
    f.AddSearchWord(QStringLiteral("cat"));
    // The later position goes in first; the expected {20, 700} shows that points are put in
    // ascending order whatever the order of the lines.
    f.AddHit(1, 0, 700);
    f.AddHit(1, 0, 20);

    ASSERT_TRUE(f.doc->ComputePlot(false));
    const TConcPlotList &plot = f.doc->ConcPlotList();
    ASSERT_EQ(plot.Count(), 1);
    const TVersion21PlotEntryRec &row = RowData(plot, 0);
    // Folder and extension are both dropped from the path for the row's name.
    EXPECT_EQ(row.plot_filename, QStringLiteral("alpha"));
    EXPECT_EQ(row.plot_sw_string, QStringLiteral("cat"));
    EXPECT_EQ(row.plot_file_number, 1);
    EXPECT_EQ(row.plot_search_word_number, 0);
    EXPECT_EQ(row.words_in_file, 1000);
    EXPECT_EQ(row.hits, 2);
    EXPECT_EQ(row.divisions, 8);  // the store's ruler divisions
    EXPECT_EQ(row.IsOverallEntry, 0);
    EXPECT_EQ(Positions(*row.general_PlotEntryList), (std::vector<int32_t>{20, 700}));
    EXPECT_EQ(row.general_PlotEntryList->range_of_words, 1000);

    const TVersion21PlotEntryRec &overall = plot.OverallPlotEntry->data;
    // With a single search word the overall entry is named after it; with two it is plain
    // "Overall", as the row order test expects.
    EXPECT_EQ(overall.plot_filename, QStringLiteral("cat (Overall)"));
    EXPECT_EQ(overall.IsOverallEntry, 1);
    // Belonging to no single text or search word, the overall entry has -1 for both numbers.
    EXPECT_EQ(overall.plot_file_number, -1);
    EXPECT_EQ(overall.plot_search_word_number, -1);
    EXPECT_EQ(overall.hits, 2);
    // One row would only be repeated by an overall row, and none is wanted here; with two texts
    // the flag is true.
    EXPECT_FALSE(plot.overall_row_wanted);
    EXPECT_GE(plot.GetVersionNumber(), 21);
    EXPECT_TRUE(f.doc->PlotComputed());
}

TEST(ComputePlot, OverallStretchesEveryTextToTheLargest)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("long.txt"), 1000);
    f.AddText(QStringLiteral("short.txt"), 500);
    f.AddSearchWord(QStringLiteral("cat"));
    // The short text has half the words of the longest, so its positions double in the overall
    // entry: 100 x 1000 / 500 = 200. The hit at 150 is in the longest text and stays put.
    f.AddHit(2, 0, 100);
    f.AddHit(1, 0, 150);
    f.AddHit(2, 0, 3);  // 3 x 2 = 6

    ASSERT_TRUE(f.doc->ComputePlot(false));
    const TConcPlotList &plot = f.doc->ConcPlotList();
    const TVersion21PlotEntryRec &overall = plot.OverallPlotEntry->data;
    EXPECT_EQ(Positions(*overall.general_PlotEntryList), (std::vector<int32_t>{6, 150, 200}));
    EXPECT_EQ(overall.general_PlotEntryList->range_of_words, 1000);
    // Two different totals are kept: the word count is the sum, 1000 + 500, while the range of the
    // points is the largest text alone.
    EXPECT_EQ(overall.words_in_file, 1500);
    EXPECT_EQ(plot.words_in_all_relevant_files, 1500);
    EXPECT_EQ(plot.words_in_largest_file, 1000);
    EXPECT_TRUE(plot.overall_row_wanted);

    ASSERT_EQ(plot.Count(), 2);
    const TVersion21PlotEntryRec &shortRow = RowData(plot, 1);
    EXPECT_EQ(shortRow.plot_file_number, 2);
    // Stretching applies to the overall entry only; the text's own row keeps the positions as they
    // were added.
    EXPECT_EQ(Positions(*shortRow.general_PlotEntryList), (std::vector<int32_t>{3, 100}));
    EXPECT_EQ(shortRow.general_PlotEntryList->range_of_words, 500);

    // The dispersion is that of the row's own points over its own text.
    TGeneralPlotDataList same(500, 8);
    // The comparison list has the row's two positions, its range of 500 and its 8 divisions, so
    // both dispersions rest on equal input.
    same.Add({3, QString()});
    same.Add({100, QString()});
    EXPECT_FLOAT_EQ(shortRow.dispersion_value, same.ComputedDispersion());
}

TEST(ComputePlot, RowOrderFollowsByteEightAndTextsWithoutHitsHaveNoRow)
{
    struct Case {
        uint8_t row_order;
        std::vector<TRowSeen> rows;
    };
    const Case cases[] = {
        {0, {{1, 0}, {3, 0}, {1, 1}, {3, 1}}},  // search word by search word
        {1, {{1, 0}, {1, 1}, {3, 0}, {3, 1}}},  // text by text
    };
    for (const Case &c : cases) {
        TComputeDoc f;
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            f.AddText(QString::fromLatin1(name), 100);
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddSearchWord(QStringLiteral("dog"));
        // The hits go in as the exact reverse of the order expected for row_order 0, and they do
        // not match row_order 1 either, so neither result can come from insertion order. Text 2
        // gets no hit and must be missing from both.
        f.AddHit(3, 1, 5);
        f.AddHit(1, 1, 5);
        f.AddHit(3, 0, 5);
        f.AddHit(1, 0, 5);
        f.doc->plot_options.row_order = c.row_order;
        ASSERT_TRUE(f.doc->ComputePlot(false));
        EXPECT_EQ(RowsOf(f.doc->ConcPlotList()), c.rows) << "row order " << int(c.row_order);
        EXPECT_EQ(f.doc->ConcPlotList().OverallPlotEntry->data.plot_filename, QStringLiteral("Overall"));
    }
}

TEST(ComputePlot, LinesOutOfRangeDeletedOrInTextsWithoutWordsArePassedOver)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("a.txt"), 100);
    f.AddText(QStringLiteral("empty.txt"), 0);
    f.AddText(QStringLiteral("unknown.txt"), -40);  // unknown counts are taken as their size
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddHit(1, 0, 10);
    f.AddHit(0, 0, 11);   // text numbers count from 1
    f.AddHit(-1, -1, 12); // as a merge leaves them
    // There are three texts and one search word, so text 4 here and search word 1 on the next line
    // are each one past the end.
    f.AddHit(4, 0, 13);
    f.AddHit(1, 1, 14);
    f.AddHit(2, 0, 15);
    // The count of -40 is read as 40 words, so this hit is kept and lands at 16 x 100 / 40 = 40 in
    // the overall entry.
    f.AddHit(3, 0, 16);
    const int32_t deleted = f.AddHit(1, 0, 17);
    // A deleted line stays in the list with its mark, so ComputePlot has to test for the mark
    // itself.
    f.lines().SetEntryDeleted(deleted, true);

    ASSERT_TRUE(f.doc->ComputePlot(false));
    const TConcPlotList &plot = f.doc->ConcPlotList();
    EXPECT_EQ(RowsOf(plot), (std::vector<TRowSeen>{{1, 0}, {3, 0}}));
    EXPECT_EQ(RowData(plot, 1).words_in_file, 40);
    EXPECT_EQ(Positions(*plot.OverallPlotEntry->data.general_PlotEntryList), (std::vector<int32_t>{10, 40}));
}

TEST(ComputePlot, EveryPointCarriesItsOwnLinesText)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("a.txt"), 100);
    f.AddSearchWord(QStringLiteral("cat"));
    f.doc->plot_settings.with_context = 1;
    // Four characters around midpoint 2 begin at character 0, which gives "abcd" and "1234".
    f.doc->plot_settings.context_characters = 4;
    // This line names text 9 where only one text exists, so it yields no point. Standing first, it
    // puts line numbers and point numbers out of step: text fetched by point number would give
    // "zzzz" for the first point.
    TConcordEntryRec skipped = EmptyLine(QStringLiteral("zzzzzzzz"), 4);
    skipped.filename_num = 9;
    f.AddLine(skipped);
    f.AddHit(1, 0, 10, QStringLiteral("abcdefgh"));  // midpoint 2: from the first character
    f.AddHit(1, 0, 20, QStringLiteral("12345678"));

    ASSERT_TRUE(f.doc->ComputePlot(false));
    // The row and the overall entry have separate point lists, and the context must be right in
    // both.
    for (const TGeneralPlotDataList *points : {RowData(f.doc->ConcPlotList(), 0).general_PlotEntryList.get(),
                                               f.doc->ConcPlotList().OverallPlotEntry->data.general_PlotEntryList.get()}) {
        ASSERT_EQ(points->Count(), 2);
        EXPECT_EQ(points->GetPlotData(0).text, QStringLiteral("abcd"));
        EXPECT_EQ(points->GetPlotData(1).text, QStringLiteral("1234"));
    }
}

TEST(ComputePlot, GroupsMakeOneRowPerGroupPairWithLabelsThatTurnNumbered)
{
    TComputeDoc f;
    const QStringList names = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third"),
                               QStringLiteral("fourth"), QStringLiteral("fifth")};
    for (int i = 0; i < names.size(); ++i)
        f.AddText(QStringLiteral("/c/") + names[i] + QStringLiteral(".txt"), 100 * (i + 1));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddSearchWord(QStringLiteral("dog"));
    // Texts 0 to 3 in the first group (3 also listed in the second, where
    // it does not count), 4 and an unknown text 9 in the second; only the
    // first search word is grouped.
    f.doc->plot_options.text_groups.value = {{0, 1, 2, 3}, {3, 4, 9}};
    // Group members count from 0, for texts as well as search words. Number 7 is past the two
    // search words and adds nothing to the label, which stays "cat".
    f.doc->plot_options.sw_groups.value = {{0, 7}};
    for (int32_t text = 1; text <= 5; ++text)
        f.AddHit(text, 0, 50);
    f.AddHit(5, 1, 50);  // the second search word is in no group

    ASSERT_TRUE(f.doc->ComputePlot(true));
    const TConcPlotList &plot = f.doc->ConcPlotList();
    ASSERT_EQ(plot.Count(), 2);
    const TVersion21PlotEntryRec &first = RowData(plot, 0);
    // "first ,second ,third" reaches 20 characters: "fourth" turns it numbered.
    EXPECT_EQ(first.plot_filename, QStringLiteral("texts 0-3"));
    EXPECT_EQ(first.plot_sw_string, QStringLiteral("cat"));
    // A row made from groups has -2 for both numbers, which sets it apart from the overall entry
    // with -1.
    EXPECT_EQ(first.plot_file_number, -2);
    EXPECT_EQ(first.plot_search_word_number, -2);
    EXPECT_EQ(first.hits, 4);
    EXPECT_EQ(first.words_in_file, 400);  // the group's largest text
    // Each hit at word 50 is stretched to the group's largest text.
    EXPECT_EQ(Positions(*first.general_PlotEntryList), (std::vector<int32_t>{50, 67, 100, 200}));

    const TVersion21PlotEntryRec &second = RowData(plot, 1);
    // Text 3 was already taken by the first group and text 9 does not exist, so one name is left
    // for the label.
    EXPECT_EQ(second.plot_filename, QStringLiteral("fifth"));
    EXPECT_EQ(second.hits, 1);
    // The overall row still holds every hit.
    EXPECT_EQ(plot.OverallPlotEntry->data.hits, 6);
}

TEST(ComputePlot, NoSearchWordsRaisesAfterEmptyingTheList)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("a.txt"), 100);
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddHit(1, 0, 10);
    // A first run fills the list; without it the check for an empty list at the end would prove
    // nothing.
    ASSERT_TRUE(f.doc->ComputePlot(false));
    f.doc->SearchWords().Clear();
    // Lowered by hand so that the last check shows the failed run did not raise it again.
    f.doc->work_done.Plot_computed = false;

    try {
        f.doc->ComputePlot(false);
        FAIL() << "no error raised";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ComputePlot error: no search-words"));
    }
    EXPECT_EQ(f.doc->ConcPlotList().Count(), 0);
    EXPECT_FALSE(f.doc->PlotComputed());
}

TEST(ComputePlot, NothingToPlotReturnsFalseWithoutRunning)
{
    TComputeDoc noTexts;
    noTexts.AddSearchWord(QStringLiteral("cat"));
    noTexts.AddHit(1, 0, 10);
    EXPECT_FALSE(noTexts.doc->ComputePlot(false));
    EXPECT_FALSE(noTexts.doc->PlotComputed());

    TComputeDoc noLines;
    noLines.AddText(QStringLiteral("a.txt"), 100);
    // This document has no search words either, yet nothing is raised: the lack of lines is
    // noticed before the lack of search words.
    EXPECT_FALSE(noLines.doc->ComputePlot(false));
    EXPECT_FALSE(noLines.doc->PlotComputed());
}

TEST(ComputePlot, StopFlagTwoPassesOverTheLinesOneDoesNot)
{
    for (int flag : {1, 2}) {
        TComputeDoc f;
        f.AddText(QStringLiteral("a.txt"), 100);
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddHit(1, 0, 10);
        ProcessRunContext().panic_mode = flag;
        const bool rows = f.doc->ComputePlot(false);
        // Reset before any check, so that a failed one cannot leave the flag up for later tests.
        ProcessRunContext().panic_mode = 0;
        EXPECT_EQ(rows, flag == 1) << "stop flag " << flag;
        // Even a run that passed over each line, and so returned false, counts as computed.
        EXPECT_TRUE(f.doc->PlotComputed());
    }
}

TEST(ComputePlot, DivisionsComeFromTheRulerSettingsAndAreAtLeastTwo)
{
    for (int32_t ruler : {1, 5}) {
        TComputeDoc f;
        TRulerAndPlotColoursRec colours;
        colours.ruler_divisions = ruler;
        SetTokvaultValue(-1, QStringLiteral("RulerAndPlotColours"), colours.ToBytes());
        f.AddText(QStringLiteral("a.txt"), 100);
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddHit(1, 0, 10);
        ASSERT_TRUE(f.doc->ComputePlot(false));
        // A ruler of 1 is raised to 2, and 5 is used as it is. The row, its point list and the
        // overall entry each hold the number and must agree.
        const int32_t expected = std::max(ruler, 2);
        EXPECT_EQ(RowData(f.doc->ConcPlotList(), 0).divisions, expected);
        EXPECT_EQ(RowData(f.doc->ConcPlotList(), 0).general_PlotEntryList->plot_divisions, expected);
        EXPECT_EQ(f.doc->ConcPlotList().OverallPlotEntry->data.divisions, expected);
    }
}
