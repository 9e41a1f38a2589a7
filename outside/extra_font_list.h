#pragma once
// The extra fonts of parts of a text: each item colours one range of
// characters of a row (a search word, a tagged stretch) with its own text and
// background colours and typeface bits. Items are kept in order of their
// start position.

#include "outside/rtl_graphics.h"
#include "outside/rtl_exceptions.h"

#include <QIODevice>
#include <QList>

#include <algorithm>
#include <cstdint>

struct TExtraFontRec {
    int32_t start = 0;  // first character of the range
    int32_t finish = 0;  // last character of the range
    TColor text_colour = 0;
    TColor highlighted_text_colour = 0;
    TColor background_colour = 0;
    TColor highlighted_background_colour = 0;
    uint8_t typeface = 0;  // 2 bold, 4 italic, 8 underlined, 16 struck out
    uint8_t marking = 0;
    uint8_t replace = 0;
    bool operator==(const TExtraFontRec &) const = default;
};

class TExtraFontList {
public:
    int Count() const { return int(items_.size()); }
    bool IsEmpty() const { return items_.isEmpty(); }
    const TExtraFontRec &Items(int index) const
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
        return items_[index];
    }
    // Inserts after every item that starts at or before rec.start, so items
    // with the same start keep the order they were added in.
    int Add(const TExtraFontRec &rec)
    {
        const auto at = std::upper_bound(items_.begin(), items_.end(), rec.start,
                                         [](int32_t start, const TExtraFontRec &item) { return start < item.start; });
        const int index = int(at - items_.begin());
        items_.insert(index, rec);
        return index;
    }
    void Delete(int index)
    {
        if (index < 0 || index >= Count())
            throw EListError(index);
        items_.removeAt(index);
    }
    void Clear() { items_.clear(); }
    const QList<TExtraFontRec> &Values() const { return items_; }

    // The extra-font block of saved lists: int32 count, then per item
    // 28 bytes: start, finish and the four colours as int32, then the
    // typeface, marking and replace bytes and one zero byte. versionNumber
    // is the saving list's data-format version; every version so far has
    // this form. The reader refuses a negative count or one the stream
    // cannot hold, and replaces the items only when the whole block came.
    bool XSaveToStream(QIODevice &stream, int32_t versionNumber) const;
    bool XReadFromStream(QIODevice &stream, int32_t versionNumber);

private:
    QList<TExtraFontRec> items_;
};
