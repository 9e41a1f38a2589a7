/*
 * Turns two settings records into flat byte strings and back. ToBytes hands a field walk to one
 * shared helper that supplies the buffer and writer, while FromBytes sets up its own reader and
 * fills the fields in the same order. No field carries a tag, so position alone identifies it, and
 * the two field lists of a record must stay in step.
 */
#include "tokvault_records.h"

#include "binary_stream.h"

#include <QBuffer>

namespace {

template <class Rec, class Walk>
QByteArray Write(const Rec &record, Walk walk)
{
    // Declared before the buffer, which keeps a pointer to it and must be destroyed first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TBinaryWriter out(buffer);
    walk(out, record);
    return bytes;
}

}  // namespace

QByteArray TRulerAndPlotColoursRec::ToBytes() const
{
    return Write(*this, [](TBinaryWriter &out, const TRulerAndPlotColoursRec &r) {
        for (int32_t v : {r.mark_colour, r.coincidence_colour, r.ruler_colour, r.frame_colour, r.ruler_divisions})
            out.i32(v);
    });
}

bool TRulerAndPlotColoursRec::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != Size)
        return false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TBinaryReader in(buffer);
    // The order fixes the offsets: mark_colour at 0, coincidence_colour at 4, and so on to
    // ruler_divisions at 16.
    for (int32_t *field : {&mark_colour, &coincidence_colour, &ruler_colour, &frame_colour, &ruler_divisions})
        *field = in.i32();
    return in.ok();
}

QByteArray TCollocateScriptSettingsRec::ToBytes() const
{
    return Write(*this, [](TBinaryWriter &out, const TCollocateScriptSettingsRec &r) {
        for (int32_t v : {r.max_word_length, r.min_word_length, r.max_frequency, r.min_frequency, r.max_texts,
                          r.min_texts, r.max_collocate_frequency, r.min_collocate_frequency, r.max_collocates,
                          r.min_collocates})
            out.i32(v);
        out.raw(r.reserved_40.data(), qint64(r.reserved_40.size()));
    });
}

bool TCollocateScriptSettingsRec::FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != Size)
        return false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TBinaryReader in(buffer);
    for (int32_t *field : {&max_word_length, &min_word_length, &max_frequency, &min_frequency, &max_texts,
                           &min_texts, &max_collocate_frequency, &min_collocate_frequency, &max_collocates,
                           &min_collocates})
        *field = in.i32();
    // The ten fields take 40 bytes, so this is bytes 40 to 83; holding them lets a record be
    // written back unaltered.
    const QByteArray rest = in.bytes(qint64(reserved_40.size()));
    std::copy(rest.begin(), rest.end(), reserved_40.begin());
    return in.ok();
}
