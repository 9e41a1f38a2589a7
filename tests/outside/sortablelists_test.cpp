/*
 * Exercises a list that sorts stably on up to three keys, through a subclass that supplies the
 * comparisons. The sort hands a row to SetBase and then has others compared with it by
 * CompareWithBase; both work for the current key level, which `kinds` turns into a field of the
 * row. Results are read as lists of ids, which show at once whether ties kept their order. The
 * yield hook and clock outlive a test, so those that set them reset them at the end.
 */
#include "outside/sortablelists.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Row {
    int freq;
    QString word;
    int id;  // insertion order, to see that ties keep it
};

// Keys: 0 frequency, 1 word, 2 id; `kinds` maps the list's key levels onto them.
class TRowList : public T3SortYieldingList<Row> {
public:
    int kinds[3] = {0, 1, 2};
    int setBases = 0;
    // Runs before each comparison when set, so that a test can act on the list in the middle of a
    // sort.
    std::function<void()> onCompare;

    // Count() is read before the row goes in, so in a fresh list the id equals the starting index.
    void add(int freq, const char *word) { Add(std::make_unique<Row>(Row{freq, QString::fromLatin1(word), Count()})); }
    QList<int> ids() const
    {
        QList<int> out;
        for (int i = 0; i < Count(); ++i)
            out << Items(i)->id;
        return out;
    }

protected:
    void SetBase(const Row &row, int key) override
    {
        EXPECT_EQ(key, CurrentKey());
        ++setBases;
        // A copy, so that later comparisons do not depend on the row still being in the list.
        base_ = row;
    }
    int CompareWithBase(const Row &row) override
    {
        if (onCompare)
            onCompare();
        switch (kinds[CurrentKey()]) {
        case 0:
            return row.freq < base_.freq ? -1 : (row.freq > base_.freq ? 1 : 0);
        case 1:
            return row.word.compare(base_.word);
        case 2:
            return row.id < base_.id ? -1 : (row.id > base_.id ? 1 : 0);
        }
        return 0;
    }

private:
    Row base_{};
};

void fill(TRowList &list)
{
    list.add(3, "b");  // 0
    list.add(1, "a");  // 1
    list.add(3, "a");  // 2
    list.add(2, "c");  // 3
    list.add(3, "b");  // 4, equal to 0 on both keys
    list.add(1, "a");  // 5, equal to 1 on both keys
}

}  // namespace

TEST(ThreeKeySort, SortsOnTwoKeysAndKeepsTies)
{
    // Descending order turns the keys round but not the ties. With {true, false} the rows of
    // frequency 3 come as 0, 4, 2: word "b" before "a", and 0 still ahead of 4.
    struct Case {
        bool asc1, asc2;
        QList<int> expected;
    } cases[] = {
        {true, true, {1, 5, 3, 2, 0, 4}},
        {false, true, {2, 0, 4, 3, 1, 5}},
        {false, false, {0, 4, 2, 3, 1, 5}},
        {true, false, {1, 5, 3, 0, 4, 2}},
    };
    for (const Case &c : cases) {
        TRowList list;
        fill(list);
        ASSERT_TRUE(list.DoADoubleSort(c.asc1, c.asc2));
        EXPECT_EQ(list.ids(), c.expected) << c.asc1 << c.asc2;
    }
}

TEST(ThreeKeySort, SingleKeyIsStableInBothDirections)
{
    TRowList list;
    fill(list);
    ASSERT_TRUE(list.DoASingleSort(false));
    EXPECT_EQ(list.ids(), (QList<int>{0, 2, 4, 3, 1, 5}));
    // This sort starts from the order the descending one left; equal frequencies keep their places
    // in it, so 0, 2, 4 stay in that order.
    ASSERT_TRUE(list.DoASingleSort(true));
    EXPECT_EQ(list.ids(), (QList<int>{1, 5, 3, 0, 2, 4}));
}

TEST(ThreeKeySort, ThirdKeyOrdersTiesOfTheFirstTwo)
{
    TRowList list;
    fill(list);
    // The descending id now decides where frequency and word are equal: 5 comes before 1, and 4
    // before 0.
    ASSERT_TRUE(list.DoATripleSort(true, true, false));
    EXPECT_EQ(list.ids(), (QList<int>{5, 1, 3, 2, 4, 0}));
}

TEST(ThreeKeySort, SameKeyTwiceChangesNothingAfterTheFirst)
{
    TRowList list;
    fill(list);
    list.kinds[1] = 0;  // key 2 compares what key 1 compares
    ASSERT_TRUE(list.DoADoubleSort(true, false));
    EXPECT_EQ(list.ids(), (QList<int>{1, 5, 3, 0, 2, 4}));
}

