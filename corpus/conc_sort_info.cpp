/*
 * Keeps, saves and looks up the word positions round a hit, packed into one 64-bit word while they
 * are few and small and in a heap block otherwise. Records enter through Add, which passes what
 * its quick path cannot take to addOther; that extends the run, packs another record or moves the
 * list to a block, where store appends and grows. The span helpers read these lists together with
 * the fixed positions and walk outwards from the search word. Readers of older layouts rebuild
 * lists through the same Add, so runs are folded again on loading.
 */
#include "corpus/conc_sort_info.h"

#include "corpus/concordance_entry.h"
#include "outside/mdef.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"

#include <QString>

#include <bit>
#include <new>

// The order of the fields is the saved form: LoadFrom reads the same six bytes back in the same
// order, the pad included.
void TSortInfoRec::SaveTo(TBinaryWriter &w) const
{
    w.i16(start_position);
    w.i16(word_length);
    w.u8(barrier);
    w.u8(pad);
}

void TSortInfoRec::LoadFrom(TBinaryReader &r)
{
    start_position = r.i16();
    word_length = r.i16();
    barrier = r.u8();
    pad = r.u8();
}

// ---------------------------------------------------------------------------

TSortInfoRecList &TSortInfoRecList::operator=(const TSortInfoRecList &other)
{
    // Without this test Clear would free the very block about to be copied.
    if (this == &other)
        return *this;
    Clear();
    // An inline or empty word owns no memory, so copying its bits copies the whole list; only a
    // block needs one of its own.
    if (other.isInline() || !other.word_) {
        word_ = other.word_;
        return *this;
    }
    const TBlock &from = *other.block();
    // Storing blank records makes a block of the right size and sets its count; the real records
    // then overwrite the blanks. The run is copied separately because store never touches it.
    store(TSortInfoRec(), from.stored);
    std::copy_n(reinterpret_cast<const TSortInfoRec *>(&from + 1), from.stored, blockRecords());
    block()->repeats = from.repeats;
    return *this;
}

TSortInfoRecList &TSortInfoRecList::operator=(TSortInfoRecList &&other) noexcept
{
    if (this == &other)
        return *this;
    Clear();
    word_ = other.word_;
    // The source gives up its word, or both destructors would free the same block.
    other.word_ = 0;
    return *this;
}

void TSortInfoRecList::Clear()
{
    // block() is null for an inline word and for an empty one, so only a heap block is freed.
    if (TBlock *b = block()) {
        b->~TBlock();
        ::operator delete(b);
    }
    word_ = 0;
}

void TSortInfoRecList::addOther(const TSortInfoRec &e)
{
    const int n = stored();
    const int run = repeats();
    // A record equal to the last one only lengthens the run. A different one ends it, since a run
    // can stand only after the last stored record.
    if (n > 0 && e == record(n - 1)) {
        if (!isInline()) {
            ++block()->repeats;
            return;
        }
        if (run < MostInlineRepeats) {
            // The mask drops the low 16 bits, where the flag and the two counts live, and keeps
            // the packed records above them.
            setInline(n, run + 1, word_ & ~((uint64_t(1) << 16) - 1));
            return;
        }
        // The word's run is full at 1023. moveToBlock carries that count over, and the increment
        // makes it 1024.
        moveToBlock(n);
        ++block()->repeats;
        return;
    }
    if (isInline() || !word_) {
        // A run already held must be written out before e, which makes more
        // records than the word holds.
        if (run == 0 && n < MostInlineStored && fitsInline(e)) {
            const uint64_t records = (word_ & ~((uint64_t(1) << 16) - 1)) | packed(e) << recordShift(n);
            setInline(n + 1, 0, records);
            return;
        }
        // Room for the run written out as well as e: two records with a run of 5 need 2 + 5 + 1 =
        // 8, so the two store calls below need not grow the block.
        moveToBlock(n + run + 1);
    }
    TBlock *b = block();
    if (b->repeats > 0) {
        const int repeated = b->repeats;
        // Zeroed before store, which copies the count into a grown block; left standing, the run
        // would be counted twice.
        b->repeats = 0;
        store(blockRecords()[b->stored - 1], repeated);
    }
    store(e, 1);
}

