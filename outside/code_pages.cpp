#include "outside/code_pages.h"
#include "outside/machine_features.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr char16_t kUndefined = 0xFFFF;    // no character in a decoding table
constexpr uint16_t kUnmapped = 0xFFFF;     // no byte sequence in an encoding table
constexpr char16_t kReplacement = 0xFFFD;

// Process-wide: the code page of the suite's language, a setting of the
// program that every run reads its 8-bit texts in.
std::atomic<uint32_t> systemCodePage{1252};

// Corrections to ICU's data for the pages whose bytes must decode as glibc
// (and Windows) decode them. ICU's IBM tables rotate the controls 0x1A, 0x1C
// and 0x7F; that is undone for every page that shows it (see buildFromIcu),
// the rest is listed here.
struct TPinnedByte {
    uint32_t codePage;
    uint8_t byte;
    char16_t character;
};
constexpr TPinnedByte kPinnedBytes[] = {
    {437, 0xE6, 0x00B5}, {860, 0xE6, 0x00B5}, {862, 0xE6, 0x00B5},
    {863, 0xE6, 0x00B5}, {865, 0xE6, 0x00B5}, {852, 0xAA, 0x00AC},
};

// Code page 771 (the Lithuanian DOS page), upper half; the lower half is ASCII.
constexpr char16_t kCodePage771High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x0104, 0x0105, 0x010C, 0x010D,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0118, 0x0119, 0x0116, 0x0117, 0x012E, 0x012F, 0x0160, 0x0161,
    0x0172, 0x0173, 0x016A, 0x016B, 0x017D, 0x017E, 0x25A0, 0x00A0,
};

struct UConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, UConverterCloser>;

// How text in one code page is converted. Table-driven pages fill single,
// lead, pairs and encode once and are never changed afterwards, so they are
// read without a lock.
struct TPage {
    enum Kind { Unsupported, Table, Icu, Utf8 } kind = Unsupported;
    std::string icuName;                  // for Icu (and the source of a Table)
    bool doubleByte = false;
    std::array<char16_t, 256> single{};   // kUndefined: lead byte or undefined
    std::array<bool, 256> lead{};
    std::vector<char16_t> pairs;          // (lead << 8 | trail), double-byte only
    std::vector<uint16_t> encode;         // BMP character -> byte, or lead << 8 | trail
    // Every character the page decodes to is one NFC keeps wherever it
    // stands, so no decoded text needs normalising.
    bool decodesStableInNfc = false;
};

bool stableInNfcAlone(char16_t c);

// The last touch of a table-driven page: a surrogate is never a character of
// its own (the encoder counts on finding none in the table).
void finishTable(TPage &page)
{
    for (char16_t u = 0xD800; u <= 0xDFFF; ++u)
        page.encode[u] = kUnmapped;
    const auto stable = [](char16_t c) { return c == kUndefined || stableInNfcAlone(c); };
    page.decodesStableInNfc = stableInNfcAlone(kReplacement) &&
                              std::all_of(page.single.begin(), page.single.end(), stable) &&
                              std::all_of(page.pairs.begin(), page.pairs.end(), stable);
}

ConverterPtr openIcu(const std::string &name)
{
    UErrorCode err = U_ZERO_ERROR;
    ConverterPtr conv(ucnv_open(name.c_str(), &err));
    if (U_FAILURE(err))
        return nullptr;
    return conv;
}

// The ICU converter name for a Windows code page number, or empty.
std::string icuNameFor(uint32_t cp)
{
    if (cp == 28591)
        return "ISO-8859-1";
    for (const char *prefix : {"windows-", "ibm-", "cp"}) {
        std::string name = prefix + std::to_string(cp);
        if (openIcu(name))
            return name;
    }
    return {};
}

// Decodes bytes with ICU, stopping at anything undefined; returns the UTF-16
// units or an empty vector. truncated is set when the bytes end inside a
// character.
std::vector<char16_t> icuDecodeStrict(UConverter *conv, const char *bytes, int32_t length, bool *truncated)
{
    UErrorCode err = U_ZERO_ERROR;
    ucnv_reset(conv);
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    UChar out[8];
    err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, out, 8, bytes, length, &err);
    if (truncated)
        *truncated = err == U_TRUNCATED_CHAR_FOUND;
    if (U_FAILURE(err))
        return {};
    return std::vector<char16_t>(out, out + n);
}

void fillEncodeAsInverse(TPage &page)
{
    page.encode.assign(0x10000, kUnmapped);
    for (int b = 255; b >= 0; --b) {
        char16_t u = page.single[b];
        if (u != kUndefined)
            page.encode[u] = uint16_t(b);  // the lowest byte wins for a repeated character
    }
}

void applyPins(TPage &page, uint32_t cp)
{
    for (const TPinnedByte &pin : kPinnedBytes)
        if (pin.codePage == cp)
            page.single[pin.byte] = pin.character;
}

// ICU's IBM tables map 0x1A to U+001C, 0x1C to U+007F and 0x7F to U+001A
// (or nothing); the Windows and glibc tables map all three to themselves.
bool rotatesControls(const TPage &page)
{
    return page.single[0x1A] == 0x001C && page.single[0x1C] == 0x007F;
}

void undoControlRotation(TPage &page)
{
    page.single[0x1A] = 0x001A;
    page.single[0x1C] = 0x001C;
    page.single[0x7F] = 0x007F;
}

