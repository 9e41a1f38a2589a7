// Colour categories: the condition kinds, how two conditions combine, the
// neighbour window, the colour mix and categorising a whole list.
#include "core/colour_categorising.h"
#include "outside/colour_routines.h"
#include "outside/mykpsmall.h"
#include "saved_list_stream_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace savedlist;

namespace {

// Checks the colour rules from the inside out: one condition, two joined by a link, the colour
// mix, the neighbour window, then a whole list categorised. The small builders above each group
// make condition records with the fields a case needs and leave the rest at their defaults. In the
// list tests a category is a pair of records, and ColourCategorise writes its counts back into the
// first of them, so the tests read results from both the list and the array they passed in. Rows
// are addressed in the order the words were added.
TColourCategoryRec Numeric(TColourCategParse how, float actual, float low, float high = 0)
{
    TColourCategoryRec c;
    c.how = how;
    c.data_numerical = true;
    c.n_actual = actual;
    c.n_seek_low = low;
    c.n_seek_high = high;
    return c;
}

// Leaves data_numerical at its default, so the kinds shared with Numeric, such as 7 or 11, compare
// the strings instead of the floats. With flags at 0 letter case is ignored: "DOG" equals "dog"
// under kind 11.
TColourCategoryRec Text(TColourCategParse how, const QString &actual, const QString &low, TMySearchFlags flags = 0)
{
    TColourCategoryRec c;
    c.how = how;
    c.s_actual = actual;
    c.s_seek_low = low;
    c.seek_low_flags = flags;
    return c;
}

// A condition that is met or not whatever the cell, with a link type.
TColourCategoryRec Fixed(bool met, TColourCatLinkType link)
{
    // Kind 11 tests equality, so an actual value of 1 is met against 1 and not met against 2.
    TColourCategoryRec c = Numeric(11, 1, met ? 1 : 2);
    c.link_type = link;
    return c;
}

}  // namespace

TEST(ColourConditions, EveryKind)
{
    struct Case {
        const char *name;
        TColourCategoryRec condition;
        bool met;
    };
    // A comparison with NaN is false, so a cell or a bound without a number must leave its
    // condition unmet, even when both sides are NaN.
    const float nan = std::nanf("");
    // Text takes no upper bound, so it is set afterwards; "DOG" then lies between "cat" and "eel"
    // when case is ignored.
    TColourCategoryRec between = Text(12, QStringLiteral("DOG"), QStringLiteral("cat"));
    between.s_seek_high = QStringLiteral("eel");
    // Kind 12 includes its ends, so 5 is within 2..5, while 7 is strict and refuses 2 > 2. An
    // empty sought text meets nothing, although each string contains it. The kind 13 row has an
    // empty cell text, whose length 0 is not 3.
    const Case cases[] = {
        {"12: 2 within 2..5", Numeric(12, 2, 2, 5), true},
        {"12: 3.5 within 2..5", Numeric(12, 3.5f, 2, 5), true},
        {"12: 5 within 2..5", Numeric(12, 5, 2, 5), true},
        {"12: 5.5 not within 2..5", Numeric(12, 5.5f, 2, 5), false},
        {"7: 3 > 2", Numeric(7, 3, 2), true},
        {"7: 2 > 2", Numeric(7, 2, 2), false},
        {"8: 1 < 2", Numeric(8, 1, 2), true},
        {"9: 2 >= 2", Numeric(9, 2, 2), true},
        {"10: 3 <= 2", Numeric(10, 3, 2), false},
        {"11: 2 = 2", Numeric(11, 2, 2), true},
        {"11: NaN = NaN", Numeric(11, nan, nan), false},
        {"9: NaN >= 0", Numeric(9, nan, 0), false},
        {"12: bounds NaN", Numeric(12, 3, nan, 5), false},
        {"1: a word", Text(1, QStringLiteral("THE CAT SAT"), QStringLiteral("cat")), true},
        {"1: part of a word", Text(1, QStringLiteral("CONCATENATE"), QStringLiteral("cat")), false},
        {"1: exact case", Text(1, QStringLiteral("The cat"), QStringLiteral("Cat"), MySearchExactCase), false},
        {"5: ends with", Text(5, QStringLiteral("WALKED"), QStringLiteral("ed")), true},
        {"6: begins with", Text(6, QStringLiteral("UNDO"), QStringLiteral("un")), true},
        {"6: exact case begins with", Text(6, QStringLiteral("Undo"), QStringLiteral("un"), MySearchExactCase), false},
        {"7: text above", Text(7, QStringLiteral("DOG"), QStringLiteral("cat")), true},
        {"8: text below", Text(8, QStringLiteral("DOG"), QStringLiteral("cat")), false},
        {"11: text equal", Text(11, QStringLiteral("DOG"), QStringLiteral("dog")), true},
        {"12: text between", between, true},
        {"1: empty sought text", Text(1, QStringLiteral("ANY"), QString()), false},
        {"5: empty sought text", Text(5, QStringLiteral("ANY"), QString()), false},
        {"13: length 3", Numeric(13, 0, 3), false},
        {"0: unused", Text(0, QStringLiteral("A"), QStringLiteral("a")), false},
        {"16: unknown kind", Text(16, QStringLiteral("A"), QStringLiteral("a")), false},
    };
    for (const Case &c : cases) {
        // Adds the row's name to a failure message, as the expectation's own line is the same for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColourConditionMet(c.condition, 1033), c.met);
    }
}

