/*
 * Measures and paints text in a given base direction and converts colours between packed values
 * and Qt's. Both painters lay the text out with QTextLayout, in the painter's own font, before
 * drawing. Unwrapped cell text is centred and handed on to the single-line painter, while wrapped
 * text gets a layout of its own, line by line. Clipping is set between save and restore, so the
 * caller's painter state comes back as it was.
 */
#include "shell/rtl_and_ltr_painting.h"

#include "outside/colour_routines.h"
#include "outside/locale_utilities.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

Qt::LayoutDirection BiDiModeFromLCID(uint32_t LCID)
{
    return LCIDIsRightToLeft(LCID) ? Qt::RightToLeft : Qt::LeftToRight;
}

QColor ToQColor(TColor colour)
{
    const TColor rgb = MyColourToRGB(colour);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor &colour)
{
    // Red sits in the low byte and alpha is dropped: red 255, green 128, blue 0 gives 0x000080FF.
    return TColor(colour.red()) | (TColor(colour.green()) << 8) | (TColor(colour.blue()) << 16);
}

QSize CanvasPixelWidthAndHeight(const QPainter &canvas, const QString &text)
{
    // The device goes in with the font, so the size follows that device's resolution.
    const QFontMetrics fm(canvas.font(), canvas.device());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

namespace {

// One laid-out line of text in the painter's font.
struct TOneLine {
    QTextLayout layout;
    qreal width = 0;
};

void layOut(TOneLine &line, const QPainter &canvas, const QString &text, bool rightToLeft)
{
    line.layout.setText(text);
    line.layout.setFont(canvas.font());
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    line.layout.setTextOption(option);
    // Qt allows lines to be created only between beginLayout and endLayout.
    line.layout.beginLayout();
    QTextLine l = line.layout.createLine();
    if (l.isValid()) {
        l.setLineWidth(1e7);
        l.setPosition(QPointF(0, 0));
        line.width = l.naturalTextWidth();
    }
    line.layout.endLayout();
}

}  // namespace

void PaintALine(QPainter &canvas, int x, int y, const QRect &clip, const QString &text, bool rightToLeft,
                bool clipped)
{
    if (text.isEmpty())
        return;
    TOneLine line;
    layOut(line, canvas, text, rightToLeft);
    if (line.layout.lineCount() == 0)
        return;
    QTextLine l = line.layout.lineAt(0);
    // With a huge line width a right-to-left line sits at the far right of it;
    // draw from the text's own left edge instead.
    const QRectF textRect = l.naturalTextRect();
    // With x = 200 and text 60 wide, a right-to-left line covers 140 to 200.
    const qreal left = rightToLeft ? qreal(x) - textRect.width() : qreal(x);
    canvas.save();
    if (clipped)
        canvas.setClipRect(clip, Qt::IntersectClip);
    l.draw(&canvas, QPointF(left - textRect.left(), y));
    canvas.restore();
}

void DrawWordWrapped(QPainter &canvas, const QRect &rect, int x, const QString &text, int margin, bool wrap,
                     bool rightToLeft, bool rightAligned)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    const QFontMetrics fm(canvas.font(), canvas.device());
    const int lineHeight = fm.height();
    if (!wrap) {
        const int y = lineHeight <= rect.height() ? rect.top() + (rect.height() - lineHeight) / 2 : rect.top();
        PaintALine(canvas, x, y, rect, text, rightToLeft, true);
        canvas.restore();
        return;
    }
    QTextLayout layout(text, canvas.font(), canvas.device());
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(rightToLeft || rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    layout.setTextOption(option);
    // Margins wider than the rect still leave a width of 1.
    const qreal width = std::max(1, rect.width() - 2 * margin);
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // Lines this far down would be clipped anyway, so long text stops early: height 40 with
        // lines of 15 ends after the fourth, at 60 > 55.
        if (y > rect.height() + lineHeight)
            break;
    }
    layout.endLayout();
    layout.draw(&canvas, QPointF(rect.left() + margin, rect.top()));
    canvas.restore();
}
