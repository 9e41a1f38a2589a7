#include "outside/bare_assemb3.h"
#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"
#include "outside/middle_chars.h"
#include "outside/my_string_functions.h"
#include "outside/user_input_wildcard_parsing.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace {

// A UTF-16 buffer with its kinds. In the text, "<...>" stands for a marked
// tag when tags are asked for: its brackets become 25 and 24 and all its
// characters get the kind 0x0800, as the pre-processing leaves them.
struct TBuf {
    QString text;
    std::vector<uint16_t> kinds;

    explicit TBuf(const QString &t, bool markTags = false) : text(t)
    {
        kinds.assign(size_t(text.size()) + 2, 0);
        GetStringTypeExNT2000(true, 1033, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
        if (!markTags)
            return;
        for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
            const qsizetype close = text.indexOf(u'>', open);
            text[open] = QChar(OPENING_TAG_CODE);
            text[close] = QChar(CLOSING_TAG_CODE);
            for (qsizetype i = open; i <= close; ++i)
                kinds[size_t(i)] = KIND_LEAVE_ALONE;
        }
    }
    // A text-segment marker over len characters.
    void marker(qsizetype from, qsizetype len, int code)
    {
        kinds[size_t(from)] = uint16_t(KIND_MARKER + code);
        for (qsizetype i = from + 1; i < from + len; ++i)
            kinds[size_t(i)] = KIND_MARKER;
    }
    qsizetype at(const QString &s) const { return text.indexOf(s); }
};

// A search word in working form: the wildcard characters of the table are
// turned into their codes, "<" and ">" into tag brackets.
struct TWord {
    QString upper, lower, title;
    uint8_t flags;
};

TWord word(const QString &typed, uint8_t flags)
{
    QString w = typed;
    Parse_Translate(w, u'#', DIGITS_CODE);
    Parse_Translate(w, u'?', ONE_CHARACTER_CODE);
    Parse_Translate(w, u'*', ANY_RUN_CODE);
    Parse_Translate(w, u'^', ONE_LETTER_CODE);
    Parse_Translate(w, u'~', ANY_STRING_CODE);
    Parse_Translate(w, u'@', ANY_WORD_CODE);
    Parse_Translate(w, u'<', OPENING_TAG_CODE);
    Parse_Translate(w, u'>', CLOSING_TAG_CODE);
    if (flags & SW_EXACT_CASE)
        return {w, w, w, flags};
    const QString upper = WinUpperCased(w, 1033);
    const QString lower = WinLowerCased(w, 1033);
    return {upper, lower, upper.left(1) + lower.mid(1), flags};
}

struct THit {
    int pos = -1;
    int exact = 0;
    int chars = 0;
};

struct TOptions {
    int from = 0;
    bool skipPunctuation = false;
    bool skipTags = false;
    std::array<bool, 4> endTags{};
};

// The handlers the scans of a test tell of the units that end, as a
// concordance's processor hands its engine its own.
const TUnitEndHandlers *TestUnitEnds = nullptr;

// The scanner's options for a word over a buffer from a place.
TFindWantedOptions optionsFor(const TBuf &b, const TWord &w, const TOptions &o)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(b.text.utf16());
    TFindWantedOptions f;
    f.position = text + o.from;
    f.left = int32_t(b.text.size() - o.from);
    f.kinds = b.kinds.data() + o.from;
    f.kindsStart = b.kinds.data();
    f.kindsEnd = b.kinds.data() + b.text.size() + 1;
    f.upperCopy = w.upper.utf16();
    f.lowerCopy = w.lower.utf16();
    f.titleCopy = w.title.utf16();
    f.searchLength = uint16_t(w.upper.size());
    f.SetWordFlags(w.flags);
    f.skipPunctuation = o.skipPunctuation;
    f.skipTags = o.skipTags;
    f.endTags = o.endTags;
    f.unitEnds = TestUnitEnds;
    return f;
}

THit scan(const TBuf &b, const TWord &w, const TOptions &o, TSearchStatsRec &stats, bool &inHeading)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(b.text.utf16());
    uint16_t chars = 0, exact = 0;
    const void *hit = NewFindWantedInBuffer(optionsFor(b, w, o), chars, exact, stats, inHeading);
    if (!hit)
        return {};
    return {int(static_cast<const char16_t *>(hit) - text), exact, chars};
}

THit scan(const TBuf &b, const TWord &w, const TOptions &o = {})
{
    TSearchStatsRec stats;
    bool inHeading = false;
    return scan(b, w, o, stats, inHeading);
}

// Scans from the start to the end as the engine does, restarting one
// character after each hit; gives the hit positions.
std::vector<int> allHits(const TBuf &b, const TWord &w, TSearchStatsRec &stats, const TOptions &base = {})
{
    std::vector<int> hits;
    bool inHeading = false;
    TOptions o = base;
    for (o.from = 0; o.from <= b.text.size();) {
        const THit h = scan(b, w, o, stats, inHeading);
        if (h.pos < 0)
            break;
        hits.push_back(h.pos);
        o.from = h.pos + 1;
    }
    return hits;
}

// The words of plain text as `wc -w` counts them.
int whitespaceWords(const QString &text)
{
    return int(text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size());
}

const TWord Never = word(QString(QChar(0xFFFF)), SW_EXACT_CASE);

class BufferScanner : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int u = 0; u < 4; ++u)
            handlers[size_t(u)] = [this, u](int32_t number, int32_t length) {
                ended[size_t(u)].push_back({number, length});
            };
        TestUnitEnds = &handlers;
    }
    void TearDown() override { TestUnitEnds = nullptr; }

    TUnitEndHandlers handlers;
    std::array<std::vector<std::pair<int32_t, int32_t>>, 4> ended;
};

}  // namespace

