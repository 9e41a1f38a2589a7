// The results grid's command message driven through the grid harness: the
// commands of the data module's menu, sent as 5000 + tag over the message
// bus, and what the harness's record of events shows.
#include "tests/harness/gridharness/gridharness.h"

#include "core/headingsU.h"
#include "outside/notifier.h"
#include "shell/customise_menuu.h"
#include "shell/tool_data_module.h"

#include <QAction>
#include <QApplication>
#include <QSet>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives each test a fresh module and a shown window, with the current cell at column 2, grid row 5
// and no events recorded. Expected texts in the tests below depend on that starting cell.
class GridCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module comes first so that the window finds it and does not create its own; tests
        // and window then use the same menu items.
        module = std::make_unique<TDataModuleMorvelin>();
        window = std::make_unique<TGridHarnessWindow>(entries());
        window->show();
        TGridHarnessWindow::Settle();
        grid().SelectACell(2, 5);  // list row 4
        TGridHarnessWindow::Settle();
        // Drops whatever showing and selecting recorded. StatusReports and HelpTopics are not
        // cleared.
        window->Events.clear();
    }
    void TearDown() override
    {
        // The reverse of the order in SetUp: the window goes while the module it uses still
        // exists.
        window.reset();
        module.reset();
    }
    // Called from SetUp and not from a constructor, so a derived fixture's override takes effect.
    virtual int entries() const { return 50; }
    TMVAdvStringGrid &grid() { return window->Grid(); }
    QStringList &events() { return window->Events; }
    // An empty string when nothing was recorded makes a comparison fail normally, where
    // QStringList::last must not be called on an empty list.
    QString last() { return events().isEmpty() ? QString() : events().last(); }

    std::unique_ptr<TDataModuleMorvelin> module;
    std::unique_ptr<TGridHarnessWindow> window;
};

// All cases run in one window without selecting again, so a command that moves the current cell
// would change the expected texts after it; deleting a row and finding the next deleted one have
// tests of their own. Selections show grid row 5, single rows show list row 4.
TEST_F(GridCommands, MenuItemsFireTheirEventsWithTheListRowAndSelection)
{
    struct Case {
        const char *item;
        const char *event;
    };
    const Case cases[] = {
        {"FindFiles1", "FindFiles 2,5-2,5"}, {"Matchlist1", "Match"}, {"Zap1", "Zap"},
        {"Deletetoend1", "DeleteOrRestoreToEnd 4 1"}, {"Restoretoend1", "DeleteOrRestoreToEnd 4 0"},
        {"Find1", "Search 4 2"}, {"SearchReplace1", "SearchAndReplace"}, {"Mark1", "MarkOrUnmark 4 1"},
        {"Unmark1", "MarkOrUnmark 4 0"}, {"Joinrows1", "JoinOrUnjoin 4 1 0"}, {"Unjoin1", "JoinOrUnjoin 4 0 0"},
        {"Unjoinall1", "JoinOrUnjoin 4 0 1"}, {"ReducetoN1", "RandomReduce"}, {"Lemmamatch1", "Lemmas"},
        {"Grow1", "GrowOrShrink 2,5-2,5 1"}, {"Shrink1", "GrowOrShrink 2,5-2,5 0"}, {"Autosize1", "AutoHeight"},
        {"Refresh1", "Refresh"}, {"Collocates1", "Collocates"}, {"Summarystatistics1", "SummaryStats"},
        {"Filenames1", "ShowFilenames"}, {"Plot1", "Plot"}, {"Sourcetext1", "SourceTexts 2,5-2,5"},
        {"Links1", "ComputeLinks"}, {"Clusters1", "Clusters"}, {"Clumps1", "Clumps"}, {"Patterns1", "Patterns"},
        {"Associates1", "Associates"}, {"JoinClusters1", "JoinClusters"}, {"Concordance1", "ComputeConcordance"},
        {"Mutualinformation1", "ComputeRelationships"}, {"ClearSetcolumn1", "ClearSetColumn"},
        {"Timeline1", "ComputeTimeline"}, {"LoadKeywords1", "LoadAKeyWordList"},
        {"showrelatedtxts1", "ShowSameFilenameTextFiles 2 4"}, {"Merge1", "MergeWith"}, {"Undo1", "Undo"},
        {"ReDo1", "Redo"}, {"DeleteIf1", "DeleteIf"}, {"Removeduplicates1", "FindDuplicates"},
        {"Play1", "PlayMedia"}, {"AutoJoin1", "AutoJoin"}, {"ColumnTotals1", "ComputeColumnTotals"},
        {"FindUnusual1", "FindUnusual"}, {"ModifySet1", "ModifySourceTexts 141"},
        {"ModifySearchphrase1", "ModifySourceTexts 142"}, {"UndoModifications1", "ModifySourceTexts 143"},
        {"Highlightselectedcollocate1", "HighlightCollocate"}, {"Follow1", "FollowCollocates"},
        {"Tokens1", "RecomputeTokens"}, {"Changelanguage1", "ChangeLanguageNow"},
        {"Autocolumnwidth1", "AutosizeAllColumns"}, {"WordCloud1", "ComputeWordCloud"},
        {"EditSetColumnItems", "EditSetColumn"}, {"Play2", "SpeakACell"}, {"Savelemmafile1", "SaveLemmasAsLemmaFile"},
        {"Categorise1", "ColourCategorise"}, {"Freezecolumns1", "FreezeColumns"}, {"Showas1", "ToggleShowRawNumbers"},
        {"Reversedelete1", "ReverseDelete"}, {"Save1", "Save"}, {"Print1", "OfferToPrint"},
        {"PrintSetup1", "PrintPreview"}, {"Layout1", "ShowColumnsDialog 0"}, {"Newcolumn1", "ShowColumnsDialog 1"},
        {"Copy1", "SaveToClipboard"},
    };
    for (const Case &c : cases) {
        events().clear();
        // An unknown item gives -1 and ends the test here, so a misspelt name is not reported as a
        // missing event.
        ASSERT_GE(window->SendMenuCommand(QString::fromLatin1(c.item)), 0) << c.item;
        // Looks for the event among those recorded, so a command may raise others besides it.
        EXPECT_TRUE(events().contains(QString::fromLatin1(c.event))) << c.item << ": " << events().join('|').toStdString();
    }
}

