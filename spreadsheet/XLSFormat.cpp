/*
 * Converts colours between screen values and the library's colour numbers, and lengths between
 * pixels, points, characters and column-width units. One nearest-colour search serves both a
 * workbook's palette and the fixed default table. A palette starts as a copy of the first 56
 * default entries, and loading a PALETTE body overwrites its colours in place without changing
 * their count. The unit conversions fetch their factors anew on every call, so a result depends on
 * the pixels per inch at that moment.
 */
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"

#include <array>
#include <cmath>

namespace {

// The BIFF8 default palette for colour indexes 8 to 63, then black for the
// two system colours 64 and 65.
constexpr std::array<TColor, 58> kDefaultColors = {
    RGB(0x00, 0x00, 0x00), RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0x00, 0x00), RGB(0x00, 0xFF, 0x00),
    RGB(0x00, 0x00, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0xFF, 0x00, 0xFF), RGB(0x00, 0xFF, 0xFF),
    RGB(0x80, 0x00, 0x00), RGB(0x00, 0x80, 0x00), RGB(0x00, 0x00, 0x80), RGB(0x80, 0x80, 0x00),
    RGB(0x80, 0x00, 0x80), RGB(0x00, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80),
    RGB(0x99, 0x99, 0xFF), RGB(0x99, 0x33, 0x66), RGB(0xFF, 0xFF, 0xCC), RGB(0xCC, 0xFF, 0xFF),
    RGB(0x66, 0x00, 0x66), RGB(0xFF, 0x80, 0x80), RGB(0x00, 0x66, 0xCC), RGB(0xCC, 0xCC, 0xFF),
    RGB(0x00, 0x00, 0x80), RGB(0xFF, 0x00, 0xFF), RGB(0xFF, 0xFF, 0x00), RGB(0x00, 0xFF, 0xFF),
    RGB(0x80, 0x00, 0x80), RGB(0x80, 0x00, 0x00), RGB(0x00, 0x80, 0x80), RGB(0x00, 0x00, 0xFF),
    RGB(0x00, 0xCC, 0xFF), RGB(0xCC, 0xFF, 0xFF), RGB(0xCC, 0xFF, 0xCC), RGB(0xFF, 0xFF, 0x99),
    RGB(0x99, 0xCC, 0xFF), RGB(0xFF, 0x99, 0xCC), RGB(0xCC, 0x99, 0xFF), RGB(0xFF, 0xCC, 0x99),
    RGB(0x33, 0x66, 0xFF), RGB(0x33, 0xCC, 0xCC), RGB(0x99, 0xCC, 0x00), RGB(0xFF, 0xCC, 0x00),
    RGB(0xFF, 0x99, 0x00), RGB(0xFF, 0x66, 0x00), RGB(0x66, 0x66, 0x99), RGB(0x96, 0x96, 0x96),
    RGB(0x00, 0x33, 0x66), RGB(0x33, 0x99, 0x66), RGB(0x00, 0x33, 0x00), RGB(0x33, 0x33, 0x00),
    RGB(0x99, 0x33, 0x00), RGB(0x99, 0x33, 0x66), RGB(0x33, 0x33, 0x99), RGB(0x33, 0x33, 0x33),
    clBlack, clBlack,
};

struct ScreenMetrics {
    double digitWidth;     // w
    double padding;        // p
    double charsPerPixel;  // q, below one character
    double pointsPerPixel; // r
};

ScreenMetrics screenMetrics()
{
    // Exactly 96 pixels per inch takes the first set; any other density, higher or lower, takes
    // the second one unscaled.
    if (ScreenPixelsPerInch() == 96)
        return {7, 5, 0.0834, 0.75};
    return {9, 7, 0.0626, 0.6};
}

// Rounds half to even, as the run-time library's Round does.
double roundHalfEven(double v) { return std::nearbyint(v); }

