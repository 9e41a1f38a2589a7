// The grid's cells of a concordance and the shown text of one line.
//
// Positions here are 1-based character positions in the text being built
// and are kept as int32: a line read from a damaged or merged document may
// carry numbers that do not fit its text, so every position is clipped to
// the text before it is used and nothing outside the line is touched.

#include "corpus/concordance_display.h"

#include "corpus/conc_sorts.h"
#include "corpus/concordance_document.h"
#include "outside/rtl_formatting.h"
#include "outside/tokvault.h"
#include "outside/word_finder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Tag numbers the hiding sets name: undefined tags and the kept ignored-tag
// characters, then the sentence, paragraph, heading and section marks.
constexpr int32_t UndefinedTagNumber = 0;
// Shares the hiding bit of the undefined tags in TagIsShown, but placeTags and cutHiddenTags give
// it rules of its own next to the search word.
constexpr int32_t EmptyTagNumber = 1024;
// first and last are both inside the range; bit is the one in tag_hiding_set that hides the range
// when it is set.
struct THidingRange {
    int32_t first;
    int32_t last;
    uint8_t bit;
};
// A tag number that falls in none of these ranges is ruled by DisplayHideTagFileTags instead, see
// TagIsShown.
constexpr std::array<THidingRange, 4> HidingRanges{{
    {2062, 2063, 0x02},  // sentences
    {2064, 2065, 0x04},  // paragraphs
    {2066, 2067, 0x08},  // headings
    {2068, 2069, 0x10},  // sections
}};

// Font categories of the merged items; the sort levels take 4 to 6.
enum TDisplayCategory : TExtraFontCategory {
    // Items of this category stay in the merged list but are never drawn: makeDisplayFormats
    // passes over them.
    PlainCategory = 0,
    ContextWordCategory = 1,
    HighlightCategory = 2,
    SearchWordCategory = 3,
};

// The colour each category is drawn in (Windows colour values, low byte red).
TColor CategoryColour(TExtraFontCategory category)
{
    // The blue part is the high byte, so 0x800000 is a dark blue and 0x0000FF a full red.
    switch (category) {
    case ContextWordCategory: return 0x008000;  // green
    case HighlightCategory: return 0xFF00FF;    // magenta
    case SearchWordCategory: return 0x800000;   // navy
    case 4: return 0x0000FF;                    // red: first sort level
    case 5: return 0xFF0000;                    // blue: second
    case 6: return 0x008080;                    // olive: third
    default: return 0;
    }
}

// The grid's alignment of a concordance line's cell.
constexpr uint8_t ConcordanceLineAlignment = 6;

// An item's span when it is attached to no word.
constexpr TConcordance_span_type NoSpan = 255;
// The widest gap blanking puts after a search word.
constexpr int32_t WidestBlankingGap = 1024;

// Default settings for a list that belongs to no document. The object is static because callers
// keep a reference to it while a line is built.
const TConcSettingsRec32 &NoDocumentSettings()
{
    static const TConcSettingsRec32 settings;
    return settings;
}

// A stretch of text_. Code tests length > 0 to see whether there is a word at all, so a
// default-made place counts as absent.
struct TWordPlace {
    int32_t start = 0;  // 1-based; 0 no word
    int32_t length = 0;
};

// One coloured or tagged stretch on its way through the build. Only rec is handed on to the list;
// the colours, and whether the tag was cut out or attached to a word, matter just while the line
// is built.
struct TDisplayItem {
    TSortAndTagMergedRec rec;
    TForeBackColoursArray colours{};
    bool cut = false;
    bool attached = false;
};

// The units of the word from 1-based position `from` on, by the word rule
// the word lists follow: the marks of a letter stay with it, a pair of
// surrogates is read as its character.
int32_t RunOfWordCharacters(const QString &text, int32_t from)
{
    if (from < 1 || from > text.size())
        return 0;
    const qsizetype begin = qsizetype(from) - 1;
    qsizetype i = begin;
    while (i < text.size()) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        // A high surrogate at the very end of the text, or one without its partner, is judged as a
        // single unit.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        if (!ContinuesAWordAsCharacter(c))
            break;
        i += units;
    }
    // The result counts UTF-16 units, not characters, so it can be added to positions in the text
    // as it is.
    return int32_t(i - begin);
}

// Drops everything from a "<" to the next ">": "a<b>c" gives "ac". A ">" outside a tag is kept,
// while a "<" that is never closed takes the rest of the word with it.
QString StrippedOfMarkup(const QString &word)
{
    QString out;
    bool inTag = false;
    for (QChar c : word) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>') && inTag)
            inTag = false;
        else if (!inTag)
            out.append(c);
    }
    return out;
}

// The building of one line's text, step by step.
class TLineBuilder {
public:
    // d_ is the list's own copy of the line's data, which BuildLineText fills beforehand. Writing
    // the new midpoint and flags there leaves the stored line as it was, so the same line can be
    // built again.
    TLineBuilder(TConcordanceList &list, TConcordanceEntry &line, const TConcSettingsRec32 &settings)
        : list_(list), line_(line), d_(list.last_ConcordEntryRec), settings_(settings)
    {
    }

