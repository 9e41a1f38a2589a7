#include "outside/binary_stream.h"
#include "testsupport.h"

#include <QBuffer>
#include <QFile>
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

namespace {

// One run of reads: what each read gave, whether the reader was still good
// after it, and where the device stood once the reader had gone.
struct TReadTrace {
    QStringList values;
    qint64 endPos = -1;
};

// The same reads over any device: fields, an empty text, a read of the
// device's own between SyncDevice and FollowDevice, then fields past the
// end, which fail with zeros.
TReadTrace TraceReads(QIODevice &device, bool hold)
{
    TReadTrace t;
    {
        TBinaryReader r(device);
        if (hold)
            r.HoldCursor();
        auto note = [&](const QString &v) { t.values << v + (r.ok() ? QStringLiteral(" ok") : QStringLiteral(" failed")); };
        note(QString::number(r.u8()));
        note(QString::number(r.i32()));
        const QString empty = r.utf16(0);
        note(QStringLiteral("[%1]%2").arg(empty, empty.isNull() ? QStringLiteral("null") : QStringLiteral("empty")));
        note(r.utf16(2));
        note(QString::number(r.left()));
        r.SyncDevice();
        note(QString::fromLatin1(device.read(2).toHex()));
        r.FollowDevice();
        note(QString::fromLatin1(r.bytes(1).toHex()));
        r.skip(1);
        note(QString::number(r.u16()));
        note(QString::number(r.u32()));
        note(r.utf16(1));
    }
    t.endPos = device.pos();
    return t;
}

}  // namespace

// A reader holding its own cursor over a buffer reads exactly what a reader
// through the device reads, from a buffer or a file, and leaves the device
// at the same place, also after a failed read.
TEST(BinaryStream, AHeldCursorReadsAsTheDeviceDoes)
{
    const QByteArray bytes = testsupport::hexBytes("07 feffffff 4100 e900 0a0b 0c 0d 0e0f 1011");
    QByteArray copy = bytes;
    QBuffer held(&copy);
    held.open(QIODevice::ReadOnly);
    const TReadTrace fromHeld = TraceReads(held, true);

    QByteArray other = bytes;
    QBuffer plain(&other);
    plain.open(QIODevice::ReadOnly);
    const TReadTrace fromBuffer = TraceReads(plain, false);

    testsupport::ScratchDir dir;
    QFile file(dir.write(QStringLiteral("fields.bin"), bytes));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TReadTrace fromFile = TraceReads(file, true);

    const QStringList expected = {"7 ok", "-2 ok", "[]empty ok", QStringLiteral("A\u00e9 ok"), "8 ok", "0a0b ok",
                                  "0c ok", "3854 ok", "0 failed", " failed"};
    EXPECT_EQ(fromHeld.values, expected);
    EXPECT_EQ(fromBuffer.values, expected);
    EXPECT_EQ(fromFile.values, expected);
    EXPECT_EQ(fromHeld.endPos, 15);
    EXPECT_EQ(fromBuffer.endPos, 15);
    EXPECT_EQ(fromFile.endPos, 15);
}

// Only a plain buffer is held: a file or a buffer in text mode is read
// through the device.
TEST(BinaryStream, OnlyAPlainBufferIsHeld)
{
    QByteArray bytes = testsupport::hexBytes("0102");
    QBuffer text(&bytes);
    text.open(QIODevice::ReadOnly | QIODevice::Text);
    EXPECT_FALSE(TBinaryReader(text).HoldCursor());
    QBuffer plain(&bytes);
    plain.open(QIODevice::ReadOnly);
    EXPECT_TRUE(TBinaryReader(plain).HoldCursor());
    QBuffer writing(&bytes);
    writing.open(QIODevice::WriteOnly);
    EXPECT_FALSE(TBinaryReader(writing).HoldCursor());
}

// Texts cut from shared blocks read as texts of their own do, across
// several blocks and past the length that is shared; each ends in a zero,
// outlives the reader and its bytes, and a change to one leaves the others.
TEST(BinaryStream, SharedTextBlocksReadAsTextsOfTheirOwn)
{
    QStringList written;
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        TBinaryWriter w(out);
        // Lengths 0 to 70 over and over: about 100,000 units, so several
        // blocks, and texts on both sides of the longest shared length.
        for (int i = 0; i < 2800; ++i) {
            QString text;
            for (int k = 0; k < i % 71; ++k)
                text += QChar(u'a' + char16_t((i + k) % 26));
            if (i % 7 == 0 && !text.isEmpty())
                text[0] = QChar(u'\u00e9');
            written << text;
            w.i32(int32_t(text.size()));
            w.utf16(text);
        }
        ASSERT_TRUE(w.ok());
    }
    QStringList read;
    {
        QByteArray copy = bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        TBinaryReader r(in);
        ASSERT_TRUE(r.HoldCursor());
        r.ShareTextBlocks();
        for (qsizetype i = 0; i < written.size(); ++i)
            read << r.utf16(r.i32());
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(r.left(), 0);
        // Two short texts in a row lie side by side in one block, each
        // followed by its zero.
        EXPECT_EQ(read[2].constData(), read[1].constData() + read[1].size() + 1);
        copy.fill('\xff');
    }
    ASSERT_EQ(read.size(), written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i], written[i]);
        EXPECT_EQ(read[i].utf16()[read[i].size()], 0);
    }
    // Writing to one text does not reach the texts beside it in the block.
    QString &first = read[1];
    first.append(QStringLiteral("xyz"));
    first[0] = QLatin1Char('Q');
    EXPECT_EQ(read[2], written[2]);
    EXPECT_EQ(first, QStringLiteral("Q") + written[1].mid(1) + QStringLiteral("xyz"));
    // The last text left of a block may grow in place.
    QString last = read[3];
    read.clear();
    last.append(QStringLiteral("more"));
    EXPECT_EQ(last, written[3] + QStringLiteral("more"));
}

