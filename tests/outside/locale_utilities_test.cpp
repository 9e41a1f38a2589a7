#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "testsupport.h"
#include "user_locale_fixture.h"

#include <gtest/gtest.h>

#include <unicode/coll.h>
#include <unicode/locid.h>

TEST(LcidTable, KnownRowsGiveLocalePagesAndDirection)
{
    struct Case {
        uint32_t lcid;
        const char *locale;
        uint32_t ansi;
        uint32_t oem;
        bool rtl;
    } cases[] = {
        {1033, "en_US", 1252, 437, false}, {1049, "ru_RU", 1251, 866, false}, {1032, "el_GR", 1253, 737, false},
        {1037, "he_IL", 1255, 862, true},  {1025, "ar_SA", 1256, 720, true},  {1041, "ja_JP", 932, 932, false},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(IsKnownLCID(c.lcid)) << c.lcid;
        EXPECT_STREQ(LocaleEntryFor(c.lcid).localeName, c.locale);
        EXPECT_EQ(LCIDToCodePage(c.lcid), c.ansi) << c.lcid;
        EXPECT_EQ(LCIDToOEMCodePage(c.lcid), c.oem) << c.lcid;
        EXPECT_EQ(LCIDIsRightToLeft(c.lcid), c.rtl) << c.lcid;
    }
}

TEST(LcidTable, EveryLanguageOfOldWordListsIsInTheTable)
{
    const uint32_t oldLanguages[] = {2057, 1052, 1069, 1026, 1059, 1027, 1050, 1029, 1030, 1043, 1061, 1035,
                                     1036, 1031, 1032, 1038, 1039, 1040, 1062, 1063, 1071, 1044, 2068, 1045,
                                     1046, 1048, 1049, 2074, 3098, 1051, 1060, 1034, 1053, 1055, 1058};
    for (uint32_t lcid : oldLanguages)
        EXPECT_TRUE(IsKnownLCID(lcid)) << lcid;
}

TEST(LcidTable, EveryRowHasWorkingPagesAndACollator)
{
    for (uint32_t lcid : KnownLCIDs()) {
        const TLocaleEntry &e = LocaleEntryFor(lcid);
        EXPECT_EQ(e.LCID, lcid);
        EXPECT_TRUE(e.ansiCodePage == 0 || IsValidCodePage(e.ansiCodePage)) << lcid;
        EXPECT_TRUE(e.oemCodePage == 0 || IsValidCodePage(e.oemCodePage)) << lcid;
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(
            icu::Collator::createInstance(icu::Locale(LCIDToLocaleName(lcid).toUtf8().constData()), err));
        EXPECT_TRUE(U_SUCCESS(err) && c) << lcid;
        // Its locale name leads back to a row of the same locale.
        EXPECT_STREQ(LocaleEntryFor(LocaleNameToLCID(QString::fromLatin1(e.localeName))).localeName, e.localeName);
    }
}

TEST(LcidTable, UnknownLcidGetsTheEnglishRowWithoutFailing)
{
    for (uint32_t lcid : {0x7777u, 9999u, 0x0001u, 0xFFFFu, 0x12345678u}) {
        EXPECT_FALSE(IsKnownLCID(lcid)) << lcid;
        const TLocaleEntry &e = LocaleEntryFor(lcid);
        EXPECT_EQ(e.LCID, 1033u);
        EXPECT_EQ(LCIDToCodePage(lcid), 1252u);
        EXPECT_EQ(LCIDToOEMCodePage(lcid), 437u);
        EXPECT_EQ(CollatedCompare(lcid, 0, u"a", u"b"), -1);
    }
    // The sort bits do not hide a known language.
    EXPECT_EQ(LocaleEntryFor(0x10407).LCID, 1031u);
}

TEST(LcidTable, SortOrdersGetTheirCollation)
{
    EXPECT_EQ(LCIDToLocaleName(1034), QStringLiteral("es_ES@collation=traditional"));
    EXPECT_EQ(LCIDToLocaleName(3082), QStringLiteral("es_ES"));
    EXPECT_EQ(LCIDToLocaleName(0x10407), QStringLiteral("de_DE@collation=phonebook"));
    EXPECT_EQ(LCIDToLocaleName(0x20804), QStringLiteral("zh_CN@collation=stroke"));
    EXPECT_EQ(LCIDToLocaleName(0x50407), QStringLiteral("de_DE"));  // no such German order

    EXPECT_EQ(CollatedCompare(1034, 0, u"cuna", u"chico"), -1);
    EXPECT_EQ(CollatedCompare(3082, 0, u"cuna", u"chico"), 1);
    EXPECT_EQ(CollatedCompare(0x10407, 0, u"Müller", u"Muffler"), -1);
    EXPECT_EQ(CollatedCompare(1031, 0, u"Müller", u"Muffler"), 1);
}

