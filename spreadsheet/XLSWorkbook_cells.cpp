// Cells: a cell's value and its tagged extras (formula, hyperlink, rich
// format), the formats a new cell takes from its row and column, and the
// sheet's cell lookups, clearing and block moves and copies.
//
// TCell's members, and TCells's lookups (FindCell, GetCell,
// GetItemByIndex), clearing (DeleteCell, ClearCellsRange) and block moves
// (MoveCellsRange to ShiftMergedRanges, with TCellBlock), declared in
// XLSWorkbook.h. The packed table itself is XLSWorkbook_cell_store.cpp's.

#include "spreadsheet/XLSWorkbook_internal.h"

#include "spreadsheet/XLSText.h"

#include <array>
#include <memory>
#include <vector>

using namespace xlsworkbook;

namespace {

// A date given to a cell still of the general format (position 0) turns it
// to the built-in mm/dd/yy, at position 13 of the format strings.
constexpr int32_t kGeneralFormatPosition = 0;
constexpr int32_t kDateFormatPosition = 13;
// The font colour a cell given a link takes: blue.
constexpr TXLColorIndex kLinkFontColor = 5;

// The edges are listed one by one because a row's or column's four borders can differ, and reading
// them through xlBorderAll gives a fixed neutral value instead of theirs.
constexpr std::array<TCellBorderIndex, 4> kEdges = {xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom};

// Raises and lowers a list's store guard around one operation, putting back
// whatever it was.
class TPreventStores {
public:
    // The earlier state is remembered so that guards can nest: an inner one ending leaves the
    // outer one's block in force.
    explicit TPreventStores(TCustomXLSItems &AItems) : FItems(AItems), FWas(AItems.PreventStoreItems())
    {
        FItems.SetPreventStoreItems(true);
    }
    // The destructor also runs when a setter throws, so a failed operation cannot leave the list
    // refusing stores. The list must outlive the guard.
    ~TPreventStores() { FItems.SetPreventStoreItems(FWas); }
    TPreventStores(const TPreventStores &) = delete;
    TPreventStores &operator=(const TPreventStores &) = delete;

private:
    TCustomXLSItems &FItems;
    bool FWas;
};

}  // namespace

// ---------------------------------------------------------------------------
// TCell

TCell::TCell(TCells *AOwner, uint16_t ARow, uint16_t ACol, PCommonWorkbookCellData ACommonCellData)
    : TCustomXLSItem(AOwner, ACommonCellData)
{
    // The position is held in 16 bits, which exactly fits the last row, 65535. GetCell checks both
    // numbers before narrowing them.
    FData.Row = ARow;
    FData.Col = ACol;
}

// A stored cell's handle reports to its list when it goes, so the list can take back what was
// changed through it. A temporary cell has nothing to hand back, and a cell whose list is already
// destroyed gets null from Cells() and is simply dropped.
TCell::~TCell()
{
    if (!FStored)
        return;
    if (TCells *cells = Cells())
        cells->HandleReleased(this);
}

// The cast holds because the constructor accepts no owner type but TCells. The result is null once
// the list is gone, so callers test it.
TCells *TCell::Cells() const { return static_cast<TCells *>(Owner()); }

// StringData packs several extras into one byte string, each under a one-letter tag: F formula, H
// hyperlink, L hyperlink type, R rich format. This changes the data alone; storing the cell is
// left to the caller.
void TCell::SetTag(char ATag, const QByteArray &AValue)
{
    FData.StringData = SetPropertyValue(FData.StringData, QByteArray(1, ATag), AValue);
}

QByteArray TCell::Tag(char ATag) const { return GetPropertyValue(FData.StringData, QByteArray(1, ATag)); }

