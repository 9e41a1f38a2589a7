// The results grid's exports driven through the grid harness: the save-as
// dialog as a user fills it, then the text, XML, rich-text and workbook
// files compared with what they must hold.
#include "tests/harness/gridharness/gridharness.h"

#include "core/headingsU.h"
#include "outside/mingenok.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/run_context.h"
#include "outside/text_measure.h"
#include "shell/advstringgrid_export.h"
#include "shell/printutilities.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"
#include "tests/testsupport/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace {

// Reads a file as UTF-16 with a little-endian byte order mark. A file without the mark gives the
// text "<no BOM>", so the caller's comparison fails and the message shows why.
QString Utf16File(const QString &path)
{
    const QByteArray bytes = testsupport::ScratchDir::read(path);
    if (bytes.size() < 2 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xFE)
        return QStringLiteral("<no BOM>");
    // The two mark bytes are skipped and the rest counted in 16-bit units: a 10-byte file gives 4
    // characters. An odd last byte is dropped by the division. The bytes are taken as they lie in
    // memory, which suits a little-endian machine.
    return QString(reinterpret_cast<const QChar *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// Builds a visible black-on-white heading. The column is the grid's own number, counted from 0,
// while the column texts typed into the dialog count from 1. The tests pass alignment 2 with
// numeric columns and 4 with plot and time line columns.
grid_head_type32 MadeHeading(int16_t column, const QString &caption, int16_t width = 80, uint8_t alignment = 1,
                             bool numeric = false)
{
    grid_head_type32 h;
    h.OriginalColumn = column;
    h.Caption = caption;
    h.Visible = 1;
    h.ScreenWidth = width;
    h.Alignment = alignment;
    h.IsNumeric = numeric ? 1 : 0;
    h.TextColour = clBlack;
    h.BackgroundColour = clWhite;
    return h;
}

// A list of any type whose headings and cells the test makes. Data row 0 is
// the heading row; the cell function fills every other cell.
class TMadeList : public TMVBaseList {
public:
    TMadeList(list_type type, int entries)
        : TMVBaseList(&EntryClassOf<TMVBaseListObject>, 0, true, 1252, 1033, type, 0), type_(type)
    {
        // The capacity is kept at 1 or more, even for a list made with no entries.
        SetCapacity(std::max(entries, 1));
        for (int i = 0; i < entries; ++i)
            Add(CreateEntry<TMVBaseListObject>(this, true));
    }
    list_type Type() const { return type_; }
    // Answers the grid's request for one cell. A column outside the headings gets an untouched
    // default record. Row 0 gets the caption, and other rows go to the cell function, which may
    // change the text, type or value of a record that already has its heading and position filled
    // in. There is no check on the row, so the function must cope with whatever row the grid asks
    // for.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool) override
    {
        drawgrid_data_rec d;
        if (ACol < 0 || ACol >= GridHeadings().Count())
            return d;
        d.heading = GridHeadings().GetHeadingRec(ACol);
        d.Column = ACol;
        d.Row = ARow;
        d.InRange = 1;
        if (ARow == 0)
            d.Text = d.heading.Caption;
        else if (cell)
            cell(ACol, ARow, d);
        return d;
    }
    // Set by the tests after Show has bound the list, so the grid may ask for cells while it is
    // still empty; DrawgridDataRec then returns a cell without text. What the function captures by
    // reference must live as long as the grid may call it.
    std::function<void(int col, int row, drawgrid_data_rec &d)> cell;

private:
    list_type type_;
};

// Every non-empty cell of a workbook as python3-xlrd reads it: its value
// (numbers rounded to 9 places) and its number format.
struct TXlrdBook {
    // Sheet names in workbook order; a sheet's place here is the sheet number in the keys of
    // cells.
    QStringList sheets;
    // Keyed by sheet, row and column, counted from 0; holds the value and then the number format.
    std::map<std::tuple<int, int, int>, std::pair<QString, QString>> cells;
    // What the script wrote to its error stream, or a note that it did not finish. The tests show
    // it as the message when the expected sheets are missing.
    QString error;
    // A cell that is not there gives an empty text, the same as a cell holding an empty text;
    // format() tells the two apart.
    QString value(int sheet, int r, int c) const
    {
        const auto at = cells.find({sheet, r, c});
        return at == cells.end() ? QString() : at->second.first;
    }
    QString format(int sheet, int r, int c) const
    {
        const auto at = cells.find({sheet, r, c});
        return at == cells.end() ? QStringLiteral("<none>") : at->second.second;
    }
};

// Lets Python try the import: the exit code is 0 only if both the interpreter and the module are
// there. A program that cannot be started gives a negative code, so that counts as not installed
// too.
bool XlrdInstalled()
{
    return QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")})
           == 0;
}

// Runs a small Python script over the workbook and takes its answer apart line by line: S lines
// carry a sheet name; C lines carry sheet, row, column, value and format, parted by tabs.
TXlrdBook ReadWithXlrd(const QString &path)
{
    // The formats can be looked up only because the book is opened with formatting_info. Numbers
    // go through repr, so 7 arrives as "7.0" while a text cell "7" arrives as "7"; the expected
    // tables use this to tell numbers from texts. The output is set to UTF-8 because the reader
    // below decodes it as such, whatever the locale.
    static const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "sys.stdout.reconfigure(encoding='utf-8')\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "for n, s in enumerate(b.sheets()):\n"
        "    print('S\\t' + s.name)\n"
        "    for r in range(s.nrows):\n"
        "        for c in range(s.ncols):\n"
        "            cell = s.cell(r, c)\n"
        "            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK): continue\n"
        "            v = repr(round(cell.value, 9)) if cell.ctype == xlrd.XL_CELL_NUMBER else cell.value\n"
        "            f = b.format_map[b.xf_list[s.cell_xf_index(r, c)].format_key].format_str\n"
        "            print('C\\t%d\\t%d\\t%d\\t%s\\t%s' % (n, r, c, v, f))\n");
    TXlrdBook book;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // Two minutes at most. The wait also fails if the interpreter could not be started, and the
    // book then comes back without sheets.
    if (!p.waitForFinished(120000)) {
        book.error = QStringLiteral("xlrd did not finish");
        return book;
    }
    book.error = QString::fromUtf8(p.readAllStandardError());
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        // Empty fields are kept here, so a cell with an empty text still gives six fields and is
        // stored. A value that itself holds a tab gives more than six and is passed over.
        const QStringList f = line.split(u'\t');
        if (f.size() == 2 && f[0] == u"S")
            book.sheets << f[1];
        else if (f.size() == 6 && f[0] == u"C")
            book.cells[{f[1].toInt(), f[2].toInt(), f[3].toInt()}] = {f[4], f[5]};
    }
    return book;
}

// The texts of an RTF file as unrtf shows them in HTML, character
// references made characters again (unrtf writes each UTF-16 unit as one).
QString UnrtfHtml(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), path});
    // An empty text on failure makes the callers' searches fail instead of passing by accident.
    if (!p.waitForFinished(60000))
        return {};
    QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Matches decimal references only. Named ones such as &lt; stay as they are, which is why the
    // tests search for them in that form.
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        // One UTF-16 unit for one reference: U+1F600 comes as 55357 and 56832, and the two units
        // placed side by side form the character again.
        out += QChar(char16_t(m.captured(1).toUInt()));
        from = m.capturedEnd();
    }
    // The text after the last reference, or the whole text if there was none.
    return out + html.mid(from);
}

