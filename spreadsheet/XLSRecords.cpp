/*
 * Converts BIFF8 record bodies to structs and back. Read takes fields from the stream's current
 * position in stored order, and Write returns a new little-endian body without record type or
 * length. Bodies of fixed-width fields use one tuple list for both directions, several cell and
 * row records go through TFieldReader, and variable-length ones are handled by hand. Missing bytes
 * mostly read as zero, so a few records carry a flag saying whether the body was complete. Date
 * serial conversion and the texts of cell error codes are here too.
 */
#include "spreadsheet/XLSRecords.h"

#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSText.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// The fields of the records read once per cell or row, taken straight from
// the body's bytes; the stream moves once, when the reader goes. As with
// the stream's own reads, bytes past the end of the body read as zero and
// the position stops at the end.
class TFieldReader {
public:
    // The data pointer and size are taken once, so the stream's bytes must not change while the
    // reader lives. A stream position past the end is pulled back to the end.
    explicit TFieldReader(TEasyStream &ABody)
        : FBody(ABody), FData(reinterpret_cast<const uint8_t *>(ABody.Bytes().constData())),
          FSize(ABody.Bytes().size()), FAt(std::min<qint64>(ABody.Position(), FSize))
    {
    }
    // The stream stays where it was until this runs. Code that goes on reading from the stream
    // itself must let the reader go out of scope first, or it would start again at the old
    // position.
    ~TFieldReader() { FBody.SetPosition(FAt); }
    // A copy would set the stream position a second time when destroyed, possibly moving it back.
    TFieldReader(const TFieldReader &) = delete;
    TFieldReader &operator=(const TFieldReader &) = delete;

    uint16_t Word() { return uint16_t(take(2)); }
    uint32_t DWord() { return uint32_t(take(4)); }
    double Double()
    {
        const uint64_t bits = take(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    qint64 Left() const { return FSize - FAt; }

private:
    // Gathers bytes lowest first, whatever the host's byte order. The bytes 34 12 (hex) give
    // 0x1234; if only 34 is left the result is 0x0034 and the position rests at the end.
    uint64_t take(int ABytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < ABytes && FAt < FSize; ++i, ++FAt)
            value |= uint64_t(FData[FAt]) << (8 * i);
        return value;
    }

    TEasyStream &FBody;
    const uint8_t *FData;
    qint64 FSize;
    qint64 FAt;
};

// The row, column and format every cell record begins with.
void readCellAddress(TFieldReader &AFields, TCellAddress &AAddress)
{
    AAddress.Row = AFields.Word();
    AAddress.Column = AFields.Word();
    AAddress.XF = AFields.Word();
}

double readDouble(TEasyStream &S)
{
    // Zeroed first, so bytes that ReadBytes does not fill count as zero.
    uint8_t bytes[8] = {};
    S.ReadBytes(bytes, 8);
    double value = 0;
    std::memcpy(&value, bytes, 8);
    return value;
}

void putByte(QByteArray &B, uint8_t V) { B.append(char(V)); }

void putDWord(QByteArray &B, uint32_t V)
{
    // Low word first: 0x12345678 goes out as 0x5678, then 0x1234.
    putWord(B, uint16_t(V & 0xFFFF));
    putWord(B, uint16_t(V >> 16));
}

void putDouble(QByteArray &B, double V)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &V, sizeof bits);
    putDWord(B, uint32_t(bits & 0xFFFFFFFFu));
    putDWord(B, uint32_t(bits >> 32));
}

// A body made only of fixed-width fields lists them once, in their stored
// order, as a tuple of the record's members; readFields and writeFields
// walk that list, each field by the width of its type.
void readField(TEasyStream &S, uint8_t &V) { V = S.NextByte(); }
void readField(TEasyStream &S, uint16_t &V) { V = S.NextWord(); }
void readField(TEasyStream &S, uint32_t &V) { V = S.NextDWord(); }
void readField(TEasyStream &S, double &V) { V = readDouble(S); }
void putField(QByteArray &B, uint8_t V) { putByte(B, V); }
void putField(QByteArray &B, uint16_t V) { putWord(B, V); }
void putField(QByteArray &B, uint32_t V) { putDWord(B, V); }
void putField(QByteArray &B, double V) { putDouble(B, V); }

