/*
 * Checks a worksheet held in a workbook in memory: its defaults, stored cells, grouping, merging,
 * protection, page set-up, copying, pictures and export. The fixture builds a new one-sheet
 * workbook for each test, so no test sees what another left behind. Items are written through the
 * Get calls, which hand out a cell, row or column without storing it until something worth keeping
 * is set. Results are then read back through the Find calls, which give stored items alone.
 * Pictures come from memory buffers or a scratch directory, and export is tried both to files and
 * to a stream.
 */
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"
#include "testsupport.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace {

class WorksheetTest : public ::testing::Test {
protected:
    // The sheet is looked up anew at each call, so tests that add or copy sheets behind it still
    // reach the one at index 0.
    TSheet &sheet() { return *wbk.Sheets()->GetSheet(0); }
    // The store happens in SetValue; GetCell alone leaves the sheet as it was. The handle lives
    // until the end of the statement, long enough for the write.
    void put(int row, int column, const TCellValue &value) { sheet().Cells()->GetCell(row, column)->SetValue(value); }

    // The argument has to give at least one sheet, because sheet() dereferences index 0 without a
    // check.
    TWorkbook wbk{1};
};

using xlswritertest::messageOf;

// A held 1 x 1 bitmap of 24 bits: the 14-byte slot, a 40-byte information
// header, one padded row of pixels.
QByteArray bitmapHead()
{
    // All bytes start at zero and the header's numbers are little-endian, so setting the lowest
    // byte of each field below is enough to give it a small value.
    QByteArray dib(40, '\0');
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    // One pixel takes 3 bytes and a row is padded to a multiple of 4, so 14 + 40 + 4 gives 58
    // bytes. The length 4 must be passed: without it the literal would end at its zero byte and
    // lose the padding.
    return QByteArray("BMK") + QByteArray(11, '\0') + dib + QByteArray("\x10\x20\x30\x00", 4);
}

}  // namespace

TEST_F(WorksheetTest, NewSheetAndPageSetUpDefaults)
{
    TSheet &s = sheet();
    EXPECT_EQ(s.Index(), 0);
    EXPECT_TRUE(s.Visible());
    EXPECT_FALSE(s.IsProtected());
    // The Protection test expects this same mode again once a password has been taken off, so the
    // two values must change together.
    EXPECT_EQ(s.ProtectMode(), 0x4400);
    EXPECT_TRUE(s.WindowOptions.DisplayGrids);
    EXPECT_FALSE(s.WindowOptions.DisplayRightToLeft);
    EXPECT_TRUE(s.WindowOptions.DisplayRowColHeaders);
    EXPECT_TRUE(s.WindowOptions.DisplayZero);
    EXPECT_EQ(s.WindowOptions.FreezePoint.Row, 0);
    EXPECT_EQ(s.WindowOptions.FreezePoint.Column, 0);
    EXPECT_EQ(s.WindowOptions.ZoomPercent, 100);
    EXPECT_FALSE(s.WindowOptions.PageBreakPreview);
    // Zooms above 255 % are held.
    s.WindowOptions.ZoomPercent = 300;
    // 300 does not fit in one byte, where it would come back as 300 - 256 = 44.
    EXPECT_EQ(s.WindowOptions.ZoomPercent, 300);

    const TPageSetup &page = *s.PageSetup();
    EXPECT_EQ(page.Orientation, xlPortrait);
    EXPECT_EQ(page.Scale, 100);
    EXPECT_TRUE(page.Zoom);
    EXPECT_EQ(page.StartPageNum, 0xFFFF);
    EXPECT_EQ(page.FitPagesWidth, 1);
    EXPECT_EQ(page.FitPagesHeight, 1);
    EXPECT_EQ(page.PaperSize, xlPaperDefault);
    EXPECT_EQ(page.PrintPagesOrder, xlDownOver);
    EXPECT_DOUBLE_EQ(page.LeftMargin, 0.8);
    EXPECT_DOUBLE_EQ(page.RightMargin, 0.8);
    EXPECT_DOUBLE_EQ(page.TopMargin, 1.0);
    EXPECT_DOUBLE_EQ(page.HeaderMargin, 0.5);
    EXPECT_TRUE(page.PrintArea()->Empty());
    // No title rows or columns reads as -1, since 0 is a real index.
    EXPECT_EQ(page.PrintRowsOnEachPageFrom(), -1);
    EXPECT_EQ(page.PrintColumnsOnEachPageTo(), -1);
    // Four flags are joined in one check, so a failure here does not tell which of them was set.
    EXPECT_FALSE(page.PrintGrid || page.BlackAndWhite || page.RowGroupAtTop || page.ColumnGroupAtLeft);
    EXPECT_EQ(xlPaperFanfoldLegalGerman, 41);
}