TEST_F(GridCommands, CommandsWithoutAMenuItem)
{
    // The number passed with NewFile is the command less 5000, so 5009 gives 9. The comparison is
    // with the whole record: exactly one event each.
    const std::pair<int, const char *> cases[] = {
        {5000, "GetStarted"}, {5009, "NewFile 9"}, {5035, "Collocates"}, {5036, "Statistics"}};
    for (const auto &[wparam, event] : cases) {
        events().clear();
        window->SendCommand(wparam);
        EXPECT_EQ(events(), QStringList{QString::fromLatin1(event)}) << wparam;
    }
}

// Ties three things together: the grid's list of commands, their names and the tags of the menu
// items. A new command needs the count changed here and either a menu item of the same name or an
// entry in withoutMenuItem.
TEST_F(GridCommands, EachCommandIsNamedOnceAfterTheMenuItemThatSendsIt)
{
    const QList<TGridCommand> commands = TMVAdvStringGrid::GridCommands();
    EXPECT_EQ(commands.size(), 94);
    const QStringList withoutMenuItem = {QStringLiteral("GetStarted"), QStringLiteral("NewFile"),
                                         QStringLiteral("Collocates"), QStringLiteral("Statistics")};
    QSet<QString> names;
    // Starting one below the first code lets the same comparison check the lower bound and the
    // strict order, which also rules out duplicates.
    int previous = FirstGridCommand - 1;
    for (TGridCommand command : commands) {
        const int code = int(command);
        EXPECT_GT(code, previous) << "in code order, each code once";
        EXPECT_LE(code, LastGridCommand);
        previous = code;
        const QString name = TMVAdvStringGrid::GridCommandName(code);
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        if (withoutMenuItem.contains(name))
            continue;
        const QAction *item = module->MenuItem(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // The same sum that SendMenuCommand uses, so a tag that differs would send another
        // command.
        EXPECT_EQ(FirstGridCommand + TagOf(item), code) << name.toStdString();
    }
    // Gaps between the commands and values outside them have no name.
    for (int other : {5003, 5008, 5026, 5199, 4999})
        EXPECT_TRUE(TMVAdvStringGrid::GridCommandName(other).isEmpty()) << other;
}

TEST_F(GridCommands, OtherValuesDoNothing)
{
    const int before = grid()._KeyPressMode();
    const int64_t refreshes = grid().RefreshCount();
    // The last value has 5000 in its low 32 bits. A grid that cut the parameter down to 32 bits
    // would take it for "GetStarted", so the full width has to be compared. The other values are
    // gaps, numbers outside the range and a negative one.
    for (qintptr wparam : {qintptr(5003), qintptr(5008), qintptr(5026), qintptr(5199), qintptr(4999), qintptr(-1),
                           qintptr(0), qintptr(1000000), qintptr(5000) + (qintptr(1) << 32)}) {
        window->SendCommand(wparam);
        EXPECT_TRUE(events().isEmpty()) << wparam;
    }
    EXPECT_EQ(grid()._KeyPressMode(), before);
    EXPECT_EQ(grid().RefreshCount(), refreshes);
    EXPECT_EQ(grid().CurrentRow(), 5);
}

TEST_F(GridCommands, ACommandWhileAnotherRunsIsDropped)
{
    // A long zap that yields to the message loop, during which a second zap
    // and a "Match" arrive.
    int zaps = 0;
    // This replaces the recording handler, so the count stands in for the "Zap" event. The second
    // zap comes over the message bus and is handled inside SendCommand, while "Match" is handed to
    // the grid directly; both have to be refused while the first is running.
    grid().On_Zap = [&](TMVAdvStringGrid *g) {
        ++zaps;
        EXPECT_TRUE(g->HandlingMessage());
        window->SendCommand(5011);
        g->handleCommand(5007);
    };
    window->SendMenuCommand(QStringLiteral("Zap1"));
    EXPECT_EQ(zaps, 1);
    EXPECT_FALSE(events().contains(QStringLiteral("Match")));
    EXPECT_FALSE(grid().HandlingMessage());
    // Shows that the refusal ends with the first command and that the dropped "Match" was not kept
    // for later.
    window->SendMenuCommand(QStringLiteral("Matchlist1"));
    EXPECT_EQ(last(), QStringLiteral("Match"));
}

// An exception from a handler must not leave the grid marked as handling a message, or each later
// command would be dropped as in the test above. Its text reaches the user as exactly one notice.
TEST_F(GridCommands, AFailedCommandDoesNotBlockTheNextOne)
{
    TRecordingNotifier notices;
    TScopedNotifier scoped(notices);
    grid().On_Zap = [](TMVAdvStringGrid *) { throw std::runtime_error("out of memory"); };
    window->SendMenuCommand(QStringLiteral("Zap1"));
    EXPECT_FALSE(grid().HandlingMessage());
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("out of memory"));
    window->SendMenuCommand(QStringLiteral("Matchlist1"));
    EXPECT_EQ(last(), QStringLiteral("Match"));
}

