#include "outside/code_pages.h"
#include "testsupport.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <random>
#include <vector>

namespace {

// glibc's iconv is the reference the tables are held against.
std::optional<QString> iconvDecode(const char *from, const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = bytes.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != size_t(-1))
        r = iconv(cd, nullptr, nullptr, &dst, &outLeft);  // flush a held base character
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    qsizetype produced = out.size() - qsizetype(outLeft);
    return QString(reinterpret_cast<const QChar *>(out.constData()), produced / 2);
}

std::optional<QByteArray> iconvEncode(const char *to, const QString &text)
{
    iconv_t cd = iconv_open(to, "UTF-16LE");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray in(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QByteArray out(text.size() * 4 + 16, '\0');
    char *src = in.data();
    size_t inLeft = in.size();
    char *dst = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &src, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QString hex(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out;
}

struct EightBitPage {
    uint32_t cp;
    const char *iconvName;
};
const EightBitPage kEightBitPages[] = {
    {874, "CP874"},   {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"},
    {1254, "CP1254"}, {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},
    {437, "CP437"},   {737, "CP737"},   {850, "CP850"},   {852, "CP852"},   {860, "CP860"},
    {863, "CP863"},   {865, "CP865"},   {866, "CP866"},   {771, "CP771"},
};

}  // namespace

TEST(CodePages, EveryByteDecodesAsIconvDecodesIt)
{
    for (const EightBitPage &page : kEightBitPages) {
        ASSERT_TRUE(IsSingleByteCodePage(page.cp)) << page.cp;
        int defined = 0;
        for (int b = 0; b < 256; ++b) {
            QByteArray byte(1, char(b));
            std::optional<QString> expected = iconvDecode(page.iconvName, byte);
            if (!expected)
                continue;
            ++defined;
            QString got = MultiByteToWideChar(page.cp, 0, byte);
            EXPECT_EQ(hex(got), hex(*expected)) << "code page " << page.cp << " byte " << b;
        }
        EXPECT_GE(defined, 200) << page.cp;  // iconv knows the page
    }
}

TEST(CodePages, EveryByteSurvivesDecodeAndReencode)
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    for (const EightBitPage &page : kEightBitPages) {
        QString text = MultiByteToWideChar(page.cp, 0, all);
        ASSERT_EQ(text.size(), 256) << page.cp;
        TCodePageStatus status;
        EXPECT_EQ(WideCharToMultiByte(page.cp, 0, text, &status), all) << page.cp;
        EXPECT_TRUE(status.ok);
        EXPECT_FALSE(status.usedDefaultChar) << page.cp;
    }
}

// A looked-up table converts as the conversions do, in single- and
// double-byte pages, and an invalid one gives nothing.
TEST(CodePages, ATablesOwnConversionsGiveWhatTheConversionsGive)
{
    const QString text = QString::fromUtf16(u"caf\u00e9 \u0416\u0436 \u6211\u4eec \U0001F600 \u20ac\r\n");
    QByteArray bytes(256, '\0');
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b);
    bytes += "\x81";  // a lead byte cut off in the double-byte pages
    for (const uint32_t cp : {1251u, 1252u, 437u, 932u, 936u, 949u, 950u}) {
        const TCodePageTable table(cp);
        ASSERT_TRUE(table.isValid()) << cp;
        EXPECT_EQ(table.narrowed(text).toHex(), WideCharToMultiByte(cp, 0, text).toHex()) << cp;
        EXPECT_EQ(hex(table.widened(bytes)), hex(MultiByteToWideChar(cp, 0, bytes))) << cp;
    }
    for (const uint32_t cp : {1251u, 1252u, 437u, 932u, 936u, 949u, 950u}) {
        const TCodePageTable table(cp);
        EXPECT_TRUE(table.keepsLineEnds()) << cp;
        std::vector<char> into(size_t(text.size()) * 2, '#');
        const qsizetype written = table.narrowedInto(text, into.data());
        EXPECT_EQ(QByteArray(into.data(), written).toHex(), table.narrowed(text).toHex()) << cp;
    }
    // EBCDIC writes LF as 25: its lines cannot be narrowed one by one.
    EXPECT_FALSE(TCodePageTable(37).keepsLineEnds());
    const TCodePageTable utf8(CP_UTF8);
    EXPECT_FALSE(utf8.keepsLineEnds());
    EXPECT_TRUE(utf8.narrowed(text).isEmpty());
    EXPECT_TRUE(utf8.widened(bytes).isEmpty());
}

