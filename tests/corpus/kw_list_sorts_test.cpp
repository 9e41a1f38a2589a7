// The sort kinds of the key-word plot, link, cluster, database and
// associate lists: what each kind puts on the sort levels, and how a loaded
// custom order takes the place of the word order.

#include "core/mv_stats_list.h"
#include "corpus/kw_cluster_list.h"
#include "corpus/kw_link_list.h"
#include "corpus/kw_plot_list.h"
#include "corpus/kwdb.h"
#include "outside/tokvault.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What one kind leaves on the list: the levels offered, whether the order
// counts as alphabetical, whether level 0 has a comparison and, when ties
// are broken, the kind on level 1.
struct Shape {
    uint8_t kind;
    // Levels offered besides level 0: 1 where the word breaks ties, 0 where the kind decides
    // alone.
    uint8_t levels;
    bool alphabetical;
    bool compared;
    int tieKind;  // -1: level 1 stays empty
};

// Applies the kinds one after another to the same list, so each SetSort also has to clear what the
// kind before it left. In the link list kwlink_customsort follows kwlink_first_word, and level 1
// must be empty again.
template <class L>
void ExpectShapes(L &list, const std::vector<Shape> &shapes, const char *name)
{
    for (const Shape &s : shapes) {
        list.SetSort(s.kind);
        const auto &sorts = list.SortSettings;
        EXPECT_EQ(list.PrincipalSort(), s.kind) << name << " kind " << int(s.kind);
        EXPECT_EQ(list.SortLevelsAvailable(), s.levels) << name << " kind " << int(s.kind);
        EXPECT_EQ(sorts.main_sort_is_alphabetical != 0, s.alphabetical) << name << " kind " << int(s.kind);
        // A comparison may be empty: an unknown kind still becomes the principal sort but gets
        // nothing to compare with.
        EXPECT_EQ(bool(sorts.mainsorts[0]), s.compared) << name << " kind " << int(s.kind);
        EXPECT_EQ(bool(sorts.mainsorts[1]), s.tieKind >= 0) << name << " kind " << int(s.kind);
        EXPECT_FALSE(bool(sorts.mainsorts[2])) << name << " kind " << int(s.kind);
        // Kind and direction of level 1 are looked at only where a comparison is expected there;
        // otherwise fcurrentsort[1] is left open.
        if (s.tieKind >= 0) {
            EXPECT_EQ(list.fcurrentsort[1], uint8_t(s.tieKind)) << name << " kind " << int(s.kind);
            EXPECT_TRUE(list.SortLevelAscends(1)) << name << " kind " << int(s.kind);
        }
    }
}

class KWListSortsTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

}  // namespace

TEST_F(KWListSortsTest, EachKindSetsItsLevelsAndTieBreak)
{
    // Matches no kind of the five lists, which is why each table expects no comparison on level 0
    // for it.
    constexpr uint8_t unknown = 40;
    TKWPlotList plots(nullptr);
    // For an unknown kind the plots, the database and the associates still set the word on level
    // 1. Links and clusters offer no further level and count as alphabetical instead.
    ExpectShapes(plots,
                 {{by_KW, 0, true, true, -1},
                  {by_KWdispersion, 1, false, true, by_KW},
                  {by_KWKeyness, 1, false, true, by_KW},
                  {by_links, 1, false, true, by_KW},
                  {by_hits, 1, false, true, by_KW},
                  {by_firstplotposition, 1, false, true, by_KW},
                  {by_category, 1, false, true, by_KW},
                  {unknown, 1, false, false, by_KW}},
                 "plots");

    TKWLinkList links(nullptr, &plots);
    // The category kind differs between the lists: here it counts as alphabetical without a
    // tie-break, for clusters it has no tie-break either but isn't alphabetical, and in the other
    // three lists the word breaks its ties.
    ExpectShapes(links,
                 {{kwlink_KW, 0, true, true, -1},
                  {kwlink_hits, 1, false, true, kwlink_KW},
                  {kwlink_nLinks, 1, false, true, kwlink_KW},
                  {kwlink_first_word, 1, false, true, kwlink_KW},
                  {kwlink_customsort, 0, true, true, -1},
                  {kwlink_category, 0, true, true, -1},
                  {unknown, 0, true, false, -1}},
                 "links");

    TKWClusterList clusters(nullptr);
    ExpectShapes(clusters,
                 {{kwcluster_cluster, 0, true, true, -1},
                  {kwcluster_freq, 1, false, true, kwcluster_cluster},
                  {kwcluster_customsort, 0, true, true, -1},
                  {kwcluster_category, 0, false, true, -1},
                  {unknown, 0, true, false, -1}},
                 "clusters");

    TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
    // The database is given the address of the statistics list, and the associate list that of the
    // database. Declared in this order, each one outlives the list built on it.
    TKWDBList db(nullptr, &stats);
    // The reversed alphabetical kind isn't flagged as alphabetical, yet it gets no tie-break, just
    // like the plain word kind.
    ExpectShapes(db,
                 {{kwdb_KW, 0, true, true, -1},
                  {kwdb_reverse_alphabetical, 0, false, true, -1},
                  {kwdb_N_Texts, 1, false, true, kwdb_KW},
                  {kwdb_n_associates, 1, false, true, kwdb_KW},
                  {kwdb_associates, 1, false, true, kwdb_KW},
                  {kwdb_overall_freq, 1, false, true, kwdb_KW},
                  {kwdb_category, 1, false, true, kwdb_KW},
                  {unknown, 1, false, false, kwdb_KW}},
                 "database");

    TKWDBAssociateList associates(&db);
    ExpectShapes(associates,
                 {{KWDB_ass_by_word, 0, true, true, -1},
                  {kwdb_ass_reverse_alphabetical, 0, false, true, -1},
                  {KWDB_ass_by_texts, 1, false, true, KWDB_ass_by_word},
                  {KWDB_ass_by_strength, 1, false, true, KWDB_ass_by_word},
                  {KWDB_ass_by_category, 1, false, true, KWDB_ass_by_word},
                  {unknown, 1, false, false, KWDB_ass_by_word}},
                 "associates");
}

