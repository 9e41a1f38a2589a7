/*
 * Checks a word list against expected orders, cell values and stream bytes: how it sorts, ranks by
 * frequency, joins lemmas, finds words, and is saved and read back. Most tests build a small list
 * with MakeList, whose entries stay in the order given until a test sorts them, so expected
 * positions refer to that order first and to the sorted one afterwards. Faster paths (sorting by
 * keys, look-ups that carry a place along, reading runs of entries) are compared with a plainer
 * path over the same data. Defaults are set around each test because settings and the comparison
 * mode are shared by the whole process.
 */
#include "corpus/wordlist.h"

#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/binary_stream.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/tokvault.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using savedlist::TBytes;

namespace {

// One row of test input. The defaults let a test name just what matters to it: {"a", 5} is a word
// met 5 times in one text, with null QStrings for both affixes.
struct Word {
    Word(QString word, int32_t freq, int32_t texts = 1, QString pre = {}, QString suf = {})
        : w(std::move(word)), f(freq), n_files(texts), prefix(std::move(pre)), suffix(std::move(suf))
    {
    }
    QString w;
    int32_t f = 0;
    int32_t n_files = 1;
    QString prefix;
    QString suffix;
};

// Adds the words in the order given without sorting them, so a test can address an entry by its
// place in the vector until it calls a sort. The frequency order is computed once at the end,
// which makes the frequency view readable at once.
std::unique_ptr<TMVWordList> MakeList(const std::vector<Word> &words, bool unicode = true)
{
    auto list = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, nullptr, 0);
    list->SetUnicode(unicode);
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::WordList), 0, false));
    for (const Word &word : words) {
        TWordlist_entry_rec rec;
        rec.n_files = word.n_files;
        rec.f = word.f;
        if (unicode) {
            rec.w = TStoredWord::Wide(word.w);
            rec.prefix = TStoredWord::Wide(word.prefix);
            rec.suffix = TStoredWord::Wide(word.suffix);
        } else {
            // An 8-bit list can hold just what Latin-1 can encode, so words passed with unicode
            // false must stay within it; "é" becomes the single byte E9.
            rec.w = TStoredWord::Ansi(word.w.toLatin1());
            rec.prefix = TStoredWord::Ansi(word.prefix.toLatin1());
            rec.suffix = TStoredWord::Ansi(word.suffix.toLatin1());
        }
        list->Add(CreateEntry<TWordlistEntry>(list.get(), unicode, rec));
    }
    list->ComputeFrequencyOrder();
    return list;
}

// Goes through ToWideString so that wide and 8-bit entries can be compared with the same expected
// QStrings.
QString WordOf(const TMVWordList &list, int32_t i) { return list.WordlistEntry(i)->data.w.ToWideString(1252); }

QStringList WordsInListOrder(const TMVWordList &list)
{
    QStringList words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words << WordOf(list, i);
    return words;
}

QStringList WordsInFrequencyView(const TMVWordList &list)
{
    QStringList words;
    // Each element is a list position and its place in the vector is the rank: {1, 2, 0} means
    // that entry 1 is the most frequent.
    for (int32_t index : list.FrequencyNums())
        words << WordOf(list, index);
    return words;
}

QByteArray BaseStreamOf(TMVWordList &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The qualified call writes the base's part alone, without the sort kind and the frequency
    // order that the word list puts in front. Tests use the result as the expected tail of a full
    // save.
    EXPECT_TRUE(list.TMVBaseList::SaveToStream(buffer));
    return bytes;
}

QByteArray EntryBytes(TWordlistEntry &entry, bool unicode = true)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(entry.SaveToStream(buffer, unicode));
    return bytes;
}

// Reads one grid cell by a row counted from 0. The call also leaves gridKind behind as the list's
// current view, so later reads by row on the same list follow the view used last.
drawgrid_data_rec Cell(TMVWordList &list, int32_t column, int32_t displayRow, uint8_t gridKind)
{
    int32_t row = displayRow + 1;  // grid row 0 is the heading row
    return list.DrawgridDataRec(column, row, gridKind, true);
}

// Four words whose every sort key differs.
std::vector<Word> FourWords()
{
    return {
        {QStringLiteral("pear"), 4, 2, QStringLiteral("x"), QStringLiteral("s")},
        {QStringLiteral("Apple"), 9, 1, QStringLiteral("m"), QString()},
        {QStringLiteral("fig"), 2, 3, QStringLiteral("a"), QStringLiteral("z")},
        {QStringLiteral("banana"), 7, 4, QString(), QStringLiteral("k")},
    };
}

// A word list that sorts every level through its comparison routine, as
// word lists did before their alphabetical levels were sorted by keys.
class TRoutineSortedWordList : public TMVWordList {
public:
    TRoutineSortedWordList() : TMVWordList(&EntryClassOf<TWordlistEntry>, nullptr, 0) {}
    // Returning false tells the sort that no keys were made, and it then compares entries pair by
    // pair. The keys argument is left untouched.
    bool MakeSortKeys(uint8_t, int32_t, int32_t, TSortKeys &) override { return false; }
};

// Several hundred entries, in a fixed shuffled order, of a few words that
// tie in every way a collation can: the same word twice, with other
// affixes, in another case, canonically equivalent, with an ignorable
// character, one sorting by its letters only in some languages. Each
// entry's frequency is its place in that order, which names it.
void FillTyingWords(TMVWordList &list)
{
    const QStringList words = {QStringLiteral("apple"), QStringLiteral("Apple"), QStringLiteral("été"),
                               QStringLiteral("été"), QStringLiteral("ete"), QStringLiteral("a­b"),
                               QStringLiteral("ab"), QStringLiteral("Straße"), QStringLiteral("Strasse"),
                               QStringLiteral("år"), QStringLiteral("zebra"), QString()};
    const QStringList affixes = {QString(), QStringLiteral("<b>"), QStringLiteral("<B>"), QStringLiteral("<i>")};
    list.SetUnicode(true);
    // The seed is fixed, so every list filled here gets the same entries in the same order. Tests
    // depend on this when they sort two separately filled lists and compare them place by place.
    uint32_t state = 20261216;
    auto next = [&state](uint32_t below) {
        // Unsigned arithmetic wraps by definition, which this generator relies on. The low 8 bits
        // are dropped because the low bits of such a sequence repeat after few steps. The bound
        // must not be zero.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int32_t i = 0; i < 600; ++i) {
        TWordlist_entry_rec rec;
        // The loop index is unique among the 600 entries, so it still identifies an entry after
        // sorting, even among entries whose word and affixes are identical.
        rec.f = i;
        // Just two values, 1 and 2, so a sort by consistency leaves two long runs of ties for a
        // second level to order.
        rec.n_files = int32_t(next(2)) + 1;
        rec.w = TStoredWord::Wide(words[qsizetype(next(uint32_t(words.size())))]);
        rec.prefix = TStoredWord::Wide(affixes[qsizetype(next(uint32_t(affixes.size())))]);
        rec.suffix = TStoredWord::Wide(affixes[qsizetype(next(uint32_t(affixes.size())))]);
        list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
    }
}

// Reads back the numbers FillTyingWords stored as frequencies. Two lists with equal results hold
// the same entries in the same places, which comparing the words could not show for ties.
std::vector<int32_t> EntryNamesInListOrder(const TMVWordList &list)
{
    std::vector<int32_t> names;
    for (int32_t i = 0; i < list.Count(); ++i)
        names.push_back(list.WordlistEntry(i)->data.f);
    return names;
}

// Sets the defaults before a test and again after it. TearDown also runs when an ASSERT has ended
// the test early, so values put in the store do not carry over into the next test. Tests that
// change my_default_sort put it back themselves as well.
class WordListTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

}  // namespace

