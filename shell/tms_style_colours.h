#pragma once
// The program-wide colour style and the colour tables derived from it.
//
// Style numbers 0 to 23 name a style; 24 means "not styled yet" and, like
// every higher number, reads the last row of the tables. The colours are
// run-time library colours ($00BBGGRR or a system colour); ColorToQColor
// turns them into the colours Qt paints with.

#include "outside/rtl_graphics.h"

#include <QColor>

#include <cstdint>

// The style number of "not styled yet": a form that was never painted holds it.
constexpr uint8_t TMSStyleNotStyled = 24;

// The style every form should show; 14 at start.
extern uint8_t CurrentTMSStyle;

TColor GetStyleNormalBackColour(int style);
TColor GetStyleHeaderBackColour(int style);
TColor GetStyleHeaderTextColour(int style);
TColor GetStyleSelectionColour(int style);
TColor GetStyleSelectionTextColour(int style);
TColor GetStyleGradientFromColour(int style);
TColor GetStyleGradientToColour(int style);
TColor GetStyleNormalTextColour(int style);

// The style number for the settings store's style number (counted from 1):
// one less, at least 0, at most 255.
uint8_t TMSStyleFromStoreNumber(int32_t storeNumber);
// Sets CurrentTMSStyle from the settings store's style choice; open forms
// catch up when they are next activated.
void FollowStoredTMSStyle();

// A control or form that colours itself for a style; the form styler calls
// it for every control that has it.
class IStylable {
public:
    virtual ~IStylable() = default;
    virtual void SetComponentStyle(int AStyle) = 0;
};

// A run-time library colour as Qt paints it: plain colours by their red,
// green and blue bytes, system colours from the application's palette
// (clBtnFace the button colour, clHighlight the highlight, ...), clNone as an
// invalid QColor.
QColor ColorToQColor(TColor color);
