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
#include <QString>

#include <cstdint>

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
