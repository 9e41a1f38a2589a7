/*
 * Checks the lookup of Unicode character names, both as a QString and in a caller's UTF-16 buffer.
 * Chosen codes are held against fixed names, the buffer form runs over the whole Basic
 * Multilingual Plane, and the names are compared with those of an installed Python. The tests
 * share no state.
 */
#include "programs/bytescope/unicode_names.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

TEST(UnicodeNames, NamesAndExtendedNames)
{
    struct Case {
        uint32_t code;
        const char *name;
    };
    // A code without a name of its own gets its kind and its hexadecimal code in angle brackets.
    // The comparison with Python relies on that leading bracket.
    const Case cases[] = {
        {0x41, "LATIN CAPITAL LETTER A"},
        {0xE9, "LATIN SMALL LETTER E WITH ACUTE"},
        {0x20AC, "EURO SIGN"},
        {0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
        {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
        {0xAC00, "HANGUL SYLLABLE GA"},
        {0x0A, "<control-000A>"},
        {0x00, "<control-0000>"},
        {0xD800, "<lead surrogate-D800>"},
        {0xDC00, "<trail surrogate-DC00>"},
        {0xE000, "<private use area-E000>"},
        {0xFFFF, "<noncharacter-FFFF>"},
        {0x1F600, "GRINNING FACE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnicodeCharacterName(c.code), QString::fromLatin1(c.name)) << std::hex << c.code;
    // One past U+10FFFF, the last code point, gives an empty name.
    EXPECT_TRUE(UnicodeCharacterName(0x110000).isEmpty());
}

TEST(UnicodeNames, TheBufferHoldsAtMostOneHundredUnitsAndAZero)
{
    char16_t buffer[101];
    for (char16_t &c : buffer)
        c = u'#';
    // The longest names of the Basic Multilingual Plane are well below 100.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        ASSERT_TRUE(CardinalToUnicodeName(code, buffer)) << code;
        // Scans up to the first zero, so it relies on the name being terminated within the 101
        // units.
        const size_t length = std::char_traits<char16_t>::length(buffer);
        ASSERT_LE(length, 100u);
        ASSERT_GT(length, 0u);
    }
    EXPECT_FALSE(CardinalToUnicodeName(0x41, nullptr));
}

// Every code that Python's unicodedata names gets the same name here.
TEST(UnicodeNames, AgreeWithPythonWhereBothName)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        GTEST_SKIP() << "no /usr/bin/python3";
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import unicodedata\n"
                                          "for c in range(65536):\n"
                                          "    n = unicodedata.name(chr(c), '')\n"
                                          "    if n: print('%04X %s' % (c, n))\n")});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QList<QByteArray> rows = process.readAllStandardOutput().split('\n');
    int compared = 0;
    for (const QByteArray &row : rows) {
        // A row is four hexadecimal digits, a blank and the name, so anything shorter than six
        // bytes holds no name, such as the empty piece after the last line break.
        if (row.size() < 6)
            continue;
        const uint32_t code = row.left(4).toUInt(nullptr, 16);
        const QString ours = UnicodeCharacterName(code);
        // A code ICU does not know yet gets only an extended name.
        if (ours.startsWith(u'<'))
            continue;
        ++compared;
        EXPECT_EQ(ours, QString::fromLatin1(row.mid(5))) << row.constData();
    }
    // Without this the test would pass with nothing compared, for instance if Python printed
    // nothing.
    EXPECT_GT(compared, 50000);
}

}  // namespace
