/*
 * Keeps one concordance line: its text in a shared, reference-counted block, its highlighted spans
 * packed into one number where they fit, and a record of places and counts. Word and search-word
 * places are measured from the line's midpoint, tag places from the line's start, so widening a
 * double-byte line has to move them all together. Reading looks at the first number of a line to
 * choose between the current and the older layout, while saving writes only the current one. The
 * save and load code must therefore keep the same field order and sizes.
 */
#include "corpus/concordance_entry.h"

#include "corpus/concordance_document.h"
#include "corpus/concordance_list.h"
#include "corpus/sized_head.h"
#include "outside/code_pages.h"
#include "outside/my_string_functions.h"
#include "outside/myfilestreamu.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <emmintrin.h>
#include <new>
#include <stdexcept>

// Shared by all lines being read. When brackets_translated is 0, ReadFromStream replaces a line's
// sw_contains_a_tag with the entry held here for its search-word number, so this state has to fit
// the document before its lines are read.
TConcordReadingState ConcordReadingState;

namespace {

// Lists saved before this version did not keep conc_line_chars: it is
// taken from the characters the text reader allocated.
constexpr int32_t FirstVersionKeepingLineChars = 22;
// Older lines carry their additional data from this list version on.
constexpr int32_t FirstVersionWithOldAdditionalData = 12;
// The element of the fixed positions that holds the search word.
constexpr int SearchWordFixedIndex = SearchWordSpan - FirstFixedSpan;
// The columns of a line in the grid.
constexpr int32_t LineColumn = 1;
constexpr int32_t CategoryColumn = 2;
constexpr int32_t TagContextColumn = 3;
constexpr int32_t FilenameColumn = 13;

const QString ReadProblem = QStringLiteral("concordance entry read problem!");
const QString SentinelProblem = QStringLiteral("concordance entry sentinel problem!");

// Without a list, or with a list that gives no positive code page, 8-bit text is taken as page
// 1252, so callers always get a page they can convert with.
uint32_t codePageOf(const TMVBaseDataClass *list)
{
    const int32_t cp = list ? list->CodepageFromLCID() : 0;
    return cp > 0 ? uint32_t(cp) : 1252u;
}

}  // namespace

// One list, made at the first call and handed to each caller. A line that shares it needs a list
// of its own before positions are added, or they would show up in the other lines too.
const TSharedLineList<TSortInfoRecList> &NoContextWords()
{
    static const TSharedLineList<TSortInfoRecList> none = TSharedLineList<TSortInfoRecList>::Make();
    return none;
}

// Only a failed first read and a zero sentinel have a text. Any other failed read returns false
// from ReadFromStream and leaves this empty, so an empty answer does not mean the line was read.
const QString &TConcordanceEntry::LastReadProblem() const
{
    static const QString none;
    switch (fLastReadProblem) {
    case ShortFirstRead: return ReadProblem;
    case ZeroSentinel: return SentinelProblem;
    default: return none;
    }
}

// One more than the length in units: a line of 160 characters gives 161, and a null or empty text
// gives 1.
int32_t StoredStringCharsAllocated(const TConcordText &w)
{
    return int32_t(w.Length()) + 1;
}

// ---------------------------------------------------------------------------
// A line's text

TConcordText::TBlock *TConcordText::emptyOf(uint32_t kind)
{
    // Held once for good, so that no release ever frees them.
    static TBlock wideEmpty{{1}, WideBit};
    static TBlock ansiEmpty{{1}, 0};
    return kind & WideBit ? &wideEmpty : &ansiEmpty;
}

// Gives a block on which the caller already holds one reference. The header and the characters
// share one allocation, the characters starting right behind the header, which is why the other
// methods reach them through block_ + 1.
TConcordText::TBlock *TConcordText::make(uint32_t kind, qsizetype length)
{
    // Empty texts share the two static blocks. Their own starting reference is never given back,
    // so the count cannot fall to zero and release cannot try to free static memory.
    if (length == 0) {
        TBlock *empty = emptyOf(kind);
        empty->refs.fetch_add(1, std::memory_order_relaxed);
        return empty;
    }
    // The length shares one 32-bit number with the kind bits, so a longer text would spill into
    // them and change how the characters are read.
    if (length < 0 || uint64_t(length) > LengthBits)
        throw std::length_error("concordance line too long");
    // Only wide text that is not narrowed needs two bytes a unit: ten such units take 20 bytes,
    // while ten narrowed or 8-bit ones take 10.
    const size_t unit = (kind & WideBit) && !(kind & NarrowBit) ? 2 : 1;
    void *room = ::operator new(sizeof(TBlock) + size_t(length) * unit);
    return new (room) TBlock{{1}, kind | uint32_t(length)};
}

