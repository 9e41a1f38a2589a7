// Workbooks written and read back by the library's own reader: everything
// the model carries comes back equal, a saved read workbook saves again to
// the same stream, and a password save opens with its password only.

#include "spreadsheet/XLSWriter.h"

#include "outside/text_measure.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSWriterTestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <gtest/gtest.h>

using namespace xlswritertest;
using testsupport::ScratchDir;

namespace {

// Tests fill one workbook, pass it through roundTrip and look at the other. The helper is static
// and keeps nothing, so a test may chain it, as from out to once and from once to twice.
class RoundTripTest : public ::testing::Test {
protected:
    // Written into memory and read back into AInto.
    static void roundTrip(TXLSFile &AFrom, TXLSFile &AInto)
    {
        // The bytes and the buffer are local, so OpenStream has to have read all it needs when it
        // returns; AInto is used long after they are gone.
        const QByteArray document = savedDocument(AFrom);
        QBuffer buffer;
        buffer.setData(document);
        buffer.open(QIODevice::ReadOnly);
        AInto.OpenStream(buffer);
    }

private:
    TWorkbookIOInstalled io_{true};
    TScreenPpiHeld ppi_;
};

// The picture is a single colour, as the tests compare kind, place and size but not pixels. The
// format name picks Qt's encoder.
QByteArray imageBytes(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// A JPEG whose Exif segment holds a thumbnail of another size, placed
// before the picture's own frame header.
QByteArray exifJpeg(int width, int height)
{
    // The thumbnail is a complete JPEG with a frame header of its own, 8 by 4. Code that searches
    // the bytes for the first frame header, instead of stepping over whole segments, would take
    // that size for the picture's.
    const QByteArray thumbnail = imageBytes(8, 4, "JPEG");
    const QByteArray main = imageBytes(width, height, "JPEG");
    // The length is given because the text holds zero bytes; without it the array would end after
    // "Exif".
    QByteArray app1 = QByteArray("Exif\0\0", 6) + thumbnail;
    // The length field of a JPEG segment counts its own two bytes but not the marker: a thumbnail
    // of 600 bytes gives 6 + 600 + 2 = 608. It is written high byte first, so 608 becomes 02 60.
    const int length = int(app1.size()) + 2;
    QByteArray segment = QByteArray("\xFF\xE1", 2);
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    segment.append(app1);
    // The first two bytes are the start-of-image marker, which has to stay in front. The new
    // segment follows it, and then the rest of the picture, unchanged.
    return main.left(2) + segment + main.mid(2);
}

void addPicture(TSheet &ASheet, const QByteArray &ABytes, int ACol, int ARow)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    ASheet.Images()->AddFromStream(buffer, 0, 0, ACol, ARow);
}

}  // namespace