// The comma fold runs left to right, so tuple order is stored order. The overload picked by each
// member's type sets its width, so changing a member's type changes the record's layout. The tuple
// is const but holds references, which is why the members can still be assigned.
template <class TFields>
void readFields(TEasyStream &S, const TFields &AFields)
{
    std::apply([&S](auto &...field) { (readField(S, field), ...); }, AFields);
}

template <class TFields>
QByteArray writeFields(const TFields &AFields)
{
    QByteArray b;
    std::apply([&b](const auto &...field) { (putField(b, field), ...); }, AFields);
    return b;
}

template <typename TBits>
void setBit(uint16_t &AOptions, TBits ABit, bool AOn)
{
    // The operators promote to int, and the casts bring the result back to 16 bits. Bits other
    // than ABit keep their value.
    if (AOn)
        AOptions = uint16_t(AOptions | ABit);
    else
        AOptions = uint16_t(AOptions & ~uint16_t(ABit));
}

// ACount characters at the stream's position: UTF-16 with AWide, else
// 8-bit characters, the low bytes of UTF-16 units. Characters the body
// does not hold are not invented.
QString readPlainText(TEasyStream &S, int32_t ACount, bool AWide)
{
    // ACount is in characters, so wide text needs twice as many bytes. For 5 wide characters with
    // 7 bytes left, want is 10 and have is 7; the odd byte is dropped, and 6 bytes give 3
    // characters.
    const qint64 want = AWide ? qint64(ACount) * 2 : qint64(ACount);
    const qint64 have = std::min(want, S.ReadableSize());
    QByteArray bytes;
    S.ReadString(bytes, AWide ? have - have % 2 : have);
    return AWide ? RawBytesToWide(bytes) : QString::fromLatin1(bytes);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared shapes

void TUInt16Record::Read(TEasyStream &Body) { Value = Body.NextWord(); }

QByteArray TUInt16Record::Write() const
{
    QByteArray b;
    putWord(b, Value);
    return b;
}

// Only the value 1 means on. Any other word, such as 2, reads as off and is written back as 0.
void TSwitchRecord::Read(TEasyStream &Body) { On = Body.NextWord() == 1; }

QByteArray TSwitchRecord::Write() const
{
    QByteArray b;
    putWord(b, On ? 1 : 0);
    return b;
}

void TDoubleRecord::Read(TEasyStream &Body) { Value = readDouble(Body); }

QByteArray TDoubleRecord::Write() const
{
    QByteArray b;
    putDouble(b, Value);
    return b;
}

// ---------------------------------------------------------------------------
// Workbook globals

constexpr auto kBOFFields = [](auto &r) {
    // std::tie yields references, mutable ones when called from Read and const ones from Write.
    // One list therefore serves both directions and their field order cannot drift apart.
    return std::tie(r.Version, r.Kind, r.Build, r.Year, r.HistoryFlags, r.LowestVersion);
};

void TBOFRecord::Read(TEasyStream &Body) { readFields(Body, kBOFFields(*this)); }

QByteArray TBOFRecord::Write() const { return writeFields(kBOFFields(*this)); }

void TFilePassRecord::Read(TEasyStream &Body)
{
    EncryptionType = Body.NextWord();
    MajorVersion = Body.NextWord();
    MinorVersion = Body.NextWord();
    // Cleared so that a record object used again does not keep parts from an earlier read.
    Salt.clear();
    Verifier.clear();
    VerifierHash.clear();
    Body.ReadString(Salt, kPartSize);
    Body.ReadString(Verifier, kPartSize);
    Body.ReadString(VerifierHash, kPartSize);
}

QByteArray TFilePassRecord::Write() const
{
    QByteArray b;
    putWord(b, EncryptionType);
    putWord(b, MajorVersion);
    putWord(b, MinorVersion);
    // The parts go out at whatever size they have. Each must be kPartSize bytes, or Read would
    // split them at the wrong places.
    b.append(Salt);
    b.append(Verifier);
    b.append(VerifierHash);
    return b;
}

void TTabIdRecord::Read(TEasyStream &Body)
{
    SheetIds.clear();
    // The body stores no count, so its length decides how many ids there are; an odd last byte is
    // left unread.
    while (Body.ReadableSize() >= 2)
        SheetIds.append(Body.NextWord());
}

QByteArray TTabIdRecord::Write() const
{
    QByteArray b;
    for (uint16_t id : SheetIds)
        putWord(b, id);
    return b;
}

constexpr auto kWindow1Fields = [](auto &r) {
    return std::tie(r.Left, r.Top, r.Width, r.Height, r.Options, r.ActiveSheet, r.FirstVisibleTab, r.SelectedTabs,
                    r.TabRatio);
};

void TWindow1Record::Read(TEasyStream &Body) { readFields(Body, kWindow1Fields(*this)); }

QByteArray TWindow1Record::Write() const { return writeFields(kWindow1Fields(*this)); }

constexpr auto kStyleFields = [](auto &r) { return std::tie(r.XFField, r.BuiltInStyle, r.OutlineLevel); };

void TStyleRecord::Read(TEasyStream &Body) { readFields(Body, kStyleFields(*this)); }

QByteArray TStyleRecord::Write() const { return writeFields(kStyleFields(*this)); }

void TBoundSheetRecord::Read(TEasyStream &Body)
{
    StreamPosition = Body.NextDWord();
    Options = Body.NextWord();
    // The length counts characters, not bytes, and the flag byte after it tells how wide they are.
    const uint8_t length = Body.NextByte();
    const uint8_t flags = Body.NextByte();
    Name = readPlainText(Body, length, (flags & soWideChars) != 0);
}

QByteArray TBoundSheetRecord::Write() const
{
    QByteArray b;
    putDWord(b, StreamPosition);
    putWord(b, Options);
    // The length has a single byte, so a name must not exceed 255 UTF-16 units: 256 would be
    // stored as 0.
    putByte(b, uint8_t(Name.size()));
    putByte(b, soWideChars);
    b.append(WideToRawBytes(Name));
    return b;
}

constexpr auto kCountryFields = [](auto &r) { return std::tie(r.DefaultCountry, r.WinIniCountry); };

void TCountryRecord::Read(TEasyStream &Body) { readFields(Body, kCountryFields(*this)); }

QByteArray TCountryRecord::Write() const { return writeFields(kCountryFields(*this)); }

constexpr auto kRecalcIdFields = [](auto &r) { return std::tie(r.RecordType, r.Reserved, r.Build); };

void TRecalcIdRecord::Read(TEasyStream &Body) { readFields(Body, kRecalcIdFields(*this)); }

QByteArray TRecalcIdRecord::Write() const { return writeFields(kRecalcIdFields(*this)); }

constexpr auto kSSTHeaderFields = [](auto &r) { return std::tie(r.TotalCount, r.UniqueCount); };

void TSSTHeader::Read(TEasyStream &Body) { readFields(Body, kSSTHeaderFields(*this)); }

QByteArray TSSTHeader::Write() const { return writeFields(kSSTHeaderFields(*this)); }

// ---------------------------------------------------------------------------
// Sheet substream

constexpr auto kIndexFields = [](auto &r) {
    return std::tie(r.Reserved, r.FirstRow, r.LastRowPlusOne, r.DefColWidthPosition);
};

void TIndexRecord::Read(TEasyStream &Body) { readFields(Body, kIndexFields(*this)); }

QByteArray TIndexRecord::Write() const { return writeFields(kIndexFields(*this)); }

void TPageBreaksRecord::Read(TEasyStream &Body)
{
    Breaks.clear();
    const uint16_t count = Body.NextWord();
    // Both the stored count and the 6 bytes of each break limit the loop. A count of 10 with 14
    // bytes left gives 2 breaks, not 8 more filled with zeros.
    for (int i = 0; i < count && Body.ReadableSize() >= 6; ++i) {
        TBreak item;
        item.Index = Body.NextWord();
        item.From = Body.NextWord();
        item.To = Body.NextWord();
        Breaks.append(item);
    }
}

QByteArray TPageBreaksRecord::Write() const
{
    QByteArray b;
    putWord(b, uint16_t(Breaks.size()));
    for (const TBreak &item : Breaks) {
        putWord(b, item.Index);
        putWord(b, item.From);
        putWord(b, item.To);
    }
    return b;
}

void TSetupRecord::Set(TOption AOption, bool AOn) { setBit(Options, AOption, AOn); }

constexpr auto kSetupFields = [](auto &r) {
    return std::tie(r.PaperSize, r.Scale, r.PageStart, r.FitWidth, r.FitHeight, r.Options, r.HorizontalResolution,
                    r.VerticalResolution, r.HeaderMargin, r.FooterMargin, r.Copies);
};

void TSetupRecord::Read(TEasyStream &Body) { readFields(Body, kSetupFields(*this)); }

QByteArray TSetupRecord::Write() const { return writeFields(kSetupFields(*this)); }

void TWsBoolRecord::Set(TOption AOption, bool AOn) { setBit(Options, AOption, AOn); }

void TWsBoolRecord::Read(TEasyStream &Body) { Options = Body.NextWord(); }

QByteArray TWsBoolRecord::Write() const
{
    QByteArray b;
    putWord(b, Options);
    return b;
}

constexpr auto kGutsFields = [](auto &r) { return std::tie(r.RowGutter, r.ColumnGutter, r.RowLevels, r.ColumnLevels); };

void TGutsRecord::Read(TEasyStream &Body) { readFields(Body, kGutsFields(*this)); }

QByteArray TGutsRecord::Write() const { return writeFields(kGutsFields(*this)); }

void THeaderFooterRecord::Read(TEasyStream &Body)
{
    Text.clear();
    // An empty body is a valid record with no text and has no count or flag byte. Write does not
    // use this form: for empty text it stores a zero count and the flag.
    if (Body.ReadableSize() == 0)
        return;
    const uint16_t count = Body.NextWord();
    const bool wide = (Body.NextByte() & soWideChars) != 0;
    Text = readPlainText(Body, count, wide);
}

QByteArray THeaderFooterRecord::Write() const
{
    QByteArray b;
    putWord(b, uint16_t(Text.size()));
    putByte(b, soWideChars);
    b.append(WideToRawBytes(Text));
    return b;
}

void TFeatHeadrRecord::Read(TEasyStream &Body)
{
    // Decided from the size of the whole body, because a missing Protection reads as zero and
    // would look like a stored one. Two of its four bytes, the low word, are enough.
    HasProtection = Body.Size() > kProtectionOffset + 1;
    FrtType = Body.NextWord();
    FrtFlags = Body.NextWord();
    // These eight bytes are not kept; Write puts zeros in their place.
    Body.SkipBytes(8);
    SharedFeature = Body.NextWord();
    Reserved = Body.NextByte();
    HeaderDataSize = Body.NextDWord();
    Protection = Body.NextDWord();
}

QByteArray TFeatHeadrRecord::Write() const
{
    QByteArray b;
    putWord(b, FrtType);
    putWord(b, FrtFlags);
    b.append(QByteArray(8, '\0'));
    putWord(b, SharedFeature);
    putByte(b, Reserved);
    putDWord(b, HeaderDataSize);
    putDWord(b, Protection);
    return b;
}

void TColInfoRecord::SetOutlineLevel(uint16_t ALevel)
{
    // Shifting before masking drops the bits of a level too large for its field instead of letting
    // them spill into neighbouring options.
    Options = uint16_t((Options & ~kOutlineLevelMask) | ((ALevel << kOutlineLevelShift) & kOutlineLevelMask));
}

constexpr auto kColInfoFields = [](auto &r) { return std::tie(r.FirstColumn, r.LastColumn, r.Width, r.XF, r.Options); };

void TColInfoRecord::Read(TEasyStream &Body) { readFields(Body, kColInfoFields(*this)); }

QByteArray TColInfoRecord::Write() const
{
    // A reserved byte ends the body.
    QByteArray b = writeFields(kColInfoFields(*this));
    putByte(b, 0);
    return b;
}

constexpr auto kDimensionsFields = [](auto &r) {
    return std::tie(r.FirstRow, r.LastRowPlusOne, r.FirstColumn, r.LastColumnPlusOne, r.Reserved);
};

void TDimensionsRecord::Read(TEasyStream &Body) { readFields(Body, kDimensionsFields(*this)); }

QByteArray TDimensionsRecord::Write() const { return writeFields(kDimensionsFields(*this)); }

constexpr auto kDefaultRowHeightFields = [](auto &r) { return std::tie(r.Options, r.Height); };

void TDefaultRowHeightRecord::Read(TEasyStream &Body) { readFields(Body, kDefaultRowHeightFields(*this)); }

QByteArray TDefaultRowHeightRecord::Write() const { return writeFields(kDefaultRowHeightFields(*this)); }

void TRowRecord::Read(TEasyStream &Body)
{
    TFieldReader fields(Body);
    Row = fields.Word();
    FirstColumn = fields.Word();
    LastColumnPlusOne = fields.Word();
    Height = fields.Word();
    Reserved1 = fields.Word();
    Reserved2 = fields.Word();
    Options = fields.Word();
    XFField = fields.Word();
}

QByteArray TRowRecord::Write() const
{
    QByteArray b;
    // There is no shared tuple for this record, so this list and the order of reads above have to
    // be changed together.
    for (uint16_t v : {Row, FirstColumn, LastColumnPlusOne, Height, Reserved1, Reserved2, Options, XFField})
        putWord(b, v);
    return b;
}

// ---------------------------------------------------------------------------
// Cells

void TCellAddress::Read(TEasyStream &Body)
{
    // The reader ends with this method and so moves the stream just past the address. The records
    // that call this first and then read from Body depend on that.
    TFieldReader fields(Body);
    readCellAddress(fields, *this);
}

// Appends to the caller's array rather than returning a new one, so that cell records can put
// their own fields after it.
void TCellAddress::Write(QByteArray &Body) const
{
    putWord(Body, Row);
    putWord(Body, Column);
    putWord(Body, XF);
}

QByteArray TBlankRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    return b;
}