// Single-byte page: each byte's character from ICU, then the corrections; a
// byte that still has none gets U+F700 + byte (private use, so every byte
// survives a decode and a re-encode).
bool buildSingleByte(TPage &page, UConverter *conv, uint32_t cp)
{
    for (int b = 0; b < 256; ++b) {
        char byte = char(b);
        std::vector<char16_t> units = icuDecodeStrict(conv, &byte, 1, nullptr);
        page.single[b] = units.size() == 1 ? units[0] : kUndefined;
    }
    if (rotatesControls(page))
        undoControlRotation(page);
    applyPins(page, cp);
    for (int b = 0; b < 256; ++b)
        if (page.single[b] == kUndefined)
            page.single[b] = char16_t(0xF700 + b);
    fillEncodeAsInverse(page);
    return true;
}

// Double-byte page: single bytes and lead bytes from ICU, then every lead and
// trail pair; the encoding table takes ICU's round-trip mappings only, so a
// character the page holds only as a fallback becomes "?".
bool buildDoubleByte(TPage &page, UConverter *conv, uint32_t cp)
{
    page.doubleByte = true;
    for (int b = 0; b < 256; ++b) {
        char byte = char(b);
        bool truncated = false;
        std::vector<char16_t> units = icuDecodeStrict(conv, &byte, 1, &truncated);
        page.lead[b] = truncated;
        page.single[b] = units.size() == 1 ? units[0] : kUndefined;
    }
    if (rotatesControls(page))
        undoControlRotation(page);
    applyPins(page, cp);
    page.pairs.assign(0x10000, kUndefined);
    for (int l = 0; l < 256; ++l) {
        if (!page.lead[l])
            continue;
        for (int t = 0; t < 256; ++t) {
            char pair[2] = {char(l), char(t)};
            std::vector<char16_t> units = icuDecodeStrict(conv, pair, 2, nullptr);
            if (units.size() == 1)
                page.pairs[l << 8 | t] = units[0];
        }
    }

    page.encode.assign(0x10000, kUnmapped);
    UErrorCode err = U_ZERO_ERROR;
    icu::UnicodeSet roundTrip;
    ucnv_getUnicodeSet(conv, roundTrip.toUSet(), UCNV_ROUNDTRIP_SET, &err);
    if (U_FAILURE(err))
        return false;
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    for (int32_t r = 0; r < roundTrip.getRangeCount(); ++r) {
        for (UChar32 c = roundTrip.getRangeStart(r); c <= roundTrip.getRangeEnd(r) && c <= 0xFFFF; ++c) {
            if (U16_IS_SURROGATE(c))
                continue;
            UChar unit = UChar(c);
            char bytes[4];
            err = U_ZERO_ERROR;
            ucnv_resetFromUnicode(conv);
            int32_t n = ucnv_fromUChars(conv, bytes, 4, &unit, 1, &err);
            if (U_FAILURE(err))
                continue;
            uint16_t code = kUnmapped;
            if (n == 1 && page.single[uint8_t(bytes[0])] == c)
                code = uint8_t(bytes[0]);
            else if (n == 2 && page.pairs[uint8_t(bytes[0]) << 8 | uint8_t(bytes[1])] == c)
                code = uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
            page.encode[c] = code;
        }
    }
    // Single bytes the corrections changed must encode back to themselves.
    for (int b = 0; b < 256; ++b)
        if (!page.lead[b] && page.single[b] != kUndefined)
            page.encode[page.single[b]] = uint16_t(b);
    return true;
}

std::unique_ptr<TPage> buildPage(uint32_t cp)
{
    auto page = std::make_unique<TPage>();
    if (cp == CP_UTF8) {
        page->kind = TPage::Utf8;
        return page;
    }
    if (cp == 771) {
        for (int b = 0; b < 128; ++b)
            page->single[b] = char16_t(b);
        for (int b = 128; b < 256; ++b)
            page->single[b] = kCodePage771High[b - 128];
        fillEncodeAsInverse(*page);
        page->kind = TPage::Table;
        finishTable(*page);
        return page;
    }
    std::string name = icuNameFor(cp);
    if (name.empty())
        return page;
    ConverterPtr conv = openIcu(name);
    if (!conv)
        return page;
    page->icuName = name;
    UConverterType type = ucnv_getType(conv.get());
    int8_t maxBytes = ucnv_getMaxCharSize(conv.get());
    bool tableDriven = false;
    if (type == UCNV_SBCS || (maxBytes == 1 && (type == UCNV_MBCS || type == UCNV_LATIN_1 || type == UCNV_US_ASCII)))
        tableDriven = buildSingleByte(*page, conv.get(), cp);
    else if (maxBytes == 2 && (type == UCNV_DBCS || type == UCNV_MBCS))
        tableDriven = buildDoubleByte(*page, conv.get(), cp);
    page->kind = tableDriven ? TPage::Table : TPage::Icu;
    if (tableDriven)
        finishTable(*page);
    return page;
}

const TPage &pageFor(uint32_t cp)
{
    static std::mutex lock;
    static std::unordered_map<uint32_t, std::unique_ptr<TPage>> pages;
    std::lock_guard<std::mutex> guard(lock);
    auto found = pages.find(cp);
    if (found == pages.end())
        found = pages.emplace(cp, buildPage(cp)).first;
    return *found->second;
}

void reportUnsupported(uint32_t cp, TCodePageStatus *status)
{
    if (status) {
        status->ok = false;
        status->error = CodePageError(cp);
    }
}

const icu::Normalizer2 *normalizer(bool composed)
{
    UErrorCode err = U_ZERO_ERROR;
    return composed ? icu::Normalizer2::getNFCInstance(err) : icu::Normalizer2::getNFDInstance(err);
}

