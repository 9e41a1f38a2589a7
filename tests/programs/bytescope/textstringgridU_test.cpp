/*
 * Drives a live TTextStringGridVirtual that lays several texts out in one grid, line by line in
 * turn. Text builds a record with a line source, font and colours, Setup wraps the records in a
 * shared array and hands it to SetupTheStrings, and the tests then read cells, heights and rows
 * back from the grid. Grid and test share that array: edits made through the grid are read back
 * with LinesOf, and colours changed in the array count at the next paint. Measuring heeds a
 * process-wide panic flag, so SetUp clears it before any text goes in.
 */
#include "programs/bytescope/textstringgridU.h"

#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Copies at most N - 1 UTF-16 units and leaves the rest zero, so the field always ends in a zero:
// with N = 4, "abcdef" becomes a, b, c, 0.
template <size_t N>
void PutWide(std::array<char16_t, N> &to, const QString &text)
{
    to.fill(0);
    for (qsizetype i = 0; i < text.size() && i + 1 < qsizetype(N); ++i)
        to[size_t(i)] = text.at(i).unicode();
}

// One text, black on white and white on black when selected. The size is narrowed to a byte, so it
// must lie between 0 and 255; size 0 is the case of a text that is not drawn.
TStringlistAndColour_rec Text(const QStringList &lines, int fontSize = 10, const QString &language = QStringLiteral("English"))
{
    TStringlistAndColour_rec rec;
    rec.Stringlist = std::make_shared<TStringListLineSource>(lines);
    PutWide(rec.lang_and_colour.lang_details.font.name, QStringLiteral("DejaVu Sans"));
    rec.lang_and_colour.lang_details.font.size = uint8_t(fontSize);
    PutWide(rec.lang_and_colour.lang_details.language_name, language);
    rec.lang_and_colour.text_colour = 0x000000;
    rec.lang_and_colour.text_background = 0xFFFFFF;
    rec.lang_and_colour.selected_text_colour = 0xFFFFFF;
    rec.lang_and_colour.selected_background = 0x000000;
    return rec;
}

// The cast is unchecked and holds because Text puts a TStringListLineSource into each record. A
// record with another kind of source must not come here.
QStringList LinesOf(const TArrayOfStringlistAndColour &array, int text)
{
    return static_cast<TStringListLineSource *>((*array)[size_t(text)].Stringlist.get())->Lines();
}

class Grid : public ::testing::Test {
protected:
    // The grid gets its size and is shown before any text arrives, because the number of rows
    // measured depends on the height on screen. The flag is cleared here since a test that stops
    // halfway could leave it set for the next one.
    void SetUp() override
    {
        ProcessRunContext().panic_mode.store(0);
        grid.resize(400, 600);
        grid.show();
    }
    // Makes a new array on each call, so a second call in one test replaces the texts while the
    // grid keeps its other state, such as an installed fOnConfirmCutLine.
    void Setup(std::vector<TStringlistAndColour_rec> texts)
    {
        array = std::make_shared<std::vector<TStringlistAndColour_rec>>(std::move(texts));
        grid.SetupTheStrings(array, true);
    }
    TTextStringGridVirtual grid;
    TArrayOfStringlistAndColour array;
};

