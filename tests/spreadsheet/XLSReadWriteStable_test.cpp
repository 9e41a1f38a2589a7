// Reading a workbook and writing it again gives the same bytes as the
// library always gave: the fixture files and workbooks built here are read,
// saved, and the saved bytes compared with their pinned digests. A change to
// how cells are held must leave every one of them as it was.

#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <functional>

namespace {

// Keeps the first 32 hex digits, which are 128 bits of the SHA-256 value, as the pinned digests
// do. A file that cannot be opened gives a text no digest can equal, so the failure names its
// cause.
QString digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(unreadable)");
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(32));
}

// Reads the workbook at source, writes it to target.
void readThenWrite(const QString &source, const QString &target)
{
    // Nothing is changed between reading and writing, so any difference in the bytes comes from
    // the reader, the writer or the way the workbook is held.
    TXLSFile in;
    in.OpenFile(source);
    in.SaveAs(target);
}

class XLSReadWriteStableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opening and saving go through the installed reader and writer, so both are put in place
        // before each test.
        InstallXLSReader();
        InstallXLSWriter();
    }
    // The bytes of build's workbook once it was saved, read and saved again.
    QString rewrittenDigest(const std::function<void(TWorkbook &)> &build)
    {
        const QString first = dir.file(QStringLiteral("first.xls"));
        const QString second = dir.file(QStringLiteral("second.xls"));
        // A test calls this several times with the same two names. Removing the files keeps the
        // digest of an earlier workbook from being taken for the new one.
        QFile::remove(first);
        QFile::remove(second);
        {
            // The block ends the built workbook before its file is read, so the second file
            // depends on what the first one holds and not on objects still in memory.
            TXLSFile out;
            build(*out.Workbook());
            out.SaveAs(first);
        }
        readThenWrite(first, second);
        return digestOf(second);
    }
    testsupport::ScratchDir dir;
};

TEST_F(XLSReadWriteStableTest, FixtureFilesAreWrittenAsBefore)
{
    struct Case {
        const char *file;
        const char *digest;
    } cases[] = {
        {"cfile_libreoffice.xls", "7fcc2f309c320318f08a4356228f2f3f"},
        {"fm_import_sample.xls", "8080d32b767f011648182f6b68d303fc"},
    };
    for (const Case &c : cases) {
        const QString target = dir.file(QStringLiteral("out.xls"));
        // Both fixtures are written to the same name, so the earlier result must be gone first.
        QFile::remove(target);
        ASSERT_NO_THROW(readThenWrite(testsupport::dataFile(QLatin1String(c.file)), target)) << c.file;
        // EXPECT lets the loop go on, so one run reports every digest that has changed, while a
        // read or write that raises ends the test.
        EXPECT_EQ(digestOf(target).toStdString(), c.digest) << c.file;
    }
}

