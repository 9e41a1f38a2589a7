/*
 * Runs the buffer scanning functions over small hand-made texts and compares what they write and
 * return. A TBuffer holds a text in both an 8-bit and a 16-bit vector; the test parameter picks
 * the one handed to the functions, so expectations must hold for either width. Compaction comes
 * first, often with one buffer as source and destination, then the walks over kinds, copying and
 * the filling of code runs. Several functions alter counters passed by reference, hence the resets
 * between calls.
 */
#include "corpus/buffer_scanning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kinds as the buffer processor writes them.
constexpr TScanKind Letter = 0x0302;    // defined, alphabetic, lower case
constexpr TScanKind Digit = 0x0284;     // defined, digit, hex digit
constexpr TScanKind Space = 0x0248;     // defined, space, blank
constexpr TScanKind Tab = 0x0268;       // defined, space, control, blank
constexpr TScanKind Comma = 0x0210;     // defined, punctuation
constexpr TScanKind Joiner = 0x0800;    // inside a word
constexpr TScanKind SentenceEnd = 0x880F;
constexpr TScanKind ParagraphEnd = 0x8811;
constexpr TScanKind HeadingEnd = 0x8813;
constexpr TScanKind SectionEnd = 0x8815;
constexpr TScanKind MarkerTail = 0x8800;

// A processed text in either width, with exactly as many kinds as
// characters, so that a read past the end is caught by the sanitizer.
struct TBuffer {
    // 1 selects units, any other value narrow. The same number goes to the functions as their
    // width argument, so the two agree.
    int wide;
    std::vector<uint8_t> narrow;
    std::vector<uint16_t> units;
    std::vector<TScanKind> kinds;

    // Fills both vectors whatever the width. With the default room of 0 they are exactly as long
    // as the text; a room of 11 for ten characters leaves one place after them that still holds
    // the filler.
    TBuffer(int aWide, const std::u16string &text, std::vector<TScanKind> aKinds, size_t room = 0)
        : wide(aWide), kinds(std::move(aKinds))
    {
        const size_t size = std::max(room, text.size());
        narrow.assign(size, 0xEE);
        units.assign(size, 0xEEEE);
        for (size_t i = 0; i < text.size(); ++i) {
            narrow[i] = uint8_t(text[i]);
            units[i] = text[i];
        }
    }
    void *text() { return wide == 1 ? static_cast<void *>(units.data()) : narrow.data(); }
    uint16_t at(size_t i) const { return wide == 1 ? units[i] : narrow[i]; }
    std::u16string str(size_t n) const
    {
        std::u16string s;
        for (size_t i = 0; i < n; ++i)
            s += char16_t(at(i));
        return s;
    }
};

class BufferScanning : public ::testing::TestWithParam<int> {};

TEST_P(BufferScanning, CompactsBlanksMarkupAndDroppedCharacters)
{
    struct Case {
        const char *what;
        std::u16string text;
        std::vector<TScanKind> kinds;
        std::u16string compacted;  // the first count characters afterwards
    };
    // Places that a text loses come back as spaces at its end: the five characters of the first
    // case shrink to "a b" and get two. A SentenceEnd is not merged with the blank before it, so
    // the second case keeps its length.
    const std::vector<Case> cases = {
        {"blanks and a tab become one space", u"a  \tb", {Letter, Space, Space, Tab, Letter}, u"a b  "},
        {"a marker keeps its own space", u"a  b", {Letter, Space, SentenceEnd, Letter}, u"a  b"},
        {"a marker tail collapses like a blank", u"a  b", {Letter, Space, MarkerTail, Letter}, u"a b "},
        {"mark-up bracket codes", u"\x19p\x18x", {Joiner, Joiner, Joiner, Letter}, u"<p>x"},
        {"dropped characters vanish", u"a\x01\x01" u"b", {Letter, 1, 1, Letter}, u"ab  "},
    };
    for (const Case &c : cases) {
        TBuffer b(GetParam(), c.text, c.kinds);
        uint16_t blanks = 0;
        const int n = int(c.text.size());
        // Source and destination are the same arrays, so writing must not overtake reading. The
        // two leading zeros give an empty marked stretch.
        CompactConcordanceText(0, 0, b.text(), b.text(), blanks, b.kinds.data(), b.kinds.data() + n,
                               b.kinds.data(), n, b.wide, n);
        EXPECT_EQ(b.str(size_t(n)), c.compacted) << c.what;
    }
}

