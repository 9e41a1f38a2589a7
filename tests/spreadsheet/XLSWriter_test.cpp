// The workbook writer: record order and bodies of the globals, shared
// strings over CONTINUE, link-table records and their limits, encryption,
// repeatable output and saves that fail without touching the old file.

#include "spreadsheet/XLSWriter.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSWriterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace xlswritertest;
using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// The writer and reader are reached through registrations shared by the whole process. Each test
// installs the writer, and TearDown() clears both so that a reader registered inside one test does
// not leak into the next. file is a member and so is built before SetUp() runs, which means a
// workbook can exist before a writer is installed.
class XLSWriterTest : public ::testing::Test {
protected:
    void SetUp() override { InstallXLSWriter(); }
    void TearDown() override
    {
        RegisterXLSWriter({});
        RegisterXLSReader({});
    }

    TSheet &sheet(int i = 0) { return *file.Workbook()->Sheets()->GetSheet(i); }
    // The sheet comes last and defaults to 0, so tests with one sheet can leave it out. The call
    // goes through GetCell(), so the cell need not exist beforehand.
    void put(int row, int col, const TCellValue &value, int s = 0)
    {
        sheet(s).Cells()->GetCell(row, col)->SetValue(value);
    }

    TXLSFile file;
};

using xlswritertest::xlsErrorCode;

}  // namespace

