// Rows and columns: one code for both kinds through their axis (size unit,
// default size, the cells' coordinate, how cells and ranges follow), the
// format properties that reach every stored cell of a row or column, the
// spans cleared, deleted, inserted, moved and copied, and the columns'
// widths fitted to their texts.
//
// The members of TCustomRowCol, TRow, TColumn, TCustomRowCols, TRows and
// TColumns, declared in XLSWorkbook.h, and TRowColAxis.

#include "spreadsheet/XLSWorkbook_internal.h"

#include "spreadsheet/XLSText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace xlsworkbook;

// Everything in which rows and columns differ, so that TCustomRowCol and TCustomRowCols need no
// branches of their own. Pixels are the common unit; PxToSize and SizeToPx convert to and from the
// axis's own unit, points for rows and characters for columns. Items and their list hold a
// reference to one of the two tables below.
struct TRowColAxis {
    int32_t LastIndex;
    int32_t (*DefaultSizePx)();
    double (*PxToSize)(double);
    double (*SizeToPx)(double);
    uint16_t (*CellIndex)(const TCell &);
    void (*ClearCells)(TCells &, int32_t AFrom, int32_t ATo);
    void (*MoveOrCopyCells)(TCells &, int32_t AFrom, int32_t ATo, int32_t ADest, bool Move);
    void (*ShiftRects)(TRangeRects &, int32_t AFrom, int32_t ATo, int32_t ADest, TRectsLeftBehind);
};

