/*
 * Checks how time-line entries and their list are saved, read, numbered, sorted and computed. Most
 * tests start from Timeline, which builds one known record, while TimelineHead spells out the
 * bytes that record must give, so the two have to be changed together. Row numbers depend on the
 * list's size: with one entry, row 0 is that entry; from two entries on, row 0 is the overall row
 * and entry i stands at row i + 1. The overall entry is held beside the others and is not part of
 * Count.
 */
#include "concordance_fixture.h"

#include "core/general_plotListUnit.h"
#include "corpus/timeline_list.h"

#include "outside/tokvault.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// The true makes a list that works in Unicode; the conversion test builds its own with false.
std::unique_ptr<TTimelineList> TimelineList()
{
    return std::make_unique<TTimelineList>(&EntryClassOf<TTimeLineEntry>, nullptr, 0, true, 1252, 0x0409);
}

TTimeLineDataRec Timeline(const QString &sw, float dispersion, QList<THitsAndWordCount> periods = {})
{
    TTimeLineDataRec d;
    d.plot_base = 2;
    d.period_range = {40000.0, 40100.0};
    // This is above 2147483647, the largest signed 32-bit number, so code that treats the count as
    // signed gives a negative value.
    d.word_count = 3000000000u;
    d.hit_count = 12;
    d.period_count = int32_t(periods.size());
    d.max_period_hits = 7;
    d.max_period_words = 900;
    d.hits_per_1000 = 0.5f;
    d.dispersion = dispersion;
    // Only the last spare byte is set, which shows that the whole spare block is saved and in its
    // right place.
    d.spare[63] = 0x11;
    d.periods.value = periods;
    d.sw_string = sw;
    return d;
}

// The number of periods comes twice: once ahead of the record and once within it. The record
// itself takes 109 bytes, from the u8 to the last spare byte.
TBytes TimelineHead(int32_t n, float dispersion)
{
    TBytes b;
    b.i32(n).u8(2).f64(40000.0).f64(40100.0).u32(3000000000u).u32(12).i32(n).i32(7).i32(900).f32(0.5f);
    b.f32(dispersion).zeros(63).u8(0x11);
    return b;
}

bool ReadTimeline(TTimeLineEntry &e, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return e.ReadFromStream(in.device(), true);
}

// Gives the entries' words in their present order and leaves out the overall row by starting at
// row 1 when it is shown.
QString Order(TTimelineList &list)
{
    QStringList words;
    for (int i = 0; i < list.Count(); ++i)
        words << list.TimeLineData(i + (list.OverallRowShown() ? 1 : 0)).sw_string;
    return words.join(QLatin1Char(' '));
}

}  // namespace

TEST(TimelineEntry, SavesCountRecordStringAndPeriods)
{
    auto list = TimelineList();
    auto e = CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("go"), 0.25f, {{3, 100}, {4, 200}}));
    // The string follows the record, and after it come the periods, each as its hits and then its
    // words.
    TBytes want = TimelineHead(2, 0.25f);
    want.str(QStringLiteral("go")).i32(3).i32(100).i32(4).i32(200);
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    EXPECT_EQ(saved, want.bytes);

    auto back = CreateEntry<TTimeLineEntry>(list.get(), true);
    ASSERT_TRUE(ReadTimeline(*back, saved));
    // Only the part of the record that is saved as plain bytes is compared here. The string and
    // the periods are checked on their own below.
    EXPECT_EQ(back->data.ToBytes().left(TimelineSavedBytes), e->data.ToBytes().left(TimelineSavedBytes));
    EXPECT_EQ(back->data.sw_string, QStringLiteral("go"));
    ASSERT_EQ(back->data.periods.value.size(), 2);
    EXPECT_EQ(back->data.periods.value[1].words, 200);
    for (int cut = 0; cut < saved.size(); ++cut)
        EXPECT_FALSE(ReadTimeline(*back, saved.left(cut))) << cut;
}

TEST(TimelineEntry, NoPeriodsAndBadCounts)
{
    auto list = TimelineList();
    auto e = CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QString(), 0));
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    // The 4 bytes of the count, 109 of the record and 4 for an empty string; with no periods
    // nothing follows.
    EXPECT_EQ(saved.size(), 4 + 109 + 4);
    auto back = CreateEntry<TTimeLineEntry>(list.get(), true);
    ASSERT_TRUE(ReadTimeline(*back, saved));
    EXPECT_TRUE(back->data.periods.value.isEmpty());
    // Only the leading count is changed, so the stream still ends after the string. A count of
    // 1000000 promises periods that are not there and must be refused.
    for (int32_t bad : {-1, INT32_MIN, 1000000}) {
        QByteArray b = saved;
        Poke32(b, 0, bad);
        EXPECT_FALSE(ReadTimeline(*back, b)) << bad;
    }
}

