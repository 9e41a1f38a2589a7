#pragma once
// The sortable lists of old concordance data: collocates with their
// positional frequencies, and concordance lines with their sort keys.

#include "oldrecords16.h"
#include "outside/my_types.h"
#include "resortlists16.h"

#include "outside/my_types_mini.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The tool number of concordances.
constexpr tool_type concordancer_tool = ConcordancerTool;

// Collocate sort kinds with a meaning of their own; the others name a
// position (see TCollocSortList).
enum TCollocSortKind : int16_t {
    colloc_sort_words = -1,
    colloc_sort_left = 1,
    colloc_sort_right = 2,
    colloc_sort_slot51 = 52,
    colloc_sort_total = 53,
};

class TCollocHolder : public TOldListEntry {
public:
    explicit TCollocHolder(colloc_rec Rec) : dados(std::move(Rec)) {}
    const colloc_rec &GetColloc() const { return dados; }

    colloc_rec dados;
};

class TCollocSortList : public TResortableList {
public:
    TCollocSortList(tool_type Tool, const std::array<int16_t, 2> &Horizons) : tool(Tool), horizons(Horizons) {}
    // Frees the entries only for concordances; other tools' entries belong
    // to their owner.
    ~TCollocSortList() override;

    // The sum of slots 26 - left to 25.
    int32_t ComputeLTotal(const TCollocHolder &entry) const;
    // The sum of slots 26 to 25 + right.
    int32_t ComputeRTotal(const TCollocHolder &entry) const;
    // The sum of slots 0 to 49.
    int32_t ComputeTotal(const TCollocHolder &entry) const;
    // The number an entry is sorted by under sort kind Kind (0 for a slot
    // that does not exist).
    int32_t SortValue(const TCollocHolder &entry, int16_t Kind) const;

    void SetKey1(TOldListEntry *entry) override;
    bool MainSortEqual(TOldListEntry *entry) override;
    bool Bigger(TOldListEntry *entry) override;
    bool Smaller(TOldListEntry *entry) override;

    tool_type tool = concordancer_tool;
    std::array<int16_t, 2> horizons{};  // left, right

private:
    // Negative, 0 or positive as the entry sorts before, with or after key1.
    int compareWithKey(TOldListEntry *entry) const;
};

// One old concordance line; owns the tag text read behind its record.
class TConcHolder : public TOldListEntry {
public:
    explicit TConcHolder(const conc_rec &Data, const QByteArray &HeldTag = QByteArray())
        : data(Data), held_tag(HeldTag)
    {
    }

    conc_rec data;
    QByteArray held_tag;
};

// The line's tag: the inline text of last_tag, or the text held apart when
// last_tag begins with last_tag_held_apart.
QByteArray LastTagText(const TConcHolder &entry);

class TConcList : public TResortableList {
public:
    // sort := (_centre, _left1, _by_tag).
    TConcList(uint8_t Language, uint8_t LanguageGroup);
    // Frees every entry.
    ~TConcList() override;

    void SetKey1(TOldListEntry *entry) override;
    bool MainSortEqual(TOldListEntry *entry) override;
    bool Bigger(TOldListEntry *entry) override;
    bool Smaller(TOldListEntry *entry) override;
    // Sorts on the keys in `sort`.
    void Resort(int lo, int hi) override;

    // The sort-coded text a key word compares by: up to 20 characters of
    // the line from the start of the word at order[Key].
    QByteArray SortText(const TConcHolder &entry, uint8_t Key) const;

    uint8_t language = 0;
    uint8_t language_group = 0;
    QByteArray Str1;  // the key's text, at most 20 characters
    QByteArray Str2;  // the entry's text, at most 20 characters
    std::array<uint8_t, 3> sort{_centre, _left1, _by_tag};

private:
    int compareWithKey(TOldListEntry *entry);
};
