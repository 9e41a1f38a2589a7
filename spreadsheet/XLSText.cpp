/*
 * Converts workbook text between 8-bit code pages and UTF-16, packs UTF-16 into byte strings, and
 * edits key and value entries held in one byte string. The 8-bit conversions take their page from
 * XLSEffectiveCodePage at the time of the call, so changing the setting affects every later
 * conversion but no text already converted. Upper-casing of bytes uses the system page instead,
 * and case and comparison use a fixed locale. Raw UTF-16 bytes are low byte first, whatever the
 * machine.
 */
#include "spreadsheet/XLSText.h"

#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"

#include <algorithm>
#include <atomic>

namespace {

// Process-wide: the code page the program writes and reads 8-bit workbook
// texts in, a setting of the program.
std::atomic<uint32_t> libraryCodePage{0};

// Case and collation follow one fixed language, so a file's name order and a
// format's kind come out the same on every machine.
constexpr uint32_t kFixedLCID = 1033;

QString codePageToUnicode(const QByteArray &bytes, uint32_t codePage)
{
    if (bytes.isEmpty())
        return QString();
    TCodePageStatus status;
    QString text = MultiByteToWideChar(codePage, 0, bytes, &status);
    // A page that cannot be converted is read as the system page's neighbour
    // windows-1252 rather than losing the text.
    return status.ok ? text : ConvertedToWideString(bytes, codePage);
}

QByteArray unicodeToCodePage(const QString &text, uint32_t codePage)
{
    if (text.isEmpty())
        return QByteArray();
    TCodePageStatus status;
    QByteArray bytes = WideCharToMultiByte(codePage, 0, text, &status);
    // Falls back to windows-1252 when the conversion reports failure, much as reading does.
    return status.ok ? bytes : WideCharToMultiByte(1252, 0, text);
}

// Each non-zero byte on its own, as a character of the system page.
QByteArray upperAnsiBytes(const QByteArray &bytes)
{
    // Uses the system page, not the library page set through SetXLSCodePage.
    const TCodePageTable page(GetACP());
    if (!page.isValid())
        return WinUpperCased(bytes, kFixedLCID);
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        int length = 0;
        const char16_t ch = page.next(QByteArrayView(out.constData() + i, 1), 0, &length);
        const QString upper = WinUpperCased(QStringView(&ch, 1), kFixedLCID);
        uint8_t encoded[2];
        // A byte is replaced only when its upper case is one character that fits one byte;
        // otherwise it stays. The result therefore has the same length as the input, and byte
        // positions remain valid.
        if (upper.size() == 1 && page.bytesOf(upper[0].unicode(), encoded) == 1)
            out[i] = static_cast<char>(encoded[0]);
    }
    return out;
}

const QByteArray &propertyMarker()
{
    // The length is given because the marker contains a zero byte, at which a plain C string would
    // end.
    static const QByteArray marker("\xFF\x00\xFF\x63", 4);
    return marker;
}

}  // namespace

uint32_t XLSCodePage() { return libraryCodePage.load(); }
void SetXLSCodePage(uint32_t ACodePage) { libraryCodePage.store(ACodePage); }
uint32_t XLSEffectiveCodePage()
{
    // A setting of 0 stands for the system page. The single load keeps the test and the result
    // consistent.
    const uint32_t page = libraryCodePage.load();
    return page == 0 ? GetACP() : page;
}

bool IsValidRow(int32_t ARow) { return ARow >= 0 && ARow <= 65535; }
bool IsValidColumn(int32_t ACol) { return ACol >= 0 && ACol <= 255; }

void AnsiToWideBuffer(const QByteArray &S, char16_t *Buffer, int32_t BufferSize)
{
    if (Buffer == nullptr || BufferSize <= 0)
        return;
    const QString w = AnsiToWide(S);
    // BufferSize counts 16-bit units including the terminator, so HELLO in a buffer of 4 becomes
    // HEL plus the zero. With size 1 only the terminator is written.
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(w.size()), BufferSize - 1);
    std::copy_n(reinterpret_cast<const char16_t *>(w.constData()), n, Buffer);
    Buffer[n] = 0;
}

QByteArray WideToAnsi(const char16_t *P, int32_t Count)
{
    // Count is in 16-bit units. The guard also matters because fromUtf16 takes a negative size as
    // a request to search for a terminator.
    if (P == nullptr || Count <= 0)
        return QByteArray();
    return unicodeToCodePage(QString::fromUtf16(P, Count), XLSEffectiveCodePage());
}

QByteArray WideToAnsi(const QString &W)
{
    return unicodeToCodePage(W, XLSEffectiveCodePage());
}

QString AnsiToWide(const QByteArray &S)
{
    return codePageToUnicode(S, XLSEffectiveCodePage());
}

