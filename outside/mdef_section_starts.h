#pragma once
// The section starts of a text: the media and section tags that the tag
// handler finds while it reads a text, each with its byte position in the
// text's file, kept in file order for the tools that jump to sections.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One section start: the tag as found (codes below 32 left out, 25 and 24
// kept) and its byte position in the file.
class TSectionStartHolder {
public:
    TSectionStartHolder(const QString &aTag, int64_t aBytePosition) : tag(aTag), byte_position(aBytePosition) {}
    QString tag;
    int64_t byte_position = 0;
};

// The section starts of one text; owns its holders.
class TSectionStartsList {
public:
    int Count() const { return int(items_.size()); }
    const TSectionStartHolder &Items(int index) const { return *items_.at(size_t(index)); }
    void Add(std::unique_ptr<TSectionStartHolder> holder) { items_.push_back(std::move(holder)); }
    void Add(const QString &tag, int64_t bytePosition)
    {
        items_.push_back(std::make_unique<TSectionStartHolder>(tag, bytePosition));
    }
    void Clear() { items_.clear(); }

private:
    friend void SortSectionTags(TSectionStartsList &list);
    std::vector<std::unique_ptr<TSectionStartHolder>> items_;
};

// Orders the starts by byte position; starts at one position keep their
// order.
void SortSectionTags(TSectionStartsList &list);