// The exports run in two steps: GotSaveAsChoices shows the dialog and keeps what was chosen, then
// a SaveTo function writes the file. The second step gets just the grid and a path, so rows,
// columns and separators come from the step before. A test must therefore go through the dialog
// hook before it saves.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both directions are needed: the exports write workbooks, and the tests open them again
        // through TXLSFile.
        InstallXLSWriter();
        InstallXLSReader();
        // Stands in for opening the saved file: the path is recorded and success reported, so no
        // other program starts and the tests can see which files were offered.
        OpenSavedFile = [this](const QString &f) {
            opened.append(f);
            return true;
        };
    }
    // The hook is shared by the whole process, and the lambdas the tests put there refer to their
    // own local variables. Putting the real dialog back keeps a later caller from running a lambda
    // whose variables are gone.
    void TearDown() override { RunSaveAsDialog = [](TSaveAsTxtDlgFeb2012 &d) { return d.ShowModal(); }; }

    // Runs the save-as dialog as a user: name, type, rows and columns texts.
    bool Choose(int format, const QString &name, const QString &rows = {}, const QString &columns = {},
                bool includeHeadings = true)
    {
        // The lambda holds Choose's arguments by reference and is valid only while Choose runs. A
        // test that calls GotSaveAsChoices itself has to set a hook of its own first.
        RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
            d.FileNameEdit->setText(name);
            // The index doubles as the format number: 0 plain text, 1 XML, 2 workbook, 3 rich
            // text.
            d.FileTypeCombo->setCurrentIndex(format);
            d.IncludeHeadingsChk->setChecked(includeHeadings);
            // In Qt, setChecked does not emit clicked, so the click handler is called by hand as a
            // user's click would do.
            d.ChkbxClick(d.IncludeHeadingsChk);
            // An empty argument leaves the dialog's own proposal in place; it does not clear the
            // field.
            if (!rows.isEmpty())
                d.RowsEdit->setText(rows);
            if (!columns.isEmpty())
                d.ColumnsEdit->setText(columns);
            // OK checks the entries and may refuse them, for example an empty file name. The modal
            // result then does not stand for acceptance, and Choose returns false.
            d.BtnOKClick();
            return d.ModalResult();
        };
        return GotSaveAsChoices(win.Grid(), format);
    }

    // Shows a list of the test's own in the harness's grid.
    TMadeList &Show(list_type type, int entries, const QList<grid_head_type32> &headings)
    {
        // The fixture owns the list and the grid gets a bare pointer. The headings go in before
        // the grid is matched to the list, so the grid sees its full set of columns at once.
        made = std::make_unique<TMadeList>(type, entries);
        for (const grid_head_type32 &h : headings)
            made->GridHeadings().AddOne(h);
        win.Grid().MatchGridToListType(type, 0, made.get());
        // Returned so that the test can set the cell function next; cells asked for up to then
        // have no text.
        return *made;
    }

    testsupport::ScratchDir dir;
    // Answers yes to questions, such as whether an existing file may be overwritten, and keeps the
    // notices for the tests to read.
    TRecordingNotifier notes{nbYes};
    // Declared after notes because it refers to it: it is built later and taken down earlier.
    TScopedNotifier scope{notes};
    std::unique_ptr<TMadeList> made;  // outlives the window's grid
    // Three entries, lo, mi and ne, under one header line, "Corpus A". Most tests without a list
    // of their own use it as it stands.
    TGridHarnessWindow win{3, {QStringLiteral("Corpus A")}};
    // Paths offered for opening after a save, in order.
    QStringList opened;
};

// The plain case from end to end. Columns 1-4 as typed are grid columns 0 to 3, so the plot and
// date columns stay out of the file.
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
    // The grid must be back in its normal mode, or it would go on handing out cells as for a file.
    EXPECT_EQ(win.Grid().OutputMode(), 0);
}

// Covers what Choose cannot type: a separator of the user's own, along with a row range that runs
// far past the end.
TEST_F(ExportTest, PlainTextChosenRowsWithoutHeadingsAndATypedSeparator)
{
    const QString target = dir.file(QStringLiteral("rows.txt"));
    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
        d.FileNameEdit->setText(target);
        d.FileTypeCombo->setCurrentIndex(0);
        d.IncludeHeadingsChk->setChecked(false);
        // Row 3 as typed is the second entry, mi, because the headings and the header line are
        // counted before the entries.
        d.RowsEdit->setText(QStringLiteral("3-999999999"));  // cut to the grid
        d.ColumnsEdit->setText(QStringLiteral("2,3"));
        d.SpecifyRadio->setChecked(true);
        // Two characters are typed, yet the expected cells end with a single semicolon. With the
        // headings off, the "Corpus A" line is left out as well.
        d.SpecifyEdit->setText(QStringLiteral(";;"));
        d.BtnOKClick();
        return d.ModalResult();
    };
    ASSERT_TRUE(GotSaveAsChoices(win.Grid(), 0));
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    EXPECT_EQ(Utf16File(target).toStdString(), "mi;2;\r\nne;1;\r\n");
}

