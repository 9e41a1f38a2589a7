/*
 * Checks how words become sort codes, how the codes become text again, and how coded words
 * compare. A code is a 1-based place in the current group's sort order, so encoding reads a rank
 * table and decoding reads the order itself. Codes that number a letter group stand for several
 * characters. Tests that need letter groups, separators or equivalences call loadEnglish first,
 * since loading that line moves the letters to 168 and up. The tables are shared state, so what a
 * test expects depends on the line or code page loaded before.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/chartables16.h"
#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/mdef_old16.h"

namespace {

class SortCodes : public LegacyTest {
protected:
    // The English line of the tests: A at 168 ... letter groups "ch" (1)
    // and "sch" (2), "(É)" standing for E, "{æ=ae}".
    void loadEnglish()
    {
        // The letters take places from 168: C is 170, D 171, E 172, É 173, S 178 and T 179. The
        // letter groups and the braces take no place of their own.
        writeLangInfo("English 1252] A B C ch D E (#201) #233 F {#230=ae} G H S sch T\n");
        uint8_t group = 0;
        ASSERT_TRUE(LoadLanguageInfo(group));
    }
    static QByteArray encoded(QByteArray text)
    {
        EncodeForSorting(text, LegacyState().rank_tables[LegacyState().current_group]);
        return text;
    }
    static QByteArray decoded(QByteArray text)
    {
        DecodeSortedWord(text, LegacyState().sort_orders[LegacyState().current_group]);
        return text;
    }
    static int compare(const QByteArray &a, const QByteArray &b, bool reverse, int mode)
    {
        // Encoding goes through the current group, while the order passed on is that of group 0;
        // the two agree here because English belongs to group 0.
        return SortCompare(encoded(a), encoded(b), reverse, mode, LegacyState().sort_orders[0]);
    }
};

QByteArray bytes(std::initializer_list<int> codes)
{
    QByteArray out;
    for (int c : codes)
        out.append(char(c));
    return out;
}

TEST_F(SortCodes, DecodingGivesTheOrdersCharacterAQuestionMarkBelow32AndLetterGroups)
{
    // In the built-in order place 1 is the blank, 2 is "!", 43 is "~" and 48 is "A"; 200 and 255
    // have no character there and give question marks.
    EXPECT_EQ(decoded(bytes({48, 1, 2, 43, 200, 255})), "A !~??");
    loadEnglish();
    // A letter group holds one code per character, so 1, 1 reads as "ch" and 2, 2, 2 as "sch", and
    // the length stays the same.
    EXPECT_EQ(decoded(bytes({1, 1, 168, 2, 2, 2})), "chAsch");
    // A code below 32 that numbers no group reads through the order.
    EXPECT_EQ(decoded(bytes({5, 168})), "$A");
    // A group cut short by the word's end fills only what is there.
    QByteArray cut = bytes({168, 2});
    DecodeSortedWord(cut, LegacyState().sort_orders[0]);
    EXPECT_EQ(cut, "As");
    EXPECT_EQ(cut.size(), 2);
}

TEST_F(SortCodes, EveryCodeDecodesToAPrintableCharacter)
{
    loadEnglish();
    for (int group = 0; group < language_group_count; ++group) {
        QByteArray all;
        // Code 0 is left out: it marks the end of an order and is no place in it.
        for (int c = 1; c <= 255; ++c)
            all.append(char(c));
        DecodeSortedWord(all, LegacyState().sort_orders[size_t(group)]);
        ASSERT_GE(all.size(), 255);
        for (char c : all.left(255))
            EXPECT_GE(uint8_t(c), 32) << group;
    }
}

TEST_F(SortCodes, EncodingAndDecodingGiveWordsBackUpperCased)
{
    for (int group = 0; group < language_group_count; ++group) {
        // Only the current group's rank table maps lower case to upper case, so each group is made
        // current before its words are encoded.
        SetCodePageCharTables(group == Turkish ? 1254 : LanguageGroupCodePage(uint8_t(group)));
        const TLegacyUnitState &s = LegacyState();
        const TSortOrder &order = s.sort_orders[size_t(group)];
        auto inOrder = [&order](uint8_t c) { return std::find(order.begin(), order.end(), c) != order.end(); };
        QByteArray word(" ");
        QByteArray expected(" ");
        // Index 43 is place 44, the first after the 43 signs that the groups share. In group 0 the
        // letter A adds "Aa " to the word and "AA " to what is expected.
        for (size_t p = 43; p < order.size() && order[p] != 0; ++p) {
            const uint8_t c = order[p];
            word.append(char(c));
            expected.append(char(c));
            // Zero means that no partner was found, which the test against 32 below relies on.
            uint8_t partner = 0;
            if (c >= 'A' && c <= 'Z')
                partner = uint8_t(c + 32);
            else if (const qsizetype k = s.upper_partners.indexOf(char(c)); k >= 0)
                partner = uint8_t(s.lower_partners[k]);
            // A partner that has a place of its own in the order reads as itself.
            if (partner >= 32 && !inOrder(partner)) {
                word += char(partner) + QByteArray(" ");
                expected += char(c) + QByteArray(" ");
            }
        }
        EXPECT_EQ(decoded(encoded(word)), expected) << "group " << group;
    }
}

TEST_F(SortCodes, ControlCharactersEncodeAsTheBlank)
{
    // A is at 48 and seven accented forms and Æ follow it, so B is at 56; both control characters
    // become 1, the blank's place.
    EXPECT_EQ(encoded("a\tb\x01"), bytes({48, 1, 56, 1}));
    loadEnglish();
    // Loading the line copies the places from 1 on to 121 and up, so the blank now ranks 121.
    EXPECT_EQ(encoded("a\tb"), bytes({168, 121, 169}));
}

TEST_F(SortCodes, LetterGroupsEncodeAsTheirOrderCodeOnePerCharacter)
{
    loadEnglish();
    // The longer group wins: the "ch" inside "sch" is not taken by itself.
    EXPECT_EQ(encoded("schach"), bytes({2, 2, 2, 168, 1, 1}));
    EXPECT_EQ(encoded("sc"), bytes({178, 170}));
    // A letter group comes back in lower case, as the line spells it, while the single e comes
    // back as its upper-case letter.
    EXPECT_EQ(decoded(encoded("Tschech")), "TschEch");
    // A group's number turns into the place it sorts at: "ch" after C gives 171, "sch" after S
    // gives 179. With just two groups loaded, 3 passes unchanged, as does a plain place such as
    // 168.
    EXPECT_EQ(SpecialSortCode(1), 171);
    EXPECT_EQ(SpecialSortCode(2), 179);
    EXPECT_EQ(SpecialSortCode(3), 3);
    EXPECT_EQ(SpecialSortCode(168), 168);
}

TEST_F(SortCodes, ModeZeroGivesTheDifferenceOfTheFirstCodesThatDiffer)
{
    struct Case {
        QByteArray a;
        QByteArray b;
        bool reverse;
        int expected;
    };
    // Codes compare as unsigned values, so 200 against 10 gives 190, and a missing code counts as
    // 0 going forward. In reverse the words are read from their ends, and a word that merely goes
    // on longer gives 1 or -1, not its next code.
    const QList<Case> cases = {
        {bytes({50, 60}), bytes({50, 70}), false, -10}, {bytes({50, 200}), bytes({50, 10}), false, 190},
        {bytes({50}), bytes({50, 70}), false, -70},     {bytes({50, 70}), bytes({50, 70}), false, 0},
        {bytes({60, 50}), bytes({70, 50}), true, -10},  {bytes({9, 50}), bytes({50}), true, 1},
        {bytes({50}), bytes({9, 50}), true, -1},        {"", "", false, 0},
        {"", "", true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SortCompare(c.a, c.b, c.reverse, compare_codes, LegacyState().sort_orders[0]), c.expected)
            << c.a.toHex().constData() << " " << c.b.toHex().constData() << " " << c.reverse;
}

TEST_F(SortCodes, ModeOneOrdersLetterGroupsSeparatorsAndEquivalences)
{
    loadEnglish();
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    struct Case {
        QByteArray a;
        QByteArray b;
        int expected;  // sign
    };
    // É counts as E until the rest of the words is equal, so "Éb" follows "Ea" though "É" follows
    // "E"; æ likewise reads as "ae" and breaks a tie by coming first. The literals are split
    // because b and c would otherwise be taken into the hex escape.
    const QList<Case> forward = {
        {"c", "ch", -1},    {"ch", "d", -1},     {"cz", "ch", -1},  {"chz", "d", -1},
        {"E", "\xc9", -1},  {"\xc9" "b", "Ea", 1}, {"\xc9", "F", -1}, {"ab", "abc", -1},
        {"\xe6" "b", "aeb", -1}, {"\xe6" "b", "aec", -1}, {"\xe6" "c", "aeb", 1}, {"a", "a", 0},
        {"A", "a", 0},      {"b", "a", 1},
    };
    for (const Case &c : forward) {
        EXPECT_EQ(sign(compare(c.a, c.b, false, compare_alphabet)), c.expected) << c.a.constData() << " " << c.b.constData();
        EXPECT_EQ(sign(compare(c.b, c.a, false, compare_alphabet)), -c.expected) << c.b.constData() << " " << c.a.constData();
    }
    const QList<Case> reverse = {
        {"ba", "ca", -1}, {"ab", "b", 1}, {"b", "ab", -1}, {"a\xc9", "aE", 1}, {"xc", "xch", -1}, {"ab", "ab", 0},
    };
    for (const Case &c : reverse)
        EXPECT_EQ(sign(compare(c.a, c.b, true, compare_alphabet)), c.expected) << c.a.constData() << " " << c.b.constData();
}

TEST_F(SortCodes, ComparisonsOfEmptyAndLongestWordsEnd)
{
    loadEnglish();
    const QByteArray longest(255, char(255));
    // This word differs from the longest in its last character alone, so a forward comparison must
    // reach the end to see it.
    const QByteArray almost = QByteArray(254, char(255)) + char(1);
    for (int mode : {compare_codes, compare_alphabet}) {
        for (bool reverse : {false, true}) {
            EXPECT_EQ(SortCompare("", "", reverse, mode, LegacyState().sort_orders[0]), 0);
            EXPECT_EQ(SortCompare(longest, longest, reverse, mode, LegacyState().sort_orders[0]), 0);
            EXPECT_NE(SortCompare(longest, almost, reverse, mode, LegacyState().sort_orders[0]), 0);
            EXPECT_LT(SortCompare("", longest, reverse, mode, LegacyState().sort_orders[0]), 0);
        }
    }
}

TEST(WordStart, FindsTheFirstLetterHighCharacterOrDigit)
{
    struct Case {
        QByteArray text;
        int from;
        int expected;
    };
    // When nothing is found the result is the length of the text, as in the 3 for the signs alone,
    // and a start past the end gives the length too. A blank or a dot at the start also stops the
    // search, so " x" gives 0.
    const QList<Case> cases = {{"::ab", 0, 2}, {";?\xe9", 0, 2}, {";?7", 0, 2}, {"@[\\", 0, 3},
                               {"..Z", 1, 1},  {" x", 0, 0},        {"a b", 1, 1},   {"x", 5, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(WordStartAt(c.text, c.from), c.expected) << c.text.constData();
}

}  // namespace