TEST_F(XLSWriterTest, OneNumberWorkbookHasTheFixedGlobalsInOrder)
{
    put(0, 0, 1.5);
    const QByteArray stream = savedStream(file);
    const std::vector<Record> records = recordsOf(stream);
    // The numbers of FONT and XF records are taken from the workbook's own tables. A change to the
    // default fonts or formats then does not break the check on record order.
    const int fonts = file.Workbook()->FontTable()->Count();
    const int xfs = kFixedXFCount + file.Workbook()->XFTable()->Count();

    std::vector<uint16_t> expected = {0x0809, 0x00E1, 0x00C1, 0x00E2, 0x01C0, 0x0161, 0x013D,
                                      0x0019, 0x0012, 0x003D, 0x008D, 0x0022};
    expected.insert(expected.end(), size_t(fonts), 0x0031);
    expected.insert(expected.end(), size_t(xfs), 0x00E0);
    expected.insert(expected.end(), 6, 0x0293);
    // The globals end with PALETTE, BOUNDSHEET, COUNTRY, SUPBOOK, EXTERNSHEET, RECALCID, SST,
    // EXTSST and EOF. The link table and the shared strings are there even though this workbook
    // has no reference and no text.
    for (uint16_t t : {0x0092, 0x0085, 0x008C, 0x01AE, 0x0017, 0x01C1, 0x00FC, 0x00FF, 0x000A})
        expected.push_back(t);
    // The sheet has the same fixed frame around its one NUMBER record (0x0203). Both page break
    // records are written although no break is set.
    for (uint16_t t : {0x0809, 0x020B, 0x001B, 0x001A, 0x00A1, 0x0081, 0x002A, 0x002B, 0x0080, 0x0028, 0x0029,
                       0x0026, 0x0027, 0x0083, 0x0084, 0x0200, 0x0225, 0x0203, 0x023E, 0x000A})
        expected.push_back(t);
    EXPECT_EQ(typesOf(records), expected);
    EXPECT_EQ(stream.size() % 512, 0);

    // The two BOF records differ in just one word, the kind of substream: 0x0005 for the globals
    // and 0x0010 for a worksheet.
    const QByteArray bofTail = hexBytes("46 18 CD 07 C1 40 00 00 06 01 00 00");
    EXPECT_EQ(records.front().Body, hexBytes("00 06 05 00") + bofTail);
    const std::vector<Record> sheetSubstream = sheetRecords(records, 0);
    EXPECT_EQ(sheetSubstream.front().Body, hexBytes("00 06 10 00") + bofTail);
    EXPECT_EQ(ofType(records, 0x01C1).front().Body, hexBytes("C1 01 00 00 60 69 01 00"));
    EXPECT_EQ(ofType(records, 0x00FC).front().Body, hexBytes("00 00 00 00 00 00 00 00"));
    EXPECT_EQ(ofType(records, 0x00FF).front().Body, hexBytes("00 00"));
    EXPECT_EQ(ofType(records, 0x013D).front().Body, hexBytes("00 00"));
    EXPECT_EQ(ofType(records, 0x003D).front().Body, hexBytes("68 01 0F 00 4C 2C 8B 1A 38 00 00 00 00 00 01 00 58 02"));
    EXPECT_EQ(ofType(records, 0x008C).front().Body, hexBytes("01 00 01 00"));
    // SUPBOOK gives the number of sheets, 1, and then 0x0401, the mark for the workbook's own
    // sheets. The single EXTERNSHEET entry points at it with sheets 0 to 0.
    EXPECT_EQ(ofType(records, 0x01AE).front().Body, hexBytes("01 00 01 04"));
    EXPECT_EQ(ofType(records, 0x0017).front().Body, hexBytes("01 00 00 00 00 00 00 00"));

    const Record boundSheet = ofType(records, 0x0085).front();
    // After the four offset bytes come visibility 0, type 0, the length 6, the width byte 1 and
    // "Sheet1" in UTF-16.
    EXPECT_EQ(boundSheet.Body.mid(4), hexBytes("00 00 06 01 53 00 68 00 65 00 65 00 74 00 31 00"));
    // The offset must be the stream position of the sheet's BOF. A reader jumps there directly, so
    // a wrong value loses the sheet even if its records are whole.
    EXPECT_EQ(qsizetype(dword(boundSheet.Body, 0)), sheetSubstream.front().Offset);

    const Record number = ofType(sheetSubstream, 0x0203).front();
    EXPECT_EQ(word(number.Body, 4), kFixedXFCount);
    EXPECT_EQ(doubleAt(number.Body, 6), 1.5);
    // DIMENSIONS stores the first row and one past the last, then the same for columns. A single
    // cell at (0, 0) therefore gives 0 to 1 twice, with rows in four bytes and columns in two.
    EXPECT_EQ(ofType(sheetSubstream, 0x0200).front().Body, hexBytes("00 00 00 00 01 00 00 00 00 00 01 00 00 00"));
    EXPECT_EQ(ofType(sheetSubstream, 0x023E).front().Body,
              hexBytes("B6 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST_F(XLSWriterTest, SheetOffsetsWindowAndStylesOfSeveralSheets)
{
    file.Workbook()->Sheets()->Add(QStringLiteral("Zwei"));
    file.Workbook()->Sheets()->Add(QStringLiteral("Drei"))->SetVisible(false);
    // The value makes the middle sheet longer than its neighbours, so offsets worked out from one
    // common sheet length would not pass.
    put(0, 0, 1.0, 1);
    const std::vector<Record> records = recordsOf(savedStream(file));
    const std::vector<Record> boundSheets = ofType(records, 0x0085);
    ASSERT_EQ(boundSheets.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qsizetype(dword(boundSheets[size_t(i)].Body, 0)), sheetRecords(records, i).front().Offset) << i;
    // The word joins two bytes, visibility in the low one and sheet type in the high one, so 1
    // means a hidden worksheet.
    EXPECT_EQ(word(boundSheets[2].Body, 4), 1) << "hidden sheet";
    EXPECT_EQ(word(boundSheets[1].Body, 4), 0);
    EXPECT_EQ(ofType(records, 0x013D).front().Body, hexBytes("00 00 01 00 02 00"));

    QList<QByteArray> styles;
    for (const Record &r : ofType(records, 0x0293))
        styles << r.Body;
    // The low 12 bits of the first word are the XF number and 0x8000 marks a built-in style, so 10
    // 80 is XF 16. The third byte is the built-in style's number, 0 being Normal. The styles use
    // XF 0 and XFs 16 to 20 of the fixed block, which therefore has to keep its order.
    EXPECT_EQ(styles, (QList<QByteArray>{hexBytes("10 80 04 FF"), hexBytes("11 80 07 FF"), hexBytes("00 80 00 FF"),
                                         hexBytes("12 80 05 FF"), hexBytes("13 80 03 FF"), hexBytes("14 80 06 FF")}));
}

TEST_F(XLSWriterTest, WorkbookProtectionRecords)
{
    file.Workbook()->Protect("secret");
    const uint16_t hash = file.Workbook()->ProtectPasswordHash();
    const std::vector<Record> records = recordsOf(savedStream(file));
    std::vector<Record> protection;
    for (const Record &r : records)
        if (r.Type == 0x0012 || r.Type == 0x0019 || r.Type == 0x0013)
            protection.push_back(r);
    // The globals come first in the stream, so the first three matches belong to the workbook.
    // PROTECT comes ahead of WINDOWPROTECT here, the other way round from the unprotected workbook
    // in the first test.
    ASSERT_GE(protection.size(), 3u);
    EXPECT_EQ(protection[0].Type, 0x0012);
    EXPECT_EQ(word(protection[0].Body, 0), 1);
    EXPECT_EQ(protection[1].Type, 0x0019);
    EXPECT_EQ(protection[2].Type, 0x0013);
    EXPECT_EQ(word(protection[2].Body, 0), hash);
}

TEST_F(XLSWriterTest, EqualTextsShareOneSharedStringAndRichTextGetsItsOwn)
{
    put(0, 0, QStringLiteral("same"));
    put(1, 0, QStringLiteral("same"));
    put(2, 0, QByteArray("same"));  // 8-bit text: a string of its own width
    put(3, 0, QStringLiteral("same"));
    // A rich format belongs to the shared string and not to the cell, so this text cannot share
    // the entry of the plain "same" although the characters are equal.
    sheet().Cells()->GetCell(3, 0)->SetRichFormat("1-2(style:b;);");
    put(4, 0, QStringLiteral("Ωmega"));
    const std::vector<Record> records = recordsOf(savedStream(file));
    const Record sst = ofType(records, 0x00FC).front();
    EXPECT_EQ(dword(sst.Body, 0), 4u);
    EXPECT_EQ(dword(sst.Body, 4), 4u);
    EXPECT_EQ(decodeSST({sst}), (QList<QString>{"same", "same", "same", QStringLiteral("Ωmega")}));
    // count 4, UTF-16, then 8-bit, then rich UTF-16 with two runs.
    EXPECT_EQ(sst.Body.mid(8, 11), hexBytes("04 00 01 73 00 61 00 6D 00 65 00"));
    // The offsets add up from the entries before: 8 bytes of counts, 3 + 8 for the UTF-16 string
    // up to 19, then 3 + 4 for the 8-bit one up to 26. In the option byte 0x09, 0x01 is UTF-16 and
    // 0x08 says that a run count follows.
    EXPECT_EQ(sst.Body.mid(19, 7), hexBytes("04 00 00 73 61 6D 65"));
    EXPECT_EQ(sst.Body.mid(26, 5), hexBytes("04 00 09 02 00"));

    std::vector<uint32_t> indexes;
    for (const Record &r : ofType(sheetRecords(records, 0), 0x00FD))
        indexes.push_back(dword(r.Body, 6));
    // Rows 0 and 1 share string 0, and the other rows get 1 to 3 in the order in which their texts
    // first appear.
    EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 0, 1, 2, 3}));
}