    QString Build();

private:
    void blankSearchWord();
    void placeWords();
    void mergeItems();
    void placeTags();
    void cutHiddenTags();
    void cutOut(size_t index);
    void makeDisplayFormats();
    void cutToSentence();
    void keepTagStringOnly();
    bool sentenceMarkAt(int32_t index, int32_t &stop) const;
    bool shownTagStartsAt(int32_t position) const;
    void addWordItem(TConcordance_span_type span, TExtraFontCategory category, const TWordPlace &place);
    // Tests against the text as it is at the moment of the call; text_ grows with blanking and
    // shrinks with cutting, so a result must not be kept across those steps.
    bool validPlace(const TWordPlace &p) const
    {
        return p.length > 0 && p.start >= 1 && p.start <= text_.size();
    }
    TWordPlace clipped(int64_t start, int64_t length) const;

    TConcordanceList &list_;
    TConcordanceEntry &line_;
    TConcordEntryRec &d_;
    const TConcSettingsRec32 &settings_;
    QString text_;
    // 1-based, and may be one past the end of the text, in which case swLength_ is 0.
    int32_t swStart_ = 1;
    int32_t swLength_ = 0;
    // Length of the text without its trailing blanks and control characters; mergeItems takes no
    // tag that starts beyond it.
    int32_t meaningfulLength_ = 0;
    // Blanking's gap: the position it was put at and its width.
    int32_t gapAt_ = 0;
    // 0 means that no gap was inserted and that no position needs shifting.
    int32_t gapWidth_ = 0;
    // Places by span number. The last element, at HighestSpan, is never filled by placeWords and
    // so stays without a word.
    std::array<TWordPlace, HighestSpan + 1> spans_{};
    // This and rightmostSpan_ bound the loops over spans_; both are -1 while no span has a word,
    // which makes those loops empty.
    int leftmostSpan_ = -1;
    int rightmostSpan_ = -1;
    std::vector<TWordPlace> contextWords_;
    // First in merge order, words before tags, then sorted by position in Build.
    std::vector<TDisplayItem> items_;
    // Number of tags that placeTags attached to the search word; Build moves the word's item
    // behind them when it is above 0.
    int tagsAtSearchWord_ = 0;
};

// With a text of 10 characters, start 8 and length 5 give start 8 and length 3. A start outside
// the text gives no word at all rather than a shortened one. The arguments are 64-bit so that
// callers can add up stored numbers without overflow.
TWordPlace TLineBuilder::clipped(int64_t start, int64_t length) const
{
    if (length <= 0 || start < 1 || start > text_.size())
        return {};
    return {int32_t(start), int32_t(std::min<int64_t>(length, text_.size() - start + 1))};
}

QString TLineBuilder::Build()
{
    text_ = line_.LineText();
    // Characters 0 and 1 are replaced, not removed, so that the stored positions still fit the
    // text.
    for (QChar &c : text_)
        if (c.unicode() <= 1)
            c = QLatin1Char(' ');
    // midpoint is 0-based: 40 puts the search word at position 41. A midpoint beyond the text ends
    // at one past its last character, and the next line then finds room for 0 characters.
    swStart_ = int32_t(std::clamp<int64_t>(int64_t(d_.midpoint) + 1, 1, text_.size() + 1));
    swLength_ = int32_t(std::clamp<int64_t>(d_.hit_characters, 0, text_.size() - swStart_ + 1));

    // Has to come before placeWords and mergeItems, which shift their positions by the gap
    // recorded here.
    if (settings_.Blanking != 0)
        blankSearchWord();
    list_.WordsAndTagsDisplayer().Clear();
    meaningfulLength_ = int32_t(text_.size());
    while (meaningfulLength_ > 0 && text_.at(meaningfulLength_ - 1).unicode() <= 32)
        --meaningfulLength_;
    placeWords();
    // The words must be placed already, since this step reads spans_ and contextWords_. placeTags
    // in turn needs both the spans and the merged items.
    mergeItems();
    placeTags();
    // cutOut shifts only the entries that follow the cut one in items_, hence the order by
    // position. Being stable, the sort leaves words ahead of tags that start at the same position.
    std::stable_sort(items_.begin(), items_.end(), [](const TDisplayItem &a, const TDisplayItem &b) {
        return a.rec.string_position < b.rec.string_position;
    });
    // placeTags moved swStart_ past the tags of the search word, so the word's item has to follow,
    // or its colour would fall on the tags.
    if (tagsAtSearchWord_ > 0) {
        int32_t lastTagEnd = 0;
        for (TDisplayItem &item : items_) {
            if (!item.rec.isATag || item.rec.span_lugar != SearchWordSpan)
                continue;
            // When several tags stand at the word, the empty tag's length is cut down to its first
            // closing bracket, as placeTags recorded it.
            if (tagsAtSearchWord_ > 1 && item.rec.tag_number == EmptyTagNumber)
                item.rec.words_length = item.rec.end_of_first_tag;
            // The position just after the tag, where the next character stands: a tag at 41 of
            // length 3 gives 44.
            lastTagEnd = item.rec.string_position + item.rec.tag_length;
        }
        for (TDisplayItem &item : items_) {
            if (!item.rec.isATag && item.rec.span_lugar == SearchWordSpan) {
                item.rec.string_position = lastTagEnd;
                item.rec.words_length = swLength_;
                break;
            }
        }
    }
    // The sentence and tag-string steps read the final text and the final tag positions, so hidden
    // tags go first.
    cutHiddenTags();

    if (settings_.display_set & DisplaySentenceOnly)
        cutToSentence();
    if (settings_.display_set & DisplayTagStringOnly)
        keepTagStringOnly();
    // Comes after every change to the text: cutToSentence may have shortened it, and the clipping
    // in there then drops or trims stretches beyond the new end.
    makeDisplayFormats();

    // Turns the position back to 0-based, because tags and cuts may have moved the search word
    // since the midpoint was read. The field has 16 bits, so the value is clamped rather than left
    // to wrap.
    d_.midpoint = int16_t(std::clamp<int32_t>(swStart_ - 1, INT16_MIN, INT16_MAX));
    list_.display_sw_column = swStart_;
    list_.display_sw_length = swLength_;
    list_.display_context_sorts.Clear();
    for (const TWordPlace &w : contextWords_) {
        TSortInfoRec r;
        r.start_position = int16_t(std::clamp<int32_t>(w.start, 0, INT16_MAX));
        r.word_length = int16_t(std::clamp<int32_t>(w.length, 0, INT16_MAX));
        list_.display_context_sorts.Add(r);
    }
    for (const TDisplayItem &item : items_)
        list_.SortAndTagPosList.Add(item.rec);
    // Publishes the places as they were after cutting, no longer relative to the midpoint but as
    // 1-based positions in the shown text.
    for (int span = 0; span <= HighestSpan; ++span) {
        const TWordPlace &place = spans_[size_t(span)];
        TSortInfoRec &shown = list_.Srt_Pos_info[size_t(span)];
        shown = TSortInfoRec();
        // HighestSpan has an element in the arrays but no stored sort information to ask for, so
        // its barrier keeps the default.
        if (span < HighestSpan)
            shown.barrier = GetSortInfoAtSpan(d_, TConcordance_span_type(span)).barrier;
        shown.start_position = int16_t(std::clamp<int32_t>(place.start, 0, INT16_MAX));
        shown.word_length = int16_t(std::clamp<int32_t>(place.length, 0, INT16_MAX));
    }

    while (!text_.isEmpty() && text_.back().unicode() <= 32)
        text_.chop(1);
    // The result ends in exactly one space whatever the line ended in; a line that was all blanks
    // comes back as that single space.
    return text_ + QLatin1Char(' ');
}

