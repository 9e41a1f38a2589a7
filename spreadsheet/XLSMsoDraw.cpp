/*
 * Reads the pictures, shapes and comments in a workbook's drawing records, writes them back and
 * turns held pictures into files. Nested records are read flat: a shape record adds a shape, and
 * the anchor, OBJ, text and NOTE data after it complete that shape, so stream order matters. For
 * writing, pictures and shapes are added first, PrepareWriteMSOData then numbers the shapes, and
 * only after that can the global part and the sheet parts be written. Picture ids count from 1
 * when read from a record but from 0 when added for writing.
 */
#include "spreadsheet/XLSMsoDraw.h"

#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/BiffStream.h"
#include "spreadsheet/XLSRecordIds.h"
#include "spreadsheet/XLSRecords.h"
#include "spreadsheet/XLSText.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Marker (10), picture id (16), then the metafile header: uncompressed size
// (4), bounds (16), size in EMU (8), saved size (4), compression (1), filter
// (1); the metafile bytes follow.
constexpr qsizetype kMetafileHeaderEnd = 60;
// 10 (marker) + 16 (id) + 4 + 16 + 8 + 4 = 58, two bytes before the metafile bytes.
constexpr qsizetype kMetafileCompressionAt = 58;
constexpr uint8_t kMetafileNotCompressed = 0xFE;
// A metafile that inflates past this is taken as damaged rather than
// filling memory.
constexpr qsizetype kMaxMetafileSize = qsizetype(256) * 1024 * 1024;

constexpr qsizetype kBitmapFileHeaderSize = 14;
constexpr qsizetype kMinBitmapSize = 54;  // file header + information header
// The header size tells two layouts apart: the 12-byte header has 16-bit dimensions and 3-byte
// colours, the 40-byte one and longer ones have 32-bit dimensions and 4-byte colours.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

[[noreturn]] void raiseBadDrawing() { throw EXLSError(EXLS_INVALIDDRAWING); }

// Data that is too short gives false, not an error, so empty input simply matches nothing.
bool bytesAt(const QByteArray &AData, qsizetype AAt, const char *AText, qsizetype ALength)
{
    return AData.size() >= AAt + ALength && std::memcmp(AData.constData() + AAt, AText, size_t(ALength)) == 0;
}

// ReadBSE puts the same ten bytes before a metafile it holds; the ninth byte tells EMF from WMF.
bool metafileMarker(const QByteArray &AData, uint8_t AType)
{
    const char marker[10] = {'\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', char(AType), '\xFF'};
    return bytesAt(AData, 0, marker, 10);
}

// Little-endian, built from the highest byte down. There is no size check: the caller must know
// that four bytes exist at AAt.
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
    // The zeroed allocator fields make zlib use its own memory functions. AWindowBits picks the
    // format: positive expects a zlib header, negative a bare deflate stream.
    z_stream zs{};
    if (inflateInit2(&zs, AWindowBits) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(ACompressed.constData()));
    zs.avail_in = uInt(ACompressed.size());
    // metafileFile may call this twice with the same output, so whatever a failed first try left
    // is dropped.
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
        // With the input used up and room left in the chunk, zlib has nothing more to give and
        // another round could not finish. A full chunk is different: output may still be pending,
        // so the loop goes on.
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
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
    // complete the stream; the array is then cut to the bytes really produced.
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
    // Stored and inflated metafiles both leave here compressed, so the file written for an EMF or
    // WMF is a gzip file.
    return gzipped(metafile);
}

// The colour table and masks between the information header and the pixels.
qint64 bitmapTableSize(const QByteArray &AData, uint32_t AHeaderSize)
{
    const qsizetype info = kBitmapFileHeaderSize;
    if (AHeaderSize == kCoreHeaderSize) {
        const uint16_t bitCount = wordAt(AData, info + 10);
        // Three bytes a colour: 8 bits a pixel give 3 << 8 = 768 bytes. Deeper bitmaps have no
        // table.
        return bitCount <= 8 ? qint64(3) << bitCount : 0;
    }
    if (AHeaderSize < kInfoHeaderSize)
        raiseBadDrawing();
    const uint16_t bitCount = wordAt(AData, info + 14);
    const uint32_t compression = dwordAt(AData, info + 16);
    const uint32_t coloursUsed = dwordAt(AData, info + 32);
    // A count of 0 means the full table for the depth: 256 colours, or 1024 bytes, at 8 bits and
    // none at 24. The 64-bit type keeps a damaged count from wrapping when it is multiplied by 4.
    qint64 colours = coloursUsed != 0 ? qint64(coloursUsed) : (bitCount <= 8 ? qint64(1) << bitCount : 0);
    qint64 masks = 0;
    // Larger headers hold their masks themselves.
    if (AHeaderSize == kInfoHeaderSize && compression == BI_BITFIELDS)
        masks = 12;
    else if (AHeaderSize == kInfoHeaderSize && compression == BI_ALPHABITFIELDS)
        masks = 16;
    return colours * 4 + masks;
}

// Expects data that already begins with a 14-byte file header, as ReadBSE prepares it, and fills
// in the two fields that depend on the content.
QByteArray bitmapFile(const QByteArray &AData)
{
    if (AData.size() < kMinBitmapSize)
        raiseBadDrawing();
    const uint32_t headerSize = dwordAt(AData, kBitmapFileHeaderSize);
    // An 8-bit bitmap with a 40-byte header and a full colour table gives 14 + 40 + 1024 = 1078; a
    // 24-bit one without a table gives 54.
    const qint64 pixelsAt = kBitmapFileHeaderSize + qint64(headerSize) + bitmapTableSize(AData, headerSize);
    if (pixelsAt > AData.size() || AData.size() > qsizetype(UINT32_MAX))
        raiseBadDrawing();
    QByteArray file = AData;
    // Offset 2 holds the file size and offset 10 the start of the pixels. The third letter that
    // ReadBSE writes is only a filler and is overwritten here.
    putDWord(file, 2, uint32_t(file.size()));
    putDWord(file, 10, uint32_t(pixelsAt));
    return file;
}

}  // namespace

// The patterns exclude one another by their second byte, and the two metafile markers by their
// ninth, so the order of the tests does not matter. Unknown or empty input gives 0, on which
// readPictureFrom refuses a picture.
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

// Works on the form that ReadBSE holds. JPEG and PNG are held as whole files and go out unchanged,
// while metafiles and bitmaps need their heads rebuilt.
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
    // Converted before SaveXLSExportFile is called, so a damaged picture raises before that call
    // begins.
    const QByteArray bytes = BLIPDataToFileBytes(AData.Bytes(), ABLIPType);
    SaveXLSExportFile(AFileName, [&bytes](QIODevice &file) { WriteXLSBytes(file, bytes); });
}

// ---------------------------------------------------------------------------
// Drawing records

