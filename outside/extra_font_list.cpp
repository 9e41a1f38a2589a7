/*
 * Writes and reads the list as one block of a count and fixed-size items, both methods taking the
 * fields in the same order, which has to change in both and in StoredItemBytes together.
 */
#include "outside/extra_font_list.h"

#include "outside/binary_stream.h"

namespace {

constexpr qint64 StoredItemBytes = 28;

}  // namespace

bool TExtraFontList::XSaveToStream(QIODevice &stream, int32_t) const
{
    TBinaryWriter w(stream);
    w.i32(int32_t(items_.size()));
    for (const TExtraFontRec &item : items_) {
        w.i32(item.start);
        w.i32(item.finish);
        w.i32(item.text_colour);
        w.i32(item.highlighted_text_colour);
        w.i32(item.background_colour);
        w.i32(item.highlighted_background_colour);
        w.u8(item.typeface);
        w.u8(item.marking);
        w.u8(item.replace);
        w.u8(0);
    }
    return w.ok();
}

bool TExtraFontList::XReadFromStream(QIODevice &stream, int32_t)
{
    TBinaryReader r(stream);
    const int32_t count = r.i32();
    // Checked before reserve, so that a damaged count cannot claim memory for items the stream
    // does not hold; the product needs 64 bits because a large count times 28 overflows int32.
    if (!r.ok() || count < 0 || !r.need(qint64(count) * StoredItemBytes))
        return false;
    QList<TExtraFontRec> read;
    read.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        TExtraFontRec item;
        item.start = r.i32();
        item.finish = r.i32();
        item.text_colour = r.i32();
        item.highlighted_text_colour = r.i32();
        item.background_colour = r.i32();
        item.highlighted_background_colour = r.i32();
        item.typeface = r.u8();
        item.marking = r.u8();
        item.replace = r.u8();
        // Skips the padding byte; left unread, it would become the first byte of the next item's
        // start.
        r.u8();
        read.append(item);
    }
    if (!r.ok())
        return false;
    items_ = std::move(read);
    return true;
}
