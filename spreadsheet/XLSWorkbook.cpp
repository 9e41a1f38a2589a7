#include "spreadsheet/XLSWorkbook.h"

#include "spreadsheet/LargeBuffers.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWriterHTML.h"
#include "outside/date_utils.h"
#include "outside/rtl_exceptions.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// The key table of a sheet's cells, rows or columns starts small and
// doubles as its items grow, so an empty sheet costs a few hundred bytes.
constexpr uint32_t kItemSlots = 63;
constexpr int32_t kLastRow = 65535;
constexpr int32_t kLastColumn = 255;
constexpr qsizetype kMaxCellText = 65535;
constexpr TXLColorIndex kWindowTextColor = 57;
constexpr TXLColorIndex kWindowColor = 58;
constexpr std::array<TCellBorderIndex, 4> kEdges = {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom};

// The list-index range error of the item lists: "List index (N) out of
// bounds". The run-time class carries its fixed text, so the message is put
// into its base part.
[[noreturn]] void raiseListIndexError(int32_t Index)
{
    ERangeError error;
    static_cast<Exception &>(error) = Exception(QStringLiteral("List index (%1) out of bounds").arg(Index));
    throw error;
}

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
    T TXFData::*fields[4] = {Left, Right, Top, Bottom};
    if (Edge == xlBorderAll) {
        bool changed = false;
        for (T TXFData::*field : fields)
            changed = assignField(XF.*field, Value) || changed;
        return changed;
    }
    if (Edge > xlBorderAll)
        return false;
    return assignField(XF.*fields[Edge], Value);
}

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

bool acceptedCellValueType(uint16_t type)
{
    switch (type) {
    case varEmpty:
    case varNull:
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varBoolean:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varString:
    case varUString:
        return true;
    default:
        return false;
    }
}

bool isIntegerType(uint16_t type)
{
    switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

bool isFloatType(uint16_t type) { return type == varSingle || type == varDouble || type == varDate; }

// Raises and lowers a list's store guard around one operation, putting back
// whatever it was.
class TPreventStores {
public:
    explicit TPreventStores(TCustomXLSItems &AItems) : FItems(AItems), FWas(AItems.PreventStoreItems())
    {
        FItems.SetPreventStoreItems(true);
    }
    ~TPreventStores() { FItems.SetPreventStoreItems(FWas); }
    TPreventStores(const TPreventStores &) = delete;
    TPreventStores &operator=(const TPreventStores &) = delete;

private:
    TCustomXLSItems &FItems;
    bool FWas;
};

}  // namespace

// ---------------------------------------------------------------------------
// TCellValue

TCellValue TCellValue::Null()
{
    TCellValue value;
    value.FType = varNull;
    return value;
}

TCellValue TCellValue::FromDate(double ADateTime)
{
    TCellValue value;
    value.FType = varDate;
    value.FDouble = ADateTime;
    return value;
}

TCellValue TCellValue::FromCurrency(double AValue)
{
    TCellValue value;
    value.FType = varCurrency;
    value.FInt = int64_t(std::nearbyint(AValue * 10000.0));
    return value;
}

TCellValue TCellValue::FromOleStr(const QString &AText)
{
    TCellValue value;
    value.FType = varOleStr;
    value.FWide = AText;
    return value;
}

TCellValue TCellValue::Opaque(uint16_t AVarType)
{
    TCellValue value;
    value.FType = AVarType;
    return value;
}

TCellValue TCellValue::FromError(uint8_t ACode)
{
    TCellValue value;
    value.FType = varError;
    value.FInt = kErrorValueMark | ACode;
    return value;
}

bool TCellValue::IsNumeric() const { return isIntegerType(FType) || isFloatType(FType) || FType == varCurrency; }

qsizetype TCellValue::TextLength() const
{
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide.size();
    case varString:
        return FAnsi.size();
    default:
        return 0;
    }
}

int64_t TCellValue::AsInt64() const
{
    if (isIntegerType(FType) || FType == varBoolean)
        return FInt;
    if (isFloatType(FType))
        return int64_t(std::nearbyint(FDouble));
    if (FType == varCurrency)
        return int64_t(std::nearbyint(double(FInt) / 10000.0));
    return 0;
}

double TCellValue::AsDouble() const
{
    if (FType == varUInt64)
        return double(uint64_t(FInt));
    if (isIntegerType(FType) || FType == varBoolean)
        return double(FInt);
    if (isFloatType(FType))
        return FDouble;
    if (FType == varCurrency)
        return double(FInt) / 10000.0;
    return 0;
}

bool TCellValue::AsBoolean() const
{
    if (FType == varBoolean || isIntegerType(FType) || FType == varCurrency)
        return FInt != 0;
    if (isFloatType(FType))
        return FDouble != 0;
    return false;
}

QString TCellValue::AsString() const
{
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide;
    case varString:
        return AnsiToWide(FAnsi);
    default:
        return QString();
    }
}

QVariant TCellValue::ToQVariant() const
{
    switch (FType) {
    case varEmpty:
        return QVariant();
    case varNull:
        return QVariant::fromValue(nullptr);
    case varBoolean:
        return QVariant(FInt != 0);
    case varUInt64:
        return QVariant(qulonglong(FInt));
    case varSingle:
    case varDouble:
        return QVariant(FDouble);
    case varCurrency:
        return QVariant(double(FInt) / 10000.0);
    case varDate:
        return QVariant(DateTimeToQDateTime(FDouble, Qt::UTC));
    case varOleStr:
    case varUString:
        return QVariant(FWide);
    case varString:
        return QVariant(FAnsi);
    case varError: {
        // Shown as the sheet shows it; a bare value of the error type, or a
        // byte that is no error code, has no text.
        const QString text = IsError() ? XLSErrorValueText(ErrorCode()) : QString();
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        if (isIntegerType(FType))
            return QVariant(qlonglong(FInt));
        return QVariant();
    }
}

bool TCellValue::operator==(const TCellValue &Other) const
{
    if (FType != Other.FType)
        return false;
    if (isFloatType(FType))
        return FDouble == Other.FDouble;
    switch (FType) {
    case varOleStr:
    case varUString:
        return FWide == Other.FWide;
    case varString:
        return FAnsi == Other.FAnsi;
    default:
        return FInt == Other.FInt;
    }
}

// ---------------------------------------------------------------------------
// TCustomXLSItem

TCustomXLSItem::TCustomXLSItem(TCustomXLSItems *AOwner, PCommonWorkbookCellData ACommonCellData)
    : FOwner(AOwner), FCommonCellData(ACommonCellData)
{
    if (AOwner)
        FOwnerAlive = AOwner->FAlive;
    if (ACommonCellData && ACommonCellData->XFTable)
        FXFTableIndex = ACommonCellData->XFTable->DefaultIndex();
}

TCustomXLSItems *TCustomXLSItem::Owner() const { return FOwnerAlive.expired() ? nullptr : FOwner; }

PCommonWorkbookCellData TCustomXLSItem::CommonData() const
{
    if (FOwner && FOwnerAlive.expired())
        return nullptr;
    return FCommonCellData;
}

void TCustomXLSItem::StoreSelf()
{
    if (TCustomXLSItems *owner = Owner())
        owner->StoreItem(this);
}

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
    return *data->XFTable->LoadXFToBuffer(FXFTableIndex);
}

TFontData TCustomXLSItem::Font() const
{
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->FontTable)
        return TFontData();
    return *data->FontTable->LoadFontToBuffer(XF().FontIndex);
}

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
    const uint8_t indent = std::min<uint8_t>(Value, 15);
    if (ChangeXF([indent](TXFData &xf) { return assignField(xf.Indent, indent); }) && indent != 0)
        StoreSelf();
}

void TCustomXLSItem::SetLocked(bool Value)
{
    if (ChangeXF([Value](TXFData &xf) { return assignField(xf.Locked, Value); }) && !Value)
        StoreSelf();
}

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
    if (Value < 0 || Value >= data->FormatStringsTable->FormatsCount())
        raiseListIndexError(Value);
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
    StoreSelf();
}

void TCustomXLSItem::SetFontHeight(uint16_t Value)
{
    ChangeFont([Value](TFontData &font) { return assignField(font.Height, Value); });
}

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

TXLColorIndex TCustomXLSItem::BorderColorIndex(TCellBorderIndex Edge) const
{
    return edgeField<TXLColorIndex>(XF(), Edge, &TXFData::LeftBorderColor, &TXFData::RightBorderColor,
                                    &TXFData::TopBorderColor, &TXFData::BottomBorderColor, kWindowColor);
}

TColor TCustomXLSItem::BorderColorRGB(TCellBorderIndex Edge) const { return ColorOf(BorderColorIndex(Edge)); }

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
    if (FTmpItem.get() == AItem)
        FTmpItem.reset();
}

int32_t TCustomXLSItems::IndexOfItem(const TCustomXLSItem *AItem) const
{
    QByteArray key;
    GetItemKey(AItem, key);
    return IndexByKey(key);
}

void TCustomXLSItems::AddItem(TCustomXLSItem *AItem)
{
    FStoredItems.append(AItem->shared_from_this());
    FItems->Add(AItem);
    AItem->FStored = true;
}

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
    return index >= 0 ? FStoredItems[index] : nullptr;
}

void TCustomXLSItems::SetTmpItem(std::shared_ptr<TCustomXLSItem> AItem) { FTmpItem = std::move(AItem); }

