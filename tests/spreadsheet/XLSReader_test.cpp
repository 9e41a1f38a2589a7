/*
 * Builds workbook files record by record in memory and checks what the reader makes of sound, odd
 * and damaged ones. Body appends little-endian fields, Rec joins such a body to its record type,
 * and oneSheet and twoSheets arrange records as a stream with the globals first and the sheet
 * substreams after. The function document wraps that stream in a compound document, encrypted if a
 * password is given, and the fixture's open or openError hands the bytes to its TXLSFile. The
 * tests then look at the result through sheet and cell. One TXLSFile serves a whole test, so a
 * test that opens several documents also relies on each open replacing what the last one left.
 */
#include "spreadsheet/XLSReader.h"

#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSProtect.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>

#include <cstring>
#include <functional>

namespace {

// --- Record bodies -------------------------------------------------------

struct Body {
    QByteArray b;
    // Appends 16 bits, low byte first, whatever the machine's own order: 0x0809 becomes 09 08.
    // Like the other appenders it returns the object itself, so a record reads as one chain of
    // fields.
    Body &w(uint16_t v)
    {
        b.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    // Appends 32 bits, lowest byte first: 0x00010000 becomes 00 00 01 00.
    Body &d(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // Copies the eight bytes as they lie in memory, which gives the file's order on a
    // little-endian machine.
    Body &f(double v)
    {
        char bytes[8];
        std::memcpy(bytes, &v, 8);
        b.append(bytes, 8);
        return *this;
    }
    Body &c(uint8_t v)
    {
        b.append(char(v));
        return *this;
    }
    Body &raw(const QByteArray &bytes)
    {
        b.append(bytes);
        return *this;
    }
    // Lets a finished chain stand wherever a QByteArray is wanted, such as the body of a Rec or
    // the tokens of a formula.
    operator QByteArray() const { return b; }
};

// A record without its header; the type and length in front of the body are added when the stream
// is written.
struct Rec {
    uint16_t type;
    QByteArray body;
};

// The kind tells the substreams apart: 0x0005 begins the workbook globals, 0x0010 a sheet.
Rec bof(uint16_t kind) { return {0x0809, Body().w(0x0600).w(kind).w(0x0DBB).w(0x07CC).d(0).d(6)}; }
Rec eof() { return {0x000A, {}}; }
Rec boundSheet(const QString &name, uint16_t options = 0)
{
    // The leading 32 bits are the place for the sheet's stream position and stay 0, so in these
    // tests sheets and substreams match by order alone. The name's length is one byte counting
    // characters, and the 1 after it marks the name as UTF-16.
    return {0x0085, Body().d(0).w(options).c(uint8_t(name.size())).c(1).raw(WideToRawBytes(name))};
}
Rec number(uint16_t row, uint16_t col, uint16_t xf, double v) { return {0x0203, Body().w(row).w(col).w(xf).f(v)}; }
Rec rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t v) { return {0x027E, Body().w(row).w(col).w(xf).d(v)}; }
Rec labelSst(uint16_t row, uint16_t col, uint16_t xf, uint32_t index)
{
    // The cell holds no text, only an index from 0 into the shared string table, which the 0x00FC
    // record carries.
    return {0x00FD, Body().w(row).w(col).w(xf).d(index)};
}
// A cell format for number-format code ifmt.
Rec xf(uint16_t ifmt)
{
    // Everything but the number format stays at its default, so a cell using this format counts as
    // plain. A format's index is its place among the XF records: in {xf(0), xf(14)} the date
    // format is 1.
    TXFData data;
    data.FormatIndex = ifmt;
    return {0x00E0, XFDataToXFRecord(data).Body};
}

// The workbook stream of the records, in a compound document; with a
// password the records after the first BOF are encrypted behind a FILEPASS.
QByteArray document(const std::vector<Rec> &records, const QString &password = QString(),
                    const QByteArray &streamName = "Workbook")
{
    TCFile file(cfCreateNewInMemory, QString());
    TCFileStream *stream = file.Root()->AddNewStream(streamName);
    TBIFFStream biff(stream);
    // All records pass through the stream's one record object, so the old body has to be cleared
    // before the next is written.
    auto put = [&biff](uint16_t type, const QByteArray &body) {
        biff.BIFFRecord()->RecNum = type;
        biff.BIFFRecord()->Data().Clear();
        biff.BIFFRecord()->Data().WriteBytes(body);
        biff.WriteBIFFRecord();
    };
    bool first = true;
    for (const Rec &r : records) {
        put(r.type, r.body);
        // Tests for null, not for empty: the default argument means no encryption, while an empty
        // but non-null password would still encrypt.
        if (first && !password.isNull()) {
            QByteArray salt, verifier, hash;
            TMD5Digest digest;
            CreateBIFF8PasswordData(password, salt, verifier, digest, hash);
            // Salt, verifier and hash go out before encryption is switched on, because a reader
            // needs them in the clear to check the password and derive the key.
            put(0x002F, Body().w(1).w(1).w(1).raw(salt).raw(verifier).raw(hash));
            // From here on put writes encrypted records. Doing this before the FILEPASS is written
            // would encrypt that record as well.
            biff.SetBIFF8EncryptionForWrite(digest);
        }
        first = false;
    }
    // Finishes the record stream; this has to come before the document around it is saved.
    biff.WriteBIFFRecordFinal();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    file.SaveLockBytesToStream(out);
    return out.data();
}

// A workbook of one sheet "S" holding the sheet records; globals records
// go before the sheet record.
std::vector<Rec> oneSheet(const std::vector<Rec> &sheetRecords, const std::vector<Rec> &globals = {})
{
    // The order is globals BOF, extra globals, sheet record, EOF, then the sheet's BOF, records
    // and EOF. Tests shorten or extend this list, for instance by dropping the final EOF.
    std::vector<Rec> all{bof(0x0005)};
    all.insert(all.end(), globals.begin(), globals.end());
    all.push_back(boundSheet(QStringLiteral("S")));
    all.push_back(eof());
    all.push_back(bof(0x0010));
    all.insert(all.end(), sheetRecords.begin(), sheetRecords.end());
    all.push_back(eof());
    return all;
}

class XLSReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallXLSReader();
        // Whether text stays 8-bit depends on this setting, so it is fixed before each test and
        // not left to the machine or to an earlier test.
        SetXLSCodePage(1252);
    }
    void open(const QByteArray &bytes, const QString &password = QString())
    {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        // An empty password takes the call without one, the path on which the reader is expected
        // to try the default password by itself.
        if (password.isEmpty())
            file.OpenStream(in);
        else
            file.OpenProtectedStream(in, password);
    }
    // The message of what opening raises, or empty.
    QString openError(const QByteArray &bytes, const QString &password = QString())
    {
        // Catches the library's Exception alone; anything else thrown reaches GoogleTest and fails
        // the test. An empty result means success, so tests also use this call to open a file they
        // go on to inspect.
        try {
            open(bytes, password);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
    // Looks the sheet up at each call, so after another open it gives the sheet of the new
    // workbook.
    TSheet *sheet(int i = 0) { return file.Workbook()->Sheets()->GetSheet(i); }
    // Gives null where the reader made no cell, which is how tests tell a missing cell from an
    // empty one.
    std::shared_ptr<TCell> cell(int r, int c, int s = 0) { return sheet(s)->Cells()->FindCell(r, c); }

    TXLSFile file;
};

QString isoDate(const TCellValue &v)
{
    if (v.VarType() != varDate)
        return QStringLiteral("not a date");
    // Day 0 is 1899-12-30, so 43831 gives 2020-01-01. The cast drops the time of day, and 45351.5
    // gives the same date as 45351.
    return QDate(1899, 12, 30).addDays(qint64(v.AsDouble())).toString(Qt::ISODate);
}

// --- Cell values ----------------------------------------------------------

TEST_F(XLSReaderTest, RKValuesDecodeIntegersAndDoublesWithTheHundredthsFlag)
{
    // Bit 0 of an RK value means divide by 100, bit 1 means the upper 30 bits are a signed
    // integer. So 3 + (12345 << 2) has both bits set and reads as 12345 / 100 = 123.45. With bit 1
    // clear the upper bits are the top of a double whose remaining bits are zero.
    struct Case {
        uint32_t rk;
        double value;
    } cases[] = {
        {2 + (123u << 2), 123.0},
        {3 + (12345u << 2), 123.45},
        {2 + (uint32_t(-5) << 2), -5.0},
        {0x3FF80000u, 1.5},       // the high 30 bits of a double
        {0x3FF80000u | 1, 0.015}, // the same, divided by 100
    };
    // Case i goes to row i of column 0, so the index in the trace is also the row that failed.
    std::vector<Rec> records;
    for (int i = 0; i < int(std::size(cases)); ++i)
        records.push_back(rk(uint16_t(i), 0, 0, cases[i].rk));
    open(document(oneSheet(records)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(cell(i, 0));
        // Integers packed as RK come back as doubles too.
        EXPECT_EQ(cell(i, 0)->Value().VarType(), varDouble);
        EXPECT_DOUBLE_EQ(cell(i, 0)->Value().AsDouble(), cases[i].value);
    }
    EXPECT_TRUE(file.DataFromFile());
}

TEST_F(XLSReaderTest, NumbersUnderADateFormatBecomeDatesAcrossTheLeapDayOf1900)
{
    // XF 1 shows number-format code 14 (a date).
    const std::vector<Rec> globals{xf(0), xf(14)};
    // The file's count includes a 29 February 1900 that never was. Counted from 1899-12-30,
    // serials below 61 therefore need one more day: 1 becomes 2, which is 1900-01-01, and 60
    // becomes 61. From 61 on nothing is added, so 60 and 61 both give 1900-03-01.
    struct Case {
        double serial;
        const char *date;
    } cases[] = {{1, "1900-01-01"}, {59, "1900-02-28"}, {60, "1900-03-01"}, {61, "1900-03-01"},
                 {43831, "2020-01-01"}};
    std::vector<Rec> records;
    for (int i = 0; i < int(std::size(cases)); ++i)
        records.push_back(number(uint16_t(i), 0, 1, cases[i].serial));
    // The same serial as one of the dates, so only the cell's format can make the difference.
    records.push_back(number(10, 0, 0, 61));  // general format: stays a number
    open(document(oneSheet(records, globals)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].date);
        EXPECT_EQ(isoDate(cell(i, 0)->Value()), QString::fromLatin1(cases[i].date));
    }
    EXPECT_EQ(cell(10, 0)->Value().VarType(), varDouble);
}

TEST_F(XLSReaderTest, AWorkbookCountingFrom1904GivesTheSameDatesAsIts1900Twin)
{
    const std::vector<Rec> base{xf(0), xf(14)};
    std::vector<Rec> with1904 = base;
    // The 0x0022 record chooses the date count for the whole workbook: 1 counts from 1904, 0 from
    // 1900.
    with1904.push_back({0x0022, Body().w(1)});
    std::vector<Rec> with1900 = base;
    with1900.push_back({0x0022, Body().w(0)});
    // 2020-01-01 and 2024-02-29 12:00.
    open(document(oneSheet({number(0, 0, 1, 43831), number(1, 0, 1, 45351.5)}, with1900)));
    // Taken out now, because the next open replaces the workbook these cells belong to.
    const double a1900 = cell(0, 0)->Value().AsDouble(), b1900 = cell(1, 0)->Value().AsDouble();
    // A 1904 file holds serials smaller by 1462, here 42369 for 2020-01-01, and the reader has to
    // add the difference back.
    open(document(oneSheet({number(0, 0, 1, 43831 - 1462), number(1, 0, 1, 45351.5 - 1462)}, with1904)));
    EXPECT_EQ(isoDate(cell(0, 0)->Value()), QStringLiteral("2020-01-01"));
    EXPECT_DOUBLE_EQ(cell(0, 0)->Value().AsDouble(), a1900);
    EXPECT_DOUBLE_EQ(cell(1, 0)->Value().AsDouble(), b1900);
}

TEST_F(XLSReaderTest, ATimeAloneReadsTheSameOnBothDateCounts)
{
    // 13:14:15, 00:00 and one second before midnight, with no date: the
    // 1462-day move between the counts is for dates only.
    const double times[] = {(13 * 3600 + 14 * 60 + 15) / 86400.0, 0.0, 86399 / 86400.0};
    // The first time is 47655 seconds of 86400, about 0.5516. A serial below 1 has no whole day,
    // and that is what marks it as a time alone.
    std::vector<Rec> records;
    for (int i = 0; i < int(std::size(times)); ++i)
        records.push_back(number(uint16_t(i), 0, 1, times[i]));
    records.push_back(number(5, 0, 1, 1.5));  // 1904-01-02 12:00 on the 1904 count
    std::vector<double> on1900;
    open(document(oneSheet(records, {xf(0), xf(14), {0x0022, Body().w(0)}})));
    for (int i = 0; i < int(std::size(times)); ++i) {
        // Kept for comparison with the second reading, made after this workbook has been replaced.
        on1900.push_back(cell(i, 0)->Value().AsDouble());
        // A pure time: the serial itself, on no day (not 1899-12-31).
        EXPECT_DOUBLE_EQ(on1900.back(), times[i]) << i;
    }
    // The control with a whole day in it: 1.5 is noon of 1900-01-01 here, while the 1904 count
    // below moves it by 1462 to 1463.5, noon of 1904-01-02.
    EXPECT_EQ(isoDate(cell(5, 0)->Value()), QStringLiteral("1900-01-01"));
    open(document(oneSheet(records, {xf(0), xf(14), {0x0022, Body().w(1)}})));
    for (int i = 0; i < int(std::size(times)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cell(i, 0)->Value().VarType(), varDate);
        EXPECT_DOUBLE_EQ(cell(i, 0)->Value().AsDouble(), on1900[size_t(i)]);
        EXPECT_LT(cell(i, 0)->Value().AsDouble(), 1.0);  // no day, of 1904 or any other
    }
    EXPECT_EQ(isoDate(cell(5, 0)->Value()), QStringLiteral("1904-01-02"));
}

TEST_F(XLSReaderTest, ErrorValuesOfCellsAndFormulaResultsAreKept)
{
    const uint8_t codes[] = {xeNull, xeDiv0, xeValue, xeRef, xeName, xeNum, xeNA};
    std::vector<Rec> records;
    for (int i = 0; i < int(std::size(codes)); ++i) {
        // In a 0x0205 record the byte after the value says what the value is: 1 for an error code,
        // 0 for a Boolean.
        records.push_back({0x0205, Body().w(uint16_t(i)).w(0).w(0).c(codes[i]).c(1)});
        // A formula (=1/0 as tokens) whose cached result is the error.
        records.push_back({0x0006, Body().w(uint16_t(i)).w(1).w(0).c(2).c(0).c(codes[i]).c(0).c(0).c(0).w(0xFFFF)
                                       .w(0).d(0).w(7).c(0x1E).w(1).c(0x1E).w(0).c(0x06)});
    }
    // Codes that are no error value make no value.
    records.push_back({0x0205, Body().w(10).w(0).w(0).c(0x08).c(1)});
    // No tokens and a code that is none of the error values: the cell is still made, as the checks
    // at the end show, but its value stays empty.
    records.push_back({0x0006, Body().w(10).w(1).w(0).c(2).c(0).c(0x99).c(0).c(0).c(0).w(0xFFFF).w(0).d(0).w(0)});
    open(document(oneSheet(records)));
    for (int i = 0; i < int(std::size(codes)); ++i) {
        SCOPED_TRACE(int(codes[i]));
        ASSERT_TRUE(cell(i, 0));
        EXPECT_TRUE(cell(i, 0)->Value().IsError());
        EXPECT_EQ(cell(i, 0)->Value().ErrorCode(), codes[i]);
        ASSERT_TRUE(cell(i, 1));
        EXPECT_EQ(cell(i, 1)->Value(), TCellValue::FromError(codes[i]));
    }
    // An error cell without a usable code has nothing left to hold, so no cell is made, unlike the
    // formula cell beside it.
    EXPECT_FALSE(cell(10, 0));
    EXPECT_TRUE(cell(10, 1)->Value().IsEmpty());
}

TEST_F(XLSReaderTest, DamageIsReportedAsDamageAndAMissingFileAsMissing)
{
    const QByteArray good = document(oneSheet({number(0, 0, 0, 1)}));
    testsupport::ScratchDir dir;
    const QString missing = QStringLiteral("Can not open a file (probably it is already opened or does not exist)");
    const QString damaged = QStringLiteral("not a valid workbook: ");
    // A compound document's header is 512 bytes, so 300 bytes cut into it and 512 leave nothing
    // after it. The text case repeats 11 bytes 100 times; at 1100 bytes it is long enough to pass
    // the length check and fail on the signature.
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *problem;
    } cases[] = {
        {"cut inside the header", good.left(300), "shorter than a compound document's header"},
        {"cut after the header", good.left(512), "the file is cut short"},
        {"no signature", QByteArray("word\tcount\n").repeated(100), "no compound document signature"},
        {"empty", QByteArray(), "shorter than a compound document's header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.write(QStringLiteral("damaged.xls"), c.bytes);
        QString message;
        try {
            file.OpenFile(path);
        } catch (const Exception &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.startsWith(damaged)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.problem))) << message.toStdString();
        // The same bytes go in as a stream as well, so files and streams must report damage alike.
        EXPECT_TRUE(openError(c.bytes).startsWith(damaged));
        EXPECT_FALSE(file.DataFromFile());
    }
    QString message;
    try {
        // Never written to the directory. This must give the message about opening, not the one
        // about an invalid workbook.
        file.OpenFile(dir.file(QStringLiteral("missing.xls")));
    } catch (const Exception &e) {
        message = e.Message();
    }
    EXPECT_EQ(message, missing);
}

