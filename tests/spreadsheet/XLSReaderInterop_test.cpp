// Workbooks written by other programs (python3-xlwt, and LibreOffice saving
// the same workbook again) read with what python3-xlrd reports for them.

#include "spreadsheet/XLSReader.h"

#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "testsupport.h"
#include "XLSPythonSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>

#include <cmath>

namespace {

// Takes the target path as its argument. The cells cover each value type compared below, and the
// two dates of 1900 lie on either side of the 29 February that the format counts though it never
// existed. A row height of 600 is in twentieths of a point, which is why a test below expects 30.
const char *kMakeWorkbook = R"PY(
import sys, datetime, xlwt
out = sys.argv[1]
wb = xlwt.Workbook(encoding='utf-8')
date = xlwt.easyxf(num_format_str='YYYY-MM-DD')
stamp = xlwt.easyxf(num_format_str='YYYY-MM-DD HH:MM:SS')
ws = wb.add_sheet('Numbers')
ws.write(0, 0, 1)
ws.write(0, 1, 2.5)
ws.write(0, 2, -123456789.125)
ws.write(0, 3, 1e300)
ws.write(1, 0, datetime.date(1900, 2, 28), date)
ws.write(1, 1, datetime.date(1900, 3, 1), date)
ws.write(1, 2, datetime.datetime(2024, 2, 29, 13, 45, 30), stamp)
ws.write(2, 0, True)
ws.write(2, 1, False)
ws.write(3, 0, u'plain')
ws.write(3, 1, u'\u00e9t\u00e9')
ws.write(3, 2, u'\u03a9mega \u65e5\u672c')
ws.write(3, 3, u'')
ws.write(4, 0, xlwt.Formula('A1+B1'))
ws.write(4, 1, xlwt.Formula('SUM(A1:C1)'))
ws.write(4, 2, xlwt.Formula('"ab"&"cd"'))
ws.write(4, 3, xlwt.Formula('A1>B1'))
ws.write_merge(6, 7, 0, 2, u'merged')
ws.write_merge(9, 9, 3, 5, 42)
ws.col(0).width = 5000
ws.col(3).width = 300
ws.row(3).height_mismatch = True
ws.row(3).height = 600
ws2 = wb.add_sheet(u'Zweite \u00fc')
for r in range(30):
    ws2.write(r, 0, r * 1.5)
    ws2.write(r, 1, u'row %d \u0416' % r)
ws3 = wb.add_sheet('Hidden')
ws3.write(0, 0, u'secret')
ws3.visibility = 1
wb.save(out)
)PY";

// Without formatting_info xlrd reports neither merged cells nor column widths. Column numbers
// become text, as JSON keys must be, and columns from 256 on are left out because the sheet ends
// at 255.
const QByteArray kDumpWorkbook = QByteArray(R"PY(
import sys, json, xlrd
)PY") + xlspython::kXlrdCells + R"PY(
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheets = []
for sh in book.sheets():
    cells = xlrd_cells(book, sh)
    widths = {str(c): info.width for c, info in sh.colinfo_map.items() if c < 256}
    sheets.append({'name': sh.name, 'hidden': sh.visibility != 0, 'cells': cells,
                   'merged': [list(m) for m in sh.merged_cells], 'widths': widths})
json.dump({'datemode': book.datemode, 'sheets': sheets}, sys.stdout)
)PY";

using xlspython::pythonHas;
using xlspython::pythonOutput;

