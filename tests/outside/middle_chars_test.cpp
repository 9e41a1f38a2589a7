#include "outside/bare_assemb3.h"
#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/middle_chars.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> kindsOf(const QString &text)
{
    std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
    GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
    return kinds;
}

// The word count of the buffer scanner over the whole text (it looks for a
// character no text holds, so it passes everything).
int32_t wordsOf(const QString &text, const std::vector<uint16_t> &kinds)
{
    const char16_t never[1] = {0xFFFF};
    TSearchStatsRec stats;
    bool inHeading = false;
    uint16_t chars = 0, len = 0;
    TFindWantedOptions o;
    o.position = text.utf16();
    o.left = int32_t(text.size());
    o.kinds = kinds.data();
    o.kindsStart = kinds.data();
    o.kindsEnd = kinds.data() + text.size() + 1;
    o.upperCopy = never;
    o.lowerCopy = never;
    o.titleCopy = never;
    o.searchLength = 1;
    o.exactCase = true;
    NewFindWantedInBuffer(o, chars, len, stats, inHeading);
    return stats.words;
}

// The punctuation step of the text pre-processing: punctuation between two
// letters or digits becomes a space unless its kind says to leave it alone.
void blankMidWordPunctuation(QString &text, const std::vector<uint16_t> &kinds)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const uint16_t k = kinds[size_t(i)];
        if ((k & C1_PUNCT) && !(k & KIND_LEAVE_ALONE) && (kinds[size_t(i - 1)] & 0x0104) &&
            (kinds[size_t(i + 1)] & 0x0104))
            text[i] = u' ';
    }
}

}  // namespace

TEST(MiddleChars, AllowedCharactersStayInsideWords)
{
    struct Case {
        const char16_t *text;
        const char16_t *allowed;
        bool atRight, atLeft;
        std::vector<int> kept;  // positions given 0x0200
    } cases[] = {
        {u"don't", u"'", false, false, {3}},
        {u"don't", u"-", false, false, {}},
        {u"rock'n'roll", u"'", false, false, {4, 6}},
        {u"dogs' x", u"'", false, false, {}},
        {u"dogs' x", u"'", true, false, {4}},
        {u"'tis", u"'", false, false, {}},
        {u"'tis", u"'", false, true, {0}},
        {u"well-known", u"'-", false, false, {4}},
        {u"a--b", u"-", false, false, {}},      // neither dash stands between word characters
        {u"a--b", u"-", true, true, {1, 2}},    // one at the word's end, one at the next word's start
        {u"3-4", u"-", false, false, {1}},      // digits are word characters
        {u"x ' y", u"'", true, true, {}},       // alone between spaces
        {u"don\u2019t", u"\u2019", false, false, {3}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString allowed = QString::fromUtf16(c.allowed);
        std::vector<uint16_t> kinds = kindsOf(text);
        const std::vector<uint16_t> before = kinds;
        HandleMiddleChars(text.utf16(), kinds.data(), reinterpret_cast<const char16_t *>(allowed.utf16()),
                          uint16_t(allowed.size()), int32_t(text.size()), true, c.atRight, c.atLeft);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), int(i)) != c.kept.end();
            EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : before[size_t(i)])
                << text.toStdString() << " at " << i;
        }
        EXPECT_EQ(kinds[size_t(text.size())], 0);  // nothing written past the count
    }
}

TEST(MiddleChars, MarkUpKindsAreLeftAlone)
{
    const QString text = QStringLiteral("don't");
    std::vector<uint16_t> kinds = kindsOf(text);
    kinds[3] = KIND_LEAVE_ALONE;
    HandleMiddleChars(text.utf16(), kinds.data(), u"'", 1, 5, true, true, true);
    EXPECT_EQ(kinds[3], KIND_LEAVE_ALONE);
    kinds[3] = KIND_MARKER + SEGMENT_SENTENCE_END;
    HandleMiddleChars(text.utf16(), kinds.data(), u"'", 1, 5, true, true, true);
    EXPECT_EQ(kinds[3], KIND_MARKER + SEGMENT_SENTENCE_END);
}

