// Links between the key words of a text and their clusters, computed from
// plot entries set up by hand.
#include "corpus/keyword_plots_links.h"

#include "outside/mykpsmall.h"
#include "tests/corpus/kw_computation_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kwcomp;

namespace {

// Qt compares two lists' bytes even when both are empty and one has no
// storage; a vector compares them without that.
std::vector<int32_t> Values(const QList<int32_t> &list) { return {list.begin(), list.end()}; }

// The number of positions also becomes the row's hit count in Plots, so a test states hits by
// listing where they fall.
struct PlotWord {
    QString w;
    std::vector<int32_t> positions;
};

// Settings are process-wide, so defaults are set before and after every test. A test fixes limits
// with Store, lays out rows with Plots, runs ComputeAllLinks, then reads the link list, the
// cluster list and the plot rows back from doc.
class KeyWordLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(KeywordsTool);
        ProcessRunContext().panic_mode = 0;
        Store([](MV_keywords_settings_type32 &) {});
    }
    void TearDown() override { SetAllDefaults(); }

    // The store's link settings: by default every link and cluster counts.
    void Store(const std::function<void(MV_keywords_settings_type32 &)> &change)
    {
        // The permissive values go in first and the caller's change runs last, so a test names
        // just the fields it cares about. Each call starts from these values again: a limit set by
        // one Store does not survive the next.
        StoreKWSettings([&](MV_keywords_settings_type32 &s) {
            s.min_cluster_freq = 1;
            s.min_links_per_kw = 1;
            s.max_hits_for_links = 1000;
            s.min_link_strength = 1;
            change(s);
        });
    }

    // Replaces all rows, so one test can call it again for each case. The order of the words is
    // the plot index that integer_links refers to later.
    void Plots(const std::vector<PlotWord> &words, int32_t minSpan, int32_t maxSpan)
    {
        TKWPlotList &plots = doc.KWPlots();
        plots.ClearButNotGridHeadings();
        for (const PlotWord &p : words) {
            TKWPlot_entry_rec rec;
            rec.w = p.w;
            // Taking the count from the positions keeps the row's two statements of its size in
            // agreement.
            rec.hits = int32_t(p.positions.size());
            // Every row needs a position list of its own; one list shared by all rows would mix
            // the places of different words.
            rec.plot_positions = std::make_shared<TGeneralPlotDataList>(1000, 8);
            for (int32_t at : p.positions)
                rec.plot_positions->Add({at, QString()});
            plots.Add(CreateEntry<TKWPlotEntry>(&plots, true, rec, false));
        }
        // Without this flag ComputeAllLinks ignores the rows, as the last test shows. The span is
        // a property of the document, not of the stored settings.
        doc.KWs()->Settings.plots_done = 1;
        doc.fmin_link_span = minSpan;
        doc.fmax_link_span = maxSpan;
    }

    // Searches by exact spelling, because the link list is ordered by links and not by plot index.
    // A null result means the word has no entry. The pointer leads into the list itself, so fetch
    // it again after each computation.
    const TKWLink_entry_rec *LinksOf(const QString &w) const
    {
        for (int32_t i = 0; i < doc.KWLinks().Count(); ++i)
            if (doc.KWLinks().LinkEntry(i)->data.w == w)
                return &doc.KWLinks().LinkEntry(i)->data;
        return nullptr;
    }

    // Keeps the list's own order, so comparing the result checks the ranking as well as the
    // counts.
    std::vector<std::pair<QString, int32_t>> Clusters() const
    {
        std::vector<std::pair<QString, int32_t>> out;
        for (int32_t i = 0; i < doc.ClusterList().Count(); ++i)
            out.push_back({doc.ClusterList().ClusterEntry(i)->data.cluster, doc.ClusterList().ClusterEntry(i)->data.freq});
        return out;
    }

    // Read from the plot rows rather than the link list: item i belongs to the i-th word given to
    // Plots, and a word without links shows as 0 instead of vanishing.
    std::vector<int32_t> LinkCounts() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < doc.KWPlots().Count(); ++i)
            out.push_back(doc.KWPlots().PlotEntry(i)->data.links);
        return out;
    }

    T_WholeKeywordsHolder doc;
};

