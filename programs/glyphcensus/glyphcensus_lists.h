#pragma once
// The rows Glyphcensus shows: one per character code and one per character
// n-gram ("chargram"), their sortable lists, the counting tree that gathers
// n-grams before they become a list, and the rows' tab-separated text forms.
//
// Counts are 64-bit: gigabytes of text give counts beyond 2^31.

#include "core/General_Trees.h"
#include "outside/sortablelists.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

enum TCharKind : uint8_t { c_letter = 0, c_digit = 1, c_punct = 2, c_other = 3, c_control = 4 };

struct TCharDataRec {
    TCharKind charkind = c_other;
    QString code_name;  // the character, or a name for tab, line feed, carriage return and blank
    QString wd_class;   // c_other only: the name of its Unicode general category
    int32_t code_number = 0;
    int64_t freq = 0;
    // Element n (1 to 10): how often the character was the n-th letter of a word.
    std::array<int64_t, 11> word_positions{};
};

class TCharDataList;

class TCharDataHolder {
public:
    TCharDataHolder(const TCharDataRec &rec, TCharDataList *list) : data(rec), fPatrao(list) {}
    QString AsCopyLine() const;
    TCharDataRec data;
    TCharDataList *fPatrao;
};

// Sort kinds of currentsort: 0 code, 1 name, 2 kind, 3 and 4 frequency,
// 5 the letter position position_to_sort; above 5 nothing.
class TCharDataList : public T3SortYieldingList<TCharDataHolder> {
public:
    void Clear() override;
    int CompareWithBase(const TCharDataHolder &item) override;
    QString CopyLine(int i) const;

    std::array<uint8_t, 3> currentsort{};
    int64_t total_characters = 0;
    int32_t position_to_sort = 1;  // 1 to 10
    int64_t base_int = 0;
    QString base_str;

protected:
    void SetBase(const TCharDataHolder &item, int which) override;
};

// The name of a Unicode general category, one word per category
// ("UppercaseLetter", "DecimalDigitNumber", ...).
QString GeneralCategoryName(char32_t code);
// The kind text of a character row: letter, digit, punctuation, the category
// name for other characters, nothing for control.
QString CharKindText(const TCharDataRec &rec);
// freq x 100 / total ("freq x 100" when the total is not above 0) with two
// decimals, digit grouping, a blank and "%".
QString PercentText(int64_t freq, int64_t total);

enum TInitialMedialFinal : uint8_t { word_initial = 0, word_medial = 1, word_final = 2 };

struct TCharGramRec {
    QString chargram;
    int64_t freq = 0;
    TInitialMedialFinal word_position = word_initial;
};

class TCharGramList;

class TChargramHolder {
public:
    TChargramHolder(const TCharGramRec &rec, TCharGramList *list) : data(rec), fPatrao(list) {}
    QString AsTextLine() const;
    TCharGramRec data;
    TCharGramList *fPatrao;
};

QString WordPositionText(TInitialMedialFinal position);

// Sort kinds: 0 n-gram, 1 frequency, 2 word position; any other nothing.
class TCharGramList : public T3SortYieldingList<TChargramHolder> {
public:
    void Clear() override;
    int CompareWithBase(const TChargramHolder &item) override;
    QString CopyLine(int i) const;

    std::array<uint8_t, 3> currentsort{};
    int64_t total_chargrams = 0;
    int64_t base_int = 0;
    QString base_str;

protected:
    void SetBase(const TChargramHolder &item, int which) override;
};

// The tree's order: the n-gram text, then the word position.
int32_t CompareCharGrams(const TCharGramRec &a, const TCharGramRec &b);

// Gathers TCharGramRec records it owns; the in-order walk appends a copy of
// each to `list` (and its count to the list's total).
class TCharGramTree : public TGeneral_Tree {
public:
    TCharGramTree();
    ~TCharGramTree() override;
    // Adds freq of the n-gram at its position: a new entry, or the count of
    // the existing one raised.
    void AddCharGram(const QString &chargram, TInitialMedialFinal position, int64_t freq = 1);
    // Walks the tree in order into the list.
    void FillList(TCharGramList &target);
    // Every entry goes (through Do_Deleting).
    void Clear();
    int32_t EntryCount() const { return entries_; }

    TCharGramList *list = nullptr;
    void *pai = nullptr;  // the window that owns the tree

protected:
    void Do_Found_Match(anything_ptr item) override;
    void Do_In_Order(anything_ptr item) override;
    void Do_Deleting(anything_ptr item) override;

private:
    int64_t pendingFreq_ = 1;
    int32_t entries_ = 0;
};
