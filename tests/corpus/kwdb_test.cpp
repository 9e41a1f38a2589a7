/*
 * Checks the key-word database in memory and as stored bytes. Rows come about in two ways: through
 * BeganTheDatabase, one AddToDatabase per text and FinishedTheDatabase, or by hand with the
 * helpers, for states that are awkward to reach from texts. A row names its word by a position in
 * BaseWords and its texts by numbers counted from 1, which are rows of the statistics list that
 * the database shares with its owner. Most checks come down to these numbers staying in step
 * through building, merging, saving and reading. Byte layouts are written out field by field, so
 * that a change of the stored form is noticed.
 */
#include "corpus/kwdb.h"

#include "core/mv_stats_list.h"
#include "corpus/keyword_list.h"
#include "corpus/tree_seed_words.h"
#include "outside/maths_routines.h"
#include "outside/tokvault.h"
#include "tests/corpus/kw_fixture.h"
#include "tests/corpus/kwdb_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace kwtest;
using namespace kwdbtest;

namespace {

// Holds an empty database and the statistics list it works on. Tests that loop over cases call
// SetUp again to start a case with fresh lists and default settings.
class KWDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        stats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        db = std::make_unique<TKWDBList>(nullptr, stats.get());
    }
    void TearDown() override { SetAllDefaults(); }

    // Builds the database of the texts, one key-word list each.
    void Build(const std::vector<std::vector<KW>> &texts, int32_t minTexts = 1, uint8_t procedure = mip_MI3)
    {
        // Beginning loads the stored settings, so the minimum and the procedure are set after it,
        // and before the finish that uses them.
        ASSERT_TRUE(db->BeganTheDatabase());
        db->fSettings.min_texts_per_word = minTexts;
        db->fSettings.associate_procedure = procedure;
        int n = 0;
        for (const auto &words : texts) {
            auto list = TextList(QStringLiteral("t%1.txt").arg(++n), words);
            // The list is destroyed at the end of each pass, so the database must have taken what
            // it needs of it by then. A failed ASSERT_ here leaves Build, not the test that called
            // it.
            ASSERT_TRUE(db->AddToDatabase(*list));
        }
        db->FinishedTheDatabase(db->fSettings.n_texts_in_database);
    }

    // Gives the words in row order, unsorted, so that tests can check the order of the rows as
    // well.
    QStringList Words() const
    {
        QStringList w;
        for (int32_t i = 0; i < db->Count(); ++i)
            w << db->DBEntry(i)->Word();
        return w;
    }
    // Gives the associates' words in the order the row holds them, which after a build is
    // strongest first.
    QStringList AssociatesOf(int32_t row) const
    {
        QStringList w;
        const TKWDBEntry &e = *db->DBEntry(row);
        for (int32_t i = 0; i < e.AssociateCount(); ++i)
            w << db->BaseWord(e.Associate(i).parent_base_word_entry_number);
        return w;
    }

    // Declared before the database, which keeps a bare pointer to it: members are destroyed in
    // reverse order, so the statistics outlive the database.
    std::unique_ptr<TMVStatsList> stats;
    std::unique_ptr<TKWDBList> db;
};

}  // namespace

TEST_F(KWDBTest, TextsOfTwoKeyWordListsAndTheirAssociates)
{
    // A is in texts 1 and 2 with frequencies 3 and 5, B in text 1 alone and C in text 2 alone. A
    // therefore totals 8 and comes first, having the most texts.
    Build({{{"A", 3}, {"B", 2}}, {{"A", 5}, {"C", 1}}});
    ASSERT_EQ(Words(), (QStringList{"A", "B", "C"}));
    const TKWDB_entry_rec a = db->KWDBData(0);
    EXPECT_EQ(a.n_files, 2);
    EXPECT_EQ(a.KWDB_file_numbers, (QList<int32_t>{1, 2}));
    // Frequencies run in parallel with the text numbers: 3 belongs to text 1 and 5 to text 2.
    EXPECT_EQ(a.frequency_nums, (QList<int32_t>{3, 5}));
    EXPECT_EQ(a.overall_freq, 8);
    EXPECT_EQ(db->KWDBData(1).KWDB_file_numbers, (QList<int32_t>{1}));
    EXPECT_EQ(db->KWDBData(2).KWDB_file_numbers, (QList<int32_t>{2}));
    EXPECT_EQ(stats->Count(), 2);
    EXPECT_EQ(db->fSettings.n_texts_in_database, 2);

    EXPECT_EQ(AssociatesOf(0).size(), 2);
    // B and C each share one text with A and so are equally strong; the check leaves their order
    // open.
    EXPECT_TRUE(AssociatesOf(0).contains("B") && AssociatesOf(0).contains("C"));
    // B and C never meet in a text, so A is the one associate of either.
    EXPECT_EQ(AssociatesOf(1), QStringList{"A"});
    EXPECT_EQ(AssociatesOf(2), QStringList{"A"});
    const TKWDBAssociate_rec ab = db->DBEntry(1)->Associate(0);
    EXPECT_EQ(ab.n_text_files, 1);
    // The linked numbers are the texts in which both words are key: text 1 for A and B, text 2 for
    // A and C.
    EXPECT_EQ(ab.linked_numbers, (QList<int32_t>{1}));
    EXPECT_EQ(db->DBEntry(2)->Associate(0).linked_numbers, (QList<int32_t>{2}));
}

TEST_F(KWDBTest, MinimumTextsPerWordKeepsOnlyTheWordsOfEnoughTexts)
{
    // With two texts required, B and C fall out at one text each. A then has no associates, since
    // the words it met have no rows.
    Build({{{"A", 3}, {"B", 2}}, {{"A", 5}, {"C", 1}}}, 2);
    ASSERT_EQ(Words(), QStringList{"A"});
    EXPECT_EQ(db->DBEntry(0)->AssociateCount(), 0);
    // A row's word number must still lead to its word after other words have been dropped.
    EXPECT_EQ(db->BaseWord(db->KWDBData(0).base_word_entry_number), QStringLiteral("A"));
}