// Three ways to end without a file: the dialog refuses the folder, the dialog refuses an empty
// name, and the save finds no row to write.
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
    // The dialog accepts "x" as a row text although it names no row. The lack of rows comes to
    // light in the save, which is why Choose succeeds here.
    ASSERT_TRUE(Choose(0, target, QStringLiteral("x")));
    // Cleared so that the count below covers the save alone.
    notes.notices.clear();
    EXPECT_FALSE(SaveToTXT(win.Grid(), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(notes.notices.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

// Checks the text helpers directly, without a grid or a file.
TEST_F(ExportTest, SafeTexts)
{
    // A lone high surrogate, a control character, a proper surrogate pair and a lone low
    // surrogate. The three bad units are each replaced by one U+FFFD and the pair is kept, so the
    // length stays the same.
    const QString bad = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0x0001)
                        + QString::fromUcs4(U"\U0001F600") + QChar(0xDC00);
    EXPECT_EQ(ExportSafeText(bad), QStringLiteral("a\uFFFDb\uFFFD") + QString::fromUcs4(U"\U0001F600")
                                       + QChar(0xFFFD));
    // The seven characters that Excel forbids in sheet names are dropped, not replaced; the next
    // check covers its limit of 31 characters.
    EXPECT_EQ(SafeSheetName(QStringLiteral("a[b]:c*d?e/f\\g")), "abcdefg");
    EXPECT_EQ(SafeSheetName(QString(40, u'x')).size(), 31);
    // The placeholder becomes page and page count, "2 / 5". With page 0, as in the next check, it
    // is left as typed.
    EXPECT_EQ(ExpandHeaderFooterText(QStringLiteral("p <page number>!"), 2, 5), "p 2 / 5!");
    EXPECT_EQ(ExpandHeaderFooterText(QStringLiteral("p <page number>"), 0, 5), "p <page number>");
    // Date and time placeholders are filled in first, at every place.
    const QString today = ExpandHeaderFooterText(QStringLiteral("<date>"), 1, 1);
    EXPECT_FALSE(today.isEmpty());
    EXPECT_NE(today, "<date>");
    // Both dates are filled in, but only the first page number is; the second placeholder stays in
    // the text.
    EXPECT_EQ(ExpandHeaderFooterText(QStringLiteral("<date>, <date>: <page number> <page number>"), 3, 4),
              today + QStringLiteral(", ") + today + QStringLiteral(": 3 / 4 <page number>"));
}

// With no rows or columns given, the dialog's proposal is used. Captions become element names, and
// "Freq." may keep its full stop because XML names allow one.
TEST_F(ExportTest, Xml)
{
    const QString target = dir.file(QStringLiteral("out.xml"));
    ASSERT_TRUE(Choose(1, target));
    ASSERT_TRUE(SaveToXML(win.Grid(), target));
    const QByteArray xml = testsupport::ScratchDir::read(target);
    EXPECT_TRUE(xml.contains("<header>Corpus A</header>"));
    EXPECT_TRUE(xml.contains("<row>\n        <N>1</N>\n        <Word>lo</Word>\n        <Freq.>3</Freq.>"));
    // The headings were chosen but serve as element names, so there is one record for each of the
    // three entries and none for the heading row.
    EXPECT_EQ(xml.count("<row>"), 3);  // no heading record
    // Skipping ends the test here. The checks above have already counted, so a machine without the
    // tool still tests the content.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    // xmllint returns 0 for a well-formed file; --noout keeps it from printing the document.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), target}), 0);
}

// Looks at the raw RTF first, where colours are table numbers, and then lets unrtf confirm that
// another reader finds the texts.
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
    // One search over two neighbouring cells: the entry number on silver is followed directly by
    // its word on white, so both the colours and the order are fixed.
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

// Reads the workbook back twice, with the library that wrote it and with xlrd, so a mistake shared
// by the library's reader and writer does not go unseen.
TEST_F(ExportTest, Workbook)
{
    const QString target = dir.file(QStringLiteral("out.xls"));
    // Column 5 as typed is left out and 6 is taken. Sheet columns keep their grid numbers, so the
    // dates stand in sheet column 5 and column 4 stays empty.
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1,2,3,4,6")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("out.txt"))));
    TXLSFile back;
    back.OpenFile(target);
    ASSERT_EQ(back.Workbook()->Sheets()->Count(), 1);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    EXPECT_EQ(sheet->Name().toStdString(), "Aligned Texts list");
    // Rows and columns count from 0 here. An absent cell reads as an empty text, as the check on
    // row 6 uses.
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
    // Widths come over in pixels from the grid columns.
    EXPECT_EQ(sheet->Columns()->GetColumn(1)->WidthPx(), 160);
    EXPECT_EQ(sheet->Columns()->GetColumn(2)->WidthPx(), 100);

    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) != 0) {
        GTEST_SKIP() << "python3-xlrd is not installed";
    }
    // Prints one line with fields parted by bars. The frequency must be the number 3.0 with format
    // 0, and the percentage 0.01 % must be stored as 0.0001 with format 0%.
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

// Leaves out columns before and between the chosen ones, to show that the sheet does not close the
// gaps.
TEST_F(ExportTest, WorkbookKeepsGridColumnsAndPercentages)
{
    // The window was made with three entries; Bind must follow so that the grid takes in the new
    // number.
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
    // Entry n stands in sheet row n + 2, below the headings in row 2, so entry 45 is in row 47.
    EXPECT_DOUBLE_EQ(sheet->Cells()->GetCell(47, 3)->Value().AsDouble(), 0.0045);
}

// With totals showing, the workbook gets a block of statistics above the headings. The block is
// made from the ColumnTotals of the headings, not from the total rows the grid displays.
TEST_F(ExportTest, WorkbookStatisticsBlockWithColumnTotals)
{
    // Three divisions: total rows 1 to D + 5 stand under the heading row in
    // the grid; the entries follow from data row D + 6.
    const int D = 3;
    grid_head_type32 freq = MadeHeading(2, QStringLiteral("Freq."), 80, 2, true);
    // Read by position: total 100, two more figures, mean 4.5, standard deviation 2.25, then one
    // percentage for each of the three divisions, 10, 20 and 70. The divisions end up in the sheet
    // as 0.1, 0.2 and 0.7.
    freq.ColumnTotals = {100, 9, 1, 4.5f, 2.25f, 10, 20, 70};
    // Ten data rows: D + 5 = 8 total rows and then 2 entries.
    TMadeList &list = Show(21, D + 5 + 2, {MadeHeading(0, QStringLiteral("N"), 60, 2, true),
                                          MadeHeading(1, QStringLiteral("Word"), 160), freq});
    list.cell = [&](int col, int row, drawgrid_data_rec &d) {
        // Marks the total rows with a text that must not turn up in the workbook; the loop at the
        // end of the test looks for it.
        if (row <= D + 5) {
            d.Text = QStringLiteral("total row");
            return;
        }
        // Data row 9 is entry 1, with the value 7, and row 10 is entry 2, with 14.
        const int entry = row - (D + 5);
        if (col == 0)
            d.Text = QString::number(entry);
        else if (col == 1)
            d.Text = QStringLiteral("entry%1").arg(entry);
        else {
            d.DataType = IntegerCellDataType;
            d.Value = float(entry * 7);
        }
    };
    // The totals must be both computed and showing, and the ruler's division count must match the
    // number of division values in ColumnTotals.
    list.SetColumnTotalsComputed(true);
    win.Grid().SetColumnTotalsShowing(true);
    win.Grid().RulerAndPlotFeatures.ruler_divisions = D;
    const QString target = dir.file(QStringLiteral("totals.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1-3")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));

    TXLSFile back;
    back.OpenFile(target);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    EXPECT_TRUE(sheet->Cells()->GetCell(7, 0)->FontBold());  // the styled gap above the divisions
    EXPECT_TRUE(sheet->Cells()->GetCell(1, 0)->FontBold());
    if (!XlrdInstalled())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const TXlrdBook book = ReadWithXlrd(target);
    ASSERT_EQ(book.sheets.size(), 1) << book.error.toStdString();
    struct Cell { int r, c; const char *value, *format; };
    // Sheet rows: title 1, figures 2 to 6, gap 7, divisions 8 to 10, gap 11, headings 12, entries
    // 13 and 14. Row 15 must be empty, since a ninth total row or a third entry would show up
    // there.
    const Cell cells[] = {
        {1, 0, "Basic statistics", "General"},
        {2, 0, "Total", "General"},       {2, 2, "100.0", "0"},
        {4, 2, "1.0", "0"},               {5, 0, "Mean", "General"},
        {5, 2, "4.5", "0.00"},            {6, 0, "Std.Dev.", "General"},
        {6, 2, "2.25", "0.00"},           {7, 0, "", "<none>"},
        {8, 0, "Division 1 of 3", "General"}, {8, 2, "0.1", "0%"},
        {10, 0, "Division 3 of 3", "General"}, {10, 2, "0.7", "0%"},
        {11, 0, "", "<none>"},            {11, 2, "", "<none>"},
        {12, 0, "N", "General"},          {12, 1, "Word", "General"},
        {13, 0, "1", "General"},          {13, 1, "entry1", "General"},
        {13, 2, "7.0", "0"},              {14, 1, "entry2", "General"},
        {15, 1, "", "<none>"},            {3, 1, "", "<none>"},
    };
    for (const Cell &c : cells) {
        EXPECT_EQ(book.value(0, c.r, c.c).toStdString(), c.value) << c.r << "," << c.c;
        EXPECT_EQ(book.format(0, c.r, c.c).toStdString(), c.format) << c.r << "," << c.c;
    }
    // Goes through the whole book, not just the listed cells, so a total row copied to an
    // unexpected place is found too.
    for (const auto &[key, cell] : book.cells)
        EXPECT_NE(cell.first, QStringLiteral("total row")) << std::get<1>(key) << "," << std::get<2>(key);
}

