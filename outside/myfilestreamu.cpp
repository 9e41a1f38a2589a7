/*
 * Stores byte strings and text in a stream as a length or count followed by the data, and reads
 * them back. The QIODevice overloads wrap the device in a temporary reader or writer and hand over
 * to the overload that does the work, so a failure is reported only by the returned bool. Block
 * reads start with readCount, which consumes the count and leaves the stream at the first data
 * byte.
 */
#include "myfilestreamu.h"

#include "outside/code_pages.h"

#include <limits>

namespace {

constexpr int kShortStringMax = 255;

// The count of a length-prefixed block, checked against what is left.
bool readCount(TBinaryReader &r, qint64 unitSize, int32_t &count)
{
    count = r.i32();
    if (!r.ok())
        return false;
    if (count < 0 || !r.need(qint64(count) * unitSize)) {
        r.fail();
        return false;
    }
    return true;
}

}  // namespace

bool WriteShortString(TBinaryWriter &w, const QByteArray &text)
{
    // The cut keeps the length byte and the data in step: 300 bytes are stored as 255 and 255
    // bytes, whereas uint8_t(300) would give 44 and leave later reads starting inside the text.
    const QByteArray stored = text.left(kShortStringMax);
    w.u8(uint8_t(stored.size()));
    w.bytes(stored);
    return w.ok();
}

bool WriteShortString(QIODevice &stream, const QByteArray &text)
{
    TBinaryWriter w(stream);
    return WriteShortString(w, text);
}

bool ReadShortString(TBinaryReader &r, QByteArray &text)
{
    text.clear();
    const int length = r.u8();
    if (!r.ok())
        return false;
    text = r.bytes(length);
    return r.ok();
}

bool ReadShortString(QIODevice &stream, QByteArray &text)
{
    TBinaryReader r(stream);
    return ReadShortString(r, text);
}

bool WriteKnownLengthPointer(TBinaryWriter &w, const void *buffer, bool unicode, int32_t count)
{
    if (!buffer || count <= 0) {
        w.i32(0);
        return w.ok();
    }
    w.i32(count);
    w.raw(buffer, qint64(count) * (unicode ? 2 : 1));
    return w.ok();
}

bool WriteKnownLengthPointer(QIODevice &stream, const void *buffer, bool unicode, int32_t count)
{
    TBinaryWriter w(stream);
    return WriteKnownLengthPointer(w, buffer, unicode, count);
}

bool WriteUnknownLengthPointer(TBinaryWriter &w, const QByteArray &bytes)
{
    // Refused before anything is written, so the stream gets no partial block and w.ok() is not
    // changed by it.
    if (bytes.size() > std::numeric_limits<int32_t>::max())
        return false;
    w.i32(int32_t(bytes.size()));
    w.bytes(bytes);
    return w.ok();
}

bool WriteUnknownLengthPointer(QIODevice &stream, const QByteArray &bytes)
{
    TBinaryWriter w(stream);
    return WriteUnknownLengthPointer(w, bytes);
}

bool WriteUnknownLengthPointer(TBinaryWriter &w, const QString &text, bool wide)
{
    // Converted first, because the prefix must count the bytes after conversion, which can differ
    // from the number of UTF-16 units.
    if (!wide)
        return WriteUnknownLengthPointer(w, WideCharToMultiByte(CP_ACP, 0, text));
    if (text.size() > std::numeric_limits<int32_t>::max())
        return false;
    w.i32(int32_t(text.size()));
    w.utf16(text);
    return w.ok();
}

bool WriteUnknownLengthPointer(QIODevice &stream, const QString &text, bool wide)
{
    TBinaryWriter w(stream);
    return WriteUnknownLengthPointer(w, text, wide);
}

bool ReadUnknownLengthPointer(TBinaryReader &r, QByteArray &bytes)
{
    bytes.clear();
    int32_t count = 0;
    if (!readCount(r, 1, count))
        return false;
    bytes = r.bytes(count);
    return r.ok();
}

bool ReadUnknownLengthPointer(QIODevice &stream, QByteArray &bytes)
{
    TBinaryReader r(stream);
    return ReadUnknownLengthPointer(r, bytes);
}

bool ReadUnknownLengthPointer(TBinaryReader &r, bool wide, QString &text)
{
    text.clear();
    if (!wide) {
        QByteArray bytes;
        if (!ReadUnknownLengthPointer(r, bytes))
            return false;
        text = MultiByteToWideChar(CP_ACP, 0, bytes);
        return true;
    }
    int32_t count = 0;
    if (!readCount(r, 2, count))
        return false;
    text = r.utf16(count);
    return r.ok();
}

bool ReadUnknownLengthPointer(QIODevice &stream, bool wide, QString &text)
{
    TBinaryReader r(stream);
    return ReadUnknownLengthPointer(r, wide, text);
}

bool ReadUnknownLengthPointerMaxSize(TBinaryReader &r, bool unicode, int32_t maxSize, QByteArray &buffer)
{
    buffer.clear();
    int32_t count = 0;
    if (!readCount(r, unicode ? 2 : 1, count))
        return false;
    // The limit is in units, not bytes: with unicode and maxSize 100, up to 200 bytes are
    // accepted. The count is already consumed here, so the reader is failed rather than left
    // usable in front of unread data.
    if (count > maxSize) {
        r.fail();
        return false;
    }
    buffer = r.bytes(qint64(count) * (unicode ? 2 : 1));
    return r.ok();
}

bool ReadUnknownLengthPointerMaxSize(QIODevice &stream, bool unicode, int32_t maxSize, QByteArray &buffer)
{
    TBinaryReader r(stream);
    return ReadUnknownLengthPointerMaxSize(r, unicode, maxSize, buffer);
}
