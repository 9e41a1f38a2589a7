#include "spreadsheet/XLSWriterTXT.h"
#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

namespace {

class TextExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedCodePage_ = XLSCodePage();
        SetXLSCodePage(1252);
    }
    void TearDown() override { SetXLSCodePage(savedCodePage_); }

    TSheet &sheet() { return *wbk.Sheets()->GetSheet(0); }
    void put(int row, int column, const TCellValue &value) { sheet().Cells()->GetCell(row, column)->SetValue(value); }
    static TRangeRect rect(int rowFrom, int rowTo, int columnFrom, int columnTo)
    {
        TRangeRect r;
        r.RowFrom = uint16_t(rowFrom);
        r.RowTo = uint16_t(rowTo);
        r.ColumnFrom = uint8_t(columnFrom);
        r.ColumnTo = uint8_t(columnTo);
        return r;
    }
    QByteArray exported(TTXTFileType type, const TRangeRect &r, TTXTEncoding encoding = txtEncodingAnsi)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        sheet().SaveRectToStreamAsTXT(buffer, type, r, encoding);
        return buffer.data();
    }

    TWorkbook wbk{1};

private:
    uint32_t savedCodePage_ = 0;
};

QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

}  // namespace

TEST_F(TextExportTest, TwoByTwoAsCSVAndTab)
{
    put(0, 0, TCellValue(QStringLiteral("x")));
    put(1, 1, TCellValue(2));
    EXPECT_EQ(exported(txtCSV, rect(0, 1, 0, 1)), QByteArray("\"x\",\"\"\r\n\"\",\"2\"\r\n"));
    EXPECT_EQ(exported(txtTab, rect(0, 1, 0, 1)), QByteArray("x\t\r\n\t2\r\n"));
    // The UTF-16LE form carries the same text and no byte-order mark.
    EXPECT_EQ(exported(txtTab, rect(0, 1, 0, 1), txtEncodingUTF16LE), utf16le(QStringLiteral("x\t\r\n\t2\r\n")));
    // Another type: the values only.
    EXPECT_EQ(exported(TTXTFileType(2), rect(0, 1, 0, 1)), QByteArray("x\r\n2\r\n"));
}

TEST_F(TextExportTest, RectangleShapes)
{
    put(0, 0, TCellValue(QStringLiteral("a")));
    put(0, 2, TCellValue(QStringLiteral("c")));
    put(1, 1, TCellValue(QStringLiteral("e")));
    EXPECT_EQ(exported(txtCSV, rect(0, 1, 0, 2)), QByteArray("\"a\",\"\",\"c\"\r\n\"\",\"e\",\"\"\r\n"));
    EXPECT_EQ(exported(txtTab, rect(0, 1, 0, 2)), QByteArray("a\t\tc\r\n\te\t\r\n"));
    EXPECT_EQ(exported(txtCSV, rect(0, 1, 2, 1)), QByteArray("\r\n\r\n"));
    EXPECT_EQ(exported(txtCSV, rect(1, 0, 0, 2)), QByteArray());
    // Only the rectangle: cells outside it are not written.
    EXPECT_EQ(exported(txtTab, rect(1, 1, 1, 1)), QByteArray("e\r\n"));
}

TEST_F(TextExportTest, QuotesInsideACSVValueAreDoubled)
{
    put(0, 0, TCellValue(QStringLiteral("say \"hi\", then\r\ngo")));
    put(0, 1, TCellValue(QStringLiteral("tab\there")));
    EXPECT_EQ(exported(txtCSV, rect(0, 0, 0, 1)), QByteArray("\"say \"\"hi\"\", then\r\ngo\",\"tab\there\"\r\n"));
    EXPECT_EQ(exported(txtTab, rect(0, 0, 0, 0)), QByteArray("say \"hi\", then\r\ngo\r\n"));
}

TEST_F(TextExportTest, UTF16KeepsWhatTheCodePageCannotHold)
{
    const QString text = QStringLiteral("\u03B1\u03B2 \u4E2D\u6587 \U0001F600 caf\u00E9");
    put(0, 0, TCellValue(text));
    EXPECT_EQ(exported(txtTab, rect(0, 0, 0, 0), txtEncodingUTF16LE), utf16le(text + QStringLiteral("\r\n")));
    // The 8-bit form is the library code page's: é stays one byte.
    const QByteArray ansi = exported(txtTab, rect(0, 0, 0, 0));
    EXPECT_TRUE(ansi.endsWith("caf\xE9\r\n"));
    EXPECT_EQ(ansi, WideToAnsi(text) + "\r\n");
}

