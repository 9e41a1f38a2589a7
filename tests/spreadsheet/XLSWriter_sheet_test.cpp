// Sheet substreams of the workbook writer: cell records, dates, columns,
// rows, page set-up, window and panes, merged ranges, hyperlinks,
// validations and protection.

#include "spreadsheet/XLSWriter.h"

#include "outside/text_measure.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSWriterTestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <gtest/gtest.h>

using namespace xlswritertest;
using testsupport::hexBytes;

namespace {

// Every record check below works on bytes of a real save: the test changes file, sheetSubstream()
// writes it and hands back the records of sheet 0. file is declared first, so it is built before
// io_ and ppi_ and destroyed after them.
class SheetWriterTest : public ::testing::Test {
protected:
    TSheet &sheet() { return *file.Workbook()->Sheets()->GetSheet(0); }
    std::shared_ptr<TCell> cell(int row, int col) { return sheet().Cells()->GetCell(row, col); }
    // Each call saves the whole workbook again, so a change made after the call is not in the
    // records already returned. Take the records once the sheet is fully set up.
    std::vector<Record> sheetSubstream() { return sheetRecords(recordsOf(savedStream(file)), 0); }

    TXLSFile file;

private:
    TWorkbookIOInstalled io_{false};
    TScreenPpiHeld ppi_;
};

}  // namespace

TEST(DateToSerialTest, CountsTheFormatsLeapDayOf1900)
{
    struct Case {
        QDate date;
        double serial;
    };
    // The format counts a 29 February 1900 that the calendar lacks and gives it serial 60. So 28
    // February is 59 and 1 March jumps to 61; QDate cannot name the day in between.
    const Case cases[] = {
        {QDate(1900, 1, 1), 1},    {QDate(1900, 2, 28), 59},    {QDate(1900, 3, 1), 61},
        {QDate(1900, 3, 2), 62},   {QDate(2000, 1, 1), 36526},  {QDate(2024, 2, 29), 45351},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateToSerial(dateOf(c.date.year(), c.date.month(), c.date.day())), c.serial)
            << c.date.toString(Qt::ISODate).toStdString();
    // The fraction is the part of the day gone by: 0.75 is 18:00, and it must pass through
    // unchanged beside the whole-day count.
    EXPECT_EQ(DateToSerial(dateOf(2000, 1, 1) + 0.75), 36526.75) << "the time of day stays";
}

TEST_F(SheetWriterTest, EachValueKindGetsItsCellRecord)
{
    cell(0, 0)->SetValue(TCellValue(int(7)));
    // These two dates lie on either side of the phantom leap day, so the expected 61 and 59 show
    // that the cell writer applies the same day count as DateToSerial.
    cell(0, 1)->SetValue(TCellValue::FromDate(dateOf(1900, 3, 1)));
    cell(0, 2)->SetValue(TCellValue::FromDate(dateOf(1900, 2, 28)));
    cell(0, 3)->SetValue(true);
    cell(0, 4)->SetValue(false);
    // A format alone is enough to make the cell exist, so it goes out as a BLANK record (0x0201)
    // of just row, column and XF, 6 bytes.
    cell(0, 5)->SetFontBold(true);  // stored, empty
    cell(0, 6)->SetValue(QStringLiteral("t"));
    cell(0, 7)->SetValue(TCellValue::FromCurrency(2.5));
    const std::vector<Record> records = sheetSubstream();
    std::vector<Record> cells;
    // Cell records are picked by type: NUMBER, BOOLERR, BLANK and LABELSST. The checks below go by
    // position, so they also rely on the cells being written in column order.
    for (const Record &r : records)
        if (r.Type == 0x0203 || r.Type == 0x0205 || r.Type == 0x0201 || r.Type == 0x00FD)
            cells.push_back(r);
    ASSERT_EQ(cells.size(), 8u);
    const std::vector<uint16_t> types = {0x0203, 0x0203, 0x0203, 0x0205, 0x0205, 0x0201, 0x00FD, 0x0203};
    EXPECT_EQ(typesOf(cells), types);
    // Row, column and XF number take two bytes each, which is why the value of a cell record
    // starts at offset 6. The integer 7 is stored as a double.
    EXPECT_EQ(doubleAt(cells[0].Body, 6), 7.0);
    EXPECT_EQ(doubleAt(cells[1].Body, 6), 61.0);
    EXPECT_EQ(doubleAt(cells[2].Body, 6), 59.0);
    // The first byte is the truth value; the second is the error flag, 0 for a boolean and 1 for
    // an error code.
    EXPECT_EQ(cells[3].Body.mid(6), hexBytes("01 00"));
    EXPECT_EQ(cells[4].Body.mid(6), hexBytes("00 00"));
    EXPECT_EQ(cells[5].Body.size(), 6);
    EXPECT_EQ(word(cells[5].Body, 2), 5);
    // In a new workbook the file puts kFixedXFCount formats ahead of the table's own, so a table
    // index is shifted by that count on its way out.
    EXPECT_EQ(word(cells[5].Body, 4), kFixedXFCount + cell(0, 5)->XFTableIndex());
    // The text itself is in the shared string table; the cell holds a 32-bit index, 0 for the
    // first string.
    EXPECT_EQ(cells[6].Body.mid(6), hexBytes("00 00 00 00"));
    EXPECT_EQ(doubleAt(cells[7].Body, 6), 2.5);
    // Dates take the short-date format, which the XF number points at.
    EXPECT_NE(word(cells[1].Body, 4), word(cells[0].Body, 4));
}

