// The results grid's painting: a cell's numbers and text formatted as the
// heading asks, the roles the models answer from a cell's record, plain
// cells from those roles, and the grid's own painter for everything else
// (concordance lines, plots, time lines, right-to-left and mixed text,
// prefixes and suffixes, sort marks and row indicators); with the painter
// helpers of the canvas settings.
#include "shell/advstringgridcellhandleru.h"

#include "outside/colour_routines.h"
#include "outside/mdef_mini.h"
#include "outside/mingenok.h"
#include "outside/my_string_functions.h"
#include "shell/mystyledtmscomponents.h"
#include "shell/rtl_and_ltr_painting.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace {

// The longest text a cell paints; the list may hold more.
constexpr int MaxPaintedCharacters = 4096;

// The limit counts UTF-16 units, not visible characters. Measuring and drawing both use the
// shortened text, so positions worked out from its width match what is painted.
QString limitedText(const QString &text)
{
    return text.size() > MaxPaintedCharacters ? text.left(MaxPaintedCharacters) : text;
}

// True when a character of the text is written right to left (or opens a
// right-to-left run): such text needs the painter's bidirectional layout.
bool HasRightToLeftCharacters(const QString &text)
{
    // The text is walked as whole code points, because a right-to-left letter outside the basic
    // plane is two UTF-16 units, and neither unit alone would report its direction.
    for (const char32_t u : text.toUcs4()) {
        switch (QChar::direction(u)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        // A first-strong isolate takes its direction from its own contents, so it may turn out
        // right-to-left and is counted here without looking further.
        case QChar::DirFSI: return true;
        default: break;
        }
    }
    return false;
}

