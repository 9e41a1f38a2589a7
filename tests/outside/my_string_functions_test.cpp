/*
 * Pins down case mapping, text comparison, custom alphabets, code page conversion and small text
 * checks. Comparisons run in a mode that is either passed as an argument or taken from
 * ProcessRunContext().my_default_sort, which the whole process shares, so tests that set it hold a
 * QScopedValueRollback. Custom sorting goes in three steps: CustomSortPreparedStringlist turns a
 * basis into letters, NormalisedLineForCustomSort turns a text into a key using those letters, and
 * CrudeStringComparison orders the keys. Languages are given as Windows locale numbers.
 */
#include "outside/my_string_functions.h"
#include "outside/run_context.h"
#include "testsupport.h"

#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Keys are built afresh inside each comparison and no mode is passed, so the process's mode
// applies. The sort is stable, so words with equal keys keep their input order. An empty basis
// gives an empty alphabet, and the order is then that of lcid.
QStringList sortedByCustomAlphabet(QStringList words, const QString &basis, uint32_t lcid = 1033)
{
    const QStringList alphabet = CustomSortPreparedStringlist(basis);
    std::stable_sort(words.begin(), words.end(), [&](const QString &a, const QString &b) {
        return CrudeStringComparison(NormalisedLineForCustomSort(a, alphabet, lcid),
                                     NormalisedLineForCustomSort(b, alphabet, lcid)) < 0;
    });
    return words;
}

}  // namespace

TEST(CaseMapping, Utf16InPlaceKeepsTheLength)
{
    // Mapping in place allows no change of length, so ß stays ß instead of becoming SS, and İ
    // lowers to a plain i under 1033. Locales 1055 and 1068 pair i with İ. A surrogate pair maps
    // as one character, U+10428 to U+10400, while a lone surrogate is left alone and the letter
    // after it is still mapped.
    struct Case {
        uint32_t lcid;
        QString text;
        QString upper;
        QString lower;
    } cases[] = {
        {1033, QStringLiteral("straße"), QStringLiteral("STRAßE"), QStringLiteral("straße")},
        {1033, QStringLiteral("ß"), QStringLiteral("ß"), QStringLiteral("ß")},
        {1033, QStringLiteral("iIİı"), QStringLiteral("IIİI"), QStringLiteral("iiiı")},
        {1055, QStringLiteral("iIİı"), QStringLiteral("İIİI"), QStringLiteral("iıiı")},
        {1068, QStringLiteral("i"), QStringLiteral("İ"), QStringLiteral("i")},
        {1049, QStringLiteral("Привет"), QStringLiteral("ПРИВЕТ"), QStringLiteral("привет")},
        {1033, QStringLiteral("\U00010428x"), QStringLiteral("\U00010400X"), QStringLiteral("\U00010428x")},
        {1033, QString(QChar(0xD800)) + QLatin1Char('a'), QString(QChar(0xD800)) + QLatin1Char('A'),
         QString(QChar(0xD800)) + QLatin1Char('a')},
        {1033, QStringLiteral("ǆ"), QStringLiteral("Ǆ"), QStringLiteral("ǆ")},
    };
    for (const Case &c : cases) {
        QString upper = c.text;
        UppercaseIt(upper, c.lcid);
        EXPECT_EQ(upper, c.upper) << c.lcid << " " << c.text.toStdString();
        EXPECT_EQ(upper.size(), c.text.size());
        QString capitalised = c.text;
        // Capitalise raises the whole text, not just its first letter, so its result must equal
        // that of UppercaseIt.
        Capitalise(capitalised, c.lcid);
        EXPECT_EQ(capitalised, c.upper);
        EXPECT_EQ(WinUpperCased(c.text, c.lcid), c.upper);
        EXPECT_EQ(WinLowerCased(c.text, c.lcid), c.lower) << c.lcid << " " << c.text.toStdString();
    }
    // A zero-terminated buffer is mapped up to its terminator only.
    char16_t buffer[] = u"ab\0cd";
    UppercaseIt(buffer, -1, 1033);
    // Five units are compared so that the cd behind the terminator is seen to be unchanged.
    EXPECT_EQ(QString::fromUtf16(buffer, 5), QString::fromUtf16(u"AB\0cd", 5));
}

