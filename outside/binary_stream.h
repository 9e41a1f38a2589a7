#pragma once
// Little-endian field-by-field reading and writing over any QIODevice.
//
// Every stored format of the suite goes through these two classes: a writer
// never dumps a struct's memory, and a reader checks each count or length
// against the bytes left before it allocates or reads.

#include "outside/shared_text_block.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <optional>

// Writes fields in little-endian order. A failed device write sets ok() to
// false; later writes are skipped so the caller can test once at the end.
class TBinaryWriter {
public:
    explicit TBinaryWriter(QIODevice &device) : device_(device) {}

    bool ok() const { return ok_; }
    QIODevice &device() { return device_; }

    void u8(uint8_t v) { raw(&v, 1); }
    void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void u16(uint16_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    // A Delphi Extended: ten bytes, 64-bit mantissa with explicit integer bit.
    void extended(double v);
    void bytes(const QByteArray &b) { raw(b.constData(), b.size()); }
    // UTF-16 code units, little-endian, no count.
    void utf16(const QString &s);
    // Exactly n bytes of zeros.
    void zeros(qint64 n);
    void raw(const void *data, qint64 n);

private:
    QIODevice &device_;
    bool ok_ = true;
};

// A random-access device read for its bytes through one window of them
// that is used again and again: a saved document of tens of megabytes is
// read field by field through a few hundred kilobytes of room, never copied
// whole. The bytes are those of the source as it was opened: the size is
// taken then, and a source cut short meanwhile fails the read that finds it
// so, rather than faulting it (as a mapping of the file would). The source
// stays owned by the caller and open for as long as this device is read.
class TWindowedReadDevice : public QIODevice {
public:
    // The bytes a window holds unless a single read asks for more.
    static constexpr qint64 WindowBytes = qint64(256) * 1024;

    explicit TWindowedReadDevice(QIODevice &source);

    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

    // Makes the window hold the n bytes from the position at (n may be 0),
    // reading them from the source where they are not held yet; false when
    // the source has fewer. The window's bytes stay valid until the next
    // call.
    bool Cover(qint64 at, qint64 n);
    const char *WindowData() const { return window_.constData(); }
    qint64 WindowStart() const { return windowStart_; }
    qint64 WindowSize() const { return windowSize_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &source_;
    qint64 size_ = 0;
    QByteArray window_;
    qint64 windowStart_ = 0;
    qint64 windowSize_ = 0;
};

// Reads fields in little-endian order. Reading past the end, or a count the
// stream cannot hold, sets ok() to false and yields zeros from then on.
class TBinaryReader {
public:
    explicit TBinaryReader(QIODevice &device) : device_(device) {}
    // A held cursor is handed back to the device (see HoldCursor).
    ~TBinaryReader();
    TBinaryReader(const TBinaryReader &) = delete;
    TBinaryReader &operator=(const TBinaryReader &) = delete;

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    QIODevice &device() { return device_; }
    // Bytes between the current position and the end of the device.
    qint64 left() const { return held_ ? heldTotal_ - (heldBase_ + heldAt_) : deviceLeft(); }

