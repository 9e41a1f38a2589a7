/*
 * Checks the list of key-word clusters: how the gap between two words is written, how a cluster
 * turns into a search word, the bytes of a stored row, and sorting and display. The fixture makes
 * a fresh list for every test, and its Add and Clusters helpers fill that list and read it back in
 * its current order.
 */
#include "corpus/kw_cluster_list.h"

#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kwtest;

namespace {

class KWClusterListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        list = std::make_unique<TKWClusterList>(nullptr);
        SetHeadings(*list, {true, false, true});
    }
    void TearDown() override { SetAllDefaults(); }

    void Add(const QString &cluster, int32_t freq)
    {
        list->Add(CreateEntry<TKWLinkClusterEntry>(list.get(), true, TKWLinkClusterRec{cluster, freq}));
    }
    QStringList Clusters() const
    {
        QStringList c;
        for (int32_t i = 0; i < list->Count(); ++i)
            c << list->ClusterEntry(i)->data.cluster;
        return c;
    }

    std::unique_ptr<TKWClusterList> list;
};

}  // namespace

TEST_F(KWClusterListTest, ClusterTextByDistanceAndAsSearchWord)
{
    // A distance of n gives n - 1 dots in the brackets, and each dot becomes one star in the
    // search word. Distance 3 gives "A [..] B" and then "A * * B", while neighbours at distance 1
    // get no brackets.
    struct Case {
        int32_t distance;
        QString cluster;
        QString searchWord;
    };
    const std::vector<Case> cases = {
        {1, "A B", "A B"},
        {2, "A [.] B", "A * B"},
        {3, "A [..] B", "A * * B"},
        {5, "A [....] B", "A * * * * B"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TKWClusterList::ClusterFormattedByDistance("A", "B", c.distance), c.cluster) << c.distance;
        EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW(c.cluster), c.searchWord) << c.distance;
    }
    EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW("NEW YORK [.] CITY"), QStringLiteral("NEW YORK * CITY"));
    EXPECT_EQ(TKWClusterList::ClusterAsConcordanceSW("no gap here"), QStringLiteral("no gap here"));
}

TEST_F(KWClusterListTest, RowIsAStoredStringAndItsFrequency)
{
    TKWLinkClusterEntry entry(list.get(), true, TKWLinkClusterRec{"A [..] B", 6});
    const QByteArray saved = Bytes([&](QIODevice &d) { return entry.SaveToStream(d, true); });
    EXPECT_EQ(saved.toHex(), TBytes().str(QStringLiteral("A [..] B")).i32(6).bytes.toHex());
    TKWLinkClusterEntry back(list.get(), true);
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d, true); }));
    EXPECT_EQ(back.data.cluster, QStringLiteral("A [..] B"));
    EXPECT_EQ(back.data.freq, 6);
    // The cuts leave nothing, part of the string, the whole string without its frequency (size -
    // 4), and a frequency that lacks one byte (size - 1). A row has to be complete to be read.
    for (int cut : {0, 3, 6, int(saved.size()) - 4, int(saved.size()) - 1}) {
        TKWLinkClusterEntry shortRow(list.get(), true);
        EXPECT_FALSE(ReadBack(saved.left(cut), [&](QIODevice &d) { return shortRow.ReadFromStream(d, true); }))
            << cut;
    }
}

TEST_F(KWClusterListTest, ListRoundTripAndSorts)
{
    Add("c d", 2);
    Add("a b", 5);
    Add("b [.] c", 2);
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    TKWClusterList back(nullptr);
    ASSERT_TRUE(savedlist::ReadInto(back, saved));
    ASSERT_EQ(back.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.ClusterData(i).cluster, list->ClusterData(i).cluster);
        EXPECT_EQ(back.ClusterData(i).freq, list->ClusterData(i).freq);
    }

    // By falling frequency "a b" with 5 comes first. The other two both have 2 and fall back on
    // the alphabet, so "b [.] c" precedes "c d" although it was added later.
    list->SetSort(kwcluster_freq);
    list->SetSortLevelAscends(0, false);
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Clusters(), (QStringList{"a b", "b [.] c", "c d"}));
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Clusters(), (QStringList{"a b", "b [.] c", "c d"}));
    // Both sorts give the same order for these rows, so the principal sort is what shows that the
    // list changed to the alphabetical one.
    EXPECT_EQ(list->PrincipalSort(), kwcluster_cluster);

    EXPECT_EQ(Cell(*list, kwclustercol_cluster, 1).Text, QStringLiteral("b [.] c"));
    EXPECT_FLOAT_EQ(Cell(*list, kwclustercol_freq, 0).Value, 5.0f);
    // Row numbers are shown from 1, so row index 2 gives 3.
    EXPECT_FLOAT_EQ(list->NumericalData(kwclustercol_N, 2), 3.0f);
}
