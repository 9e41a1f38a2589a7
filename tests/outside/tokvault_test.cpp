/*
 * Checks the store of settings that the tools share through one file, from the typed getters and
 * setters down to the bytes on disk. A getter answers with a stored value or with its default; a
 * setter changes the file under a lock, so that several processes can write to it without losing
 * each other's changes. Values that change often go to a second, passing store beside the first.
 * The later tests work on TTokvaultFile directly, with damaged, oversized and locked files, and
 * then run real child processes against the same store.
 */
#include "outside/mdef.h"
#include "outside/message_bus.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "outside/tokvault_records.h"
#include "address_space.h"
#include "file_tree_check.h"
#include "testsupport.h"
#include "user_locale_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Every test gets a store file of its own.
class TokvaultStore : public ::testing::Test {
protected:
    // The file is named but not created, so each test begins with a store that has nothing in it
    // and answers with defaults.
    void SetUp() override
    {
        path = dir.file(QStringLiteral("tokvault6.dat"));
        SetTokvaultFilename(path);
    }
    // The store's name belongs to the whole process, so it is taken off the scratch file while the
    // fixture's folder still exists.
    void TearDown() override { SetTokvaultFilename(QString()); }

    testsupport::ScratchDir dir;
    QString path;
};

// One row of the table of defaults. Wrapping the getter in a function lets getters of different
// types share the table, and delays the call until the fixture has pointed the store at its own
// file.
struct ScalarDefault {
    const char *name;
    std::function<QVariant()> get;
    QVariant expected;
};

}  // namespace

TEST_F(TokvaultStore, EveryValueReadsAsItsDefaultUntilSet)
{
    // The casts to int and qlonglong bring short integers and window handles to a type that
    // compares with the expected QVariant. A getter of unsigned type is matched with an unsigned
    // constant such as 0u.
    const QList<ScalarDefault> cases = {
        {"GetTagsWanted", [] { return QVariant(GetTagsWanted()); }, false},
        {"GetIgnoreTagsSpan", [] { return QVariant(GetIgnoreTagsSpan()); }, 1000},
        {"GetEndOfTextHeader", [] { return QVariant(GetEndOfTextHeader()); }, QString()},
        {"GetTimesEndOfTextHeaderCut", [] { return QVariant(GetTimesEndOfTextHeaderCut()); }, 0},
        {"GetCutStartOfTextLine", [] { return QVariant(GetCutStartOfTextLine()); }, 0},
        {"GetLogging", [] { return QVariant(GetLogging()); }, false},
        {"GetConvertTextFileOptions", [] { return QVariant(GetConvertTextFileOptions()); }, 0u},
        {"GetMatchActionWanted", [] { return QVariant(GetMatchActionWanted(3)); }, 0},
        {"GetLemmaMatchStopFilename", [] { return QVariant(GetLemmaMatchStopFilename(3, 2)); }, QString()},
        {"GetLemmaMatchStopWanted", [] { return QVariant(GetLemmaMatchStopWanted(3, 2)); }, false},
        {"GetMenuItemChecked", [] { return QVariant(GetMenuItemChecked(17)); }, false},
        {"GetMenuShortcut", [] { return QVariant(int(GetMenuShortcut(17, 0))); }, 0},
        {"GetMVHelpAccessMode", [] { return QVariant(GetMVHelpAccessMode()); }, 1},
        {"GetTMSOfficeStyleNum", [] { return QVariant(GetTMSOfficeStyleNum()); }, 1},
        {"GetTokenLimit", [] { return QVariant(GetTokenLimit()); }, 1000},
        {"GetMinimumWordLength", [] { return QVariant(GetMinimumWordLength()); }, 1},
        {"GetMaximumWordLength", [] { return QVariant(GetMaximumWordLength()); }, 50},
        {"GetMaximumWordFrequency", [] { return QVariant(GetMaximumWordFrequency()); }, 2147483647},
        {"GetMinimumAssociateTexts", [] { return QVariant(int(GetMinimumAssociateTexts())); }, 5},
        {"GetRandomRange", [] { return QVariant(GetRandomRange()); }, 10},
        {"GetBaseHeadingsWidth", [] { return QVariant(GetBaseHeadingsWidth(0)); }, 500},
        {"GetCarryoutProcedureTagBoolean", [] { return QVariant(GetCarryoutProcedureTagBoolean(58)); }, true},
        {"GetConc_SW_TXT_Marker", [] { return QVariant(GetConc_SW_TXT_Marker()); }, QStringLiteral("*")},
        {"GetConc_Context_W_TXT_Marker", [] { return QVariant(GetConc_Context_W_TXT_Marker()); }, QStringLiteral("#")},
        {"GetShellWnd", [] { return QVariant(qlonglong(GetShellWnd())); }, qlonglong(0)},
        {"GetMVShellInitialised", [] { return QVariant(GetMVShellInitialised()); }, false},
    };
    for (const ScalarDefault &c : cases)
        EXPECT_EQ(c.get(), c.expected) << c.name;
    EXPECT_EQ(GetDefaultColumns(0), QList<bool>(21, true));
    EXPECT_EQ(GetMenuCurrentShortcuts().size(), 200);
    EXPECT_FALSE(GetUserReadWriteFolder().isEmpty());
    // Callers join a file name with a slash of their own, so the folder comes without one.
    EXPECT_FALSE(GetUserReadWriteFolder().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(tokvault6::GetLogFilename().startsWith(GetUserReadWriteFolder()));
    EXPECT_TRUE(QFileInfo(GetTempZipFolder()).isDir());
    // Reading defaults writes nothing.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(TokvaultStore, ValuesAreKeptPerTool)
{
    SetTokvaultValue(3, QStringLiteral("MatchActionWanted"), 2);
    // A setting with several slots has the slot number in its key: ".2" here is what
    // GetLemmaMatchStopFilename(3, 2) reads. Slot 0 of the same tool and slot 2 of tool 4 stay at
    // their defaults.
    SetTokvaultValue(3, QStringLiteral("LemmaMatchStopFilename.2"), QStringLiteral("/lists/stop.txt"));
    // The value comes first and the number last in this setter, the other way round from
    // SetTokvaultValue.
    SetFastMinimalProcessing(true, 0);
    EXPECT_EQ(GetMatchActionWanted(3), 2);
    EXPECT_EQ(GetMatchActionWanted(5), 0);
    EXPECT_EQ(GetLemmaMatchStopFilename(3, 2), QStringLiteral("/lists/stop.txt"));
    EXPECT_EQ(GetLemmaMatchStopFilename(3, 0), QString());
    EXPECT_EQ(GetLemmaMatchStopFilename(4, 2), QString());
    EXPECT_TRUE(GetFastMinimalProcessing(0));
    EXPECT_FALSE(GetFastMinimalProcessing(1));
}

TEST_F(TokvaultStore, SettersRoundTripThroughTheFile)
{
    SetMenuItemChecked(100, true);
    SetMenuShortcut(12, 0, 0x4043);
    SetMenuShortcut(13, 1, 0x4044);  // another set: not the current table
    SetPopupMenuTagInUse(5, true);
    // The last character is a surrogate pair, so the string must come back with both of its units.
    SetCurrentCustomSortString(QStringLiteral("a\u00e1bc\U0001F600"));
    SetTimesEndOfTextHeaderCut(7);
    IncTimesEndOfTextHeaderCut();
    SetTempURL(QStringLiteral("/media/a.mp3"));
    SetTempFilename(QStringLiteral("/texts/a.txt"));
    // A negative start and a duration beyond 32 bits: 1 << 40 cut down to an int would be 0.
    SetTempDoubleInt64(-5, int64_t(1) << 40);
    SetNewChoiceOfTextFiles(true, true);

    // A second store on the same file sees all of it.
    SetTokvaultFilename(path);
    EXPECT_TRUE(GetMenuItemChecked(100));
    EXPECT_FALSE(GetMenuItemChecked(101));
    EXPECT_EQ(GetMenuShortcut(12, 0), 0x4043);
    EXPECT_EQ(GetMenuShortcut(13, 1), 0x4044);
    const QList<uint16_t> shortcuts = GetMenuCurrentShortcuts();
    EXPECT_EQ(shortcuts.at(12), 0x4043);
    // The current table is made from set 0 alone; the 0x4044 given to tag 13 in set 1 does not
    // show in it.
    EXPECT_EQ(shortcuts.at(13), 0);
    EXPECT_TRUE(GetPopupMenuTagInUse(5));
    EXPECT_EQ(GetCurrentCustomSortString(), QStringLiteral("a\u00e1bc\U0001F600"));
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 8);
    EXPECT_EQ(GetTempURL(), QStringLiteral("/media/a.mp3"));
    EXPECT_EQ(GetTempFilename(), QStringLiteral("/texts/a.txt"));
    int64_t start = 0, duration = 0;
    GetTempDoubleInt64(start, duration);
    EXPECT_EQ(start, -5);
    EXPECT_EQ(duration, int64_t(1) << 40);

    // Clears the popup tags as a group and must not touch other keys, which the tick on item 100
    // shows.
    ClearPopupMenuTagsInUse();
    EXPECT_FALSE(GetPopupMenuTagInUse(5));
    EXPECT_TRUE(GetMenuItemChecked(100));
}

TEST_F(TokvaultStore, TextsComeBackAsCopies)
{
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("</head>;<body>"));
    QString marker = GetEndOfTextHeader();
    // Changes the caller's string in place. If the getter handed out the stored text itself, the
    // next call would return it with the X.
    marker[0] = QLatin1Char('X');
    EXPECT_EQ(GetEndOfTextHeader(), QStringLiteral("</head>;<body>"));
}