TEST(MiddleChars, EightBitTextIsComparedInItsCodePage)
{
    // U+2019 is 0x92 in windows-1252.
    const QByteArray text("don\x92t", 5);
    std::vector<uint16_t> kinds(7, 0);
    GetStringTypeExNT2000(false, 1033, CT_CTYPE1, text.constData(), 5, kinds.data());
    HandleMiddleChars(text.constData(), kinds.data(), u"\u2019", 1, 5, false, false, false, 1252);
    EXPECT_EQ(kinds[3], KIND_WORD_INTERNAL);
    // A character the page lacks is not looked for (it would otherwise match "?").
    const QByteArray question("a?b");
    std::vector<uint16_t> qkinds(5, 0);
    GetStringTypeExNT2000(false, 1033, CT_CTYPE1, question.constData(), 3, qkinds.data());
    const uint16_t was = qkinds[1];
    HandleMiddleChars(question.constData(), qkinds.data(), u"\u4E2D", 1, 3, false, true, true, 1252);
    EXPECT_EQ(qkinds[1], was);
}

TEST(MiddleChars, PointsAndCommasBetweenDigitsStayInNumbers)
{
    const QString text = QStringLiteral("3.5 1,000 a.b 3. 5 .5 7.");
    std::vector<uint16_t> kinds = kindsOf(text);
    const std::vector<uint16_t> before = kinds;
    HandleMiddleCharsInNumbers(true, false, text.utf16(), kinds.data(), int32_t(text.size()));
    EXPECT_EQ(kinds, before);  // the switch is off
    HandleMiddleCharsInNumbers(true, true, text.utf16(), kinds.data(), int32_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool kept = i == 1 || i == 5;
        EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : before[size_t(i)]) << "at " << i;
    }
    const QByteArray bytes("1,5");
    std::vector<uint16_t> byteKinds(5, 0);
    GetStringTypeExNT2000(false, 1033, CT_CTYPE1, bytes.constData(), 3, byteKinds.data());
    HandleMiddleCharsInNumbers(false, true, bytes.constData(), byteKinds.data(), 3);
    EXPECT_EQ(byteKinds[1], KIND_WORD_INTERNAL);
}