void TCustomXLSItems::RemoveItem(TCustomXLSItem *AItem)
{
    if (!AItem || !AItem->FStored || AItem->FOwner != this)
        return;
    QByteArray key;
    GetItemKey(AItem, key);
    const int32_t index = IndexByKey(key);
    if (index >= 0 && FStoredItems[index].get() == AItem) {
        const std::shared_ptr<TCustomXLSItem> keep = FStoredItems[index];  // alive until the lists agree
        FItems->RemoveItemByKey(key);
        FStoredItems.removeAt(index);
        AItem->FStored = false;
        return;
    }
    // The key index does not lead to the item: take it out by identity.
    std::vector<bool> remove(size_t(FStoredItems.size()), false);
    for (qsizetype i = 0; i < FStoredItems.size(); ++i)
        remove[size_t(i)] = FStoredItems[i].get() == AItem;
    RemoveItemsAt(std::move(remove));
}

void TCustomXLSItems::RemoveItemsAt(std::vector<bool> ARemove)
{
    ARemove.resize(FStoredItems.size(), false);
    QList<std::shared_ptr<TCustomXLSItem>> kept;
    QList<std::shared_ptr<TCustomXLSItem>> released;  // alive until the index is whole again
    kept.reserve(FStoredItems.size());
    for (qsizetype i = 0; i < FStoredItems.size(); ++i) {
        if (ARemove[size_t(i)]) {
            FStoredItems[i]->FStored = false;
            released.append(FStoredItems[i]);
        } else {
            kept.append(FStoredItems[i]);
        }
    }
    FStoredItems.swap(kept);
    FItems->Clear();
    for (const std::shared_ptr<TCustomXLSItem> &item : FStoredItems)
        FItems->Add(item.get());
}

// ---------------------------------------------------------------------------
// TCell

TCell::TCell(TCells *AOwner, uint16_t ARow, uint16_t ACol, PCommonWorkbookCellData ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData)
{
    FData.Row = ARow;
    FData.Col = ACol;
}

TCell::~TCell()
{
    if (!FStored)
        return;
    if (TCells *cells = Cells())
        cells->HandleReleased(this);
}

TCells *TCell::Cells() const { return static_cast<TCells *>(Owner()); }

void TCell::SetTag(char ATag, const QByteArray &AValue)
{
    FData.StringData = SetPropertyValue(FData.StringData, QByteArray(1, ATag), AValue);
}

QByteArray TCell::Tag(char ATag) const { return GetPropertyValue(FData.StringData, QByteArray(1, ATag)); }

void TCell::SetValue(const TCellValue &AValue)
{
    const uint16_t type = AValue.VarType();
    // An error value read from a file (#N/A ...) is kept; any other value
    // of the error type is refused.
    if (!acceptedCellValueType(type) && !AValue.IsError())
        throw EXLSError(EXLS_BADCELLVALUE);
    if (AValue.IsString() && AValue.TextLength() > kMaxCellText)
        throw EXLSError(EXLS_BADCELLVALUE);
    if (type == varDate && FData.Value.VarType() != varDate && FormatStringIndex() == 0)
        SetFormatStringIndex(13);
    if (type != FData.Value.VarType() || AValue != FData.Value)
        FData.Value = AValue;
    if (!FData.Value.IsNull())
        StoreSelf();
}

QString TCell::ValueAsString() const
{
    const QVariant value = FData.Value.ToQVariant();
    PCommonWorkbookCellData data = CommonData();
    if (!data || !data->FormatStringsTable)
        return FormatCellValueAsText(value, 0, QString());
    const TNumberFormat format = data->FormatStringsTable->Formats(FormatStringIndex());
    const bool useText = data->ProcessingState == psDataFromFile || IsUserFormatIndex(format.ifmt);
    return FormatCellValueAsText(value, format.ifmt, useText ? format.FormatString : QString());
}

QByteArray TCell::Formula() const { return Tag('F'); }

void TCell::SetFormula(const QByteArray &AFormula)
{
    if (AFormula == Formula())
        return;
    SetTag('F', AFormula);
    StoreSelf();
}

QString TCell::Hyperlink() const { return RawBytesToWide(Tag('H')); }

void TCell::SetHyperlink(const QString &AHyperlink)
{
    const QByteArray bytes = WideToRawBytes(AHyperlink);
    if (bytes == Tag('H'))
        return;
    SetTag('H', bytes);
    SetFontColorIndex(5);
    SetFontUnderline(true);
    if (FData.Value.IsEmpty())
        SetValue(TCellValue(AHyperlink));
    StoreSelf();
}

TCellHyperlinkType TCell::HyperlinkType() const
{
    const QByteArray tag = Tag('L');
    if (tag.isEmpty())
        return hltAuto;
    const uint8_t code = uint8_t(tag[0]);
    return code <= hltCurrentWorkbook ? TCellHyperlinkType(code) : hltAuto;
}

void TCell::SetHyperlinkType(TCellHyperlinkType AType) { SetTag('L', QByteArray(1, char(AType))); }

QByteArray TCell::RichFormat() const { return Tag('R'); }

void TCell::SetRichFormat(const QByteArray &ARichFormat)
{
    if (ARichFormat == RichFormat())
        return;
    SetTag('R', ARichFormat);
    StoreSelf();
}

void TCell::Clear()
{
    if (TCells *cells = Cells())
        cells->DeleteCell(this);
}

void TCell::CopyDataFrom(const TCell *ASource)
{
    if (!ASource)
        return;
    FData.Value = ASource->FData.Value;
    FData.StringData = ASource->FData.StringData;
    FXFTableIndex = ASource->FXFTableIndex;
    if (ASource->FStored)
        StoreSelf();
}

void TCell::InheritRowColFormat()
{
    TCells *cells = Cells();
    PCommonWorkbookCellData data = CommonData();
    if (!cells || !cells->Sheet() || !data || !data->XFTable)
        return;
    TSheet *sheet = cells->Sheet();
    const int32_t defaultIndex = data->XFTable->DefaultIndex();
    const std::shared_ptr<TRow> row = sheet->Rows()->FindRow(FData.Row);
    const std::shared_ptr<TColumn> column = sheet->Columns()->FindColumn(FData.Col);
    const int32_t rowFormat = row ? row->XFTableIndex() : defaultIndex;
    const int32_t columnFormat = column ? column->XFTableIndex() : defaultIndex;
    if (rowFormat == defaultIndex) {
        FXFTableIndex = columnFormat;
        return;
    }
    if (columnFormat == defaultIndex) {
        FXFTableIndex = rowFormat;
        return;
    }

    const TPreventStores guard(*cells);
    const TCustomXLSItem &r = *row;
    const TCustomXLSItem &c = *column;
    for (TCellBorderIndex edge : kEdges) {
        const TXLColorIndex colour = r.BorderColorIndex(edge);
        SetBorderColorIndex(edge, colour != kWindowColor ? colour : c.BorderColorIndex(edge));
        const TXLBorderStyle style = r.BorderStyle(edge);
        SetBorderStyle(edge, style != bsNone ? style : c.BorderStyle(edge));
    }
    const TXLColorIndex background = r.FillPatternBGColorIndex();
    SetFillPatternBGColorIndex(background != kWindowColor ? background : c.FillPatternBGColorIndex());
    const TXLColorIndex foreground = r.FillPatternFGColorIndex();
    SetFillPatternFGColorIndex(foreground != kWindowTextColor ? foreground : c.FillPatternFGColorIndex());
    SetFillPattern(r.FillPattern() != 0 ? r.FillPattern() : c.FillPattern());
    SetFormatStringIndex(r.FormatStringIndex() != 0 ? r.FormatStringIndex() : c.FormatStringIndex());
    SetHAlign(r.HAlign() != 0 ? r.HAlign() : c.HAlign());
    SetVAlign(r.VAlign() != 0 ? r.VAlign() : c.VAlign());
    SetRotation(r.Rotation() != 0 ? r.Rotation() : c.Rotation());
    SetIndent(r.Indent() != 0 ? r.Indent() : c.Indent());
    SetFontUnderlineStyle(r.FontUnderlineStyle() != 0 ? r.FontUnderlineStyle() : c.FontUnderlineStyle());
    SetFontSSStyle(r.FontSSStyle() != 0 ? r.FontSSStyle() : c.FontSSStyle());
    SetWrap(r.Wrap() || c.Wrap());
    SetFontBold(r.FontBold() || c.FontBold());
    SetFontItalic(r.FontItalic() || c.FontItalic());
    SetFontUnderline(r.FontUnderline() || c.FontUnderline());
    SetFontStrikeOut(r.FontStrikeOut() || c.FontStrikeOut());
    const QString name = r.FontName();
    SetFontName(name != QLatin1String("Arial") ? name : c.FontName());
    const TXLColorIndex fontColour = r.FontColorIndex();
    SetFontColorIndex(fontColour != kWindowTextColor ? fontColour : c.FontColorIndex());
    SetFontHeight(r.FontHeight() != 10 ? r.FontHeight() : c.FontHeight());
}

// ---------------------------------------------------------------------------
// TCells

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
{
    QByteArray key(4, '\0');
    key[0] = char(ARow & 0xFF);
    key[1] = char(ARow >> 8);
    key[2] = char(ACol & 0xFF);
    key[3] = char(ACol >> 8);
    return key;
}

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
    // A stored temporary cell stays held as the temporary item until the
    // next new position replaces it: the caller may be inside one of its
    // methods with no handle of its own.
}

int32_t TCells::IndexOfItem(const TCustomXLSItem *AItem) const
{
    const auto *cell = static_cast<const TCell *>(AItem);
    return IndexAt(cell->Row(), cell->Col());
}

std::shared_ptr<TCell> TCells::FindCell(int32_t ARow, int32_t ACol) const
{
    if (!IsValidRow(ARow) || !IsValidColumn(ACol))
        return nullptr;
    const int32_t index = IndexAt(ARow, ACol);
    return index >= 0 ? const_cast<TCells *>(this)->MakeHandle(index) : nullptr;
}