TEST_F(WorksheetTest, UsedRectangleCountsOnlyStoredCells)
{
    TRangeRect rect;
    // 7 is a marker: a call that answers false must leave the caller's rectangle untouched.
    rect.RowFrom = 7;
    EXPECT_FALSE(sheet().GetUsedRect(rect));
    EXPECT_EQ(rect.RowFrom, 7);
    // None of these three may count as used: a cell looked up but not written, a row with a height
    // of its own, and a comment on a cell that is not stored.
    sheet().Cells()->GetCell(5, 5);
    sheet().Rows()->GetRow(9)->SetHeight(30);
    sheet().CellComments()->GetComment(9, 9)->SetText(QStringLiteral("note"));
    EXPECT_FALSE(sheet().GetUsedRect(rect));

    put(2, 1, TCellValue(1));                     // B3
    put(1, 3, TCellValue(QStringLiteral("x")));  // D2
    // The rectangle spans B2:D3, rows 1 to 2 and columns 1 to 3, although its corner B2 holds
    // nothing: each bound is found on its own.
    ASSERT_TRUE(sheet().GetUsedRect(rect));
    EXPECT_EQ(rect.RowFrom, 1);
    EXPECT_EQ(rect.RowTo, 2);
    EXPECT_EQ(rect.ColumnFrom, 1);
    EXPECT_EQ(rect.ColumnTo, 3);

    // A stored cell holding nothing but a format counts too.
    sheet().Cells()->GetCell(65535, 255)->SetFontBold(true);
    ASSERT_TRUE(sheet().GetUsedRect(rect));
    EXPECT_EQ(rect.RowTo, 65535);
    EXPECT_EQ(rect.ColumnTo, 255);
}

// The key tables of cells, rows and columns start small on every sheet (a
// workbook declaring hundreds of sheets must not take a table of 0x1FFFF slots
// each) and grow with what they hold, every item still found.
TEST_F(WorksheetTest, KeyTablesStartSmallAndGrowWithTheirItems)
{
    // With the sheet the fixture starts with, 51 sheets are checked below.
    for (int i = 0; i < 50; ++i)
        wbk.Sheets()->Add(QStringLiteral("S%1").arg(i));
    for (int s = 0; s < wbk.Sheets()->Count(); ++s) {
        TSheet *each = wbk.Sheets()->GetSheet(s);
        EXPECT_LE(each->Cells()->KeySlots(), 256u);
        EXPECT_LE(each->Rows()->KeySlots(), 256u);
        EXPECT_LE(each->Columns()->KeySlots(), 256u);
    }

    const uint32_t before = sheet().Cells()->KeySlots();
    // 200 rows of 20 columns give the 4000 cells counted below. Each value tells its position, as
    // in 7003 for row 7, column 3, so a lookup that lands on the wrong cell shows at once.
    for (int row = 0; row < 200; ++row)
        for (int column = 0; column < 20; ++column)
            put(row, column, TCellValue(row * 1000 + column));
    for (int row = 0; row < 200; ++row)
        sheet().Rows()->GetRow(row)->SetHeight(20);
    EXPECT_GT(sheet().Cells()->KeySlots(), before);
    EXPECT_EQ(sheet().Cells()->Count(), 4000);
    // The steps of 7 and 3 take 29 rows and 7 columns, 203 lookups spread over the whole block.
    for (int row = 0; row < 200; row += 7)
        for (int column = 0; column < 20; column += 3) {
            const auto cell = sheet().Cells()->FindCell(row, column);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->Value().AsInt64(), row * 1000 + column);
        }
    EXPECT_EQ(sheet().Rows()->Count(), 200);
    // Row 200 is the first one not filled: a grown table must still miss what it does not hold.
    EXPECT_FALSE(sheet().Cells()->FindCell(200, 0));
}

