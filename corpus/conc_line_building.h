#pragma once
// Building one concordance line from a hit in a processed text buffer: the
// stretch of C characters cut round the hit and compacted, the positions of
// the words round the hit (span positions 0 to 101, 50 the hit), the tags
// inside the line and the line's tag context. Nothing here reads outside the
// buffer it is given or outside the line it builds.
//
// Also the byte at which a hit starts in its source file, for 8-bit, UTF-16
// and UTF-8 texts alike.

#include "core/TagHandlingGeneral.h"
#include "corpus/buffer_scanning.h"
#include "corpus/conc_sort_info.h"
#include "corpus/conc_tag_positions.h"
#include "corpus/concordance_entry.h"
#include "outside/code_pages.h"
#include "outside/mdef_section_starts.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Kinds of the tag positions the line builder makes beside tag-file tags.
constexpr int16_t KeptIgnoredTagNumber = 0x400;  // ignored-tag characters kept inside a hit
constexpr int16_t MarkerTagNumberBase = 0x800;   // + the marker's code

// What the cut is given: the buffer and the hit.
struct TLineCutRequest {
    const void *text = nullptr;          // UTF-16 units or bytes
    bool wide = true;
    const TScanKind *kinds = nullptr;    // one per character
    int32_t characters = 0;              // characters (and kinds) that may be read
    int32_t hit = 0;                     // index of the hit's first character
    int32_t exact_hit_len = 0;           // every character the hit spans
    int32_t line_characters = 0;         // C
    bool blank_ignored_tags = false;     // both ignore-tag markers are defined
};

// A cut line: C characters and C + 2 kinds (the last ones 0).
struct TConcordLineCut {
    bool wide = true;
    QString wideText;
    QByteArray narrowText;
    std::vector<TScanKind> kinds;
    int32_t midpoint = 0;   // the hit's first character in the line
    int32_t hit_end = 0;    // the character after the hit in the line
    int32_t pad = 0;        // spaces put before a hit near the text's start
    uint16_t blanks_in_hit = 0;

    TStoredWord Line() const { return wide ? TStoredWord::Wide(wideText) : TStoredWord::Ansi(narrowText); }
    int32_t Length() const { return int32_t(wide ? wideText.size() : narrowText.size()); }
};

// Cuts the line: half = C div 2 characters before the hit (spaces in front
// where the text starts later, kept as they are), the rest after it, stopping
// at the end of the buffer; ignored-tag runs outside the hit are dropped and
// those inside it kept as kind 0x400 (when asked); then the stretch is
// compacted (mark-up brackets shown, dropped characters removed, runs of
// spaces and controls made one space) and padded with spaces to C. False,
// with an empty line, for C below 1 or a hit outside the buffer.
bool CutConcordanceLine(const TLineCutRequest &request, TConcordLineCut &line);

// Span positions 0 to 101 round the node.
using TSpanPositions = std::array<TSortInfoRec, HighestSpan + 1>;

// The word positions of a cut line from spanLeft to spanRight (clamped to
// 0..45 and 55..101): every position left of 50 starts as the line start,
// every one from 50 on as the line end, with no length; each word found has
// its first character relative to the node, its length and as barrier the
// strongest break between it and the word at the next higher position. The
// node runs from the start of the word the hit begins in (from the hit itself
// when the search word holds a tag and the hit starts on one) to the end of
// the last word inside the hit.
TSpanPositions ComputeWordPositions(const TConcordLineCut &line, int spanLeft, int spanRight, bool sw_contains_a_tag);

// Positions 45 to 55 into the record's fixed array, those left of 45 (from 44
// down to spanLeft) into other_left_collocs and those right of 55 (56 up to
// spanRight) into other_right_collocs (empty for a side with none).
void StoreWordPositions(const TSpanPositions &positions, int spanLeft, int spanRight, TConcordEntryRec &d);

// Colours for tags that are not tag-file tags.
struct TTagColours {
    int32_t foreground = 0;
    int32_t background = 0xFFFFFF;
};

// The tag positions of a cut line: runs of kind 0x400 (tag 0x400), runs of a
// kept tag-file tag kind 0x800 + n (tag n) and markers of more than one
// character (tag 0x800 + the marker's code). Tags 1 to the number of
// tag-file tags take that tag's colours and set holdsTagFileTags; the others
// the default colours; the two colours of each are made to differ.
void CollectTagPositions(const TConcordLineCut &line, const std::vector<TextTagRec> &tagFileTags,
                         const TTagColours &defaults, TTagPositionsList &positions, bool &holdsTagFileTags);

struct TTagContext {
    QString text;
    int32_t distance = 0;  // from the hit: bytes to a section start, characters to a tag
    int32_t ptrpos = 0;    // where the last text appended begins
};

// The tag context of a line at byte bytePosition: the nearest section start
// at or before it; else, when the line holds tag-file tags, from the tags
// starting at or left of the midpoint, last to first, the first unique tag
// met (the distance is midpoint minus its start) and every on-tag, each
// appending its text from the line (an 8-bit line read in codePage); else
// empty with distance 0.
TTagContext ComputeTagContext(const TSectionStartsList *sectionStarts, int64_t bytePosition,
                              const TTagPositionsList &positions, const TConcordLineCut &line,
                              const std::vector<TextTagRec> &tagFileTags, bool holdsTagFileTags, uint32_t codePage);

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