// Whatever order a text's words come in (a list saved after an alphabetical
// sort, or by key-ness), the rows are those of a recount: one per word in the
// order of its UTF-16 code units, with its texts ascending, a word twice in a
// text counted as one text with both frequencies. The words mix cases,
// letters outside ASCII and outside the BMP (surrogate pairs sort below
// U+E000 to U+FFFF by code unit) and a seed word of the counting trees.
TEST_F(KWDBTest, RowsEqualARecountWhateverTheOrderOfEachList)
{
    const QStringList pool = {"dog", "Dog", "DOG", "zebra", "Zebra", "\u00E9t\u00E9", "ete", "\uFB01n",
                              "\U0001D538x", "\u00FF", "a", "ab", "a b", TreeSeedWordStrings().front()};
    // Text t holds the words j with (j + t) % 3 != 0, the first three of
    // them again when t is even, and the last of them with negative
    // key-ness, which keeps it out.
    std::vector<std::vector<KW>> texts;
    // The expected rows, counted apart from the database. A map keyed by std::u16string sorts by
    // code unit, which is the row order wanted, and each value lists text numbers with their
    // frequencies.
    std::map<std::u16string, std::vector<std::pair<int32_t, int32_t>>> recount;
    // In text 2 the word "dog" gets 1 + (0 + 2) % 5 = 3 and comes again with 10, so its frequency
    // there must be 13.
    for (int32_t t = 1; t <= 8; ++t) {
        std::vector<KW> words;
        for (int32_t j = 0; j < int32_t(pool.size()); ++j)
            if ((j + t) % 3 != 0)
                words.push_back({pool[j], 1 + (j * 7 + t) % 5, float(j + 1)});
        if (t % 2 == 0)
            for (int32_t j = 0; j < 3; ++j)
                words.push_back({words[size_t(j)].word, 10 + j, 1.0f});
        // In an odd text the last word is thereby out altogether. In an even one it is the third
        // of the repeats, so the word still counts with its first frequency: "zebra" keeps 4 in
        // text 2 and the 12 is left out.
        words.back().keyness = -1.0f;
        // Stops one short of the end, because the last word has just been given negative key-ness.
        for (size_t k = 0; k + 1 < words.size(); ++k) {
            auto &row = recount[words[k].word.toStdU16String()];
            // Texts are counted in ascending order, so looking at the last pair is enough to tell
            // whether the word has already occurred in this text.
            if (!row.empty() && row.back().first == t)
                row.back().second += words[k].freq;
            else
                row.push_back({t, words[k].freq});
        }
        texts.push_back(std::move(words));
    }
    // QString's operators compare by code unit without regard to locale, so the first order is the
    // very order of the expected rows and the second its opposite.
    const auto alphabetical = [](const KW &a, const KW &b) { return a.word < b.word; };
    const auto reversed = [](const KW &a, const KW &b) { return b.word < a.word; };
    const auto byKeyness = [](const KW &a, const KW &b) { return a.keyness > b.keyness; };
    const std::vector<std::function<bool(const KW &, const KW &)>> orders = {alphabetical, reversed, byKeyness};
    for (size_t order = 0; order < orders.size(); ++order) {
        SCOPED_TRACE(order);
        // Each order gets a statistics list and a database of its own, so text numbers begin at 1
        // again.
        TMVStatsList ownStats(&EntryClassOf<TStatsEntry>, 0);
        TKWDBList built(nullptr, &ownStats);
        ASSERT_TRUE(built.BeganTheDatabase());
        built.fSettings.min_texts_per_word = 1;
        int32_t n = 0;
        // The words are taken by value: sorting a reference would change the lists the next order
        // starts from.
        for (std::vector<KW> words : texts) {
            // The sort moves whole KW records, so the word of negative key-ness carries its mark
            // along and is left out wherever it lands.
            std::stable_sort(words.begin(), words.end(), orders[order]);
            ASSERT_TRUE(built.AddToDatabase(*TextList(QStringLiteral("t%1.txt").arg(++n), words)));
        }
        // The rows as they are made, before the associates re-sort them.
        built.MakeRowsOfTheAddedWords();
        // The count must agree before the loop, which takes one row for each word of the recount.
        ASSERT_EQ(size_t(built.Count()), recount.size());
        int32_t row = 0;
        // Walks the sorted recount and the rows in step, so a row out of order fails on its word.
        for (const auto &[word, occurrences] : recount) {
            SCOPED_TRACE(QString::fromStdU16String(word).toStdString());
            const TKWDB_entry_rec rec = built.KWDBData(row++);
            EXPECT_EQ(built.BaseWord(rec.base_word_entry_number).toStdU16String(), word);
            QList<int32_t> textNumbers;
            QList<int32_t> freqs;
            int32_t overall = 0;
            for (const auto &[t, f] : occurrences) {
                textNumbers << t;
                freqs << f;
                overall += f;
            }
            EXPECT_EQ(rec.n_files, textNumbers.size());
            EXPECT_EQ(rec.KWDB_file_numbers, textNumbers);
            EXPECT_EQ(rec.frequency_nums, freqs);
            EXPECT_EQ(rec.overall_freq, overall);
        }
    }
}

TEST_F(KWDBTest, SeedsNeverBecomeRowsWhateverTheMinimum)
{
    // The counting trees hold seed words that are in no text. At a minimum of 0 texts the number
    // alone would let them through, and still A must be the one row.
    Build({{{"A", 3}}}, 0);
    EXPECT_EQ(Words(), QStringList{"A"});
}

