/*
 * Tests conversions between code page bytes, UTF-16 text and the flagged and raw byte forms, then
 * text replacement, case changes and a key and value store kept in one byte array. The code page
 * is a setting of the whole library that conversions read when called, so tests that change it do
 * so under a CodePageScope.
 */
#include "spreadsheet/XLSText.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using testsupport::hexBytes;

namespace {

// Sets the library code page for one test and puts the old one back.
class CodePageScope {
public:
    // The initializer runs before the body, so the old page is saved before the new one is set.
    explicit CodePageScope(uint32_t page) : old_(XLSCodePage()) { SetXLSCodePage(page); }
    ~CodePageScope() { SetXLSCodePage(old_); }

private:
    uint32_t old_;
};

// The length is given because the marker contains a zero byte, at which a plain C string would
// end.
const QByteArray kMarker("\xFF\x00\xFF\x63", 4);

}  // namespace

TEST(XLSText, RowAndColumnBounds)
{
    EXPECT_TRUE(IsValidRow(0));
    EXPECT_TRUE(IsValidRow(65535));
    EXPECT_FALSE(IsValidRow(65536));
    EXPECT_FALSE(IsValidRow(-1));
    EXPECT_TRUE(IsValidColumn(255));
    EXPECT_FALSE(IsValidColumn(256));
    EXPECT_FALSE(IsValidColumn(-1));
}

TEST(XLSText, CodePageZeroMeansTheSystemPage)
{
    CodePageScope scope(0);
    EXPECT_EQ(XLSEffectiveCodePage(), 1252u);
    EXPECT_EQ(AnsiToWide(QByteArray("\x80", 1)), QString(QChar(0x20AC)));
}

TEST(XLSText, FlaggedStringsUnder1252)
{
    CodePageScope scope(1252);
    // The leading byte tells the form: 00 for one byte per character, 01 for two bytes each, low
    // byte first.
    EXPECT_EQ(AnsiToFlaggedString("abc"), hexBytes("00 616263"));
    // Latin-1 letters stay 8-bit: their units are below 256.
    EXPECT_EQ(AnsiToFlaggedString("\xE9t\xE9"), hexBytes("00 e974e9"));
    // Byte 80 is the euro sign, U+20AC. One unit above 255 makes the whole string wide, so "a"
    // takes two bytes as well.
    EXPECT_EQ(AnsiToFlaggedString("a\x80"), hexBytes("01 6100 ac20"));
    EXPECT_EQ(AnsiToFlaggedString(""), hexBytes("00"));
}

TEST(XLSText, ConversionsFollowTheLibraryCodePage)
{
    CodePageScope scope(1251);
    // Byte E0 is Cyrillic "а" (U+0430) in 1251.
    EXPECT_EQ(AnsiToWide(QByteArray("\xE0", 1)), QString(QChar(0x0430)));
    EXPECT_EQ(AnsiToFlaggedString(QByteArray("\xE0", 1)), hexBytes("01 3004"));
    EXPECT_EQ(AnsiToRawWideBytes(QByteArray("a\xE0", 2)), hexBytes("6100 3004"));
    EXPECT_EQ(RawWideBytesToAnsi(hexBytes("6100 3004")), QByteArray("a\xE0", 2));
    EXPECT_EQ(WideToAnsi(QString(QChar(0x0430))), QByteArray("\xE0", 1));
    // The change applies to the next call, and the scope still restores the page from before the
    // test.
    SetXLSCodePage(1252);
    EXPECT_EQ(AnsiToWide(QByteArray("\xE0", 1)), QString(QChar(0x00E0)));
}

TEST(XLSText, UnmappableCharactersBecomeTheSubstitute)
{
    CodePageScope scope(1252);
    const QString w = QStringLiteral("a") + QChar(0x0430) + QStringLiteral("b");
    EXPECT_EQ(WideToAnsi(w), QByteArray("a?b"));
    EXPECT_EQ(WideToAnsi(reinterpret_cast<const char16_t *>(w.constData()), 0), QByteArray());
    EXPECT_EQ(WideToAnsi(reinterpret_cast<const char16_t *>(w.constData()), 1), QByteArray("a"));
}

TEST(XLSText, WideBufferIsCutAndTerminated)
{
    CodePageScope scope(1252);
    // Filled with nonzero values so that the terminator must really be written. The size of 4
    // includes it, which leaves room for three characters.
    char16_t buffer[4] = {9, 9, 9, 9};
    AnsiToWideBuffer("abcdef", buffer, 4);
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_EQ(buffer[2], u'c');
    EXPECT_EQ(buffer[3], 0);
    AnsiToWideBuffer("", buffer, 4);
    EXPECT_EQ(buffer[0], 0);
}

