// Formatted items: the format properties every cell, row and column has,
// read from and written through the workbook's XF and font tables, and
// when a write stores a temporary item; the sheet's lists of stored items,
// keyed by position, with the handles that outlive them.
//
// TCustomXLSItem's and TCustomXLSItems's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook_internal.h"

#include <algorithm>
#include <vector>

using namespace xlsworkbook;

namespace {

// The deepest indent a cell format holds.
constexpr uint8_t kMostIndent = 15;

// Sets a field and tells whether it changed. The value is converted to the field's type before
// comparing, so the test is against what would really be kept. ChangeXF and ChangeFont rely on the
// answer to decide whether a record must be saved.
template <typename T, typename U>
bool assignField(T &Field, U Value)
{
    if (Field == T(Value))
        return false;
    Field = T(Value);
    return true;
}

// One edge's field of an XF record, or all four for xlBorderAll; false when
// every field asked already holds the value.
template <typename T>
bool assignEdge(TXFData &XF, TCellBorderIndex Edge, T Value, T TXFData::*Left, T TXFData::*Right, T TXFData::*Top,
                T TXFData::*Bottom)
{
    // The array is indexed by Edge below, so its order must follow the enumeration's: left, right,
    // top, bottom.
    T TXFData::*fields[4] = {Left, Right, Top, Bottom};
    if (Edge == xlBorderAll) {
        bool changed = false;
        for (T TXFData::*field : fields)
            changed = assignField(XF.*field, Value) || changed;
        return changed;
    }
    // An edge beyond xlBorderAll would index past the array, so it is reported as no change.
    if (Edge > xlBorderAll)
        return false;
    return assignField(XF.*fields[Edge], Value);
}

// Reads one edge. For xlBorderAll the four edges may disagree, so the caller's AllValue is
// returned without looking at them.
template <typename T>
T edgeField(const TXFData &XF, TCellBorderIndex Edge, T TXFData::*Left, T TXFData::*Right, T TXFData::*Top,
            T TXFData::*Bottom, T AllValue)
{
    switch (Edge) {
    case xlBorderLeft:
        return XF.*Left;
    case xlBorderRight:
        return XF.*Right;
    case xlBorderTop:
        return XF.*Top;
    case xlBorderBottom:
        return XF.*Bottom;
    default:
        return AllValue;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems *AOwner, PCommonWorkbookCellData ACommonCellData)
    : FOwner(AOwner), FCommonCellData(ACommonCellData)
{
    // The item watches the list's life token without keeping it alive, which lets a handle outlive
    // its list and still notice that it is gone.
    if (AOwner)
        FOwnerAlive = AOwner->FAlive;
    if (ACommonCellData && ACommonCellData->XFTable)
        FXFTableIndex = ACommonCellData->XFTable->DefaultIndex();
}

// Null both for an item made without a list, whose token was never set, and for one whose list has
// been destroyed.
TCustomXLSItems *TCustomXLSItem::Owner() const { return FOwnerAlive.expired() ? nullptr : FOwner; }

PCommonWorkbookCellData TCustomXLSItem::CommonData() const
{
    // An item that never had a list may go on using the data it was given. One whose list has died
    // gets null, so it does not reach for tables that may have gone too.
    if (FOwner && FOwnerAlive.expired())
        return nullptr;
    return FCommonCellData;
}

// Asks the list to keep this item; without a living list nothing happens.
void TCustomXLSItem::StoreSelf()
{
    if (TCustomXLSItems *owner = Owner())
        owner->StoreItem(this);
}

// Every XF change goes this way: the record is loaded into the table's buffer, edited there by
// Change, saved, and the item is pointed at the index that comes back. False means that no table
// was there or that nothing differed. It does not store the item, since whether a change is worth
// storing differs between the setters.
bool TCustomXLSItem::ChangeXF(const std::function<bool(TXFData &)> &Change)
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->XFTable)
        return false;
    PXFData xf = data->XFTable->LoadXFToBuffer(FXFTableIndex);
    if (!Change(*xf))
        return false;
    FXFTableIndex = data->XFTable->SaveChangedBuffer();
    return true;
}

