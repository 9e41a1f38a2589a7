#pragma once
// Fonts: the font record, its BIFF8 FONT body, the workbook's de-duplicated
// font table, and the size of a text drawn in a table font.
//
// A font is stored in the table as its 209 serialised bytes, written field by
// field; unused name units are zero so that equal fonts have equal bytes.

#include "spreadsheet/VDataTable.h"
#include "spreadsheet/XLSFormat.h"
#include "spreadsheet/XLSRecordIds.h"
#include "outside/text_measure.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TEasyStream;

constexpr int kFontNameUnits = 100;
constexpr int kFontDataSize = 209;

// A default-constructed record is the default font (InitFontData).
struct TFontData {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TXLFontUnderlineStyle UnderlineStyle = xlFontUnderlineNone;
    TXLFontSSStyle SSStyle = xlFontSSNone;
    TXLColorIndex ColorIndex = 57;
    uint16_t Height = 10;  // points
    // Zero-filled after the last character; at most 99 units.
    char16_t Name[kFontNameUnits] = u"Arial";
};
using PFontData = TFontData *;

// Every flag off, colour 57, 10 points, "Arial".
void InitFontData(TFontData &Font);
QString GetFontDataName(const TFontData &Font);
// Zero-fills the name and copies at most 99 units of AName.
void SetFontDataName(TFontData &Font, const QString &AName);

// The table key: the fields in order, little-endian, 209 bytes.
QByteArray FontDataToBytes(const TFontData &Font);
// Missing bytes read as zero.
TFontData FontDataFromBytes(const QByteArray &Bytes);

QByteArray MakeFontRecord(bool Bold, bool Italic, bool Underline, uint16_t Height, TXLColorIndex ColorIndex,
                          const QString &Name, TXLFontSSStyle SSStyle, TXLFontUnderlineStyle UnderlineStyle,
                          bool StrikeOut);
using TFontRecord = TBuiltRecord<rtFONT>;
TFontRecord FontDataToFontRecord(const TFontData &Font);
// Fills Font from a FONT body read from Body's position: Font is first reset
// to the default font; missing bytes read as zero; names of 100 units or
// more are cut to 99; an unknown underline byte reads as underlined, style
// none; an unknown script value as none.
void FontRecordToFontData(TEasyStream &Body, TFontData &Font);

// The font positions of a file skip number 4: table position n >= 4 is file
// font n + 1.
uint16_t TableFontToFileFont(uint16_t TablePosition);
uint16_t FileFontToTableFont(uint16_t FileFont);

class TVirtualFontTable {
public:
    // Holds the default font at position 0.
    TVirtualFontTable();

    // Empties the table (not even the default font is left) and resets the
    // buffer.
    void Clear();
    int32_t Count() const { return FDataTable.Count(); }
    PFontData GetItem(int32_t Index) { return LoadFontToBuffer(Index); }
    // Copies record AIndex into the buffer; raises EListError for a position
    // outside the table, leaving the buffer as it was.
    PFontData LoadFontToBuffer(int32_t AIndex);
    PFontData ClearBuffer();
    // The position of the buffer's record, appending it when it is new.
    int32_t SaveChangedBuffer();
    int32_t SaveChangedBufferWithDuplicates();

private:
    TVirtualDataTable FDataTable;
    TFontData FFontData;
    QByteArray FBuffer;
};

// Width and height in pixels of Text drawn in table font FontIndex, through
// the installed text measurer (fixed metrics without a GUI) at the screen's
// pixels per inch. An empty text is 0 by 0.
TTextExtent GetTextExtentWithFont(const QString &Text, int32_t FontIndex, TVirtualFontTable &FontTable);
