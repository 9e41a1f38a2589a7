/*
 * Stores text entries in a byte map and sorts lists in place on up to three levels. Resort orders
 * the whole range on the first level, then finds runs of neighbours that are still equal and sorts
 * each run on the next level. The quicksort sees entries only through SetKey1, Bigger and Smaller,
 * which compare against the shared key1 on level now_sorting. SetKey1 must therefore run after a
 * change of key or level and before the next comparison.
 */
#include "resortlists16.h"

#include "outside/mykpsmall.h"

#include <QtEndian>

#include <cstring>
#include <typeinfo>
#include <vector>

void TrimPChar(QByteArray &text)
{
    // The text ends at its first zero byte, so whatever follows an embedded zero is dropped along
    // with the blanks.
    const qsizetype length = qstrnlen(text.constData(), text.size());
    qsizetype first = 0;
    while (first < length && uint8_t(text[first]) < 33)
        ++first;
    qsizetype last = length;
    while (last > first && uint8_t(text[last - 1]) < 33)
        --last;
    text = text.mid(first, last - first);
    // The caller gets an empty but non-null array even when nothing is left.
    if (text.isNull())
        text = QByteArray("");
}

QByteArray HolderText(const TOldListEntry *entry)
{
    // The cast gives null for a null entry as well as for another type, so empty slots read as
    // empty text.
    const auto *holder = dynamic_cast<const TPCharHolder *>(entry);
    return holder ? holder->data : QByteArray();
}

// ---------------------------------------------------------------- TMemPcharList

int32_t TMemPcharList::SizeofHolderData(int i) const { return int32_t(HolderText(Items(i)).size()) + 5; }

bool TMemPcharList::WriteHolderToMap(int i)
{
    const QByteArray text = HolderText(Items(i));
    // The stored length counts the terminator: "abc" is stored with length 4 and takes 8 bytes,
    // the same number SizeofHolderData gives.
    const int32_t length = int32_t(text.size()) + 1;
    QByteArray &map = Map();
    const qsizetype position = MapPosition();
    if (map.size() < position + 4 + length)
        map.resize(position + 4 + length);
    qToLittleEndian<int32_t>(length, map.data() + position);
    std::memcpy(map.data() + position + 4, text.constData(), size_t(length - 1));
    map[position + 4 + length - 1] = '\0';
    SetMapPosition(position + 4 + length);
    return !text.isEmpty();
}

int32_t TMemPcharList::ReadHolderFromMap()
{
    const QByteArray &map = Map();
    const qsizetype position = MapPosition();
    if (position < 0 || map.size() - position < 4)
        return 0;
    const int32_t length = qFromLittleEndian<int32_t>(map.constData() + position);
    // Subtracting from the map size, rather than adding to the length, keeps a huge stored length
    // from overflowing. A refused length leaves the map position where it was.
    if (length < 1 || length > map.size() - position - 4)
        return 0;
    Add(new TPCharHolder(map.mid(position + 4, length - 1)));
    SetMapPosition(position + 4 + length);
    return length;
}

// ---------------------------------------------------------------- TResortList

TResortList::TResortList() : TMemPcharList(QStringLiteral("TResortList")) {}

// Virtual calls no longer reach a descendant here, so a descendant that owns other kinds of
// entries has to free them in its own destructor.
TResortList::~TResortList() { TResortList::Clear(); }

void TResortList::SetKey1(TOldListEntry *entry) { key1 = entry; }

void TResortList::DoFormStuff(int32_t, int32_t) {}

bool TResortList::AlreadyIn(const QByteArray &text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (HolderText(Items(i)) == text)
            return true;
    }
    return false;
}

bool TResortList::MainSortEqual(TOldListEntry *entry) { return HolderText(entry) == HolderText(key1); }

// Bigger and Smaller both accept equality, so the scans of QuickSort stop at entries equal to the
// key.
bool TResortList::Bigger(TOldListEntry *entry) { return !(HolderText(entry) < HolderText(key1)); }

bool TResortList::Smaller(TOldListEntry *entry) { return !(HolderText(key1) < HolderText(entry)); }

int32_t TResortList::Compare(TOldListEntry *, TOldListEntry *) { return 0; }

void TResortList::Clear()
{
    for (TOldListEntry *entry : entries()) {
        // The null test must come first, since typeid on a dereferenced null pointer throws. The
        // exact type match leaves classes derived from the text holder alone.
        if (entry && typeid(*entry) == typeid(TPCharHolder))
            delete entry;
    }
    forgetAll();
}

// Needs the list in ascending order of Compare. Without a match it returns the last probed index,
// or the one before it when that entry was greater; this can also be -1, so found is what tells a
// hit from a miss.
int TResortList::NearestItem(TOldListEntry *key, bool &found)
{
    found = false;
    if (Count() < 2)
        return -1;
    int lo = 0;
    int hi = Count() - 1;
    int mid = 0;
    int32_t c = 0;
    int half = 0;
    do {
        mid = (lo + hi) / 2;
        c = Compare(Items(mid), key);
        half = (hi - lo) / 2;
        if (c >= 0)
            hi -= half;
        else
            lo += half;
    } while (c != 0 && half >= 1);
    if (c == 0) {
        found = true;
        return mid;
    }
    return c > 0 ? mid - 1 : mid;
}