TEST_F(XLSReaderTest, LabelsBooleansAndFormulaResults)
{
    // A 0x0204 record gives the character count, then an option byte: 0 for 8-bit characters, 1
    // for UTF-16. The empty label has no option byte at all. The STRING record announces 5
    // characters but holds 2; the CONTINUE begins with an option byte of its own and brings the
    // other 3 as UTF-16.
    std::vector<Rec> records{
        {0x0204, Body().w(0).w(0).w(0).w(3).c(0).raw("abc")},
        {0x0204, Body().w(1).w(0).w(0).w(2).c(1).raw(WideToRawBytes(QStringLiteral("\u0416\u0436")))},
        {0x0204, Body().w(2).w(0).w(0).w(0)},
        {0x0205, Body().w(3).w(0).w(0).c(1).c(0)},
        {0x0205, Body().w(4).w(0).w(0).c(7).c(1)},  // #DIV/0!
        // Formula with a Boolean result, then one with a string result that
        // follows in a STRING record, split over a CONTINUE.
        {0x0006, Body().w(5).w(0).w(0).c(1).c(0).c(1).c(0).c(0).c(0).w(0xFFFF).w(0).d(0).w(0)},
        {0x0006, Body().w(6).w(0).w(0).c(0).c(0).c(0).c(0).c(0).c(0).w(0xFFFF).w(0).d(0).w(0)},
        {0x0207, Body().w(5).c(0).raw("ab")},
        {0x003C, Body().c(1).raw(WideToRawBytes(QStringLiteral("c\u0416d")))},
        number(7, 0, 0, 2.5),
    };
    open(document(oneSheet(records)));
    EXPECT_EQ(cell(0, 0)->Value(), TCellValue(QByteArray("abc")));
    EXPECT_EQ(cell(1, 0)->Value(), TCellValue(QStringLiteral("\u0416\u0436")));
    // A label of length 0 still makes a cell, holding an empty byte string.
    EXPECT_EQ(cell(2, 0)->Value(), TCellValue(QByteArray()));
    EXPECT_EQ(cell(3, 0)->Value(), TCellValue(true));
    ASSERT_TRUE(cell(4, 0));
    EXPECT_EQ(cell(4, 0)->Value(), TCellValue::FromError(xeDiv0));
    EXPECT_EQ(cell(5, 0)->Value(), TCellValue(true));
    // The two pieces differ in width, and the joined text is wide because one of its characters
    // needs it.
    EXPECT_EQ(cell(6, 0)->Value(), TCellValue(QStringLiteral("abc\u0416d")));
    // The record after the STRING's CONTINUE is read as usual.
    ASSERT_TRUE(cell(7, 0));
    EXPECT_EQ(cell(7, 0)->Value(), TCellValue(2.5));
}

