/*
 * Maps grid rows and columns to a sheet number and a position on that sheet, then fetches cells
 * and columns from the workbook. The same spread has to go into SheetCountOf and SheetOfCell,
 * since the sheet numbers depend on its block counts. No sheets are added here: the workbook must
 * already hold them, or the lookups return null.
 */
#include "shell/excel_utils.h"

#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"

#include <algorithm>

namespace {
constexpr int32_t MaxRowsPerSheet = 65536;

// The lower bound keeps later divisions from dividing by zero; the upper one keeps a row on its
// sheet within uint16_t.
int32_t SafeRowsPerSheet(int32_t rows) { return std::clamp(rows, int32_t(1), MaxRowsPerSheet); }
}  // namespace

TSheetSpread SheetSpreadFor(int32_t lastRow, int32_t lastColumn, int32_t rowsPerSheet)
{
    TSheetSpread spread;
    spread.RowsPerSheet = SafeRowsPerSheet(rowsPerSheet);
    // The last row is 0-based, hence the + 1: with 65534 rows per sheet, last row 65533 gives one
    // block and 65534 gives two.
    spread.RowBlocks = std::max(int32_t(0), lastRow) / spread.RowsPerSheet + 1;
    spread.ColumnBlocks = std::max(int32_t(0), lastColumn) / WorkbookColumnsPerSheet + 1;
    return spread;
}

int32_t SheetCountOf(const TSheetSpread &spread)
{
    const int32_t r = std::max(int32_t(1), spread.RowBlocks);
    const int32_t c = std::max(int32_t(1), spread.ColumnBlocks);
    return std::max(r, c) + (r - 1) * (c - 1);
}

int32_t SheetOfCell(int32_t &row, int32_t &column, const TSheetSpread &spread)
{
    const int32_t rowsPerSheet = SafeRowsPerSheet(spread.RowsPerSheet);
    const int32_t rowBlock = std::max(int32_t(0), row) / rowsPerSheet;
    const int32_t columnBlock = std::max(int32_t(0), column) / WorkbookColumnsPerSheet;
    row = std::max(int32_t(0), row) % rowsPerSheet;
    column = std::max(int32_t(0), column) % WorkbookColumnsPerSheet;
    if (rowBlock == 0 || columnBlock == 0)
        return std::max(rowBlock, columnBlock);
    // Both limits passed: the pair's own sheet, after the single-limit ones.
    const int32_t r = std::max(spread.RowBlocks, rowBlock + 1);
    const int32_t c = std::max(spread.ColumnBlocks, columnBlock + 1);
    // With r = 3 and c = 2, pair (1, 1) gets 3 + 0 + 0 = 3 and pair (2, 1) gets 3 + 1 + 0 = 4, the
    // last of the 5 sheets SheetCountOf reports.
    return std::max(r, c) + (rowBlock - 1) * (c - 1) + (columnBlock - 1);
}

std::shared_ptr<TCell> SpreadWorkbookCell(int32_t row, int32_t column, const TSheetSpread &spread,
                                          TXLSFile &workbook)
{
    const int32_t sheet = SheetOfCell(row, column, spread);
    TSheets *sheets = workbook.Workbook()->Sheets();
    if (sheet < 0 || sheet >= sheets->Count())
        return nullptr;
    // The casts lose nothing: SheetOfCell has reduced the row to at most 65535 and the column to
    // at most 255.
    return sheets->GetSheet(sheet)->Cells()->GetCell(uint16_t(row), uint16_t(column));
}

std::shared_ptr<TCell> WorkbookCellAt(int kind, int32_t row, int32_t column, TXLSFile &workbook,
                                      const TSheetSpread &spread)
{
    if (kind != 1)
        return SpreadWorkbookCell(row, column, spread, workbook);
    TSheets *sheets = workbook.Workbook()->Sheets();
    if (sheets->Count() == 0 || row < 0 || row >= MaxRowsPerSheet || column < 0
        || column >= WorkbookColumnsPerSheet)
        return nullptr;
    return sheets->GetSheet(sheets->Count() - 1)->Cells()->GetCell(row, column);
}

std::shared_ptr<TColumn> WorkbookColumnAt(int32_t sheet, int32_t column, TXLSFile &workbook)
{
    TSheets *sheets = workbook.Workbook()->Sheets();
    if (sheet < 0 || sheet >= sheets->Count() || column < 0 || column >= WorkbookColumnsPerSheet)
        return nullptr;
    return sheets->GetSheet(sheet)->Columns()->GetColumn(column);
}
