// Sheet pictures: a picture from a file or from bytes held in memory, its
// kind found from its first bytes, written out as a file, and a sheet's list
// of pictures with the ways to add one.
//
// TXLSImage's and TXLSImages's members, declared in XLSWorkbook.h.

#include "spreadsheet/XLSWorkbook.h"

#include "spreadsheet/XLSFileSave.h"
#include "spreadsheet/XLSMsoDraw.h"
#include "outside/rtl_exceptions.h"

namespace {

// The first bytes of a picture, from which its kind is found.
constexpr qsizetype kPictureHeadBytes = 10;

}  // namespace

// A picture's content comes from FImageData when that is set, otherwise from the file FFileName.
// The constructor records the name and the anchor cells without opening the file, so a bad name
// shows up only when the bytes or the kind are asked for. A right column and bottom row of -1
// stand for no far corner.
TXLSImage::TXLSImage(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                     int32_t ABottomRow)
    : FFileName(AFileName), FLeftColumn(ALeftColumn), FTopRow(ATopRow), FRightColumn(ARightColumn),
      FBottomRow(ABottomRow)
{
}

TXLSImage::~TXLSImage() = default;

// Ownership of the stream passes to the picture; from then on Bytes and ImageType read the stream
// and not a file.
std::unique_ptr<TXLSImage> TXLSImage::CreateFromStream(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                       int32_t ATopRow, int32_t ARightColumn, int32_t ABottomRow)
{
    auto image = std::make_unique<TXLSImage>(QString(), ALeftColumn, ATopRow, ARightColumn, ABottomRow);
    image->FImageData = std::move(Stream);
    return image;
}

// The size is given as a pixel stretch instead of a far corner, so right and bottom are -1 here.
// AddPx passes 0 for both stretches when the caller asks for none.
std::unique_ptr<TXLSImage> TXLSImage::CreatePx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                               int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                               int32_t AStretchToWidthPx, int32_t AStretchToHeightPx)
{
    auto image = std::make_unique<TXLSImage>(AFileName, ALeftColumn, ATopRow, -1, -1);
    image->FLeftColumnOffsetPx = ALeftColumnOffsetPx;
    image->FTopRowOffsetPx = ATopRowOffsetPx;
    image->FStretchToWidthPx = AStretchToWidthPx;
    image->FStretchToHeightPx = AStretchToHeightPx;
    return image;
}

std::unique_ptr<TXLSImage> TXLSImage::CreateFromStreamPx(std::unique_ptr<TEasyStream> Stream, int32_t ALeftColumn,
                                                         int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                                         int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                                         int32_t AStretchToHeightPx)
{
    // CreatePx fills in the pixel fields, so both pixel factories set them in one place; the
    // stream is attached afterwards.
    std::unique_ptr<TXLSImage> image = CreatePx(QString(), ALeftColumn, ATopRow, ALeftColumnOffsetPx,
                                                ATopRowOffsetPx, AStretchToWidthPx, AStretchToHeightPx);
    image->FImageData = std::move(Stream);
    return image;
}

// The copy gets a stream of its own, so reading or rewinding one picture does not move the
// position in the other. A picture held by file name copies just the name, and both then read the
// same file.
std::unique_ptr<TXLSImage> TXLSImage::Clone() const
{
    auto copy = std::make_unique<TXLSImage>(FFileName, FLeftColumn, FTopRow, FRightColumn, FBottomRow);
    copy->FLeftColumnOffsetPx = FLeftColumnOffsetPx;
    copy->FTopRowOffsetPx = FTopRowOffsetPx;
    copy->FStretchToWidthPx = FStretchToWidthPx;
    copy->FStretchToHeightPx = FStretchToHeightPx;
    if (FImageData)
        copy->FImageData = std::make_unique<TEasyStream>(FImageData->Bytes());
    // The two kind fields must be copied together. ImageType returns at once when FImageType is
    // set, and would then never fill in the FBLIPType that SaveAs needs.
    copy->FImageType = FImageType;
    copy->FBLIPType = FBLIPType;
    return copy;
}

// Bytes read from a file are not kept here, so every call for such a picture goes back to the
// file.
QByteArray TXLSImage::Bytes() const { return FImageData ? FImageData->Bytes() : ReadXLSFileBytes(FFileName); }

// The kind is found on the first call and remembered. xlimgNone means both "not looked at yet" and
// "not recognised", so an unrecognised picture is examined again on each call.
TXLSImageType TXLSImage::ImageType()
{
    if (FImageType != xlimgNone)
        return FImageType;
    QByteArray head;
    if (FImageData) {
        head = FImageData->Bytes().left(kPictureHeadBytes);
        // The stream is left at its first byte for whoever reads it next.
        FImageData->SetPosition(0);
    } else {
        // The head is enough to tell the kind, so the rest of the file is not asked for.
        head = ReadXLSFileHead(FFileName, kPictureHeadBytes);
    }
    FBLIPType = DetectBLIPType(head);
    switch (FBLIPType) {
    case BLIP_EMF:
        FImageType = xlimgEMF;
        break;
    case BLIP_WMF:
        FImageType = xlimgWMF;
        break;
    case BLIP_JPEG:
        FImageType = xlimgJPG;
        break;
    case BLIP_PNG:
        FImageType = xlimgPNG;
        break;
    case BLIP_DIB:
        FImageType = xlimgBMP;
        break;
    // FBLIPType keeps what was detected even when it has no matching picture kind.
    default:
        FImageType = xlimgNone;
        break;
    }
    return FImageType;
}