// The BMP characters that NFC keeps as they are wherever they stand: quick
// check Yes and combining class 0. A text of these alone is in NFC (the quick
// check of UAX #15), which a scan of a bit table tells faster than ICU's
// check of each character.
class TStableInNfc {
public:
    TStableInNfc()
    {
        for (UChar32 c = 0; c <= 0xFFFF; ++c)
            if (!U16_IS_SURROGATE(c) && u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
                u_getCombiningClass(c) == 0)
                bits_[size_t(c) >> 6] |= uint64_t(1) << (c & 63);
    }
    bool holdsAll(QStringView text) const
    {
        const char16_t *units = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = units[i];
            if (bits_[c >> 6] >> (c & 63) & 1)
                continue;
            // A character beyond the BMP (most of them are stable: emoji,
            // historic scripts) is looked up on its own; a lone surrogate
            // goes to ICU.
            if (!QChar::isHighSurrogate(c) || i + 1 >= size || !QChar::isLowSurrogate(units[i + 1]) ||
                !stableBeyondTheBmp(QChar::surrogateToUcs4(c, units[i + 1])))
                return false;
            ++i;
        }
        return true;
    }

private:
    static bool stableBeyondTheBmp(char32_t c)
    {
        return u_getIntPropertyValue(UChar32(c), UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
               u_getCombiningClass(UChar32(c)) == 0;
    }

    std::array<uint64_t, 0x10000 / 64> bits_{};
};

const TStableInNfc &stableInNfc()
{
    static const TStableInNfc stable;
    return stable;
}

bool stableInNfcAlone(char16_t c) { return stableInNfc().holdsAll(QStringView(&c, 1)); }

QString normalized(QStringView text, bool composed)
{
    if (composed && stableInNfc().holdsAll(text))
        return text.toString();
    const icu::Normalizer2 *norm = normalizer(composed);
    if (!norm)
        return text.toString();
    icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()));
    UErrorCode err = U_ZERO_ERROR;
    if (norm->isNormalized(source, err) && U_SUCCESS(err))
        return text.toString();
    err = U_ZERO_ERROR;
    icu::UnicodeString result = norm->normalize(source, err);
    if (U_FAILURE(err))
        return text.toString();
    return QString(reinterpret_cast<const QChar *>(result.getBuffer()), result.length());
}

// Every byte of a single-byte page has its character.
void widenedSingleBytes(const TPage &page, const uint8_t *bytes, qsizetype count, char16_t *into)
{
    for (qsizetype i = 0; i < count; ++i)
        into[i] = page.single[bytes[i]];
}

QString decodeWithTable(const TPage &page, QByteArrayView bytes, bool *undefinedSeen)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t *dst = reinterpret_cast<char16_t *>(out.data());
    qsizetype written = 0;
    if (!page.doubleByte) {
        widenedSingleBytes(page, p, n, dst);
        return out;
    }
    bool undefined = false;
    for (qsizetype i = 0; i < n;) {
        uint8_t b = p[i];
        if (!page.lead[b]) {
            char16_t u = page.single[b];
            if (u == kUndefined) {
                u = kReplacement;
                undefined = true;
            }
            dst[written++] = u;
            ++i;
            continue;
        }
        if (i + 1 >= n) {  // a lead byte cut off by the end of the text
            dst[written++] = kReplacement;
            undefined = true;
            ++i;
            continue;
        }
        uint8_t trail = p[i + 1];
        char16_t u = page.pairs[b << 8 | trail];
        if (u != kUndefined) {
            dst[written++] = u;
            i += 2;
            continue;
        }
        // A wrong pair: an ASCII trail byte is read again as a character of
        // its own, any other is taken with the lead byte.
        dst[written++] = kReplacement;
        undefined = true;
        i += trail < 0x80 ? 1 : 2;
    }
    out.truncate(written);
    if (undefinedSeen)
        *undefinedSeen = undefined;
    return out;
}

QString decodeWithIcu(const TPage &page, QByteArrayView bytes, bool stopOnError, TCodePageStatus *status)
{
    ConverterPtr conv = openIcu(page.icuName);
    if (!conv) {
        if (status) {
            status->ok = false;
            status->error = QStringLiteral("The converter %1 cannot be opened").arg(QString::fromStdString(page.icuName));
        }
        return {};
    }
    UErrorCode err = U_ZERO_ERROR;
    if (stopOnError)
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    err = U_ZERO_ERROR;
    // No character takes fewer than a byte, and a byte gives at most two units.
    QString out(bytes.size() * 2 + 1, Qt::Uninitialized);
    int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                              bytes.data(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err)) {
        if (status) {
            status->ok = false;
            status->error = QStringLiteral("The text is not valid in code page %1").arg(QString::fromStdString(page.icuName));
        }
        return {};
    }
    out.truncate(n);
    return out;
}

// The careful walk of encodeWithTable from src[i] on, for any page: writes
// into dst from w on and returns the new w.
qsizetype encodedCarefully(const TPage &page, const char16_t *src, qsizetype i, qsizetype n, uint8_t *dst,
                           qsizetype w, bool &usedDefault)
{
    const uint16_t *encode = page.encode.data();
    for (; i < n; ++i) {
        const char16_t u = src[i];
        const uint16_t code = encode[u];
        if (code <= 0xFF) {
            dst[w++] = uint8_t(code);
        } else if (code != kUnmapped) {
            dst[w++] = uint8_t(code >> 8);
            dst[w++] = uint8_t(code & 0xFF);
        } else {
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(src[i + 1]))
                ++i;  // a character beyond the BMP: no page here holds one
            dst[w++] = '?';
            usedDefault = true;
        }
    }
    return w;
}