// Both refusals come before anything is changed, so a throw leaves the value and format as they
// were. A text of 65535 characters is accepted and one of 65536 is refused.
void TCell::SetValue(const TCellValue &AValue)
{
    const uint16_t type = AValue.VarType();
    // An error value read from a file (#N/A ...) is kept; any other value
    // of the error type is refused.
    if (!acceptedCellValueType(type) && !AValue.IsError())
        throw EXLSError(EXLS_BADCELLVALUE);
    if (AValue.IsString() && AValue.TextLength() > kMaxCellText)
        throw EXLSError(EXLS_BADCELLVALUE);
    // This must run before the assignment, since it looks at the old value's type. A first date in
    // a cell with format 0 moves it to format 13; a date replacing a date, or one put in a cell
    // with another format, leaves the format alone.
    if (type == varDate && FData.Value.VarType() != varDate && FormatStringIndex() == kGeneralFormatPosition)
        SetFormatStringIndex(kDateFormatPosition);
    // The type is compared as well as the value, so a change of kind is written even if the two
    // values compare equal.
    if (type != FData.Value.VarType() || AValue != FData.Value)
        FData.Value = AValue;
    // A null value does not by itself turn a temporary cell into a stored one.
    if (!FData.Value.IsNull())
        StoreSelf();
}

// Without a format table the value is formatted under index 0. Otherwise the format's own text is
// passed on when the workbook came from a file or the format is a user one; in the remaining cases
// the text is left empty and the built-in index alone decides.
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

// Giving the same link again returns early, so a font changed since then is not turned blue and
// underlined a second time.
void TCell::SetHyperlink(const QString &AHyperlink)
{
    const QByteArray bytes = WideToRawBytes(AHyperlink);
    if (bytes == Tag('H'))
        return;
    SetTag('H', bytes);
    SetFontColorIndex(kLinkFontColor);
    SetFontUnderline(true);
    // The link's text becomes the value just for an empty cell; a cell showing "Home" keeps it.
    if (FData.Value.IsEmpty())
        SetValue(TCellValue(AHyperlink));
    // The setters above store the cell when they change something. This call covers a cell whose
    // font was already blue and underlined and which already had a value.
    StoreSelf();
}

TCellHyperlinkType TCell::HyperlinkType() const
{
    const QByteArray tag = Tag('L');
    if (tag.isEmpty())
        return hltAuto;
    // The byte is read unsigned, so 0xFF becomes 255 and fails the range test instead of passing
    // it as -1. Missing and unknown codes both read as hltAuto.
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

// Clearing takes the whole cell out of the list, its format included. For a temporary cell
// DeleteCell returns at once.
void TCell::Clear()
{
    if (TCells *cells = Cells())
        cells->DeleteCell(this);
}

// Value, extras and format are taken over, but not the position. The format is copied as a table
// index, so both cells must use the same XF table. The target is stored if the source was; a null
// source changes nothing.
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

// Gives a new cell its starting format. If the row or the column has the default format, the
// other's index is taken whole; if neither has, the two are merged property by property, with the
// row's value winning unless it is neutral. A row with red text and a column with a grey
// background thus give a cell with both.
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

    // The setters below store the cell on a change, and merely asking for a cell must not add it
    // to the sheet, so storing is held off until the merge is done.
    const TPreventStores guard(*cells);
    // Neither pointer can be null here: a missing row or column counted as the default format and
    // led to a return above.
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
    // These flags have no neutral value apart from false, so they are combined: a row without bold
    // does not cancel a bold column.
    SetWrap(r.Wrap() || c.Wrap());
    SetFontBold(r.FontBold() || c.FontBold());
    SetFontItalic(r.FontItalic() || c.FontItalic());
    SetFontUnderline(r.FontUnderline() || c.FontUnderline());
    SetFontStrikeOut(r.FontStrikeOut() || c.FontStrikeOut());
    // The neutral font values are the default font's.
    const TFontData defaultFont;
    const QString name = r.FontName();
    SetFontName(name != GetFontDataName(defaultFont) ? name : c.FontName());
    const TXLColorIndex fontColour = r.FontColorIndex();
    SetFontColorIndex(fontColour != kWindowTextColor ? fontColour : c.FontColorIndex());
    SetFontHeight(r.FontHeight() != defaultFont.Height ? r.FontHeight() : c.FontHeight());
}

// ---------------------------------------------------------------------------
// TCells: lookups, clearing and block moves

std::shared_ptr<TCell> TCells::FindCell(int32_t ARow, int32_t ACol) const
{
    if (!IsValidRow(ARow) || !IsValidColumn(ACol))
        return nullptr;
    const int32_t index = IndexAt(ARow, ACol);
    return index >= 0 ? const_cast<TCells *>(this)->MakeHandle(index) : nullptr;
}

