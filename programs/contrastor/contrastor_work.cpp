/*
 * Sorts words into lists by length and finds, for one word at a time, the entries related to it by
 * an inserted letter, a swap, one changed letter or an anagram. Because these rules link only
 * words of equal length or one letter apart, a search visits at most three lists. Hashed keys of
 * the compared letters pick candidate entries; ComparePair then classifies each one by counting
 * letters and hands it to the handler of its rule, which may still refuse it. Accepted partners
 * are gathered in output_line, which both search methods clear first. The steps of one comparison
 * share current_rule, first_difference and the two counter tables, so comparisons must not
 * overlap. The index stores places in the lists, so a change to a list has to invalidate it.
 */
#include "programs/contrastor/contrastor_work.h"

#include "core/statusbar_panel_handlingU.h"
#include "outside/locale_utilities.h"
#include "outside/mykpsmall.h"

#include <algorithm>

// A key and the place in its list of the word it was made from. Outside the
// anonymous namespace because the finder's index holds tables of them.
namespace contrastor_keys {

struct TKeyEntry {
    uint64_t key;
    int32_t index;
    // Equal keys end up side by side with their places ascending. AppendMatches relies on this
    // when it starts at the smallest possible index and walks on until the key changes.
    bool operator<(const TKeyEntry &other) const
    {
        return key != other.key ? key < other.key : index < other.index;
    }
};
using TKeyTable = std::vector<TKeyEntry>;

}  // namespace contrastor_keys

using contrastor_keys::TKeyEntry;
using contrastor_keys::TKeyTable;

namespace {

// One counter for each value a UTF-16 code unit can take, so a char16_t can index the counter
// tables without a range check.
constexpr int kCodeUnits = 0x10000;

// Keys are 64-bit hashes: two texts with the same key are only candidates,
// and every candidate is decided by the rules themselves, so a collision
// costs one needless comparison and never a wrong pair.
constexpr uint64_t kHashBase = 0x100000001B3ull;  // odd, so powers never vanish modulo 2^64

// The powers are computed once, on the first call. Entry i holds kHashBase to the power i, reduced
// modulo 2^64 by unsigned overflow.
const std::array<uint64_t, kMaxWordLength + 2> &HashPowers()
{
    static const std::array<uint64_t, kMaxWordLength + 2> powers = [] {
        std::array<uint64_t, kMaxWordLength + 2> p{};
        p[0] = 1;
        for (size_t i = 1; i < p.size(); ++i)
            p[i] = p[i - 1] * kHashBase;
        return p;
    }();
    return powers;
}

// Spreads the hash over all 64 bits. Each step can be reversed (a shift-xor or a multiplication by
// an odd number), so different hashes keep different keys and mixing adds no collisions.
uint64_t Mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// The added 1 keeps a unit of code 0 from counting as nothing, which would give a sequence
// starting with it the same hash as the sequence without it.
uint64_t UnitValue(QChar c) { return uint64_t(c.unicode()) + 1; }

// The letters from the start position on (0-based offset start - 1).
QStringView Compared(const QString &word, int32_t start)
{
    // A start past the end gives an empty view: start 4 on "cat" gives offset 3, which is not
    // below size 3. The view points into the word, so the word must outlive it.
    const qsizetype from = qsizetype(start) - 1;
    if (from >= word.size())
        return {};
    return QStringView(word).mid(from);
}

// The polynomial hash of a letter sequence and of the same sequence with
// one letter left out, each in constant time from prefix and suffix hashes.
class TDeletionHashes {
public:
    // Fills both tables in one pass each. prefix_[i] is the hash of the first i letters;
    // suffix_[i] is the hash of the letters from i to the end. The letters must number at most
    // kMaxWordLength, which AddWord and the length test in CompareWordWithLists ensure.
    explicit TDeletionHashes(QStringView letters) : size_(letters.size())
    {
        prefix_[0] = 0;
        for (qsizetype i = 0; i < size_; ++i)
            prefix_[i + 1] = prefix_[i] * kHashBase + UnitValue(letters[i]);
        const auto &powers = HashPowers();
        suffix_[size_] = 0;
        for (qsizetype i = size_ - 1; i >= 0; --i)
            suffix_[i] = UnitValue(letters[i]) * powers[size_ - 1 - i] + suffix_[i + 1];
    }
    qsizetype Size() const { return size_; }
    uint64_t Whole() const { return prefix_[size_]; }
    // The sequence without its letter at `position` (0-based).
    uint64_t Without(qsizetype position) const
    {
        // Shifts the front part up by the number of letters that follow the gap and adds the back
        // part. For "cat" without position 1 this is c * base + t, exactly the hash of "ct". The
        // position must lie in 0 to size_ - 1, so an empty sequence has nothing to leave out.
        return prefix_[position] * HashPowers()[size_ - 1 - position] + suffix_[position + 1];
    }

private:
    qsizetype size_;
    std::array<uint64_t, kMaxWordLength + 1> prefix_;
    std::array<uint64_t, kMaxWordLength + 1> suffix_;
};

uint64_t WholeKey(uint64_t hash) { return Mix(hash); }
// The position is part of the key, so two words meet only when the same place is left out: "cat"
// and "cut" both give "ct" at position 1. The same remainder from another position gets a
// different key.
uint64_t OneLetterKey(uint64_t hashWithout, qsizetype position)
{
    return Mix(hashWithout + 0x9E3779B97F4A7C15ull * uint64_t(position + 1));
}
// Words made of the same units get the same key whatever their order, as "stop" and "pots" do. The
// sorting is done on a local copy, so the word itself is untouched.
uint64_t SortedLettersKey(QStringView letters)
{
    std::array<char16_t, kMaxWordLength> sorted{};
    const qsizetype n = std::min<qsizetype>(letters.size(), kMaxWordLength);
    for (qsizetype i = 0; i < n; ++i)
        sorted[i] = letters[i].unicode();
    std::sort(sorted.begin(), sorted.begin() + n);
    uint64_t hash = 0;
    for (qsizetype i = 0; i < n; ++i)
        hash = hash * kHashBase + uint64_t(sorted[i]) + 1;
    return Mix(hash ^ uint64_t(n));
}

// Adds to what `found` already holds, so one candidate list can collect the hits of several
// lookups.
void AppendMatches(const TKeyTable &table, uint64_t key, std::vector<int32_t> &found)
{
    auto it = std::lower_bound(table.begin(), table.end(), TKeyEntry{key, INT32_MIN});
    for (; it != table.end() && it->key == key; ++it)
        found.push_back(it->index);
}

// Used to skip the word's own entry in its list. The frequency counts too: the same word listed
// with another frequency is another record and is compared, while an exact duplicate is skipped.
bool SameRecord(const TWordRecord &a, const TWordRecord &b)
{
    return a.frequency == b.frequency && a.word == b.word;
}

// Gives WordList something lasting to refer to when it is asked for a length outside the range.
const TWordList &EmptyList()
{
    static const TWordList empty;
    return empty;
}

}  // namespace

