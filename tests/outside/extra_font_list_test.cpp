// The extra-font block of saved entries and the colour mixing of the
// category colours.
#include "outside/colour_routines.h"
#include "outside/extra_font_list.h"
#include "outside/my_string_functions.h"

#include <QBuffer>

#include <gtest/gtest.h>

TEST(ExtraFontBlock, CountThenTwentyEightBytesPerItem)
{
    // Each field gets its own value, and the four colours differ, so a field written in the wrong
    // place or order shows in the bytes.
    TExtraFontList list;
    list.Add({3, 7, 0x0000FF, 0x00FF00, 0xFFFFFF, 0x123456, 2, 1, 0});
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(list.XSaveToStream(out, 21));
    // Numbers go out lowest byte first, so 0x123456 becomes 56 34 12 00. After the four-byte count
    // come 4 + 4 + 16 + 4 = 28 bytes, the last three values sharing the final four.
    EXPECT_EQ(bytes.toHex(' '), QByteArray("01 00 00 00 03 00 00 00 07 00 00 00 ff 00 00 00 00 ff 00 00 "
                                           "ff ff ff 00 56 34 12 00 02 01 00 00"));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TExtraFontList back;
    ASSERT_TRUE(back.XReadFromStream(in, 21));
    EXPECT_EQ(back.Values(), list.Values());
}

TEST(ExtraFontBlock, BrokenCountsFailAndKeepTheItems)
{
    // Read lowest byte first, the counts are 0xFFFFFFFF, 0x80000000, then two items with two bytes
    // behind them and one item with three.
    for (const char *hex : {"ffffffff", "00000080", "02000000 0000", "01000000 000000"}) {
        SCOPED_TRACE(hex);
        QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TExtraFontList list;
        list.Add({1, 2, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_FALSE(list.XReadFromStream(in, 21));
        // The item added before the read must survive it, so a failed read may not clear the list
        // first.
        EXPECT_EQ(list.Count(), 1);
    }
}

TEST(MixColors, PerChannelWeightedMean)
{
    // The third argument weighs the first colour out of 255: red 255 * 128 / 255 = 128, blue 255 *
    // 127 / 255 = 127. A weight of 999 counts as 255.
    EXPECT_EQ(MixColors(clRed, clBlue, 128), RGB(128, 0, 127));
    EXPECT_EQ(MixColors(clRed, clBlue, 255), clRed);
    EXPECT_EQ(MixColors(clRed, clBlue, 0), clBlue);
    EXPECT_EQ(MixColors(clRed, clBlue, 999), clRed);
    EXPECT_EQ(MixColors(RGB(10, 20, 30), RGB(10, 20, 30), 77), RGB(10, 20, 30));
    EXPECT_EQ(MixColors(clWindow, clBlack, 128), RGB(128, 128, 128)) << "system colours as their RGB values";
}

TEST(AddWithTab, TabsGoBetweenItemsOnly)
{
    QString line;
    AddWithTab(line, QStringLiteral("a"));
    EXPECT_EQ(line, QStringLiteral("a"));
    AddWithTab(line, QStringLiteral("b: 2"));
    EXPECT_EQ(line, QStringLiteral("a\tb: 2"));
}
