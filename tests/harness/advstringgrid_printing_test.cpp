// Printing the results grid, driven through the grid harness: the page
// cutting, the print dialog as a user answers it, the pages printed to a
// PDF file and read back with pdfinfo and pdftotext, and the preview page.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/generalruntime_const.h"
#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "shell/advstringgrid_printing.h"
#include "shell/printutilities.h"
#include "tests/testsupport/testsupport.h"

#include <QFile>
#include <QImage>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Failure comes back as text in angle brackets instead of an exception or a test failure. The
// caller's own check then fails, and where it prints the text the tool's error output shows up in
// the message. A tool that takes longer than 60 seconds counts as failed.
QString RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString &pdf)
{
    // A missing PDF makes pdfinfo fail, its failure text has no page count to match, and the
    // result is -1. Comparing the count with the expected pages therefore also proves that the
    // file was written.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The words of one page (1-based), as pdftotext reads them.
QStringList PdfWords(const QString &pdf, int page)
{
    // The same number for -f and -l limits the output to one page, -layout keeps the cells of a
    // grid row on one text line, and the final "-" sends the text to standard output, where
    // RunTool picks it up.
    const QString text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                                           QStringLiteral("-l"), QString::number(page),
                                                           QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Tests look words up whole, so a cell holding several words is found only by its single
    // words. Phrases need PdfText, which joins the words with one space whatever the gaps on the
    // page were.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString PdfText(const QString &pdf, int page) { return PdfWords(pdf, page).join(QLatin1Char(' ')); }

// Each word of page 1 with its box in points (x min, y min, x max, y max).
std::multimap<QString, QRectF> PdfWordBoxes(const QString &pdf)
{
    // With -bbox the tool writes one word element for each word, with coordinates in points
    // counted from the top left of the page, so a larger y is further down.
    const QString html = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                           QStringLiteral("1"), QStringLiteral("-l"),
                                                           QStringLiteral("1"), pdf, QStringLiteral("-")});
    std::multimap<QString, QRectF> boxes;
    // The captured text stays as the HTML has it, entities included, so the words looked up should
    // be free of characters that HTML escapes.
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // A multimap, because the same word may stand on the page several times; a test that needs
        // a single place checks the count first.
        boxes.emplace(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                            QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    }
    return boxes;
}

// An inch is 25.4 mm or 72 points, so the 15 mm margin is about 42.5 points and the A4 width of
// 210 mm about 595.3.
double MmToPt(double mm) { return mm / 25.4 * 72.0; }

class PrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The printer is reached by reference and is not part of the fixture, so file name, paper
        // and orientation are set here rather than taken as an earlier test left them. The
        // expected positions count on A4 portrait.
        QPrinter &printer = CurrentPrinter();
        printer.setOutputFileName(QString());
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Both hooks live outside the fixture and the replacements capture this, so TearDown must
        // put the saved ones back before the fixture is gone.
        savedDialog = RunPrintDialog;
        savedConfirm = ConfirmPrintNPages;
        // The request is copied before answer changes it, so asked holds what the printing code
        // offered, not what the user chose: a test that prints pages 3 to 5 still finds fromPage 1
        // there. An empty answer stands for Cancel.
        RunPrintDialog = [this](QPrinter &printer, TPrintDialogRequest &request) {
            asked.append(request);
            if (!printTo.isEmpty())
                printer.setOutputFileName(printTo);
            if (!answer)
                return false;
            return answer(request);
        };
        ConfirmPrintNPages = [this](const QString &question) {
            questions << question;
            return confirm;
        };
        // The record is read when the grid asks for it, so a test can still change the header,
        // footer or margins in owners up to the first print or preview.
        Grid().On_GetPrinterInfo = [this](TMVAdvStringGrid *) {
            ++ownerAsked;
            return owners;
        };
        // Fifteen millimetres on all sides put the right edge of the print at 195 mm and the
        // bottom edge at 282 mm on A4, which the position checks rely on.
        SetPrinterSizesToMargins(15, 15, 15, 15, pmMillimetres, owners);
        EvenRows(40);
    }
    void TearDown() override
    {
        RunPrintDialog = savedDialog;
        ConfirmPrintNPages = savedConfirm;
        CurrentPrinter().setOutputFileName(QString());
    }

    TMVAdvStringGrid &Grid() { return win.Grid(); }
    TGridPrintState &State() { return GridPrintState(Grid()); }
    // The record the grid prints with, by reference. Assigning owners to it skips the question to
    // the owner, so ownerAsked does not rise.
    TMVPrinter_rec &Info() { return State().fPrintInfo; }

    // Every row as high; row 0 too unless told.
    void EvenRows(int height, int row0 = -1)
    {
        for (int r = 0; r < Grid().RowCount(); ++r)
            Grid().SetRowHeights(r, r == 0 && row0 > 0 ? row0 : height);
    }
    // Makes the list as long as `pages` pages of the owner's record.
    void MakePages(int pages)
    {
        // The first pass uses 200 entries only to learn how many rows fit on a page; the second
        // sizes the list to fill the wanted pages exactly. The header and footer flags in owners
        // change the rows per page, so set them before calling this.
        win.List().SetEntries(200);
        win.Bind();
        EvenRows(40);
        Info() = owners;
        ComputePageSizes(Grid());
        // The second start is the number of rows on page one, as the first page starts at row 0.
        // value() gives 0 if there is no such entry, which the next check catches.
        const int perPage = Grid().page_starts_at_line.value(1);
        ASSERT_GT(perPage, 1);
        // The rows besides the entries: header lines and the heading row.
        const int extraRows = Grid().RowCount() - 200;
        // If 25 rows fit on a page and there is one heading row, 10 pages need 250 rows and so 249
        // entries.
        win.List().SetEntries(perPage * pages - extraRows);
        win.Bind();
        // Binding again changes the number of rows, so the heights have to be evened out again
        // before the pages are computed.
        EvenRows(40);
        Info() = owners;
        ComputePageSizes(Grid());
        ASSERT_EQ(State().print_total_pages, pages);
        // Emptied again, so that the next print has to ask the owner for its record, as it would
        // on first use.
        Info() = TMVPrinter_rec();
    }
    // Selects grid rows top..bottom of one column.
    void SelectRows(int top, int bottom, int col = 1)
    {
        TMVAdvStringGrid &g = Grid();
        // Moves the current cell to the top row first, since selecting a range in the selection
        // model leaves the current index where it was. The current page depends on that row.
        g.SelectACell(col, top);
        // Grid coordinates count the fixed rows and the number column, model indexes do not. With
        // one fixed row, grid row 4 in column 1 is model row 3, column 0.
        const QItemSelection range(g.model()->index(top - g.FixedRows(), col - 1),
                                   g.model()->index(bottom - g.FixedRows(), col - 1));
        g.selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
    }
    // The page numbers are 1-based as in the dialog, and matter only for PageRange. The answer
    // captures its values by copy and stays in place afterwards, so a later OfferToPrint in the
    // same test gets the same reply.
    void PrintToPdf(TPrintDialogRequest::TRange range, int from = 1, int to = 1)
    {
        printTo = pdf;
        answer = [=](TPrintDialogRequest &r) {
            r.range = range;
            r.fromPage = from;
            r.toPage = to;
            return true;
        };
        OfferToPrint(Grid());
    }

    // Members are built in the order written: dir must come before pdf, which takes its path from
    // it, and notes before scope, which refers to it.
    testsupport::ScratchDir dir;
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    TGridHarnessWindow win{12};
    TMVPrinter_rec owners;
    int ownerAsked = 0;
    QString pdf = dir.file(QStringLiteral("pages.pdf"));
    // Empty leaves the printer's output file name as it is.
    QString printTo;
    // Empty means that the user cancels.
    std::function<bool(TPrintDialogRequest &)> answer;
    QList<TPrintDialogRequest> asked;
    QStringList questions;
    bool confirm = true;
    std::function<bool(QPrinter &, TPrintDialogRequest &)> savedDialog;
    std::function<bool(const QString &)> savedConfirm;
};

