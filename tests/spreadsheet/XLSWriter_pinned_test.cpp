// The exact bytes of written workbooks. A workbook that uses every record
// the writer makes is saved, read back and saved again, and workbooks saved
// by other programs are read and saved; the streams are pinned by their
// size and CRC-32, so a change to any record body, to the record order or
// to what the reader takes from a record shows here.

#include "spreadsheet/XLSWriter.h"

#include "outside/text_measure.h"
#include "spreadsheet/Crc32.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSWriterTestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace xlswritertest;

namespace {

// Both members are built anew for each test and held until it ends. io_ is declared first, so it
// is there before ppi_ and goes after it.
class PinnedWorkbookTest : public ::testing::Test {
private:
    TWorkbookIOInstalled io_{true};
    TScreenPpiHeld ppi_;
};

// Crc32Update works on the running register, so the start value of all ones and the final
// inversion that CRC-32 asks for are applied here. Leaving out either one changes every pinned
// number.
uint32_t crcOf(const QByteArray &ABytes) { return ~Crc32Update(0xFFFFFFFFu, ABytes); }

// A BMP keeps its bytes the same from one Qt build to the next.
QByteArray bitmapBytes(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return buffer.data();
}

// Every record kind the writer makes, most of them with values other than
// their defaults.
void fillWorkbook(TXLSFile &AFile)
{
    TWorkbook &book = *AFile.Workbook();
    TSheet &s = *book.Sheets()->GetSheet(0);
    s.SetName(QStringLiteral("Daten"));
    TCells &cells = *s.Cells();
    cells.GetCell(0, 0)->SetValue(QStringLiteral("rich text"));
    cells.GetCell(0, 0)->SetRichFormat("1-4(style:b;color:0000FF;);");
    cells.GetCell(0, 1)->SetValue(QByteArray("plain"));
    cells.GetCell(1, 0)->SetValue(1234.5);
    cells.GetCell(1, 0)->SetFormatStringIndex(book.FormatStrings()->AddOrFindFormat(QStringLiteral("0.00%")));
    cells.GetCell(1, 1)->SetFillPattern(xlPatternSolid);
    cells.GetCell(1, 1)->SetFillPatternBGColorIndex(10);
    cells.GetCell(1, 2)->SetValue(true);
    // The value is given as a day number, day 40000 and a quarter, which is 06:00, so a time of
    // day is pinned along with the date.
    cells.GetCell(1, 3)->SetValue(TCellValue::FromDate(40000.25));
    cells.GetCell(2, 0)->SetValue(2.0);
    // The stored results fit their formulas: A3 is 2, so A3*2 is 4. The three formulas cover a
    // number, a text and a Boolean result, and 1>2 gives false.
    cells.GetCell(2, 1)->SetValue(4.0);
    cells.GetCell(2, 1)->SetFormula("=A3*2");
    cells.GetCell(2, 2)->SetValue(QStringLiteral("text result"));
    cells.GetCell(2, 2)->SetFormula("=\"text \"&\"result\"");
    cells.GetCell(2, 3)->SetValue(false);
    cells.GetCell(2, 3)->SetFormula("=1>2");
    cells.GetCell(3, 0)->SetValue(QStringLiteral("link"));
    cells.GetCell(3, 0)->SetHyperlink(QStringLiteral("http://example.org/page"));
    // This link leads to a place in the workbook instead of a web address. The sheet it names is
    // added further down, and the cell itself has no value.
    cells.GetCell(3, 1)->SetHyperlink(QStringLiteral("Zweite!A1"));
    s.Ranges()->AddFromA1Ref("C5:D6")->MergeCells();
    s.Ranges()->AddFromA1Ref("A1:B3")->SetName(QStringLiteral("Block"));

    TPageSetup &setup = *s.PageSetup();
    // The order is row from, row to, column from, column to, counted from 0: the area is A1:F21.
    setup.PrintArea()->AddRect(0, 20, 0, 5);
    setup.PrintTitleColumns(0, 1);
    setup.Orientation = xlLandscape;
    setup.PrintPagesOrder = xlOverDown;
    setup.BlackAndWhite = true;
    setup.Draft = true;
    setup.StartPageNum = 3;
    // With the zoom switched off the page counts rule the scaling, here two pages across and four
    // down.
    setup.Zoom = false;
    setup.FitPagesWidth = 2;
    setup.FitPagesHeight = 4;
    setup.PrintGrid = true;
    setup.PrintRowColLabels = true;
    setup.CenterHorizontally = true;
    setup.CenterVertically = true;
    setup.RowGroupAtTop = false;
    setup.ColumnGroupAtLeft = false;
    setup.HeaderTextLeft = QStringLiteral("Left");
    setup.HeaderText = QStringLiteral("Center");
    setup.HeaderTextRight = QStringLiteral("Right");
    setup.FooterText = QStringLiteral("Seite &P");
    setup.TopMargin = 1.5;
    setup.BottomMargin = 1.25;
    setup.LeftMargin = 0.6;
    setup.RightMargin = 0.7;
    setup.HeaderMargin = 0.4;
    setup.FooterMargin = 0.3;
    s.PageBreaks()->Add(10, 3);

    s.WindowOptions.ZoomPercent = 150;
    s.WindowOptions.DisplayZero = false;
    s.WindowOptions.DisplayRightToLeft = true;
    s.Freeze(2, 1);
    s.ProtectWithMode("pw", 0x4401);
    s.Columns()->GetColumn(2)->SetWidth(12);
    s.Columns()->GetColumn(4)->SetHidden(true);
    s.GroupColumns(5, 6);
    s.Rows()->GetRow(6)->SetHeight(30);
    s.Rows()->GetRow(7)->SetHidden(true);
    // Row 8 lies in both groups and row 9 in the first alone, so two outline depths are written.
    s.GroupRows(8, 9);
    s.GroupRows(8, 8);
    s.CellValidations()->AddValidation(cvtIsInteger, cvoBetween, "1", "10", true, true, true, cveStop,
                                       QStringLiteral("In"), QStringLiteral("Whole numbers"), QString(), QString(),
                                       4, 5, 0, 0);
    s.CellComments()->GetComment(2, 2)->Assign(QStringLiteral("A comment"), QStringLiteral("Author"), "", false);
    {
        // The buffer is gone at the end of this block, long before the workbook is saved, so the
        // picture has to be taken over within AddFromStream.
        QBuffer buffer;
        buffer.setData(bitmapBytes(20, 10));
        buffer.open(QIODevice::ReadOnly);
        s.Images()->AddFromStream(buffer, 0, 0, 9, 1);
    }

    TSheet &second = *book.Sheets()->Add(QStringLiteral("Zweite"));
    second.SetVisible(false);
    second.Cells()->GetCell(0, 0)->SetValue(5.0);
    // The same characters as in A1 of the first sheet, but without runs, so the writer meets one
    // text both as rich and as plain.
    second.Cells()->GetCell(1, 0)->SetValue(QStringLiteral("rich text"));
    // The workbook must still open without a password, since readAndSaveAgain gives none.
    book.Protect("book");
}

// The second save starts from what the reader took in, not from the model that was filled.
// Whatever the reader drops or changes therefore shows in the bytes returned.
QByteArray readAndSaveAgain(const QByteArray &ADocument)
{
    TXLSFile again;
    QBuffer buffer;
    buffer.setData(ADocument);
    buffer.open(QIODevice::ReadOnly);
    again.OpenStream(buffer);
    return savedDocument(again);
}

}  // namespace

