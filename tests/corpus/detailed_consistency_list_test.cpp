/*
 * Builds small detailed consistency lists and checks the rows, pair counts, cell numbers, sort
 * orders and saved bytes that come out of them. Rows get in by two routes: words are filed in a
 * tree that is then traversed into the list, or finished records are added directly. In both,
 * FinalUpdate works out totals and most frequent texts from rows already present, so it follows
 * the filling. The stream tests share one small list, compare its saved parts byte by byte, then
 * edit or cut those bytes to stand for older versions and broken streams.
 */
#include "corpus/detailed_consistency_list.h"

#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/tree_seed_words.h"
#include "outside/maths_routines.h"
#include "outside/tokvault.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using savedlist::TBytes;

namespace {

// Runs one save function against a memory buffer, so that a single part of a list can be compared
// without the rest of its stream. A failed write is recorded by EXPECT_TRUE, which does not stop
// the test, and whatever was written is still returned.
QByteArray Bytes(const std::function<bool(QIODevice &)> &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(write(buffer));
    return bytes;
}

// Expected bytes of a float in a stream: its 32 bits are copied unchanged into an integer and
// written as one, so 0.5 is compared by exact bit pattern and not by rounded value.
QByteArray FloatBytes(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return TBytes().i32(int32_t(bits)).bytes;
}

// The count of texts goes into the settings and also into the headings, which need one column per
// text; the two must agree, or the cells from DCFirstTextColumn on would not match the
// frequencies.
std::unique_ptr<TDetailedConsistencyList> MakeList(int32_t texts)
{
    auto list = std::make_unique<TDetailedConsistencyList>(&EntryClassOf<TDetailedConsistencyEntry>, nullptr, 0);
    list->DetConsistSettings.n_texts = texts;
    list->SetGridHeadings(
        MakeGridHeaderListForListType(ListTypeOf(TListKind::DetailedConsistency), 0, false, texts));
    return list;
}

// Adds a finished row without going through the tree. The total and the most frequent text are not
// filled in here, so a test that reads them calls FinalUpdate after its last AddRow. freqs needs
// one number per text of the list.
void AddRow(TDetailedConsistencyList &list, const QByteArray &word, std::vector<int32_t> freqs, int32_t n_files = 1,
            int32_t lemma_count = 0)
{
    TDetailedConsistency_rec rec;
    rec.w = TStoredWord::Ansi(word);
    rec.freqs = std::move(freqs);
    rec.n_files = n_files;
    rec.lemma_count = lemma_count;
    list.Add(CreateEntry<TDetailedConsistencyEntry>(&list, false, rec));
}

// The words in the list's present order, so a comparison checks the sorting as well as the
// contents. Words stored as single bytes are decoded with code page 1252.
QStringList Words(const TDetailedConsistencyList &list)
{
    QStringList words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words << list.DCEntry(i)->data.w.ToWideString(1252);
    return words;
}

// A word of one of the texts as the maker enters it: the word list's
// frequency, its texts (1) and no lemmas.
struct Counted {
    // Counted from 0, and used as the index into a row's freqs.
    int32_t text;
    // Not owned: the characters must live until MakeFromTexts has stored the word.
    const char *word;
    int32_t freq;
};

// Starts each test from the default settings and puts them back afterwards, so that settings
// changed in one test do not reach the next.
class DetailedConsistencyTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

// How the words of a text go into the tree: one at a time, or each text's
// words as one run, as the maker files a saved list.
enum class Filing { OneAtATime, RunPerText };

// Makes the list of three texts from their words (text by text), as the
// maker does.
void MakeFromTexts(TDetailedConsistencyList &list, const std::vector<Counted> &words,
                   Filing filing = Filing::OneAtATime)
{
    const int32_t n = list.NTexts();
    TDetailedConsistencyRelationsList &relations = list.Relations();
    relations.square_n = n;
    // One relation per pair of texts is put in before the tree is made, since the tree is handed
    // this list to count shared types in. Three texts give 3 pairs, in the order 0-1, 0-2, 1-2.
    for (int32_t p = 0; p < SingleArrayLengthForXInterRelationships(n - 1); ++p)
        relations.Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&relations, true, TInterFileRelation()));
    TDetailedConsistencyTree tree(&list, &relations, n);
    // The stored form follows the list's own setting, so SetUnicode has to be called before
    // MakeFromTexts; otherwise the words would be stored in the wrong form for the list.
    const auto stored = [&list](const char *word) {
        return list.OperatingInUnicode() ? TStoredWord::Wide(QString::fromUtf8(word)) : TStoredWord::Ansi(QByteArray(word));
    };
    std::vector<std::unique_ptr<TDetailedCRec>> run;
    for (size_t i = 0; i < words.size(); ++i) {
        const Counted &c = words[i];
        // A count of 2 lemmas for every third word, so that they add up too.
        const int32_t lemmas = i % 3 == 2 ? 2 : 0;
        // The lemma count above depends on the word's place in the whole input and not on the
        // filing, so both ways of filing are given identical records.
        if (filing == Filing::OneAtATime) {
            tree.AddWord(stored(c.word), c.text, c.freq, 1, lemmas);
            continue;
        }
        run.push_back(tree.Record(stored(c.word), c.text, c.freq, 1, lemmas));
        // A run ends at the last word or where the next word belongs to another text, so the input
        // must be grouped by text. The test for the last word comes first and keeps words[i + 1]
        // within range.
        if (i + 1 == words.size() || words[i + 1].text != c.text) {
            tree.AddWords(std::move(run));
            // A vector that has been moved from may hold anything, so it is emptied explicitly
            // before the next text's records go in.
            run.clear();
        }
    }
    // Traverse turns the words of the tree into rows of the list; FinalUpdate then needs those
    // rows, so the two calls cannot change places.
    tree.Traverse();
    list.FinalUpdate(n);
}

}  // namespace