// The search word and the character before it become spaces, and a line
// whose search word is narrower than the widest hit gets the difference as
// further spaces after it, so every blanked line shows a gap of one width.
void TLineBuilder::blankSearchWord()
{
    // A search word at 41 with 5 characters blanks 40 to 45. At the start of the line there is no
    // character before it, so blanking begins at 1.
    const int32_t from = std::max(swStart_ - 1, 1);
    const int32_t to = std::min<int32_t>(swStart_ + swLength_ - 1, int32_t(text_.size()));
    for (int32_t i = from; i <= to; ++i)
        text_[i - 1] = QLatin1Char(' ');
    // With a widest hit of 12 and a word of 5, 7 spaces go in. The widest hit itself gets none,
    // and the cap keeps an absurd stored width from blowing up the line.
    const int32_t gap = std::min(list_.fFattest_hit - swLength_, WidestBlankingGap);
    if (gap > 0) {
        // Kept as the 1-based position of the first inserted space; whatever stood there or to its
        // right moves by gapWidth_.
        gapAt_ = std::min<int32_t>(swStart_ + swLength_, int32_t(text_.size()) + 1);
        gapWidth_ = gap;
        text_.insert(gapAt_ - 1, QString(gap, QLatin1Char(' ')));
    }
}

void TLineBuilder::placeWords()
{
    for (int span = 0; span < HighestSpan; ++span) {
        const TSortInfoRec p = GetSortInfoAtSpan(d_, TConcordance_span_type(span));
        // Stored starts are relative to the 0-based midpoint: midpoint 40 and start -6 give
        // position 35.
        int64_t start = int64_t(d_.midpoint) + p.start_position + 1;
        // Spans numbered above the search word stand to its right, so the span number alone
        // decides the shift; context words have no such number and are compared with the gap's
        // position below.
        if (gapWidth_ > 0 && span > SearchWordSpan)
            start += gapWidth_;
        const TWordPlace place = clipped(start, p.word_length);
        spans_[size_t(span)] = place;
        if (place.length > 0) {
            if (leftmostSpan_ < 0)
                leftmostSpan_ = span;
            rightmostSpan_ = span;
        }
    }
    if (d_.other_context_words) {
        for (int i = 0; i < d_.other_context_words->Count(); ++i) {
            const TSortInfoRec p = d_.other_context_words->GetSortInfo(i);
            int64_t start = int64_t(d_.midpoint) + p.start_position + 1;
            if (gapWidth_ > 0 && start >= gapAt_)
                start += gapWidth_;
            const TWordPlace place = clipped(start, p.word_length);
            if (place.length > 0)
                contextWords_.push_back(place);
        }
    }
}