// A font change takes two steps: the edited font is saved and yields a font index, then the XF
// record is changed to name that font. The item is stored after any real change, even one back to
// a default value. SetFontBold(false) on a font that is not bold changes nothing and so leaves a
// temporary item temporary.
bool TCustomXLSItem::ChangeFont(const std::function<bool(TFontData &)> &Change)
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->XFTable || !data->FontTable)
        return false;
    PFontData font = data->FontTable->LoadFontToBuffer(FontTableIndex());
    if (!Change(*font))
        return false;
    const int32_t newFont = data->FontTable->SaveChangedBuffer();
    if (ChangeXF([newFont](TXFData &xf) { return assignField(xf.FontIndex, newFont); }) && newFont != 0)
        StoreSelf();
    StoreSelf();
    return true;
}

TXFData TCustomXLSItem::XF() const
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->XFTable)
        return TXFData();
    // A copy is handed out, not the buffer, so a later load cannot change what the caller holds.
    return *data->XFTable->LoadXFToBuffer(FXFTableIndex);
}

TFontData TCustomXLSItem::Font() const
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->FontTable)
        return TFontData();
    // The font index comes from the XF record, so each font read takes two table lookups.
    return *data->FontTable->LoadFontToBuffer(XF().FontIndex);
}

// The two system colours are answered first, as fixed black and white, without asking the palette.
// Other indexes go to the workbook's palette, or to the default colours when there is none.
TColor TCustomXLSItem::ColorOf(TXLColorIndex Index) const
{
    if (Index == kWindowTextColor)
        return clBlack;
    if (Index == kWindowColor)
        return clWhite;
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->Palette)
        return DefaultColor(Index);
    return data->Palette->XLSColorIndexToColorRGB(Index);
}

// Storing needs both a real change and a value other than the neutral one. A temporary cell set to
// colour 58 therefore stays temporary, while an item already stored stays in the list. The
// pattern, alignment, merge, wrap, rotation and indent setters work the same way, each with its
// own neutral value.
void TCustomXLSItem::SetFillPatternBGColorIndex(TXLColorIndex Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.BgColor, Value); }) && Value != kWindowColor)
        StoreSelf();
}

void TCustomXLSItem::SetFillPatternFGColorIndex(TXLColorIndex Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.FgColor, Value); }) && Value != kWindowTextColor)
        StoreSelf();
}

// The record holds palette indexes, not RGB values, so the colour is translated first; without a
// palette the call does nothing.
void TCustomXLSItem::SetFillPatternBGColorRGB(TColor Value)
{
    PCommonWorkbookCellData data = CommonData();
    if (data && data->Palette)
        SetFillPatternBGColorIndex(data->Palette->ColorToXLSColorIndex(Value));
}

void TCustomXLSItem::SetFillPatternFGColorRGB(TColor Value)
{
    PCommonWorkbookCellData data = CommonData();
    if (data && data->Palette)
        SetFillPatternFGColorIndex(data->Palette->ColorToXLSColorIndex(Value));
}

void TCustomXLSItem::SetFillPattern(TXLPattern Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.FillPattern, Value); }) && Value != xlPatternNone)
        StoreSelf();
}

void TCustomXLSItem::SetHAlign(TCellHAlignment Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.HAlign, Value); }) && Value != xlHAlignGeneral)
        StoreSelf();
}

// Bottom is the default format's alignment, so it is the value that keeps
// a temporary item temporary; top is kept like any other choice.
void TCustomXLSItem::SetVAlign(TCellVAlignment Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.VAlign, Value); }) && Value != xlVAlignBottom)
        StoreSelf();
}

void TCustomXLSItem::SetMerged(bool Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.Merge, Value); }) && Value)
        StoreSelf();
}

void TCustomXLSItem::SetWrap(bool Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.Wrap, Value); }) && Value)
        StoreSelf();
}

void TCustomXLSItem::SetRotation(uint8_t Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.Rotation, Value); }) && Value != 0)
        StoreSelf();
}

void TCustomXLSItem::SetIndent(uint8_t Value)
{
    // The limit is applied before comparing, so asking for 20 gives 15, and asking for 20 again
    // counts as no change.
    const uint8_t indent = std::min<uint8_t>(Value, kMostIndent);
    if (ChangeXF([indent](TXFData &xf) { return assignField(xf.Indent, indent); }) && indent != 0)
        StoreSelf();
}

void TCustomXLSItem::SetLocked(bool Value)
{
    // Here the neutral value is true: unlocking is what stores a temporary item.
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.Locked, Value); }) && !Value)
        StoreSelf();
}

