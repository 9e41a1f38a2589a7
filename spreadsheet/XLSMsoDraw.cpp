#include "spreadsheet/XLSMsoDraw.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFileSave.h"

#include <zlib.h>

#include <cstring>

namespace {

// Marker (10), picture id (16), then the metafile header: uncompressed size
// (4), bounds (16), size in EMU (8), saved size (4), compression (1), filter
// (1); the metafile bytes follow.
constexpr qsizetype kMetafileHeaderEnd = 60;
constexpr qsizetype kMetafileCompressionAt = 58;
constexpr uint8_t kMetafileNotCompressed = 0xFE;
// A metafile that inflates past this is taken as damaged rather than
// filling memory.
constexpr qsizetype kMaxMetafileSize = qsizetype(256) * 1024 * 1024;

constexpr qsizetype kBitmapFileHeaderSize = 14;
constexpr qsizetype kMinBitmapSize = 54;  // file header + information header
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

[[noreturn]] void raiseBadDrawing() { throw EXLSError(EXLS_INVALIDDRAWING); }

bool bytesAt(const QByteArray &AData, qsizetype AAt, const char *AText, qsizetype ALength)
{
    return AData.size() >= AAt + ALength && std::memcmp(AData.constData() + AAt, AText, size_t(ALength)) == 0;
}

bool metafileMarker(const QByteArray &AData, uint8_t AType)
{
    const char marker[10] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', char(AType), '\xFF'};
    return bytesAt(AData, 0, marker, 10);
}

uint32_t dwordAt(const QByteArray &AData, qsizetype AAt)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | uint8_t(AData[AAt + i]);
    return value;
}

uint16_t wordAt(const QByteArray &AData, qsizetype AAt)
{
    return uint16_t(uint8_t(AData[AAt]) | (uint8_t(AData[AAt + 1]) << 8));
}

void putDWord(QByteArray &AData, qsizetype AAt, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        AData[AAt + i] = char((AValue >> (8 * i)) & 0xFF);
}

// A zlib stream (or, failing that, a bare deflate stream) inflated whole.
bool inflateMetafile(const QByteArray &ACompressed, int AWindowBits, QByteArray &AOut)
{
    z_stream zs{};
    if (inflateInit2(&zs, AWindowBits) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(ACompressed.constData()));
    zs.avail_in = uInt(ACompressed.size());
    AOut.clear();
    char chunk[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        AOut.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        if (AOut.size() > kMaxMetafileSize) {
            result = Z_MEM_ERROR;
            break;
        }
        if (result == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            result = Z_DATA_ERROR;  // the stream ends before its end marker
            break;
        }
    }
    inflateEnd(&zs);
    return result == Z_STREAM_END;
}

QByteArray gzipped(const QByteArray &AData)
{
    z_stream zs{};
    // 16 + 15 window bits: a gzip header and trailer (CRC-32 and size).
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        raiseBadDrawing();
    QByteArray out(qsizetype(deflateBound(&zs, uLong(AData.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    zs.avail_in = uInt(AData.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int result = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    if (result != Z_STREAM_END)
        raiseBadDrawing();
    return out;
}

QByteArray metafileFile(const QByteArray &AData)
{
    if (AData.size() < kMetafileHeaderEnd)
        raiseBadDrawing();
    const QByteArray stored = AData.mid(kMetafileHeaderEnd);
    QByteArray metafile;
    if (uint8_t(AData[kMetafileCompressionAt]) == kMetafileNotCompressed)
        metafile = stored;
    else if (!inflateMetafile(stored, MAX_WBITS, metafile) && !inflateMetafile(stored, -MAX_WBITS, metafile))
        raiseBadDrawing();
    return gzipped(metafile);
}

// The colour table and masks between the information header and the pixels.
qint64 bitmapTableSize(const QByteArray &AData, uint32_t AHeaderSize)
{
    const qsizetype info = kBitmapFileHeaderSize;
    if (AHeaderSize == kCoreHeaderSize) {
        const uint16_t bitCount = wordAt(AData, info + 10);
        return bitCount <= 8 ? qint64(3) << bitCount : 0;
    }
    if (AHeaderSize < kInfoHeaderSize)
        raiseBadDrawing();
    const uint16_t bitCount = wordAt(AData, info + 14);
    const uint32_t compression = dwordAt(AData, info + 16);
    const uint32_t coloursUsed = dwordAt(AData, info + 32);
    qint64 colours = coloursUsed != 0 ? qint64(coloursUsed) : (bitCount <= 8 ? qint64(1) << bitCount : 0);
    qint64 masks = 0;
    // Larger headers hold their masks themselves.
    if (AHeaderSize == kInfoHeaderSize && compression == BI_BITFIELDS)
        masks = 12;
    else if (AHeaderSize == kInfoHeaderSize && compression == BI_ALPHABITFIELDS)
        masks = 16;
    return colours * 4 + masks;
}

QByteArray bitmapFile(const QByteArray &AData)
{
    if (AData.size() < kMinBitmapSize)
        raiseBadDrawing();
    const uint32_t headerSize = dwordAt(AData, kBitmapFileHeaderSize);
    const qint64 pixelsAt = kBitmapFileHeaderSize + qint64(headerSize) + bitmapTableSize(AData, headerSize);
    if (pixelsAt > AData.size() || AData.size() > qsizetype(UINT32_MAX))
        raiseBadDrawing();
    QByteArray file = AData;
    putDWord(file, 2, uint32_t(file.size()));
    putDWord(file, 10, uint32_t(pixelsAt));
    return file;
}

}  // namespace

int32_t DetectBLIPType(const QByteArray &AFirstBytes)
{
    const QByteArray head = AFirstBytes.left(10);
    int32_t type = 0;
    if (bytesAt(head, 0, "BM", 2))
        type = BLIP_DIB;
    if (bytesAt(head, 0, "\xFF\xD8\xFF", 3))
        type = BLIP_JPEG;
    if (bytesAt(head, 1, "PNG", 3))
        type = BLIP_PNG;
    if (metafileMarker(head, BLIP_WMF))
        type = BLIP_WMF;
    if (metafileMarker(head, BLIP_EMF))
        type = BLIP_EMF;
    return type;
}

QByteArray BLIPDataToFileBytes(const QByteArray &AData, int32_t ABLIPType)
{
    switch (ABLIPType) {
    case BLIP_EMF:
    case BLIP_WMF:
        return metafileFile(AData);
    case BLIP_DIB:
        return bitmapFile(AData);
    default:
        return AData;
    }
}

void SaveBLIPDataToFile(const TEasyStream &AData, const QString &AFileName, int32_t ABLIPType)
{
    const QByteArray bytes = BLIPDataToFileBytes(AData.Bytes(), ABLIPType);
    SaveXLSExportFile(AFileName, [&bytes](QIODevice &file) { WriteXLSBytes(file, bytes); });
}
