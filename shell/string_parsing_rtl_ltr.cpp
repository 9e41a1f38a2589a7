#include "shell/string_parsing_rtl_ltr.h"

#include "outside/character_kinds.h"
#include "outside/my_string_functions.h"

#include <algorithm>

namespace {

constexpr char16_t ZeroWidthJoiner = 0x200D;
// Positions after the text, so that the walk always closes the last chunk.
constexpr int TrailingPositions = 5;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

TWordChunkList::TWordChunkList(const TExtraFontRec &e, bool is_concordancing, QChar APad_character)
    : fdefault_ColoursAndFont(e), searchword_padding_character(APad_character), concordancing(is_concordancing)
{
}

TWordChunkHolder *TWordChunkList::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items_[size_t(index)].get();
}

void TWordChunkList::Clear() { items_.clear(); }

void TWordChunkList::addChunk(const QString &the_lot, int from, int to, Qt::LayoutDirection direction)
{
    // from and to are 1-based, inclusive; positions past the text are empty.
    const int last = std::min(to, int(the_lot.size()));
    if (from > last)
        return;
    auto holder = std::make_unique<TWordChunkHolder>();
    TWordChunk &chunk = holder->data;
    chunk.start = from;
    chunk.w = the_lot.mid(from - 1, last - from + 1);
    const int index = Count();
    if (concordancing && midpoint_ > 0) {
        const bool holdsStart = !hitStartTaken_ && midpoint_ >= from && midpoint_ <= last;
        const bool holdsEnd = hitEnd_ >= from && hitEnd_ <= last;
        if (holdsStart) {
            hitStartTaken_ = true;
            result_ = index;
            if (pad_) {
                chunk.w.prepend(searchword_padding_character);
                if (holdsEnd)
                    chunk.w.append(searchword_padding_character);
            }
        } else if (holdsEnd && hitStartTaken_ && pad_) {
            chunk.w.append(searchword_padding_character);
        }
    }
    chunk.odd_direction = direction != base_;
    if (chunk.odd_direction)
        has_odd_directions = true;
    chunk.colourAndFont.append(fdefault_ColoursAndFont);
    if (extraFonts_) {
        const int middle = from + (last - from) / 2;
        for (const TExtraFontRec &entry : extraFonts_->Values()) {
            if (entry.start > middle)
                break;
            if (entry.finish < middle)
                continue;
            if (fdefault_ColoursAndFont.replace == 0) {
                chunk.colourAndFont.append(entry);
                break;
            }
            chunk.colourAndFont[0] = entry;
            first_coloured = std::min(first_coloured, index);
            last_coloured = std::max(last_coloured, index);
        }
    }
    if (metrics_)
        chunk.pixel_width = metrics_->horizontalAdvance(chunk.w);
    items_.push_back(std::move(holder));
}

