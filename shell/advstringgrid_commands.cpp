// The results grid's command message: every menu and toolbar command about
// the shown results arrives as one message whose WParam is 5000 + the menu
// item's tag. Most commands fire the matching event for the owner; a few the
// grid carries out itself.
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

#include <algorithm>
#include <exception>

namespace {

// Clears a flag however the scope ends.
class TFlagClearer {
public:
    explicit TFlagClearer(bool &flag) : flag_(flag) { flag_ = true; }
    ~TFlagClearer() { flag_ = false; }
    TFlagClearer(const TFlagClearer &) = delete;
    TFlagClearer &operator=(const TFlagClearer &) = delete;

private:
    bool &flag_;
};

// Commands that act with no list bound or while it is busy.
bool actsWithoutList(int WParam)
{
    switch (WParam) {
    case 5000:  // get started
    case 5009:  // new file
    case 5091:  // exit
    case 5103:  // context help
    case 5176:
    case 5177:
    case 5178:  // typing modes
        return true;
    default: return false;
    }
}

}  // namespace

qintptr TMVAdvStringGrid::WindowHandle()
{
    if (!fWindowHandle)
        fWindowHandle = RegisterWindowHandle([this](uint32_t msg, qintptr wParam, qintptr) -> qintptr {
            if (msg == MV_WM_GRID_COMMAND)
                handleCommand(wParam);
            return 0;
        });
    return fWindowHandle;
}