TEST_F(DetailedConsistencyTest, TreeMakesOneRowPerWordAndCountsSharedTypes)
{
    auto list = MakeList(3);
    // Each limit has a word that it alone rejects: fish has a total of 6 but is in one text, while
    // odd is in two texts but totals 2. The limits are set before the list is made, so that they
    // apply to it.
    list->DetConsistSettings.min_texts = 2;
    list->DetConsistSettings.min_total_frequency = 3;
    MakeFromTexts(*list, {
                             {0, "the", 5}, {0, "cat", 2}, {0, "dog", 1}, {0, "odd", 1},
                             {1, "the", 3}, {1, "dog", 4}, {1, "rare", 1}, {1, "odd", 1},
                             {2, "the", 2}, {2, "cat", 2}, {2, "fish", 6},
                         });
    // fish and rare are in one text only, odd's total is below 3.
    ASSERT_EQ(Words(*list), (QStringList{"cat", "dog", "the"}));
    // What a row must hold: dog, with 1, 4 and 0, totals 5, is in 2 texts, and has its highest
    // frequency in text 1.
    struct Row {
        std::vector<int32_t> freqs;
        int32_t total, n_files, most_frequent;
    } rows[] = {
        {{2, 0, 2}, 4, 2, 0},  // a tie keeps the lowest text
        {{1, 4, 0}, 5, 2, 1},
        {{5, 3, 2}, 10, 3, 0},
    };
    for (int i = 0; i < 3; ++i) {
        const TDetailedConsistency_rec rec = list->DetailedConsistencyData(i);
        EXPECT_EQ(rec.freqs, rows[i].freqs) << i;
        EXPECT_EQ(rec.total, rows[i].total) << i;
        EXPECT_EQ(rec.n_files, rows[i].n_files) << i;
        EXPECT_EQ(rec.most_frequent_column, rows[i].most_frequent) << i;
    }
    // The highest frequency in a single text among the rows kept: 5 for "the" in text 0. It is
    // neither the highest total, 10, nor the 6 of fish, whose row was left out.
    EXPECT_EQ(list->highest_frequency, 5);
    // Pairs 1-2, 1-3 and 2-3 (positions 0, 1, 2): odd still counts for 1-2.
    const TDetailedConsistencyRelationsList &relations = list->Relations();
    // Three texts make 3 * 2 / 2 = 3 pairs. A shared word counts once for a pair, however frequent
    // it is in either text.
    ASSERT_EQ(relations.Count(), 3);
    EXPECT_EQ(relations.Relation(0)->dcr_data.word_type_matches, 3);  // the dog odd
    EXPECT_EQ(relations.Relation(1)->dcr_data.word_type_matches, 2);  // the cat
    EXPECT_EQ(relations.Relation(2)->dcr_data.word_type_matches, 1);  // the
}