// Sorts a fresh copy of the four words by one kind at a time, with the alphabetical order as
// second level for ties. The orders follow from the data: word lengths 3, 4, 5 and 6 give fig,
// pear, Apple, banana, and text counts 1, 2, 3 and 4 give Apple, pear, fig, banana.
TEST_F(WordListTest, SortsByEveryKind)
{
    struct Case {
        uint8_t kind;
        QStringList expected;
    } cases[] = {
        {wordlist_alphabetical, {"Apple", "banana", "fig", "pear"}},
        {wordlist_case_sensitive, {"banana", "fig", "pear", "Apple"}},
        {wordlist_reverse_alphabetical, {"banana", "Apple", "fig", "pear"}},  // ananab elppA gif raep
        {wordlist_word_length, {"fig", "pear", "Apple", "banana"}},
        {wordlist_prefix, {"banana", "fig", "Apple", "pear"}},
        {wordlist_suffix, {"Apple", "banana", "pear", "fig"}},
        {wordlist_consistency, {"Apple", "pear", "fig", "banana"}},
        // The list base's category comparison puts the later texts first.
        {wordlist_category, {"banana", "Apple", "pear", "fig"}},
        {wordlist_lemmas, {"Apple", "banana", "fig", "pear"}},
        {wordlist_computed_value, {"fig", "pear", "banana", "Apple"}},
        {wordlist_customstringsort, {"pear", "banana", "fig", "Apple"}},
    };
    // Ties the table to the number of sort kinds, so a kind added to the list without a row here
    // stops the test.
    ASSERT_EQ(std::size(cases), size_t(WordlistSortKindCount));
    for (const Case &c : cases) {
        auto list = MakeList(FourWords());
        if (c.kind == wordlist_category) {
            // The category sort reads the column named here, so it must be set before sorting. The
            // sets b, c, a and d go to pear, Apple, fig and banana by their unsorted positions;
            // later texts first then gives banana (d), Apple (c), pear (b), fig (a).
            list->current_sort_column = wlcol_set;
            const QString sets[] = {"b", "c", "a", "d"};
            for (int i = 0; i < 4; ++i)
                list->SetACategoryString(i, wlcol_set, sets[i]);
        }
        if (c.kind == wordlist_lemmas) {
            // The join lifts pear's total to 4 + 2 = 6, still below banana's 7, so the frequency
            // view expected further down holds for this case too.
            ASSERT_TRUE(list->Join(0, 2, false));  // fig joins pear
        }
        // The computed value is taken from the column named here. With frequencies 2, 4, 7 and 9
        // the ascending order is fig, pear, banana, Apple.
        if (c.kind == wordlist_computed_value)
            list->parse_compute_sort_column = wlcol_freq;
        // The alphabet lists the initials in the order they should sort, so the words come out as
        // pear, banana, fig, Apple.
        if (c.kind == wordlist_customstringsort)
            list->SetCustomSorting(QStringLiteral("p b f a"));
        list->SetSortSystem(0, c.kind);
        list->SetSortSystem(1, wordlist_alphabetical);
        // Brings level 1 into play beside level 0; its direction is set separately below.
        list->SetSortLevelsAvailable(1);
        list->SetSortLevelAscends(0, true);
        list->SetSortLevelAscends(1, true);
        // The range bounds are inclusive, hence Count() - 1 for the whole list.
        list->DoASort(-1, 0, list->Count() - 1, false);
        EXPECT_EQ(WordsInListOrder(*list), c.expected) << "kind " << int(c.kind);
        EXPECT_EQ(list->GetSortSystem(0), c.kind);
        // Every sort rebuilds the frequency view, whatever the order.
        EXPECT_EQ(WordsInFrequencyView(*list), (QStringList{"Apple", "banana", "pear", "fig"})) << int(c.kind);
        EXPECT_TRUE(list->FrequencyOrderIsSound());
    }
}

// With a custom alphabet set, asking for an alphabetical sort yields the custom kind on that
// level, and the level reports the custom kind afterwards. The second half checks that a level of
// another kind keeps both its kind and its comparison.
TEST_F(WordListTest, AlphabeticalLevelsBecomeCustomWhenAnAlphabetIsSet)
{
    auto list = MakeList(FourWords());
    list->SetCustomSorting(QStringLiteral("p b f a"));
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    EXPECT_EQ(list->GetSortSystem(0), wordlist_customstringsort);
    EXPECT_EQ(WordsInListOrder(*list), (QStringList{"pear", "banana", "fig", "Apple"}));

    // The other levels keep their own comparisons.
    auto tied = MakeList({{"b", 1, 3}, {"b", 1, 1}, {"a", 1, 2}});
    // The alphabet puts b before a. The two entries "b" then tie on level 0, and consistency on
    // level 1 puts the one in 1 text before the one in 3, although they were added the other way
    // round.
    tied->SetCustomSorting(QStringLiteral("b a"));
    tied->SetSortSystem(0, wordlist_alphabetical);
    tied->SetSortSystem(1, wordlist_consistency);
    tied->SetSortLevelsAvailable(1);
    tied->SetSortLevelAscends(0, true);
    tied->SetSortLevelAscends(1, true);
    tied->DoASort(-1, 0, tied->Count() - 1, false);
    EXPECT_EQ(tied->GetSortSystem(1), wordlist_consistency);
    EXPECT_EQ(WordsInListOrder(*tied), (QStringList{"b", "b", "a"}));
    EXPECT_EQ(tied->WordlistEntry(0)->data.n_files, 1);
    EXPECT_EQ(tied->WordlistEntry(1)->data.n_files, 3);
}

// Sorting by keys must leave every entry where the comparison routine
// leaves it, ties included, on the main level and on the runs of a second
// level, either way round, in languages and comparison modes that tie
// different words.
TEST_F(WordListTest, AlphabeticalSortsByKeysLeaveEveryEntryWhereTheRoutineDoes)
{
    // The comparison mode is process-wide, so it is kept here and put back at the end. The checks
    // in the loop are EXPECTs, which do not leave the test early, so the last line is reached even
    // after a mismatch.
    const uint32_t keptMode = ProcessRunContext().my_default_sort;
    struct Case {
        uint32_t lcid;
        uint32_t mode;
        bool ascending;
        bool secondLevel;
    } cases[] = {
        {1033, 0, true, false}, {1033, 0, false, false}, {1033, NORM_IGNORECASE, true, false},
        {1031, 0, true, false}, {1053, 0, false, false}, {1033, 0, true, true},
        {1033, NORM_IGNORECASE, false, true},
    };
    for (const Case &c : cases) {
        ProcessRunContext().my_default_sort = c.mode;
        TMVWordList keyed(&EntryClassOf<TWordlistEntry>, nullptr, 0);
        TRoutineSortedWordList routine;
        // The two lists are filled alike and differ in MakeSortKeys alone, so a difference in the
        // resulting order comes from sorting by keys.
        for (TMVWordList *list : {&keyed, static_cast<TMVWordList *>(&routine)}) {
            FillTyingWords(*list);
            list->SetLCID(c.lcid);
            // In the second-level cases consistency splits the entries into runs of 1 and 2 texts,
            // and the alphabetical sort then works on those runs instead of the whole list.
            list->SetSortSystem(0, c.secondLevel ? uint8_t(wordlist_consistency) : uint8_t(wordlist_alphabetical));
            list->SetSortLevelAscends(0, c.ascending);
            if (c.secondLevel) {
                list->SetSortSystem(1, wordlist_alphabetical);
                list->SetSortLevelAscends(1, c.ascending);
                list->SetSortLevelsAvailable(1);
            }
            // Runs the base's sort directly, passing by the word list's own DoASort. The choice
            // between keys and comparisons still falls to the list's MakeSortKeys, which is
            // overridden in one of the two.
            list->TMVBaseList::DoASort(-1, 0, list->Count() - 1, false);
        }
        EXPECT_EQ(EntryNamesInListOrder(keyed), EntryNamesInListOrder(routine))
            << c.lcid << " mode " << c.mode << (c.ascending ? " ascending" : " descending")
            << (c.secondLevel ? " second level" : "");
        // Spot check that look-ups work on the order just made, descending and second-level ones
        // included. Several entries can share a word and both affixes, so a hit is asked for and
        // not a particular position.
        for (int32_t i = 0; i < keyed.Count(); i += 37) {
            const TWordlist_entry_rec &d = keyed.WordlistEntry(i)->data;
            EXPECT_GE(keyed.Find_Word(d.w, d.prefix, d.suffix), 0) << i;
        }
    }
    ProcessRunContext().my_default_sort = keptMode;
}

// Keys leave the empty affixes off while no entry of the range has one; an
// affix met first at the range's end, at its start or nowhere must still
// leave every entry where the routine does, ties included.
TEST_F(WordListTest, KeysWithoutTheEmptyAffixesLeaveEveryEntryWhereTheRoutineDoes)
{
    // Matches no index in the loop below, so in this case every entry loses its affixes.
    constexpr int32_t NoAffix = -1;
    // With 600 entries, 0 and 599 are the ends of the range and 300 lies inside it. Keys begun
    // without affixes must still come out right when one turns up at any of these places.
    for (const int32_t withAffix : {NoAffix, 0, 599, 300}) {
        for (const bool ascending : {true, false}) {
            TMVWordList keyed(&EntryClassOf<TWordlistEntry>, nullptr, 0);
            TRoutineSortedWordList routine;
            for (TMVWordList *list : {&keyed, static_cast<TMVWordList *>(&routine)}) {
                FillTyingWords(*list);
                for (int32_t i = 0; i < list->Count(); ++i) {
                    TWordlist_entry_rec &d = list->WordlistEntry(i)->data;
                    // Clears the affixes of every entry but the chosen one. That one gets a suffix
                    // if the generator happened to give it neither, since the case would otherwise
                    // be the same as having no affix at all.
                    if (i != withAffix)
                        d.prefix = d.suffix = TStoredWord::Wide(QString());
                    else if (d.prefix.IsEmpty() && d.suffix.IsEmpty())
                        d.suffix = TStoredWord::Wide(QStringLiteral("<b>"));
                }
                list->SetSortSystem(0, wordlist_alphabetical);
                list->SetSortLevelAscends(0, ascending);
                list->TMVBaseList::DoASort(-1, 0, list->Count() - 1, false);
            }
            EXPECT_EQ(EntryNamesInListOrder(keyed), EntryNamesInListOrder(routine))
                << "affix on entry " << withAffix << (ascending ? " ascending" : " descending");
        }
    }
}

