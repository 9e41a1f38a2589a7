/*
 * Converts fonts between three forms: the TFontData structure, the flat bytes held as items of the
 * font table, and the body of a workbook font record. TVirtualFontTable works through a single
 * buffer: a font is loaded into it or the buffer is reset, the caller edits it through the
 * returned pointer, and a save call turns it back into bytes and returns an index. Text measuring
 * goes through the same buffer.
 */
#include "spreadsheet/XLSFont.h"
#include "spreadsheet/Streams.h"
#include "outside/rtl_exceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One unit less than the array holds, so a stored name is always followed by a zero.
constexpr int kMaxNameUnits = kFontNameUnits - 1;

uint8_t underlineCode(bool underline, TXLFontUnderlineStyle style)
{
    // The flag alone gives a single underline, but a style set without the flag is still written
    // as that style.
    if (underline && style == xlFontUnderlineNone)
        style = xlFontUnderlineSingle;
    switch (style) {
    case xlFontUnderlineSingle: return 0x01;
    case xlFontUnderlineDouble: return 0x02;
    case xlFontUnderlineSingleAcc: return 0x21;
    case xlFontUnderlineDoubleAcc: return 0x22;
    default: return 0x00;
    }
}

}  // namespace

void InitFontData(TFontData &Font) { Font = TFontData(); }

QString GetFontDataName(const TFontData &Font)
{
    int length = 0;
    // The length test comes first, so an array filled to its last unit is not read past its end.
    while (length < kFontNameUnits && Font.Name[length] != 0)
        ++length;
    return QString::fromUtf16(Font.Name, length);
}

void SetFontDataName(TFontData &Font, const QString &AName)
{
    // The whole array goes into the table bytes, so remains of a longer earlier name would make
    // two equal fonts differ.
    std::fill(std::begin(Font.Name), std::end(Font.Name), char16_t(0));
    const qsizetype n = std::min<qsizetype>(AName.size(), kMaxNameUnits);
    for (qsizetype i = 0; i < n; ++i)
        Font.Name[i] = AName[i].unicode();
}

QByteArray FontDataToBytes(const TFontData &Font)
{
    // Written field by field, so padding inside the structure never reaches the bytes.
    // FontDataFromBytes reads the same order and widths, and both must change together.
    TEasyStream out;
    out.WriteByte(Font.Bold ? 1 : 0);
    out.WriteByte(Font.Italic ? 1 : 0);
    out.WriteByte(Font.Underline ? 1 : 0);
    out.WriteByte(Font.StrikeOut ? 1 : 0);
    out.WriteByte(Font.UnderlineStyle);
    out.WriteByte(Font.SSStyle);
    out.WriteByte(Font.ColorIndex);
    out.WriteWord(Font.Height);
    for (char16_t unit : Font.Name)
        out.WriteWord(unit);
    return out.Bytes();
}

TFontData FontDataFromBytes(const QByteArray &Bytes)
{
    TEasyStream in(Bytes);
    TFontData font;
    uint8_t b = 0;
    in.ReadByte(b);
    font.Bold = b != 0;
    in.ReadByte(b);
    font.Italic = b != 0;
    in.ReadByte(b);
    font.Underline = b != 0;
    in.ReadByte(b);
    font.StrikeOut = b != 0;
    in.ReadByte(b);
    font.UnderlineStyle = TXLFontUnderlineStyle(b);
    in.ReadByte(b);
    font.SSStyle = TXLFontSSStyle(b);
    in.ReadByte(font.ColorIndex);
    in.ReadWord(font.Height);
    for (char16_t &unit : font.Name) {
        uint16_t w = 0;
        in.ReadWord(w);
        unit = w;
    }
    return font;
}

QByteArray MakeFontRecord(bool Bold, bool Italic, bool Underline, uint16_t Height, TXLColorIndex ColorIndex,
                          const QString &Name, TXLFontSSStyle SSStyle, TXLFontUnderlineStyle UnderlineStyle,
                          bool StrikeOut)
{
    // Cut before anything is written, so the length byte below and the units that follow it agree,
    // and the length fits one byte.
    const QString name = Name.left(kMaxNameUnits);
    TEasyStream out;
    // Heights beyond the 16-bit twips field stay at its largest value.
    out.WriteWord(uint16_t(std::min<uint32_t>(uint32_t(Height) * 20, 0xFFFF)));
    out.WriteWord(uint16_t((Italic ? 0x0002 : 0) | (StrikeOut ? 0x0008 : 0)));
    out.WriteWord(ToExcelColorIndex(ColorIndex));
    out.WriteWord(Bold ? 700 : 400);
    out.WriteWord(SSStyle);
    out.WriteByte(underlineCode(Underline, UnderlineStyle));
    // These three bytes stand where FontRecordToFontData reads family, charset and reserved,
    // values it does not keep.
    out.WriteByte(0);
    out.WriteByte(1);
    out.WriteByte(0);
    out.WriteByte(uint8_t(name.size()));
    // Bit 0 tells the reader that the name follows as 16-bit units, not bytes.
    out.WriteByte(1);
    for (QChar c : name)
        out.WriteWord(c.unicode());
    return out.Bytes();
}

TFontRecord FontDataToFontRecord(const TFontData &Font)
{
    return {MakeFontRecord(Font.Bold, Font.Italic, Font.Underline, Font.Height, Font.ColorIndex, GetFontDataName(Font),
                           Font.SSStyle, Font.UnderlineStyle, Font.StrikeOut)};
}