QString RuleLabel(uint8_t rule)
{
    switch (rule) {
    case ruleInsertion:
        return QStringLiteral("Insert");
    case ruleSwap:
        return QStringLiteral("Swap");
    case ruleOneLetter:
        return QStringLiteral("1-letter");
    case ruleAnagram:
        return QStringLiteral("Anag.");
    default:
        return QString();
    }
}

// The keys of one length's list, each table sorted by key and then by the
// word's place in the list.
struct TContrastorWork::TLengthIndex {
    TKeyTable whole;      // the compared letters: the shorter word of an insertion
    TKeyTable deletions;  // the compared letters less one: the longer word of an insertion
    TKeyTable oneLetter;  // the compared letters less the one at a position
    TKeyTable sorted;     // the compared letters in code order: swaps and anagrams
};

// The counters start at zero, and every comparison relies on finding them so; each one therefore
// puts back to zero what it counted.
TContrastorWork::TContrastorWork() : counts1_(kCodeUnits, 0), counts2_(kCodeUnits, 0) {}

// Defined here because the pointers in index_ can delete a TLengthIndex only where that type is
// complete.
TContrastorWork::~TContrastorWork() = default;

// ---------------------------------------------------------------- word lists

void TContrastorWork::ClearWordLists()
{
    for (TWordList &list : wordLists_)
        list.clear();
    InvalidateIndex();
}

// The word's length in UTF-16 units selects its list. An empty or too long word is refused with
// false and nothing changes; duplicates are kept as separate records.
bool TContrastorWork::AddWord(const QString &word, int32_t frequency)
{
    if (word.isEmpty() || word.size() > kMaxWordLength)
        return false;
    wordLists_[word.size()].append(TWordRecord{word, frequency});
    InvalidateIndex();
    return true;
}