// Written straight into a buffer of the largest size the text can take (two
// bytes a unit in a double-byte page; encodeWithTable cuts it to the bytes
// written): appending byte by byte to a QByteArray cost more than the
// lookups. Returns the number of bytes written. In a
// single-byte page each unit is first taken as its one byte, block by block,
// with no test but a note of any code above a byte; a block with such a code
// (a character the page lacks, or a surrogate, which no table holds) and
// everything after it go the careful way.
qsizetype encodedInto(const TPage &page, QStringView text, uint8_t *dst, bool *defaultUsed)
{
    constexpr qsizetype kBlock = 4096;
    const qsizetype n = text.size();
    const char16_t *src = text.utf16();
    const uint16_t *encode = page.encode.data();
    bool usedDefault = false;
    qsizetype done = 0;  // units read and bytes written, alike while every unit is one byte
    if (!page.doubleByte) {
        for (; done < n; done += kBlock) {
            const qsizetype end = std::min(n, done + kBlock);
            uint16_t seen = 0;
            for (qsizetype i = done; i < end; ++i) {
                const uint16_t code = encode[src[i]];
                dst[i] = uint8_t(code);
                seen |= code;
            }
            if (seen > 0xFF)
                break;
        }
    }
    const qsizetype written = done >= n ? n : encodedCarefully(page, src, done, n, dst, done, usedDefault);
    if (defaultUsed)
        *defaultUsed = usedDefault;
    return written;
}

QByteArray encodeWithTable(const TPage &page, QStringView text, bool *defaultUsed)
{
    QByteArray out(text.size() * (page.doubleByte ? 2 : 1), Qt::Uninitialized);
    out.truncate(encodedInto(page, text, reinterpret_cast<uint8_t *>(out.data()), defaultUsed));
    return out;
}

QByteArray encodeWithIcu(const TPage &page, QStringView text, TCodePageStatus *status)
{
    ConverterPtr conv = openIcu(page.icuName);
    if (!conv)
        return {};
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setSubstChars(conv.get(), "?", 1, &err);
    err = U_ZERO_ERROR;
    int32_t capacity = int32_t(text.size()) * ucnv_getMaxCharSize(conv.get()) + 8;
    QByteArray out(capacity, Qt::Uninitialized);
    int32_t n = ucnv_fromUChars(conv.get(), out.data(), capacity, reinterpret_cast<const UChar *>(text.data()),
                                int32_t(text.size()), &err);
    if (U_FAILURE(err)) {
        if (status) {
            status->ok = false;
            status->error = QStringLiteral("The text could not be converted to %1").arg(QString::fromStdString(page.icuName));
        }
        return {};
    }
    out.truncate(n);
    return out;
}

bool hasLoneSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(u))
            return true;
    }
    return false;
}

}  // namespace

uint32_t GetACP()
{
    return systemCodePage.load();
}

uint32_t GetOEMCP()
{
    return 437;
}

bool SetSystemCodePage(uint32_t cp)
{
    if (cp <= CP_THREAD_ACP || !IsValidCodePage(cp))
        return false;
    systemCodePage.store(cp);
    return true;
}

uint32_t ResolvedCodePage(uint32_t cp)
{
    switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case CP_MACCP:
        return 10000;
    default:
        return cp;
    }
}

bool IsValidCodePage(uint32_t cp)
{
    return pageFor(ResolvedCodePage(cp)).kind != TPage::Unsupported;
}

bool IsSingleByteCodePage(uint32_t cp)
{
    const TPage &page = pageFor(ResolvedCodePage(cp));
    return page.kind == TPage::Table && !page.doubleByte;
}

QString CodePageError(uint32_t cp)
{
    return QStringLiteral("Code page %1 is not supported").arg(cp);
}

QString MultiByteToWideChar(uint32_t codePage, uint32_t flags, QByteArrayView bytes, TCodePageStatus *status)
{
    const uint32_t cp = ResolvedCodePage(codePage);
    const TPage &page = pageFor(cp);
    const bool strict = flags & MB_ERR_INVALID_CHARS;
    QString text;
    switch (page.kind) {
    case TPage::Unsupported:
        reportUnsupported(cp, status);
        return {};
    case TPage::Utf8: {
        TUTF8Check check = CheckUTF8(bytes);
        bool broken = !check.valid || check.cutOffAtEnd;
        if (broken && strict) {
            if (status) {
                status->ok = false;
                status->error = QStringLiteral("The text is not valid UTF-8");
            }
            return {};
        }
        if (broken && status)
            status->usedDefaultChar = true;
        text = QString::fromUtf8(bytes);
        break;
    }
    case TPage::Table: {
        bool undefined = false;
        text = decodeWithTable(page, bytes, &undefined);
        if (undefined && strict) {
            if (status) {
                status->ok = false;
                status->error = QStringLiteral("The text holds bytes that code page %1 does not define").arg(cp);
            }
            return {};
        }
        if (undefined && status)
            status->usedDefaultChar = true;
        break;
    }
    case TPage::Icu:
        text = decodeWithIcu(page, bytes, strict, status);
        break;
    }
    if (flags & MB_PRECOMPOSED)
        return normalized(text, true);
    if (flags & MB_COMPOSITE)
        return normalized(text, false);
    return text;
}

