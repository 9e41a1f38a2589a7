/*
 * Holds the statistics records and the word list of old files and looks entries up in them. Words
 * lie in blocks of fixed capacity, and WordEntryAt turns a running index into a block and a slot.
 * FoundInList does a binary search over that index and records the decoded searched and probed
 * words in two texts shared by all lists, which the functions at the end return.
 */
#include "treen16.h"

#include "chartables16.h"
#include "legacy_state.h"

#include <algorithm>

namespace {

const QByteArray overall_name("overall");
const QByteArray consistency_name("consistency");

QByteArray &searchedText()
{
    static QByteArray text;
    return text;
}

QByteArray &probedText()
{
    static QByteArray text;
    return text;
}

QByteArray decodedForDisplay(const QByteArray &word, const TSortOrder &order)
{
    QByteArray text = word;
    text.detach();
    DecodeSortedWord(text, order);
    if (text == "MED")
        text.append(' ');
    return text;
}

}  // namespace

TStatsholder::TStatsholder(const oldstats_rec &Record, const QByteArray &Name) : sr(Record) { sr.filename = Name; }

std::unique_ptr<TLongIntAndPCharList> TStatsHolderList::GetTextFileNames() const
{
    // Fewer than two records give null, while a longer list holding only the two special names
    // gives an empty list.
    if (Count() < 2)
        return nullptr;
    auto names = std::make_unique<TLongIntAndPCharList>();
    for (int i = 0; i < Count(); ++i) {
        const oldstats_rec &record = Items(i)->sr;
        if (record.filename == overall_name || record.filename == consistency_name)
            continue;
        names->Add(std::make_unique<TLongIntAndPCharHolder>(LongintAndPChar_rec{record.filename, record.file_size}));
    }
    return names;
}

// The first matching record wins. Without a match the result is -1 and Name keeps its value.
int32_t TStatsHolderList::GotStatsFilenameIntoKwfn(const QByteArray &DefaultName, QByteArray &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const oldstats_rec &record = Items(i)->sr;
        const bool overall = record.filename == overall_name;
        if (overall || record.filename == consistency_name || record.filename.contains('\\')) {
            Name = overall ? DefaultName : record.filename;
            return record.file_size;
        }
    }
    return -1;
}

const item_rec &TWordBlock::At(int slot) const
{
    // One shared zero record answers for slots outside the filled part, so the returned reference
    // is valid for any slot.
    static const item_rec zero;
    return slot >= 0 && slot < Filled() ? items_[size_t(slot)] : zero;
}

bool TWordBlock::Append(item_rec &&entry)
{
    // A full block leaves the entry unmoved, so the caller can still append it to another block.
    if (Filled() >= word_block_entries)
        return false;
    items_.push_back(std::move(entry));
    return true;
}

TWordBlock *TWdList::AddBlankWords()
{
    blocks_.push_back(std::make_unique<TWordBlock>());
    // The list keeps ownership; the block itself stays put when the vector of blocks grows.
    return blocks_.back().get();
}

const item_rec *WordEntryAt(const TWdList &Words, int32_t Index, int32_t &Slot)
{
    // Slot is counted from 1 and is set even when null is returned: index 0 gives slot 1 of block
    // 0, and index word_block_entries gives slot 1 of block 1.
    Slot = Index % word_block_entries + 1;
    const int32_t block = Index / word_block_entries;
    if (Index < 0 || block >= Words.Count())
        return nullptr;
    return &Words.Items(block)->At(Slot - 1);
}

// Needs the entries in SortCompare order. On return tried_upto holds the last index probed, unless
// the list was empty.
const item_rec *TWdList::FoundInList(const QByteArray &Word)
{
    const TLegacyUnitState &state = LegacyState();
    const TSortOrder &order = state.sort_orders[std::min<size_t>(fLanguageGroup, language_group_count - 1)];
    searchedText() = decodedForDisplay(Word, order);
    // The entries held run up to the last one filled.
    const int64_t held = Count() == 0 ? 0 : int64_t(Count() - 1) * word_block_entries + blocks_.back()->Filled();
    int32_t lo = 0;
    // The entry count may be larger than what the blocks hold, so the search is limited to the
    // filled entries.
    int32_t hi = int32_t(std::clamp<int64_t>(entries, 0, held));
    if (hi == 0)
        return nullptr;
    int32_t half = 0;
    do {
        half = (hi - lo) / 2;
        // The probe stays below hi: with 4 entries, a word that sorts before them all is tried at
        // 2, 1 and 0.
        tried_upto = lo + half;
        int32_t slot = 0;
        const item_rec *entry = WordEntryAt(*this, tried_upto, slot);
        if (!entry)
            return nullptr;
        probedText() = decodedForDisplay(entry->w, order);
        // The comparison uses the coded words; the decoded texts serve only the two functions
        // below.
        const int c = SortCompare(entry->w, Word, false, compare_alphabet, order);
        if (c == 0)
            return entry;
        if (c < 0)
            lo += half;
        else
            hi -= half;
    } while (half >= 1);
    return nullptr;
}

const QByteArray &FoundInListSearchedText() { return searchedText(); }
// After a search in an empty list this is still the text of an earlier probe.
const QByteArray &FoundInListProbedText() { return probedText(); }
