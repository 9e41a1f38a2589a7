/*
 * Checks how a list of tag positions is written to and read from a byte stream, and how it behaves
 * in memory: lookups past its end, recolouring, clearing. Expected bytes are built by hand, so a
 * change of field order or padding shows up as a mismatch. The last tests cover the mapping from
 * tag kinds to font categories and the merged list that is sorted by string position.
 */
#include "concordance_fixture.h"

#include "corpus/conc_tag_positions.h"

#include <gtest/gtest.h>

using namespace concfixture;

namespace {

// One record as it lies in the stream: 2 + 2 + 4 + 4 + 2 bytes of fields and 2 of padding, 16 in
// all.
TBytes TagBytes(int16_t used, int16_t at, int32_t fore, int32_t back, int16_t number)
{
    TBytes b;
    b.i16(used).i16(at).i32(fore).i32(back).i16(number).zeros(2);
    return b;
}

// The sign of n tells the layout: a negative count means that an extra record comes before the -n
// tag records, a positive one that the tags start at once.
bool ReadTags(TTagPositionsList &list, int32_t n, const QByteArray &bytes)
{
    TReadStream in(bytes);
    return list.ReadFromStream(n, in.device());
}

TextTagRec ColouredTag(int32_t fore, int32_t back)
{
    TextTagRec t;
    t.FromSwapFile.foreground_colour = fore;
    t.FromSwapFile.background_colour = back;
    return t;
}

}  // namespace

TEST(TagPositions, SavesVersionOneExtraRecordThenTheRecords)
{
    TTagPositionsList list;
    list.extrainfo.centre_sw_position = 17;
    list.extrainfo.spare[51] = 0x5A;
    TTagPositionRec t;
    t.used_length = 5;
    t.tag_position = 12;
    t.tag_colours = {0x0000FF, 0xFFFFFF};
    t.tag_number = 3;
    list.Add(t);
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(list.SaveToStream(s)); });
    TBytes want;
    // The extra record takes 64 bytes: version, centre position, a flag byte with 3 of padding,
    // then 52 spare bytes of which only the last is set here.
    want.i32(1).i32(17).u8(0).zeros(3).zeros(51).u8(0x5A);
    want.add(TagBytes(5, 12, 0x0000FF, 0xFFFFFF, 3).bytes);
    EXPECT_EQ(saved.toHex(' '), want.bytes.toHex(' '));
    // The test never sets the version.
    EXPECT_EQ(list.extrainfo.version, 1);

    TTagPositionsList back;
    ASSERT_TRUE(ReadTags(back, -1, saved));
    EXPECT_EQ(back.extrainfo, list.extrainfo);
    EXPECT_EQ(back.GetTagPosition(0), t);
}

TEST(TagPositions, OnlyAnUnversionedListMarksATagAtTheSearchWord)
{
    struct Case {
        const char *name;
        int32_t count;
        int32_t version;
        bool marked;
    };
    const Case cases[] = {
        {"positive count: no extra record, version 0", 2, 0, true},
        {"extra record of version 0", -2, 0, true},
        {"extra record of version 1", -2, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bytes;
        if (c.count < 0)
            bytes.i32(c.version).i32(20).u8(0).zeros(55);
        // The second tag stands at 20, the search word's position. The flag byte in the stream is
        // 0, so a true flag can only come from comparing positions while reading.
        bytes.add(TagBytes(3, 4, 0, 0, 1).bytes).add(TagBytes(3, 20, 0, 0, 2).bytes);
        TTagPositionsList list;
        list.extrainfo.centre_sw_position = 20;  // what the line reader sets beforehand
        ASSERT_TRUE(ReadTags(list, c.count, bytes.bytes));
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.extrainfo.version, c.version);
        EXPECT_EQ(list.extrainfo.search_word_started_with_Tag, c.marked);
    }
}

