#include "core/General_Trees.h"

#include "core/huge_page_blocks.h"
#include "outside/mykpsmall.h"
#include "spreadsheet/LargeBuffers.h"
#include "outside/yield_every.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Nodes are handed out from blocks and released all at once, as the tree
// only ever deletes every node together.
class TGeneral_Tree::TNodeBlocks {
public:
    // A new node holding value. A block's room is not cleared first: each
    // node is written once, as it is handed out.
    anything_ptr Allocate(const anything &value)
    {
        if (used_ == capacity_) {
            capacity_ = capacity_ == 0 ? kFirstBlockNodes : std::min(capacity_ * 2, kLargestBlockNodes);
            blocks_.emplace_back(capacity_ * sizeof(anything));
            used_ = 0;
        }
        return ::new (static_cast<anything *>(blocks_.back().data()) + used_++) anything(value);
    }
    void ReleaseAll()
    {
        blocks_.clear();
        used_ = 0;
        capacity_ = 0;
    }

private:
    static_assert(std::is_trivially_destructible_v<anything>);
    // A small tree takes one small block; a large one's blocks grow to a
    // few huge pages each.
    static constexpr size_t kFirstBlockNodes = 4096;
    static constexpr size_t kLargestBlockNodes = 4 * HugePageBytes / sizeof(anything);
    std::vector<THugePageBlock> blocks_;
    size_t used_ = 0;
    size_t capacity_ = 0;  // of the last block
};

TGeneral_Tree::TGeneral_Tree(TTreeCompareFunction compare) : nodes_(std::make_unique<TNodeBlocks>())
{
    SetCompareFunction(std::move(compare));
    fDoFoundMatchFunct = [this](anything_ptr item) { Do_Found_Match(item); };
    fDoDeletingFunct = [this](anything_ptr item) { Do_Deleting(item); };
    fDoAddedOneFunct = [this](anything_ptr item) { Do_Added_One(item); };
    fDoInOrderFunct = [this](anything_ptr item) { Do_In_Order(item); };
}

TGeneral_Tree::~TGeneral_Tree() = default;

void TGeneral_Tree::SetCompareFunction(TTreeCompareFunction compare)
{
    if (compare)
        fCompareFunct = std::move(compare);
    else
        fCompareFunct = [](void *, void *) { return int32_t(0); };
}

void TGeneral_Tree::Free()
{
    DeleteAllNodes();
    delete this;
}

void TGeneral_Tree::Clear()
{
    fModified = true;
    DeleteAllNodes();
    fBuiltPtrArray.clear();
    built_len = 0;
    counter = 0;
    froot = nullptr;
    // The remembered node has gone with the others.
    nearest_find = nullptr;
}

bool TGeneral_Tree::Add_One(const anything &new_one)
{
    bool found = false;
    Insert(false, new_one, &found);
    return !found;
}

bool TGeneral_Tree::Add_One_To_Nearest(const anything &new_one)
{
    bool found = false;
    Insert(true, new_one, &found);
    return !found;
}

anything_ptr TGeneral_Tree::Add_OnePtr(const anything &new_one)
{
    bool found = false;
    return Insert(false, new_one, &found);
}

anything_ptr TGeneral_Tree::Insert(bool fromNearest, const anything &new_one, bool *found)
{
    MyYieldProcess();
    // An event handled during a yield may clear the tree; the descent then
    // starts again from the (new) root instead of touching freed nodes.
    uint64_t generation = generation_;
    anything_ptr last = nullptr;
    anything_ptr node = fromNearest && nearest_find ? nearest_find : froot;
    while (node != nullptr) {
        MyYieldProcess();
        if (generation != generation_) {
            generation = generation_;
            last = nullptr;
            node = froot;
            continue;
        }
        const int32_t order = fCompareFunct(new_one.this_, node->this_);
        if (order == 0) {
            *found = true;
            if (fDoFoundMatchFunct)
                fDoFoundMatchFunct(node);
            return nullptr;
        }
        last = node;
        node = order < 0 ? node->left : node->right;
    }
    anything_ptr added = nodes_->Allocate(new_one);
    if (fDoAddedOneFunct)
        fDoAddedOneFunct(added);
    added->left = nullptr;
    added->right = nullptr;
    if (last == nullptr)
        froot = added;
    else if (fCompareFunct(new_one.this_, last->this_) < 0)
        last->left = added;
    else
        last->right = added;
    ++counter;
    fModified = true;
    return added;
}

