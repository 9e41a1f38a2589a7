/*
 * Looks up word positions on a concordance line by span, measures how far a run of words reaches,
 * and checks how position lists and older saved records are stored. Spans count words with the
 * search word at 50: 45 to 55 index the fixed array, and spans outside it go to the line's left
 * and right lists. The list tests add records and compare what comes back by index and as bytes.
 * The reading tests build a byte block, read it as a given version, and check the fields or the
 * refusal.
 */
#include "concordance_fixture.h"

#include "corpus/conc_sort_info.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// A line whose only words are at the spans given (each 3 characters, with
// its barrier); every other fixed position has no word.
TConcordEntryRec LineWithWordsAt(std::initializer_list<std::pair<int, uint8_t>> spans)
{
    // The midpoint is character 100 and word positions are counted from it, four characters a
    // span: span 48 gives (48 - 50) * 4 = -8 and span 53 gives 12. Words of three characters leave
    // one between neighbours.
    TConcordEntryRec d = EmptyLine(QString(200, QLatin1Char('x')), 100);
    for (auto [span, barrier] : spans) {
        const TSortInfoRec word = Pos(int16_t((span - 50) * 4), 3, barrier);
        // A span outside 45 to 55 has no slot in the fixed array and is dropped.
        if (span >= 45 && span <= 55)
            d.fixed_sort_positions[size_t(span - 45)] = word;
    }
    return d;
}

}  // namespace

TEST(SortInfo, WordAtASpanComesFromItsOwnPlace)
{
    TConcordEntryRec d = EmptyLine(QStringLiteral("x"), 0);
    d.fixed_sort_positions[0] = Pos(-20, 4);
    d.fixed_sort_positions[10] = Pos(20, 5);
    EXPECT_EQ(GetSortInfoAtSpan(d, 45), Pos(-20, 4));
    EXPECT_EQ(GetSortInfoAtSpan(d, 55), Pos(20, 5));
    EXPECT_EQ(GetSortInfoAtSpan(d, 44), TSortInfoRec());  // no left words beyond the fifth
    d.other_right_collocs.Add(Pos(30, 2));
    EXPECT_EQ(GetSortInfoAtSpan(d, 56), Pos(30, 2));
    EXPECT_EQ(GetSortInfoAtSpan(d, 57), TSortInfoRec());
    // The left list runs outwards from the node: index 0 is span 44 and index 1 is span 43. Span 0
    // would need index 44, which two records don't reach.
    d.other_left_collocs.Add(Pos(-30, 1));
    d.other_left_collocs.Add(Pos(-40, 6));
    EXPECT_EQ(GetSortInfoAtSpan(d, 43), Pos(-40, 6));
    EXPECT_EQ(GetSortInfoAtSpan(d, 0), TSortInfoRec());
    d.other_left_collocs.Clear();
    EXPECT_EQ(GetSortInfoAtSpan(d, 44), TSortInfoRec());
}

TEST(SortInfo, FixedIndexAndMirrorSpans)
{
    EXPECT_EQ(SpanFromFixedIndex(0), 45);
    EXPECT_EQ(SpanFromFixedIndex(10), 55);
    EXPECT_EQ(SpanMirror(45), 10);
    EXPECT_EQ(SpanMirror(55), 0);
}

