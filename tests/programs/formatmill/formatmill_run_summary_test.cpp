/*
 * Checks the wording that sums up a run and ends in a question mark. Most tests fill a
 * TRunSummaryChoices, pass it to RunSummaryText with a fresh TRunSummaryFlags, and compare the
 * returned string, whose lines are split by carriage returns, with one built from the message
 * constants. The call also fills the flags, so the filter test checks them beside the text. The
 * last test covers the helpers that list conversion types and choose a linking character.
 */
#include "programs/formatmill/formatmill_run_summary.h"

#include "outside/generalruntime_const.h"
#include "outside/sysutils_format.h"

#include <gtest/gtest.h>

namespace {

QString head(int n) { return Format(MVNTotalTextsToProcess, {double(n)}); }

TEST(RunSummary, FilterOffAndConversionOff)
{
    // Equal counts mean that no text lies in a sub-folder, so the first line carries no sub-folder
    // remark; the filter and conversion choices keep their defaults.
    TRunSummaryChoices c;
    c.files_found = 3;
    c.files_in_head_folder = 3;
    TRunSummaryFlags flags;
    const QString s = RunSummaryText(c, flags);
    EXPECT_EQ(s, head(3) + QStringLiteral("\r-- ") + MVFilters + MVNone + QStringLiteral("\r-- ") + MVConversion +
                     MVNone + u'?');
}

TEST(RunSummary, TheFirstLineCountsTheTextsInSingularOrPlural)
{
    const struct {
        int found;
        const char *line;
    } cases[] = {{0, "0 texts to process"}, {1, "1 text to process"}, {2, "2 texts to process"}};
    for (const auto &c : cases) {
        TRunSummaryChoices choices;
        choices.files_found = c.found;
        choices.files_in_head_folder = c.found;
        TRunSummaryFlags flags;
        // Taking section 0 to 0 keeps what stands before the first carriage return, so only the
        // count line is compared.
        EXPECT_EQ(RunSummaryText(choices, flags).section(u'\r', 0, 0), QString::fromUtf8(c.line)) << c.found;
    }
}

TEST(RunSummary, SubFolderCountAndFilterParts)
{
    struct Case {
        const char *name;
        TFileFilterType action;
        TFileFilterPlaceType place;
        QString containing;
        QString expectedFilter;
        bool tryAll;
    };
    // replace() works in place, so it is given a QString copy of the constant.
    const QString place = QString(MVBetweenXandY).replace(QStringLiteral("%s and %s"), QStringLiteral("<a> and </a>"));
    const Case cases[] = {
        {"no filtering", TFno_filtering, TFFP_anywhere, QStringLiteral("x"), QString(MVNone), false},
        {"delete", TFdelete, TFFP_between, QStringLiteral("cat"),
         MVDeleteFilesContaining + QStringLiteral("\r") + place + QStringLiteral("\rcat"), false},
        {"move, any of the list", TFMove, TFFP_anywhere, QStringLiteral("a ") + MVANYINTHISLIST,
         MVMoveFilesContaining + QStringLiteral("\r") + MVAnyOfTheItemsContainedInTheList + QStringLiteral("\r") +
             MVAnywhereInEachText + QStringLiteral("\r") + MVTo + QStringLiteral("\r/t, ") + MVAddingTxtIfNecessary +
             QStringLiteral(", ") + MVBuildingSubFolders,
         true},
    };
    for (const Case &c : cases) {
        TRunSummaryChoices ch;
        ch.files_found = 5;
        ch.files_in_head_folder = 2;
        // The filter is on for every row, so the first row shows that TFno_filtering alone gives
        // MVNone, even with a search text present.
        ch.filter_on = true;
        ch.filter_action = c.action;
        ch.filter_place = c.place;
        ch.containing = c.containing;
        ch.between1 = QStringLiteral("<a>");
        ch.between2 = QStringLiteral("</a>");
        ch.copy_or_move_folder = QStringLiteral("/t");
        ch.add_txt = true;
        ch.build_sub_dir = true;
        TRunSummaryFlags flags;
        const QString s = RunSummaryText(ch, flags);
        // 5 found less 2 in the head folder leaves 3 in sub-folders.
        const QString expectedHead =
            head(5) + u' ' + Format(MVIncludingNInSubFolders, {3.0}) + QStringLiteral("\r") + MVFilters;
        EXPECT_TRUE(s.startsWith(expectedHead + c.expectedFilter + QStringLiteral("\r-- "))) << c.name << "\n"
                                                                                             << s.toStdString();
        EXPECT_TRUE(s.endsWith(u'?'));
        EXPECT_EQ(flags.try_all_search_strings, c.tryAll) << c.name;
        // Only a move or a copy takes the copy flags.
        EXPECT_EQ(flags.addTxt, c.action == TFMove) << c.name;
    }
}

TEST(RunSummary, OperationListInMemberOrder)
{
    // The set is written out of order on purpose: the list follows the order of the enum members,
    // not that of the initialiser.
    EXPECT_EQ(ConvertTypeListText(TSetOfTFileConvertType{TC_curlies_and_dashes, TC_into_Unicode, TC_adding_TXT}, u'_'),
              QString(MVIntoUnicode) + u',' + MVAddingTXT + u',' + MVCurlyQuotesAndDashes);
    // A codepage change adds the resulting format in brackets: Unicode when TC_into_Unicode is
    // also in the set, single-byte when it is not.
    EXPECT_EQ(ConvertTypeListText(TSetOfTFileConvertType{TC_from_Codepage, TC_into_Unicode}, u'_'),
              QString(MVCodepageChange) + u',' + MVIntoUnicode + QStringLiteral(" (") + MVUnicode + u')');
    EXPECT_EQ(ConvertTypeListText(TSetOfTFileConvertType{TC_from_Codepage}, u'_'),
              QString(MVCodepageChange) + QStringLiteral(" (") + MVSingleByteFormat + u')');
    // The linking character & comes back doubled.
    EXPECT_EQ(ConvertTypeListText(TSetOfTFileConvertType{TC_MWU_Underscoring}, u'&'),
              Format(MVMLinkingMWUsWithX, {QStringLiteral("&&")}));
    // A box text of exactly one character is used as it stands; two characters or none fall back
    // to the underscore.
    EXPECT_EQ(LinkingCharOfBox(QStringLiteral("+")), QChar(u'+'));
    EXPECT_EQ(LinkingCharOfBox(QStringLiteral("++")), QChar(u'_'));
    EXPECT_EQ(LinkingCharOfBox(QString()), QChar(u'_'));
    for (const QString &name : FileConvertTypeNames)
        EXPECT_FALSE(name.isEmpty());
}

}  // namespace