// The two saves have the same length but different CRCs, so each has its own pin. If the first
// holds and the second fails, the cause lies in the reading or in how a read workbook is written,
// not in the plain write. The size is 9 * 512, a whole number of sectors, so a small change may
// show in the CRC alone.
TEST_F(PinnedWorkbookTest, WrittenAndRewrittenStreamsKeepTheirBytes)
{
    TXLSFile file;
    fillWorkbook(file);
    const QByteArray document = savedDocument(file);
    const QByteArray stream = workbookStreamOf(document);
    const QByteArray again = workbookStreamOf(readAndSaveAgain(document));

    EXPECT_EQ(stream.size(), 4608);
    EXPECT_EQ(crcOf(stream), 49132943u);
    EXPECT_EQ(again.size(), 4608);
    EXPECT_EQ(crcOf(again), 537278848u);
}

// The pins belong to the stream this library writes after reading, not to the stream inside the
// source file. The checks in the loop name the file, and a mismatch in the first case does not
// keep the second from running.
TEST_F(PinnedWorkbookTest, WorkbooksOfOtherProgramsSaveAgainToTheSameBytes)
{
    struct Case {
        const char *file;
        qsizetype size;
        uint32_t crc;
    };
    const Case cases[] = {
        {"cfile_libreoffice.xls", 5632, 593753323u},
        {"fm_import_sample.xls", 10240, 1271940939u},
    };
    for (const Case &c : cases) {
        QFile in(testsupport::dataFile(QString::fromLatin1(c.file)));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray again = workbookStreamOf(readAndSaveAgain(in.readAll()));
        EXPECT_EQ(again.size(), c.size) << c.file;
        EXPECT_EQ(crcOf(again), c.crc) << c.file;
    }
}
