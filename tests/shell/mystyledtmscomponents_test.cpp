/*
 * Paints list items, header sections, gradients and triangles onto small images in memory and
 * reads the pixels back, so layout rules can be checked without a screen to look at. Most drawing
 * tests begin with a white image, let a painter finish inside its own block, and then ask which
 * columns or areas differ from the background. Header behaviour is driven by mouse events sent
 * straight to the header's viewport, and the list box's callbacks record what reached them. String
 * lists and headers are passed to the box by pointer, so they are declared before it and outlive
 * it.
 */
#include "shell/mystyledtmscomponents.h"
#include "shell/rtl_filectrl.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <set>

namespace {

// Opaque white, with the alpha byte set, because QImage::pixel returns alpha too and an untouched
// ARGB32 pixel must compare equal to this value.
constexpr QRgb kPaper = 0xFFFFFFFF;

QImage Paper(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A QImage made from a size alone holds uninitialised pixels; without the fill the ink checks
    // would compare against arbitrary values.
    image.fill(kPaper);
    return image;
}

// The columns of `image` in which some pixel differs from `back`.
std::set<int> InkedColumns(const QImage &image, QRgb back)
{
    // The set is ordered, so callers can read the leftmost inked column from begin() and the
    // rightmost from rbegin().
    std::set<int> columns;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != back)
                columns.insert(x);
    return columns;
}

// Tells whether every pixel outside `area` is still paper. It says nothing about the inside, so a
// blank image passes as well. An empty rectangle contains no point, so passing QRect() demands
// that the whole image is untouched.
bool OnlyTouches(const QImage &image, const QRect &area)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!area.contains(x, y) && image.pixel(x, y) != kPaper)
                return false;
    return true;
}

// Delivers a left press and release at `pos`, given in the target's own coordinates. sendEvent
// runs the handlers before it returns, so a test can check the result on the next line without
// spinning the event loop.
void Click(QWidget *target, const QPoint &pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The held-buttons argument is empty here although the left button caused the event: Qt
    // reports the state after the release, in contrast to the press above.
    QMouseEvent release(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

TEST(StyledColumnListbox, WordAtTheLeftNumberAgainstTheRightEdge)
{
    TStyledColumnListbox box;
    box.addItem(QStringLiteral("word\t12"));
    const QRect item(0, 0, 300, 18);
    const QFontMetrics metrics(box.font());
    // With the column width at its initial 80, the first cell covers pixels 0 to 79 and the last
    // one takes all that is left, 300 - 80 = 220.
    const auto fields = box.FieldPlacements(QStringLiteral("word\t12"), item, metrics);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].text, QStringLiteral("word"));
    EXPECT_EQ(fields[0].x, 0);
    EXPECT_EQ(fields[0].cell, QRect(0, 0, 80, 18));
    // The number ends 10 pixels before the item's right edge. If "12" were 14 pixels wide, it
    // would start at 300 - 14 - 10 = 276.
    EXPECT_EQ(fields[1].x, 300 - metrics.horizontalAdvance(QStringLiteral("12")) - 10);
    EXPECT_EQ(fields[1].cell, QRect(80, 0, 220, 18));

    // Drawn: ink only in the word's cell and just left of the right margin.
    QImage image = Paper(300, 18);
    {
        QPainter p(&image);
        box.DrawItem(p, 0, item, false);
    }
    // The comparison uses the box's own background and not paper, because DrawItem fills the item
    // first. An unfilled item would show up as ink in every column whenever the two colours
    // differ.
    const std::set<int> inked = InkedColumns(image, ColorToQColor(box._BackgroundColour()).rgb());
    ASSERT_FALSE(inked.empty());
    EXPECT_LT(*inked.begin(), 10);
    // One pixel of slack to the left of the number allows for glyph edges that reach beyond the
    // pen position; 290 is the right edge less the margin of 10.
    const int numberLeft = fields[1].x;
    for (int x : inked)
        EXPECT_TRUE(x < 80 || (x >= numberLeft - 1 && x < 290)) << x;
    // The loop above would also pass if only the word had been drawn, so this asks for ink in the
    // number's own range.
    EXPECT_GE(*inked.rbegin(), numberLeft);
}