// Entries rank by frequency, higher first, and ties keep their list order: a, c and d all have 5
// and follow one another as they stand in the list.
TEST_F(WordListTest, FrequencyViewKeepsListOrderOnTiesAndRanksLemmasByTheirTotal)
{
    auto list = MakeList({{"a", 5}, {"b", 7}, {"c", 5}, {"d", 5}, {"e", 6}, {"f", 3}});
    EXPECT_EQ(WordsInFrequencyView(*list), (QStringList{"b", "e", "a", "c", "d", "f"}));
    // f (3) with d (5) joined counts 8 and ranks first; d keeps its own place.
    ASSERT_TRUE(list->Join(5, 3, false));
    list->ComputeFrequencyOrder();
    EXPECT_EQ(WordsInFrequencyView(*list), (QStringList{"f", "b", "e", "a", "c", "d"}));
    // The same again on every run.
    list->ComputeFrequencyOrder();
    EXPECT_EQ(WordsInFrequencyView(*list), (QStringList{"f", "b", "e", "a", "c", "d"}));
    // An empty list leaves the order as it was.
    auto empty = MakeList({});
    // Plants numbers that fit no entry of an empty list, so that clearing or rebuilding the order
    // would show.
    empty->SetFrequencyNums({4, 2});
    empty->ComputeFrequencyOrder();
    EXPECT_EQ(empty->FrequencyNums(), (std::vector<int32_t>{4, 2}));
}

// The frequency view sorts the frequencies a few bits at a time; a recount
// by a plain stable sort of the entries, higher frequency first, must name
// the same entries in the same order whichever parts of the frequencies
// differ, and again once the list has grown.
TEST_F(WordListTest, FrequencyViewAgreesWithAStableSortOfTheFrequencies)
{
    // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so the same
    // frequencies come up on every run and platform.
    std::mt19937 random(74);
    // Works out the expected order from each entry's own frequency. It leaves joined entries out
    // of account, which is enough here because nothing is joined in this test.
    const auto recount = [](const TMVWordList &list) {
        std::vector<int32_t> order(size_t(list.Count()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return list.WordlistEntry(a)->data.f > list.WordlistEntry(b)->data.f;
        });
        return order;
    };
    struct TCase {
        const char *name;
        std::function<int32_t()> frequency;
    };
    // Each case varies a different stretch of the 32 bits, so that parts which are the same in
    // every entry occur in turn at the bottom, the middle and the top. The largest high value is 7
    // << 28 = 1879048192, which still fits an int32_t and stays positive.
    const std::vector<TCase> cases = {
        {"every frequency the same", [] { return 7; }},
        {"few values, many ties", [&] { return int32_t(random() % 5); }},
        {"low bits only", [&] { return int32_t(random() % 2048); }},
        {"high bits only", [&] { return int32_t((random() % 8) << 28); }},
        {"middle bits only", [&] { return int32_t((random() % 16) << 14); }},
        {"the whole range with its ends",
         [&] {
             // About one entry in ten gets 0 and one in ten INT32_MAX, so both ends occur many
             // times and tie. The mask keeps the others from being negative.
             const uint32_t r = random() % 10;
             return r == 0 ? 0 : (r == 1 ? INT32_MAX : int32_t(random() & INT32_MAX));
         }},
    };
    for (const TCase &c : cases) {
        std::vector<Word> words;
        for (int i = 0; i < 3000; ++i)
            words.emplace_back(QStringLiteral("w%1").arg(i), c.frequency());
        auto list = MakeList(words);
        EXPECT_EQ(list->FrequencyNums(), recount(*list)) << c.name;
        // Grows the list from 3000 to 4000 entries after its order was first computed. The second
        // computation must take in the new entries and not just reorder the old positions.
        for (int i = 0; i < 1000; ++i) {
            TWordlist_entry_rec rec;
            rec.w = TStoredWord::Wide(QStringLiteral("v%1").arg(i));
            rec.f = c.frequency();
            list->Add(CreateEntry<TWordlistEntry>(list.get(), true, rec));
        }
        list->ComputeFrequencyOrder();
        EXPECT_EQ(list->FrequencyNums(), recount(*list)) << c.name << ", grown";
    }
}

// Totals below zero, or above the highest frequency an entry can hold once
// joined ones are added, rank as the small ones do: by the whole total,
// higher first, ties in list order.
TEST_F(WordListTest, FrequencyViewRanksTotalsBelowZeroAndAboveTheHighestFrequency)
{
    struct TCase {
        const char *name;
        std::vector<Word> words;
        std::vector<std::pair<int32_t, int32_t>> joins;  // destination, source
        QStringList expected;
    };
    // The totals need more than 32 bits. In the second case s counts 1 + 2 * 2147483647 =
    // 4294967295, which would turn into -1 in an int32_t and rank last. In the third, u has
    // 6442450943 and s 6442450942, so u leads by one. The joined entries keep their own places
    // with 2147483647 each, in list order, ahead of t.
    const std::vector<TCase> cases = {
        {"frequencies below zero", {{"a", 5}, {"b", -5}, {"c", 7}, {"d", -2}}, {}, {"c", "a", "d", "b"}},
        {"a joined total above the highest frequency",
         {{"p", INT32_MAX}, {"q", INT32_MAX}, {"s", 1}, {"t", 3}},
         {{2, 0}, {2, 1}},
         {"s", "p", "q", "t"}},
        {"two such totals and their own entries",
         {{"p", INT32_MAX}, {"q", INT32_MAX}, {"r", INT32_MAX}, {"s", 1}, {"t", 3}, {"u", 2}, {"v", INT32_MAX},
          {"w", INT32_MAX}, {"x", INT32_MAX}},
         {{3, 0}, {3, 1}, {3, 2}, {5, 6}, {5, 7}, {5, 8}},
         {"u", "s", "p", "q", "r", "v", "w", "x", "t"}},
    };
    for (const TCase &c : cases) {
        auto list = MakeList(c.words);
        // The pairs are positions in the table's word order. They stay valid from one join to the
        // next because nothing is sorted here and a join leaves the entries where they are.
        for (const auto &[destination, source] : c.joins)
            ASSERT_TRUE(list->Join(destination, source, false)) << c.name;
        list->ComputeFrequencyOrder();
        EXPECT_EQ(WordsInFrequencyView(*list), c.expected) << c.name;
    }
}

// The frequencies 1, 9 and 4 give the order {1, 2, 0}: in the frequency view row 0 is b, row 1 is
// c and row 2 is a. The reads below use both that view and the plain list order to show which of
// them apply the conversion.
TEST_F(WordListTest, RowsOfTheFrequencyViewNameItsEntries)
{
    auto list = MakeList({{"a", 1, 2}, {"b", 9, 3}, {"c", 4, 1}});
    EXPECT_EQ(Cell(*list, wlcol_word, 0, WordlistFrequencyGridKind).Text, QStringLiteral("b"));
    EXPECT_EQ(Cell(*list, wlcol_word, 0, WordlistGridKind).Text, QStringLiteral("a"));
    EXPECT_FLOAT_EQ(Cell(*list, wlcol_freq, 1, WordlistFrequencyGridKind).Value, 4.0f);
    EXPECT_FLOAT_EQ(Cell(*list, wlcol_texts, 0, WordlistFrequencyGridKind).Value, 3.0f);
    // The last grid kind stays with the list for every row-based read.
    int32_t row = 2;
    // The row is converted in place: row 2 of the frequency view is entry 0, so the variable holds
    // 0 afterwards and the record returned is a's, with frequency 1.
    EXPECT_EQ(list->WordlistData(true, row).f, 1);
    EXPECT_EQ(row, 0);
    // The row passed in decides which entry answers, not the entry the call is made on: row 0 of
    // the frequency view is b, hence "9" although entry 0 is a.
    EXPECT_EQ(list->WordlistEntry(0)->GetAWordAsString(0, wlcol_freq, true), QStringLiteral("9"));
    EXPECT_EQ(list->ConvertedForFrequency(0, WordlistFrequencyGridKind), 1);
    EXPECT_EQ(list->ConvertedForFrequency(3, WordlistFrequencyGridKind), 3) << "past the order: not converted";
    EXPECT_EQ(list->ConvertedForFrequency(0, WordlistGridKind), 0);
    EXPECT_EQ(list->WordlistEntry(0)->GetAWordAsString(5, wlcol_word, true), QString()) << "no entry for the row";
    // The word cloud follows the view too.
    list->nextWordCloudNum = 0;
    const TWordFreqAndSourceRec first = list->GetNextCloudDatum();
    EXPECT_EQ(first.word, QStringLiteral("b"));
    EXPECT_EQ(first.freq, 9);
    EXPECT_EQ(first.source, 1);
    // Asking past the last entry gives an empty record and still moves the counter on, from 3 to
    // 4.
    list->nextWordCloudNum = 3;
    const TWordFreqAndSourceRec past = list->GetNextCloudDatum();
    EXPECT_TRUE(past.word.isEmpty());
    EXPECT_EQ(past.freq, 0);
    EXPECT_EQ(list->nextWordCloudNum, 4);
}

