#include "corpus/conc_line_building.h"

#include "core/buffer_processor.h"
#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/colour_routines.h"
#include "outside/machine_features.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

int16_t Clamp16(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The characters of the line [from, from + length) as UTF-16.
// A stretch of the line as UTF-16; an 8-bit line's bytes are read in its
// code page.
QString LineText(const TConcordLineCut &line, int from, int length, uint32_t codePage)
{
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
    std::vector<char> source;
    std::vector<char> target;
    std::vector<TScanKind> sourceKinds;
};

thread_local TLineCutRoom LineCutRoom;

}  // namespace

bool CutConcordanceLine(const TLineCutRequest &request, TConcordLineCut &line)
{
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
    if (start < 0) {
        pad = -start;
        start = 0;
    }
    const int32_t body = C - pad;
    const int32_t n = std::max(0, std::min(body, request.characters - start));
    const int32_t h = request.hit - start;
    const int32_t exact = std::clamp(request.exact_hit_len, 0, n - h);

    // The stretch and its kinds, with room for the scanners' two zero kinds.
    TLineCutRoom &room = LineCutRoom;
    std::vector<char> &source = room.source;
    std::vector<TScanKind> &sourceKinds = room.sourceKinds;
    source.assign(size_t(n + 2) * size_t(unit), '\0');
    sourceKinds.assign(size_t(n) + 2, 0);
    CopyTextAndKinds(request.kinds + start, sourceKinds.data(),
                     static_cast<const char *>(request.text) + qsizetype(start) * unit, source.data(), n, wide);
    if (request.blank_ignored_tags)
        FillCodeRunsOutsideSpan(h, source.data(), sourceKinds.data(), KIND_LEAVE_ALONE, ScanDropped, exact, n, wide);

    // The line: the pad as spaces, then the compacted stretch; what the
    // stretch does not fill stays spaces of kind 0 (no text).
    std::vector<char> &target = room.target;
    target.assign(size_t(C + 1) * size_t(unit), '\0');
    for (int32_t i = 0; i < C; ++i) {
        if (request.wide) {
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
    const int first = CompactConcordanceText(h, h + std::max(exact, 1), source.data(),
                                             target.data() + qsizetype(pad) * unit, blanks, sourceKinds.data(),
                                             sourceKinds.data() + n, line.kinds.data() + pad, body, wide, body,
                                             h + exact < n ? h + exact : -1, after);
    line.pad = pad;
    line.blanks_in_hit = blanks;
    line.midpoint = pad + std::max(first, 0);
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
    if ((sw_contains_a_tag && IsTagKind(k[mid])) || mid == 0)
        return mid;
    int remaining = mid - 1;
    int marked = 0;
    const int n = CountWordCharsBackward(k + mid - 1, remaining, marked);
    return mid - (n + marked);
}

// The words before the node, word by word leftwards down to spanLeft, each
// with the strongest break after it.
void placeWordsBefore(const TScanKind *k, int mid, int nodeFirst, int spanLeft, TSpanPositions &pos)
{
    int cur = nodeFirst - 1;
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
    do {
        int walked = 0;
        int marked = 0;
        const int n = CountWordCharsForward(k + walk.cur, C - walk.cur, walked, marked);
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
    spanLeft = std::clamp(spanLeft, 0, int(FirstFixedSpan));
    spanRight = std::clamp(spanRight, int(LastFixedSpan), int(HighestSpan));
    for (int p = 0; p <= HighestSpan; ++p)
        pos[size_t(p)].start_position = Clamp16(p < SearchWordSpan ? -mid : C - mid);
    if (C < 1 || line.kinds.size() < size_t(C))
        return pos;
    const TScanKind *k = line.kinds.data();
    const int nodeFirst = firstOfNode(k, mid, sw_contains_a_tag);
    pos[SearchWordSpan].start_position = Clamp16(nodeFirst - mid);
    placeWordsBefore(k, mid, nodeFirst, spanLeft, pos);
    const TRightwardWalk walk = placeNode(k, C, nodeFirst, line.hit_end, pos);
    placeWordsAfter(k, C, mid, spanRight, walk, pos);
    return pos;
}

void StoreWordPositions(const TSpanPositions &positions, int spanLeft, int spanRight, TConcordEntryRec &d)
{
    spanLeft = std::clamp(spanLeft, 0, int(FirstFixedSpan));
    spanRight = std::clamp(spanRight, int(LastFixedSpan), int(HighestSpan));
    for (int i = 0; i < FixedSortPositions; ++i)
        d.fixed_sort_positions[size_t(i)] = positions[size_t(FirstFixedSpan + i)];
    // The lists keep their records in the record itself while they are few.
    d.other_left_collocs.Clear();
    for (int p = FirstFixedSpan - 1; p >= spanLeft; --p)
        d.other_left_collocs.Add(positions[size_t(p)]);
    d.other_right_collocs.Clear();
    for (int p = LastFixedSpan + 1; p <= spanRight; ++p)
        d.other_right_collocs.Add(positions[size_t(p)]);
}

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
            while (runEnd < C && k[runEnd] == kind)
                ++runEnd;
            number = int16_t(kind & ScanMarkerCodeMask);
        } else if ((kind & 0x8800) == 0x8800 && i + 1 < C && k[i + 1] == KIND_MARKER) {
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
        context.ptrpos = int32_t(context.text.size());
        context.text += LineText(line, r.tag_position, r.used_length, codePage);
    }
    return context;
}

#if defined(__SSE2__)
namespace {

// Most steps (of eight or sixteen units) the 16-bit counters of Utf8BytesOf
// take before they are added up: each lane gains at most two a step.
constexpr qsizetype Utf8CounterSteps = 16000;

// The sum of the four 32-bit lanes.
int64_t LaneSum32(__m128i pairs)
{
    const __m128i fours = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i all = _mm_add_epi32(fours, _mm_shuffle_epi32(fours, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(all);
}

// The sum of the eight 16-bit lanes.
int64_t LaneSum(__m128i lanes) { return LaneSum32(_mm_madd_epi16(lanes, _mm_set1_epi16(1))); }

}  // namespace
#endif

namespace {

#if defined(__x86_64__)
// Sixteen units without a surrogate a step, from i while i + 16 <= to; adds
// their UTF-8 bytes to bytes and gives the place it stopped at. A step of
// ASCII alone is told by one test and adds sixteen; the others are counted
// as the narrow steps do.
[[gnu::target("avx2")]] qsizetype Utf8BytesWide(const char16_t *u, qsizetype i, qsizetype to, int64_t &bytes)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i notAscii = _mm256_set1_epi16(int16_t(0xFF80));
    const __m256i top = _mm256_set1_epi16(int16_t(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(int16_t(0xD800));
    __m256i below = zero;
    qsizetype steps = 0;
    while (i + 16 <= to) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(u + i));
        if (_mm256_testz_si256(v, notAscii)) {
            bytes += 16;
            i += 16;
            continue;
        }
        const __m256i high = _mm256_and_si256(v, top);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi16(high, surrogate)) != 0)
            break;
        below = _mm256_sub_epi16(below, _mm256_cmpeq_epi16(_mm256_and_si256(v, notAscii), zero));
        below = _mm256_sub_epi16(below, _mm256_cmpeq_epi16(high, zero));
        bytes += 3 * 16;
        i += 16;
        if (++steps == Utf8CounterSteps) {
            const __m256i pairs = _mm256_madd_epi16(below, _mm256_set1_epi16(1));
            bytes -= LaneSum32(_mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)));
            below = zero;
            steps = 0;
        }
    }
    const __m256i pairs = _mm256_madd_epi16(below, _mm256_set1_epi16(1));
    bytes -= LaneSum32(_mm_add_epi32(_mm256_castsi256_si128(pairs), _mm256_extracti128_si256(pairs, 1)));
    return i;
}

