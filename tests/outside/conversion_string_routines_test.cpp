/*
 * Checks the text helpers that cut a string at a divider, test whether a stretch is a whole word,
 * delete or replace a set of characters, and build opening and closing chunk markers. Each test
 * runs a table of inputs through one or two functions. Empty text has a row in each table because
 * the results differ: cutting gives one empty piece, while the others give false or an empty
 * string.
 */
#include "outside/conversion_string_routines.h"

#include <gtest/gtest.h>

TEST(ConversionStringRoutines, CuttingKeepsEveryPieceUntrimmed)
{
    // There is one more piece than there are dividers, so text with three tabs gives four pieces
    // even when two of them are empty.
    const struct {
        QString text;
        QChar divider;
        QStringList pieces;
    } cases[] = {
        {QStringLiteral("a\tb\tc"), u'\t', {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral(" a \t b "), u'\t', {QStringLiteral(" a "), QStringLiteral(" b ")}},
        {QStringLiteral("a\t\tb\t"), u'\t', {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
        {QStringLiteral("abc"), u'\t', {QStringLiteral("abc")}},
        {QString(), u'\t', {QString()}},
        {QStringLiteral("/"), u'/', {QString(), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WideStringListFromWideString(c.text, c.divider), c.pieces) << c.text.toStdString();
}

TEST(ConversionStringRoutines, WholeWordLooksAtTheCharactersRoundTheStretch)
{
    // pos and len count UTF-16 units, so a letter outside the BMP takes two: x stands at 2 right
    // after it, and at 3 with a space between. In the row with the accent, the stretch of 4 ends
    // just before the accent at index 4.
    const struct {
        QString text;
        qsizetype pos, len;
        bool whole;
    } cases[] = {
        {QStringLiteral("be"), 0, 2, true},
        {QStringLiteral("to be or"), 3, 2, true},
        {QStringLiteral("being"), 0, 2, false},         // a letter after
        {QStringLiteral("maybe"), 3, 2, false},         // a letter before
        {QStringLiteral("be2"), 0, 2, false},           // digits are word characters
        {QStringLiteral("(be)"), 1, 2, true},           // punctuation is not
        {QStringLiteral("New_York"), 4, 4, true},       // nor is the underscore
        {QStringLiteral("cafe\u0301"), 0, 4, false},    // a combining accent belongs to the word
        {QStringLiteral("\u00e9t\u00e9 x"), 0, 3, true},
        {QStringLiteral("x\U0001D400"), 0, 1, false},   // a letter outside the BMP after
        {QStringLiteral("\U0001D400x"), 2, 1, false},   // and before
        {QStringLiteral("\U0001D400 x"), 3, 1, true},
        // Stretches that are not in the text, or empty, are no words.
        {QStringLiteral("be"), 1, 2, false},
        {QStringLiteral("be"), -1, 2, false},
        {QStringLiteral("be"), 0, 0, false},
        {QString(), 0, 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsWholeWord(c.text, c.pos, c.len), c.whole) << c.text.toStdString() << " at " << c.pos;
}

TEST(ConversionStringRoutines, CharacterSetsAreDeletedOrReplaced)
{
    // The set is taken as single characters, not as one substring. Replacing puts in one * for
    // each match, so three dashes become three stars, and an empty set changes nothing.
    const struct {
        QString text, chars;
        QString stripped, replaced;  // replaced with "*"
    } cases[] = {
        {QStringLiteral("a-b;c"), QStringLiteral("-;"), QStringLiteral("abc"), QStringLiteral("a*b*c")},
        {QStringLiteral("abc"), QString(), QStringLiteral("abc"), QStringLiteral("abc")},
        {QStringLiteral("---"), QStringLiteral("-"), QString(), QStringLiteral("***")},
        {QString(), QStringLiteral("-"), QString(), QString()},
        {QStringLiteral("\u00ab\u00e9\u00bb"), QStringLiteral("\u00ab\u00bb"), QStringLiteral("\u00e9"),
         QStringLiteral("*\u00e9*")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StrippedOfChars(c.text, c.chars), c.stripped) << c.text.toStdString();
        EXPECT_EQ(ReplaceAnyOfTheseWithChar(c.text, c.chars, u'*'), c.replaced) << c.text.toStdString();
    }
}

TEST(ConversionStringRoutines, ChunkMarkersOpenNumberedAndClose)
{
    // The marker may come with or without its angle brackets, and spaces round it are dropped. The
    // number goes only into the opening tag. Brackets with nothing inside give empty strings, not
    // a tag made of a number alone.
    const struct {
        QString marker;
        int32_t number;
        QString opening, closing;
    } cases[] = {
        {QStringLiteral("chunk"), 3, QStringLiteral("<chunk 3>"), QStringLiteral("</chunk>")},
        {QStringLiteral("<chunk>"), 1, QStringLiteral("<chunk 1>"), QStringLiteral("</chunk>")},
        {QStringLiteral("  <s> "), 12, QStringLiteral("<s 12>"), QStringLiteral("</s>")},
        {QString(), 1, QString(), QString()},
        {QStringLiteral("<>"), 1, QString(), QString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TagOnNumbered(c.marker, c.number), c.opening) << c.marker.toStdString();
        EXPECT_EQ(TagSwitchedOff(c.marker), c.closing) << c.marker.toStdString();
    }
}