TEST(ThreeKeySort, LargeListMatchesAStableReferenceAndYields)
{
    // Static, so that the hook and the clock, lambdas without captures, can reach them.
    static int pumps;
    pumps = 0;
    AYieldProcessProc = [] { ++pumps; };
    ResetYieldThrottle();
    static qint64 now;
    now = 0;
    SetYieldClock([] { return now += 60; });  // every call is 60 ms later

    TRowList list;
    std::vector<Row> reference;
    for (int i = 0; i < 5000; ++i) {
        // 13 frequencies and 5 words make 65 pairs for 5000 rows, so there are long runs of ties
        // to test stability on.
        const int freq = (i * 7919) % 13;
        const char word[2] = {char('a' + (i * 31) % 5), 0};
        list.add(freq, word);
        reference.push_back(*list.Items(i));
    }
    ASSERT_TRUE(list.DoADoubleSort(false, true));
    std::stable_sort(reference.begin(), reference.end(), [](const Row &a, const Row &b) {
        if (a.freq != b.freq)
            return a.freq > b.freq;
        return a.word < b.word;
    });
    QList<int> expected;
    for (const Row &r : reference)
        expected << r.id;
    EXPECT_EQ(list.ids(), expected);
    EXPECT_GT(pumps, 10);
    EXPECT_LT(list.setBases, 5000 * 20) << "a base is prepared per run of comparisons, not per comparison";

    AYieldProcessProc = nullptr;
    SetYieldClock(nullptr);
}

TEST(ThreeKeySort, ChangeDuringAYieldAbandonsTheSort)
{
    static TRowList *target;
    TRowList list;
    target = &list;
    for (int i = 0; i < 2000; ++i)
        list.add(i % 3, "w");
    const QList<int> before = list.ids();
    AYieldProcessProc = [] {
        // The count is 2001 after the first call, so the hook adds one row however often it runs.
        if (target->Count() == 2000)
            target->add(99, "new");
    };
    ResetYieldThrottle();
    SetYieldClock([] { return qint64(0); });

    EXPECT_FALSE(list.DoASingleSort(true));
    EXPECT_FALSE(list.Sorting());
    // The extra row also proves that the hook ran during the sort; without a yield the test would
    // show nothing.
    ASSERT_EQ(list.Count(), 2001);
    EXPECT_EQ(list.ids().mid(0, 2000), before) << "an abandoned sort moves nothing";

    // Clearing under the sort does not touch the freed items.
    AYieldProcessProc = [] { target->Clear(); };
    ResetYieldThrottle();
    for (int i = 0; i < 2000; ++i)
        list.add(i % 3, "w");
    EXPECT_FALSE(list.DoASingleSort(true));
    EXPECT_EQ(list.Count(), 0);

    AYieldProcessProc = nullptr;
    SetYieldClock(nullptr);
}

TEST(ThreeKeySort, NestedSortIsRefused)
{
    TRowList list;
    fill(list);
    int nestedResults = 0;
    bool nestedTried = false;
    list.onCompare = [&] {
        if (!nestedTried) {
            // Set before the nested call, so that a comparison made inside it could not start yet
            // another sort.
            nestedTried = true;
            nestedResults += list.DoASingleSort(true) ? 1 : 0;
        }
    };
    EXPECT_TRUE(list.DoADoubleSort(true, true));
    EXPECT_TRUE(nestedTried);
    EXPECT_EQ(nestedResults, 0);
    EXPECT_EQ(list.ids(), (QList<int>{1, 5, 3, 2, 0, 4}));
}

TEST(ThreeKeySort, MainDirectionToggleAndBounds)
{
    TRowList list;
    EXPECT_TRUE(list.MainSortAscending());
    // Each call flips the stored direction and returns the new one, so two calls lead back to
    // ascending.
    EXPECT_FALSE(list.ToggledMainSortAscending());
    EXPECT_TRUE(list.ToggledMainSortAscending());
    EXPECT_TRUE(list.DoADoubleSort(true, true)) << "an empty list sorts";
    list.add(1, "a");
    EXPECT_THROW(list.Items(1), EListError);
    EXPECT_THROW(list.Extract(-1), EListError);
    // Extract hands the row over to the caller, so it stays valid after it has left the list.
    std::unique_ptr<Row> taken = list.Extract(0);
    EXPECT_EQ(taken->word, QStringLiteral("a"));
    EXPECT_EQ(list.Count(), 0);
}
