/*
 * Builds a sortable list in memory whose entries hold their fields directly, so a test can fill it
 * and look at the result without a file. The constructor installs the comparison hooks, the
 * numeric callback and an alphabetical sort. SetBase copies one entry's frequency and word into
 * SortBase, and the compare methods weigh an entry against the key passed to them. The free
 * functions at the end use weak pointers to entries, so a test can count how many survive an
 * operation on the list.
 */
#pragma once
// A small results list for the tests of the list base: entries with a word,
// a frequency and a number of texts, sortable by frequency and by word.

#include "core/work_base.h"
#include "outside/mdef.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace listfixture {

class TTestEntry : public TMVBaseListObject {
public:
    using TMVBaseListObject::TMVBaseListObject;

    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override
    {
        switch (ColNum) {
        case 1: return word.ToWideString(1252);
        case 2: return QString::number(freq);
        case 3: return QString::number(texts);
        default: return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
        }
    }
    void SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool) override
    {
        // Column 3 is readable but not writable here; a value for it is dropped. Text that is no
        // number makes the frequency 0, since toInt returns 0 on failure.
        if (ColNum == 1)
            word = NewStoredWord(Value);
        else if (ColNum == 2)
            freq = Value.toInt();
    }
    TStoredWord ThisListsMainWord() override { return word; }
    int32_t WordFrequency() override { return freq; }
    int32_t GetFreq() override { return freq; }
    int32_t GetNTexts() override { return texts; }
    // The leading :: picks the free function; without it the name would resolve to this method.
    int32_t MyWordLength(bool) override { return ::MyWordLength(word.ToWideString(1252)); }

    TStoredWord word;
    int32_t freq = 0;
    int32_t texts = 0;
};

class TTestList : public TMVBaseList {
public:
    explicit TTestList(bool unicode = true, uint32_t lcid = 1033, int32_t codepg = 1252)
        : TMVBaseList(&EntryClassOf<TTestEntry>, 0, unicode, codepg, lcid, 0, 0)
    {
        CompareWordsFunct = static_cast<TCompareWordsMethod>(&TTestList::CompareWord);
        FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
        // The callback captures a bare this, so it must not be called once the list is gone.
        SetOnNumericalData([this](int32_t col, int32_t row) { return NumericalData(col, row); });
        // Virtual calls made in the base constructor do not reach this class, so the override is
        // run here.
        EnsureAlphabeticalAscendingSort();
    }

    int AddWord(const QString &w, int32_t freq = 1, int32_t texts = 1)
    {
        // The index returned by the insertion is needed to reach the entry, so both counts are set
        // afterwards and cannot influence where it was put.
        const int index = AddNewWordEntry(w);
        E(index)->freq = freq;
        E(index)->texts = texts;
        return index;
    }
    TTestEntry *E(int index) const { return static_cast<TTestEntry *>(GetEntry(index)); }
    QStringList Words() const
    {
        QStringList words;
        for (int i = 0; i < Count(); ++i)
            words << E(i)->word.ToWideString(1252);
        return words;
    }

    void SetBase(TMVBaseListObject *p, uint8_t) override
    {
        auto *entry = static_cast<TTestEntry *>(p);
        SortBase.number = entry->freq;
        SortBase.word = entry->word;
    }
    int32_t CompareFreq(TMVBaseListObject *Item, const TCompareKey &key)
    {
        return IntegerComparison(static_cast<TTestEntry *>(Item)->freq, key);
    }
    int32_t CompareWord(TMVBaseListObject *Item, const TCompareKey &key)
    {
        return comparefunct(LCID(), static_cast<TTestEntry *>(Item)->word, key.word, key.sort_mode);
    }

    void EnsureAlphabeticalAscendingSort() override
    {
        SortSettings.mainsorts[0] = SortCompareOf(this, &TTestList::CompareWord);
        SortSettings.ascending_orders[0] = 1;
        // The number is the highest level index filled in, not how many there are: 0 here for one
        // level, 1 for two.
        SortSettings.SortLevelsAvailable = 0;
        SetMainSortAlphabetical(true);
    }
    // Frequency descending, then the word ascending.
    void SortByFrequencyThenWord()
    {
        SortSettings.mainsorts[0] = SortCompareOf(this, &TTestList::CompareFreq);
        SortSettings.ascending_orders[0] = 0;
        SortSettings.mainsorts[1] = SortCompareOf(this, &TTestList::CompareWord);
        SortSettings.ascending_orders[1] = 1;
        SortSettings.SortLevelsAvailable = 1;
        SetMainSortAlphabetical(false);
    }

    float NumericalData(int32_t ACol, int32_t ARow) override
    {
        if (ARow < 0 || ARow >= Count())
            return 0;
        return ACol == 2 ? float(E(ARow)->freq) : ACol == 3 ? float(E(ARow)->texts) : 0.0f;
    }
};

// Weak references to every entry of a list, to see which ones are still alive.
inline std::vector<std::weak_ptr<TMVBaseListObject>> WatchEntries(const TMVBaseDataClass &list)
{
    std::vector<std::weak_ptr<TMVBaseListObject>> watched;
    for (int i = 0; i < list.Count(); ++i)
        watched.push_back(list.EntryRef(i));
    return watched;
}

inline int Alive(const std::vector<std::weak_ptr<TMVBaseListObject>> &watched)
{
    int alive = 0;
    for (const auto &w : watched)
        alive += w.expired() ? 0 : 1;
    return alive;
}

}  // namespace listfixture
