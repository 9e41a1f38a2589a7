#include "binary_stream.h"

#include <QBuffer>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <utility>

void TBinaryWriter::raw(const void *data, qint64 n)
{
    if (!ok_ || n <= 0)
        return;
    if (device_.write(static_cast<const char *>(data), n) != n)
        ok_ = false;
}

void TBinaryWriter::u16(uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    raw(b, 2);
}

void TBinaryWriter::u32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    raw(b, 4);
}

void TBinaryWriter::u64(uint64_t v)
{
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
}

void TBinaryWriter::f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
void TBinaryWriter::f64(double v) { u64(std::bit_cast<uint64_t>(v)); }

void TBinaryWriter::extended(double v)
{
    uint8_t b[10];
    DoubleToExtended(v, b);
    raw(b, 10);
}

void TBinaryWriter::utf16(const QString &s)
{
    // The units go to the device a block at a time, not in one call each.
    uint8_t block[512];
    size_t inBlock = 0;
    for (QChar c : s) {
        const char16_t unit = c.unicode();
        block[inBlock++] = uint8_t(unit);
        block[inBlock++] = uint8_t(unit >> 8);
        if (inBlock == sizeof block) {
            raw(block, qint64(inBlock));
            inBlock = 0;
        }
    }
    raw(block, qint64(inBlock));
}

void TBinaryWriter::zeros(qint64 n)
{
    static const char block[256] = {};
    while (ok_ && n > 0) {
        const qint64 chunk = n < 256 ? n : 256;
        raw(block, chunk);
        n -= chunk;
    }
}

namespace {

// A buffer in memory is read straight from its bytes: a saved list is read
// into one and then field by field, and a device read per field would cost
// more than the fields themselves. Only a QBuffer itself qualifies, not a
// class made from it, which may read otherwise.
const QBuffer *bufferInMemory(const QIODevice &device)
{
    return device.metaObject() == &QBuffer::staticMetaObject ? static_cast<const QBuffer *>(&device) : nullptr;
}

// A windowed device is read from its window the same way; again only the
// class itself.
TWindowedReadDevice *windowedDevice(QIODevice &device)
{
    return typeid(device) == typeid(TWindowedReadDevice) ? static_cast<TWindowedReadDevice *>(&device) : nullptr;
}

// A buffer whose reads are plain copies: open for reading, not in text
// mode, no transaction.
bool readsPlainly(const QIODevice &device)
{
    const QIODevice::OpenMode mode = device.openMode();
    return (mode & QIODevice::ReadOnly) && !(mode & QIODevice::Text) && !device.isTransactionStarted();
}

// The n bytes at the buffer's position, moving past them; null (with
// nothing moved) when fewer are left or the device cannot be read so.
const char *TakeFromMemory(QIODevice &device, qint64 n)
{
    if (!readsPlainly(device))
        return nullptr;
    if (TWindowedReadDevice *window = windowedDevice(device)) {
        const qint64 at = device.pos();
        if (!window->Cover(at, n) || !device.seek(at + n))
            return nullptr;
        return window->WindowData() + (at - window->WindowStart());
    }
    const QBuffer *buffer = bufferInMemory(device);
    if (!buffer)
        return nullptr;
    const qint64 at = device.pos();
    const QByteArray &bytes = buffer->data();
    if (at < 0 || n < 0 || n > bytes.size() - at || !device.seek(at + n))
        return nullptr;
    return bytes.constData() + at;
}

}  // namespace

TWindowedReadDevice::TWindowedReadDevice(QIODevice &source)
    : source_(source), size_(std::max<qint64>(source.size(), 0)), window_(WindowBytes, Qt::Uninitialized)
{
}

