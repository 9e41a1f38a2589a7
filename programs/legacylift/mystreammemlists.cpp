/*
 * Keeps an ordered list of entry pointers, which it deletes when it is cleared or destroyed; an
 * index outside the list throws EListError before anything is changed.
 */
#include "mystreammemlists.h"

#include "outside/rtl_exceptions.h"

TMyStreamMemList::~TMyStreamMemList()
{
    for (TOldListEntry *entry : items_)
        delete entry;
}

void TMyStreamMemList::check(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
}

TOldListEntry *TMyStreamMemList::Items(int index) const
{
    check(index);
    return items_[size_t(index)];
}

void TMyStreamMemList::Put(int index, TOldListEntry *entry)
{
    // The entry that stood here is not deleted, so a caller that still needs it must fetch it
    // first.
    check(index);
    items_[size_t(index)] = entry;
}

int TMyStreamMemList::Add(TOldListEntry *entry)
{
    items_.push_back(entry);
    return Count() - 1;
}

void TMyStreamMemList::Insert(int index, TOldListEntry *entry)
{
    if (index < 0 || index > Count())
        throw EListError(index);
    items_.insert(items_.begin() + index, entry);
}

TOldListEntry *TMyStreamMemList::Extract(int index)
{
    check(index);
    TOldListEntry *entry = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return entry;
}

void TMyStreamMemList::Exchange(int index1, int index2)
{
    check(index1);
    check(index2);
    std::swap(items_[size_t(index1)], items_[size_t(index2)]);
}

void TMyStreamMemList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // newIndex counts in the list as it is after the removal: moving 0 to 2 in A B C gives B C A.
    TOldListEntry *entry = Extract(curIndex);
    Insert(newIndex, entry);
}

void TMyStreamMemList::Clear()
{
    for (TOldListEntry *entry : items_)
        delete entry;
    items_.clear();
}