// Widening a single-byte page's text in place gives what the conversion
// gives, byte for byte, and iconv's characters where iconv knows the byte; a
// double-byte or non-table page writes nothing and says so.
TEST(CodePages, SingleBytesWidenedInPlaceAsTheConversionGivesThem)
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    for (const EightBitPage &page : kEightBitPages) {
        const TCodePageTable table(page.cp);
        std::vector<char16_t> units(256, u'#');
        ASSERT_TRUE(table.widenSingleBytes(all, units.data())) << page.cp;
        const QString widened(reinterpret_cast<const QChar *>(units.data()), 256);
        EXPECT_EQ(hex(widened), hex(MultiByteToWideChar(page.cp, 0, all))) << page.cp;
        for (int b = 0; b < 256; ++b) {
            if (const std::optional<QString> expected = iconvDecode(page.iconvName, all.mid(b, 1))) {
                EXPECT_EQ(hex(widened.mid(b, 1)), hex(*expected)) << page.cp << " byte " << b;
            }
        }
    }
    for (const uint32_t cp : {932u, 936u, 65001u}) {
        const TCodePageTable table(cp);
        char16_t unit = u'#';
        EXPECT_FALSE(table.widenSingleBytes(QByteArrayView("a", 1), &unit)) << cp;
        EXPECT_EQ(unit, u'#') << cp;
    }
}

TEST(CodePages, Windows1252UndefinedBytesBecomeC1Controls)
{
    const uint8_t holes[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (uint8_t b : holes) {
        QString text = MultiByteToWideChar(1252, 0, QByteArray(1, char(b)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), b);
        EXPECT_EQ(WideCharToMultiByte(1252, 0, text), QByteArray(1, char(b)));
    }
    // Wrongly guessed pages lose nothing: 1251 bytes read as 1252 go back whole.
    QByteArray cyrillic = *iconvEncode("CP1251", QStringLiteral("Съешь же ещё этих мягких булок"));
    QString misread = MultiByteToWideChar(1252, 0, cyrillic);
    EXPECT_EQ(WideCharToMultiByte(1252, 0, misread), cyrillic);
}

TEST(CodePages, DoubleBytePagesConvertWholeTextsAsIconv)
{
    struct Case {
        uint32_t cp;
        const char *iconvName;
        QString text;
    } cases[] = {
        {932, "CP932", QStringLiteral("日本語のテキスト、ｶﾀｶﾅと漢字。ABC 123\r\n①～")},
        {936, "CP936", QStringLiteral("简体中文文本，包括标点符号。ABC 123\r\n")},
        {949, "CP949", QStringLiteral("한국어 텍스트입니다. 漢字 ABC 123\r\n")},
        {950, "CP950", QStringLiteral("繁體中文文本，包括標點符號。ABC 123\r\n")},
    };
    for (const Case &c : cases) {
        std::optional<QByteArray> bytes = iconvEncode(c.iconvName, c.text);
        ASSERT_TRUE(bytes) << c.cp;
        QString decoded = MultiByteToWideChar(c.cp, 0, *bytes);
        EXPECT_EQ(decoded, *iconvDecode(c.iconvName, *bytes)) << c.cp;
        EXPECT_EQ(decoded, c.text) << c.cp;
        EXPECT_EQ(WideCharToMultiByte(c.cp, 0, c.text), *bytes) << c.cp;
        // The controls that ICU's IBM-derived tables rotate stay themselves.
        QByteArray controls("\x1a\x1c\x7f", 3);
        EXPECT_EQ(hex(MultiByteToWideChar(c.cp, 0, controls)), hex(*iconvDecode(c.iconvName, controls))) << c.cp;
        EXPECT_EQ(WideCharToMultiByte(c.cp, 0, QString::fromLatin1(controls)), controls) << c.cp;
    }
}

TEST(CodePages, CodePageZeroIsTheSystemPage)
{
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(GetOEMCP(), 437u);
    QByteArray bytes("\x80\xe9\xff", 3);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes), QStringLiteral("€éÿ"));
    EXPECT_EQ(MultiByteToWideChar(CP_OEMCP, 0, bytes), QStringLiteral("ÇΘ\u00a0"));

    EXPECT_FALSE(SetSystemCodePage(12345));
    EXPECT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(SetSystemCodePage(1251));
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, QByteArray("\xc0", 1)), QStringLiteral("А"));
    ASSERT_TRUE(SetSystemCodePage(1252));
}