TEST_F(KWDBTest, NegativeAndJoinedKeyWordsAreNotTakenAndEveryTextIsNumbered)
{
    ASSERT_TRUE(db->BeganTheDatabase());
    db->fSettings.min_texts_per_word = 1;
    // D has negative key-ness and E is joined to A by the next statement, which leaves A as the
    // one word to be taken from this text.
    auto first = TextList("t1.txt", {{"A", 3}, {"D", 2, -4.0f}, {"E", 1}});
    ASSERT_TRUE(first->Join(0, 2, false));
    ASSERT_TRUE(db->AddToDatabase(*first));
    for (const char *name : {"t2.txt", "t3.txt"}) {
        auto text = TextList(QString::fromLatin1(name), {{"A", 1}});
        ASSERT_TRUE(db->AddToDatabase(*text));
    }
    // A text whose list carries no statistics row still gets a row.
    auto bare = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
    // The list has neither key words nor a statistics row, yet the text must be counted, or the
    // numbers of texts added later would no longer match their statistics rows.
    ASSERT_TRUE(db->AddToDatabase(*bare));
    ASSERT_TRUE(db->FinishedTheDatabase(db->fSettings.n_texts_in_database));
    EXPECT_EQ(Words(), QStringList{"A"});
    EXPECT_EQ(db->KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 2, 3}));
    // Four rows for four texts: three named by their lists and one for the bare list, although A
    // is in the first three alone.
    EXPECT_EQ(stats->Count(), 4);
    EXPECT_EQ(db->fSettings.n_texts_in_database, 4);
}

TEST_F(KWDBTest, AssociateStrengthsFollowTheProcedure)
{
    // A procedure and the strength it should give for A and B. Dice and the z score are expected
    // to give 0, as this database computes no strength for them.
    struct Case {
        uint8_t procedure;
        double expected;
    };
    // A in texts 1, 2 and 3; B in texts 1 and 2; 4 texts in all.
    const std::vector<Case> cases = {
        {mip_dice, 0.0},
        {mip_specific_MI, SpecificMutualInformation(3, 2, 2, 4)},
        {mip_MI3, MI3(3, 2, 2, 4)},
        {mip_z_score, 0.0},
        {mip_log_likelihood, Log_Likelihood_SameCorpus_Classic(3, 2, 2, 4)},
        {mip_t_score, T_Score(3, 2, 2, 4)},
    };
    for (const Case &c : cases) {
        // The database of the case before must go, since texts would otherwise be added to it and
        // change the counts.
        SetUp();
        // The fourth text holds Z alone. It brings the number of texts to 4, as the formulas
        // expect, without giving A another associate.
        Build({{{"A"}, {"B"}}, {{"A"}, {"B"}}, {{"A"}}, {{"Z"}}}, 1, c.procedure);
        // A is in the most texts and so comes first; the checks below read row 0 and depend on it.
        ASSERT_EQ(Words().first(), QStringLiteral("A")) << int(c.procedure);
        const TKWDBEntry &a = *db->DBEntry(0);
        ASSERT_EQ(a.AssociateCount(), 1) << int(c.procedure);
        // The expected value is narrowed to float first, because strengths are held as float.
        EXPECT_FLOAT_EQ(a.Associate(0).association_strength, float(c.expected)) << int(c.procedure);
        EXPECT_EQ(a.Associate(0).n_text_files, 2);
    }
}

TEST_F(KWDBTest, AssociatesRunStrongestFirstAndTheDatabaseByTexts)
{
    // B shares 3 texts with A, C 1: B comes first under A.
    Build({{{"A"}, {"B"}, {"C"}}, {{"A"}, {"B"}}, {{"A"}, {"B"}}, {{"D"}}, {{"D"}}, {{"A"}}}, 1, mip_MI3);
    // A is in 4 texts, B in 3, D in 2 and C in 1, so the rows run by falling number of texts; by
    // alphabet C would stand before D.
    EXPECT_EQ(Words(), (QStringList{"A", "B", "D", "C"}));
    // D has its two texts to itself and so is missing from A's associates.
    EXPECT_EQ(AssociatesOf(0), (QStringList{"B", "C"}));
    EXPECT_GT(db->DBEntry(0)->Associate(0).association_strength, db->DBEntry(0)->Associate(1).association_strength);
}

TEST_F(KWDBTest, FindTextNumberFindsEveryPosition)
{
    // An even and an odd length are searched at every position, including both ends.
    const QList<int32_t> two{3, 8};
    const QList<int32_t> five{1, 4, 6, 9, 12};
    for (int i = 0; i < two.size(); ++i)
        EXPECT_EQ(FindTextNumber(two[i], 2, two), i);
    for (int i = 0; i < five.size(); ++i)
        EXPECT_EQ(FindTextNumber(five[i], 5, five), i);
    // The absent numbers lie below the first, between two neighbours, and above the last.
    for (int32_t absent : {0, 2, 5, 13})
        EXPECT_EQ(FindTextNumber(absent, 5, five), -1);
    // The second argument limits the search: 12 stands at index 4, while a count of 4 covers
    // indexes 0 to 3, so it is not found.
    EXPECT_EQ(FindTextNumber(12, 4, five), -1);
    EXPECT_EQ(FindTextNumber(1, 0, five), -1);
    // A count larger than the list must give -1 and not read past its end.
    EXPECT_EQ(FindTextNumber(1, 3, {}), -1);
}

