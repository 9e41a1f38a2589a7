#pragma once
// The token records of an index read where they lie: through a read-only
// map of the ".tokens" file when the system can map it, otherwise a block
// of consecutive records at a time, so that walking nearby records costs no
// seek and read of its own for each.

#include "corpus/index_files.h"

#include <array>
#include <cstdint>

class TTokenRecordReader {
public:
    // Records from 0 to records - 1 are read.
    TTokenRecordReader(TTokenFileStream &stream, int32_t records);
    ~TTokenRecordReader();
    TTokenRecordReader(const TTokenRecordReader &) = delete;
    TTokenRecordReader &operator=(const TTokenRecordReader &) = delete;

    // count consecutive records from index (1 to MaxPhraseWords of them)
    // into into; false, with nothing read, when they are not all there.
    bool Read(int32_t index, int32_t count, TTokensFileRec *into);
    bool Read(int32_t index, TTokensFileRec &rec) { return Read(index, 1, &rec); }
    int32_t Records() const { return fRecords; }

private:
    TTokenFileStream &fStream;
    int32_t fRecords = 0;
    uchar *fMapped = nullptr;  // the first record's bytes
    uchar *fMapStart = nullptr;
    int32_t fFirst = 0;  // the block read when the file is not mapped
    int32_t fHave = 0;
    std::array<TTokensFileRec, MaxPhraseWords> fBlock;
};
