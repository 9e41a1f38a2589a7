#pragma once
// Stored stretches of a fixed record: some rows of the concordance's lists
// save only parts of their record, each part at its own offsets.

#include "outside/binary_stream.h"
#include "outside/mdef.h"

#include <QByteArray>

// Writes record bytes from .. from + length - 1.
template <class Rec>
bool SaveRecordStretch(TBinaryWriter &w, const Rec &rec, int from, int length)
{
    const QByteArray all = rec.ToBytes();
    if (all.size() != Rec::Size || from < 0 || length < 0 || from + length > Rec::Size)
        return false;
    w.bytes(all.mid(from, length));
    return w.ok();
}

// Reads those bytes into the record, the rest of it unchanged; false (the
// record unchanged) when fewer are left.
template <class Rec>
bool LoadRecordStretch(TBinaryReader &r, Rec &rec, int from, int length)
{
    if (from < 0 || length < 0 || from + length > Rec::Size || !r.need(length))
        return false;
    const QByteArray part = r.bytes(length);
    if (!r.ok())
        return false;
    QByteArray all = rec.ToBytes();
    if (all.size() != Rec::Size)
        return false;
    all.replace(from, length, part);
    return rec.FromBytes(all);
}

// An int32 count followed by that many elements of elementBytes each: the
// count, or -1 (the reader failed) when it is negative or more than the
// stream holds.
inline int32_t ReadBoundedCount(TBinaryReader &r, int elementBytes)
{
    const int32_t n = r.i32();
    if (!r.ok() || n < 0 || (elementBytes > 0 && qint64(n) * elementBytes > r.left())) {
        r.fail();
        return -1;
    }
    return n;
}