// Day 0 is 30 December 1899, so 1 March 1900 is 61 and 28 February 1900 must be 60. The workbook's
// own number for the latter is 59, so the reader has to shift dates before March 1900.
QString isoDateTime(double ADateTime)
{
    // Rounds to whole milliseconds first: 13:45:30 is no exact fraction of a day, and a value
    // slightly too small would print as 13:45:29. UTC keeps clock changes out of the sum.
    const qint64 ms = qint64(std::llround(ADateTime * 86400000.0));
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Our reading of a file against xlrd's report of it.
void compareWithXlrd(const QString &AFile, const QJsonObject &AReport)
{
    TXLSFile file;
    ASSERT_NO_THROW(file.OpenFile(AFile));
    const QJsonArray sheets = AReport[QStringLiteral("sheets")].toArray();
    // An ASSERT, since the loop uses the index for both sides. It leaves only this function, so a
    // caller carries on after a failure.
    ASSERT_EQ(file.Workbook()->Sheets()->Count(), sheets.size());
    for (int s = 0; s < sheets.size(); ++s) {
        const QJsonObject expected = sheets[s].toObject();
        TSheet *sheet = file.Workbook()->Sheets()->GetSheet(s);
        SCOPED_TRACE(sheet->Name().toStdString());
        EXPECT_EQ(sheet->Name(), expected[QStringLiteral("name")].toString());
        EXPECT_EQ(!sheet->Visible(), expected[QStringLiteral("hidden")].toBool());

        // Remembers the places xlrd reports, so that the second loop can find cells that we alone
        // have.
        QSet<QPair<int, int>> seen;
        for (const QJsonValue &v : expected[QStringLiteral("cells")].toArray()) {
            const QJsonArray c = v.toArray();
            const int row = c[0].toInt(), col = c[1].toInt(), type = c[2].toInt();
            SCOPED_TRACE(QStringLiteral("cell %1,%2").arg(row).arg(col).toStdString());
            seen.insert({row, col});
            const auto cell = sheet->Cells()->FindCell(row, col);
            ASSERT_TRUE(cell);
            const TCellValue &value = cell->Value();
            switch (type) {
            case 1:  // text
                EXPECT_TRUE(value.IsString());
                EXPECT_EQ(value.AsString().toStdString(), c[3].toString().toStdString());
                break;
            case 2:  // number
                // Whole numbers must come as doubles too, so the 1 in the first cell may not turn
                // into an integer type.
                EXPECT_EQ(value.VarType(), varDouble);
                EXPECT_DOUBLE_EQ(value.AsDouble(), c[3].toDouble());
                break;
            case 3:  // date
                // A workbook stores a date as a plain number, so the type tells whether the reader
                // recognised the cell's number format as a date.
                EXPECT_EQ(value.VarType(), varDate);
                EXPECT_EQ(isoDateTime(value.AsDouble()).toStdString(), c[3].toString().toStdString());
                break;
            case 4:  // Boolean
                EXPECT_EQ(value.VarType(), varBoolean);
                EXPECT_EQ(value.AsBoolean(), c[3].toInt() != 0);
                break;
            default:
                // For the remaining types, such as errors, only the presence of the cell is
                // checked.
                break;
            }
        }
        // No value xlrd does not see.
        for (int i = 0; i < sheet->Cells()->Count(); ++i) {
            const auto cell = sheet->Cells()->GetItemByIndex(i);
            // Cells without a value are passed over, because xlrd_cells leaves out blank cells,
            // even formatted ones.
            if (!cell->Value().IsEmpty())
                EXPECT_TRUE(seen.contains({cell->Row(), cell->Col()})) << cell->Row() << "," << cell->Col();
        }

        // Sets, because the two sides may list the merged areas in different orders.
        QSet<QList<int>> merged, ours;
        for (const QJsonValue &m : expected[QStringLiteral("merged")].toArray()) {
            const QJsonArray a = m.toArray();
            merged.insert({a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()});
        }
        for (int r = 0; r < sheet->Ranges()->RangesCount(); ++r) {
            TRange *range = sheet->Ranges()->GetRange(r);
            if (!range->Merged())
                continue;
            for (int i = 0; i < range->RectsCount(); ++i) {
                TRangeRect rect;
                range->GetRect(i, rect);
                // Our ends are inclusive and xlrd's are one past the last, hence the + 1. Rows 6
                // to 7 and columns 0 to 2 become 6, 8, 0, 3.
                ours.insert({rect.RowFrom, rect.RowTo + 1, rect.ColumnFrom, rect.ColumnTo + 1});
            }
        }
        EXPECT_EQ(ours, merged);

        const QJsonObject widths = expected[QStringLiteral("widths")].toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it) {
            const auto column = sheet->Columns()->FindColumn(it.key().toInt());
            ASSERT_TRUE(column) << it.key().toStdString();
            // xlrd gives the width as the file stores it, and the library's own function converts
            // it. So this shows that the right width reached the right column; it does not test
            // the conversion itself.
            EXPECT_DOUBLE_EQ(column->Width(), WidthUnitsToChars(it.value().toInt())) << it.key().toStdString();
        }
    }
}

