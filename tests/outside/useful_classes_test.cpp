/*
 * Pins down the stored form of strings and typed lists, and what happens when stored counts are
 * wrong. Most tests write into a Bytes buffer, compare the raw bytes with hex, rewind and read
 * into a fresh object. Reads go either straight from the buffer or through a TBinaryReader, which
 * lets several values be taken in sequence from one stream. Failed reads differ by kind: a string
 * comes back empty, while a list keeps its old items. The last test covers the comparison
 * functions, which need no stream.
 */
#include "outside/useful_classes.h"
#include "testsupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// A buffer to write into and read back from.
struct Bytes {
    // Must stay declared before buffer, whose initializer takes this member's address; members are
    // initialized in declaration order.
    QByteArray data;
    QBuffer buffer{&data};
    Bytes() { buffer.open(QIODevice::ReadWrite); }
    // Opens at position 0, so bytes supplied this way can be read without rewind(). After writing
    // through the other constructor, rewind() has to come first.
    explicit Bytes(const QByteArray &initial) : data(initial) { buffer.open(QIODevice::ReadOnly); }
    void rewind() { buffer.seek(0); }
};

// The lengths matter as much as the characters: 0, 255, and 70000, which is too large for a 16-bit
// count.
const QString kSamples[] = {
    QString(),
    QStringLiteral("plain ASCII"),
    QStringLiteral("acentua\u00e7\u00e3o \u00e9t\u00e9 \u00fc"),
    QStringLiteral("\U0001F600 and \U00020000"),  // surrogate pairs
    QString(255, QChar(u'x')),
    QString(70000, QChar(u'\u4e00')),
};

}  // namespace

TEST(StoredString, BytesAreCountThenUnits)
{
    Bytes b;
    ASSERT_TRUE(WriteAString(b.buffer, QStringLiteral("A\u00e9\U0001F600")));
    // The count is in UTF-16 units, not characters: the emoji is the pair D83D DE00, so three
    // characters give 4. Each unit is stored low byte first.
    EXPECT_EQ(b.data, hexBytes("04000000 4100 e900 3dd8 00de"));
    Bytes empty;
    ASSERT_TRUE(WriteAString(empty.buffer, QString()));
    EXPECT_EQ(empty.data, hexBytes("00000000"));
}

TEST(StoredString, ReadGivesBackWhatWasWritten)
{
    Bytes b;
    for (const QString &s : kSamples)
        ASSERT_TRUE(WriteAString(b.buffer, s));
    b.rewind();
    // One reader serves all the samples, so each read must stop exactly where its string ends. A
    // wrong length would spoil the next string or leave left() above zero.
    TBinaryReader r(b.buffer);
    for (const QString &s : kSamples) {
        // Starting from a non-empty value shows that reading the empty sample really overwrites
        // the target.
        QString got = QStringLiteral("junk");
        ASSERT_TRUE(ReadAString(r, got));
        EXPECT_EQ(got, s);
    }
    EXPECT_EQ(r.left(), 0);
}

TEST(StoredString, BadCountsFailCleanly)
{
    const char *cases[] = {
        "ffffffff 4100",           // negative
        "ffffff7f 4100",           // 2^31-1 units, far more than is left
        "03000000 4100 4200",      // one unit short
        "0200",                    // the count itself cut off
    };
    for (const char *hex : cases) {
        Bytes b(hexBytes(hex));
        TBinaryReader r(b.buffer);
        QString got = QStringLiteral("junk");
        EXPECT_FALSE(ReadAString(r, got)) << hex;
        // The target is cleared on failure, so the earlier "junk" must not survive, and the reader
        // itself stays marked as failed.
        EXPECT_TRUE(got.isEmpty()) << hex;
        EXPECT_FALSE(r.ok()) << hex;
    }
}

TEST(TypedLists, LongintListBytesAndRoundTrip)
{
    TMVLongintList list;
    list.Add(1);
    list.Add(-1);
    list.Add(0x12345678);
    Bytes b;
    ASSERT_TRUE(list.SaveToStream(b.buffer));
    EXPECT_EQ(b.data, hexBytes("03000000 01000000 ffffffff 78563412"));
    b.rewind();
    TMVLongintList back;
    back.Add(99);  // replaced by what is read
    ASSERT_TRUE(back.ReadFromStream(b.buffer));
    EXPECT_EQ(back.Values(), (QList<int32_t>{1, -1, 0x12345678}));
}

