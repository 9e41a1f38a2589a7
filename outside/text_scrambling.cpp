/*
 * Turns a text into its scrambled form and back, in memory or by way of files. Scrambling derives
 * a seed from the key, puts seed, length and checksum of the plain text into a mark, and XORs the
 * text with a stream computed from seed and position. Reading takes the seed from the mark, then
 * lets the length and the checksum decide whether the result is accepted. The savers pass a
 * writing callback to SaveFileAtomically and stop a save by returning false from it.
 */
#include "outside/text_scrambling.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include <QFile>

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace {

// 32 bytes are 16 units, so loops to half of this leave out the terminating zero of
// ScrambleSignature.
constexpr int kSignatureBytes = 32;
// Odd, so that multiplying by it modulo 2^64 maps different block numbers to different values; no
// two blocks under one seed feed mix64 the same input.
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// The splitmix64 finaliser: every input bit reaches every output bit.
uint64_t mix64(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The eight key-stream bytes of block `block` (bytes 8*block .. 8*block+7).
uint64_t keyBlock(uint64_t seed, uint64_t block) { return mix64(seed + (block + 1) * kGolden); }

void putU16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void putU64(QByteArray &b, int at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Each byte passes through uint8_t before it is widened: where char is signed, a byte of 0x80 or
// more would otherwise fill the higher bits with ones.
uint64_t getU64(QByteArrayView b, int at)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

uint16_t getU16(QByteArrayView b, int at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }

// Splits units by arithmetic, not by copying memory, so the order is little-endian on any host:
// U+20AC gives AC 20.
QByteArray utf16LEBytes(QStringView text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        bytes[2 * i] = char(u & 0xFF);
        bytes[2 * i + 1] = char(u >> 8);
    }
    return bytes;
}

// The checksum of the text's UTF-16 little-endian bytes, made a stretch at a
// time: the bytes of the whole text are never held.
uint32_t crcOfUnits(QStringView text)
{
    // 32768 units make 65536 bytes a stretch. Feeding the running crc into the next call gives the
    // same result as one call over all the bytes.
    constexpr qsizetype kStretch = qsizetype(32) << 10;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (qsizetype at = 0; at < text.size(); at += kStretch) {
        const QByteArray bytes = utf16LEBytes(text.mid(at, kStretch));
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size()));
    }
    return uint32_t(crc);
}

// The units of a stretch of text XOR-ed with the key stream; firstUnit is the
// stretch's place in the text.
void scrambleUnits(uint64_t seed, int64_t firstUnit, char16_t *units, qsizetype count)
{
    // Unit 5 of the text lies at byte 10: block 10 / 8 = 1, shift (10 % 8) * 8 = 16, so it takes
    // bytes 2 and 3 of that block.
    for (qsizetype i = 0; i < count; ++i) {
        const uint64_t byteAt = uint64_t(firstUnit + i) * 2;
        const uint64_t block = keyBlock(seed, byteAt / 8);
        const unsigned shift = unsigned(byteAt % 8) * 8;  // even, so both bytes lie in one block
        units[i] ^= char16_t((block >> shift) & 0xFFFF);
    }
}

QString markAsUnits(const QByteArray &mark)
{
    QString units(ScrambleMarkUnits, Qt::Uninitialized);
    for (int i = 0; i < ScrambleMarkUnits; ++i)
        units[i] = QChar(getU16(mark, 2 * i));
    return units;
}

}  // namespace

// The low byte of a unit is hashed before the high one, whatever the host. Another order would
// give new seeds for the same keys, while files already saved would still open, since their seed
// is in the mark.
uint64_t ScrambleSeedOfKey(QStringView key)
{
    // FNV-1a over the key's UTF-16LE bytes, then mixed.
    uint64_t h = 0xCBF29CE484222325ull;
    for (const QChar c : key) {
        for (const unsigned b : {unsigned(c.unicode() & 0xFF), unsigned(c.unicode() >> 8)}) {
            h ^= b;
            h *= 0x100000001B3ull;
        }
    }
    return mix64(h);
}

