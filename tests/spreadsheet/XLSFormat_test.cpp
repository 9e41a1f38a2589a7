/*
 * Checks the small conversions behind cell formatting: enumeration values, screen units, colour
 * numbers and the palette record. Colours have two numberings, a number starting at 1 and the
 * index stored in records, which is 7 higher. The unit conversions depend on a process-wide
 * resolution, so their tests set it through a scope object, while each TXLPalette starts with the
 * default colours and keeps its own changes.
 */
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"
#include "outside/text_measure.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

class PixelsPerInchScope {
public:
    // The initialiser reads the current resolution before the body changes it. Saving it after the
    // change would leave the test's value in force for later tests.
    explicit PixelsPerInchScope(int ppi) : old_(ScreenPixelsPerInch()) { SetScreenPixelsPerInch(ppi); }
    ~PixelsPerInchScope() { SetScreenPixelsPerInch(old_); }

private:
    int old_;
};

}  // namespace

TEST(XLSFormat, EnumerationOrdinals)
{
    // These values matter as numbers: border styles, for one, go into the XF record as they are,
    // with bsThin stored as 1.
    EXPECT_EQ(xlHAlignCenterAcrossSelection, 6);
    EXPECT_EQ(xlVAlignJustify, 3);
    EXPECT_EQ(xlBorderAll, 4);
    EXPECT_EQ(bsSlantedDashDot, 13);
    EXPECT_EQ(xlPatternGray8, 18);
    EXPECT_EQ(xlFontUnderlineDoubleAcc, 4);
    EXPECT_EQ(xlFontSSSub, 2);
    EXPECT_EQ(xlPortrait, 1);
    EXPECT_EQ(xlOverDown, 1);
    EXPECT_EQ(xlPaperA4, 9);
    EXPECT_EQ(xlPaperFanfoldLegalGerman, 41);
}

TEST(XLSFormat, ScreenUnitsAt96PixelsPerInch)
{
    PixelsPerInchScope scope(96);
    EXPECT_DOUBLE_EQ(CharsToPixels(1), 12);
    EXPECT_DOUBLE_EQ(PixelsToChars(12), 1);
    // One character is 12 pixels, and (12 - 5) / 7 is exactly 1. Below that width the factor
    // 0.0834 applies; used at 12 it would give 1.0008, so the limit itself belongs to the other
    // branch.
    EXPECT_NEAR(PixelsToChars(11), 11 * 0.0834, 1e-12);  // the factor branch
    EXPECT_NEAR(PixelsToChars(11), 0.9174, 1e-9);
    EXPECT_NEAR(CharsToPixels(0.5), 0.5 / 0.0834, 1e-9);
    // (8.43 * 7 + 5) / 7 * 256 is about 2340.94, and the whole number expected is 2341. Because of
    // that rounding, going back gives about 8.4302 rather than 8.43.
    EXPECT_EQ(CharsToWidthUnits(8.43), 2341);
    EXPECT_NEAR(WidthUnitsToChars(2341), (2341.0 / 256 * 7 - 5) / 7, 1e-12);
    // With 72 points to the inch, 20 * 72 / 96 is 15.
    EXPECT_DOUBLE_EQ(PixelsToPoints(20), 15);
    EXPECT_DOUBLE_EQ(PointsToPixels(15), 20);
}

TEST(XLSFormat, ScreenUnitsAtOtherResolutions)
{
    PixelsPerInchScope scope(120);
    EXPECT_DOUBLE_EQ(CharsToPixels(1), 16);
    EXPECT_DOUBLE_EQ(PixelsToChars(16), 1);
    // At 120 pixels per inch a character takes 16 pixels and the factor for smaller widths is
    // 0.0626, so 10 pixels give 0.626.
    EXPECT_NEAR(PixelsToChars(10), 0.626, 1e-12);
    EXPECT_DOUBLE_EQ(PixelsToPoints(10), 6);
}

TEST(XLSFormat, ExcelColourIndexes)
{
    struct Case {
        uint16_t index;
        TXLColorIndex number;
    } cases[] = {{8, 1}, {10, 3}, {63, 56}, {64, 57}, {65, 58}, {7, 1}, {0, 1}, {66, 1}, {0x7FFF, 1}};
    // Indexes 8 to 65 map to 1 to 58 by subtracting 7. The others here, such as 7, 66 and 0x7FFF,
    // give 1 without an error, so afterwards they cannot be told from index 8.
    for (const Case &c : cases)
        EXPECT_EQ(FromExcelColorIndex(c.index), c.number) << c.index;
    EXPECT_EQ(ToExcelColorIndex(57), 64);
    EXPECT_EQ(ToExcelColorIndex(1), 8);
}

TEST(XLSFormat, NearestPaletteColour)
{
    TXLPalette palette;
    EXPECT_EQ(palette.ColorCount(), 56);
    EXPECT_EQ(palette.ColorToXLSColorIndex(RGB(0xFF, 0, 0)), 3);
    EXPECT_EQ(palette.XLSColorIndexToColorRGB(3), RGB(0xFF, 0, 0));
    // Navy appears as numbers 11 and 25: the lower wins.
    EXPECT_EQ(palette.ColorToXLSColorIndex(RGB(0, 0, 0x80)), 11);
    // 0x000040 is 64 away from black (1) and from navy (11).
    EXPECT_EQ(palette.ColorToXLSColorIndex(RGB(0, 0, 0x40)), 1);
    // clWindow and clWindowText are system colours, not RGB values, and must be resolved before
    // distances are measured. The expected numbers rely on white windows with black text.
    EXPECT_EQ(palette.ColorToXLSColorIndex(clWindow), 2);
    EXPECT_EQ(palette.ColorToXLSColorIndex(clWindowText), 1);
    // A palette holds numbers 1 to 56 and raises for others, whereas DefaultColor, tested below,
    // answers black for 0, 57, 58 and 59.
    EXPECT_THROW(palette.XLSColorIndexToColorRGB(0), EListError);
    EXPECT_THROW(palette.XLSColorIndexToColorRGB(57), EListError);
}

