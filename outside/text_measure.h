#pragma once
// Measuring text on the screen, for libraries that link Qt Core only.
//
// Without a GUI the extents come from fixed metrics tables of our own
// (advance widths of a Helvetica-compatible sans-serif face, scaled for a few
// well-known families), so a measurement is the same run after run and on
// every machine. A GUI program registers a measurer built on QFontMetricsF at
// start; from then on every measurement asks it.
//
// The screen resolution is a setting too: 96 pixels per inch unless the GUI
// sets the real one.

#include <QString>

#include <functional>

struct TMeasureFont {
    QString Name;
    // The character height in pixels (the em size), as a font of height
    // -PixelHeight would be created.
    int PixelHeight = 13;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

struct TTextExtent {
    int cx = 0;  // width in pixels
    int cy = 0;  // height of the line in pixels
};

using TTextMeasurer = std::function<TTextExtent(const QString &Text, const TMeasureFont &Font)>;

// Installs the measurer every later measurement asks; an empty one brings the
// fixed metrics back.
void SetTextMeasurer(TTextMeasurer Measurer);
bool HasTextMeasurer();
TTextExtent MeasureText(const QString &Text, const TMeasureFont &Font);
// The fixed-metrics answer, whatever measurer is installed.
TTextExtent FixedMetricsTextExtent(const QString &Text, const TMeasureFont &Font);

// Vertical logical pixels per inch of the screen; 96 by default.
int ScreenPixelsPerInch();
// Values below 1 bring the default back.
void SetScreenPixelsPerInch(int PixelsPerInch);
