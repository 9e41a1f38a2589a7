// Marking, joining, zapping, undo and redo, and who keeps which entry alive.
#include "core/work_MV_base.h"
#include "results_list_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace listfixture;

namespace {

// Builds rows 0 to n-1 as w0, w1 and so on, with frequency 10 + row, so row 2 is w2 with frequency
// 12. Word order, frequency order and row order all agree for up to ten rows, and the expected
// values below rely on this.
std::unique_ptr<TTestList> listOf(int n)
{
    auto list = std::make_unique<TTestList>();
    for (int i = 0; i < n; ++i)
        list->AddWord(QStringLiteral("w%1").arg(i), 10 + i);
    return list;
}

TMVLongintList indices(std::initializer_list<int32_t> values)
{
    TMVLongintList list;
    for (int32_t v : values)
        list.Add(v);
    return list;
}

}  // namespace

// --- marks --------------------------------------------------------------------

TEST(Marks, MarkedRowsComeMarkingOneFirstInReverseOrder)
{
    auto list = listOf(4);
    const uint8_t markings[] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        list->SetMarcacao(i, markings[i]);
    // The count is of marked rows, not of distinct markings: two markings are in use here, yet the
    // result is 4.
    EXPECT_EQ(list->MarcacoesExistentes, 4);
    // Rows 1 and 3 carry marking 1 and come first, highest row first. Rows 0 and 2 carry marking 2
    // and follow in ascending order.
    EXPECT_EQ(list->MVLongintListOfMarkedRows()->Values(), (QList<int32_t>{3, 1, 0, 2}));
    list->ClearMarcacao();
    EXPECT_EQ(list->MarcacoesExistentes, 0);
    EXPECT_TRUE(list->MVLongintListOfMarkedRows()->IsEmpty());
}

TEST(Marks, DeletingAndMatchingRangesWithUndo)
{
    auto list = listOf(4);
    // An empty range is refused and must leave no undo action, even though undo is asked for.
    EXPECT_FALSE(list->DeleteARange(TMVLongintList(), true, true));
    EXPECT_FALSE(list->CanUnDo());
    EXPECT_TRUE(list->DeleteARange(indices({1, 3}), true, true));
    EXPECT_TRUE(list->EntryDeleted(1));
    EXPECT_TRUE(list->EntryDeleted(3));
    EXPECT_EQ(list->LastUndoAction(), QStringLiteral("Undo Delete"));
    EXPECT_TRUE(list->Undo());
    EXPECT_FALSE(list->EntryDeleted(1));
    EXPECT_FALSE(list->EntryDeleted(3));
    EXPECT_EQ(list->LastRedoAction(), QStringLiteral("Redo Delete"));
    EXPECT_TRUE(list->Redo());
    EXPECT_TRUE(list->EntryDeleted(3));

    const TMVLongintList two = indices({2});
    EXPECT_FALSE(list->MatchARange(nullptr, true, true));
    EXPECT_TRUE(list->MatchARange(&two, true, true));
    EXPECT_TRUE(list->EntryMatched(2));
    EXPECT_TRUE(list->Undo());
    EXPECT_FALSE(list->EntryMatched(2));
    // The mark is set directly here, without an undo action, and UnmarkAll has to clear it as
    // well.
    list->SetEntryMatched(0, true);
    list->UnmarkAll();
    EXPECT_FALSE(list->EntryMatched(0));

    list->SetEntryDeletedWithUndo(0, true);
    EXPECT_TRUE(list->EntryDeleted(0));
    EXPECT_TRUE(list->Undo());
    EXPECT_FALSE(list->EntryDeleted(0));
}

// --- joins --------------------------------------------------------------------