bool TWindowedReadDevice::Cover(qint64 at, qint64 n)
{
    if (at < 0 || n < 0 || n > size_ - at)
        return false;
    const qint64 windowEnd = windowStart_ + windowSize_;
    if (at >= windowStart_ && at + n <= windowEnd)
        return true;
    // The window starts again at the position, keeping the bytes from there
    // on that it already holds.
    const qint64 keep = at >= windowStart_ && at < windowEnd ? windowEnd - at : 0;
    const char *kept = window_.constData() + (at - windowStart_);
    const qint64 room = std::max(WindowBytes, n);
    if (window_.size() < room) {
        QByteArray larger(room, Qt::Uninitialized);
        if (keep > 0)
            std::memcpy(larger.data(), kept, size_t(keep));
        window_ = std::move(larger);
    } else if (keep > 0) {
        std::memmove(window_.data(), kept, size_t(keep));
    }
    windowStart_ = at;
    windowSize_ = keep;
    const qint64 wanted = std::min(qint64(window_.size()), size_ - at);
    while (windowSize_ < wanted) {
        const qint64 from = at + windowSize_;
        if (source_.pos() != from && !source_.seek(from))
            break;
        const qint64 got = source_.read(window_.data() + windowSize_, wanted - windowSize_);
        if (got <= 0)
            break;
        windowSize_ += got;
    }
    return windowSize_ >= n;
}

qint64 TWindowedReadDevice::readData(char *data, qint64 maxSize)
{
    const qint64 at = pos();
    const qint64 n = std::min(maxSize, size_ - at);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    // A read larger than the window goes straight into the caller's room.
    if (n > WindowBytes) {
        if (source_.pos() != at && !source_.seek(at))
            return -1;
        qint64 got = 0;
        while (got < n) {
            const qint64 part = source_.read(data + got, n - got);
            if (part <= 0)
                return -1;
            got += part;
        }
        return n;
    }
    if (!Cover(at, n))
        return -1;
    std::memcpy(data, window_.constData() + (at - windowStart_), size_t(n));
    return n;
}

TBinaryReader::~TBinaryReader()
{
    SyncDevice();
}

bool TBinaryReader::HoldCursor()
{
    if (held_)
        return true;
    if (!readsPlainly(device_))
        return false;
    const qint64 at = device_.pos();
    if (TWindowedReadDevice *window = windowedDevice(device_)) {
        if (!window->Cover(at, 0))
            return false;
        window_ = window;
        heldTotal_ = window->size();
        adoptWindow(at);
        return true;
    }
    const QBuffer *buffer = bufferInMemory(device_);
    if (!buffer)
        return false;
    const QByteArray &bytes = buffer->data();
    if (at < 0 || at > bytes.size())
        return false;
    held_ = bytes.constData();
    heldSize_ = bytes.size();
    heldTotal_ = heldSize_;
    heldBase_ = 0;
    heldAt_ = at;
    return true;
}

void TBinaryReader::adoptWindow(qint64 at)
{
    held_ = window_->WindowData();
    heldBase_ = window_->WindowStart();
    heldSize_ = window_->WindowSize();
    heldAt_ = at - heldBase_;
}

bool TBinaryReader::moveWindow(qint64 n)
{
    const qint64 at = heldBase_ + heldAt_;
    if (!window_ || !window_->Cover(at, n))
        return false;
    adoptWindow(at);
    return true;
}

void TBinaryReader::SyncDevice()
{
    if (held_ && device_.pos() != heldBase_ + heldAt_ && !device_.seek(heldBase_ + heldAt_))
        ok_ = false;
}

void TBinaryReader::FollowDevice()
{
    if (!held_)
        return;
    const qint64 at = device_.pos();
    if (!window_) {
        heldAt_ = at;
        return;
    }
    // The device's own reads may have moved or grown its window.
    if (window_->Cover(at, 0)) {
        adoptWindow(at);
    } else {
        held_ = window_->WindowData();
        heldBase_ = at;
        heldSize_ = 0;
        heldAt_ = 0;
    }
}

