#include "outside/binary_stream.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(BinaryStream, FieldsAreLittleEndian)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    TBinaryWriter w(buf);
    w.u8(0x01);
    w.u16(0x0302);
    w.i32(-2);
    w.utf16(QStringLiteral("A\u00e9"));
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(bytes, testsupport::hexBytes("01 0203 feffffff 4100 e900"));
}

TEST(BinaryStream, ReadingPastTheEndFailsCleanly)
{
    QByteArray bytes = testsupport::hexBytes("0102");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TBinaryReader r(buf);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);
}

TEST(BinaryStream, HugeCountIsRefusedWithoutAllocating)
{
    QByteArray bytes = testsupport::hexBytes("0102");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TBinaryReader r(buf);
    EXPECT_TRUE(r.bytes(1LL << 40).isEmpty());
    EXPECT_FALSE(r.ok());
}

TEST(BinaryStream, ExtendedKeepsDoubles)
{
    struct Case {
        double value;
        const char *bytes;
    } cases[] = {
        {1.0, "0000000000000080 ff3f"},
        {-2.5, "00000000000000a0 00c0"},
        {0.0, "00000000000000000000"},
    };
    for (const Case &c : cases) {
        uint8_t out[10];
        DoubleToExtended(c.value, out);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 10), testsupport::hexBytes(c.bytes)) << c.value;
        EXPECT_EQ(ExtendedToDouble(out), c.value);
    }
    for (double v : {3.14159265358979, 1e-310, -1e300, 42.0}) {
        uint8_t out[10];
        DoubleToExtended(v, out);
        EXPECT_EQ(ExtendedToDouble(out), v);
    }
    uint8_t inf[10];
    DoubleToExtended(std::numeric_limits<double>::infinity(), inf);
    EXPECT_TRUE(std::isinf(ExtendedToDouble(inf)));
}

// A buffer in memory is read straight from its bytes: the reader and the
// buffer must stay at one position, whoever reads next, and a field cut
// short still fails with zeros.
TEST(BinaryStream, ReadsFromABufferKeepItsPosition)
{
    QByteArray bytes = testsupport::hexBytes("01 0203 feffffff 4100 e900 0a0b0c");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    {
        TBinaryReader r(buf);
        EXPECT_EQ(r.u8(), 0x01);
        EXPECT_EQ(r.u16(), 0x0302);
        EXPECT_EQ(r.i32(), -2);
        EXPECT_EQ(buf.pos(), 7);
        EXPECT_EQ(r.utf16(2), QStringLiteral("A\u00e9"));
        EXPECT_TRUE(r.ok());
    }
    EXPECT_EQ(buf.read(1), testsupport::hexBytes("0a"));
    TBinaryReader r(buf);
    EXPECT_EQ(r.bytes(1), testsupport::hexBytes("0b"));
    EXPECT_EQ(r.left(), 1);
    EXPECT_EQ(r.u16(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(buf.pos(), 13);
}

// A device that is not a plain buffer (here one in text mode, which a
// plain copy would bypass) is read through the device as before.
TEST(BinaryStream, ATextModeBufferIsReadThroughTheDevice)
{
    QByteArray bytes = testsupport::hexBytes("0d0a 41 0d0a 42");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly | QIODevice::Text);
    QByteArray same = bytes;
    QBuffer device(&same);
    device.open(QIODevice::ReadOnly | QIODevice::Text);
    TBinaryReader r(buf);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(r.u8(), uint8_t(device.read(1).at(0))) << i;
    EXPECT_EQ(r.bytes(2), device.read(2));
    EXPECT_NE(bytes.indexOf('\r'), -1);
}