TEST_F(XLSWriterTest, EightBitTextIsStoredAsTheCharactersOfItsCodePage)
{
    // The code page in force is read without a workbook, so it is state shared by the process. It
    // is put back at the end, or later tests would start with page 1251 or whatever the last case
    // left.
    const uint32_t saved = XLSCodePage();
    struct Case {
        uint32_t codePage;
        QByteArray text;
        QByteArray stored;  // count, option byte, characters
    };
    const std::vector<Case> cases = {
        {1252, QByteArray("caf\xE9"), hexBytes("04 00 00 63 61 66 E9")},
        // In page 850 byte 82 is e-acute: stored as its UTF-16 unit's low byte.
        {850, QByteArray("caf\x82"), hexBytes("04 00 00 63 61 66 E9")},
        // Cyrillic A in page 1251 has no 8-bit form in the file.
        {1251, QByteArray("\xC0"), hexBytes("01 00 01 10 04")},
    };
    for (const Case &c : cases) {
        TXLSFile f;
        f.SetCodePage(c.codePage);
        f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(c.text);
        // Skipping the 8 bytes of counts leaves the only string of the table: two bytes of length,
        // the option byte and the characters.
        EXPECT_EQ(ofType(recordsOf(savedStream(f)), 0x00FC).front().Body.mid(8), c.stored) << c.codePage;
    }
    SetXLSCodePage(saved);
}

TEST_F(XLSWriterTest, LongStringResumesInContinueWithWidthByteAndWholeCharacters)
{
    // 8 bytes of counts, then a string of 3 + 8113 bytes: the next one starts
    // 100 bytes before the end of the record.
    const QByteArray filler(8113, 'x');
    QString wide;
    // The characters run from U+0400 to U+04C7. None has an 8-bit form, so the string stays in
    // UTF-16 throughout.
    for (int i = 0; i < 5000; ++i)
        wide.append(QChar(0x0400 + i % 200));
    put(0, 0, filler);
    put(1, 0, wide);
    const std::vector<Record> records = recordsOf(savedStream(file));
    std::vector<Record> pieces;
    // Gathers the SST and the CONTINUE records directly behind it. The inner loop needs no bounds
    // check because EXTSST follows the table and ends the run.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].Type != 0x00FC)
            continue;
        pieces.push_back(records[i]);
        for (size_t j = i + 1; records[j].Type == 0x003C; ++j)
            pieces.push_back(records[j]);
    }
    ASSERT_GE(pieces.size(), 2u);
    // 3 head bytes and 48 characters fit; the odd byte left stays unused.
    EXPECT_EQ(pieces[0].Body.size(), 8223);
    // 88 13 is 5000, the length of the whole string, although 48 characters fit in this record.
    // The remaining 4952 need two more records, as one holds 4111 after its width byte.
    EXPECT_EQ(pieces[0].Body.mid(8124, 3), hexBytes("88 13 01"));
    EXPECT_EQ(uint8_t(pieces[1].Body[0]), 0x01);
    for (const Record &p : pieces)
        EXPECT_LE(p.Body.size(), kMaxBIFFRecordBody);
    EXPECT_EQ(decodeSST(pieces), (QList<QString>{QString::fromLatin1(filler), wide}));
}