TEST(CodePages, EncodingGivesQuestionMarksAndTheTrueByteLength)
{
    struct Case {
        uint32_t cp;
        uint32_t flags;
        QString text;
        QByteArray bytes;
        bool defaultUsed;
    } cases[] = {
        {1252, WC_COMPOSITECHECK, QStringLiteral("e\u0301t\u00e9"), QByteArray("\xe9t\xe9"), false},
        {1252, 0, QStringLiteral("e\u0301"), QByteArray("e?"), true},
        {1252, 0, QStringLiteral("a\u4e2db"), QByteArray("a?b"), true},
        {1252, 0, QStringLiteral("a\U0001F600b"), QByteArray("a?b"), true},   // one "?" for the pair
        {1252, 0, QString(QChar(0xD800)) + QLatin1Char('x'), QByteArray("?x"), true},  // lone surrogate
        {932, 0, QStringLiteral("日本a"), QByteArray("\x93\xfa\x96\x7b" "a"), false},
        {1252, 0, QString::fromUtf16(u"a\0b", 3), QByteArray("a\0b", 3), false},
    };
    for (const Case &c : cases) {
        TCodePageStatus status;
        QByteArray got = WideCharToMultiByte(c.cp, c.flags, c.text, &status);
        EXPECT_EQ(got.toHex(), c.bytes.toHex()) << hex(c.text).toStdString();
        EXPECT_EQ(status.usedDefaultChar, c.defaultUsed) << hex(c.text).toStdString();
        EXPECT_TRUE(status.ok);
    }
}

// The encoder takes a single-byte page's text in blocks of units, the first
// ones without a test for characters the page lacks: a letter of the page, a
// character it lacks or a surrogate pair must come out right wherever it
// falls, at a block's edge too.
TEST(CodePages, LettersWhereverTheyFallEncodeAsIconvEncodesThem)
{
    constexpr int kWindow = 40;
    for (const EightBitPage &page : kEightBitPages) {
        QString letters;  // the page's characters above ASCII that iconv knows
        for (int b = 0x80; b <= 0xFF; ++b)
            if (const std::optional<QString> letter = iconvDecode(page.iconvName, QByteArray(1, char(b))))
                letters += *letter;
        ASSERT_FALSE(letters.isEmpty()) << page.cp;
        for (int at = 0; at <= kWindow; ++at) {
            const QChar letter = letters.at(at % letters.size());
            const QString text = QString(at, u'a') + letter + QString(kWindow - at, u'b') + letter;
            const std::optional<QByteArray> expected = iconvEncode(page.iconvName, text);
            ASSERT_TRUE(expected.has_value()) << page.cp;
            EXPECT_EQ(WideCharToMultiByte(page.cp, 0, text).toHex(), expected->toHex()) << page.cp << " at " << at;
        }
    }
    constexpr int kBlockEdge = 4096;
    for (int at : {0, 1, kWindow, kBlockEdge - 2, kBlockEdge - 1, kBlockEdge, kBlockEdge + 1, 3 * kBlockEdge - 1}) {
        const QString text = QString(at, u'\u0436') + QStringLiteral("\U0001F600\u4e2d") + QString(kWindow, u'b');
        const QByteArray expected = QByteArray(at, '\xE6') + "??" + QByteArray(kWindow, 'b');
        TCodePageStatus status;
        EXPECT_EQ(WideCharToMultiByte(1251, 0, text, &status), expected) << at;
        EXPECT_TRUE(status.usedDefaultChar) << at;
        EXPECT_FALSE(WideCharToMultiByte(1251, 0, QString(at + 1, u'\u0436'), &status).contains('?')) << at;
    }
}

TEST(CodePages, PrecomposedFlagFoldsTheResult)
{
    // 1258 writes the acute accent as a combining byte (0xEC).
    QByteArray bytes("A\xec", 2);
    EXPECT_EQ(MultiByteToWideChar(1258, 0, bytes), QStringLiteral("A\u0301"));
    EXPECT_EQ(MultiByteToWideChar(1258, MB_PRECOMPOSED, bytes), QStringLiteral("\u00c1"));
    EXPECT_EQ(*iconvDecode("CP1258", bytes), QStringLiteral("\u00c1"));
}

TEST(CodePages, UnknownCodePageIsAClearError)
{
    for (uint32_t cp : {12345u, 8u, 99999u}) {
        TCodePageStatus status;
        EXPECT_TRUE(MultiByteToWideChar(cp, 0, QByteArray("abc"), &status).isEmpty());
        EXPECT_FALSE(status.ok);
        EXPECT_TRUE(status.error.contains(QString::number(cp))) << status.error.toStdString();
        TCodePageStatus encodeStatus;
        EXPECT_TRUE(WideCharToMultiByte(cp, 0, u"abc", &encodeStatus).isEmpty());
        EXPECT_FALSE(encodeStatus.ok);
        EXPECT_FALSE(IsValidCodePage(cp));
    }
}

