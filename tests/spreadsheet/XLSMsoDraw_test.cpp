/*
 * Builds pictures in the form a workbook holds them and checks how they are recognised and turned
 * into the bytes of picture files. The helpers wrap a metafile or a bitmap, BLIPDataToFileBytes or
 * SaveBLIPDataToFile converts the result, and the outcome is judged by other means: zlib, the gzip
 * program, Qt's BMP reader or a plain byte comparison. Damaged data must raise EXLSError with
 * EXLS_INVALIDDRAWING and leave no file. The tests share no state, and those that write files do
 * so in their own ScratchDir.
 */
#include "spreadsheet/XLSMsoDraw.h"
#include "spreadsheet/XLSError.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <zlib.h>

#include <algorithm>

namespace {

// Ten bytes with the type at offset 8, which is just as much as DetectBLIPType may look at.
QByteArray marker(char type) { return QByteArray(8, '\xFF') + type + '\xFF'; }

// Writes the low byte first whatever the host's byte order. The four bytes must already exist,
// since nothing is appended here.
void putDWord(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Held metafile: marker, 16-byte id, 34-byte metafile header, then the
// metafile as a zlib stream (or as it is, compression byte FE).
QByteArray heldMetafile(char type, const QByteArray &metafile, bool compressed = true)
{
    QByteArray stored = metafile;
    if (compressed) {
        // compressBound gives the worst case, so compress cannot run out of room. It then sets
        // size to the real length, to which the buffer is cut.
        uLongf size = compressBound(uLong(metafile.size()));
        stored.resize(qsizetype(size));
        compress(reinterpret_cast<Bytef *>(stored.data()), &size,
                 reinterpret_cast<const Bytef *>(metafile.constData()), uLong(metafile.size()));
        stored.resize(qsizetype(size));
    }
    QByteArray header(34, '\0');
    // Counted from the start of the held data, the header begins at 10 + 16 = 26. The plain length
    // is thus at 26, the stored length at 54, the compression byte at 58 and the stream at 60.
    putDWord(header, 0, uint32_t(metafile.size()));
    putDWord(header, 28, uint32_t(stored.size()));
    header[32] = compressed ? '\0' : '\xFE';
    return marker(type) + QByteArray(16, '\x11') + header + stored;
}

QByteArray gunzipped(const QByteArray &gz)
{
    z_stream zs{};
    // Adding 16 makes zlib accept a gzip wrapper and nothing else, so a bare zlib stream copied to
    // the output would fail here.
    inflateInit2(&zs, 16 + MAX_WBITS);
    QByteArray out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    zs.avail_in = uInt(gz.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int result = inflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    inflateEnd(&zs);
    // Z_STREAM_END comes after the checksum and length in the gzip trailer have matched. A damaged
    // stream, or one that unpacks to more than the 1 MiB buffer, gives the substitute text, which
    // equals no metafile used here.
    return result == Z_STREAM_END ? out : QByteArray("not gzip");
}

// Held bitmap: the 14-byte slot ("B", "M", "K", zeros), then a DIB with an
// information header of headerSize bytes.
QByteArray heldBitmap(uint32_t headerSize, uint16_t bitCount, uint32_t compression, uint32_t coloursUsed,
                      const QByteArray &tableAndPixels, int32_t width = 2, int32_t height = 2)
{
    // A header that claims fewer bytes still gets room for the fields.
    QByteArray dib(qsizetype(headerSize == 12 ? 12 : std::max<uint32_t>(headerSize, 40)), '\0');
    putDWord(dib, 0, headerSize);
    // The 12-byte header has 16-bit fields for width, height, planes and bit count; the longer
    // ones have 32-bit sizes and other offsets. Only low bytes are written for the 16-bit fields,
    // which is enough for the small values used.
    if (headerSize == 12) {
        dib[4] = char(width);
        dib[6] = char(height);
        dib[8] = 1;
        dib[10] = char(bitCount);
    } else {
        putDWord(dib, 4, uint32_t(width));
        putDWord(dib, 8, uint32_t(height));
        dib[12] = 1;
        dib[14] = char(bitCount);
        putDWord(dib, 16, compression);
        putDWord(dib, 32, coloursUsed);
    }
    // The slot is as long as a BMP file header, so the DIB begins at offset 14 both here and in
    // the finished file.
    return QByteArray("BMK") + QByteArray(11, '\0') + dib + tableAndPixels;
}

// Reads back what putDWord writes. Without the cast to uint8_t a byte such as FF could be
// sign-extended and overwrite the higher bytes.
uint32_t dwordAt(const QByteArray &bytes, qsizetype at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// Gives -1 when nothing is raised. Exceptions of other types pass through and fail the calling
// test.
int drawingErrorCode(const QByteArray &data, int32_t type)
{
    try {
        BLIPDataToFileBytes(data, type);
    } catch (const EXLSError &e) {
        return e.ErrorCode();
    }
    return -1;
}

}  // namespace

TEST(DetectBLIPType, Kinds)
{
    // Explicit lengths keep the zero bytes inside the literals. "\x34" and "Exif" are separate
    // literals because the hex escape would otherwise take in the E.
    const struct {
        QByteArray bytes;
        int32_t type;
    } cases[] = {
        {QByteArray("BM\x36\x00\x00\x00", 6), BLIP_DIB},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), BLIP_JPEG},
        {QByteArray("\xFF\xD8\xFF\xE1\x12\x34""Exif", 10), BLIP_JPEG},
        {QByteArray("\xFF\xD8\xFF\xDB\x00\x43", 6), BLIP_JPEG},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), BLIP_PNG},
        {marker(3), BLIP_WMF},
        {marker(2), BLIP_EMF},
        {marker(4), 0},
        {QByteArray("\xFF\xD8", 2), 0},
        {QByteArray("GIF89a"), 0},
        {QByteArray(), 0},
        // Only the first 10 bytes count.
        {QByteArray(10, ' ') + "BM", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectBLIPType(c.bytes), c.type) << c.bytes.toHex().toStdString();
}

