/*
 * Pins the HTML that a sheet exports to, from the byte layout of the whole page down to single
 * style lines and escaped characters. Tests fill cells of one workbook, export the first sheet in
 * memory and compare either the whole page or just its td lines. Some call the style, color and
 * text helpers directly, and the last one saves to disk and has Python's HTML parser read the
 * result back. Code page and screen resolution are global settings that affect the output, so the
 * fixture fixes them before each test and restores them afterwards.
 */
#include "spreadsheet/XLSWriterHTML.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "outside/text_measure.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

class HTMLExportTest : public ::testing::Test {
protected:
    // Code page 1252 decides which characters stay single bytes, and 96 pixels per inch gives the
    // pinned sizes, such as 65 by 18 for a default cell. Each old value must be read before it is
    // overwritten, or TearDown would restore the test's own setting.
    void SetUp() override
    {
        savedCodePage_ = XLSCodePage();
        SetXLSCodePage(1252);
        savedPpi_ = ScreenPixelsPerInch();
        SetScreenPixelsPerInch(96);
    }
    void TearDown() override
    {
        SetXLSCodePage(savedCodePage_);
        SetScreenPixelsPerInch(savedPpi_);
    }

    TSheet &sheet() { return *wbk.Sheets()->GetSheet(0); }
    std::shared_ptr<TCell> cell(int row, int column) { return sheet().Cells()->GetCell(row, column); }
    void put(int row, int column, const QString &text) { cell(row, column)->SetValue(TCellValue(text)); }
    // Runs a fresh export on each call, so a test sees the cell changes made since the previous
    // one.
    QByteArray page()
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        sheet().SaveToStreamAsHTML(buffer);
        return buffer.data();
    }
    // The table cells of the page, one line each.
    static QList<QByteArray> tableCells(const QByteArray &html)
    {
        // Relies on the writer putting each td element on a line of its own. Splitting at the line
        // feed leaves a carriage return at the end, which trimmed() removes so that endsWith
        // checks can match on the closing tag.
        QList<QByteArray> cells;
        for (const QByteArray &line : html.split('\n')) {
            if (line.startsWith("<td"))
                cells << line.trimmed();
        }
        return cells;
    }

    // Constructed before SetUp runs and destroyed after TearDown, so only work done inside a test
    // body sees the fixed settings.
    TWorkbook wbk{1};

private:
    uint32_t savedCodePage_ = 0;
    int savedPpi_ = 96;
};

}  // namespace

TEST_F(HTMLExportTest, DocumentLayout)
{
    put(0, 0, QStringLiteral("x"));
    put(0, 1, QStringLiteral("y"));
    const QByteArray html = page();
    const QByteArray style = CellStyleToCSS(*cell(0, 0));
    // The table width is the sum of its columns, 65 + 65 = 130. Both cells share xl0 because their
    // styles are equal.
    const QByteArray expected = "<html>\r\n<style>\r\n.xl0\r\n {" + style + "}\r\n</style>\r\n"
                                "<table cellpadding=0 cellspacing=0 border=0 width=130 "
                                "style=\"border-collapse:collapse;\">\r\n"
                                "<tr>\r\n"
                                "<td class=\"xl0\" width=65 height=18>x</td>\r\n"
                                "<td class=\"xl0\" width=65 height=18>y</td>\r\n"
                                "</tr>\r\n</table>\r\n</html>";
    EXPECT_EQ(html, expected);
    // The page check above takes its style text from CellStyleToCSS itself, so a change there
    // would go unnoticed without this literal. The empty line after the font size is part of the
    // expected bytes.
    EXPECT_EQ(style, QByteArray("font-family: Arial;\r\nfont-size: 10pt;\r\n\r\nvertical-align:bottom;\r\n"));
}

TEST_F(HTMLExportTest, OneClassPerDistinctStyle)
{
    put(0, 0, QStringLiteral("bold"));
    cell(0, 0)->SetFontBold(true);
    put(0, 1, QStringLiteral("plain"));
    put(0, 2, QStringLiteral("bold too"));
    cell(0, 2)->SetFontBold(true);
    const QList<QByteArray> cells = tableCells(page());
    // An ASSERT rather than an EXPECT, since indexing a shorter list below would be out of range.
    ASSERT_EQ(cells.size(), 3);
    // Classes are numbered in order of first use: bold takes xl0, plain takes xl1, and the second
    // bold cell goes back to xl0.
    EXPECT_TRUE(cells[0].startsWith("<td class=\"xl0\""));
    EXPECT_TRUE(cells[1].startsWith("<td class=\"xl1\""));
    EXPECT_TRUE(cells[2].startsWith("<td class=\"xl0\""));
    // The leading dot occurs only in the style rules, as cells name their class without it, so
    // this counts two rules for three cells.
    EXPECT_EQ(page().count(".xl"), 2);
}