TEST(LcidTable, LocaleNamesMapBackToLcids)
{
    struct Case {
        const char *name;
        uint32_t lcid;
    } cases[] = {
        {"sv_SE", 1053}, {"sv-SE", 1053}, {"sv", 1053},       {"es", 3082},   {"es_ES", 3082},
        {"de_CH", 2055}, {"sr_RS", 3098}, {"pt", 1046},       {"en_US.UTF-8", 1033},
        {"C", 1033},     {"", 1033},      {"xx_YY", 1033},    {"fr_XX", 1036}, {"zh_TW", 1028},
        // POSIX names: the code set goes, a script modifier counts, any
        // other modifier goes.
        {"ru_RU.KOI8-R", 1049}, {"sr_RS@latin", 2074}, {"sr_RS.UTF-8@latin", 2074}, {"uz_UZ@cyrillic", 2115},
        {"ca_ES.UTF-8@valencia", 1027}, {"de_DE@euro", 1031},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocaleNameToLCID(QString::fromLatin1(c.name)), c.lcid) << c.name;
    EXPECT_TRUE(IsKnownLCID(GetSystemDefaultLCID()));
    EXPECT_EQ(GetUserDefaultLCID(), GetSystemDefaultLCID());
    EXPECT_EQ(LocaleEntryFor(LOCALE_USER_DEFAULT).LCID, GetUserDefaultLCID());
}

TEST(LcidTable, TurkicCasingLanguages)
{
    EXPECT_TRUE(LCIDUsesTurkicCasing(1055));
    EXPECT_TRUE(LCIDUsesTurkicCasing(1068));
    EXPECT_FALSE(LCIDUsesTurkicCasing(2092));  // Azeri in Cyrillic
    EXPECT_FALSE(LCIDUsesTurkicCasing(1033));
}

TEST(Collation, LanguageOrderAndCase)
{
    struct Case {
        uint32_t lcid;
        uint32_t flags;
        const char16_t *a;
        const char16_t *b;
        int32_t result;
    } cases[] = {
        {1053, 0, u"zebra", u"ångström", -1},
        {1033, 0, u"zebra", u"ångström", 1},
        {1033, 0, u"apple", u"Apple", -1},
        {1033, NORM_IGNORECASE, u"apple", u"Apple", 0},
        {1033, NORM_IGNORECASE, u"apple", u"apply", -1},
        {1033, 0, u"b", u"a", 1},
        {1033, 0, u"same", u"same", 0},
        {1033, 0, u"", u"a", -1},
        // Canonically equivalent texts are equal; any other difference counts.
        {1033, 0, u"\u00e9t\u00e9", u"e\u0301te\u0301", 0},
        {1033, 0, u"Straße", u"Strasse", 1},
        {1033, 0, u"ab", u"a\u00adb", -1},
        {1033, 0, u"ab", u"a\u200bb", -1},
        {1033, 0, u"A", u"\uff21", -1},
        {1033, NORM_IGNORECASE, u"résumé", u"resume", 1},
        {1033, NORM_IGNORENONSPACE, u"résumé", u"resume", 0},
        {1033, NORM_IGNORENONSPACE, u"Resume", u"resume", 1},
        {1033, NORM_IGNORENONSPACE | NORM_IGNORECASE, u"Résumé", u"resume", 0},
        {1033, NORM_IGNORESYMBOLS, u"co-op", u"coop", 0},
        {1033, SORT_DIGITSASNUMBERS, u"file10", u"file9", 1},
        {1033, 0, u"file10", u"file9", -1},
        {1033, NORM_IGNOREWIDTH, u"A", u"\uff41", 0},
        {1055, 0, u"ı", u"i", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CollatedCompare(c.lcid, c.flags, c.a, c.b), c.result)
            << c.lcid << " " << QString::fromUtf16(c.a).toStdString() << " / " << QString::fromUtf16(c.b).toStdString();
        EXPECT_EQ(CompareStringW(c.lcid, c.flags, c.a, c.b), c.result + 2);
    }
}

TEST(Collation, EightBitTextIsReadInTheLanguagesPage)
{
    // 0xE0 0xE1 is "аб" in windows-1251 and "àá" in windows-1252.
    QByteArray ab("\xe0", 1), b("\xe1", 1);
    EXPECT_EQ(CompareStringA(1049, 0, ab, b), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringA(1049, 0, QByteArray("\xc0"), QByteArray("\xe0")), CSTR_GREATER_THAN);  // А after а
    EXPECT_EQ(CompareStringA(1049, NORM_IGNORECASE, QByteArray("\xc0"), QByteArray("\xe0")), CSTR_EQUAL);
    // Under 1252 the same bytes are à and À.
    EXPECT_EQ(CompareStringA(1033, NORM_IGNORECASE, QByteArray("\xc0"), QByteArray("\xe0")), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(1033, 0, QByteArray("\xe0"), QByteArray("b")), CSTR_LESS_THAN);
}