TEST(TagPositions, BadCountsReadNothing)
{
    const QByteArray two = TagBytes(1, 1, 0, 0, 1).bytes + TagBytes(1, 2, 0, 0, 1).bytes;
    // The stream holds 32 bytes. Three records need 48, and -2 needs 64 + 32; INT32_MIN has no
    // positive int32_t counterpart, and the two largest magnitudes overflow 32 bits once
    // multiplied by 16.
    for (int32_t n : {3, -2, INT32_MIN, 0x7FFFFFFF, -0x7FFFFFFF}) {
        SCOPED_TRACE(n);
        TTagPositionsList list;
        EXPECT_FALSE(ReadTags(list, n, two));
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST(TagPositions, PastTheEndIsNoTag)
{
    TTagPositionsList list;
    list.Add(TTagPositionRec());
    const TTagPositionRec none = list.GetTagPosition(1);
    // The field is signed and holds -1 here, hence the cast.
    EXPECT_EQ(uint16_t(none.tag_number), 65535);
    EXPECT_EQ(none.used_length, 0);
    EXPECT_EQ(uint16_t(list.GetTagPosition(-1).tag_number), 65535);
    list.SetToZeroLength(5);  // ignored
    EXPECT_EQ(list.Count(), 1);
}

TEST(TagPositions, RecolouringReachesOnlyTheTagsOfTheTable)
{
    TTagPositionsList list;
    // Tag numbers count from 1, so 1 takes the table's first entry and 2 its second. 0x801 has a
    // low byte of 1 yet keeps its colours: the number is compared whole.
    for (int16_t number : {int16_t(1), int16_t(2), int16_t(0x400), int16_t(0x801), int16_t(0)}) {
        TTagPositionRec t;
        t.tag_number = number;
        t.tag_colours = {7, 8};
        list.Add(t);
    }
    list.ChangeColoursTo({ColouredTag(0x10, 0x11), ColouredTag(0x20, 0x21)});
    EXPECT_EQ(list.GetTagPosition(0).tag_colours, (TForeBackColoursArray{0x10, 0x11}));
    EXPECT_EQ(list.GetTagPosition(1).tag_colours, (TForeBackColoursArray{0x20, 0x21}));
    for (int i : {2, 3, 4})
        EXPECT_EQ(list.GetTagPosition(i).tag_colours, (TForeBackColoursArray{7, 8})) << i;
}

TEST(TagPositions, ClearEmptiesAndZeroesTheExtraRecord)
{
    TTagPositionsList list;
    list.extrainfo.version = 4;
    list.Add(TTagPositionRec());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.extrainfo, TTagPositionsExtraRec());
}

TEST(TagPositions, TagKindsGiveTheirFontCategories)
{
    struct Case {
        int kind;
        TExtraFontCategory expected;
    };
    // Kinds 0 to 2 map to 4 to 6; any other kind tried returns the second argument, the fallback
    // 9.
    for (const Case c : {Case{0, 4}, Case{1, 5}, Case{2, 6}, Case{7, 9}, Case{3, 9}, Case{-1, 9}})
        EXPECT_EQ(TagKindToFontCategory(c.kind, 9), c.expected) << c.kind;
}

TEST(SortAndTagMerged, SortsByPlaceAndFindsTheCentreWord)
{
    TSortAndTagMergedList list;
    auto item = [](int32_t at, uint8_t span, bool tag) {
        TSortAndTagMergedRec r;
        r.string_position = at;
        r.span_lugar = span;
        r.isATag = tag;
        return r;
    };
    list.Add(item(30, 51, false));
    list.Add(item(10, 50, true));
    list.Add(item(20, 50, false));
    list.Add(item(-5, 49, false));
    // Item 1 also has span 50 but is a tag, so the search passes over it to item 2. Sorted by
    // position the list runs -5, 10, 20, 30, which leaves the same item at index 2.
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), 2);
    list.SortEm();
    EXPECT_EQ(list.GetMerged(0).string_position, -5);
    EXPECT_EQ(list.GetMerged(3).string_position, 30);
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), 2);
    EXPECT_EQ(list.GetMerged(4), TSortAndTagMergedRec());
    list.SetWordsLength(0, 6);
    list.SetStringPosition(9, 1);  // ignored
    EXPECT_EQ(list.GetMerged(0).words_length, 6);
    list.Clear();
    EXPECT_EQ(list.IndexOfNonTagCentreSpan(), -1);
}
