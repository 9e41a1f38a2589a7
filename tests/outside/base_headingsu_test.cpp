/*
 * Checks the fixed column-heading tables and the lookups that go with them, then the collocation
 * span, the reading of old binary heading records and the names of the descriptive statistics. The
 * list kind number ties the first part together: it selects a heading count and a predefined set
 * column, and both must agree with the table of that kind.
 */
#include "outside/base_headingsu.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

TEST(BaseHeadings, EveryTableRowHasATextAndTheCountsAgree)
{
    // Each table is paired with the kind number that must report its row count, so adding or
    // removing a row also means changing the count for that kind.
    const std::pair<TStandardHeadingTable, int> tables[] = {
        {MVBH_WORD_LIST, 0}, {MVBH_KEY_WORD_LIST, 1}, {MVBH_KEYWORDS_DATABASE, 2},
        {MVBH_DETAILED_CONSISTENCY_RELATIONS_LIST, 3}, {MVBH_DETAILED_CONSISTENCY_LIST, 4},
        {MVBH_COLLOCATE_LIST, 5}, {MVBH_CONCORDANCE_LIST, 10}, {MVBH_KEYWORDS_PLOT_LIST, 11},
        {MVBH_CONCORDANCE_PLOT_LIST, 12}, {MVBH_CONCORDANCE_CLUSTER_LIST, 13},
        {MVBH_CONCORDANCE_PATTERN_LIST, 14}, {MVBH_ASSOCIATE_LIST, 15}, {MVBH_FILENAME_LIST, 17},
        {MVBH_LINK_LIST, 18}, {MVBH_STATISTICS_LIST, 19}, {MVBH_TIMELINE_LIST, 20}, {MVBH_ALIGNER_LIST, 21},
        {MVBH_TEXT_LIST, 22}, {MVBH_KEYWORDS_CLUSTER_LIST, 24}, {MVBH_MUTUAL_INFORMATION_LIST, 28},
        {MVBH_CHARGRAM_LIST, 33},
    };
    for (const auto &[table, kind] : tables) {
        EXPECT_EQ(int(table.size()), OfficialStandardNOfHeaders(kind)) << "kind " << kind;
        for (const TStandardHeading &row : table) {
            EXPECT_FALSE(WideHStringFromN(row.HeadingStringNumber).isEmpty()) << row.HeadingStringNumber;
            EXPECT_LE(row.Alignment, 2);
            EXPECT_GT(row.ScreenWidth, 0);
        }
    }
    EXPECT_EQ(OfficialStandardNOfHeaders(7), 8) << "a stop list is like a word list";
    // A kind without headings and a number outside the range both give 0, so a caller looping over
    // the count does nothing.
    EXPECT_EQ(OfficialStandardNOfHeaders(16), 0);
    EXPECT_EQ(OfficialStandardNOfHeaders(-1), 0);
    EXPECT_EQ(OfficialStandardNOfHeaders(99), 0);
    // Number 0 gives an empty text, so the isEmpty check above also catches a row whose heading
    // number is 0.
    EXPECT_EQ(WideHStringFromN(0), QString());
    // This pins a row by its index; a row inserted or removed before 77 would shift it.
    EXPECT_EQ(WideHStringFromN(MVBH_STATISTICS_LIST[77].HeadingStringNumber), QStringLiteral("50-letter words"));
}

// A cell takes text or number from its column's heading, so a table must
// say "numeric" exactly where its list's cells hold numbers (the row number
// column is drawn by the grid itself).
TEST(BaseHeadings, KeyWordTablesFitTheirListsColumns)
{
    struct Case {
        const char *name;
        TStandardHeadingTable table;
        std::vector<bool> numeric;
    };
    const Case cases[] = {
        // N, key word, texts, %, frequency, associates, associates' words, set
        {"database", MVBH_KEYWORDS_DATABASE, {false, false, true, true, true, true, false, false}},
        // N, key word, dispersion, keyness, links, hits, plot
        {"plot", MVBH_KEYWORDS_PLOT_LIST, {false, false, true, true, true, true, false}},
        // N, key word, number of links, hits, linked words
        {"links", MVBH_LINK_LIST, {false, false, true, true, false}},
    };
    for (const Case &c : cases) {
        // The sizes must match before the loop, which uses one index for both; a mismatch ends the
        // test here.
        ASSERT_EQ(c.table.size(), c.numeric.size()) << c.name;
        for (size_t i = 0; i < c.numeric.size(); ++i)
            EXPECT_EQ(c.table[i].IsNumeric, c.numeric[i]) << c.name << " column " << i;
    }
}