QByteArray ScrambleMarkBytes(QStringView text, uint64_t seed)
{
    // Filled with zeros first, because bytes 34 to 35 and 56 to 101 are not written below.
    QByteArray mark(ScrambleMarkSize, '\0');
    for (int i = 0; i < kSignatureBytes / 2; ++i)
        putU16(mark, 2 * i, ScrambleSignature[i]);
    putU16(mark, 32, ScrambleVersion);
    putU64(mark, 36, seed);
    putU64(mark, 44, uint64_t(text.size()));
    const uint32_t crc = crcOfUnits(text);
    for (int i = 0; i < 4; ++i)
        mark[52 + i] = char((crc >> (8 * i)) & 0xFF);
    return mark;
}

// Fills mark after the last check has passed, so a refusal leaves the caller's record as it was.
bool ReadScrambleMark(QByteArrayView markBytes, TScrambleMark &mark)
{
    if (markBytes.size() < ScrambleMarkSize)
        return false;
    for (int i = 0; i < kSignatureBytes / 2; ++i)
        if (getU16(markBytes, 2 * i) != ScrambleSignature[i])
            return false;
    if (getU16(markBytes, 32) != ScrambleVersion)
        return false;
    // A stored value with its top bit set turns negative here and is refused, since callers use
    // the length as a count of units.
    const auto length = int64_t(getU64(markBytes, 44));
    if (length < 0)
        return false;
    mark.seed = getU64(markBytes, 36);
    mark.length = length;
    mark.checksum = uint32_t(getU16(markBytes, 52)) | (uint32_t(getU16(markBytes, 54)) << 16);
    return true;
}

// Gives the same result as scrambleUnits on little-endian bytes, but may start at an odd byte.
// With offset 13 and count 5, the first pass takes bytes 5 to 7 of block 1, the second bytes 0 and
// 1 of block 2.
void ScrambleBytesInPlace(uint64_t seed, int64_t textByteOffset, char *data, int64_t count)
{
    if (!data || count <= 0)
        return;
    if (textByteOffset < 0)
        textByteOffset = 0;
    int64_t i = 0;
    while (i < count) {
        const uint64_t at = uint64_t(textByteOffset + i);
        const uint64_t block = keyBlock(seed, at / 8);
        // The rest of this block in one go.
        for (unsigned k = unsigned(at % 8); k < 8 && i < count; ++k, ++i)
            data[i] = char(uint8_t(data[i]) ^ uint8_t((block >> (8 * k)) & 0xFF));
    }
}

QString TextFileContentsEsculhambado(QStringView text, QStringView key)
{
    const uint64_t seed = ScrambleSeedOfKey(key);
    QString scrambled = markAsUnits(ScrambleMarkBytes(text, seed));
    // Taken before the append, as the place where the text will begin; the mark itself must stay
    // readable and is not XOR-ed.
    const qsizetype markUnits = scrambled.size();
    scrambled.append(text);
    scrambleUnits(seed, 0, reinterpret_cast<char16_t *>(scrambled.data()) + markUnits, text.size());
    return scrambled;
}

// The scrambled view must not point into text, which is cleared before the view is read.
bool TextFileContentsUnscrambled(QStringView scrambled, QString &text)
{
    text.clear();
    if (scrambled.size() < ScrambleMarkUnits)
        return false;
    TScrambleMark mark;
    if (!ReadScrambleMark(utf16LEBytes(scrambled.left(ScrambleMarkUnits)), mark))
        return false;
    if (mark.length != scrambled.size() - ScrambleMarkUnits)
        return false;
    QString plain = scrambled.mid(ScrambleMarkUnits).toString();
    scrambleUnits(mark.seed, 0, reinterpret_cast<char16_t *>(plain.data()), plain.size());
    // Checked on the unscrambled copy, because the checksum was made of the plain text; text is
    // filled after this test alone.
    if (crcOfUnits(plain) != mark.checksum)
        return false;
    text = std::move(plain);
    return true;
}

namespace {

constexpr qsizetype kSaveStretch = qsizetype(32) << 10;

// Returns false in each case, so that a caller can refuse and set the error in one statement.
bool refusedAsNotScrambled(const QString &fileName, QString *error)
{
    if (error)
        *error = QStringLiteral("%1: the text is not in scrambled form").arg(fileName);
    return false;
}

}  // namespace