#endif
TWideSteps Utf8CountWideSteps(MachineHasAvx2());

}  // namespace

bool SetUtf8BytesOfWideSteps(bool wanted) { return Utf8CountWideSteps.set(wanted); }

int64_t Utf8BytesOf(QStringView text, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    int64_t bytes = 0;
    const char16_t *u = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = from; i < to; ++i) {
      // Units too few for a vector step (the few between two words) are
      // counted one by one, without entering the vector code at all.
#if defined(__x86_64__)
      if (i + 16 <= to && Utf8CountWideSteps.on()) {
        i = Utf8BytesWide(u, i, to, bytes);
        if (i >= to)
          break;
      }
#endif
#if defined(__SSE2__)
      // Eight units without a surrogate at once: one byte each, one more
      // from U+0080 and one more again from U+0800. The lanes count the
      // units below each bound (all ones is -1 a lane).
      if (i + 8 <= to) {
        __m128i below = _mm_setzero_si128();
        qsizetype steps = 0;
        while (i + 8 <= to) {
          const __m128i v =
              _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
          const __m128i zero = _mm_setzero_si128();
          const __m128i high =
              _mm_and_si128(v, _mm_set1_epi16(int16_t(0xF800)));
          if (_mm_movemask_epi8(
                  _mm_cmpeq_epi16(high, _mm_set1_epi16(int16_t(0xD800)))) != 0)
            break;
          const __m128i aboveAscii =
              _mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80)));
          below = _mm_sub_epi16(below, _mm_cmpeq_epi16(aboveAscii, zero));
          below = _mm_sub_epi16(below, _mm_cmpeq_epi16(high, zero));
          bytes += 3 * 8;
          i += 8;
          if (++steps == Utf8CounterSteps) {
            bytes -= LaneSum(below);
            below = _mm_setzero_si128();
            steps = 0;
          }
        }
        bytes -= LaneSum(below);
        if (i >= to)
          break;
      }
