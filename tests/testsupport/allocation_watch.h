#pragma once
// The largest single heap block asked for while a reader runs, found by
// standing in for the C allocator (which Qt's containers and operator new
// both reach). A reader that trusts a count read from its input asks for a
// block out of all proportion to the input, though it may fail before it
// touches the memory.
//
// This header defines malloc, realloc and calloc: include it from one
// source of a test program only. Under AddressSanitizer or
// ThreadSanitizer, or away from glibc, the allocator is left to them and
// kAllocationsWatched is false.

#include <atomic>
#include <cstddef>
#include <cstdlib>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
#define TESTSUPPORT_WATCH_ALLOCATIONS 1
#endif

namespace testsupport {

#ifdef TESTSUPPORT_WATCH_ALLOCATIONS
inline constexpr bool kAllocationsWatched = true;
#else
inline constexpr bool kAllocationsWatched = false;
#endif

namespace allocationwatch {
inline std::atomic<bool> watching{false};
inline std::atomic<size_t> largestBlock{0};
// Blocks the allocator could not give (the address space ran out).
inline std::atomic<size_t> refusedBlocks{0};

inline void *Given(void *block, size_t n)
{
    if (!block && n > 0 && watching.load(std::memory_order_relaxed))
        refusedBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

inline void Note(size_t n)
{
    if (!watching.load(std::memory_order_relaxed))
        return;
    size_t seen = largestBlock.load(std::memory_order_relaxed);
    while (n > seen && !largestBlock.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}
}  // namespace allocationwatch

// Blocks count only while watched; the largest seen is kept until it is
// forgotten, across several watched stretches.
inline void WatchAllocations(bool on)
{
    allocationwatch::watching = on;
}
inline size_t LargestBlock()
{
    return allocationwatch::largestBlock.load();
}
// How many blocks asked for while watched the allocator refused: a reader
// that said it refused its input may have run out of memory instead.
inline size_t RefusedBlocks()
{
    return allocationwatch::refusedBlocks.load();
}
// Forgets the largest block and the refused ones.
inline void ForgetLargestBlock()
{
    allocationwatch::largestBlock = 0;
    allocationwatch::refusedBlocks = 0;
}

}  // namespace testsupport

#ifdef TESTSUPPORT_WATCH_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t);
void *__libc_realloc(void *, size_t);
void *__libc_calloc(size_t, size_t);
void *malloc(size_t n)
{
    testsupport::allocationwatch::Note(n);
    return testsupport::allocationwatch::Given(__libc_malloc(n), n);
}
void *realloc(void *p, size_t n)
{
    testsupport::allocationwatch::Note(n);
    return testsupport::allocationwatch::Given(__libc_realloc(p, n), n);
}
void *calloc(size_t count, size_t size)
{
    testsupport::allocationwatch::Note(count * size);
    return testsupport::allocationwatch::Given(__libc_calloc(count, size), count * size);
}
}
#endif