std::shared_ptr<TCell> TCells::GetCell(int32_t ARow, int32_t ACol)
{
    if (!IsValidRow(ARow) || !IsValidColumn(ACol))
        throw EXLSError(EXLS_BADROWCOL);
    if (std::shared_ptr<TCell> stored = FindCell(ARow, ACol))
        return stored;
    auto cell = std::make_shared<TCell>(this, uint16_t(ARow), uint16_t(ACol), FCommonWorkbookCellData);
    if (!FCommonWorkbookCellData || FCommonWorkbookCellData->ProcessingState != psReading)
        cell->InheritRowColFormat();
    SetTmpItem(cell);
    return cell;
}

std::shared_ptr<TCell> TCells::GetItemByIndex(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        raiseListIndexError(Index);
    return const_cast<TCells *>(this)->MakeHandle(Index);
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

void TCells::DeleteCell(TCell *ACell)
{
    if (!ACell || !ACell->Stored() || ACell->FOwner != this)
        return;
    const int32_t index = IndexOfHandle(ACell);
    if (index < 0)
        return;
    std::vector<bool> remove(FPacked.size(), false);
    remove[size_t(index)] = true;
    RemoveAt(remove);
}

void TCells::ClearCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn)
{
    std::vector<bool> remove(FPacked.size(), false);
    bool any = false;
    for (size_t i = 0; i < FPacked.size(); ++i) {
        const TPackedCell &entry = FPacked[i];
        if (entry.Row >= ATopRow && entry.Row <= ABottomRow && entry.Col >= ALeftColumn && entry.Col <= ARightColumn) {
            remove[i] = true;
            any = true;
        }
    }
    if (any)
        RemoveAt(remove);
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

void TCells::MoveCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                            int32_t ADestTopRow, int32_t ADestLeftColumn)
{
    MoveOrCopyCellsRange(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, true, true);
}

void TCells::CopyCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                            int32_t ADestTopRow, int32_t ADestLeftColumn)
{
    MoveOrCopyCellsRange(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, true, false);
}

void TCells::MoveOrCopyCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                                  int32_t ADestTopRow, int32_t ADestLeftColumn, bool UpdateMerged, bool Move)
{
    if (ABottomRow < ATopRow || ARightColumn < ALeftColumn || (ADestTopRow == ATopRow && ADestLeftColumn == ALeftColumn))
        return;
    const int64_t rowDelta = int64_t(ADestTopRow) - ATopRow;
    const int64_t columnDelta = int64_t(ADestLeftColumn) - ALeftColumn;
    const int32_t n = Count();
    // Every cell is held by a handle while positions and values change
    // through them; each writes itself back when let go.
    std::vector<std::shared_ptr<TCell>> handles(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        handles[size_t(i)] = MakeHandle(i);
    auto cellAt = [&](int32_t index) -> TCell & { return *handles[size_t(index)]; };
    auto inSource = [&](const TCell &cell) {
        return cell.Row() >= ATopRow && cell.Row() <= ABottomRow && cell.Col() >= ALeftColumn
               && cell.Col() <= ARightColumn;
    };
    // The target of a source cell, when it lies on the sheet.
    auto targetOf = [&](const TCell &cell, int32_t &row, int32_t &column) {
        const int64_t r = cell.Row() + rowDelta;
        const int64_t c = cell.Col() + columnDelta;
        if (r < 0 || r > kLastRow || c < 0 || c > kLastColumn)
            return false;
        row = int32_t(r);
        column = int32_t(c);
        return true;
    };

    if (Move) {
        const int64_t destBottom = int64_t(ADestTopRow) + ABottomRow - ATopRow;
        const int64_t destRight = int64_t(ADestLeftColumn) + ARightColumn - ALeftColumn;
        std::vector<bool> remove(size_t(n), false);
        for (int32_t i = 0; i < n; ++i) {
            const TCell &cell = cellAt(i);
            if (!inSource(cell) && cell.Row() >= ADestTopRow && cell.Row() <= destBottom
                && cell.Col() >= ADestLeftColumn && cell.Col() <= destRight)
                remove[size_t(i)] = true;
        }
        for (int32_t i = 0; i < n; ++i) {
            TCell &cell = cellAt(i);
            if (!inSource(cell))
                continue;
            int32_t row = 0, column = 0;
            if (targetOf(cell, row, column)) {
                cell.FData.Row = uint16_t(row);
                cell.FData.Col = uint16_t(column);
                FPacked[size_t(i)].Row = uint16_t(row);
                FPacked[size_t(i)].Col = uint16_t(column);
            } else {
                remove[size_t(i)] = true;
            }
        }
        // Positions changed in place: the index is rebuilt whole.
        RemoveAt(remove);
    } else {
        std::vector<bool> done(size_t(n), false);
        for (int32_t i = 0; i < n; ++i) {
            if (done[size_t(i)] || !inSource(cellAt(i)))
                continue;
            QList<int32_t> chain{i};
            for (;;) {
                int32_t row = 0, column = 0;
                if (!targetOf(cellAt(chain.last()), row, column))
                    break;
                const int32_t next = IndexAt(row, column);
                if (next < 0 || next >= n || done[size_t(next)] || !inSource(cellAt(next)) || chain.contains(next))
                    break;
                chain.append(next);
            }
            QList<std::shared_ptr<TCell>> cells;
            for (int32_t index : chain)
                cells.append(handles[size_t(index)]);
            int32_t row = 0, column = 0;
            if (targetOf(*cells.last(), row, column))
                GetCell(row, column)->CopyDataFrom(cells.last().get());
            for (qsizetype k = cells.size() - 2; k >= 0; --k)
                cells[k + 1]->CopyDataFrom(cells[k].get());
            for (int32_t index : chain)
                done[size_t(index)] = true;
        }
    }
    handles.clear();

    if (!UpdateMerged || !Sheet())
        return;
    TRanges *ranges = Sheet()->Ranges();
    for (int32_t i = 0; i < ranges->RangesCount(); ++i) {
        TRange *range = ranges->GetRange(i);
        if (!range->Merged())
            continue;
        range->InternalShift(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, Move);
        range->MergeCells();
    }
}

// ---------------------------------------------------------------------------
// Rows and columns

struct TRowColAxis {
    int32_t LastIndex;
    int32_t (*DefaultSizePx)();
    double (*PxToSize)(double);
    double (*SizeToPx)(double);
    uint16_t (*CellIndex)(const TCell &);
    void (*ClearCells)(TCells &, int32_t AFrom, int32_t ATo);
    void (*MoveOrCopyCells)(TCells &, int32_t AFrom, int32_t ATo, int32_t ADest, bool Move);
    void (*ShiftRects)(TRangeRects &, int32_t AFrom, int32_t ATo, int32_t ADest);
};

namespace {

const TRowColAxis kRowAxis = {
    kLastRow,
    DefaultRowHeightPx,
    PixelsToPoints,
    PointsToPixels,
    [](const TCell &ACell) { return ACell.Row(); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo) { ACells.ClearCellsRange(AFrom, ATo, 0, kLastColumn); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo, int32_t ADest, bool Move) {
        ACells.MoveOrCopyCellsRange(AFrom, ATo, 0, kLastColumn, ADest, 0, !Move, Move);
    },
    ShiftRectsForRowMove,
};

const TRowColAxis kColumnAxis = {
    kLastColumn,
    DefaultColumnWidthPx,
    PixelsToChars,
    CharsToPixels,
    [](const TCell &ACell) { return ACell.Col(); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo) { ACells.ClearCellsRange(0, kLastRow, AFrom, ATo); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo, int32_t ADest, bool Move) {
        ACells.MoveOrCopyCellsRange(0, kLastRow, AFrom, ATo, 0, ADest, !Move, Move);
    },
    ShiftRectsForColumnMove,
};

}  // namespace

TCustomRowCol::TCustomRowCol(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData,
                             const TRowColAxis &AAxis)
    : TCustomXLSItem(AOwner, ACommonCellData), FAxis(AAxis), FIndex(AIndex)
{
    ResetToDefaults();
}

void TCustomRowCol::ResetToDefaults()
{
    FSizePx = FAxis.DefaultSizePx();
    FSize = FAxis.PxToSize(FSizePx);
    FHidden = false;
    PCommonWorkbookCellData data = CommonData();
    if (data && data->XFTable)
        FXFTableIndex = data->XFTable->DefaultIndex();
}

void TCustomRowCol::SetSize(double ASize)
{
    if (ASize == FSize)
        return;
    TakeSize(ASize, int32_t(std::nearbyint(FAxis.SizeToPx(ASize))));
}

void TCustomRowCol::SetSizePx(int32_t ASizePx)
{
    if (ASizePx == FSizePx)
        return;
    TakeSize(FAxis.PxToSize(ASizePx), ASizePx);
}

void TCustomRowCol::Clear()
{
    if (auto *items = static_cast<TCustomRowCols *>(Owner()))
        items->ClearItems(FIndex, FIndex);
}

void TCustomRowCol::AssignFromItem(const TCustomRowCol &ASource)
{
    if (&ASource.FAxis != &FAxis)
        return;
    SetSize(ASource.FSize);
    SetHidden(ASource.Hidden());
    FXFTableIndex = ASource.XFTableIndex();
    StoreSelf();
}

bool TCustomRowCol::HoldsCell(const TCell &ACell) const { return FAxis.CellIndex(ACell) == FIndex; }

void TCustomRowCol::SetHidden(bool Value)
{
    if (!Value && !FHidden)
        return;
    FHidden = Value;
    FChanged = true;
    StoreSelf();
}

void TCustomRowCol::IncOutlineLevel()
{
    if (FOutlineLevel >= 7)
        return;
    ++FOutlineLevel;
    FChanged = true;
    StoreSelf();
}

void TCustomRowCol::DecOutlineLevel()
{
    if (FOutlineLevel == 0)
        return;
    --FOutlineLevel;
    FChanged = true;
    StoreSelf();
}

void TCustomRowCol::TakeSize(double ASize, int32_t ASizePx)
{
    FSize = ASize;
    FSizePx = ASizePx;
    FChanged = true;
    FSizeChanged = true;
    StoreSelf();
}

void TCustomRowCol::ForEachStoredCell(const std::function<void(TCell &)> &Apply)
{
    TCustomXLSItems *owner = Owner();
    if (!owner || !owner->Sheet())
        return;
    TCells *cells = owner->Sheet()->Cells();
    for (int32_t i = 0; i < cells->Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells->GetItemByIndex(i);
        if (HoldsCell(*cell))
            Apply(*cell);
    }
}

// Each slot: the row or column itself, then its stored cells.
#define TEXTWORK_ROWCOL_SLOT(Setter, Type)                                   \
    void TCustomRowCol::Setter(Type Value)                                   \
    {                                                                        \
        TCustomXLSItem::Setter(Value);                                       \
        ForEachStoredCell([&Value](TCell &cell) { cell.Setter(Value); });    \
    }

TEXTWORK_ROWCOL_SLOT(SetFillPatternBGColorIndex, TXLColorIndex)
TEXTWORK_ROWCOL_SLOT(SetFillPatternFGColorIndex, TXLColorIndex)
TEXTWORK_ROWCOL_SLOT(SetFillPatternBGColorRGB, TColor)
TEXTWORK_ROWCOL_SLOT(SetFillPatternFGColorRGB, TColor)
TEXTWORK_ROWCOL_SLOT(SetFillPattern, TXLPattern)
TEXTWORK_ROWCOL_SLOT(SetHAlign, TCellHAlignment)
TEXTWORK_ROWCOL_SLOT(SetVAlign, TCellVAlignment)
TEXTWORK_ROWCOL_SLOT(SetWrap, bool)
TEXTWORK_ROWCOL_SLOT(SetRotation, uint8_t)
TEXTWORK_ROWCOL_SLOT(SetIndent, uint8_t)
TEXTWORK_ROWCOL_SLOT(SetFormatStringIndex, int32_t)
TEXTWORK_ROWCOL_SLOT(SetFontBold, bool)
TEXTWORK_ROWCOL_SLOT(SetFontItalic, bool)
TEXTWORK_ROWCOL_SLOT(SetFontUnderline, bool)
TEXTWORK_ROWCOL_SLOT(SetFontStrikeOut, bool)
TEXTWORK_ROWCOL_SLOT(SetFontUnderlineStyle, TXLFontUnderlineStyle)
TEXTWORK_ROWCOL_SLOT(SetFontSSStyle, TXLFontSSStyle)
TEXTWORK_ROWCOL_SLOT(SetFontName, const QString &)
TEXTWORK_ROWCOL_SLOT(SetFontColorIndex, TXLColorIndex)
TEXTWORK_ROWCOL_SLOT(SetFontColorRGB, TColor)
TEXTWORK_ROWCOL_SLOT(SetFontHeight, uint16_t)

#undef TEXTWORK_ROWCOL_SLOT

// Merging is the cells' own business: a row or column only keeps the flag.
void TCustomRowCol::SetMerged(bool Value) { TCustomXLSItem::SetMerged(Value); }

void TCustomRowCol::SetBorderColorIndex(TCellBorderIndex Edge, TXLColorIndex Value)
{
    TCustomXLSItem::SetBorderColorIndex(Edge, Value);
    ForEachStoredCell([&](TCell &cell) { cell.SetBorderColorIndex(Edge, Value); });
}

void TCustomRowCol::SetBorderColorRGB(TCellBorderIndex Edge, TColor Value)
{
    TCustomXLSItem::SetBorderColorRGB(Edge, Value);
    ForEachStoredCell([&](TCell &cell) { cell.SetBorderColorRGB(Edge, Value); });
}

void TCustomRowCol::SetBorderStyle(TCellBorderIndex Edge, TXLBorderStyle Value)
{
    TCustomXLSItem::SetBorderStyle(Edge, Value);
    ForEachStoredCell([&](TCell &cell) { cell.SetBorderStyle(Edge, Value); });
}

TRow::TRow(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData)
    : TCustomRowCol(AOwner, AIndex, ACommonCellData, kRowAxis)
{
}

TColumn::TColumn(TCustomRowCols *AOwner, uint16_t AIndex, PCommonWorkbookCellData ACommonCellData)
    : TCustomRowCol(AOwner, AIndex, ACommonCellData, kColumnAxis)
{
}

TCustomRowCols::TCustomRowCols(TSheet *AOwner, const TRowColAxis &AAxis) : TCustomXLSItems(AOwner), FAxis(AAxis) {}

QByteArray TCustomRowCols::IndexKey(uint16_t AIndex)
{
    QByteArray key(2, '\0');
    key[0] = char(AIndex & 0xFF);
    key[1] = char(AIndex >> 8);
    return key;
}

void TCustomRowCols::GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const
{
    Key = IndexKey(static_cast<const TCustomRowCol *>(AItem)->Index());
}

std::shared_ptr<TCustomRowCol> TCustomRowCols::FindItem(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex > kLastRow)
        return nullptr;
    return std::static_pointer_cast<TCustomRowCol>(ItemByKey(IndexKey(uint16_t(AIndex))));
}