TEST_F(ExportTest, WorkbookHeadingFormatsPercentagesAndGridColumns)
{
    // Longer than the 32767 characters an Excel cell can hold; the text must be cut, not refused.
    const QString longText(40000, u'x');
    // The chosen columns 4, 6 and 8 are grid columns 3, 5 and 7. The columns between them have
    // captions and texts of their own, so a column let through by mistake would be seen.
    TMadeList &list = Show(21, 2, {MadeHeading(0, QStringLiteral("N")), MadeHeading(1, QStringLiteral("Word")),
                                   MadeHeading(2, QStringLiteral("Other")), MadeHeading(3, QStringLiteral("1990"), 80, 2, true),
                                   MadeHeading(4, QStringLiteral("x")), MadeHeading(5, QStringLiteral("%"), 80, 2, true),
                                   MadeHeading(6, QStringLiteral("y")), MadeHeading(7, QStringLiteral("Long"))});
    list.cell = [&](int col, int row, drawgrid_data_rec &d) {
        switch (col) {
        case 3: d.DataType = IntegerCellDataType; d.Value = float(row * 10); break;
        // The flag marks the value as a percentage: 45 is stored as 0.45 with format 0%.
        case 5: d.DataType = RealCellDataType; d.Value = 45; d.NumberFlag = 1; break;
        case 7: d.Text = row == 1 ? longText : QStringLiteral("short"); break;
        default: d.Text = QStringLiteral("c%1").arg(col); break;
        }
    };
    const QString target = dir.file(QStringLiteral("formats.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("4,6,8")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    // The longest text a cell holds.
    EXPECT_EQ(sheet->Cells()->GetCell(3, 7)->ValueAsString().size(), 32767);
    if (!XlrdInstalled())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const TXlrdBook book = ReadWithXlrd(target);
    ASSERT_FALSE(book.sheets.isEmpty()) << book.error.toStdString();
    struct Cell { int r, c; const char *value, *format; };
    // The heading "1990" arrives without ".0", so it is a text cell, although it carries the
    // number format 0 of its column. The "%" heading has the General format, while its values have
    // 0%.
    const Cell cells[] = {
        {2, 3, "1990", "0"},   {2, 5, "%", "General"}, {2, 7, "Long", "General"},
        {3, 3, "10.0", "0"},   {3, 5, "0.45", "0%"},   {4, 7, "short", "General"},
        {2, 0, "", "<none>"},  {2, 1, "", "<none>"},   {3, 2, "", "<none>"},
        {3, 4, "", "<none>"},  {3, 6, "", "<none>"},
    };
    for (const Cell &c : cells) {
        EXPECT_EQ(book.value(0, c.r, c.c).toStdString(), c.value) << c.r << "," << c.c;
        EXPECT_EQ(book.format(0, c.r, c.c).toStdString(), c.format) << c.r << "," << c.c;
    }
}

// Checks both sides of the break between two sheets, so that no entry is lost or written twice
// there.
TEST_F(ExportTest, WorkbookGoesOnOntoContinuedSheets)
{
    // 65534 - 2 rows a sheet: the heading in row 2 and data rows up to 65529
    // on the first; the rest from row 0 of the next.
    win.List().SetEntries(65540);
    win.Bind();
    const QString target = dir.file(QStringLiteral("long.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1,2")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheets *sheets = back.Workbook()->Sheets();
    ASSERT_EQ(sheets->Count(), 2);
    EXPECT_EQ(sheets->GetSheet(1)->Name(), "Aligned Texts 1 continued");
    auto text = [&](int s, int r, int c) { return sheets->GetSheet(s)->Cells()->GetCell(r, c)->ValueAsString(); };
    // Entry 65529 is the last on the first sheet, in row 65529 + 2 = 65531. Entry 65530 opens the
    // next sheet in row 0, and 65540 lands in row 10.
    EXPECT_EQ(text(0, 65531, 1), THarnessList::WordOf(65529));
    EXPECT_EQ(text(0, 65531, 0), "65529");
    EXPECT_EQ(text(1, 0, 1), THarnessList::WordOf(65530));
    EXPECT_EQ(text(1, 10, 0), "65540");
    EXPECT_EQ(text(1, 11, 0), "");
    EXPECT_EQ(text(1, 2, 1), THarnessList::WordOf(65532));  // no heading row on later sheets
    // Column widths belong to a sheet, so they must be set again on the continued one.
    EXPECT_EQ(sheets->GetSheet(1)->Columns()->GetColumn(1)->WidthPx(), 160);
}

// An .xls sheet has 256 columns, 0 to 255. Grid column 256 starts the second sheet at column 0,
// and column 299 becomes its column 43.
TEST_F(ExportTest, WorkbookPastTheColumnLimit)
{
    QList<grid_head_type32> headings;
    // Column 260 alone is wide, so its width shows whether widths move to the second sheet with
    // their columns.
    for (int c = 0; c < 300; ++c)
        headings << MadeHeading(int16_t(c), QStringLiteral("C%1").arg(c), c == 260 ? 150 : 40);
    TMadeList &list = Show(21, 3, headings);
    // Each text names its own data row and column, so a misplaced cell tells where it came from.
    list.cell = [](int col, int row, drawgrid_data_rec &d) { d.Text = QStringLiteral("r%1c%2").arg(row).arg(col); };
    const QString target = dir.file(QStringLiteral("wide.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1-300")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheets *sheets = back.Workbook()->Sheets();
    ASSERT_EQ(sheets->Count(), 2);
    auto text = [&](int s, int r, int c) { return sheets->GetSheet(s)->Cells()->GetCell(r, c)->ValueAsString(); };
    struct Cell { int sheet, r, c; QString value; };
    // Data row 1 is sheet row 3 on both sheets, and the heading row is repeated on the second
    // sheet, unlike on a sheet that continues the rows.
    const Cell cells[] = {
        {0, 2, 255, "C255"}, {0, 3, 255, "r1c255"}, {1, 2, 0, "C256"},
        {1, 5, 43, "r3c299"}, {1, 2, 44, ""},        {0, 5, 0, "r3c0"},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(text(c.sheet, c.r, c.c), c.value) << c.sheet << ":" << c.r << "," << c.c;
    // Grid column 260 is column 4 of the second sheet. Its neighbour, 40 pixels wide in the grid,
    // comes out at 100, so narrow columns are widened.
    EXPECT_EQ(sheets->GetSheet(1)->Columns()->GetColumn(4)->WidthPx(), 150);
    EXPECT_EQ(sheets->GetSheet(1)->Columns()->GetColumn(5)->WidthPx(), 100);
}

// One time line column becomes several sheet columns: its caption's own, left empty below, and
// then a Hits and Words pair for each period.
TEST_F(ExportTest, WorkbookTimeLineHeadingsStandOverTheirValues)
{
    TMadeList &list = Show(20, 2, {MadeHeading(0, QStringLiteral("N")), MadeHeading(1, QStringLiteral("Word")),
                                   MadeHeading(2, QStringLiteral("Timeline"), 200, 4)});
    // The grid holds the periods for the whole list, and their dates give the headings. The two
    // day numbers lie 730 days apart, so the date texts differ.
    TTimeLineDataRec &overall = win.Grid().OverallTimeLineData;
    overall.period_count = 2;
    overall.period_range = {2451545.0, 2452275.0};
    list.cell = [](int col, int row, drawgrid_data_rec &d) {
        if (col == 2) {
            d.DataType = TimelineCellDataType;
            d.TimelineData.period_count = 2;
            // Pairs of hits and words: row 1 gives 1 and 100, then 2 and 101; row 2 gives 2 and
            // 200, then 3 and 201.
            d.TimelineData.periods.value = {{row, 100 * row}, {row + 1, 100 * row + 1}};
        } else {
            d.Text = QStringLiteral("c%1").arg(col);
        }
    };
    const QString target = dir.file(QStringLiteral("timeline.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1-3")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    if (!XlrdInstalled())
        GTEST_SKIP() << "python3-xlrd is not installed";
    const TXlrdBook book = ReadWithXlrd(target);
    ASSERT_EQ(book.sheets.size(), 1) << book.error.toStdString();
    // The expected dates come from the program's own function, with periods counted from 1. The
    // test is about which date stands over which columns, not about how a date is written.
    const QString date1 = JulianDateStrFromTimelineData(overall, 1), date2 = JulianDateStrFromTimelineData(overall, 2);
    // With equal dates, the checks on row 1 could not notice swapped periods.
    ASSERT_NE(date1, date2);
    struct Cell { int r, c; QString value; };
    // Each date is repeated over both columns of its pair in row 1. Columns 3 and 4 belong to the
    // first period, 5 and 6 to the second, and column 7 must be empty.
    const Cell cells[] = {
        {1, 3, date1}, {1, 4, date1}, {1, 5, date2}, {1, 6, date2}, {1, 2, ""},
        {2, 2, "Timeline"}, {2, 3, "Hits"}, {2, 4, "Words"}, {2, 5, "Hits"}, {2, 6, "Words"},
        {3, 2, ""}, {3, 3, "1.0"}, {3, 4, "100.0"}, {3, 5, "2.0"}, {3, 6, "101.0"},
        {4, 3, "2.0"}, {4, 6, "201.0"}, {3, 7, ""}, {2, 7, ""},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(book.value(0, c.r, c.c), c.value) << c.r << "," << c.c;
    EXPECT_EQ(book.format(0, 3, 3), "0");
}

// A plot list gets a second sheet for its division figures, while the plot column on the first
// sheet keeps its heading and has no values.
TEST_F(ExportTest, WorkbookOfAPlotListKeepsItsDivisionsApart)
{
    TMadeList &list = Show(11, 2, {MadeHeading(0, QStringLiteral("N"), 130), MadeHeading(1, QStringLiteral("Word")),
                                   MadeHeading(2, QStringLiteral("Plot"), 200, 4)});
    list.cell = [](int col, int, drawgrid_data_rec &d) {
        if (col == 2)
            d.DataType = PlotCellDataType;
        else
            d.Text = QStringLiteral("c%1").arg(col);
    };
    win.Grid().RulerAndPlotFeatures.ruler_divisions = 4;
    const QString target = dir.file(QStringLiteral("plot.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1-3")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheets *sheets = back.Workbook()->Sheets();
    ASSERT_EQ(sheets->Count(), 2);
    EXPECT_EQ(sheets->GetSheet(0)->Name(), "KeyWords Plot list");
    EXPECT_EQ(sheets->GetSheet(1)->Name(), "Plot divisions");
    auto text = [&](int s, int r, int c) { return sheets->GetSheet(s)->Cells()->GetCell(r, c)->ValueAsString(); };
    struct Cell { int sheet, r, c; QString value; };
    // On the second sheet, four divisions fill columns 1 to 4, column 5 is a gap and the first
    // plot position follows in column 6.
    const Cell cells[] = {
        {0, 2, 0, "N"}, {0, 2, 2, "Plot"}, {0, 3, 1, "c1"}, {0, 3, 2, ""},
        {1, 2, 0, "Divisions"}, {1, 2, 1, "1/4"}, {1, 2, 4, "4/4"}, {1, 2, 5, ""},
        {1, 2, 6, "First plot position"}, {1, 2, 7, ""}, {1, 3, 0, ""},
    };
    for (const Cell &c : cells)
        EXPECT_EQ(text(c.sheet, c.r, c.c), c.value) << c.sheet << ":" << c.r << "," << c.c;
    // The gap has no text but carries the heading style, so the heading row looks unbroken.
    EXPECT_TRUE(sheets->GetSheet(1)->Cells()->GetCell(2, 5)->FontBold());
    // The first column of the divisions sheet takes the width of the list's N column, 130 pixels.
    EXPECT_EQ(sheets->GetSheet(1)->Columns()->GetColumn(0)->WidthPx(), 130);
}

// This list type has rules of its own: a header text in the sheet, fixed column widths and no
// block of totals.
TEST_F(ExportTest, WorkbookOfTheStatisticsList)
{
    TMadeList &list = Show(19, 2, {MadeHeading(0, QStringLiteral("N")), MadeHeading(1, QStringLiteral("text 1"), 160, 2, true),
                                   MadeHeading(2, QStringLiteral("text 2"), 160, 2, true)});
    list.cell = [](int col, int row, drawgrid_data_rec &d) {
        if (col == 0) {
            d.Text = QStringLiteral("line %1").arg(row);
        } else {
            d.DataType = IntegerCellDataType;
            d.Value = float(row + col);
        }
    };
    list.SetColumnTotalsComputed(true);  // never a statistics block here
    win.Grid().SetColumnTotalsShowing(true);
    win.Grid().RulerAndPlotFeatures.ruler_divisions = 2;
    // Supplies the header text. It must appear in cell 0,0 with its page number placeholder
    // unfilled.
    win.Grid().On_GetPrinterInfo = [](TMVAdvStringGrid *) {
        TMVPrinter_rec info;
        SetHeader(QStringLiteral("Statistics <page number>"), info);
        return info;
    };
    const QString target = dir.file(QStringLiteral("stats.xls"));
    ASSERT_TRUE(Choose(2, target, {}, QStringLiteral("1-3")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), target));
    TXLSFile back;
    back.OpenFile(target);
    TSheet *sheet = back.Workbook()->Sheets()->GetSheet(0);
    auto text = [&](int r, int c) { return sheet->Cells()->GetCell(r, c)->ValueAsString(); };
    EXPECT_EQ(text(0, 0), "Statistics <page number>");
    EXPECT_EQ(sheet->Cells()->GetCell(0, 0)->HAlign(), xlHAlignCenter);
    // With a statistics block, row 1 would hold its title; it is empty, and the headings are in
    // row 2 as usual.
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(2, 1), "text 1");
    EXPECT_EQ(text(3, 0), "line 1");
    // Data row 2, column 2: the cell function gives 2 + 2.
    EXPECT_EQ(text(4, 2), "4");
    // Widths follow the screen's resolution and not the 80 and 160 of the headings: at 96 pixels
    // per inch the first column is 288 wide and the others 72.
    const int ppi = ScreenPixelsPerInch();
    EXPECT_EQ(sheet->Columns()->GetColumn(0)->WidthPx(), 3 * ppi);
    EXPECT_EQ(sheet->Columns()->GetColumn(1)->WidthPx(), ppi * 3 / 4);
    EXPECT_EQ(sheet->Columns()->GetColumn(2)->WidthPx(), ppi * 3 / 4);
}

// Follows text styles and colours through RTF as another reader sees them, for right-to-left text,
// Chinese characters, characters outside the 16-bit range and RTF's own control characters.
TEST_F(ExportTest, RichTextKeepsStylesColoursAndEveryScript)
{
    const QStringList words = {QStringLiteral("\u0643\u062A\u0627\u0628"), QStringLiteral("\u6F22\u5B57"),
                               QString::fromUcs4(U"\U0001D49C\U0001F600"), QStringLiteral("a\\b{c}")};
    grid_head_type32 word = MadeHeading(1, QStringLiteral("Word"), 160);
    // Colour and typeface are set on the heading but must also apply to the cells below it.
    word.TextColour = int32_t(clRed);
    word.TypefaceBits = 2 | 4;  // bold italic
    TMadeList &list = Show(21, int(words.size()), {MadeHeading(0, QStringLiteral("N")), word});
    list.cell = [&](int col, int row, drawgrid_data_rec &d) {
        if (col == 0) {
            d.Text = QString::number(row);
            return;
        }
        // Prefix and suffix are separate runs around the main text and have a colour of their own,
        // which the checks below count.
        d.Prefix = QStringLiteral("<");
        // Data rows start at 1, the word list at 0.
        d.Text = words.at(row - 1);
        d.Suffix = QStringLiteral(">");
    };
    const QString target = dir.file(QStringLiteral("scripts.rtf"));
    ASSERT_TRUE(Choose(3, target, {}, QStringLiteral("1,2")));
    ASSERT_TRUE(SaveToRTF(win.Grid(), target));
    const QByteArray rtf = testsupport::ScratchDir::read(target);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The closing brace must be the last thing in the file, apart from a line end.
    EXPECT_TRUE(rtf.endsWith("}") || rtf.endsWith("}\r\n") || rtf.endsWith("}\n"));
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    const QString html = UnrtfHtml(target);
    // A run as unrtf shows it: its colour, then (through any tags) its
    // background, then its bold and italic text (a tab shows as blanks).
    auto runs = [&](const QString &colour, const QString &background, const QString &text) {
        // The text is escaped so that the backslash and braces of the last word match as plain
        // characters. The three arguments go in with a single arg call, so a percent sign inside
        // the text could not be taken for another place to fill.
        const QRegularExpression run(QStringLiteral("color=\"#%1\">(?:<[^>]*>)*?<span style=\"background:#%2\">"
                                                    "<b><i>%3(?:&nbsp;|\\s)*</i></b>")
                                         .arg(colour, background, QRegularExpression::escape(text)));
        return html.count(run);
    };
    // The main text in its colour with its styles, prefix and suffix in
    // silver, all on white; the heading row on silver.
    for (const QString &w : words)
        EXPECT_EQ(runs(QStringLiteral("ff0000"), QStringLiteral("ffffff"), w), 1) << w.toStdString() << "\n"
                                                                                   << html.toStdString();
    // One prefix for each of the four words; the heading has none.
    EXPECT_EQ(runs(QStringLiteral("c0c0c0"), QStringLiteral("ffffff"), QStringLiteral("&lt;")), words.size());
    EXPECT_EQ(runs(QStringLiteral("ff0000"), QStringLiteral("c0c0c0"), QStringLiteral("Word")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("background:#c0c0c0\">3&nbsp;")));  // column 0 on silver
}

// One cell text that is awkward for XML, RTF and workbooks alike goes through the three exports,
// and each result is read back.
TEST_F(ExportTest, AwkwardCellTextsNeverBreakAFile)
{
    // unrtf drops the character after a \uN escape when more text follows in
    // the same group, so the escaped characters come last here.
    const QString awkward = QStringLiteral("a<&>\"z\\{}") + QChar(0x0001) + QChar(0xD800) + QChar(0xFFFF);
    TMadeList &list = Show(21, 1, {MadeHeading(0, QStringLiteral("N")), MadeHeading(1, QStringLiteral("Word & more"))});
    list.cell = [&](int col, int, drawgrid_data_rec &d) { d.Text = col == 0 ? QStringLiteral("1") : awkward; };
    const QString safe = ExportSafeText(awkward);
    EXPECT_EQ(safe, QStringLiteral("a<&>\"z\\{}\uFFFD\uFFFD\uFFFD"));

    const QString xml = dir.file(QStringLiteral("awkward.xml"));
    ASSERT_TRUE(Choose(1, xml, {}, QStringLiteral("1,2")));
    ASSERT_TRUE(SaveToXML(win.Grid(), xml));
    const QString xmlText = QString::fromUtf8(testsupport::ScratchDir::read(xml));
    // The caption "Word & more" becomes an element name with its two spaces and the ampersand
    // turned into underscores, one for one. The value keeps its characters as entities.
    EXPECT_TRUE(xmlText.contains(QStringLiteral("<Word___more>a&lt;&amp;&gt;&quot;z\\{}\uFFFD\uFFFD\uFFFD</Word___more>")))
        << xmlText.toStdString();

    const QString rtf = dir.file(QStringLiteral("awkward.rtf"));
    ASSERT_TRUE(Choose(3, rtf, {}, QStringLiteral("1,2")));
    ASSERT_TRUE(SaveToRTF(win.Grid(), rtf));

    const QString xls = dir.file(QStringLiteral("awkward.xls"));
    ASSERT_TRUE(Choose(2, xls, {}, QStringLiteral("1,2")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), xls));
    TXLSFile back;
    back.OpenFile(xls);
    // A workbook cell needs no escaping, so it must give back exactly the cleaned text.
    EXPECT_EQ(back.Workbook()->Sheets()->GetSheet(0)->Cells()->GetCell(3, 1)->ValueAsString(), safe);

    // A plain condition instead of a skip, since a skip would also leave out the unrtf check that
    // follows.
    if (!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml}), 0);
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty()) {
        EXPECT_TRUE(UnrtfHtml(rtf).contains(QStringLiteral("a&lt;&amp;&gt;&quot;z\\{}\uFFFD\uFFFD\uFFFD")))
            << UnrtfHtml(rtf).toStdString();
    }
}

// A value below the threshold leaves its cell empty but keeps its separator, so later columns
// would not move.
TEST_F(ExportTest, NumbersBelowTheirThresholdAreEmpty)
{
    grid_head_type32 freq = win.List().GridHeadings().GetHeadingRec(2);
    // Between the frequencies 3 and 2: lo keeps its 3, while mi and ne lose 2 and 1.
    freq.VisibilityThreshold = 2.5f;
    // The changed record has to be put back into the list, and the grid bound again to take it up.
    win.List().GridHeadings().SetHeadingRec(2, freq);
    win.Bind();
    const QString target = dir.file(QStringLiteral("threshold.txt"));
    ASSERT_TRUE(Choose(0, target, {}, QStringLiteral("2,3"), false));
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    EXPECT_EQ(Utf16File(target).toStdString(), "lo\t3\t\r\nmi\t\t\r\nne\t\t\r\n");
}

// The list throws partway through each of the four exports. The user must get one message, the
// target must keep its content, and the grid must be ready for the next export.
TEST_F(ExportTest, AFailingListLeavesTheTargetAsItWas)
{
    struct Case { int format; const char *name; std::function<bool(TMVAdvStringGrid &, const QString &)> save; };
    const Case cases[] = {
        {0, "fail.txt", SaveToTXT}, {1, "fail.xml", SaveToXML}, {3, "fail.rtf", SaveToRTF}, {2, "fail.xls", SaveToXLS},
    };
    for (const Case &c : cases) {
        const QString target = dir.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(Choose(c.format, target, {}, QStringLiteral("1-3")));
        // Written after the dialog has closed, so the dialog found no file to back up; the save
        // alone is answerable for keeping this content.
        dir.write(QString::fromLatin1(c.name), "old");  // as if another program wrote it meanwhile
        win.Grid().On_DataTweak = [](TMVAdvStringGrid *, int, int row, grid_alternatives, bool, drawgrid_data_rec &) {
            if (row == 2)
                throw std::runtime_error("the list went away");
        };
        // Cleared so that the checks below see the notices and opened files of this save alone.
        notes.notices.clear();
        opened.clear();
        EXPECT_FALSE(c.save(win.Grid(), target)) << c.name;
        // Taken away before the next round, whose dialog and save need a working list up to the
        // planned failure.
        win.Grid().On_DataTweak = nullptr;
        EXPECT_EQ(testsupport::ScratchDir::read(target), "old") << c.name;
        ASSERT_EQ(notes.notices.size(), 1) << c.name;
        EXPECT_TRUE(notes.notices.first().text.contains(QStringLiteral("the list went away"))) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name;
        // The grid's export modes must be reset on the way out of a failure too, or the grid would
        // go on behaving as if it were still exporting.
        EXPECT_EQ(win.Grid().OutputMode(), 0);
        EXPECT_FALSE(win.Grid().DoingExcel);
        EXPECT_FALSE(win.Grid().DoingRTF);
        // The filter keeps names that contain the target's name, so a leftover with something
        // added before or after it would appear as a second entry.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QString::fromLatin1(c.name)),
                  QStringList{QString::fromLatin1(c.name)});  // no half-written file left beside it
    }
}

// Unlike the test before, the file is there when the dialog runs, so a backup is made. A failed
// export must take it away again, and a working one must keep it.
TEST_F(ExportTest, AFailedExportOverAnOldFileLeavesTheFolderAsItWas)
{
    struct Case { int format; const char *name; const char *backup; std::function<bool(TMVAdvStringGrid &, const QString &)> save; };
    const Case cases[] = {
        {0, "old.txt", "old.BAK", SaveToTXT}, {1, "old.xml", "old.BAK", SaveToXML},
        {3, "old.rtf", "old.BAK", SaveToRTF}, {2, "old.xls", "old.BAK", SaveToXLS},
    };
    for (const Case &c : cases) {
        // A folder of its own for each case: the check lists the whole folder, and the four cases
        // share the backup name old.BAK.
        testsupport::ScratchDir here;
        const QString target = here.write(QString::fromLatin1(c.name), "the old file");
        // The file exists, so the dialog asks about overwriting and the notifier answers yes.
        ASSERT_TRUE(Choose(c.format, target, {}, QStringLiteral("1-3"))) << c.name;  // overwrite: yes
        win.Grid().On_DataTweak = [](TMVAdvStringGrid *, int, int row, grid_alternatives, bool, drawgrid_data_rec &) {
            if (row == 2)
                throw std::runtime_error("the list went away");
        };
        EXPECT_FALSE(c.save(win.Grid(), target)) << c.name;
        win.Grid().On_DataTweak = nullptr;
        // The old content has to survive the failure under its own name, not just in the backup.
        EXPECT_EQ(testsupport::ScratchDir::read(target), "the old file") << c.name;
        // The backup the dialog made for the export goes with it.
        EXPECT_EQ(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(c.name)})
            << c.name;

        // The next export that works replaces it; the backup keeps the old one.
        ASSERT_TRUE(Choose(c.format, target, {}, QStringLiteral("1-3"))) << c.name;
        // The same choices are made again without the failing hook, which also shows that the
        // failure left nothing in the way.
        EXPECT_TRUE(c.save(win.Grid(), target)) << c.name;
        EXPECT_NE(testsupport::ScratchDir::read(target), "the old file") << c.name;
        // The backup takes the place of the extension: old.txt is kept as old.BAK.
        EXPECT_EQ(testsupport::ScratchDir::read(here.file(QString::fromLatin1(c.backup))), "the old file") << c.name;
    }
}