TEST(LcidTable, LanguagesWrittenWithCombiningMarksAreKnown)
{
    struct Case {
        uint32_t lcid;
        bool combining;
    };
    const Case cases[] = {
        {1066, true},   // Vietnamese
        {1054, true},   // Thai
        {1081, true},   // Hindi
        {1097, true},   // Tamil
        {1033, false},  // English (US)
        {2057, false},  // English (UK)
        {1031, false},  // German
        {1049, false},  // Russian
        {0x12345, false},  // unknown: the English row
    };
    for (const Case &c : cases)
        EXPECT_EQ(LanguageHasCombiningCharacters(c.lcid), c.combining) << c.lcid;
}

TEST(Collation, NullAndEmptyTextsCompareAsEmpty)
{
    // A null view has no characters to point at; it must compare as the
    // empty text, never be read as a text ending at its first NUL.
    const QString null;
    const QString empty(QStringLiteral(""));
    for (uint32_t lcid : {1033u, 1031u, 1049u, 1055u}) {
        EXPECT_EQ(CollatedCompare(lcid, 0, QStringView(null), u"a"), -1) << lcid;
        EXPECT_EQ(CollatedCompare(lcid, 0, u"a", QStringView(null)), 1) << lcid;
        EXPECT_EQ(CollatedCompare(lcid, 0, QStringView(null), QStringView(empty)), 0) << lcid;
        EXPECT_EQ(CollatedCompare(lcid, NORM_IGNORECASE, QStringView(), QStringView()), 0) << lcid;
        // Texts the collator ignores to the last level, where both sides are
        // normalised and compared to their ends.
        for (const char16_t *text : {u"\u0001", u"\u00AD", u"\u200B", u"\u0301"}) {
            EXPECT_EQ(CollatedCompare(lcid, 0, QStringView(), text), -1) << lcid;
            EXPECT_EQ(CollatedCompare(lcid, 0, text, QStringView()), 1) << lcid;
        }
    }
}

