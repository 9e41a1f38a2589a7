// The packed cell table: each cell as a small entry (position, format,
// value type and payload), equal texts held once, the per-row index of
// columns, and the handles made for entries and given back by them; values
// read from a file filed straight into the table.
//
// TCells's members but its lookups, clearing and block moves (those are
// XLSWorkbook_cells.cpp's), with those of TSlots and TSharedTexts, declared
// in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook_internal.h"

#include "spreadsheet/LargeBuffers.h"
#include "spreadsheet/XLSText.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <vector>

using namespace xlsworkbook;

namespace {

// The most cells a declared sheet size reserves room for: a damaged size
// must not take memory the sheet never fills.
constexpr int64_t kMostReservedCells = int64_t(1) << 20;

bool doubleIsZeroBits(double AValue)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &AValue, sizeof bits);
    return bits == 0;
}

// True when AText is the very text AHeld is (the same data, the same
// length), not only one of the same characters.
template <class T>
bool isSameTextData(const T &AHeld, const T &AText)
{
    return !AText.isNull() && AHeld.constData() == AText.constData() && AHeld.size() == AText.size();
}

}  // namespace

template <class T>
uint32_t TCells::TSlots<T>::Put(T AItem)
{
    if (!Free.empty()) {
        const uint32_t slot = Free.back();
        Free.pop_back();
        Items[slot] = std::move(AItem);
        return slot;
    }
    Items.push_back(std::move(AItem));
    return uint32_t(Items.size() - 1);
}

template <class T>
void TCells::TSlots<T>::Release(uint32_t ASlot)
{
    if (ASlot >= Items.size())
        return;
    Items[ASlot] = T();
    Free.push_back(ASlot);
}

template <class T>
size_t TCells::TSharedTexts<T>::HashOf(const T &AText)
{
    return size_t(qHash(AText));
}

template <class T>
uint32_t TCells::TSharedTexts<T>::Find(const T &AText) const
{
    if (ByText.empty())
        return kNoSlot;
    const size_t mask = ByText.size() - 1;
    for (size_t at = HashOf(AText) & mask;; at = (at + 1) & mask) {
        const uint32_t slot = ByText[at];
        if (slot == kNoSlot)
            return kNoSlot;
        if (slot != kLeft && Texts.Items[slot] == AText)
            return slot;
    }
}

template <class T>
void TCells::TSharedTexts<T>::Enter(const T &AText, uint32_t ASlot)
{
    if ((ByTextTaken + 1) * 4 > ByText.size() * 3) {
        // Grown (or cleared of left places) so that half at most is taken.
        size_t places = 64;
        while (places < (ByTextLive + 1) * 2)
            places *= 2;
        std::vector<uint32_t> old(places, kNoSlot);
        old.swap(ByText);
        ByTextTaken = ByTextLive;
        const size_t mask = ByText.size() - 1;
        for (const uint32_t slot : old) {
            if (slot == kNoSlot || slot == kLeft)
                continue;
            size_t at = HashOf(Texts.Items[slot]) & mask;
            while (ByText[at] != kNoSlot)
                at = (at + 1) & mask;
            ByText[at] = slot;
        }
    }
    const size_t mask = ByText.size() - 1;
    size_t at = HashOf(AText) & mask;
    while (ByText[at] != kNoSlot && ByText[at] != kLeft)
        at = (at + 1) & mask;
    if (ByText[at] == kNoSlot)
        ++ByTextTaken;
    ByText[at] = ASlot;
    ++ByTextLive;
}

template <class T>
void TCells::TSharedTexts<T>::Forget(const T &AText, uint32_t ASlot)
{
    if (ByText.empty())
        return;
    const size_t mask = ByText.size() - 1;
    for (size_t at = HashOf(AText) & mask; ByText[at] != kNoSlot; at = (at + 1) & mask)
        if (ByText[at] == ASlot) {
            ByText[at] = kLeft;
            --ByTextLive;
            return;
        }
}

template <class T>
uint32_t TCells::TSharedTexts<T>::Put(const T &AText)
{
    // A null text is not equal to an empty one here: it is kept apart.
    const bool findable = !AText.isNull();
    if (findable) {
        const uint32_t found = Find(AText);
        if (found != kNoSlot) {
            ++Users[found];
            return found;
        }
    }
    const uint32_t slot = Texts.Put(AText);
    if (Users.size() <= slot)
        Users.resize(size_t(slot) + 1, 0);
    Users[slot] = 1;
    if (findable)
        Enter(AText, slot);
    return slot;
}

