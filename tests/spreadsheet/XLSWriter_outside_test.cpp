// Workbooks of the writer opened by independent readers: python3-olefile
// (one stream "Workbook", no defect), python3-xlrd (sheet names and
// visibility, values and types, dates, merged ranges, column widths) and
// LibreOffice (the cell texts of every sheet, also of an encrypted file).
// Each check is skipped with a message when its reader is not installed.

#include "spreadsheet/XLSWriter.h"

#include "outside/text_measure.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"
#include "XLSPythonSupport.h"
#include "XLSWriterTestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

using xlspython::pythonHas;
using xlspython::pythonOutput;

// One JSON object per file: olefile's stream list, then what xlrd reads.
const QByteArray ReadWithPython = QByteArray(R"PY(
import json, sys, olefile, xlrd
)PY") + xlspython::kXlrdCells + R"PY(
out = []
for path in sys.argv[1:]:
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    streams = ole.listdir()
    ole.close()
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        cells = xlrd_cells(book, sh)
        widths = {str(c): info.width for c, info in sh.colinfo_map.items()}
        runs = [[r, c, [[pos, book.font_list[f].weight] for pos, f in rl]]
                for (r, c), rl in sorted(sh.rich_text_runlist_map.items())]
        sheets.append({"name": sh.name, "visibility": sh.visibility, "cells": cells, "runs": runs,
                       "merged": [list(m) for m in sh.merged_cells], "widths": widths})
    out.append({"streams": streams, "sheets": sheets})
print(json.dumps(out))
)PY";

using xlswritertest::dateOf;

// The text runs through 40 code points from AFirst and starts again. From the Cyrillic А (U+0410)
// it reaches U+0437, from u'a' (0x61) it reaches 0x88, so the second kind stays below U+0100.
// Neither range holds a comma, a quote or a line feed, which lets the CSV check compare a whole
// line without quoting.
QString longText(int ALength, char16_t AFirst)
{
    QString text;
    for (int i = 0; i < ALength; ++i)
        text.append(QChar(char16_t(AFirst + i % 40)));
    return text;
}

// Several sheets (one hidden), every value kind, text beyond Latin-1,
// formulas, merged cells, column widths and long shared strings.
void buildSample(TXLSFile &AFile)
{
    TSheets &sheets = *AFile.Workbook()->Sheets();
    TSheet &first = *sheets.GetSheet(0);
    first.SetName(QStringLiteral("Zahlen"));
    TCells &cells = *first.Cells();
    cells.GetCell(0, 0)->SetValue(1.5);
    cells.GetCell(0, 1)->SetValue(TCellValue(int(-20)));
    cells.GetCell(0, 2)->SetValue(1e10);
    // Day 61 of the 1900 date system, 1 March 1900, is the first after the 29 February 1900 that
    // the system counts and the calendar lacks. Together with a real leap day it shows a shift by
    // one.
    cells.GetCell(1, 0)->SetValue(TCellValue::FromDate(dateOf(2024, 2, 29)));
    cells.GetCell(1, 1)->SetValue(TCellValue::FromDate(dateOf(1900, 3, 1)));
    cells.GetCell(2, 0)->SetValue(true);
    cells.GetCell(2, 1)->SetValue(false);
    cells.GetCell(3, 0)->SetValue(QStringLiteral("Grüße"));
    cells.GetCell(3, 1)->SetValue(QStringLiteral("Ωmega Ж 中文"));
    cells.GetCell(3, 2)->SetValue(QByteArray("plain 8-bit"));
    // The result of the formula is set by hand: A1 is 1.5, so A1*2 is 3. xlrd does not calculate,
    // it reports this stored value, so value and formula have to be changed together.
    cells.GetCell(4, 0)->SetValue(3.0);
    cells.GetCell(4, 0)->SetFormula("=A1*2");
    cells.GetCell(4, 1)->SetValue(QStringLiteral("abc"));
    cells.GetCell(4, 1)->SetFormula("=\"ab\"&\"c\"");
    cells.GetCell(5, 1)->SetValue(QStringLiteral("merged"));
    cells.GetCell(6, 0)->SetValue(QStringLiteral("rich text"));
    // The range counts from 1 and includes its end: 1-4 covers the characters at 0 to 3, so xlrd
    // sees a bold run at 0 and the cell's font again from 4.
    cells.GetCell(6, 0)->SetRichFormat("1-4(style:b;);");
    // B6:C7 is rows 5 to 6 and columns 1 to 2 counted from 0. The rich text in A7 lies beside it,
    // not under it.
    TRange *merged = first.Ranges()->AddFromA1Ref("B6:C7");
    merged->MergeCells();
    first.Columns()->GetColumn(2)->SetWidth(20);
    first.Columns()->GetColumn(0)->SetWidth(10);

    TSheet &hidden = *sheets.Add(QStringLiteral("Verborgen"));
    hidden.SetVisible(false);
    hidden.Cells()->GetCell(0, 0)->SetValue(42.0);

    TSheet &third = *sheets.Add(QStringLiteral("Lang"));
    // 10000 UTF-16 characters take 20000 bytes, while a BIFF8 record holds at most 8224, so this
    // string cannot fit into one record and has to go on in CONTINUE records.
    third.Cells()->GetCell(0, 0)->SetValue(longText(10000, u'А'));
    third.Cells()->GetCell(1, 0)->SetValue(longText(5000, u'a'));
    // 398 cells share 50 different texts, so the same string is used by many cells. The last one,
    // r = 399, gets 399 % 50 = 49, the "row 49" that both readers are asked for.
    for (int r = 2; r < 400; ++r)
        third.Cells()->GetCell(r, 0)->SetValue(QStringLiteral("row ") + QString::number(r % 50));
}

