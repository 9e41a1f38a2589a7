#pragma once
// Colours of the run-time library: a colour is a 32-bit number with red in
// the low byte, green in the next and blue in the third ($00BBGGRR). A value
// with the top byte $FF names a system colour by its index (clBtnFace is
// $FF00000F); clNone and clDefault are special values. The user interface
// maps them onto the palette.
//
// The text form is the colour's name where it has one ("clRed",
// "clBtnFace") and "$" with eight upper-case hexadecimal digits otherwise
// ("$00804000"); it is the form stored in ini files and settings.

#include <QString>

#include <cstdint>

using TColor = int32_t;

constexpr TColor clSystemColor = TColor(0xFF000000u);

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080;
constexpr TColor clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;

constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4, clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19, clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21, cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26, clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28, clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The parts of a plain ($00BBGGRR) colour.
constexpr uint8_t GetRValue(TColor c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(TColor c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor c) { return uint8_t((c >> 16) & 0xFF); }
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r | (g << 8) | (b << 16)); }

// True for the values that name a system colour.
constexpr bool IsSystemColor(TColor c) { return (uint32_t(c) & 0xFF000000u) == 0xFF000000u; }

// The colour's name, or false when it has none.
bool ColorToIdent(TColor color, QString &ident);
// The colour of a name (case-insensitive), or false when there is no such name.
bool IdentToColor(const QString &ident, TColor &color);

// "clRed", "clBtnFace", otherwise "$00BBGGRR".
QString ColorToString(TColor color);
// A colour name, or a number in "$" hexadecimal, "0x" hexadecimal or decimal
// form; `fallback` for a text that is none of these ("clNoSuch", "$ZZ", "").
TColor StringToColor(const QString &text, TColor fallback);
