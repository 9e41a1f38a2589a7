/*
 * Checks a link table that turns reference text into numbered links and back, and that reads and
 * writes the record bodies holding them. Each test starts from a fixture table whose own document
 * has three sheets. Parsing has side effects: text that names a sheet, another workbook or an
 * unknown function can add entries, and later checks rely on the numbers those entries got, so the
 * order of statements matters. The record tests compare exact bytes, feed bodies to a second table
 * and expect malformed ones to raise the link-table error.
 */
#include "spreadsheet/XLSLinkTable.h"
#include "spreadsheet/XLSError.h"
#include "testsupport.h"

#include "XLSWriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

using xlswritertest::word;

// Copies the UTF-16 units in host byte order, without a terminator. size() counts units, hence the
// doubling: "Data" gives 8 bytes.
QByteArray wide(const QString &text) { return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2); }

class LinkTableTest : public ::testing::Test {
protected:
    // The sheets get the indexes 0 to 2. Naming them adds no link entries, so a test body still
    // starts with ItemsCount() at 0.
    void SetUp() override
    {
        for (const char *sheet : {"Sheet1", "Sheet2", "Sheet3"})
            table.LocalDocument()->AddSheetName(QString::fromLatin1(sheet));
    }
    // The expectation is not fatal: after a failed parse the caller still gets the link and goes
    // on to its own checks.
    TXLSLinkParameters parsed(const QString &text)
    {
        TXLSLinkParameters link;
        link.LinkText = text;
        EXPECT_TRUE(table.ParseLinkText(link)) << text.toStdString();
        return link;
    }
    bool parses(const QString &text)
    {
        TXLSLinkParameters link;
        link.LinkText = text;
        return table.ParseLinkText(link);
    }
    // The opposite direction of parsed(). An exception from CompileLinkText passes through, so
    // linkErrorCode() can wrap this call.
    QString compiled(TXLSLinkType type, uint16_t entry, uint16_t name = 0)
    {
        TXLSLinkParameters link;
        link.LinkType = type;
        link.ExternSheetIndex = entry;
        link.NameIndex = name;
        table.CompileLinkText(link);
        return link.LinkText;
    }
    // Returns -1 if nothing was thrown, so a missing error shows up as a wrong code. Other
    // exception types are not caught here and make gtest fail the test.
    template <typename F>
    static int linkErrorCode(F f)
    {
        try {
            f();
        } catch (const EXLSError &e) {
            return e.ErrorCode();
        }
        return -1;
    }

    TXLSLinkTable table;
};

}  // namespace

// Rows and columns are held from zero, so B3 is row 2, column 1. A dollar sign marks just the part
// it precedes: in "$B3" the column is absolute and the row relative.
TEST_F(LinkTableTest, LocalReferences)
{
    TXLSLinkParameters cell = parsed(QStringLiteral("$B3"));
    EXPECT_EQ(cell.LinkType, tlLocalRef);
    EXPECT_EQ(cell.RowFrom, 2);
    EXPECT_EQ(cell.ColumnFrom, 1);
    EXPECT_TRUE(cell.ColumnFromIsAbsolute);
    EXPECT_FALSE(cell.RowFromIsAbsolute);
    // The largest area allowed, with a lower-case start. IV is 9 * 26 + 22 = 256, held as column
    // 255.
    TXLSLinkParameters area = parsed(QStringLiteral("a1:$IV$65536"));
    EXPECT_EQ(area.LinkType, tlLocalRect);
    EXPECT_EQ(area.RowTo, 65535);
    EXPECT_EQ(area.ColumnTo, 255);
    EXPECT_TRUE(area.RowToIsAbsolute);
    EXPECT_FALSE(area.RowFromIsAbsolute);
    // A65537 and IW1 lie one step past the last row and column. The last three texts are no
    // references and must not be taken for function names either.
    for (const char *bad : {"A65537", "IW1", "$5", "A0", "A1:B70000", "Sheet1!", "Shet1!A1", "'Sheet1':'Sheet3'!A1",
                            "2^3", "1ABC", "a b"})
        EXPECT_FALSE(parses(QString::fromLatin1(bad))) << bad;
    // A rejected text must leave nothing behind: an unknown word that does parse adds an add-in
    // document and an entry, as the MyUdf case below shows.
    EXPECT_EQ(table.DocumentsCount(), 1);
    EXPECT_EQ(table.ItemsCount(), 0);
}

