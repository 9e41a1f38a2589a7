#pragma once
// Small containers of the spreadsheet library: a list of 8-bit strings, a
// stack of pointers and a stack of strings. The pointer stack never owns what
// it holds.

#include <QByteArray>
#include <QList>

#include <cstdint>

class TAnsiStringList {
public:
    TAnsiStringList() = default;
    virtual ~TAnsiStringList() = default;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    // Raises EListError for a position outside the list.
    const QByteArray &Strings(int32_t Index) const;
    // Appends a copy of S and returns the new Count (not the new index).
    int32_t Add(const QByteArray &S);
    // Removes entry Index; a position outside the list is ignored.
    void Delete(int32_t Index);
    // The first position holding S byte for byte, or -1.
    int32_t IndexOf(const QByteArray &S) const;
    void Clear() { FList.clear(); }
    // Ascending by the fixed collator of the 8-bit comparison (case
    // sensitive). The sort is stable, so equal strings keep their order and a
    // written file comes out the same every time.
    void Sort();

protected:
    QList<QByteArray> FList;
};

class TOrderedList {
public:
    TOrderedList() = default;
    virtual ~TOrderedList() = default;
    TOrderedList(const TOrderedList &) = delete;
    TOrderedList &operator=(const TOrderedList &) = delete;

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    bool AtLeast(int32_t ACount) const { return Count() >= ACount; }
    void *Push(void *AItem) { return PushEntry(AItem); }
    // The last item, removed; raises EListError when the list is empty.
    void *Pop() { return PopEntry(); }
    // The last item, left in place; raises EListError when the list is empty.
    void *Peek() { return PeekEntry(); }

protected:
    virtual void *PushEntry(void *AItem) = 0;
    virtual void *PopEntry();
    virtual void *PeekEntry();

    QList<void *> FList;
};

// Last in, first out.
class TStack : public TOrderedList {
protected:
    void *PushEntry(void *AItem) override;
};

class TStringStack : public TAnsiStringList {
public:
    void Push(const QByteArray &AItem) { FList.append(AItem); }
    // The last string, removed; raises EListError when the stack is empty.
    QByteArray Pop();
    // The last string; raises EListError when the stack is empty.
    QByteArray Peek() const;
    bool AtLeast(int32_t ACount) const { return Count() >= ACount; }
};