// Called only on an inline or empty list, so at most two records have to be unpacked into held.
void TSortInfoRecList::moveToBlock(int records)
{
    const int n = stored();
    const int run = repeats();
    std::array<TSortInfoRec, MostInlineStored> held{};
    for (int i = 0; i < n; ++i)
        held[size_t(i)] = record(i);
    const int room = roomFor(std::max(records, n));
    // Header and records share one allocation, the records starting right behind the header, where
    // record() and blockRecords() look for them. Clear then frees both at once.
    void *memory = ::operator new(sizeof(TBlock) + size_t(room) * sizeof(TSortInfoRec));
    auto *made = new (memory) TBlock{n, run, room};
    std::copy_n(held.data(), n, reinterpret_cast<TSortInfoRec *>(made + 1));
    // The address is even because of the block's alignment, so bit 0 stays clear and isInline()
    // can tell a block from packed records.
    word_ = reinterpret_cast<uint64_t>(made);
}

int TSortInfoRecList::roomFor(int records)
{
    // 3 records get room for 4, and 5 get room for 8. Doubling keeps the number of copies low
    // while a list grows.
    return records <= 2 ? 2 : int(std::bit_ceil(uint32_t(records)));
}

void TSortInfoRecList::store(TSortInfoRec e, int n)
{
    if (n <= 0)
        return;
    if (!word_ || isInline())
        moveToBlock(stored() + n);
    const int now = block()->stored;
    const int after = now + n;
    if (roomFor(after) > block()->room) {
        const int room = roomFor(after);
        void *memory = ::operator new(sizeof(TBlock) + size_t(room) * sizeof(TSortInfoRec));
        auto *grown = new (memory) TBlock{now, block()->repeats, room};
        std::copy_n(blockRecords(), now, reinterpret_cast<TSortInfoRec *>(grown + 1));
        // The old block is freed only after its records and its run have been copied to the new
        // one.
        Clear();
        word_ = reinterpret_cast<uint64_t>(grown);
    }
    std::fill_n(blockRecords() + now, n, e);
    block()->stored = after;
}

bool TSortInfoRecList::ReadFromStream(int32_t n, int32_t, TBinaryReader &r)
{
    // The size is checked before the first Add, so a short stream leaves the list as it was. The
    // product is taken in 64 bits because n * 6 can overflow 32.
    if (n < 0 || !r.need(qint64(n) * TSortInfoRec::Size))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        TSortInfoRec rec;
        rec.LoadFrom(r);
        Add(rec);
    }
    return r.ok();
}

bool TSortInfoRecList::ReadFromStream(int32_t n, int32_t parent_version, QIODevice &Stream)
{
    TBinaryReader r(Stream);
    return ReadFromStream(n, parent_version, r);
}

bool TSortInfoRecList::SaveToStream(TBinaryWriter &w) const
{
    const int n = stored();
    for (int i = 0; i < n; ++i)
        record(i).SaveTo(w);
    // The run is written out record by record, so the stream holds Count() records. A run implies
    // a stored record, which makes n - 1 valid.
    const int run = repeats();
    if (run > 0) {
        const TSortInfoRec last = record(n - 1);
        for (int i = 0; i < run; ++i)
            last.SaveTo(w);
    }
    return w.ok();
}

bool TSortInfoRecList::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    return SaveToStream(w);
}

// ---------------------------------------------------------------------------
// Span helpers

TSortInfoRec GetSortInfoAtSpan(const TConcordEntryRec &d, TConcordance_span_type p)
{
    // Position 47 is fixed element 2, 40 is left element 4 and 60 is right element 4. Past the end
    // of a side list the result has length 0, which callers take as no word.
    if (p >= FirstFixedSpan && p <= LastFixedSpan)
        return d.fixed_sort_positions[size_t(p - FirstFixedSpan)];
    if (p < FirstFixedSpan)
        return d.other_left_collocs.GetSortInfo(FirstFixedSpan - 1 - p);
    return d.other_right_collocs.GetSortInfo(p - (LastFixedSpan + 1));
}

TConcordance_span_type SpanFromFixedIndex(int i)
{
    return TConcordance_span_type(i + FirstFixedSpan);
}

TConcordance_span_type SpanMirror(TConcordance_span_type p)
{
    // Counts from the right end: 55 gives 0, 50 gives 5, 45 gives 10. Above 55 the result wraps,
    // 56 giving 255.
    return TConcordance_span_type(LastFixedSpan - p);
}

