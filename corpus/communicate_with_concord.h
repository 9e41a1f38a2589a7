#pragma once
// The jump list: places in texts (a text number and a byte position in that
// text) handed to the concordancer so that it can go straight to them.
//
// Stream form, little-endian:
//   int32   count n
//   n times the 8-byte place: int32 file_number, uint32 byte_position,
//           in ascending byte_position order (the list sorts itself before
//           it writes)

#include "outside/binary_stream.h"

#include <QIODevice>

#include <cstdint>
#include <memory>
#include <vector>

class TMVLongintList;

struct TConcordJumpTo {
    static constexpr int Size = 8;
    int32_t file_number = 0;
    uint32_t byte_position = 0;

    bool SaveTo(TBinaryWriter &w) const;
    bool LoadFrom(TBinaryReader &r);
};

class TConcordJumpToHolder {
public:
    explicit TConcordJumpToHolder(const TConcordJumpTo &e) : data(e) {}
    static std::unique_ptr<TConcordJumpToHolder> CreateBlank();

    // True only when all 8 bytes came; data is unchanged otherwise.
    bool ReadFromStream(QIODevice &Stream);
    bool SaveToStream(QIODevice &Stream) const;

    TConcordJumpTo data;
};

class TConcordJumpToList {
public:
    TConcordJumpToList() = default;
    TConcordJumpToList(const TConcordJumpToList &) = delete;
    TConcordJumpToList &operator=(const TConcordJumpToList &) = delete;

    int Count() const { return int(items_.size()); }
    // The holder at index; EListError outside 0..Count-1.
    TConcordJumpToHolder &Items(int index) const;
    int Add(std::unique_ptr<TConcordJumpToHolder> holder);
    int Add(const TConcordJumpTo &e) { return Add(std::make_unique<TConcordJumpToHolder>(e)); }
    void Clear() { items_.clear(); }

    // The distinct text numbers in list order, each at its first occurrence.
    std::unique_ptr<TMVLongintList> Filenumbers() const;

    // Sorts the list by byte position (unsigned; text numbers play no part),
    // then writes the count and every place. True when every write went
    // through whole.
    bool SaveToStream(QIODevice &Stream);
    // Appends the places of a stream form to the holders already here. A
    // count below 0 or beyond what the stream holds, or a place cut short,
    // gives false; the places read before the failure stay.
    bool ReadFromStream(QIODevice &Stream);

private:
    std::vector<std::unique_ptr<TConcordJumpToHolder>> items_;
};