TEST(SortInfo, ReachBeforeABarrier)
{
    struct Case {
        const char *name;
        bool rightwards;
        int horizon;
        // A word stops the walk when its barrier is at least this level: 3 and 2 both stop a walk
        // at level 2, while 3 lets a walk at level 4 pass. Level 0 turns barriers off.
        uint8_t stop;
        std::initializer_list<std::pair<int, uint8_t>> words;
        // The two directions end differently. Leftwards the result is the last span with a word
        // before the gap or barrier; rightwards it is the gap itself (53 after words at 50 to 52)
        // or the word carrying the barrier (51). A horizon on the wrong side of the node leaves
        // the reach at 50.
        int expected;
    };
    const Case cases[] = {
        {"left to a gap", false, 40, 0, {{50, 0}, {49, 0}, {48, 0}}, 48},
        {"right to a gap", true, 60, 0, {{50, 0}, {51, 0}, {52, 0}}, 53},
        {"left to the horizon", false, 47, 0, {{50, 0}, {49, 0}, {48, 0}, {47, 0}, {46, 0}}, 47},
        {"right to the horizon", true, 52, 0, {{50, 0}, {51, 0}, {52, 0}, {53, 0}}, 52},
        {"left barrier not included", false, 40, 2, {{50, 0}, {49, 0}, {48, 3}, {47, 0}}, 49},
        {"right barrier is the last reached", true, 60, 2, {{50, 0}, {51, 2}, {52, 0}}, 51},
        {"level 0 ignores barriers", true, 60, 0, {{50, 0}, {51, 5}, {52, 5}}, 53},
        {"weaker barrier passes", false, 40, 4, {{50, 0}, {49, 3}, {48, 0}}, 48},
        {"horizon at the node, right", true, 50, 0, {{50, 0}, {51, 0}}, 50},
        {"horizon at the node, left", false, 55, 0, {{50, 0}, {49, 0}}, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TConcordEntryRec d = LineWithWordsAt(c.words);
        EXPECT_EQ(SpanReachBeforeBarrier(c.rightwards, uint8_t(c.horizon), c.stop, d), c.expected);
    }
}

TEST(SortInfo, ListStreamIsSixBytesARecord)
{
    TSortInfoRecList list;
    list.Add(Pos(-3, 4, 2));
    list.Add(Pos(300, 1, 0));
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); });
    // Little-endian: position and length take two bytes each, then barrier and pad one each, so -3
    // is fd ff and 300 is 2c 01.
    EXPECT_EQ(saved.toHex(' '), QByteArray("fd ff 04 00 02 00 2c 01 01 00 00 00"));
    TSortInfoRecList back;
    TReadStream in(saved);
    ASSERT_TRUE(back.ReadFromStream(2, 22, in.device()));
    EXPECT_EQ(back.GetSortInfo(0), Pos(-3, 4, 2));
    EXPECT_EQ(back.GetSortInfo(1), Pos(300, 1));
    EXPECT_EQ(back.GetSortInfo(2), TSortInfoRec());
    // The stream holds 12 bytes, two records, so a count of 3 asks for more than is there; the
    // others are negative or so large that six times the count overflows 32 bits. A refused read
    // leaves the list empty.
    for (int32_t bad : {3, -1, INT32_MIN, 0x7FFFFFFF}) {
        TSortInfoRecList none;
        TReadStream again(saved);
        EXPECT_FALSE(none.ReadFromStream(bad, 22, again.device())) << bad;
        EXPECT_EQ(none.Count(), 0);
    }
}