template <class T>
void TCells::TSharedTexts<T>::Release(uint32_t ASlot)
{
    if (ASlot >= Users.size() || Users[ASlot] == 0 || --Users[ASlot] > 0)
        return;
    const T &text = Texts.Items[ASlot];
    if (!text.isNull())
        Forget(text, ASlot);
    Texts.Release(ASlot);
}

TCells::TCells(TSheet *AOwner) : TCustomXLSItems(AOwner) {}

TCells::~TCells()
{
    // Handles that outlive the table find it gone: detached and unstored.
    for (const TPackedCell &entry : FPacked)
        if (entry.Live)
            FLiveHandles.Items[entry.Handle]->FStored = false;
}

QByteArray TCells::CellKey(uint16_t ARow, uint16_t ACol)
{ return SheetPlaceKey(ARow, ACol); }

void TCells::GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const
{
    const auto *cell = static_cast<const TCell *>(AItem);
    Key = CellKey(cell->Row(), cell->Col());
}

uint32_t TCells::KeySlots() const { return std::max<uint32_t>(uint32_t(FRowIndex.size()), kItemSlots); }

void TCells::ReserveFor(int32_t ARows, int32_t AColumns)
{
    if (ARows <= 0 || AColumns <= 0)
        return;
    const int32_t rows = std::min(ARows, kLastRow + 1);
    const int64_t cells = std::min<int64_t>(int64_t(rows) * std::min(AColumns, kLastColumn + 1), kMostReservedCells);
    if (FRowIndex.size() < size_t(rows))
        FRowIndex.resize(size_t(rows));
    FColumnsPerRow = std::min(AColumns, kLastColumn + 1);
    if (FPacked.capacity() < size_t(cells)) {
        FPacked.reserve(size_t(cells));
        AdviseHugePages(FPacked.data(), FPacked.capacity() * sizeof(TPackedCell));
    }
}

int32_t TCells::IndexAt(int32_t ARow, int32_t ACol) const
{
    if (ARow < 0 || size_t(ARow) >= FRowIndex.size())
        return -1;
    const TRowSlot slot = FRowIndex[size_t(ARow)];
    if (slot.Count >= 0) {
        if (slot.Count == 0)
            return -1;
        // A run of rising columns: a row without gaps has the column at its
        // distance from the first; otherwise the run is searched.
        const TPackedCell *run = FPacked.data() + slot.First;
        const int32_t guess = ACol - int32_t(run[0].Col);
        if (guess >= 0 && guess < slot.Count && run[guess].Col == ACol)
            return slot.First + guess;
        const TPackedCell *at = std::lower_bound(
            run, run + slot.Count, ACol, [](const TPackedCell &AEntry, int32_t ACol) { return AEntry.Col < ACol; });
        return at != run + slot.Count && at->Col == ACol ? slot.First + int32_t(at - run) : -1;
    }
    const TRowColumns &row = (*FRowLists)[size_t(-1 - slot.Count)];
    const auto at = std::lower_bound(row.begin(), row.end(), ACol,
                                     [](const TColumnEntry &AEntry, int32_t ACol) { return AEntry.Col < ACol; });
    return at != row.end() && at->Col == ACol ? at->Index : -1;
}

std::pmr::vector<TCells::TRowColumns> &TCells::RowLists()
{
    if (!FRowLists) {
        FIndexArena = std::make_unique<std::pmr::unsynchronized_pool_resource>();
        FRowLists = std::make_unique<std::pmr::vector<TRowColumns>>(FIndexArena.get());
    }
    return *FRowLists;
}

TCells::TRowColumns &TCells::RowList(uint16_t ARow)
{
    if (FRowIndex.size() <= ARow)
        FRowIndex.resize(size_t(ARow) + 1);
    TRowSlot &slot = FRowIndex[ARow];
    std::pmr::vector<TRowColumns> &lists = RowLists();
    if (slot.Count < 0)
        return lists[size_t(-1 - slot.Count)];
    TRowColumns &row = lists.emplace_back();
    row.reserve(size_t(std::max(slot.Count, FColumnsPerRow)));
    for (int32_t i = slot.First; i < slot.First + slot.Count; ++i)
        row.push_back({FPacked[size_t(i)].Col, i});
    slot.Count = -int32_t(lists.size());
    return row;
}

