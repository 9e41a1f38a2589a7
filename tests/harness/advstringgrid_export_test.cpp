// The results grid's exports driven through the grid harness: the save-as
// dialog as a user fills it, then the text, XML, rich-text and workbook
// files compared with what they must hold.
#include "tests/harness/gridharness/gridharness.h"

#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "tests/testsupport/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString Utf16File(const QString &path)
{
    const QByteArray bytes = testsupport::ScratchDir::read(path);
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return QStringLiteral("<no BOM>");
    return QString(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallXLSWriter();
        InstallXLSReader();
        OpenSavedFile = [this](const QString &f) {
            opened.append(f);
            return true;
        };
    }
    void TearDown() override { RunSaveAsDialog = [](TSaveAsTxtDlgFeb2012 &d) { return d.ShowModal(); }; }

    // Runs the save-as dialog as a user: name, type, rows and columns texts.
    bool Choose(int format, const QString &name, const QString &rows = {}, const QString &columns = {},
                bool includeHeadings = true)
    {
        RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
            d.FileNameEdit->setText(name);
            d.FileTypeCombo->setCurrentIndex(format);
            d.IncludeHeadingsChk->setChecked(includeHeadings);
            d.ChkbxClick(d.IncludeHeadingsChk);
            if (!rows.isEmpty())
                d.RowsEdit->setText(rows);
            if (!columns.isEmpty())
                d.ColumnsEdit->setText(columns);
            d.BtnOKClick();
            return d.ModalResult();
        };
        return GotSaveAsChoices(win.Grid(), format);
    }

    testsupport::ScratchDir dir;
    TRecordingNotifier notes{nbYes};
    TScopedNotifier scope{notes};
    TGridHarnessWindow win{3, {QStringLiteral("Corpus A")}};
    QStringList opened;
};

TEST_F(ExportTest, PlainText)
{
    const QString target = dir.file(QStringLiteral("out.txt"));
    ASSERT_TRUE(Choose(0, target, {}, QStringLiteral("1-4")));
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    // Header line once, the heading line, then every chosen row; each cell
    // text, the last of a row too, ends with the separator.
    EXPECT_EQ(Utf16File(target).toStdString(),
              "Corpus A\r\nN\tWord\tFreq.\t%\t\r\n1\tlo\t3\t0.01%\t\r\n2\tmi\t2\t0.02%\t\r\n3\tne\t1\t0.03%\t\r\n");
    EXPECT_EQ(opened, QStringList{target});
    EXPECT_EQ(win.Grid().OutputMode(), 0);
}

TEST_F(ExportTest, PlainTextChosenRowsWithoutHeadingsAndATypedSeparator)
{
    const QString target = dir.file(QStringLiteral("rows.txt"));
    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
        d.FileNameEdit->setText(target);
        d.FileTypeCombo->setCurrentIndex(0);
        d.IncludeHeadingsChk->setChecked(false);
        d.RowsEdit->setText(QStringLiteral("3-999999999"));  // cut to the grid
        d.ColumnsEdit->setText(QStringLiteral("2,3"));
        d.SpecifyRadio->setChecked(true);
        d.SpecifyEdit->setText(QStringLiteral(";;"));
        d.BtnOKClick();
        return d.ModalResult();
    };
    ASSERT_TRUE(GotSaveAsChoices(win.Grid(), 0));
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    EXPECT_EQ(Utf16File(target).toStdString(), "mi;2;\r\nne;1;\r\n");
}

TEST_F(ExportTest, NoTargetIsWrittenWhereTheUserCannot)
{
    // A folder that does not exist cannot be written to.
    const QString missing = dir.file(QStringLiteral("no/such/out.txt"));
    EXPECT_FALSE(Choose(0, missing));
    ASSERT_FALSE(notes.notices.isEmpty());
    EXPECT_TRUE(notes.notices.last().text.startsWith(QStringLiteral("Can't write to "))) << notes.notices.last().text.toStdString();
    // An empty name keeps the dialog open: the export is not started.
    notes.notices.clear();
    EXPECT_FALSE(Choose(0, QString()));
    EXPECT_EQ(notes.notices.first().text, ProvideAFilenameOrCancel);
    // Nothing chosen: a message and no file.
    const QString target = dir.file(QStringLiteral("empty.txt"));
    ASSERT_TRUE(Choose(0, target, QStringLiteral("x")));
    notes.notices.clear();
    EXPECT_FALSE(SaveToTXT(win.Grid(), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(notes.notices.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExportTest, SafeTexts)
{
    const QString bad = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0x0001)
                        + QString::fromUcs4(U"\U0001F600") + QChar(0xDC00);
    EXPECT_EQ(ExportSafeText(bad), QStringLiteral("a\uFFFDb\uFFFD") + QString::fromUcs4(U"\U0001F600")
                                       + QChar(0xFFFD));
    EXPECT_EQ(SafeSheetName(QStringLiteral("a[b]:c*d?e/f\\g")), "abcdefg");
    EXPECT_EQ(SafeSheetName(QString(40, u'x')).size(), 31);
    EXPECT_EQ(ExpandHeaderFooterText(QStringLiteral("p <page number>!"), 2, 5), "p 2 / 5!");
    EXPECT_EQ(ExpandHeaderFooterText(QStringLiteral("p <page number>"), 0, 5), "p <page number>");
}

TEST_F(ExportTest, Xml)
{
    const QString target = dir.file(QStringLiteral("out.xml"));
    ASSERT_TRUE(Choose(1, target));
    ASSERT_TRUE(SaveToXML(win.Grid(), target));
    const QByteArray xml = testsupport::ScratchDir::read(target);
    EXPECT_TRUE(xml.contains("<header>Corpus A</header>"));
    EXPECT_TRUE(xml.contains("<row>\n        <N>1</N>\n        <Word>lo</Word>\n        <Freq.>3</Freq.>"));
    EXPECT_EQ(xml.count("<row>"), 3);  // no heading record
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), target}), 0);
}

