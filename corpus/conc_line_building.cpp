/*
 * Turns a hit in a text into a concordance line of fixed length and works out what lies where in
 * it. CutConcordanceLine comes first: it centres the hit, pads and compacts the text, and leaves a
 * kind for each character. ComputeWordPositions walks those kinds outwards from the node, and
 * StoreWordPositions files the result in the entry's record. CollectTagPositions finds the tags in
 * the same kinds; its list and flag then feed ComputeTagContext. Positions of words are relative
 * to the midpoint, while those of tags count from the line's start.
 */
#include "corpus/conc_line_building.h"

#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/colour_routines.h"

#include <algorithm>
#include <cstring>
#include <limits>


namespace {

// Takes 64 bits so that a large value is limited and does not wrap: 40000 becomes 32767.
int16_t Clamp16(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The characters of the line [from, from + length) as UTF-16.
// A stretch of the line as UTF-16; an 8-bit line's bytes are read in its
// code page.
QString LineText(const TConcordLineCut &line, int from, int length, uint32_t codePage)
{
    // Both values are forced into the line, so a stretch that is partly or wholly outside gives a
    // shorter or empty string.
    const int size = line.Length();
    from = std::clamp(from, 0, size);
    length = std::clamp(length, 0, size - from);
    if (line.wide)
        return line.wideText.mid(from, length);
    return MultiByteToWideChar(codePage, 0, line.narrowText.mid(from, length));
}

// The working room of a cut, kept by each thread from line to line: a run
// cuts thousands of lines of one length, each needing the same few blocks.
struct TLineCutRoom {
    // These blocks are refilled with assign, which keeps their capacity, so later lines of the
    // same length need no new memory. Their contents mean nothing between calls.
    std::vector<char> source;
    std::vector<char> target;
    std::vector<TScanKind> sourceKinds;
};

thread_local TLineCutRoom LineCutRoom;

}  // namespace

bool CutConcordanceLine(const TLineCutRequest &request, TConcordLineCut &line)
{
    // Reset before the checks, so a refused request leaves an empty line and not the previous one.
    line = TConcordLineCut();
    line.wide = request.wide;
    const int32_t C = request.line_characters;
    if (C < 1 || !request.text || !request.kinds || request.hit < 0 || request.hit >= request.characters)
        return false;
    const int wide = request.wide ? 1 : 0;
    const int unit = request.wide ? 2 : 1;

    const int32_t half = C / 2;
    int32_t start = request.hit - half;
    int32_t pad = 0;
    // A hit near the start of the text has too little before it, and the shortfall becomes
    // padding. With C = 80 and hit = 10, start is -30, so pad = 30, body = 50 and h = 10, which
    // still puts the hit at column 40 before compaction.
    if (start < 0) {
        pad = -start;
        start = 0;
    }
    const int32_t body = C - pad;
    const int32_t n = std::max(0, std::min(body, request.characters - start));
    const int32_t h = request.hit - start;
    // The checks above guarantee n > h, so the upper bound is at least 1. A hit that runs past the
    // stretch is cut at its end.
    const int32_t exact = std::clamp(request.exact_hit_len, 0, n - h);

    // The stretch and its kinds, with room for the scanners' two zero kinds.
    TLineCutRoom &room = LineCutRoom;
    std::vector<char> &source = room.source;
    std::vector<TScanKind> &sourceKinds = room.sourceKinds;
    source.assign(size_t(n + 2) * size_t(unit), '\0');
    sourceKinds.assign(size_t(n) + 2, 0);
    CopyTextAndKinds(request.kinds + start, sourceKinds.data(),
                     static_cast<const char *>(request.text) + qsizetype(start) * unit, source.data(), n, wide);
    // Has to come before compaction, and works on the room's copies, so the caller's text and
    // kinds stay unchanged.
    if (request.blank_ignored_tags)
        FillCodeRunsOutsideSpan(h, source.data(), sourceKinds.data(), KIND_LEAVE_ALONE, ScanDropped, exact, n, wide);

    // The line: the pad as spaces, then the compacted stretch; what the
    // stretch does not fill stays spaces of kind 0 (no text).
    std::vector<char> &target = room.target;
    target.assign(size_t(C + 1) * size_t(unit), '\0');
    for (int32_t i = 0; i < C; ++i) {
        if (request.wide) {
            // Copied bytewise because the target is a char buffer that holds 16-bit units.
            const uint16_t space = ' ';
            std::memcpy(target.data() + 2 * i, &space, 2);
        } else {
            target[i] = ' ';
        }
    }
    line.kinds.assign(size_t(C) + 2, 0);
    for (int32_t i = 0; i < pad; ++i)
        line.kinds[size_t(i)] = ScanSpace;
    uint16_t blanks = 0;
    // Where the character after the hit went, from the same pass.
    int after = -1;
    // Compaction can move characters, so the hit's new place is taken from this pass, not from h.
    // A hit of length 0 is treated as one character here, and -1 is passed for the following
    // character when the hit reaches the end of the stretch.
    const int first = CompactConcordanceText(h, h + std::max(exact, 1), source.data(),
                                             target.data() + qsizetype(pad) * unit, blanks, sourceKinds.data(),
                                             sourceKinds.data() + n, line.kinds.data() + pad, body, wide, body,
                                             h + exact < n ? h + exact : -1, after);
    line.pad = pad;
    line.blanks_in_hit = blanks;
    line.midpoint = pad + std::max(first, 0);
    // Without a character after the hit to follow, the end is worked out from the hit's length and
    // held inside the line.
    line.hit_end = after >= 0 ? pad + after : std::min(C, line.midpoint + exact);
    if (request.wide)
        line.wideText = QString(reinterpret_cast<const QChar *>(target.data()), C);
    else
        line.narrowText = QByteArray(target.data(), C);
    return true;
}

namespace {

// The first character of the node: that of the word the hit begins in.
int firstOfNode(const TScanKind *k, int mid, bool sw_contains_a_tag)
{
    // Returning at 0 also keeps the backward count below from reading before the array.
    if ((sw_contains_a_tag && IsTagKind(k[mid])) || mid == 0)
        return mid;
    int remaining = mid - 1;
    int marked = 0;
    const int n = CountWordCharsBackward(k + mid - 1, remaining, marked);
    // Marked characters belong to the word as well. With mid = 40, two counted and one marked
    // before it, the node begins at 37.
    return mid - (n + marked);
}

// The words before the node, word by word leftwards down to spanLeft, each
// with the strongest break after it.
void placeWordsBefore(const TScanKind *k, int mid, int nodeFirst, int spanLeft, TSpanPositions &pos)
{
    int cur = nodeFirst - 1;
    // Stops at spanLeft or when the line runs out; slots not reached keep the empty defaults set
    // by ComputeWordPositions.
    for (int p = SearchWordSpan - 1; p >= spanLeft && cur >= 0; --p) {
        int remaining = cur;
        int atStart = 0;
        const int level = StrongestBreakBackward(k + cur, remaining, atStart);
        if (atStart)
            break;
        const int end = remaining;  // the word's last character
        int back = end;
        int marked = 0;
        const int n = CountWordCharsBackward(k + end, back, marked);
        const int first = std::max(0, end - (n + marked) + 1);
        TSortInfoRec &r = pos[size_t(p)];
        // A word whose last character is at 35, with n = 5 and none marked, begins at 31. With mid
        // = 40 it is stored as start -9 and length 5, and the walk goes on from 30.
        r.start_position = Clamp16(first - mid);
        r.word_length = Clamp16(end - first + 1);
        r.barrier = uint8_t(level);
        cur = first - 1;
    }
}

// Where the walk rightwards stands: the next character, and whether it met
// a zero kind or the line's end, after which no word is placed.
struct TRightwardWalk {
    int cur = 0;
    bool atEnd = false;
};

// The words inside the hit make the node: its length and the break after it.
TRightwardWalk placeNode(const TScanKind *k, int C, int nodeFirst, int hitEnd, TSpanPositions &pos)
{
    TRightwardWalk walk{nodeFirst, false};
    int lastEnd = nodeFirst;
    int level = BreakNone;
    // Each pass takes a whole word and the break after it until the hit's end is reached, so a hit
    // that stops inside a word still gets the full word. For "New York" at 40 with hitEnd 48, the
    // passes end at 43 and 48, giving length 8.
    do {
        int walked = 0;
        int marked = 0;
        const int n = CountWordCharsForward(k + walk.cur, C - walk.cur, walked, marked);
        // At least one step, otherwise a hit on a character outside any word would loop for ever.
        walk.cur += std::max(n, 1);
        lastEnd = std::min(walk.cur, C);
        int passed = 0;
        int ended = 0;
        level = walk.cur < C ? StrongestBreakForward(k + walk.cur, C - walk.cur, passed, ended) : BreakNone;
        walk.cur += passed;
        walk.atEnd = ended != 0 || walk.cur >= C;
    } while (!walk.atEnd && walk.cur < hitEnd);
    pos[SearchWordSpan].word_length = Clamp16(lastEnd - nodeFirst);
    pos[SearchWordSpan].barrier = uint8_t(level);
    return walk;
}

// The words after the node, rightwards up to spanRight, each with the
// strongest break after it.
void placeWordsAfter(const TScanKind *k, int C, int mid, int spanRight, TRightwardWalk walk, TSpanPositions &pos)
{
    for (int p = SearchWordSpan + 1; !walk.atEnd && p <= spanRight && walk.cur < C; ++p) {
        int walked = 0;
        int marked = 0;
        const int n = CountWordCharsForward(k + walk.cur, C - walk.cur, walked, marked);
        // No word begins here, so the remaining slots keep their defaults rather than a word of
        // length 0 at this place.
        if (n == 0)
            break;
        const int end = walk.cur + n;
        int passed = 0;
        int ended = 0;
        const int level = end < C ? StrongestBreakForward(k + end, C - end, passed, ended) : BreakNone;
        TSortInfoRec &r = pos[size_t(p)];
        r.start_position = Clamp16(walk.cur - mid);
        r.word_length = Clamp16(n);
        r.barrier = uint8_t(level);
        walk.cur = end + passed;
        walk.atEnd = ended != 0 || walk.cur >= C;
    }
}

}  // namespace

TSpanPositions ComputeWordPositions(const TConcordLineCut &line, int spanLeft, int spanRight, bool sw_contains_a_tag)
{
    TSpanPositions pos{};
    const int C = line.Length();
    const int mid = std::clamp(line.midpoint, 0, std::max(C - 1, 0));
    // The limits keep the fixed slots inside the walk even when a narrower span is asked for, and
    // keep all indexes inside the array.
    spanLeft = std::clamp(spanLeft, 0, int(FirstFixedSpan));
    spanRight = std::clamp(spanRight, int(LastFixedSpan), int(HighestSpan));
    // Default for a slot without a word: length 0, placed at the line's start on the left and at
    // its end otherwise. With C = 80 and mid = 40 that is -40 and 40.
    for (int p = 0; p <= HighestSpan; ++p)
        pos[size_t(p)].start_position = Clamp16(p < SearchWordSpan ? -mid : C - mid);
    if (C < 1 || line.kinds.size() < size_t(C))
        return pos;
    const TScanKind *k = line.kinds.data();
    // The node's start comes first because both walks depend on it; placeNode then hands over the
    // point where the rightward walk continues.
    const int nodeFirst = firstOfNode(k, mid, sw_contains_a_tag);
    pos[SearchWordSpan].start_position = Clamp16(nodeFirst - mid);
    placeWordsBefore(k, mid, nodeFirst, spanLeft, pos);
    const TRightwardWalk walk = placeNode(k, C, nodeFirst, line.hit_end, pos);
    placeWordsAfter(k, C, mid, spanRight, walk, pos);
    return pos;
}

void StoreWordPositions(const TSpanPositions &positions, int spanLeft, int spanRight, TConcordEntryRec &d)
{
    // Same limits as in ComputeWordPositions. Pass the same spans to both, or slots that were not
    // computed are stored as empty words.
    spanLeft = std::clamp(spanLeft, 0, int(FirstFixedSpan));
    spanRight = std::clamp(spanRight, int(LastFixedSpan), int(HighestSpan));
    for (int i = 0; i < FixedSortPositions; ++i)
        d.fixed_sort_positions[size_t(i)] = positions[size_t(FirstFixedSpan + i)];
    // The lists keep their records in the record itself while they are few.
    d.other_left_collocs.Clear();
    // Runs outwards, so item 0 is the word next to the fixed positions on both sides.
    for (int p = FirstFixedSpan - 1; p >= spanLeft; --p)
        d.other_left_collocs.Add(positions[size_t(p)]);
    d.other_right_collocs.Clear();
    for (int p = LastFixedSpan + 1; p <= spanRight; ++p)
        d.other_right_collocs.Add(positions[size_t(p)]);
}

// Appends to positions without clearing it, but resets the flag. Each run of kinds that forms a
// tag becomes one record, in order from left to right.
void CollectTagPositions(const TConcordLineCut &line, const std::vector<TextTagRec> &tagFileTags,
                         const TTagColours &defaults, TTagPositionsList &positions, bool &holdsTagFileTags)
{
    holdsTagFileTags = false;
    const int C = std::min(line.Length(), int(line.kinds.size()));
    const TScanKind *k = line.kinds.data();
    const int tagCount = int(tagFileTags.size());
    for (int i = 0; i < C;) {
        const TScanKind kind = k[i];
        int runEnd = i + 1;
        int16_t number = 0;
        if (kind == ScanOutsideSpanMark) {
            while (runEnd < C && k[runEnd] == ScanOutsideSpanMark)
                ++runEnd;
            number = KeptIgnoredTagNumber;
        } else if ((kind & 0x0800) && !(kind & 0x8000) && (kind & ScanMarkerCodeMask) != 0) {
            // Only the identical kind continues the run, so two touching tags with different codes
            // give two records.
            while (runEnd < C && k[runEnd] == kind)
                ++runEnd;
            number = int16_t(kind & ScanMarkerCodeMask);
        } else if ((kind & 0x8800) == 0x8800 && i + 1 < C && k[i + 1] == KIND_MARKER) {
            // Here the code sits in the first kind only, and the KIND_MARKER kinds after it give
            // the length.
            while (runEnd < C && k[runEnd] == KIND_MARKER)
                ++runEnd;
            number = int16_t(MarkerTagNumberBase + (kind & ScanMarkerCodeMask));
        } else {
            ++i;
            continue;
        }
        TTagPositionRec r;
        r.tag_position = Clamp16(i);
        r.used_length = Clamp16(runEnd - i);
        r.tag_number = number;
        TColor fore = defaults.foreground;
        TColor back = defaults.background;
        // Tag numbers are 1-based and the vector is 0-based. Other numbers have no entry in the
        // tag file and take the default colours.
        if (number >= 1 && number <= tagCount) {
            fore = tagFileTags[size_t(number - 1)].FromSwapFile.foreground_colour;
            back = tagFileTags[size_t(number - 1)].FromSwapFile.background_colour;
            holdsTagFileTags = true;
        }
        ForceColoursToDiffer(fore, back);
        r.tag_colours = {fore, back};
        positions.Add(r);
        i = runEnd;
    }
}

TTagContext ComputeTagContext(const TSectionStartsList *sectionStarts, int64_t bytePosition,
                              const TTagPositionsList &positions, const TConcordLineCut &line,
                              const std::vector<TextTagRec> &tagFileTags, bool holdsTagFileTags, uint32_t codePage)
{
    TTagContext context;
    if (sectionStarts) {
        // Going backwards, the first start at or before the hit is the nearest, provided the list
        // is in ascending order. With starts at 0, 500 and 900 and a hit at 700, the one at 500 is
        // taken, with distance 200. A hit before all of them falls through to the line's own tags.
        for (int i = sectionStarts->Count() - 1; i >= 0; --i) {
            const TSectionStartHolder &start = sectionStarts->Items(i);
            if (start.byte_position <= bytePosition) {
                context.text = start.tag;
                context.distance =
                    int32_t(std::min<int64_t>(bytePosition - start.byte_position, std::numeric_limits<int32_t>::max()));
                return context;
            }
        }
    }
    if (!holdsTagFileTags)
        return context;
    const int tagCount = int(tagFileTags.size());
    bool uniqueMet = false;
    // Nearest tag first, ignoring those after the midpoint. Every on_tag adds its text, but only
    // the nearest unique_tag does, and it alone sets the distance, which counts characters of the
    // line where the section distance counts bytes.
    for (int i = positions.Count() - 1; i >= 0; --i) {
        const TTagPositionRec r = positions.GetTagPosition(i);
        if (r.tag_number < 1 || r.tag_number > tagCount || r.tag_position > line.midpoint)
            continue;
        const TTag_OnOffUnique type = tagFileTags[size_t(r.tag_number - 1)].FromSwapFile.tag_type;
        if (type == unique_tag) {
            if (uniqueMet)
                continue;
            uniqueMet = true;
            context.distance = line.midpoint - r.tag_position;
        } else if (type != on_tag) {
            continue;
        }
        // Overwritten at each addition, so it ends as the offset of the last piece added, the
        // leftmost tag used. In a wide line, a unique tag of 4 characters followed by an on_tag
        // further left gives 4.
        context.ptrpos = int32_t(context.text.size());
        context.text += LineText(line, r.tag_position, r.used_length, codePage);
    }
    return context;
}
