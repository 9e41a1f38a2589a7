#pragma once
// The counting tree: an unbalanced binary search tree of untyped data
// pointers that word lists, collocates, clusters and the like derive from.
//
// An item is looked up with the compare function; when an equal one is
// present the found-match hook runs (typically adding to a count), otherwise
// a node is added and the added-one hook runs (typically replacing the data
// pointer by a copy the owner keeps). The tree never owns the data: the
// deleting hook decides what becomes of it when the nodes go. Afterwards the
// tree is walked in order or flattened into an array of data pointers that
// can be filtered and sorted again.
//
// The tree is never rebalanced: approximate lookup relies on the shape the
// insertion order gave it. Nodes come from blocks of the tree's own and are
// released together. Insertion, lookup and the walks call MyYieldProcess()
// at every node, so hooks must tolerate events being handled between calls.
// The walks keep their own stack, which grows as needed, so any shape can
// be walked and freed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// One node: the data pointer and the two children.
struct anything {
    void *this_ = nullptr;  // the data pointer ("this" in the stored form of the node)
    anything *left = nullptr;
    anything *right = nullptr;
};
using anything_ptr = anything *;

using TTreeArrayOfPointer = std::vector<void *>;
using Tarray_of_anything_ptr = std::vector<anything_ptr>;

using TDo_Something = std::function<void(anything_ptr item)>;
using TFilterItOut = std::function<bool(anything_ptr item)>;
// Negative: a before b; 0 equal; positive: after. The function carries its
// owner with it (a bound member or a capturing lambda).
using TTreeCompareFunction = std::function<int32_t(void *a, void *b)>;

class TGeneral_Tree {
public:
    // Without a compare function every item compares equal, so the tree
    // keeps only its first node.
    explicit TGeneral_Tree(TTreeCompareFunction compare = {});
    // Releases the nodes' memory only: the deleting hook is not called from
    // here, as a derived class is gone by then. Call Free() or Clear() while
    // the derived object still exists to let its hook see every node.
    virtual ~TGeneral_Tree();
    TGeneral_Tree(const TGeneral_Tree &) = delete;
    TGeneral_Tree &operator=(const TGeneral_Tree &) = delete;

    // Runs the deleting hook over every node, then destroys the tree, which
    // must have been made with new.
    void Free();
    // Modified := true; every node through the deleting hook; the built
    // array emptied; no nodes left.
    void Clear();

    // Inserts the item (its this_ set) from the root: true when a node was
    // added, false when an equal item was found and only the found-match
    // hook ran.
    bool Add_One(const anything &new_one);
    // The same, starting at the node the last WhereIs visited; meant to
    // follow a WhereIs of the same item that returned null. With no such
    // node it starts at the root.
    bool Add_One_To_Nearest(const anything &new_one);
    // As Add_One; the new node, or null when an equal item was found.
    anything_ptr Add_OnePtr(const anything &new_one);
    // The node equal to the item, or null; remembers the last node visited.
    anything_ptr WhereIs(const anything &new_one);
    // The same descent with ApproxCompare; remembers nothing, never yields.
    anything_ptr WhereIsApproxMatch(const anything &new_one);

    // In-order walk calling the hook (the in-order hook when none is given)
    // for every node; Modified becomes false.
    void Traverse();
    void Traverse(const TDo_Something &inOrder);

    // Flattens the tree in order into BuiltArray(), leaving out what the
    // filter removes and every seed; returns the number kept. A given
    // in-order-afterwards hook becomes the in-order hook and walks the array.
    int32_t BuildPtrArray(TFilterItOut filter = {}, TDo_Something inOrderAfterwards = {});
    // Sorts BuiltArray() with the compare function (the new one, which stays
    // the tree's compare function from then on). The sort is not stable.
    void SortBuiltArray();
    void SortBuiltArray(TTreeCompareFunction newCompare);
    // going := 0; for each element, going + 1, and the in-order hook for
    // every non-null one (a data pointer goes as the this_ of an item).
    void TraverseArray(const TTreeArrayOfPointer &array);
    void TraverseArray(const Tarray_of_anything_ptr &array);
    // The data pointers in tree order, sorted with the new compare function
    // (which stays), handed to the new in-order hook (which stays).
    void TraverseReordering(TDo_Something newInOrder, TTreeCompareFunction newCompare);
    // Optionally clears this tree, walks the other one with the given hook
    // (which stays the other's in-order hook; it normally adds each item to
    // this tree), then optionally clears the other. Copying a tree into
    // itself does nothing.
    void CopyFrom(TGeneral_Tree &another, TDo_Something anothersInOrder, bool clearSelf, bool clearAnother);