void TConcordText::release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last holder. The
    // block was built by placement new in raw memory, hence the explicit destructor call followed
    // by the plain operator delete.
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~TBlock();
        ::operator delete(block_);
    }
    block_ = nullptr;
}

TConcordText &TConcordText::operator=(const TConcordText &other) noexcept
{
    // Two texts on the same block need no change of count, which also covers assignment to itself.
    // The new block is held before the old one is released.
    if (block_ != other.block_) {
        other.hold();
        release();
        block_ = other.block_;
    }
    return *this;
}

TConcordText &TConcordText::operator=(TConcordText &&other) noexcept
{
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

// Text whose units are all below 256 is stored at one byte a unit but still counts as Unicode. A
// single higher unit makes the whole text use two bytes: "café" takes 4 bytes, and the same word
// followed by a Greek letter takes 10.
TConcordText TConcordText::Wide(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype n = text.size();
    TConcordText made;
    if (QtPrivate::isLatin1(text)) {
        made.block_ = make(WideBit | NarrowBit, n);
        auto *to = reinterpret_cast<uint8_t *>(made.block_ + 1);
        qsizetype i = 0;
        // Sixteen units at a time: each is below 256, so packing them with
        // saturation keeps every one as it is.
        for (; i + 16 <= n; i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(low, high));
        }
        for (; i < n; ++i)
            to[i] = uint8_t(units[i]);
    } else {
        made.block_ = make(WideBit, n);
        std::copy_n(units, n, reinterpret_cast<char16_t *>(made.block_ + 1));
    }
    return made;
}

TConcordText TConcordText::Ansi(QByteArrayView text)
{
    TConcordText made;
    made.block_ = make(0, text.size());
    if (!text.isEmpty())
        std::copy_n(text.data(), text.size(), reinterpret_cast<char *>(made.block_ + 1));
    return made;
}

// A null stored word leaves the block null, which differs from an empty text: an empty one holds
// one of the shared empty blocks, and operator== tells the two apart.
TConcordText::TConcordText(const TStoredWord &w)
{
    if (w.IsUnicode())
        *this = Wide(w.WideText());
    else if (!w.IsNull())
        *this = Ansi(w.AnsiText());
}

// The range is not checked against the length, so the caller must keep from and from + n within
// the text. An 8-bit or null text gives an empty string and is not converted.
QString TConcordText::WideMid(qsizetype from, qsizetype n) const
{
    if (!IsUnicode() || n <= 0)
        return QString();
    if (block_->bits & NarrowBit)
        return QString::fromLatin1(reinterpret_cast<const char *>(narrow() + from), n);
    return QString(reinterpret_cast<const QChar *>(wide() + from), n);
}

QByteArray TConcordText::AnsiMid(qsizetype from, qsizetype n) const
{
    if (!block_ || n <= 0 || IsUnicode())
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(narrow() + from), n);
}

// Gives a view without copying when the units are stored wide; narrowed units are first spread out
// into scratch. The view is therefore good only while both this text and scratch live unchanged,
// and a second call with the same scratch may overwrite the units of the first view.
QStringView TConcordText::WideView(qsizetype from, qsizetype n, TWideScratch &scratch) const
{
    if (!block_ || n <= 0 || !IsUnicode())
        return {};
    if (!(block_->bits & NarrowBit))
        return QStringView(wide() + from, n);
    char16_t *to = scratch.units.data();
    // Short pieces use the fixed array in scratch, and only a piece longer than that array makes
    // the string grow.
    if (size_t(n) > scratch.units.size()) {
        scratch.longer.resize(n);
        to = reinterpret_cast<char16_t *>(scratch.longer.data());
    }
    const uint8_t *units = narrow() + from;
    for (qsizetype i = 0; i < n; ++i)
        to[i] = units[i];
    return QStringView(to, n);
}

QString TConcordText::ToWideString(uint32_t codePage) const
{
    if (!block_)
        return QString();
    if (IsUnicode())
        return WideText();
    return ConvertedToWideString(AnsiText(), codePage);
}

TStoredWord TConcordText::Stored() const
{
    if (!block_)
        return TStoredWord();
    return IsUnicode() ? TStoredWord::Wide(WideText()) : TStoredWord::Ansi(AnsiText());
}

