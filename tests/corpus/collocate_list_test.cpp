/*
 * Checks collocate rows on their way from bytes or counted occurrences to saved lists, grid cells
 * and sort orders. TDocWithLists supplies a document with its list; rows enter the list by hand
 * through Row and EntryOf, or from TTreeFixture, whose tree collects occurrences and turns them
 * into rows when Traverse runs. Entries read their format version from the list they belong to, so
 * the version has to be set before reading. Search words, horizons and lemma mode live in the
 * document and the lemma and stop lists in the current tool, so the fixtures reset this shared
 * state around each test.
 */
#include "concordance_fixture.h"

#include "corpus/collocate_list.h"
#include "corpus/tree_seed_words.h"

#include "outside/lemmatiser.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// prefix is left unset and must come back as an empty text. The spare byte is set to show that
// saving and loading carry the spare area along.
TCollocateEntryRec32 SampleCollocate()
{
    TCollocateEntryRec32 d;
    d.relation = 1.5f;
    d.max_position_freq = 4;
    d.total = 7;
    d.total_left = 3;
    d.total_right = 2;
    d.texts = 2;
    d.sw_number = 1;
    d.word = QStringLiteral("go");
    d.suffix = QStringLiteral("!");
    d.sw_text = QStringLiteral("Went");
    d.lemma_total = 11;
    d.lemma_total_left = 5;
    d.lemma_total_right = 4;
    d.lemma_texts = 3;
    d.lemma_max_position_freq = 6;
    d.is_lemmatised = 1;
    d.spare_80[0] = 0x5A;
    // The two lists differ in length, 3 and 2, so a mix-up between them changes the saved counts
    // as well as the values.
    d.position_freqs.value = {1, 4, 2};
    d.lemma_position_freqs.value = {6, 5};
    return d;
}

// The row of SampleCollocate as a version-13 list stores it.
TBytes SampleCollocateBytes()
{
    TBytes b;
    b.f32(1.5f).i32(4).i32(7).i32(3).i32(2).i32(2).i32(1);
    b.i32(11).i32(5).i32(4).i32(3).i32(6);
    // The numbers so far take 48 bytes; these 200 bring the fixed part to 248. The first byte is
    // is_lemmatised, and 0x5A is spare_80[0] at offset 56.
    b.u8(1).zeros(3).zeros(4).u8(0x5A).zeros(191);
    // The order is word, prefix, suffix, sw_text. The empty prefix still takes up its length
    // field.
    b.str(QStringLiteral("go")).str(QString()).str(QStringLiteral("!"));
    b.str(QStringLiteral("Went"));
    // Each list starts with its number of counts. The position counts come before the lemma
    // position counts.
    b.i32(3).i32(1).i32(4).i32(2);
    b.i32(2).i32(6).i32(5);
    return b;
}

struct TDocWithLists {
    TDocWithLists()
    {
        // Settings kept outside the document are put back to their defaults before it is made and
        // again in the destructor, so what one test sets does not reach the next.
        SetConcSaveRec(TConcSettingsRec32());
        doc = std::make_unique<T_WholeConcordHolder>();
    }
    ~TDocWithLists() { SetConcSaveRec(TConcSettingsRec32()); }
    TCollocateList &list() { return doc->CollocateList(); }
    std::unique_ptr<T_WholeConcordHolder> doc;
};

// Makes an entry that knows its list but is not yet in it; the caller adds it where a row is
// wanted. true selects wide text, matching what TBytes::str writes.
std::shared_ptr<TCollocateEntry> EntryOf(TCollocateList &list, const TCollocateEntryRec32 &d)
{
    return CreateEntry<TCollocateEntry>(&list, true, d);
}

// Starts a new stream at the first byte on each call, so one entry can be read into repeatedly. A
// false result means the row was refused.
bool ReadEntry(TCollocateEntry &e, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return e.ReadFromStream(in.device(), true);
}

}  // namespace

TEST(CollocateEntry, SavesItsThreeStretchesTextsAndCountsAsWrittenByHand)
{
    TDocWithLists f;
    auto e = EntryOf(f.list(), SampleCollocate());
    // Serves to give relationship a non-null address. The expected bytes are built without it, so
    // a pointer written to the file would break the comparison.
    float scores[6] = {};
    e->data.relationship = scores;  // never reaches the file
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(e->SaveToStream(s, true)); });
    EXPECT_EQ(saved, SampleCollocateBytes().bytes);
    EXPECT_EQ(saved.mid(76, 4), QByteArray(4, '\0'));
}

TEST(CollocateEntry, ReadsBackFieldByField)
{
    TDocWithLists f;
    // A list of version 22 reads the same row layout as the version-13 bytes.
    f.list().SetVersionNumber(22);
    auto e = EntryOf(f.list(), TCollocateEntryRec32());
    ASSERT_TRUE(ReadEntry(*e, SampleCollocateBytes().bytes));
    const TCollocateEntryRec32 want = SampleCollocate();
    EXPECT_EQ(e->data.ToBytes(), want.ToBytes());
    EXPECT_EQ(e->data.word, want.word);
    EXPECT_EQ(e->data.prefix, QString());
    EXPECT_EQ(e->data.suffix, want.suffix);
    EXPECT_EQ(e->data.sw_text, want.sw_text);
    EXPECT_EQ(e->data.position_freqs.value, want.position_freqs.value);
    EXPECT_EQ(e->data.lemma_position_freqs.value, want.lemma_position_freqs.value);
    EXPECT_EQ(e->data.relationship, nullptr);
    // Reading a row raises the list's highest frequency to the plain total, 7, and not to the
    // lemma total, 11.
    EXPECT_EQ(f.list().highest_frequency, 7);
}