// Covers the two states in turn: a bound list marked busy, then no list at all. The busy mark is
// removed before unbinding, so the second part depends on the missing list alone.
TEST_F(GridCommands, NoListOrABusyListTakesNoCommand)
{
    window->List().SetListBusy(true);
    window->SendMenuCommand(QStringLiteral("Zap1"));
    window->SendMenuCommand(QStringLiteral("Mark1"));
    window->SendMenuCommand(QStringLiteral("Copy1"));
    EXPECT_TRUE(events().isEmpty());
    window->List().SetListBusy(false);
    grid().MatchGridToListType(THarnessList::HarnessListType, 0, nullptr);
    window->SendMenuCommand(QStringLiteral("Zap1"));
    window->SendMenuCommand(QStringLiteral("Findnextdeletedentry1"));
    window->SendMenuCommand(QStringLiteral("Alphabetical1"));
    EXPECT_TRUE(events().isEmpty());
    // Choosing how typing works still does.
    window->SendMenuCommand(QStringLiteral("editingdataChoice1"));
    EXPECT_EQ(grid()._KeyPressMode(), 2);
}

// Deleting on row 5 moves to row 6, ready for the next row. On the last row there is nowhere to
// go, so the current row stays, but the grid must still repaint.
TEST_F(GridCommands, DeleteMovesBelowTheSelectionExceptOnTheLastRow)
{
    int64_t refreshes = grid().RefreshCount();
    window->SendMenuCommand(QStringLiteral("Delete1"));
    EXPECT_EQ(last(), QStringLiteral("DeleteOrRestoreRow 1"));
    EXPECT_EQ(grid().CurrentRow(), 6);
    EXPECT_GT(grid().RefreshCount(), refreshes);

    // Row 0 holds the headings and is counted in RowCount(), so the last row is one less than the
    // count.
    grid().SelectACell(2, grid().RowCount() - 1);
    refreshes = grid().RefreshCount();
    window->SendMenuCommand(QStringLiteral("Restore1"));
    EXPECT_EQ(last(), QStringLiteral("DeleteOrRestoreRow 0"));
    EXPECT_EQ(grid().CurrentRow(), grid().RowCount() - 1);
    EXPECT_GT(grid().RefreshCount(), refreshes);
}

