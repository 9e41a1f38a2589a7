// Error values, times alone on the 1904 count and values at the format's
// limits, checked against python3-xlrd and LibreOffice: what they write we
// read as they report it, and what we write they read back.

#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "testsupport.h"
#include "XLSPythonSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace {

constexpr uint8_t kCodes[] = {xeNull, xeDiv0, xeValue, xeRef, xeName, xeNum, xeNA};
constexpr int kTimeSeconds = 13 * 3600 + 14 * 60 + 15;

// Error cells in rows 0-6 of column 0; on the 1904 count 13:14:15 alone in
// B1 and 1904-01-02 12:00 in B2.
const char *kMakeWorkbook = R"PY(
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('E')
for i, code in enumerate([0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A]):
    ws.row(i).set_cell_error(0, code)
wb.dates_1904 = True
ws.write(0, 1, (13 * 3600 + 14 * 60 + 15) / 86400.0, xlwt.easyxf(num_format_str='HH:MM:SS'))
ws.write(1, 1, 1.5, xlwt.easyxf(num_format_str='YYYY-MM-DD HH:MM:SS'))
wb.save(sys.argv[1])
)PY";

// Times of day alone in column 0 (HH:MM:SS), the same under [h]:mm:ss in
// column 1, on the count argv[2] names (1 for 1904).
const char *kMakeTimes = R"PY(
import sys, xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('T')
wb.dates_1904 = sys.argv[2] == '1'
times = [0.0, 0.25, (13 * 3600 + 14 * 60 + 15) / 86400.0, 86399 / 86400.0]
for i, t in enumerate(times):
    ws.write(i, 0, t, xlwt.easyxf(num_format_str='HH:MM:SS'))
    ws.write(i, 1, t, xlwt.easyxf(num_format_str='[h]:mm:ss'))
wb.save(sys.argv[1])
)PY";

// Every cell of the first sheet: row, column, xlrd's type, value, and for a
// date the date and time xlrd makes of it, for an error its text.
const char *kDumpWorkbook = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1])
sh = book.sheet_by_index(0)
cells = []
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
            continue
        entry = [r, c, cell.ctype, cell.value]
        if cell.ctype == xlrd.XL_CELL_DATE:
            entry.append(list(xlrd.xldate_as_tuple(cell.value, book.datemode)))
        if cell.ctype == xlrd.XL_CELL_ERROR:
            entry.append(xlrd.error_text_from_code[cell.value])
        cells.append(entry)
json.dump({'datemode': book.datemode, 'name': sh.name, 'cells': cells}, sys.stdout)
)PY";

using xlspython::pythonHas;
using xlspython::pythonOutput;

// The file LibreOffice saves of ASource as AFormat, or empty without it.
QString libreOfficeCopy(const testsupport::ScratchDir &dir, const QString &ASource, const QString &AFormat)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QString();
    const QString outDir = dir.file(QStringLiteral("lo-out"));
    QDir().mkpath(outDir);
    QProcess p;
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("lo-profile")),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), AFormat,
                      QStringLiteral("--outdir"), outDir, ASource});
    p.waitForFinished(600000);
    const QString out = outDir + QLatin1Char('/') + QFileInfo(ASource).completeBaseName() + QLatin1Char('.')
                        + AFormat.section(QLatin1Char(':'), 0, 0);
    EXPECT_TRUE(QFile::exists(out)) << p.readAllStandardError().toStdString();
    return out;
}

QJsonArray cellAt(const QJsonObject &AReport, int ARow, int ACol)
{
    for (const QJsonValue &v : AReport[QStringLiteral("cells")].toArray()) {
        const QJsonArray c = v.toArray();
        if (c[0].toInt() == ARow && c[1].toInt() == ACol)
            return c;
    }
    return {};
}

constexpr int kXlrdError = 5;
constexpr int kXlrdDate = 3;

class XLSFaultsInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallXLSReader();
        InstallXLSWriter();
        if (!pythonHas(QStringLiteral("xlwt, xlrd")))
            GTEST_SKIP() << "python3 with xlwt and xlrd is needed (test.sh installs python3-xlwt and python3-xlrd)";
    }
    QJsonObject report(const QString &AFile)
    {
        return QJsonDocument::fromJson(pythonOutput(kDumpWorkbook, {AFile})).object();
    }

    testsupport::ScratchDir dir;
};

