// The list's sort: its settings of up to three levels, the quicksort of a
// level through its routine or through byte keys made beforehand
// (TSortKeys), and the sort of the runs a level leaves equal.
//
// TMVBaseDataClass's sort settings and sorting (DoASort, MakeSortKeys and
// the sort settings group) and TSortKeys's members, declared in
// work_MV_base.h.

#include "core/work_MV_base.h"

#include "outside/generalruntime_const.h"
#include "outside/mykpsmall.h"
#include "outside/sysutils_format.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cstring>

namespace {

// Below this many entries a range is sorted through its routine: making keys
// would cost more than it saves.
constexpr int32_t SortKeysLeastEntries = 32;

// Bytes [at, at + 8) of a key of length bytes as a big-endian number,
// zeros past its end.
uint64_t keyWordAt(const char *key, uint32_t length, uint32_t at)
{
    uint8_t word[8] = {};
    if (at < length)
        std::memcpy(word, key + at, std::min<uint32_t>(length - at, 8));
    uint64_t value;
    std::memcpy(&value, word, 8);
    return __builtin_bswap64(value);
}

}  // namespace

void TMVBaseDataClass::EnsureAlphabeticalAscendingSortBy(const std::function<void()> &installMainKey)
{
    SetMainSortAlphabetical(true);
    installMainKey();
    if (!SortLevelAscends(0))
        ToggleMainSortAscends();
}

void TMVBaseDataClass::SetMainSortAlphabetical(bool Value)
{
    SortSettings.knows_whether_alph_ascending = 1;
    SortSettings.main_sort_is_alphabetical = Value ? 1 : 0;
}

bool TMVBaseDataClass::SortLevelAscends(int n) const
{
    return n >= 0 && n < 3 && SortSettings.ascending_orders[size_t(n)] != 0;
}

void TMVBaseDataClass::SetSortLevelAscends(int n, bool v)
{
    if (n >= 0 && n < 3)
        SortSettings.ascending_orders[size_t(n)] = v ? 1 : 0;
}

void TMVBaseDataClass::ToggleASortAscends(int level)
{
    SetSortLevelAscends(level, !SortLevelAscends(level));
}

int32_t TMVBaseDataClass::SortLevelColumn(int n) const
{
    return n >= 0 && n < 3 ? SortSettings.ThreeWaysortItemIndexes[size_t(n)] : -1;
}

void TMVBaseDataClass::SetSortLevelColumn(int n, int32_t v)
{
    if (n >= 0 && n < 3)
        SortSettings.ThreeWaysortItemIndexes[size_t(n)] = v;
}

// ---------------------------------------------------------------------------
// Sorting

void TMVBaseDataClass::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo)
{
    // A list being rebuilt is left entirely alone: no order, flag or undo
    // record changes while another rebuild owns it.
    if (fListBusy)
        return;
    CheckCustomSortLevels();
    SortSettings.sort_is_alph_ascending = SortSettings.main_sort_is_alphabetical && start <= 0 &&
                                          finish >= fCount - 1 && SortSettings.ascending_orders[0];
    const TSortSettings oldSettings = LastSortSettings;
    const TSortSettings newSettings = SortSettings;
    sortRange(start, finish);
    LastSortSettings = SortSettings;
    if (with_undo)
        UndoList->InsertOne(a_sorting, TWorkBaseSortInfoRec{oldSettings, newSettings, start, finish});
    if (ACol >= 0)
        fGridHeadings->SetMainSortColumn(ACol, SortSettings.ascending_orders[0] != 0);
    AfterSort();
}

void TMVBaseDataClass::DoAlphabeticalAscendingSort()
{
    EnsureAlphabeticalAscendingSort();
    DoASort(-1, 0, fCount - 1, false);
    AfterSort();
}

void TMVBaseDataClass::sortAllEntries()
{
    DoASort(-1, 0, fCount - 1, false);
}

bool TMVBaseDataClass::sortStillValid() const
{
    return fStructureStamp == fSortStamp;
}

void TMVBaseDataClass::sortRange(int32_t start, int32_t finish)
{
    if (fListBusy)
        return;
    fListBusy = true;
    fSortStop = false;
    fSort_start = start;
    fSort_Finish = finish;
    start = std::max(start, 0);
    finish = std::min(finish, fCount - 1);
    fSortStamp = fStructureStamp;
    SortBase.sort_mode = CompareMode();
    bool mainLevelSorted = start >= finish;
    if (start < finish) {
        SetModified(true);
        for (uint8_t level = 0; level <= 2; ++level) {
            compare_ID_base = start;
            FSortStage = level;
            if (fSortStop || SortSettings.SortLevelsAvailable < level)
                continue;
            if (finish - start > 5000)
                ReportShortMessage(Format(QStringLiteral("%s : %d"), {QString(_MVSort), int(level) + 1}));
            if (level == 0) {
                sortLevelRange(0, start, finish);
                mainLevelSorted = !fSortStop;
            } else {
                sortRuns(level, start, finish);
            }
        }
        Changed();
    }
    // A sort that did not finish its main level leaves the list in no known
    // order, so the binary search must not be used on it.
    if (!mainLevelSorted)
        SortSettings.sort_is_alph_ascending = 0;
    fListBusy = false;
}

