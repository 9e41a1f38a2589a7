#pragma once
// Text of an Excel 97-2003 workbook for the batch converter: every non-empty
// cell of every sheet, trimmed, as one line, row by row, left to right,
// sheet after sheet.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

using TExcelReadProgress = std::function<void(int32_t percent)>;

// Text := the cells, each followed by CR LF. The spreadsheet library's
// errors (a file that is not a workbook, a damaged one) pass through as
// exceptions. The reader must be registered (InstallXLSReader).
void ReadExcelAsText(const QString &FileName, QString &Text, const TExcelReadProgress &Progress = {});

// The number of sheets of the workbook.
int32_t ExcelSheetCount(const QString &FileName);

// The cells of one sheet's used rectangle, one entry per cell (trimmed,
// empty ones left out), with the rectangle's row and column counts (last
// row + 1, last column + 1). An index past the last sheet gives an empty
// list.
QStringList ExcelSheetCells(const QString &FileName, int32_t SheetIndex, int32_t &Rows, int32_t &Columns,
                            const TExcelReadProgress &Progress = {});

// The cells of a sheet exported as tab-separated lines (CR LF between them),
// as one entry per non-empty trimmed piece.
QStringList CellsOfTabbedText(const QString &text, int32_t rows, const TExcelReadProgress &Progress = {});
