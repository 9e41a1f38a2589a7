#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/locale_utilities.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> kindsOf(const QString &text, uint32_t type = CT_CTYPE1)
{
    std::vector<uint16_t> kinds(text.size() + 2, 0xEEEE);
    EXPECT_TRUE(GetStringTypeExNT2000(true, 1033, type, text.utf16(), int32_t(text.size()), kinds.data()));
    EXPECT_EQ(kinds[text.size()], 0xEEEE);  // nothing written past the count
    kinds.resize(text.size());
    return kinds;
}

std::vector<uint16_t> kindsOf8Bit(const QByteArray &bytes, uint32_t lcid, uint32_t type = CT_CTYPE1)
{
    std::vector<uint16_t> kinds(bytes.size() + 1, 0xEEEE);
    EXPECT_TRUE(GetStringTypeExNT2000(false, lcid, type, bytes.constData(), int32_t(bytes.size()), kinds.data()));
    EXPECT_EQ(kinds[bytes.size()], 0xEEEE);
    kinds.resize(bytes.size());
    return kinds;
}

}  // namespace

TEST(CharacterKinds, TableOfCtype1Flags)
{
    struct Case {
        char32_t c;
        uint16_t kind;
    } cases[] = {
        {U'A', 0x0381},    {U'a', 0x0382},    {U'5', 0x0284},    {U' ', 0x0248},    {U'\t', 0x0268},
        {U'\n', 0x0228},   {U'.', 0x0210},    {U'é', 0x0302},    {U'中', 0x0300},   {0x00A0, 0x0248},
        {0x0378, 0},       // unassigned
        {0xFFFE, 0},       // noncharacter
        {U'G', 0x0301},    {U'f', 0x0382},    {U'g', 0x0302},    {U'\r', 0x0228},   {0x0000, 0x0220},
        {0x0081, 0x0220},  // C1 control
        {0x3000, 0x0248},  // ideographic space
        {0x2028, 0x0208},  // line separator
        {0x0663, 0x0204},  // Arabic-Indic digit: a digit, not a hex digit
        {0xFF21, 0x0381},  // full-width A
        {0x0301, 0x0300},  // combining acute: part of its word
        {0x093F, 0x0300},  // Devanagari vowel sign
        {0x2167, 0x0300},  // Roman numeral eight
        {0x00B2, 0x0210},  // superscript two
        {0x01C5, 0x0301},  // title-case Dž
        {0x05D0, 0x0300},  // Hebrew alef
        {U'$', 0x0210},    {U'+', 0x0210},    {0x200D, 0x0210},  {0x00AD, 0x0210},
        {0xE000, 0x0200},  // private use
        {0x1F600, 0x0210}, // emoji
        {0x20000, 0x0300}, // CJK beyond the BMP
        {0x110000, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharacterKindOf(c.c), c.kind) << std::hex << uint32_t(c.c);
}

TEST(CharacterKinds, StringQueryMatchesTheTable)
{
    QString text = QStringLiteral("Aa5 \t\n.é中\u00a0x");
    std::vector<uint16_t> kinds = kindsOf(text);
    for (qsizetype i = 0; i < text.size(); ++i)
        EXPECT_EQ(kinds[i], CharacterKindOf(text[i].unicode())) << i;
}

TEST(CharacterKinds, SurrogatePairsShareTheKindOfTheWholeCharacter)
{
    QString text = QStringLiteral("a\U00020000b\U0001F600");
    std::vector<uint16_t> kinds = kindsOf(text);
    EXPECT_EQ(kinds, (std::vector<uint16_t>{0x0382, 0x0300, 0x0300, 0x0382, 0x0210, 0x0210}));

    // Lone surrogates, also at the very end, have no kind.
    QString lone = QString(QChar(0xDC00)) + QLatin1Char('a') + QChar(0xD800);
    EXPECT_EQ(kindsOf(lone), (std::vector<uint16_t>{0, 0x0382, 0}));
}

TEST(CharacterKinds, EightBitTextFollowsTheLanguagesCodePage)
{
    QByteArray bytes("\xe0" "A\x81", 3);
    EXPECT_EQ(kindsOf8Bit(bytes, 1033), (std::vector<uint16_t>{0x0302, 0x0381, 0x0220}));
    EXPECT_EQ(kindsOf8Bit(bytes, 1037)[0], 0x0300);  // alef under windows-1255
    EXPECT_EQ(kindsOf8Bit(bytes, 1049)[0], 0x0302);  // а under windows-1251
    EXPECT_EQ(kindsOf8Bit(bytes, 0x7777)[0], 0x0302); // unknown LCID: windows-1252

    // Double-byte: both bytes of 日 (93 FA) get its kind; a cut-off lead byte none.
    QByteArray japanese("\x93\xfa" "a\x93", 4);
    EXPECT_EQ(kindsOf8Bit(japanese, 1041), (std::vector<uint16_t>{0x0300, 0x0300, 0x0382, 0}));
}

TEST(CharacterKinds, ZeroWidthJoinersBecomeDefined)
{
    QString text = QStringLiteral("a\u200cb\u200dc\u200b");
    std::vector<uint16_t> kinds = kindsOf(text);
    SetZeroWidthJoinersToDefined(reinterpret_cast<const char16_t *>(text.utf16()), kinds.data(), int32_t(kinds.size()));
    EXPECT_EQ(kinds, (std::vector<uint16_t>{0x0382, 0x0200, 0x0382, 0x0200, 0x0382, 0x0210}));
}

TEST(CharacterKinds, BidirectionalClasses)
{
    struct Case {
        char32_t c;
        uint16_t cls;
    } cases[] = {
        {U'a', 1},    {0x05D0, 2}, {U'5', 3},    {U',', 7},    {U' ', 10},   {0x0661, 6},  {U'!', 11},
        {0x0627, 2},  // Arabic letter
        {U'+', 4},    {U'%', 5},   {0x2029, 8},  {U'\t', 9},   {0x200D, 0},  {0x202B, 0},  {0x2067, 0},
        {0x0301, 11}, // a mark on its own
    };
    for (const Case &c : cases)
        EXPECT_EQ(BidiClassOf(c.c), c.cls) << std::hex << uint32_t(c.c);

    // A non-spacing mark takes the class of the character before it.
    QString text = QStringLiteral("\u05d1\u05b8a\u0301\u0301");
    EXPECT_EQ(kindsOf(text, CT_CTYPE2), (std::vector<uint16_t>{2, 2, 1, 1, 1}));
    EXPECT_EQ(kindsOf(QStringLiteral("\u0301a"), CT_CTYPE2), (std::vector<uint16_t>{11, 1}));
    // 8-bit Hebrew under 1037.
    EXPECT_EQ(kindsOf8Bit(QByteArray("\xe0 5"), 1037, CT_CTYPE2), (std::vector<uint16_t>{2, 10, 3}));
}

TEST(CharacterKinds, BadArgumentsAreRefusedWithoutWriting)
{
    uint16_t kinds[4] = {7, 7, 7, 7};
    const char16_t text[] = u"abc";
    EXPECT_FALSE(GetStringTypeExNT2000(true, 1033, 4, text, 3, kinds));  // type 3 is not offered
    EXPECT_FALSE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text, -1, kinds));
    EXPECT_FALSE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, nullptr, 3, kinds));
    EXPECT_FALSE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text, 3, nullptr));
    EXPECT_TRUE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, nullptr, 0, nullptr));
    EXPECT_EQ(kinds[0], 7);
    EXPECT_EQ(StringTypesOf(u"a."), (QList<uint16_t>{0x0382, 0x0210}));
}

