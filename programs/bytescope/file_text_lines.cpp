/*
 * Splits a file into lines with one streaming pass, then answers requests by reading small
 * stretches of it again. Build has to run first: it settles the mark and unit size, then
 * TLineStartScan fills count_ and index_ in place and judges unmarked text as UTF-8. LineStart
 * walks forward with ScanLine from an indexed start or the cursor, Line decodes from there, and
 * LineOfByteOffset searches the index the other way. TLineStartScan and ScanLine must agree on
 * what ends a line, or line numbers and offsets drift apart.
 */
#include "programs/bytescope/file_text_lines.h"

#include "outside/code_pages.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"

#include <algorithm>
#include <cstring>

namespace {

// Checks UTF-8 as it streams past: a well-formed sequence, no overlong forms,
// no surrogates, nothing above U+10FFFF.
class TUtf8Checker {
public:
    // low_ and high_ bound the next continuation byte and left_ counts those still due. For E2 82
    // AC, E2 expects two, 82 leaves one and AC none. The first bad byte settles the result for
    // good.
    void Feed(uint8_t b)
    {
        if (!valid_)
            return;
        if (left_ == 0) {
            if (b < 0x80)
                return;
            ascii_ = false;
            if (b >= 0xC2 && b <= 0xDF) {
                Expect(1, 0x80, 0xBF);
            } else if (b >= 0xE0 && b <= 0xEF) {
                // The second byte carries the special cases: after E0 a value below A0 would be an
                // overlong form, and after ED one above 9F would be a surrogate.
                Expect(2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
            } else if (b >= 0xF0 && b <= 0xF4) {
                // After F0 a second byte below 90 would be overlong; after F4 one above 8F would
                // pass U+10FFFF.
                Expect(3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
            } else {
                valid_ = false;
            }
            return;
        }
        if (b < low_ || b > high_) {
            valid_ = false;
            return;
        }
        low_ = 0x80;
        high_ = 0xBF;
        --left_;
    }
    // A sequence cut short by the end of the input leaves left_ above 0 and fails here.
    bool WellFormedNonAscii() const { return valid_ && left_ == 0 && !ascii_; }

private:
    void Expect(int count, uint8_t low, uint8_t high)
    {
        left_ = count;
        low_ = low;
        high_ = high;
    }
    int left_ = 0;
    uint8_t low_ = 0x80;
    uint8_t high_ = 0xBF;
    bool valid_ = true;
    bool ascii_ = true;
};

}  // namespace

int TFileTextLines::Unit(int64_t offset) const
{
    if (!IsUtf16())
        return source_->Byte(offset);
    const int a = source_->Byte(offset);
    const int b = source_->Byte(offset + 1);
    if (a < 0 || b < 0)
        return -1;
    return encoding_ == TTextEncoding::Utf16LE ? (a | (b << 8)) : ((a << 8) | b);
}

namespace {

// The line starts of one pass over a text's code units: a line starts after
// LF, after CR LF and after a CR alone; every kIndexStride-th start goes
// into the index. An unmarked text is looked through for UTF-8 on the way.
class TLineStartScan {
public:
    TLineStartScan(int32_t &count, std::vector<int64_t> &index, TTextEncoding encoding, int unit, bool guessUtf8)
        : count_(count), index_(index), encoding_(encoding), unit_(unit), guessUtf8_(guessUtf8)
    {
    }

    void record(int64_t start)
    {
        if (count_ % TFileTextLines::kIndexStride == 0)
            index_.push_back(start);
        ++count_;
        lastStart_ = start;
    }

    // The whole units of a block read from byte pos.
    void scan(const uint8_t *bytes, int64_t whole, int64_t pos)
    {
        // whole must be a multiple of unit_, or the last 16-bit unit would read past the block.
        for (int64_t i = 0; i < whole; i += unit_) {
            int value = bytes[i];
            if (unit_ == 2)
                value = encoding_ == TTextEncoding::Utf16LE ? (bytes[i] | (bytes[i + 1] << 8))
                                                            : ((bytes[i] << 8) | bytes[i + 1]);
            else if (guessUtf8_)
                checker_.Feed(uint8_t(value));
            const int64_t here = pos + i;
            // A CR is settled by the unit after it, which may be in the next block, so the flag
            // outlives the call. After a lone CR the present unit is still examined: CR CR LF at
            // offset 1 records starts at 2 and 4.
            if (pendingCR_) {
                pendingCR_ = false;
                if (value == 0x0A) {
                    record(here + unit_);
                    continue;
                }
                record(here);
            }
            if (value == 0x0A)
                record(here + unit_);
            else if (value == 0x0D)
                pendingCR_ = true;
        }
    }

