#include "core/buffer_byte_positions.h"

#include "core/buffer_processor.h"
#include "outside/machine_features.h"

#include <algorithm>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
        return firstByte_ + index + RewrittenBytesBefore(index);
    case TBufferSource::Utf16:
        return firstByte_ + int64_t(index) * 2 + RewrittenBytesBefore(index);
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
    case TBufferSource::Utf16:
        if (rewriteIndex_.empty())
            return int32_t(std::min<int64_t>(source_ == TBufferSource::Utf16 ? (offset + 1) / 2 : offset, count));
        {
            // Past a fold's shrinks: the first character at or after the
            // byte, sought by halves.
            int32_t low = 0, high = count;
            while (low < high) {
                const int32_t mid = low + (high - low) / 2;
                if (ByteOf(mid) < byte)
                    low = mid + 1;
                else
                    high = mid;
            }
            return low;
        }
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
    const std::vector<TUtf8Rewrite> &folds = processor.FoldShrinksOfText();
    if (source != TBufferSource::Utf8 || processor.Utf8RewritesOfText().empty()) {
        if (!folds.empty())
            bytes.UseUtf8Rewrites(folds);
        return bytes;
    }
    // A UTF-8 text's own rewrites and its fold's, in one increasing list.
    std::vector<TUtf8Rewrite> both;
    std::merge(processor.Utf8RewritesOfText().begin(), processor.Utf8RewritesOfText().end(), folds.begin(),
               folds.end(), std::back_inserter(both),
               [](const TUtf8Rewrite &a, const TUtf8Rewrite &b) { return a.index < b.index; });
    bytes.UseUtf8Rewrites(both);
    return bytes;
}