TEST_F(KWListSortsTest, ACustomOrderTakesTheWordsPlaceOnEveryLevel)
{
    // Words tie on frequency and hits, so level 1 decides.
    TKWClusterList clusters(nullptr);
    // Added out of alphabetical order with the same frequency 2, so the expected order can only
    // come from level 1.
    for (const char *c : {"a b", "c d", "b c"})
        clusters.Add(CreateEntry<TKWLinkClusterEntry>(&clusters, true, TKWLinkClusterRec{QString::fromLatin1(c), 2}));
    TKWPlotList plots(nullptr);
    TKWLinkList links(nullptr, &plots);
    for (const char *w : {"a", "c", "b"}) {
        TKWLink_entry_rec d;
        d.w = QString::fromLatin1(w);
        d.hits = 4;
        links.Add(CreateEntry<TKWLinkEntry>(&links, true, d));
    }
    const auto clusterOrder = [&] {
        QStringList order;
        for (int32_t i = 0; i < clusters.Count(); ++i)
            order << clusters.ClusterData(i).cluster;
        return order;
    };
    const auto linkOrder = [&] {
        QStringList order;
        for (int32_t i = 0; i < links.Count(); ++i)
            order << links.LinkData(i).w;
        return order;
    };
    // SetSort runs through a callback on the concrete list, the other steps through the base
    // class. The direction is set after the kind, so the result doesn't hang on the direction
    // SetSort leaves, and the sort covers rows 0 to Count() - 1.
    const auto sort = [](TMVBaseList &list, uint8_t kind, auto setSort) {
        setSort(kind);
        list.SetSortLevelAscends(0, true);
        list.DoASort(-1, 0, list.Count() - 1, false);
    };
    const auto sortClusters = [&](uint8_t kind) { sort(clusters, kind, [&](uint8_t k) { clusters.SetSort(k); }); };
    const auto sortLinks = [&](uint8_t kind) { sort(links, kind, [&](uint8_t k) { links.SetSort(k); }); };

    sortClusters(kwcluster_freq);
    EXPECT_EQ(clusterOrder(), (QStringList{"a b", "b c", "c d"}));
    EXPECT_EQ(clusters.fcurrentsort[1], kwcluster_cluster);
    sortLinks(kwlink_hits);
    EXPECT_EQ(linkOrder(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(links.fcurrentsort[1], kwlink_KW);

    // Ranks c before b before a, the opposite of the alphabet, so the two orders can't be mistaken
    // for each other. The rows are sorted again below before the new order is checked.
    clusters.SetCustomSorting(QStringLiteral("c b a"));
    links.SetCustomSorting(QStringLiteral("c b a"));
    sortClusters(kwcluster_freq);
    // The frequencies still tie, and level 1 now ranks the clusters by the custom order: "c d", "b
    // c", "a b" follow their first words c, b, a.
    EXPECT_EQ(clusterOrder(), (QStringList{"c d", "b c", "a b"}));
    EXPECT_EQ(clusters.fcurrentsort[0], kwcluster_freq);
    EXPECT_EQ(clusters.fcurrentsort[1], kwcluster_customsort);
    // Asking for the word kind now yields the custom kind on level 0. The rows already stand in
    // this order from the sort before, so it is PrincipalSort() that shows the exchange.
    sortClusters(kwcluster_cluster);
    EXPECT_EQ(clusterOrder(), (QStringList{"c d", "b c", "a b"}));
    EXPECT_EQ(clusters.PrincipalSort(), kwcluster_customsort);
    sortLinks(kwlink_hits);
    EXPECT_EQ(linkOrder(), (QStringList{"c", "b", "a"}));
    // Hits stay on level 0 for the links as well; only the word kind behind them is exchanged.
    EXPECT_EQ(links.fcurrentsort[1], kwlink_customsort);
    sortLinks(kwlink_KW);
    EXPECT_EQ(linkOrder(), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(links.PrincipalSort(), kwlink_customsort);
}
