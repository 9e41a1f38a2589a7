#include "outside/possibly_dodgy_text_stringlist.h"

#include "outside/code_pages.h"
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/text_stripping.h"

#include <QFile>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <cstring>

namespace {

// UTF-16 units are copied as they are in this machine's order and swapped
// afterwards where the file's order is the other one.
constexpr bool kLittleEndianHost = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

QString utf16FromBytes(QByteArrayView bytes, bool bigEndian)
{
    const qsizetype units = bytes.size() / 2;
    QString text(units, Qt::Uninitialized);
    std::memcpy(text.data(), bytes.data(), size_t(units) * 2);
    if (bigEndian == kLittleEndianHost)
        StrSwapByteOrder(text.data(), units);
    return text;
}

QByteArray utf16ToBytes(const QString &text, bool bigEndian, bool mark)
{
    const qsizetype markUnits = mark ? 1 : 0;
    QByteArray bytes((text.size() + markUnits) * 2, Qt::Uninitialized);
    if (mark) {
        const char16_t bom = 0xFEFF;
        std::memcpy(bytes.data(), &bom, 2);
    }
    std::memcpy(bytes.data() + markUnits * 2, text.utf16(), size_t(text.size()) * 2);
    if (bigEndian == kLittleEndianHost)
        StrSwapByteOrder(bytes.data(), text.size() + markUnits);
    return bytes;
}

}  // namespace

QString TPossiblyDodgyTextStringlist::Text() const
{
    if (fHeldWhole)
        return fWhole;
    qsizetype size = 0;
    for (const QString &line : fLines)
        size += line.size() + 2;
    // Copied line by line into a text of its full size: appending cost more
    // than the copies on texts of many short lines.
    QString text(size, Qt::Uninitialized);
    char16_t *to = reinterpret_cast<char16_t *>(text.data());
    for (const QString &line : fLines) {
        std::memcpy(to, line.utf16(), size_t(line.size()) * 2);
        to += line.size();
        *to++ = u'\r';
        *to++ = u'\n';
    }
    return text;
}

void TPossiblyDodgyTextStringlist::SetText(const QString &text) { StoreLines(text); }

void TPossiblyDodgyTextStringlist::StoreLines(QString text)
{
    fLines.clear();
    fHeldWhole = true;
    // A text whose every line ends in CR LF is its own joined form, and is
    // kept as it is (shared, not copied); one whose last line is open
    // gets its CR LF there.
    if (LineEndsAreCRLF(text)) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += QLatin1StringView("\r\n");
        fWhole = std::move(text);
        return;
    }
    fWhole.clear();
    const QList<QStringView> lines = TextLines(text);
    qsizetype size = 0;
    for (const QStringView line : lines)
        size += line.size() + 2;
    QString joined;
    joined.reserve(size);
    for (const QStringView line : lines) {
        joined += line;
        joined += QLatin1StringView("\r\n");
    }
    fWhole = std::move(joined);
}

const QStringList &TPossiblyDodgyTextStringlist::Lines() const
{
    if (fHeldWhole) {
        const QList<QStringView> lines = TextLines(fWhole);
        fLines.reserve(lines.size());
        for (const QStringView line : lines)
            fLines.append(line.toString());
        fWhole.clear();
        fHeldWhole = false;
    }
    return fLines;
}

int TPossiblyDodgyTextStringlist::Count() const
{
    // Every line of the joined form ends in its one line feed.
    return fHeldWhole ? int(fWhole.count(u'\n')) : int(fLines.size());
}

void TPossiblyDodgyTextStringlist::Clear()
{
    fLines.clear();
    fWhole.clear();
    fHeldWhole = false;
}

QString TPossiblyDodgyTextStringlist::DecodedText(QByteArrayView bytes, TTextFileEncoding &found)
{
    return DecodedText(bytes, found, 0);
}

QString TPossiblyDodgyTextStringlist::DecodedText(QByteArrayView bytes, TTextFileEncoding &found,
                                                  uint32_t eightBitCodePage)
{
    found = DecideTextFileEncoding(bytes, eightBitCodePage, TTextFileUse::RoundTrip);
    const QByteArrayView text = bytes.sliced(found.markBytes());
    switch (found.kind) {
    case TTextFileEncodingKind::UTF16LE:
        return utf16FromBytes(text, false);
    case TTextFileEncodingKind::UTF16BE:
        return utf16FromBytes(text, true);
    case TTextFileEncodingKind::UTF8:
        return QString::fromUtf8(text);
    case TTextFileEncodingKind::EightBit:
        break;
    }
    return MultiByteToWideChar(eightBitCodePage, 0, text);
}

QByteArray TPossiblyDodgyTextStringlist::EncodedText(const QString &text, const TTextFileEncoding &encoding)
{
    switch (encoding.kind) {
    case TTextFileEncodingKind::UTF16LE:
        return utf16ToBytes(text, false, encoding.byteOrderMark);
    case TTextFileEncodingKind::UTF16BE:
        return utf16ToBytes(text, true, encoding.byteOrderMark);
    case TTextFileEncodingKind::UTF8: {
        QByteArray bytes = encoding.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        bytes.append(text.toUtf8());
        return bytes;
    }
    case TTextFileEncodingKind::EightBit:
        break;
    }
    return WideCharToMultiByte(encoding.codePage, 0, text);
}