    // An empty hook to install where nothing is to happen.
    void Do_Nowt(anything_ptr) {}

    const TTreeArrayOfPointer &BuiltArray() const { return fBuiltPtrArray; }
    bool Modified() const { return fModified; }
    const TFilterItOut &FilteredOut() const { return fFilterItOut; }
    void SetFilteredOut(TFilterItOut filter) { fFilterItOut = std::move(filter); }
    const TDo_Something &DoFoundMatchFunction() const { return fDoFoundMatchFunct; }
    void SetDoFoundMatchFunction(TDo_Something f) { fDoFoundMatchFunct = std::move(f); }
    const TDo_Something &DoInOrderFunction() const { return fDoInOrderFunct; }
    void SetDoInOrderFunction(TDo_Something f) { fDoInOrderFunct = std::move(f); }
    const TDo_Something &DoAddedOneFunction() const { return fDoAddedOneFunct; }
    void SetDoAddedOneFunction(TDo_Something f) { fDoAddedOneFunct = std::move(f); }
    const TDo_Something &DoDeletingFunction() const { return fDoDeletingFunct; }
    void SetDoDeletingFunction(TDo_Something f) { fDoDeletingFunct = std::move(f); }
    const TTreeCompareFunction &CompareFunction() const { return fCompareFunct; }
    // Changes whenever the nodes are all deleted (Clear, Free): a cache of
    // node or data pointers kept beside the tree is stale once it differs.
    uint64_t Generation() const { return generation_; }
    // An unassigned function compares everything equal, as at creation.
    void SetCompareFunction(TTreeCompareFunction compare);

    // The fields derived trees use directly.
    TTreeArrayOfPointer fBuiltPtrArray;
    TTreeArrayOfPointer fReorderPtrArray;
    int32_t built_len = 0;
    bool fModified = false;
    TFilterItOut fFilterItOut;
    TDo_Something fDoFoundMatchFunct;
    TDo_Something fDoInOrderFunct;
    TDo_Something fDoAddedOneFunct;
    TDo_Something fDoDeletingFunct;
    TTreeCompareFunction fCompareFunct;
    anything_ptr froot = nullptr;
    anything_ptr nearest_find = nullptr;
    int32_t counter = 0;
    int32_t going = 0;
    anything current;

    // The operations a derived tree overrides: the approximate compare (0 in
    // the base), whether a data pointer is a seed (none in the base), the
    // four hooks the hook fields call by default, and the seeding (nothing
    // in the base).
    virtual int32_t ApproxCompare(void *a, void *b);
    virtual bool IsASeed(void *data);
    virtual void Do_Found_Match(anything_ptr item);
    virtual void Do_Added_One(anything_ptr item);
    virtual void Do_In_Order(anything_ptr item);
    virtual void Do_Deleting(anything_ptr item);
    virtual void Seed_Tree();

private:
    class TNodeBlocks;

    anything_ptr Insert(bool fromNearest, const anything &new_one, bool *found);
    void WalkInOrder(const TDo_Something &visit);
    void DeleteAllNodes();
    void SortArray(TTreeArrayOfPointer &array);

    std::unique_ptr<TNodeBlocks> nodes_;
    // Counts the deletions of all nodes, so a descent or walk that yielded
    // can tell that its nodes have gone.
    uint64_t generation_ = 0;
    bool deleting_ = false;

public:
    // Adds the items of a run sorted ascending by the compare function, as
    // Add_One would one after another: the found-match hook for an item equal
    // to a node already there (or to the item before it; current.this_ is the
    // item while the hook runs), the added-one hook for each new node. The
    // run is merged with the tree's nodes in one pass, and then every node is
    // linked into a balanced tree: the in-order walk is what adding the items
    // one by one gives, the shape is not (a tree whose approximate lookup
    // relies on its shape must not use it). Yields while it merges; when the
    // nodes are deleted meanwhile the run is left out. Returns the number of
    // nodes added. A run said to be distinct (strictly ascending) is not
    // compared item with item.
    enum class TRunItems : uint8_t { MayRepeat, Distinct };
    int32_t AddSortedRun(const TTreeArrayOfPointer &run, TRunItems items = TRunItems::MayRepeat);
};