TEST_F(GridCommands, SearchAndReplaceOnFilenameLists)
{
    // Only the grid's idea of the list type changes; the bound list is the same throughout. Types
    // 17 and 19 lead to the filename version, the harness's own 21 and 1 to the plain one.
    for (uint8_t type : {uint8_t(17), uint8_t(19), uint8_t(21), uint8_t(1)}) {
        grid().Set_CurrentListType(type);
        events().clear();
        window->SendMenuCommand(QStringLiteral("SearchReplace1"));
        EXPECT_EQ(last(), type == 17 || type == 19 ? QStringLiteral("SearchAndReplaceFilenames")
                                                   : QStringLiteral("SearchAndReplace"))
            << int(type);
    }
}

// The harness installs no On_EditLine, so the first command falls back to switching the typing
// mode to 2. Once a handler is set, the command calls it and leaves the mode at 0.
TEST_F(GridCommands, EditDataWithoutAnEditorSwitchesToEditing)
{
    window->SendMenuCommand(QStringLiteral("EditData1"));
    EXPECT_EQ(grid()._KeyPressMode(), 2);
    EXPECT_EQ(events(), QStringList{QStringLiteral("KeyPressModeChanged 2")});

    grid().On_EditLine = [this](TMVAdvStringGrid *) { events() << QStringLiteral("EditLine"); };
    grid().Set_KeyPressMode(0);
    events().clear();
    window->SendMenuCommand(QStringLiteral("EditData1"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("EditLine")});
    EXPECT_EQ(grid()._KeyPressMode(), 0);

    // The mode is 0 before the loop, and the order 1, 2, 0 makes each step change it, so a command
    // that did nothing would fail.
    const std::pair<const char *, int> modes[] = {
        {"SetCategoriesChoice1", 1}, {"editingdataChoice1", 2}, {"typeinchoice1", 0}};
    for (const auto &[item, mode] : modes) {
        window->SendMenuCommand(QString::fromLatin1(item));
        EXPECT_EQ(grid()._KeyPressMode(), mode) << item;
    }
}

TEST_F(GridCommands, SortCommandsSetTheKindBeforeTheOwnerSorts)
{
    // Columns moved first: the sort takes the real column of the current cell.
    grid().MoveColumn(1, 3);
    grid().SelectACell(2, 5);
    // The check that follows needs the column's number and its position to differ. If both were 2,
    // a sort that passed the position would go unnoticed.
    ASSERT_NE(grid().PositionOfColumn(2), 2);
    // Each kind differs from the one before it. The second "Casesensitive1" sets 3 again so that
    // "Resort1" has something to put back to 0.
    const std::pair<const char *, int> cases[] = {{"Reversewordsort2", 1}, {"Wordlengthsort1", 2},
                                                  {"Casesensitive1", 3},   {"Prefix1", 4},
                                                  {"Suffix1", 5},          {"Alphabetical1", 0},
                                                  {"Casesensitive1", 3},   {"Resort1", 0}};
    for (const auto &[item, kind] : cases) {
        events().clear();
        window->SendMenuCommand(QString::fromLatin1(item));
        // The numbers are the column, whether it is a set column and the direction, followed by
        // the kind the grid held during the event.
        EXPECT_EQ(last(), QStringLiteral("Sort 2 0 0 kind %1").arg(kind)) << item;
        EXPECT_EQ(grid().AlphabeticalSort(), kind);
    }
}

TEST_F(GridCommands, SortTellsASetColumn)
{
    // With column 2 among the set columns the second number becomes 1; in the test above it is 0.
    window->List().ColumnSetnums().Add(2);
    window->SendMenuCommand(QStringLiteral("Alphabetical1"));
    EXPECT_EQ(last(), QStringLiteral("Sort 2 1 0 kind 0"));
}

TEST_F(GridCommands, UniformPlotTogglesAndRepaints)
{
    const bool before = grid().Uniform_plot;
    // The first pass must flip the setting and the second put it back, whichever value it started
    // with.
    for (int i = 1; i <= 2; ++i) {
        const int64_t refreshes = grid().RefreshCount();
        window->SendMenuCommand(QStringLiteral("Uniformplot1"));
        EXPECT_EQ(grid().Uniform_plot, i % 2 == 1 ? !before : before);
        EXPECT_EQ(last(), QStringLiteral("PlotDisplayChange"));
        EXPECT_GT(grid().RefreshCount(), refreshes);
    }
}

