/*
 * Stores strings and typed lists as a count followed by the items, and edits the lists in memory.
 * Stream calls on a device wrap it in a writer or reader and pass on to the overload that does the
 * work. The list readers check the count through readListCount, build a separate list and move it
 * in at the end. The number-and-frequency list also keeps a hash from number to position, which
 * must be rebuilt whenever positions shift.
 */
#include "useful_classes.h"

namespace {

// Every string item takes at least its 4-byte count, so a list count the
// stream cannot hold even as empty strings is refused before reading on.
bool readListCount(TBinaryReader &r, qint64 minItemBytes, int32_t &count)
{
    count = r.i32();
    if (!r.ok() || count < 0 || !r.need(qint64(count) * minItemBytes)) {
        // Marks the reader itself as failed, so a caller that goes on with the same reader also
        // learns of the bad count.
        r.fail();
        return false;
    }
    return true;
}

}  // namespace

bool WriteAString(TBinaryWriter &w, const QString &text)
{
    // Tested before anything is written, so a text too long for the 32-bit count leaves no partial
    // item in the stream.
    if (text.size() > std::numeric_limits<int32_t>::max())
        return false;
    w.i32(int32_t(text.size()));
    w.utf16(text);
    return w.ok();
}

bool WriteAString(QIODevice &stream, const QString &text)
{
    TBinaryWriter w(stream);
    return WriteAString(w, text);
}

bool ReadAString(TBinaryReader &r, QString &text)
{
    text.clear();
    const int32_t count = r.i32();
    if (!r.ok())
        return false;
    // The count is in UTF-16 units of two bytes, so a count of 5 needs 10 bytes.
    if (count < 0 || !r.need(qint64(count) * 2)) {
        r.fail();
        return false;
    }
    text = r.utf16(count);
    return r.ok();
}

bool ReadAString(QIODevice &stream, QString &text)
{
    TBinaryReader r(stream);
    return ReadAString(r, text);
}

// Comparing instead of subtracting avoids overflow: the lowest int32_t against 1 gives -1, where a
// - b would not fit.
int CompareLongints(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Differences of less than a day count too: 2.25 against 2.0 gives 1. If either value is NaN both
// tests fail and the result is 0.
int CompareJulianDates(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// ---- TCardinalAndFreqList

int TCardinalAndFreqList::Add(uint32_t number, int32_t freq)
{
    // A known number is topped up where it stands: with 7 held at frequency 2, adding 3 makes it 5
    // and returns the old index.
    const int found = IndexOf(number);
    if (found >= 0) {
        items_[found].freq += freq;
        return found;
    }
    items_.append({number, freq});
    index_.insert(number, Count() - 1);
    return Count() - 1;
}

int TCardinalAndFreqList::AddOne(uint32_t number) { return Add(number, 1); }

void TCardinalAndFreqList::Delete(int index)
{
    // Called for its range check alone, which throws EListError before the list is touched.
    at(index);
    items_.removeAt(index);
    // The items after the removed one have moved down by one, so their positions in the hash are
    // stale until this rebuild.
    reindex();
}

void TCardinalAndFreqList::RemoveBelowFreq(int32_t minFreq)
{
    items_.removeIf([minFreq](const Item &item) { return item.freq < minFreq; });
    reindex();
}

void TCardinalAndFreqList::Clear()
{
    items_.clear();
    index_.clear();
}

void TCardinalAndFreqList::reindex()
{
    index_.clear();
    index_.reserve(items_.size());
    for (int i = 0; i < Count(); ++i)
        index_.insert(items_[i].number, i);
}

bool TCardinalAndFreqList::SaveToStream(TBinaryWriter &w) const
{
    w.i32(int32_t(items_.size()));
    for (const Item &item : items_) {
        w.u32(item.number);
        w.i32(item.freq);
    }
    return w.ok();
}

bool TCardinalAndFreqList::SaveToStream(QIODevice &stream) const
{
    TBinaryWriter w(stream);
    return SaveToStream(w);
}

bool TCardinalAndFreqList::ReadFromStream(TBinaryReader &r)
{
    int32_t n = 0;
    // One pair takes 8 bytes: a 4-byte number and a 4-byte frequency.
    if (!readListCount(r, 8, n))
        return false;
    TCardinalAndFreqList read;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t number = r.u32();
        const int32_t freq = r.i32();
        // Going through Add fills the hash as well and merges repeats: the pairs (7, 2) and (7, 3)
        // become one item of frequency 5, so Count() can end below n.
        read.Add(number, freq);
    }
    if (!r.ok())
        return false;
    *this = std::move(read);
    return true;
}

bool TCardinalAndFreqList::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    return ReadFromStream(r);
}

// ---- TStringColumnAndColourList

int TStringColumnAndColourList::Add(const TStringColumnAndColourRec &rec)
{
    items_.append(TStringColumnAndColourHolder(rec));
    return Count() - 1;
}

void TStringColumnAndColourList::Insert(int index, const TStringColumnAndColourRec &rec)
{
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        throw EListError(index);
    items_.insert(index, TStringColumnAndColourHolder(rec));
}

void TStringColumnAndColourList::Delete(int index)
{
    at(index);
    items_.removeAt(index);
}

int TStringColumnAndColourList::IndexOfColumn(int32_t column) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[i].data.column == column)
            return i;
    return -1;
}

bool TStringColumnAndColourList::SaveToStream(TBinaryWriter &w) const
{
    w.i32(int32_t(items_.size()));
    for (const TStringColumnAndColourHolder &holder : items_) {
        w.i32(holder.data.column);
        w.i32(holder.data.colour);
        if (!WriteAString(w, holder.data.text))
            return false;
    }
    return w.ok();
}

bool TStringColumnAndColourList::SaveToStream(QIODevice &stream) const
{
    TBinaryWriter w(stream);
    return SaveToStream(w);
}

bool TStringColumnAndColourList::ReadFromStream(TBinaryReader &r)
{
    int32_t n = 0;
    // The smallest item takes 12 bytes: the column, the colour and the count of an empty text, 4
    // bytes each.
    if (!readListCount(r, 12, n))
        return false;
    QList<TStringColumnAndColourHolder> read;
    read.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        TStringColumnAndColourRec rec;
        rec.column = r.i32();
        rec.colour = r.i32();
        if (!ReadAString(r, rec.text))
            return false;
        read.append(TStringColumnAndColourHolder(rec));
    }
    if (!r.ok())
        return false;
    // Clear is virtual, so an override in a derived class runs here, and not before the whole list
    // has been read.
    Clear();
    items_ = std::move(read);
    return true;
}

bool TStringColumnAndColourList::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    return ReadFromStream(r);
}

// ---- TMySaveStringList

bool TMySaveStringList::SaveToStream(TBinaryWriter &w) const
{
    if (size() > std::numeric_limits<int32_t>::max())
        return false;
    w.i32(int32_t(size()));
    for (const QString &line : *this)
        if (!WriteAString(w, line))
            return false;
    return w.ok();
}

bool TMySaveStringList::SaveToStream(QIODevice &stream) const
{
    TBinaryWriter w(stream);
    return SaveToStream(w);
}

bool TMySaveStringList::ReadFromStream(TBinaryReader &r)
{
    int32_t n = 0;
    if (!readListCount(r, 4, n))
        return false;
    QStringList read;
    read.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        QString line;
        if (!ReadAString(r, line))
            return false;
        read.append(line);
    }
    QStringList::operator=(std::move(read));
    return true;
}

bool TMySaveStringList::ReadFromStream(QIODevice &stream)
{
    TBinaryReader r(stream);
    return ReadFromStream(r);
}
