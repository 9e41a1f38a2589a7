/*
 * Gives the saved-list tests two ways to make input: a small list that saves itself, and a byte
 * writer that composes records by hand, including forms the list would not write. Entry saving and
 * reading follow the same order, word then frequency, so a change to one must be made to the other
 * and to the hand-made records. The list's constructor installs its alphabetical sort and word
 * comparison. Saved and ReadInto run a list through an in-memory buffer and hand back the bytes or
 * the result.
 */
#pragma once
// A results list whose entries save a word and a frequency, and a writer of
// hand-made little-endian bytes, for the tests of saved lists and files.

#include "core/work_base.h"
#include "outside/binary_stream.h"
#include "outside/useful_classes.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace savedlist {

// Entry record: the word as a stored string, then the int32 frequency.
class TWordEntry : public TMVBaseListObject {
public:
    using TMVBaseListObject::TMVBaseListObject;

    QString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override
    {
        if (ColNum == 1)
            return word;
        if (ColNum == 2)
            return QString::number(freq);
        return TMVBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
    void SetAWordAsString(int32_t, int32_t ColNum, const QString &Value, bool) override
    {
        if (ColNum == 1)
            word = Value;
    }
    float GetAValueAsSingle(int32_t, int32_t ColNum) override { return ColNum == 2 ? float(freq) : 0.0f; }
    TStoredWord ThisListsMainWord() override { return TStoredWord::Wide(word); }
    int32_t WordFrequency() override { return freq; }
    bool Duplicates(TMVBaseListObject *Another, bool) override
    {
        // Equal words make duplicates whatever their frequencies. The cast requires that Another
        // is also a TWordEntry.
        return word == static_cast<TWordEntry *>(Another)->word;
    }
    bool SaveToStream(QIODevice &Stream, bool) override
    {
        // Fails before any byte is written, so the output ends where the record would begin.
        if (failSaving)
            return false;
        TBinaryWriter w(Stream);
        WriteAString(w, word);
        w.i32(freq);
        return w.ok();
    }
    bool ReadFromStream(QIODevice &Stream, bool) override
    {
        TBinaryReader r(Stream);
        // A word that cannot be read ends the record at once; a failure in the frequency shows in
        // r.ok().
        if (!ReadAString(r, word))
            return false;
        freq = r.i32();
        return r.ok();
    }

    QString word;
    int32_t freq = 0;
    bool failSaving = false;
};

class TWordList : public TMVBaseList {
public:
    explicit TWordList(list_type kind = 0)
        : TMVBaseList(&EntryClassOf<TWordEntry>, 0, true, 1252, 1033, kind, 0)
    {
        EnsureAlphabeticalAscendingSort();
        FindWordPosFunct = &TMVBaseDataClass::CompareBoundedWithBase;
        CompareWordsFunct = static_cast<TCompareWordsMethod>(&TWordList::CompareWord);
    }

    int AddWord(const QString &w, int32_t freq = 1)
    {
        const int index = AddNewWordEntry(w);
        E(index)->freq = freq;
        return index;
    }
    TWordEntry *E(int index) const { return static_cast<TWordEntry *>(GetEntry(index)); }
    QStringList Words() const
    {
        QStringList words;
        for (int i = 0; i < Count(); ++i)
            words << E(i)->word;
        return words;
    }
    void SetBase(TMVBaseListObject *p, uint8_t) override
    {
        // The key is stored as wide text because CompareWord wraps the entry's word the same way.
        SortBase.word = TStoredWord::Wide(static_cast<TWordEntry *>(p)->word);
    }
    int32_t CompareWord(TMVBaseListObject *Item, const TCompareKey &key)
    {
        return comparefunct(LCID(), TStoredWord::Wide(static_cast<TWordEntry *>(Item)->word), key.word, key.sort_mode);
    }
    void EnsureAlphabeticalAscendingSort() override
    {
        SortSettings.mainsorts[0] = SortCompareOf(this, &TWordList::CompareWord);
        SortSettings.ascending_orders[0] = 1;
        SortSettings.SortLevelsAvailable = 0;
        SetMainSortAlphabetical(true);
    }
    float NumericalData(int32_t ACol, int32_t ARow) override
    {
        // Rows outside the list and columns other than 2 give 0; the range test must come before
        // E(ARow).
        return ARow >= 0 && ARow < Count() && ACol == 2 ? float(E(ARow)->freq) : 0.0f;
    }
};

// Little-endian bytes written by hand.
class TBytes {
public:
    TBytes &i8(int8_t v) { return raw(&v, 1); }
    TBytes &u8(uint8_t v) { return raw(&v, 1); }
    TBytes &i16(int16_t v) { return raw(&v, 2); }
    TBytes &u16(uint16_t v) { return raw(&v, 2); }
    TBytes &i32(int32_t v) { return raw(&v, 4); }
    TBytes &u32(uint32_t v) { return raw(&v, 4); }
    TBytes &f32(float v) { return raw(&v, 4); }
    TBytes &f64(double v) { return raw(&v, 8); }
    TBytes &zeros(int n)
    {
        bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    // A stored string: int32 count of UTF-16 units, then the units.
    TBytes &str(const QString &s)
    {
        // The count is in units, not bytes: "pet" gives 03 00 00 00 70 00 65 00 74 00, ten bytes.
        i32(int32_t(s.size()));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    // The same with 8-bit bytes.
    TBytes &ansi(const QByteArray &s)
    {
        i32(int32_t(s.size()));
        bytes.append(s);
        return *this;
    }
    TBytes &shortStr(const QByteArray &s)
    {
        // The length has one byte, so s may be at most 255 bytes long.
        u8(uint8_t(s.size()));
        bytes.append(s);
        return *this;
    }
    // One 6-byte word position of a concordance line.
    TBytes &pos(int16_t start, int16_t length, uint8_t barrier = 0)
    {
        // 2 + 2 + 1 + 1 = 6 bytes, the last one always zero.
        return i16(start).i16(length).u8(barrier).u8(0);
    }
    TBytes &add(const QByteArray &more)
    {
        bytes.append(more);
        return *this;
    }
    TBytes &raw(const void *p, int n)
    {
        // Copies the value as it lies in memory, so the bytes are little-endian only on a
        // little-endian machine.
        bytes.append(static_cast<const char *>(p), n);
        return *this;
    }
    int size() const { return int(bytes.size()); }
    QByteArray bytes;
};

inline QByteArray Saved(TMVBaseList &list, bool *ok = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are returned even when saving failed, so a caller that cares must pass ok.
    const bool saved = list.SaveToStream(buffer);
    if (ok)
        *ok = saved;
    return bytes;
}

inline bool ReadInto(TMVBaseList &list, const QByteArray &bytes)
{
    // QBuffer keeps a pointer to this copy, which has to outlive it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return list.ReadFromStream(buffer);
}

}  // namespace savedlist
