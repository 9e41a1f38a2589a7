#include "spreadsheet/LargeBuffers.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__)
// Gives the advice for the stretches of the buffer that start and end on a
// multiple of alignment (a power of two); madvise takes no other.
void adviseAligned(void *AData, std::size_t ASize, std::uintptr_t alignment, int advice)
{
    const auto start = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t first = (start + alignment - 1) & ~(alignment - 1);
    const std::uintptr_t last = (start + ASize) & ~(alignment - 1);
    if (AData && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, advice);
}
#endif

}  // namespace

void AdviseHugePages(void *AData, std::size_t ASize)
{
#if defined(MADV_HUGEPAGE)
    adviseAligned(AData, ASize, std::uintptr_t(2) * 1024 * 1024, MADV_HUGEPAGE);
#else
    (void)AData;
    (void)ASize;
#endif
}

void EnterPagesForWriting(void *AData, std::size_t ASize)
{
#if defined(MADV_POPULATE_WRITE)
    adviseAligned(AData, ASize, std::uintptr_t(sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);
#else
    (void)AData;
    (void)ASize;
#endif
}