TEST(StyledColumnListbox, LaterColumnsStepByTheColumnWidth)
{
    TStyledColumnListbox box;
    box.SetColumnWidths(50);
    const QFontMetrics metrics(box.font());
    // The item starts at x = 10, so offsets measured from 0 instead of the item's left edge would
    // fail. The cells begin at 10, 10 + 50 = 60 and 10 + 2 * 50 = 110.
    const auto fields = box.FieldPlacements(QStringLiteral("a\tb\t7"), QRect(10, 4, 300, 16), metrics);
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[0].cell.left(), 10);
    EXPECT_EQ(fields[1].cell.left(), 60);
    EXPECT_EQ(fields[1].x, 60);
    EXPECT_EQ(fields[2].cell.left(), 110);
    // QRect::right() is left + width - 1, hence the added one; the last cell runs to the item's
    // edge at 10 + 300 = 310.
    EXPECT_EQ(fields[2].cell.right() + 1, 310);
    EXPECT_EQ(fields[2].x, 310 - metrics.horizontalAdvance(QStringLiteral("7")) - 10);
}

TEST(StyledColumnListbox, PathsInNarrowColumnsKeepTheirFileName)
{
    TStyledColumnListbox box;
    // Thirty pixels are too few for any form of the path that still shows a folder, so shortening
    // goes on to its last step, the bare file name.
    box.SetColumnWidths(30);
    const QFontMetrics metrics(box.font());
    const auto fields = box.FieldPlacements(QStringLiteral("C:\\texts\\deep\\folder\\name.txt\tword"),
                                            QRect(0, 0, 200, 16), metrics);
    EXPECT_EQ(fields[0].text, QStringLiteral("name.txt"));
    // Plain words are never shortened.
    EXPECT_EQ(box.FieldPlacements(QStringLiteral("extraordinarily\tx"), QRect(0, 0, 200, 16), metrics)[0].text,
              QStringLiteral("extraordinarily"));
}

TEST(StyledColumnListbox, ConvertedTextAndOwnerDrawing)
{
    TStyledColumnListbox box;
    box.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QList<std::pair<int, QString>> asked;
    // The handler returns an empty result on purpose: the box must draw that and not fall back on
    // the item's own "b".
    box.OnConvertItemText = [&](TStyledColumnListbox *, int index, const QString &current, QString &result) {
        asked.append({index, current});
        result.clear();
    };
    QImage image = Paper(100, 16);
    const QRgb back = ColorToQColor(box._BackgroundColour()).rgb();
    {
        QPainter p(&image);
        box.DrawItem(p, 1, QRect(0, 0, 100, 16), false);
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], std::make_pair(1, QStringLiteral("b")));
    EXPECT_TRUE(InkedColumns(image, back).empty());  // the converted text is empty

    int drawnBy = -1;
    // This handler paints nothing, so an image that is still all paper shows that the box left the
    // whole item to it, background, selection and text included.
    box.OnDrawItem = [&](TStyledColumnListbox *, QPainter &, int index, const QRect &, bool) { drawnBy = index; };
    image = Paper(100, 16);
    {
        QPainter p(&image);
        box.DrawItem(p, 0, QRect(0, 0, 100, 16), true);
    }
    EXPECT_EQ(drawnBy, 0);
    EXPECT_TRUE(InkedColumns(image, kPaper).empty());
}