TEST_F(WorksheetTest, GroupingChangesOutlineLevels)
{
    TSheet &s = sheet();
    // Each call nests one level deeper, so grouping the same span twice gives level 2, not 1.
    s.GroupRows(2, 4);
    s.GroupRows(2, 4);
    for (int row = 2; row <= 4; ++row)
        EXPECT_EQ(s.Rows()->FindRow(row)->OutlineLevel(), 2) << row;
    // The span takes in both its ends, and the rows just outside it are not even created.
    EXPECT_EQ(s.Rows()->FindRow(1), nullptr);
    EXPECT_EQ(s.Rows()->FindRow(5), nullptr);
    // Three calls against two levels: the level stops at 0 and does not go below it.
    s.UnGroupRows(2, 4);
    s.UnGroupRows(2, 4);
    s.UnGroupRows(2, 4);
    EXPECT_EQ(s.Rows()->FindRow(3)->OutlineLevel(), 0);

    // A span whose end lies before its start does nothing and creates no row.
    s.GroupRows(5, 4);
    EXPECT_EQ(s.Rows()->FindRow(5), nullptr);
    // The last row and column can be grouped without the loop running over.
    s.GroupRows(65535, 65535);
    s.GroupColumns(254, 255);
    EXPECT_EQ(s.Rows()->FindRow(65535)->OutlineLevel(), 1);
    EXPECT_EQ(s.Columns()->FindColumn(255)->OutlineLevel(), 1);
    // Ungrouping one column of a group lowers that column alone; its neighbour 254 keeps level 1.
    s.UnGroupColumns(255, 255);
    EXPECT_EQ(s.Columns()->FindColumn(255)->OutlineLevel(), 0);
    EXPECT_EQ(s.Columns()->FindColumn(254)->OutlineLevel(), 1);
}

TEST_F(WorksheetTest, FreezeAndMergedAreas)
{
    TSheet &s = sheet();
    s.Freeze(3, 2);
    EXPECT_EQ(s.WindowOptions.FreezePoint.Row, 3);
    EXPECT_EQ(s.WindowOptions.FreezePoint.Column, 2);
    s.UnFreeze();
    EXPECT_EQ(s.WindowOptions.FreezePoint.Row, 0);

    // This range overlaps the merged one at B2, so a search that ignored the merged state would
    // wrongly answer for A1 below.
    s.Ranges()->AddFromA1Ref("A1:B2");  // not merged
    TRange *merged = s.Ranges()->AddFromA1Ref("B2:C3");
    merged->MergeCells();
    TRangeRect rect;
    EXPECT_FALSE(s.FindMergedRectContainingCellCoord(0, 0, rect));
    ASSERT_TRUE(s.FindMergedRectContainingCellCoord(2, 2, rect));
    EXPECT_EQ(rect.RowFrom, 1);
    EXPECT_EQ(rect.ColumnTo, 2);
    // No value was written to B2, so this unchecked dereference relies on MergeCells having stored
    // the cells of its range.
    ASSERT_TRUE(s.FindMergedRectContainingCell(*s.Cells()->FindCell(1, 1), rect));
    EXPECT_EQ(rect.ColumnFrom, 1);
}

TEST_F(WorksheetTest, Protection)
{
    TSheet &s = sheet();
    // An empty password still switches protection on.
    s.Protect(QByteArray());
    EXPECT_TRUE(s.IsProtected());
    s.UnProtectWithoutPassword();
    s.ProtectWithMode("pass", 0x1234);
    EXPECT_EQ(s.ProtectMode(), 0x1234);
    // A wrong password is answered with false, not an exception, and both the protection and its
    // mode stay.
    EXPECT_FALSE(s.UnProtect("other"));
    EXPECT_TRUE(s.IsProtected());
    EXPECT_EQ(s.ProtectMode(), 0x1234);

    // The hash is kept to show that the refused call changed nothing. 16 characters are one over
    // the limit, so the length has to be checked before the old password is replaced.
    const uint16_t hash = s.ProtectPasswordHash();
    EXPECT_EQ(messageOf([&] { s.Protect(QByteArray(16, 'p')); }),
              QStringLiteral("Sheet protection password must have 0-15 characters."));
    EXPECT_EQ(s.ProtectPasswordHash(), hash);
    EXPECT_EQ(s.ProtectPassword(), QByteArray("pass"));

    EXPECT_TRUE(s.UnProtect("pass"));
    EXPECT_FALSE(s.IsProtected());
    EXPECT_EQ(s.ProtectMode(), 0x4400);
}