TEST_P(BufferScanning, ShrunkTextIsPaddedAndEndsWithZeroOnlyWithinRoom)
{
    // The literal is split because a hex escape takes in as many hex digits as follow it, and c,
    // d, e and f are hex digits.
    const std::u16string text = u"ab\x01\x01\x01" u"cdefg";
    const std::vector<TScanKind> kinds = {Letter, Letter, 1, 1, 1, Letter, Letter, Letter, Letter, Letter};
    // Ten characters lose three and are padded back to ten. With room for 11 a zero goes into
    // place 10; with room for 10 that write would fall outside the vector.
    for (const size_t room : {size_t(11), size_t(10)}) {
        TBuffer b(GetParam(), text, kinds, room);
        uint16_t blanks = 0;
        CompactConcordanceText(0, 0, b.text(), b.text(), blanks, b.kinds.data(), b.kinds.data() + 10,
                               b.kinds.data(), 10, b.wide, int(room));
        EXPECT_EQ(b.str(10), u"abcdefg   ");
        if (room == 11)
            EXPECT_EQ(b.at(10), 0) << "the zero follows the padding";
    }
}

TEST_P(BufferScanning, CompactionReportsWhereTheMarkedStretchBegins)
{
    // "  ab cd": the mark covers "ab cd" (source 2..7).
    TBuffer b(GetParam(), u"  ab cd", {Space, Space, Letter, Letter, Space, Letter, Letter});
    uint16_t blanks = 0;
    int at = CompactConcordanceText(2, 7, b.text(), b.text(), blanks, b.kinds.data(), b.kinds.data() + 7,
                                    b.kinds.data(), 7, b.wide, 7);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(blanks, 1);

    TBuffer first(GetParam(), u"ab", {Letter, Letter});
    at = CompactConcordanceText(0, 1, first.text(), first.text(), blanks, first.kinds.data(),
                                first.kinds.data() + 2, first.kinds.data(), 2, first.wide, 2);
    EXPECT_EQ(at, 0) << "a marked stretch at the start";

    // The stretch starts on the character that vanishes. The next one kept, b, is written at place
    // 1, and that place is reported.
    TBuffer dropped(GetParam(), u"a\x01" u"b", {Letter, 1, Letter});
    at = CompactConcordanceText(1, 3, dropped.text(), dropped.text(), blanks, dropped.kinds.data(),
                                dropped.kinds.data() + 3, dropped.kinds.data(), 3, dropped.wide, 3);
    EXPECT_EQ(at, 1) << "a dropped first marked character gives the next written place";
}

// One pass tells where a second place went as well: for every place, what a
// compaction marking that place alone returns, and the same text and kinds,
// over blanks, mark-up codes, dropped characters, a marker, a zero and
// fewer kinds than characters.
TEST_P(BufferScanning, CompactionTellsWhereASecondPlaceWentAsAMarkOfItsOwnWould)
{
    const struct {
        const char *what;
        std::u16string text;
        std::vector<TScanKind> kinds;
        int count;
    } cases[] = {
        {"blanks and letters", u"  ab  \tcd e", {Space, Space, Letter, Letter, Space, Space, Tab, Letter, Letter, Space, Letter}, 11},
        {"mark-up, dropped and a marker", u"\x19p\x18 x\x01\x01y  z", {Joiner, Joiner, Joiner, Space, Letter, 1, 1, Letter, Space, SentenceEnd, Letter}, 11},
        {"a zero ends it", std::u16string(u"ab c\0de", 7), {Letter, Letter, Space, Letter, Letter, Letter, Letter}, 7},
        {"fewer kinds than characters", u"ab  cd", {Letter, Letter, Space, Space}, 6},
    };
    for (const auto &c : cases) {
        const int n = int(c.kinds.size());
        // Runs from -1, which asks for no second place and gives -1 back, up to count, one place
        // past the last character.
        for (int also = -1; also <= c.count; ++also) {
            TBuffer once(GetParam(), c.text, c.kinds, size_t(c.count) + 1);
            TBuffer alone(GetParam(), c.text, c.kinds, size_t(c.count) + 1);
            // These calls write to separate arrays, not in place. The 16-bit text arrays are large
            // enough for either width, and their filler makes a stray write show when whole arrays
            // are compared.
            std::vector<TScanKind> onceKinds(size_t(c.count) + 1, 0), aloneKinds(size_t(c.count) + 1, 0);
            std::vector<uint16_t> onceText(size_t(c.count) + 1, 0xEEEE), aloneText(size_t(c.count) + 1, 0xEEEE);
            uint16_t blanks = 0, aloneBlanks = 0;
            int went = -2;
            const int first = CompactConcordanceText(1, 3, once.text(), onceText.data(), blanks, once.kinds.data(),
                                                     once.kinds.data() + n, onceKinds.data(), c.count, once.wide,
                                                     c.count + 1, also, went);
            const int want = also < 0 ? -1
                                      : CompactConcordanceText(also, also + 1, alone.text(), aloneText.data(), aloneBlanks,
                                                               alone.kinds.data(), alone.kinds.data() + n,
                                                               aloneKinds.data(), c.count, alone.wide, c.count + 1);
            EXPECT_EQ(went, want) << c.what << " place " << also;
            // A third run leaves out the second place and must give the same return value, blanks,
            // kinds and text. It reads the source of the first run again, so it relies on that run
            // having left its source unchanged.
            uint16_t plainBlanks = 0;
            std::vector<TScanKind> plainKinds(size_t(c.count) + 1, 0);
            std::vector<uint16_t> plainText(size_t(c.count) + 1, 0xEEEE);
            EXPECT_EQ(CompactConcordanceText(1, 3, once.text(), plainText.data(), plainBlanks, once.kinds.data(),
                                             once.kinds.data() + n, plainKinds.data(), c.count, once.wide, c.count + 1),
                      first)
                << c.what;
            EXPECT_EQ(plainBlanks, blanks) << c.what;
            EXPECT_EQ(plainKinds, onceKinds) << c.what;
            EXPECT_EQ(plainText, onceText) << c.what;
        }
    }
}