// GO takes GOES and WENT as its forms, so its cell lists the head first and then the forms, each
// with its own frequency, while its numbers show the total 120 + 30 + 12 = 162.
TEST_F(WordListTest, LemmaCellListsTheHeadAndItsForms)
{
    auto list = MakeList({{"GO", 120}, {"GOES", 30}, {"WENT", 12}, {"RUN", 5}});
    ASSERT_TRUE(list->Join(0, 1, false));
    ASSERT_TRUE(list->Join(0, 2, false));
    EXPECT_EQ(Cell(*list, wlcol_lemmas, 0, WordlistGridKind).Text, QStringLiteral("GO[120] GOES[30] WENT[12]"));
    EXPECT_EQ(Cell(*list, wlcol_lemmas, 3, WordlistGridKind).Text, QString()) << "no joined entries";
    // The head's numbers show the lemma total.
    EXPECT_FLOAT_EQ(Cell(*list, wlcol_freq, 0, WordlistGridKind).Value, 162.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_lemmas, 0), 162.0f);
    // With this value set, the figure of the lemma column drops the head's own 120 and leaves the
    // forms' 30 + 12 = 42. The store is read when the figure is asked for, so the list need not be
    // rebuilt.
    SetTokvaultValue(-1, QStringLiteral("LemmaHeadWordFreqOnly"), true);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_lemmas, 0), 42.0f);
    // Takes the head out of the cell's text as well, leaving the forms.
    SetTokvaultValue(-1, QStringLiteral("LemmaOmitHeadWordInWordlist"), true);
    EXPECT_EQ(Cell(*list, wlcol_lemmas, 0, WordlistGridKind).Text, QStringLiteral("GOES[30] WENT[12]"));
    // In the frequency view the head is on row 0 as well, and the list
    // serves the frequency view again afterwards.
    EXPECT_EQ(Cell(*list, wlcol_lemmas, 0, WordlistFrequencyGridKind).Text, QStringLiteral("GOES[30] WENT[12]"));
    EXPECT_EQ(list->BaseGridKind, WordlistFrequencyGridKind);
}

// The displayed word starts after the first tag-end character. Just one leading tag is taken off:
// in the third word the second tag-end character stays between x and y.
TEST_F(WordListTest, WordCellHidesAttachedMarkup)
{
    const QString tagged = QStringLiteral("<b") + QChar(TagEndCharacter) + QStringLiteral("house");
    const QString twice = QStringLiteral("<i") + QChar(TagEndCharacter) + QStringLiteral("x") +
                          QChar(TagEndCharacter) + QStringLiteral("y");
    auto list = MakeList({{tagged, 1}, {QStringLiteral("plain"), 1}, {twice, 1}});
    EXPECT_EQ(Cell(*list, wlcol_word, 0, WordlistGridKind).Text, QStringLiteral("house"));
    EXPECT_EQ(Cell(*list, wlcol_word, 1, WordlistGridKind).Text, QStringLiteral("plain"));
    EXPECT_EQ(Cell(*list, wlcol_word, 2, WordlistGridKind).Text,
              QStringLiteral("x") + QChar(TagEndCharacter) + QStringLiteral("y"));
    EXPECT_EQ(Cell(*list, wlcol_word, 0, WordlistGridKind).DataType, 0);
}

// A percentage column shows the plain count until there is something to divide by. Without a
// statistics list, or with one whose running words are still zero, frequency 25 comes back as 25;
// the zero total must not be divided by.
TEST_F(WordListTest, PercentagesNeedTheStatistics)
{
    auto list = MakeList({{"a", 25, 1}, {"b", 75, 2}});
    EXPECT_FLOAT_EQ(Cell(*list, wlcol_freq_percent, 0, WordlistGridKind).Value, 25.0f) << "no statistics list";
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_texts_percent, 1), 2.0f);
    TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
    list->SetDocumentStats(&stats);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_freq_percent, 0), 25.0f) << "no running words";
    // From here the totals exist: 25 of 200 running words is 12.5 per cent and 75 is 37.5.
    stats.Overall_stats.running_words = 200;
    one_text_stats_rec text;
    text.file_name = QStringLiteral("a.txt");
    // Four statistics entries are added in all, repeated file names included, so b with its 2
    // texts comes to 2 / 4 = 50 per cent.
    stats.AddStats(text);
    text.file_name = QStringLiteral("b.txt");
    stats.AddStats(text);
    stats.AddStats(text);
    stats.AddStats(text);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_freq_percent, 0), 12.5f);
    EXPECT_FLOAT_EQ(Cell(*list, wlcol_freq_percent, 1, WordlistGridKind).Value, 37.5f);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_texts_percent, 1), 50.0f);
    // Adds up the list's own frequencies, 25 + 75 = 100, and puts the sum in the attached
    // statistics as the words used. The 200 running words are a separate figure.
    list->RecomputeTokens();
    EXPECT_EQ(stats.Overall_stats.running_words_used, 100);
    EXPECT_EQ(list->CorrectFreq(1, true), 75);
    // The N column counts from 1, so row 1 shows 2.
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_N, 1), 2.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_word, 1), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_set, 1), 1.0f);
    // A row past the end gives 0 and touches no entry.
    EXPECT_FLOAT_EQ(list->NumericalData(wlcol_freq, 7), 0.0f) << "a row outside the list";
}

// The cases run on one entry and build on each other, so the expected numbers include what earlier
// rows left behind. Text that is not a whole number ("4x", "", "2.5", "seven") leaves the value as
// it was, while blanks around a number are accepted.
TEST_F(WordListTest, TypedNumbersMustBeIntegers)
{
    auto list = MakeList({{"a", 25, 3}});
    TWordlistEntry *entry = list->WordlistEntry(0);
    struct Case {
        int32_t column;
        const char *typed;
        int32_t f, n_files;
    } cases[] = {
        {wlcol_freq, "40", 40, 3}, {wlcol_freq, "4x", 40, 3}, {wlcol_freq, "", 40, 3},
        {wlcol_freq, "2.5", 40, 3}, {wlcol_texts, " 7 ", 40, 7}, {wlcol_texts, "seven", 40, 7},
        {wlcol_freq_percent, "99", 40, 7},
    };
    // The last case types into a percentage column. It is worked out from other figures, so
    // neither stored number may change.
    for (const Case &c : cases) {
        entry->SetAWordAsString(0, c.column, QString::fromLatin1(c.typed), true);
        EXPECT_EQ(entry->data.f, c.f) << c.typed;
        EXPECT_EQ(entry->data.n_files, c.n_files) << c.typed;
    }
    entry->SetAWordAsString(0, wlcol_word, QStringLiteral("new"), true);
    EXPECT_EQ(entry->GetAWordAsString(0, wlcol_word, true), QStringLiteral("new"));
    entry->SetAWordAsString(0, wlcol_set, QStringLiteral("mine"), true);
    EXPECT_EQ(entry->GetAWordAsString(0, wlcol_set, true), QStringLiteral("mine"));
    EXPECT_EQ(Cell(*list, wlcol_set, 0, WordlistGridKind).Text, QStringLiteral("mine"));
}

// Lengths are counted by frequency, not by entry. The word of 50 letters is still counted and the
// one of 51 is not, which fixes the limit from both sides.
TEST_F(WordListTest, StopListLengthsSkipLongWords)
{
    auto list = MakeList({{QString(50, QLatin1Char('a')), 3}, {QString(51, QLatin1Char('b')), 5}, {"cat", 2}});
    for (int i = 0; i < 3; ++i)
        list->AdjustStopListWordLengths(list->WordlistEntry(i));
    EXPECT_EQ(list->stoplist_wordlengths, TStatsWordLengths{}) << "off unless the store asks for it";
    // The first pass over the entries, made with this switch off, must leave the counts at zero.
    // The second repeats the same calls with it on.
    list->subtract_stoplist_wordlengths = true;
    for (int i = 0; i < 3; ++i)
        list->AdjustStopListWordLengths(list->WordlistEntry(i));
    TStatsWordLengths expected{};
    // The index is the word's length and the value its frequency: 50 letters met 3 times, and
    // "cat" with 3 letters met twice.
    expected[50] = 3;
    expected[3] = 2;
    EXPECT_EQ(list->stoplist_wordlengths, expected);
}