TEST(ColourConditions, WordLengthKindsUseTheCellText)
{
    TColourCategoryRec c;
    // The string holds five UTF-16 units but must count as four: kind 13 is met with 4 and refused
    // with 5. Counting units would turn both results round.
    c.s_actual = QStringLiteral("CAFE\u0301");  // four letters and a combining accent
    // The first row spells out std::tuple so that the element type can be deduced; the bare braces
    // after it convert to that type. Kind 15 is strict, as a length of 4 is below 5 but not below
    // 4.
    for (auto [how, low, met] : {std::tuple{13, 4.0f, true}, {13, 5.0f, false}, {14, 3.0f, true}, {15, 5.0f, true},
                                 {15, 4.0f, false}}) {
        c.how = TColourCategParse(how);
        c.n_seek_low = low;
        EXPECT_EQ(ColourConditionMet(c, 1033), met) << how << " " << low;
    }
}

TEST(ColourConditions, TwoConditionsCombineByTheirLinks)
{
    struct Case {
        const char *name;
        TColourCategoryRec first;
        TColourCategoryRec second;
        bool met;
    };
    // A default record stands for an empty slot. Beside it the other condition decides alone, even
    // with an "and" link, and two empty slots are not met.
    TColourCategoryRec unused;
    const Case cases[] = {
        // Had the second condition been looked at, "but not" would refuse.
        {"or: first met skips the second", Fixed(true, ccl_or), Fixed(true, ccl_but_not), true},
        {"or: first not met, second met", Fixed(false, ccl_or), Fixed(true, ccl_or), true},
        {"or: neither met", Fixed(false, ccl_or), Fixed(false, ccl_or), false},
        {"and: both met", Fixed(true, ccl_and), Fixed(true, ccl_and), true},
        {"and: second not met", Fixed(true, ccl_and), Fixed(false, ccl_and), false},
        {"and: first not met", Fixed(false, ccl_and), Fixed(true, ccl_and), false},
        {"but not: both met", Fixed(true, ccl_but_not), Fixed(true, ccl_but_not), false},
        {"but not: only the first met", Fixed(true, ccl_but_not), Fixed(false, ccl_but_not), true},
        {"but not: first not met", Fixed(false, ccl_but_not), Fixed(false, ccl_but_not), false},
        {"one condition met", Fixed(true, ccl_and), unused, true},
        {"one condition not met", Fixed(false, ccl_and), unused, false},
        {"no conditions", unused, unused, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColourConditionsMet({c.first, c.second}, 1033), c.met);
    }
}

// Each further colour is mixed at 128 with the result so far, so order matters: of red, blue and
// lime, lime weighs about half and the other two about a quarter each. The number paired with a
// colour does not alter the mix, as 0 and 3 blend like neighbours. With no colours the result is
// white.
TEST(ColourConditions, ColoursMixAtHalfWeight)
{
    EXPECT_EQ(MixConditionColours({}), clWhite);
    EXPECT_EQ(MixConditionColours({{0, clRed}}), clRed);
    EXPECT_EQ(MixConditionColours({{0, clRed}, {3, clBlue}}), MixColors(clRed, clBlue, 128));
    EXPECT_EQ(MixConditionColours({{0, clRed}, {1, clBlue}, {2, clLime}}),
              MixColors(MixColors(clRed, clBlue, 128), clLime, 128));
}