TEST(BaseHeadings, PredefinedSetColumnsPointAtSetColumns)
{
    for (int kind = 0; kind <= MaxListType; ++kind) {
        const int column = PredefinedSetColumnNumber[size_t(kind)];
        // A negative entry means the kind has no set column, as for kind 19.
        if (column < 0)
            continue;
        // Columns count from zero, so the entry must be below the heading count: kind 0 points at
        // 7 and needs at least 8 headings.
        ASSERT_LT(column, OfficialStandardNOfHeaders(kind)) << "kind " << kind;
    }
    EXPECT_EQ(PredefinedSetColumnNumber[0], 7);
    EXPECT_EQ(PredefinedSetColumnNumber[1], 10);
    EXPECT_EQ(PredefinedSetColumnNumber[10], 2);
    EXPECT_EQ(PredefinedSetColumnNumber[19], -1);
}

TEST(BaseHeadings, CollocSpan)
{
    struct Case {
        int16_t left, right;
        bool wanted;
        uint8_t first, last;
    };
    // Places are counted around a centre of 50. A span of 5 and 5 gives 45 to 55, and a left span
    // of -5 gives the same. Spans of 40 are cut to 25 on each side, giving 25 to 75, and an
    // unwanted span shrinks to the centre alone.
    const Case cases[] = {
        {5, 5, true, 45, 55}, {-5, 5, true, 45, 55}, {0, 3, true, 50, 53},
        {40, 40, true, 25, 75}, {5, 5, false, 50, 50},
    };
    for (const Case &c : cases) {
        const TCollocSpan span = CollocSpan({c.left, c.right}, c.wanted);
        EXPECT_EQ(span.left, c.first) << c.left << " " << c.right;
        EXPECT_EQ(span.right, c.last) << c.left << " " << c.right;
    }
}

TEST(BaseHeadings, OldHeadingForms)
{
    struct Case {
        int32_t version;
        int bytes;
    };
    // Versions 0 and 1 store a 44-byte record, versions 2 and 3 one of 116 bytes.
    for (const Case &c : {Case{0, 44}, Case{1, 44}, Case{2, 116}, Case{3, 116}}) {
        QByteArray data(c.bytes, '\0');
        data[0] = 2;
        data[22] = 1;
        // A mark in the last byte shows that the whole record was taken, not just its leading
        // fields.
        data[c.bytes - 1] = 7;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TBinaryReader r(buffer);
        grid_head_type32 h;
        h.Caption = QStringLiteral("stale");
        bool ok = false;
        ReadOldGridHeadings(r, c.version, ok, h);
        EXPECT_TRUE(ok);
        // The reader must stop exactly at the record's end, or whatever follows it would be read
        // from the wrong place.
        EXPECT_EQ(buffer.pos(), c.bytes);
        EXPECT_EQ(h.Alignment, 2);
        EXPECT_EQ(h.IsNumeric, 1);
        EXPECT_EQ(h.ToBytes()[c.bytes - 1], 7);
        EXPECT_EQ(h.Caption, QString()) << "the rest of the record is zeroed";

        // With one byte missing the read must fail. Both ok and h still hold the results of the
        // good read, so false and 0 show that a failure resets them.
        QByteArray cut = data.left(c.bytes - 1);
        QBuffer shortBuffer(&cut);
        shortBuffer.open(QIODevice::ReadOnly);
        TBinaryReader shortReader(shortBuffer);
        ReadOldGridHeadings(shortReader, c.version, ok, h);
        EXPECT_FALSE(ok);
        EXPECT_EQ(h.Alignment, 0);
    }
}

TEST(BaseHeadings, DescriptiveNames)
{
    EXPECT_EQ(QString(TBaseDescriptivesStrings[0]), QStringLiteral("Total"));
    EXPECT_EQ(QString(TBaseDescriptivesStrings[4]), QStringLiteral("Std.Dev."));
    // Entries 5 to 16 are patterns with a place for a number, not finished names.
    for (int k = 5; k < 17; ++k)
        EXPECT_TRUE(QString(TBaseDescriptivesStrings[size_t(k)]).contains(QStringLiteral("%d")));
}