TEST(BufferScannerMatching, TableOfCodesFlagsAndSkips)
{
    struct Case {
        const char16_t *text;
        const char16_t *search;
        uint8_t flags;
        bool skipPunctuation;
        bool skipTags;  // also marks the tags of the text
        int from;
        int pos, exact, chars;
    } cases[] = {
        // characters, case and anchors
        {u"the cat sat", u"cat", SW_WHOLE_WORD, false, false, 0, 4, 3, 3},
        {u"The Cat", u"cat", SW_WHOLE_WORD, false, false, 0, 4, 3, 3},
        {u"The Cat", u"cat", SW_WHOLE_WORD | SW_EXACT_CASE, false, false, 0, -1, 0, 0},
        {u"The Cat", u"Cat", SW_WHOLE_WORD | SW_EXACT_CASE, false, false, 0, 4, 3, 3},
        {u"cat at", u"at", SW_WHOLE_WORD, false, false, 0, 4, 2, 2},
        {u"cat at", u"at", SW_AT_WORD_END, false, false, 0, 1, 2, 2},
        {u"cattle cat", u"cat", SW_AT_WORD_START, false, false, 0, 0, 3, 3},
        {u"cattle cat", u"cat", SW_WHOLE_WORD, false, false, 0, 7, 3, 3},
        {u"colour colours", u"colour", SW_WHOLE_WORD, false, false, 0, 0, 6, 6},
        {u"colour colours", u"colour", SW_WHOLE_WORD, false, false, 1, -1, 0, 0},
        {u"ab", u"abc", 0, false, false, 0, -1, 0, 0},
        // 27 "#": digits, with the marks kept in numbers
        {u"page 12", u"#", SW_WHOLE_WORD, false, false, 0, 5, 2, 2},
        {u"page 12 of 3", u"#", SW_WHOLE_WORD, false, false, 6, 11, 1, 1},
        {u"room 3b", u"#", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"room 3b", u"#^", SW_WHOLE_WORD, false, false, 0, 5, 2, 2},
        {u"121", u"#1", SW_WHOLE_WORD, false, false, 0, 0, 3, 3},  // gives back digits to let the rest match
        // 28 "?" and 30 "^"
        {u"cut", u"c?t", SW_WHOLE_WORD, false, false, 0, 0, 3, 3},
        {u"c t", u"c?t", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"c,t", u"c?t", SW_WHOLE_WORD, false, false, 0, 0, 3, 3},
        {u"c5t", u"c^t", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"cat", u"c^t", SW_WHOLE_WORD, false, false, 0, 0, 3, 3},
        // 29 "*": shortest run, not across a space
        {u"cart", u"c*t", SW_WHOLE_WORD, false, false, 0, 0, 4, 4},
        {u"ct", u"c*t", SW_WHOLE_WORD, false, false, 0, 0, 2, 2},
        {u"c at", u"c*t", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"catat", u"c*t", SW_AT_WORD_START, false, false, 0, 0, 3, 3},
        {u"catat", u"c*t", SW_WHOLE_WORD, false, false, 0, 0, 5, 5},
        // 21 any string, 26 any word
        {u"a x y b", u"a~b", SW_WHOLE_WORD, false, false, 0, 0, 7, 7},
        {u"the cat sat", u"the @ sat", SW_WHOLE_WORD, false, false, 0, 0, 11, 11},
        {u"the ca t sat", u"the @ sat", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"the cat sat", u"@ sat", SW_WHOLE_WORD, false, false, 0, 4, 7, 7},
        // a space: runs of spaces, blanks and controls; punctuation only when skipped
        {u"new   york", u"new york", SW_WHOLE_WORD, false, false, 0, 0, 10, 10},
        {u"new\tyork", u"new york", SW_WHOLE_WORD, false, false, 0, 0, 8, 8},
        {u"new\r\nyork", u"new york", SW_WHOLE_WORD, false, false, 0, 0, 9, 9},
        {u"new, york", u"new york", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        {u"new, york", u"new york", SW_WHOLE_WORD, true, false, 0, 0, 9, 9},
        {u"newyork", u"new york", SW_WHOLE_WORD, false, false, 0, -1, 0, 0},
        // tags passed over, tag brackets matched
        {u"c<b>at", u"cat", SW_WHOLE_WORD, false, true, 0, 0, 6, 3},
        {u"x <b> b", u"b", SW_WHOLE_WORD, false, true, 0, 6, 1, 1},
        {u"a <p>x", u"<p>", SW_AT_WORD_START, false, true, 0, 2, 3, 3},
        {u"<p class=x>", u"<*>", SW_WHOLE_WORD, false, true, 0, 0, 11, 11},
        {u"new <br> york", u"new york", SW_WHOLE_WORD, false, true, 0, 0, 13, 9},
    };
    for (const Case &c : cases) {
        const TBuf b(QString::fromUtf16(c.text), c.skipTags);
        TOptions o;
        o.from = c.from;
        o.skipPunctuation = c.skipPunctuation;
        o.skipTags = c.skipTags;
        const THit h = scan(b, word(QString::fromUtf16(c.search), c.flags), o);
        const std::string what = QString::fromUtf16(c.text).toStdString() + " / " + QString::fromUtf16(c.search).toStdString();
        EXPECT_EQ(h.pos, c.pos) << what;
        EXPECT_EQ(h.exact, c.exact) << what;
        EXPECT_EQ(h.chars, c.chars) << what;
    }
}

TEST(BufferScannerMatching, WithoutSkippingTagsMarkUpIsPlainText)
{
    const TBuf b(QStringLiteral("c<b>at x <b> b"), true);
    EXPECT_EQ(scan(b, word(QStringLiteral("cat"), SW_WHOLE_WORD)).pos, -1);
    // The 'b' inside the tag counts: its neighbours are mark-up, no word characters.
    EXPECT_EQ(scan(b, word(QStringLiteral("b"), SW_WHOLE_WORD)).pos, 2);
    TOptions skipping;
    skipping.skipTags = true;
    EXPECT_EQ(scan(b, word(QStringLiteral("b"), SW_WHOLE_WORD), skipping).pos, 13);
}

TEST(BufferScannerMatching, EightBitBuffersMatchByteByByte)
{
    const QByteArray text("un CAFE noir");
    std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
    GetStringTypeExNT2000(false, 1033, CT_CTYPE1, text.constData(), int32_t(text.size()), kinds.data());
    TFindWantedOptions o;
    o.position = text.constData();
    o.left = int32_t(text.size());
    o.kinds = kinds.data();
    o.kindsStart = kinds.data();
    o.kindsEnd = kinds.data() + text.size() + 1;
    o.inUnicode = false;
    o.upperCopy = "CAFE";
    o.lowerCopy = "cafe";
    o.titleCopy = "Cafe";
    o.searchLength = 4;
    o.SetWordFlags(SW_WHOLE_WORD);
    TSearchStatsRec stats;
    bool inHeading = false;
    uint16_t chars = 0, exact = 0;
    const void *hit = NewFindWantedInBuffer(o, chars, exact, stats, inHeading);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<const char *>(hit) - text.constData(), 3);
    EXPECT_EQ(exact, 4);
    EXPECT_EQ(stats.words, 1);
}