TEST(CharacterKinds, EveryByteOfASingleBytePageHasTheKindOfItsCharacter)
{
    // All 256 bytes in one buffer, under several pages: each byte has the
    // kind of the character its page gives it, an undefined byte none.
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    for (uint32_t lcid : {1033u, 1049u, 1037u, 1032u, 1054u}) {
        const TCodePageTable page(LCIDToCodePage(lcid));
        ASSERT_TRUE(page.isValid()) << lcid;
        const std::vector<uint16_t> kinds = kindsOf8Bit(all, lcid);
        for (int b = 0; b < 256; ++b) {
            const char one = char(b);
            int length = 0;
            const char16_t u = page.next(QByteArrayView(&one, 1), 0, &length);
            const bool isUndefined = u == 0xFFFD && b != 0;
            EXPECT_EQ(kinds[size_t(b)], isUndefined ? 0 : CharacterKindOf(u)) << lcid << " byte " << b;
        }
    }
    // A Hebrew point (C4, U+05B4) takes the direction of what stands before it.
    EXPECT_EQ(kindsOf8Bit(QByteArray("\xe0\xc4 \xc4" "a\xc4"), 1037, CT_CTYPE2),
              (std::vector<uint16_t>{2, 2, 10, 10, 1, 1}));
}

// The kinds written straight into a vector are those of the string query,
// unit by unit, for pairs and for surrogates on their own at either end or
// side by side, followed by the zeros asked for, whatever the vector held.
TEST(CharacterKinds, KindsAssignedToAVectorAreTheQuerysThenZeros)
{
    const char16_t high = 0xD83D, low = 0xDE00;
    const struct {
        const char *name;
        std::u16string text;
    } cases[] = {
        {"empty", u""},
        {"ASCII and Latin-1", u"Caf\u00e9, 42 \t!"},
        {"a pair", std::u16string{u'a', high, low, u'b'}},
        {"a high surrogate last", std::u16string{u'a', high}},
        {"a low surrogate first", std::u16string{low, u'a'}},
        {"two highs then a low", std::u16string{high, high, low}},
        {"a low after a pair", std::u16string{high, low, low}},
        {"a pair of a letter", std::u16string{0xD835, 0xDC00, u' '}},  // U+1D400, a letter
    };
    for (const auto &c : cases) {
        const int32_t count = int32_t(c.text.size());
        std::vector<uint16_t> expected(size_t(count) + 2, 0);
        ASSERT_TRUE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, c.text.data(), count, expected.data())) << c.name;
        for (const size_t held : {size_t(0), size_t(1), size_t(100)}) {
            std::vector<uint16_t> kinds(held, 0xFFFF);
            AssignCharacterKinds(c.text.data(), count, 2, kinds);
            EXPECT_EQ(kinds, expected) << c.name << " over " << held;
        }
    }
}

