#pragma once
// Cell positions and rectangles: the two value records, the lists that hold
// them, A1-style references, and the rules by which a list of rectangles
// follows rows, columns or blocks of cells that are moved or copied.
//
// Rows are 0-based and 16 bits wide (0 to 65535), columns 0-based and 8 bits
// wide (0 to 255). Every shift is computed in 32-bit arithmetic first, so a
// target past the sheet is clamped or dropped, never wrapped back into it.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

struct TCellCoord {
    uint16_t Row = 0;
    uint8_t Column = 0;
    // Bit 0: the column was written absolute ("$" before the letters);
    // bit 1: the row was ("$" before the digits).
    uint8_t RelativeFlags = 0;
};

// Never reordered: a rectangle read from B2:A1 keeps RowFrom 1 and RowTo 0.
struct TRangeRect {
    uint16_t RowFrom = 0;
    uint16_t RowTo = 0;
    uint8_t ColumnFrom = 0;
    uint8_t ColumnTo = 0;
    // Bits 0 and 1: the first corner's flags as in TCellCoord; bits 2 and 3
    // the second corner's.
    uint8_t RelativeFlags = 0;
};

class TCellCoords {
public:
    TCellCoords() = default;
    virtual ~TCellCoords() = default;

    void Add(uint16_t Row, uint8_t Column);
    // Raises EListError for a position outside the list.
    void Remove(int32_t Index);
    void AddCellCoords(const TCellCoords &ACellCoords);
    // The row in bits 0 to 15 and the column in bits 16 to 23; raises
    // EListError for a position outside the list.
    uint32_t GetItem(int32_t Index) const;
    int32_t ItemsCount() const { return static_cast<int32_t>(FItems.size()); }

private:
    QList<TCellCoord> FItems;
};

// Rectangles in the order added, copied in and out by value.
class TRangeRects {
public:
    TRangeRects() = default;
    virtual ~TRangeRects() = default;

    int32_t RectsCount() const { return static_cast<int32_t>(FRects.size()); }
    // Raises EListError for a position outside the list.
    void GetRect(int32_t Index, TRangeRect &ARect) const;
    // Flags 0.
    void AddRect(int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo);
    void AddRectRec(const TRangeRect &ARect);
    void AddRangeRects(const TRangeRects &ARangeRects);
    // Replaces the four bounds; the flags stay. Raises EListError for a
    // position outside the list.
    void SetRect(int32_t Ind, int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo);
    // A position outside the list is ignored.
    void DeleteRect(int32_t Ind);
    // The last rectangle that holds the cell, bounds included.
    bool FindRectContainingCellCoord(int32_t ARow, int32_t AColumn, TRangeRect &ARect) const;

    // For a block of cells moved or copied to a new top-left corner: every
    // rectangle wholly inside the block follows it (MoveCells) or gets a
    // shifted copy appended (copying). A shifted bound below 0 is clamped to
    // 0 at the start of the rectangle and fails it at the end; past the sheet
    // it is clamped at the end and fails it at the start. A failed rectangle
    // is deleted when moving and not copied when copying.
    void InternalShift(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                       int32_t ADestTopRow, int32_t ADestLeftColumn, bool MoveCells);

private:
    QList<TRangeRect> FRects;
};

// The library-wide list separator between areas of a multi-area reference
// (and between formula arguments and validation list items). It is set by
// the workbook file object; until then it is the low byte of the run-time
// settings' list separator.
char XLSListSeparator();
void SetXLSListSeparator(char ASeparator);

// Bijective base 26: 0 is A, 25 Z, 26 AA, 255 IV, 701 ZZ, 702 AAA. A negative
// column gives the empty text.
QByteArray ColumnIndexToLetters(int32_t Column);
// Fails for an empty text, for a character that is not a letter once
// upper-cased, and for letters past column 255 (IW and beyond): a long run
// of letters can never add up to a column inside the sheet.
bool ColumnLettersToIndex(const QByteArray &Text, int32_t &Column);
// The run-time library's integer conversion; true only when the whole text
// is a number that fits 32 bits.
bool TextToInteger(const QByteArray &Text, int32_t &Value);

// "$A$1" style references, case-blind. Each returns whether the text was
// valid; the out value is only written on success.
bool ParseCellReference(const QByteArray &Text, TCellCoord &ACoord);
bool ParseRangeReference(const QByteArray &Text, TRangeRect &ARect);
// Areas separated by XLSListSeparator(); the areas' absolute flags are not
// kept. An empty text, or an empty area, fails.
bool ParseRangeList(const QByteArray &Text, std::unique_ptr<TRangeRects> &ARects);
// Raises EXLSError 5 "Invalid row or column number." when the text is not a
// valid range list.
std::unique_ptr<TRangeRects> RangeListFromText(const QByteArray &Text);

bool RectContainsCell(int32_t ARow, int32_t AColumn, const TRangeRect &ARect);
bool RectInsideBounds(int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo, int32_t ATopRow,
                      int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn);
bool RangeRectInsideBounds(const TRangeRect &ARect, int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn,
                           int32_t ARightColumn);

// What becomes of a rectangle that the rows (or columns) moved do not carry
// and that lies wholly on one side of them.
enum class TRectsLeftBehind {
    // Rows deleted or inserted: everything from the source to the end of the
    // sheet moves, so the rows between the source and the destination are
    // the rows deleted. A rectangle lying wholly between them goes.
    ClosedUp,
    // A block moved on its own: the rows between the source and the
    // destination keep their cells, and so their rectangles. A rectangle
    // lying wholly in the destination lay on cells the block replaced: it
    // goes.
    BlockMoved,
};

// Rows AFirst..ALast moved so that AFirst lands on ADest. A rectangle with
// an end in the moved rows follows them (clamped or deleted at the edges of
// the sheet); one that straddles the destination is cut back to the rows
// outside it; one left behind goes or stays as ALeftBehind says; every other
// rectangle keeps its bounds. A rectangle cut to nothing is deleted.
void ShiftRectsForRowMove(TRangeRects &AList, int32_t AFirst, int32_t ALast, int32_t ADest,
                          TRectsLeftBehind ALeftBehind = TRectsLeftBehind::ClosedUp);
// The same over columns 0 to 255.
void ShiftRectsForColumnMove(TRangeRects &AList, int32_t AFirst, int32_t ALast, int32_t ADest,
                             TRectsLeftBehind ALeftBehind = TRectsLeftBehind::ClosedUp);