namespace {

constexpr uint16_t FBT_DggContainer = 0xF000;
constexpr uint16_t FBT_ContainerLast = 0xF005;
constexpr uint16_t FBT_BstoreContainer = 0xF001;
constexpr uint16_t FBT_DgContainer = 0xF002;
constexpr uint16_t FBT_SpgrContainer = 0xF003;
constexpr uint16_t FBT_SpContainer = 0xF004;
constexpr uint16_t FBT_Dgg = 0xF006;
constexpr uint16_t FBT_BSE = 0xF007;
constexpr uint16_t FBT_Dg = 0xF008;
constexpr uint16_t FBT_Spgr = 0xF009;
constexpr uint16_t FBT_Sp = 0xF00A;
constexpr uint16_t FBT_Opt = 0xF00B;
constexpr uint16_t FBT_ClientTextbox = 0xF00D;
constexpr uint16_t FBT_ClientAnchor = 0xF010;
constexpr uint16_t FBT_ClientData = 0xF011;
constexpr uint16_t FBT_SplitMenuColors = 0xF11E;
// The record number of a picture is this plus its type.
constexpr uint16_t FBT_BlipFirst = 0xF018;

// Two shape kinds, taken from the instance of a shape record, then two object kinds, taken from an
// OBJ record. A comment pairs 202 with 25, a picture pairs 75 with 8.
constexpr uint16_t kShapeTextBox = 202;
constexpr uint16_t kShapePictureFrame = 75;
constexpr int32_t kObjNote = 25;
constexpr int32_t kObjPicture = 8;
constexpr uint16_t kPropPib = 0x0104;

// The longest record body of the format.
constexpr int kMaxBIFFBody = 8224;

// The readers enter a container by simply reading on after its header, so its children come up in
// the same loop as everything else.
bool isContainer(uint16_t AFBT) { return AFBT >= FBT_DggContainer && AFBT <= FBT_ContainerLast; }

// The bytes before the picture data inside a picture record of a type.
int blipPrefixSize(int32_t AType)
{
    // 8 is the inner record header alone, since a metafile keeps its 16-byte id in the held data.
    // 25 adds the id and one more byte, which the other kinds do not keep.
    switch (AType) {
    case BLIP_EMF:
    case BLIP_WMF:
        return 8;
    case BLIP_JPEG:
    case BLIP_PNG:
    case BLIP_DIB:
        return 25;
    default:
        return 0;
    }
}

// The picture-record instance of a picture kind stored with one id; the
// instance plus 1 marks a record carrying a second 16-byte id.
uint16_t blipInstance(int32_t AType)
{
    switch (AType) {
    case BLIP_EMF:
        return 0x3D4;
    case BLIP_WMF:
        return 0x216;
    case BLIP_JPEG:
        return 0x46A;
    case BLIP_PNG:
        return 0x6E0;
    case BLIP_DIB:
        return 0x7A8;
    default:
        return 0;
    }
}

// Halves go to the even neighbour, 0.5 to 0 and 1.5 to 2, while the default floating-point
// rounding mode is in force.
double roundHalfEven(double AValue) { return std::nearbyint(AValue); }

int32_t toInt(double AValue)
{
    // Negated so that NaN is caught as well. The bounds are exclusive, and a value outside them
    // becomes 0, not the nearest limit.
    if (!(AValue > -2147483648.0 && AValue < 2147483647.0))
        return 0;
    return int32_t(AValue);
}

// The instance sits above a 4-bit version: 0x0023 is instance 2, version 3. ALength leaves out
// these eight bytes; containers of unknown length get 0 here and are filled in later.
void writeHeader(TEasyStream &AStream, uint16_t AVerInstance, uint16_t AFBT, uint32_t ALength)
{
    AStream.WriteWord(AVerInstance);
    AStream.WriteWord(AFBT);
    AStream.WriteDWord(ALength);
}

// Six bytes a property, so three of them make the 18 given in a property record's header.
void writeProperty(TEasyStream &AStream, uint16_t AId, uint32_t AValue)
{
    AStream.WriteWord(AId);
    AStream.WriteDWord(AValue);
}

// Fills the length of the container whose header starts at AHeaderAt with
// everything written after that header.
void closeContainer(TEasyStream &AStream, qint64 AHeaderAt)
{
    const qint64 end = AStream.Position();
    AStream.SetPosition(AHeaderAt + 4);
    // The length field is 4 bytes into the header and does not count the header: a container at
    // 100 that ends at 150 gets 42.
    AStream.WriteDWord(uint32_t(end - AHeaderAt - 8));
    // Without this the next write would overwrite the container's content.
    AStream.SetPosition(end);
}

QString widenedBytes(const QByteArray &ABytes) { return QString::fromLatin1(ABytes); }

// Text of AByteCount bytes: UTF-16LE when AWide, else one byte a character.
QString readText(TEasyStream &AStream, qint64 AByteCount, bool AWide)
{
    QByteArray bytes;
    if (!AStream.ReadString(bytes, AByteCount))
        raiseBadDrawing();
    return AWide ? RawBytesToWide(bytes) : widenedBytes(bytes);
}

// Short data gives 0 rather than an error, so a truncated PNG ends up with a size of 0.
uint32_t bigEndian32(const QByteArray &AData, qsizetype AAt)
{
    if (AData.size() < AAt + 4)
        return 0;
    return (uint32_t(uint8_t(AData[AAt])) << 24) | (uint32_t(uint8_t(AData[AAt + 1])) << 16) |
           (uint32_t(uint8_t(AData[AAt + 2])) << 8) | uint32_t(uint8_t(AData[AAt + 3]));
}

// There is no bounds check; jpegFrameSize tests the size before each call.
uint16_t bigEndian16(const QByteArray &AData, qsizetype AAt)
{
    return uint16_t((uint8_t(AData[AAt]) << 8) | uint8_t(AData[AAt + 1]));
}

// C4, C8 and CC lie inside the range but are not frame headers: Huffman tables, a reserved marker
// and arithmetic-coding conditions.
bool isStartOfFrame(uint8_t AMarker)
{
    return AMarker >= 0xC0 && AMarker <= 0xCF && AMarker != 0xC4 && AMarker != 0xC8 && AMarker != 0xCC;
}

[[noreturn]] void raiseBadJpeg() { throw Exception(QStringLiteral("Invalid JPEG file format")); }

// The frame size of a JPEG file, found by walking its segments by their
// lengths: markers inside a segment (an Exif thumbnail, say) are never
// looked at.
void jpegFrameSize(const QByteArray &AData, int32_t &AWidth, int32_t &AHeight)
{
    qsizetype at = 2;  // after the start-of-image marker
    while (true) {
        if (at >= AData.size() || uint8_t(AData[at]) != 0xFF)
            raiseBadJpeg();
        while (at < AData.size() && uint8_t(AData[at]) == 0xFF)
            ++at;  // fill bytes
        if (at >= AData.size())
            raiseBadJpeg();
        const uint8_t marker = uint8_t(AData[at]);
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a segment
        if (marker == 0xD9 || marker == 0xDA)
            raiseBadJpeg();  // image end or scan data before any frame header
        if (at + 2 > AData.size())
            raiseBadJpeg();
        const uint16_t length = bigEndian16(AData, at);
        if (length < 2)
            raiseBadJpeg();
        if (isStartOfFrame(marker)) {
            // The part needed is length (2), precision (1), height (2) and width (2): at least 7
            // bytes, with the height at 3 and the width at 5.
            if (length < 7 || at + 7 > AData.size())
                raiseBadJpeg();
            AHeight = bigEndian16(AData, at + 3);
            AWidth = bigEndian16(AData, at + 5);
            return;
        }
        // The length counts its own two bytes, so this lands on the next marker. A length that
        // runs past the end is caught at the top of the loop.
        at += length;
    }
}

// The held form of picture file bytes and the picture's kind and size.
QByteArray readImageData(const QByteArray &AFile, int32_t &AType, int32_t &AWidth, int32_t &AHeight)
{
    // The result is the form WriteMSODataGlobal copies into a picture record, so the ten-byte
    // metafile marker and the 14-byte bitmap file header are cut off. ReadBSE holds both kinds
    // with those bytes in front.
    AType = DetectBLIPType(AFile.left(10));
    switch (AType) {
    case BLIP_EMF:
    case BLIP_WMF:
        // No size is read from a metafile; the caller gets a fixed 1 by 1.
        AWidth = 1;
        AHeight = 1;
        return AFile.mid(10);
    case BLIP_PNG:
        // The header chunk's data begins at 16: 8 bytes of signature, 4 of chunk length and 4 of
        // chunk name.
        AWidth = toInt(double(bigEndian32(AFile, 16)));
        AHeight = toInt(double(bigEndian32(AFile, 20)));
        return AFile;
    case BLIP_DIB: {
        // 26 bytes reach the end of a 32-bit height at offset 22, so the reads of both layouts
        // stay inside the data.
        if (AFile.size() < 26)
            throw Exception(QStringLiteral("Unsupported image file format"));
        const uint32_t headerSize = dwordAt(AFile, 14);
        if (headerSize == kCoreHeaderSize) {
            AWidth = wordAt(AFile, 18);
            AHeight = wordAt(AFile, 20);
        } else {
            AWidth = int32_t(dwordAt(AFile, 18));
            // A negative height is a top-down bitmap of that many rows.
            const int64_t height = int32_t(dwordAt(AFile, 22));
            // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart;
            // toInt turns that one into 0.
            AHeight = toInt(double(height < 0 ? -height : height));
            AWidth = AWidth < 0 ? toInt(-double(AWidth)) : AWidth;
        }
        return AFile.mid(14);
    }
    case BLIP_JPEG:
        jpegFrameSize(AFile, AWidth, AHeight);
        return AFile;
    default:
        throw Exception(QStringLiteral("Unsupported image file format"));
    }
}

// A picture is read this many bytes at a time: room is taken as its bytes
// come, never for the largest picture a sheet may hold.
constexpr qint64 PictureReadBlockBytes = qint64(64) << 10;

// The picture's bytes, refused by their first bytes when they are of no kind
// a sheet holds, and by their size when they are too many, before the rest is
// read. A device of known size has its room taken once, for what is left of
// it; a stream grows its room as its bytes come.
QByteArray readPictureFrom(QIODevice &ADevice)
{
    // peek leaves the bytes in the device, so the loop below still gets the picture from its first
    // byte.
    if (DetectBLIPType(ADevice.peek(10)) == 0)
        throw Exception(QStringLiteral("Unsupported image file format"));
    QByteArray bytes;
    if (!ADevice.isSequential()) {
        const qint64 left = ADevice.size() - ADevice.pos();
        if (left > MaxPictureBytes)
            RaisePictureTooLarge();
        bytes.reserve(std::max<qint64>(left, 0));
    }
    char block[PictureReadBlockBytes];
    for (qint64 got; (got = ADevice.read(block, sizeof block)) > 0;) {
        // Tested before each append, since a sequential device has no size to check beforehand and
        // a file can grow while it is read.
        if (bytes.size() + got > MaxPictureBytes)
            RaisePictureTooLarge();
        bytes.append(block, got);
    }
    return bytes;
}

QByteArray readWholeDevice(QIODevice &ADevice)
{
    if (!ADevice.isOpen() && !ADevice.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Stream read error"));
    // A random-access device is read from its start, wherever it stood; a sequential one can only
    // be read from where it is.
    if (!ADevice.isSequential())
        ADevice.seek(0);
    return readPictureFrom(ADevice);
}

QByteArray readPictureFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()));
    return readPictureFrom(file);
}

}  // namespace