TEST(StyledColumnListbox, ItemIndexesOutsideTheItemsDrawNothing)
{
    TStyledColumnListbox box;
    box.addItem(QStringLiteral("x"));
    int converted = 0;
    box.OnConvertItemText = [&](TStyledColumnListbox *, int, const QString &, QString &) { ++converted; };
    QImage image = Paper(50, 16);
    {
        QPainter p(&image);
        // One item makes 0 the only valid index. The list tries the value below it, the one just
        // past the end, a distant one, and the smallest int, which would upset careless
        // arithmetic.
        for (int index : {-1, 1, 1000, INT_MIN})
            box.DrawItem(p, index, QRect(0, 0, 50, 16), false);
    }
    // The counter shows that a bad index is turned away before the text conversion is asked for,
    // so handlers may rely on the index they get.
    EXPECT_EQ(converted, 0);
    EXPECT_TRUE(InkedColumns(image, kPaper).empty());
}

TEST(StyledColumnListbox, SelectedItemsTakeTheSelectionColours)
{
    TStyledColumnListbox box;
    box.SetComponentStyle(14);
    EXPECT_EQ(box._BackgroundColour(), 0xFFFFFF);
    // A TColor keeps blue in the high byte and red in the low one, so 0x7BEEFF is red FF, green
    // EE, blue 7B, the QColor expected from the pixel below.
    EXPECT_EQ(box._SelectedColour(), 0x7BEEFF);
    EXPECT_EQ(box._SelectedTextColour(), 0x000000);
    EXPECT_EQ(box.palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    // A blank text leaves no glyph at the sampled point (20, 5), so the pixel there is purely the
    // selection fill.
    box.addItem(QStringLiteral(" "));
    QImage image = Paper(40, 10);
    {
        QPainter p(&image);
        box.DrawItem(p, 0, QRect(0, 0, 40, 10), true);
    }
    EXPECT_EQ(QColor(image.pixel(20, 5)), QColor(0xFF, 0xEE, 0x7B));
}

// ---------------------------------------------------------------------------
// String sets

TEST(StyledColumnListbox, StringSetsAreSharedAndSwitched)
{
    QStringList byWord{QStringLiteral("a\t2"), QStringLiteral("b\t1")};
    QStringList byFreq{QStringLiteral("a\t2")};
    TStyledColumnListbox::TArrayOfStrings sets{&byWord, &byFreq, nullptr};
    THeaderControl header;
    TStyledColumnListbox box;

    // The bad indexes are one below the range, the null entry at 2, one past the end, and a
    // distant one. An item is added in each round to show that the old content is cleared and not
    // just left unfilled.
    for (int bad : {-1, 2, 3, 100}) {
        box.addItem(QStringLiteral("old"));
        box.SetStringData(sets, &header, bad);
        EXPECT_EQ(box.count(), 0) << bad;
        EXPECT_EQ(box.HeaderControl(), nullptr);
    }
    // Index 0 names a real set here, so it is the missing header alone that keeps the list empty.
    box.SetStringData(sets, nullptr, 0);
    EXPECT_EQ(box.count(), 0);

    box.SetStringData(sets, &header, 0);
    EXPECT_EQ(box.count(), 2);
    EXPECT_EQ(box.item(1)->text(), QStringLiteral("b\t1"));
    EXPECT_EQ(box.CurrentStringSet(), 0);
    EXPECT_EQ(box.HeaderControl(), &header);

    box.SetCurrentStringSet(1);
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.CurrentStringSet(), 1);
    // Unlike SetStringData, which empties the list for a bad index, switching to an index outside
    // the array is ignored and the current set stays. Index 2 below is inside the array but null,
    // which is a valid switch to nothing.
    for (int bad : {-1, 3, 99}) {
        box.SetCurrentStringSet(bad);
        EXPECT_EQ(box.CurrentStringSet(), 1);
        EXPECT_EQ(box.count(), 1);
    }
    box.SetCurrentStringSet(2);  // a missing set shows nothing
    EXPECT_EQ(box.count(), 0);
}

// ---------------------------------------------------------------------------
// Header

class StyledHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        header.SetSections({"word", "freq", "a", "b", "c", "d", "e", "f"});
        // Equal widths of 40 make the click and pixel positions predictable. They are set before
        // the box is given the header, so shrinking section 0 does not reach the box and its
        // column width stays at 80.
        for (int i = 0; i < header.SectionCount(); ++i)
            header.resizeSection(i, 40);
        header.resize(8 * 40, 22);
        header.show();
        sets = {&column0, nullptr, &column2};
        box.SetStringData(sets, &header, 0);
    }
    QPoint SectionCentre(int i) const
    {
        // Viewport coordinates, as the clicks go to the viewport. For section 2 this is 2 * 40 +
        // 40 / 2 = 100; y = 10 lies well inside the header's height of 22.
        return QPoint(header.sectionViewportPosition(i) + header.sectionSize(i) / 2, 10);
    }

    // Members are destroyed in reverse order, so the box goes first, while the header and the
    // string lists it was pointed at still exist. Keep the box last.
    QStringList column0{QStringLiteral("b"), QStringLiteral("a")};
    QStringList column2{QStringLiteral("x")};
    TStyledColumnListbox::TArrayOfStrings sets;
    THeaderControl header;
    TStyledColumnListbox box;
};

TEST_F(StyledHeader, ClicksOnSectionsZeroToFiveSortWithAFlippingFlag)
{
    QList<std::pair<int, bool>> sorts;
    box.OnSortTheColumn = [&](TStyledColumnListbox *sender, int column, bool ascending) {
        EXPECT_EQ(sender, &box);
        sorts.append({column, ascending});
        // Sorts the items as a real handler would, because the box stores the lines in their new
        // order into the clicked column's set after this call.
        box.sortItems(ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    };
    // The direction is kept for each column: section 2 sorts descending, then ascending, and
    // section 5 starts again with descending. After the second click the set of column 2, which
    // held "x", holds a, b. Sections 6 and 7 add no entry.
    Click(header.viewport(), SectionCentre(2));
    Click(header.viewport(), SectionCentre(2));
    Click(header.viewport(), SectionCentre(5));
    Click(header.viewport(), SectionCentre(6));
    Click(header.viewport(), SectionCentre(7));
    const QList<std::pair<int, bool>> expected{{2, false}, {2, true}, {5, false}};
    EXPECT_EQ(sorts, expected);
    EXPECT_EQ(box.CurrentSortColumn(), 5);
    // The prepared set of the clicked column holds the sorted lines.
    EXPECT_EQ(column2, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    box.HeaderSectionClicked(-1);
    box.HeaderSectionClicked(1);  // no prepared set for column 1: only sorts
    // Three sorts came from the clicks and one from column 1; the call with -1 added none.
    EXPECT_EQ(sorts.size(), 4);
    EXPECT_EQ(column0, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(StyledHeader, WithoutASortHandlerClicksDoNothing)
{
    Click(header.viewport(), SectionCentre(0));
    // The column stays at -1, its value before any sort, and the direction is not flipped, so a
    // click without a handler leaves no trace for a handler set later.
    EXPECT_EQ(box.CurrentSortColumn(), -1);
    EXPECT_FALSE(box.SortAscending(0));
}

TEST_F(StyledHeader, ResizingSectionZeroSetsTheColumnWidth)
{
    EXPECT_EQ(box.ColumnWidths(), 80);
    header.resizeSection(0, 120);
    EXPECT_EQ(box.ColumnWidths(), 120);
    // Only section 0 drives the box's column width; a change to another section must not overwrite
    // the 120.
    header.resizeSection(3, 10);
    EXPECT_EQ(box.ColumnWidths(), 120);
}

TEST_F(StyledHeader, SectionsArePaintedInTheHeaderColours)
{
    // The style is a global that other tests read too, so it is saved here and put back at the
    // end.
    const uint8_t before = CurrentTMSStyle;
    CurrentTMSStyle = 0;
    const QImage image = header.grab().toImage();
    // The sampled point is 35 pixels into section 3, at 3 * 40 + 35 = 155. 0xD38355 in TColor
    // order is red 55, green 83, blue D3.
    EXPECT_EQ(QColor(image.pixel(header.sectionViewportPosition(3) + 35, 3)), ColorToQColor(0xD38355));
    // Section 0's line at its right edge minus 4 is white.
    EXPECT_EQ(QColor(image.pixel(40 - 4, 10)), QColor(Qt::white));
    CurrentTMSStyle = before;
}

TEST_F(StyledHeader, ForgettingTheHeaderStopsFollowingIt)
{
    // Letting go of the header must also take back the drawing callback placed on it; the resize
    // that follows then leaves the width at 80 and not 33.
    box.SetHeaderControl(nullptr);
    EXPECT_FALSE(header.OnDrawSection);
    header.resizeSection(0, 33);
    EXPECT_EQ(box.ColumnWidths(), 80);
}

// ---------------------------------------------------------------------------
// Path shortening

TEST(MinimizeName, CutsLeadingFoldersOneByOne)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = QStringLiteral("C:\\aaaa\\bbbb\\cccc\\name.txt");
    const QString steps[] = {
        QStringLiteral("C:\\aaaa\\bbbb\\cccc\\name.txt"), QStringLiteral("C:\\...\\bbbb\\cccc\\name.txt"),
        QStringLiteral("C:\\...\\cccc\\name.txt"), QStringLiteral("C:\\...\\name.txt"),
        QStringLiteral("...\\name.txt"), QStringLiteral("name.txt")};
    // Each step's exact width is the limit, so that step just fits while the longer forms before
    // it do not. This pins both the order of the cuts and that a text as wide as the limit is
    // accepted.
    for (const QString &step : steps)
        EXPECT_EQ(MinimizeName(path, metrics, metrics.horizontalAdvance(step)), step);
    // With no room at all the file name is still returned whole: it is the floor of the
    // shortening, so callers can get a text wider than they asked for.
    EXPECT_EQ(MinimizeName(path, metrics, 0), QStringLiteral("name.txt"));
    EXPECT_EQ(MinimizeName(QStringLiteral("/home/u/t/file"), metrics, 0), QStringLiteral("file"));
    EXPECT_EQ(MinimizeName(QStringLiteral("noseparators"), metrics, 0), QStringLiteral("noseparators"));
    EXPECT_EQ(MinimizeName(QString(), metrics, 0), QString());
}

// ---------------------------------------------------------------------------
// Canvas helpers

TEST(DrawGradientRect, NoBandsGivesOneBandOfEachColour)
{
    QImage image = Paper(20, 30);
    {
        QPainter p(&image);
        // The rectangle covers rows 5 to 24. With a band count of 0 the start colour fills rows 5
        // to 23 and the end colour only the last row, 24.
        DrawGradientRect(p, clRed, clBlue, false, QRect(2, 5, 10, 20), 0);
    }
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(5, 23)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(5, 24)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(11, 24)), QColor(Qt::blue));
    EXPECT_TRUE(OnlyTouches(image, QRect(2, 5, 10, 20)));
}

TEST(DrawGradientRect, BandsStepFromStartToEnd)
{
    QImage image = Paper(9, 4);
    {
        QPainter p(&image);
        // Band i has the start colour plus i quarters of the difference: red 0, 50, 100, 150 and
        // blue 0, 10, 20, 30. Column 4 lies in band 2, hence the blue of 20 checked below.
        DrawGradientRect(p, RGB(0, 0, 0), RGB(200, 100, 40), true, QRect(0, 0, 9, 4), 4);
    }
    // Extent 8 in 4 bands of 2 pixels; the end colour takes the last column.
    const int expectedRed[] = {0, 0, 50, 50, 100, 100, 150, 150, 200};
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(qRed(image.pixel(x, 2)), expectedRed[x]) << x;
        EXPECT_EQ(image.pixel(x, 0), image.pixel(x, 3));
    }
    EXPECT_EQ(qGreen(image.pixel(8, 0)), 100);
    EXPECT_EQ(qBlue(image.pixel(4, 0)), 20);
}