TEST_F(WorksheetTest, PageSetUpAssignCopiesEveryFieldAndReplacesThePrintArea)
{
    TSheet &s = sheet();
    TPageSetup &source = *s.PageSetup();
    // The order is first row, last row, first column, last column: rows 0 to 9, columns 0 to 3.
    source.PrintArea()->AddRect(0, 9, 0, 3);
    source.PrintTitleRows(0, 1);
    source.PrintTitleColumns(2, 2);
    source.Orientation = xlLandscape;
    source.RightMargin = 0.3;
    source.FooterTextLeft = QStringLiteral("page");
    source.PaperSize = xlPaperA4;

    TSheet *other = wbk.Sheets()->Add(QStringLiteral("Other"));
    TPageSetup &dest = *other->PageSetup();
    dest.PrintArea()->AddRect(5, 5, 5, 5);
    dest.AssignFrom(source);
    // Assigning twice must not pile up rectangles: the count stays 1, with neither the area at row
    // 5 nor a second copy left in it.
    dest.AssignFrom(source);
    ASSERT_EQ(dest.PrintArea()->RectsCount(), 1);
    TRangeRect rect;
    dest.PrintArea()->GetRect(0, rect);
    EXPECT_EQ(rect.RowTo, 9);
    // The rectangles are taken over but the owner is not: the area still belongs to the
    // destination's sheet.
    EXPECT_EQ(dest.PrintArea()->Sheet(), other);
    EXPECT_EQ(dest.PrintRowsOnEachPageTo(), 1);
    EXPECT_EQ(dest.PrintColumnsOnEachPageFrom(), 2);
    EXPECT_EQ(dest.Orientation, xlLandscape);
    EXPECT_DOUBLE_EQ(dest.RightMargin, 0.3);
    EXPECT_EQ(dest.FooterTextLeft, QStringLiteral("page"));
    EXPECT_EQ(dest.PaperSize, xlPaperA4);
}

