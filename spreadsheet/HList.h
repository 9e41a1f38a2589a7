#pragma once
// Hash tables that index a list by an 8-bit text key.
//
// Keys are never stored: the table asks the key getter for an entry's key at
// every comparison, so an entry can be any pointer-sized value (the indexed
// lists store positions). A key's slot is the uninverted CRC-32 of its bytes
// from $0FFFFFFF, modulo the slot count.
//
// The creator's slot count is the starting size. When the entries outnumber
// the slots many times over the table doubles and places its entries again,
// so a sheet of a million cells keeps short buckets; lookups never see where
// an entry sits.

#include "spreadsheet/Lists.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using TItemGetKeyProc = std::function<void(void *AItem, QByteArray &Key)>;

// The key of a place on a sheet, as the cell table and the comment list
// index it: the row and then the column, each low byte first.
inline QByteArray SheetPlaceKey(uint16_t ARow, uint16_t ACol)
{
    const char bytes[4] = {char(ARow & 0xFF), char(ARow >> 8), char(ACol & 0xFF), char(ACol >> 8)};
    return QByteArray(bytes, 4);
}

class TCustomHashTable {
public:
    // Raises Exception "Bad hash table size !" for 0 slots.
    TCustomHashTable(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey);
    virtual ~TCustomHashTable();
    TCustomHashTable(const TCustomHashTable &) = delete;
    TCustomHashTable &operator=(const TCustomHashTable &) = delete;

    // The first entry whose key equals Key byte for byte, or nullptr. An
    // entry may itself be null (position 0), so callers test Found().
    virtual void *ItemByKey(const QByteArray &Key);
    // Calls the key getter when there is one; otherwise Key stays as it came.
    virtual void GetItemKey(void *AItem, QByteArray &Key);
    // Appends AItem to the bucket of its key; duplicates are not looked for.
    virtual void Add(void *AItem);
    // Deletes the first occurrence of AItem from the bucket of its key.
    virtual void RemoveEntry(void *AItem);

    // Frees every bucket; the slot count stays.
    void ClearBuckets();
    bool Found() const { return FFound; }
    uint32_t HTableSize() const { return FHTableSize; }
    // The number of entries in all buckets.
    qsizetype EntryCount() const { return FEntryCount; }
    // The longest bucket, for checks that buckets stay short.
    qsizetype LongestBucket() const;

protected:
    using TBucket = QList<void *>;

    uint32_t SlotOf(const QByteArray &Key) const;
    TBucket *BucketOf(const QByteArray &Key);
    // Appends AItem under Key without asking its key again.
    void AddUnderKey(void *AItem, const QByteArray &Key);
    // Deletes the first AItem from the bucket of Key; true when it was there.
    bool RemoveUnderKey(void *AItem, const QByteArray &Key);
    // Calls f on every stored entry, in every bucket.
    void ForEachEntry(const std::function<void(void *&)> &f);

    std::vector<std::unique_ptr<TBucket>> FHBuckets;
    uint32_t FHTableSize = 0;
    TItemGetKeyProc FOnGetKey;
    bool FFound = false;

private:
    void GrowIfCrowded();

    qsizetype FEntryCount = 0;
};

class THashTable : public TCustomHashTable {
public:
    using TCustomHashTable::TCustomHashTable;
};

// A pointer list indexed by key. The hash entries are the items' positions in
// the list; the list does not own its items.
class THashedList : public THashTable {
public:
    THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey);

    void *ItemByKey(const QByteArray &Key) override;
    // Asks the key of the item at the position AItem stands for.
    void GetItemKey(void *AItem, QByteArray &Key) override;
    void Add(void *AItem) override;

    int32_t IndexByKey(const QByteArray &Key);
    // Removes the item and lowers every stored position after it by one.
    void RemoveItemByKey(const QByteArray &Key);
    // Re-files the item at Index after its key changed in place from AOldKey.
    void ItemKeyChanged(int32_t Index, const QByteArray &AOldKey);

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    // Raises EListError for a position outside the list.
    void *Items(int32_t Index) const;
    void Clear();

private:
    QList<void *> FList;
};

// A string list indexed by the strings themselves; with equal strings the
// earlier one is found.
class THashedStringList {
public:
    explicit THashedStringList(uint32_t AHTableSize);
    THashedStringList(const THashedStringList &) = delete;
    THashedStringList &operator=(const THashedStringList &) = delete;

    void Add(const QByteArray &AItem);
    // The stored string equal to Key, or empty.
    QByteArray ItemByKey(const QByteArray &Key);
    int32_t IndexByKey(const QByteArray &Key);
    void Clear();
    int32_t Count() const { return FList.Count(); }
    const QByteArray &Strings(int32_t Index) const { return FList.Strings(Index); }

private:
    TAnsiStringList FList;
    std::unique_ptr<THashTable> FHashTable;
};
