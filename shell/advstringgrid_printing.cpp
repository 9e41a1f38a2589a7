/*
 * Splits a grid's rows into pages and draws them on the current printer or in a preview window.
 * ComputePageSizes turns row heights into a list of page starts, OutputAPage draws one page of
 * that list, and PrintOneRow sets a row's cells side by side. A print state kept per grid carries
 * the printer record, the page choice and the preview window between these steps, while the grid's
 * output mode decides which coordinates apply. The record must therefore be filled, the pages
 * computed and the mode set before a page is drawn. Printing and preview share one busy flag, so
 * neither starts while the other runs.
 */
#include "shell/advstringgrid_printing.h"

#include "outside/generalruntime_const.h"
#include "outside/mingenok.h"
#include "outside/mvelin_error_dlgs_1.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/sysutils_format.h"
#include "shell/advstringgrid_export.h"
#include "shell/printutilities.h"
#include "shell/rtl_and_ltr_painting.h"
#include "shell/saveasdlgfeb2012.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

// Held in a variable so that another dialog can take its place; the print command treats an empty
// one like a cancel. The request is changed only after the user accepts.
std::function<bool(QPrinter &printer, TPrintDialogRequest &request)> RunPrintDialog =
    [](QPrinter &printer, TPrintDialogRequest &request) {
        QPrintDialog dialog(&printer);
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection
                          | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
        dialog.setMinMax(request.minPage, request.maxPage);
        dialog.setFromTo(request.fromPage, request.toPage);
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setWindowTitle(request.title);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        switch (dialog.printRange()) {
        case QAbstractPrintDialog::Selection: request.range = TPrintDialogRequest::Selection; break;
        case QAbstractPrintDialog::PageRange: request.range = TPrintDialogRequest::PageRange; break;
        // Whatever is neither a selection nor a page range counts as all pages.
        default: request.range = TPrintDialogRequest::AllPages; break;
        }
        request.fromPage = dialog.fromPage();
        request.toPage = dialog.toPage();
        // Printing into a file keeps the printer the pages were laid out for.
        if (printer.outputFormat() == QPrinter::NativeFormat)
            request.printerName = printer.printerName();
        return true;
    };

std::function<bool(const QString &question)> ConfirmPrintNPages = [](const QString &question) {
    return AreYouSureYouWantTo(question, 0);
};

namespace {

// The lines between cells are one screen pixel wide when the grid shows them.
int gridLineWidth(const TMVAdvStringGrid &grid) { return grid.showGrid() ? 1 : 0; }

// A millimetre length in preview pixels.
int mmToPreview(const TMVPrinter_rec &rec, int32_t mm)
{
    return MillimetresToPixels(mm, rec.preview_pixels_per_inch);
}

// Control characters would show as boxes or break the one line of text.
QString printableLine(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char(' ');
    return text;
}

// The output mode for one print job or preview page, screen again after it
// whatever happens, and the grid repainted.
class TPrintModeScope {
public:
    TPrintModeScope(TMVAdvStringGrid &grid, TMVoutput mode) : grid_(grid) { grid_.SetOutputMode(mode); }
    ~TPrintModeScope()
    {
        grid_.SetOutputMode(OutputToScreen);
        grid_.RefreshGrid();
    }
    // A copy would put the mode back and repaint a second time when its own life ends.
    TPrintModeScope(const TPrintModeScope &) = delete;
    TPrintModeScope &operator=(const TPrintModeScope &) = delete;

private:
    TMVAdvStringGrid &grid_;
};

// The record from the owner when it was never filled, then checked: a record
// the owner could not give (or gave zeroed) is filled from the printer.
void TakePrinterInfo(TMVAdvStringGrid &grid, TGridPrintState &state)
{
    if (state.fPrintInfo.filled == 0 && grid.On_GetPrinterInfo)
        state.fPrintInfo = grid.On_GetPrinterInfo(&grid);
    FillPrinterInfoWhenNeeded(state.fPrintInfo);
}

}  // namespace

