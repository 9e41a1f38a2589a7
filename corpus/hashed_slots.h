#pragma once
// An open-addressing table of record numbers keyed by a 32-bit hash, for
// counts that keep their records in a vector of their own: each item costs
// one probe sequence, and most probes compare no record, as the slot holds
// the hash beside the number.

#include <cstddef>
#include <cstdint>
#include <vector>

class THashedSlots {
public:
    // A 64-bit hash with its high bits mixed down: a table of a power of
    // two slots uses the low bits only.
    static uint32_t ShortHash(size_t hash) { return uint32_t(hash ^ (hash >> 29) ^ (uint64_t(hash) >> 43)); }

    // The record of that hash which same(record) accepts; when there is
    // none, newRecord is placed under the hash and returned, so the caller
    // adds its record when the answer is newRecord.
    template <class Same>
    uint32_t FindOrPlace(uint32_t hash, const Same &same, uint32_t newRecord)
    {
        size_t at = hash & (fSlots.size() - 1);
        for (; fSlots[at].record != NoRecord; at = (at + 1) & (fSlots.size() - 1)) {
            const TSlot &slot = fSlots[at];
            if (slot.hash == hash && same(slot.record))
                return slot.record;
        }
        fSlots[at] = {hash, newRecord};
        if (++fUsed * MaxLoadDivisor > fSlots.size() * MaxLoadMultiplier)
            Grow();
        return newRecord;
    }

    // Asks for the slot a look-up of hash starts at, ahead of the look-up.
    void Prefetch(uint32_t hash) const { __builtin_prefetch(&fSlots[hash & (fSlots.size() - 1)]); }
    // The record in the slot a look-up of hash starts at when that slot
    // holds the hash (NoRecord otherwise): the record the look-up most
    // likely compares, for a caller to ask for its data ahead.
    uint32_t LikelyRecord(uint32_t hash) const
    {
        const TSlot &slot = fSlots[hash & (fSlots.size() - 1)];
        return slot.hash == hash ? slot.record : NoRecord;
    }

    static constexpr uint32_t NoRecord = UINT32_MAX;

    // Empty again, at the first size.
    void Clear()
    {
        fSlots.assign(InitialSlots, TSlot());
        fUsed = 0;
    }

private:
    static constexpr size_t InitialSlots = 1024;  // a power of two, as every size after it
    // The table grows once more than 7 in 10 of its slots are taken.
    static constexpr size_t MaxLoadMultiplier = 7;
    static constexpr size_t MaxLoadDivisor = 10;
    // Eight bytes a slot, so that more of the table stays in the cache.
    struct TSlot {
        uint32_t hash = 0;
        uint32_t record = NoRecord;
    };

    void Grow()
    {
        std::vector<TSlot> old(fSlots.size() * 2);
        old.swap(fSlots);
        for (const TSlot &slot : old) {
            if (slot.record == NoRecord)
                continue;
            size_t at = slot.hash & (fSlots.size() - 1);
            while (fSlots[at].record != NoRecord)
                at = (at + 1) & (fSlots.size() - 1);
            fSlots[at] = slot;
        }
    }

    std::vector<TSlot> fSlots = std::vector<TSlot>(InitialSlots);
    size_t fUsed = 0;
};