// The screen placement of a stored text alignment: 0 centred, 2 and 3
// right, 1, 5 and any other value left.
Qt::Alignment QtAlignmentOf(uint8_t alignment)
{
    switch (alignment) {
    case 0: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
    case 3: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Canvas settings

void TheGridDefaultColours(TMyCanvasColourRec &rec)
{
    rec.text = MyColourToRGB(clWindowText);
    rec.highlighted_text = MyColourToRGB(clHighlightText);
    rec.background = MyColourToRGB(clWindow);
    rec.highlighted_background = MyColourToRGB(clHighlight);
}

// Sets all four styles from the bits, so a bit that is off also removes a style the font already
// had. For example, 10 (2 + 8) gives bold and underlined, neither italic nor struck out. Bit 1 is
// ignored.
void StoredStyleToFontStyles(uint8_t bits, QFont &font)
{
    font.setBold((bits & 2) != 0);
    font.setItalic((bits & 4) != 0);
    font.setUnderline((bits & 8) != 0);
    font.setStrikeOut((bits & 16) != 0);
}

// The inverse of StoredStyleToFontStyles. Both must keep the same bit values, or a style would
// change on its way through TCanvasSettings.
uint8_t FontStylesToStoredStyle(const QFont &font)
{
    return uint8_t((font.bold() ? 2 : 0) | (font.italic() ? 4 : 0) | (font.underline() ? 8 : 0) |
                   (font.strikeOut() ? 16 : 0));
}

// Qt reports a point size of -1 for a font set in pixels. ApplyCanvasSettings skips sizes that are
// not above 0, so such a value leaves the painter's size alone.
TCanvasSettings FontSettingsFromCanvas(const QPainter &canvas)
{
    TCanvasSettings s;
    s.fontname = canvas.font().family();
    s.fontsize = canvas.font().pointSize();
    s.fontstyle = FontStylesToStoredStyle(canvas.font());
    s.brushcolour = FromQColor(canvas.brush().color());
    s.fontcolour = FromQColor(canvas.pen().color());
    return s;
}

// An empty font name or a size of 0 or less keeps what the painter has, while style, brush and pen
// are replaced on every call. Sizes above 1000 points are cut to 1000.
void ApplyCanvasSettings(QPainter &canvas, const TCanvasSettings &settings)
{
    QFont font = canvas.font();
    if (!settings.fontname.isEmpty())
        font.setFamily(settings.fontname);
    if (settings.fontsize > 0)
        font.setPointSize(std::min<int32_t>(settings.fontsize, 1000));
    StoredStyleToFontStyles(settings.fontstyle, font);
    canvas.setFont(font);
    canvas.setBrush(ToQColor(settings.brushcolour));
    canvas.setPen(ToQColor(settings.fontcolour));
}

// ---------------------------------------------------------------------------
// Number and text formatting

void TMVAdvStringGrid::DecimalFormatIt(drawgrid_data_rec &d, int ACol, int dataRow)
{
    Q_UNUSED(ACol);
    // Alignments 4 to 7 have special meanings further down: DrawCellText draws nothing for 4 and 7
    // and takes 6 for a concordance line. A column heading with one of them is therefore centred,
    // and the change is made in the caller's record.
    if (dataRow == 0 && d.heading.Alignment >= 4 && d.heading.Alignment <= 7)
        d.heading.Alignment = 0;
    const uint32_t lcid = uint32_t(flanguage.LCID);
    switch (d.DataType) {
    case TextCellDataType:
        // Letter case is changed from data row 1 on, so column headings and header lines keep the
        // case they came with.
        if (dataRow >= 1 && d.heading.CaseSettable) {
            switch (d.heading.LetterCase) {
            case 0: d.Text = WinUpperCased(d.Text, lcid); break;
            case 1: d.Text = TitleCasedString(d.Text, lcid); break;
            case 2: d.Text = WinLowerCased(d.Text, lcid); break;
            default: break;
            }
        }
        break;
    case IntegerCellDataType:
    case RealCellDataType:
        // A value below the threshold gives an empty cell: with a threshold of 0.5, 0.4 shows
        // nothing and 0.5 is shown. DrawCellText stops at empty text, so any prefix and suffix
        // disappear with the number.
        if (d.Value >= d.heading.VisibilityThreshold)
            d.Text = FormattedWithDecimals(d.Value, d.heading.DecimalPlaces, separating_thousands && !DoingExcel,
                                           d.NumberFlag != 0, GridFormatSettings);
        else
            d.Text.clear();
        break;
    case PlotCellDataType:
        // The text is a description for the status bar or else a bracketed marker. The marker is
        // not painted, but it keeps Text from being empty, and DrawCellText would return before
        // reaching drawPlot if it were.
        if (DataIsForStatusbar && On_GetPlotDataAsString)
            d.Text = On_GetPlotDataAsString(this, d.PlotData.value);
        else
            d.Text = QStringLiteral("(") + QString(MVPLotData) + QStringLiteral(")");
        break;
    case DateCellDataType:
        // The record becomes a text record here, so later steps treat the date as ordinary text. A
        // second call on the same record would take the text branch and might change the letter
        // case, so format each record once.
        d.DataType = TextCellDataType;
        d.Text = d.JulianDate == 0 ? QStringLiteral("??") : JulianToStringRemovingConst(d.JulianDate, d.heading.TimelineBase);
        break;
    case TimelineCellDataType:
        // As with plots, the bracketed fallback keeps Text non-empty, which DrawCellText needs
        // before it calls drawTimeLine.
        if (DataIsForStatusbar && On_GetTimeLineDataAsString)
            d.Text = On_GetTimeLineDataAsString(this, d.TimelineData);
        else
            d.Text = QStringLiteral("(") + QString(MVTimeLineData) + QStringLiteral(")");
        break;
    default: break;
    }
}

TCanvasSettings TMVAdvStringGrid::GridFontSettings() const
{
    TCanvasSettings s;
    s.fontname = font().family();
    s.fontsize = font().pointSize();
    s.fontstyle = FontStylesToStoredStyle(font());
    s.brushcolour = fBackground;
    s.fontcolour = global_colours_and_typefaces.plain_text_colour;
    return s;
}

// The bold bit is added with OR, so a grid font that is already bold stays bold and the other
// styles are kept.
TCanvasSettings TMVAdvStringGrid::BoldGridFontSettings() const
{
    TCanvasSettings s = GridFontSettings();
    s.fontstyle = uint8_t(s.fontstyle | 2);
    return s;
}

// Gives the text as painted, affixes included, from a text-only record. Text comes back empty when
// there is no list or the cell is out of range, except while rows are being sized.
void TMVAdvStringGrid::GetFormattedCell(int ACol, int ARow, QString &Text)
{
    Text.clear();
    if (CurrentMVList && IsValidCell(ACol, ARow)) {
        const int r = GridRowToDataRow(ARow);
        drawgrid_data_rec d = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, true);
        DecimalFormatIt(d, ACol, r);
        Text = d.Prefix + d.Text + d.Suffix;
    }
    // During row sizing an empty cell is measured as a capital and a descender, so its row still
    // gets the height of a full line of text.
    if (FAutoResizing && Text.isEmpty())
        Text = QStringLiteral("Yj");
}

// Measures one cell for AutoSizeRows in the font its kind of cell starts with: the fixed font for
// header lines, headings and column 0, the grid's font elsewhere.
int TMVAdvStringGrid::textHeightOfCell(int ACol, int ARow)
{
    QString text;
    GetFormattedCell(ACol, ARow, text);
    text = limitedText(text);
    const bool fixedCell = IsFixedOrHeaderRow(ARow) || ACol == 0;
    const QFontMetrics fm(fixedCell ? fFixedFont : font());
    // The column heading row wraps whatever the column says, the same choice DrawCellText makes.
    // The size check covers columns that have no entry in grid_headers.
    const bool wrap = GridRowToDataRow(ARow) == 0 ||
                      (ACol < grid_headers.size() && grid_headers[ACol].WrapText != 0);
    // One margin, the width of an I, comes off each side as in painting. The result is kept at 1
    // or more, so a very narrow column still gives a valid rectangle.
    const int width = std::max(1, ColWidths(ACol) - 2 * fm.horizontalAdvance(QLatin1Char('I')));
    if (wrap)
        return fm.boundingRect(QRect(0, 0, width, GridMaxRowHeight), Qt::TextWordWrap, text).height();
    // Unwrapped text grows only by its own line breaks: one break in the text gives two line
    // heights.
    return fm.height() * (1 + int(text.count(QLatin1Char('\n'))));
}

// Sets each row to the height of its tallest cell plus the padding. Without DoFixedRows the first
// fFixedRows rows keep their heights.
void TMVAdvStringGrid::AutoSizeRows(bool DoFixedRows, int Padding)
{
    // The flag must be on while the cells are measured, because GetFormattedCell reads it to
    // replace empty text, and off again afterwards, or empty cells would return that replacement
    // to other callers.
    FAutoResizing = true;
    const int padding = std::clamp(Padding, 0, GridMaxRowHeight);
    for (int r = DoFixedRows ? 0 : fFixedRows; r < fRowCount; ++r) {
        int h = 0;
        // Columns of zero width are left out, so long wrapped text in a hidden column cannot
        // stretch the row. If every column is hidden, the row gets the padding alone.
        for (int c = 0; c < fColCount; ++c)
            if (ColWidths(c) > 0)
                h = std::max(h, textHeightOfCell(c, r));
        SetRowHeights(r, h + padding);
    }
    FAutoResizing = false;
}

TCanvasSettings TMVAdvStringGrid::FixedFontSettings() const
{
    TCanvasSettings s;
    s.fontname = fFixedFont.family();
    s.fontsize = fFixedFont.pointSize();
    s.fontstyle = FontStylesToStoredStyle(fFixedFont);
    s.brushcolour = fGradientFrom;
    s.fontcolour = global_colours_and_typefaces.fixed_text_colour;
    return s;
}

// ---------------------------------------------------------------------------
// Painting

void TMVAdvStringGrid::DrawOneCell(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow, int ACol)
{
    if (!CurrentMVList)
        return;
    const int r = GridRowToDataRow(gridRow);
    // Negative data rows are the header lines, which have their own source of records. Other cells
    // get a text-only record while the grid writes a file.
    drawgrid_data_rec d = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, fOutputMode == OutputToFile);
    drawCellFromRecord(canvas, rect, selectedLook, gridRow, ACol, d);
}

