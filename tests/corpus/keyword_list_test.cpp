/*
 * Checks a key-word list through its cells, its sort orders, its saved bytes and its searches.
 * MakeKeyWordList turns plain rows into entries, Sort sets the levels and runs the sort, and Words
 * and Cell read the outcome. The stream tests put the expected bytes together by hand, compare
 * them with what the list saves, and read them into an empty list, including an older format and
 * damaged data. Entry indexes follow the order of the rows given until a sort changes it.
 */
#include "corpus/keyword_list.h"

#include "core/headingsU.h"
#include "core/mv_stats_list.h"
#include "outside/maths_routines.h"
#include "outside/tokvault.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "kw_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using savedlist::TBytes;

namespace {

// A row may stop after the keyness; texts, prefix and suffix then fall back to 0 and empty, which
// keeps the tables in the tests short.
struct KeyWord {
    KeyWord(QString w, int32_t f, int32_t rc, float k, int32_t n = 0, QString pre = {}, QString suf = {})
        : word(std::move(w)), freq(f), rc_freq(rc), keyness(k), texts(n), prefix(std::move(pre)),
          suffix(std::move(suf))
    {
    }
    QString word;
    int32_t freq = 0;
    int32_t rc_freq = 0;
    float keyness = 0;
    int32_t texts = 0;
    QString prefix;
    QString suffix;
};

// The caller owns the list. Rows are added unsorted, and an empty vector gives a shell that a
// stream can be read into.
std::unique_ptr<TKeyWordList> MakeKeyWordList(const std::vector<KeyWord> &words, bool unicode = true)
{
    auto list = std::make_unique<TKeyWordList>(&EntryClassOf<TKeyWordEntry>, nullptr, 0);
    list->SetUnicode(unicode);
    list->SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::KeyWords), 0, false));
    for (const KeyWord &k : words) {
        TKeyword_entry_rec rec;
        rec.kw_word = k.word;
        rec.kw_freq = k.freq;
        rec.kw_rc_freq = k.rc_freq;
        rec.kw_keyness = k.keyness;
        rec.kw_texts = k.texts;
        rec.kw_prefix = k.prefix;
        rec.kw_suffix = k.suffix;
        list->Add(CreateEntry<TKeyWordEntry>(list.get(), unicode, rec));
    }
    return list;
}

QStringList Words(const TKeyWordList &list) { return list.KWSAsStringList(); }

drawgrid_data_rec Cell(TKeyWordList &list, int32_t column, int32_t entry)
{
    // Entries count from 0 but the grid's rows of data from 1.
    int32_t row = entry + 1;
    return list.DrawgridDataRec(column, row, KeyWordGridKind, true);
}

// A failed write is recorded as a test failure but does not stop the test: the bytes written so
// far are returned and the caller's comparison still runs.
QByteArray CheckedBytes(const std::function<bool(QIODevice &)> &write)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(write(buffer));
    return bytes;
}

using kwtest::FloatBytes;

// The first pair is the main level and later pairs break its ties. The flag is true for ascending.
// At least one level is required, because the value handed on is the last level's index, size
// minus 1, which for an empty vector would wrap round to 255.
void Sort(TKeyWordList &list, const std::vector<std::pair<uint8_t, bool>> &levels)
{
    for (size_t l = 0; l < levels.size(); ++l) {
        list.SetSortSystem(uint8_t(l), levels[l].first);
        list.SetSortLevelAscends(int(l), levels[l].second);
    }
    list.SetSortLevelsAvailable(uint8_t(levels.size() - 1));
    // The limits are inclusive entry indexes, so this covers the whole list.
    list.DoASort(-1, 0, list.Count() - 1, false);
}

// Tests here change settings kept outside the list, such as the lemma option in
// CellsAndTypedValues, so defaults are set on both sides of each test.
class KeyWordListTest : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

}  // namespace