TEST_F(XLSWriterTest, ManySharedStringsFillRecordsUpToTheLimit)
{
    // 3000 distinct 8-bit and UTF-16 strings of varied lengths, some rich.
    QList<QString> texts;
    for (int i = 0; i < 3000; ++i) {
        // The number in front makes each text different, so none are merged. The tail of 0 to 36
        // letters varies the lengths, which brings record borders to many positions within a
        // string.
        QString text = QString::number(i) + QString(i % 37, QChar(i % 2 ? u'a' : u'ж'));
        texts << text;
        put(i, 0, text);
        // Every fifth text also carries formatting runs behind its characters. A border can then
        // fall near the runs too, and the decoder has to step over them correctly to find the next
        // string.
        if (i % 5 == 0)
            sheet().Cells()->GetCell(i, 0)->SetRichFormat("1-1(style:i;);");
    }
    const std::vector<Record> records = recordsOf(savedStream(file));
    std::vector<Record> pieces;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].Type != 0x00FC)
            continue;
        pieces.push_back(records[i]);
        for (size_t j = i + 1; records[j].Type == 0x003C; ++j)
            pieces.push_back(records[j]);
    }
    ASSERT_GT(pieces.size(), 3u);
    for (const Record &p : pieces)
        EXPECT_LE(p.Body.size(), kMaxBIFFRecordBody);
    // Text i was put in row i and strings are numbered by first appearance, so the decoded table
    // must equal the list in order.
    EXPECT_EQ(decodeSST(pieces), texts);
}

TEST_F(XLSWriterTest, SavingTwiceGivesTheSameStreamAndEmptiesTheLinkTable)
{
    put(0, 0, QStringLiteral("text"));
    // The reference that names a sheet needs an entry in the link table, as do the defined name
    // and the print ranges below. This gives the save something to fill in and clear again.
    sheet().Cells()->GetCell(1, 0)->SetFormula("=SUM(A1:A1)+Sheet1!B2");
    TRange *named = sheet().Ranges()->AddFromA1Ref("A1:B2");
    named->SetName(QStringLiteral("Block"));
    sheet().PageSetup()->PrintArea()->AddRect(0, 9, 0, 3);
    sheet().PageSetup()->PrintTitleColumns(0, 1);
    const QByteArray first = savedStream(file);
    // A save fills the link table for its own use and has to empty it afterwards. Names left
    // behind would be added to those of the next save, and the two streams would differ.
    EXPECT_EQ(file.Workbook()->LinkTable()->LocalDocument()->NamesCount(), 0);
    EXPECT_EQ(file.Workbook()->LinkTable()->ItemsCount(), 0);
    EXPECT_EQ(savedStream(file), first);

    const std::vector<Record> names = ofType(recordsOf(first), 0x0018);
    ASSERT_EQ(names.size(), 3u);
    // The defined name, then the print area and the print titles (built-in
    // codes 6 and 7), in that order.
    EXPECT_EQ(names[0].Body.mid(14), QByteArray("\x01", 1) + QByteArray("B\0l\0o\0c\0k\0", 10)
                                         + hexBytes("3B 00 00 00 00 01 00 00 00 01 00"));
    // A built-in name is a single 8-bit character whose value is the code, so the width byte is 0
    // here, unlike the 1 in front of "Block".
    EXPECT_EQ(names[1].Body.mid(14, 2), hexBytes("00 06"));
    EXPECT_EQ(names[2].Body.mid(14, 2), hexBytes("00 07"));
    // Column titles: one rectangle over every row.
    EXPECT_EQ(names[2].Body.mid(16), hexBytes("3B 00 00 00 00 FF FF 00 00 01 00"));
}

TEST_F(XLSWriterTest, ExternsheetGoesOnInContinueWithWholeEntries)
{
    // Every outside workbook gets its own entry: 1400 entries do not fit
    // one record.
    for (int i = 0; i < 1400; ++i)
        sheet().Cells()->GetCell(i, 0)->SetFormula(QByteArray("=[book") + QByteArray::number(i) + ".xls]S!A1");
    const std::vector<Record> records = recordsOf(savedStream(file));
    size_t at = 0;
    while (records[at].Type != 0x0017)
        ++at;
    const uint16_t entries = word(records[at].Body, 0);
    // One entry more than there are formulas: the workbook's own, which is present in a file
    // without links as well.
    EXPECT_EQ(entries, 1401);
    // After the 2-byte count, 8222 bytes are left for entries of 6, which is 1370 whole ones. The
    // 31 still missing go into the CONTINUE, and since no text is split there is no width byte in
    // front of them.
    EXPECT_EQ(records[at].Body.size(), 2 + 6 * 1370);
    ASSERT_EQ(records[at + 1].Type, 0x003C);
    EXPECT_EQ(records[at + 1].Body.size(), 6 * 31);
    EXPECT_EQ(records[at + 2].Type, 0x01C1) << "RECALCID follows: there is no NAME";
}