// ---------------------------------------------------------------- state

TGridPrintState::TGridPrintState(TMVAdvStringGrid &grid) : QObject(&grid), PreviewHandler(grid) {}

TGridPrintState::~TGridPrintState() = default;

// The state is looked up among the grid's child objects. The first call for a grid finds none and
// creates it with the grid as its parent, which then owns and deletes it, so callers hold only a
// reference.
TGridPrintState &GridPrintState(TMVAdvStringGrid &grid)
{
    for (QObject *child : grid.children())
        if (auto *state = dynamic_cast<TGridPrintState *>(child))
            return *state;
    return *new TGridPrintState(grid);
}

void InstallGridPrinting(TMVAdvStringGrid &grid)
{
    // A handler that is already set stays in place, so calling this twice changes nothing.
    if (!grid.On_OfferToPrint)
        grid.On_OfferToPrint = [](TMVAdvStringGrid *Sender) { OfferToPrint(*Sender); };
    if (!grid.On_PrintPreview)
        grid.On_PrintPreview = [](TMVAdvStringGrid *Sender) { PrintPreview(*Sender); };
}

void TPreviewHandler::PageCommand(int code)
{
    TGridPrintState &state = GridPrintState(patrao_);
    // Commands count only while a preview window exists and reports to this handler.
    if (!state.APrintPreviewForm || state.APrintPreviewForm->CellHandler != this)
        return;
    switch (code) {
    case RedrawPage: PrintPreview(patrao_); return;
    case PrintPages: OfferToPrint(patrao_); return;
    case NextPage:
        // Pages count from zero here: with three pages, index 2 is the last and stays.
        if (patrao_.current_page < state.print_total_pages - 1)
            ++patrao_.current_page;
        break;
    case PreviousPage:
        if (patrao_.current_page > 0)
            --patrao_.current_page;
        break;
    default: break;
    }
    // The page follows the current row: put it on the page's first row that
    // can be selected, then draw that page.
    const int start = patrao_.page_starts_at_line.value(patrao_.current_page, 0);
    // PrintPreview works the current page out again from the current row, so a changed page number
    // alone would be lost. A page that starts at row 40 selects row 40; page 0 starts at row 0 and
    // selects row 1, or the first row below the fixed ones if that is further down.
    const int top = std::max({1, patrao_.FixedRows(), start});
    patrao_.SetTopRow(top);
    patrao_.SelectACell(patrao_.CurrentCol(), top);
    PrintPreview(patrao_);
}

// ---------------------------------------------------------------- texts

QString FormatPageCount(const QString &text, int pages)
{
    // The count is first offered as a floating-point number, for texts whose placeholder wants
    // one. Only when Format reports failure is it passed as an integer, and the outcome of that
    // second try is not checked.
    bool ok = true;
    const QString asFloat = Format(text, {double(pages)}, FormatSettings(), &ok);
    if (ok)
        return asFloat;
    return Format(text, {pages}, FormatSettings(), nullptr);
}

QString PrintDialogTitle(int pages)
{
    // Ten pages still get the plain title and eleven the warning, the same limit above which
    // printing all pages asks for confirmation.
    return FormatPageCount(pages <= 10 ? QString(MVAllPagesEqualsNPagesToPrint)
                                       : QString(MVBewareAllPagesEqualsNPagesToPrint),
                           pages);
}

// ---------------------------------------------------------------- geometry

int ScaleToPrinter(TMVAdvStringGrid &grid, int n)
{
    const float scale = GridPrintState(grid).fPrintInfo.scale;
    // The negated test also catches NaN, which fails any comparison. Without a usable scale the
    // length stays as it is; with a scale of 1.4, 22 becomes 30.8 and is rounded to 31.
    if (!(scale > 0) || !std::isfinite(scale))
        return n;
    return int(std::lround(double(n) * double(scale)));
}