TEST(BufferScannerMatching, ReadsNothingBeyondTheStretchOrTheKinds)
{
    // Exactly sized arrays: the text "catalogue" but only three characters
    // may be scanned.
    const QString whole = QStringLiteral("catalogue");
    std::vector<char16_t> text(whole.utf16(), whole.utf16() + 3);
    std::vector<uint16_t> kinds(whole.size() + 2, 0);
    GetStringTypeExNT2000(true, 1033, CT_CTYPE1, whole.utf16(), int32_t(whole.size()), kinds.data());
    TSearchStatsRec stats;
    bool inHeading = false;
    uint16_t chars = 0, exact = 0;
    auto optionsOf = [&](const TWord &w, const uint16_t *kindsEnd) {
        TFindWantedOptions o;
        o.position = text.data();
        o.left = 3;
        o.kinds = kinds.data();
        o.kindsStart = kinds.data();
        o.kindsEnd = kindsEnd;
        o.upperCopy = w.upper.utf16();
        o.lowerCopy = w.lower.utf16();
        o.titleCopy = w.title.utf16();
        o.searchLength = uint16_t(w.upper.size());
        o.SetWordFlags(w.flags);
        return o;
    };
    auto find = [&](const TWord &w, const uint16_t *kindsEnd) {
        return NewFindWantedInBuffer(optionsOf(w, kindsEnd), chars, exact, stats, inHeading);
    };
    const uint16_t *allKinds = kinds.data() + whole.size() + 1;
    const uint16_t *threeKinds = kinds.data() + 2;
    EXPECT_EQ(find(word(QStringLiteral("cata"), SW_AT_WORD_START), allKinds), nullptr);
    EXPECT_EQ(find(word(QStringLiteral("c~a"), SW_AT_WORD_START), allKinds), text.data());
    EXPECT_EQ(exact, 2);
    // The kind after the stretch says the word goes on; kinds cut short say nothing.
    EXPECT_EQ(find(word(QStringLiteral("cat"), SW_WHOLE_WORD), allKinds), nullptr);
    EXPECT_EQ(find(word(QStringLiteral("c*"), SW_WHOLE_WORD), allKinds), nullptr);
    EXPECT_EQ(find(word(QStringLiteral("cat"), SW_WHOLE_WORD), threeKinds), text.data());
    EXPECT_EQ(find(word(QStringLiteral("c*"), SW_WHOLE_WORD), threeKinds), text.data());
    EXPECT_EQ(exact, 3);
    // No kinds, no copies, a negative count: nothing found.
    const TWord w = word(QStringLiteral("cat"), 0);
    TFindWantedOptions noKinds = optionsOf(w, nullptr);
    noKinds.kinds = nullptr;
    noKinds.kindsStart = nullptr;
    EXPECT_EQ(NewFindWantedInBuffer(noKinds, chars, exact, stats, inHeading), nullptr);
    TFindWantedOptions noCopies = optionsOf(w, kinds.data() + 3);
    noCopies.left = -4;
    noCopies.lowerCopy = nullptr;
    noCopies.titleCopy = nullptr;
    EXPECT_EQ(NewFindWantedInBuffer(noCopies, chars, exact, stats, inHeading), nullptr);
    // An exact-case search reads its upper copy alone. The options point
    // into the word's copies, so the word must outlive them.
    const TWord exactWord = word(QStringLiteral("cat"), SW_EXACT_CASE);
    TFindWantedOptions upperOnly = optionsOf(exactWord, allKinds);
    upperOnly.lowerCopy = nullptr;
    upperOnly.titleCopy = nullptr;
    EXPECT_EQ(NewFindWantedInBuffer(upperOnly, chars, exact, stats, inHeading), text.data());
}

