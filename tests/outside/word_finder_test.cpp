/*
 * Tests word finding that works on an array of character kinds instead of the text itself.
 * KindsWithTagsLeftAlone builds the array, FindWords walks it and reports each word to a sink, and
 * TWordsSink turns the reported ranges back into text. Text, kinds and ranges share the same
 * UTF-16 indexes, which is what lets them be combined. Two further tests cover the byte places of
 * words after folding to precomposed letters, and the units that trail the last word.
 */
#include "outside/word_finder.h"

#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The kinds a buffer holds for text with tags ignored: each character's
// kind, and 0x0800 over every <...> stretch, as the tag step fills them.
std::vector<uint16_t> KindsWithTagsLeftAlone(const QString &text)
{
    // Two entries more than the text has units, both left at 0; FindWords is given the text's
    // length without them.
    std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
    for (qsizetype i = 0; i < text.size(); ++i)
        kinds[size_t(i)] = CharacterKindOf(text[i].unicode());
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
        // Each < in a text passed here needs a > after it, because the fill below ends at the
        // closing bracket.
        const qsizetype close = text.indexOf(u'>', open);
        // Overwrites the kinds of the letters inside the tag as well as both brackets, so nothing
        // in a tag looks like part of a word.
        std::fill(kinds.begin() + open, kinds.begin() + close + 1, KIND_LEAVE_ALONE);
    }
    return kinds;
}

// Holds references only, so the text and the kinds must outlive the sink. Stopped answers false
// throughout, so it never asks for an early end, and markers are ignored.
struct TWordsSink {
    const QString &text;
    const std::vector<uint16_t> &kinds;
    QStringList words;
    std::vector<TFoundWord> found;
    bool Stopped() const { return false; }
    void Marker(int) {}
    void Word(const TFoundWord &w)
    {
        // The range runs from start up to but not including end and may span a tag. Leaving out
        // the tag units turns bir<ptr target="x"/>den into birden.
        QString word;
        for (int32_t i = w.start; i < w.end; ++i)
            if (!IsTagKind(kinds[size_t(i)]))
                word += text[i];
        words << word;
        found.push_back(w);
    }
};

struct TWordsCase {
    const char16_t *text;
    QStringList words;
};