// Line n of text t stands in row n * texts + t, and the longest text sets the row count: 5 lines *
// 2 texts = 10 rows. Text 0 has three lines, so its rows 6 and 8 exist without a line behind them.
TEST_F(Grid, InterleavesTextsAndGivesMissingLinesTheMinimumHeight)
{
    Setup({Text({"a1", "a2", "a3"}), Text({"b1", "b2", "b3", "b4", "b5"})});
    EXPECT_EQ(grid.GetLanguages(), 2);
    ASSERT_EQ(grid.RowCount(), 10);
    const char *expected[] = {"a1", "b1", "a2", "b2", "a3", "b3", "", "b4", "", "b5"};
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(grid.CellText(row, 1), QString::fromLatin1(expected[row])) << row;
    // Column 0 counts lines from 1, not rows: row 7 is line index 3 of its text and shows 4.
    EXPECT_EQ(grid.CellText(7, 0), QStringLiteral("4"));
    for (int row : {6, 8}) {
        EXPECT_EQ(grid.RowHeight(row), grid.MinLineHeight) << row;
        EXPECT_FALSE(grid.CellDrawn(row));
    }
    EXPECT_GT(grid.RowHeight(7), grid.MinLineHeight);
    EXPECT_EQ(grid.TopRowHeightComputed, 0);
    EXPECT_EQ(grid.BottomRowHeightComputed, 9);

    TLineAndOK line;
    // OK needs both that the row belongs to the text asked for and that the line exists. 7 % 2 =
    // 1, so row 7 answers for text 1 and not for text 0; row 6 belongs to text 0, which has no
    // fourth line.
    grid.GetTextOfRowForLanguage(7, 1, line);
    EXPECT_TRUE(line.OK);
    EXPECT_EQ(line.line, QStringLiteral("b4"));
    grid.GetTextOfRowForLanguage(6, 0, line);
    EXPECT_FALSE(line.OK);
    grid.GetTextOfRowForLanguage(7, 0, line);
    EXPECT_FALSE(line.OK);

    // The arguments are text, then line: 3 * 2 + 1 = 7. ArrayDetailsFromRow goes the other way,
    // with 7 / 2 = 3 as the line and 7 % 2 = 1 as the text.
    grid.SetRowTo(1, 3);
    EXPECT_EQ(grid.Row(), 7);
    TTwoIntegers details;
    grid.ArrayDetailsFromRow(details);
    EXPECT_EQ(details.rownum, 3);
    EXPECT_EQ(details.arraynum, 1);
    TRowStringRec rec;
    grid.GetCurrentRowText(rec);
    EXPECT_EQ(rec.line, QStringLiteral("b4"));
    grid.SetRowTo(0, 3);
    grid.GetCurrentRowText(rec);
    EXPECT_TRUE(rec.line.isEmpty());
    EXPECT_EQ(rec.details.rownum, 0);
}

TEST_F(Grid, NoTextsMeanNoRowsAndZeroDetails)
{
    // Starts with one row and, further down, with LCID 5, so that the fall to zero is a change
    // made by the grid and not a value that was there before.
    Setup({Text({"x"})});
    ASSERT_EQ(grid.RowCount(), 1);
    grid.SetupTheStrings(TArrayOfStringlistAndColour(), true);
    EXPECT_EQ(grid.RowCount(), 0);
    EXPECT_EQ(grid.GetLanguages(), 0);
    fixed_lang_details_rec32 details;
    details.LCID = 5;
    grid.LanguageFromRow(0, details);
    EXPECT_EQ(details.LCID, 0);
    EXPECT_FALSE(grid.SavedAsText(QStringLiteral("/nonexistent/never"), false, 0));
}

TEST_F(Grid, HeadingsAreBoldWithoutTheirMarks)
{
    // Only a line with both marks counts as a heading; one mark alone leaves it plain. The last
    // line is the shortest heading there is: marks with nothing between them, bold and empty.
    Setup({Text({"<b>Title</b>", "<b>open", "plain</b>", "<b></b>"})});
    EXPECT_EQ(grid.CellText(0, 1), QStringLiteral("Title"));
    EXPECT_TRUE(grid.CellBold(0));
    EXPECT_FALSE(grid.CellBold(1));
    EXPECT_FALSE(grid.CellBold(2));
    EXPECT_EQ(grid.CellText(3, 1), QString());
    EXPECT_TRUE(grid.CellBold(3));
}

TEST_F(Grid, ATextWithFontSizeZeroIsNotDrawn)
{
    // The hidden text keeps its place in the order, so row 1 still stands for its first line.
    Setup({Text({"shown"}), Text({"hidden"}, 0)});
    EXPECT_TRUE(grid.CellDrawn(0));
    EXPECT_FALSE(grid.CellDrawn(1));
}

