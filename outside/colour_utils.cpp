/*
 * Turns a colour written as text into a TColor. The text is trimmed and lower-cased once, then its
 * first character picks the path: "#" and "$" lead to the hexadecimal parser, anything else to a
 * search of the fixed name table. The caller's colour is written only on success, so it can hold a
 * fallback beforehand.
 */
#include "outside/colour_utils.h"

#include <QString>

namespace {

struct TNamedColour {
    // Lower case, because the search compares exactly with lower-cased input.
    const char *name;
    TColor colour;
};

// Colour values are $00BBGGRR.
constexpr TNamedColour kColours[] = {
    {"black", clBlack},       {"maroon", clMaroon},       {"green", clGreen},       {"olive", clOlive},
    {"navy", clNavy},         {"purple", clPurple},       {"teal", clTeal},         {"gray", clGray},
    {"grey", clGray},         {"silver", clSilver},       {"red", clRed},           {"lime", clLime},
    {"yellow", clYellow},     {"blue", clBlue},           {"fuchsia", clFuchsia},   {"magenta", clFuchsia},
    {"aqua", clAqua},         {"cyan", clAqua},           {"white", clWhite},       {"moneygreen", clMoneyGreen},
    {"skyblue", clSkyBlue},   {"cream", clCream},         {"medgray", clMedGray},   {"orange", 0x00A5FF},
    {"pink", 0xCBC0FF},       {"brown", 0x2A2AA5},        {"gold", 0x00D7FF},       {"violet", 0xEE82EE},
    {"indigo", 0x82004B},     {"darkgreen", 0x006400},    {"darkblue", 0x8B0000},   {"darkred", 0x00008B},
    {"lightgray", 0xD3D3D3},  {"lightgrey", 0xD3D3D3},    {"darkgray", 0xA9A9A9},   {"darkgrey", 0xA9A9A9},
};

bool hexValue(QStringView digits, uint32_t &value)
{
    // Eight digits are the most that fit 32 bits; a lone "$" arrives here empty and fails.
    if (digits.isEmpty() || digits.size() > 8)
        return false;
    bool ok = false;
    value = digits.toString().toUInt(&ok, 16);
    return ok;
}

}  // namespace

bool TrySetColourFromName(QStringView name, TColor &colour)
{
    const QString trimmed = name.trimmed().toString().toLower();
    uint32_t value = 0;
    if (trimmed.startsWith(u'#')) {
        if (trimmed.size() != 7 || !hexValue(QStringView(trimmed).mid(1), value))
            return false;
        // Red and blue trade places: "#FF8000" parses as 0xFF8000 and becomes 0x0080FF.
        colour = TColor(((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF));
        return true;
    }
    if (trimmed.startsWith(u'$')) {
        if (!hexValue(QStringView(trimmed).mid(1), value))
            return false;
        colour = TColor(value);
        return true;
    }
    // A view into trimmed, which must outlive the loop. No table name begins with "cl", so cutting
    // it hides none.
    const QStringView bare = trimmed.startsWith(QLatin1String("cl")) ? QStringView(trimmed).mid(2) : QStringView(trimmed);
    for (const TNamedColour &named : kColours) {
        if (bare == QLatin1String(named.name)) {
            colour = named.colour;
            return true;
        }
    }
    return false;
}