TEST_F(DetailedConsistencyTest, SeedsNeverBecomeRows)
{
    // Stored words have a single-byte and a wide form, and the seeds have to be kept out of the
    // rows in both.
    for (bool unicode : {false, true}) {
        auto list = MakeList(2);
        list->SetUnicode(unicode);
        MakeFromTexts(*list, {});
        EXPECT_EQ(list->Count(), 0) << unicode;
        auto withWords = MakeList(2);
        withWords->SetUnicode(unicode);
        TDetailedConsistencyTree tree(withWords.get(), &withWords->Relations(), 2);
        // A new tree already holds its seed words and counts them, so counter does not start at 0
        // and is no count of the words filed.
        EXPECT_EQ(tree.counter, TreeSeedWordCount);
        const TStoredWord word = unicode ? TStoredWord::Wide("zebra") : TStoredWord::Ansi("zebra");
        tree.AddWord(word, 1, 3, 1, 0);
        // Traverse alone is enough to make the row; FinalUpdate is not needed to read the word
        // back.
        tree.Traverse();
        EXPECT_EQ(Words(*withWords), (QStringList{"zebra"})) << unicode;
    }
}

TEST_F(DetailedConsistencyTest, FormsMergedWithinOneTextAddTheirFrequencies)
{
    auto list = MakeList(2);
    // Case-blind making enters "The" (4) and "the" (3) of text 0 as one word.
    MakeFromTexts(*list, {{0, "the", 4}, {0, "the", 3}, {1, "the", 1}});
    ASSERT_EQ(list->Count(), 1);
    // Both forms land in one row: 4 + 3 = 7 for text 0 and 1 for text 1, which makes the total 8.
    // n_files is added up per record, 1 + 1 + 1, so it can exceed the number of texts, here 2.
    EXPECT_EQ(list->DCEntry(0)->data.freqs, (std::vector<int32_t>{7, 1}));
    EXPECT_EQ(list->DCEntry(0)->data.total, 8);
    EXPECT_EQ(list->DCEntry(0)->data.n_files, 3) << "each form's texts add up";
}

TEST_F(DetailedConsistencyTest, ATextFiledAsOneRunGivesTheRowsOfOneWordAtATime)
{
    // Each text's words sorted, as a saved list holds them, and unsorted; a
    // form met twice in one text (a case-blind making); words of the tree's
    // seeds; words of earlier texts; words of one text only.
    const QByteArray seed = TreeSeedWord(TreeSeedWordCount / 2).toUtf8();
    // The words are grouped by text, so the runs are closed after the entries at 4, 9 and 16. seed
    // is a variable of its own because the entries only point at its characters.
    const std::vector<Counted> words = {
        {0, "able", 2}, {0, "cat", 4}, {0, "cat", 1}, {0, seed.constData(), 3}, {0, "zoo", 1},
        {1, "zoo", 5}, {1, "able", 1}, {1, "mid", 2}, {1, seed.constData(), 1}, {1, "able", 2},
        {2, "a", 1}, {2, "b", 1}, {2, "c", 1}, {2, "cat", 7}, {2, "d", 1}, {2, "e", 1}, {2, "zz", 9},
    };
    for (const bool unicode : {false, true}) {
        // Indexed by the value of Filing: 0 holds the list made one word at a time, 1 the list
        // made from runs.
        std::unique_ptr<TDetailedConsistencyList> lists[2];
        for (const Filing filing : {Filing::OneAtATime, Filing::RunPerText}) {
            auto &list = lists[int(filing)];
            list = MakeList(3);
            list->SetUnicode(unicode);
            // Lets words of a single text, such as mid and zz, stay as rows, so that they are
            // compared too.
            list->DetConsistSettings.min_texts = 1;
            MakeFromTexts(*list, words, filing);
        }
        const TDetailedConsistencyList &one = *lists[0];
        const TDetailedConsistencyList &runs = *lists[1];
        ASSERT_EQ(Words(runs), Words(one)) << unicode;
        // The 17 entries hold 11 different words. The seed is one of them: a seed word that a text
        // really contains does become a row.
        ASSERT_EQ(one.Count(), 11) << unicode;
        for (int32_t i = 0; i < one.Count(); ++i) {
            const TDetailedConsistency_rec a = one.DetailedConsistencyData(i);
            const TDetailedConsistency_rec b = runs.DetailedConsistencyData(i);
            EXPECT_EQ(b.freqs, a.freqs) << unicode << " " << i;
            EXPECT_EQ(b.total, a.total) << unicode << " " << i;
            EXPECT_EQ(b.n_files, a.n_files) << unicode << " " << i;
            EXPECT_EQ(b.lemma_count, a.lemma_count) << unicode << " " << i;
            EXPECT_EQ(b.most_frequent_column, a.most_frequent_column) << unicode << " " << i;
        }
        // The counts are asserted first because the loop below uses positions of one list to read
        // the other.
        ASSERT_EQ(runs.Relations().Count(), one.Relations().Count());
        for (int32_t p = 0; p < one.Relations().Count(); ++p)
            EXPECT_EQ(runs.Relations().Relation(p)->dcr_data.word_type_matches,
                      one.Relations().Relation(p)->dcr_data.word_type_matches)
                << unicode << " " << p;
    }
}

