// Drawing records both ways: ids, the picture store, picture sizes, the
// records written for pictures and comments and the same records read back
// by the workbook reader into sheet pictures and cell comments.

#include "spreadsheet/XLSMsoDraw.h"

#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSCellComment.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWorkbook.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <functional>

namespace {

// Low byte first, as in the record formats; 0x0102 gives 02 01. le32() applies the same order to
// its halves.
QByteArray le16(uint16_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }
QByteArray le32(uint32_t v) { return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16)); }
// JPEG segments store their numbers high byte first, unlike the records.
QByteArray be16(uint16_t v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }

// QImage leaves new pixels uninitialised, so the fill is what makes the encoded bytes repeatable.
QByteArray imageBytes(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// A JPEG segment: marker, big-endian length (including itself), data.
QByteArray segment(uint8_t marker, const QByteArray &data)
{
    return QByteArray(1, '\xFF') + char(marker) + be16(uint16_t(data.size() + 2)) + data;
}

// A baseline frame header gives the sample precision, then the height before the width, then one
// colour component. Swapping the two would make the size checks below fail.
QByteArray frameHeader(uint16_t width, uint16_t height)
{
    return segment(0xC0, QByteArray(1, 8) + be16(height) + be16(width) + QByteArray("\x01\x01\x11\x00", 4));
}

// The length is passed because the data contains zero bytes, at which a plain C string would end.
QByteArray jfif() { return segment(0xE0, QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)); }

// Takes the route without a file name, where the bytes come from a device. id, width and height
// are results. The buffer ends with this call, so the store must have its own copy by then.
void addBLIP(TMSOData &data, const QByteArray &bytes, int32_t &id, int32_t &width, int32_t &height)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    data.AddBLIPData(QString(), &buffer, id, width, height);
}

