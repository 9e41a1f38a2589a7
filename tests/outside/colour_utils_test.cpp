/*
 * Checks that colour names and hex forms are read without regard to case, surrounding spaces or a
 * cl prefix, and that a failed read leaves the caller's colour as it was.
 */
#include "outside/colour_utils.h"

#include <gtest/gtest.h>

TEST(ColourUtils, NamesAndHexFormsGiveTheirColours)
{
    // The # form is red first, so #FF8000 gives 0x0080FF with red in the low byte, while $00804000
    // is the TColor value as it stands.
    const struct {
        const char16_t *name;
        TColor colour;
    } cases[] = {
        {u"RED", clRed},          {u"yellow", clYellow},    {u"clNavy", clNavy},      {u" Grey ", clGray},
        {u"GRAY", clGray},        {u"magenta", clFuchsia},  {u"orange", 0x00A5FF},    {u"#FF8000", 0x0080FF},
        {u"$00804000", 0x804000}, {u"$ff", 0xFF},
    };
    for (const auto &c : cases) {
        TColor colour = 12345;
        EXPECT_TRUE(TrySetColourFromName(c.name, colour)) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(colour, c.colour) << QString::fromUtf16(c.name).toStdString();
    }
}

TEST(ColourUtils, UnknownNamesLeaveTheColour)
{
    for (const char16_t *name : {u"", u"reddish", u"cl", u"#FF80", u"#GG0000", u"$123456789", u"$", u"#"}) {
        TColor colour = 12345;
        EXPECT_FALSE(TrySetColourFromName(name, colour)) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(colour, 12345);
    }
}
