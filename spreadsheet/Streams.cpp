/*
 * Reads and writes little-endian values and raw bytes on an in-memory QBuffer, all sharing the one
 * device position. Typed reads copy straight from the buffer when the whole value is there and
 * otherwise go through ReadBytes, which zero-fills what is missing. Position changes are clamped
 * to the held bytes.
 */
#include "spreadsheet/Streams.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads up to width bytes into a little-endian value; missing bytes are zero.
template <typename T>
bool readLittleEndian(TEasyStream &stream, T &value)
{
    uint8_t bytes[sizeof(T)] = {};
    // Record bodies are read a field at a time: take the bytes straight from
    // the buffer when they are all there, without a device read per field.
    const qint64 at = stream.pos();
    const QByteArray &held = stream.data();
    bool whole;
    if (at >= 0 && at + qint64(sizeof(T)) <= held.size()) {
        std::memcpy(bytes, held.constData() + at, sizeof(T));
        // The direct copy doesn't move the device, so the position is advanced by hand.
        stream.seek(at + qint64(sizeof(T)));
        whole = true;
    } else {
        whole = stream.ReadBytes(bytes, sizeof(T));
    }
    using U = std::make_unsigned_t<T>;
    // Builds the value from its bytes in file order, whatever the host's byte order: 34 12 gives
    // 0x1234. If just the 34 is left, the result is 0x0034 and the read reports false.
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    value = static_cast<T>(v);
    return whole;
}

template <typename T>
int writeLittleEndian(TEasyStream &stream, T value)
{
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return static_cast<int>(stream.WriteBytes(bytes, sizeof(T)));
}

}  // namespace

TEasyStream::TEasyStream(QObject *parent) : QBuffer(parent)
{
    // Unbuffered keeps QIODevice from holding its own read-ahead copy, which would go stale when
    // the byte array is read or resized directly.
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

TEasyStream::TEasyStream(const QByteArray &bytes, QObject *parent) : QBuffer(parent)
{
    // Must come before open: QBuffer refuses setData while it is open.
    setData(bytes);
    open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

bool TEasyStream::ReadByte(uint8_t &B) { return readLittleEndian(*this, B); }
bool TEasyStream::ReadWord(uint16_t &W) { return readLittleEndian(*this, W); }
bool TEasyStream::ReadDWord(uint32_t &D) { return readLittleEndian(*this, D); }
bool TEasyStream::ReadInt(int32_t &I) { return readLittleEndian(*this, I); }

uint8_t TEasyStream::NextByte()
{
    uint8_t value = 0;
    readLittleEndian(*this, value);
    return value;
}

uint16_t TEasyStream::NextWord()
{
    uint16_t value = 0;
    readLittleEndian(*this, value);
    return value;
}

uint32_t TEasyStream::NextDWord()
{
    uint32_t value = 0;
    readLittleEndian(*this, value);
    return value;
}

bool TEasyStream::ReadBytes(void *Buff, qint64 Size)
{
    // A negative Size fails and leaves Buff untouched.
    if (Size <= 0)
        return Size == 0;
    const qint64 available = std::min(Size, ReadableSize());
    char *out = static_cast<char *>(Buff);
    qint64 got = 0;
    if (available > 0) {
        // A device error counts as nothing read, so the whole of Buff is zeroed.
        got = read(out, available);
        if (got < 0)
            got = 0;
    }
    if (got < Size)
        std::memset(out + got, 0, static_cast<size_t>(Size - got));
    return got == Size;
}

bool TEasyStream::ReadString(QByteArray &S, qint64 Size)
{
    // S keeps its old content on this path.
    if (Size < 0 || Size > ReadableSize())
        return false;
    S = read(Size);
    return S.size() == Size;
}

void TEasyStream::SkipBytes(qint64 Size)
{
    // A writable QBuffer grows when sought past its end, so the target is clamped first.
    const qint64 target = std::clamp(pos() + Size, qint64(0), size());
    seek(target);
}

int TEasyStream::WriteByte(uint8_t B) { return writeLittleEndian(*this, B); }
int TEasyStream::WriteWord(uint16_t W) { return writeLittleEndian(*this, W); }
int TEasyStream::WriteDWord(uint32_t D) { return writeLittleEndian(*this, D); }

qint64 TEasyStream::WriteBytes(const void *Buff, qint64 Size)
{
    if (Size <= 0)
        return 0;
    const qint64 written = write(static_cast<const char *>(Buff), Size);
    // Errors become 0, so callers can add the counts up.
    return written < 0 ? 0 : written;
}

qint64 TEasyStream::ReadableSize() const
{
    return std::max<qint64>(0, size() - pos());
}

void TEasyStream::SetPosition(qint64 Position)
{
    const qint64 target = std::clamp(Position, qint64(0), size());
    // Records are read field by field: a move to where the stream is costs
    // a device seek for nothing.
    if (target != pos())
        seek(target);
}

void TEasyStream::SetSize(qint64 NewSize)
{
    NewSize = std::max<qint64>(0, NewSize);
    // Taken before the resize, so the seek below lands inside the new size.
    const qint64 position = std::min(pos(), NewSize);
    buffer().resize(NewSize, '\0');
    seek(position);
}

void TEasyStream::Clear()
{
    buffer().clear();
    seek(0);
}

qint64 TEasyStream::CopyFrom(QIODevice &Source, qint64 Count)
{
    // With Count 0 the Source must be seekable; otherwise nothing is copied.
    if (Count == 0) {
        if (!Source.seek(0))
            return 0;
        Count = Source.size();
    }
    qint64 copied = 0;
    char chunk[8192];
    while (copied < Count) {
        const qint64 want = std::min<qint64>(sizeof chunk, Count - copied);
        const qint64 got = Source.read(chunk, want);
        // A Source that runs out early ends the copy, and the result is then less than Count.
        if (got <= 0)
            break;
        // Bytes go in at this stream's own current position.
        copied += WriteBytes(chunk, got);
    }
    return copied;
}
