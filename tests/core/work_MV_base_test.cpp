// List entries, the entry array, running totals and the list's language.
#include "core/work_MV_base.h"

#include "core/due_by_time.h"
#include "outside/binary_stream.h"
#include "outside/shared_globals.h"
#include "results_list_fixture.h"
#include "testsupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <stdexcept>

using namespace listfixture;

namespace {

// Expects fn to raise EListError with exactly this message.
template <class Fn>
void ExpectListError(Fn &&fn, const QString &message)
{
    try {
        fn();
        // Reached only if fn returned normally. An exception of another type is not caught here
        // and fails the test through the framework.
        ADD_FAILURE() << "no exception; expected " << message.toStdString();
    } catch (const EListError &e) {
        EXPECT_EQ(e.Message(), message);
    }
}

}  // namespace

// --- entries -------------------------------------------------------------

TEST(ListEntry, ReadingMarksAndAnnotationsNeverCreatesThePrivateObject)
{
    TTestList list;
    const int i = list.AddWord(QStringLiteral("cat"));
    TTestEntry *e = list.E(i);
    EXPECT_FALSE(e->Deleted());
    EXPECT_FALSE(e->JoinedElsewhere());
    EXPECT_FALSE(e->Matched());
    EXPECT_EQ(e->Marcacao(), 0);
    EXPECT_EQ(e->JoinedCount(), 0);
    EXPECT_EQ(e->GetCategory(7), TStringColumnAndColourRec{});
    EXPECT_FALSE(list.EntryDeleted(i));
    EXPECT_FALSE(list.HasJoinedEntries(i));
    EXPECT_EQ(list.GetJoinList(i), nullptr);
    EXPECT_EQ(list.CategorySortKey(i, 7), QStringLiteral("0"));
    // Comes last on purpose: every getter above has run by now, and each had to give its neutral
    // answer without making the private object, so reading a long list costs no memory per entry.
    EXPECT_FALSE(e->PrivateObjExists());
}

TEST(ListEntry, CategoryStringAndColourKeepOneAnnotationPerColumn)
{
    TTestList list;
    TTestEntry *e = list.E(list.AddWord(QStringLiteral("cat")));
    e->SetCategoryString(QString(), 7);
    // An empty text on an entry that has no annotation is the same as no text, so nothing is
    // allocated for it.
    EXPECT_FALSE(e->PrivateObjExists()) << "an empty text creates nothing";

    e->SetCategoryString(QStringLiteral("animal"), 7);
    e->SetCategoryString(QStringLiteral("pet"), 7);
    // The second text for column 7 replaced the first; a second annotation for the same column
    // would make the lookup by column ambiguous.
    ASSERT_EQ(e->privateobj->annotations.Count(), 1);
    EXPECT_EQ(e->GetCategory(7), (TStringColumnAndColourRec{7, 0, QStringLiteral("pet")}));

    e->SetCategoryColour(0xFF0000, 7);
    // Setting the colour leaves the text alone. The record reads column, colour, text.
    EXPECT_EQ(e->GetCategory(7), (TStringColumnAndColourRec{7, 0xFF0000, QStringLiteral("pet")}));
    e->SetCategoryColour(0x00FF00, 9);
    EXPECT_EQ(e->GetCategory(9), (TStringColumnAndColourRec{9, 0x00FF00, QString()}));
    EXPECT_EQ(e->privateobj->annotations.Count(), 2);
    // The lookup returns the position among the annotations, not the column: column 9 was added
    // second and is at 1. A column without an annotation gives -1.
    EXPECT_EQ(e->privateobj->FindAnnotationNumOfColumnN(9), 1);
    EXPECT_EQ(e->privateobj->FindAnnotationNumOfColumnN(8), -1);

    e->SetCategory({7, 5, QStringLiteral("x")});
    EXPECT_EQ(e->GetCategory(7), (TStringColumnAndColourRec{7, 5, QStringLiteral("x")}));
    // The sort key is the text with the decimal colour appended, so "x" with colour 5 becomes "x5"
    // and equal texts are still told apart by colour.
    EXPECT_EQ(list.CategorySortKey(0, 7), QStringLiteral("x5"));
}

TEST(ListEntry, JoinFromTakesTheOtherEntryAndEverythingJoinedToIt)
{
    TTestList list;
    // References are held instead of rows, so the joins can be checked on the entries themselves.
    const TMVEntryRef a = list.EntryRef(list.AddWord(QStringLiteral("a")));
    const TMVEntryRef b = list.EntryRef(list.AddWord(QStringLiteral("b")));
    const TMVEntryRef c = list.EntryRef(list.AddWord(QStringLiteral("c")));
    b->JoinFrom(c);
    // B already holds C at this point. A takes B and then B's own entry, so the result is one flat
    // list, B then C, and B's list is emptied; otherwise C would be counted under two entries.
    a->JoinFrom(b);
    ASSERT_TRUE(a->PrivateObjExists());
    ASSERT_EQ(a->privateobj->joinlist.size(), 2);
    EXPECT_EQ(a->privateobj->joinlist[0], b);
    EXPECT_EQ(a->privateobj->joinlist[1], c);
    EXPECT_TRUE(b->privateobj->joinlist.isEmpty());
    EXPECT_TRUE(b->JoinedElsewhere());
    EXPECT_TRUE(c->JoinedElsewhere()) << "C keeps the mark it got when joined into B";
    EXPECT_FALSE(a->JoinedElsewhere());

    a->JoinFrom(a);
    // Joining an entry into itself would make it its own member and mark it as joined elsewhere;
    // the call has to leave the list at two.
    EXPECT_EQ(a->privateobj->joinlist.size(), 2) << "an entry is never joined into itself";
}