// Unlike the fill colours, a border colour stores the item on any change, a return to the neutral
// colour included. With xlBorderAll one differing edge is enough.
void TCustomXLSItem::SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value)
{
    if (ChangeXF([&](TXFData &xf) {
            return assignEdge<TXLColorIndex>(xf, Edge, Value, &TXFData::LeftBorderColor, &TXFData::RightBorderColor,
                                             &TXFData::TopBorderColor, &TXFData::BottomBorderColor);
        }))
        StoreSelf();
}

void TCustomXLSItem::SetBorderColorRGB(TCellBorderIndex Edge, TColor Value)
{
    PCommonWorkbookCellData data = CommonData();
    if (data && data->Palette)
        SetBorderColorIndex(Edge, data->Palette->ColorToXLSColorIndex(Value));
}

void TCustomXLSItem::SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value)
{
    if (ChangeXF([&](TXFData &xf) {
            return assignEdge<TXLBorderStyle>(xf, Edge, Value, &TXFData::LeftBorderStyle, &TXFData::RightBorderStyle,
                                              &TXFData::TopBorderStyle, &TXFData::BottomBorderStyle);
        }))
        StoreSelf();
}

void TCustomXLSItem::SetFormatStringIndex(int32_t Value)
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->FormatStringsTable)
        return;
    // Positions run from 0 to the count less one; anything else throws before the record is
    // touched. With no format table the call returns without checking.
    if (Value < 0 || Value >= data->FormatStringsTable->FormatsCount())
        raiseListIndexError(Value);
    // Any change is stored, going back to the general format at 0 included.
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.FormatIndex, Value); }))
        StoreSelf();
}

void TCustomXLSItem::SetFontBold(bool Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.Bold, Value); });
}

void TCustomXLSItem::SetFontItalic(bool Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.Italic, Value); });
}

void TCustomXLSItem::SetFontUnderline(bool Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.Underline, Value); });
}

void TCustomXLSItem::SetFontStrikeOut(bool Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.StrikeOut, Value); });
}

void TCustomXLSItem::SetFontUnderlineStyle(TXLFontUnderlineStyle Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.UnderlineStyle, Value); });
}

void TCustomXLSItem::SetFontSSStyle(TXLFontSSStyle Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.SSStyle, Value); });
}

void TCustomXLSItem::SetFontName(const QString &Value)
{
    // The record keeps at most 99 units, so a longer name compares cut.
    const QString name = Value.left(kFontNameUnits - 1);
    // The name is compared as text and not with assignField, because the record keeps it in a
    // fixed-size field reached through helper functions.
    ChangeFont([&name](TFontData &font) {
        if (GetFontDataName(font) == name)
            return false;
        SetFontDataName(font, name);
        return true;
    });
}

void TCustomXLSItem::SetFontColorIndex(TXLColorIndex Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.ColorIndex, Value); });
}

void TCustomXLSItem::SetFontColorRGB(TColor Value)
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->Palette)
        return;
    SetFontColorIndex(data->Palette->ColorToXLSColorIndex(Value));
    // ChangeFont stores nothing when the font already has this colour; this call keeps the item in
    // that case too.
    StoreSelf();
}

void TCustomXLSItem::SetFontHeight(uint16_t Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.Height, Value); });
}

// Each getter here reads the item's XF record afresh. With no XF table it answers from a default
// TXFData, so callers need no check of their own.
TXLColorIndex TCustomXLSItem::FillPatternBGColorIndex() const { return XF().BgColor; }
TXLColorIndex TCustomXLSItem::FillPatternFGColorIndex() const { return XF().FgColor; }
TColor TCustomXLSItem::FillPatternBGColorRGB() const { return ColorOf(FillPatternBGColorIndex()); }
TColor TCustomXLSItem::FillPatternFGColorRGB() const { return ColorOf(FillPatternFGColorIndex()); }
TXLPattern TCustomXLSItem::FillPattern() const { return XF().FillPattern; }
TCellHAlignment TCustomXLSItem::HAlign() const { return XF().HAlign; }
TCellVAlignment TCustomXLSItem::VAlign() const { return XF().VAlign; }
bool TCustomXLSItem::Merged() const { return XF().Merge; }
bool TCustomXLSItem::Wrap() const { return XF().Wrap; }
uint8_t TCustomXLSItem::Rotation() const { return XF().Rotation; }
uint8_t TCustomXLSItem::Indent() const { return XF().Indent; }
bool TCustomXLSItem::Locked() const { return XF().Locked; }