TEST_P(BufferScanning, CompactionStopsAtTheKindsAndAtAZero)
{
    // Fewer kinds than characters: only the kinds there are are read, and
    // nothing is padded since the count was not used up.
    TBuffer b(GetParam(), u"a  b", {Letter, Space, Space, Letter});
    uint16_t blanks = 0;
    CompactConcordanceText(0, 0, b.text(), b.text(), blanks, b.kinds.data(), b.kinds.data() + 3,
                           b.kinds.data(), 4, b.wide, 4);
    // The work ends after "a ", the second blank being dropped, and places 2 and 3 keep their old
    // characters. Padding would have overwritten the b.
    EXPECT_EQ(b.str(4), u"a  b");

    // The explicit length keeps the zero inside the string; without it the constructor would end
    // the text there.
    TBuffer z(GetParam(), std::u16string(u"a \0  ", 5), {Letter, Space, 0, Space, Space});
    CompactConcordanceText(0, 0, z.text(), z.text(), blanks, z.kinds.data(), z.kinds.data() + 5,
                           z.kinds.data(), 5, z.wide, 5);
    EXPECT_EQ(z.str(2), u"a ");
    EXPECT_EQ(z.at(2), 0) << "a zero character ends the work without padding";
}

// Works on kinds alone, so both widths run it alike. 0x880E and MarkerTail have the same upper
// byte as the four end markers and still give no break: the lower byte decides.
TEST_P(BufferScanning, BreakLevelsOfMarkers)
{
    EXPECT_EQ(MarkerBreakLevel(SentenceEnd), BreakSentence);
    EXPECT_EQ(MarkerBreakLevel(ParagraphEnd), BreakParagraph);
    EXPECT_EQ(MarkerBreakLevel(HeadingEnd), BreakHeading);
    EXPECT_EQ(MarkerBreakLevel(SectionEnd), BreakSection);
    EXPECT_EQ(MarkerBreakLevel(0x880E), BreakNone);
    EXPECT_EQ(MarkerBreakLevel(MarkerTail), BreakNone);
}

TEST_P(BufferScanning, StrongestBreakForward)
{
    // The walk passes blanks, punctuation, joiners and markers, keeps the strongest level met and
    // stops before a letter or digit. In the fourth case the paragraph end outranks the later
    // sentence end, and four kinds are walked.
    struct Case {
        std::vector<TScanKind> kinds;
        int level;
        int walked;
        // 1 when the walk meets a zero kind or runs out of kinds. The zero itself is not counted
        // as walked.
        int atEnd;
    };
    const std::vector<Case> cases = {
        {{Comma, Space, SentenceEnd, MarkerTail, Space, Letter}, BreakSentence, 5, 0},
        {{Comma, Space, Letter}, BreakPunctuation, 2, 0},
        {{Letter, Comma}, BreakNone, 0, 0},
        {{Space, Joiner, ParagraphEnd, SentenceEnd, Digit}, BreakParagraph, 4, 0},
        {{Comma, 0, Letter}, BreakPunctuation, 1, 1},
        {{Space, Comma}, BreakPunctuation, 2, 1},  // the buffer ends without a zero kind
    };
    for (const Case &c : cases) {
        int walked = 0, atEnd = 0;
        EXPECT_EQ(StrongestBreakForward(c.kinds.data(), int(c.kinds.size()), walked, atEnd), c.level);
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(atEnd, c.atEnd);
    }
}

TEST_P(BufferScanning, StrongestBreakBackwardStopsAtTheStart)
{
    const std::vector<TScanKind> kinds = {Letter, SectionEnd, Comma, Space};
    // remaining says how many kinds may be read before the one pointed at. From place 3 the walk
    // takes Space, Comma and SectionEnd, then stops at the Letter, so atStart stays 0 although
    // remaining has reached 0.
    int remaining = 3, atStart = 0;
    EXPECT_EQ(StrongestBreakBackward(kinds.data() + 3, remaining, atStart), BreakSection);
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(atStart, 0);

    remaining = 1;
    atStart = 0;
    EXPECT_EQ(StrongestBreakBackward(kinds.data() + 2, remaining, atStart), BreakSection);
    EXPECT_EQ(atStart, 1) << "no kind left before the section end";
}

