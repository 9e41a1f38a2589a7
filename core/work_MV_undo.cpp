// The list's undo: the actions it records (TUndoActionHolder, TMyActionList,
// TUndoList, TZapHolderList), zapping the entries marked deleted or joined
// elsewhere, and undoing and redoing every recorded action.
//
// The members of the undo holders (TZapHolderList, TUndoActionHolder,
// TMyActionList, TUndoList) and TMVBaseDataClass's zapping, undo and redo,
// declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"
#include "outside/sysutils_format.h"

// Entries go from the back one at a time, with a yield after each, so a long list is let go in
// small steps. The list object itself remains, empty.
void TZapHolderList::Free(TMVBaseListObjectClass)
{
    while (!isEmpty()) {
        removeLast();
        MyYieldProcess();
    }
}

TUndoActionHolder::TUndoActionHolder(TMVBaseListObjectClass entriesClass, TUndoActions anAction, Payload payload)
    : fEntriesClass(entriesClass), p(std::move(payload)), action(anAction)
{
    // The test reads p because payload has already been moved from. The flag is false for an empty
    // payload or a plain index and true for the kinds held through a unique_ptr.
    must_free_p = !std::holds_alternative<std::monostate>(p) && !std::holds_alternative<int32_t>(p);
}

QString TUndoActionHolder::GetName() const
{
    switch (action) {
    case a_zapping: return _MVZap;
    case a_joining: return _MVJoin;
    case a_matching: return _MVMatch;
    case a_deleting: return _MVDelete;
    case a_editing: return _MVEdit;
    case a_sorting: return _MVSort;
    }
    return QString();
}

// Gives -1 when the payload is of another kind, so a caller must test for a value of 0 or more
// before using it.
int32_t TUndoActionHolder::Index() const
{
    const int32_t *index = std::get_if<int32_t>(&p);
    return index ? *index : -1;
}

// The holder keeps ownership; the result is null when the payload is not a list of indices, which
// is how undoOrRedo tells the payload kinds apart.
TMVLongintList *TUndoActionHolder::Indices() const
{
    const auto *list = std::get_if<std::unique_ptr<TMVLongintList>>(&p);
    return list ? list->get() : nullptr;
}

TZapHolderList *TUndoActionHolder::Zapped() const
{
    const auto *list = std::get_if<std::unique_ptr<TZapHolderList>>(&p);
    return list ? list->get() : nullptr;
}

TWorkBaseSortInfo *TUndoActionHolder::SortInfo() const
{
    const auto *info = std::get_if<std::unique_ptr<TWorkBaseSortInfo>>(&p);
    return info ? info->get() : nullptr;
}

TUndoActionHolder &TMyActionList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *items_[size_t(index)];
}

// The newest action sits at index 0, so undo and redo both work from the front of their list.
void TMyActionList::InsertFront(std::unique_ptr<TUndoActionHolder> holder)
{
    items_.insert(items_.begin(), std::move(holder));
}

std::unique_ptr<TUndoActionHolder> TMyActionList::TakeFirst()
{
    if (items_.empty())
        return nullptr;
    // The holder is moved out before its slot is erased; erasing first would destroy it together
    // with its payload.
    std::unique_ptr<TUndoActionHolder> first = std::move(items_.front());
    items_.erase(items_.begin());
    return first;
}

TUndoList::TUndoList(TMVBaseListObjectClass entriesClass) : fEntriesClass(entriesClass)
{
    fActions.fEntriesClass = entriesClass;
    fRedoActions.fEntriesClass = entriesClass;
}

void TUndoList::record(TUndoActions act, TUndoActionHolder::Payload payload)
{
    // A new action ends the chain of undone ones. With A and B recorded and B undone, recording C
    // drops B, which can then no longer be redone.
    fRedoActions.Clear();
    fActions.InsertFront(std::make_unique<TUndoActionHolder>(fEntriesClass, act, std::move(payload)));
}

void TUndoList::InsertOne(TUndoActions act, int32_t index)
{
    record(act, index);
}

void TUndoList::InsertOne(TUndoActions act, const TWorkBaseSortInfoRec &info)
{
    record(act, std::make_unique<TWorkBaseSortInfo>(info));
}

// The holder gets its own copy of the indices, so later changes to the caller's list do not reach
// the recorded action.
void TUndoList::InsertOne(TUndoActions act, const TMVLongintList &indices)
{
    record(act, std::make_unique<TMVLongintList>(indices));
}

void TUndoList::InsertOne(TUndoActions act, std::unique_ptr<TZapHolderList> zapped)
{
    record(act, std::move(zapped));
}

// ---------------------------------------------------------------------------
// Zapping, undo and redo

bool TMVBaseDataClass::Zap(bool with_undo)
{
    fListBusy = true;
    auto zapped = std::make_unique<TZapHolderList>();
    bool anyGone = false;
    for (int32_t i = 0; i < fCount; ++i) {
        MyYieldProcess();
        // Guards the slot access below in case the count dropped during the yield.
        if (i >= fCount)
            break;
        TMVEntryRef &slot = CurrentList[size_t(i)];
        // An entry without a privateobj stays in the list even when it is marked deleted or joined
        // elsewhere.
        if (!slot || !slot->privateobj || !(slot->Deleted() || slot->JoinedElsewhere()))
            continue;
        ++StoredListInfo.data.lifetimezaps;
        if (with_undo)
            zapped->append(slot);
        // The slot is emptied, not removed, so later indices hold still during the loop; Pack runs
        // once afterwards. The reference must be appended to zapped before this.
        slot.reset();
        anyGone = true;
    }
    Pack();
    // With nothing zapped there is no sort and no record, so the actions waiting for redo survive.
    if (!anyGone) {
        fListBusy = false;
        return false;
    }
    SetModified(true);
    if (with_undo)
        UndoList->InsertOne(a_zapping, std::move(zapped));
    else
        zapped->Free(fEntriesClass);
    // The sort that follows a zap needs the list free again.
    fListBusy = false;
    sortAllEntries();
    return true;
}