TEST(CollocateEntry, OlderVersionsLeaveOutTheirMissingParts)
{
    TDocWithLists f;
    f.doc->SearchWords().AddASearchWord(QStringLiteral("alpha"));
    f.doc->SearchWords().AddASearchWord(QStringLiteral("beta"));
    TBytes head;
    // The seven numbers that open a row. The last is sw_number 1, which stands for beta, the
    // second search word, since numbering starts at 0.
    head.f32(0.5f).i32(2).i32(3).i32(1).i32(1).i32(1).i32(1);
    TBytes texts;
    texts.str(QStringLiteral("dog")).str(QString()).str(QString());
    TBytes counts;
    counts.i32(2).i32(1).i32(2);

    // Version 12: no lemma block, sw_text stored.
    f.list().SetVersionNumber(12);
    // One entry is read into for all three versions; the version set on the list beforehand
    // decides how the bytes are taken.
    auto e = EntryOf(f.list(), TCollocateEntryRec32());
    TBytes v12 = head;
    v12.add(texts.bytes).str(QStringLiteral("typed")).add(counts.bytes);
    ASSERT_TRUE(ReadEntry(*e, v12.bytes));
    EXPECT_EQ(e->data.sw_text, QStringLiteral("typed"));
    EXPECT_EQ(e->data.lemma_total, 0);
    EXPECT_TRUE(e->data.lemma_position_freqs.value.isEmpty());
    EXPECT_EQ(e->data.position_freqs.value, (QList<int32_t>{1, 2}));

    // Version 11: sw_text is the typed text of search word sw_number.
    f.list().SetVersionNumber(11);
    TBytes v11 = head;
    v11.add(texts.bytes).add(counts.bytes);
    ASSERT_TRUE(ReadEntry(*e, v11.bytes));
    // The entry still held "typed" from the read before, so this also shows that the old text is
    // replaced when the row has none of its own.
    EXPECT_EQ(e->data.sw_text, QStringLiteral("beta"));

    // Below 11: the old collocate record.
    f.list().SetVersionNumber(10);
    // Set along with the version so that the list expects the row layout built below.
    f.list().old_collocate_format_level = 2;
    TBytes old;
    // In this layout the word stands between the numbers, and the final number, 6, is the count of
    // texts.
    old.f32(0.25f).i32(5).i32(9).i32(4).i32(5).str(QStringLiteral("cat")).i32(1).i32(9).i32(0).i32(6);
    ASSERT_TRUE(ReadEntry(*e, old.bytes));
    EXPECT_EQ(e->data.word, QStringLiteral("cat"));
    EXPECT_EQ(e->data.total, 9);
    EXPECT_EQ(e->data.texts, 6);
}

TEST(CollocateEntry, CutOrBadRowsAreRefused)
{
    TDocWithLists f;
    f.list().SetVersionNumber(22);
    const QByteArray good = SampleCollocateBytes().bytes;
    auto e = EntryOf(f.list(), TCollocateEntryRec32());
    // Tries each length from nothing to one byte short, so a cut inside a number, a text or a list
    // is covered.
    for (int cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ReadEntry(*e, good.left(cut))) << cut;
    // The position count follows the 248 record bytes and the four texts.
    const qsizetype countAt = 248 + 8 + 4 + 6 + 12;
    // Two negative counts and one far beyond the 24 bytes that follow. Each must be refused before
    // it is used as a size.
    for (int32_t bad : {-1, INT32_MIN, 1000000}) {
        QByteArray b = good;
        Poke32(b, countAt, bad);
        EXPECT_FALSE(ReadEntry(*e, b)) << bad;
    }
}

// ---------------------------------------------------------------------------
// The counting tree

namespace {

struct TTreeFixture : TDocWithLists {
    // Horizons of 2 left and 2 right: position codes 48 to 52.
    explicit TTreeFixture(int minFreq = 1, int minTexts = 1, int minLength = 1, bool merge = false)
    {
        // The settings are filled in before the tree is made from the document. Minimums of 1 let
        // through any word that occurred.
        TConcSettingsRec32 &s = doc->fSettings;
        s.CollocateHorizons = {2, 2};
        s.pattern_min_frequency = uint16_t(minFreq);
        s.collocate_min_texts = uint8_t(minTexts);
        s.pattern_min_length = uint8_t(minLength);
        s.merge_sws_for_collocates = merge ? 1 : 0;
        tree = std::make_unique<TCollocateTree>(*doc);
    }
    // The tree takes the text number and position from its own fields, so they are set before each
    // occurrence. Codes 48 to 52 become counters 0 to 4, with the node at code 50 and counter 2.
    void Add(const QString &w, int code, int text = 0, int sw = 0, const QString &swText = QStringLiteral("go"))
    {
        tree->temp_textnum = text;
        tree->temp_counter = code - 48;
        tree->AddOccurrence(w, swText, sw);
    }
    // Traverse moves the results into the document's list, so this is called once, after the last
    // Add. The words come back in list order.
    QStringList Rows()
    {
        tree->Traverse();
        QStringList words;
        for (int i = 0; i < list().Count(); ++i)
            words << list().CollocateData(i).word;
        return words;
    }
    // As a member of the derived struct it is destroyed before the document in the base, from
    // which it was made.
    std::unique_ptr<TCollocateTree> tree;
};

}  // namespace

