/*
 * Checks the key-word link list from stored bytes up to displayed cells and sort order. Each test
 * starts from six plots and an empty link list built on them; the links of a row are zero-based
 * row numbers into those plots. The stream tests work on single rows, comparing saved bytes with
 * hand-written ones and reading them back, while the cell and sort tests first fill the list
 * through Add. Changing the order of the six words therefore changes the expected texts and one of
 * the sort orders.
 */
#include "corpus/kw_link_list.h"

#include "corpus/kw_plot_list.h"
#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kwtest;

namespace {

// Links and strengths run in parallel and a stored row holds one count for both, so callers give
// lists of equal length.
TKWLink_entry_rec Link(const QString &word, int32_t hits, QList<int32_t> links, QList<int32_t> strengths)
{
    TKWLink_entry_rec d;
    d.w = word;
    d.hits = hits;
    d.integer_links = std::move(links);
    d.integer_strengths = std::move(strengths);
    return d;
}

class KWLinkListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        plots = std::make_unique<TKWPlotList>(nullptr);
        // The place in this list is the link number: 2 stands for "two" and 5 for "five", while 6
        // and above point past the plots.
        for (const char *w : {"zero", "one", "two", "three", "four", "five"}) {
            TKWPlot_entry_rec d;
            d.w = QString::fromLatin1(w);
            plots->Add(CreateEntry<TKWPlotEntry>(plots.get(), true, d, false));
        }
        links = std::make_unique<TKWLinkList>(nullptr, plots.get());
        // N, word, number of links, hits, linked words.
        SetHeadings(*links, {true, false, true, true, false});
    }
    void TearDown() override { SetAllDefaults(); }

    void Add(const TKWLink_entry_rec &d) { links->Add(CreateEntry<TKWLinkEntry>(links.get(), true, d)); }
    QStringList Words() const
    {
        QStringList w;
        for (int32_t i = 0; i < links->Count(); ++i)
            w << links->LinkEntry(i)->data.w;
        return w;
    }

    // Declared before links because members are destroyed in reverse order: the link list was
    // given this raw pointer and has to go first.
    std::unique_ptr<TKWPlotList> plots;
    std::unique_ptr<TKWLinkList> links;
};

}  // namespace

TEST_F(KWLinkListTest, RowStoresNegativeHitsTheWordTheLinksAndTheStrengths)
{
    TKWLinkEntry entry(links.get(), true, Link("cat", 12, {3, 7}, {5, 2}));
    const QByteArray saved = Bytes([&](QIODevice &d) { return entry.SaveToStream(d, true); });
    // The minus sign on the hits marks a row that carries strengths: 12 is stored as -12, then the
    // word, the count 2, the links 3 and 7 and the strengths 5 and 2.
    const QByteArray expected =
        TBytes().i32(-12).str(QStringLiteral("cat")).i32(2).i32(3).i32(7).i32(5).i32(2).bytes;
    EXPECT_EQ(saved.toHex(), expected.toHex());
    // The sign is turned in the stream only; the record in memory keeps 12.
    EXPECT_EQ(entry.data.hits, 12);

    TKWLinkEntry back(links.get(), true);
    qint64 end = 0;
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d, true); }, &end));
    EXPECT_EQ(end, saved.size());
    EXPECT_EQ(back.data.hits, 12);
    EXPECT_EQ(back.data.w, QStringLiteral("cat"));
    EXPECT_EQ(back.data.integer_links, (QList<int32_t>{3, 7}));
    EXPECT_EQ(back.data.integer_strengths, (QList<int32_t>{5, 2}));
}

TEST_F(KWLinkListTest, PositiveStoredHitsCarryNoStrengths)
{
    // The trailing 99 belongs to whatever follows the row. Taking strengths from a row with
    // positive hits would swallow it, so the read must end four bytes before the end.
    const QByteArray old = TBytes().i32(12).str(QStringLiteral("cat")).i32(2).i32(3).i32(7).i32(99).bytes;
    TKWLinkEntry back(links.get(), true);
    qint64 end = 0;
    ASSERT_TRUE(ReadBack(old, [&](QIODevice &d) { return back.ReadFromStream(d, true); }, &end));
    EXPECT_EQ(end, old.size() - 4);
    EXPECT_EQ(back.data.hits, 12);
    EXPECT_EQ(back.data.integer_links, (QList<int32_t>{3, 7}));
    // Missing strengths are filled with zeros, so there is still one per link.
    EXPECT_EQ(back.data.integer_strengths, (QList<int32_t>{0, 0}));
}