std::shared_ptr<TCustomRowCol> TCustomRowCols::GetItemByIndex(int32_t Index) const
{
    return std::static_pointer_cast<TCustomRowCol>(ItemAt(Index));
}

void TCustomRowCols::DeleteItem(TCustomRowCol *AItem)
{
    if (AItem && AItem->Stored())
        RemoveItem(AItem);
}

std::shared_ptr<TCustomRowCol> TCustomRowCols::ItemOrTemporary(uint16_t AIndex)
{
    if (std::shared_ptr<TCustomRowCol> stored = FindItem(AIndex))
        return stored;
    std::shared_ptr<TCustomRowCol> item = NewItem(AIndex);
    SetTmpItem(item);
    return item;
}

void TCustomRowCols::ResetItems(int32_t AFrom, int32_t ATo)
{
    for (int32_t i = 0; i < Count(); ++i) {
        TCustomRowCol &item = static_cast<TCustomRowCol &>(*FStoredItems[i]);
        if (item.Index() >= AFrom && item.Index() <= ATo)
            item.ResetToDefaults();
    }
}

void TCustomRowCols::MoveOrCopyItems(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest)
{
    const int32_t last = FAxis.LastIndex;
    if (ATo < AFrom || AFrom == ADest)
        return;
    const int32_t n = Count();
    if (n == 0)
        return;
    const int64_t delta = int64_t(ADest) - AFrom;
    const int64_t destLast = int64_t(ADest) + ATo - AFrom;
    auto itemAt = [this](int32_t index) { return std::static_pointer_cast<TCustomRowCol>(FStoredItems[index]); };
    auto inSource = [&](int64_t index) { return index >= AFrom && index <= ATo; };
    auto targetOf = [&](const TCustomRowCol &item, int32_t &target) {
        const int64_t t = item.Index() + delta;
        if (t < 0 || t > last)
            return false;
        target = int32_t(t);
        return true;
    };

    std::vector<bool> remove(size_t(n), false);
    std::vector<bool> done(size_t(n), false);
    if (Move) {
        for (int32_t i = 0; i < n; ++i) {
            const int64_t index = itemAt(i)->Index();
            if (!inSource(index) && index >= ADest && index <= destLast)
                remove[size_t(i)] = true;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        if (done[size_t(i)] || !inSource(itemAt(i)->Index()))
            continue;
        QList<int32_t> chain{i};
        for (;;) {
            int32_t target = 0;
            if (!targetOf(*itemAt(chain.last()), target))
                break;
            const int32_t next = IndexByKey(IndexKey(uint16_t(target)));
            if (next < 0 || next >= n || done[size_t(next)] || !inSource(target) || chain.contains(next))
                break;
            chain.append(next);
        }
        int32_t target = 0;
        if (targetOf(*itemAt(chain.last()), target)) {
            const std::shared_ptr<TCustomRowCol> receiver = ItemOrTemporary(uint16_t(target));
            receiver->AssignFromItem(*itemAt(chain.last()));
            const int32_t at = IndexByKey(IndexKey(uint16_t(target)));
            if (at >= 0 && at < n)
                remove[size_t(at)] = false;
        }
        for (qsizetype k = chain.size() - 2; k >= 0; --k) {
            itemAt(chain[k + 1])->AssignFromItem(*itemAt(chain[k]));
            remove[size_t(chain[k + 1])] = false;
        }
        for (int32_t index : chain)
            done[size_t(index)] = true;
        if (Move)
            remove[size_t(chain.first())] = true;
    }
    if (std::find(remove.begin(), remove.end(), true) != remove.end())
        RemoveItemsAt(std::move(remove));
}

void TCustomRowCols::ClearItems(int32_t AFrom, int32_t ATo)
{
    if (ATo < AFrom)
        return;
    ResetItems(AFrom, ATo);
    if (Sheet())
        FAxis.ClearCells(*Sheet()->Cells(), AFrom, ATo);
}

void TCustomRowCols::DeleteItems(int32_t AFrom, int32_t ATo)
{
    // A reversed span deletes nothing; moving what lies beyond it back
    // would insert instead.
    if (ATo < AFrom)
        return;
    ClearItems(AFrom, ATo);
    MoveOrCopy(ATo + 1, FAxis.LastIndex, true, AFrom);
}

void TCustomRowCols::InsertItems(int32_t AAfter, int32_t ACount)
{
    if (ACount <= 0)
        return;
    MoveOrCopy(AAfter + 1, FAxis.LastIndex, true, AAfter + ACount + 1);
}

void TCustomRowCols::MoveOrCopy(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest)
{
    if (ATo < AFrom || AFrom == ADest)
        return;
    MoveOrCopyItems(AFrom, ATo, Move, ADest);
    TSheet *sheet = Sheet();
    if (!sheet)
        return;
    FAxis.MoveOrCopyCells(*sheet->Cells(), AFrom, ATo, ADest, Move);
    if (!Move)
        return;
    TRanges *ranges = sheet->Ranges();
    for (int32_t i = 0; i < ranges->RangesCount(); ++i) {
        TRange *range = ranges->GetRange(i);
        const bool wasMerged = range->Merged();
        if (wasMerged)
            range->UnMergeCells();
        FAxis.ShiftRects(*range, AFrom, ATo, ADest);
        if (wasMerged)
            range->MergeCells();
    }
}

TRows::TRows(TSheet *AOwner) : TCustomRowCols(AOwner, kRowAxis) {}

std::shared_ptr<TCustomRowCol> TRows::NewItem(uint16_t AIndex)
{
    return std::make_shared<TRow>(this, AIndex, FCommonWorkbookCellData);
}

std::shared_ptr<TRow> TRows::GetRow(int32_t AIndex)
{
    if (!IsValidRow(AIndex))
        throw EXLSError(EXLS_BADROWCOL);
    return std::static_pointer_cast<TRow>(ItemOrTemporary(uint16_t(AIndex)));
}

std::shared_ptr<TRow> TRows::FindRow(int32_t AIndex) const { return std::static_pointer_cast<TRow>(FindItem(AIndex)); }

TColumns::TColumns(TSheet *AOwner) : TCustomRowCols(AOwner, kColumnAxis) {}

std::shared_ptr<TCustomRowCol> TColumns::NewItem(uint16_t AIndex)
{
    return std::make_shared<TColumn>(this, AIndex, FCommonWorkbookCellData);
}

std::shared_ptr<TColumn> TColumns::GetColumn(int32_t AIndex)
{
    if (!IsValidColumn(AIndex))
        throw EXLSError(EXLS_BADROWCOL);
    return std::static_pointer_cast<TColumn>(ItemOrTemporary(uint16_t(AIndex)));
}

std::shared_ptr<TColumn> TColumns::FindColumn(int32_t AIndex) const
{
    return std::static_pointer_cast<TColumn>(FindItem(AIndex));
}

void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t ATopRow, int32_t ABottomRow,
                       int32_t AMaxWidthPx)
{
    TSheet *sheet = Sheet();
    PCommonWorkbookCellData data = FCommonWorkbookCellData;
    if (!sheet || !data || !data->FontTable)
        return;
    std::array<int32_t, kLastColumn + 1> newWidth{};
    std::array<int32_t, kLastColumn + 1> currentWidth{};
    for (int32_t i = 0; i <= kLastColumn; ++i) {
        const std::shared_ptr<TColumn> column = FindColumn(i);
        currentWidth[size_t(i)] = column ? column->WidthPx() : DefaultColumnWidthPx();
    }
    TCells *cells = sheet->Cells();
    for (int32_t i = 0; i < cells->Count(); ++i) {
        const std::shared_ptr<TCell> cell = cells->GetItemByIndex(i);
        const int32_t col = cell->Col();
        if (col < ALeftColumn || col > ARightColumn || cell->Row() < ATopRow || cell->Row() > ABottomRow)
            continue;
        int32_t width = RichTextWidthPx(cell->ValueAsString(), cell->Rotation(), cell->RichFormat(),
                                        *data->FontTable, cell->FontTableIndex());
        if (cell->Wrap() && width > currentWidth[size_t(col)])
            width = 0;
        if (cell->Merged())
            width = 0;
        if (width > 0) {
            width = std::min(width, AMaxWidthPx);
            newWidth[size_t(col)] = std::max(newWidth[size_t(col)], width);
        }
    }
    for (int32_t i = 0; i <= kLastColumn; ++i) {
        if (newWidth[size_t(i)] > 0)
            GetColumn(i)->SetWidthPx(newWidth[size_t(i)]);
    }
}