void RaisePictureTooLarge()
{
    throw Exception(QStringLiteral("The picture is larger than %1 MB").arg(MaxPictureBytes >> 20));
}

// Column offsets count in 1/1024 of the column width: 512 in a 64-pixel column is 32 pixels.
int32_t ColumnAnchorOffsetToPx(int32_t AOffset, int32_t AColumnWidthPx)
{
    return toInt(roundHalfEven(double(AOffset) * double(AColumnWidthPx) / 1024.0));
}

// The reverse: 16 pixels of a 64-pixel column give 256. A width of 0 has no scale, so it gives 0
// instead of a division by zero.
int32_t ColumnPxToAnchorOffset(int32_t APx, int32_t AColumnWidthPx)
{
    if (AColumnWidthPx == 0)
        return 0;
    return toInt(roundHalfEven(double(APx) * 1024.0 / double(AColumnWidthPx)));
}

// Row offsets count in 1/256 of the row height, not 1/1024: 128 in a 20-pixel row is 10 pixels.
int32_t RowAnchorOffsetToPx(int32_t AOffset, int32_t ARowHeightPx)
{
    return toInt(roundHalfEven(double(AOffset) * double(ARowHeightPx) / 256.0));
}

int32_t RowPxToAnchorOffset(int32_t APx, int32_t ARowHeightPx)
{
    if (ARowHeightPx == 0)
        return 0;
    return toInt(roundHalfEven(double(APx) * 256.0 / double(ARowHeightPx)));
}

TMSOBLIP::TMSOBLIP() : FImageData(std::make_unique<TEasyStream>()) {}
TMSOBLIP::~TMSOBLIP() = default;

// --- Shape map

TMSOShapeMap::TMSOShapeMap() = default;
TMSOShapeMap::~TMSOShapeMap() = default;

// Numbers a shape within its sheet, replacing any ObjectID it had. Numbers start at 1 because 1024
// * (sheet + 1) itself goes to the sheet's group shape: the first shape of sheet 0 gets SPID 1025,
// the third of sheet 2 gets 3075. The map keeps bare pointers, so the shapes must outlive it.
void TMSOShapeMap::AddShape(TMSOShape *AShape)
{
    const int32_t sheet = AShape->SheetIndex;
    if (sheet < 0 || sheet > 0x3FFFFF)
        raiseBadDrawing();
    if (size_t(sheet) >= FSheetClusters.size())
        FSheetClusters.resize(size_t(sheet) + 1);
    // A null entry stands for a sheet without shapes. Resizing leaves such gaps, and the counting
    // methods pass over them.
    auto &cluster = FSheetClusters[size_t(sheet)];
    if (!cluster)
        cluster = std::make_unique<std::vector<TMSOShape *>>();
    cluster->push_back(AShape);
    const int32_t n = static_cast<int32_t>(cluster->size());
    AShape->ObjectID = n;
    AShape->SPID = 1024 * (sheet + 1) + n;
    FMaxSPID = std::max(FMaxSPID, AShape->SPID);
    FMaxSheetIndex = std::max(FMaxSheetIndex, sheet);
}