TEST(Joins, RefusedJoinsChangeNoJoinList)
{
    auto list = listOf(6);
    // Cleared first so that the check after the next join shows that the refused call itself sets
    // the flag.
    list->SetModified(false);
    EXPECT_FALSE(list->Join(3, 3, false));
    EXPECT_TRUE(list->Modified()) << "the list is marked modified all the same";
    EXPECT_FALSE(list->Join(3, 3, true));
    EXPECT_FALSE(list->Join(-1, 2, false));
    // Valid rows are 0 to 5, so 6 is the first one past the end.
    EXPECT_FALSE(list->Join(2, 6, true));
    ASSERT_TRUE(list->Join(0, 1, false));
    EXPECT_FALSE(list->Join(2, 1, false)) << "the source is already joined elsewhere";
    EXPECT_FALSE(list->Join(2, 1, true));
    EXPECT_FALSE(list->Join(1, 0, false)) << "the destination would end up in its own join list";
    // These two calls pass the entry itself instead of its row, and the loop and self-join checks
    // must hold for that form too.
    EXPECT_FALSE(list->Join(1, list->EntryRef(0)));
    EXPECT_FALSE(list->Join(0, list->EntryRef(0)));
    EXPECT_EQ(list->JoinedCount(0), 1);
    EXPECT_EQ(list->JoinedCount(1), 0);
    EXPECT_EQ(list->JoinedCount(2), 0);
    // Several refused joins asked for undo, and the one that succeeded did not, so nothing may
    // have been recorded.
    EXPECT_FALSE(list->CanUnDo());
}

TEST(Joins, RefusesJoinsThatWouldCloseALoopFurtherDown)
{
    auto list = listOf(3);
    ASSERT_TRUE(list->Join(0, 1, false));              // 0 holds 1
    // Entry 1 already sits in the join list of 0 and may still take in an entry of its own, which
    // is how a chain two levels deep arises.
    ASSERT_TRUE(list->Join(1, list->EntryRef(2)));     // 1 holds 2, deeper down
    // The join list of 0 directly holds only 1, so the check has to follow the chain 0, 1, 2 to
    // find the loop.
    EXPECT_FALSE(list->Join(2, list->EntryRef(0)));    // 2 is reachable from 0
    EXPECT_EQ(list->JoinedCount(2), 0);
}

TEST(Joins, JoinARangeAndItsUndo)
{
    auto list = listOf(6);
    // One index names a head with nothing to join to it, so the call fails.
    EXPECT_FALSE(list->JoinARange(indices({5}), true, true));
    // The first index is the head and the others are joined to it in the order given, whatever
    // their row order.
    ASSERT_TRUE(list->JoinARange(indices({5, 1, 2}), true, true));
    ASSERT_EQ(list->JoinedCount(5), 2);
    EXPECT_EQ(list->GetJoinList(5)->at(0), list->EntryRef(1));
    EXPECT_EQ(list->GetJoinList(5)->at(1), list->EntryRef(2));
    EXPECT_TRUE(list->JoinedElsewhere(1));
    EXPECT_TRUE(list->JoinedElsewhere(2));
    // The total covers the joined entries only: 11 + 12 = 23, without the head's own 15.
    EXPECT_EQ(list->JoinedFrequencyTotal(5), 11 + 12);
    const QList<TWord_entry_String_rec> data = list->JoinedWordData(5, 0);
    ASSERT_EQ(data.size(), 2);
    EXPECT_EQ(data[0].wd, QStringLiteral("w1"));
    EXPECT_EQ(data[1].freq, 12);
    EXPECT_EQ(data[1].n_files, 1);
    EXPECT_TRUE(list->JoinedWordData(0, 0).isEmpty());
    EXPECT_EQ(list->LastUndoAction(), QStringLiteral("Undo Join"));

    EXPECT_TRUE(list->Undo());
    EXPECT_EQ(list->JoinedCount(5), 0);
    EXPECT_FALSE(list->JoinedElsewhere(1));
    EXPECT_FALSE(list->JoinedElsewhere(2));
    EXPECT_TRUE(list->Redo());
    EXPECT_EQ(list->JoinedCount(5), 2);
    EXPECT_TRUE(list->JoinedElsewhere(2));

    // Row 3 is joined to 0 before row 2 stops the run, and row 4 is never reached. The false
    // result therefore does not mean that nothing changed: one join stays in place.
    EXPECT_FALSE(list->JoinARange(indices({0, 3, 2, 4}), false, true)) << "2 is joined elsewhere: stops there";
    EXPECT_EQ(list->JoinedCount(0), 1);
    EXPECT_FALSE(list->JoinedElsewhere(4));
}