TEST_F(RoundTripTest, EveryValueKindComesBackWithItsType)
{
    TXLSFile out;
    TCells &cells = *out.Workbook()->Sheets()->GetSheet(0)->Cells();
    struct Case {
        int row;
        TCellValue value;
        TCellValue expected;
    };
    // Value and expected value differ in one case: the integer -7 comes back as the floating-point
    // number -7.0. The dates stand on both sides of the 29 February 1900 that the file format
    // counts though it never was: 28 February is its day 59 and 1 March its day 61. The added 0.5
    // is noon.
    const std::vector<Case> cases = {
        {0, TCellValue(1.25), TCellValue(1.25)},
        {1, TCellValue(int(-7)), TCellValue(-7.0)},
        {2, TCellValue(true), TCellValue(true)},
        {3, TCellValue(false), TCellValue(false)},
        {4, TCellValue(QStringLiteral("Ωmega")), TCellValue(QStringLiteral("Ωmega"))},
        {5, TCellValue::FromDate(dateOf(1900, 2, 28)), TCellValue::FromDate(dateOf(1900, 2, 28))},
        {6, TCellValue::FromDate(dateOf(1900, 3, 1) + 0.5), TCellValue::FromDate(dateOf(1900, 3, 1) + 0.5)},
        {7, TCellValue::FromDate(dateOf(2031, 12, 31)), TCellValue::FromDate(dateOf(2031, 12, 31))},
    };
    for (const Case &c : cases)
        cells.GetCell(c.row, 0)->SetValue(c.value);
    cells.GetCell(8, 0)->SetFillPattern(xlPatternSolid);  // stored without a value

    TXLSFile in;
    roundTrip(out, in);
    TCells &back = *in.Workbook()->Sheets()->GetSheet(0)->Cells();
    for (const Case &c : cases) {
        const auto cell = back.FindCell(c.row, 0);
        ASSERT_TRUE(cell) << c.row;
        // The type is checked besides the value, so a date that came back as a plain number, or a
        // Boolean as 1, is reported as such.
        EXPECT_EQ(cell->Value().VarType(), c.expected.VarType()) << c.row;
        EXPECT_EQ(cell->Value(), c.expected) << c.row;
    }
    // A cell with nothing but a fill must be written too, or its pattern would be lost.
    ASSERT_TRUE(back.FindCell(8, 0));
    EXPECT_EQ(back.FindCell(8, 0)->FillPattern(), xlPatternSolid);
}

namespace {

// A workbook that carries every part of the model, written and read back
// once for each test: the test checks one part of what comes back.
class WholeModelRoundTripTest : public RoundTripTest {
protected:
    // googletest skips the test body after a fatal failure in here, so the tests may ask for sheet
    // 1 without checking the count again.
    void SetUp() override
    {
        buildWholeModel();
        roundTrip(out, in);
        ASSERT_EQ(in.Workbook()->Sheets()->Count(), 2);
    }

    TSheet &written() { return *out.Workbook()->Sheets()->GetSheet(0); }
    TWorkbook &back() { return *in.Workbook(); }
    TSheet &b() { return *back().Sheets()->GetSheet(0); }

    // As members of the derived fixture, both workbooks are built after the base's io_ and ppi_
    // and destroyed before them. References from written(), back() and b() stay good for the whole
    // test.
    TXLSFile out;
    TXLSFile in;

private:
    void buildWholeModel()
    {
        TWorkbook &book = *out.Workbook();
        TSheet &s = *book.Sheets()->GetSheet(0);
        s.SetName(QStringLiteral("Daten"));
        // The reference s is used long after this call, so adding a sheet must leave the first one
        // where it is in memory.
        TSheet &second = *book.Sheets()->Add(QStringLiteral("Zweite"));
        second.SetVisible(false);
        second.Cells()->GetCell(0, 0)->SetValue(5.0);

        TCells &cells = *s.Cells();
        cells.GetCell(0, 0)->SetValue(QStringLiteral("rich text"));
        cells.GetCell(0, 0)->SetRichFormat("1-4(style:b;color:0000FF;);");
        cells.GetCell(1, 0)->SetValue(1234.5);
        cells.GetCell(1, 0)->SetFormatStringIndex(book.FormatStrings()->AddOrFindFormat(QStringLiteral("0.00%")));
        cells.GetCell(1, 1)->SetFillPattern(xlPatternSolid);
        cells.GetCell(1, 1)->SetFillPatternBGColorIndex(10);
        cells.GetCell(2, 0)->SetValue(2.0);
        // The stored result matches the formula, A3 being 2.0. The tests look for this same 4.0,
        // so changing one means changing the others.
        cells.GetCell(2, 1)->SetValue(4.0);
        cells.GetCell(2, 1)->SetFormula("=A3*2");
        cells.GetCell(3, 0)->SetValue(QStringLiteral("link"));
        cells.GetCell(3, 0)->SetHyperlink(QStringLiteral("http://example.org/page"));
        s.Ranges()->AddFromA1Ref("C5:D6")->MergeCells();
        s.Ranges()->AddFromA1Ref("A1:B3")->SetName(QStringLiteral("Block"));
        s.PageSetup()->PrintArea()->AddRect(0, 20, 0, 5);
        s.PageSetup()->PrintTitleColumns(0, 1);
        s.PageSetup()->Orientation = xlLandscape;
        s.PageSetup()->HeaderTextLeft = QStringLiteral("Left");
        s.PageSetup()->HeaderText = QStringLiteral("Center");
        s.PageSetup()->HeaderTextRight = QStringLiteral("Right");
        s.PageSetup()->TopMargin = 1.5;
        s.WindowOptions.ZoomPercent = 300;
        s.Freeze(2, 1);
        s.Protect("pw");
        s.Columns()->GetColumn(2)->SetWidth(12);
        s.Rows()->GetRow(6)->SetHeight(30);
        s.CellValidations()->AddValidation(cvtIsInteger, cvoBetween, "1", "10", true, true, true, cveStop,
                                           QStringLiteral("In"), QStringLiteral("Whole numbers"), QString(),
                                           QString(), 4, 5, 0, 0);
        s.CellComments()->GetComment(2, 2)->Assign(QStringLiteral("A comment"), QStringLiteral("Author"), "", false);
        // The order matters: the picture test finds them by index, PNG, JPEG, BMP, at columns 5, 7
        // and 9. The JPEG is the one with the smaller thumbnail inside.
        addPicture(s, imageBytes(40, 30, "PNG"), 5, 1);
        addPicture(s, exifJpeg(32, 16), 7, 1);
        addPicture(s, imageBytes(20, 10, "BMP"), 9, 1);
    }
};

}  // namespace

