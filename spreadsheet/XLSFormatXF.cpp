/*
 * Converts a cell format between the TXFData fields, the 23 bytes kept in the XF table and the
 * 20-byte XF body of the file. TVirtualXFTable holds those bytes plus one buffer record, to which
 * its load and clear methods return a pointer. A caller loads or clears the buffer, changes fields
 * through that pointer and then saves. The next load or clear overwrites the same record, so a
 * pointer kept from before shows the new contents.
 */
#include "spreadsheet/XLSFormatXF.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"

namespace {

// A border side's colour code: none has no colour.
uint16_t borderColourCode(TXLBorderStyle style, TXLColorIndex colour)
{
    // Each colour has seven bits in the record's border fields; the mask stops a larger code from
    // running into its neighbour.
    return style == bsNone ? 0 : uint16_t(ToExcelColorIndex(colour) & 0x7F);
}

// Tests only the upper bound, so it relies on an enumeration whose values run from 0 to last
// without gaps.
template <typename E>
E enumOrDefault(unsigned value, E last, E fallback)
{
    return value <= unsigned(last) ? E(value) : fallback;
}

TXFRecord fixedXF(const char *hex)
{
    return {QByteArray::fromHex(QByteArray(hex).replace(' ', ""))};
}

}  // namespace

void InitXFData(TXFData &XF) { XF = TXFData(); }

// Writes two words and nineteen bytes. Going field by field keeps struct padding out of the key,
// so equal formats give equal bytes. A field added here needs the same place in XFDataFromBytes
// and a new kXFDataSize.
QByteArray XFDataToBytes(const TXFData &XF)
{
    TEasyStream out;
    out.WriteWord(XF.FontIndex);
    out.WriteWord(XF.FormatIndex);
    out.WriteByte(XF.HAlign);
    out.WriteByte(XF.VAlign);
    out.WriteByte(XF.Rotation);
    out.WriteByte(XF.Wrap ? 1 : 0);
    out.WriteByte(XF.FillPattern);
    out.WriteByte(XF.FgColor);
    out.WriteByte(XF.BgColor);
    out.WriteByte(XF.Merge ? 1 : 0);
    out.WriteByte(XF.Indent);
    out.WriteByte(XF.LeftBorderColor);
    out.WriteByte(XF.RightBorderColor);
    out.WriteByte(XF.TopBorderColor);
    out.WriteByte(XF.BottomBorderColor);
    out.WriteByte(XF.LeftBorderStyle);
    out.WriteByte(XF.RightBorderStyle);
    out.WriteByte(XF.TopBorderStyle);
    out.WriteByte(XF.BottomBorderStyle);
    out.WriteByte(XF.StyleXF ? 1 : 0);
    out.WriteByte(XF.Locked ? 1 : 0);
    return out.Bytes();
}

// Reads in the exact order of XFDataToBytes. Enumeration bytes are cast without a range check, so
// Bytes has to come from that function.
TXFData XFDataFromBytes(const QByteArray &Bytes)
{
    TEasyStream in(Bytes);
    TXFData xf;
    uint8_t b = 0;
    in.ReadWord(xf.FontIndex);
    in.ReadWord(xf.FormatIndex);
    in.ReadByte(b);
    xf.HAlign = TCellHAlignment(b);
    in.ReadByte(b);
    xf.VAlign = TCellVAlignment(b);
    in.ReadByte(xf.Rotation);
    in.ReadByte(b);
    xf.Wrap = b != 0;
    in.ReadByte(b);
    xf.FillPattern = TXLPattern(b);
    in.ReadByte(xf.FgColor);
    in.ReadByte(xf.BgColor);
    in.ReadByte(b);
    xf.Merge = b != 0;
    in.ReadByte(xf.Indent);
    in.ReadByte(xf.LeftBorderColor);
    in.ReadByte(xf.RightBorderColor);
    in.ReadByte(xf.TopBorderColor);
    in.ReadByte(xf.BottomBorderColor);
    in.ReadByte(b);
    xf.LeftBorderStyle = TXLBorderStyle(b);
    in.ReadByte(b);
    xf.RightBorderStyle = TXLBorderStyle(b);
    in.ReadByte(b);
    xf.TopBorderStyle = TXLBorderStyle(b);
    in.ReadByte(b);
    xf.BottomBorderStyle = TXLBorderStyle(b);
    in.ReadByte(b);
    xf.StyleXF = b != 0;
    in.ReadByte(b);
    xf.Locked = b != 0;
    return xf;
}