    // The pass ended at pos: a CR just before it ends a line; a line end at
    // the text's end starts no further line.
    void finish(int64_t pos, int64_t end)
    {
        if (pendingCR_)
            record(pos);
        // For "a" and LF, starts 0 and 2 were recorded and the text ends at 2, so the second is
        // taken back. Its index entry goes too, if it had one.
        if (count_ > 0 && lastStart_ >= end) {
            if ((count_ - 1) % TFileTextLines::kIndexStride == 0)
                index_.pop_back();
            --count_;
        }
    }

    bool looksLikeUtf8() const { return guessUtf8_ && checker_.WellFormedNonAscii(); }

private:
    int32_t &count_;
    std::vector<int64_t> &index_;
    TTextEncoding encoding_;
    int unit_;
    bool guessUtf8_;
    TUtf8Checker checker_;
    bool pendingCR_ = false;
    int64_t lastStart_ = -1;
};

}  // namespace

void TFileTextLines::DetectByteOrderMark()
{
    const int b0 = source_->Byte(0), b1 = source_->Byte(1), b2 = source_->Byte(2);
    encoding_ = TTextEncoding::Ansi1252;
    markSize_ = 0;
    if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF) {
        encoding_ = TTextEncoding::Utf8;
        markSize_ = 3;
    } else if (b0 == 0xFF && b1 == 0xFE) {
        encoding_ = TTextEncoding::Utf16LE;
        markSize_ = 2;
    } else if (b0 == 0xFE && b1 == 0xFF) {
        encoding_ = TTextEncoding::Utf16BE;
        markSize_ = 2;
    }
}

bool TFileTextLines::Build(const std::function<void(int)> &progress)
{
    count_ = 0;
    index_.clear();
    // The cursor holds an offset from the previous pass, which need not be a line start in this
    // one.
    cursorLine_ = -1;
    const int64_t size = source_->Size();
    end_ = size;
    DetectByteOrderMark();
    const int unit = UnitSize();
    TLineStartScan lines(count_, index_, encoding_, unit, markSize_ == 0);
    // A file with nothing after its mark has no lines at all.
    if (markSize_ < end_)
        lines.record(markSize_);

    QByteArray block(int(TByteSource::kBlockSize), Qt::Uninitialized);
    bool stopped = false;
    int64_t pos = markSize_;
    while (pos + unit <= end_) {
        const int64_t got = source_->Read(pos, block.data(), std::min<int64_t>(block.size(), end_ - pos));
        if (got < unit)
            break;
        // Half a unit at the end of a read is left out, and since pos moves by whole, the next
        // read begins with it.
        const int64_t whole = got - got % unit;
        lines.scan(reinterpret_cast<const uint8_t *>(block.constData()), whole, pos);
        pos += whole;
        if (progress && size > 0)
            progress(int(pos * 100 / size));
        // Yielding first lets a Stop handled during it take effect before another block is read.
        MyYieldProcess();
        // The reading is the window's: the process's Stop ends it.
        if (ProcessRunContext().panic_mode.load() != StopLevelGoOn) {
            stopped = true;
            break;
        }
        // pos has already moved on, so pos - whole is where this read began. The last block of a
        // file may be short of the buffer, but not of what was asked for.
        if (whole < int64_t(block.size()) && got < std::min<int64_t>(block.size(), end_ - (pos - whole)))
            break;  // the file shrank while being read
    }
    lines.finish(pos, end_);
    // Set after the pass without harm to the index: UTF-8 and code page 1252 both have one-byte
    // units and the same line ends.
    if (lines.looksLikeUtf8())
        encoding_ = TTextEncoding::Utf8;
    return !stopped;
}

void TFileTextLines::ScanLine(int64_t start, int64_t *contentEnd, int64_t *nextStart) const
{
    const int unit = UnitSize();
    int64_t pos = start;
    // Reads start small for ordinary lines and double up to kBlockSize, so a very long line does
    // not take thousands of reads.
    int64_t chunk = 512;
    QByteArray buffer;
    while (pos + unit <= end_) {
        buffer.resize(chunk);
        const int64_t got = source_->Read(pos, buffer.data(), std::min<int64_t>(chunk, end_ - pos));
        const int64_t whole = got - got % unit;
        if (whole <= 0)
            break;
        const auto *bytes = reinterpret_cast<const uint8_t *>(buffer.constData());
        for (int64_t i = 0; i < whole; i += unit) {
            int value = bytes[i];
            if (unit == 2)
                value = encoding_ == TTextEncoding::Utf16LE ? (bytes[i] | (bytes[i + 1] << 8)) : ((bytes[i] << 8) | bytes[i + 1]);
            if (value == 0x0A || value == 0x0D) {
                *contentEnd = pos + i;
                int64_t next = pos + i + unit;
                // The LF may lie beyond the buffer, so it is fetched by offset.
                if (value == 0x0D && Unit(next) == 0x0A)
                    next += unit;
                *nextStart = next;
                return;
            }
        }
        pos += whole;
        if (whole < chunk)
            break;
        chunk = std::min<int64_t>(chunk * 2, TByteSource::kBlockSize);
    }
    *contentEnd = end_;
    *nextStart = end_;
}

int64_t TFileTextLines::LineStart(int32_t index) const
{
    if (index < 0 || index >= count_)
        return -1;
    int32_t line = index - index % kIndexStride;
    int64_t start = index_[size_t(index / kIndexStride)];
    if (cursorLine_ >= 0 && cursorLine_ <= index && cursorLine_ > line) {
        line = cursorLine_;
        start = cursorStart_;
    }
    while (line < index) {
        int64_t contentEnd = 0;
        ScanLine(start, &contentEnd, &start);
        ++line;
    }
    cursorLine_ = line;
    cursorStart_ = start;
    return start;
}

QString TFileTextLines::Decode(const QByteArray &bytes) const
{
    switch (encoding_) {
    case TTextEncoding::Ansi1252: return MultiByteToWideChar(1252, 0, bytes);
    case TTextEncoding::Utf8: return QString::fromUtf8(bytes);
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: break;
    }
    const bool le = encoding_ == TTextEncoding::Utf16LE;
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.constData());
    const qsizetype units = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i)
        text += QChar(char16_t(le ? (b[2 * i] | (b[2 * i + 1] << 8)) : ((b[2 * i] << 8) | b[2 * i + 1])));
    if (bytes.size() % 2)
        text += QChar(0xFFFD);
    // Unpaired surrogates cannot be shown: each becomes a replacement character.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A proper pair is stepped over whole, so its low half is not taken for an unpaired one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            text[i] = QChar(0xFFFD);
    }
    return text;
}