TEST_F(WholeModelRoundTripTest, SheetsComeBackWithTheirNamesVisibilityAndCells)
{
    EXPECT_EQ(b().Name(), QStringLiteral("Daten"));
    EXPECT_FALSE(back().Sheets()->GetSheet(1)->Visible());
    EXPECT_EQ(back().Sheets()->GetSheet(1)->Cells()->FindCell(0, 0)->Value(), TCellValue(5.0));
}

TEST_F(WholeModelRoundTripTest, CellsComeBackWithRunsFormatsFillsFormulasAndLinks)
{
    const auto rich = b().Cells()->FindCell(0, 0);
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->Value().AsString(), QStringLiteral("rich text"));
    // The runs come back as a description of the whole font over 1-4; the
    // rest of the text is in the cell's own font.
    const QByteArray described = rich->RichFormat();
    EXPECT_TRUE(described.startsWith("1-4(style:b;color:0000FF;")) << described.constData();
    EXPECT_EQ(described.count('('), 1) << described.constData();
    // The index is looked up in the table of the workbook that was read, since the two tables may
    // number their formats differently. Had the format been lost, AddOrFindFormat would add it
    // under a new index and the comparison would fail.
    EXPECT_EQ(b().Cells()->FindCell(1, 0)->FormatStringIndex(),
              back().FormatStrings()->AddOrFindFormat(QStringLiteral("0.00%")));
    EXPECT_EQ(b().Cells()->FindCell(1, 1)->FillPattern(), xlPatternSolid);
    EXPECT_EQ(b().Cells()->FindCell(1, 1)->FillPatternBGColorIndex(), 10);
    // The formula was set with a leading "=" and comes back without it.
    EXPECT_EQ(b().Cells()->FindCell(2, 1)->Formula(), QByteArray("A3*2"));
    EXPECT_EQ(b().Cells()->FindCell(2, 1)->Value(), TCellValue(4.0));
    EXPECT_EQ(b().Cells()->FindCell(3, 0)->Hyperlink(), QStringLiteral("http://example.org/page"));
}