TEST_P(BufferScanning, WordCountsBothWays)
{
    const std::vector<TScanKind> kinds = {Space, Letter, Joiner, Letter, Digit, Comma};
    // Going backward from the digit uses up four kinds but counts 3, since the Joiner is passed
    // without being counted.
    int remaining = 4, marked = -1;
    EXPECT_EQ(CountWordCharsBackward(kinds.data() + 4, remaining, marked), 3);
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(remaining, 0);

    remaining = 0;
    EXPECT_EQ(CountWordCharsBackward(kinds.data() + 1, remaining, marked), 1);
    EXPECT_EQ(remaining, -1) << "a count of 0 takes one character and leaves -1";

    int walked = 0;
    // Over the same four kinds the forward count is 4: here the Joiner is included. The Comma ends
    // the word before the length of 5 is used up.
    EXPECT_EQ(CountWordCharsForward(kinds.data() + 1, 5, walked, marked), 4);
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(marked, 1);

    walked = 0;
    EXPECT_EQ(CountWordCharsForward(kinds.data() + 1, 2, walked, marked), 2) << "stops at the length given";

    const std::vector<TScanKind> toMarker = {Letter, Letter, SentenceEnd};
    walked = 0;
    EXPECT_EQ(CountWordCharsForward(toMarker.data(), 3, walked, marked), 2);
}

TEST_P(BufferScanning, CopiesTextWithItsKinds)
{
    TBuffer from(GetParam(), u"xyz", {Letter, Comma, Space});
    // One place more than is copied, to show that the fourth character and its kind are left
    // alone.
    TBuffer to(GetParam(), u"....", {0, 0, 0, 0});
    EXPECT_EQ(CopyTextAndKinds(from.kinds.data(), to.kinds.data(), from.text(), to.text(), 3, from.wide), 3);
    EXPECT_EQ(to.str(4), u"xyz.");
    EXPECT_EQ(to.kinds, (std::vector<TScanKind>{Letter, Comma, Space, 0}));
    EXPECT_EQ(CopyTextAndKinds(from.kinds.data(), to.kinds.data(), from.text(), to.text(), -1, from.wide), 0);
}

TEST_P(BufferScanning, RunsOutsideTheSpanAreBlankedAndRunsInsideMarked)
{
    // Inside-word runs at 1-3 (ending at the span start), 6-7 (starting in
    // the span 4..6 and running past it) and 9 (outside).
    const std::u16string text = u"a--b-c--d-";
    std::vector<TScanKind> kinds = {Letter, Joiner, Joiner, Joiner, Letter, Letter, Joiner, Joiner, Letter, Joiner};
    TBuffer b(GetParam(), text, kinds);
    // Runs that overlap or adjoin the span get ScanOutsideSpanMark as their kind and keep their
    // text. The run outside is treated the other way round: its kind stays Joiner and its
    // character becomes 0x01.
    FillCodeRunsOutsideSpan(4, b.text(), b.kinds.data(), Joiner, 1, 3, 10, b.wide);
    // The run 1-3 ends right before the span start: it joins the span.
    EXPECT_EQ(b.kinds, (std::vector<TScanKind>{Letter, ScanOutsideSpanMark, ScanOutsideSpanMark,
                                               ScanOutsideSpanMark, Letter, Letter, ScanOutsideSpanMark,
                                               ScanOutsideSpanMark, Letter, Joiner}));
    EXPECT_EQ(b.str(10), u"a--b-c--d\x01");

    TBuffer untouched(GetParam(), text, kinds);
    FillCodeRunsOutsideSpan(4, untouched.text(), untouched.kinds.data(), 0, 1, 3, 10, untouched.wide);
    EXPECT_EQ(untouched.kinds, kinds) << "a zero code changes nothing";

    TBuffer farSpan(GetParam(), text, kinds);
    // With ten kinds the start of 40 is pulled back to 10. The run in place 9 then ends right
    // before the span and is marked, as the run 1-3 was above.
    FillCodeRunsOutsideSpan(40, farSpan.text(), farSpan.kinds.data(), Joiner, 1, 3, 10, farSpan.wide);
    EXPECT_EQ(farSpan.kinds[9], ScanOutsideSpanMark) << "a span past the kinds starts at their end";
}

INSTANTIATE_TEST_SUITE_P(Widths, BufferScanning, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("UTF16") : std::string("EightBit");
                         });

}  // namespace