// A hash table beside a counting tree: from a key's bytes (its code units,
// in one or more parts) to the node that holds the key, so that a key met
// again is counted without a walk down the tree and each key is handed to
// the tree once. Byte-equal keys must mean the same node to the caller.
//
// The cached keys are numbered in the order they were cached, and each
// keeps a few numbers of the caller's (a count, say) beside it: the entries
// (with the bytes of a short key) lie one after another in that order, so
// the keys met most often, which come first in a text, lie close together,
// and a short key met again is counted from its slot and its entry alone,
// without touching its node. Nodes stay where they are
// until the tree deletes them all, which the table notices (the tree's
// generation) and then starts empty.
class TTreeNodeCache {
public:
    struct TKeyPart {
        const void *data = nullptr;
        size_t bytes = 0;
    };
    using TKey = std::initializer_list<TKeyPart>;
    // The caller's numbers kept with a key; zero when it is cached.
    using TPayload = std::array<int32_t, 4>;
    static constexpr int32_t NotCached = -1;

    // A hash of the bytes, seed and length mixed in.
    static uint64_t HashOf(const void *data, size_t bytes, uint64_t seed = 0);

    // The node cached under the key (whose data is still there), or null.
    anything_ptr Find(const TGeneral_Tree &tree, TKey key);
    // The numbers kept with the key, or null when it is not cached; valid
    // until the next Insert or Clear.
    TPayload *FindPayload(const TGeneral_Tree &tree, TKey key);
    // Caches the node under the key (after a Find for it that returned
    // null): the key's number, or NotCached.
    int32_t Insert(const TGeneral_Tree &tree, TKey key, anything_ptr node);
    // The numbers of the key cached under that number, or null when there
    // is none (or the tree's nodes have gone since).
    TPayload *PayloadAt(const TGeneral_Tree &tree, int32_t number);
    // Every cached node with its numbers, in the order they were cached,
    // while the tree still holds the nodes.
    void ForEach(const TGeneral_Tree &tree, const std::function<void(anything_ptr node, TPayload &numbers)> &visit);
    void Clear();
    size_t Count() const { return entries_.size(); }
    // The bytes the table takes.
    size_t MemoryBytes() const
    {
        return slots_.capacity() * sizeof(TSlot) + entries_.capacity() * sizeof(TEntry) + keys_.capacity();
    }

private:
    // A key as it is kept: each part as its length (one byte below
    // LongPartMark, else the mark and four bytes) and its bytes.
    static constexpr unsigned char LongPartMark = 0xFF;
    struct TSlot {
        uint32_t tag = 0;    // the hash's high half
        uint32_t entry = 0;  // the entry's number + 1; 0 for an empty slot
    };
    // A key of up to InlineKeyBytes is kept in its entry, a longer one in
    // keys_. The entry keeps no hash: the slot's tag sorts out nearly every
    // other key, and a growing table hashes the kept keys again.
    static constexpr size_t InlineKeyBytes = 24;
    struct TEntry {
        anything_ptr node = nullptr;
        uint32_t keyAt = 0;  // in keys_
        uint32_t keyBytes = 0;
        TPayload payload{};
        unsigned char inlineKey[InlineKeyBytes] = {};
    };
    inline static uint64_t HashOfKey(TKey key);
    // The hash of a key as kept (the same as HashOfKey of its parts).
    uint64_t HashOfKept(const TEntry &entry) const;
    inline bool SameKey(const TEntry &entry, TKey key) const;
    // The key's encoding appended to keys_.
    void AppendKey(TKey key);
    inline TEntry *Lookup(const TGeneral_Tree &tree, TKey key);
    void Restart(const TGeneral_Tree &tree);
    void Place(uint64_t hash, uint32_t entry);
    void Grow();

    std::vector<TSlot> slots_;
    std::vector<TEntry> entries_;
    // The keys, one after another.
    std::vector<unsigned char> keys_;
    uint64_t generation_ = 0;
};
