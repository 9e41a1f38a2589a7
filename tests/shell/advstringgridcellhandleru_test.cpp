// The results grid over a stand-in list: row mapping with header lines,
// cells fetched only as they are painted, busy lists, number and text
// formatting, the geometry of painted cells, headings, merges, hints, saved
// positions, fonts, row heights and styles.
#include "shell/advstringgridcellhandleru.h"

#include "outside/colour_routines.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_mini.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "shell/rtl_and_ltr_painting.h"
#include "shell/tms_style_colours.h"
#include "shell/toolpagesu.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The hint and the help context are derived from the caption and the original column, so a test
// can tell which heading answered: original column 2 with caption "Freq" gives "Freq hint" and
// 102. Alignment 1, the default, starts the text at the left margin.
grid_head_type32 Heading(int16_t original, const QString &caption, int16_t width, uint8_t alignment = 1)
{
    // Fields not set here keep the record's own defaults, so a test that depends on another
    // heading field must set it itself.
    grid_head_type32 h;
    h.OriginalColumn = original;
    h.Caption = caption;
    h.Hint = caption + QStringLiteral(" hint");
    h.HelpContext = 100 + original;
    h.Visible = 1;
    h.ScreenWidth = width;
    h.Alignment = alignment;
    h.TextColour = clBlack;
    h.BackgroundColour = clWhite;
    return h;
}

// A list of plain entries whose cells are made on request and counted.
class TStandInList : public TMVBaseDataClass {
public:
    explicit TStandInList(int entries, list_type type = 21, int headings = 4)
        : TMVBaseDataClass(nullptr, 0, type, true, 1252, 1033, 0)
    {
        GridHeadings().Clear();
        const char *captions[] = {"N", "Word", "Freq", "More"};
        for (int i = 0; i < headings; ++i)
            GridHeadings().AddOne(Heading(int16_t(i), QString::fromLatin1(captions[i % 4]), 80));
        SetEntries(entries);
    }
    void SetEntries(int entries)
    {
        // This must leave the headings alone: the constructor adds them before it calls here, and
        // tests call here later to change the number of entries under the same headings.
        ClearButNotGridHeadings();
        // The capacity asked for is at least 1, even for a list of no entries.
        SetCapacity(std::max(entries, 1));
        for (int i = 0; i < entries; ++i)
            Add(std::make_shared<TMVBaseListObject>(this, true));
    }
    // Row 0 is the heading row and answers with the caption; entry n answers "wn". The cell hook
    // runs last, so it can replace anything set here, and it also runs for row 0, which is why
    // some hooks test ARow before they change the record.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool) override
    {
        // Each request is counted and noted before it is answered, so tests can show both that a
        // painted cell was fetched and that a busy list was not asked at all.
        ++calls;
        asked.insert({ACol, ARow});
        drawgrid_data_rec d;
        d.heading = GridHeadings().GetHeadingRec(ACol);
        d.Column = d.heading.OriginalColumn;
        d.Row = ARow;
        d.Text = ARow == 0 ? d.heading.Caption : QStringLiteral("w%1").arg(ARow);
        if (cell)
            cell(ACol, ARow, d);
        return d;
    }
    int32_t OverallCount() override { return overall; }

    // This counts repeated requests for the same cell too, whereas the set below holds each pair
    // of column and row once. Tests compare it with an earlier reading, since nothing sets it back
    // to 0.
    int calls = 0;
    std::set<std::pair<int, int>> asked;
    // The grid adds this number to its rows: with three header lines, a heading and 10 entries, a
    // value of 1 gives 15 rows and 0 gives 14.
    int overall = 0;
    std::function<void(int, int, drawgrid_data_rec &)> cell;
};

// Handling one event can post others, such as a layout that leads to a repaint, so the queue is
// worked through three times. The widget itself is not used.
void Settle(QWidget &w)
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    Q_UNUSED(w);
}

QImage Render(TMVAdvStringGrid &grid)
{
    // Pending layout has to be done before the image is made, because the image takes its size
    // from the grid and the drawing follows the current scroll position.
    Settle(grid);
    QImage image(grid.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    grid.render(&image);
    return image;
}

// One cell painted on its own, on white.
QImage Cell(TMVAdvStringGrid &grid, int gridRow, int col, QSize size = QSize(200, 30))
{
    // The image starts white, so a pixel the grid does not paint stays white and can be told from
    // a painted one. Many expected positions in the tests are worked out from the default width of
    // 200.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    grid.DrawOneCell(p, QRect(QPoint(0, 0), size), false, gridRow, col);
    return image;
}

// The same cell as the grid's view paints it: its delegate, from the
// model's answers.
QImage ViewCell(TMVAdvStringGrid &grid, int gridRow, int col, bool selected, QSize size = QSize(200, 30))
{
    // Unlike Cell, this one can ask for the selected look, which reaches the delegate through the
    // option's state as it would from a Qt view.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    // The model has neither the fixed rows nor column 0, so both are taken off. With one fixed
    // row, grid row 2 and column 1 become model index (1, 0).
    grid.itemDelegate()->paint(&p, option, grid.model()->index(gridRow - grid.FixedRows(), col - 1));
    return image;
}

// The match is exact in red, green and blue, with alpha ignored. Smoothed glyph edges therefore do
// not match, so this suits filled areas and lines better than text.
bool IsColour(QRgb pixel, TColor colour)
{
    const QColor c = ToQColor(colour);
    return qRed(pixel) == c.red() && qGreen(pixel) == c.green() && qBlue(pixel) == c.blue();
}

int CountColour(const QImage &image, TColor colour, QRect area = QRect())
{
    // A null rectangle stands for the whole image. Both loops run up to and including bottom() and
    // right(), because QRect counts those as its last row and column.
    if (area.isNull())
        area = image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += IsColour(image.pixel(x, y), colour) ? 1 : 0;
    return n;
}

// Columns holding a pixel darker than mid grey.
std::pair<int, int> DarkSpan(const QImage &image)
{
    // Both ends stay -1 when no pixel is dark, which the tests use as the sign that nothing was
    // drawn. The scan of a column stops at its first dark pixel, since one is enough.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// The colours and the busy flag are globals read by the code under test. Each test starts from the
// same values and puts back what it found, so a test may change them without affecting the next
// one.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy has to be taken before the first assignment below, or TearDown would bring back
        // the test colours in place of the earlier ones.
        saved_ = global_colours_and_typefaces;
        global_colours_and_typefaces.plain_background = clWhite;
        global_colours_and_typefaces.fixed_text_colour = clBlack;
        global_colours_and_typefaces.affix_colour = clGreen;
        global_colours_and_typefaces.deleted_text_colour = clRed;
        global_colours_and_typefaces.highlight_background = clYellow;
        Global_Busy_Dont_Show_Data = false;
    }
    void TearDown() override
    {
        global_colours_and_typefaces = saved_;
        Global_Busy_Dont_Show_Data = false;
    }
    colour_and_typeface_rec saved_;
};