bool TPossiblyDodgyTextStringlist::LoadFromFile(const QString &fileName, QString *error)
{
    fLines.clear();
    fEncoding = TTextFileEncoding::SystemEightBit();
    // By the name's own bytes, so that a name the folder walker gave with
    // bytes that are not UTF-8 still opens.
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() >= MaxDodgyTextFileSize) {
        if (error)
            *error = QStringLiteral("the file is too large to convert: ") + fileName;
        return false;
    }
    // The encoding is decided as for the bytes in memory; the text is then
    // decoded a stretch at a time into a room of its own, so that the file's
    // bytes and its text are never held whole side by side.
    const TTextFileEncoding found = DecideTextFileEncoding(file, 0, TTextFileUse::RoundTrip);
    const auto failedRead = [&] {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!file.seek(found.markBytes()))
        return failedRead();
    QString text;
    if (found.kind == TTextFileEncodingKind::EightBit && TCodePageTable(found.codePage).isDoubleByte()) {
        // A character of two bytes may cross a stretch: the bytes are
        // decoded whole.
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return failedRead();
        text = MultiByteToWideChar(found.codePage, 0, bytes);
    } else {
        constexpr qint64 kStretch = qint64(1) << 20;
        text.reserve(found.isUtf16() ? file.size() / 2 : file.size());
        // A UTF-8 sequence that crosses a stretch is finished in the next.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        while (!file.atEnd()) {
            const QByteArray bytes = file.read(kStretch);
            if (file.error() != QFileDevice::NoError)
                return failedRead();
            switch (found.kind) {
            case TTextFileEncodingKind::UTF16LE:
            case TTextFileEncodingKind::UTF16BE:
                text += utf16FromBytes(bytes, found.kind == TTextFileEncodingKind::UTF16BE);
                break;
            case TTextFileEncodingKind::UTF8:
                text += utf8.decode(bytes);
                break;
            case TTextFileEncodingKind::EightBit:
                text += MultiByteToWideChar(found.codePage, 0, bytes);
                break;
            }
        }
    }
    fEncoding = found;
    SetText(text);
    return true;
}

bool TPossiblyDodgyTextStringlist::WriteLines(QIODevice &out, const TTextFileEncoding &encoding) const
{
    if (encoding.kind == TTextFileEncodingKind::EightBit) {
        const TCodePageTable table(encoding.codePage);
        if (table.keepsLineEnds()) {
            // Narrowed into a buffer the processor's cache holds and written
            // from there: the system copies bytes just made much faster than
            // a text's worth made long before.
            constexpr qsizetype kChunk = qsizetype(64) << 10;
            const qsizetype perUnit = table.isDoubleByte() ? 2 : 1;
            QByteArray chunk(kChunk, Qt::Uninitialized);
            qsizetype used = 0;
            if (fHeldWhole) {
                // The joined form narrowed a stretch at a time: the line
                // ends are in it already.
                // A stretch never ends between the halves of a surrogate pair.
                const qsizetype stretch = kChunk / perUnit - 1;
                for (qsizetype at = 0; at < fWhole.size();) {
                    qsizetype length = std::min(stretch, fWhole.size() - at);
                    if (at + length < fWhole.size() && fWhole[at + length - 1].isHighSurrogate())
                        --length;
                    const QStringView part = QStringView(fWhole).mid(at, length);
                    if (!WriteWhole(out, chunk.constData(), table.narrowedInto(part, chunk.data())))
                        return false;
                    at += length;
                }
                return true;
            }
            for (const QString &line : fLines) {
                const qsizetype most = (line.size() + 2) * perUnit;
                if (used + most > chunk.size()) {
                    if (!WriteWhole(out, chunk.constData(), used))
                        return false;
                    used = 0;
                    if (most > chunk.size())
                        chunk.resize(most);
                }
                used += table.narrowedInto(line, chunk.data() + used);
                chunk[used++] = '\r';
                chunk[used++] = '\n';
            }
            return WriteWhole(out, chunk.constData(), used);
        }
    }
    if (fHeldWhole && encoding.kind != TTextFileEncodingKind::EightBit) {
        // The mark, then the joined form a stretch at a time, never between
        // the halves of a surrogate pair: no copy of the whole text is made.
        TTextFileEncoding withoutMark = encoding;
        withoutMark.byteOrderMark = false;
        if (encoding.byteOrderMark && !WriteWhole(out, EncodedText(QString(), encoding)))
            return false;
        constexpr qsizetype kStretch = qsizetype(64) << 10;
        for (qsizetype at = 0; at < fWhole.size();) {
            qsizetype length = std::min(kStretch, fWhole.size() - at);
            if (at + length < fWhole.size() && fWhole[at + length - 1].isHighSurrogate())
                --length;
            if (!WriteWhole(out, EncodedText(fWhole.mid(at, length), withoutMark)))
                return false;
            at += length;
        }
        return true;
    }
    return WriteWhole(out, EncodedText(Text(), encoding));
}

bool TPossiblyDodgyTextStringlist::SaveToFile(const QString &fileName, const TTextFileEncoding &encoding,
                                              QString *error) const
{
    return SaveFileAtomically(
        fileName, [&](QIODevice &out) { return WriteLines(out, encoding); }, error);
}

bool TPossiblyDodgyTextStringlist::SaveToFile(const QString &fileName, QString *error) const
{
    return SaveToFile(fileName, fEncoding, error);
}