// Marks of Thai, Arabic and decomposed Latin and Greek letters stay inside
// their words; a tag inside a word leaves it whole; punctuation, blanks and
// a tag between blanks end words.
TEST(WordFinder, TakesEachWordWholeByTheOneRule)
{
    const TWordsCase cases[] = {
        {u"bir<ptr target=\"x\"/>den yol", {u"birden"_s, u"yol"_s}},
        {u"<w>eve</w> <w>gel</w>", {u"eve"_s, u"gel"_s}},
        {u"Vie\u0302\u0323t Nam, ho\u0323c.", {u"Vie\u0302\u0323t"_s, u"Nam"_s, u"ho\u0323c"_s}},
        {u"\u03B1\u0301\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2 \u03C4\u03BF\u03C5",
         {u"\u03B1\u0301\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2"_s, u"\u03C4\u03BF\u03C5"_s}},
        {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 \u0E14\u0E35",
         {u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"_s, u"\u0E14\u0E35"_s}},
        {u"\u0643\u064E\u062A\u064E\u0628\u064E \u0627\u0644\u0648\u0644\u062F",
         {u"\u0643\u064E\u062A\u064E\u0628\u064E"_s, u"\u0627\u0644\u0648\u0644\u062F"_s}},
        {u"abc 12x", {u"abc"_s, u"12x"_s}},
    };
    for (const TWordsCase &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::vector<uint16_t> kinds = KindsWithTagsLeftAlone(text);
        TWordsSink sink{text, kinds, {}, {}};
        FindWords(kinds.data(), int32_t(text.size()), sink);
        EXPECT_EQ(sink.words, c.words) << text.toStdString();
    }
}

TEST(WordFinder, CountsTagCharactersDigitsAndThePunctuationAfter)
{
    // The first word is a, b and 9 around the tag <b>. The tag's three units are counted in
    // blanks, the 9 alone sets isNumber although letters stand beside it, and the comma sets
    // punctuationAfter.
    const QString text = u"a<b>b9, c"_s;
    const std::vector<uint16_t> kinds = KindsWithTagsLeftAlone(text);
    TWordsSink sink{text, kinds, {}, {}};
    FindWords(kinds.data(), int32_t(text.size()), sink);
    ASSERT_EQ(sink.found.size(), 2u);
    EXPECT_EQ(sink.found[0].blanks, 3);
    EXPECT_TRUE(sink.found[0].isNumber);
    EXPECT_TRUE(sink.found[0].punctuationAfter);
    EXPECT_FALSE(sink.found[1].isNumber);
}

// The bytes a fold takes away, added back before each word, give the word's
// byte place in the file, found here by looking the word up in the file's
// own bytes.
TEST(WordFinder, FoldShrinksGiveEveryWordItsBytePlaceInTheFile)
{
    const QString nfd = QStringView(u"Tie\u0302\u0301ng Vie\u0323\u0302t la\u0300 ngo\u0302n ngu\u031B\u0303 "
                        u"\u03B1\u0301\u03BD\u03B8\u03C1\u03C9\u03C0\u03BF\u03C2 x").toString();
    const QByteArray file = nfd.toUtf8();
    std::vector<TUtf8Rewrite> shrinks;
    // shrinks receives the places where a letter and its marks became one character, with the
    // bytes of UTF-8 lost at each.
    const QString folded = FoldedToPrecomposed(nfd, TFoldedFrom::Utf8, shrinks);
    EXPECT_EQ(folded, nfd.normalized(QString::NormalizationForm_C));
    const QStringList fileWords = QString::fromUtf8(file).split(u' ');
    const QStringList foldedWords = folded.split(u' ');
    // Folding leaves the blanks alone, so both lists hold the same words in the same order and can
    // be walked with one index.
    ASSERT_EQ(fileWords.size(), foldedWords.size());
    qsizetype foldedAt = 0, fileAt = 0;
    for (qsizetype w = 0; w < foldedWords.size(); ++w) {
        int64_t bytes = folded.first(foldedAt).toUtf8().size();
        // In the first word e and two marks take 5 bytes, the folded letter 3. The second word
        // starts 8 bytes into the folded text, and the 2 lost bytes bring it to 10, its place in
        // the file.
        for (const TUtf8Rewrite &s : shrinks)
            if (s.index < foldedAt)
                bytes += s.extraBytes;
        EXPECT_EQ(bytes, fileAt) << foldedWords[w].toStdString();
        // Both places move past the word and the one blank after it, the folded one in UTF-16
        // units and the file's in bytes.
        foldedAt += foldedWords[w].size() + 1;
        fileAt += fileWords[w].toUtf8().size() + 1;
    }
    int64_t lost = 0;
    for (const TUtf8Rewrite &s : shrinks)
        lost += s.extraBytes;
    EXPECT_EQ(lost, file.size() - folded.toUtf8().size());
}

TEST(WordFinder, TrimsOnlyWhatCannotEndAWord)
{
    // The count is in UTF-16 units, so the emoji after ab counts as 2. A combining mark or a Thai
    // vowel sign can end a word and is not trimmed.
    const struct {
        const char16_t *text;
        qsizetype trimmed;
    } cases[] = {
        {u"Vi\u1EC7t.", 1}, {u"ho\u0323", 0},      {u"\u0E14\u0E35", 0},
        {u"word?!\u00BB", 3}, {u"ab\U0001F600", 2}, {u"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UnitsAfterLastWordCharacter(QString::fromUtf16(c.text)), c.trimmed);
}

}  // namespace