TEST_F(WorksheetTest, CopyContentsTakesCellsLayoutAndPicturesHeldInMemory)
{
    TSheet &s = sheet();
    // One item of each kind is set here so that the checks after the copy can tell what goes along
    // from what stays behind.
    put(0, 0, TCellValue(QStringLiteral("text")));
    s.Cells()->GetCell(1, 1)->SetFontItalic(true);
    s.Rows()->GetRow(3)->SetHeightPx(40);
    s.Columns()->GetColumn(2)->SetWidthPx(90);
    s.Columns()->GetColumn(2)->IncOutlineLevel();
    s.Ranges()->AddFromA1Ref("A1:B1")->MergeCells();
    s.PageBreaks()->Add(10, 0);
    s.WindowOptions.ZoomPercent = 250;
    s.Freeze(1, 1);
    s.CellComments()->GetComment(0, 0)->SetText(QStringLiteral("note"));
    s.CellValidations()->AddValidation(cvtIsInteger, cvoGT, "0", "", true, true, true, cveStop, {}, {}, {}, {}, 0, 0,
                                       0, 0);
    s.Protect("pw");
    QBuffer picture;
    picture.setData(bitmapHead());
    picture.open(QIODevice::ReadOnly);
    s.Images()->AddStretchFromStreamPx(picture, 0, 0, 4, 5, 6, 7, 80, 60);
    s.Images()->AddStretch(QStringLiteral("file.png"), 1, 2, 3, 4);

    TSheet *copy = wbk.Sheets()->Copy(0, 1, QStringLiteral("Copy"));
    EXPECT_EQ(copy->Cells()->FindCell(0, 0)->Value().AsString(), QStringLiteral("text"));
    EXPECT_TRUE(copy->Cells()->FindCell(1, 1)->FontItalic());
    EXPECT_EQ(copy->Rows()->FindRow(3)->HeightPx(), 40);
    EXPECT_EQ(copy->Columns()->FindColumn(2)->WidthPx(), 90);
    // The width goes along but the outline level does not. Comments, validations, protection and
    // selection stay behind as well, while zoom, freeze point, merges and page breaks are taken.
    EXPECT_EQ(copy->Columns()->FindColumn(2)->OutlineLevel(), 0);
    ASSERT_EQ(copy->Ranges()->RangesCount(), 1);
    EXPECT_TRUE(copy->Ranges()->GetRange(0)->Merged());
    EXPECT_EQ(copy->Ranges()->GetRange(0)->Sheet(), copy);
    EXPECT_EQ(copy->PageBreaks()->ItemsCount(), 1);
    EXPECT_EQ(copy->WindowOptions.ZoomPercent, 250);
    EXPECT_EQ(copy->WindowOptions.FreezePoint.Row, 1);
    EXPECT_EQ(copy->CellComments()->Count(), 0);
    EXPECT_EQ(copy->CellValidations()->Count(), 0);
    EXPECT_FALSE(copy->IsProtected());
    EXPECT_FALSE(copy->Selected());

    ASSERT_EQ(copy->Images()->Count(), 2);
    const TXLSImage *held = copy->Images()->GetImage(0);
    ASSERT_NE(held->ImageData(), nullptr);
    // Different objects with equal bytes: the copied picture has data of its own and does not lean
    // on the source sheet.
    EXPECT_NE(held->ImageData(), s.Images()->GetImage(0)->ImageData());
    EXPECT_EQ(held->ImageData()->Bytes(), bitmapHead());
    EXPECT_EQ(held->LeftColumn(), 4);
    EXPECT_EQ(held->TopRow(), 5);
    // This picture was placed by a size in pixels, so it has no right column and reads -1.
    EXPECT_EQ(held->RightColumn(), -1);
    EXPECT_EQ(held->LeftColumnOffsetPx(), 6);
    EXPECT_EQ(held->TopRowOffsetPx(), 7);
    EXPECT_EQ(held->StretchToWidthPx(), 80);
    EXPECT_EQ(held->StretchToHeightPx(), 60);
    const TXLSImage *file = copy->Images()->GetImage(1);
    EXPECT_EQ(file->FileName(), QStringLiteral("file.png"));
    EXPECT_EQ(file->BottomRow(), 4);
    // Copying a picture named by file loads nothing, which is why file.png need not exist.
    EXPECT_EQ(file->ImageData(), nullptr);
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(WorksheetTest, FilePictureIsReadOnlyWhenNeeded)
{
    TXLSImages &images = *sheet().Images();
    // The path does not exist, so Add must not open it. The position can be read all the same;
    // asking for the type is what first needs the file.
    TXLSImage *image = images.Add(QStringLiteral("/no/such/folder/a.png"), 1, 2);
    EXPECT_EQ(image->LeftColumn(), 1);
    EXPECT_EQ(image->TopRow(), 2);
    EXPECT_EQ(image->RightColumn(), -1);
    EXPECT_EQ(image->BottomRow(), -1);
    EXPECT_EQ(image->ImageData(), nullptr);
    EXPECT_EQ(image->StretchToWidthPx(), 0);
    const QString message = messageOf([&] { image->ImageType(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot open file \"/no/such/folder/a.png\"."))) << message.toStdString();

    testsupport::ScratchDir dir;
    // The eight signature bytes and some filler are enough for the type. This literal holds no
    // zero byte, so it needs no length, unlike those in the next test.
    TXLSImage *real = images.AddPx(dir.write(QStringLiteral("p.png"), QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(20, '\0')),
                                   0, 0, 3, 4);
    EXPECT_EQ(real->ImageType(), xlimgPNG);
    EXPECT_EQ(real->BLIPType(), BLIP_PNG);
    EXPECT_EQ(real->LeftColumnOffsetPx(), 3);
    EXPECT_EQ(real->TopRowOffsetPx(), 4);
}

TEST_F(WorksheetTest, PictureTypeAndSaveByKind)
{
    testsupport::ScratchDir dir;
    // Each entry is a signature with filler behind it, not a whole picture, apart from the bitmap.
    // Both JPEG markers give one type, and a form that is not known gives no type and no
    // extension.
    const struct {
        QByteArray bytes;
        TXLSImageType type;
        const char *extension;
    } cases[] = {
        {bitmapHead(), xlimgBMP, ".bmp"},
        {QByteArray("\xFF\xD8\xFF\xE1\x00\x10", 6) + "Exif" + QByteArray(30, '\0'), xlimgJPG, ".jpg"},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10", 6) + "JFIF" + QByteArray(30, '\0'), xlimgJPG, ".jpg"},
        {QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(30, '\0'), xlimgPNG, ".png"},
        {QByteArray("GIF89a") + QByteArray(30, '\0'), xlimgNone, ""},
    };
    for (const auto &c : cases) {
        QBuffer source;
        source.setData(c.bytes);
        source.open(QIODevice::ReadOnly);
        TXLSImage *image = sheet().Images()->AddFromStream(source, 0, c.bytes.size(), 0, 0);
        EXPECT_EQ(image->ImageType(), c.type) << c.extension;
        // With true as second argument the extension is added to the name: x becomes x.png, and
        // stays x for the kind without one.
        image->SaveAs(dir.file(QStringLiteral("x")), true);
        const QString written = dir.file(QStringLiteral("x") + QLatin1String(c.extension));
        EXPECT_TRUE(QFile::exists(written)) << c.extension;
        if (c.type != xlimgBMP) {
            EXPECT_EQ(testsupport::ScratchDir::read(written), c.bytes) << c.extension;
        } else {
            // A bitmap is decoded instead of compared byte for byte. Its pixel bytes 10 20 30
            // stand in the order blue, green, red, hence the reversed order in qRgb.
            const QImage bitmap = QImage::fromData(testsupport::ScratchDir::read(written), "BMP");
            ASSERT_FALSE(bitmap.isNull());
            EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0x30, 0x20, 0x10));
        }
        // Two cases write x.jpg, so a file left behind could let the second one pass without
        // having saved anything.
        QFile::remove(written);
    }
}

