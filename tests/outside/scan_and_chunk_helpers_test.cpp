// The slot of a value among ascending limits, chunking of comma-separated
// texts, insertion into file names and the primary-language test.
#include "outside/scan_and_chunk_helpers.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ScanForIntBigger, FindsTheFirstGreaterElement)
{
    // The slot is the index of the first limit strictly greater than the value: 10 is not greater
    // than 10, so it gets slot 1. Nothing in the list exceeds the last limit, so that value itself
    // gives -1, as an empty list does.
    const std::vector<int32_t> starts{10, 20, 30, 2147483647};
    struct Case {
        int64_t value;
        int32_t slot;
    } cases[] = {
        {0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {29, 2}, {30, 3}, {2147483646, 3}, {2147483647, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScanForIntBigger(starts, c.value), c.slot) << c.value;
    EXPECT_EQ(ScanForIntBigger({}, 5), -1);
}

TEST(StringInNCharacterChunks, BreaksAtCommasWithinTheLimit)
{
    // The break replaces the comma and does not count towards n: "ab,cd,ef,gh" with 5 gives
    // "ab,cd" and "ef,gh", five characters each. A limit of 0 leaves the text whole.
    struct Case {
        QString text;
        int32_t n;
        QString chunked;
    } cases[] = {
        {"", 5, ""},
        {"abc", 5, "abc"},
        {"abcde", 5, "abcde"},
        // A comma right after n characters closes a full chunk.
        {"abcde,fg", 5, "abcde\tfg"},
        {"ab,cd,ef,gh", 5, "ab,cd\tef,gh"},
        {"a,b,c,d,e,f,g", 3, "a,b\tc,d\te,f\tg"},
        // No comma in reach: a hard cut.
        {"abcdefghij", 4, "abcd\tefgh\tij"},
        {"abcdefg,h", 3, "abc\tdef\tg,h"},
        {"abc", 0, "abc"},
    };
    for (const Case &c : cases) {
        const QString got = StringInNCharacterChunks(c.text, c.n);
        EXPECT_EQ(got, c.chunked) << c.text.toStdString();
        // With a limit of 0 the text is not chunked, so there is no size to hold the chunks to.
        if (c.n > 0) {
            for (const QString &chunk : got.split(QLatin1Char('\t')))
                EXPECT_LE(chunk.size(), c.n) << c.text.toStdString();
        }
    }
}

TEST(StringInNCharacterChunks, KeepsEveryItemOfALongList)
{
    QStringList items;
    // No item holds a comma and the longest have ten characters, far below 120, so a hard cut is
    // never needed here.
    for (int i = 0; i < 200; ++i)
        items << QStringLiteral("word%1(%2)").arg(i).arg(i % 7 + 1);
    const QString chunked = StringInNCharacterChunks(items.join(QLatin1Char(',')), 120);
    QStringList back;
    for (const QString &chunk : chunked.split(QLatin1Char('\t'))) {
        EXPECT_LE(chunk.size(), 120);
        back << chunk.split(QLatin1Char(','));
    }
    // Equal only if each tab stands in place of a comma; a comma left beside a tab would give an
    // empty item.
    EXPECT_EQ(back, items);
}

TEST(FilenameWithInsertion, GoesBeforeTheExtensionOfTheNameOnly)
{
    // Only a dot after the last slash or backslash starts an extension, and of several dots the
    // last one counts: the dot in "/data.d/list" belongs to the folder, so the insertion goes to
    // the end.
    struct Case {
        QString name;
        bool before;
        QString result;
    } cases[] = {
        {"/data/list.txt", true, "/data/list_mw.txt"},
        {"/data/list.old.lst", true, "/data/list.old_mw.lst"},
        {"/data.d/list", true, "/data.d/list_mw"},
        {"C:\\data.d\\list", true, "C:\\data.d\\list_mw"},
        {"C:\\data\\list.lst", true, "C:\\data\\list_mw.lst"},
        {"list.txt", false, "list.txt_mw"},
        {"", true, "_mw"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FilenameWithInsertion(c.name, QStringLiteral("_mw"), c.before), c.result) << c.name.toStdString();
}

TEST(SamePrimaryLanguage, ComparesTheLowTenBits)
{
    // 1033 is 1024 + 9 and 2057 is 2 * 1024 + 9, so both leave 9 in the low ten bits; 1036 leaves
    // 12.
    EXPECT_TRUE(SamePrimaryLanguage(1033, 2057));   // English (US, UK)
    EXPECT_TRUE(SamePrimaryLanguage(3082, 1034));   // Spanish
    EXPECT_FALSE(SamePrimaryLanguage(1033, 1036));  // English, French
    EXPECT_FALSE(SamePrimaryLanguage(1031, 1043));  // German, Dutch
}