QByteArray WideCharToMultiByte(uint32_t codePage, uint32_t flags, QStringView text, TCodePageStatus *status)
{
    const uint32_t cp = ResolvedCodePage(codePage);
    const TPage &page = pageFor(cp);
    if (page.kind == TPage::Unsupported) {
        reportUnsupported(cp, status);
        return {};
    }
    QString composed;
    if (flags & WC_COMPOSITECHECK) {
        composed = normalized(text, true);
        text = composed;
    }
    switch (page.kind) {
    case TPage::Utf8:
        if ((flags & WC_ERR_INVALID_CHARS) && hasLoneSurrogate(text)) {
            if (status) {
                status->ok = false;
                status->error = QStringLiteral("The text holds a lone surrogate");
            }
            return {};
        }
        return text.toUtf8();
    case TPage::Table: {
        bool usedDefault = false;
        QByteArray out = encodeWithTable(page, text, &usedDefault);
        if (usedDefault && status)
            status->usedDefaultChar = true;
        return out;
    }
    case TPage::Icu:
        return encodeWithIcu(page, text, status);
    case TPage::Unsupported:
        break;
    }
    return {};
}

TCodePageTable::TCodePageTable(uint32_t cp) : codePage_(ResolvedCodePage(cp))
{
    const TPage &page = pageFor(codePage_);
    if (page.kind == TPage::Table)
        page_ = &page;
}

bool TCodePageTable::isDoubleByte() const
{
    return page_ && static_cast<const TPage *>(page_)->doubleByte;
}

char16_t TCodePageTable::next(QByteArrayView bytes, qsizetype pos, int *byteLength) const
{
    *byteLength = 1;
    if (!page_ || pos < 0 || pos >= bytes.size())
        return kReplacement;
    const TPage &page = *static_cast<const TPage *>(page_);
    uint8_t b = uint8_t(bytes[pos]);
    if (!page.lead[b])
        return page.single[b] == kUndefined ? kReplacement : page.single[b];
    if (pos + 1 >= bytes.size())
        return kReplacement;
    uint8_t trail = uint8_t(bytes[pos + 1]);
    char16_t u = page.pairs[b << 8 | trail];
    if (u == kUndefined) {
        *byteLength = trail < 0x80 ? 1 : 2;
        return kReplacement;
    }
    *byteLength = 2;
    return u;
}

bool TCodePageTable::widenSingleBytes(QByteArrayView bytes, char16_t *into) const
{
    if (!page_ || isDoubleByte())
        return false;
    widenedSingleBytes(*static_cast<const TPage *>(page_), reinterpret_cast<const uint8_t *>(bytes.data()),
                       bytes.size(), into);
    return true;
}

QByteArray TCodePageTable::narrowed(QStringView text) const
{
    return page_ ? encodeWithTable(*static_cast<const TPage *>(page_), text, nullptr) : QByteArray();
}

bool TCodePageTable::decodesStableInNfc() const
{
    return page_ && static_cast<const TPage *>(page_)->decodesStableInNfc;
}

bool TCodePageTable::keepsLineEnds() const
{
    if (!page_)
        return false;
    const TPage &page = *static_cast<const TPage *>(page_);
    for (const uint8_t b : {uint8_t(0x0D), uint8_t(0x0A)}) {
        if (page.single[b] != char16_t(b) || page.lead[b] || page.encode[b] != b)
            return false;
        if (page.doubleByte)
            for (int lead = 0; lead < 256; ++lead)
                if (page.lead[lead] && page.pairs[lead << 8 | b] != kUndefined)
                    return false;
    }
    return true;
}

qsizetype TCodePageTable::narrowedInto(QStringView text, char *into) const
{
    return page_ ? encodedInto(*static_cast<const TPage *>(page_), text, reinterpret_cast<uint8_t *>(into), nullptr)
                 : 0;
}

QString TCodePageTable::widened(QByteArrayView bytes) const
{
    return page_ ? decodeWithTable(*static_cast<const TPage *>(page_), bytes, nullptr) : QString();
}

int TCodePageTable::bytesOf(char16_t ch, uint8_t out[2]) const
{
    if (!page_ || QChar::isSurrogate(ch))
        return 0;
    uint16_t code = static_cast<const TPage *>(page_)->encode[ch];
    if (code == kUnmapped)
        return 0;
    if (code > 0xFF) {
        out[0] = uint8_t(code >> 8);
        out[1] = uint8_t(code & 0xFF);
        return 2;
    }
    out[0] = uint8_t(code);
    return 1;
}

// ---------------------------------------------------------------------------

bool UnicodeSigned(const void *buffer, qsizetype byteCount)
{
    if (!buffer || byteCount < 2)
        return false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

bool UnicodeByteReversed(const void *buffer, qsizetype byteCount)
{
    if (!buffer || byteCount < 2)
        return false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    return p[0] == 0xFE && p[1] == 0xFF;
}

bool IsUTF8Signature(const void *buffer, qsizetype byteCount)
{
    if (!buffer || byteCount < 3)
        return false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    return p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

bool IsUTF8Signature(QByteArrayView bytes)
{
    return IsUTF8Signature(bytes.data(), bytes.size());
}

void StrSwapByteOrder(void *buffer, qsizetype units)
{
    if (!buffer || units <= 0)
        return;
    auto *p = static_cast<uint8_t *>(buffer);
    for (qsizetype i = 0; i < units; ++i, p += 2)
        std::swap(p[0], p[1]);
}

void StrSwapByteOrder(QString &text)
{
    for (QChar &c : text)
        c = QChar(char16_t((c.unicode() << 8) | (c.unicode() >> 8)));
}

namespace {

// The place of the first byte from i that is not ASCII, or n: most texts are
// long runs of ASCII between their other characters, passed 16 bytes a step.
qsizetype nextNonAsciiByteNarrow(const uint8_t *p, qsizetype i, qsizetype n)
{
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        if (high != 0)
            return i + __builtin_ctz(unsigned(high));
    }
#endif
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

#if defined(__x86_64__)
// The same, 64 bytes a step (two 32-byte loads whose high bits are tested
// together), then 32, then the narrow steps for the last bytes.
[[gnu::target("avx2")]] qsizetype nextNonAsciiByteWide(const uint8_t *p, qsizetype i, qsizetype n)
{
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) {
            const unsigned inA = unsigned(_mm256_movemask_epi8(a));
            if (inA != 0)
                return i + __builtin_ctz(inA);
            return i + 32 + __builtin_ctz(unsigned(_mm256_movemask_epi8(b)));
        }
    }
    if (i + 32 <= n) {
        const unsigned high = unsigned(_mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i))));
        if (high != 0)
            return i + __builtin_ctz(high);
        i += 32;
    }
    return nextNonAsciiByteNarrow(p, i, n);
}

