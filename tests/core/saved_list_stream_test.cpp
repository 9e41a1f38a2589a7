// The saved form of a results list: its head, sort settings, entries with
// their private data and joins, the older forms it still reads, and broken
// input.
#include "saved_list_stream_fixture.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace savedlist;

namespace {

// Saves the list's current headings alone, both to build hand-made heads and to find, by its size,
// where the parts after it start.
QByteArray HeadingBlock(TMVBaseDataClass &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    list.GridHeadings().SaveToStream(buffer);
    return bytes;
}

// The head of a list block written by hand: no formulas, the headings of
// `model`, the stored-list information and, from version 10, the marker.
QByteArray Head(TMVBaseDataClass &model, int32_t version, uint8_t canSaveDeleted, int32_t entries)
{
    TBytes b;
    b.i32(0).add(HeadingBlock(model));
    // Version, an int32, four single bytes, the entry count and another int32 make 20 bytes, with
    // the entry count at offset 12. Three strings with a length byte each follow, here empty and
    // so one byte apiece.
    b.i32(version).i32(0).u8(canSaveDeleted).u8(0).u8(0).u8(0).i32(entries).i32(0);
    b.shortStr("").shortStr("").shortStr("");
    // The value must be there from version 10 on, or the reader would take the sort bytes that
    // follow for it.
    if (version > 9)
        b.i32(6789);
    return b.bytes;
}

QByteArray SortBlock(uint8_t knowsAlphabeticalOrder)
{
    QByteArray sort(104, '\0');
    sort[17] = char(knowsAlphabeticalOrder);
    return sort;
}

QByteArray EntryRecord(const QString &word, int32_t freq) { return TBytes().str(word).i32(freq).bytes; }

// A list of a given version with the entries' bytes after its head.
QByteArray ListBytes(TMVBaseDataClass &model, int32_t version, uint8_t canSaveDeleted, int32_t entries,
                     const QByteArray &entryBytes, uint8_t knows = 1)
{
    // Two bytes, 1 and 0, stand between the sort block and the entries. The entry count goes into
    // the head as given and is not compared with entryBytes, which lets a test make the two
    // disagree.
    return TBytes()
        .add(Head(model, version, canSaveDeleted, entries))
        .add(SortBlock(knows))
        .u8(1)
        .u8(0)
        .add(entryBytes)
        .bytes;
}

}  // namespace

// Compares the saved form byte by byte with one composed by hand, so inserting or moving a field
// shows here, then reads it back.
TEST(SavedList, EmptyListIsItsHeadSortSettingsAndUnicodeByte)
{
    TWordList list;
    bool ok = false;
    const QByteArray saved = Saved(list, &ok);
    ASSERT_TRUE(ok);

    const QByteArray headings = HeadingBlock(list);
    TBytes expected;
    expected.i32(0).add(headings);
    expected.i32(21).i32(0).u8(1).u8(0).u8(0).u8(0).i32(0).i32(0);
    expected.shortStr("").shortStr("").shortStr("").i32(6789);
    QByteArray sort(104, '\0');
    sort[17] = 1;  // knows whether alphabetical ascending
    sort[18] = 1;  // main sort alphabetical
    sort[96] = 1;  // level 0 ascending
    expected.add(sort).u8(1).u8(0);
    EXPECT_EQ(saved.toHex(' '), expected.bytes.toHex(' '));

    TWordList back;
    EXPECT_TRUE(ReadInto(back, saved));
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.GetVersionNumber(), 21);
    EXPECT_EQ(back.StoredListInfo.data.can_save_deleted, 1);
    EXPECT_FALSE(back.Modified());
}