// Surrogates are sought many units a step: a pair or a lone surrogate at
// every place of a text longer than two steps, the ends and the steps'
// borders among them, gets the kinds the unit-by-unit query gives, and a
// pair the kind of its whole character.
TEST(CharacterKinds, SurrogatesAtEveryPlaceOfALongerTextGetTheQuerysKinds)
{
    const char16_t high = 0xD835, low = 0xDC00;  // U+1D400, a letter
    const std::u16string plain = u"ab c\u00e9 12.xy Z-q rs\t";
    const struct {
        const char *name;
        std::u16string inserted;
    } cases[] = {
        {"a pair", std::u16string{high, low}},
        {"a high surrogate alone", std::u16string{high}},
        {"a low surrogate alone", std::u16string{low}},
        {"a low then a high", std::u16string{low, high}},
    };
    const uint16_t letter = CharacterKindOf(0x1D400);
    ASSERT_NE(letter & C1_ALPHA, 0);
    for (const auto &c : cases) {
        for (size_t at = 0; at <= plain.size(); ++at) {
            std::u16string text = plain;
            text.insert(at, c.inserted);
            const int32_t count = int32_t(text.size());
            std::vector<uint16_t> expected(size_t(count) + 2, 0);
            ASSERT_TRUE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.data(), count, expected.data()));
            std::vector<uint16_t> kinds;
            AssignCharacterKinds(text.data(), count, 2, kinds);
            EXPECT_EQ(kinds, expected) << c.name << " at " << at;
            if (c.inserted.size() == 2 && c.inserted[0] == high) {
                EXPECT_EQ(kinds[at], letter) << c.name << " at " << at;
                EXPECT_EQ(kinds[at + 1], letter) << c.name << " at " << at;
            } else {
                EXPECT_EQ(kinds[at], 0) << c.name << " at " << at;
            }
        }
    }
}

