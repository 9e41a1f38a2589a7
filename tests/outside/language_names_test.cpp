/*
 * Checks how language names are shortened and how the list of names finds, sorts and deletes its
 * entries. The list test is one sequence on a single list, so each step relies on the order and
 * count the steps before it left.
 */
#include "outside/language_names.h"

#include <gtest/gtest.h>

TEST(LanguageNames, ShortenedNamesLoseWhatQualifiesThem)
{
    const std::pair<const char *, const char *> cases[] = {
        {"English", "English"},
        {"Norwegian (Bokmal)", "Norwegian"},
        {"Chinese, Simplified", "Chinese"},
        {"  Spanish (Spain, traditional)  ", "Spanish"},
        {"(only brackets)", "(only brackets)"},
        {"", ""},
    };
    for (const auto &[name, shortened] : cases)
        EXPECT_EQ(ShortenedSysLanguageName(QString::fromLatin1(name)), QString::fromLatin1(shortened)) << name;
}

TEST(LanguageNames, TheListFindsAndSortsWithoutRegardToCaseAndOwnsItsRecords)
{
    TListOfAllNamesStringlist list;
    auto add = [&](const char *name, uint32_t id) {
        TMyLangRec rec;
        rec.name = QString::fromLatin1(name);
        rec.language_id = id;
        return list.AddObject(rec.name, std::make_unique<TMyLangRecHolder>(rec));
    };
    EXPECT_EQ(add("welsh", 1), 0);
    add("Basque", 2);
    add("afrikaans", 3);
    add("Welsh", 4);
    // Both "welsh" at 0 and "Welsh" at 3 match; the first one is returned.
    EXPECT_EQ(list.IndexOf(QStringLiteral("WELSH")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("Maori")), -1);
    list.Sort();
    EXPECT_EQ(list.Strings(0), QStringLiteral("afrikaans"));
    EXPECT_EQ(list.Strings(1), QStringLiteral("Basque"));
    // Stable: the two spellings keep their order.
    EXPECT_EQ(list.Objects(2)->data.language_id, 1u);
    EXPECT_EQ(list.Objects(3)->data.language_id, 4u);
    // Index 1 is "Basque", so four entries become three. The next two indexes lie outside the list
    // and must change nothing.
    list.Delete(1);
    list.Delete(-1);
    list.Delete(99);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Objects(99), nullptr);
    EXPECT_TRUE(list.Strings(-1).isEmpty());
}