void TSortKeys::EndKey()
{
    const uint32_t start = starts.back();
    const uint32_t length = uint32_t(bytes.size()) - start;
    const char *key = bytes.data() + start;
    heads.push_back({keyWordAt(key, length, 0), keyWordAt(key, length, 8), start, length});
    // The head's bytes leave the buffer; the tail moves down over them.
    bytes.erase(start, std::min(length, TSortKeyHead::HeadBytes));
    starts.push_back(uint32_t(bytes.size()));
}

int TSortKeys::compareTails(const TSortKeyHead &a, const TSortKeyHead &b) const
{
    const uint32_t tailA = a.length - TSortKeyHead::HeadBytes;
    const uint32_t tailB = b.length - TSortKeyHead::HeadBytes;
    const int bytesOrder = std::memcmp(bytes.data() + a.tail, bytes.data() + b.tail, std::min(tailA, tailB));
    if (bytesOrder != 0)
        return bytesOrder;
    return tailA < tailB ? -1 : (tailA > tailB ? 1 : 0);
}

bool TMVBaseDataClass::MakeSortKeys(uint8_t, int32_t, int32_t, TSortKeys &) { return false; }

// How the quicksort of one level compares an entry with the pivot: through
// the level's routine against the base SetBase prepared, or through the keys
// the list made beforehand, which travel with their entries. Either way the
// sort makes the same moves, so the order (ties included) is the same.
class TMVBaseDataClass::TSortLevelOrder {
public:
    TSortLevelOrder(TMVBaseDataClass &list, uint8_t level, TMVBaseListSortCompare routine, TSortKeys *keys,
                    int32_t lo)
        : list_(list), level_(level), isPrivate_(list.SortSettings.SortIsPrivate[level] != 0), routine_(routine),
          keys_(keys), lo_(lo)
    {
    }

    void SetPivot(int32_t index)
    {
        list_.compare_ID_base = index;
        list_.FSortStage = level_;
        if (keys_) {
            pivotKey_ = keys_->heads[size_t(index - lo_)];
            return;
        }
        TMVBaseListObject *pivot = list_.CurrentList[size_t(index)].get();
        if (isPrivate_)
            list_.fPrivateSortData[level_] = pivot->privateobj.get();
        else
            list_.SetBase(pivot, level_);
    }

    int32_t CompareAt(int32_t index)
    {
        list_.compare_ID_with = index;
        if (keys_)
            return keys_->Compare(keys_->heads[size_t(index - lo_)], pivotKey_);
        return routine_(list_.CurrentList[size_t(index)].get(), list_.SortBase);
    }

    void Swap(int32_t i, int32_t j)
    {
        std::swap(list_.CurrentList[size_t(i)], list_.CurrentList[size_t(j)]);
        if (keys_)
            std::swap(keys_->heads[size_t(i - lo_)], keys_->heads[size_t(j - lo_)]);
    }

private:
    TMVBaseDataClass &list_;
    const uint8_t level_;
    const bool isPrivate_;
    const TMVBaseListSortCompare routine_;
    // The heads travel with their entries: heads[k] is the key of the entry
    // now at lo_ + k.
    TSortKeys *keys_;
    const int32_t lo_;
    TSortKeyHead pivotKey_;
};

bool TMVBaseDataClass::sortLevelRange(int32_t level, int32_t lo, int32_t hi)
{
    const bool isPrivate = SortSettings.SortIsPrivate[size_t(level)] != 0;
    const TMVBaseListSortCompare routine =
        isPrivate ? SortSettings.privatesorts[size_t(level)] : SortSettings.mainsorts[size_t(level)];
    if (!routine) {
        fSortStop = true;
        return false;
    }
    FSortStage = uint8_t(level);
    TSortKeys keys;
    keys.heads.reserve(size_t(hi - lo + 1));
    const bool keyed = !isPrivate && hi - lo + 1 >= SortKeysLeastEntries &&
                       MakeSortKeys(uint8_t(level), lo, hi, keys) && keys.Count() == size_t(hi - lo + 1);
    TSortLevelOrder order(*this, uint8_t(level), routine, keyed ? &keys : nullptr, lo);
    quickSort(order, lo, hi);
    return !fSortStop;
}