// FIRST stands at 10 and 40, SECOND at 45, so the distances are 35 and 5. Both ends of the span
// are inclusive: 1..5 and 5..5 catch the 5, 1..4 misses it, 6..40 catches the 35, and 6..29 falls
// between the two.
TEST_F(KeyWordLinks, TheSpanDecidesWhetherNearbyHitsLink)
{
    struct Case {
        int32_t min, max;
        int links;
    };
    for (const Case &c : {Case{1, 5, 1}, Case{1, 4, 0}, Case{5, 5, 1}, Case{6, 40, 1}, Case{6, 29, 0}}) {
        Plots({{QStringLiteral("FIRST"), {10, 40}}, {QStringLiteral("SECOND"), {45}}}, c.min, c.max);
        ASSERT_TRUE(doc.ComputeAllLinks());
        // One meeting of two words is counted on both of their rows.
        EXPECT_EQ(LinkCounts(), (std::vector<int32_t>{c.links, c.links})) << c.min << ".." << c.max;
        EXPECT_EQ(doc.KWLinks().Count(), c.links ? 2 : 0) << c.min << ".." << c.max;
    }
    Plots({{QStringLiteral("FIRST"), {10, 40}}, {QStringLiteral("SECOND"), {45}}}, 1, 5);
    ASSERT_TRUE(doc.ComputeAllLinks());
    // The dots stand for the words in between: 40 to 45 leaves four, hence four dots.
    EXPECT_EQ(Clusters(), (std::vector<std::pair<QString, int32_t>>{{QStringLiteral("FIRST [....] SECOND"), 1}}))
        << "the word met first in the text comes first";
    const TKWLink_entry_rec *first = LinksOf(QStringLiteral("FIRST"));
    ASSERT_NE(first, nullptr);
    // The link names the other word by plot index, here row 1 for SECOND, and the strength at the
    // same place in the second list says how often they met.
    EXPECT_EQ(first->integer_links, (QList<int32_t>{1}));
    EXPECT_EQ(first->integer_strengths, (QList<int32_t>{1}));
    EXPECT_EQ(doc.KWSettings().links_done, 1);
}

// Both hits are at 10, a distance of 0. A span from 1 excludes it and a span from 0 admits it,
// giving one link on each row.
TEST_F(KeyWordLinks, HitsAtOnePlaceNeverLinkWithASpanFromOne)
{
    Plots({{QStringLiteral("A"), {10}}, {QStringLiteral("B"), {10}}}, 1, 5);
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(doc.KWLinks().Count(), 0);
    EXPECT_TRUE(Clusters().empty());
    Plots({{QStringLiteral("A"), {10}}, {QStringLiteral("B"), {10}}}, 0, 5);
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(LinkCounts(), (std::vector<int32_t>{1, 1}));
}

// BUSY has three hits against a limit of 2. It lies within the span of both neighbours, so it
// would link if it were not left out. A at 10 and C at 12 still link, and C keeps index 2 rather
// than moving up to 1.
TEST_F(KeyWordLinks, AKeyWordWithTooManyHitsIsLeftOutAndTheOthersKeepTheirPlotIndexes)
{
    Store([](MV_keywords_settings_type32 &s) { s.max_hits_for_links = 2; });
    Plots({{QStringLiteral("A"), {10}}, {QStringLiteral("BUSY"), {11, 12, 13}}, {QStringLiteral("C"), {12}}}, 1, 5);
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_TRUE(doc.KWLinks().links_limit_reached);
    ASSERT_EQ(doc.KWLinks().Count(), 2);
    EXPECT_EQ(LinksOf(QStringLiteral("BUSY")), nullptr);
    EXPECT_EQ(LinksOf(QStringLiteral("A"))->integer_links, (QList<int32_t>{2}));
    EXPECT_EQ(LinksOf(QStringLiteral("C"))->integer_links, (QList<int32_t>{0}));
    EXPECT_EQ(LinkCounts(), (std::vector<int32_t>{1, 0, 1}));
}

TEST_F(KeyWordLinks, LinksAreOrderedByStrengthAndWeakOnesAreCut)
{
    // A meets B twice and C once.
    const std::vector<PlotWord> words = {{QStringLiteral("A"), {10, 50}},
                                         {QStringLiteral("B"), {12, 52}},
                                         {QStringLiteral("C"), {48}}};
    struct Case {
        int32_t strength;
        int32_t per_kw;
        QList<int32_t> a_links;
        QList<int32_t> a_strengths;
        int entries;
    };
    // With a span of 1..3 the strengths are A-B 2 (10-12, 50-52) and A-C 1 (48-50); B-C is 4
    // apart. Strength 2 drops C, strength 3 drops every link. A minimum of 0 links per word then
    // keeps all three words with empty lists, while a minimum of 2 keeps A alone.
    for (const Case &c : {Case{1, 1, {1, 2}, {2, 1}, 3}, Case{2, 1, {1}, {2}, 2}, Case{3, 1, {}, {}, 0},
                          Case{3, 0, {}, {}, 3}, Case{1, 2, {1, 2}, {2, 1}, 1}}) {
        Store([&](MV_keywords_settings_type32 &s) {
            s.min_link_strength = c.strength;
            s.min_links_per_kw = c.per_kw;
        });
        Plots(words, 1, 3);
        ASSERT_TRUE(doc.ComputeAllLinks());
        EXPECT_EQ(doc.KWLinks().Count(), c.entries) << c.strength << "/" << c.per_kw;
        if (const TKWLink_entry_rec *a = LinksOf(QStringLiteral("A"))) {
            EXPECT_EQ(Values(a->integer_links), Values(c.a_links)) << c.strength << "/" << c.per_kw;
            EXPECT_EQ(Values(a->integer_strengths), Values(c.a_strengths)) << c.strength << "/" << c.per_kw;
        } else {
            // A may be absent just when the case expects no links for it and demands at least one
            // per word.
            EXPECT_TRUE(c.a_links.isEmpty() && c.per_kw > 0) << c.strength << "/" << c.per_kw;
        }
    }
    Store([](MV_keywords_settings_type32 &) {});
    Plots(words, 1, 3);
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(doc.KWLinks().LinkEntry(0)->data.w, QStringLiteral("A")) << "most links first";
}

