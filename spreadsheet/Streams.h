#pragma once
// TEasyStream: the library's memory stream, with typed little-endian reads
// and writes. Record bodies are built in one and parsed from one.
//
// It is a QBuffer that owns its bytes and is open for reading and writing
// from the start, so it also serves wherever a QIODevice is wanted (a
// TBinaryReader, a copy to a file).
//
// Short reads: a typed read with too few bytes left takes the bytes that are
// there, reads the missing ones as zero, and returns false; nothing ever
// reads past the end or raises.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>

class TEasyStream : public QBuffer {
public:
    explicit TEasyStream(QObject *parent = nullptr);
    // A stream holding a copy of bytes, positioned at 0.
    explicit TEasyStream(const QByteArray &bytes, QObject *parent = nullptr);

    bool ReadByte(uint8_t &B);
    bool ReadWord(uint16_t &W);
    bool ReadDWord(uint32_t &D);
    bool ReadInt(int32_t &I);
    // The same reads giving the value, for fields whose shortfall the caller
    // need not see: bytes the stream does not hold read as zero.
    uint8_t NextByte();
    uint16_t NextWord();
    uint32_t NextDWord();
    // Copies the bytes that are left, up to Size, into Buff and zero-fills the
    // rest of its Size bytes; true when all Size bytes were there.
    bool ReadBytes(void *Buff, qint64 Size);
    // False, reading and allocating nothing, when fewer than Size bytes are
    // left (or Size is negative); otherwise S is the next Size bytes.
    bool ReadString(QByteArray &S, qint64 Size);
    // Moves the position by Size bytes (back when negative), stopping at the
    // start and at the end of the stream.
    void SkipBytes(qint64 Size);

    int WriteByte(uint8_t B);
    int WriteWord(uint16_t W);
    int WriteDWord(uint32_t D);
    qint64 WriteBytes(const void *Buff, qint64 Size);
    qint64 WriteBytes(const QByteArray &Bytes) { return WriteBytes(Bytes.constData(), Bytes.size()); }

    // Size minus position (0 when the position is past the end).
    qint64 ReadableSize() const;

    // The memory-stream basics the library's callers use.
    qint64 Position() const { return pos(); }
    void SetPosition(qint64 Position);
    qint64 Size() const { return size(); }
    // Cuts or zero-extends the bytes; the position stays unless it is past
    // the new end, when it moves to the end.
    void SetSize(qint64 NewSize);
    void Clear();
    const QByteArray &Bytes() const { return data(); }
    // Appends Count bytes of Source from its current position, or, when Count
    // is 0, the whole of Source from its start; returns the bytes copied.
    qint64 CopyFrom(QIODevice &Source, qint64 Count);
};