const char *TBinaryReader::takeHeld(qint64 n)
{
    if (!ok_ || n < 0 || (n > heldSize_ - heldAt_ && !moveWindow(n))) {
        ok_ = false;
        return nullptr;
    }
    const char *from = held_ + heldAt_;
    heldAt_ += n;
    return from;
}

qint64 TBinaryReader::deviceLeft() const
{
    if (const QBuffer *buffer = bufferInMemory(device_))
        return buffer->data().size() - device_.pos();
    if (device_.isSequential())
        return device_.bytesAvailable();
    if (device_.isWritable())
        return device_.size() - device_.pos();
    if (readOnlySize_ < 0)
        readOnlySize_ = device_.size();
    return readOnlySize_ - device_.pos();
}

bool TBinaryReader::need(qint64 n)
{
    if (!ok_ || n < 0 || n > left()) {
        ok_ = false;
        return false;
    }
    return true;
}

bool TBinaryReader::readRaw(void *data, qint64 n)
{
    if (held_) {
        const char *from = takeHeld(n);
        if (from)
            std::memcpy(data, from, size_t(n));
        else
            std::memset(data, 0, size_t(n > 0 ? n : 0));
        return from != nullptr;
    }
    if (ok_) {
        if (const char *from = TakeFromMemory(device_, n)) {
            std::memcpy(data, from, size_t(n));
            return true;
        }
    }
    if (!need(n)) {
        std::memset(data, 0, size_t(n > 0 ? n : 0));
        return false;
    }
    if (device_.read(static_cast<char *>(data), n) != n) {
        ok_ = false;
        std::memset(data, 0, size_t(n));
        return false;
    }
    return true;
}

uint32_t TBinaryReader::readSmall(int n)
{
    uint8_t b[4] = {};
    readRaw(b, n);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint64_t TBinaryReader::u64()
{
    const uint64_t lo = u32();
    const uint64_t hi = u32();
    return lo | (hi << 32);
}

float TBinaryReader::f32() { return std::bit_cast<float>(u32()); }
double TBinaryReader::f64() { return std::bit_cast<double>(u64()); }

double TBinaryReader::extended()
{
    uint8_t b[10];
    readRaw(b, 10);
    return ExtendedToDouble(b);
}

QByteArray TBinaryReader::bytes(qint64 n)
{
    if (held_) {
        const char *from = takeHeld(n);
        return from && n > 0 ? QByteArray(from, n) : QByteArray();
    }
    if (ok_ && n > 0) {
        if (const char *from = TakeFromMemory(device_, n))
            return QByteArray(from, n);
    }
    if (!need(n))
        return {};
    QByteArray out = device_.read(n);
    if (out.size() != n) {
        ok_ = false;
        return {};
    }
    return out;
}

namespace {

QString Utf16FromLittleEndian(const char *bytes, qint64 units)
{
    // An empty text, not null, and without an allocation of its own.
    if (units <= 0)
        return QString(0, Qt::Uninitialized);
    QString out(units, Qt::Uninitialized);
    const auto *from = reinterpret_cast<const uint8_t *>(bytes);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, bytes, size_t(units) * 2);
        return out;
    }
    for (qint64 i = 0; i < units; ++i)
        to[i] = char16_t(from[2 * i] | (from[2 * i + 1] << 8));
    return out;
}

// Texts up to this many code units are cut from a shared block; longer
// ones get their own.
constexpr qint64 LongestSharedText = 64;
// The code units of one shared block: a few thousand words.
constexpr qsizetype TextBlockUnits = 16384;

// Every text cut from a block takes at least two of its units (one and the
// zero), so a block gives out at most this many texts.
constexpr int TextsOfABlock = int(TextBlockUnits / 2);

}  // namespace