// Gives the stored cell or makes a temporary one, which joins the sheet when a setter stores it.
std::shared_ptr<TCell> TCells::GetCell(int32_t ARow, int32_t ACol)
{
    if (!IsValidRow(ARow) || !IsValidColumn(ACol))
        throw EXLSError(EXLS_BADROWCOL);
    if (std::shared_ptr<TCell> stored = FindCell(ARow, ACol))
        return stored;
    auto cell = std::make_shared<TCell>(this, uint16_t(ARow), uint16_t(ACol), FCommonWorkbookCellData);
    // While a file is being read, the new cell keeps the default format index from its constructor
    // and takes nothing from its row or column.
    if (!FCommonWorkbookCellData || FCommonWorkbookCellData->ProcessingState != psReading)
        cell->InheritRowColFormat();
    // The list's single temporary slot now holds this cell, replacing the one before.
    SetTmpItem(cell);
    return cell;
}

std::shared_ptr<TCell> TCells::GetItemByIndex(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        raiseListIndexError(Index);
    return const_cast<TCells *>(this)->MakeHandle(Index);
}

// Null, temporary and foreign cells are ignored, so a call for a cell not in this table is
// harmless.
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

// The bounds are inclusive, and reversed ones match nothing. The matches are marked first and
// removed in one go, so the indexes stay valid during the scan.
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

struct TCells::TCellBlock {
    int32_t Top;
    int32_t Bottom;
    int32_t Left;
    int32_t Right;
    // The shift is kept in 64 bits so that neither the subtraction nor a target sum can overflow.
    int64_t RowDelta;
    int64_t ColumnDelta;
    // In storing order, as the table stood when the block was made.
    std::vector<std::shared_ptr<TCell>> Handles;

    int32_t Count() const { return int32_t(Handles.size()); }
    TCell &At(int32_t AIndex) const { return *Handles[size_t(AIndex)]; }
    bool InSource(const TCell &ACell) const
    {
        return ACell.Row() >= Top && ACell.Row() <= Bottom && ACell.Col() >= Left && ACell.Col() <= Right;
    }
    // The target of a source cell, when it lies on the sheet.
    bool TargetOf(const TCell &ACell, int32_t &ARow, int32_t &AColumn) const
    {
        // With a shift of 10, row 65530 would land on 65540, past 65535, so false is returned and
        // the two outputs stay untouched.
        const int64_t r = ACell.Row() + RowDelta;
        const int64_t c = ACell.Col() + ColumnDelta;
        if (r < 0 || r > kLastRow || c < 0 || c > kLastColumn)
            return false;
        ARow = int32_t(r);
        AColumn = int32_t(c);
        return true;
    }
};

void TCells::MoveOrCopyCellsRange(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                                  int32_t ADestTopRow, int32_t ADestLeftColumn, bool UpdateMerged, bool Move)
{
    // An empty or reversed block, or one already at its destination, leaves cells and merged
    // ranges alone.
    if (ABottomRow < ATopRow || ARightColumn < ALeftColumn || (ADestTopRow == ATopRow && ADestLeftColumn == ALeftColumn))
        return;
    TCellBlock block{ATopRow, ABottomRow, ALeftColumn, ARightColumn, int64_t(ADestTopRow) - ATopRow,
                     int64_t(ADestLeftColumn) - ALeftColumn, std::vector<std::shared_ptr<TCell>>(size_t(Count()))};
    // Every cell is held by a handle while positions and values change
    // through them; each writes itself back when let go.
    for (int32_t i = 0; i < block.Count(); ++i)
        block.Handles[size_t(i)] = MakeHandle(i);
    if (Move)
        MoveBlockCells(block);
    else
        CopyBlockCells(block);
    // The handles are let go before the merged ranges are handled, so that the cells' changes are
    // back in the table by then.
    block.Handles.clear();

    if (!UpdateMerged || !Sheet())
        return;
    ShiftMergedRanges(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, Move);
}