TEST_F(XLSFaultsInteropTest, ErrorCellsAndATimeAloneOnThe1904CountReadAsXlrdReportsThem)
{
    const QString made = dir.file(QStringLiteral("made.xls"));
    pythonOutput(kMakeWorkbook, {made});
    const QJsonObject expected = report(made);
    ASSERT_EQ(expected[QStringLiteral("datemode")].toInt(), 1);
    TXLSFile file;
    file.OpenFile(made);
    TCells &cells = *file.Workbook()->Sheets()->GetSheet(0)->Cells();
    for (int i = 0; i < int(std::size(kCodes)); ++i) {
        SCOPED_TRACE(i);
        const QJsonArray theirs = cellAt(expected, i, 0);
        ASSERT_EQ(theirs[2].toInt(), kXlrdError);
        ASSERT_TRUE(cells.FindCell(i, 0));
        EXPECT_EQ(cells.FindCell(i, 0)->Value().ErrorCode(), theirs[3].toInt());
        EXPECT_TRUE(cells.FindCell(i, 0)->Value().IsError());
        // The text of every form the cell is shown or exported in.
        EXPECT_EQ(cells.FindCell(i, 0)->ValueAsString(), theirs[4].toString());
    }
    // xlrd makes no date of the time: (0, 0, 0, 13, 14, 15).
    const QJsonArray time = cellAt(expected, 0, 1);
    ASSERT_EQ(time[2].toInt(), kXlrdDate);
    EXPECT_EQ(time[4].toArray(), (QJsonArray{0, 0, 0, 13, 14, 15}));
    const TCellValue ours = cells.FindCell(0, 1)->Value();
    ASSERT_EQ(ours.VarType(), varDate);
    const double day = std::floor(ours.AsDouble());
    EXPECT_EQ(std::lround((ours.AsDouble() - day) * 86400.0), kTimeSeconds);
    EXPECT_EQ(day, 0.0);  // no day at all, neither of 1904 nor 1899-12-31
    // A true date on the 1904 count still moves: 1904-01-02 12:00.
    const QJsonArray date = cellAt(expected, 1, 1);
    EXPECT_EQ(date[4].toArray(), (QJsonArray{1904, 1, 2, 12, 0, 0}));
    EXPECT_DOUBLE_EQ(cells.FindCell(1, 1)->Value().AsDouble(), 1462.0 + 1.5);
}

TEST_F(XLSFaultsInteropTest, ErrorValuesAndValuesAtTheLimitsWeWriteAreReadByXlrdAndLibreOffice)
{
    TXLSFile out;
    TSheet *sheet = out.Workbook()->Sheets()->GetSheet(0);
    sheet->SetName(QString(31, u's'));
    for (int i = 0; i < int(std::size(kCodes)); ++i) {
        sheet->Cells()->GetCell(i, 0)->SetValue(TCellValue::FromError(kCodes[i]));
        sheet->Cells()->GetCell(i, 1)->SetFormula(QByteArray("=1/0"));
        sheet->Cells()->GetCell(i, 1)->SetValue(TCellValue::FromError(kCodes[i]));
    }
    const QString longText(32767, u'x');
    sheet->Cells()->GetCell(8, 0)->SetValue(longText);
    const QString ours = dir.file(QStringLiteral("ours.xls"));
    out.SaveAs(ours);

    const QJsonObject theirs = report(ours);
    EXPECT_EQ(theirs[QStringLiteral("name")].toString(), QString(31, u's'));
    for (int i = 0; i < int(std::size(kCodes)); ++i) {
        SCOPED_TRACE(i);
        for (int col : {0, 1}) {
            const QJsonArray c = cellAt(theirs, i, col);
            ASSERT_EQ(c.size(), 5) << col;
            EXPECT_EQ(c[2].toInt(), kXlrdError) << col;
            EXPECT_EQ(c[3].toInt(), kCodes[i]) << col;
            EXPECT_EQ(c[4].toString(), sheet->Cells()->GetCell(i, col)->ValueAsString()) << col;
        }
    }
    EXPECT_EQ(cellAt(theirs, 8, 0)[3].toString().size(), 32767);

    // LibreOffice reads the file and writes its error cells again.
    const QString again = libreOfficeCopy(dir, ours, QStringLiteral("xls"));
    if (again.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is needed (test.sh installs libreoffice-calc-nogui)";
    TXLSFile back;
    back.OpenFile(again);
    TCells &cells = *back.Workbook()->Sheets()->GetSheet(0)->Cells();
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(0)->Name(), QString(31, u's'));
    for (int i = 0; i < int(std::size(kCodes)); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(cells.FindCell(i, 0));
        EXPECT_EQ(cells.FindCell(i, 0)->Value(), TCellValue::FromError(kCodes[i]));
        // LibreOffice computes the formula again: 1/0 is #DIV/0!.
        ASSERT_TRUE(cells.FindCell(i, 1));
        EXPECT_EQ(cells.FindCell(i, 1)->Value(), TCellValue::FromError(xeDiv0));
    }
    EXPECT_EQ(cells.FindCell(8, 0)->Value().AsString(), longText);
}

