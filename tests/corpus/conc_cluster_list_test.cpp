/*
 * Checks cluster entries, the list that owns them and the tree that counts them. Entries are built
 * against a list, whose version number decides how many fields a row is read with, so the tests
 * set that number before they read raw bytes. Whole lists go out through SaveToStream and come
 * back into a second, fresh list. The tree takes texts one by one through AddCluster, and its
 * fFreqList and max_found are looked at after Traverse.
 */
#include "concordance_fixture.h"

#include "corpus/conc_cluster_list.h"
#include "corpus/tree_seed_words.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

std::unique_ptr<TConcordanceClusterList> ClusterList()
{
    return std::make_unique<TConcordanceClusterList>(&EntryClassOf<TConcordanceClusterEntry>, 0, true, 1252, 0x0409);
}

TClusterEntryRec Cluster(const QString &text, int32_t freq, int32_t length = 0, const QString &related = QString())
{
    TClusterEntryRec d;
    d.line = text;
    d.frequency = freq;
    d.cluster_length = length;
    d.related_line = related;
    return d;
}

bool ReadCluster(TConcordanceClusterEntry &e, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return e.ReadFromStream(in.device(), true);
}

// Texts are joined untrimmed, so blanks at the edges of a cluster stay visible in the expected
// order.
QString Order(TConcordanceClusterList &list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.ClusterData(i).line;
    return texts.join(QLatin1Char('|'));
}

}  // namespace

TEST(ClusterEntry, SavesFrequencyTextLengthAndRelatedLine)
{
    auto list = ClusterList();
    auto e = CreateEntry<TConcordanceClusterEntry>(list.get(), true, Cluster(QStringLiteral("a b"), 4, 2, QStringLiteral("x")));
    TBytes want;
    // Field order on disk: frequency, text, cluster length, related text. The last two are what
    // version 11 rows have and version 10 rows lack.
    want.i32(4).str(QStringLiteral("a b")).i32(2).str(QStringLiteral("x"));
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    EXPECT_EQ(saved, want.bytes);

    list->SetVersionNumber(11);
    auto back = CreateEntry<TConcordanceClusterEntry>(list.get(), true);
    ASSERT_TRUE(ReadCluster(*back, saved));
    EXPECT_EQ(back->data.frequency, 4);
    EXPECT_EQ(back->data.line, QStringLiteral("a b"));
    EXPECT_EQ(back->data.cluster_length, 2);
    EXPECT_EQ(back->data.related_line, QStringLiteral("x"));
    // Each proper prefix of the row, from no bytes up to one byte short, must be refused, so a cut
    // file can't pass as a row with missing fields.
    for (int cut = 0; cut < saved.size(); ++cut)
        EXPECT_FALSE(ReadCluster(*back, saved.left(cut))) << cut;

    // The same entry still holds length 2 from the read above. A version 10 row has no length
    // field, so the read must put it back to 0 rather than leave the old value.
    list->SetVersionNumber(10);
    TBytes old;
    old.i32(7).str(QStringLiteral("c d e"));
    ASSERT_TRUE(ReadCluster(*back, old.bytes));
    EXPECT_EQ(back->data.frequency, 7);
    EXPECT_EQ(back->data.line, QStringLiteral("c d e"));
    EXPECT_EQ(back->data.cluster_length, 0);
}

TEST(ClusterList, SavesAsVersionElevenAtLeast)
{
    auto list = ClusterList();
    // A list marked 10 is raised to at least 11 by saving. Were the old number written, the reader
    // would skip the length and the 2 checked below would be lost.
    list->SetVersionNumber(10);
    list->Add(CreateEntry<TConcordanceClusterEntry>(list.get(), true, Cluster(QStringLiteral("a b"), 2, 2)));
    QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    EXPECT_GE(list->GetVersionNumber(), 11);
    auto back = ClusterList();
    TReadStream in(saved);
    ASSERT_TRUE(back->ReadFromStream(in.device()));
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->ClusterData(0).cluster_length, 2);
}

