/*
 * Checks the table that maps help context numbers to topic names, and the lookups built on it. The
 * table must be strictly ascending with well-formed names; a lookup finds a row by its exact
 * number and otherwise falls back to "getting_started". Rows marked legacyliftOnly count only when
 * the caller's flag, or the current tool if no flag is given, allows them. Page addresses are then
 * built from the looked-up name. The current tool is shared state, so the test that changes it
 * puts it back.
 */
#include "core/help_topics.h"
#include "outside/my_types.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <climits>
#include <set>

TEST(HelpTopics, TableHasEveryRowOnceInOrder)
{
    const auto rows = HelpTopicRows();
    ASSERT_EQ(rows.size(), 418u);
    EXPECT_EQ(rows.front().context, 1000);
    EXPECT_EQ(rows.back().context, 5500);
    // Strictly less rules out duplicates as well as wrong order.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].context, rows[i].context) << "row " << i;
}

TEST(HelpTopics, TopicNamesAreWellFormed)
{
    // Letters, digits and underscores, optionally "#" and an anchor; the part
    // before "#" never longer than 30 characters.
    const QRegularExpression form(QStringLiteral("^([A-Za-z0-9_]{1,30})(#[A-Za-z0-9_]+)?$"));
    for (const THelpTopicRow &row : HelpTopicRows())
        EXPECT_TRUE(form.match(QLatin1String(row.topic)).hasMatch()) << row.context << " " << row.topic;
}

TEST(HelpTopics, OnlyTheFiveLastRowsAreLegacyliftOnly)
{
    std::set<int32_t> flagged;
    for (const THelpTopicRow &row : HelpTopicRows())
        if (row.legacyliftOnly)
            flagged.insert(row.context);
    // Comparing whole sets fails on a missing row as well as on an extra one.
    EXPECT_EQ(flagged, (std::set<int32_t>{5460, 5470, 5480, 5490, 5500}));
}

TEST(HelpTopics, LookupIsAnExactMatch)
{
    struct Case {
        int32_t context;
        // The neighbours matter most: 1191 has a row while 1190 and 1192 do not, so a
        // nearest-number lookup would fail here. None of these numbers belongs to a legacyliftOnly
        // row, which is why both flag values must give the same topic.
        const char *topic;
    } const cases[] = {
        {1000, "getting_started"},
        {999, "getting_started"},
        {1010, "Zerorudi"},
        {1150, "text_characteristics#hyphens"},
        {1190, "getting_started"},
        {1191, "text_characteristics#end_of_section"},
        {1192, "getting_started"},
        {2182, "morvelincontrollerconcordsett#KwickerCharactersToSave"},
        {2210, "2_WordFreq_analysis_info"},
        {2670, "aligner_translation_mismatch_i"},
        {3420, "full_drive_folder_name_needed_"},
        {4770, "File_types"},
        {4771, "New_item"},
        {4774, "New_item4"},
        {4775, "New_item5"},
        {4776, "getting_started"},
        {5340, "Marking_entries_"},
        {5450, "Collocates_and_lemmas"},
        {5455, "getting_started"},
        {5510, "getting_started"},
        {0, "getting_started"},
        {-1, "getting_started"},
        {-1000, "getting_started"},
        {INT_MIN, "getting_started"},
        {INT_MAX, "getting_started"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HelpContextToTopicName(c.context, false), QLatin1String(c.topic)) << c.context;
        EXPECT_EQ(HelpContextToTopicName(c.context, true), QLatin1String(c.topic)) << c.context;
    }
}

TEST(HelpTopics, LegacyliftRowsCountOnlyInLegacylift)
{
    struct Case {
        int32_t context;
        const char *topic;
    } const cases[] = {
        {5460, "Summary_statistics"},
        {5470, "Summary_statisticsWL"},
        {5480, "Only_X_of_words_found_in_refer"},
        {5490, "No_fonts_available"},
        {5500, "Move_files_to_subfolders"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HelpContextToTopicName(c.context, true), QLatin1String(c.topic)) << c.context;
        EXPECT_EQ(HelpContextToTopicName(c.context, false), QLatin1String("getting_started")) << c.context;
    }
}

TEST(HelpTopics, RunningProgramDecidesOnTheLegacyliftRows)
{
    // The lookup without a flag reads this global. Tool 10 lets the marked rows count, while 6,
    // 13, 15 and 17 do not; 1191 and 5450 are unmarked rows and are found either way.
    const tool_type saved = current_tool_var;
    SetCurrentTool(10);
    EXPECT_EQ(HelpContextToTopicName(5460), QStringLiteral("Summary_statistics"));
    EXPECT_EQ(HelpContextToTopicName(1191), QStringLiteral("text_characteristics#end_of_section"));
    for (int tool : {6, 13, 15, 17}) {
        SetCurrentTool(tool);
        EXPECT_EQ(HelpContextToTopicName(5460), QStringLiteral("getting_started")) << tool;
        EXPECT_EQ(HelpContextToTopicName(5450), QStringLiteral("Collocates_and_lemmas")) << tool;
    }
    current_tool_var = saved;
}

TEST(HelpTopics, PageAddressJoinsBaseTopicAndExtension)
{
    const QString base = QLatin1String(MorvelinHelpURL);
    // With an empty base the comparisons below would still pass and prove nothing about the
    // joining.
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(BuildHelpPageURL(1150), base + QStringLiteral("text_characteristics#hyphens.htm"));
    EXPECT_EQ(BuildHelpPageURL(2182), base + QStringLiteral("morvelincontrollerconcordsett#KwickerCharactersToSave.htm"));
    // A number without a row still gives a complete address, that of the fallback topic.
    EXPECT_EQ(BuildHelpPageURL(-5), base + QStringLiteral("getting_started.htm"));
}