TEST_F(PrintingTest, RowsAreCutIntoPagesByTheirScaledHeights)
{
    // 12 entries: grid rows 0..12, each 40 high plus the grid line.
    EvenRows(20);
    // With EvenRows(20) a row takes 21 units, its height plus one for the grid line, so 105 holds
    // exactly five. Header and footer reserve three times 21, and 168 - 63 leaves 105 again; at
    // 167 only 104 is left, which holds four. With scale 2 a row takes 42 and 210 holds five.
    struct Case {
        const char *name;
        bool header, footer;
        int rowsHeight;
        float scale;
        int row0, tallRow;
        // First row of each page, then one past the last row, here 13. With row 0 at 30 the
        // reserve is 3 * 31 = 93, leaving 114 of 207: page one takes 31 + 3 * 21 = 94 and a fifth
        // row would make 115, so the next page starts at row 4. That page has five ordinary rows
        // and ends before row 9.
        QList<int32_t> starts;
    } cases[] = {
        {"five rows a page", false, false, 105, 1, -1, -1, {0, 5, 10, 13}},
        {"header and footer reserve three heights", true, true, 168, 1, -1, -1, {0, 5, 10, 13}},
        {"one pixel less: four rows", true, true, 167, 1, -1, -1, {0, 4, 8, 12, 13}},
        {"header alone reserves two heights", true, false, 147, 1, -1, -1, {0, 5, 10, 13}},
        {"footer alone reserves one height", false, true, 104, 1, -1, -1, {0, 3, 6, 9, 12, 13}},
        {"scaled to the printer", false, false, 210, 2, -1, -1, {0, 5, 10, 13}},
        {"the reserve is row 0's height", true, true, 207, 1, 30, -1, {0, 4, 9, 13}},
        {"a row taller than a page stands alone", false, false, 105, 1, -1, 3, {0, 3, 4, 9, 13}},
        {"a first row taller than a page", false, false, 105, 1, 200, -1, {0, 1, 6, 11, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets all heights anew, which also removes the tall row of an earlier case.
        EvenRows(20, c.row0);
        if (c.tallRow >= 0)
            Grid().SetRowHeights(c.tallRow, 200);
        // A fresh copy for each case, so that no flag, height or scale of the last one remains.
        Info() = owners;
        Info().header_shown = c.header;
        Info().footer_shown = c.footer;
        Info().rows_height = c.rowsHeight;
        Info().scale = c.scale;
        ComputePageSizes(Grid());
        EXPECT_EQ(Grid().page_starts_at_line, c.starts);
        // The closing entry is not a page, hence one less than the list's length.
        EXPECT_EQ(State().print_total_pages, c.starts.size() - 1);
    }
}

TEST_F(PrintingTest, TheCurrentPageFollowsTheCurrentRow)
{
    EvenRows(20);
    Info() = owners;
    Info().rows_height = 105;
    Info().scale = 1;
    // Pages start at rows 0, 5 and 10, so rows 4 and 5 test both sides of a page break. Pages
    // count from 0 here, while the dialog request counts from 1.
    struct Case {
        int row, page;
    } cases[] = {{1, 0}, {4, 0}, {5, 1}, {9, 1}, {12, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        Grid().SelectACell(1, c.row);
        ComputePageSizes(Grid());
        EXPECT_EQ(Grid().current_page, c.page);
        EXPECT_EQ(State().print_choice.desired_start_page, c.page);
        EXPECT_EQ(State().print_choice.desired_end_page, c.page);
    }
    // Row 3 is on page 0 and row 11 on page 2, so the selection touches all three pages although
    // the current row is on the first.
    SelectRows(3, 11);
    ComputePageSizes(Grid());
    EXPECT_EQ(State().print_choice.first_page, 0);
    EXPECT_EQ(State().print_choice.last_page, 2);
}

TEST_F(PrintingTest, PagesThreeToFiveOfTenGoToThreeSheets)
{
    SetHeader(QStringLiteral("Word list, page <page number>"), owners);
    // Must be set before MakePages, because a shown header takes room from the rows and so moves
    // the page breaks.
    owners.header_shown = 1;
    MakePages(10);
    PrintToPdf(TPrintDialogRequest::PageRange, 3, 5);

    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("All pages = 10 pages to print"));
    EXPECT_EQ(asked[0].minPage, 1);
    EXPECT_EQ(asked[0].maxPage, 10);
    // The current row is on the first page, so the dialog proposes page 1; the answer of 3 to 5
    // comes after this was recorded.
    EXPECT_EQ(asked[0].fromPage, 1);
    EXPECT_EQ(asked[0].toPage, 1);
    ASSERT_EQ(PdfPages(pdf), 3);
    for (int sheet = 1; sheet <= 3; ++sheet) {
        SCOPED_TRACE(sheet);
        // The PDF holds only the printed pages: its sheet 1 is page 3 of the grid, and the header
        // must give the grid's number, not the sheet's.
        const int page = sheet + 2;
        EXPECT_TRUE(PdfText(pdf, sheet).contains(QStringLiteral("Word list, page %1 / 10").arg(page)))
            << PdfText(pdf, sheet).toStdString();
        // The page's own rows, not the ones before it.
        const QStringList words = PdfWords(pdf, sheet);
        // The list of starts counts from 0, so page 3 begins at entry 2 and ends one row before
        // entry 3. With a single heading row a grid row's number is also the number of its list
        // entry, so it can go straight to WordOf.
        const int first = Grid().page_starts_at_line.at(page - 1);
        const int last = Grid().page_starts_at_line.at(page) - 1;
        EXPECT_TRUE(words.contains(THarnessList::WordOf(first)));
        EXPECT_TRUE(words.contains(THarnessList::WordOf(last)));
        EXPECT_FALSE(words.contains(THarnessList::WordOf(first - 1)));
        // The heading row stands on the first page only.
        EXPECT_FALSE(words.contains(QStringLiteral("Freq.")));
    }
    // Printing has to leave the grid in mode 0, the one it shows itself in on the screen.
    EXPECT_EQ(Grid().OutputMode(), 0);
    // MakePages fills the record without asking, so the one question comes from the print itself.
    EXPECT_EQ(ownerAsked, 1);
    EXPECT_TRUE(notes.notices.isEmpty());
}

TEST_F(PrintingTest, HeaderLinesAndHeadingsStandOnTheFirstPageOnly)
{
    Grid().SetHeaderStrings({QStringLiteral("Corpus Alpha")});
    MakePages(2);
    PrintToPdf(TPrintDialogRequest::AllPages);
    ASSERT_EQ(PdfPages(pdf), 2);
    const QStringList first = PdfWords(pdf, 1), second = PdfWords(pdf, 2);
    EXPECT_TRUE(first.contains(QStringLiteral("Alpha")));
    EXPECT_TRUE(first.contains(QStringLiteral("Freq.")));
    EXPECT_FALSE(second.contains(QStringLiteral("Alpha")));
    EXPECT_FALSE(second.contains(QStringLiteral("Freq.")));
    // Header lines add fixed rows, so here row and entry numbers differ. With two fixed rows, grid
    // row 20 holds entry 19.
    EXPECT_TRUE(second.contains(THarnessList::WordOf(Grid().page_starts_at_line.at(1) - Grid().FixedRows() + 1)));
}

TEST_F(PrintingTest, HeaderAsWrittenAndFooterAtTheBottomRight)
{
    win.List().SetEntries(3);
    win.Bind();
    EvenRows(40);
    // Only the first page number mark is replaced, by page and total; the second is expected to
    // print as written.
    SetHeader(QStringLiteral("Made <date> here; <page number> and <page number>"), owners);
    SetFooter(QStringLiteral("endnote"), owners);
    owners.header_shown = owners.footer_shown = 1;
    PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
    ASSERT_EQ(PdfPages(pdf), 1);
    // The expected date comes from the same formatting function, so the check does not depend on
    // the local date format.
    const QString date = FormattedWithDateStr(QStringLiteral("<date>"));
    EXPECT_TRUE(PdfText(pdf, 1).contains(QStringLiteral("Made %1 here; 1 / 1 and <page number>").arg(date)))
        << PdfText(pdf, 1).toStdString();

    const auto boxes = PdfWordBoxes(pdf);
    ASSERT_EQ(boxes.count(QStringLiteral("endnote")), 1u);
    const QRectF footer = boxes.find(QStringLiteral("endnote"))->second;
    // The footer is aligned by its right and bottom edges: 195 mm is about 552.8 points and 282 mm
    // about 799.4. The tolerances leave room for the space around the glyphs.
    EXPECT_NEAR(footer.right(), MmToPt(210 - 15), 3.0);
    EXPECT_NEAR(footer.bottom(), MmToPt(297 - 15), 4.0);
    // The header begins at the top-left margins.
    const QRectF made = boxes.find(QStringLiteral("Made"))->second;
    EXPECT_NEAR(made.left(), MmToPt(15), 3.0);
    EXPECT_NEAR(made.top(), MmToPt(15), 4.0);
}

TEST_F(PrintingTest, AFullHeaderWithoutTerminatorAndControlCharactersPrintsOnOneLine)
{
    // 81 units and no terminator, as a damaged record may hold them.
    const QString head = QStringLiteral("Tab\there\r\nnext ");
    // The beginning is 15 units long, so 66 letters z fill the rest. A unit lost or read past the
    // end would change the length of that last word.
    const QString stored = head + QString(81 - head.size(), QLatin1Char('z'));
    ASSERT_EQ(stored.size(), 81);
    // All 81 places are written and none holds a zero, so reading the text has to stop at the end
    // of the array.
    for (int i = 0; i < 81; ++i)
        owners.header_text[size_t(i)] = stored.at(i).unicode();
    owners.header_shown = 1;
    PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
    ASSERT_EQ(PdfPages(pdf), 1);
    const QStringList words = PdfWords(pdf, 1);
    ASSERT_GE(words.size(), 4);
    EXPECT_EQ(words.mid(0, 4), (QStringList{QStringLiteral("Tab"), QStringLiteral("here"), QStringLiteral("next"),
                                            QString(81 - head.size(), QLatin1Char('z'))}));
}

TEST_F(PrintingTest, PreviewChangesReachTheOwnerAndThePrintedPages)
{
    QList<TMVPrinter_rec> told;
    Grid().SetPrinterInfo = [&](TMVAdvStringGrid *, const TMVPrinter_rec &info) { told.append(info); };
    // The form is created by the first preview, so this has to come before the button can be
    // clicked.
    PrintPreview(Grid());
    ASSERT_TRUE(State().APrintPreviewForm);
    State().APrintPreviewForm->AdvGlowButtonLandscape->click();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last().orientation, 1);
    // Landscape swaps the sides of A4, so the width becomes 297 mm. The change must reach the
    // owner as well as the grid's own record, which the print below uses.
    EXPECT_EQ(told.last().paper_width_mm, 297);
    EXPECT_EQ(Info().orientation, 1);

    PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
    const QString info = RunTool(QStringLiteral("pdfinfo"), {pdf});
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), MmToPt(297), 1.0);
    EXPECT_NEAR(size.captured(2).toDouble(), MmToPt(210), 1.0);
}