// Asking for xlBorderAll gives the neutral colour 58 whatever the edges hold; callers wanting the
// real colours must ask edge by edge.
TXLColorIndex TCustomXLSItem::BorderColorIndex(TCellBorderIndex Edge) const
{
    return edgeField<TXLColorIndex>(XF(), Edge, &TXFData::LeftBorderColor, &TXFData::RightBorderColor,
                                    &TXFData::TopBorderColor, &TXFData::BottomBorderColor, kWindowColor);
}

TColor TCustomXLSItem::BorderColorRGB(TCellBorderIndex Edge) const { return ColorOf(BorderColorIndex(Edge)); }

// As with the colours, xlBorderAll does not summarise the edges but gives bsNone.
TXLBorderStyle TCustomXLSItem::BorderStyle(TCellBorderIndex Edge) const
{
    return edgeField<TXLBorderStyle>(XF(), Edge, &TXFData::LeftBorderStyle, &TXFData::RightBorderStyle,
                                     &TXFData::TopBorderStyle, &TXFData::BottomBorderStyle, bsNone);
}

int32_t TCustomXLSItem::FormatStringIndex() const { return XF().FormatIndex; }
bool TCustomXLSItem::FontBold() const { return Font().Bold; }
bool TCustomXLSItem::FontItalic() const { return Font().Italic; }
bool TCustomXLSItem::FontUnderline() const { return Font().Underline; }
bool TCustomXLSItem::FontStrikeOut() const { return Font().StrikeOut; }
TXLFontUnderlineStyle TCustomXLSItem::FontUnderlineStyle() const { return Font().UnderlineStyle; }
TXLFontSSStyle TCustomXLSItem::FontSSStyle() const { return Font().SSStyle; }
QString TCustomXLSItem::FontName() const { return GetFontDataName(Font()); }
TXLColorIndex TCustomXLSItem::FontColorIndex() const { return Font().ColorIndex; }
TColor TCustomXLSItem::FontColorRGB() const { return ColorOf(FontColorIndex()); }
uint16_t TCustomXLSItem::FontHeight() const { return Font().Height; }
int32_t TCustomXLSItem::FontTableIndex() const { return XF().FontIndex; }

// The index is taken as it stands, so it must belong to this workbook's XF table. Setting the
// index the item already has does not store it.
void TCustomXLSItem::SetXFTableIndex(int32_t Value)
{
    if (Value == FXFTableIndex)
        return;
    FXFTableIndex = Value;
    StoreSelf();
}

// ---------------------------------------------------------------------------
// TCustomXLSItems

TCustomXLSItems::TCustomXLSItems(TSheet *AOwner)
    : FOwner(AOwner),
      FCommonWorkbookCellData(AOwner ? AOwner->CommonWorkbookCellData() : nullptr),
      FAlive(std::make_shared<int>(0))
{
    // The hash list works with untyped pointers and calls back here for an item's key. The cast is
    // right as long as what is added is a TCustomXLSItem pointer, as AddItem and RemoveItemsAt do.
    // The callback holds this list's address, so the list must stay where it was made.
    FItems = std::make_unique<THashedList>(kItemSlots, [this](void *AItem, QByteArray &Key) {
        GetItemKey(static_cast<const TCustomXLSItem *>(AItem), Key);
    });
}

TCustomXLSItems::~TCustomXLSItems()
{
    // Handles that outlive the list find it gone: detached and unstored.
    FAlive.reset();
    for (const std::shared_ptr<TCustomXLSItem> &item : FStoredItems)
        item->FStored = false;
}

// Turns a temporary item into a stored one. Nothing happens while the store guard is up or for an
// item of another list; an item already stored just has the temporary slot cleared.
void TCustomXLSItems::StoreItem(TCustomXLSItem *AItem)
{
    if (FPreventStoreItems || !AItem || AItem->FOwner != this)
        return;
    if (!AItem->FStored) {
        QByteArray key;
        GetItemKey(AItem, key);
        // A stale handle whose position another item now holds must not
        // give the position two items.
        if (FItems->IndexByKey(key) >= 0)
            return;
        AddItem(AItem);
    }
    // The slot is released last: by now the stored list holds the item, so it cannot be destroyed
    // while still in use here.
    if (FTmpItem.get() == AItem)
        FTmpItem.reset();
}