TEST(CodePages, BrokenDoubleByteInputHasADefinedResult)
{
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("a\x93", 2), QStringLiteral("a\ufffd")},          // lead byte cut off by the end
        {QByteArray("\x93 ", 2), QStringLiteral("\ufffd ")},          // an ASCII non-trail is kept
        {QByteArray("\x81\x7f" "b", 3), QStringLiteral("\ufffd\u007fb")},
        {QByteArray("\x00" "b", 2), QString::fromUtf16(u"\0b", 2)},
    };
    for (const Case &c : cases) {
        TCodePageStatus status;
        EXPECT_EQ(hex(MultiByteToWideChar(932, 0, c.bytes, &status)), hex(c.text)) << c.bytes.toHex().constData();
        TCodePageStatus strict;
        QString none = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, c.bytes, &strict);
        EXPECT_EQ(strict.ok, !c.text.contains(QChar(0xFFFD)));
    }
    // Random bytes in every page: a result, never a crash or an overrun.
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    for (char &b : noise)
        b = char(random());
    for (uint32_t cp : {932u, 936u, 949u, 950u, 1252u, 65001u, 65000u, 54936u}) {
        QString text = MultiByteToWideChar(cp, 0, noise);
        EXPECT_LE(text.size(), noise.size() * 2) << cp;
        EXPECT_FALSE(text.isEmpty()) << cp;
        WideCharToMultiByte(cp, 0, text);
    }
}

TEST(CodePages, Utf8StrictModeRefusesBrokenText)
{
    TCodePageStatus status;
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, QByteArray("gr\xc3\xbc\xc3\x9f" "e")), QStringLiteral("grüße"));
    EXPECT_TRUE(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, QByteArray("a\xc0\xaf"), &status).isEmpty());
    EXPECT_FALSE(status.ok);
    TCodePageStatus loneSurrogate;
    EXPECT_TRUE(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, QString(QChar(0xDC00)), &loneSurrogate).isEmpty());
    EXPECT_FALSE(loneSurrogate.ok);
}

TEST(Utf8Test, RefusesWrongFormsAndReportsACutOffEndApart)
{
    struct Case {
        QByteArray bytes;
        bool valid;
        bool cutOff;
        qsizetype firstBad;
    } cases[] = {
        {QByteArray("plain ascii"), true, false, -1},
        {QByteArray("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"), true, false, -1},
        {QByteArray("\xf4\x8f\xbf\xbf"), true, false, -1},         // U+10FFFF
        {QByteArray("ab\xc0\xaf"), false, false, 2},               // overlong "/"
        {QByteArray("\xe0\x80\xaf"), false, false, 0},             // overlong, three bytes
        {QByteArray("\xf0\x80\x80\xaf"), false, false, 0},         // overlong, four bytes
        {QByteArray("x\xed\xa0\x80"), false, false, 1},            // encoded surrogate
        {QByteArray("\xf4\x90\x80\x80"), false, false, 0},         // above U+10FFFF
        {QByteArray("\xf5\x80\x80\x80"), false, false, 0},
        {QByteArray("a\x80" "b"), false, false, 1},                // stray continuation
        {QByteArray("\xc3" "a"), false, false, 0},                 // lead without continuation
        {QByteArray("ok\xe4\xb8"), true, true, -1},                // cut off by the end
        {QByteArray("ok\xf0"), true, true, -1},
        {QByteArray("ok\xe0\x80"), false, false, 2},               // wrong, not merely cut off
        {QByteArray("nul\0inside", 10), true, false, -1},
        {QByteArray(), true, false, -1},
    };
    for (const Case &c : cases) {
        TUTF8Check check = CheckUTF8(c.bytes);
        EXPECT_EQ(check.valid, c.valid) << c.bytes.toHex().constData();
        EXPECT_EQ(check.cutOffAtEnd, c.cutOff) << c.bytes.toHex().constData();
        EXPECT_EQ(check.firstBadOffset, c.firstBad) << c.bytes.toHex().constData();
        bool cutOff = !c.cutOff;
        EXPECT_EQ(CheckedUTF(c.bytes, cutOff), c.valid);
        EXPECT_EQ(cutOff, c.cutOff);
    }
}