void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t AMaxWidthPx)
{
    AutoFit(ALeftColumn, ARightColumn, 0, kLastRow, AMaxWidthPx);
}

void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn) { AutoFit(ALeftColumn, ARightColumn, 10000); }

void TColumns::AutoFit() { AutoFit(0, kLastColumn); }

// ---------------------------------------------------------------------------
// Ranges

TRange::TRange(TSheet *ASheet) : FSheet(ASheet) {}

std::unique_ptr<TRange> TRange::CreateFromA1Ref(TSheet *ASheet, const QByteArray &ARangeA1Ref)
{
    const std::unique_ptr<TRangeRects> rects = RangeListFromText(ARangeA1Ref);
    auto range = std::make_unique<TRange>(ASheet);
    range->AddRangeRects(*rects);
    return range;
}

void TRange::SetName(const QString &AName)
{
    if (AName.contains(QLatin1Char(' ')))
        throw EXLSError::CreateFmt(EXLS_INVALIDNAME, {AName});
    FName = AName;
}

void TRange::AssignFrom(const TRange &ASource)
{
    FName = ASource.FName;
    FMerged = ASource.FMerged;
    AddRangeRects(ASource);
}

TCells *TRange::Cells() const { return FSheet ? FSheet->Cells() : nullptr; }

void TRange::ForEachPosition(const std::function<bool(int32_t, int32_t, const TRangeRect &)> &Visit) const
{
    for (int32_t i = 0; i < RectsCount(); ++i) {
        TRangeRect rect;
        GetRect(i, rect);
        if (rect.RowTo < rect.RowFrom || rect.ColumnTo < rect.ColumnFrom)
            continue;
        for (int32_t row = rect.RowFrom; row <= rect.RowTo; ++row) {
            for (int32_t column = rect.ColumnFrom; column <= rect.ColumnTo; ++column) {
                if (!Visit(row, column, rect))
                    return;
            }
        }
    }
}

void TRange::ForEachCell(const std::function<void(TCell &)> &Apply)
{
    TCells *cells = Cells();
    if (!cells)
        return;
    ForEachPosition([&](int32_t row, int32_t column, const TRangeRect &) {
        Apply(*cells->GetCell(row, column));
        return true;
    });
}

void TRange::ForValueCells(const std::function<void(TCell &)> &Apply)
{
    TCells *cells = Cells();
    if (!cells)
        return;
    const bool onlyFirst = FMerged;
    ForEachPosition([&](int32_t row, int32_t column, const TRangeRect &) {
        Apply(*cells->GetCell(row, column));
        return !onlyFirst;
    });
}

void TRange::Clear()
{
    TCells *cells = Cells();
    if (!cells)
        return;
    for (int32_t i = 0; i < RectsCount(); ++i) {
        TRangeRect rect;
        GetRect(i, rect);
        if (rect.RowTo < rect.RowFrom || rect.ColumnTo < rect.ColumnFrom)
            continue;
        cells->ClearCellsRange(rect.RowFrom, rect.RowTo, rect.ColumnFrom, rect.ColumnTo);
    }
}

void TRange::SetValue(const TCellValue &AValue)
{
    ForValueCells([&](TCell &cell) { cell.SetValue(AValue); });
}

void TRange::SetFormula(const QByteArray &AFormula)
{
    ForValueCells([&](TCell &cell) { cell.SetFormula(AFormula); });
}

void TRange::SetHyperlink(const QString &AHyperlink)
{
    ForValueCells([&](TCell &cell) { cell.SetHyperlink(AHyperlink); });
}

void TRange::SetHyperlinkType(TCellHyperlinkType AType)
{
    ForValueCells([&](TCell &cell) { cell.SetHyperlinkType(AType); });
}

#define TEXTWORK_RANGE_SETTER(Setter, Type)                                  \
    void TRange::Setter(Type Value)                                          \
    {                                                                        \
        ForEachCell([&Value](TCell &cell) { cell.Setter(Value); });          \
    }

TEXTWORK_RANGE_SETTER(SetFillPatternBGColorIndex, TXLColorIndex)
TEXTWORK_RANGE_SETTER(SetFillPatternFGColorIndex, TXLColorIndex)
TEXTWORK_RANGE_SETTER(SetFillPatternBGColorRGB, TColor)
TEXTWORK_RANGE_SETTER(SetFillPatternFGColorRGB, TColor)
TEXTWORK_RANGE_SETTER(SetFillPattern, TXLPattern)
TEXTWORK_RANGE_SETTER(SetHAlign, TCellHAlignment)
TEXTWORK_RANGE_SETTER(SetVAlign, TCellVAlignment)
TEXTWORK_RANGE_SETTER(SetWrap, bool)
TEXTWORK_RANGE_SETTER(SetLocked, bool)
TEXTWORK_RANGE_SETTER(SetRotation, uint8_t)
TEXTWORK_RANGE_SETTER(SetIndent, uint8_t)
TEXTWORK_RANGE_SETTER(SetFormatStringIndex, int32_t)
TEXTWORK_RANGE_SETTER(SetFontBold, bool)
TEXTWORK_RANGE_SETTER(SetFontItalic, bool)
TEXTWORK_RANGE_SETTER(SetFontUnderline, bool)
TEXTWORK_RANGE_SETTER(SetFontStrikeOut, bool)
TEXTWORK_RANGE_SETTER(SetFontUnderlineStyle, TXLFontUnderlineStyle)
TEXTWORK_RANGE_SETTER(SetFontSSStyle, TXLFontSSStyle)
TEXTWORK_RANGE_SETTER(SetFontName, const QString &)
TEXTWORK_RANGE_SETTER(SetFontColorIndex, TXLColorIndex)
TEXTWORK_RANGE_SETTER(SetFontColorRGB, TColor)
TEXTWORK_RANGE_SETTER(SetFontHeight, uint16_t)

