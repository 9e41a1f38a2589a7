/*
 * Checks how a language and a code page are brought into agreement, and how a line of the language
 * file is turned into sort orders, rank tables, letter groups, separators and equivalences. The
 * tests change the shared unit state, call the loader or the reconciling function, and read the
 * same state back. Messages are caught by the fixture's recorder, or by a note sink when one is
 * set. Places in an order count from 1 while its array counts from 0, and rank tables start at
 * character 32, which explains the offsets throughout. A failed load has to leave the tables as
 * they were, which the tests check by comparing snapshots.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/chartables16.h"
#include "programs/legacylift/codepage16.h"
#include "programs/legacylift/mdefault16.h"
#include "programs/legacylift/mdef_old16.h"

#include "outside/code_pages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <unicode/uchar.h>

namespace {

using testsupport::ScratchDir;

class CodePages : public LegacyTest {
protected:
    // A snapshot of every table a language line can change.
    struct Tables {
        std::array<TSortOrder, language_group_count> orders;
        std::array<TRankTable, language_group_count> ranks;
        QByteArrayList specials;
        int specialCount;
        int equivalenceCount;
        QByteArray plain;
        QByteArray paren;
        uint16_t languageCodePage;
        // The defaulted comparison takes in each member above, so a field added to the snapshot is
        // compared without further code.
        bool operator==(const Tables &) const = default;
    };
    // Each special sort is flattened to text, its order, its sort code and its letters between
    // slashes, so that the lists compare as plain byte arrays. The values are returned in the
    // order in which the struct declares its fields.
    static Tables tables()
    {
        const TLegacyUnitState &s = LegacyState();
        QByteArrayList specials;
        for (const special_sorts_rec &rec : s.special_sorts)
            specials.append(QByteArray::number(rec.order) + '/' + QByteArray::number(rec.sort_code) + '/' + rec.w);
        return {s.sort_orders, s.rank_tables, specials, s.special_count, s.equivalence_count,
                s.plain_separators, s.paren_separators, s.language_code_page};
    }
    // Both ends are places counted from 1 and both are included: 1 to 43 reads the array from
    // index 0 to 42.
    static QByteArray orderBytes(uint8_t group, int from, int to)
    {
        const TSortOrder &order = LegacyState().sort_orders[group];
        return QByteArray(reinterpret_cast<const char *>(order.data()) + from - 1, to - from + 1);
    }
};

TEST(LanguageTables, GroupsLocalesAndCodePageGroups)
{
    // Group 0 is also the answer for 0 and for a number as high as 52.
    const QList<std::pair<int, int>> groups = {{27, 3}, {30, 2}, {13, 4}, {17, 1}, {39, 5}, {12, 0}, {0, 0}, {52, 0}};
    for (auto [language, group] : groups)
        EXPECT_EQ(LanguageGroupOf(uint8_t(language)), group) << language;
    const QList<std::pair<int, int>> locales = {{0, 2057},  {2, 2057},  {12, 2057}, {24, 2057}, {15, 1036},
                                                {31, 2074}, {32, 3098}, {41, 0},    {4, 0},     {40, 1058}};
    for (auto [language, locale] : locales)
        EXPECT_EQ(LanguageToLocaleId(uint8_t(language)), locale) << language;
    // The page 852 gives group 0, unlike 1250, which gives 3, even though a later test finds 852
    // suitable for Czech. Group and suitability are therefore separate questions, and one cannot
    // be derived from the other.
    const QList<std::pair<int, int>> pages = {{866, 2}, {771, 4}, {852, 0}, {1250, 3}, {8, 2},
                                              {737, 1}, {1254, 5}, {1257, 4}, {0, 0}};
    for (auto [page, group] : pages)
        EXPECT_EQ(CodePageToLanguageGroup(uint16_t(page)), group) << page;
    EXPECT_EQ(language_names(Grek), QStringLiteral("Greek"));
    EXPECT_EQ(language_names(Serbian), QStringLiteral("Serbian (1250)"));
    EXPECT_EQ(language_names(Other12), QStringLiteral("Other 12"));
}

TEST_F(CodePages, ACodePageThatSuitsIsKeptOneThatDoesNotIsResetWithAMessage)
{
    writeLangInfo("English 1252] A B\nRussian 1251] A B\n");
    uint8_t group = 0;
    uint8_t language = English;
    uint16_t codePage = 850;
    // The arguments go in by reference and may be changed. The result is true here although 850 is
    // kept, because the page is new to the shared state; it tells of a change, not of a reset.
    EXPECT_TRUE(ReconcileCodePage(group, language, codePage));
    EXPECT_EQ(codePage, 850);
    EXPECT_EQ(LegacyState().current_code_page, 850);
    EXPECT_TRUE(recorder.seen.isEmpty());

    // The page 1250 does not suit English, so the caller's variable and the shared state both end
    // at 1252, and the user is told.
    codePage = 1250;
    EXPECT_TRUE(ReconcileCodePage(group, language, codePage));
    EXPECT_EQ(codePage, 1252);
    EXPECT_EQ(LegacyState().current_code_page, 1252);
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Codepage reset to 1252 to suit English"));
    EXPECT_EQ(recorder.seen[0].notice.kind, TNoticeKind::Information);
    EXPECT_EQ(recorder.seen[0].notice.buttons, (QList<int>{nbOK, nbHelp}));
    EXPECT_EQ(recorder.seen[0].helpContext, 471);

    // Nothing new: only the character tables are rebuilt.
    EXPECT_FALSE(ReconcileCodePage(group, language, codePage));

    language = Russian;
    // A page of 0 suits no more than a wrong one does: it is replaced by the page for Russian, and
    // the group passed in is set to match.
    codePage = 0;
    EXPECT_TRUE(ReconcileCodePage(group, language, codePage));
    EXPECT_EQ(codePage, 1251);
    EXPECT_EQ(group, Cyrillic);
    EXPECT_EQ(LegacyState().current_group, Cyrillic);
    EXPECT_EQ(LegacyState().current_language, Russian);
    EXPECT_EQ(recorder.seen.last().notice.text, QStringLiteral("Codepage reset to 1251 to suit Russian"));
}

TEST_F(CodePages, ReconcilingTheCurrentValuesLoadsTheirLanguageLine)
{
    writeLangInfo("English 1252] Q ch\n");
    // No arguments are passed: the language and the page come from the shared state, and since
    // they already suit each other no message appears.
    ReconcileCurrentCodePage();
    const TLegacyUnitState &s = LegacyState();
    EXPECT_TRUE(recorder.seen.isEmpty());
    EXPECT_EQ(s.current_code_page, 1252);
    EXPECT_EQ(s.current_language, English);
    EXPECT_EQ(s.special_count, 1);
    // Index 167 is place 168, where the letters of a loaded line begin; the lower-case q gets the
    // same rank through its case partner.
    EXPECT_EQ(s.sort_orders[0][167], 'Q');
    EXPECT_EQ(s.rank_tables[0]['q' - 32], 168);
}

TEST_F(CodePages, TheLanguageLinesCodePageDecidesForOtherLanguages)
{
    // The line for "Other 10" stands first, so a match on the first characters alone would give
    // 1257 instead of 1250.
    writeLangInfo("Other 10 1257] A\nOther 1  1250] A B\n");
    // Before the line is loaded nothing ties this language to 1250. Afterwards the page read from
    // the line is the one that suits, and 1252 does not.
    EXPECT_FALSE(CodePageSuitsLanguage(1250, Other1));
    LegacyState().current_language = Other1;
    uint8_t group = 0;
    ASSERT_TRUE(LoadLanguageInfo(group));
    EXPECT_EQ(LegacyState().language_code_page, 1250);
    EXPECT_TRUE(CodePageSuitsLanguage(1250, Other1));
    EXPECT_FALSE(CodePageSuitsLanguage(1252, Other1));
    // These answers do not come from the loaded line, whose page is 1250: each language has
    // suitable pages of its own, older ones such as 852 and 437 among them.
    const QList<std::pair<int, int>> suits = {{1250, Polish}, {852, Czech}, {437, English}, {1257, Estonian},
                                              {771, Lithuanian}, {737, Grek}, {1254, Turk}, {8, Ukrainian}};
    for (auto [page, lang] : suits)
        EXPECT_TRUE(CodePageSuitsLanguage(uint16_t(page), uint8_t(lang))) << page << " " << lang;
    EXPECT_FALSE(CodePageSuitsLanguage(771, Latvian));
}

TEST_F(CodePages, BuiltInOrdersBeginAlikeAndReadAsTheirGroupsCodePage)
{
    // The blank, the 32 characters from 33 to 64 and ten more signs make the 43 places that begin
    // each built-in order.
    QByteArray common(" ");
    for (int c = 33; c <= 64; ++c)
        common.append(char(c));
    common += "[\\]^_`{|}~";
    for (int group = 0; group < language_group_count; ++group)
        EXPECT_EQ(orderBytes(uint8_t(group), 1, 43), common) << group;

    auto lettersOf = [](uint8_t group) {
        const TSortOrder &order = LegacyState().sort_orders[group];
        QByteArray bytes;
        // The letters start at index 43, place 44, and a zero byte ends the order.
        for (size_t p = 43; p < order.size() && order[p] != 0; ++p)
            bytes.append(char(order[p]));
        return MultiByteToWideChar(LanguageGroupCodePage(group == Turkish ? 0 : group), 0, bytes);
    };
    EXPECT_EQ(lettersOf(0), QStringLiteral("©£¢¥AÀÁÂÃÄÅÆBCÇDÐEÈÉÊFGHIÌÍÎÏJKLMNÑOÒÓÔÕÖØPQRSTUÙÚÛÜVWXYÝZ"));
    EXPECT_EQ(lettersOf(3), QStringLiteral("©AĄÁÂĂÄBCĆÇČDĎĐEÉĘËĚFGHIÍÎJKLĹŁĽMNŃŇOÓÔŐÖPQRŔŘSŞŠŚTŤŢUŮÚŰÜVWXYÝZŻŽŹ"));
    EXPECT_EQ(LegacyState().sort_orders[5], LegacyState().sort_orders[0]);
    // Place 113 is the last one used in this group and 114 holds the zero that ends it. The length
    // 9 is given because the literal contains that zero.
    EXPECT_EQ(orderBytes(2, 106, 114), QByteArray("\xbd\xaa\x8c\x8a\xa1\xa3\xa5\xa8\0", 9));
}

TEST(CasePartners, ArePairsThatLowerCasingMakes)
{
    struct Exception {
        uint16_t page;
        uint8_t upper;
        uint8_t lower;
    };
    // These pairs are kept as they are although lower casing the first character does not give the
    // second; any other pair that breaks the rule fails the test.
    const QList<Exception> kept = {{8, 165, 181},    {866, 211, 253},  {737, 210, 242},
                                   {1253, 210, 242}, {1253, 213, 224}, {1253, 201, 192}};
    const QList<uint16_t> pages = CasePartnerCodePages();
    EXPECT_EQ(pages.size(), 15);
    for (uint16_t page : pages) {
        QByteArray upper;
        QByteArray lower;
        CasePartnersOf(page, upper, lower);
        // The two lists are read side by side, the k-th upper-case byte belonging to the k-th
        // lower-case one, so they must have equal lengths.
        ASSERT_EQ(upper.size(), lower.size()) << page;
        ASSERT_LE(upper.size(), 50);
        ASSERT_GT(upper.size(), 0);
        // The bytes are read in the Windows page of the page's group, not in the page itself,
        // because the older pages' partner lists are written in that page's codes.
        const uint16_t windowsPage = LanguageGroupCodePage(CodePageToLanguageGroup(page));
        for (qsizetype k = 0; k < upper.size(); ++k) {
            const uint8_t u = uint8_t(upper[k]);
            const uint8_t l = uint8_t(lower[k]);
            const bool exception = std::any_of(kept.begin(), kept.end(), [&](const Exception &e) {
                return e.page == page && e.upper == u && e.lower == l;
            });
            if (exception)
                continue;
            const QString upperChar = MultiByteToWideChar(windowsPage, 0, QByteArray(1, char(u)));
            const QString lowerChar = MultiByteToWideChar(windowsPage, 0, QByteArray(1, char(l)));
            EXPECT_EQ(u_tolower(UChar32(upperChar[0].unicode())), UChar32(lowerChar[0].unicode()))
                << page << ": " << int(u) << "/" << int(l);
        }
    }
    // The arrays start out filled to show that a page without partners empties them, rather than
    // leaving an earlier page's partners in place.
    QByteArray upper("x");
    QByteArray lower("y");
    CasePartnersOf(1254, upper, lower);
    EXPECT_TRUE(upper.isEmpty());
    EXPECT_TRUE(lower.isEmpty());
}

TEST_F(CodePages, RankTablesGiveTheLastPositionOrTheOwnValueAndPartnersInTheCurrentGroup)
{
    // This makes Cyrillic the current group, the one whose rank table also takes in case partners.
    SetCodePageCharTables(1251);
    const TLegacyUnitState &s = LegacyState();
    EXPECT_EQ(s.current_group, Cyrillic);
    for (int group = 0; group < language_group_count; ++group) {
        const TSortOrder &order = s.sort_orders[size_t(group)];
        for (int c = 32; c <= 255; ++c) {
            int last = 0;
            // The search runs on to 255 without stopping at the first match, since the last place
            // of a character is the one that counts.
            for (int p = 1; p <= 255; ++p) {
                if (order[size_t(p) - 1] == c)
                    last = p;
            }
            const uint8_t rank = s.rank_tables[size_t(group)][size_t(c) - 32];
            if (last) {
                // A character that stands in the order is ranked by its place. One that does not
                // keeps its own value, but in the current group it may have its partner's rank
                // instead, so that group is left out of the second check.
                EXPECT_EQ(rank, last) << group << " " << c;
            } else if (group != Cyrillic) {
                EXPECT_EQ(rank, c) << group << " " << c;
            }
            EXPECT_NE(rank, 0);
        }
    }
    const TRankTable &cyrillic = s.rank_tables[Cyrillic];
    EXPECT_EQ(cyrillic[163 - 32], 111);  // 163 stands twice; the last place counts
    EXPECT_EQ(cyrillic['a' - 32], cyrillic['A' - 32]);
    // In the Windows Cyrillic page 224 and 192 are the small and capital A, and 184 and 168 the
    // small and capital Yo.
    EXPECT_EQ(cyrillic[224 - 32], cyrillic[192 - 32]);
    EXPECT_EQ(cyrillic[184 - 32], cyrillic[168 - 32]);
    EXPECT_EQ(s.rank_tables[Western]['a' - 32], 'a');  // no partners outside the current group
}

TEST_F(CodePages, ALanguageLineBuildsTheOrderLetterGroupsSeparatorsAndEquivalences)
{
    // The wanted line comes second and has leading blanks, doubled blanks and a carriage return at
    // its end, all of which the loader has to accept.
    writeLangInfo("French 1252] X\n"
                  " English  1252]  Q B X C ch D E (#201) #233 F+ {#230=ae} G sch  \r\n");
    // The value 9 is no group, so finding Western afterwards proves that the loader set it.
    uint8_t group = 9;
    ASSERT_TRUE(LoadLanguageInfo(group));
    EXPECT_EQ(group, Western);
    EXPECT_TRUE(recorder.seen.isEmpty());
    const TLegacyUnitState &s = LegacyState();
    // The signs are repeated 120 places higher, 1 to 47 at 121 to 167, so that they still come
    // before the line's own letters at 168.
    EXPECT_EQ(orderBytes(0, 121, 167), orderBytes(0, 1, 47));
    // Ten characters fill 168 to 177 and a zero follows at 178. Neither the letter groups, the
    // plus sign nor the braces take a place. The literal is split because F would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(orderBytes(0, 168, 178), QByteArray("QBXCDE\xc9\xe9" "FG\0", 11));

    ASSERT_EQ(s.special_count, 2);
    EXPECT_EQ(s.special_sorts[0].w, "ch");
    EXPECT_EQ(s.special_sorts[0].order, 1);
    // A letter group takes the place that is next when it is read: "ch" follows C at 171 and gets
    // 172, which D then takes as well. Being last, "sch" gets 178, the first place after G.
    EXPECT_EQ(s.special_sorts[0].sort_code, 172);
    EXPECT_EQ(s.special_sorts[1].w, "sch");
    EXPECT_EQ(s.special_sorts[1].order, 2);
    EXPECT_EQ(s.special_sorts[1].sort_code, 178);
    QByteArrayList singles;
    // After the letter groups come the single characters, sorted by byte value and not by the
    // order of the line. An empty entry or the end of the table ends them, so Q, the seventh
    // single, is at index 8 and still carries its place, 168.
    for (int k = 2; k < max_special_sorts && !s.special_sorts[size_t(k)].w.isEmpty(); ++k)
        singles.append(s.special_sorts[size_t(k)].w);
    EXPECT_EQ(singles, (QByteArrayList{"B", "C", "D", "E", "F", "G", "Q", "X", "\xc9", "\xe9"}));
    EXPECT_EQ(s.special_sorts[8].order, 168);  // Q

    // The parentheses make É a form of E: the letter before them goes into the plain list and the
    // one inside into the other, each followed by a comma. The encoded lists hold just the places,
    // 173 for E and 174 for É.
    EXPECT_EQ(s.plain_separators, "E,");
    EXPECT_EQ(s.paren_separators, "\xc9,");
    EXPECT_EQ(s.encoded_plain_separators, QByteArray(1, char(173)));
    EXPECT_EQ(s.encoded_paren_separators, QByteArray(1, char(174)));
    ASSERT_EQ(s.equivalence_count, 1);
    EXPECT_EQ(s.equivalences[0].ch, 230);
    EXPECT_EQ(s.equivalences[0].first, 'a');
    EXPECT_EQ(s.equivalences[0].second, 'e');
    EXPECT_EQ(s.encoded_equivalences[0].first, s.rank_tables[0]['a' - 32]);
    // The bounds cover the first letters of the letter groups, here "ch" and "sch", and not those
    // of the single letters.
    EXPECT_EQ(s.lowest_first_letter, 'c');
    EXPECT_EQ(s.highest_first_letter, 's');
    // The blank stands at both 1 and 121, and the later place gives the rank.
    EXPECT_EQ(s.rank_tables[0][' ' - 32], 121);
    EXPECT_EQ(s.rank_tables[0]['q' - 32], 168);
}

TEST_F(CodePages, AMissingFileOrLanguageIsReportedAndChangesNothing)
{
    const Tables before = tables();
    uint8_t group = 0;
    EXPECT_FALSE(LoadLanguageInfo(group));
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Couldn't find\r") + scratch.file(QStringLiteral("langinfo.txt")));
    EXPECT_EQ(recorder.seen[0].helpContext, 465);

    // A name has to match from its start: "Middle English" contains the wanted name but is not
    // taken for it, and the line of blanks is passed over.
    writeLangInfo("French 1252] A B\nMiddle English 1252] A\n   \n");
    EXPECT_FALSE(LoadLanguageInfo(group));
    ASSERT_EQ(recorder.seen.size(), 2);
    EXPECT_EQ(recorder.seen[1].notice.text,
              QStringLiteral("English info. not found in\r") + LegacyState().langinfo_file_name);
    EXPECT_EQ(recorder.seen[1].notice.kind, TNoticeKind::Error);
    EXPECT_EQ(recorder.seen[1].notice.buttons, (QList<int>{nbOK, nbHelp}));
    EXPECT_EQ(recorder.seen[1].helpContext, 491);
    // Both failures are covered by this one comparison, the missing file and the missing line.
    EXPECT_TRUE(tables() == before);
}

TEST_F(CodePages, TheFileIsReadFromTheFirstPlaceThatHoldsItAndItsAbsenceToldOnceNamingEveryPlace)
{
    const QString first = scratch.file(QStringLiteral("program/langinfo.txt"));
    const QString second = scratch.file(QStringLiteral("data/langinfo.txt"));
    // The order of the list is the order of the search, and neither file exists yet.
    LegacyState().langinfo_places = {first, second};
    uint8_t group = 0;
    for (int time = 0; time < 3; ++time)
        EXPECT_FALSE(LoadLanguageInfo(group));
    ASSERT_EQ(recorder.seen.size(), 1) << "told once, however often the file is wanted";
    EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Couldn't find\r") + first + QStringLiteral("\ror\r") + second);
    // This flag is what holds the message back after the first time; the file itself is looked for
    // again on each call.
    LegacyState().langinfo_missing_told = false;
    EXPECT_FALSE(LoadLanguageInfo(group));
    EXPECT_EQ(recorder.seen.size(), 2) << "told again once cleared";

    // A file copied into the second place meanwhile is found and read.
    scratch.write(QStringLiteral("data/langinfo.txt"), "English 1252] Q B\n");
    EXPECT_TRUE(LoadLanguageInfo(group));
    EXPECT_EQ(LegacyState().langinfo_file_name, second);
    // The first place now holds a file too and wins over the second, though the second was used
    // just before: the place last used is not remembered as a choice.
    scratch.write(QStringLiteral("program/langinfo.txt"), "English 1252] B Q\n");
    EXPECT_TRUE(LoadLanguageInfo(group));
    EXPECT_EQ(LegacyState().langinfo_file_name, first);
    EXPECT_EQ(recorder.seen.size(), 2);
}

TEST_F(CodePages, WhileARunTakesTheNotesTheyGoThereAndNoBoxIsShown)
{
    QStringList notes;
    // The sink holds a reference to the local list, so it is taken out again below before the list
    // goes out of scope.
    LegacyState().note_sink = [&notes](const QString &note) { notes << note; };
    uint8_t group = 0;
    EXPECT_FALSE(LoadLanguageInfo(group));
    uint8_t language = Russian;
    uint16_t codePage = 1252;
    // Russian does not suit 1252, so the page is reset and a note sent. The file is still missing,
    // but that has been told already and adds no second note.
    ReconcileCodePage(group, language, codePage);
    EXPECT_FALSE(ShowFailedToRead(QStringLiteral("/x/old.lst")));
    LegacyState().note_sink = nullptr;
    EXPECT_TRUE(recorder.seen.isEmpty());
    // In a note a blank stands where the message box has a line break, so each note stays on one
    // line.
    EXPECT_EQ(notes, (QStringList{QStringLiteral("Couldn't find ") + scratch.file(QStringLiteral("langinfo.txt")),
                                  QStringLiteral("Codepage reset to 1251 to suit Russian")}))
        << "a file that cannot be read is told by the run's line for it";
    EXPECT_EQ(LegacyState().load_fault, QStringLiteral("cannot be read"));
}

TEST_F(CodePages, AMalformedLineIsWrongFormatAndLeavesEveryTableAsItWas)
{
    // A good line is loaded first so that the tables hold its letters, group, separators and
    // equivalence, and a bad line that changed them halfway would show up in the comparison.
    writeLangInfo("English 1252] Q B ch (E) {#230=ae}\n");
    uint8_t group = 0;
    ASSERT_TRUE(LoadLanguageInfo(group));
    const Tables before = tables();

    // Places 168 to 255 hold 88 letters, so the 89th has nowhere to go.
    QByteArray manySingles;
    for (int i = 0; i < 89; ++i)
        manySingles += "a ";
    // With 80 letters and 21 groups the line has 101 items while staying below the limits on
    // letters and on groups, so the count of items alone is at fault.
    QByteArray manyItems;
    for (int i = 0; i < 80; ++i)
        manyItems += "a ";
    for (int i = 0; i < 21; ++i)
        manyItems += "ab ";
    // Groups are numbered by codes below 32, which leaves no number for a 32nd.
    QByteArray manyGroups;
    for (int i = 0; i < 32; ++i)
        manyGroups += "ab ";
    QByteArray manyEquivalences;
    for (int i = 0; i < 11; ++i)
        manyEquivalences += "{x=yz} ";
    // The 88 letters use up the places to 255, so the group that follows would have to sort at
    // 256.
    QByteArray groupPast255;
    for (int i = 0; i < 88; ++i)
        groupPast255 += "a ";
    groupPast255 += "ab";
    // The length 19 is given for the line with a NUL byte because the array would otherwise end at
    // that byte and the line would look well formed.
    const QList<std::pair<const char *, QByteArray>> lines = {
        {"no bracket", "English 1252 A B"},
        {"long line", "English 1252] " + QByteArray(800, 'a')},
        {"NUL byte", QByteArray("English 1252] A \0 B", 19)},
        {"code above 255", "English 1252] A #256"},
        {"code 0", "English 1252] A #0"},
        {"brace without =", "English 1252] A {ab}"},
        {"brace of wrong size", "English 1252] A {a=b}"},
        {"11 equivalences", "English 1252] A " + manyEquivalences},
        {"32 letter groups", "English 1252] A " + manyGroups},
        {"letters past 255", "English 1252] " + manySingles},
        {"letter group past 255", "English 1252] " + groupPast255},
        {"over 100 items", "English 1252] " + manyItems},
        {"empty item", "English 1252] A () B"},
        {"item of 11", "English 1252] A abcdefghijk"},
    };
    for (const auto &[what, line] : lines) {
        // The messages are cleared each round, so one message means that this line was reported
        // once.
        recorder.seen.clear();
        writeLangInfo(line + "\n");
        EXPECT_FALSE(LoadLanguageInfo(group)) << what;
        ASSERT_EQ(recorder.seen.size(), 1) << what;
        EXPECT_EQ(recorder.seen[0].notice.text, QStringLiteral("Wrong format in\r") + LegacyState().langinfo_file_name);
        EXPECT_EQ(recorder.seen[0].helpContext, 422);
        EXPECT_TRUE(tables() == before) << what;
    }
}

// The file the build puts beside the programs has a line for every language
// of the language table, in the Windows page of the language's group, whose
// letters are upper-case letters of that page, each once.
TEST_F(CodePages, TheSuitesOwnFileHasALineForEveryLanguage)
{
    const QString shipped = ShippedLanguageInfo();
    ASSERT_TRUE(QFileInfo(shipped).isFile()) << shipped.toStdString();
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../programs/instructions/langinfo.txt");
    // The contents are compared, so an older copy beside the programs fails the test just as a
    // missing one does.
    EXPECT_EQ(ScratchDir::read(built), ScratchDir::read(shipped)) << "the build puts the file beside the programs";
    for (int language = 0; language < language_count; ++language) {
        SCOPED_TRACE(language_names(uint8_t(language)).toStdString());
        // Each language starts from fresh state, so that no letters, groups or page from the
        // language before can make its line look complete.
        ResetLegacyState();
        LegacyState().langinfo_places = {shipped};
        LegacyState().current_language = uint8_t(language);
        recorder.seen.clear();
        uint8_t group = 0;
        ASSERT_TRUE(LoadLanguageInfo(group));
        EXPECT_TRUE(recorder.seen.isEmpty());
        const TLegacyUnitState &s = LegacyState();
        // The unknown language and those from Other1 on have no group page to be checked against;
        // their lines are expected to name 1252.
        const bool inTable = language != lt_unknown && language < Other1;
        const uint16_t page = s.language_code_page;
        EXPECT_EQ(page, inTable ? LanguageGroupCodePage(LanguageGroupOf(uint8_t(language))) : 1252);
        EXPECT_TRUE(CodePageSuitsLanguage(page, uint8_t(language)));

        // Characters defined by an equivalence are left out of the letter check below, since they
        // stand for two letters and need not be capitals of the alphabet.
        auto isEquivalence = [&s](uint8_t c) {
            for (int k = 0; k < s.equivalence_count; ++k)
                if (s.equivalences[size_t(k)].ch == c)
                    return true;
            return false;
        };
        const TSortOrder &order = s.sort_orders[group];
        QByteArray letters;
        // The line's own letters run from place 168 up to the first zero, or to 255 if the order
        // is full.
        for (int p = 168; p <= 255 && order[size_t(p) - 1] != 0; ++p)
            if (!isEquivalence(order[size_t(p) - 1]))
                letters += char(order[size_t(p) - 1]);
        ASSERT_GE(letters.size(), 26);
        const QString text = MultiByteToWideChar(page, 0, letters);
        // Each byte has to become exactly one character; a differing length would mean that some
        // bytes did not decode singly in this page.
        ASSERT_EQ(text.size(), letters.size());
        QSet<QChar> seen;
        for (QChar c : text) {
            EXPECT_TRUE(c.isLetter() && c.isUpper()) << QString(c).toStdString();
            EXPECT_FALSE(seen.contains(c)) << QString(c).toStdString();
            seen.insert(c);
        }
        // The count covers the letter groups alone, because the single characters are stored after
        // them. Each group needs two letters or more, all capitals like the letters above.
        for (int k = 0; k < s.special_count; ++k) {
            const QString letterGroup = MultiByteToWideChar(page, 0, s.special_sorts[size_t(k)].w);
            EXPECT_GE(letterGroup.size(), 2);
            for (QChar c : letterGroup)
                EXPECT_TRUE(c.isLetter() && c.isUpper()) << letterGroup.toStdString();
        }
    }
}

TEST_F(CodePages, TurkishNeverRanksACharacterAsATerminator)
{
    // Making Turkish current brings its case partners into the rank table, so ranks taken from
    // partners are checked as well.
    SetCodePageCharTables(1254);
    EXPECT_EQ(LegacyState().current_group, Turkish);
    // Zero ends an order, so a character ranked 0 would be taken for the end of a word.
    for (uint8_t rank : LegacyState().rank_tables[Turkish])
        EXPECT_NE(rank, 0);
    // The small a has the place of the capital A, 48 in this order, which is the same as the
    // Western one.
    EXPECT_EQ(LegacyState().rank_tables[Turkish]['a' - 32], 48);
}

}  // namespace