TEST_F(PrintingTest, HeaderIsBoldAndFooterNotOnThePreviewCanvas)
{
    Info() = owners;
    // The drawing functions are called directly here, so the test sets the mode for the preview
    // canvas itself and returns it to 0 afterwards.
    Grid().SetOutputMode(5);
    const int w = int(std::lround(210 * mm_to_inch * Info().preview_pixels_per_inch));
    const int h = int(std::lround(297 * mm_to_inch * Info().preview_pixels_per_inch));
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    int last_y = 57;
    PrintHeaderOrFooter(Grid(), p, QStringLiteral("Heading"), last_y, 1, 1, true);
    EXPECT_TRUE(p.font().bold());
    // Measured with the bold font the header left on the painter, and for the painter's device, so
    // that the height is in the image's own pixels. The header must move last_y down by two such
    // lines.
    const int lineHeight = QFontMetrics(p.font(), p.device()).height();
    EXPECT_EQ(last_y, 57 + 2 * lineHeight);
    PrintHeaderOrFooter(Grid(), p, QStringLiteral("Footing"), last_y, 1, 1, false);
    EXPECT_FALSE(p.font().bold());
    // The painter has to finish before the image's pixels are read.
    p.end();
    Grid().SetOutputMode(0);

    // The footer's ink ends at the right edge and the bottom edge.
    const int right = int(std::lround(Info().printable_mm[2] * mm_to_inch * Info().preview_pixels_per_inch));
    const int bottom = int(std::lround(Info().printable_mm[3] * mm_to_inch * Info().preview_pixels_per_inch));
    int inkRight = -1, inkBottom = -1;
    // Only the lower half is searched, which keeps the heading near the top out of the result.
    // Pixels lighter than mid-grey are ignored, so faint edges of the smoothed letters do not
    // count as ink.
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                inkRight = std::max(inkRight, x);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_LE(inkRight, right);
    EXPECT_GE(inkRight, right - 3);
    EXPECT_LE(inkBottom, bottom);
    // More slack than at the right edge, because a line of text keeps some empty space below its
    // lowest ink.
    EXPECT_GE(inkBottom, bottom - 8);
}