// An 8-bit and a Unicode text are never equal here, even with the same letters; Duplicates widens
// both first for that case. Unicode texts are compared unit by unit through At, because either
// side may be stored narrow or wide.
bool TConcordText::operator==(const TConcordText &other) const
{
    if (block_ == other.block_)
        return true;
    if (IsNull() != other.IsNull() || IsUnicode() != other.IsUnicode() || Length() != other.Length())
        return false;
    if (!IsUnicode())
        return std::equal(narrow(), narrow() + Length(), other.narrow());
    for (qsizetype i = 0; i < Length(); ++i)
        if (At(i) != other.At(i))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The highlighted spans

void THighlightSpans::clear()
{
    delete onHeap();
    bits_ = 0;
}

THighlightSpans &THighlightSpans::operator=(const THighlightSpans &other)
{
    if (this != &other) {
        if (const std::bitset<HighlightSpans> *spans = other.onHeap())
            *this = *spans;
        else {
            clear();
            bits_ = other.bits_;
        }
    }
    return *this;
}

THighlightSpans &THighlightSpans::operator=(const std::bitset<HighlightSpans> &spans)
{
    // Collects the set spans that the packed form has no room for. The right shift leaves those
    // after the held range, and the left shift pushes out everything except those before it.
    const std::bitset<HighlightSpans> outside =
        (spans >> (FirstHeldSpan + HeldSpans)) | (spans << (HighlightSpans - FirstHeldSpan));
    if (outside.none()) {
        // Every set bit lies within the held positions: shifted down to
        // bit 0 they fit in an unsigned long long.
        const uint64_t held = (spans >> FirstHeldSpan).to_ullong();
        // The packed value is worked out before clear() frees the heap set, since spans may refer
        // to that very set. An empty set becomes 0 without HeldBit, the same as a cleared object.
        clear();
        bits_ = held ? (held << 1) | HeldBit : 0;
    } else if (std::bitset<HighlightSpans> *heap = onHeap())
        *heap = spans;
    else
        bits_ = reinterpret_cast<uint64_t>(new std::bitset<HighlightSpans>(spans));
    return *this;
}

bool THighlightSpans::test(size_t span) const
{
    if (span >= HighlightSpans)
        throw std::out_of_range("highlighted span");
    if (const std::bitset<HighlightSpans> *spans = onHeap())
        return spans->test(span);
    // Bit 0 is taken by HeldBit, so span FirstHeldSpan sits at bit 1 and each later one a bit
    // higher. A valid span outside the held range is simply not set while the packed form is in
    // use.
    return span >= FirstHeldSpan && span < FirstHeldSpan + HeldSpans && (bits_ >> (span - FirstHeldSpan + 1)) & 1;
}

THighlightSpans &THighlightSpans::set(size_t span)
{
    if (span >= HighlightSpans)
        throw std::out_of_range("highlighted span");
    if (std::bitset<HighlightSpans> *spans = onHeap())
        spans->set(span);
    else if (span >= FirstHeldSpan && span < FirstHeldSpan + HeldSpans)
        bits_ |= HeldBit | (uint64_t(1) << (span - FirstHeldSpan + 1));
    else {
        // The new span does not fit the packed form, so the held ones are spread into a full
        // bitset. Assigning that set moves it to the heap, because it now has a span outside the
        // held range.
        std::bitset<HighlightSpans> all;
        for (size_t held = 0; held < HeldSpans; ++held)
            if ((bits_ >> (held + 1)) & 1)
                all.set(FirstHeldSpan + held);
        all.set(span);
        *this = all;
    }
    return *this;
}

size_t THighlightSpans::count() const
{
    if (const std::bitset<HighlightSpans> *spans = onHeap())
        return spans->count();
    // The shift drops HeldBit, which is no span. With the first and third held spans set, bits_ is
    // binary 1011, the shift leaves 101, and the count is 2.
    return size_t(std::popcount(bits_ >> 1));
}

// ---------------------------------------------------------------------------
// The record

void TConcordSpareBytes::Set(const TBytes &bytes, const TStatsWords &statsWords)
{
    // Memory is taken only when some byte or number is not zero, so ordinary lines carry just an
    // empty pointer.
    const bool anySet = std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })
                        || std::any_of(statsWords.begin(), statsWords.end(), [](int32_t v) { return v != 0; });
    if (anySet)
        held_ = std::make_unique<THeld>(THeld{bytes, statsWords});
    else
        held_.reset();
}

// Leaves out the two reserved values of the saved form. Whoever stores a TSearchStatsRec in a line
// must keep them in spare as well, as SetSavedStats and LoadHead do, or they are lost at the next
// save.
TConcordStats::TConcordStats(const TSearchStatsRec &stats)
    : words(stats.words), unit_numbers(stats.unit_numbers), positions_in_units(stats.positions_in_units),
      unit_lengths(stats.unit_lengths)
{
}

TConcordStats::operator TSearchStatsRec() const
{
    TSearchStatsRec stats;
    stats.words = words;
    stats.unit_numbers = unit_numbers;
    stats.positions_in_units = positions_in_units;
    stats.unit_lengths = unit_lengths;
    return stats;
}