TEST_F(KeyWordLinks, ClustersBelowTheLeastFrequencyAreLeftOutAndCaseDoesNotSplitThem)
{
    // "CAT [.] DOG" three times (once spelt in lower case), "DOG CAT" once.
    const std::vector<PlotWord> words = {{QStringLiteral("CAT"), {10, 20, 40}},
                                         {QStringLiteral("DOG"), {12, 22, 41}},
                                         {QStringLiteral("cat"), {100}},
                                         {QStringLiteral("dog"), {102}}};
    // The pairs 10-12, 20-22 and 100-102 have one word between and merge under the spelling met
    // first, giving 3; 40-41 are neighbours and give CAT DOG once. A cluster whose frequency
    // equals the limit stays, so 3 still shows the first one.
    for (const int32_t least : {4, 3, 1}) {
        Store([&](MV_keywords_settings_type32 &s) { s.min_cluster_freq = least; });
        Plots(words, 1, 2);
        ASSERT_TRUE(doc.ComputeAllLinks());
        std::vector<std::pair<QString, int32_t>> expected;
        if (least <= 3)
            expected.push_back({QStringLiteral("CAT [.] DOG"), 3});
        if (least <= 1)
            expected.push_back({QStringLiteral("CAT DOG"), 1});
        EXPECT_EQ(Clusters(), expected) << least;
    }
}

// The pairs within the span are 10-11, 20-21, 20-22 and 21-22, so A and B count 3 and C counts 2.
// The second run works on the same rows without a new Plots call; adding to the old counts instead
// of starting afresh would give 6, 6 and 4.
TEST_F(KeyWordLinks, ASecondRunCountsTheSameLinks)
{
    Plots({{QStringLiteral("A"), {10, 20}}, {QStringLiteral("B"), {11, 21}}, {QStringLiteral("C"), {22}}}, 1, 3);
    ASSERT_TRUE(doc.ComputeAllLinks());
    const std::vector<int32_t> first = LinkCounts();
    EXPECT_EQ(first, (std::vector<int32_t>{3, 3, 2}));
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(LinkCounts(), first);
}

TEST_F(KeyWordLinks, SpansThatNoDistanceMeetsAndMissingPlotsGiveEmptyLists)
{
    // The words are 2 apart. The span -1..5 would contain that distance, yet a negative lower
    // limit yields nothing, just like a reversed span. None of these counts as a failure:
    // ComputeAllLinks still returns true.
    for (const auto &[min, max] : {std::pair{6, 5}, std::pair{-3, -1}, std::pair{-1, 5}}) {
        Plots({{QStringLiteral("A"), {10}}, {QStringLiteral("B"), {12}}}, min, max);
        ASSERT_TRUE(doc.ComputeAllLinks());
        EXPECT_EQ(doc.KWLinks().Count(), 0) << min << ".." << max;
        EXPECT_TRUE(Clusters().empty()) << min << ".." << max;
    }
    Plots({{QStringLiteral("A"), {10}}, {QStringLiteral("B"), {12}}}, 1, 5);
    // The rows are still there; the cleared flag alone keeps them from being linked.
    doc.KWs()->Settings.plots_done = 0;
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(doc.KWLinks().Count(), 0);
    doc.KWs()->Settings.plots_done = 1;
    // A busy cluster list stops the whole computation, links included, and the run must not leave
    // the link list marked busy on its way out.
    doc.ClusterList().SetListBusy(true);
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(doc.KWLinks().Count(), 0);
    EXPECT_TRUE(doc.ClusterList().ListBusy()) << "a busy list is left to its owner";
    EXPECT_FALSE(doc.KWLinks().ListBusy());
    // The test set the flag, so the test has to clear it.
    doc.ClusterList().SetListBusy(false);
}

}  // namespace
