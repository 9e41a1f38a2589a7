/*
 * The end of the list serves as the top of both stacks, so a pop moves no other entry. Reading a
 * missing entry raises EListError, while deleting one does nothing.
 */
#include "spreadsheet/Lists.h"
#include "spreadsheet/XLSText.h"
#include "outside/rtl_exceptions.h"

#include <algorithm>

const QByteArray &TAnsiStringList::Strings(int32_t Index) const
{
    if (Index < 0 || Index >= FList.size())
        throw EListError(Index);
    return FList[Index];
}

int32_t TAnsiStringList::Add(const QByteArray &S)
{
    FList.append(S);
    return Count();
}

void TAnsiStringList::Delete(int32_t Index)
{
    if (Index >= 0 && Index < FList.size())
        FList.removeAt(Index);
}

int32_t TAnsiStringList::IndexOf(const QByteArray &S) const
{
    return static_cast<int32_t>(FList.indexOf(S));
}

void TAnsiStringList::Sort()
{
    // The test is strictly below zero because std::stable_sort needs equal strings to compare
    // false both ways.
    std::stable_sort(FList.begin(), FList.end(), [](const QByteArray &a, const QByteArray &b) {
        return XLSCompareAnsiStrings(a, b) < 0;
    });
}

void *TOrderedList::PopEntry()
{
    // QList's takeLast requires a non-empty list, and -1 is raised as there is no position to
    // name.
    if (FList.isEmpty())
        throw EListError(-1);
    return FList.takeLast();
}

void *TOrderedList::PeekEntry()
{
    if (FList.isEmpty())
        throw EListError(-1);
    return FList.last();
}

void *TStack::PushEntry(void *AItem)
{
    FList.append(AItem);
    return AItem;
}

QByteArray TStringStack::Pop()
{
    if (FList.isEmpty())
        throw EListError(-1);
    return FList.takeLast();
}

QByteArray TStringStack::Peek() const
{
    if (FList.isEmpty())
        throw EListError(-1);
    return FList.last();
}