TEST_F(XLSReadWriteStableTest, BuiltWorkbooksAreWrittenAsBefore)
{
    struct Case {
        const char *name;
        // Receives a new workbook, which already has the sheet with index 0.
        std::function<void(TWorkbook &)> build;
        const char *digest;
    } cases[] = {
        {"values of every kind",
         [](TWorkbook &wb) {
             TCells *cells = wb.Sheets()->GetSheet(0)->Cells();
             cells->GetCell(0, 0)->SetValue(TCellValue(2.5));
             cells->GetCell(0, 1)->SetValue(TCellValue(-7));
             cells->GetCell(0, 2)->SetValue(TCellValue(true));
             cells->GetCell(0, 3)->SetValue(TCellValue(QByteArray("plain")));
             cells->GetCell(0, 4)->SetValue(TCellValue(QStringLiteral("\u03a9 \u65e5")));
             // Day 45351 is 29 February 2024, and the half makes it noon, so both date and time
             // parts are used.
             cells->GetCell(0, 5)->SetValue(TCellValue::FromDate(45351.5));
             cells->GetCell(0, 6)->SetValue(TCellValue::FromCurrency(12.3456));
             cells->GetCell(0, 7)->SetValue(TCellValue::FromError(0x07));
             // 2 to the power of 40 is 1099511627776, too large for a 32-bit integer but exact as
             // a double.
             cells->GetCell(1, 0)->SetValue(TCellValue(int64_t(1) << 40));
             // An empty text, in contrast to the next cell, which gets a format and no value.
             cells->GetCell(1, 1)->SetValue(TCellValue(QString()));
             cells->GetCell(1, 2)->SetFontBold(true);  // a formatted blank
         },
         "a83e9c8620b2f41c47f576dc048ddd04"},
        {"cells stored out of order",
         [](TWorkbook &wb) {
             TCells *cells = wb.Sheets()->GetSheet(0)->Cells();
             // Fills rows 40, 37 down to 1 and columns 9, 7 down to 1, so 70 cells are stored in
             // the reverse of their order in the sheet. The value names the place: row 40, column
             // 9 holds 4009.
             for (int r = 40; r >= 0; r -= 3)
                 for (int c = 9; c >= 0; c -= 2)
                     cells->GetCell(r, c)->SetValue(TCellValue(r * 100 + c));
             // The last row and column of the BIFF8 grid of 65536 by 256 cells.
             cells->GetCell(65535, 255)->SetValue(TCellValue(QStringLiteral("last")));
             // The loop does not reach row 5, so this clears a cell that never had a value.
             cells->GetCell(5, 5)->Clear();
         },
         "fa73f317baa4858437e9fd4492965276"},
        {"formulas, links, rich text and formats",
         [](TWorkbook &wb) {
             TSheet *sheet = wb.Sheets()->GetSheet(0);
             TCells *cells = sheet->Cells();
             cells->GetCell(0, 0)->SetValue(TCellValue(QStringLiteral("Bold start")));
             // Characters 1 to 4 are the word "Bold", so the text has a formatted run followed by
             // a plain one.
             cells->GetCell(0, 0)->SetRichFormat("1-4(style:b;color:0000FF;);");
             cells->GetCell(1, 0)->SetValue(TCellValue(3.0));
             cells->GetCell(1, 1)->SetFormula("A2*2");
             // The result that belongs to the formula: A2 holds 3.0, times 2.
             cells->GetCell(1, 1)->SetValue(TCellValue(6.0));
             cells->GetCell(2, 0)->SetHyperlink(QStringLiteral("https://example.org/page"));
             cells->GetCell(3, 0)->SetValue(TCellValue(1.25));
             cells->GetCell(3, 0)->SetFormatStringIndex(10);
             cells->GetCell(3, 1)->SetValue(TCellValue(QStringLiteral("wrapped")));
             cells->GetCell(3, 1)->SetWrap(true);
             cells->GetCell(3, 1)->SetFillPattern(TXLPattern(1));
             TRange *merged = sheet->Ranges()->Add();
             merged->AddRect(5, 6, 0, 2);
             merged->MergeCells();
             sheet->Rows()->GetRow(8)->SetFontItalic(true);
             // This cell is filled after its row was made italic, so a row format and a cell in
             // that row meet here.
             cells->GetCell(8, 3)->SetValue(TCellValue(QStringLiteral("in an italic row")));
             TSheet *second = wb.Sheets()->Add(QStringLiteral("Second"));
             // The 300 cells hold only 11 different texts, so many cells repeat a text, and the
             // columns shift from 0 to 6 with the row.
             for (int r = 0; r < 300; ++r)
                 second->Cells()->GetCell(r, r % 7)->SetValue(TCellValue(QStringLiteral("text %1").arg(r % 11)));
         },
         "bef27c472e31da45684953321341f44a"},
    };
    for (const Case &c : cases) {
        QString digest;
        ASSERT_NO_THROW(digest = rewrittenDigest(c.build)) << c.name;
        EXPECT_EQ(digest.toStdString(), c.digest) << c.name;
    }
}

}  // namespace