TEST(SaveBLIPData, MetafilesBecomeRealGzipFiles)
{
    QByteArray metafile;
    for (int i = 0; i < 500; ++i)
        metafile += QByteArray::number(i) + " metafile record ";
    for (const char type : {char(BLIP_EMF), char(BLIP_WMF)}) {
        // Both held forms, deflated and plain, must end as a gzip file of the same metafile.
        EXPECT_EQ(gunzipped(BLIPDataToFileBytes(heldMetafile(type, metafile), type)), metafile) << int(type);
        EXPECT_EQ(gunzipped(BLIPDataToFileBytes(heldMetafile(type, metafile, false), type)), metafile) << int(type);
    }

    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    if (gzip.isEmpty())
        GTEST_SKIP() << "gzip is not installed";
    testsupport::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("picture.emz"));
    SaveBLIPDataToFile(TEasyStream(heldMetafile(char(BLIP_EMF), metafile)), file, BLIP_EMF);
    QProcess process;
    // With -t gzip unpacks the file without writing it, so its exit code tells whether the
    // checksum and length hold.
    process.start(gzip, {QStringLiteral("-t"), file});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST(SaveBLIPData, BadMetafilesFailWithoutAFile)
{
    const QByteArray good = heldMetafile(char(BLIP_EMF), QByteArray(100, 'm'));
    QByteArray broken = good;
    // Offset 62 is the first byte after the two-byte zlib header at 60, so the stream still starts
    // properly and the damage shows only while unpacking.
    broken[62] = char(broken[62] ^ 0x55);
    // The first two cuts end inside the 34-byte header, which covers offsets 26 to 59. The third
    // removes the four checksum bytes and two bytes of packed data.
    const QByteArray cases[] = {
        good.left(51),
        good.left(59),
        good.left(good.size() - 6),
        broken,
    };
    testsupport::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("bad.emz"));
    for (const QByteArray &data : cases) {
        EXPECT_EQ(drawingErrorCode(data, BLIP_EMF), EXLS_INVALIDDRAWING) << data.size();
        EXPECT_THROW(SaveBLIPDataToFile(TEasyStream(data), file, BLIP_EMF), EXLSError);
        // One path serves all cases, so this must hold after each of them.
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(SaveBLIPData, BitmapHeaderGetsSizeAndPixelOffset)
{
    // The pixel offset is 14 plus the header, the colour table and any masks behind the header.
    // With 8 bits a count of 0 means 256 colours of 4 bytes, so 14 + 40 + 1024; a count of 3 adds
    // 12. Three masks add 12 and four add 16, while the 124-byte header contains them. The 12-byte
    // header has 3-byte colours, so two of them add 6.
    const struct {
        const char *what;
        QByteArray data;
        uint32_t pixelsAt;
    } cases[] = {
        {"24-bit", heldBitmap(40, 24, 0, 0, QByteArray(16, '\x7F')), 54},
        {"8-bit, full table", heldBitmap(40, 8, 0, 0, QByteArray(1024 + 8, '\0')), 54 + 1024},
        {"8-bit, 3 colours used", heldBitmap(40, 8, 0, 3, QByteArray(12 + 8, '\0')), 54 + 12},
        {"16-bit bit fields", heldBitmap(40, 16, 3, 0, QByteArray(12 + 8, '\0')), 54 + 12},
        {"32-bit alpha bit fields", heldBitmap(40, 32, 6, 0, QByteArray(16 + 16, '\0')), 54 + 16},
        {"V5 header, masks inside", heldBitmap(124, 32, 3, 0, QByteArray(16, '\0')), 14 + 124},
        {"core header, 1-bit", heldBitmap(12, 1, 0, 0, QByteArray(6 + 40, '\0')), 14 + 12 + 6},
    };
    for (const auto &c : cases) {
        const QByteArray file = BLIPDataToFileBytes(c.data, BLIP_DIB);
        EXPECT_EQ(file.left(2), QByteArray("BM")) << c.what;
        EXPECT_EQ(dwordAt(file, 2), uint32_t(file.size())) << c.what;
        EXPECT_EQ(dwordAt(file, 10), c.pixelsAt) << c.what;
        EXPECT_EQ(file.mid(14), c.data.mid(14)) << c.what;
    }
    // 53 bytes are one short of the slot and a 40-byte header.
    EXPECT_EQ(drawingErrorCode(heldBitmap(40, 24, 0, 0, QByteArray()).left(53), BLIP_DIB), EXLS_INVALIDDRAWING);
    // A colour table that runs past the data.
    EXPECT_EQ(drawingErrorCode(heldBitmap(40, 8, 0, 0, QByteArray(100, '\0')), BLIP_DIB), EXLS_INVALIDDRAWING);
    // In 32 bits, 54 + 4 * 0xFFFFFFFF wraps round to 50, which would look like an offset inside
    // the data. The count must be refused all the same.
    EXPECT_EQ(drawingErrorCode(heldBitmap(40, 8, 0, 0xFFFFFFFF, QByteArray(100, '\0')), BLIP_DIB),
              EXLS_INVALIDDRAWING);
    // The data is long enough for a full header, so the claimed size of 8 has to be the reason for
    // the refusal.
    EXPECT_EQ(drawingErrorCode(heldBitmap(8, 8, 0, 0, QByteArray(100, '\0')), BLIP_DIB), EXLS_INVALIDDRAWING);
}

TEST(SaveBLIPData, BitmapWithAColourTableShowsItsColours)
{
    // 2 x 2, 8 bits per pixel: colour 0 red, colour 1 blue; rows padded to 4
    // bytes, bottom row first.
    QByteArray table(1024, '\0');
    table[2] = char(0xFF);  // blue, green, red, 0
    table[4] = char(0xFF);
    // The bottom row is 00 01 and the top row 01 00, each with two bytes of padding. A wrong pixel
    // offset would show other colours.
    const QByteArray pixels("\x00\x01\x00\x00\x01\x00\x00\x00", 8);
    const QByteArray file = BLIPDataToFileBytes(heldBitmap(40, 8, 0, 0, table + pixels), BLIP_DIB);
    const QImage image = QImage::fromData(file, "BMP");
    ASSERT_FALSE(image.isNull());
    // QImage counts rows from the top, so y = 1 is the row stored first: red, then blue.
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
}

TEST(SaveBLIPData, OtherKindsAreWrittenAsTheyAre)
{
    const QByteArray jpeg("\xFF\xD8\xFF\xE1rest", 8);
    EXPECT_EQ(BLIPDataToFileBytes(jpeg, BLIP_JPEG), jpeg);
    // Type 0, an unrecognised kind, is passed through too instead of being refused.
    EXPECT_EQ(BLIPDataToFileBytes(QByteArray("ab"), 0), QByteArray("ab"));
    testsupport::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("x.jpg"));
    SaveBLIPDataToFile(TEasyStream(jpeg), file, BLIP_JPEG);
    EXPECT_EQ(testsupport::ScratchDir::read(file), jpeg);
}