TEST_F(SheetWriterTest, FormulaResultsAndTheTextThatFollows)
{
    struct Case {
        TCellValue value;
        QByteArray result;
        bool followedByString;
    };
    // A result that is not a number has FF FF in its last two bytes and its kind in the first: 0
    // text, 1 boolean with the value in byte 2, 3 empty text. Otherwise the eight bytes are a
    // double, such as 61.0 for 1 March 1900. Kind 0 alone needs a STRING record after the formula,
    // since the text does not fit in the result.
    const std::vector<Case> cases = {
        {TCellValue(QStringLiteral("abc")), hexBytes("00 00 00 00 00 00 FF FF"), true},
        {TCellValue(QString()), hexBytes("03 00 00 00 00 00 FF FF"), false},
        {TCellValue(), hexBytes("03 00 00 00 00 00 FF FF"), false},
        {TCellValue(true), hexBytes("01 00 01 00 00 00 FF FF"), false},
        {TCellValue(false), hexBytes("01 00 00 00 00 00 FF FF"), false},
        {TCellValue(1.0), hexBytes("00 00 00 00 00 00 F0 3F"), false},
        {TCellValue::FromDate(dateOf(1900, 3, 1)), hexBytes("00 00 00 00 00 80 4E 40"), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TXLSFile f;
        auto c = f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(2, 1);
        // The value stands for the last calculated result. Setting the formula afterwards must
        // leave it in place, or the result bytes checked below would not depend on the case.
        c->SetValue(cases[i].value);
        c->SetFormula("=1+1");
        const std::vector<Record> records = sheetRecords(recordsOf(savedStream(f)), 0);
        size_t at = 0;
        while (at < records.size() && records[at].Type != 0x0006)
            ++at;
        ASSERT_LT(at, records.size()) << i;
        const QByteArray &body = records[at].Body;
        EXPECT_EQ(body.left(4), hexBytes("02 00 01 00")) << i;
        EXPECT_EQ(body.mid(6, 8), cases[i].result) << i;
        EXPECT_EQ(body.mid(14, 6), hexBytes("02 00 00 00 00 00")) << i;
        // The head is 22 bytes: 6 for the position and XF, 8 for the result, 6 for options and a
        // reserved field, 2 for the token length. The length must account for what is left of the
        // body.
        EXPECT_EQ(word(body, 20), body.size() - 22) << i;
        EXPECT_EQ(records[at + 1].Type == 0x0207, cases[i].followedByString) << i;
        if (cases[i].followedByString) {
            // A STRING body is a character count, a width byte (1 for UTF-16) and then the
            // characters.
            EXPECT_EQ(records[at + 1].Body, hexBytes("03 00 01 61 00 62 00 63 00")) << i;
        }
    }
}

TEST_F(SheetWriterTest, LongFormulaTextGoesOnInContinue)
{
    // 9000 UTF-16 characters take 18000 bytes, more than two full records. The letters cycle
    // through A to Z, so a lost or doubled character at a record border shifts the rest and shows
    // up in the comparison.
    QString text;
    for (int i = 0; i < 9000; ++i)
        text.append(QChar(u'A' + i % 26));
    cell(0, 0)->SetValue(text);
    cell(0, 0)->SetFormula("=1");
    const std::vector<Record> records = sheetSubstream();
    size_t at = 0;
    while (records[at].Type != 0x0207)
        ++at;
    // After the 3 head bytes 8221 of the 8224 allowed are left. That is 4110 whole characters and
    // one odd byte, which is not used, because a character may not be split between records.
    EXPECT_EQ(records[at].Body.size(), 3 + 2 * 4110);
    // The count is that of the whole text, not of the part held in this record.
    EXPECT_EQ(word(records[at].Body, 0), 9000);
    QByteArray characters = records[at].Body.mid(3);
    // Each CONTINUE repeats the width byte before its characters. It has to be dropped before the
    // pieces are joined, or the UTF-16 units would be out of step by a byte.
    for (size_t j = at + 1; records[j].Type == 0x003C; ++j) {
        EXPECT_EQ(uint8_t(records[j].Body[0]), 1);
        EXPECT_LE(records[j].Body.size(), kMaxBIFFRecordBody);
        characters += records[j].Body.mid(1);
    }
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(characters.constData()), characters.size() / 2),
              text);
}