TEST(CollocateTree, CentreOccurrencesCountOnlyInTheTotal)
{
    // Two occurrences at the node and one at code 49 give a total of 3 but only 1 on the left and
    // 0 on the right, so left and right need not add up to the total. Texts 0 and 1 make two
    // texts.
    TTreeFixture f;
    f.Add(QStringLiteral("dog"), 50);
    f.Add(QStringLiteral("dog"), 50, 1);
    f.Add(QStringLiteral("dog"), 49);
    ASSERT_EQ(f.Rows(), QStringList{QStringLiteral("dog")});
    const TCollocateEntryRec32 d = f.list().CollocateData(0);
    EXPECT_EQ(d.total, 3);
    EXPECT_EQ(d.total_left, 1);
    EXPECT_EQ(d.total_right, 0);
    EXPECT_EQ(d.max_position_freq, 2);
    EXPECT_EQ(d.texts, 2);
    EXPECT_EQ(d.position_freqs.value, (QList<int32_t>{0, 1, 2, 0, 0}));
}

TEST(CollocateTree, MergingDecidesWhetherSearchWordsShareARow)
{
    for (bool merge : {true, false}) {
        TTreeFixture f(1, 1, 1, merge);
        f.Add(QStringLiteral("dog"), 49, 0, 0, QStringLiteral("go"));
        f.Add(QStringLiteral("dog"), 51, 0, 1, QStringLiteral("went"));
        const QStringList rows = f.Rows();
        if (merge) {
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(f.list().CollocateData(0).total, 2);
            EXPECT_EQ(f.list().CollocateData(0).sw_number, MergedSearchWordsNumber);
        } else {
            // Unmerged, the same word has a row for each search word, ordered by the search word's
            // text.
            ASSERT_EQ(rows.size(), 2);
            EXPECT_EQ(f.list().CollocateData(0).sw_text, QStringLiteral("go"));
            EXPECT_EQ(f.list().CollocateData(1).sw_text, QStringLiteral("went"));
        }
    }
}

TEST(CollocateTree, ALemmaFormAtTheNodeKeepsItsMarkWhenSearchWordsMerge)
{
    for (bool merge : {true, false}) {
        TTreeFixture f(1, 1, 1, merge);
        f.doc->SearchWords().AddASearchWord(QStringLiteral("go"));
        f.tree->temp_textnum = 0;
        f.tree->temp_counter = 50 - 48;
        // Search word number 0 is passed, yet the row must carry UnthresholdedNumber with merging
        // on or off. Merging may not overwrite it, or the cell would list all search words.
        f.tree->AddOccurrence(QStringLiteral("goes"), QStringLiteral("go"), 0, true, true);
        f.Add(QStringLiteral("dog"), 51);
        ASSERT_EQ(f.Rows(), (QStringList{QStringLiteral("dog"), QStringLiteral("goes")})) << merge;
        const TCollocateEntryRec32 lemma = f.list().CollocateData(1);
        EXPECT_EQ(lemma.sw_number, UnthresholdedNumber) << merge;
        EXPECT_EQ(f.list().SearchWordCellText(lemma), QString()) << merge;
        EXPECT_EQ(f.list().CollocateData(0).sw_number, merge ? MergedSearchWordsNumber : 0) << merge;
    }
}

TEST(CollocateTree, CaseVariantsAreTwoRowsAndMinimumLengthIsKept)
{
    // With a minimum length of 3, "be" is left out. The capitalised form comes first.
    TTreeFixture f(1, 1, 3);
    f.Add(QStringLiteral("Dog"), 49);
    f.Add(QStringLiteral("dog"), 49);
    f.Add(QStringLiteral("be"), 49);
    EXPECT_EQ(f.Rows(), (QStringList{QStringLiteral("Dog"), QStringLiteral("dog")}));
}

TEST(CollocateTree, ThresholdsLeaveRowsOut)
{
    // Both minimums are 2. "once" fails on frequency, "onetext" occurs twice but in a single text,
    // and "twotexts" meets both.
    TTreeFixture f(2, 2, 1);
    f.Add(QStringLiteral("once"), 49);
    f.Add(QStringLiteral("onetext"), 49);
    f.Add(QStringLiteral("onetext"), 51);
    f.Add(QStringLiteral("twotexts"), 49, 0);
    f.Add(QStringLiteral("twotexts"), 49, 1);
    EXPECT_EQ(f.Rows(), QStringList{QStringLiteral("twotexts")});
}

