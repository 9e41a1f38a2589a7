/*
 * Keeps the tool's result windows in one list and loads the lemma, stop and match lists for the
 * shell. LoadListKind hands the lemma library two callbacks: SetNLines stores the announced line
 * total, and ShowDLLProgress divides the lines read so far by it. Both let pending events run, so
 * a stop request can arrive in the middle of a load and is passed on with the kind kept in
 * LemmaMatchStopOptions. The list owns its holders but not the objects they point to, and the
 * current holder is a plain pointer to one of them.
 */
#include "toolpagesu.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/generalruntime_const.h"
#include "outside/lemmatiser.h"
#include "outside/logging_utilities.h"
#include "outside/run_context.h"
#include "outside/mdef.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>

#include <algorithm>

// Process-wide: the program's one list of its tool windows.
std::unique_ptr<TToolWindowList> ToolWindowList;

namespace {

// The hour-glass while a list loads, put back on every way out.
class TWaitCursor {
public:
    TWaitCursor()
    {
        // Override cursors need a QApplication; under a plain core application the cast gives null
        // and the cursor is left alone.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            set_ = true;
        }
    }
    ~TWaitCursor()
    {
        if (set_)
            QApplication::restoreOverrideCursor();
    }

private:
    // Override cursors form a stack, so restoring without having set one would take off somebody
    // else's.
    bool set_ = false;
};

}  // namespace

IToolWindowGrid *AsToolWindowGrid(QObject *object) { return dynamic_cast<IToolWindowGrid *>(object); }

TToolWindowHolder::TToolWindowHolder(const QString &aName, QObject *AnObject, TTool_window_type ADataType,
                                     int aPageIndex)
    : datatype(ADataType), the_object(AnObject), page_index(aPageIndex)
{
    Q_UNUSED(aName);
    switch (ADataType) {
    case tw_grid:
        // Both values are copied once, here, so a later change in the grid does not reach the
        // holder. An object that is no results grid leaves the defaults.
        if (IToolWindowGrid *grid = AsToolWindowGrid(AnObject)) {
            KindOfDisplay = grid->_KindOfDisplay();
            ListType = grid->_CurrentListType();
        }
        break;
    case tw_Memo:
        KindOfDisplay = TextWindowGridKind;
        ListType = ListTypeOf(TListKind::WordListComparison);
        break;
    case tw_Richedit:
        KindOfDisplay = TextWindowGridKind;
        ListType = ListTypeOf(TListKind::MultiWordUnits);
        break;
    case tw_mainscreen: break;
    }
}

TToolWindowList::TToolWindowList() = default;
TToolWindowList::~TToolWindowList() = default;

TToolWindowHolder *TToolWindowList::Items(int index) const
{
    return index >= 0 && index < Count() ? holders_[size_t(index)].get() : nullptr;
}

int TToolWindowList::Add(std::unique_ptr<TToolWindowHolder> holder)
{
    holders_.push_back(std::move(holder));
    return Count() - 1;
}

void TToolWindowList::Clear()
{
    // It points at one of the holders freed on the next line, so it has to go first.
    CurrentToolWindowHolder = nullptr;
    holders_.clear();
    SubPageLists.clear();
    last_action = idle;
}

IToolWindowGrid *TToolWindowList::CurrentGrid() const
{
    if (!CurrentToolWindowHolder)
        return nullptr;
    if (IToolWindowGrid *grid = AsToolWindowGrid(CurrentToolWindowHolder->the_object))
        return grid;
    // The fallback passes over holder 0, whose grid is returned only when that holder is the
    // current one.
    for (int i = 1; i < Count(); ++i)
        if (IToolWindowGrid *grid = AsToolWindowGrid(holders_[size_t(i)]->the_object))
            return grid;
    return nullptr;
}