TEST_F(SheetWriterTest, ColumnsRowsAndOutlines)
{
    sheet().Columns()->GetColumn(3)->SetWidth(10);
    auto row = sheet().Rows()->GetRow(4);
    row->SetHeight(15);
    auto hidden = sheet().Rows()->GetRow(6);
    hidden->SetHidden(true);
    // Grouping the same row twice nests it, giving outline level 2, while the column below is
    // grouped once for level 1. The different depths keep the row and column values apart in the
    // checks.
    sheet().GroupRows(6, 6);
    sheet().GroupRows(6, 6);
    sheet().GroupColumns(5, 5);
    const std::vector<Record> records = sheetSubstream();

    const std::vector<Record> columns = ofType(records, 0x007D);
    ASSERT_GE(columns.size(), 1u);
    ASSERT_EQ(sheet().Columns()->GetColumn(3)->XFTableIndex(), 0);
    // Column 3 twice, width 2743, XF 21 (the first after the fixed ones),
    // options 0 and one zero byte: 11 bytes.
    EXPECT_EQ(columns[0].Body, hexBytes("03 00 03 00 B7 0A 15 00 00 00 00"));
    // Columns are written in ascending order, so the last record is column 5. Its option word is
    // 0x0100, which puts 1 in the outline bits.
    EXPECT_EQ(columns.back().Body.mid(8, 2), hexBytes("00 01")) << "outline level 1 in bits 8-10";

    const std::vector<Record> rows = ofType(records, 0x0208);
    ASSERT_EQ(rows.size(), 2u);
    // The height is in twentieths of a point: 15 points are 300, or 0x012C. Of the options 0x01C0,
    // the bit 0x0040 marks a height set by hand; the hidden row further down goes without it.
    EXPECT_EQ(rows[0].Body.left(14), hexBytes("04 00 00 00 00 00 2C 01 00 00 00 00 C0 01"));
    EXPECT_EQ(word(rows[1].Body, 0), 6);
    EXPECT_EQ(word(rows[1].Body, 12), 0x0180 | 0x0020 | 2) << "hidden, level 2";
    // The last two words of GUTS are each one more than the deepest outline level: 3 for the rows
    // at level 2, and 2 for the columns at level 1.
    EXPECT_EQ(ofType(records, 0x0080).front().Body, hexBytes("3A 00 1D 00 03 00 02 00"));
}