TEST_F(XLSReaderTest, EightBitTextIsWidenedAndStaysEightBitOnlyWhenTheCodePageHoldsIt)
{
    // 8-bit characters are the low bytes of UTF-16: E9 is U+00E9, which
    // code page 1252 holds; 80 is U+0080, which it does not.
    QByteArray sst = Body().d(3).d(3);
    // Each entry is a character count, an option byte and the characters. The third is stored as
    // UTF-16 and lies beyond Latin-1, so it can only come back as wide text.
    sst += Body().w(2).c(0).raw("\xE9t");
    sst += Body().w(1).c(0).raw("\x80");
    sst += Body().w(1).c(1).raw(WideToRawBytes(QStringLiteral("\u0101")));
    open(document(oneSheet({labelSst(0, 0, 0, 0), labelSst(1, 0, 0, 1), labelSst(2, 0, 0, 2)}, {{0x00FC, sst}})));
    EXPECT_EQ(cell(0, 0)->Value(), TCellValue(QByteArray("\xE9t")));
    EXPECT_EQ(cell(1, 0)->Value(), TCellValue(QStringLiteral("\u0080")));
    EXPECT_EQ(cell(2, 0)->Value(), TCellValue(QStringLiteral("\u0101")));
}

TEST_F(XLSReaderTest, ASharedStringSplitEightBitThenUtf16OverSstAndContinueReadsWhole)
{
    // The first 8000 characters run through a to z, the rest through 200 code points from U+0400.
    // A piece lost, repeated or read at the wrong width shows up as a difference.
    QString expected;
    for (int i = 0; i < 10000; ++i)
        expected += QChar(i < 8000 ? 'a' + i % 26 : 0x0400 + i % 200);
    // SST: counts, then 10000 characters: 8000 8-bit in the SST and 2000
    // UTF-16 in a CONTINUE whose first byte says so. A second string and its
    // runs are cut over another CONTINUE (no option byte before runs).
    QByteArray sst = Body().d(2).d(2).w(10000).c(0).raw(expected.left(8000).toLatin1());
    QByteArray cont = Body().c(1).raw(WideToRawBytes(expected.mid(8000)));
    // Option 0x08 announces formatting runs, and the 2 before the text is their number. Each run
    // takes four bytes: the first ends this record and the second is alone in the next CONTINUE.
    // Were its first byte taken for an option byte, the run would be read one byte off.
    cont += Body().w(2).c(0x08).w(2).raw("xy").d(0x00010000);
    QByteArray cont2 = Body().d(0x00020001);
    open(document(oneSheet({labelSst(0, 0, 0, 0), labelSst(1, 0, 0, 1)},
                           {{0x00FC, sst}, {0x003C, cont}, {0x003C, cont2}, {0x00FF, Body().w(8)}})));
    EXPECT_EQ(cell(0, 0)->Value().VarType(), varUString);
    EXPECT_EQ(cell(0, 0)->Value().AsString(), expected);
    // The runs are read past and leave the value as plain 8-bit text.
    EXPECT_EQ(cell(1, 0)->Value(), TCellValue(QByteArray("xy")));
}

