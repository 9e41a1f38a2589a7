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