// The code page of 8-bit texts follows the user's locale until a language
// is stored, as it follows the system's locale where the records come from.
TEST_F(TokvaultStore, WithNoLanguageStoredTheTextSettingsTakeTheUsersLocale)
{
    // The code page follows the script and not just the language: Serbian is 1250 with the @latin
    // modifier and 1251 without it. A locale with no encoding suffix, such as uk_UA, is understood
    // as well, and an unknown or missing one counts as English.
    struct Case {
        const char *lang;
        int32_t lcid;
        uint16_t codePage;
        const char *name;
    } cases[] = {
        {"ru_RU.UTF-8", 1049, 1251, "Russian"},   {"el_GR.UTF-8", 1032, 1253, "Greek"},
        {"pl_PL.UTF-8", 1045, 1250, "Polish"},    {"tr_TR.UTF-8", 1055, 1254, "Turkish"},
        {"lt_LT.UTF-8", 1063, 1257, "Lithuanian"}, {"he_IL.UTF-8", 1037, 1255, "Hebrew"},
        {"uk_UA", 1058, 1251, "Ukrainian"},       {"sr_RS@latin", 2074, 1250, "Serbian"},
        {"sr_RS", 3098, 1251, "Serbian"},         {"de_AT.UTF-8", 3079, 1252, "German"},
        {"fr_CA.UTF-8", 3084, 1252, "French"},    {"ja_JP.UTF-8", 1041, 932, "Japanese"},
        // A language without an 8-bit page reads 8-bit texts as the system page.
        {"hi_IN.UTF-8", 1081, 1252, "Hindi"},
        {"C.UTF-8", 1033, 1252, "English"},       {nullptr, 1033, 1252, "English"},
        {"xx_YY.UTF-8", 1033, 1252, "English"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "no LANG");
        // The locale changes with every pass while the store stays the same. Reading must
        // therefore not save the language it worked out, or the second case would still get the
        // Russian of the first.
        const TUserLocaleVariables variables(nullptr, nullptr, c.lang);
        textsett_rec32 settings;
        GetTextSettings(settings);
        EXPECT_EQ(settings.lang_details.LCID, c.lcid);
        EXPECT_EQ(settings.lang_details.codepage, c.codePage);
        EXPECT_EQ(WideText(settings.lang_details.language_name), QString::fromLatin1(c.name));
        EXPECT_EQ(CurrentLanguageName(), QString::fromLatin1(c.name));
        // The rest of the default stays as it was.
        EXPECT_EQ(WideText(settings.lang_details.allowed_in_words), QStringLiteral("'"));
        EXPECT_EQ(WideText(settings.default_tag_brackets.opening), QStringLiteral("<"));
        // The keywords settings carry language details of their own, which have to follow the same
        // locale.
        MV_keywords_settings_type32 keywords;
        GetKeywordsSettings(keywords);
        EXPECT_EQ(keywords.lang_details.LCID, c.lcid);
    }

    // A stored language wins, whatever the locale says later.
    const TUserLocaleVariables russian(nullptr, nullptr, "ru_RU.UTF-8");
    // Stored under a Russian locale and read under a German one, so an answer of Greek can have
    // come from neither.
    fixed_lang_details_rec32 greek;
    greek.LCID = 1032;
    greek.codepage = 1253;
    SetWideText(greek.language_name, QStringLiteral("Greek"));
    SetLangDetails(greek);
    const TUserLocaleVariables german(nullptr, nullptr, "de_DE.UTF-8");
    textsett_rec32 settings;
    GetTextSettings(settings);
    EXPECT_EQ(settings.lang_details.LCID, 1032);
    EXPECT_EQ(settings.lang_details.codepage, 1253);
}