TEST(DrawGradientRect, DegenerateRectanglesAndNoneColours)
{
    QImage image = Paper(20, 20);
    {
        QPainter p(&image);
        DrawGradientRect(p, clRed, clBlue, false, QRect(2, 5, 10, 0), 5);  // top = bottom
        DrawGradientRect(p, clRed, clBlue, true, QRect(2, 5, 0, 10), 5);
        // With neither colour given there is nothing to draw, although the rectangle itself is a
        // good one.
        DrawGradientRect(p, clNone, clNone, false, QRect(0, 0, 20, 20), 5);
    }
    EXPECT_TRUE(OnlyTouches(image, QRect()));

    image = Paper(20, 20);
    {
        QPainter p(&image);
        // When only one colour is none, the other stands in for it, so the whole rectangle comes
        // out in plain lime, which is Qt's green.
        DrawGradientRect(p, clNone, clLime, false, QRect(4, 4, 5, 5), 3);
    }
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(8, 8)), QColor(Qt::green));
    EXPECT_TRUE(OnlyTouches(image, QRect(4, 4, 5, 5)));

    // Bottom above top is drawn as the same rectangle the right way up;
    // huge band counts stay inside.
    image = Paper(20, 20);
    {
        QPainter p(&image);
        DrawGradientRect(p, clRed, clBlue, false, QRect(QPoint(3, 15), QPoint(10, 5)).normalized(), 1 << 30);
        // Both the height and the band count are negative here; the call has to cope with the two
        // at once.
        DrawGradientRect(p, clRed, clBlue, false, QRect(3, 15, 8, -10), -5);
    }
    // Allows columns 3 to 10 and rows 5 to 15. Only strays are looked for, not the gradient
    // inside.
    EXPECT_TRUE(OnlyTouches(image, QRect(3, 5, 8, 11)));
}