// Cell values depend on the column, the percentage setting and the column totals. Reading a cell
// also sets flags on the list, so the order of the calls below matters.
TEST_F(DetailedConsistencyTest, NumbersOfACell)
{
    auto list = MakeList(2);
    AddRow(*list, "ab", {3, 4}, 2, 1);
    AddRow(*list, "zero", {0, 0}, 0);
    list->FinalUpdate(2);
    // The N column counts from 1, so the row at index 0 shows 1.
    EXPECT_FLOAT_EQ(list->NumericalData(dccol_N, 0), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(dccol_total, 0), 7.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(dccol_texts, 0), 2.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(dccol_lemmas, 0), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(DCFirstTextColumn + 1, 0), 4.0f);
    // most_frequent describes the cell read last. Text 1 has the row's highest frequency, 4
    // against 3, so it is true here; reading the first text's cell below makes it false. Another
    // read in between would spoil the check.
    EXPECT_TRUE(list->most_frequent);
    EXPECT_FALSE(list->has_col_totals);
    EXPECT_FLOAT_EQ(list->NumericalData(DCFirstTextColumn, 0), 3.0f);
    EXPECT_FALSE(list->most_frequent);
    EXPECT_FLOAT_EQ(list->NumericalData(-1, 0), 1.0f);
    // With nothing to divide by, a row whose total is 0 answers 1 in these columns, even where the
    // stored frequency is 0.
    for (int32_t column = dccol_total; column < DCFirstTextColumn + 2; ++column)
        EXPECT_FLOAT_EQ(list->NumericalData(column, 1), 1.0f) << "a row with total 0, column " << column;
    // Percentages of the row total, then of the column total.
    list->DetConsistSettings.show_as_percentages = 1;
    // 3 of the row's 7 occurrences: 100 * 3 / 7, about 42.86.
    EXPECT_NEAR(list->NumericalData(DCFirstTextColumn, 0), 300.0 / 7.0, 1e-4);
    list->Column_totals = {10, 0};
    EXPECT_NEAR(list->NumericalData(DCFirstTextColumn, 0), 300.0 / 7.0 * 10.0, 1e-3);
    // Filling Column_totals by hand is enough: the next cell read notices the totals and sets the
    // flag.
    EXPECT_TRUE(list->has_col_totals);
    // Grid row 1 is the list's row 0. The variable is set again before each call, so that each
    // cell is asked for from the same row whatever the call does with it.
    int32_t row = 1;
    const drawgrid_data_rec cell = list->DrawgridDataRec(DCFirstTextColumn, row, DetailedConsistencyGridKind, true);
    EXPECT_EQ(cell.NumberFlag, 1);
    EXPECT_NEAR(cell.Value, 300.0 / 7.0 * 10.0, 1e-3);
    row = 1;
    // The second text's column total is 0, and its cell comes back with NumberFlag 0, where the
    // first text's has 1.
    EXPECT_EQ(list->DrawgridDataRec(DCFirstTextColumn + 1, row, DetailedConsistencyGridKind, true).NumberFlag, 0);
    row = 1;
    EXPECT_EQ(list->DrawgridDataRec(dccol_word, row, DetailedConsistencyGridKind, true).Text, QStringLiteral("ab"));
    // The cloud takes the totals.
    list->nextWordCloudNum = 0;
    const TWordFreqAndSourceRec cloud = list->GetNextCloudDatum();
    EXPECT_EQ(cloud.word, QStringLiteral("ab"));
    EXPECT_EQ(cloud.freq, 7);
    EXPECT_EQ(cloud.source, 1);
}

TEST_F(DetailedConsistencyTest, ColumnTotalsDecideTheMostFrequentText)
{
    auto list = MakeList(2);
    AddRow(*list, "a", {3, 4});
    AddRow(*list, "b", {1, 6});
    list->FinalUpdate(2);
    // Without column totals the raw frequencies decide: 4 is more than 3, so text 1 is the most
    // frequent.
    EXPECT_EQ(list->DCEntry(0)->data.most_frequent_column, 1);
    // Adds up each text's column, 3 + 1 = 4 and 4 + 6 = 10, and decides the most frequent text of
    // each row again by its share of the column. Row b keeps text 1: 1 of 4 is 25%, 6 of 10 is
    // 60%.
    list->ComputeColumnTotals(1);
    EXPECT_EQ(list->Column_totals, (std::vector<int32_t>{4, 10}));
    EXPECT_EQ(list->DCEntry(0)->data.most_frequent_column, 0) << "75% of text 1 beats 40% of text 2";
    EXPECT_EQ(list->DCEntry(1)->data.most_frequent_column, 1);
}