void TNumberRecord::Read(TEasyStream &Body)
{
    TFieldReader fields(Body);
    // Goes through the open reader rather than TCellAddress::Read, which would make a second
    // reader on a stream whose position has not moved yet.
    readCellAddress(fields, *this);
    Value = fields.Double();
}

QByteArray TNumberRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    putDouble(b, Value);
    return b;
}

// The two lowest bits are flags and the upper 30 hold the number. With both flags set, 49383 is
// 12345 * 4 + 3, so it decodes to 12345 / 100 = 123.45.
double TRKRecord::Decode(uint32_t ARK)
{
    double value = 0;
    if (ARK & kInteger) {
        // The cast to a signed type comes before the shift so that negative numbers keep their
        // sign: 0xFFFFFFFE gives -1.
        value = double(int32_t(ARK) >> 2);
    } else {
        // The 30 bits are the top of a double whose lower 34 bits are zero, so the flags must be
        // masked out first. 0x3FF00000 becomes 1.0.
        const uint64_t bits = uint64_t(ARK & ~(kInteger | kDividedBy100)) << 32;
        std::memcpy(&value, &bits, 8);
    }
    if (ARK & kDividedBy100)
        value /= 100.0;
    return value;
}

void TRKRecord::Read(TEasyStream &Body)
{
    TFieldReader fields(Body);
    readCellAddress(fields, *this);
    // Kept in encoded form, so that writing the record again gives the same bits; Decode is a
    // separate step.
    RK = fields.DWord();
}