TSearchStatsRec TConcordEntryRec::SavedStats() const
{
    TSearchStatsRec stats = extras;
    const TConcordSpareBytes::TStatsWords unused = spare.StatsWords();
    stats.reserved_value20 = unused[0];
    stats.reserved_value40 = unused[1];
    return stats;
}

void TConcordEntryRec::SetSavedStats(const TSearchStatsRec &stats)
{
    extras = stats;
    spare.Set(spare.Bytes(), {stats.reserved_value20, stats.reserved_value40});
}

// Writes a record of exactly SavedSize bytes, and LoadHead reads the same fields in the same
// order. A field added or resized in only one of them shifts everything behind it; the size check
// turns a wrong total into a failure, but it cannot notice two swapped fields of equal size.
bool TConcordEntryRec::SaveHead(TBinaryWriter &w) const
{
    const TSizedHeadCheck check(w.device());
    w.i32(sentinel);
    w.u32(byte_position);
    w.i32(hit_characters);
    w.i32(word_num);
    w.i32(filename_num);
    w.i32(sw_number);
    w.i32(concordance_line_mean_word_rank);
    w.u8(percent_of_file);
    w.boolean(has_percent);
    w.u8(ExtraConcordEntryDatNum);
    w.u8(tag_context_sort_Ptrpos);
    w.i16(midpoint);
    for (const TSortInfoRec &p : fixed_sort_positions)
        p.SaveTo(w);
    w.i32(tag_context_distance_from_SW);
    w.i16(sw_starts);
    w.i16(sw_finishes);
    w.boolean(ColouringTag_at_centre_word);
    w.boolean(showing_empty_tag_by_SW);
    w.boolean(sw_contains_a_tag);
    w.u8(spareB);
    w.i32(spare_int);
    w.i32(conc_line_chars);
    const TConcordSpareBytes::TBytes spareBytes = spare.Bytes();
    w.raw(spareBytes.data(), qint64(spareBytes.size()));
    w.f64(textfile_date);
    SavedStats().SaveTo(w);
    w.u32(0);  // once a pointer
    return w.ok() && check.Took(SavedSize);
}

bool TConcordEntryRec::LoadHead(TBinaryReader &r)
{
    const TSizedHeadCheck check(r.device());
    sentinel = r.i32();
    byte_position = r.u32();
    hit_characters = r.i32();
    word_num = r.i32();
    filename_num = r.i32();
    sw_number = r.i32();
    concordance_line_mean_word_rank = r.i32();
    percent_of_file = r.u8();
    has_percent = r.boolean();
    ExtraConcordEntryDatNum = r.u8();
    tag_context_sort_Ptrpos = r.u8();
    midpoint = r.i16();
    for (TSortInfoRec &p : fixed_sort_positions)
        p.LoadFrom(r);
    tag_context_distance_from_SW = r.i32();
    sw_starts = r.i16();
    sw_finishes = r.i16();
    ColouringTag_at_centre_word = r.boolean();
    showing_empty_tag_by_SW = r.boolean();
    sw_contains_a_tag = r.boolean();
    spareB = r.u8();
    spare_int = r.i32();
    conc_line_chars = r.i32();
    TConcordSpareBytes::TBytes spareBytes;
    for (uint8_t &b : spareBytes)
        b = r.u8();
    textfile_date = r.f64();
    TSearchStatsRec stats;
    stats.LoadFrom(r);
    extras = stats;
    spare.Set(spareBytes, {stats.reserved_value20, stats.reserved_value40});
    r.skip(4);
    return r.ok() && check.Took(SavedSize);
}

// This layout has no sentinel: its first number is hit_characters, which is what ReadFromStream
// sees when it looks ahead. Fields the old head lacks keep the values of a fresh record.
bool TConcordEntryRec::LoadOldHead(TBinaryReader &r)
{
    const TSizedHeadCheck check(r.device());
    hit_characters = r.i32();
    byte_position = r.u32();
    word_num = r.i32();
    r.skip(4);
    filename_num = r.i32();
    sw_number = r.i32();
    percent_of_file = r.u8();
    has_percent = r.boolean();
    ExtraConcordEntryDatNum = r.u8();
    tag_context_sort_Ptrpos = r.u8();
    midpoint = r.i16();
    r.skip(6);
    for (TSortInfoRec &p : fixed_sort_positions)
        p.LoadFrom(r);
    r.skip(2);
    return r.ok() && check.Took(OldSavedSize);
}

// ---------------------------------------------------------------------------
// The line

TConcordanceEntry::TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode)
    : TMVBaseListObject(AParent, using_Unicode)
{
}

TConcordanceEntry::TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TConcordEntryRec &d)
    : TMVBaseListObject(AParent, using_Unicode), fData(d)
{
}

TConcordanceEntry::TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode, TConcordEntryRec &&d)
    : TMVBaseListObject(AParent, using_Unicode), fData(std::move(d))
{
}

