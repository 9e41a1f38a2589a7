/*
 * Supplies the comparisons by which the inherited quicksort orders collocates and concordance
 * lines. For each level the sort kind selects a number or a text; SetKey1 prepares the key's side
 * once, and compareWithKey works out the entry's side and returns a three-way result. Bigger,
 * Smaller and MainSortEqual only test the sign of that result. Key values belong to the level in
 * now_sorting, so SetKey1 has to be called again when the level changes.
 */
#include "sorter16.h"

#include "chartables16.h"
#include "legacy_state.h"

#include <algorithm>

namespace {

// Slot k of the entry, 0 for a slot that does not exist.
int32_t slotValue(const TCollocHolder &entry, int k)
{
    return k >= 0 && k < colloc_slots ? entry.dados.indiv_freq[size_t(k)] : 0;
}

// The sum of the slots first to last that exist, wrapping as 32-bit sums do.
int32_t slotSum(const TCollocHolder &entry, int first, int last)
{
    // Unsigned arithmetic makes the wrapping defined, which signed overflow would not be.
    uint32_t sum = 0;
    for (int k = std::max(first, 0); k <= std::min(last, colloc_slots - 1); ++k)
        sum += uint32_t(entry.dados.indiv_freq[size_t(k)]);
    return int32_t(sum);
}

// Comparing instead of subtracting gives the right sign even for values far apart.
int threeWay(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareBytes(const QByteArray &a, const QByteArray &b) { return a < b ? -1 : (b < a ? 1 : 0); }

// A group number beyond the tables uses the last group, so the index stays in range.
size_t groupIndex(uint8_t group) { return std::min<size_t>(group, language_group_count - 1); }

}  // namespace

// ---------------------------------------------------------------- TCollocSortList

TCollocSortList::~TCollocSortList()
{
    if (tool == concordancer_tool) {
        for (TOldListEntry *entry : entries())
            delete entry;
        // The base destructor still runs Clear over the list, so the freed pointers must be gone
        // by then.
        forgetAll();
    }
}

int32_t TCollocSortList::ComputeLTotal(const TCollocHolder &entry) const
{
    // With a left horizon of 5 this adds slots 21 to 25; a right horizon of 5 gives slots 26 to
    // 30.
    return slotSum(entry, 26 - horizons[0], 25);
}

int32_t TCollocSortList::ComputeRTotal(const TCollocHolder &entry) const
{
    return slotSum(entry, 26, 25 + horizons[1]);
}

int32_t TCollocSortList::ComputeTotal(const TCollocHolder &entry) const { return slotSum(entry, 0, 49); }

int32_t TCollocSortList::SortValue(const TCollocHolder &entry, int16_t Kind) const
{
    const int left = horizons[0];
    const int k = Kind;
    if (tool == concordancer_tool) {
        switch (k) {
        case colloc_sort_left:
            return ComputeLTotal(entry);
        case colloc_sort_right:
            return ComputeRTotal(entry);
        case colloc_sort_slot51:
            return slotValue(entry, 51);
        default:
            break;
        }
        // The kinds from 3 on name the positions left of the search word,
        // then the search word's own kind, then those to its right.
        if (k == left + 3)
            return int32_t(uint32_t(slotValue(entry, 51)) - uint32_t(ComputeLTotal(entry))
                           - uint32_t(ComputeRTotal(entry)));
        if (k > left + 3)
            return slotValue(entry, k + 22 - left);
        return slotValue(entry, k + 23 - left);
    }
    // For other tools kinds count slots from 1, so kinds 1 and 2 are slots 0 and 1 here and not
    // the left and right totals.
    switch (k) {
    case colloc_sort_slot51:
        return slotValue(entry, 51);
    case colloc_sort_total:
        return ComputeTotal(entry);
    default:
        return slotValue(entry, k - 1);
    }
}

int TCollocSortList::compareWithKey(TOldListEntry *entry) const
{
    const auto *item = dynamic_cast<const TCollocHolder *>(entry);
    const auto *key = dynamic_cast<const TCollocHolder *>(key1);
    // An entry or key of another type compares as equal to everything.
    if (!item || !key)
        return 0;
    const int16_t kind = this_sort[std::min<size_t>(now_sorting, this_sort.size() - 1)];
    if (kind == colloc_sort_words)
        return compareBytes(item->dados.w, key->dados.w);
    // The key's number was worked out by SetKey1 for the current level, so only the entry's number
    // is computed per comparison.
    return threeWay(SortValue(*item, kind), key1_longint);
}

void TCollocSortList::SetKey1(TOldListEntry *entry)
{
    key1 = entry;
    const auto *key = dynamic_cast<const TCollocHolder *>(entry);
    const int16_t kind = this_sort[std::min<size_t>(now_sorting, this_sort.size() - 1)];
    key1_longint = key && kind != colloc_sort_words ? SortValue(*key, kind) : 0;
}

bool TCollocSortList::MainSortEqual(TOldListEntry *entry) { return compareWithKey(entry) == 0; }
bool TCollocSortList::Bigger(TOldListEntry *entry) { return compareWithKey(entry) >= 0; }
bool TCollocSortList::Smaller(TOldListEntry *entry) { return compareWithKey(entry) <= 0; }

// ---------------------------------------------------------------- TConcList

QByteArray LastTagText(const TConcHolder &entry)
{
    if (entry.data.last_tag[0] == last_tag_held_apart)
        return entry.held_tag;
    return FixedFieldText(entry.data.last_tag.data(), last_tag_size);
}

TConcList::TConcList(uint8_t Language, uint8_t LanguageGroup) : language(Language), language_group(LanguageGroup)
{
    fLanguageGroup = LanguageGroup;
}

TConcList::~TConcList()
{
    for (TOldListEntry *entry : entries())
        delete entry;
    // Emptying the list keeps the base destructor from looking at freed entries.
    forgetAll();
}

QByteArray TConcList::SortText(const TConcHolder &entry, uint8_t Key) const
{
    constexpr int key_length = 20;
    const QByteArray line = FixedFieldText(entry.data.line.data(), conc_line_length);
    const int from = WordStartAt(line, entry.data.order[Key]);
    QByteArray text = line.mid(from, key_length);
    // The line may be short enough for the piece to share its bytes; the text gets its own copy
    // before it is encoded in place.
    text.detach();
    EncodeForSorting(text, LegacyState().rank_tables[groupIndex(language_group)]);
    return text;
}

void TConcList::SetKey1(TOldListEntry *entry)
{
    key1 = entry;
    const auto *key = dynamic_cast<const TConcHolder *>(entry);
    const uint8_t kind = sort[std::min<size_t>(now_sorting, sort.size() - 1)];
    // Only kinds up to _context compare by sort-coded text, so for the others the key text stays
    // empty and is not read.
    Str1 = key && kind <= _context ? SortText(*key, kind) : QByteArray();
}

int TConcList::compareWithKey(TOldListEntry *entry)
{
    const auto *item = dynamic_cast<const TConcHolder *>(entry);
    const auto *key = dynamic_cast<const TConcHolder *>(key1);
    if (!item || !key)
        return 0;
    const TLegacyUnitState &state = LegacyState();
    const uint8_t kind = sort[std::min<size_t>(now_sorting, sort.size() - 1)];
    if (kind <= _context) {
        // The entry comes first and the key second, so a negative result means that the entry
        // sorts before the key.
        Str2 = SortText(*item, kind);
        return SortCompare(Str2, Str1, state.reverse_sorting, compare_alphabet,
                           state.sort_orders[groupIndex(language_group)]);
    }
    switch (kind) {
    case _number:
        return threeWay(item->data.categ, key->data.categ);
    case _original: {
        // The position counts only within one file: file 2 at 50 sorts after file 1 at 900.
        const int byFile = threeWay(item->data.filenum, key->data.filenum);
        return byFile != 0 ? byFile : threeWay(item->data.where, key->data.where);
    }
    case _by_tag:
        return LastTagText(*item).compare(LastTagText(*key), state.tag_sort_case_sensitive ? Qt::CaseSensitive
                                                                                            : Qt::CaseInsensitive);
    default:
        return threeWay(item->data.tag_distance, key->data.tag_distance);
    }
}

bool TConcList::MainSortEqual(TOldListEntry *entry) { return compareWithKey(entry) == 0; }
bool TConcList::Bigger(TOldListEntry *entry) { return compareWithKey(entry) >= 0; }
bool TConcList::Smaller(TOldListEntry *entry) { return compareWithKey(entry) <= 0; }

void TConcList::Resort(int lo, int hi)
{
    // The base class decides from this_sort whether a level repeats the one before, while the
    // comparisons here read sort. Without the copy the initial equal values of this_sort would end
    // the work after the first level.
    for (size_t level = 0; level < sort.size(); ++level)
        this_sort[level] = sort[level];
    TResortList::Resort(lo, hi);
}