TEST(Joins, JoinWithUndoRecordsAPair)
{
    auto list = listOf(3);
    ASSERT_TRUE(list->Join(2, 0, true));
    // The destination comes first and the source second, the same head-first layout that
    // JoinARange takes.
    EXPECT_EQ(list->GetUndoList().Actions().First().Indices()->Values(), (QList<int32_t>{2, 0}));
    EXPECT_TRUE(list->Undo());
    EXPECT_FALSE(list->JoinedElsewhere(0));
}

TEST(Joins, UnJoinAndUnJoinAll)
{
    auto list = listOf(4);
    EXPECT_FALSE(list->UnJoin(0));
    ASSERT_TRUE(list->JoinARange(indices({0, 1, 2}), false, true));
    // Entry 0 brings along the two entries joined to it, so the count for row 3 is 3 and not 1.
    ASSERT_TRUE(list->Join(3, list->EntryRef(0)));
    EXPECT_EQ(list->JoinedCount(3), 3);
    EXPECT_TRUE(list->UnJoin(3));
    EXPECT_EQ(list->JoinedCount(3), 0);
    EXPECT_FALSE(list->JoinedElsewhere(0));
    EXPECT_FALSE(list->JoinedElsewhere(1));

    // This repeats the earlier join and succeeds only if UnJoin cleared the joined state of rows 1
    // and 2, since a source still joined elsewhere is refused.
    ASSERT_TRUE(list->JoinARange(indices({0, 1, 2}), false, true));
    list->UnJoinAll();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(list->JoinedElsewhere(i));
        EXPECT_EQ(list->JoinedCount(i), 0);
    }
}

// --- zapping ------------------------------------------------------------------

TEST(Zap, NothingMarkedRecordsNothing)
{
    auto list = listOf(3);
    EXPECT_FALSE(list->Zap(true));
    EXPECT_FALSE(list->CanUnDo());
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(list->StoredListInfo.data.lifetimezaps, 0);
    EXPECT_FALSE(list->ListBusy());
}

TEST(Zap, UndoAndRedoOfAZap)
{
    auto list = listOf(5);
    // Starting from 7 instead of 0 shows that a zap adds to the total: two entries go, giving 9,
    // and undo takes the same two off again.
    list->StoredListInfo.data.lifetimezaps = 7;
    list->SetEntryDeleted(1, true);
    list->SetEntryDeleted(3, true);
    ASSERT_TRUE(list->Zap(true));
    EXPECT_EQ(list->Words(), (QStringList{"w0", "w2", "w4"}));
    EXPECT_EQ(list->StoredListInfo.data.lifetimezaps, 9);
    // Both removed entries belong to a single action, so one Undo brings both back.
    EXPECT_EQ(list->GetUndoList().Actions().Count(), 1);
    EXPECT_EQ(list->LastUndoAction(), QStringLiteral("Undo Zap"));

    EXPECT_TRUE(list->Undo());
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Words(), (QStringList{"w0", "w1", "w2", "w3", "w4"})) << "sorted back into place";
    EXPECT_EQ(list->StoredListInfo.data.lifetimezaps, 7);
    EXPECT_FALSE(list->CanUnDo());
    EXPECT_TRUE(list->CanReDo());

    EXPECT_TRUE(list->Redo());
    EXPECT_EQ(list->Words(), (QStringList{"w0", "w2", "w4"}));
    EXPECT_EQ(list->StoredListInfo.data.lifetimezaps, 9);
    EXPECT_TRUE(list->CanUnDo());
    EXPECT_FALSE(list->ListBusy());
}