QByteArray notesDocument()
{
    // Made here so that the test needs no picture file. The size of 30 by 20 is what the reading
    // test looks for afterwards.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Notes"><table:table-row>
<table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p>
<office:annotation><dc:creator>Anna )") +
           QStringLiteral("\u00c4").toUtf8() + QByteArray(R"(</dc:creator><text:p>Check this )") +
           QStringLiteral("\u00fc \u0416").toUtf8() + QByteArray(R"(</text:p></office:annotation></table:table-cell>
<table:table-cell><draw:frame draw:name="pic" svg:width="2cm" svg:height="1cm" svg:x="0cm" svg:y="0cm">
<draw:image><office:binary-data>)") +
           png.data().toBase64() + QByteArray(R"(</office:binary-data></draw:image></draw:frame></table:table-cell>
</table:table-row></table:table></office:spreadsheet></office:body></office:document>
)");
}

// A workbook of our own writer with a picture and comments on two sheets.
void writeOwnWorkbook(const QString &APath)
{
    // SetUp installs just the reader, so the writer has to be installed here before SaveAs.
    InstallXLSWriter();
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    image.save(&png, "PNG");
    // After saving, the buffer stands at its end. Opening it again for reading puts the position
    // back to 0; otherwise there would be no picture bytes left to read.
    png.close();
    png.open(QIODevice::ReadOnly);
    TXLSFile out;
    TSheet *first = out.Workbook()->Sheets()->GetSheet(0);
    first->Cells()->GetCell(0, 0)->SetValue(TCellValue(1.0));
    // The picture starts at column 2 and row 1, which differ so that a mix-up of the two shows
    // when they are read back.
    first->Images()->AddStretchFromStreamPx(png, 0, 0, 2, 1, 0, 0, 40, 20);
    auto note = first->CellComments()->GetComment(3, 1);
    note->SetText(QStringLiteral("hello comment \u00e9"));
    note->SetAuthor(QStringLiteral("Bob"));
    // Comments on two sheets show whether each one comes back on its own sheet.
    TSheet *second = out.Workbook()->Sheets()->Add(QStringLiteral("Two"));
    auto other = second->CellComments()->GetComment(0, 0);
    other->SetText(QStringLiteral("second sheet note"));
    other->SetAuthor(QStringLiteral("Al"));
    out.SaveAs(APath);
}