TEST_F(GridTest, HeaderLinesAndRowMapping)
{
    TStandInList list(10);
    list.overall = 1;
    TMVAdvStringGrid grid;
    grid.SetHeaderStrings({QStringLiteral("line A"), QStringLiteral("line B"), QStringLiteral("line C")});
    // The header strings are set before the list is bound. The three lines and the heading row
    // make four fixed rows, and the nonzero overall count adds one more row to the ten entries.
    grid.MatchGridToListType(21, 0, &list);
    EXPECT_EQ(grid.FixedRows(), 4);
    EXPECT_EQ(grid.RowCount(), 3 + 1 + 10 + 1);
    for (int r = 0; r < 3; ++r) {
        // Header lines have negative data rows counted from the top: grid rows 0, 1 and 2 give -1,
        // -2 and -3. Grid row 3, the heading, gives 0 and grid row 4, the first entry, gives 1.
        EXPECT_EQ(grid.GridRowToDataRow(r), -(r + 1));
        const drawgrid_data_rec line = grid.HeaderStringRowRec(1, grid.GridRowToDataRow(r));
        EXPECT_EQ(line.Text, grid.header_strings[r]);
        // Colours are in blue, green, red order, so this value is full blue and full green with no
        // red: aqua, not yellow.
        EXPECT_EQ(line.heading.BackgroundColour, 0xFFFF00);
        // A line's text is given for column 1 alone; the other columns of that row answer with
        // empty text.
        EXPECT_TRUE(grid.HeaderStringRowRec(2, grid.GridRowToDataRow(r)).Text.isEmpty());
    }
    EXPECT_EQ(grid.GridRowToDataRow(3), 0);
    EXPECT_EQ(grid.GridRowToDataRow(4), 1);
    EXPECT_TRUE(grid.IsHeaderStringRow(2));
    EXPECT_TRUE(grid.IsFixedOrHeaderRow(3));
    EXPECT_FALSE(grid.IsFixedOrHeaderRow(4));

    // The first entry is list row 0 for every event, lines or none.
    grid.SelectACell(1, 4);
    EXPECT_EQ(grid.RowToMVBaseListRow(), 0);
    // The argument true takes the lines away, and false brings them back. Without them the first
    // entry moves from grid row 4 to grid row 1, yet it must still be list row 0.
    grid.ShowOrHideHeaderStrings(true);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.RowCount(), 1 + 10 + 1);
    grid.SelectACell(1, 1);
    EXPECT_EQ(grid.RowToMVBaseListRow(), 0);
    grid.ShowOrHideHeaderStrings(false);
    EXPECT_EQ(grid.FixedRows(), 4);
    EXPECT_EQ(grid.RowCount(), 15);
    // Rebinding keeps the lines and counts them.
    list.overall = 0;
    grid.MatchGridToListType(21, 0, &list);
    EXPECT_EQ(grid.RowCount(), 3 + 0 + 10 + 1);
    EXPECT_EQ(grid.FixedRows(), 4);
}

// The list is far longer than the window, so fetching cells that are not in view would show at
// once in the number of calls and in the rows asked for.
TEST_F(GridTest, PaintsOnlyWhatShowsAndKeepsFixedPartsInView)
{
    TStandInList list(200000);
    TMVAdvStringGrid grid;
    grid.resize(500, 300);
    grid.MatchGridToListType(21, 0, &list);
    grid.show();
    Render(grid);
    // The 2 allows for a partly visible row and for rounding down. If a row were 20 pixels high, a
    // height of 300 would give 15 + 2 = 17 rows.
    const int visibleRows = 300 / grid.RowHeights(grid.FixedRows()) + 2;
    EXPECT_GT(list.calls, 0);
    // The factor 2 lets each visible cell be asked for twice during painting, so the test does not
    // depend on exactly one request for each cell.
    EXPECT_LE(list.calls, 2 * visibleRows * grid.ColCount());
    int highest = 0;
    for (auto [c, r] : list.asked)
        highest = std::max(highest, r);
    EXPECT_LE(highest, visibleRows);

    // What was asked for at the top is forgotten first, so the sets below describe the scrolled
    // position and nothing earlier.
    list.asked.clear();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    Render(grid);
    std::set<int> rows, cols;
    for (auto [c, r] : list.asked) {
        rows.insert(r);
        cols.insert(c);
    }
    EXPECT_TRUE(rows.count(200000)) << "last entry shown";
    EXPECT_TRUE(rows.count(0)) << "heading row stays in view";
    EXPECT_TRUE(list.asked.count({0, 200000})) << "column 0 stays in view";
    // The additional row is the heading, row 0, which is fetched along with the entries at the end
    // of the list.
    EXPECT_LE(int(rows.size()), visibleRows + 1);
    // The model holds nothing: it asks the list again for every answer.
    const int before = list.calls;
    // Model row 0 is the first entry, so model row 5 is entry 6 and its text is "w6".
    EXPECT_EQ(grid.model()->data(grid.model()->index(5, 1)).toString(), QStringLiteral("w6"));
    list.cell = [](int, int, drawgrid_data_rec &d) { d.Text = QStringLiteral("changed"); };
    EXPECT_EQ(grid.model()->data(grid.model()->index(5, 1)).toString(), QStringLiteral("changed"));
    // Two data() calls cost exactly two requests to the list. A cache in the model would give a
    // smaller number here and would also have returned the old text above.
    EXPECT_EQ(list.calls, before + 2);
}

TEST_F(GridTest, BusyListsPaintBlankAndDataTweakGetsTheRecordsColumn)
{
    TStandInList list(5);
    // The heading at position 2 now says that its original column is 7, so the two numbers differ
    // and the test can tell which of them the event receives.
    list.GridHeadings().Items(2).data.OriginalColumn = 7;
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    int tweakedColumn = -1;
    // The event runs after the list has filled the record: the suffix it adds joins the list's
    // text to make "w1!". It receives the record's column, 7, rather than the 2 that was asked
    // for.
    grid.On_DataTweak = [&](TMVAdvStringGrid *, int ACol, int, grid_alternatives, bool, drawgrid_data_rec &d) {
        tweakedColumn = ACol;
        d.Suffix = QStringLiteral("!");
    };
    drawgrid_data_rec d = grid.GetADrawgridDataRec(2, 1, false);
    EXPECT_EQ(tweakedColumn, 7);
    EXPECT_EQ(d.Text + d.Suffix, QStringLiteral("w1!"));

    // The list must not be asked at all while busy, so the count is compared as well as the text.
    // The global flag and the list's own busy state are tried one after the other, as either is
    // enough to stop the request.
    const int before = list.calls;
    Global_Busy_Dont_Show_Data = true;
    d = grid.GetADrawgridDataRec(2, 1, false);
    EXPECT_TRUE(d.Text.isEmpty());
    EXPECT_EQ(list.calls, before);
    EXPECT_EQ(CountColour(Cell(grid, 2, 1), clBlack), 0);
    Global_Busy_Dont_Show_Data = false;
    list.SetListBusy(true);
    EXPECT_TRUE(grid.GetADrawgridDataRec(2, 1, false).Text.isEmpty());
    EXPECT_EQ(list.calls, before);
    list.SetListBusy(false);

    // No list bound: nothing painted, no selection.
    TMVAdvStringGrid empty;
    EXPECT_TRUE(empty.GetSelectedRowsAsList()->IsEmpty());
    // An unbound grid leaves all 200 * 30 = 6000 pixels white instead of failing for want of a
    // list.
    EXPECT_EQ(CountColour(Cell(empty, 1, 1), clWhite), 200 * 30);
}

TEST_F(GridTest, FileNameListWithTooManyHeadingsShowsTheStandardCount)
{
    // Twelve headings are supplied for list type 17, but the number of columns has to be the
    // standard count for that type, not the number of headings.
    TStandInList list(3, 17, 12);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(17, 0, &list);
    EXPECT_EQ(grid.ColCount(), OfficialStandardNOfHeaders(17));
}