TEST(TimelineList, OverallRowFromTwoSearchWordsAndSorting)
{
    auto list = TimelineList();
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("b"), 0.5f)));
    EXPECT_FALSE(list->OverallRowShown());
    EXPECT_EQ(list->TimeLineData(0).sw_string, QStringLiteral("b"));
    // With one entry, row 1 is past the end and reads as an empty record.
    EXPECT_EQ(list->TimeLineData(1).sw_string, QString());
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("c"), 0.2f)));
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("a"), 0.5f)));
    list->OverallTimeLineEntry->data.sw_string = QStringLiteral("all");
    ASSERT_TRUE(list->OverallRowShown());
    EXPECT_EQ(list->TimeLineData(0).sw_string, QStringLiteral("all"));
    EXPECT_EQ(list->OverallCount(), 1);

    list->SetSort(tls_dispersion);
    list->SetSortLevelAscends(0, true);
    // The bounds are entry indexes, not rows, so the overall row takes no part and stays on top.
    list->DoASort(-1, 0, list->Count() - 1, false);
    // c comes first with 0.2. a and b tie at 0.5 and go by their word; b was added before a, so a
    // sort that merely kept the order of adding would give "c b a".
    EXPECT_EQ(Order(*list), QStringLiteral("c a b"));
    EXPECT_EQ(list->TimeLineData(0).sw_string, QStringLiteral("all"));
    EXPECT_FLOAT_EQ(list->NumericalData(TimelineWordsColumn, 1), 3000000000.0f);
}

TEST(TimelineList, ListStreamEndsWithTheOverallEntry)
{
    auto list = TimelineList();
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("a"), 0.5f, {{1, 2}})));
    // One entry shows no overall row, yet the overall entry must still be saved with the list.
    list->OverallTimeLineEntry->data = Timeline(QStringLiteral("sum"), 0.1f);
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    auto back = TimelineList();
    TReadStream in(saved);
    ASSERT_TRUE(back->ReadFromStream(in.device()));
    EXPECT_EQ(back->Count(), 1);
    EXPECT_EQ(back->OverallTimeLineEntry->data.sw_string, QStringLiteral("sum"));
    // The missing byte belongs to the overall entry, which comes last, so a list whose own entries
    // are complete is refused all the same.
    TReadStream cut(saved.left(saved.size() - 1));
    EXPECT_FALSE(TimelineList()->ReadFromStream(cut.device()));
}

TEST(TimelineList, GraphicCellCarriesACopyOfTheRecord)
{
    SetConcSaveRec(TConcSettingsRec32());
    T_WholeConcordHolder doc;
    TTimelineList &list = doc.TimeLineList();
    list.Add(CreateEntry<TTimeLineEntry>(&list, true, Timeline(QStringLiteral("a"), 0.5f, {{1, 2}})));
    list.Add(CreateEntry<TTimeLineEntry>(&list, true, Timeline(QStringLiteral("b"), 0.5f)));
    list.OverallTimeLineEntry->data = Timeline(QStringLiteral("sum"), 0.1f);
    struct {
        // Grid rows count one higher than list rows: grid row 2 is list row 1, the entry a.
        int32_t gridRow;
        QString sw;
    } cases[] = {{1, QStringLiteral("sum")}, {2, QStringLiteral("a")}, {3, QStringLiteral("b")}};
    for (const auto &c : cases) {
        // The call gets a variable of its own, so c.gridRow still holds the row asked for in the
        // checks below.
        int32_t row = c.gridRow;
        const drawgrid_data_rec d = list.DrawgridDataRec(TimelineGraphicColumn, row, 10, false);
        EXPECT_EQ(d.DataType, TimelineCellDataType) << c.gridRow;
        EXPECT_EQ(d.TimelineData.sw_string, c.sw);
        EXPECT_EQ(d.TimelineData.ToBytes(), list.TimeLineData(c.gridRow - 1).ToBytes());
    }
    SetConcSaveRec(TConcSettingsRec32());
}