TEST_F(ExportTest, RichText)
{
    const QString target = dir.file(QStringLiteral("out.rtf"));
    ASSERT_TRUE(Choose(3, target, {}, QStringLiteral("1-4")));
    ASSERT_TRUE(SaveToRTF(win.Grid(), target));
    const QByteArray rtf = testsupport::ScratchDir::read(target);
    // Header line bold on white; heading row and column 0 on silver (colour
    // 3); other cells on white (2).
    EXPECT_TRUE(rtf.contains("\\b \\tab Corpus A\\par"));
    EXPECT_TRUE(rtf.contains("\\highlight3\\cb3 Word\\tab }"));
    EXPECT_TRUE(rtf.contains("\\highlight3\\cb3 1\\tab }{\\f0\\fs18\\cf1\\highlight2\\cb2 lo\\tab }"));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("out.txt"))));  // nothing beside the target
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) {
        GTEST_SKIP() << "unrtf is not installed";
    }
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), target});
    ASSERT_TRUE(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Corpus A")));
    EXPECT_TRUE(text.contains(QStringLiteral("ne"))) << text.toStdString();
}

TEST_F(ExportTest, Workbook)
{
    const QString target = dir.file(QStringLiteral("out.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1,2,3,4,6")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("out.txt"))));
    TXLSFile back;
    back.OpenFile(target);
    ASSERT_EQ(back.Workbook()->Sheets()->Count(), 1);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    EXPECT_EQ(sheet->Name().toStdString(), "Aligned Texts list");
    auto text = [&](int r, int c) { return sheet->Cells()->GetCell(r, c)->ValueAsString().toStdString(); };
    // Headings in row 2, first entry in row 3; header lines never as cells.
    EXPECT_EQ(text(2, 1), "Word");
    EXPECT_EQ(text(3, 1), "lo");
    EXPECT_EQ(text(5, 1), "ne");
    EXPECT_EQ(text(3, 4), "");  // plot cells write nothing
    EXPECT_EQ(text(3, 5), "2023-03-16");
    EXPECT_EQ(text(6, 1), "");
    auto heading = sheet->Cells()->GetCell(2, 1);
    EXPECT_TRUE(heading->FontBold());
    EXPECT_EQ(heading->FillPattern(), xlPatternSolid);
    EXPECT_EQ(heading->FillPatternBGColorIndex(), 19);
    EXPECT_EQ(heading->BorderStyle(xlBorderBottom), bsMedium);
    EXPECT_EQ(heading->HAlign(), xlHAlignCenter);
    EXPECT_EQ(sheet->Columns()->GetColumn(1)->WidthPx(), 160);
    EXPECT_EQ(sheet->Columns()->GetColumn(2)->WidthPx(), 100);

    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) != 0) {
        GTEST_SKIP() << "python3-xlrd is not installed";
    }
    const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "def fmt(r, c): return b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str\n"
        "xf = b.xf_list[s.cell_xf_index(2, 1)]\n"
        "print(s.name, s.cell_value(2, 1), s.cell_value(3, 1), s.cell_value(3, 2), fmt(3, 2),"
        " round(s.cell_value(3, 3), 6), fmt(3, 3), xf.background.pattern_colour_index, sep='|')\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, target});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().toStdString(),
              "Aligned Texts list|Word|lo|3.0|0|0.0001|0%|26")  // library colour 19 is palette entry 26
        << p.readAllStandardError().toStdString();
}

TEST_F(ExportTest, WorkbookKeepsGridColumnsAndPercentages)
{
    win.List().SetEntries(45);
    win.Bind();
    const QString target = dir.file(QStringLiteral("cols.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("4,6")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    // Grid column 3 (the percentages) stays column 3; a percentage cell holds
    // its value / 100 (data row 45 shows 0.45 %).
    EXPECT_EQ(sheet->Cells()->GetCell(2, 3)->ValueAsString(), "%");
    EXPECT_EQ(sheet->Cells()->GetCell(2, 1)->ValueAsString(), "");
    EXPECT_DOUBLE_EQ(sheet->Cells()->GetCell(47, 3)->Value().AsDouble(), 0.0045);
}

}  // namespace