void TResortList::QuickSort(int lo, int hi, bool ascending)
{
    if (lo >= hi)
        return;
    // The first pair only keeps the stack filled while the whole range is partitioned. When it is
    // popped the stack is empty and the loop ends, so the range is not sorted twice.
    std::vector<int32_t> stack{lo, hi};
    int l = lo;
    int r = hi;
    int32_t partitions = 0;
    auto pop = [&stack]() {
        const int32_t value = stack.back();
        stack.pop_back();
        return value;
    };
    while (!stack.empty()) {
        if (r > l) {
            DoFormStuff(++partitions, hi);
            TOldListEntry *key = Items(r);
            SetKey1(key);
            int i = l - 1;
            int j = r;
            // The last entry is the key; i stops at entries that may go right of it and j at
            // entries that may go left. For 3, 1, 2 the key is 2, and the first exchange gives 1,
            // 3, 2.
            do {
                do {
                    ++i;
                } while (!(ascending ? Bigger(Items(i)) : Smaller(Items(i))) && i < hi);
                do {
                    --j;
                } while (!(ascending ? Smaller(Items(j)) : Bigger(Items(j))) && j > lo);
                Exchange(i, j);
            } while (j > i);
            // Undoes the last exchange, made after i and j had crossed. In the example the second
            // pass turns 1, 3, 2 into 3, 1, 2, this line restores 1, 3, 2, and moving the key to
            // index 1 gives 1, 2, 3.
            Exchange(i, j);
            Move(r, i);
            // The longer part waits on the stack and the shorter one is sorted first, which keeps
            // the stack to about log2 of the range. Pairs are pushed low end first and so popped
            // high end first.
            if (i - l > r - i) {
                stack.push_back(l);
                stack.push_back(i - 1);
                l = i + 1;
            } else {
                stack.push_back(i + 1);
                stack.push_back(r);
                r = i - 1;
            }
        } else {
            r = pop();
            l = pop();
        }
    }
    sorted = true;
}

// Descendants prepare key values for one level at a time, so the key is set again for each level
// tested. Level and key are put back at the end because sortRuns goes on comparing with them.
bool TResortList::equalUpToCurrentLevel(TOldListEntry *entry)
{
    TOldListEntry *key = key1;
    const uint8_t level = now_sorting;
    bool equal = true;
    for (uint8_t upper = 0; upper <= level && equal; ++upper) {
        now_sorting = upper;
        SetKey1(key);
        equal = MainSortEqual(entry);
    }
    now_sorting = level;
    SetKey1(key);
    return equal;
}

// Relies on the range being ordered already, so that equal entries are neighbours. With keys a, a,
// b, b, b, c it sorts 0 to 1 and 2 to 4 on the next level and leaves c alone.
void TResortList::sortRuns(int lo, int hi)
{
    const TLegacyUnitState &state = LegacyState();
    int p = lo;
    while (p < hi) {
        SetKey1(Items(p));
        int end = p;
        while (end < hi && equalUpToCurrentLevel(Items(end + 1)))
            ++end;
        if (end > p) {
            ++now_sorting;
            QuickSort(p, end, state.sort_ascending[now_sorting]);
            --now_sorting;
            p = end + 1;
        } else {
            ++p;
        }
    }
}

void TResortList::Resort(int lo, int hi)
{
    const TLegacyUnitState &state = LegacyState();
    now_sorting = main_sort_o;
    QuickSort(lo, hi, state.sort_ascending[0]);
    // A level with the same sort kind as the one before could not separate its runs and is
    // skipped; with the initial this_sort of 1, 1, 1 only the first pass runs.
    if (state.second_sort_on && this_sort[0] != this_sort[1])
        sortRuns(lo, hi);
    now_sorting = second_sort_o;
    // The third level orders runs equal on the first and the second level,
    // so the first-level order stands.
    if (state.third_sort_on && this_sort[1] != this_sort[2])
        sortRuns(lo, hi);
    now_sorting = main_sort_o;
}

// ---------------------------------------------------------------- TResortableList

void TResortableList::DoFormStuff(int32_t, int32_t) { MyYieldProcess(); }

// ---------------------------------------------------------------- TSpecial_SortList

TSpecial_SortList::~TSpecial_SortList() { TSpecial_SortList::Clear(); }

int TSpecial_SortList::compareWithKey(TOldListEntry *entry) const
{
    const auto *item = dynamic_cast<const Tspecial_sorts_recHolder *>(entry);
    const auto *key = dynamic_cast<const Tspecial_sorts_recHolder *>(key1);
    const QByteArray itemText = item ? item->data.w : QByteArray();
    const QByteArray keyText = key ? key->data.w : QByteArray();
    // Until a sort has set the flag, a text of 4 bytes against a key of 2 gives 2, whatever the
    // letters. Entries of another type count as empty text.
    if (!sorted)
        return int(itemText.size() - keyText.size());
    return itemText < keyText ? -1 : (keyText < itemText ? 1 : 0);
}

bool TSpecial_SortList::MainSortEqual(TOldListEntry *entry) { return compareWithKey(entry) == 0; }

bool TSpecial_SortList::Bigger(TOldListEntry *entry) { return compareWithKey(entry) >= 0; }

bool TSpecial_SortList::Smaller(TOldListEntry *entry) { return compareWithKey(entry) <= 0; }

void TSpecial_SortList::Clear()
{
    for (TOldListEntry *&entry : entries()) {
        delete entry;
        // The null slot lets Clear run again, and the base destructor pass over the list, without
        // freeing an entry twice.
        entry = nullptr;
    }
}
