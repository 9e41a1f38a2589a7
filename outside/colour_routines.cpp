#include "outside/colour_routines.h"

#include <array>
#include <cstdlib>

namespace {

constexpr int kSystemColours = 31;

// The usual desktop defaults, as $00BBGGRR values, by system colour index.
constexpr std::array<TColor, kSystemColours> kDefaultSystemColours = {
    0xC8C8C8,  // scroll bar
    0x000000,  // desktop background
    0xD1B499,  // active caption
    0xDBCDBF,  // inactive caption
    0xF0F0F0,  // menu
    0xFFFFFF,  // window
    0x646464,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0x000000,  // caption text
    0xB4B4B4,  // active border
    0xFCF7F4,  // inactive border
    0xABABAB,  // application work space
    0xD77800,  // highlight
    0xFFFFFF,  // highlighted text
    0xF0F0F0,  // button face
    0xA0A0A0,  // button shadow
    0x6D6D6D,  // grey text
    0x000000,  // button text
    0x000000,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x696969,  // 3D dark shadow
    0xE3E3E3,  // 3D light
    0x000000,  // tool-tip text
    0xE1FFFF,  // tool-tip background
    0xB5B5B5,  // (unused index)
    0xCC6600,  // hot-tracked item
    0xEAD1B9,  // gradient of the active caption
    0xF2E4D7,  // gradient of the inactive caption
    0xFF9933,  // menu highlight
    0xF0F0F0,  // menu bar
};

std::array<TColor, kSystemColours> &systemColours()
{
    static std::array<TColor, kSystemColours> colours = kDefaultSystemColours;
    return colours;
}

int systemIndex(TColor colour)
{
    return int(uint32_t(colour) & 0xFFu);
}

bool isLight(TColor rgb)
{
    // Perceived brightness on a 0..255 scale (ITU-R BT.601 weights).
    const int brightness = (GetRValue(rgb) * 299 + GetGValue(rgb) * 587 + GetBValue(rgb) * 114) / 1000;
    return brightness >= 128;
}

bool lookAlike(TColor a, TColor b)
{
    constexpr int kNear = 16;
    return std::abs(GetRValue(a) - GetRValue(b)) <= kNear && std::abs(GetGValue(a) - GetGValue(b)) <= kNear &&
           std::abs(GetBValue(a) - GetBValue(b)) <= kNear;
}

}  // namespace

TColor MyColourToRGB(TColor colour)
{
    if (colour == clNone)
        return MyColourToRGB(clWindow);
    if (colour == clDefault)
        return MyColourToRGB(clWindowText);
    if (IsSystemColor(colour)) {
        const int index = systemIndex(colour);
        return index < kSystemColours ? systemColours()[size_t(index)] : systemColours()[5];
    }
    return TColor(uint32_t(colour) & 0x00FFFFFFu);
}

void SetSystemColourRGB(TColor systemColour, TColor rgb)
{
    if (!IsSystemColor(systemColour))
        return;
    const int index = systemIndex(systemColour);
    if (index < kSystemColours)
        systemColours()[size_t(index)] = TColor(uint32_t(rgb) & 0x00FFFFFFu);
}

void ResetSystemColours()
{
    systemColours() = kDefaultSystemColours;
}

void ForceColoursToDiffer(TColor &textColour, TColor &backgroundColour)
{
    textColour = MyColourToRGB(textColour);
    backgroundColour = MyColourToRGB(backgroundColour);
    if (lookAlike(textColour, backgroundColour))
        textColour = isLight(backgroundColour) ? clBlack : clWhite;
}

TColor MixColors(TColor a, TColor b, int weight)
{
    const int w = weight < 0 ? 0 : weight > 255 ? 255 : weight;
    const TColor ra = MyColourToRGB(a);
    const TColor rb = MyColourToRGB(b);
    const auto mix = [w](int x, int y) { return uint8_t((x * w + y * (255 - w) + 127) / 255); };
    return RGB(mix(GetRValue(ra), GetRValue(rb)), mix(GetGValue(ra), GetGValue(rb)), mix(GetBValue(ra), GetBValue(rb)));
}
