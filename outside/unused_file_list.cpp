/*
 * Writes and reads a list of date and word-count records as a count followed by the items; the
 * QIODevice overloads wrap the device and pass on to the ones that do the work.
 */
#include "outside/unused_file_list.h"

bool TUnusedFileList::SaveToStream(TBinaryWriter &w) const
{
    w.i32(int32_t(items_.size()));
    for (const TUnusedFileRec &rec : items_) {
        w.f64(rec.julian_date);
        w.i32(rec.words);
    }
    return w.ok();
}

bool TUnusedFileList::SaveToStream(QIODevice &Stream) const
{
    TBinaryWriter w(Stream);
    return SaveToStream(w);
}

bool TUnusedFileList::ReadFromStream(TBinaryReader &r)
{
    const int32_t count = r.i32();
    // The product is taken in 64 bits: a count of 400000000 asks for 4800000000 bytes, more than
    // 32 bits hold.
    if (!r.ok() || count < 0 || !r.need(qint64(count) * TUnusedFileRec::Size))
        return false;
    QList<TUnusedFileRec> read;
    read.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        TUnusedFileRec rec;
        rec.julian_date = r.f64();
        rec.words = r.i32();
        read.append(rec);
    }
    if (!r.ok())
        return false;
    items_ = read;
    return true;
}

bool TUnusedFileList::ReadFromStream(QIODevice &Stream)
{
    TBinaryReader r(Stream);
    return ReadFromStream(r);
}
