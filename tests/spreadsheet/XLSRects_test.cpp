/*
 * Tests parsing of cell, column, range and area-list references, edits on a list of rectangles,
 * and how such a list follows row moves, column moves and block copies. Reference text counts from
 * 1 but results count from 0, so the last row is 65535 and the last column 255. Most lists are
 * changed by one call, then flattened by rectsOf and compared in order. The list separator belongs
 * to the whole library, so tests that set it hold a SeparatorGuard.
 */
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSError.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The four edges in the argument order of AddRect. RelativeFlags is left out, so equal values here
// say nothing about the flags.
struct Rect {
    int rowFrom, rowTo, columnFrom, columnTo;
    bool operator==(const Rect &o) const
    {
        return rowFrom == o.rowFrom && rowTo == o.rowTo && columnFrom == o.columnFrom && columnTo == o.columnTo;
    }
};

std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "rows " << r.rowFrom << "-" << r.rowTo << " columns " << r.columnFrom << "-" << r.columnTo;
}

// Keeps the list order, so an expected vector also pins down where an operation adds or removes
// entries.
std::vector<Rect> rectsOf(const TRangeRects &rects)
{
    std::vector<Rect> out;
    for (int32_t i = 0; i < rects.RectsCount(); ++i) {
        TRangeRect r;
        rects.GetRect(i, r);
        out.push_back({r.RowFrom, r.RowTo, r.ColumnFrom, r.ColumnTo});
    }
    return out;
}

// Restores the library-wide separator after a test changes it.
class SeparatorGuard {
public:
    // Reads the old value at construction, so the guard must be declared before the test's first
    // SetXLSListSeparator call.
    SeparatorGuard() : saved_(XLSListSeparator()) {}
    ~SeparatorGuard() { SetXLSListSeparator(saved_); }

private:
    char saved_;
};

}  // namespace

TEST(CellReference, ValidReferences)
{
    struct Case {
        const char *text;
        int row, column, flags;
    };
    // Flag 1 marks a $ before the column and 2 a $ before the row, so $B$3 gives 3. Letters count
    // in base 26 without a zero: IV is 9 * 26 + 22 = 256, which is index 255.
    const Case cases[] = {
        {"a1", 0, 0, 0},       {"$B$3", 2, 1, 3},      {"B$3", 2, 1, 2},   {"$B3", 2, 1, 1},
        {"IV65536", 65535, 255, 0}, {"iv65536", 65535, 255, 0}, {"Z10", 9, 25, 0}, {"AA1", 0, 26, 0},
    };
    for (const Case &c : cases) {
        TCellCoord coord;
        ASSERT_TRUE(ParseCellReference(c.text, coord)) << c.text;
        EXPECT_EQ(coord.Row, c.row) << c.text;
        EXPECT_EQ(coord.Column, c.column) << c.text;
        EXPECT_EQ(coord.RelativeFlags, c.flags) << c.text;
    }
}

TEST(CellReference, InvalidReferencesFailAndLeaveTheResult)
{
    // IW is index 256, the first column off the sheet, and A65537 is the first row off it.
    // 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits and pass as A1.
    const char *cases[] = {
        "IW1", "A0", "A65537", "A", "12", "", "$", ":", "$$", "A$", "1A", "A-1", "A1B",
        // A long run of letters must not add up to a column inside the sheet.
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1",
        "ZZZZZZZZZZZZZZ1",
        // Digit runs too long for 32 bits.
        "A99999999999999999999", "A4294967297",
    };
    for (const char *text : cases) {
        TCellCoord coord;
        // A parser that stored its result before accepting the whole text would overwrite these
        // values.
        coord.Row = 7;
        coord.Column = 8;
        coord.RelativeFlags = 1;
        EXPECT_FALSE(ParseCellReference(text, coord)) << text;
        EXPECT_EQ(coord.Row, 7) << text;
        EXPECT_EQ(coord.Column, 8) << text;
    }
}