// googletest makes a new fixture object for each test, so both members live exactly as long as one
// test. They are built in the order of declaration and destroyed in reverse, io_ last.
class OutsideReadersTest : public ::testing::Test {
private:
    xlswritertest::TWorkbookIOInstalled io_{false};
    xlswritertest::TScreenPpiHeld ppi_;
};

}  // namespace

// The script prints once, at its very end. A defect found by olefile or a record refused by xlrd
// raises before that, so the output stays empty and the first assertion shows the error text
// instead of a row of failed comparisons.
TEST_F(OutsideReadersTest, OlefileAndXlrdReadWhatWasWritten)
{
    if (!pythonHas(QStringLiteral("olefile, xlrd")))
        GTEST_SKIP() << "python3 with olefile and xlrd is not installed";
    ScratchDir dir;
    TXLSFile file;
    buildSample(file);
    const QString path = dir.file(QStringLiteral("sample.xls"));
    file.SaveAs(path);

    QString errors;
    const QString out = QString::fromUtf8(pythonOutput(ReadWithPython, {path}, errors));
    ASSERT_FALSE(out.isEmpty()) << errors.toStdString();
    // One path was passed, so the outer array has one object, at 0.
    const QJsonObject book = QJsonDocument::fromJson(out.toUtf8()).array().at(0).toObject();
    // olefile lists a stream as the list of its path parts, hence a list inside a list for a
    // single stream at the root.
    EXPECT_EQ(book["streams"].toArray(), QJsonArray({QJsonArray({"Workbook"})}));
    const QJsonArray sheets = book["sheets"].toArray();
    // The count is asserted, not just expected, because the checks below index the three sheets.
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0]["name"].toString(), QStringLiteral("Zahlen"));
    EXPECT_EQ(sheets[1]["name"].toString(), QStringLiteral("Verborgen"));
    EXPECT_EQ(sheets[2]["name"].toString(), QStringLiteral("Lang"));
    EXPECT_EQ(sheets[0]["visibility"].toInt(), 0);
    EXPECT_EQ(sheets[1]["visibility"].toInt(), 1);

    // xlrd types: 1 text, 2 number, 3 date, 4 Boolean.
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
        [0,0,2,1.5],[0,1,2,-20],[0,2,2,1e10],
        [1,0,3,"2024-02-29T00:00:00"],[1,1,3,"1900-03-01T00:00:00"],
        [2,0,4,1],[2,1,4,0],
        [3,0,1,"Grüße"],[3,1,1,"Ωmega Ж 中文"],[3,2,1,"plain 8-bit"],
        [4,0,2,3],[4,1,1,"abc"],
        [5,1,1,"merged"],[6,0,1,"rich text"]])").toUtf8()).array();
    // The list is compared as a whole, so a missing cell, an extra one or another order fails as
    // well. The merge covers C6, B7 and C7, and these have no entry of their own.
    EXPECT_EQ(sheets[0]["cells"].toArray(), expected);
    // Characters 1-4 bold (weight 700), then the cell's own font again.
    EXPECT_EQ(QJsonDocument(sheets[0]["runs"].toArray()).toJson(QJsonDocument::Compact),
              QByteArray("[[6,0,[[0,700],[4,400]]]]"));
    // xlrd gives row from, row to, column from, column to with the ends excluded: B6:C7 is rows 5
    // to 6 and columns 1 to 2, so 5, 7, 1, 3.
    EXPECT_EQ(sheets[0]["merged"].toArray(), QJsonArray({QJsonArray({5, 7, 1, 3})}));
    // Widths are in 1/256 of a character and include a margin of 183 units: 20 * 256 + 183 = 5303
    // here and 10 * 256 + 183 = 2743 for column 0.
    EXPECT_EQ(sheets[0]["widths"].toObject()["2"].toInt(), 5303);
    EXPECT_EQ(sheets[0]["widths"].toObject()["0"].toInt(), 2743);
    EXPECT_EQ(sheets[1]["cells"].toArray(), QJsonDocument::fromJson("[[0,0,2,42]]").array());

    const QJsonArray lang = sheets[2]["cells"].toArray();
    ASSERT_EQ(lang.size(), 400);
    EXPECT_EQ(lang[0].toArray()[3].toString(), longText(10000, u'А'));
    EXPECT_EQ(lang[1].toArray()[3].toString(), longText(5000, u'a'));
    EXPECT_EQ(lang[399].toArray()[3].toString(), QStringLiteral("row 49"));
}