TEST(CollocateTree, SeedsNeverBecomeRowsEvenWithoutThresholds)
{
    // With minimums of 0 a node without occurrences would pass the thresholds, so the seeds have
    // to be kept out by another test than their count.
    TTreeFixture f(0, 0, 0);
    f.Add(QStringLiteral("dog"), 49);
    // A real word spelt like a seed is counted as itself.
    f.Add(TreeSeedWordStrings()[0], 51);
    const QStringList rows = f.Rows();
    EXPECT_EQ(rows, (QStringList{TreeSeedWordStrings()[0], QStringLiteral("dog")}));
    EXPECT_EQ(f.list().CollocateData(0).total, 1);
}

TEST(CollocateTree, WordsAddedInOrderAllComeOutInOrder)
{
    TTreeFixture f;
    QStringList words;
    // Padding to five digits makes text order equal number order. Ascending input is the case that
    // turns an unbalanced search tree into one long chain, here of up to 20000 nodes.
    for (int i = 0; i < 20000; ++i)
        words << QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0'));
    for (const QString &w : words)
        f.Add(w, 49);
    EXPECT_EQ(f.Rows(), words);
}

// ---------------------------------------------------------------------------
// The list

namespace {

TCollocateEntryRec32 Row(const QString &word, int32_t total, QList<int32_t> freqs, int32_t sw = 0,
                         const QString &swText = QStringLiteral("Go"))
{
    TCollocateEntryRec32 d;
    d.word = word;
    d.total = total;
    d.sw_number = sw;
    d.sw_text = swText;
    d.position_freqs.value = freqs;
    // The maximum is derived from the counts, while total is taken as given and need not be their
    // sum. With no counts the maximum keeps its default.
    for (int32_t c : freqs)
        d.max_position_freq = std::max(d.max_position_freq, c);
    return d;
}

}  // namespace

TEST(CollocateList, PositionColumnsAndColToSpan)
{
    TDocWithLists f;
    f.doc->fSettings.CollocateHorizons = {2, 2};
    f.list().ComputeLeftAndRightSpan();
    // Four counts for five possible positions: columns 9 to 12 have codes 48 to 51, while column
    // 13 finds no count and gives 102.
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("dog"), 6, {1, 0, 4, 1})));
    struct {
        int32_t col;
        uint8_t span;
        float value;
    } cases[] = {{9, 48, 1}, {10, 49, 0}, {11, 50, 4}, {12, 51, 1}, {13, 102, 1}, {8, 102, 0}, {-1, 102, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(f.list().ColToSpan(c.col, 0, true), c.span) << c.col;
        if (c.col != 8) {
            EXPECT_FLOAT_EQ(f.list().NumericalData(c.col, 0), c.value) << c.col;
        }
    }
    EXPECT_EQ(f.list().ColToSpan(9, 0, false), NotAPositionColumn);
    // Reading a position column also changes state: most_frequent is set when the value is the
    // row's highest, as 4 is here, and cleared for a lower one such as the 1 in column 9.
    f.list().NumericalData(11, 0);
    EXPECT_TRUE(f.list().CollocateSettings.most_frequent);
    f.list().NumericalData(9, 0);
    EXPECT_FALSE(f.list().CollocateSettings.most_frequent);
    EXPECT_FLOAT_EQ(f.list().NumericalData(6, 0), 6);
    EXPECT_FLOAT_EQ(f.list().NumericalData(1, 0), 1);
}

TEST(CollocateList, SearchWordCell)
{
    TDocWithLists f;
    f.doc->SearchWords().AddASearchWord(QStringLiteral("Go"));
    f.doc->SearchWords().AddASearchWord(QStringLiteral("WENT"));
    TCollocateEntryRec32 lemmatised = Row(QStringLiteral("x"), 1, {}, 0, QStringLiteral("Go"));
    lemmatised.is_lemmatised = 1;
    // A plain row shows its own search text in lower case. Merged and lemmatised rows show the
    // whole list of search words instead, and an unthresholded row shows nothing.
    struct {
        TCollocateEntryRec32 d;
        QString want;
    } cases[] = {
        {Row(QStringLiteral("x"), 1, {}, 0, QStringLiteral("GoNe")), QStringLiteral("gone")},
        {Row(QStringLiteral("x"), 1, {}, MergedSearchWordsNumber), QStringLiteral("(go/went)")},
        {lemmatised, QStringLiteral("(go/went)")},
        {Row(QStringLiteral("x"), 1, {}, UnthresholdedNumber), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.list().SearchWordCellText(c.d), c.want);
}

TEST(CollocateList, JoiningSumsUnderTheHeadAndUnjoiningRestores)
{
    TDocWithLists f;
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("go"), 3, {1, 2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("goes"), 2, {2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("went"), 4, {0, 1, 3})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("gone"), 1, {1})));
    ASSERT_TRUE(f.list().Join(0, 1, false));
    ASSERT_TRUE(f.list().Join(0, 2, false));
    ASSERT_TRUE(f.list().Join(0, 3, false));
    f.list().DoPostJoinOrUnjoiningOperation();
    // The totals add up as 3+2+4+1 = 10 and the positions slot by slot: 1+2+0+1 = 4, 2+1 = 3, and
    // 3. Shorter lists count as zero where they have no value.
    const TCollocateEntryRec32 head = f.list().CollocateData(0);
    EXPECT_EQ(head.lemma_total, 10);
    EXPECT_EQ(head.lemma_position_freqs.value, (QList<int32_t>{4, 3, 3}));
    EXPECT_EQ(head.lemma_max_position_freq, 4);
    EXPECT_TRUE(f.doc->LemmaSettingOn());
    // The forms follow the head in the order they were joined.
    auto lines = f.list().LemmaListFromThisList();
    EXPECT_EQ(*lines, QStringList{QStringLiteral("go -> goes,went,gone")});
    f.list().UnJoinAll();
    f.list().DoPostJoinOrUnjoiningOperation();
    // Unjoining clears the lemma fields and leaves the plain counts, which joining had not
    // altered.
    const TCollocateEntryRec32 plain = f.list().CollocateData(0);
    EXPECT_EQ(plain.lemma_total, 0);
    EXPECT_TRUE(plain.lemma_position_freqs.value.isEmpty());
    EXPECT_EQ(plain.total, 3);
}