TEST_F(TokvaultStore, RecordsDefaultAndRoundTripWhole)
{
    // Fixes the locale, since the default language would otherwise depend on the machine the test
    // runs on.
    const TUserLocaleVariables english(nullptr, nullptr, "en_US.UTF-8");
    textsett_rec32 settings;
    GetTextSettings(settings);
    EXPECT_EQ(settings.lang_details.LCID, 1033);
    EXPECT_EQ(settings.lang_details.codepage, 1252);
    EXPECT_EQ(WideText(settings.lang_details.language_name), QStringLiteral("English"));
    EXPECT_EQ(WideText(settings.default_tag_brackets.opening), QStringLiteral("<"));

    settings.tag_treatment = 2;
    settings.must_use_unicode = true;
    // Stored through the general setter as a whole record, so that the next step finds something
    // other than defaults around the language.
    SetTokvaultValue(-1, QStringLiteral("TextSettings"), settings.ToBytes());

    fixed_lang_details_rec32 greek;
    greek.LCID = 1032;
    greek.codepage = 1253;
    SetWideText(greek.language_name, QStringLiteral("Greek"));
    // Replaces the language part inside the stored record: it has to read the record, change that
    // part and write the whole back. Starting from a default record would lose the tag treatment
    // of 2.
    SetLangDetails(greek);

    textsett_rec32 read;
    GetTextSettings(read);
    EXPECT_EQ(read.lang_details.LCID, 1032);
    EXPECT_EQ(WideText(read.lang_details.language_name), QStringLiteral("Greek"));
    // The rest of the record is untouched by SetLangDetails.
    EXPECT_EQ(read.tag_treatment, 2);
    EXPECT_TRUE(read.must_use_unicode);

    // A stored record of the wrong size is not taken.
    SetTokvaultValue(-1, QStringLiteral("TextSettings"), QByteArray(100, '\x01'));
    GetTextSettings(read);
    // `read` still held Greek from before, so the getter has to fill in the default and not just
    // leave the record alone when it refuses the stored bytes.
    EXPECT_EQ(read.lang_details.LCID, 1033);

    colour_and_typeface_rec colours;
    GetDefaultColoursAndTypefaces(colours);
    EXPECT_EQ(colours.plain_background, 0xFFFFFF);
    EXPECT_EQ(colours.plain_text_colour, 0);

    TProgressParamsRec progress;
    progress.overall_percent = 42;
    SetWideText(progress.long_message, QStringLiteral("reading"));
    SetProgressParams(progress);
    TProgressParamsRec shellSide;
    GetProgressParams(shellSide);
    // Comparing the bytes covers every field of the record, including those this test does not
    // set.
    EXPECT_EQ(shellSide.ToBytes(), progress.ToBytes());

    Ttext_select_betweensW criterion;
    SetWideText(criterion.text, QStringLiteral("Chapter"));
    criterion.in_use = 1;
    // The number in the key is the context. The getter takes 1 to 28, so this is the last one it
    // accepts.
    SetTokvaultValue(-1, QStringLiteral("TextSelectWithin.28"), criterion.ToBytes());
    Ttext_select_betweensW got;
    GetTextSelectWithinContext(28, got);
    EXPECT_EQ(WideText(got.text), QStringLiteral("Chapter"));
    for (int outside : {0, 29, -1}) {
        SetWideText(got.text, QStringLiteral("stale"));
        GetTextSelectWithinContext(outside, got);
        // A number out of range gives a record of 496 zero bytes and not whatever the caller's
        // record held, here the text "stale".
        EXPECT_EQ(got.ToBytes(), QByteArray(496, '\0')) << outside;
    }
}

TEST_F(TokvaultStore, ConcordanceFieldSettersKeepTheRestOfTheRecord)
{
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    EXPECT_EQ(settings.entries_wanted_per_sw, 100);
    EXPECT_EQ(GetConcSaveRecCollocHorizons(), (std::array<int16_t, 2>{45, 55}));

    settings.CollocateHorizons = {40, 60};
    SetWideText(settings.search_word, QStringLiteral("house"));
    // Stores a whole record with two values that the setters below do not concern. Each of those
    // setters changes one field, so it must read the stored record, alter it and write it back;
    // the search word and the horizons of 40 and 60 would be lost otherwise.
    SetConcSaveRec(settings);
    SetConcSaveRecHideOptions(0x11);
    SetConcSaveRecDisplayOptions(0x08);
    SetConcSaveRecEntriesWantedPerSw(0x7FFFFFFF);
    SetConcSaveRecSkipPunctuation(true);

    TConcSettingsRec32 read;
    GetConcSaveRec(read);
    EXPECT_EQ(WideText(read.search_word), QStringLiteral("house"));
    EXPECT_EQ(read.tag_hiding_set, 0x11);
    EXPECT_EQ(read.display_set, 0x08);
    EXPECT_EQ(read.entries_wanted_per_sw, 0x7FFFFFFF);
    EXPECT_TRUE(read.skip_punctuation);
    EXPECT_EQ(GetConcSaveRecCollocHorizons(), (std::array<int16_t, 2>{40, 60}));
    const QByteArray bytes = read.ToBytes();
    // These are the places of the three fields in the stored bytes. A field that moved in ToBytes
    // would make records already on disk read wrongly, even though a round trip still worked.
    EXPECT_EQ(uint8_t(bytes[1766]), 0x11);
    EXPECT_EQ(uint8_t(bytes[1744]), 0x08);
    EXPECT_EQ(uint8_t(bytes[1769]), 1);
}

