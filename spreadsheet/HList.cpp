/*
 * Hash tables over untyped pointers, and two lists that use them to find entries by a byte-string
 * key. The tables store no keys: GetItemKey supplies an entry's key when it is added, compared or
 * moved to a larger table, so an item whose key changes has to be refiled. In the lists an entry
 * is the item's position in FList, cast to a pointer, so list and table must change together. A
 * lookup walks one bucket and sets a found flag, which IndexByKey reads straight afterwards.
 */
#include "spreadsheet/HList.h"
#include "spreadsheet/Crc32.h"
#include "outside/rtl_exceptions.h"

#include <algorithm>

namespace {

// The table doubles once its entries exceed this many per slot.
constexpr qsizetype kCrowdedLoad = 4;
constexpr uint32_t kLargestTable = 1u << 26;

// The result is a number in pointer form and must not be dereferenced.
void *positionEntry(qsizetype index) { return reinterpret_cast<void *>(static_cast<intptr_t>(index)); }
qsizetype entryPosition(void *entry) { return static_cast<qsizetype>(reinterpret_cast<intptr_t>(entry)); }

// The error routine of the hash tables: code 1 is its only message.
[[noreturn]] void raiseHashError(int code)
{
    throw Exception(code == 1 ? QStringLiteral("Bad hash table size !") : QString());
}

}  // namespace

