// The results grid's headings and header lines (merged header cells, the
// cells' hints), the positions it keeps and restores, its font, language
// and row heights, and the properties and style it is given.
#include "shell/advstringgridcellhandleru.h"

#include "outside/mingenok.h"
#include "outside/my_string_functions.h"
#include "outside/sysutils_format.h"
#include "shell/rtl_and_ltr_painting.h"
#include "shell/tms_style_colours.h"
#include "shell/tool_data_module.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLocale>
#include <QScrollBar>

#include <algorithm>

// Turns heading records, header lines, fonts, language and saved positions into the widths,
// heights and merged cells of the grid and its frozen tables. Headings come from the bound list,
// or from the standard set for the current list type when no list is given, and a width the user
// changes goes back to the list. SetLanguage leads to SetTheFont and that to UpdateRowHeights, so
// a new language can change the text direction and the row heights. Header lines sit above the
// heading row, which makes the fixed rows one more than the lines. RestoreCurrentPositions works
// from the fields SaveCurrentPositions fills, so saving has to come first.
void TMVAdvStringGrid::GetGridHeaders(list_type aList_type, TGrid_header_array &result, TMVBaseDataClass *aMVList) const
{
    Q_UNUSED(aList_type);
    if (aMVList)
        result = aMVList->GridHeadings().ToHeaderArray(_MinimumColumn1Width);
    else
        result = StandardGridHeadingsForListType(fCurrentListType);
}

void TMVAdvStringGrid::SetupHeaderOriginalColumns()
{
    setUpdatesEnabled(false);
    GetGridHeaders(fCurrentListType, grid_headers, CurrentMVList);
    // Column 0 is left out, and the smaller count keeps the loop inside both the grid and the
    // headings. A hidden column gets width 0 instead of being removed, so column numbers and
    // heading indexes stay equal.
    const int n = std::min(fColCount, int(grid_headers.size()));
    for (int i = 1; i < n; ++i) {
        if (!grid_headers[i].Visible)
            SetColWidths(i, 0);
        else if (i == 1)
            SetColumn1Width();
        else
            SetColWidths(i, std::max<int>(0, grid_headers[i].ScreenWidth));
    }
    setUpdatesEnabled(true);
}

void TMVAdvStringGrid::SetColumn1Width()
{
    // Index 1 is read below, so at least two headings are needed.
    if (grid_headers.size() < 2)
        return;
    // The stored width counts only above the minimum: with a minimum of 60, a stored 40 gives 60
    // and a stored 90 gives 90.
    SetColWidths(1, std::max<int>(_MinimumColumn1Width, grid_headers[1].ScreenWidth));
}

void TMVAdvStringGrid::UpdateColSize(int ACol, int AWidth)
{
    // ScreenWidth holds 16 bits, so the width is limited before the casts below: 40000 becomes
    // 32767 and -5 becomes 0.
    const int w = std::clamp(AWidth, 0, int(INT16_MAX));
    SetColWidths(ACol, w);
    // A column without a heading in the list changes on screen only; there is no record to keep
    // its width in.
    if (!CurrentMVList || ACol < 0 || ACol >= CurrentMVList->GridHeadings().Count())
        return;
    if (ACol < grid_headers.size())
        grid_headers[ACol].ScreenWidth = int16_t(w);
    // The list is written to only when the width differs, so setting the same width again does not
    // touch it.
    if (CurrentMVList->GridHeadings().GetHeadingRec(ACol).ScreenWidth != w)
        CurrentMVList->GridHeadings().SetColumnWidth(ACol, int16_t(w));
}

void TMVAdvStringGrid::SetHeaderStrings(const QStringList &h)
{
    // Merges are bound to row numbers of the old header lines, so they go before the lines change.
    top_->clearSpans();
    const int lines = int(h.size());
    // Both counts are worked out before the lambda replaces header_strings, so the subtraction
    // still sees the old lines. From 103 rows with 2 header lines to 5 lines: 103 - 2 + 5 = 106
    // rows, 6 of them fixed.
    reshapeRows(lines + 1, rowsForList() - int(header_strings.size()) + lines, [&] { header_strings = h; });
    recountRows();
    repaintAll();
}