int colourDistance(TColor a, TColor b)
{
    const int dr = (a & 0xFF) - (b & 0xFF);
    const int dg = ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
    const int db = ((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
    // Rounding to a whole number lets slightly different distances tie: offsets of (1, 0, 0) and
    // (1, 1, 0) both give 1, since the square root of 2 rounds to 1.
    return static_cast<int>(roundHalfEven(std::sqrt(double(dr * dr + dg * dg + db * db))));
}

// The 1-based number of the nearest of count colours; the first of equally
// near ones wins.
template <typename ColorAt>
TXLColorIndex nearestColour(TColor C, int count, ColorAt colorAt)
{
    // System colours must become plain values first, because the distance reads the three low
    // bytes as red, green and blue.
    const TColor rgb = ColorToRGB(ColorValue(C));
    int best = 0xFFFFFF;
    int result = 1;
    for (int i = 0; i < count; ++i) {
        const int d = colourDistance(rgb, colorAt(i));
        // The strict comparison keeps the earlier entry on a tie: dark blue 0, 0, 128 stands at
        // numbers 11 and 25 of the default table, and 11 is returned.
        if (d < best) {
            best = d;
            result = i + 1;
        }
    }
    return static_cast<TXLColorIndex>(result);
}

}  // namespace

TColor ColorToRGB(TColor C)
{
    if (IsSystemColor(C))
        return C == clWindow ? clWhite : clBlack;
    return C & 0xFFFFFF;
}

TXLPalette::TXLPalette() { SetDefault(); }

void TXLPalette::SetDefault()
{
    FPalette.clear();
    // Stops before entries 57 and 58, the two system colours, which have no slot in the palette.
    for (int k = 1; k <= 56; ++k)
        FPalette.append(DefaultColor(k));
}

TColor TXLPalette::Colors(int32_t Position) const
{
    if (Position < 0 || Position >= FPalette.size())
        throw EListError(Position);
    return FPalette[Position];
}

void TXLPalette::SetColors(int32_t Position, TColor C)
{
    if (Position < 0 || Position >= FPalette.size())
        throw EListError(Position);
    FPalette[Position] = C;
}

TXLColorIndex TXLPalette::ColorToXLSColorIndex(TColor C) const
{
    return nearestColour(C, ColorCount(), [this](int i) { return FPalette[i]; });
}

TColor TXLPalette::XLSColorIndexToColorRGB(TXLColorIndex C) const
{
    // Number 0 becomes position -1 and so raises EListError in Colors, as do 57 and 58 with a
    // 56-colour palette.
    return Colors(int32_t(C) - 1);
}

// Numbers 57 and 58 land on 64 and 65. Number 0 gives 7, which FromExcelColorIndex turns into 1,
// so 0 does not survive a round trip.
uint16_t ToExcelColorIndex(TXLColorIndex k) { return uint16_t(k + 7); }

TXLColorIndex FromExcelColorIndex(uint16_t i)
{
    return (i >= 8 && i <= 65) ? TXLColorIndex(i - 7) : TXLColorIndex(1);
}

TXLColorIndex NearestDefaultColorIndex(TColor C)
{
    return nearestColour(C, int(kDefaultColors.size()), [](int i) { return kDefaultColors[i]; });
}

TColor DefaultColor(int k)
{
    if (k < 1 || k > int(kDefaultColors.size()))
        return clBlack;
    return kDefaultColors[k - 1];
}

int32_t ColorValue(TColor C) { return C; }

int BorderStyleWidthPx(TXLBorderStyle style)
{
    switch (style) {
    case bsThick:
    case bsDouble:
    case bsMediumDashed:
    case bsMediumDashDot:
    case bsMediumDashDotDot:
        return 2;
    default:
        return 1;
    }
}

double PixelsToChars(double x)
{
    const ScreenMetrics m = screenMetrics();
    // At 96 pixels per inch, 12 pixels make one character, (12 - 5) / 7; 11 pixels or fewer are
    // scaled as part of a character, 11 giving about 0.917.
    return x > 11 ? (x - m.padding) / m.digitWidth : x * m.charsPerPixel;
}

double CharsToPixels(double c)
{
    const ScreenMetrics m = screenMetrics();
    return c >= 1 ? c * m.digitWidth + m.padding : c / m.charsPerPixel;
}

int32_t CharsToWidthUnits(double c)
{
    // The stored width includes the padding: at 96 pixels per inch, 10 characters are 75 pixels,
    // and 75 / 7 * 256 rounds to 2743. WidthUnitsToChars turns that back into about 10.0006, not
    // exactly 10.
    return static_cast<int32_t>(roundHalfEven(CharsToPixels(c) / screenMetrics().digitWidth * 256));
}

double WidthUnitsToChars(double u) { return PixelsToChars(u / 256 * screenMetrics().digitWidth); }

double PixelsToPoints(double x) { return x * screenMetrics().pointsPerPixel; }

double PointsToPixels(double y) { return y / screenMetrics().pointsPerPixel; }

TPaletteRecord PaletteToPaletteRecord(const TXLPalette &Palette)
{
    TEasyStream body;
    body.WriteWord(uint16_t(Palette.ColorCount()));
    for (int32_t i = 0; i < Palette.ColorCount(); ++i) {
        const TColor c = Palette.Colors(i);
        body.WriteByte(uint8_t(c & 0xFF));
        body.WriteByte(uint8_t((c >> 8) & 0xFF));
        body.WriteByte(uint8_t((c >> 16) & 0xFF));
        body.WriteByte(0);
    }
    return {body.Bytes()};
}

void PaletteRecordToPalette(TEasyStream &Body, TXLPalette &Palette)
{
    uint16_t count = 0;
    // Without a count the palette keeps the colours it had.
    if (!Body.ReadWord(count))
        return;
    for (int i = 1; i <= count && Body.ReadableSize() > 0; ++i) {
        uint32_t colour = 0;
        Body.ReadDWord(colour);
        // Colours beyond the palette's size are still read, so the stream moves past them; the
        // mask drops the fourth byte.
        if (i <= Palette.ColorCount())
            Palette.SetColors(i - 1, TColor(colour & 0xFFFFFF));
    }
}
