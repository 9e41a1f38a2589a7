/*
 * Exercises hash containers that find entries by a byte key, which a caller's getter reads from
 * each stored pointer or which is the stored string itself. The lists hand back positions as well,
 * so adding, removing, renaming and growing must keep slots and positions in step. The tests own
 * the items and must keep their addresses stable while a list points at them.
 */
#include "spreadsheet/HList.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct Item {
    QByteArray key;
};

// Items whose keys the test can change in place.
struct Fixture {
    // A deque keeps its elements in place when push_back grows it, so the pointers given to the
    // list stay valid; a vector could move them.
    std::deque<Item> items;
    THashedList list{7, [](void *p, QByteArray &key) { key = static_cast<Item *>(p)->key; }};

    void add(const QByteArray &key)
    {
        items.push_back({key});
        list.Add(&items.back());
    }
};

}  // namespace

TEST(HashTable, ZeroSlotsIsRefused)
{
    try {
        THashTable table(0, nullptr);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Bad hash table size !"));
    }
    EXPECT_THROW(THashedStringList(0), Exception);
}

TEST(HashTable, AbsentKeyLeavesFoundFalse)
{
    THashedStringList strings(7);
    strings.Add("a");
    // Entries here are positions cast to pointers, so nullptr stands for position 0 and the getter
    // answers "a" for it.
    THashTable table(7, [&](void *p, QByteArray &key) {
        key = strings.Strings(static_cast<int32_t>(reinterpret_cast<intptr_t>(p)));
    });
    table.Add(nullptr);  // position 0: a null entry
    EXPECT_EQ(table.ItemByKey("b"), nullptr);
    EXPECT_FALSE(table.Found());
    // Hit and miss both return nullptr here, so Found has to tell them apart.
    EXPECT_EQ(table.ItemByKey("a"), nullptr);
    EXPECT_TRUE(table.Found());
    table.RemoveEntry(nullptr);
    EXPECT_EQ(table.ItemByKey("a"), nullptr);
    EXPECT_FALSE(table.Found());
}

TEST(HashTable, WithoutAGetterTheKeyStaysAsItCame)
{
    THashTable table(3, nullptr);
    QByteArray key = "kept";
    int dummy = 0;
    table.GetItemKey(&dummy, key);
    EXPECT_EQ(key, QByteArray("kept"));
}

TEST(HashedList, ManyKeysInFewSlotsAreAllFound)
{
    Fixture f;
    for (int i = 0; i < 78; ++i)
        f.add("key" + QByteArray::number(i));
    // The empty key has a slot too.
    f.add("");
    for (int i = 0; i < 78; ++i) {
        EXPECT_EQ(f.list.IndexByKey("key" + QByteArray::number(i)), i);
        EXPECT_EQ(f.list.ItemByKey("key" + QByteArray::number(i)), &f.items[i]);
    }
    EXPECT_EQ(f.list.IndexByKey(""), 78);
    EXPECT_EQ(f.list.IndexByKey("nokey"), -1);
    EXPECT_EQ(f.list.ItemByKey("nokey"), nullptr);
    EXPECT_EQ(f.list.Count(), 79);
}

TEST(HashedList, RemoveShiftsLaterPositionsDown)
{
    Fixture f;
    for (int i = 0; i < 10; ++i)
        f.add("k" + QByteArray::number(i));
    f.list.RemoveItemByKey("k3");
    EXPECT_EQ(f.list.Count(), 9);
    EXPECT_EQ(f.list.IndexByKey("k3"), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.list.IndexByKey("k" + QByteArray::number(i)), i);
    for (int i = 4; i < 10; ++i) {
        // Position 3 was removed, so k4 moves from 4 to 3 and k9 from 9 to 8.
        EXPECT_EQ(f.list.IndexByKey("k" + QByteArray::number(i)), i - 1);
        EXPECT_EQ(f.list.Items(i - 1), &f.items[i]);
    }
    f.list.RemoveItemByKey("absent");
    EXPECT_EQ(f.list.Count(), 9);
    EXPECT_THROW(f.list.Items(9), EListError);
}

TEST(HashedList, ItemKeyChangedRefilesTheItem)
{
    Fixture f;
    for (int i = 0; i < 5; ++i)
        f.add("k" + QByteArray::number(i));
    f.items[2].key = "renamed";
    // The item already yields its new key, so the old one is passed to identify where it was
    // filed.
    f.list.ItemKeyChanged(2, "k2");
    EXPECT_EQ(f.list.IndexByKey("renamed"), 2);
    EXPECT_EQ(f.list.IndexByKey("k2"), -1);
    // Later removals still shift the refiled position.
    f.list.RemoveItemByKey("k0");
    EXPECT_EQ(f.list.IndexByKey("renamed"), 1);
}

TEST(HashedList, GrowsSoBucketsStayShort)
{
    std::vector<Item> items(20000);
    THashedList list(7, [](void *p, QByteArray &key) { key = static_cast<Item *>(p)->key; });
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = "R" + QByteArray::number(int(i));
        list.Add(&items[i]);
    }
    EXPECT_GT(list.HTableSize(), 7u);
    // Seven slots would average about 2857 items each, so staying under 40 needs growth.
    EXPECT_LT(list.LongestBucket(), 40);
    for (size_t i = 0; i < items.size(); i += 997)
        EXPECT_EQ(list.IndexByKey(items[i].key), int(i));
}

TEST(HashedList, GrowthKeepsTheEarlierOfEqualKeysFirst)
{
    // All 200 keys share one slot whatever the table size, so growth has to refile them without
    // reversing their order.
    std::vector<Item> items(200, Item{"same"});
    THashedList list(1, [](void *p, QByteArray &key) { key = static_cast<Item *>(p)->key; });
    for (Item &item : items)
        list.Add(&item);
    EXPECT_GT(list.HTableSize(), 1u);
    EXPECT_EQ(list.IndexByKey("same"), 0);
}

TEST(HashedStringList, EqualStringsFindTheEarlierOne)
{
    THashedStringList list(16383);
    list.Add("x");
    list.Add("y");
    list.Add("x");
    EXPECT_EQ(list.IndexByKey("x"), 0);
    EXPECT_EQ(list.IndexByKey("y"), 1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ItemByKey("y"), QByteArray("y"));
    // Case matters, and a miss gives an empty array, which looks the same as a stored empty
    // string; IndexByKey gives -1 instead.
    EXPECT_EQ(list.ItemByKey("X"), QByteArray());
    EXPECT_EQ(list.IndexByKey("X"), -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexByKey("x"), -1);
    list.Add("z");
    EXPECT_EQ(list.IndexByKey("z"), 0);
}
