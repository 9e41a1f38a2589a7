// The frame of the results list that the corpus results derive from.
#include "core/mvelin_minimal_progress.h"
#include "core/work_base.h"
#include "results_list_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace listfixture;

namespace {

// Stands in for a real status bar: it offers panels to the reporter and drops the text written to
// them.
class TSilentBar : public TStatusPanelBar {
public:
    int PanelCount() const override { return 4; }
    void SetPanelText(int, const QString &) override {}
};

// Progress shows in a status bar of the test's own, so nothing reaches the
// settings store or a shell.
class ListFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgressReporter->SetProgressStatusBar(&bar_);
        ProgressReporter->Show(1);
    }
    // The reporter is shared by the whole process and would otherwise keep a pointer to bar_ after
    // the test object is gone.
    void TearDown() override { ProgressReporter->SetProgressStatusBar(nullptr); }

    TSilentBar bar_;
};

}  // namespace

TEST_F(ListFrame, HandsPercentAndMessagesToTheProgressReporter)
{
    TTestList list;
    list.ReportPercent(42);
    EXPECT_EQ(ProgressReporter->fparams.this_step_percent, 42);
    list.ReportShortMessage(QStringLiteral("sorting"));
    EXPECT_EQ(WideText(ProgressReporter->fparams.short_message), QStringLiteral("sorting"));
}

TEST_F(ListFrame, ReportsZeroPercentBeforeItSorts)
{
    class TWatchingList : public TTestList {
    public:
        // The sort calls this hook before it orders anything, which makes it the place to catch
        // the percentage shown at that moment. The initial -1 would reveal that the hook was never
        // called.
        void CheckCustomSortLevels() override { percentWhenSortStarted = ProgressReporter->fparams.this_step_percent; }
        int32_t percentWhenSortStarted = -1;
    } list;
    list.AddWord(QStringLiteral("b"));
    list.AddWord(QStringLiteral("a"));
    // A percentage left over from earlier work, which the sort has to reset to 0 before it starts.
    list.ReportPercent(77);
    list.DoASort(-1, 0, 1, false);
    EXPECT_EQ(list.percentWhenSortStarted, 0);
    EXPECT_EQ(list.Words(), (QStringList{"a", "b"}));
}

TEST_F(ListFrame, CustomSortingReplacesTheAlphabetOnlyWithABasis)
{
    TTestList list;
    list.SetCustomSorting(QStringLiteral("c b a"));
    EXPECT_EQ(list.CustomSortStringList, (QStringList{"c", "b", "a"}));
    // An empty basis is ignored and does not clear the order set before.
    list.SetCustomSorting(QString());
    EXPECT_EQ(list.CustomSortStringList, (QStringList{"c", "b", "a"}));
}

TEST_F(ListFrame, FreesUndoActionsEntriesAndHeadings)
{
    // Weak pointers watch the entries without keeping them alive, so the count at the end shows
    // whether the list really let go of them.
    std::vector<std::weak_ptr<TMVBaseListObject>> watched;
    {
        TTestList list;
        list.GridHeadings().LoadStandardSet(0);
        for (int i = 0; i < 5; ++i)
            list.AddWord(QString::number(i));
        watched = WatchEntries(list);
        // Deleting, joining, zapping, undoing and zapping again spreads the entries over the list,
        // a joined entry and the undo actions, so that freeing has to reach all of these places.
        list.SetEntryDeleted(1, true);
        ASSERT_TRUE(list.Join(0, 2, false));
        ASSERT_TRUE(list.Zap(true));
        ASSERT_TRUE(list.Undo());
        ASSERT_TRUE(list.Zap(true));
        // Zapped entries have left the list but are still held for undo, so all 5 remain alive
        // until the list is destroyed.
        EXPECT_EQ(Alive(watched), 5);
    }
    EXPECT_EQ(Alive(watched), 0);
}

TEST_F(ListFrame, ConstructionTakesTheListType)
{
    TMVBaseList list(&EntryClassOf<TTestEntry>, 1234, false, 1252, 1033, 10, 3);
    EXPECT_EQ(list.ListType(), 10);
    EXPECT_EQ(list.Signature(), 1234);
    EXPECT_EQ(list.BaseGridKind, 3);
    EXPECT_EQ(list.ColumnSetnums().Values(), (QList<int32_t>{2})) << "the concordance's predefined set column";
    EXPECT_FALSE(list.OperatingInUnicode());
    // The return value is the index of the new entry. An entry added this way also counts in
    // lemma_entries_added, unlike a plain tally of words.
    EXPECT_EQ(list.AddNewWordEntry(QStringLiteral("x")), 0);
    EXPECT_EQ(list.lemma_entries_added, 1);
}