// Adds an item for a word as it stands; callers check the place first where an invalid one must be
// left out.
void TLineBuilder::addWordItem(TConcordance_span_type span, TExtraFontCategory category, const TWordPlace &place)
{
    TDisplayItem item;
    item.rec.category = category;
    item.rec.span_lugar = span;
    item.rec.string_position = place.start;
    item.rec.words_length = place.length;
    // Sort information exists only for spans below HighestSpan; NoSpan, used for context words,
    // must not be looked up either.
    if (span < HighestSpan)
        item.rec.barrier = GetSortInfoAtSpan(d_, span).barrier;
    items_.push_back(item);
}

// Collects what may be coloured in a fixed order: search word or highlights, sort levels, context
// words, tags. The order matters, because of two stretches with the same start the displayer takes
// the one added earlier.
void TLineBuilder::mergeItems()
{
    const TWordPlace searchWord{swStart_, swLength_};
    if (!list_.HighlightRec.active) {
        addWordItem(SearchWordSpan, SearchWordCategory, searchWord);
    } else {
        // A negative number means the line has not been counted yet; the count has to run before
        // Highlight_span_pos_set is read below.
        if (line_.Highlight_number < 0)
            list_.HighlightCount(line_);
        bool any = false;
        for (int span = 0; span <= HighestSpan; ++span) {
            if (!line_.Highlight_span_pos_set.test(size_t(span)))
                continue;
            any = true;
            if (validPlace(spans_[size_t(span)]))
                addWordItem(TConcordance_span_type(span), HighlightCategory, spans_[size_t(span)]);
        }
        // A line in which nothing is highlighted falls back to the ordinary search-word colour.
        if (!any)
            addWordItem(SearchWordSpan, SearchWordCategory, searchWord);
    }
    for (int level = 0; level < 3; ++level) {
        const uint8_t kind = settings_.sort_kinds[size_t(level)];
        // Only kinds below cst_context_word stand for a span of the line; sorting by anything else
        // has no word here to colour.
        if (settings_.sort_level_in_use[size_t(level)] == 0 || kind >= cst_context_word)
            continue;
        const TConcordance_span_type span = SortSpanFromSort(kind);
        if (validPlace(spans_[span]))
            addWordItem(span, TagKindToFontCategory(level, PlainCategory), spans_[span]);
    }
    for (const TWordPlace &w : contextWords_)
        addWordItem(NoSpan, ContextWordCategory, w);
    if (!d_.tag_positions_in_line)
        return;
    const TTagPositionsList &tags = *d_.tag_positions_in_line;
    for (int i = 0; i < tags.Count(); ++i) {
        const TTagPositionRec t = tags.GetTagPosition(i);
        if (t.tag_position < 0)
            continue;
        // Tag positions are stored 0-based from the start of the line, unlike the words, which
        // count from the midpoint.
        int64_t start = int64_t(t.tag_position) + 1;
        if (gapWidth_ > 0 && start >= gapAt_)
            start += gapWidth_;
        // Leaves the loop instead of skipping one tag, which relies on the tags being listed in
        // order of position.
        if (start > meaningfulLength_)
            break;
        const TWordPlace place = clipped(start, t.used_length);
        if (place.length <= 0)
            continue;
        TDisplayItem item;
        item.rec.isATag = true;
        item.rec.tag_number = t.tag_number;
        item.rec.string_position = place.start;
        item.rec.tag_length = place.length;
        item.rec.span_lugar = NoSpan;
        item.rec.tag_to_show = list_.TagIsShown(t.tag_number);
        // When a hidden tag belongs to a document with colour tags, its colours go to the word
        // after it; makeDisplayFormats does that once the tag is cut.
        item.rec.Colouring_word_instead_of_tag =
            !item.rec.tag_to_show && list_.Document() && list_.Document()->DataHasColourTags;
        item.colours = t.tag_colours;
        d_.showing_empty_tag_by_SW = item.rec.tag_to_show && t.tag_number == EmptyTagNumber;
        items_.push_back(item);
    }
}