namespace {

// The deepest outline level of a row or column.
constexpr uint8_t kDeepestOutlineLevel = 7;
// The widest a column is fitted to when no bound is given, in pixels.
constexpr int32_t kAutoFitMostWidthPx = 10000;

// The entries are matched to the struct's fields by position. The two conversions have the same
// signature, so swapping them would still compile. AssignFromItem compares the address of the
// table, so each kind must keep a single instance.
const TRowColAxis kRowAxis = {
    kLastRow,
    DefaultRowHeightPx,
    PixelsToPoints,
    PointsToPixels,
    [](const TCell &ACell) { return ACell.Row(); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo) { ACells.ClearCellsRange(AFrom, ATo, 0, kLastColumn); },
    [](TCells &ACells, int32_t AFrom, int32_t ATo, int32_t ADest, bool Move) {
        // The full width is taken and put down at column 0, so cells change their row and keep
        // their column.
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
        // The mirror of the row case: all rows are taken and put down at row 0, so only the column
        // changes.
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

// Restores size, visibility and format, but leaves the outline level and the changed flags alone
// and does not store the item. Without a format table the format index stays as it was.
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
    // The size is kept exactly as given while the pixels are rounded, by default with halves going
    // to the even number: 20.5 becomes 20 and 21.5 becomes 22.
    TakeSize(ASize, int32_t(std::nearbyint(FAxis.SizeToPx(ASize))));
}

void TCustomRowCol::SetSizePx(int32_t ASizePx)
{
    if (ASizePx == FSizePx)
        return;
    TakeSize(FAxis.PxToSize(ASizePx), ASizePx);
}

// Goes through the owning list so that the cells of the row or column are cleared too, not just
// its own settings.
void TCustomRowCol::Clear()
{
    if (auto *items = static_cast<TCustomRowCols *>(Owner()))
        items->ClearItems(FIndex, FIndex);
}

void TCustomRowCol::AssignFromItem(const TCustomRowCol &ASource)
{
    // A row and a column measure size in different units, so copying between them is ignored.
    if (&ASource.FAxis != &FAxis)
        return;
    SetSize(ASource.FSize);
    SetHidden(ASource.Hidden());
    FXFTableIndex = ASource.XFTableIndex();
    // Needed even though the setters above store the item: they return early when the size is the
    // same and nothing is hidden, and the format index is written directly.
    StoreSelf();
}

bool TCustomRowCol::HoldsCell(const TCell &ACell) const { return FAxis.CellIndex(ACell) == FIndex; }

void TCustomRowCol::SetHidden(bool Value)
{
    // Showing what is already visible changes nothing, so it must not mark the item or put a
    // temporary one into the list.
    if (!Value && !FHidden)
        return;
    FHidden = Value;
    FChanged = true;
    StoreSelf();
}

void TCustomRowCol::IncOutlineLevel()
{
    if (FOutlineLevel >= kDeepestOutlineLevel)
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

// Both setters end here, so the two measures of the size and the flags change together.
void TCustomRowCol::TakeSize(double ASize, int32_t ASizePx)
{
    FSize = ASize;
    FSizePx = ASizePx;
    FChanged = true;
    FSizeChanged = true;
    StoreSelf();
}

// Looks through all stored cells of the sheet, so the cost depends on the sheet's cell count and
// not on the length of this row or column. Positions without a stored cell are left alone.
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

// Positions without a stored cell get nothing from these setters; for them the new format exists
// only in the row's or column's own entry.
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

// The border setters take an edge as well as a value, so the macro above does not fit them. The
// edge is set on every stored cell, not just around the outside.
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

// The low byte comes first: 300, or 0x012C, gives 2C 01. The keys serve for lookup and do not sort
// by index, since 256 gives 00 01 and 1 gives 01 00.
QByteArray TCustomRowCols::IndexKey(uint16_t AIndex)
{
    QByteArray key(2, '\0');
    key[0] = char(AIndex & 0xFF);
    key[1] = char(AIndex >> 8);
    return key;
}

// Must build the key the same way as FindItem, or stored items could not be found again.
void TCustomRowCols::GetItemKey(const TCustomXLSItem *AItem, QByteArray &Key) const
{
    Key = IndexKey(static_cast<const TCustomRowCol *>(AItem)->Index());
}

std::shared_ptr<TCustomRowCol> TCustomRowCols::FindItem(int32_t AIndex) const
{
    // Checked before the cast to 16 bits, which would turn 65541 into 5. The row limit serves for
    // columns too; GetColumn applies the narrower one.
    if (AIndex < 0 || AIndex > kLastRow)
        return nullptr;
    return std::static_pointer_cast<TCustomRowCol>(ItemByKey(IndexKey(uint16_t(AIndex))));
}

// Index is the place in the stored list, not a row or column number.
std::shared_ptr<TCustomRowCol> TCustomRowCols::GetItemByIndex(int32_t Index) const
{
    return std::static_pointer_cast<TCustomRowCol>(ItemAt(Index));
}

void TCustomRowCols::DeleteItem(TCustomRowCol *AItem)
{
    // A temporary item is not in the list, so there is nothing to remove.
    if (AItem && AItem->Stored())
        RemoveItem(AItem);
}

// Asking for a row or column does not add it to the list. A new item is held as the temporary one,
// and its setters call StoreSelf once something is really changed.
std::shared_ptr<TCustomRowCol> TCustomRowCols::ItemOrTemporary(uint16_t AIndex)
{
    if (std::shared_ptr<TCustomRowCol> stored = FindItem(AIndex))
        return stored;
    std::shared_ptr<TCustomRowCol> item = NewItem(AIndex);
    SetTmpItem(item);
    return item;
}

// Matching items are reset but stay in the list.
void TCustomRowCols::ResetItems(int32_t AFrom, int32_t ATo)
{
    for (int32_t i = 0; i < Count(); ++i) {
        TCustomRowCol &item = static_cast<TCustomRowCol &>(*FStoredItems[i]);
        if (item.Index() >= AFrom && item.Index() <= ATo)
            item.ResetToDefaults();
    }
}

// Carries the stored settings of a span to ADest, where source and destination may overlap. Items
// are overwritten in place and the leftovers removed at the end, so the positions in remove, done
// and chain stay valid throughout. This relies on newly stored items being placed after the first
// n.
void TCustomRowCols::MoveOrCopyItems(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest)
{
    const int32_t last = FAxis.LastIndex;
    if (ATo < AFrom || AFrom == ADest)
        return;
    const int32_t n = Count();
    if (n == 0)
        return;
    // The sums are made in 64 bits so that a far destination cannot overflow.
    const int64_t delta = int64_t(ADest) - AFrom;
    const int64_t destLast = int64_t(ADest) + ATo - AFrom;
    auto itemAt = [this](int32_t index) { return std::static_pointer_cast<TCustomRowCol>(FStoredItems[index]); };
    auto inSource = [&](int64_t index) { return index >= AFrom && index <= ATo; };
    auto targetOf = [&](const TCustomRowCol &item, int32_t &target) {
        const int64_t t = item.Index() + delta;
        // Whatever would land outside the sheet is dropped.
        if (t < 0 || t > last)
            return false;
        target = int32_t(t);
        return true;
    };

    std::vector<bool> remove(size_t(n), false);
    std::vector<bool> done(size_t(n), false);
    // After a move the destination must look like the source, gaps included. Moving rows 2 to 3 to
    // row 5 marks stored rows 5 and 6; if row 2 is stored and row 3 is not, row 5 is overwritten
    // and unmarked below, and row 6 goes.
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
        // Follows an item to its target as long as that target is itself a stored source item
        // still to be moved. Moving rows 2 to 4 down by one gives the chain 2, 3, 4, which is then
        // written from its end: 4 to 5, 3 to 4, 2 to 3. No item is overwritten before it has been
        // read.
        QList<int32_t> chain{i};
        for (;;) {
            int32_t target = 0;
            if (!targetOf(*itemAt(chain.last()), target))
                break;
            const int32_t next = IndexByKey(IndexKey(uint16_t(target)));
            // A target already done has passed on its settings and may be overwritten, so the
            // chain can stop in front of it.
            if (next < 0 || next >= n || done[size_t(next)] || !inSource(target) || chain.contains(next))
                break;
            chain.append(next);
        }
        int32_t target = 0;
        if (targetOf(*itemAt(chain.last()), target)) {
            const std::shared_ptr<TCustomRowCol> receiver = ItemOrTemporary(uint16_t(target));
            receiver->AssignFromItem(*itemAt(chain.last()));
            // Looked up after the assignment has stored the receiver. Only a position below n
            // existed before and can carry a removal mark.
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
        // The chain's first item has given its settings away and received none. If a later chain
        // writes to it, the mark is taken off again.
        if (Move)
            remove[size_t(chain.first())] = true;
    }
    if (std::find(remove.begin(), remove.end(), true) != remove.end())
        RemoveItemsAt(std::move(remove));
}

// Resets the stored settings of the span and empties its cells. Nothing moves, and ranges are not
// touched.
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
    // When the span reaches the last index nothing lies beyond it to move in, and this clearing is
    // the whole effect.
    ClearItems(AFrom, ATo);
    // Deleting rows 3 to 4 moves everything from row 5 onwards to row 3.
    MoveOrCopy(ATo + 1, FAxis.LastIndex, true, AFrom, TRectsLeftBehind::ClosedUp);
}

void TCustomRowCols::InsertItems(int32_t AAfter, int32_t ACount)
{
    if (ACount <= 0)
        return;
    // With AAfter 4 and ACount 2, rows from 5 on move to 7, leaving 5 and 6 free. AAfter of -1
    // inserts before the first one.
    MoveOrCopy(AAfter + 1, FAxis.LastIndex, true, AAfter + ACount + 1, TRectsLeftBehind::ClosedUp);
}

// Settings go first, then cells, then the sheet's ranges. A copy leaves the ranges where they are,
// and a list without a sheet handles its settings alone.
void TCustomRowCols::MoveOrCopy(int32_t AFrom, int32_t ATo, bool Move, int32_t ADest, TRectsLeftBehind ALeftBehind)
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
        // Remembered because UnMergeCells clears the flag. The unmerging must come before the
        // shift, as it works on the range's present rectangles; merging again afterwards marks the
        // cells at the new place.
        const bool wasMerged = range->Merged();
        if (wasMerged)
            range->UnMergeCells();
        FAxis.ShiftRects(*range, AFrom, ATo, ADest, ALeftBehind);
        if (wasMerged)
            range->MergeCells();
    }
}