void TCells::IndexAdd(uint16_t ARow, uint16_t ACol, int32_t AIndex)
{
    if (FRowIndex.size() <= ARow)
        FRowIndex.resize(size_t(ARow) + 1);
    TRowSlot &slot = FRowIndex[ARow];
    if (slot.Count == 0) {
        slot.First = AIndex;
        slot.Count = 1;
        return;
    }
    // The entry right after the run, further right than its last: the run
    // grows.
    if (slot.Count > 0 && AIndex == slot.First + slot.Count && FPacked[size_t(AIndex) - 1].Col < ACol) {
        ++slot.Count;
        return;
    }
    TRowColumns &row = RowList(ARow);
    if (row.empty() || row.back().Col < ACol) {
        row.push_back({ACol, AIndex});
        return;
    }
    const auto at = std::lower_bound(row.begin(), row.end(), ACol,
                                     [](const TColumnEntry &AEntry, uint16_t ACol) { return AEntry.Col < ACol; });
    // A position filed already keeps its cell: the earlier one stays found.
    if (at != row.end() && at->Col == ACol)
        return;
    row.insert(at, {ACol, AIndex});
}

void TCells::RebuildIndex()
{
    std::fill(FRowIndex.begin(), FRowIndex.end(), TRowSlot());
    if (FRowLists)
        FRowLists->clear();
    for (size_t i = 0; i < FPacked.size(); ++i)
        IndexAdd(FPacked[i].Row, FPacked[i].Col, int32_t(i));
}

int32_t TCells::IndexOfHandle(const TCell *ACell) const
{
    const auto isHandle = [&](int32_t AIndex) {
        const TPackedCell &entry = FPacked[size_t(AIndex)];
        return entry.Live && FLiveHandles.Items[entry.Handle] == ACell;
    };
    const int32_t index = IndexAt(ACell->Row(), ACell->Col());
    if (index >= 0 && isHandle(index))
        return index;
    // Two cells at one position (a refiled cell): look at every entry.
    for (int32_t i = 0; i < Count(); ++i)
        if (isHandle(i))
            return i;
    return -1;
}

void TCells::ReleaseSlots(TPackedCell &AEntry)
{
    switch (AEntry.Form) {
    case pfWide: FWideTexts.Release(AEntry.Payload.Slot); break;
    case pfAnsi: FAnsiTexts.Release(AEntry.Payload.Slot); break;
    case pfHeavy: FHeavy.Release(AEntry.Payload.Slot); break;
    case pfInt:
    case pfDouble: break;
    }
    AEntry.Form = pfInt;
    AEntry.Payload.Int = 0;
}

void TCells::Pack(TPackedCell &AEntry, const TCell &ACell)
{
    const TCellValue &value = ACell.FData.Value;
    PackValue(AEntry, value, ACell.FData.StringData, ACell.FXFTableIndex, FormOf(value, ACell.FData.StringData));
}

void TCells::PackValue(TPackedCell &AEntry, const TCellValue &AValue, const QByteArray &AStringData, int32_t AXF,
                       TPackedForm AForm)
{
    AEntry.XF = AXF;
    AEntry.Type = AValue.FType;
    AEntry.Form = AForm;
    switch (AForm) {
    case pfInt: AEntry.Payload.Int = AValue.FInt; break;
    case pfDouble: AEntry.Payload.Double = AValue.FDouble; break;
    case pfWide: AEntry.Payload.Slot = FWideTexts.Put(AValue.FWide); break;
    case pfAnsi: AEntry.Payload.Slot = FAnsiTexts.Put(AValue.FAnsi); break;
    case pfHeavy: AEntry.Payload.Slot = FHeavy.Put(THeavyCell{AValue, AStringData}); break;
    }
}

TCells::TPackedForm TCells::FormOf(const TCellValue &AValue, const QByteArray &AStringData)
{
    // Only what a value holds is kept, exactly: a value that sets more than
    // one field, or a field the packed forms do not cover, is kept whole.
    const bool noExtras = AStringData.isNull();
    const bool noWide = AValue.FWide.isNull();
    const bool noAnsi = AValue.FAnsi.isNull();
    const bool noDouble = doubleIsZeroBits(AValue.FDouble);
    const bool noInt = AValue.FInt == 0;
    if (noExtras && noWide && noAnsi && noDouble)
        return pfInt;
    if (noExtras && noWide && noAnsi && noInt)
        return pfDouble;
    if (noExtras && noAnsi && noDouble && noInt)
        return pfWide;
    if (noExtras && noWide && noDouble && noInt)
        return pfAnsi;
    return pfHeavy;
}