TEST_F(KeyWordListTest, NegativeKeyWordsAreMarkedAndSortByTheirSize)
{
    auto list = MakeKeyWordList({{"up", 40, 10, 20.0f, 2}, {"down", 1, 30, -12.5f, 1}, {"flat", 5, 5, 3.0f, 1}});
    list->Settings.study_running_words = 1000;
    list->Settings.reference_running_words = 2000;
    // Relies on the column constants from frequency to p being consecutive. A negative key word
    // has all of these cells marked, not just the keyness, although its frequencies are positive
    // numbers.
    for (int32_t column = kwcol_freq; column <= kwcol_p; ++column) {
        EXPECT_TRUE(CellIsNegative(Cell(*list, column, 1))) << column;
        EXPECT_FALSE(CellIsNegative(Cell(*list, column, 0))) << column;
    }
    EXPECT_FLOAT_EQ(Cell(*list, kwcol_keyness, 1).Value, -12.5f);
    // The study total gives 40 / 1000 = 4 per cent; the next line uses the reference total, 30 /
    // 2000 = 1.5 per cent.
    EXPECT_FLOAT_EQ(Cell(*list, kwcol_freq_percent, 0).Value, 4.0f);
    EXPECT_FLOAT_EQ(Cell(*list, kwcol_rc_percent, 1).Value, 1.5f);
    // The rows are given no p value; the cell derives it from the signed keyness, and
    // NumericalData must agree with the drawn cell.
    EXPECT_FLOAT_EQ(Cell(*list, kwcol_p, 1).Value, float(Velmaro(-12.5f)));
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_p, 2), float(Velmaro(3.0f)));
    // KeywordData sets is_negative as a side effect. The comma operator makes the call first and
    // then yields the flag, so each check reads the value for its own entry.
    EXPECT_TRUE((list->KeywordData(1), list->is_negative));
    EXPECT_FALSE((list->KeywordData(0), list->is_negative));

    // By size alone the order is 20, 12.5, 3, which puts down second. With the sign, in the sort
    // after it, -12.5 comes last.
    Sort(*list, {{kw_positive_keyness, false}});
    EXPECT_EQ(Words(*list), (QStringList{"up", "down", "flat"}));
    Sort(*list, {{kw_keyness, false}});
    EXPECT_EQ(Words(*list), (QStringList{"up", "flat", "down"}));
}

// A percentage needs a total above zero. With a total of 0 or -4 the result is -1, a value no real
// percentage can take, so it cannot be mistaken for a true 0.
TEST_F(KeyWordListTest, PercentagesWithoutTotals)
{
    auto list = MakeKeyWordList({{"a", 5, 7, 2.0f, 1}});
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_freq_percent, 0), -1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_rc_percent, 0), -1.0f);
    list->Settings.study_running_words = -4;
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_freq_percent, 0), -1.0f);
    // Numbering starts at 1, so entry 0 gives 1.
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_N, 0), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_freq, 0), 5.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_texts, 0), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_rc_freq, 0), 7.0f);
    // The word and set columns hold text, yet asking for their number still gives an answer, 1 for
    // this sole row.
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_word, 0), 1.0f);
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_set, 0), 1.0f);
}

TEST_F(KeyWordListTest, WordCloudGetsTheRoundedKeyness)
{
    auto list = MakeKeyWordList({{"a", 5, 7, 3.6f, 1}, {"b", 5, 7, -2.4f, 1}});
    // The cursor has to be put back to the start before the words are fetched one by one.
    list->nextWordCloudNum = 0;
    const TWordFreqAndSourceRec first = list->GetNextCloudDatum();
    EXPECT_EQ(first.word, QStringLiteral("a"));
    // The frequency is the keyness rounded to the nearest whole number: 3.6 becomes 4 and -2.4
    // becomes -2, so the sign survives.
    EXPECT_EQ(first.freq, 4);
    EXPECT_EQ(first.source, 1);
    EXPECT_EQ(list->GetNextCloudDatum().freq, -2);
    // An empty word tells the caller that the list is used up. The cursor moves on this call too,
    // which is why it ends at 3 with two words.
    EXPECT_TRUE(list->GetNextCloudDatum().word.isEmpty());
    EXPECT_EQ(list->nextWordCloudNum, 3);
}