bool TMVBaseDataClass::CanUnDo() const
{
    return !UndoList->Actions().IsEmpty();
}

bool TMVBaseDataClass::CanReDo() const
{
    return !UndoList->RedoActions().IsEmpty();
}

QString TMVBaseDataClass::LastUndoAction() const
{
    if (!CanUnDo())
        return QString();
    return Format(_MVUndo, {UndoList->Actions().First().GetName()});
}

QString TMVBaseDataClass::LastRedoAction() const
{
    if (!CanReDo())
        return QString();
    return Format(_MVRedo, {UndoList->RedoActions().First().GetName()});
}

bool TMVBaseDataClass::Undo()
{
    return undoOrRedo(true);
}

bool TMVBaseDataClass::Redo()
{
    return undoOrRedo(false);
}

bool TMVBaseDataClass::undoZap(TZapHolderList &zapped)
{
    fListBusy = true;
    // The holder keeps its references, so the same list can serve a later redoZap. The counter
    // mirrors Zap: zapping 3 entries adds 3, undoing takes 3 off and redoing adds 3 again.
    for (const TMVEntryRef &entry : zapped) {
        Add(entry);
        --StoredListInfo.data.lifetimezaps;
        MyYieldProcess();
    }
    // Must come before the sort, because DoASort returns at once while the list is busy.
    fListBusy = false;
    sortAllEntries();
    return true;
}

bool TMVBaseDataClass::redoZap(TZapHolderList &zapped)
{
    fListBusy = true;
    bool anyGone = false;
    for (const TMVEntryRef &entry : zapped) {
        MyYieldProcess();
        // Entries are looked up by identity, since their positions may differ from those at the
        // first zap. One that is not found is skipped and not counted.
        const int32_t index = IndexOf(entry.get());
        if (index < 0)
            continue;
        ++StoredListInfo.data.lifetimezaps;
        CurrentList[size_t(index)].reset();
        anyGone = true;
    }
    Pack();
    fListBusy = false;
    sortAllEntries();
    return anyGone;
}

void TMVBaseDataClass::setMarks(const TMVLongintList &indices, bool matched, bool value)
{
    for (int32_t index : indices.Values()) {
        MyYieldProcess();
        if (matched)
            SetEntryMatched(index, value);
        else
            SetEntryDeleted(index, value);
    }
}

bool TMVBaseDataClass::undoOrRedo(bool undoing)
{
    TMyActionList &from = undoing ? UndoList->Actions() : UndoList->RedoActions();
    if (from.IsEmpty())
        return false;
    // This reference holds only while the front of the list stays put, so nothing below may record
    // an action before TakeFirst.
    TUndoActionHolder &action = from.First();
    bool result = false;
    try {
        switch (action.action) {
        case a_zapping:
            if (TZapHolderList *zapped = action.Zapped())
                result = undoing ? undoZap(*zapped) : redoZap(*zapped);
            break;
        case a_joining:
            // Undoing a join needs just the first recorded index, while redoing it takes the whole
            // list.
            if (TMVLongintList *indices = action.Indices(); indices && !indices->IsEmpty())
                result = undoing ? UnJoin(indices->Items(0)) : JoinARange(*indices, false, true);
            break;
        case a_matching:
            if (TMVLongintList *indices = action.Indices()) {
                setMarks(*indices, true, !undoing);
                if (undoing)
                    sortAllEntries();
                result = true;
            }
            break;
        // A deletion is recorded either as a list of indices or as one index; both forms are
        // handled, and undoing clears the mark that redoing sets.
        case a_deleting:
            if (TMVLongintList *indices = action.Indices()) {
                setMarks(*indices, false, !undoing);
                result = true;
            } else if (action.Index() >= 0) {
                SetEntryDeleted(action.Index(), !undoing);
                result = true;
            }
            break;
        case a_sorting:
            if (TWorkBaseSortInfo *info = action.SortInfo()) {
                if (undoing) {
                    const TSortSettings current = SortSettings;
                    SortSettings = info->data.oldsettings;
                    // Passing false for with_undo matters: a recorded sort would clear the redo
                    // list and take the front place, and TakeFirst would then remove the wrong
                    // action.
                    DoASort(-1, info->data.start, info->data.finish, false);
                    SortSettings = current;
                } else {
                    DoASort(-1, info->data.start, info->data.finish, false);
                }
                result = true;
            }
            break;
        // Edits are not replayed here: the result stays false, yet the action still changes lists.
        case a_editing:
            break;
        }
    } catch (const Exception &) {
        // A recorded index that the list no longer holds: the action fails
        // and still moves, as every undone or redone action does.
        fListBusy = false;
        result = false;
    }
    // The holder moves whatever the result, and without record, which would clear the redo list.
    // Undoing C and then B leaves B in front of C, so redo replays B first.
    std::unique_ptr<TUndoActionHolder> moved = from.TakeFirst();
    (undoing ? UndoList->RedoActions() : UndoList->Actions()).InsertFront(std::move(moved));
    return result;
}
