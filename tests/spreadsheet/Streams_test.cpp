/*
 * Checks a byte stream whose reads, writes and skips share one position, and its use as a device
 * for TBinaryReader. Multi-byte values are little-endian. Numeric and raw reads fill missing bytes
 * with zero and stop at the end, while ReadString refuses a request it cannot meet in full and
 * leaves position and target alone.
 */
#include "spreadsheet/Streams.h"
#include "outside/binary_stream.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

TEST(EasyStream, WritesAreLittleEndianAndReturnTheirWidth)
{
    TEasyStream s;
    EXPECT_EQ(s.WriteByte(0x01), 1);
    EXPECT_EQ(s.WriteWord(0x0302), 2);
    EXPECT_EQ(s.WriteDWord(0x07060504), 4);
    EXPECT_EQ(s.WriteBytes(hexBytes("aabb")), 2);
    EXPECT_EQ(s.Bytes(), hexBytes("01 0203 04050607 aabb"));
    EXPECT_EQ(s.ReadableSize(), 0);
}

TEST(EasyStream, TypedReadsRoundTrip)
{
    // The last four bytes are FFFFFFFE read low byte first, which is -2 as a signed 32-bit value.
    TEasyStream s(hexBytes("01 0203 04050607 feffffff"));
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    int32_t i = 0;
    EXPECT_TRUE(s.ReadByte(b));
    EXPECT_TRUE(s.ReadWord(w));
    EXPECT_TRUE(s.ReadDWord(d));
    EXPECT_TRUE(s.ReadInt(i));
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(w, 0x0302);
    EXPECT_EQ(d, 0x07060504u);
    EXPECT_EQ(i, -2);
    EXPECT_FALSE(s.ReadByte(b));
    // The failed read replaced the earlier 1 with zero, so the old value does not survive.
    EXPECT_EQ(b, 0);
}

TEST(EasyStream, ShortTypedReadGivesZerosForMissingBytes)
{
    TEasyStream s(hexBytes("3412ab"));
    uint32_t d = 0xffffffff;
    EXPECT_FALSE(s.ReadDWord(d));
    // The bytes 34 12 AB fill the low three bytes and the missing top byte is zero.
    EXPECT_EQ(d, 0x00ab1234u);
    EXPECT_EQ(s.Position(), 3);
    uint16_t w = 0xffff;
    EXPECT_FALSE(s.ReadWord(w));
    EXPECT_EQ(w, 0);
}

TEST(EasyStream, ValueReadsGiveTheFieldAndZeroForMissingBytes)
{
    TEasyStream s(hexBytes("01 0203 04050607 3412ab"));
    EXPECT_EQ(s.NextByte(), 0x01);
    EXPECT_EQ(s.NextWord(), 0x0302);
    EXPECT_EQ(s.NextDWord(), 0x07060504u);
    EXPECT_EQ(s.NextDWord(), 0x00ab1234u);
    // Ten bytes in all: 1 + 2 + 4, and the 3 that were left for the short read.
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.NextWord(), 0);
    EXPECT_EQ(s.NextByte(), 0);
    EXPECT_EQ(s.Position(), 10);
}

TEST(EasyStream, ReadStringRefusesMoreThanIsLeft)
{
    TEasyStream s(hexBytes("00 61626364"));
    s.SkipBytes(1);
    QByteArray str = "keep";
    EXPECT_FALSE(s.ReadString(str, 5));
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(str, QByteArray("keep"));
    // The low 32 bits of this length are zero, so cutting it to 32 bits would make it look like an
    // empty read.
    EXPECT_FALSE(s.ReadString(str, qint64(1) << 40));
    EXPECT_FALSE(s.ReadString(str, -1));
    EXPECT_TRUE(s.ReadString(str, 4));
    EXPECT_EQ(str, QByteArray("abcd"));
    // The position is at the end here, yet a read of zero bytes succeeds and empties the string.
    EXPECT_TRUE(s.ReadString(str, 0));
    EXPECT_TRUE(str.isEmpty());
}

TEST(EasyStream, ReadBytesShortFillsZerosAndReportsFalse)
{
    TEasyStream s(hexBytes("0102"));
    uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_FALSE(s.ReadBytes(buf, 4));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(buf), 4), hexBytes("01020000"));
    EXPECT_EQ(s.ReadableSize(), 0);
    s.SetPosition(0);
    EXPECT_TRUE(s.ReadBytes(buf, 2));
    // At the end a read gives zero and false.
    s.SetPosition(2);
    uint8_t one = 7;
    EXPECT_FALSE(s.ReadBytes(&one, 1));
    EXPECT_EQ(one, 0);
}

TEST(EasyStream, SkipBytesStopsAtBothEnds)
{
    TEasyStream s(hexBytes("0102030405"));
    s.SkipBytes(3);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_EQ(s.ReadableSize(), 2);
    s.SkipBytes(100);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Size(), 5);
    s.SkipBytes(-2);
    EXPECT_EQ(s.Position(), 3);
    s.SkipBytes(-100);
    EXPECT_EQ(s.Position(), 0);
}

TEST(EasyStream, OverwritesInPlaceAndGrowsAtTheEnd)
{
    TEasyStream s(hexBytes("00000000"));
    s.SetPosition(2);
    s.WriteWord(0xbbaa);
    // The word fills bytes 2 and 3, so this byte lands at position 4 and makes the stream five
    // long.
    s.WriteByte(0xcc);
    EXPECT_EQ(s.Bytes(), hexBytes("0000aabbcc"));
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Bytes(), hexBytes("0000"));
    s.SetSize(3);
    EXPECT_EQ(s.Bytes(), hexBytes("000000"));
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(EasyStream, CopyFromTakesACountOrTheWholeSource)
{
    TEasyStream source(hexBytes("0102030405"));
    source.SetPosition(1);
    TEasyStream part;
    EXPECT_EQ(part.CopyFrom(source, 2), 2);
    EXPECT_EQ(part.Bytes(), hexBytes("0203"));
    TEasyStream whole;
    // A count of 0 copies the whole source from its start; a positive count, as above, copies from
    // the source's position.
    EXPECT_EQ(whole.CopyFrom(source, 0), 5);
    EXPECT_EQ(whole.Bytes(), hexBytes("0102030405"));
}

TEST(EasyStream, ServesAsADeviceForTheBinaryReader)
{
    TEasyStream s(hexBytes("0201 78563412"));
    TBinaryReader r(s);
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_TRUE(r.ok());
}