TEST_F(KWDBTest, AssociatesColumnShowsWorthyAssociatesOnlyAmongTheFirstEight)
{
    for (int i = 0; i < 11; ++i)
        db->BaseWords << QStringLiteral("W%1").arg(i);
    // The row made next is in texts 1 to 12, and those numbers need as many statistics rows.
    AddTextRows(*stats, 12);
    AddRow(*db, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}});
    db->fSettings.min_associate_texts = 3;
    db->fSettings.min_associate_strength = 1.5f;
    // At both minimums: not shown; just above the strength: shown.
    AddAssociate(*db, 0, 1, 3, 1.5f);
    AddAssociate(*db, 0, 2, 3, 1.5001f);
    // The strength is ample, but 2 shared texts are below the minimum of 3; an associate must meet
    // both conditions.
    AddAssociate(*db, 0, 3, 2, 9.0f);
    for (int w = 4; w <= 10; ++w)
        AddAssociate(*db, 0, w, 5, 3.0f);
    SetHeadings(*db, {true, false, true, true, true, true, false, false});
    const QString sep{QChar(KWDBWordSeparator)};
    // The first eight associates are W1 to W8. W1 fails on strength and W3 on texts, which leaves
    // six; W9 and W10 would pass but lie beyond the eighth place and do not fill the gaps.
    EXPECT_EQ(Cell(*db, kwdbcol_associates, 0).Text,
              QStringList({"W2", "W4", "W5", "W6", "W7", "W8"}).join(sep));
    const auto worthy = [&](int32_t k) {
        const TKWDBAssociate_rec a = db->DBEntry(0)->Associate(k);
        return db->AssociateWorthyOfDisplay(a.n_text_files, a.association_strength);
    };
    // The two minimums are held differently: 3 texts satisfy a minimum of 3, whereas a strength of
    // 1.5 does not satisfy 1.5 and 1.5001 does.
    EXPECT_FALSE(worthy(0));
    EXPECT_TRUE(worthy(1));
    EXPECT_FALSE(worthy(2));

    db->fSettings.min_associate_texts = 0;
    db->fSettings.min_associate_strength = 0.0f;
    // With both minimums at 0 the first eight all pass, and eight words have seven separators
    // between them.
    EXPECT_EQ(Cell(*db, kwdbcol_associates, 0).Text.count(sep), 7);
}

TEST_F(KWDBTest, ProceduresWithoutAScoreShowNoAssociateAtStrengthZero)
{
    // The z score gives these associates strength 0, which is not above a minimum of 0. The
    // associate is therefore kept in the row but not shown in the column.
    Build({{{"A"}, {"B"}}, {{"A"}, {"B"}}}, 1, mip_z_score);
    db->fSettings.min_associate_texts = 0;
    db->fSettings.min_associate_strength = 0.0f;
    SetHeadings(*db, {true, false, true, true, true, true, false, false});
    EXPECT_EQ(db->DBEntry(0)->AssociateCount(), 1);
    EXPECT_TRUE(Cell(*db, kwdbcol_associates, 0).Text.isEmpty());
}

TEST_F(KWDBTest, RelatedClustersOfLaterRows)
{
    struct Case {
        QString first;
        QString second;
        bool related;
    };
    // An earlier row is related to a later one when its words stand in the later text as whole
    // words, at the start or at the end. NEW is not in NEWS and ORK not in YORK, and a longer text
    // before a shorter one gives nothing.
    const std::vector<Case> cases = {
        {"NEW", "NEW YORK", true},
        {"YORK", "NEW YORK", true},
        {"NEW", "NEWS", false},
        {"NEW YORK", "NEW", false},
        {"ORK", "NEW YORK", false},
    };
    for (const Case &c : cases) {
        // Starts each case with empty lists, so that the two rows are always 0 and 1.
        SetUp();
        db->BaseWords << c.first << c.second;
        AddTextRows(*stats, 1);
        AddRow(*db, {0, {1}, {}});
        AddRow(*db, {1, {1}, {}});
        db->ComputeRelatedClusters();
        const TMySaveStringList &related = *db->DBEntry(0)->data.related_clusters;
        EXPECT_EQ(related.size(), c.related ? 1 : 0) << c.first.toStdString() << " / " << c.second.toStdString();
        // The display of related clusters is switched on by finding one; without any it stays off.
        EXPECT_EQ(db->ShowingRelatedClusters(), c.related);
        EXPECT_EQ(db->fSettings.n_related_clusters, c.related ? 1 : 0);
        // The relation is recorded on the earlier row alone, so the second row stays empty even
        // when the two are related.
        EXPECT_TRUE(db->DBEntry(1)->data.related_clusters->isEmpty());
    }
}

TEST_F(KWDBTest, AssociateRecordBytes)
{
    TKWDBAssociateList list(db.get());
    TKWDBAssociateEntry entry(&list, true, TKWDBAssociate_rec{1, 2, 2.5f, {3, 9}});
    const QByteArray saved = Bytes([&](QIODevice &d) { return entry.SaveToStream(d, true); });
    // Word number, number of texts, strength, the count of linked numbers and then the numbers: 4
    // + 4 + 4 + 4 + 2 * 4 = 24 bytes.
    const QByteArray expected = TBytes().i32(1).i32(2).add(FloatBytes(2.5f)).i32(2).i32(3).i32(9).bytes;
    EXPECT_EQ(saved.toHex(), expected.toHex());
    TKWDBAssociateEntry back(&list, true);
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d, true); }));
    EXPECT_EQ(back.data.parent_base_word_entry_number, 1);
    EXPECT_EQ(back.data.n_text_files, 2);
    EXPECT_FLOAT_EQ(back.data.association_strength, 2.5f);
    EXPECT_EQ(back.data.linked_numbers, (QList<int32_t>{3, 9}));
    // The cuts fall before and inside the fixed fields, before the count at 12, within it at 15,
    // after it at 16, and between the two linked numbers at 20.
    for (int cut : {0, 4, 11, 12, 15, 16, 20}) {
        TKWDBAssociateEntry shortOne(&list, true);
        EXPECT_FALSE(ReadBack(saved.left(cut), [&](QIODevice &d) { return shortOne.ReadFromStream(d, true); }))
            << cut;
    }
}