// Each command asks for one format, and the grid goes on to save only when the dialog gives that
// same format back. Any other answer leaves just the question in the record.
TEST_F(GridCommands, SaveCommandsWriteOnlyInTheirFormat)
{
    const std::pair<const char *, int> cases[] = {
        {"PlainText1", 0}, {"XMLText1", 1}, {"Excelspreadsheet1", 2}, {"RichTextRTF1", 3}};
    for (const auto &[item, format] : cases) {
        // Needed on each pass because the inner loop ends with the dialog set to cancel.
        window->ChosenSaveFormat = -2;
        events().clear();
        window->SendMenuCommand(QString::fromLatin1(item));
        EXPECT_EQ(events(), (QStringList{QStringLiteral("GotSaveAsChoices %1").arg(format),
                                         QStringLiteral("SaveToFormat %1 results.txt").arg(format)}))
            << item;
        // Another format chosen in the dialog, or the dialog cancelled.
        for (int chosen : {(format + 1) % 4, -1}) {
            window->ChosenSaveFormat = chosen;
            events().clear();
            window->SendMenuCommand(QString::fromLatin1(item));
            EXPECT_EQ(events(), QStringList{QStringLiteral("GotSaveAsChoices %1").arg(format)}) << item;
        }
    }
    events().clear();
    window->SendMenuCommand(QStringLiteral("SaveAsSameType1"));
    EXPECT_EQ(events(), (QStringList{QStringLiteral("SaveDlg"), QStringLiteral("Save")}));
    grid().On_SaveDlg = [this](TMVAdvStringGrid *, bool &OK) {
        events() << QStringLiteral("SaveDlg cancelled");
        OK = false;
    };
    events().clear();
    window->SendMenuCommand(QStringLiteral("SaveAsSameType1"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("SaveDlg cancelled")});
}

TEST_F(GridCommands, ContextHelpAsksForTheHeadingsTopic)
{
    window->SendMenuCommand(QStringLiteral("ContextHelp1"));
    TGridHarnessWindow::Settle();
    EXPECT_EQ(window->HelpTopics, QList<int>{3002});
    int opened = 0;
    window->OpenHelpTopic = [&](int topic) { opened = topic; };
    // A heading with a help context below 1000 asks for 1000.
    for (int context : {0, 999}) {
        grid_head_type32 h = window->List().GridHeadings().GetHeadingRec(2);
        h.HelpContext = context;
        window->List().GridHeadings().SetHeadingRec(2, h);
        window->Bind();
        grid().SelectACell(2, 5);
        window->HelpTopics.clear();
        window->SendMenuCommand(QStringLiteral("ContextHelp1"));
        TGridHarnessWindow::Settle();
        EXPECT_EQ(window->HelpTopics, QList<int>{1000}) << context;
        EXPECT_EQ(opened, 1000);
    }
}

TEST_F(GridCommands, ExitClosesTheMainWindow)
{
    ASSERT_TRUE(window->isVisible());
    window->SendMenuCommand(QStringLiteral("Exit1"));
    EXPECT_FALSE(window->isVisible());
}

class GridFindDeleted : public GridCommands {
protected:
    int entries() const override { return 300; }
};

TEST_F(GridFindDeleted, NoneBelowLeavesTheGridAlone)
{
    window->List().SetEntryDeleted(1, true);  // data row 2, above the current row
    const int top = grid().TopRow();
    window->SendMenuCommand(QStringLiteral("Findnextdeletedentry1"));
    EXPECT_EQ(events(), QStringList{QStringLiteral("FindNextDeleted -1")});
    EXPECT_EQ(grid().CurrentRow(), 5);
    EXPECT_EQ(grid().TopRow(), top);
}

TEST_F(GridFindDeleted, MovesToTheNextDeletedRow)
{
    struct Case {
        int deletedListRow;
        int row;
        int top;
    };
    // Grid row r shows list row r - 1; the top row goes ten rows above it.
    const Case cases[] = {{99, 100, 90}, {6, 7, 1}, {149, 150, 140}};
    for (const Case &c : cases) {
        window->List().SetEntryDeleted(c.deletedListRow, true);
        grid().SelectACell(2, 5);
        events().clear();
        window->SendMenuCommand(QStringLiteral("Findnextdeletedentry1"));
        EXPECT_EQ(events(), QStringList{QStringLiteral("FindNextDeleted %1").arg(c.row)});
        EXPECT_EQ(grid().CurrentRow(), c.row);
        EXPECT_EQ(grid().TopRow(), c.top);
        window->List().SetEntryDeleted(c.deletedListRow, false);
    }
}

}  // namespace