QString TFileTextLines::Line(int32_t index) const
{
    const int64_t start = LineStart(index);
    if (start < 0)
        return QString();
    int64_t contentEnd = 0, next = 0;
    ScanLine(start, &contentEnd, &next);
    int64_t length = std::min(contentEnd - start, kMaxShownLineBytes);
    if (IsUtf16() && contentEnd == end_ && length < kMaxShownLineBytes)
        length = end_ - start;  // an odd last byte shows as a replacement character
    QByteArray bytes(int(std::max<int64_t>(length, 0)), Qt::Uninitialized);
    // The buffer starts uninitialised, so it is cut to the bytes actually read before decoding.
    bytes.resize(int(source_->Read(start, bytes.data(), length)));
    return Decode(bytes);
}

int64_t TFileTextLines::ByteOffsetOfCharacter(int32_t line, int32_t character) const
{
    const int64_t start = LineStart(line);
    if (start < 0)
        return -1;
    switch (encoding_) {
    case TTextEncoding::Ansi1252: return start + character;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE: return start + 2 * int64_t(character);
    case TTextEncoding::Utf8: break;
    }
    // UTF-8 characters vary in size, so the text before the character is encoded again and
    // measured: character 2 of "aéb" lies 3 bytes in.
    return start + Line(line).left(character).toUtf8().size();
}

int32_t TFileTextLines::LineOfByteOffset(int64_t offset) const
{
    if (count_ == 0 || offset < 0)
        return -1;
    if (offset < markSize_)
        return 0;
    const auto after = std::upper_bound(index_.begin(), index_.end(), offset);
    const size_t block = size_t(std::max<ptrdiff_t>(0, (after - index_.begin()) - 1));
    int32_t line = int32_t(block) * kIndexStride;
    int64_t start = index_[block];
    while (line < count_ - 1) {
        int64_t contentEnd = 0, next = 0;
        ScanLine(start, &contentEnd, &next);
        // The bytes of a line end belong to the line they close. An offset past the end of the
        // text gives the last line, where the loop stops.
        if (next > offset)
            break;
        start = next;
        ++line;
    }
    return line;
}