QByteArray AnsiToFlaggedString(const QByteArray &S)
{
    const QString w = AnsiToWide(S);
    // The choice depends on the decoded characters, not the bytes. Flag 0 is followed by S exactly
    // as it came, flag 1 by UTF-16: a euro sign becomes 01 AC 20.
    const bool narrow = std::all_of(w.cbegin(), w.cend(), [](QChar c) { return c.unicode() < 256; });
    if (narrow)
        return QByteArray(1, '\0') + S;
    return QByteArray(1, '\1') + WideToRawBytes(w);
}

void FlaggedToWide(const QByteArray &S, QString &W)
{
    // W is written only for flag 1. For flag 0 or an empty text it keeps the caller's value, so
    // the caller has to handle the 8-bit form itself.
    if (!S.isEmpty() && S[0] == '\1')
        W = RawBytesToWide(S.mid(1));
}

QByteArray ExpandBytesToWideBytes(const QByteArray &S)
{
    // Pads each byte with a zero high byte without consulting a code page: 41 42 becomes 41 00 42
    // 00.
    QByteArray r(S.size() * 2, '\0');
    for (qsizetype i = 0; i < S.size(); ++i)
        r[2 * i] = S[i];
    return r;
}

QByteArray WideToRawBytes(const QString &W)
{
    QByteArray r(W.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < W.size(); ++i) {
        const char16_t u = W[i].unicode();
        r[2 * i] = static_cast<char>(u & 0xFF);
        r[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return r;
}

QString RawBytesToWide(const QByteArray &S)
{
    // An odd last byte is dropped, so 5 bytes give 2 characters.
    const qsizetype units = S.size() / 2;
    QString w(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
        // The casts prevent sign extension: where char is signed, a byte such as 0xAC would
        // otherwise set the upper bits of the combined value.
        const auto lo = static_cast<uint8_t>(S[2 * i]);
        const auto hi = static_cast<uint8_t>(S[2 * i + 1]);
        w[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
    return w;
}

QByteArray AnsiToRawWideBytes(const QByteArray &S)
{
    return WideToRawBytes(AnsiToWide(S));
}

QByteArray RawWideBytesToAnsi(const QByteArray &S)
{
    return WideToAnsi(RawBytesToWide(S));
}

QString WideReplaceAll(const QString &Source, const QString &OldPattern, const QString &NewPattern)
{
    // An empty pattern would match without advancing, and the loop below would never end.
    if (Source.isEmpty() || OldPattern.isEmpty())
        return Source;
    QString dest;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Source.indexOf(OldPattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        dest += QStringView(Source).mid(from, at - from);
        dest += NewPattern;
        // Searching resumes behind the match in Source, so inserted text is not searched again.
        // Replacing aa with b in aaa gives ba.
        from = at + OldPattern.size();
    }
    dest += QStringView(Source).mid(from);
    return dest;
}

QString WideLowerCase(const QString &W) { return WinLowerCased(W, kFixedLCID); }

QByteArray AnsiUpperCaseBytes(const QByteArray &S)
{
    return upperAnsiBytes(S);
}

int XLSCompareAnsiStrings(const QByteArray &A, const QByteArray &B)
{
    // CompareString answers 1, 2 or 3, so subtracting CSTR_EQUAL, which is 2, gives the usual -1,
    // 0 or 1.
    return CompareStringA(kFixedLCID, 0, A, B) - CSTR_EQUAL;
}

QByteArray SetPropertyValue(const QByteArray &Data, const QByteArray &Key, const QByteArray &Value)
{
    const QByteArray &marker = propertyMarker();
    // An entry is marker, key, marker, value, marker. An empty value produces no entry at all, so
    // setting it removes an existing key and leaves Data unchanged when the key is absent.
    const QByteArray entry = Value.isEmpty() ? QByteArray() : marker + Key + marker + Value + marker;
    const QByteArray head = marker + Key + marker;
    const qsizetype at = Data.indexOf(head);
    if (at < 0)
        return Data + entry;
    const qsizetype valueStart = at + head.size();
    const qsizetype close = Data.indexOf(marker, valueStart);
    if (close < 0)
        return QByteArray();
    // The new entry takes the old one's place, so the order of the other entries is kept.
    return Data.left(at) + entry + Data.mid(close + marker.size());
}

QByteArray GetPropertyValue(const QByteArray &Data, const QByteArray &Key)
{
    const QByteArray &marker = propertyMarker();
    // Markers on both sides of the key keep Name from matching inside FullName.
    const QByteArray head = marker + Key + marker;
    const qsizetype at = Data.indexOf(head);
    if (at < 0)
        return QByteArray();
    const qsizetype valueStart = at + head.size();
    const qsizetype close = Data.indexOf(marker, valueStart);
    if (close < 0)
        return QByteArray();
    // The value is returned without its markers. An empty result doesn't tell a missing key from
    // an entry that was never closed.
    return Data.mid(valueStart, close - valueStart);
}