int TWordChunkList::LoadFrom(const QString &the_lot, int midpoint, int hit_characters,
                             const TExtraFontList *fExtraFontList, const QFontMetrics *h, uint32_t TheLCID,
                             Qt::LayoutDirection aBaseDirection, bool pad_SWord)
{
    Q_UNUSED(TheLCID);  // the bidirectional classes are the same in every locale
    Clear();
    result_ = -1;
    last_coloured = -1;
    first_coloured = 0x7FFFFFFF;
    has_odd_directions = false;
    midpoint_ = midpoint;
    hitEnd_ = int(std::min<int64_t>(int64_t(midpoint) + std::max(hit_characters, 1) - 1, INT32_MAX));
    pad_ = pad_SWord;
    hitStartTaken_ = false;
    base_ = aBaseDirection;
    extraFonts_ = fExtraFontList;
    metrics_ = h;

    const int first = FirstCharPosAboveSpace(the_lot);
    if (first < 1)
        return -1;
    const int length = int(the_lot.size());
    QList<uint16_t> classes = StringTypesOf(the_lot, CT_CTYPE2);
    auto classAt = [&](int pos) -> int {
        if (pos < 1 || pos > length || pos > classes.size())
            return -1;
        return classes[pos - 1];
    };
    auto charAt = [&](int pos) -> QChar { return pos >= 1 && pos <= length ? the_lot.at(pos - 1) : QChar(); };

    Qt::LayoutDirection direction = base_;
    int previousClass = -2;  // none yet
    bool tagOpen = false, tagClosed = false, inNumber = false;
    int chunkStart = first;

    auto afterClose = [&]() {
        inNumber = false;
        if (!(tagOpen && !tagClosed)) {
            tagOpen = false;
            tagClosed = false;
        }
    };
    // Closes the chunk that ends just before pos.
    auto cutBefore = [&](int pos, Qt::LayoutDirection d) {
        if (pos > chunkStart) {
            addChunk(the_lot, chunkStart, pos - 1, d);
            afterClose();
        }
        chunkStart = pos;
    };
    // Closes that chunk and makes the character at pos a chunk of its own.
    auto cutAround = [&](int pos, Qt::LayoutDirection d) {
        cutBefore(pos, d);
        addChunk(the_lot, pos, pos, d);
        afterClose();
        chunkStart = pos + 1;
    };

    for (int pos = first; pos <= length + TrailingPositions; ++pos) {
        const QChar c = charAt(pos);
        if (c.unicode() == ZeroWidthJoiner)
            continue;
        const int cls = classAt(pos);
        const Qt::LayoutDirection before = direction;
        switch (cls) {
        case 1:
        case 2:
            direction = cls == 1 ? Qt::LeftToRight : Qt::RightToLeft;
            if (tagClosed || direction != before)
                cutBefore(pos, before);
            break;
        case 3:
        case 6:
            direction = Qt::LeftToRight;
            inNumber = !tagOpen;
            if (tagOpen && (tagClosed || direction != before))
                cutBefore(pos, base_);
            break;
        case 4:
        case 5:
            direction = Qt::LeftToRight;
            if (previousClass != 4 && (tagClosed || direction != before))
                cutBefore(pos, base_);
            break;
        case 7:
        case 8:
        case 9: {
            const bool slashAfterTagStart = cls == 7 && tagOpen && charAt(pos - 1) == QLatin1Char('<');
            const bool insideNumber = inNumber && (c == QLatin1Char(',') || c == QLatin1Char('.')) &&
                                      isDigit(charAt(pos + 1));
            if (!slashAfterTagStart && !insideNumber && previousClass != 7 && previousClass != 8 &&
                previousClass != 9)
                cutAround(pos, direction);
            break;
        }
        case 11: {
            const bool tagStart = c == QLatin1Char('<');
            if (tagStart) {
                if (tagClosed)
                    cutBefore(pos, base_);
                tagOpen = true;
            } else if (c == QLatin1Char('>')) {
                tagClosed = true;
            }
            if (previousClass != 11 && (inNumber || direction != before || base_ == Qt::RightToLeft)) {
                // A "<" starts its chunk rather than standing alone, so that
                // the "/" of a closing tag stays with it.
                if (tagStart)
                    cutBefore(pos, direction);
                else
                    cutAround(pos, direction);
            }
            break;
        }
        default:  // 0, 10 and the positions past the text
            if (previousClass != 0 && previousClass != 10)
                cutAround(pos, direction);
            break;
        }
        previousClass = cls;
    }
    if (chunkStart <= length)
        addChunk(the_lot, chunkStart, length, direction);
    if (result_ < 0 && midpoint > 0 && Count() > 0)
        result_ = Count() - 1;
    return result_;
}

void TWordChunkList::ReverseOddRuns(QList<int> &line) const
{
    auto odd = [&](int i) {
        const TWordChunkHolder *h = Items(line[i]);
        return h && h->data.odd_direction;
    };
    int i = 0;
    while (i < line.size()) {
        if (!odd(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < line.size() && odd(j + 1))
            ++j;
        if (j > i)
            std::reverse(line.begin() + i, line.begin() + j + 1);
        i = j + 1;
    }
}
