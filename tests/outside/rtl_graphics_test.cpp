/*
 * Checks colour values against their text form in both directions, and the splitting of a colour
 * into red, green and blue. Writing prefers a known name and otherwise gives a dollar sign with
 * eight hex digits. Reading takes names, hex and decimal numbers, and returns the caller's default
 * for text it cannot read.
 */
#include "outside/rtl_graphics.h"

#include <gtest/gtest.h>

TEST(ColourText, NamesWhereTheyExistAndHexOtherwise)
{
    EXPECT_EQ(ColorToString(clRed), QStringLiteral("clRed"));
    EXPECT_EQ(ColorToString(clBtnFace), QStringLiteral("clBtnFace"));
    EXPECT_EQ(ColorToString(clHighlight), QStringLiteral("clHighlight"));
    EXPECT_EQ(ColorToString(clNone), QStringLiteral("clNone"));
    EXPECT_EQ(ColorToString(0x804000), QStringLiteral("$00804000"));
    EXPECT_EQ(ColorToString(0x00FDEADA), QStringLiteral("$00FDEADA"));
    EXPECT_EQ(ColorToString(TColor(0xFF0000FFu)), QStringLiteral("$FF0000FF"));
}

TEST(ColourText, EveryWrittenFormReadsBack)
{
    // The default passed below, clFuchsia, is not in this list, so text that fails to read cannot
    // pass for a match.
    for (TColor c : {clBlack, clRed, clWhite, clBtnFace, clHighlight, clWindowText, clNone, clDefault, TColor(0x804000),
                     TColor(0x123456), TColor(0xFF0000FFu), TColor(0x7FFFFFFF)})
        EXPECT_EQ(StringToColor(ColorToString(c), clFuchsia), c) << qPrintable(ColorToString(c));
}

TEST(ColourText, ReadsNamesInAnyCaseAndNumbers)
{
    EXPECT_EQ(StringToColor(QStringLiteral("clred"), clBlack), clRed);
    EXPECT_EQ(StringToColor(QStringLiteral(" clBtnFace "), clBlack), clBtnFace);
    EXPECT_EQ(StringToColor(QStringLiteral("$804000"), clBlack), 0x804000);
    EXPECT_EQ(StringToColor(QStringLiteral("0x0000FF"), clBlack), clRed);
    // Red is the low byte, so 255, or 0000FF in hex, is pure red.
    EXPECT_EQ(StringToColor(QStringLiteral("255"), clBlack), clRed);
    EXPECT_EQ(StringToColor(QStringLiteral("-1"), clBlack), -1);
}

TEST(ColourText, UnreadableTextGivesTheCallersDefault)
{
    // Numbers must fit in 32 bits: 4294967296 is one too many, and $123456789 has nine hex digits.
    for (const char *text : {"clNoSuch", "$ZZ", "", "$", "0x", "$123456789", "$-1", "12a", "4294967296", "#clRed"})
        EXPECT_EQ(StringToColor(QString::fromLatin1(text), clTeal), clTeal) << text;
}

TEST(ColourParts, BlueIsTheHighByte)
{
    EXPECT_EQ(GetRValue(0xFDEADA), 0xDA);
    EXPECT_EQ(GetGValue(0xFDEADA), 0xEA);
    EXPECT_EQ(GetBValue(0xFDEADA), 0xFD);
    EXPECT_EQ(RGB(0xDA, 0xEA, 0xFD), 0xFDEADA);
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    // Having a name does not make a colour a system colour: clNone has one too.
    EXPECT_FALSE(IsSystemColor(clNone));
    EXPECT_FALSE(IsSystemColor(clWhite));
}