TEST(BufferScannerMatching, PathologicalWildcardsGiveUpInsteadOfHanging)
{
    const TBuf b(QString(200, u'a'));
    EXPECT_EQ(scan(b, word(QStringLiteral("a~a~a~a~a~b"), 0)).pos, -1);
    EXPECT_EQ(scan(b, word(QStringLiteral("a*a*a*a*a*b"), 0)).pos, -1);
    // A hit never spans more than 65535 characters.
    const TBuf wide(QStringLiteral("a") + QString(70000, u' ') + QStringLiteral("b"));
    EXPECT_EQ(scan(wide, word(QStringLiteral("a b"), SW_WHOLE_WORD)).pos, -1);
}

TEST_F(BufferScanner, WordCountIsThatOfWcForPlainText)
{
    const QString text = QStringLiteral(
        "The quick brown fox jumps over the lazy dog. It was 42 degrees, or so they said!\r\n"
        "New line here\n\n   spaced   out words\t tabbed (in brackets) \"quoted\" end.\n");
    const TBuf b(text);
    TSearchStatsRec stats;
    bool inHeading = false;
    EXPECT_EQ(scan(b, Never, {}, stats, inHeading).pos, -1);
    EXPECT_EQ(stats.words, whitespaceWords(text));
    // A token without a letter or digit is no word, as in the word lists.
    const TBuf dashes(QStringLiteral("one -- two - three"));
    TSearchStatsRec dashStats;
    scan(dashes, Never, {}, dashStats, inHeading);
    EXPECT_EQ(dashStats.words, 3);
    // Scanning hit by hit passes every character once.
    TSearchStatsRec stepped;
    const std::vector<int> hits = allHits(b, word(QStringLiteral("e"), 0), stepped);
    EXPECT_EQ(hits.size(), size_t(text.count(u'e') + text.count(u'E')));
    EXPECT_EQ(stepped.words, stats.words);
    // A hit on the very last character still lets the scan pass it.
    const TBuf endsInHit(QStringLiteral("one two x"));
    TSearchStatsRec atEnd;
    EXPECT_EQ(allHits(endsInHit, word(QStringLiteral("x"), SW_WHOLE_WORD), atEnd), std::vector<int>{8});
    EXPECT_EQ(atEnd.words, 3);
}

TEST_F(BufferScanner, AHitsStatisticsCountWhatPrecedesIt)
{
    const TBuf b(QStringLiteral("a b c d"));
    TSearchStatsRec stats;
    bool inHeading = false;
    EXPECT_EQ(scan(b, word(QStringLiteral("c"), SW_WHOLE_WORD), {}, stats, inHeading).pos, 4);
    EXPECT_EQ(stats.words, 2);
    EXPECT_EQ(stats.unit_numbers[TU_sentence], 1);
    EXPECT_EQ(stats.positions_in_units[TU_sentence], 2);
    EXPECT_EQ(stats.unit_lengths[TU_sentence], 0);  // the sentence has not ended
}