TEST(ListEntry, BaseCellTextFormatsTheListValue)
{
    class TPiList : public TTestList {
    public:
        float NumericalData(int32_t, int32_t) override { return 3.14159f; }
    } list;
    list.AddWord(QStringLiteral("pi"));
    // A plain base entry that is not in the list: it has no cell text of its own, so it asks its
    // parent list for the number and formats it.
    TMVBaseListObject base(&list, true);
    EXPECT_EQ(base.GetAWordAsString(0, 5, true), QStringLiteral("3.14"));
    // The length of this string sets the number of decimals: "00" gives 3.14 and "0000" gives
    // 3.1416, rounded up from 3.14159.
    list.decimal_places_string = QStringLiteral("0000");
    EXPECT_EQ(base.GetAWordAsString(0, 5, true), QStringLiteral("3.1416"));
}

TEST(ListEntry, NeutralDefaults)
{
    // Made without a list, so every answer here has to come from the entry alone and no call may
    // reach for the parent.
    TMVBaseListObject e(nullptr, false);
    EXPECT_EQ(e.ThisListsMainWord().AnsiText(), QByteArray("f"));
    EXPECT_FALSE(e.ThisListsMainWord().IsUnicode());
    // Switches the form in which the entry gives its word: the same "f" comes back as wide text
    // instead of bytes.
    e.ChangeUnicode(true);
    EXPECT_EQ(e.ThisListsMainWord().WideText(), QStringLiteral("f"));
    EXPECT_EQ(e.ThisListsMainWordColumn(), 1);
    EXPECT_EQ(e.FrequencyNum(), 0);
    EXPECT_EQ(e.GetAValueAsSingle(0, 0), 0.0f);
    // Even compared with itself the base entry reports no duplicate; deciding what counts as one
    // is left to derived entries.
    EXPECT_FALSE(e.Duplicates(&e, true));
    EXPECT_EQ(e.GetAPrefixAsString(0, 1, true), QString());
    EXPECT_EQ(e.GetASuffixAsWideString(0, 1, true), QString());
    EXPECT_EQ(e.GetAWordAsString(0, 1, true), QString()) << "no list, no value";
}

TEST(ListEntry, StoredWordConversions)
{
    TMVBaseListObject e(nullptr, false);
    TStoredWord ansi = TStoredWord::Ansi(QByteArray("caf\xe9"));
    EXPECT_EQ(TMVBaseListObject::DataPointerToString(ansi, 1252, false), QStringLiteral("caf\u00e9"));
    // A null word gives an empty text, also when the caller asks for Unicode.
    EXPECT_EQ(TMVBaseListObject::DataPointerToString(TStoredWord(), 1252, true), QString());
    // "e" followed by a combining acute in code page 1258 composes to U+00E9.
    TStoredWord decomposed = TStoredWord::Ansi(QByteArray("e\xec"));
    // The source word is passed by reference and emptied by the conversion, so the result has to
    // be kept. The two characters come back as one, so a later compare sees the same word however
    // it was typed.
    const TStoredWord wide = e.BaseConvertedToUnicode(1258, decomposed);
    EXPECT_TRUE(wide.IsUnicode());
    EXPECT_EQ(wide.WideText(), QStringLiteral("\u00e9"));
    EXPECT_TRUE(decomposed.IsNull()) << "the ANSI word is released";
    TStoredWord empty;
    // Converting a null word is allowed and yields an empty wide text.
    EXPECT_EQ(e.BaseConvertedToUnicode(1252, empty).WideText(), QString());
    // The entry was made as non-Unicode, so the text is stored as bytes: the accented letter
    // becomes the single byte E9.
    EXPECT_EQ(e.NewStoredWord(QStringLiteral("caf\u00e9")).AnsiText(), QByteArray("caf\xe9"));
}