TEST_F(KeyWordListTest, SortsByEveryKind)
{
    // word, freq, rc_freq, keyness, texts, prefix, suffix
    const std::vector<KeyWord> words = {
        {"pear", 4, 30, 5.5f, 2, "x", "s"},
        {"Apple", 9, 10, -8.0f, 1, "m", ""},
        {"fig", 2, 20, 7.0f, 3, "a", "z"},
        {"banana", 7, 40, -1.5f, 4, "", "k"},
    };
    // Expected orders are all ascending. Some are easy to misread: the case-sensitive order puts
    // lower case before capitals, the reverse order compares from the last letter (banana ends in
    // a, Apple in e), and positive keyness ignores the sign, so Apple's -8 comes last.
    struct Case {
        uint8_t kind;
        QStringList expected;
    } cases[] = {
        {kw_alphabetical, {"Apple", "banana", "fig", "pear"}},
        {kw_case_sensitive, {"banana", "fig", "pear", "Apple"}},
        {kw_reverse_alphabetical, {"banana", "Apple", "fig", "pear"}},
        {kw_word_length, {"fig", "pear", "Apple", "banana"}},
        {kw_frequency_in_current_text, {"fig", "pear", "banana", "Apple"}},
        {kw_frequency_in_reference_corpus, {"Apple", "fig", "pear", "banana"}},
        {kw_keyness, {"Apple", "banana", "pear", "fig"}},
        {kw_positive_keyness, {"banana", "pear", "fig", "Apple"}},
        {kw_prefix, {"banana", "fig", "Apple", "pear"}},
        {kw_suffix, {"Apple", "banana", "pear", "fig"}},
        {kw_texts, {"Apple", "pear", "fig", "banana"}},
        {kw_lemmas, {"Apple", "banana", "fig", "pear"}},
        {kw_customsort, {"pear", "banana", "fig", "Apple"}},
    };
    for (const Case &c : cases) {
        // A new list for each kind, so neither the order left by the previous sort nor the joined
        // entries can influence the next result.
        auto list = MakeKeyWordList(words);
        if (c.kind == kw_lemmas) {
            // Joins fig to pear, so pear alone has lemmas and sorts last; the other three tie and
            // fall to the alphabetical second level.
            ASSERT_TRUE(list->Join(0, 2, false));
        }
        if (c.kind == kw_customsort)
            list->SetCustomSorting(QStringLiteral("p b f a"));
        // The second level settles ties, without which the lemma case would have no fixed order
        // for its equal entries.
        Sort(*list, {{c.kind, true}, {kw_alphabetical, true}});
        EXPECT_EQ(Words(*list), c.expected) << "kind " << int(c.kind);
    }
}