QByteArray TRKRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    putDWord(b, RK);
    return b;
}

void TLabelSSTRecord::Read(TEasyStream &Body)
{
    TFieldReader fields(Body);
    readCellAddress(fields, *this);
    SSTIndex = fields.DWord();
}

QByteArray TLabelSSTRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    putDWord(b, SSTIndex);
    return b;
}

namespace {

// Days from 1904-01-01 back to 1900-01-01 on the 1900 count.
constexpr double k1904Offset = 1462.0;
// The serial before 1900-01-01 is day 0; the date-time of 1900-03-01.
constexpr double kSerialDay0 = 1.0;
constexpr double kDate19000301 = 61.0;

// A value from 0 up to but not including 1 is a time of day with no date. Both conversions return
// it unchanged, so 0.5 stays noon under either date system.
bool isTimeAlone(double AValue) { return AValue >= 0 && AValue < 1; }

}  // namespace

// Date-times count 1900-01-01 as day 2 and serials count it as 1, hence the day taken off. The
// serial count also has a 29 February 1900 that never existed, so the day is given back from 1
// March on: 60 (28 February) becomes 59, while 61 (1 March) stays 61.
double DateToSerial(double d)
{
    if (isTimeAlone(d))
        return d;
    double serial = d - kSerialDay0;
    if (d >= kDate19000301)
        serial += 1;
    return serial;
}

