#pragma once
// The workbook cell locator: spreads a grid that has more rows or columns
// than one worksheet holds over several sheets of a workbook.
//
// A sheet holds 256 columns and a given number of rows. A cell beyond the
// row limit only goes to sheet "row block"; beyond the column limit only to
// sheet "column block"; a cell beyond both goes to a sheet of its own for
// that (row block, column block) pair, numbered after all the others, so no
// two cells of the grid ever share one workbook cell.

#include <cstdint>
#include <memory>

class TCell;
class TColumn;
class TXLSFile;

inline constexpr int32_t WorkbookColumnsPerSheet = 256;

// How many row blocks and column blocks a grid needs.
struct TSheetSpread {
    int32_t RowsPerSheet = 65534;
    int32_t RowBlocks = 1;
    int32_t ColumnBlocks = 1;
};

// The spread for a grid whose last workbook row and column are given.
TSheetSpread SheetSpreadFor(int32_t lastRow, int32_t lastColumn, int32_t rowsPerSheet);
// How many sheets the spread needs.
int32_t SheetCountOf(const TSheetSpread &spread);

// The sheet of a cell; row and column become the cell's row and column on
// that sheet. Rows and columns are 0-based.
int32_t SheetOfCell(int32_t &row, int32_t &column, const TSheetSpread &spread);

// The cell (made when absent) where the locator puts (row, column); null
// when that sheet does not exist.
std::shared_ptr<TCell> SpreadWorkbookCell(int32_t row, int32_t column, const TSheetSpread &spread,
                                          TXLSFile &workbook);
// kind 1: the cell at row and column of the workbook's last sheet, as they
// are; any other kind: SpreadWorkbookCell. Null where no such cell can be.
std::shared_ptr<TCell> WorkbookCellAt(int kind, int32_t row, int32_t column, TXLSFile &workbook,
                                      const TSheetSpread &spread);
// The column object (made when absent) of a sheet; null when the sheet or
// column does not exist.
std::shared_ptr<TColumn> WorkbookColumnAt(int32_t sheet, int32_t column, TXLSFile &workbook);
