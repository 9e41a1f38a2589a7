// Sorting on three levels, the finds and the comparisons of the list base.
#include "core/work_MV_base.h"
#include "outside/my_string_functions.h"
#include "outside/mykpsmall.h"
#include "results_list_fixture.h"
#include "testsupport.h"

#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace listfixture;

namespace {

// The word is given as UTF-8 bytes, since fill decodes it with fromUtf8; a non-ASCII word
// therefore has to be spelled as its UTF-8 escapes.
struct TWordFreq {
    const char *word;
    int32_t freq;
};

// Rows follow the order of the braces, starting at 0 for a new list, and the tests count on those
// row numbers later.
void fill(TTestList &list, std::initializer_list<TWordFreq> items)
{
    for (const TWordFreq &item : items)
        list.AddWord(QString::fromUtf8(item.word), item.freq);
}

QStringList wordsOf(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *w : words)
        list << QString::fromUtf8(w);
    return list;
}

// Records every entry that the word compare is asked about.
class TProbingList : public TTestList {
public:
    // The cast turns a pointer to a member of this class into the base's pointer type. That is
    // sound only because the pointer is stored in this same object, so the call finds a
    // TProbingList behind it.
    TProbingList()
    {
        CompareWordsFunct = static_cast<TCompareWordsMethod>(&TProbingList::ProbeWord);
    }
    // Notes the row and the process's mode before comparing, then passes on the real result times
    // scale. The sign of the answer stays that of CompareWord as long as the product fits 32 bits,
    // so a find still takes the right turns.
    int32_t ProbeWord(TMVBaseListObject *Item, const TCompareKey &key)
    {
        // The row is looked up at the moment of the compare, so it is meaningful for a find, which
        // moves nothing. Tests that check probes clear what was recorded earlier.
        probes << IndexOf(Item);
        modesSeen << ProcessRunContext().my_default_sort;
        return CompareWord(Item, key) * scale;
    }
    QList<int> probes;
    // The process's comparison mode at each compare.
    QList<uint32_t> modesSeen;
    // At 1 the compare's result passes unchanged; larger values let a test see whether a caller
    // narrows the result before it reads the sign.
    int32_t scale = 1;
};

}  // namespace

TEST(Sorting, FrequencyDescendingThenAlphabeticalKeepsEachRunTogether)
{
    TTestList list;
    fill(list, {{"pear", 2}, {"apple", 5}, {"fig", 2}, {"kiwi", 9}, {"banana", 5}, {"date", 2}, {"cherry", 5}});
    list.SortByFrequencyThenWord();
    // Both bounds are inclusive, hence Count() - 1. Level 0 puts 9 before the 5s and the 2s; level
    // 1 then orders words inside each run, so apple, banana, cherry stay together ahead of date,
    // fig, pear.
    list.DoASort(2, 0, list.Count() - 1, false);
    EXPECT_EQ(list.Words(), wordsOf({"kiwi", "apple", "banana", "cherry", "date", "fig", "pear"}));
    EXPECT_EQ(list.GridHeadings().Count(), 0) << "no headings to mark in an empty heading list";
    // The list ends up ordered by frequency first, so a bisection by word would go wrong on it;
    // the flag has to stay off.
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.ListBusy());
}

TEST(Sorting, IsTheSameRunAfterRunAndOnLargeLists)
{
    auto build = [](TTestList &list) {
        // 7919 and 6000 share no factor, so the 6000 numbers are all different and come in
        // scattered order. Padding to five digits makes text order equal to number order, and i %
        // 13 gives long runs of equal frequency for level 1 to settle.
        for (int i = 0; i < 6000; ++i)
            list.AddWord(QStringLiteral("w%1").arg((i * 7919) % 6000, 5, 10, QLatin1Char('0')), i % 13);
    };
    TTestList first, second;
    build(first);
    build(second);
    first.SortByFrequencyThenWord();
    second.SortByFrequencyThenWord();
    first.DoASort(-1, 0, first.Count() - 1, false);
    second.DoASort(-1, 0, second.Count() - 1, false);
    EXPECT_EQ(first.Words(), second.Words());
    for (int i = 1; i < first.Count(); ++i) {
        const TTestEntry *a = first.E(i - 1);
        const TTestEntry *b = first.E(i);
        // The word test is strict because no word occurs twice: two neighbours of equal frequency
        // must differ, and an equal pair would mean an entry had been duplicated by the sort.
        ASSERT_TRUE(a->freq > b->freq || (a->freq == b->freq && a->word.WideText() < b->word.WideText()))
            << "at " << i;
    }
}

