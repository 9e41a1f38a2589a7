/*
 * Walks arrays of character kinds and the text beside them, one kind for each character, in small
 * routines that keep no state between calls. The walks hand their progress back through reference
 * arguments, so a caller can carry on over another stretch from the counts it receives. Breaks are
 * graded by MarkerBreakLevel, which EndsBreakWalk applies for both directions. The routines that
 * change text reach it through TScanText, so one loop serves both character widths. Compaction
 * writes at or behind the place it reads, which is what lets source and target be the same area.
 */
#include "corpus/buffer_scanning.h"

#include <algorithm>
#include <cstring>

namespace {

// The word rule's tests (char_kinds_buffer.h): a walk passes a tag inside a
// word as the word splitter does, counting it apart.
bool IsMarker(TScanKind kind) { return IsMarkerKind(kind); }
bool IsInsideWordMark(TScanKind kind) { return IsTagKind(kind); }
bool IsWordChar(TScanKind kind) { return IsWordCharKind(kind); }

// One character of an 8-bit or UTF-16 text, read and written by index.
class TScanText {
public:
    // Only the value 1 selects UTF-16. The text is held by a const pointer so that one class
    // serves both source and target; set may be called only where the caller's text is writable.
    TScanText(const void *text, int wide) : bytes_(static_cast<const uint8_t *>(text)), wide_(wide == 1) {}
    uint16_t at(int i) const
    {
        if (!wide_)
            return bytes_[i];
        uint16_t unit;
        // The two bytes are copied rather than read through a uint16_t pointer, so the text needs
        // no particular alignment. Index 3 of a wide text reads bytes 6 and 7.
        std::memcpy(&unit, bytes_ + 2 * size_t(i), 2);
        return unit;
    }
    void set(int i, uint16_t value) const
    {
        auto *out = const_cast<uint8_t *>(bytes_);
        if (!wide_)
            out[i] = uint8_t(value);
        else
            std::memcpy(out + 2 * size_t(i), &value, 2);
    }

private:
    const uint8_t *bytes_;
    bool wide_;
};

}  // namespace

int MarkerBreakLevel(TScanKind kind)
{
    // The mask drops the marker bit and the other high bits, so 0x800F and 0x880F both give code
    // 15 and the sentence level.
    switch (kind & ScanMarkerCodeMask) {
    case 15: return BreakSentence;
    case 17: return BreakParagraph;
    case 19: return BreakHeading;
    case 21: return BreakSection;
    default: return BreakNone;
    }
}

// One step of the break walks: the level raised by the kind; true when the
// kind is the word character that ends the walk.
static bool EndsBreakWalk(TScanKind kind, int &level)
{
    // Markers are tested first, as their code bits overlap the character bits: code 17 is 0x11,
    // which also contains the punctuation bit 0x10.
    if (IsMarker(kind)) {
        level = std::max(level, MarkerBreakLevel(kind));
    } else if (!IsInsideWordMark(kind)) {
        if (kind & ScanPunctuation) {
            // Punctuation lifts the level only from none, so a comma after a sentence end leaves
            // the level at 2.
            if (level == BreakNone)
                level = BreakPunctuation;
        } else if (IsWordChar(kind)) {
            return true;
        }
    }
    return false;
}

int CountWordCharsBackward(const TScanKind *p, int &remaining, int &marked)
{
    int result = 0;
    marked = 0;
    // A negative remaining means an earlier walk already took the first kind of the buffer, so p
    // must not be read.
    if (remaining < 0)
        return 0;
    for (;;) {
        const TScanKind kind = *p;
        if (IsMarker(kind))
            break;
        if (IsInsideWordMark(kind))
            ++marked;
        else if (IsWordChar(kind))
            ++result;
        else
            break;
        // The kind at p has been counted by now, so -1 records that the whole buffer was used.
        // With remaining 2 and three word characters, the result is 3 and remaining ends at -1.
        if (remaining == 0) {
            remaining = -1;
            break;
        }
        --remaining;
        --p;
    }
    return result;
}

// marked is reset at each call but walked is added to, so the caller sets walked before the first
// call and may let it run on over several.
int CountWordCharsForward(const TScanKind *p, int available, int &walked, int &marked)
{
    int result = 0;
    marked = 0;
    for (int i = 0; i < available; ++i) {
        const TScanKind kind = p[i];
        if (kind == 0 || IsMarker(kind))
            break;
        if (IsInsideWordMark(kind))
            ++marked;
        else if (!IsWordChar(kind))
            break;
        ++walked;
        ++result;
    }
    return result;
}

// walked is added to and atEnd is only ever set to 1, so both need a starting value from the
// caller.
int StrongestBreakForward(const TScanKind *p, int available, int &walked, int &atEnd)
{
    int level = BreakNone;
    for (int i = 0;; ++i) {
        if (i >= available) {
            atEnd = 1;
            break;
        }
        const TScanKind kind = p[i];
        if (EndsBreakWalk(kind, level))
            break;
        // A zero kind carries no break and ends no word, so it is tested after the level step and
        // is not counted in walked.
        if (kind == 0) {
            atEnd = 1;
            break;
        }
        ++walked;
    }
    return level;
}