// A line's list holds runs of equal positions (the empty ones beyond its
// last word above all): every record reads and saves as added, wherever
// the runs stand, and Clear leaves none. A list of many words (past the
// few the list holds in itself) and its copies and moves do the same, and
// a copy is a list of its own.
TEST(SortInfo, RunsOfEqualRecordsReadAndSaveAsAdded)
{
    const TSortInfoRec a = Pos(-3, 4, 2), b = Pos(-9, 0), c = Pos(7, 1, 1);
    std::vector<TSortInfoRec> many;
    for (int i = 0; i < 45; ++i)
        many.push_back(Pos(int16_t(-4 * i), int16_t(1 + i % 3)));
    std::vector<TSortInfoRec> manyThenRun = many;
    manyThenRun.insert(manyThenRun.end(), 20, b);
    // Records at the edges of what a list holds in itself and just past
    // them, and a run longer than the longest it holds there.
    const TSortInfoRec edgeLeft = Pos(-128, 255, 255), edgeRight = Pos(127, 0, 6);
    // Each goes one step past a one-byte range in a single field: -129 and 128 for a signed
    // position, 256 and -1 for an unsigned length.
    const TSortInfoRec farLeft = Pos(-129, 2), farRight = Pos(128, 2), longWord = Pos(3, 256), negative = Pos(3, -1);
    TSortInfoRec padded = Pos(1, 1);
    padded.pad = 7;
    std::vector<TSortInfoRec> longRun(1500, b);
    std::vector<TSortInfoRec> wordThenLongRun = {a};
    wordThenLongRun.insert(wordThenLongRun.end(), 1023, b);
    std::vector<TSortInfoRec> wordThenLongerRun = wordThenLongRun;
    wordThenLongerRun.push_back(b);
    const std::vector<std::vector<TSortInfoRec>> cases = {
        {},
        {a},
        {a, a, a},
        {a, b, b, b},
        {b, b, a, c, c},
        {a, b, a, b, b, c, c, c, a},
        {a, b, c, a, b, c, c},
        {a, a, a, a, a, a, b},
        many,
        manyThenRun,
        {edgeLeft, edgeRight, edgeRight},
        {edgeLeft, farLeft},
        {farRight},
        {farRight, farRight, a},
        {a, longWord, b, b},
        {negative, negative},
        {padded, a},
        {a, padded},
        longRun,
        wordThenLongRun,
        wordThenLongerRun,
    };
    for (const auto &records : cases) {
        TSortInfoRecList built;
        for (const TSortInfoRec &r : records)
            built.Add(r);
        // This copy must keep its count and contents although a copy of it grows by two records
        // and its source is moved away.
        const TSortInfoRecList copy = built;
        TSortInfoRecList changed = copy;
        changed.Add(c);
        changed.Add(a);
        TSortInfoRecList list;
        // The target already holds a record, so the move has to replace its contents, not add to
        // them.
        list.Add(c);
        list = std::move(built);
        ASSERT_EQ(copy.Count(), int(records.size()));
        ASSERT_EQ(changed.Count(), int(records.size()) + 2);
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(copy.GetSortInfo(int(i)), records[i]) << i;
            EXPECT_EQ(changed.GetSortInfo(int(i)), records[i]) << i;
        }
        EXPECT_EQ(changed.GetSortInfo(int(records.size()) + 1), a);
        ASSERT_EQ(list.Count(), int(records.size()));
        QByteArray expected;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(list.GetSortInfo(int(i)), records[i]) << i;
            // The expected bytes come from one list per record, joined in order, so they don't
            // depend on how a longer list keeps its runs.
            TSortInfoRecList one;
            one.Add(records[i]);
            expected += Written([&](QIODevice &s) { one.SaveToStream(s); });
        }
        EXPECT_EQ(list.GetSortInfo(int(records.size())), TSortInfoRec());
        EXPECT_EQ(list.GetSortInfo(-1), TSortInfoRec());
        EXPECT_EQ(Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); }).toHex(), expected.toHex());
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        list.Add(c);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetSortInfo(0), c);
    }
}

TEST(OldAdditionalData, VersionElevenHoldsOnlyTheRank)
{
    // The block holds a rank, a count of 1 and one position record. Version 11 stops after the
    // four bytes of the rank and leaves the list empty; version 12 reads the list too and writes
    // the same bytes back.
    TBytes b;
    b.i32(77).i32(1).pos(5, 5);
    TOldConcordanceAdditionalData eleven;
    TReadStream in(b.bytes);
    ASSERT_TRUE(eleven.ReadFromStream(in.device(), true, 11));
    EXPECT_EQ(eleven.data.concordance_line_mean_word_rank, 77);
    EXPECT_EQ(in.pos(), 4);
    EXPECT_EQ(eleven.other_context_words->Count(), 0);

    TOldConcordanceAdditionalData twelve;
    TReadStream again(b.bytes);
    ASSERT_TRUE(twelve.ReadFromStream(again.device(), true, 12));
    EXPECT_EQ(twelve.other_context_words->GetSortInfo(0), Pos(5, 5));
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(twelve.SaveToStream(s, true, 12)); });
    EXPECT_EQ(saved, b.bytes);
}