#undef TEXTWORK_RANGE_SETTER

void TRange::SetCellsMerged(bool AValue)
{
    std::unordered_map<int32_t, int32_t> formatGiven;
    ForEachCell([&formatGiven, AValue](TCell &cell) {
        const int32_t before = cell.XFTableIndex();
        const auto given = formatGiven.find(before);
        if (given != formatGiven.end()) {
            cell.SetXFTableIndex(given->second);
            return;
        }
        cell.SetMerged(AValue);
        formatGiven.emplace(before, cell.XFTableIndex());
    });
}

void TRange::MergeCells()
{
    FMerged = true;
    SetCellsMerged(true);
}

void TRange::UnMergeCells()
{
    FMerged = false;
    SetCellsMerged(false);
}

TXLColorIndex TRange::PaletteIndexOf(TColor AColor) const
{
    PCommonWorkbookCellData data = FSheet ? FSheet->CommonWorkbookCellData() : nullptr;
    if (!data || !data->Palette)
        return NearestDefaultColorIndex(AColor);
    return data->Palette->ColorToXLSColorIndex(AColor);
}

void TRange::BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle)
{
    TCells *cells = Cells();
    if (!cells)
        return;
    ForEachPosition([&](int32_t row, int32_t column, const TRangeRect &rect) {
        const bool top = row == rect.RowFrom, bottom = row == rect.RowTo;
        const bool left = column == rect.ColumnFrom, right = column == rect.ColumnTo;
        if (!(top || bottom || left || right))
            return true;
        const std::shared_ptr<TCell> cell = cells->GetCell(row, column);
        auto edge = [&](TCellBorderIndex e) {
            cell->SetBorderStyle(e, AStyle);
            cell->SetBorderColorIndex(e, AColorIndex);
        };
        if (top)
            edge(xlBorderTop);
        if (bottom)
            edge(xlBorderBottom);
        if (left)
            edge(xlBorderLeft);
        if (right)
            edge(xlBorderRight);
        return true;
    });
}

void TRange::BordersOutlineRGB(TColor AColorRGB, TXLBorderStyle AStyle)
{
    BordersOutline(PaletteIndexOf(AColorRGB), AStyle);
}

void TRange::BordersEdge(TXLColorIndex AColorIndex, TXLBorderStyle AStyle, TCellBorderIndex Edge)
{
    if (Edge == xlBorderAll) {
        BordersOutline(AColorIndex, AStyle);
        return;
    }
    TCells *cells = Cells();
    if (!cells || Edge > xlBorderAll)
        return;
    auto mark = [&](int32_t row, int32_t column) {
        const std::shared_ptr<TCell> cell = cells->GetCell(row, column);
        cell->SetBorderStyle(Edge, AStyle);
        cell->SetBorderColorIndex(Edge, AColorIndex);
    };
    for (int32_t i = 0; i < RectsCount(); ++i) {
        TRangeRect rect;
        GetRect(i, rect);
        if (rect.RowTo < rect.RowFrom || rect.ColumnTo < rect.ColumnFrom)
            continue;
        if (Edge == xlBorderLeft || Edge == xlBorderRight) {
            const int32_t column = Edge == xlBorderLeft ? rect.ColumnFrom : rect.ColumnTo;
            for (int32_t row = rect.RowFrom; row <= rect.RowTo; ++row)
                mark(row, column);
        } else {
            const int32_t row = Edge == xlBorderTop ? rect.RowFrom : rect.RowTo;
            for (int32_t column = rect.ColumnFrom; column <= rect.ColumnTo; ++column)
                mark(row, column);
        }
    }
}

void TRange::BordersEdgeRGB(TColor AColorRGB, TXLBorderStyle AStyle, TCellBorderIndex Edge)
{
    BordersEdge(PaletteIndexOf(AColorRGB), AStyle, Edge);
}

TRanges::TRanges(TSheet *ASheet) : FSheet(ASheet) {}

TRange *TRanges::Add()
{
    FItems.push_back(std::make_unique<TRange>(FSheet));
    return FItems.back().get();
}

TRange *TRanges::AddFromA1Ref(const QByteArray &ARangeA1Ref)
{
    std::unique_ptr<TRange> range = TRange::CreateFromA1Ref(FSheet, ARangeA1Ref);
    FItems.push_back(std::move(range));
    return FItems.back().get();
}

TRange *TRanges::GetRange(int32_t Index) const
{
    if (Index < 0 || size_t(Index) >= FItems.size())
        throw EListError(Index);
    return FItems[size_t(Index)].get();
}

// ---------------------------------------------------------------------------
// Page set-up

TPageSetup::TPageSetup(TSheet *ASheet) : FSheet(ASheet), FPrintArea(std::make_unique<TRange>(ASheet)) {}

TPageSetup::~TPageSetup() = default;

void TPageSetup::PrintTitleRows(int32_t RowFrom, int32_t RowTo)
{
    FPrintRowsOnEachPageFrom = RowFrom;
    FPrintRowsOnEachPageTo = RowTo;
}

void TPageSetup::PrintTitleColumns(int32_t ColumnFrom, int32_t ColumnTo)
{
    FPrintColumnsOnEachPageFrom = ColumnFrom;
    FPrintColumnsOnEachPageTo = ColumnTo;
}

void TPageSetup::AssignFrom(const TPageSetup &ASource)
{
    // TRange::AssignFrom appends rectangles, so the copy starts empty.
    auto printArea = std::make_unique<TRange>(FSheet);
    printArea->AssignFrom(*ASource.FPrintArea);
    FPrintArea = std::move(printArea);
    static_cast<TPageSetupOptions &>(*this) = ASource;
    FPrintRowsOnEachPageFrom = ASource.FPrintRowsOnEachPageFrom;
    FPrintRowsOnEachPageTo = ASource.FPrintRowsOnEachPageTo;
    FPrintColumnsOnEachPageFrom = ASource.FPrintColumnsOnEachPageFrom;
    FPrintColumnsOnEachPageTo = ASource.FPrintColumnsOnEachPageTo;
}

// ---------------------------------------------------------------------------
// Sheet pictures

TXLSImage::TXLSImage(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                     int32_t ABottomRow)
    : FFileName(AFileName), FLeftColumn(ALeftColumn), FTopRow(ATopRow), FRightColumn(ARightColumn),
      FBottomRow(ABottomRow)
{
}

TXLSImage::~TXLSImage() = default;