TEST_F(WorksheetTest, PicturesFromStreams)
{
    QBuffer source;
    // 2 bytes of padding, 2 of signature and 56 zeros make 60. Taking 10 bytes from offset 2
    // therefore gives the signature and 8 zeros.
    source.setData(QByteArray("xxBM") + QByteArray(56, '\0'));
    source.open(QIODevice::ReadOnly);
    TXLSImages &images = *sheet().Images();
    TXLSImage *part = images.AddStretchFromStream(source, 2, 10, 1, 1, 3, 3);
    EXPECT_EQ(part->ImageData()->Bytes(), QByteArray("BM") + QByteArray(8, '\0'));
    EXPECT_EQ(part->ImageType(), xlimgBMP);
    EXPECT_EQ(part->ImageData()->Position(), 0);
    // A count of 0 takes the whole stream from its start.
    EXPECT_EQ(images.AddFromStream(source, 40, 0, 0, 0)->ImageData()->Size(), 60);
    // 50 + 20 runs past the 60 bytes of the stream, and a negative start is refused in the same
    // way. Neither call may leave a picture in the list.
    EXPECT_EQ(messageOf([&] { images.AddFromStream(source, 50, 20, 0, 0); }), QStringLiteral("Stream read error"));
    EXPECT_EQ(messageOf([&] { images.AddFromStream(source, -1, 5, 0, 0); }), QStringLiteral("Stream read error"));
    EXPECT_EQ(images.Count(), 2);

    // The picture behind the deleted one moves up to index 0, so index 1 is past the end in the
    // next check.
    images.Delete(0);
    EXPECT_EQ(images.Count(), 1);
    EXPECT_EQ(images.GetImage(0)->ImageData()->Size(), 60);
    EXPECT_THROW(images.Delete(1), EListError);
    EXPECT_THROW(images.GetImage(-1), EListError);
    images.Clear();
    EXPECT_EQ(images.Count(), 0);
}

TEST_F(WorksheetTest, ExportOfASheetWithoutCellsMakesNoFile)
{
    testsupport::ScratchDir dir;
    // With no cell stored the export returns without creating the file, and the stream variants
    // below write not a single byte.
    sheet().SaveAsTXT(dir.file(QStringLiteral("empty.txt")), txtCSV);
    sheet().SaveAsHTML(dir.file(QStringLiteral("empty.html")));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("empty.txt"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("empty.html"))));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sheet().SaveToStreamAsTXT(buffer, txtTab);
    sheet().SaveToStreamAsHTML(buffer);
    EXPECT_TRUE(buffer.data().isEmpty());

    put(0, 0, TCellValue(QStringLiteral("x")));
    sheet().SaveAsTXT(dir.file(QStringLiteral("one.txt")), txtCSV);
    // Texts are quoted in this format and the last line too ends with a carriage return and a line
    // feed.
    EXPECT_EQ(testsupport::ScratchDir::read(dir.file(QStringLiteral("one.txt"))), QByteArray("\"x\"\r\n"));
}