anything_ptr TGeneral_Tree::WhereIs(const anything &new_one)
{
    uint64_t generation = generation_;
    anything_ptr node = froot;
    while (node != nullptr) {
        MyYieldProcess();
        if (generation != generation_) {
            generation = generation_;
            node = froot;
            continue;
        }
        nearest_find = node;
        const int32_t order = fCompareFunct(new_one.this_, node->this_);
        if (order == 0)
            return node;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

anything_ptr TGeneral_Tree::WhereIsApproxMatch(const anything &new_one)
{
    anything_ptr node = froot;
    while (node != nullptr) {
        const int32_t order = ApproxCompare(new_one.this_, node->this_);
        if (order == 0)
            return node;
        node = order < 0 ? node->left : node->right;
    }
    return nullptr;
}

void TGeneral_Tree::WalkInOrder(const TDo_Something &visit)
{
    // The nodes whose left subtree is being walked; a chain of left children
    // as long as the tree itself (items added in descending order) only
    // makes the stack grow. When the nodes are deleted meanwhile (an event
    // during a yield, or the hook itself), the walk is abandoned.
    const uint64_t generation = generation_;
    std::vector<anything_ptr> stack;
    anything_ptr node = froot;
    do {
        MyYieldProcess();
        if (generation != generation_)
            return;
        for (; node != nullptr; node = node->left)
            stack.push_back(node);
        if (!stack.empty()) {
            anything_ptr popped = stack.back();
            stack.pop_back();
            node = popped->right;
            visit(popped);
            if (generation != generation_)
                return;
        }
    } while (node != nullptr || !stack.empty());
}

void TGeneral_Tree::Traverse() { Traverse(fDoInOrderFunct); }

void TGeneral_Tree::Traverse(const TDo_Something &inOrder)
{
    fModified = false;
    if (froot == nullptr)
        return;
    going = 0;
    // A copy: the hook may install another in-order hook while it runs.
    const TDo_Something hook = inOrder;
    WalkInOrder([&](anything_ptr node) {
        ++going;
        MyYieldProcess();
        if (hook)
            hook(node);
    });
}

void TGeneral_Tree::DeleteAllNodes()
{
    // A deletion asked for while one runs (from an event during a yield)
    // leaves the nodes to the one running, so no hook sees a node twice.
    TReentryGuard guard(deleting_);
    if (!guard.entered())
        return;
    if (froot != nullptr) {
        going = counter;
        const TDo_Something deleting = fDoDeletingFunct;
        WalkInOrder([&](anything_ptr node) {
            --going;
            MyYieldProcess();
            if (deleting)
                deleting(node);
        });
        nodes_->ReleaseAll();
        ++generation_;
        // The nodes are gone: no pointer into them may stay behind.
        froot = nullptr;
        nearest_find = nullptr;
    }
    fReorderPtrArray.clear();
}

int32_t TGeneral_Tree::BuildPtrArray(TFilterItOut filter, TDo_Something inOrderAfterwards)
{
    fFilterItOut = std::move(filter);
    fBuiltPtrArray.assign(size_t(counter), nullptr);
    built_len = 0;
    Traverse([&](anything_ptr node) {
        if (fFilterItOut && fFilterItOut(node))
            return;
        if (IsASeed(node->this_))
            return;
        if (size_t(built_len) < fBuiltPtrArray.size())
            fBuiltPtrArray[size_t(built_len)] = node->this_;
        else
            fBuiltPtrArray.push_back(node->this_);
        ++built_len;
    });
    fBuiltPtrArray.resize(size_t(built_len));
    if (inOrderAfterwards) {
        fDoInOrderFunct = std::move(inOrderAfterwards);
        TraverseArray(fBuiltPtrArray);
    }
    return built_len;
}

void TGeneral_Tree::SortBuiltArray() { SortArray(fBuiltPtrArray); }

void TGeneral_Tree::SortBuiltArray(TTreeCompareFunction newCompare)
{
    SetCompareFunction(std::move(newCompare));
    SortArray(fBuiltPtrArray);
}

void TGeneral_Tree::SortArray(TTreeArrayOfPointer &array)
{
    if (array.size() < 2)
        return;
    // Quicksort on the middle element. The smaller part is sorted by
    // recursion and the larger one by the loop, so the depth stays
    // logarithmic whatever the data; the order of the parts does not change
    // the result. The index guards only matter for a compare function that
    // says an element comes before itself.
    auto sortRange = [this, &array](auto &self, ptrdiff_t low, ptrdiff_t high) -> void {
        while (low < high) {
            void *const pivot = array[size_t((low + high) / 2)];
            ptrdiff_t i = low;
            ptrdiff_t j = high;
            do {
                while (i < high && fCompareFunct(array[size_t(i)], pivot) < 0)
                    ++i;
                while (j > low && fCompareFunct(pivot, array[size_t(j)]) < 0)
                    --j;
                if (i <= j) {
                    std::swap(array[size_t(i)], array[size_t(j)]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (j - low < high - i) {
                if (low < j)
                    self(self, low, j);
                low = i;
            } else {
                if (i < high)
                    self(self, i, high);
                high = j;
            }
        }
    };
    sortRange(sortRange, 0, ptrdiff_t(array.size()) - 1);
}

void TGeneral_Tree::TraverseArray(const TTreeArrayOfPointer &array)
{
    going = 0;
    const TDo_Something hook = fDoInOrderFunct;
    for (void *data : array) {
        ++going;
        if (data == nullptr || !hook)
            continue;
        anything item;
        item.this_ = data;
        hook(&item);
    }
}

void TGeneral_Tree::TraverseArray(const Tarray_of_anything_ptr &array)
{
    going = 0;
    const TDo_Something hook = fDoInOrderFunct;
    for (anything_ptr node : array) {
        ++going;
        if (node != nullptr && hook)
            hook(node);
    }
}

void TGeneral_Tree::TraverseReordering(TDo_Something newInOrder, TTreeCompareFunction newCompare)
{
    fReorderPtrArray.assign(size_t(counter), nullptr);
    Traverse([&](anything_ptr node) {
        const size_t position = size_t(going - 1);
        if (position < fReorderPtrArray.size())
            fReorderPtrArray[position] = node->this_;
        else
            fReorderPtrArray.push_back(node->this_);
        current.this_ = node->this_;
    });
    SetCompareFunction(std::move(newCompare));
    SortArray(fReorderPtrArray);
    fDoInOrderFunct = std::move(newInOrder);
    // The hook may change the tree; walk a copy of what was gathered.
    const TTreeArrayOfPointer ordered = fReorderPtrArray;
    TraverseArray(ordered);
}

void TGeneral_Tree::CopyFrom(TGeneral_Tree &another, TDo_Something anothersInOrder, bool clearSelf, bool clearAnother)
{
    if (&another == this)
        return;
    if (clearSelf)
        Clear();
    another.fDoInOrderFunct = std::move(anothersInOrder);
    another.Traverse();
    if (clearAnother)
        another.Clear();
}

int32_t TGeneral_Tree::ApproxCompare(void *, void *) { return 0; }
bool TGeneral_Tree::IsASeed(void *) { return false; }
void TGeneral_Tree::Do_Found_Match(anything_ptr) {}
void TGeneral_Tree::Do_Added_One(anything_ptr) {}
void TGeneral_Tree::Do_In_Order(anything_ptr) {}
void TGeneral_Tree::Do_Deleting(anything_ptr) {}
void TGeneral_Tree::Seed_Tree() {}

// ---------------------------------------------------------------------------
// The node cache

namespace {

constexpr uint64_t HashMultiplier = 0x9E3779B97F4A7C15ull;
// Where every hash starts, so that an empty run still mixes.
constexpr uint64_t HashStart = 0x632BE59BD9B4E019ull;

// Up to eight bytes as one number, read with loads of fixed size (two of
// them overlapping where the count is not a power of two), the rest zero.
inline uint64_t ShortChunk(const unsigned char *p, size_t bytes)
{
    uint64_t chunk = 0;
    if (bytes >= 4) {
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + bytes - 4, 4);
        chunk = uint64_t(first) | (uint64_t(last) << (8 * (bytes - 4)));
    } else if (bytes > 0) {
        chunk = uint64_t(p[0]) | (uint64_t(p[bytes / 2]) << (8 * (bytes / 2)))
                | (uint64_t(p[bytes - 1]) << (8 * (bytes - 1)));
    }
    return chunk;
}

// The hash so far with one more run of bytes mixed in, its length first;
// eight bytes at a time, each step a multiply and a fold.
inline uint64_t MixBytes(uint64_t h, const void *data, size_t bytes)
{
    auto mix = [&h](uint64_t chunk) {
        h = (h ^ chunk) * HashMultiplier;
        h ^= h >> 29;
    };
    mix(uint64_t(bytes) * HashMultiplier);
    const auto *p = static_cast<const unsigned char *>(data);
    for (; bytes >= 8; bytes -= 8, p += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        mix(chunk);
    }
    if (bytes > 0)
        mix(ShortChunk(p, bytes));
    return h;
}

inline uint64_t FinishedHash(uint64_t h)
{
    h *= HashMultiplier;
    return h ^ (h >> 32);
}

// Whether n bytes at a and b are the same; short runs without a call.
inline bool SameBytes(const unsigned char *a, const unsigned char *b, size_t n)
{
    if (n <= 8)
        return ShortChunk(a, n) == ShortChunk(b, n);
    if (n <= 16) {
        uint64_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 8);
        std::memcpy(&b1, b, 8);
        std::memcpy(&a2, a + n - 8, 8);
        std::memcpy(&b2, b + n - 8, 8);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    return std::memcmp(a, b, n) == 0;
}

}  // namespace

uint64_t TTreeNodeCache::HashOf(const void *data, size_t bytes, uint64_t seed)
{
    return FinishedHash(MixBytes(seed + HashStart, data, bytes));
}

inline uint64_t TTreeNodeCache::HashOfKey(TKey key)
{
    uint64_t h = HashStart;
    for (const TKeyPart &part : key)
        h = MixBytes(h, part.data, part.bytes);
    return FinishedHash(h);
}

uint64_t TTreeNodeCache::HashOfKept(const TEntry &entry) const
{
    const unsigned char *p = entry.keyBytes <= InlineKeyBytes ? entry.inlineKey : keys_.data() + entry.keyAt;
    const unsigned char *end = p + entry.keyBytes;
    uint64_t h = HashStart;
    while (p < end) {
        size_t bytes = *p++;
        if (bytes == LongPartMark) {
            uint32_t longBytes = 0;
            std::memcpy(&longBytes, p, sizeof longBytes);
            p += sizeof longBytes;
            bytes = longBytes;
        }
        h = MixBytes(h, p, bytes);
        p += bytes;
    }
    return FinishedHash(h);
}

inline bool TTreeNodeCache::SameKey(const TEntry &entry, TKey key) const
{
    const unsigned char *p = entry.keyBytes <= InlineKeyBytes ? entry.inlineKey : keys_.data() + entry.keyAt;
    const unsigned char *end = p + entry.keyBytes;
    for (const TKeyPart &part : key) {
        if (p >= end)
            return false;
        size_t bytes = *p++;
        if (bytes == LongPartMark) {
            uint32_t longBytes = 0;
            if (end - p < ptrdiff_t(sizeof longBytes))
                return false;
            std::memcpy(&longBytes, p, sizeof longBytes);
            p += sizeof longBytes;
            bytes = longBytes;
        }
        if (bytes != part.bytes || size_t(end - p) < bytes
            || !SameBytes(p, static_cast<const unsigned char *>(part.data), bytes))
            return false;
        p += bytes;
    }
    return p == end;
}

inline TTreeNodeCache::TEntry *TTreeNodeCache::Lookup(const TGeneral_Tree &tree, TKey key)
{
    if (generation_ != tree.Generation())
        Restart(tree);
    if (slots_.empty())
        return nullptr;
    const uint64_t hash = HashOfKey(key);
    const uint32_t tag = uint32_t(hash >> 32);
    const size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
        const TSlot &slot = slots_[i];
        if (slot.entry == 0)
            return nullptr;
        if (slot.tag != tag)
            continue;
        TEntry &entry = entries_[slot.entry - 1];
        if (SameKey(entry, key))
            return &entry;
    }
}

anything_ptr TTreeNodeCache::Find(const TGeneral_Tree &tree, TKey key)
{
    const TEntry *entry = Lookup(tree, key);
    return entry && entry->node->this_ != nullptr ? entry->node : nullptr;
}

TTreeNodeCache::TPayload *TTreeNodeCache::FindPayload(const TGeneral_Tree &tree, TKey key)
{
    TEntry *entry = Lookup(tree, key);
    return entry ? &entry->payload : nullptr;
}

int32_t TTreeNodeCache::Insert(const TGeneral_Tree &tree, TKey key, anything_ptr node)
{
    if (node == nullptr)
        return NotCached;
    if (generation_ != tree.Generation())
        Restart(tree);
    size_t bytes = 0;
    for (const TKeyPart &part : key)
        bytes += 1 + (part.bytes >= LongPartMark ? sizeof(uint32_t) : 0) + part.bytes;
    // Offsets and numbers are 32-bit: a table that would pass 4 GB of keys
    // caches no more (the tree still finds every key).
    if (keys_.size() + bytes > UINT32_MAX || entries_.size() >= size_t(INT32_MAX))
        return NotCached;
    TEntry added;
    added.node = node;
    added.keyAt = uint32_t(keys_.size());
    added.keyBytes = uint32_t(bytes);
    AppendKey(key);
    if (bytes <= InlineKeyBytes) {
        std::memcpy(added.inlineKey, keys_.data() + added.keyAt, bytes);
        keys_.resize(added.keyAt);
    }
    entries_.push_back(added);
    // At most half full, so a probe ends soon at an empty slot.
    if (entries_.size() * 2 > slots_.size())
        Grow();
    else
        Place(HashOfKey(key), uint32_t(entries_.size()));
    return int32_t(entries_.size() - 1);
}

void TTreeNodeCache::AppendKey(TKey key)
{
    for (const TKeyPart &part : key) {
        if (part.bytes < LongPartMark) {
            keys_.push_back(static_cast<unsigned char>(part.bytes));
        } else {
            const uint32_t longBytes = uint32_t(part.bytes);
            const auto *count = reinterpret_cast<const unsigned char *>(&longBytes);
            keys_.push_back(LongPartMark);
            keys_.insert(keys_.end(), count, count + sizeof longBytes);
        }
        const auto *data = static_cast<const unsigned char *>(part.data);
        if (part.bytes > 0)
            keys_.insert(keys_.end(), data, data + part.bytes);
    }
}

TTreeNodeCache::TPayload *TTreeNodeCache::PayloadAt(const TGeneral_Tree &tree, int32_t number)
{
    if (generation_ != tree.Generation() || number < 0 || size_t(number) >= entries_.size())
        return nullptr;
    return &entries_[size_t(number)].payload;
}

void TTreeNodeCache::ForEach(const TGeneral_Tree &tree,
                             const std::function<void(anything_ptr node, TPayload &numbers)> &visit)
{
    if (generation_ != tree.Generation())
        return;
    for (TEntry &entry : entries_)
        visit(entry.node, entry.payload);
}

void TTreeNodeCache::Clear()
{
    std::vector<TSlot>().swap(slots_);
    std::vector<TEntry>().swap(entries_);
    std::vector<unsigned char>().swap(keys_);
}

void TTreeNodeCache::Restart(const TGeneral_Tree &tree)
{
    Clear();
    generation_ = tree.Generation();
}

void TTreeNodeCache::Place(uint64_t hash, uint32_t entry)
{
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(hash) & mask;
    while (slots_[i].entry != 0)
        i = (i + 1) & mask;
    slots_[i] = TSlot{uint32_t(hash >> 32), entry};
}

void TTreeNodeCache::Grow()
{
    constexpr size_t FirstSlots = 1024;
    slots_.assign(std::max(FirstSlots, slots_.size() * 2), TSlot{});
    for (size_t e = 0; e < entries_.size(); ++e)
        Place(HashOfKept(entries_[e]), uint32_t(e + 1));
}

// ---------------------------------------------------------------------------
// A sorted run added in one pass

namespace {

// One step of merging a sorted run with the nodes present, in tree order: a
// node present passed, an item added as a new node, or an item equal to the
// next node present or to the item added last.
struct TRunStep {
    enum TKind : uint8_t { PresentNode, AddedItem, MatchesNextPresent, MatchesLastAdded };
    TKind kind = PresentNode;
    size_t index = 0;  // into the nodes present or the run
};

// The steps of the merge, yielding as it goes; false when the nodes were
// deleted meanwhile (generation no longer what it was).
bool PlanRun(const Tarray_of_anything_ptr &present, const TTreeArrayOfPointer &run, bool distinct,
             const TTreeCompareFunction &compare, const uint64_t &generation, uint64_t expected,
             std::vector<TRunStep> &plan)
{
    plan.reserve(present.size() + run.size());
    AdviseHugePages(plan.data(), plan.capacity() * sizeof(TRunStep));
    size_t next = 0;  // the first node present not yet passed
    const void *lastAdded = nullptr;
    TYieldEvery yield(WordsBetweenYields);
    for (size_t k = 0; k < run.size(); ++k) {
        yield.Step();
        if (generation != expected)
            return false;
        void *item = run[k];
        while (next < present.size() && compare(item, present[next]->this_) > 0)
            plan.push_back({TRunStep::PresentNode, next++});
        if (next < present.size() && compare(item, present[next]->this_) == 0) {
            plan.push_back({TRunStep::MatchesNextPresent, k});
        } else if (!distinct && lastAdded != nullptr && compare(item, const_cast<void *>(lastAdded)) == 0) {
            plan.push_back({TRunStep::MatchesLastAdded, k});
        } else {
            plan.push_back({TRunStep::AddedItem, k});
            lastAdded = item;
        }
    }
    for (; next < present.size(); ++next)
        plan.push_back({TRunStep::PresentNode, next});
    return true;
}

// Links nodes[low, high) in order into a balanced subtree; its root.
anything_ptr LinkBalanced(const Tarray_of_anything_ptr &nodes, size_t low, size_t high)
{
    if (low >= high)
        return nullptr;
    const size_t middle = low + (high - low) / 2;
    anything_ptr root = nodes[middle];
    root->left = LinkBalanced(nodes, low, middle);
    root->right = LinkBalanced(nodes, middle + 1, high);
    return root;
}

}  // namespace

int32_t TGeneral_Tree::AddSortedRun(const TTreeArrayOfPointer &run, TRunItems items)
{
    const uint64_t generation = generation_;
    Tarray_of_anything_ptr present;
    present.reserve(size_t(std::max(counter, 0)));
    WalkInOrder([&](anything_ptr node) { present.push_back(node); });
    // The merge is planned while yielding and carried out without a yield,
    // so that no node is made that a deletion during a yield could miss.
    std::vector<TRunStep> plan;
    if (generation != generation_ || !PlanRun(present, run, items == TRunItems::Distinct, fCompareFunct, generation_, generation, plan))
        return 0;
    Tarray_of_anything_ptr merged;
    merged.reserve(plan.size());
    AdviseHugePages(merged.data(), merged.capacity() * sizeof(anything_ptr));
    size_t nextPresent = 0;
    anything_ptr lastAdded = nullptr;
    int32_t added = 0;
    for (const TRunStep &step : plan) {
        switch (step.kind) {
        case TRunStep::PresentNode:
            merged.push_back(present[nextPresent++]);
            break;
        case TRunStep::AddedItem:
            lastAdded = nodes_->Allocate(anything{run[step.index], nullptr, nullptr});
            if (fDoAddedOneFunct)
                fDoAddedOneFunct(lastAdded);
            merged.push_back(lastAdded);
            ++added;
            break;
        case TRunStep::MatchesNextPresent:
        case TRunStep::MatchesLastAdded:
            current.this_ = run[step.index];
            if (fDoFoundMatchFunct)
                fDoFoundMatchFunct(step.kind == TRunStep::MatchesLastAdded ? lastAdded : present[nextPresent]);
            break;
        }
    }
    froot = LinkBalanced(merged, 0, merged.size());
    // The node a lookup stopped at is no longer where an insertion belongs.
    nearest_find = nullptr;
    counter += added;
    if (added > 0)
        fModified = true;
    return added;
}
