/*
 * Runs ComputeTimeline on documents of dated texts and checks how hits and words are shared out
 * over days, months or years. The period length is read from the settings store, so a test that
 * depends on it sets it before the run. The dated texts with counted lines fix the range of
 * periods, which all rows share; texts in UnusedFiles add words to the overall entry alone.
 * Results come back as one row per search word, plus an overall entry held outside the list. Stop
 * levels are read from a run context, either the process's or one given to the document.
 */
#include "conc_computations_fixture.h"

#include "corpus/concordance_timeline.h"
#include "outside/date_utils.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"

#include <gtest/gtest.h>

#include <limits>

using namespace computefixture;

namespace {

// Midday of a calendar day as a text date.
double Dated(int32_t year, int32_t month, int32_t day) { return YearMonthDayToJulianAddingConst({year, month, day}) + 0.5; }

// The base goes to the store and not to a document, so it has to be called before ComputeTimeline
// to have an effect.
void SetPlotBase(TTimeLinePlotbase base) { SetTokvaultValue(-1, QStringLiteral("TimeLinePlotBase"), int(base)); }

// Just the two counts that the tests compare, with equality so that a whole timeline can be
// checked at once.
struct TPeriod {
    int32_t hits;
    int32_t words;
    bool operator==(const TPeriod &) const = default;
};

// Periods without hits or words are kept as {0, 0}, so a place in the vector is also a place in
// time.
std::vector<TPeriod> Periods(const TTimeLineDataRec &d)
{
    std::vector<TPeriod> out;
    for (const THitsAndWordCount &p : d.periods.value)
        out.push_back({p.hits, p.words});
    return out;
}

const TTimeLineDataRec &Row(const T_WholeConcordHolder &doc, int32_t i)
{
    return dynamic_cast<TTimeLineEntry *>(doc.TimeLineList().GetEntry(i))->data;
}

// The overall entry is not one of the list's rows: with one search word Count() is 1, and this
// entry comes on top.
const TTimeLineDataRec &Overall(const T_WholeConcordHolder &doc) { return doc.TimeLineList().OverallTimeLineEntry->data; }

}  // namespace

void PrintTo(const TPeriod &p, std::ostream *os) { *os << "{" << p.hits << " hits, " << p.words << " words}"; }

TEST(ComputeTimeline, TextsDatedInOneMonthGiveOnePeriod)
{
    TComputeDoc f;
    SetPlotBase(tlpMonths);
    f.AddText(QStringLiteral("a.txt"), 100, Dated(2024, 3, 2));
    f.AddText(QStringLiteral("b.txt"), 40, Dated(2024, 3, 31));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddHit(1, 0, 1);
    f.AddHit(2, 0, 1);

    ASSERT_TRUE(f.doc->ComputeTimeline());
    ASSERT_EQ(f.doc->TimeLineList().Count(), 1);
    const TTimeLineDataRec &row = Row(*f.doc, 0);
    EXPECT_EQ(row.period_count, 1);
    EXPECT_EQ(row.plot_base, tlpMonths);
    // The range is widened to whole periods: texts of 2 and 31 March give 1 to 31 March. Both ends
    // are whole day numbers, without the half day that Dated adds.
    EXPECT_EQ(row.period_range[0], YearMonthDayToJulianAddingConst({2024, 3, 1}));
    EXPECT_EQ(row.period_range[1], YearMonthDayToJulianAddingConst({2024, 3, 31}));
    EXPECT_EQ(Periods(row), (std::vector<TPeriod>{{2, 140}}));
    EXPECT_EQ(row.sw_string, QStringLiteral("cat"));
    EXPECT_EQ(Overall(*f.doc).sw_string, QStringLiteral("Overall"));
    EXPECT_TRUE(f.doc->TimeLineComputed());
}

