#pragma once
// Nodes of items counted beside a counting tree before they join it: a
// type table (TTreeNodeCache) refers to an item by a node, and an item the
// table alone knows gets one of these, which keeps its address until
// Clear. They lie in blocks, one allocation per few thousand items.

#include "core/General_Trees.h"

#include <cstddef>
#include <memory>
#include <vector>

class TPendingTreeNodes {
public:
    // A node holding DATA, valid until Clear.
    anything_ptr Add(void *data)
    {
        if (count_ == blocks_.size() * BlockNodes)
            blocks_.emplace_back(new anything[BlockNodes]);
        anything &node = blocks_[count_ / BlockNodes][count_ % BlockNodes];
        node = anything{data, nullptr, nullptr};
        ++count_;
        return &node;
    }
    // Forgets the node added last.
    void DropLast()
    {
        if (count_ > 0)
            --count_;
    }
    size_t Count() const { return count_; }
    // VISIT(node) for every node, in the order they were added.
    template <class Visit>
    void ForEach(Visit &&visit) const
    {
        for (size_t i = 0; i < count_; ++i)
            visit(blocks_[i / BlockNodes][i % BlockNodes]);
    }
    void Clear()
    {
        blocks_.clear();
        count_ = 0;
    }

private:
    static constexpr size_t BlockNodes = 4096;
    std::vector<std::unique_ptr<anything[]>> blocks_;
    size_t count_ = 0;
};