double SerialToDate(double ASerial, bool A1904)
{
    if (isTimeAlone(ASerial))
        return ASerial;
    // The offset moves a 1904 serial onto the 1900 count before the day shift. Serial 1 becomes
    // 1463, then 1464, then 1463 again, which is 1904-01-02.
    if (A1904)
        ASerial += k1904Offset;
    double date = ASerial + kSerialDay0;
    // The comparison is strict because serial 60, the nonexistent 29 February, has already become
    // 61 and is to stay 1 March. Serial 61 becomes 62 and is brought back to 61, so both give the
    // same date.
    if (date > kDate19000301)
        date -= 1;
    return date;
}

QString XLSErrorValueText(uint8_t ACode)
{
    switch (ACode) {
    case xeNull: return QStringLiteral("#NULL!");
    case xeDiv0: return QStringLiteral("#DIV/0!");
    case xeValue: return QStringLiteral("#VALUE!");
    case xeRef: return QStringLiteral("#REF!");
    case xeName: return QStringLiteral("#NAME?");
    case xeNum: return QStringLiteral("#NUM!");
    case xeNA: return QStringLiteral("#N/A");
    default: return QString();
    }
}

// Relies on XLSErrorValueText returning an empty string for unknown codes, so a case added there
// is accepted here as well.
bool IsXLSErrorCode(uint8_t ACode) { return !XLSErrorValueText(ACode).isEmpty(); }