// Returns the message of the error, or an empty string if the picture was accepted. It catches the
// base class Exception, and a new store for each call keeps the cases apart.
QString addBLIPError(const QByteArray &bytes)
{
    TMSOData data;
    int32_t id = 0, w = 0, h = 0;
    try {
        addBLIP(data, bytes, id, w, h);
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

TEST(MSOAnchors, OffsetsAndPixelsRoundHalvesToEven)
{
    struct Case {
        int32_t (*f)(int32_t, int32_t);
        int32_t a, b, expected;
    } cases[] = {
        {ColumnPxToAnchorOffset, 32, 64, 512}, {RowPxToAnchorOffset, 10, 0, 0},
        {ColumnPxToAnchorOffset, 5, 0, 0},     {ColumnAnchorOffsetToPx, 512, 64, 32},
        {ColumnAnchorOffsetToPx, 1, 512, 0},   {ColumnAnchorOffsetToPx, 3, 512, 2},
        {RowAnchorOffsetToPx, 128, 17, 8},     {RowAnchorOffsetToPx, 384, 17, 26},
        {RowPxToAnchorOffset, 17, 17, 256},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.f(c.a, c.b), c.expected) << c.a << " " << c.b;
}

// Shape ids start at 1024 * (sheet + 1) + 1, so sheet 0 has 1025 and 1026 and sheet 2 has 3073.
// Object ids start again at 1 on each sheet. Sheet 1 has no shapes, so it gets no cluster and its
// highest id is 0.
TEST(MSOShapeMap, ShapesGetIdsPerSheetAndTheDrawingGroupListsTheClusters)
{
    TMSOData data;
    int32_t id = 0, w = 0, h = 0;
    addBLIP(data, imageBytes(4, 3, "PNG"), id, w, h);
    // After sheet and picture id come the two corners, each as column, column offset, row, row
    // offset.
    data.AddShapeImage(0, id, 0, 0, 0, 0, 1, 0, 1, 0);
    data.AddShapeImage(0, id, 2, 0, 2, 0, 3, 0, 3, 0);
    // The sheet is followed by the row and column of the commented cell, then text, author, format
    // runs and the two corners as for a picture.
    data.AddShapeComment(2, 1, 1, QStringLiteral("t"), QStringLiteral("a"), QByteArray(), 2, 0, 0, 0, 4, 0, 4, 0);
    // Comes after the last shape is added and before ids are checked or records written; the tests
    // that write drawings keep this order.
    data.PrepareWriteMSOData();
    EXPECT_EQ(data.Shape(0)->SPID, 1025);
    EXPECT_EQ(data.Shape(1)->SPID, 1026);
    EXPECT_EQ(data.Shape(2)->SPID, 3073);
    EXPECT_EQ(data.Shape(0)->ObjectID, 1);
    EXPECT_EQ(data.Shape(1)->ObjectID, 2);
    EXPECT_EQ(data.Shape(2)->ObjectID, 1);
    EXPECT_EQ(data.ShapeMap().MaxSPID(), 3073);
    EXPECT_EQ(data.ShapeMap().ClustersCount(), 2);
    EXPECT_EQ(data.ShapeMap().GetSheetMaxSPID(2), 3073);
    EXPECT_EQ(data.ShapeMap().GetSheetMaxSPID(1), 0);
    // One stored picture used by two shapes.
    EXPECT_EQ(data.BLIP(0)->RefCount, 2);

    TEasyStream global;
    data.WriteMSODataGlobal(global);
    const QByteArray bytes = global.Bytes();
    // Container header, then the drawing-group record.
    EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x0F\x00\x00\xF0", 4));
    // A record's length leaves out its own 8-byte header.
    EXPECT_EQ(bytes.mid(4, 4), le32(uint32_t(bytes.size() - 8)));
    // The drawing-group record has 16 fixed bytes and 8 for each of the two clusters.
    EXPECT_EQ(bytes.mid(8, 8), QByteArray("\x00\x00\x06\xF0", 4) + le32(16 + 16));
    // The highest id comes first, then the number of clusters plus one, 2 + 1 = 3. The 5 is the
    // sum of the two cluster counts. Each cluster is a pair of the sheet counted from 1 and its
    // shapes plus one: (1, 3) for two shapes on sheet 0 and (3, 2) for one on sheet 2.
    EXPECT_EQ(bytes.mid(16, 32), le32(3073) + le32(3) + le32(5) + le32(1) + le32(1) + le32(3) + le32(3) + le32(2));
    // The split-menu colours close it.
    EXPECT_EQ(bytes.right(24), QByteArray("\x40\x00\x1E\xF1", 4) + le32(16) + le32(0x0800000D) + le32(0x0800000C) +
                                   le32(0x08000017) + le32(0x100000F7));
}

TEST(MSOPictureStore, EqualPicturesAreStoredOnce)
{
    testsupport::ScratchDir dir;
    const QByteArray png = imageBytes(300, 200, "PNG");
    const QString path = dir.write(QStringLiteral("p.png"), png);
    TMSOData data;
    // Start values that no picture can have, so the checks for 0 prove that both calls set the id.
    int32_t id1 = -5, id2 = -5, w = 0, h = 0;
    data.AddBLIPData(path, nullptr, id1, w, h);
    data.AddBLIPData(path, nullptr, id2, w, h);
    EXPECT_EQ(id1, 0);
    EXPECT_EQ(id2, 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    // Two adds and two shapes give a count of 2, and so did one add with two shapes in the test
    // above: RefCount follows the shapes, not the calls of AddBLIPData().
    data.AddShapeImage(0, id1, 0, 0, 0, 0, 1, 0, 1, 0);
    data.AddShapeImage(0, id2, 0, 0, 0, 0, 1, 0, 1, 0);
    ASSERT_EQ(data.BLIPCount(), 1);
    EXPECT_EQ(data.BLIP(0)->RefCount, 2);
    EXPECT_EQ(data.BLIP(0)->FileName, path);

    // Without a name the held bytes are compared, also with pictures that
    // came from a file.
    const QByteArray other = imageBytes(3, 2, "PNG");
    addBLIP(data, other, id1, w, h);
    addBLIP(data, other, id2, w, h);
    EXPECT_EQ(id1, 1);
    EXPECT_EQ(id2, 1);
    // The same bytes as the picture from the file, now without a name, must lead back to id 0.
    addBLIP(data, png, id2, w, h);
    EXPECT_EQ(id2, 0);
    EXPECT_EQ(data.BLIPCount(), 2);
}

TEST(MSOPictureStore, PictureSizesComeFromTheirHeaders)
{
    const QByteArray jpeg = imageBytes(300, 200, "JPG");
    // The two start bytes, the marker and the length fill the first 6 bytes. This makes sure the
    // encoder wrote a JFIF segment before the size is tested.
    ASSERT_EQ(jpeg.mid(6, 4), QByteArray("JFIF"));
    QByteArray bmp = imageBytes(30, 20, "BMP");
    QByteArray topDown = bmp;
    // Offset 22 is the height: 14 bytes of file header plus 8 into the info header. A negative
    // height means that rows run from top to bottom; the size reported must still be 20.
    topDown.replace(22, 4, le32(uint32_t(-20)));
    const QByteArray soi("\xFF\xD8", 2);
    // A huffman table before the frame header; and an Exif segment holding a
    // thumbnail whose own frame header says 16 x 8.
    const QByteArray tableFirst = soi + jfif() + segment(0xC4, QByteArray(20, '\x01')) + frameHeader(640, 480) +
                                  QByteArray("\xFF\xD9", 2);
    // A complete small JPEG inside the Exif segment. Searching the bytes for a frame marker would
    // find 16 x 8, so the reader has to step over segments by their length.
    const QByteArray thumbnail = soi + frameHeader(16, 8) + QByteArray("\xFF\xD9", 2);
    const QByteArray exif = soi + segment(0xE1, QByteArray("Exif\0\0", 6) + thumbnail) + frameHeader(1024, 768) +
                            QByteArray("\xFF\xD9", 2);
    struct Case {
        const char *name;
        QByteArray bytes;
        int32_t width, height, type;
    } cases[] = {
        {"png", imageBytes(300, 200, "PNG"), 300, 200, BLIP_PNG},
        {"jpeg", jpeg, 300, 200, BLIP_JPEG},
        {"bitmap", bmp, 30, 20, BLIP_DIB},
        {"top-down bitmap", topDown, 30, 20, BLIP_DIB},
        {"huffman table first", tableFirst, 640, 480, BLIP_JPEG},
        {"exif thumbnail", exif, 1024, 768, BLIP_JPEG},
    };
    for (const Case &c : cases) {
        // Adds the case name to failures, which would otherwise look alike for each pass of the
        // loop.
        SCOPED_TRACE(c.name);
        // A new store for each case, so that BLIP(0) is the picture of this case.
        TMSOData data;
        int32_t id = 0, w = 0, h = 0;
        addBLIP(data, c.bytes, id, w, h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(data.BLIP(0)->BLIPType, c.type);
        EXPECT_EQ(data.BLIP(0)->OriginalWidthPx, c.width);
    }
    // A bitmap is held without its file header.
    TMSOData data;
    int32_t id = 0, w = 0, h = 0;
    addBLIP(data, bmp, id, w, h);
    EXPECT_EQ(data.BLIP(0)->ImageData().Bytes(), bmp.mid(14));

    EXPECT_EQ(addBLIPError("GIF89a....."), QStringLiteral("Unsupported image file format"));
    EXPECT_EQ(addBLIPError(QByteArray()), QStringLiteral("Unsupported image file format"));
    // The start bytes make it a JPEG, hence the other message. Here the scan begins before any
    // frame header; in the next case the data simply ends.
    EXPECT_EQ(addBLIPError(soi + jfif() + QByteArray("\xFF\xDA\x00\x02", 4)), QStringLiteral("Invalid JPEG file format"));
    EXPECT_EQ(addBLIPError(soi + jfif()), QStringLiteral("Invalid JPEG file format"));
}

// --- Reading ----------------------------------------------------------------

QByteArray header(uint16_t verInstance, uint16_t fbt, uint32_t length)
{
    return le16(verInstance) + le16(fbt) + le32(length);
}

// A picture-store entry of type t holding the picture record ABlip.
QByteArray bse(uint8_t t, const QByteArray &blip)
{
    // 36 bytes: the type twice, 16 zeros, a word, then the size of the picture record at offset 20
    // and three 4-byte fields. With an empty blip that size is 0, which makes an empty entry.
    QByteArray body = QByteArray(1, char(t)) + char(t) + QByteArray(16, '\0') + le16(0xFF) + le32(uint32_t(blip.size())) +
                      le32(1) + le32(0) + QByteArray(4, '\0');
    // The instance repeats the picture type, so type 6 gives 0x0062.
    return header(uint16_t(0x0002 | (t << 4)), 0xF007, uint32_t(body.size() + blip.size())) + body + blip;
}

TEST(MSOReading, ThePictureStoreKeepsPicturesInTheHeldForm)
{
    const QByteArray png = imageBytes(5, 5, "PNG");
    const QByteArray bmp = imageBytes(7, 3, "BMP");
    // In front of the picture bytes stand a 16-byte id and one more byte, hence 17. The bitmap
    // below is stored without its 14-byte file header, so its length is 14 less.
    const QByteArray pngBlip = header(0x6E00, 0xF01E, uint32_t(17 + png.size())) + QByteArray(16, '\x07') + '\xFF' + png;
    const QByteArray dibBlip = header(0x7A80, 0xF01F, uint32_t(17 + bmp.size() - 14)) + QByteArray(16, '\x07') + '\xFF' +
                               bmp.mid(14);
    QByteArray store = bse(6, pngBlip) + bse(6, QByteArray()) + bse(7, dibBlip);
    // The outer container states length 0 and its entries are still expected, so that length must
    // not be taken as a limit.
    TEasyStream group(header(0x000F, 0xF000, 0) + header(0x003F, 0xF001, uint32_t(store.size())) + store);
    TMSOData data;
    data.AddMSODrawingGroupData(group);
    ASSERT_EQ(data.BLIPCount(), 3);
    EXPECT_EQ(data.BLIP(0)->ImageData().Bytes(), png);
    EXPECT_FALSE(data.BLIP(0)->IsEmpty);
    // The empty entry keeps its place. Shapes refer to pictures by position, so leaving it out
    // would shift the bitmap behind it.
    EXPECT_TRUE(data.BLIP(1)->IsEmpty);
    const QByteArray held = data.BLIP(2)->ImageData().Bytes();
    // A bitmap read from a drawing has 14 filler bytes where its file header was, "BMK" and 11
    // zeros. One added through AddBLIPData() has none, as the size test shows, so the two forms
    // begin differently.
    EXPECT_EQ(held.left(14), QByteArray("BMK") + QByteArray(11, '\0'));
    // Saved as a file it has a sound bitmap file header again.
    const QByteArray file = BLIPDataToFileBytes(held, BLIP_DIB);
    EXPECT_EQ(file.mid(2, 4), le32(uint32_t(file.size())));
    // The pixel data starts after 14 bytes of file header and 40 of info header.
    EXPECT_EQ(file.mid(10, 4), le32(54));
    EXPECT_EQ(file.mid(14), bmp.mid(14));
}

TEST(MSOReading, DrawingFaultsRaiseTheDrawingError)
{
    // True just for the drawing error code. An EXLSError with another code, or no error, gives
    // false; a different exception type leaves the lambda and fails the test.
    auto fails = [](const std::function<void(TMSOData &)> &f) {
        TMSOData data;
        try {
            f(data);
        } catch (const EXLSError &e) {
            return e.ErrorCode() == EXLS_INVALIDDRAWING;
        }
        return false;
    };
    // Both records carry the same id and flags. The instance sets them apart: 0x4B is a picture,
    // 0xCA a comment box.
    const QByteArray shape = header(0x04B2, 0xF00A, 8) + le32(1025) + le32(0x0A00);
    const QByteArray comment = header(0x0CA2, 0xF00A, 8) + le32(1025) + le32(0x0A00);
    struct Case {
        const char *name;
        std::function<void(TMSOData &)> f;
    } cases[] = {
        {"record longer than its data",
         [](TMSOData &d) {
             // Promises 100 bytes and has 10.
             TEasyStream s(header(0, 0xF00B, 100) + QByteArray(10, '\0'));
             d.AddMSODrawingData(s, 0);
         }},
        {"client anchor cut short",
         [&](TMSOData &d) {
             // The anchor record is whole, with 10 bytes stated and present, so a check of its
             // length against the data finds nothing; the error has to come from the anchor being
             // too short for its fields.
             TEasyStream s(shape + header(0, 0xF010, 10) + QByteArray(10, '\0'));
             d.AddMSODrawingData(s, 0);
         }},
        {"picture store entry larger than its data",
         [](TMSOData &d) {
             // The entry itself is complete at 20 + 4 + 12 = 36 bytes, but its size field at
             // offset 20 claims a picture of 5000 bytes.
             TEasyStream s(header(0x0062, 0xF007, 36) + QByteArray(20, '\0') + le32(5000) + QByteArray(12, '\0'));
             d.AddMSODrawingGroupData(s);
         }},
        {"note record under 10 bytes",
         [](TMSOData &d) {
             // A note begins with five words, row, column, options, object id and author length,
             // so 9 bytes are one too few.
             TEasyStream s(QByteArray(9, '\0'));
             d.AddCommentData(s, 0);
         }},
        {"note for a picture shape",
         [&](TMSOData &d) {
             TEasyStream s(shape);
             d.AddMSODrawingData(s, 0);
             // Common object data: 18 bytes made of the object type, the object id and 14 more.
             // Type 8 is a picture, and id 1 is what the note below refers to.
             TEasyStream obj(le16(0x15) + le16(18) + le16(8) + le16(1) + QByteArray(14, '\0'));
             d.AddDescribesObjectData(obj, 0);
             // The object id matches, so the lookup succeeds and the kind of shape is what must be
             // refused.
             TEasyStream note(le16(0) + le16(0) + le16(0) + le16(1) + le16(0));
             d.AddCommentData(note, 0);
         }},
        {"note author longer than the record",
         [&](TMSOData &d) {
             TEasyStream s(comment);
             d.AddMSODrawingData(s, 0);
             TEasyStream obj(le16(0x15) + le16(18) + le16(25) + le16(1) + QByteArray(14, '\0'));
             d.AddDescribesObjectData(obj, 0);
             // Here the shape is a comment of object type 25, so the note gets as far as its
             // author, which claims 50 characters and has 3.
             TEasyStream note(le16(0) + le16(0) + le16(0) + le16(1) + le16(50) + QByteArray(1, '\0') + "abc");
             d.AddCommentData(note, 0);
         }},
        {"object record cut in its common data",
         [](TMSOData &d) {
             // The common data states 2 bytes, enough for the type but not for the object id.
             TEasyStream obj(le16(0x15) + le16(2) + le16(8));
             d.AddDescribesObjectData(obj, 0);
         }},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(fails(c.f)) << c.name;
}

// A shape is stored as soon as its drawing data is read, before it is known whether an OBJ record
// will follow. That is why there are 6 shapes at first, and DeleteUnconfirmedShapes() has to run
// after the last record.
TEST(MSOReading, UnconfirmedAndUnknownShapesAreDropped)
{
    TMSOData data;
    const QByteArray png = imageBytes(2, 2, "PNG");
    const QByteArray blip = header(0x6E00, 0xF01E, uint32_t(17 + png.size())) + QByteArray(17, '\0') + png;
    // Entries are fed here without the containers round them, which the reader accepts as well.
    // Picture 1 has data and picture 2 is empty.
    TEasyStream group(bse(6, blip) + bse(6, QByteArray()));
    data.AddMSODrawingGroupData(group);
    // The option record holds one property of 6 bytes, a property word and the picture number.
    // That number counts from 1, so 1 means BLIP(0).
    auto pictureShape = [](uint32_t pib) {
        return header(0x000F, 0xF004, 0) + header(0x04B2, 0xF00A, 8) + le32(1025) + le32(0) +
               header(0x0013, 0xF00B, 6) + le16(0x4104) + le32(pib);
    };
    auto obj = [](uint16_t type, uint16_t id) {
        return le16(0x15) + le16(18) + le16(type) + le16(id) + QByteArray(14, '\0') + le16(0) + le16(0);
    };
    // The OBJ record has to come straight after the drawing data of its shape, since it carries no
    // shape id. An empty object stands for a record that is absent.
    auto feed = [&](const QByteArray &drawing, const QByteArray &object) {
        TEasyStream d(drawing);
        data.AddMSODrawingData(d, 0);
        if (!object.isEmpty()) {
            TEasyStream o(object);
            data.AddDescribesObjectData(o, 0);
        }
    };
    feed(pictureShape(1), obj(8, 1));                                  // kept
    feed(pictureShape(2), obj(8, 2));                                  // empty picture
    feed(pictureShape(3), obj(8, 3));                                  // no such picture
    feed(pictureShape(1), QByteArray());                               // no OBJ record
    feed(header(0x0012, 0xF00A, 8) + le32(1029) + le32(0), obj(8, 5)); // a rectangle
    feed(header(0x0CA2, 0xF00A, 8) + le32(1030) + le32(0), QByteArray()); // comment without OBJ
    EXPECT_EQ(data.ShapesCount(), 6);
    data.DeleteUnconfirmedShapes();
    ASSERT_EQ(data.ShapesCount(), 1);
    // Object id 1 shows that the survivor is the first shape fed and not another one.
    EXPECT_EQ(data.Shape(0)->ObjectID, 1);
}

// --- Written and read back through the workbook reader -------------------

struct Rec {
    // The body is kept without the 4-byte header of type and length.
    uint16_t type;
    QByteArray body;
};

QByteArray bodyOf(std::initializer_list<QByteArray> parts)
{
    QByteArray b;
    for (const auto &p : parts)
        b += p;
    return b;
}

// Records written through a record stream, split back into records.
std::vector<Rec> writtenRecords(const std::function<void(TBIFFStream &)> &write)
{
    TCFile file(cfCreateNewInMemory, QString());
    TCFileStream *stream = file.Root()->AddNewStream("X");
    {
        // The record stream lives in an inner scope, so it is closed before the bytes are read
        // back.
        TBIFFStream biff(stream);
        write(biff);
        biff.WriteBIFFRecordFinal();
    }
    QByteArray bytes(int(stream->Size()), '\0');
    stream->Seek(0, 0);
    stream->Read(bytes.data(), int32_t(bytes.size()));
    std::vector<Rec> records;
    // Walks from header to header: a record of 20 bytes at 0 puts the next one at 24. It stops
    // when fewer than 4 bytes are left.
    for (int at = 0; at + 4 <= bytes.size();) {
        const uint16_t type = uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
        const int length = uint8_t(bytes[at + 2]) | (uint8_t(bytes[at + 3]) << 8);
        // Type 0 marks the end of the records, so zeros after the last one do not turn into empty
        // entries.
        if (type == 0)
            break;
        records.push_back({type, bytes.mid(at + 4, length)});
        at += 4 + length;
    }
    return records;
}

// Builds a small workbook file: a BOF, the given global records, one name record per sheet and an
// EOF, followed by a BOF, the records and an EOF for each sheet. The sheets must follow in the
// same order as their names.
QByteArray workbook(const std::vector<Rec> &globals, const std::vector<std::vector<Rec>> &sheets)
{
    const QByteArray bof = bodyOf({le16(0x0600), le16(5), le16(0x0DBB), le16(0x07CC), le32(0), le32(6)});
    const QByteArray sheetBof = bodyOf({le16(0x0600), le16(0x10), le16(0x0DBB), le16(0x07CC), le32(0), le32(6)});
    std::vector<Rec> all{{0x0809, bof}};
    all.insert(all.end(), globals.begin(), globals.end());
    for (size_t s = 0; s < sheets.size(); ++s) {
        const QString name = QStringLiteral("S%1").arg(s);
        // The position field is left at 0. The name length counts characters, and the flag 1 says
        // that they are stored with two bytes each.
        all.push_back({0x0085, le32(0) + le16(0) + char(name.size()) + char(1) + WideToRawBytes(name)});
    }
    all.push_back({0x000A, {}});
    for (const auto &sheet : sheets) {
        all.push_back({0x0809, sheetBof});
        all.insert(all.end(), sheet.begin(), sheet.end());
        all.push_back({0x000A, {}});
    }
    const auto records = writtenRecords([&](TBIFFStream &biff) {
        for (const Rec &r : all) {
            biff.BIFFRecord()->RecNum = r.type;
            // One record object serves for all writes, so the previous body has to be cleared
            // first or it would stay in front of the new one.
            biff.BIFFRecord()->Data().Clear();
            biff.BIFFRecord()->Data().WriteBytes(r.body);
            biff.WriteBIFFRecord();
        }
    });
    TCFile file(cfCreateNewInMemory, QString());
    TCFileStream *stream = file.Root()->AddNewStream("Workbook");
    TBIFFStream biff(stream);
    // The second pass writes the records returned by the first into the stream named Workbook, the
    // name used for this format.
    for (const Rec &r : records) {
        biff.BIFFRecord()->RecNum = r.type;
        biff.BIFFRecord()->Data().Clear();
        biff.BIFFRecord()->Data().WriteBytes(r.body);
        biff.WriteBIFFRecord();
    }
    biff.WriteBIFFRecordFinal();
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    file.SaveLockBytesToStream(out);
    return out.data();
}

// The drawing group cut into MSODRAWINGGROUP and CONTINUE records.
std::vector<Rec> groupRecords(TMSOData &data)
{
    TEasyStream global;
    data.WriteMSODataGlobal(global);
    std::vector<Rec> records;
    const QByteArray bytes = global.Bytes();
    // 8224 bytes is the largest body of one record. A group of 10000 bytes becomes a
    // MSODRAWINGGROUP record of 8224 and a CONTINUE record of 1776; an empty group gives no
    // records.
    for (qsizetype at = 0; at < bytes.size(); at += 8224)
        records.push_back({uint16_t(at == 0 ? 0x00EB : 0x003C), bytes.mid(at, 8224)});
    return records;
}

TEST(MSORoundTrip, PicturesAndCommentsWrittenAreReadBackIntoTheSheets)
{
    InstallXLSReader();
    const QByteArray png = imageBytes(40, 30, "PNG");
    // Greek letters do not fit into one byte each, so the 5000 characters take 10000 bytes. That
    // is more than one record holds, which forces the text to be split.
    QString longText;
    for (int i = 0; i < 5000; ++i)
        longText += QChar(0x3B1 + i % 20);
    TMSOData data;
    int32_t id = 0, w = 0, h = 0;
    addBLIP(data, png, id, w, h);
    // Sheet 0: a picture from column 1 at 512/1024 to column 3 at 0, rows 2
    // to 6; sheet 1: two comments, one with runs (0, font 0) and (5, font 5).
    data.AddShapeImage(0, id, 1, 512, 2, 0, 3, 0, 6, 128);
    // Each run has 8 bytes: start position, font number and 4 zeros. The third run starts at 10,
    // the length of the text, and so closes the list.
    const QByteArray runs = le16(0) + le16(0) + le32(0) + le16(5) + le16(5) + le32(0) + le16(10) + le16(0) + le32(0);
    data.AddShapeComment(1, 4, 2, QStringLiteral("0123456789"), QStringLiteral("Aut\u00f6r"), runs, 3, 0, 3, 0, 5, 0,
                         8, 0);
    // The last possible cell, no author and no runs, to test the limits together with the long
    // text.
    data.AddShapeComment(1, 65535, 255, longText, QString(), QByteArray(), 0, 0, 0, 0, 2, 0, 4, 0);
    data.PrepareWriteMSOData();
    std::vector<std::vector<Rec>> sheets;
    for (int s = 0; s < 2; ++s)
        sheets.push_back(writtenRecords([&](TBIFFStream &biff) { data.WriteMSODataSheet(biff, s); }));
    for (const Rec &r : sheets[1])
        EXPECT_LE(r.body.size(), 8224);

    // Six fonts (file numbers 0-3 and 5-6), the one at file number 5 bold,
    // so that it is table font 4.
    std::vector<Rec> globals;
    // The file numbers skip 4, so the font made at f = 4 has file number 5. A run with font 5 must
    // therefore end up with table font 4.
    for (int f = 0; f < 6; ++f)
        globals.push_back({0x0031, MakeFontRecord(f == 4, false, false, 200, 8, QStringLiteral("Arial"), xlFontSSNone,
                                                  xlFontUnderlineNone, false)});
    const auto group = groupRecords(data);
    globals.insert(globals.end(), group.begin(), group.end());
    TXLSFile file;
    QBuffer in;
    in.setData(workbook(globals, sheets));
    in.open(QIODevice::ReadOnly);
    file.OpenStream(in);
    TSheet *sheet0 = file.Workbook()->Sheets()->GetSheet(0);
    TSheet *sheet1 = file.Workbook()->Sheets()->GetSheet(1);

    ASSERT_EQ(sheet0->Images()->Count(), 1);
    TXLSImage *image = sheet0->Images()->GetImage(0);
    // The sheets contain no widths or heights, so the default cell size applies and the expected
    // pixels can be calculated from it.
    const int32_t cw = DefaultColumnWidthPx(), rh = DefaultRowHeightPx();
    EXPECT_EQ(image->LeftColumn(), 1);
    EXPECT_EQ(image->TopRow(), 2);
    EXPECT_EQ(image->LeftColumnOffsetPx(), ColumnAnchorOffsetToPx(512, cw));
    // From the middle of column 1 to the start of column 3 is two columns less half of one.
    EXPECT_EQ(image->StretchToWidthPx(), 2 * cw - ColumnAnchorOffsetToPx(512, cw));
    // From the top of row 2 to 128/256 into row 6 is four rows and a half.
    EXPECT_EQ(image->StretchToHeightPx(), 4 * rh + RowAnchorOffsetToPx(128, rh));
    ASSERT_TRUE(image->ImageData());
    EXPECT_EQ(image->ImageData()->Bytes(), png);

    ASSERT_EQ(sheet1->CellComments()->Count(), 2);
    const auto first = sheet1->CellComments()->FindComment(4, 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Text(), QStringLiteral("0123456789"));
    EXPECT_EQ(first->Author(), QStringLiteral("Aut\u00f6r"));
    // The comment box goes from column 3 to 5 and from row 3 to 8.
    EXPECT_EQ(first->WidthPx(), 2 * cw);
    EXPECT_EQ(first->HeightPx(), 5 * rh);
    QByteArray part1, part2;
    // These groups count characters from 1 and include the last one, so the runs at 0 and 5 become
    // 1 to 5 and 6 to 10.
    FontToRichFormatGroup(1, 5, 0, part1, *file.Workbook()->FontTable());
    FontToRichFormatGroup(6, 10, 4, part2, *file.Workbook()->FontTable());
    // If both fonts gave the same group, the next check could not notice a wrong font.
    EXPECT_NE(part1, part2);
    EXPECT_EQ(first->RichFormat(), part1 + part2);
    const auto second = sheet1->CellComments()->FindComment(65535, 255);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Text(), longText);

    // Without drawings nothing is made.
    file.SetReadDrawings(false);
    // The buffer was read to build the first result, so it has to be rewound. Opening into the
    // same object also shows that the earlier picture and comments do not remain.
    in.seek(0);
    file.OpenStream(in);
    EXPECT_EQ(file.Workbook()->Sheets()->GetSheet(0)->Images()->Count(), 0);
    EXPECT_EQ(file.Workbook()->Sheets()->GetSheet(1)->CellComments()->Count(), 0);
}

// Without shapes neither the global stream nor the sheet gets a single record, not even an empty
// container.
TEST(MSORoundTrip, ASheetWithoutShapesWritesNothing)
{
    TMSOData data;
    data.PrepareWriteMSOData();
    TEasyStream global;
    data.WriteMSODataGlobal(global);
    EXPECT_EQ(global.Size(), 0);
    EXPECT_TRUE(writtenRecords([&](TBIFFStream &biff) { data.WriteMSODataSheet(biff, 0); }).empty());
}

}  // namespace