// The dialog would refuse this folder, so it is given a good name and the save another one. The
// save writes to the path it is passed, and must report the failure itself.
TEST_F(ExportTest, ASaveThatCannotBeWrittenSaysSo)
{
    const QString target = dir.file(QStringLiteral("gone/out.txt"));
    ASSERT_TRUE(Choose(0, dir.file(QStringLiteral("fine.txt"))));
    notes.notices.clear();
    EXPECT_FALSE(SaveToTXT(win.Grid(), target));
    ASSERT_EQ(notes.notices.size(), 1);
    // The notice has to name the full path, so the user knows which file was not written.
    EXPECT_TRUE(notes.notices.first().text.contains(target)) << notes.notices.first().text.toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

// Presses Help and then cancels, so the dialog yields no choices but the request for the topic
// must still reach the window.
TEST_F(ExportTest, HelpAsksForItsTopic)
{
    RunSaveAsDialog = [](TSaveAsTxtDlgFeb2012 &d) {
        d.BtnHelp->click();
        return int(mrCancel);
    };
    EXPECT_FALSE(GotSaveAsChoices(win.Grid(), 0));
    // Lets waiting events run before the recorded topics are read.
    TGridHarnessWindow::Settle();
    EXPECT_EQ(win.HelpTopics, QList<int>{1360});
}

// Runs the dialog twice: the first run changes the settings and accepts, the second just reads
// what a new dialog shows and cancels.
TEST_F(ExportTest, ChoicesStayFromOneSaveToTheNext)
{
    const QString first = dir.file(QStringLiteral("first.txt"));
    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
        d.FileNameEdit->setText(first);
        d.IncludeNumbersChk->setChecked(false);
        d.SeparateThousandsChk->setChecked(false);
        // The handler reacts to the number box by changing the column text; the second dialog is
        // expected to show the result.
        d.ChkbxClick(d.IncludeNumbersChk);
        d.SpecifyRadio->setChecked(true);
        d.SpecifyEdit->setText(QStringLiteral(";"));
        d.BtnOKClick();
        return d.ModalResult();
    };
    ASSERT_TRUE(GotSaveAsChoices(win.Grid(), 0));
    // The thousands setting also reaches the grid, where the export reads numbers from.
    EXPECT_FALSE(win.Grid().separating_thousands);
    QString columns, specify;
    // Both start as true, so the checks below fail if the second hook does not run.
    bool numbers = true, thousands = true;
    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
        columns = d.ColumnsEdit->text();
        specify = d.SpecifyEdit->text();
        numbers = d.IncludeNumbersChk->isChecked();
        thousands = d.SeparateThousandsChk->isChecked();
        return int(mrCancel);
    };
    EXPECT_FALSE(GotSaveAsChoices(win.Grid(), 0));
    EXPECT_FALSE(numbers);
    EXPECT_FALSE(thousands);
    // Without the entry numbers, the first of the six columns drops out of the proposal.
    EXPECT_EQ(columns, "2-6");
    EXPECT_EQ(specify, ";");
}

