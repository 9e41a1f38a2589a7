#pragma once
// The memory-map list the old holder lists derive from: a list of entries
// and a byte buffer (the map) that entries can be written to and read back
// from at a running position.
//
// Ownership follows the list class: the base list and TMemPcharList free
// every entry; the sortable lists free only plain text holders and hold
// other entries for their owner (see resortlists16.h). Each class's Clear
// says which, and its destructor applies it.

#include <QByteArray>
#include <QString>

#include <vector>

// The root of every entry an old list holds.
class TOldListEntry {
public:
    virtual ~TOldListEntry() = default;
};

class TMyStreamMemList {
public:
    explicit TMyStreamMemList(const QString &name) : name_(name) {}
    virtual ~TMyStreamMemList();
    TMyStreamMemList(const TMyStreamMemList &) = delete;
    TMyStreamMemList &operator=(const TMyStreamMemList &) = delete;

    QString Name() const { return name_; }
    int Count() const { return int(items_.size()); }
    // The entry at index (may be null in lists that keep empty slots);
    // EListError outside 0..Count-1.
    TOldListEntry *Items(int index) const;
    void Put(int index, TOldListEntry *entry);
    // Appends the entry, which the list then holds; returns its index.
    int Add(TOldListEntry *entry);
    void Insert(int index, TOldListEntry *entry);
    // Takes the entry out of the list without freeing it.
    TOldListEntry *Extract(int index);
    void Exchange(int index1, int index2);
    // Takes the entry out at curIndex and puts it in at newIndex, shifting
    // the entries between.
    void Move(int curIndex, int newIndex);
    // Frees every entry and empties the list.
    virtual void Clear();

    // The map and the position the next write or read starts at.
    QByteArray &Map() { return map_; }
    const QByteArray &Map() const { return map_; }
    qsizetype MapPosition() const { return mapPosition_; }
    void SetMapPosition(qsizetype position) { mapPosition_ = position; }

protected:
    // Empties the list without freeing anything.
    void forgetAll() { items_.clear(); }
    std::vector<TOldListEntry *> &entries() { return items_; }

private:
    void check(int index) const;

    QString name_;
    std::vector<TOldListEntry *> items_;
    QByteArray map_;
    qsizetype mapPosition_ = 0;
};