TEST_F(PrintingTest, AColumnThatDoesNotFitIsLeftOffEveryRow)
{
    // At 96 pixels per inch 2000 pixels are about 529 mm, far more than the 180 mm between the
    // margins, so column 3 cannot fit. The columns after it go too, even though they are narrow.
    Grid().SetColWidths(3, 2000);
    PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
    ASSERT_EQ(PdfPages(pdf), 1);
    const QStringList words = PdfWords(pdf, 1);
    for (const char *shown : {"N", "Word", "Freq.", "lo", "mi"})
        EXPECT_TRUE(words.contains(QLatin1String(shown))) << shown;
    for (const char *cut : {"%", "Plot", "Date"})
        EXPECT_FALSE(words.contains(QLatin1String(cut))) << cut;
    // Looks at the body as well: cells of the percent column end in a percent sign, so one left on
    // any row would show here.
    for (const QString &w : words)
        EXPECT_FALSE(w.endsWith(QLatin1Char('%'))) << w.toStdString();
    // Right names the first column that did not fit, not the last one printed.
    EXPECT_EQ(State().print_choice.Selection.Right, 3);
}

TEST_F(PrintingTest, ThePreviewMarksTheCutWithAPurpleLine)
{
    // Draws page 0 on a white image and returns each x at which a pixel has exactly the line's
    // colour. A single value in the set means one upright line, one pixel wide.
    auto purpleColumns = [this]() {
        Info() = owners;
        Grid().SetOutputMode(5);
        ComputePageSizes(Grid());
        // The full range of columns is set on each run, since a cut found by an earlier drawing
        // changes Right.
        State().print_choice.Selection.Left = 0;
        State().print_choice.Selection.Right = Grid().ColCount() - 1;
        const double ppi = Info().preview_pixels_per_inch;
        QImage page(int(std::lround(210 * mm_to_inch * ppi)) + 1, int(std::lround(297 * mm_to_inch * ppi)) + 1,
                    QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        OutputAPage(Grid(), p, 0, false);
        p.end();
        Grid().SetOutputMode(0);
        QSet<int> xs;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.pixel(x, y) == qRgb(0x80, 0x00, 0x80))
                    xs.insert(x);
        return xs;
    };
    EXPECT_TRUE(purpleColumns().isEmpty());
    Grid().SetColWidths(4, 2000);
    // The line belongs at the right edge of the printable area, 195 mm from the left of the paper,
    // not at the edge of the column that was cut.
    const int limit = int(std::lround(Info().printable_mm[2] * mm_to_inch * Info().preview_pixels_per_inch));
    EXPECT_EQ(purpleColumns(), QSet<int>{limit});
    EXPECT_EQ(State().print_choice.Selection.Right, 4);
}

