/*
 * Compares the style colour functions with a table of 25 rows and checks the steps around them. A
 * number from the store becomes a style number, the style picks a row, and the resulting TColor is
 * turned into a QColor either from its bytes or from the application palette. CurrentTMSStyle is
 * shared by the whole process, so a test that changes it has to put it back.
 */
#include "outside/tokvault.h"
#include "shell/tms_style_colours.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// Both are system colours, which ColorToQColor looks up in the palette; the hexadecimal cells are
// fixed colours.
constexpr TColor F = clBtnFace, H = clHighlight;

// normal back, header back, header text, selection, selection text, gradient from, gradient to
const TColor kExpected[25][7] = {
    {0xFDEADA, 0xD38355, 0x000000, 0xE0A57D, 0xFFFFFF, 0xFDEADA, 0xFADAC4},
    {0xF7F3F3, 0xE6D8D8, 0x000000, 0xB39698, 0xFFFFFF, 0xF7F3F3, 0xE6D8D8},
    {0xCFF0EA, 0x81BFAE, 0x000000, 0x8CC0B1, 0xFFFFFF, 0xCFF0EA, 0x8CC0B1},
    {0xFFFFFF, 0x808080, 0x000000, 0xB59285, 0xFFFFFF, 0xFFFFFF, 0xC9D1D5},
    {0xFAF1E9, 0xF8DCC5, 0x612009, 0xEBFDFF, 0x000000, 0xFAF1E9, 0xEDD8C7},
    {0xCFC6C1, 0xA19F9E, 0xFFFFFF, 0xEBFDFF, 0x000000, 0xECECE5, 0xC5BBB4},
    {F, 0xFFFFFF, 0x000000, H, 0xFFFFFF, 0xFFFFFF, 0xC9D1D5},
    {0xFFFFFF, 0xEBEEEF, 0x000000, 0xE0A57D, 0xFFFFFF, 0xEBFDFF, 0xD9E9EC},
    {0xFFFFFF, 0xFFFFFF, 0x000000, H, 0xFFFFFF, 0xFFFFFF, 0xEBFDFF},
    {0xF6F1EE, 0xEBE8E7, 0x2A2623, 0xEBFDFF, 0x000000, 0xF9F5F3, 0xE7DCD5},
    {0xFDF8F1, 0xFBEDD3, 0x000000, 0xFDF8F1, 0x000000, 0xD9E9EC, 0xFDF0D7},
    {0xFCEBDC, 0xEDEDF1, 0x000000, 0xFDFBFA, 0x000000, 0xFCEBDC, 0xFCDBC1},
    {F, 0xC0C0C0, 0x000000, H, 0x000000, 0xFFFFFF, 0xC0C0C0},
    {0xFDF6EF, 0xF6E8DC, 0x73391F, 0x7BEEFF, 0x000000, 0xFDF6EF, 0xF0DAC7},
    {0xFFFFFF, 0xEEEAE6, 0x000000, 0x7BEEFF, 0x000000, 0xFFFFFF, 0xEDE5E0},
    {0xBFBFBF, 0x4B4B4B, 0xFFFFFF, 0x7BEEFF, 0x000000, 0xBFBFBF, 0x919191},
    {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, 0x7BEEFF, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, H, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, H, 0x000000, 0xF6F6F6, 0xDEDEDE},
    {0xFFFFFF, 0xD4D4D4, 0x000000, H, 0xFFFFFF, 0xF6F6F6, 0xDEDEDE},
    {0xFDEADA, F, 0x000000, 0xE0A57D, 0xFFFFFF, F, F},
};

// The order has to match the columns of kExpected, because one index picks both the function and
// the expected cell.
TColor (*const kFunctions[7])(int) = {GetStyleNormalBackColour,    GetStyleHeaderBackColour,
                                      GetStyleHeaderTextColour,    GetStyleSelectionColour,
                                      GetStyleSelectionTextColour, GetStyleGradientFromColour,
                                      GetStyleGradientToColour};

}  // namespace

TEST(StyleColours, EveryCellOfTheTable)
{
    for (int style = 0; style <= 255; ++style) {
        // Styles from 24 upwards share the last row: style 23 reads row 23, while style 200 reads
        // min(200, 24) = 24.
        const int row = std::min(style, 24);
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(kFunctions[column](style), kExpected[row][column]) << "style " << style << " column " << column;
        EXPECT_EQ(GetStyleNormalTextColour(style), clBlack);
    }
    // Numbers below 0 never index outside the table.
    EXPECT_EQ(GetStyleNormalBackColour(-1), kExpected[0][0]);
}

// Reads the value left by program start, so it holds only while other tests in the same process
// restore CurrentTMSStyle.
TEST(StyleColours, StartsAtFourteen) { EXPECT_EQ(CurrentTMSStyle, 14); }

TEST(StyleColours, PlainColoursHaveBlueInTheHighByte)
{
    // Read as 0xBBGGRR: FD is blue, EA green and DA red. Taking it as 0xRRGGBB would swap red and
    // blue.
    const QColor c = ColorToQColor(0xFDEADA);
    EXPECT_EQ(c.red(), 0xDA);
    EXPECT_EQ(c.green(), 0xEA);
    EXPECT_EQ(c.blue(), 0xFD);
}

TEST(StyleColours, SystemColoursComeFromThePalette)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(ColorToQColor(clBtnFace), palette.color(QPalette::Button));
    EXPECT_EQ(ColorToQColor(clHighlight), palette.color(QPalette::Highlight));
    EXPECT_EQ(ColorToQColor(clHighlightText), palette.color(QPalette::HighlightedText));
    EXPECT_EQ(ColorToQColor(clWindow), palette.color(QPalette::Base));
    // clNone stands for no colour and gives an invalid QColor, which is not the same as black.
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
}

TEST(StyleColours, StoreNumbersCountFromOneAndAreClamped)
{
    // One is subtracted and the result is held to 0..255: 15 gives 14, 0 and -7 give 0, and 100000
    // gives 255, which still fits the uint8_t of CurrentTMSStyle.
    const std::pair<int32_t, int> cases[] = {{1, 0}, {15, 14}, {0, 0}, {-7, 0}, {25, 24}, {255, 254}, {100000, 255}};
    for (const auto &[store, style] : cases)
        EXPECT_EQ(TMSStyleFromStoreNumber(store), style) << store;
    // 24 and above read the last row.
    EXPECT_EQ(GetStyleHeaderBackColour(TMSStyleFromStoreNumber(255)), clBtnFace);
}

TEST(StyleColours, FollowsTheStoresChoice)
{
    SetAllDefaults();
    const uint8_t before = CurrentTMSStyle;
    FollowStoredTMSStyle();
    EXPECT_EQ(CurrentTMSStyle, 0);  // the store's default number 1
    SetTokvaultValue(-1, QStringLiteral("TMSOfficeStyleNum"), 8);
    FollowStoredTMSStyle();
    // The stored 8 counts from one, so the style is 7.
    EXPECT_EQ(CurrentTMSStyle, 7);
    SetAllDefaults();
    // Resetting the store does not count on CurrentTMSStyle following it, so the global is
    // restored separately.
    CurrentTMSStyle = before;
}