TEST(CellReference, ColumnLetters)
{
    // Going to letters is not limited to the sheet's 256 columns: ZZ is 26 * 26 + 26 = 702, index
    // 701. The way back is limited and refuses IW.
    const std::pair<int, const char *> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {255, "IV"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto &[column, letters] : cases)
        EXPECT_EQ(ColumnIndexToLetters(column), QByteArray(letters)) << column;
    EXPECT_EQ(ColumnIndexToLetters(-1), QByteArray());

    int32_t column = -5;
    EXPECT_TRUE(ColumnLettersToIndex("iv", column));
    EXPECT_EQ(column, 255);
    EXPECT_TRUE(ColumnLettersToIndex("A", column));
    EXPECT_EQ(column, 0);
    EXPECT_FALSE(ColumnLettersToIndex("", column));
    EXPECT_FALSE(ColumnLettersToIndex("IW", column));
    EXPECT_FALSE(ColumnLettersToIndex("A1", column));
}

TEST(RangeReference, CornersAndFlags)
{
    TRangeRect rect;
    ASSERT_TRUE(ParseRangeReference("A1:C3", rect));
    EXPECT_EQ(rect.RowFrom, 0);
    EXPECT_EQ(rect.RowTo, 2);
    EXPECT_EQ(rect.ColumnFrom, 0);
    EXPECT_EQ(rect.ColumnTo, 2);
    EXPECT_EQ(rect.RelativeFlags, 0);

    ASSERT_TRUE(ParseRangeReference("$A1:B$2", rect));
    // The second corner's flags are multiplied by 4 to sit above the first corner's: $A gives 1,
    // $2 gives 2, together 9.
    EXPECT_EQ(rect.RelativeFlags, 1 + 2 * 4);

    // A single cell fills both corners, flags included: 3 + 12 = 15.
    ASSERT_TRUE(ParseRangeReference("$C$3", rect));
    EXPECT_EQ(rect.RowFrom, 2);
    EXPECT_EQ(rect.RowTo, 2);
    EXPECT_EQ(rect.ColumnFrom, 2);
    EXPECT_EQ(rect.ColumnTo, 2);
    EXPECT_EQ(rect.RelativeFlags, 3 + 3 * 4);

    // Never reordered.
    ASSERT_TRUE(ParseRangeReference("B2:A1", rect));
    // From holds the corner written first, so RowFrom can exceed RowTo, and code that loops over
    // the rows must allow for that.
    EXPECT_EQ(rect.RowFrom, 1);
    EXPECT_EQ(rect.RowTo, 0);

    for (const char *bad : {":", "A1:", ":A1", "A1:B", "A1::B2", "A1:IW2"})
        EXPECT_FALSE(ParseRangeReference(bad, rect)) << bad;
}

TEST(RangeList, AreasSplitAtTheListSeparator)
{
    SeparatorGuard guard;
    SetXLSListSeparator(',');
    std::unique_ptr<TRangeRects> rects = RangeListFromText("A1:B2,D4");
    ASSERT_TRUE(rects);
    EXPECT_EQ(rectsOf(*rects), (std::vector<Rect>{{0, 1, 0, 1}, {3, 3, 3, 3}}));
    // The areas' absolute flags are not kept.
    rects = RangeListFromText("$A$1");
    TRangeRect rect;
    rects->GetRect(0, rect);
    EXPECT_EQ(rect.RelativeFlags, 0);

    SetXLSListSeparator(';');
    rects = RangeListFromText("a1;b2:c3");
    EXPECT_EQ(rectsOf(*rects), (std::vector<Rect>{{0, 0, 0, 0}, {1, 2, 1, 2}}));
}