// Entries are numbered in order of first use: Sheet1 gets 0, the range Sheet1:Sheet3 gets 1 and
// Sheet2 gets 2. The compiled texts at the end depend on that order.
TEST_F(LinkTableTest, SheetsAndSheetRanges)
{
    TXLSLinkParameters one = parsed(QStringLiteral("Sheet1!A1"));
    EXPECT_EQ(one.LinkType, tl3dRef);
    EXPECT_EQ(one.ExternSheetIndex, 0);
    EXPECT_EQ(table.GetItem(0).DocumentIndex, 0);
    EXPECT_EQ(table.GetItem(0).LastSheet, 0);
    // One pair of quotes encloses the whole range. Quoting each sheet by itself is among the
    // rejected texts of the test above.
    TXLSLinkParameters range = parsed(QStringLiteral("'Sheet1:Sheet3'!A1"));
    EXPECT_EQ(range.LinkType, tl3dRefMsheet);
    EXPECT_EQ(table.GetItem(range.ExternSheetIndex).FirstSheet, 0);
    EXPECT_EQ(table.GetItem(range.ExternSheetIndex).LastSheet, 2);
    EXPECT_EQ(parsed(QStringLiteral("'Sheet2'!B2:C3")).LinkType, tl3dRect);
    EXPECT_EQ(parsed(QStringLiteral("Sheet1!B9")).ExternSheetIndex, 0);  // the entry is reused
    // Compiling puts quotes round the name even where the parser accepts it without them.
    EXPECT_EQ(compiled(tlSheet, 1), QStringLiteral("'Sheet1:Sheet3'"));
    EXPECT_EQ(compiled(tlSheet, 0), QStringLiteral("'Sheet1'"));
}

TEST_F(LinkTableTest, OtherWorkbooksAndNames)
{
    TXLSLinkParameters external = parsed(QStringLiteral("[Book.xls]Data!B2"));
    EXPECT_EQ(external.LinkType, tlExternal3dRef);
    // Document 0 is the table's own, so the workbook becomes document 1. The assertion is fatal
    // because the next lines use that document.
    ASSERT_EQ(table.DocumentsCount(), 2);
    EXPECT_EQ(table.GetDocument(1)->DocumentName(), QStringLiteral("Book.xls"));
    EXPECT_EQ(table.GetDocument(1)->SheetName(0), QStringLiteral("Data"));
    EXPECT_EQ(compiled(tlSheet, external.ExternSheetIndex), QStringLiteral("'[Book.xls]Data'"));

    // A bare word that is neither a reference nor a known name is taken as an add-in function and
    // gets a document of its own kind.
    TXLSLinkParameters udf = parsed(QStringLiteral("MyUdf"));
    EXPECT_EQ(udf.LinkType, tlExternalName);
    EXPECT_EQ(udf.NameIndex, 1);
    ASSERT_EQ(table.DocumentsCount(), 3);
    EXPECT_TRUE(table.GetDocument(2)->IsAddin());
    const TXLSLinkTableItem &entry = table.GetItem(udf.ExternSheetIndex);
    EXPECT_EQ(entry.DocumentIndex, 2);
    // An add-in entry points at no sheet, so both sheet fields hold this marker instead of an
    // index.
    EXPECT_EQ(entry.FirstSheet, 0xFFFE);
    EXPECT_EQ(entry.LastSheet, 0xFFFE);
    // Parsing MyUdf again finds the same entry. Other_2.x becomes the second name of the same
    // document, so the number of entries stays put.
    const int32_t items = table.ItemsCount();
    EXPECT_EQ(parsed(QStringLiteral("MyUdf")).ExternSheetIndex, udf.ExternSheetIndex);
    EXPECT_EQ(parsed(QStringLiteral("Other_2.x")).NameIndex, 2);
    EXPECT_EQ(table.ItemsCount(), items);
    // NameIndex counts from 1 when it comes from the parser, but CompileLinkText takes it from 0:
    // the name parsed as 1 is compiled with 0.
    EXPECT_EQ(compiled(tlExternalName, udf.ExternSheetIndex, 0), QStringLiteral("MyUdf"));

    // Once defined in the own document, a name parses as tlName instead of an add-in function. Its
    // space makes the quotes necessary.
    table.LocalDocument()->AddName(QStringLiteral("My Range"), nullptr, binNoName, 0);
    TXLSLinkParameters local = parsed(QStringLiteral("'My Range'"));
    EXPECT_EQ(local.LinkType, tlName);
    EXPECT_EQ(local.NameIndex, 1);
    EXPECT_EQ(compiled(tlName, 0, 0), QStringLiteral("'My Range'"));

    // One name and far fewer than 99 entries exist, so both indexes are out of range and must
    // raise an error, not give empty text.
    EXPECT_EQ(linkErrorCode([&] { compiled(tlName, 0, 5); }), EXLS_INVALIDLINKTABLE);
    EXPECT_EQ(linkErrorCode([&] { compiled(tlSheet, 99); }), EXLS_INVALIDLINKTABLE);
}