TEST_F(XLSReaderTest, EmptyCellsAreMadeOnlyForFormattedBlanksWhenAsked)
{
    // XF 1 has a fill: not plain.
    TXFData filled;
    filled.FillPattern = xlPatternSolid;
    const std::vector<Rec> globals{xf(0), {0x00E0, XFDataToXFRecord(filled).Body}};
    // The 0x00BE record covers several blanks of one row: row 1, first column 0, one format index
    // for each cell, last column 2.
    const std::vector<Rec> records{
        {0x0201, Body().w(0).w(0).w(0)},
        {0x0201, Body().w(0).w(1).w(1)},
        {0x00BE, Body().w(1).w(0).w(1).w(0).w(5).w(2)},  // formats 1, 0 and 5 (beyond)
    };
    // The setting acts while a file is read, so the document is opened again after each change.
    file.SetReadEmptyCells(false);
    open(document(oneSheet(records, globals)));
    EXPECT_EQ(sheet()->Cells()->Count(), 0);
    file.SetReadEmptyCells(true);
    open(document(oneSheet(records, globals)));
    EXPECT_FALSE(cell(0, 0));
    ASSERT_TRUE(cell(0, 1));
    // Kept because format 1 has a fill; the blank beside it with plain format 0 would show nothing
    // and is left out.
    EXPECT_EQ(cell(0, 1)->XFTableIndex(), 1);
    ASSERT_TRUE(cell(1, 0));
    EXPECT_FALSE(cell(1, 1));
    // Index 5 is passed over here although the table has two formats, whereas the bad-content test
    // expects a 0x0201 blank with an index beyond the table to be refused.
    EXPECT_FALSE(cell(1, 2));
}

// --- Sheet records --------------------------------------------------------

TEST_F(XLSReaderTest, RowsGetHeightHiddenFlagOutlineAndCustomHeight)
{
    // Heights are in twentieths of a point: 300 gives 15. In the option word 0x0040 marks a height
    // set by hand, 0x0020 a hidden row, and the low three bits are the outline level, so 0x0102 is
    // level 2 with no height set by hand.
    open(document(oneSheet({
        {0x0208, Body().w(0).w(0).w(1).w(300).w(0).w(0).w(0x01C0).w(0x000F)},
        {0x0208, Body().w(1).w(0).w(1).w(300).w(0).w(0).w(0x0102).w(0x000F)},
        {0x0208, Body().w(2).w(0).w(1).w(255).w(0).w(0).w(0x0060).w(0x000F)},
    })));
    auto row0 = sheet()->Rows()->FindRow(0), row1 = sheet()->Rows()->FindRow(1), row2 = sheet()->Rows()->FindRow(2);
    ASSERT_TRUE(row0 && row1 && row2);
    EXPECT_DOUBLE_EQ(row0->Height(), 15.0);
    EXPECT_TRUE(row0->SizeChanged());
    EXPECT_DOUBLE_EQ(row1->Height(), 15.0);
    // The same height as row 0 but without bit 0x0040, so the size does not count as changed.
    EXPECT_FALSE(row1->SizeChanged());
    EXPECT_EQ(row1->OutlineLevel(), 2);
    EXPECT_TRUE(row2->Hidden());
}

TEST_F(XLSReaderTest, ColumnInfoPastTheLastColumnStopsThereAndAnUnknownFormatIsIgnored)
{
    // The record spans columns 0 to 300, while a sheet ends at 255. Of the options 0x0101, bit 0
    // hides the columns and the upper byte holds outline level 1. Format 200 has no entry, so the
    // columns get format 0.
    open(document(oneSheet({
        {0x007D, Body().w(0).w(300).w(2743).w(200).w(0x0101).w(0)},
    })));
    // First, middle and last column, to show that the range is cut at the edge and not dropped.
    for (int c : {0, 128, 255}) {
        auto column = sheet()->Columns()->FindColumn(c);
        ASSERT_TRUE(column) << c;
        EXPECT_DOUBLE_EQ(column->Width(), WidthUnitsToChars(2743));
        EXPECT_TRUE(column->Hidden());
        EXPECT_EQ(column->OutlineLevel(), 1);
        EXPECT_EQ(column->XFTableIndex(), 0);
    }
}

TEST_F(XLSReaderTest, HeaderAndFooterAreCutIntoTheirThreeParts)
{
    auto text = [](uint16_t type, const QString &t) {
        return Rec{type, Body().w(uint16_t(t.size())).c(1).raw(WideToRawBytes(t))};
    };
    // The footer gives its parts out of order, and the first letter after &R is already text,
    // hence "R only". The empty 0x0014 record at the end must not wipe out the header read before
    // it.
    open(document(oneSheet({text(0x0014, QStringLiteral("&LLeft&CCenter&RRight")),
                            text(0x0015, QStringLiteral("&RR only&Lleft")), {0x0014, {}}})));
    const TPageSetup *setup = sheet()->PageSetup();
    EXPECT_EQ(setup->HeaderTextLeft, QStringLiteral("Left"));
    EXPECT_EQ(setup->HeaderText, QStringLiteral("Center"));
    EXPECT_EQ(setup->HeaderTextRight, QStringLiteral("Right"));
    EXPECT_EQ(setup->FooterTextRight, QStringLiteral("R only"));
    EXPECT_EQ(setup->FooterTextLeft, QStringLiteral("left"));
    EXPECT_EQ(setup->FooterText, QString());

    open(document(oneSheet({text(0x0014, QStringLiteral("Page"))})));
    // The left part was "Left" in the document before, so this also shows that nothing is carried
    // over between opens.
    EXPECT_EQ(sheet()->PageSetup()->HeaderText, QString());
    EXPECT_EQ(sheet()->PageSetup()->HeaderTextLeft, QString());
}

TEST_F(XLSReaderTest, WindowZoomAndPanes)
{
    // The column split comes before the row split: 2 columns and 3 rows stay in view.
    const Rec pane{0x0041, Body().w(2).w(3).w(3).w(2).w(0)};
    // The zoom is a fraction, 3 over 1, which makes 300 percent.
    const Rec zoom{0x00A0, Body().w(3).w(1)};
    // Frozen (bit 3) with gridlines off and selected.
    open(document(oneSheet({{0x023E, Body().w(0x0208 | 0x04 | 0x10)}, pane, zoom})));
    EXPECT_EQ(sheet()->WindowOptions.FreezePoint.Row, 3);
    EXPECT_EQ(sheet()->WindowOptions.FreezePoint.Column, 2);
    EXPECT_EQ(sheet()->WindowOptions.ZoomPercent, 300);
    // Bit 0x0002 stands for gridlines and is missing from the options; bit 0x0200 is there and
    // makes the sheet selected.
    EXPECT_FALSE(sheet()->WindowOptions.DisplayGrids);
    EXPECT_TRUE(sheet()->Selected());
    // A split window gives its split in twips: no frozen cell.
    open(document(oneSheet({{0x023E, Body().w(0x06B6 & ~0x08)}, {0x0041, Body().w(1200).w(900).w(0).w(0).w(0)}})));
    // Without the frozen bit the 1200 and 900 are distances, so neither may turn up as a column or
    // row number.
    EXPECT_EQ(sheet()->WindowOptions.FreezePoint.Row, 0);
    EXPECT_EQ(sheet()->WindowOptions.FreezePoint.Column, 0);
}