namespace {

int KeyOrder(const std::string &a, const std::string &b)
{
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string CollationKeyOf(uint32_t lcid, uint32_t flags, QStringView text)
{
    std::string key;
    EXPECT_TRUE(AppendCollationKey(lcid, flags, text, key));
    return key;
}

}  // namespace

// A sort that makes each text's key once must order every pair as the
// comparison does, equal pairs included: texts that are canonically
// equivalent, that differ only by an ignorable character, by case, width or
// a digit's worth, in languages whose alphabets order letters differently.
TEST(Collation, KeysOrderEveryPairAsTheComparisonDoes)
{
    const QStringList texts = {
        QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("\u00e4"), QStringLiteral("a\u0308"),
        QStringLiteral("\u00e9t\u00e9"), QStringLiteral("e\u0301te\u0301"), QStringLiteral("Stra\u00dfe"),
        QStringLiteral("Strasse"), QStringLiteral("ab"), QStringLiteral("a\u00adb"), QStringLiteral("a\u200bb"),
        QStringLiteral("\uff21"), QStringLiteral("co-op"), QStringLiteral("coop"), QStringLiteral("file10"),
        QStringLiteral("file9"), QStringLiteral("\u0131"), QStringLiteral("i"), QStringLiteral("\u0130"),
        QStringLiteral("chico"), QStringLiteral("cuna"), QStringLiteral("M\u00fcller"), QStringLiteral("Muffler"),
        QStringLiteral("\u00e5r"), QStringLiteral("zebra"), QStringLiteral("a b"),
        QStringLiteral("\u0645\u0631\u062d\u0628\u0627"), QStringLiteral("\u65e5\u672c"), QStringLiteral("\U0001F600")};
    const uint32_t lcids[] = {1033, 1031, 0x10407, 1034, 3082, 1053, 1055, 1025, 1041};
    const uint32_t flagSets[] = {0, NORM_IGNORECASE, NORM_IGNORENONSPACE | NORM_IGNORECASE, NORM_IGNORESYMBOLS,
                                 SORT_DIGITSASNUMBERS, NORM_IGNOREWIDTH};
    for (const uint32_t lcid : lcids) {
        for (const uint32_t flags : flagSets) {
            std::vector<std::string> keys;
            for (const QString &t : texts)
                keys.push_back(CollationKeyOf(lcid, flags, t));
            for (qsizetype a = 0; a < texts.size(); ++a)
                for (qsizetype b = 0; b < texts.size(); ++b)
                    EXPECT_EQ(KeyOrder(keys[size_t(a)], keys[size_t(b)]),
                              CollatedCompare(lcid, flags, texts[a], texts[b]))
                        << lcid << " flags " << flags << ": " << texts[a].toStdString() << " / "
                        << texts[b].toStdString();
        }
    }
}

// Keys appended one after another (a word, then its prefix and suffix)
// order as the parts do one after another; a key ends in a zero byte, and a
// long text's key is made whole.
TEST(Collation, AppendedKeysOrderPartByPart)
{
    struct Parts {
        QString first, second;
    };
    const std::vector<Parts> items = {
        {QStringLiteral("a"), QString()},            {QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("ab"), QString()},           {QStringLiteral("A"), QStringLiteral("a")},
        {QString(), QStringLiteral("ab")},           {QStringLiteral("a\u0308"), QStringLiteral("x")},
        {QStringLiteral("\u00e4"), QStringLiteral("x")}, {QStringLiteral("a"), QStringLiteral("\u00adb")}};
    std::vector<std::string> keys;
    for (const Parts &p : items) {
        std::string key;
        ASSERT_TRUE(AppendCollationKey(1033, 0, p.first, key));
        ASSERT_FALSE(key.empty());
        EXPECT_EQ(key.back(), '\0');
        ASSERT_TRUE(AppendCollationKey(1033, 0, p.second, key));
        keys.push_back(key);
    }
    for (size_t a = 0; a < items.size(); ++a) {
        for (size_t b = 0; b < items.size(); ++b) {
            int expected = CollatedCompare(1033, 0, items[a].first, items[b].first);
            if (expected == 0)
                expected = CollatedCompare(1033, 0, items[a].second, items[b].second);
            EXPECT_EQ(KeyOrder(keys[a], keys[b]), expected) << a << " / " << b;
        }
    }
    const QString longText(5000, QChar(u'\u00e9'));
    const std::string longKey = CollationKeyOf(1033, 0, longText);
    EXPECT_GT(longKey.size(), size_t(5000));
    EXPECT_EQ(KeyOrder(longKey, CollationKeyOf(1033, 0, QString(4999, QChar(u'\u00e9')))), 1);
}

// Texts of the same code units compare equal before any collator is asked;
// texts that only start alike, or views of one buffer that end at other
// places, are still collated, and a collator asked for in turn with others
// keeps its own flags.
TEST(Collation, EqualUnitsAreEqualAndOnlyThey)
{
    const QString text = QStringLiteral("abcA");
    const QStringView whole(text);
    struct Case {
        uint32_t flags;
        QStringView a;
        QStringView b;
        int32_t result;
    } cases[] = {
        {0, whole, whole, 0},
        {0, whole.left(3), whole, -1},
        {0, whole, whole.left(3), 1},
        {0, whole.left(1), whole.mid(3, 1), -1},
        {NORM_IGNORECASE, whole.left(1), whole.mid(3, 1), 0},
        {0, u"abcd", u"abce", -1},
        {NORM_IGNORECASE, u"abcd", u"ABCD", 0},
        {0, u"abcd", u"ABCD", -1},
        {0, QStringView(), u"", 0},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            EXPECT_EQ(CollatedCompare(1033, c.flags, c.a, c.b), c.result)
                << c.flags << ": " << c.a.toString().toStdString() << " / " << c.b.toString().toStdString();
        }
    }
}

TEST(UserLocale, TheVariablesCountInPosixOrder)
{
    struct Case {
        const char *lcAll;
        const char *lcCtype;
        const char *lang;
        const char *locale;  // what counts
        uint32_t lcid;
    } cases[] = {
        {nullptr, nullptr, "ru_RU.UTF-8", "ru_RU.UTF-8", 1049},
        {nullptr, "el_GR.UTF-8", "ru_RU.UTF-8", "el_GR.UTF-8", 1032},
        {"pl_PL.UTF-8", "el_GR.UTF-8", "ru_RU.UTF-8", "pl_PL.UTF-8", 1045},
        // Set but empty is not set.
        {"", "", "tr_TR.UTF-8", "tr_TR.UTF-8", 1055},
        // "C" and "POSIX" name no language, and still hide what follows.
        {nullptr, nullptr, "C.UTF-8", "", 1033},
        {"POSIX", "ru_RU.UTF-8", "ru_RU.UTF-8", "", 1033},
        {nullptr, "C", "el_GR", "", 1033},
        {nullptr, nullptr, nullptr, "", 1033},
        {nullptr, nullptr, "xx_YY.UTF-8", "xx_YY.UTF-8", 1033},
    };
    for (const Case &c : cases) {
        const TUserLocaleVariables variables(c.lcAll, c.lcCtype, c.lang);
        EXPECT_EQ(UserEnvironmentLocale(), QString::fromLatin1(c.locale)) << c.locale;
        EXPECT_EQ(UserEnvironmentLCID(), c.lcid) << c.locale;
    }
}