// Entries created through AddNewWordEntry get their places in the frequency order without a call
// to ComputeFrequencyOrder here. They also get wide, empty affixes although the call passes a word
// alone, so later reads find the same kind of text in every field.
TEST_F(WordListTest, EntriesMadeByTheBaseJoinTheFrequencyView)
{
    auto list = MakeList({});
    list->AddNewWordEntry(QStringLiteral("one"));
    list->AddNewWordEntry(QStringLiteral("two"));
    EXPECT_EQ(list->FrequencyNums(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(list->WordlistEntry(0)->data.prefix.IsUnicode());
    EXPECT_TRUE(list->WordlistEntry(0)->data.prefix.IsEmpty());
}

// Pins the saved layout byte by byte: the sort kind, the number of ranks, the ranks themselves and
// then the base's stream with the entries. A change in field order or width would leave lists
// already saved unreadable.
TEST_F(WordListTest, StreamBytes)
{
    auto list = MakeList({{"b", 3, 1}, {"a", 5, 2, "pre", "suf"}});
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    ASSERT_EQ(WordsInListOrder(*list), (QStringList{"a", "b"}));
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    // After the sort a (5) is entry 0 and b (3) entry 1, so the saved frequency order is 0, 1.
    const QByteArray head = TBytes().u8(wordlist_alphabetical).i32(2).i32(0).i32(1).bytes;
    EXPECT_EQ(saved.left(head.size()), head);
    EXPECT_EQ(saved.mid(head.size()), BaseStreamOf(*list));
    // Each entry: n_files, f, word, prefix, suffix.
    const QByteArray entry = TBytes().i32(2).i32(5).str("a").str("pre").str("suf").bytes;
    EXPECT_EQ(EntryBytes(*list->WordlistEntry(0)), entry);
    EXPECT_TRUE(saved.contains(entry));
    EXPECT_EQ(EntryBytes(*list->WordlistEntry(1)), TBytes().i32(1).i32(3).str("b").str("").str("").bytes);
    // An 8-bit list stores its strings as bytes.
    auto ansi = MakeList({{QStringLiteral("caf\u00e9"), 4, 1}}, false);
    // In 8-bit form a string is its length in bytes followed by the bytes, so the word takes 4 + 4
    // bytes and an empty affix is a length of 0 with nothing after it.
    EXPECT_EQ(EntryBytes(*ansi->WordlistEntry(0), false),
              TBytes().i32(1).i32(4).i32(4).add(QByteArray("caf\xe9", 4)).i32(0).i32(0).bytes);

    auto empty = MakeList({});
    const QByteArray emptySaved = savedlist::Saved(*empty, &ok);
    ASSERT_TRUE(ok);
    // An empty list still writes the sort byte and a count of 0, which makes 1 + 4 = 5 bytes
    // before the base's stream.
    EXPECT_EQ(emptySaved.left(5), TBytes().u8(0).i32(0).bytes);
    EXPECT_EQ(emptySaved.mid(5), BaseStreamOf(*empty));
}

// Saves and reads a list in both kinds of text. The list that reads is made for the same kind as
// the one saved, as the entries' strings are stored differently in the two.
TEST_F(WordListTest, RoundTripKeepsEveryField)
{
    for (bool unicode : {true, false}) {
        auto list = MakeList({{"b", 3, 1}, {"a", 5, 2, "pre", "suf"}, {"c", 9, 4}}, unicode);
        list->EnsureAlphabeticalAscendingSort();
        list->DoASort(-1, 0, list->Count() - 1, false);
        // Changes the recorded kind without sorting again, so the kind read back must come from
        // the stream and not from a default or from a sort done while reading.
        list->SetSortSystem(0, wordlist_word_length);
        bool ok = false;
        const QByteArray saved = savedlist::Saved(*list, &ok);
        ASSERT_TRUE(ok);
        auto back = MakeList({}, unicode);
        ASSERT_TRUE(savedlist::ReadInto(*back, saved));
        ASSERT_EQ(back->Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TWordlist_entry_rec &a = list->WordlistEntry(i)->data;
            const TWordlist_entry_rec &b = back->WordlistEntry(i)->data;
            EXPECT_EQ(b.w.ToWideString(1252), a.w.ToWideString(1252));
            EXPECT_EQ(b.prefix.ToWideString(1252), a.prefix.ToWideString(1252));
            EXPECT_EQ(b.suffix.ToWideString(1252), a.suffix.ToWideString(1252));
            EXPECT_EQ(b.f, a.f);
            EXPECT_EQ(b.n_files, a.n_files);
            EXPECT_EQ(b.w.IsUnicode(), unicode);
        }
        EXPECT_EQ(back->FrequencyNums(), list->FrequencyNums());
        EXPECT_EQ(back->GetSortSystem(0), wordlist_word_length);
        // Both figures are gathered from the entries read: "a" is the one with affixes, and 9 is
        // c's frequency.
        EXPECT_EQ(back->StoredListInfo.data.has_affixes, 1);
        EXPECT_EQ(back->highest_frequency, 9);
        // Filling a list from a stream does not count as a change to it.
        EXPECT_FALSE(back->Modified());
        // A sort kind this list does not know reads as alphabetical.
        QByteArray unknownKind = saved;
        // The sort kind is the first byte of the stream, so changing it leaves the rest readable.
        unknownKind[0] = char(200);
        auto again = MakeList({}, unicode);
        ASSERT_TRUE(savedlist::ReadInto(*again, unknownKind));
        EXPECT_EQ(again->GetSortSystem(0), wordlist_alphabetical);
    }
}

// The saved frequency order can disagree with the entries that follow it. Reading must then still
// succeed, with the order worked out again from the entries, since a wrong rank would make the
// frequency view name the wrong entry or none.
TEST_F(WordListTest, StoredOrderOutOfStepIsRebuilt)
{
    auto list = MakeList({{"b", 3}, {"a", 5}, {"c", 1}});
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    // Cuts off the sort byte, the count and three ranks, 1 + 4 + 12 = 17 bytes, leaving the base's
    // stream to go behind other headers.
    const QByteArray base = saved.mid(1 + 4 + 3 * 4);
    // A stored order of the wrong length, or one that is no permutation.
    const QByteArray badOrders[] = {
        TBytes().u8(wordlist_word_length).i32(2).i32(1).i32(0).add(base).bytes,
        TBytes().u8(wordlist_word_length).i32(3).i32(0).i32(0).i32(1).add(base).bytes,
        TBytes().u8(wordlist_word_length).i32(3).i32(0).i32(7).i32(1).add(base).bytes,
    };
    // The three headers hold two ranks for three entries, entry 0 twice, and a rank of 7 in a list
    // of three. Each names word length as its sort kind, so the alphabetical kind found afterwards
    // shows that the list was sorted anew.
    for (const QByteArray &bytes : badOrders) {
        auto back = MakeList({});
        ASSERT_TRUE(savedlist::ReadInto(*back, bytes));
        EXPECT_EQ(WordsInListOrder(*back), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(back->GetSortSystem(0), wordlist_alphabetical) << "sorted alphabetically again";
        EXPECT_EQ(WordsInFrequencyView(*back), (QStringList{"a", "b", "c"}));
        EXPECT_TRUE(back->FrequencyOrderIsSound());
    }
    // A list filled without a sort saves an order that matches it.
    auto unsorted = MakeList({});
    for (const char *w : {"x", "y"}) {
        TWordlist_entry_rec rec;
        rec.w = TStoredWord::Wide(QString::fromLatin1(w));
        // y has the higher frequency but comes second, so a correct order is 1, 0 and cannot be
        // mistaken for the order of adding.
        rec.f = w[0] == 'x' ? 1 : 8;
        unsorted->Add(CreateEntry<TWordlistEntry>(unsorted.get(), true, rec));
    }
    const QByteArray fresh = savedlist::Saved(*unsorted, &ok);
    ASSERT_TRUE(ok);
    // The 13 bytes are the sort kind, the count of 2 and the two ranks. Nothing in the test
    // computes the order after the words are added, so saving has to supply it.
    EXPECT_EQ(fresh.left(13), TBytes().u8(0).i32(2).i32(1).i32(0).bytes);
}

// Builds a version 10 stream by hand from an empty list's base stream, with two entries appended.
// Where later entries store affix strings these have two single bytes, and reading must step over
// them to reach the next entry.
TEST_F(WordListTest, Version10EntriesHoldTheWordOnly)
{
    auto shell = MakeList({});
    QByteArray base = BaseStreamOf(*shell);
    // The position is known only once the base stream has been written, so this line has to follow
    // BaseStreamOf. It counts from the start of that stream, because the stream was written to a
    // buffer of its own.
    const int64_t info = shell->StoredListInfo.SavedPosition;
    // Version 10, two entries.
    base.replace(int(info), 4, TBytes().i32(10).bytes);
    // The entry count sits 12 bytes into the stored information. Both replacements put 4 bytes in
    // place of 4, so nothing after them moves.
    base.replace(int(info) + 12, 4, TBytes().i32(2).bytes);
    // The ranks 1, 0 agree with the entries below, beta with 7 before alpha with 2.
    QByteArray bytes = TBytes().u8(0).i32(2).i32(1).i32(0).add(base).bytes;
    bytes += TBytes().i32(1).i32(2).str("alpha").u8(0).u8(0).bytes;
    bytes += TBytes().i32(3).i32(7).str("beta").u8(0).u8(0).bytes;
    auto back = MakeList({});
    ASSERT_TRUE(savedlist::ReadInto(*back, bytes));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(WordsInListOrder(*back), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(back->WordlistEntry(1)->data.f, 7);
    EXPECT_EQ(back->WordlistEntry(1)->data.n_files, 3);
    EXPECT_TRUE(back->WordlistEntry(0)->data.prefix.IsEmpty());
    // The missing affixes come back as empty strings, not null ones.
    EXPECT_FALSE(back->WordlistEntry(0)->data.prefix.IsNull());
    EXPECT_TRUE(back->WordlistEntry(0)->data.suffix.IsEmpty());
    EXPECT_EQ(back->StoredListInfo.data.has_affixes, 0);
    EXPECT_EQ(WordsInFrequencyView(*back), (QStringList{"beta", "alpha"}));
}

// Each stream is broken in one way, and reading must return false instead of delivering part of a
// list. The numbers that steer the reading, such as counts and string lengths, have to be checked
// against what the stream can hold before they are used.
TEST_F(WordListTest, BadStreamsFailCleanly)
{
    auto list = MakeList({{"a", 5}, {"b", 3}});
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    // The base's stream begins after the sort byte, the count and two ranks: 1 + 4 + 8 = 13 bytes.
    const QByteArray base = saved.mid(1 + 4 + 2 * 4);
    QByteArray badString = saved;
    // The first entry's word length (after n_files and f) made huge.
    const QByteArray entry = TBytes().i32(1).i32(5).str("a").bytes;
    // Finds the entry by its bytes, so the test does not depend on how long the base's header is.
    // indexOf gives -1 when nothing matches, which the check below stops before the value is used
    // as an offset.
    const int at = int(badString.indexOf(entry));
    ASSERT_GT(at, 0);
    // The word's length comes after two 4-byte numbers, hence the offset of 8. The value is
    // positive but far larger than the stream.
    badString.replace(at + 8, 4, TBytes().i32(0x7FFFFFF0).bytes);
    QByteArray negativeString = saved;
    negativeString.replace(at + 8, 4, TBytes().i32(-2).bytes);
    // A word counted in more texts than its frequency allows.
    QByteArray moreTextsThanFrequency = saved;
    // Raises the number of texts to 6 while the frequency stays 5. A word cannot occur in more
    // texts than it has occurrences, so the entry contradicts itself even though its bytes can be
    // read.
    moreTextsThanFrequency.replace(at, 4, TBytes().i32(6).bytes);
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"sort byte only", TBytes().u8(0).bytes},
        {"negative count", TBytes().u8(0).i32(-1).add(base).bytes},
        {"count beyond the stream", TBytes().u8(0).i32(0x10000000).add(base).bytes},
        {"order cut short", TBytes().u8(0).i32(2).i32(0).bytes},
        {"huge word length", badString},
        {"negative word length", negativeString},
        {"more texts than the frequency", moreTextsThanFrequency},
        {"entries cut short", saved.left(saved.size() - 3)},
    };
    for (const Case &c : cases) {
        // A new list for each case, so the unmodified state checked below is not left over from an
        // earlier stream.
        auto back = MakeList({});
        EXPECT_FALSE(savedlist::ReadInto(*back, c.bytes)) << c.name;
        EXPECT_FALSE(back->Modified()) << c.name;
    }
}

// Sorts two lists whose sizes differ by one and expects a progress message just for a size above
// SortMessageThreshold. The words are added in reverse order, so w00001 stands first only if the
// sort took place.
TEST_F(WordListTest, LongSortsTellTheirProgress)
{
    for (int n : {2048, 2049}) {
        std::vector<Word> words;
        for (int i = 0; i < n; ++i)
            words.push_back({QStringLiteral("w%1").arg(n - i, 5, 10, QLatin1Char('0')), i % 17});
        auto list = MakeList(words);
        ProgressReporter->Hidden = false;
        // Cleared after the list is built and just before the sort, so the text found below was
        // written by this sort and not by earlier work.
        ProgressReporter->fparams.long_message.fill(0);
        list->EnsureAlphabeticalAscendingSort();
        list->DoASort(-1, 0, list->Count() - 1, false);
        const QString message = WideText(ProgressReporter->fparams.long_message);
        if (n > SortMessageThreshold) {
            EXPECT_EQ(message, QStringLiteral("Sort: alphabetical (English)"));
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
        EXPECT_EQ(WordOf(*list, 0), QStringLiteral("w00001"));
        EXPECT_TRUE(list->FrequencyOrderIsSound());
    }
}

// Find_Word bisects, so the list must be in alphabetical order first. A look-up by word alone
// means the word with empty affixes: of the two entries "a" it has to meet the one with frequency
// 3 and not the one with prefix x. A word in no entry gives -1.
TEST_F(WordListTest, FindsAWordByBisection)
{
    auto list = MakeList({{"b", 1}, {"a", 2, 1, "x", ""}, {"a", 3}, {"c", 4}});
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    ASSERT_EQ(WordsInListOrder(*list), (QStringList{"a", "a", "b", "c"}));
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide("c")), 3);
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide("zz")), -1);
    const int32_t plain = list->Find_Word(TStoredWord::Wide("a"));
    ASSERT_GE(plain, 0);
    EXPECT_EQ(list->WordlistEntry(plain)->data.f, 3) << "the entry without affixes";
}

