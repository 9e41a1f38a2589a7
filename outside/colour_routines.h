#pragma once
// Colours as the screen shows them: system colours turned into plain RGB
// values, and a text colour kept readable on its background.
//
// The system colours start as fixed defaults (black text on white windows,
// a light grey button face, ...), so the core gives the same colours on
// every machine; the user interface replaces them from its palette at start
// (SetSystemColourRGB).

#include "outside/rtl_graphics.h"

// The plain $00BBGGRR value of a colour: a system colour through the table
// above, clNone and clDefault as the window colour and the window-text
// colour, any other value with its top byte cleared.
TColor MyColourToRGB(TColor colour);

// Sets the RGB value that a system colour (clWindow, clBtnFace, ...) stands
// for; other values are ignored.
void SetSystemColourRGB(TColor systemColour, TColor rgb);
// Brings every system colour back to its default.
void ResetSystemColours();

// Leaves the two colours as they are when they look different; when their
// RGB values are equal or nearly so (no channel differs by more than 16),
// the text colour becomes black on a light background and white on a dark
// one. Both come back as plain RGB values.
void ForceColoursToDiffer(TColor &textColour, TColor &backgroundColour);

// The per-channel weighted mean of two colours (system colours taken as
// their RGB values): each channel is (a * weight + b * (255 - weight)) / 255,
// rounded, weight limited to 0..255. 255 gives a, 0 gives b, 128 the two at
// (nearly) half weight each.
TColor MixColors(TColor a, TColor b, int weight);