void TBoolErrRecord::Read(TEasyStream &Body)
{
    TCellAddress::Read(Body);
    Value = Body.NextByte();
    IsError = Body.NextByte();
}

QByteArray TBoolErrRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    putByte(b, Value);
    putByte(b, IsError);
    return b;
}

void TLabelRecord::Read(TEasyStream &Body)
{
    TCellAddress::Read(Body);
    CharCount = Body.NextWord();
    Options = 0;
    Characters.clear();
    // Text of no characters has no option byte after the count. Write leaves it out in the same
    // case, so the two must stay in step.
    if (CharCount == 0)
        return;
    Options = Body.NextByte();
    // Wide() has to be asked after Options is read. CharCount keeps the stored number even if the
    // body holds fewer characters, so Characters can be shorter than it says.
    qint64 have = std::min(Wide() ? qint64(CharCount) * 2 : qint64(CharCount), Body.ReadableSize());
    if (Wide())
        have -= have % 2;
    Body.ReadString(Characters, have);
}

QByteArray TLabelRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    putWord(b, CharCount);
    if (CharCount == 0)
        return b;
    putByte(b, Options);
    b.append(Characters);
    return b;
}

void TMulRKRecord::Read(TEasyStream &Body)
{
    TFieldReader fields(Body);
    Row = fields.Word();
    FirstColumn = fields.Word();
    Items.clear();
    // The last two bytes are the last column and the rest are 6-byte items: with 20 bytes left, 18
    // / 6 reserves 3. The max keeps a very short body from giving a negative size.
    Items.reserve(qsizetype(std::max<qint64>(fields.Left() - 2, 0) / 6));
    // Going on only while more than 6 bytes are left means that a whole body stops with exactly
    // the two bytes of LastColumn unread.
    while (fields.Left() > 6) {
        TItem item;
        item.XF = fields.Word();
        item.RK = fields.DWord();
        Items.append(item);
    }
    LastColumn = fields.Word();
}

QByteArray TMulRKRecord::Write() const
{
    QByteArray b;
    putWord(b, Row);
    putWord(b, FirstColumn);
    for (const TItem &item : Items) {
        putWord(b, item.XF);
        putDWord(b, item.RK);
    }
    putWord(b, LastColumn);
    return b;
}

void TMulBlankRecord::Read(TEasyStream &Body)
{
    Row = Body.NextWord();
    FirstColumn = Body.NextWord();
    XFs.clear();
    // There is no count, and the last word is the last column, not a format. With 8 bytes left
    // this reads 3 formats and stops at 2 bytes.
    while (Body.ReadableSize() > 2)
        XFs.append(Body.NextWord());
    LastColumn = Body.NextWord();
}

QByteArray TMulBlankRecord::Write() const
{
    QByteArray b;
    putWord(b, Row);
    putWord(b, FirstColumn);
    for (uint16_t xf : XFs)
        putWord(b, xf);
    putWord(b, LastColumn);
    return b;
}

// Reinterprets the stored bytes whatever they mean. After SetSpecialResult they form a NaN
// pattern, not a usable number.
double TFormulaRecord::ResultNumber() const
{
    double value = 0;
    std::memcpy(&value, Result, kResultSize);
    return value;
}

void TFormulaRecord::SetResultNumber(double AValue) { std::memcpy(Result, &AValue, kResultSize); }

// Two 0xFF bytes at the end mark a result that is not a number; byte 0 then holds its kind and
// byte 2 its value. The memset matters because bytes of an earlier number would otherwise remain
// in between.
void TFormulaRecord::SetSpecialResult(TResultKind AKind, uint8_t AValue)
{
    std::memset(Result, 0, kResultSize);
    Result[0] = AKind;
    Result[2] = AValue;
    Result[6] = 0xFF;
    Result[7] = 0xFF;
}