int OutputRowHeight(TMVAdvStringGrid &grid, TMVoutput where_to, int ARow)
{
    // The grid line is added before scaling, as ComputePageSizes does too, so that the height
    // counted equals the height drawn. Scaled apart, 21 and 1 at 1.4 would give 29 + 1 = 30
    // instead of 31.
    const int h = grid.RowHeights(ARow) + gridLineWidth(grid);
    return where_to == OutputToPrinter ? ScaleToPrinter(grid, h) : h;
}

// Fills page_starts_at_line with the first row of each page and then the row count as a closing
// entry, so that page n runs from entry n up to, but not including, entry n + 1. On the way it
// notes which pages hold the current row and both ends of the selection. Heights are scaled to the
// printer even for the preview, so both break at the same rows.
void ComputePageSizes(TMVAdvStringGrid &grid)
{
    TGridPrintState &state = GridPrintState(grid);
    FillPrinterInfoWhenNeeded(state.fPrintInfo);
    const TMVPrinter_rec &info = state.fPrintInfo;
    const int line = gridLineWidth(grid);

    grid.page_starts_at_line.clear();
    const int h0 = grid.RowHeights(0) + line;
    state.print_choice = TMVPrintChoice();
    state.print_choice.Selection = grid.SelectionRect();
    state.print_total_pages = 0;

    int running = 0;
    // A new page begins with part of its height already spent: twice the height of row 0 for a
    // header and once for a footer. With both shown and a scaled row 0 of 20 pixels, 60 are gone
    // before the first row.
    auto PageBreak = [&](int row) {
        grid.page_starts_at_line.append(row);
        ++state.print_total_pages;
        running = 0;
        if (info.footer_shown)
            running += ScaleToPrinter(grid, h0);
        if (info.header_shown)
            running += ScaleToPrinter(grid, 2 * h0);
    };

    PageBreak(0);
    const int rows = grid.RowCount();
    const int currentRow = grid.CurrentRow();
    const TGridRect &selection = state.print_choice.Selection;
    for (int r = 0; r < rows; ++r) {
        MyYieldProcess();
        const int scaled = ScaleToPrinter(grid, grid.RowHeights(r) + line);
        running += scaled;
        // A row taller than a whole page stays on the page it opens.
        if (running > info.rows_height && grid.page_starts_at_line.last() < r) {
            // The row that did not fit is counted again, because PageBreak has reset the sum. With
            // 60 reserved, rows of 20 and room for 100, rows 0 and 1 fill the page exactly; row 2
            // would make 120, so it opens the next page, which then stands at 80.
            PageBreak(r);
            running += scaled;
        }
        // These tests must follow the break test, so that a row opening a page is credited to the
        // new page. The total already includes the page being filled, hence the minus one.
        if (r == selection.Top)
            state.print_choice.first_page = state.print_total_pages - 1;
        if (r == currentRow)
            grid.current_page = state.print_total_pages - 1;
        if (r == selection.Bottom)
            state.print_choice.last_page = state.print_total_pages - 1;
    }
    // The closing entry is counted like a page, and the decrement below takes it off again. Five
    // rows in the example above give the entries 0, 2, 4, 5 and a total of 4, then 3. With no rows
    // and neither header nor footer there is no closing entry and the total ends at 0.
    if (running > 0)
        PageBreak(rows);
    --state.print_total_pages;
    // When no row matched the current one, the page number is left from an earlier layout and may
    // lie past the new end. The inner max keeps the upper bound from falling to -1 when there are
    // no pages.
    grid.current_page = std::clamp(grid.current_page, 0, std::max(0, state.print_total_pages - 1));
    // Starting at the current page lets the preview's page pass the start test in OutputAPage. A
    // print job overwrites both values after its dialog.
    state.print_choice.desired_start_page = grid.current_page;
    state.print_choice.desired_end_page = grid.current_page;
}

// ---------------------------------------------------------------- drawing

