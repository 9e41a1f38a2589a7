#pragma once
// The word-pair finder: words grouped by length, each compared with the
// words of its own length and of the lengths one shorter and one longer, and
// every pair that one of four rules accepts listed on the word's output line.
//
// Rules (letters before the start position are disregarded throughout):
//   0 insertion   the longer word less one letter is the shorter word
//   1 swap        the same letters, at most two positions differ
//   2 one-letter  exactly one position differs
//   3 anagram     the same letters, more than two positions differ
//   4 none
//
// Two ways to find a word's partners give the same line, partner for
// partner: the plain scan (every word of the three lengths, in list order)
// and the indexed search, which looks candidates up by keys built once per
// run (each word with one position left out, each word's letters sorted),
// decides each candidate exactly as the scan does and lists them in the
// scan's order. The program uses the indexed search; its cost follows the
// number of words times their length plus the pairs found.

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TStatusPanelBar;

inline constexpr int kMaxWordLength = 100;
// The first difference while no differing letter has been found.
inline constexpr int32_t kNoDifference = 1000;

enum TPairRule : uint8_t {
    ruleInsertion = 0,
    ruleSwap = 1,
    ruleOneLetter = 2,
    ruleAnagram = 3,
    ruleNone = 4,
};

// "Insert", "Swap", "1-letter", "Anag." and "" for no rule.
QString RuleLabel(uint8_t rule);

struct TWordRecord {
    QString word;
    int32_t frequency = 0;
};
using TWordList = QList<TWordRecord>;

class TContrastorWork {
public:
    TContrastorWork();
    ~TContrastorWork();
    TContrastorWork(const TContrastorWork &) = delete;
    TContrastorWork &operator=(const TContrastorWork &) = delete;

    // ---------------------------------------------------------------- word lists

    // Empties the lists of every length.
    void ClearWordLists();
    // Adds the word to the list of its length; a word of no length or longer
    // than kMaxWordLength is not kept (false).
    bool AddWord(const QString &word, int32_t frequency);
    // Sorts each list by the suite's case-insensitive, locale-aware order;
    // equal words keep the order they were added in.
    void SortWordLists();
    // The list of words of a length (1 to kMaxWordLength); empty otherwise.
    const TWordList &WordList(int length) const;
    int32_t WordCount() const;

    // ---------------------------------------------------------------- options

    int32_t start_position = 1;  // 1-based, at least 1
    bool insertions = true;
    bool swapped_letters = true;
    bool one_letter_difference = true;
    bool anagrams = false;
    bool show_frequencies = false;
    bool show_rule = false;
    // Letters (case-sensitive) that are no insertion when they are the
    // longer word's added last letter.
    QString end_letters_to_ignore;
    QChar separator = QLatin1Char(',');
    // Where AddPair shows the word being processed; none when null.
    TStatusPanelBar *status_bar = nullptr;
    int status_panel = 4;
    // Set by the Stop button; checked before each list and each comparison.
    bool stop_flag = false;

    // ---------------------------------------------------------------- state of the pair in hand

    int32_t first_difference = kNoDifference;
    uint8_t current_rule = ruleNone;
    // The line of the word compared last; empty when it has no partner.
    QString output_line;

    // ---------------------------------------------------------------- comparing

    // Builds the word's output line from the lists of lengths L-1, L and L+1
    // (L the word's length) that are at least minimumLength and at most
    // kMaxWordLength, through the indexed search. An entry with the word's
    // text and frequency is the word itself and never its partner; a word of
    // no length or longer than kMaxWordLength has none. Always true.
    bool CompareWordWithLists(int32_t minimumLength, const TWordRecord &word);
    // The same line through the plain scan of the three lists.
    bool CompareWordWithListsByScan(int32_t minimumLength, const TWordRecord &word);

    // The rule of a pair; words of different lengths are taken as an
    // insertion candidate. Sets first_difference.
    uint8_t ClassifyPair(bool sameLength, const QString &word1, const QString &word2);

    // The rule handlers: each adds the pair when its option is on and the
    // pair passes the rule's own test.
    void InsertionFound(const TWordRecord &word1, const TWordRecord &word2);
    void SwapFound(const TWordRecord &word1, const TWordRecord &word2);
    void OneLetterFound(const TWordRecord &word1, const TWordRecord &word2);
    void AnagramFound(const TWordRecord &word1, const TWordRecord &word2);
    // Appends word2 to the output line (word1 starts it) under the current
    // rule; nothing for rule 4.
    void AddPair(const TWordRecord &word1, const TWordRecord &word2);

    // Builds the keys of the indexed search for the current lists, start
    // position and rules. CompareWordWithLists does it when the lists or
    // those settings changed since the keys were built.
    void PreparePairIndex();

private:
    struct TLengthIndex;

    uint8_t CompareSameLength(const QString &word1, const QString &word2);
    uint8_t CompareForInsertion(const QString &word1, const QString &word2);
    // Classifies the pair and runs its rule's handler.
    void ComparePair(const TWordRecord &word, const TWordRecord &entry, bool sameLength);
    bool ListTakesPart(int length, int32_t minimumLength) const;
    bool IndexIsCurrent() const;
    void InvalidateIndex() { indexBuilt_ = false; }

    std::array<TWordList, kMaxWordLength + 1> wordLists_;
    // Letter counts by UTF-16 code unit, zero between pairs.
    std::vector<uint8_t> counts1_;
    std::vector<uint8_t> counts2_;

    std::vector<std::unique_ptr<TLengthIndex>> index_;
    bool indexBuilt_ = false;
    int32_t indexStart_ = 0;
    bool indexInsertions_ = false;
    bool indexSameLetters_ = false;
    bool indexOneLetter_ = false;
};
