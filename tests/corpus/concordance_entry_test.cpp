/*
 * Checks one concordance line, from its bytes on disk to the small types that hold its text,
 * highlighted spans and shared lists. Expected bytes are built by hand with TBytes, so the writer
 * and the reader are each held to the layout and not merely to one another. A line does not say
 * everything about its own format: the reader also goes by the version number of the owning list
 * and by the global ConcordReadingState, which must be set before a read and, for the latter,
 * reset afterwards. Current lines start with 500 or -500 and have a 224-byte head; other non-zero
 * first values lead to an older 104-byte record.
 */
#include "concordance_fixture.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <vector>

using namespace concfixture;

namespace {

// The used length comes before the position, the order in which the two are stored.
TTagPositionRec Tag(int16_t used, int16_t at, int32_t fore, int32_t back, int16_t number)
{
    TTagPositionRec t;
    t.used_length = used;
    t.tag_position = at;
    t.tag_colours = {fore, back};
    t.tag_number = number;
    return t;
}

// The 224-byte head of SampleLine as written, from the field table.
TBytes SampleHead()
{
    TBytes b;
    // The sentinel and six more 32-bit values fill bytes 0 to 27; the next six bytes end at 33
    // with the midpoint, 10.
    b.i32(500).u32(1234).i32(3).i32(77).i32(1).i32(0).i32(9);
    b.u8(42).u8(1).u8(2).u8(3).i16(10);
    // Eleven positions of six bytes take bytes 34 to 99. The one at index 5 is 5 * 4 - 20 = 0, so
    // it adds nothing to the midpoint; the test of a search word starting with a tag counts on
    // that.
    for (int i = 0; i < FixedSortPositions; ++i)
        b.pos(int16_t(i * 4 - 20), 3, uint8_t(i % 3));
    // Bytes 100 to 159. The 32 zeros are the spare bytes, from 120, and the date follows them at
    // 152.
    b.i32(4).i16(10).i16(13).u8(1).u8(0).u8(1).u8(0).i32(0).i32(30).zeros(32).f64(45000.5);
    // Fifteen 32-bit statistics start at byte 160. The sixth (180) and the eleventh (200) are the
    // unused words that later tests fill.
    b.i32(77).i32(3).i32(2).i32(0).i32(1).i32(0);
    b.i32(5).i32(12).i32(0).i32(40).i32(0);
    b.i32(9).i32(30).i32(0).i32(100);
    // Brings the head from 220 to its full 224 bytes.
    b.zeros(4);
    return b;
}

// A failed save is recorded as a test failure, but the bytes written so far are still returned.
QByteArray SaveLine(TConcordanceEntry &line, bool unicode = true)
{
    return Written([&](QIODevice &s) { EXPECT_TRUE(line.SaveToStream(s, unicode)); });
}

// Each call reads from the start of the bytes given. Bytes left unread go unnoticed here, so a
// test that cares about them opens its own stream and checks the position.
bool ReadLine(TConcordanceEntry &line, const QByteArray &bytes, bool unicode = true)
{
    TReadStream in(bytes);
    return line.ReadFromStream(in.device(), unicode);
}

}  // namespace

TEST(ConcordanceEntry, LineWithTagsContextWordsAndCollocatesSavesAsTheTableSays)
{
    auto list = StandaloneList();
    TConcordEntryRec d = SampleLine();
    d.other_context_words->Add(Pos(-10, 3));
    d.other_context_words->Add(Pos(15, 4, 2));
    d.tag_positions_in_line->extrainfo.centre_sw_position = 10;
    d.tag_positions_in_line->Add(Tag(3, 0, 0x11, 0x22, 1));
    d.tag_positions_in_line->Add(Tag(4, 7, 0x33, 0x44, 2));
    d.tag_positions_in_line->Add(Tag(0, 19, 0x55, 0x66, 0x801));
    d.other_left_collocs.Add(Pos(-40, 5));
    d.other_right_collocs.Add(Pos(30, 6, 1));
    auto line = LineOf(list.get(), d);

    TBytes want = SampleHead();
    // The writers below and the offsets in other tests rest on this size, so a wrong one stops the
    // test here.
    ASSERT_EQ(want.size(), 224);
    want.str(QStringLiteral("the quick fox ran off")).str(QStringLiteral("<p>"));
    want.i32(2).pos(-10, 3).pos(15, 4, 2);
    // A count below zero tells the reader that a 64-byte information block comes before the
    // records: -3 means three tags, then version 1, the centre position 10, the flag byte and
    // padding. A positive count has no such block.
    want.i32(-3).i32(1).i32(10).u8(0).zeros(3).zeros(52);
    // Each tag record takes 16 bytes, the last two of them padding.
    want.i16(3).i16(0).i32(0x11).i32(0x22).i16(1).zeros(2);
    want.i16(4).i16(7).i32(0x33).i32(0x44).i16(2).zeros(2);
    want.i16(0).i16(19).i32(0x55).i32(0x66).i16(0x801).zeros(2);
    want.i32(1).pos(-40, 5);
    want.i32(1).pos(30, 6, 1);

    const QByteArray saved = SaveLine(*line);
    EXPECT_EQ(saved.toHex(' '), want.bytes.toHex(' '));

    auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
    // From version 22 the stored character count is kept. An older version would count the line
    // afresh, as 21 characters and a terminator, and the 22 would replace the 30 in the head and
    // spoil the final comparison.
    list->SetVersionNumber(22);
    ASSERT_TRUE(ReadLine(*back, saved));
    const TConcordEntryRec &r = back->fData;
    EXPECT_EQ(r.sentinel, 500);
    EXPECT_EQ(r.byte_position, 1234u);
    EXPECT_EQ(r.midpoint, 10);
    EXPECT_EQ(r.ExtraConcordEntryDatNum, 2);
    EXPECT_EQ(r.fixed_sort_positions, d.fixed_sort_positions);
    EXPECT_EQ(r.textfile_date, 45000.5);
    EXPECT_EQ(r.extras.unit_lengths, d.extras.unit_lengths);
    EXPECT_EQ(r.conc_line.WideText(), QStringLiteral("the quick fox ran off"));
    EXPECT_EQ(r.tag_context.WideText(), QStringLiteral("<p>"));
    ASSERT_EQ(r.other_context_words->Count(), 2);
    EXPECT_EQ(r.other_context_words->GetSortInfo(1), Pos(15, 4, 2));
    ASSERT_EQ(r.tag_positions_in_line->Count(), 3);
    EXPECT_EQ(r.tag_positions_in_line->GetTagPosition(2), Tag(0, 19, 0x55, 0x66, 0x801));
    EXPECT_EQ(r.tag_positions_in_line->extrainfo.version, 1);
    EXPECT_EQ(r.other_left_collocs.GetSortInfo(0), Pos(-40, 5));
    EXPECT_EQ(r.other_right_collocs.GetSortInfo(0), Pos(30, 6, 1));
    EXPECT_TRUE(list->fHasTagFileData);
    // Saving what was read must give the same bytes again, so nothing in the line was lost or
    // altered on the way.
    EXPECT_EQ(SaveLine(*back), saved);
}

