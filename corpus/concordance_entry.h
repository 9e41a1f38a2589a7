#pragma once
// One line of a concordance: the text round one hit of a search word in one
// source text, the positions of the words round the hit, the tags inside
// the line, the hit's place in its text and its running text statistics.
//
// Saved form of a line (little-endian), written from the stream's position:
//   224 bytes   the record's head (table below)
//   conc_line, tag_context   each a length-prefixed text (int32 count, then
//               UTF-16 units or 8-bit bytes by the list's Unicode mode)
//   int32 n, n x 6 bytes    other_context_words
//   int32 -t    minus the number of tags; when not 0, the 64-byte tag extra
//               record and t x 16 bytes (conc_tag_positions.h)
//   int32 n, n x 6 bytes    other_left_collocs
//   int32 n, n x 6 bytes    other_right_collocs
//
// Head (offsets): 0 sentinel (500), 4 byte_position, 8 hit_characters,
// 12 word_num, 16 filename_num (1-based), 20 sw_number (0-based), 24 mean
// word rank, 28 percent_of_file, 29 has_percent, 30 ExtraConcordEntryDatNum,
// 31 tag_context_sort_Ptrpos, 32 midpoint (int16), 34 fixed_sort_positions
// (11 x 6 bytes, spans 45 to 55), 100 tag_context_distance_from_SW, 104
// sw_starts (int16), 106 sw_finishes (int16), 108 ColouringTag_at_centre_word,
// 109 showing_empty_tag_by_SW, 110 sw_contains_a_tag, 111 spareB, 112
// spare_int, 116 conc_line_chars, 120 spare (32 bytes), 152 textfile_date
// (double, Julian), 160 extras (TSearchStatsRec, 60 bytes), 220 four bytes
// that once held a pointer: written as zeros, ignored on reading.
//
// Lines of older lists begin with a 104-byte record (see ReadFromStream).

#include "core/work_MV_base.h"
#include "corpus/conc_sort_info.h"
#include "corpus/conc_tag_positions.h"
#include "outside/mdef.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

class TConcordanceList;

constexpr int HighlightSpans = 104;

