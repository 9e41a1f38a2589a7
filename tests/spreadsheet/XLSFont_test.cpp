/*
 * Tests a font's route between memory, its byte key, the font table and the font record of a
 * workbook file, then the text sizes worked out from it. Fonts are edited in a table's buffer and
 * saved, and a save hands back the position of an equal font where one exists, which lets cells
 * share formats. Records are compared with hand-written little-endian bytes, so a change in a
 * field's width or order fails here. The text measurer is state shared by the whole program, so
 * the tests that depend on it set it themselves.
 */
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

using testsupport::hexBytes;

namespace {

// Bold starts out true so that a reader which left old fields in place would be caught: the record
// of weight 600 below must still come back as not bold.
TFontData readFont(const QByteArray &body)
{
    TEasyStream in(body);
    TFontData font;
    font.Bold = true;  // reading starts from the default font
    FontRecordToFontData(in, font);
    return font;
}

// The UTF-16LE bytes of an ASCII text.
QByteArray utf16(const char *text)
{
    QByteArray bytes;
    for (const char *p = text; *p; ++p) {
        bytes += *p;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

TEST(FontData, DefaultFontAndItsKey)
{
    TFontData font;
    font.Bold = true;
    InitFontData(font);
    EXPECT_FALSE(font.Bold);
    EXPECT_EQ(font.ColorIndex, 57);
    EXPECT_EQ(font.Height, 10);
    EXPECT_EQ(GetFontDataName(font), QStringLiteral("Arial"));

    const QByteArray key = FontDataToBytes(font);
    ASSERT_EQ(key.size(), kFontDataSize);
    // Six zero bytes for the flags and styles, colour index 57 as 39, height 10 as 0a00, then the
    // name in UTF-16LE.
    QByteArray expected = hexBytes("00 00 00 00 00 00 39 0a00 4100 7200 6900 6100 6c00");
    // The key has a fixed size, so a short name is followed by zeros up to the end.
    expected += QByteArray(kFontDataSize - expected.size(), '\0');
    EXPECT_EQ(key, expected);
}

TEST(FontData, NamesAreZeroFilledAndCutTo99Units)
{
    TFontData font;
    // The longer name goes in first: any of its units left behind "Tahoma" would make the two keys
    // differ although both names read the same.
    SetFontDataName(font, QStringLiteral("Times New Roman"));
    SetFontDataName(font, QStringLiteral("Tahoma"));
    EXPECT_EQ(GetFontDataName(font), QStringLiteral("Tahoma"));
    TFontData same;
    SetFontDataName(same, QStringLiteral("Tahoma"));
    EXPECT_EQ(FontDataToBytes(font), FontDataToBytes(same));

    // Of 150 units 99 are kept, which leaves the last unit of the array as the closing zero.
    SetFontDataName(font, QString(150, QLatin1Char('n')));
    EXPECT_EQ(GetFontDataName(font).size(), 99);
    EXPECT_EQ(font.Name[99], 0);
}

TEST(FontData, KeyRoundTripsFieldByField)
{
    TFontData font;
    font.Bold = true;
    font.StrikeOut = true;
    font.UnderlineStyle = xlFontUnderlineDoubleAcc;
    font.SSStyle = xlFontSSSub;
    font.ColorIndex = 12;
    // 300 does not fit in one byte, so the key must carry both bytes of the height.
    font.Height = 300;
    SetFontDataName(font, QStringLiteral("Calibri"));
    const TFontData back = FontDataFromBytes(FontDataToBytes(font));
    EXPECT_EQ(FontDataToBytes(back), FontDataToBytes(font));
    EXPECT_TRUE(back.Bold);
    EXPECT_FALSE(back.Italic);
    EXPECT_TRUE(back.StrikeOut);
    EXPECT_EQ(back.UnderlineStyle, xlFontUnderlineDoubleAcc);
    EXPECT_EQ(back.SSStyle, xlFontSSSub);
    EXPECT_EQ(back.ColorIndex, 12);
    EXPECT_EQ(back.Height, 300);
    EXPECT_EQ(GetFontDataName(back), QStringLiteral("Calibri"));
}

TEST(FontRecord, WrittenByteForByte)
{
    TFontData font;
    font.Height = 12;
    font.Underline = true;
    // Height is stored in twentieths of a point, 12 * 20 = 240 = f000, and colour index 57 as 64,
    // seven higher. Weight 400 is 9001. The last two bytes before the name are its length, 5, and
    // the flag for 16-bit text.
    EXPECT_EQ(FontDataToFontRecord(font).Body, hexBytes("f000 0000 4000 9001 0000 01 00 01 00 05 01") + utf16("Arial"));

    TFontData other;
    other.Bold = true;
    other.Italic = true;
    other.StrikeOut = true;
    other.UnderlineStyle = xlFontUnderlineSingleAcc;
    other.SSStyle = xlFontSSSuper;
    other.ColorIndex = 3;
    SetFontDataName(other, QStringLiteral("Tahoma"));
    // Italic (2) and strikeout (8) share one flag word, giving 0a00. Colour 3 becomes 10, bold
    // becomes weight 700 (bc02), and the superscript word is 1.
    EXPECT_EQ(FontDataToFontRecord(other).Body, hexBytes("c800 0a00 0a00 bc02 0100 21 00 01 00 06 01") + utf16("Tahoma"));
}

// The style decides the code whenever it is set, so Underline with a double style still writes 02.
// The plain flag counts when the style is none, and then means a single underline.
TEST(FontRecord, UnderlineCodes)
{
    struct Case {
        bool underline;
        TXLFontUnderlineStyle style;
        uint8_t code;
    } cases[] = {{false, xlFontUnderlineNone, 0x00},   {true, xlFontUnderlineNone, 0x01},
                 {false, xlFontUnderlineSingle, 0x01}, {true, xlFontUnderlineDouble, 0x02},
                 {false, xlFontUnderlineSingleAcc, 0x21}, {false, xlFontUnderlineDoubleAcc, 0x22}};
    for (const Case &c : cases) {
        TFontData font;
        font.Underline = c.underline;
        font.UnderlineStyle = c.style;
        // Offset 10 follows five 16-bit fields: height, flags, colour, weight and script.
        EXPECT_EQ(uint8_t(FontDataToFontRecord(font).Body[10]), c.code) << int(c.style);
    }
}

TEST(FontRecord, HugeHeightsStayInSixteenBits)
{
    TFontData font;
    // 4000 * 20 = 80000 is past 65535. The height must stop at ffff, as plain truncation would
    // store 14464 and turn a huge font into a much smaller one.
    font.Height = 4000;
    EXPECT_EQ(FontDataToFontRecord(font).Body.left(2), hexBytes("ffff"));
}

TEST(FontRecord, Reading)
{
    const QByteArray tail = hexBytes("00 00 01 00 05 01") + utf16("Arial");
    // 210 / 20 = 10.5 reads as 10 while 230 / 20 = 11.5 below reads as 12, so halves go to the
    // even number. Colour 8 less 7 gives index 1.
    TFontData f = readFont(hexBytes("d200 0000 0800 5802 0000") + tail);  // 210 twips, weight 600
    EXPECT_EQ(f.Height, 10);
    EXPECT_FALSE(f.Bold);
    EXPECT_EQ(f.ColorIndex, 1);
    EXPECT_EQ(GetFontDataName(f), QStringLiteral("Arial"));

    f = readFont(hexBytes("e600 0a00 4000 bc02 0200 22 00 01 00 05 01") + utf16("Arial"));  // 230 twips
    EXPECT_EQ(f.Height, 12);
    EXPECT_TRUE(f.Bold);
    EXPECT_TRUE(f.Italic);
    EXPECT_TRUE(f.StrikeOut);
    EXPECT_EQ(f.ColorIndex, 57);
    EXPECT_EQ(f.SSStyle, xlFontSSSub);
    EXPECT_EQ(f.UnderlineStyle, xlFontUnderlineDoubleAcc);
    EXPECT_TRUE(f.Underline);

    // 8-bit names widen byte for byte.
    f = readFont(hexBytes("c800 0000 0700 9001 0000 21 00 01 00 05 00 417269616c"));
    EXPECT_EQ(GetFontDataName(f), QStringLiteral("Arial"));
    EXPECT_EQ(f.UnderlineStyle, xlFontUnderlineSingleAcc);
    EXPECT_EQ(f.ColorIndex, 1);
    f = readFont(hexBytes("c800 0000 0800 9001 0000 00 00 01 00 01 00 e9"));
    EXPECT_EQ(GetFontDataName(f), QString(QChar(0xE9)));
}

TEST(FontRecord, OddBodies)
{
    // An unknown underline byte: underlined, style none; unknown script: none.
    TFontData f = readFont(hexBytes("c800 0000 0800 9001 0700 05 00 01 00 00 01"));
    EXPECT_TRUE(f.Underline);
    EXPECT_EQ(f.UnderlineStyle, xlFontUnderlineNone);
    EXPECT_EQ(f.SSStyle, xlFontSSNone);

    // A body cut after its flags: the rest reads as zero.
    f = readFont(hexBytes("f000 0200"));
    EXPECT_EQ(f.Height, 12);
    EXPECT_TRUE(f.Italic);
    EXPECT_FALSE(f.Bold);
    // The missing colour reads as 0 and also ends up as index 1. The name stays empty and does not
    // fall back to Arial.
    EXPECT_EQ(f.ColorIndex, 1);
    EXPECT_TRUE(GetFontDataName(f).isEmpty());

    // A name cut short by the end of the body keeps what is there.
    f = readFont(hexBytes("c800 0000 0800 9001 0000 00 00 01 00 05 01 4100 7200"));
    EXPECT_EQ(GetFontDataName(f), QStringLiteral("Ar"));

    // A name of 200 units is cut to 99, and the whole body is consumed.
    QByteArray longName = hexBytes("c800 0000 0800 9001 0000 00 00 01 00 c8 01");
    for (int i = 0; i < 200; ++i)
        longName += hexBytes("6200");
    TEasyStream in(longName);
    TFontData font;
    FontRecordToFontData(in, font);
    EXPECT_EQ(GetFontDataName(font), QString(99, QLatin1Char('b')));
    // The 101 units that are dropped must still be read past, or the stream would be left in the
    // middle of the name.
    EXPECT_EQ(in.ReadableSize(), 0);
    // Offset 14 holds the name length, which has to be the cut one to agree with the units that
    // follow it.
    EXPECT_EQ(uint8_t(FontDataToFontRecord(font).Body[14]), 99);
}

TEST(FontRecord, WriteThenReadKeepsEveryField)
{
    TFontData font;
    font.Bold = true;
    font.Italic = true;
    font.UnderlineStyle = xlFontUnderlineDouble;
    // Reading a double underline sets the flag as well as the style, so the source font needs both
    // for the two keys to match.
    font.Underline = true;
    font.SSStyle = xlFontSSSuper;
    font.ColorIndex = 20;
    font.Height = 14;
    SetFontDataName(font, QStringLiteral("Courier New"));
    TEasyStream in(FontDataToFontRecord(font).Body);
    TFontData back;
    FontRecordToFontData(in, back);
    EXPECT_EQ(FontDataToBytes(back), FontDataToBytes(font));
}

// Font number 4 does not occur in the file format, so positions from 4 upwards are one higher in
// the file: table 4 is file 5, and 3 stays 3.
TEST(FontTable, FilePositionsSkipFour)
{
    EXPECT_EQ(TableFontToFileFont(3), 3);
    EXPECT_EQ(TableFontToFileFont(4), 5);
    EXPECT_EQ(FileFontToTableFont(5), 4);
    EXPECT_EQ(FileFontToTableFont(3), 3);
    EXPECT_EQ(FileFontToTableFont(TableFontToFileFont(4)), 4);
}

TEST(FontTable, NewTableAndBufferRules)
{
    TVirtualFontTable table;
    EXPECT_EQ(table.Count(), 1);
    PFontData font = table.LoadFontToBuffer(0);
    EXPECT_EQ(GetFontDataName(*font), QStringLiteral("Arial"));
    // Unchanged: position 0 again, nothing added.
    EXPECT_EQ(table.SaveChangedBuffer(), 0);
    // The pointer leads into the table's buffer, so this edit reaches the table only through the
    // save, which finds no equal font and appends one at position 1.
    font->Bold = true;
    EXPECT_EQ(table.SaveChangedBuffer(), 1);
    table.LoadFontToBuffer(1);
    EXPECT_EQ(table.SaveChangedBuffer(), 1);
    EXPECT_EQ(table.Count(), 2);

    // A bad position leaves the buffer as it was.
    font = table.LoadFontToBuffer(1);
    EXPECT_THROW(table.LoadFontToBuffer(2), EListError);
    EXPECT_TRUE(font->Bold);
    EXPECT_FALSE(table.ClearBuffer()->Bold);

    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    // This save does not look for an equal font: the same buffer goes in twice, at 0 and then at
    // 1.
    EXPECT_EQ(table.SaveChangedBufferWithDuplicates(), 0);
    EXPECT_EQ(table.SaveChangedBufferWithDuplicates(), 1);
    EXPECT_EQ(table.Count(), 2);
}

namespace {

// A format setter as the workbook model runs it: the font of the cell's XF
// gets the new bold value, and the cell gets the XF that has that font.
int32_t setBold(TVirtualXFTable &xfs, TVirtualFontTable &fonts, int32_t cellXF, bool bold)
{
    // The index is copied out as a number, so the later load into the XF buffer cannot change it.
    const uint16_t fontIndex = xfs.LoadXFToBuffer(cellXF)->FontIndex;
    PFontData font = fonts.LoadFontToBuffer(fontIndex);
    if (font->Bold == bold)
        return cellXF;
    font->Bold = bold;
    const int32_t newFont = fonts.SaveChangedBuffer();
    // The cell's XF is loaded again so that the save compares a full copy of it in which just the
    // font index differs.
    PXFData xf = xfs.LoadXFToBuffer(cellXF);
    xf->FontIndex = uint16_t(newFont);
    return xfs.SaveChangedBuffer();
}

}  // namespace

// Turning bold on adds font 1 and XF 1. Turning it off makes the font equal to font 0 again, so
// the XF equals XF 0 and both saves find the existing entries. Without that lookup the tables
// would grow with each toggle.
TEST(FontTable, BoldAndBackReturnsToTheDefaultXF)
{
    TVirtualFontTable fonts;
    TVirtualXFTable xfs;
    EXPECT_EQ(fonts.Count(), 1);
    EXPECT_EQ(xfs.Count(), 1);
    int32_t cell = setBold(xfs, fonts, 0, true);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(setBold(xfs, fonts, cell, true), 1);  // the same value twice adds nothing
    EXPECT_EQ(xfs.Count(), 2);
    cell = setBold(xfs, fonts, cell, false);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(fonts.Count(), 2);
    EXPECT_EQ(xfs.Count(), 2);
    // A second cell made bold lands on the same XF.
    EXPECT_EQ(setBold(xfs, fonts, 0, true), 1);
}

TEST(TextExtent, FixedMetricsWithoutAMeasurer)
{
    SetTextMeasurer(nullptr);
    TVirtualFontTable fonts;
    // Empty text has no height either, not just no width.
    EXPECT_EQ(GetTextExtentWithFont(QString(), 0, fonts).cx, 0);
    EXPECT_EQ(GetTextExtentWithFont(QString(), 0, fonts).cy, 0);
    // Arial 10 at 96 pixels per inch: 13 pixels high, digits 7 wide.
    const TTextExtent digits = GetTextExtentWithFont(QStringLiteral("0000"), 0, fonts);
    EXPECT_EQ(digits.cx, 28);
    EXPECT_EQ(digits.cy, 15);
    const TTextExtent again = GetTextExtentWithFont(QStringLiteral("0000"), 0, fonts);
    EXPECT_EQ(again.cx, digits.cx);
    EXPECT_EQ(again.cy, digits.cy);

    // Font 0 is only the starting point here: the save stores the larger bold font at a new
    // position, and font 0 keeps its size.
    PFontData bold = fonts.LoadFontToBuffer(0);
    bold->Bold = true;
    bold->Height = 20;
    const int32_t big = fonts.SaveChangedBuffer();
    const TTextExtent larger = GetTextExtentWithFont(QStringLiteral("0000"), big, fonts);
    EXPECT_GT(larger.cx, 2 * digits.cx);
    EXPECT_GT(larger.cy, digits.cy);
    EXPECT_THROW(GetTextExtentWithFont(QStringLiteral("x"), 9, fonts), EListError);
}

TEST(TextExtent, RegisteredMeasurerGivesRealMetrics)
{
    // What the GUI registers at start: Qt's own font metrics.
    SetTextMeasurer([](const QString &text, const TMeasureFont &f) {
        QFont font(f.Name);
        // Qt accepts only pixel sizes above zero, hence the lower bound of 1.
        font.setPixelSize(std::max(1, f.PixelHeight));
        font.setBold(f.Bold);
        font.setItalic(f.Italic);
        font.setUnderline(f.Underline);
        font.setStrikeOut(f.StrikeOut);
        const QFontMetricsF metrics(font);
        return TTextExtent{int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height()))};
    });
    TVirtualFontTable fonts;
    QFont arial(QStringLiteral("Arial"));
    // 10 points at 96 pixels per inch are 13.3 pixels, so 13 is the size the measurer should have
    // been given for font 0.
    arial.setPixelSize(13);
    const QFontMetricsF metrics(arial);
    const TTextExtent size = GetTextExtentWithFont(QStringLiteral("Hello world"), 0, fonts);
    EXPECT_EQ(size.cx, int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Hello world")))));
    EXPECT_EQ(size.cy, int(std::ceil(metrics.height())));
    EXPECT_TRUE(HasTextMeasurer());
    // The measurer outlives the test, so it is removed to bring back the fixed metrics for
    // whatever runs next.
    SetTextMeasurer(nullptr);
    EXPECT_FALSE(HasTextMeasurer());
}
