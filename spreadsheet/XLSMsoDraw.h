#pragma once
// Office drawing data of a workbook: the kind of a held picture and the
// picture file written from it.
//
// Picture data is held in one of these forms:
// - JPEG and PNG as the whole file;
// - a bitmap as a 14-byte file-header slot ("B", "M", then bytes that are
//   filled in when the file is written) followed by the device-independent
//   bitmap (information header, colour table or masks, pixels);
// - a metafile as the 10-byte marker FF FF FF FF FF FF FF FF, type (2 for an
//   enhanced metafile, 3 for a Windows metafile), FF, then the 16-byte
//   picture id, the 34-byte metafile header and the (normally deflated)
//   metafile bytes.

#include "spreadsheet/Streams.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Picture-kind codes of the drawing records.
constexpr int32_t BLIP_EMF = 2;
constexpr int32_t BLIP_WMF = 3;
constexpr int32_t BLIP_JPEG = 5;
constexpr int32_t BLIP_PNG = 6;
constexpr int32_t BLIP_DIB = 7;

// The kind of picture whose data starts with AFirstBytes (the first 10 bytes
// are looked at), or 0. Checked in this order, a later match winning: "BM"
// at byte 0 (7), FF D8 FF at byte 0 (5, any JPEG: JFIF, Exif or another
// application segment first), "PNG" at byte 1 (6), the metafile marker with
// type 3 (3) or 2 (2).
int32_t DetectBLIPType(const QByteArray &AFirstBytes);

// A picture is held whole in the workbook's drawing group; a file larger
// than this is no picture a sheet can show, and is refused before it is read.
constexpr qint64 MaxPictureBytes = qint64(256) << 20;
[[noreturn]] void RaisePictureTooLarge();

// Writes held picture data of kind ABLIPType as a picture file (created or
// replaced by the export file rule):
// - 2 and 3: the metafile inflated and written as a gzip file (.emz, .wmz);
// - 7: a bitmap file, its header giving the file's size and the offset of
//   the pixels (14 + information header + colour table + masks);
// - any other kind: the data as it is.
// Data shorter than its headers (a metafile without its 60 bytes of marker,
// id and metafile header, a bitmap under 54 bytes or one whose colour table
// runs past its end) or a metafile that does not inflate raises EXLSError 15
// "Invalid data. Error in drawing stream." before any file is made.
void SaveBLIPDataToFile(const TEasyStream &AData, const QString &AFileName, int32_t ABLIPType);

// The bytes SaveBLIPDataToFile writes, with the same errors.
QByteArray BLIPDataToFileBytes(const QByteArray &AData, int32_t ABLIPType);

// ---------------------------------------------------------------------------
// The drawing records of a workbook: the drawing group (picture store) of the
// globals, and per sheet the shapes of its drawing with the OBJ, TXO and NOTE
// records tied to them.

class TBIFFStream;

// Header of a drawing record: a 32-bit word of version (bits 0-3), instance
// (bits 4-15) and record type (bits 16-31), then the 32-bit body length.
struct TMSORecordHeader {
    uint8_t Version = 0;
    uint16_t Instance = 0;
    uint16_t FBT = 0;
    uint32_t Length = 0;
};

// Where a shape lies: the cells of its corners and the offsets inside them,
// in 1/1024 of the column's width and 1/256 of the row's height.
struct TMSOClientAnchor {
    int32_t ColumnFrom = 0;
    int32_t ColumnFromAddition = 0;
    int32_t RowFrom = 0;
    int32_t RowFromAddition = 0;
    int32_t ColumnTo = 0;
    int32_t ColumnToAddition = 0;
    int32_t RowTo = 0;
    int32_t RowToAddition = 0;
};

// Anchor offsets and pixels; halves round to even. A width or height of 0
// gives the offset 0.
int32_t ColumnAnchorOffsetToPx(int32_t AOffset, int32_t AColumnWidthPx);
int32_t ColumnPxToAnchorOffset(int32_t APx, int32_t AColumnWidthPx);
int32_t RowAnchorOffsetToPx(int32_t AOffset, int32_t ARowHeightPx);
int32_t RowPxToAnchorOffset(int32_t APx, int32_t ARowHeightPx);