TEST_F(KWLinkListTest, RowWithoutHitsWritesNoStrengthsSoTheNextRowStillReads)
{
    // Zero can't carry the minus sign, so the reader expects no strengths here. The strength 4 has
    // to be dropped on saving, or it would be read as the hits of row "b".
    TKWLinkEntry none(links.get(), true, Link("a", 0, {1}, {4}));
    TKWLinkEntry next(links.get(), true, Link("b", 2, {0}, {3}));
    const QByteArray saved =
        Bytes([&](QIODevice &d) { return none.SaveToStream(d, true) && next.SaveToStream(d, true); });
    EXPECT_EQ(saved.toHex(), TBytes()
                                 .i32(0)
                                 .str(QStringLiteral("a"))
                                 .i32(1)
                                 .i32(1)
                                 .i32(-2)
                                 .str(QStringLiteral("b"))
                                 .i32(1)
                                 .i32(0)
                                 .i32(3)
                                 .bytes.toHex());
    TKWLinkEntry first(links.get(), true);
    TKWLinkEntry second(links.get(), true);
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) {
        return first.ReadFromStream(d, true) && second.ReadFromStream(d, true);
    }));
    EXPECT_EQ(second.data.w, QStringLiteral("b"));
    EXPECT_EQ(second.data.integer_strengths, (QList<int32_t>{3}));
}

TEST_F(KWLinkListTest, BadRowsFail)
{
    const QByteArray whole = TBytes().i32(-12).str(QStringLiteral("cat")).i32(2).i32(3).i32(7).i32(5).i32(2).bytes;
    for (int cut : {0, 3, 4, 9, 14, 18, 22, int(whole.size()) - 1}) {
        TKWLinkEntry back(links.get(), true);
        EXPECT_FALSE(ReadBack(whole.left(cut), [&](QIODevice &d) { return back.ReadFromStream(d, true); })) << cut;
    }
    // Only 8 bytes follow the count: -1 is no length, and 1 << 30 links would need 4 GiB, so both
    // rows must be refused.
    for (int32_t count : {-1, 1 << 30}) {
        const QByteArray bad = TBytes().i32(-1).str(QStringLiteral("x")).i32(count).i32(0).i32(0).bytes;
        TKWLinkEntry back(links.get(), true);
        EXPECT_FALSE(ReadBack(bad, [&](QIODevice &d) { return back.ReadFromStream(d, true); })) << count;
    }
}

TEST_F(KWLinkListTest, LinkedWordsRunFromTheLastLink)
{
    Add(Link("cat", 4, {2, 5}, {3, 1}));
    Add(Link("dog", 2, {9, 1}, {1, 1}));
    Add(Link("emu", 1, {}, {}));
    EXPECT_EQ(Cell(*links, kwlinkcol_linked_words, 0).Text, QStringLiteral("five,two"));
    // A link past the plot list leaves only its separator.
    EXPECT_EQ(Cell(*links, kwlinkcol_linked_words, 1).Text, QStringLiteral("one,"));
    EXPECT_TRUE(Cell(*links, kwlinkcol_linked_words, 2).Text.isEmpty());
    EXPECT_EQ(Cell(*links, kwlinkcol_word, 0).Text, QStringLiteral("cat"));
    EXPECT_FLOAT_EQ(Cell(*links, kwlinkcol_links, 0).Value, 2.0f);
    EXPECT_FLOAT_EQ(Cell(*links, kwlinkcol_hits, 1).Value, 2.0f);
    // Column N counts from 1, so row index 2 gives 3.
    EXPECT_FLOAT_EQ(links->NumericalData(kwlinkcol_N, 2), 3.0f);
    EXPECT_FLOAT_EQ(links->NumericalData(kwlinkcol_links, 2), 0.0f);
}

TEST_F(KWLinkListTest, SortsWithTheWordAsSecondLevel)
{
    Add(Link("d", 3, {1}, {1}));
    Add(Link("b", 5, {4, 1}, {1, 1}));
    Add(Link("c", 3, {2, 1}, {1, 1}));
    Add(Link("a", 5, {}, {}));
    struct Case {
        uint8_t kind;
        bool ascending;
        QStringList order;
    };
    // Ties fall back to the ascending word even when level 0 descends: a and b share 5 hits, c and
    // d share 3. The first-word kind takes the front link, 4 for b, although the cell text starts
    // from the last one.
    const std::vector<Case> cases = {
        {kwlink_hits, false, {"a", "b", "c", "d"}},
        {kwlink_nLinks, false, {"b", "c", "d", "a"}},
        // First linked words: d "one", b "four", c "two", a none.
        {kwlink_first_word, true, {"a", "b", "d", "c"}},
        {kwlink_KW, true, {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        links->SetSort(c.kind);
        links->SetSortLevelAscends(0, c.ascending);
        links->DoASort(-1, 0, links->Count() - 1, false);
        EXPECT_EQ(Words(), c.order) << int(c.kind);
    }
}
