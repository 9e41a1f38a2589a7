#pragma once
// Painting a concordance line in a grid cell: the hit in the middle, the
// text before it running out to the left and the text after it to the
// right (mirrored for a right-to-left base), wrapped onto further lines
// above and below when the cell is tall enough, marked ranges in their own
// colours and typefaces. Also measures how much room a line needs.

#include "outside/extra_font_list.h"
#include "shell/string_parsing_rtl_ltr.h"

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

#include <cstdint>

// Output modes of the grid: where its cells are being drawn.
using TMVoutput = uint8_t;
enum : TMVoutput {
    OutputToScreen = 0,
    OutputToClipboard = 2,
    OutputToFile = 3,
    OutputToPrinter = 4,
    OutputToPrintPreview = 5,
};

class TDrawTextForGrid {
public:
    TDrawTextForGrid();

    // Paints (or, while JustMeasuring, only measures) one concordance line in
    // R; midpoint is the 1-based position of the hit's first character. The
    // result is the rectangle the text needs: R, grown by at most 9 lines
    // above and below while measuring.
    QRect DrawConcText(QPainter &canvas, const QString &all_lines, int midpoint, int hit_characters, const QFont &AFont,
                       uint32_t anLCID, const TExtraFontList *AnExtraFontList, const QRect &R, bool Ahighlighted,
                       bool APaddingSW, TMVoutput Outputting);
    void SetFontAndLanguageFeatures(const QFont &AFont, uint32_t anLCID, const TExtraFontList *AnExtraFontList);

    TColor BaseColour() const { return fdefault_ColoursAndFont.text_colour; }
    void SetBaseColour(TColor c) { fdefault_ColoursAndFont.text_colour = c; }
    TColor HighlightColour() const { return fdefault_ColoursAndFont.highlighted_text_colour; }
    void SetHighlightColour(TColor c) { fdefault_ColoursAndFont.highlighted_text_colour = c; }
    TColor BaseBackground() const { return fdefault_ColoursAndFont.background_colour; }
    void SetBaseBackground(TColor c) { fdefault_ColoursAndFont.background_colour = c; }
    TColor HighlightBackground() const { return fdefault_ColoursAndFont.highlighted_background_colour; }
    void SetHighlightBackground(TColor c) { fdefault_ColoursAndFont.highlighted_background_colour = c; }
    uint8_t BaseTypeface() const { return fdefault_ColoursAndFont.typeface; }
    void SetBaseTypeface(uint8_t t) { fdefault_ColoursAndFont.typeface = t; }
    Qt::LayoutDirection Bidi() const { return fBidi; }
    void SetBidi(Qt::LayoutDirection d) { fBidi = d; }
    bool JustMeasuring() const { return fjust_measuring; }
    void SetJustMeasuring(bool v) { fjust_measuring = v; }
    bool MonoChromePrinting() const { return fprint_monochrome; }
    void SetMonoChromePrinting(bool v) { fprint_monochrome = v; }
    // Kept within -50..50 characters.
    int HorizontalConcDisplacement() const { return fHorizontalConcDisplacement; }
    void SetHorizontalConcDisplacement(int n);

    TExtraFontRec fdefault_ColoursAndFont{};
    QChar searchword_padding_character = QLatin1Char(' ');
    bool ExtraSpaceNeeded = false;
    bool text_fits_within_Rect = true;
    // The lines laid out by the last DrawConcText (for the tests and the
    // printed page): the hit's line is number 0 of the following side.
    int LastFollowingLines = 0;
    int LastPrecedingLines = 0;
    QPoint LastStartPoint;

private:
    struct TPlacedLine {
        QList<int> chunks;
        int y = 0;
    };
    void paintChunk(QPainter &canvas, const TWordChunk &chunk, int &x, int y, const QRect &R, int lineHeight);
    void drawChunkMark(QPainter &canvas, const TWordChunk &chunk, const QRect &chunkRect, int lineHeight);
    // The lines of one side of the hit, the step of DrawConcText: following,
    // the hit's chunk and those after it, from start in the reading
    // direction, wrapping onto lines below; preceding, the chunks before it,
    // backwards from start, wrapping onto lines above (the topmost line
    // last). Either stops at the edge of R, or while measuring at most 9
    // lines past it, growing result by each line.
    QList<TPlacedLine> layLines(const TWordChunkList &chunks, int hit, bool following, QPoint start, const QRect &R,
                                int lineHeight, QRect &result);
    void paintSide(QPainter &canvas, const TWordChunkList &chunks, const QList<TPlacedLine> &lines, bool following,
                   int x0, const QRect &R, int lineHeight);

    QFont fFont;
    uint32_t fLCID = 0;
    const TExtraFontList *fExtraFontList = nullptr;
    Qt::LayoutDirection fBidi = Qt::LeftToRight;
    bool fpad_SWord = false;
    bool fhighlighted = false;
    bool fprint_monochrome = false;
    bool fjust_measuring = false;
    int fHorizontalConcDisplacement = 0;
    int space_width = 0;
    int gap_ = 1;
};