// One picture of the store, its data in the held form described above.
class TMSOBLIP {
public:
    TMSOBLIP();
    ~TMSOBLIP();
    TMSOBLIP(const TMSOBLIP &) = delete;
    TMSOBLIP &operator=(const TMSOBLIP &) = delete;

    TEasyStream &ImageData() const { return *FImageData; }

    // The file the picture came from; empty for one from a stream or a
    // workbook.
    QString FileName;
    // The shapes that use the picture.
    int32_t RefCount = 0;
    int32_t OriginalWidthPx = 0;
    int32_t OriginalHeightPx = 0;
    // BLIP_EMF, BLIP_WMF, BLIP_JPEG, BLIP_PNG, BLIP_DIB (or another kind read
    // from a file, held whole).
    uint8_t BLIPType = 0;
    int32_t BLIPID = 0;
    // The store entry held no picture.
    bool IsEmpty = false;

private:
    std::unique_ptr<TEasyStream> FImageData;
};

enum TMSOShapeKind : uint8_t { mskPlain, mskImage, mskComment };

class TMSOShape {
public:
    explicit TMSOShape(TMSOShapeKind AKind = mskPlain) : FKind(AKind) {}
    virtual ~TMSOShape() = default;
    TMSOShapeKind Kind() const { return FKind; }

    int32_t SheetIndex = 0;
    TMSOClientAnchor Anchor;
    // The OBJ record's object id; -1 while no OBJ record confirmed the shape.
    int32_t ObjectID = -1;
    int32_t SPID = 0;

private:
    TMSOShapeKind FKind;
};

class TMSOShapeImage : public TMSOShape {
public:
    TMSOShapeImage() : TMSOShape(mskImage) {}
    // Read from a file: the 1-based store position; added for writing: the
    // 0-based position.
    int32_t BLIPID = 0;
};

class TMSOShapeComment : public TMSOShape {
public:
    TMSOShapeComment() : TMSOShape(mskComment) {}
    int32_t LinkedToRow = 0;
    int32_t LinkedToColumn = 0;
    QString Text;
    QString Author;
    // Reading: the raw TXO formatting runs; writing: the TXO runs to write.
    QByteArray RichFormat;
};

// The shapes of each sheet and the ids they get.
class TMSOShapeMap {
public:
    TMSOShapeMap();
    ~TMSOShapeMap();
    TMSOShapeMap(const TMSOShapeMap &) = delete;
    TMSOShapeMap &operator=(const TMSOShapeMap &) = delete;

    // Appends the shape to its sheet's cluster: with n the cluster's new
    // count, ObjectID := n and SPID := 1024 x (sheet + 1) + n. The shape
    // stays with its owner. A sheet below 0 raises EXLSError 15.
    void AddShape(TMSOShape *AShape);
    // The sheet's shapes in adding order, or null.
    const std::vector<TMSOShape *> *GetSheetCluster(int32_t ASheetIndex) const;
    // 1024 x (sheet + 1) + the cluster's count; 0 without a cluster.
    int32_t GetSheetMaxSPID(int32_t ASheetIndex) const;
    // Sheets with at least one shape.
    int32_t ClustersCount() const;
    int32_t MaxSPID() const { return FMaxSPID; }
    int32_t MaxSheetIndex() const { return FMaxSheetIndex; }
    // Shapes in all clusters.
    int32_t ShapesCount() const;

private:
    std::vector<std::unique_ptr<std::vector<TMSOShape *>>> FSheetClusters;
    int32_t FMaxSPID = 0;
    int32_t FMaxSheetIndex = -1;
};

// The library's working copy of a workbook's drawing data: filled record by
// record while a workbook is read, or from the workbook's pictures and
// comments before one is written. Every fault in drawing data raises
// EXLSError 15 "Invalid data. Error in drawing stream."; what was read before
// stays until the object is freed.
class TMSOData {
public:
    TMSOData();
    ~TMSOData();
    TMSOData(const TMSOData &) = delete;
    TMSOData &operator=(const TMSOData &) = delete;

    int32_t BLIPCount() const { return static_cast<int32_t>(FBLIPs.size()); }
    // 0-based; raises EListError outside.
    TMSOBLIP *BLIP(int32_t AIndex) const;
    int32_t ShapesCount() const { return static_cast<int32_t>(FShapes.size()); }
    // 0-based; raises EListError outside.
    TMSOShape *Shape(int32_t AIndex) const;
    const TMSOShapeMap &ShapeMap() const { return *FShapeMap; }