void TMVAdvStringGrid::ShowOrHideHeaderStrings(bool hiding)
{
    // Hiding when no lines show does nothing, so a second hide cannot replace the kept lines with
    // an empty list.
    if (hiding && HeadersShowing()) {
        last_header_strings = header_strings;
        SetHeaderStrings({});
    } else if (!hiding) {
        SetHeaderStrings(last_header_strings);
    }
}

void TMVAdvStringGrid::OfferToMergeCells()
{
    if (!HeadersShowing())
        return;
    const QString prompt = Format(QString(MVChooseHeaderRowAndColumnsToMerge), {1.0});
    const QString caption = QString(MVMergeHeaderColumns);
    QString answer = QStringLiteral("1,4");
    bool ok = false;
    // A function set in fAskMergeAnswer takes the dialog's place; it gets the default answer to
    // change and returns whether the user agreed.
    if (fAskMergeAnswer)
        ok = fAskMergeAnswer(caption, prompt, answer);
    else
        answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, answer, &ok);
    if (ok)
        MergeHeaderCellsFromAnswer(answer);
}

bool TMVAdvStringGrid::MergeHeaderCellsFromAnswer(const QString &answer)
{
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty() || !HeadersShowing())
        return false;
    // Exactly two numbers are accepted: the header row, counted from 0, and how many columns to
    // merge from the left.
    const QList<int32_t> numbers = HumanAbbreviatedNumberListStringAsIntegers(trimmed, 1);
    if (numbers.size() != 2)
        return false;
    const int r = numbers[0], n = numbers[1];
    if (r < 0 || r >= header_strings.size())
        return false;
    // A count of -1 takes back the merges of that row. Only cells that are part of a span are
    // reset, since Qt warns when a lone cell is given a 1 by 1 span.
    if (n == -1) {
        for (int c = 0; c < top_->model()->columnCount(); ++c)
            if (top_->columnSpan(r, c) > 1 || top_->rowSpan(r, c) > 1)
                top_->setSpan(r, c, 1, 1);
        return true;
    }
    // Columns 1 .. n of the grid are columns 0 .. n-1 of the fixed rows' table.
    if (n < 1 || int64_t(n) + 1 > fColCount)
        return false;
    // A count of 1 is a valid answer but leaves nothing to merge, so it succeeds without setting a
    // span.
    if (n > 1)
        top_->setSpan(r, 0, 1, n);
    return true;
}

int TMVAdvStringGrid::CellColumnSpan(int ACol, int ARow) const
{
    if (ARow < 0 || ARow >= fFixedRows || ACol < 1 || ACol >= fColCount)
        return 1;
    // A covered cell reports the span it lies in: after merging 4 columns on row 0, columns 1 to 4
    // all give 4.
    return std::max(1, top_->columnSpan(ARow, ACol - 1));
}

bool TMVAdvStringGrid::CellHint(int ACol, int ARow, QString &hint, int &helpContext) const
{
    hint.clear();
    // In column 0 the hint about expanding the line wins over a heading hint, but only below row 0
    // and while rows can be sized.
    if (ACol == 0 && RowSizing && ARow > 0) {
        hint = QString(MVExpandThisLine);
        helpContext = 2040;
        return true;
    }
    // Data row 0 is the heading row. helpContext is written only where a hint is found, so callers
    // must give it a starting value.
    if (GridRowToDataRow(ARow) == 0 && CurrentMVList) {
        TGrid_header_array headings;
        GetGridHeaders(fCurrentListType, headings, CurrentMVList);
        if (ACol >= 0 && ACol < headings.size()) {
            hint = headings[ACol].Hint;
            helpContext = headings[ACol].HelpContext;
            return true;
        }
    }
    return false;
}