TConcordance_span_type SpanReachBeforeBarrier(bool rightwards, TConcordance_span_type horizon,
                                              Tcollocates_stop_at_type stop_level, const TConcordEntryRec &d)
{
    auto stopsAt = [&](int p) {
        // Leaving the range 0 to 101 counts as a stop, so no horizon can carry the walk past the
        // numbered positions.
        if (p < 0 || p > HighestSpan)
            return true;
        const TSortInfoRec word = GetSortInfoAtSpan(d, TConcordance_span_type(p));
        return word.word_length == 0 || (stop_level != 0 && word.barrier >= stop_level);
    };
    int p = SearchWordSpan;
    if (rightwards) {
        if (horizon <= SearchWordSpan)
            return SearchWordSpan;
        // The word stood on is tested, beginning with the search word. With horizon 55 and a
        // boundary on 52 the walk returns 52. The horizon itself is returned untested and may be a
        // gap, so callers check the word's length.
        for (;;) {
            if (stopsAt(p))
                return TConcordance_span_type(p);
            ++p;
            if (p >= horizon)
                return TConcordance_span_type(p);
        }
    }
    if (horizon >= SearchWordSpan)
        return SearchWordSpan;
    // Here the next word is tested before stepping onto it: with horizon 45 and a boundary on 48
    // the walk returns 49.
    for (;;) {
        if (stopsAt(p - 1))
            return TConcordance_span_type(p);
        --p;
        if (p <= horizon)
            return TConcordance_span_type(p);
    }
}

// ---------------------------------------------------------------------------
// Old additional data

namespace {

// Old additional data carries its context words from this version on.
constexpr int32_t FirstVersionWithContextWords = 12;

}  // namespace

TOldConcordanceAdditionalData::TOldConcordanceAdditionalData()
    : other_context_words(std::make_unique<TSortInfoRecList>())
{
}

bool TOldConcordanceAdditionalData::ReadFromStream(TBinaryReader &r, bool, int32_t version)
{
    data.concordance_line_mean_word_rank = r.i32();
    if (!r.ok())
        return false;
    if (version < FirstVersionWithContextWords)
        return true;
    // TakeOtherContextWords leaves no list behind, so a holder used again needs a new one.
    if (!other_context_words)
        other_context_words = std::make_unique<TSortInfoRecList>();
    const int32_t n = r.i32();
    if (!r.ok())
        return false;
    return other_context_words->ReadFromStream(n, version, r);
}

bool TOldConcordanceAdditionalData::ReadFromStream(QIODevice &Stream, bool use_Unicode, int32_t version)
{
    TBinaryReader r(Stream);
    return ReadFromStream(r, use_Unicode, version);
}

bool TOldConcordanceAdditionalData::SaveToStream(QIODevice &Stream, bool, int32_t) const
{
    TBinaryWriter w(Stream);
    w.i32(data.concordance_line_mean_word_rank);
    // Count() includes the run, matching the number of records SaveToStream writes. A list already
    // handed over is saved as a count of 0.
    w.i32(other_context_words ? other_context_words->Count() : 0);
    if (other_context_words)
        other_context_words->SaveToStream(w);
    return w.ok();
}

// ---------------------------------------------------------------------------
// Old collocate records

bool ReadOldCollocateRecord(QIODevice &Stream, bool use_Unicode, int32_t old_version, TCollocateEntryRec32 &rec)
{
    // An exception on the way, such as a failed allocation, becomes false. The record is filled in
    // place, so after false it may be partly filled.
    try {
        rec = TCollocateEntryRec32();
        TBinaryReader r(Stream);
        // A record cut inside its first 20 bytes would have the rest read
        // from the wrong place.
        if (!r.need(20))
            return false;
        rec.relation = r.f32();
        rec.max_position_freq = r.i32();
        rec.total = r.i32();
        rec.total_left = r.i32();
        rec.total_right = r.i32();
        if (!ReadUnknownLengthPointer(r, use_Unicode, rec.word))
            return false;
        const int32_t n = r.i32();
        // Checking the count against the stream before reserve keeps a damaged count from claiming
        // memory for numbers that are not there.
        if (!r.ok() || n < 0 || !r.need(qint64(n) * 4))
            return false;
        MyYieldProcess();
        QList<int32_t> freqs;
        freqs.reserve(n);
        for (int32_t i = 0; i < n; ++i)
            freqs.append(r.i32());
        rec.position_freqs.value = freqs;
        // The old layout stores no lemma frequencies, so they start as zeros, one for each
        // position frequency.
        rec.lemma_position_freqs.value = QList<int32_t>(n, 0);
        if (old_version > 0)
            rec.sw_number = r.i32();
        if (old_version > 1)
            rec.texts = r.i32();
        return r.ok();
    } catch (const std::exception &) {
        return false;
    }
}

// ---------------------------------------------------------------------------

int32_t CompareClusterTextsA(const QByteArray &a, const QByteArray &b)
{
    // compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareClusterTextsW(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