TEST(ComputeTimeline, EachTextsWordsCountOncePerSearchWordAndOnceOverall)
{
    TComputeDoc f;
    SetPlotBase(tlpMonths);
    f.AddText(QStringLiteral("jan.txt"), 100, Dated(2024, 1, 10));
    f.AddText(QStringLiteral("mar.txt"), 50, Dated(2024, 3, 10));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddSearchWord(QStringLiteral("dog"));
    f.AddSearchWord(QStringLiteral("emu"));  // found nowhere
    f.AddHit(1, 0, 1);
    // A second hit of the same search word in the same text. It adds a hit but must not add the
    // text's 100 words again.
    f.AddHit(1, 0, 2);
    f.AddHit(1, 1, 3);
    f.AddHit(2, 0, 4);
    f.doc->UnusedFiles.Add(Dated(2024, 2, 20), 30);  // a text that gave no line

    ASSERT_TRUE(f.doc->ComputeTimeline());
    ASSERT_EQ(f.doc->TimeLineList().Count(), 3);

    const TTimeLineDataRec &cat = Row(*f.doc, 0);
    // January, February, March. The 30 words of the unused February text do not show here, since
    // that text has no line for this search word.
    EXPECT_EQ(Periods(cat), (std::vector<TPeriod>{{2, 100}, {0, 0}, {1, 50}}));
    EXPECT_EQ(cat.hit_count, 3u);
    EXPECT_EQ(cat.word_count, 150u);
    EXPECT_EQ(cat.max_period_hits, 2);
    EXPECT_EQ(cat.max_period_words, 100);
    // 3 hits x 1000 / 150 words = 20.
    EXPECT_FLOAT_EQ(cat.hits_per_1000, 20.0f);

    const TTimeLineDataRec &dog = Row(*f.doc, 1);
    // The row keeps all three periods although its one hit is in January, because the range is
    // common to the document and not fitted to each search word.
    EXPECT_EQ(Periods(dog), (std::vector<TPeriod>{{1, 100}, {0, 0}, {0, 0}}));
    EXPECT_EQ(dog.word_count, 100u);
    EXPECT_FLOAT_EQ(dog.hits_per_1000, 10.0f);

    const TTimeLineDataRec &emu = Row(*f.doc, 2);
    EXPECT_EQ(emu.word_count, 0u);
    // A search word without words to divide by gets -1 as its rate, which cannot be mistaken for a
    // real rate of 0.
    EXPECT_FLOAT_EQ(emu.hits_per_1000, -1.0f);

    const TTimeLineDataRec &overall = Overall(*f.doc);
    // Two search words hit the January text, yet its words count once here: 100, not 200. February
    // now shows the 30 words of the unused text.
    EXPECT_EQ(Periods(overall), (std::vector<TPeriod>{{3, 100}, {0, 30}, {1, 50}}));
    EXPECT_EQ(overall.hit_count, 4u);
    // 100 + 50 from the texts with lines and 30 from the unused one.
    EXPECT_EQ(overall.word_count, 180u);
    EXPECT_EQ(overall.max_period_hits, 3);
    EXPECT_EQ(overall.max_period_words, 100);
    EXPECT_FLOAT_EQ(overall.hits_per_1000, float(4 * 1000.0 / 180));
}

TEST(ComputeTimeline, OverallPeriodWordsSumToTheOverallWordCountWhenAllTextsAreDatedWithinTheLines)
{
    for (TTimeLinePlotbase base : {tlpDays, tlpMonths, tlpYears}) {
        TComputeDoc f;
        SetPlotBase(base);
        f.AddText(QStringLiteral("a.txt"), 70, Dated(2001, 5, 5));
        f.AddText(QStringLiteral("b.txt"), 20, Dated(2003, 1, 1));
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddSearchWord(QStringLiteral("dog"));
        f.AddHit(1, 0, 1);
        f.AddHit(1, 1, 1);
        f.AddHit(2, 1, 1);
        // Texts without lines, one on the first day and one on the last.
        f.doc->UnusedFiles.Add(Dated(2001, 5, 5), 5);
        // Together with the text above it this tests both edges of the range. With days as the
        // base the edges are the very days of the texts, so the first and the last period must
        // each take in their own day.
        f.doc->UnusedFiles.Add(Dated(2003, 1, 1), 3);

        ASSERT_TRUE(f.doc->ComputeTimeline());
        const TTimeLineDataRec &overall = Overall(*f.doc);
        int64_t words = 0;
        for (const TPeriod &p : Periods(overall))
            words += p.words;
        // 70 + 20 + 5 + 3. The first text was hit by both search words and is still counted once.
        EXPECT_EQ(overall.word_count, 98u) << int(base);
        EXPECT_EQ(words, 98) << int(base);
        EXPECT_EQ(overall.period_range[0], YearMonthDayToJulianAddingConst(StartOfPeriod({2001, 5, 5}, base)));
    }
}