const std::vector<TMSOShape *> *TMSOShapeMap::GetSheetCluster(int32_t ASheetIndex) const
{
    if (ASheetIndex < 0 || size_t(ASheetIndex) >= FSheetClusters.size())
        return nullptr;
    return FSheetClusters[size_t(ASheetIndex)].get();
}

// AddShape numbers without gaps, so the count is enough: three shapes on sheet 0 give 1027. A
// sheet without shapes gives 0.
int32_t TMSOShapeMap::GetSheetMaxSPID(int32_t ASheetIndex) const
{
    const auto *cluster = GetSheetCluster(ASheetIndex);
    if (!cluster)
        return 0;
    return 1024 * (ASheetIndex + 1) + static_cast<int32_t>(cluster->size());
}

int32_t TMSOShapeMap::ClustersCount() const
{
    int32_t count = 0;
    for (const auto &cluster : FSheetClusters)
        if (cluster)
            ++count;
    return count;
}

int32_t TMSOShapeMap::ShapesCount() const
{
    int32_t count = 0;
    for (const auto &cluster : FSheetClusters)
        if (cluster)
            count += static_cast<int32_t>(cluster->size());
    return count;
}

// --- TMSOData

TMSOData::TMSOData() : FShapeMap(std::make_unique<TMSOShapeMap>()) {}
TMSOData::~TMSOData() = default;

TMSOBLIP *TMSOData::BLIP(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= BLIPCount())
        throw EListError(AIndex);
    return FBLIPs[size_t(AIndex)].get();
}

TMSOShape *TMSOData::Shape(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= ShapesCount())
        throw EListError(AIndex);
    return FShapes[size_t(AIndex)].get();
}

TMSOShape *TMSOData::LastShape() const { return FShapes.empty() ? nullptr : FShapes.back().get(); }

// The first dword holds the version in 4 bits, the instance in 12 and the record number in 16:
// 0xF00B0023 splits into 3, 2 and 0xF00B. FRecord is shared state that the record readers rely on
// until the next header is read.
void TMSOData::ReadRecordHeader(TEasyStream &AStream)
{
    uint32_t head = 0;
    AStream.ReadDWord(head);
    FRecord.Version = uint8_t(head & 0x0F);
    FRecord.Instance = uint16_t((head >> 4) & 0x0FFF);
    FRecord.FBT = uint16_t(head >> 16);
    FRecord.Length = 0;
    AStream.ReadDWord(FRecord.Length);
}

void TMSOData::AddMSODrawingGroupData(TEasyStream &AStream)
{
    // A header takes 8 bytes; a shorter rest ends the loop without an error.
    while (AStream.ReadableSize() > 7) {
        ReadRecordHeader(AStream);
        if (isContainer(FRecord.FBT))
            continue;
        if (qint64(FRecord.Length) > AStream.ReadableSize())
            raiseBadDrawing();
        if (FRecord.FBT == FBT_BSE)
            ReadBSE(AStream);
        else
            AStream.SkipBytes(FRecord.Length);
    }
}

// Adds an entry even for an empty picture, because shapes refer to pictures by position and a
// missing entry would shift the ids after it.
void TMSOData::ReadBSE(TEasyStream &AStream)
{
    const qint64 start = AStream.Position();
    const qint64 end = start + FRecord.Length;
    const int32_t type = FRecord.Instance & 0x0F;
    // The fixed part read below: 20 + 4 + 9 + 1 + 2 = 36 bytes, followed by the name.
    if (FRecord.Length < 36)
        raiseBadDrawing();
    AStream.SkipBytes(20);
    uint32_t size = 0;
    AStream.ReadDWord(size);
    AStream.SkipBytes(9);
    uint8_t nameLength = 0;
    AStream.ReadByte(nameLength);
    AStream.SkipBytes(2);
    AStream.SkipBytes(nameLength);
    // A name that runs past the record makes the right side negative, so it is refused here even
    // when the size is 0.
    if (qint64(size) > end - AStream.Position())
        raiseBadDrawing();

    auto blip = std::make_unique<TMSOBLIP>();
    blip->BLIPType = uint8_t(type);
    blip->IsEmpty = size == 0;
    if (size != 0) {
        qint64 skipped = blipPrefixSize(type);
        // A picture record whose instance is one above its kind's carries a
        // second 16-byte id before the data.
        if (skipped != 0 && size >= 8) {
            // Looks ahead at the inner record's first word, then goes back. A second id raises the
            // prefix from 25 to 41 bytes, or from 8 to 24 for a metafile.
            const qint64 at = AStream.Position();
            uint16_t verInstance = 0;
            AStream.ReadWord(verInstance);
            AStream.SetPosition(at);
            if ((verInstance >> 4) == blipInstance(type) + 1)
                skipped += 16;
        }
        if (qint64(size) < skipped)
            raiseBadDrawing();
        TEasyStream &held = blip->ImageData();
        // The record has no bitmap file header, so 3 + 11 = 14 bytes are put in its place for
        // bitmapFile to complete.
        if (type == BLIP_DIB) {
            held.WriteBytes(QByteArray("BMK", 3));
            held.WriteBytes(QByteArray(11, '\0'));
        } else if (type == BLIP_EMF || type == BLIP_WMF) {
            // Rebuilds the ten-byte marker that DetectBLIPType looks for and that the offsets in
            // metafileFile count on.
            held.WriteBytes(QByteArray(8, '\xFF'));
            held.WriteByte(uint8_t(type));
            held.WriteByte(0xFF);
        }
        if (type == BLIP_EMF || type == BLIP_WMF) {
            // The metafile held form keeps one id: drop a second one.
            AStream.SkipBytes(8);
            if (skipped > 8)
                AStream.SkipBytes(16);
        } else {
            AStream.SkipBytes(skipped);
        }
        QByteArray data;
        if (!AStream.ReadString(data, qint64(size) - skipped))
            raiseBadDrawing();
        held.WriteBytes(data);
        held.SetPosition(0);
    }
    FBLIPs.push_back(std::move(blip));
    AStream.SetPosition(end);
}

void TMSOData::AddMSODrawingData(TEasyStream &AStream, int32_t ASheetIndex)
{
    FCurrentSheetIndex = ASheetIndex;
    while (AStream.ReadableSize() > 7) {
        ReadRecordHeader(AStream);
        // A container's length is not held against the stream, because it may span further
        // MSODRAWING records of the sheet.
        if (isContainer(FRecord.FBT))
            continue;
        if (qint64(FRecord.Length) > AStream.ReadableSize())
            raiseBadDrawing();
        const qint64 end = AStream.Position() + FRecord.Length;
        switch (FRecord.FBT) {
        case FBT_Sp:
            ReadShapeRecord(AStream);
            break;
        case FBT_Opt:
            ReadShapeOptions(AStream);
            break;
        case FBT_ClientAnchor:
            ReadClientAnchor(AStream);
            break;
        default:
            break;
        }
        // Taken from the declared length, so the next header is found however many bytes the
        // reader above used.
        AStream.SetPosition(end);
    }
}

