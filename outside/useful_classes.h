#pragma once
// Stored UTF-16 strings and the typed lists that saved results carry.
//
// Byte forms (little-endian):
//   stored string        int32 count n of UTF-16 code units, then the n units
//   value lists          int32 count n, then n items of 4 bytes
//   cardinal-and-freq    int32 count n, then n pairs: uint32 number, int32 freq
//   column-and-colour    int32 count n, then per item int32 column, int32
//                        colour, the text as a stored string
//   string list          int32 count n, then n stored strings
//
// Readers check each count against the bytes left before they allocate; a
// negative count, or one the stream cannot hold, fails the reader and the
// call returns false. A list's ReadFromStream replaces its contents only when
// the whole list was read: on failure the list keeps what it held.
//
// The string comparisons Compare2Strings and ComparePWidechar live in
// my_string_functions.h, a run's comparison mode in run_context.h.

#include "outside/binary_stream.h"
#include "outside/rtl_exceptions.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <limits>

bool WriteAString(TBinaryWriter &w, const QString &text);
bool WriteAString(QIODevice &stream, const QString &text);
// text is empty after a failure.
bool ReadAString(TBinaryReader &r, QString &text);
bool ReadAString(QIODevice &stream, QString &text);

// -1, 0 or 1 as a is below, equal to or above b.
int CompareLongints(int32_t a, int32_t b);
// Two TDateTime values (days since 1899-12-30): -1, 0 or 1.
int CompareJulianDates(double a, double b);

// A list of 4-byte values with a stream form. Index errors raise EListError.
template <class T>
class TMVValueList {
    static_assert(sizeof(T) == 4, "stored items are 4 bytes");

public:
    virtual ~TMVValueList() = default;

    int Count() const { return int(items_.size()); }
    bool IsEmpty() const { return items_.isEmpty(); }
    T Items(int index) const
    {
        check(index);
        return items_[index];
    }
    T operator[](int index) const { return Items(index); }
    void SetItems(int index, T value)
    {
        check(index);
        items_[index] = value;
    }
    int Add(T value)
    {
        items_.append(value);
        return Count() - 1;
    }
    void Insert(int index, T value)
    {
        if (index < 0 || index > Count())
            throw EListError(index);
        items_.insert(index, value);
    }
    void Delete(int index)
    {
        check(index);
        items_.removeAt(index);
    }
    void Clear() { items_.clear(); }
    // The first index holding value, or -1.
    int IndexOf(T value) const { return int(items_.indexOf(value)); }
    // Ascending order.
    void Sort() { std::stable_sort(items_.begin(), items_.end()); }
    const QList<T> &Values() const { return items_; }

    bool SaveToStream(TBinaryWriter &w) const
    {
        w.i32(int32_t(items_.size()));
        for (T v : items_)
            w.u32(uint32_t(v));
        return w.ok();
    }
    bool SaveToStream(QIODevice &stream) const
    {
        TBinaryWriter w(stream);
        return SaveToStream(w);
    }
    bool ReadFromStream(TBinaryReader &r)
    {
        const int32_t n = r.i32();
        if (!r.ok() || n < 0 || !r.need(qint64(n) * 4)) {
            r.fail();
            return false;
        }
        QList<T> read;
        read.reserve(n);
        for (int32_t i = 0; i < n; ++i)
            read.append(T(r.u32()));
        if (!r.ok())
            return false;
        items_ = std::move(read);
        return true;
    }
    bool ReadFromStream(QIODevice &stream)
    {
        TBinaryReader r(stream);
        return ReadFromStream(r);
    }

private:
    void check(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
    }
    QList<T> items_;
};

// Signed 32-bit numbers: entry indices, jump positions, column numbers.
class TMVLongintList : public TMVValueList<int32_t> {};
class TIntegerList : public TMVValueList<int32_t> {};
// Unsigned 32-bit numbers: word-type numbers.
class TCardinalList : public TMVValueList<uint32_t> {};

// Numbers with how often each occurred; each number is held once.
class TCardinalAndFreqList {
public:
    struct Item {
        uint32_t number = 0;
        int32_t freq = 0;
    };

    int Count() const { return int(items_.size()); }
    uint32_t Number(int index) const { return at(index).number; }
    int32_t Freq(int index) const { return at(index).freq; }
    // The index of number, or -1.
    int IndexOf(uint32_t number) const { return index_.value(number, -1); }
    // Adds one occurrence of number (a new number starts at 1); returns its index.
    int AddOne(uint32_t number);
    // Adds freq occurrences of number.
    int Add(uint32_t number, int32_t freq);
    void Delete(int index);
    // Removes every number whose frequency is below minFreq; order is kept.
    void RemoveBelowFreq(int32_t minFreq);
    void Clear();
    const QList<Item> &Items() const { return items_; }

    bool SaveToStream(TBinaryWriter &w) const;
    bool SaveToStream(QIODevice &stream) const;
    bool ReadFromStream(TBinaryReader &r);
    bool ReadFromStream(QIODevice &stream);

private:
    const Item &at(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
        return items_[index];
    }
    void reindex();

    QList<Item> items_;
    QHash<uint32_t, int> index_;
};

// One annotation of a list entry: the grid column it belongs to, its
// background colour (an RGB colour, 0 for none) and its text.
struct TStringColumnAndColourRec {
    int32_t column = 0;
    int32_t colour = 0;
    QString text;
    bool operator==(const TStringColumnAndColourRec &) const = default;
};

class TStringColumnAndColourHolder {
public:
    TStringColumnAndColourHolder() = default;
    explicit TStringColumnAndColourHolder(const TStringColumnAndColourRec &rec) : data(rec) {}
    TStringColumnAndColourRec data;
};

class TStringColumnAndColourList {
public:
    virtual ~TStringColumnAndColourList() = default;

    int Count() const { return int(items_.size()); }
    const TStringColumnAndColourRec &Items(int index) const { return at(index).data; }
    TStringColumnAndColourRec &Items(int index) { return const_cast<TStringColumnAndColourHolder &>(at(index)).data; }
    int Add(const TStringColumnAndColourRec &rec);
    int Add(int32_t column, int32_t colour, const QString &text) { return Add({column, colour, text}); }
    void Insert(int index, const TStringColumnAndColourRec &rec);
    void Delete(int index);
    virtual void Clear() { items_.clear(); }
    // The first annotation of column, or -1.
    int IndexOfColumn(int32_t column) const;

    bool SaveToStream(TBinaryWriter &w) const;
    bool SaveToStream(QIODevice &stream) const;
    bool ReadFromStream(TBinaryReader &r);
    bool ReadFromStream(QIODevice &stream);

private:
    const TStringColumnAndColourHolder &at(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
        return items_[index];
    }
    QList<TStringColumnAndColourHolder> items_;
};

// A string list with a stream form of its own.
class TMySaveStringList : public QStringList {
public:
    using QStringList::QStringList;
    TMySaveStringList() = default;
    TMySaveStringList(const QStringList &other) : QStringList(other) {}

    bool SaveToStream(TBinaryWriter &w) const;
    bool SaveToStream(QIODevice &stream) const;
    bool ReadFromStream(TBinaryReader &r);
    bool ReadFromStream(QIODevice &stream);
};