#endif
TWideSteps Utf8WideSteps(MachineHasAvx2());

qsizetype nextNonAsciiByte(const uint8_t *p, qsizetype i, qsizetype n)
{
#if defined(__x86_64__)
    if (Utf8WideSteps.on())
        return nextNonAsciiByteWide(p, i, n);
#endif
    return nextNonAsciiByteNarrow(p, i, n);
}

}  // namespace

bool SetUTF8CheckWideSteps(bool wanted) { return Utf8WideSteps.set(wanted); }

namespace {

// Widens the run of ASCII bytes from p[i] into out, 16 bytes a step while a
// whole step lies before n; gives the bytes widened (the run may go on past
// them). A step holding a byte beyond ASCII still writes all its units: the
// units past the run are written over by what comes after it.
qsizetype widenAsciiNarrow(const uint8_t *p, qsizetype i, qsizetype n, char16_t *out, bool &nul)
{
    const qsizetype from = i;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i zeros = zero;
    for (; i + 16 <= n; i += 16, out += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(v, zero));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        const unsigned nuls = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (high != 0) {
            const unsigned run = unsigned(__builtin_ctz(high));
            nul = nul || (nuls & ((1u << run) - 1)) != 0 || _mm_movemask_epi8(zeros) != 0;
            return i + run - from;
        }
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
    }
    nul = nul || _mm_movemask_epi8(zeros) != 0;
#else
    (void)p, (void)n, (void)out, (void)nul;
#endif
    return i - from;
}

#if defined(__x86_64__)
// The same, 32 bytes a step, then the narrow steps.
[[gnu::target("avx2")]] qsizetype widenAsciiWide(const uint8_t *p, qsizetype i, qsizetype n, char16_t *out, bool &nul)
{
    const qsizetype from = i;
    const __m256i zero = _mm256_setzero_si256();
    __m256i zeros = zero;
    for (; i + 32 <= n; i += 32, out += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        const unsigned high = unsigned(_mm256_movemask_epi8(v));
        if (high != 0) {
            const unsigned run = unsigned(__builtin_ctz(high));
            const unsigned nuls = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
            nul = nul || (nuls & ((1u << run) - 1)) != 0 || _mm256_movemask_epi8(zeros) != 0;
            return i + run - from;
        }
        zeros = _mm256_or_si256(zeros, _mm256_cmpeq_epi8(v, zero));
    }
    nul = nul || _mm256_movemask_epi8(zeros) != 0;
    return i - from + widenAsciiNarrow(p, i, n, out, nul);
}
#endif

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The UTF-8 bytes of one unit of UTF-16 text that holds no lone surrogate.
int utf8BytesOfUnit(char16_t u) { return u < 0x80 ? 1 : (u < 0x800 || QChar::isSurrogate(u)) ? 2 : 3; }

// The character of the well-formed sequence at p[i] that DecodeUtf8 takes
// itself, and its length; 0 for any other (wrong, cut off, a noncharacter).
int takenSequence(const uint8_t *p, qsizetype i, qsizetype n, char32_t &c)
{
    const uint8_t b = p[i];
    if (b >= 0xC2 && b <= 0xDF) {
        if (i + 1 >= n || !isContinuation(p[i + 1]))
            return 0;
        c = char32_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]))
            return 0;
        c = char32_t(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
        const bool overlong = c < 0x800;
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        const bool nonCharacter = (c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE;
        return overlong || surrogate || nonCharacter ? 0 : 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (i + 3 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]) || !isContinuation(p[i + 3]))
            return 0;
        c = char32_t(((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F));
        return c < 0x10000 || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE ? 0 : 4;
    }
    return 0;
}

// The marks DecodeUtf8 gives: the next is due at `due` units.
class TUtf8Marking {
public:
    TUtf8Marking(std::vector<TUtf8Mark> *marks, qsizetype every) : marks_(marks), every_(std::max<qsizetype>(every, 1))
    {
        if (marks_)
            marks_->clear();
    }
    // Units [from, to) were ASCII, the first of them at byte `bytes`.
    [[gnu::always_inline]] void ascii(qsizetype from, qsizetype to, int64_t bytes)
    {
        for (; marks_ && due_ <= to; due_ += every_)
            marks_->push_back({int32_t(due_), bytes + (due_ - from)});
    }
    // Whole characters end at `at`, byte `bytes`.
    [[gnu::always_inline]] void boundary(qsizetype at, int64_t bytes)
    {
        if (marks_ && due_ <= at) {
            marks_->push_back({int32_t(at), bytes});
            due_ = at + every_;
        }
    }

private:
    std::vector<TUtf8Mark> *marks_;
    qsizetype every_;
    qsizetype due_ = every_;
};

}  // namespace