TEST_F(TokvaultStore, OwnRecordsHaveTheirLayoutAndDefaults)
{
    TRulerAndPlotColoursRec colours;
    GetRulerAndPlotColours(colours);
    EXPECT_EQ(colours.ruler_divisions, 8);
    colours = TRulerAndPlotColoursRec{};
    colours.mark_colour = 0x0000FF;
    colours.frame_colour = -1;
    colours.ruler_divisions = 12;
    // Five numbers of four bytes, low byte first: 0x0000FF begins with ff, -1 is four times ff and
    // 12 is 0c.
    EXPECT_EQ(colours.ToBytes(), testsupport::hexBytes("ff000000 00000000 00000000 ffffffff 0c000000"));
    SetTokvaultValue(-1, QStringLiteral("RulerAndPlotColours"), colours.ToBytes());
    TRulerAndPlotColoursRec read;
    GetRulerAndPlotColours(read);
    EXPECT_EQ(read.ToBytes(), colours.ToBytes());
    // One byte short of the 20. The refusal must leave the record as it was, with its 12
    // divisions.
    EXPECT_FALSE(read.FromBytes(QByteArray(19, '\0')));
    EXPECT_EQ(read.ruler_divisions, 12);

    TCollocateScriptSettingsRec criteria;
    GetCollocateScriptSettings(criteria);
    EXPECT_EQ(criteria.max_word_length, 50);
    EXPECT_EQ(criteria.min_collocate_frequency, 2);
    QByteArray bytes = criteria.ToBytes();
    ASSERT_EQ(bytes.size(), 84);
    // The first two numbers of the record: 50 is 32 in hexadecimal, followed by a 1.
    EXPECT_EQ(bytes.left(8), testsupport::hexBytes("32000000 01000000"));
    bytes[83] = '\x5a';  // space no caller reads is carried through
    ASSERT_TRUE(criteria.FromBytes(bytes));
    EXPECT_EQ(criteria.ToBytes(), bytes);
}

TEST_F(TokvaultStore, PercentageColourRunsFromBlueToRed)
{
    struct Case {
        int percentage;
        int32_t colour;
    };
    // Colours hold blue in the high byte and red in the low one, so 0xFF0000 is blue. At 50
    // percent red is 127, the whole part of 255 * 50 / 100, and blue is the remaining 128, which
    // gives 0x80007F. Percentages below 0 or above 100 count as the nearest end.
    for (const Case &c : {Case{0, 0xFF0000}, Case{-5, 0xFF0000}, Case{100, 0x0000FF}, Case{250, 0x0000FF},
                          Case{50, 0x80007F}})
        EXPECT_EQ(GetAPercentageColour(c.percentage), c.colour) << c.percentage;
}

TEST_F(TokvaultStore, WindowsAreRegisteredAndDeadOnesAreNotGiven)
{
    const TWindowHandle shell = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
    const TWindowHandle other = RegisterWindowHandle([](uint32_t, qintptr, qintptr) { return qintptr(0); });
    ASSERT_NE(shell, 0);
    SetupTokvaultSharing(4);
    EXPECT_EQ(TokvaultTool(), 4);
    // Tool 4 is the shell, so the window recorded for it is the one GetShellWnd() gives.
    SetNewWnd(4, shell);
    EXPECT_EQ(GetShellWnd(), shell);
    // A recorded window is not enough: the shell counts as initialised once it has also been made
    // the active main window.
    EXPECT_FALSE(GetMVShellInitialised());
    SetActiveMainToolWindow(4, shell);
    EXPECT_TRUE(GetMVShellInitialised());

    SetNewWnd(6, other);
    EXPECT_EQ(GetToolWnd(6), other);
    // The handle is compared before the entry is removed. Without that, an old window closing late
    // would wipe out the entry of the one that took its place.
    UnSetWnd(6, shell);  // not the window recorded for tool 6
    EXPECT_EQ(GetToolWnd(6), other);
    UnSetWnd(6, other);
    EXPECT_EQ(GetToolWnd(6), 0);

    // Settings go, windows stay.
    SetMenuItemChecked(3, true);
    SetAllDefaults();
    EXPECT_FALSE(GetMenuItemChecked(3));
    EXPECT_EQ(GetShellWnd(), shell);

    // A window whose owner went away is not handed out.
    UnregisterWindowHandle(shell);
    // The store still has the number of the window, so the getter must check that the handle is
    // alive. That is why SetActiveMainToolWindow's earlier effect no longer counts either.
    EXPECT_EQ(GetShellWnd(), 0);
    EXPECT_FALSE(GetMVShellInitialised());
    UnregisterWindowHandle(other);
}

// Progress figures, window handles and the last media hit change while texts
// are read; they go to the passing store beside the settings, so the settings
// file is neither rewritten nor flushed to the disk for them.
TEST_F(TokvaultStore, PassingValuesLeaveTheSettingsFileAlone)
{
    // Makes sure the settings file exists and has contents, so that there is something to compare
    // with afterwards.
    SetMenuItemChecked(3, true);
    QFile settings(path);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();

    TProgressParamsRec progress;
    progress.overall_percent = 42;
    SetProgressParams(progress);
    SetTempURL(QStringLiteral("file:///a.mp3"));
    SetTempFilename(QStringLiteral("a.txt"));
    SetTempDoubleInt64(7, 9);
    SetPopupMenuTagInUse(12, true);
    // 1234 is no registered window. The test needs just an entry that a window setter has written,
    // and looks for it by its key at the end.
    SetNewWnd(6, 1234);

    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), before);
    settings.close();
    const QString passing = path + QStringLiteral("-passing");
    ASSERT_TRUE(QFileInfo::exists(passing));
    EXPECT_FALSE(QFileInfo::exists(passing + QStringLiteral(".new")));
    // The passing store holds file names and progress texts, so neither the group nor other users
    // may read it.
    EXPECT_EQ(QFileInfo(passing).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A second process on the same files reads them back.
    TTokvaultFile other(passing, TStoreWrite::Passing);
    EXPECT_TRUE(other.value(QStringLiteral("ProgressParams")).isValid());
    TProgressParamsRec read;
    GetProgressParams(read);
    EXPECT_EQ(read.overall_percent, 42);
    EXPECT_EQ(GetTempURL(), QStringLiteral("file:///a.mp3"));
    EXPECT_EQ(GetTempFilename(), QStringLiteral("a.txt"));
    int64_t start = 0, duration = 0;
    GetTempDoubleInt64(start, duration);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(duration, 9);
    EXPECT_TRUE(GetPopupMenuTagInUse(12));
    EXPECT_TRUE(GetMenuItemChecked(3));

    ClearPopupMenuTagsInUse();
    EXPECT_FALSE(GetPopupMenuTagInUse(12));
    // The defaults are restored in both stores, apart from the window entries: the media address
    // goes while tool 6 keeps its window. The part of the key before the slash is the tool number.
    SetAllDefaults();
    EXPECT_FALSE(GetMenuItemChecked(3));
    EXPECT_EQ(GetTempURL(), QString());
    EXPECT_TRUE(PassingTokvault().value(QStringLiteral("6/Wnd")).isValid());
}