// The extension is appended and never replaces one already there: a PNG saved as "logo" becomes
// "logo.png", and saved as "logo.png" becomes "logo.png.png".
void TXLSImage::SaveAs(const QString &AFileName, bool AutoExtension)
{
    const TEasyStream data(Bytes());
    QString fileName = AFileName;
    if (AutoExtension) {
        // Indexed by TXLSImageType, so the entries must stay in the order of that enum, and a new
        // kind needs an entry here.
        static const char *const extensions[] = {"", ".bmp", ".jpg", ".png", ".wmz", ".emz"};
        fileName += QLatin1String(extensions[ImageType()]);
    } else {
        // Called for its side effect: it sets FBLIPType, which the save below passes on. In the
        // other branch the extension lookup does this.
        ImageType();
    }
    SaveBLIPDataToFile(data, fileName, FBLIPType);
}

TXLSImage *TXLSImages::GetImage(int32_t Index) const
{
    if (Index < 0 || size_t(Index) >= FItems.size())
        throw EListError(Index);
    return FItems[size_t(Index)].get();
}

// The list owns the picture. The returned pointer stays good while the list grows, because the
// vector moves the owning pointers and not the pictures, and ends when the picture is deleted.
TXLSImage *TXLSImages::AddItem(std::unique_ptr<TXLSImage> AImage)
{
    FItems.push_back(std::move(AImage));
    return FItems.back().get();
}

TXLSImage *TXLSImages::AddStretch(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                  int32_t ARightColumn, int32_t ABottomRow)
{
    return AddItem(std::make_unique<TXLSImage>(AFileName, ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage *TXLSImages::Add(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow)
{
    return AddStretch(AFileName, ALeftColumn, ATopRow, -1, -1);
}

namespace {

// The run-time library's stream copy: a count of 0 takes the whole stream
// from its start.
std::unique_ptr<TEasyStream> copiedPictureBytes(QIODevice &AStream, qint64 APositionFrom, qint64 ABytesToRead)
{
    auto data = std::make_unique<TEasyStream>();
    // The position matters only together with a count; with a count of 0 it is not even looked at.
    // A device that cannot seek is refused when a count is given.
    if (ABytesToRead != 0 && (APositionFrom < 0 || ABytesToRead < 0 || !AStream.seek(APositionFrom)))
        throw Exception(QStringLiteral("Stream read error"));
    // The size to hold against the limit before anything is copied: the count asked for, or else
    // the device's size. A sequential device cannot tell its whole length in advance, so 0 stands
    // in for it.
    const qint64 toCopy = ABytesToRead != 0 ? ABytesToRead : AStream.isSequential() ? 0 : AStream.size();
    if (toCopy > MaxPictureBytes)
        RaisePictureTooLarge();
    const qint64 copied = data->CopyFrom(AStream, ABytesToRead);
    // A short copy is an error when a count was given: 200 bytes copied out of 500 asked for
    // raises. Without a count there is nothing to compare with.
    if (ABytesToRead != 0 && copied != ABytesToRead)
        throw Exception(QStringLiteral("Stream read error"));
    data->SetPosition(0);
    return data;
}

}  // namespace

// The bytes are copied before the list is touched, so a failed read leaves the list as it was. The
// caller's device is not kept.
TXLSImage *TXLSImages::AddStretchFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                            int32_t ALeftColumn, int32_t ATopRow, int32_t ARightColumn,
                                            int32_t ABottomRow)
{
    return AddItem(TXLSImage::CreateFromStream(copiedPictureBytes(AStream, AStreamPositionFrom, AStreamBytesToRead),
                                               ALeftColumn, ATopRow, ARightColumn, ABottomRow));
}

TXLSImage *TXLSImages::AddFromStream(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                     int32_t ALeftColumn, int32_t ATopRow)
{
    return AddStretchFromStream(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow, -1, -1);
}

TXLSImage *TXLSImages::AddStretchPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                                    int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx, int32_t AStretchToWidthPx,
                                    int32_t AStretchToHeightPx)
{
    return AddItem(TXLSImage::CreatePx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                                       AStretchToWidthPx, AStretchToHeightPx));
}

// Stretch sizes of 0 mean that the caller gave offsets but no size.
TXLSImage *TXLSImages::AddPx(const QString &AFileName, int32_t ALeftColumn, int32_t ATopRow,
                             int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx)
{
    return AddStretchPx(AFileName, ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

TXLSImage *TXLSImages::AddStretchFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom,
                                              qint64 AStreamBytesToRead, int32_t ALeftColumn, int32_t ATopRow,
                                              int32_t ALeftColumnOffsetPx, int32_t ATopRowOffsetPx,
                                              int32_t AStretchToWidthPx, int32_t AStretchToHeightPx)
{
    return AddItem(TXLSImage::CreateFromStreamPx(copiedPictureBytes(AStream, AStreamPositionFrom, AStreamBytesToRead),
                                                 ALeftColumn, ATopRow, ALeftColumnOffsetPx, ATopRowOffsetPx,
                                                 AStretchToWidthPx, AStretchToHeightPx));
}

TXLSImage *TXLSImages::AddFromStreamPx(QIODevice &AStream, qint64 AStreamPositionFrom, qint64 AStreamBytesToRead,
                                       int32_t ALeftColumn, int32_t ATopRow, int32_t ALeftColumnOffsetPx,
                                       int32_t ATopRowOffsetPx)
{
    return AddStretchFromStreamPx(AStream, AStreamPositionFrom, AStreamBytesToRead, ALeftColumn, ATopRow,
                                  ALeftColumnOffsetPx, ATopRowOffsetPx, 0, 0);
}

void TXLSImages::Delete(int32_t Index)
{
    // Called for its range check alone; a bad index raises before the erase.
    GetImage(Index);
    // This destroys the picture, so pointers to it from the Add methods or GetImage become
    // invalid, and later pictures move down by one index.
    FItems.erase(FItems.begin() + Index);
}