// A list long enough to be sorted through keys orders its scores as the
// numbers do, both zeros as one and ties by the next level, in both
// directions and by size alone; a score that is not a number leaves the sort
// to the compare routine, and the list stays whole.
TEST_F(KeyWordListTest, LongListsSortByTheirScoresAsTheNumbersDo)
{
    // Covers both zeros, numbers too small for normal float precision, numbers near the top of the
    // range, and a repeated 1.5 for ties.
    const float scores[] = {0.0f, -0.0f, 1.5f, -1.5f, 1e-40f, -1e-40f, 3e38f, -3e38f, 7.25f, -7.25f, 1.5f, 2.0f};
    std::vector<KeyWord> words;
    for (int i = 0; i < 300; ++i) {
        // Twelve scores and a doubling at every fifth row share no common factor, so each score
        // turns up both plain and doubled. Doubling 3e38 exceeds the range of a float and gives
        // infinity, which brings both infinities into the sort as well.
        const float score = scores[size_t(i) % std::size(scores)] * (i % 5 == 4 ? 2.0f : 1.0f);
        // Zero-padding to three digits makes the names' alphabetical order the same as the order
        // of creation, and makes every name unique.
        words.emplace_back(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')), 1, 1, score);
    }
    struct Case {
        uint8_t kind;
        bool ascending;
    } cases[] = {{kw_keyness, true}, {kw_keyness, false}, {kw_positive_keyness, true}, {kw_positive_keyness, false}};
    for (const Case &c : cases) {
        auto list = MakeKeyWordList(words);
        Sort(*list, {{c.kind, c.ascending}, {kw_alphabetical, true}});
        std::vector<KeyWord> expected = words;
        const auto scoreOf = [&](const KeyWord &k) { return c.kind == kw_positive_keyness ? std::fabs(k.keyness) : k.keyness; };
        // Works out the order independently of the list. Names are unique, so no two rows compare
        // equal and the unstable std::sort has one possible result. The two zeros compare equal
        // and so fall to the name, which stays ascending even when the scores descend.
        std::sort(expected.begin(), expected.end(), [&](const KeyWord &a, const KeyWord &b) {
            if (scoreOf(a) != scoreOf(b))
                return c.ascending ? scoreOf(a) < scoreOf(b) : scoreOf(a) > scoreOf(b);
            return a.word < b.word;
        });
        QStringList wanted;
        for (const KeyWord &k : expected)
            wanted << k.word;
        EXPECT_EQ(Words(*list), wanted) << "kind " << int(c.kind) << (c.ascending ? " ascending" : " descending");
    }
    // No order is asserted once a score is not a number. Sorting the resulting words and comparing
    // them with all the names shows just that none was lost or doubled; the names in words are
    // already in ascending order.
    words[17].keyness = std::nanf("");
    auto withNaN = MakeKeyWordList(words);
    Sort(*withNaN, {{kw_keyness, false}});
    QStringList sorted = Words(*withNaN);
    sorted.sort();
    QStringList all;
    for (const KeyWord &k : words)
        all << k.word;
    EXPECT_EQ(sorted, all);
}

// Three rows share a word, so the second level alone orders them. Frequency descending must give
// 8, 5, 3 and reference frequency ascending 1, 4, 9; a level that read the wrong one of the two
// counts would show up here.
TEST_F(KeyWordListTest, FrequencyLevelsUseTheirOwnKind)
{
    const std::vector<KeyWord> words = {
        {"same", 3, 9, 1.0f}, {"same", 8, 1, 1.0f}, {"same", 5, 4, 1.0f}, {"other", 1, 1, 1.0f},
    };
    auto list = MakeKeyWordList(words);
    Sort(*list, {{kw_alphabetical, true}, {kw_frequency_in_current_text, false}});
    ASSERT_EQ(Words(*list), (QStringList{"other", "same", "same", "same"}));
    EXPECT_EQ(list->KeyWordEntry(1)->data.kw_freq, 8);
    EXPECT_EQ(list->KeyWordEntry(2)->data.kw_freq, 5);
    EXPECT_EQ(list->KeyWordEntry(3)->data.kw_freq, 3);
    Sort(*list, {{kw_alphabetical, true}, {kw_frequency_in_reference_corpus, true}});
    EXPECT_EQ(list->KeyWordEntry(1)->data.kw_rc_freq, 1);
    EXPECT_EQ(list->KeyWordEntry(2)->data.kw_rc_freq, 4);
    EXPECT_EQ(list->KeyWordEntry(3)->data.kw_rc_freq, 9);
    // Only the main level says the list is alphabetical.
    Sort(*list, {{kw_keyness, true}, {kw_alphabetical, true}});
    EXPECT_EQ(list->SortSettings.main_sort_is_alphabetical, 0);
    EXPECT_EQ(list->SortSettings.sort_is_alph_ascending, 0);
}

TEST_F(KeyWordListTest, CellsAndTypedValues)
{
    auto list = MakeKeyWordList({{"GO", 120, 3, 9.0f, 2}, {"GOES", 30, 1, 4.0f, 1}, {"WENT", 12, 1, 2.0f, 1}});
    // Joining leaves the joined rows in place, so WENT is still entry 2 for the second call.
    ASSERT_TRUE(list->Join(0, 1, false));
    ASSERT_TRUE(list->Join(0, 2, false));
    EXPECT_EQ(Cell(*list, kwcol_lemmas, 0).Text, QStringLiteral("GO[120] GOES[30] WENT[12]"));
    // The lemma column's number is the sum over the head word and its forms: 120 + 30 + 12 = 162.
    EXPECT_FLOAT_EQ(list->NumericalData(kwcol_lemmas, 0), 162.0f);
    SetTokvaultValue(-1, QStringLiteral("LemmaOmitHeadWordInWordlist"), true);
    // The option drops the head word from the lemma cell, while the word column and the exported
    // lemma list keep it.
    EXPECT_EQ(Cell(*list, kwcol_lemmas, 0).Text, QStringLiteral("GOES[30] WENT[12]"));
    EXPECT_EQ(Cell(*list, kwcol_word, 0).Text, QStringLiteral("GO"));
    std::unique_ptr<QStringList> lemmas = list->LemmaListFromThisList();
    EXPECT_EQ(*lemmas, (QStringList{"GO -> GOES,WENT"}));

    TKeyWordEntry *entry = list->KeyWordEntry(0);
    EXPECT_EQ(entry->GetAWordAsString(0, kwcol_rc_freq, true), QStringLiteral("3"));
    EXPECT_EQ(entry->GetAWordAsString(0, kwcol_texts, true), QStringLiteral("2"));
    // Text that is not entirely a whole number leaves the stored frequency as it was, including an
    // empty string and one with digits first, such as 12a.
    for (const char *typed : {"x", "", "1.5", "12a"}) {
        entry->SetAWordAsString(0, kwcol_freq, QString::fromLatin1(typed), true);
        EXPECT_EQ(entry->data.kw_freq, 120) << typed;
    }
    entry->SetAWordAsString(0, kwcol_freq, QStringLiteral("77"), true);
    EXPECT_EQ(entry->data.kw_freq, 77);
    entry->SetAWordAsString(0, kwcol_set, QStringLiteral("s1"), true);
    EXPECT_EQ(Cell(*list, kwcol_set, 0).Text, QStringLiteral("s1"));
    // A limit of 0 counts as reached by the rows present; a limit of 4 is more than the three rows
    // can fill.
    EXPECT_TRUE(list->LimitReached()) << "max_wanted 0";
    list->Settings.max_wanted = 4;
    EXPECT_FALSE(list->LimitReached());
}

TEST_F(KeyWordListTest, StreamBytes)
{
    auto list = MakeKeyWordList({{"key", 12, 3, -2.5f, 4, "p", "s"}});
    // Marking the first and the last of the 32 bytes makes a shifted or shortened block visible.
    list->KeyWordEntry(0)->data.kw_stats[0] = 0xAB;
    list->KeyWordEntry(0)->data.kw_stats[31] = 0xCD;
    one_text_stats_rec text;
    text.file_name = QStringLiteral("study.txt");
    list->KWStats().AddStats(text);
    list->SetSortSystem(0, kw_keyness);
    bool ok = false;
    const QByteArray saved = savedlist::Saved(*list, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(list->GetVersionNumber(), KeyWordTextsKnownVersion);
    const QByteArray base = CheckedBytes([&](QIODevice &d) { return list->TMVBaseList::SaveToStream(d); });
    const QByteArray stats = CheckedBytes([&](QIODevice &d) { return list->KWStats().SaveToStream(d); });
    // The order in the stream is one byte for the main sort, then the base list with its entries,
    // then the text statistics.
    EXPECT_EQ(saved, TBytes().u8(kw_keyness).add(base).add(stats).bytes);

    QByteArray stored(32, '\0');
    stored[0] = char(0xAB);
    stored[31] = char(0xCD);
    // The fixed-size fields come first: both frequencies, keyness, texts and the 32-byte block.
    // The strings follow, with the word last, after prefix and suffix.
    const QByteArray entry =
        TBytes().i32(12).i32(3).add(FloatBytes(-2.5f)).i32(4).add(stored).str("p").str("s").str("key").bytes;
    EXPECT_EQ(CheckedBytes([&](QIODevice &d) { return list->KeyWordEntry(0)->SaveToStream(d, true); }), entry);
    EXPECT_TRUE(base.contains(entry));

    auto back = MakeKeyWordList({});
    // Reading into an empty shell proves that every value checked below comes from the stream.
    ASSERT_TRUE(savedlist::ReadInto(*back, saved));
    ASSERT_EQ(back->Count(), 1);
    const TKeyword_entry_rec &rec = back->KeyWordEntry(0)->data;
    EXPECT_EQ(rec.kw_word, QStringLiteral("key"));
    EXPECT_EQ(rec.kw_prefix, QStringLiteral("p"));
    EXPECT_EQ(rec.kw_suffix, QStringLiteral("s"));
    EXPECT_EQ(rec.kw_freq, 12);
    EXPECT_EQ(rec.kw_rc_freq, 3);
    EXPECT_FLOAT_EQ(rec.kw_keyness, -2.5f);
    EXPECT_EQ(rec.kw_texts, 4);
    EXPECT_EQ(rec.kw_stats, list->KeyWordEntry(0)->data.kw_stats);
    EXPECT_EQ(back->GetSortSystem(0), kw_keyness);
    EXPECT_EQ(back->KWStats().Count(), 1);
    EXPECT_TRUE(back->n_texts_identified);
    EXPECT_EQ(back->StoredListInfo.data.has_affixes, 1);
    EXPECT_EQ(back->highest_frequency, 12);
}

namespace {

// A key-word list stream of data-format version 10: 12-byte entries with
// the word only, then a statistics list of `texts` rows.
QByteArray Version10Stream(int texts)
{
    auto shell = MakeKeyWordList({});
    QByteArray base = CheckedBytes([&](QIODevice &d) { return shell->TMVBaseList::SaveToStream(d); });
    // The save just above records where the stored list information begins, so the base has to be
    // saved before this position is used.
    const int info = int(shell->StoredListInfo.SavedPosition);
    // Patches the saved header in place: the version becomes 10, and the count 12 bytes further on
    // becomes 2 to match the two entries appended next. The shell was saved empty, so its own
    // count would make a reader skip them.
    base.replace(info, 4, TBytes().i32(10).bytes);
    base.replace(info + 12, 4, TBytes().i32(2).bytes);
    // The fixed part is two 4-byte integers and a 4-byte float, 12 bytes in all, with no texts
    // count, statistics block or affixes as in the current layout.
    base += TBytes().i32(6).i32(2).add(FloatBytes(7.5f)).str("alpha").u8(0).u8(0).bytes;
    base += TBytes().i32(1).i32(9).add(FloatBytes(-3.0f)).str("beta").u8(0).u8(0).bytes;
    TMVStatsList stats(&EntryClassOf<TStatsEntry>, 0);
    for (int i = 0; i < texts; ++i) {
        one_text_stats_rec text;
        text.file_name = QStringLiteral("t%1.txt").arg(i);
        stats.AddStats(text);
    }
    const QByteArray statsBytes = CheckedBytes([&](QIODevice &d) { return stats.SaveToStream(d); });
    return TBytes().u8(kw_alphabetical).add(base).add(statsBytes).bytes;
}

}  // namespace

TEST_F(KeyWordListTest, Version10ListsLearnTheirTextsFromTheStatistics)
{
    // This older format has no texts count for each word. With one text in the statistics every
    // key word must come from it, so each gets 1. With two texts nothing says which word was in
    // which, so the count stays 0 and the list reports its texts as not identified.
    struct Case {
        int texts;
        bool identified;
        int32_t kw_texts;
    } cases[] = {{1, true, 1}, {2, false, 0}};
    for (const Case &c : cases) {
        auto back = MakeKeyWordList({});
        ASSERT_TRUE(savedlist::ReadInto(*back, Version10Stream(c.texts))) << c.texts;
        ASSERT_EQ(back->Count(), 2);
        EXPECT_EQ(back->n_texts_identified, c.identified) << c.texts;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(back->KeyWordEntry(i)->data.kw_texts, c.kw_texts) << c.texts;
            EXPECT_TRUE(back->KeyWordEntry(i)->data.kw_prefix.isEmpty());
        }
        EXPECT_EQ(back->KeyWordEntry(0)->data.kw_word, QStringLiteral("alpha"));
        EXPECT_EQ(back->KeyWordEntry(1)->data.kw_rc_freq, 9);
        EXPECT_FLOAT_EQ(back->KeyWordEntry(1)->data.kw_keyness, -3.0f);
        EXPECT_EQ(back->StoredListInfo.data.has_affixes, 0);
    }
}

TEST_F(KeyWordListTest, BadStreamsFailCleanly)
{
    const QByteArray good = Version10Stream(1);
    // The first entry's word length, after its 12 fixed bytes.
    const QByteArray firstEntry = TBytes().i32(6).i32(2).add(FloatBytes(7.5f)).str("alpha").bytes;
    const int at = int(good.indexOf(firstEntry));
    // indexOf gives -1 when the entry is not found, and the cuts below would then damage some
    // other place than the one named.
    ASSERT_GT(at, 0);
    QByteArray hugeWord = good;
    // The length field claims close to 2 GB for a word of five letters, so the reader must refuse
    // it instead of relying on the number.
    hugeWord.replace(at + 12, 4, TBytes().i32(0x7FFFFFF0).bytes);
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"sort byte only", TBytes().u8(0).bytes},
        {"fixed part cut short", good.left(at + 10)},
        {"huge word length", hugeWord},
        {"statistics missing", good.left(good.size() - 20)},
    };
    for (const Case &c : cases) {
        // Each stream gets a new list, so whatever a failed read leaves behind cannot affect the
        // next case.
        auto back = MakeKeyWordList({});
        EXPECT_FALSE(savedlist::ReadInto(*back, c.bytes)) << c.name;
        EXPECT_FALSE(back->n_texts_identified) << c.name;
    }
}