bool SavedTextAsStream(QStringView scrambled, const QString &fileName, QString *error)
{
    TScrambleMark mark;
    if (scrambled.size() < ScrambleMarkUnits
        || !ReadScrambleMark(utf16LEBytes(scrambled.left(ScrambleMarkUnits)), mark))
        return refusedAsNotScrambled(fileName, error);
    // Written a stretch at a time: the bytes of the whole text are never held.
    return SaveFileAtomically(
        fileName,
        [scrambled](QIODevice &out) {
            if (!WriteWhole(out, QByteArrayLiteral("\xFF\xFE")))
                return false;
            for (qsizetype at = 0; at < scrambled.size(); at += kSaveStretch)
                if (!WriteWhole(out, utf16LEBytes(scrambled.mid(at, kSaveStretch))))
                    return false;
            return true;
        },
        error);
}

QString ScrambleMarkOf(QStringView text, QStringView key)
{
    return markAsUnits(ScrambleMarkBytes(text, ScrambleSeedOfKey(key)));
}

bool SavedTextScrambledAsStream(QStringView mark, QStringView text, const QString &fileName, QString *error)
{
    TScrambleMark read;
    if (mark.size() != ScrambleMarkUnits || !ReadScrambleMark(utf16LEBytes(mark), read) || read.length > text.size())
        return refusedAsNotScrambled(fileName, error);
    const QStringView units = text.left(qsizetype(read.length));
    // The checksum is made as the stretches go: a text that is not the one
    // the mark was made of fails the save before the file is replaced.
    uLong crc = crc32(0L, Z_NULL, 0);
    // Tells a checksum mismatch from a failed write, since the callback returns false for both.
    bool otherText = false;
    QString scrambled;
    const bool written = SaveFileAtomically(
        fileName,
        [&](QIODevice &out) {
            if (!WriteWhole(out, QByteArrayLiteral("\xFF\xFE")) || !WriteWhole(out, utf16LEBytes(mark)))
                return false;
            for (qsizetype at = 0; at < units.size(); at += kSaveStretch) {
                const QStringView stretch = units.mid(at, kSaveStretch);
                const QByteArray plain = utf16LEBytes(stretch);
                // Summed before scrambling, as the mark holds the checksum of the plain units.
                crc = crc32(crc, reinterpret_cast<const Bytef *>(plain.constData()), uInt(plain.size()));
                scrambled = stretch.toString();
                // Passing the stretch's place, at, carries the key stream on from the stretch
                // before; a 0 here would restart it every 32768 units.
                scrambleUnits(read.seed, at, reinterpret_cast<char16_t *>(scrambled.data()), scrambled.size());
                if (!WriteWhole(out, utf16LEBytes(scrambled)))
                    return false;
            }
            otherText = uint32_t(crc) != read.checksum;
            return !otherText;
        },
        error);
    // Replaces whatever message the stopped save left with the actual reason.
    if (otherText && error)
        *error = QStringLiteral("%1: the text is not the one its scrambled form was made of").arg(fileName);
    return written;
}

bool LoadedScrambledTextFile(const QString &fileName, QString &text, QString *error)
{
    text.clear();
    // By the name's own bytes, as the folder walker names the text.
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly)) {
        if (error)
            *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                          : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // A scrambled text is UTF-16, so its size fits the largest text we hold.
    // Texts of 2 GiB or more are refused, as the text reader refuses them.
    if (file.size() >= qint64(1) << 31) {
        if (error)
            *error = QStringLiteral("%1 is too large").arg(FileNameForDisplay(fileName));
        return false;
    }
    // The mark is looked at before the whole file is read.
    const QByteArray mark = file.peek(2);
    // peek leaves the position at the start, so read returns the byte-order mark too. Without that
    // mark, bytes holds at most two bytes and fails the size test below.
    const QByteArray bytes = mark == QByteArrayLiteral("\xFF\xFE") ? file.read(file.size()) : mark;
    if (bytes.size() < ScrambledTextStart || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE
        || bytes.size() % 2 != 0) {
        if (error)
            *error = QStringLiteral("%1 is no scrambled text").arg(FileNameForDisplay(fileName));
        return false;
    }
    // The 1 taken off is the byte-order mark: a scrambled empty text has 104 bytes, which gives 51
    // units, the mark alone.
    QString scrambled(bytes.size() / 2 - 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        scrambled[i] = QChar(getU16(bytes, 2 + 2 * i));
    if (!TextFileContentsUnscrambled(scrambled, text)) {
        if (error)
            *error = QStringLiteral("%1 is a damaged scrambled text").arg(FileNameForDisplay(fileName));
        return false;
    }
    return true;
}
