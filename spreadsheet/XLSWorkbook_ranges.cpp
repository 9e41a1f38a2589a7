// Ranges: rectangles of a sheet named, merged, cleared or given a value, a
// format or borders in one step, and a sheet's list of them.
//
// TRange's and TRanges's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook.h"

#include "outside/rtl_exceptions.h"

#include <unordered_map>

// A range is a list of rectangles tied to a sheet, and its setters pass values and formats on to
// the cells under them. The sheet may be null: the cell operations then do nothing, and colours
// are matched against the default palette.
TRange::TRange(TSheet *ASheet) : FSheet(ASheet) {}

// The new range belongs to the caller and is in no sheet's list; TRanges::AddFromA1Ref is the way
// to get a listed one.
std::unique_ptr<TRange> TRange::CreateFromA1Ref(TSheet *ASheet, const QByteArray &ARangeA1Ref)
{
    const std::unique_ptr<TRangeRects> rects = RangeListFromText(ARangeA1Ref);
    auto range = std::make_unique<TRange>(ASheet);
    range->AddRangeRects(*rects);
    return range;
}

// The check comes before the assignment, so a refused name leaves the old one in place.
void TRange::SetName(const QString &AName)
{
    if (AName.contains(QLatin1Char(' ')))
        throw EXLSError::CreateFmt(EXLS_INVALIDNAME, {AName});
    FName = AName;
}

// The sheet is not taken over, so the rectangles now apply to this range's own sheet. The merged
// flag is copied without marking any cells; MergeCells does that.
void TRange::AssignFrom(const TRange &ASource)
{
    FName = ASource.FName;
    FMerged = ASource.FMerged;
    AddRangeRects(ASource);
}

TCells *TRange::Cells() const { return FSheet ? FSheet->Cells() : nullptr; }

// Goes through the rectangles in order, each row by row. A cell lying in two rectangles is visited
// twice. When Visit returns false the whole walk ends, not just the current rectangle.
void TRange::ForEachPosition(const std::function<bool(int32_t, int32_t, const TRangeRect &)> &Visit) const
{
    for (int32_t i = 0; i < RectsCount(); ++i) {
        TRangeRect rect;
        GetRect(i, rect);
        // A reversed rectangle counts as empty.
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

// Reaches every position of the range, whether or not a cell is stored there, so the cost grows
// with the area: A1:C2 makes six calls.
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

// In a merged range only the first position takes the content: for a merged B2:C3 that is B2,
// while the same range unmerged fills all four cells.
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

// Clears block by block and ignores merging. The rectangles, the name and the merged flag stay as
// they are.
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

// Every cell gets the same formula text; nothing here shifts its references from cell to cell.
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

// Formats go through ForEachCell and not ForValueCells, so a merged range formats all its cells
// although its value sits in the first. Value can be captured by reference because the walk ends
// before the setter returns.
#define TEXTWORK_RANGE_SETTER(Setter, Type)                                  \
    void TRange::Setter(Type Value)                                          \
    {                                                                        \
        ForEachCell([&Value](TCell &cell) { cell.Setter(Value); });          \
    }

// An entry needs a TCell setter of the same name that accepts the type.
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
    // Maps a format index before the change to the index after it. The first cell with a given
    // format goes through SetMerged, and the others with that format take its result directly: if
    // index 15 became 22 once, later cells at 15 are simply set to 22.
    std::unordered_map<int32_t, int32_t> formatGiven;
    ForEachCell([&formatGiven, AValue](TCell &cell) {
        // Read before SetMerged, which may give the cell another index.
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

// The range's flag steers where values go, while the cells carry the merging in their formats; the
// two must change together.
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
    // Without a workbook palette the nearest default colour is used.
    if (!data || !data->Palette)
        return NearestDefaultColorIndex(AColor);
    return data->Palette->ColorToXLSColorIndex(AColor);
}

// Each rectangle gets its own outline, even where two touch. For B2:D4 eight cells are marked and
// C3 is skipped; a corner gets two edges, and a one-cell rectangle all four.
void TRange::BordersOutline(TXLColorIndex AColorIndex, TXLBorderStyle AStyle)
{
    TCells *cells = Cells();
    if (!cells)
        return;
    ForEachPosition([&](int32_t row, int32_t column, const TRangeRect &rect) {
        const bool top = row == rect.RowFrom, bottom = row == rect.RowTo;
        const bool left = column == rect.ColumnFrom, right = column == rect.ColumnTo;
        // Inner cells are passed over before GetCell, so they are not even fetched.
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

// The colour is turned into a palette index once, and the border stores that index, not the RGB
// value.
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
    // Values beyond xlBorderAll must stop here, since the loop below would treat them as a bottom
    // edge.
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
        // A side edge fixes the column and runs down the rows: the right edge of B2:D4 marks D2,
        // D3 and D4. Top and bottom fix the row instead.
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

// The new range has no rectangles yet, so setters have no effect until the caller adds some. The
// list keeps ownership.
TRange *TRanges::Add()
{
    FItems.push_back(std::make_unique<TRange>(FSheet));
    return FItems.back().get();
}

TRange *TRanges::AddFromA1Ref(const QByteArray &ARangeA1Ref)
{
    // Parsed before the list is touched, so an exception from a bad reference leaves no half-made
    // range behind.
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