TXFRecord XFDataToXFRecord(const TXFData &XF)
{
    TEasyStream out;
    out.WriteWord(XF.FontIndex);
    out.WriteWord(XF.FormatIndex);
    // A cell XF's parent is style XF 0; a style XF has none ($FFF).
    out.WriteWord(uint16_t((XF.Locked ? 0x0001 : 0) | (XF.StyleXF ? 0x0004 | 0xFFF0 : 0)));
    // Horizontal alignment takes bits 0-2, wrap bit 3, vertical alignment bits 4-6 and rotation
    // the high byte: the values 2, wrapped, 1 and 90 give 0x5A1A.
    out.WriteWord(uint16_t((XF.HAlign & 0x07) | (XF.Wrap ? 0x08 : 0) | ((XF.VAlign & 0x07) << 4) | (XF.Rotation << 8)));
    out.WriteWord(uint16_t((XF.Indent & 0x0F) | (XF.Merge ? 0x20 : 0) | 0x0400));
    out.WriteWord(uint16_t((XF.LeftBorderStyle & 0x0F) | ((XF.RightBorderStyle & 0x0F) << 4)
                           | ((XF.TopBorderStyle & 0x0F) << 8) | ((XF.BottomBorderStyle & 0x0F) << 12)));
    // The left colour takes bits 0-6 and the right one bits 7-13: codes 8 and 10 give 8 | 1280 =
    // 1288.
    out.WriteWord(uint16_t(borderColourCode(XF.LeftBorderStyle, XF.LeftBorderColor)
                           | (borderColourCode(XF.RightBorderStyle, XF.RightBorderColor) << 7)));
    out.WriteDWord(uint32_t(borderColourCode(XF.TopBorderStyle, XF.TopBorderColor))
                   | (uint32_t(borderColourCode(XF.BottomBorderStyle, XF.BottomBorderColor)) << 7)
                   | (uint32_t(XF.FillPattern & 0x3F) << 26));
    // A solid fill shows its pattern colour, so BgColor goes there.
    const bool solid = XF.FillPattern == xlPatternSolid;
    const uint16_t pattern = ToExcelColorIndex(solid ? XF.BgColor : XF.FgColor) & 0x7F;
    const uint16_t behind = ToExcelColorIndex(solid ? XF.FgColor : XF.BgColor) & 0x7F;
    out.WriteWord(uint16_t(pattern | (behind << 7)));
    return {out.Bytes()};
}

void XFRecordToXFData(TEasyStream &Body, TXFData &XF)
{
    InitXFData(XF);
    // The zeros stand in for whatever a short body lacks, and they are not the defaults
    // everywhere: without its type word a record reads as unlocked, although the default XF is
    // locked.
    uint16_t font = 0, format = 0, type = 0, align = 0, indent = 0, styles = 0, sideColours = 0, colours = 0;
    uint32_t topBottom = 0;
    Body.ReadWord(font);
    Body.ReadWord(format);
    Body.ReadWord(type);
    Body.ReadWord(align);
    Body.ReadWord(indent);
    Body.ReadWord(styles);
    Body.ReadWord(sideColours);
    Body.ReadDWord(topBottom);
    Body.ReadWord(colours);

    XF.FontIndex = font;
    XF.FormatIndex = format;
    XF.Locked = (type & 0x0001) != 0;
    XF.StyleXF = (type & 0x0004) != 0;
    XF.HAlign = enumOrDefault(align & 0x07u, xlHAlignCenterAcrossSelection, xlHAlignGeneral);
    XF.Wrap = (align & 0x08) != 0;
    XF.VAlign = enumOrDefault((align >> 4) & 0x07u, xlVAlignJustify, xlVAlignBottom);
    XF.Rotation = uint8_t(align >> 8);
    // The merge bit 0x20 that XFDataToXFRecord writes is not taken over from a record.
    XF.Merge = false;
    XF.Indent = uint8_t(indent & 0x0F);
    XF.LeftBorderStyle = enumOrDefault(styles & 0x0Fu, bsSlantedDashDot, bsNone);
    XF.RightBorderStyle = enumOrDefault((styles >> 4) & 0x0Fu, bsSlantedDashDot, bsNone);
    XF.TopBorderStyle = enumOrDefault((styles >> 8) & 0x0Fu, bsSlantedDashDot, bsNone);
    XF.BottomBorderStyle = enumOrDefault((styles >> 12) & 0x0Fu, bsSlantedDashDot, bsNone);
    // A side without a border was written with code 0, so its colour comes back as the one code 0
    // maps to, whatever the field held before writing.
    XF.LeftBorderColor = FromExcelColorIndex(sideColours & 0x7F);
    XF.RightBorderColor = FromExcelColorIndex((sideColours >> 7) & 0x7F);
    XF.TopBorderColor = FromExcelColorIndex(topBottom & 0x7F);
    XF.BottomBorderColor = FromExcelColorIndex((topBottom >> 7) & 0x7F);
    XF.FillPattern = enumOrDefault((topBottom >> 26) & 0x3Fu, xlPatternGray8, xlPatternNone);
    const TXLColorIndex pattern = FromExcelColorIndex(colours & 0x7F);
    const TXLColorIndex behind = FromExcelColorIndex((colours >> 7) & 0x7F);
    // Undoes the swap made for solid fills in XFDataToXFRecord. FillPattern must be decoded by
    // now, since it decides which colour goes where.
    if (XF.FillPattern == xlPatternSolid) {
        XF.BgColor = pattern;
        XF.FgColor = behind;
    } else {
        XF.FgColor = pattern;
        XF.BgColor = behind;
    }
}

