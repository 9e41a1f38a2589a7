// A workbook saved by the library's writer reads back with what it held.

#include "spreadsheet/XLSReader.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace {

// Returns the encoded PNG rather than the pixels, so a test can compare a stored picture byte for
// byte.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

class XLSReaderRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallXLSReader();
        InstallXLSWriter();
    }
    testsupport::ScratchDir dir;
};

// A workbook holding a bit of everything, saved to a file and opened again
// for each test; each test checks one part of what the opened one holds.
class SavedModelTest : public XLSReaderRoundTripTest {
protected:
    // The base SetUp comes first because the saving and opening below go through the writer and
    // reader it installs. If an ASSERT fails here, GoogleTest skips the test body, so no test runs
    // with s or cells still null.
    void SetUp() override
    {
        XLSReaderRoundTripTest::SetUp();
        const QString path = dir.file(QStringLiteral("all.xls"));
        saveModel(path);
        // An ASSERT inside saveModel returns from saveModel alone; without this check the set-up
        // would go on to open a file that was not written.
        if (HasFatalFailure())
            return;
        ASSERT_NO_THROW(in.OpenFile(path));
        ASSERT_TRUE(in.DataFromFile());
        ASSERT_EQ(in.Workbook()->Sheets()->Count(), 2);
        s = in.Workbook()->Sheets()->GetSheet(0);
        cells = s->Cells();
    }

    // Initialised before SetUp runs, since saveModel stores these bytes in the file and the
    // picture test compares against them.
    const QByteArray png = pngBytes(20, 10);
    TXLSFile in;
    // Both pointers lead into the workbook held by in, so they are good only until in opens
    // something else.
    TSheet *s = nullptr;
    TCells *cells = nullptr;

private:
    // Fills a workbook of its own that is gone on return, so whatever in shows later must have
    // come through the file. Rows and columns count from 0. The function returns void because
    // ASSERT_NO_THROW needs a plain return.
    void saveModel(const QString &APath)
    {
        TXLSFile out;
        TWorkbook *wb = out.Workbook();
        TSheet *sheet = wb->Sheets()->GetSheet(0);
        sheet->SetName(QStringLiteral("Werte \u00e4"));
        TCells *sheetCells = sheet->Cells();
        sheetCells->GetCell(0, 0)->SetValue(TCellValue(2.5));
        // Stored from an int; the test reads it through AsDouble, so it does not depend on the
        // numeric type that comes back.
        sheetCells->GetCell(0, 1)->SetValue(TCellValue(7));
        sheetCells->GetCell(0, 2)->SetValue(TCellValue(true));
        sheetCells->GetCell(0, 3)->SetValue(TCellValue(QByteArray("plain")));
        sheetCells->GetCell(0, 4)->SetValue(TCellValue(QStringLiteral("\u03a9 \u65e5")));
        sheetCells->GetCell(0, 5)->SetValue(TCellValue::FromDate(45351.5));
        // With 2.5 in A1 the result is 5.0, which is set by hand on the next line as the formula's
        // value.
        sheetCells->GetCell(1, 0)->SetFormula("A1*2");
        sheetCells->GetCell(1, 0)->SetValue(TCellValue(5.0));
        TRange *merged = sheet->Ranges()->Add();
        // The order is first row, last row, first column, last column: rows 3 to 4 over columns 0
        // to 2.
        merged->AddRect(3, 4, 0, 2);
        merged->MergeCells();
        TRange *named = sheet->Ranges()->Add();
        named->AddRect(5, 6, 1, 1);
        named->SetName(QStringLiteral("Totals"));
        sheet->Columns()->GetColumn(2)->SetWidth(20);
        sheet->Rows()->GetRow(2)->SetHeight(30);
        sheet->PageSetup()->PrintArea()->AddRect(0, 9, 0, 3);
        // Only title columns are set, so the title rows must read back as -1, meaning none.
        sheet->PageSetup()->PrintTitleColumns(1, 2);
        sheet->PageSetup()->Orientation = xlLandscape;
        sheet->PageSetup()->LeftMargin = 1.5;
        sheet->PageSetup()->HeaderTextLeft = QStringLiteral("Left");
        sheet->PageSetup()->HeaderText = QStringLiteral("Center");
        sheet->PageSetup()->FooterTextRight = QStringLiteral("Right");
        sheet->WindowOptions.ZoomPercent = 300;
        sheet->Freeze(2, 1);
        sheet->Protect("pw");
        sheetCells->GetCell(7, 0)->SetHyperlink(QStringLiteral("https://example.org/"));
        QBuffer picture;
        // The data has to be set before the buffer is opened, as QBuffer ignores setData while
        // open.
        picture.setData(png);
        picture.open(QIODevice::ReadOnly);
        // The 4 and 2 come back as left column and top row; the closing 20 and 10 are the
        // picture's own width and height.
        sheet->Images()->AddStretchFromStreamPx(picture, 0, 0, 4, 2, 3, 2, 20, 10);
        auto comment = sheet->CellComments()->GetComment(0, 0);
        comment->SetText(QStringLiteral("note \u00fc"));
        comment->SetAuthor(QStringLiteral("Me"));
        TSheet *hidden = wb->Sheets()->Add(QStringLiteral("Hidden"));
        hidden->SetVisible(false);
        hidden->Cells()->GetCell(0, 0)->SetValue(TCellValue(QByteArray("x")));
        ASSERT_NO_THROW(out.SaveAs(APath));
    }
};