void TMVAdvStringGrid::drawCellFromRecord(QPainter &canvas, const QRect &rect, bool selectedLook, int gridRow,
                                          int ACol, drawgrid_data_rec &d)
{
    if (!CurrentMVList)
        return;
    // The clipboard look needs both conditions: a cell drawn for the clipboard without the
    // selected look goes through the ordinary branches below.
    const bool clip = selectedLook && fOutputMode == OutputToClipboard;
    const int r = GridRowToDataRow(gridRow);
    canvas.save();
    // Intersecting, instead of replacing, keeps any clip the caller has already set, so a partly
    // exposed cell does not paint outside the caller's area.
    canvas.setClipRect(rect, Qt::IntersectClip);
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    canvas.setFont(fixedCell ? fFixedFont : font());
    if (clip) {
        // A cell copied to the clipboard: drawn in the painter's default font
        // and background, its text taken from a text-only record.
        drawgrid_data_rec textOnly = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, true);
        DecimalFormatIt(textOnly, ACol, r);
        ClipboardCellText = textOnly.Prefix + textOnly.Text + textOnly.Suffix;
        canvas.setFont(font());
        canvas.fillRect(rect, ToQColor(DrawTextForGrid.BaseBackground()));
    } else if (r < 0) {
        // Header lines are tested before fixed cells, because they count as fixed too and would
        // otherwise get the gradient.
        canvas.fillRect(rect, ToQColor(cellBackground(d, r, fixedCell)));
    } else if (selectedLook && fOutputMode == OutputToScreen && !fixedCell) {
        // Only ordinary cells on the screen take the highlight colour. Headings and column 0 keep
        // their gradient even when selected.
        canvas.fillRect(rect, ToQColor(global_colours_and_typefaces.highlight_background));
    } else if (fixedCell) {
        DrawGradientRect(canvas, fGradientFrom, fGradientTo, false, rect, 128);
        if (fOutputMode == OutputToScreen) {
            if (r == 0 && ACol != 0 && fKindOfDisplay != WordlistFrequencyGridKind) {
                const uint8_t mark = CurrentMVList->ColumnSortMark(d.Column);
                // The triangle sits in the lower right corner. In a cell 100 wide and 20 high
                // starting at 0,0, right() is 99 and bottom() is 19, so its point is at 90,9.
                // Marks other than 1 and 2 draw nothing.
                if (mark == 1 || mark == 2)
                    DrawTriangleMarker(canvas, clRed, QPoint(rect.right() + 1 - 10, rect.bottom() + 1 - 5 - 6), 5, 6,
                                       mark == 1);
            } else if (ACol == 0 && r >= 1) {
                drawIndicatorBoxes(canvas, rect, d);
            }
        }
    } else {
        // The colour goes into the shared text drawer, not the painter, so canvas.restore() does
        // not undo it. Concordance lines set their own base colour again in DrawCellText.
        if (d.heading.ColourWanted)
            DrawTextForGrid.SetBaseColour(d.heading.TextColour);
        canvas.fillRect(rect, ToQColor(cellBackground(d, r, fixedCell)));
    }
    // From here on the caller's record is changed: its text is formatted now and its colours may
    // be replaced in DrawCellText.
    DecimalFormatIt(d, ACol, r);
    // The copy is taken after formatting but before DrawCellText calls applyTextColours, so it
    // holds the formatted text with the heading's own colours.
    fthis_cell_data = d;
    DrawCellText(canvas, rect, gridRow, ACol, d, selectedLook && fOutputMode != OutputToClipboard);
    canvas.restore();
}