TEST_F(XLSReaderTest, HiddenAndVeryHiddenSheetsReadHidden)
{
    // Options 1 and 2 are the two degrees of hiding; both read as not visible. The number stands
    // in the third substream, so finding it on sheet C shows that hidden sheets still take up
    // their own substreams.
    open(document({bof(5), boundSheet("A", 0), boundSheet("B", 1), boundSheet("C", 2), eof(), bof(0x10), eof(),
                   bof(0x10), eof(), bof(0x10), number(0, 0, 0, 7), eof()}));
    ASSERT_EQ(file.Workbook()->Sheets()->Count(), 3);
    EXPECT_TRUE(sheet(0)->Visible());
    EXPECT_FALSE(sheet(1)->Visible());
    EXPECT_FALSE(sheet(2)->Visible());
    EXPECT_EQ(sheet(2)->Name(), QStringLiteral("C"));
    EXPECT_TRUE(cell(0, 0, 2));
}

TEST_F(XLSReaderTest, MergedCellsAndPageSetup)
{
    // Merged ranges are a count and then first row, last row, first column, last column for each.
    // In the page setup record bit 0x0002 of the options means portrait, and the two doubles are
    // the header and footer margins. The left margin and the printed grid have records of their
    // own.
    open(document(oneSheet({
        {0x00E5, Body().w(2).w(0).w(1).w(0).w(2).w(4).w(4).w(3).w(5)},
        {0x00A1, Body().w(9).w(80).w(3).w(1).w(2).w(0x0082).d(0).f(0.3).f(0.4).w(0)},
        {0x0026, Body().f(1.25)},
        {0x002B, Body().w(1)},
    })));
    ASSERT_EQ(sheet()->Ranges()->RangesCount(), 2);
    TRangeRect rect;
    sheet()->Ranges()->GetRange(1)->GetRect(0, rect);
    EXPECT_EQ(rect.RowFrom, 4);
    EXPECT_EQ(rect.ColumnTo, 5);
    // The last corner of the first range. No cell record names it, so merging itself has to make
    // the cell.
    EXPECT_TRUE(cell(1, 2)->Merged());
    const TPageSetup *setup = sheet()->PageSetup();
    EXPECT_EQ(setup->PaperSize, TXLPaperSize(9));
    EXPECT_EQ(setup->Scale, 80);
    EXPECT_EQ(setup->StartPageNum, 3);
    EXPECT_EQ(setup->Orientation, xlPortrait);
    EXPECT_DOUBLE_EQ(setup->FooterMargin, 0.4);
    EXPECT_DOUBLE_EQ(setup->LeftMargin, 1.25);
    EXPECT_TRUE(setup->PrintGrid);
}

// --- Failures ---------------------------------------------------------------

TEST_F(XLSReaderTest, EncryptedFilesOpenWithTheirPasswordOrTheDefaultOne)
{
    const std::vector<Rec> records = oneSheet({number(0, 0, 0, 42.5)});
    const QByteArray own = document(records, QStringLiteral("secret"));
    // With no password given the reader can only try the default one, and its failure is reported
    // as a bad password.
    EXPECT_EQ(openError(own), QString::fromLatin1(XLSReaderErrorBadPassword));
    EXPECT_FALSE(file.DataFromFile());
    EXPECT_EQ(openError(own, QStringLiteral("wrong")), QString::fromLatin1(XLSReaderErrorBadPassword));
    // Follows two refusals on the same object, so a failed attempt must leave nothing behind that
    // disturbs a good one.
    ASSERT_EQ(openError(own, QStringLiteral("secret")), QString());
    EXPECT_EQ(cell(0, 0)->Value(), TCellValue(42.5));

    // Opens without asking, because the password it was saved with is the default that the reader
    // tries.
    ASSERT_EQ(openError(document(records, BIFF8DefaultPassword)), QString());
    EXPECT_EQ(cell(0, 0)->Value(), TCellValue(42.5));
}

TEST_F(XLSReaderTest, OtherEncryptionsAreRefusedWithTheirMessages)
{
    // The first word of FILEPASS picks the scheme. The function document writes 1, 1, 1 for the
    // one that can be opened; a first word of 0 is another scheme, and 1 followed by version 2 is
    // strong encryption.
    struct Case {
        QByteArray filePass;
        const char *message;
        int32_t method;
    } cases[] = {
        {Body().w(0).w(0x1234).w(0x5678), XLSReaderErrorUnsupportedEncryption, -1},
        {Body().w(1).w(2).w(2).raw(QByteArray(200, '\0')), XLSReaderErrorStrongEncryption, -1},
    };
    testsupport::ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const QByteArray bytes = document({bof(5), {0x002F, c.filePass}, boundSheet("S"), eof(), bof(0x10), eof()});
        EXPECT_EQ(openError(bytes), QString::fromLatin1(c.message));
        EXPECT_FALSE(file.DataFromFile());
        // Asked without opening the workbook: -1 stands for a scheme the reader refuses, 10 for a
        // password the user has to supply, and 0 for a file that opens without being given one.
        EXPECT_EQ(TXLSReader::GetFileProtectionMethod(dir.write("x.xls", bytes)), c.method);
    }
    EXPECT_EQ(TXLSReader::GetFileProtectionMethod(dir.write("p.xls", document(oneSheet({}), "pw"))), 10);
    EXPECT_EQ(TXLSReader::GetFileProtectionMethod(dir.write("d.xls", document(oneSheet({}), BIFF8DefaultPassword))),
              0);
    EXPECT_EQ(TXLSReader::GetFileProtectionMethod(dir.write("n.xls", document(oneSheet({})))), 0);
    EXPECT_EQ(TXLSReader::GetFileVersion(dir.write("n.xls", document(oneSheet({})))), 8);
    // A text file or a missing file gives version 0 and no exception, so the call can be used to
    // probe any path.
    EXPECT_EQ(TXLSReader::GetFileVersion(dir.write("t.txt", "just text\n")), 0);
    EXPECT_EQ(TXLSReader::GetFileVersion(dir.file("missing.xls")), 0);
}

TEST_F(XLSReaderTest, ADocumentWithoutAWorkbookStreamIsRefused)
{
    // The records are those of a sound workbook; only the stream's name differs, so the refusal
    // can come from nothing else.
    const QByteArray bytes = document(oneSheet({}), QString(), "Book");
    EXPECT_EQ(openError(bytes), QStringLiteral("Stream not found: Workbook. File format is not Excel 97 or higher."));
    testsupport::ScratchDir dir;
    // The two queries differ here: the protection method throws, while the version just answers 0.
    EXPECT_THROW(TXLSReader::GetFileProtectionMethod(dir.write("b.xls", bytes)), EXLSError);
    EXPECT_EQ(TXLSReader::GetFileVersion(dir.write("b.xls", bytes)), 0);
}