    // --- Reading: each gets one record body (positioned at 0 or wherever it
    // is; reading starts at the current position).
    // The drawing group, CONTINUE bodies joined: the picture store.
    void AddMSODrawingGroupData(TEasyStream &AStream);
    // One drawing record of a sheet: shapes, their options and anchors.
    void AddMSODrawingData(TEasyStream &AStream, int32_t ASheetIndex);
    // An OBJ record: confirms the last shape (notes and pictures).
    void AddDescribesObjectData(TEasyStream &AStream, int32_t ASheetIndex);
    // A TXO record (0) and its CONTINUE records: text (1) and formatting
    // runs (2) of the last comment shape.
    void AddTextObjectData(TEasyStream &AStream, int32_t ASheetIndex, int32_t AContinueNumber);
    // A NOTE record: cell and author of the comment shape with its object id.
    void AddCommentData(TEasyStream &AStream, int32_t ASheetIndex);
    // Drops, last to first, plain shapes, shapes no OBJ record confirmed, and
    // picture shapes without a stored, non-empty picture.
    void DeleteUnconfirmedShapes();
    // The shape of that sheet with that object id, or null.
    TMSOShape *FindShape(int32_t ASheetIndex, int32_t AObjectID) const;

    // --- Writing.
    // Stores a picture from the named file, or, with an empty name, from
    // AImageData (read from its start; it may be null only with a name).
    // A picture stored before (same file name; without a name, the same held
    // bytes) is not stored again. ABLIPID is the 0-based store position.
    // Unknown data raises Exception "Unsupported image file format"; a JPEG
    // without a frame header "Invalid JPEG file format"; a file that cannot
    // be read "Cannot open file "NAME". REASON".
    void AddBLIPData(const QString &AFileName, QIODevice *AImageData, int32_t &ABLIPID,
                     int32_t &AOriginalWidthPx, int32_t &AOriginalHeightPx);
    // A picture shape for store position ABLIPID (0-based), whose RefCount
    // goes up by one; a position outside the store raises EXLSError 15.
    void AddShapeImage(int32_t ASheetIndex, int32_t ABLIPID, int32_t AColumnFrom, int32_t AColumnFromAddition,
                       int32_t ARowFrom, int32_t ARowFromAddition, int32_t AColumnTo, int32_t AColumnToAddition,
                       int32_t ARowTo, int32_t ARowToAddition);
    // A comment shape; ARichFormat is the binary TXO runs (8 bytes each).
    void AddShapeComment(int32_t ASheetIndex, int32_t ALinkedToRow, int32_t ALinkedToColumn, const QString &AText,
                         const QString &AAuthor, const QByteArray &ARichFormat, int32_t AColumnFrom,
                         int32_t AColumnFromAddition, int32_t ARowFrom, int32_t ARowFromAddition,
                         int32_t AColumnTo, int32_t AColumnToAddition, int32_t ARowTo, int32_t ARowToAddition);
    // Gives every shape, in list order, its object id and shape id.
    void PrepareWriteMSOData();
    // The drawing-group data (to be cut into MSODRAWINGGROUP and CONTINUE
    // records by the caller); nothing when there are no shapes.
    void WriteMSODataGlobal(TEasyStream &AStream);
    // The sheet's complete records (MSODRAWING, OBJ, TXO, CONTINUE, NOTE),
    // each written through AStream's record (WriteBIFFRecord); nothing for a
    // sheet without shapes.
    void WriteMSODataSheet(TBIFFStream &AStream, int32_t ASheetIndex);

private:
    void ReadRecordHeader(TEasyStream &AStream);
    void ReadBSE(TEasyStream &AStream);
    void ReadShapeRecord(TEasyStream &AStream);
    void ReadShapeOptions(TEasyStream &AStream);
    void ReadClientAnchor(TEasyStream &AStream);
    TMSOShape *LastShape() const;

    std::vector<std::unique_ptr<TMSOBLIP>> FBLIPs;
    std::vector<std::unique_ptr<TMSOShape>> FShapes;
    std::unique_ptr<TMSOShapeMap> FShapeMap;
    TMSORecordHeader FRecord;
    int32_t FCurrentSheetIndex = 0;
    int32_t FLastMSOOBJ = -1;
    bool FCurrentSpIsParsed = false;
};