std::unique_ptr<TXLSImage> TXLSImage::CreateFromStream(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                       int32_t ATopRow, int32_t ARightColumn, int32_t ABottomRow)
{
    auto image = std::make_unique<TXLSImage>(QString(), ALeftColumn, ATopRow, ARightColumn, ABottomRow);
    image->FImageData = std::move(Stream);
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreatePx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                               int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                               int32_t AStretchToWidthPx, int32_t AStretchToHeightPx)
{
    auto image = std::make_unique<TXLSImage>(AFileName, ALeftColumn, ATopRow, -1, -1);
    image->FLeftColumnOffsetPx = ALeftColumnOffsetPx;
    image->FTopRowOffsetPx = ATopRowOffsetPx;
    image->FStretchToWidthPx = AStretchToWidthPx;
    image->FStretchToHeightPx = AStretchToHeightPx;
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreateFromStreamPx(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                         int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                                         int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                                         int32_t AStretchToHeightPx)
{
    std::unique_ptr<TXLSImage> image = CreatePx(QString(), ALeftColumn, ATopRow, ALeftColumnOffsetPx,
                                                ATopRowOffsetPx, AStretchToWidthPx, AStretchToHeightPx);
    image->FImageData = std::move(Stream);
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::Clone() const
{
    auto copy = std::make_unique<TXLSImage>(FFileName, FLeftColumn, FTopRow, FRightColumn, FBottomRow);
    copy->FLeftColumnOffsetPx = FLeftColumnOffsetPx;
    copy->FTopRowOffsetPx = FTopRowOffsetPx;
    copy->FStretchToWidthPx = FStretchToWidthPx;
    copy->FStretchToHeightPx = FStretchToHeightPx;
    if (FImageData)
        copy->FImageData = std::make_unique<TEasyStream>(FImageData->Bytes());
    copy->FImageType = FImageType;
    copy->FBLIPType = FBLIPType;
    return copy;
}

QByteArray TXLSImage::Bytes() const { return FImageData ? FImageData->Bytes() : ReadXLSFileBytes(FFileName); }

TXLSImageType TXLSImage::ImageType()
{
    if (FImageType != xlimgNone)
        return FImageType;
    QByteArray head;
    if (FImageData) {
        head = FImageData->Bytes().left(10);
        FImageData->SetPosition(0);
    } else {
        head = ReadXLSFileHead(FFileName, 10);
    }
    FBLIPType = DetectBLIPType(head);
    switch (FBLIPType) {
    case BLIP_EMF:
        FImageType = xlimgEMF;
        break;
    case BLIP_WMF:
        FImageType = xlimgWMF;
        break;
    case BLIP_JPEG:
        FImageType = xlimgJPG;
        break;
    case BLIP_PNG:
        FImageType = xlimgPNG;
        break;
    case BLIP_DIB:
        FImageType = xlimgBMP;
        break;
    default:
        FImageType = xlimgNone;
        break;
    }
    return FImageType;
}

void TXLSImage::SaveAs(const QString &AFileName, bool AutoExtension)
{
    const TEasyStream data(Bytes());
    QString fileName = AFileName;
    if (AutoExtension) {
        static const char *const extensions[] = {"", ".bmp", ".jpg", ".png", ".wmz", ".emz"};
        fileName += QLatin1String(extensions[ImageType()]);
    } else {
        ImageType();
    }
    SaveBLIPDataToFile(data, fileName, FBLIPType);
}

TXLSImage *TXLSImages::GetImage(int32_t Index) const
{
    if (Index < 0 || size_t(Index) >= FItems.size())
        throw EListError(Index);
    return FItems[size_t(Index)].get();
}

TXLSImage *TXLSImages::AddItem(std::unique_ptr<TXLSImage> AImage)
{
    FItems.push_back(std::move(AImage));
    return FItems.back().get();
}

TXLSImage *TXLSImages::AddStretch(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                  int32_t ARightColumn, int32_t ABottomRow)
{
    return AddItem(std::make_unique<TXLSImage>(AFileName, ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage *TXLSImages::Add(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow)
{
    return AddStretch(AFileName, ALeftColumn, ATopRow, -1, -1);
}

namespace {

// The run-time library's stream copy: a count of 0 takes the whole stream
// from its start.
std::unique_ptr<TEasyStream> copiedPictureBytes(QIODevice &AStream, qint64 APositionFrom, qint64 ABytesToRead)
{
    auto data = std::make_unique<TEasyStream>();
    if (ABytesToRead != 0 && (APositionFrom < 0 || ABytesToRead < 0 || !AStream.seek(APositionFrom)))
        throw Exception(QStringLiteral("Stream read error"));
    const qint64 copied = data->CopyFrom(AStream, ABytesToRead);
    if (ABytesToRead != 0 && copied != ABytesToRead)
        throw Exception(QStringLiteral("Stream read error"));
    data->SetPosition(0);
    return data;
}

}  // namespace

TXLSImage *TXLSImages::AddStretchFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                            int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                                            int32_t ABottomRow)
{
    return AddItem(TXLSImage::CreateFromStream(copiedPictureBytes(AStream, AStreamPositionFrom, AStreamBytesToRead),
                                               ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage *TXLSImages::AddFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                     int32_t ALeftColumn, int32_t ATopRow)
{
    return AddStretchFromStream(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow, -1, -1);
}

TXLSImage *TXLSImages::AddStretchPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                    int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                    int32_t AStretchToHeightPx)
{
    return AddItem(TXLSImage::CreatePx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                                       AStretchToWidthPx, AStretchToHeightPx));
}

TXLSImage *TXLSImages::AddPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                             int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx)
{
    return AddStretchPx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

TXLSImage *TXLSImages::AddStretchFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom,
                                              qint64 AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                              int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                              int32_t AStretchToWidthPx, int32_t AStretchToHeightPx)
{
    return AddItem(TXLSImage::CreateFromStreamPx(copiedPictureBytes(AStream, AStreamPositionFrom, AStreamBytesToRead),
                                                 ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                                                 AStretchToWidthPx, AStretchToHeightPx));
}

TXLSImage *TXLSImages::AddFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                       int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                       int32_t ATopRowOffsetPx)
{
    return AddStretchFromStreamPx(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow,
                                  ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

void TXLSImages::Delete(int32_t Index)
{
    GetImage(Index);
    FItems.erase(FItems.begin() + Index);
}

// ---------------------------------------------------------------------------
// The sheet

TSheet::TSheet(TWorkbook *AWbk)
    : FWbk(AWbk),
      FCommonWorkbookCellData(AWbk ? AWbk->CommonWorkbookCellData() : nullptr),
      FCells(std::make_unique<TCells>(this)),
      FColumns(std::make_unique<TColumns>(this)),
      FRows(std::make_unique<TRows>(this)),
      FRanges(std::make_unique<TRanges>(this)),
      FPageSetup(std::make_unique<TPageSetup>(this)),
      FPageBreaks(std::make_unique<TCellCoords>()),
      FImages(std::make_unique<TXLSImages>(this)),
      FCellValidations(std::make_unique<TCellValidations>()),
      FCellComments(std::make_unique<TCellComments>())
{
}

TSheet::~TSheet() = default;

void TSheet::UpdateIndex()
{
    FIndex = -1;
    if (!FWbk || !FWbk->Sheets())
        return;
    for (int32_t i = 0; i < FWbk->Sheets()->Count(); ++i) {
        if (FWbk->Sheets()->GetSheet(i) == this)
            FIndex = i;
    }
}

void TSheet::SetName(const QString &AName)
{
    TXLSErrorCode code = EXLS_NOERROR;
    if (FWbk && FWbk->Sheets())
        code = FWbk->Sheets()->ValidateSheetName(AName, this);
    else
        code = TSheets(nullptr).ValidateSheetName(AName);
    if (code != EXLS_NOERROR)
        throw EXLSError(code);
    if (AName == FName)
        return;
    const QString oldName = FName;
    FName = AName;
    if (FWbk && FWbk->Sheets())
        FWbk->Sheets()->SheetRenamed(this, oldName);
}

namespace {

void changeOutlineLevels(int32_t AFrom, int32_t ATo, bool ADeeper,
                         const std::function<std::shared_ptr<TCustomRowCol>(int32_t)> &AItem)
{
    for (int32_t index = AFrom; index <= ATo; ++index) {
        if (ADeeper)
            AItem(index)->IncOutlineLevel();
        else
            AItem(index)->DecOutlineLevel();
    }
}

}  // namespace

void TSheet::GroupRows(uint16_t ARowFrom, uint16_t ARowTo)
{
    changeOutlineLevels(ARowFrom, ARowTo, true, [this](int32_t row) { return FRows->GetRow(row); });
}

void TSheet::GroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo)
{
    changeOutlineLevels(AColumnFrom, AColumnTo, true, [this](int32_t column) { return FColumns->GetColumn(column); });
}

void TSheet::UnGroupRows(uint16_t ARowFrom, uint16_t ARowTo)
{
    changeOutlineLevels(ARowFrom, ARowTo, false, [this](int32_t row) { return FRows->GetRow(row); });
}

void TSheet::UnGroupColumns(uint8_t AColumnFrom, uint8_t AColumnTo)
{
    changeOutlineLevels(AColumnFrom, AColumnTo, false, [this](int32_t column) { return FColumns->GetColumn(column); });
}

bool TSheet::FindMergedRectContainingCellCoord(uint16_t ARow, uint8_t AColumn, TRangeRect &ARect) const
{
    for (int32_t i = 0; i < FRanges->RangesCount(); ++i) {
        const TRange *range = FRanges->GetRange(i);
        TRangeRect rect;
        if (range->Merged() && range->FindRectContainingCellCoord(ARow, AColumn, rect)) {
            ARect = rect;
            return true;
        }
    }
    return false;
}

bool TSheet::FindMergedRectContainingCell(const TCell &ACell, TRangeRect &ARect) const
{
    return FindMergedRectContainingCellCoord(ACell.Row(), uint8_t(ACell.Col() & 0xFF), ARect);
}

bool TSheet::GetUsedRect(TRangeRect &ARect) const
{
    if (FCells->Count() == 0)
        return false;
    uint16_t rowFrom = uint16_t(kLastRow);
    uint16_t rowTo = 0;
    uint16_t columnFrom = uint16_t(kLastColumn);
    uint16_t columnTo = 0;
    for (int32_t i = 0; i < FCells->Count(); ++i) {
        const std::shared_ptr<TCell> cell = FCells->GetItemByIndex(i);
        rowFrom = std::min(rowFrom, cell->Row());
        rowTo = std::max(rowTo, cell->Row());
        columnFrom = std::min(columnFrom, cell->Col());
        columnTo = std::max(columnTo, cell->Col());
    }
    ARect.RowFrom = rowFrom;
    ARect.RowTo = rowTo;
    ARect.ColumnFrom = uint8_t(columnFrom);
    ARect.ColumnTo = uint8_t(columnTo);
    return true;
}

void TSheet::Freeze(uint16_t ARow, uint8_t AColumn)
{
    WindowOptions.FreezePoint.Row = ARow;
    WindowOptions.FreezePoint.Column = AColumn;
}

void TSheet::Protect(const QByteArray &APassword) { ProtectWithMode(APassword, kDefaultProtectMode); }

void TSheet::ProtectWithMode(const QByteArray &APassword, uint16_t AProtectMode)
{
    const uint16_t hash = SheetPasswordHash(APassword);
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
    FProtectMode = AProtectMode;
}

namespace {

// A password too long to have been set can never match.
bool passwordMatches(const QByteArray &APassword, uint16_t AHash)
{
    return APassword.size() <= MaxProtectPasswordLength && SheetPasswordHash(APassword) == AHash;
}

}  // namespace

bool TSheet::UnProtect(const QByteArray &APassword)
{
    if (!passwordMatches(APassword, FProtectPasswordHash))
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TSheet::UnProtectWithoutPassword()
{
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
    FProtectMode = kDefaultProtectMode;
}

void TSheet::SaveAsHTML(const QString &AFileName)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectAsHTML(AFileName, rect);
}

void TSheet::SaveToStreamAsHTML(QIODevice &AStream)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectToStreamAsHTML(AStream, rect);
}

void TSheet::SaveRectAsHTML(const QString &AFileName, const TRangeRect &ARect)
{
    TXLSWriterHTML(this).Save(AFileName, ARect);
}

void TSheet::SaveRectToStreamAsHTML(QIODevice &AStream, const TRangeRect &ARect)
{
    TXLSWriterHTML(this).SaveToStream(AStream, ARect);
}

void TSheet::SaveAsTXT(const QString &AFileName, TTXTFileType AFileType, TTXTEncoding AEncoding)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectAsTXT(AFileName, AFileType, rect, AEncoding);
}

void TSheet::SaveToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, TTXTEncoding AEncoding)
{
    TRangeRect rect;
    if (GetUsedRect(rect))
        SaveRectToStreamAsTXT(AStream, AFileType, rect, AEncoding);
}