TEST(CollocateList, CloudValuesEndWithAZeroRecord)
{
    TDocWithLists f;
    TCollocateEntryRec32 d = Row(QStringLiteral("dog"), 3, {});
    d.relation = 0.26f;
    f.list().Add(EntryOf(f.list(), d));
    f.list().cloudDataCol = CollocRelationColumn;
    // The walk keeps its place in the list, so it is set to the first row before the first call.
    // Once the rows are used up, a record with no word and zero numbers tells the caller to stop.
    f.list().nextWordCloudNum = 0;
    const TWordFreqAndSourceRec first = f.list().GetNextCloudDatum();
    EXPECT_EQ(first.word, QStringLiteral("dog"));
    EXPECT_EQ(first.freq, 10);
    EXPECT_EQ(first.source, 1);
    const TWordFreqAndSourceRec end = f.list().GetNextCloudDatum();
    EXPECT_TRUE(end.word.isEmpty());
    EXPECT_EQ(end.freq, 0);
    EXPECT_EQ(end.source, 0);
}

TEST(CollocateList, EveryKeySortsAndAMissingPositionComparesEqual)
{
    TDocWithLists f;
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("b"), 1, {5})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("a"), 3, {})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("c"), 2, {1})));
    auto words = [&] {
        QString s;
        for (int i = 0; i < f.list().Count(); ++i)
            s += f.list().CollocateData(i).word;
        return s;
    };
    // Key and direction are set first and applied by DoASort. Totals of 1, 3 and 2 for b, a and c
    // give the order b, c, a.
    f.list().SetSortKey(0, col_total);
    f.list().SetSortLevelAscends(0, true);
    f.list().DoASort(-1, 0, f.list().Count() - 1, false);
    EXPECT_EQ(words(), QStringLiteral("bca"));
    f.list().EnsureAlphabeticalAscendingSort();
    f.list().DoASort(-1, 0, f.list().Count() - 1, false);
    EXPECT_EQ(words(), QStringLiteral("abc"));
    // "a" has no position counts: equal to everything by col_freq.
    f.list().CollocateSettings.CurrentCollocFreqnum = 0;
    f.list().SetSortKey(0, col_freq);
    // After the alphabetical sort entry 0 is "a", the row without counts, and entry 1 is "b" with
    // 5.
    f.list().SetBase(f.list().GetEntry(0), 0);
    EXPECT_EQ(f.list().CompareLevel0(f.list().GetEntry(1), f.list().SortBase), 0);
    // By col_freq both b and c equal a, though they differ from each other, so that key gives no
    // consistent order. What is checked is that a sort by any key ends and keeps its three rows.
    for (int key = 0; key < CollocateSortKeyCount; ++key) {
        f.list().SetSortKey(0, TCollocateSort(key));
        f.list().DoASort(-1, 0, f.list().Count() - 1, false);
        EXPECT_EQ(f.list().Count(), 3) << key;
    }
}

namespace {

// A collocate list whose sorts always call their compare routines.
struct TRoutineSortedCollocates : TCollocateList {
    TRoutineSortedCollocates() : TCollocateList(&EntryClassOf<TCollocateEntry>, nullptr, 0) {}
    // false tells the sort that there are no keys for this range, so it falls back to the compare
    // routine.
    bool MakeSortKeys(uint8_t, int32_t, int32_t, TSortKeys &) override { return false; }
};

}  // namespace

