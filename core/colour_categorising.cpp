/*
 * Decides whether an entry's cell values meet a colour category and blends the colours of the
 * categories met. ColourConditionsMet tests up to two conditions in turn, each through
 * ColourConditionMet, which picks a word-length, numeric or text test by the condition's kind.
 * NeighbourWindow stands outside that path: it cuts out the stretch of text for kinds 2 to 4,
 * while the text test only searches s_actual, so the window must already be in s_actual by then.
 * No state is kept between calls.
 */
#include "core/colour_categorising.h"

#include "outside/colour_routines.h"
#include "outside/mdef.h"
#include "outside/my_string_functions.h"

#include <cmath>
#include <cstdlib>

namespace {

bool exactCase(TMySearchFlags flags) { return (flags & MySearchExactCase) != 0; }

QString comparable(const QString &sought, TMySearchFlags flags, uint32_t LCID)
{
    return exactCase(flags) ? sought : WinUpperCased(sought, LCID);
}

bool numericMet(const TColourCategoryRec &c)
{
    // A NaN on either side makes each of these comparisons false, so it needs no test of its own.
    const float a = c.n_actual;
    const float low = c.n_seek_low;
    switch (c.how) {
    case 7: return a > low;
    case 8: return a < low;
    case 9: return a >= low;
    case 10: return a <= low;
    case 11: return a == low;
    // Bounds are not swapped: with low 10 and high 5 no value passes.
    case 12: return low <= a && a <= c.n_seek_high;
    default: return false;
    }
}

bool textMet(const TColourCategoryRec &c, uint32_t LCID)
{
    // Without this an empty sought text would pass kinds 5 and 6, since every string starts and
    // ends with the empty one.
    if (c.s_seek_low.isEmpty())
        return false;
    const QString &a = c.s_actual;
    const QString low = comparable(c.s_seek_low, c.seek_low_flags, LCID);
    switch (c.how) {
    case 1:
    case 2:
    case 3:
    // The sought text goes in as typed, not upper-cased, because the word search gets the flags
    // itself. Kinds 2 to 4 look the same as kind 1 here, as their narrowing to a window is not
    // done in this test.
    case 4: return PosWordFoundIn(c.s_seek_low, a, c.seek_low_flags) > 0;
    case 5: return a.endsWith(low);
    case 6: return a.startsWith(low);
    case 7: return a.compare(low) > 0;
    case 8: return a.compare(low) < 0;
    case 9: return a.compare(low) >= 0;
    case 10: return a.compare(low) <= 0;
    case 11: return a.compare(low) == 0;
    case 12: {
        // An empty upper bound fails the condition; it does not mean "no upper limit".
        if (c.s_seek_high.isEmpty())
            return false;
        const QString high = comparable(c.s_seek_high, c.seek_high_flags, LCID);
        return low.compare(a) <= 0 && a.compare(high) <= 0;
    }
    default: return false;
    }
}

bool wordLengthMet(const TColourCategoryRec &c)
{
    const float length = float(MyWordLength(c.s_actual));
    switch (c.how) {
    case 13: return length == c.n_seek_low;
    case 14: return length > c.n_seek_low;
    case 15: return length < c.n_seek_low;
    default: return false;
    }
}

// 0-based index where the word_span-th word to the left of `from` starts.
qsizetype wordsLeft(const QString &text, qsizetype from, int32_t words)
{
    // A start inside a word counts the part before it as the first word, and a span of 0 gives
    // back the start itself. When the text has fewer words than asked for, the walk stops at index
    // 0.
    qsizetype i = from;
    for (int32_t k = 0; k < words && i > 0; ++k) {
        while (i > 0 && !IsWordCharacterAt(text, i - 1))
            --i;
        while (i > 0 && IsWordCharacterAt(text, i - 1))
            --i;
    }
    return i;
}

// 0-based index just after the word_span-th word to the right of `from`.
qsizetype wordsRight(const QString &text, qsizetype from, int32_t words)
{
    qsizetype i = from;
    for (int32_t k = 0; k < words && i < text.size(); ++k) {
        while (i < text.size() && !IsWordCharacterAt(text, i))
            ++i;
        while (i < text.size() && IsWordCharacterAt(text, i))
            ++i;
    }
    return i;
}

}  // namespace