TEST(RangeList, BadListsRaiseInvalidRowOrColumn)
{
    SeparatorGuard guard;
    SetXLSListSeparator(',');
    // An empty area is an error wherever it stands. In the last case the first area is good, yet
    // no partial list is handed out.
    for (const char *bad : {"A1:B2,", "", ",A1", "A1,,B2", "A1,IW1"}) {
        std::unique_ptr<TRangeRects> out;
        EXPECT_FALSE(ParseRangeList(bad, out)) << bad;
        EXPECT_FALSE(out) << bad;
        try {
            RangeListFromText(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EXLSError &e) {
            EXPECT_EQ(e.ErrorCode(), EXLS_BADROWCOL);
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid row or column number."));
        }
    }
}

TEST(RangeRects, ListOperations)
{
    TRangeRects rects;
    TRangeRect flagged;
    flagged.RowFrom = 1;
    flagged.RowTo = 2;
    flagged.ColumnFrom = 3;
    flagged.ColumnTo = 4;
    flagged.RelativeFlags = 15;
    rects.AddRectRec(flagged);
    rects.AddRect(10, 11, 0, 0);
    rects.SetRect(0, 5, 6, 7, 8);
    TRangeRect r;
    rects.GetRect(0, r);
    EXPECT_EQ(r.RowFrom, 5);
    EXPECT_EQ(r.ColumnTo, 8);
    EXPECT_EQ(r.RelativeFlags, 15);  // SetRect keeps the flags

    TRangeRects copy;
    copy.AddRangeRects(rects);
    // Adding a list to itself doubles it from 2 to 4; a loop that reread the growing count would
    // never end.
    copy.AddRangeRects(copy);
    EXPECT_EQ(copy.RectsCount(), 4);

    // Deleting outside the list is silently ignored, whereas GetRect and SetRect below throw for
    // such an index.
    rects.DeleteRect(-1);
    rects.DeleteRect(2);
    EXPECT_EQ(rects.RectsCount(), 2);
    rects.DeleteRect(0);
    EXPECT_EQ(rectsOf(rects), (std::vector<Rect>{{10, 11, 0, 0}}));

    EXPECT_THROW(rects.GetRect(1, r), EListError);
    EXPECT_THROW(rects.SetRect(-1, 0, 0, 0, 0), EListError);
}

TEST(RangeRects, FindReturnsTheLastRectangleHoldingTheCell)
{
    TRangeRects rects;
    rects.AddRect(0, 5, 0, 5);
    rects.AddRect(2, 3, 2, 3);
    rects.AddRect(10, 10, 10, 10);
    TRangeRect found;
    ASSERT_TRUE(rects.FindRectContainingCellCoord(3, 3, found));
    EXPECT_EQ(found.RowFrom, 2);
    ASSERT_TRUE(rects.FindRectContainingCellCoord(5, 0, found));
    EXPECT_EQ(found.RowTo, 5);
    EXPECT_FALSE(rects.FindRectContainingCellCoord(6, 0, found));
}

TEST(RangeRects, BoundsTests)
{
    TRangeRect rect;
    ParseRangeReference("B2:C3", rect);
    EXPECT_TRUE(RectContainsCell(1, 1, rect));
    EXPECT_TRUE(RectContainsCell(2, 2, rect));
    EXPECT_FALSE(RectContainsCell(3, 2, rect));
    EXPECT_TRUE(RangeRectInsideBounds(rect, 1, 2, 1, 2));
    EXPECT_FALSE(RangeRectInsideBounds(rect, 1, 2, 2, 2));
    EXPECT_TRUE(RectInsideBounds(0, 0, 0, 0, 0, 0, 0, 0));
}

// One rectangle of rows (columns 0 to 3) through one move, in both kinds:
// rows closed up (a delete or an insert: the rows between the source and the
// destination are the ones deleted) and a block moved on its own (the rows
// between keep their cells). An empty result: the rectangle is deleted.
TEST(ShiftRectsForRowMove, EachRectangleOfAMoveInBothKinds)
{
    using K = TRectsLeftBehind;
    // Rows first to last move by dest - first: 10 to 12 going to row 20 adds 10, so row 11 becomes
    // 21. The destination is then rows 20 to 22, and a rectangle reaching into it from outside
    // loses that part: 21 to 30 becomes 23 to 30. An end past the sheet is clamped, as 1 + 65535
    // becomes 65535, but a start past it deletes the rectangle, as 65100 + 535 = 65635.
    const struct {
        const char *what;
        int first, last, dest;
        Rect rect;
        K kind;
        std::vector<Rect> after;
    } cases[] = {
        // Rows 10 to 12 to row 20.
        {"in the moved rows", 10, 12, 20, {11, 11, 0, 3}, K::ClosedUp, {{21, 21, 0, 3}}},
        {"the moved rows themselves", 10, 12, 20, {10, 12, 0, 3}, K::BlockMoved, {{20, 22, 0, 3}}},
        {"over the destination's end", 10, 12, 20, {21, 30, 0, 3}, K::ClosedUp, {{23, 30, 0, 3}}},
        {"between, closed up", 10, 12, 20, {14, 16, 0, 3}, K::ClosedUp, {}},
        {"between, block moved", 10, 12, 20, {14, 16, 0, 3}, K::BlockMoved, {{14, 16, 0, 3}}},
        // Cut to 15..19 at the destination, which then lies between.
        {"over the destination's start, closed up", 10, 12, 20, {15, 25, 0, 3}, K::ClosedUp, {}},
        {"over the destination's start, block moved", 10, 12, 20, {15, 25, 0, 3}, K::BlockMoved,
         {{15, 19, 0, 3}}},
        {"inside the destination, block moved", 10, 12, 20, {21, 21, 0, 3}, K::BlockMoved, {}},
        {"far away", 10, 12, 20, {0, 5, 0, 3}, K::ClosedUp, {{0, 5, 0, 3}}},
        {"far away, block moved", 10, 12, 20, {0, 5, 0, 3}, K::BlockMoved, {{0, 5, 0, 3}}},
        // Rows 20 to 22 up to row 10: cut to start after the destination.
        {"up, over the destination's end, closed up", 20, 22, 10, {12, 15, 0, 3}, K::ClosedUp, {}},
        {"up, over the destination's end, block moved", 20, 22, 10, {12, 15, 0, 3}, K::BlockMoved,
         {{13, 15, 0, 3}}},
        // The edges of the sheet.
        {"to the last row", 0, 1, 65535, {0, 1, 2, 2}, K::ClosedUp, {{65535, 65535, 2, 2}}},
        {"a start past the last row", 65000, 65535, 65535, {65100, 65200, 0, 0}, K::ClosedUp, {}},
        // Rows 2 and 3 deleted: rows 4 to the end move up to row 2.
        {"delete: in a deleted row", 4, 65535, 2, {3, 3, 0, 3}, K::ClosedUp, {}},
        {"delete: both deleted rows", 4, 65535, 2, {2, 3, 0, 3}, K::ClosedUp, {}},
        {"delete: over the first deleted row", 4, 65535, 2, {1, 2, 0, 3}, K::ClosedUp, {{1, 1, 0, 3}}},
        {"delete: after them", 4, 65535, 2, {4, 5, 0, 3}, K::ClosedUp, {{2, 3, 0, 3}}},
        {"delete: before them", 4, 65535, 2, {0, 1, 0, 3}, K::ClosedUp, {{0, 1, 0, 3}}},
        // Two rows inserted after row 4: rows 5 to the end move to row 7.
        {"insert: after the gap", 5, 65535, 7, {5, 6, 0, 3}, K::ClosedUp, {{7, 8, 0, 3}}},
        {"insert: before the gap", 5, 65535, 7, {3, 4, 0, 3}, K::ClosedUp, {{3, 4, 0, 3}}},
    };
    for (const auto &c : cases) {
        TRangeRects rects;
        rects.AddRect(c.rect.rowFrom, c.rect.rowTo, c.rect.columnFrom, c.rect.columnTo);
        ShiftRectsForRowMove(rects, c.first, c.last, c.dest, c.kind);
        EXPECT_EQ(rectsOf(rects), c.after) << c.what;
    }

    // Without a kind the rows are closed up; the list is walked whole.
    TRangeRects rects;
    rects.AddRect(11, 11, 0, 3);
    rects.AddRect(14, 16, 0, 3);
    rects.AddRect(0, 5, 0, 3);
    ShiftRectsForRowMove(rects, 10, 12, 20);
    EXPECT_EQ(rectsOf(rects), (std::vector<Rect>{{21, 21, 0, 3}, {0, 5, 0, 3}}));
}

TEST(ShiftRectsForColumnMove, ColumnsFollowWithTheirOwnLimits)
{
    TRangeRects rects;
    // Column 0 lands on 255 and column 1 would land on 256, so the end is clamped and one column
    // remains.
    rects.AddRect(4, 9, 0, 1);
    rects.AddRect(4, 9, 10, 12);  // between source and destination
    TRangeRects block;
    block.AddRect(4, 9, 10, 12);
    ShiftRectsForColumnMove(rects, 0, 1, 255);
    EXPECT_EQ(rectsOf(rects), (std::vector<Rect>{{4, 9, 255, 255}}));
    ShiftRectsForColumnMove(block, 0, 1, 255, TRectsLeftBehind::BlockMoved);
    EXPECT_EQ(rectsOf(block), (std::vector<Rect>{{4, 9, 10, 12}}));

    TRangeRects cut;
    // The destination is columns 40 to 41, in the middle of this rectangle. The part before it
    // survives as 30 to 39; columns 42 to 50 are not kept as a second rectangle.
    cut.AddRect(0, 0, 30, 50);
    ShiftRectsForColumnMove(cut, 2, 3, 40, TRectsLeftBehind::BlockMoved);
    EXPECT_EQ(rectsOf(cut), (std::vector<Rect>{{0, 0, 30, 39}}));

    // Columns 2 and 3 deleted: a rectangle in column 3 goes, one after them
    // moves up.
    TRangeRects deleted;
    deleted.AddRect(0, 4, 3, 3);
    deleted.AddRect(0, 4, 4, 6);
    ShiftRectsForColumnMove(deleted, 4, 255, 2);
    EXPECT_EQ(rectsOf(deleted), (std::vector<Rect>{{0, 4, 2, 4}}));
}

TEST(InternalShift, CopyAndMoveOfABlock)
{
    TRangeRects rects;
    TRangeRect inner, outer;
    ParseRangeReference("B2:C3", inner);
    ParseRangeReference("A1:D4", outer);
    // B2:C3 lies wholly inside the source block A1:C3 and is taken along; A1:D4 reaches outside it
    // and stays as it is.
    rects.AddRectRec(inner);
    rects.AddRectRec(outer);
    // Copy A1:C3 to E5.
    rects.InternalShift(0, 2, 0, 2, 4, 4, false);
    // The offset is 4 rows and 4 columns, so rows 1 to 2 become 5 to 6. A copy is appended, while
    // a move changes the entry in its place.
    EXPECT_EQ(rectsOf(rects), (std::vector<Rect>{{1, 2, 1, 2}, {0, 3, 0, 3}, {5, 6, 5, 6}}));

    TRangeRects moved;
    moved.AddRectRec(inner);
    moved.AddRectRec(outer);
    moved.InternalShift(0, 2, 0, 2, 4, 4, true);
    EXPECT_EQ(rectsOf(moved), (std::vector<Rect>{{5, 6, 5, 6}, {0, 3, 0, 3}}));
}

TEST(InternalShift, TargetsOffTheSheet)
{
    // The end past the last row is clamped; a start past it fails.
    TRangeRects rects;
    // With an offset of 65534, rows 1 to 2 become 65535 to 65536 and the end is clamped. The
    // second rectangle would start at 65536, so the move deletes it.
    rects.AddRect(1, 2, 0, 0);
    rects.AddRect(2, 2, 1, 1);
    rects.InternalShift(0, 2, 0, 2, 65534, 0, true);
    EXPECT_EQ(rectsOf(rects), (std::vector<Rect>{{65535, 65535, 0, 0}}));

    TRangeRects copied;
    copied.AddRect(2, 2, 1, 1);
    copied.InternalShift(0, 2, 0, 2, 65534, 0, false);
    // A copy that would start off the sheet is not added, and the original stays.
    EXPECT_EQ(copied.RectsCount(), 1);

    TRangeRects columns;
    columns.AddRect(0, 0, 1, 2);
    columns.InternalShift(0, 0, 0, 2, 0, 254, true);
    EXPECT_EQ(rectsOf(columns), (std::vector<Rect>{{0, 0, 255, 255}}));
}

TEST(CellCoords, ItemsPackRowAndColumn)
{
    TCellCoords coords;
    coords.Add(0x1234, 0x56);
    coords.Add(7, 8);
    TCellCoords more;
    more.AddCellCoords(coords);
    more.AddCellCoords(more);
    EXPECT_EQ(more.ItemsCount(), 4);
    // The column takes the high 16 bits and the row the low 16.
    EXPECT_EQ(coords.GetItem(0), 0x00561234u);
    // Later items close up, so index 1 is gone afterwards. Unlike DeleteRect, Remove throws for a
    // bad index.
    coords.Remove(0);
    EXPECT_EQ(coords.GetItem(0), 0x00080007u);
    EXPECT_THROW(coords.GetItem(1), EListError);
    EXPECT_THROW(coords.Remove(-1), EListError);
}