void PrintHeaderOrFooter(TMVAdvStringGrid &grid, QPainter &ACanvas, const QString &AString, int &last_y,
                         int page_number, int print_total_pages, bool is_a_header)
{
    const TMVPrinter_rec &info = GridPrintState(grid).fPrintInfo;
    TCanvasSettings settings;
    if (is_a_header) {
        settings = grid.GridFontSettings();
        settings.fontcolour = clBlack;
        settings.fontstyle |= 2;
    } else {
        settings = grid.FixedFontSettings();
        settings.fontstyle &= uint8_t(~2);
    }
    ApplyCanvasSettings(ACanvas, settings);
    const QString text =
        printableLine(ExpandHeaderFooterText(FormattedWithDateStr(AString), page_number, print_total_pages));
    // Measured for the canvas's own device, since the same font has other pixel sizes at a
    // printer's resolution than on the screen.
    const QFontMetrics metrics(ACanvas.font(), ACanvas.device());
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();

    QPoint at;
    bool drawn = true;
    if (grid.OutputMode() == OutputToPrinter) {
        // A header starts at the left edge and at last_y. A footer ignores last_y and is pushed
        // into the bottom right corner: 300 wide and 40 high, with edges at 4800 and 6600, it
        // starts at 4500 and 6560.
        at = is_a_header ? QPoint(info.printable_px[0], last_y)
                         : QPoint(info.printable_px[2] - width, info.printable_px[3] - height);
    } else if (grid.OutputMode() == OutputToPrintPreview) {
        at = is_a_header ? QPoint(mmToPreview(info, info.printable_mm[0]), last_y)
                         : QPoint(mmToPreview(info, info.printable_mm[2]) - width,
                                  mmToPreview(info, info.printable_mm[3]) - height);
    } else {
        drawn = false;
    }
    if (drawn) {
        // The point is the text's top-left corner, as a plain text-out has it.
        ACanvas.setPen(ToQColor(settings.fontcolour));
        ACanvas.drawText(QPoint(at.x(), at.y() + metrics.ascent()), text);
    }
    // Moves down two text lines even if nothing was drawn; after a header this leaves a gap above
    // the first row.
    last_y += 2 * height;
}

namespace {

// The save-as choices decide once the dialog exists: column 0 goes with
// "include numbers", the others with the chosen columns; before that, the
// visible columns are printed.
bool columnTakesPart(const TMVAdvStringGrid &grid, const TSaveAsTxtDlgFeb2012 *dialog, int col)
{
    if (dialog)
        return col == 0 ? dialog->ExportSettings.include_numbers != 0
                        : dialog->ExportSettings.column_list.contains(col);
    // A column with no entry in the header list counts as hidden.
    return col < grid.grid_headers.size() && grid.grid_headers.at(col).Visible != 0;
}

// The left edge a row starts at and the right edge it may not pass, in the
// canvas's pixels: the printable area on the printer and in the preview.
void rowEdges(const TMVPrinter_rec &info, TMVoutput where_to, int &x, int &limit)
{
    x = 0;
    // In other modes the limit is so large that columns are not cut off for lack of room.
    limit = INT32_MAX;
    if (where_to == OutputToPrinter) {
        x = info.printable_px[0];
        limit = info.printable_px[2];
    } else if (where_to == OutputToPrintPreview) {
        x = mmToPreview(info, info.printable_mm[0]);
        limit = mmToPreview(info, info.printable_mm[2]);
    }
}

// The cell's right and bottom grid lines, in the style's grid line colour.
void drawCellGridLines(TMVAdvStringGrid &grid, QPainter &ACanvas, const QRect &rect, bool onPrinter)
{
    ACanvas.save();
    QStyleOption option;
    option.initFrom(&grid);
    const QColor lineColour =
        QColor::fromRgba(uint(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &grid)));
    QPen pen(lineColour);
    // A scale below one half would round the width to 0.
    pen.setWidth(onPrinter ? std::max(1, ScaleToPrinter(grid, 1)) : 1);
    ACanvas.setPen(pen);
    // QRect's right and bottom are the last pixels inside the cell, so in the preview the line
    // falls on the pixel that was added to the cell's size. A cell at 0 with width 21 has its line
    // at 20, and the next cell starts at 21.
    ACanvas.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    ACanvas.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    ACanvas.restore();
}

}  // namespace

