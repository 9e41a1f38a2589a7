/*
 * Checks how colours become plain RGB values and how a text colour gives way when it is too close
 * to its background, with the first test resetting the shared system colours before it reads them
 * and after it changes them.
 */
#include "outside/colour_routines.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(ColourRoutines, SystemColoursBecomeRGB)
{
    ResetSystemColours();
    EXPECT_EQ(MyColourToRGB(clWindowText), 0x000000);
    EXPECT_EQ(MyColourToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(MyColourToRGB(clBtnFace), 0xF0F0F0);
    EXPECT_EQ(MyColourToRGB(clRed), clRed);
    // The top byte is dropped here: 0x7F123456 keeps only 0x123456.
    EXPECT_EQ(MyColourToRGB(TColor(0x7F123456)), 0x123456);
    EXPECT_EQ(MyColourToRGB(clNone), 0xFFFFFF);
    EXPECT_EQ(MyColourToRGB(clDefault), 0x000000);
    EXPECT_EQ(MyColourToRGB(TColor(clSystemColor | 200)), 0xFFFFFF) << "an unknown index reads as the window";

    SetSystemColourRGB(clWindow, 0x202020);
    EXPECT_EQ(MyColourToRGB(clWindow), 0x202020);
    SetSystemColourRGB(clRed, 0x123456);
    EXPECT_EQ(MyColourToRGB(clRed), clRed) << "only system colours can be set";
    ResetSystemColours();
    EXPECT_EQ(MyColourToRGB(clWindow), 0xFFFFFF);
}

TEST(ColourRoutines, ColoursAreForcedToDifferOnlyWhenAlike)
{
    struct Case {
        TColor text, background, expectedText;
    };
    const Case cases[] = {
        {clBlack, clWhite, clBlack},
        {clWhite, clWhite, clBlack},
        {0x101010, 0x181818, clWhite},
        {clNavy, clNavy, clWhite},
        {clWindowText, clWindow, clBlack},
        {clYellow, 0x10FFFF, clBlack},
        {clRed, clBlue, clRed},
    };
    for (const Case &c : cases) {
        TColor text = c.text;
        TColor background = c.background;
        ForceColoursToDiffer(text, background);
        EXPECT_EQ(text, c.expectedText) << std::hex << c.text << " on " << c.background;
        // Both colours come back as RGB even when they already differ: clWindowText on clWindow
        // gives clBlack on 0xFFFFFF.
        EXPECT_EQ(background, MyColourToRGB(c.background));
    }
}