void TContrastorWork::SortWordLists()
{
    const uint32_t lcid = GetUserDefaultLCID();
    for (TWordList &list : wordLists_) {
        // The comparison ignores case, so "Cat" and "cat" can rank equal; the stable sort then
        // keeps them in the order they were added.
        std::stable_sort(list.begin(), list.end(), [lcid](const TWordRecord &a, const TWordRecord &b) {
            return CollatedCompare(lcid, NORM_IGNORECASE, a.word, b.word) < 0;
        });
        MyYieldProcess();
    }
    // Sorting moves words to other places, so the places stored in the index no longer hold.
    InvalidateIndex();
}

const TWordList &TContrastorWork::WordList(int length) const
{
    if (length < 1 || length > kMaxWordLength)
        return EmptyList();
    return wordLists_[length];
}

int32_t TContrastorWork::WordCount() const
{
    qsizetype count = 0;
    for (const TWordList &list : wordLists_)
        count += list.size();
    return int32_t(count);
}

// ---------------------------------------------------------------- classifying

uint8_t TContrastorWork::ClassifyPair(bool sameLength, const QString &word1, const QString &word2)
{
    // Reset for each pair, because both comparisons leave it alone when they meet no difference.
    // InsertionFound reads the value afterwards.
    first_difference = kNoDifference;
    return sameLength ? CompareSameLength(word1, word2) : CompareForInsertion(word1, word2);
}

// Counts how often each code occurs in either word from the start position on, and at how many
// positions the words differ. These two numbers decide the rule without sorting. first_difference
// becomes the 1-based position of the first mismatch.
uint8_t TContrastorWork::CompareSameLength(const QString &word1, const QString &word2)
{
    const char16_t *letters1 = reinterpret_cast<const char16_t *>(word1.utf16());
    const char16_t *letters2 = reinterpret_cast<const char16_t *>(word2.utf16());
    const qsizetype from = std::max<qsizetype>(0, start_position - 1);
    const qsizetype to = std::min(word1.size(), word2.size());
    uint8_t *counts1 = counts1_.data();
    uint8_t *counts2 = counts2_.data();
    int differingPositions = 0;
    // The end of the range really counted. The passes below go exactly this far, also after an
    // early break, so they visit each counter that was raised and no others.
    qsizetype counted = from;
    bool tooMany = false;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c1 = letters1[i];
        const char16_t c2 = letters2[i];
        ++counts1[c1];
        ++counts2[c2];
        counted = i + 1;
        if (c1 != c2) {
            ++differingPositions;
            if (differingPositions == 1)
                first_difference = int32_t(i + 1);
            // A swap has at most two differing positions and a changed letter has one, so a third
            // ends the work. With anagrams on, the words must be read to the end, since an anagram
            // may differ at many positions.
            if (differingPositions > 2 && !anagrams) {
                tooMany = true;
                break;
            }
        }
    }
    // Each code whose counts differ is counted once: its first count is
    // then made equal to its second.
    int differingCodes = 0;
    for (qsizetype i = from; i < counted; ++i) {
        const char16_t c1 = letters1[i];
        const char16_t c2 = letters2[i];
        if (counts1[c1] != counts2[c1]) {
            ++differingCodes;
            counts1[c1] = counts2[c1];
        }
        if (counts1[c2] != counts2[c2]) {
            ++differingCodes;
            counts1[c2] = counts2[c2];
        }
    }
    // Clearing only the codes met restores the all-zero state without sweeping both 65536-entry
    // tables for each pair.
    for (qsizetype i = from; i < counted; ++i) {
        counts1[letters1[i]] = counts2[letters1[i]] = 0;
        counts1[letters2[i]] = counts2[letters2[i]] = 0;
    }
    if (tooMany || differingCodes > 2)
        return ruleNone;
    // With equal counts the letters are the same: "form" and "from" differ at 2 positions and are
    // a swap, "stop" and "pots" differ at 4 and are an anagram. Words that differ only before the
    // start position have 0 differing positions and come under the swap rule.
    if (differingCodes == 0)
        return differingPositions <= 2 ? ruleSwap : ruleAnagram;
    // "cat" and "cut" differ in the counts of a and u but at one position, so they are a
    // one-letter pair. "aac" and "bbc" also have two differing codes, but at two positions, and
    // match no rule.
    return differingPositions == 1 ? ruleOneLetter : ruleNone;
}

