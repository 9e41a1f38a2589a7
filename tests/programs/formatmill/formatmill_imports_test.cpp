/*
 * Checks that the text taken from PDF, .docx, .doc and .xls files is exact, and that damaged or
 * foreign files are refused. Sample documents are compared with a text export of the same words,
 * while small files built here byte by byte or cell by cell reach the edge cases. The spreadsheet
 * tests install the XLS reader before they read a workbook, and an engine gets its imports
 * installed before it converts one. Files made by a test go into a scratch folder of its own.
 */
#include "programs/formatmill/convertpdftotextu.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/formatmill_imports.h"
#include "programs/formatmill/myexcelreader.h"
#include "programs/formatmill/word_document_text.h"

#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "pdf_fixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

using testsupport::dataFile;
using testsupport::ScratchDir;

namespace {

// Replaces what the file held; a short write counts as failure just as a failed open does.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Splitting at runs of white space lets texts be compared by their words and order alone, whatever
// their line and page breaks.
QStringList words(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The words of LibreOffice's own text export of the sample document.
QStringList libreOfficeWords()
{
    QString text = QString::fromUtf8(ScratchDir::read(dataFile(QStringLiteral("fm_import_sample.txt"))));
    // A byte order mark left in place would cling to the first word and make it differ from the
    // imported one.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return words(text);
}

// A PDF whose pages show the given texts (an empty one shows nothing), with
// a correct cross-reference table.
QByteArray handMadePDF(const QStringList &pages)
{
    // Each page becomes one content stream. T* moves down by the 14 units that TL sets, so a
    // second line stands at height 236, below the first at 250. The texts go unescaped into PDF
    // strings, so they must be Latin-1 without backslashes or unpaired parentheses.
    QList<QByteArray> contents;
    for (const QString &page : pages) {
        QByteArray content;
        // An empty text still adds a stream, so the page exists and is counted though it shows
        // nothing.
        if (!page.isEmpty()) {
            content = "BT /F1 12 Tf 20 250 Td 14 TL ";
            for (const QString &line : page.split(u'\n'))
                content += "(" + line.toLatin1() + ") Tj T* ";
            content += "ET";
        }
        contents << content;
    }
    return PDFOfPages(contents, 300, 300);
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, and the
// calling test goes on.
void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &members)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, bytes] : members) {
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
        // A member must be closed before the next is opened, and zipClose then writes the
        // directory by which a reader finds them.
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// Holds a word split over two runs, a tab and a break between texts of one run, and a field
// instruction, PAGE, that must not reach the text.
const char *const kDocumentXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
    R"(<w:p><w:r><w:t>Caf</w:t></w:r><w:r><w:t xml:space="preserve">é one</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:instrText>PAGE</w:instrText><w:t>Ελλ</w:t></w:r></w:p>)"
    R"(</w:body></w:document>)";

// ---------------------------------------------------------------------------
// LibreOffice's documents give the words of LibreOffice's own text export.

TEST(Imports, LibreOfficeDocumentsGiveTheSameWordsInOrder)
{
    const QStringList expected = libreOfficeWords();
    // Keeps the comparisons below from passing on an export that is empty or nearly so.
    ASSERT_GE(expected.size(), 20);
    QString text;
    ASSERT_TRUE(WordDocumentText(dataFile(QStringLiteral("fm_import_sample.doc")), text));
    EXPECT_EQ(words(text), expected) << text.toStdString();
    ASSERT_TRUE(DOCXFileText(dataFile(QStringLiteral("fm_import_sample.docx")), text));
    EXPECT_EQ(words(text), expected) << text.toStdString();

    const QString pdfName = dataFile(QStringLiteral("fm_import_sample.pdf"));
    const QStringList lines = ConvertPDFToText(pdfName);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("<DOCUMENT: fm_import_sample.pdf: 3 pages>"));
    QString body;
    // Document and page marks begin with an angle and are no part of the text. The added blank
    // keeps the last word of one line apart from the first of the next.
    for (const QString &line : lines)
        if (!line.startsWith(u'<'))
            body += line + u' ';
    EXPECT_EQ(words(body), expected) << body.toStdString();
}

