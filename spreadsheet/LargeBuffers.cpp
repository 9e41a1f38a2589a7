#include "spreadsheet/LargeBuffers.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void AdviseHugePages(void *AData, std::size_t ASize)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(AData);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + ASize) & ~(kHugePage - 1);
    if (AData && last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)AData;
    (void)ASize;
#endif
}