TColor TMVAdvStringGrid::cellBackground(const drawgrid_data_rec &d, int dataRow, bool fixedCell) const
{
    if (dataRow < 0)
        return fBackground;  // header lines take the grid's own colour, whatever their record says
    if (fixedCell)
        return fGradientFrom;
    // The whole "or" is the condition of the choice: either flag alone is enough to take the
    // heading's background colour.
    return d.heading.HasBackground || d.heading.BackgroundWanted ? d.heading.BackgroundColour
                                                                 : global_colours_and_typefaces.plain_background;
}

// Shared by DrawCellText and answerCellRoles, so a cell looks the same whichever way it is
// painted. Deleted or joined entries win and return early; otherwise the special colour overrides
// the fixed colour, which overrides the heading's.
void TMVAdvStringGrid::applyTextColours(drawgrid_data_rec &d, bool fixedCell) const
{
    if (d.Deleted || d.JoinedElsewhere) {
        d.heading.TypefaceBits = global_colours_and_typefaces.deleted_style;
        d.heading.TextColour = global_colours_and_typefaces.deleted_text_colour;
        return;
    }
    if (fixedCell)
        d.heading.TextColour = global_colours_and_typefaces.fixed_text_colour;
    if (_SpecialColourOrFontWanted)
        d.heading.TextColour = global_colours_and_typefaces.special_colour;
}

// Expects a record already formatted by DecimalFormatIt, since the text decides the last test. A
// false answer means the cell can be painted from its text, font, colours and alignment alone.
bool TMVAdvStringGrid::needsOwnPainting(const drawgrid_data_rec &d, int dataRow, int ACol) const
{
    if (fOutputMode != OutputToScreen || dataRow < 1 || ACol < 1)
        return true;  // output other than the screen, header lines, headings and column 0
    if (d.DataType == PlotCellDataType || d.DataType == TimelineCellDataType)
        return true;  // plots and time lines
    switch (d.heading.Alignment) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5: break;
    default: return true;  // concordance lines, and the alignments that draw no text
    }
    if (!d.Prefix.isEmpty() || !d.Suffix.isEmpty() || d.heading.WrapText || d.heading.ColourWanted)
        return true;
    // Only the main text needs looking at, because a cell with a prefix or suffix has already
    // returned true above.
    return DrawTextForGrid.Bidi() == Qt::RightToLeft || HasRightToLeftCharacters(d.Text);
}

// Fills in the roles asked for in one pass over the span. Roles it does not know, and all roles of
// an invalid cell, are left as they were passed in.
void TMVAdvStringGrid::answerCellRoles(int gridRow, int ACol, QModelRoleDataSpan roles)
{
    if (!CurrentMVList || !IsValidCell(ACol, gridRow))
        return;
    // Every role answered here but the tool-tip comes from the cell's record.
    auto fromRecord = [](int role) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
        case Qt::FontRole:
        case Qt::ForegroundRole:
        case Qt::BackgroundRole:
        case Qt::TextAlignmentRole:
        case GridRecordRole:
        case GridOwnPaintingRole: return true;
        default: return false;
        }
    };
    // The record is built once for all the roles, and not at all when the request is only for
    // something like the tool-tip.
    const bool needsRecord = std::any_of(roles.begin(), roles.end(),
                                         [&](const QModelRoleData &answer) { return fromRecord(answer.role()); });
    const int r = GridRowToDataRow(gridRow);
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    // Two versions are kept: record as it was fetched, and shown after formatting and colouring.
    // Both stay at their defaults when no requested role reads them.
    drawgrid_data_rec record, shown;
    if (needsRecord) {
        // The record painting uses: text only while the grid writes a file.
        record = r < 0 ? HeaderStringRowRec(ACol, r) : GetADrawgridDataRec(ACol, r, fOutputMode == OutputToFile);
        shown = record;
        DecimalFormatIt(shown, ACol, r);
        applyTextColours(shown, fixedCell);
    }
    for (QModelRoleData &answer : roles) {
        switch (answer.role()) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: answer.setData(shown.Prefix + shown.Text + shown.Suffix); break;
        case Qt::ToolTipRole: {
            QString hint;
            int helpContext = 0;
            if (CellHint(ACol, gridRow, hint, helpContext) && !hint.isEmpty())
                answer.setData(hint);
            break;
        }
        case Qt::FontRole: {
            QFont f = fixedCell ? fFixedFont : font();
            StoredStyleToFontStyles(shown.heading.TypefaceBits, f);
            answer.setData(f);
            break;
        }
        case Qt::ForegroundRole: answer.setData(QBrush(ToQColor(shown.heading.TextColour))); break;
        case Qt::BackgroundRole:
            if (fixedCell && r >= 0) {
                QLinearGradient gradient(0, 0, 0, 1);
                // In this mode the coordinates 0 to 1 stretch over whatever shape is filled, so
                // one brush suits cells of any height without knowing their size here.
                gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
                gradient.setColorAt(0, ToQColor(fGradientFrom));
                gradient.setColorAt(1, ToQColor(fGradientTo));
                answer.setData(QBrush(gradient));
            } else {
                answer.setData(QBrush(ToQColor(cellBackground(record, r, fixedCell))));
            }
            break;
        case Qt::TextAlignmentRole: answer.setData(int(QtAlignmentOf(shown.heading.Alignment))); break;
        // The unformatted record is handed over, which is what drawCellFromRecord expects, as it
        // runs DecimalFormatIt itself.
        case GridRecordRole: answer.setData(QVariant::fromValue(record)); break;
        case GridOwnPaintingRole: answer.setData(needsOwnPainting(shown, r, ACol)); break;
        default: break;
        }
    }
}