// The five entries share one word and differ just in their affixes. <a>dog<b> and <b>dog<a> would
// change places if prefix and suffix were swapped anywhere between the sort and the look-up.
TEST_F(WordListTest, FindsAWordByItsPrefixAndSuffix)
{
    auto list = MakeList({{"dog", 1, 1, "", "<NN>"},
                          {"dog", 2, 1, "<NN>", ""},
                          {"dog", 3, 1, "<a>", "<b>"},
                          {"dog", 4, 1, "<b>", "<a>"},
                          {"dog", 5}});
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    struct Case {
        QString prefix;
        QString suffix;
        int32_t f;
    };
    // The third number is the frequency that identifies the entry, and 0 marks a pair that must
    // not be found. <a> occurs as a prefix and as a suffix, but no entry has it as both.
    const Case cases[] = {{"", "<NN>", 1}, {"<NN>", "", 2}, {"<a>", "<b>", 3}, {"<b>", "<a>", 4}, {"", "", 5},
                          {"<a>", "<a>", 0}};
    for (const Case &c : cases) {
        const int32_t at = list->Find_Word(TStoredWord::Wide("dog"), TStoredWord::Wide(c.prefix),
                                           TStoredWord::Wide(c.suffix));
        SCOPED_TRACE((c.prefix + "dog" + c.suffix).toStdString());
        // Every form takes the prefix before the suffix.
        EXPECT_EQ(list->Find_Word(TStoredWord::Wide("dog"), TStoredWord::Wide(c.prefix), TStoredWord::Wide(c.suffix),
                                  list->Count()),
                  at);
        EXPECT_EQ(list->Find_Word(list->FindKey(TStoredWord::Wide("dog"), TStoredWord::Wide(c.prefix),
                                                TStoredWord::Wide(c.suffix)),
                                  list->Count()),
                  at);
        if (c.f == 0) {
            EXPECT_EQ(at, -1);
        } else {
            ASSERT_GE(at, 0);
            EXPECT_EQ(list->WordlistEntry(at)->data.f, c.f);
        }
    }
}

