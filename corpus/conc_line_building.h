#pragma once
// Building one concordance line from a hit in a processed text buffer: the
// stretch of C characters cut round the hit and compacted, the positions of
// the words round the hit (span positions 0 to 101, 50 the hit), the tags
// inside the line and the line's tag context. Nothing here reads outside the
// buffer it is given or outside the line it builds.
//
// The byte at which a hit starts in its source file, for 8-bit, UTF-16 and
// UTF-8 texts alike, is core/buffer_byte_positions.h's.

#include "core/TagHandlingGeneral.h"
#include "core/buffer_byte_positions.h"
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