TEST_F(PrintingTest, OnlySelectedRowsPrintOneUnderTheOther)
{
    SelectRows(4, 6);
    PrintToPdf(TPrintDialogRequest::Selection);
    ASSERT_EQ(PdfPages(pdf), 1);
    const QStringList words = PdfWords(pdf, 1);
    for (int row : {4, 5, 6})
        EXPECT_TRUE(words.contains(THarnessList::WordOf(row))) << row;
    for (int row : {1, 3, 7, 12})
        EXPECT_FALSE(words.contains(THarnessList::WordOf(row))) << row;
    EXPECT_FALSE(words.contains(QStringLiteral("Word")));
    // Only the selection's columns besides the numbers.
    EXPECT_FALSE(words.contains(QStringLiteral("Plot")));

    const auto boxes = PdfWordBoxes(pdf);
    const QRectF first = boxes.find(THarnessList::WordOf(4))->second;
    const QRectF second = boxes.find(THarnessList::WordOf(5))->second;
    EXPECT_GE(first.top(), MmToPt(15) - 1);
    // The window of 30 points is a little less than one row, so the rows skipped above the
    // selection may not leave even a single row's gap.
    EXPECT_LT(first.top(), MmToPt(15) + 30);
    // 41 screen pixels a row at 96 pixels per inch.
    EXPECT_NEAR(second.top() - first.top(), 41 * 72.0 / 96.0, 1.5);
}