TEST(XLSFormat, DefaultColourTable)
{
    EXPECT_EQ(DefaultColor(1), clBlack);
    EXPECT_EQ(DefaultColor(3), RGB(0xFF, 0, 0));
    EXPECT_EQ(DefaultColor(17), RGB(0x99, 0x99, 0xFF));
    EXPECT_EQ(DefaultColor(56), RGB(0x33, 0x33, 0x33));
    EXPECT_EQ(DefaultColor(57), clBlack);
    EXPECT_EQ(DefaultColor(58), clBlack);
    EXPECT_EQ(DefaultColor(0), clBlack);
    EXPECT_EQ(DefaultColor(59), clBlack);
    // 57 and 58 are black too, but never win over number 1.
    EXPECT_EQ(NearestDefaultColorIndex(clBlack), 1);
    EXPECT_EQ(NearestDefaultColorIndex(RGB(0xFF, 0x99, 0x00)), 45);
    EXPECT_EQ(ColorValue(0x123456), 0x123456);
}

TEST(XLSFormat, BorderWidths)
{
    for (TXLBorderStyle s : {bsThick, bsDouble, bsMediumDashed, bsMediumDashDot, bsMediumDashDotDot})
        EXPECT_EQ(BorderStyleWidthPx(s), 2) << int(s);
    // bsMedium counts as 1 pixel although its dashed forms above count as 2, so the width cannot
    // be inferred from the name.
    for (TXLBorderStyle s : {bsNone, bsThin, bsMedium, bsDashed, bsDotted, bsHair, bsDashDot, bsDashDotDot,
                             bsSlantedDashDot})
        EXPECT_EQ(BorderStyleWidthPx(s), 1) << int(s);
}

TEST(XLSFormat, PaletteRecordIsCountThenRgbZero)
{
    TXLPalette palette;
    const QByteArray body = PaletteToPaletteRecord(palette).Body;
    // Two bytes of count and 56 colours of 4 bytes make 226. Colour n starts at 2 + (n - 1) * 4,
    // which puts number 3 at offset 10.
    ASSERT_EQ(body.size(), 226);
    EXPECT_EQ(body.left(2), hexBytes("3800"));
    EXPECT_EQ(body.mid(2, 4), hexBytes("00000000"));   // 1 black
    EXPECT_EQ(body.mid(10, 4), hexBytes("ff000000"));  // 3 red
    EXPECT_EQ(body.mid(2 + 16 * 4, 4), hexBytes("9999ff00"));
    EXPECT_EQ(body.right(4), hexBytes("33333300"));
}

TEST(XLSFormat, ReadingAPaletteFillsThatWorkbookOnly)
{
    TXLPalette read;
    TEasyStream body(hexBytes("0300 00000000 ffffff00 12345600"));
    PaletteRecordToPalette(body, read);
    EXPECT_EQ(read.XLSColorIndexToColorRGB(3), RGB(0x12, 0x34, 0x56));
    // The body holds three colours, so number 4 keeps its default green.
    EXPECT_EQ(read.XLSColorIndexToColorRGB(4), RGB(0, 0xFF, 0));
    // The process-wide defaults and later workbooks keep pure red at 3.
    EXPECT_EQ(DefaultColor(3), RGB(0xFF, 0, 0));
    EXPECT_EQ(TXLPalette().XLSColorIndexToColorRGB(3), RGB(0xFF, 0, 0));
    EXPECT_EQ(PaletteToPaletteRecord(read).Body.mid(10, 4), hexBytes("12345600"));
}

TEST(XLSFormat, ShortOrLongPaletteBodies)
{
    // Count 56 but one and a half colours: the cut colour's missing bytes are
    // zero, the colours after it are not invented.
    TXLPalette cut;
    TEasyStream shortBody(hexBytes("3800 01020300 aabb"));
    PaletteRecordToPalette(shortBody, cut);
    EXPECT_EQ(cut.XLSColorIndexToColorRGB(1), RGB(1, 2, 3));
    EXPECT_EQ(cut.XLSColorIndexToColorRGB(2), RGB(0xAA, 0xBB, 0));
    EXPECT_EQ(cut.XLSColorIndexToColorRGB(3), RGB(0xFF, 0, 0));

    // More than 56 colours: the extra ones are read and dropped.
    QByteArray many = hexBytes("3a00");
    for (int i = 0; i < 58; ++i)
        many += hexBytes("10203000");
    TXLPalette full;
    TEasyStream longBody(many);
    PaletteRecordToPalette(longBody, full);
    EXPECT_EQ(full.ColorCount(), 56);
    EXPECT_EQ(full.XLSColorIndexToColorRGB(56), RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(longBody.ReadableSize(), 0);

    TXLPalette empty;
    // Without even a count to read, the reader must neither raise nor alter the defaults.
    TEasyStream nothing;
    PaletteRecordToPalette(nothing, empty);
    EXPECT_EQ(empty.XLSColorIndexToColorRGB(3), RGB(0xFF, 0, 0));
}