TEST_F(WholeModelRoundTripTest, MergedAndNamedRangesComeBackWithTheirRects)
{
    // The loop does not rely on the order in which the ranges come back; it picks them by being
    // merged and by name. A range that is missing leaves its flag false. Counted from 0, C5:D6 is
    // rows 4 to 5 and columns 2 to 3, and A1:B3 is rows 0 to 2 and columns 0 to 1.
    bool mergedFound = false, namedFound = false;
    for (int32_t i = 0; i < b().Ranges()->RangesCount(); ++i) {
        const TRange &r = *b().Ranges()->GetRange(i);
        TRangeRect rect;
        r.GetRect(0, rect);
        if (r.Merged())
            mergedFound = rect.RowFrom == 4 && rect.RowTo == 5 && rect.ColumnFrom == 2 && rect.ColumnTo == 3;
        if (r.Name() == QStringLiteral("Block"))
            namedFound = rect.RowFrom == 0 && rect.RowTo == 2 && rect.ColumnFrom == 0 && rect.ColumnTo == 1;
    }
    EXPECT_TRUE(mergedFound);
    EXPECT_TRUE(namedFound);
}

TEST_F(WholeModelRoundTripTest, PageSetupComesBack)
{
    const TPageSetup &setup = *b().PageSetup();
    TRangeRect area;
    // Asserted, because the rectangle at 0 is fetched next. It was added as rows 0 to 20 and
    // columns 0 to 5.
    ASSERT_EQ(setup.PrintArea()->RectsCount(), 1);
    setup.PrintArea()->GetRect(0, area);
    EXPECT_EQ(area.RowTo, 20);
    EXPECT_EQ(area.ColumnTo, 5);
    EXPECT_EQ(setup.PrintColumnsOnEachPageFrom(), 0);
    EXPECT_EQ(setup.PrintColumnsOnEachPageTo(), 1);
    // -1 stands for no title rows. A row 0 here would mean that repeating columns A and B had
    // turned into repeating rows as well.
    EXPECT_EQ(setup.PrintRowsOnEachPageFrom(), -1) << "column-only titles stay column titles";
    EXPECT_EQ(setup.Orientation, xlLandscape);
    EXPECT_EQ(setup.HeaderTextLeft, QStringLiteral("Left"));
    EXPECT_EQ(setup.HeaderText, QStringLiteral("Center"));
    EXPECT_EQ(setup.HeaderTextRight, QStringLiteral("Right"));
    EXPECT_EQ(setup.TopMargin, 1.5);
}

TEST_F(WholeModelRoundTripTest, WindowProtectionAndSizesComeBack)
{
    EXPECT_EQ(b().WindowOptions.ZoomPercent, 300);
    EXPECT_EQ(b().WindowOptions.FreezePoint.Row, 2);
    EXPECT_EQ(b().WindowOptions.FreezePoint.Column, 1);
    // The password itself cannot be read back from the file, so the hashes of both sheets are
    // compared.
    EXPECT_EQ(b().ProtectPasswordHash(), written().ProtectPasswordHash());
    EXPECT_NEAR(b().Columns()->FindColumn(2)->Width(), 12, 1.0 / 256) << "kept in 1/256 characters";
    EXPECT_EQ(b().Rows()->FindRow(6)->Height(), 30);
}

TEST_F(WholeModelRoundTripTest, ValidationsAndCommentsComeBack)
{
    // The count guards GetItem(0) and also shows that one validation was not split into several on
    // the way.
    ASSERT_EQ(b().CellValidations()->Count(), 1);
    const TCellValidation &v = *b().CellValidations()->GetItem(0);
    EXPECT_EQ(v.ValidationType(), cvtIsInteger);
    EXPECT_EQ(v.Expression1(), QByteArray("1"));
    EXPECT_EQ(v.Expression2(), QByteArray("10"));
    EXPECT_EQ(v.InputMessage(), QStringLiteral("Whole numbers"));

    const auto comment = b().CellComments()->FindComment(2, 2);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Text(), QStringLiteral("A comment"));
    EXPECT_EQ(comment->Author(), QStringLiteral("Author"));
}