TEST_F(TokvaultStore, TwoStoresOnOneFileSeeEachOthersChangesAndLoseNone)
{
    TTokvaultFile first(path);
    // Each object keeps its own view of the file, as two processes would. A read by one has to
    // notice that the other has written since.
    TTokvaultFile second(path);
    EXPECT_FALSE(first.value(QStringLiteral("a")).isValid());
    EXPECT_TRUE(first.setValue(QStringLiteral("a"), 1));
    EXPECT_TRUE(second.setValue(QStringLiteral("b"), QStringLiteral("two")));
    EXPECT_EQ(first.value(QStringLiteral("b")), QVariant(QStringLiteral("two")));
    EXPECT_EQ(second.value(QStringLiteral("a")), QVariant(1));
    for (int i = 0; i < 10; ++i) {
        TTokvaultFile &writer = i % 2 ? first : second;
        // The function gets the value as it stands in the file at that moment. With writers taking
        // turns, one that added 1 to a value remembered from its previous turn would undo the
        // other's step, and the count would end below 10.
        writer.update(QStringLiteral("n"), [](const QVariant &v) { return QVariant(v.toInt() + 1); });
    }
    EXPECT_EQ(first.value(QStringLiteral("n")), QVariant(10));
    // The keys are a, b and n.
    EXPECT_EQ(second.values().size(), 3);
    // Setting an invalid QVariant removes the key.
    EXPECT_TRUE(second.setValue(QStringLiteral("a"), QVariant()));
    EXPECT_FALSE(first.value(QStringLiteral("a")).isValid());
}

namespace {
// The values in the store file as a fresh reader finds them.
QHash<QString, QVariant> StoredValues(const QString &path)
{
    QHash<QString, QVariant> values;
    EXPECT_TRUE(TTokvaultFile::Deserialise(testsupport::ScratchDir::read(path), values));
    return values;
}
}  // namespace

namespace {

QByteArray ProgressAt(int percent)
{
    TProgressParamsRec progress;
    progress.overall_percent = percent;
    return progress.ToBytes();
}
}  // namespace

// A long run of progress records costs a file write at most every interval,
// not one each; this process reads each record back at once, another one
// sees the last record once the run ends: by the timer when events run, at
// once on FlushProgressParams.
TEST_F(TokvaultStore, ProgressRecordsInARunAreWrittenAtMostOnceAnInterval)
{
    const QString key = QStringLiteral("ProgressParams");
    SetProgressParams(TProgressParamsRec());
    const QString passing = PassingTokvault().path();
    // Knows of the records just what has reached the file, unlike the getters of this process.
    TTokvaultFile other(passing, TStoreWrite::Passing);
    const int reports = 300;
    // The two passes differ in how the last record gets out when the run is over: by an explicit
    // flush or by the timer.
    for (const bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "flushed" : "by the timer");
        testsupport::FileRewriteCounter rewrites(passing);
        QElapsedTimer run;
        run.start();
        for (int i = 1; i <= reports; ++i) {
            TProgressParamsRec progress;
            progress.overall_percent = i;
            SetProgressParams(progress, TProgressHandOver::WhenDue);
            rewrites.count();
            TProgressParamsRec back;
            GetProgressParams(back);
            // Holds even for a record not yet written, so the getter must answer from the waiting
            // record before it looks at the file.
            ASSERT_EQ(back.overall_percent, i);
        }
        const qint64 intervals = run.elapsed() / TTokvaultFile::DueInterval;
        // One write may come at the very start and one more after each full interval. A run of two
        // and a half intervals gives 2 whole ones, so up to 3 writes are allowed, against 300
        // records.
        EXPECT_LE(rewrites.count(), intervals + 1) << "in " << run.elapsed() << " ms";
        if (flushed) {
            FlushProgressParams();
            EXPECT_EQ(other.value(key).toByteArray(), ProgressAt(reports));
        } else {
            // No further record comes to push the last one out, so the timer has to do it. That
            // needs a running event loop, which is why this waits in RunUntil and does not simply
            // sleep.
            EXPECT_TRUE(
                testsupport::RunUntil([&] { return other.value(key).toByteArray() == ProgressAt(reports); }, 5000));
        }
    }
    // A record that must be there at once is, however soon after another.
    SetProgressParams(TProgressParamsRec(), TProgressHandOver::WhenDue);
    TProgressParamsRec progress;
    progress.overall_percent = 7;
    // Follows directly on a record that may wait for its interval, so Now must write without
    // regard to the time since the last one, and the newer record must win.
    SetProgressParams(progress, TProgressHandOver::Now);
    EXPECT_EQ(other.value(key).toByteArray(), ProgressAt(7));
}

