#pragma once
// Cell formats (XF): the XF record, its BIFF8 XF body, the 21 fixed XFs of a
// workbook written from scratch, and the workbook's de-duplicated XF table.
//
// An XF is stored in the table as its 23 serialised bytes, written field by
// field.

#include "spreadsheet/VDataTable.h"
#include "spreadsheet/XLSFormat.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class TEasyStream;

constexpr int kXFDataSize = 23;
constexpr int kXFRecordSize = 20;
constexpr int kFixedXFCount = 21;

// A default-constructed record is the default XF (InitXFData).
struct TXFData {
    uint16_t FontIndex = 0;    // position in the font table
    uint16_t FormatIndex = 0;  // position in the number-format table
    TCellHAlignment HAlign = xlHAlignGeneral;
    TCellVAlignment VAlign = xlVAlignBottom;
    uint8_t Rotation = 0;  // the BIFF8 rotation code
    bool Wrap = false;
    TXLPattern FillPattern = xlPatternNone;
    TXLColorIndex FgColor = 57;  // the pattern's colour
    TXLColorIndex BgColor = 58;  // the colour behind it; a solid fill shows it
    bool Merge = false;
    uint8_t Indent = 0;
    TXLColorIndex LeftBorderColor = 58;
    TXLColorIndex RightBorderColor = 58;
    TXLColorIndex TopBorderColor = 58;
    TXLColorIndex BottomBorderColor = 58;
    TXLBorderStyle LeftBorderStyle = bsNone;
    TXLBorderStyle RightBorderStyle = bsNone;
    TXLBorderStyle TopBorderStyle = bsNone;
    TXLBorderStyle BottomBorderStyle = bsNone;
    bool StyleXF = false;
    bool Locked = true;
};
using PXFData = TXFData *;

void InitXFData(TXFData &XF);

// The table key: the fields in order, little-endian, 23 bytes.
QByteArray XFDataToBytes(const TXFData &XF);
TXFData XFDataFromBytes(const QByteArray &Bytes);

// The 20-byte XF body. FontIndex and FormatIndex are written as they stand:
// the writer first puts the file font number and the number-format code in.
using TXFRecord = TBuiltRecord<rtXF>;
TXFRecord XFDataToXFRecord(const TXFData &XF);
// Fills XF from an XF body read from Body's position: XF is first reset to
// the default XF; missing bytes read as zero; FontIndex and FormatIndex keep
// the file's font number and format code; a field value outside its
// enumeration reads as the default XF's value.
void XFRecordToXFData(TEasyStream &Body, TXFData &XF);

// True when the format shows nothing on a blank cell: format 0, no wrap, no
// fill, no merge, no indent, locked, no borders.
bool IsPlainXF(const TXFData &XF);

// The 21 fixed XF bodies written before a new workbook's own XFs.
const QList<TXFRecord> &FixedXFRecords();

class TVirtualXFTable {
public:
    // Holds the default XF at position 0, which is DefaultIndex.
    TVirtualXFTable();

    void Clear();
    int32_t Count() const { return FDataTable.Count(); }
    int32_t DefaultIndex() const { return FDefaultIndex; }
    PXFData GetItem(int32_t Index) { return LoadXFToBuffer(Index); }
    // Raises EListError for a position outside the table, leaving the buffer
    // as it was.
    PXFData LoadXFToBuffer(int32_t AIndex);
    PXFData ClearBuffer();
    int32_t SaveChangedBuffer();
    int32_t SaveChangedBufferWithDuplicates();
    // DefaultIndex becomes the earliest XF equal to the default XF, which is
    // appended when there is none.
    void UpdateDefaultIndex();

private:
    TVirtualDataTable FDataTable;
    TXFData FXFData;
    QByteArray FDefaultBuffer;
    QByteArray FBuffer;
    int32_t FDefaultIndex = 0;
};