// Font, alignment, rotation and colours are not tested, so a format that differs only in these
// still counts as plain.
bool IsPlainXF(const TXFData &XF)
{
    return XF.FormatIndex == 0 && !XF.Wrap && XF.FillPattern == xlPatternNone && !XF.Merge && XF.Indent == 0
           && XF.Locked && XF.LeftBorderStyle == bsNone && XF.RightBorderStyle == bsNone
           && XF.TopBorderStyle == bsNone && XF.BottomBorderStyle == bsNone;
}

const QList<TXFRecord> &FixedXFRecords()
{
    // Built once, on the first call, and shared afterwards. The 15 + 1 + 5 records make up
    // kFixedXFCount, and their order matters because cells refer to XF records by position.
    static const QList<TXFRecord> records = [] {
        QList<TXFRecord> r;
        for (int i = 0; i < 15; ++i)
            r << fixedXF("00 00 00 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("01 00 2C 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("01 00 2A 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("01 00 09 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("01 00 2B 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
        r << fixedXF("01 00 29 00 F5 FF 20 00 00 F8 00 00 00 00 00 00 00 00 C0 20");
        return r;
    }();
    return records;
}

TVirtualXFTable::TVirtualXFTable()
{
    // Saving the cleared buffer puts the default XF at position 0. Loading it back fills FBuffer
    // with its stored bytes, which are kept as the pattern that UpdateDefaultIndex searches for.
    ClearBuffer();
    SaveChangedBuffer();
    FDefaultIndex = 0;
    LoadXFToBuffer(0);
    FDefaultBuffer = FBuffer;
}

// FDefaultIndex and FDefaultBuffer stay as they were, so DefaultIndex names a position in an empty
// table until UpdateDefaultIndex is called.
void TVirtualXFTable::Clear()
{
    FDataTable.Clear();
    ClearBuffer();
}

PXFData TVirtualXFTable::LoadXFToBuffer(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= FDataTable.Count())
        throw EListError(AIndex);
    // FBuffer keeps the bytes as loaded while the caller edits FXFData; SaveChangedBuffer needs
    // both.
    FBuffer = FDataTable.GetItem(AIndex);
    FXFData = XFDataFromBytes(FBuffer);
    return &FXFData;
}

PXFData TVirtualXFTable::ClearBuffer()
{
    // FBuffer becomes empty rather than the default XF's bytes, so the next save passes no former
    // item.
    FBuffer.clear();
    InitXFData(FXFData);
    return &FXFData;
}

// Hands over the bytes from the last load together with those of the edited fields. FBuffer is not
// refreshed, so a second save without a load passes the same former bytes again.
int32_t TVirtualXFTable::SaveChangedBuffer() { return FDataTable.ChangeItem(FBuffer, XFDataToBytes(FXFData)); }

int32_t TVirtualXFTable::SaveChangedBufferWithDuplicates()
{
    return FDataTable.AddItemWithDuplicates(XFDataToBytes(FXFData));
}

// When the default XF has to be appended, the buffer is cleared first, which discards unsaved
// changes in it.
void TVirtualXFTable::UpdateDefaultIndex()
{
    FDefaultIndex = FDataTable.FindItem(FDefaultBuffer);
    if (FDefaultIndex < 0) {
        ClearBuffer();
        FDefaultIndex = SaveChangedBuffer();
    }
}
