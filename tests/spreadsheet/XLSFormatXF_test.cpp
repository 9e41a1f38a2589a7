/*
 * Pins the bytes that a cell format turns into and checks what comes back from them. One TXFData
 * takes two paths: XFDataToBytes packs it into a compact key, and XFDataToXFRecord packs it into
 * the bit fields of a 20-byte record body, which readXF decodes again. The last tests drive
 * TVirtualXFTable, where an edit starts with LoadXFToBuffer or ClearBuffer, changes the buffer
 * through the returned pointer and reaches the table through one of the save calls.
 */
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Decodes a body into a TXFData that is dirty on purpose. Merge is not taken from the body, so a
// reader that skipped the reset to defaults would return it as true and fail the Merge check in
// AlignmentAndBorderBits.
TXFData readXF(const QByteArray &body)
{
    TEasyStream in(body);
    TXFData xf;
    xf.Merge = true;  // reading starts from the default XF
    XFRecordToXFData(in, xf);
    return xf;
}

}  // namespace

TEST(XFData, DefaultXFAndItsKey)
{
    TXFData xf;
    // Set before the call so that the test shows InitXFData overwriting an earlier value, not just
    // the constructor's defaults.
    xf.Wrap = true;
    InitXFData(xf);
    EXPECT_FALSE(xf.Wrap);
    EXPECT_EQ(xf.VAlign, xlVAlignBottom);
    EXPECT_EQ(xf.FgColor, 57);
    EXPECT_EQ(xf.BgColor, 58);
    EXPECT_TRUE(xf.Locked);
    const QByteArray key = XFDataToBytes(xf);
    ASSERT_EQ(key.size(), kXFDataSize);
    // The key is 23 bytes: two words with the low byte first, then one byte for each remaining
    // field. 39 and 3a are colours 57 and 58, and the four 3a bytes further on are the border
    // colours, which also default to 58.
    EXPECT_EQ(key, hexBytes("0000 0000 00 02 00 00 00 39 3a 00 00 3a3a3a3a 00000000 00 01"));
}

TEST(XFData, KeyRoundTripsFieldByField)
{
    // Neighbouring fields get different values, so two swapped bytes would show in the key. Font
    // index 0x0102 comes out as 02 01.
    TXFData xf;
    xf.FontIndex = 0x0102;
    xf.FormatIndex = 0x0304;
    xf.HAlign = xlHAlignRight;
    xf.VAlign = xlVAlignTop;
    xf.Rotation = 90;
    xf.Wrap = true;
    xf.FillPattern = xlPatternGray25;
    xf.FgColor = 5;
    xf.BgColor = 6;
    xf.Merge = true;
    xf.Indent = 3;
    xf.LeftBorderColor = 7;
    xf.RightBorderColor = 8;
    xf.TopBorderColor = 9;
    xf.BottomBorderColor = 10;
    xf.LeftBorderStyle = bsThin;
    xf.RightBorderStyle = bsMedium;
    xf.TopBorderStyle = bsDashed;
    xf.BottomBorderStyle = bsSlantedDashDot;
    xf.StyleXF = true;
    xf.Locked = false;
    const QByteArray key = XFDataToBytes(xf);
    EXPECT_EQ(key, hexBytes("0201 0403 03 00 5a 01 04 05 06 01 03 0708090a 0102030d 01 00"));
    EXPECT_EQ(XFDataToBytes(XFDataFromBytes(key)), key);
}

TEST(XFRecord, DefaultXFBody)
{
    // c020 is the word 0x20C0, or 64 + (65 << 7): the default colours 57 and 58 stored as indexes
    // 64 and 65. 2000 is the bottom alignment, 2 << 4.
    EXPECT_EQ(XFDataToXFRecord(TXFData()).Body, hexBytes("0000 0000 0100 2000 0004 0000 0000 00000000 c020"));
    TXFData style;
    style.StyleXF = true;
    // The word is 0xFFF5: the lock in bit 0, the style mark in bit 2 and the upper twelve bits all
    // ones. Clearing Locked below takes away bit 0 alone and leaves 0xFFF4.
    EXPECT_EQ(XFDataToXFRecord(style).Body.mid(4, 2), hexBytes("f5ff"));
    style.Locked = false;
    EXPECT_EQ(XFDataToXFRecord(style).Body.mid(4, 2), hexBytes("f4ff"));
}