TEST(ComputeTimeline, TextsWithoutLinesDoNotWidenTheRange)
{
    // Texts of 2023 and 2024 with a hit each: two years, evenly used.
    for (bool withUnused : {false, true}) {
        TComputeDoc f;
        SetPlotBase(tlpYears);
        f.AddText(QStringLiteral("a.txt"), 100, Dated(2023, 6, 1));
        f.AddText(QStringLiteral("b.txt"), 100, Dated(2024, 6, 1));
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddHit(1, 0, 1);
        f.AddHit(2, 0, 1);
        if (withUnused) {
            // One date before the range and one after it, so a widening at either end would change
            // period_count or period_range.
            f.doc->UnusedFiles.Add(Dated(2015, 1, 1), 40);
            f.doc->UnusedFiles.Add(Dated(2030, 1, 1), 7);
        }
        ASSERT_TRUE(f.doc->ComputeTimeline()) << withUnused;
        const TTimeLineDataRec &row = Row(*f.doc, 0);
        EXPECT_EQ(row.period_count, 2) << withUnused;
        EXPECT_EQ(row.period_range[0], YearMonthDayToJulianAddingConst({2023, 1, 1})) << withUnused;
        EXPECT_EQ(row.period_range[1], YearMonthDayToJulianAddingConst({2024, 12, 31})) << withUnused;
        EXPECT_EQ(Periods(row), (std::vector<TPeriod>{{1, 100}, {1, 100}})) << withUnused;
        // The two years have equal hits and equal words, and a perfectly even spread gives a
        // dispersion of 1.
        EXPECT_FLOAT_EQ(row.dispersion, 1.0f) << withUnused;
        // Their words still count overall, outside every period.
        const TTimeLineDataRec &overall = Overall(*f.doc);
        // 100 + 100, and with the unused texts 40 + 7 more. This is the case where the period
        // words do not add up to the overall count.
        EXPECT_EQ(overall.word_count, withUnused ? 247u : 200u);
        EXPECT_EQ(Periods(overall), (std::vector<TPeriod>{{1, 100}, {1, 100}})) << withUnused;
    }
}

TEST(ComputeTimeline, UndatedTextsNeitherWidenTheRangeNorCountInPeriods)
{
    // Dates too early, too late or not finite all count as undated. The not-a-number value needs
    // care in any range test, because each ordered comparison with it is false: a test that only
    // rejects values below or above the limits would let it through.
    const double undated[] = {
        Dated(-4001, 6, 1),
        Dated(-30000, 1, 1),
        Dated(5000, 1, 1),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
    };
    for (double date : undated) {
        TComputeDoc f;
        SetPlotBase(tlpYears);
        f.AddText(QStringLiteral("dated.txt"), 10, Dated(1990, 7, 7));
        f.AddText(QStringLiteral("undated.txt"), 99, date);
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddHit(1, 0, 1);
        f.AddHit(2, 0, 1);
        ASSERT_TRUE(f.doc->ComputeTimeline()) << date;
        const TTimeLineDataRec &row = Row(*f.doc, 0);
        EXPECT_EQ(row.period_count, 1) << date;
        EXPECT_EQ(row.period_range[0], YearMonthDayToJulianAddingConst({1990, 1, 1})) << date;
        // Both the hit and the 99 words of the undated text are left out; only the text of 1990
        // counts.
        EXPECT_EQ(Periods(row), (std::vector<TPeriod>{{1, 10}})) << date;
    }
}

TEST(ComputeTimeline, NoDatedTextGivesEachSearchWordARowWithNoPeriod)
{
    TComputeDoc f;
    // The year -5000 is treated as unknown, so no text is left to fix a range.
    f.AddText(QStringLiteral("a.txt"), 10, Dated(-5000, 1, 1));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddSearchWord(QStringLiteral("dog"));
    f.AddHit(1, 0, 1);
    f.doc->UnusedFiles.Add(Dated(-5000, 1, 1), 4);
    ASSERT_TRUE(f.doc->ComputeTimeline());
    ASSERT_EQ(f.doc->TimeLineList().Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const TTimeLineDataRec &row = Row(*f.doc, i);
        EXPECT_EQ(row.period_count, 0) << i;
        EXPECT_TRUE(row.periods.value.isEmpty()) << i;
        // The line at text 1 is valid, but without a period to put it in its hit is not counted.
        EXPECT_EQ(row.hit_count, 0u) << i;
        EXPECT_EQ(row.word_count, 0u) << i;
        EXPECT_FLOAT_EQ(row.hits_per_1000, -1.0f) << i;
    }
    EXPECT_EQ(Row(*f.doc, 1).sw_string, QStringLiteral("dog"));
    // The range runs from the start of the latest known year back to the end
    // of the earliest: a start after its end.
    const TTimeLineDataRec &overall = Overall(*f.doc);
    EXPECT_GT(overall.period_range[0], overall.period_range[1]);
    EXPECT_EQ(overall.period_count, 0);
    EXPECT_TRUE(overall.periods.value.isEmpty());
    EXPECT_EQ(overall.hit_count, 0u);
    // Only the 4 words from UnusedFiles. The 10 words of the undated text that does have a line
    // are left out.
    EXPECT_EQ(overall.word_count, 4u);
    EXPECT_TRUE(f.doc->TimeLineComputed());
}