TEST(KeyWordList, FindsSearchWithTheListsOwnComparisons)
{
    auto list = MakeKeyWordList({{"apple", 5, 1, 2.0f}, {"Banana", 4, 1, 3.0f}, {"cherry pie", 3, 1, 4.0f}});
    // The first call sets the order and the second carries it out. Banana lands between the
    // lower-case words, so this order ignores case.
    list->EnsureAlphabeticalAscendingSort();
    list->DoASort(-1, 0, list->Count() - 1, false);
    ASSERT_EQ(Words(*list), (QStringList{"apple", "Banana", "cherry pie"}));
    // Another operation's comparisons left in the slots do not steer a find.
    list->CompareWordsFunct = nullptr;
    list->FindWordPosFunct = nullptr;
    // The index is found despite the different capital; the same search with case counted gives
    // -1, the answer for no match.
    EXPECT_EQ(list->Find_WordStr(QStringLiteral("banana"), false), 1);
    EXPECT_EQ(list->Find_WordStr(QStringLiteral("banana"), true), -1);
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("cherry pie"))), 2);
    EXPECT_EQ(list->Find_Word(TStoredWord::Wide(QStringLiteral("plum"))), -1);
    // The flags limit where the match may lie, and the search begins at entry from. PIE is found
    // at the end of cherry pie but not at a start, and p searched from entry 1 skips apple and
    // finds cherry pie at 2.
    struct {
        const char *sought;
        bool case_sensitive, at_start, at_end;
        int32_t from, want;
    } cases[] = {
        {"an", false, false, false, 0, 1},  {"PIE", false, false, true, 0, 2}, {"pie", false, true, false, 0, -1},
        {"ban", true, true, false, 0, -1},  {"Ban", true, true, false, 0, 1},  {"p", false, false, false, 1, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list->Find_PosWordStr(QString::fromLatin1(c.sought), c.case_sensitive, c.at_start, c.at_end, false,
                                        c.from),
                  c.want)
            << c.sought << " from " << c.from;
}