// The text of a line or of its tag context as a line keeps it, in one heap
// block shared by its copies. A UTF-16 text whose every unit is below 256
// (most lines of texts in Western European languages) is held one byte a
// unit, so a line of 80 such characters takes 80 bytes rather than 160; it
// still answers as the UTF-16 text it was given. An 8-bit text (a list not
// working in Unicode) is held as its bytes. A null text and the empty ones
// take no block.
class TConcordText {
public:
    TConcordText() = default;
    // The stored word's kind and units. Not explicit: the rest of the
    // program hands a line its texts as stored words.
    TConcordText(const TStoredWord &w);
    TConcordText(const TConcordText &other) noexcept : block_(other.block_) { hold(); }
    TConcordText(TConcordText &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TConcordText &operator=(const TConcordText &other) noexcept;
    TConcordText &operator=(TConcordText &&other) noexcept;
    ~TConcordText() { release(); }
    static TConcordText Wide(QStringView text);
    static TConcordText Ansi(QByteArrayView text);

    bool IsNull() const { return block_ == nullptr; }
    bool IsUnicode() const { return block_ && (block_->bits & WideBit); }
    bool IsEmpty() const { return Length() == 0; }
    // Code units (UTF-16) or bytes (8-bit).
    qsizetype Length() const { return block_ ? qsizetype(block_->bits & LengthBits) : 0; }
    // The text of the line's own kind; a text of the other kind (or null)
    // answers an empty one.
    QString WideText() const { return IsUnicode() ? WideMid(0, Length()) : QString(); }
    QByteArray AnsiText() const { return block_ && !IsUnicode() ? AnsiMid(0, Length()) : QByteArray(); }
    // Units from..from + n (within the text) of a UTF-16 text, empty for an
    // 8-bit one; bytes from..from + n of an 8-bit text, empty for UTF-16.
    QString WideMid(qsizetype from, qsizetype n) const;
    QByteArray AnsiMid(qsizetype from, qsizetype n) const;
    // Unit i (within the text) of a UTF-16 text.
    QChar At(qsizetype i) const { return block_->bits & NarrowBit ? QChar(char16_t(narrow()[i])) : QChar(wide()[i]); }
    // Where WideView widens units held one byte each: a short run in the
    // array, with no allocation, a longer one in the text.
    struct TWideScratch {
        std::array<char16_t, 64> units;
        QString longer;
    };
    // Units from..from + n of a UTF-16 text as a view: into the text itself
    // when it is held as UTF-16, else into scratch, which it fills. The view
    // holds until scratch is used again.
    QStringView WideView(qsizetype from, qsizetype n, TWideScratch &scratch) const;
    // The text as UTF-16: an 8-bit text converted from codePage.
    QString ToWideString(uint32_t codePage) const;
    TStoredWord Stored() const;
    // Where a stored word is wanted (a list's word comparisons).
    operator TStoredWord() const { return Stored(); }
    // Same kind, same units.
    bool operator==(const TConcordText &other) const;

private:
    // A block's bits: its length, whether it is UTF-16 and whether its
    // UTF-16 units are held one byte each. Its units follow it.
    static constexpr uint32_t LengthBits = (1u << 30) - 1;
    static constexpr uint32_t WideBit = 1u << 30;
    static constexpr uint32_t NarrowBit = 1u << 31;
    struct TBlock {
        std::atomic<int32_t> refs;
        uint32_t bits;
    };
    static TBlock *make(uint32_t kind, qsizetype length);
    // The one block of the empty text of a kind, never freed.
    static TBlock *emptyOf(uint32_t kind);
    const uint8_t *narrow() const { return reinterpret_cast<const uint8_t *>(block_ + 1); }
    const char16_t *wide() const { return reinterpret_cast<const char16_t *>(block_ + 1); }
    void hold() const
    {
        if (block_)
            block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release();
    TBlock *block_ = nullptr;
};

// The span positions of a line whose words the collocate highlighting
// marks, answering as a std::bitset of HighlightSpans does. Marked words lie
// near the search word nearly always: positions 19 to 81 are held in one
// 64-bit word, a set reaching beyond them on the heap.
class THighlightSpans {
public:
    THighlightSpans() = default;
    THighlightSpans(const THighlightSpans &other) { *this = other; }
    THighlightSpans &operator=(const THighlightSpans &other);
    ~THighlightSpans() { clear(); }
    THighlightSpans &operator=(const std::bitset<HighlightSpans> &spans);

    // Each raises std::out_of_range for a span of HighlightSpans or above.
    bool test(size_t span) const;
    THighlightSpans &set(size_t span);
    size_t count() const;

private:
    // Bit 0 set: the word holds the set itself, bit k span FirstHeldSpan +
    // k - 1. Otherwise the word is 0 (no span) or the heap set's address.
    static constexpr uint64_t HeldBit = 1;
    static constexpr size_t FirstHeldSpan = 19;
    static constexpr size_t HeldSpans = 63;
    std::bitset<HighlightSpans> *onHeap() const
    {
        return bits_ & HeldBit ? nullptr : reinterpret_cast<std::bitset<HighlightSpans> *>(bits_);
    }
    void clear();
    uint64_t bits_ = 0;
};

// The bytes of a line's saved head that nothing uses, kept so that a list
// read and saved again keeps them: its 32 spare bytes and the two words of
// its statistics block that the text scanner never sets. Nearly always all
// zero, so they are held on the heap only when one is not.
class TConcordSpareBytes {
public:
    static constexpr int Size = 32;
    using TBytes = std::array<uint8_t, Size>;
    // reserved_value20 and reserved_value40 of the statistics block.
    using TStatsWords = std::array<int32_t, 2>;
    TConcordSpareBytes() = default;
    TConcordSpareBytes(const TConcordSpareBytes &other) { *this = other; }
    TConcordSpareBytes(TConcordSpareBytes &&other) noexcept = default;
    TConcordSpareBytes &operator=(const TConcordSpareBytes &other)
    {
        if (this != &other)
            held_ = other.held_ ? std::make_unique<THeld>(*other.held_) : nullptr;
        return *this;
    }
    TConcordSpareBytes &operator=(TConcordSpareBytes &&other) noexcept = default;

    TBytes Bytes() const { return held_ ? held_->bytes : TBytes{}; }
    TStatsWords StatsWords() const { return held_ ? held_->statsWords : TStatsWords{}; }
    void Set(const TBytes &bytes, const TStatsWords &statsWords);

private:
    struct THeld {
        TBytes bytes;
        TStatsWords statsWords;
    };
    std::unique_ptr<THeld> held_;
};

// A line's running text statistics: the counts of a TSearchStatsRec without
// its two unused words, which the line keeps with the other unused bytes of
// its head (TConcordSpareBytes).
struct TConcordStats {
    int32_t words = 0;
    std::array<int32_t, 4> unit_numbers{};  // sentence, paragraph, heading, section
    std::array<int32_t, 4> positions_in_units{};
    std::array<int32_t, 4> unit_lengths{};

    TConcordStats() = default;
    // The counts of stats; its unused words are left out.
    TConcordStats(const TSearchStatsRec &stats);
    // The counts, with the unused words 0.
    operator TSearchStatsRec() const;
    bool operator==(const TConcordStats &) const = default;
};

// A list a line shares with its copies (its context words, its tags), held
// in one pointer where a std::shared_ptr takes two. A list made by Make lives
// in one heap block with its count; a std::shared_ptr handed in from
// elsewhere is kept in a small block of its own, so the line goes on
// sharing the list with whoever else holds it. Equal when both name the same
// list (or none), as std::shared_ptr compares.
template <class T>
class TSharedLineList {
public:
    TSharedLineList() = default;
    TSharedLineList(std::nullptr_t) {}
    TSharedLineList(std::shared_ptr<T> list)
    {
        if (list)
            bits_ = reinterpret_cast<uintptr_t>(new TBoxed(std::move(list))) | BoxedBit;
    }
    TSharedLineList(const TSharedLineList &other) noexcept : bits_(other.bits_) { hold(); }
    TSharedLineList(TSharedLineList &&other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    TSharedLineList &operator=(const TSharedLineList &other) noexcept
    {
        if (bits_ != other.bits_) {
            other.hold();
            release();
            bits_ = other.bits_;
        }
        return *this;
    }
    TSharedLineList &operator=(TSharedLineList &&other) noexcept
    {
        if (this != &other) {
            release();
            bits_ = other.bits_;
            other.bits_ = 0;
        }
        return *this;
    }
    ~TSharedLineList() { release(); }
    template <class... Args>
    static TSharedLineList Make(Args &&...args)
    {
        TSharedLineList made;
        made.bits_ = reinterpret_cast<uintptr_t>(new TOwned(std::forward<Args>(args)...));
        return made;
    }

    T *get() const
    {
        if (bits_ & BoxedBit)
            return static_cast<TBoxed *>(count())->list.get();
        return bits_ ? &static_cast<TOwned *>(count())->list : nullptr;
    }
    T &operator*() const { return *get(); }
    T *operator->() const { return get(); }
    explicit operator bool() const { return bits_ != 0; }
    void reset() { release(); }
    friend bool operator==(const TSharedLineList &a, const TSharedLineList &b) { return a.get() == b.get(); }
    friend bool operator==(const TSharedLineList &a, std::nullptr_t) { return !a; }

private:
    struct TCount {
        std::atomic<int32_t> refs{1};
    };
    struct TOwned : TCount {
        template <class... Args>
        explicit TOwned(Args &&...args) : list(std::forward<Args>(args)...)
        {
        }
        T list;
    };
    struct TBoxed : TCount {
        explicit TBoxed(std::shared_ptr<T> &&aList) : list(std::move(aList)) {}
        std::shared_ptr<T> list;
    };
    // Blocks are at least 4-aligned: the low bit says which kind the
    // pointer names.
    static constexpr uintptr_t BoxedBit = 1;
    static_assert(alignof(TCount) > BoxedBit);
    TCount *count() const { return reinterpret_cast<TCount *>(bits_ & ~BoxedBit); }
    void hold() const
    {
        if (bits_)
            count()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        if (bits_ && count()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (bits_ & BoxedBit)
                delete static_cast<TBoxed *>(count());
            else
                delete static_cast<TOwned *>(count());
        }
        bits_ = 0;
    }
    uintptr_t bits_ = 0;
};

class TBytePlacesToUnits;

struct TConcordEntryRec {
    static constexpr int SavedSize = 224;
    static constexpr int OldSavedSize = 104;
    // The sentinel of the current layout.
    static constexpr int32_t CurrentSentinel = 500;
    // ExtraConcordEntryDatNum: how much of extras a line carries.
    static constexpr uint8_t NoExtras = 0;
    static constexpr uint8_t FirstExtras = 1;  // its first 40 bytes
    static constexpr uint8_t AllExtras = 2;    // all 60
    static constexpr int FirstExtrasBytes = 40;

    int32_t sentinel = 0;
    uint32_t byte_position = 0;
    int32_t hit_characters = 0;
    int32_t word_num = 0;
    int32_t filename_num = 0;
    int32_t sw_number = 0;
    int32_t concordance_line_mean_word_rank = 0;
    uint8_t percent_of_file = 0;
    bool has_percent = false;
    uint8_t ExtraConcordEntryDatNum = 0;
    uint8_t tag_context_sort_Ptrpos = 0;
    int16_t midpoint = 0;
    std::array<TSortInfoRec, FixedSortPositions> fixed_sort_positions{};
    int32_t tag_context_distance_from_SW = 0;
    int16_t sw_starts = 0;
    int16_t sw_finishes = 0;
    bool ColouringTag_at_centre_word = false;
    bool showing_empty_tag_by_SW = false;
    bool sw_contains_a_tag = false;
    uint8_t spareB = 0;
    int32_t spare_int = 0;
    int32_t conc_line_chars = 0;
    TConcordSpareBytes spare;
    double textfile_date = 0;
    TConcordStats extras;
    // In memory only. A copy of the record shares the context words, the
    // tags and the two texts (which never change in place) with the line it
    // was copied from; the positions beyond the fixed ones (left of 45 from
    // 44 down, right of 55 from 56 up) are the record's own.
    TSharedLineList<TSortInfoRecList> other_context_words;
    TSharedLineList<TTagPositionsList> tag_positions_in_line;
    TSortInfoRecList other_left_collocs;
    TSortInfoRecList other_right_collocs;
    TConcordText tag_context;
    TConcordText conc_line;

    // The statistics block as saved: extras and the two unused words kept
    // in spare.
    TSearchStatsRec SavedStats() const;
    void SetSavedStats(const TSearchStatsRec &stats);

    // The 224-byte head. Each is false when the stream failed or the fields
    // took other than SavedSize bytes.
    bool SaveHead(TBinaryWriter &w) const;
    bool LoadHead(TBinaryReader &r);
    // The 104-byte record of older lines mapped onto this one; false when
    // the stream failed or the fields took other than OldSavedSize bytes.
    bool LoadOldHead(TBinaryReader &r);
};

// The shared state of a concordance document being read: whether its search
// words were stored with their tag brackets already translated, and, when
// they were not, whether each search word contains a tag. The document
// reader sets it before reading the lines; each line read takes its search
// word's flag.
struct TConcordReadingState {
    uint8_t brackets_translated = 0;
    QList<bool> sw_contains_a_tag;
};
extern TConcordReadingState ConcordReadingState;

// The context-word list of the lines that were searched for context words
// and have none, shared by all of them: a line with no list at all is one
// whose context words are unknown. It is never added to; a line that gains
// context words takes a list of its own.
const TSharedLineList<TSortInfoRecList> &NoContextWords();

// The characters the stored-string reader allocates for a text: its
// length and a terminator.
int32_t StoredStringCharsAllocated(const TConcordText &w);

class TConcordanceEntry : public TMVBaseListObject {
public:
    TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode);
    // Takes the record over: its lists and texts become the line's.
    TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode, const TConcordEntryRec &d);
    TConcordanceEntry(TMVBaseDataClass *AParent, bool using_Unicode, TConcordEntryRec &&d);

    void ClearData() override;
    void ConvertToUnicode(uint32_t cp) override;
    bool Duplicates(TMVBaseListObject *Another, bool using_Unicode) override;
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    // 1 the line, 2 its category, 3 its tag context, 13 its source text's
    // name (with its path when the document shows full paths; empty for a
    // line whose text number is outside the file-name list).
    QString GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_Unicode) override;
    // Only the category (column 2) can be edited.
    void SetAWordAsString(int32_t ARowNum, int32_t AColNum, const QString &Value, bool use_Unicode) override;
    // Never raises: a short first int32 ("concordance entry read problem!"),
    // a zero sentinel ("concordance entry sentinel problem!"), a short head
    // or any part missing or out of bounds gives false.
    bool ReadFromStream(QIODevice &Stream, bool use_Unicode) override;
    bool SaveToStream(QIODevice &Stream, bool use_Unicode) override;
    int32_t ThisListsConcordanceMidpoint() override { return fData.midpoint; }
    TStoredWord ThisListsMainWord() override { return fData.conc_line; }
    int32_t WordLength(bool use_Unicode) override { return int32_t(fData.conc_line.Length()); }