// A stored word is a 32-bit count and its UTF-16 units or bytes: a wide
// word (or a null one in a Unicode list) in units, an ANSI word in bytes. It
// reads back in the list's mode, a null word as an empty text.
TEST(ListEntry, StoredWordsWriteAndReadInTheListsMode)
{
    struct Case {
        const char *name;
        TStoredWord word;
        bool unicode;
        QByteArray bytes;
        bool readsWide;
        QString text;
    };
    // The count comes first with its low byte in front. The wide "ab" has count 2 but four bytes
    // of text, while the ANSI one has count 2 and two bytes, so the reader must be told the mode.
    const Case cases[] = {
        {"wide", TStoredWord::Wide(QStringLiteral("ab")), true, testsupport::hexBytes("02000000 6100 6200"), true,
         QStringLiteral("ab")},
        {"ansi", TStoredWord::Ansi(QByteArray("ab")), false, testsupport::hexBytes("02000000 61 62"), false,
         QStringLiteral("ab")},
        {"null in a Unicode list", TStoredWord(), true, testsupport::hexBytes("00000000"), true, QString()},
        {"null in an ANSI list", TStoredWord(), false, testsupport::hexBytes("00000000"), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        TBinaryWriter w(out);
        EXPECT_TRUE(WriteStoredWord(w, c.word, c.unicode));
        EXPECT_EQ(bytes, c.bytes);

        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TBinaryReader r(in);
        TStoredWord back;
        ASSERT_TRUE(ReadStoredWord(r, c.unicode, back));
        // A null word is written as a count of 0 and comes back as an empty word of the list's
        // mode, so the difference between null and empty does not survive the round trip.
        EXPECT_FALSE(back.IsNull());
        EXPECT_EQ(back.IsUnicode(), c.readsWide);
        EXPECT_EQ(back.ToWideString(1252), c.text);

        // A word cut short fails and leaves the word as it was.
        QByteArray cut = bytes.left(bytes.size() - 1);
        QBuffer cutIn(&cut);
        cutIn.open(QIODevice::ReadOnly);
        TBinaryReader cutReader(cutIn);
        TStoredWord kept = TStoredWord::Wide(QStringLiteral("kept"));
        EXPECT_FALSE(ReadStoredWord(cutReader, c.unicode, kept));
        EXPECT_EQ(kept.WideText(), QStringLiteral("kept"));
    }
}

namespace {

// An entry that counts the entries alive and keeps a value to check.
class TCountedEntry : public TMVBaseListObject {
public:
    // The counter follows constructors and destructors, so it tells how many objects live; it says
    // nothing about when an arena gives its memory back.
    TCountedEntry(TMVBaseDataClass *AParent, bool using_Unicode, int32_t aValue)
        : TMVBaseListObject(AParent, using_Unicode), value(aValue)
    {
        ++alive;
    }
    ~TCountedEntry() override { --alive; }
    int32_t value;
    static int alive;
};
int TCountedEntry::alive = 0;

// More entries than one arena block holds.
constexpr int32_t ArenaTestEntries = 20000;

// ArenaTestEntries entries made in an arena of their own, valued first,
// first + 1 and so on.
std::vector<std::shared_ptr<TCountedEntry>> MakeArenaEntries(int32_t first)
{
    std::vector<std::shared_ptr<TCountedEntry>> made;
    // The scope closes when the function returns, so from then on the returned pointers alone keep
    // the arena's memory in place.
    const TEntryArenaScope scope;
    for (int32_t i = 0; i < ArenaTestEntries; ++i)
        made.push_back(CreateEntry<TCountedEntry>(nullptr, true, first + i));
    return made;
}

}  // namespace

// Entries made while an arena scope is open lie in its arena and stay whole
// however long they outlive the scope, freed in any order; outside every
// scope (and once an inner scope closes) entries are made as before.
TEST(EntryArena, EntriesOutliveTheirScopeAndGoWithTheLast)
{
    EXPECT_EQ(TEntryArena::Current(), nullptr);
    // More entries than one block holds.
    constexpr int32_t Made = 20000;
    std::vector<std::shared_ptr<TCountedEntry>> entries;
    std::shared_ptr<TCountedEntry> inner;
    {
        TEntryArenaScope scope;
        TEntryArena *outer = TEntryArena::Current();
        ASSERT_NE(outer, nullptr);
        // An entry freed while the scope is still open leaves the arena to
        // the others.
        CreateEntry<TCountedEntry>(nullptr, true, -2).reset();
        for (int32_t i = 0; i < Made; ++i)
            entries.push_back(CreateEntry<TCountedEntry>(nullptr, true, i));
        {
            TEntryArenaScope nested;
            // An inner scope brings an arena of its own, and closing it makes the outer one
            // current again, so scopes have to be closed in reverse order.
            EXPECT_NE(TEntryArena::Current(), outer);
            inner = CreateEntry<TCountedEntry>(nullptr, true, -1);
        }
        EXPECT_EQ(TEntryArena::Current(), outer);
    }
    EXPECT_EQ(TEntryArena::Current(), nullptr);
    // The 20000 entries and the one from the inner scope; the entry valued -2 has already gone.
    EXPECT_EQ(TCountedEntry::alive, Made + 1);
    // Every other entry goes first: the rest keep their values.
    for (int32_t i = 0; i < Made; i += 2)
        entries[size_t(i)].reset();
    // The remaining entries lie between freed neighbours. If freeing one entry had released or
    // reused a block, their values would be damaged.
    for (int32_t i = 1; i < Made; i += 2)
        EXPECT_EQ(entries[size_t(i)]->value, i);
    inner.reset();
    // Made with no scope open, so it does not depend on any arena and must survive the clearing of
    // all the others.
    auto plain = CreateEntry<TCountedEntry>(nullptr, true, 7);
    entries.clear();
    EXPECT_EQ(TCountedEntry::alive, 1);
    EXPECT_EQ(plain->value, 7);
    plain.reset();
    EXPECT_EQ(TCountedEntry::alive, 0);
}

// Entries made again while a room reuse is open take the blocks of an
// arena freed in it: they lie where the old entries lay and keep their own
// values, also once the reuse has closed; an arena whose entries outlive
// the reuse keeps its blocks, and none is reused outside a reuse.
TEST(EntryArena, EntriesMadeAgainInAReuseTakeTheFreedArenasRoom)
{
    constexpr int32_t Made = ArenaTestEntries;
    // Returns the lowest and the highest entry address, which together mark out the room a set of
    // entries took up.
    const auto addressRange = [](const std::vector<std::shared_ptr<TCountedEntry>> &entries) {
        const auto [low, high] = std::minmax_element(entries.begin(), entries.end(),
                                                     [](const auto &a, const auto &b) { return a.get() < b.get(); });
        return std::pair<const void *, const void *>(low->get(), high->get());
    };
    const auto inside = [](const void *p, std::pair<const void *, const void *> range) {
        // std::less_equal gives a total order on pointers even if they point into unrelated
        // objects, which the built-in operator does not promise.
        return std::less_equal<const void *>()(range.first, p) && std::less_equal<const void *>()(p, range.second);
    };

    std::vector<std::shared_ptr<TCountedEntry>> again;
    std::vector<std::shared_ptr<TCountedEntry>> outliving;
    {
        const TEntryRoomReuse reuse;
        EXPECT_EQ(TEntryRoomReuse::Current(), &reuse);
        std::vector<std::shared_ptr<TCountedEntry>> old = MakeArenaEntries(0);
        const auto oldRange = addressRange(old);
        // Frees the last entries of the first arena while the reuse is open; this is what makes
        // its blocks available. The range was taken before, while the addresses could still be
        // read.
        old.clear();
        again = MakeArenaEntries(Made);
        // The first and the middle entry are tested, so reuse has to go beyond the first block.
        // The new set has the same number and type of entries and therefore fits the old room.
        EXPECT_TRUE(inside(again.front().get(), oldRange));
        EXPECT_TRUE(inside(again[Made / 2].get(), oldRange));
        // The second set is still alive and occupies the freed blocks, so this one needs room of
        // its own.
        outliving = MakeArenaEntries(2 * Made);
    }
    EXPECT_EQ(TEntryRoomReuse::Current(), nullptr);
    EXPECT_EQ(TCountedEntry::alive, 2 * Made);
    for (int32_t i = 0; i < Made; ++i) {
        // The two sets have values that do not overlap, Made + i and 2 * Made + i, so entries laid
        // over each other would be noticed. The reuse has ended by now, and neither set may have
        // lost its blocks with it.
        ASSERT_EQ(again[size_t(i)]->value, Made + i) << i;
        ASSERT_EQ(outliving[size_t(i)]->value, 2 * Made + i) << i;
    }
    again.clear();
    outliving.clear();
    EXPECT_EQ(TCountedEntry::alive, 0);
}

// Entries freed inside a release batch, from two arenas in turn, keep the
// others whole; an arena whose last entry went inside the batch is freed
// only once the batch has ended (its room is not taken again before), and
// then it is.
TEST(EntryArena, ABatchOfReleasesFreesTheArenaOnlyWhenItEnds)
{
    constexpr int32_t Made = ArenaTestEntries;
    // The lowest address stands for the room of a set: a set made in the same blocks starts at the
    // same place.
    const auto lowest = [](const std::vector<std::shared_ptr<TCountedEntry>> &entries) {
        return std::min_element(entries.begin(), entries.end(),
                                [](const auto &a, const auto &b) { return a.get() < b.get(); })
            ->get();
    };
    // Open for the whole test and declared before the batch, so blocks released at the end of the
    // batch can still be taken up again.
    const TEntryRoomReuse reuse;
    std::vector<std::shared_ptr<TCountedEntry>> first = MakeArenaEntries(0);
    std::vector<std::shared_ptr<TCountedEntry>> second = MakeArenaEntries(Made);
    const void *firstRoom = lowest(first);
    std::vector<std::shared_ptr<TCountedEntry>> during;
    {
        const TEntryReleaseBatch batch;
        // Alternating between two arenas makes the batch keep account of both at once instead of
        // just the last one it saw.
        for (int32_t i = 0; i < Made; i += 2) {
            first[size_t(i)].reset();
            second[size_t(i)].reset();
        }
        for (int32_t i = 1; i < Made; i += 2) {
            ASSERT_EQ(first[size_t(i)]->value, i);
            ASSERT_EQ(second[size_t(i)]->value, Made + i);
        }
        first.clear();
        // Destructors run at once inside the batch: with all of the first set gone and half of the
        // second, 10000 entries are left. Only the return of the arena's memory waits.
        EXPECT_EQ(TCountedEntry::alive, Made / 2);
        during = MakeArenaEntries(2 * Made);
        EXPECT_NE(lowest(during), firstRoom) << "the first arena is not freed yet";
    }
    std::vector<std::shared_ptr<TCountedEntry>> after = MakeArenaEntries(3 * Made);
    // The second arena still has its odd entries and the third set is alive, so the room that has
    // come free is that of the first arena.
    EXPECT_EQ(lowest(after), firstRoom) << "the first arena went when the batch ended";
    for (int32_t i = 0; i < Made; ++i) {
        ASSERT_EQ(during[size_t(i)]->value, 2 * Made + i);
        ASSERT_EQ(after[size_t(i)]->value, 3 * Made + i);
    }
    second.clear();
    during.clear();
    after.clear();
    EXPECT_EQ(TCountedEntry::alive, 0);
}

// A loop is due at its first entry and then, once the time has passed, at
// the next multiple of the count it looks at the clock after: tested by the
// low bits for a power of two and by division otherwise, negative entries
// alike.
TEST(DueByTime, LooksAtTheClockEverySoManyEntries)
{
    // 1024 goes through the test of low bits, 1000 through division. 1 and 0 both mean every
    // entry; max() turns 0 into a step of 1, which also keeps the remainder below defined.
    for (const int64_t every : {int64_t(1024), int64_t(1000), int64_t(1), int64_t(0)}) {
        SCOPED_TRACE(every);
        const int64_t step = std::max<int64_t>(1, every);
        // With a time of zero the clock is no obstacle, so the count alone decides. For step 1000
        // the entries due are -3000, -2000 and so on up to 3000; a remainder of zero does not
        // depend on the sign.
        TDueByTime due(std::chrono::milliseconds(0), every);
        for (int64_t entry = -3 * step; entry <= 3 * step; ++entry)
            ASSERT_EQ(due.Due(entry), entry % step == 0) << entry;
    }
    TDueByTime later(std::chrono::hours(1));
    EXPECT_TRUE(later.Due(0));
    // This entry is one at which the clock is looked at, so the refusal comes from the hour that
    // has not passed and not from the count.
    EXPECT_FALSE(later.Due(TDueByTime::DefaultClockCheckEntries)) << "the time has not passed";
}

// The data-busy guard marks the data busy for its life (or finds the mark
// set by others), and clears it at Clear or on any way out, an exception's
// too; after Clear it leaves a mark set later alone.
TEST(DataBusyGuard, ClearsTheMarkOnEveryWayOut)
{
    // The mark is global and may have been left set by earlier tests, so each block starts from a
    // known state.
    Global_Busy_Dont_Show_Data = false;
    {
        TDataBusyGuard busy;
        EXPECT_TRUE(Global_Busy_Dont_Show_Data);
    }
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);

    {
        // In this form the guard does not set the mark itself but still takes charge of clearing
        // it, for a mark that is already there or comes during its life.
        TDataBusyGuard busy(TDataBusyGuard::AlreadyMarked);
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
        Global_Busy_Dont_Show_Data = true;  // a document freed during the run
    }
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);

    try {
        TDataBusyGuard busy;
        // Thrown while the guard is alive, so its destructor during unwinding is the only thing
        // that can clear the mark.
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);

    {
        TDataBusyGuard busy;
        // Ends the guard's charge early. The mark set after this belongs to someone else, and the
        // destructor must not take it away.
        busy.Clear();
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
        Global_Busy_Dont_Show_Data = true;
    }
    EXPECT_TRUE(Global_Busy_Dont_Show_Data);
    // Put back by hand, as the last guard rightly left it set and the tests that follow share it.
    Global_Busy_Dont_Show_Data = false;
}