TEST(TypedLists, EmptyListsRoundTrip)
{
    Bytes b;
    ASSERT_TRUE(TIntegerList().SaveToStream(b.buffer));
    ASSERT_TRUE(TCardinalAndFreqList().SaveToStream(b.buffer));
    ASSERT_TRUE(TStringColumnAndColourList().SaveToStream(b.buffer));
    ASSERT_TRUE(TMySaveStringList().SaveToStream(b.buffer));
    EXPECT_EQ(b.data, hexBytes("00000000 00000000 00000000 00000000"));
    b.rewind();
    // The four lists share this reader, and each must consume just its own 4-byte zero count for
    // the next to start in the right place.
    TBinaryReader r(b.buffer);
    TIntegerList a;
    TCardinalAndFreqList c;
    TStringColumnAndColourList d;
    TMySaveStringList e;
    EXPECT_TRUE(a.ReadFromStream(r) && c.ReadFromStream(r) && d.ReadFromStream(r) && e.ReadFromStream(r));
    EXPECT_EQ(a.Count() + c.Count() + d.Count() + int(e.size()), 0);
}

TEST(TypedLists, CardinalListKeepsTheTopBit)
{
    TCardinalList list;
    // Both values have bit 31 set and would turn negative if they passed through a signed 32-bit
    // type and were compared as such.
    list.Add(0xFFFFFFFFu);
    list.Add(0x80000000u);
    Bytes b;
    ASSERT_TRUE(list.SaveToStream(b.buffer));
    b.rewind();
    TCardinalList back;
    ASSERT_TRUE(back.ReadFromStream(b.buffer));
    EXPECT_EQ(back.Values(), (QList<uint32_t>{0xFFFFFFFFu, 0x80000000u}));
}

TEST(TypedLists, SortIndexAndBounds)
{
    TMVLongintList list;
    for (int v : {5, -2, 9, -2, 0})
        list.Add(v);
    list.Sort();
    EXPECT_EQ(list.Values(), (QList<int32_t>{-2, -2, 0, 5, 9}));
    EXPECT_EQ(list.IndexOf(5), 3);
    EXPECT_EQ(list.IndexOf(7), -1);
    EXPECT_EQ(list[4], 9);
    EXPECT_THROW(list.Items(5), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    // Insert accepts positions from 0 to Count(). With five items, 6 throws, while 5 below
    // appends.
    EXPECT_THROW(list.Insert(6, 1), EListError);
    list.Insert(5, 10);
    EXPECT_EQ(list.Items(5), 10);
}

TEST(TypedLists, BadCountsLeaveTheListAsItWas)
{
    const char *cases[] = {
        "ffffffff",                    // negative
        "ffffff7f 01000000",           // far more than is left
        "02000000 01000000 0200",      // the second item cut off
    };
    // In the last case the first item is complete and only the second is cut, so 42 surviving
    // shows that items read before the failure don't leak into the list.
    for (const char *hex : cases) {
        Bytes b(hexBytes(hex));
        TMVLongintList list;
        list.Add(42);
        EXPECT_FALSE(list.ReadFromStream(b.buffer)) << hex;
        EXPECT_EQ(list.Values(), (QList<int32_t>{42})) << hex;
    }
}

TEST(TypedLists, CardinalAndFreqCountsEachNumberOnce)
{
    // Entries keep the order of first appearance: 7 is added three times, 3 twice and 0xF0000001
    // once, giving indexes 0, 1 and 2. The saved form is the count, then a number and its
    // frequency for each entry.
    TCardinalAndFreqList list;
    for (uint32_t n : {7u, 3u, 7u, 0xF0000001u, 7u, 3u})
        list.AddOne(n);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Number(0), 7u);
    EXPECT_EQ(list.Freq(0), 3);
    EXPECT_EQ(list.Freq(list.IndexOf(3)), 2);
    EXPECT_EQ(list.Freq(list.IndexOf(0xF0000001u)), 1);

    Bytes b;
    ASSERT_TRUE(list.SaveToStream(b.buffer));
    EXPECT_EQ(b.data, hexBytes("03000000 07000000 03000000 03000000 02000000 010000f0 01000000"));

    // The limit itself is kept: 3 has frequency 2 and stays, while 0xF0000001 with 1 goes. Adding
    // 3 again must find the surviving entry at index 1 and raise it to 3.
    list.RemoveBelowFreq(2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(0xF0000001u), -1);
    EXPECT_EQ(list.IndexOf(3), 1);
    list.AddOne(3);
    EXPECT_EQ(list.Freq(1), 3);

    // The buffer was filled before the removal, so reading it gives three entries again, and index
    // 3 is the first one out of range.
    b.rewind();
    TCardinalAndFreqList back;
    ASSERT_TRUE(back.ReadFromStream(b.buffer));
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Freq(back.IndexOf(7)), 3);
    EXPECT_THROW(back.Freq(3), EListError);
}

