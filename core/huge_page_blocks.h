#pragma once
// Large blocks that are written once from start to end (the records of a
// run, the nodes of a tree, the entries of a list): a block of a huge page
// or more is aligned to huge pages and backed by them where the machine
// offers them, so that it faults in once per 2 MB rather than once per
// 4 KB page. A smaller block is an ordinary heap block.

#include <cstddef>

constexpr std::size_t HugePageBytes = std::size_t(2) * 1024 * 1024;

// A block of bytes, moved, never copied; freed with it.
class THugePageBlock {
public:
    THugePageBlock() = default;
    explicit THugePageBlock(std::size_t bytes);
    ~THugePageBlock();
    THugePageBlock(THugePageBlock &&other) noexcept;
    THugePageBlock &operator=(THugePageBlock &&other) noexcept;
    THugePageBlock(const THugePageBlock &) = delete;
    THugePageBlock &operator=(const THugePageBlock &) = delete;

    void *data() const { return data_; }
    std::size_t size() const { return bytes_; }

private:
    void release() noexcept;
    void *data_ = nullptr;
    std::size_t bytes_ = 0;
};