// A sort by a whole-number key reads byte keys made once for the range in
// place of calling the key's compare routine: sorted either way, a list of
// many equal and negative values ends in the same order both ways.
TEST(CollocateList, WholeNumberKeysSortAsTheirCompareRoutine)
{
    const TCollocateSort keys[] = {col_word_sensitive, col_texts,       col_total,
                                   col_total_left,     col_total_right, col_word_length};
    for (const TCollocateSort key : keys) {
        for (const bool ascending : {true, false}) {
            TCollocateList keyed(&EntryClassOf<TCollocateEntry>, nullptr, 0);
            TRoutineSortedCollocates called;
            std::array<QStringList, 2> orders;
            // The cast gives both pointers one type, as the braced list needs. Both lists get
            // identical rows and the same key and direction.
            for (TCollocateList *list : {&keyed, static_cast<TCollocateList *>(&called)}) {
                // More rows than a sort needs before it makes keys.
                for (int i = 0; i < 64; ++i) {
                    // The number at the end makes each word unique, so the recorded order shows
                    // where each of the tied rows went. Row 7, for example, is "wxxx7".
                    const QString word = (i % 3 ? QStringLiteral("w") : QStringLiteral("W"))
                                         + QString(1 + i % 5, QLatin1Char('x')) + QString::number(i);
                    TCollocateEntryRec32 d = Row(word, (i * 7) % 5, {1});
                    d.texts = i % 3;
                    d.total_left = i % 4 - 2;
                    // Odd rows lie near the lowest and even rows near the highest 32-bit value.
                    // Comparing by subtraction would overflow here, and a byte key that ignored
                    // the sign would put the negative values last.
                    d.total_right = i % 2 ? INT32_MIN + i : INT32_MAX - i;
                    list->Add(EntryOf(*list, d));
                }
                list->SetSortKey(0, key);
                list->SetSortLevelAscends(0, ascending);
                list->DoASort(-1, 0, list->Count() - 1, false);
                QStringList &order = orders[list == &keyed ? 0 : 1];
                for (int i = 0; i < list->Count(); ++i)
                    order << list->CollocateData(i).word;
            }
            EXPECT_EQ(orders[0], orders[1]) << int(key) << ascending;
        }
    }
}

TEST(CollocateTree, WordsWithNulsAndLoneSurrogatesAreKeptByCodeUnits)
{
    TTreeFixture f;
    // Put together in pieces so that the zero stays inside the word. If the tree stopped at it,
    // this word would be counted as "a".
    const QString nul = QString(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b");
    const QString surrogate = QString(QChar(0xD800)) + QStringLiteral("z");
    f.Add(nul, 49);
    f.Add(QStringLiteral("a"), 49);
    f.Add(surrogate, 49);
    f.Add(QString(3000, QLatin1Char('x')), 49);
    const QStringList rows = f.Rows();
    // The order follows code units: 0x61 for the two words in a, 0x78 for x, then 0xD800. The
    // 3000-character word must come out uncut.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("a"), nul, QString(3000, QLatin1Char('x')), surrogate}));
}

TEST(CollocateList, WordAndSearchWordCells)
{
    TDocWithLists f;
    TCollocateEntryRec32 d = Row(QStringLiteral("went"), 2, {}, 0, QStringLiteral("GO"));
    d.is_lemmatised = 1;
    d.prefix = QStringLiteral("<");
    f.list().Add(EntryOf(f.list(), d));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("dog"), 2, {}, 0, QStringLiteral("GO"))));
    // Rows are counted from 1 here, unlike the entry index: row 1 is "went" and row 2 is "dog".
    // The stored prefix does not appear in the word cell.
    int32_t row = 1;
    const drawgrid_data_rec word = f.list().DrawgridDataRec(CollocWordColumn, row, 4, false);
    EXPECT_EQ(word.Text, QStringLiteral("went"));
    EXPECT_TRUE(word.Prefix.isEmpty());
    EXPECT_EQ(word.LemmaDisplay, 1);
    row = 2;
    const drawgrid_data_rec sw = f.list().DrawgridDataRec(CollocSearchWordColumn, row, 4, false);
    EXPECT_EQ(sw.Text, QStringLiteral("go"));
}

TEST(CollocateList, TheFirstColumnAfterThePositionsIsFormulaZero)
{
    TDocWithLists f;
    // Two positions on each side and the node make five columns, 9 to 13. The first formula is
    // therefore column 14, giving 2*3 = 6, and the second column 15, giving 10.
    f.doc->fSettings.CollocateHorizons = {2, 2};
    f.list().ComputeLeftAndRightSpan();
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("dog"), 6, {1, 0, 4, 1, 7})));
    ASSERT_TRUE(f.list().NewParseStringAdded(QStringLiteral("2*3")));
    ASSERT_TRUE(f.list().NewParseStringAdded(QStringLiteral("2*5")));
    EXPECT_FLOAT_EQ(f.list().NumericalData(13, 0), 7.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(14, 0), 6.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(15, 0), 10.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(16, 0), 1.0f);
}

// ---------------------------------------------------------------------------
// Lemma and stop lists of the current tool