TEST_F(SheetWriterTest, WindowZoomAndFrozenPanes)
{
    struct Case {
        uint16_t row;
        uint8_t column;
        QByteArray pane;
    };
    // A PANE body holds the frozen columns, the frozen rows, the first row and first column of the
    // scrolling part, and the active pane. That pane is 2 (lower left) with rows frozen, 1 (upper
    // right) with columns frozen and 0 (lower right) with both.
    const std::vector<Case> cases = {
        {2, 0, hexBytes("00 00 02 00 02 00 00 00 02 00")},
        {0, 3, hexBytes("03 00 00 00 00 00 03 00 01 00")},
        {4, 1, hexBytes("01 00 04 00 04 00 01 00 00 00")},
    };
    for (const Case &c : cases) {
        TXLSFile f;
        TSheet &s = *f.Workbook()->Sheets()->GetSheet(0);
        s.Freeze(c.row, c.column);
        s.WindowOptions.ZoomPercent = 300;
        const std::vector<Record> records = sheetRecords(recordsOf(savedStream(f)), 0);
        // 0x06B6 is the option word of a plain sheet. Freezing adds 0x0008 for frozen panes and
        // 0x0100 for panes frozen without a split before.
        EXPECT_EQ(word(ofType(records, 0x023E).front().Body, 0), 0x06B6 | 0x0108);
        // The zoom is a fraction, numerator first: 0x012C over 0x0064 is 300/100.
        EXPECT_EQ(ofType(records, 0x00A0).front().Body, hexBytes("2C 01 64 00"));
        EXPECT_EQ(ofType(records, 0x0041).front().Body, c.pane);
    }
    sheet().WindowOptions.DisplayGrids = false;
    sheet().WindowOptions.PageBreakPreview = true;
    sheet().SetSelected(false);
    file.Workbook()->Sheets()->Add(QStringLiteral("Other"))->SetSelected(true);
    const std::vector<Record> records = sheetSubstream();
    // Against the plain 0x06B6, the grid bit 0x0002 and the selected bit 0x0200 are gone and the
    // page break preview bit 0x0800 has come in, which makes 0x0CB4.
    EXPECT_EQ(word(ofType(records, 0x023E).front().Body, 0), 0x04A0 | 0x0004 | 0x0010 | 0x0800);
    // With nothing frozen and the zoom left at its default, PANE and SCL are left out rather than
    // written with neutral values.
    EXPECT_TRUE(ofType(records, 0x0041).empty());
    EXPECT_TRUE(ofType(records, 0x00A0).empty());
}

TEST_F(SheetWriterTest, MergedRectanglesGoInRecordsOf1024)
{
    TRange *range = sheet().Ranges()->Add();
    // Rectangle i covers rows 2i to 2i+1 and columns 0 to 1, so no two overlap. The last one, i =
    // 1499, has rows 2998 and 2999, the B6 0B and B7 0B at the end of the second record.
    for (int i = 0; i < 1500; ++i)
        range->AddRect(2 * i, 2 * i + 1, 0, 1);
    range->MergeCells();
    // This range is never merged. Its rectangle must stay out, or the second record would count
    // 477 instead of 1500 - 1024 = 476.
    TRange *plain = sheet().Ranges()->Add();
    plain->AddRect(0, 5, 4, 5);
    const std::vector<Record> merged = ofType(sheetSubstream(), 0x00E5);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(word(merged[0].Body, 0), 1024);
    // 1024 is a limit of its own and not the record size: 2 + 8 * 1024 is 8194 bytes, which would
    // leave room for three more rectangles under 8224.
    EXPECT_EQ(merged[0].Body.size(), 2 + 8 * 1024);
    EXPECT_EQ(word(merged[1].Body, 0), 476);
    EXPECT_EQ(merged[0].Body.mid(2, 8), hexBytes("00 00 01 00 00 00 01 00"));
    EXPECT_EQ(merged[1].Body.right(8), hexBytes("B6 0B B7 0B 00 00 01 00"));
}