TEST_F(BufferScanner, SentencesWithoutMarkersEndByTheSentenceRule)
{
    struct Case {
        const char16_t *text;
        bool numbersSwitch;
        std::vector<std::pair<int32_t, int32_t>> sentences;
    } cases[] = {
        {u"One two. Three four five? six seven.", false, {{1, 2}, {2, 5}}},
        {u"It was 3.5 percent. Next", true, {{1, 4}}},
        {u"e.g. this is it.", false, {{1, 5}}},
        {u"Wow?! Yes.", false, {{1, 1}, {2, 1}}},
        {u"\u00BFQu\u00E9? S\u00ED\u3002\u4E2D", false, {{1, 1}, {2, 1}}},
    };
    for (const Case &c : cases) {
        ended = {};
        TBuf b(QString::fromUtf16(c.text));
        HandleMiddleCharsInNumbers(true, c.numbersSwitch, b.text.utf16(), b.kinds.data(), int32_t(b.text.size()));
        TSearchStatsRec stats;
        bool inHeading = false;
        scan(b, Never, {}, stats, inHeading);
        EXPECT_EQ(ended[TU_sentence], c.sentences) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(BufferScanner, ParagraphsWithoutMarkersEndAtLineBreaks)
{
    const TBuf b(QStringLiteral("a b\r\nc\n\nd e f"));
    TSearchStatsRec stats;
    bool inHeading = false;
    scan(b, Never, {}, stats, inHeading);
    const std::vector<std::pair<int32_t, int32_t>> paragraphs{{1, 2}, {2, 1}};
    EXPECT_EQ(ended[TU_paragraph], paragraphs);
    EXPECT_EQ(stats.unit_numbers[TU_paragraph], 3);
    EXPECT_EQ(stats.positions_in_units[TU_paragraph], 3);
    EXPECT_EQ(stats.words, 6);
}

TEST_F(BufferScanner, UnitsFollowTheirMarkers)
{
    // Sentence ends marked by mark-up: a full stop is then no end.
    TBuf b(QStringLiteral("A b</s> C d. E</s> F"));
    b.marker(b.at(QStringLiteral("</s>")), 4, SEGMENT_SENTENCE_END);
    b.marker(b.text.lastIndexOf(QStringLiteral("</s>")), 4, SEGMENT_SENTENCE_END);
    TOptions o;
    o.endTags[TU_sentence] = true;
    TSearchStatsRec stats;
    bool inHeading = false;
    const THit f = scan(b, word(QStringLiteral("F"), SW_WHOLE_WORD | SW_EXACT_CASE), o, stats, inHeading);
    EXPECT_EQ(f.pos, b.text.size() - 1);
    const std::vector<std::pair<int32_t, int32_t>> sentences{{1, 2}, {2, 3}};
    EXPECT_EQ(ended[TU_sentence], sentences);
    // Between the end and the next word the record shows the ended unit.
    EXPECT_EQ(stats.unit_numbers[TU_sentence], 2);
    EXPECT_EQ(stats.unit_lengths[TU_sentence], 3);
    EXPECT_EQ(stats.positions_in_units[TU_sentence], 0);
    EXPECT_EQ(stats.words, 5);
}

TEST_F(BufferScanner, StartMarkersEndTheUnitBeforeOnlyWithoutEndMarkers)
{
    TBuf b(QStringLiteral("[s]a b[s]c d[s]e"));
    for (qsizetype at = b.at(QStringLiteral("[s]")); at >= 0; at = b.text.indexOf(QStringLiteral("[s]"), at + 1))
        b.marker(at, 3, SEGMENT_SECTION_START);
    TSearchStatsRec stats;
    bool inHeading = false;
    const THit e = scan(b, word(QStringLiteral("e"), SW_WHOLE_WORD), {}, stats, inHeading);
    EXPECT_EQ(e.pos, b.text.size() - 1);
    const std::vector<std::pair<int32_t, int32_t>> sections{{1, 2}, {2, 2}};
    EXPECT_EQ(ended[TU_section], sections);
    EXPECT_EQ(stats.unit_numbers[TU_section], 2);  // "e" is not passed yet
    ended = {};
    TOptions withEnds;
    withEnds.endTags[TU_section] = true;
    TSearchStatsRec stats2;
    scan(b, Never, withEnds, stats2, inHeading);
    EXPECT_TRUE(ended[TU_section].empty());
    EXPECT_EQ(stats2.unit_numbers[TU_section], 1);
}

TEST_F(BufferScanner, HeadingsRunFromTheirStartMarkerToTheirEnd)
{
    TBuf b(QStringLiteral("<h>Big title</h> body text"));
    b.marker(b.at(QStringLiteral("<h>")), 3, SEGMENT_HEADING_START);
    b.marker(b.at(QStringLiteral("</h>")), 4, SEGMENT_HEADING_END);
    TOptions o;
    o.endTags[TU_heading] = true;
    TSearchStatsRec stats;
    bool inHeading = false;
    EXPECT_EQ(scan(b, word(QStringLiteral("title"), SW_WHOLE_WORD), o, stats, inHeading).pos, b.at(QStringLiteral("title")));
    EXPECT_TRUE(inHeading);
    EXPECT_EQ(stats.unit_numbers[TU_heading], 1);
    EXPECT_EQ(stats.positions_in_units[TU_heading], 1);
    TSearchStatsRec later;
    bool inHeadingLater = false;
    EXPECT_EQ(scan(b, word(QStringLiteral("body"), SW_WHOLE_WORD), o, later, inHeadingLater).pos, b.at(QStringLiteral("body")));
    EXPECT_FALSE(inHeadingLater);
    const std::vector<std::pair<int32_t, int32_t>> headings{{1, 2}};
    EXPECT_EQ(ended[TU_heading], headings);
    EXPECT_EQ(later.unit_lengths[TU_heading], 2);

    // Without heading end markers a heading ends with its paragraph.
    ended = {};
    TBuf open(QStringLiteral("<h>Title\nbody"));
    open.marker(0, 3, SEGMENT_HEADING_START);
    TSearchStatsRec s;
    bool h = false;
    scan(open, Never, {}, s, h);
    EXPECT_FALSE(h);
    const std::vector<std::pair<int32_t, int32_t>> one{{1, 1}};
    EXPECT_EQ(ended[TU_heading], one);
}

TEST_F(BufferScanner, MarkUpIsNoWordAndNoSentenceEnd)
{
    // A tag glued to a word does not start a second word; a "?" inside a tag
    // ends no sentence.
    TBuf b(QStringLiteral("Who <a?b> Is here"), true);
    TSearchStatsRec stats;
    bool inHeading = false;
    scan(b, Never, {}, stats, inHeading);
    EXPECT_EQ(stats.words, 3);
    EXPECT_TRUE(ended[TU_sentence].empty());
}

// Hit by hit over a text of sentences, lines and marked tags, each hit's
// statistics are those of a recount of the text before it: its words split
// at white space (tags left out), its sentences ended by the sentence rule
// and its paragraphs ended by line breaks. No hit is the first word of its
// sentence or line, so the unit it lies in has begun before it.
TEST_F(BufferScanner, EachHitsStatisticsAgreeWithARecountOfTheTextBefore)
{
    const QString text = QStringLiteral(
        "Alpha saw the word. Beta saw the end? Gamma had 35 of the lot! Delta: the last.\u2028"
        "Epsilon <b> met the \u4E2D\u6587\u3002 Zeta met the end.\n"
        "Eta eg the one, Theta the two; Iota the three\nKappa and the rest.\n");
    const TBuf b(text, true);
    const TWord the = word(QStringLiteral("the"), SW_WHOLE_WORD);
    QString untagged = text;
    untagged.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    const QRegularExpression sentenceEnd(QStringLiteral("[.?!\u3002](?!\\d)(?=[^\\p{L}]*(?:[^\\p{L}\\s]|\\p{Lu}|\\p{Lo}|$))"));
    const QRegularExpression lineBreak(QStringLiteral("[\\n\u2028\u2029]"));
    TSearchStatsRec stats;
    bool inHeading = false;
    int hits = 0;
    for (int from = 0; from <= b.text.size();) {
        TOptions o;
        o.from = from;
        const THit h = scan(b, the, o, stats, inHeading);
        if (h.pos < 0)
            break;
        ++hits;
        const QString before = untagged.left(h.pos);
        SCOPED_TRACE(before.toStdString());
        EXPECT_EQ(stats.words, whitespaceWords(before));
        EXPECT_EQ(stats.unit_numbers[TU_sentence], before.count(sentenceEnd) + 1);
        EXPECT_EQ(stats.unit_numbers[TU_paragraph], before.count(lineBreak) + 1);
        from = h.pos + 1;
    }
    EXPECT_EQ(hits, 10);
}

namespace {

// The words of kinds[0, count) counted one place at a time by the rule the
// word splitter follows.
int64_t wordStartsOneByOne(const std::vector<uint16_t> &kinds, size_t from, size_t to, bool &inWord)
{
    int64_t words = 0;
    for (size_t c = from; c < to; ++c) {
        const bool starts = StartsAWord(kinds[c]);
        words += starts && !inWord;
        inWord = ContinuesAWord(kinds[c]) && (inWord || starts);
    }
    return words;
}

// Kinds in runs of one kind drawn from every sort a buffer holds, so that
// runs inside and across 64 places occur.
std::vector<uint16_t> runsOfKinds(uint32_t seed, size_t count)
{
    const uint16_t palette[] = {
        0,
        C1_DEFINED | C1_ALPHA | C1_LOWER,
        C1_DEFINED | C1_DIGIT,
        KIND_WORD_INTERNAL,
        KIND_LEAVE_ALONE,
        KIND_LEAVE_ALONE | C1_DEFINED,
        uint16_t(KIND_KEPT_TAG_BASE + 2),
        uint16_t(KIND_MARKER + SEGMENT_SENTENCE_END),
        KIND_MARKER,
        KIND_AUTO_SENTENCE_END,
        C1_DEFINED | C1_SPACE | C1_BLANK,
        C1_ALPHA,
        KIND_CUT_LOWER_CASE,
        C1_DEFINED | C1_PUNCT,
    };
    std::mt19937 random(seed);
    std::vector<uint16_t> kinds;
    while (kinds.size() < count) {
        const uint16_t kind = palette[random() % std::size(palette)];
        const size_t run = random() % 4 == 0 ? random() % 150 : random() % 4 + 1;
        kinds.insert(kinds.end(), std::min(run, count - kinds.size()), kind);
    }
    return kinds;
}

}  // namespace

// The words counted a block at a time agree with the count one place at a
// time, for every length, split anywhere, from inside a word or not.
TEST(BufferWordCounting, CountWordStartsAgreesWithTheOneByOneCount)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const std::vector<uint16_t> kinds = runsOfKinds(seed, 20 + seed * 13);
        for (const bool before : {false, true}) {
            bool expectedIn = before;
            const int64_t expected = wordStartsOneByOne(kinds, 0, kinds.size(), expectedIn);
            bool in = before;
            EXPECT_EQ(CountWordStarts(kinds.data(), int64_t(kinds.size()), in), expected) << seed;
            EXPECT_EQ(in, expectedIn) << seed;
            const size_t split = seed * 7 % kinds.size();
            bool splitIn = before;
            const int64_t first = CountWordStarts(kinds.data(), int64_t(split), splitIn);
            EXPECT_EQ(first + CountWordStarts(kinds.data() + split, int64_t(kinds.size() - split), splitIn), expected);
            EXPECT_EQ(splitIn, expectedIn);
        }
    }
    // Stretches of going-on places across blocks, after a word or not.
    const uint16_t letter = C1_DEFINED | C1_ALPHA;
    struct Case {
        std::vector<uint16_t> kinds;
        bool before;
        int64_t words;
    } cases[] = {
        {{letter}, false, 1},
        {{letter}, true, 0},
        {{}, true, 0},
    };
    std::vector<uint16_t> glued(1, letter);
    glued.insert(glued.end(), 130, KIND_WORD_INTERNAL);
    glued.push_back(letter);
    std::vector<uint16_t> broken = glued;
    broken[100] = KIND_MARKER;
    std::vector<uint16_t> leading(130, KIND_LEAVE_ALONE);
    leading.push_back(letter);
    for (const Case &c : {cases[0], cases[1], cases[2], Case{glued, false, 1}, Case{broken, false, 2},
                          Case{leading, true, 0}, Case{leading, false, 1}}) {
        bool in = c.before;
        EXPECT_EQ(CountWordStarts(c.kinds.data(), int64_t(c.kinds.size()), in), c.words) << c.kinds.size();
    }
}