TEST_F(LinkTableTest, SupbookBodies)
{
    EXPECT_EQ(table.GetSupbookData(0).Body, word(3) + QByteArray("\x01\x04", 2));
    table.FindOrAddDocument(QString());
    EXPECT_EQ(table.GetSupbookData(1).Body, word(1) + QByteArray("\x01\x3A", 2));
    const int32_t book = table.FindOrAddDocument(QStringLiteral("C:\\dir\\Book.xls"));
    table.GetDocument(book)->AddSheetName(QStringLiteral("Data"));
    // The path starts with 1, a second 1 announces the drive letter, and 3 replaces a backslash.
    // The literal is split because C and B are hex digits and would otherwise join the escape
    // before them. It has 15 characters, so the length word is 15 for 30 bytes.
    const QByteArray encoded = wide(QStringLiteral("\x01\x01" "Cdir\x03" "Book.xls"));
    EXPECT_EQ(table.GetSupbookData(book).Body.toHex(' '),
              (word(1) + word(uint16_t(encoded.size() / 2)) + '\x01' + encoded + word(4) + '\x01' +
               wide(QStringLiteral("Data")))
                  .toHex(' '));
    EXPECT_EQ(DecodeVirtualPath(encoded, true), QStringLiteral("C:\\dir\\Book.xls"));
    // An @ in place of the drive letter gives a network path with two leading backslashes.
    EXPECT_EQ(DecodeVirtualPath(QByteArray("\x01\x01@server\x03share\x03x.xls"), false),
              QStringLiteral("\\\\server\\share\\x.xls"));
    // Without the leading 1 the text is no encoded path, and the 3 separates two parts shown with
    // a bar.
    EXPECT_EQ(DecodeVirtualPath(QByteArray("a\x03" "b"), false), QStringLiteral("a|b"));

    // Reading: an external workbook, then the own one, which ends at position 1.
    TXLSLinkTable read;
    const QByteArray external = word(1) + word(6) + '\x00' + QByteArray("\x01" "x.xls", 6) + word(2) + '\x00' + "S1";
    read.AddSupbook(external);
    // A new table already has its own document at 0. This record moves it behind the external one
    // instead of adding a third, so positions follow the order of the records, which EXTERNSHEET
    // entries refer to.
    read.AddSupbook(word(2) + QByteArray("\x01\x04", 2));
    ASSERT_EQ(read.DocumentsCount(), 2);
    EXPECT_EQ(read.LocalDocumentIndex(), 1);
    EXPECT_EQ(read.GetDocument(0)->DocumentName(), QStringLiteral("x.xls"));
    EXPECT_EQ(read.GetDocument(0)->SheetName(0), QStringLiteral("S1"));
    EXPECT_EQ(read.GetSupbookData(0).Body, external);
    // The length word promises 40 characters but 5 follow.
    EXPECT_EQ(linkErrorCode([&] { read.AddSupbook(word(1) + word(40) + '\x00' + "short"); }), EXLS_INVALIDLINKTABLE);
}

TEST_F(LinkTableTest, ExternalNameAndExternsheetBodies)
{
    const int32_t addin = table.FindOrAddDocument(QString());
    // The quotes belong to the text form and are dropped in the record, which holds the length 2
    // and the letters Fn.
    table.GetDocument(addin)->AddName(QStringLiteral("'Fn'"), nullptr, binNoName, 0);
    EXPECT_EQ(table.GetExternalNameData(addin, 0).Body.toHex(' '),
              (QByteArray(6, '\0') + '\x02' + '\x01' + wide(QStringLiteral("Fn")) +
               QByteArray("\x00\x00\x00\x02\x00\x1C\x17", 7))
                  .toHex(' '));

    TXLSLinkTable read;
    EXPECT_EQ(linkErrorCode([&] { read.AddExternname(QByteArray(8, '\0')); }), EXLS_INVALIDLINKTABLE);
    read.AddSupbook(word(1) + QByteArray("\x01\x3A", 2));
    // After three words, the second being the sheet index, come the length 3, a zero for one-byte
    // characters and the text: 11 bytes. Cut to 9, the body ends after the first letter.
    const QByteArray name = word(0) + word(3) + word(0) + '\x03' + '\x00' + "Abc";
    read.AddExternname(name);
    EXPECT_EQ(read.GetDocument(1)->GetName(0)->Name(), QStringLiteral("Abc"));
    EXPECT_EQ(read.GetDocument(1)->GetName(0)->SheetIndex(), 3);
    EXPECT_EQ(read.GetExternalNameData(1, 0).Body, name);
    EXPECT_EQ(linkErrorCode([&] { read.AddExternname(name.left(9)); }), EXLS_INVALIDLINKTABLE);
    EXPECT_EQ(linkErrorCode([&] { read.AddExternname(QByteArray(7, '\0')); }), EXLS_INVALIDLINKTABLE);

    // A body too short for its count word is passed over without an error or an entry.
    read.AddExternsheet(QByteArray(1, '\0'));
    read.AddExternsheet(word(2) + word(0) + word(1) + word(1) + word(1) + word(0xFFFE) + word(0xFFFE));
    ASSERT_EQ(read.ItemsCount(), 2);
    EXPECT_EQ(read.GetItem(1).FirstSheet, 0xFFFE);
    EXPECT_EQ(read.GetExternsheetData().Body, word(2) + word(0) + word(1) + word(1) + word(1) + word(0xFFFE) + word(0xFFFE));
    // Three entries need 18 bytes and 12 follow. The count below is still 2, so a bad body adds no
    // part of its entries.
    EXPECT_EQ(linkErrorCode([&] { read.AddExternsheet(word(3) + QByteArray(12, '\0')); }), EXLS_INVALIDLINKTABLE);
    EXPECT_EQ(read.ItemsCount(), 2);
}

