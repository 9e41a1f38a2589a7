/*
 * Serves short runs of consecutive token records, from a private map made once in the constructor
 * or, where none could be made, from a block that Read refills as its caller moves on. The stream
 * is held by reference, so it must outlive the reader, whose destructor still unmaps through it.
 */
#include "corpus/token_record_reader.h"

#include <algorithm>

TTokenRecordReader::TTokenRecordReader(TTokenFileStream &stream, int32_t records)
    : fStream(stream), fRecords(std::max(0, std::min(records, stream.RecordCount())))
{
    // The size is taken after the stream's buffer went to the file, so every
    // record counted is in what is mapped.
    const qint64 bytes = qint64(fRecords) * TTokensFileRec::Size;
    if (fRecords > 0 && stream.isOpen() && stream.size() >= IndexBodyStart + bytes) {
        fMapStart = stream.map(0, IndexBodyStart + bytes, QFileDevice::MapPrivateOption);
        if (fMapStart)
            fMapped = fMapStart + IndexBodyStart;
    }
}

TTokenRecordReader::~TTokenRecordReader()
{
    if (fMapStart)
        fStream.unmap(fMapStart);
}

bool TTokenRecordReader::Read(int32_t index, int32_t count, TTokensFileRec *into)
{
    if (count < 1 || count > MaxPhraseWords || index < 0 || int64_t(index) + count > fRecords)
        return false;
    if (fMapped) {
        const char *at = reinterpret_cast<const char *>(fMapped) + qint64(index) * TTokensFileRec::Size;
        for (int32_t i = 0; i < count; ++i)
            into[i] = TTokensFileRec::FromBytes(at + qint64(i) * TTokensFileRec::Size);
        return true;
    }
    // With records 100 to 107 held, a read of 3 from 106 needs 108 too and so refills the block
    // from 106. The sums are in 64 bits so that they cannot overflow.
    if (index < fFirst || int64_t(index) + count > int64_t(fFirst) + fHave) {
        const int32_t want = std::min<int32_t>(MaxPhraseWords, fRecords - index);
        if (!fStream.ReadSeveralTextOrderRecs(index, want, fBlock)) {
            fHave = 0;
            return false;
        }
        fFirst = index;
        fHave = want;
    }
    std::copy_n(fBlock.begin() + (index - fFirst), count, into);
    return true;
}