TEST(SavedList, CompareRoutineBytesAreZeroAndKeptOnReading)
{
    TWordList list;
    list.SortSettings.ThreeWaysortItemIndexes = {3, -1, 7};
    list.SortSettings.VersionNumber = 2;
    list.SortSettings.FurtherDetails[1] = {1, 1, 0, 9, 123456};
    list.SortSettings.ascending_orders = {1, 0, 1};
    list.SortSettings.SortLevelsAvailable = 2;
    list.SortSettings.SortIsPrivate = {0, 1, 0};
    const QByteArray saved = Saved(list);
    // With no entries the file ends in the sort block and two further bytes, so the block starts
    // 106 bytes before the end.
    const QByteArray sort = saved.mid(saved.size() - 2 - 104, 104);
    // Offsets 20 to 47 and 72 to 95 are the compare-routine bytes of the test's name; they stay
    // zero although the list has a routine set.
    EXPECT_EQ(sort.mid(20, 28), QByteArray(28, '\0'));
    EXPECT_EQ(sort.mid(72, 24), QByteArray(24, '\0'));
    EXPECT_EQ(sort.at(103), 0);
    EXPECT_EQ(sort.mid(48, 8).toHex(' '), QByteArray("00 00 00 00 00 00 00 00"));
    // Each FurtherDetails element takes 8 bytes from offset 48, so element 1 starts at 56: four
    // single bytes, then 123456 = 0x0001E240 with its low byte first.
    EXPECT_EQ(sort.mid(56, 8).toHex(' '), QByteArray("01 01 00 09 40 e2 01 00"));

    TWordList back;
    // Taken before reading, since the zero bytes in the file must not replace the routine that the
    // list's constructor installed.
    const auto routine = back.SortSettings.mainsorts[0];
    ASSERT_TRUE(ReadInto(back, saved));
    EXPECT_TRUE(back.SortSettings.mainsorts[0].SameRoutine(routine));
    EXPECT_EQ(back.SortSettings.ThreeWaysortItemIndexes, (std::array<int32_t, 3>{3, -1, 7}));
    EXPECT_EQ(back.SortSettings.FurtherDetails[1].spare, 123456);
    EXPECT_EQ(back.SortSettings.SortIsPrivate[1], 1);
    EXPECT_EQ(back.SortSettings.SortLevelsAvailable, 2);
}

TEST(SavedList, EntryWithoutPrivateDataOrJoinsTakesTwoZeroBytes)
{
    TWordList list;
    list.AddWord(QStringLiteral("cat"), 4);
    const QByteArray saved = Saved(list);
    // The two zeros are the private-data flag and the join flag, each saying that nothing follows.
    const QByteArray tail = EntryRecord(QStringLiteral("cat"), 4) + QByteArray(2, '\0');
    EXPECT_TRUE(saved.endsWith(tail));
    // The empty list is made on the heap because Saved takes a reference that cannot bind to a
    // temporary.
    EXPECT_EQ(saved.size(), Saved(*std::make_unique<TWordList>()).size() + tail.size());
}

TEST(SavedList, PrivateDataIsFontsDeletedMarkerVersionDetailsAnnotations)
{
    TWordList list;
    const int i = list.AddWord(QStringLiteral("cat"), 4);
    list.SetEntryDeleted(i, true);
    list.SetACategoryAndColour(i, {7, 0x00FF00, QStringLiteral("pet")});
    const QByteArray saved = Saved(list);

    TBytes details;
    // These 28 bytes are the version 4 again, four mark bytes with the third set for deleted, two
    // int32 and 12 zero bytes.
    details.i32(4).u8(0).u8(0).u8(1).u8(0).i32(0).i32(0).zeros(12);
    TBytes expected;
    expected.add(EntryRecord(QStringLiteral("cat"), 4)).u8(1);
    // In order: no extra fonts, the separate deleted byte, the marker 254, the private version,
    // the details. The deleted state is thus written twice.
    expected.i32(0).u8(1).u16(254).i32(4).add(details.bytes);
    // One annotation with its column 7, colour and text; the zero after it is the join flag.
    expected.i32(1).i32(7).i32(0x00FF00).str(QStringLiteral("pet"));
    expected.u8(0);
    EXPECT_TRUE(saved.endsWith(expected.bytes)) << saved.right(expected.bytes.size()).toHex(' ').toStdString();
}

