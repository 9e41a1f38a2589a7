// The room list entries are made in: the arena of large blocks, the scope
// that opens one on a thread, the batch that hands releases over a run at
// a time, and the reuse that keeps freed blocks for the next list.
//
// The members of TEntryArena, TEntryArenaScope, TEntryReleaseBatch and
// TEntryRoomReuse, declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include <algorithm>

namespace {

// The first block holds a few thousand entries, so that little room is
// left over when a short list is read; a long list's blocks grow to a few
// huge pages each, few enough to free and to fault in.
constexpr size_t EntryArenaBlockBytes = size_t(256) * 1024;
constexpr size_t LargestEntryArenaBlockBytes = 4 * HugePageBytes;

// Asked for with every entry made or freed: the libraries are loaded with
// the program, so each is reached at a fixed offset from the thread's data.
[[gnu::tls_model("initial-exec")]] thread_local TEntryArena *currentEntryArena = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local TEntryReleaseBatch *currentEntryReleaseBatch = nullptr;
thread_local TEntryRoomReuse *currentEntryRoomReuse = nullptr;

}  // namespace

TEntryArena *TEntryArena::Current() { return currentEntryArena; }

void *TEntryArena::allocateInNewBlock(size_t bytes, size_t alignment)
{
    nextBlockBytes_ =
        nextBlockBytes_ == 0 ? EntryArenaBlockBytes : std::min(nextBlockBytes_ * 2, LargestEntryArenaBlockBytes);
    const size_t size = std::max(bytes + alignment, nextBlockBytes_);
    THugePageBlock block = currentEntryRoomReuse ? currentEntryRoomReuse->Take(size) : THugePageBlock();
    if (!block.data())
        block = THugePageBlock(size);
    blocks_.push_back(std::move(block));
    next_ = static_cast<std::byte *>(blocks_.back().data());
    left_ = blocks_.back().size();
    return Allocate(bytes, alignment);
}

TEntryArena::~TEntryArena()
{
    if (TEntryRoomReuse *reuse = currentEntryRoomReuse)
        for (THugePageBlock &block : blocks_)
            reuse->Keep(std::move(block));
}

void TEntryArena::Release()
{
    if (TEntryReleaseBatch *batch = currentEntryReleaseBatch)
        batch->add(this);
    else
        releaseMany(1);
}

void TEntryArena::releaseMany(int64_t n)
{
    if (holders_.fetch_sub(n, std::memory_order_acq_rel) == n)
        delete this;
}

TEntryReleaseBatch::TEntryReleaseBatch() : outer_(currentEntryReleaseBatch) { currentEntryReleaseBatch = this; }

TEntryReleaseBatch::~TEntryReleaseBatch()
{
    currentEntryReleaseBatch = outer_;
    handOver();
}

void TEntryReleaseBatch::add(TEntryArena *arena)
{
    if (arena != arena_) {
        handOver();
        arena_ = arena;
    }
    ++count_;
}

void TEntryReleaseBatch::handOver()
{
    if (arena_ && count_ > 0)
        arena_->releaseMany(count_);
    arena_ = nullptr;
    count_ = 0;
}

void TEntryArena::closeScope()
{
    const int64_t settled = OpenBias - made_;
    if (holders_.fetch_sub(settled, std::memory_order_acq_rel) == settled)
        delete this;
}

TEntryRoomReuse::TEntryRoomReuse() : outer_(currentEntryRoomReuse) { currentEntryRoomReuse = this; }

TEntryRoomReuse::~TEntryRoomReuse() { currentEntryRoomReuse = outer_; }

TEntryRoomReuse *TEntryRoomReuse::Current() { return currentEntryRoomReuse; }

THugePageBlock TEntryRoomReuse::Take(size_t bytes)
{
    // The kept block nearest in size, so that a larger one is left for a
    // larger need.
    auto best = kept_.end();
    for (auto k = kept_.begin(); k != kept_.end(); ++k)
        if (k->size() >= bytes && (best == kept_.end() || k->size() < best->size()))
            best = k;
    if (best == kept_.end())
        return THugePageBlock();
    THugePageBlock taken = std::move(*best);
    kept_.erase(best);
    return taken;
}

void TEntryRoomReuse::Keep(THugePageBlock &&block)
{
    if (block.data())
        kept_.push_back(std::move(block));
}

TEntryArenaScope::TEntryArenaScope() : arena_(new TEntryArena), outer_(currentEntryArena)
{
    currentEntryArena = arena_;
}

TEntryArenaScope::~TEntryArenaScope()
{
    currentEntryArena = outer_;
    arena_->closeScope();
}