TEST(Zap, JoinedInEntriesGoAndStayInTheirHeadsJoinList)
{
    for (bool with_undo : {false, true}) {
        auto list = listOf(4);
        // Joined without undo, so that in the second pass only the zap's own undo action can keep
        // the removed entries alive.
        ASSERT_TRUE(list->JoinARange(indices({0, 2, 3}), false, true));
        // Taken before the zap, while all four entries are still in the list. Watching must not
        // keep an entry alive, or the final count could not reach 0.
        const auto watched = WatchEntries(*list);
        // No row is marked deleted: being joined elsewhere is enough for a zap to remove an entry.
        ASSERT_TRUE(list->Zap(with_undo));
        EXPECT_EQ(list->Words(), (QStringList{"w0", "w1"}));
        EXPECT_EQ(Alive(watched), 4) << "zapped entries live on in the head's join list";
        const QList<TWord_entry_String_rec> joined = list->JoinedWordData(0, 0);
        ASSERT_EQ(joined.size(), 2);
        EXPECT_EQ(joined[0].wd, QStringLiteral("w2"));
        EXPECT_EQ(joined[1].wd, QStringLiteral("w3"));
        EXPECT_TRUE(list->UnJoin(0));
        EXPECT_EQ(Alive(watched), with_undo ? 4 : 2) << "without undo nothing else holds them";
        list.reset();
        EXPECT_EQ(Alive(watched), 0) << "freeing the list frees every entry";
    }
}

TEST(Zap, FreeingListsAfterUndoneAndRedoneZapsFreesEveryEntryOnce)
{
    auto list = listOf(6);
    const auto watched = WatchEntries(*list);
    list->SetEntryDeleted(0, true);
    ASSERT_TRUE(list->Join(5, 4, false));
    ASSERT_TRUE(list->Zap(true));
    ASSERT_TRUE(list->Undo());
    // The undone zap brought back w0 and w4, so row 1 is w1 again. w0 is still marked deleted and
    // w4 still joined, so the next zap takes w0, w1 and w4 together.
    list->SetEntryDeleted(1, true);
    ASSERT_TRUE(list->Zap(true));
    ASSERT_TRUE(list->Undo());
    ASSERT_TRUE(list->Redo());
    ASSERT_TRUE(list->Zap(false) == false);
    ASSERT_EQ(list->Words(), (QStringList{"w2", "w3", "w5"}));
    // Row 0 is now w2. It is zapped without undo and is in no join list, so nothing holds it
    // afterwards.
    list->SetEntryDeleted(0, true);
    ASSERT_TRUE(list->Zap(false));
    EXPECT_EQ(Alive(watched), 6 - 1) << "w2 went for good; the rest are held by the list, a join list or undo";
    list.reset();
    EXPECT_EQ(Alive(watched), 0);
}

// --- undo and redo --------------------------------------------------------

TEST(UndoRedo, EmptyUndoReturnsFalseAndChangesNothing)
{
    auto list = listOf(2);
    list->SetModified(false);
    EXPECT_FALSE(list->Undo());
    EXPECT_FALSE(list->Redo());
    // Unlike a refused join, an undo or redo with nothing to do leaves the modified flag alone.
    EXPECT_FALSE(list->Modified());
    EXPECT_EQ(list->LastUndoAction(), QString());
    EXPECT_EQ(list->LastRedoAction(), QString());
}