TEST(ColourConditions, NeighbourWindowAroundTheNearestOccurrence)
{
    const QString text = QStringLiteral("one two three four five");
    // The second argument picks the side: 2 keeps words on both sides of the one found, 3 those
    // before it, 4 the found word and those after it.
    EXPECT_EQ(NeighbourWindow(text, 2, QStringLiteral("three"), 0, 1, 9), QStringLiteral("two three four"));
    // The window stops just ahead of the found word, so the space between them stays at its end.
    EXPECT_EQ(NeighbourWindow(text, 3, QStringLiteral("three"), 0, 1, 9), QStringLiteral("two "));
    EXPECT_EQ(NeighbourWindow(text, 4, QStringLiteral("three"), 0, 1, 9), QStringLiteral("three four"));
    EXPECT_EQ(NeighbourWindow(text, 2, QStringLiteral("three"), 0, 9, 9), text) << "the span stops at the ends";
    // A span of zero still gives the found word itself, whereas a negative span, like a word that
    // does not occur, gives an empty window.
    EXPECT_EQ(NeighbourWindow(text, 2, QStringLiteral("three"), 0, 0, 9), QStringLiteral("three"));
    EXPECT_EQ(NeighbourWindow(text, 2, QStringLiteral("six"), 0, 1, 9), QString());
    EXPECT_EQ(NeighbourWindow(text, 2, QStringLiteral("three"), 0, -1, 9), QString());

    // Counted from zero, the two x's start at 2 and 12. Position 1 is nearer the first and 15
    // nearer the second; 7 is five away from both, and the earlier one wins.
    const QString twice = QStringLiteral("a x b c d e x f");
    EXPECT_EQ(NeighbourWindow(twice, 4, QStringLiteral("x"), 0, 1, 1), QStringLiteral("x b"));
    EXPECT_EQ(NeighbourWindow(twice, 4, QStringLiteral("x"), 0, 1, 15), QStringLiteral("x f"));
    EXPECT_EQ(NeighbourWindow(twice, 4, QStringLiteral("x"), 0, 1, 7), QStringLiteral("x b")) << "the first of equals";
}

namespace {

// Puts the colour on the first record and leaves the second slot empty, so the one condition
// decides the category.
TColourCategoryRecArray Category(TColourCategoryRec first, TColor colour)
{
    first.colour = colour;
    return {first, TColourCategoryRec()};
}

// The actual text stays empty because categorising takes it from the cell in data_column; column 1
// holds the word.
TColourCategoryRec WordInColumn1(const QString &word)
{
    TColourCategoryRec c = Text(1, QString(), word);
    c.data_column = 1;
    return c;
}

// Column 2 holds the count given to AddWord. The actual value of 0 is a placeholder that would
// fail a limit of 5 if the cell were not read.
TColourCategoryRec FreqAtLeast(float low)
{
    TColourCategoryRec c = Numeric(9, 0, low);
    c.data_column = 2;
    return c;
}

}  // namespace

TEST(ColourCategorise, ColoursThePredefinedSetColumnWithTheMixOfTheCategoriesMet)
{
    TWordList list;  // a word list: its set column is 7
    list.AddWord(QStringLiteral("black cat"), 5);
    list.AddWord(QStringLiteral("dog"), 1);
    list.AddWord(QStringLiteral("cat"), 1);
    // "dog" meets neither category, so this earlier annotation must come through the run
    // unchanged, text included.
    list.SetACategoryAndColour(1, {7, 0x123456, QStringLiteral("kept")});
    TColourCategoryRecArrayArray categories = {Category(WordInColumn1(QStringLiteral("cat")), clRed),
                                               Category(FreqAtLeast(5), clBlue)};
    // Counts category hits, not rows: "cat" is met in rows 0 and 2 and the frequency limit in row
    // 0, giving 2 + 1 = 3. Row 0 meets both and so gets the mixed colour.
    EXPECT_EQ(list.ColourCategorise(categories), 3);
    EXPECT_EQ(list.GetACategoryColour(0, 7), MixColors(clRed, clBlue, 128));
    EXPECT_EQ(list.GetACategoryAndColour(1, 7), (TStringColumnAndColourRec{7, 0x123456, QStringLiteral("kept")}));
    EXPECT_EQ(list.GetACategoryColour(2, 7), clRed);
    EXPECT_EQ(categories[0][0].found, 2);
    EXPECT_EQ(categories[1][0].found, 1);
    // The percentage is taken over the list's entries: 2 of 3.
    EXPECT_FLOAT_EQ(categories[0][0].found_percent, 200.0f / 3);
    EXPECT_TRUE(list.Modified());

    EXPECT_EQ(list.ColourCategorise(categories), 3) << "counts start again";
}