TEST_F(SheetWriterTest, PageSetUpRecords)
{
    TPageSetup &setup = *sheet().PageSetup();
    // Switching the zoom off makes the two page counts decide the scale. The SETUP record still
    // carries 100 as its scale, and 0x0100 in the WSBOOL record (0x0081) turns the fitting on.
    setup.Zoom = false;
    setup.FitPagesWidth = 2;
    setup.FitPagesHeight = 3;
    setup.Orientation = xlLandscape;
    setup.PrintPagesOrder = xlOverDown;
    setup.StartPageNum = 5;
    setup.PrintGrid = true;
    setup.HeaderTextLeft = QStringLiteral("Left");
    setup.HeaderText = QStringLiteral("Center");
    setup.HeaderTextRight = QStringLiteral("Right");
    setup.FooterText = QStringLiteral("Seite");
    // One call sets a break at row 10 and one at column 3, which land in two different records:
    // the row break spans columns 0 to 255, the column break rows 0 to 65535.
    sheet().PageBreaks()->Add(10, 3);
    const std::vector<Record> records = sheetSubstream();
    const QByteArray setupBody = ofType(records, 0x00A1).front().Body;
    ASSERT_EQ(setupBody.size(), 34);
    EXPECT_EQ(setupBody.mid(2, 8), hexBytes("64 00 05 00 02 00 03 00"));
    // 0x0001 prints over and then down, and 0x0080 makes the start page number count. Landscape
    // shows as the absence of the portrait bit 0x0002.
    EXPECT_EQ(word(setupBody, 10), 0x0001 | 0x0080);
    EXPECT_EQ(doubleAt(setupBody, 16), 0.5);
    EXPECT_EQ(ofType(records, 0x0081).front().Body, hexBytes("C0 05"));
    EXPECT_EQ(ofType(records, 0x002B).front().Body, hexBytes("01 00"));
    EXPECT_EQ(ofType(records, 0x001B).front().Body, hexBytes("01 00 0A 00 00 00 FF 00"));
    EXPECT_EQ(ofType(records, 0x001A).front().Body, hexBytes("01 00 03 00 00 00 FF FF"));
    EXPECT_EQ(doubleAt(ofType(records, 0x0026).front().Body, 0), 0.8);
    const QString header = QStringLiteral("&LLeft&CCenter&RRight");
    const QByteArray headerBody = ofType(records, 0x0014).front().Body;
    EXPECT_EQ(word(headerBody, 0), header.size());
    EXPECT_EQ(uint8_t(headerBody[2]), 1);
    EXPECT_EQ(headerBody.mid(3), QByteArray(reinterpret_cast<const char *>(header.utf16()), header.size() * 2));
    // A part without text leaves no code behind, so the footer is just "&CSeite": 7 characters of
    // two bytes after the count and the width byte.
    EXPECT_EQ(ofType(records, 0x0015).front().Body.size(), 3 + 2 * 7);
}

TEST_F(SheetWriterTest, SheetProtectionRecords)
{
    sheet().ProtectWithMode("pw", 0x4401);
    const std::vector<Record> records = sheetSubstream();
    std::vector<uint16_t> types;
    for (const Record &r : records)
        if (r.Type == 0x0012 || r.Type == 0x00DD || r.Type == 0x0063 || r.Type == 0x0013 || r.Type == 0x0867)
            types.push_back(r.Type);
    EXPECT_EQ(types, (std::vector<uint16_t>{0x0012, 0x00DD, 0x0063, 0x0013, 0x0867}));
    EXPECT_EQ(word(ofType(records, 0x0013).front().Body, 0), sheet().ProtectPasswordHash());
    // The body begins with the record's own number, 0x0867, and ends with the mode as a 32-bit
    // little-endian value, so 0x4401 reads 01 44 00 00.
    EXPECT_EQ(ofType(records, 0x0867).front().Body,
              hexBytes("67 08 00 00 00 00 00 00 00 00 00 00 02 00 01 FF FF FF FF 01 44 00 00"));
}