// A zero count is passed over only where it lies under a held cursor; any
// other count, a cut one, a failed reader or an unheld device reads nothing,
// and the next field is read where it was.
TEST(BinaryStream, AZeroCountIsTakenOnlyWhereItLies)
{
    struct TCase {
        const char *bytes;
        bool held;
        bool failedFirst;
        bool taken;
        qint64 leftAfter;
    };
    const TCase cases[] = {
        {"00000000 07000000", true, false, true, 4},
        {"01000000 07000000", true, false, false, 8},
        {"00000001 07000000", true, false, false, 8},
        {"000000", true, false, false, 3},
        {"", true, false, false, 0},
        {"00000000 07000000", false, false, false, 8},
        {"00000000 07000000", true, true, false, 8},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        QByteArray bytes = testsupport::hexBytes(c.bytes);
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TBinaryReader r(in);
        if (c.held)
            ASSERT_TRUE(r.HoldCursor());
        if (c.failedFirst)
            r.fail();
        EXPECT_EQ(r.TakeZeroCount(), c.taken);
        EXPECT_EQ(r.left(), c.leftAfter);
        if (c.taken)
            EXPECT_EQ(r.i32(), 7);
    }
}

namespace {

// A long run of mixed reads, the same for every device it is given: fields,
// texts and byte runs of many lengths (some longer than a window), skips,
// zero counts and stretches the device reads itself, ending past the end.
QStringList MixedReads(QIODevice &device, bool hold)
{
    QStringList out;
    TBinaryReader r(device);
    if (hold)
        r.HoldCursor();
    r.ShareTextBlocks();
    uint64_t x = 12345;
    auto next = [&x](uint64_t below) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return (x >> 33) % below;
    };
    auto note = [&](const QString &v) { out << v + (r.ok() ? QString() : QStringLiteral(" failed")); };
    while (r.ok()) {
        switch (next(9)) {
        case 0: note(QString::number(r.u8())); break;
        case 1: note(QString::number(r.u32())); break;
        case 2: note(QString::number(r.f64())); break;
        case 3: note(r.utf16(qint64(next(100)))); break;
        case 4: note(QString::fromLatin1(r.bytes(qint64(next(5000))).toHex().left(64))); break;
        case 5: r.skip(qint64(next(next(10) == 0 ? 300000 : 300))); note(QString::number(r.left())); break;
        case 6: note(r.TakeZeroCount() ? QStringLiteral("zero") : QString::number(r.i32())); break;
        case 7: {
            r.SyncDevice();
            const uint64_t most = next(10) == 0 ? 400000 : next(3) == 0 ? 100000 : 40;
            note(QString::fromLatin1(device.read(qint64(next(most))).toHex().right(64)));
            r.FollowDevice();
            break;
        }
        default: note(r.utf16(qint64(next(next(10) == 0 ? 200000 : 30)))); break;
        }
    }
    note(QString::number(device.pos()));
    return out;
}

QByteArray MixedBytes(qsizetype n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    uint64_t x = 99;
    for (qsizetype i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        // Plenty of zero bytes, so zero counts and empty texts turn up.
        const uint8_t b = uint8_t(x >> 56);
        bytes[i] = char(b < 96 ? 0 : b);
    }
    return bytes;
}

}  // namespace

// A document read through a reused window gives every field, text and byte
// run a buffer holding the whole document gives, wherever the window's
// edges fall, with a held cursor and without, and fails at the same place.
TEST(BinaryStream, AWindowedFileReadsAsTheWholeBufferDoes)
{
    const QByteArray bytes = MixedBytes(6 * TWindowedReadDevice::WindowBytes + 12345);
    QByteArray copy = bytes;
    QBuffer whole(&copy);
    whole.open(QIODevice::ReadOnly);
    const QStringList expected = MixedReads(whole, true);
    ASSERT_GT(expected.size(), 100);

    testsupport::ScratchDir dir;
    const QString path = dir.write(QStringLiteral("document.bin"), bytes);
    for (const bool hold : {true, false}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        TWindowedReadDevice windowed(file);
        ASSERT_TRUE(windowed.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        EXPECT_EQ(windowed.size(), bytes.size());
        EXPECT_EQ(MixedReads(windowed, hold), expected) << (hold ? "held" : "through the device");
    }
}

// A file cut short by another program after it was opened fails the read
// that reaches the missing bytes, with zeros, rather than faulting it.
TEST(BinaryStream, AWindowedFileCutShortFailsTheRead)
{
    const QByteArray bytes = MixedBytes(2 * TWindowedReadDevice::WindowBytes);
    testsupport::ScratchDir dir;
    const QString path = dir.write(QStringLiteral("cut.bin"), bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    TWindowedReadDevice windowed(file);
    ASSERT_TRUE(windowed.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    TBinaryReader r(windowed);
    ASSERT_TRUE(r.HoldCursor());
    EXPECT_EQ(r.bytes(16), bytes.left(16));
    ASSERT_TRUE(QFile::resize(path, TWindowedReadDevice::WindowBytes + 100));
    // Past the cut, where the window has not been yet.
    r.skip(TWindowedReadDevice::WindowBytes + 200);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_FALSE(r.ok());
}