TEST_F(WholeModelRoundTripTest, PicturesComeBackWithTheirKindPlaceAndSize)
{
    ASSERT_EQ(b().Images()->Count(), 3);
    struct Picture {
        TXLSImageType type;
        int col, width, height;
    };
    // The sizes are those the pictures were made with. For the JPEG it must be 32 by 16; 8 by 4
    // would mean that the reader or the writer had measured the thumbnail.
    const Picture pictures[] = {{xlimgPNG, 5, 40, 30}, {xlimgJPG, 7, 32, 16}, {xlimgBMP, 9, 20, 10}};
    for (int i = 0; i < 3; ++i) {
        TXLSImage &image = *b().Images()->GetImage(i);
        EXPECT_EQ(image.ImageType(), pictures[i].type) << i;
        EXPECT_EQ(image.LeftColumn(), pictures[i].col) << i;
        EXPECT_EQ(image.TopRow(), 1) << i;
        EXPECT_EQ(image.StretchToWidthPx(), pictures[i].width) << i;
        EXPECT_EQ(image.StretchToHeightPx(), pictures[i].height) << i;
    }
}

TEST_F(RoundTripTest, ReadWorkbookSavesAgainToTheSameStream)
{
    TXLSFile out;
    TSheet &s = *out.Workbook()->Sheets()->GetSheet(0);
    s.Cells()->GetCell(0, 0)->SetValue(QStringLiteral("text"));
    s.Cells()->GetCell(1, 0)->SetValue(TCellValue::FromDate(dateOf(2020, 5, 17)));
    s.Cells()->GetCell(2, 0)->SetFontItalic(true);
    s.Cells()->GetCell(2, 0)->SetValue(3.0);
    s.Ranges()->AddFromA1Ref("A1:A2")->SetName(QStringLiteral("Pair"));
    TXLSFile once;
    roundTrip(out, once);
    ASSERT_TRUE(once.DataFromFile());
    const QByteArray first = savedStream(once);
    // Two saves of the same read workbook are compared, not the save of the filled one with that
    // of the read one. So saving must not change the model in a way that the next save would show.
    EXPECT_EQ(savedStream(once), first);
    // Read back, the saved copy gives the same cells.
    TXLSFile twice;
    roundTrip(once, twice);
    TCells &cells = *twice.Workbook()->Sheets()->GetSheet(0)->Cells();
    EXPECT_EQ(cells.FindCell(0, 0)->Value().AsString(), QStringLiteral("text"));
    EXPECT_EQ(cells.FindCell(1, 0)->Value(), TCellValue::FromDate(dateOf(2020, 5, 17)));
    EXPECT_TRUE(cells.FindCell(2, 0)->FontItalic());
    EXPECT_EQ(cells.FindCell(2, 0)->Value(), TCellValue(3.0));
}

// Three files of the library's own making are told apart by how they open: with the right
// password, with none or a wrong one, and with the default encryption that needs none.
TEST_F(RoundTripTest, PasswordSaveOpensWithItsPasswordOnly)
{
    TXLSFile out;
    out.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("hidden"));
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("locked.xls"));
    out.SaveAsProtected(path, QStringLiteral("s3cret"));

    TXLSFile good;
    good.OpenProtectedFile(path, QStringLiteral("s3cret"));
    EXPECT_EQ(good.Workbook()->Sheets()->GetSheet(0)->Cells()->FindCell(0, 0)->Value().AsString(),
              QStringLiteral("hidden"));

    // A missing password and a wrong one must fail alike, with the same message. ADD_FAILURE is
    // reached when no exception comes, and the workbook that was refused must not claim to hold
    // data from a file.
    for (const QString &password : {QString(), QStringLiteral("wrong")}) {
        TXLSFile bad;
        try {
            bad.OpenProtectedFile(path, password);
            ADD_FAILURE() << "opened with " << password.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Error: file is protected, and password is invalid!"));
        }
        EXPECT_FALSE(bad.DataFromFile());
    }

    // Protected without a password of its own: opens without one.
    TXLSFile plainLocked;
    // An empty password still protects the workbook, yet OpenFile, which is given no password,
    // must read it.
    plainLocked.Workbook()->Protect("");
    plainLocked.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(9.0);
    const QString defaultPath = dir.file(QStringLiteral("default.xls"));
    plainLocked.SaveAs(defaultPath);
    TXLSFile opened;
    opened.OpenFile(defaultPath);
    EXPECT_EQ(opened.Workbook()->Sheets()->GetSheet(0)->Cells()->FindCell(0, 0)->Value(), TCellValue(9.0));
}