namespace {

constexpr int ListTool = 3;

// Loads lemma or stop lists for the current tool and clears them again.
class TToolLists {
public:
    // The former tool is noted before the switch so that the destructor can return to it.
    TToolLists() : previousTool_(int(current_tool_var)) { SetCurrentTool(ListTool); }
    ~TToolLists()
    {
        // Both kinds are cleared whether or not they were loaded, so no list stays behind for
        // later tests.
        for (int kind : {LemmaListKind, StopListKind})
            ClearOne(ListTool, kind);
        SetCurrentTool(previousTool_);
    }
    bool Load(int kind, const QByteArray &text)
    {
        // The kind is part of the file name, so loading both kinds does not overwrite the first
        // file.
        const QString name = dir.write(QStringLiteral("list%1.txt").arg(kind), text);
        return LoadedOne(ListTool, name, kind, nullptr, nullptr, 1033) == 1;
    }

private:
    int previousTool_;
    testsupport::ScratchDir dir;
};

// Gives an empty list for a row with nothing joined to it, where GetJoinList returns null. The
// cast relies on the list holding collocate entries.
QStringList JoinedForms(TCollocateList &list, int32_t i)
{
    QStringList forms;
    if (const TJoinlist *joined = list.GetJoinList(i))
        for (const TMVEntryRef &form : *joined)
            forms << static_cast<TCollocateEntry *>(form.get())->data.word;
    return forms;
}

}  // namespace

TEST(CollocateList, CheckLemmasJoinsTheFormsOfTheLoadedListUnderTheirHeads)
{
    TToolLists lists;
    ASSERT_TRUE(lists.Load(LemmaListKind, "go -> goes, went\n"));
    TDocWithLists f;
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("cat"), 5, {5})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("Go"), 3, {1, 2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("goes"), 2, {2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("WENT"), 4, {0, 1, 3})));
    // Starts with lemma mode off, so that finding it on afterwards shows CheckLemmas switched it.
    f.doc->fSettings.lemma_mode = 0;
    f.list().CheckLemmas(false);
    // Heads and forms are matched whatever their case.
    EXPECT_EQ(JoinedForms(f.list(), 1), (QStringList{QStringLiteral("goes"), QStringLiteral("WENT")}));
    EXPECT_TRUE(JoinedForms(f.list(), 0).isEmpty());
    const TCollocateEntryRec32 head = f.list().CollocateData(1);
    // 3+2+4 = 9, and by position 1+2+0, 2+1 and 3. The joined rows remain in the list, which still
    // counts four.
    EXPECT_EQ(head.lemma_total, 9);
    EXPECT_EQ(head.lemma_position_freqs.value, (QList<int32_t>{3, 3, 3}));
    EXPECT_EQ(head.lemma_max_position_freq, 3);
    EXPECT_EQ(head.total, 3) << "the plain counts stay";
    EXPECT_EQ(f.list().CollocateData(0).lemma_total, 0);
    EXPECT_TRUE(f.doc->LemmaSettingOn());
    EXPECT_EQ(f.list().Count(), 4);
}

TEST(CollocateList, CheckLemmasWithoutGroupsLeavesLemmaModeOff)
{
    TToolLists lists;
    ASSERT_TRUE(lists.Load(LemmaListKind, "be -> is, was\n"));
    TDocWithLists f;
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("go"), 3, {1, 2})));
    // Starts with lemma mode on. None of the loaded forms occurs in the list, so nothing is joined
    // and the mode must be switched off.
    f.doc->fSettings.lemma_mode = 1;
    f.list().CheckLemmas(false);
    EXPECT_FALSE(f.doc->LemmaSettingOn());
    EXPECT_EQ(f.list().CollocateData(0).lemma_total, 0);
}

TEST(CollocateTree, StopListedWordsAreLeftOutWhenTheSettingAsks)
{
    TToolLists lists;
    ASSERT_TRUE(lists.Load(StopListKind, "the\nof\n"));
    for (bool stopping : {false, true}) {
        TTreeFixture f;
        // Set after the tree was made, so the tree has to look at this setting later than in its
        // constructor.
        f.doc->fSettings.stop_list_for_collocates = stopping ? 1 : 0;
        f.Add(QStringLiteral("the"), 49);
        f.Add(QStringLiteral("dog"), 51);
        // Bypassing the thresholds does not bypass the stop list.
        f.tree->temp_counter = 1;
        f.tree->AddOccurrence(QStringLiteral("of"), QStringLiteral("go"), UnthresholdedNumber, false, true);
        const QStringList want = stopping ? QStringList{QStringLiteral("dog")}
                                          : QStringList{QStringLiteral("dog"), QStringLiteral("of"),
                                                        QStringLiteral("the")};
        EXPECT_EQ(f.Rows(), want) << stopping;
    }
}

TEST(CollocateList, ComputedColumnsReadTheColumnsOfTheirOwnRow)
{
    TDocWithLists f;
    f.doc->fSettings.CollocateHorizons = {1, 1};
    f.list().ComputeLeftAndRightSpan();
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("a"), 6, {1, 0, 5})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("b"), 9, {4, 2, 3})));
    f.list().SetGridHeadings(ColumnHeadings(12));
    // Column 12 is the first after the three position columns 9 to 11.
    ASSERT_TRUE(f.list().NewParseStringAdded(QStringLiteral("column6*10+column11")));
    EXPECT_FLOAT_EQ(f.list().NumericalData(12, 0), 65.0f);
    EXPECT_FLOAT_EQ(f.list().NumericalData(12, 1), 93.0f);
}

