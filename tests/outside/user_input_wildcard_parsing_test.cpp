/*
 * Pins down how typed search text becomes text with one-character wildcard codes. Parse_Retain
 * hides escaped symbols under place-holders, Parse_Translate swaps the remaining symbols for
 * codes, and Parse_Restore brings the hidden ones back as plain characters; they must run in that
 * order. What was retained is kept between calls under a slot number, so texts handled at the same
 * time need different slots. Further tests cover wildcards in tags and the readable notation of
 * line breaks and tabs.
 */
#include "outside/user_input_wildcard_parsing.h"

#include <gtest/gtest.h>

namespace {

// Joins single UTF-16 units, so that control codes such as 29 can stand among letters in an
// expected text.
QString codes(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

}  // namespace

TEST(WildcardParsing, SymbolDefaults)
{
    EXPECT_EQ(any_string_symbol_char, u'~');
    EXPECT_EQ(any_word_symbol_char, u'@');
}

TEST(WildcardParsing, TranslateReplacesEveryOccurrenceAndSaysWhetherItDid)
{
    struct Case {
        const char16_t *text;
        char16_t character;
        bool replaced;
        QString result;
    } cases[] = {
        {u"a*b*c", u'*', true, codes({u'a', 29, u'b', 29, u'c'})},
        {u"abc", u'*', false, QStringLiteral("abc")},
        {u"", u'*', false, QString()},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, since Parse_Translate changes the text in place; the return
        // value only says whether it did.
        QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Parse_Translate(text, c.character, ANY_RUN_CODE), c.replaced) << text.toStdString();
        EXPECT_EQ(text, c.result);
    }
    // A switched-off symbol (0) replaces nothing, not even a NUL.
    QString withNul = QString::fromUtf16(u"a\0b", 3);
    // The text was built with its length of 3, so the NUL is really inside it. Searching for
    // character 0 would hit it, were 0 not taken as "no symbol".
    EXPECT_FALSE(Parse_Translate(withNul, 0, ANY_STRING_CODE));
    EXPECT_EQ(withNul.at(1).unicode(), 0);
}

TEST(WildcardParsing, RetainKeepsEscapedWildcardsPlainThroughATranslation)
{
    struct Case {
        QString typed;
        QString afterRestore;
    } cases[] = {
        {QStringLiteral("a\\*b*"), codes({u'a', u'*', u'b', 29})},
        {QStringLiteral("\\#1#"), codes({u'#', u'1', 27})},
        {QStringLiteral("\\?\\^"), QStringLiteral("?^")},
        {QStringLiteral("c:\\temp*"), codes({u'c', u':', u'\\', u't', u'e', u'm', u'p', 29})},  // not a wildcard
        {QStringLiteral("end\\"), QStringLiteral("end\\")},
        {QStringLiteral("x\\~y~"), codes({u'x', u'~', u'y', 21})},
        {QStringLiteral("\\@ @"), codes({u'@', u' ', 26})},
        // A place-holder character of the text's own survives the round trip.
        {QString(QChar(RetainedPlaceHolder)) + QStringLiteral("\\*"), QString(QChar(RetainedPlaceHolder)) + u'*'},
    };
    for (const Case &c : cases) {
        QString text = c.typed;
        // Retaining has to come first. In a\*b* it hides the escaped star, the translation turns
        // only the last star into 29, and the restore gives a, *, b, 29.
        Parse_Retain(text, 0);
        Parse_Translate(text, u'*', ANY_RUN_CODE);
        Parse_Translate(text, u'#', DIGITS_CODE);
        Parse_Translate(text, u'?', ONE_CHARACTER_CODE);
        Parse_Translate(text, u'^', ONE_LETTER_CODE);
        // These two symbols come from variables, not literals, so the test uses whatever
        // characters they hold.
        Parse_Translate(text, any_string_symbol_char, ANY_STRING_CODE);
        Parse_Translate(text, any_word_symbol_char, ANY_WORD_CODE);
        // Restoring comes after the last translation; any earlier, a star put back would be
        // translated like a typed one.
        Parse_Restore(text, 0);
        EXPECT_EQ(text, c.afterRestore) << c.typed.toStdString();
    }
}