void TMVAdvStringGrid::HintString(const QPoint &aMousePoint, QRect &aCellRect, QString &result)
{
    result.clear();
    int c = -1, r = -1;
    QRect rect;
    if (!CellAt(aMousePoint, c, r, &rect))
        return;
    int helpContext = 0;
    if (!CellHint(c, r, result, helpContext))
        return;
    if (!(c == 0 && RowSizing && r > 0))
        aCellRect = rect;  // a heading's hint stays while the mouse is over its cell
    // The help context changes only once a hint was found; over other cells the last one stays.
    HelpContext = helpContext;
    SetHelpContext(this, HelpContext);
}

void TMVAdvStringGrid::SaveCurrentPositions()
{
    FCurrent = QPoint(CurrentCol(), CurrentRow());
    FCurrentTopLeft = QPoint(LeftCol(), TopRow());
    FAllColWidths.clear();
    for (int c = 0; c < fColCount; ++c)
        FAllColWidths << ColWidths(c);
    FAllRowHeights.clear();
    // Heights are kept only when rows can differ from the default. Otherwise the list stays empty
    // and the restore loop has nothing to do.
    if (RowSizing || fPreferredLinesPerRow > 1) {
        FAllRowHeights.reserve(fRowCount);
        for (int r = 0; r < fRowCount; ++r)
            FAllRowHeights << RowHeights(r);
    }
}

void TMVAdvStringGrid::RestoreCurrentPositions()
{
    if (!IsValidCell(FCurrent.x(), FCurrent.y()) || !IsValidCell(FCurrentTopLeft.x(), FCurrent.y()))
        return;
    const bool wasVisible = isVisible();
    setUpdatesEnabled(false);
    // If the grid now has fewer columns than were saved, no width is restored at all, rather than
    // a part of them.
    if (fColCount >= FAllColWidths.size())
        for (int c = 1; c < FAllColWidths.size(); ++c)
            SetColWidths(c, FAllColWidths[c]);
    // Heights first, so that the top row scrolls to where it was. Rows that
    // already have their height are left alone: most rows share one.
    if (fRowCount >= FAllRowHeights.size())
        for (int r = fFixedRows; r < FAllRowHeights.size(); ++r)
            if (RowHeights(r) != FAllRowHeights[r])
                SetRowHeights(r, FAllRowHeights[r]);
    // Selecting a cell can scroll the view, so the saved top row is set after it. The scroll bar
    // counts from the first row below the fixed ones: top row 40 with 3 fixed rows is value 37.
    SelectACell(FCurrent.x(), FCurrent.y());
    if (FCurrentTopLeft.y() >= fFixedRows && FCurrentTopLeft.y() < fRowCount)
        verticalScrollBar()->setValue(FCurrentTopLeft.y() - fFixedRows);
    setUpdatesEnabled(true);
    if (wasVisible)
        repaintAll();
}

void TMVAdvStringGrid::SetTheFont(const fixed_character_format_rec32 &Value)
{
    if (Value.ToBytes() != flanguage.font.ToBytes())
        flanguage.font = Value;
    const QString name = WideText(flanguage.font.name);
    const int size = flanguage.font.size;
    // When the grid already shows this family and size, the smaller fonts and the row heights are
    // left as they are.
    if (font().family() == name && font().pointSize() == std::max(8, size))
        return;
    QFont gridFont = font();
    if (!name.isEmpty())
        gridFont.setFamily(name);
    gridFont.setPointSize(std::max(8, size));
    setFont(gridFont);
    // Fixed rows and footer use two thirds of the size, but at least 8: size 15 gives 10, size 10
    // gives 8.
    const int small = std::max(8, size * 2 / 3);
    fFixedFont = gridFont;
    fFixedFont.setPointSize(small);
    fFooterFont = fFixedFont;
    UpdateRowHeights();
}