TEST(OldAdditionalData, CutOrBadBlocksFail)
{
    TBytes b;
    b.i32(77).i32(2).pos(5, 5);
    // In turn: a cut inside the rank, a cut inside the count, a count of 2 followed by one record,
    // and a negative count.
    const QByteArray cases[] = {b.bytes.left(3), b.bytes.left(6), b.bytes, TBytes().i32(1).i32(-1).bytes};
    for (const QByteArray &bytes : cases) {
        TOldConcordanceAdditionalData data;
        TReadStream in(bytes);
        EXPECT_FALSE(data.ReadFromStream(in.device(), true, 12)) << bytes.toHex().constData();
    }
}

TEST(OldCollocateRecord, FillsTheNamedBytes)
{
    struct Case {
        int32_t oldVersion;
        int32_t sw;
        int32_t texts;
    };
    // Version 0 ends with the position frequencies, 1 adds the sw number, and 2 adds the texts
    // count as well. A field the version lacks must come out as 0.
    for (const Case c : {Case{0, 0, 0}, Case{1, 6, 0}, Case{2, 6, 9}}) {
        SCOPED_TRACE(c.oldVersion);
        TBytes b;
        b.f32(1.5f).i32(4).i32(10).i32(6).i32(4).str(QStringLiteral("cat")).i32(3).i32(1).i32(2).i32(3);
        if (c.oldVersion > 0)
            b.i32(6);
        if (c.oldVersion > 1)
            b.i32(9);
        TCollocateEntryRec32 rec;
        rec.lemma_total = 55;  // zeroed first
        TReadStream in(b.bytes);
        ASSERT_TRUE(ReadOldCollocateRecord(in.device(), true, c.oldVersion, rec));
        EXPECT_EQ(in.pos(), b.size());
        EXPECT_EQ(rec.relation, 1.5f);
        EXPECT_EQ(rec.max_position_freq, 4);
        EXPECT_EQ(rec.total, 10);
        EXPECT_EQ(rec.total_left, 6);
        EXPECT_EQ(rec.total_right, 4);
        EXPECT_EQ(rec.word, QStringLiteral("cat"));
        EXPECT_EQ(rec.position_freqs.value, (QList<int32_t>{1, 2, 3}));
        // The stream has no lemma frequencies; the list is still sized to match position_freqs.
        EXPECT_EQ(rec.lemma_position_freqs.value.size(), 3);
        EXPECT_EQ(rec.sw_number, c.sw);
        EXPECT_EQ(rec.texts, c.texts);
        EXPECT_EQ(rec.lemma_total, 0);
    }
}

TEST(OldCollocateRecord, CutRecordsFail)
{
    TBytes whole;
    whole.f32(1.5f).i32(4).i32(10).i32(6).i32(4).str(QStringLiteral("cat")).i32(2).i32(1).i32(2);
    // Five four-byte numbers open the record, so 19 cuts the last of them and 22 falls in the
    // word; the final cut takes one byte off the last frequency.
    for (int cut : {1, 19, 22, 30, whole.size() - 1}) {
        TCollocateEntryRec32 rec;
        TReadStream in(whole.bytes.left(cut));
        EXPECT_FALSE(ReadOldCollocateRecord(in.device(), true, 0, rec)) << cut;
    }
    TBytes negative;
    negative.zeros(20).str(QString()).i32(-1);
    TCollocateEntryRec32 rec;
    TReadStream in(negative.bytes);
    EXPECT_FALSE(ReadOldCollocateRecord(in.device(), true, 0, rec));
}

TEST(ClusterComparisons, AreOrdinal)
{
    // Ordinal order goes by code unit: "B" is 0x42 and "a" is 0x61, though a dictionary would put
    // "a" first.
    EXPECT_LT(CompareClusterTextsW(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_EQ(CompareClusterTextsW(QStringLiteral("a"), QStringLiteral("a")), 0);
    EXPECT_GT(CompareClusterTextsA(QByteArray("b"), QByteArray("a")), 0);
}