// A serial below 1 is a time of day with no date on either count: xlrd
// makes (0, 0, 0, h, m, s) of it, and so do we, reading it and writing it.
TEST_F(XLSFaultsInteropTest, ATimeAloneStaysATimeOnBothCounts)
{
    for (const char *count : {"0", "1"}) {
        SCOPED_TRACE(count);
        const QString made = dir.file(QStringLiteral("times%1.xls").arg(QLatin1String(count)));
        pythonOutput(kMakeTimes, {made, QLatin1String(count)});
        const QJsonObject theirs = report(made);
        ASSERT_EQ(theirs[QStringLiteral("datemode")].toInt(), QByteArray(count).toInt());
        TXLSFile file;
        file.OpenFile(made);
        TCells &cells = *file.Workbook()->Sheets()->GetSheet(0)->Cells();
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const QJsonArray expected = cellAt(theirs, row, 0);
            ASSERT_EQ(expected[2].toInt(), kXlrdDate);
            const QJsonArray tuple = expected[4].toArray();
            ASSERT_EQ(tuple.size(), 6);
            EXPECT_EQ((QJsonArray{tuple[0], tuple[1], tuple[2]}), (QJsonArray{0, 0, 0}));
            // HH:MM:SS pads the hours, [h]:mm:ss does not.
            const QString minutesSeconds = QStringLiteral(":%1:%2")
                                               .arg(tuple[4].toInt(), 2, 10, QLatin1Char('0'))
                                               .arg(tuple[5].toInt(), 2, 10, QLatin1Char('0'));
            const QString shownAs[] = {QStringLiteral("%1").arg(tuple[3].toInt(), 2, 10, QLatin1Char('0')) + minutesSeconds,
                                       QString::number(tuple[3].toInt()) + minutesSeconds};
            for (int col : {0, 1}) {
                const QString &shown = shownAs[col];
                const TCellValue ours = cells.FindCell(row, col)->Value();
                ASSERT_EQ(ours.VarType(), varDate) << col;
                // The same number as the serial: no day is added.
                EXPECT_DOUBLE_EQ(ours.AsDouble(), expected[3].toDouble()) << col;
                // Elapsed hours count from the time itself, not from a day
                // before it: 06:00:00, not 30:00:00.
                EXPECT_EQ(cells.FindCell(row, col)->ValueAsString(), shown) << col;
            }
        }

        // Written again (on the 1900 count), each stays the same time alone.
        const QString ours = dir.file(QStringLiteral("again%1.xls").arg(QLatin1String(count)));
        file.SaveAs(ours);
        const QJsonObject back = report(ours);
        EXPECT_EQ(back[QStringLiteral("datemode")].toInt(), 0);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const QJsonArray was = cellAt(theirs, row, 0);
            const QJsonArray now = cellAt(back, row, 0);
            ASSERT_EQ(now.size(), 5);
            EXPECT_EQ(now[2].toInt(), kXlrdDate);
            EXPECT_DOUBLE_EQ(now[3].toDouble(), was[3].toDouble());
            EXPECT_EQ(now[4].toArray(), was[4].toArray());
        }
    }
}

}  // namespace
