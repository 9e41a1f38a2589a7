#pragma once
// The chosen texts of a concordance run that gave no line, kept with the
// concordance document: for each text its Julian date and its running words.
//
// Stream form (little-endian): int32 count, then per text an 8-byte double
// (the Julian date) and an int32 word count. A reader refuses a count that is
// negative or more than the stream holds, keeping what the list held.
//
// The dispersion plot's display choices (TConcplotChoices, 28 bytes, byte 8
// ordering the plot rows by text) are a shared record of mdef.h.

#include "outside/binary_stream.h"

#include <QIODevice>
#include <QList>

#include <cstdint>

struct TUnusedFileRec {
    static constexpr int Size = 12;
    double julian_date = 0;
    int32_t words = 0;
    bool operator==(const TUnusedFileRec &) const = default;
};

class TUnusedFileList {
public:
    int Count() const { return int(items_.size()); }
    void Add(double julian_date, int32_t words) { items_.append({julian_date, words}); }
    // An all-zero record outside 0 .. Count() - 1.
    TUnusedFileRec Items(int i) const { return i >= 0 && i < Count() ? items_.at(i) : TUnusedFileRec(); }
    void Clear() { items_.clear(); }

    bool SaveToStream(TBinaryWriter &w) const;
    bool SaveToStream(QIODevice &Stream) const;
    bool ReadFromStream(TBinaryReader &r);
    bool ReadFromStream(QIODevice &Stream);

private:
    QList<TUnusedFileRec> items_;
};
