/*
 * Checks the order, lookup and bounds rules of a byte-string list and of two stacks, one holding
 * pointers and one holding byte strings. Reading a missing position or popping an empty stack
 * raises EListError, while deleting a missing position does nothing. Sorting follows collation
 * order instead of byte values.
 */
#include "spreadsheet/Lists.h"
#include "outside/rtl_exceptions.h"

#include <gtest/gtest.h>

TEST(AnsiStringList, AddReturnsTheNewCount)
{
    TAnsiStringList list;
    // Add returns the count after adding, so the new string's position is one less than the
    // result.
    EXPECT_EQ(list.Add("a"), 1);
    EXPECT_EQ(list.Add("b"), 2);
    EXPECT_EQ(list.Strings(1), QByteArray("b"));
}

TEST(AnsiStringList, IndexOfIsExactAndFirst)
{
    TAnsiStringList list;
    for (const char *s : {"x", "X", "y", "x"})
        list.Add(s);
    EXPECT_EQ(list.IndexOf("x"), 0);
    EXPECT_EQ(list.IndexOf("X"), 1);
    EXPECT_EQ(list.IndexOf("z"), -1);
}

TEST(AnsiStringList, DeleteIgnoresBadPositionsButStringsRaises)
{
    TAnsiStringList list;
    list.Add("a");
    list.Add("b");
    list.Delete(-1);
    // With two strings the valid positions are 0 and 1, so 2 is the first one past the end.
    list.Delete(2);
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), QByteArray("b"));
    EXPECT_THROW(list.Strings(1), EListError);
    EXPECT_THROW(list.Strings(-1), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(AnsiStringList, SortIsAscendingAndStable)
{
    TAnsiStringList list;
    for (const char *s : {"pear", "apple", "fig", "apple"})
        list.Add(s);
    list.Sort();
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Strings(0), QByteArray("apple"));
    EXPECT_EQ(list.Strings(1), QByteArray("apple"));
    EXPECT_EQ(list.Strings(2), QByteArray("fig"));
    EXPECT_EQ(list.Strings(3), QByteArray("pear"));
}

TEST(AnsiStringList, SortFollowsTheCollatorNotTheBytes)
{
    TAnsiStringList list;
    // By byte value the order would be Apple, Zebra, apple, ezra and then the string starting with
    // E9; the collator puts that one before ezra, and lower-case apple before Apple.
    for (const char *s : {"Zebra", "apple", "Apple", "\xE9t\xE9", "ezra"})
        list.Add(s);
    list.Sort();
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Strings(0), QByteArray("apple"));
    EXPECT_EQ(list.Strings(1), QByteArray("Apple"));
    EXPECT_EQ(list.Strings(2), QByteArray("\xE9t\xE9"));
    EXPECT_EQ(list.Strings(3), QByteArray("ezra"));
    EXPECT_EQ(list.Strings(4), QByteArray("Zebra"));
}

TEST(Stack, LastInFirstOut)
{
    int a = 1, b = 2;
    TStack stack;
    EXPECT_FALSE(stack.AtLeast(1));
    // An empty stack still holds at least zero entries.
    EXPECT_TRUE(stack.AtLeast(0));
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_TRUE(stack.AtLeast(2));
    EXPECT_EQ(stack.Peek(), &b);
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_THROW(stack.Pop(), EListError);
    EXPECT_THROW(stack.Peek(), EListError);
}

TEST(StringStack, LastInFirstOut)
{
    TStringStack stack;
    stack.Push("one");
    stack.Push("two");
    EXPECT_EQ(stack.Peek(), QByteArray("two"));
    EXPECT_EQ(stack.Pop(), QByteArray("two"));
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_TRUE(stack.AtLeast(1));
    EXPECT_EQ(stack.Pop(), QByteArray("one"));
    EXPECT_THROW(stack.Pop(), EListError);
}
