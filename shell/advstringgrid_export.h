#pragma once
// The results grid's exports: plain text, XML, rich text and an Excel
// 97-2003 workbook of what the grid shows, with the save-as dialog in front
// and the offer to open the saved file after. Every cell text comes from the
// grid's list, as painting gets it; nothing is cached.
//
// Rows are grid rows throughout (the dialog's row_list): header-line rows
// never go out as cells; text and rich text take the header lines once at
// the top when "include headings" is ticked. Each target is written whole or
// not at all, and nothing else is written beside it.

#include "shell/advstringgridcellhandleru.h"
#include "shell/saveasdlgfeb2012.h"

#include <QString>

#include <functional>

// The program's one save-as dialog (made on first use, owned by the grid).
TSaveAsTxtDlgFeb2012 &SaveAsDialog(TMVAdvStringGrid &grid);
// The save-as dialog when one was made already, else null (never makes it).
TSaveAsTxtDlgFeb2012 *ExistingSaveAsDialog();
// Runs the dialog modally and gives its result; tests put their own in.
extern std::function<int(TSaveAsTxtDlgFeb2012 &dialog)> RunSaveAsDialog;
// Opens a saved file in the desktop's program for it; tests put their own in.
extern std::function<bool(const QString &fileName)> OpenSavedFile;

// True when the user confirmed and the chosen folder can be written.
bool GotSaveAsChoices(TMVAdvStringGrid &grid, int defaultFormat);
// Each writes one file from the dialog's choices; false (reported to the
// user) when nothing could be written.
bool SaveToTXT(TMVAdvStringGrid &grid, const QString &Filename);
bool SaveToXML(TMVAdvStringGrid &grid, const QString &Filename);
bool SaveToRTF(TMVAdvStringGrid &grid, const QString &Filename);
bool SaveToXLS(TMVAdvStringGrid &grid, const QString &Filename);
// The workbook export over explicit bounds (grid columns and grid rows).
bool SaveToExcel(TMVAdvStringGrid &grid, const QString &Filename, int startcol, int endcol, int startrow,
                 int endrow, bool include_headers, bool include_numbers);
bool SaveToExcel(TMVAdvStringGrid &grid, const QString &Filename);

// One cell's font and colours as exports and printing use them.
void CellCanvasSettings(TMVAdvStringGrid &grid, int ACol, int ARow, TCanvasSettings &settings);
// "<page number>" becomes "page / total" when page is above 0.
QString ExpandHeaderFooterText(const QString &text, int page, int total);

bool AskViewSavedFile(QWidget *form, const QString &text1, const QString &text2);
void OfferToViewSavedFile(QWidget *form, const QString &filename, const QString &extra);

// A text that any file format can hold: unpaired surrogates and characters
// XML cannot carry become U+FFFD.
QString ExportSafeText(const QString &text);
// A sheet name spreadsheet programs accept: no [ ] : * ? / \, at most 31.
QString SafeSheetName(const QString &name);