bool TCells::PacksSame(const TPackedCell &AEntry, const TCell &ACell) const
{
    const TCellValue &value = ACell.FData.Value;
    if (AEntry.XF != ACell.FXFTableIndex || AEntry.Type != value.FType
        || AEntry.Form != FormOf(value, ACell.FData.StringData))
        return false;
    // The same field as PackValue would keep: the same text is the same
    // data, not only the same characters.
    switch (AEntry.Form) {
    case pfInt: return value.FInt == AEntry.Payload.Int;
    case pfDouble: return std::memcmp(&value.FDouble, &AEntry.Payload.Double, sizeof(double)) == 0;
    case pfWide: return isSameTextData(FWideTexts.Texts.Items[AEntry.Payload.Slot], value.FWide);
    case pfAnsi: return isSameTextData(FAnsiTexts.Texts.Items[AEntry.Payload.Slot], value.FAnsi);
    case pfHeavy: break;
    }
    return false;
}

bool TCells::FileReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXF)
{
    uint32_t textSlot = kNoTextSlot;
    return FileReadValue(ARow, ACol, AValue, AXF, textSlot);
}

bool TCells::FileReadValue(int32_t ARow, int32_t ACol, const TCellValue &AValue, int32_t AXF, uint32_t &ATextSlot)
{
    if (FPreventStoreItems || !IsValidRow(ARow) || !IsValidColumn(ACol) || AValue.IsNull())
        return false;
    const uint16_t type = AValue.VarType();
    // A date may change the cell's number format first: that goes through
    // a handle, as do values a cell refuses.
    if (type == varDate || (!acceptedCellValueType(type) && !AValue.IsError()) ||
        (AValue.IsString() && AValue.TextLength() > kMaxCellText))
        return false;
    if (IndexAt(ARow, ACol) >= 0)
        return false;
    TPackedCell entry;
    entry.Row = uint16_t(ARow);
    entry.Col = uint16_t(ACol);
    // A text object filed before, still held at its place, is shared there.
    const auto shareAt = [&](auto &ATexts, const auto &AText) {
        if (ATextSlot >= ATexts.Users.size() || ATexts.Users[ATextSlot] == 0
            || !isSameTextData(ATexts.Texts.Items[ATextSlot], AText))
            return false;
        ++ATexts.Users[ATextSlot];
        return true;
    };
    const TPackedForm form = FormOf(AValue, QByteArray());
    if ((form == pfWide && shareAt(FWideTexts, AValue.FWide))
        || (form == pfAnsi && shareAt(FAnsiTexts, AValue.FAnsi))) {
        entry.XF = AXF;
        entry.Type = AValue.FType;
        entry.Form = form;
        entry.Payload.Slot = ATextSlot;
    } else {
        PackValue(entry, AValue, QByteArray(), AXF, form);
        if (entry.Form == pfWide || entry.Form == pfAnsi)
            ATextSlot = entry.Payload.Slot;
    }
    FPacked.push_back(entry);
    IndexAdd(entry.Row, entry.Col, Count() - 1);
    return true;
}

std::shared_ptr<TCell> TCells::MakeHandle(int32_t AIndex)
{
    TPackedCell &entry = FPacked[size_t(AIndex)];
    if (entry.Live)
        return std::static_pointer_cast<TCell>(FLiveHandles.Items[entry.Handle]->shared_from_this());
    auto cell = std::make_shared<TCell>(this, entry.Row, entry.Col, FCommonWorkbookCellData);
    TCellValue &value = cell->FData.Value;
    value.FType = entry.Type;
    switch (entry.Form) {
    case pfInt: value.FInt = entry.Payload.Int; break;
    case pfDouble: value.FDouble = entry.Payload.Double; break;
    case pfWide: value.FWide = FWideTexts.Texts.Items[entry.Payload.Slot]; break;
    case pfAnsi: value.FAnsi = FAnsiTexts.Texts.Items[entry.Payload.Slot]; break;
    case pfHeavy: {
        THeavyCell &heavy = FHeavy.Items[entry.Payload.Slot];
        value = std::move(heavy.Value);
        cell->FData.StringData = std::move(heavy.StringData);
        break;
    }
    }
    cell->FXFTableIndex = entry.XF;
    cell->FStored = true;
    // A value with extras has moved into the handle; any other stays packed
    // too, for the handle to be let go without packing it again.
    if (entry.Form == pfHeavy)
        ReleaseSlots(entry);
    entry.Live = true;
    entry.Handle = FLiveHandles.Put(cell.get());
    return cell;
}