TEST_F(XLSWriterTest, LinkTableRecordsThatCannotFitAreRefused)
{
    struct Case {
        const char *what;
        std::function<void(TXLSFile &)> build;
    };
    const std::vector<Case> cases = {
        {"NAME of many rectangles",
         [](TXLSFile &f) {
             // One rectangle costs an 11-byte area token, so 1000 of them need at least 11000
             // bytes, well over what a record may hold.
             TRange *r = f.Workbook()->Sheets()->GetSheet(0)->Ranges()->Add();
             for (int i = 0; i < 1000; ++i)
                 r->AddRect(i, i, 0, 0);
             r->SetName(QStringLiteral("Many"));
         }},
        {"SUPBOOK of many sheet names",
         [](TXLSFile &f) {
             // The formulas name 200 different sheets of one outside workbook, so the names gather
             // in a single SUPBOOK record.
             TCells &cells = *f.Workbook()->Sheets()->GetSheet(0)->Cells();
             for (int i = 0; i < 200; ++i)
                 cells.GetCell(i, 0)->SetFormula(QByteArray("=[other.xls]") + QByteArray(30, 'S')
                                                 + QByteArray::number(i) + "!A1");
         }},
    };
    for (const Case &c : cases) {
        TXLSFile f;
        c.build(f);
        ScratchDir dir;
        const QString path = dir.write(QStringLiteral("old.xls"), "old bytes");
        EXPECT_EQ(xlsErrorCode([&] { f.SaveAs(path); }), EXLS_INVALIDLINKTABLE) << c.what;
        EXPECT_EQ(ScratchDir::read(path), QByteArray("old bytes")) << c.what;
        // The link table has to be emptied on the failing path too. Otherwise a save tried again
        // after the error would start with the names of the failed one.
        EXPECT_EQ(f.Workbook()->LinkTable()->LocalDocument()->NamesCount(), 0) << c.what;
    }
}

TEST_F(XLSWriterTest, FailedSavesLeaveTheOldFileWhole)
{
    // The cases share one target file. Its old bytes must outlive each failed save in turn, so
    // damage done by one case would also show in those after it.
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("book.xls"), "the old file");
    struct Case {
        const char *what;
        std::function<void(TXLSFile &)> build;
        int code;
    };
    const std::vector<Case> cases = {
        {"formula that does not compile",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetFormula("=SUM(A1"); },
         EXLS_BADFORMULA},
        {"hyperlink too long for its record",
         [](TXLSFile &f) {
             // 19 characters and 5000 more make 10038 bytes in UTF-16, beyond the limit for one
             // record body.
             f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetHyperlink(
                 QStringLiteral("http://example.org/") + QString(5000, QChar(u'a')));
         },
         EXLS_NOTENOUGHBUFFER},
        {"no sheet", [](TXLSFile &f) { f.Workbook()->Sheets()->Clear(); }, EXLS_NOSHEETS},
    };
    for (const Case &c : cases) {
        TXLSFile f;
        // Gives the sheet valid content before the fault is added, so a failure comes with
        // something to write. build() has to run second, since the last case removes the sheets
        // together with this cell.
        f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(5, 5)->SetValue(1.0);
        c.build(f);
        EXPECT_EQ(xlsErrorCode([&] { f.SaveAs(path); }), c.code) << c.what;
        EXPECT_EQ(ScratchDir::read(path), QByteArray("the old file")) << c.what;
    }
    // This workbook is valid, so the two errors that follow can only come from the target path.
    TXLSFile f;
    EXPECT_THROW(f.SaveAs(dir.file(QStringLiteral("no/such/folder/book.xls"))), Exception);
    // A name taken by a folder: the last step, replacing it, fails.
    const QString folder = dir.file(QStringLiteral("taken.xls"));
    QDir().mkpath(folder);
    // The file inside keeps the folder from being empty, and its bytes show afterwards that the
    // failed replacement did not touch what the folder holds.
    const QString inside = dir.write(QStringLiteral("taken.xls/keep.txt"), "kept");
    EXPECT_THROW(f.SaveAs(folder), Exception);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ScratchDir::read(inside), QByteArray("kept"));
}