TEST_F(XLSReaderTest, AStreamCutShortIsRefusedAndBytesAfterTheLastEndAreIgnored)
{
    std::vector<Rec> noLastEof = oneSheet({number(0, 0, 0, 1)});
    // Removes the sheet's EOF, so the stream stops after a whole record but inside the substream.
    noLastEof.pop_back();
    EXPECT_EQ(openError(document(noLastEof)), QString::fromLatin1(XLSReaderErrorTruncated));
    EXPECT_FALSE(file.DataFromFile());

    // The stream ends inside a record: the last header announces 100 bytes.
    std::vector<Rec> cut = oneSheet({number(0, 0, 0, 1)});
    cut.pop_back();
    // Built by hand because a record with a false length cannot pass through document, where each
    // header is made from the body it gets.
    TCFile doc(cfCreateNewInMemory, QString());
    TCFileStream *stream = doc.Root()->AddNewStream("Workbook");
    {
        // The record stream ends with this block, before the bytes are read back from the stream
        // beneath it.
        TBIFFStream biff(stream);
        for (const Rec &r : cut) {
            biff.BIFFRecord()->RecNum = r.type;
            biff.BIFFRecord()->Data().Clear();
            biff.BIFFRecord()->Data().WriteBytes(r.body);
            biff.WriteBIFFRecord();
        }
        biff.WriteBIFFRecordFinal();
    }
    // Cut the zero fill and add a header whose body is missing.
    QByteArray records;
    stream->Seek(0, 0);
    records.resize(stream->Size());
    stream->Read(records.data(), int32_t(records.size()));
    // Steps from header to header, four bytes plus the body length, until a record type of 0 shows
    // where the zero fill begins.
    int end = 0;
    while (end + 4 <= records.size()) {
        // Each byte goes through uint8_t first, since a plain char may be signed and a value of
        // 0x80 or more would spoil the sum.
        const int type = uint8_t(records[end]) | (uint8_t(records[end + 1]) << 8);
        const int len = uint8_t(records[end + 2]) | (uint8_t(records[end + 3]) << 8);
        if (type == 0)
            break;
        end += 4 + len;
    }
    records.truncate(end);
    // Type 0x000A is an EOF, its length 0x0064 is 100, and only two bytes follow. A reader that
    // looked at the type alone would take the sheet for complete.
    records += QByteArray("\x0A\x00\x64\x00\x01\x02", 6);
    TCFile doc2(cfCreateNewInMemory, QString());
    TCFileStream *s2 = doc2.Root()->AddNewStream("Workbook");
    s2->WriteBytes(records.constData(), uint32_t(records.size()));
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    doc2.SaveLockBytesToStream(out);
    EXPECT_EQ(openError(out.data()), QString::fromLatin1(XLSReaderErrorTruncated));

    // Records after the last sheet's end are not read.
    std::vector<Rec> extra = oneSheet({number(0, 0, 0, 1)});
    extra.push_back(number(5, 5, 0, 2));
    ASSERT_EQ(openError(document(extra)), QString());
    // The extra record names row 5, column 5, so a cell there would mean that reading went on past
    // the last EOF.
    EXPECT_FALSE(cell(5, 5));
    EXPECT_TRUE(file.DataFromFile());
}

// The sheet records of the globals alone, as many as a workbook can
// declare, and no sheet after them: refused as cut short, as soon as the
// rest of the stream cannot hold a substream for each sheet declared, and
// before any sheet is made or named. The names are looked up once the
// globals end, exactly: names equal but for case are two sheets, an exact
// repeat is refused.
TEST_F(XLSReaderTest, AWorkbookDeclaringEverySheetItCanIsRefusedAsCutShort)
{
    constexpr int kDeclared = 65535;
    // The list has no EOF for the globals and no substream. Room is reserved up front for the BOF
    // and all 65535 sheet records.
    std::vector<Rec> records{bof(5)};
    records.reserve(kDeclared + 1);
    for (int n = 0; n < kDeclared; ++n)
        records.push_back(boundSheet(QStringLiteral("S%1").arg(n)));
    EXPECT_EQ(openError(document(records)), QString::fromLatin1(XLSReaderErrorTruncated));
    EXPECT_EQ(file.Workbook()->Sheets()->Count(), 0);
    // The link table keeps its own list of the workbook's sheets, which must stay empty as well.
    EXPECT_EQ(file.Workbook()->LinkTable()->LocalDocument()->SheetsCount(), 0);

    open(document({bof(5), boundSheet("Data"), boundSheet("DATA"), eof(), bof(0x10), eof(), bof(0x10), eof()}));
    EXPECT_EQ(sheet(0)->Name(), QStringLiteral("Data"));
    EXPECT_EQ(sheet(1)->Name(), QStringLiteral("DATA"));
    EXPECT_EQ(file.Workbook()->SheetByName(QStringLiteral("DATA")), sheet(1));
    // Compares the error's code and not its text. The second sheet has no substream either, yet
    // the repeated name is the error expected.
    EXPECT_EQ(xlswritertest::xlsErrorCode([&] {
                  open(document({bof(5), boundSheet("Data"), boundSheet("Data"), eof(), bof(0x10), eof()}));
              }),
              EXLS_BADSHEETNAME);
}

// Sheets are made as their substreams begin: the sheets of a sound
// workbook all come, in order, hidden ones hidden, and a sheet whose
// substream is missing makes the file cut short.
TEST_F(XLSReaderTest, DeclaredSheetsAreMadeAsTheirSubstreamsBegin)
{
    // Sheet B is hidden and empty, so its substream is just BOF and EOF, and the cell after it
    // must still land on C.
    open(document({bof(5), boundSheet("A"), boundSheet("B", 1), boundSheet("C"), eof(), bof(0x10),
                   number(0, 0, 0, 1), eof(), bof(0x10), eof(), bof(0x10), number(2, 1, 0, 3), eof()}));
    ASSERT_EQ(file.Workbook()->Sheets()->Count(), 3);
    EXPECT_EQ(sheet(0)->Name(), QStringLiteral("A"));
    EXPECT_EQ(sheet(1)->Name(), QStringLiteral("B"));
    EXPECT_FALSE(sheet(1)->Visible());
    EXPECT_EQ(sheet(2)->Cells()->FindCell(2, 1)->Value().AsDouble(), 3.0);
    EXPECT_EQ(openError(document({bof(5), boundSheet("A"), boundSheet("B"), eof(), bof(0x10), eof()})),
              QString::fromLatin1(XLSReaderErrorTruncated));
    // Sheet A was made when its substream began, before the shortage showed, so it is still there
    // after the refusal.
    EXPECT_EQ(file.Workbook()->Sheets()->Count(), 1);
}