TEST(ComputeTimeline, LinesOutsideTheTextsOrSearchWordsAreNotCounted)
{
    TComputeDoc f;
    // Days from 1 to 3 January give three periods, with an empty one in the middle.
    SetPlotBase(tlpDays);
    f.AddText(QStringLiteral("a.txt"), 10, Dated(2020, 1, 1));
    f.AddText(QStringLiteral("b.txt"), 20, Dated(2020, 1, 3));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddHit(1, 0, 1);
    f.AddHit(2, 0, 1);
    // Valid text numbers here are 1 and 2 and the only search word is 0. The next four hits each
    // break one of these bounds, except the one with -1 twice, which breaks both.
    f.AddHit(0, 0, 1);
    f.AddHit(3, 0, 1);
    f.AddHit(-1, -1, 1);
    f.AddHit(2, 1, 1);
    // AddHit returns the index of the new line, which is then marked as deleted. Counted by
    // mistake, it would give 3 January a second hit.
    f.lines().SetEntryDeleted(f.AddHit(2, 0, 1), true);
    ASSERT_TRUE(f.doc->ComputeTimeline());
    EXPECT_EQ(Periods(Row(*f.doc, 0)), (std::vector<TPeriod>{{1, 10}, {0, 0}, {1, 20}}));
    EXPECT_EQ(Overall(*f.doc).hit_count, 2u);
}

TEST(ComputeTimeline, SwitchedOffOrWithoutLinesItLeavesTheListAlone)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("a.txt"), 10, Dated(2020, 1, 1));
    f.AddSearchWord(QStringLiteral("cat"));
    // Without lines the run returns false and does not mark the timeline as computed.
    EXPECT_FALSE(f.doc->ComputeTimeline());
    EXPECT_FALSE(f.doc->TimeLineComputed());

    f.AddHit(1, 0, 1);
    ASSERT_TRUE(f.doc->ComputeTimeline());
    f.doc->work_done.Timeline_computed = false;
    SetTokvaultValue(-1, QStringLiteral("CarryoutProcedureTagBoolean.58"), false);
    // An extra hit that a new run would count. The row still showing 1 hit proves that the old
    // list was neither emptied nor computed again.
    f.AddHit(1, 0, 2);
    EXPECT_FALSE(f.doc->ComputeTimeline());
    EXPECT_EQ(f.doc->TimeLineList().Count(), 1);
    EXPECT_EQ(Row(*f.doc, 0).hit_count, 1u);
    EXPECT_FALSE(f.doc->TimeLineComputed());
}

TEST(ComputeTimeline, StopFlagTwoPassesOverTheLines)
{
    TComputeDoc f;
    f.AddText(QStringLiteral("a.txt"), 10, Dated(2020, 1, 1));
    f.AddSearchWord(QStringLiteral("cat"));
    f.AddHit(1, 0, 1);
    ProcessRunContext().panic_mode = 2;
    const bool rows = f.doc->ComputeTimeline();
    // Put back before the checks, since a failed ASSERT leaves the test at once.
    ProcessRunContext().panic_mode = 0;
    // No line was looked at: the search word's row has nothing counted.
    ASSERT_TRUE(rows);
    // Unlike the plot, the timeline makes a row for the search word even when no line was read,
    // which is why the run returns true.
    EXPECT_EQ(Row(*f.doc, 0).hit_count, 0u);
    EXPECT_EQ(Row(*f.doc, 0).period_count, 0);
    EXPECT_TRUE(f.doc->TimeLineComputed());
}

// A document run in its own context hears its own Stop, not the process's.
TEST(ComputeTimeline, TheDocumentsOwnRunDecidesTheStop)
{
    struct Case {
        int own;
        int process;
        uint32_t hits;
    };
    // The second case stops on the document's own level. The third shows that the process's level
    // is ignored once the document has its own context. The fourth shows that StopLevelAtFileEnd
    // does not keep the lines from being counted.
    const Case cases[] = {{StopLevelGoOn, StopLevelGoOn, 1}, {StopLevelNow, StopLevelGoOn, 0},
                          {StopLevelGoOn, StopLevelNow, 1}, {StopLevelAtFileEnd, StopLevelGoOn, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "own " << c.own << ", process " << c.process);
        TComputeDoc f;
        f.AddText(QStringLiteral("a.txt"), 10, Dated(2020, 1, 1));
        f.AddSearchWord(QStringLiteral("cat"));
        f.AddHit(1, 0, 1);
        TRunContext own;
        f.doc->SetRunContext(own);
        // Set after the context was handed over, and still obeyed in the second case: the document
        // looks at this very object during the run.
        own.panic_mode = c.own;
        ProcessRunContext().panic_mode = c.process;
        const bool rows = f.doc->ComputeTimeline();
        ProcessRunContext().panic_mode = StopLevelGoOn;
        ASSERT_TRUE(rows);
        EXPECT_EQ(Row(*f.doc, 0).hit_count, c.hits);
    }
}