TCustomHashTable::TCustomHashTable(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
{
    // SlotOf takes the checksum modulo this size, so zero would divide by zero.
    if (AHTableSize == 0)
        raiseHashError(1);
    FHTableSize = AHTableSize;
    FOnGetKey = std::move(AOnItemKey);
}

TCustomHashTable::~TCustomHashTable() = default;

uint32_t TCustomHashTable::SlotOf(const QByteArray &Key) const
{
    return Crc32Update(0x0FFFFFFFu, Key) % FHTableSize;
}

TCustomHashTable::TBucket *TCustomHashTable::BucketOf(const QByteArray &Key)
{
    return FHBuckets.empty() ? nullptr : FHBuckets[SlotOf(Key)].get();
}

void *TCustomHashTable::ItemByKey(const QByteArray &Key)
{
    FFound = false;
    TBucket *bucket = BucketOf(Key);
    if (!bucket)
        return nullptr;
    QByteArray entryKey;
    for (void *entry : *bucket) {
        // GetItemKey may leave the buffer untouched, and the previous entry's key would then be
        // compared again.
        entryKey.clear();
        GetItemKey(entry, entryKey);
        if (entryKey == Key) {
            FFound = true;
            return entry;
        }
    }
    return nullptr;
}

void TCustomHashTable::GetItemKey(void *AItem, QByteArray &Key)
{
    if (FOnGetKey)
        FOnGetKey(AItem, Key);
}

void TCustomHashTable::Add(void *AItem)
{
    QByteArray key;
    GetItemKey(AItem, key);
    AddUnderKey(AItem, key);
    GrowIfCrowded();
}

// The key is read now, so it must still be the one the entry was filed under; otherwise another
// bucket may be searched and nothing removed.
void TCustomHashTable::RemoveEntry(void *AItem)
{
    QByteArray key;
    GetItemKey(AItem, key);
    RemoveUnderKey(AItem, key);
}

void TCustomHashTable::AddUnderKey(void *AItem, const QByteArray &Key)
{
    // The slots are made with the first entry: a sheet has several keyed
    // lists, most of them never used.
    if (FHBuckets.empty())
        FHBuckets.resize(FHTableSize);
    std::unique_ptr<TBucket> &slot = FHBuckets[SlotOf(Key)];
    if (!slot)
        slot = std::make_unique<TBucket>();
    slot->append(AItem);
    ++FEntryCount;
}

bool TCustomHashTable::RemoveUnderKey(void *AItem, const QByteArray &Key)
{
    TBucket *bucket = BucketOf(Key);
    if (!bucket)
        return false;
    const qsizetype at = bucket->indexOf(AItem);
    if (at < 0)
        return false;
    bucket->removeAt(at);
    --FEntryCount;
    return true;
}

// Entries are passed by reference so that f can rewrite them in place; they stay in their bucket,
// which is right only while their keys stay the same.
void TCustomHashTable::ForEachEntry(const std::function<void(void *&)> &f)
{
    for (std::unique_ptr<TBucket> &bucket : FHBuckets) {
        if (bucket) {
            for (void *&entry : *bucket)
                f(entry);
        }
    }
}

// Keeps the slot array and FHTableSize, so refilling starts from the size already reached.
void TCustomHashTable::ClearBuckets()
{
    for (std::unique_ptr<TBucket> &bucket : FHBuckets)
        bucket.reset();
    FEntryCount = 0;
}

qsizetype TCustomHashTable::LongestBucket() const
{
    qsizetype longest = 0;
    for (const std::unique_ptr<TBucket> &bucket : FHBuckets) {
        if (bucket)
            longest = std::max(longest, bucket->size());
    }
    return longest;
}

void TCustomHashTable::GrowIfCrowded()
{
    // With 101 slots the limit is 404: the 405th entry takes the table to 203 slots, and every
    // entry is refiled because its slot depends on the size.
    if (FEntryCount <= kCrowdedLoad * qsizetype(FHTableSize) || FHTableSize >= kLargestTable)
        return;
    // Entries keep their order within a bucket: the old buckets are walked
    // in slot order and each entry is appended to its new bucket, so of two
    // entries with one key the earlier added stays first.
    std::vector<std::unique_ptr<TBucket>> old;
    old.swap(FHBuckets);
    FHTableSize = FHTableSize * 2 + 1;
    FHBuckets.resize(FHTableSize);
    FEntryCount = 0;
    QByteArray key;
    for (std::unique_ptr<TBucket> &bucket : old) {
        if (!bucket)
            continue;
        for (void *entry : *bucket) {
            key.clear();
            GetItemKey(entry, key);
            AddUnderKey(entry, key);
        }
    }
}

THashedList::THashedList(uint32_t AHTableSize, TItemGetKeyProc AOnItemKey)
    : THashTable(AHTableSize, std::move(AOnItemKey))
{
}

void THashedList::GetItemKey(void *AItem, QByteArray &Key)
{
    const qsizetype index = entryPosition(AItem);
    if (FOnGetKey && index >= 0 && index < FList.size())
        FOnGetKey(FList[index], Key);
}

void THashedList::Add(void *AItem)
{
    // The item goes in first, because GetItemKey looks it up in FList by the position being filed.
    FList.append(AItem);
    THashTable::Add(positionEntry(FList.size() - 1));
}

int32_t THashedList::IndexByKey(const QByteArray &Key)
{
    void *entry = THashTable::ItemByKey(Key);
    // FFound decides, since the entry for position 0 can look like a null result.
    return FFound ? static_cast<int32_t>(entryPosition(entry)) : -1;
}

void *THashedList::ItemByKey(const QByteArray &Key)
{
    const int32_t index = IndexByKey(Key);
    return index >= 0 ? FList[index] : nullptr;
}

void THashedList::RemoveItemByKey(const QByteArray &Key)
{
    const int32_t index = IndexByKey(Key);
    if (index < 0)
        return;
    // The entry is taken out while its number is still unique; after the shift below, the next
    // item would carry the same one. Removing index 2 of 5 items turns positions 3 and 4 into 2
    // and 3, at the cost of visiting every entry.
    RemoveUnderKey(positionEntry(index), Key);
    FList.removeAt(index);
    ForEachEntry([index](void *&entry) {
        const qsizetype position = entryPosition(entry);
        if (position > index)
            entry = positionEntry(position - 1);
    });
}

// To be called after the item's key has changed, with the key it had before: the new key is read
// through GetItemKey, but the old one can no longer be.
void THashedList::ItemKeyChanged(int32_t Index, const QByteArray &AOldKey)
{
    void *entry = positionEntry(Index);
    RemoveUnderKey(entry, AOldKey);
    QByteArray newKey;
    GetItemKey(entry, newKey);
    // A table that grew since the key changed has already filed the entry
    // under its new key; it must not be there twice.
    TBucket *bucket = BucketOf(newKey);
    if (bucket && bucket->contains(entry))
        return;
    AddUnderKey(entry, newKey);
}

void *THashedList::Items(int32_t Index) const
{
    if (Index < 0 || Index >= FList.size())
        throw EListError(Index);
    return FList[Index];
}

void THashedList::Clear()
{
    FList.clear();
    ClearBuckets();
}

THashedStringList::THashedStringList(uint32_t AHTableSize)
{
    // The lambda holds this, so the table works only while the list object stays at its address.
    FHashTable = std::make_unique<THashTable>(AHTableSize, [this](void *AItem, QByteArray &Key) {
        const qsizetype index = entryPosition(AItem);
        if (index >= 0 && index < FList.Count())
            Key = FList.Strings(static_cast<int32_t>(index));
    });
}

void THashedStringList::Add(const QByteArray &AItem)
{
    FList.Add(AItem);
    FHashTable->Add(positionEntry(FList.Count() - 1));
}

int32_t THashedStringList::IndexByKey(const QByteArray &Key)
{
    void *entry = FHashTable->ItemByKey(Key);
    return FHashTable->Found() ? static_cast<int32_t>(entryPosition(entry)) : -1;
}

QByteArray THashedStringList::ItemByKey(const QByteArray &Key)
{
    const int32_t index = IndexByKey(Key);
    // An empty result can mean a missing key or a stored empty string; IndexByKey tells them
    // apart.
    return index >= 0 ? FList.Strings(index) : QByteArray();
}

void THashedStringList::Clear()
{
    FList.Clear();
    FHashTable->ClearBuckets();
}