// The columns of the first and last dark pixels in column 1.
std::pair<int, int> InkColumns(TTextStringGridVirtual &grid, int row0Height)
{
    // Lets the pending show, layout and paint work run before the picture is taken.
    QApplication::processEvents();
    const QImage image = grid.viewport()->grab().toImage();
    // These starting values mean that no ink was found: last stays -1, which the callers check
    // before they trust the pair.
    int first = image.width(), last = -1;
    for (int y = 0; y < std::min(row0Height, image.height()); ++y)
        for (int x = grid.ColWidth(0); x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST_F(Grid, RightToLeftTextsRunFromTheRightEdge)
{
    Setup({Text({"abc"})});
    grid.SetRow(1);  // nothing selected: row 0 draws in its text colours
    (*array)[0].lang_and_colour.selected_background = 0xFFFFFF;
    (*array)[0].lang_and_colour.selected_text_colour = 0;
    // The selected colours were set to black on white above because a black selection bar would
    // count as ink across the whole cell.
    auto [ltrFirst, ltrLast] = InkColumns(grid, grid.RowHeight(0));
    ASSERT_GE(ltrLast, 0);
    EXPECT_LT(ltrFirst, grid.ColWidth(0) + 20);
    (*array)[0].lang_and_colour.right_to_left = 1;
    // The flag was changed in the array without a call to the grid, so the repaint has to be asked
    // for.
    grid.viewport()->update();
    auto [rtlFirst, rtlLast] = InkColumns(grid, grid.RowHeight(0));
    ASSERT_GE(rtlLast, 0);
    EXPECT_GT(rtlLast, grid.viewport()->width() - 20);
    // The text must have moved as a whole: its new first column lies beyond its old last one,
    // which a merely widened text would not give.
    EXPECT_GT(rtlFirst, ltrLast);

    fixed_lang_details_rec32 arabic = (*array)[0].lang_and_colour.lang_details;
    arabic.LCID = 0x0401;
    (*array)[0].lang_and_colour.right_to_left = 0;
    // The flag was put back to 0 first, so the 1 can only come from SetOneLanguage, which sets the
    // direction from the language it is given.
    grid.SetOneLanguage(0, arabic);
    EXPECT_EQ((*array)[0].lang_and_colour.right_to_left, 1);
}

TEST_F(Grid, JoinAndSplitAtTheEdges)
{
    Setup({Text({"one", "<b>two</b>", "three"})});
    grid.SetRowTo(0, 0);
    grid.JoinRow(0, false);  // nothing above the first line
    grid.SetRowTo(0, 2);
    grid.JoinRow(0, true);  // nothing below the last
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"one", "<b>two</b>", "three"}));

    grid.SetRowTo(0, 0);
    grid.JoinRow(0, true);
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"", "<b>one two</b>", "three"}));
    EXPECT_EQ(grid.Row(), 1);
    grid.SetRowTo(0, 2);
    grid.JoinRow(0, false);
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"", "<b>one two three</b>", ""}));
    EXPECT_EQ(grid.Row(), 1);

    Setup({Text({"left, right", "ends with,"})});
    TRowStringRec rec;
    rec.details.arraynum = 0;
    rec.details.rownum = 1;
    // SplitRow takes its place from the record, not from the selected row. A separator at the very
    // end, or one that does not occur, changes nothing.
    grid.SplitRow(rec, QStringLiteral(","));  // nothing after the split point
    rec.details.rownum = 0;
    grid.SplitRow(rec, QStringLiteral("missing"));
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"left, right", "ends with,"}));
    // The separator stays with the first part and the blank after it goes, so "left, right"
    // becomes "left," and "right", and the grid gains a row.
    grid.SplitRow(rec, QStringLiteral(","));
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"left,", "right", "ends with,"}));
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST_F(Grid, CutTrimAndHeadingToggle)
{
    Setup({Text({"  a   b  ", "   ", "c"})});
    QStringList asked;
    // Answers false to each question, so a line that is asked about stays. The list shows which
    // lines were asked about.
    grid.fOnConfirmCutLine = [&](TTextStringGridVirtual *, const QString &line) {
        asked << line;
        return false;
    };
    grid.SetRowTo(0, 2);
    grid.CutRow(0, false);  // refused
    EXPECT_EQ(asked, QStringList{"c"});
    EXPECT_EQ(LinesOf(array, 0).size(), 3);
    grid.SetRowTo(0, 0);
    // Trimming also shortens blanks inside the line to one: "  a   b  " becomes "a b".
    grid.TrimRow(0);
    EXPECT_EQ(LinesOf(array, 0).at(0), QStringLiteral("a b"));
    grid.ToggleAsHeadingRow(0);
    EXPECT_EQ(LinesOf(array, 0).at(0), QStringLiteral("<b>a b</b>"));
    grid.ToggleAsHeadingRow(0);
    EXPECT_EQ(LinesOf(array, 0).at(0), QStringLiteral("a b"));
    grid.CutRow(0, true);  // every line trimmed; the blank one goes
    EXPECT_EQ(LinesOf(array, 0), (QStringList{"a b", "c"}));
    EXPECT_EQ(grid.RowCount(), 2);

    // The refusing hook is still installed on the same grid, so the line could not go if its
    // answer were needed.
    Setup({Text({"", "x"})});
    grid.SetRowTo(0, 0);
    grid.CutRow(0, false);  // an empty line goes without asking
    EXPECT_EQ(LinesOf(array, 0), QStringList{"x"});
}

