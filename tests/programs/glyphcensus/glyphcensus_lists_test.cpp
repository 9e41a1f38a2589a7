/*
 * Builds result rows by hand and checks how they read, without a window or a text. Character rows
 * go into their list as holders and come back as tab-separated lines or in the order a sort
 * leaves. N-grams are counted in a tree first, which then fills a list and its total. Percentages
 * are taken against the list's total, so the character tests set it before they read a line.
 */
#include "programs/glyphcensus/glyphcensus_lists.h"

#include "outside/generalruntime_const.h"

#include <gtest/gtest.h>

namespace {

// Position p holds the value p, so a copied line shows which positions it took: ten are filled
// here, and the copy gives 1 to 8.
TCharDataRec Letter(int code, int64_t freq)
{
    TCharDataRec r;
    r.charkind = c_letter;
    r.code_number = code;
    r.code_name = QString(QChar(char16_t(code)));
    r.freq = freq;
    for (int p = 1; p <= 10; ++p)
        r.word_positions[size_t(p)] = p;
    return r;
}

TEST(CharacterRows, TextForms)
{
    TCharDataList list;
    // 5 of 200 gives the 2.50 % below. The total is set by hand, not summed from the rows.
    list.total_characters = 200;
    list.Add(std::make_unique<TCharDataHolder>(Letter('a', 5), &list));
    EXPECT_EQ(list.CopyLine(0), QStringLiteral("97\t' a '\t2.50 %\t") + QString(_MVLetter)
                                    + QStringLiteral("\t5\t\t1\t2\t3\t4\t5\t6\t7\t8"));

    TCharDataRec blank;
    blank.code_number = 32;
    blank.code_name = _MVSpace;
    blank.charkind = c_other;
    blank.wd_class = QStringLiteral("SpaceSeparator");
    blank.freq = 2;
    list.Add(std::make_unique<TCharDataHolder>(blank, &list));
    EXPECT_EQ(list.CopyLine(1), QStringLiteral("32\t") + QString(_MVSpace) + QStringLiteral("\t1.00 %\tSpaceSeparator\t2\t\t\t\t\t\t\t\t\t"));

    TCharDataRec quote = Letter('\'', 1);
    quote.charkind = c_punct;
    list.Add(std::make_unique<TCharDataHolder>(quote, &list));
    EXPECT_TRUE(list.CopyLine(2).startsWith(QStringLiteral("39\t' '' '\t")));
    // A row number past either end gives an empty line.
    EXPECT_EQ(list.CopyLine(3), QString());
    EXPECT_EQ(list.CopyLine(-1), QString());
}

TEST(CharacterRows, PercentagesOfZeroAndOfHugeTotals)
{
    // A total of zero or less works as 1, so there is no division by zero: 3 of 0 reads 300.00 %.
    struct Case {
        int64_t freq, total;
        const char *text;
    } const cases[] = {
        {3, 0, "300.00 %"},
        {3, -1, "300.00 %"},
        {1, 3, "33.33 %"},
        {3000000000LL, 6000000000LL, "50.00 %"},
        {6000000000LL, 6000000000LL, "100.00 %"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PercentText(c.freq, c.total), QString::fromLatin1(c.text)) << c.freq << "/" << c.total;
}

TEST(CharacterRows, CountsBeyond32BitsKeepTheirValue)
{
    TCharDataList list;
    // 6000000000 does not fit in 32 bits, and 3000000000 does not fit in a signed 32-bit number.
    list.total_characters = 6000000000LL;
    TCharDataRec digit;
    digit.charkind = c_digit;
    digit.code_number = '7';
    digit.code_name = QStringLiteral("7");
    digit.freq = 3000000000LL;
    list.Add(std::make_unique<TCharDataHolder>(digit, &list));
    EXPECT_EQ(list.CopyLine(0), QStringLiteral("55\t' 7 '\t50.00 %\t") + QString(_MVDigit)
                                    + QStringLiteral("\t3000000000\t\t\t\t\t\t\t\t\t"));
    TCharGramList grams;
    TCharGramTree tree;
    tree.AddCharGram(QStringLiteral("abc"), word_final, 5000000000LL);
    // Without a count the call adds 1 to the entry of the same gram and position: 5000000000
    // becomes 5000000001.
    tree.AddCharGram(QStringLiteral("abc"), word_final);
    tree.FillList(grams);
    ASSERT_EQ(grams.Count(), 1);
    EXPECT_EQ(grams[0]->data.freq, 5000000001LL);
    EXPECT_EQ(grams.total_chargrams, 5000000001LL);
    EXPECT_EQ(grams.CopyLine(0), QStringLiteral("abc\t5000000001\t100.00 %\t") + QString(_MVWordFinal));
}

TEST(CharacterRows, SortsAreStableAndKindsAboveFiveKeepOrder)
{
    TCharDataList list;
    for (auto [code, freq] : {std::pair{'c', 1}, {'a', 2}, {'b', 2}, {'d', 1}})
        list.Add(std::make_unique<TCharDataHolder>(Letter(code, freq), &list));
    auto codes = [&] {
        QString s;
        for (int i = 0; i < list.Count(); ++i)
            s += QChar(char16_t(list[i]->data.code_number));
        return s;
    };
    // Sort kinds that do not exist must leave the rows as they were added: c, a, b, d.
    list.currentsort = {9, 9, 9};
    ASSERT_TRUE(list.DoADoubleSort(true, true));
    EXPECT_EQ(codes(), QStringLiteral("cabd"));
    list.currentsort = {4, 1, 0};
    ASSERT_TRUE(list.DoADoubleSort(false, true));
    EXPECT_EQ(codes(), QStringLiteral("abcd"));
    list.currentsort = {0, 0, 0};
    ASSERT_TRUE(list.DoADoubleSort(false, false));
    EXPECT_EQ(codes(), QStringLiteral("dcba"));
}

TEST(CharGrams, TreeCountsPerPositionAndListsInOrder)
{
    // Gram and position together make an entry. "the" has 2 as initial and 3 as medial, which stay
    // two rows; with "abc" the total is 6, so the shares are 16.67, 33.33 and 50.00 %.
    TCharGramTree tree;
    tree.AddCharGram(QStringLiteral("the"), word_initial);
    tree.AddCharGram(QStringLiteral("abc"), word_medial);
    tree.AddCharGram(QStringLiteral("the"), word_initial);
    tree.AddCharGram(QStringLiteral("the"), word_medial, 3);
    EXPECT_EQ(tree.EntryCount(), 3);
    TCharGramList list;
    tree.FillList(list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.total_chargrams, 6);
    EXPECT_EQ(list.CopyLine(0), QStringLiteral("abc\t1\t16.67 %\t") + QString(_MVWordMedial));
    EXPECT_EQ(list.CopyLine(1), QStringLiteral("the\t2\t33.33 %\t") + QString(_MVWordInitial));
    EXPECT_EQ(list.CopyLine(2), QStringLiteral("the\t3\t50.00 %\t") + QString(_MVWordMedial));
    list.currentsort = {1, 0, 0};
    ASSERT_TRUE(list.DoADoubleSort(false, true));
    EXPECT_EQ(list[0]->data.freq, 3);
    EXPECT_EQ(list[2]->data.freq, 1);
    tree.Clear();
    EXPECT_EQ(tree.EntryCount(), 0);
}

}  // namespace