TEST(SavedList, MarksAnnotationsJoinsSortsHeadingsAndFormulasReadBackEqual)
{
    TWordList list;
    list.GridHeadings().LoadStandardSet(0);
    ASSERT_TRUE(list.NewParseStringAdded(QStringLiteral("2+3")));
    for (const char *w : {"ant", "bee", "cat", "dog", "eel"})
        list.AddWord(QString::fromLatin1(w), 10);
    // The two names test the 8-bit form: U+00E9 survives, while U+0100 has no place in it and
    // comes back as a question mark.
    list.StoredListInfo.data.info_derives_from_filename = QStringLiteral("texts/caf\u00e9.txt");
    list.StoredListInfo.data.stoplist_filename = QStringLiteral("stop\u0100.lst");
    list.StoredListInfo.data.lifetimezaps = 3;
    list.SetEntryDeleted(0, true);
    list.SetEntryMatched(1, true);
    list.SetMarcacao(2, 2);
    list.SetACategoryAndColour(2, {7, 0x0000FF, QStringLiteral("noun")});
    // Entry 4 goes under entry 3 yet stays in the list, so the count is still 5 and the entry is
    // marked as joined elsewhere.
    ASSERT_TRUE(list.Join(3, 4, false));
    list.SortSettings.ThreeWaysortItemIndexes = {2, 1, 0};

    bool ok = false;
    const QByteArray saved = Saved(list, &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(list.Modified());

    TWordList back;
    ASSERT_TRUE(ReadInto(back, saved));
    ASSERT_EQ(back.Words(), list.Words());
    EXPECT_TRUE(back.EntryDeleted(0));
    EXPECT_TRUE(back.EntryMatched(1));
    EXPECT_EQ(back.GetMarcacao(2), 2);
    // Counts marked entries, not mark values: entry 2 has mark 2, the count is 1.
    EXPECT_EQ(back.MarcacoesExistentes, 1);
    EXPECT_EQ(back.GetACategoryAndColour(2, 7), (TStringColumnAndColourRec{7, 0x0000FF, QStringLiteral("noun")}));
    ASSERT_EQ(back.JoinedCount(3), 1);
    EXPECT_EQ(static_cast<TWordEntry *>(back.GetJoinList(3)->first().get())->word, QStringLiteral("eel"));
    EXPECT_EQ(back.SortSettings.ThreeWaysortItemIndexes, list.SortSettings.ThreeWaysortItemIndexes);
    EXPECT_EQ(back.AllCurrentHeadings(), list.AllCurrentHeadings());
    ASSERT_EQ(back.ParseFormulaHandler().Count(), 1);
    // The formula is evaluated, not just counted: 2+3 gives 5 without using any column.
    EXPECT_EQ(back.GetParsedValue(0, 0, 1), 5.0);
    EXPECT_EQ(back.StoredListInfo.data.info_derives_from_filename, QStringLiteral("texts/caf\u00e9.txt"));
    EXPECT_EQ(back.StoredListInfo.data.stoplist_filename, QStringLiteral("stop?.lst")) << "8-bit names";
    EXPECT_EQ(back.StoredListInfo.data.lifetimezaps, 3);
    EXPECT_TRUE(back.JoinedElsewhere(4));
    EXPECT_EQ(back.StoredListInfo.data.entries, 5);
}

TEST(SavedList, JoinsWithoutPrivateDataWriteFlagZeroThenJoinFlag)
{
    TWordList list;
    list.AddWord(QStringLiteral("a"));
    list.AddWord(QStringLiteral("b"));
    ASSERT_TRUE(list.Join(0, 1, false));
    // Joining created the private object; an entry with joins but none
    // arrives only from hand-made bytes.
    TWordList model;
    // A private flag of 0, a join flag of 1, then a count of 2 and that many plain records. The
    // joined records have no flag bytes of their own.
    const QByteArray entries = TBytes()
                                   .add(EntryRecord(QStringLiteral("a"), 1))
                                   .u8(0)
                                   .u8(1)
                                   .i32(2)
                                   .add(EntryRecord(QStringLiteral("b"), 2))
                                   .add(EntryRecord(QStringLiteral("c"), 3))
                                   .bytes;
    TWordList back;
    ASSERT_TRUE(ReadInto(back, ListBytes(model, 21, 1, 1, entries)));
    ASSERT_EQ(back.Count(), 1);
    // The reader has to create the private object for the joins, though the entry's flag said
    // there was none.
    EXPECT_TRUE(back.E(0)->PrivateObjExists());
    EXPECT_EQ(back.JoinedCount(0), 2);
}

TEST(SavedList, FailedEntryStopsSavingAndRewritesTheCountToTheEntriesAttempted)
{
    TWordList list;
    for (const char *w : {"a", "b", "c", "d"})
        list.AddWord(QString::fromLatin1(w));
    list.E(2)->failSaving = true;
    bool ok = true;
    const QByteArray saved = Saved(list, &ok);
    EXPECT_FALSE(ok);
    // Entries a, b and the failed c count as attempted: 3, not the 2 complete records.
    EXPECT_EQ(list.StoredListInfo.data.entries, 3);
    // The formula count takes the first 4 bytes and the headings follow; the entry count lies 12
    // bytes into the information block after them.
    const qsizetype infoAt = 4 + HeadingBlock(list).size();
    int32_t stored = 0;
    memcpy(&stored, saved.constData() + infoAt + 12, 4);
    EXPECT_EQ(stored, 3);
}

// --- older forms -----------------------------------------------------------

TEST(SavedListOlderForms, PrivateDataInEveryForm)
{
    TWordList model;
    model.GridHeadings().LoadStandardSet(0);
    // The expected column for texts of the older forms, which carry no column number; the
    // assertion ensures that it differs from column 0.
    const int32_t lastColumn = model.GridHeadings().Count() - 1;
    ASSERT_GT(lastColumn, 0);
    struct Case {
        const char *name;
        QByteArray privateBytes;
        TStringColumnAndColourRec annotation;
        bool matched;
        bool joinedElsewhere;
    };
    TBytes v2details;  // version 2: the version and the four mark bytes
    v2details.i32(2).u8(0).u8(0).u8(0).u8(1);
    // The uint16 after the deleted byte tells the forms apart: 254 means a version number follows,
    // while another value, here 65, is itself the category letter.
    const Case cases[] = {
        {"category letter A, then the matched byte", TBytes().i32(0).u8(0).u16(65).u8(1).bytes,
         {lastColumn, 0, QStringLiteral("A")}, true, false},
        {"version 1: joined byte, a string, the matched byte",
         TBytes().i32(0).u8(0).u16(254).i32(1).u8(1).str(QStringLiteral("old")).u8(1).bytes,
         {lastColumn, 0, QStringLiteral("old")}, true, true},
        {"version 2: eight detail bytes, a string, no matched byte",
         TBytes().i32(0).u8(0).u16(254).i32(2).add(v2details.bytes).str(QStringLiteral("two")).bytes,
         {lastColumn, 0, QStringLiteral("two")}, false, false},
        {"version 3: 28 detail bytes and a string",
         TBytes().i32(0).u8(0).u16(254).i32(3).i32(3).u8(0).u8(1).u8(0).u8(0).i32(0x123456).i32(0).zeros(12)
             .str(QStringLiteral("three")).bytes,
         {lastColumn, 0x123456, QStringLiteral("three")}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Entry x follows directly, so reading a byte too many or too few of w's private data
        // makes x come out wrong.
        const QByteArray entries =
            TBytes().add(EntryRecord(QStringLiteral("w"), 1)).u8(1).add(c.privateBytes).u8(0).add(EntryRecord(QStringLiteral("x"), 2)).u8(0).u8(0).bytes;
        TWordList back;
        ASSERT_TRUE(ReadInto(back, ListBytes(model, 21, 1, 2, entries)));
        ASSERT_EQ(back.Count(), 2) << "the next entry starts where the private data ended";
        EXPECT_EQ(back.E(1)->word, QStringLiteral("x"));
        const TPrivateObj &p = *back.E(0)->privateobj;
        ASSERT_EQ(p.annotations.Count(), 1);
        EXPECT_EQ(p.annotations.Items(0), c.annotation);
        EXPECT_EQ(p.Matched(), c.matched);
        EXPECT_EQ(p.JoinedElsewhere(), c.joinedElsewhere);
    }
}

TEST(SavedListOlderForms, VersionTwoMarkingCountsAndTheSeparateDeletedByteWins)
{
    TWordList model;
    TBytes details;
    details.i32(4).u8(0).u8(0).u8(1).u8(1).i32(0).i32(0).zeros(12);  // deleted and marked inside
    const QByteArray entries = TBytes()
                                   .add(EntryRecord(QStringLiteral("w"), 1))
                                   .u8(1)
                                   .i32(0)
                                   .u8(0)  // the separate deleted byte: not deleted
                                   .u16(254)
                                   .i32(4)
                                   .add(details.bytes)
                                   .i32(0)
                                   .u8(0)
                                   .bytes;
    TWordList back;
    ASSERT_TRUE(ReadInto(back, ListBytes(model, 21, 1, 1, entries)));
    // The mark inside the details does count; only the deleted state is overruled by the separate
    // byte.
    EXPECT_FALSE(back.EntryDeleted(0));
    EXPECT_EQ(back.GetMarcacao(0), 1);
    EXPECT_EQ(back.MarcacoesExistentes, 1);
}

TEST(SavedListOlderForms, WithoutTheDeletedByteFlagTheBlockHasNone)
{
    TWordList model;
    // The font count is followed at once by 254. If the reader expected a deleted byte here, it
    // would take the low byte of 254 for it and lose its place.
    const QByteArray entries =
        TBytes().add(EntryRecord(QStringLiteral("w"), 1)).u8(1).i32(0).u16(254).i32(4).zeros(28).i32(0).u8(0).bytes;
    TWordList back;
    ASSERT_TRUE(ReadInto(back, ListBytes(model, 21, 0, 1, entries)));
    EXPECT_EQ(back.Count(), 1);
}

TEST(SavedListOlderForms, VersionFiveHasNoMarker)
{
    TWordList model;
    // Head leaves the marker out for version 5, so the sort block follows the three empty names
    // directly.
    const QByteArray bytes = ListBytes(model, 5, 1, 1, EntryRecord(QStringLiteral("w"), 1) + QByteArray(2, '\0'));
    TWordList back;
    ASSERT_TRUE(ReadInto(back, bytes));
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetVersionNumber(), 5);
}

TEST(SavedListOlderForms, ListsNotKnowingTheirOrderAreSortedUnlessDatabaseOrStatistics)
{
    // Kind 0 is sorted on reading, while kinds 2 and 19 keep the order of the file.
    for (list_type kind : {list_type(0), list_type(2), list_type(19)}) {
        SCOPED_TRACE(int(kind));
        TWordList model(kind);
        QByteArray entries;
        for (const char *w : {"pear", "apple", "fig"})
            entries += EntryRecord(QString::fromLatin1(w), 1) + QByteArray(2, '\0');
        TWordList back(kind);
        // The last argument clears the byte saying that the order is known, which is what asks for
        // a sort.
        ASSERT_TRUE(ReadInto(back, ListBytes(model, 21, 1, 3, entries, 0)));
        const QStringList expected = kind == 0 ? QStringList{"apple", "fig", "pear"} : QStringList{"pear", "apple", "fig"};
        EXPECT_EQ(back.Words(), expected);
    }
}

// --- broken input ----------------------------------------------------------

TEST(SavedListBadInput, WrongMarkerFailsBeforeAnyEntry)
{
    TWordList list;
    list.AddWord(QStringLiteral("a"));
    QByteArray saved = Saved(list);
    // 6789 is 0x1A85, stored as 85 1a 00 00. Changing its low byte to 0x11 gives another number,
    // so the read stops before the entry.
    const qsizetype markerAt = saved.indexOf(QByteArray::fromHex("851a0000"));
    ASSERT_GT(markerAt, 0);
    saved[markerAt] = 0x11;
    TWordList back;
    EXPECT_FALSE(ReadInto(back, saved));
    EXPECT_EQ(back.Count(), 0);
    EXPECT_FALSE(back.Modified());
}

TEST(SavedListBadInput, CountsOutOfRangeFailKeepingTheEntriesReadSoFar)
{
    TWordList model;
    // A complete record with both flags zero, put first so that a later failure has something to
    // keep.
    const QByteArray good = EntryRecord(QStringLiteral("a"), 1) + QByteArray(2, '\0');
    struct Case {
        const char *name;
        int32_t entries;
        QByteArray entryBytes;
        int kept;
    };
    // A negative count keeps 0 entries although a good record follows; the largest count reads
    // both records and then fails at the end of the data. An entry whose word is sound but whose
    // private data or joins are not is dropped as a whole.
    const Case cases[] = {
        {"negative entries", -1, good, 0},
        {"most negative entries", std::numeric_limits<int32_t>::min(), good, 0},
        {"more entries than bytes", std::numeric_limits<int32_t>::max(), good + good, 2},
        {"negative joined count", 2, good + EntryRecord(QStringLiteral("b"), 1) + TBytes().u8(0).u8(1).i32(-5).bytes, 1},
        {"joined count beyond the file", 2, good + EntryRecord(QStringLiteral("b"), 1) + TBytes().u8(0).u8(1).i32(1 << 30).bytes, 1},
        {"annotation count beyond the file", 2,
         good + EntryRecord(QStringLiteral("b"), 1) + TBytes().u8(1).i32(0).u8(0).u16(254).i32(4).zeros(28).i32(1 << 29).bytes, 1},
        {"extra-font count negative", 2, good + EntryRecord(QStringLiteral("b"), 1) + TBytes().u8(1).i32(-1).bytes, 1},
        {"private version negative", 2,
         good + EntryRecord(QStringLiteral("b"), 1) + TBytes().u8(1).i32(0).u8(0).u16(254).i32(-7).bytes, 1},
        {"word length beyond the file", 2, good + TBytes().i32(1 << 30).bytes, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWordList back;
        EXPECT_FALSE(ReadInto(back, ListBytes(model, 21, 1, c.entries, c.entryBytes)));
        EXPECT_EQ(back.Count(), c.kept);
    }
}

TEST(SavedListBadInput, BrokenHeadBlocksFailTheRead)
{
    TWordList list;
    list.AddWord(QStringLiteral("a"));
    const QByteArray saved = Saved(list);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const qsizetype infoAt = 4 + HeadingBlock(list).size();
    // The first case replaces only the 4-byte formula count. The others cut the file: infoAt + 10
    // ends inside the fixed part, infoAt + 21 keeps that part and just the first name's length
    // byte.
    const Case cases[] = {
        {"negative formula count", TBytes().i32(-3).bytes + saved.mid(4)},
        {"heading block cut", saved.left(20)},
        {"information cut inside its 20 bytes", saved.left(infoAt + 10)},
        {"information names cut", saved.left(infoAt + 21)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWordList back;
        EXPECT_FALSE(ReadInto(back, c.bytes));
        // None of these heads reaches the entries, so the list must stay empty.
        EXPECT_EQ(back.Count(), 0);
    }
}