    // Over a held cursor the small fields are read here, with no call: a
    // saved list of a million entries reads several million of them.
    uint8_t u8()
    {
        if (held_ && ok_ && heldAt_ < heldSize_)
            return uint8_t(held_[heldAt_++]);
        return uint8_t(readSmall(1));
    }
    int8_t i8() { return static_cast<int8_t>(u8()); }
    bool boolean() { return u8() != 0; }
    uint16_t u16() { return uint16_t(readSmall(2)); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32()
    {
        if (held_ && ok_ && heldSize_ - heldAt_ >= 4) {
            const auto *b = reinterpret_cast<const uint8_t *>(held_ + heldAt_);
            heldAt_ += 4;
            return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        }
        return uint32_t(readSmall(4));
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    int64_t i64() { return static_cast<int64_t>(u64()); }
    float f32();
    double f64();
    double extended();
    // n bytes; fails (and returns empty) when fewer are left.
    QByteArray bytes(qint64 n);
    // n UTF-16 code units; fails when fewer than 2n bytes are left.
    QString utf16(qint64 units);
    void skip(qint64 n);
    // Over a held cursor, moves past the next int32 when it is zero (the
    // count of an empty text, as most stored affixes are) and says so;
    // otherwise, and over any other device, reads nothing and answers false.
    bool TakeZeroCount()
    {
        if (!held_ || !ok_ || heldSize_ - heldAt_ < 4)
            return false;
        const char *at = held_ + heldAt_;
        if (at[0] != 0 || at[1] != 0 || at[2] != 0 || at[3] != 0)
            return false;
        heldAt_ += 4;
        return true;
    }
    // True when n more bytes can be read; otherwise fails the reader.
    bool need(qint64 n);
    // Over a held cursor, the next n bytes when all of them are at hand (in
    // the buffer, or in the window now held), without moving past them;
    // null otherwise. A record can so be looked at whole before it is read.
    const char *PeekHeld(qint64 n) const
    {
        return held_ && ok_ && n >= 0 && heldSize_ - heldAt_ >= n ? held_ + heldAt_ : nullptr;
    }
    // Moves past n bytes that PeekHeld has just shown.
    void SkipPeeked(qint64 n) { heldAt_ += n; }

    // Over a buffer in memory (a QBuffer read plainly) or a windowed device
    // the reader keeps a position of its own and reads fields straight from
    // the bytes, with no device call per field (over a window it moves the
    // window on when a field reaches past it); false, with nothing changed,
    // over any other device. While the cursor is held the device's own position lags:
    // SyncDevice moves the device to the cursor (so does the reader's end),
    // FollowDevice moves the cursor to the device. Code that reads the
    // device itself runs between the two.
    bool HoldCursor();
    void SyncDevice();
    void FollowDevice();

    // From now on every short text utf16 reads is cut from a block of code
    // units that the texts share (each holds the block through Qt's own
    // count, so a text outlives the reader and its copies stay valid): the
    // many words of a saved list then cost no heap block each. Each text
    // keeps its terminating zero, as a text of its own would.
    void ShareTextBlocks() { shareTexts_ = true; }

private:
    bool readRaw(void *data, qint64 n);
    qint64 deviceLeft() const;
    // A little-endian field of 1, 2 or 4 bytes read the general way.
    uint32_t readSmall(int n);
    // The next n bytes of a held cursor, moving past them; null (and the
    // reader failed) when fewer are left.
    const char *takeHeld(qint64 n);

    QIODevice &device_;
    bool ok_ = true;
    // The held cursor: the bytes held, their count and the position among
    // them; where in the stream the first of them stands, and the stream's
    // size. Over a QBuffer the bytes held are all of it; over a windowed
    // device, its window.
    const char *held_ = nullptr;
    qint64 heldSize_ = 0;
    qint64 heldAt_ = 0;
    qint64 heldBase_ = 0;
    qint64 heldTotal_ = 0;
    TWindowedReadDevice *window_ = nullptr;
    // Moves the window to the cursor's position holding at least n bytes;
    // false when the stream has fewer.
    bool moveWindow(qint64 n);
    // Takes the window's bytes as those held, the cursor at the position at.
    void adoptWindow(qint64 at);
    // The size of a device open only for reading, asked for once: a file
    // answers each size() with a system call, and a record read field by
    // field asks before every field.
    mutable qint64 readOnlySize_ = -1;
    // The block short texts are cut from (see ShareTextBlocks).
    bool shareTexts_ = false;
    std::optional<TSharedTextBlock> textBlock_;
    QString sharedText(const char *bytes, qint64 units);
};

// Ten-byte Extended <-> double. The conversion keeps every double exactly;
// Extended values outside double's range become +/- infinity.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);