TEST(TypedLists, ColumnAndColourListBytesAndRoundTrip)
{
    TStringColumnAndColourList list;
    list.Add(2, 0x00FF00, QStringLiteral("ok"));
    list.Add(5, 0, QStringLiteral("\U0001F600"));
    Bytes b;
    ASSERT_TRUE(list.SaveToStream(b.buffer));
    // Each item is column, colour, text count and text units. The colour 0x00FF00 takes four
    // bytes, low byte first, hence 00ff0000.
    EXPECT_EQ(b.data, hexBytes("02000000 02000000 00ff0000 02000000 6f006b00"
                               " 05000000 00000000 02000000 3dd800de"));
    b.rewind();
    TStringColumnAndColourList back;
    // A successful read replaces the contents, so column 9 must no longer be found afterwards.
    back.Add(9, 9, QStringLiteral("old"));
    ASSERT_TRUE(back.ReadFromStream(b.buffer));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0), (TStringColumnAndColourRec{2, 0x00FF00, QStringLiteral("ok")}));
    EXPECT_EQ(back.Items(1), (TStringColumnAndColourRec{5, 0, QStringLiteral("\U0001F600")}));
    EXPECT_EQ(back.IndexOfColumn(5), 1);
    EXPECT_EQ(back.IndexOfColumn(9), -1);
}

TEST(TypedLists, ColumnAndColourListRefusesABadText)
{
    // One item whose text claims 100 units with 2 bytes left.
    Bytes b(hexBytes("01000000 01000000 00000000 64000000 4100"));
    TStringColumnAndColourList list;
    list.Add(1, 1, QStringLiteral("kept"));
    EXPECT_FALSE(list.ReadFromStream(b.buffer));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).text, QStringLiteral("kept"));
}

TEST(TypedLists, SaveStringListRoundTripAndBadCount)
{
    TMySaveStringList list;
    for (const QString &s : kSamples)
        list << s;
    Bytes b;
    ASSERT_TRUE(list.SaveToStream(b.buffer));
    b.rewind();
    TMySaveStringList back;
    ASSERT_TRUE(back.ReadFromStream(b.buffer));
    EXPECT_EQ(QStringList(back), QStringList(list));

    // 1000 strings announced, room for one.
    Bytes bad(hexBytes("e8030000 00000000"));
    // Even empty strings need 4 bytes each for their counts, so 1000 of them can't fit in the 4
    // bytes left. The one that does fit must not replace "a".
    TMySaveStringList untouched{QStringLiteral("a")};
    EXPECT_FALSE(untouched.ReadFromStream(bad.buffer));
    EXPECT_EQ(untouched, QStringList{QStringLiteral("a")});
}

TEST(Comparisons, LongintsAndDates)
{
    struct Case {
        int32_t a, b;
        // The extreme pairs rule out comparing by 32-bit subtraction, since INT32_MIN - INT32_MAX
        // overflows. Results must be exactly -1, 0 or 1, not just carry the right sign.
        int expected;
    } cases[] = {{1, 2, -1}, {2, 1, 1}, {5, 5, 0}, {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(CompareLongints(c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(CompareJulianDates(-1.25, 0.5), -1);
    // These dates differ by 0.25 within the same whole number, so a difference cut to an integer
    // would wrongly report them equal.
    EXPECT_EQ(CompareJulianDates(36526.5, 36526.25), 1);
    EXPECT_EQ(CompareJulianDates(1.0, 1.0), 0);
}