TEST_F(Grid, SavesNumberedUtf16AndRtfAndRefusesOtherFormats)
{
    testsupport::ScratchDir dir;
    Setup({Text({"first", "second"}, 10, QStringLiteral("English")), Text({QString::fromUtf8("tr\xC3\xA8s")}, 12, QStringLiteral("French"))});
    const QString plain = dir.file(QStringLiteral("out.txt"));
    ASSERT_TRUE(grid.SavedAsText(plain, true, 0));
    // Lines are written in row order with numbers from 1. The French text has no second line, and
    // that row gives no output line at all, not even a number.
    const QString expected = QString::fromUtf8("<1><English>\tfirst\r\n<1><French>\ttr\xC3\xA8s\r\n<2><English>\tsecond\r\n");
    // The file starts with the bytes FF FE and then holds each unit low byte first: U+00E8 is
    // written as E8 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : expected) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    EXPECT_EQ(testsupport::ScratchDir::read(plain), bytes);
    ASSERT_TRUE(grid.SavedAsText(plain, false, 0));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(testsupport::ScratchDir::read(plain).constData() + 2),
                                 (testsupport::ScratchDir::read(plain).size() - 2) / 2),
              QString::fromUtf8("first\r\ntr\xC3\xA8s\r\nsecond\r\n"));

    const QString other = dir.file(QStringLiteral("other.txt"));
    EXPECT_FALSE(grid.SavedAsText(other, false, 1));
    EXPECT_FALSE(QFile::exists(other));
    // While the grid is busy even the formats that otherwise work, 0 and 3, are refused and no
    // file appears. The flag must be cleared again for the save further down.
    grid.fBusy = true;  // measuring
    EXPECT_FALSE(grid.SavedAsText(other, false, 0));
    EXPECT_FALSE(grid.SavedAsText(other, false, 3));
    grid.fBusy = false;
    EXPECT_FALSE(QFile::exists(other));

    const QString rtf = dir.file(QStringLiteral("out.rtf"));
    ASSERT_TRUE(grid.SavedAsText(rtf, true, 3));
    EXPECT_TRUE(testsupport::ScratchDir::read(rtf).startsWith("{\\rtf1"));
    // GTEST_SKIP leaves the test, so checks that do not need unrtf have to stand above this point.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    QProcess process;
    process.start(unrtf, {QStringLiteral("--text"), rtf});
    ASSERT_TRUE(process.waitForFinished(30000));
    // The reader shows a tab as blanks and a line break: compare the words.
    // It writes 8-bit characters in the document's code page or in UTF-8.
    const QByteArray output = process.readAllStandardOutput();
    const QString text = QString::fromUtf8(output).simplified();
    const QString text8 = QString::fromLatin1(output).simplified();
    for (const QString &line : {QStringLiteral("<1><English> first"), QString::fromUtf8("<1><French> tr\xC3\xA8s"),
                                QStringLiteral("<2><English> second")})
        EXPECT_TRUE(text.contains(line) || text8.contains(line)) << line.toStdString() << "\n" << text.toStdString();
}

TEST_F(Grid, CharacterAndOffsetFormulasForTextsWithoutOffsets)
{
    Setup({Text({"abcd", "ef", "ghijkl"})});
    grid.SetRowTo(0, 2);
    // (4 + 2) + (2 + 2) + (6 + 2) / 2
    EXPECT_EQ(grid.HighlightedRowMidCharacter(0), 14);
    // This line source knows no byte offsets, so the byte position is -1 and selecting by byte
    // fails.
    EXPECT_EQ(grid.HighlightedRowMidByte(0), -1);
    EXPECT_FALSE(grid.SetHighlightedRowToByte(10, 0));
    // 2 * length + 4 per line: 12, 20, 36.
    struct Case {
        int64_t offset;
        int row;
    };
    for (const Case c : {Case{0, 0}, Case{11, 0}, Case{12, 1}, Case{19, 1}, Case{20, 2}, Case{35, 2}}) {
        // Going back to row 0 makes a call that selects nothing show up in the cases for rows 1
        // and 2.
        grid.SetRow(0);
        grid.SetHighlightedRowTo(c.offset, 0);
        EXPECT_EQ(grid.Row(), c.row) << c.offset;
    }
}