bool ColourConditionMet(const TColourCategoryRec &condition, uint32_t LCID)
{
    if (condition.how == 0 || condition.how > MaxColourCategParse)
        return false;
    if (condition.how >= 13)
        return wordLengthMet(condition);
    // Only kinds 2 to 4 use the span, so a negative one is ignored for the others.
    if (condition.how >= 2 && condition.how <= 4 && condition.word_span < 0)
        return false;
    // Kinds 1 to 6 have no numeric form, so even a numerical column is tested through its text for
    // them.
    if (condition.data_numerical && condition.how >= 7)
        return numericMet(condition);
    return textMet(condition, LCID);
}

// Each condition is judged with its own link type. The first can settle the matter alone: met with
// "or", or with no second condition in use, gives true; unmet with "and" or "but not" gives false.
// Otherwise its outcome waits in firstResult for the second. For example, a first condition met
// with "and" and a second met with "but not" gives false, but if that second one is unmet the
// result is firstResult, true. Two unused conditions give false.
bool ColourConditionsMet(const TColourCategoryRecArray &category, uint32_t LCID)
{
    // The decision of the first condition, for a second one that defers to
    // it; an unused first condition puts no constraint.
    bool firstResult = true;
    for (int i = 0; i < 2; ++i) {
        const TColourCategoryRec &condition = category[size_t(i)];
        if (condition.how == 0)
            continue;
        const bool met = ColourConditionMet(condition, LCID);
        const TColourCatLinkType link = condition.link_type;
        if (i == 0) {
            if (met) {
                if (link == ccl_or || category[1].how == 0)
                    return true;
                firstResult = true;
            } else {
                if (link == ccl_and || link == ccl_but_not)
                    return false;
                firstResult = false;
            }
        } else {
            if (met) {
                if (link == ccl_but_not)
                    return false;
                if (link == ccl_or)
                    return true;
                return firstResult;
            }
            if (link == ccl_and)
                return false;
            if (link == ccl_but_not)
                return firstResult;
        }
    }
    return false;
}

TColor MixConditionColours(const TConditionsMetRecArray &met)
{
    if (met.isEmpty())
        return clWhite;
    // Mixing runs in list order, so later colours weigh more: of three, the last counts for about
    // half and the first two for about a quarter each.
    TColor result = met.first().colour;
    for (qsizetype i = 1; i < met.size(); ++i)
        result = MixColors(result, met[i].colour, 128);
    return result;
}

QString NeighbourWindow(const QString &text, TColourCategParse how, const QString &neighbour_word,
                        TMySearchFlags neighbour_flags, int32_t word_span, int32_t midpoint)
{
    if (how < 2 || how > 4 || word_span < 0)
        return QString();
    const QList<int32_t> positions = PositionsWordFoundIn(neighbour_word, text, neighbour_flags);
    if (positions.isEmpty())
        return QString();
    // On equal distance the strict comparison keeps the position that comes first in the list. The
    // differences are taken in 64 bits so that they cannot overflow.
    int32_t nearest = positions.first();
    for (int32_t p : positions)
        if (std::llabs(int64_t(p) - midpoint) < std::llabs(int64_t(nearest) - midpoint))
            nearest = p;
    // Positions are 1-based, string indexes 0-based. In "the big red dog ran" with neighbour "red"
    // and span 1, start is 8, left 4 and right 15: kind 2 gives "big red dog", kind 3 "big " with
    // its trailing space, kind 4 "red dog".
    const qsizetype start = nearest - 1;
    const qsizetype left = wordsLeft(text, start, word_span);
    const qsizetype right = wordsRight(text, start + neighbour_word.size(), word_span);
    switch (how) {
    case 2: return text.mid(left, right - left);
    case 3: return text.mid(left, start - left);
    default: return text.mid(start, right - start);
    }
}