namespace {

// DecodeUtf8, the rest through Qt's decoder or (restThroughQt false) not.
TUtf8Decoded decodeUtf8(QByteArrayView bytes, char16_t *out, std::vector<TUtf8Mark> *marks, qsizetype markUnits,
                        bool restThroughQt)
{
    TUtf8Decoded made;
    TUtf8Marking marking(marks, markUnits);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    qsizetype o = 0;
    // Until the rest goes to Qt's decoder, every sequence taken is as long
    // as UTF-8 encodes its character: the byte of a unit is i.
    while (i < n) {
        if (p[i] < 0x80) {
            const qsizetype from = o;
            const int64_t at = i;
#if defined(__x86_64__)
            qsizetype run = Utf8WideSteps.on() ? widenAsciiWide(p, i, n, out + o, made.heldNul)
                                               : widenAsciiNarrow(p, i, n, out + o, made.heldNul);
#else
            qsizetype run = widenAsciiNarrow(p, i, n, out + o, made.heldNul);
#endif
            if (run == 0) {
                out[o] = char16_t(p[i]);
                made.heldNul = made.heldNul || p[i] == 0;
                run = 1;
            }
            i += run;
            o += run;
            marking.ascii(from, o, at);
            continue;
        }
        char32_t c = 0;
        const int length = takenSequence(p, i, n, c);
        if (length == 0)
            break;
        if (c < 0x10000) {
            out[o++] = char16_t(c);
        } else {
            out[o++] = QChar::highSurrogate(c);
            out[o++] = QChar::lowSurrogate(c);
        }
        i += length;
        made.multiByte = true;
        marking.boundary(o, i);
    }
    made.taken = i;
    if (i < n && restThroughQt) {
        // The rest as Qt decodes it, from a character's start, where its
        // decoder holds nothing of the bytes before.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        auto *start = reinterpret_cast<QChar *>(out + o);
        const qsizetype rest = decoder.appendToBuffer(start, bytes.sliced(i)) - start;
        made.heldNul = made.heldNul || std::memchr(p + i, 0, size_t(n - i)) != nullptr;
        int64_t byte = i;
        for (qsizetype k = o; k < o + rest; ++k) {
            if (!QChar::isLowSurrogate(out[k]))
                marking.boundary(k, byte);
            byte += utf8BytesOfUnit(out[k]);
        }
        o += rest;
        marking.boundary(o, byte);
    }
    made.units = o;
    return made;
}

}  // namespace

TUtf8Decoded DecodeUtf8(QByteArrayView bytes, char16_t *out, std::vector<TUtf8Mark> *marks, qsizetype markUnits)
{
    return decodeUtf8(bytes, out, marks, markUnits, true);
}

TUtf8Decoded DecodeWellFormedUtf8(QByteArrayView bytes, char16_t *out, std::vector<TUtf8Mark> *marks,
                                  qsizetype markUnits)
{
    return decodeUtf8(bytes, out, marks, markUnits, false);
}

int32_t Utf8BytesOfUnitAt(const char16_t *text, int32_t count, int32_t at)
{
    const char16_t c = text[at];
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (QChar::isHighSurrogate(c) && at + 1 < count && QChar::isLowSurrogate(text[at + 1]))
        return 4;
    if (QChar::isLowSurrogate(c) && at > 0 && QChar::isHighSurrogate(text[at - 1]))
        return 0;
    return 3;
}

void NoteUtf8Rewrite(std::vector<TUtf8Rewrite> &rewrites, int32_t at, int32_t bytesBefore, char16_t now)
{
    const int32_t after = now < 0x80 ? 1 : now < 0x800 ? 2 : 3;
    if (bytesBefore != after)
        rewrites.push_back({at, bytesBefore - after});
}

void NoteUtf8Blanking(std::vector<TUtf8Rewrite> &rewrites, const char16_t *text, int32_t count, int32_t from,
                      int32_t to)
{
    from = std::max(from, 0);
    to = std::min(to, count);
    if (to <= from)
        return;
    // A pair cut at the start: its high unit, kept, counts three bytes
    // where the pair counted four.
    if (from > 0 && QChar::isLowSurrogate(text[from]) && QChar::isHighSurrogate(text[from - 1]))
        rewrites.push_back({from - 1, 1});
    for (int32_t k = from; k < to; ++k)
        NoteUtf8Rewrite(rewrites, k, Utf8BytesOfUnitAt(text, count, k), u' ');
    // A pair cut at the end: its low unit, kept, counts three bytes where it
    // counted none.
    if (to < count && QChar::isHighSurrogate(text[to - 1]) && QChar::isLowSurrogate(text[to]))
        rewrites.push_back({to, -3});
}

namespace {

bool beforeByIndex(const TUtf8Rewrite &a, const TUtf8Rewrite &b) { return a.index < b.index; }

}  // namespace

void SortUtf8Rewrites(std::vector<TUtf8Rewrite> &rewrites, size_t first)
{
    std::stable_sort(rewrites.begin() + qsizetype(first), rewrites.end(), beforeByIndex);
}

void MergeUtf8Rewrites(std::vector<TUtf8Rewrite> &rewrites, size_t first)
{
    std::inplace_merge(rewrites.begin(), rewrites.begin() + qsizetype(first), rewrites.end(), beforeByIndex);
}

qsizetype FirstNonAsciiByte(QByteArrayView bytes)
{
    return nextNonAsciiByte(reinterpret_cast<const uint8_t *>(bytes.data()), 0, bytes.size());
}