// A run of look-ups in ascending order, each starting where the last one
// ended, meets the entry Find_Word meets for every word: words that tie by
// the collation (the same word with other affixes, in another case,
// canonically equivalent), words in no entry, with and without case, and
// when the place carried along is wrong.
TEST_F(WordListTest, LookUpsInOrderMeetWhatFindWordMeets)
{
    const uint32_t savedSort = ProcessRunContext().my_default_sort;
    for (const uint32_t sortMode : {uint32_t(0), NORM_IGNORECASE}) {
        ProcessRunContext().my_default_sort = sortMode;
        SCOPED_TRACE(sortMode);
        TMVWordList list(&EntryClassOf<TWordlistEntry>, nullptr, 0);
        FillTyingWords(list);
        // Words of no entry between and around the ones filled.
        for (const QString &w : {QStringLiteral("aardvark"), QStringLiteral("b"), QStringLiteral("zz")}) {
            TWordlist_entry_rec rec;
            rec.f = 1000;
            rec.w = TStoredWord::Wide(w);
            list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
        }
        list.DoAlphabeticalAscendingSort();
        ASSERT_TRUE(list.SortSettings.sort_is_alph_ascending);
        struct Look {
            QString w, prefix, suffix;
        };
        // The look-ups are taken in list order, which makes them ascend by the same comparison the
        // list was sorted with. The missing words added after them do not follow on in order, so
        // the carried places are also tried on steps backwards.
        std::vector<Look> looks;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const TWordlist_entry_rec &d = list.WordlistEntry(i)->data;
            looks.push_back({d.w.WideText(), d.prefix.WideText(), d.suffix.WideText()});
        }
        // No entry has the prefix <u>, so these look-ups miss even where the word itself, such as
        // "ete" or the empty one, is in the list.
        for (const char16_t *missing : {u"", u"aa", u"ete", u"Strasze", u"zzz", u"\u00e9t\u00e9s"})
            looks.push_back({QString::fromUtf16(missing), QStringLiteral("<u>"), QString()});
        const auto expected = [&](const Look &l) {
            return list.Find_Word(TStoredWord::Wide(l.w), TStoredWord::Wide(l.prefix), TStoredWord::Wide(l.suffix));
        };
        int32_t from = 0;
        int32_t hits = 0;
        // A walk the list keeps track of, over every look-up and over every
        // third one (so that it also meets words past the edge it knows).
        TFindWalk walk;
        TFindWalk sparseWalk;
        for (size_t n = 0; n < looks.size(); ++n) {
            const Look &l = looks[n];
            SCOPED_TRACE((l.prefix + l.w + l.suffix).toStdString());
            const int32_t want = expected(l);
            hits += want >= 0;
            const TStoredWord w = TStoredWord::Wide(l.w);
            const TStoredWord prefix = TStoredWord::Wide(l.prefix);
            const TStoredWord suffix = TStoredWord::Wide(l.suffix);
            // The start is a hint that may change how long the search takes but not its result.
            // The three values lie past the last entry, in the middle and below zero.
            for (int32_t wrongFrom : {list.Count(), list.Count() / 2, -5})
                EXPECT_EQ(list.Find_WordFrom(w, prefix, suffix, wrongFrom), want);
            // The place is not set anew here: what one look-up leaves in it is the start of the
            // next.
            EXPECT_EQ(list.Find_WordFrom(w, prefix, suffix, from), want);
            EXPECT_EQ(list.Find_WordFrom(w, prefix, suffix, walk), want);
            if (n % 3 == 0)
                EXPECT_EQ(list.Find_WordFrom(w, prefix, suffix, sparseWalk), want);
        }
        // The words taken from the list are all found and the six with prefix <u> are not, so the
        // hits equal the number of entries. Without this, searches that all returned -1 would
        // agree with each other unnoticed.
        EXPECT_EQ(hits, list.Count()) << "every entry's own word is found";
    }
    ProcessRunContext().my_default_sort = savedSort;
}