TEST_F(SheetWriterTest, HyperlinksAndValidationsFollowTheWindow)
{
    cell(1, 2)->SetHyperlink(QStringLiteral("http://example.org/"));
    sheet().CellValidations()->AddValidation(cvtIsInteger, cvoGT, "1", "", true, true, true, cveStop,
                                             QString(), QString(), QString(), QString(), 0, 0, 0, 0);
    const std::vector<Record> records = sheetSubstream();
    const std::vector<uint16_t> types = typesOf(records);
    const auto window = std::find(types.begin(), types.end(), 0x023E) - types.begin();
    const auto link = std::find(types.begin(), types.end(), 0x01B8) - types.begin();
    const auto dval = std::find(types.begin(), types.end(), 0x01B2) - types.begin();
    EXPECT_LT(window, link);
    EXPECT_LT(link, dval);
    // DVAL announces how many validations follow, here 1 in its last four bytes, so the DV record
    // has to come directly after it.
    EXPECT_EQ(types[size_t(dval) + 1], 0x01BE);
    EXPECT_EQ(records[size_t(link)].Body.left(8), hexBytes("01 00 01 00 02 00 02 00"));
    EXPECT_EQ(records[size_t(dval)].Body, hexBytes("04 00 00 00 00 00 00 00 00 00 FF FF FF FF 01 00 00 00"));
}

namespace {

// The fields stand in the order the drawing record stores them, column before row and each with
// its offset inside the cell. anchorsOf() fills them by position, so reordering them would mix up
// the values.
struct Anchor {
    int colFrom, dxFrom, rowFrom, dyFrom, colTo, dxTo, rowTo, dyTo;
};

// The client anchors of a sheet's drawing records, in shape order.
std::vector<Anchor> anchorsOf(const std::vector<Record> &ASheetRecords)
{
    std::vector<Anchor> anchors;
    // The marker is the type 0xF010 and the length 18 of a client anchor. The 18 bytes are two of
    // flags, skipped below, and eight words for the two corners.
    const QByteArray marker = hexBytes("10 F0 12 00 00 00");
    for (const Record &r : ofType(ASheetRecords, 0x00EC)) {
        // One drawing record can hold several shapes, so the search goes on one byte past each
        // match until nothing is found.
        for (qsizetype at = r.Body.indexOf(marker); at >= 0; at = r.Body.indexOf(marker, at + 1)) {
            const qsizetype p = at + 6 + 2;
            anchors.push_back({word(r.Body, p), word(r.Body, p + 2), word(r.Body, p + 4), word(r.Body, p + 6),
                               word(r.Body, p + 8), word(r.Body, p + 10), word(r.Body, p + 12),
                               word(r.Body, p + 14)});
        }
    }
    return anchors;
}

// Gives a real encoded picture, because the anchors tested below follow from the pixel size that
// is read out of the image data.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

}  // namespace

TEST_F(SheetWriterTest, PictureAnchorsFollowTheRowsAndColumnsItCovers)
{
    QBuffer png;
    png.setData(pngOf(100, 50));
    png.open(QIODevice::ReadOnly);
    // The last two arguments are the column and then the row of the top left corner: column 1, row
    // 2.
    sheet().Images()->AddFromStream(png, 0, 0, 1, 2);
    // Stretched over given cells: the corner of the cell after them.
    sheet().Images()->AddStretchFromStream(png, 0, 0, 3, 5, 4, 8);
    const std::vector<Record> all = recordsOf(savedStream(file));
    EXPECT_EQ(ofType(all, 0x00EB).size(), 1u) << "drawing group";
    const std::vector<Anchor> anchors = anchorsOf(sheetRecords(all, 0));
    ASSERT_EQ(anchors.size(), 2u);
    // Rows of 17 and columns of 64 pixels: 50 pixels from row 2 end 16
    // pixels into row 4, 100 pixels from column 1 end 36 pixels into column 2.
    EXPECT_EQ(anchors[0].rowFrom, 2);
    EXPECT_EQ(anchors[0].colFrom, 1);
    EXPECT_EQ(anchors[0].dxFrom, 0);
    EXPECT_EQ(anchors[0].dyFrom, 0);
    EXPECT_EQ(anchors[0].rowTo, 4);
    EXPECT_EQ(anchors[0].colTo, 2);
    EXPECT_EQ(anchors[0].dyTo, RowPxToAnchorOffset(16, 17));
    EXPECT_EQ(anchors[0].dxTo, ColumnPxToAnchorOffset(36, 64));
    EXPECT_EQ(anchors[1].colFrom, 3);
    EXPECT_EQ(anchors[1].rowFrom, 5);
    EXPECT_EQ(anchors[1].colTo, 5);
    EXPECT_EQ(anchors[1].rowTo, 9);
    EXPECT_EQ(anchors[1].dxTo, 0);
}