// Paints a cell for which needsOwnPainting was false, using only the values of its roles. It reads
// no record and leaves the shared text drawer's settings alone.
void TMVAdvStringGrid::paintPlainCell(QPainter &canvas, const QRect &rect, const QString &text, const QFont &cellFont,
                                      const QColor &foreground, const QBrush &background, Qt::Alignment alignment)
{
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.setFont(font());
    canvas.fillRect(rect, background);
    if (!text.isEmpty()) {
        // The margin and the text's width are those of the grid's font,
        // before the cell's own styles, as for every other cell.
        const QFontMetrics fm(canvas.font(), canvas.device());
        const int m = fm.horizontalAdvance(QLatin1Char('I'));
        const QString shown = limitedText(text);
        const int w = fm.horizontalAdvance(shown);
        int x = rect.left() + m;
        // With a cell 100 wide at 0, a margin of 4 and text 40 wide, centred text starts at 30 and
        // right-aligned text at 56. Text 98 wide aligned right would start at -2 and is moved to
        // the margin at 4, so its beginning stays visible.
        if (alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - w) / 2;
        else if (alignment & Qt::AlignRight)
            x = std::max(rect.left() + m, rect.right() + 1 - w - m);
        // The cell's font may be set only after measuring. DrawCellText also measures before
        // applying styles, and changing the order in one place would shift bold cells between the
        // two painters.
        canvas.setFont(cellFont);
        canvas.setPen(foreground);
        DrawWordWrapped(canvas, rect, x, shown, m, false, false, (alignment & Qt::AlignRight) != 0);
    }
    canvas.restore();
}

// Each state has its own slot, so a box keeps its place when the ones before it are absent. With
// an i 3 pixels wide, the slots are 0 to 3 for matched, 3 to 6 for joined and 6 to 12 for marked.
void TMVAdvStringGrid::drawIndicatorBoxes(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const int w = std::max(1, QFontMetrics(canvas.font(), canvas.device()).horizontalAdvance(QLatin1Char('i')));
    const int top = rect.top() + 1;
    const int height = std::max(1, rect.height() - 2);
    canvas.save();
    auto box = [&](int from, int to, TColor pen, const QColor &fill) {
        const QRect b(rect.left() + from, top, std::max(1, to - from), height);
        // An invalid colour means no filling. The filling is one pixel smaller on each side so
        // that it stays inside the frame.
        if (fill.isValid())
            canvas.fillRect(b.adjusted(1, 1, -1, -1), fill);
        canvas.setPen(ToQColor(pen));
        canvas.setBrush(Qt::NoBrush);
        // Qt's drawRect with a thin pen covers one pixel more than the rectangle's width and
        // height, so the rectangle is shrunk by one to end inside the slot.
        canvas.drawRect(b.adjusted(0, 0, -1, -1));
    };
    if (d.Matched)
        box(0, w, clBlue, QColor());
    if (d.HasJoined)
        box(w, 2 * w, clRed, QColor());
    if (d.Marking == 1 || d.Marking == 2)
        box(2 * w, 4 * w, clPurple, d.Marking == 1 ? ToQColor(clYellow) : ToQColor(clAqua));
    canvas.restore();
}