// A long buffer of sentences, lines, marked tags and segment markers: its
// statistics are the same whether the scan passes it in one stretch or in
// the short stretches between frequent hits, and its words are those of a
// recount of the text without its tags.
TEST_F(BufferScanner, LongBuffersCountTheSameInOneStretchAndInShortOnes)
{
    QString text;
    for (int i = 0; i < 24; ++i)
        text += QStringLiteral("[h]Part %1[/h] We saw <i>the</i> caf\u00e9's end-point, 3.5 of it. "
                               "Then\u2028a line? Yes! \u4E2D\u6587\u3002 Done.\r\n[p]")
                    .arg(i);
    TBuf b(text, true);
    for (qsizetype at = b.at(QStringLiteral("[h]")); at >= 0; at = b.text.indexOf(QStringLiteral("[h]"), at + 1))
        b.marker(at, 3, SEGMENT_HEADING_START);
    for (qsizetype at = b.at(QStringLiteral("[/h]")); at >= 0; at = b.text.indexOf(QStringLiteral("[/h]"), at + 1))
        b.marker(at, 4, SEGMENT_HEADING_END);
    for (qsizetype at = b.at(QStringLiteral("[p]")); at >= 0; at = b.text.indexOf(QStringLiteral("[p]"), at + 1))
        b.marker(at, 3, SEGMENT_PARAGRAPH_END);
    const char16_t allowed[] = {u'\'', u'-'};
    HandleMiddleChars(b.text.utf16(), b.kinds.data(), allowed, 2, int32_t(b.text.size()), true, false, false);
    HandleMiddleCharsInNumbers(true, true, b.text.utf16(), b.kinds.data(), int32_t(b.text.size()));
    TOptions o;
    o.endTags[TU_heading] = true;
    o.endTags[TU_paragraph] = true;
    TSearchStatsRec whole;
    bool inHeading = false;
    EXPECT_EQ(scan(b, Never, o, whole, inHeading).pos, -1);
    const auto endedWhole = ended;
    ended = {};
    TSearchStatsRec stepped;
    EXPECT_GT(allHits(b, word(QStringLiteral("e"), 0), stepped, o).size(), size_t(100));
    EXPECT_EQ(ended, endedWhole);
    EXPECT_EQ(stepped.words, whole.words);
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(stepped.unit_numbers[u], whole.unit_numbers[u]) << u;
        EXPECT_EQ(stepped.positions_in_units[u], whole.positions_in_units[u]) << u;
        EXPECT_EQ(stepped.unit_lengths[u], whole.unit_lengths[u]) << u;
    }
    QString untagged = text;
    untagged.replace(QRegularExpression(QStringLiteral("<[^>]*>|\\[/?[hp]\\]|\u2028")), QStringLiteral(" "));
    EXPECT_EQ(whole.words, whitespaceWords(untagged));
    EXPECT_EQ(endedWhole[TU_heading].size(), size_t(24));
    EXPECT_EQ(endedWhole[TU_paragraph].size(), size_t(24));
}

