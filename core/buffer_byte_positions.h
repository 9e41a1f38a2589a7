#pragma once
// The byte of its file at which a character of a processed text buffer
// lies, for 8-bit, UTF-16 and UTF-8 texts alike: a hit's, a word's, a
// section tag's.

#include "outside/code_pages.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// How the characters of a buffer map back onto the bytes of its file.
enum class TBufferSource : uint8_t {
    SingleByte,  // one byte per character
    Utf16,       // two bytes per unit
    Utf8,        // the buffer was decoded from UTF-8
};

// The byte of the file at which character `index` of a buffer begins, the
// buffer's first character lying at byte `firstByte`. For a UTF-8 source the
// bytes of the characters before it are counted as UTF-8 encodes them; a
// cursor makes hits met in increasing order cost only the characters between
// them.
class THitBytePositions {
public:
    THitBytePositions() = default;
    // The text is read, not copied: it must outlive the positions' use.
    THitBytePositions(QStringView text, TBufferSource source, int64_t firstByte)
        : text_(text), source_(source), firstByte_(firstByte)
    {
    }
    THitBytePositions(const QString *text, TBufferSource source, int64_t firstByte)
        : THitBytePositions(text ? QStringView(*text) : QStringView(), source, firstByte)
    {
    }
    int64_t ByteOf(int32_t index);
    // The first of the buffer's `count` characters that begins at or after
    // byte `byte` of the file (count when none does): the character a
    // position kept as a byte of the file stands for.
    int32_t IndexOfByte(int64_t byte, int32_t count);

    // The UTF-8 bytes of the whole text, counted once with marks every few
    // thousand units (never between the two units of a pair), from which the
    // positions of a UTF-8 source then count only the units past the mark
    // before each hit, however far the hits lie from one another.
    int64_t MarkUtf8Bytes();
    // Takes marks made elsewhere for this text instead (each place's bytes
    // as Utf8BytesOf counts the units before it, in increasing order, never
    // between the two units of a pair), such as the decoding made.
    void UseUtf8Marks(const std::vector<TUtf8Mark> &marks) { marks_ = marks; }
    // The places of a UTF-8 source whose units a step rewrote in place, in
    // increasing order: their bytes are the file's, not the new units'.
    // Given before MarkUtf8Bytes, whose marks then count them too.
    void UseUtf8Rewrites(const std::vector<TUtf8Rewrite> &rewrites);

private:
    using TMark = TUtf8Mark;
    // The extra bytes of the rewritten places before index.
    int64_t RewrittenBytesBefore(int32_t index) const;
    QStringView text_;
    TBufferSource source_ = TBufferSource::SingleByte;
    int64_t firstByte_ = 0;
    int32_t cursorIndex_ = 0;
    int64_t cursorBytes_ = 0;
    std::vector<TMark> marks_;
    std::vector<int32_t> rewriteIndex_;      // the rewritten places
    std::vector<int64_t> rewriteBytesBefore_; // the extra bytes of the places before each
};

class TBufferProcessor;
// How a processor's chunk maps onto its file's bytes: by the text's encoding,
// never by comparing lengths.
TBufferSource BufferSourceOf(const TBufferProcessor &processor);
// Where the characters of a processor's chunk lie in its file, counting the
// places whose units a step rewrote in a UTF-8 text as the bytes the file
// holds there. The positions read the chunk's text in place: they hold until
// the processor reads its next chunk.
THitBytePositions BytePositionsOf(const TBufferProcessor &processor);

// The bytes UTF-8 takes for the UTF-16 units [from, to) of text (a lone
// surrogate as the three bytes of its replacement). A pair counts its four
// bytes at its high unit, so a count that stops between the two units and
// one that goes on from there add up to the pair's bytes once.
int64_t Utf8BytesOf(QStringView text, qsizetype from, qsizetype to);
// Whether Utf8BytesOf counts with the widest vector steps of the machine (on
// there by default); the narrower steps give the same counts. Gives the
// setting before; wide steps stay off on a machine without them.
bool SetUtf8BytesOfWideSteps(bool wanted);