TUTF8Check CheckUTF8(QByteArrayView bytes)
{
    TUTF8Check check;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            i = nextNonAsciiByte(p, i + 1, n);
            continue;
        }
        int need;
        uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0)
                low = 0xA0;  // below: an overlong form
            else if (b == 0xED)
                high = 0x9F;  // above: an encoded surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0)
                low = 0x90;  // below: an overlong form
            else if (b == 0xF4)
                high = 0x8F;  // above: beyond U+10FFFF
        } else {
            // A stray continuation byte, C0 or C1 (overlong) or F5 to FF.
            check.valid = false;
            check.firstBadOffset = i;
            return check;
        }
        for (int k = 1; k <= need; ++k) {
            if (i + k >= n) {
                check.cutOffAtEnd = true;
                return check;
            }
            uint8_t c = p[i + k];
            bool fits = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
            if (!fits) {
                check.valid = false;
                check.firstBadOffset = i;
                return check;
            }
        }
        check.hasMultiByte = true;
        i += need + 1;
    }
    return check;
}

bool CheckedUTF(QByteArrayView bytes, bool &cutOffAtEnd)
{
    TUTF8Check check = CheckUTF8(bytes);
    cutOffAtEnd = check.cutOffAtEnd;
    return check.valid;
}

namespace {

// Script blocks that real text without any ASCII character is written in.
bool inTextBlockWithoutAscii(char32_t c)
{
    return (c >= 0x0370 && c <= 0x06FF)     // Greek, Cyrillic, Armenian, Hebrew, Arabic
           || (c >= 0x1F00 && c <= 0x1FFF)  // Greek extended
           || (c >= 0x2010 && c <= 0x205E)  // general punctuation
           || (c >= 0x3000 && c <= 0x30FF)  // CJK punctuation, kana
           || (c >= 0x4E00 && c <= 0x9FFF)  // CJK ideographs
           || (c >= 0xFF00 && c <= 0xFFEF)  // full-width forms
           || (c >= 0x20000 && c <= 0x2FFFF);  // CJK ideographs beyond the BMP
}

bool isBadTextCharacter(char32_t c)
{
    if (c == 0x09 || c == 0x0A || c == 0x0D)
        return false;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    int8_t category = u_charType(UChar32(c));
    return category == U_UNASSIGNED || category == U_PRIVATE_USE_CHAR || category == U_SURROGATE
           || (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
}

bool isUnusualIn8BitText(uint8_t b)
{
    return (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D) || (b >= 0x7F && b <= 0x9F);
}

// Whether the bytes hold a zero byte, and whether they hold a control below
// 0x20 other than tab, line feed and carriage return: all that decides
// about a text without zero bytes (most texts), found in one quick look.
struct TNulsAndControls {
    bool nul = false;
    bool control = false;
};

TNulsAndControls FindNulsAndControls(const uint8_t *p, qsizetype size)
{
    TNulsAndControls found;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8(0x09), lineFeed = _mm_set1_epi8(0x0A), carriageReturn = _mm_set1_epi8(0x0D);
    __m128i nuls = zero, controls = zero;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(v, zero));
        // Unsigned v < 0x20: the saturating difference 0x20 - v is not zero.
        const __m128i low = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(below, v), zero), _mm_set1_epi8(-1));
        const __m128i allowed = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lineFeed)),
                                             _mm_cmpeq_epi8(v, carriageReturn));
        controls = _mm_or_si128(controls, _mm_andnot_si128(allowed, low));
    }
    found.nul = _mm_movemask_epi8(nuls) != 0;
    found.control = _mm_movemask_epi8(controls) != 0;
#endif
    for (; i < size; ++i) {
        found.nul |= p[i] == 0;
        found.control |= isUnusualIn8BitText(p[i]) && p[i] < 0x20;
    }
    return found;
}

}  // namespace

bool IsTextUnicode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size() & ~qsizetype(1);
    if (n < 2)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());

    // Without a zero byte the answer is no unless the text has controls, is
    // of an even length and is not UTF-8; only then are the bytes counted.
    const TNulsAndControls quick = FindNulsAndControls(p, bytes.size());
    if (!quick.nul) {
        if (bytes.size() & 1 || !quick.control)
            return false;
        if (CheckUTF8(bytes).valid)
            return false;
    }

    qsizetype evenNuls = 0, oddNuls = 0, unusual = 0, controls = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (p[i] == 0)
            ++((i & 1) ? oddNuls : evenNuls);
        if (isUnusualIn8BitText(p[i])) {
            ++unusual;
            if (p[i] < 0x20)
                ++controls;
        }
    }
    const bool hasNul = evenNuls + oddNuls > 0;
    if (!hasNul) {
        if (bytes.size() & 1 || controls == 0)
            return false;
        if (CheckUTF8(bytes).valid)
            return false;
    }
    if (unusual * 8 < bytes.size())
        return false;

    const qsizetype units = n / 2;
    if (!hasNul && units < 4)
        return false;
    if (evenNuls > oddNuls && evenNuls * 8 > units)
        return false;  // big-endian order
    qsizetype bad = 0;
    for (qsizetype i = 0; i < units; ++i) {
        char32_t c = char32_t(p[2 * i] | (p[2 * i + 1] << 8));
        if (QChar::isHighSurrogate(c) && i + 1 < units) {
            char32_t next = char32_t(p[2 * i + 2] | (p[2 * i + 3] << 8));
            if (QChar::isLowSurrogate(next)) {
                c = QChar::surrogateToUcs4(char16_t(c), char16_t(next));
                ++i;
            }
        }
        if (isBadTextCharacter(c))
            ++bad;
        else if (!hasNul && !inTextBlockWithoutAscii(c))
            return false;
    }
    if (!hasNul && bad > 0)
        return false;
    return bad * 16 <= units;
}

QString NFCForm(QStringView text)
{
    return normalized(text, true);
}

QString NFCForm(const QString &text)
{
    return stableInNfc().holdsAll(text) ? text : normalized(text, true);
}

QString NFDForm(QStringView text)
{
    return normalized(text, false);
}