TEST_F(PrintingTest, ColumnsAreTheSaveAsChoicesOrTheVisibleHeadings)
{
    // No columns are chosen in the save dialog yet, so the visible headings decide and hiding
    // column 5 removes Date.
    win.List().GridHeadings().SetVisible(5, false);
    PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
    QStringList words = PdfWords(pdf, 1);
    EXPECT_TRUE(words.contains(QStringLiteral("Plot")));
    EXPECT_FALSE(words.contains(QStringLiteral("Date")));

    TSaveAsTxtDlgFeb2012 &dialog = SaveAsDialog(Grid());
    // From here on the chosen columns decide: 2 and 4 are Freq. and Plot. The number column is not
    // in the list and follows include_numbers instead.
    dialog.ExportSettings.column_list = {2, 4};
    struct Case {
        bool numbers;
        QStringList shown, left;
    } cases[] = {
        {false, {"Freq.", "Plot"}, {"N", "Word", "%", "Date"}},
        {true, {"N", "Freq.", "Plot"}, {"Word", "%", "Date"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numbers);
        dialog.ExportSettings.include_numbers = c.numbers;
        // Without this, a print that wrote nothing would leave the previous case's file to be read
        // as its own.
        QFile::remove(pdf);
        PrintToPdf(TPrintDialogRequest::PageRange, 1, 1);
        words = PdfWords(pdf, 1);
        for (const QString &w : c.shown)
            EXPECT_TRUE(words.contains(w)) << w.toStdString();
        for (const QString &w : c.left)
            EXPECT_FALSE(words.contains(w)) << w.toStdString();
    }
}

TEST_F(PrintingTest, TheDialogTitleWarnsAboveTenPages)
{
    struct Case {
        int pages;
        const char *title;
    } cases[] = {{1, "All pages = 1 pages to print"},
                 {10, "All pages = 10 pages to print"},
                 {11, "Beware: all pages = 11 pages to print"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        asked.clear();
        MakePages(c.pages);
        // A current row on the last page makes the dialog propose that page, so fromPage and
        // toPage equal the page count in each case.
        Grid().SelectACell(1, Grid().page_starts_at_line.at(c.pages - 1));
        OfferToPrint(Grid());  // cancelled
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].title, QLatin1String(c.title));
        EXPECT_EQ(asked[0].maxPage, c.pages);
        EXPECT_EQ(asked[0].fromPage, c.pages);
        EXPECT_EQ(asked[0].toPage, c.pages);
        EXPECT_EQ(asked[0].range, TPrintDialogRequest::PageRange);
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintingTest, AllOfMoreThanTenPagesAsksFirst)
{
    MakePages(11);
    // The user agrees to the dialog but refuses the question that follows, so no file may appear.
    confirm = false;
    PrintToPdf(TPrintDialogRequest::AllPages);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Print 11 pages?")});
    EXPECT_FALSE(QFile::exists(pdf));

    confirm = true;
    PrintToPdf(TPrintDialogRequest::AllPages);
    EXPECT_EQ(PdfPages(pdf), 11);

    // Ten pages or fewer go without the question.
    questions.clear();
    // Ten is the highest count that prints without the question; the old file of 11 pages is
    // removed so that the count read below belongs to this print.
    MakePages(10);
    QFile::remove(pdf);
    PrintToPdf(TPrintDialogRequest::AllPages);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(PdfPages(pdf), 10);
}

TEST_F(PrintingTest, CancellingOrAnotherPrinterPrintsNothing)
{
    // With a file name given, a print that went on after Cancel would leave a file to find.
    printTo = pdf;
    answer = nullptr;
    OfferToPrint(Grid());
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_FALSE(State().APrintPreviewForm);

    // The dialog is accepted but names a different printer. That print does not go ahead; the
    // preview opens instead, so the user can look at the pages again.
    answer = [](TPrintDialogRequest &r) {
        r.printerName = QStringLiteral("Printer in the hall");
        return true;
    };
    OfferToPrint(Grid());
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_TRUE(State().APrintPreviewForm);
    EXPECT_TRUE(State().APrintPreviewForm->isVisible());
    EXPECT_EQ(Grid().OutputMode(), 0);
}

TEST_F(PrintingTest, WithNoPrinterPrintingSaysSo)
{
    // The answer accepts the dialog and no file name is set, so with a printer installed the test
    // could put real pages on paper.
    if (!PrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    answer = [](TPrintDialogRequest &) { return true; };
    OfferToPrint(Grid());
    ASSERT_EQ(notes.notices.size(), 1);
    EXPECT_EQ(notes.notices[0].text, QString(MVNoPrinterInstalled));
    EXPECT_EQ(Grid().OutputMode(), 0);
    // The preview still lays the page out on the PDF printer's paper.
    PrintPreview(Grid());
    ASSERT_TRUE(State().APrintPreviewForm);
    EXPECT_TRUE(State().APrintPreviewForm->AnythingToShow());
    EXPECT_EQ(Info().paper_width_mm, 210);
}

TEST_F(PrintingTest, ThePreviewShowsTheCurrentPageAndStepsThroughPages)
{
    MakePages(3);
    PrintPreview(Grid());
    ASSERT_TRUE(State().APrintPreviewForm);
    TMVFormPrintPreview &form = *State().APrintPreviewForm;
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.AnythingToShow());
    EXPECT_EQ(form.CellHandler, &State().PreviewHandler);
    EXPECT_EQ(form.windowTitle(), form.PrinterAndOrientation());
    EXPECT_EQ(Grid().OutputMode(), 0);

    // A copy, because page commands may compute the pages again while the steps are checked.
    const QList<int32_t> starts = Grid().page_starts_at_line;
    // Three pages are numbered 0 to 2. The repeated commands at both ends check that the page
    // stays at 2 and at 0 instead of running out of range.
    struct Step {
        int code, page;
    } steps[] = {{TBaseHandler::NextPage, 1}, {TBaseHandler::NextPage, 2}, {TBaseHandler::NextPage, 2},
                 {TBaseHandler::PreviousPage, 1}, {TBaseHandler::PreviousPage, 0},
                 {TBaseHandler::PreviousPage, 0}, {TBaseHandler::RedrawPage, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.code);
        form.CellHandler->PageCommand(s.code);
        EXPECT_EQ(Grid().current_page, s.page);
        // Page 0 starts at row 0, a fixed row that cannot be current, so there the current row is
        // the first one below the headings.
        EXPECT_EQ(Grid().CurrentRow(), std::max(Grid().FixedRows(), int(starts.at(s.page))));
    }
    // The print button offers to print.
    asked.clear();
    form.CellHandler->PageCommand(TBaseHandler::PrintPages);
    EXPECT_EQ(asked.size(), 1);

    // A handler the form no longer calls does nothing.
    TPreviewHandler stray(Grid());
    stray.PageCommand(TBaseHandler::NextPage);
    EXPECT_EQ(Grid().current_page, 0);
}

TEST_F(PrintingTest, NothingToShowWithoutAListOrWithoutCells)
{
    TMVAdvStringGrid unbound;
    PrintPreview(unbound);
    TGridPrintState &state = GridPrintState(unbound);
    ASSERT_TRUE(state.APrintPreviewForm);
    EXPECT_EQ(state.APrintPreviewForm->windowTitle(), QString(MVEmptyPrintPreview));
    EXPECT_FALSE(state.fprint_preview_row_col_done);
    // A zeroed record, no owner: filled from the printer.
    EXPECT_FALSE(PrinterInfoNeedsFilling(state.fPrintInfo));

    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    unbound.SetOutputMode(5);
    OutputAPage(unbound, p, 0, false);
    // Neither page 0 nor a number far beyond the end may draw or fail on a grid without a list.
    OutputAPage(unbound, p, 7, false);
    p.end();
    unbound.SetOutputMode(0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(page.pixel(x, y), qRgb(255, 255, 255));

    // A page number beyond the pages draws nothing on a bound grid either.
    Info() = owners;
    ComputePageSizes(Grid());
    QImage other(100, 100, QImage::Format_RGB32);
    other.fill(Qt::white);
    QPainter q(&other);
    // Pages count from 0, so the total is the first number past the last page.
    OutputAPage(Grid(), q, State().print_total_pages, false);
    q.end();
    EXPECT_EQ(other.pixel(50, 50), qRgb(255, 255, 255));
}

TEST_F(PrintingTest, TheOwnersRecordIsTakenOnceAndAZeroedOneFilled)
{
    SetHeader(QStringLiteral("Owner's title"), owners);
    PrintPreview(Grid());
    PrintPreview(Grid());
    // Two previews but one question: once filled, the record is kept in the grid's print state and
    // used again.
    EXPECT_EQ(ownerAsked, 1);
    EXPECT_EQ(HeaderText(Info()), QStringLiteral("Owner's title"));

    TGridHarnessWindow other(3);
    // An owner that has nothing stored returns an empty record. The height and scale then have to
    // come from the printer, as page cutting needs both above zero.
    other.Grid().On_GetPrinterInfo = [](TMVAdvStringGrid *) { return TMVPrinter_rec(); };
    PrintPreview(other.Grid());
    const TMVPrinter_rec &filled = GridPrintState(other.Grid()).fPrintInfo;
    EXPECT_FALSE(PrinterInfoNeedsFilling(filled));
    EXPECT_GT(filled.rows_height, 0);
    EXPECT_GT(filled.scale, 0);
}

TEST_F(PrintingTest, ThePrintCommandsReachPrintingOnceInstalled)
{
    // The harness's owner answers the commands itself: installing keeps that.
    InstallGridPrinting(Grid());
    win.SendMenuCommand(QStringLiteral("Print1"));
    EXPECT_TRUE(win.Events.contains(QStringLiteral("OfferToPrint")));
    EXPECT_TRUE(asked.isEmpty());

    Grid().On_OfferToPrint = nullptr;
    Grid().On_PrintPreview = nullptr;
    InstallGridPrinting(Grid());
    win.SendMenuCommand(QStringLiteral("Print1"));
    EXPECT_EQ(asked.size(), 1);
    win.SendMenuCommand(QStringLiteral("PrintSetup1"));
    ASSERT_TRUE(State().APrintPreviewForm);
    EXPECT_TRUE(State().APrintPreviewForm->isVisible());
}

TEST(PrintTitles, ThePageCountShowsAsANumberWhateverTheSpecifier)
{
    // The count is a whole number whichever specifier the format has, and only the n form groups
    // thousands, as in 1,234. A format without a specifier comes back unchanged.
    struct Case {
        const char *format;
        int pages;
        const char *text;
    } cases[] = {
        {"%.0n pages", 1234, "1,234 pages"},
        {"%d pages", 12, "12 pages"},
        {"%g pages", 12, "12 pages"},
        {"%.0f pages", 3, "3 pages"},
        {"no count", 3, "no count"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatPageCount(QLatin1String(c.format), c.pages), QLatin1String(c.text)) << c.format;
    EXPECT_EQ(PrintDialogTitle(10), QStringLiteral("All pages = 10 pages to print"));
    EXPECT_EQ(PrintDialogTitle(11), QStringLiteral("Beware: all pages = 11 pages to print"));
}

}  // namespace