// An 8-bit buffer read a block at a time: its words are those of `wc -w`, its
// sentences end by the rule and its paragraphs at line breaks, bytes above
// ASCII being letters or signs that end nothing.
TEST_F(BufferScanner, LongEightBitBuffersCountAsTheirRecount)
{
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "Un caf\xe9 noir. Deux \xab mots \xbb ici? Oui!\n";
    std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
    GetStringTypeExNT2000(false, 1033, CT_CTYPE1, text.constData(), int32_t(text.size()), kinds.data());
    TFindWantedOptions f;
    f.position = text.constData();
    f.left = int32_t(text.size());
    f.kinds = kinds.data();
    f.kindsStart = kinds.data();
    f.kindsEnd = kinds.data() + text.size() + 1;
    f.inUnicode = false;
    f.upperCopy = f.lowerCopy = f.titleCopy = "\xff";
    f.searchLength = 1;
    f.exactCase = true;
    f.unitEnds = TestUnitEnds;
    TSearchStatsRec stats;
    bool inHeading = false;
    uint16_t chars = 0, exact = 0;
    EXPECT_EQ(NewFindWantedInBuffer(f, chars, exact, stats, inHeading), nullptr);
    EXPECT_EQ(stats.words, 40 * 7);  // the guillemets are no words
    EXPECT_EQ(ended[TU_sentence].size(), size_t(40 * 3));
    EXPECT_EQ(ended[TU_paragraph].size(), size_t(40));
}

namespace {

// A text of n characters with its kinds for the scanner, UTF-16 or 8-bit
// (Latin-1 bytes of the same ASCII text); "<...>" is a marked tag as in TBuf.
struct TLongBuf {
    QString text;
    QByteArray bytes;
    std::vector<uint16_t> kinds;
    bool wide;

    TLongBuf(const QString &t, bool inUnicode) : text(t), wide(inUnicode)
    {
        const TBuf marked(t, true);
        text = marked.text;
        kinds = marked.kinds;
        bytes = text.toLatin1();
    }
    const void *at(int from) const
    {
        return wide ? static_cast<const void *>(text.utf16() + from) : static_cast<const void *>(bytes.constData() + from);
    }
};

// Every hit from the start, restarting after each, as the engine scans.
std::vector<int> longHits(const TLongBuf &b, const QString &upper, const QString &lower, const QString &title,
                          bool skipTags, TSearchStatsRec &stats)
{
    const QByteArray u8 = upper.toLatin1(), l8 = lower.toLatin1(), t8 = title.toLatin1();
    std::vector<int> hits;
    bool inHeading = false;
    for (int from = 0; from <= b.text.size();) {
        TFindWantedOptions o;
        o.position = b.at(from);
        o.left = int32_t(b.text.size() - from);
        o.kinds = b.kinds.data() + from;
        o.kindsStart = b.kinds.data();
        o.kindsEnd = b.kinds.data() + b.text.size() + 1;
        o.inUnicode = b.wide;
        o.upperCopy = b.wide ? static_cast<const void *>(upper.utf16()) : u8.constData();
        o.lowerCopy = b.wide ? static_cast<const void *>(lower.utf16()) : l8.constData();
        o.titleCopy = b.wide ? static_cast<const void *>(title.utf16()) : t8.constData();
        o.searchLength = uint16_t(upper.size());
        o.SetWordFlags(SW_WHOLE_WORD);
        o.skipTags = skipTags;
        uint16_t chars = 0, exact = 0;
        const void *hit = NewFindWantedInBuffer(o, chars, exact, stats, inHeading);
        if (!hit)
            break;
        const int pos = int((static_cast<const char *>(hit) - static_cast<const char *>(b.at(0))) / (b.wide ? 2 : 1));
        hits.push_back(pos);
        from = pos + 1;
    }
    return hits;
}

}  // namespace