#endif
      const char16_t c = u[i];
      if (c < 0x80)
        bytes += 1;
      else if (c < 0x800)
        bytes += 2;
      else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
               QChar::isLowSurrogate(u[i + 1])) {
        bytes += 4;
        ++i; // both units of the pair
      } else if (QChar::isLowSurrogate(c) && i > 0 &&
                 QChar::isHighSurrogate(u[i - 1])) {
        // The low unit of a pair whose high unit lay before `from`:
        // the pair's four bytes were counted there.
      } else
        bytes += 3;
    }
    return bytes;
}

int64_t THitBytePositions::ByteOf(int32_t index)
{
    index = std::max(index, 0);
    switch (source_) {
    case TBufferSource::SingleByte:
        return firstByte_ + index;
    case TBufferSource::Utf16:
        return firstByte_ + int64_t(index) * 2;
    case TBufferSource::Utf8:
        break;
    }
    if (text_.isNull())
        return firstByte_ + index;
    if (index < cursorIndex_) {
        cursorIndex_ = 0;
        cursorBytes_ = 0;
    }
    // The last mark at or before the place, when it lies past the cursor.
    const auto mark = std::upper_bound(marks_.begin(), marks_.end(), index,
                                       [](int32_t at, const TMark &m) { return at < m.index; });
    if (mark != marks_.begin() && std::prev(mark)->index > cursorIndex_) {
        cursorIndex_ = std::prev(mark)->index;
        cursorBytes_ = std::prev(mark)->bytes;
    }
    cursorBytes_ += Utf8BytesOf(text_, cursorIndex_, index);
    if (!rewriteIndex_.empty())
        cursorBytes_ += RewrittenBytesBefore(index) - RewrittenBytesBefore(cursorIndex_);
    cursorIndex_ = index;
    return firstByte_ + cursorBytes_;
}