TEST(Sorting, AlphabeticalAscendingWholeListAllowsTheBinarySearch)
{
    TTestList list;
    fill(list, {{"delta", 1}, {"alpha", 1}, {"charlie", 1}, {"bravo", 1}});
    list.DoAlphabeticalAscendingSort();
    EXPECT_EQ(list.Words(), wordsOf({"alpha", "bravo", "charlie", "delta"}));
    EXPECT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // Rows 1 to 3 are already in order, so the words do not move; the flag still drops, because a
    // sort that skipped row 0 has not looked at the whole list.
    list.DoASort(-1, 1, 3, false);
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending) << "a partial sort does not vouch for the order";
}

TEST(Sorting, MarksTheSortedHeading)
{
    TTestList list;
    list.GridHeadings().LoadStandardSet(0);
    fill(list, {{"b", 1}, {"a", 2}});
    // The first argument names the column whose heading gets the mark. Other tests pass -1 where
    // no heading is involved.
    list.DoASort(1, 0, 1, false);
    EXPECT_EQ(list.GridHeadings().GetHeadingRec(1).SortMark, 2);
    EXPECT_EQ(list.GridHeadings().GetHeadingRec(2).SortMark, 0);
}

TEST(Sorting, WhileBusyChangesNothing)
{
    TTestList list;
    fill(list, {{"c", 1}, {"a", 1}, {"b", 1}});
    // Cleared after filling, so that a Modified() of true further down could come only from the
    // sort.
    list.SetModified(false);
    list.SetListBusy(true);
    // The bounds are valid and the words are out of order, so only the busy mark can hold the sort
    // back. It must return before it keeps anything to undo, moves a row or sets a flag.
    list.DoASort(-1, 0, 2, true);
    EXPECT_EQ(list.Words(), wordsOf({"c", "a", "b"}));
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_FALSE(list.Modified());
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    list.SetListBusy(false);
}

TEST(Sorting, LevelsWithoutRoutinesOrNotAvailableAreSkipped)
{
    TTestList list;
    fill(list, {{"b", 1}, {"c", 2}, {"a", 1}, {"d", 2}});
    list.SortByFrequencyThenWord();
    // The value is the highest level that may run, not a count: with 0, level 0 still sorts by
    // frequency while the word compare of level 1 is left out. The order inside each run is then
    // whatever level 0 left.
    list.SortSettings.SortLevelsAvailable = 0;
    list.DoASort(-1, 0, 3, false);
    const QStringList levelZeroOnly = list.Words();
    EXPECT_EQ(list.E(0)->freq, 2);
    EXPECT_EQ(list.E(1)->freq, 2);
    EXPECT_EQ(list.E(2)->freq, 1);

    TTestList second;
    fill(second, {{"b", 1}, {"c", 2}, {"a", 1}, {"d", 2}});
    second.SortByFrequencyThenWord();
    second.SortSettings.SortLevelsAvailable = 2;
    second.SortSettings.mainsorts[1] = {};
    second.DoASort(-1, 0, 3, false);
    // Comparing whole word lists works although b and a, and c and d, tie on frequency: both lists
    // were filled alike and the sort is repeatable, so ties fall the same way unless another level
    // ran.
    EXPECT_EQ(second.Words(), levelZeroOnly) << "a level without a routine ends the sort";

    TTestList none;
    fill(none, {{"b", 1}, {"a", 1}});
    // With no routine at level 0 there is nothing to sort by: the rows stay b, a, and the list
    // must not claim to be alphabetical.
    none.SortSettings.mainsorts[0] = {};
    none.DoASort(-1, 0, 1, false);
    EXPECT_EQ(none.Words(), wordsOf({"b", "a"}));
    EXPECT_FALSE(none.SortSettings.sort_is_alph_ascending);
}