// Both widths of the ASCII steps, with runs of every length up to past two
// of the widest steps before a sequence, alone at the end or followed by more
// ASCII and a sequence: wrong forms are found at the same place, a cut-off
// end is told apart, and a cut sequence that ASCII follows is wrong.
TEST(Utf8Test, WideAndNarrowAsciiStepsJudgeEverySequenceAtEveryAlignment)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool validAtEnd, cutOffAtEnd;
        bool validAmid;  // followed by ASCII and a two-byte sequence
    } cases[] = {
        {"two-byte", QByteArray("\xc3\xa9"), true, false, true},
        {"three-byte", QByteArray("\xe4\xb8\xad"), true, false, true},
        {"four-byte", QByteArray("\xf0\x9f\x98\x80"), true, false, true},
        {"U+10FFFF", QByteArray("\xf4\x8f\xbf\xbf"), true, false, true},
        {"overlong two", QByteArray("\xc0\xaf"), false, false, false},
        {"overlong C1", QByteArray("\xc1\xbf"), false, false, false},
        {"overlong three", QByteArray("\xe0\x80\xaf"), false, false, false},
        {"overlong four", QByteArray("\xf0\x80\x80\xaf"), false, false, false},
        {"encoded surrogate", QByteArray("\xed\xa0\x80"), false, false, false},
        {"encoded low surrogate", QByteArray("\xed\xbf\xbf"), false, false, false},
        {"above U+10FFFF", QByteArray("\xf4\x90\x80\x80"), false, false, false},
        {"F5", QByteArray("\xf5\x80\x80\x80"), false, false, false},
        {"FF", QByteArray("\xff"), false, false, false},
        {"stray continuation", QByteArray("\x80"), false, false, false},
        {"cut three", QByteArray("\xe4\xb8"), true, true, false},
        {"cut four", QByteArray("\xf0\x9f\x98"), true, true, false},
        {"lead alone", QByteArray("\xc3"), true, true, false},
    };
    const QByteArray after = QByteArray(70, 'b') + QByteArray("\xc3\xa9");
    for (const bool wide : {true, false}) {
        const bool before = SetUTF8CheckWideSteps(wide);
        for (const Case &c : cases) {
            for (qsizetype run = 0; run <= 140; ++run) {
                const QByteArray atEnd = QByteArray(run, 'a') + c.bytes;
                const TUTF8Check end = CheckUTF8(atEnd);
                EXPECT_EQ(end.valid, c.validAtEnd) << c.name << " after " << run << " wide " << wide;
                EXPECT_EQ(end.cutOffAtEnd, c.cutOffAtEnd) << c.name << " after " << run << " wide " << wide;
                EXPECT_EQ(end.hasMultiByte, c.validAtEnd && !c.cutOffAtEnd) << c.name << " after " << run;
                EXPECT_EQ(end.firstBadOffset, c.validAtEnd ? -1 : run) << c.name << " after " << run;
                const TUTF8Check amid = CheckUTF8(atEnd + after);
                EXPECT_EQ(amid.valid, c.validAmid) << c.name << " amid after " << run << " wide " << wide;
                EXPECT_FALSE(amid.cutOffAtEnd) << c.name << " amid after " << run;
                EXPECT_EQ(amid.hasMultiByte, c.validAmid) << c.name << " amid after " << run;
                EXPECT_EQ(amid.firstBadOffset, c.validAmid ? -1 : run) << c.name << " amid after " << run;
            }
        }
        SetUTF8CheckWideSteps(before);
    }
}