TEST_F(LinkTableTest, NameBodies)
{
    // Makes one entry per own sheet. Areas in a name body refer to sheets through these entries,
    // so the reading table needs the same ones before AddName().
    table.AddLocalSheetIndexes();
    ASSERT_EQ(table.ItemsCount(), 3);
    TRangeRects area;
    // The arguments are first row, last row, first column, last column. Three separate areas make
    // the body hold a list and not a single area.
    area.AddRect(0, 4, 0, 1);
    area.AddRect(6, 6, 2, 2);
    area.AddRect(8, 9, 3, 4);
    table.LocalDocument()->AddName(QStringLiteral("Three"), &area, binNoName, 1);
    const QByteArray body = table.GetNameData(0).Body;

    TXLSLinkTable read;
    for (const char *sheet : {"Sheet1", "Sheet2", "Sheet3"})
        read.LocalDocument()->AddSheetName(QString::fromLatin1(sheet));
    read.AddLocalSheetIndexes();
    read.AddName(body);
    const TXLSLinkName &name = *read.LocalDocument()->GetName(0);
    EXPECT_EQ(name.Name(), QStringLiteral("Three"));
    EXPECT_EQ(name.SheetIndex(), 1);
    ASSERT_EQ(name.Area().RectsCount(), 3);
    TRangeRect rect;
    name.Area().GetRect(2, rect);
    EXPECT_EQ(rect.RowFrom, 8);
    EXPECT_EQ(rect.ColumnTo, 4);

    table.LocalDocument()->AddName(QString(), &area, binPrintArea, 2);
    const QByteArray printArea = table.GetNameData(1).Body;
    // A built-in name has its own flag in the first byte and a one-character name, the code 6.
    // Sheet 2 is written as 3, since the record counts sheets from 1.
    EXPECT_EQ(uint8_t(printArea[0]), 0x20);
    EXPECT_EQ(uint8_t(printArea[3]), 1);
    EXPECT_EQ(uint8_t(printArea[6]), 3);
    EXPECT_EQ(uint8_t(printArea[8]), 3);
    EXPECT_EQ(printArea.mid(14, 2), QByteArray("\x00\x06", 2));
    read.AddName(printArea);
    EXPECT_EQ(read.LocalDocument()->GetName(1)->Name(), QStringLiteral("Print_Area"));
    EXPECT_EQ(read.LocalDocument()->GetName(1)->BuiltInName(), binPrintArea);

    // Short bodies fail cleanly; other option flags keep only the raw body.
    for (qsizetype cut : {qsizetype(1), qsizetype(10), qsizetype(16), body.size() - 12})
        EXPECT_EQ(linkErrorCode([&] { read.AddName(body.left(cut)); }), EXLS_INVALIDLINKTABLE) << cut;
    QByteArray hidden = body;
    hidden[0] = 1;
    read.AddName(hidden);
    // The name is still added, though empty, so the indexes of names read after it stay right.
    EXPECT_TRUE(read.LocalDocument()->GetName(read.LocalDocument()->NamesCount() - 1)->Name().isEmpty());
    QByteArray badEntry = body;
    // 14 fixed bytes, 1 flag byte, 10 bytes for "Three" in UTF-16 and 4 bytes of formula come
    // first, which makes offset 29. Entry 9 does not exist, as the table has 0 to 2.
    badEntry[14 + 1 + 10 + 3 + 1] = 9;  // EXTERNSHEET index of the first area
    EXPECT_EQ(linkErrorCode([&] { read.AddName(badEntry); }), EXLS_INVALIDLINKTABLE);
}