// A cell record of a data type and value, as a list gives it to be formatted.
drawgrid_data_rec CellOfType(uint8_t type, float value)
{
    drawgrid_data_rec d;
    d.DataType = type;
    d.Value = value;
    return d;
}

// Plain cells are painted from Qt's roles alone; the others by the
// grid's own painter. Either way the pixels are those DrawOneCell gives,
// which printing and copying use.
struct TCellPaintCase {
    const char *name;
    // True means that GridOwnPaintingRole must answer false for the cell. The test checks this as
    // well as the pixels, so a cell taking the wrong route fails even if it looks right.
    bool plain;
    // This is applied after the text has been set to "MMMM word", so a case changes just the
    // fields it is about and may replace or clear the text.
    std::function<void(drawgrid_data_rec &)> make;
};

// A text colour on its own can be painted from the roles, but the same kind of colour with
// ColourWanted set needs the grid's painter. Both background flags stay on the plain route. A new
// painting feature needs a case here to keep the two routes equal.
std::vector<TCellPaintCase> CellPaintCases()
{
    return {
        {"left", true, [](drawgrid_data_rec &d) { d.heading.Alignment = 1; }},
        {"centred", true, [](drawgrid_data_rec &d) { d.heading.Alignment = 0; }},
        {"right", true, [](drawgrid_data_rec &d) { d.heading.Alignment = 2; }},
        {"on the decimal point", true,
         [](drawgrid_data_rec &d) {
             d.heading.Alignment = 3;
             d.DataType = RealCellDataType;
             d.Value = 1234.5f;
             d.heading.DecimalPlaces = 2;
         }},
        {"alignment 5", true, [](drawgrid_data_rec &d) { d.heading.Alignment = 5; }},
        {"every style bit", true, [](drawgrid_data_rec &d) { d.heading.TypefaceBits = 2 | 4 | 8 | 16; }},
        {"own background", true,
         [](drawgrid_data_rec &d) {
             d.heading.HasBackground = 1;
             d.heading.BackgroundColour = clAqua;
         }},
        {"background wanted", true,
         [](drawgrid_data_rec &d) {
             d.heading.BackgroundWanted = 1;
             d.heading.BackgroundColour = clYellow;
         }},
        {"coloured text", true, [](drawgrid_data_rec &d) { d.heading.TextColour = clBlue; }},
        {"deleted", true, [](drawgrid_data_rec &d) { d.Deleted = 1; }},
        {"joined elsewhere", true, [](drawgrid_data_rec &d) { d.JoinedElsewhere = 1; }},
        {"number below its threshold", true,
         [](drawgrid_data_rec &d) {
             // The value 3 is below the threshold of 5, so the formatted text is empty, and the
             // plain route has to show an empty cell as well.
             d.DataType = IntegerCellDataType;
             d.Value = 3;
             d.heading.VisibilityThreshold = 5;
         }},
        {"date", true,
         [](drawgrid_data_rec &d) {
             d.DataType = DateCellDataType;
             d.JulianDate = 2450000;
         }},
        {"longer than the cell and than painting goes", true,
         [](drawgrid_data_rec &d) { d.Text = QString(9000, QLatin1Char('W')); }},
        {"empty", true, [](drawgrid_data_rec &d) { d.Text.clear(); }},
        {"prefix and suffix", false,
         [](drawgrid_data_rec &d) {
             d.Prefix = QStringLiteral("<");
             d.Suffix = QStringLiteral(">");
         }},
        {"right to left", false, [](drawgrid_data_rec &d) { d.Text = QStringLiteral("\u05e9\u05dc\u05d5\u05dd"); }},
        {"mixed directions", false,
         [](drawgrid_data_rec &d) { d.Text = QStringLiteral("abc \u05e9\u05dc\u05d5\u05dd def"); }},
        {"wrapped", false, [](drawgrid_data_rec &d) { d.heading.WrapText = 1; }},
        {"colour wanted", false,
         [](drawgrid_data_rec &d) {
             // Compare the "coloured text" case above: it is this flag that moves the cell to the
             // grid's own painter, not the colour itself.
             d.heading.ColourWanted = 1;
             d.heading.TextColour = clGreen;
         }},
        {"plot", false,
         [](drawgrid_data_rec &d) {
             d.DataType = PlotCellDataType;
             d.PlotLength = 100;
             // Marks at 20 and 70 of 100 fall at x = 40 and x = 140 in the default cell, 200
             // pixels wide.
             d.PlotData.value = {TV2GeneralPlotDataRec{20, {}}, TV2GeneralPlotDataRec{70, {}}};
         }},
        {"concordance line", false, [](drawgrid_data_rec &d) { d.heading.Alignment = 6; }},
        {"not drawn", false, [](drawgrid_data_rec &d) { d.heading.Alignment = 4; }},
    };
}

TEST_F(GridTest, DecimalFormatItFollowsTheRecord)
{
    TMVAdvStringGrid grid;
    struct Case {
        drawgrid_data_rec d;
        int row;
        QString expected;
    };
    std::vector<Case> cases;
    {
        // A number below the visibility threshold gives no text at all: 3 is less than 5, so the
        // expected string is empty, not "3".
        drawgrid_data_rec d = CellOfType(1, 3);
        d.heading.VisibilityThreshold = 5;
        cases.push_back({d, 1, QString()});
    }
    {
        // 1234.5 has an exact float value, so the expected text tests the thousands comma and the
        // padding to two decimals without any doubt about rounding.
        drawgrid_data_rec d = CellOfType(2, 1234.5f);
        d.heading.DecimalPlaces = 2;
        cases.push_back({d, 1, QStringLiteral("1,234.50")});
    }
    {
        drawgrid_data_rec d = CellOfType(2, 12.24f);
        d.heading.DecimalPlaces = 1;
        // This flag adds the percent sign. The value is not multiplied by 100: 12.24 with one
        // decimal becomes "12.2%".
        d.NumberFlag = 1;
        cases.push_back({d, 1, QStringLiteral("12.2%")});
    }
    {
        drawgrid_data_rec d = CellOfType(1, 5);
        d.heading.DecimalPlaces = 200;  // out of range: limited
        cases.push_back({d, 1, QStringLiteral("5.000000000000000")});
    }
    cases.push_back({CellOfType(4, 0), 1, QStringLiteral("??")});
    // Types 3 and 5 have no number to show, so a bracketed label takes the place of the text. For
    // type 3 this changes when the text is meant for the status bar, as a later test shows.
    cases.push_back({CellOfType(3, 0), 1, QStringLiteral("(") + QString(MVPLotData) + QStringLiteral(")")});
    cases.push_back({CellOfType(5, 0), 1, QStringLiteral("(") + QString(MVTimeLineData) + QStringLiteral(")")});
    {
        drawgrid_data_rec d = CellOfType(9, 0);  // unknown type: left alone
        d.Text = QStringLiteral("keep");
        cases.push_back({d, 1, QStringLiteral("keep")});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        // DecimalFormatIt writes into the record it is given, so each case is formatted in a copy.
        drawgrid_data_rec d = cases[i].d;
        grid.DecimalFormatIt(d, 1, cases[i].row);
        EXPECT_EQ(d.Text, cases[i].expected) << "case " << i;
    }
    // Thousands are left out for a workbook.
    drawgrid_data_rec excel = CellOfType(1, 1234567);
    // This is a setting of the grid, not of the record, so it is turned off again afterwards. With
    // it off, 1234567 would have its thousands separated, as in the 1,234.50 case above.
    grid.DoingExcel = true;
    grid.DecimalFormatIt(excel, 1, 1);
    EXPECT_EQ(excel.Text, QStringLiteral("1234567"));
    grid.DoingExcel = false;
}