    // The numchars characters of the line from the 1-based position
    // midpoint - numchars div 2 on, clamped to the line.
    QString ConcordanceCharactersAroundMidpoint(int32_t numchars);
    // The mean frequency rank of the line's words in the document's
    // reference word list; 1 without one.
    int32_t ComputeMeanWordRank();
    // Why the last read failed (empty after a good read).
    const QString &LastReadProblem() const;

    // The list that owns the line, or null.
    TConcordanceList *ConcordanceList() const;
    QString LineText() const;

    // The small fields come before the record, the bytes first: they then
    // fill the bytes the base class leaves free after its last field, which
    // the record, aligned to 8, cannot use.
    bool found_both_ends_of_sentence = false;

private:
    // Which of the reader's fixed messages the last read gave: a line keeps
    // no text of its own for it.
    enum TReadProblem : uint8_t { NoReadProblem, ShortFirstRead, ZeroSentinel };
    TReadProblem fLastReadProblem = NoReadProblem;

public:
    int32_t Highlight_number = -1;
    TConcordEntryRec fData;
    // The span positions (below 104) whose words the collocate highlighting marks.
    THighlightSpans Highlight_span_pos_set;

private:
    bool readOlderLayout(TBinaryReader &r, bool use_Unicode, int32_t version);
    bool readPositions(TBinaryReader &r, int32_t version, TSortInfoRecList &list);
    static bool readText(TBinaryReader &r, bool use_Unicode, TConcordText &text);
    void clearCollocatePositions();
    // A line read with tags takes a list of its own; one read with none
    // keeps no list, as a line the concordancer makes does (both save the
    // same bytes).
    TTagPositionsList &newTagList();
    // Marks the owning list as holding lines with saved tags.
    void noteTagFileData();
    // Moves the byte places of an 8-bit line of a double-byte page to the
    // units the line has once widened.
    void placesToUnits(const TBytePlacesToUnits &units);
};