TEST(ConcordanceEntry, LineWithoutTagsWritesZeroAndNoBlock)
{
    auto list = StandaloneList();
    auto line = LineOf(list.get(), SampleLine());
    TBytes want = SampleHead();
    want.str(QStringLiteral("the quick fox ran off")).str(QStringLiteral("<p>"));
    // Four empty counts in file order: context words, tags, left collocates and right collocates.
    // With no tags there is no information block either.
    want.i32(0).i32(0).i32(0).i32(0);
    EXPECT_EQ(SaveLine(*line).toHex(' '), want.bytes.toHex(' '));
}

TEST(ConcordanceEntry, AnsiLineStoresItsTextsAsBytes)
{
    auto list = StandaloneList(false);
    TConcordEntryRec d = SampleLine();
    d.conc_line = TStoredWord::Ansi(QByteArray("caf\xe9 au lait"));
    d.tag_context = TStoredWord::Ansi(QByteArray());
    auto line = LineOf(list.get(), d, false);
    // The flag given for saving and reading must agree with the list, because nothing in the bytes
    // tells a one-byte text from a UTF-16 one.
    const QByteArray saved = SaveLine(*line, false);
    TBytes texts;
    texts.ansi(QByteArray("caf\xe9 au lait")).ansi(QByteArray());
    // The texts start right after the head, and the byte e9 is stored as it is; it becomes a
    // letter only when LineText decodes it.
    EXPECT_EQ(saved.mid(224, texts.size()), texts.bytes);
    auto back = CreateEntry<TConcordanceEntry>(list.get(), false);
    ASSERT_TRUE(ReadLine(*back, saved, false));
    EXPECT_EQ(back->fData.conc_line.AnsiText(), QByteArray("caf\xe9 au lait"));
    EXPECT_EQ(back->LineText(), QString::fromUtf8("café au lait"));
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// An older line: the 104-byte record, then what the list version asks for.
TBytes OldLine(int32_t version, uint8_t extrasKind)
{
    TBytes b;
    // The first value, 7, is neither 500 nor -500, so the reader takes the older layout, where
    // that place holds the hit characters. The sizes 24 + 6 + 6 + 66 + 2 make up the 104 bytes.
    b.i32(7).u32(999).i32(55).u32(0xAAAAAAAA).i32(2).i32(1);
    // The fillers are non-zero and unlike their neighbours, so a field read from the wrong place
    // would show up as an odd value.
    b.u8(30).u8(1).u8(extrasKind).u8(5).i16(12).raw("\xBB\xBB\xBB\xBB\xBB\xBB", 6);
    for (int i = 0; i < FixedSortPositions; ++i)
        b.pos(int16_t(i - 5), int16_t(i + 1));
    b.raw("\xCC\xCC", 2);
    // From version 12 the record is followed by the mean word rank and a counted list of context
    // words; version 11 goes straight on to the texts.
    if (version >= 12)
        b.i32(321).i32(1).pos(-8, 2);
    b.str(QStringLiteral("an old line")).str(QStringLiteral("ctx"));
    // Kind 1 stores ten statistics, 100 to 109. Kind 2 stores those and five more, up to 114, and
    // kind 0 stores none.
    if (extrasKind >= 1)
        for (int i = 0; i < 10; ++i)
            b.i32(100 + i);
    if (extrasKind == 2)
        for (int i = 10; i < 15; ++i)
            b.i32(100 + i);
    // A positive count, so the record follows at once with no information block.
    b.i32(1).i16(2).i16(12).i32(1).i32(2).i16(3).zeros(2);  // one tag, at the search word
    b.i32(0).i32(1).pos(9, 9);
    return b;
}

}  // namespace