TEST(XFRecord, AlignmentAndBorderBits)
{
    TXFData xf;
    xf.FontIndex = 5;
    xf.FormatIndex = 164;
    xf.HAlign = xlHAlignCenter;
    xf.Wrap = true;
    xf.VAlign = xlVAlignCenter;
    xf.Rotation = 45;
    xf.Indent = 2;
    xf.Merge = true;
    xf.LeftBorderStyle = bsThin;
    xf.LeftBorderColor = 10;
    xf.RightBorderStyle = bsNone;
    xf.RightBorderColor = 10;  // no style: no colour
    xf.TopBorderStyle = bsDouble;
    xf.TopBorderColor = 1;
    xf.BottomBorderStyle = bsThick;
    xf.BottomBorderColor = 57;
    const QByteArray body = XFDataToXFRecord(xf).Body;
    ASSERT_EQ(body.size(), kXFRecordSize);
    // 0x2D1A: centre, wrap, vertical centre, rotation 45; 0x0422: indent 2,
    // merge, bit 10; 0x5601: thin, none, double, thick; left colour 17;
    // top 8, bottom 64 << 7.
    EXPECT_EQ(body, hexBytes("0500 a400 0100 1a2d 2204 0156 1100 08200000 c020"));

    const TXFData back = readXF(body);
    EXPECT_EQ(back.FontIndex, 5);
    EXPECT_EQ(back.FormatIndex, 164);
    EXPECT_EQ(back.HAlign, xlHAlignCenter);
    EXPECT_TRUE(back.Wrap);
    EXPECT_EQ(back.VAlign, xlVAlignCenter);
    EXPECT_EQ(back.Rotation, 45);
    EXPECT_EQ(back.Indent, 2);
    EXPECT_FALSE(back.Merge);  // never read from a file
    EXPECT_EQ(back.LeftBorderStyle, bsThin);
    EXPECT_EQ(back.LeftBorderColor, 10);
    EXPECT_EQ(back.RightBorderStyle, bsNone);
    // The writer stored 0 for this side because it has no style, so the 10 set above is lost and
    // the round trip is not exact here.
    EXPECT_EQ(back.RightBorderColor, 1);  // colour code 0 reads as 1
    EXPECT_EQ(back.TopBorderStyle, bsDouble);
    EXPECT_EQ(back.TopBorderColor, 1);
    EXPECT_EQ(back.BottomBorderStyle, bsThick);
    EXPECT_EQ(back.BottomBorderColor, 57);
    EXPECT_TRUE(back.Locked);
    EXPECT_FALSE(back.StyleXF);
}

TEST(XFRecord, SolidFillShowsTheBackgroundColour)
{
    TXFData xf;
    xf.FillPattern = xlPatternSolid;
    xf.BgColor = 10;
    xf.FgColor = 57;
    const QByteArray body = XFDataToXFRecord(xf).Body;
    // The pattern sits in the top six bits of this dword; solid is 1, and 1 << 26 is 0x04000000.
    EXPECT_EQ(body.mid(14, 4), hexBytes("00000004"));
    // A solid fill stores its colours the other way round: BgColor 10 becomes 17 in the low seven
    // bits and FgColor 57 becomes 64 above them. The reader must swap them back for solid only,
    // since the patterned case below keeps the foreground low.
    EXPECT_EQ(body.mid(18, 2), hexBytes("1120"));  // 17, then 64 << 7
    const TXFData back = readXF(body);
    EXPECT_EQ(back.FillPattern, xlPatternSolid);
    EXPECT_EQ(back.BgColor, 10);
    EXPECT_EQ(back.FgColor, 57);

    xf.FillPattern = xlPatternGray50;
    const QByteArray patterned = XFDataToXFRecord(xf).Body;
    EXPECT_EQ(patterned.mid(18, 2), hexBytes("c008"));  // 64, then 17 << 7
    const TXFData back2 = readXF(patterned);
    EXPECT_EQ(back2.FgColor, 57);
    EXPECT_EQ(back2.BgColor, 10);
}

TEST(XFRecord, OddBodies)
{
    // Cut after the format code: the rest reads as zero.
    TXFData xf = readXF(hexBytes("0300 0200"));
    EXPECT_EQ(xf.FontIndex, 3);
    EXPECT_EQ(xf.FormatIndex, 2);
    // The default XF is locked and bottom aligned, so false and top show that the missing bytes
    // were decoded as zero, not left at the defaults.
    EXPECT_FALSE(xf.Locked);
    EXPECT_EQ(xf.VAlign, xlVAlignTop);
    EXPECT_EQ(xf.FgColor, 1);
    EXPECT_EQ(xf.BgColor, 1);
    xf = readXF(QByteArray());
    EXPECT_EQ(xf.FontIndex, 0);

    // Values outside their enumerations read as the default XF's.
    xf = readXF(hexBytes("0000 0000 0100 7700 0000 ffff 0000 000000fc 0000"));
    // The word 0x0077 puts 7 in both alignment fields, ffff puts 15 in each border style, and the
    // top byte fc puts 63 in the pattern.
    EXPECT_EQ(xf.HAlign, xlHAlignGeneral);
    EXPECT_EQ(xf.VAlign, xlVAlignBottom);
    EXPECT_EQ(xf.LeftBorderStyle, bsNone);
    EXPECT_EQ(xf.BottomBorderStyle, bsNone);
    EXPECT_EQ(xf.FillPattern, xlPatternNone);
    EXPECT_EQ(xf.LeftBorderColor, 1);
}