// Draws the contents over a background that is already filled. Plots, time lines and concordance
// lines go to their own methods; the rest is placed here as prefix, text and suffix. With
// keepColours the painter's current pen is used for all three.
void TMVAdvStringGrid::DrawCellText(QPainter &canvas, const QRect &rect, int gridRow, int ACol, drawgrid_data_rec &d,
                                    bool keepColours)
{
    // This also skips the affixes: a prefix or suffix is drawn only beside some text.
    if (d.Text.isEmpty())
        return;
    const QFontMetrics fm(canvas.font(), canvas.device());
    const int m = fm.horizontalAdvance(QLatin1Char('I'));
    const QString prefix = limitedText(d.Prefix), text = limitedText(d.Text), suffix = limitedText(d.Suffix);
    const int w = fm.horizontalAdvance(prefix + text + suffix);
    if (d.DataType == PlotCellDataType) {
        drawPlot(canvas, rect, d);
        return;
    }
    if (d.DataType == TimelineCellDataType) {
        drawTimeLine(canvas, rect, d);
        return;
    }
    const bool fixedCell = IsFixedOrHeaderRow(gridRow) || ACol == 0;
    const bool concordanceLine = d.heading.Alignment == 6;
    applyTextColours(d, fixedCell);
    if (d.Deleted || d.JoinedElsewhere) {
        if (concordanceLine) {
            DrawTextForGrid.SetBaseBackground(global_colours_and_typefaces.deleted_background);
            DrawTextForGrid.SetBaseColour(global_colours_and_typefaces.deleted_text_colour);
            DrawTextForGrid.SetBaseTypeface(global_colours_and_typefaces.deleted_style);
        }
    } else {
        if (concordanceLine) {
            // The text drawer is shared by all cells, so the plain settings are put back for each
            // ordinary line. Without this, lines after a deleted one would keep its colours and
            // style.
            DrawTextForGrid.SetBaseBackground(global_colours_and_typefaces.plain_background);
            DrawTextForGrid.SetBaseColour(global_colours_and_typefaces.fixed_text_colour);
            DrawTextForGrid.SetBaseTypeface(global_colours_and_typefaces.plain_style);
        }
    }
    if (concordanceLine) {
        drawConcordanceLine(canvas, rect, gridRow, d, keepColours);
        return;
    }
    // This direction lives in the shared text drawer and is set from the language by
    // drawConcordanceLine.
    const bool rtl = DrawTextForGrid.Bidi() == Qt::RightToLeft;
    int x;
    switch (d.heading.Alignment) {
    case 0: x = rect.left() + (rect.width() - w) / 2; break;
    case 2:
    // In right-to-left layout x is the right-hand edge where the text begins, so the text's width
    // is not subtracted. With a cell 100 wide at 0 and a margin of 4, x is 96; left-to-right text
    // 40 wide starts at 56.
    case 3: x = rtl ? rect.right() + 1 - m : std::max(rect.left() + m, rect.right() + 1 - w - m); break;
    case 4:
    case 7: return;
    default: x = rtl ? rect.right() + 1 - m : rect.left() + m; break;  // 1, 5 and unknown values
    }
    // The cell's styles are applied after x has been worked out with the unstyled font. From here
    // on sfm, not fm, gives the widths that move x along.
    QFont f = canvas.font();
    StoredStyleToFontStyles(d.heading.TypefaceBits, f);
    canvas.setFont(f);
    const QFontMetrics sfm(f, canvas.device());
    const int lineHeight = sfm.height();
    // A line that fits is centred: 16 high in a cell of 30 starts 7 below the top. A taller line
    // starts at the top, so it is cut off at the bottom only.
    const int y = lineHeight <= rect.height() ? rect.top() + (rect.height() - lineHeight) / 2 : rect.top();
    // Draws one affix at x and moves x past it: an affix 20 wide takes x from 4 to 24, or from 96
    // to 76 in right-to-left layout. The text and suffix rely on this, so the three must be drawn
    // in reading order.
    auto drawAffix = [&](const QString &affix) {
        if (affix.isEmpty())
            return;
        if (!keepColours)
            canvas.setPen(ToQColor(global_colours_and_typefaces.affix_colour));
        PaintALine(canvas, x, y, rect, affix, rtl, true);
        const int aw = sfm.horizontalAdvance(affix);
        x += rtl ? -aw : aw;
    };
    drawAffix(prefix);
    if (!keepColours)
        canvas.setPen(ToQColor(d.heading.TextColour));
    const bool wrap = d.heading.WrapText || GridRowToDataRow(gridRow) == 0;
    const int tw = sfm.horizontalAdvance(text);
    // Wrapping is asked for only when the text is wider than the cell less both margins, so short
    // text in a wrapping column is drawn as a single line.
    if (wrap && tw > rect.width() - 2 * m) {
        DrawWordWrapped(canvas, rect, x, text, m, true, rtl, d.heading.Alignment == 2);
        x += rtl ? -tw : tw;
    } else {
        DrawWordWrapped(canvas, rect, x, text, m, false, rtl, d.heading.Alignment == 2);
        x += rtl ? -tw : tw;
    }
    drawAffix(suffix);
}

// Draws the line once, then, if a tall row has room left, re-reads longer stretches from the
// source, tries them in measuring mode and draws the longest that fits.
void TMVAdvStringGrid::drawConcordanceLine(QPainter &canvas, const QRect &rect, int gridRow, drawgrid_data_rec &d,
                                           bool selected)
{
    DrawTextForGrid.SetHighlightBackground(global_colours_and_typefaces.highlight_background);
    DrawTextForGrid.SetBidi(BiDiModeFromLCID(uint32_t(flanguage.LCID)));
    const int dataRow = GridRowToDataRow(gridRow);
    // Without a stored position for the search word, the middle of the text is used: 41 characters
    // give 20. The result is at least 1 even for very short text.
    const int midpoint = d.SWColumn > 0 ? d.SWColumn : std::max(1, int(d.Text.size()) / 2);
    const int hitLength = std::max(1, d.HitLength);
    QRect needed = DrawTextForGrid.DrawConcText(canvas, limitedText(d.Text), midpoint, hitLength, canvas.font(),
                                                uint32_t(flanguage.LCID), d.ExtraFont, rect, selected,
                                                fpadding_search_word, fOutputMode);
    Q_UNUSED(needed);
    // Widening starts only if the row is more than two single lines high, the drawing just made
    // reported spare room, and both source handlers are set. The flag read here belongs to the
    // latest DrawConcText call, so no other drawing may come in between.
    if (rect.height() > single_line_height * 2 && DrawTextForGrid.text_fits_within_Rect &&
        On_SourceFileNeededAndAvailable && On_SourceFileReRead) {
        drawgrid_data_rec widened = d;
        // Up to 11 re-readings are tried. The loop ends sooner when the source is not available,
        // when a re-reading brings no longer text, or when the new text no longer fits.
        for (int attempt = 0; attempt < 11; ++attempt) {
            if (!On_SourceFileNeededAndAvailable(this, d.Column, dataRow))
                break;
            drawgrid_data_rec again = On_SourceFileReRead(this, d.Column, dataRow);
            if (again.Text.size() <= widened.Text.size())
                break;
            // Measuring mode is switched on for the trial alone and then put back to what it was,
            // because the same drawer serves the cells that follow.
            const bool measuring = DrawTextForGrid.JustMeasuring();
            DrawTextForGrid.SetJustMeasuring(true);
            DrawTextForGrid.DrawConcText(canvas, limitedText(again.Text), std::max(1, again.SWColumn),
                                         std::max(1, again.HitLength), canvas.font(), uint32_t(flanguage.LCID),
                                         again.ExtraFont, rect, selected, fpadding_search_word, fOutputMode);
            DrawTextForGrid.SetJustMeasuring(measuring);
            if (!DrawTextForGrid.text_fits_within_Rect)
                break;
            // Reached only when the trial fitted, so widened is the longest text known to fit and
            // one that overflowed is dropped.
            widened = again;
        }
        if (On_DataTweak)
            On_DataTweak(this, widened.Column, dataRow, fKindOfDisplay, false, widened);
        // The second drawing is needed only if a longer reading or the tweak handler changed the
        // text; otherwise the first one stands.
        if (widened.Text != d.Text)
            DrawTextForGrid.DrawConcText(canvas, limitedText(widened.Text), std::max(1, widened.SWColumn),
                                         std::max(1, widened.HitLength), canvas.font(), uint32_t(flanguage.LCID),
                                         widened.ExtraFont, rect, selected, fpadding_search_word, fOutputMode);
    }
}

