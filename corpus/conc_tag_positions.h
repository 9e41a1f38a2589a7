#pragma once
// The mark-up tags inside one concordance line (TTagPositionsList, saved
// with the line) and the display's working list in which the words and the
// tags of the line being drawn are merged in text order
// (TSortAndTagMergedList).
//
// Byte forms (little-endian):
//   TTagPositionRec (16)        int16 used_length @0, int16 tag_position @2,
//                               int32 fore colour @4, int32 back colour @8,
//                               int16 tag_number @12 (1-based), 2 pad bytes
//   TTagPositionsExtraRec (64)  int32 version @0, int32 centre_sw_position
//                               @4, uint8 search_word_started_with_Tag @8,
//                               3 pad bytes, 52 spare bytes (kept as read)
// The line writes minus the number of tags before the list; a negative
// count announces the 64-byte extra record, a positive one (older lines)
// means the records follow at once.

#include "core/TagHandlingGeneral.h"
#include "corpus/conc_sort_info.h"
#include "outside/binary_stream.h"

#include <QIODevice>

#include <array>
#include <cstdint>
#include <vector>

// Fore and back colour.
using TForeBackColoursArray = std::array<int32_t, 2>;

struct TTagPositionRec {
    static constexpr int Size = 16;
    int16_t used_length = 0;  // 0 once the tag has been consumed
    int16_t tag_position = 0;
    TForeBackColoursArray tag_colours{};
    int16_t tag_number = 0;
    std::array<uint8_t, 2> pad{};

    void SaveTo(TBinaryWriter &w) const;
    void LoadFrom(TBinaryReader &r);
    bool operator==(const TTagPositionRec &) const = default;
};

struct TTagPositionsExtraRec {
    static constexpr int Size = 64;
    int32_t version = 0;
    int32_t centre_sw_position = 0;
    bool search_word_started_with_Tag = false;
    std::array<uint8_t, 3> pad{};
    std::array<uint8_t, 52> spare{};

    void SaveTo(TBinaryWriter &w) const;
    void LoadFrom(TBinaryReader &r);
    bool operator==(const TTagPositionsExtraRec &) const = default;
};

class TTagPositionHolder {
public:
    explicit TTagPositionHolder(const TTagPositionRec &e) : data(e) {}
    TTagPositionRec data;
};

// The number a tag position reads as past the end of the list: no tag.
constexpr int16_t NoTagNumber = -1;  // 65535 as stored

class TTagPositionsList {
public:
    TTagPositionsList() = default;

    int Count() const { return int(items_.size()); }
    void Add(const TTagPositionRec &e) { items_.emplace_back(e); }
    // Zeroes extrainfo and empties the list.
    void Clear();
    // Element i; past the end an all-zero record whose tag_number is
    // NoTagNumber.
    TTagPositionRec GetTagPosition(int i) const;
    void SetToZeroLength(int index);
    // Each tag takes the fore and back colours of its entry in the tag
    // table (tag k is entry k - 1). Only tags 1 to the table's length have
    // an entry: the others (the line builder's own marks) keep their colours.
    void ChangeColoursTo(const std::vector<TextTagRec> &new_Arr);
    // n < 0: the 64-byte extrainfo, then -n records; n >= 0: n records.
    // While extrainfo.version is 0 a tag standing at centre_sw_position
    // marks the search word as starting with a tag. False, with nothing
    // appended, when |n| records (and the extra record) are not all there.
    bool ReadFromStream(int32_t n, TBinaryReader &r);
    bool ReadFromStream(int32_t n, QIODevice &Stream);
    // Raises extrainfo.version to at least 1, then writes extrainfo and
    // every record.
    bool SaveToStream(TBinaryWriter &w);
    bool SaveToStream(QIODevice &Stream);

    TTagPositionsExtraRec extrainfo;

private:
    std::vector<TTagPositionHolder> items_;
};

// The font category an item of a line is drawn in.
using TExtraFontCategory = uint8_t;

// One word or tag of the line being drawn.
struct TSortAndTagMergedRec {
    int16_t tag_number = 0;
    TExtraFontCategory category = 0;
    TConcordance_span_type span_lugar = 0;
    bool is_pre_SW_EMPTY = false;
    bool isATag = false;
    bool tag_to_show = false;
    bool Colouring_word_instead_of_tag = false;
    int32_t end_of_first_tag = 0;
    int32_t words_length = 0;
    int32_t tag_length = 0;
    int32_t string_position = 0;  // the sort key
    Tcollocates_stop_at_type barrier = 0;
    bool operator==(const TSortAndTagMergedRec &) const = default;
};

class TSortAndTagMergedHolder {
public:
    explicit TSortAndTagMergedHolder(const TSortAndTagMergedRec &e) : data(e) {}
    TSortAndTagMergedRec data;
};

class TSortAndTagMergedList {
public:
    int Count() const { return int(items_.size()); }
    void Add(const TSortAndTagMergedRec &e) { items_.emplace_back(e); }
    void Clear() { items_.clear(); }
    // All zero past the end.
    TSortAndTagMergedRec GetMerged(int i) const;
    // Ignored past the end, as are the two setters.
    void PutMerged(int i, const TSortAndTagMergedRec &rec);
    void SetStringPosition(int i, int32_t p);
    void SetWordsLength(int i, int32_t n);
    // The first element at span 50 that is a word, not a tag; -1 when none.
    int IndexOfNonTagCentreSpan() const;
    // By string_position ascending; equal positions keep their order.
    void SortEm();

private:
    std::vector<TSortAndTagMergedHolder> items_;
};

// Tag kinds 0, 1 and 2 are drawn in font categories 4, 5 and 6; any other
// kind in the default given.
TExtraFontCategory TagKindToFontCategory(int kind, TExtraFontCategory Default);