TEST_F(TextExportTest, FileExportFollowsTheSaveRule)
{
    testsupport::ScratchDir dir;
    put(0, 0, TCellValue(QStringLiteral("new")));
    const QString name = dir.write(QStringLiteral("out.txt"), "old contents");
    sheet().SaveRectAsTXT(name, txtTab, rect(0, 0, 0, 0));
    EXPECT_EQ(testsupport::ScratchDir::read(name), QByteArray("new\r\n"));

    const QString missing = dir.file(QStringLiteral("no/such/folder/out.txt"));
    try {
        sheet().SaveRectAsTXT(missing, txtTab, rect(0, 0, 0, 0));
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\".").arg(missing)))
            << e.Message().toStdString();
    }

    // A write that fails half-way leaves the old file whole.
    EXPECT_THROW(SaveXLSExportFile(name,
                                   [](QIODevice &file) {
                                       file.write("partial");
                                       throw Exception(QStringLiteral("failed"));
                                   }),
                 Exception);
    EXPECT_EQ(testsupport::ScratchDir::read(name), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.txt")});
}

TEST_F(TextExportTest, AStreamThatTakesNothingRaises)
{
    put(0, 0, TCellValue(QStringLiteral("x")));
    QBuffer closed;
    EXPECT_THROW(TXLSWriterTXT(&sheet()).SaveToStream(closed, txtCSV, rect(0, 0, 0, 0)), Exception);
}

// Only the stored cells are asked for their text: a sheet of a few cells far
// apart exports the whole rectangle, blanks and all, after visiting those
// few cells, and gives the bytes a cell-by-cell walk gives.
TEST_F(TextExportTest, OnlyStoredCellsAreVisitedAndTheBlanksBetweenAreWritten)
{
    put(0, 0, TCellValue(QStringLiteral("a")));
    put(2, 3, TCellValue(QStringLiteral("m")));
    put(2, 1, TCellValue(QStringLiteral("l")));
    put(65535, 255, TCellValue(QStringLiteral("z")));
    const QString tabs(255, QLatin1Char('\t'));
    const QByteArray blank = (tabs + QLatin1String("\r\n")).toLatin1();

    TXLSWriterTXT writer(&sheet());
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    writer.SaveToStream(whole, txtTab, rect(0, 65535, 0, 255));
    EXPECT_EQ(writer.CellsVisited(), 4);
    QByteArray expected = "a" + blank + blank + "\tl\t\tm" + QByteArray(252, '\t') + "\r\n";
    for (int row = 3; row < 65535; ++row)
        expected += blank;
    expected += QByteArray(255, '\t') + "z\r\n";
    ASSERT_EQ(whole.data().size(), expected.size());
    EXPECT_TRUE(whole.data() == expected);

    // Inside a smaller rectangle the cells outside it are not visited, and
    // each line is the line RowText makes for it.
    const TRangeRect part = rect(1, 4, 1, 3);
    QBuffer some;
    some.open(QIODevice::WriteOnly);
    writer.SaveToStream(some, txtCSV, part);
    EXPECT_EQ(writer.CellsVisited(), 2);
    QString lines;
    for (int row = 1; row <= 4; ++row)
        lines += writer.RowText(row, txtCSV, part);
    EXPECT_EQ(some.data(), lines.toLatin1());
    EXPECT_EQ(some.data(), QByteArray("\"\",\"\",\"\"\r\n\"l\",\"\",\"m\"\r\n\"\",\"\",\"\"\r\n\"\",\"\",\"\"\r\n"));

    // No rows, no columns.
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    writer.SaveToStream(none, txtCSV, rect(5, 4, 0, 0));
    EXPECT_TRUE(none.data().isEmpty());
    EXPECT_EQ(writer.CellsVisited(), 0);
}