TEST_F(KWDBTest, RowBytesOfEachVersion)
{
    db->BaseWords << "A" << "B";
    AddTextRows(*stats, 2);
    AddRow(*db, {0, {1, 2}, {3, 4}});
    AddAssociate(*db, 0, 1, 1, 2.5f, {2});
    db->DBEntry(0)->data.related_clusters->append(QStringLiteral("A B"));
    TKWDBEntry &row = *db->DBEntry(0);
    // The associates as a saved list of their own, written out by the list.
    TKWDBAssociateList byHand(db.get());
    // The expected bytes of the nested associates come from a separate list with the same content,
    // so this test is about their place in the row and not about their own layout.
    byHand.Add(CreateEntry<TKWDBAssociateEntry>(&byHand, true, TKWDBAssociate_rec{1, 1, 2.5f, {2}}));
    const QByteArray associates = Bytes([&](QIODevice &d) { return byHand.SaveToStream(d); });

    // An entry asks its list for the version when it is written or read, so the version is set
    // before either.
    db->SetVersionNumber(KWDBCurrentVersion);
    const QByteArray saved = Bytes([&](QIODevice &d) { return row.SaveToStream(d, true); });
    // Three fixed numbers, the texts, the related clusters with their count, the frequencies and
    // last the associates. The frequencies have no count of their own, for n_files gives it.
    const QByteArray v12 = TBytes()
                               .i32(0)  // base_word_entry_number
                               .i32(2)  // n_files
                               .i32(7)  // overall_freq
                               .i32(1)
                               .i32(2)
                               .i32(1)  // related clusters
                               .str(QStringLiteral("A B"))
                               .i32(3)
                               .i32(4)
                               .add(associates)
                               .bytes;
    EXPECT_EQ(saved.toHex(), v12.toHex());

    struct Case {
        int32_t version;
        QByteArray bytes;
        int relatedClusters;
        QList<int32_t> freqs;
    };
    const QByteArray head = TBytes().i32(0).i32(2).i32(7).i32(1).i32(2).bytes;
    const QByteArray related = TBytes().i32(1).str(QStringLiteral("A B")).bytes;
    // Version 10 has neither clusters nor frequencies, version 11 adds the clusters and version 12
    // the frequencies. Where frequencies are missing, the row must come back with a zero for each
    // text, so that the list still matches the text numbers.
    const std::vector<Case> cases = {
        {10, head + associates, 0, {0, 0}},
        {11, head + related + associates, 1, {0, 0}},
        {12, v12, 1, {3, 4}},
    };
    for (const Case &c : cases) {
        db->SetVersionNumber(c.version);
        TKWDBEntry back(db.get(), true);
        qint64 end = 0;
        ASSERT_TRUE(ReadBack(c.bytes, [&](QIODevice &d) { return back.ReadFromStream(d, true); }, &end))
            << c.version;
        // The reader must stop exactly at the end of the row, because in a saved list the next
        // item follows at once.
        EXPECT_EQ(end, c.bytes.size());
        EXPECT_EQ(back.data.base_word_entry_number, 0);
        EXPECT_EQ(back.data.n_files, 2);
        EXPECT_EQ(back.data.overall_freq, 7);
        EXPECT_EQ(back.data.KWDB_file_numbers, (QList<int32_t>{1, 2}));
        EXPECT_EQ(back.RelatedClusterCount(), c.relatedClusters) << c.version;
        EXPECT_EQ(back.data.frequency_nums, c.freqs) << c.version;
        ASSERT_EQ(back.AssociateCount(), 1);
        EXPECT_EQ(back.Associate(0).linked_numbers, (QList<int32_t>{2}));
        // The cuts fall at the start, within overall_freq at 11, within the first text number at
        // 14, and one byte before the end, inside the associates.
        for (int cut : {0, 11, 14, int(c.bytes.size()) - 1}) {
            TKWDBEntry shortRow(db.get(), true);
            EXPECT_FALSE(ReadBack(c.bytes.left(cut), [&](QIODevice &d) { return shortRow.ReadFromStream(d, true); }))
                << c.version << " " << cut;
        }
    }
}

