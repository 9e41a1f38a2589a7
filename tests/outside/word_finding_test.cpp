// Whole-word finding: word boundaries by the character kinds, case, and
// the 1-based positions.
#include "outside/word_finding.h"

#include <gtest/gtest.h>

TEST(WordFinding, FirstWholeWordPosition)
{
    struct Case {
        const char16_t *sought;
        const char16_t *text;
        TMySearchFlags flags;
        int32_t position;
    };
    // Positions count from 1, and 0 means not found. A letter or digit next to the match spoils
    // it, as in cats and cat9, while a comma or bracket does not. The emoji takes two UTF-16
    // units, so the x after it is at 3.
    const Case cases[] = {
        {u"cat", u"cat", 0, 1},
        {u"cat", u"the cat sat", 0, 5},
        {u"cat", u"concatenate cat", 0, 13},
        {u"cat", u"cats", 0, 0},
        {u"cat", u"cat9", 0, 0},
        {u"cat", u"cat, dog", 0, 1},
        {u"cat", u"(cat)", 0, 2},
        {u"CAT", u"the cat", 0, 5},
        {u"CAT", u"the cat", MySearchExactCase, 0},
        {u"cat", u"the Cat and cat", MySearchExactCase, 13},
        {u"caf\u00e9", u"un CAF\u00c9 noir", 0, 4},
        {u"cafe", u"cafe\u0301", 0, 0},  // a combining accent belongs to the word
        {u"", u"anything", 0, 0},
        {u"longer than text", u"short", 0, 0},
        {u"x", u"\U0001D400x", 0, 0},  // a mathematical letter before it is a letter
        {u"x", u"\U0001F600x", 0, 3},  // an emoji is not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(PosWordFoundIn(QString::fromUtf16(c.sought), QString::fromUtf16(c.text), c.flags), c.position);
    }
}

TEST(WordFinding, EveryPositionInOrder)
{
    // The matches start at units 0, 13 and 20, given as 1, 14 and 21; the comma after be does not
    // matter to them.
    EXPECT_EQ(PositionsWordFoundIn(u"to", u"to be or not to be, to", 0), (QList<int32_t>{1, 14, 21}));
    EXPECT_TRUE(PositionsWordFoundIn(u"be", u"beet bees", 0).isEmpty());
    // The sought text may hold a blank: only its two ends have to be word boundaries.
    EXPECT_EQ(PositionsWordFoundIn(u"New York", u"new york, New York", 0), (QList<int32_t>{1, 11}));
}

TEST(WordFinding, WordCharactersAreLettersAndDigits)
{
    EXPECT_TRUE(IsWordCharacter(U'a'));
    EXPECT_TRUE(IsWordCharacter(U'7'));
    EXPECT_TRUE(IsWordCharacter(U'\u0915'));  // Devanagari letter
    EXPECT_FALSE(IsWordCharacter(U' '));
    EXPECT_FALSE(IsWordCharacter(U'-'));
    EXPECT_FALSE(IsWordCharacter(U'\''));
    // Places before the start and past the end count as no word character, which gives a match at
    // the edge of the text its boundary.
    EXPECT_FALSE(IsWordCharacterAt(u"ab", -1));
    EXPECT_FALSE(IsWordCharacterAt(u"ab", 2));
}