void TFormulaRecord::Read(TEasyStream &Body)
{
    TCellAddress::Read(Body);
    Body.ReadBytes(Result, kResultSize);
    QByteArray options;
    // Read with ReadString because it reports whether both bytes were there, while NextWord would
    // give 0 for missing ones. TokensWhole depends on the answer.
    const bool optionsThere = Body.ReadString(options, 2);
    Options = optionsThere ? uint16_t(uint8_t(options[0]) | (uint8_t(options[1]) << 8)) : 0;
    Reserved = Body.NextDWord();
    const uint16_t length = Body.NextWord();
    Tokens.clear();
    // Tokens cut off by the end of the body are no formula.
    TokensWhole = optionsThere && Body.ReadString(Tokens, length);
}

QByteArray TFormulaRecord::Write() const
{
    QByteArray b;
    TCellAddress::Write(b);
    b.append(reinterpret_cast<const char *>(Result), kResultSize);
    putWord(b, Options);
    putDWord(b, Reserved);
    // The length comes from Tokens, so replacing them needs no other field to be updated.
    putWord(b, uint16_t(Tokens.size()));
    b.append(Tokens);
    return b;
}

// Only the count and the option byte are read. The characters stay in the stream for the caller,
// and until Characters is filled a Write would announce CharCount characters without holding them.
void TStringRecord::Read(TEasyStream &Body)
{
    CharCount = Body.NextWord();
    Options = Body.NextByte();
    Characters.clear();
}

QByteArray TStringRecord::Write() const
{
    QByteArray b;
    putWord(b, CharCount);
    putByte(b, Options);
    b.append(Characters);
    return b;
}

void TWindow2Record::Set(TOption AOption, bool AOn) { setBit(Options, AOption, AOn); }

constexpr auto kWindow2Fields = [](auto &r) {
    return std::tie(r.Options, r.TopRow, r.LeftColumn, r.GridColor, r.PageBreakZoom, r.NormalZoom, r.Reserved);
};

void TWindow2Record::Read(TEasyStream &Body) { readFields(Body, kWindow2Fields(*this)); }

QByteArray TWindow2Record::Write() const { return writeFields(kWindow2Fields(*this)); }

constexpr auto kSclFields = [](auto &r) { return std::tie(r.Numerator, r.Denominator); };

void TSclRecord::Read(TEasyStream &Body) { readFields(Body, kSclFields(*this)); }

QByteArray TSclRecord::Write() const { return writeFields(kSclFields(*this)); }

constexpr auto kPaneFields = [](auto &r) { return std::tie(r.SplitX, r.SplitY, r.TopRow, r.LeftColumn, r.ActivePane); };

void TPaneRecord::Read(TEasyStream &Body) { readFields(Body, kPaneFields(*this)); }

QByteArray TPaneRecord::Write() const { return writeFields(kPaneFields(*this)); }

void TMergedCellsRecord::Read(TEasyStream &Body)
{
    Ranges.clear();
    // The stored count is skipped and the body's length decides instead. With 20 bytes after it
    // there are two 8-byte ranges, and the last 4 bytes are ignored.
    Body.SkipBytes(2);
    while (Body.ReadableSize() > 7) {
        TCellRangeAddress range;
        range.RowFrom = Body.NextWord();
        range.RowTo = Body.NextWord();
        range.ColumnFrom = Body.NextWord();
        range.ColumnTo = Body.NextWord();
        Ranges.append(range);
    }
}

QByteArray TMergedCellsRecord::Write() const
{
    QByteArray b;
    putWord(b, uint16_t(Ranges.size()));
    for (const TCellRangeAddress &range : Ranges) {
        putWord(b, range.RowFrom);
        putWord(b, range.RowTo);
        putWord(b, range.ColumnFrom);
        putWord(b, range.ColumnTo);
    }
    return b;
}

constexpr auto kDValFields = [](auto &r) { return std::tie(r.Options, r.BoxLeft, r.BoxTop, r.ObjectId, r.Count); };

void TDValRecord::Read(TEasyStream &Body) { readFields(Body, kDValFields(*this)); }

QByteArray TDValRecord::Write() const { return writeFields(kDValFields(*this)); }