TEST(UndoRedo, ANewActionEmptiesTheRedoList)
{
    auto list = listOf(4);
    ASSERT_TRUE(list->DeleteARange(indices({1}), true, true));
    ASSERT_TRUE(list->Undo());
    ASSERT_TRUE(list->CanReDo());
    ASSERT_TRUE(list->DeleteARange(indices({2}), true, true));
    EXPECT_FALSE(list->CanReDo());
    EXPECT_FALSE(list->Redo());
    EXPECT_FALSE(list->EntryDeleted(1)) << "the old action is not replayed";
}

TEST(UndoRedo, SortUndoSortsWithTheOldSettings)
{
    auto list = listOf(4);
    list->DoAlphabeticalAscendingSort();
    list->SortByFrequencyThenWord();
    // This sort reverses the order, so the undo has a visible change to take back.
    list->DoASort(-1, 0, 3, true);
    EXPECT_EQ(list->Words(), (QStringList{"w3", "w2", "w1", "w0"}));
    EXPECT_EQ(list->LastUndoAction(), QStringLiteral("Undo Sort"));
    EXPECT_TRUE(list->Undo());
    EXPECT_EQ(list->Words(), (QStringList{"w0", "w1", "w2", "w3"}));
    EXPECT_EQ(list->SortSettings.ascending_orders[0], 0) << "the current settings come back";
    EXPECT_TRUE(list->Redo());
    EXPECT_EQ(list->Words(), (QStringList{"w3", "w2", "w1", "w0"}));
}

TEST(UndoRedo, StaleIndicesFailCleanlyAndTheActionStillMoves)
{
    auto list = listOf(4);
    ASSERT_TRUE(list->DeleteARange(indices({3}), true, true));
    // The zap removes w3 without recording anything, so the older delete action stays on the undo
    // list with an index that is now out of range.
    ASSERT_TRUE(list->Zap(false));
    ASSERT_EQ(list->Count(), 3);
    // The deleting action names entry 3, which the list no longer has.
    ASSERT_EQ(list->GetUndoList().Actions().Count(), 1);
    // The action fails but still moves to the redo list, and a failed redo moves it back, so a
    // stale action cannot block the ones below it.
    EXPECT_FALSE(list->Undo());
    EXPECT_TRUE(list->CanReDo());
    EXPECT_FALSE(list->CanUnDo());
    EXPECT_FALSE(list->Redo());
    EXPECT_TRUE(list->CanUnDo());
}

TEST(UndoRedo, HolderOwnership)
{
    TUndoList undo(&EntryClassOf<TTestEntry>);
    undo.InsertOne(a_deleting, 4);
    undo.InsertOne(a_joining, indices({1, 2}));
    EXPECT_EQ(undo.Actions().Count(), 2);
    // The newest action comes first, so the deleting action inserted earlier is now at position 1.
    EXPECT_EQ(undo.Actions().First().action, a_joining);
    // A list of indices has to be freed with its holder, while a single index such as 4 needs no
    // freeing, and must_free_p tells the two apart.
    EXPECT_TRUE(undo.Actions().First().must_free_p);
    EXPECT_FALSE(undo.Actions().Items(1).must_free_p);
    EXPECT_EQ(undo.Actions().Items(1).Index(), 4);
    // The names are indexed by the action's value, so their order must match TUndoActions from
    // a_zapping to a_sorting, starting at 0. A new action in that range needs its name at the same
    // position.
    const char *names[] = {"Zap", "Join", "Match", "Delete", "Edit", "Sort"};
    for (int a = a_zapping; a <= a_sorting; ++a)
        EXPECT_EQ(TUndoActionHolder(nullptr, TUndoActions(a), {}).GetName(), QString::fromLatin1(names[a]));
}

TEST(UndoRedo, EditingActionsCannotBeUndone)
{
    auto list = listOf(2);
    // Inserted straight into the undo list. Undo reports failure for this kind of action, yet
    // moves it to the redo list as it does with stale indices.
    list->GetUndoList().InsertOne(a_editing, 0);
    EXPECT_FALSE(list->Undo());
    EXPECT_TRUE(list->CanReDo());
}
