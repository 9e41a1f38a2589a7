#pragma once
// A list of owned items sorted on up to three keys, yielding while it sorts.
//
// A descendant says how its items compare through two operations:
//   SetBase(item, key)      copies the item's value for the current key into
//                           the descendant's base fields;
//   CompareWithBase(item)   compares the item with that base for the current
//                           key: negative when the item comes before the base
//                           in ascending order, 0 when equal, positive after.
// CurrentKey() tells both which key (0, 1 or 2) is being compared; a
// descendant keeps its own table of what each key means.
//
// The sort is stable: items equal on every key keep their order, run after
// run. Key 2 orders each run of items equal on key 1, key 3 each run equal
// on keys 1 and 2. It yields to the event loop (MyYieldProcess) as it goes;
// when the list is changed from an event handler during a yield, the sort
// gives up at once, touches nothing and returns false. A sort started while
// another one runs returns false as well.

#include "outside/mykpsmall.h"
#include "outside/rtl_exceptions.h"

#include <memory>
#include <utility>
#include <vector>

template <class Item>
class T3SortYieldingList {
public:
    T3SortYieldingList() = default;
    virtual ~T3SortYieldingList() = default;
    T3SortYieldingList(const T3SortYieldingList &) = delete;
    T3SortYieldingList &operator=(const T3SortYieldingList &) = delete;

    int Count() const { return int(items_.size()); }
    Item *Items(int index) const
    {
        check(index);
        return items_[size_t(index)].get();
    }
    Item *operator[](int index) const { return Items(index); }

    int Add(std::unique_ptr<Item> item)
    {
        ++changes_;
        items_.push_back(std::move(item));
        return Count() - 1;
    }
    void Insert(int index, std::unique_ptr<Item> item)
    {
        if (index < 0 || index > Count())
            throw EListError(index);
        ++changes_;
        items_.insert(items_.begin() + index, std::move(item));
    }
    // Takes item index out of the list and hands it to the caller.
    std::unique_ptr<Item> Extract(int index)
    {
        check(index);
        ++changes_;
        std::unique_ptr<Item> item = std::move(items_[size_t(index)]);
        items_.erase(items_.begin() + index);
        return item;
    }
    void Delete(int index) { Extract(index); }
    // Frees every item; descendants that keep totals reset them too.
    virtual void Clear()
    {
        ++changes_;
        items_.clear();
    }

    // The key level being compared: 0, 1 or 2.
    int CurrentKey() const { return currentKey_; }
    bool Sorting() const { return sorting_; }

    // The remembered direction of key 1, flipped by each call; a heading
    // that sorts one way and then the other on each click uses it.
    bool MainSortAscending() const { return mainAscending_; }
    bool ToggledMainSortAscending()
    {
        mainAscending_ = !mainAscending_;
        return mainAscending_;
    }

    bool DoASingleSort(bool ascending) { return sortOn(1, {ascending, true, true}); }
    bool DoADoubleSort(bool ascending1, bool ascending2) { return sortOn(2, {ascending1, ascending2, true}); }
    bool DoATripleSort(bool ascending1, bool ascending2, bool ascending3)
    {
        return sortOn(3, {ascending1, ascending2, ascending3});
    }

protected:
    virtual void SetBase(const Item &item, int key) = 0;
    virtual int CompareWithBase(const Item &item) = 0;

private:
    struct Directions {
        bool ascending[3];
    };

    void check(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
    }

    // Yields every so many steps; false once the list changed under the sort.
    bool step()
    {
        if (++steps_ % 256 != 0)
            return true;
        MyYieldProcess();
        baseIndex_ = -1;  // an event handler may have used the base fields
        return changes_ == sortChanges_;
    }

    void makeBase(int itemIndex)
    {
        if (baseIndex_ == itemIndex)
            return;
        SetBase(*items_[size_t(itemIndex)], currentKey_);
        baseIndex_ = itemIndex;
    }

    // Whether item b must go before item a (a being the earlier one) at the
    // current key: strictly before, so that equal items keep their order.
    bool before(int b, int a, bool ascending)
    {
        makeBase(a);
        const int c = CompareWithBase(*items_[size_t(b)]);
        return ascending ? c < 0 : c > 0;
    }

    bool mergeSort(std::vector<int> &order, std::vector<int> &scratch, size_t lo, size_t hi, bool ascending)
    {
        if (hi - lo < 2)
            return true;
        const size_t mid = lo + (hi - lo) / 2;
        if (!mergeSort(order, scratch, lo, mid, ascending) || !mergeSort(order, scratch, mid, hi, ascending))
            return false;
        size_t i = lo, j = mid, out = lo;
        while (i < mid && j < hi) {
            if (!step())
                return false;
            if (before(order[j], order[i], ascending))
                scratch[out++] = order[j++];
            else
                scratch[out++] = order[i++];
        }
        while (i < mid)
            scratch[out++] = order[i++];
        while (j < hi)
            scratch[out++] = order[j++];
        std::copy(scratch.begin() + lo, scratch.begin() + hi, order.begin() + lo);
        return true;
    }

    // Sorts order[lo, hi) on key and then each run equal on it on the keys after.
    bool sortRange(std::vector<int> &order, std::vector<int> &scratch, size_t lo, size_t hi, int key, int keys,
                   const Directions &directions)
    {
        currentKey_ = key;
        baseIndex_ = -1;
        if (!mergeSort(order, scratch, lo, hi, directions.ascending[key]))
            return false;
        if (key + 1 >= keys)
            return true;
        size_t runStart = lo;
        while (runStart < hi) {
            currentKey_ = key;
            makeBase(order[runStart]);
            size_t runEnd = runStart + 1;
            while (runEnd < hi) {
                if (!step())
                    return false;
                currentKey_ = key;
                makeBase(order[runStart]);
                if (CompareWithBase(*items_[size_t(order[runEnd])]) != 0)
                    break;
                ++runEnd;
            }
            if (runEnd - runStart > 1
                && !sortRange(order, scratch, runStart, runEnd, key + 1, keys, directions))
                return false;
            runStart = runEnd;
        }
        return true;
    }

    bool sortOn(int keys, const Directions &directions)
    {
        if (sorting_)
            return false;
        sorting_ = true;
        sortChanges_ = changes_;
        steps_ = 0;
        std::vector<int> order(items_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::vector<int> scratch(order.size());
        const bool done = sortRange(order, scratch, 0, order.size(), 0, keys, directions)
                          && changes_ == sortChanges_;
        if (done) {
            std::vector<std::unique_ptr<Item>> sorted;
            sorted.reserve(items_.size());
            for (int index : order)
                sorted.push_back(std::move(items_[size_t(index)]));
            items_ = std::move(sorted);
        }
        currentKey_ = 0;
        baseIndex_ = -1;
        sorting_ = false;
        return done;
    }

    std::vector<std::unique_ptr<Item>> items_;
    int currentKey_ = 0;
    bool mainAscending_ = true;
    bool sorting_ = false;
    quint64 changes_ = 0;
    quint64 sortChanges_ = 0;
    quint64 steps_ = 0;
    int baseIndex_ = -1;
};