TEST_F(SheetWriterTest, HiddenRowsCountNothingInTheCellWalk)
{
    QBuffer png;
    png.setData(pngOf(10, 40));
    png.open(QIODevice::ReadOnly);
    // If the hidden row still counted 17 pixels, rows 0 and 1 would use up 34 of the picture's 40
    // and it would end 6 pixels into row 2, not at its lower edge.
    sheet().Rows()->GetRow(1)->SetHidden(true);
    sheet().Rows()->GetRow(2)->SetHeightPx(23);
    sheet().Images()->AddFromStreamPx(png, 0, 0, 0, 0, 0, 0);
    const std::vector<Anchor> anchors = anchorsOf(sheetSubstream());
    ASSERT_EQ(anchors.size(), 1u);
    // 17 + 0 + 23 = 40: the walk ends exactly at the end of row 2.
    EXPECT_EQ(anchors[0].rowTo, 2);
    EXPECT_EQ(anchors[0].dyTo, RowPxToAnchorOffset(23, 23));
}

TEST_F(SheetWriterTest, CommentBoxesStayOnTheSheet)
{
    struct Case {
        int row, column;
        int boxRow, boxColumn;
    };
    // The box normally sits one row above and one column to the right of its cell, as (5, 3) gives
    // (4, 4). At the sheet's edges it is moved back: row 0 has no row above, column 255 pulls the
    // box left to 249, and row 65530 pulls it up to 65520.
    const std::vector<Case> cases = {
        {0, 255, 0, 249},
        {65530, 0, 65520, 1},
        {5, 3, 4, 4},
    };
    for (const Case &c : cases) {
        TXLSFile f;
        TSheet &s = *f.Workbook()->Sheets()->GetSheet(0);
        s.CellComments()->GetComment(c.row, c.column)->Assign(QStringLiteral("Note text"), QStringLiteral("Ann"), "",
                                                               true);
        const std::vector<Record> records = sheetRecords(recordsOf(savedStream(f)), 0);
        const std::vector<Anchor> anchors = anchorsOf(records);
        ASSERT_EQ(anchors.size(), 1u) << c.row;
        EXPECT_EQ(anchors[0].rowFrom, c.boxRow) << c.row;
        EXPECT_EQ(anchors[0].colFrom, c.boxColumn) << c.row;
        EXPECT_EQ(anchors[0].dyFrom, RowPxToAnchorOffset(10, 17)) << c.row;
        EXPECT_EQ(anchors[0].dxFrom, ColumnPxToAnchorOffset(15, 64)) << c.row;
        const std::vector<Record> notes = ofType(records, 0x001C);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(word(notes[0].Body, 0), c.row);
        EXPECT_EQ(word(notes[0].Body, 2), c.column);
        // The TXO runs end with the closing run at the text's length.
        const std::vector<Record> txo = ofType(records, 0x01B6);
        ASSERT_EQ(txo.size(), 1u);
        const uint16_t runBytes = word(txo[0].Body, 12);
        // A run takes 8 bytes, so 16 is the least for one opening run and the closing one.
        ASSERT_GE(runBytes, 16);
        size_t at = 0;
        while (records[at].Type != 0x01B6)
            ++at;
        // The record after the TXO carries the text and the one after that the runs, hence the
        // step of 2.
        const QByteArray runs = records[at + 2].Body;
        EXPECT_EQ(runs.size(), runBytes);
        const auto length = uint16_t(s.CellComments()->GetComment(c.row, c.column)->Text().size());
        EXPECT_EQ(word(runs, runs.size() - 8), length) << "author and text";
        EXPECT_EQ(runs.right(6), QByteArray(6, '\0'));
    }
}