TEST(Imports, LibreOfficeWorkbookGivesEveryCellSheetAfterSheet)
{
    InstallXLSReader();
    QString text;
    ReadExcelAsText(dataFile(QStringLiteral("fm_import_sample.xls")), text);
    EXPECT_EQ(text, QStringLiteral("Ελληνικά\r\ncrème\r\n7\r\nКириллица\r\n"));
}

// ---------------------------------------------------------------------------
// PDF

TEST(PDFImport, PagesMarkedAndABlankMiddlePageGivesAnEmptyLine)
{
    ScratchDir dir;
    const QString name = dir.path() + QStringLiteral("/three.pdf");
    ASSERT_TRUE(writeBytes(name, handMadePDF({QStringLiteral("first page\nsecond line"), QString(),
                                             QStringLiteral("last page")})));
    // Two lines shown on a page come out as one, joined by a blank. The empty page keeps both its
    // marks with an empty line between, so the page numbers still match the PDF.
    const QStringList expected{QStringLiteral("<DOCUMENT: three.pdf: 3 pages>"),
                               QStringLiteral("<page 1>"),
                               QStringLiteral("first page second line"),
                               QStringLiteral("</page 1>"),
                               QStringLiteral("<page 2>"),
                               QString(),
                               QStringLiteral("</page 2>"),
                               QStringLiteral("<page 3>"),
                               QStringLiteral("last page"),
                               QStringLiteral("</page 3>"),
                               QStringLiteral("</DOCUMENT>")};
    EXPECT_EQ(ConvertPDFToText(name), expected);
}

TEST(PDFImport, NoTextLockedOrDamagedGiveNothing)
{
    ScratchDir dir;
    const QString blank = dir.path() + QStringLiteral("/blank.pdf");
    // With no text on any page the result is an empty list, without even the marks that a blank
    // page gets beside pages with text.
    ASSERT_TRUE(writeBytes(blank, handMadePDF({QString(), QString()})));
    const QString damaged = dir.path() + QStringLiteral("/damaged.pdf");
    // The first 60 bytes keep the start of the PDF but lose the cross-reference table at its end.
    ASSERT_TRUE(writeBytes(damaged, handMadePDF({QStringLiteral("text")}).left(60)));
    const QString garbage = dir.path() + QStringLiteral("/garbage.pdf");
    ASSERT_TRUE(writeBytes(garbage, QByteArray(5000, '\x7f')));
    for (const QString &name : {blank, damaged, garbage, dataFile(QStringLiteral("fm_import_locked.pdf")),
                                dir.path() + QStringLiteral("/missing.pdf")})
        EXPECT_TRUE(ConvertPDFToText(name).isEmpty()) << name.toStdString();
}

// ---------------------------------------------------------------------------
// .docx