// A first sieve only: it accepts words whose letter counts differ in at most one code, without
// regard to order. "cat" and "cart" pass with first_difference 3, but "cat" and "tacs" pass as
// well; InsertionFound rejects those by comparing the letters in sequence.
uint8_t TContrastorWork::CompareForInsertion(const QString &word1, const QString &word2)
{
    const QString &shorter = word1.size() <= word2.size() ? word1 : word2;
    const QString &longer = word1.size() <= word2.size() ? word2 : word1;
    const qsizetype from = std::max<qsizetype>(0, start_position - 1);
    const qsizetype shortSize = shorter.size();
    for (qsizetype i = from; i < shortSize; ++i) {
        const char16_t cs = shorter[i].unicode();
        const char16_t cl = longer[i].unicode();
        ++counts1_[cs];
        ++counts2_[cl];
        if (cs != cl && first_difference == kNoDifference)
            first_difference = int32_t(i + 1);
    }
    // The longer word's letters after the shorter word's length count
    // whatever the start position.
    for (qsizetype i = shortSize; i < longer.size(); ++i)
        ++counts2_[longer[i].unicode()];
    // The shorter word agrees over its whole length: the added letter is the
    // longer word's last, and the first difference is the place after the
    // shorter word, so that the insertion test compares the two ends.
    if (first_difference == kNoDifference)
        first_difference = int32_t(shortSize + 1);

    // When the start lies past the shorter word, the longer word's last letters were still counted
    // above. With start 5 and lengths 3 and 4, from is 4 but the letter at offset 3 was counted;
    // starting at 3 lets it be checked and its counter cleared, or it would spoil the next pair.
    const qsizetype longFrom = std::min(from, shortSize);
    // Only the codes 32 to 65534 count; each differing code is counted once,
    // its first count being made equal to its second.
    int differingCodes = 0;
    auto check = [&](char16_t c) {
        if (c >= 32 && c != 0xFFFF && counts1_[c] != counts2_[c]) {
            ++differingCodes;
            counts1_[c] = counts2_[c];
        }
    };
    for (qsizetype i = from; i < shortSize; ++i)
        check(shorter[i].unicode());
    for (qsizetype i = longFrom; i < longer.size(); ++i)
        check(longer[i].unicode());
    for (qsizetype i = from; i < shortSize; ++i)
        counts1_[shorter[i].unicode()] = counts2_[shorter[i].unicode()] = 0;
    for (qsizetype i = longFrom; i < longer.size(); ++i)
        counts1_[longer[i].unicode()] = counts2_[longer[i].unicode()] = 0;
    return differingCodes > 1 ? ruleNone : ruleInsertion;
}

// ---------------------------------------------------------------- handlers

void TContrastorWork::InsertionFound(const TWordRecord &word1, const TWordRecord &word2)
{
    // Confirms the insertion by leaving out the longer word's letter at first_difference and
    // requiring the rest to agree from the start position on. It depends on ClassifyPair having
    // just run for the same two words.
    if (!insertions)
        return;
    const QString &shorter = word1.word.size() <= word2.word.size() ? word1.word : word2.word;
    const QString &longer = word1.word.size() <= word2.word.size() ? word2.word : word1.word;
    if (shorter.isEmpty() || longer.isEmpty())
        return;
    const int32_t p = first_difference;
    const int32_t s = start_position;
    if (s < p) {
        const QStringView headShort = QStringView(shorter).mid(s - 1, p - s);
        const QStringView headLong = QStringView(longer).mid(s - 1, p - s);
        if (headShort != headLong)
            return;
    }
    // The shorter word from position p is set against the longer from p + 1. For "cat" and "cart",
    // p is 3 and both tails are "t"; for "cat" and "cats", p is 4 and both tails are empty, which
    // also counts as agreement.
    const QStringView tailShort = p - 1 < shorter.size() ? QStringView(shorter).mid(p - 1) : QStringView();
    const QStringView tailLong = p < longer.size() ? QStringView(longer).mid(p) : QStringView();
    if (tailShort != tailLong)
        return;
    // Once the tails agree, the last letters can differ only if the letter was added at the very
    // end. With "s" among the ignored letters, "cat" and "cats" are dropped, but "cat" and "cast"
    // stay because both end in t.
    const QChar lastShort = shorter.back();
    const QChar lastLong = longer.back();
    if (lastShort != lastLong && end_letters_to_ignore.contains(lastLong))
        return;
    AddPair(word1, word2);
}

void TContrastorWork::SwapFound(const TWordRecord &word1, const TWordRecord &word2)
{
    // The option is tested here because swaps and anagrams share one key table: with only anagrams
    // on, swapped pairs still arrive as candidates and must be left out.
    if (swapped_letters)
        AddPair(word1, word2);
}