TConcordanceList *TConcordanceEntry::ConcordanceList() const
{
    return dynamic_cast<TConcordanceList *>(Parent);
}

void TConcordanceEntry::ClearData()
{
    TMVBaseListObject::ClearData();
    fData = TConcordEntryRec();
}

// The places of an 8-bit line of a double-byte page are byte offsets; once
// the line is widened a double-byte letter is one unit. A place moves to the
// number of letters that start before its byte, which keeps both a first
// letter's place and a last letter's place right whether counted from 0 or 1.
class TBytePlacesToUnits {
public:
    // Builds a table with one entry for each byte and one for the place just past the end. A
    // one-byte letter, a double-byte one and another one-byte letter fill 4 bytes and make 3
    // units, so byte 3, where the last letter starts, moves to 2, and the end, 4, moves to 3.
    TBytePlacesToUnits(const TCodePageTable &page, const QByteArray &bytes) : before_(bytes.size() + 1, 0)
    {
        int32_t letters = 0;
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            int len = 1;
            page.next(bytes, pos, &len);
            for (int k = 0; k < len; ++k)
                before_[pos + k] = letters;
            ++letters;
            pos += len;
        }
        before_[bytes.size()] = letters;
    }
    int32_t Units() const { return before_.back(); }
    int32_t operator()(int32_t byte) const
    {
        // Places at or before 0 stay as they are, and places past the end keep their distance from
        // it: with 4 bytes and 3 units, place 6 becomes 3 + 2 = 5.
        const int32_t last = int32_t(before_.size()) - 1;
        if (byte <= 0)
            return byte;
        return byte <= last ? before_[byte] : before_[last] + (byte - last);
    }
    // A span measured from `from` (a place of the line).
    int32_t Length(int32_t from, int32_t length) const { return (*this)(from + length) - (*this)(from); }

private:
    std::vector<int32_t> before_;
};

namespace {

TSortInfoRec ToUnits(const TBytePlacesToUnits &units, int32_t midpoint, const TSortInfoRec &r)
{
    TSortInfoRec moved = r;
    // A record of two zeros marks an unused position and must stay zero.
    if (r.word_length == 0 && r.start_position == 0)
        return moved;
    // The start is counted from the midpoint, so it is made a place in the line, moved, and then
    // measured from the moved midpoint. Take two double-byte letters, a space and a word at
    // midpoint 5: a record with start -5 and length 4 becomes -3 and 2, because byte 5 moves to
    // unit 3.
    const int32_t start = midpoint + r.start_position;
    moved.start_position = int16_t(units(start) - units(midpoint));
    moved.word_length = int16_t(units.Length(start, r.word_length));
    return moved;
}

TSortInfoRecList ToUnits(const TBytePlacesToUnits &units, int32_t midpoint, const TSortInfoRecList &list)
{
    TSortInfoRecList moved;
    for (int i = 0; i < list.Count(); ++i)
        moved.Add(ToUnits(units, midpoint, list.GetSortInfo(i)));
    return moved;
}

}  // namespace

void TConcordanceEntry::ConvertToUnicode(uint32_t cp)
{
    // The bytes are copied before the text is widened, because the letters can only be counted in
    // the old form. A line that is already Unicode gives no bytes, so its places are never moved a
    // second time.
    const QByteArray bytes = fData.conc_line.IsUnicode() ? QByteArray() : fData.conc_line.AnsiText();
    for (TConcordText *text : {&fData.conc_line, &fData.tag_context}) {
        if (!text->IsUnicode()) {
            TStoredWord ansi = text->Stored();
            *text = BaseConvertedToUnicode(cp, ansi);
        }
    }
    if (bytes.isEmpty())
        return;
    const TCodePageTable page(cp);
    if (!page.isValid() || !page.isDoubleByte())
        return;
    const TBytePlacesToUnits units(page, bytes);
    // Places move only where the widened line has a unit for each letter
    // the walk counted.
    if (units.Units() != bytes.size() && units.Units() == fData.conc_line.Length())
        placesToUnits(units);
}