// A walk's knowledge of an edge between two entries holds only for the
// list as it was: once entries are added and sorted in, or the comparison
// changes, every look-up still meets what Find_Word meets.
TEST_F(WordListTest, AWalkMeetsWhatFindWordMeetsAfterTheListChanges)
{
    const uint32_t savedSort = ProcessRunContext().my_default_sort;
    std::vector<Word> words;
    // Even numbers from w000 to w078 leave gaps, so words can later be added between two
    // neighbours, and odd numbers can be looked up as missing.
    for (int i = 0; i < 40; ++i)
        words.push_back({QStringLiteral("w%1").arg(i * 2, 3, 10, QLatin1Char('0')), i + 1});
    auto list = MakeList(words);
    list->DoAlphabeticalAscendingSort();
    const auto find = [&](TMVWordList &l, const QString &word, TFindWalk &walk) {
        return l.Find_WordFrom(TStoredWord::Wide(word), TStoredWord::Wide(QString()), TStoredWord::Wide(QString()),
                               walk);
    };
    const auto expected = [&](TMVWordList &l, const QString &word) {
        return l.Find_Word(TStoredWord::Wide(word), TStoredWord::Wide(QString()), TStoredWord::Wide(QString()));
    };
    // This walk is kept on purpose through the additions and the new sort below, so that it
    // carries a place that no longer fits the list.
    TFindWalk walk;
    ASSERT_EQ(find(*list, QStringLiteral("w010"), walk), expected(*list, QStringLiteral("w010")));
    ASSERT_GE(walk.edge, 0) << "a word found once has an edge after it";
    // Entries between the found word and its neighbour, and one equal to
    // the neighbour in another case.
    for (const char *w : {"w011", "W012", "w0115"}) {
        TWordlist_entry_rec rec;
        rec.f = 100;
        rec.w = TStoredWord::Wide(QString::fromLatin1(w));
        list->Add(CreateEntry<TWordlistEntry>(list.get(), true, rec));
    }
    // Puts the three new words between w010 and w014. w012 moves from position 6 to 8 or beyond,
    // because w011 and w0115 now come before it, so the edge remembered after w010 no longer has
    // the same neighbour.
    list->DoAlphabeticalAscendingSort();
    for (const char *w : {"w011", "w0115", "w012", "W012", "w013", "w014"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(find(*list, QString::fromLatin1(w), walk), expected(*list, QString::fromLatin1(w)));
    }
    // The same words without case: "W012" and "w012" now tie.
    ProcessRunContext().my_default_sort = NORM_IGNORECASE;
    TFindWalk again;
    for (const char *w : {"w010", "w011", "w012", "W012", "w014"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(find(*list, QString::fromLatin1(w), again), expected(*list, QString::fromLatin1(w)));
    }
    // The walk was filled while case was ignored and is used on after the mode is put back, so
    // what it knows comes from another comparison than the one now in force.
    ProcessRunContext().my_default_sort = savedSort;
    // Look-ups that go back, to a word before the edge and to one between
    // the edge and the entry before it.
    for (const char *w : {"w012", "W012", "w016", "w030", "w020", "w020", "w021", "w018", "w019", "w060"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(find(*list, QString::fromLatin1(w), again), expected(*list, QString::fromLatin1(w)));
    }
}

// A saved list with marked and joined entries reads the same from a buffer
// in memory as from a file, and leaves the stream just past the list.
TEST_F(WordListTest, ASavedListReadsTheSameFromMemoryAndFromAFile)
{
    // Sorted, the list is apple, fig, kiwi, pear. The join and the mark below use those positions,
    // so they have to come after the sort: 0 and 1 are apple and fig, and 2 is kiwi.
    auto list = MakeList({{"pear", 4, 2}, {"apple", 9, 1, "<b>", ""}, {"fig", 2, 1}, {"kiwi", 7, 3}});
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    ASSERT_TRUE(list->Join(0, 1, false));  // apple takes fig
    list->SetEntryMatched(2, true);
    bool ok = false;
    // One extra byte behind the list. A reader that takes too much or too little is caught when
    // the next byte read is not this one.
    const QByteArray saved = savedlist::Saved(*list, &ok) + QByteArray("\x5a", 1);
    ASSERT_TRUE(ok);
    const auto describe = [](TMVWordList &l) {
        QStringList rows;
        for (int32_t i = 0; i < l.Count(); ++i) {
            const TWordlist_entry_rec &d = l.WordlistEntry(i)->data;
            rows << QStringLiteral("%1%2 %3/%4 m%5 j%6")
                        .arg(d.prefix.WideText(), d.w.WideText())
                        .arg(d.f)
                        .arg(d.n_files)
                        .arg(l.EntryMatched(i))
                        .arg(l.JoinedCount(i));
        }
        return rows;
    };
    const QStringList want = describe(*list);

    QByteArray copy = saved;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    auto fromMemory = MakeList({});
    ASSERT_TRUE(fromMemory->ReadFromStream(buffer));
    EXPECT_EQ(buffer.read(1), QByteArray("\x5a", 1));

    testsupport::ScratchDir dir;
    QFile file(dir.write(QStringLiteral("list.bin"), saved));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto fromFile = MakeList({});
    ASSERT_TRUE(fromFile->ReadFromStream(file));
    EXPECT_EQ(file.read(1), QByteArray("\x5a", 1));

    EXPECT_EQ(describe(*fromMemory), want);
    EXPECT_EQ(describe(*fromFile), want);
    // One entry with a joined form (apple) and one marked (kiwi) must be present. Otherwise the
    // comparisons above would also pass if saving and joining had recorded nothing.
    EXPECT_EQ(want.filter(QStringLiteral("j1")).size(), 1);
    EXPECT_EQ(want.filter(QStringLiteral("m1")).size(), 1);
}

namespace {

// Each entry's texts and counts; with markNull, also what a text read
// leaves that compares cannot see: whether it is null.
QStringList AffixesAsRead(TMVWordList &l, bool markNull = true)
{
    QStringList rows;
    for (int32_t i = 0; i < l.Count(); ++i) {
        const TWordlist_entry_rec &d = l.WordlistEntry(i)->data;
        const auto text = [markNull](const TStoredWord &w) {
            // Null and empty strings compare equal in Qt, so the difference has to be asked for.
            // Which of the two texts to ask depends on the kind the word is stored in.
            const bool null = w.IsUnicode() ? w.WideText().isNull() : w.AnsiText().isNull();
            return w.ToWideString(1252) + (null && markNull ? QStringLiteral("(null)") : QString());
        };
        rows << QStringLiteral("%1|%2|%3 %4/%5 u%6")
                    .arg(text(d.prefix), text(d.w), text(d.suffix))
                    .arg(d.f)
                    .arg(d.n_files)
                    .arg(d.prefix.IsUnicode() && d.suffix.IsUnicode());
    }
    return rows;
}

}  // namespace

// Most entries of a saved list are plain (a wide word, empty affixes, no
// marks, no joins) and are read a run at a time; the others among them, and
// every entry of a window's edge, are read one by one. Read from a buffer
// held whole, through the reused window of a file and through a plain file
// (field by field), a long list of every kind of entry gives the same
// entries, texts, null or empty, marks and joins, and the same figures.
TEST_F(WordListTest, PlainEntriesReadAsEveryOtherWayReadsThem)
{
    // Makes 30001 entries, most of them plain, with the exceptions spread at steps of 7, 101, 103
    // and 997 so that they seldom fall together and break up the plain runs at varying lengths.
    std::vector<Word> words;
    for (int i = 0; i < 30000; ++i) {
        // Words of 1 to 70 units, some not Latin, now and then an affix.
        QString w = QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
        if (i % 7 == 0)
            w += QString(i % 70, QChar(u'\u0444'));
        // Every 997th word is replaced by a very short or a long one: "z" and the number when i is
        // odd, 64 times "z" and the number when it is even.
        if (i % 997 == 0)
            w = QString(i % 2 ? 1 : 64, QChar(u'z')) + QString::number(i);
        const QString prefix = i % 101 == 0 ? QStringLiteral("<b>") : QString();
        const QString suffix = i % 103 == 0 ? QStringLiteral("</i>") : QString();
        // Frequencies run from 2 to 51 and texts from 1 to 2, so no word is in more texts than it
        // has occurrences, which reading would refuse. These bounds are also the 51 and 2 expected
        // on the last line.
        words.push_back({w, 2 + i % 50, 1 + i % 2, prefix, suffix});
    }
    words.push_back({QString(), 3, 1});
    auto list = MakeList(words);
    list->DoAlphabeticalAscendingSort();
    // Joins each chosen entry with the one after it; the bound i + 1 keeps that neighbour inside
    // the list.
    for (int32_t i = 10; i + 1 < list->Count(); i += 1500)
        ASSERT_TRUE(list->Join(i, i + 1, false));
    for (int32_t i = 5; i < list->Count(); i += 1300)
        list->SetEntryMatched(i, true);
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    // The data must span more than three windows, so that entries are cut by a window's edge and
    // the window is filled again several times.
    ASSERT_GT(saved.size(), 3 * TWindowedReadDevice::WindowBytes);

    const auto describe = [](TMVWordList &l) {
        QStringList rows = AffixesAsRead(l);
        for (int32_t i = 0; i < l.Count(); ++i)
            rows[i] += QStringLiteral(" m%1 j%2").arg(l.EntryMatched(i)).arg(l.JoinedCount(i));
        // The figures gathered while reading go in as one more row, so that a way of reading which
        // gets the entries right but the totals wrong still differs.
        rows << QStringLiteral("highest %1 texts %2 affixes %3")
                    .arg(l.highest_frequency)
                    .arg(l.MostTextsRead())
                    .arg(l.StoredListInfo.data.has_affixes);
        return rows;
    };

    QByteArray copy = saved;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    auto fromMemory = MakeList({});
    ASSERT_TRUE(fromMemory->ReadFromStream(buffer));

    testsupport::ScratchDir dir;
    const QString path = dir.write(QStringLiteral("list.bin"), saved);
    QFile windowedFile(path);
    // The file is opened unbuffered so that the window is the one buffer between the file and the
    // reader.
    ASSERT_TRUE(windowedFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    TWindowedReadDevice windowed(windowedFile);
    ASSERT_TRUE(windowed.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    auto fromWindow = MakeList({});
    ASSERT_TRUE(fromWindow->ReadFromStream(windowed));

    QFile plainFile(path);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    auto fromFile = MakeList({});
    ASSERT_TRUE(fromFile->ReadFromStream(plainFile));

    // The plain file, read field by field, is the yardstick for the two faster ways.
    const QStringList want = describe(*fromFile);
    // One row for each entry and one for the figures.
    ASSERT_EQ(want.size(), list->Count() + 1);
    EXPECT_EQ(describe(*fromMemory), want);
    EXPECT_EQ(describe(*fromWindow), want);
    // Compared with the original without the null marks, since the affixes made from default
    // strings there are null and need not be so after reading.
    EXPECT_EQ(AffixesAsRead(*fromFile, false), AffixesAsRead(*list, false));
    EXPECT_EQ(want.last(), QStringLiteral("highest 51 texts 2 affixes 1"));
}

// Empty affixes are passed over by their count from a buffer; read through
// a file every affix is read in full. Both give the same entries, in both
// kinds of text, with stored affixes among empty ones (one of them the
// entry's last field before the next entry) and without any.
TEST_F(WordListTest, EmptyAffixesReadAsStoredOnesFromMemoryAndFromAFile)
{
    // The first list mixes empty and stored affixes on either side, the second has none, and the
    // third ends in a suffix of 70 letters, so its last field is a long one.
    const std::vector<std::vector<Word>> lists = {
        {{"alpha", 3, 1}, {"beta", 5, 2, "<b>", ""}, {"gamma", 2, 1, "", "</i>"}, {"delta", 9, 3, "<u>", "</u>"},
         {"eps", 1, 1}},
        {{"one", 4, 1}, {"two", 7, 2}},
        {{"solo", 1, 1, "", QString(70, QChar(u's'))}},
    };
    for (bool unicode : {true, false}) {
        for (const std::vector<Word> &words : lists) {
            SCOPED_TRACE(words.front().w.toStdString() + (unicode ? " unicode" : " ansi"));
            auto list = MakeList(words, unicode);
            list->EnsureAlphabeticalAscendingSort();
            list->DoASort(-1, 0, list->Count() - 1, false);
            bool ok = false;
            const QByteArray saved = savedlist::Saved(*list, &ok);
            ASSERT_TRUE(ok);

            QByteArray copy = saved;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            auto fromMemory = MakeList({}, unicode);
            ASSERT_TRUE(fromMemory->ReadFromStream(buffer));

            testsupport::ScratchDir dir;
            QFile file(dir.write(QStringLiteral("list.bin"), saved));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            auto fromFile = MakeList({}, unicode);
            ASSERT_TRUE(fromFile->ReadFromStream(file));

            const QStringList read = AffixesAsRead(*fromMemory);
            // Null marks are included here: passing over an empty affix has to leave the same kind
            // of empty string as reading it in full.
            EXPECT_EQ(read, AffixesAsRead(*fromFile));
            ASSERT_EQ(read.size(), qsizetype(words.size()));
            bool anyAffix = false;
            // The flag expected below is worked out from the input: it is set as soon as one word
            // has a prefix or a suffix, and stays 0 for the second list.
            for (const Word &word : words)
                anyAffix = anyAffix || !word.prefix.isEmpty() || !word.suffix.isEmpty();
            EXPECT_EQ(fromMemory->StoredListInfo.data.has_affixes, anyAffix ? 1 : 0);
            EXPECT_EQ(fromFile->StoredListInfo.data.has_affixes, anyAffix ? 1 : 0);
            EXPECT_EQ(AffixesAsRead(*fromMemory, false), AffixesAsRead(*list, false));
        }
    }
}