// One soffice run converts three files, and what it did is judged by the CSV files it leaves. The
// file with its own password must leave none, while the other two must still be converted in the
// same run.
TEST_F(OutsideReadersTest, LibreOfficeConvertsEverySheetAlsoOfAnEncryptedFile)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ScratchDir dir;
    TXLSFile plain;
    buildSample(plain);
    plain.SaveAs(dir.file(QStringLiteral("plain.xls")));

    // Protected without a password: encrypted with the format's default one.
    TXLSFile locked;
    locked.Workbook()->Protect("");
    locked.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("geheim"));
    locked.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(1, 1)->SetValue(12.25);
    locked.SaveAs(dir.file(QStringLiteral("locked.xls")));

    // Own password.
    TXLSFile own;
    own.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(0, 0)->SetValue(QStringLiteral("x"));
    own.SaveAsProtected(dir.file(QStringLiteral("own.xls")), QStringLiteral("pw"));

    const QString outDir = dir.file(QStringLiteral("csv"));
    QDir().mkpath(outDir);
    QProcess p;
    // The profile directory lies in the scratch directory, so the run neither touches the user's
    // settings nor hands its work to a LibreOffice that is already open. In the filter options 44
    // and 34 are the codes of comma and quote, and the final -1 writes every sheet to a file of
    // its own, named after workbook and sheet.
    p.start(QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("lo")),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
             QStringLiteral("--outdir"), outDir, dir.file(QStringLiteral("plain.xls")),
             dir.file(QStringLiteral("locked.xls")), dir.file(QStringLiteral("own.xls"))});
    // The wait is limited to 300000 ms, five minutes, so a soffice that hangs fails the test
    // instead of blocking it.
    ASSERT_TRUE(p.waitForFinished(300000));
    // A file that cannot be opened gives a marker, not an empty text, so it can be told from an
    // empty sheet. The marker is a single line and fails the size checks below, and the last check
    // asks for it.
    auto csv = [&](const QString &name) {
        QFile f(outDir + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    };
    const QString zahlen = csv(QStringLiteral("plain-Zahlen.csv"));
    QStringList lines = zahlen.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6) << zahlen.toStdString() << QString::fromUtf8(p.readAllStandardError()).toStdString();
    // The used area is three columns wide, A to C, so a row with fewer values still has two
    // commas, as in "1,0," and ",merged,".
    EXPECT_EQ(lines[0], QStringLiteral("1.5,-20,10000000000"));
    // Booleans under the general format, as LibreOffice shows those of xlwt.
    EXPECT_EQ(lines[2], QStringLiteral("1,0,"));
    EXPECT_EQ(lines[3], QStringLiteral("Grüße,Ωmega Ж 中文,plain 8-bit"));
    EXPECT_EQ(lines[4], QStringLiteral("3,abc,"));
    EXPECT_EQ(lines[5], QStringLiteral(",merged,"));
    EXPECT_EQ(csv(QStringLiteral("plain-Verborgen.csv")).trimmed(), QStringLiteral("42"));
    const QStringList lang = csv(QStringLiteral("plain-Lang.csv")).split(QLatin1Char('\n'));
    ASSERT_GE(lang.size(), 400);
    EXPECT_EQ(lang[0], longText(10000, u'А'));
    EXPECT_EQ(lang[399], QStringLiteral("row 49"));

    // The sheet was never renamed, so its file carries the default name Sheet1. Its used area is
    // A1:B2, which puts an empty field after the text and another before 12.25.
    const QStringList locked0 = csv(QStringLiteral("locked-Sheet1.csv")).split(QLatin1Char('\n'));
    ASSERT_GE(locked0.size(), 2) << "an encrypted file with the default password opens without one";
    EXPECT_EQ(locked0[0], QStringLiteral("geheim,"));
    EXPECT_EQ(locked0[1], QStringLiteral(",12.25"));
    EXPECT_EQ(csv(QStringLiteral("own-Sheet1.csv")), QStringLiteral("<missing>")) << "needs its password";
}