TRows::TRows(TSheet *AOwner) : TCustomRowCols(AOwner, kRowAxis) {}

// Lets the shared code create the right kind of item, which is what makes the static casts in
// GetRow and FindRow valid.
std::shared_ptr<TCustomRowCol> TRows::NewItem(uint16_t AIndex)
{
    return std::make_shared<TRow>(this, AIndex, FCommonWorkbookCellData);
}

// An index outside the sheet raises here, while FindRow returns null both for that and for a row
// that is not stored.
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

// Sets each column to its widest measured text, which can narrow it as well as widen it. Only
// stored cells within the inclusive bounds count, and a column without any measured text keeps its
// width.
void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t ATopRow, int32_t ABottomRow,
                       int32_t AMaxWidthPx)
{
    TSheet *sheet = Sheet();
    PCommonWorkbookCellData data = FCommonWorkbookCellData;
    if (!sheet || !data || !data->FontTable)
        return;
    // A width of 0 means that nothing was measured for the column.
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
        // Text that wraps can flow onto more lines, so it does not widen its column: at a width of
        // 64 pixels a wrapped text of 200 is ignored, while one of 50 counts.
        if (cell->Wrap() && width > currentWidth[size_t(col)])
            width = 0;
        // The text of a merged cell may spread over several columns, so it says nothing about the
        // width of one.
        if (cell->Merged())
            width = 0;
        if (width > 0) {
            width = std::min(width, AMaxWidthPx);
            newWidth[size_t(col)] = std::max(newWidth[size_t(col)], width);
        }
    }
    // Widths are set after all cells are measured. GetColumn is called just for columns with a new
    // width, so the others are not added to the list.
    for (int32_t i = 0; i <= kLastColumn; ++i) {
        if (newWidth[size_t(i)] > 0)
            GetColumn(i)->SetWidthPx(newWidth[size_t(i)]);
    }
}

void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn, int32_t AMaxWidthPx)
{
    AutoFit(ALeftColumn, ARightColumn, 0, kLastRow, AMaxWidthPx);
}

void TColumns::AutoFit(int32_t ALeftColumn, int32_t ARightColumn) { AutoFit(ALeftColumn, ARightColumn, kAutoFitMostWidthPx); }

void TColumns::AutoFit() { AutoFit(0, kLastColumn); }
