#pragma once
// Word positions of a concordance line and the small building blocks that
// work on them: the list of positions a line keeps beyond its fixed eleven,
// the look-up of a word by span position, the outward walk from the search
// word to a collocate horizon, the readers of two older saved layouts (the
// additional data of old lines and old collocate records) and the holder of
// a line's merge key.
//
// Span positions: the words round a hit are numbered 0 to 101, 50 being the
// search word, 49 the first word to its left, 51 the first to its right.
// Positions 45 to 55 are held in the line's fixed array; 44 and below in its
// left list (element k = position 44 - k), 56 and above in its right list
// (element k = position 56 + k).
//
// Byte form of one position (TSortInfoRec, 6 bytes): int16 start_position
// (characters from the line's midpoint to the word's first character,
// negative to the left), int16 word_length (0: no word there), uint8
// barrier (boundary level; higher is stronger), one pad byte.

#include "outside/base_headingsu.h"
#include "outside/binary_stream.h"

#include <QIODevice>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct TConcordEntryRec;
struct TCollocateEntryRec32;

// A span position, 0 to 101.
using TConcordance_span_type = uint8_t;
// A boundary level (0 none, 1 punctuation, 2 sentence ... 6 end of text).
using Tcollocates_stop_at_type = uint8_t;

constexpr TConcordance_span_type SearchWordSpan = NodePosition;
constexpr TConcordance_span_type FirstFixedSpan = 45;
constexpr TConcordance_span_type LastFixedSpan = 55;
constexpr int FixedSortPositions = 11;
constexpr TConcordance_span_type HighestSpan = 101;

struct TSortInfoRec {
    static constexpr int Size = 6;
    int16_t start_position = 0;
    int16_t word_length = 0;
    uint8_t barrier = 0;
    uint8_t pad = 0;

    void SaveTo(TBinaryWriter &w) const;
    void LoadFrom(TBinaryReader &r);
    bool operator==(const TSortInfoRec &) const = default;
};

// The positions of further words of one line, in order. A line holds only
// a few words past its fixed eleven, and every position beyond its last
// word is the same empty one: the list keeps its last run of equal records
// as one record and a count, so a line of 45 positions a side keeps a few
// records, not 45. The list is one 64-bit word: empty (the lines of a
// concordance whose horizons stay within the fixed positions), or up to two
// records of small values and a run of at most 1023 held in the word itself
// (most lines: a word or two, then the empty run to the horizon), or the
// address of a heap block holding the counts and the records. What Count,
// GetSortInfo and the saved form give is the same as if every record were
// held.
class TSortInfoRecList {
public:
    TSortInfoRecList() = default;
    TSortInfoRecList(const TSortInfoRecList &other) { *this = other; }
    TSortInfoRecList(TSortInfoRecList &&other) noexcept : word_(other.word_) { other.word_ = 0; }
    TSortInfoRecList &operator=(const TSortInfoRecList &other);
    TSortInfoRecList &operator=(TSortInfoRecList &&other) noexcept;
    ~TSortInfoRecList() { Clear(); }

    int Count() const { return stored() + repeats(); }
    void Add(const TSortInfoRec &e)
    {
        // Most records added repeat the one before, held in the word.
        if (isInline() && fitsInline(e) && repeats() < MostInlineRepeats &&
            ((word_ >> recordShift(stored() - 1)) & RecordBits) == packed(e)) {
            word_ += uint64_t(1) << 3;
            return;
        }
        addOther(e);
    }
    void Clear();
    // An all-zero record (no word) outside 0 .. Count() - 1.
    TSortInfoRec GetSortInfo(int i) const
    {
        const int n = stored();
        if (i < 0 || n == 0)
            return TSortInfoRec();
        if (i < n)
            return record(i);
        return i < Count() ? record(n - 1) : TSortInfoRec();
    }
    // Appends n records of 6 bytes (the same form for every parent
    // version). False, with nothing appended, when n is negative or the
    // stream holds fewer than n records.
    bool ReadFromStream(int32_t n, int32_t parent_version, QIODevice &Stream);
    bool ReadFromStream(int32_t n, int32_t parent_version, TBinaryReader &r);
    // Each record's 6 bytes in order; no count.
    bool SaveToStream(QIODevice &Stream) const;
    bool SaveToStream(TBinaryWriter &w) const;

private:
    // A heap block: the records kept one by one follow its counts, in room
    // for the power of two at or above their number (two at least).
    struct TBlock {
        int32_t stored;   // records kept one by one
        int32_t repeats;  // copies of the last of them after it
        int32_t room;
    };
    // The word held in itself: bit 0 set, bits 1-2 the records kept, bits
    // 3-12 the run after the last, then each record in 24 bits (its start
    // as a signed byte, its length and its barrier as bytes; its pad 0).
    static constexpr uint64_t InlineBit = 1;
    static constexpr int MostInlineStored = 2;
    static constexpr int MostInlineRepeats = 1023;
    static bool fitsInline(const TSortInfoRec &e)
    {
        return e.start_position >= -128 && e.start_position <= 127 && e.word_length >= 0 && e.word_length <= 255 &&
               e.pad == 0;
    }
    static uint64_t packed(const TSortInfoRec &e)
    {
        return uint64_t(uint8_t(int8_t(e.start_position))) | uint64_t(uint8_t(e.word_length)) << 8 |
               uint64_t(e.barrier) << 16;
    }
    static int recordShift(int i) { return 16 + 24 * i; }
    static constexpr uint64_t RecordBits = (uint64_t(1) << 24) - 1;
    void addOther(const TSortInfoRec &e);
    bool isInline() const { return word_ & InlineBit; }
    TBlock *block() const { return isInline() ? nullptr : reinterpret_cast<TBlock *>(word_); }
    int stored() const
    {
        if (isInline())
            return int((word_ >> 1) & 3);
        return word_ ? block()->stored : 0;
    }
    int repeats() const
    {
        if (isInline())
            return int((word_ >> 3) & 1023);
        return word_ ? block()->repeats : 0;
    }
    TSortInfoRec record(int i) const
    {
        if (!isInline())
            return reinterpret_cast<const TSortInfoRec *>(block() + 1)[i];
        const uint64_t bits = word_ >> recordShift(i);
        TSortInfoRec e;
        e.start_position = int8_t(uint8_t(bits));
        e.word_length = int16_t(uint8_t(bits >> 8));
        e.barrier = uint8_t(bits >> 16);
        return e;
    }
    void setInline(int stored, int repeats, uint64_t records)
    {
        word_ = InlineBit | uint64_t(stored) << 1 | uint64_t(repeats) << 3 | records;
    }
    // The records in a heap block from now on, with room for at least
    // records of them.
    void moveToBlock(int records);
    static int roomFor(int records);
    TSortInfoRec *blockRecords() { return reinterpret_cast<TSortInfoRec *>(block() + 1); }
    // Appends n copies of e to the records kept one by one, in a block.
    // Takes the record by value: it may be one of the records the growth
    // frees.
    void store(TSortInfoRec e, int n);