TEST(Sorting, PartialRangeLeavesTheRestInPlace)
{
    TTestList list;
    fill(list, {{"z", 1}, {"d", 1}, {"c", 1}, {"b", 1}, {"a", 1}});
    list.DoASort(-1, 1, 3, false);
    EXPECT_EQ(list.Words(), wordsOf({"z", "b", "c", "d", "a"}));
    list.SortByFrequencyThenWord();
    // All five frequencies are 1, so level 0 sees one run. Level 1 may order only z, b, c inside
    // rows 0 to 2; d and a belong to the same run by value but lie past the range and stay.
    list.DoASort(-1, 0, 2, false);
    EXPECT_EQ(list.Words(), wordsOf({"b", "c", "z", "d", "a"})) << "level-1 runs end with the range";
}

TEST(Sorting, ByWordEndings)
{
    class TReversedList : public TTestList {
    public:
        // The sort calls this for its pivot. The inherited step runs first and the reversed word
        // is added to the base, which the reversed compare needs. The cast relies on the list
        // holding TTestEntry objects.
        void SetBase(TMVBaseListObject *p, uint8_t stage) override
        {
            TTestList::SetBase(p, stage);
            SetReverseBaseWord(static_cast<TTestEntry *>(p)->word);
        }
    } list;
    fill(list, {{"tab", 1}, {"cat", 1}, {"bad", 1}, {"dog", 1}});
    list.SortSettings.mainsorts[0] = SortCompareOf<TMVBaseDataClass>(&list, &TMVBaseDataClass::CompareReversedWithBase);
    list.DoASort(-1, 0, 3, false);
    // Read backwards the words are bat, dab, god and tac, which is the alphabetical order of tab,
    // bad, dog, cat.
    EXPECT_EQ(list.Words(), wordsOf({"tab", "bad", "dog", "cat"}));
}

TEST(Sorting, ByWordLengthAndJoinedCount)
{
    // The base is the pivot's length; set through a list whose SetBase knows it.
    class TByLength : public TTestList {
    public:
        // Only the number of the base is filled, which is enough because level 0 compares lengths:
        // for the pivot "three" the base is 5, and "to" with 2 goes before it.
        void SetBase(TMVBaseListObject *p, uint8_t) override { SortBase.number = p->MyWordLength(true); }
    } byLength;
    fill(byLength, {{"three", 1}, {"a", 1}, {"to", 1}});
    byLength.SortSettings.mainsorts[0] =
        SortCompareOf<TMVBaseDataClass>(&byLength, &TMVBaseDataClass::CompareWordLength);
    byLength.DoASort(-1, 0, 2, false);
    EXPECT_EQ(byLength.Words(), wordsOf({"a", "to", "three"}));

    class TByJoins : public TTestList {
    public:
        void SetBase(TMVBaseListObject *p, uint8_t) override { SortBase.number = p->JoinedCount(); }
    } byJoins;
    fill(byJoins, {{"x", 1}, {"y", 1}, {"z", 1}, {"w", 1}, {"v", 1}});
    // Join takes the row that receives first and the row that is taken second. Rows keep their
    // numbers after a join, so the next two calls can still use the positions from filling.
    ASSERT_TRUE(byJoins.Join(1, 0, false));  // y holds x
    ASSERT_TRUE(byJoins.Join(3, 2, false));
    ASSERT_TRUE(byJoins.Join(3, 4, false));  // w holds z and v
    byJoins.SortSettings.mainsorts[0] =
        SortCompareOf<TMVBaseDataClass>(&byJoins, &TMVBaseDataClass::CompareJoinedCountWithBase);
    // Turns level 0 to descending, so the largest joined count comes first: w with 2, then y with
    // 1.
    byJoins.SortSettings.ascending_orders[0] = 0;
    byJoins.DoASort(-1, 0, 4, false);
    EXPECT_EQ(byJoins.Words().first(), QStringLiteral("w"));
    // Only the first two rows are checked, because x, z and v all have a count of 0 and their
    // order among themselves is not settled by this compare.
    EXPECT_EQ(byJoins.Words().at(1), QStringLiteral("y"));
}

