#pragma once
// The sortable lists of the version 1 to 3 units. TResortList sorts on up
// to three levels with a quicksort driven by an explicit stack and by
// virtual comparisons, so that a descendant defines only its keys.
//
// The quicksort is not stable; entries equal on every level still come out
// in the same order run after run, since the same input always takes the
// same steps.

#include "mdef_old16.h"
#include "mystreammemlists.h"

#include <QByteArray>

#include <array>
#include <cstdint>

// The level being sorted.
enum resorting_type : uint8_t {
    main_sort_o,
    second_sort_o,
    third_sort_o,
};

// Removes, in place, the characters with codes below 33 at both ends.
void TrimPChar(QByteArray &text);

// The text of an entry that is a text holder; empty for any other entry.
QByteArray HolderText(const TOldListEntry *entry);

// A list of text holders that can be written to and read from its map.
// Clear frees every entry.
class TMemPcharList : public TMyStreamMemList {
public:
    explicit TMemPcharList(const QString &name) : TMyStreamMemList(name) {}

    // The length of entry i's text + 5 (its 32-bit length and terminator).
    virtual int32_t SizeofHolderData(int i) const;
    // At the map position: a 32-bit length (the text's length with its
    // terminator), then the text and its terminator. True when the text was
    // not empty.
    virtual bool WriteHolderToMap(int i);
    // Makes a text holder from the map position and adds it; returns the
    // length with the terminator, or 0 (nothing added) when the stored length
    // is below 1 or runs past the map's end.
    virtual int32_t ReadHolderFromMap();
};

class TResortList : public TMemPcharList {
public:
    TResortList();
    ~TResortList() override;

    // key1 := entry; descendants also fill the key forms they compare.
    virtual void SetKey1(TOldListEntry *entry);
    virtual void DoFormStuff(int32_t count, int32_t total);
    // True when an entry's text equals text exactly.
    virtual bool AlreadyIn(const QByteArray &text) const;
    // The entry against key1 on level now_sorting: equal, not less, not
    // greater (texts compared byte by byte in this class).
    virtual bool MainSortEqual(TOldListEntry *entry);
    virtual bool Bigger(TOldListEntry *entry);
    virtual bool Smaller(TOldListEntry *entry);
    // Signed comparison of two entries; 0 in this class.
    virtual int32_t Compare(TOldListEntry *a, TOldListEntry *b);
    // Sorts the entries lo to hi on up to three levels.
    virtual void Resort(int lo, int hi);
    // Frees only the entries that are exactly text holders; other entries
    // belong to their owner. Then empties the list.
    void Clear() override;

    // A binary search through Compare; -1 below 2 entries.
    int NearestItem(TOldListEntry *key, bool &found);

    TOldListEntry *key1 = nullptr;
    QByteArray key1_pchar;
    float key1_single = 0;
    int16_t key1_smallint = 0;
    int32_t key1_longint = 0;
    bool sorted = false;
    std::array<int16_t, 3> this_sort{1, 1, 1};
    uint8_t now_sorting = main_sort_o;
    uint8_t fLanguageGroup = 0;

protected:
    void QuickSort(int lo, int hi, bool ascending);

private:
    // Sorts each run of entries that are equal on every level below
    // now_sorting + 1 on level now_sorting + 1.
    void sortRuns(int lo, int hi);
    bool equalUpToCurrentLevel(TOldListEntry *entry);
};

// The same, yielding to the message loop while it sorts.
class TResortableList : public TResortList {
public:
    void DoFormStuff(int32_t count, int32_t total) override;
};

// The items of a language line: special-sort holders, compared by the
// length of their text until the list is first sorted and by the text
// afterwards. Clear frees every entry and leaves an empty slot in its place.
class TSpecial_SortList : public TResortList {
public:
    ~TSpecial_SortList() override;
    bool MainSortEqual(TOldListEntry *entry) override;
    bool Bigger(TOldListEntry *entry) override;
    bool Smaller(TOldListEntry *entry) override;
    void Clear() override;

private:
    int compareWithKey(TOldListEntry *entry) const;
};