TEST(WildcardParsing, SlotsAreKeptApartAndRestoreEmptiesItsSlot)
{
    QString first = QStringLiteral("\\*");
    QString second = QStringLiteral("\\#");
    Parse_Retain(first, 0);
    // Both texts are held at once and restored in reverse order. With one common store the second
    // retain would disturb what the first had put there.
    Parse_Retain(second, 1);
    Parse_Restore(second, 1);
    Parse_Restore(first, 0);
    EXPECT_EQ(first, QStringLiteral("*"));
    EXPECT_EQ(second, QStringLiteral("#"));
    // A restore without a retain has nothing to put back.
    QString untouched = QString(QChar(RetainedPlaceHolder));
    // Slot 0 was emptied by the restore above, so a place-holder found now is a character of the
    // text's own and must stay.
    Parse_Restore(untouched, 0);
    EXPECT_EQ(untouched, QString(QChar(RetainedPlaceHolder)));
}

TEST(WildcardParsing, RetainOneSetsAsideAnEscapeUnderItsPlaceHolder)
{
    QString text = QStringLiteral("a{CHR(42)}b*");
    // The whole escape shrinks to the single character 0xE000, which the translation of * does not
    // touch. The typed star after b becomes 29, while the set-aside one comes back as a plain
    // star.
    EXPECT_TRUE(Parse_RetainOne(text, u"{CHR(42)}", 0xE000));
    EXPECT_EQ(text, QStringLiteral("a") + QChar(0xE000) + QStringLiteral("b*"));
    Parse_Translate(text, u'*', ANY_RUN_CODE);
    EXPECT_TRUE(Parse_RestoreOne(text, 0xE000, u"*"));
    EXPECT_EQ(text, codes({u'a', u'*', u'b', 29}));
    // The text no longer holds anything to set aside or put back here, and an empty escape is
    // refused too: all three calls report false.
    EXPECT_FALSE(Parse_RetainOne(text, u"{CHR(35)}", 0xE001));
    EXPECT_FALSE(Parse_RestoreOne(text, 0xE001, u"#"));
    EXPECT_FALSE(Parse_RetainOne(text, u"", 0xE001));
}

TEST(WildcardParsing, TagWildcardsBecomeTheirCodes)
{
    // Four symbols, four codes: # gives 27, ? gives 28, * gives 29 and ^ gives 30; the rest of the
    // tag passes unchanged.
    EXPECT_EQ(TagWildcardConverted(u"<h# id=?*^>"),
              codes({u'<', u'h', 27, u' ', u'i', u'd', u'=', 28, 29, 30, u'>'}));
    EXPECT_EQ(TagWildcardConverted(u"<p>"), QStringLiteral("<p>"));
    EXPECT_EQ(TagWildcardConverted(u"a~b"), QStringLiteral("a~b"));  // the any-string symbol is no tag wildcard
}

TEST(WildcardParsing, ReadableNotationOfLineBreaksAndTabs)
{
    struct Case {
        QString readable;
        QString work;
    } cases[] = {
        {QStringLiteral("a<Enter>b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("<Tab><Tab>x"), QStringLiteral("\t\tx")},
        {QStringLiteral("<Enter><Enter>"), QStringLiteral("\r\n\r\n")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        // Each pair is checked in both directions, so every token in the table must survive a
        // round trip.
        EXPECT_EQ(MVFormattedReadableStringToWorkString(c.readable), c.work) << c.readable.toStdString();
        EXPECT_EQ(EncodedCRLFTABToReadableStr(c.work), c.readable) << c.readable.toStdString();
    }
    // A lone line feed or carriage return has no token and stays.
    EXPECT_EQ(EncodedCRLFTABToReadableStr(u"a\nb\rc"), QStringLiteral("a\nb\rc"));
    // Only the pair \r\n and the tab turn into tokens; the lone \n passes through both
    // conversions, which keeps the round trip exact.
    EXPECT_EQ(MVFormattedReadableStringToWorkString(EncodedCRLFTABToReadableStr(u"a\nb\r\n\tc")),
              QStringLiteral("a\nb\r\n\tc"));
    // The tokens are written exactly so.
    EXPECT_EQ(MVFormattedReadableStringToWorkString(u"<enter>"), QStringLiteral("<enter>"));
}