TEST_F(TokvaultStore, AChangeThatCouldNotBeLockedOutlivesOtherWritersAndIsSavedNextTime)
{
    TTokvaultFile mine(path);
    TTokvaultFile other(path);  // stands for another program on the same file
    ASSERT_TRUE(mine.setValue(QStringLiteral("x"), 1));
    ASSERT_TRUE(mine.setValue(QStringLiteral("old"), 5));
    {
        // Another program holds the lock for longer than a writer waits.
        QLockFile holder(path + QStringLiteral(".lock"));
        // Held to the end of this block, where QLockFile's destructor gives the lock back.
        ASSERT_TRUE(holder.tryLock(0));
        // False says that the file was not changed, yet the new value stays with this object, as
        // the reads after the block show.
        EXPECT_FALSE(mine.setValue(QStringLiteral("x"), 2));
        EXPECT_FALSE(mine.removeKeys([](const QString &key) { return key == QLatin1String("old"); }));
    }
    EXPECT_EQ(mine.value(QStringLiteral("x")), QVariant(2));
    EXPECT_FALSE(mine.value(QStringLiteral("old")).isValid());
    EXPECT_EQ(other.value(QStringLiteral("x")), QVariant(1)) << "nothing reached the file";

    // The other program writes; this one reads the file again and keeps its own changes over it.
    ASSERT_TRUE(other.setValue(QStringLiteral("y"), QStringLiteral("theirs")));
    // This read makes `mine` take in the changed file. Its unsaved changes are then laid over the
    // new contents: x stays 2 and the removed key does not come back, although the file still has
    // both in their old state.
    EXPECT_EQ(mine.value(QStringLiteral("y")), QVariant(QStringLiteral("theirs")));
    EXPECT_EQ(mine.value(QStringLiteral("x")), QVariant(2));
    EXPECT_FALSE(mine.value(QStringLiteral("old")).isValid());
    // Just x and y; the removal counts here too.
    EXPECT_EQ(mine.values().size(), 2);

    // The next save takes the kept changes along.
    ASSERT_TRUE(mine.setValue(QStringLiteral("z"), true));
    // Saving z must write the held-back x as well and carry out the removal. The file is compared
    // as a whole, so a key left behind would show.
    QHash<QString, QVariant> expected;
    expected.insert(QStringLiteral("x"), 2);
    expected.insert(QStringLiteral("y"), QStringLiteral("theirs"));
    expected.insert(QStringLiteral("z"), true);
    EXPECT_EQ(StoredValues(path), expected);
    EXPECT_EQ(other.values(), expected);

    // Once saved, they no longer override what others write.
    ASSERT_TRUE(other.setValue(QStringLiteral("x"), 3));
    // Had the change of x stayed pending after the save, it would cover the 3 with the old 2.
    EXPECT_EQ(mine.value(QStringLiteral("x")), QVariant(3));
}

// A writer killed between making its lock file and filling it leaves the
// file empty; the next writer does not wait out the whole stale time for it.
TEST_F(TokvaultStore, AnEmptyLockLeftByAKilledWriterDoesNotHoldUpTheNextOne)
{
    QFile lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Dates the file five seconds back, so that it does not look like a lock that another writer
    // is making at this moment. The file has to be open for its time to be set.
    lock.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime);
    lock.close();
    // Waiting out the stale time would outlast the store's wait for its lock.
    EXPECT_TRUE(Tokvault().setValue(QStringLiteral("k"), 1));
    EXPECT_EQ(TTokvaultFile(path).value(QStringLiteral("k")).toInt(), 1);
    // The writer took the lock over and removed it when done; an abandoned file must not stay to
    // meet the next one.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".lock")));
}

TEST_F(TokvaultStore, AChangeThatWouldOutgrowTheStoreIsRefusedAndTheRestKept)
{
    TTokvaultFile mine(path);
    TTokvaultFile other(path);
    ASSERT_TRUE(mine.setValue(QStringLiteral("a"), 1));
    // Magic, version, count and CRC, then the entry "big": key length, three
    // units, kind, value length.
    constexpr qint64 overhead = 8 + 4 + 4 + 4 + (4 + 3 * 2 + 1 + 4);
    // The entry "a" takes 11 bytes: 4 for the key length, 2 for its one unit, 1 for the kind and 4
    // for the int, which has no length of its own. The value may thus be 46 bytes shorter than the
    // largest file.
    const qint64 fitting = TTokvaultFile::MaxFileSize - overhead - (4 + 2 + 1 + 4);  // room for "a" too

    const QByteArray before = testsupport::ScratchDir::read(path);
    // One byte over the limit. Unlike a change that merely missed the lock, this one could not be
    // saved later either, so it must not be kept for the next write.
    EXPECT_FALSE(mine.setValue(QStringLiteral("big"), QByteArray(fitting + 1, 'x')));
    EXPECT_EQ(testsupport::ScratchDir::read(path), before) << "the file is left as it was";
    EXPECT_FALSE(mine.value(QStringLiteral("big")).isValid()) << "a refused change is not kept either";
    // Half the limit counted in units is the whole limit in bytes, since each unit takes two, so
    // the header alone pushes this over. The refusal has to work for update() as it does for
    // setValue().
    EXPECT_FALSE(mine.update(QStringLiteral("a"), [&](const QVariant &) { return QVariant(QString(TTokvaultFile::MaxFileSize / 2, u'y')); }));
    EXPECT_EQ(mine.value(QStringLiteral("a")), QVariant(1));

    // Makes `mine` read the file again. A refused value still held in memory would now show up
    // over the contents.
    ASSERT_TRUE(other.setValue(QStringLiteral("b"), 2));
    EXPECT_EQ(mine.value(QStringLiteral("a")), QVariant(1));
    EXPECT_EQ(mine.value(QStringLiteral("b")), QVariant(2));
    EXPECT_FALSE(mine.lastReadDamaged());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged")));

    // A store of exactly the largest size is saved and read back.
    ASSERT_TRUE(other.removeKeys([](const QString &key) { return key == QLatin1String("b"); }));
    ASSERT_TRUE(mine.setValue(QStringLiteral("big"), QByteArray(fitting, 'x')));
    EXPECT_EQ(QFileInfo(path).size(), TTokvaultFile::MaxFileSize);
    EXPECT_EQ(other.value(QStringLiteral("big")).toByteArray().size(), fitting);
    EXPECT_EQ(other.value(QStringLiteral("a")), QVariant(1));
    EXPECT_FALSE(other.lastReadDamaged());
}

// A re-read of a small store asks for the file's size, not the 64 MiB
// limit: with 32 MiB more address space another process's change is seen.
TEST_F(TokvaultStore, AReReadOfASmallStoreReservesNoMoreThanItsSize)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    TTokvaultFile reader(path);
    // Done before the limit is in force, so that what runs under it is a second read by an object
    // already in use.
    EXPECT_FALSE(reader.value(QStringLiteral("a")).isValid());
    TTokvaultFile writer(path);
    ASSERT_TRUE(writer.setValue(QStringLiteral("a"), 7));
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20,
                                                    [&] { return reader.value(QStringLiteral("a")) == QVariant(7); }));
}