int32_t THitBytePositions::IndexOfByte(int64_t byte, int32_t count)
{
    count = std::max(count, 0);
    const int64_t offset = byte - firstByte_;
    if (offset <= 0)
        return 0;
    switch (source_) {
    case TBufferSource::SingleByte:
        return int32_t(std::min<int64_t>(offset, count));
    case TBufferSource::Utf16:
        return int32_t(std::min<int64_t>((offset + 1) / 2, count));
    case TBufferSource::Utf8:
        break;
    }
    if (text_.isNull())
        return int32_t(std::min<int64_t>(offset, count));
    // From the cursor when the byte lies past it, else from the last mark
    // at or before the byte; then character by character.
    int32_t i = 0;
    if (offset >= cursorBytes_) {
        i = cursorIndex_;
    } else {
        const auto mark = std::upper_bound(marks_.begin(), marks_.end(), offset,
                                           [](int64_t at, const TMark &m) { return at < m.bytes; });
        if (mark != marks_.begin())
            i = std::prev(mark)->index;
        // Marks that left out a step's rewrites lie later than they say.
        if (i > 0 && ByteOf(i) > byte)
            i = 0;
    }
    while (i < count && ByteOf(i) < byte)
        ++i;
    return std::min(i, count);
}

int64_t THitBytePositions::MarkUtf8Bytes()
{
    constexpr qsizetype MarkUnits = 4096;
    marks_.clear();
    const qsizetype size = text_.size();
    const char16_t *u = reinterpret_cast<const char16_t *>(text_.utf16());
    int64_t bytes = 0;
    for (qsizetype from = 0; from < size;) {
        qsizetype to = std::min(from + MarkUnits, size);
        // A pair is counted whole on the side of its first unit.
        if (to < size && QChar::isHighSurrogate(u[to - 1]) && QChar::isLowSurrogate(u[to]))
            ++to;
        bytes += Utf8BytesOf(text_, from, to);
        if (to < size)
            marks_.push_back({int32_t(to), bytes + RewrittenBytesBefore(int32_t(to))});
        from = to;
    }
    return bytes + RewrittenBytesBefore(int32_t(size));
}

void THitBytePositions::UseUtf8Rewrites(const std::vector<TUtf8Rewrite> &rewrites)
{
    rewriteIndex_.clear();
    rewriteBytesBefore_.clear();
    rewriteIndex_.reserve(rewrites.size());
    rewriteBytesBefore_.reserve(rewrites.size() + 1);
    int64_t extra = 0;
    for (const TUtf8Rewrite &r : rewrites) {
        rewriteIndex_.push_back(r.index);
        rewriteBytesBefore_.push_back(extra);
        extra += r.extraBytes;
    }
    rewriteBytesBefore_.push_back(extra);
    cursorIndex_ = 0;
    cursorBytes_ = 0;
}

int64_t THitBytePositions::RewrittenBytesBefore(int32_t index) const
{
    if (rewriteIndex_.empty())
        return 0;
    const auto at = std::lower_bound(rewriteIndex_.begin(), rewriteIndex_.end(), index);
    return rewriteBytesBefore_[size_t(at - rewriteIndex_.begin())];
}

TBufferSource BufferSourceOf(const TBufferProcessor &processor)
{
    if (!processor.TextIsUnicode())
        return TBufferSource::SingleByte;
    if (!processor.FileHandledInfo.converted_to_unicode)
        return TBufferSource::Utf16;
    return processor.TextEncoding.kind == TTextFileEncodingKind::UTF8 ? TBufferSource::Utf8
                                                                      : TBufferSource::SingleByte;
}

THitBytePositions BytePositionsOf(const TBufferProcessor &processor)
{
    const TBufferSource source = BufferSourceOf(processor);
    THitBytePositions bytes(processor.TextView(), source, processor.FirstByteOfChunk());
    if (source == TBufferSource::Utf8 && !processor.Utf8RewritesOfText().empty())
        bytes.UseUtf8Rewrites(processor.Utf8RewritesOfText());
    return bytes;
}