// Ties each tag to the word that begins right where the tag ends, and moves the start of the
// search word past its own tags. Runs before the sort, with tags in the order of the line.
void TLineBuilder::placeTags()
{
    // The empty tag just before the search word stays apart from the words.
    const int32_t leftWordStart = spans_[SearchWordSpan - 1].length > 0 ? spans_[SearchWordSpan - 1].start : 0;
    TDisplayItem *preSearchWord = nullptr;
    for (TDisplayItem &item : items_) {
        // The tag has to start after the beginning of the left neighbour and end no later than the
        // search word begins. If several qualify, the last one is taken.
        if (item.rec.isATag && item.rec.tag_number == EmptyTagNumber && item.rec.string_position > leftWordStart
            && item.rec.string_position + item.rec.tag_length <= swStart_)
            preSearchWord = &item;
    }
    if (preSearchWord)
        preSearchWord->rec.is_pre_SW_EMPTY = true;

    // Lowest span the next tag may attach to. It only moves forward, so no word but the search
    // word can receive two tags.
    int running = std::max(leftmostSpan_, 0);
    for (TDisplayItem &item : items_) {
        if (!item.rec.isATag || item.rec.is_pre_SW_EMPTY)
            continue;
        const int32_t tagEnd = item.rec.string_position + item.rec.tag_length;
        int attachedTo = -1;
        // The tag's end is the position after its last character: a tag at 30 of length 4 belongs
        // to a word that starts at 34.
        for (int span = running; span <= rightmostSpan_; ++span) {
            if (spans_[size_t(span)].length > 0 && spans_[size_t(span)].start == tagEnd) {
                attachedTo = span;
                break;
            }
        }
        // For a hit with markup inside it, a tag also counts as the search word's if the run of
        // word characters behind it ends within the hit.
        if (attachedTo < 0 && d_.sw_contains_a_tag && tagEnd >= swStart_
            && int64_t(tagEnd) + RunOfWordCharacters(text_, tagEnd) <= int64_t(swStart_) + swLength_)
            attachedTo = SearchWordSpan;
        if (attachedTo < 0)
            continue;
        item.attached = true;
        item.rec.span_lugar = TConcordance_span_type(attachedTo);
        running = attachedTo == SearchWordSpan ? attachedTo : attachedTo + 1;
        if (attachedTo != SearchWordSpan)
            continue;
        ++tagsAtSearchWord_;
        // A tag the hit began with is not part of the word; one that stands
        // just before the word never was.
        const bool withinHit = item.rec.string_position >= swStart_;
        // With the hit "<b>word" at 41 and length 7, the start moves to 44 and, as the tag was
        // within the hit, the length drops to 4.
        swStart_ = std::min<int32_t>(tagEnd, int32_t(text_.size()) + 1);
        // After an empty tag the word is measured afresh from the text instead of being worked out
        // from the stored length.
        if (item.rec.tag_number == EmptyTagNumber) {
            swLength_ = RunOfWordCharacters(text_, tagEnd);
            const qsizetype close = text_.mid(item.rec.string_position - 1, item.rec.tag_length).indexOf(QLatin1Char('>'));
            // Counted from 1 within the tag: for "<a><b>" it is 3. Without a closing bracket it is
            // -1.
            item.rec.end_of_first_tag = close < 0 ? -1 : int32_t(close) + 1;
        } else if (!d_.sw_contains_a_tag && withinHit) {
            swLength_ = std::max(swLength_ - item.rec.tag_length, 0);
        }
        swLength_ = std::min<int32_t>(swLength_, int32_t(text_.size()) - swStart_ + 1);
    }
}

// Takes a hidden tag's characters out of the text and moves everything
// after it back by as many.
void TLineBuilder::cutOut(size_t index)
{
    TDisplayItem &tag = items_[index];
    const TWordPlace place = clipped(tag.rec.string_position, tag.rec.tag_length);
    if (place.length <= 0)
        return;
    const int32_t at = place.start;
    const int32_t width = place.length;
    const int32_t after = at + width;
    text_.remove(at - 1, width);
    // From here on the item covers no characters, and its position is where the text that followed
    // the tag now begins.
    tag.cut = true;
    // Where a position lands after the cut. For a tag at 10 of width 4, 12 becomes 10, 20 becomes
    // 16, and 10 or less stays.
    auto moved = [&](int32_t position) {
        if (position < after)
            return position > at ? at : position;
        return position - width;
    };
    // A search word that began inside the tag now begins where it was.
    const int32_t swEnd = swStart_ + swLength_;
    if (at < swStart_)
        swStart_ = moved(swStart_);
    // Start and end are moved separately, so a cut inside the search word shortens it: start 8 and
    // length 10 with that tag give an end of 14 and length 6.
    const int32_t newEnd = swEnd > at ? moved(swEnd) : swEnd;
    swLength_ = std::max(newEnd - swStart_, 0);
    for (int span = std::max(leftmostSpan_, 0); span <= rightmostSpan_; ++span) {
        TWordPlace &w = spans_[size_t(span)];
        if (w.length > 0 && w.start > at)
            w.start = moved(w.start);
    }
    for (TWordPlace &w : contextWords_)
        if (w.start > at)
            w.start = moved(w.start);
    for (size_t j = index + 1; j < items_.size(); ++j)
        if (items_[j].rec.string_position > at)
            items_[j].rec.string_position = moved(items_[j].rec.string_position);
}

// Cuts the tags that are not to be shown. items_ keeps its size throughout, so the reference to
// the current item stays valid while other entries are changed.
void TLineBuilder::cutHiddenTags()
{
    for (size_t k = 0; k < items_.size(); ++k) {
        TDisplayItem &item = items_[k];
        if (!item.rec.isATag || item.rec.tag_to_show || item.rec.tag_length <= 0)
            continue;
        const bool atSearchWord = item.attached && item.rec.span_lugar == SearchWordSpan;
        // Measures the word behind the tag while the tag is still in the text; this length is what
        // gets the tag's colours later.
        if (item.attached && !atSearchWord)
            item.rec.words_length = RunOfWordCharacters(text_, item.rec.string_position + item.rec.tag_length);
        cutOut(k);
        if (!atSearchWord)
            continue;
        const QString word = text_.mid(swStart_ - 1, swLength_);
        const QString stripped = StrippedOfMarkup(word);
        // Removes in one go any markup left inside the search word, and its items then take the
        // shorter length.
        if (stripped.size() < word.size()) {
            text_.replace(swStart_ - 1, swLength_, stripped);
            swLength_ = int32_t(stripped.size());
            for (size_t j = 0; j < items_.size(); ++j) {
                if (!items_[j].rec.isATag && items_[j].rec.span_lugar == SearchWordSpan)
                    items_[j].rec.words_length = swLength_;
                else if (j > k && items_[j].rec.isATag && items_[j].rec.span_lugar == SearchWordSpan)
                    items_[j].rec.tag_length = 0;
            }
        }
        if (item.rec.tag_number == EmptyTagNumber)
            item.rec.tag_length = 0;
    }
}