TEST(MiddleChars, ApostropheAndDecimalPointSurviveThePunctuationStep)
{
    struct Case {
        const char16_t *text;
        bool allowApostrophe;
        bool numbersSwitch;
        int32_t words;
    } cases[] = {
        {u"don't stop", true, false, 2},
        {u"don't stop", false, false, 3},  // "don", "t", "stop"
        {u"pay 3.5 now", false, true, 3},
        {u"pay 3.5 now", false, false, 4},
    };
    for (const Case &c : cases) {
        QString text = QString::fromUtf16(c.text);
        std::vector<uint16_t> kinds = kindsOf(text);
        HandleMiddleCharsInNumbers(true, c.numbersSwitch, text.utf16(), kinds.data(), int32_t(text.size()));
        if (c.allowApostrophe)
            HandleMiddleChars(text.utf16(), kinds.data(), u"'", 1, int32_t(text.size()), true, false, false);
        blankMidWordPunctuation(text, kinds);
        EXPECT_EQ(wordsOf(text, kinds), c.words) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(MiddleChars, NothingHappensWithoutTextKindsOrAllowedCharacters)
{
    std::vector<uint16_t> kinds = kindsOf(QStringLiteral("a'b"));
    const std::vector<uint16_t> before = kinds;
    HandleMiddleChars(nullptr, kinds.data(), u"'", 1, 3, true, true, true);
    HandleMiddleChars(u"a'b", kinds.data(), u"'", 0, 3, true, true, true);
    HandleMiddleChars(u"a'b", kinds.data(), u"'", 1, 0, true, true, true);
    HandleMiddleChars(u"a'b", kinds.data(), u"'", 1, -5, true, true, true);
    HandleMiddleCharsInNumbers(true, true, u"1.2", nullptr, 3);
    HandleMiddleCharsInNumbers(true, true, u"1.2", kinds.data(), -1);
    EXPECT_EQ(kinds, before);
}

TEST(MiddleChars, ARemarkedCharacterCountsAsItWasForTheNextOne)
{
    // In "a--b" the first dash may stay at a word's end; the second then
    // still has a dash before it, not a word character. Both encodings.
    struct Case {
        bool atRight, atLeft;
        std::vector<int> kept;
    } cases[] = {
        {true, false, {1}},
        {false, true, {2}},
        {false, false, {}},
        {true, true, {1, 2}},
    };
    for (const Case &c : cases) {
        for (bool wide : {true, false}) {
            const QString text = QStringLiteral("a--b");
            const QByteArray bytes = text.toLatin1();
            std::vector<uint16_t> kinds = kindsOf(text);
            const std::vector<uint16_t> before = kinds;
            if (wide)
                HandleMiddleChars(text.utf16(), kinds.data(), u"-", 1, 4, true, c.atRight, c.atLeft);
            else
                HandleMiddleChars(bytes.constData(), kinds.data(), u"-", 1, 4, false, c.atRight, c.atLeft, 1252);
            for (int i = 0; i < 4; ++i) {
                const bool kept = std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
                EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : before[size_t(i)])
                    << c.atRight << c.atLeft << wide << " at " << i;
            }
        }
    }
}

// Over texts long enough to be looked through eight units at a time, with
// allowed characters on and across every boundary of eight, for sets of one
// to more allowed characters than are looked for at once: a character is
// kept exactly where the kinds before the call put a word character on the
// side the rule asks for.
TEST(MiddleChars, LongTextsKeepWhatTheRuleSaysForEverySetOfAllowedCharacters)
{
    const QString piece = QStringLiteral("rock'n'roll well-known dogs' 'tis a--b 3/4 x\u00b7y don\u2019t ");
    const QString allowedSets[] = {QStringLiteral("'"), QStringLiteral("'-"), QStringLiteral("'-\u2019"),
                                   QStringLiteral("'-\u2019/"), QStringLiteral("'-\u2019/\u00b7")};
    for (int shift = 0; shift < 8; ++shift) {
        const QString text = QString(shift, u'z') + piece + piece + piece;
        const std::vector<uint16_t> original = kindsOf(text);
        const auto wordAt = [&](qsizetype i) { return i >= 0 && i < text.size() && IsWordCharKind(original[size_t(i)]); };
        for (const QString &allowed : allowedSets) {
            for (const bool atRight : {false, true}) {
                for (const bool atLeft : {false, true}) {
                    for (const bool wideSteps : {true, false}) {
                        const bool was = SetMiddleCharsWideSteps(wideSteps);
                        std::vector<uint16_t> kinds = original;
                        HandleMiddleChars(text.utf16(), kinds.data(), reinterpret_cast<const char16_t *>(allowed.utf16()),
                                          uint16_t(allowed.size()), int32_t(text.size()), true, atRight, atLeft);
                        SetMiddleCharsWideSteps(was);
                        for (qsizetype i = 0; i < text.size(); ++i) {
                            const bool candidate = allowed.contains(text[i]) && !wordAt(i);
                            const bool before = wordAt(i - 1), after = wordAt(i + 1);
                            const bool kept =
                                candidate && ((before && after) || (before && atRight) || (after && atLeft));
                            EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : original[size_t(i)])
                                << allowed.toStdString() << " shift " << shift << " at " << i << " wide " << wideSteps;
                        }
                    }
                }
            }
        }
    }
}

// The same rule over 8-bit text, looked through many bytes a step (both widths), with
// sets that name a character twice: the kinds agree with the rule at every
// shift across a step's boundary.
TEST(MiddleChars, LongEightBitTextsKeepWhatTheRuleSaysForEverySet)
{
    const QByteArray piece("rock'n'roll well-known dogs' 'tis a--b 3/4 x.y ");
    const QString allowedSets[] = {QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("'-'"),
                                   QStringLiteral("'-/"), QStringLiteral("'-/."), QStringLiteral("'-/.-")};
    for (int shift = 0; shift < 32; ++shift) {
        const QByteArray text = QByteArray(shift, 'z') + piece + piece + piece;
        std::vector<uint16_t> original(size_t(text.size()) + 2, 0);
        GetStringTypeExNT2000(false, 1033, CT_CTYPE1, text.constData(), int32_t(text.size()), original.data());
        const auto wordAt = [&](qsizetype i) { return i >= 0 && i < text.size() && IsWordCharKind(original[size_t(i)]); };
        for (const QString &allowed : allowedSets) {
            for (const bool atRight : {false, true}) {
                for (const bool wideSteps : {true, false}) {
                    const bool was = SetMiddleCharsWideSteps(wideSteps);
                    std::vector<uint16_t> kinds = original;
                    HandleMiddleChars(text.constData(), kinds.data(),
                                      reinterpret_cast<const char16_t *>(allowed.utf16()), uint16_t(allowed.size()),
                                      int32_t(text.size()), false, atRight, false, 1252);
                    SetMiddleCharsWideSteps(was);
                    for (qsizetype i = 0; i < text.size(); ++i) {
                        const bool candidate = allowed.contains(QChar(text[i])) && !wordAt(i);
                        const bool kept = candidate && wordAt(i - 1) && (wordAt(i + 1) || atRight);
                        EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : original[size_t(i)])
                            << allowed.toStdString() << " shift " << shift << " at " << i << " wide " << wideSteps;
                    }
                }
            }
        }
    }
}

