/*
 * Reads and writes the mark-up tags of one concordance line, and keeps the working list in which
 * the line's words and tags are put in text order. The two stored record types write and read
 * their fields one by one in the same order, so a change to either side needs the same change to
 * the other. ReadFromStream and SaveToStream build on those records. Adding an item to the merged
 * list, or changing its string_position, does not reorder it, so SortEm has to run afterwards.
 */
#include "corpus/conc_tag_positions.h"

#include <algorithm>
#include <cstdlib>

void TTagPositionRec::SaveTo(TBinaryWriter &w) const
{
    w.i16(used_length);
    w.i16(tag_position);
    w.i32(tag_colours[0]);
    w.i32(tag_colours[1]);
    w.i16(tag_number);
    // The pad brings the record to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes, the Size by which
    // ReadFromStream works out how much it needs.
    w.raw(pad.data(), qint64(pad.size()));
}

void TTagPositionRec::LoadFrom(TBinaryReader &r)
{
    used_length = r.i16();
    tag_position = r.i16();
    tag_colours[0] = r.i32();
    tag_colours[1] = r.i32();
    tag_number = r.i16();
    for (uint8_t &b : pad)
        b = r.u8();
}

void TTagPositionsExtraRec::SaveTo(TBinaryWriter &w) const
{
    w.i32(version);
    w.i32(centre_sw_position);
    w.boolean(search_word_started_with_Tag);
    w.raw(pad.data(), qint64(pad.size()));
    w.raw(spare.data(), qint64(spare.size()));
}

void TTagPositionsExtraRec::LoadFrom(TBinaryReader &r)
{
    version = r.i32();
    centre_sw_position = r.i32();
    search_word_started_with_Tag = r.boolean();
    for (uint8_t &b : pad)
        b = r.u8();
    for (uint8_t &b : spare)
        b = r.u8();
}

// ---------------------------------------------------------------------------

void TTagPositionsList::Clear()
{
    // Version goes back to 0, so a later read without an extra record works out the search word's
    // tag flag afresh.
    extrainfo = TTagPositionsExtraRec();
    items_.clear();
}

TTagPositionRec TTagPositionsList::GetTagPosition(int i) const
{
    if (i >= 0 && i < Count())
        return items_[size_t(i)].data;
    TTagPositionRec none;
    none.tag_number = NoTagNumber;
    return none;
}

void TTagPositionsList::SetToZeroLength(int index)
{
    // The record stays in the list, so the indexes of the other tags do not shift.
    if (index >= 0 && index < Count())
        items_[size_t(index)].data.used_length = 0;
}

void TTagPositionsList::ChangeColoursTo(const std::vector<TextTagRec> &new_Arr)
{
    for (TTagPositionHolder &holder : items_) {
        const int number = holder.data.tag_number;
        // Number 0 has to be turned away here: number - 1 would become a huge size_t index.
        if (number < 1 || size_t(number) > new_Arr.size())
            continue;
        const TStoredTagRec &tag = new_Arr[size_t(number - 1)].FromSwapFile;
        holder.data.tag_colours = {tag.foreground_colour, tag.background_colour};
    }
}

bool TTagPositionsList::ReadFromStream(int32_t n, TBinaryReader &r)
{
    // INT32_MIN has no positive counterpart in 32 bits, so std::abs below would be undefined for
    // it.
    if (n == INT32_MIN)
        return false;
    const int32_t records = std::abs(n);
    // Widened before multiplying, as a large count times 16 overflows 32 bits. For n = -3 this is
    // 3 * 16 + 64 = 112 bytes.
    const qint64 bytes = qint64(records) * TTagPositionRec::Size + (n < 0 ? TTagPositionsExtraRec::Size : 0);
    // Checked before extrainfo or the list is touched, so a refusal here leaves both as they were.
    if (!r.need(bytes))
        return false;
    if (n < 0)
        extrainfo.LoadFrom(r);
    items_.reserve(items_.size() + size_t(records));
    for (int32_t i = 0; i < records; ++i) {
        TTagPositionRec rec;
        rec.LoadFrom(r);
        // With a positive n, version and centre_sw_position are whatever extrainfo held before the
        // call, so the centre must be set by then. The flag is only raised here, not lowered.
        if (extrainfo.version == 0 && rec.tag_position == extrainfo.centre_sw_position)
            extrainfo.search_word_started_with_Tag = true;
        Add(rec);
    }
    return r.ok();
}

bool TTagPositionsList::ReadFromStream(int32_t n, QIODevice &Stream)
{
    TBinaryReader r(Stream);
    return ReadFromStream(n, r);
}

bool TTagPositionsList::SaveToStream(TBinaryWriter &w)
{
    // From version 1 on, reading back takes the stored flag instead of deriving it from the tag
    // positions. The count is not written here: the caller has to put it ahead of the list.
    extrainfo.version = std::max(extrainfo.version, 1);
    extrainfo.SaveTo(w);
    for (const TTagPositionHolder &holder : items_)
        holder.data.SaveTo(w);
    return w.ok();
}

bool TTagPositionsList::SaveToStream(QIODevice &Stream)
{
    TBinaryWriter w(Stream);
    return SaveToStream(w);
}

// ---------------------------------------------------------------------------

TSortAndTagMergedRec TSortAndTagMergedList::GetMerged(int i) const
{
    return i >= 0 && i < Count() ? items_[size_t(i)].data : TSortAndTagMergedRec();
}

void TSortAndTagMergedList::PutMerged(int i, const TSortAndTagMergedRec &rec)
{
    if (i >= 0 && i < Count())
        items_[size_t(i)].data = rec;
}

void TSortAndTagMergedList::SetStringPosition(int i, int32_t p)
{
    if (i >= 0 && i < Count())
        items_[size_t(i)].data.string_position = p;
}

void TSortAndTagMergedList::SetWordsLength(int i, int32_t n)
{
    if (i >= 0 && i < Count())
        items_[size_t(i)].data.words_length = n;
}

int TSortAndTagMergedList::IndexOfNonTagCentreSpan() const
{
    // First means first in the list's present order, which is text order only once sorted.
    for (int i = 0; i < Count(); ++i) {
        const TSortAndTagMergedRec &d = items_[size_t(i)].data;
        if (d.span_lugar == SearchWordSpan && !d.isATag)
            return i;
    }
    return -1;
}

void TSortAndTagMergedList::SortEm()
{
    // Indexes found before the sort may name other elements after it.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TSortAndTagMergedHolder &a, const TSortAndTagMergedHolder &b) {
                         return a.data.string_position < b.data.string_position;
                     });
}

TExtraFontCategory TagKindToFontCategory(int kind, TExtraFontCategory Default)
{
    // The categories of unique, opening and closing tags in the list's
    // extra fonts.
    constexpr TExtraFontCategory UniqueTagCategory = 4;
    constexpr TExtraFontCategory OnTagCategory = 5;
    constexpr TExtraFontCategory OffTagCategory = 6;
    switch (kind) {
    case unique_tag: return UniqueTagCategory;
    case on_tag: return OnTagCategory;
    case off_tag: return OffTagCategory;
    default: return Default;
    }
}