// Turkish tells the two cases apart: its capital of i keeps the dot (U+0130), whereas most
// languages would give a plain I. The first letter of the result thus shows that the grid's
// language was used.
TEST_F(GridTest, DecimalFormatItSetsLetterCaseInTheGridsLanguage)
{
    TMVAdvStringGrid grid;
    drawgrid_data_rec text = CellOfType(0, 0);
    text.Text = QStringLiteral("istanbul");
    text.heading.CaseSettable = 1;
    // Letter case 0 asks for capitals, and it is applied here with CaseSettable switched on. A
    // value with no known meaning, such as 77 further down, leaves the text as it was.
    text.heading.LetterCase = 0;
    fixed_lang_details_rec32 turkish;
    turkish.LCID = 1055;
    grid.SetLanguage(turkish);
    drawgrid_data_rec upper = text;
    grid.DecimalFormatIt(upper, 1, 1);
    EXPECT_EQ(upper.Text, QStringLiteral("\u0130STANBUL"));
    drawgrid_data_rec heading = text;
    grid.DecimalFormatIt(heading, 1, 0);
    EXPECT_EQ(heading.Text, QStringLiteral("istanbul")) << "the heading row keeps its case";
    drawgrid_data_rec odd = text;
    odd.heading.LetterCase = 77;
    grid.DecimalFormatIt(odd, 1, 1);
    EXPECT_EQ(odd.Text, QStringLiteral("istanbul"));
}

TEST_F(GridTest, DecimalFormatItCentresAHeadingOfAlignment5)
{
    TMVAdvStringGrid grid;
    drawgrid_data_rec centred = CellOfType(0, 0);
    // In an entry row alignment 5 starts at the left margin, as TextStartsWhereItsAlignmentSays
    // shows. In row 0 the record itself is changed to alignment 0, so whatever draws it later sees
    // an ordinary centred heading.
    centred.heading.Alignment = 5;
    grid.DecimalFormatIt(centred, 1, 0);
    EXPECT_EQ(centred.heading.Alignment, 0);
}

TEST_F(GridTest, DecimalFormatItTakesPlotTextForTheStatusBarFromTheEvent)
{
    TMVAdvStringGrid grid;
    // With this set, the text of a plot comes from the event instead of the bracketed label. The
    // event receives the plot's own array, so two marks give "2 marks".
    grid.DataIsForStatusbar = true;
    grid.On_GetPlotDataAsString = [](TMVAdvStringGrid *, const TGeneralPlotArray &p) {
        return QStringLiteral("%1 marks").arg(p.size());
    };
    drawgrid_data_rec plot = CellOfType(3, 0);
    plot.PlotData.value = {TV2GeneralPlotDataRec{5, {}}, TV2GeneralPlotDataRec{9, {}}};
    grid.DecimalFormatIt(plot, 1, 1);
    EXPECT_EQ(plot.Text, QStringLiteral("2 marks"));
}

TEST_F(GridTest, TheViewPaintsFromTheModelWhatTheGridsPainterDraws)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    // SetUp gives these two fields no value of its own, so they are set here; TearDown restores
    // the whole record and so undoes them too.
    global_colours_and_typefaces.special_colour = clFuchsia;
    global_colours_and_typefaces.deleted_style = 16;
    const std::vector<TCellPaintCase> cases = CellPaintCases();
    // All cases are run twice, without and with the special colour, because that setting of the
    // grid must affect both painting routes in the same way.
    for (bool special : {false, true}) {
        grid._SpecialColourOrFontWanted = special;
        for (const TCellPaintCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (special ? ", special colour" : ""));
            list.cell = [&](int, int ARow, drawgrid_data_rec &d) {
                // Row 0 is left alone, so the case changes entry cells and the heading keeps the
                // list's own answer.
                if (ARow < 1)
                    return;
                d.Text = QStringLiteral("MMMM word");
                c.make(d);
            };
            const QModelIndex index = grid.model()->index(1, 0);
            EXPECT_EQ(index.data(TMVAdvStringGrid::GridOwnPaintingRole).toBool(), !c.plain);
            const QImage drawn = Cell(grid, 2, 1);
            // The images are compared pixel by pixel with no tolerance. A shift of one pixel or a
            // slightly different shade on either route is a failure.
            EXPECT_EQ(ViewCell(grid, 2, 1, false), drawn);
            QImage selected(200, 30, QImage::Format_RGB32);
            selected.fill(Qt::white);
            {
                QPainter p(&selected);
                // Cell passes false for selected, so the selected look has to be drawn here by a
                // direct call.
                grid.DrawOneCell(p, QRect(0, 0, 200, 30), true, 2, 1);
            }
            EXPECT_EQ(ViewCell(grid, 2, 1, true), selected);
        }
    }
    // The comparison is of painted text, not of two blank cells.
    grid._SpecialColourOrFontWanted = false;
    // Setting a new hook also drops the one from the loop, which refers to the loop variable and
    // must not run after the loop has ended.
    list.cell = [](int, int, drawgrid_data_rec &d) { d.Text = QStringLiteral("MMMM"); };
    EXPECT_GE(DarkSpan(ViewCell(grid, 2, 1, false)).first, 0);
}

TEST_F(GridTest, TextStartsWhereItsAlignmentSays)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    const int m = QFontMetrics(grid.font()).horizontalAdvance(QLatin1Char('I'));
    const int w = QFontMetrics(grid.font()).horizontalAdvance(QStringLiteral("MMMM"));
    // The expected positions allow 3 pixels for the space around glyphs. If the text were 60 wide,
    // centring would start it at (200 - 60) / 2 = 70. Alignment 3 ends at the right margin here
    // because the text has no decimal point, and alignment 4 draws nothing.
    for (uint8_t alignment : {0, 1, 2, 3, 5, 4, 200}) {
        list.cell = [&](int, int, drawgrid_data_rec &d) {
            d.Text = QStringLiteral("MMMM");
            d.heading.Alignment = alignment;
        };
        const auto [first, last] = DarkSpan(Cell(grid, 2, 1));
        switch (alignment) {
        case 0: EXPECT_NEAR(first, (200 - w) / 2, 3); break;
        case 2:
        case 3: EXPECT_NEAR(last, 200 - m, 3) << int(alignment); break;
        case 4: EXPECT_EQ(first, -1); break;
        default: EXPECT_NEAR(first, m, 3) << int(alignment); break;  // 1, 5 and unknown values
        }
    }
}