TEST_F(XLSWriterTest, SaveAsReplacesAnExistingFile)
{
    ScratchDir dir;
    const QString path = dir.write(QStringLiteral("book.xls"), "the old file");
    put(0, 0, 2.0);
    file.SaveAs(path);
    const QByteArray onDisk = ScratchDir::read(path);
    // What is on disk is a compound file, so the workbook stream is taken out of it first. It must
    // match a direct stream save byte for byte, which holds because the workbook is neither
    // protected nor given a password.
    EXPECT_EQ(workbookStreamOf(onDisk), savedStream(file));
}

TEST_F(XLSWriterTest, EncryptedStreamKeepsHeadersAndPlainRecords)
{
    file.Workbook()->Sheets()->Add(QStringLiteral("Second"));
    put(0, 0, QStringLiteral("secret text"));
    put(3, 1, 42.0, 1);
    // Both streams come from the same unchanged workbook, so any difference between them is due to
    // the password alone.
    const std::vector<Record> plain = recordsOf(savedStream(file));
    const QByteArray stream = savedStream(file, QStringLiteral("pass"));
    // An encrypted stream is filled up to a multiple of 1024 bytes, the block size after which
    // this cipher changes its key. The plain stream is checked for a multiple of 512.
    EXPECT_EQ(stream.size() % 1024, 0);
    const std::vector<Record> encrypted = recordsOf(stream);

    // Record headers stay plain: the same records, with FILEPASS after BOF.
    std::vector<uint16_t> types = typesOf(plain);
    types.insert(types.begin() + 1, 0x002F);
    EXPECT_EQ(typesOf(encrypted), types);
    EXPECT_EQ(encrypted[0].Body, plain[0].Body);
    EXPECT_EQ(encrypted[1].Body.size(), BIFF8FilePassSize);
    EXPECT_EQ(encrypted[1].Body.left(6), hexBytes("01 00 01 00 01 00"));
    // The index is one higher than in the plain stream because FILEPASS has been put in at
    // position 1.
    EXPECT_EQ(encrypted[2].Body, plain[1].Body) << "INTERFACEHDR";
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(sheetRecords(encrypted, s).front().Body, sheetRecords(plain, s).front().Body);
    const std::vector<Record> boundSheets = ofType(encrypted, 0x0085);
    // The offsets must be readable before decryption and must count the added FILEPASS record.
    // They are therefore compared with the encrypted stream's own positions and not with the plain
    // ones.
    for (int s = 0; s < 2; ++s)
        EXPECT_EQ(qsizetype(dword(boundSheets[size_t(s)].Body, 0)), sheetRecords(encrypted, s).front().Offset);
    EXPECT_NE(ofType(encrypted, 0x00FC).front().Body, ofType(plain, 0x00FC).front().Body);

    // The FILEPASS values open with the password and with no other.
    const QByteArray filePass = encrypted[1].Body;
    TMD5Digest digest;
    // After 6 bytes of type and version come three fields of 16 bytes, at 6, 22 and 38: the salt,
    // the encrypted verifier and its encrypted hash. The digest argument stands between the second
    // and the third.
    EXPECT_TRUE(VerifyBIFF8Password(QStringLiteral("pass"), filePass.mid(6, 16), filePass.mid(22, 16), digest,
                                    filePass.mid(38, 16)));
    EXPECT_FALSE(VerifyBIFF8Password(QStringLiteral("other"), filePass.mid(6, 16), filePass.mid(22, 16), digest,
                                     filePass.mid(38, 16)));
}

TEST_F(XLSWriterTest, ProtectedWorkbookIsEncryptedByDefaultOnlyWhenSavedAsFile)
{
    // Protection without a password is enough to start the default encryption; SaveAs() below is
    // given no password either.
    file.Workbook()->Protect("");
    put(0, 0, 7.0);
    EXPECT_TRUE(ofType(recordsOf(savedStream(file)), 0x002F).empty()) << "a stream save never encrypts itself";

    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("protected.xls"));
    file.SaveAs(path);
    const QByteArray stream = workbookStreamOf(ScratchDir::read(path));
    const std::vector<Record> filePass = ofType(recordsOf(stream), 0x002F);
    ASSERT_EQ(filePass.size(), 1u);
    const QByteArray body = filePass.front().Body;
    TMD5Digest digest;
    // The key comes from the library's fixed default password. A reader that tries this one by
    // itself can open the file without asking the user.
    EXPECT_TRUE(VerifyBIFF8Password(BIFF8DefaultPassword, body.mid(6, 16), body.mid(22, 16), digest,
                                    body.mid(38, 16)));
}