TEST(Sorting, TopIdenticallySorted)
{
    TTestList list;
    fill(list, {{"a", 5}, {"b", 5}, {"c", 5}, {"d", 2}});
    list.SortByFrequencyThenWord();
    // The answer is the last row that ties with row 0 on that level: a, b and c share frequency 5,
    // so 2. On level 1 the words differ and only row 0 itself counts. Level 2 has not been set up
    // and gives -1.
    EXPECT_EQ(list.TopIdenticallySorted(0), 2);
    EXPECT_EQ(list.TopIdenticallySorted(1), 0);
    EXPECT_EQ(list.TopIdenticallySorted(2), -1);
}

TEST(Sorting, ReportsTheStatusMessageOnlyForLongRanges)
{
    class TReportingList : public TTestList {
    public:
        void ReportShortMessage(const QString &text) override { messages << text; }
        void ReportPercent(int32_t percent) override { percents << percent; }
        QStringList messages;
        QList<int32_t> percents;
    } list;
    // The words run from w05002 down to w00001 with one shared frequency. Level 0 therefore leaves
    // a single run over the whole list, and level 1 has to sort all of it, which is why two
    // messages are expected, one for each level.
    for (int i = 0; i < 5002; ++i)
        list.AddWord(QStringLiteral("w%1").arg(5002 - i, 5, 10, QLatin1Char('0')));
    list.SortByFrequencyThenWord();
    list.DoASort(-1, 0, list.Count() - 1, false);
    EXPECT_EQ(list.messages, (QStringList{QStringLiteral("Sort : 1"), QStringLiteral("Sort : 2")}));
    for (int32_t p : list.percents)
        EXPECT_TRUE(p >= 0 && p <= 100);
    TReportingList small;
    fill(small, {{"b", 1}, {"a", 1}});
    small.DoASort(-1, 0, 1, false);
    EXPECT_TRUE(small.messages.isEmpty());
}

TEST(Sorting, GivesUpWhenTheListChangesWhileItYields)
{
    // Static, like the clock value below, so that the lambdas can reach it without a capture.
    static TTestList *victim = nullptr;
    TTestList list;
    for (int i = 0; i < 300; ++i)
        list.AddWord(QStringLiteral("w%1").arg(300 - i, 3, 10, QLatin1Char('0')));
    victim = &list;
    const TYieldProcessProc savedPump = AYieldProcessProc;
    // Every yield pumps: the clock jumps a second each time it is read.
    static qint64 now = 0;
    SetYieldClock([] { return now += 1000; });
    // Plays the part of an event that alters the list in the middle of a sort. It acts only while
    // the list is busy, and the limit of 290 stops it after ten removals, so the list cannot be
    // emptied.
    AYieldProcessProc = [] {
        if (victim && victim->ListBusy() && victim->Count() > 290)
            victim->Remove(victim->Count() - 1);
    };
    // Done after the clock is replaced and before the sort, so that no time remembered from the
    // real clock holds back the first yield.
    ResetYieldThrottle();
    list.DoASort(-1, 0, list.Count() - 1, false);
    // The pump and the clock are global, so they go back before the checks; the pointer is cleared
    // too, since the list it names dies with this test.
    AYieldProcessProc = savedPump;
    SetYieldClock(nullptr);
    victim = nullptr;
    // Fewer than 300 entries proves that the pump really ran during the sort. Having given up, the
    // sort must still take off its busy mark and must not vouch for the order.
    EXPECT_LT(list.Count(), 300);
    EXPECT_FALSE(list.SortSettings.sort_is_alph_ascending);
    EXPECT_FALSE(list.ListBusy());
}

// --- finds -------------------------------------------------------------------

TEST(Finding, BisectionProbesTheMiddleFirstOnAnAscendingList)
{
    TProbingList list;
    fill(list, {{"alpha", 1}, {"bravo", 1}, {"charlie", 1}, {"delta", 1}});
    list.DoAlphabeticalAscendingSort();
    ASSERT_TRUE(list.SortSettings.sort_is_alph_ascending);
    // Drops whatever the sort recorded, so that the probes below are those of the find alone.
    list.probes.clear();
    EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("delta"))), 3);
    // Row 2, charlie, comes before delta, which leaves only row 3. A scan from the start would
    // have recorded 0, 1, 2, 3.
    EXPECT_EQ(list.probes, (QList<int>{2, 3}));
    EXPECT_EQ(list.NearestWordNumber(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.Find_Word(TStoredWord::Wide(list.Words()[i])), i);
    // One word after the last entry and one before the first: the search has to run out at either
    // end without stepping outside the list.
    EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("echo"))), -1);
    EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("aardvark"))), -1);
}