void TSheet::SaveRectAsTXT(const QString &AFileName, TTXTFileType AFileType, const TRangeRect &ARect,
                           TTXTEncoding AEncoding)
{
    TXLSWriterTXT(this).Save(AFileName, AFileType, ARect, AEncoding);
}

void TSheet::SaveRectToStreamAsTXT(QIODevice &AStream, TTXTFileType AFileType, const TRangeRect &ARect,
                                   TTXTEncoding AEncoding, TTXTFields AFields)
{
    TXLSWriterTXT(this).SaveToStream(AStream, AFileType, ARect, AEncoding, AFields);
}

void TSheet::CopyContentsFrom(const TSheet &ASource)
{
    for (int32_t i = 0; i < ASource.FCells->Count(); ++i) {
        const std::shared_ptr<TCell> source = ASource.FCells->GetItemByIndex(i);
        FCells->GetCell(source->Row(), source->Col())->CopyDataFrom(source.get());
    }
    for (int32_t i = 0; i < ASource.FRows->Count(); ++i) {
        const auto source = std::static_pointer_cast<TRow>(ASource.FRows->GetItemByIndex(i));
        FRows->GetRow(source->Index())->AssignFrom(*source);
    }
    for (int32_t i = 0; i < ASource.FColumns->Count(); ++i) {
        const auto source = std::static_pointer_cast<TColumn>(ASource.FColumns->GetItemByIndex(i));
        FColumns->GetColumn(source->Index())->AssignFrom(*source);
    }
    for (int32_t i = 0; i < ASource.FRanges->RangesCount(); ++i)
        FRanges->Add()->AssignFrom(*ASource.FRanges->GetRange(i));
    FPageSetup->AssignFrom(*ASource.FPageSetup);
    FPageBreaks->AddCellCoords(*ASource.FPageBreaks);
    // Held bytes go with the picture: a picture read from a file has no file
    // name to load them from again.
    for (int32_t i = 0; i < ASource.FImages->Count(); ++i)
        FImages->AddItem(ASource.FImages->GetImage(i)->Clone());
    WindowOptions = ASource.WindowOptions;
}

// ---------------------------------------------------------------------------
// The sheet list

namespace {

constexpr qsizetype kMaxSheetNameLength = 255;

[[noreturn]] void raiseSheetIndexError(int32_t Index)
{
    ERangeError error;
    static_cast<Exception &>(error) = Exception(QStringLiteral("List index (%1) out of bounds !").arg(Index));
    throw error;
}

void checkListIndex(int32_t Index, int32_t Count)
{
    if (Index < 0 || Index >= Count)
        throw EListError(Index);
}

}  // namespace

TSheets::~TSheets() = default;

TSheet *TSheets::GetSheet(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        raiseSheetIndexError(Index);
    return FSheets[size_t(Index)].get();
}

TXLSErrorCode TSheets::ValidateSheetName(const QString &ASheetName, const TSheet *AExcept) const
{
    if (ASheetName.isEmpty() || ASheetName.size() > kMaxSheetNameLength)
        return EXLS_BADSHEETNAMELENGTH;
    if (std::all_of(ASheetName.begin(), ASheetName.end(), [](QChar ch) { return ch.unicode() <= 0x20; }))
        return EXLS_BADSHEETNAME;
    const TSheet *holder = FindByName(ASheetName);
    if (holder && holder != AExcept)
        return EXLS_BADSHEETNAME;
    return EXLS_NOERROR;
}

void TSheets::CheckName(const QString &ASheetName) const
{
    const TXLSErrorCode code = ValidateSheetName(ASheetName);
    if (code != EXLS_NOERROR)
        throw EXLSError(code);
}

void TSheets::Renumber()
{
    for (size_t i = 0; i < FSheets.size(); ++i)
        FSheets[i]->FIndex = int32_t(i);
}

bool TSheets::Holds(const TSheet *ASheet) const
{
    return ASheet->FIndex >= 0 && ASheet->FIndex < Count() && FSheets[size_t(ASheet->FIndex)].get() == ASheet;
}

void TSheets::SheetRenamed(const TSheet *ASheet, const QString &AOldName)
{
    if (!Holds(ASheet))
        return;
    FByName.remove(AOldName);
    FByName.insert(ASheet->Name(), const_cast<TSheet *>(ASheet));
}

TSheet *TSheets::Add(const QString &ASheetName)
{
    CheckName(ASheetName);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->SetName(ASheetName);
    FSheets.push_back(std::move(sheet));
    FSheets.back()->FIndex = Count() - 1;
    FByName.insert(ASheetName, FSheets.back().get());
    return FSheets.back().get();
}

TSheet *TSheets::AddTo(int32_t ADestInd, const QString &ASheetName)
{
    // The destination is checked first, so that a bad one adds nothing.
    checkListIndex(ADestInd, Count() + 1);
    TSheet *sheet = Add(ASheetName);
    Move(Count() - 1, ADestInd);
    return sheet;
}

void TSheets::Move(int32_t ASourceInd, int32_t ADestInd)
{
    checkListIndex(ASourceInd, Count());
    checkListIndex(ADestInd, Count());
    std::unique_ptr<TSheet> sheet = std::move(FSheets[size_t(ASourceInd)]);
    FSheets.erase(FSheets.begin() + ASourceInd);
    FSheets.insert(FSheets.begin() + ADestInd, std::move(sheet));
    Renumber();
}

TSheet *TSheets::Copy(int32_t ASourceInd, int32_t ADestInd, const QString &ANewSheetName)
{
    CheckName(ANewSheetName);
    const TSheet *source = GetSheet(ASourceInd);
    checkListIndex(ADestInd, Count() + 1);
    auto sheet = std::make_unique<TSheet>(FWbk);
    sheet->SetName(ANewSheetName);
    sheet->CopyContentsFrom(*source);
    TSheet *copy = sheet.get();
    FSheets.insert(FSheets.begin() + ADestInd, std::move(sheet));
    Renumber();
    FByName.insert(ANewSheetName, copy);
    return copy;
}

void TSheets::Delete(int32_t Ind)
{
    checkListIndex(Ind, Count());
    FByName.remove(FSheets[size_t(Ind)]->Name());
    FSheets.erase(FSheets.begin() + Ind);
    Renumber();
}

void TSheets::DeleteByName(const QString &ASheetName)
{
    if (TSheet *sheet = FindByName(ASheetName))
        Delete(sheet->Index());
}

void TSheets::Clear()
{
    FByName.clear();
    FSheets.clear();
}

TSheet *TSheets::FindByName(const QString &ASheetName) const { return FByName.value(ASheetName, nullptr); }

// ---------------------------------------------------------------------------
// The workbook

TWorkbook::TWorkbook(int32_t ASheetCount)
    : FFormatStrings(std::make_unique<TFormatStrings>()),
      FFontTable(std::make_unique<TVirtualFontTable>()),
      FXFTable(std::make_unique<TVirtualXFTable>()),
      FLinkTable(std::make_unique<TXLSLinkTable>()),
      FPalette(std::make_unique<TXLPalette>())
{
    LinkTables();
    FCommonWorkbookCellData.Palette = FPalette.get();
    FCommonWorkbookCellData.ProcessingState = psNothing;
    FSheets = std::make_unique<TSheets>(this);
    for (int32_t n = 1; n <= ASheetCount; ++n)
        FSheets->Add(QStringLiteral("Sheet%1").arg(n));
    if (ASheetCount > 0)
        FSheets->GetSheet(0)->SetSelected(true);
}

// The sheets go before the tables their items point into.
TWorkbook::~TWorkbook() { FSheets.reset(); }

void TWorkbook::LinkTables()
{
    FCommonWorkbookCellData.FormatStringsTable = FFormatStrings.get();
    FCommonWorkbookCellData.FontTable = FFontTable.get();
    FCommonWorkbookCellData.XFTable = FXFTable.get();
}

void TWorkbook::Clear()
{
    FSheets = std::make_unique<TSheets>(this);
    FLinkTable->Clear();
    FFormatStrings = std::make_unique<TFormatStrings>();
    FFontTable = std::make_unique<TVirtualFontTable>();
    FXFTable = std::make_unique<TVirtualXFTable>();
    LinkTables();
    UnProtectWithoutPassword();
}

void TWorkbook::Protect(const QByteArray &APassword)
{
    const uint16_t hash = SheetPasswordHash(APassword);
    FProtectPassword = APassword;
    FProtectPasswordHash = hash;
}

bool TWorkbook::UnProtect(const QByteArray &APassword)
{
    if (!passwordMatches(APassword, FProtectPasswordHash))
        return false;
    UnProtectWithoutPassword();
    return true;
}

void TWorkbook::UnProtectWithoutPassword()
{
    FProtectPassword.clear();
    FProtectPasswordHash = 0;
}
