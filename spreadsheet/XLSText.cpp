#include "spreadsheet/XLSText.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

std::atomic<uint32_t> libraryCodePage{0};

// Stand-ins for the shared code-page unit until it lands.
uint32_t systemAnsiCodePage() { return 1252; }

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openConverter(uint32_t codePage)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = "windows-" + QByteArray::number(codePage);
    UConverter *c = ucnv_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        c = ucnv_open("windows-1252", &status);
    }
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(c, "?", 1, &status);
    return Converter(c);
}

QString codePageToUnicode(const QByteArray &bytes, uint32_t codePage)
{
    if (bytes.isEmpty())
        return QString();
    Converter c = openConverter(codePage);
    QString out(bytes.size() * 2 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar *>(out.data()), out.size(), bytes.constData(),
                                    bytes.size(), &status);
    out.resize(U_FAILURE(status) ? 0 : n);
    return out;
}

QByteArray unicodeToCodePage(const QString &text, uint32_t codePage)
{
    if (text.isEmpty())
        return QByteArray();
    Converter c = openConverter(codePage);
    QByteArray out(text.size() * 4 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), out.size(), reinterpret_cast<const UChar *>(text.constData()),
                                      text.size(), &status);
    out.resize(U_FAILURE(status) ? 0 : n);
    return out;
}

QByteArray upperAnsiBytes(const QByteArray &bytes, uint32_t codePage)
{
    QByteArray out = bytes;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i] == 0)
            continue;
        const QString u = codePageToUnicode(out.mid(i, 1), codePage);
        if (u.size() != 1)
            continue;
        const QByteArray back = unicodeToCodePage(QString(u[0].toUpper()), codePage);
        if (back.size() == 1)
            out[i] = back[0];
    }
    return out;
}

QString lowerWide(const QString &text)
{
    QString out = text;
    for (QChar &ch : out)
        ch = ch.toLower();
    return out;
}

int compareAnsi(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b);
}

const QByteArray &propertyMarker()
{
    static const QByteArray marker("\xFF\x00\xFF\x63", 4);
    return marker;
}

}  // namespace

uint32_t XLSCodePage() { return libraryCodePage.load(); }
void SetXLSCodePage(uint32_t ACodePage) { libraryCodePage.store(ACodePage); }
uint32_t XLSEffectiveCodePage()
{
    const uint32_t page = libraryCodePage.load();
    return page == 0 ? systemAnsiCodePage() : page;
}

bool IsValidRow(int32_t ARow) { return ARow >= 0 && ARow <= 65535; }
bool IsValidColumn(int32_t ACol) { return ACol >= 0 && ACol <= 255; }

void AnsiToWideBuffer(const QByteArray &S, char16_t *Buffer, int32_t BufferSize)
{
    if (Buffer == nullptr || BufferSize <= 0)
        return;
    const QString w = AnsiToWide(S);
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(w.size()), BufferSize - 1);
    std::copy_n(reinterpret_cast<const char16_t *>(w.constData()), n, Buffer);
    Buffer[n] = 0;
}

QByteArray WideToAnsi(const char16_t *P, int32_t Count)
{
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
    const bool narrow = std::all_of(w.cbegin(), w.cend(), [](QChar c) { return c.unicode() < 256; });
    if (narrow)
        return QByteArray(1, '\0') + S;
    return QByteArray(1, '\1') + WideToRawBytes(w);
}

void FlaggedToWide(const QByteArray &S, QString &W)
{
    if (!S.isEmpty() && S[0] == '\1')
        W = RawBytesToWide(S.mid(1));
}

QByteArray ExpandBytesToWideBytes(const QByteArray &S)
{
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
    const qsizetype units = S.size() / 2;
    QString w(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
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
        from = at + OldPattern.size();
    }
    dest += QStringView(Source).mid(from);
    return dest;
}

QString WideLowerCase(const QString &W) { return lowerWide(W); }

QByteArray AnsiUpperCaseBytes(const QByteArray &S)
{
    return upperAnsiBytes(S, systemAnsiCodePage());
}

int XLSCompareAnsiStrings(const QByteArray &A, const QByteArray &B) { return compareAnsi(A, B); }

QByteArray SetPropertyValue(const QByteArray &Data, const QByteArray &Key, const QByteArray &Value)
{
    const QByteArray &marker = propertyMarker();
    const QByteArray entry = Value.isEmpty() ? QByteArray() : marker + Key + marker + Value + marker;
    const QByteArray head = marker + Key + marker;
    const qsizetype at = Data.indexOf(head);
    if (at < 0)
        return Data + entry;
    const qsizetype valueStart = at + head.size();
    const qsizetype close = Data.indexOf(marker, valueStart);
    if (close < 0)
        return QByteArray();
    return Data.left(at) + entry + Data.mid(close + marker.size());
}

QByteArray GetPropertyValue(const QByteArray &Data, const QByteArray &Key)
{
    const QByteArray &marker = propertyMarker();
    const QByteArray head = marker + Key + marker;
    const qsizetype at = Data.indexOf(head);
    if (at < 0)
        return QByteArray();
    const qsizetype valueStart = at + head.size();
    const qsizetype close = Data.indexOf(marker, valueStart);
    if (close < 0)
        return QByteArray();
    return Data.mid(valueStart, close - valueStart);
}
