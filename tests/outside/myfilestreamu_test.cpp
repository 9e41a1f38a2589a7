/*
 * Pins the byte layout and failure behaviour of string helpers that work on a Qt device: short
 * strings with a one-byte length, and blocks with a four-byte little-endian count. Tests write
 * into an in-memory buffer or load it from hex, compare the raw bytes, and read back through a
 * TBinaryReader. Writing and reading share one device position, so written data must be rewound
 * before a reader is used on it.
 */
#include "outside/myfilestreamu.h"
#include "outside/code_pages.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// QBuffer keeps a pointer to data, not a copy, so data is declared first and is destroyed last.
// Tests can therefore inspect written bytes directly through data.
struct TByteBuffer {
    QByteArray data;
    QBuffer buffer{&data};
    TByteBuffer() { buffer.open(QIODevice::ReadWrite); }
    explicit TByteBuffer(const QByteArray &initial) : data(initial) { buffer.open(QIODevice::ReadOnly); }
    void rewind() { buffer.seek(0); }
};

}  // namespace

TEST(ShortString, BytesAreLengthThenBytes)
{
    TByteBuffer b;
    ASSERT_TRUE(WriteShortString(b.buffer, QByteArray("abc")));
    ASSERT_TRUE(WriteShortString(b.buffer, QByteArray()));
    ASSERT_TRUE(WriteShortString(b.buffer, QByteArray("caf\xe9")));
    // The empty string still takes its length byte, 00, and the non-ASCII byte e9 passes through
    // unconverted.
    EXPECT_EQ(b.data, hexBytes("03 616263 00 04 636166e9"));
}

TEST(ShortString, RoundTripUpTo255AndLongerIsCut)
{
    const QByteArray full(255, 'x');
    const QByteArray tooLong = QByteArray(255, 'y') + "zz";
    TByteBuffer b;
    ASSERT_TRUE(WriteShortString(b.buffer, full));
    ASSERT_TRUE(WriteShortString(b.buffer, tooLong));
    // Each string takes 1 + 255 bytes, so the second length byte sits at offset 256. The 257-byte
    // input is cut, yet the write still reports success.
    EXPECT_EQ(b.data.size(), 2 * 256);
    EXPECT_EQ(uint8_t(b.data[256]), 255);
    b.rewind();
    TBinaryReader r(b.buffer);
    QByteArray got;
    ASSERT_TRUE(ReadShortString(r, got));
    EXPECT_EQ(got, full);
    ASSERT_TRUE(ReadShortString(r, got));
    EXPECT_EQ(got, QByteArray(255, 'y'));
    EXPECT_EQ(r.left(), 0);
}

TEST(ShortString, TruncatedFailsCleanly)
{
    // The first input announces five bytes but holds two; the second lacks even the length byte.
    for (const char *hex : {"05 6162", ""}) {
        TByteBuffer b(hexBytes(hex));
        TBinaryReader r(b.buffer);
        // Starting with junk shows that a failed read clears the output instead of leaving it
        // untouched.
        QByteArray got("junk");
        EXPECT_FALSE(ReadShortString(r, got)) << hex;
        EXPECT_TRUE(got.isEmpty()) << hex;
        EXPECT_FALSE(r.ok()) << hex;
    }
}

TEST(LengthPointer, KnownLengthWritesCountThenUnits)
{
    const char16_t wide[] = u"Ab\u00e9";
    const char narrow[] = "xyz";
    TByteBuffer b;
    // The length counts units, not bytes: 2 wide units give count 2 and four bytes, and the third
    // character is left out.
    ASSERT_TRUE(WriteKnownLengthPointer(b.buffer, wide, true, 2));
    ASSERT_TRUE(WriteKnownLengthPointer(b.buffer, narrow, false, 3));
    // A null pointer writes a zero count and succeeds, whatever length is passed.
    ASSERT_TRUE(WriteKnownLengthPointer(b.buffer, nullptr, true, 5));
    EXPECT_EQ(b.data, hexBytes("02000000 41006200  03000000 78797a  00000000"));
    b.rewind();
    TBinaryReader r(b.buffer);
    QByteArray block;
    ASSERT_TRUE(ReadUnknownLengthPointerMaxSize(r, true, 2147483647, block));
    EXPECT_EQ(block, hexBytes("41006200"));
    // The limit is inclusive: three units pass a limit of 3.
    ASSERT_TRUE(ReadUnknownLengthPointerMaxSize(r, false, 3, block));
    EXPECT_EQ(block, QByteArray("xyz"));
    ASSERT_TRUE(ReadUnknownLengthPointerMaxSize(r, true, 0, block));
    EXPECT_TRUE(block.isEmpty());
}