// Each NOTE ends with one pad byte after the author: xlrd refuses the whole
// file when there are two.
TEST_F(OutsideReadersTest, XlrdReadsCommentsNextToPictures)
{
    // The script imports both modules, so it needs both even though olefile just checks the
    // container.
    if (!pythonHas(QStringLiteral("olefile, xlrd")))
        GTEST_SKIP() << "python3 with olefile and xlrd is not installed";
    TXLSFile file;
    TSheet &first = *file.Workbook()->Sheets()->GetSheet(0);
    first.Cells()->GetCell(0, 0)->SetValue(1.0);
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QBuffer png;
    png.open(QIODevice::ReadWrite);
    image.save(&png, "PNG");
    // The picture goes to column 2, row 2 of the sheet that also gets a comment, so its drawing
    // holds both kinds of object. The second sheet has a comment and no picture.
    first.Images()->AddFromStream(png, 0, 0, 2, 2);
    first.CellComments()->GetComment(1, 1)->Assign(QStringLiteral("Erste Notiz"), QStringLiteral("Ann"), "", false);
    TSheet &second = *file.Workbook()->Sheets()->Add(QStringLiteral("Zwei"));
    second.CellComments()->GetComment(4, 0)->Assign(QStringLiteral("Ωμέγα"), QStringLiteral("Bo"), "", false);
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("notes.xls"));
    file.SaveAs(path);

    // The notes are printed sheet by sheet, sorted by row and column, so the order of the lines
    // does not depend on the order of the records.
    const char *const script = R"PY(
import sys, olefile, xlrd
olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT).close()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for sh in book.sheets():
    for (r, c), note in sorted(sh.cell_note_map.items()):
        print("%s|%d|%d|%s|%s" % (sh.name, r, c, note.author, note.text))
)PY";
    QString errors;
    const QString out = QString::fromUtf8(pythonOutput(script, {path}, errors));
    ASSERT_FALSE(out.isEmpty()) << errors.toStdString();
    // Without trimmed() the line feed after the last note would give a third, empty entry.
    EXPECT_EQ(out.trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("Sheet1|1|1|Ann|Erste Notiz"), QStringLiteral("Zwei|4|0|Bo|Ωμέγα")}));
}