TEST(ColourCategorise, NothingToDoGivesZero)
{
    TWordList list;
    list.AddWord(QStringLiteral("cat"), 5);
    TColourCategoryRecArrayArray none;
    EXPECT_EQ(list.ColourCategorise(none), 0);
    // With no categories the entry must not even be given its private object, where annotations
    // are kept.
    EXPECT_FALSE(list.E(0)->PrivateObjExists());

    TWordList empty;
    TColourCategoryRecArrayArray categories = {Category(FreqAtLeast(1), clRed)};
    EXPECT_EQ(empty.ColourCategorise(categories), 0);
    // An empty list has no entries to divide by, so the percentage must come out as 0 and not NaN.
    EXPECT_EQ(categories[0][0].found_percent, 0.0f);
}

TEST(ColourCategorise, StoppingGivesZero)
{
    TWordList list;
    list.AddWord(QStringLiteral("cat"), 5);
    TColourCategoryRecArrayArray categories = {Category(FreqAtLeast(1), clRed)};
    // This state is shared by the process, so it is put back to 0 below; left set, it would stop
    // later runs too. The second call shows that the same list and categories work once it is
    // cleared.
    ProcessRunContext().panic_mode = 1;
    EXPECT_EQ(list.ColourCategorise(categories), 0);
    ProcessRunContext().panic_mode = 0;
    EXPECT_EQ(list.ColourCategorise(categories), 1);
}

TEST(ColourCategorise, ClearedAnnotationsKeepTheirPlaceAndTakeTheNewColour)
{
    TWordList list;
    list.AddWord(QStringLiteral("cat"), 5);
    list.SetACategoryAndColour(0, {7, clLime, QStringLiteral("pet")});
    list.ClearCategories(7);
    EXPECT_EQ(list.GetACategoryAndColour(0, 7), (TStringColumnAndColourRec{7, 0, QString()}));
    // Clearing blanks the annotation but keeps its slot. The count of 1 after the next run shows
    // that the new colour reused that slot and added no second one for column 7.
    ASSERT_EQ(list.E(0)->privateobj->annotations.Count(), 1);
    TColourCategoryRecArrayArray categories = {Category(FreqAtLeast(1), clRed)};
    list.ColourCategorise(categories);
    EXPECT_EQ(list.GetACategoryColour(0, 7), clRed);
    EXPECT_EQ(list.E(0)->privateobj->annotations.Count(), 1);
}

// Both cells contain "cat", but one word either side of "red" gives "a red cat" in the first and
// "a red hat" in the second, so just the first is coloured.
TEST(ColourCategorise, NeighbourKindsTestOnlyTheWindow)
{
    TWordList list;
    list.AddWord(QStringLiteral("a red cat and a dog"), 1);
    list.AddWord(QStringLiteral("a red hat and a cat"), 1);
    TColourCategoryRec near = WordInColumn1(QStringLiteral("cat"));
    near.how = 2;
    near.neighbour_word = QStringLiteral("RED");
    near.word_span = 1;
    TColourCategoryRecArrayArray categories = {Category(near, clRed)};
    EXPECT_EQ(list.ColourCategorise(categories), 1);
    EXPECT_EQ(list.GetACategoryColour(0, 7), clRed);
    EXPECT_EQ(list.GetACategoryColour(1, 7), 0);

    // Without the neighbour word the window is empty, and the sought word is not looked for in the
    // whole cell instead.
    categories[0][0].neighbour_word = QStringLiteral("absent");
    EXPECT_EQ(list.ColourCategorise(categories), 0);
}

TEST(SetColumnAnnotations, AccessorsAndTheirBounds)
{
    TWordList list;
    list.AddWord(QStringLiteral("cat"));
    // Resets the flag after AddWord, so that Modified() below can be put down to setting the
    // string.
    list.SetModified(false);
    list.SetACategoryString(0, 7, QStringLiteral("noun"));
    EXPECT_TRUE(list.Modified());
    // Setting the colour must keep the string already stored for the same column, and the reverse.
    list.SetACategoryColour(0, 7, clRed);
    EXPECT_EQ(list.GetACategoryString(0, 7), QStringLiteral("noun"));
    EXPECT_EQ(list.GetACategoryColour(0, 7), clRed);
    // A column with no annotation reads as a default record and does not throw; a row index past
    // the end does, as checked below.
    EXPECT_EQ(list.GetACategoryAndColour(0, 8), TStringColumnAndColourRec{});
    list.SetACategoryColour(0, 8, clBtnFace);
    list.ClearACategory(0, 8);
    EXPECT_EQ(list.GetACategoryColour(0, 8), 0) << "a system colour is cleared too";
    try {
        list.GetACategoryAndColour(1, 7);
        ADD_FAILURE() << "no exception";
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("trying to get data index 1 (Count = 1)"));
    }
}