TEST(CaseMapping, EightBitTextInTheLanguagesPage)
{
    struct Case {
        uint32_t lcid;
        QByteArray text;
        QByteArray upper;
    } cases[] = {
        {1033, QByteArray("\xff\xb5\xe9" "abc"), QByteArray("\x9f\xb5\xc9" "ABC")},  // ÿ to Ÿ; µ has no upper case here
        {1033, QByteArray("\x9a\x9c"), QByteArray("\x8a\x8c")},                       // š œ
        {1055, QByteArray("i\xfd"), QByteArray("\xddI")},                             // i to İ, ı to I in 1254
        {1033, QByteArray("i"), QByteArray("I")},
        {1049, QByteArray("\xe0\xff"), QByteArray("\xc0\xdf")},                       // а я in 1251
        {1032, QByteArray("\xe1\xf2"), QByteArray("\xc1\xd3")},                       // α, final ς to Σ
        {1041, QByteArray("\x82\x81" "a\x83\x41"), QByteArray("\x82\x60" "A\x83\x41")},  // full-width ａ, kana untouched
    };
    for (const Case &c : cases) {
        QByteArray text = c.text;
        Capitalise(text, c.lcid);
        EXPECT_EQ(text.toHex(' '), c.upper.toHex(' ')) << c.lcid;
        EXPECT_EQ(WinUpperCased(QByteArrayView(c.text), c.lcid).toHex(), c.upper.toHex());
        QByteArray raw = c.text;
        Capitalise(raw.data(), raw.size(), false, c.lcid);
        EXPECT_EQ(raw, c.upper);
    }
    QByteArray lower = WinLowerCased(QByteArrayView("\x9f\xc9I"), 1055);
    EXPECT_EQ(lower.toHex(), QByteArray("\xff\xe9\xfd").toHex());
    char zeroTerminated[] = "ab\0cd";
    Capitalise(zeroTerminated, -1, false, 1033);
    EXPECT_EQ(QByteArray(zeroTerminated, 5), QByteArray("AB\0cd", 5));
    Capitalise(nullptr, 3, false, 1033);  // nothing to do, no crash
}

