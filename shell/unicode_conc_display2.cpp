/*
 * Draws a concordance line in a cell, or measures the room it needs, by splitting the text into
 * chunks and laying them outwards from the hit. DrawConcText fixes the font, colours and start
 * point, then takes the following and the preceding side in turn: layLines decides which chunks
 * share a line, and paintSide paints them unless only measuring is wanted. Layout and chunk
 * painting both advance by pixel_width plus gap_, and must go on agreeing. Lines keep their chunks
 * in logical order; reordering for display happens on a copy while painting.
 */
#include "shell/unicode_conc_display2.h"

#include "outside/colour_routines.h"
#include "shell/rtl_and_ltr_painting.h"

#include <QFontMetrics>
#include <QPen>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int ConcInset = 2;   // left and right insets inside the cell
constexpr int LineGap = 2;     // between wrapped lines
constexpr int MaxExtraMeasuredLines = 9;

// The gap is counted after the last chunk too, as in layLines: chunks 20 and 30 wide with a gap of
// 1 give 52.
int lineWidth(const TWordChunkList &chunks, const QList<int> &line, int gap)
{
    int w = 0;
    for (int i : line)
        w += chunks.Items(i)->data.pixel_width + gap;
    return w;
}

QString joinedText(const TWordChunkList &chunks, const QList<int> &logicalLine)
{
    QString text;
    for (int i : logicalLine)
        text += chunks.Items(i)->data.w;
    return text;
}

}  // namespace

TDrawTextForGrid::TDrawTextForGrid()
{
    fdefault_ColoursAndFont.text_colour = clBlack;
    fdefault_ColoursAndFont.background_colour = clWhite;
    fdefault_ColoursAndFont.highlighted_text_colour = clHighlightText;
    fdefault_ColoursAndFont.highlighted_background_colour = clHighlight;
}

// The unit is the width of the letter n in the current font, applied when DrawConcText places the
// hit.
void TDrawTextForGrid::SetHorizontalConcDisplacement(int n) { fHorizontalConcDisplacement = std::clamp(n, -50, 50); }

void TDrawTextForGrid::SetFontAndLanguageFeatures(const QFont &AFont, uint32_t anLCID,
                                                  const TExtraFontList *AnExtraFontList)
{
    fFont = AFont;
    fLCID = anLCID;
    fExtraFontList = AnExtraFontList;
    // The flag is read only here, so changing ExtraSpaceNeeded takes effect with the next
    // DrawConcText.
    gap_ = ExtraSpaceNeeded ? 3 : 1;
}

// Draws a band with a dashed line along the foot of a chunk, in the colours of its second entry.
// It needs a non-zero marking in the default record and a zero marking in that second entry.
void TDrawTextForGrid::drawChunkMark(QPainter &canvas, const TWordChunk &chunk, const QRect &chunkRect,
                                     int lineHeight)
{
    if (fdefault_ColoursAndFont.marking == 0 || chunk.colourAndFont.size() < 2 ||
        chunk.colourAndFont[1].marking != 0)
        return;
    const TExtraFontRec &mark = chunk.colourAndFont[1];
    const int a = std::max(1, lineHeight / 10);
    canvas.fillRect(QRect(chunkRect.left(), chunkRect.bottom() - 2 * a + 1, chunkRect.width(), 2 * a),
                    ToQColor(mark.background_colour));
    QPen pen(ToQColor(mark.text_colour));
    pen.setWidth(a);
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dash lengths in pen widths; dividing by the width keeps dashes and gaps 5 pixels
    // long whatever the pen.
    pen.setDashPattern({5.0 / a, 5.0 / a});
    canvas.setPen(pen);
    const int y = chunkRect.bottom() - a;
    canvas.drawLine(chunkRect.left() + 2, y, chunkRect.right() - 2, y);
}

