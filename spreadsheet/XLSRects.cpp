/*
 * Parses A1-style references into cell and rectangle records, keeps those records in lists, and
 * adjusts the rectangles when rows, columns or blocks of cells move. Text flows from
 * ParseRangeList through ParseRangeReference to ParseCellReference, and a result is handed over
 * only once the whole text has passed. Shifts go two ways: whole-row and whole-column moves use
 * shiftAxisForMove, block moves use shiftStart and shiftEnd, and both work on 32-bit copies before
 * SetRect or AddRect narrows them. The list separator is the one piece of shared state, so it must
 * be set before lists are parsed.
 */
#include "spreadsheet/XLSRects.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"
#include "outside/rtl_formatting.h"

#include <algorithm>
#include <atomic>

namespace {

// Highest 0-based indices. Checks on 1-based values, such as a typed row number or a sum of column
// letters, compare against these plus 1.
constexpr int32_t kLastRow = 65535;
constexpr int32_t kLastColumn = 255;

// Process-wide: the list separator of the program's locale; 0 until the
// workbook file object sets one.
std::atomic<char> listSeparator{0};

bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// One move along one axis (rows or columns) of one rectangle; From and To are
// the rectangle's bounds on that axis. Returns false when the rectangle is
// to be deleted.
bool shiftAxisForMove(int32_t &From, int32_t &To, int32_t A, int32_t B, int32_t D, int32_t last,
                      TRectsLeftBehind leftBehind)
{
    // E is the last destination index, as D is the first: moving 10..12 to 3 gives E = 5.
    const int32_t E = D - A + B;
    bool moved = false;
    // Each end is tested on its own, so a rectangle with one end in the moved range is stretched
    // or shrunk. With 5..65535 moved to 3, 6..8 becomes 4..6, while 3..5 keeps its start and
    // becomes 3..3.
    if (From >= A && From <= B) {
        const int32_t v = D - A + From;
        if (v > last)
            return false;
        From = v < 0 ? 0 : v;
        moved = true;
    }
    if (To >= A && To <= B) {
        const int32_t v = D - A + To;
        if (v < 0)
            return false;
        To = v > last ? last : v;
        moved = true;
    }
    // Only a rectangle with neither end carried along is cut. For a destination of 3..5, 1..4
    // becomes 1..2; when D is 0 nothing can remain in front of it, so the rectangle goes.
    if (!moved && From <= D && D <= To) {
        if (D - 1 < 0 || D - 1 > last)
            return false;
        To = D - 1;
    }
    // The mirror case keeps the part after the destination: 5..8 against 3..5 becomes 6..8. With A
    // <= B both cuts can't apply, because the first leaves To at D - 1, which is below E.
    if (!moved && From <= E && E <= To) {
        if (E + 1 < 0 || E + 1 > last)
            return false;
        From = E + 1;
    }
    if (!moved) {
        auto within = [From, To](int32_t low, int32_t high) {
            return std::min(low, high) <= From && To <= std::max(low, high);
        };
        // This catches rectangles that touch neither D nor E and so were not cut. With 5..65535
        // moved to 3 under ClosedUp, 4..4 lies between D and A and is dropped; under BlockMoved
        // the test covers the destination D..E instead.
        if (leftBehind == TRectsLeftBehind::ClosedUp ? within(D, A) : within(D, E))
            return false;
    }
    // A cut can leave the end before the start, which means no rows or columns remain.
    return To >= From;
}

// One bound shifted by Delta: below 0 a start is clamped to 0 and an end
// fails; past Last a start fails and an end is clamped.
bool shiftStart(int32_t &V, int32_t Delta, int32_t Last)
{
    V += Delta;
    if (V < 0)
        V = 0;
    return V <= Last;
}

// With Delta -10, bounds 3..12 become 0..2, because the start is clamped and the end still fits.
// Bounds 3..8 fail, since their end would be -2.
bool shiftEnd(int32_t &V, int32_t Delta, int32_t Last)
{
    V += Delta;
    if (V < 0)
        return false;
    if (V > Last)
        V = Last;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void TCellCoords::Add(uint16_t Row, uint8_t Column)
{
    TCellCoord coord;
    coord.Row = Row;
    coord.Column = Column;
    // RelativeFlags keeps its default of 0, so a cell added this way carries no absolute marks.
    FItems.append(coord);
}

void TCellCoords::Remove(int32_t Index)
{
    if (Index < 0 || Index >= FItems.size())
        throw EListError(Index);
    FItems.removeAt(Index);
}

void TCellCoords::AddCellCoords(const TCellCoords &ACellCoords)
{
    const QList<TCellCoord> items = ACellCoords.FItems;  // safe when adding a list to itself
    FItems.append(items);
}

uint32_t TCellCoords::GetItem(int32_t Index) const
{
    if (Index < 0 || Index >= FItems.size())
        throw EListError(Index);
    const TCellCoord &coord = FItems[Index];
    // Row 2, column 3 packs to 0x00030002. The flags are not part of the result.
    return uint32_t(coord.Row) | (uint32_t(coord.Column) << 16);
}

// ---------------------------------------------------------------------------

void TRangeRects::GetRect(int32_t Index, TRangeRect &ARect) const
{
    if (Index < 0 || Index >= FRects.size())
        throw EListError(Index);
    ARect = FRects[Index];
}

void TRangeRects::AddRect(int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo)
{
    TRangeRect rect;
    // The casts keep only the low 16 or 8 bits, so row 65536 would be stored as 0. Callers must
    // clamp or reject values before they get here.
    rect.RowFrom = uint16_t(ARowFrom);
    rect.RowTo = uint16_t(ARowTo);
    rect.ColumnFrom = uint8_t(AColumnFrom);
    rect.ColumnTo = uint8_t(AColumnTo);
    FRects.append(rect);
}

void TRangeRects::AddRectRec(const TRangeRect &ARect) { FRects.append(ARect); }

void TRangeRects::AddRangeRects(const TRangeRects &ARangeRects)
{
    // The copy shares its data with the source until the append detaches it, so a list can be
    // added to itself here too.
    const QList<TRangeRect> rects = ARangeRects.FRects;
    FRects.append(rects);
}

void TRangeRects::SetRect(int32_t Ind, int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo)
{
    if (Ind < 0 || Ind >= FRects.size())
        throw EListError(Ind);
    TRangeRect &rect = FRects[Ind];
    rect.RowFrom = uint16_t(ARowFrom);
    rect.RowTo = uint16_t(ARowTo);
    rect.ColumnFrom = uint8_t(AColumnFrom);
    rect.ColumnTo = uint8_t(AColumnTo);
}

void TRangeRects::DeleteRect(int32_t Ind)
{
    if (Ind >= 0 && Ind < FRects.size())
        FRects.removeAt(Ind);
}

bool TRangeRects::FindRectContainingCellCoord(int32_t ARow, int32_t AColumn, TRangeRect &ARect) const
{
    // The loop has no early exit, so later matches overwrite earlier ones and the last one wins.
    // ARect stays as the caller left it when nothing matches.
    bool found = false;
    for (const TRangeRect &rect : FRects) {
        if (RectContainsCell(ARow, AColumn, rect)) {
            ARect = rect;
            found = true;
        }
    }
    return found;
}

void TRangeRects::InternalShift(int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn,
                                int32_t ADestTopRow, int32_t ADestLeftColumn, bool MoveCells)
{
    const int32_t rowDelta = ADestTopRow - ATopRow;
    const int32_t columnDelta = ADestLeftColumn - ALeftColumn;
    // Going backwards keeps the positions still to be visited valid after a DeleteRect. Copies
    // appended by AddRect land behind the starting position, so they are not visited and shifted a
    // second time.
    for (int32_t i = RectsCount() - 1; i >= 0; --i) {
        const TRangeRect rect = FRects[i];
        if (!RangeRectInsideBounds(rect, ATopRow, ABottomRow, ALeftColumn, ARightColumn))
            continue;
        int32_t rowFrom = rect.RowFrom, rowTo = rect.RowTo;
        int32_t columnFrom = rect.ColumnFrom, columnTo = rect.ColumnTo;
        // Evaluation stops at the first bound that fails, leaving the locals partly shifted. They
        // are used only when ok is true.
        const bool ok = shiftStart(rowFrom, rowDelta, kLastRow) && shiftEnd(rowTo, rowDelta, kLastRow)
                        && shiftStart(columnFrom, columnDelta, kLastColumn)
                        && shiftEnd(columnTo, columnDelta, kLastColumn);
        // A moved rectangle keeps its flags because SetRect changes bounds only, whereas a copy
        // made through AddRect starts with flags 0.
        if (MoveCells) {
            if (ok)
                SetRect(i, rowFrom, rowTo, columnFrom, columnTo);
            else
                DeleteRect(i);
        } else if (ok) {
            AddRect(rowFrom, rowTo, columnFrom, columnTo);
        }
    }
}

// ---------------------------------------------------------------------------

char XLSListSeparator()
{
    // Loaded once, so the value tested is the value returned even if another thread sets the
    // separator in between.
    const char separator = listSeparator.load();
    if (separator != 0)
        return separator;
    return char(FormatSettings().ListSeparator.unicode() & 0xFF);
}

void SetXLSListSeparator(char ASeparator) { listSeparator.store(ASeparator); }

QByteArray ColumnIndexToLetters(int32_t Column)
{
    QByteArray letters;
    if (Column < 0)
        return letters;
    // 64 bits wide, so adding 1 to the largest int32_t can't overflow.
    int64_t n = int64_t(Column) + 1;
    while (n > 0) {
        // Letters count from 1 with no zero digit, hence the n - 1 before each division. Column 27
        // starts as n = 28, gives B, continues with n = 1, gives A, and ends as AB.
        const int64_t digit = (n - 1) % 26;
        letters.prepend(char('A' + digit));
        n = (n - 1) / 26;
    }
    return letters;
}

bool ColumnLettersToIndex(const QByteArray &Text, int32_t &Column)
{
    if (Text.isEmpty())
        return false;
    const QByteArray upper = AnsiUpperCaseBytes(Text);
    int32_t sum = 0;
    int32_t weight = 1;
    for (qsizetype i = upper.size() - 1; i >= 0; --i) {
        const char c = upper[i];
        if (!isUpperLetter(c))
            return false;
        // Subtracting 64 maps A to 1 and Z to 26. IV sums to 22 + 9 * 26 = 256, which is column
        // 255; IW reaches 257 and is refused.
        sum += (c - 64) * weight;
        // Column 255 is a sum of 256; every further letter only adds.
        if (sum > kLastColumn + 1)
            return false;
        weight *= 26;
        // After two letters weight is 676, so a third letter is refused before it is read. This
        // also keeps weight from overflowing on long input.
        if (weight > kLastColumn + 1 && i > 0)
            return false;
    }
    Column = sum - 1;
    return true;
}

bool TextToInteger(const QByteArray &Text, int32_t &Value)
{
    try {
        // Value is assigned only after the conversion succeeds, so a failure leaves it unchanged.
        // Exceptions other than EConvertError pass through to the caller.
        Value = StrToInt(QString::fromLatin1(Text));
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

bool ParseCellReference(const QByteArray &Text, TCellCoord &ACoord)
{
    // Splits the text into an optional $, letters, an optional $ and the rest as row number. "$b7"
    // gives flags 1, row 6 and column 1.
    QByteArray text = AnsiUpperCaseBytes(Text);
    uint8_t flags = 0;
    if (text.startsWith('$')) {
        flags |= 1;
        text.remove(0, 1);
    }
    qsizetype letterCount = 0;
    while (letterCount < text.size() && isUpperLetter(text[letterCount]))
        ++letterCount;
    const QByteArray letters = text.left(letterCount);
    QByteArray rowText = text.mid(letterCount);
    if (rowText.startsWith('$')) {
        flags |= 2;
        rowText.remove(0, 1);
    }
    int32_t number = 0;
    int32_t column = 0;
    if (!TextToInteger(rowText, number) || number < 1 || number > kLastRow + 1)
        return false;
    if (!ColumnLettersToIndex(letters, column) || column < 0 || column > kLastColumn)
        return false;
    // Written only after both parts have passed, so ACoord is untouched on failure. The range
    // checks above make both narrowing casts lossless.
    ACoord.Row = uint16_t(number - 1);
    ACoord.Column = uint8_t(column);
    ACoord.RelativeFlags = flags;
    return true;
}

bool ParseRangeReference(const QByteArray &Text, TRangeRect &ARect)
{
    TCellCoord first, second;
    // Only the first colon splits the text. A second one ends up in the row part of the second
    // corner, where the number conversion refuses it.
    const qsizetype colon = Text.indexOf(':');
    if (colon >= 0) {
        if (!ParseCellReference(Text.left(colon), first) || !ParseCellReference(Text.mid(colon + 1), second))
            return false;
    } else {
        if (!ParseCellReference(Text, first))
            return false;
        second = first;
    }
    ARect.RowFrom = first.Row;
    ARect.ColumnFrom = first.Column;
    ARect.RowTo = second.Row;
    ARect.ColumnTo = second.Column;
    // "$A1:B$2" has flags 1 and 2 and is stored as 2 * 4 + 1 = 9. A single cell repeats its flags
    // for both corners.
    ARect.RelativeFlags = uint8_t(second.RelativeFlags * 4 + first.RelativeFlags);
    return true;
}

bool ParseRangeList(const QByteArray &Text, std::unique_ptr<TRangeRects> &ARects)
{
    const char separator = XLSListSeparator();
    // The added separator closes the last area, so indexOf always finds an end. It also turns an
    // empty text or a trailing separator into an empty area, which fails to parse.
    const QByteArray text = AnsiUpperCaseBytes(Text) + separator;
    auto rects = std::make_unique<TRangeRects>();
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(separator, start);
        TRangeRect rect;
        if (!ParseRangeReference(text.mid(start, end - start), rect))
            return false;
        rects->AddRect(rect.RowFrom, rect.RowTo, rect.ColumnFrom, rect.ColumnTo);
        start = end + 1;
    }
    // The caller's list is replaced only here, so an invalid area leaves it as it was.
    ARects = std::move(rects);
    return true;
}

std::unique_ptr<TRangeRects> RangeListFromText(const QByteArray &Text)
{
    std::unique_ptr<TRangeRects> rects;
    if (!ParseRangeList(Text, rects))
        throw EXLSError(EXLS_BADROWCOL);
    return rects;
}

bool RectContainsCell(int32_t ARow, int32_t AColumn, const TRangeRect &ARect)
{
    // A reversed rectangle, such as rows 1 to 0, contains no cell.
    return ARect.RowFrom <= ARow && ARow <= ARect.RowTo && ARect.ColumnFrom <= AColumn && AColumn <= ARect.ColumnTo;
}

bool RectInsideBounds(int32_t ARowFrom, int32_t ARowTo, int32_t AColumnFrom, int32_t AColumnTo, int32_t ATopRow,
                      int32_t ABottomRow, int32_t ALeftColumn, int32_t ARightColumn)
{
    auto inside = [](int32_t v, int32_t low, int32_t high) { return low <= v && v <= high; };
    // Each bound is tested separately, so a reversed rectangle still counts as inside when its
    // corners are.
    return inside(ARowFrom, ATopRow, ABottomRow) && inside(ARowTo, ATopRow, ABottomRow)
           && inside(AColumnFrom, ALeftColumn, ARightColumn) && inside(AColumnTo, ALeftColumn, ARightColumn);
}

bool RangeRectInsideBounds(const TRangeRect &ARect, int32_t ATopRow, int32_t ABottomRow, int32_t ALeftColumn,
                           int32_t ARightColumn)
{
    return RectInsideBounds(ARect.RowFrom, ARect.RowTo, ARect.ColumnFrom, ARect.ColumnTo, ATopRow, ABottomRow,
                            ALeftColumn, ARightColumn);
}

void ShiftRectsForRowMove(TRangeRects &AList, int32_t AFirst, int32_t ALast, int32_t ADest,
                          TRectsLeftBehind ALeftBehind)
{
    // Runs from the end because DeleteRect moves later entries down. Deleting rows 3 and 4 is
    // passed as AFirst 5, ALast 65535, ADest 3.
    for (int32_t i = AList.RectsCount() - 1; i >= 0; --i) {
        TRangeRect rect;
        AList.GetRect(i, rect);
        int32_t from = rect.RowFrom, to = rect.RowTo;
        if (shiftAxisForMove(from, to, AFirst, ALast, ADest, kLastRow, ALeftBehind))
            AList.SetRect(i, from, to, rect.ColumnFrom, rect.ColumnTo);
        else
            AList.DeleteRect(i);
    }
}

void ShiftRectsForColumnMove(TRangeRects &AList, int32_t AFirst, int32_t ALast, int32_t ADest,
                             TRectsLeftBehind ALeftBehind)
{
    for (int32_t i = AList.RectsCount() - 1; i >= 0; --i) {
        TRangeRect rect;
        AList.GetRect(i, rect);
        int32_t from = rect.ColumnFrom, to = rect.ColumnTo;
        // Only the column bounds go through the shift; the row bounds are written back unchanged.
        if (shiftAxisForMove(from, to, AFirst, ALast, ADest, kLastColumn, ALeftBehind))
            AList.SetRect(i, rect.RowFrom, rect.RowTo, from, to);
        else
            AList.DeleteRect(i);
    }
}