// The cells merged ranges cover are bounded by the stream's bytes: a range
// a small stream cannot account for is refused before its cells are made
// (counted as the sheet holds it), ranges that together outgrow the bound
// too, and one within it merges.
TEST_F(XLSReaderTest, MergedRangesAreBoundedByTheStreamsBytes)
{
    // Writes the number of ranges and then four words for each: first row, last row, first column,
    // last column.
    const auto merged = [](std::vector<std::array<uint16_t, 4>> ranges) {
        Body body;
        body.w(uint16_t(ranges.size()));
        for (const auto &r : ranges)
            body.w(r[0]).w(r[1]).w(r[2]).w(r[3]);
        return Rec{0x00E5, body};
    };
    // The stream of these records is one block of 1024 bytes.
    const qint64 allowed = kXLSReaderRangeCellsFloor + kXLSReaderRangeCellsPerByte * 1024;
    // These two checks keep the table below meaningful: the bound must lie between 3,000 and 6,000
    // cells. Then either range of the second case would pass alone and only their sum is refused.
    // If the reader's constants change, this fails first.
    ASSERT_LT(allowed, 2 * 30 * 100);
    ASSERT_GT(allowed, 30 * 100);
    struct Case {
        const char *name;
        std::vector<std::array<uint16_t, 4>> ranges;
        bool refused;
    } cases[] = {
        {"one range of 20,000 cells", {{0, 199, 0, 99}}, true},
        {"two ranges of 3,000 cells", {{0, 29, 0, 99}, {100, 129, 0, 99}}, true},
        // Its columns 513 to 511 are 1 to 255 on the sheet, which has 256.
        {"a range whose columns lie past the sheet's", {{0, 199, 0x0201, 0x01FF}}, true},
        {"a range of 100 cells", {{0, 9, 0, 9}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = document(oneSheet({merged(c.ranges)}));
        // Refused cases end here, as there is no finished sheet to look at.
        if (c.refused) {
            EXPECT_EQ(openError(bytes), QString::fromLatin1(XLSReaderErrorTooManyCells));
            continue;
        }
        open(bytes);
        // The last cell of rows 0 to 9 by columns 0 to 9, so the whole range has been merged.
        EXPECT_TRUE(sheet(0)->Cells()->FindCell(9, 9)->Merged());
    }
}

// A DIMENSIONS record is a hint for the room of the cells: it reserves no
// more than the rest of the stream can hold, however large it says the
// sheet is.
TEST_F(XLSReaderTest, TheRoomReservedForCellsIsBoundedByTheStream)
{
    // The upper limits are one past the last row and column, so this claims 65536 by 256, or
    // 16,777,216 cells, for a sheet that holds one.
    const Rec everyCell{0x0200, Body().d(0).d(65536).w(0).w(256).w(0)};
    open(document(oneSheet({everyCell, number(0, 0, 0, 1)})));
    // 1024 is the size of the whole stream, and dividing by the least a cell can take gives the
    // most cells it could hold.
    EXPECT_LE(sheet(0)->Cells()->ReservedCells(), 1024 / kXLSReaderLeastCellBytes);
    EXPECT_EQ(sheet(0)->Cells()->FindCell(0, 0)->Value().AsDouble(), 1.0);
}

TEST_F(XLSReaderTest, BadContentFailsWithAClearErrorAndNoDataFromFile)
{
    // The table has a single string, so index 1 in the case below is the first one outside it.
    const std::vector<Rec> sst{{0x00FC, Body().d(1).d(1).w(1).c(0).raw("a")}};
    struct Case {
        const char *name;
        std::vector<Rec> records;
    } cases[] = {
        {"cell beyond column 255", oneSheet({number(0, 256, 0, 1)})},
        {"shared string index beyond the table", oneSheet({labelSst(0, 0, 0, 1)}, sst)},
        {"blank format beyond the table", oneSheet({{0x0201, Body().w(0).w(0).w(40)}})},
        {"more substreams than sheets", [] {
             // Adds a second sheet substream although the globals declare one sheet.
             auto r = oneSheet({});
             r.push_back(bof(0x10));
             r.push_back(eof());
             return r;
         }()},
        {"merged ranges over too many cells",
         oneSheet({{0x00E5, Body().w(1).w(0).w(65535).w(0).w(255)}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only asks that some message comes; the causes differ and so do the texts.
        EXPECT_NE(openError(document(c.records)), QString());
        EXPECT_FALSE(file.DataFromFile());
    }
    // Picks the last entry by its position, so a case put in before it means changing this index.
    // Its range is the entire sheet, far above the bound.
    EXPECT_EQ(openError(document(cases[4].records)), QString::fromLatin1(XLSReaderErrorTooManyCells));
}

// --- After the last record ----------------------------------------------

// The local link-table records of two sheets: SUPBOOK, then EXTERNSHEET
// entries for sheet 0 and sheet 1.
std::vector<Rec> localLinks()
{
    // The SUPBOOK tells of 2 sheets in this same workbook. Each EXTERNSHEET entry is a book, a
    // first sheet and a last sheet, so entry 0 stands for sheet A and entry 1 for sheet B.
    return {{0x01AE, Body().w(2).w(0x0401)}, {0x0017, Body().w(2).w(0).w(0).w(0).w(0).w(1).w(1)}};
}

QByteArray area3d(uint16_t ixti, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2)
{
    // One token of 11 bytes: the code, the EXTERNSHEET entry, then rows and columns. The entry
    // number picks the sheet, so localLinks has to be among the globals.
    return Body().c(0x3B).w(ixti).w(r1).w(r2).w(c1).w(c2);
}

// A NAME record: built-in code (or a text for a user name), the sheet it
// belongs to (itab, 0 for the workbook) and the formula.
Rec name(const QByteArray &text, bool builtIn, uint16_t itab, const QByteArray &formula)
{
    // Bit 0x0020 marks a built-in name, whose text is a single code byte. The lengths of name and
    // formula come before both, and itab counts sheets from 1 because 0 means the workbook.
    return {0x0018, Body()
                        .w(builtIn ? 0x0020 : 0)
                        .c(0)
                        .c(uint8_t(text.size()))
                        .w(uint16_t(formula.size()))
                        .w(0)
                        .w(itab)
                        .d(0)
                        .c(0)
                        .raw(text)
                        .raw(formula)};
}

QByteArray twoAreas(const QByteArray &a, const QByteArray &b)
{
    // The first token gives the size of what follows: two areas of 11 bytes and the union sign
    // make 23.
    return Body().c(0x29).w(uint16_t(a.size() + b.size() + 1)).raw(a).raw(b).c(0x10);
}

std::vector<Rec> twoSheets(const std::vector<Rec> &globals, const std::vector<Rec> &first = {},
                           const std::vector<Rec> &second = {})
{
    // Here the extra globals follow the sheet records, unlike in oneSheet, so link tables and
    // names come after the sheets they refer to.
    std::vector<Rec> all{bof(5), boundSheet("A"), boundSheet("B")};
    all.insert(all.end(), globals.begin(), globals.end());
    all.push_back(eof());
    all.push_back(bof(0x10));
    all.insert(all.end(), first.begin(), first.end());
    all.push_back(eof());
    all.push_back(bof(0x10));
    all.insert(all.end(), second.begin(), second.end());
    all.push_back(eof());
    return all;
}

TEST_F(XLSReaderTest, DefinedNamesBecomePrintAreasPrintTitlesAndNamedRanges)
{
    std::vector<Rec> globals = localLinks();
    // Code 6 is the print area and code 7 the print titles. This one covers rows 0 to 9 and
    // columns 0 to 3 of sheet A.
    globals.push_back(name("\x06", true, 1, area3d(0, 0, 9, 0, 3)));
    // Column titles alone: one rectangle over every row.
    globals.push_back(name("\x07", true, 1, area3d(0, 0, 65535, 1, 2)));
    // Sheet B: columns first, then rows, as spreadsheet programs write them.
    globals.push_back(name("\x07", true, 2, twoAreas(area3d(1, 0, 65535, 0, 0), area3d(1, 2, 4, 0, 255))));
    // A name of the workbook, so the sheet comes from the formula alone: entry 1, which is B.
    globals.push_back(name("Totals", false, 0, area3d(1, 5, 6, 1, 1)));
    open(document(twoSheets(globals)));

    TPageSetup *a = sheet(0)->PageSetup();
    ASSERT_EQ(a->PrintArea()->RectsCount(), 1);
    TRangeRect rect;
    a->PrintArea()->GetRect(0, rect);
    EXPECT_EQ(rect.RowTo, 9);
    EXPECT_EQ(rect.ColumnTo, 3);
    // An area from row 0 to 65535 is read as title columns only, so the title rows stay at -1.
    EXPECT_EQ(a->PrintRowsOnEachPageFrom(), -1);
    EXPECT_EQ(a->PrintColumnsOnEachPageFrom(), 1);
    EXPECT_EQ(a->PrintColumnsOnEachPageTo(), 2);

    TPageSetup *b = sheet(1)->PageSetup();
    // The area over all 256 columns gives rows 2 to 4 and the one over every row gives column 0,
    // whichever stands first.
    EXPECT_EQ(b->PrintRowsOnEachPageFrom(), 2);
    EXPECT_EQ(b->PrintRowsOnEachPageTo(), 4);
    EXPECT_EQ(b->PrintColumnsOnEachPageFrom(), 0);
    EXPECT_EQ(b->PrintColumnsOnEachPageTo(), 0);

    ASSERT_EQ(sheet(1)->Ranges()->RangesCount(), 1);
    EXPECT_EQ(sheet(1)->Ranges()->GetRange(0)->Name(), QStringLiteral("Totals"));
    // Print areas and titles go into the page setup and leave no named range on the sheet.
    EXPECT_EQ(sheet(0)->Ranges()->RangesCount(), 0);
}

TEST_F(XLSReaderTest, ANameOfASheetBeyondTheWorkbookIsPassedOver)
{
    // The SUPBOOK claims 3 sheets and the one entry points at index 2, but twoSheets makes only 0
    // and 1.
    std::vector<Rec> globals{{0x01AE, Body().w(3).w(0x0401)}, {0x0017, Body().w(1).w(0).w(2).w(2)}};
    globals.push_back(name("Far", false, 0, area3d(0, 0, 0, 0, 0)));
    // The file still opens; only the name is left out.
    ASSERT_EQ(openError(document(twoSheets(globals))), QString());
    EXPECT_EQ(sheet(0)->Ranges()->RangesCount() + sheet(1)->Ranges()->RangesCount(), 0);
}

TEST_F(XLSReaderTest, FormulaTokensBecomeTextAndUnknownOnesAreDroppedOrRefused)
{
    // Here the cached result is an ordinary double, so each formula has a value that must outlive
    // the loss of its text.
    auto formula = [](uint16_t row, double cached, const QByteArray &tokens) {
        return Rec{0x0006, Body().w(row).w(0).w(0).f(cached).w(0).d(0).w(uint16_t(tokens.size())).raw(tokens)};
    };
    // Token 0x1E is an integer and 0x03 is addition, with the operands first: 1, 2, + becomes 1+2.
    // Token 0x07 on the next line is the one the reader does not turn into text.
    const QByteArray known = Body().c(0x1E).w(1).c(0x1E).w(2).c(0x03);
    const QByteArray power = Body().c(0x1E).w(1).c(0x1E).w(2).c(0x07);
    // The third formula is a lone 0x1E without the two bytes of its number, so its tokens end too
    // early.
    const std::vector<Rec> records{formula(0, 3, known), formula(1, 1, power), formula(2, 5, QByteArray("\x1E", 1))};
    open(document(oneSheet(records)));
    EXPECT_EQ(cell(0, 0)->Formula(), QByteArray("1+2"));
    EXPECT_EQ(cell(1, 0)->Formula(), QByteArray());
    EXPECT_EQ(cell(1, 0)->Value(), TCellValue(1.0));
    EXPECT_EQ(cell(2, 0)->Formula(), QByteArray());
    EXPECT_EQ(cell(2, 0)->Value(), TCellValue(5.0));

    // With this set, a formula that cannot be turned into text fails the whole open instead of
    // losing its text.
    file.SetRaiseErrorOnReadUnknownFormula(true);
    EXPECT_EQ(openError(document(oneSheet(records))), XLSErrorMessage(EXLS_UNKNOWNFORMULA));
    EXPECT_FALSE(file.DataFromFile());

    file.SetRaiseErrorOnReadUnknownFormula(false);
    // Formulas are now left out altogether: even 1+2 has no text, but its cached 3 remains.
    file.SetReadFormulas(false);
    open(document(oneSheet(records)));
    EXPECT_EQ(cell(0, 0)->Formula(), QByteArray());
    EXPECT_EQ(cell(0, 0)->Value(), TCellValue(3.0));
}

TEST_F(XLSReaderTest, ProtectionHashesGoToTheWorkbookAndToEachSheet)
{
    // The same 0x0013 record serves both places, and the substream it stands in decides: 0x1234 in
    // the globals is for the workbook, 0xCE4B for the sheet. The last bytes 03 44 00 begin with
    // the mode, low byte first, so 0x4403. The length 3 is given because a zero byte would end the
    // literal.
    open(document(oneSheet({{0x0013, Body().w(0xCE4B)}, {0x0867, QByteArray(19, '\0') + QByteArray("\x03\x44\x00", 3)}},
                           {{0x0013, Body().w(0x1234)}})));
    EXPECT_EQ(file.Workbook()->ProtectPasswordHash(), 0x1234);
    EXPECT_EQ(sheet()->ProtectPasswordHash(), 0xCE4B);
    EXPECT_EQ(sheet()->ProtectMode(), 0x4403);
}

TEST_F(XLSReaderTest, AWorkbookStreamCutAnywhereBeforeItsLastEndIsRefused)
{
    // The record bytes of a small two-sheet workbook, cut at every length.
    std::vector<Rec> records = twoSheets({{0x00FC, Body().d(1).d(1).w(3).c(0).raw("abc")}},
                                         {number(0, 0, 0, 1.5), labelSst(1, 0, 0, 0)}, {rk(0, 0, 0, 2 + (9u << 2))});
    // Headers and bodies are joined by hand, so the stream has no fill after its last EOF and each
    // cut falls at a known byte.
    QByteArray stream;
    for (const Rec &r : records)
        stream += Body().w(r.type).w(uint16_t(r.body.size())).raw(r.body);
    auto withStream = [](const QByteArray &bytes) {
        TCFile doc(cfCreateNewInMemory, QString());
        doc.Root()->AddNewStream("Workbook")->WriteBytes(bytes.constData(), uint32_t(bytes.size()));
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        doc.SaveLockBytesToStream(out);
        return out.data();
    };
    // The uncut stream must open first; otherwise the refusals below would prove nothing.
    ASSERT_EQ(openError(withStream(stream)), QString());
    // The RK value is 2 + (9 << 2) = 38, the integer 9, on the second sheet.
    EXPECT_EQ(cell(0, 0, 1)->Value(), TCellValue(9.0));
    // Runs from one byte to one short of the whole, so the cuts fall between records, inside
    // headers and inside bodies, up to the last EOF's own header.
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(openError(withStream(stream.left(cut))), QString::fromLatin1(XLSReaderErrorTruncated));
        EXPECT_FALSE(file.DataFromFile());
    }
}

TEST_F(XLSReaderTest, ProgressIsReportedUpToTheWholeStream)
{
    std::vector<double> rates;
    // The callback refers to the local vector while file belongs to the fixture, so nothing may be
    // opened once this body has returned.
    file.SetOnProgress([&rates](double r) { rates.push_back(r); });
    open(document(oneSheet({number(0, 0, 0, 1)})));
    ASSERT_FALSE(rates.empty());
    // Equal neighbours are allowed: the rate may stand still but not go back. The last rate has to
    // be above 0 and at most 1, and need not be exactly 1.
    EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end()));
    EXPECT_LE(rates.back(), 1.0);
    EXPECT_GT(rates.back(), 0.0);
}

}  // namespace