TEST(Finding, UnsortedListIsScannedFromTheFirstEntry)
{
    TProbingList list;
    fill(list, {{"delta", 1}, {"alpha", 1}, {"charlie", 1}, {"bravo", 1}});
    // Set by hand so that the find may not bisect; on this order a bisection could miss words that
    // are there.
    list.SortSettings.sort_is_alph_ascending = 0;
    EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("charlie"))), 2);
    EXPECT_EQ(list.probes, (QList<int>{0, 1, 2}));
    list.probes.clear();
    // The last argument limits how many entries are looked at. With 0 the find must answer -1
    // without a single compare, even though the list has four entries.
    EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("x")), {}, {}, 0), -1);
    EXPECT_TRUE(list.probes.isEmpty());
}

// A find compares with its own key: the key's case mode decides whatever
// the process's mode is, the process's mode is not touched (not even while
// the find compares), and the base a sort level set up stays.
TEST(Finding, AFindComparesWithItsOwnKey)
{
    TProbingList list;
    fill(list, {{"Apple", 1}, {"banana", 1}, {"cherry", 1}});
    list.DoAlphabeticalAscendingSort();
    struct Case {
        const char *word;
        uint32_t mode;
        uint32_t process;
        int32_t at;
    };
    // The key's mode and the process's mode are set against each other: apple finds Apple only if
    // the key ignores case, and a process mode that ignores case does not help a key that does
    // not.
    const Case cases[] = {
        {"apple", NORM_IGNORECASE, 0, 0},  {"apple", 0, 0, -1},  {"apple", 0, NORM_IGNORECASE, -1},
        {"Apple", 0, 0, 0},                {"CHERRY", NORM_IGNORECASE, 0, 2},
        {"CHERRY", 0, NORM_IGNORECASE, -1}, {"date", NORM_IGNORECASE, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        SCOPED_TRACE(c.process);
        // Puts the process's mode back at the end of each round, also if a fatal check leaves the
        // test early.
        const QScopedValueRollback<uint32_t> processMode(ProcessRunContext().my_default_sort, c.process);
        // Makes banana the sort's base beforehand. None of the cases looks for banana, so a find
        // that wrote its own key into SortBase would show in the last check.
        list.SetBase(list.E(1), 0);
        TCompareKey key = list.FindKey(TStoredWord::Wide(QString::fromLatin1(c.word)), {}, {});
        key.sort_mode = c.mode;
        list.modesSeen.clear();
        EXPECT_EQ(list.Find_Word(key, list.Count()), c.at);
        EXPECT_EQ(ProcessRunContext().my_default_sort, c.process);
        // Without a recorded compare the loop below would pass without checking anything.
        ASSERT_FALSE(list.modesSeen.isEmpty());
        for (const uint32_t seen : list.modesSeen)
            EXPECT_EQ(seen, c.process) << "the find set the process's mode while it compared";
        EXPECT_EQ(list.SortBase.word.WideText(), QStringLiteral("banana")) << "the sort's base is not the find's";
    }
}

TEST(Finding, BisectionUsesTheSignOfTheWholeResult)
{
    // Results of 65536 and 32768 are "after" and "before" like any other
    // positive and negative number.
    for (int32_t scale : {1, 32768, 65536, 1 << 20}) {
        TProbingList list;
        fill(list, {{"alpha", 1}, {"bravo", 1}, {"charlie", 1}, {"delta", 1}, {"echo", 1}});
        list.DoAlphabeticalAscendingSort();
        list.scale = scale;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(list.Find_Word(TStoredWord::Wide(list.Words()[i])), i) << "scale " << scale;
        EXPECT_EQ(list.Find_Word(TStoredWord::Wide(QStringLiteral("zulu"))), -1) << "scale " << scale;
    }
}

TEST(Finding, FindWordStrCaseAndEmptyText)
{
    TTestList list;
    fill(list, {{"Apple", 1}, {"banana", 1}});
    list.DoAlphabeticalAscendingSort();
    const uint32_t mode = ProcessRunContext().my_default_sort;
    // The second argument asks for exact case: with false, apple matches Apple at row 0; with
    // true, it matches nothing.
    EXPECT_EQ(list.Find_WordStr(QStringLiteral("apple"), false), 0);
    EXPECT_EQ(list.Find_WordStr(QStringLiteral("apple"), true), -1);
    EXPECT_EQ(list.Find_WordStr(QStringLiteral("BANANA"), false), 1);
    EXPECT_EQ(ProcessRunContext().my_default_sort, mode) << "the comparison mode comes back";
    // An empty text is a miss, not a match with the first entry.
    EXPECT_EQ(list.Find_WordStr(QString(), false), -1);
    EXPECT_EQ(list.Find_WordStr(QByteArray("banana"), true), 1);
    EXPECT_EQ(list.Find_WordStr(QByteArray("BANANA"), false), 1) << "the byte form in its own case mode too";
    EXPECT_EQ(list.Find_WordStr(QByteArray("BANANA"), true), -1);
    EXPECT_EQ(ProcessRunContext().my_default_sort, mode);
}

TEST(Finding, FindWordStrInAnAnsiList)
{
    TTestList list(false, 1031);
    fill(list, {{"\xc3\xa4pfel", 1}, {"birne", 1}});
    list.DoAlphabeticalAscendingSort();
    // The UTF-8 input is stored as one byte, E4, in the list's code page. By byte value it would
    // follow the b of birne, so its place at row 0 shows that the list sorts by language rules.
    EXPECT_EQ(list.E(0)->word.AnsiText(), QByteArray("\xe4pfel"));
    // A wide text can be sought in an ANSI list, and ignoring case has to pair the capital with
    // the small umlaut as well.
    EXPECT_EQ(list.Find_WordStr(QStringLiteral("\u00c4PFEL"), false), 0);
    EXPECT_EQ(list.Find_WordStr(QByteArray("birne"), true), 1);
}

TEST(Finding, PositionalFinds)
{
    struct Case {
        const char *sought;
        bool at_start, at_end, is_number, case_sensitive;
        int from;
        int expected;
    };
    const Case cases[] = {
        {"re", true, false, false, false, 0, 1},    // begins with: "rest", not "ore"
        {"re", false, true, false, false, 0, 0},    // ends with: "ore"
        {"re", false, false, false, false, 0, 0},   // anywhere
        {"re", false, false, false, false, 1, 1},   // from row 1
        {"RE", true, false, false, true, 0, -1},    // exact case
        {"Re", true, false, false, true, 0, 3},     // exact case
        {"x", false, false, true, false, 0, 2},     // the first entry with a digit
        {"zz", false, false, false, false, 0, -1},
        {"", true, false, false, false, 0, -1},     // an empty text finds nothing
    };
    TTestList list;
    fill(list, {{"ore", 1}, {"rest", 1}, {"r2d2", 1}, {"Rex", 1}});
    // The find takes exact case as its second argument, ahead of the position flags, whereas the
    // table keeps it after them. For the case with a digit the sought text plays no part: r2d2 is
    // found although it has no x.
    for (const Case &c : cases)
        EXPECT_EQ(list.Find_PosWordStr(QString::fromLatin1(c.sought), c.case_sensitive, c.at_start, c.at_end,
                                       c.is_number, c.from),
                  c.expected)
            << c.sought << " start " << c.at_start << " end " << c.at_end;
    TTestList ansi(false, 1033);
    fill(ansi, {{"ore", 1}, {"rest", 1}});
    // Both forms of the sought text have to work on an ANSI list: the bytes find rest by its
    // start, the wide text finds ore by its end.
    EXPECT_EQ(ansi.Find_PosWordStr(QByteArray("re"), false, true, false, false, 0), 1);
    EXPECT_EQ(ansi.Find_PosWordStr(QStringLiteral("re"), false, false, true, false, 0), 0);
}

// --- comparisons ---------------------------------------------------------------

TEST(Comparisons, AgainstTheBase)
{
    TTestList list;
    TCompareKey key;
    key.number = 5;
    EXPECT_EQ(list.IntegerComparison(5, key), 0);
    // Only the direction is returned, not the difference: 9 against 5 gives 1, not 4.
    EXPECT_EQ(list.IntegerComparison(9, key), 1);
    EXPECT_EQ(list.IntegerComparison(-9, key), -1);
    EXPECT_EQ(TMVBaseDataClass::IntegerComparisonSwapped(3), -3);
    key.value = 1.5f;
    EXPECT_EQ(list.FloatComparison(1.5f, key), 0);
    EXPECT_EQ(list.FloatComparison(2.0f, key), 1);
    EXPECT_EQ(list.FloatComparison(1.0f, key), -1);
    key.ansistring = "b";
    EXPECT_EQ(list.AnsiStringComparison("a", key), -1);
    EXPECT_EQ(list.AnsiStringComparison("b", key), 0);
    // Capital B is byte 42 hex and small b is 62 hex, so byte order puts the capital first,
    // whatever a language's rules would say.
    EXPECT_EQ(list.AnsiStringComparison("B", key), -1) << "ordinal";
    key.widestring = QStringLiteral("m");
    EXPECT_LT(list.CompareWithBaseWideString(QStringLiteral("a"), key), 0);
    EXPECT_GT(list.CompareWithBaseWideString(QStringLiteral("z"), key), 0);
    EXPECT_TRUE(TMVBaseDataClass::BeginsWithCapital(QStringLiteral("\u00c9cole")));
    EXPECT_FALSE(TMVBaseDataClass::BeginsWithCapital(QStringLiteral("ecole")));
    EXPECT_FALSE(TMVBaseDataClass::BeginsWithCapital(QString()));
}

TEST(Comparisons, PositionalRoutines)
{
    const TStoredWord item = TStoredWord::Wide(QStringLiteral("working"));
    auto pos = [&](const char *sought, bool start, bool end, bool number) {
        // Wraps both words as stored words; the results follow the compare convention, so 0 means
        // the text was found in that position and 1 means it was not.
        const TStoredWord s = TStoredWord::Wide(QString::fromLatin1(sought));
        return TMVBaseDataClass::ComparePosWide(1033, &item, &s, start, end, number);
    };
    EXPECT_EQ(pos("work", true, false, false), 0);
    EXPECT_EQ(pos("ing", true, false, false), 1);
    EXPECT_EQ(pos("ing", false, true, false), 0);
    // A sought text longer than the word must be refused before an end position is worked out,
    // which would otherwise be negative.
    EXPECT_EQ(pos("workingday", false, true, false), 1);
    EXPECT_EQ(pos("rki", false, false, false), 0);
    // With the number flag the question is whether the word holds a digit. "working" has none and
    // gives 1, while "abc9" below gives 0.
    EXPECT_EQ(pos("", false, false, true), 1);
    EXPECT_EQ(TMVBaseDataClass::ComparePosWide(1033, nullptr, &item, false, false, false), 1);
    const TStoredWord ansi = TStoredWord::Ansi("abc9");
    const TStoredWord sought = TStoredWord::Ansi("c9");
    EXPECT_EQ(TMVBaseDataClass::ComparePosAnsi(1033, &ansi, &sought, false, true, false), 0);
    EXPECT_EQ(TMVBaseDataClass::ComparePosAnsi(1033, &ansi, &sought, false, false, true), 0);
}

TEST(Comparisons, CategoryOrder)
{
    TTestList list;
    TCompareKey key;
    fill(list, {{"a", 1}, {"b", 1}});
    list.E(0)->SetCategoryString(QStringLiteral("red"), 7);
    // No sort runs here, so the column, the level's direction and the stage that a sort would have
    // set are put in place by hand.
    list.current_sort_column = 7;
    list.SetSortLevelAscends(0, true);
    list.FSortStage = 0;
    key.widestring = QStringLiteral("blue0");
    list.compare_ID_with = 0;
    // A category's sort key is its text followed by its colour number, so the entry's key is
    // "red0". "blue0" comes before it, hence a negative result.
    EXPECT_LT(list.CompareCategoryWithBase(list.E(0), key), 0) << "ascending compares the base with the entry";
    // An entry without a category has an empty text and colour 0, which leaves just "0".
    EXPECT_EQ(list.CategorySortKey(1, 7), QStringLiteral("0"));
    key.widestring.clear();
    EXPECT_GT(list.CompareCategoryWithBase(list.E(0), key), 0) << "an empty base key sorts last";
    list.SetSortLevelAscends(0, false);
    key.widestring = QStringLiteral("zebra0");
    EXPECT_GT(list.CompareCategoryWithBase(list.E(0), key), 0);
}

TEST(Comparisons, SortSettingsAccessors)
{
    TTestList list;
    list.SetSortLevelColumn(1, 4);
    EXPECT_EQ(list.SortLevelColumn(1), 4);
    // There are three levels, numbered 0 to 2, so asking for level 3 gives -1 instead of reading
    // past the settings.
    EXPECT_EQ(list.SortLevelColumn(3), -1);
    list.SetSortLevelAscends(2, true);
    list.ToggleASortAscends(2);
    EXPECT_FALSE(list.SortLevelAscends(2));
    const bool before = list.SortLevelAscends(0);
    list.ToggleMainSortAscends();
    EXPECT_NE(list.SortLevelAscends(0), before);
    list.ClearSorts();
    EXPECT_FALSE(list.SortSettings.mainsorts[0]);
    list.SetMainSortAlphabetical(true);
    EXPECT_EQ(list.SortSettings.knows_whether_alph_ascending, 1);
    EXPECT_EQ(list.SortSettings.main_sort_is_alphabetical, 1);
}

// Keys whose order is decided by their heads, by their lengths or by their
// tails: every pair must compare as the plain byte order of the whole keys
// (bytes unsigned, a key before every longer key it begins), the order the
// lists' routines give.
TEST(SortKeys, CompareAsTheWholeKeysBytesDo)
{
    // The fixed keys sit around the places where a compare can slip: zero bytes that differ from
    // the end of a key only by length, FF bytes that must rank above x, and lengths just under, at
    // and past sixteen.
    std::vector<std::string> wholeKeys = {
        std::string(),
        std::string("a"),
        std::string("a\0", 2),
        std::string(16, '\0'),
        std::string(17, '\0'),
        std::string(20, '\0'),
        std::string(7, 'x') + '\xff',
        std::string(8, 'x'),
        std::string(8, 'x') + 'a',
        std::string(15, 'x') + '\x01',
        std::string(15, 'x') + '\xff',
        std::string(16, 'x'),
        std::string(16, 'x') + std::string(1, '\0'),
        std::string(16, 'x') + 'a',
        std::string(16, 'x') + "ab",
        std::string(16, 'x') + "b",
        std::string(16, 'x') + std::string(4, '\xff'),
        std::string(16, 'x') + std::string(5, '\xff'),
        std::string(15, 'x') + "\x01" + "zz",
    };
    // Short and long keys over three byte values, so that heads and tails
    // often agree and the lengths decide.
    std::mt19937 random(74);
    const char alphabet[] = {'\0', '\x01', '\xff'};
    for (int k = 0; k < 200; ++k) {
        std::string key(size_t(random() % 22), '\0');
        for (char &c : key)
            c = alphabet[random() % 3];
        wholeKeys.push_back(key);
    }
    TSortKeys keys;
    size_t tailBytes = 0;
    for (const std::string &key : wholeKeys) {
        keys.bytes += key;
        // The key's bytes are appended first and EndKey then closes the key: it takes the leading
        // bytes into a head and leaves only the tail in the shared buffer. The size check below
        // holds only if that happens for each key.
        keys.EndKey();
        tailBytes += key.size() > TSortKeyHead::HeadBytes ? key.size() - TSortKeyHead::HeadBytes : 0;
    }
    ASSERT_EQ(keys.Count(), wholeKeys.size());
    EXPECT_EQ(keys.bytes.size(), tailBytes);
    const auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (size_t a = 0; a < wholeKeys.size(); ++a) {
        for (size_t b = 0; b < wholeKeys.size(); ++b) {
            // std::string compares its characters as unsigned bytes and puts a prefix first, so it
            // can serve as the reference. Only signs are compared, since neither side promises a
            // particular number. Each key also meets itself, where 0 is expected.
            const int expected = sign(wholeKeys[a].compare(wholeKeys[b]));
            ASSERT_EQ(sign(keys.Compare(keys.heads[a], keys.heads[b])), expected) << "keys " << a << " and " << b;
        }
    }
}