// The source files are made once: a workbook by xlwt, a flat OpenDocument
// spreadsheet with a comment and a PNG picture, and a workbook of our writer
// with pictures and comments; LibreOffice saves all of them as workbooks in
// one call.
class XLSReaderInteropTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Starting LibreOffice takes long, so the
    // conversions are done together and the tests only read the results.
    static void SetUpTestSuite()
    {
        dir = new testsupport::ScratchDir;
        // One answer for both modules: xlwt to make the workbook and xlrd to report on it.
        havePython = pythonHas(QStringLiteral("xlwt, xlrd"));
        xlwtFile = dir->file(QStringLiteral("made.xls"));
        if (havePython)
            pythonOutput(kMakeWorkbook, {xlwtFile});
        const QString notes = dir->write(QStringLiteral("notes.fods"), notesDocument());
        const QString own = dir->file(QStringLiteral("ours.xls"));
        // An exception is turned into a test failure here, so that the other sources are still
        // converted and their tests can run.
        try {
            writeOwnWorkbook(own);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "our writer failed: " << e.what();
        }
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // Leaves loRan false, by which converted() knows that it has no file to offer.
        if (soffice.isEmpty())
            return;
        QStringList sources{notes, own};
        // Without python the workbook does not exist, and LibreOffice gets the two other sources
        // alone.
        if (QFile::exists(xlwtFile))
            sources << xlwtFile;
        const QString outDir = dir->file(QStringLiteral("lo-out"));
        QDir().mkpath(outDir);
        QProcess p;
        // A profile of its own in the scratch directory keeps the run apart from the user's
        // settings and from a LibreOffice that is already open.
        p.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") +
                                         dir->file(QStringLiteral("lo-profile")),
                                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                     QStringLiteral("xls"), QStringLiteral("--outdir"), outDir} +
                             sources);
        // Waits up to ten minutes. The outcome is not judged here: a missing result fails in
        // converted(), which prints the errors kept in loErrors.
        p.waitForFinished(600000);
        loErrors = p.readAllStandardError();
        loRan = true;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        // Cleared so that the pointer does not outlive the directory object.
        dir = nullptr;
    }
    void SetUp() override { InstallXLSReader(); }
    // GTEST_SKIP and ASSERT_TRUE leave just this function. A test that calls it must then check
    // HasFatalFailure() and IsSkipped() itself and return.
    void needPython()
    {
        if (!havePython)
            GTEST_SKIP() << "python3 with xlwt and xlrd is needed (test.sh installs python3-xlwt and python3-xlrd)";
        ASSERT_TRUE(QFile::exists(xlwtFile));
    }
    // The converted file, or a skip when LibreOffice is missing.
    QString converted(const QString &AName)
    {
        // An empty path asks the caller to skip. When LibreOffice ran but wrote no file, that is a
        // failure, and the path is still returned.
        if (!loRan)
            return QString();
        const QString path = dir->file(QStringLiteral("lo-out/") + AName);
        EXPECT_TRUE(QFile::exists(path)) << loErrors.toStdString();
        return path;
    }
    // Output that is not a JSON object, such as the empty output of a failed script, gives an
    // empty object. Callers therefore check for that before they compare.
    static QJsonObject report(const QString &AFile)
    {
        return QJsonDocument::fromJson(pythonOutput(kDumpWorkbook, {AFile})).object();
    }

    // Static, because the suite's set-up is static and gtest makes a new fixture object for each
    // test.
    static inline testsupport::ScratchDir *dir = nullptr;
    static inline bool havePython = false;
    static inline bool loRan = false;
    static inline QByteArray loErrors;
    static inline QString xlwtFile;
};

// A macro and not a function, because GTEST_SKIP has to return from the test body itself. The
// final semicolon comes from the place of use.
#define NEED_LIBREOFFICE(path)                                                                                    \
    if (path.isEmpty())                                                                                           \
    GTEST_SKIP() << "LibreOffice (soffice) is needed (test.sh installs libreoffice-calc-nogui)"

TEST_F(XLSReaderInteropTest, AWorkbookWrittenByXlwtReadsAsXlrdReportsIt)
{
    needPython();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QJsonObject expected = report(xlwtFile);
    ASSERT_FALSE(expected.isEmpty());
    compareWithXlrd(xlwtFile, expected);

    // The formulas come back as formula text.
    TXLSFile file;
    file.OpenFile(xlwtFile);
    TCells *cells = file.Workbook()->Sheets()->GetSheet(0)->Cells();
    // Formula text comes without a leading equals sign. The third formula joins two texts, and
    // only its presence is checked, not its spelling.
    EXPECT_EQ(cells->FindCell(4, 0)->Formula(), QByteArray("A1+B1"));
    EXPECT_EQ(cells->FindCell(4, 1)->Formula(), QByteArray("SUM(A1:C1)"));
    EXPECT_FALSE(cells->FindCell(4, 2)->Formula().isEmpty());
    // A custom row height and a hidden sheet.
    EXPECT_DOUBLE_EQ(file.Workbook()->Sheets()->GetSheet(0)->Rows()->FindRow(3)->Height(), 30.0);
    EXPECT_FALSE(file.Workbook()->Sheets()->GetSheet(2)->Visible());
}