// A 2 GB file where the store should be is refused by its size: with 32 MiB
// more address space the values read as their defaults, and the file is
// neither read nor copied beside itself. A value set then replaces it.
TEST_F(TokvaultStore, AFileLargerThanAStoreIsRefusedByItsSize)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    constexpr qint64 huge = qint64(2) << 30;
    {
        QFile sparse(path);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Gives the file its length without writing any data, so on a file system with holes it
        // takes up next to no space.
        ASSERT_TRUE(sparse.resize(huge));
    }
    const QString copy = path + QStringLiteral(".damaged");
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
        TTokvaultFile store(path);
        // The function can report one result, so the three conditions are joined: the default is
        // given, the damage is noted and no copy has been made.
        return !store.value(QStringLiteral("a")).isValid() && store.lastReadDamaged() && !QFileInfo::exists(copy);
    }));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(path).size(), huge);
    TTokvaultFile store(path);
    ASSERT_TRUE(store.setValue(QStringLiteral("a"), 3));
    // The new store of one int is 31 bytes, a header and checksum of 20 and an entry of 11. A size
    // still near 2 GB would mean that the old file had been written into and not replaced.
    EXPECT_LT(QFileInfo(path).size(), 1024);
    EXPECT_EQ(TTokvaultFile(path).value(QStringLiteral("a")), QVariant(3));
}

TEST(TokvaultFileFormat, BytesMatchTheLayout)
{
    QHash<QString, QVariant> values;
    // Inserted with "b" first, while the bytes below have "a" first. Sorting the keys makes equal
    // contents give equal files, which the order of a QHash does not promise.
    values.insert(QStringLiteral("b"), true);
    values.insert(QStringLiteral("a"), QStringLiteral("\u00e9"));
    const QByteArray bytes = TTokvaultFile::Serialise(values);
    const QByteArray body = testsupport::hexBytes(
        "4d 56 36 56 41 55 4c 54"  // "MV6VAULT"
        "01000000 02000000"        // version, entries
        "01000000 6100 05 01000000 e900"  // "a": text "é" (keys in order)
        "01000000 6200 01 01");           // "b": bool true
    // The four bytes beyond the body are the checksum. It is not spelled out here; Deserialise
    // below has to accept it.
    ASSERT_EQ(bytes.size(), body.size() + 4);
    EXPECT_EQ(bytes.left(body.size()), body);

    QHash<QString, QVariant> read;
    ASSERT_TRUE(TTokvaultFile::Deserialise(bytes, read));
    EXPECT_EQ(read, values);
}

TEST(TokvaultFileFormat, AllKindsRoundTrip)
{
    QHash<QString, QVariant> values;
    values.insert(QStringLiteral("bool"), false);
    values.insert(QStringLiteral("int"), -7);
    // Needs more than 32 bits, so it shows whether the wide kind is kept apart from int.
    values.insert(QStringLiteral("int64"), qlonglong(-1) << 40);
    values.insert(QStringLiteral("double"), 0.1);
    values.insert(QStringLiteral("text"), QString());
    // The length is given because the array begins with a NUL, at which a plain C string would
    // end.
    values.insert(QStringLiteral("bytes"), QByteArray("\0\1\2", 3));
    QHash<QString, QVariant> read;
    ASSERT_TRUE(TTokvaultFile::Deserialise(TTokvaultFile::Serialise(values), read));
    EXPECT_EQ(read, values);
    // QVariant compares numbers of different types by value, so an int that came back as a long
    // long would pass the comparison above. The types are therefore checked separately.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        EXPECT_EQ(read.value(it.key()).metaType(), it.value().metaType()) << it.key().toStdString();
}

TEST(TokvaultFileFormat, BadFilesAreRefused)
{
    QHash<QString, QVariant> values;
    values.insert(QStringLiteral("key"), QStringLiteral("value"));
    const QByteArray good = TTokvaultFile::Serialise(values);

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QByteArray flipped = good;
    // Behind the 16 bytes of magic, version and count and the 4 of the key length, byte 20 is the
    // first letter of the key. The flip turns "key" into "jey", which is still well formed, so
    // just the checksum can tell.
    flipped[20] = char(flipped[20] ^ 0x01);
    QByteArray foreign = good;
    foreign[0] = 'X';
    const QList<Case> cases = {
        {"empty", QByteArray()},
        {"truncated by one byte", good.left(good.size() - 1)},
        {"truncated to the header", good.left(16)},
        {"one bit flipped", flipped},
        {"foreign magic", foreign},
        {"text file", QByteArray("[settings]\nkey=value\n")},
        {"trailing byte", good + '\0'},
    };
    for (const Case &c : cases) {
        QHash<QString, QVariant> read;
        // A refused file must also clear the map, so that values from an earlier read are not
        // taken for its contents.
        read.insert(QStringLiteral("stale"), 1);
        EXPECT_FALSE(TTokvaultFile::Deserialise(c.bytes, read)) << c.what;
        EXPECT_TRUE(read.isEmpty()) << c.what;
    }
}

TEST_F(TokvaultStore, DamagedFileGivesDefaultsAndIsKeptUntilASet)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    QHash<QString, QVariant> values;
    // Differs from the default of 1000, so that a value saved from the truncated file would be
    // noticed.
    values.insert(QStringLiteral("TokenLimit"), 250);
    const QByteArray good = TTokvaultFile::Serialise(values);
    const QList<Case> cases = {
        {"truncated", good.left(good.size() - 3)},
        {"foreign", QByteArray("PK\x03\x04 not a store at all")},
        {"zeros", QByteArray(4096, '\0')},
    };
    for (const Case &c : cases) {
        testsupport::ScratchDir here;
        const QString file = here.write(QStringLiteral("store.dat"), c.bytes);
        SetTokvaultFilename(file);
        // The entry in the truncated file is nearly whole, yet nothing of it is used: a file that
        // fails its check counts as holding no values.
        EXPECT_EQ(GetTokenLimit(), 1000) << c.what;
        EXPECT_TRUE(::Tokvault().lastReadDamaged()) << c.what;
        // Reading leaves the damaged file where it is and puts a copy beside it, so its bytes can
        // still be examined after the next write.
        EXPECT_EQ(testsupport::ScratchDir::read(file), c.bytes) << c.what;
        EXPECT_EQ(testsupport::ScratchDir::read(file + QStringLiteral(".damaged")), c.bytes) << c.what;

        // The first set writes a sound store in place of the damaged file and ends the damaged
        // state.
        SetMenuItemChecked(9, true);
        EXPECT_FALSE(::Tokvault().lastReadDamaged()) << c.what;
        // Names the file again, so that the values below come from what was written and not from
        // memory.
        SetTokvaultFilename(file);
        EXPECT_TRUE(GetMenuItemChecked(9)) << c.what;
        EXPECT_EQ(GetTokenLimit(), 1000) << c.what;
        // The copy still has the bytes of the damaged file; the write of a good store must not
        // replace it.
        EXPECT_EQ(testsupport::ScratchDir::read(file + QStringLiteral(".damaged")), c.bytes) << c.what;
    }
}