// Takes a 1-based position. Cut tags are left out, as they no longer stand in the text.
bool TLineBuilder::shownTagStartsAt(int32_t position) const
{
    for (const TDisplayItem &item : items_)
        if (item.rec.isATag && item.rec.tag_to_show && !item.cut && item.rec.string_position == position)
            return true;
    return false;
}

// A ".", "!" or "?" at 0-based index that is not the text's last character,
// is not followed by a digit, and after which the first letter is
// upper-case or caseless; a shown tag or the end of the text met before any
// letter counts as such a letter. stop is the 0-based index the scan after
// it stopped at.
bool TLineBuilder::sentenceMarkAt(int32_t index, int32_t &stop) const
{
    const QChar c = text_.at(index);
    if (c != QLatin1Char('.') && c != QLatin1Char('!') && c != QLatin1Char('?'))
        return false;
    // Keeps the point in "3.5" from ending a sentence.
    if (index + 1 >= text_.size() || text_.at(index + 1).isDigit())
        return false;
    for (int32_t j = index + 1; j < text_.size(); ++j) {
        if (shownTagStartsAt(j + 1)) {
            // The text up to the tag is dropped with it, but stop never falls before the character
            // after the mark, so the mark survives the truncation: in "end. <s>" it is 4.
            stop = std::max(j - 1, index + 1);
            return true;
        }
        const QChar next = text_.at(j);
        if (next.isLetter()) {
            stop = j;
            // In "etc. and" the lower-case "a" shows that the sentence goes on, and the mark does
            // not count.
            return next.isUpper() || (!next.isLower() && !next.isTitleCase());
        }
    }
    stop = int32_t(text_.size());
    return true;
}

void TLineBuilder::cutToSentence()
{
    // 0-based, so a search word at 41 gives 39. A word at position 1 has nothing before it, and
    // the line stays uncut.
    const int32_t from = swStart_ - 2;  // the character just before the search word
    line_.found_both_ends_of_sentence = false;
    if (from < 0 || from >= text_.size())
        return;
    bool foundStart = false;
    int32_t stop = 0;
    for (int32_t i = from; i >= 0; --i) {
        // The first mark met going left is the end of the sentence before.
        if (sentenceMarkAt(i, stop)) {
            // Overwritten with blanks rather than removed, so the search word and all items keep
            // their positions.
            for (int32_t k = 0; k <= i; ++k)
                text_[k] = QLatin1Char(' ');
            foundStart = true;
            break;
        }
    }
    bool foundEnd = false;
    // Starts at the same character as the backward scan. A mark found right there has just been
    // blanked, so it cannot be taken for the end as well.
    for (int32_t i = from; i < text_.size(); ++i) {
        if (sentenceMarkAt(i, stop)) {
            // Keeps stop characters: "end. Next" has stop 5 and leaves "end. " with its space.
            text_.truncate(stop);
            foundEnd = true;
            break;
        }
    }
    line_.found_both_ends_of_sentence = foundStart && foundEnd;
}

// Masks everything outside the tag-string stretch round the search word. Without both strings set,
// or without a matching pair in the text, the line stays whole.
void TLineBuilder::keepTagStringOnly()
{
    const QString &on = list_.tag_string_only_on;
    const QString &off = list_.tag_string_only_off;
    if (on.isEmpty() || off.isEmpty() || swStart_ < 3)
        return;
    // The last opening string that starts no later than the character before the search word; with
    // the word at 41 the search goes left from index 39.
    const qsizetype onAt = text_.lastIndexOf(on, qsizetype(swStart_) - 2);
    if (onAt < 1)
        return;
    // Searched from behind the opening string, so equal opening and closing strings do not match
    // the same characters.
    const qsizetype offAt = text_.indexOf(off, onAt + on.size());
    if (offAt < 0)
        return;
    const qsizetype stretchEnd = offAt + off.size();
    for (qsizetype i = 0; i < text_.size(); ++i) {
        if (i >= onAt && i < stretchEnd)
            continue;
        // One character for one, with blanks left alone, so the line keeps its length and word
        // shapes and the positions still hold.
        if (text_.at(i).unicode() > 32)
            text_[i] = QChar(0x2026);
    }
}

