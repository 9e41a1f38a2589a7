// The marks of a list's entries (deleted, matched, the two user markings)
// and the joins of entries into one another.
//
// TMVBaseDataClass's marks and joins, declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include "outside/mykpsmall.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

// Sets and reports the marks of entries and joins entries into one another. Marks are values in an
// entry's private data, so deleting here flags a row and leaves it in the list. The variants with
// undo make the change first and then record the row indexes in UndoList. Joins given by row pass
// through joinOne, which checks the rows, and then through the Join that takes an entry, which
// refuses loops before JoinFrom does the work. DoPostJoinOrUnjoiningOperation is left to the outer
// calls, so a range of joins runs it once.
bool TMVBaseDataClass::SetEntryDeleted(int32_t n, bool value)
{
    SetModified(true);
    MyYieldProcess();
    TMVBaseListObject *entry = GetEntry(n);
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetDeleted(value);
    return true;
}

bool TMVBaseDataClass::EntryDeleted(int32_t n) const
{
    return GetEntry(n)->Deleted();
}

void TMVBaseDataClass::SetEntryDeletedWithUndo(int32_t n, bool value)
{
    SetEntryDeleted(n, value);
    // The record holds the row but not the value set; deleting and restoring are both filed under
    // a_deleting.
    UndoList->InsertOne(a_deleting, n);
}

// Passing deleting as false restores the rows. The result tells only whether there were rows to
// work on, and the whole range makes one undo record.
bool TMVBaseDataClass::DeleteARange(const TMVLongintList &temp, bool with_undo, bool deleting)
{
    for (int32_t index : temp.Values())
        SetEntryDeleted(index, deleting);
    const bool result = !temp.IsEmpty();
    if (result && with_undo)
        UndoList->InsertOne(a_deleting, temp);
    return result;
}

void TMVBaseDataClass::SetEntryMatched(int32_t n, bool value)
{
    SetModified(true);
    TMVBaseListObject *entry = GetEntry(n);
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetMatched(value);
}

bool TMVBaseDataClass::EntryMatched(int32_t n) const
{
    return GetEntry(n)->Matched();
}

bool TMVBaseDataClass::MatchARange(const TMVLongintList *temp, bool with_undo, bool yes)
{
    if (!temp || temp->IsEmpty())
        return false;
    for (int32_t index : temp->Values()) {
        MyYieldProcess();
        SetEntryMatched(index, yes);
    }
    if (with_undo)
        UndoList->InsertOne(a_matching, *temp);
    return true;
}

// Clears the matched marks, not the user markings, which ClearMarcacao handles. The list counts as
// modified only if some entry was really matched.
void TMVBaseDataClass::UnmarkAll()
{
    for (int32_t i = 0; i < fCount; ++i) {
        TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        if (entry && entry->Matched()) {
            entry->privateobj->SetMatched(false);
            SetModified(true);
        }
        MyYieldProcess();
    }
}

void TMVBaseDataClass::SetMarcacao(int32_t n, uint8_t value)
{
    TMVBaseListObject *entry = GetEntry(n);
    // The old marking must be read before it is overwritten: the counter moves only when a marking
    // appears or vanishes, so going from 1 to 2 leaves it alone.
    const uint8_t old = entry->Marcacao();
    entry->EnsurePrivateObjExists();
    entry->privateobj->SetMarcacao(value);
    if (old == 0 && value != 0)
        ++MarcacoesExistentes;
    else if (old != 0 && value == 0 && MarcacoesExistentes > 0)
        --MarcacoesExistentes;
    SetModified(true);
}

uint8_t TMVBaseDataClass::GetMarcacao(int32_t n) const
{
    return GetEntry(n)->Marcacao();
}

// Resets the counter outright instead of counting down, so it agrees with the entries again even
// if it had drifted.
void TMVBaseDataClass::ClearMarcacao()
{
    for (int32_t i = 0; i < fCount; ++i)
        if (TMVBaseListObject *entry = CurrentList[size_t(i)].get(); entry && entry->privateobj)
            entry->privateobj->SetMarcacao(0);
    MarcacoesExistentes = 0;
    Changed();
}