void TMVBaseDataClass::quickSort(TSortLevelOrder &order, int32_t lo, int32_t hi)
{
    const uint8_t level = FSortStage;
    const bool ascending = SortSettings.ascending_orders[level] != 0;
    while (lo < hi) {
        MyYieldProcess();
        if (!sortStillValid()) {
            fSortStop = true;
            return;
        }
        int32_t i = lo;
        int32_t j = hi;
        order.SetPivot(int32_t((int64_t(lo) + hi) / 2));
        do {
            MyYieldProcess();
            if (!sortStillValid()) {
                fSortStop = true;
                return;
            }
            // The scans stop at the ends of the range as well, so a compare
            // routine that does not find the pivot equal to itself cannot
            // carry them out of it.
            if (ascending) {
                while (i <= hi && order.CompareAt(i) < 0)
                    ++i;
                while (j >= lo && order.CompareAt(j) > 0)
                    --j;
            } else {
                while (i <= hi && order.CompareAt(i) > 0)
                    ++i;
                while (j >= lo && order.CompareAt(j) < 0)
                    --j;
            }
            if (j >= i) {
                order.Swap(i, j);
                ++i;
                --j;
            }
        } while (j >= i);
        // Every pass must shrink both parts (it always does with a routine
        // that finds the pivot equal to itself).
        j = std::min(j, hi - 1);
        i = std::max(i, lo + 1);
        if (i % 1024 == 0 && fCount > 0)
            ReportPercent(int32_t(int64_t(i) * 100 / fCount));
        // The smaller part is sorted by recursion and the larger one by the
        // loop, so the depth stays logarithmic; the parts do not overlap, so
        // the order of the two makes no difference to the result.
        if (j - lo < hi - i) {
            if (lo < j)
                quickSort(order, lo, j);
            if (fSortStop)
                return;
            lo = i;
        } else {
            if (i < hi)
                quickSort(order, i, hi);
            if (fSortStop)
                return;
            hi = j;
        }
    }
}

void TMVBaseDataClass::sortRuns(int32_t level, int32_t start, int32_t finish)
{
    const TMVBaseListSortCompare previous = SortSettings.mainsorts[size_t(level - 1)];
    // Equal at the level just above is not enough: two entries that differ
    // at a level further up (the last entries of one first word and the
    // first of the next, equal in their second key) are of different runs,
    // or this level would mix the two words' entries. The base of the level
    // above is set again on `base` afterwards.
    const auto equalFurtherUp = [this, level](int32_t base, int32_t at) {
        bool equal = true;
        for (int32_t k = 0; k + 1 < level && equal; ++k) {
            const TMVBaseListSortCompare routine = SortSettings.mainsorts[size_t(k)];
            FSortStage = uint8_t(k);
            compare_ID_base = base;
            SetBase(CurrentList[size_t(base)].get(), uint8_t(k));
            compare_ID_with = at;
            equal = routine && routine(CurrentList[size_t(at)].get(), SortBase) == 0;
        }
        if (level > 1) {
            FSortStage = uint8_t(level - 1);
            compare_ID_base = base;
            SetBase(CurrentList[size_t(base)].get(), uint8_t(level - 1));
        }
        return equal;
    };
    int32_t runStart = start;
    do {
        FSortStage = uint8_t(level - 1);
        if (!previous) {
            fSortStop = true;
            return;
        }
        compare_ID_base = runStart;
        SetBase(CurrentList[size_t(runStart)].get(), uint8_t(level - 1));
        int32_t runEnd = runStart + 1;
        // A run ends where the range ends: entries outside a partial sort's
        // range stay where they are.
        while (runEnd <= finish) {
            compare_ID_with = runEnd;
            if (previous(CurrentList[size_t(runEnd)].get(), SortBase) != 0 || !equalFurtherUp(runStart, runEnd))
                break;
            ++runEnd;
        }
        --runEnd;
        FSortStage = uint8_t(level);
        if (runStart < runEnd) {
            if (!sortLevelRange(level, runStart, runEnd))
                return;
            runStart = runEnd;
        } else {
            runStart += 1;
        }
        MyYieldProcess();
        if (!sortStillValid()) {
            fSortStop = true;
            return;
        }
    } while (runStart < finish);
}

int32_t TMVBaseDataClass::TopIdenticallySorted(int t)
{
    if (t < 0 || t > 2)
        return -1;
    const TMVBaseListSortCompare routine = SortSettings.mainsorts[size_t(t)];
    if (!routine || fCount == 0)
        return -1;
    const QScopedValueRollback<uint8_t> stage(FSortStage, uint8_t(t));
    compare_ID_base = 0;
    SortBase.sort_mode = CompareMode();
    SetBase(CurrentList[0].get(), uint8_t(t));
    int32_t last = 0;
    while (last + 1 < fCount) {
        compare_ID_with = last + 1;
        if (routine(CurrentList[size_t(last + 1)].get(), SortBase) != 0)
            break;
        ++last;
    }
    return last;
}