TEST(LengthPointer, WideTextsRoundTrip)
{
    // The two characters beyond the 16-bit range take four UTF-16 units, and 300 units exceed what
    // a one-byte length could hold.
    const QString samples[] = {
        QString(),
        QStringLiteral("word"),
        QStringLiteral("\u00e0 la fa\u00e7on"),
        QStringLiteral("\U0001F600\U0001D11E"),
        QString(300, QChar(u'\u00e9')),
    };
    TByteBuffer b;
    for (const QString &s : samples)
        ASSERT_TRUE(WriteUnknownLengthPointer(b.buffer, s, true));
    b.rewind();
    TBinaryReader r(b.buffer);
    for (const QString &s : samples) {
        QString got = QStringLiteral("junk");
        ASSERT_TRUE(ReadUnknownLengthPointer(r, true, got));
        EXPECT_EQ(got, s);
    }
    EXPECT_EQ(r.left(), 0);
}

TEST(LengthPointer, EightBitTextsUseTheSystemCodePage)
{
    // The expected bytes hold only for code page 1252, where é is e9 and the euro sign is 80.
    ASSERT_EQ(GetACP(), 1252u);
    TByteBuffer b;
    ASSERT_TRUE(WriteUnknownLengthPointer(b.buffer, QStringLiteral("caf\u00e9 \u20ac"), false));
    // The QByteArray overload stores its bytes without conversion, control byte included.
    ASSERT_TRUE(WriteUnknownLengthPointer(b.buffer, QByteArray("\x01raw\xff", 5)));
    EXPECT_EQ(b.data, hexBytes("06000000 636166e9 2080  05000000 01726177ff"));
    b.rewind();
    TBinaryReader r(b.buffer);
    QString text;
    ASSERT_TRUE(ReadUnknownLengthPointer(r, false, text));
    EXPECT_EQ(text, QStringLiteral("caf\u00e9 \u20ac"));
    QByteArray raw;
    ASSERT_TRUE(ReadUnknownLengthPointer(r, raw));
    EXPECT_EQ(raw, QByteArray("\x01raw\xff", 5));
}

TEST(LengthPointer, BadCountsFailCleanly)
{
    // Counts are signed and little-endian, so 00000080 reads as -2147483648. In the third case,
    // 2147483647 wide units would need more bytes than a signed 32-bit size can express.
    struct Case {
        const char *hex;
        bool wide;
    } cases[] = {
        {"ffffffff 41", false},        // negative
        {"00000080", true},            // most negative
        {"ffffff7f 4100", true},       // far more than is left
        {"03000000 41004200", true},   // 3 units announced, 2 there
        {"05000000 61626364", false},  // one byte short
        {"01", false},                 // count cut off
    };
    for (const Case &c : cases) {
        TByteBuffer b(hexBytes(c.hex));
        TBinaryReader r(b.buffer);
        QString text = QStringLiteral("junk");
        EXPECT_FALSE(ReadUnknownLengthPointer(r, c.wide, text)) << c.hex;
        EXPECT_TRUE(text.isEmpty()) << c.hex;
        EXPECT_FALSE(r.ok()) << c.hex;

        // The first read has already consumed input, so the overload taking the device directly
        // gets a fresh buffer.
        TByteBuffer again(hexBytes(c.hex));
        QByteArray block("junk");
        EXPECT_FALSE(ReadUnknownLengthPointerMaxSize(again.buffer, c.wide, 2147483647, block)) << c.hex;
        EXPECT_TRUE(block.isEmpty()) << c.hex;
    }
}

TEST(LengthPointer, MaxSizeRefusesALongerBlock)
{
    // All three announced bytes are present, so only the limit of 2 can cause the failure.
    TByteBuffer b(hexBytes("03000000 616263"));
    TBinaryReader r(b.buffer);
    QByteArray block;
    EXPECT_FALSE(ReadUnknownLengthPointerMaxSize(r, false, 2, block));
    EXPECT_FALSE(r.ok());
}
