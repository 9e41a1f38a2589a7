/*
 * Checks the old sorting lists: their three-level sort, their searches, their text map and who
 * frees the entries. ThreeKeyList gives the sort tab-separated fields to compare, so its order can
 * be held against that of the system's sort tool run on the same lines. Resort asks the list's own
 * comparison methods about the current entry and key1, while now_sorting says which level is at
 * work. The directions come from the shared LegacyState, which has to be set before Resort is
 * called.
 */
#include "legacy_fixture.h"

#include "programs/legacylift/resortlists16.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <set>

namespace {

class OldLists : public LegacyTest {};

// Entries "first\tsecond\tthird", compared on the field of the level being sorted.
class ThreeKeyList : public TResortList {
public:
    // The three kinds differ, because equal kinds make Resort skip the later passes. Their values
    // don't choose a field here: field() goes by now_sorting.
    ThreeKeyList() { this_sort = {1, 2, 3}; }
    bool MainSortEqual(TOldListEntry *entry) override
    {
        // Counted so that a test can tell whether the later passes ran at all: with three equal
        // kinds the count stays 0.
        ++equalCalls;
        return field(entry) == field(key1);
    }
    // True for an equal field too: it means not smaller than key1. Smaller is likewise true on
    // equality, so both hold at once for a tie.
    bool Bigger(TOldListEntry *entry) override { return !(field(entry) < field(key1)); }
    bool Smaller(TOldListEntry *entry) override { return !(field(key1) < field(entry)); }
    // Used by NearestItem and not tied to a level: it compares the whole text, tabs included.
    int32_t Compare(TOldListEntry *a, TOldListEntry *b) override
    {
        const QByteArray x = HolderText(a);
        const QByteArray y = HolderText(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // now_sorting counts from 0, so it serves as the index of the field. A text with too few
    // fields gives an empty one, as value() returns a default when the index is out of range.
    QByteArray field(TOldListEntry *entry) const { return HolderText(entry).split('\t').value(now_sorting); }
    QByteArrayList texts() const
    {
        QByteArrayList out;
        for (int i = 0; i < Count(); ++i)
            out.append(HolderText(Items(i)));
        return out;
    }
    int equalCalls = 0;
};

// Six pieces in three fields make 216 different lines, so count must not exceed 216 or the loop
// never ends. The fixed seed gives the same lines in each run.
QByteArrayList distinctTriples(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    std::set<QByteArray> seen;
    QByteArrayList out;
    // The set holds a prefix pair (a, ab), a capital and a byte above 127, so that length, case
    // and the sign of char all bear on the order.
    const char *const pieces[] = {"a", "b", "ab", "ba", "B", "\xe9"};
    while (out.size() < count) {
        QByteArray line;
        for (int f = 0; f < 3; ++f)
            line += QByteArray(f ? "\t" : "") + pieces[random.bounded(6)];
        // No line comes twice, so two lines always differ in some field and the three keys alone
        // settle the order.
        if (seen.insert(line).second)
            out.append(line);
    }
    return out;
}

QByteArrayList sortedByTool(const QByteArrayList &lines, const std::array<bool, 3> &ascending)
{
    QProcess sort;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The C locale makes the tool compare plain bytes, as QByteArray does in ThreeKeyList.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    sort.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-t"), QStringLiteral("\t")};
    // Each key is closed at its own field: "-k2,2r" is field 2 alone, descending. With "-k2" the
    // key would run on to the end of the line.
    for (int k = 0; k < 3; ++k)
        args << QStringLiteral("-k%1,%1%2").arg(k + 1).arg(ascending[size_t(k)] ? "" : "r");
    sort.start(QStringLiteral("sort"), args);
    sort.write(lines.join('\n') + '\n');
    // The tool gives no output before its input ends, so the channel must be closed before the
    // wait.
    sort.closeWriteChannel();
    sort.waitForFinished();
    QByteArray out = sort.readAllStandardOutput();
    // Drops the last newline, which would otherwise make split() add an empty line at the end.
    out.chop(1);
    return out.split('\n');
}

TEST_F(OldLists, ResortOnThreeLevelsGivesTheOrderOfCSort)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sort")).isEmpty())
        GTEST_SKIP() << "no sort tool";
    const QByteArrayList lines = distinctTriples(150, 52);
    // Each bit turns one level round: directions 5 is descending, ascending, descending.
    for (int directions = 0; directions < 8; ++directions) {
        const std::array<bool, 3> ascending{(directions & 1) == 0, (directions & 2) == 0, (directions & 4) == 0};
        LegacyState().sort_ascending = ascending;
        ThreeKeyList list;
        for (const QByteArray &line : lines)
            list.Add(new TPCharHolder(line));
        list.Resort(0, list.Count() - 1);
        EXPECT_TRUE(list.sorted);
        // The level is back at the main sort afterwards, so a further Resort starts from the first
        // field.
        EXPECT_EQ(list.now_sorting, main_sort_o);
        EXPECT_EQ(list.texts(), sortedByTool(lines, ascending)) << "directions " << directions;
    }
}

TEST_F(OldLists, ResortGivesTheSameOrderRunAfterRun)
{
    QByteArrayList lines = distinctTriples(60, 9);
    // Sixty lines share at most six first keys. The number added below keeps the entries apart, so
    // a change of order among equals shows.
    for (QByteArray &line : lines)
        line = line.left(line.indexOf('\t'));  // many equal first keys, no other key
    QByteArrayList first;
    for (int run = 0; run < 3; ++run) {
        ThreeKeyList list;
        list.this_sort = {1, 1, 1};
        for (int i = 0; i < lines.size(); ++i)
            list.Add(new TPCharHolder(lines[i] + '\t' + QByteArray::number(i)));
        list.Resort(0, list.Count() - 1);
        QByteArrayList texts = list.texts();
        if (run == 0)
            first = texts;
        EXPECT_EQ(texts, first);
    }
}

TEST_F(OldLists, ResortOverOneEntryChangesNothing)
{
    ThreeKeyList list;
    for (const char *text : {"c\tx\tx", "a\tx\tx", "b\tx\tx"})
        list.Add(new TPCharHolder(text));
    // A range of one entry is left alone and doesn't set the sorted flag either.
    list.Resort(1, 1);
    EXPECT_FALSE(list.sorted);
    EXPECT_EQ(list.texts(), (QByteArrayList{"c\tx\tx", "a\tx\tx", "b\tx\tx"}));
    list.Resort(0, 2);
    EXPECT_TRUE(list.sorted);
    EXPECT_EQ(list.texts(), (QByteArrayList{"a\tx\tx", "b\tx\tx", "c\tx\tx"}));
}

TEST_F(OldLists, EqualSortKindsSkipTheirPass)
{
    struct Case {
        std::array<int16_t, 3> kinds;
        bool passes;
    };
    // A pass over a later level runs when the kinds are not all the same; one differing kind, in
    // the last place, is enough.
    for (const Case &c : {Case{{1, 1, 1}, false}, Case{{1, 2, 2}, true}, Case{{1, 1, 2}, true}}) {
        ThreeKeyList list;
        list.this_sort = c.kinds;
        for (const char *text : {"a\t2\t1", "a\t1\t2", "b\t1\t1"})
            list.Add(new TPCharHolder(text));
        list.Resort(0, 2);
        EXPECT_EQ(list.equalCalls > 0, c.passes) << c.kinds[0] << c.kinds[1] << c.kinds[2];
    }
}

TEST_F(OldLists, NearestItemSearchesThroughCompare)
{
    ThreeKeyList list;
    // Starts as true so that the first search has to clear it.
    bool found = true;
    TPCharHolder key("c");
    EXPECT_EQ(list.NearestItem(&key, found), -1);
    EXPECT_FALSE(found);
    list.Add(new TPCharHolder("c"));
    // A list of one entry gives -1 and no hit even when that entry equals the key.
    EXPECT_EQ(list.NearestItem(&key, found), -1);
    EXPECT_FALSE(found);
    // Added in rising order, because the search relies on the list being sorted by Compare.
    for (const char *text : {"e", "g", "i"})
        list.Add(new TPCharHolder(text));
    TPCharHolder present("g");
    EXPECT_EQ(list.NearestItem(&present, found), 2);
    EXPECT_TRUE(found);
    TResortList plain;
    plain.Add(new TPCharHolder("x"));
    plain.Add(new TPCharHolder("y"));
    // Compare of the base class is always 0: the first probe is a hit.
    EXPECT_EQ(plain.NearestItem(&present, found), 0);
    EXPECT_TRUE(found);
}

TEST_F(OldLists, AlreadyInLooksForTheExactText)
{
    TResortList list;
    EXPECT_FALSE(list.AlreadyIn("a"));
    list.Add(new TPCharHolder("abc"));
    list.Add(new TPCharHolder("Abd"));
    EXPECT_TRUE(list.AlreadyIn("Abd"));
    EXPECT_FALSE(list.AlreadyIn("abd"));
    EXPECT_FALSE(list.AlreadyIn("ab"));
}

TEST(TrimPCharTest, RemovesCodesBelow33AtBothEnds)
{
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    // Bytes count as unsigned, so E9 and A0 stay although they are negative as signed chars. The
    // text also ends at its first zero byte: of "ab\0 cd" only "ab" is left.
    const QList<Case> cases = {
        {"   ", ""},
        {"", ""},
        {" \t\r\nab c\x01\x1f ", "ab c"},
        {"\xe9x\xa0", "\xe9x\xa0"},
        {QByteArray("ab\0 cd", 6), "ab"},
    };
    for (const Case &c : cases) {
        QByteArray text = c.in;
        TrimPChar(text);
        EXPECT_EQ(text, c.out) << c.in.toHex().constData();
        // A text trimmed to nothing is empty but not null.
        EXPECT_FALSE(text.isNull());
    }
}

TEST_F(OldLists, TheMapHoldsEachTextWithItsLengthAndTerminator)
{
    TMemPcharList list(QStringLiteral("map"));
    list.Add(new TPCharHolder("abc"));
    list.Add(new TPCharHolder(""));
    // Four bytes of length, three of text and the terminator. The empty text still takes 4 + 1 =
    // 5, so the map ends at 13.
    EXPECT_EQ(list.SizeofHolderData(0), 8);
    EXPECT_EQ(list.SizeofHolderData(1), 5);
    // The first entry gives true and the second, which is the last, gives false.
    EXPECT_TRUE(list.WriteHolderToMap(0));
    EXPECT_FALSE(list.WriteHolderToMap(1));
    EXPECT_EQ(list.Map(), testsupport::hexBytes("04 00 00 00 61 62 63 00  01 00 00 00 00"));
    EXPECT_EQ(list.MapPosition(), 13);

    TMemPcharList copy(QStringLiteral("copy"));
    copy.Map() = list.Map();
    // The return value is the stored length with the terminator counted, so an empty text gives 1
    // and 0 is left to mean that nothing was read.
    EXPECT_EQ(copy.ReadHolderFromMap(), 4);
    EXPECT_EQ(copy.ReadHolderFromMap(), 1);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(HolderText(copy.Items(0)), "abc");
    EXPECT_EQ(HolderText(copy.Items(1)), "");
    EXPECT_EQ(copy.ReadHolderFromMap(), 0);  // nothing left
}

TEST_F(OldLists, AMapLengthPastTheMapsEndFailsTheRead)
{
    // In turn: a length of 5 with 4 bytes behind it, a length of 0, one with all bits set, and a
    // length field cut short. A failed read adds no entry and leaves the position where it was.
    for (const char *hex : {"05 00 00 00 61 62 63 00", "00 00 00 00", "ff ff ff ff 61", "03 00 00"}) {
        TMemPcharList list(QStringLiteral("map"));
        list.Map() = testsupport::hexBytes(hex);
        EXPECT_EQ(list.ReadHolderFromMap(), 0) << hex;
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.MapPosition(), 0);
    }
}

// A global count, so a test that uses it has to set it to 0 first.
int destroyed = 0;
class CountedEntry : public TPCharHolder {
public:
    CountedEntry() : TPCharHolder("counted") {}
    ~CountedEntry() override { ++destroyed; }
};

TEST_F(OldLists, TheSortableListsFreeOnlyPlainTextHolders)
{
    destroyed = 0;
    // A class derived from the plain holder stays the caller's: neither Clear nor the list's
    // destructor frees it, and the test deletes it itself.
    auto *other = new CountedEntry;
    {
        TResortableList list;
        list.Add(new TPCharHolder("plain"));
        list.Add(other);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(destroyed, 0);
        list.Add(other);
    }
    EXPECT_EQ(destroyed, 0);
    delete other;
    EXPECT_EQ(destroyed, 1);

    // This list does own derived holders, so its Clear brings the count from 1 to 2.
    TMemPcharList owning(QStringLiteral("owning"));
    owning.Add(new CountedEntry);
    owning.Clear();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(OldLists, SpecialSortListClearKeepsTheCountWithEmptySlots)
{
    TSpecial_SortList list;
    for (const char *text : {"ch", "a"})
        list.Add(new Tspecial_sorts_recHolder(special_sorts_rec{1, 0, text}));
    list.Clear();
    // The slots stay and hold null pointers, so whoever walks the list after Clear must allow for
    // them.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0), nullptr);
    EXPECT_EQ(list.Items(1), nullptr);
}

TEST_F(OldLists, SpecialSortListSortsByLengthThenByText)
{
    TSpecial_SortList list;
    for (const char *text : {"b", "sch", "a", "ch", "dz"})
        list.Add(new Tspecial_sorts_recHolder(special_sorts_rec{0, 0, text}));
    // Descending on the first level puts the longest text first. The setting is shared, so it is
    // put back straight after the sort.
    LegacyState().sort_ascending[0] = false;
    list.Resort(0, 4);
    LegacyState().sort_ascending[0] = true;
    // Looks the entry up at each call, so the same lambda shows the new order after the later
    // sorts.
    auto text = [&list](int i) { return static_cast<Tspecial_sorts_recHolder *>(list.Items(i))->data.w; };
    EXPECT_EQ(text(0), "sch");
    // Only the length is checked, since this step doesn't fix which of "ch" and "dz" comes first.
    EXPECT_EQ(text(1).size(), 2);
    EXPECT_EQ(text(2).size(), 2);
    EXPECT_TRUE(list.sorted);
    // Two separate ranges are sorted, so no entry crosses between places 2 and 3 and the
    // one-letter texts stay at the end.
    list.Resort(0, 2);
    list.Resort(3, 4);
    EXPECT_EQ((QByteArrayList{text(0), text(1), text(2), text(3), text(4)}),
              (QByteArrayList{"ch", "dz", "sch", "a", "b"}));
}

}  // namespace