// A word that begins with several letters is sought by a pair of them many
// places a step: placed at every place of a text full of near misses (its
// first letter alone, its rarest one alone, the pair without the rest), in
// every case form, with a tag between the pair when tags are passed over, in
// UTF-16 and 8-bit text and with either width of step, it is found exactly
// where it stands, and the words counted are those of `wc -w`.
TEST(BufferScannerMatching, WordsSoughtByAPairAreFoundAtEveryPlace)
{
    const QString misses = QStringLiteral("w wy way wary warrant awarranty warrantys xy ww ");
    const struct {
        const char *name;
        QString planted;
        bool skipTags;
        bool found;
    } cases[] = {
        {"lower case", QStringLiteral("warranty"), false, true},
        {"upper case", QStringLiteral("WARRANTY"), false, true},
        {"title case", QStringLiteral("Warranty"), false, true},
        {"a tag inside, passed over", QStringLiteral("war<b>ranty"), true, true},
        {"a tag before the rarest letter", QStringLiteral("warrant<i>y"), true, true},
        {"a tag inside, not passed over", QStringLiteral("war<b>ranty"), false, false},
        {"one letter short", QStringLiteral("warrnty"), false, false},
    };
    const bool wideBefore = SetScannerWideSteps(true);
    for (const bool wideSteps : {true, false}) {
        SetScannerWideSteps(wideSteps);
        for (const bool inUnicode : {true, false})
            for (const auto &c : cases)
                for (int place = 0; place < 2 * misses.size(); ++place) {
                    // At a word start, after one to sixteen spaces: every
                    // place of a step.
                    if (place > 0 && misses.repeated(2)[place - 1] != u' ')
                        continue;
                    for (int pad = 1; pad <= 16; ++pad) {
                        QString text = misses.repeated(3);
                        text.insert(place, QString(pad, u' ') + c.planted + u' ');
                        const TLongBuf b(text, inUnicode);
                        const int at = place + pad;
                        TSearchStatsRec stats;
                        const std::vector<int> hits =
                            longHits(b, QStringLiteral("WARRANTY"), QStringLiteral("warranty"), QStringLiteral("Warranty"),
                                     c.skipTags, stats);
                        const std::string what = std::string(c.name) + (inUnicode ? " UTF-16" : " 8-bit") +
                                                 (wideSteps ? " wide" : " narrow") + " at " + std::to_string(at);
                        EXPECT_EQ(hits, c.found ? std::vector<int>{at} : std::vector<int>{}) << what;
                        if (!c.skipTags && !c.planted.contains(u'<'))
                            EXPECT_EQ(stats.words, whitespaceWords(text)) << what;
                    }
                }
    }
    SetScannerWideSteps(wideBefore);
}

// Sentences and paragraphs ended by characters beyond ASCII (the scripts' own
// full stops, question and exclamation marks, the line and paragraph
// separators) in long texts of letters beyond ASCII, whose units the scan
// looks at many a step: each end at every place of a step is found with
// either width of step, and each unit holds the words put in it (no word
// begins in lower case, so that every sentence mark ends one).
TEST_F(BufferScanner, UnitEndsBeyondAsciiAmongLettersBeyondAsciiAreFoundAtEveryPlace)
{
    const char16_t sentenceEnds[] = {0x0589, 0x06D4, 0x3002, 0xFF0E, 0xFF61, 0x061F, 0x203C, 0xFF01, 0xFF1F};
    const char16_t lineEnds[] = {0x2028, 0x2029};
    const QString words[] = {QStringLiteral("\u041F\u0451\u0442\u0440"), QStringLiteral("\u4E2D\u6587"),
                             QStringLiteral("\u00C9l\u00E8ve"), QStringLiteral("\uAC00\uB098")};
    const bool wideBefore = SetScannerWideSteps(true);
    for (const bool wideSteps : {true, false}) {
        SetScannerWideSteps(wideSteps);
        for (const char16_t end : sentenceEnds)
            for (int pad = 0; pad < 16; ++pad) {
                // Sentences of 1 to 5 words, the first after pad letters more.
                QString text = QString(pad, QChar(0x0416)) + u' ';
                std::vector<std::pair<int32_t, int32_t>> expected;
                int32_t inSentence = pad > 0 ? 1 : 0;
                for (int s = 0; s < 30; ++s) {
                    const int count = 1 + s % 5;
                    for (int w = 0; w < count; ++w)
                        text += words[(s + w) % 4] + u' ';
                    inSentence += count;
                    text += QChar(end) + QStringLiteral(" ");
                    expected.push_back({s + 1, inSentence});
                    inSentence = 0;
                }
                ended = {};
                const TBuf b(text);
                TSearchStatsRec stats;
                bool inHeading = false;
                scan(b, Never, {}, stats, inHeading);
                EXPECT_EQ(ended[TU_sentence], expected)
                    << std::hex << int(end) << std::dec << " pad " << pad << (wideSteps ? " wide" : " narrow");
            }
        for (const char16_t end : lineEnds)
            for (int pad = 0; pad < 16; ++pad) {
                QString text = QString(pad, QChar(0x0416)) + u' ';
                std::vector<std::pair<int32_t, int32_t>> expected;
                int32_t inParagraph = pad > 0 ? 1 : 0;
                for (int p = 0; p < 30; ++p) {
                    const int count = 1 + p % 4;
                    for (int w = 0; w < count; ++w)
                        text += words[(p + w) % 4] + u' ';
                    inParagraph += count;
                    text += QChar(end);
                    expected.push_back({p + 1, inParagraph});
                    inParagraph = 0;
                }
                ended = {};
                const TBuf b(text);
                TSearchStatsRec stats;
                bool inHeading = false;
                scan(b, Never, {}, stats, inHeading);
                EXPECT_EQ(ended[TU_paragraph], expected)
                    << std::hex << int(end) << std::dec << " pad " << pad << (wideSteps ? " wide" : " narrow");
            }
    }
    SetScannerWideSteps(wideBefore);
}