// Rewrites every place of the line from bytes to units. It must run once only, and while the
// record still holds byte places.
void TConcordanceEntry::placesToUnits(const TBytePlacesToUnits &units)
{
    TConcordEntryRec &d = fData;
    // The old midpoint and the old start of the hit are copied first, since the fields below are
    // overwritten one after another and the later ones still need the byte places.
    const int32_t mid = d.midpoint;
    const int32_t hitStart = mid + d.sw_starts;
    d.hit_characters = units.Length(hitStart, d.hit_characters);
    d.sw_starts = int16_t(units(hitStart) - units(mid));
    d.sw_finishes = int16_t(units(mid + d.sw_finishes) - units(mid));
    for (TSortInfoRec &r : d.fixed_sort_positions)
        r = ToUnits(units, mid, r);
    d.other_left_collocs = ToUnits(units, mid, d.other_left_collocs);
    d.other_right_collocs = ToUnits(units, mid, d.other_right_collocs);
    // The shared lists may be another line's too: this line takes copies.
    if (d.other_context_words && d.other_context_words->Count() > 0)
        d.other_context_words = std::make_shared<TSortInfoRecList>(ToUnits(units, mid, *d.other_context_words));
    if (d.tag_positions_in_line && d.tag_positions_in_line->Count() > 0) {
        const TTagPositionsList &tags = *d.tag_positions_in_line;
        auto moved = std::make_shared<TTagPositionsList>();
        moved->extrainfo = tags.extrainfo;
        moved->extrainfo.centre_sw_position = units(tags.extrainfo.centre_sw_position);
        for (int i = 0; i < tags.Count(); ++i) {
            TTagPositionRec t = tags.GetTagPosition(i);
            // Tag places count from the start of the line, not from the midpoint, so they are
            // looked up directly. The length needs the old place too, which is why it is kept in
            // at.
            const int32_t at = t.tag_position;
            t.tag_position = int16_t(units(at));
            t.used_length = int16_t(units.Length(at, t.used_length));
            moved->Add(t);
        }
        // tags refers to the list being replaced here, so it must not be used after this step.
        d.tag_positions_in_line = std::move(moved);
    }
    d.midpoint = int16_t(units(mid));
}

// Lines are duplicates when text and midpoint agree; which source text they came from plays no
// part. The same words with the search word at another place are not duplicates. When one line is
// 8-bit and the other Unicode, both are widened with the parent's code page before comparing.
bool TConcordanceEntry::Duplicates(TMVBaseListObject *Another, bool using_Unicode)
{
    auto *other = dynamic_cast<TConcordanceEntry *>(Another);
    if (!other || other->fData.midpoint != fData.midpoint)
        return false;
    const TConcordText &a = fData.conc_line;
    const TConcordText &b = other->fData.conc_line;
    if (using_Unicode && a.IsUnicode() && b.IsUnicode())
        return a == b;
    if (!a.IsUnicode() && !b.IsUnicode())
        return a.AnsiText() == b.AnsiText();
    const uint32_t cp = codePageOf(Parent);
    return a.ToWideString(cp) == b.ToWideString(cp);
}

float TConcordanceEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum)
{
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0.0f;
}

QString TConcordanceEntry::LineText() const
{
    return fData.conc_line.ToWideString(codePageOf(Parent));
}

QString TConcordanceEntry::GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode)
{
    switch (AColNum) {
    case LineColumn: return LineText();
    case CategoryColumn: return GetCategory(AColNum).text;
    case TagContextColumn:
        return fData.tag_context.ToWideString(codePageOf(Parent));
    case FilenameColumn: {
        TConcordanceList *list = ConcordanceList();
        if (!list || !list->Document())
            return QString();
        const int32_t index = list->SourceFileIndex(fData);
        if (index < 0)
            return QString();
        const QString full = list->Document()->Filenames().FullFilename(index);
        return list->Document()->ShowFullFilenamePath() ? full : NameOfFullFilename(full);
    }
    default: return TMVBaseListObject::GetAWordAsString(ARowNum, AColNum, use_Unicode);
    }
}

// Only the category can be changed through the grid; a value for any other column is dropped
// without notice.
void TConcordanceEntry::SetAWordAsString(int32_t, int32_t AColNum, const QString &Value, bool)
{
    if (AColNum == CategoryColumn)
        SetCategoryString(Value, AColNum);
}

QString TConcordanceEntry::ConcordanceCharactersAroundMidpoint(int32_t numchars)
{
    if (numchars <= 0)
        return QString();
    const QString line = LineText();
    // A 1-based start before the line's first character starts at it.
    const int64_t start = std::max<int64_t>(1, int64_t(fData.midpoint) - numchars / 2);
    if (start > line.size())
        return QString();
    return line.mid(qsizetype(start - 1), numchars);
}