void TMSOData::ReadShapeRecord(TEasyStream &AStream)
{
    // Read only to move on: the SPID a shape is written with comes from AddShape.
    uint32_t spid = 0;
    AStream.ReadDWord(spid);
    std::unique_ptr<TMSOShape> shape;
    if (FRecord.Instance == kShapeTextBox)
        shape = std::make_unique<TMSOShapeComment>();
    else if (FRecord.Instance == kShapePictureFrame)
        shape = std::make_unique<TMSOShapeImage>();
    else
        shape = std::make_unique<TMSOShape>();
    shape->SheetIndex = FCurrentSheetIndex;
    // Stands for a shape that no OBJ record has confirmed yet. AddDescribesObjectData sets the
    // real id, and DeleteUnconfirmedShapes removes shapes still at -1.
    shape->ObjectID = -1;
    FShapes.push_back(std::move(shape));
    FCurrentSpIsParsed = true;
}

void TMSOData::ReadShapeOptions(TEasyStream &AStream)
{
    // The instance is the number of six-byte entries. Bytes belonging to complex properties come
    // after the whole array and are skipped by the caller.
    for (int i = 0; i < FRecord.Instance && AStream.ReadableSize() > 5; ++i) {
        uint16_t id = 0;
        uint32_t value = 0;
        AStream.ReadWord(id);
        AStream.ReadDWord(value);
        const bool isBlipId = (id & 0x4000) != 0;
        const bool isComplex = (id & 0x8000) != 0;
        TMSOShape *last = LastShape();
        // The id 0x4104 passes: 0x0104 with the picture flag 0x4000. With 0x8000 set the value
        // would be a byte length instead. An id too large for toInt becomes 0, which counts as no
        // picture.
        if ((id & 0x3FFF) == kPropPib && isBlipId && !isComplex && last && last->Kind() == mskImage)
            static_cast<TMSOShapeImage *>(last)->BLIPID = toInt(double(value));
    }
}