void PrintOneRow(TMVAdvStringGrid &grid, QPainter &ACanvas, TMVoutput where_to, int ARow, int gauche, int &droite,
                 int &last_y)
{
    TGridPrintState &state = GridPrintState(grid);
    const TSaveAsTxtDlgFeb2012 *dialog = ExistingSaveAsDialog();
    // Column 0 leads the row even when the range starts further right, unless the save-as dialog
    // exists and has the numbers switched off.
    const int first = (!dialog || dialog->ExportSettings.include_numbers) ? 0 : gauche;
    const int line = gridLineWidth(grid);
    const bool onPrinter = where_to == OutputToPrinter;
    int x = 0, limit = 0;
    rowEdges(state.fPrintInfo, where_to, x, limit);
    const int y = last_y;
    // Advanced before anything is drawn, so that the early return below still leaves the next row
    // in its place.
    last_y += OutputRowHeight(grid, where_to, ARow);

    const bool headerLine = grid.IsHeaderStringRow(ARow);
    const int columns = grid.ColCount();
    // After column 0 the loop jumps straight to gauche: for gauche 3 and droite 5 it visits 0, 3,
    // 4, 5.
    for (int col = first; col <= droite && col < columns; col = (col == 0 && gauche > 0) ? gauche : col + 1) {
        MyYieldProcess();
        if (col < 0 || !columnTakesPart(grid, dialog, col))
            continue;
        int w = grid.ColWidths(col) + line;
        int h = grid.RowHeights(ARow) + line;
        if (onPrinter) {
            w = ScaleToPrinter(grid, w);
            h = ScaleToPrinter(grid, h);
        }
        if (x + w > limit) {
            // This column and the ones after it do not fit the page: no row
            // of the page shows them.
            if (where_to == OutputToPrintPreview) {
                ACanvas.save();
                ACanvas.setPen(QPen(ToQColor(clPurple)));
                ACanvas.drawLine(limit, y, limit, y + h);
                ACanvas.restore();
            }
            // The caller passes the selection's right edge by reference, so this limit also holds
            // for later rows and pages. It is set to this column and not the one before, so that
            // in the preview the following rows reach it again and continue the purple line.
            droite = col;
            return;
        }
        const QRect rect(x, y, w, h);
        TCanvasSettings settings;
        CellCanvasSettings(grid, col, ARow, settings);
        ApplyCanvasSettings(ACanvas, settings);
        grid.DrawOneCell(ACanvas, rect, false, ARow, col);
        if (!headerLine) {
            // PrintPreview reads this flag for its window title. Column 0 alone does not set it,
            // so a page showing nothing but that column counts as empty.
            if (col > 0)
                state.fprint_preview_row_col_done = true;
            if (line > 0)
                drawCellGridLines(grid, ACanvas, rect, onPrinter);
        }
        x += w;
    }
}