// Long texts are looked up many units a step where the machine allows (and,
// to compare, in narrower steps): every
// ASCII unit at every place of a step, steps broken by one unit beyond ASCII,
// and pairs and lone surrogates across the steps' and the blocks' borders get
// the kinds of the unit-by-unit query.
TEST(CharacterKinds, LongTextsGetTheQuerysKindsAtEveryPlace)
{
    std::u16string everyAsciiEverywhere;
    for (int shift = 0; shift < 70; ++shift)
        for (int u = 0; u < 128; ++u)
            everyAsciiEverywhere += char16_t((u + shift) % 128);
    std::u16string brokenSteps;
    for (int i = 0; i < 9000; ++i)
        brokenSteps += i % 37 == 5 ? char16_t(0x00E9 + i % 300) : char16_t(u'a' + i % 26);
    std::u16string pairsAtBorders(9000, u'x');
    for (const size_t at : {size_t(31), size_t(63), size_t(4095), size_t(8191)}) {
        pairsAtBorders[at] = 0xD835;  // U+1D400, a letter
        pairsAtBorders[at + 1] = 0xDC00;
    }
    pairsAtBorders[4128] = 0xDC00;  // lone ones
    pairsAtBorders[4159] = 0xD835;
    const struct {
        const char *name;
        const std::u16string &text;
    } cases[] = {
        {"every ASCII unit at every place", everyAsciiEverywhere},
        {"steps broken by units beyond ASCII", brokenSteps},
        {"surrogates across borders", pairsAtBorders},
    };
    for (const auto &c : cases) {
        const int32_t count = int32_t(c.text.size());
        std::vector<uint16_t> expected(size_t(count) + 2, 0);
        ASSERT_TRUE(GetStringTypeExNT2000(true, 1033, CT_CTYPE1, c.text.data(), count, expected.data())) << c.name;
        for (int32_t i = 0; i < count; ++i)
            if (!QChar::isSurrogate(c.text[size_t(i)]))
                ASSERT_EQ(expected[size_t(i)], CharacterKindOf(c.text[size_t(i)])) << c.name << " at " << i;
        const bool wideBefore = SetCharacterKindsWideSteps(true);
        for (const bool wideSteps : {true, false}) {
            SetCharacterKindsWideSteps(wideSteps);
            std::vector<uint16_t> kinds(5, 0xFFFF);
            AssignCharacterKinds(c.text.data(), count, 2, kinds);
            ASSERT_EQ(kinds.size(), expected.size()) << c.name;
            for (size_t i = 0; i < kinds.size(); ++i)
                ASSERT_EQ(kinds[i], expected[i]) << c.name << " at " << i << (wideSteps ? " wide" : " narrow");
        }
        SetCharacterKindsWideSteps(wideBefore);
    }
    EXPECT_EQ(CharacterKindOf(0x1D400) & C1_ALPHA, C1_ALPHA);
}

// The kinds of 8-bit text written straight into a vector are the query's for
// the LCID's page, byte by byte (every byte value, and a double-byte page's
// pairs), followed by the zeros asked for, whatever the vector held.
TEST(CharacterKinds, EightBitKindsAssignedToAVectorAreTheQuerysThenZeros)
{
    std::string everyByte;
    for (int b = 255; b >= 0; --b)
        everyByte += char(b);
    const struct {
        const char *name;
        uint32_t lcid;
        std::string text;
    } cases[] = {
        {"Windows-1252, every byte", 1033, everyByte},
        {"Windows-1251, every byte", 1049, everyByte},
        {"Windows-932, pairs and single bytes", 1041, std::string("a\x82\xa0 b\x88\x9f\xb1 \x82", 11)},
        {"empty", 1033, std::string()},
    };
    for (const auto &c : cases) {
        const int32_t count = int32_t(c.text.size());
        std::vector<uint16_t> expected(size_t(count) + 2, 0);
        ASSERT_TRUE(GetStringTypeExNT2000(false, c.lcid, CT_CTYPE1, c.text.data(), count, expected.data())) << c.name;
        for (const size_t held : {size_t(0), size_t(1), size_t(300)}) {
            std::vector<uint16_t> kinds(held, 0xFFFF);
            AssignCharacterKinds8Bit(c.lcid, c.text.data(), count, 2, kinds);
            EXPECT_EQ(kinds, expected) << c.name << " over " << held;
        }
    }
}