// Cells lying in the target but outside the block are removed, then the block's cells get new
// positions. Moving rows 0 to 2 down by one drops a cell in row 3, while those in rows 1 and 2
// move on to 2 and 3. Blank source positions also clear their targets.
void TCells::MoveBlockCells(TCellBlock &ABlock)
{
    const int32_t n = ABlock.Count();
    const int64_t destTop = ABlock.Top + ABlock.RowDelta;
    const int64_t destBottom = ABlock.Bottom + ABlock.RowDelta;
    const int64_t destLeft = ABlock.Left + ABlock.ColumnDelta;
    const int64_t destRight = ABlock.Right + ABlock.ColumnDelta;
    std::vector<bool> remove(size_t(n), false);
    // This pass must finish before positions change: a cell already moved would look like a
    // foreign cell in the target and be removed.
    for (int32_t i = 0; i < n; ++i) {
        const TCell &cell = ABlock.At(i);
        if (!ABlock.InSource(cell) && cell.Row() >= destTop && cell.Row() <= destBottom && cell.Col() >= destLeft
            && cell.Col() <= destRight)
            remove[size_t(i)] = true;
    }
    for (int32_t i = 0; i < n; ++i) {
        TCell &cell = ABlock.At(i);
        if (!ABlock.InSource(cell))
            continue;
        int32_t row = 0, column = 0;
        if (ABlock.TargetOf(cell, row, column)) {
            cell.FData.Row = uint16_t(row);
            cell.FData.Col = uint16_t(column);
            // Handle i was made from table entry i, so the two are changed together and agree when
            // the handle is let go.
            FPacked[size_t(i)].Row = uint16_t(row);
            FPacked[size_t(i)].Col = uint16_t(column);
        } else {
            // A cell pushed off the sheet is dropped.
            remove[size_t(i)] = true;
        }
    }
    // Positions changed in place: the index is rebuilt whole.
    RemoveAt(remove);
}

// However the block and its target overlap, no cell is overwritten before
// it is read: a source cell whose target holds another source cell starts a
// chain, followed from target to target, that is copied from its end back.
void TCells::CopyBlockCells(TCellBlock &ABlock)
{
    const int32_t n = ABlock.Count();
    std::vector<bool> done(size_t(n), false);
    for (int32_t i = 0; i < n; ++i) {
        if (done[size_t(i)] || !ABlock.InSource(ABlock.At(i)))
            continue;
        // With cells in rows 0 to 2 copied one row down, the chain is 0, 1, 2. Row 2 is copied to
        // row 3 first, then row 1 to 2, then row 0 to 1.
        QList<int32_t> chain{i};
        for (;;) {
            int32_t row = 0, column = 0;
            if (!ABlock.TargetOf(ABlock.At(chain.last()), row, column))
                break;
            const int32_t next = IndexAt(row, column);
            // A target already done has been copied onward itself, so it ends the chain and may be
            // overwritten.
            if (next < 0 || next >= n || done[size_t(next)] || !ABlock.InSource(ABlock.At(next))
                || chain.contains(next))
                break;
            chain.append(next);
        }
        QList<std::shared_ptr<TCell>> cells;
        for (int32_t index : chain)
            cells.append(ABlock.Handles[size_t(index)]);
        int32_t row = 0, column = 0;
        // The chain's last cell has its target outside the chain, so that cell is fetched or
        // created here. If the target is off the sheet, the copy is skipped.
        if (ABlock.TargetOf(*cells.last(), row, column))
            GetCell(row, column)->CopyDataFrom(cells.last().get());
        for (qsizetype k = cells.size() - 2; k >= 0; --k)
            cells[k + 1]->CopyDataFrom(cells[k].get());
        for (int32_t index : chain)
            done[size_t(index)] = true;
    }
}

void TCells::ShiftMergedRanges(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                               int32_t ADestTopRow, int32_t ADestLeftColumn, bool Move)
{
    TRanges *ranges = Sheet()->Ranges();
    for (int32_t i = 0; i < ranges->RangesCount(); ++i) {
        TRange *range = ranges->GetRange(i);
        if (!range->Merged())
            continue;
        range->InternalShift(ATopRow, ABottomRow, ALeftColumn, ARightColumn, ADestTopRow, ADestLeftColumn, Move);
        // The range is merged again after each shift, so that its cells match its new bounds.
        range->MergeCells();
    }
}