void FontRecordToFontData(TEasyStream &Body, TFontData &Font)
{
    InitFontData(Font);
    uint16_t twips = 0, flags = 0, colour = 0, weight = 0, script = 0;
    uint8_t underline = 0, family = 0, charset = 0, reserved = 0, length = 0, options = 0;
    Body.ReadWord(twips);
    Body.ReadWord(flags);
    Body.ReadWord(colour);
    Body.ReadWord(weight);
    Body.ReadWord(script);
    Body.ReadByte(underline);
    Body.ReadByte(family);
    Body.ReadByte(charset);
    Body.ReadByte(reserved);
    Body.ReadByte(length);
    Body.ReadByte(options);

    // An exact half goes to the even number in the default rounding mode: 210 twips are 10.5 and
    // become 10, 230 are 11.5 and become 12.
    Font.Height = uint16_t(std::nearbyint(twips / 20.0));
    Font.Italic = (flags & 0x0002) != 0;
    Font.StrikeOut = (flags & 0x0008) != 0;
    Font.ColorIndex = FromExcelColorIndex(colour);
    // Any other weight, 600 for example, reads as not bold and would be written back as 400.
    Font.Bold = weight == 700;
    const uint8_t ss = uint8_t(script & 0xFF);
    Font.SSStyle = ss <= xlFontSSSub ? TXLFontSSStyle(ss) : xlFontSSNone;
    switch (underline) {
    case 0x00: Font.UnderlineStyle = xlFontUnderlineNone; break;
    case 0x01: Font.UnderlineStyle = xlFontUnderlineSingle; break;
    case 0x02: Font.UnderlineStyle = xlFontUnderlineDouble; break;
    case 0x21: Font.UnderlineStyle = xlFontUnderlineSingleAcc; break;
    case 0x22: Font.UnderlineStyle = xlFontUnderlineDoubleAcc; break;
    default: Font.UnderlineStyle = xlFontUnderlineNone; break;
    }
    // An unknown code sets the flag but leaves the style at none; underlineCode then writes such a
    // font with a single underline.
    Font.Underline = underline != 0;

    // 8-bit names are the low bytes of UTF-16 units. The whole announced
    // name is read (missing bytes as zero) so the body is consumed, but only
    // 99 units are kept.
    QString name;
    for (int i = 0; i < length; ++i) {
        uint16_t unit = 0;
        if (options & 1) {
            Body.ReadWord(unit);
        } else {
            uint8_t byte = 0;
            Body.ReadByte(byte);
            unit = byte;
        }
        name += QChar(char16_t(unit));
    }
    SetFontDataName(Font, name);
}

uint16_t TableFontToFileFont(uint16_t TablePosition)
{
    // File numbering leaves out 4: table positions 0 to 3 stay, 4 becomes 5 and 5 becomes 6.
    // FileFontToTableFont undoes this, taking 5 back to 4.
    return TablePosition >= 4 ? uint16_t(TablePosition + 1) : TablePosition;
}

uint16_t FileFontToTableFont(uint16_t FileFont) { return FileFont > 3 ? uint16_t(FileFont - 1) : FileFont; }

TVirtualFontTable::TVirtualFontTable()
{
    // Saves a default font into the new table. Clear resets the table and the buffer without
    // saving one.
    ClearBuffer();
    SaveChangedBuffer();
}

void TVirtualFontTable::Clear()
{
    FDataTable.Clear();
    ClearBuffer();
}

PFontData TVirtualFontTable::LoadFontToBuffer(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= FDataTable.Count())
        throw EListError(AIndex);
    // The loaded bytes are kept beside the decoded font because SaveChangedBuffer passes them on
    // as the item being changed. The returned pointer addresses the one shared buffer, so the next
    // load or ClearBuffer overwrites what it shows.
    FBuffer = FDataTable.GetItem(AIndex);
    FFontData = FontDataFromBytes(FBuffer);
    return &FFontData;
}

PFontData TVirtualFontTable::ClearBuffer()
{
    FBuffer.clear();
    InitFontData(FFontData);
    return &FFontData;
}

int32_t TVirtualFontTable::SaveChangedBuffer()
{
    return FDataTable.ChangeItem(FBuffer, FontDataToBytes(FFontData));
}

int32_t TVirtualFontTable::SaveChangedBufferWithDuplicates()
{
    return FDataTable.AddItemWithDuplicates(FontDataToBytes(FFontData));
}

TTextExtent GetTextExtentWithFont(const QString &Text, int32_t FontIndex, TVirtualFontTable &FontTable)
{
    // Returns before the index is looked at, so an invalid index raises EListError only for text
    // that is not empty.
    if (Text.isEmpty())
        return TTextExtent();
    // Copied out of the shared buffer. The load itself replaces the buffer, so edits not yet saved
    // there are lost by measuring.
    const TFontData font = *FontTable.LoadFontToBuffer(FontIndex);
    TMeasureFont measure;
    measure.Name = GetFontDataName(font);
    // Points are 1/72 inch: at 96 pixels per inch a height of 10 gives 13.33 and is measured at 13
    // pixels.
    measure.PixelHeight = int(std::nearbyint(font.Height * double(ScreenPixelsPerInch()) / 72.0));
    measure.Bold = font.Bold;
    measure.Italic = font.Italic;
    measure.Underline = font.Underline;
    measure.StrikeOut = font.StrikeOut;
    return MeasureText(Text, measure);
}
