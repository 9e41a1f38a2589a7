#pragma once
// The decoded text of a file as lines, read on demand. One pass over the
// file finds the encoding (byte-order mark; without one well-formed UTF-8
// that is not plain ASCII is UTF-8, anything else code page 1252) and keeps
// a sparse index: the byte offset of every 256th line start. A line is then
// found by reading forward from the nearest indexed start, and decoded;
// only its first kMaxShownLineBytes bytes are decoded, so a line of many
// megabytes costs no more than what a cell can show.

#include "programs/bytescope/byte_source.h"
#include "programs/bytescope/textstringgridU.h"

#include <functional>
#include <memory>

enum class TTextEncoding { Ansi1252, Utf8, Utf16LE, Utf16BE };

class TFileTextLines : public TLineSource {
public:
    static constexpr int32_t kIndexStride = 256;
    static constexpr int64_t kMaxShownLineBytes = 256 * 1024;

    explicit TFileTextLines(std::shared_ptr<TByteSource> source) : source_(std::move(source)) {}

    // The pass over the file's code units: finds the encoding and the line
    // starts. `progress` gets percent done; the pass yields to the message
    // loop and ends early (false) when the suite's stop flag is set.
    bool Build(const std::function<void(int)> &progress = {});

    TTextEncoding Encoding() const { return encoding_; }
    bool IsUtf16() const { return encoding_ == TTextEncoding::Utf16LE || encoding_ == TTextEncoding::Utf16BE; }
    int64_t MarkSize() const { return markSize_; }

    int32_t Count() const override { return count_; }
    QString Line(int32_t index) const override;
    int64_t LineStart(int32_t index) const;
    int64_t ByteOffsetOfCharacter(int32_t line, int32_t character) const override;
    int32_t LineOfByteOffset(int64_t offset) const override;

private:
    int UnitSize() const { return IsUtf16() ? 2 : 1; }
    // The encoding and mark size a byte-order mark gives (none: 8-bit).
    void DetectByteOrderMark();
    // The unit at `offset` (-1 past the end of the file).
    int Unit(int64_t offset) const;
    // From a line start: where its content ends and where the next line
    // starts (the end of the file's bytes when none follows).
    void ScanLine(int64_t start, int64_t *contentEnd, int64_t *nextStart) const;
    QString Decode(const QByteArray &bytes) const;

    std::shared_ptr<TByteSource> source_;
    TTextEncoding encoding_ = TTextEncoding::Ansi1252;
    int64_t markSize_ = 0;
    int64_t end_ = 0;  // the end of the whole units of the text
    int32_t count_ = 0;
    std::vector<int64_t> index_;
    mutable int32_t cursorLine_ = -1;
    mutable int64_t cursorStart_ = 0;
};