// ------------------------------------------------------------ two processes

namespace {
// The parent counts on this number too: it expects twice as many steps on the shared counter, and
// this many keys from each child.
constexpr int kChildSteps = 40;
// Names of the environment variables through which the parent tells a child its store, its key
// prefix and its folders.
const char *const kChildStoreVar = "TOKVAULT_TEST_CHILD_STORE";
const char *const kChildNameVar = "TOKVAULT_TEST_CHILD_NAME";
const char *const kChildTempVar = "TOKVAULT_TEST_CHILD_TMPDIR";
const char *const kChildRuntimeVar = "TOKVAULT_TEST_CHILD_RUNTIME";
}  // namespace

// Run only as a child of the test below: raises the shared counter and sets
// keys of its own, all through the locked store, and checks that it sees the
// value its parent set before starting it.
TEST(TokvaultChild, WritesBesideAnotherProcess)
{
    const QByteArray store = qgetenv(kChildStoreVar);
    const QString name = QString::fromLocal8Bit(qgetenv(kChildNameVar));
    // In an ordinary run of the whole test program the variable is not set and there is no parent
    // to work with.
    if (store.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    // The parent's message-bus sockets lie under its runtime folder.
    qputenv("TMPDIR", qgetenv(kChildTempVar));
    qputenv("XDG_RUNTIME_DIR", qgetenv(kChildRuntimeVar));
    SetTokvaultFilename(QString::fromLocal8Bit(store));
    ASSERT_EQ(GetTokvaultValue(-1, QStringLiteral("FromParent")), QVariant(QStringLiteral("hello")));
    // The parent plays the shell: its window, recorded in the store, takes posts.
    ASSERT_TRUE(GetMVShellInitialised());
    const TWindowHandle shell = GetShellWnd();
    ASSERT_NE(shell, 0);
    EXPECT_TRUE(PostMessage(shell, 1252, 6, 0));
    for (int i = 0; i < kChildSteps; ++i) {
        // Both children raise the same value at the same time, so the read and the write have to
        // happen under one hold of the lock.
        IncTimesEndOfTextHeaderCut();
        // The child's name is part of the key, as in "first0" to "first39", so the children never
        // write to the same one.
        SetTokvaultValue(-1, name + QString::number(i), i);
    }
}

TEST_F(TokvaultStore, TwoProcessesWritingAtOnceLoseNothing)
{
    // Written before any child starts, since each child checks for it first.
    SetTokvaultValue(-1, QStringLiteral("FromParent"), QStringLiteral("hello"));
    int shellPosts = 0;
    // Counts the posts of the children, one from each. They arrive while this process handles its
    // events.
    const TWindowHandle shell = RegisterWindowHandle([&](uint32_t msg, qintptr, qintptr) {
        shellPosts += msg == 1252 ? 1 : 0;
        return qintptr(0);
    });
    SetNewWnd(4, shell);
    SetActiveMainToolWindow(4, shell);
    QList<QProcess *> children;
    for (const char *name : {"first", "second"}) {
        auto *child = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildStoreVar), path);
        env.insert(QString::fromLatin1(kChildNameVar), QString::fromLatin1(name));
        env.insert(QString::fromLatin1(kChildTempVar), QDir::tempPath());
        env.insert(QString::fromLatin1(kChildRuntimeVar), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        child->setProcessEnvironment(env);
        // Error output goes straight to this process's own, while standard output is kept back to
        // be shown if the child fails.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same test program again, with the filter leaving just the child's test.
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=TokvaultChild.WritesBesideAnotherProcess")});
        children.append(child);
    }
    // Both children are started before the first is waited for, so they really do write side by
    // side. Each wait has a limit of two minutes, so a child stuck on the lock fails the test and
    // does not hang it.
    for (QProcess *child : children) {
        // The shell's event loop runs while the children work.
        QDeadlineTimer deadline(120000);
        while (child->state() != QProcess::NotRunning && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(child->state(), QProcess::NotRunning);
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
        delete child;
    }
    // 80 steps in all; every update lost between the two processes would make it one less.
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 2 * kChildSteps);
    for (const char *name : {"first", "second"})
        for (int i = 0; i < kChildSteps; ++i)
            EXPECT_EQ(GetTokvaultValue(-1, QString::fromLatin1(name) + QString::number(i)), QVariant(i));
    EXPECT_FALSE(::Tokvault().lastReadDamaged());
    // Takes in posts that arrived after the last look at the events, before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(shellPosts, 2);
    UnregisterWindowHandle(shell);
}

// A fresh store gives the main menu's standard shortcuts and ticks, and a
// value once set replaces its default.
TEST_F(TokvaultStore, MenuShortcutsAndTicksHaveTheirStandardDefaults)
{
    // The last row is an item without a standard shortcut, which reads as 0.
    struct Case {
        int32_t tag;
        uint16_t shortcut;
    } cases[] = {{26, 0x4057}, {1, 0x4071}, {180, 0xC045}, {167, 0xA074}, {145, 0x0078}, {2, 0}};
    const QList<uint16_t> all = GetMenuCurrentShortcuts();
    for (const Case &c : cases) {
        EXPECT_EQ(GetMenuShortcut(c.tag, 0), c.shortcut) << c.tag;
        // The table and the single getter have to agree, so both must add the defaults for items
        // with nothing stored.
        EXPECT_EQ(all.value(c.tag), c.shortcut) << c.tag;
    }
    EXPECT_TRUE(GetMenuItemChecked(176));
    EXPECT_TRUE(GetMenuItemChecked(185));
    EXPECT_FALSE(GetMenuItemChecked(46));
    // A stored 0 means that the shortcut was taken away, so it must not be mistaken for nothing
    // stored, which would bring 0x4057 back. The same goes for the false stored for the tick of
    // item 176.
    SetMenuShortcut(26, 0, 0);
    SetMenuItemChecked(176, false);
    EXPECT_EQ(GetMenuShortcut(26, 0), 0);
    EXPECT_EQ(GetMenuCurrentShortcuts().value(26), 0);
    EXPECT_FALSE(GetMenuItemChecked(176));
}