TEST_F(Grid, MeasuresOnlyTheRowsOnScreenAndAgainAfterScrolling)
{
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("line %1").arg(i);
    Setup({Text(many)});
    EXPECT_EQ(grid.RowCount(), 5000);
    EXPECT_EQ(grid.TopRowHeightComputed, 0);
    EXPECT_LE(grid.BottomRowHeightComputed, grid.ScreenFulOfRows + 1);
    grid.SetTopRow(4000);
    QApplication::processEvents();
    EXPECT_EQ(grid.TopRowHeightComputed, 4000);
    EXPECT_GE(grid.BottomRowHeightComputed, 4010);

    // A grid never shown measures no more than its present height can show.
    TTextStringGridVirtual hidden;
    auto texts = std::make_shared<std::vector<TStringlistAndColour_rec>>();
    texts->push_back(Text(many));
    hidden.SetupTheStrings(texts, true);
    EXPECT_EQ(hidden.RowCount(), 5000);
    EXPECT_LT(hidden.BottomRowHeightComputed, 1000);

    // The stop flag keeps rows from being measured; clearing it measures again.
    ProcessRunContext().panic_mode.store(1);
    grid.ComputeHeightsAndWidths();
    // A bottom row below the top row stands for an empty range: no row was measured.
    EXPECT_LT(grid.BottomRowHeightComputed, grid.TopRowHeightComputed);
    ProcessRunContext().panic_mode.store(0);
    grid.ComputeHeightsAndWidths();
    EXPECT_GE(grid.BottomRowHeightComputed, grid.TopRowHeightComputed + 10);
}

TEST_F(Grid, AHugeLineIsMeasuredOnlyAsFarAsTheCellShows)
{
    Setup({Text({QString(8 * 1024 * 1024, u'w') + QStringLiteral(" end")})});
    // The height is capped at the viewport, or at the minimum line height where the viewport is
    // lower still. The next check shows that the row was measured and not just given the minimum.
    EXPECT_LE(grid.RowHeight(0), std::max(grid.viewport()->height(), grid.MinLineHeight));
    EXPECT_GT(grid.RowHeight(0), grid.MinLineHeight);
}

}  // namespace

namespace {

TEST(GridStyle, AStyleColoursTheGridAndItsFixedColumnAndDefaultsRestoreThem)
{
    TTextStringGridVirtual grid;
    for (int style : {0, 5, 14}) {
        static_cast<IStylable &>(grid).SetComponentStyle(style);
        EXPECT_EQ(grid.TMSStyle, style);
        EXPECT_EQ(grid.GridColor, ColorToQColor(GetStyleNormalBackColour(style))) << style;
        EXPECT_EQ(grid.FixedColor, ColorToQColor(GetStyleHeaderBackColour(style))) << style;
    }
    auto texts = std::make_shared<std::vector<TStringlistAndColour_rec>>(1);
    grid.SetupTheStrings(texts, true);
    grid.SetDefaultColours();
    EXPECT_EQ(grid.FixedColor, QColor(192, 192, 192));
    // A reference into the shared vector, so it sees each later colour change; the vector must not
    // be resized while it is in use.
    const TLangFilenameAndColour &lc = (*texts)[0].lang_and_colour;
    EXPECT_EQ(lc.selected_text_colour, 0xFFFFFF);
    EXPECT_EQ(lc.selected_background, 0);
    EXPECT_EQ(lc.text_colour, 0);
    EXPECT_EQ(lc.text_background, 0xFFFFFF);
    // The four small numbers differ so that two swapped arguments would show. 0x00FF00 is green
    // whichever end holds red, so this line does not test the byte order.
    grid.SetTheColours(0x00FF00, 1, 2, 3, 4);
    EXPECT_EQ(grid.FixedColor, QColor(0, 255, 0));
    EXPECT_EQ(lc.selected_text_colour, 1);
    EXPECT_EQ(lc.text_background, 2);
    EXPECT_EQ(lc.text_colour, 3);
    EXPECT_EQ(lc.selected_background, 4);
}

}  // namespace