TEST_F(KWDBTest, ListStreamAndReadBack)
{
    db->BaseWords << "NEW" << "NEW YORK";
    AddTextRows(*stats, 3);
    AddRow(*db, {0, {1, 3}, {2, 5}});
    AddRow(*db, {1, {3}, {1}});
    AddAssociate(*db, 0, 1, 1, 0.75f, {3});
    AddAssociate(*db, 1, 0, 1, 0.75f, {3});
    db->ComputeRelatedClusters();
    // The settings are given differing numbers where it matters, so that two neighbouring fields
    // written in the wrong order would show in the bytes.
    db->fSettings.n_texts_in_database = 3;
    db->fSettings.min_texts_per_word = 1;
    db->fSettings.min_associate_texts = 2;
    db->fSettings.min_kws_per_text = 4;
    db->fSettings.associate_procedure = mip_log_likelihood;
    db->fSettings.min_associate_strength = 1.25f;
    // Marks the last of the 40 reserved bytes: the whole block must be carried through saving and
    // reading, not replaced by zeros.
    db->fSettings.reserved_28[39] = 0x77;
    db->SetSort(kwdb_overall_freq);

    bool ok = false;
    const QByteArray saved = Bytes([&](QIODevice &d) { return db->SaveToStream(d); }, &ok);
    ASSERT_TRUE(ok);
    const QByteArray head = TBytes()
                                .u8(kwdb_overall_freq)
                                .i32(3)  // n_texts_in_database
                                .i32(1)
                                .i32(2)
                                .i32(4)
                                .u8(mip_log_likelihood)
                                .u8(1)  // showing related clusters
                                .zeros(2)
                                .add(FloatBytes(1.25f))
                                .i32(1)  // n_related_clusters
                                .zeros(39)
                                .u8(0x77)
                                .bytes;
    // One byte of sort, four numbers of 4 bytes, four single bytes, a float, the cluster count and
    // 40 reserved bytes: 1 + 16 + 4 + 4 + 4 + 40 = 69.
    ASSERT_EQ(head.size(), 69);
    EXPECT_EQ(saved.left(69).toHex(), head.toHex());
    const QByteArray statsBytes = Bytes([&](QIODevice &d) { return stats->SaveToStream(d); });
    const QByteArray words = TBytes().i32(2).str(QStringLiteral("NEW")).str(QStringLiteral("NEW YORK")).bytes;
    // The statistics rows and the words come after the rows that refer to them, so a reader can
    // check a row's numbers fully only once the end has been read.
    EXPECT_TRUE(saved.endsWith(statsBytes + words));
    const QByteArray row1 = Bytes([&](QIODevice &d) { return db->DBEntry(1)->SaveToStream(d, true); });
    EXPECT_TRUE(saved.contains(row1));

    auto backStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    TKWDBList back(nullptr, backStats.get());
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d); }));
    EXPECT_EQ(back.PrincipalSort(), kwdb_overall_freq);
    EXPECT_EQ(back.BaseWords, db->BaseWords);
    // The statistics are read into the list given to the database when it was made, which is how
    // its owner gets them.
    EXPECT_EQ(backStats->Count(), 3);
    EXPECT_EQ(back.fSettings.n_texts_in_database, 3);
    EXPECT_EQ(back.fSettings.min_kws_per_text, 4);
    EXPECT_EQ(back.fSettings.associate_procedure, mip_log_likelihood);
    EXPECT_EQ(back.fSettings.reserved_28[39], 0x77);
    EXPECT_EQ(back.fSettings.n_related_clusters, 1);
    EXPECT_TRUE(back.ShowingRelatedClusters());
    ASSERT_EQ(back.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const TKWDB_entry_rec a = back.KWDBData(i);
        const TKWDB_entry_rec b = db->KWDBData(i);
        EXPECT_EQ(a.base_word_entry_number, b.base_word_entry_number);
        EXPECT_EQ(a.n_files, b.n_files);
        EXPECT_EQ(a.overall_freq, b.overall_freq);
        EXPECT_EQ(a.KWDB_file_numbers, b.KWDB_file_numbers);
        EXPECT_EQ(a.frequency_nums, b.frequency_nums);
        // The clusters are held through shared pointers, so the lists themselves are compared; the
        // pointers differ.
        EXPECT_EQ(*a.related_clusters, *b.related_clusters);
        ASSERT_EQ(a.associates.count, 1);
        // Each side turns its word number into a word through its own BaseWords, so the comparison
        // is of words.
        EXPECT_EQ(back.BaseWord(back.Associate(a, 0).parent_base_word_entry_number),
                  db->BaseWord(db->Associate(b, 0).parent_base_word_entry_number));
    }
    // A database read with related clusters shows them in the associates
    // column.
    SetHeadings(back, {true, false, true, true, true, true, false, false});
    // The stored associate shares 1 text at strength 0.75, below the minimums of 2 and 1.25, so
    // the words in this cell can come from the related clusters alone.
    EXPECT_EQ(Cell(back, kwdbcol_associates, 0).Text, QStringLiteral("NEW YORK"));

    // Cut anywhere: false, and nothing half read is kept.
    for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(50), qsizetype(69), saved.size() / 2,
                          saved.size() - words.size(), saved.size() - 1}) {
        auto cutStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        TKWDBList shortList(nullptr, cutStats.get());
        // A cut at 69 leaves the head complete with no rows after it, and the one before the words
        // leaves all but BaseWords.
        EXPECT_FALSE(ReadBack(saved.left(cut), [&](QIODevice &d) { return shortList.ReadFromStream(d); })) << cut;
        EXPECT_EQ(shortList.Count(), 0) << cut;
        EXPECT_TRUE(shortList.BaseWords.isEmpty()) << cut;
        // The statistics belong to the owner but were filled by this read, so they must be emptied
        // together with the rows and words.
        EXPECT_EQ(cutStats->Count(), 0) << cut;
    }
}

TEST_F(KWDBTest, StoredNumbersThatDoNotFitAreRefused)
{
    struct Case {
        const char *what;
        Row row;
        int32_t associateWord;
    };
    // With two words and three statistics rows, word numbers may be 0 or 1 and text numbers 1 to
    // 3, ascending without repeats. Each case breaks one of these rules, in the row or in its
    // associate.
    const std::vector<Case> cases = {
        {"word past BaseWords", {2, {1}, {}}, 0},
        {"negative word", {-1, {1}, {}}, 0},
        {"texts not ascending", {0, {2, 1}, {}}, 0},
        {"text twice", {0, {1, 1}, {}}, 0},
        {"text past the statistics rows", {0, {1, 4}, {}}, 0},
        {"text 0", {0, {0, 1}, {}}, 0},
        {"associate past BaseWords", {0, {1}, {}}, 5},
    };
    for (const Case &c : cases) {
        SetUp();
        db->BaseWords << "A" << "B";
        AddTextRows(*stats, 3);
        AddRow(*db, c.row);
        AddAssociate(*db, 0, c.associateWord, 1, 1.0f);
        bool ok = false;
        const QByteArray saved = Bytes([&](QIODevice &d) { return db->SaveToStream(d); }, &ok);
        // Saving does not look at the numbers and succeeds; it is the reading that must refuse
        // them.
        ASSERT_TRUE(ok) << c.what;
        auto backStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
        TKWDBList back(nullptr, backStats.get());
        EXPECT_FALSE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d); })) << c.what;
        // One bad row makes the whole database unreadable; it is not left out on its own.
        EXPECT_EQ(back.Count(), 0) << c.what;
    }
}

TEST_F(KWDBTest, CountsBeyondTheStreamFailCleanly)
{
    // A negative number of texts, and one whose text numbers would need 2^28 * 4 bytes, or 1 GiB,
    // from a stream of 16 bytes.
    for (int32_t n : {-1, 1 << 28}) {
        // The fields are word 0, the bad count, an overall frequency and a single text number.
        const QByteArray bad = TBytes().i32(0).i32(n).i32(1).i32(1).bytes;
        db->SetVersionNumber(KWDBCurrentVersion);
        TKWDBEntry back(db.get(), true);
        EXPECT_FALSE(ReadBack(bad, [&](QIODevice &d) { return back.ReadFromStream(d, true); })) << n;
    }
}