TEST_F(HTMLExportTest, StyleLines)
{
    std::shared_ptr<TCell> c = cell(0, 0);
    c->SetFontName(QStringLiteral("Times New Roman"));
    c->SetFontHeight(12);
    c->SetFontColorIndex(3);  // red in the default palette
    c->SetFontItalic(true);
    c->SetFontUnderline(true);
    c->SetFontStrikeOut(true);
    c->SetHAlign(xlHAlignRight);
    c->SetVAlign(xlVAlignTop);
    c->SetFillPatternBGColorIndex(6);  // yellow
    c->SetBorderStyle(xlBorderTop, bsThick);
    c->SetBorderColorIndex(xlBorderTop, 5);  // blue
    // No color is set for this border, so the expected text has a style and a width for the right
    // side but no color line.
    c->SetBorderStyle(xlBorderRight, bsDashDotDot);
    EXPECT_EQ(CellStyleToCSS(*c), QByteArray("font-family: Times New Roman;\r\n"
                                             "font-size: 12pt;\r\n"
                                             "color: #FF0000;\r\n"
                                             "font-style: italic;\r\n"
                                             "text-decoration: underline;\r\n"
                                             "text-decoration: line-through;\r\n"
                                             "text-align: right;\r\n"
                                             "vertical-align:top;\r\n"
                                             "background-color: #FFFF00;\r\n"
                                             "border-top-style: solid;\r\n"
                                             "border-top-color: #0000FF;\r\n"
                                             "border-top-width: 2;\r\n"
                                             "border-right-style: dotted;\r\n"
                                             "border-right-width: 1;\r\n"));
    // The lowest byte is red: 0x12, 0x34 and 0x56 are read from the low end up, giving #123456.
    EXPECT_EQ(ColorToCSS(0x00563412), QByteArray("#123456"));
}

TEST_F(HTMLExportTest, MergedAreaIsOneCell)
{
    put(0, 0, QStringLiteral("top"));
    // Stretches the exported area to three rows and three columns, so there are cells beside and
    // below the merged block.
    put(2, 2, QStringLiteral("corner"));
    sheet().Ranges()->AddFromA1Ref("A1:B2")->MergeCells();
    sheet().Columns()->GetColumn(1)->SetWidthPx(100);
    const QList<QByteArray> cells = tableCells(page());
    // Row 1: A1 and C1; row 2: C2; row 3: A3, B3, C3.
    ASSERT_EQ(cells.size(), 6);
    // The height is two rows of 18. The two spaces before width are part of the exact match.
    EXPECT_EQ(cells[0], QByteArray("<td class=\"xl0\" colspan=2 rowspan=2  width=166 height=36>top</td>"));
    EXPECT_TRUE(cells[1].contains(" width=65 height=18>&nbsp;</td>"));
}