TEST(DOCXImport, TextsTabsBreaksAndParagraphs)
{
    QString text;
    ASSERT_TRUE(DOCXDocumentXMLText(kDocumentXml, text));
    // The runs Caf and é one join without a gap. A w:br ends a line just as a paragraph does, so
    // the second paragraph gives two lines.
    EXPECT_EQ(text, QStringLiteral("Café one\r\na\tb\r\nc\r\nΕλλ\r\n"));
    // The paragraph is never closed. The text still holds the result of the call above, so this
    // also shows that a failure empties it.
    EXPECT_FALSE(DOCXDocumentXMLText("<w:document xmlns:w=\"x\"><w:p>", text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(DOCXImport, BadArchivesGiveNoText)
{
    ScratchDir dir;
    const QString notZip = dir.path() + QStringLiteral("/not.docx");
    ASSERT_TRUE(writeBytes(notZip, "plain text, no archive"));
    const QString noDocument = dir.path() + QStringLiteral("/nodoc.docx");
    // A sound archive, but without the word/document.xml member that the text is read from.
    writeZip(noDocument, {{QStringLiteral("word/other.xml"), kDocumentXml}});
    const QString badXml = dir.path() + QStringLiteral("/badxml.docx");
    writeZip(badXml, {{QStringLiteral("word/document.xml"), "<w:document><w:p></w:document>"}});
    for (const QString &name : {notZip, noDocument, badXml, dir.path() + QStringLiteral("/missing.docx")}) {
        // The old content shows that a failed call clears the text and does not merely leave it
        // alone.
        QString text = QStringLiteral("old");
        EXPECT_FALSE(DOCXFileText(name, text)) << name.toStdString();
        EXPECT_TRUE(text.isEmpty());
    }
    const QString good = dir.path() + QStringLiteral("/good.docx");
    writeZip(good, {{QStringLiteral("word/document.xml"), kDocumentXml}});
    QString text;
    EXPECT_TRUE(DOCXFileText(good, text));
    // The six are Café, one, a, b, c and Ελλ.
    EXPECT_EQ(words(text).size(), 6);
}

// ---------------------------------------------------------------------------
// .doc

// A WordDocument stream with a file information block and the characters at
// 0x400, and a table stream with one piece over them.
struct WordStreams {
    QByteArray doc;
    QByteArray table;
};

// Stores the low byte first. It writes in place, so the array must already reach past at + 1.
void put16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, qsizetype at, uint32_t v)
{
    // The low half goes first too: 0x7FFFFFF0 is stored as F0 FF FF 7F.
    put16(b, at, uint16_t(v & 0xFFFF));
    put16(b, at + 2, uint16_t(v >> 16));
}

// Where the piece table's positions start in the table stream: 16 bytes of
// padding, a 5-byte property run, the 0x02 mark and the 4-byte length.
constexpr qsizetype kPlcAt = 16 + 5 + 1 + 4;

// Builds the least that the reader accepts as a document. Pass one byte a character when
// compressed is true, else little-endian UTF-16. The last two parameters let a test make a stream
// that must be refused: nFib 0x65 is too old, flag 0x0100 marks encryption and flag 0x0200 asks
// for the 1Table stream.
WordStreams wordStreams(const QByteArray &chars, bool compressed, uint16_t nFib = 0xC1, uint16_t flags = 0)
{
    WordStreams s;
    s.doc = QByteArray(0x400, '\0');
    put16(s.doc, 0, 0xA5EC);
    put16(s.doc, 2, nFib);
    put16(s.doc, 0x0A, flags);
    // Counts characters, not bytes: "abc\r" compressed gives 4, and the 10 bytes of "Ελλ\rб" in
    // UTF-16 give 5.
    const uint32_t count = compressed ? uint32_t(chars.size()) : uint32_t(chars.size() / 2);
    put32(s.doc, 0x4C, count);
    s.doc += chars;
    // Clx: one property run, then the piece table.
    s.table = QByteArray(16, '\0');
    QByteArray clx;
    clx += char(0x01);
    // The first two bytes are the length, 2, of the two that follow. The explicit size of 4 is
    // needed because the literal holds a zero byte, where the array would otherwise end.
    clx += QByteArray("\x02\x00\xAA\xBB", 4);
    clx += char(0x02);
    // One piece needs two positions, its start and its end, followed by a descriptor of 8 bytes:
    // 16 in all.
    QByteArray plc(4 + 4 + 8, '\0');
    put32(plc, 0, 0);
    put32(plc, 4, count);
    // The file offset stands 2 bytes into the descriptor. For 8-bit text it is doubled and a flag
    // bit is set, giving 0x40000800 for characters at 0x400; for UTF-16 it is stored as it is.
    put32(plc, 8 + 2, compressed ? (0x400u * 2) | 0x40000000u : 0x400u);
    QByteArray lcb(4, '\0');
    put32(lcb, 0, uint32_t(plc.size()));
    clx += lcb + plc;
    // Must be taken before the Clx is appended, while the table's size is still the Clx's start,
    // 16. The length stored next is 5 + 1 + 4 + 16 = 26.
    put32(s.doc, 0x1A2, uint32_t(s.table.size()));
    put32(s.doc, 0x1A6, uint32_t(clx.size()));
    s.table += clx;
    return s;
}

// Copies the string's memory as it lies, so the little-endian order that the stream needs relies
// on a little-endian machine.
QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

TEST(WordImport, PiecesFieldsAndMarks)
{
    struct Case {
        const char *name;
        QByteArray chars;
        bool compressed;
        QString expected;
    };
    // In a field, 0x13 opens the code, 0x14 parts it from the result and 0x15 closes it, so only
    // the 3 survives of the PAGE field. The literal is split before that 3 because \x14 would
    // otherwise take it as a further hex digit. Each 0x07 ends a line, so two together leave an
    // empty one; 0x0B ends a line as well, and 0x01 vanishes. The UTF-16 piece has no closing
    // mark, yet its last line gets an end.
    const Case cases[] = {
        {"8-bit piece as Windows-1252", QByteArray("caf\xE9 \x93q\x94\r"), true, QStringLiteral("café “q”\r\n")},
        {"UTF-16 piece", utf16(QStringLiteral("Ελλ\rб")), false, QStringLiteral("Ελλ\r\nб\r\n")},
        {"field code dropped, result kept", QByteArray("a \x13 PAGE \x14" "3\x15 b\r"), true,
         QStringLiteral("a 3 b\r\n")},
        {"field without result", QByteArray("x\x13 TOC \x15y\r"), true, QStringLiteral("xy\r\n")},
        {"cells, tabs, line break, picture mark", QByteArray("c1\x07" "c2\x07\x07t\tu\x0Bv\x01\r"), true,
         QStringLiteral("c1\r\nc2\r\n\r\nt\tu\r\nv\r\n")},
    };
    for (const Case &c : cases) {
        const WordStreams s = wordStreams(c.chars, c.compressed);
        QString text;
        QString reason;
        ASSERT_TRUE(WordStreamsText(s.doc, s.table, {}, text, &reason)) << c.name << " " << reason.toStdString();
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(WordImport, BrokenStreamsAreRefused)
{
    // The broken streams that start as copies of this one differ from it only in the fields
    // changed, so each refusal can be laid to that change.
    const WordStreams good = wordStreams("abc\r", true);
    struct Case {
        const char *name;
        WordStreams streams;
        bool table1;
    };
    WordStreams old = wordStreams("abc\r", true, 0x65);
    WordStreams encrypted = wordStreams("abc\r", true, 0xC1, 0x0100);
    WordStreams wrongTable = wordStreams("abc\r", true, 0xC1, 0x0200);  // asks for 1Table
    WordStreams clxPast = good;
    // Moves the start of the Clx far beyond the end of the table stream.
    put32(clxPast.doc, 0x1A2, 0x7FFFFFF0);
    WordStreams piecePast = good;
    // Skips the two positions and the first 2 bytes of the descriptor to reach the piece's offset,
    // at 26 + 8 + 2 = 36 in the table.
    put32(piecePast.table, kPlcAt + 8 + 2, 0x00FFFFF0u);
    WordStreams hugeCount = good;
    // The count is raised both in the piece's end position and in the header, so that the two
    // still agree and only the stream's real length speaks against them.
    put32(hugeCount.table, kPlcAt + 4, 0xFFFFFFF0u);
    put32(hugeCount.doc, 0x4C, 0xFFFFFFF0u);
    WordStreams shortFib = good;
    // Cut here, the header keeps its first fields and the count at 0x4C but loses the place and
    // length of the Clx at 0x1A2 and 0x1A6.
    shortFib.doc.truncate(0x100);
    const Case cases[] = {
        {"older than Word 97", old, false},       {"encrypted", encrypted, false},
        {"missing table stream", wrongTable, false}, {"Clx past the table", clxPast, false},
        {"piece past the stream", piecePast, false}, {"piece longer than the stream", hugeCount, false},
        {"short FIB", shortFib, false},
    };
    for (const Case &c : cases) {
        QString text;
        QString reason;
        EXPECT_FALSE(WordStreamsText(c.streams.doc, c.streams.table, {}, text, &reason)) << c.name;
        // A refusal must also tell the caller why.
        EXPECT_FALSE(reason.isEmpty()) << c.name;
    }
}

TEST(WordImport, CompoundDocumentFileAndNonDocuments)
{
    ScratchDir dir;
    const QString name = dir.path() + QStringLiteral("/made.doc");
    {
        // The inner block destroys the TCFile before the document is opened again for reading.
        const WordStreams s = wordStreams("made here\r", true);
        TCFile file(cfCreateNew, name);
        TCFileStream *doc = file.Root()->AddNewStream("WordDocument");
        doc->WriteBytes(s.doc.constData(), uint32_t(s.doc.size()));
        // The name must agree with the flags: with 0x0200 clear, the reader looks for 0Table.
        TCFileStream *table = file.Root()->AddNewStream("0Table");
        table->WriteBytes(s.table.constData(), uint32_t(s.table.size()));
        file.Root()->Commit();
    }
    QString text;
    ASSERT_TRUE(WordDocumentText(name, text));
    EXPECT_EQ(text, QStringLiteral("made here\r\n"));

    const QString plain = dir.path() + QStringLiteral("/plain.doc");
    ASSERT_TRUE(writeBytes(plain, "not a compound document at all"));
    EXPECT_FALSE(WordDocumentText(plain, text));
    // The text held the words of the document read before, so the refusal has emptied it.
    EXPECT_TRUE(text.isEmpty());
    // A workbook is a compound document without a Word stream.
    EXPECT_FALSE(WordDocumentText(dataFile(QStringLiteral("fm_import_sample.xls")), text));
}

// ---------------------------------------------------------------------------
// .xls

TEST(SpreadsheetImport, CellsRowByRowEmptyOnesLeftOut)
{
    InstallXLSReader();
    InstallXLSWriter();
    ScratchDir dir;
    const QString name = dir.path() + QStringLiteral("/book.xls");
    {
        TXLSFile f;
        TCells &cells = *f.Workbook()->Sheets()->GetSheet(0)->Cells();
        cells.GetCell(0, 0)->SetValue(QStringLiteral("a"));
        // The blanks round b are there to be trimmed.
        cells.GetCell(0, 1)->SetValue(QStringLiteral(" b "));
        cells.GetCell(1, 1)->SetValue(7);
        TSheet *second = f.Workbook()->Sheets()->Add(QStringLiteral("Two"));
        // Cells are addressed by row, then column, from zero. This single cell therefore makes the
        // sheet 3 rows by 4 columns in the counts checked below.
        second->Cells()->GetCell(2, 3)->SetValue(QStringLiteral("z"));
        f.SaveAs(name);
    }
    EXPECT_EQ(ExcelSheetCount(name), 2);
    QString text;
    ReadExcelAsText(name, text);
    EXPECT_EQ(text, QStringLiteral("a\r\nb\r\n7\r\nz\r\n"));
    int32_t rows = 0, columns = 0;
    EXPECT_EQ(ExcelSheetCells(name, 1, rows, columns), QStringList{QStringLiteral("z")});
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(columns, 4);
    // The book has sheets 0 and 1 only; an index past the last gives an empty list and does not
    // throw.
    EXPECT_TRUE(ExcelSheetCells(name, 2, rows, columns).isEmpty());

    // Through the engine the text is saved as UTF-16 under a .txt name.
    TFormatmill engine(true, true, 0, nullptr);
    InstallFormatmillImports(engine);
    const QString out = dir.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(engine.ConvertedAFile(name, dir.path(), out, 250, 0,
                                      TSetOfTFileConvertType{TC_from_Word_or_Excel}, true, true));
    const QByteArray saved = ScratchDir::read(engine.saved_filename);
    EXPECT_TRUE(engine.saved_filename.endsWith(QStringLiteral(".txt")));
    // Makes sure that there is at least one UTF-16 unit before the bytes are read as such.
    ASSERT_GE(saved.size(), 2);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(saved.constData()), saved.size() / 2)
                  .remove(QChar(0xFEFF)),
              QStringLiteral("a\r\nb\r\n7\r\nz\r\n"));
}

// A cell's own tab or line break (CR LF, CR or LF, as a cell written with
// Alt+Enter holds it) is a blank of its text: one cell is one line, however
// many it holds, beside cells without any.
TEST(SpreadsheetImport, ATabOrALineBreakInsideACellKeepsTheCellOnOneLine)
{
    InstallXLSReader();
    InstallXLSWriter();
    ScratchDir dir;
    const QString name = dir.path() + QStringLiteral("/tabs.xls");
    // Covers each kind of break at the start, in the middle and at the end of a cell, and cells
    // that hold nothing else.
    const struct {
        int row, column;
        const char *value;
    } cells[] = {
        {0, 0, "name\tvalue"}, {0, 1, "plain"},       {1, 0, "\tleading tab"}, {1, 2, "two\t\ttabs"},
        {2, 1, "trailing\t"},  {3, 0, "\t"},          {4, 0, "line\nfeed"},    {4, 1, "carriage\rreturn"},
        {4, 2, "both\r\nends"}, {5, 0, "two\r\n\r\nbreaks"}, {5, 1, "\nleading"},  {5, 2, "trailing\r\n"},
        {6, 0, "\r\n"},        {6, 1, "mixed\t\nend"},
    };
    {
        TXLSFile f;
        TCells &sheet = *f.Workbook()->Sheets()->GetSheet(0)->Cells();
        for (const auto &c : cells)
            sheet.GetCell(c.row, c.column)->SetValue(QString::fromUtf8(c.value));
        f.SaveAs(name);
    }
    QString text;
    ReadExcelAsText(name, text);
    // Each tab and each break becomes one blank, CR LF counting as one: "two\r\n\r\nbreaks" gets
    // two blanks, "both\r\nends" one. Blanks at the ends are then trimmed, so the cells holding
    // only a tab or only CR LF come out empty and give no line.
    EXPECT_EQ(text, QStringLiteral("name value\r\nplain\r\nleading tab\r\ntwo  tabs\r\ntrailing\r\n"
                                   "line feed\r\ncarriage return\r\nboth ends\r\ntwo  breaks\r\nleading\r\n"
                                   "trailing\r\nmixed  end\r\n"));
}

TEST(SpreadsheetImport, TabbedLinesKeepSingleCharacterEnds)
{
    // The leading tab, the empty line and the tab after x add no empty items, and q is kept though
    // no line end follows it.
    EXPECT_EQ(CellsOfTabbedText(QStringLiteral("a\tb\r\n\t7\r\n\r\nx\t\r\nq"), 5),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("7"), QStringLiteral("x"),
                           QStringLiteral("q")}));
}

TEST(SpreadsheetImport, NotAWorkbookFailsThroughTheEngine)
{
    InstallXLSReader();
    ScratchDir dir;
    const QString name = dir.path() + QStringLiteral("/fake.xls");
    ASSERT_TRUE(writeBytes(name, "this is no workbook"));
    QString text;
    // Called directly, the reader throws; through the engine below, the same file gives a false
    // result and no exception reaches the caller.
    EXPECT_ANY_THROW(ReadExcelAsText(name, text));
    TFormatmill engine(true, true, 0, nullptr);
    InstallFormatmillImports(engine);
    EXPECT_FALSE(engine.ConvertedAFile(name, dir.path(), dir.path() + QStringLiteral("/out"), 250, 0,
                                       TSetOfTFileConvertType{TC_from_Word_or_Excel}, true, true));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/out/fake.txt")));
}

}  // namespace