// Paints one chunk and moves x on to the next. Left to right, x is the chunk's left edge and
// grows; right to left, it is the right edge and shrinks.
void TDrawTextForGrid::paintChunk(QPainter &canvas, const TWordChunk &chunk, int &x, int y, const QRect &R,
                                  int lineHeight)
{
    const TExtraFontRec &rec = chunk.colourAndFont.isEmpty() ? fdefault_ColoursAndFont : chunk.colourAndFont[0];
    QFont font = fFont;
    // Bold is added to that of the cell's font, while the other styles come from the record alone:
    // an italic cell font is drawn upright unless bit 4 is set.
    font.setBold((rec.typeface & 2) != 0 || fFont.bold());
    font.setItalic((rec.typeface & 4) != 0);
    font.setUnderline((rec.typeface & 8) != 0);
    font.setStrikeOut((rec.typeface & 16) != 0);
    canvas.save();
    canvas.setFont(font);
    const TColor textColour = fhighlighted ? rec.highlighted_text_colour : rec.text_colour;
    const TColor background = fhighlighted ? rec.highlighted_background_colour : rec.background_colour;
    canvas.setPen(fprint_monochrome ? QColor(Qt::black) : ToQColor(textColour));
    const int width = chunk.pixel_width + gap_;
    const bool rtl = fBidi == Qt::RightToLeft;
    const QRect box = rtl ? QRect(x - width, y, width, std::max(1, R.bottom() + 1 - y))
                          : QRect(x, y, width, std::max(1, R.bottom() + 1 - y));
    // Near the bottom of the cell the chunk is clipped and drawn opaque, so
    // that nothing runs over the next row.
    const bool clipped = R.bottom() + 1 - y <= 2 * lineHeight;
    if (clipped) {
        canvas.setClipRect(box.intersected(R), Qt::IntersectClip);
        if (!fprint_monochrome)
            canvas.fillRect(box.intersected(R), ToQColor(background));
    }
    const QFontMetrics fm(font, canvas.device());
    // Trailing spaces are cut before drawing and their room is put back by hand: two spaces, each
    // 5 wide, move the text 10 to the left.
    const QString text = rtl ? QString(chunk.w).remove(QRegularExpression(QStringLiteral(" +$"))) : chunk.w;
    // Drawing at a point places the baseline there, so the ascent is added to the line's top.
    const int baseline = y + fm.ascent();
    if (rtl)
        canvas.drawText(QPoint(x - fm.horizontalAdvance(text) - (chunk.w.size() - text.size()) * space_width, baseline),
                        text);
    else
        canvas.drawText(QPoint(x, baseline), text);
    // Painted after the text, so it lies over it, and before the restore, so it obeys the same
    // clipping.
    drawChunkMark(canvas, chunk, QRect(box.left(), y, box.width(), lineHeight), lineHeight);
    canvas.restore();
    x += rtl ? -width : width;
}

void TDrawTextForGrid::paintSide(QPainter &canvas, const TWordChunkList &chunks, const QList<TPlacedLine> &lines,
                                 bool following, int x0, const QRect &R, int lineHeight)
{
    const bool rtl = fBidi == Qt::RightToLeft;
    // QRect::right() is one less than the true edge, hence the + 1. A cell at 0 and 100 wide runs
    // from 2 to 98 between its insets.
    const int startEdge = rtl ? R.right() + 1 - ConcInset : R.left() + ConcInset;
    const int endEdge = rtl ? R.left() + ConcInset : R.right() + 1 - ConcInset;
    for (int n = 0; n < lines.size(); ++n) {
        const TPlacedLine &line = lines[n];
        if (line.chunks.isEmpty())
            continue;
        // A copy is reordered, because the plain-text path below needs the logical order.
        QList<int> display = line.chunks;
        if (chunks.has_odd_directions)
            chunks.ReverseOddRuns(display);
        const int width = lineWidth(chunks, display, gap_);
        // The left edge of the line, or its right edge for right-to-left text. There, a preceding
        // first line whose single chunk is too wide for its half is held at the right inset.
        int x;
        if (n == 0) {
            // The hit's line starts at x0; the line before the hit ends there.
            if (following)
                x = x0;
            else if (rtl)
                x = std::min(x0 + width, R.right() + 1 - ConcInset);
            else
                x = x0 - width;
        } else if (!following && n == lines.size() - 1) {
            // The topmost line before the hit runs on into the line below.
            x = rtl ? endEdge + width : endEdge - width;
        } else {
            x = startEdge;
        }
        // Lines touching the coloured range, and the hit's own line, are painted chunk by chunk;
        // the others go out as one string in the default colours. If last_coloured is 12, a
        // following line of chunks 10 to 14 takes the first way and one of 15 to 20 the second.
        bool coloured = false;
        for (int i : line.chunks)
            coloured = coloured || (following ? i <= chunks.last_coloured : i >= chunks.first_coloured);
        if (n == 0 || coloured) {
            for (int i : display)
                paintChunk(canvas, chunks.Items(i)->data, x, line.y, R, lineHeight);
            continue;
        }
        canvas.save();
        canvas.setFont(fFont);
        const TColor colour = fhighlighted ? fdefault_ColoursAndFont.highlighted_text_colour
                                           : fdefault_ColoursAndFont.text_colour;
        canvas.setPen(fprint_monochrome ? QColor(Qt::black) : ToQColor(colour));
        PaintALine(canvas, x, line.y, R, joinedText(chunks, line.chunks), rtl, true);
        canvas.restore();
    }
}

