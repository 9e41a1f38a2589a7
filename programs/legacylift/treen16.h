#pragma once
// The holders the old word-list loader fills: per-text statistics records,
// blocks of word entries with their lemma forms.

#include "mdef_old16.h"
#include "oldrecords16.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One statistics record, owning its file name.
class TStatsholder : public TOldListEntry {
public:
    TStatsholder(const oldstats_rec &Record, const QByteArray &Name);
    const oldstats_rec &GetData() const { return sr; }
    // Takes a copy of Name in place of the old name (null stays null).
    void ChangeFileNameTo(const QByteArray &Name) { sr.filename = Name; }

    oldstats_rec sr;
};

class TStatsHolderList : public TOwningHolderList<TStatsholder> {
public:
    // Null below 2 records; else one entry per record not named "overall"
    // or "consistency": its name and its file size.
    std::unique_ptr<TLongIntAndPCharList> GetTextFileNames() const;
    // The first record whose name holds a backslash or is "consistency" or
    // "overall" gives its file size, and Name := DefaultName for "overall",
    // else the record's name. -1 and Name unchanged without such a record.
    int32_t GotStatsFilenameIntoKwfn(const QByteArray &DefaultName, QByteArray &Name) const;
};

struct lemma_rec_type {
    QByteArray w;
    int32_t f = 0;
};

// One form of a lemma.
class TLemmaWord : public TOldListEntry {
public:
    explicit TLemmaWord(const lemma_rec_type &Rec) : lemma_rec(Rec) {}
    void GetData(lemma_rec_type &Rec) const { Rec = lemma_rec; }

    lemma_rec_type lemma_rec;
};

using TLemmaList = TOwningHolderList<TLemmaWord>;

// A word entry; an entry with lemmas heads a lemma whose forms they are.
struct item_rec {
    QByteArray w;
    int32_t f = 0;
    std::unique_ptr<TLemmaList> lemmas;
    int32_t next = 0;
};

constexpr int word_block_entries = 512;

// 512 entries, of which the first `filled` were read; the rest are zero.
class TWordBlock {
public:
    int Filled() const { return int(items_.size()); }
    // The entry at Slot (0 to 511); a zero entry past the filled ones.
    const item_rec &At(int slot) const;
    // Fills the next slot; false when all 512 are filled.
    bool Append(item_rec &&entry);

private:
    std::vector<item_rec> items_;
};

class TWdList {
public:
    int Count() const { return int(blocks_.size()); }
    TWordBlock *Items(int index) const { return blocks_.at(size_t(index)).get(); }
    void SetCapacity(int blocks) { blocks_.reserve(size_t(blocks)); }
    // Appends a new zeroed block and returns it.
    TWordBlock *AddBlankWords();
    void Add(std::unique_ptr<TWordBlock> block) { blocks_.push_back(std::move(block)); }

    // The entry whose word equals the sort-coded Word, or null: a halving
    // search over the first `entries` entries (only the entries held) in
    // the sort order of fLanguageGroup. The last index probed is left in
    // tried_upto.
    const item_rec *FoundInList(const QByteArray &Word);

    int32_t tried_upto = 0;
    int32_t entries = 0;
    uint8_t fLanguageGroup = 0;

private:
    std::vector<std::unique_ptr<TWordBlock>> blocks_;
};

// The entry with the 0-based Index: block Index div 512, Slot := Index mod
// 512 + 1. Null when the list holds no such block.
const item_rec *WordEntryAt(const TWdList &Words, int32_t Index, int32_t &Slot);

// The searched and the last probed word of FoundInList, decoded for
// display ("MED" gets a blank appended).
const QByteArray &FoundInListSearchedText();
const QByteArray &FoundInListProbedText();