void TContrastorWork::OneLetterFound(const TWordRecord &word1, const TWordRecord &word2)
{
    if (!one_letter_difference)
        return;
    int differing = 0;
    const qsizetype to = std::min(word1.word.size(), word2.word.size());
    for (qsizetype i = std::max<qsizetype>(0, start_position - 1); i < to && differing <= 1; ++i)
        if (word1.word[i] != word2.word[i])
            ++differing;
    if (differing <= 1)
        AddPair(word1, word2);
}

void TContrastorWork::AnagramFound(const TWordRecord &word1, const TWordRecord &word2)
{
    if (anagrams)
        AddPair(word1, word2);
}

// Builds the report line of the word in hand. An empty output_line marks the first partner, which
// is preceded by the word itself. With both options on, "cat" (12) and "cut" (7) give cat, tab,
// (12), tab, cut(7)[1-letter]. Each later partner adds the separator, its word and details, and a
// space.
void TContrastorWork::AddPair(const TWordRecord &word1, const TWordRecord &word2)
{
    if (status_bar)
        SetStatusPanelText(status_bar, word1.word, uint8_t(status_panel));
    if (current_rule == ruleNone)
        return;
    QString tail2;
    if (show_frequencies)
        tail2 += QLatin1Char('(') + QString::number(word2.frequency) + QLatin1Char(')');
    if (show_rule)
        tail2 += QLatin1Char('[') + RuleLabel(current_rule) + QLatin1Char(']');
    if (output_line.isEmpty()) {
        output_line = word1.word + QLatin1Char('\t');
        if (show_frequencies)
            output_line += QLatin1Char('(') + QString::number(word1.frequency) + QStringLiteral(")\t");
        output_line += word2.word + tail2;
    } else {
        output_line += separator + word2.word + tail2 + QLatin1Char(' ');
    }
}

// ---------------------------------------------------------------- comparing

void TContrastorWork::ComparePair(const TWordRecord &word, const TWordRecord &entry, bool sameLength)
{
    // The rule is kept in the object because AddPair takes the label from it; it must be set
    // before the handler runs.
    current_rule = ClassifyPair(sameLength, word.word, entry.word);
    switch (current_rule) {
    case ruleInsertion:
        InsertionFound(word, entry);
        break;
    case ruleSwap:
        SwapFound(word, entry);
        break;
    case ruleOneLetter:
        OneLetterFound(word, entry);
        break;
    case ruleAnagram:
        AnagramFound(word, entry);
        break;
    default:
        break;
    }
}

// Also guards the list access: a one-letter word asks for length 0, and a word of the greatest
// length asks for one more than there are lists. Both are turned away here.
bool TContrastorWork::ListTakesPart(int length, int32_t minimumLength) const
{
    return length >= 1 && length >= minimumLength && length <= kMaxWordLength;
}

// Compares the word with every entry of the neighbouring lists, without using the index. It
// answers true even when stop_flag ended it early, so output_line may then hold only some of the
// partners and the caller has to look at stop_flag itself.
bool TContrastorWork::CompareWordWithListsByScan(int32_t minimumLength, const TWordRecord &word)
{
    output_line.clear();
    const int length = int(word.word.size());
    if (length < 1 || length > kMaxWordLength)
        return true;
    for (int other = length - 1; other <= length + 1; ++other) {
        if (stop_flag)
            break;
        if (!ListTakesPart(other, minimumLength))
            continue;
        for (const TWordRecord &entry : wordLists_[other]) {
            MyYieldProcess();
            // Tested after the yield, so that a stop set meanwhile takes effect before the next
            // comparison.
            if (stop_flag)
                break;
            if (!SameRecord(entry, word))
                ComparePair(word, entry, other == length);
        }
    }
    return true;
}

// The start position and the chosen rules determine which keys exist, so a change in them calls
// for a rebuild. Swaps and anagrams are tested together because they use the same table: going
// from one to the other keeps the index. The minimum length is absent since it only selects lists
// during the search.
bool TContrastorWork::IndexIsCurrent() const
{
    return indexBuilt_ && indexStart_ == start_position && indexInsertions_ == insertions &&
           indexSameLetters_ == (swapped_letters || anagrams) && indexOneLetter_ == one_letter_difference;
}