void TCells::HandleReleased(TCell *ACell)
{
    const int32_t index = IndexOfHandle(ACell);
    if (index < 0)
        return;
    TPackedCell &entry = FPacked[size_t(index)];
    FLiveHandles.Release(entry.Handle);
    entry.Live = false;
    if (PacksSame(entry, *ACell))
        return;
    ReleaseSlots(entry);
    Pack(entry, *ACell);
}

void TCells::StoreItem(TCustomXLSItem *AItem)
{
    if (FPreventStoreItems || !AItem)
        return;
    auto *cell = static_cast<TCell *>(AItem);
    if (cell->FOwner != this)
        return;
    if (!cell->FStored) {
        // A stale handle whose position another cell now holds must not
        // give the position two cells.
        if (IndexAt(cell->Row(), cell->Col()) >= 0)
            return;
        TPackedCell entry;
        entry.Row = cell->Row();
        entry.Col = cell->Col();
        entry.Live = true;
        entry.Handle = FLiveHandles.Put(cell);
        FPacked.push_back(entry);
        IndexAdd(entry.Row, entry.Col, Count() - 1);
        cell->FStored = true;
    }
    // Unlike the other lists', a stored temporary cell is not let go as the
    // temporary item here: it stays held until the next new position
    // replaces it, since the caller may be inside one of its methods with no
    // handle of its own.
}

int32_t TCells::IndexOfItem(const TCustomXLSItem *AItem) const
{
    const auto *cell = static_cast<const TCell *>(AItem);
    return IndexAt(cell->Row(), cell->Col());
}

void TCells::RemoveAt(const std::vector<bool> &ARemove)
{
    size_t kept = 0;
    for (size_t i = 0; i < FPacked.size(); ++i) {
        TPackedCell &entry = FPacked[i];
        if (i < ARemove.size() && ARemove[i]) {
            if (entry.Live) {
                FLiveHandles.Items[entry.Handle]->FStored = false;
                FLiveHandles.Release(entry.Handle);
            }
            ReleaseSlots(entry);
            continue;
        }
        if (kept != i)
            FPacked[kept] = entry;
        ++kept;
    }
    FPacked.resize(kept);
    RebuildIndex();
}

void TCells::SetCellRowCol(int32_t Index, uint16_t ARow, uint16_t ACol)
{
    if (Index < 0 || Index >= Count())
        raiseListIndexError(Index);
    TPackedCell &entry = FPacked[size_t(Index)];
    const uint16_t oldRow = entry.Row, oldCol = entry.Col;
    // The old row is found by its list from now on: a run would read the
    // entry's new position.
    if (oldRow < FRowIndex.size() && FRowIndex[oldRow].Count > 0)
        RowList(oldRow);
    entry.Row = ARow;
    entry.Col = ACol;
    if (entry.Live) {
        TCell *cell = FLiveHandles.Items[entry.Handle];
        cell->FData.Row = ARow;
        cell->FData.Col = ACol;
    }
    // Out of the old position's place (another cell there is filed in its
    // stead) and into the new one's, where a cell filed already stays found.
    if (oldRow < FRowIndex.size() && FRowIndex[oldRow].Count < 0) {
        TRowColumns &row = RowList(oldRow);
        const auto at = std::find_if(row.begin(), row.end(),
                                     [&](const TColumnEntry &AEntry) { return AEntry.Index == Index; });
        if (at != row.end()) {
            row.erase(at);
            for (int32_t i = 0; i < Count(); ++i)
                if (i != Index && FPacked[size_t(i)].Row == oldRow && FPacked[size_t(i)].Col == oldCol) {
                    IndexAdd(oldRow, oldCol, i);
                    break;
                }
        }
    }
    IndexAdd(ARow, ACol, Index);
}