// Error cells write the text the sheet shows, in every file type and in the
// UTF-16 form the workbook import reads.
TEST_F(TextExportTest, ErrorCellsWriteTheirText)
{
    const uint8_t codes[] = {xeNull, xeDiv0, xeValue, xeRef, xeName, xeNum, xeNA};
    for (int i = 0; i < int(std::size(codes)); ++i)
        put(0, i, TCellValue::FromError(codes[i]));
    put(1, 1, TCellValue(QStringLiteral("b")));
    const QByteArray tab = "#NULL!\t#DIV/0!\t#VALUE!\t#REF!\t#NAME?\t#NUM!\t#N/A\r\n\tb\t\t\t\t\t\r\n";
    EXPECT_EQ(exported(txtTab, rect(0, 1, 0, 6)), tab);
    EXPECT_EQ(exported(txtTab, rect(0, 1, 0, 6), txtEncodingUTF16LE), utf16le(QString::fromLatin1(tab)));
    EXPECT_EQ(exported(txtCSV, rect(0, 0, 0, 6)),
              QByteArray("\"#NULL!\",\"#DIV/0!\",\"#VALUE!\",\"#REF!\",\"#NAME?\",\"#NUM!\",\"#N/A\"\r\n"));
}

namespace {

// The values of a text export as the workbook import takes them: every
// field that is not empty, line by line and left to right.
QStringList valuesOf(const QByteArray &AUtf16)
{
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(AUtf16.constData()), AUtf16.size() / 2);
    QStringList values;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        for (const QString &field : line.split(QLatin1Char('\t')))
            if (!field.isEmpty())
                values << field;
    return values;
}

}  // namespace

// Up to the last value of each row: the same values on the same lines and
// in the same fields, one line per row, and a far cell costs a line end per
// row rather than a field for every column of the rectangle.
TEST_F(TextExportTest, LinesUpToTheLastValueHoldTheSameValues)
{
    put(0, 0, TCellValue(QStringLiteral("a")));
    put(0, 2, TCellValue(QStringLiteral("c")));
    put(1, 1, TCellValue(QStringLiteral("e")));
    put(1, 3, TCellValue(QString()));  // stored, but no text
    put(3, 3, TCellValue(7));
    const TRangeRect r = rect(0, 3, 0, 3);
    const auto upTo = [&](TTXTFileType type, TTXTEncoding encoding = txtEncodingAnsi) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        sheet().SaveRectToStreamAsTXT(buffer, type, r, encoding, txtFieldsUpToLastValue);
        return buffer.data();
    };
    EXPECT_EQ(upTo(txtTab), QByteArray("a\t\tc\r\n\te\r\n\r\n\t\t\t7\r\n"));
    EXPECT_EQ(upTo(txtCSV), QByteArray("\"a\",\"\",\"c\"\r\n\"\",\"e\"\r\n\r\n\"\",\"\",\"\",\"7\"\r\n"));
    EXPECT_EQ(exported(txtTab, r), QByteArray("a\t\tc\t\r\n\te\t\t\r\n\t\t\t\r\n\t\t\t7\r\n"));
    EXPECT_EQ(valuesOf(upTo(txtTab, txtEncodingUTF16LE)), valuesOf(exported(txtTab, r, txtEncodingUTF16LE)));
    EXPECT_EQ(TXLSWriterTXT(&sheet()).RowText(1, txtTab, r, txtFieldsUpToLastValue), QStringLiteral("\te\r\n"));

    // A full row comes out the same either way.
    for (int column = 0; column <= 3; ++column)
        put(2, column, TCellValue(column));
    EXPECT_EQ(TXLSWriterTXT(&sheet()).RowText(2, txtTab, r, txtFieldsUpToLastValue),
              TXLSWriterTXT(&sheet()).RowText(2, txtTab, r));
}

TEST_F(TextExportTest, AFarCellCostsALineEndPerRow)
{
    put(0, 0, TCellValue(QStringLiteral("first")));
    put(65535, 255, TCellValue(QStringLiteral("far")));
    TRangeRect used;
    ASSERT_TRUE(sheet().GetUsedRect(used));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    sheet().SaveRectToStreamAsTXT(buffer, txtTab, used, txtEncodingUTF16LE, txtFieldsUpToLastValue);
    const QString expected = QStringLiteral("first\r\n") + QStringLiteral("\r\n").repeated(65534)
                             + QString(255, QLatin1Char('\t')) + QStringLiteral("far\r\n");
    EXPECT_TRUE(buffer.data() == utf16le(expected));
    EXPECT_EQ(buffer.data().size(), (5 + 2 + 65534 * 2 + 255 + 3 + 2) * 2);
    EXPECT_EQ(valuesOf(buffer.data()), (QStringList{QStringLiteral("first"), QStringLiteral("far")}));
}
