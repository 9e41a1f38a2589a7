/*
 * Reads and writes jump places, singly or as a list, in a fixed binary form. The list owns its
 * places through holders, and the layout of one place stays in the place itself. Saving reorders
 * the list in memory, while reading appends to it.
 */
#include "corpus/communicate_with_concord.h"

#include "outside/rtl_exceptions.h"
#include "outside/useful_classes.h"

#include <algorithm>

bool TConcordJumpTo::SaveTo(TBinaryWriter &w) const
{
    w.i32(file_number);
    w.u32(byte_position);
    return w.ok();
}

bool TConcordJumpTo::LoadFrom(TBinaryReader &r)
{
    if (!r.need(Size))
        return false;
    const int32_t file = r.i32();
    const uint32_t position = r.u32();
    if (!r.ok())
        return false;
    // Both members change only after both reads succeed, so a failed read cannot pair a new file
    // number with an old position.
    file_number = file;
    byte_position = position;
    return true;
}

std::unique_ptr<TConcordJumpToHolder> TConcordJumpToHolder::CreateBlank()
{
    return std::make_unique<TConcordJumpToHolder>(TConcordJumpTo{});
}

bool TConcordJumpToHolder::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    return data.LoadFrom(r);
}

bool TConcordJumpToHolder::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    return data.SaveTo(w);
}

TConcordJumpToHolder &TConcordJumpToList::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return *items_[size_t(index)];
}

// The holder must not be null, as saving and Filenumbers dereference it; the returned index holds
// until a save re-sorts.
int TConcordJumpToList::Add(std::unique_ptr<TConcordJumpToHolder> holder)
{
    items_.push_back(std::move(holder));
    return Count() - 1;
}

std::unique_ptr<TMVLongintList> TConcordJumpToList::Filenumbers() const
{
    auto numbers = std::make_unique<TMVLongintList>();
    // Texts 3, 1, 3 give 3, 1, because IndexOf finds the second 3 already gathered.
    for (const auto &holder : items_)
        if (numbers->IndexOf(holder->data.file_number) < 0)
            numbers->Add(holder->data.file_number);
    return numbers;
}

bool TConcordJumpToList::SaveToStream(QIODevice &Stream)
{
    // A stable sort keeps places with equal byte positions, perhaps in different texts, in their
    // earlier order.
    if (items_.size() > 1)
        std::stable_sort(items_.begin(), items_.end(), [](const auto &a, const auto &b) {
            return a->data.byte_position < b->data.byte_position;
        });
    TBinaryWriter w(Stream);
    w.i32(int32_t(items_.size()));
    for (const auto &holder : items_) {
        if (!w.ok())
            break;
        holder->data.SaveTo(w);
    }
    return w.ok();
}

bool TConcordJumpToList::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    const int32_t count = r.i32();
    if (!r.ok() || count < 0)
        return false;
    // Places are read one by one as the stream gives them, so an announced
    // count that the stream cannot hold stops at the first missing place
    // instead of reserving room for it.
    for (int32_t i = 0; i < count; ++i) {
        auto holder = TConcordJumpToHolder::CreateBlank();
        if (!holder->data.LoadFrom(r))
            return false;
        // Added only once fully read, so a place cut short never enters the list.
        Add(std::move(holder));
    }
    return true;
}