// Notes the settings the keys are made with and builds the tables of each length, filling only
// those the chosen rules need. Slot 0 stays empty; ListTakesPart keeps searches away from it.
void TContrastorWork::PreparePairIndex()
{
    index_.clear();
    index_.resize(kMaxWordLength + 1);
    indexStart_ = start_position;
    indexInsertions_ = insertions;
    indexSameLetters_ = swapped_letters || anagrams;
    indexOneLetter_ = one_letter_difference;
    for (int length = 1; length <= kMaxWordLength; ++length) {
        auto index = std::make_unique<TLengthIndex>();
        const TWordList &list = wordLists_[length];
        for (int32_t i = 0; i < int32_t(list.size()); ++i) {
            const QStringView letters = Compared(list[i].word, start_position);
            const TDeletionHashes hashes(letters);
            if (indexInsertions_) {
                index->whole.push_back({WholeKey(hashes.Whole()), i});
                // With no letters left to compare there is no deletion to enter, yet the pair must
                // still be found. For start 6, "cat" and "cats" both have an empty compared part,
                // and this entry under the empty sequence's key lets them meet.
                if (hashes.Size() == 0)
                    index->deletions.push_back({WholeKey(0), i});
                // A word of n compared letters gets n entries, one for each letter left out, so
                // that a search for the shorter word needs just one lookup.
                for (qsizetype q = 0; q < hashes.Size(); ++q)
                    index->deletions.push_back({WholeKey(hashes.Without(q)), i});
            }
            if (indexOneLetter_)
                for (qsizetype q = 0; q < hashes.Size(); ++q)
                    index->oneLetter.push_back({OneLetterKey(hashes.Without(q), q), i});
            if (indexSameLetters_)
                index->sorted.push_back({SortedLettersKey(letters), i});
        }
        // The binary search in AppendMatches works only on sorted tables.
        for (TKeyTable *table : {&index->whole, &index->deletions, &index->oneLetter, &index->sorted})
            std::sort(table->begin(), table->end());
        index_[length] = std::move(index);
        MyYieldProcess();
    }
    indexBuilt_ = true;
}

// Does the work of the scan through key lookups, building the index first if the lists or settings
// have changed. As in the scan, true is returned after a stop too.
bool TContrastorWork::CompareWordWithLists(int32_t minimumLength, const TWordRecord &word)
{
    output_line.clear();
    const int length = int(word.word.size());
    if (length < 1 || length > kMaxWordLength)
        return true;
    if (!IndexIsCurrent())
        PreparePairIndex();
    const QStringView letters = Compared(word.word, start_position);
    const TDeletionHashes hashes(letters);
    std::vector<int32_t> candidates;
    for (int other = length - 1; other <= length + 1; ++other) {
        if (stop_flag)
            break;
        if (!ListTakesPart(other, minimumLength))
            continue;
        const TLengthIndex &index = *index_[other];
        candidates.clear();
        if (other == length - 1 && insertions) {
            // The word is the longer one: the entry is the word less a letter.
            if (hashes.Size() == 0)
                AppendMatches(index.whole, WholeKey(0), candidates);
            // Each letter is left out in turn and the remainder sought among the shorter words:
            // "cart" looks for "art", "crt", "cat" and "car".
            for (qsizetype q = 0; q < hashes.Size(); ++q)
                AppendMatches(index.whole, WholeKey(hashes.Without(q)), candidates);
        } else if (other == length + 1 && insertions) {
            // Here the word is the shorter one: "cat" is found directly among the deletions of the
            // four-letter words, where "cart" entered it.
            AppendMatches(index.deletions, WholeKey(hashes.Whole()), candidates);
        } else if (other == length) {
            if (swapped_letters || anagrams)
                AppendMatches(index.sorted, SortedLettersKey(letters), candidates);
            if (one_letter_difference)
                for (qsizetype q = 0; q < hashes.Size(); ++q)
                    AppendMatches(index.oneLetter, OneLetterKey(hashes.Without(q), q), candidates);
        }
        // The scan's order: the list's own.
        std::sort(candidates.begin(), candidates.end());
        // One entry can be hit several times: "ball" without either l gives "bal" twice. Without
        // this step the partner would be written to the line twice. It needs the sorting above,
        // since std::unique drops only neighbouring repeats.
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        const TWordList &list = wordLists_[other];
        for (const int32_t i : candidates) {
            MyYieldProcess();
            if (stop_flag)
                break;
            const TWordRecord &entry = list[i];
            if (!SameRecord(entry, word))
                ComparePair(word, entry, other == length);
        }
    }
    return true;
}