TEST(DrawTriangleMarker, CornersOfBothDirections)
{
    QImage image = Paper(40, 40);
    {
        QPainter p(&image);
        // With the last argument true the base lies at the given point and the tip below it: 7 / 2
        // = 3 puts the base at columns 17 to 23 in row 10, and the height of 8 puts the tip at
        // (20, 18).
        DrawTriangleMarker(p, clRed, QPoint(20, 10), 8, 7, true);  // half = 3
    }
    const QColor red(Qt::red);
    EXPECT_EQ(QColor(image.pixel(17, 10)), red);
    EXPECT_EQ(QColor(image.pixel(23, 10)), red);
    EXPECT_EQ(QColor(image.pixel(20, 18)), red);
    EXPECT_EQ(QColor(image.pixel(20, 13)), red);  // filled inside
    EXPECT_EQ(image.pixel(20, 9), kPaper);
    EXPECT_EQ(image.pixel(16, 10), kPaper);
    EXPECT_EQ(image.pixel(17, 18), kPaper);
    // Both ends are drawn, so the area is 2 * 3 + 1 = 7 columns by 8 + 1 = 9 rows.
    EXPECT_TRUE(OnlyTouches(image, QRect(17, 10, 7, 9)));

    image = Paper(40, 40);
    {
        QPainter p(&image);
        // Now the tip is at the given point and the base 8 rows lower. Rounding -7 / 2 down to -4
        // would widen the base to columns 16 to 24 and fail the area check.
        DrawTriangleMarker(p, clRed, QPoint(20, 10), 8, -7, false);  // half = -3, toward zero
    }
    EXPECT_EQ(QColor(image.pixel(20, 10)), red);
    EXPECT_EQ(QColor(image.pixel(17, 18)), red);
    EXPECT_EQ(QColor(image.pixel(23, 18)), red);
    EXPECT_EQ(image.pixel(20, 9), kPaper);
    EXPECT_TRUE(OnlyTouches(image, QRect(17, 10, 7, 9)));
}