TEST_F(XLSWriterTest, ProgressRisesFromZeroToOne)
{
    std::vector<double> rates;
    file.SetOnProgress([&](double rate) { rates.push_back(rate); });
    for (int i = 0; i < 10; ++i)
        put(i, 0, double(i));
    savedStream(file);
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(rates.front(), 0.0);
    EXPECT_EQ(rates.back(), 1.0);
    // Equal neighbours pass, so the writer may report a value twice, but it may never go back.
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
}

TEST_F(XLSWriterTest, DataFromFileWorkbookKeepsItsXFNumbersAndStylesOfStyleXFsOnly)
{
    // A workbook that came from a file: simulated by a reader that builds it.
    struct TFakeReader : TXLSFileReader {
        void ReadFromFile(const QString &, const QString &, const TReaderOptions &) override {}
        void ReadFromStream(QIODevice &, const QString &, const TReaderOptions &) override {}
    };
    RegisterXLSReader([](TXLSFile &, const TProgressEvent &) { return std::make_unique<TFakeReader>(); });
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    file.OpenStream(empty);
    // The registration is cleared as soon as the workbook is open, so nothing later in the test
    // can go through the stub.
    RegisterXLSReader({});
    ASSERT_TRUE(file.DataFromFile());
    // The stub builds no sheets, so one is added if the workbook has none; a workbook without
    // sheets cannot be saved.
    if (file.Workbook()->Sheets()->Count() == 0)
        file.Workbook()->Sheets()->Add(QStringLiteral("Sheet1"));
    put(0, 0, 3.0);
    const std::vector<Record> records = recordsOf(savedStream(file));
    // The table is written as it stands, without the fixed formats put in front for a new
    // workbook. Table index and file number are then the same, so the cell's XF below is compared
    // without adding kFixedXFCount.
    EXPECT_EQ(int(ofType(records, 0x00E0).size()), file.Workbook()->XFTable()->Count());
    EXPECT_EQ(word(ofType(sheetRecords(records, 0), 0x0203).front().Body, 4),
              sheet().Cells()->GetCell(0, 0)->XFTableIndex());
    // XF 0 is a cell format here, and XFs 16-20 do not exist.
    EXPECT_TRUE(ofType(records, 0x0293).empty());
}

// What the file format forbids is refused before anything is written, with
// the library's error naming it; what is just inside the limits is saved.
TEST_F(XLSWriterTest, WhatTheFormatForbidsIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char *what;
        std::function<void(TXLSFile &)> make;
        int code;
    } cases[] = {
        {"name of 32 characters", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QString(32, u'n')); },
         EXLS_BADSHEETNAME},
        {"name with [", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("a[b")); },
         EXLS_BADSHEETNAME},
        {"name with ]", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("a]")); },
         EXLS_BADSHEETNAME},
        {"name with :", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("a:b")); },
         EXLS_BADSHEETNAME},
        {"name with *", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("*")); },
         EXLS_BADSHEETNAME},
        {"name with ?", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("why?")); },
         EXLS_BADSHEETNAME},
        {"name with /", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("a/b")); },
         EXLS_BADSHEETNAME},
        {"name with \\", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("a\\b")); },
         EXLS_BADSHEETNAME},
        {"name in single quotes",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("'quoted'")); },
         EXLS_BADSHEETNAME},
        {"name beginning with a quote",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("'quoted")); },
         EXLS_BADSHEETNAME},
        {"name ending with a quote",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("quoted'")); },
         EXLS_BADSHEETNAME},
        {"names equal but for case",
         [](TXLSFile &f) {
             // "Other" sits between the two clashing names, so comparing a sheet with its direct
             // neighbour would not find the pair.
             f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("Data"));
             f.Workbook()->Sheets()->Add(QStringLiteral("Other"));
             f.Workbook()->Sheets()->Add(QStringLiteral("DATA"));
         },
         EXLS_BADSHEETNAME},
        {"names equal but for the case of accented letters",
         [](TXLSFile &f) {
             // The two names differ in case in all three letters, two of them accented, so folding
             // the case of ASCII letters alone would miss the clash.
             f.Workbook()->Sheets()->GetSheet(0)->SetName(QStringLiteral("\u00C9t\u00E9"));
             f.Workbook()->Sheets()->Add(QStringLiteral("\u00E9T\u00C9"));
         },
         EXLS_BADSHEETNAME},
        {"text of 32768 characters",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(3, 3)->SetValue(QString(32768, u'x')); },
         EXLS_BADCELLVALUE},
        {"8-bit text of 32768 characters",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 1)->SetValue(QByteArray(32768, 'x')); },
         EXLS_BADCELLVALUE},
        {"NaN", [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 1)->SetValue(std::nan("")); },
         EXLS_BADCELLVALUE},
        {"infinity",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 1)->SetValue(HUGE_VAL); },
         EXLS_BADCELLVALUE},
        {"minus infinity",
         [](TXLSFile &f) { f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 1)->SetValue(-HUGE_VAL); },
         EXLS_BADCELLVALUE},
        {"infinite date",
         [](TXLSFile &f) {
             // A date reaches the file through its serial number, so an infinite one must be
             // refused just as an infinite plain number is.
             f.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 1)->SetValue(TCellValue::FromDate(HUGE_VAL));
         },
         EXLS_BADCELLVALUE},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TXLSFile bad;
        // A valid cell ahead of the faulty part means a writer that checked only as it went along
        // would already have had something to write.
        bad.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(1);
        c.make(bad);
        const QString path = dir.file(QStringLiteral("bad.xls"));
        EXPECT_EQ(xlsErrorCode([&] { bad.SaveAs(path); }), c.code);
        // The cases share this path, so a file left behind by an earlier case would be noticed
        // here as well.
        EXPECT_FALSE(QFile::exists(path));
    }

    // Just inside: 31 characters of a name, 32767 of a text, a quote
    // inside a name, names that differ in more than case.
    InstallXLSReader();
    sheet().SetName(QString(31, u'n'));
    file.Workbook()->Sheets()->Add(QStringLiteral("it's"));
    file.Workbook()->Sheets()->Add(QStringLiteral("Data"));
    file.Workbook()->Sheets()->Add(QStringLiteral("DATA2"));
    put(0, 0, QString(32767, u'x'));
    // A finite value close to the top of the double range shows that the check turns away infinity
    // and NaN and not merely large numbers.
    put(1, 0, 1e308);
    const QString path = dir.file(QStringLiteral("good.xls"));
    // A result of -1 is the helper's answer when the save raised no library error.
    ASSERT_EQ(xlsErrorCode([&] { file.SaveAs(path); }), -1);
    TXLSFile back;
    back.OpenFile(path);
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(0)->Name(), QString(31, u'n'));
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(0)->Cells()->FindCell(0, 0)->Value().TextLength(), 32767);
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(1)->Name(), QStringLiteral("it's"));
    // Sheets keep the order in which they were added: the 31-letter name, "it's", "Data" and then
    // "DATA2" at index 3.
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(3)->Name(), QStringLiteral("DATA2"));
}