void TMVAdvStringGrid::drawPlot(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const TGeneralPlotArray &plot = d.PlotData.value;
    const int64_t total = std::llabs(int64_t(d.PlotLength));
    // A zero total must stop here, since positions are divided by it below.
    if (plot.isEmpty() || total == 0 || rect.width() < 1)
        return;
    QRect band = rect;
    // With several lines per row the marks fill only a middle band. A row 60 high with 3 lines
    // gives a band 20 high that starts 20 below the top, leaving space for coinciding marks to
    // grow.
    if (fPreferredLinesPerRow >= 2) {
        const int L = int(std::lround(double(rect.height()) / fPreferredLinesPerRow));
        band = QRect(rect.left(), rect.top() + (rect.height() - L) / 2, rect.width(), std::max(1, L));
    }
    canvas.save();
    canvas.setPen(ToQColor(RulerAndPlotFeatures.frame_colour));
    canvas.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    int width = rect.width();
    const int64_t longest = std::max<int64_t>({int64_t(LongestPlotTotal), int64_t(d.PlotLongestWords), 0});
    // On a uniform scale each plot is as wide as its share of the longest: a total of 50000
    // against 200000 in a cell 400 wide takes 100 pixels. The width stays at 1 or more.
    if (Uniform_plot && longest > 0 && total < longest)
        width = std::max(1, int(double(rect.width()) * double(total) / double(longest)));
    canvas.drawLine(rect.left() + width - 1, rect.top(), rect.left() + width - 1, rect.bottom());
    const int divisions = RulerAndPlotFeatures.ruler_divisions;
    if (showGrid() && divisions > 0 && divisions < 1000) {
        canvas.setPen(ToQColor(RulerAndPlotFeatures.ruler_colour));
        // Only the inner divisions are drawn, as the frame lines already mark both ends: 4
        // divisions over 400 pixels give lines at 100, 200 and 300. The limit of 1000 above bounds
        // the loop.
        for (int i = 1; i < divisions; ++i) {
            const int x = rect.left() + int(std::lround(double(width) * i / divisions));
            canvas.drawLine(x, rect.top(), x, rect.bottom());
        }
    }
    // No mark can have this x, so the first one is never taken for a coincidence.
    int lastX = INT32_MIN;
    int merged = 0;
    for (const TV2GeneralPlotDataRec &mark : plot) {
        const double position = std::min<double>(std::fabs(double(mark.position)), double(total));
        const int x = rect.left() + int(std::lround(position * width / double(total)));
        // A mark at the very end works out to one pixel beyond the plot and is moved back onto the
        // closing frame line.
        const int xx = std::min(x, rect.left() + width - 1);
        // Each mark is compared only with the one just before it, so coincidences are recognised
        // when marks sharing a pixel follow each other in the array.
        if (xx == lastX) {
            ++merged;
            // The second mark on a pixel changes only the colour, the third makes the line one
            // pixel longer at each end and the fifth two. Growth stops at the cell's edges.
            const int grow = merged / 2;
            canvas.setPen(ToQColor(RulerAndPlotFeatures.coincidence_colour));
            canvas.drawLine(xx, std::max(rect.top(), band.top() - grow), xx, std::min(rect.bottom(), band.bottom() + grow));
        } else {
            merged = 0;
            canvas.setPen(ToQColor(RulerAndPlotFeatures.mark_colour));
            canvas.drawLine(xx, band.top(), xx, band.bottom());
        }
        lastX = xx;
    }
    canvas.restore();
}

