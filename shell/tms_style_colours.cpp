/*
 * Looks up the colours of a style in one table and turns run-time library colours into Qt's. The
 * table getters clamp the style number to a row, so callers need no range check of their own. Some
 * entries are system colours, which get their real value only in ColorToQColor, from the
 * application palette at that moment. CurrentTMSStyle is shared by all forms; following the store
 * changes this number and repaints nothing.
 */
#include "tms_style_colours.h"

#include "outside/tokvault.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

// Process-wide: the style every window of the program is drawn in.
uint8_t CurrentTMSStyle = 14;

namespace {

// The rows of kStyleTable fill these fields by position, so moving a field means moving its column
// in each row. Blue is in the high byte: 0xFDEADA is red 0xDA, green 0xEA, blue 0xFD.
struct TStyleColours {
    TColor normalBack, headerBack, headerText, selection, selectionText, gradientFrom, gradientTo;
};

// One row per style 0 to 23, then the row of 24 and above.
const TStyleColours kStyleTable[] = {
    /* 0 */ {0xFDEADA, 0xD38355, 0x000000, 0xE0A57D, 0xFFFFFF, 0xFDEADA, 0xFADAC4},
    /* 1 */ {0xF7F3F3, 0xE6D8D8, 0x000000, 0xB39698, 0xFFFFFF, 0xF7F3F3, 0xE6D8D8},
    /* 2 */ {0xCFF0EA, 0x81BFAE, 0x000000, 0x8CC0B1, 0xFFFFFF, 0xCFF0EA, 0x8CC0B1},
    /* 3 */ {0xFFFFFF, 0x808080, 0x000000, 0xB59285, 0xFFFFFF, 0xFFFFFF, 0xC9D1D5},
    /* 4 */ {0xFAF1E9, 0xF8DCC5, 0x612009, 0xEBFDFF, 0x000000, 0xFAF1E9, 0xEDD8C7},
    /* 5 */ {0xCFC6C1, 0xA19F9E, 0xFFFFFF, 0xEBFDFF, 0x000000, 0xECECE5, 0xC5BBB4},
    /* 6 */ {clBtnFace, 0xFFFFFF, 0x000000, clHighlight, 0xFFFFFF, 0xFFFFFF, 0xC9D1D5},
    /* 7 */ {0xFFFFFF, 0xEBEEEF, 0x000000, 0xE0A57D, 0xFFFFFF, 0xEBFDFF, 0xD9E9EC},
    /* 8 */ {0xFFFFFF, 0xFFFFFF, 0x000000, clHighlight, 0xFFFFFF, 0xFFFFFF, 0xEBFDFF},
    /* 9 */ {0xF6F1EE, 0xEBE8E7, 0x2A2623, 0xEBFDFF, 0x000000, 0xF9F5F3, 0xE7DCD5},
    /* 10 */ {0xFDF8F1, 0xFBEDD3, 0x000000, 0xFDF8F1, 0x000000, 0xD9E9EC, 0xFDF0D7},
    /* 11 */ {0xFCEBDC, 0xEDEDF1, 0x000000, 0xFDFBFA, 0x000000, 0xFCEBDC, 0xFCDBC1},
    /* 12 */ {clBtnFace, 0xC0C0C0, 0x000000, clHighlight, 0x000000, 0xFFFFFF, 0xC0C0C0},
    /* 13 */ {0xFDF6EF, 0xF6E8DC, 0x73391F, 0x7BEEFF, 0x000000, 0xFDF6EF, 0xF0DAC7},
    /* 14 */ {0xFFFFFF, 0xEEEAE6, 0x000000, 0x7BEEFF, 0x000000, 0xFFFFFF, 0xEDE5E0},
    /* 15 */ {0xBFBFBF, 0x4B4B4B, 0xFFFFFF, 0x7BEEFF, 0x000000, 0xBFBFBF, 0x919191},
    /* 16 */ {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 17 */ {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 18 */ {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 19 */ {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 20 */ {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 21 */ {0xFFFFFF, 0xD4D4D4, 0x000000, clHighlight, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 22 */ {0xFFFFFF, 0xD4D4D4, 0x000000, clHighlight, 0x000000, 0xF6F6F6, 0xDEDEDE},
    /* 23 */ {0xFFFFFF, 0xD4D4D4, 0x000000, clHighlight, 0xFFFFFF, 0xF6F6F6, 0xDEDEDE},
    /* 24+ */ {0xFDEADA, clBtnFace, 0x000000, 0xE0A57D, 0xFFFFFF, clBtnFace, clBtnFace},
};
// 24 with the present 25 rows. A style added before the last row shifts the catch-all row, and
// TMSStyleNotStyled has to move with it.
constexpr int kLastRow = int(std::size(kStyleTable)) - 1;

// Style -3 reads row 0 and style 200 reads row 24.
const TStyleColours &Row(int style) { return kStyleTable[std::clamp(style, 0, kLastRow)]; }

}  // namespace

TColor GetStyleNormalBackColour(int style) { return Row(style).normalBack; }
TColor GetStyleHeaderBackColour(int style) { return Row(style).headerBack; }
TColor GetStyleHeaderTextColour(int style) { return Row(style).headerText; }
TColor GetStyleSelectionColour(int style) { return Row(style).selection; }
TColor GetStyleSelectionTextColour(int style) { return Row(style).selectionText; }
TColor GetStyleGradientFromColour(int style) { return Row(style).gradientFrom; }
TColor GetStyleGradientToColour(int style) { return Row(style).gradientTo; }
// Text is black in every style, so the argument is ignored.
TColor GetStyleNormalTextColour(int) { return clBlack; }

uint8_t TMSStyleFromStoreNumber(int32_t storeNumber)
{
    // Widened to 64 bits first, because subtracting 1 from the smallest int32_t would overflow.
    // Store number 15 gives 14, 0 gives 0 and 300 gives 255, which reads the last table row.
    return uint8_t(std::clamp<int64_t>(int64_t(storeNumber) - 1, 0, 255));
}

void FollowStoredTMSStyle() { CurrentTMSStyle = TMSStyleFromStoreNumber(GetTMSOfficeStyleNum()); }

QColor ColorToQColor(TColor color)
{
    // Tested before the bytes are taken apart, as "no colour" has no red, green or blue to show.
    if (color == clNone)
        return {};
    // For example 0xE0A57D becomes red 125, green 165, blue 224.
    if (!IsSystemColor(color) && color != clDefault)
        return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
    // Read afresh on each call, so a changed palette counts from the next conversion on; colours
    // converted earlier do not follow it.
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clBtnFace: return palette.color(QPalette::Button);
    case clBtnText: return palette.color(QPalette::ButtonText);
    case clBtnShadow: return palette.color(QPalette::Dark);
    case clBtnHighlight: return palette.color(QPalette::Light);
    case cl3DDkShadow: return palette.color(QPalette::Shadow);
    case cl3DLight: return palette.color(QPalette::Midlight);
    case clHighlight: return palette.color(QPalette::Highlight);
    case clHighlightText: return palette.color(QPalette::HighlightedText);
    case clWindow: return palette.color(QPalette::Base);
    case clWindowText: return palette.color(QPalette::Text);
    // The one entry read from the disabled group; the others use the palette's current group.
    case clGrayText: return palette.color(QPalette::Disabled, QPalette::Text);
    case clInfoBk: return palette.color(QPalette::ToolTipBase);
    case clInfoText: return palette.color(QPalette::ToolTipText);
    case clHotLight: return palette.color(QPalette::Link);
    case clMenuText:
    case clCaptionText:
    case clInactiveCaptionText: return palette.color(QPalette::WindowText);
    case clDefault: return palette.color(QPalette::Base);
    // A system colour without a case of its own falls back to the window background.
    default: return palette.color(QPalette::Window);
    }
}