TEST(XFRecord, PlainXF)
{
    TXFData xf;
    EXPECT_TRUE(IsPlainXF(xf));
    // Font, horizontal alignment, fill colour and the style mark do not count against an XF being
    // plain.
    xf.FontIndex = 3;
    xf.HAlign = xlHAlignRight;
    xf.FgColor = 4;
    xf.StyleXF = true;
    EXPECT_TRUE(IsPlainXF(xf));
    // Each call alters one field of a fresh default XF, so a false result can be blamed on that
    // field alone.
    auto changed = [](auto change) {
        TXFData x;
        change(x);
        return IsPlainXF(x);
    };
    EXPECT_FALSE(changed([](TXFData &x) { x.FormatIndex = 1; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.Wrap = true; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.FillPattern = xlPatternSolid; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.Merge = true; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.Indent = 1; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.Locked = false; }));
    EXPECT_FALSE(changed([](TXFData &x) { x.TopBorderStyle = bsHair; }));
}

TEST(XFRecord, TheTwentyOneFixedBodies)
{
    const QList<TXFRecord> &fixed = FixedXFRecords();
    ASSERT_EQ(fixed.size(), kFixedXFCount);
    // Entries 0 to 14 are style XFs, 15 is a cell XF, and 16 to 20 are style XFs again, with font
    // 1. Their indent word lacks the 0x0400 that XFDataToXFRecord writes for a default XF, so that
    // function would not reproduce these bodies.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(fixed[i].Body, hexBytes("0000 0000 f5ff 2000 0000 0000 0000 00000000 c020")) << i;
    EXPECT_EQ(fixed[15].Body, hexBytes("0000 0000 0100 2000 0000 0000 0000 00000000 c020"));
    // Low bytes of the format codes. The 00 that opens the next literal completes each word, so 2c
    // becomes format 44.
    const char *formats[] = {"2c", "2a", "09", "2b", "29"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fixed[16 + i].Body, hexBytes("0100") + hexBytes(formats[i]) + hexBytes("00 f5ff 2000 00f8 0000 0000 00000000 c020"))
            << i;
}

TEST(XFTable, NewTableAndDefaultIndex)
{
    TVirtualXFTable table;
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.DefaultIndex(), 0);
    EXPECT_EQ(XFDataToBytes(*table.LoadXFToBuffer(0)), XFDataToBytes(TXFData()));
    // With one entry, index 1 is the first one out of range, and it raises instead of handing back
    // a default.
    EXPECT_THROW(table.LoadXFToBuffer(1), EListError);

    // Two cells formatted the same way in two steps share one XF.
    PXFData xf = table.LoadXFToBuffer(0);
    xf->Wrap = true;
    const int32_t first = table.SaveChangedBuffer();
    xf = table.LoadXFToBuffer(first);
    xf->HAlign = xlHAlignRight;
    const int32_t firstDone = table.SaveChangedBuffer();
    xf = table.LoadXFToBuffer(0);
    xf->HAlign = xlHAlignRight;
    const int32_t second = table.SaveChangedBuffer();
    xf = table.LoadXFToBuffer(second);
    xf->Wrap = true;
    // The two orders pass through different intermediate XFs but end with equal contents, so the
    // save must find the existing entry and return its index instead of adding one.
    EXPECT_EQ(table.SaveChangedBuffer(), firstDone);
}

TEST(XFTable, ReadingAFileWithoutTheDefaultXF)
{
    TVirtualXFTable table;
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    for (int i = 0; i < 3; ++i) {
        PXFData xf = table.ClearBuffer();
        xf->StyleXF = true;
        // XFs read from a file are referred to by position, so equal ones must stay apart. A save
        // that merged them would leave Count at 1.
        table.SaveChangedBufferWithDuplicates();
    }
    EXPECT_EQ(table.Count(), 3);
    table.UpdateDefaultIndex();
    // None of the three entries is the default XF, because StyleXF is set in each, so
    // UpdateDefaultIndex appends one at index 3.
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(table.DefaultIndex(), 3);
}

TEST(XFTable, ReadingAFileWithTheDefaultXF)
{
    TVirtualXFTable table;
    table.Clear();
    PXFData xf = table.ClearBuffer();
    xf->StyleXF = true;
    table.SaveChangedBufferWithDuplicates();
    table.ClearBuffer();
    table.SaveChangedBufferWithDuplicates();
    // Saving again without clearing stores the same buffer a second time. Two entries then match
    // the default, and the first of them, index 1, is expected.
    table.SaveChangedBufferWithDuplicates();
    table.UpdateDefaultIndex();
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.DefaultIndex(), 1);
}