namespace {

// What Qt's UTF-8 decoder gives, a U+FEFF at the start kept as a character.
QString qtUtf8Decoded(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// DecodeUtf8 over bytes: Qt's units, the NUL told, and marks that each give
// the bytes of the units before them as Qt's encoder makes them.
void expectDecodedAsQtDoes(const QByteArray &bytes, qsizetype every, const std::string &what)
{
    const QString want = qtUtf8Decoded(bytes);
    std::vector<char16_t> out(size_t(bytes.size()) + 1, u'#');
    std::vector<TUtf8Mark> marks;
    const TUtf8Decoded made = DecodeUtf8(bytes, out.data(), &marks, every);
    ASSERT_EQ(QStringView(out.data(), made.units).toString().toStdU16String(), want.toStdU16String()) << what;
    EXPECT_EQ(made.heldNul, bytes.contains('\0')) << what;
    std::vector<char16_t> unmarked(out.size(), u'#');
    EXPECT_EQ(DecodeUtf8(bytes, unmarked.data()).units, made.units) << what;
    EXPECT_EQ(QStringView(unmarked.data(), made.units), want) << what;
    qsizetype last = 0;
    for (const TUtf8Mark &m : marks) {
        ASSERT_GT(m.index, last) << what;
        EXPECT_LE(m.index - last, every + 1) << what;
        ASSERT_LE(m.index, made.units) << what;
        EXPECT_FALSE(m.index < made.units && QChar::isLowSurrogate(out[size_t(m.index)])) << what << " at " << m.index;
        EXPECT_EQ(m.bytes, want.first(m.index).toUtf8().size()) << what << " at " << m.index;
        last = m.index;
    }
    EXPECT_LE(made.units - last, every) << what;
}

}  // namespace

// Both widths of the ASCII steps, with runs of every length up to past three
// of the widest steps before a sequence, and the sequence at the end, before
// ASCII, before another sequence or before a long run and more: well-formed,
// wrong, cut off and noncharacter sequences all come out as Qt decodes them.
TEST(Utf8Decoding, GivesQtsUnitsAndTrueMarksForEverySequenceAtEveryAlignment)
{
    const QByteArray sequences[] = {
        QByteArray("\xc3\xa9"),
        QByteArray("\xe4\xb8\xad"),
        QByteArray("\xf0\x9f\x98\x80"),
        QByteArray("\xf4\x8f\xbf\xbf"),
        QByteArray("\xef\xbb\xbf"),      // U+FEFF
        QByteArray("\xef\xbf\xbe"),      // U+FFFE
        QByteArray("\xef\xb7\x90"),      // U+FDD0
        QByteArray("\xf0\x9f\xbf\xbf"),  // U+1FFFF
        QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80"),
        QByteArray("\xc0\xaf"),
        QByteArray("\xc1\xbf"),
        QByteArray("\xe0\x80\xaf"),
        QByteArray("\xf0\x80\x80\xaf"),
        QByteArray("\xed\xa0\x80"),
        QByteArray("\xed\xbf\xbf"),
        QByteArray("\xf4\x90\x80\x80"),
        QByteArray("\xf5\x80\x80\x80"),
        QByteArray("\xff"),
        QByteArray("\x80"),
        QByteArray("\xe4\xb8"),
        QByteArray("\xf0\x9f\x98"),
        QByteArray("\xc3"),
        QByteArray("\0", 1),
    };
    const QByteArray followers[] = {
        QByteArray(),
        QByteArray("xyz"),
        QByteArray("\xc3\xa9tude"),
        QByteArray(80, 'q') + "\xe2\x82\xac" + QByteArray(40, 'r') + QByteArray("\0s", 2),
        QByteArray("\xc3 x"),
    };
    for (const bool wide : {true, false}) {
        const bool before = SetUTF8CheckWideSteps(wide);
        for (const QByteArray &sequence : sequences)
            for (qsizetype run = 0; run <= 100; ++run)
                for (const QByteArray &follower : followers) {
                    const QByteArray bytes = QByteArray(run, 'a') + sequence + follower;
                    expectDecodedAsQtDoes(bytes, 5,
                                          "sequence " + sequence.toHex().toStdString() + " after " +
                                              std::to_string(run) + " then " + follower.left(8).toHex().toStdString() +
                                              (wide ? " wide" : " narrow"));
                }
        SetUTF8CheckWideSteps(before);
    }
}

// Long texts, marks far apart: a text of two- and three-byte letters among
// ASCII words, one of pairs only, one with a wrong byte half way, each with
// marks every 4096 units (the place where a pair meets a mark varies).
TEST(Utf8Decoding, LongTextsKeepTheirMarksTrueOverManySteps)
{
    QByteArray words;
    for (int i = 0; i < 3000; ++i)
        words += "word " + QByteArray::number(i) + (i % 7 == 0 ? " \xc3\xa9t\xc3\xa9 " : " ") +
                 (i % 11 == 0 ? "\xe2\x82\xac " : "");
    QByteArray pairs;
    for (int i = 0; i < 9000; ++i)
        pairs += "\xf0\x9f\x98\x80";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"letters among words", words},
        {"pairs only", pairs},
        {"a pair one byte on", "x" + pairs},
        {"a wrong byte half way", words.left(words.size() / 2) + "\xff" + words.mid(words.size() / 2)},
    };
    for (const bool wide : {true, false}) {
        const bool before = SetUTF8CheckWideSteps(wide);
        for (const auto &c : cases)
            expectDecodedAsQtDoes(c.bytes, 4096, std::string(c.name) + (wide ? " wide" : " narrow"));
        SetUTF8CheckWideSteps(before);
    }
}

TEST(UnicodeSignatures, ByteOrderMarksAndSwapping)
{
    QByteArray le("\xff\xfe" "a\0", 4), be("\xfe\xff\0a", 4), utf8("\xef\xbb\xbfx");
    EXPECT_TRUE(UnicodeSigned(le.data(), le.size()));
    EXPECT_FALSE(UnicodeByteReversed(le.data(), le.size()));
    EXPECT_TRUE(UnicodeSigned(be.data(), be.size()));
    EXPECT_TRUE(UnicodeByteReversed(be.data(), be.size()));
    EXPECT_FALSE(UnicodeSigned(utf8.data(), utf8.size()));
    EXPECT_FALSE(UnicodeSigned(le.data(), 1));
    EXPECT_TRUE(IsUTF8Signature(utf8));
    EXPECT_FALSE(IsUTF8Signature(QByteArray("\xef\xbb")));
    EXPECT_FALSE(IsUTF8Signature(le));

    QByteArray swapped = be;
    StrSwapByteOrder(swapped.data(), swapped.size() / 2);
    EXPECT_EQ(swapped, le);
    QByteArray odd("\x01\x02\x03", 3);
    StrSwapByteOrder(odd.data(), odd.size() / 2);
    EXPECT_EQ(odd, QByteArray("\x02\x01\x03", 3));
    QString text = QStringLiteral("\u4e2dA");
    StrSwapByteOrder(text);
    EXPECT_EQ(text, QString::fromUtf16(u"\u2d4e\u4100"));
}