    uint64_t word_ = 0;
};

// The word position at span position p of a line (no word when the line
// has none there).
TSortInfoRec GetSortInfoAtSpan(const TConcordEntryRec &d, TConcordance_span_type p);
// (i + 45) and (55 - p), as 8-bit values.
TConcordance_span_type SpanFromFixedIndex(int i);
TConcordance_span_type SpanMirror(TConcordance_span_type p);
// How far a collocate window reaches from the search word towards the
// horizon before a gap or a boundary of at least stop_level (0: boundaries
// are ignored). Leftwards the result is the furthest position reached
// before the gap or the bounding word (that word not included); rightwards
// the position of the first gap or bounding word (the bounding word being
// the last one reached), or the horizon.
TConcordance_span_type SpanReachBeforeBarrier(bool rightwards, TConcordance_span_type horizon,
                                              Tcollocates_stop_at_type stop_level, const TConcordEntryRec &d);

// The additional data of a line saved in an older layout: its mean word
// rank and (from list version 12) the positions of its context words.
struct TOldConcordanceAdditionalData_Rec {
    int32_t concordance_line_mean_word_rank = 0;
};

class TOldConcordanceAdditionalData {
public:
    TOldConcordanceAdditionalData();
    // int32 rank; from version 12 an int32 count and that many records.
    // False when any of it is missing; what was read stays.
    bool ReadFromStream(TBinaryReader &r, bool use_Unicode, int32_t version);
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode, int32_t version);
    bool SaveToStream(QIODevice &Stream, bool use_Unicode, int32_t version) const;
    // Hands the list over; the holder keeps none afterwards.
    std::unique_ptr<TSortInfoRecList> TakeOtherContextWords() { return std::move(other_context_words); }

    TOldConcordanceAdditionalData_Rec data;
    std::unique_ptr<TSortInfoRecList> other_context_words;
};

// An old collocate record: 20 bytes into record bytes 0-19 (relation, the
// highest position frequency, total, left and right totals), the word as a
// stored string of unknown length, an int32 count and that many int32
// position frequencies; then, from old version 1, 4 bytes into record
// bytes 24-27 (search-word number) and, from old version 2, 4 bytes into
// bytes 20-23 (texts). Both frequency arrays are sized to the count. The
// record is zeroed first; false unless every part arrived whole.
bool ReadOldCollocateRecord(QIODevice &Stream, bool use_Unicode, int32_t old_version, TCollocateEntryRec32 &rec);

// The source file and search word of one line, kept while two concordance
// documents are merged.
struct TConcEntryMergeRec {
    QString full_filename;
    QString search_word;
};

class TConcEntryMergeRecHolder {
public:
    explicit TConcEntryMergeRecHolder(const TConcEntryMergeRec &e) : data(e) {}
    TConcEntryMergeRec data;
};

// Exact ordinal comparisons of two texts, 8-bit and UTF-16: the cluster
// tree compares its items' texts with them, and so do the sorts of the
// lists computed from concordance lines.
int32_t CompareClusterTextsA(const QByteArray &a, const QByteArray &b);
int32_t CompareClusterTextsW(const QString &a, const QString &b);
