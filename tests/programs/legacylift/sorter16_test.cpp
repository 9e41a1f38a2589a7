/*
 * Checks the old sort lists for collocates and for concordance lines. The collocate tests fill the
 * frequency slots with known numbers, so that a total or sort value tells which slots were read,
 * and then sort by such values. The line tests build records with a key position, a source place
 * or a tag and let Resort order them by the three kinds in the list's sort array. Both also check
 * the limits: horizons and positions out of range, and which lists free their entries.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/sorter16.h"

#include <cstring>
#include <memory>

namespace {

class OldCollocates : public LegacyTest {};
class OldLineSorting : public LegacyTest {};

int collocDeaths = 0;

// Counts its own end, so that a test can see whether a list or the test itself freed the entry.
class CountedColloc : public TCollocHolder {
public:
    using TCollocHolder::TCollocHolder;
    ~CountedColloc() override { ++collocDeaths; }
};

// Slot k holds k + 1.
colloc_rec countingRecord(const QByteArray &word)
{
    colloc_rec r;
    for (int k = 0; k < colloc_slots; ++k)
        r.indiv_freq[size_t(k)] = k + 1;
    r.w = word;
    return r;
}

// The expected total of slots first to last, both included, in a countingRecord: sumOf(26, 29) is
// 27 + 28 + 29 + 30 = 114. A sum therefore names its range.
int32_t sumOf(int first, int last)
{
    int32_t sum = 0;
    for (int k = first; k <= last; ++k)
        sum += k + 1;
    return sum;
}

TEST_F(OldCollocates, TotalsOverTheHorizons)
{
    const TCollocHolder entry(countingRecord("THE"));
    struct Case {
        int16_t left, right;
        int32_t l, r;
    };
    // The left side runs back from slot 25 and the right side on from slot 26. A left horizon of 5
    // reads 21 to 25 and a right horizon of 4 reads 26 to 29. Negative horizons read nothing, and
    // the 16-bit extremes must not wrap round.
    const Case cases[] = {
        {5, 4, sumOf(21, 25), sumOf(26, 29)},
        {0, 0, 0, 0},
        {25, 25, sumOf(1, 25), sumOf(26, 50)},
        // Horizons beyond the slots read only the slots there are.
        {40, 40, sumOf(0, 25), sumOf(26, 51)},
        {-3, -3, 0, 0},
        {32767, -32768, sumOf(0, 25), 0},
    };
    for (const Case &c : cases) {
        const TCollocSortList list(concordancer_tool, {c.left, c.right});
        EXPECT_EQ(list.ComputeLTotal(entry), c.l) << c.left;
        EXPECT_EQ(list.ComputeRTotal(entry), c.r) << c.right;
        // The whole total doesn't depend on the horizons: it takes slots 0 to 49 and leaves out 50
        // and 51.
        EXPECT_EQ(list.ComputeTotal(entry), sumOf(0, 49));
    }
}

TEST_F(OldCollocates, SortKeysForConcordancesAndOtherTools)
{
    const TCollocHolder entry(countingRecord("THE"));
    const TCollocSortList conc(concordancer_tool, {5, 4});
    // Another tool number, for which a kind from 1 to 52 simply reads slot kind - 1, which holds
    // the kind's own number.
    const TCollocSortList other(5, {5, 4});
    const int32_t left = sumOf(21, 25);
    const int32_t right = sumOf(26, 29);
    struct Case {
        int16_t kind;
        int32_t concValue, otherValue;
    };
    // With a left horizon of 5, kinds 3 to 7 fall on slots 21 to 25 and kinds from 9 on slots from
    // 26. Kind 8 stands between the two sides and is slot 51 less both totals: 52 - 120 - 114 =
    // -182. A slot that doesn't exist gives 0.
    const Case cases[] = {
        {1, left, 1},
        {2, right, 2},
        {52, 52, 52},
        {53, 0, sumOf(0, 49)},             // slot 53 + 22 - 5 = 70 does not exist
        {8, 52 - left - right, 8},         // left + 3
        {9, 9 + 22 - 5 + 1, 9},            // above left + 3
        {30, 30 + 22 - 5 + 1, 30},
        {3, 3 + 23 - 5 + 1, 3},            // below left + 3
        {7, 7 + 23 - 5 + 1, 7},
        {0, 0 + 23 - 5 + 1, 0},            // slot -1 for other tools
        {-5, -5 + 23 - 5 + 1, 0},
        {100, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(conc.SortValue(entry, c.kind), c.concValue) << c.kind;
        EXPECT_EQ(other.SortValue(entry, c.kind), c.otherValue) << c.kind;
    }
}

TEST_F(OldCollocates, SortingByWordsAndByValues)
{
    TCollocSortList list(concordancer_tool, {5, 4});
    const QByteArray words[] = {"of", "The", "and", "a"};
    const int32_t counts[] = {7, 3, 9, 1};
    for (int i = 0; i < 4; ++i) {
        colloc_rec r;
        r.w = words[i];
        // Slot 25 lies inside the left horizon, so the count is also the left total that
        // colloc_sort_left goes by.
        r.indiv_freq[25] = counts[i];  // kind 8 gives slot 51 - L - R = -count
        r.indiv_freq[51] = 0;
        list.Add(new TCollocHolder(r));
    }
    auto wordAt = [&list](int i) { return dynamic_cast<TCollocHolder *>(list.Items(i))->dados.w; };
    // One kind on all three levels, so a single key decides the order.
    list.this_sort = {colloc_sort_words, colloc_sort_words, colloc_sort_words};
    list.Resort(0, list.Count() - 1);
    EXPECT_EQ(wordAt(0), QByteArray("The"));  // exact bytes: capitals first
    EXPECT_EQ(wordAt(1), QByteArray("a"));
    EXPECT_EQ(wordAt(2), QByteArray("and"));
    EXPECT_EQ(wordAt(3), QByteArray("of"));
    list.this_sort = {colloc_sort_left, colloc_sort_left, colloc_sort_left};
    list.Resort(0, list.Count() - 1);
    // Left totals rising: 1 for "a" up to 9 for "and".
    EXPECT_EQ(wordAt(0), QByteArray("a"));
    EXPECT_EQ(wordAt(3), QByteArray("and"));
    list.this_sort = {8, 8, 8};
    list.Resort(0, list.Count() - 1);
    // Kind 8 gives the negative count, so the order turns round: -9 for "and" comes first and -1
    // for "a" last.
    EXPECT_EQ(wordAt(0), QByteArray("and"));
    EXPECT_EQ(wordAt(3), QByteArray("a"));
}

TEST_F(OldCollocates, OnlyConcordanceListsFreeTheirEntries)
{
    collocDeaths = 0;
    // The test owns these entries. The list sits in an inner block so that it is gone before they
    // are freed.
    std::vector<std::unique_ptr<CountedColloc>> owned;
    {
        TCollocSortList other(7, {5, 5});
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<CountedColloc>(countingRecord("w")));
            other.Add(owned.back().get());
        }
    }
    EXPECT_EQ(collocDeaths, 0);
    owned.clear();
    EXPECT_EQ(collocDeaths, 3);
    {
        // With the concordance tool the list is the owner, so its entries come from a bare new and
        // must not be deleted elsewhere.
        TCollocSortList conc(concordancer_tool, {5, 5});
        conc.Add(new CountedColloc(countingRecord("x")));
        conc.Add(new CountedColloc(countingRecord("y")));
    }
    EXPECT_EQ(collocDeaths, 5);
}

// Makes a line whose centre key starts at the given offset. A text longer than the line field is
// cut to it, and the caller owns the result until it is added to a list.
TConcHolder *lineWith(const QByteArray &text, int16_t centre)
{
    conc_rec r;
    std::memcpy(r.line.data(), text.constData(), size_t(std::min<qsizetype>(text.size(), conc_line_length)));
    r.order[_centre] = centre;
    return new TConcHolder(r);
}

QByteArray centreOf(const TConcList &list, int i)
{
    const auto *holder = dynamic_cast<TConcHolder *>(list.Items(i));
    // Reads the line up to its first zero byte and drops the three characters in front of the key.
    return QByteArray(reinterpret_cast<const char *>(holder->data.line.data())).mid(3);
}

TEST_F(OldLineSorting, StoredKeysSortAsCaseFoldedBytes)
{
    // The expected order is that of `LC_ALL=C sort -f` on the keys.
    const QByteArray expected[] = {"Apple pie", "apple Tart", "banana split", "cherry 7", "date 2024", "ELDER",
                                   "fig? no", "Kiwi and lime", "kiwi and lime juice!", "mango 12", "Mango 3",
                                   "zebra", "Zebra crossing"};
    // A permutation of the places 0 to 12, so each key is added once and none starts in its final
    // place by a plan the sort could profit from.
    const int shuffled[] = {7, 2, 12, 0, 10, 5, 9, 1, 11, 3, 8, 6, 4};
    TConcList list(English, Western);
    for (int i : shuffled)
        list.Add(lineWith("xx " + expected[i], 3));
    // Case doesn't count but digits go as characters: "mango 12" stands before "Mango 3" because 1
    // comes before 3.
    list.sort = {_centre, _centre, _centre};
    list.Resort(0, list.Count() - 1);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(centreOf(list, i), expected[i]) << i;
}

TEST_F(OldLineSorting, OnlyTwentyCharactersOfTheKeyCount)
{
    TConcList list(English, Western);
    // The letters a to t are the twenty that count. The B and A behind them are the only
    // difference, so the two keys are equal.
    TConcHolder *a = lineWith("...abcdefghijklmnopqrstB", 3);
    TConcHolder *b = lineWith("...abcdefghijklmnopqrstA", 3);
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(list.SortText(*a, _centre).size(), 20);
    list.SetKey1(a);
    EXPECT_TRUE(list.MainSortEqual(b));
}

TEST_F(OldLineSorting, OrderPositionsOutsideTheLineStayInside)
{
    TConcList list(English, Western);
    TConcHolder *full = lineWith(QByteArray(255, 'q'), 0);
    // Positions before the line, at its last letter, just past it and at both ends of the 16-bit
    // range. Each must still give a key of at most twenty characters.
    for (int16_t position : {int16_t(-5), int16_t(254), int16_t(255), int16_t(32767), int16_t(-32768)}) {
        full->data.order[_centre] = position;
        const QByteArray text = list.SortText(*full, _centre);
        EXPECT_LE(text.size(), 20) << position;
    }
    // The line was never added to a list, so the test frees it.
    delete full;
}

TEST_F(OldLineSorting, OriginalOrderAndTagOrder)
{
    TConcList list(English, Western);
    struct Line {
        int32_t filenum, where;
        QByteArray tag;
        bool held;
    };
    const Line lines[] = {{2, 5, "<b>", false}, {1, 9, "<C>", false}, {2, 1, "<speaker a>", true},
                          {1, 3, "<A>", false}};
    for (const Line &l : lines) {
        conc_rec r;
        r.filenum = l.filenum;
        // A tag can be kept outside the record: the first byte then carries a mark and the text
        // goes to the holder's constructor. LastTagText returns the text in both cases.
        r.where = l.where;
        if (l.held)
            r.last_tag[0] = last_tag_held_apart;
        else
            std::memcpy(r.last_tag.data(), l.tag.constData(), size_t(l.tag.size()));
        list.Add(new TConcHolder(r, l.held ? l.tag : QByteArray()));
    }
    auto at = [&list](int i) { return dynamic_cast<TConcHolder *>(list.Items(i)); };
    // The original order goes by file number first and by the place in the file second.
    list.sort = {_original, _original, _original};
    list.Resort(0, list.Count() - 1);
    const std::pair<int32_t, int32_t> original[] = {{1, 3}, {1, 9}, {2, 1}, {2, 5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(at(i)->data.filenum, original[i].first) << i;
        EXPECT_EQ(at(i)->data.where, original[i].second) << i;
    }
    list.sort = {_by_tag, _by_tag, _by_tag};
    list.Resort(0, list.Count() - 1);
    // Case is folded: in plain bytes "<C>" would come before "<b>". The tag held apart sorts among
    // the others.
    const QByteArray tags[] = {"<A>", "<b>", "<C>", "<speaker a>"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(LastTagText(*at(i)), tags[i]) << i;
}

TEST_F(OldLineSorting, EqualKeysAreOrderedByTheNextLevels)
{
    TConcList list(English, Western);
    struct Line {
        uint8_t categ;
        int32_t filenum, where;
        const char *tag;
    };
    const Line lines[] = {{2, 1, 5, "<b>"}, {1, 3, 0, "<z>"}, {2, 1, 5, "<a>"}, {2, 0, 9, "<c>"}, {1, 2, 2, "<y>"}};
    for (const Line &l : lines) {
        conc_rec r;
        r.categ = l.categ;
        r.filenum = l.filenum;
        r.where = l.where;
        std::memcpy(r.last_tag.data(), l.tag, std::strlen(l.tag));
        list.Add(new TConcHolder(r));
    }
    // The category goes first, so y and z lead, and file 2 comes before file 3. In category 2, c
    // leads with file 0. The lines a and b agree in category, file and place, so the tag decides.
    list.sort = {_number, _original, _by_tag};
    list.Resort(0, list.Count() - 1);
    const QByteArray expected[] = {"<y>", "<z>", "<c>", "<a>", "<b>"};
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(LastTagText(*dynamic_cast<TConcHolder *>(list.Items(i))), expected[i]) << i;
}

TEST_F(OldLineSorting, ANewListSortsByCentreThenLeftThenTag)
{
    const TConcList list(French, Western);
    EXPECT_EQ(list.sort, (std::array<uint8_t, 3>{_centre, _left1, _by_tag}));
    EXPECT_EQ(list.language, French);
}

}  // namespace
