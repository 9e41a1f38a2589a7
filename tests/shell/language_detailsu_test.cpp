/*
 * Builds TAllInstalledLanguages from handmade locale lists and from the system's own. Locales with
 * the same name share one entry in the sorted name list, while every locale id is kept separately.
 * Removal goes through a fixed-size name record, and the last test follows the global list to its
 * end through the log.
 */
#include "shell/language_detailsu.h"

#include "outside/locale_utilities.h"
#include "outside/logging_utilities.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Copies up to the terminator or the array's size, whichever comes first, so a name that fills the
// array is stored without a terminator.
fixed_lang_details_rec32 DetailsNamed(const char16_t *name)
{
    fixed_lang_details_rec32 details;
    for (size_t i = 0; name[i] && i < details.language_name.size(); ++i)
        details.language_name[i] = name[i];
    return details;
}

}  // namespace

TEST(InstalledLanguages, OneEntryPerShortenedNameAndEveryIdKept)
{
    const QList<TInstalledLocale> locales{
        {0x0407, QStringLiteral("German")},
        {0x0809, QStringLiteral("English (United Kingdom)")},
        {0x0409, QStringLiteral("English")},
        {0x040C, QStringLiteral("French")},
        {0x0C0C, QStringLiteral("French")},
    };
    TAllInstalledLanguages languages(locales);
    EXPECT_EQ(languages.AllLanguagesCount(), 3);
    // The ids keep the order in which they were given, and both French ones remain although they
    // share a name.
    EXPECT_EQ(languages.all_LCIDS, (QList<uint32_t>{0x0407, 0x0809, 0x0409, 0x040C, 0x0C0C}));
    EXPECT_FALSE(languages.Modified);
    // Sorted, each with its record.
    EXPECT_EQ(languages.ListOfAllNames.Strings(0), QStringLiteral("English"));
    EXPECT_EQ(languages.ListOfAllNames.Strings(1), QStringLiteral("French"));
    EXPECT_EQ(languages.ListOfAllNames.Strings(2), QStringLiteral("German"));
    const TMyLangRecHolder *french = languages.ListOfAllNames.Objects(1);
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->data.name, QStringLiteral("French"));
    EXPECT_TRUE(french->data.valid);
}

TEST(InstalledLanguages, TheUsersOwnLocaleStandsForItsLanguage)
{
    const uint32_t user = GetUserDefaultLCID();
    // A locale of the user's primary language other than the user's own, and one of another language.
    const uint32_t sameLanguage = (user & 0x3FF) | 0x2C00;
    // German stands for the other language unless the user's own is German; then French does.
    const uint32_t otherLanguage = (user & 0x3FF) == 0x07 ? 0x040C : 0x0407;
    TAllInstalledLanguages languages({{sameLanguage, QStringLiteral("Mine")}, {otherLanguage, QStringLiteral("Other")}});
    const int mine = languages.ListOfAllNames.IndexOf(QStringLiteral("Mine"));
    // Searching for "other" finds "Other": IndexOf ignores case.
    const int other = languages.ListOfAllNames.IndexOf(QStringLiteral("other"));
    ASSERT_GE(mine, 0);
    ASSERT_GE(other, 0);
    // The user's own id replaces the one given for the same language; the other language keeps its
    // id.
    EXPECT_EQ(languages.ListOfAllNames.Objects(mine)->data.language_id, user);
    EXPECT_EQ(languages.ListOfAllNames.Objects(other)->data.language_id, otherLanguage);
}

TEST(InstalledLanguages, RemovingALanguageByItsDetails)
{
    TAllInstalledLanguages languages({{0x0407, QStringLiteral("German")}, {0x0409, QStringLiteral("English")}});
    languages.RemoveFromAvailable(DetailsNamed(u"German"));
    EXPECT_EQ(languages.AllLanguagesCount(), 1);
    EXPECT_EQ(languages.ListOfAllNames.IndexOf(QStringLiteral("German")), -1);
    // An unknown name and an empty one must remove nothing.
    languages.RemoveFromAvailable(DetailsNamed(u"Klingon"));
    languages.RemoveFromAvailable(DetailsNamed(u""));
    EXPECT_EQ(languages.AllLanguagesCount(), 1);
    // A name that fills all 51 characters has no terminator.
    std::u16string full(51, u'x');
    TAllInstalledLanguages longName({{0x0409, QString::fromStdU16String(full)}});
    longName.RemoveFromAvailable(DetailsNamed(full.c_str()));
    EXPECT_EQ(longName.AllLanguagesCount(), 0);
}

TEST(InstalledLanguages, TheSystemListHasEnglishOnceAndSeveralEnglishIds)
{
    const QList<TInstalledLocale> system = SystemInstalledLocales();
    ASSERT_FALSE(system.isEmpty());
    // Without an argument the constructor takes the system's locales, so the id count must equal
    // theirs.
    TAllInstalledLanguages languages;
    EXPECT_EQ(languages.all_LCIDS.size(), system.size());
    const int english = languages.ListOfAllNames.IndexOf(QStringLiteral("English"));
    ASSERT_GE(english, 0);
    // 0x09 is the primary language of English, as in 0x0409 and 0x0809 above.
    int englishIds = 0;
    for (const TInstalledLocale &locale : system)
        englishIds += (locale.LCID & 0x3FF) == 0x09;
    EXPECT_GE(englishIds, 2);
    // Strictly less, ignoring case, proves both the sort order and that no name appears twice.
    for (int i = 0; i + 1 < languages.AllLanguagesCount(); ++i)
        EXPECT_LT(languages.ListOfAllNames.Strings(i).compare(languages.ListOfAllNames.Strings(i + 1),
                                                              Qt::CaseInsensitive),
                  0);
}

TEST(InstalledLanguages, TheLogNamesEachLanguageAndTheUnitEnd)
{
    testsupport::ScratchDir dir;
    const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
    SetLogFilename(log);
    keeping_log = true;
    // Two ids share the name German, so the log must name it once.
    AllInstalledLanguages = std::make_unique<TAllInstalledLanguages>(
        QList<TInstalledLocale>{{0x0407, QStringLiteral("German")}, {0x0807, QStringLiteral("German")}});
    // Logging must still be on here, since this call writes the closing line as well as releasing
    // the global list.
    FinaliseLanguageDetails();
    EXPECT_EQ(AllInstalledLanguages, nullptr);
    keeping_log = false;
    SetLogFilename(QString());
    const QString logged = QString::fromUtf8(testsupport::ScratchDir::read(log));
    EXPECT_TRUE(logged.contains(QStringLiteral("system languages: ")));
    EXPECT_EQ(logged.count(QStringLiteral("\tGerman\n")), 1);
    EXPECT_TRUE(logged.contains(QStringLiteral("quit language_detailsU, ")));
}