TEST_F(HTMLExportTest, CellTextAndLinksCannotBreakThePage)
{
    // Blank text becomes a non-breaking space, outer spaces are dropped, and angle brackets turn
    // into underscores while ampersands and quotes are escaped. With code page 1252, é stays the
    // byte E9; characters outside it become decimal references, and the emoji, a surrogate pair in
    // UTF-16, must give one reference, not two.
    const struct {
        QString text;
        QByteArray html;
    } cases[] = {
        {QStringLiteral("  "), "&nbsp;"},
        {QStringLiteral("a<b>"), "a_b_"},
        {QStringLiteral(" a&b \"q\" "), "a&amp;b &quot;q&quot;"},
        {QStringLiteral("caf\u00E9 \u03B1\u4E2D\U0001F600"), "caf\xE9 &#945;&#20013;&#128512;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTMLCellText(c.text), c.html) << c.text.toStdString();

    put(0, 0, QStringLiteral("link"));
    cell(0, 0)->SetHyperlink(QStringLiteral("http://x/?q=\"a\"&b=<c>"));
    put(0, 1, QStringLiteral("js"));
    // The leading space and mixed case check that the script scheme is still recognized; the cell
    // then keeps its text but gets no anchor.
    cell(0, 1)->SetHyperlink(QStringLiteral(" JavaScript:alert(1)"));
    const QList<QByteArray> cells = tableCells(page());
    ASSERT_EQ(cells.size(), 2);
    // Inside the href angle brackets are escaped, unlike in cell text, so the address survives
    // unchanged.
    EXPECT_TRUE(cells[0].endsWith(">"
                                  "<a href=\"http://x/?q=&quot;a&quot;&amp;b=&lt;c&gt;\">link</a></td>"));
    EXPECT_TRUE(cells[1].endsWith(">js</td>"));
}

TEST_F(HTMLExportTest, ErrorCellsShowTheirText)
{
    cell(0, 0)->SetValue(TCellValue::FromError(0x07));
    cell(0, 1)->SetValue(TCellValue::FromError(0x2A));
    const QList<QByteArray> cells = tableCells(page());
    ASSERT_EQ(cells.size(), 2);
    EXPECT_TRUE(cells[0].endsWith(">#DIV/0!</td>")) << cells[0].toStdString();
    EXPECT_TRUE(cells[1].endsWith(">#N/A</td>")) << cells[1].toStdString();
}

TEST_F(HTMLExportTest, FontNamesCannotEndTheStyleBlock)
{
    put(0, 0, QStringLiteral("x"));
    cell(0, 0)->SetFontName(QStringLiteral("Evil;}</style><script>x"));
    const QByteArray html = page();
    // The semicolon, brace and angle brackets are dropped from the name, while the slash stays.
    EXPECT_TRUE(html.contains("font-family: Evil/stylescriptx;\r\n"));
    EXPECT_EQ(html.count("</style>"), 1);
    EXPECT_FALSE(html.contains("<script"));
}

// An outside HTML parser reads back every cell's text and link.
TEST_F(HTMLExportTest, PythonReadsEveryCellAndLinkBack)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    put(0, 0, QStringLiteral("a&b"));
    // If this name leaked out of the style block, the parser would see an extra td and the list of
    // texts would no longer match.
    cell(0, 0)->SetFontName(QStringLiteral("Evil}</style><table><td>"));
    put(0, 1, QStringLiteral("say \"hi\""));
    put(1, 0, QStringLiteral("link"));
    cell(1, 0)->SetHyperlink(QStringLiteral("http://x/?q=\"a\"&b=<c>"));
    put(1, 1, QStringLiteral("\u03B1\u03B2\u4E2D caf\u00E9"));
    put(2, 0, QStringLiteral("js"));
    cell(2, 0)->SetHyperlink(QStringLiteral("javascript:alert(1)"));
    put(2, 1, QStringLiteral("</td></tr></table>"));

    testsupport::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("sheet.html"));
    sheet().SaveAsHTML(file);
    // The file is decoded as cp1252 to match the code page set in SetUp. Character references are
    // converted back, so the collected texts can be compared with what was put in the cells.
    const char *script = R"(
import html.parser, json, sys
class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells, self.links, self.inside = [], [], False
    def handle_starttag(self, tag, attrs):
        if tag == 'td':
            self.cells.append('')
            self.inside = True
        if tag == 'a':
            self.links.append(dict(attrs).get('href'))
    def handle_endtag(self, tag):
        if tag == 'td':
            self.inside = False
    def handle_data(self, data):
        if self.inside:
            self.cells[-1] += data
p = Cells()
p.feed(open(sys.argv[1], encoding='cp1252').read())
print(json.dumps({'cells': p.cells, 'links': p.links}))
)";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // json.dumps writes non-ASCII characters as escapes by default, so the result does not depend
    // on the console encoding of the child process.
    const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    QStringList texts;
    for (const QJsonValue &value : result.value(QStringLiteral("cells")).toArray())
        texts << value.toString();
    // Texts arrive row by row. The last one shows each angle bracket replaced by an underscore, so
    // the closing tags typed into the cell did not end the table.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("a&b"), QStringLiteral("say \"hi\""), QStringLiteral("link"),
                                  QStringLiteral("\u03B1\u03B2\u4E2D caf\u00E9"), QStringLiteral("js"),
                                  QStringLiteral("_/td__/tr__/table_")}));
    const QJsonArray links = result.value(QStringLiteral("links")).toArray();
    // Two cells were given links, but the javascript one is left out.
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].toString(), QStringLiteral("http://x/?q=\"a\"&b=<c>"));
}
