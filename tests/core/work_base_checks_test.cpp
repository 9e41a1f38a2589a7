// The lemma, stop and match lists applied to a results list, matching by
// search words, merging two lists and marking duplicates.
#include "core/search_engines.h"
#include "outside/lemmatiser.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "saved_list_stream_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace savedlist;
using testsupport::ScratchDir;

namespace {

// The tool number under which lists are loaded and settings stored. Both are kept per tool outside
// the test object, so using another number in only one place would test empty lists.
constexpr int Tool = 3;

// Counts the word lengths that the stop list reports while it takes entries away. Words of 50 or
// more characters share slot 50, which keeps the index within the array.
class TCountingList : public TWordList {
public:
    void AdjustStopListWordLengths(TMVBaseListObject *entry) override
    {
        const int length = int(static_cast<TWordEntry *>(entry)->word.size());
        ++stoplist_wordlengths[size_t(std::min(length, 50))];
    }
};

class ListChecks : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentTool(Tool); }
    void TearDown() override
    {
        // Loaded lists and stored settings outlast the fixture, so a test that left its match list
        // or action behind would change the results of the next one.
        for (int kind : {LemmaListKind, MatchListKind, StopListKind})
            ClearOne(Tool, kind);
        SetTokvaultValue(Tool, QStringLiteral("MatchActionWanted"), 0);
        SetTokvaultValue(Tool, QStringLiteral("MatchBasis"), 0);
    }
    void Load(int kind, const QByteArray &text)
    {
        const QString name = dir.write(QStringLiteral("list%1.txt").arg(kind), text);
        // ASSERT_EQ returns from Load only, so after a failed load the test itself still runs on,
        // with the failure recorded.
        ASSERT_EQ(LoadedOne(Tool, name, kind, nullptr, nullptr, 1033), 1);
    }
    ScratchDir dir;
};

void Fill(TWordList &list, const QStringList &words)
{
    // Each word gets its place in the argument list, counted from 1, as its number. The sort then
    // moves the entries, so tests find positions through Words().indexOf and not by the order
    // given here.
    for (int i = 0; i < words.size(); ++i)
        list.AddWord(words[i], i + 1);
    list.DoAlphabeticalAscendingSort();
}

QStringList Marked(const TWordList &list, bool deleted)
{
    // The words come back in list order, so the expected lists have to be written in sorted order
    // after Fill.
    QStringList words;
    for (int i = 0; i < list.Count(); ++i)
        if (deleted ? list.EntryDeleted(i) : list.EntryMatched(i))
            words << list.E(i)->word;
    return words;
}

}  // namespace

TEST_F(ListChecks, LemmasJoinFormsIntoPresentOrNewHeadWords)
{
    // "go" is not in the list and has to be added as a head word, while "be" is there already.
    // "absent" has no entry to join, and the last line names a word as its own form.
    Load(LemmaListKind, "go -> goes, went\nbe -> is, absent\nis -> is\n");
    TWordList list;
    Fill(list, {"went", "is", "be", "goes", "zoo"});
    list.CheckLemmas(false);
    // Only "go" was made, so the count is 1 although two head words received forms.
    EXPECT_EQ(list.lemma_entries_added, 1);
    EXPECT_EQ(list.Words(), (QStringList{"be", "go", "goes", "is", "went", "zoo"}));
    const int go = list.Words().indexOf(QStringLiteral("go"));
    ASSERT_EQ(list.JoinedCount(go), 2);
    const int be = list.Words().indexOf(QStringLiteral("be"));
    // Of the two forms of "be" only "is" exists in the list, so one entry is joined.
    EXPECT_EQ(list.JoinedCount(be), 1);
    EXPECT_TRUE(list.JoinedElsewhere(list.Words().indexOf(QStringLiteral("is"))));
    EXPECT_FALSE(list.HasJoinedEntries(list.Words().indexOf(QStringLiteral("is")))) << "never joined to itself";
    // New head words are gathered here during the check, and none may be left once they have been
    // moved into the list.
    EXPECT_EQ(list.TempLemmaAddList.Count(), 0);
}