TEST_F(GridTest, SortTriangleIndicatorBoxesDeletedAndAffixes)
{
    TStandInList list(3);
    // Column 1 alone is the main sort column, so its heading must show the triangle and the
    // heading of column 2 must not.
    list.GridHeadings().SetMainSortColumn(1, true);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    const QImage heading = Cell(grid, 0, 1, QSize(120, 30));
    // Corner 10 px left of the right edge, 5 px above the bottom.
    EXPECT_GT(CountColour(heading, clRed, QRect(120 - 10 - 4, 30 - 5 - 7, 9, 8)), 5);
    EXPECT_EQ(CountColour(heading, clRed, QRect(0, 0, 90, 30)), 0);
    EXPECT_EQ(CountColour(Cell(grid, 0, 2, QSize(120, 30)), clRed), 0) << "unsorted column";

    list.cell = [](int ACol, int, drawgrid_data_rec &d) {
        if (ACol == 0) {
            // The text is cleared so that no glyph can cover the boxes that are probed below. All
            // three flags are set at once to show how the boxes line up.
            d.Text.clear();
            d.Matched = 1;
            d.HasJoined = 1;
            d.Marking = 1;
        }
    };
    const QImage boxes = Cell(grid, 1, 0, QSize(80, 24));
    // The boxes are spaced by the width of an i in the fixed font. If that were 4 pixels, they
    // would be probed at x = 0, 4 and 8, and no purple could appear from x = 17 onwards.
    const int wi = QFontMetrics(grid.FixedFont()).horizontalAdvance(QLatin1Char('i'));
    EXPECT_TRUE(IsColour(boxes.pixel(0, 5), clBlue));
    EXPECT_TRUE(IsColour(boxes.pixel(wi, 5), clRed));
    EXPECT_TRUE(IsColour(boxes.pixel(2 * wi, 5), clPurple));
    EXPECT_EQ(CountColour(boxes, clPurple, QRect(4 * wi + 1, 0, 80 - 4 * wi - 1, 24)), 0);

    list.cell = [](int, int, drawgrid_data_rec &d) {
        d.Prefix = QStringLiteral("##");
        d.Text = QStringLiteral("MMMM");
        d.Deleted = 1;
    };
    const QImage deleted = Cell(grid, 2, 1);
    // Glyph edges are smoothed: count pixels of the hue, not the exact colour.
    int reddish = 0, greenish = 0;
    for (int y = 0; y < deleted.height(); ++y)
        for (int x = 0; x < deleted.width(); ++x) {
            const QRgb p = deleted.pixel(x, y);
            reddish += qRed(p) > 150 && qGreen(p) < 120 && qBlue(p) < 120 ? 1 : 0;
            // The limit for green is lower than the one for red because clGreen is a half-bright
            // green, whose full strength is about 128. The prefix keeps this colour although the
            // entry's own text is drawn as deleted.
            greenish += qGreen(p) > 60 && qRed(p) < qGreen(p) / 2 && qBlue(p) < qGreen(p) / 2 ? 1 : 0;
        }
    EXPECT_GT(reddish, 10) << "deleted colour";
    EXPECT_GT(greenish, 5) << "affix colour";
}

TEST_F(GridTest, PlotMarksScaleMergeAndEndEarly)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    grid.RulerAndPlotFeatures.mark_colour = clBlue;
    grid.RulerAndPlotFeatures.coincidence_colour = clRed;
    grid.RulerAndPlotFeatures.frame_colour = clBlack;
    auto plot = [&](QList<int> positions, int total) {
        // The positions and the total are copied into the hook, because it stays in the list after
        // this lambda has returned and its arguments are gone.
        list.cell = [positions, total](int, int, drawgrid_data_rec &d) {
            d.DataType = PlotCellDataType;
            d.PlotLength = total;
            for (int p : positions)
                d.PlotData.value.append(TV2GeneralPlotDataRec{p, {}});
        };
        return Cell(grid, 2, 1, QSize(200, 20));
    };
    // A mark is drawn at |position| / total of the width: 25, 50 and 75 of 100 become x = 50, 100
    // and 150 in a cell 200 wide. The three marks at 75 fall together and take the coincidence
    // colour.
    QImage image = plot({25, -50, 75, 75, 75}, 100);
    EXPECT_TRUE(IsColour(image.pixel(50, 10), clBlue));
    EXPECT_TRUE(IsColour(image.pixel(100, 10), clBlue)) << "|position| is used";
    EXPECT_TRUE(IsColour(image.pixel(150, 10), clRed)) << "coinciding marks merge";
    EXPECT_TRUE(IsColour(image.pixel(0, 10), clBlack)) << "frame line";
    EXPECT_TRUE(IsColour(image.pixel(199, 10), clBlack)) << "end line at the right edge";

    grid.Uniform_plot = true;
    // A plot now takes its share of the longest one: 100 / 200 of 200 pixels is 100, so the end
    // line is at x = 99. The mark is scaled within that width, and 50 of 100 gives x = 50.
    grid.LongestPlotTotal = 200;
    image = plot({50}, 100);
    EXPECT_TRUE(IsColour(image.pixel(99, 10), clBlack)) << "a short plot ends early";
    EXPECT_TRUE(IsColour(image.pixel(50, 10), clBlue)) << "scaled to its own width";
    grid.Uniform_plot = false;

    // Bad plots draw nothing and do not divide by zero.
    for (auto [positions, total] : {std::pair{QList<int>{5}, 0}, std::pair{QList<int>{}, 10},
                                    std::pair{QList<int>{1000000, INT32_MIN + 1}, 10}}) {
        image = plot(positions, total);
        if (total == 0 || positions.isEmpty())
            EXPECT_EQ(CountColour(image, clBlue) + CountColour(image, clBlack), 0);
    }
}

TEST_F(GridTest, TimeLineBarsAndGuideLines)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    grid.RulerAndPlotFeatures.ruler_colour = clBlue;
    list.cell = [](int, int, drawgrid_data_rec &d) {
        d.DataType = TimelineCellDataType;
        d.TimelineData.period_count = 2;
        d.TimelineData.periods.value = {THitsAndWordCount{10, 100}, THitsAndWordCount{5, 50}};
    };
    const QImage image = Cell(grid, 2, 1, QSize(200, 60));
    const int L = 60;
    // The first period's bar is L high, the second's round(L * 5 / 10).
    EXPECT_TRUE(IsColour(image.pixel(20, 59 - L + 2), clSilver));
    EXPECT_TRUE(IsColour(image.pixel(120, 59 - 30 + 2), clSilver));
    EXPECT_FALSE(IsColour(image.pixel(120, 59 - 30 - 3), clSilver));

    // Zero counts draw nothing.
    list.cell = [](int, int, drawgrid_data_rec &d) {
        d.DataType = TimelineCellDataType;
        // The highest count is 0 here, so scaling a bar against it must not lead to a division by
        // zero.
        d.TimelineData.periods.value = {THitsAndWordCount{0, 0}};
    };
    EXPECT_EQ(CountColour(Cell(grid, 2, 1, QSize(200, 60)), clSilver), 0);
}

TEST_F(GridTest, HeadingWidthsAndResizingSurviveSaving)
{
    TStandInList list(3);
    // Three rules are tried at once: a width of 10 in column 1 is raised to the minimum, a hidden
    // column gets width 0, and column 2 keeps the 80 from its heading.
    list.GridHeadings().Items(1).data.ScreenWidth = 10;
    list.GridHeadings().Items(3).data.Visible = 0;
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    EXPECT_EQ(grid.ColWidths(3), 0);
    EXPECT_GE(grid.ColWidths(1), grid._MinimumColumn1Width);
    EXPECT_EQ(grid.ColWidths(2), 80);

    // The new width has to be written through to the list's heading record, since the headings are
    // what is saved. Changing the column on the screen alone would lose 133 here.
    grid.UpdateColSize(2, 133);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(list.GridHeadings().SaveToStream(buffer));
    // Writing leaves the buffer's position at the end, so it goes back to the start before
    // reading.
    buffer.seek(0);
    // This list starts with widths of 80, so the 133 found later can have come from nowhere but
    // the stream.
    TStandInList reread(3);
    ASSERT_TRUE(reread.GridHeadings().ReadFromStream(buffer));
    TMVAdvStringGrid again;
    again.MatchGridToListType(21, 0, &reread);
    EXPECT_EQ(again.ColWidths(2), 133);

    // Negative and huge widths stay in bounds.
    grid.UpdateColSize(2, -50);
    EXPECT_EQ(grid.ColWidths(2), 0);
    grid.UpdateColSize(2, 1 << 30);
    // 32767 is the largest value of int16_t, the type in which Heading takes its width. The huge
    // request is cut to it and does not wrap round to a negative number.
    EXPECT_EQ(grid.ColWidths(2), 32767);
}