TEST_F(SavedModelTest, SheetsAndCellValuesComeBack)
{
    EXPECT_EQ(s->Name(), QStringLiteral("Werte \u00e4"));
    EXPECT_FALSE(in.Workbook()->Sheets()->GetSheet(1)->Visible());
    EXPECT_EQ(cells->FindCell(0, 0)->Value(), TCellValue(2.5));
    // AsDouble and AsString compare the content whatever type the reader chose, while the checks
    // against a TCellValue compare the value as a whole.
    EXPECT_DOUBLE_EQ(cells->FindCell(0, 1)->Value().AsDouble(), 7.0);
    EXPECT_EQ(cells->FindCell(0, 2)->Value(), TCellValue(true));
    EXPECT_EQ(cells->FindCell(0, 3)->Value().AsString(), QStringLiteral("plain"));
    EXPECT_EQ(cells->FindCell(0, 4)->Value().AsString(), QStringLiteral("\u03a9 \u65e5"));
    EXPECT_EQ(cells->FindCell(0, 5)->Value(), TCellValue::FromDate(45351.5));
    EXPECT_EQ(cells->FindCell(1, 0)->Formula(), QByteArray("A1*2"));
    EXPECT_EQ(cells->FindCell(7, 0)->Hyperlink(), QStringLiteral("https://example.org/"));
}

TEST_F(SavedModelTest, RangesAndSizesComeBack)
{
    bool foundMerged = false, foundNamed = false;
    // Searches all ranges instead of relying on the order in which the reader adds merged and
    // named ones.
    for (int i = 0; i < s->Ranges()->RangesCount(); ++i) {
        TRange *r = s->Ranges()->GetRange(i);
        TRangeRect rect;
        r->GetRect(0, rect);
        if (r->Merged() && rect.RowFrom == 3 && rect.RowTo == 4 && rect.ColumnTo == 2)
            foundMerged = true;
        if (r->Name() == QStringLiteral("Totals") && rect.RowFrom == 5 && rect.RowTo == 6)
            foundNamed = true;
    }
    EXPECT_TRUE(foundMerged);
    EXPECT_TRUE(foundNamed);
    // Widths are stored in 1/256 of a character.
    EXPECT_DOUBLE_EQ(s->Columns()->FindColumn(2)->Width(), WidthUnitsToChars(CharsToWidthUnits(20)));
    // Heights are kept in twentieths of a point, so 30 is stored as the whole number 600 and comes
    // back exactly.
    EXPECT_DOUBLE_EQ(s->Rows()->FindRow(2)->Height(), 30.0);
}

TEST_F(SavedModelTest, PageSetupWindowAndProtectionComeBack)
{
    TPageSetup *setup = s->PageSetup();
    ASSERT_EQ(setup->PrintArea()->RectsCount(), 1);
    EXPECT_EQ(setup->PrintRowsOnEachPageFrom(), -1);
    EXPECT_EQ(setup->PrintColumnsOnEachPageFrom(), 1);
    EXPECT_EQ(setup->PrintColumnsOnEachPageTo(), 2);
    EXPECT_EQ(setup->Orientation, xlLandscape);
    EXPECT_DOUBLE_EQ(setup->LeftMargin, 1.5);
    EXPECT_EQ(setup->HeaderTextLeft, QStringLiteral("Left"));
    EXPECT_EQ(setup->HeaderText, QStringLiteral("Center"));
    EXPECT_EQ(setup->FooterTextRight, QStringLiteral("Right"));
    EXPECT_EQ(s->WindowOptions.ZoomPercent, 300);
    EXPECT_EQ(s->WindowOptions.FreezePoint.Row, 2);
    EXPECT_EQ(s->WindowOptions.FreezePoint.Column, 1);
    // The file keeps just a hash of the sheet password, so the comparison is with the hash of the
    // same text.
    EXPECT_EQ(s->ProtectPasswordHash(), SheetPasswordHash(QByteArray("pw")));
}

TEST_F(SavedModelTest, PictureAndCommentComeBack)
{
    ASSERT_EQ(s->Images()->Count(), 1);
    TXLSImage *image = s->Images()->GetImage(0);
    EXPECT_EQ(image->LeftColumn(), 4);
    EXPECT_EQ(image->TopRow(), 2);
    ASSERT_TRUE(image->ImageData());
    // Equal bytes show that the PNG is stored as it was given and not encoded anew.
    EXPECT_EQ(image->ImageData()->Bytes(), png);
    const auto comment = s->CellComments()->FindComment(0, 0);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Text(), QStringLiteral("note \u00fc"));
    EXPECT_EQ(comment->Author(), QStringLiteral("Me"));
}

TEST_F(XLSReaderRoundTripTest, APasswordSavedWorkbookNeedsItsPassword)
{
    const QString path = dir.file(QStringLiteral("pw.xls"));
    {
        // The block ends the writing object's life before the file is examined and opened.
        TXLSFile out;
        out.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(TCellValue(12.0));
        ASSERT_NO_THROW(out.SaveAsProtected(path, QStringLiteral("open sesame")));
    }
    // 10 is the answer for a workbook with a password of its own; XLSReader_test.cpp shows 0 for
    // one under the default password.
    EXPECT_EQ(TXLSReader::GetFileProtectionMethod(path), 10);
    TXLSFile in;
    // A try block is used instead of EXPECT_THROW because the message matters too. ADD_FAILURE
    // does not stop the test, so the checks below still run.
    try {
        in.OpenFile(path);
        ADD_FAILURE() << "opened without its password";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromLatin1(XLSReaderErrorBadPassword));
    }
    EXPECT_FALSE(in.DataFromFile());
    // The same object is used again on purpose: a refused open must not keep a later one with the
    // right password from working.
    ASSERT_NO_THROW(in.OpenProtectedFile(path, QStringLiteral("open sesame")));
    EXPECT_EQ(in.Workbook()->Sheets()->GetSheet(0)->Cells()->FindCell(0, 0)->Value(), TCellValue(12.0));
}

}  // namespace