void TTxoRecord::Read(TEasyStream &Body)
{
    Options = Body.NextWord();
    Rotation = Body.NextWord();
    Body.SkipBytes(kReservedSize);
    // CharCount and RunsSize only announce the text and its formatting runs; neither is read here.
    CharCount = Body.NextWord();
    RunsSize = Body.NextWord();
    Formula = Body.NextDWord();
}

QByteArray TTxoRecord::Write() const
{
    QByteArray b;
    putWord(b, Options);
    putWord(b, Rotation);
    b.append(QByteArray(kReservedSize, '\0'));
    putWord(b, CharCount);
    putWord(b, RunsSize);
    putDWord(b, Formula);
    return b;
}

void TNoteRecord::Read(TEasyStream &Body)
{
    Author.clear();
    // Checked before any field is read, so that a short body is reported rather than filled with
    // zeros. In that case Row, Column and the other fields keep their earlier values and must not
    // be used.
    Whole = Body.ReadableSize() >= kFixedSize;
    if (!Whole)
        return;
    Row = Body.NextWord();
    Column = Body.NextWord();
    Options = Body.NextWord();
    ObjectId = Body.NextWord();
    const uint16_t length = Body.NextWord();
    // A note without an author is complete here, so Whole stays true and the flag byte is not
    // looked at. Write still puts that byte out.
    if (length == 0)
        return;
    uint8_t flags = 0;
    Whole = Body.ReadByte(flags);
    if (!Whole)
        return;
    // Any option bit reads as UTF-16, as comments have always been read.
    const bool wide = flags != 0;
    QByteArray bytes;
    // An author cut off by the end of the body leaves Author empty and Whole false, so a partial
    // name is not passed on.
    Whole = Body.ReadString(bytes, wide ? qint64(length) * 2 : qint64(length));
    if (Whole)
        Author = wide ? RawBytesToWide(bytes) : QString::fromLatin1(bytes);
}

QByteArray TNoteRecord::Write() const
{
    QByteArray b;
    for (uint16_t v : {Row, Column, Options, ObjectId, uint16_t(Author.size())})
        putWord(b, v);
    putByte(b, soWideChars);
    b.append(WideToRawBytes(Author));
    // One pad byte ends the record: readers refuse a second one.
    putByte(b, 0);
    return b;
}

// The body is a chain of sub-records, each with a 2-byte kind, a 2-byte size and that many bytes
// of data. The walk stops at ftEnd or when fewer than 4 bytes are left.
void TObjRecord::Read(TEasyStream &Body)
{
    Commons.clear();
    Others.clear();
    CutShort = false;
    while (Body.ReadableSize() >= 4) {
        const qint64 start = Body.Position();
        const uint16_t kind = Body.NextWord();
        const uint16_t size = Body.NextWord();
        if (kind == ftEnd)
            break;
        // A size reaching past the body is cut at its end. The position still moves on by at least
        // the 4 header bytes each time, so even sub-records of size 0 cannot stall the loop.
        const qint64 end = std::min(Body.Position() + size, Body.Size());
        if (kind == ftCmo) {
            // The object type and id take 4 bytes and are required. Without them the object cannot
            // be matched, so the walk ends with CutShort set, while a missing options word is
            // tolerated.
            if (size < 4 || Body.ReadableSize() < 4) {
                CutShort = true;
                return;
            }
            TCommon common;
            common.ObjectType = Body.NextWord();
            common.ObjectId = Body.NextWord();
            if (size >= 6)
                common.Options = Body.NextWord();
            Commons.append(common);
        } else {
            // Copied from start, header included, so that Write can append these sub-records
            // unchanged.
            Others.append(Body.Bytes().mid(start, end - start));
        }
        // Skips whatever part of the ftCmo data was not read, so the next header is found at the
        // right place.
        Body.SetPosition(end);
    }
}

QByteArray TObjRecord::Write() const
{
    // Only the first common part is written, even if Read collected several; with none, a default
    // one is used.
    const TCommon common = Commons.isEmpty() ? TCommon{} : Commons.first();
    QByteArray b;
    // kCommonSize has to equal the 6 bytes of these last three words plus kCommonReservedSize,
    // because a reader steps over the sub-record by that size.
    for (uint16_t v : {uint16_t(ftCmo), kCommonSize, common.ObjectType, common.ObjectId, common.Options})
        putWord(b, v);
    b.append(QByteArray(kCommonReservedSize, '\0'));
    b.append(Others);
    // The closing marker is a sub-record too, so its kind is followed by a size of 0.
    putWord(b, ftEnd);
    putWord(b, 0);
    return b;
}