TEST_F(GridTest, MergeAnswers)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.SetHeaderStrings({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    grid.MatchGridToListType(21, 0, &list);
    QString offered, shownCaption, shownPrompt;
    bool accept = false;
    // The answer goes both ways: it arrives holding the grid's suggestion, which is kept for
    // checking, and is then replaced. The replacement is made even when the result is false, so
    // the first call also shows that a cancelled answer is ignored.
    grid.fAskMergeAnswer = [&](const QString &caption, const QString &prompt, QString &answer) {
        offered = answer;
        shownCaption = caption;
        shownPrompt = prompt;
        answer = QStringLiteral("0,3");
        return accept;
    };
    grid.OfferToMergeCells();  // cancelled: nothing merges
    // The suggestion counts differently from the answers below in no way the test relies on; what
    // matters is that it is filled in before the question is put.
    EXPECT_EQ(offered, QStringLiteral("1,4"));
    EXPECT_EQ(shownCaption, QString(MVMergeHeaderColumns));
    EXPECT_EQ(shownPrompt, Format(QString(MVChooseHeaderRowAndColumnsToMerge), {1.0}));
    EXPECT_EQ(grid.CellColumnSpan(1, 0), 1);
    accept = true;
    grid.OfferToMergeCells();
    // The answer "0,3" names the header line, counted from 0, and then the number of columns to
    // join. The span is read with the column first and the line second.
    EXPECT_EQ(grid.CellColumnSpan(1, 0), 3);
    EXPECT_TRUE(grid.MergeHeaderCellsFromAnswer(QStringLiteral("2,3")));
    EXPECT_EQ(grid.CellColumnSpan(1, 2), 3);
    EXPECT_TRUE(grid.MergeHeaderCellsFromAnswer(QStringLiteral("2,-1")));
    EXPECT_EQ(grid.CellColumnSpan(1, 2), 1);
    EXPECT_EQ(grid.CellColumnSpan(1, 0), 3) << "other lines keep their merges";
    // In turn these are empty, too short, too long, not numbers, a line beyond the last (0 to 2),
    // a negative line, more columns than the grid has, and no columns. Each must return false.
    for (const char *bad : {"", "1", "1,2,3", "x,y", "3,2", "-1,2", "0,99", "0,0"})
        EXPECT_FALSE(grid.MergeHeaderCellsFromAnswer(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(grid.CellColumnSpan(1, 1), 1);

    // Without header lines there is nothing to offer.
    TMVAdvStringGrid bare;
    bare.MatchGridToListType(21, 0, &list);
    // The text is emptied first, because the copied function writes to the same variable; it stays
    // empty if the question is never put.
    offered.clear();
    bare.fAskMergeAnswer = grid.fAskMergeAnswer;
    bare.OfferToMergeCells();
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(GridTest, HintsOfHeadingsAndColumnZero)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.resize(500, 300);
    grid.MatchGridToListType(21, 0, &list);
    grid.show();
    // The position of the fixed rows is read next, and it is settled only once the pending layout
    // has been handled.
    Settle(grid);
    const QRect top = grid.FixedRowsView()->geometry();
    QRect cell;
    QString hint;
    // The view of the fixed rows begins with column 1, so going past that column's width lands 5
    // pixels inside column 2, the "Freq" heading with help context 102.
    grid.HintString(QPoint(top.left() + grid.ColWidths(1) + 5, top.top() + 5), cell, hint);
    EXPECT_EQ(hint, QStringLiteral("Freq hint"));
    EXPECT_EQ(grid.HelpContext, 102);
    EXPECT_FALSE(cell.isEmpty());

    grid.RowSizing = true;
    // This point is just below the heading and 5 pixels from the left, so it lies in column 0.
    // With row sizing on, that column offers to expand the line and sets a help context of its
    // own.
    grid.HintString(QPoint(5, top.bottom() + 5), cell, hint);
    EXPECT_EQ(hint, QString(MVExpandThisLine));
    EXPECT_EQ(grid.HelpContext, 2040);
}

TEST_F(GridTest, PositionsComeBackUnlessTheListShrank)
{
    TStandInList list(1000);
    TMVAdvStringGrid grid;
    grid.resize(500, 300);
    grid.MatchGridToListType(21, 0, &list);
    grid.show();
    Settle(grid);
    grid.SelectACell(2, 500);
    grid.SetColWidths(2, 111);
    // One save covers the current cell and the column widths. Both are then changed and the list
    // is bound again, so the values found after restoring must come from the save.
    grid.SaveCurrentPositions();
    grid.SelectACell(1, 3);
    grid.SetColWidths(2, 50);
    grid.MatchGridToListType(21, 0, &list);  // the owner re-sorted and rebound
    grid.RestoreCurrentPositions();
    EXPECT_EQ(grid.CurrentRow(), 500);
    EXPECT_EQ(grid.CurrentCol(), 2);
    EXPECT_EQ(grid.ColWidths(2), 111);

    // Row heights come back too once rows can be sized.
    grid.RowSizing = true;
    grid.SetRowHeights(7, 55);
    grid.SaveCurrentPositions();
    grid.UpdateRowHeights();  // the owner changed the font meanwhile
    // This shows that the height really was lost before it is restored; without it the next check
    // could pass with nothing restored.
    EXPECT_NE(grid.RowHeights(7), 55);
    grid.RestoreCurrentPositions();
    EXPECT_EQ(grid.RowHeights(7), 55);
    EXPECT_EQ(grid.RowHeights(8), grid.RowHeights(9));

    grid.SaveCurrentPositions();
    // The saved row is still 500, which no longer exists among 10 entries. Restoring must leave
    // the cell selected after rebinding, row 2, and not go to a row outside the list.
    list.SetEntries(10);
    grid.MatchGridToListType(21, 0, &list);
    grid.SelectACell(1, 2);
    grid.RestoreCurrentPositions();
    EXPECT_EQ(grid.CurrentRow(), 2);
}

TEST_F(GridTest, FontsLanguageRowHeightsAndStyle)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    fixed_character_format_rec32 small;
    small.size = 6;
    SetWideText(small.name, QStringLiteral("DejaVu Sans"));
    // A size of 6 is raised to the minimum of 8 in both fonts. At 18 the fixed font stops at 12
    // while the grid's own font takes the full size.
    grid.SetTheFont(small);
    EXPECT_EQ(grid.font().pointSize(), 8);
    EXPECT_EQ(grid.FixedFont().pointSize(), 8);

    // An unterminated name and size 0 are safe.
    fixed_character_format_rec32 odd;
    // The name fills its array with no terminating zero, so reading it has to stop at the end of
    // the array.
    odd.name.fill(u'A');
    grid.SetTheFont(odd);
    EXPECT_EQ(grid.font().pointSize(), 8);

    fixed_character_format_rec32 big;
    big.size = 18;
    SetWideText(big.name, QStringLiteral("DejaVu Sans"));
    grid.SetTheFont(big);
    EXPECT_EQ(grid.font().pointSize(), 18);
    EXPECT_EQ(grid.FixedFont().pointSize(), 12);
    const int h = QFontMetrics(grid.font()).height();
    const int hf = QFontMetrics(grid.FixedFont()).height();
    // A line takes the font's height plus an eighth, in whole numbers: a height of 28 would give
    // 28 + 3 = 31. The heading row has room for two such lines of the fixed font, and for three
    // with list type 19.
    EXPECT_EQ(grid.RowHeights(grid.FixedRows()), h + h / 8);
    EXPECT_EQ(grid.RowHeights(0), 2 * (hf + hf / 8));
    grid.Set_PreferredLinesPerRow(3);
    EXPECT_EQ(grid.RowHeights(grid.FixedRows()), 3 * (h + h / 8));
    grid.Set_CurrentListType(19);
    grid.UpdateRowHeights();
    EXPECT_EQ(grid.RowHeights(0), 3 * (hf + hf / 8));

    fixed_lang_details_rec32 hebrew;
    hebrew.LCID = 1037;
    hebrew.font = big;
    grid.SetLanguage(hebrew);
    EXPECT_EQ(grid.DrawTextForGrid.Bidi(), Qt::RightToLeft);
    // The direction is changed by hand as a marker. If setting the same language again did any
    // work, it would go back to right to left.
    grid.DrawTextForGrid.SetBidi(Qt::LeftToRight);
    grid.SetLanguage(hebrew);  // the same again: nothing happens
    EXPECT_EQ(grid.DrawTextForGrid.Bidi(), Qt::LeftToRight);
    fixed_lang_details_rec32 unknown;
    unknown.LCID = 0x7777;
    grid.SetLanguage(unknown);
    EXPECT_EQ(grid.DrawTextForGrid.Bidi(), Qt::LeftToRight);

    grid.SetComponentStyle(3);
    EXPECT_EQ(grid.GradientFromColour(), GetStyleGradientFromColour(3));
    EXPECT_EQ(grid.GradientToColour(), GetStyleGradientToColour(3));
    EXPECT_EQ(grid.GridBackgroundColour(), GetStyleNormalBackColour(3));
    grid.SetComponentStyle(5);
    EXPECT_EQ(grid.GridBackgroundColour(), GetStyleNormalBackColour(5));

    // The displacement is held between -50 and 50, and the limited value is kept: after 80 has
    // stopped at 50, moving by -200 gives -150, which stops at -50.
    grid.MoveHorizontalConcDisplacement(80);
    EXPECT_EQ(grid._HorizontalConcDisplacement(), 50);
    grid.MoveHorizontalConcDisplacement(-200);
    EXPECT_EQ(grid._HorizontalConcDisplacement(), -50);
}

TEST_F(GridTest, ReachedThroughTheToolWindowList)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    // The second argument, 4, is the kind of display. It is read back below through the window
    // list, which thus gets it from the grid itself.
    grid.MatchGridToListType(21, 4, &list);
    // The list is declared after the grid, so it is destroyed first and its holder never points to
    // a grid that is gone. The holders belong to the list, but the grid stays on the stack.
    TToolWindowList windows;
    windows.Add(std::make_unique<TToolWindowHolder>(QStringLiteral("main"), nullptr, tw_mainscreen, 0));
    const int i = windows.Add(std::make_unique<TToolWindowHolder>(QStringLiteral("grid"), &grid, tw_grid, 1));
    EXPECT_EQ(windows.Items(i)->KindOfDisplay, 4);
    EXPECT_EQ(windows.Items(i)->ListType, 21);
    // The number is the tab given to the grid's holder, 1, and not the index that Add returned.
    windows.SetCurrentPageTab(1);
    EXPECT_EQ(windows.CurrentGrid(), static_cast<IToolWindowGrid *>(&grid));
    windows.SetAllGridsToStyle(6);
    EXPECT_EQ(grid.GridBackgroundColour(), GetStyleNormalBackColour(6));
}

// Records with out-of-range alignments, data types, cases, decimals and
// positions, and texts that are huge, full of control characters or broken
// UTF-16, paint their text inside their cell and nothing outside it (and
// under ./test.sh --sanitize read and write nothing out of bounds).
TEST_F(GridTest, HostileCellRecordsDrawSafely)
{
    TStandInList list(3);
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    // The cell lies inside a larger image, with 50 pixels free on either side, 20 above and 30
    // below, so that anything drawn beyond its edges can be seen and counted.
    const QRect cell(50, 20, 200, 30);
    auto drawnInCell = [&](int variant) {
        QImage image(300, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            grid.DrawOneCell(p, cell, false, 2, 1);
        }
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++(cell.contains(x, y) ? inside : outside);
        EXPECT_GT(inside, 0) << "variant " << variant << ": its text shows";
        EXPECT_EQ(outside, 0) << "variant " << variant << ": nothing painted beyond the cell";
    };
    const QString longText(100000, QLatin1Char('x'));
    const QString control = QStringLiteral("a\x01\x02\tb\r\n");
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("z") + QString(QChar(0xDFFF));
    // Each variant mixes a text with other values: variant 0 has the long text with alignment 0,
    // variant 1 the control characters with alignment 50 and type 40, and variants 2 to 5 the
    // broken UTF-16, ending with alignment 250, type 200 and a negative SWColumn.
    for (int variant = 0; variant < 6; ++variant) {
        list.cell = [&](int, int, drawgrid_data_rec &d) {
            d.Text = variant == 0 ? longText : variant == 1 ? control : lone;
            d.heading.Alignment = uint8_t(variant * 50);
            d.DataType = uint8_t(variant * 40);
            d.heading.LetterCase = 250;
            d.heading.CaseSettable = 1;
            d.heading.DecimalPlaces = 255;
            d.heading.WrapText = 1;
            d.SWColumn = variant == 5 ? -7 : 100000000;
            d.HitLength = -3;
        };
        drawnInCell(variant);
        // The results of these two calls are not checked. They just have to return, for a cell
        // tall enough for several lines and for one with no size.
        Cell(grid, 2, 1, QSize(200, 80));
        Cell(grid, 2, 1, QSize(0, 0));
    }
}

TEST_F(GridTest, AutoSizedRowsNeverFallBelowOneLine)
{
    TStandInList list(4);
    list.cell = [](int ACol, int ARow, drawgrid_data_rec &d) {
        if (ARow >= 1)
            d.Text.clear();  // every entry cell empty
        if (ARow == 2 && ACol == 2) {
            d.Text = QStringLiteral("one two three four five six seven eight nine ten");
            d.heading.WrapText = 1;
        }
    };
    list.GridHeadings().Items(2).data.WrapText = 1;
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    // The column is made narrow so that the ten words cannot fit on one line and have to wrap.
    grid.SetColWidths(2, 60);
    QString text;
    grid.GetFormattedCell(1, 1 + 1, text);
    EXPECT_TRUE(text.isEmpty()) << "outside auto-sizing an empty cell stays empty";

    // The second argument is added to each sized row, so an empty cell gives one line plus 4. The
    // false leaves the fixed rows at their earlier height, and true, used further down, sizes them
    // as well.
    grid.AutoSizeRows(false, 4);
    // The flag must be off again when sizing ends, because cells are formatted differently while
    // it is on.
    EXPECT_FALSE(grid.FAutoResizing);
    const int line = QFontMetrics(grid.font()).height();
    EXPECT_EQ(grid.RowHeights(1), line + 4) << "empty cells give one line";
    EXPECT_GT(grid.RowHeights(2), 2 * line) << "wrapped text gives several lines";
    EXPECT_EQ(grid.RowHeights(4), line + 4);
    EXPECT_EQ(grid.RowHeights(0), 2 * (QFontMetrics(grid.FixedFont()).height() +
                                       QFontMetrics(grid.FixedFont()).height() / 8))
        << "fixed rows left alone";
    grid.AutoSizeRows(true, 0);
    EXPECT_GE(grid.RowHeights(0), QFontMetrics(grid.FixedFont()).height());

    // Formatted text follows the record; header lines come from the grid.
    list.cell = [](int, int ARow, drawgrid_data_rec &d) {
        if (ARow >= 1) {
            d.DataType = IntegerCellDataType;
            d.Value = 1234;
            d.Prefix = QStringLiteral("<");
            d.Suffix = QStringLiteral(">");
        }
    };
    grid.GetFormattedCell(2, 1, text);
    // The number is formatted first and the affixes are put round the result: 1234 becomes "1,234"
    // and then "<1,234>".
    EXPECT_EQ(text, QStringLiteral("<1,234>"));
    grid.SetHeaderStrings({QStringLiteral("a line")});
    grid.GetFormattedCell(1, 0, text);
    EXPECT_EQ(text, QStringLiteral("a line"));
    // The variable still holds "a line" from the call before, so an empty result shows that a cell
    // outside the grid clears the text and does not leave it alone.
    grid.GetFormattedCell(99, 99999, text);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(GridTest, CanvasSettingsCarryFontAndColours)
{
    TMVAdvStringGrid grid;
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter p(&image);
    TCanvasSettings s;
    s.fontname = QStringLiteral("DejaVu Sans Mono");
    s.fontsize = 13;
    // Bit 2 is bold and bit 8 is underline. The italic check below shows that a style which was
    // not asked for stays off.
    s.fontstyle = 2 | 8;
    s.brushcolour = 0x00FF8040;  // $00BBGGRR
    s.fontcolour = clRed;
    ApplyCanvasSettings(p, s);
    EXPECT_EQ(p.font().family(), s.fontname);
    EXPECT_EQ(p.font().pointSize(), 13);
    EXPECT_TRUE(p.font().bold());
    EXPECT_TRUE(p.font().underline());
    EXPECT_FALSE(p.font().italic());
    // The lowest byte is red, so 0x00FF8040 is read as red 0x40, green 0x80 and blue 0xFF. Reading
    // the settings back must reverse this order exactly.
    EXPECT_EQ(p.brush().color(), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    const TCanvasSettings back = FontSettingsFromCanvas(p);
    EXPECT_EQ(back.fontname, s.fontname);
    EXPECT_EQ(back.fontsize, s.fontsize);
    EXPECT_EQ(back.fontstyle, s.fontstyle);
    EXPECT_EQ(back.brushcolour, s.brushcolour);
    EXPECT_EQ(back.fontcolour, s.fontcolour);

    // An empty name and size 0 leave the font as it was.
    TCanvasSettings blank;
    ApplyCanvasSettings(p, blank);
    EXPECT_EQ(p.font().family(), s.fontname);
    EXPECT_EQ(p.font().pointSize(), 13);
    // The style is applied even when name and size are left alone, so empty settings do remove
    // bold.
    EXPECT_FALSE(p.font().bold());

    const TCanvasSettings plain = grid.GridFontSettings();
    const TCanvasSettings bold = grid.BoldGridFontSettings();
    EXPECT_EQ(bold.fontname, plain.fontname);
    EXPECT_EQ(bold.fontsize, plain.fontsize);
    // The bold settings differ from the plain ones just by the added bit 2, so any other style bit
    // of the font is kept.
    EXPECT_EQ(bold.fontstyle, uint8_t(plain.fontstyle | 2));
    EXPECT_EQ(grid.FixedFontSettings().fontsize, grid.FixedFont().pointSize());
}

TEST_F(GridTest, ClipboardCellsUseTheTextOnlyRecordAndDefaultColours)
{
    TStandInList list(3);
    std::vector<bool> textOnlyAsked;
    TMVAdvStringGrid grid;
    grid.MatchGridToListType(21, 0, &list);
    grid.On_DataTweak = [&](TMVAdvStringGrid *, int, int, grid_alternatives, bool text_only, drawgrid_data_rec &d) {
        textOnlyAsked.push_back(text_only);
        // The record asks for aqua while the painter's base background is set to lime below, so
        // one pixel tells which of the two was used.
        d.heading.HasBackground = 1;
        d.heading.BackgroundColour = clAqua;
        if (text_only)
            d.Text = QStringLiteral("plain");
    };
    grid.DrawTextForGrid.SetBaseBackground(clLime);
    // In mode 2 a selected cell is drawn with the base background and its plain text is kept in
    // ClipboardCellText.
    grid.SetOutputMode(2);
    EXPECT_EQ(list.OutputMode, 2) << "the list follows the grid's output mode";
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        grid.DrawOneCell(p, QRect(0, 0, 100, 20), true, 2, 1);
    }
    EXPECT_EQ(grid.ClipboardCellText, QStringLiteral("plain"));
    // The cell is fetched twice, first as the ordinary record and then as text only, and in that
    // order.
    EXPECT_EQ(textOnlyAsked, (std::vector<bool>{false, true}));
    // The probed pixel is near the top right corner, away from the text, so it shows the
    // background.
    EXPECT_TRUE(IsColour(image.pixel(98, 1), clLime)) << "the painter's default background";

    // Not selected, or on the screen: the record's own colours, no copy.
    grid.ClipboardCellText.clear();
    grid.SetOutputMode(0);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        grid.DrawOneCell(p, QRect(0, 0, 100, 20), false, 2, 1);
    }
    EXPECT_TRUE(grid.ClipboardCellText.isEmpty());
    EXPECT_TRUE(IsColour(image.pixel(98, 1), clAqua));
    // A file export asks for text only.
    textOnlyAsked.clear();
    grid.SetOutputMode(3);
    {
        QPainter p(&image);
        grid.DrawOneCell(p, QRect(0, 0, 100, 20), false, 2, 1);
    }
    // In mode 3 one request is enough, because the ordinary record is not fetched first.
    EXPECT_EQ(textOnlyAsked, (std::vector<bool>{true}));
    grid.SetOutputMode(0);
}

TEST_F(GridTest, KeyPressModeEventFiresOnChangeOnly)
{
    TMVAdvStringGrid grid;
    std::vector<int> told;
    grid.On_KeyPressModeChanged = [&](TMVAdvStringGrid *, TKeyPressMode v) { told.push_back(v); };
    // The mode is 0 to begin with, so setting 0 tells nobody, and neither does the second 2. Four
    // calls therefore lead to two events, 2 and then 1.
    grid.Set_KeyPressMode(0);
    grid.Set_KeyPressMode(2);
    grid.Set_KeyPressMode(2);
    grid.Set_KeyPressMode(1);
    EXPECT_EQ(told, (std::vector<int>{2, 1}));
    // Every event is optional.
    grid.On_KeyPressModeChanged = nullptr;
    grid.Set_KeyPressMode(0);
    EXPECT_EQ(grid._KeyPressMode(), 0);
    // Every clipboard option is on at creation.
    EXPECT_EQ(grid.clipboard_settings.ClipboardInclude_Text, 1);
    EXPECT_EQ(grid.clipboard_settings.ClipboardInclude_Image, 1);
    EXPECT_EQ(grid.clipboard_settings.ClipboardInclude_Headings, 1);
    EXPECT_EQ(grid.clipboard_settings.ClipboardInclude_FixedColumn, 1);
}

}  // namespace