// Points and commas in numbers are found many units a step: at every shift,
// in both encodings, one is kept exactly where a digit stands on both sides,
// a mark right after a kept one ("1.,2") included.
TEST(MiddleChars, NumberMarksAtEveryShiftInBothEncodings)
{
    const QString piece = QStringLiteral("3.5 1,000 a.b 3. 5 .5 7.,8 12.34.56 x,");
    for (int shift = 0; shift < 33; ++shift) {
        const QString text = QString(shift, u'z') + piece + piece;
        const QByteArray bytes = text.toLatin1();
        for (const int form : {0, 1, 2, 3}) {
            const bool wide = form < 2;
            const bool was = SetMiddleCharsWideSteps(form % 2 == 0);
            std::vector<uint16_t> kinds = kindsOf(text);
            const std::vector<uint16_t> before = kinds;
            if (wide)
                HandleMiddleCharsInNumbers(true, true, text.utf16(), kinds.data(), int32_t(text.size()));
            else
                HandleMiddleCharsInNumbers(false, true, bytes.constData(), kinds.data(), int32_t(text.size()));
            SetMiddleCharsWideSteps(was);
            const auto digitAt = [&](qsizetype i) { return i >= 0 && i < text.size() && text[i].isDigit(); };
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool kept = i > 0 && i + 1 < text.size() && (text[i] == u'.' || text[i] == u',') &&
                                  digitAt(i - 1) && digitAt(i + 1);
                EXPECT_EQ(kinds[size_t(i)], kept ? KIND_WORD_INTERNAL : before[size_t(i)])
                    << "form " << form << " shift " << shift << " at " << i;
            }
        }
    }
}

// The unit alone among decoys that share its low byte or its high byte, at
// every place of two wide steps and the narrow tail; a search from past it
// or over an empty range finds nothing.
TEST(MiddleChars, FirstPlaceOfUnitIsFoundAtEveryPlaceAtBothWidths)
{
    const char16_t wanted = u'<';
    for (const bool wideSteps : {true, false}) {
        const bool was = SetMiddleCharsWideSteps(wideSteps);
        for (int32_t length = 0; length <= 70; ++length) {
            std::u16string text(size_t(length), u'a');
            for (int32_t i = 0; i < length; ++i)
                text[size_t(i)] = i % 3 == 0 ? char16_t(0x0100 | wanted) : i % 3 == 1 ? u'\u3c00' : u'>';
            EXPECT_EQ(FirstPlaceOfUnit(text.data(), 0, length, wanted), length) << length << " wide " << wideSteps;
            for (int32_t at = 0; at < length; ++at) {
                std::u16string with = text;
                with[size_t(at)] = wanted;
                for (int32_t from : {0, at / 2, at})
                    EXPECT_EQ(FirstPlaceOfUnit(with.data(), from, length, wanted), at)
                        << "at " << at << " of " << length << " from " << from << " wide " << wideSteps;
                EXPECT_EQ(FirstPlaceOfUnit(with.data(), at + 1, length, wanted), length) << at << " of " << length;
                EXPECT_EQ(FirstPlaceOfUnit(with.data(), 0, at, wanted), at) << at << " of " << length;
            }
        }
        SetMiddleCharsWideSteps(was);
    }
}