// Error values go out as BOOLERR records (code, then 1) and as formula
// results of kind 2, and come back as they were.
TEST_F(XLSWriterTest, ErrorValuesAreWrittenAndReadBack)
{
    const uint8_t codes[] = {xeNull, xeDiv0, xeValue, xeRef, xeName, xeNum, xeNA};
    for (int i = 0; i < int(std::size(codes)); ++i) {
        put(i, 0, TCellValue::FromError(codes[i]));
        // Here the formula is set first and the value second, and the value must not remove the
        // formula. The result is also set by hand, so =1/0 is saved with each of the codes in
        // turn.
        sheet().Cells()->GetCell(i, 1)->SetFormula(QByteArray("=1/0"));
        put(i, 1, TCellValue::FromError(codes[i]));
    }
    const std::vector<Record> records = sheetRecords(recordsOf(savedStream(file)), 0);
    std::vector<QByteArray> boolErr, formulaResults;
    for (const Record &r : records) {
        // BOOLERR also serves for booleans, but this sheet has none, so each such record is one of
        // the error cells in column 0.
        if (r.Type == 0x0205)
            boolErr.push_back(r.Body.mid(6));
        if (r.Type == 0x0006)
            formulaResults.push_back(r.Body.mid(6, 8));
    }
    ASSERT_EQ(boolErr.size(), std::size(codes));
    ASSERT_EQ(formulaResults.size(), std::size(codes));
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(boolErr[i], QByteArray(1, char(codes[i])) + QByteArray(1, '\x01'));
        // Kind 2 stands in the first byte, the error code in the third and FF FF at the end, the
        // same frame as for text and boolean results.
        EXPECT_EQ(formulaResults[i], hexBytes("02 00") + QByteArray(1, char(codes[i])) + hexBytes("00 00 00 ff ff"));
    }

    ScratchDir dir;
    InstallXLSReader();
    const QString path = dir.file(QStringLiteral("errors.xls"));
    file.SaveAs(path);
    TXLSFile back;
    back.OpenFile(path);
    for (int i = 0; i < int(std::size(codes)); ++i) {
        SCOPED_TRACE(i);
        TCells &cells = *back.Workbook()->Sheets()->GetSheet(0)->Cells();
        EXPECT_EQ(cells.FindCell(i, 0)->Value(), TCellValue::FromError(codes[i]));
        // Calculated afresh, =1/0 would give the division error in every row. Getting codes[i]
        // back shows that the stored result was read and kept.
        EXPECT_EQ(cells.FindCell(i, 1)->Value(), TCellValue::FromError(codes[i]));
    }
}