TEST_F(RoundTripTest, SharedStringsOverManyRecordsReadBackWhole)
{
    TXLSFile out;
    TCells &cells = *out.Workbook()->Sheets()->GetSheet(0)->Cells();
    QList<QString> texts;
    for (int i = 0; i < 3000; ++i) {
        // The number in front makes each text different, so none is shared. Up to 52 letters
        // follow: i = 3 gives "3ωωω" and i = 4 gives "4zzzz". Every third text needs 16-bit
        // characters, and since the lengths vary, record ends fall at many different places in the
        // strings.
        const QString text = QString::number(i) + QString(i % 53, QChar(i % 3 ? u'z' : u'ω'));
        texts << text;
        cells.GetCell(i, 0)->SetValue(text);
        if (i % 4 == 0)
            cells.GetCell(i, 0)->SetRichFormat("1-2(style:b;);");
    }
    // Ж and q take turns, so the text needs 16-bit characters throughout: 40000 bytes, spread over
    // at least five records of 8224 bytes.
    QString huge;
    for (int i = 0; i < 20000; ++i)
        huge.append(QChar(i % 2 ? u'q' : u'Ж'));
    cells.GetCell(3000, 0)->SetValue(huge);

    TXLSFile in;
    roundTrip(out, in);
    TCells &back = *in.Workbook()->Sheets()->GetSheet(0)->Cells();
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(back.FindCell(i, 0)->Value().AsString(), texts[i]) << i;
        // Runs split over CONTINUE records come back whole, on their own strings.
        if (i % 4 == 0)
            ASSERT_TRUE(back.FindCell(i, 0)->RichFormat().startsWith(texts[i].size() >= 2 ? "1-2(style:b;" : "1-1(style:b;"))
                << i << " " << back.FindCell(i, 0)->RichFormat().constData();
        else
            ASSERT_TRUE(back.FindCell(i, 0)->RichFormat().isEmpty()) << i;
    }
    // The longest string was stored last, so it also shows that the reader has not lost its place
    // after the 3000 before it.
    EXPECT_EQ(back.FindCell(3000, 0)->Value().AsString(), huge);
}

// The format places a drawing by cells and fractions of cells, not in pixels. The size is
// therefore turned into an anchor over the column widths and row heights and back again, and 200
// by 90 must survive that without being off by one.
TEST_F(RoundTripTest, CommentBoxKeepsItsSize)
{
    TXLSFile out;
    TSheet &s = *out.Workbook()->Sheets()->GetSheet(0);
    s.CellComments()->GetComment(3, 2)->AssignWithSize(QStringLiteral("Sized"), QStringLiteral("Me"), "", 200, 90,
                                                       false);
    TXLSFile in;
    roundTrip(out, in);
    const auto comment = in.Workbook()->Sheets()->GetSheet(0)->CellComments()->FindComment(3, 2);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Text(), QStringLiteral("Sized"));
    EXPECT_EQ(comment->WidthPx(), 200);
    EXPECT_EQ(comment->HeightPx(), 90);
}