TEST_F(XLSReaderInteropTest, TheSameWorkbookSavedByLibreOfficeReadsAsXlrdReportsIt)
{
    needPython();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString path = converted(QStringLiteral("made.xls"));
    NEED_LIBREOFFICE(path);
    // The report is made from LibreOffice's file, not from the xlwt one, since saving again may
    // change details such as column widths.
    const QJsonObject expected = report(path);
    ASSERT_FALSE(expected.isEmpty());
    compareWithXlrd(path, expected);
    TXLSFile file;
    file.OpenFile(path);
    TCells *cells = file.Workbook()->Sheets()->GetSheet(0)->Cells();
    EXPECT_EQ(cells->FindCell(4, 0)->Formula(), QByteArray("A1+B1"));
    EXPECT_EQ(cells->FindCell(4, 1)->Formula(), QByteArray("SUM(A1:C1)"));
}

TEST_F(XLSReaderInteropTest, ACommentAndAPictureSavedByLibreOfficeRead)
{
    // This test needs no python, as the expected values are those written into notesDocument().
    const QString path = converted(QStringLiteral("notes.xls"));
    NEED_LIBREOFFICE(path);
    TXLSFile file;
    ASSERT_NO_THROW(file.OpenFile(path));
    TSheet *sheet = file.Workbook()->Sheets()->GetSheet(0);
    ASSERT_EQ(sheet->CellComments()->Count(), 1);
    const auto comment = sheet->CellComments()->FindComment(0, 0);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->Text().toStdString(), QStringLiteral("Check this \u00fc \u0416").toStdString());
    EXPECT_EQ(comment->Author().toStdString(), QStringLiteral("Anna \u00c4").toStdString());
    ASSERT_EQ(sheet->Images()->Count(), 1);
    TXLSImage *picture = sheet->Images()->GetImage(0);
    // The frame was in the second cell of the row.
    EXPECT_EQ(picture->LeftColumn(), 1);
    ASSERT_TRUE(picture->ImageData());
    QImage back;
    // The picture is decoded and its size compared, not its bytes, because LibreOffice may encode
    // it anew.
    ASSERT_TRUE(back.loadFromData(picture->ImageData()->Bytes()));
    EXPECT_EQ(back.size(), QSize(30, 20));

    // Without drawings neither is made.
    file.SetReadDrawings(false);
    file.OpenFile(path);
    EXPECT_EQ(file.Workbook()->Sheets()->GetSheet(0)->CellComments()->Count(), 0);
    EXPECT_EQ(file.Workbook()->Sheets()->GetSheet(0)->Images()->Count(), 0);
}

TEST_F(XLSReaderInteropTest, CommentsAndAPictureWeWriteComeBackFromLibreOffice)
{
    // LibreOffice read our file and wrote its comments and picture again.
    const QString path = converted(QStringLiteral("ours.xls"));
    // The workbook was made by our writer and saved again by LibreOffice, so a failure below may
    // lie in the writer as well as in the reader.
    NEED_LIBREOFFICE(path);
    TXLSFile file;
    ASSERT_NO_THROW(file.OpenFile(path));
    ASSERT_EQ(file.Workbook()->Sheets()->Count(), 2);
    TSheet *first = file.Workbook()->Sheets()->GetSheet(0);
    const auto note = first->CellComments()->FindComment(3, 1);
    ASSERT_TRUE(note);
    // Only the text is compared, although writeOwnWorkbook also set authors.
    EXPECT_EQ(note->Text().toStdString(), QStringLiteral("hello comment \u00e9").toStdString());
    // LibreOffice keeps no author of a workbook's comments, its own included.
    const auto other = file.Workbook()->Sheets()->GetSheet(1)->CellComments()->FindComment(0, 0);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->Text(), QStringLiteral("second sheet note"));
    ASSERT_EQ(first->Images()->Count(), 1);
    // Column 2 and row 1 are the position given in writeOwnWorkbook, so the anchor survived both
    // programs.
    EXPECT_EQ(first->Images()->GetImage(0)->LeftColumn(), 2);
    EXPECT_EQ(first->Images()->GetImage(0)->TopRow(), 1);
    QImage back;
    ASSERT_TRUE(back.loadFromData(first->Images()->GetImage(0)->ImageData()->Bytes()));
    // The source picture was 20 by 10 pixels and was stretched to 40 by 20 on the sheet. The
    // stored picture must keep its own size.
    EXPECT_EQ(back.size(), QSize(20, 10));
}

}  // namespace