// Averages the reference list's ranks over the words of the line, so a higher result means rarer
// words. Without a reference list the result is 1, and when no piece of the line counts it is 0.
int32_t TConcordanceEntry::ComputeMeanWordRank()
{
    TConcordanceList *list = ConcordanceList();
    T_WholeConcordHolder *document = list ? list->Document() : nullptr;
    const TConcReferenceWordlist *reference = document ? document->fReferenceCorpusWordlist.get() : nullptr;
    if (!reference || !reference->HasWordList())
        return 1;
    float sum = 0;
    int32_t pieces = 0;
    const QStringList parts = LineText().split(QLatin1Char(' '));
    for (QString piece : parts) {
        piece = piece.trimmed();
        // Cuts everything before the first and after the last letter, but keeps what lies between:
        // "(don't)," becomes "don't". A piece without letters becomes empty and is not counted.
        qsizetype first = 0;
        while (first < piece.size() && !piece.at(first).isLetter())
            ++first;
        qsizetype last = piece.size();
        while (last > first && !piece.at(last - 1).isLetter())
            --last;
        piece = piece.mid(first, last - first);
        if (piece.isEmpty() || TMVBaseDataClass::BeginsWithCapital(piece))
            continue;
        ++pieces;
        const int32_t rank = reference->RankOfWord(piece);
        // A word missing from the list is ranked 1000 beyond its number of entries. With 5000
        // entries, one word of rank 10 and one missing word give (10 + 6000) / 2 = 3005.
        sum += rank >= 0 ? float(rank) : float(reference->EntryCount()) + 1000.0f;
    }
    if (pieces == 0)
        pieces = 1;
    return int32_t(std::lround(sum / float(pieces)));
}

// ---------------------------------------------------------------------------
// Stream

void TConcordanceEntry::clearCollocatePositions()
{
    fData.other_left_collocs.Clear();
    fData.other_right_collocs.Clear();
}

// Gives the line a new list in place of any it shared, so reading tags cannot change another
// line's list.
TTagPositionsList &TConcordanceEntry::newTagList()
{
    fData.tag_positions_in_line = TSharedLineList<TTagPositionsList>::Make();
    return *fData.tag_positions_in_line;
}

void TConcordanceEntry::noteTagFileData()
{
    if (TConcordanceList *list = ConcordanceList())
        list->fHasTagFileData = true;
}

bool TConcordanceEntry::readText(TBinaryReader &r, bool use_Unicode, TConcordText &text)
{
    TStoredWord word;
    if (!ReadStoredWord(r, use_Unicode, word))
        return false;
    text = word;
    return true;
}

bool TConcordanceEntry::readPositions(TBinaryReader &r, int32_t version, TSortInfoRecList &list)
{
    // Every position list starts with its count. A negative one is refused before the list is
    // touched.
    const int32_t n = r.i32();
    if (!r.ok() || n < 0)
        return false;
    return list.ReadFromStream(n, version, r);
}

// Reads one line in either layout. On false the record may be partly filled, so the caller should
// not use it. Exceptions from the text and list code are also turned into false.
bool TConcordanceEntry::ReadFromStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        fLastReadProblem = NoReadProblem;
        fData = TConcordEntryRec();
        // A line without a parent list is read as the version that first kept conc_line_chars, so
        // the stored number is used as it is.
        const int32_t version = Parent ? Parent->GetVersionNumber() : FirstVersionKeepingLineChars;
        TBinaryReader r(Stream);
        const qint64 start = Stream.pos();
        const int32_t s = r.i32();
        if (!r.ok()) {
            fLastReadProblem = ShortFirstRead;
            return false;
        }
        if (!Stream.seek(start))
            return false;
        // The first number is the sentinel, of either sign, in the current layout, and the hit's
        // character count in the older one. Zero is refused rather than tried as an older line.
        // The stream has already been set back, so either reader starts at the beginning of the
        // line.
        if (s != 0 && s != TConcordEntryRec::CurrentSentinel && s != -TConcordEntryRec::CurrentSentinel)
            return readOlderLayout(r, use_Unicode, version);
        if (s == 0) {
            fLastReadProblem = ZeroSentinel;
            return false;
        }
        if (!r.need(TConcordEntryRec::SavedSize) || !fData.LoadHead(r))
            return false;
        const TConcordReadingState &state = ConcordReadingState;
        if (state.brackets_translated == 0 && fData.sw_number >= 0 && fData.sw_number < state.sw_contains_a_tag.size())
            fData.sw_contains_a_tag = state.sw_contains_a_tag.at(fData.sw_number);
        if (!readText(r, use_Unicode, fData.conc_line))
            return false;
        if (version < FirstVersionKeepingLineChars)
            fData.conc_line_chars = StoredStringCharsAllocated(fData.conc_line);
        if (!readText(r, use_Unicode, fData.tag_context))
            return false;
        clearCollocatePositions();
        fData.other_context_words = TSharedLineList<TSortInfoRecList>::Make();
        if (!readPositions(r, version, *fData.other_context_words))
            return false;
        const int32_t tags = r.i32();
        if (!r.ok())
            return false;
        // SaveToStream writes the tag count negated, so it normally arrives below zero here and
        // goes to the list's reader with its sign. The test must stay "not zero", since "greater
        // than zero" would skip the tags and read them as collocate positions.
        if (tags != 0) {
            // The centre is set before the list is read: the search word's start counts from the
            // midpoint, so adding the midpoint gives its place in the line.
            TTagPositionsList &list = newTagList();
            list.extrainfo.centre_sw_position =
                fData.fixed_sort_positions[SearchWordFixedIndex].start_position + fData.midpoint;
            if (!list.ReadFromStream(tags, r))
                return false;
            noteTagFileData();
        }
        return readPositions(r, version, fData.other_left_collocs)
               && readPositions(r, version, fData.other_right_collocs) && r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