// The search goes by position, not identity: for a stale handle it may give the index of another
// item now in that place, so a caller to whom this matters must compare pointers, as RemoveItem
// does.
int32_t TCustomXLSItems::IndexOfItem(const TCustomXLSItem *AItem) const
{
    QByteArray key;
    GetItemKey(AItem, key);
    return IndexByKey(key);
}

void TCustomXLSItems::AddItem(TCustomXLSItem *AItem)
{
    // The item must already be owned by a shared pointer for this to work. It is added at the end
    // of both lists, so that an index found by key also fits FStoredItems.
    FStoredItems.append(AItem->shared_from_this());
    FItems->Add(AItem);
    AItem->FStored = true;
}

// The reference points into the list itself, so copy the pointer before adding or removing items.
const std::shared_ptr<TCustomXLSItem> &TCustomXLSItems::ItemAt(int32_t Index) const
{
    if (Index < 0 || Index >= FStoredItems.size())
        raiseListIndexError(Index);
    return FStoredItems[Index];
}

int32_t TCustomXLSItems::IndexByKey(const QByteArray &Key) const { return FItems->IndexByKey(Key); }

std::shared_ptr<TCustomXLSItem> TCustomXLSItems::ItemByKey(const QByteArray &Key) const
{
    const int32_t index = IndexByKey(Key);
    // The index from the key list is used directly here, which is why both lists must keep the
    // same order.
    return index >= 0 ? FStoredItems[index] : nullptr;
}

// There is one slot: the earlier temporary item is let go and lives on just as long as someone
// else holds it.
void TCustomXLSItems::SetTmpItem(std::shared_ptr<TCustomXLSItem> AItem) { FTmpItem = std::move(AItem); }

void TCustomXLSItems::RemoveItem(TCustomXLSItem *AItem)
{
    if (!AItem || !AItem->FStored || AItem->FOwner != this)
        return;
    QByteArray key;
    GetItemKey(AItem, key);
    const int32_t index = IndexByKey(key);
    // The identity check keeps a stale handle from removing the item that now has its position.
    if (index >= 0 && FStoredItems[index].get() == AItem) {
        const std::shared_ptr<TCustomXLSItem> keep = FStoredItems[index];  // alive until the lists agree
        // The entry goes from both lists under the same index, which keeps them in step.
        FItems->RemoveItemByKey(key);
        FStoredItems.removeAt(index);
        AItem->FStored = false;
        return;
    }
    // The key index does not lead to the item: take it out by identity.
    std::vector<bool> remove(size_t(FStoredItems.size()), false);
    // This path serves an item whose position changed after it was added, so that its present key
    // finds nothing or finds another item.
    for (qsizetype i = 0; i < FStoredItems.size(); ++i)
        remove[size_t(i)] = FStoredItems[i].get() == AItem;
    RemoveItemsAt(std::move(remove));
}

// Removes the marked items in one pass and keeps the order of the rest. A mask shorter than the
// list is filled up with false, so items beyond its end are kept: with five items and a mask of
// {false, true}, just the second goes.
void TCustomXLSItems::RemoveItemsAt(std::vector<bool> ARemove)
{
    ARemove.resize(FStoredItems.size(), false);
    QList<std::shared_ptr<TCustomXLSItem>> kept;
    QList<std::shared_ptr<TCustomXLSItem>> released;  // alive until the index is whole again
    kept.reserve(FStoredItems.size());
    for (qsizetype i = 0; i < FStoredItems.size(); ++i) {
        if (ARemove[size_t(i)]) {
            // The flag is cleared while the item is still held, so that anything run on its
            // release finds it unstored.
            FStoredItems[i]->FStored = false;
            released.append(FStoredItems[i]);
        } else {
            kept.append(FStoredItems[i]);
        }
    }
    FStoredItems.swap(kept);
    // Removal shifts the later indexes, so the key index is emptied and filled again in list
    // order. The keys are worked out anew, so items whose positions have changed are found under
    // their present ones.
    FItems->Clear();
    for (const std::shared_ptr<TCustomXLSItem> &item : FStoredItems)
        FItems->Add(item.get());
}