void OutputAPage(TMVAdvStringGrid &grid, QPainter &ACanvas, int number, bool PrintSelectionOnly)
{
    TGridPrintState &state = GridPrintState(grid);
    // The closing entry is not a page of its own: with entries 0, 2, 4, 5 the valid numbers are 0
    // to 2.
    if (number < 0 || number >= grid.page_starts_at_line.size() - 1 || !grid.CurrentMVList)
        return;
    // Refreshed before the rows are drawn, because the choice of visible columns reads
    // grid_headers.
    grid.GetGridHeaders(grid._CurrentListType(), grid.grid_headers, grid.CurrentMVList);
    const TMVPrinter_rec &info = state.fPrintInfo;
    const TMVoutput mode = grid.OutputMode();
    int last_y = mode == 4 ? info.printable_px[1] : mode == 5 ? mmToPreview(info, info.printable_mm[1]) : 0;
    // The print job calls this for each page from 0 on; pages before the chosen start draw nothing
    // and use no paper, since the return comes before newPage.
    if (number < state.print_choice.desired_start_page)
        return;

    const QString header = HeaderText(info);
    if (info.header_shown && !header.isEmpty())
        PrintHeaderOrFooter(grid, ACanvas, header, last_y, number + 1, state.print_total_pages, true);

    TMVPrintChoice &choice = state.print_choice;
    const int from = grid.page_starts_at_line.at(number);
    const int to = std::min(grid.page_starts_at_line.at(number + 1), grid.RowCount());
    for (int row = from; row < to; ++row) {
        MyYieldProcess();
        if (PrintSelectionOnly) {
            // Rows outside the selection do not move last_y, so the selected rows of a page close
            // up at its top.
            if (row >= choice.Selection.Top && row <= choice.Selection.Bottom)
                PrintOneRow(grid, ACanvas, 4, row, choice.Selection.Left, choice.Selection.Right, last_y);
        } else {
            PrintOneRow(grid, ACanvas, mode, row, choice.Selection.Left, choice.Selection.Right, last_y);
        }
    }

    const QString footer = FooterText(info);
    if (info.footer_shown && !footer.isEmpty())
        PrintHeaderOrFooter(grid, ACanvas, footer, last_y, number + 1, state.print_total_pages, false);

    // The last chosen page is left out, as another newPage would add a blank sheet. The cast gives
    // null for a device without pages, and then nothing happens.
    if (mode == 4 && number != choice.desired_end_page)
        if (auto *paged = dynamic_cast<QPagedPaintDevice *>(ACanvas.device()))
            paged->newPage();
}

// ---------------------------------------------------------------- commands