TEST_F(KWDBTest, MergeNumbersTheOtherTextsAfterThisDatabasesOwn)
{
    // A is in texts 1 and 3 and B in texts 1 and 2 of this database; in the other, A is in text 1
    // and C in texts 1 and 2.
    Build({{{"A", 1}, {"B", 1}}, {{"B", 2}}, {{"A", 3}}});
    auto otherStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    TKWDBList other(nullptr, otherStats.get());
    ASSERT_TRUE(other.BeganTheDatabase());
    other.fSettings.min_texts_per_word = 1;
    for (const auto &[name, words] : std::vector<std::pair<QString, std::vector<KW>>>{
             {"u1.txt", {{"A", 4}, {"C", 1}}}, {"u2.txt", {{"C", 6}}}}) {
        auto list = TextList(name, words);
        ASSERT_TRUE(other.AddToDatabase(*list));
    }
    ASSERT_TRUE(other.FinishedTheDatabase(2));

    // The statistics are merged before the databases, because the merged database takes its number
    // of texts from this list.
    stats->MergeWith(*otherStats, 0, 0, 0);
    ASSERT_EQ(stats->Count(), 5);
    ASSERT_TRUE(db->MergeWith(other));
    // The other database gives up its rows to this one and is empty afterwards.
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(db->fSettings.n_texts_in_database, 5);
    db->ComputeRelatedClusters();
    // The strengths depend on the number of texts, which the merge has changed from 3 to 5, and C
    // has joined, so associates are computed over the merged rows.
    db->ComputeAssociates(stats->Count());
    ASSERT_EQ(Words(), (QStringList{"A", "B", "C"}));
    // The other's text 1 becomes 1 + 3 = 4, after this database's three texts, and its frequency 4
    // moves along with it.
    EXPECT_EQ(db->KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 3, 4}));
    EXPECT_EQ(db->KWDBData(0).frequency_nums, (QList<int32_t>{1, 3, 4}));
    EXPECT_EQ(db->KWDBData(0).overall_freq, 8);
    EXPECT_EQ(db->KWDBData(2).KWDB_file_numbers, (QList<int32_t>{4, 5}));
    // A was in both databases, so the other's word must be matched to the existing one and not
    // added a second time.
    EXPECT_EQ(db->BaseWords.size(), 3);
    EXPECT_EQ(AssociatesOf(2), QStringList{"A"});
    // C and A meet in the first text of the other database alone, and the link carries the new
    // number 4.
    EXPECT_EQ(db->DBEntry(2)->Associate(0).linked_numbers, (QList<int32_t>{4}));
    EXPECT_FALSE(db->ShowingRelatedClusters());
}

TEST_F(KWDBTest, AWordTwiceInOneTextIsOneTextOfTheWordAndTheDatabaseReadsBack)
{
    // A tagged key-word list holds DOG twice (DOG <NN> and DOG <VB>): the
    // database counts the word once per text, with both frequencies.
    Build({{{"DOG", 3}, {"CAT", 1}, {"DOG", 4}}, {{"DOG", 2}}, {{"CAT", 5}, {"DOG", 1}, {"DOG", 6}}});
    const QStringList words = Words();
    ASSERT_EQ(words.size(), 2);
    // The rows are looked up by word, so the test does not depend on which comes first.
    const int32_t dogRow = int32_t(words.indexOf("DOG"));
    const int32_t catRow = int32_t(words.indexOf("CAT"));
    ASSERT_GE(dogRow, 0);
    ASSERT_GE(catRow, 0);
    const TKWDB_entry_rec dog = db->KWDBData(dogRow);
    EXPECT_EQ(dog.n_files, 3);
    EXPECT_EQ(dog.KWDB_file_numbers, (QList<int32_t>{1, 2, 3}));
    EXPECT_EQ(dog.frequency_nums, (QList<int32_t>{7, 2, 7}));
    EXPECT_EQ(dog.overall_freq, 16);
    EXPECT_EQ(db->KWDBData(catRow).KWDB_file_numbers, (QList<int32_t>{1, 3}));

    bool ok = false;
    const QByteArray saved = Bytes([&](QIODevice &d) { return db->SaveToStream(d); }, &ok);
    ASSERT_TRUE(ok);
    auto backStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    TKWDBList back(nullptr, backStats.get());
    // A text number stored twice in a row would be refused here, so this read also shows that the
    // repeated word was counted as one text.
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d); }));
    ASSERT_EQ(back.Count(), 2);
    // Reading keeps the rows in their saved order, which lets the same index be used on both
    // sides.
    EXPECT_EQ(back.KWDBData(dogRow).KWDB_file_numbers, dog.KWDB_file_numbers);
    EXPECT_EQ(back.KWDBData(dogRow).frequency_nums, dog.frequency_nums);
}

TEST_F(KWDBTest, MergeCountsTheTextsOfTheSharedStatistics)
{
    // This database's three texts and the other's two; the statistics list
    // the two share holds one more row (a text the other database counted
    // as its own without numbering it), so the merged database has six.
    Build({{{"A", 1}}, {{"B", 2}}, {{"A", 3}}});
    auto otherStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    TKWDBList other(nullptr, otherStats.get());
    ASSERT_TRUE(other.BeganTheDatabase());
    other.fSettings.min_texts_per_word = 1;
    for (const auto &[name, words] :
         std::vector<std::pair<QString, std::vector<KW>>>{{"u1.txt", {{"A", 4}}}, {"u2.txt", {{"C", 6}}}}) {
        auto list = TextList(name, words);
        ASSERT_TRUE(other.AddToDatabase(*list));
    }
    ASSERT_TRUE(other.FinishedTheDatabase(2));
    // The extra row is added after the other database is finished, so its statistics hold three
    // rows while its own count stays at 2.
    AddTextRows(*otherStats, 1, QStringLiteral("u_extra"));
    ASSERT_EQ(other.fSettings.n_texts_in_database, 2);

    stats->MergeWith(*otherStats, 0, 0, 0);
    ASSERT_EQ(stats->Count(), 6);
    ASSERT_TRUE(db->MergeWith(other));
    // The number comes from the merged statistics, 3 + 3 = 6; adding the two databases' own counts
    // would give 5.
    EXPECT_EQ(db->fSettings.n_texts_in_database, 6);
    // The other's texts are still moved by 3, the texts of this database, so its text 1 becomes 4.
    // The extra statistics row has no effect on the shift.
    EXPECT_EQ(db->KWDBData(0).KWDB_file_numbers, (QList<int32_t>{1, 3, 4}));
}