void TMSOData::ReadClientAnchor(TEasyStream &AStream)
{
    // A flag word and eight 16-bit values, in the order writeClientAnchor uses.
    if (FRecord.Length < 18 || AStream.ReadableSize() < 18)
        raiseBadDrawing();
    AStream.SkipBytes(2);
    uint16_t v[8] = {};
    for (auto &value : v)
        AStream.ReadWord(value);
    // An anchor that comes before the first shape record has no shape to go to and is ignored.
    if (!FCurrentSpIsParsed)
        return;
    TMSOShape *last = LastShape();
    if (!last)
        raiseBadDrawing();
    last->Anchor = TMSOClientAnchor{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

void TMSOData::AddDescribesObjectData(TEasyStream &AStream, int32_t ASheetIndex)
{
    Q_UNUSED(ASheetIndex);
    TObjRecord obj;
    obj.Read(AStream);
    // The OBJ record follows the shape it describes, so the last shape takes the id. FLastMSOOBJ
    // is set for other kinds too, which lets AddTextObjectData tell a comment's text from that of
    // other objects.
    for (const TObjRecord::TCommon &common : obj.Commons) {
        TMSOShape *last = LastShape();
        if ((common.ObjectType == kObjNote || common.ObjectType == kObjPicture) && last)
            last->ObjectID = common.ObjectId;
        FLastMSOOBJ = common.ObjectType;
    }
    if (obj.CutShort)
        raiseBadDrawing();
}

void TMSOData::AddTextObjectData(TEasyStream &AStream, int32_t ASheetIndex, int32_t AContinueNumber)
{
    Q_UNUSED(ASheetIndex);
    // Only text after a comment's OBJ record is kept. Number 1 brings the characters and number 2
    // the formatting runs.
    if (FLastMSOOBJ != kObjNote || AContinueNumber == 0)
        return;
    TMSOShape *last = LastShape();
    if (!last || last->Kind() != mskComment)
        raiseBadDrawing();
    auto *comment = static_cast<TMSOShapeComment *>(last);
    if (AContinueNumber == 1) {
        uint8_t flag = 0;
        AStream.ReadByte(flag);
        const qint64 left = AStream.ReadableSize();
        // Wide text needs an even number of bytes: of 7 bytes left, 6 are read, giving three
        // characters.
        comment->Text = readText(AStream, flag != 0 ? left - left % 2 : left, flag != 0);
    } else if (AContinueNumber == 2) {
        QByteArray runs;
        AStream.ReadString(runs, AStream.ReadableSize());
        comment->RichFormat = runs;
    }
}

void TMSOData::AddCommentData(TEasyStream &AStream, int32_t ASheetIndex)
{
    TNoteRecord note;
    note.Read(AStream);
    if (!note.Whole)
        raiseBadDrawing();
    // The NOTE record names its comment by object id alone, so the sheet's OBJ records must have
    // been read before it.
    TMSOShape *shape = FindShape(ASheetIndex, note.ObjectId);
    if (!shape || shape->Kind() != mskComment)
        raiseBadDrawing();
    auto *comment = static_cast<TMSOShapeComment *>(shape);
    comment->Author = note.Author;
    comment->LinkedToRow = note.Row;
    comment->LinkedToColumn = note.Column;
    comment->SheetIndex = ASheetIndex;
}

// Object ids may repeat from sheet to sheet, as AddShape's do, so both values have to match.
TMSOShape *TMSOData::FindShape(int32_t ASheetIndex, int32_t AObjectID) const
{
    for (const auto &shape : FShapes)
        if (shape->SheetIndex == ASheetIndex && shape->ObjectID == AObjectID)
            return shape.get();
    return nullptr;
}

// Belongs at the end of reading: with the OBJ records or the pictures still to come, shapes in use
// would be dropped. It frees shapes that a shape map may point to, so PrepareWriteMSOData has to
// run after it.
void TMSOData::DeleteUnconfirmedShapes()
{
    // Goes from the back, so an erase moves only entries already visited.
    for (auto i = FShapes.size(); i-- > 0;) {
        const TMSOShape *shape = FShapes[i].get();
        bool drop = shape->Kind() == mskPlain || shape->ObjectID == -1;
        if (!drop && shape->Kind() == mskImage) {
            // Ids read from records count from 1: id 1 is FBLIPs[0], and 0 means no picture.
            const int32_t id = static_cast<const TMSOShapeImage *>(shape)->BLIPID;
            drop = id < 1 || id > BLIPCount() || FBLIPs[size_t(id - 1)]->IsEmpty;
        }
        if (drop)
            FShapes.erase(FShapes.begin() + qsizetype(i));
    }
}

// --- Writing

void TMSOData::AddBLIPData(const QString &AFileName, QIODevice *AImageData, int32_t &ABLIPID,
                           int32_t &AOriginalWidthPx, int32_t &AOriginalHeightPx)
{
    ABLIPID = -1;
    AOriginalWidthPx = 0;
    AOriginalHeightPx = 0;
    QByteArray file;
    if (!AFileName.isEmpty())
        file = readPictureFile(AFileName);
    else if (AImageData)
        file = readWholeDevice(*AImageData);
    int32_t type = 0, width = 0, height = 0;
    // With neither a name nor a device the bytes are empty, and this raises as for an unknown
    // format.
    const QByteArray held = readImageData(file, type, width, height);

    for (size_t i = 0; i < FBLIPs.size(); ++i) {
        const TMSOBLIP &stored = *FBLIPs[i];
        // A named file is matched by its name alone, data from a device by its held bytes. The
        // input has been read by now, so a missing file raises even when its name is already
        // stored.
        const bool same = !AFileName.isEmpty() ? stored.FileName == AFileName : stored.ImageData().Bytes() == held;
        if (same) {
            ABLIPID = static_cast<int32_t>(i);
            AOriginalWidthPx = stored.OriginalWidthPx;
            AOriginalHeightPx = stored.OriginalHeightPx;
            return;
        }
    }
    auto blip = std::make_unique<TMSOBLIP>();
    blip->BLIPType = uint8_t(type);
    blip->FileName = AFileName;
    blip->OriginalWidthPx = width;
    blip->OriginalHeightPx = height;
    blip->ImageData().WriteBytes(held);
    blip->ImageData().SetPosition(0);
    // Taken before the push_back below, so it is the 0-based position the picture gets there.
    blip->BLIPID = BLIPCount();
    ABLIPID = blip->BLIPID;
    AOriginalWidthPx = width;
    AOriginalHeightPx = height;
    FBLIPs.push_back(std::move(blip));
}

void TMSOData::AddShapeImage(int32_t ASheetIndex, int32_t ABLIPID, int32_t AColumnFrom, int32_t AColumnFromAddition,
                             int32_t ARowFrom, int32_t ARowFromAddition, int32_t AColumnTo,
                             int32_t AColumnToAddition, int32_t ARowTo, int32_t ARowToAddition)
{
    if (ABLIPID < 0 || ABLIPID >= BLIPCount() || ASheetIndex < 0)
        raiseBadDrawing();
    auto shape = std::make_unique<TMSOShapeImage>();
    shape->SheetIndex = ASheetIndex;
    shape->BLIPID = ABLIPID;
    shape->Anchor = TMSOClientAnchor{AColumnFrom, AColumnFromAddition, ARowFrom,  ARowFromAddition,
                                     AColumnTo,   AColumnToAddition,   ARowTo,    ARowToAddition};
    // WriteMSODataGlobal writes this count into the picture's store entry.
    FBLIPs[size_t(ABLIPID)]->RefCount += 1;
    FShapes.push_back(std::move(shape));
}

void TMSOData::AddShapeComment(int32_t ASheetIndex, int32_t ALinkedToRow, int32_t ALinkedToColumn,
                               const QString &AText, const QString &AAuthor, const QByteArray &ARichFormat,
                               int32_t AColumnFrom, int32_t AColumnFromAddition, int32_t ARowFrom,
                               int32_t ARowFromAddition, int32_t AColumnTo, int32_t AColumnToAddition,
                               int32_t ARowTo, int32_t ARowToAddition)
{
    if (ASheetIndex < 0)
        raiseBadDrawing();
    auto shape = std::make_unique<TMSOShapeComment>();
    shape->SheetIndex = ASheetIndex;
    shape->LinkedToRow = ALinkedToRow;
    shape->LinkedToColumn = ALinkedToColumn;
    shape->Text = AText;
    shape->Author = AAuthor;
    shape->RichFormat = ARichFormat;
    shape->Anchor = TMSOClientAnchor{AColumnFrom, AColumnFromAddition, ARowFrom,  ARowFromAddition,
                                     AColumnTo,   AColumnToAddition,   ARowTo,    ARowToAddition};
    FShapes.push_back(std::move(shape));
}

// Must run after the last change to the shapes and before either write method. The new map
// restarts the numbers at 1 on each sheet; adding to the old one would enter the shapes twice.
void TMSOData::PrepareWriteMSOData()
{
    FShapeMap = std::make_unique<TMSOShapeMap>();
    for (const auto &shape : FShapes)
        FShapeMap->AddShape(shape.get());
}

void TMSOData::WriteMSODataGlobal(TEasyStream &AStream)
{
    // Without shapes nothing is written, even if pictures were added.
    if (FShapes.empty())
        return;
    const qint64 dgg = AStream.Position();
    writeHeader(AStream, 0x000F, FBT_DggContainer, 0);

    const int32_t clusters = FShapeMap->ClustersCount();
    // Four dwords, then two for each sheet that has shapes: two such sheets give 16 + 8 * 2 = 32.
    writeHeader(AStream, 0x0000, FBT_Dgg, uint32_t(16 + 8 * clusters));
    AStream.WriteDWord(uint32_t(FShapeMap->MaxSPID()));
    AStream.WriteDWord(uint32_t(clusters + 1));
    // Each sheet counts one more for its group shape, which is not in the map: sheets with 3
    // shapes and 1 shape give 6.
    AStream.WriteDWord(uint32_t(FShapeMap->ShapesCount() + clusters));
    AStream.WriteDWord(1);
    for (int32_t s = 0; s <= FShapeMap->MaxSheetIndex(); ++s) {
        const auto *cluster = FShapeMap->GetSheetCluster(s);
        if (!cluster)
            continue;
        AStream.WriteDWord(uint32_t(s + 1));
        AStream.WriteDWord(uint32_t(cluster->size() + 1));
    }

    if (!FBLIPs.empty()) {
        const qint64 store = AStream.Position();
        writeHeader(AStream, uint16_t(16 * BLIPCount() + 0x0F), FBT_BstoreContainer, 0);
        for (const auto &blip : FBLIPs) {
            const int32_t t = blip->BLIPType;
            const QByteArray &data = blip->ImageData().Bytes();
            const bool metafile = t == BLIP_EMF || t == BLIP_WMF;
            // The inner picture record with its header: 1000 bytes of PNG give 1025. The store
            // entry around it is then 36 + 1025 = 1061 long, and the inner header states 1017.
            const uint32_t size = uint32_t(data.size() + (metafile ? 8 : 25));
            writeHeader(AStream, uint16_t(16 * t + 2), FBT_BSE, 36 + size);
            AStream.WriteByte(uint8_t(t));
            AStream.WriteByte(uint8_t(t));
            AStream.WriteBytes(QByteArray(16, '\0'));
            AStream.WriteWord(0x00FF);
            AStream.WriteDWord(size);
            AStream.WriteDWord(uint32_t(blip->RefCount));
            AStream.WriteDWord(0);
            AStream.WriteDWord(0);
            // The numbers of blipInstance moved over a version of 0, so 0x46A becomes 0x46A0. They
            // are the single-id values and so match the one id written.
            uint16_t word = 0;
            switch (t) {
            case BLIP_EMF: word = 0x3D40; break;
            case BLIP_WMF: word = 0x2160; break;
            case BLIP_JPEG: word = 0x46A0; break;
            case BLIP_PNG: word = 0x6E00; break;
            case BLIP_DIB: word = 0x7A80; break;
            default: break;
            }
            writeHeader(AStream, word, uint16_t(FBT_BlipFirst + t), size - 8);
            // Metafile data already begins with its 16-byte id; the other kinds get a zero id and
            // one more byte here.
            if (!metafile) {
                AStream.WriteBytes(QByteArray(16, '\0'));
                AStream.WriteByte(0xFF);
            }
            AStream.WriteBytes(data);
        }
        closeContainer(AStream, store);
    }

    writeHeader(AStream, 0x0033, FBT_Opt, 18);
    writeProperty(AStream, 0x00BF, 0x00080008);
    writeProperty(AStream, 0x0181, 0x08000041);
    writeProperty(AStream, 0x01C0, 0x08000040);

    writeHeader(AStream, 0x0040, FBT_SplitMenuColors, 16);
    AStream.WriteDWord(0x0800000D);
    AStream.WriteDWord(0x0800000C);
    AStream.WriteDWord(0x08000017);
    AStream.WriteDWord(0x100000F7);
    // Closed last, so the length takes in the pictures, the properties and the colours.
    closeContainer(AStream, dgg);
}

namespace {

// A record on its way out: its body, under the number the body's type
// carries.
struct TBIFFOut {
    // Not explicit, so a record can be pushed straight onto a TSheetRecords. Its body is built at
    // that moment, and later changes to the record do not reach it.
    template <class TRecord>
    TBIFFOut(const TRecord &ARecord) : RecNum(TRecord::kRecordId), Body(ARecord.Write())
    {
    }
    uint16_t RecNum;
    QByteArray Body;
};
using TMsoDrawingRecord = TBuiltRecord<rtMSODRAWING>;

void writeClientAnchor(TEasyStream &AStream, const TMSOClientAnchor &A)
{
    writeHeader(AStream, 0x0000, FBT_ClientAnchor, 18);
    AStream.WriteWord(2);
    for (int32_t v : {A.ColumnFrom, A.ColumnFromAddition, A.RowFrom, A.RowFromAddition, A.ColumnTo,
                      A.ColumnToAddition, A.RowTo, A.RowToAddition})
        AStream.WriteWord(uint16_t(v));
}

TObjRecord objRecord(int32_t AObjectType, int32_t AObjectID, uint16_t AFlags, const QByteArray &AMore)
{
    TObjRecord obj;
    obj.Commons.append({uint16_t(AObjectType), uint16_t(AObjectID), AFlags});
    obj.Others = AMore;
    return obj;
}

// The records of a sheet's drawing, in their order.
using TSheetRecords = std::vector<TBIFFOut>;

// What the sheet's first MSODRAWING record opens with: the drawing
// container, the drawing record and the shape-group container with the
// group's own shape. The two containers' lengths are filled in at the end.
void writeDrawingHead(TEasyStream &ADrawing, int32_t ASheetIndex, size_t AShapeCount, int32_t AMaxSPID)
{
    // The head comes to 8 + 16 + 8 + 48 = 80 bytes. The shape count includes the group shape,
    // whose id is the one AddShape leaves free.
    writeHeader(ADrawing, 0x000F, FBT_DgContainer, 0);
    writeHeader(ADrawing, uint16_t(16 * (ASheetIndex + 1)), FBT_Dg, 8);
    ADrawing.WriteDWord(uint32_t(AShapeCount + 1));
    ADrawing.WriteDWord(uint32_t(AMaxSPID));
    writeHeader(ADrawing, 0x000F, FBT_SpgrContainer, 0);
    writeHeader(ADrawing, 0x000F, FBT_SpContainer, 40);
    writeHeader(ADrawing, 0x0001, FBT_Spgr, 16);
    ADrawing.WriteBytes(QByteArray(16, '\0'));
    writeHeader(ADrawing, 0x0002, FBT_Sp, 8);
    ADrawing.WriteDWord(uint32_t(1024 * (ASheetIndex + 1)));
    ADrawing.WriteDWord(5);
}

// A picture: its shape container, named after the picture's file, and
// its OBJ record.
void appendImageShape(TEasyStream &ADrawing, const TMSOShapeImage &AImage, const QString &AFileName,
                      TSheetRecords &ARecords)
{
    // UTF-16 with a two-byte terminator that n counts, so an empty name still takes 2 bytes.
    const QByteArray name = WideToRawBytes(AFileName) + QByteArray(2, '\0');
    const uint32_t n = uint32_t(name.size());
    // Shape record 16, properties, anchor 26, client data header 8. For the name a.png n is 12,
    // and the length is 16 + 32 + 26 + 8 = 82.
    writeHeader(ADrawing, 0x000F, FBT_SpContainer, 16 + (8 + 12 + n) + 26 + 8);
    // 0x04B2 is shape kind 75 with version 2; ReadShapeRecord recognises a picture by it.
    writeHeader(ADrawing, 0x04B2, FBT_Sp, 8);
    ADrawing.WriteDWord(uint32_t(AImage.SPID));
    ADrawing.WriteDWord(0x0A00);
    writeHeader(ADrawing, 0x0023, FBT_Opt, 12 + n);
    // From the 0-based position in memory to the 1-based id of the file.
    writeProperty(ADrawing, 0x4104, uint32_t(AImage.BLIPID + 1));
    // 0x8000 marks a complex property: the value is a byte length, and the bytes follow the last
    // property.
    writeProperty(ADrawing, 0xC105, n);
    ADrawing.WriteBytes(name);
    writeClientAnchor(ADrawing, AImage.Anchor);
    writeHeader(ADrawing, 0x0000, FBT_ClientData, 0);
    // The bytes end with an empty client data header, and the OBJ record supplies what belongs
    // there, so it has to come directly after this record.
    ARecords.push_back(TMsoDrawingRecord{ADrawing.Bytes()});
    TEasyStream more;
    more.WriteWord(TObjRecord::ftCf);
    more.WriteWord(2);
    more.WriteWord(0xFFFF);
    more.WriteWord(TObjRecord::ftPioGrbit);
    more.WriteWord(2);
    more.WriteWord(0x0001);
    ARecords.push_back(objRecord(kObjPicture, AImage.ObjectID, 0x6011, more.Bytes()));
}

// A comment's shape container, its OBJ record and its text box.
void appendCommentShape(TEasyStream &ADrawing, const TMSOShapeComment &AComment, TSheetRecords &ARecords)
{
    // 16 + 62 + 26 + 8 make 112; the other 8 are the text box header, which goes out in an
    // MSODRAWING record of its own after the OBJ record.
    writeHeader(ADrawing, 0x000F, FBT_SpContainer, 120);
    writeHeader(ADrawing, 0x0CA2, FBT_Sp, 8);
    ADrawing.WriteDWord(uint32_t(AComment.SPID));
    ADrawing.WriteDWord(0x0A00);
    writeHeader(ADrawing, 0x0093, FBT_Opt, 54);
    writeProperty(ADrawing, 0x0080, 0x00ED1AE8);
    writeProperty(ADrawing, 0x00BF, 0x00080008);
    writeProperty(ADrawing, 0x0158, 0);
    writeProperty(ADrawing, 0x0181, 0x08000050);
    writeProperty(ADrawing, 0x0183, 0x08000050);
    writeProperty(ADrawing, 0x01BF, 0x00110010);
    writeProperty(ADrawing, 0x0201, 0);
    writeProperty(ADrawing, 0x023F, 0x00030003);
    writeProperty(ADrawing, 0x03BF, 0x000A0002);
    writeClientAnchor(ADrawing, AComment.Anchor);
    writeHeader(ADrawing, 0x0000, FBT_ClientData, 0);
    ARecords.push_back(TMsoDrawingRecord{ADrawing.Bytes()});
    static const char kNoteData[22] = {'\x38', '\x98', '\xEB', '\x79', '\x19', '\x2D', '\x92', '\x42',
                                       '\xBE', '\x49', '\x77', '\x64', '\xE2', '\xC4', '\x18', '\xED',
                                       '\x00', '\x00', '\x10', '\x00', '\x00', '\x00'};
    TEasyStream more;
    more.WriteWord(TObjRecord::ftNts);
    more.WriteWord(22);
    more.WriteBytes(kNoteData, 22);
    ARecords.push_back(objRecord(kObjNote, AComment.ObjectID, 0x4011, more.Bytes()));
    TEasyStream textbox;
    writeHeader(textbox, 0x0000, FBT_ClientTextbox, 0);
    ARecords.push_back(TMsoDrawingRecord{textbox.Bytes()});
}

// The formatting runs of a comment text that has none of its own: the
// format wants at least the opening and the closing run.
QByteArray defaultCommentRuns(qsizetype ATextSize)
{
    // Two runs of eight bytes, one at character 0 and one at the end of the text.
    TEasyStream runs;
    runs.WriteWord(0);
    runs.WriteWord(0);
    runs.WriteDWord(0);
    runs.WriteWord(uint16_t(ATextSize));
    runs.WriteWord(0);
    runs.WriteDWord(0);
    return runs.Bytes();
}

// The comment's TXO record, then its text and its runs in CONTINUE records
// of at most the format's body size, each text record opening with its 01
// (UTF-16) byte; a comment without text has neither text nor runs.
void appendCommentText(const TMSOShapeComment &AComment, TSheetRecords &ARecords)
{
    const QString &text = AComment.Text;
    // Runs without text are dropped, so an empty comment has both sizes 0 and no CONTINUE record
    // after its TXO.
    QByteArray runs = text.isEmpty() ? QByteArray() : AComment.RichFormat;
    if (!text.isEmpty() && runs.isEmpty())
        runs = defaultCommentRuns(text.size());
    TTxoRecord txo;
    txo.Options = TTxoRecord::kCommentOptions;
    txo.CharCount = uint16_t(text.size());
    txo.RunsSize = uint16_t(runs.size());
    ARecords.push_back(txo);
    // One byte of each body is the leading flag, so 4111 characters fit: a text of 5000 goes out
    // as 4111 and 889.
    constexpr qsizetype kCharsPerRecord = (kMaxBIFFBody - 1) / 2;
    for (qsizetype at = 0; at < text.size(); at += kCharsPerRecord)
        ARecords.push_back(TContinueRecord{QByteArray(1, '\x01') + WideToRawBytes(text.mid(at, kCharsPerRecord))});
    for (qsizetype at = 0; at < runs.size(); at += kMaxBIFFBody)
        ARecords.push_back(TContinueRecord{runs.mid(at, kMaxBIFFBody)});
}

TBIFFOut noteRecord(const TMSOShapeComment &AComment)
{
    TNoteRecord note;
    note.Row = uint16_t(AComment.LinkedToRow);
    note.Column = uint16_t(AComment.LinkedToColumn);
    note.ObjectId = uint16_t(AComment.ObjectID);
    note.Author = AComment.Author;
    return note;
}

// The drawing and shape-group containers span every MSODRAWING record of
// the sheet. The first record opens with the drawing container (8 bytes),
// the drawing record (16) and the shape-group container header (8).
void closeDrawingContainers(TSheetRecords &ARecords)
{
    // Only MSODRAWING bodies count; the OBJ, TXO and CONTINUE records between them are not part of
    // the containers.
    qint64 drawingBytes = 0;
    for (const auto &record : ARecords)
        if (record.RecNum == rtMSODRAWING)
            drawingBytes += record.Body.size();
    // The first record must be the one writeDrawingHead opened, because its bytes are patched at
    // fixed offsets.
    QByteArray &head = ARecords.front().Body;
    // A single picture named a.png makes 80 + 90 = 170 bytes: 162 for the drawing container and
    // 138 for the shape group.
    const uint32_t dgLength = uint32_t(drawingBytes - 8);
    const uint32_t spgrLength = uint32_t(drawingBytes - 8 - 16 - 8);
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = char((dgLength >> (8 * i)) & 0xFF);
        head[8 + 16 + 4 + i] = char((spgrLength >> (8 * i)) & 0xFF);
    }
}

void writeSheetRecords(TBIFFStream &AStream, const TSheetRecords &ARecords)
{
    for (const auto &record : ARecords) {
        // Comment text and runs arrive already split. Any other body over the limit, such as a
        // drawing with a very long file name, raises here, after the records before it have been
        // written.
        if (record.Body.size() > kMaxBIFFBody)
            raiseBadDrawing();
        // The stream's own record is used again for each body, so its data is cleared first.
        TBIFFRecord *out = AStream.BIFFRecord();
        out->RecNum = record.RecNum;
        out->Data().Clear();
        out->Data().WriteBytes(record.Body);
        out->Size = uint32_t(record.Body.size());
        AStream.WriteBIFFRecord();
    }
}

}  // namespace

void TMSOData::WriteMSODataSheet(TBIFFStream &AStream, int32_t ASheetIndex)
{
    // Relies on the map PrepareWriteMSOData built; a sheet without shapes writes nothing.
    const auto *cluster = FShapeMap->GetSheetCluster(ASheetIndex);
    if (!cluster)
        return;
    TSheetRecords records;
    TSheetRecords notes;
    bool first = true;
    for (TMSOShape *shape : *cluster) {
        if (shape->Kind() == mskPlain)
            continue;
        TEasyStream drawing;
        // The head goes in front of the first shape really written, which puts it in
        // records.front(), where closeDrawingContainers patches it.
        if (first) {
            first = false;
            writeDrawingHead(drawing, ASheetIndex, cluster->size(), FShapeMap->GetSheetMaxSPID(ASheetIndex));
        }
        if (shape->Kind() == mskImage) {
            const auto *image = static_cast<const TMSOShapeImage *>(shape);
            const QString fileName = image->BLIPID >= 0 && image->BLIPID < BLIPCount()
                                         ? FBLIPs[size_t(image->BLIPID)]->FileName
                                         : QString();
            appendImageShape(drawing, *image, fileName, records);
        } else {
            const auto *comment = static_cast<const TMSOShapeComment *>(shape);
            appendCommentShape(drawing, *comment, records);
            appendCommentText(*comment, records);
            // Kept apart, so that the NOTE records follow all drawing records of the sheet.
            notes.push_back(noteRecord(*comment));
        }
    }
    // A sheet with only plain shapes gets here without records, and closeDrawingContainers needs
    // at least one.
    if (records.empty())
        return;
    closeDrawingContainers(records);
    writeSheetRecords(AStream, records);
    writeSheetRecords(AStream, notes);
}