TEST(ClusterList, LengthsSortsAndCustomOrder)
{
    auto list = ClusterList();
    list->Add(CreateEntry<TConcordanceClusterEntry>(list.get(), true, Cluster(QStringLiteral(" a b c "), 1)));
    list->Add(CreateEntry<TConcordanceClusterEntry>(list.get(), true, Cluster(QStringLiteral("b"), 3)));
    list->Add(CreateEntry<TConcordanceClusterEntry>(list.get(), true, Cluster(QStringLiteral("c d"), 2)));
    // Lengths are counted in words from the text: " a b c " gives 3 despite its outer blanks, and
    // "b" gives 1.
    list->SetClusterLengths();
    EXPECT_EQ(list->ClusterData(0).cluster_length, 3);
    EXPECT_EQ(list->ClusterData(1).cluster_length, 1);

    list->SetSort(cs_by_frequency);
    EXPECT_FALSE(list->SortLevelAscends(0));
    // Frequency starts out descending, so 3, 2, 1 puts "b" first. The range is inclusive, hence
    // Count() - 1.
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(Order(*list), QStringLiteral("b|c d| a b c "));
    // The user turns the order round; choosing the same key keeps it.
    list->SetSortLevelAscends(0, true);
    list->SetSort(cs_by_frequency);
    EXPECT_TRUE(list->SortLevelAscends(0));

    list->SetSort(cs_by_cluster);
    // With no custom strings set the check leaves the chosen key alone; once the strings are
    // filled in, the same call switches to the custom sort.
    list->CheckCustomSortLevels();
    EXPECT_EQ(list->CurrentSort(), cs_by_cluster);
    list->CustomSortStringList = QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    list->CheckCustomSortLevels();
    EXPECT_EQ(list->CurrentSort(), cs_customsort);
}

TEST(ClusterTree, MinimumFrequencyCaseAndSeeds)
{
    // The minimum is 2. "the cat" is added three times, "The cat" twice and "a dog" once, so two
    // entries remain: case keeps the first two apart, and the dog is dropped. The list runs in
    // text order, capital first, not by frequency: the count of 2 precedes the 3.
    TConcordanceClusterTree tree(2, true);
    tree.AddCluster(QStringLiteral("the cat"), 2);
    tree.AddCluster(QStringLiteral("the cat"), 2);
    tree.AddCluster(QStringLiteral("The cat"), 2);
    tree.AddCluster(QStringLiteral("The cat"), 2);
    tree.AddCluster(QStringLiteral("the cat"), 2);
    tree.AddCluster(QStringLiteral("a dog"), 2);
    tree.Traverse();
    ASSERT_EQ(tree.fFreqList.size(), 2u);
    EXPECT_EQ(tree.fFreqList[0]->data.line, QStringLiteral("The cat"));
    EXPECT_EQ(tree.fFreqList[1]->data.frequency, 3);
    EXPECT_EQ(tree.max_found, 3);

    TConcordanceClusterTree once(2, true);
    once.AddCluster(QStringLiteral("solo"), 1);
    once.Traverse();
    EXPECT_TRUE(once.fFreqList.empty());
    // The highest count includes clusters under the minimum, so it can be 1 while the list is
    // empty.
    EXPECT_EQ(once.max_found, 1);

    // Even with a minimum of 0, only the cluster that was added may be listed; a node that no
    // AddCluster call counted would break the size check.
    TConcordanceClusterTree open(0, true);
    open.AddCluster(QStringLiteral("x y"), 2);
    open.Traverse();
    ASSERT_EQ(open.fFreqList.size(), 1u);
    EXPECT_EQ(open.fFreqList[0]->data.line, QStringLiteral("x y"));
}

TEST(ClusterList, AfterConvertingToUnicodeTheTextsAreSavedAsUtf16)
{
    const QString text = QStringLiteral(u"caf\u00e9 au lait");
    // Built as an 8-bit list, unlike the helper's, so that the conversion has something to change.
    auto list = std::make_unique<TConcordanceClusterList>(&EntryClassOf<TConcordanceClusterEntry>, 0, false, 1252,
                                                          0x0409);
    list->Add(CreateEntry<TConcordanceClusterEntry>(list.get(), false, Cluster(text, 2, 3)));
    const QByteArray eightBit = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    // In code page 1252 the é is the single byte E9.
    EXPECT_TRUE(eightBit.contains(TBytes().ansi("caf\xe9 au lait").bytes));
    // Converting must switch both the list and the entries it already holds, and leave the texts
    // equal; a row still flagged 8-bit would be written in the wrong form.
    list->ConvertToUnicode();
    EXPECT_TRUE(list->OperatingInUnicode());
    EXPECT_TRUE(list->GetEntry(0)->StoresUnicode());
    EXPECT_EQ(list->ClusterData(0).line, text);
    const QByteArray wide = Written([&](QIODevice &s) { EXPECT_TRUE(list->SaveToStream(s)); });
    EXPECT_TRUE(wide.contains(TBytes().str(text).bytes));
    auto back = ClusterList();
    TReadStream in(wide);
    ASSERT_TRUE(back->ReadFromStream(in.device()));
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->ClusterData(0).line, text);
}