TEST_F(ListChecks, StopListMarksCountsAndZapsWithUndo)
{
    Load(StopListKind, "the\nof\nnothere\n");
    TCountingList list;
    Fill(list, {"the", "cat", "of", "sat"});
    // The frequencies are set by hand so that the token total can be told from the number of
    // types: 10 for "the" and 4 for "of" give 14 tokens in 2 types. "nothere" matches no entry and
    // adds nothing.
    list.E(list.Words().indexOf(QStringLiteral("the")))->freq = 10;
    list.E(list.Words().indexOf(QStringLiteral("of")))->freq = 4;
    list.CheckStops();
    EXPECT_EQ(list.Words(), (QStringList{"cat", "sat"}));
    EXPECT_EQ(list.stoplist_types, 2);
    EXPECT_EQ(list.stoplist_tokens, 14);
    EXPECT_EQ(list.stoplist_wordlengths[2], 1);
    EXPECT_EQ(list.stoplist_wordlengths[3], 1);
    // One undo brings back both zapped entries, which returns the count from 2 to 4.
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(ListChecks, MatchListWordsAndActions)
{
    // "Cat" has to match "cat" whatever its case. "a1" can only be found through "#x", and the
    // bare "*" must match nothing, since otherwise "dog" would be among the hits.
    Load(MatchListKind, "*ing\nun*\n*ab*\n#x\nCat\n*\n");
    const QStringList words = {"singing", "undo", "table", "a1", "cat", "dog", "ring", "unable"};
    struct Case {
        int action;
        int found;
        QStringList matched;
        QStringList deleted;
    };
    // Seven different words are hit, but the count returned is 8: two by "*ing", two by "un*", two
    // by "*ab*", one by "#x" and one by "Cat".
    const QStringList hits = {"a1", "cat", "ring", "singing", "table", "unable", "undo"};
    // Action 0 marks the hits, 1 deletes them, 2 deletes the words that were not hit, 3 ends with
    // no marks at all, and 4 does no matching and returns 0.
    const Case cases[] = {
        {0, 8, hits, {}},
        {1, 8, {}, hits},
        {2, 8, {}, {"dog"}},
        {3, 8, {}, {}},
        {4, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        SetTokvaultValue(Tool, QStringLiteral("MatchActionWanted"), c.action);
        TWordList list;
        Fill(list, words);
        // A mark is set beforehand so that the empty result for action 3 shows an old mark being
        // cleared, and not merely no new one being set.
        if (c.action == 3)
            list.SetEntryMatched(0, true);
        EXPECT_EQ(list.CheckMatches(), c.found);  // "unable" is both "un*" and "*ab*"
        EXPECT_EQ(Marked(list, false), c.matched);
        EXPECT_EQ(Marked(list, true), c.deleted);
    }
}

TEST_F(ListChecks, MatchTextAsSearchWords)
{
    // With basis 1 the search text in the settings is used, so no match list is loaded here.
    // "cat*" takes "Cats" despite its capital but not "scat", where the letters come later in the
    // word.
    SetTokvaultValue(Tool, QStringLiteral("MatchBasis"), 1);
    SetTokvaultValue(Tool, QStringLiteral("MatchFiftyWidechar"), QStringLiteral("cat*"));
    TWordList list;
    Fill(list, {"cat", "Cats", "catalogue", "dog", "scat"});
    EXPECT_EQ(list.CheckMatches(), 3);
    EXPECT_EQ(Marked(list, false), (QStringList{"cat", "catalogue", "Cats"}));
    // The three marks were made by one call and go together in a single undo.
    ASSERT_TRUE(list.Undo());
    EXPECT_TRUE(Marked(list, false).isEmpty());
}

TEST_F(ListChecks, ItemsWhichMatchNeverGivesADeletedEntry)
{
    TWordList list;
    Fill(list, {"cat", "cats", "dog"});
    // After sorting, index 0 is "cat", so the deleted entry is one that the search word would
    // otherwise find.
    list.SetEntryDeleted(0, true);
    TSearchWordItems sw(ignore_tag_type(), 1033, false);
    sw.AddASearchWord(QStringLiteral("cat*"), false);
    for (bool includingDeleted : {true, false}) {
        // Only "cats" at index 1 is found with either value of the flag: passing true does not
        // bring the deleted "cat" in.
        const auto found = list.ItemsWhichMatch(sw, 1033, 1, includingDeleted);
        EXPECT_EQ(found->Values(), (QList<int32_t>{1}));
    }
    const auto breakdown = list.ItemsWhichMatchBreakdown(sw, 1033, 1, 2, QStringLiteral("1"));
    EXPECT_EQ(breakdown->Values(), (QList<int32_t>{0})) << "deleted entries count here";
}

TEST(ListMerge, MovesEveryEntryAndLeavesTheOtherEmpty)
{
    TWordList list;
    Fill(list, {"b", "d"});
    TWordList other;
    Fill(other, {"a", "c"});
    // The entries of the other list are appended in their own order, so a caller who needs a
    // sorted list has to sort again after merging.
    ASSERT_TRUE(list.MergeWith(other));
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(list.Words(), (QStringList{"b", "d", "a", "c"})) << "not re-sorted";
    // The entries themselves change owner, so each Parent must point to the receiving list and not
    // to the emptied one.
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.GetEntry(i)->Parent, &list);

    class TAnsiList : public TWordList {
    public:
        // An 8-bit list merged into a Unicode one must not turn the receiver back to 8-bit.
        TAnsiList() { SetUnicode(false); }
    } ansi;
    ansi.AddWord(QStringLiteral("e"));
    ASSERT_TRUE(list.MergeWith(ansi));
    EXPECT_TRUE(list.OperatingInUnicode());
    EXPECT_EQ(list.Count(), 5);
}

TEST(ListDuplicates, LaterDuplicatesAreMarkedEachUndoable)
{
    TWordList list;
    // "x" stands at 0, 3 and 5. The first one stays and the other two are marked, which gives the
    // result 2.
    for (const char *w : {"x", "a", "b", "x", "c", "x"})
        list.AddWord(QString::fromLatin1(w));
    int outerCalls = 0;
    EXPECT_EQ(list.RemoveDuplicates([&](int32_t, bool outer) { outerCalls += outer ? 1 : 0; }), 2);
    EXPECT_EQ(Marked(list, true), (QStringList{"x", "x"}));
    EXPECT_FALSE(list.EntryDeleted(0));
    EXPECT_FALSE(list.ListBusy());
    // Each duplicate was marked as a separate action, so two undos are needed to clear both.
    ASSERT_TRUE(list.Undo());
    ASSERT_TRUE(list.Undo());
    EXPECT_TRUE(Marked(list, true).isEmpty());
}

TEST(ListSetColumns, NewSetColumnNumberLeavesTheListFreeToSort)
{
    TWordList list;  // a word list has a predefined set column
    // The predefined set column counts as the first, so the next number is 2.
    EXPECT_EQ(list.NewSetColumnAddedNum(), 2);
    // Two plain headings and one computed set column: the plain ones do not count, so the
    // predefined and the computed column make 2 and the next number is 3.
    list.GridHeadings().Clear();
    list.GridHeadings().AddOne(grid_head_type32());
    list.GridHeadings().AddOne(grid_head_type32());
    grid_head_type32 set;
    set.IsComputed = 1;
    set.IsSetColumn = 1;
    list.GridHeadings().AddOne(set);
    EXPECT_EQ(list.NewSetColumnAddedNum(), 3);
    EXPECT_FALSE(list.ListBusy());
    // This kind of list starts without a set column, so its first one gets number 1.
    TWordList kindWithout(3);
    EXPECT_EQ(kindWithout.NewSetColumnAddedNum(), 1);
}