QString TBinaryReader::sharedText(const char *bytes, qint64 units)
{
    char16_t *to = textBlock_ ? textBlock_->Reserve(units) : nullptr;
    if (!to) {
        textBlock_.emplace(QString(TextBlockUnits, Qt::Uninitialized), 0, size_t(TextsOfABlock));
        to = textBlock_->Reserve(units);
        if (!to)
            return Utf16FromLittleEndian(bytes, units);
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, bytes, size_t(units) * 2);
    } else {
        const auto *from = reinterpret_cast<const uint8_t *>(bytes);
        for (qint64 i = 0; i < units; ++i)
            to[i] = char16_t(from[2 * i] | (from[2 * i + 1] << 8));
    }
    return textBlock_->Adopt(to, units);
}

QString TBinaryReader::utf16(qint64 units)
{
    if (held_) {
        if (units < 0)
            return {};
        if (units > left() / 2) {
            ok_ = false;
            return {};
        }
        const char *from = takeHeld(units * 2);
        if (!from)
            return QString();
        if (shareTexts_ && units > 0 && units <= LongestSharedText)
            return sharedText(from, units);
        return Utf16FromLittleEndian(from, units);
    }
    // The units are made straight from the buffer's bytes, with no copy of
    // the bytes in between.
    if (ok_ && units > 0 && units <= std::numeric_limits<qint64>::max() / 2) {
        if (const char *from = TakeFromMemory(device_, units * 2))
            return Utf16FromLittleEndian(from, units);
    }
    if (units < 0 || !need(units * 2))
        return {};
    const QByteArray raw = bytes(units * 2);
    if (!ok_)
        return QString();
    return Utf16FromLittleEndian(raw.constData(), units);
}

void TBinaryReader::skip(qint64 n)
{
    if (held_) {
        // Past the window the cursor moves without reading what it skips.
        if (window_ && ok_ && n > heldSize_ - heldAt_ && n <= left()) {
            held_ = window_->WindowData();
            heldBase_ += heldAt_ + n;
            heldSize_ = 0;
            heldAt_ = 0;
            return;
        }
        takeHeld(n);
        return;
    }
    if (!need(n))
        return;
    if (device_.isSequential()) {
        if (device_.skip(n) != n)
            ok_ = false;
    } else if (!device_.seek(device_.pos() + n)) {
        ok_ = false;
    }
}

void DoubleToExtended(double value, uint8_t out[10])
{
    std::memset(out, 0, 10);
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = bits >> 63;
    const int exp = int((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    uint16_t outExp = 0;
    uint64_t mantissa = 0;
    if (exp == 0 && frac == 0) {
        // zero keeps its sign
    } else if (exp == 0x7FF) {
        outExp = 0x7FFF;
        mantissa = (uint64_t(1) << 63) | (frac << 11);
    } else if (exp == 0) {
        // Subnormal double: normalise it, Extended has range to spare.
        int shift = 0;
        while (!(frac & (uint64_t(1) << 52))) {
            frac <<= 1;
            ++shift;
        }
        outExp = uint16_t(1 - 1023 - shift + 16383);
        mantissa = frac << 11;
    } else {
        outExp = uint16_t(exp - 1023 + 16383);
        mantissa = (uint64_t(1) << 63) | (frac << 11);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(mantissa >> (8 * i));
    const uint16_t signExp = uint16_t(outExp | (negative ? 0x8000 : 0));
    out[8] = uint8_t(signExp);
    out[9] = uint8_t(signExp >> 8);
}

double ExtendedToDouble(const uint8_t in[10])
{
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= uint64_t(in[i]) << (8 * i);
    const uint16_t signExp = uint16_t(in[8] | (in[9] << 8));
    const bool negative = signExp & 0x8000;
    const int exp = signExp & 0x7FFF;
    double result;
    if (exp == 0x7FFF) {
        result = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN()
                                 : std::numeric_limits<double>::infinity();
    } else if (mantissa == 0) {
        result = 0.0;
    } else {
        result = std::ldexp(double(mantissa), exp - 16383 - 63);
    }
    return negative ? -result : result;
}
