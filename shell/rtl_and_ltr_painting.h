#pragma once
// Painting text in either writing direction: a whole line at a point, text
// word-wrapped into a cell, the size of a text on a painter, and the writing
// direction of a language.

#include "outside/rtl_graphics.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

// Right to left for the languages written that way, else left to right.
Qt::LayoutDirection BiDiModeFromLCID(uint32_t LCID);

// A $00BBGGRR colour (system colours through the screen's palette) as a Qt
// colour.
QColor ToQColor(TColor colour);
// A Qt colour as $00BBGGRR.
TColor FromQColor(const QColor &colour);

// Width and height in pixels of text in the painter's font.
QSize CanvasPixelWidthAndHeight(const QPainter &canvas, const QString &text);

// Paints one line of text with its top at y: left to right it starts at x,
// right to left it ends at x. The whole line is laid out at once (QTextLayout,
// base direction as given), so mixed scripts are ordered and shaped. When
// clipped, nothing is drawn outside clip.
void PaintALine(QPainter &canvas, int x, int y, const QRect &clip, const QString &text, bool rightToLeft,
                bool clipped);

// Paints text into rect in the painter's font and pen. Without wrapping it is
// one line starting at x (ending at x when right to left),
// centred vertically when it fits the height. With wrapping the lines break at
// word boundaries within the rect less margin on each side, from the top,
// each placed at the left or right margin. Nothing is drawn outside rect.
void DrawWordWrapped(QPainter &canvas, const QRect &rect, int x, const QString &text, int margin, bool wrap,
                     bool rightToLeft, bool rightAligned);