std::unique_ptr<TMVLongintList> TMVBaseDataClass::MVLongintListOfMarkedRows() const
{
    auto rows = std::make_unique<TMVLongintList>();
    for (int32_t i = 0; i < fCount; ++i) {
        const TMVBaseListObject *entry = CurrentList[size_t(i)].get();
        const uint8_t marking = entry ? entry->Marcacao() : 0;
        // Rows marked 2 go to the end and rows marked 1 to the front. If rows 3 and 7 are marked 1
        // and row 5 is marked 2, the result is 7, 3, 5. The order matters to JoinARange, which
        // takes the first row as the destination.
        if (marking == 2)
            rows->Add(i);
        else if (marking == 1)
            rows->Insert(0, i);
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Joins

bool TMVBaseDataClass::joinWouldLoop(const TMVBaseListObject *destination, const TMVBaseListObject *source) const
{
    if (destination == source)
        return true;
    // The destination must not be reachable through the source's join lists:
    // it would end up in its own join list.
    std::unordered_set<const TMVBaseListObject *> seen;
    // Walks the join lists with its own stack instead of recursion. If the source holds C and C
    // holds the destination, the second round finds it.
    std::vector<const TMVBaseListObject *> pending{source};
    while (!pending.empty()) {
        const TMVBaseListObject *entry = pending.back();
        pending.pop_back();
        // An entry met before is skipped, so the walk ends even when join lists share entries or
        // run in a circle.
        if (!entry || !entry->privateobj || !seen.insert(entry).second)
            continue;
        for (const TMVEntryRef &joined : entry->privateobj->joinlist) {
            if (joined.get() == destination)
                return true;
            pending.push_back(joined.get());
        }
    }
    return false;
}

namespace {

// Whether the entry at source may join the one at destination: two rows of
// the list, and a source not joined into another entry already.
bool MayJoin(const TMVBaseDataClass &list, int32_t destination, int32_t source)
{
    if (destination < 0 || destination >= list.Count() || source < 0 || source >= list.Count()
        || destination == source)
        return false;
    const TMVBaseListObject *src = list.GetEntry(source);
    return src && !src->JoinedElsewhere();
}

}  // namespace

// Leaves the work after joining to its callers. The list counts as modified even when the join is
// refused.
bool TMVBaseDataClass::joinOne(int32_t destination, int32_t source)
{
    SetModified(true);
    if (!MayJoin(*this, destination, source))
        return false;
    return Join(destination, CurrentList[size_t(source)]);
}

bool TMVBaseDataClass::Join(int32_t destination, int32_t source, bool with_undo)
{
    if (!with_undo) {
        const bool joined = joinOne(destination, source);
        if (joined)
            DoPostJoinOrUnjoiningOperation();
        return joined;
    }
    SetModified(true);
    // Checked here as well as in joinOne, because JoinARange runs the work after joining even when
    // its join is refused.
    if (!MayJoin(*this, destination, source))
        return false;
    // The destination must be added first: JoinARange reads element 0 as the destination and the
    // rest as sources.
    TMVLongintList pair;
    pair.Add(destination);
    pair.Add(source);
    return JoinARange(pair, true, true);
}

// The source need not be a row of this list, and whether it is joined elsewhere is not asked here;
// the callers that go by row check that through MayJoin.
bool TMVBaseDataClass::Join(int32_t destination, const TMVEntryRef &source)
{
    SetModified(true);
    if (destination < 0 || destination >= fCount || !source)
        return false;
    TMVBaseListObject *dest = CurrentList[size_t(destination)].get();
    if (!dest || joinWouldLoop(dest, source.get()))
        return false;
    dest->JoinFrom(source);
    return true;
}

bool TMVBaseDataClass::JoinARange(const TMVLongintList &temp, bool with_undo, bool)
{
    if (temp.Count() < 2)
        return false;
    bool result = true;
    // Stops at the first refused join. Those already made stay, which is why the closing operation
    // runs whatever the result, while the undo record is written only when every join succeeded.
    for (int k = 1; k < temp.Count() && result; ++k) {
        MyYieldProcess();
        result = joinOne(temp[0], temp[k]);
    }
    if (result && with_undo)
        UndoList->InsertOne(a_joining, temp);
    DoPostJoinOrUnjoiningOperation();
    return result;
}

bool TMVBaseDataClass::UnJoin(int32_t index)
{
    TMVBaseListObject *entry = GetEntry(index);
    if (!entry || entry->JoinedCount() == 0)
        return false;
    SetModified(true);
    // Collected once, so that each joined entry can be looked up by pointer without searching the
    // list again.
    std::unordered_set<const TMVBaseListObject *> joinedInList;
    for (int32_t i = 0; i < fCount; ++i)
        if (const TMVBaseListObject *e = CurrentList[size_t(i)].get(); e && e->JoinedElsewhere())
            joinedInList.insert(e);
    // Joined entries no longer in the list are only dropped from the join
    // list; what else holds them (an undoable zap) decides whether they live.
    for (const TMVEntryRef &joined : entry->privateobj->joinlist)
        if (joinedInList.count(joined.get()))
            joined->privateobj->SetJoinedElsewhere(false);
    // Must follow the loop above, since the join list is the way to the entries whose marks are
    // cleared.
    entry->privateobj->joinlist.clear();
    TellLemmasNoLongerJoined(index);
    DoPostJoinOrUnjoiningOperation();
    return true;
}

// Goes over the rows of the list only, clearing both sides of a join wherever a row has private
// data.
void TMVBaseDataClass::UnJoinAll()
{
    for (int32_t i = 0; i < fCount; ++i) {
        if (TMVBaseListObject *entry = CurrentList[size_t(i)].get(); entry && entry->privateobj) {
            entry->privateobj->SetJoinedElsewhere(false);
            entry->privateobj->joinlist.clear();
        }
        MyYieldProcess();
    }
    Changed();
    DoPostJoinOrUnjoiningOperation();
}

bool TMVBaseDataClass::HasJoinedEntries(int32_t n) const
{
    return GetEntry(n)->JoinedCount() > 0;
}

bool TMVBaseDataClass::JoinedElsewhere(int32_t n) const
{
    return GetEntry(n)->JoinedElsewhere();
}

int32_t TMVBaseDataClass::JoinedCount(int32_t n) const
{
    return GetEntry(n)->JoinedCount();
}

// The pointer leads into the entry's own data and lasts no longer than that. Null means no private
// data; an entry with private data but no joins gives an empty list instead.
const TJoinlist *TMVBaseDataClass::GetJoinList(int32_t n) const
{
    const TMVBaseListObject *entry = GetEntry(n);
    return entry->privateobj ? &entry->privateobj->joinlist : nullptr;
}

int32_t TMVBaseDataClass::JoinedFrequencyTotal(int32_t n) const
{
    const TJoinlist *joins = GetJoinList(n);
    // Summed in 64 bits and then clamped: two joined entries of 2,000,000,000 each give
    // 2,147,483,647 instead of wrapping to a negative number. The entry's own frequency is not
    // included.
    int64_t total = 0;
    if (joins)
        for (const TMVEntryRef &joined : *joins)
            total += joined->WordFrequency();
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

QList<TWord_entry_String_rec> TMVBaseDataClass::JoinedWordData(int32_t i, uint8_t)
{
    QList<TWord_entry_String_rec> data;
    const TJoinlist *joins = GetJoinList(i);
    if (!joins)
        return data;
    // Here row is a place in the join list, not a row of the grid. The column is asked of each
    // joined entry, so it need not be the same throughout.
    for (int32_t row = 0; row < int32_t(joins->size()); ++row) {
        TMVBaseListObject *joined = (*joins)[row].get();
        const int32_t column = joined->ThisListsMainWordColumn();
        TWord_entry_String_rec rec;
        rec.n_files = joined->GetNTexts();
        rec.freq = joined->GetFreq();
        rec.wd = joined->GetAWordAsString(row, column, fOperatingInUnicode);
        rec.prefix = joined->GetAPrefixAsString(row, column, fOperatingInUnicode);
        rec.suffix = joined->GetASuffixAsWideString(row, column, fOperatingInUnicode);
        data.append(rec);
    }
    return data;
}