void TMVAdvStringGrid::handleCommand(qintptr WParam)
{
    if (fHandling_Message)
        return;  // dropped while another command runs
    if (WParam < 5000 || WParam > 5198)
        return;
    const TFlagClearer handling(fHandling_Message);
    try {
        runCommand(int(WParam));
    } catch (const std::exception &e) {
        NotifyMessage(TNoticeKind::Error, QString(MVMorvelinTools), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        NotifyMessage(TNoticeKind::Error, QString(MVMorvelinTools), QStringLiteral("The command failed."));
    }
}

void TMVAdvStringGrid::runCommand(int WParam)
{
    const bool listReady = CurrentMVList && !CurrentMVList->ListBusy();
    if (!listReady && !actsWithoutList(WParam))
        return;
    auto fire = [this](const TMVAdvStringGridNotifyEvent &event) {
        if (event)
            event(this);
    };
    const int listRow = RowToMVBaseListRow();
    const bool onARow = listRow >= 0;
    auto sortBy = [this](Talphabetical_sort kind) {
        fAlphabetical_sort = kind;
        SortOnColumn(PositionOfColumn(CurrentCol()));
    };
    auto saveAs = [this](int format) {
        int chosen = -1;
        QString filename;
        if (On_GotSaveAsChoices && On_GotSaveAsChoices(this, format, chosen, filename) && chosen == format &&
            On_SaveToFormat)
            On_SaveToFormat(this, format, filename);
    };
    auto deleteOrRestore = [&](bool deleting) {
        if (On_DeleteOrRestoreRow) {
            const TGridRect sel = SelectionRect();
            On_DeleteOrRestoreRow(this, deleting);
            if (sel.Bottom < fRowCount - 1)
                SelectACell(CurrentCol(), sel.Bottom + 1);
        }
        RefreshGrid();
    };
    auto toEnd = [&](bool deleting) {
        if (On_DeleteOrRestoreToEnd && onARow) {
            {
                const TBusyCursor busy;
                On_DeleteOrRestoreToEnd(this, listRow, deleting);
            }
            RefreshGrid();
        }
    };
    auto joinOrUnjoin = [&](bool pos, bool all) {
        if (On_JoinOrUnjoin && onARow)
            On_JoinOrUnjoin(this, listRow, pos, all);
    };
    auto markOrUnmark = [&](bool marking) {
        if (On_MarkOrUnmark && onARow)
            On_MarkOrUnmark(this, listRow, marking);
    };

    switch (WParam) {
    case 5000: fire(On_GetStarted); break;
    case 5001: SaveOrSaveAs(true); break;
    case 5002: saveAs(0); break;
    case 5004:
        if (On_OfferToPrint)
            On_OfferToPrint(this);
        break;
    case 5005:
        if (On_PrintPreview)
            On_PrintPreview(this);
        break;
    case 5006:
        if (On_FindFiles)
            On_FindFiles(this, SelectionRect());
        break;
    case 5007: fire(On_Match); break;
    case 5009:
        if (On_NewFile)
            On_NewFile(9);
        break;
    case 5010: sortBy(0); break;
    case 5011: fire(On_Zap); break;
    case 5012: deleteOrRestore(true); break;
    case 5013: toEnd(true); break;
    case 5014: deleteOrRestore(false); break;
    case 5015: toEnd(false); break;
    case 5016:
        if (On_Search && onARow)
            On_Search(this, listRow, CurrentCol());
        break;
    case 5017:
        if (fCurrentListType == 17 || fCurrentListType == 19)
            fire(On_SearchAndReplaceFilenames);
        else
            fire(On_SearchAndReplace);
        break;
    case 5018: markOrUnmark(true); break;
    case 5019: joinOrUnjoin(true, false); break;
    case 5020: joinOrUnjoin(false, false); break;
    case 5021: fire(On_RandomReduce); break;
    case 5022: SaveToClipboard(); break;
    case 5023:
        if (On_EditLine)
            On_EditLine(this);
        else
            Set_KeyPressMode(2);
        break;
    case 5024: saveAs(1); break;
    case 5025: fire(On_Lemmas); break;
    case 5028: saveAs(2); break;
    case 5029:
        if (On_ShowColumnsDialog)
            On_ShowColumnsDialog(this, 0);
        break;
    case 5030:
    case 5031:
        if (On_GrowOrShrink)
            On_GrowOrShrink(this, SelectionRect(), WParam == 5030);
        break;
    case 5032: fire(On_AutoHeight); break;
    case 5033:
        fire(On_Refresh);
        RefreshGrid();
        break;
    case 5034:
    case 5035: fire(On_Collocates); break;
    case 5036: fire(On_Statistics); break;
    case 5037: fire(On_SummaryStats); break;
    case 5038: fire(On_ShowFilenames); break;
    case 5039: fire(On_Plot); break;
    case 5040:
        if (On_SourceTexts)
            On_SourceTexts(this, SelectionRect());
        break;
    case 5041: fire(On_ComputeLinks); break;
    case 5042: fire(On_Clusters); break;
    case 5043: fire(On_Clumps); break;
    case 5044: fire(On_Patterns); break;
    case 5045: fire(On_Associates); break;
    case 5047: joinOrUnjoin(false, true); break;
    case 5048: fire(On_JoinClusters); break;
    case 5050: fire(On_ComputeConcordance); break;
    case 5052:
        if (On_ShowColumnsDialog)
            On_ShowColumnsDialog(this, 1);
        break;
    case 5053: fire(On_ComputeRelationships); break;
    case 5054: fire(On_ClearSetColumn); break;
    case 5055:
        Uniform_plot = !Uniform_plot;
        fire(On_PlotDisplayChange);
        RefreshGrid();
        break;
    case 5058: fire(On_ComputeTimeline); break;
    case 5070: fire(On_LoadAKeyWordList); break;
    case 5075:
        if (On_ShowSameFilenameTextFiles && onARow)
            On_ShowSameFilenameTextFiles(this, CurrentCol(), listRow);
        break;
    case 5078: fire(On_MergeWith); break;
    case 5079: SaveOrSaveAs(false); break;
    case 5082:
        if (On_Undo) {
            On_Undo(this);
            RefreshGrid();
        }
        break;
    case 5083:
        if (On_Redo) {
            On_Redo(this);
            RefreshGrid();
        }
        break;
    case 5085: fire(On_DeleteIf); break;
    case 5086: fire(On_FindDuplicates); break;
    case 5090:
    case 5130: Yikes(); break;
    case 5091:
        if (CloseMainForm)
            CloseMainForm();
        else if (QWidget *main = window())
            main->close();
        break;
    case 5095: fire(On_PlayMedia); break;
    case 5096: sortBy(0); break;
    case 5097: sortBy(1); break;
    case 5098: sortBy(2); break;
    case 5099: sortBy(3); break;
    case 5103: {
        const int c = CurrentCol();
        if (c >= 0 && c < grid_headers.size())
            HelpContext = grid_headers[c].HelpContext;
        HelpContext = std::max(HelpContext, 1000);
        PostMessage(MainWindowHandle ? MainWindowHandle : global_own_HWnd, MV_WM_HELP_REQUEST, HelpContext,
                    WindowHandle());
        break;
    }
    case 5104: fire(On_AutoJoin); break;
    case 5114:
        if (On_ComputeColumnTotals)
            On_ComputeColumnTotals(this);
        break;
    case 5126: sortBy(4); break;
    case 5127: sortBy(5); break;
    case 5131: fire(On_FindUnusual); break;
    case 5141:
    case 5142:
    case 5143:
        if (On_ModifySourceTexts)
            On_ModifySourceTexts(this, WParam - 5000);
        break;
    case 5150: fire(On_HighlightCollocate); break;
    case 5155: fire(On_FollowCollocates); break;
    case 5162: fire(On_RecomputeTokens); break;
    case 5164: fire(On_ChangeLanguageNow); break;
    case 5165: {
        const int r = FindNextDeletedRow();
        if (On_FindNextDeleted)
            On_FindNextDeleted(this, r);
        break;
    }
    case 5166: fire(On_AutosizeAllColumns); break;
    case 5167: markOrUnmark(false); break;
    case 5176: Set_KeyPressMode(0); break;
    case 5177: Set_KeyPressMode(1); break;
    case 5178: Set_KeyPressMode(2); break;
    case 5179: fire(On_ComputeWordCloud); break;
    case 5180: fire(On_EditSetColumn); break;
    case 5184: saveAs(3); break;
    case 5186: fire(On_SpeakACell); break;
    case 5193: fire(On_SaveLemmasAsLemmaFile); break;
    case 5194: fire(On_ColourCategorise); break;
    case 5195: fire(On_FreezeColumns); break;
    case 5196: fire(On_ToggleShowRawNumbers); break;
    case 5198: fire(On_ReverseDelete); break;
    default: break;  // the menus' owners handle every other tag
    }
}

void TMVAdvStringGrid::SaveOrSaveAs(bool withoutDialog)
{
    bool OK = true;
    if (!withoutDialog && On_SaveDlg)
        On_SaveDlg(this, OK);
    if (OK && On_Save)
        On_Save(this, OK);
}

void TMVAdvStringGrid::SortOnColumn(int screenColumn)
{
    if (!On_Sort || !CurrentMVList || CurrentMVList->ListBusy())
        return;
    const int c = ColumnAtPosition(screenColumn);
    if (c < 0)
        return;
    const bool isASetColumn = CurrentMVList->ColumnSetnums().IndexOf(c) >= 0;
    TtriBool mainsort_ascending = tbFalse;
    On_Sort(this, c, isASetColumn, mainsort_ascending);
    RefreshGrid();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

int TMVAdvStringGrid::FindNextDeletedRow()
{
    const int c = CurrentCol();
    for (int r = CurrentRow() + 1; r < fRowCount; ++r) {
        if (!CurrentMVList || CurrentMVList->ListBusy())
            return -1;  // the list went while the loop yielded
        const drawgrid_data_rec d = GetADrawgridDataRec(c, GridRowToDataRow(r), false);
        MyYieldProcess();
        if (d.Deleted) {
            SelectACell(c, r);
            SetTopRow(std::max(fFixedRows, std::max(1, std::min(fRowCount - 1, r - 10))));
            RefreshGrid();
            return r;
        }
    }
    return -1;
}
