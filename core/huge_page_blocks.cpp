/*
 * Allocates raw, uninitialised memory whose alignment is never stored but worked out again from
 * the byte count when it is freed, so pointer and size must always move together.
 */
#include "core/huge_page_blocks.h"

#include "spreadsheet/LargeBuffers.h"

#include <new>
#include <utility>

namespace {

std::align_val_t AlignmentOf(std::size_t bytes)
{
    // 2097152 bytes or more gives 2 MB alignment; 2097151 gives the default.
    return std::align_val_t(bytes >= HugePageBytes ? HugePageBytes : __STDCPP_DEFAULT_NEW_ALIGNMENT__);
}

}  // namespace

THugePageBlock::THugePageBlock(std::size_t bytes)
    : data_(::operator new(bytes, AlignmentOf(bytes))), bytes_(bytes)
{
    if (bytes >= HugePageBytes)
        AdviseHugePages(data_, bytes);
}

THugePageBlock::~THugePageBlock() { release(); }

THugePageBlock::THugePageBlock(THugePageBlock &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
{
}

THugePageBlock &THugePageBlock::operator=(THugePageBlock &&other) noexcept
{
    // Without this test a self-move would free the block and leave it empty.
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void THugePageBlock::release() noexcept
{
    // The delete must name the same alignment as the new, so bytes_ is cleared only afterwards.
    if (data_)
        ::operator delete(data_, AlignmentOf(bytes_));
    data_ = nullptr;
    bytes_ = 0;
}
