#pragma once
// Cell-format and page set-up enumerations, the workbook colour palette and
// its conversions between screen colours and colour numbers, the default
// colour table, the PALETTE record body, border widths, and the conversions
// between pixels, points, characters and column-width units.

#include "outside/rtl_graphics.h"
#include "spreadsheet/XLSRecordIds.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class TEasyStream;

enum TCellHAlignment : uint8_t {
    xlHAlignGeneral,
    xlHAlignLeft,
    xlHAlignCenter,
    xlHAlignRight,
    xlHAlignFill,
    xlHAlignJustify,
    xlHAlignCenterAcrossSelection,
};

enum TCellVAlignment : uint8_t { xlVAlignTop, xlVAlignCenter, xlVAlignBottom, xlVAlignJustify };

enum TCellBorderIndex : uint8_t { xlBorderLeft, xlBorderRight, xlBorderTop, xlBorderBottom, xlBorderAll };

enum TXLBorderStyle : uint8_t {
    bsNone,
    bsThin,
    bsMedium,
    bsDashed,
    bsDotted,
    bsThick,
    bsDouble,
    bsHair,
    bsMediumDashed,
    bsDashDot,
    bsMediumDashDot,
    bsDashDotDot,
    bsMediumDashDotDot,
    bsSlantedDashDot,
};

enum TXLPattern : uint8_t {
    xlPatternNone,
    xlPatternSolid,
    xlPatternGray50,
    xlPatternGray75,
    xlPatternGray25,
    xlPatternHorizontal,
    xlPatternVertical,
    xlPatternDown,
    xlPatternUp,
    xlPatternCrissCross,
    xlPatternChecker,
    xlPatternLightHorizontal,
    xlPatternLightVertical,
    xlPatternLightDown,
    xlPatternLightUp,
    xlPatternGrid,
    xlPatternSemiGray75,
    xlPatternGray16,
    xlPatternGray8,
};

enum TXLFontUnderlineStyle : uint8_t {
    xlFontUnderlineNone,
    xlFontUnderlineSingle,
    xlFontUnderlineDouble,
    xlFontUnderlineSingleAcc,
    xlFontUnderlineDoubleAcc,
};

enum TXLFontSSStyle : uint8_t { xlFontSSNone, xlFontSSSuper, xlFontSSSub };

enum TXLSPageOrientation : uint8_t { xlLandscape, xlPortrait };

enum TXLSPrintOrder : uint8_t { xlDownOver, xlOverDown };

// Paper codes of the page set-up.
enum TXLPaperSize : uint8_t {
    xlPaperDefault,
    xlPaperLetter,
    xlPaperLetterSmall,
    xlPaperTabloid,
    xlPaperLedger,
    xlPaperLegal,
    xlPaperStatement,
    xlPaperExecutive,
    xlPaperA3,
    xlPaperA4,
    xlPaperA4Small,
    xlPaperA5,
    xlPaperB4,
    xlPaperB5,
    xlPaperFolio,
    xlPaperQuarto,
    xlPaper10x14,
    xlPaper11x17,
    xlPaperNote,
    xlPaperEnvelope9,
    xlPaperEnvelope10,
    xlPaperEnvelope11,
    xlPaperEnvelope12,
    xlPaperEnvelope14,
    xlPaperCsheet,
    xlPaperDsheet,
    xlPaperEsheet,
    xlPaperEnvelopeDL,
    xlPaperEnvelopeC3,
    xlPaperEnvelopeC4,
    xlPaperEnvelopeC5,
    xlPaperEnvelopeC6,
    xlPaperEnvelopeC65,
    xlPaperEnvelopeB4,
    xlPaperEnvelopeB5,
    xlPaperEnvelopeB6,
    xlPaperEnvelopeItaly,
    xlPaperEnvelopeMonarch,
    xlPaperEnvelopePersonal,
    xlPaperFanfoldUS,
    xlPaperFanfoldStdGerman,
    xlPaperFanfoldLegalGerman,
};

// The library's colour number, 0 to 58: k (1 to 56) is the spreadsheet colour
// index k + 7; 57 and 58 stand for 64 and 65, the system's window-text and
// window-background colours.
using TXLColorIndex = uint8_t;

// A plain red-green-blue value: system colours resolve through a fixed
// table (window text black, window white, any other black).
TColor ColorToRGB(TColor C);

class TXLPalette {
public:
    TXLPalette();

    // The 56 colours of the default colour table.
    void SetDefault();
    int32_t ColorCount() const { return static_cast<int32_t>(FPalette.size()); }
    // The colour at a position 0..ColorCount-1; raises EListError outside.
    TColor Colors(int32_t Position) const;
    void SetColors(int32_t Position, TColor C);

    // The colour number (1..ColorCount) of the nearest palette colour; of
    // equally near colours the lowest number wins; an empty palette gives 1.
    TXLColorIndex ColorToXLSColorIndex(TColor C) const;
    // The colour of number C; raises EListError for a number outside
    // 1..ColorCount.
    TColor XLSColorIndexToColorRGB(TXLColorIndex C) const;

private:
    QList<TColor> FPalette;
};

uint16_t ToExcelColorIndex(TXLColorIndex k);
// i - 7 for 8..65, otherwise 1.
TXLColorIndex FromExcelColorIndex(uint16_t i);
// Nearest among entries 1..58 of the default colour table.
TXLColorIndex NearestDefaultColorIndex(TColor C);
// Entry k (1..58) of the default colour table; black for any other k. The
// table never changes: a file's PALETTE goes to that workbook's own palette.
TColor DefaultColor(int k);
int32_t ColorValue(TColor C);
// 2 for the thick, double and medium dashed kinds, 1 for the rest.
int BorderStyleWidthPx(TXLBorderStyle style);

// Screen units, from the library's pixels per inch (ScreenPixelsPerInch).
double PixelsToChars(double x);
double CharsToPixels(double c);
// Column widths in the file: 1/256 of a character, rounded half to even.
int32_t CharsToWidthUnits(double c);
double WidthUnitsToChars(double u);
double PixelsToPoints(double x);
double PointsToPixels(double y);

// PALETTE body: 16-bit count, then red, green, blue, 0 per colour.
using TPaletteRecord = TBuiltRecord<rtPALETTE>;
TPaletteRecord PaletteToPaletteRecord(const TXLPalette &Palette);
// Fills Palette from a PALETTE body: colour i (from 1) replaces palette
// colour i while i <= ColorCount; later colours are dropped. A colour cut off
// by the end of the body has its missing bytes read as zero; colours wholly
// past the end are not read.
void PaletteRecordToPalette(TEasyStream &Body, TXLPalette &Palette);