TEST_F(KWDBTest, ValuesCloudAndSorts)
{
    db->BaseWords << "b" << "A" << "c";
    AddTextRows(*stats, 4);
    AddRow(*db, {0, {1, 2}, {5, 5}});
    AddRow(*db, {1, {1, 2}, {1, 1}});
    AddRow(*db, {2, {3}, {7}});
    db->fSettings.n_texts_in_database = 0;
    // Without any texts the percentage is worked out as if there were one: 2 texts * 100 / 1 =
    // 200, and no division by zero.
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_texts_percent, 0), 200.0f);
    db->fSettings.n_texts_in_database = 4;
    // With four texts in the database the same row gives 2 * 100 / 4 = 50.
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_texts_percent, 0), 50.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_N, 2), 3.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_texts, 2), 1.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_freq, 0), 10.0f);
    EXPECT_FLOAT_EQ(db->NumericalData(kwdbcol_word, 0), 1.0f);

    // The cursor is set to the first row by hand; each GetNextCloudDatum then returns one row and
    // moves on.
    db->nextWordCloudNum = 0;
    const TWordFreqAndSourceRec first = db->GetNextCloudDatum();
    EXPECT_EQ(first.word, QStringLiteral("b"));
    EXPECT_EQ(first.freq, 10);
    EXPECT_EQ(first.source, 1);
    db->GetNextCloudDatum();
    db->GetNextCloudDatum();
    // After the three rows an empty word marks the end. The cursor moves on for that call too, and
    // so stands at 4.
    EXPECT_TRUE(db->GetNextCloudDatum().word.isEmpty());
    EXPECT_EQ(db->nextWordCloudNum, 4);

    struct Case {
        uint8_t kind;
        bool ascending;
        QStringList order;
    };
    // In the second case A and b have two texts each, and the tie goes to the alphabet in
    // ascending order although the sort itself descends. The frequencies are 10 for b, 7 for c and
    // 2 for A.
    const std::vector<Case> cases = {
        {kwdb_KW, true, {"A", "b", "c"}},
        {kwdb_N_Texts, false, {"A", "b", "c"}},
        {kwdb_overall_freq, false, {"b", "c", "A"}},
        {kwdb_overall_freq, true, {"A", "c", "b"}},
    };
    for (const Case &c : cases) {
        // The kind is set before the direction, and the rows move when DoASort runs over the full
        // range.
        db->SetSort(c.kind);
        db->SetSortLevelAscends(0, c.ascending);
        db->DoASort(-1, 0, db->Count() - 1, false);
        EXPECT_EQ(Words(), c.order) << int(c.kind);
    }
    // Find_Word is asked for a row in alphabetical order. The last case left the rows as A, c, b,
    // so the order is set and applied first; c is then at 2 and no longer at 1.
    db->EnsureAlphabeticalAscendingSort();
    db->DoASort(-1, 0, db->Count() - 1, false);
    EXPECT_EQ(db->Find_Word(TStoredWord::Wide(QStringLiteral("c"))), 2);
    // The comparison takes abc and ABC as equal but keeps the accented small and capital letters
    // apart, so case is not ignored for every letter.
    EXPECT_EQ(CompareKWDBWords("abc", "ABC"), 0);
    EXPECT_NE(CompareKWDBWords(QStringLiteral("\u00E9"), QStringLiteral("\u00C9")), 0);
}

TEST_F(KWDBTest, EveryCutOfAStoredDatabaseFailsAndLeavesItEmpty)
{
    // A and B are both whole words of the third text, so the stored rows carry related clusters as
    // well as associates, and the cuts fall within those too.
    db->BaseWords << "A" << "B" << "A B";
    AddTextRows(*stats, 2);
    AddRow(*db, {0, {1, 2}, {1, 4}});
    AddRow(*db, {1, {2}, {2}});
    AddRow(*db, {2, {2}, {1}});
    AddAssociate(*db, 0, 1, 1, 0.5f, {2});
    AddAssociate(*db, 1, 0, 1, 0.5f, {2});
    db->ComputeRelatedClusters();
    bool ok = false;
    const QByteArray saved = Bytes([&](QIODevice &d) { return db->SaveToStream(d); }, &ok);
    ASSERT_TRUE(ok);
    auto backStats = std::make_unique<TMVStatsList>(&EntryClassOf<TStatsEntry>, 0);
    // The same database is used for each cut, so a failed read must leave nothing behind that
    // would disturb the next.
    TKWDBList back(nullptr, backStats.get());
    // Every byte of the head and the first row, then every fifth.
    for (qsizetype cut = 0; cut < saved.size(); cut += cut < 400 ? 1 : 5) {
        // ASSERT_ ends the test at the first cut that goes wrong, since later reads would start
        // from a database in a wrong state.
        ASSERT_FALSE(ReadBack(saved.left(cut), [&](QIODevice &d) { return back.ReadFromStream(d); })) << cut;
        ASSERT_EQ(back.Count(), 0) << cut;
        ASSERT_TRUE(back.BaseWords.isEmpty()) << cut;
    }
    // After all the failed reads the whole stream must still read, into the same database and the
    // same statistics list.
    ASSERT_TRUE(ReadBack(saved, [&](QIODevice &d) { return back.ReadFromStream(d); }));
    EXPECT_EQ(back.Count(), 3);
}