TEST(CaseMapping, TitleCase)
{
    // With restLower the tail is lowered; without it hELLO keeps its capitals and becomes HELLO.
    // The first character may be a surrogate pair: U+10428 rises to U+10400 while the one after it
    // goes the other way.
    struct Case {
        QString text;
        bool restLower;
        QString title;
    } cases[] = {
        {QStringLiteral("hELLO"), true, QStringLiteral("Hello")},
        {QStringLiteral("hELLO"), false, QStringLiteral("HELLO")},
        {QStringLiteral("élan"), true, QStringLiteral("Élan")},
        {QStringLiteral("ß"), true, QStringLiteral("ß")},
        {QStringLiteral("\U00010428\U00010400"), true, QStringLiteral("\U00010400\U00010428")},
        {QStringLiteral("a"), true, QStringLiteral("A")},
        {QString(), true, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TitleCase(c.text, c.restLower), c.title) << c.text.toStdString();
}

TEST(Comparison, UserLocaleInTheDefaultMode)
{
    // The mode the test sets comes back when it ends, whatever it set.
    const QScopedValueRollback<uint32_t> mode(ProcessRunContext().my_default_sort, 0);
    // In mode 0 a difference in case alone still gives an order, lower case first, whereas é as
    // one character and as e plus a combining accent compare equal.
    EXPECT_EQ(Compare2Strings(u"apple", u"Apple"), -1);
    EXPECT_EQ(Compare2Strings(u"Apple", u"apple"), 1);
    EXPECT_EQ(Compare2Strings(u"\u00e9", u"e\u0301"), 0);
    EXPECT_EQ(Compare2Strings(u"a", u"b"), -1);
    // Calls without a mode read the shared setting when they run, so this change affects the next
    // lines at once.
    ProcessRunContext().my_default_sort = NORM_IGNORECASE;
    EXPECT_EQ(Compare2Strings(u"apple", u"Apple"), 0);
    EXPECT_EQ(ComparePWidechar(1033, u"APPLE", u"apple"), 0);
    EXPECT_EQ(ComparePchar(1033, "APPLE", "apple"), 0);
}

TEST(Comparison, LanguageRoutinesAndNullPointers)
{
    // The mode the test sets comes back when it ends, whatever it set.
    const QScopedValueRollback<uint32_t> mode(ProcessRunContext().my_default_sort, 0);
    // Swedish places å after z while English sorts it with a, so the same pair gives opposite
    // signs.
    EXPECT_EQ(ComparePWidechar(1053, u"zebra", u"ångström"), -1);
    EXPECT_EQ(ComparePWidechar(1033, u"zebra", u"ångström"), 1);
    // A null pointer counts as empty text: equal to an empty string and before a non-empty one.
    EXPECT_EQ(ComparePWidechar(1033, static_cast<const char16_t *>(nullptr), u""), 0);
    EXPECT_EQ(ComparePWidechar(1033, static_cast<const char16_t *>(nullptr), u"a"), -1);
    EXPECT_EQ(ComparePchar(1033, nullptr, "a"), -1);
    EXPECT_EQ(ComparePchar(1033, nullptr, nullptr), 0);
    // Distinct words never merge.
    EXPECT_NE(ComparePWidechar(1033, u"Straße", u"Strasse"), 0);
    EXPECT_NE(ComparePWidechar(1033, u"resume", u"résumé"), 0);
    // windows-1251 bytes under Russian: а (E0) before б (E1), which 1252 reads as à and á.
    EXPECT_EQ(ComparePchar(1049, QByteArrayView("\xe1"), QByteArrayView("\xe0")), 1);
    EXPECT_EQ(ComparePchar(1049, QByteArrayView("\xe0\xe1"), QByteArrayView("\xe0\xe1")), 0);
    // Byte arrays keep what follows a NUL.
    EXPECT_EQ(ComparePchar(1033, QByteArray("a\0b", 3), QByteArray("a\0c", 3)), -1);
}

// A compare given its mode compares in that mode whatever the process's is:
// each routine is asked about two texts that differ only in case, once with
// the process's mode opposite to the one given.
TEST(Comparison, AModeGivenAsArgumentOverridesTheProcesssMode)
{
    const QStringList alphabet = CustomSortPreparedStringlist(QStringLiteral("b a"));
    struct Case {
        const char *routine;
        std::function<int32_t(uint32_t mode)> compare;
    } cases[] = {
        {"Compare2Strings", [](uint32_t m) { return Compare2Strings(u"apple", u"APPLE", m); }},
        {"ComparePWidechar", [](uint32_t m) { return ComparePWidechar(1033, u"apple", u"APPLE", m); }},
        {"ComparePchar", [](uint32_t m) { return ComparePchar(1031, QByteArrayView("\xe4pfel"), "\xc4PFEL", m); }},
        {"CrudeStringComparison", [](uint32_t m) { return CrudeStringComparison(u"apple", u"APPLE", m); }},
        {"custom-sort keys",
         [&alphabet](uint32_t m) {
             // The mode goes both into the key and into the comparison of keys, because with
             // ignore-case the key itself drops the case difference.
             return CrudeStringComparison(NormalisedLineForCustomSort(u"ab", alphabet, 1033, m),
                                          NormalisedLineForCustomSort(u"AB", alphabet, 1033, m), m);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.routine);
        // Both process modes are tried, so each given mode is also tested against its opposite.
        // The cast gives the two list elements one type, which the braced list needs.
        for (const uint32_t process : {uint32_t(0), NORM_IGNORECASE}) {
            const QScopedValueRollback<uint32_t> mode(ProcessRunContext().my_default_sort, process);
            EXPECT_EQ(c.compare(NORM_IGNORECASE), 0) << "process mode " << process;
            EXPECT_NE(c.compare(0), 0) << "process mode " << process;
            // The override must not work by changing the shared mode and leaving it changed.
            EXPECT_EQ(ProcessRunContext().my_default_sort, process);
        }
    }
}

TEST(CustomAlphabet, PreparedListAndItsForm)
{
    // Blanks, commas, tabs and line breaks separate letters, and a letter may have several
    // characters, such as ch. A basis with no separator, such as abc, is split into single letters
    // instead. Letters differing only in case count as repeats, empty items vanish, and control
    // and private-use characters are dropped.
    struct Case {
        QString basis;
        QStringList letters;
    } cases[] = {
        {QStringLiteral("a b c ch d"), {"a", "b", "c", "ch", "d"}},
        {QStringLiteral("a,b,,c\n\tch"), {"a", "b", "c", "ch"}},
        {QStringLiteral("abc"), {"a", "b", "c"}},
        {QStringLiteral("ae\u0301b"), {"a", "é", "b"}},  // a mark stays with its letter, in NFC
        {QStringLiteral("b a b"), {"b", "a"}},             // a repeat keeps its first place
        {QStringLiteral("a A ch CH Ch"), {"a", "ch"}},
        {QString(), {}},
        {QStringLiteral("   ,,  "), {}},
        {QStringLiteral("\x01 \ue000 a"), {"a"}},
        {QStringLiteral("abcdefghijklmnopq x"), {"x"}},    // a letter of 17 units is dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(CustomSortPreparedStringlist(c.basis), c.letters) << c.basis.toStdString();
    QString huge;
    for (int i = 0; i < 3000; ++i)
        huge += QString(QChar(0x4E00 + i)) + QLatin1Char(' ');
    EXPECT_EQ(CustomSortPreparedStringlist(huge).size(), 1000);
}

TEST(CustomAlphabet, WordsSortByTheAlphabet)
{
    const QString spanish = QStringLiteral("a b c d e f g h ch i j k l ll m n ñ o p q r s t u v w x y z");
    // This basis puts ch after h, so chico follows both forms of hola, and ll after l, so luz
    // comes before llama although plain spelling would put ll before lu.
    EXPECT_EQ(sortedByCustomAlphabet({"chico", "hola", "cuna", "llama", "luz", "Hola", "zorro", "ñu", "nube"},
                                     spanish),
              QStringList({"cuna", "hola", "Hola", "chico", "luz", "llama", "nube", "ñu", "zorro"}));
    EXPECT_EQ(sortedByCustomAlphabet({"apple", "zebra", "mango"}, QStringLiteral("zyxwvutsrqponmlkjihgfedcba")),
              QStringList({"zebra", "mango", "apple"}));
    // The listed letters take the first one's place; the others keep theirs.
    EXPECT_EQ(sortedByCustomAlphabet({"ice", "beta", "chat", "alpha", "hat", "cuna"}, QStringLiteral("h ch")),
              QStringList({"alpha", "beta", "cuna", "hat", "chat", "ice"}));
}

TEST(CustomAlphabet, EmptyBasisGivesTheLanguagesOrder)
{
    EXPECT_EQ(sortedByCustomAlphabet({"ångström", "zebra", "apple"}, QString(), 1053),
              QStringList({"apple", "zebra", "ångström"}));
    EXPECT_EQ(sortedByCustomAlphabet({"ångström", "zebra", "apple"}, QString(), 1033),
              QStringList({"ångström", "apple", "zebra"}));
}

TEST(CustomAlphabet, MalformedBasesNeverBreakTheSort)
{
    // The bases hold characters with a meaning in ICU collation rules, written-out escapes, lone
    // surrogates, marks without a letter and an embedded NUL. The test asks that the five words
    // come back with both copies of b; it leaves their order open.
    const QString bases[] = {
        QStringLiteral("& < << [before 1] ' \" \\ @ ! # ; = /"),
        QStringLiteral("\\u0061 \\U00000062 [last regular]"),
        QString(QChar(0xD800)) + QStringLiteral(" a ") + QChar(0xDFFF),
        QStringLiteral("\u0301 \u200d \ufeff b"),
        QStringLiteral("\U0001F600 \U00020000 a"),
        QStringLiteral("a\u0000b c"),
    };
    for (const QString &basis : bases) {
        QStringList sorted = sortedByCustomAlphabet({"b", "a", "c", "&x", "b"}, basis);
        EXPECT_EQ(sorted.size(), 5) << basis.toStdString();
        EXPECT_EQ(sorted.count(QStringLiteral("b")), 2);
    }
}

TEST(CustomAlphabet, KeysAreComparedOnlyAsKeys)
{
    // The mode the test sets comes back when it ends, whatever it set.
    const QScopedValueRollback<uint32_t> mode(ProcessRunContext().my_default_sort, 0);
    const QStringList alphabet = CustomSortPreparedStringlist(QStringLiteral("b a"));
    // Both keys are made under mode 0 with the alphabet b a, so key b precedes key a. The same
    // letters passed as plain text give 1 below, which shows that CrudeStringComparison tells keys
    // from ordinary text.
    QString a = NormalisedLineForCustomSort(u"a", alphabet), b = NormalisedLineForCustomSort(u"b", alphabet);
    EXPECT_EQ(CrudeStringComparison(b, a), -1);
    EXPECT_EQ(CrudeStringComparison(a, a), 0);
    EXPECT_EQ(CrudeStringComparison(u"b", u"a"), 1);  // plain texts: the user's collation
    EXPECT_EQ(CrudeStringComparison(u"apple", u"Apple"), -1);
    // With ignore-case the key does not tell case apart.
    ProcessRunContext().my_default_sort = NORM_IGNORECASE;
    EXPECT_EQ(CrudeStringComparison(NormalisedLineForCustomSort(u"Ab", alphabet),
                                    NormalisedLineForCustomSort(u"ab", alphabet)),
              0);
}

TEST(Conversion, ByCodePageAndLanguage)
{
    EXPECT_EQ(ConvertedToWideString(QByteArrayView("\xc0\xe9"), 1251), QStringLiteral("Ай"));
    EXPECT_EQ(ConvertedToWideString(QByteArrayView("\xc0\xe9"), 0), QStringLiteral("Àé"));
    EXPECT_EQ(ConvertedToWideString(QByteArrayView("\xc0\xe9"), 12345), QStringLiteral("Àé"));  // unknown: 1252
    EXPECT_EQ(ConvertedToWideString(QByteArrayView(), 1251), QString());
    // This direction takes a locale, not a code page. Characters the page cannot hold become one
    // question mark each, and the two Japanese characters take two bytes apiece, hence 4.
    EXPECT_EQ(GetCopyOfWideSTringEncodedAsAnsi(u"Ай", 1049), QByteArray("\xc0\xe9"));
    EXPECT_EQ(GetCopyOfWideSTringEncodedAsAnsi(u"Ай", 1033), QByteArray("??"));
    EXPECT_EQ(GetCopyOfWideSTringEncodedAsAnsi(u"日本", 1041).size(), 4);
}

TEST(Folding, PrecomposedAndDecomposed)
{
    EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED, u"e\u0301"), QStringLiteral("é"));
    // U+0958 is excluded from composition in Unicode, so its precomposed form is still the pair
    // U+0915 U+093C.
    EXPECT_EQ(FoldStringW(MAP_PRECOMPOSED, u"\u0958"), QStringLiteral("\u0915\u093c"));
    EXPECT_EQ(FoldStringW(MAP_COMPOSITE, u"é"), QStringLiteral("e\u0301"));
    EXPECT_EQ(FoldStringW(0, u"e\u0301"), QStringLiteral("e\u0301"));
    EXPECT_EQ(EnsurePrecomposed(u"A\u030a"), QStringLiteral("Å"));
}

TEST(SmallRoutines, FirstCharacterAboveABlank)
{
    // Positions count from 1, so 0 is free to mean that nothing but blanks was found; a tab counts
    // as a blank.
    EXPECT_EQ(FirstCharPosAboveSpace(u"  \tab"), 4);
    EXPECT_EQ(FirstCharPosAboveSpace(u"x"), 1);
    EXPECT_EQ(FirstCharPosAboveSpace(u"   "), 0);
    EXPECT_EQ(FirstCharPosAboveSpace(u""), 0);
}

TEST(IsANumber, NumbersAsListsShowThem)
{
    // A point and a comma may appear together, as in 1.234,5. A digit is required, a sign may come
    // once in front, a percent sign once at the end, and blanks may surround the number but not
    // split it.
    for (const char *text : {"12", "0", "-3.5", "+7", "1,234", "1.234,5", "45%", " 12 ", "12.", ".5"})
        EXPECT_TRUE(IsANumber(QString::fromLatin1(text))) << text;
    for (const char *text : {"", " ", "-", "%", ".", ",", "1e5", "12a", "1 2", "word", "--1", "1-", "%12", "1%%"})
        EXPECT_FALSE(IsANumber(QString::fromLatin1(text))) << text;
}