TEST(ConcordanceEntry, ReadsEachLayout)
{
    struct Case {
        const char *name;
        int32_t version;
        uint8_t extrasKind;
        int32_t rank;
        int contextWords;
        int extrasRead;  // int32 of extras taken from the file
    };
    const Case cases[] = {
        {"version 11, first extras", 11, 1, 0, 0, 10},
        {"version 12, all extras", 12, 2, 321, 1, 15},
        {"version 12, no extras", 12, 0, 321, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = StandaloneList();
        // The version belongs to the list and must be set before the read: with the wrong one the
        // rank would be taken for the length of the text, or the other way round.
        list->SetVersionNumber(c.version);
        auto line = CreateEntry<TConcordanceEntry>(list.get(), true);
        const TBytes bytes = OldLine(c.version, c.extrasKind);
        TReadStream in(bytes.bytes);
        ASSERT_TRUE(line->ReadFromStream(in.device(), true));
        // Reaching the very end shows that each optional part was read at its exact size; a true
        // result alone would not.
        EXPECT_EQ(in.pos(), bytes.size());
        const TConcordEntryRec &r = line->fData;
        EXPECT_EQ(r.hit_characters, 7);
        EXPECT_EQ(r.byte_position, 999u);
        EXPECT_EQ(r.word_num, 55);
        EXPECT_EQ(r.filename_num, 2);
        EXPECT_EQ(r.sw_number, 1);
        EXPECT_EQ(r.percent_of_file, 30);
        EXPECT_TRUE(r.has_percent);
        EXPECT_EQ(r.ExtraConcordEntryDatNum, c.extrasKind);
        EXPECT_EQ(r.tag_context_sort_Ptrpos, 5);
        EXPECT_EQ(r.midpoint, 12);
        EXPECT_EQ(r.fixed_sort_positions[10], Pos(5, 11));
        EXPECT_EQ(r.concordance_line_mean_word_rank, c.rank);
        // Version 11 stores no context words, yet the line still gets a list, only an empty one.
        ASSERT_TRUE(r.other_context_words);
        EXPECT_EQ(r.other_context_words->Count(), c.contextWords);
        EXPECT_EQ(r.conc_line_chars, 12);  // "an old line" and its terminator
        EXPECT_EQ(r.extras.words, c.extrasRead > 0 ? 100 : 0);
        // The tenth statistic, so 100 + 9; the last unit length is the fifteenth, 100 + 14. Kind 1
        // reaches the former but not the latter, which stays 0.
        EXPECT_EQ(r.extras.positions_in_units[3], c.extrasRead >= 10 ? 109 : 0);
        EXPECT_EQ(r.extras.unit_lengths[3], c.extrasRead == 15 ? 114 : 0);
        ASSERT_EQ(r.tag_positions_in_line->Count(), 1);
        EXPECT_EQ(r.tag_positions_in_line->extrainfo.version, 0);
        EXPECT_EQ(r.other_left_collocs.Count(), 0);
        EXPECT_EQ(r.other_right_collocs.GetSortInfo(0), Pos(9, 9));
        // The statistics block saves as it was read, its unused words (the
        // sixth and the eleventh int32) included.
        TBytes stats;
        // Statistics that the file did not hold are written as zeros: for kind 1, 100 to 109 and
        // then five zeros.
        for (int i = 0; i < 15; ++i)
            stats.i32(i < c.extrasRead ? 100 + i : 0);
        EXPECT_EQ(SaveLine(*line).mid(160, 60).toHex(' '), stats.bytes.toHex(' '));
    }
}

TEST(ConcordanceEntry, MinusFiveHundredIsTheCurrentLayout)
{
    auto list = StandaloneList();
    auto line = LineOf(list.get(), SampleLine());
    QByteArray saved = SaveLine(*line);
    const int32_t minus = -500;
    // Only the sentinel is changed, so the other fields must come out as for 500. The sentinel
    // itself is kept as read and not turned into 500.
    Poke32(saved, 0, minus);
    auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
    ASSERT_TRUE(ReadLine(*back, saved));
    EXPECT_EQ(back->fData.sentinel, -500);
    EXPECT_EQ(back->fData.byte_position, 1234u);
    EXPECT_EQ(back->fData.conc_line.WideText(), QStringLiteral("the quick fox ran off"));
}

TEST(ConcordanceEntry, LineCharactersComeFromTheReaderBeforeVersion22)
{
    struct Case {
        int32_t version;
        int32_t chars;
    };
    // The line has 21 characters. Version 21 counts them with the terminator, 22, while version 22
    // trusts the 30 stored in the head, a number chosen to differ.
    for (const Case c : {Case{21, 22}, Case{22, 30}}) {
        SCOPED_TRACE(c.version);
        auto list = StandaloneList();
        auto line = LineOf(list.get(), SampleLine());
        const QByteArray saved = SaveLine(*line);
        list->SetVersionNumber(c.version);
        auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
        ASSERT_TRUE(ReadLine(*back, saved));
        EXPECT_EQ(back->fData.conc_line_chars, c.chars);
    }
}

TEST(ConcordanceEntry, ShortFirstReadAndZeroSentinelFailWithTheirProblems)
{
    auto list = StandaloneList();
    auto line = CreateEntry<TConcordanceEntry>(list.get(), true);
    // These are the first two bytes of a stored 500, too few for the four-byte value, so the read
    // fails before any layout is chosen.
    EXPECT_FALSE(ReadLine(*line, QByteArray("\xF4\x01", 2)));
    EXPECT_EQ(line->LastReadProblem(), QStringLiteral("concordance entry read problem!"));
    TBytes zero;
    // At 224 bytes there is enough for a whole head, so the failure can only come from the zero
    // sentinel.
    zero.i32(0).zeros(220);
    EXPECT_FALSE(ReadLine(*line, zero.bytes));
    EXPECT_EQ(line->LastReadProblem(), QStringLiteral("concordance entry sentinel problem!"));
    TBytes shortHead;
    // The sentinel asks for 224 bytes and only 104 are there. That would be enough for an older
    // record, but the reader must not fall back to one.
    shortHead.i32(500).zeros(100);
    EXPECT_FALSE(ReadLine(*line, shortHead.bytes));
}

TEST(ConcordanceEntry, BadCountsFailCleanly)
{
    auto list = StandaloneList();
    auto line = LineOf(list.get(), SampleLine());
    const QByteArray saved = SaveLine(*line);
    // The context-word count follows the head and the two texts.
    const int countAt = 224 + 4 + 2 * 21 + 4 + 2 * 3;
    // Two counts below zero and two far beyond what the remaining bytes could hold. INT32_MIN is
    // the awkward one, as it has no positive counterpart in 32 bits.
    for (int32_t bad : {-1, INT32_MIN, 1000000, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        QByteArray broken = saved;
        Poke32(broken, countAt, bad);
        auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
        EXPECT_FALSE(ReadLine(*back, broken));
        QByteArray brokenTags = saved;
        // The context-word count is 0 and has no entries, so the tag count follows four bytes on.
        // Here -1 is a form the format knows, one tag after an information block, and it fails
        // because only eight bytes remain.
        Poke32(brokenTags, countAt + 4, bad);
        EXPECT_FALSE(ReadLine(*back, brokenTags));
    }
}

TEST(ConcordanceEntry, SearchWordTagFlagsComeFromTheDocumentReader)
{
    auto list = StandaloneList();
    TConcordEntryRec d = SampleLine();
    // The record starts with the flag off, so a true after reading must have come from the reading
    // state.
    d.sw_contains_a_tag = false;
    d.sw_number = 1;
    auto line = LineOf(list.get(), d);
    const QByteArray saved = SaveLine(*line);
    struct Case {
        uint8_t translated;
        QList<bool> flags;
        bool expected;
    };
    // The line has search word 1, flagged in the first two cases. Translated brackets override the
    // flag, and an array too short for the number gives false instead of being read past its end.
    const Case cases[] = {
        {0, {false, true}, true},
        {1, {false, true}, false},
        {0, {true}, false},  // search word 1 lies outside the array
    };
    for (const Case &c : cases) {
        // Stands in for the document reader, which fills this global state before the lines are
        // read.
        ConcordReadingState.brackets_translated = c.translated;
        ConcordReadingState.sw_contains_a_tag = c.flags;
        auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
        ASSERT_TRUE(ReadLine(*back, saved));
        EXPECT_EQ(back->fData.sw_contains_a_tag, c.expected);
    }
    // The state is global, and lines read by later tests would otherwise take their flags from it.
    ConcordReadingState = TConcordReadingState();
}

TEST(ConcordanceEntry, PositiveTagCountMarksTheSearchWordStartingWithATag)
{
    auto list = StandaloneList();
    TConcordEntryRec d = SampleLine();  // search word at 10 + fixed[5] (0)
    auto line = LineOf(list.get(), d);
    QByteArray saved = SaveLine(*line);
    // Replace the tag count 0 with +2 and two records: one at 4, one at 10.
    const int tagsAt = 224 + 4 + 2 * 21 + 4 + 2 * 3 + 4;
    TBytes tags;
    tags.i32(2);
    tags.i16(3).i16(4).i32(0).i32(0).i16(1).zeros(2);
    tags.i16(3).i16(10).i32(0).i32(0).i16(2).zeros(2);
    // Four bytes make way for 36: the count and two records of 16. The collocate counts behind it
    // move along unchanged.
    saved.replace(tagsAt, 4, tags.bytes);
    auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
    ASSERT_TRUE(ReadLine(*back, saved));
    const TTagPositionsList &t = *back->fData.tag_positions_in_line;
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.extrainfo.version, 0);
    // With no information block the reader works the centre out itself: midpoint 10 plus fixed
    // position 0. The second tag sits exactly there and sets the flag below; the one at 4 would
    // not.
    EXPECT_EQ(t.extrainfo.centre_sw_position, 10);
    EXPECT_TRUE(t.extrainfo.search_word_started_with_Tag);
}

// ---------------------------------------------------------------------------
// Cells and texts

TEST(ConcordanceEntry, CharactersAroundTheMidpointAreClamped)
{
    auto list = StandaloneList();
    struct Case {
        int16_t midpoint;
        int32_t numchars;
        const char *expected;
    };
    // The 1-based start is the midpoint less half the count: 11 - 3 = 8, 2 - 3 = -1, 21 - 5 = 16
    // and 40 - 2 = 38, in a line of 21 characters. A start before the line is moved to 1 and still
    // gives all six characters, while one near the end gives only the six that are left of ten.
    const Case cases[] = {
        {11, 6, "ck fox"},         // from 1-based 8
        {2, 6, "the qu"},          // starts before the line: from its start
        {21, 10, "an off"},        // runs past the end
        {40, 4, ""},               // starts past the end
        {11, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        auto line = LineOf(list.get(), EmptyLine(QStringLiteral("the quick fox ran off"), c.midpoint));
        EXPECT_EQ(line->ConcordanceCharactersAroundMidpoint(c.numchars), QString::fromLatin1(c.expected));
    }
}

TEST(ConcordanceEntry, DuplicatesNeedTheSameMidpointAndText)
{
    auto list = StandaloneList();
    // Each of the lines that must not match differs from this one in a single respect, the
    // midpoint in one and the last letter in the other.
    auto a = LineOf(list.get(), EmptyLine(QStringLiteral("a b c"), 2));
    auto b = LineOf(list.get(), EmptyLine(QStringLiteral("a b c"), 2));
    auto c = LineOf(list.get(), EmptyLine(QStringLiteral("a b c"), 4));
    auto e = LineOf(list.get(), EmptyLine(QStringLiteral("a b d"), 2));
    EXPECT_TRUE(a->Duplicates(b.get(), true));
    EXPECT_FALSE(a->Duplicates(c.get(), true));
    EXPECT_FALSE(a->Duplicates(e.get(), true));
}

TEST(ConcordanceEntry, ConvertToUnicodeReplacesBothTexts)
{
    auto list = StandaloneList(false);
    TConcordEntryRec d = EmptyLine(QString(), 0);
    d.conc_line = TStoredWord::Ansi(QByteArray("na\xefve"));
    d.tag_context = TStoredWord::Ansi(QByteArray("<\xe9>"));
    auto line = LineOf(list.get(), d, false);
    // The code page decides the letters: in windows-1252 the bytes ef and e9 are ï and é. The tag
    // context has to be converted along with the line, or the two would be of different kinds.
    line->ConvertToUnicode(1252);
    ASSERT_TRUE(line->fData.conc_line.IsUnicode());
    EXPECT_EQ(line->fData.conc_line.WideText(), QString::fromUtf8("naïve"));
    EXPECT_EQ(line->fData.tag_context.WideText(), QString::fromUtf8("<é>"));
}

TEST(ConcordanceEntry, CellsShowTheLineItsCategoryAndItsTagContext)
{
    auto list = StandaloneList();
    TConcordEntryRec d = SampleLine();
    // With no file-name list to look the number up in, the file cell must come back empty and not
    // fail.
    d.filename_num = 3;  // no document, so no file-name list
    auto line = LineOf(list.get(), d);
    EXPECT_EQ(line->GetAWordAsString(0, 1, true), QStringLiteral("the quick fox ran off"));
    EXPECT_EQ(line->GetAWordAsString(0, 3, true), QStringLiteral("<p>"));
    EXPECT_TRUE(line->GetAWordAsString(0, 13, true).isEmpty());
    EXPECT_TRUE(line->GetAWordAsString(0, 2, true).isEmpty());
    // The category in column 2 can be written; the write to column 1 is dropped without a word, so
    // the line's text cannot be altered through its cell.
    line->SetAWordAsString(0, 2, QStringLiteral("odd"), true);
    line->SetAWordAsString(0, 1, QStringLiteral("ignored"), true);
    EXPECT_EQ(line->GetAWordAsString(0, 2, true), QStringLiteral("odd"));
    EXPECT_EQ(line->GetAWordAsString(0, 1, true), QStringLiteral("the quick fox ran off"));
    EXPECT_EQ(line->WordLength(true), 21);
    EXPECT_EQ(line->ThisListsConcordanceMidpoint(), 10);
}

TEST(ConcordanceEntry, OlderLineWhoseAdditionalBlockFailsHasNoKnownRank)
{
    auto list = StandaloneList();
    list->SetVersionNumber(12);
    TBytes b;
    b.i32(7).u32(999).i32(55).zeros(4).i32(1).i32(0).u8(0).u8(0).u8(0).u8(0).i16(0).zeros(6);
    for (int i = 0; i < FixedSortPositions; ++i)
        b.pos(0, 0);
    b.zeros(2);
    // The rank 321 has already been read when the count proves bad, and it is thrown away with the
    // block, leaving 0.
    b.i32(321).i32(-1);  // a block whose count cannot be
    b.str(QStringLiteral("old")).str(QString()).i32(0).i32(0).i32(0);
    auto line = CreateEntry<TConcordanceEntry>(list.get(), true);
    TReadStream in(b.bytes);
    // A bad block does not fail the line here: its two values use up eight bytes, so the texts
    // behind it are still read from the right place.
    ASSERT_TRUE(line->ReadFromStream(in.device(), true));
    // Null, unlike the empty list that a version 11 line gets, so code handling such lines must
    // check before using it.
    EXPECT_EQ(line->fData.other_context_words, nullptr);
    EXPECT_EQ(line->fData.concordance_line_mean_word_rank, 0);
    EXPECT_EQ(line->fData.conc_line.WideText(), QStringLiteral("old"));
    list->Add(line);
    // The rank of 0 counts as unknown, which is how the list learns that a frequency is still to
    // be worked out.
    EXPECT_TRUE(list->AnyUnknownAverageWordFrequency());
    // Saved again, the line carries an empty context-word list.
    const QByteArray saved = Written([&](QIODevice &s) { EXPECT_TRUE(line->SaveToStream(s, true)); });
    // The count follows the head, "old" (4 + 6 bytes) and the empty tag context (4 bytes). The
    // null list is written as a plain 0, so the file comes out in the current form.
    EXPECT_EQ(saved.mid(224 + 4 + 6 + 4, 4), TBytes().i32(0).bytes);
}

// The heads write and read their fields one by one; each says whether the
// fields took the head's stored size, and the sample head is exactly that.
TEST(ConcordanceEntry, HeadsTakeTheirStoredSize)
{
    TConcordEntryRec d = SampleLine();
    // SaveHead is called directly here, so the sentinel and the kind of extras are set by hand to
    // those in the sample head.
    d.sentinel = TConcordEntryRec::CurrentSentinel;
    d.ExtraConcordEntryDatNum = TConcordEntryRec::AllExtras;
    const QByteArray written = Written([&](QIODevice &s) {
        TBinaryWriter w(s);
        EXPECT_TRUE(d.SaveHead(w));
    });
    EXPECT_EQ(written, SampleHead().bytes);

    // The extra bytes must be left alone: the position after loading is 224, not the end of the
    // stream.
    TReadStream in(SampleHead().bytes + QByteArray("tail"));
    TBinaryReader r(in.device());
    TConcordEntryRec back;
    EXPECT_TRUE(back.LoadHead(r));
    EXPECT_EQ(in.pos(), TConcordEntryRec::SavedSize);
    EXPECT_EQ(back.conc_line_chars, 30);
    EXPECT_EQ(back.textfile_date, 45000.5);

    // Zeros are enough, since this checks only how many bytes LoadOldHead takes.
    TReadStream old(QByteArray(TConcordEntryRec::OldSavedSize, '\0'));
    TBinaryReader oldReader(old.device());
    EXPECT_TRUE(back.LoadOldHead(oldReader));
    EXPECT_EQ(old.pos(), TConcordEntryRec::OldSavedSize);

    // A head cut short fails the reader and so the head.
    TReadStream cut(SampleHead().bytes.left(TConcordEntryRec::SavedSize - 1));
    TBinaryReader cutReader(cut.device());
    EXPECT_FALSE(back.LoadHead(cutReader));
}

// ---------------------------------------------------------------------------
// A line's text as the line keeps it

// Every kind of text a line can hold answers with its own kind, length and
// units, whether it is held one byte a unit (UTF-16 units all below 256) or
// two, and its copies stay as they were when the original is replaced.
TEST(ConcordText, EachKindKeepsItsUnits)
{
    struct Case {
        const char *name;
        TStoredWord word;
    };
    // The kinds lie on both sides of the border between 255 and 256. The character beyond the
    // first plane takes two units, making four with its neighbours. In the last long line the only
    // unit above 255 is the final one, which a test of the units that stopped early would miss.
    const Case cases[] = {
        {"null", TStoredWord()},
        {"empty UTF-16", TStoredWord::Wide(QString())},
        {"ASCII", TStoredWord::Wide(QStringLiteral("the quick fox"))},
        {"units up to 255", TStoredWord::Wide(QString::fromUtf16(u"caf\u00e9 \u0080\u009f na\u00efve \u00ff"))},
        {"a unit of 256", TStoredWord::Wide(QString::fromUtf16(u"ab\u0100cd"))},
        {"a unit past 255 among Latin ones", TStoredWord::Wide(QString::fromUtf16(u"\u00e9l\u00e8ve \u0152uvre"))},
        {"a pair beyond the first plane", TStoredWord::Wide(QString::fromUtf16(u"x\U00020000y"))},
        {"a long line of units up to 255",
         TStoredWord::Wide(QString::fromUtf16(u"caf\u00e9 \u00ff\u0080 ").repeated(11) + QStringLiteral("end"))},
        {"a long line with one unit past 255",
         TStoredWord::Wide(QString::fromUtf16(u"caf\u00e9 ").repeated(11) + QString::fromUtf16(u"\u0152"))},
        {"8-bit", TStoredWord::Ansi(QByteArray("caf\xe9 \x80"))},
        {"empty 8-bit", TStoredWord::Ansi(QByteArray())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TConcordText text = c.word;
        EXPECT_EQ(text.IsNull(), c.word.IsNull());
        EXPECT_EQ(text.IsUnicode(), c.word.IsUnicode());
        // A null text counts as empty with length 0, and the stored word is asked only when it is
        // not null.
        EXPECT_EQ(text.IsEmpty(), c.word.IsNull() || c.word.IsEmpty());
        EXPECT_EQ(text.Length(), c.word.IsNull() ? 0 : c.word.Length());
        EXPECT_EQ(text.WideText(), c.word.WideText());
        EXPECT_EQ(text.AnsiText(), c.word.AnsiText());
        EXPECT_EQ(text.ToWideString(1252), c.word.ToWideString(1252));
        const TStoredWord back = text.Stored();
        EXPECT_EQ(back.IsNull(), c.word.IsNull());
        EXPECT_EQ(back.IsUnicode(), c.word.IsUnicode());
        EXPECT_EQ(back.WideText(), c.word.WideText());
        EXPECT_EQ(back.AnsiText(), c.word.AnsiText());
        const QString wide = c.word.WideText();
        // One buffer serves all the calls, so each view is turned into a string of its own before
        // the next call may overwrite what it points to.
        TConcordText::TWideScratch scratch;
        for (qsizetype i = 0; i < wide.size(); ++i) {
            EXPECT_EQ(text.At(i), wide.at(i)) << i;
            // Lengths go 1, 4, 7 and so on, and never past the end, so from every start both short
            // and long pieces are tried.
            for (qsizetype n = 1; i + n <= wide.size(); n += 3) {
                EXPECT_EQ(text.WideMid(i, n), wide.mid(i, n)) << i << " " << n;
                EXPECT_EQ(text.WideView(i, n, scratch).toString(), wide.mid(i, n)) << i << " " << n;
            }
        }
        const QByteArray bytes = c.word.AnsiText();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            EXPECT_EQ(text.AnsiMid(i, bytes.size() - i), bytes.mid(i)) << i;

        // Taken before the text is replaced, to show that the two do not change together even if
        // they shared their units until then.
        const TConcordText copy = text;
        EXPECT_TRUE(copy == text);
        text = TStoredWord::Wide(QStringLiteral("something else"));
        EXPECT_EQ(copy.WideText(), c.word.WideText());
        EXPECT_EQ(copy.AnsiText(), c.word.AnsiText());
        EXPECT_EQ(copy == text, false);
    }
    // Texts of equal units but other kinds differ; texts of equal units held
    // apart are equal.
    EXPECT_FALSE(TConcordText::Wide(u"abc") == TConcordText::Ansi("abc"));
    // Both are empty, but null is a kind of its own and not equal to an empty UTF-16 text.
    EXPECT_FALSE(TConcordText() == TConcordText::Wide(u""));
    EXPECT_TRUE(TConcordText::Wide(u"ab\u0100") == TConcordText::Wide(QString::fromUtf16(u"ab\u0100")));
    // Equal in length and held differently, one byte a unit against two, so the comparison must
    // not pair up raw bytes.
    EXPECT_FALSE(TConcordText::Wide(u"ab\u00e9") == TConcordText::Wide(u"ab\u0100"));
}

// A line of a Unicode list whose units all lie below 256, the C1 controls
// among them (which windows-1252 would read as other letters), is shown and
// saved as the very UTF-16 units it was made from.
TEST(ConcordText, LineOfUnitsBelow256SavesItsOwnUnits)
{
    auto list = StandaloneList();
    TConcordEntryRec d = SampleLine();
    // Windows-1252 would turn 0x80 into the euro sign and 0x92 into a quotation mark. A line held
    // in single bytes must therefore widen each byte to the unit of the same number and not decode
    // it.
    const QString text = QString::fromUtf16(u"caf\u00e9 \u0080 \u0092 \u00ff end");
    d.conc_line = TStoredWord::Wide(text);
    auto line = LineOf(list.get(), d);
    EXPECT_EQ(line->LineText(), text);
    const QByteArray saved = SaveLine(*line);
    TBytes texts;
    texts.str(text).str(QStringLiteral("<p>"));
    EXPECT_EQ(saved.mid(224, texts.size()).toHex(' '), texts.bytes.toHex(' '));
    auto back = CreateEntry<TConcordanceEntry>(list.get(), true);
    ASSERT_TRUE(ReadLine(*back, saved));
    EXPECT_EQ(back->LineText(), text);
    // A second saving shows that reading, too, kept the units and did not pass them through a code
    // page.
    EXPECT_EQ(SaveLine(*back).mid(224, texts.size()).toHex(' '), texts.bytes.toHex(' '));
}

// The head's unused bytes read from a saved line are saved again as they
// were, by the line and by a copy of its record; a record whose unused bytes
// are zero writes zeros. The unused bytes are the 32 spare ones and the
// statistics block's two unused words.
TEST(ConcordanceEntry, SpareHeadBytesSurviveReadingAndSaving)
{
    constexpr int SpareOffset = 120;
    // The statistics start at 160, so the sixth word is at 160 + 5 * 4 = 180 and the eleventh at
    // 160 + 10 * 4 = 200.
    constexpr int StatsWordOffsets[] = {180, 200};
    auto withSpareBytes = [](QByteArray head) {
        for (int i = 0; i < TConcordSpareBytes::Size; ++i)
            head[SpareOffset + i] = char(i % 5 == 0 ? 0 : 0xA0 + i);
        return head;
    };
    auto withStatsWord = [&](QByteArray head, int which) {
        // Four different bytes, so a change in their order would show. The size is given with the
        // text so that exactly four are taken.
        head.replace(StatsWordOffsets[which], 4, QByteArray("\x01\x80\xFF\x7F", 4));
        return head;
    };
    const QByteArray plain = SampleHead().bytes;
    // Spare bytes and unused words are filled apart and together, so that keeping the one cannot
    // depend on the presence of the other.
    const QByteArray heads[] = {
        plain,
        withSpareBytes(plain),
        withStatsWord(plain, 0),
        withStatsWord(plain, 1),
        withStatsWord(withStatsWord(withSpareBytes(plain), 0), 1),
    };
    for (const QByteArray &bytes : heads) {
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        TReadStream in(bytes);
        TBinaryReader r(in.device());
        TConcordEntryRec d;
        ASSERT_TRUE(d.LoadHead(r));
        // Copied before the original is cleared in the next line, so the bytes must belong to the
        // copy and must outlive the record they were read into.
        const TConcordEntryRec copy = d;
        d = TConcordEntryRec();
        // The cast gives both pointers the same const type, without which the braced list would
        // not compile.
        for (const TConcordEntryRec *rec : {&copy, static_cast<const TConcordEntryRec *>(&d)}) {
            const QByteArray written = Written([&](QIODevice &s) {
                TBinaryWriter w(s);
                EXPECT_TRUE(rec->SaveHead(w));
            });
            if (rec == &copy)
                EXPECT_EQ(written.toHex(' '), bytes.toHex(' '));
            else {
                EXPECT_EQ(written.mid(SpareOffset, TConcordSpareBytes::Size), QByteArray(TConcordSpareBytes::Size, '\0'));
                for (int offset : StatsWordOffsets)
                    EXPECT_EQ(written.mid(offset, 4), QByteArray(4, '\0')) << offset;
            }
        }
    }
}

// A head with every field at the least and at the greatest value its type
// holds reads and saves again byte for byte, and its statistics answer as
// read.
TEST(ConcordanceEntry, HeadWithEveryFieldAtItsExtremeSavesAsRead)
{
    struct Extremes {
        const char *name;
        int32_t i32;
        uint32_t u32;
        int16_t i16;
        uint8_t u8;
        double f64;
    };
    // The doubles are the lowest and the highest finite values, so no infinity or NaN comes into
    // the byte comparison.
    const Extremes cases[] = {
        {"least", INT32_MIN, 0, INT16_MIN, 0, -1.7976931348623157e308},
        {"greatest", INT32_MAX, UINT32_MAX, INT16_MAX, 0xFF, 1.7976931348623157e308},
    };
    for (const Extremes &c : cases) {
        SCOPED_TRACE(c.name);
        TBytes head;
        // The sentinel keeps its ordinary value, as it marks the layout and is not a field to be
        // stretched.
        head.i32(TConcordEntryRec::CurrentSentinel).u32(c.u32);
        for (int i = 0; i < 5; ++i)
            head.i32(c.i32);
        // Flag bytes get 0 or 1 and not 0xFF, because a flag would not give 0xFF back when saved
        // and the heads are compared byte for byte.
        head.u8(c.u8).u8(c.u8 ? 1 : 0).u8(c.u8).u8(c.u8).i16(c.i16);
        for (int i = 0; i < FixedSortPositions; ++i)
            head.i16(c.i16).i16(c.i16).u8(c.u8).u8(c.u8);
        head.i32(c.i32).i16(c.i16).i16(c.i16).u8(c.u8 ? 1 : 0).u8(c.u8 ? 1 : 0).u8(c.u8 ? 1 : 0).u8(c.u8);
        head.i32(c.i32).i32(c.i32);
        for (int i = 0; i < TConcordSpareBytes::Size; ++i)
            head.u8(c.u8);
        head.f64(c.f64);
        for (int i = 0; i < 15; ++i)
            head.i32(c.i32);
        head.zeros(4);
        ASSERT_EQ(head.size(), TConcordEntryRec::SavedSize);

        TReadStream in(head.bytes);
        TBinaryReader r(in.device());
        TConcordEntryRec d;
        ASSERT_TRUE(d.LoadHead(r));
        EXPECT_EQ(d.extras.words, c.i32);
        EXPECT_EQ(d.extras.unit_numbers[3], c.i32);
        EXPECT_EQ(d.extras.positions_in_units[0], c.i32);
        EXPECT_EQ(d.extras.unit_lengths[3], c.i32);
        const TSearchStatsRec stats = d.SavedStats();
        // The names carry the offset within the statistics: byte 20 is the sixth word and byte 40
        // the eleventh. They must come back in the block though nothing else uses them here.
        EXPECT_EQ(stats.reserved_value20, c.i32);
        EXPECT_EQ(stats.reserved_value40, c.i32);
        const QByteArray written = Written([&](QIODevice &s) {
            TBinaryWriter w(s);
            EXPECT_TRUE(d.SaveHead(w));
        });
        EXPECT_EQ(written.toHex(' '), head.bytes.toHex(' '));
    }
}

// The highlighted spans answer as the std::bitset they were given, for sets
// held in the line's own word (spans 19 to 81) and sets beyond it, and after
// spans are added one by one on either side of that border.
TEST(ConcordanceEntry, HighlightedSpansAnswerAsTheirBitset)
{
    struct Case {
        const char *name;
        std::vector<size_t> given;
        std::vector<size_t> added;
    };
    // Spans 18 and 82 lie one step outside the held range of 19 to 81. The cases that add spans
    // cross the border in both directions, so spans already set must survive a change in how the
    // set is held.
    const Case cases[] = {
        {"none", {}, {}},
        {"the search word", {50}, {}},
        {"both ends held", {19, 81}, {}},
        {"just below the held spans", {18}, {}},
        {"just above the held spans", {82}, {}},
        {"first and last spans", {0, 103}, {}},
        {"held, then one beyond", {49, 51}, {101}},
        {"none, then held ones", {}, {19, 50, 81}},
        {"beyond, then held", {2}, {60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::bitset<HighlightSpans> want;
        for (size_t span : c.given)
            want.set(span);
        THighlightSpans spans;
        // No case contains 77, so an assignment that merged the sets and did not replace the old
        // one would show in the count.
        spans.set(77);  // replaced by the assignment
        spans = want;
        // The same span goes into the bitset and the spans, which keeps the bitset a true model of
        // what is expected.
        for (size_t span : c.added) {
            want.set(span);
            spans.set(span);
        }
        const THighlightSpans copy = spans;
        for (const THighlightSpans *held : {static_cast<const THighlightSpans *>(&spans), &copy}) {
            EXPECT_EQ(held->count(), want.count());
            for (size_t span = 0; span < HighlightSpans; ++span)
                EXPECT_EQ(held->test(span), want.test(span)) << span;
        }
    }
    THighlightSpans spans;
    // The last valid span is one below HighlightSpans, so this is the first that must be refused,
    // with the same exception as std::bitset throws.
    EXPECT_THROW(spans.test(HighlightSpans), std::out_of_range);
    EXPECT_THROW(spans.set(HighlightSpans), std::out_of_range);
}

namespace {

// Counts its own destructions, to see when a shared list goes.
struct TSharedListProbe {
    // Only the counter's address is kept, so the counter must outlive every probe made with it.
    explicit TSharedListProbe(int *aGone) : gone(aGone) {}
    ~TSharedListProbe() { ++*gone; }
    int *gone;
    int value = 0;
};

}  // namespace

// A list made for a line lives while any copy holds it; one handed in as a
// std::shared_ptr stays shared with its other holders; handles compare by
// the list they name.
TEST(ConcordanceEntry, SharedLineListsLiveWhileHeldAndStayShared)
{
    int gone = 0;
    {
        TSharedLineList<TSharedListProbe> made = TSharedLineList<TSharedListProbe>::Make(&gone);
        TSharedLineList<TSharedListProbe> copy = made;
        made->value = 5;
        EXPECT_EQ(copy->value, 5);
        EXPECT_TRUE(copy == made);
        // Lets go of one handle only; the copy still holds the list, so the count of destroyed
        // lists stays 0.
        made.reset();
        EXPECT_FALSE(made);
        EXPECT_TRUE(made == nullptr);
        EXPECT_EQ(gone, 0);
        TSharedLineList<TSharedListProbe> moved = std::move(copy);
        // The move leaves the source null and adds no holder, so the list goes when moved does.
        EXPECT_TRUE(copy == nullptr);
        EXPECT_EQ(moved->value, 5);
    }
    // Three handles have named this list, and it was destroyed exactly once.
    EXPECT_EQ(gone, 1);

    auto outside = std::make_shared<TSharedListProbe>(&gone);
    {
        // Joins the ownership of the std::shared_ptr and makes no copy of the list, so values
        // written through either are seen by the other.
        TSharedLineList<TSharedListProbe> held = outside;
        TSharedLineList<TSharedListProbe> other = TSharedLineList<TSharedListProbe>::Make(&gone);
        EXPECT_EQ(held.get(), outside.get());
        EXPECT_FALSE(held == other);
        outside->value = 9;
        EXPECT_EQ(held->value, 9);
        held->value = 11;
        EXPECT_EQ(outside->value, 11);
        // Other was the sole holder of its list, so taking over the new one destroys the old at
        // once and the count goes from 1 to 2.
        other = held;
        EXPECT_EQ(gone, 2);  // the list other made went
        EXPECT_TRUE(other == held);
    }
    EXPECT_EQ(gone, 2);
    // Both handles gave back their share when the block ended, so nothing but outside keeps the
    // list, and resetting it brings the count to 3.
    EXPECT_EQ(outside.use_count(), 1);
    outside.reset();
    EXPECT_EQ(gone, 3);
}
