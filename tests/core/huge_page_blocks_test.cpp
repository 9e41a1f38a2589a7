#include "core/huge_page_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Writes a byte at every 4 KB and at the last byte, each its offset's low
// bits, and reads them back: the whole block is the caller's.
bool WholeBlockHoldsWhatIsWritten(const THugePageBlock &block)
{
    auto *bytes = static_cast<unsigned char *>(block.data());
    constexpr std::size_t Step = 4096;
    for (std::size_t at = 0; at < block.size(); at += Step)
        bytes[at] = static_cast<unsigned char>(at / Step);
    bytes[block.size() - 1] = 0xA5;
    for (std::size_t at = 0; at + 1 < block.size(); at += Step)
        if (bytes[at] != static_cast<unsigned char>(at / Step))
            return false;
    return bytes[block.size() - 1] == 0xA5;
}

}  // namespace

// Blocks below, at and above a huge page: each as large as asked, a large
// one aligned to huge pages, every byte writable; a move hands the block
// over and leaves the source empty, and a block moved over another frees
// that one (the sanitiser build catches a leak or a mismatched free).
TEST(HugePageBlock, GivesTheWholeBlockAlignedWhenLarge)
{
    const std::size_t sizes[] = {1, 4096, HugePageBytes - 1, HugePageBytes, 3 * HugePageBytes + 5};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        THugePageBlock block(size);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), size);
        if (size >= HugePageBytes)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % HugePageBytes, 0u);
        else
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
        EXPECT_TRUE(WholeBlockHoldsWhatIsWritten(block));

        void *const data = block.data();
        THugePageBlock moved(std::move(block));
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(moved.data(), data);
        EXPECT_EQ(moved.size(), size);

        THugePageBlock other(size >= HugePageBytes ? 1 : HugePageBytes);
        other = std::move(moved);
        EXPECT_EQ(other.data(), data);
        EXPECT_EQ(other.size(), size);
        EXPECT_TRUE(WholeBlockHoldsWhatIsWritten(other));
    }
}