// First checks the reports of a full export, then stops one from within its own report.
TEST_F(ExportTest, ExportsReportProgressAndStopWhenAsked)
{
    // Grid rows: 0 the header line, 1 the headings, 2 to 4 the entries.
    const QString target = dir.file(QStringLiteral("stopped.txt"));
    ASSERT_TRUE(Choose(0, target, {}, QStringLiteral("1,2")));
    win.StatusReports.clear();
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    // The percentage is the grid row over the five rows: row 1 gives 20 and row 4 gives 80. Row 0,
    // the header line, is not reported.
    EXPECT_EQ(win.StatusReports, (QStringList{QStringLiteral("1 3 2 20%"), QStringLiteral("2 3 2 40%"),
                                              QStringLiteral("3 3 2 60%"), QStringLiteral("4 3 2 80%")}));

    // The user stops while row 3 is reported: the rows before it stay, and
    // the saved file is still offered.
    const auto report = win.Grid().On_StatusbarMessage;
    win.Grid().On_StatusbarMessage = [&](TMVAdvStringGrid *g, int row, int total, const QString &info,
                                         TStatusbarInfoType type) {
        report(g, row, total, info, type);
        // Set during the report for row 3, which is mi. The expected file ends with lo, so the
        // flag takes effect before the reported row is written.
        if (row == 3)
            ProcessRunContext().panic_mode = 2;
    };
    opened.clear();
    ASSERT_TRUE(Choose(0, target, {}, QStringLiteral("1,2")));  // clears the stop flag
    ASSERT_TRUE(SaveToTXT(win.Grid(), target));
    // The flag belongs to the whole process; left set, it would stop exports in later tests.
    ProcessRunContext().panic_mode = 0;
    EXPECT_EQ(Utf16File(target).toStdString(), "Corpus A\r\nN\tWord\t\r\n1\tlo\t\r\n");
    EXPECT_EQ(opened, QStringList{target});
}

