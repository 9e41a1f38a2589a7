// The results grid driven through the grid harness as a user would: a list
// of a million entries shown at once and scrolled to its end, header lines,
// a column resized and moved with the mouse, and the tooltips of headings.
#include "tests/harness/gridharness/gridharness.h"

#include "core/headingsU.h"
#include "outside/generalruntime_const.h"
#include "outside/shared_globals.h"
#include "shell/tool_data_module.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::Settle;

// A mouse event at a point of the grid widget, delivered to the part of the
// grid under it.
void Mouse(TMVAdvStringGrid &grid, QWidget *part, QEvent::Type type, QPoint gridPoint, Qt::MouseButtons buttons)
{
    const QPointF local = part->mapFrom(&grid, gridPoint);
    QMouseEvent event(type, local, part->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(part, &event);
}

// Drags with the left button from one point of the grid to another.
void Drag(TMVAdvStringGrid &grid, QWidget *part, QPoint from, QPoint to)
{
    Mouse(grid, part, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(grid, part, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(grid, part, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(grid, part, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The x of the right edge of a grid column, in grid coordinates.
int RightEdge(TMVAdvStringGrid &grid, int ACol)
{
    const QRect vp = grid.viewport()->geometry();
    if (ACol == 0)
        return vp.left();
    return vp.left() + grid.columnViewportPosition(ACol - 1) + grid.columnWidth(ACol - 1);
}

// A point inside the heading cell of a grid column.
QPoint InHeading(TMVAdvStringGrid &grid, int ACol)
{
    const QRect top = grid.FixedRowsView()->geometry();
    const int headingTop = top.top() + (grid.FixedRows() - 1) * grid.RowHeights(0);
    return QPoint(RightEdge(grid, ACol) - grid.ColWidths(ACol) / 2, headingTop + grid.RowHeights(0) / 2);
}

TEST(GridHarness, MillionEntriesShowAtOnceAndScrollToTheEnd)
{
    const QStringList lines = {QStringLiteral("first line"), QStringLiteral("second line"),
                               QStringLiteral("third line")};
    TGridHarnessWindow window(1000000, lines);
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    EXPECT_EQ(grid.RowCount(), 3 + 1000000 + 1);
    EXPECT_EQ(grid.FixedRows(), 4);
    window.show();
    list.recording = true;
    window.Snapshot();

    // Only the cells in view are asked for, each a few times at most.
    const int rowsInView = grid.viewport()->height() / grid.RowHeights(grid.FixedRows()) + 2;
    std::set<int> rows;
    for (auto [c, r] : list.asked)
        rows.insert(r);
    EXPECT_LE(int(rows.size()), rowsInView + 1);
    EXPECT_LE(*rows.rbegin(), rowsInView);
    EXPECT_LE(list.calls, 3 * int64_t(list.asked.size()));
    // The model answers from the list each time it is asked: it keeps no cell text.
    const int64_t callsBefore = list.calls;
    EXPECT_EQ(grid.model()->data(grid.model()->index(10, 0)).toString(), THarnessList::WordOf(11));
    EXPECT_EQ(list.calls, callsBefore + 1);

    list.asked.clear();
    window.ScrollToEnd();
    const QImage end = window.Snapshot();
    rows.clear();
    for (auto [c, r] : list.asked)
        rows.insert(r);
    EXPECT_TRUE(rows.count(1000000)) << "the last entry is in view";
    EXPECT_TRUE(rows.count(0)) << "the heading row stays in view";
    EXPECT_TRUE(list.asked.count({0, 1000000})) << "column 0 stays in view";
    EXPECT_FALSE(rows.count(-1)) << "header lines are not asked of the list";
    EXPECT_LE(int(rows.size()), rowsInView + 1);

    // The header lines show in column 1 of the top rows, in the grid's own
    // background rather than the list's.
    int dark = 0;
    const QRect top = grid.FixedRowsView()->geometry();
    const QPoint origin = grid.mapTo(&window, top.topLeft());
    for (int y = origin.y(); y < origin.y() + 3 * grid.RowHeights(0); ++y)
        for (int x = origin.x(); x < origin.x() + grid.ColWidths(1); ++x)
            dark += qGray(end.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 20);
}

TEST(GridHarness, ResizedColumnKeepsItsWidthThroughSavingAndReading)
{
    TGridHarnessWindow window(50);
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    QWidget *top = grid.FixedRowsView()->viewport();
    const int before = grid.ColWidths(2);
    const int edge = RightEdge(grid, 2);
    const int y = InHeading(grid, 2).y();
    Drag(grid, top, QPoint(edge - 1, y), QPoint(edge + 41, y));
    EXPECT_EQ(grid.ColWidths(2), before + 42);
    EXPECT_EQ(window.List().GridHeadings().GetHeadingRec(2).ScreenWidth, before + 42);
    EXPECT_EQ(grid.grid_headers[2].ScreenWidth, before + 42);

    // Narrowing below nothing stops at 0.
    const int edge3 = RightEdge(grid, 3);
    Drag(grid, top, QPoint(edge3, y), QPoint(edge3 - 5000, y));
    EXPECT_EQ(grid.ColWidths(3), 0);

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(window.List().SaveToStream(buffer));
    buffer.seek(0);
    TGridHarnessWindow again(0);
    ASSERT_TRUE(again.List().ReadFromStream(buffer));
    again.Bind();
    EXPECT_EQ(again.List().Count(), 50);
    EXPECT_EQ(again.Grid().ColWidths(2), before + 42);
}

TEST(GridHarness, ColumnsMoveByTheirHeadings)
{
    TGridHarnessWindow window(20);
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    QWidget *top = grid.FixedRowsView()->viewport();
    Drag(grid, top, InHeading(grid, 2), InHeading(grid, 4));
    EXPECT_EQ(grid.ColumnAtPosition(4), 2);
    EXPECT_EQ(grid.ColumnAtPosition(2), 3);
    EXPECT_EQ(grid.ColumnAtPosition(3), 4);
    EXPECT_EQ(grid.PositionOfColumn(2), 4);
    EXPECT_EQ(grid.ColumnAtPosition(0), 0);
    EXPECT_EQ(grid.ColumnAtPosition(99), -1);

    // A moved column paints its own cells where it now stands.
    THarnessList &list = window.List();
    list.recording = true;
    list.asked.clear();
    window.Snapshot();
    EXPECT_TRUE(list.asked.count({2, 1}));
    int c = -1, r = -1;
    ASSERT_TRUE(grid.CellAt(InHeading(grid, 2), c, r));
    EXPECT_EQ(c, 2) << "the heading under the point is the moved column's";

    // A drag that ends on column 0 or on itself moves nothing; rebinding
    // puts the columns back in order.
    Drag(grid, top, InHeading(grid, 3), QPoint(2, InHeading(grid, 3).y()));
    Drag(grid, top, InHeading(grid, 3), InHeading(grid, 3) + QPoint(3, 0));
    EXPECT_EQ(grid.PositionOfColumn(3), 2);
    window.Bind();
    for (int col = 0; col < grid.ColCount(); ++col)
        EXPECT_EQ(grid.ColumnAtPosition(col), col);
}

TEST(GridHarness, TooltipsGiveHeadingHintsAndHelp)
{
    TGridHarnessWindow window(20);
    TMVAdvStringGrid &grid = window.Grid();
    window.show();
    Settle();
    auto hover = [&](QWidget *part, QPoint gridPoint) {
        const QPoint local = part->mapFrom(&grid, gridPoint);
        QHelpEvent event(QEvent::ToolTip, local, part->mapToGlobal(local));
        QApplication::sendEvent(part, &event);
        return grid.LastHint;
    };
    QWidget *top = grid.FixedRowsView()->viewport();
    EXPECT_EQ(hover(top, InHeading(grid, 3)), QStringLiteral("The % column"));
    EXPECT_EQ(HelpContextOf(&grid), 3003);
    EXPECT_EQ(grid.HelpContext, 3003);

    // Column 0 of an entry row offers to expand the line when rows can be
    // sized, and nothing otherwise.
    const QPoint entry(5, grid.viewport()->geometry().top() + 5);
    QWidget *left = grid.childAt(entry);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(hover(left, entry).isEmpty());
    grid.RowSizing = true;
    EXPECT_EQ(hover(left, entry), QString(MVExpandThisLine));
    EXPECT_EQ(HelpContextOf(&grid), 2040);
    // An entry cell has no hint.
    const QPoint cell = grid.viewport()->geometry().topLeft() + QPoint(20, 5);
    EXPECT_TRUE(hover(grid.viewport(), cell).isEmpty());
}

TEST(GridHarness, BusyListsPaintBlank)
{
    TGridHarnessWindow window(1000);
    TMVAdvStringGrid &grid = window.Grid();
    THarnessList &list = window.List();
    window.show();
    const QImage shown = window.Snapshot();
    auto dark = [&](const QImage &image) {
        const QRect vp(grid.mapTo(&window, grid.viewport()->geometry().topLeft()), grid.viewport()->size());
        int n = 0;
        for (int y = vp.top(); y <= vp.bottom(); ++y)
            for (int x = vp.left(); x <= vp.right(); ++x)
                n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        return n;
    };
    ASSERT_GT(dark(shown), 100);
    for (int way = 0; way < 2; ++way) {
        if (way == 0)
            Global_Busy_Dont_Show_Data = true;
        else
            list.SetListBusy(true);
        list.calls = 0;
        grid.viewport()->update();
        const QImage busy = window.Snapshot();
        EXPECT_EQ(list.calls, 0) << way;
        EXPECT_LT(dark(busy), dark(shown) / 10) << way;
        Global_Busy_Dont_Show_Data = false;
        list.SetListBusy(false);
    }
}

}  // namespace