TEST(XLSText, RawByteForms)
{
    EXPECT_EQ(ExpandBytesToWideBytes("ab"), hexBytes("6100 6200"));
    EXPECT_EQ(ExpandBytesToWideBytes(QByteArray("\xE9", 1)), hexBytes("e900"));
    EXPECT_TRUE(ExpandBytesToWideBytes("").isEmpty());
    EXPECT_EQ(WideToRawBytes(QString(QChar(0x20AC))), hexBytes("ac20"));
    // The odd byte at the end is half a unit and is dropped.
    EXPECT_EQ(RawBytesToWide(hexBytes("6100 ac20 ff")), QStringLiteral("a") + QChar(0x20AC));
    EXPECT_TRUE(RawWideBytesToAnsi("").isEmpty());
}

TEST(XLSText, FlaggedToWideOnlyTakesWideStrings)
{
    QString w = QStringLiteral("before");
    FlaggedToWide(hexBytes("00 6162"), w);
    EXPECT_EQ(w, QStringLiteral("before"));
    FlaggedToWide(QByteArray(), w);
    EXPECT_EQ(w, QStringLiteral("before"));
    FlaggedToWide(hexBytes("01 6100 6200 63"), w);
    EXPECT_EQ(w, QStringLiteral("ab"));
}

TEST(XLSText, WideReplaceAll)
{
    // Matches are taken from the left without overlap: "aaa" gives "b" for the first two letters
    // and keeps the third. Replaced text is not searched again, or turning "a" into "aa" would
    // never end.
    struct Case {
        const char *source, *oldPattern, *newPattern, *dest;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"abcabc", "b", "", "acac"},
        {"Abab", "a", "x", "Abxb"},
        {"abc", "", "x", "abc"},
        {"", "a", "x", ""},
        {"aaaa", "a", "aa", "aaaaaaaa"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WideReplaceAll(QString::fromLatin1(c.source), QString::fromLatin1(c.oldPattern),
                                 QString::fromLatin1(c.newPattern)),
                  QString::fromLatin1(c.dest))
            << c.source;
}

TEST(XLSText, CaseRoutines)
{
    EXPECT_EQ(AnsiUpperCaseBytes("sheet1"), QByteArray("SHEET1"));
    // Zero bytes stay; 1252's lower-case letters above 127 rise too.
    EXPECT_EQ(AnsiUpperCaseBytes(QByteArray("a\0\xE9", 3)), QByteArray("A\0\xC9", 3));
    // "ÿ" rises to "Ÿ" (0x9F) in windows-1252; "µ" has no upper case there.
    EXPECT_EQ(AnsiUpperCaseBytes(QByteArray("\xFF\xB5", 2)), QByteArray("\x9F\xB5", 2));
    EXPECT_EQ(WideLowerCase(QStringLiteral("GeNeRaL")), QStringLiteral("general"));
    EXPECT_EQ(WideLowerCase(QStringLiteral("Stra\u00DFE")), QStringLiteral("stra\u00DFe"));
    // Full Unicode lower-casing turns U+0130 into two units; here the length must stay 1.
    EXPECT_EQ(WideLowerCase(QStringLiteral("\u0130")).size(), 1);
}

TEST(XLSText, PropertyStore)
{
    // An entry is marker, key, marker, value, marker. Setting an empty value removes the entry
    // together with its markers.
    const QByteArray one = SetPropertyValue(QByteArray(), "H", "x");
    EXPECT_EQ(one, kMarker + "H" + kMarker + "x" + kMarker);
    EXPECT_EQ(GetPropertyValue(one, "H"), QByteArray("x"));
    EXPECT_EQ(GetPropertyValue(one, "K"), QByteArray());
    EXPECT_EQ(SetPropertyValue(one, "H", ""), QByteArray());

    const QByteArray two = SetPropertyValue(one, "K", "long value");
    EXPECT_EQ(two, one + kMarker + "K" + kMarker + "long value" + kMarker);
    // The new value is longer than the old one, so the entry behind it has to shift without
    // damage.
    const QByteArray changed = SetPropertyValue(two, "H", "yy");
    EXPECT_EQ(GetPropertyValue(changed, "H"), QByteArray("yy"));
    EXPECT_EQ(GetPropertyValue(changed, "K"), QByteArray("long value"));
    EXPECT_EQ(SetPropertyValue(changed, "H", ""), kMarker + "K" + kMarker + "long value" + kMarker);
    // Deleting an absent key leaves the store as it is.
    EXPECT_EQ(SetPropertyValue(two, "Z", ""), two);
}

TEST(XLSText, UnclosedPropertyStoreIsDroppedNotReadPast)
{
    // Without the closing marker the value has no known end. Reading the key gives nothing, and
    // setting it empties this store without saving "y".
    const QByteArray unclosed = kMarker + "H" + kMarker + "x";
    EXPECT_EQ(GetPropertyValue(unclosed, "H"), QByteArray());
    EXPECT_EQ(SetPropertyValue(unclosed, "H", "y"), QByteArray());
    // A key that is not there is simply added after the damaged text.
    EXPECT_EQ(SetPropertyValue(unclosed, "K", "v"), unclosed + kMarker + "K" + kMarker + "v" + kMarker);
}
