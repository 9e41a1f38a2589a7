#include "outside/my_string_functions.h"

#include <gtest/gtest.h>

TEST(IsANumber, NumbersAsListsShowThem)
{
    for (const char *text : {"12", "0", "-3.5", "+7", "1,234", "1.234,5", "45%", " 12 ", "12.", ".5"})
        EXPECT_TRUE(IsANumber(QString::fromLatin1(text))) << text;
    for (const char *text : {"", " ", "-", "%", ".", ",", "1e5", "12a", "1 2", "word", "--1", "1-", "%12", "1%%"})
        EXPECT_FALSE(IsANumber(QString::fromLatin1(text))) << text;
}
