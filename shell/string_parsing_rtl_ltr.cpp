/*
 * Cuts a line of text into chunks by writing direction, blanks, separators and tags, ready for
 * measuring and drawing. LoadFrom resets the list's state and drives a TChunkWalk over the
 * positions; Step picks a handler by character class, and the handlers close chunks through
 * cutBefore and cutAround. Both end in addChunk, which pads the search word, sets colours,
 * measures and stores the chunk. The walk reads the base direction from the list, so LoadFrom has
 * to set it before building the walk. ReverseOddRuns later reorders a line of chunk indexes.
 */
#include "shell/string_parsing_rtl_ltr.h"

#include "outside/character_kinds.h"
#include "outside/my_string_functions.h"

#include <algorithm>
#include <initializer_list>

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

// The list keeps ownership: the pointer is good until Clear or the next LoadFrom, and an index out
// of range gives null.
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
    // Happens for the positions after the text: with 10 characters, a chunk from 11 to 11 has last
    // = 10 and is dropped.
    if (from > last)
        return;
    auto holder = std::make_unique<TWordChunkHolder>();
    TWordChunk &chunk = holder->data;
    chunk.start = from;
    chunk.w = the_lot.mid(from - 1, last - from + 1);
    const int index = Count();
    // The hit may span several chunks. With midpoint 5 and hitEnd_ 8, chunks 1-6 and 7-8 get the
    // padding before the first and after the second; a single chunk 5-8 gets both. Only the first
    // chunk holding the midpoint becomes the result.
    if (concordancing && midpoint_ > 0) {
        const bool holdsStart = !hitStartTaken_ && midpoint_ >= from && midpoint_ <= last;
        const bool holdsEnd = hitEnd_ >= from && hitEnd_ <= last;
        if (holdsStart) {
            hitStartTaken_ = true;
            result_ = index;
            if (pad_) {
                // Padding changes w but not start, so w can be longer than the stretch of text it
                // came from.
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
        // The middle character decides the colour of the whole chunk: from 4 to 9 gives 4 + 5 / 2
        // = 6. The break at the first entry starting beyond it counts on entries being in order of
        // start.
        const int middle = from + (last - from) / 2;
        for (const TExtraFontRec &entry : extraFonts_->Values()) {
            if (entry.start > middle)
                break;
            if (entry.finish < middle)
                continue;
            // With replace 0 the first matching entry is added behind the default and the search
            // ends. Otherwise each match overwrites the default, so the last one wins, and the
            // chunk counts towards the coloured range.
            if (fdefault_ColoursAndFont.replace == 0) {
                chunk.colourAndFont.append(entry);
                break;
            }
            chunk.colourAndFont[0] = entry;
            first_coloured = std::min(first_coloured, index);
            last_coloured = std::max(last_coloured, index);
        }
    }
    // Measured after padding so that the width includes it; without metrics the width is left
    // untouched.
    if (metrics_)
        chunk.pixel_width = metrics_->horizontalAdvance(chunk.w);
    items_.push_back(std::move(holder));
}

// The walk of LoadFrom over one line: where the chunk being read began, the
// direction read so far, the class of the character before, and whether a
// tag or a number is open. Positions are 1-based.
class TWordChunkList::TChunkWalk {
public:
    TChunkWalk(TWordChunkList &list, const QString &text, int first)
        : list_(list), text_(text), length_(int(text.size())), classes_(StringTypesOf(text, CT_CTYPE2)),
          direction_(list.base_), chunkStart_(first)
    {
    }

    // Reads the character at pos (the positions past the text close the
    // last chunk).
    void Step(int pos);
    // Adds the chunk still open at the end of the text.
    void Finish()
    {
        if (chunkStart_ <= length_)
            list_.addChunk(text_, chunkStart_, length_, direction_);
    }

private:
    int classAt(int pos) const
    {
        // Outside the text the class is -1, which equals neither a blank nor C2_NOTAPPLICABLE, so
        // Step can tell the end from a space.
        if (pos < 1 || pos > length_ || pos > classes_.size())
            return -1;
        return classes_[pos - 1];
    }
    // Gives a null character outside the text, so looking one place ahead or back needs no test at
    // either end.
    QChar charAt(int pos) const { return pos >= 1 && pos <= length_ ? text_.at(pos - 1) : QChar(); }
    bool previousWasOneOf(std::initializer_list<int> classes) const
    {
        return std::find(classes.begin(), classes.end(), previousClass_) != classes.end();
    }

    void afterClose();
    // Closes the chunk that ends just before pos.
    void cutBefore(int pos, Qt::LayoutDirection d);
    // Closes that chunk and makes the character at pos a chunk of its own.
    void cutAround(int pos, Qt::LayoutDirection d);

    // The steps of each kind of character, given the direction before it.
    void stepStrong(int cls, int pos, Qt::LayoutDirection before);
    void stepNumber(Qt::LayoutDirection before, int pos);
    void stepNumberSeparator(Qt::LayoutDirection before, int pos);
    void stepSeparator(int cls, int pos, QChar c);
    void stepNeutral(int pos, QChar c, Qt::LayoutDirection before);

    TWordChunkList &list_;
    const QString &text_;
    const int length_;
    const QList<uint16_t> classes_;
    Qt::LayoutDirection direction_;
    int previousClass_ = -2;  // none yet
    bool tagOpen_ = false;
    bool tagClosed_ = false;
    bool inNumber_ = false;
    int chunkStart_;
};

void TWordChunkList::TChunkWalk::afterClose()
{
    inNumber_ = false;
    // A tag that has no ">" yet stays open across the cut, so its later pieces are still read as
    // part of it; in other cases both flags are cleared.
    if (!(tagOpen_ && !tagClosed_)) {
        tagOpen_ = false;
        tagClosed_ = false;
    }
}

void TWordChunkList::TChunkWalk::cutBefore(int pos, Qt::LayoutDirection d)
{
    // When nothing lies before pos no chunk is added and the flags stay as they are.
    if (pos > chunkStart_) {
        list_.addChunk(text_, chunkStart_, pos - 1, d);
        afterClose();
    }
    chunkStart_ = pos;
}

void TWordChunkList::TChunkWalk::cutAround(int pos, Qt::LayoutDirection d)
{
    cutBefore(pos, d);
    // The character gets the same direction as the chunk before it, and the next chunk starts
    // right after it.
    list_.addChunk(text_, pos, pos, d);
    afterClose();
    chunkStart_ = pos + 1;
}

void TWordChunkList::TChunkWalk::Step(int pos)
{
    const QChar c = charAt(pos);
    // The joiner returns before previousClass_ is updated, so it stays in its chunk and the next
    // character is judged by the one before the joiner.
    if (c.unicode() == ZeroWidthJoiner)
        return;
    const int cls = classAt(pos);
    const Qt::LayoutDirection before = direction_;
    switch (cls) {
    case C2_LEFTTORIGHT:
    case C2_RIGHTTOLEFT: stepStrong(cls, pos, before); break;
    case C2_EUROPENUMBER:
    case C2_ARABICNUMBER: stepNumber(before, pos); break;
    case C2_EUROPESEPARATOR:
    case C2_EUROPETERMINATOR: stepNumberSeparator(before, pos); break;
    case C2_COMMONSEPARATOR:
    case C2_BLOCKSEPARATOR:
    case C2_SEGMENTSEPARATOR: stepSeparator(cls, pos, c); break;
    case C2_OTHERNEUTRAL: stepNeutral(pos, c, before); break;
    default:  // no class, blanks and the positions past the text
        // Only the first blank of a run is cut out. In a left-to-right base "a  b", with two
        // spaces, gives "a", " " and " b". If the text ends in a blank, the first position after
        // it does not cut either, but the second does.
        if (!previousWasOneOf({C2_NOTAPPLICABLE, C2_WHITESPACE}))
            cutAround(pos, direction_);
        break;
    }
    previousClass_ = cls;
}

void TWordChunkList::TChunkWalk::stepStrong(int cls, int pos, Qt::LayoutDirection before)
{
    direction_ = cls == C2_LEFTTORIGHT ? Qt::LeftToRight : Qt::RightToLeft;
    // The closed chunk takes the direction from before this letter: three Latin letters and then a
    // Hebrew one close 1-3 as left to right. A finished tag is cut off as well, so "<b>x" gives
    // "<b>" and then "x".
    if (tagClosed_ || direction_ != before)
        cutBefore(pos, before);
}

void TWordChunkList::TChunkWalk::stepNumber(Qt::LayoutDirection before, int pos)
{
    direction_ = Qt::LeftToRight;
    // Digits inside a tag do not open a number, so stepSeparator will not keep a "," or "." there
    // as part of one.
    inNumber_ = !tagOpen_;
    if (tagOpen_ && (tagClosed_ || direction_ != before))
        cutBefore(pos, list_.base_);
}

void TWordChunkList::TChunkWalk::stepNumberSeparator(Qt::LayoutDirection before, int pos)
{
    direction_ = Qt::LeftToRight;
    // After another separator of this class no new cut is made, so a run of them stays together.
    if (previousClass_ != C2_EUROPESEPARATOR && (tagClosed_ || direction_ != before))
        cutBefore(pos, list_.base_);
}

void TWordChunkList::TChunkWalk::stepSeparator(int cls, int pos, QChar c)
{
    // The "/" of a closing tag and the "," or "." inside a number stay in
    // their chunk.
    const bool slashAfterTagStart = cls == C2_COMMONSEPARATOR && tagOpen_ && charAt(pos - 1) == QLatin1Char('<');
    // In "1,234" the comma stays because a digit follows; in "12, 34" it is cut out. At the end of
    // the text charAt gives a null character, so a final "." is cut out too.
    const bool insideNumber =
        inNumber_ && (c == QLatin1Char(',') || c == QLatin1Char('.')) && isDigit(charAt(pos + 1));
    if (!slashAfterTagStart && !insideNumber &&
        !previousWasOneOf({C2_COMMONSEPARATOR, C2_BLOCKSEPARATOR, C2_SEGMENTSEPARATOR}))
        cutAround(pos, direction_);
}

void TWordChunkList::TChunkWalk::stepNeutral(int pos, QChar c, Qt::LayoutDirection before)
{
    const bool tagStart = c == QLatin1Char('<');
    if (tagStart) {
        // The finished tag is closed before tagOpen_ is set, because afterClose would otherwise
        // clear the flag for the tag starting here.
        if (tagClosed_)
            cutBefore(pos, list_.base_);
        tagOpen_ = true;
    } else if (c == QLatin1Char('>')) {
        tagClosed_ = true;
    }
    // In a left-to-right base such a character stays with its word unless a number is open; in a
    // right-to-left base the first of a run is cut.
    if (previousClass_ != C2_OTHERNEUTRAL && (inNumber_ || direction_ != before || list_.base_ == Qt::RightToLeft)) {
        // A "<" starts its chunk rather than standing alone, so that the "/"
        // of a closing tag stays with it.
        if (tagStart)
            cutBefore(pos, direction_);
        else
            cutAround(pos, direction_);
    }
}

int TWordChunkList::LoadFrom(const QString &the_lot, int midpoint, int hit_characters,
                             const TExtraFontList *fExtraFontList, const QFontMetrics *h, uint32_t TheLCID,
                             Qt::LayoutDirection aBaseDirection, bool pad_SWord)
{
    Q_UNUSED(TheLCID);  // the bidirectional classes are the same in every locale
    Clear();
    result_ = -1;
    // Start values for the min and max in addChunk; when nothing gets coloured, first_coloured
    // stays above last_coloured.
    last_coloured = -1;
    first_coloured = 0x7FFFFFFF;
    has_odd_directions = false;
    midpoint_ = midpoint;
    // The hit's last position, inclusive: midpoint 5 with 4 characters gives 8, and a length of 0
    // counts as 1 and gives 5. The sum is done in 64 bits and capped so that it cannot overflow.
    hitEnd_ = int(std::min<int64_t>(int64_t(midpoint) + std::max(hit_characters, 1) - 1, INT32_MAX));
    pad_ = pad_SWord;
    hitStartTaken_ = false;
    base_ = aBaseDirection;
    // The fonts and the metrics are borrowed, not owned, and either may be null; addChunk tests
    // both.
    extraFonts_ = fExtraFontList;
    metrics_ = h;

    // Positions before first belong to no chunk. Without such a character the list stays empty and
    // the answer is -1.
    const int first = FirstCharPosAboveSpace(the_lot);
    if (first < 1)
        return -1;
    TChunkWalk walk(*this, the_lot, first);
    for (int pos = first; pos <= int(the_lot.size()) + TrailingPositions; ++pos)
        walk.Step(pos);
    walk.Finish();
    // A wanted hit that no chunk claimed, for instance when not concordancing, falls back to the
    // last chunk.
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
        // The run is i to j inclusive and std::reverse takes an exclusive end, hence j + 1; a run
        // of one needs no turning.
        if (j > i)
            std::reverse(line.begin() + i, line.begin() + j + 1);
        i = j + 1;
    }
}
