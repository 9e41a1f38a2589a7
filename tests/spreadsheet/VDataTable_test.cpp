#include "spreadsheet/VDataTable.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

TEST(VirtualDataTable, AddItemKeepsOneCopyOfEachRecord)
{
    TVirtualDataTable table;
    EXPECT_EQ(table.AddItem("a"), 0);
    EXPECT_EQ(table.AddItem("b"), 1);
    EXPECT_EQ(table.AddItem("a"), 0);
    EXPECT_EQ(table.Count(), 2);
    // Records differing in any byte, a zero byte included, are distinct.
    EXPECT_EQ(table.AddItem(QByteArray("a\0", 2)), 2);
    EXPECT_EQ(table.GetItem(2), QByteArray("a\0", 2));
    EXPECT_THROW(table.GetItem(3), EListError);
}

TEST(VirtualDataTable, DuplicatesFindTheEarliest)
{
    TVirtualDataTable table;
    table.AddItemWithDuplicates("x");
    EXPECT_EQ(table.AddItemWithDuplicates("x"), 1);
    EXPECT_EQ(table.FindItem("x"), 0);
    EXPECT_EQ(table.AddItem("x"), 0);
    EXPECT_EQ(table.FindItem("y"), -1);
}

TEST(VirtualDataTable, ChangeItem)
{
    TVirtualDataTable table;
    table.AddItem("old");
    // Unchanged: the old record's position.
    EXPECT_EQ(table.ChangeItem("old", "old"), 0);
    // Changed: the new record's position, added when new.
    EXPECT_EQ(table.ChangeItem("old", "new"), 1);
    EXPECT_EQ(table.ChangeItem("new", "old"), 0);
    EXPECT_EQ(table.Count(), 2);
    // An unchanged record that is not stored is not added.
    EXPECT_EQ(table.ChangeItem("gone", "gone"), -1);
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.FindItem("old"), -1);
}
