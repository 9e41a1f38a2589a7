// The results grid's command message: every menu and toolbar command about
// the shown results arrives as one message whose WParam is 5000 + the menu
// item's tag. One table holds the grid's commands in code order; most fire
// the matching event for the owner, a few the grid carries out itself.
#include "shell/advstringgridcellhandleru.h"
#include "shell/form_controls.h"

#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/text_conversion_routines.h"

#include <QApplication>
#include <QCursor>
#include <QScopedValueRollback>

#include <algorithm>
#include <exception>

// One command of the grid: its code, the name it goes by (the menu item's,
// or the event's for the commands no menu item sends), whether it acts with
// no list bound or while the list is busy, and what the grid does.
struct TMVAdvStringGrid::TGridCommandEntry {
    TGridCommand code;
    const char *name;
    // When false, runCommand quietly drops the command while CurrentMVList is null or busy, so the
    // action may count on a ready list when it starts.
    bool actsWithoutList;
    // A plain function pointer, so an action can capture nothing and gets its grid as the
    // argument; that lets one constant table serve all grids.
    void (*action)(TMVAdvStringGrid &grid);
};

// Hands out the one static table, built at the first call, with its length in count. Rows must
// stay in ascending order of code, because findGridCommand searches by halves: a row out of place
// could be missed, or make others be missed, without any error.
const TMVAdvStringGrid::TGridCommandEntry *TMVAdvStringGrid::gridCommandTable(size_t &count)
{
    using C = TGridCommand;
    constexpr bool Always = true, WithList = false;
    static const TGridCommandEntry table[] = {
        {C::GetStarted, "GetStarted", Always, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_GetStarted); }},
        {C::Save1, "Save1", WithList, [](TMVAdvStringGrid &g) { g.SaveOrSaveAs(true); }},
        {C::PlainText1, "PlainText1", WithList, [](TMVAdvStringGrid &g) { g.saveAsFormat(0); }},
        {C::Print1, "Print1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_OfferToPrint)
                 g.On_OfferToPrint(&g);
         }},
        {C::PrintSetup1, "PrintSetup1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_PrintPreview)
                 g.On_PrintPreview(&g);
         }},
        {C::FindFiles1, "FindFiles1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_FindFiles)
                 g.On_FindFiles(&g, g.SelectionRect());
         }},
        {C::Matchlist1, "Matchlist1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Match); }},
        {C::NewFile, "NewFile", Always,
         [](TMVAdvStringGrid &g) {
             if (g.On_NewFile)
                 g.On_NewFile(9);
         }},
        {C::Resort1, "Resort1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(0); }},
        {C::Zap1, "Zap1", WithList,
         [](TMVAdvStringGrid &g) { g.changeListThrough([&g] { g.fireCommandEvent(g.On_Zap); }); }},
        {C::Delete1, "Delete1", WithList, [](TMVAdvStringGrid &g) { g.deleteOrRestoreRows(true); }},
        {C::Deletetoend1, "Deletetoend1", WithList, [](TMVAdvStringGrid &g) { g.deleteOrRestoreToEnd(true); }},
        {C::Restore1, "Restore1", WithList, [](TMVAdvStringGrid &g) { g.deleteOrRestoreRows(false); }},
        {C::Restoretoend1, "Restoretoend1", WithList, [](TMVAdvStringGrid &g) { g.deleteOrRestoreToEnd(false); }},
        {C::Find1, "Find1", WithList,
         [](TMVAdvStringGrid &g) {
             // The grid row is turned into a row of the list first; a negative result means there
             // is no list row to search from, and the event is not fired.
             const int listRow = g.RowToMVBaseListRow();
             if (g.On_Search && listRow >= 0)
                 g.On_Search(&g, listRow, g.CurrentCol());
         }},
        {C::SearchReplace1, "SearchReplace1", WithList,
         [](TMVAdvStringGrid &g) {
             // Lists of file names and of statistics have a replace event of their own; every
             // other kind of list goes to the general one.
             if (IsListKind(g.fCurrentListType, TListKind::FileNames) ||
                 IsListKind(g.fCurrentListType, TListKind::Statistics))
                 g.fireCommandEvent(g.On_SearchAndReplaceFilenames);
             else
                 g.fireCommandEvent(g.On_SearchAndReplace);
         }},
        {C::Mark1, "Mark1", WithList, [](TMVAdvStringGrid &g) { g.markOrUnmarkRow(true); }},
        {C::Joinrows1, "Joinrows1", WithList, [](TMVAdvStringGrid &g) { g.joinOrUnjoinRow(true, false); }},
        {C::Unjoin1, "Unjoin1", WithList, [](TMVAdvStringGrid &g) { g.joinOrUnjoinRow(false, false); }},
        {C::ReducetoN1, "ReducetoN1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_RandomReduce); }},
        {C::Copy1, "Copy1", WithList, [](TMVAdvStringGrid &g) { g.SaveToClipboard(); }},
        {C::EditData1, "EditData1", WithList,
         [](TMVAdvStringGrid &g) {
             // An owner with its own line editor takes precedence; without one the grid goes into
             // key-press mode 2, the same mode editingdataChoice1 sets.
             if (g.On_EditLine)
                 g.On_EditLine(&g);
             else
                 g.Set_KeyPressMode(2);
         }},
        {C::XMLText1, "XMLText1", WithList, [](TMVAdvStringGrid &g) { g.saveAsFormat(1); }},
        {C::Lemmamatch1, "Lemmamatch1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Lemmas); }},
        {C::Excelspreadsheet1, "Excelspreadsheet1", WithList, [](TMVAdvStringGrid &g) { g.saveAsFormat(2); }},
        {C::Layout1, "Layout1", WithList,
         [](TMVAdvStringGrid &g) {
             // Newcolumn1 fires this same event; the last argument, 0 here and 1 there, is what
             // tells the owner which command was chosen.
             if (g.On_ShowColumnsDialog)
                 g.On_ShowColumnsDialog(&g, 0);
         }},
        {C::Grow1, "Grow1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_GrowOrShrink)
                 g.On_GrowOrShrink(&g, g.SelectionRect(), true);
         }},
        {C::Shrink1, "Shrink1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_GrowOrShrink)
                 g.On_GrowOrShrink(&g, g.SelectionRect(), false);
         }},
        {C::Autosize1, "Autosize1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_AutoHeight); }},
        {C::Refresh1, "Refresh1", WithList,
         [](TMVAdvStringGrid &g) {
             // The owner's handler runs before the refresh, so that the refresh takes in whatever
             // the handler changed.
             g.fireCommandEvent(g.On_Refresh);
             g.RefreshGrid();
         }},
        {C::Collocates1, "Collocates1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Collocates); }},
        {C::Collocates, "Collocates", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Collocates); }},
        {C::Statistics, "Statistics", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Statistics); }},
        {C::Summarystatistics1, "Summarystatistics1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_SummaryStats); }},
        {C::Filenames1, "Filenames1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ShowFilenames); }},
        {C::Plot1, "Plot1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Plot); }},
        {C::Sourcetext1, "Sourcetext1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_SourceTexts)
                 g.On_SourceTexts(&g, g.SelectionRect());
         }},
        {C::Links1, "Links1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ComputeLinks); }},
        {C::Clusters1, "Clusters1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Clusters); }},
        {C::Clumps1, "Clumps1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Clumps); }},
        {C::Patterns1, "Patterns1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Patterns); }},
        {C::Associates1, "Associates1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_Associates); }},
        {C::Unjoinall1, "Unjoinall1", WithList, [](TMVAdvStringGrid &g) { g.joinOrUnjoinRow(false, true); }},
        {C::JoinClusters1, "JoinClusters1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_JoinClusters); }},
        {C::Concordance1, "Concordance1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ComputeConcordance); }},
        {C::Newcolumn1, "Newcolumn1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_ShowColumnsDialog)
                 g.On_ShowColumnsDialog(&g, 1);
         }},
        {C::Mutualinformation1, "Mutualinformation1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ComputeRelationships); }},
        {C::ClearSetcolumn1, "ClearSetcolumn1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ClearSetColumn); }},
        {C::Uniformplot1, "Uniformplot1", WithList,
         [](TMVAdvStringGrid &g) {
             // Flipped before the event is fired, so the owner's handler already sees the new
             // setting.
             g.Uniform_plot = !g.Uniform_plot;
             g.fireCommandEvent(g.On_PlotDisplayChange);
             g.RefreshGrid();
         }},
        {C::Timeline1, "Timeline1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ComputeTimeline); }},
        {C::LoadKeywords1, "LoadKeywords1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_LoadAKeyWordList); }},
        {C::showrelatedtxts1, "showrelatedtxts1", WithList,
         [](TMVAdvStringGrid &g) {
             // Guarded like Find1, but the event takes the column first and the list row second,
             // the reverse of On_Search.
             const int listRow = g.RowToMVBaseListRow();
             if (g.On_ShowSameFilenameTextFiles && listRow >= 0)
                 g.On_ShowSameFilenameTextFiles(&g, g.CurrentCol(), listRow);
         }},
        {C::Merge1, "Merge1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_MergeWith); }},
        {C::SaveAsSameType1, "SaveAsSameType1", WithList, [](TMVAdvStringGrid &g) { g.SaveOrSaveAs(false); }},
        {C::Undo1, "Undo1", WithList,
         [](TMVAdvStringGrid &g) {
             // The handler is tested out here, so that without one neither changeListThrough nor
             // the refresh is run.
             if (g.On_Undo) {
                 g.changeListThrough([&g] { g.On_Undo(&g); });
                 g.RefreshGrid();
             }
         }},
        {C::ReDo1, "ReDo1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_Redo) {
                 g.changeListThrough([&g] { g.On_Redo(&g); });
                 g.RefreshGrid();
             }
         }},
        {C::DeleteIf1, "DeleteIf1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_DeleteIf); }},
        {C::Removeduplicates1, "Removeduplicates1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_FindDuplicates); }},
        {C::MatchTexts1, "MatchTexts1", WithList, [](TMVAdvStringGrid &) { Yikes(); }},
        {C::Exit1, "Exit1", Always,
         [](TMVAdvStringGrid &g) {
             // Without a CloseMainForm handler the top-level window holding the grid is closed;
             // for a grid without a parent, window() is the grid itself.
             if (g.CloseMainForm)
                 g.CloseMainForm();
             else if (QWidget *main = g.window())
                 main->close();
         }},
        {C::Play1, "Play1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_PlayMedia); }},
        {C::Alphabetical1, "Alphabetical1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(0); }},
        {C::Reversewordsort2, "Reversewordsort2", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(1); }},
        {C::Wordlengthsort1, "Wordlengthsort1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(2); }},
        {C::Casesensitive1, "Casesensitive1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(3); }},
        {C::ContextHelp1, "ContextHelp1", Always, [](TMVAdvStringGrid &g) { g.postContextHelp(); }},
        {C::AutoJoin1, "AutoJoin1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_AutoJoin); }},
        {C::ColumnTotals1, "ColumnTotals1", WithList,
         [](TMVAdvStringGrid &g) {
             if (g.On_ComputeColumnTotals)
                 g.On_ComputeColumnTotals(&g);
         }},
        {C::Prefix1, "Prefix1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(4); }},
        {C::Suffix1, "Suffix1", WithList, [](TMVAdvStringGrid &g) { g.sortCurrentColumn(5); }},
        {C::Align1, "Align1", WithList, [](TMVAdvStringGrid &) { Yikes(); }},
        {C::FindUnusual1, "FindUnusual1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_FindUnusual); }},
        {C::ModifySet1, "ModifySet1", WithList, [](TMVAdvStringGrid &g) { g.modifySourceTexts(C::ModifySet1); }},
        {C::ModifySearchphrase1, "ModifySearchphrase1", WithList,
         [](TMVAdvStringGrid &g) { g.modifySourceTexts(C::ModifySearchphrase1); }},
        {C::UndoModifications1, "UndoModifications1", WithList,
         [](TMVAdvStringGrid &g) { g.modifySourceTexts(C::UndoModifications1); }},
        {C::Highlightselectedcollocate1, "Highlightselectedcollocate1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_HighlightCollocate); }},
        {C::Follow1, "Follow1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_FollowCollocates); }},
        {C::Tokens1, "Tokens1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_RecomputeTokens); }},
        {C::Changelanguage1, "Changelanguage1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ChangeLanguageNow); }},
        {C::Findnextdeletedentry1, "Findnextdeletedentry1", WithList,
         [](TMVAdvStringGrid &g) {
             // The search runs even when the owner has no handler, since it moves the selection
             // itself. The handler is also called when nothing was found, and then gets -1.
             const int r = g.FindNextDeletedRow();
             if (g.On_FindNextDeleted)
                 g.On_FindNextDeleted(&g, r);
         }},
        {C::Autocolumnwidth1, "Autocolumnwidth1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_AutosizeAllColumns); }},
        {C::Unmark1, "Unmark1", WithList, [](TMVAdvStringGrid &g) { g.markOrUnmarkRow(false); }},
        {C::typeinchoice1, "typeinchoice1", Always, [](TMVAdvStringGrid &g) { g.Set_KeyPressMode(0); }},
        {C::SetCategoriesChoice1, "SetCategoriesChoice1", Always, [](TMVAdvStringGrid &g) { g.Set_KeyPressMode(1); }},
        {C::editingdataChoice1, "editingdataChoice1", Always, [](TMVAdvStringGrid &g) { g.Set_KeyPressMode(2); }},
        {C::WordCloud1, "WordCloud1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ComputeWordCloud); }},
        {C::EditSetColumnItems, "EditSetColumnItems", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_EditSetColumn); }},
        {C::RichTextRTF1, "RichTextRTF1", WithList, [](TMVAdvStringGrid &g) { g.saveAsFormat(3); }},
        {C::Play2, "Play2", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_SpeakACell); }},
        {C::Savelemmafile1, "Savelemmafile1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_SaveLemmasAsLemmaFile); }},
        {C::Categorise1, "Categorise1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ColourCategorise); }},
        {C::Freezecolumns1, "Freezecolumns1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_FreezeColumns); }},
        {C::Showas1, "Showas1", WithList, [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ToggleShowRawNumbers); }},
        {C::Reversedelete1, "Reversedelete1", WithList,
         [](TMVAdvStringGrid &g) { g.fireCommandEvent(g.On_ReverseDelete); }},
    };
    count = std::size(table);
    return table;
}

// Gives the entry whose code is WParam, or nullptr when the grid has none. A code that falls
// between two entries lands on the higher one, and one above the last lands on end.
const TMVAdvStringGrid::TGridCommandEntry *TMVAdvStringGrid::findGridCommand(int WParam)
{
    size_t count = 0;
    const TGridCommandEntry *table = gridCommandTable(count);
    const TGridCommandEntry *end = table + count;
    // The table is in code order.
    const TGridCommandEntry *found = std::lower_bound(
        table, end, WParam, [](const TGridCommandEntry &e, int code) { return int(e.code) < code; });
    // The test against end must come first, as end points past the table and may not be read; the
    // equality test then turns away a neighbour's entry.
    return found != end && int(found->code) == WParam ? found : nullptr;
}

// The codes come in table order, so the list is ascending.
QList<TGridCommand> TMVAdvStringGrid::GridCommands()
{
    size_t count = 0;
    const TGridCommandEntry *table = gridCommandTable(count);
    QList<TGridCommand> codes;
    for (size_t i = 0; i < count; ++i)
        codes << table[i].code;
    return codes;
}

// A code that is not in the table gives an empty string.
QString TMVAdvStringGrid::GridCommandName(int WParam)
{
    const TGridCommandEntry *command = findGridCommand(WParam);
    return command ? QString::fromLatin1(command->name) : QString();
}

// The handle is registered at the first call and kept, so later calls return the same one. The
// handler captures this, so the registration must not outlive the grid.
qintptr TMVAdvStringGrid::WindowHandle()
{
    if (!fWindowHandle)
        fWindowHandle = RegisterWindowHandle([this](uint32_t msg, qintptr wParam, qintptr) -> qintptr {
            // Any other message is ignored, and the answer is 0 in either case, so a sender cannot
            // tell from it whether a command was carried out.
            if (msg == MV_WM_GRID_COMMAND)
                handleCommand(wParam);
            return 0;
        });
    return fWindowHandle;
}

// Entry point for command messages. It lets one command run at a time, passes on only codes in the
// grid's range, and turns exceptions from the actions and the owner's handlers into notices, so
// that none reaches the message dispatcher.
void TMVAdvStringGrid::handleCommand(qintptr WParam)
{
    if (fHandling_Message)
        return;  // dropped while another command runs
    // Tested at full width, before the cast to int below; a huge value cut down to int first could
    // pass for a valid code.
    if (WParam < FirstGridCommand || WParam > LastGridCommand)
        return;
    // Puts the flag back however the block is left. If a throwing command left it true, the guard
    // above would drop every later command.
    const QScopedValueRollback<bool> handling(fHandling_Message, true);
    try {
        runCommand(int(WParam));
    } catch (const std::exception &e) {
        NotifyMessage(TNoticeKind::Error, QString(MVMorvelinTools), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Catches whatever is thrown that is not a std::exception and so carries no text to show.
        NotifyMessage(TNoticeKind::Error, QString(MVMorvelinTools), QStringLiteral("The command failed."));
    }
}

void TMVAdvStringGrid::runCommand(int WParam)
{
    // Every code without an entry belongs to the menus' owners.
    const TGridCommandEntry *command = findGridCommand(WParam);
    if (!command)
        return;
    // Tested for null first, as ListBusy is asked of the list itself. The state is that of this
    // moment: an action that lets other events run has to test again, as FindNextDeletedRow does.
    const bool listReady = CurrentMVList && !CurrentMVList->ListBusy();
    if (!listReady && !command->actsWithoutList)
        return;
    command->action(*this);
}

// An event without a handler is skipped, so a command may stand in the table although this grid's
// owner does not deal with it.
void TMVAdvStringGrid::fireCommandEvent(const TMVAdvStringGridNotifyEvent &event)
{
    if (event)
        event(this);
}

// The kinds passed by the table are 0 to 5, and Resort1 and Alphabetical1 both ask for 0. The kind
// has to be stored before SortOnColumn is called, since On_Sort gets no argument for it.
void TMVAdvStringGrid::sortCurrentColumn(Talphabetical_sort kind)
{
    // The owner's sort handler reads the kind.
    fAlphabetical_sort = kind;
    // SortOnColumn expects a position on the screen and maps it back to a column, hence the
    // conversion here.
    SortOnColumn(PositionOfColumn(CurrentCol()));
}

// The owner first fills in a format and a file name, and the save follows only if it returns true
// and its format is the one the command asked for. If Excelspreadsheet1 asks for 2 and the owner
// settles on 0, nothing is saved here.
void TMVAdvStringGrid::saveAsFormat(int format)
{
    // Matches none of the formats 0 to 3 that the table passes, so a handler that returns true
    // without choosing leads to no save.
    int chosen = -1;
    QString filename;
    if (On_GotSaveAsChoices && On_GotSaveAsChoices(this, format, chosen, filename) && chosen == format &&
        On_SaveToFormat)
        On_SaveToFormat(this, format, filename);
}

void TMVAdvStringGrid::deleteOrRestoreRows(bool deleting)
{
    if (On_DeleteOrRestoreRow) {
        // Taken before the handler runs, so the rows announced and the move below rest on the
        // selection the user made, even if the handler changes it.
        const TGridRect sel = SelectionRect();
        On_DeleteOrRestoreRow(this, deleting);
        // Data rows count from 1 and list rows from 0, hence the subtraction: data rows 5 to 7 are
        // announced as list rows 4 to 6.
        announceListRowsChanged(GridRowToDataRow(sel.Top) - 1, GridRowToDataRow(sel.Bottom) - 1);
        // Moves on to the row below the selection, so repeating the command works down the list.
        // With 20 grid rows, a selection ending at row 7 leads to row 8; one ending at row 19, the
        // last, stays.
        if (sel.Bottom < fRowCount - 1)
            SelectACell(CurrentCol(), sel.Bottom + 1);
    }
    RefreshGrid();
}

void TMVAdvStringGrid::deleteOrRestoreToEnd(bool deleting)
{
    const int listRow = RowToMVBaseListRow();
    if (On_DeleteOrRestoreToEnd && listRow >= 0) {
        {
            // The inner block ends the busy cursor's life right after the handler, before the
            // announcement and the refresh, and also when the handler throws.
            const TBusyCursor busy;
            On_DeleteOrRestoreToEnd(this, listRow, deleting);
        }
        // Every row from the current one to the last may have changed: from list row 12 of 50
        // entries, rows 12 to 49. The list is tested again because the handler has run since;
        // without a list only the starting row is announced.
        announceListRowsChanged(listRow, CurrentMVList ? CurrentMVList->Count() - 1 : listRow);
        RefreshGrid();
    }
}

// Unjoinall1 comes through here with toAll set, yet it too needs a current list row. Unlike
// marking, this announces no changed rows and does not refresh.
void TMVAdvStringGrid::joinOrUnjoinRow(bool joining, bool toAll)
{
    const int listRow = RowToMVBaseListRow();
    if (On_JoinOrUnjoin && listRow >= 0)
        On_JoinOrUnjoin(this, listRow, joining, toAll);
}

// Works on the current row only, whatever the selection spans, and announces that single row as a
// range from itself to itself.
void TMVAdvStringGrid::markOrUnmarkRow(bool marking)
{
    const int listRow = RowToMVBaseListRow();
    if (On_MarkOrUnmark && listRow >= 0) {
        On_MarkOrUnmark(this, listRow, marking);
        announceListRowsChanged(listRow, listRow);
    }
}

// Three commands share this one event, so the number passed is the owner's only means of telling
// them apart.
void TMVAdvStringGrid::modifySourceTexts(TGridCommand command)
{
    // The owner is told the menu tag of the modification asked for.
    if (On_ModifySourceTexts)
        On_ModifySourceTexts(this, int(command) - FirstGridCommand);
}

void TMVAdvStringGrid::postContextHelp()
{
    const int c = CurrentCol();
    // The current column's header supplies the help number; when the column has no header, the
    // number already in HelpContext is used.
    if (c >= 0 && c < grid_headers.size())
        HelpContext = grid_headers[c].HelpContext;
    // Numbers below 1000 are raised to it: a header with 0 asks for 1000, while one with 1234
    // keeps its own.
    HelpContext = std::max(HelpContext, 1000);
    // Goes to the main window when its handle is set, else to global_own_HWnd. Calling
    // WindowHandle() also registers the grid if that has not happened yet, so the request can name
    // the grid it came from.
    PostMessage(MainWindowHandle ? MainWindowHandle : global_own_HWnd, MV_WM_HELP_REQUEST, HelpContext,
                WindowHandle());
}

void TMVAdvStringGrid::SaveOrSaveAs(bool withoutDialog)
{
    // Starts true, so when the dialog is skipped, or no dialog handler is set, the save goes
    // ahead.
    bool OK = true;
    if (!withoutDialog && On_SaveDlg)
        On_SaveDlg(this, OK);
    if (OK && On_Save)
        On_Save(this, OK);
}

void TMVAdvStringGrid::SortOnColumn(int screenColumn)
{
    // Tests the list itself instead of relying on runCommand, so it holds for callers that do not
    // come through a command.
    if (!On_Sort || !CurrentMVList || CurrentMVList->ListBusy())
        return;
    const int c = ColumnAtPosition(screenColumn);
    if (c < 0)
        return;
    // Tells the owner whether the column is one of the list's set columns, by looking its number
    // up among them.
    const bool isASetColumn = CurrentMVList->ColumnSetnums().IndexOf(c) >= 0;
    TtriBool mainsort_ascending = tbFalse;
    changeListThrough([&] { On_Sort(this, c, isASetColumn, mainsort_ascending); });
    RefreshGrid();
    // Qt keeps override cursors on a stack and one restore removes only the top one, so the loop
    // runs until none is left, including any set before the sort began.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Looks downwards from the row below the current one and does not wrap round. A hit is selected,
// scrolled into view and returned as a grid row; -1 means that none was found or that the list
// became unavailable.
int TMVAdvStringGrid::FindNextDeletedRow()
{
    const int c = CurrentCol();
    for (int r = CurrentRow() + 1; r < fRowCount; ++r) {
        // Asked again for each row, because the yield below lets other work run, which may remove
        // the list or make it busy.
        if (!CurrentMVList || CurrentMVList->ListBusy())
            return -1;  // the list went while the loop yielded
        const drawgrid_data_rec d = GetADrawgridDataRec(c, GridRowToDataRow(r), false);
        MyYieldProcess();
        if (d.Deleted) {
            SelectACell(c, r);
            // Leaves up to ten rows in view above the hit, within the grid's limits. With 200 rows
            // and one fixed, a hit at row 50 puts row 40 on top; a hit at row 4 gives -6, which is
            // raised to 1.
            SetTopRow(std::max(fFixedRows, std::max(1, std::min(fRowCount - 1, r - 10))));
            RefreshGrid();
            return r;
        }
    }
    return -1;
}