void TMVAdvStringGrid::SetLanguage(const fixed_lang_details_rec32 &Value)
{
    if (Value.ToBytes() == flanguage.ToBytes())
        return;
    const fixed_character_format_rec32 font = Value.font;
    flanguage = Value;
    // The font record is compared again by SetTheFont, against the old one.
    flanguage.font = fixed_character_format_rec32();
    const Qt::LayoutDirection direction = BiDiModeFromLCID(uint32_t(Value.LCID));
    DrawTextForGrid.SetBidi(direction);
    // Cell text follows the language's direction in any case; the grid's own layout is mirrored
    // only where that is allowed.
    if (fGridCanBeRTL)
        setLayoutDirection(direction);
    // QLocale gets the name without a modifier: a name such as sr_RS@latin is cut to sr_RS.
    GridFormatSettings = FormatSettingsFromLocale(QLocale(LCIDToLocaleName(uint32_t(Value.LCID)).section(QLatin1Char('@'), 0, 0)));
    SetTheFont(font);
}

void TMVAdvStringGrid::MoveHorizontalConcDisplacement(int n)
{
    DrawTextForGrid.SetHorizontalConcDisplacement(DrawTextForGrid.HorizontalConcDisplacement() + n);
}

void TMVAdvStringGrid::UpdateRowHeights()
{
    const bool wasVisible = isVisible();
    setUpdatesEnabled(false);
    const int hf = QFontMetrics(fFixedFont).height();
    const int h = QFontMetrics(font()).height();
    // A line is the font height plus an eighth for spacing, so a height of 16 gives 18, within the
    // grid's limits.
    const int line = std::clamp(h + h / 8, GridMinRowHeight, GridMaxRowHeight);
    single_line_height = line;
    const int fixedLines = IsListKind(fCurrentListType, TListKind::Statistics) ? 3 : 2;
    fFixedRowHeight = std::clamp(fixedLines * (hf + hf / 8), GridMinRowHeight, GridMaxRowHeight);
    // Rows are whole multiples of a line: 4 preferred lines of 18 give 72 before the limit is
    // applied.
    const int rowHeight = std::clamp(line * std::max(1, fPreferredLinesPerRow), GridMinRowHeight, GridMaxRowHeight);
    // The data table and the frozen left table must get the same height, or their rows no longer
    // line up; the same goes for the top and corner tables.
    verticalHeader()->setDefaultSectionSize(rowHeight);
    left_->verticalHeader()->setDefaultSectionSize(rowHeight);
    top_->verticalHeader()->setDefaultSectionSize(fFixedRowHeight);
    corner_->verticalHeader()->setDefaultSectionSize(fFixedRowHeight);
    layoutFrozenParts();
    setUpdatesEnabled(true);
    if (wasVisible)
        repaintAll();
}

void TMVAdvStringGrid::Set_PreferredLinesPerRow(int n)
{
    const int v = std::clamp(n, 1, 100);
    if (v == fPreferredLinesPerRow)
        return;
    fPreferredLinesPerRow = v;
    UpdateRowHeights();
}

void TMVAdvStringGrid::Set_KeyPressMode(uint8_t v)
{
    const bool changed = v != fKeyPressMode;
    // The mode is stored before the handler runs, so a handler that asks the grid sees the new
    // one.
    fKeyPressMode = v;
    if (changed && On_KeyPressModeChanged)
        On_KeyPressModeChanged(this, v);
}

void TMVAdvStringGrid::SetOutputMode(TMVoutput mode)
{
    fOutputMode = mode;
    if (CurrentMVList)
        CurrentMVList->OutputMode = mode;
}

void TMVAdvStringGrid::TellGrid(int Atag)
{
    Q_UNUSED(Atag);
    repaintAll();
}

void TMVAdvStringGrid::SetComponentStyle(int AStyle)
{
    if (AStyle == fCurrentStyle)
        return;
    fCurrentStyle = AStyle;
    fGradientFrom = GetStyleGradientFromColour(AStyle);
    fGradientTo = GetStyleGradientToColour(AStyle);
    fBackground = GetStyleNormalBackColour(AStyle);
    repaintAll();
}