// The separator is meant for plain text. If it were added to a field name here, "Word." would
// still be valid XML and xmllint would not object, so the names themselves are checked.
TEST_F(ExportTest, XmlFieldNamesNeverTakeTheSeparator)
{
    const QString target = dir.file(QStringLiteral("dots.xml"));
    RunSaveAsDialog = [&](TSaveAsTxtDlgFeb2012 &d) {
        d.FileNameEdit->setText(target);
        d.FileTypeCombo->setCurrentIndex(1);
        d.ColumnsEdit->setText(QStringLiteral("2"));
        d.SpecifyRadio->setChecked(true);
        d.SpecifyEdit->setText(QStringLiteral("."));  // a character XML names may hold
        d.BtnOKClick();
        return d.ModalResult();
    };
    ASSERT_TRUE(GotSaveAsChoices(win.Grid(), 1));
    ASSERT_TRUE(SaveToXML(win.Grid(), target));
    const QByteArray xml = testsupport::ScratchDir::read(target);
    EXPECT_EQ(xml.count("<Word>"), 3) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<Word>lo</Word>"));
}

// A spreadsheet program opens both files and writes them out as comma-separated text, which is
// compared line by line.
TEST_F(ExportTest, LibreOfficeReadsTheWorkbookAndTheText)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString xls = dir.file(QStringLiteral("calc.xls"));
    ASSERT_TRUE(Choose(2, xls, {}, QStringLiteral("1,2,3,6")));
    ASSERT_TRUE(SaveToXLS(win.Grid(), xls));
    const QString txt = dir.file(QStringLiteral("calc.txt"));
    ASSERT_TRUE(Choose(0, txt, {}, QStringLiteral("1,2,3,6")));
    ASSERT_TRUE(SaveToTXT(win.Grid(), txt));

    // A private profile, so no user's LibreOffice settings are touched.
    const QString profile = QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.file(QStringLiteral("lo"))).toString();
    // Converts one file and returns its lines. Both inputs are called calc, so both results are
    // called calc.csv and each call needs an output folder of its own.
    auto convert = [&](const QString &file, const QStringList &filter, const QString &outDir) {
        QProcess p;
        p.start(soffice, QStringList{profile, QStringLiteral("--headless")} + filter
                             + QStringList{QStringLiteral("--convert-to"),
                                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                                           QStringLiteral("--outdir"), outDir, file});
        // Up to three minutes, since a first start with a new profile can be slow. A timeout fails
        // the test but still reads whatever file is there.
        EXPECT_TRUE(p.waitForFinished(180000));
        QStringList lines;
        const QString csv = QString::fromUtf8(testsupport::ScratchDir::read(outDir + QStringLiteral("/calc.csv")));
        for (QString line : csv.split(u'\n', Qt::SkipEmptyParts)) {
            line.remove(u'\r');
            // Rows are padded with commas to the width of the sheet. Cutting them makes a row of
            // nothing but commas an empty line, which is why the workbook's result starts with two
            // empty lines for rows 0 and 1.
            while (line.endsWith(u','))
                line.chop(1);
            lines << line;
        }
        return lines;
    };
    const QStringList fromXls = convert(xls, {}, dir.file(QStringLiteral("fromxls")));
    // The skipped columns 4 and 5 stay as empty fields between the frequency and the date.
    EXPECT_EQ(fromXls, (QStringList{QString(), QString(), QStringLiteral("N,Word,Freq.,,,Date"),
                                    QStringLiteral("1,lo,3,,,2023-03-16"), QStringLiteral("2,mi,2,,,2023-03-17"),
                                    QStringLiteral("3,ne,1,,,2023-03-18")}))
        << fromXls.join(u'|').toStdString();
    // The plain text read by the spreadsheet's text import: the same cells
    // as the file's lines, tab by tab.
    const QStringList fromTxt = convert(
        txt, {QStringLiteral("--infilter=Text - txt - csv (StarCalc):9,34,65535,1")}, dir.file(QStringLiteral("fromtxt")));
    // Built from the exported file itself: trailing tabs are cut as convert cuts commas, and the
    // other tabs become commas. This works because no cell here holds a comma or a quote.
    QStringList expected;
    for (QString line : Utf16File(txt).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        while (line.endsWith(u'\t'))
            line.chop(1);
        expected << line.replace(u'\t', u',');
    }
    EXPECT_EQ(fromTxt, expected) << fromTxt.join(u'|').toStdString();
}

}  // namespace