// Produces two results from the same items: the font list, where stretches may overlap, and the
// displayer's chunks, which follow one another without gap or overlap.
void TLineBuilder::makeDisplayFormats()
{
    TExtraFontList &fonts = list_.display_fonts;
    fonts.Clear();
    struct TRange {
        int32_t start;
        int32_t length;
        TExtraFontCategory category;
        bool tag;
    };
    std::vector<TRange> ranges;
    for (const TDisplayItem &item : items_) {
        TExtraFontRec rec;
        TWordPlace place;
        if (!item.rec.isATag) {
            if (item.rec.category == PlainCategory)
                continue;
            place = clipped(item.rec.string_position, item.rec.words_length);
            rec.text_colour = CategoryColour(item.rec.category);
            rec.highlighted_text_colour = rec.text_colour;
            rec.background_colour = 0xFFFFFF;
            rec.highlighted_background_colour = 0xFFFFFF;
        } else {
            // A cut tag lends its colours to the word behind it, a shown tag is coloured itself,
            // and any other tag leaves place empty and is dropped below.
            if (item.cut && item.rec.Colouring_word_instead_of_tag)
                place = clipped(item.rec.string_position, item.rec.words_length);
            else if (!item.cut && item.rec.tag_to_show)
                place = clipped(item.rec.string_position, item.rec.tag_length);
            rec.text_colour = item.colours[0];
            rec.highlighted_text_colour = item.colours[0];
            rec.background_colour = item.colours[1];
            rec.highlighted_background_colour = item.colours[1];
        }
        if (place.length <= 0)
            continue;
        rec.start = place.start;
        // The last character inside the stretch: start 41 and length 4 finish at 44.
        rec.finish = place.start + place.length - 1;
        fonts.Add(rec);
        ranges.push_back({place.start, place.length, item.rec.isATag ? TExtraFontCategory(0) : item.rec.category,
                          item.rec.isATag});
    }
    // The displayer gets the text cut at every coloured stretch, in order;
    // a stretch overlapping one already taken stays in it.
    TWordsAndTagsDisplayer &displayer = list_.WordsAndTagsDisplayer();
    displayer.Clear();
    // Of two stretches with the same start, the one merged earlier comes first and is the one
    // kept.
    std::stable_sort(ranges.begin(), ranges.end(), [](const TRange &a, const TRange &b) { return a.start < b.start; });
    int32_t next = 1;
    for (const TRange &r : ranges) {
        if (r.start < next)
            continue;
        // Stretches 41 to 44 and 50 to 52 in a text of 60 give the chunks 1 to 40, 41 to 44, 45 to
        // 49, 50 to 52 and 53 to 60.
        if (r.start > next)
            displayer.AddAChunk(text_.mid(next - 1, r.start - next), false);
        displayer.AddAChunk(text_.mid(r.start - 1, r.length), r.tag);
        // Applies to the chunk just added, so it has to follow the AddAChunk call directly.
        displayer.data.extras.back().ExtraFont = r.category;
        next = r.start + r.length;
    }
    if (next <= text_.size())
        displayer.AddAChunk(text_.mid(next - 1), false);
}

}  // namespace

// ---------------------------------------------------------------------------

bool TConcordanceList::TagIsShown(int32_t tag_number) const
{
    const TConcSettingsRec32 &settings = fpatrao ? fpatrao->fSettings : NoDocumentSettings();
    // A bit set in tag_hiding_set means hidden, so each test answers true when its bit is clear.
    if (tag_number == UndefinedTagNumber || tag_number == EmptyTagNumber)
        return (settings.tag_hiding_set & HidingUndefinedTags) == 0;
    for (const THidingRange &range : HidingRanges)
        if (tag_number >= range.first && tag_number <= range.last)
            return (settings.tag_hiding_set & range.bit) == 0;
    return (settings.display_set & DisplayHideTagFileTags) == 0;
}

// Builds the shown text of a row and leaves its positions, fonts and chunks in the list's members,
// where the caller reads them. They describe the last row built only.
QString TConcordanceList::BuildLineText(int32_t ARow)
{
    // Everything is reset before the row is looked up, so a missing or empty line cannot leave the
    // previous line's positions behind.
    display_context_sorts.Clear();
    SortAndTagPosList.Clear();
    display_fonts.Clear();
    WordsAndTagsDisplayer().Clear();
    centre_pos = 0;
    left_padding = 0;
    display_sw_column = 0;
    display_sw_length = 0;
    TConcordanceEntry *line = Line(ARow);
    last_ConcordEntry = line;
    if (!line) {
        last_ConcordEntryRec = TConcordEntryRec();
        return QString();
    }
    // A copy, because the builder rewrites the midpoint to fit the shown text.
    last_ConcordEntryRec = line->fData;
    last_ConcordEntryRec.ColouringTag_at_centre_word = false;
    last_ConcordEntryRec.showing_empty_tag_by_SW = false;
    if (line->fData.conc_line.IsNull() || line->fData.conc_line.Length() == 0)
        return QString();
    TLineBuilder builder(*this, *line, fpatrao ? fpatrao->fSettings : NoDocumentSettings());
    return builder.Build();
}

