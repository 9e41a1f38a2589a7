#pragma once
// Colour names as users write them in tag files: "red", "clNavy", "grey",
// "#FF8000", "$000080FF".

#include "outside/rtl_graphics.h"

#include <QStringView>

// Sets colour from a name and returns true; an unknown name leaves colour as
// it was and returns false. Names are compared without regard to case and to
// a leading "cl": the sixteen basic colours (black, maroon, green, olive,
// navy, purple, teal, gray or grey, silver, red, lime, yellow, blue, fuchsia
// or magenta, aqua or cyan, white), moneygreen, skyblue, cream, medgray, and
// orange, pink, brown, gold, violet, indigo, darkgreen, darkblue, darkred,
// lightgray or lightgrey, darkgray or darkgrey. "#RRGGBB" gives that RGB
// colour; "$" with up to eight hexadecimal digits gives the colour value
// $00BBGGRR as written.
bool TrySetColourFromName(QStringView name, TColor &colour);