TEST_F(DetailedConsistencyTest, SortsAndColumnKinds)
{
    struct Column {
        int32_t column;
        uint8_t kind;
    } columns[] = {
        {0, dc_alphabetical}, {1, dc_alphabetical}, {2, dc_total}, {3, dc_n_files},
        {4, dc_lemmas}, {5, dc_category}, {6, dc_freq}, {7, dc_freq}, {8, dc_freq}, {40, dc_freq},
    };
    auto list = MakeList(2);
    // Besides returning the kind of sort, the call notes which text the column stands for at the
    // given sort level. Column 40 comes last, so the check after the loop sees what a column far
    // past the two texts leaves behind.
    for (const Column &c : columns)
        EXPECT_EQ(list->IntegerToDCSort(c.column, 1), c.kind) << c.column;
    EXPECT_EQ(list->current_dc_freqnum[1], 1) << "columns past the texts keep the last text";

    // Added out of alphabetical order and with two equal totals, 6 for b and c, so that the sorts
    // have to move rows and fall back on the word.
    AddRow(*list, "b", {5, 1}, 2);
    AddRow(*list, "a", {1, 9}, 3);
    AddRow(*list, "c", {3, 3}, 1);
    list->FinalUpdate(2);
    struct Case {
        uint8_t alph_type, main;
        int32_t freqnum;
        bool percentages;
        QStringList expected;
    } cases[] = {
        {0, dc_alphabetical, 0, false, {"a", "b", "c"}},
        {0, dc_total, 0, false, {"b", "c", "a"}},          // 6, 6, 10 (b before c by word)
        {0, dc_n_files, 0, false, {"c", "b", "a"}},
        {0, dc_freq, 0, false, {"a", "c", "b"}},           // 1, 3, 5
        {0, dc_freq, 1, false, {"b", "c", "a"}},           // 1, 3, 9
        {0, dc_freq, 1, true, {"b", "c", "a"}},            // 17%, 50%, 90%
        {0, dc_freq, 99, false, {"a", "b", "c"}},          // no such text: all 0, by word
        {1, dc_alphabetical, 0, false, {"b", "a", "c"}},   // reversed words, one letter each
    };
    // The cases share one list, so each starts from the order the last one left. Ties are settled
    // by word and the words differ, so the result does not depend on that order.
    for (const Case &c : cases) {
        // The text number is kept per sort level; all three levels get the same one, so the main
        // sort uses it wherever it stands.
        list->current_dc_freqnum = {c.freqnum, c.freqnum, c.freqnum};
        list->DetConsistSettings.show_as_percentages = c.percentages ? 1 : 0;
        list->SetThreeSorts(c.alph_type, c.main, dc_alphabetical, dc_alphabetical);
        list->SetSortLevelAscends(0, true);
        list->SetSortLevelAscends(1, true);
        // The range is inclusive at both ends, hence Count() - 1.
        list->DoASort(-1, 0, list->Count() - 1, false);
        if (c.alph_type == 1) {
            // An alph_type of 1 changes the requested alphabetical sort into the reverse
            // alphabetical one.
            EXPECT_EQ(list->fcurrentsort[0], dc_reverse_alphabetical);
        } else {
            EXPECT_EQ(Words(*list), c.expected) << int(c.main) << " text " << c.freqnum;
        }
    }
}

TEST_F(DetailedConsistencyTest, LongResortsTellTheirProgress)
{
    // The two sizes stand on either side of the limit: 2048 rows are sorted without a message, and
    // one more brings it.
    for (int n : {2048, 2049}) {
        auto list = MakeList(1);
        for (int i = 0; i < n; ++i)
            AddRow(*list, QByteArray::number(n - i), {i});
        ProgressReporter->Hidden = false;
        // The reporter outlives the list, so an earlier message is wiped first; left there, it
        // would fail the check for an empty one.
        ProgressReporter->fparams.short_message.fill(0);
        list->CompleteResort(1033, -1, 0, list->Count() - 1, false);
        const QString message = WideText(ProgressReporter->fparams.short_message);
        if (n > 2048) {
            EXPECT_EQ(message, QStringLiteral("Sort (English)"));
        } else {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        }
    }
}