// Each period gets an equal slice of the width with a label, a bar for its hits and a point on
// each of two curves, hits and words. Later items in a slice are painted over earlier ones.
void TMVAdvStringGrid::drawTimeLine(QPainter &canvas, const QRect &rect, const drawgrid_data_rec &d)
{
    const TArrayOfHitsAndWordCounts &periods = d.TimelineData.periods.value;
    bool anyCount = false;
    for (const THitsAndWordCount &p : periods)
        anyCount = anyCount || p.hits != 0 || p.words != 0;
    // If every count is zero the cell stays blank, without even a frame.
    if (periods.isEmpty() || !anyCount || rect.width() < 1)
        return;
    const int n = std::max<int>(1, int(periods.size()));
    // L is the unit of height for the whole drawing: in a row 60 high with 3 lines it is 20. The
    // guide lines lie L and 2 L above the bottom, bars reach up to L and curves up to 2 L.
    const int L = std::max(1, int(std::lround(double(rect.height()) / std::max(1, fPreferredLinesPerRow))));
    canvas.save();
    canvas.setPen(ToQColor(RulerAndPlotFeatures.frame_colour));
    canvas.drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
    canvas.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    QFont small = canvas.font();
    small.setPointSize(8);
    canvas.setFont(small);
    const QFontMetrics fm(small, canvas.device());
    const int bottom = rect.bottom();
    canvas.setPen(QPen(Qt::black));
    canvas.drawLine(rect.left(), bottom, rect.right(), bottom);
    QPen guide(ToQColor(clSilver));
    guide.setStyle(Qt::DashDotDotLine);
    canvas.setPen(guide);
    canvas.drawLine(rect.left(), bottom - L, rect.right(), bottom - L);
    canvas.drawLine(rect.left(), bottom - 2 * L, rect.right(), bottom - 2 * L);
    // Starting from 1 keeps the divisions below valid when one of the two series has no counts at
    // all.
    int largestFirst = 1, largestSecond = 1;
    for (const THitsAndWordCount &p : periods) {
        largestFirst = std::max(largestFirst, p.hits);
        largestSecond = std::max(largestSecond, p.words);
    }
    // The slice width stays fractional and each edge is rounded separately, so errors do not add
    // up. With 100 pixels and 3 periods, the first slice ends at 32 and the second runs from 33 to
    // 66.
    const double t = double(rect.width()) / n;
    const int dot = n <= 2 ? 6 : 4;
    QPoint lastFirst, lastSecond;
    for (int u = 1; u <= n; ++u) {
        const THitsAndWordCount &p = periods[u - 1];
        const int right = rect.left() + int(std::lround(t * u)) - 1;
        const int left = rect.left() + int(std::lround(t * (u - 1)));
        QString label = JulianDateStrFromTimelineData(d.TimelineData, u);
        // Characters are dropped from the front until the label fits its slice, so the end of the
        // date stays longest. In a very narrow slice nothing is left.
        while (!label.isEmpty() && fm.horizontalAdvance(label) >= t - 2)
            label.remove(0, 1);
        int labelTop = rect.top();
        // Every second label is lowered by half a line to set it apart from its neighbours, but no
        // further than lets it end within the top L pixels. Where L is less than a line high, the
        // drawing call keeps it at the cell's top.
        if (u % 2 == 0)
            labelTop = std::min(rect.top() + fm.height() / 2, rect.top() + L - fm.height());
        canvas.setPen(QPen(Qt::black));
        canvas.drawText(QRect(left, std::max(rect.top(), labelTop), std::max(1, right - left), fm.height()),
                        Qt::AlignRight | Qt::AlignTop, label);
        canvas.setPen(ToQColor(u == n ? RulerAndPlotFeatures.frame_colour : RulerAndPlotFeatures.ruler_colour));
        canvas.drawLine(right, rect.top(), right, rect.bottom());
        // Bars are scaled to the largest hit count: 5 hits of at most 20 with L at 20 give 5
        // pixels. A period without hits still shows a bar one pixel high.
        const int barHeight = std::max(1, int(std::lround(double(L) * std::max(0, p.hits) / largestFirst)));
        canvas.fillRect(QRect(left + 1, bottom - barHeight + 1, std::max(1, right - left - 1), barHeight),
                        ToQColor(clSilver));
        const int mid = (left + right) / 2;
        // Each curve is scaled to its own maximum, so equal heights do not mean equal counts. With
        // L at 20, 5 hits of at most 20 lie 10 pixels above the bottom.
        const QPoint second(mid, bottom - int(2.0 * L * std::max(0, p.words) / largestSecond));
        const QPoint first(mid, bottom - int(2.0 * L * std::max(0, p.hits) / largestFirst));
        // The first period has no earlier point to join, and lastFirst and lastSecond are not yet
        // set to real positions.
        if (u > 1) {
            canvas.setPen(ToQColor(clSilver));
            canvas.drawLine(lastSecond, second);
            canvas.setPen(ToQColor(clGreen));
            canvas.drawLine(lastFirst, first);
        }
        // The dots come after the lines so that they lie on top, and the red one for hits is last,
        // so it is the one seen where both curves meet.
        canvas.fillRect(QRect(second.x() - dot / 2, second.y() - dot / 2, dot, dot), ToQColor(clSilver));
        canvas.fillRect(QRect(first.x() - dot / 2, first.y() - dot / 2, dot, dot), ToQColor(clRed));
        lastFirst = first;
        lastSecond = second;
    }
    canvas.restore();
}