int StrongestBreakBackward(const TScanKind *p, int &remaining, int &atStart)
{
    int level = BreakNone;
    if (remaining < 0) {
        atStart = 1;
        return level;
    }
    for (;;) {
        const TScanKind kind = *p;
        if (EndsBreakWalk(kind, level))
            break;
        // Unlike the backward word count, this walk leaves remaining at 0 when it has read the
        // first kind, and atStart tells that case apart.
        if (remaining == 0) {
            atStart = 1;
            break;
        }
        --remaining;
        --p;
    }
    return level;
}

int CopyTextAndKinds(const TScanKind *sourceKinds, TScanKind *targetKinds, const void *sourceText,
                     void *targetText, int n, int wide)
{
    if (n <= 0)
        return 0;
    std::memcpy(targetKinds, sourceKinds, size_t(n) * sizeof(TScanKind));
    std::memcpy(targetText, sourceText, size_t(n) * (wide == 1 ? 2 : 1));
    return n;
}

void FillCodeRunsOutsideSpan(int spanStart, void *text, TScanKind *kinds, TScanKind code,
                             uint16_t fill, int spanLength, int kindsCount, int wide)
{
    if (code == 0 || kindsCount <= 0)
        return;
    const TScanText chars(text, wide);
    int start = std::clamp(spanStart, 0, kindsCount);
    // The sum is made in 64 bits so that a large start and length cannot overflow. The lower bound
    // is the clamped start, so the end never lies before it.
    const int end = std::clamp(int64_t(spanStart) + std::max(spanLength, 0), int64_t(start), int64_t(kindsCount));

    // A run ending right at the span start belongs to the search word.
    while (start > 0 && kinds[start - 1] == code) {
        --start;
        kinds[start] = ScanOutsideSpanMark;
    }

    for (int i = 0; i < kindsCount;) {
        if (kinds[i] != code) {
            ++i;
            continue;
        }
        int runEnd = i;
        while (runEnd < kindsCount && kinds[runEnd] == code)
            ++runEnd;
        // A run is judged by its first character. With start 5 and length 3, a run at 7 to 9 is
        // marked whole, while one at 12 has its characters filled and keeps its kinds.
        const bool inSpan = i >= start && i < end;
        for (int j = i; j < runEnd; ++j) {
            if (inSpan)
                kinds[j] = ScanOutsideSpanMark;
            else
                chars.set(j, fill);
        }
        i = runEnd;
    }
}

int CompactConcordanceText(int markStart, int markEnd, const void *sourceText, void *targetText,
                           uint16_t &markedBlanks, const TScanKind *sourceKinds,
                           const TScanKind *sourceKindsEnd, TScanKind *targetKinds, int count,
                           int wide, int room)
{
    int unused = -1;
    return CompactConcordanceText(markStart, markEnd, sourceText, targetText, markedBlanks, sourceKinds,
                                  sourceKindsEnd, targetKinds, count, wide, room, -1, unused);
}

int CompactConcordanceText(int markStart, int markEnd, const void *sourceText, void *targetText,
                           uint16_t &markedBlanks, const TScanKind *sourceKinds,
                           const TScanKind *sourceKindsEnd, TScanKind *targetKinds, int count,
                           int wide, int room, int alsoAt, int &alsoWritten)
{
    markedBlanks = 0;
    alsoWritten = -1;
    int firstMarked = -1;
    if (count <= 0)
        return firstMarked;
    const TScanText source(sourceText, wide);
    const TScanText target(targetText, wide);
    const int64_t kindsAvailable = sourceKindsEnd > sourceKinds ? sourceKindsEnd - sourceKinds : 0;
    // When fewer kinds than count can be read, the loop stops at the last kind and the pass counts
    // as ended early, so nothing is padded.
    const int limit = int(std::min<int64_t>(count, kindsAvailable));

    int written = 0;
    bool lastWasSpace = false;
    bool endedEarly = limit < count;
    auto put = [&](uint16_t character, TScanKind kind) {
        target.set(written, character);
        targetKinds[written] = kind;
        ++written;
        lastWasSpace = character == ' ';
    };

    for (int i = 0; i < limit; ++i) {
        const TScanKind kind = sourceKinds[i];
        if (i >= markStart && i < markEnd) {
            // Blanks are counted by source kind before any are dropped or joined, so the total can
            // exceed the spaces written. It stays at 65535 instead of wrapping to 0.
            if ((kind & (ScanSpace | ScanControl | ScanBlank)) && markedBlanks < UINT16_MAX)
                ++markedBlanks;
            // This is noted before the character is handled, so if the first marked character is
            // dropped, the index is where the next written one lands.
            if (firstMarked < 0)
                firstMarked = written;
        }
        if (i == alsoAt)
            alsoWritten = written;
        const uint16_t character = source.at(i);
        if (character == 0) {
            endedEarly = true;
            break;
        }
        // The special codes are all below 32, so they must be tested before the last branch would
        // turn them into spaces. Space, tab, "b" after "a" gives "a b".
        if (character > 32)
            put(character, kind);
        else if (character == ScanDropped)
            continue;
        else if (character == ScanMarkupOpen)
            put('<', kind);
        else if (character == ScanMarkupClose)
            put('>', kind);
        else if (kind > ScanMarkerKeepsSpace || !lastWasSpace)
            put(' ', kind);
    }

    // Padding covers what the shrinking left over. With count 4 and 3 written, index 3 becomes a
    // space and index 4 a zero if room is at least 5. A text that did not shrink gets no zero.
    if (!endedEarly && written < count) {
        for (int i = written; i < count; ++i)
            target.set(i, ' ');
        if (count < room)
            target.set(count, 0);
    }
    return firstMarked;
}
