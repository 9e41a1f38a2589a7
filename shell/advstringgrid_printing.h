#pragma once
// Printing what the results grid shows, and drawing one page of it for the
// print preview.
//
// The rows are cut into pages by their heights scaled to the printer
// (ComputePageSizes); a page is drawn with its header, its rows from the
// first printed column on as far as the page width allows, and its footer
// (OutputAPage). The same drawing goes to the printer (output mode 4, in
// printer pixels) and to the preview window's picture (output mode 5, in
// preview pixels from the record's millimetres).
//
// Each grid's printing state (its printer record, the page count, the
// pages and rows chosen, the preview window and its page handler) lives in
// a TGridPrintState made on first use and freed with the grid.

#include "core/work_MV_base.h"
#include "outside/mdef.h"
#include "shell/advstringgridcellhandleru.h"
#include "shell/advstringgridcellhandlerprintpreview.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// The pages and rows of one print job.
struct TMVPrintChoice {
    int32_t first_page = 0;  // page of the selection's top row
    int32_t last_page = 0;   // page of the selection's bottom row
    int32_t desired_start_page = 0;
    int32_t desired_end_page = 0;
    TGridRect Selection;  // the columns and grid rows to print
};

// The grid's answer to the preview window's page commands: 256 next page,
// 257 previous page, 258 draw the page again, 259 print. It acts only while
// the preview window's cell handler is this handler.
class TPreviewHandler : public TBaseHandler {
public:
    explicit TPreviewHandler(TMVAdvStringGrid &aPatrao) : patrao_(aPatrao) {}
    void PageCommand(int code) override;

private:
    TMVAdvStringGrid &patrao_;
};

class TGridPrintState : public QObject {
public:
    explicit TGridPrintState(TMVAdvStringGrid &grid);
    ~TGridPrintState() override;

    TMVPrinter_rec fPrintInfo;
    int32_t print_total_pages = 0;
    TMVPrintChoice print_choice;
    bool fprint_preview_row_col_done = false;
    // Set while a print job or a preview page is under way: the yields of
    // the page drawing must not start another.
    bool busy = false;
    TPreviewHandler PreviewHandler;
    // The preview window, made on the first preview and kept (freed before
    // the handler it calls).
    std::unique_ptr<TMVFormPrintPreview> APrintPreviewForm;
};

// The grid's printing state (made on first use, a child of the grid).
TGridPrintState &GridPrintState(TMVAdvStringGrid &grid);

// Points the grid's print and preview commands at OfferToPrint and
// PrintPreview, where its owner has not set them.
void InstallGridPrinting(TMVAdvStringGrid &grid);

// What the print dialog is asked to offer, and what the user chose.
struct TPrintDialogRequest {
    QString title;
    int minPage = 1;
    int maxPage = 1;
    int fromPage = 1;
    int toPage = 1;
    // The answers: the range kind, the pages chosen (1-based) and the name
    // of the printer chosen.
    enum TRange { AllPages, Selection, PageRange } range = PageRange;
    QString printerName;
};
// Shows the print dialog for the printer; true when the user pressed OK.
// Tests put their own in.
extern std::function<bool(QPrinter &printer, TPrintDialogRequest &request)> RunPrintDialog;
// Asks whether so many pages are to be printed; tests put their own in.
extern std::function<bool(const QString &question)> ConfirmPrintNPages;

// The title of the print dialog for a page count.
QString PrintDialogTitle(int pages);
// A format text with the page count as its one argument: shown as a number
// whether the text takes it as an integer or a floating-point value.
QString FormatPageCount(const QString &text, int pages);

// A screen length in printer pixels: round(n x the record's scale).
int ScaleToPrinter(TMVAdvStringGrid &grid, int n);
// A row's height plus the grid line width, scaled on the printer.
int OutputRowHeight(TMVAdvStringGrid &grid, TMVoutput where_to, int ARow);
// Cuts the grid rows into pages (page_starts_at_line, print_total_pages,
// current_page, print_choice).
void ComputePageSizes(TMVAdvStringGrid &grid);
// Shows the print dialog and prints the pages chosen.
void OfferToPrint(TMVAdvStringGrid &grid);
// Draws the current page into the preview window and shows it.
void PrintPreview(TMVAdvStringGrid &grid);
// Draws page number (0-based) on the canvas in the grid's output mode.
void OutputAPage(TMVAdvStringGrid &grid, QPainter &ACanvas, int number, bool PrintSelectionOnly);
void PrintHeaderOrFooter(TMVAdvStringGrid &grid, QPainter &ACanvas, const QString &AString, int &last_y,
                         int page_number, int print_total_pages, bool is_a_header);
// Draws grid row ARow from column gauche on and lowers droite to the first
// column that did not fit.
void PrintOneRow(TMVAdvStringGrid &grid, QPainter &ACanvas, TMVoutput where_to, int ARow, int gauche, int &droite,
                 int &last_y);