bool TConcordanceEntry::readOlderLayout(TBinaryReader &r, bool use_Unicode, int32_t version)
{
    fData = TConcordEntryRec();
    if (!r.need(TConcordEntryRec::OldSavedSize) || !fData.LoadOldHead(r))
        return false;
    if (version >= FirstVersionWithOldAdditionalData) {
        TOldConcordanceAdditionalData additional;
        // Additional data that fails while the stream itself is still good does not spoil the
        // line: reading goes on with the text, and the context words stay unset.
        if (additional.ReadFromStream(r, use_Unicode, version)) {
            if (std::unique_ptr<TSortInfoRecList> words = additional.TakeOtherContextWords())
                fData.other_context_words = TSharedLineList<TSortInfoRecList>::Make(std::move(*words));
            fData.concordance_line_mean_word_rank = additional.data.concordance_line_mean_word_rank;
        } else if (!r.ok()) {
            return false;
        }
    } else {
        fData.other_context_words = TSharedLineList<TSortInfoRecList>::Make();
    }
    if (!readText(r, use_Unicode, fData.conc_line))
        return false;
    fData.conc_line_chars = StoredStringCharsAllocated(fData.conc_line);
    if (!readText(r, use_Unicode, fData.tag_context))
        return false;
    clearCollocatePositions();
    if (fData.ExtraConcordEntryDatNum == TConcordEntryRec::FirstExtras
        || fData.ExtraConcordEntryDatNum == TConcordEntryRec::AllExtras) {
        // Starting from the record's present values matters for FirstExtras, where only the first
        // FirstExtrasBytes are stored and the remaining numbers keep what they had.
        TSearchStatsRec stats = fData.SavedStats();
        stats.LoadFrom(r, fData.ExtraConcordEntryDatNum == TConcordEntryRec::FirstExtras
                              ? TConcordEntryRec::FirstExtrasBytes
                              : TSearchStatsRec::Size);
        fData.SetSavedStats(stats);
    }
    if (!r.ok())
        return false;
    const int32_t tags = r.i32();
    // This layout stores the tag count as a plain positive number, unlike the negated one of the
    // current layout, so a value below zero means a broken line.
    if (!r.ok() || tags < 0)
        return false;
    if (tags > 0 && !newTagList().ReadFromStream(tags, r))
        return false;
    return readPositions(r, version, fData.other_left_collocs)
           && readPositions(r, version, fData.other_right_collocs) && r.ok();
}

// Always writes the current layout, whatever the line was read from, and marks the record itself
// accordingly. The blocks must follow in the order ReadFromStream takes them: head, line, tag
// context, context words, tags, then left and right collocates.
bool TConcordanceEntry::SaveToStream(QIODevice &Stream, bool use_Unicode)
{
    try {
        fData.sentinel = TConcordEntryRec::CurrentSentinel;
        fData.ExtraConcordEntryDatNum = TConcordEntryRec::AllExtras;
        TBinaryWriter w(Stream);
        if (!fData.SaveHead(w))
            return false;
        const uint32_t cp = codePageOf(Parent);
        for (const TConcordText *text : {&fData.conc_line, &fData.tag_context}) {
            // The file's form decides, not the line's: 8-bit text is widened for a Unicode file,
            // and Unicode text is narrowed for an 8-bit one, where letters missing from the code
            // page do not survive.
            if (use_Unicode)
                WriteUnknownLengthPointer(w, text->ToWideString(cp), true);
            else
                WriteUnknownLengthPointer(
                    w, text->IsUnicode() ? WideCharToMultiByte(cp, 0, text->WideText()) : text->AnsiText());
        }
        // A line without a list is written as a count of 0, so it comes back with an empty list
        // instead of none.
        auto savePositions = [&w](const TSortInfoRecList *list) {
            w.i32(list ? list->Count() : 0);
            if (list)
                list->SaveToStream(w);
        };
        savePositions(fData.other_context_words.get());
        const int32_t tags = fData.tag_positions_in_line ? fData.tag_positions_in_line->Count() : 0;
        w.i32(-tags);
        if (tags != 0)
            fData.tag_positions_in_line->SaveToStream(w);
        savePositions(&fData.other_left_collocs);
        savePositions(&fData.other_right_collocs);
        return w.ok();
    } catch (const std::exception &) {
        return false;
    }
}