TEST(TimelineList, ComputeDispersionMeasuresEveryRowOverItsPeriods)
{
    // For 4, 0, 0, 0 the mean is 1 and the standard deviation the root of 3. Divided by the root
    // of (4 - 1) that gives 1, and 1 - 1 = 0. A row without periods must give 0 and not divide by
    // zero.
    struct {
        QList<THitsAndWordCount> periods;
        float want;
    } cases[] = {
        {{{2, 10}, {2, 10}, {2, 10}, {2, 10}}, 1.0f},  // evenly spread
        {{{4, 10}, {0, 10}, {0, 10}, {0, 10}}, 0.0f},  // all in one period
        {{{1, 10}, {3, 10}}, 0.5f},                    // 1 - (1 / 2) / 1
        {{}, 0.0f},
    };
    auto list = TimelineList();
    // The -7 is a value no dispersion can have, so a row that was not computed stands out.
    for (const auto &c : cases)
        list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, Timeline(QStringLiteral("w"), -7.0f, c.periods)));
    list->OverallTimeLineEntry->data = Timeline(QStringLiteral("sum"), -7.0f, {{3, 1}, {1, 1}});
    list->ComputeDispersion();
    for (int32_t i = 0; i < list->Count(); ++i)
        EXPECT_NEAR(list->TimeLineData(i + 1).dispersion, cases[i].want, 1e-6) << i;
    EXPECT_NEAR(list->OverallTimeLineEntry->data.dispersion, 0.5f, 1e-6);

    // The plot measures the hits of its divisions the same way: 1, 3, 0, 0.
    TGeneralPlotDataList plot(40, 4);
    // Forty words in four divisions make ten each, so 1 falls in the first and 11, 12 and 13 in
    // the second.
    for (int32_t at : {1, 11, 12, 13})
        plot.Add({at, QString()});
    auto same = TimelineList();
    same->Add(CreateEntry<TTimeLineEntry>(same.get(), true,
                                          Timeline(QStringLiteral("w"), -7.0f, {{1, 9}, {3, 9}, {0, 9}, {0, 9}})));
    same->ComputeDispersion();
    // The expected value is about 0.29. This check rules out that the two agree only because both
    // are zero.
    EXPECT_GT(plot.ComputedDispersion(), 0.0f);
    EXPECT_FLOAT_EQ(same->TimeLineData(0).dispersion, plot.ComputedDispersion());
}

TEST(TimelineList, AComputedColumnSeesItsOwnRowWithAndWithoutTheOverallRow)
{
    auto list = TimelineList();
    TTimeLineDataRec d = Timeline(QStringLiteral("a"), 0.5f);
    // The formula takes column3, the hits, times 10, so 3 hits must give 30.
    d.hit_count = 3;
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, d));
    list->SetGridHeadings(ColumnHeadings(FirstTimelineExtraColumn));
    ASSERT_TRUE(list->NewParseStringAdded(QStringLiteral("column3*10")));
    EXPECT_FLOAT_EQ(list->NumericalData(FirstTimelineExtraColumn, 0), 30.0f);
    d.hit_count = 5;
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), true, d));
    ASSERT_TRUE(list->OverallRowShown());
    // The second entry brings in the overall row and moves the entries to rows 1 and 2, giving 3 *
    // 10 and 5 * 10. A formula that took the row number for the entry's index would read the wrong
    // entry.
    const float want[] = {1.0f, 30.0f, 50.0f};
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_FLOAT_EQ(list->NumericalData(FirstTimelineExtraColumn, row), want[row]) << row;
}

TEST(TimelineList, ConvertingToUnicodeTakesTheOverallRowAlong)
{
    auto list = std::make_unique<TTimelineList>(&EntryClassOf<TTimeLineEntry>, nullptr, 0, false, 1252, 0x0409);
    list->Add(CreateEntry<TTimeLineEntry>(list.get(), false, Timeline(QStringLiteral(u"caf\u00e9"), 0.5f)));
    // The starting state has to be confirmed, or the check after the conversion would prove
    // nothing.
    ASSERT_FALSE(list->OverallTimeLineEntry->StoresUnicode());
    list->ConvertToUnicode();
    EXPECT_TRUE(list->OperatingInUnicode());
    EXPECT_TRUE(list->GetEntry(0)->StoresUnicode());
    // The overall entry is not among those GetEntry counts, so a conversion that only went through
    // the entries would miss it.
    EXPECT_TRUE(list->OverallTimeLineEntry->StoresUnicode());
    EXPECT_EQ(list->TimeLineData(0).sw_string, QStringLiteral(u"caf\u00e9"));
}