namespace {

// A list of two texts with one row and one pair, as every stream test uses.
std::unique_ptr<TDetailedConsistencyList> StreamFixture()
{
    auto list = MakeList(2);
    // Differs from the default of 0, so that reading the settings back can be told from leaving
    // them alone. The row's total, 7, is above it.
    list->DetConsistSettings.min_total_frequency = 3;
    list->DetConsistSettings.min_texts = 1;
    AddRow(*list, "ab", {3, 4}, 2);
    list->FinalUpdate(2);
    TInterFileRelation pair;
    // The numbers and names of the pair all differ, so two fields written or read in the wrong
    // order would show.
    pair.relation = 0.5f;
    pair.word_type_matches = 3;
    pair.file1_Total = 10;
    pair.file2_total = 20;
    pair.file1_name = QStringLiteral("a.txt");
    pair.file2_name = QStringLiteral("b.txt");
    list->Relations().Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&list->Relations(), true, pair));
    list->Relations().square_n = 2;
    return list;
}

}  // namespace

TEST_F(DetailedConsistencyTest, StreamBytes)
{
    auto list = StreamFixture();
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    // The row's total, 7, comes before its frequencies 3 and 4; then come the word's length, 2,
    // and its two bytes. Seven integers put the length at byte 24, an offset that
    // BadStreamsFailCleanly relies on.
    const QByteArray entry = TBytes().i32(1).i32(0).i32(2).i32(7).i32(3).i32(4).i32(2).add("ab").bytes;
    EXPECT_EQ(Bytes([&](QIODevice &d) { return list->DCEntry(0)->SaveToStream(d, false); }), entry);
    // The count of texts comes first, and the limits 3 and 1 follow at bytes 12 and 16: 4 + 1 + 7
    // + 4 + 4 + 36 = 56 bytes.
    const QByteArray settings = TBytes().i32(2).u8(0).zeros(7).i32(3).i32(1).zeros(36).bytes;
    ASSERT_EQ(settings.size(), 56);
    const QByteArray relation =
        TBytes().add(FloatBytes(0.5f)).i32(3).i32(10).i32(20).str("a.txt").str("b.txt").bytes;
    EXPECT_EQ(Bytes([&](QIODevice &d) { return list->Relations().Relation(0)->SaveToStream(d, true); }), relation);
    // The qualified call goes past the list's own SaveToStream and gives only the inherited part,
    // without the leading count, the settings or the relations.
    const QByteArray base = Bytes([&](QIODevice &d) { return list->TMVBaseList::SaveToStream(d); });
    const QByteArray relations = Bytes([&](QIODevice &d) { return list->Relations().SaveToStream(d); });
    EXPECT_TRUE(base.contains(entry));
    EXPECT_TRUE(relations.contains(relation));
    // The order of a whole stream. The count of texts stands in front because an entry does not
    // say how many frequencies it holds, so a reader has to know before the first one.
    EXPECT_EQ(saved, TBytes().i32(2).add(base).add(settings).add(relations).bytes);

    // Read back by a list that expected another number of texts.
    auto back = MakeList(5);
    ASSERT_TRUE(savedlist::ReadInto(*back, saved));
    EXPECT_EQ(back->NTexts(), 2);
    EXPECT_EQ(back->DetConsistSettings.min_total_frequency, 3);
    EXPECT_EQ(back->DetConsistSettings.min_texts, 1);
    ASSERT_EQ(back->Count(), 1);
    const TDetailedConsistency_rec rec = back->DetailedConsistencyData(0);
    EXPECT_EQ(rec.freqs, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(rec.total, 7);
    EXPECT_EQ(rec.n_files, 2);
    EXPECT_EQ(rec.most_frequent_column, 1);
    EXPECT_EQ(rec.w.AnsiText(), QByteArray("ab"));
    // One zero per text read, so the size follows the stream's 2 texts and not the 5 the list was
    // made with.
    EXPECT_EQ(back->Column_totals, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(back->highest_frequency, 4);
    ASSERT_EQ(back->Relations().Count(), 1);
    const TInterFileRelation &pair = back->Relations().Relation(0)->dcr_data;
    EXPECT_FLOAT_EQ(pair.relation, 0.5f);
    EXPECT_EQ(pair.word_type_matches, 3);
    EXPECT_EQ(pair.file1_Total, 10);
    EXPECT_EQ(pair.file2_total, 20);
    EXPECT_EQ(pair.file1_name, QStringLiteral("a.txt"));
    EXPECT_EQ(pair.file2_name, QStringLiteral("b.txt"));
    EXPECT_EQ(back->Relations().square_n, 2);
}

TEST_F(DetailedConsistencyTest, OlderVersionsRead)
{
    auto list = StreamFixture();
    QByteArray base = Bytes([&](QIODevice &d) {
        // The base part is saved on its own here, without the leading count of texts, so the count
        // its entries are written with is set by hand.
        list->SetStreamTextCount(2);
        return list->TMVBaseList::SaveToStream(d);
    });
    // Valid only after the save above, which notes where it wrote the stored-list information.
    // That buffer began at 0, so the position is also an index into base. The version is in the
    // first four bytes there, and replacing them by four others moves nothing.
    const int info = int(list->StoredListInfo.SavedPosition);
    const QByteArray relations = Bytes([&](QIODevice &d) { return list->Relations().SaveToStream(d); });

    // Version 10: the relations list but no settings record.
    QByteArray v10 = base;
    v10.replace(info, 4, TBytes().i32(10).bytes);
    auto back10 = MakeList(2);
    ASSERT_TRUE(savedlist::ReadInto(*back10, TBytes().i32(2).add(v10).add(relations).bytes));
    EXPECT_EQ(back10->Count(), 1);
    // The stream has no settings record, so the saved limit of 3 is lost and the default of 0
    // stands, while the number of texts still comes from the leading count.
    EXPECT_EQ(back10->DetConsistSettings.min_total_frequency, 0);
    EXPECT_EQ(back10->NTexts(), 2);
    EXPECT_EQ(back10->Relations().Count(), 1);

    // Version 9: neither, and no end-of-head marker (after the 20 bytes and
    // three empty names of the stored-list information).
    QByteArray v9 = base;
    v9.replace(info, 4, TBytes().i32(9).bytes);
    // 20 bytes and three empty names of one byte each put the marker at 23. It is checked before
    // the removal, so a change of layout stops the test here instead of cutting out other bytes.
    ASSERT_EQ(v9.mid(info + 23, 4), TBytes().i32(6789).bytes);
    v9.remove(info + 23, 4);
    auto back9 = MakeList(2);
    ASSERT_TRUE(savedlist::ReadInto(*back9, TBytes().i32(2).add(v9).bytes));
    ASSERT_EQ(back9->Count(), 1);
    EXPECT_EQ(back9->DCEntry(0)->data.freqs, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(back9->Relations().Count(), 0);
}

TEST_F(DetailedConsistencyTest, BadStreamsFailCleanly)
{
    auto list = StreamFixture();
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    const QByteArray entry = TBytes().i32(1).i32(0).i32(2).i32(7).i32(3).i32(4).i32(2).add("ab").bytes;
    // The damaged streams are made by offsets from the entry, so it has to be found first; it
    // cannot be at 0, where the count of texts stands.
    const int at = int(saved.indexOf(entry));
    ASSERT_GT(at, 0);
    QByteArray hugeWord = saved;
    // Byte 24 of the entry holds the word's length, which now claims far more bytes than the
    // stream has.
    hugeWord.replace(at + 24, 4, TBytes().i32(0x7FFFFFF0).bytes);
    QByteArray wrongCount = saved;
    wrongCount.replace(0, 4, TBytes().i32(3).bytes);  // entries then read three frequencies
    // Ends 22 bytes after the only entry, too soon for the 56 bytes of settings to be complete.
    const QByteArray settingsMissing = saved.left(at + entry.size() + 2 + 20);
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"count only", TBytes().i32(2).bytes},
        {"negative count", TBytes().i32(-1).add(saved.mid(4)).bytes},
        {"count beyond the stream", TBytes().i32(0x7FFFFFFF).add(saved.mid(4)).bytes},
        {"huge word length", hugeWord},
        {"frequencies cut short", saved.left(at + 20)},
        {"settings cut short", settingsMissing},
        {"relations cut short", saved.left(saved.size() - 5)},
    };
    // Each case gets a new list, so nothing half read by one can help or hinder the next. The cut
    // at byte 20 of the entry leaves its first frequency and drops the second.
    for (const Case &c : cases) {
        auto back = MakeList(2);
        EXPECT_FALSE(savedlist::ReadInto(*back, c.bytes)) << c.name;
        // A count that is refused must not have been used to size the totals: 0x7FFFFFFF integers
        // would take about 8 GB.
        EXPECT_LE(back->Column_totals.size(), size_t(2)) << c.name;
    }
    // A stream read with the wrong count of texts does not read back whole.
    auto back = MakeList(2);
    // The read may fail or succeed, but must not give the right row. With a count of 3 the entry
    // takes 3, 4 and the word's length 2 as its frequencies, and then the bytes of "ab" as part of
    // a length.
    EXPECT_FALSE(savedlist::ReadInto(*back, wrongCount) && back->Count() == 1 &&
                 back->DCEntry(0)->data.w.AnsiText() == QByteArray("ab"));
}

TEST_F(DetailedConsistencyTest, RelationsCellsAndSorts)
{
    auto list = MakeList(3);
    TDetailedConsistencyRelationsList &relations = list->Relations();
    relations.SetGridHeadings(
        MakeGridHeaderListForListType(ListTypeOf(TListKind::ConsistencyRelations), 0, false));
    const TInterFileRelation pairs[] = {
        {0.25f, 4, 10, 22, QStringLiteral("b.txt"), QStringLiteral("c.txt")},
        {0.75f, 9, 12, 12, QStringLiteral("a.txt"), QStringLiteral("d.txt")},
    };
    for (const TInterFileRelation &pair : pairs)
        relations.Add(CreateEntry<TDetailedConsistencyRelationsEntry>(&relations, true, pair));
    struct Cell {
        int32_t column;
        float value;
    } numbers[] = {
        {dcrcol_N, 2}, {dcrcol_file1_Total, 12}, {dcrcol_file2_total, 12}, {dcrcol_word_type_matches, 9},
        {dcrcol_relation, 0.75f}, {dcrcol_file1_name, 1}, {dcrcol_file2_name, 1}, {dcrcol_set, 1},
    };
    // Row 1 is the second pair. N counts from 1 and so gives 2; the name and set columns have no
    // number of their own and answer 1.
    for (const Cell &c : numbers)
        EXPECT_FLOAT_EQ(relations.NumericalData(c.column, 1), c.value) << c.column;
    TDetailedConsistencyRelationsEntry *second = relations.Relation(1);
    EXPECT_EQ(second->GetAWordAsString(1, dcrcol_file1_name, true), QStringLiteral("a.txt"));
    EXPECT_EQ(second->GetAWordAsString(1, dcrcol_file2_name, true), QStringLiteral("d.txt"));
    // Only columns that hold words give a string here; a number column gives an empty one.
    EXPECT_EQ(second->GetAWordAsString(1, dcrcol_relation, true), QString());

    const auto firstNames = [&relations] {
        QStringList names;
        for (int32_t i = 0; i < relations.Count(); ++i)
            names << relations.Relation(i)->dcr_data.file1_name;
        return names;
    };
    struct Case {
        uint8_t kind;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {dcrss_relation, false, {"a.txt", "b.txt"}},
        {dcrss_word_matches, true, {"b.txt", "a.txt"}},
        {dcrss_file1_Total, false, {"a.txt", "b.txt"}},
        {dcrss_file2_total, false, {"b.txt", "a.txt"}},
        {dcrss_file1_name, true, {"a.txt", "b.txt"}},
        {dcrss_file2_name, false, {"a.txt", "b.txt"}},
    };
    // The pairs are told apart by file1_name. Descending file2_total puts 22 before 12, so b.txt
    // leads; descending file2_name puts d.txt before c.txt, so a.txt does. As before, the cases
    // sort one list in turn.
    for (const Case &c : cases) {
        relations.Set1Sort(0, c.kind);
        relations.SetSortLevelAscends(0, c.ascending);
        relations.SetSortLevelsAvailable(0);
        relations.DoASort(-1, 0, relations.Count() - 1, false);
        EXPECT_EQ(firstNames(), c.expected) << int(c.kind);
    }
}

TEST_F(DetailedConsistencyTest, TextColumnsShowRawOrPercentDecimals)
{
    auto list = MakeList(2);
    list->SetDecimalPlacesForRawOrPercent();
    EXPECT_EQ(list->GridHeadings().GetHeadingRec(DCFirstTextColumn).DecimalPlaces, 0);
    list->DetConsistSettings.show_as_percentages = 1;
    // Changing the setting does not touch the headings, so this has to be called again after each
    // change: raw frequencies show no decimals, percentages two.
    list->SetDecimalPlacesForRawOrPercent();
    EXPECT_EQ(list->GridHeadings().GetHeadingRec(DCFirstTextColumn).DecimalPlaces, 2);
    EXPECT_EQ(list->GridHeadings().GetHeadingRec(DCFirstTextColumn + 1).DecimalPlaces, 2);
    EXPECT_EQ(list->GridHeadings().GetHeadingRec(dccol_total).DecimalPlaces, 0) << "only the text columns";
}