namespace {

QByteArray utf16le(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

}  // namespace

TEST(UnicodeDetection, AcceptsUtf16TextWithoutAMark)
{
    const QString texts[] = {
        QStringLiteral("The quick brown fox jumps over the lazy dog.\r\n"),
        QStringLiteral("Ab"),
        QStringLiteral("Η γρήγορη καφέ αλεπού πηδάει πάνω από το τεμπέλικο σκυλί."),
        QStringLiteral("Ελληνικά"),
        QStringLiteral("我们今天去北京。"),
        QStringLiteral("这是一个测试文本，用来检查编码。\r\n"),
        QStringLiteral("Съешь же ещё этих мягких французских булок"),
    };
    for (const QString &t : texts)
        EXPECT_TRUE(IsTextUnicode(utf16le(t))) << t.toStdString();
}

TEST(UnicodeDetection, NeverTakes8BitOrUtf8TextWithoutNulsForUtf16)
{
    const QString samples[] = {
        QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789"),
        QStringLiteral("Grüße aus Köln, wo das Öl über die Straße fließt."),
        QStringLiteral("Über Öl cœur naïve façade «ça» — “quotes” ‘single’ …"),
        QStringLiteral("Le cœur a ses raisons que la raison ne connaît point."),
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю."),
        QStringLiteral("Η γρήγορη καφέ αλεπού πηδάει πάνω από το τεμπέλικο σκυλί."),
        QStringLiteral("זוהי בדיקה של טקסט בעברית."),
        QStringLiteral("这是一个测试文本，用来检查编码。"),
        QStringLiteral("日本語のテキストです。"),
    };
    struct Encoding {
        uint32_t cp;
    } encodings[] = {{1252}, {1251}, {1253}, {1255}, {936}, {932}, {850}, {CP_UTF8}};
    for (const QString &sample : samples) {
        for (const Encoding &e : encodings) {
            QByteArray bytes = WideCharToMultiByte(e.cp, 0, sample);
            for (qsizetype length = 0; length <= bytes.size(); ++length) {
                QByteArray prefix = bytes.left(length);
                EXPECT_FALSE(IsTextUnicode(prefix))
                    << "code page " << e.cp << ": " << prefix.toHex(' ').constData();
            }
        }
    }
}

TEST(UnicodeDetection, EdgeCases)
{
    EXPECT_FALSE(IsTextUnicode(QByteArray()));
    EXPECT_FALSE(IsTextUnicode(QByteArray("a", 1)));
    EXPECT_FALSE(IsTextUnicode(utf16le(QStringLiteral("big-endian")).mid(1)));  // shifted by one byte
    QByteArray be = utf16le(QStringLiteral("big-endian text here"));
    StrSwapByteOrder(be.data(), be.size() / 2);
    EXPECT_FALSE(IsTextUnicode(be));
    // An odd trailing byte does not hide UTF-16 text.
    EXPECT_TRUE(IsTextUnicode(utf16le(QStringLiteral("odd length")) + 'x'));
    // 8-bit text with a stray NUL is still 8-bit text.
    EXPECT_FALSE(IsTextUnicode(QByteArray("Hello\0World, this is plain text", 31)));
}

TEST(UnicodeDetection, OneControlByteAnywhereDecidesUtf16WithoutNuls)
{
    // UTF-16 text of CJK characters with no zero byte: whether it is taken
    // for UTF-16 hangs on its one control byte (the low byte of U+6211),
    // wherever in the bytes that falls, and on the length being even.
    for (int units : {8, 9, 24, 31}) {
        for (int at = 0; at < units; ++at) {
            QString text;
            for (int i = 0; i < units; ++i)
                text += i == at ? QChar(0x6211) : QChar(0x4E80 + i % 32);
            const QByteArray bytes = utf16le(text);
            EXPECT_TRUE(IsTextUnicode(bytes)) << units << " " << at;
            QString without = text;
            without[at] = QChar(0x4E80);
            EXPECT_FALSE(IsTextUnicode(utf16le(without))) << units << " " << at;
        }
    }
}

TEST(Normalisation, NfcHasItsOwnResultAndLength)
{
    EXPECT_EQ(NFCForm(u"e\u0301"), QStringLiteral("\u00e9"));
    EXPECT_EQ(NFCForm(u"\u0958"), QStringLiteral("\u0915\u093c"));  // longer than its input
    EXPECT_EQ(NFDForm(u"\u00e9"), QStringLiteral("e\u0301"));
    EXPECT_EQ(NFCForm(u""), QString());
    QString lone = QString(QChar(0xD800)) + QStringLiteral("a\0b");
    lone.append(QChar(0));
    EXPECT_EQ(NFCForm(lone), lone);
}

// A page whose every character NFC keeps as it is, against one with
// combining marks among its characters (Vietnamese tones, Hebrew points),
// GBK with the CJK compatibility ideographs NFC replaces, and a page that
// is not table-driven.
TEST(Normalisation, PagesWhoseEveryCharacterIsStableInNfc)
{
    const struct {
        uint32_t codePage;
        bool stable;
    } cases[] = {{1251, true}, {1252, true}, {437, true}, {936, false}, {1258, false}, {1255, false}, {CP_UTF8, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(TCodePageTable(c.codePage).decodesStableInNfc(), c.stable) << c.codePage;
        // The claim against the page's own characters, one byte at a time.
        if (c.stable && !TCodePageTable(c.codePage).isDoubleByte())
            for (int b = 0; b < 256; ++b) {
                const QString ch = MultiByteToWideChar(c.codePage, 0, QByteArray(1, char(b)));
                EXPECT_EQ(NFCForm(QStringView(ch)), ch) << c.codePage << " " << b;
            }
    }
}

// Texts of characters that stand as they are in NFC are passed without ICU;
// one character that NFC changes or joins to another, anywhere, must still
// be normalised.
TEST(Normalisation, NfcOfTextsThatNeedItAndTextsThatDoNot)
{
    const QString steady = QStringLiteral("\u0421\u044a\u0435\u0448\u044c \u0439 \u6211\u4eec \uac00 caf\u00e9 ");
    const struct {
        QString text;
        QString nfc;
    } cases[] = {
        {steady, steady},
        {steady + QStringLiteral("\u0438\u0306"), steady + QStringLiteral("\u0439")},  // a combining mark
        {QStringLiteral("\u212b") + steady, QStringLiteral("\u00c5") + steady},        // a singleton
        {steady + QStringLiteral("\u1100\u1161"), steady + QStringLiteral("\uac00")},  // jamo that join
        {QStringLiteral("a\u0344b"), QStringLiteral("\u00e4\u0301b")},  // a mark NFC splits, then joins
        {steady + QStringLiteral("\U0001D15E"), steady + QStringLiteral("\U0001D157\U0001D165")},
        // Characters beyond the BMP: most stand as they are, some NFC
        // changes, and a mark after one joins nothing but is put in order.
        {steady + QStringLiteral("\U0001F600\U0001D11E"), steady + QStringLiteral("\U0001F600\U0001D11E")},
        {QStringLiteral("\U0001F600\U0001D15E"), QStringLiteral("\U0001F600\U0001D157\U0001D165")},
        {QStringLiteral("\U0001F600\u0301\u0323"), QStringLiteral("\U0001F600\u0323\u0301")},
        {QStringLiteral("\U0001F600e\u0301"), QStringLiteral("\U0001F600\u00e9")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(NFCForm(c.text)), hex(c.nfc)) << hex(c.text).toStdString();
    // A text that needs nothing is given back shared, characters beyond the
    // BMP and all.
    const QString withEmoji = steady + QStringLiteral("\U0001F600");
    EXPECT_TRUE(NFCForm(withEmoji).isSharedWith(withEmoji));
}

// The check passes runs of ASCII many bytes a step: whatever the length of the
// run before a sequence (across every step boundary), the sequence after it
// is judged, and placed, as it is on its own.
TEST(Utf8Test, AsciiRunsOfEveryLengthBeforeASequence)
{
    struct Tail {
        const char *name;
        QByteArray bytes;
        bool valid;
        bool cutOff;
        bool multiByte;
        qsizetype badAt;  // in the tail, -1 for none
    } tails[] = {
        {"nothing", QByteArray(), true, false, false, -1},
        {"two-byte", QByteArray("\xc3\xa9 x"), true, false, true, -1},
        {"four-byte", QByteArray("\xf0\x9f\x98\x80"), true, false, true, -1},
        {"FF", QByteArray("\xff" "abc"), false, false, false, 0},
        {"stray continuation after a sequence", QByteArray("\xc3\xa9" "abcdefghijklmnopqrstu\x80"), false, false,
         true, 23},
        {"cut off", QByteArray("\xe4\xb8"), true, true, false, -1},
    };
    for (const Tail &t : tails) {
        for (qsizetype run = 0; run <= 40; ++run) {
            const QByteArray bytes = QByteArray(run, 'a') + t.bytes;
            const TUTF8Check check = CheckUTF8(bytes);
            EXPECT_EQ(check.valid, t.valid) << t.name << " after " << run;
            EXPECT_EQ(check.cutOffAtEnd, t.cutOff) << t.name << " after " << run;
            EXPECT_EQ(check.hasMultiByte, t.multiByte) << t.name << " after " << run;
            EXPECT_EQ(check.firstBadOffset, t.badAt < 0 ? -1 : run + t.badAt) << t.name << " after " << run;
        }
    }
}