// Turns a built line into plain text with markers before the search word and context words, cut or
// padded to characters_to_copy. It reads the positions left by BuildLineText, so it must follow
// that call for the same row, and it updates display_sw_column.
QString TConcordanceList::PlainTextLine(const QString &built)
{
    QString text = built;
    int32_t swColumn = std::clamp<int32_t>(display_sw_column, 1, int32_t(text.size()) + 1);
    const QString swMarker = GetConc_SW_TXT_Marker();
    const QString contextMarker = GetConc_Context_W_TXT_Marker();
    // Markers go in from the right, so the positions on their left hold; the
    // search word moves by the markers before it and its own.
    std::vector<std::pair<int32_t, QString>> marks{{swColumn, swMarker}};
    // With the word at 41, its marker of 2 characters and one context marker of 1 character at 30,
    // the word ends up at 41 + 2 + 1 = 44.
    int32_t shift = int32_t(swMarker.size());
    for (int i = 0; i < display_context_sorts.Count(); ++i) {
        const int32_t start = display_context_sorts.GetSortInfo(i).start_position;
        // A context word inside the search word gets no marker, since it would split the word.
        if (start < 1 || start > text.size() || (start >= swColumn && start < swColumn + display_sw_length))
            continue;
        marks.push_back({start, contextMarker});
        if (start < swColumn)
            shift += int32_t(contextMarker.size());
    }
    std::stable_sort(marks.begin(), marks.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[at, marker] : marks)
        text.insert(at - 1, marker);
    swColumn += shift;

    // Zero or less means no width limit: the whole marked line is returned.
    if (characters_to_copy <= 0) {
        display_sw_column = swColumn;
        return text;
    }
    const int32_t half = characters_to_copy / 2;
    centre_pos = swColumn + display_sw_length / 2;
    left_padding = half - centre_pos;
    if (left_padding < 1) {
        // With 80 characters, the word at 100 and length 6, the centre is 103 and the copy starts
        // at 63; the word's column becomes 100 - 62 = 38.
        const int64_t from = int64_t(centre_pos) - half;
        text = from >= 1 ? text.mid(qsizetype(from - 1), characters_to_copy) : text.left(characters_to_copy);
        swColumn -= int32_t(std::max<int64_t>(from - 1, 0));
    } else {
        // With the word at 11 and length 6, the centre is 14, so 26 spaces and 54 characters of
        // text make 80; the word moves to 37 and the centre to 40.
        text = QString(left_padding, QLatin1Char(' ')) + text.left(std::max(characters_to_copy - left_padding, 0));
        swColumn += left_padding;
        centre_pos += left_padding;
    }
    display_sw_column = swColumn;
    return text;
}

// Fills one cell on top of what the base list provides. Numeric columns return early; for the rest
// the column number decides where the text comes from.
drawgrid_data_rec TConcordanceList::DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t aGridKind, bool textOnly)
{
    drawgrid_data_rec d = TMVBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!IsEntryCell(d, ARow, Count()))
        return d;
    const TConcordEntryRec rec = ConcordData(ARow, releia_arquivo);
    WordsAndTagsDisplayer().Clear();
    if (d.heading.IsNumeric) {
        d.Value = NumericalData(d.Column, ARow);
        SetDDT_Type(d);
        if ((d.heading.ShowAsPercentages || ShowAsPercent) && GetShouldColourPercentages()) {
            d.heading.BackgroundColour = GetAPercentageColour(int32_t(std::lround(d.Value)));
            d.heading.HasBackground = 1;
        }
        d.NumberFlag = ShowAsPercent ? 1 : 0;
        if (ShowAsPercent) {
            d.Text = FloatToStr(d.Value);
            d.RawValue = raw_single;
        }
        return d;
    }
    d.DataType = TextCellDataType;
    TConcordanceEntry *line = Line(ARow);
    switch (d.Column) {
    case 1: {
        QString text = BuildLineText(ARow);
        if (textOnly) {
            characters_to_copy = fpatrao ? fpatrao->CharactersForTextOnly() : SaveAsCharacters();
            text = PlainTextLine(text);
        } else {
            // The grid gets the whole line, so the width is that of the text itself and no markers
            // are put in.
            characters_to_copy = int32_t(text.size());
            // Points into the list, not to a copy, so the fonts hold only until the next line is
            // built.
            d.ExtraFont = display_fonts.IsEmpty() ? d.ExtraFont : &display_fonts;
            // The grid lays the line out round its search word only for
            // this alignment; the standard headings give the column a plain
            // text one.
            d.heading.Alignment = ConcordanceLineAlignment;
        }
        d.Text = text;
        // Read after PlainTextLine, which shifts the search word's column for markers and padding.
        d.HitLength = display_sw_length;
        d.SWColumn = display_sw_column;
        break;
    }
    case 2: d.Text = line->GetAWordAsString(ARow, 2, OperatingInUnicode()); break;
    case 3:
        if (!rec.tag_context.IsNull())
            d.Text = line->GetAWordAsString(ARow, 3, OperatingInUnicode());
        break;
    case 13:
        // While the search word is blanked this column gets no text from the line.
        if (!fpatrao || !fpatrao->Blanking())
            d.Text = line->GetAWordAsString(ARow, 13, OperatingInUnicode());
        break;
    case 14:
        d.DataType = DateCellDataType;
        d.DateType = 1;
        d.JulianDate = rec.textfile_date;
        break;
    default:
        // Columns above 15 are categories; a column without a case of its own keeps whatever the
        // base list put in the cell.
        if (d.Column > 15)
            d.Text = GetACategoryString(ARow, d.Column);
        break;
    }
    return d;
}