TEST(CollocateList, AfterConvertingToUnicodeTheWordsAreSavedAsUtf16)
{
    const QString word = QStringLiteral(u"caf\u00e9");
    TCollocateList list(&EntryClassOf<TCollocateEntry>, nullptr, 0);
    // The list is made 8-bit before the entry is created, and the entry is created with false to
    // match it.
    list.SetUnicode(false);
    TCollocateEntryRec32 d = SampleCollocate();
    d.word = word;
    list.Add(CreateEntry<TCollocateEntry>(&list, false, d));
    const QByteArray eightBit = Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); });
    EXPECT_TRUE(eightBit.contains(TBytes().ansi("caf\xe9").ansi("").ansi("!").bytes));
    list.ConvertToUnicode();
    EXPECT_TRUE(list.OperatingInUnicode());
    // The entries already in the list have to change along with the list's own flag, or their
    // texts would still be saved in 8 bits.
    EXPECT_TRUE(list.GetEntry(0)->StoresUnicode());
    const QByteArray wide = Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); });
    EXPECT_TRUE(wide.contains(TBytes().str(word).str(QString()).str(QStringLiteral("!")).bytes));
    // The new list is not told the text width beforehand; the saved stream has to be enough.
    TCollocateList back(&EntryClassOf<TCollocateEntry>, nullptr, 0);
    TReadStream in(wide);
    ASSERT_TRUE(back.ReadFromStream(in.device()));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.CollocateData(0).word, word);
    EXPECT_EQ(back.CollocateData(0).suffix, QStringLiteral("!"));
}

TEST(CollocateList, FindsSearchTheWordsOfTheRows)
{
    TDocWithLists f;
    for (const QString &w : {QStringLiteral("cat"), QStringLiteral("Doggy"), QStringLiteral("hotdog")})
        f.list().Add(EntryOf(f.list(), Row(w, 1, {1})));
    // Cleared so that each search has to work without compare functions set up earlier.
    f.list().CompareWordsFunct = nullptr;
    f.list().FindWordPosFunct = nullptr;
    // Matching with case skips "Doggy" and finds "hotdog" in row 2. The starting row is itself
    // searched, so starting from 2 also gives 2, and -1 means not found.
    struct {
        const char *sought;
        bool case_sensitive, at_start;
        int32_t from, want;
    } cases[] = {
        {"dog", false, false, 0, 1}, {"dog", true, false, 0, 2}, {"dog", false, true, 0, 1},
        {"dog", false, false, 2, 2}, {"cow", false, false, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(f.list().Find_PosWordStr(QString::fromLatin1(c.sought), c.case_sensitive, c.at_start, false, false,
                                           c.from),
                  c.want)
            << c.sought << " " << c.case_sensitive << c.at_start << " from " << c.from;
    EXPECT_EQ(f.list().Find_Word(TStoredWord::Wide(QStringLiteral("hotdog"))), 2);
}

TEST(CollocateList, LemmaModeShowsAndSortsByTheLemmaFieldsOfJoinedRows)
{
    TDocWithLists f;
    f.doc->fSettings.CollocateHorizons = {1, 0};
    f.list().ComputeLeftAndRightSpan();
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("go"), 3, {1, 2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("goes"), 2, {2})));
    f.list().Add(EntryOf(f.list(), Row(QStringLiteral("dog"), 4, {4})));
    ASSERT_TRUE(f.list().Join(0, 1, false));
    // A single Join is enough to switch lemma mode on.
    ASSERT_TRUE(f.doc->LemmaSettingOn());
    struct {
        int32_t col;
        float plain, lemma;
    } cells[] = {
        {CollocTotalColumn, 3, 5},
        {FirstCollocatePositionColumn, 1, 3},
        {FirstCollocatePositionColumn + 1, 2, 2},
    };
    // NumericalData keeps giving the plain counts in lemma mode, and LemmaFrequencies gives the
    // joined ones: 3+2 = 5 in total and 1+2 = 3 in the first position.
    for (const auto &c : cells) {
        EXPECT_FLOAT_EQ(f.list().NumericalData(c.col, 0), c.plain) << c.col;
        EXPECT_FLOAT_EQ(f.list().LemmaFrequencies(c.col, 0), c.lemma) << c.col;
    }
    int32_t row = 1;
    // The grid cell follows the mode and shows the lemma total, 5, where NumericalData gives 3.
    const drawgrid_data_rec head = f.list().DrawgridDataRec(CollocTotalColumn, row, 4, false);
    EXPECT_FLOAT_EQ(head.Value, 5.0f);

    auto order = [&] {
        QString s;
        for (int i = 0; i < f.list().Count(); ++i)
            s += f.list().CollocateData(i).word + QLatin1Char(' ');
        return s.trimmed();
    };
    // Ascending by lemma totals the order is goes 2, dog 4, go 5; by plain totals it is goes 2, go
    // 3, dog 4. The mode is set before each sort because it decides which total is compared.
    for (bool lemmaMode : {true, false}) {
        f.doc->fSettings.lemma_mode = lemmaMode ? 1 : 0;
        f.list().SetSortKey(0, col_total);
        f.list().SetSortLevelAscends(0, true);
        f.list().DoASort(-1, 0, f.list().Count() - 1, false);
        // goes has no lemma counts of its own and sorts by its plain total.
        EXPECT_EQ(order(), lemmaMode ? QStringLiteral("goes dog go") : QStringLiteral("goes go dog")) << lemmaMode;
    }
}
