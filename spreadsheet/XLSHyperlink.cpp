/*
 * Turns a hyperlink address into the bytes of an HLINK body and back. Writing goes in two steps:
 * BuildHyperlinkObject settles the kind through HyperlinkKindOf and lays out the object, and
 * BuildHyperlinkRecord puts the cell range in front of it. ParseHyperlinkRecord undoes both,
 * choosing the layout from the flags and, for a moniker, from its class id. Strings are read at
 * the stream's current position, so the parser must consume the parts in exactly the order the
 * writer lays them down.
 */
#include "spreadsheet/XLSHyperlink.h"
#include "spreadsheet/Streams.h"
#include "spreadsheet/XLSError.h"
#include "spreadsheet/XLSText.h"

namespace {

// Class ids in their stored byte order.
const QByteArray &standardLinkId()
{
    static const QByteArray id("\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
    return id;
}

const QByteArray &urlMonikerId()
{
    // Differs from the standard link id in the first byte only, E0 instead of D0.
    static const QByteArray id("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
    return id;
}

const QByteArray &fileMonikerId()
{
    // The explicit length is needed: the third byte is zero, and a length found by searching for a
    // terminator would be two.
    static const QByteArray id("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    return id;
}

constexpr uint32_t kHasMoniker = 0x01;
constexpr uint32_t kIsAbsolute = 0x02;
constexpr uint32_t kSiteGaveDisplayName = 0x04;
constexpr uint32_t kHasLocation = 0x08;
constexpr uint32_t kHasDisplayName = 0x10;
constexpr uint32_t kHasFrameName = 0x80;
constexpr uint32_t kMonikerSavedAsString = 0x100;

[[noreturn]] void hyperlinkError() { throw EXLSError(EXLS_INVALIDHLINK); }

// Called before bytes are taken, so that a length read from the data cannot run past the end of
// the body.
void need(TEasyStream &Body, qint64 count)
{
    if (count < 0 || Body.ReadableSize() < count)
        hyperlinkError();
}

uint32_t readDWord(TEasyStream &Body)
{
    need(Body, 4);
    uint32_t value = 0;
    Body.ReadDWord(value);
    return value;
}

void skip(TEasyStream &Body, qint64 count)
{
    need(Body, count);
    Body.SkipBytes(count);
}

// The lower-cased ASCII letters of a text; other characters stay.
QString asciiLower(const QString &text)
{
    // Only A to Z change, so the length stays the same and the result does not depend on the
    // locale.
    QString lower = text;
    for (QChar &c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lower;
}

// A scheme of two or more characters (a letter, then letters, digits, "+",
// "-" or ".") followed by "://". One letter would be a drive.
bool startsWithSchemeAndSlashes(const QString &lower)
{
    const qsizetype at = lower.indexOf(QLatin1String("://"));
    if (at < 2)
        return false;
    if (!(lower[0] >= QLatin1Char('a') && lower[0] <= QLatin1Char('z')))
        return false;
    for (qsizetype i = 1; i < at; ++i) {
        const QChar c = lower[i];
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
        if (!ok)
            return false;
    }
    return true;
}

QString wideText(const QByteArray &bytes) { return RawBytesToWide(bytes); }

}  // namespace

TCellHyperlinkType HyperlinkKindOf(const QString &Address, TCellHyperlinkType AType)
{
    if (AType != hltAuto)
        return AType;
    const QString lower = asciiLower(Address);
    if (startsWithSchemeAndSlashes(lower) || lower.startsWith(QLatin1String("mailto:")))
        return hltURL;
    if (lower.contains(QLatin1Char('!')))
        return hltCurrentWorkbook;
    if (lower.startsWith(QLatin1String("\\\\")))
        return hltUNC;
    if (lower.startsWith(QLatin1String("http")) || lower.contains(QLatin1Char('@')))
        return hltURL;
    if (lower.contains(QLatin1Char(':')) || lower.contains(QLatin1Char('\\')))
        return hltFile;
    return hltURL;
}

void BuildHyperlinkObject(const QString &Address, TCellHyperlinkType HyperlinkType, QByteArray &Bytes)
{
    const TCellHyperlinkType kind = HyperlinkKindOf(Address, HyperlinkType);
    uint32_t flags = 0;
    switch (kind) {
    case hltURL:
    case hltFile:
        flags = kHasMoniker;
        // Only a file address without a colon counts as relative: "docs\a.xls" gets flags 1,
        // "C:\a.xls" gets 3.
        if (!(kind == hltFile && !Address.contains(QLatin1Char(':'))))
            flags |= kIsAbsolute;
        break;
    case hltUNC:
        flags = kHasMoniker | kIsAbsolute | kMonikerSavedAsString;
        break;
    default:
        flags = kHasLocation;
        break;
    }

    // Two bytes a character, so address.size() below is a byte count and Address.size() a
    // character count; the layouts differ in which one they store.
    const QByteArray address = WideToRawBytes(Address);
    TEasyStream out;
    out.WriteBytes(standardLinkId());
    out.WriteDWord(2);
    out.WriteDWord(flags);
    switch (kind) {
    case hltURL:
        out.WriteBytes(urlMonikerId());
        // A byte count that includes the two-byte terminator: "ab" is stored with length 6.
        out.WriteDWord(uint32_t(address.size() + 2));
        out.WriteBytes(address);
        out.WriteWord(0);
        break;
    case hltFile:
        out.WriteBytes(fileMonikerId());
        out.WriteWord(0);  // no parent-folder steps
        out.WriteDWord(1);
        out.WriteByte(0);  // an empty 8-bit path
        out.WriteBytes(QByteArray("\xFF\xFF\xAD\xDE", 4) + QByteArray(20, '\0'));
        // The outer size covers the inner size (4 bytes), the word 3 (2 bytes) and the text.
        // "C:\a.xls" has 8 characters, so 22 and then 16 are written, with no terminator.
        out.WriteDWord(uint32_t(address.size() + 6));
        out.WriteDWord(uint32_t(address.size()));
        out.WriteWord(3);
        out.WriteBytes(address);
        break;
    default:
        // A character count including the terminator: "Sheet1!A1" is stored with length 10. UNC
        // paths and places in the workbook share this layout.
        out.WriteDWord(uint32_t(Address.size() + 1));
        out.WriteBytes(address);
        out.WriteWord(0);
        break;
    }
    Bytes = out.Bytes();
}

QByteArray ReadHyperlinkString(TEasyStream &Body, uint32_t ASkipBytes, bool ACountsWideChars, bool AWide,
                               bool ACutAtZero)
{
    const uint32_t length = readDWord(Body);
    skip(Body, ASkipBytes);
    // Widened before doubling: a length of 0x80000000 would wrap to 0 in 32 bits and pass the
    // check.
    const qint64 byteCount = ACountsWideChars ? qint64(length) * 2 : qint64(length);
    need(Body, byteCount);
    QByteArray bytes;
    Body.ReadString(bytes, byteCount);
    if (ACutAtZero) {
        if (AWide) {
            // Steps by whole 16-bit units, so the zero high byte of one character and a zero low
            // byte of the next are not taken for a terminator.
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
                if (bytes[i] == 0 && bytes[i + 1] == 0) {
                    bytes.truncate(i);
                    break;
                }
            }
        } else {
            const qsizetype zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
        }
    }
    return bytes;
}

THLinkRecord BuildHyperlinkRecord(uint16_t ARowFrom, uint16_t ARowTo, uint16_t AColumnFrom, uint16_t AColumnTo,
                                const QByteArray &AObject)
{
    TEasyStream out;
    out.WriteWord(ARowFrom);
    out.WriteWord(ARowTo);
    out.WriteWord(AColumnFrom);
    out.WriteWord(AColumnTo);
    out.WriteBytes(AObject);
    return {out.Bytes()};
}

void ParseHyperlinkRecord(const QByteArray &Body, TCellHyperlinkType &AType, uint16_t &ARowFrom, uint16_t &ARowTo,
                          uint16_t &AColumnFrom, uint16_t &AColumnTo, QString &AAddress)
{
    if (Body.size() < 32)
        hyperlinkError();
    TEasyStream in(Body);
    in.ReadWord(ARowFrom);
    in.ReadWord(ARowTo);
    in.ReadWord(AColumnFrom);
    in.ReadWord(AColumnTo);
    // 8 bytes of range, 16 of class id and the 4-byte value 2 come before the flags; with the
    // flags that makes the 32 bytes required above.
    in.SetPosition(28);
    uint32_t flags = 0;
    in.ReadDWord(flags);

    TCellHyperlinkType kind = hltCurrentWorkbook;
    // A UNC link carries kHasMoniker too, so this bit has to be tested first.
    if (flags & kMonikerSavedAsString)
        kind = hltUNC;
    else if (flags & kHasMoniker)
        kind = hltURL;

    // These strings are read only to move past them; the address starts after them.
    if ((flags & (kSiteGaveDisplayName | kHasDisplayName)) == (kSiteGaveDisplayName | kHasDisplayName))
        ReadHyperlinkString(in, 0, true, true, false);
    if (flags & kHasFrameName)
        ReadHyperlinkString(in, 0, true, true, false);

    QString address;
    switch (kind) {
    case hltURL: {
        need(in, 16);
        QByteArray id;
        in.ReadString(id, 16);
        if (id == fileMonikerId()) {
            kind = hltFile;
            skip(in, 2);
            const QByteArray ansiPath = ReadHyperlinkString(in, 0, false, false, true);
            const QString shortPath = AnsiToWide(ansiPath);
            skip(in, 24);
            const uint32_t unicodeSize = readDWord(in);
            if (unicodeSize != 0) {
                const QString longPath = wideText(ReadHyperlinkString(in, 2, false, true, false));
                // The longer of the two paths wins, and the 16-bit one when they are equally long.
                address = longPath.size() < shortPath.size() ? shortPath : longPath;
            } else {
                address = shortPath;
            }
        } else if (id == urlMonikerId()) {
            address = wideText(ReadHyperlinkString(in, 0, false, true, true));
        } else {
            hyperlinkError();
        }
        break;
    }
    case hltUNC:
        address = wideText(ReadHyperlinkString(in, 0, true, true, true));
        break;
    default:
        // Without a location string the link still counts as a place in the workbook, with an
        // empty address.
        if (flags & kHasLocation)
            address = wideText(ReadHyperlinkString(in, 0, true, true, true));
        break;
    }
    // Set only once the whole body has been read; the range parameters are filled earlier and may
    // have changed when an error is raised.
    AType = kind;
    AAddress = address;
}