void TToolWindowList::SetCurrentPageTab(int n)
{
    // Reset first, so that a page number no holder has leaves no current holder.
    CurrentToolWindowHolder = nullptr;
    for (const auto &holder : holders_)
        if (holder->page_index == n) {
            CurrentToolWindowHolder = holder.get();
            return;
        }
}

void TToolWindowList::ClearMenu(int n)
{
    // Holder 0 keeps its list, just as an index out of range changes nothing.
    if (n > 0 && n < Count())
        holders_[size_t(n)]->MVList = nullptr;
}

void TToolWindowList::SetNLines(int32_t n, const QString &mess)
{
    DLLN_Lines = std::max<int32_t>(n, 1);
    ProgressReporter->ClearBarsOnly();
    ProgressReporter->ProgressLongMessage(Format(MVLoadingX, {mess.left(100)}));
    QCoreApplication::processEvents();
}

void TToolWindowList::ShowDLLProgress(int32_t n)
{
    // Events run before the test, so that a stop requested just now is seen in this very call.
    QCoreApplication::processEvents();
    if (ProcessRunContext().panic_mode != StopLevelGoOn) {
        CancelOne(current_tool_var, LemmaMatchStopOptions);
        return;
    }
    // The product is taken in 64 bits: 30,000,000 lines times 100 would overflow 32. With 200
    // lines announced, 50 read shows 25 percent.
    ProgressReporter->ThisPercent(int32_t(int64_t(n) * 100 / std::max<int32_t>(DLLN_Lines, 1)));
}

void TToolWindowList::TellAllGrids(int Atag)
{
    for (const auto &holder : holders_)
        if (IToolWindowGrid *grid = AsToolWindowGrid(holder->the_object))
            if (grid->IsShowing())
                grid->TellGrid(Atag);
}

bool TToolWindowList::LastActionNotIdle()
{
    QCoreApplication::processEvents();
    return last_action != idle;
}

void TToolWindowList::SetAllGridsToStyle(int AStyle)
{
    // Unlike TellAllGrids, this reaches hidden grids too, so they already have the style when they
    // are next shown.
    for (const auto &holder : holders_)
        if (holder->datatype == tw_grid)
            if (IToolWindowGrid *grid = AsToolWindowGrid(holder->the_object))
                grid->SetComponentStyle(AStyle);
}

bool TToolWindowList::LoadListKind(int Kind)
{
    // The kind also indexes the shared loaded flags below, so it is checked before anything is
    // touched.
    if (Kind < 0 || Kind > 3)
        return false;
    // A stop during the load cancels the kind being loaded.
    LemmaMatchStopOptions = uint8_t(Kind);
    const TLemmaLinesProc setNLines = [this](int32_t lines, const QString &message) { SetNLines(lines, message); };
    const TLemmaProgressProc progress = [this](int32_t linesRead) { ShowDLLProgress(linesRead); };
    bool loaded = false;
    {
        TWaitCursor waiting;
        // With no file name the load is skipped and the flag still set to false, which drops an
        // earlier success.
        const QString fileName = GetLemmaMatchStopFilename(current_tool_var, Kind);
        if (!fileName.isEmpty()) {
            textsett_rec32 settings;
            GetTextSettings(settings);
            loaded = LoadedOne(current_tool_var, fileName, Kind, setNLines, progress, settings.lang_details.LCID, 0, 0)
                     != 0;
        }
        Global_stopLemmaMatchLoaded[size_t(Kind)] = loaded;
        // Puts the percentage back to 0. It also tests for a stop, so one still pending is passed
        // to the library even after the load has returned.
        ShowDLLProgress(0);
        const QString outcome = loaded ? QString(MVListIsLoaded) : QString(MVListIsntLoaded);
        ProgressReporter->ProgressLongMessage(outcome);
        if (keeping_log)
            AddToLogFile(outcome, true);
    }
    return loaded;
}

void InitialiseToolPages() { ToolWindowList = std::make_unique<TToolWindowList>(); }
void FinaliseToolPages() { ToolWindowList.reset(); }