// --- the entry array -------------------------------------------------------

TEST(EntryArray, GrowthFromEmpty)
{
    TTestList list;
    QList<int32_t> reached;
    for (int i = 0; i < 118; ++i) {
        list.AddWord(QString::number(i));
        // Records the capacity only when it changes, giving the list of steps instead of one value
        // per word.
        if (reached.isEmpty() || reached.last() != list.Capacity())
            reached << list.Capacity();
    }
    // The steps are 4 up to 12, then 16 up to 76, and from there a quarter of the capacity: 76 / 4
    // = 19 gives 95, and 95 / 4 = 23, rounded down, gives 118.
    EXPECT_EQ(reached, (QList<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(EntryArray, InsertAppendsAtCountAndRefusesBeyond)
{
    TTestList list;
    for (const char *w : {"a", "b", "c"})
        list.AddWord(QString::fromLatin1(w));
    auto x = CreateEntry<TTestEntry>(&list, true);
    x->word = TStoredWord::Wide(QStringLiteral("x"));
    // An index equal to Count is allowed and appends; the return value is the row the entry got.
    EXPECT_EQ(list.Insert(3, x), 3);
    EXPECT_EQ(list.Words(), (QStringList{"a", "b", "c", "x"}));
    auto y = CreateEntry<TTestEntry>(&list, true);
    y->word = TStoredWord::Wide(QStringLiteral("y"));
    list.Insert(1, y);
    EXPECT_EQ(list.Words(), (QStringList{"a", "y", "b", "c", "x"}));
    // With five entries, 5 would still be accepted, so 6 is the first index refused at the top,
    // and -1 the first at the bottom.
    ExpectListError([&] { list.Insert(6, y); }, QStringLiteral("Inserting entry 6 (Count=5)"));
    ExpectListError([&] { list.Insert(-1, y); }, QStringLiteral("Inserting entry -1 (Count=5)"));
    EXPECT_EQ(list.Count(), 5);
}

TEST(EntryArray, BadIndicesFailWithIndexAndCountAndChangeNothing)
{
    TTestList list;
    for (const char *w : {"a", "b", "c"})
        list.AddWord(QString::fromLatin1(w));
    const int32_t capacity = list.Capacity();
    ExpectListError([&] { list.Remove(3); }, QStringLiteral("Removing entry 3 (Count=3)"));
    // The capacity may not fall below the three entries held, nor rise to 134217728, which is 2 to
    // the power of 27. Both are refused before any memory is touched, so the capacity checked at
    // the end is the old one.
    ExpectListError([&] { list.SetCapacity(2); }, QStringLiteral("NewCapacity 2"));
    ExpectListError([&] { list.SetCapacity(134217728); }, QStringLiteral("NewCapacity 134217728"));
    ExpectListError([&] { list.GetEntry(3); }, QStringLiteral("trying to get data index 3 (Count = 3)"));
    ExpectListError([&] { list.GetEntry(-1); }, QStringLiteral("trying to get data index -1 (Count = 3)"));
    ExpectListError([&] { list.PutEntry(7, list.EntryRef(0)); }, QStringLiteral("Putting entry 7 (Count = 3)"));
    // Texts are asked for by row, and this message says "row index" where the others say "data
    // index"; the wording is compared exactly.
    ExpectListError([&] { list.EntryWordAsString(4, 1); }, QStringLiteral("trying to get row index 4 (Count = 3)"));
    ExpectListError([&] { list.MainWordOfEntry(9); }, QStringLiteral("trying to get data index 9 (Count = 3)"));
    ExpectListError([&] { list.SetEntryDeleted(5, true); }, QStringLiteral("trying to get data index 5 (Count = 3)"));
    ExpectListError([&] { list.UnJoin(3); }, QStringLiteral("trying to get data index 3 (Count = 3)"));
    EXPECT_EQ(list.Words(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.Capacity(), capacity);

    TTestList empty;
    // An empty list has no valid index at all, not even 0.
    ExpectListError([&] { empty.GetEntry(0); }, QStringLiteral("trying to get data index 0 (Count = 0)"));
}

TEST(EntryArray, AccessAndSearch)
{
    TTestList list;
    for (const char *w : {"a", "b", "c"})
        list.AddWord(QString::fromLatin1(w), 4);
    EXPECT_EQ(list.EntryWordAsString(1, 1), QStringLiteral("b"));
    // Column 1 gives the word and column 2 the frequency as text.
    EXPECT_EQ(list.EntryWordAsString(1, 2), QStringLiteral("4"));
    EXPECT_EQ(list.MainWordOfEntry(2), QStringLiteral("c"));
    TMVBaseListObject *b = list.GetEntry(1);
    EXPECT_EQ(list.IndexOf(b), 1);
    EXPECT_EQ(list.Find_an_Entry(b), b);
    // Belongs to this list as its parent but was not put in the array. The search goes by the
    // entry's address, so it must not be found.
    TTestEntry stranger(&list, true);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
    EXPECT_EQ(list.Find_an_Entry(&stranger), nullptr);
    // The same entry now stands in two slots, which shared ownership allows; the former entry of
    // row 0 is dropped and the count stays 3.
    list.PutEntry(0, list.EntryRef(2));
    EXPECT_EQ(list.Words(), (QStringList{"c", "b", "c"}));
}

TEST(EntryArray, RandomReduction)
{
    TTestList list;
    for (int i = 0; i < 20; ++i)
        list.AddWord(QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')));
    const QStringList before = list.Words();
    list.SetModified(false);
    // None of these three is a reduction: zero, the present count and a negative number must all
    // leave the list alone and unmodified.
    list.RandomReduceTo(0);
    list.RandomReduceTo(20);
    list.RandomReduceTo(-3);
    EXPECT_EQ(list.Words(), before);
    EXPECT_FALSE(list.Modified());

    list.RandomReduceTo(5);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_TRUE(list.Modified());
    EXPECT_FALSE(list.ListBusy());
    QStringList sorted = list.Words();
    std::sort(sorted.begin(), sorted.end());
    // Which five words remain is left to chance, so the check is only that they stand in order;
    // the two-digit padding makes plain text order the right reference.
    EXPECT_EQ(list.Words(), sorted) << "the rest is sorted again";
}

TEST(EntryArray, RandomReductionStopsWhenNoEntryMayGo)
{
    class TKeepAll : public TTestList {
    public:
        bool MayRemoveEntry(int32_t) override { return false; }
    } list;
    for (int i = 0; i < 6; ++i)
        list.AddWord(QString::number(i));
    // Two entries can never be reached if none may go. The reduction has to notice that and stop,
    // or it would pick at random forever; the busy mark must come off on that path too.
    list.RandomReduceTo(2);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_FALSE(list.ListBusy());
}

TEST(EntryArray, PackRemovesOnlyEmptySlots)
{
    class TCountingList : public TTestList {
    public:
        void Remove(int32_t index) override
        {
            ++removes;
            TTestList::Remove(index);
        }
        int removes = 0;
    } list;
    for (const char *w : {"a", "b", "c", "d"})
        list.AddWord(QString::fromLatin1(w));
    list.Pack();
    EXPECT_EQ(list.removes, 0);
    // Putting a null entry empties the slot without moving the others. Removing slot 1 shifts the
    // second empty slot from 3 to 2, so Pack must not skip it.
    list.PutEntry(1, nullptr);
    list.PutEntry(3, nullptr);
    list.Pack();
    // Counted through the virtual Remove, which shows that filled slots are not removed and put
    // back.
    EXPECT_EQ(list.removes, 2);
    EXPECT_EQ(list.Words(), (QStringList{"a", "c"}));
}

TEST(EntryArray, ClearEmptiesEntriesAndThenHeadings)
{
    TTestList list;
    list.GridHeadings().LoadStandardSet(0);
    list.AddWord(QStringLiteral("a"), 9);
    list.highest_frequency = 9;
    list.ClearButNotGridHeadings();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.highest_frequency, 0);
    // The headings survive this call, so a list can be refilled with its columns kept; Clear below
    // takes them as well.
    EXPECT_EQ(list.GridHeadings().Count(), 8);
    list.AddWord(QStringLiteral("b"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.GridHeadings().Count(), 0);
}

TEST(EntryArray, SelectedRowsBecomeEntryIndices)
{
    TTestList list;
    for (int i = 0; i < 5; ++i)
        list.AddWord(QString::number(i));
    TMVLongintList chosen;
    chosen.Add(3);
    chosen.Add(1);
    // Grid rows count from 1 and entries from 0, so 3 and 1 become 2 and 0, in the order chosen.
    EXPECT_EQ(list.CopyOfTheSelectedRows(&chosen, {}, 0)->Values(), (QList<int32_t>{2, 0}));
    TGridRect rect;
    rect.Top = 2;
    rect.Bottom = 4;
    // Without a list of rows the rectangle decides, with both edges included: rows 2 to 4 give
    // entries 1, 2 and 3.
    EXPECT_EQ(list.CopyOfTheSelectedRows(nullptr, rect, 0)->Values(), (QList<int32_t>{1, 2, 3}));
}

// --- construction, language and formulas ------------------------------------

TEST(ListBase, ConstructionState)
{
    TTestList list(false, 1049);
    EXPECT_FALSE(list.OperatingInUnicode());
    // The list's own code page and the one that follows from its language are kept apart: a
    // Russian list made without naming a code page starts with 1252 but reports 1251 for its
    // language.
    EXPECT_EQ(list.Codepage, 1252);
    EXPECT_EQ(list.CodepageFromLCID(), 1251);
    EXPECT_EQ(list.GridHeadings().ListType(), 25);
    EXPECT_EQ(list.cloudDataCol, 1);
    EXPECT_EQ(list.decimal_places_string, QStringLiteral("00"));
    EXPECT_EQ(list.ColumnSetnums().Values(), (QList<int32_t>{7})) << "the word list's predefined set column";
    EXPECT_FALSE(list.CanUnDo());
    EXPECT_FALSE(list.ListBusy());
    EXPECT_EQ(list.ColumnBeingEdited(), -1);
}

TEST(ListBase, SetLCIDTakesTheCodePageOfTheNewLanguageAtOnce)
{
    TTestList list(true, 1033);
    list.SetModified(false);
    list.SetLCID(1049);
    EXPECT_EQ(list.CodepageFromLCID(), 1251);
    EXPECT_EQ(list.LCID(), 1049u);
    // A new language counts as a change to the list. The flag is cleared again further down, so
    // the repeated call with 1032 can be seen to do nothing.
    EXPECT_TRUE(list.Modified());
    list.SetLCID(1032);
    EXPECT_EQ(list.CodepageFromLCID(), 1253);
    list.SetModified(false);
    list.SetLCID(1032);
    EXPECT_FALSE(list.Modified()) << "the same LCID changes nothing";
}

TEST(ListBase, EditableColumns)
{
    TTestList list;
    list.GridHeadings().LoadStandardSet(0);
    grid_head_type32 h = list.GridHeadings().GetHeadingRec(2);
    h.Editable = 1;
    // The heading was changed in a local copy, so it has to be written back before the list can
    // see the column as editable.
    list.GridHeadings().SetHeadingRec(2, h);
    EXPECT_TRUE(list.CanEdit(2));
    // CanEdit is more than a question: a yes also records the column as the one being edited, and
    // a no sets it back to -1. Calls in a different order would give other answers here.
    EXPECT_EQ(list.ColumnBeingEdited(), 2);
    EXPECT_TRUE(list.ColumnBeingEditedIsNumerical());
    EXPECT_FALSE(list.CanEdit(1));
    EXPECT_EQ(list.ColumnBeingEdited(), -1);
    // A column past the last heading is refused without an error.
    EXPECT_FALSE(list.CanEdit(99));
}

TEST(ListBase, FormulaNumbersOutsideTheHandlerGiveOne)
{
    TTestList list;
    EXPECT_EQ(list.GetParsedValue(-1, 0, 0), 1.0);
    // No formula has been added yet, so even number 0 is unknown and gives the neutral 1.0. After
    // "2+3" is added it becomes number 0 and gives 5.
    EXPECT_EQ(list.GetParsedValue(0, 0, 0), 1.0);
    EXPECT_TRUE(list.NewParseStringAdded(QStringLiteral("2+3")));
    EXPECT_EQ(list.GetParsedValue(0, 0, 0), 5.0);
    EXPECT_EQ(list.GetParsedValue(1, 0, 0), 1.0);
}

TEST(ListBase, ConvertToUnicodeConvertsEveryEntry)
{
    class TAnsiEntry : public TTestEntry {
    public:
        using TTestEntry::TTestEntry;
        // The word is both source and target. The conversion empties the old bytes first and the
        // wide result is assigned afterwards, so nothing of the old word is left.
        void ConvertToUnicode(uint32_t cp) override { word = BaseConvertedToUnicode(cp, word); }
    };
    TTestList list(false, 1049, 1251);
    // Has to come before AddWord, because the class decides which type of entry is made; entries
    // already in the list would not convert themselves.
    list.SetEntriesClass(&EntryClassOf<TAnsiEntry>);
    list.AddWord(QStringLiteral("\u0434\u0430"));
    ASSERT_EQ(list.E(0)->word.AnsiText(), QByteArray("\xe4\xe0"));
    list.ConvertToUnicode();
    EXPECT_TRUE(list.OperatingInUnicode());
    EXPECT_TRUE(list.E(0)->StoresUnicode());
    // The bytes E4 E0 are read by the list's code page 1251. With 1252 they would turn into
    // accented Latin letters.
    EXPECT_EQ(list.E(0)->word.WideText(), QStringLiteral("\u0434\u0430"));
}

// --- running totals -------------------------------------------------------

namespace {

// Adds up the column afresh from row 0, as the reference for the list's own totals. A row past the
// end stops at the last entry.
double naiveSum(TTestList &list, int col, int row)
{
    double sum = 0;
    for (int r = 0; r <= row && r < list.Count(); ++r)
        sum += list.NumericalData(col, r);
    return sum;
}

void expectAllRunningTotals(TTestList &list, int col)
{
    // Samples about 37 rows so that the quadratic reference stays affordable: with 11201 entries
    // the step is 302. The minimum of 1 keeps the loop moving for lists shorter than 37, and the
    // last row is checked separately because the steps may miss it.
    for (int row = 0; row < list.Count(); row += std::max(1, list.Count() / 37))
        ASSERT_DOUBLE_EQ(list.CumulativeValue(col, row), naiveSum(list, col, row)) << "row " << row;
    ASSERT_DOUBLE_EQ(list.CumulativeValue(col, list.Count() - 1), naiveSum(list, col, list.Count() - 1));
}

}  // namespace

class RunningTotals : public ::testing::TestWithParam<int> {};

TEST_P(RunningTotals, StayRightAfterSortingAddingRemovingAndEditing)
{
    const int n = GetParam();
    TTestList list;
    // Frequencies lie between 1 and 101 and the third value between 0 and 6, so columns 2 and 3
    // have different totals and cannot be mistaken for each other.
    for (int i = 0; i < n; ++i)
        list.AddWord(QStringLiteral("w%1").arg(i), (i * 37) % 101 + 1, i % 7);
    expectAllRunningTotals(list, 2);
    expectAllRunningTotals(list, 3);
    // Back to column 2 after column 3: totals kept for one column must not be handed out for
    // another.
    expectAllRunningTotals(list, 2);

    list.SortByFrequencyThenWord();
    list.DoASort(-1, 0, list.Count() - 1, false);
    // The sum over the whole list is the same after sorting, but those for the rows in between are
    // not, so totals kept from before would fail here.
    expectAllRunningTotals(list, 2);

    list.AddWord(QStringLiteral("late"), 1000);
    expectAllRunningTotals(list, 2);

    // Row 0 is part of every total, so removing it changes all of them. An entry was added just
    // before, so even the list of size 1 is not empty afterwards.
    list.Remove(0);
    expectAllRunningTotals(list, 2);

    list.E(list.Count() / 2)->freq += 500;
    // The frequency is changed directly in the entry, which the list cannot notice; marking the
    // list as modified is what makes it drop its old totals.
    list.SetModified(true);
    expectAllRunningTotals(list, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunningTotals, ::testing::Values(1, 2, 3, 199, 200, 250, 899, 1000, 11201));

TEST(RunningTotalsEdges, RowsOutsideTheList)
{
    TTestList list;
    // An empty list gives 0 for any row instead of an index error.
    EXPECT_EQ(list.CumulativeValue(2, 0), 0.0);
    list.AddWord(QStringLiteral("a"), 3);
    list.AddWord(QStringLiteral("b"), 4);
    EXPECT_EQ(list.CumulativeValue(2, -1), 0.0);
    EXPECT_EQ(list.CumulativeValue(2, 1), 7.0);
    // Rows past the end give the total of the whole list, 3 + 4 = 7, and rows before the start
    // give 0.
    EXPECT_EQ(list.CumulativeValue(2, 50), 7.0);
    // Column 2, row 1. The flag chooses between the cell itself, 4, and the running total up to
    // it, 7.
    TGeneralValue value{2, 1};
    EXPECT_EQ(value.GetValueElsewhere(list, false), 4.0);
    EXPECT_EQ(value.GetValueElsewhere(list, true), 7.0);
}