namespace {

// The print dialog and the print job; true when the user chose another
// printer, whose pages the preview then lays out.
bool PrintChosenPages(TMVAdvStringGrid &grid, TGridPrintState &state)
{
    // Puts the grid back to screen output on every return below, whether the job was printed,
    // declined or failed.
    TPrintModeScope scope(grid, 0);

    QPrinter &printer = CurrentPrinter();
    const QString printerBefore = CurrentPrinterName();
    TakePrinterInfo(grid, state);
    // The page is laid out for the printer the job goes to.
    printer.setPageOrientation(state.fPrintInfo.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    ApplyRecordMargins(state.fPrintInfo);
    // Runs before the dialog, whose title and page limits need the page count.
    ComputePageSizes(grid);

    const int pages = state.print_total_pages;
    TPrintDialogRequest request;
    request.title = PrintDialogTitle(pages);
    request.minPage = 1;
    request.maxPage = std::max(1, pages);
    // The dialog counts pages from one, the grid from zero.
    request.fromPage = request.toPage = grid.current_page + 1;
    request.range = TPrintDialogRequest::PageRange;
    request.printerName = printerBefore;
    if (!RunPrintDialog || !RunPrintDialog(printer, request))
        return false;
    // The pages were laid out for the former printer, so nothing is printed; the caller shows the
    // preview for the new one instead.
    if (request.printerName != printerBefore)
        return true;

    TMVPrintChoice &choice = state.print_choice;
    // ComputePageSizes stored the grid's selection here. OutputAPage takes its left and right
    // columns from this rectangle even when it prints whole pages, so it is widened to all
    // columns.
    choice.Selection.Left = 0;
    choice.Selection.Right = grid.ColCount() - 1;
    bool selectionOnly = false;
    switch (request.range) {
    case TPrintDialogRequest::AllPages:
        choice.desired_start_page = 0;
        choice.desired_end_page = pages - 1;
        // An empty confirm function counts as a refusal.
        if (pages > 10 && !(ConfirmPrintNPages && ConfirmPrintNPages(FormatPageCount(MVPrintNPages, pages))))
            return false;
        break;
    case TPrintDialogRequest::Selection:
        // Undoes the widening above and prints only the pages on which the selection begins and
        // ends, with those between.
        choice.Selection = grid.SelectionRect();
        choice.desired_start_page = choice.first_page;
        choice.desired_end_page = choice.last_page;
        selectionOnly = true;
        break;
    case TPrintDialogRequest::PageRange:
        // Turned into zero-based pages that exist, with the end never before the start. Of five
        // pages, 4 to 9 becomes 3 to 4, and 4 to 2 becomes 3 to 3.
        choice.desired_start_page = std::clamp(request.fromPage - 1, 0, std::max(0, pages - 1));
        choice.desired_end_page = std::clamp(request.toPage - 1, choice.desired_start_page, std::max(0, pages - 1));
        break;
    }

    if (!CurrentPrinterCanPrint()) {
        NotifyMessage(TNoticeKind::Warning, QString(), MVNoPrinterInstalled);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (printer.outputFormat() == QPrinter::PdfFormat)
            FailedToSave(printer.outputFileName());
        else
            NotifyMessage(TNoticeKind::Error, QString(), MVNoPrinterInstalled);
        return false;
    }
    // OutputAPage takes the mode from the grid, so it has to be set before the first page.
    grid.SetOutputMode(OutputToPrinter);
    try {
        for (int number = 0; number <= choice.desired_end_page; ++number)
            OutputAPage(grid, painter, number, selectionOnly);
        painter.end();
    } catch (...) {
        // An exception while drawing ends here: the job is aborted, the painter closed, and the
        // caller sees the same result as after a finished job.
        printer.abort();
        painter.end();
    }
    return false;
}

}  // namespace

void OfferToPrint(TMVAdvStringGrid &grid)
{
    TGridPrintState &state = GridPrintState(grid);
    bool anotherPrinter = false;
    {
        // The inner block releases the busy flag before the preview is called. With the flag still
        // held, PrintPreview would return at once and the newly chosen printer would get no
        // preview.
        TReentryGuard guard(state.busy);
        if (!guard.entered())
            return;
        anotherPrinter = PrintChosenPages(grid, state);
    }
    if (anotherPrinter)
        PrintPreview(grid);
}

void PrintPreview(TMVAdvStringGrid &grid)
{
    TGridPrintState &state = GridPrintState(grid);
    TReentryGuard guard(state.busy);
    if (!guard.entered())
        return;
    TPrintModeScope scope(grid, 0);

    TakePrinterInfo(grid, state);
    if (!state.APrintPreviewForm) {
        TMVAdvStringGrid *owner = &grid;
        // The window is made once and reused. It works on the state's own printer record through a
        // pointer, and the state owns the window, so the record must stay where it is as long as
        // the window exists.
        state.APrintPreviewForm = std::make_unique<TMVFormPrintPreview>(
            nullptr, &state.fPrintInfo, [owner](TMVFormPrintPreview *, TMVPrinter_rec *info) {
                if (owner->SetPrinterInfo && info)
                    owner->SetPrinterInfo(owner, *info);
            });
    }
    TMVFormPrintPreview &form = *state.APrintPreviewForm;
    form.CellHandler = &state.PreviewHandler;
    form.ClearMetaFile();

    // Set before the page is drawn, so that OutputAPage and the header and footer use preview
    // coordinates.
    grid.SetOutputMode(OutputToPrintPreview);
    state.fprint_preview_row_col_done = false;
    ComputePageSizes(grid);

    QPainter *canvas = form.BeginMetaFileCanvas();
    if (canvas) {
        form.PrepareBlankPage();
        // The whole width is offered, and PrintOneRow lowers the right edge if the columns do not
        // fit.
        state.print_choice.Selection.Left = 0;
        state.print_choice.Selection.Right = grid.ColCount() - 1;
        OutputAPage(grid, *canvas, grid.current_page, false);
    }
    form.SaveToAStream();
    grid.SetOutputMode(OutputToScreen);
    form.show();
    form.update();
    // The flag was cleared before drawing, so it tells whether this page put a cell beyond column
    // 0 on the canvas; if not, the title says that the preview is empty.
    form.setWindowTitle(state.fprint_preview_row_col_done ? form.PrinterAndOrientation()
                                                          : QString(MVEmptyPrintPreview));
}