QRect TDrawTextForGrid::DrawConcText(QPainter &canvas, const QString &all_lines, int midpoint, int hit_characters,
                                     const QFont &AFont, uint32_t anLCID, const TExtraFontList *AnExtraFontList,
                                     const QRect &R, bool Ahighlighted, bool APaddingSW, TMVoutput Outputting)
{
    canvas.save();
    SetFontAndLanguageFeatures(AFont, anLCID, AnExtraFontList);
    fpad_SWord = APaddingSW;
    // Measured against the canvas's own device, so that widths hold at a printer's resolution as
    // well as on the screen.
    const QFontMetrics fm(fFont, canvas.device());
    space_width = fm.horizontalAdvance(QLatin1Char(' '));
    QRect result = R;
    text_fits_within_Rect = true;
    LastFollowingLines = 0;
    LastPrecedingLines = 0;
    const bool onPaper = Outputting == OutputToPrinter || Outputting == OutputToPrintPreview;
    const bool monochrome = fprint_monochrome && onPaper;
    // A highlight request counts only for screen, clipboard and file. Monochrome output on paper
    // switches to the highlight colours by itself, whatever Ahighlighted says.
    fhighlighted = (Ahighlighted && (Outputting == OutputToScreen || Outputting == OutputToClipboard ||
                                     Outputting == OutputToFile)) ||
                   monochrome;
    // The whole cell is filled before the text is looked at, so an empty line still clears what
    // was there.
    if (!fjust_measuring)
        canvas.fillRect(R, ToQColor(fhighlighted ? HighlightBackground() : BaseBackground()));
    const int lineHeight = fm.height();

    if (!all_lines.isEmpty() && R.width() > 0) {
        TWordChunkList chunks(fdefault_ColoursAndFont, true, searchword_padding_character);
        // In a cell 400 wide, with an n of 7 pixels and a displacement of -10, the hit starts 200
        // - 70 = 130 from the left.
        const int x0 = R.left() + R.width() / 2 + fHorizontalConcDisplacement * fm.horizontalAdvance(QLatin1Char('n'));
        const int y0 = R.height() < 2 * lineHeight ? R.top() : R.top() + (R.height() - lineHeight) / 2;
        LastStartPoint = QPoint(x0, y0);
        const int hit = chunks.LoadFrom(all_lines, midpoint, hit_characters, fExtraFontList, &fm, fLCID, fBidi,
                                        APaddingSW);
        // A negative result means no hit chunk to start from: the cell stays merely filled and
        // both line counts stay 0.
        if (hit >= 0) {
            const QList<TPlacedLine> following = layLines(chunks, hit, true, LastStartPoint, R, lineHeight, result);
            LastFollowingLines = int(following.size());
            if (!fjust_measuring)
                paintSide(canvas, chunks, following, true, x0, R, lineHeight);
            const QList<TPlacedLine> preceding = layLines(chunks, hit, false, LastStartPoint, R, lineHeight, result);
            LastPrecedingLines = int(preceding.size());
            if (!fjust_measuring)
                paintSide(canvas, chunks, preceding, false, x0, R, lineHeight);
        }
    }
    canvas.restore();
    return result;
}

QList<TDrawTextForGrid::TPlacedLine> TDrawTextForGrid::layLines(const TWordChunkList &chunks, int hit,
                                                                bool following, QPoint start, const QRect &R,
                                                                int lineHeight, QRect &result)
{
    // The following side runs in the reading direction, the preceding side
    // against it; rightwards is +1.
    const bool rtl = fBidi == Qt::RightToLeft;
    // Following text left to right and preceding text right to left both run rightwards; the other
    // two combinations run leftwards.
    const int rightwards = following != rtl ? 1 : -1;
    const int leftLimit = R.left() + ConcInset;
    const int rightLimit = R.right() + 1 - ConcInset;
    // The first line exists from the outset, so lines.last() is valid throughout the loop.
    QList<TPlacedLine> lines{TPlacedLine{{}, start.y()}};
    int x = start.x();
    int extra = 0;
    const int step = following ? 1 : -1;
    // The hit's chunk belongs to the following side. With the hit at chunk 0 the preceding loop
    // does not run at all.
    for (int i = following ? hit : hit - 1; i >= 0 && i < chunks.Count(); i += step) {
        const int w = chunks.Items(i)->data.pixel_width + gap_;
        const bool past = rightwards > 0 ? x + w > rightLimit : x - w < leftLimit;
        // A chunk too wide for the room stays on a line that is still empty, since wrapping would
        // only leave a blank line behind. With the limit at 98, a chunk 12 wide at x = 90 would
        // reach 102 and wraps.
        if (past && !lines.last().chunks.isEmpty()) {
            const int y = following ? lines.last().y + lineHeight + LineGap : lines.last().y - lineHeight - LineGap;
            if (following ? y + lineHeight > R.bottom() + 1 : y < R.top()) {
                text_fits_within_Rect = false;
                // Painting stops at the first line outside the cell, whereas measuring goes on and
                // enlarges result, until the limit ends it too.
                if (!fjust_measuring || extra >= MaxExtraMeasuredLines)
                    break;
                ++extra;
                if (following)
                    result.setBottom(result.bottom() + lineHeight);
                else
                    result.setTop(result.top() - lineHeight);
            }
            lines.append(TPlacedLine{{}, y});
            x = rightwards > 0 ? leftLimit : rightLimit;
        }
        // Preceding chunks are met backwards, so prepending restores the logical order: 7, 6, 5
        // are stored as 5, 6, 7.
        if (following)
            lines.last().chunks.append(i);
        else
            lines.last().chunks.prepend(i);
        x += rightwards * w;
    }
    if (!following && lines.last().chunks.isEmpty())
        lines.removeLast();
    return lines;
}
