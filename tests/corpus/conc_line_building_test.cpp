#include "corpus/conc_line_building.h"

#include "core/buffer_processor.h"

#include "outside/char_kinds_buffer.h"
#include "outside/character_kinds.h"

#include <gtest/gtest.h>

namespace {

std::vector<TScanKind> KindsOf(const QString &text)
{
    const QList<uint16_t> k = StringTypesOf(text);
    std::vector<TScanKind> kinds(k.begin(), k.end());
    kinds.resize(kinds.size() + 2, 0);
    return kinds;
}

// A cut of `text` round the hit at `hit` of `length` characters.
TConcordLineCut Cut(const QString &text, std::vector<TScanKind> kinds, int hit, int length, int C,
                    bool blankIgnored = false)
{
    TLineCutRequest r;
    r.text = text.utf16();
    r.wide = true;
    r.kinds = kinds.data();
    r.characters = int32_t(text.size());
    r.hit = hit;
    r.exact_hit_len = length;
    r.line_characters = C;
    r.blank_ignored_tags = blankIgnored;
    TConcordLineCut line;
    EXPECT_TRUE(CutConcordanceLine(r, line));
    return line;
}

TConcordLineCut Cut(const QString &text, int hit, int length, int C)
{
    return Cut(text, KindsOf(text), hit, length, C);
}

TEST(ConcLineCut, HitNearEitherEndOfTheTextKeepsTheHitAtTheMidpoint)
{
    struct Case {
        QString text;
        int hit;
        int midpoint;
        QString line;
    };
    const QString tail = QStringLiteral("words before the end of it all, cat");
    const Case cases[] = {
        // Padded on the left: 17 spaces, then the text.
        {QStringLiteral("ab cat and more words follow here for long"), 3, 20,
         QString(17, u' ') + QStringLiteral("ab cat and more words f")},
        // Padded on the right: the stretch stops at the end of the text.
        {tail, int(tail.size()) - 3, 20,
         QStringLiteral(" the end of it all, cat") + QString(17, u' ')},
        // In the middle, runs of spaces and line breaks become one space.
        {QStringLiteral("a very long text with   the cat\r\n  in its own middle part of all"), 28, 18,
         QStringLiteral("ong text with the cat in its own mi") + QString(5, u' ')},
    };
    for (const Case &c : cases) {
        const TConcordLineCut line = Cut(c.text, c.hit, 3, 40);
        EXPECT_EQ(line.Length(), 40) << c.text.toStdString();
        EXPECT_EQ(line.midpoint, c.midpoint) << c.text.toStdString();
        EXPECT_EQ(line.wideText.mid(line.midpoint, 3), QStringLiteral("cat")) << c.text.toStdString();
        EXPECT_EQ(line.hit_end, line.midpoint + 3) << c.text.toStdString();
        EXPECT_EQ(line.wideText.left(c.line.size()), c.line) << c.text.toStdString();
        EXPECT_EQ(line.kinds.size(), 42u);
    }
}

TEST(ConcLineCut, MarkupBracketsShownDroppedCharactersRemovedIgnoredTagsOutsideTheHitGone)
{
    // "<p>" marked with the bracket codes; an ignored tag "{x}" left of the
    // hit (kind 0x800) is dropped, one inside the hit is kept as 0x400.
    QString text = QStringLiteral("go ") + QChar(25) + QStringLiteral("p") + QChar(24) +
                   QStringLiteral(" to {x}the c{y}at now");
    std::vector<TScanKind> kinds = KindsOf(text);
    const int ignored = int(text.indexOf(u"{x}"));
    for (int i = ignored; i < ignored + 3; ++i)
        kinds[size_t(i)] = KIND_LEAVE_ALONE;
    const int hit = int(text.indexOf(u"c{y}"));
    for (int i = hit + 1; i < hit + 4; ++i)
        kinds[size_t(i)] = KIND_LEAVE_ALONE;
    const TConcordLineCut line = Cut(text, kinds, hit, 6, 40, true);
    EXPECT_EQ(line.wideText.trimmed(), QStringLiteral("go <p> to the c{y}at now"));
    EXPECT_EQ(line.wideText.mid(line.midpoint, 6), QStringLiteral("c{y}at"));
    EXPECT_EQ(line.kinds[size_t(line.midpoint + 1)], ScanOutsideSpanMark);

    TTagPositionsList tags;
    bool tagFile = true;
    CollectTagPositions(line, {}, TTagColours(), tags, tagFile);
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_EQ(tags.GetTagPosition(0).tag_number, KeptIgnoredTagNumber);
    EXPECT_EQ(tags.GetTagPosition(0).tag_position, line.midpoint + 1);
    EXPECT_EQ(tags.GetTagPosition(0).used_length, 3);
    EXPECT_FALSE(tagFile);
}

TEST(ConcLineCut, RefusesWhatCannotBeCut)
{
    const QString text = QStringLiteral("cat");
    std::vector<TScanKind> kinds = KindsOf(text);
    struct Case {
        int hit;
        int C;
    };
    for (const Case c : {Case{0, 0}, Case{-1, 40}, Case{3, 40}, Case{0, -5}}) {
        TLineCutRequest r;
        r.text = text.utf16();
        r.kinds = kinds.data();
        r.characters = 3;
        r.hit = c.hit;
        r.exact_hit_len = 3;
        r.line_characters = c.C;
        TConcordLineCut line;
        EXPECT_FALSE(CutConcordanceLine(r, line)) << c.hit << " " << c.C;
        EXPECT_EQ(line.Length(), 0);
    }
}

TEST(ConcLineCut, EightBitLinesCutTheSameWay)
{
    const QByteArray text("one two cat three");
    const QList<uint16_t> k = StringTypesOf(QString::fromLatin1(text));
    std::vector<TScanKind> kinds(k.begin(), k.end());
    kinds.resize(kinds.size() + 2, 0);
    TLineCutRequest r;
    r.text = text.constData();
    r.wide = false;
    r.kinds = kinds.data();
    r.characters = int32_t(text.size());
    r.hit = 8;
    r.exact_hit_len = 3;
    r.line_characters = 10;
    TConcordLineCut line;
    ASSERT_TRUE(CutConcordanceLine(r, line));
    EXPECT_FALSE(line.Line().IsUnicode());
    EXPECT_EQ(line.narrowText, QByteArray(" two cat t"));
    EXPECT_EQ(line.midpoint, 5);
}

TEST(ConcWordPositions, WordsRoundTheNodeWithTheirBreaks)
{
    const QString text = QStringLiteral("The cat sat. Then, it ran");
    std::vector<TScanKind> kinds = KindsOf(text);
    kinds[11] = KIND_AUTO_SENTENCE_END;
    const TConcordLineCut line = Cut(text, kinds, 4, 3, 50);
    const TSpanPositions pos = ComputeWordPositions(line, 45, 55, false);
    struct Case {
        int span;
        int start;
        int length;
        int barrier;
    };
    const Case cases[] = {
        {49, -4, 3, BreakNone},     {50, 0, 3, BreakNone},   {51, 4, 3, BreakSentence},
        {52, 9, 4, BreakPunctuation}, {53, 15, 2, BreakNone}, {54, 18, 3, BreakNone},
        // No word: the line's start on the left, its end on the right.
        {48, -line.midpoint, 0, 0}, {55, 50 - line.midpoint, 0, 0},
    };
    for (const Case &c : cases) {
        const TSortInfoRec r = pos[size_t(c.span)];
        EXPECT_EQ(r.start_position, c.start) << c.span;
        EXPECT_EQ(r.word_length, c.length) << c.span;
        EXPECT_EQ(r.barrier, c.barrier) << c.span;
    }
}

TEST(ConcWordPositions, NodeSpansTheWordsOfTheHitAndTheWordItBeginsIn)
{
    struct Case {
        QString text;
        int hit;
        int length;
        int nodeStart;
        int nodeLength;
        int next;
    };
    const Case cases[] = {
        {QStringLiteral("a big cat sat"), 2, 7, 0, 7, 8},   // "big cat"
        {QStringLiteral("a singing bird"), 6, 3, -4, 7, 4},  // "*ing" inside "singing"
    };
    for (const Case &c : cases) {
        const TConcordLineCut line = Cut(c.text, c.hit, c.length, 30);
        const TSpanPositions pos = ComputeWordPositions(line, 45, 55, false);
        EXPECT_EQ(pos[50].start_position, c.nodeStart) << c.text.toStdString();
        EXPECT_EQ(pos[50].word_length, c.nodeLength) << c.text.toStdString();
        EXPECT_EQ(pos[51].start_position, c.next) << c.text.toStdString();
    }
}

TEST(ConcWordPositions, StoredIntoTheFixedArrayAndTheTwoLists)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("w%1 ").arg(i, 2, 10, QChar('0'));
    text += QStringLiteral("cat");
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral(" v%1").arg(i, 2, 10, QChar('0'));
    const int hit = int(text.indexOf(u"cat"));
    const TConcordLineCut line = Cut(text, hit, 3, 120);
    const TSpanPositions pos = ComputeWordPositions(line, 40, 60, false);
    TConcordEntryRec d;
    StoreWordPositions(pos, 40, 60, d);
    EXPECT_EQ(d.fixed_sort_positions[5], pos[50]);
    EXPECT_EQ(d.fixed_sort_positions[0].start_position, -20);  // w07
    ASSERT_EQ(d.other_left_collocs.Count(), 5);
    EXPECT_EQ(d.other_left_collocs.GetSortInfo(0).start_position, -24);  // 44: w06
    EXPECT_EQ(d.other_left_collocs.GetSortInfo(4).start_position, -40);  // 40: w02
    ASSERT_EQ(d.other_right_collocs.Count(), 5);
    EXPECT_EQ(d.other_right_collocs.GetSortInfo(0).start_position, 24);  // 56: v05
    EXPECT_EQ(d.other_right_collocs.GetSortInfo(0).word_length, 3);
}

TextTagRec TagFileTag(TTag_OnOffUnique type, int32_t fore, int32_t back)
{
    TextTagRec t;
    t.FromSwapFile.tag_type = type;
    t.FromSwapFile.foreground_colour = fore;
    t.FromSwapFile.background_colour = back;
    return t;
}

// A line whose kinds are given per character by a pattern: '.' plain,
// 'a'..'z' tag-file tag 1.., 'M' a marker start (code 18) and '+' its
// continuation.
TConcordLineCut PatternLine(const QString &text, const char *pattern, int midpoint)
{
    TConcordLineCut line;
    line.wideText = text;
    line.midpoint = midpoint;
    line.kinds = KindsOf(text);
    for (int i = 0; pattern[i]; ++i) {
        const char c = pattern[i];
        if (c >= 'a' && c <= 'z')
            line.kinds[size_t(i)] = uint16_t(KIND_LEAVE_ALONE + (c - 'a' + 1));
        else if (c == 'M')
            line.kinds[size_t(i)] = uint16_t(KIND_MARKER + 18);
        else if (c == '+')
            line.kinds[size_t(i)] = KIND_MARKER;
    }
    return line;
}

TEST(ConcTagPositions, TagFileTagsTakeTheirColoursOnlyWithinTheTable)
{
    const QString text = QStringLiteral("<a>x <c>y ##z");
    const TConcordLineCut line = PatternLine(text, "aaa. ccc. M+.", 4);
    const std::vector<TextTagRec> table = {TagFileTag(unique_tag, 0x0000FF, 0xFFFFFF),
                                           TagFileTag(on_tag, 0x00FF00, 0x000000)};
    TTagColours defaults;
    defaults.foreground = 0x112233;
    defaults.background = 0xEEEEEE;
    TTagPositionsList tags;
    bool tagFile = false;
    CollectTagPositions(line, table, defaults, tags, tagFile);
    struct Want {
        int position;
        int length;
        int number;
        int32_t fore;
        int32_t back;
    };
    const Want want[] = {
        {0, 3, 1, 0x0000FF, 0xFFFFFF},
        {5, 3, 3, 0x112233, 0xEEEEEE},  // tag 3: beyond the table of two
        {10, 2, 0x800 + 18, 0x112233, 0xEEEEEE},
    };
    ASSERT_EQ(tags.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TTagPositionRec r = tags.GetTagPosition(i);
        EXPECT_EQ(r.tag_position, want[i].position) << i;
        EXPECT_EQ(r.used_length, want[i].length) << i;
        EXPECT_EQ(r.tag_number, want[i].number) << i;
        EXPECT_EQ(r.tag_colours[0], want[i].fore) << i;
        EXPECT_EQ(r.tag_colours[1], want[i].back) << i;
    }
    EXPECT_TRUE(tagFile);
}

TEST(ConcTagPositions, ColoursThatLookAlikeAreMadeToDiffer)
{
    const TConcordLineCut line = PatternLine(QStringLiteral("<a>x"), "aaa.", 3);
    TTagPositionsList tags;
    bool tagFile = false;
    CollectTagPositions(line, {TagFileTag(unique_tag, 0xFFFFFF, 0xFFFFFF)}, TTagColours(), tags, tagFile);
    ASSERT_EQ(tags.Count(), 1);
    EXPECT_NE(tags.GetTagPosition(0).tag_colours[0], tags.GetTagPosition(0).tag_colours[1]);
}

TEST(ConcTagContext, SectionStartThenTagsLeftOfTheMidpointThenNothing)
{
    //                          0123456789012345678901
    const QString text = QStringLiteral("<u1><on><u2> cat <u3>");
    const TConcordLineCut line = PatternLine(text, "aaaabbbbaaaa.....aaaa", 13);
    const std::vector<TextTagRec> table = {TagFileTag(unique_tag, 1, 2), TagFileTag(on_tag, 1, 2)};
    TTagPositionsList tags;
    bool tagFile = false;
    CollectTagPositions(line, table, TTagColours(), tags, tagFile);
    ASSERT_EQ(tags.Count(), 4);

    // No section starts: the nearest unique tag and the on-tag to its left.
    TTagContext c = ComputeTagContext(nullptr, 500, tags, line, table, tagFile, 1252);
    EXPECT_EQ(c.text, QStringLiteral("<u2><on>"));
    EXPECT_EQ(c.distance, 13 - 8);
    EXPECT_EQ(c.ptrpos, 4);

    // A section start at or before the hit's byte wins; later ones do not count.
    TSectionStartsList sections;
    sections.Add(QStringLiteral("<sec1>"), 100);
    sections.Add(QStringLiteral("<sec2>"), 400);
    sections.Add(QStringLiteral("<sec3>"), 900);
    c = ComputeTagContext(&sections, 500, tags, line, table, tagFile, 1252);
    EXPECT_EQ(c.text, QStringLiteral("<sec2>"));
    EXPECT_EQ(c.distance, 100);
    c = ComputeTagContext(&sections, 50, tags, line, table, tagFile, 1252);
    EXPECT_EQ(c.text, QStringLiteral("<u2><on>"));

    // No tag-file tags and no section start: empty, distance 0.
    c = ComputeTagContext(&sections, 50, tags, line, table, false, 1252);
    EXPECT_TRUE(c.text.isEmpty());
    EXPECT_EQ(c.distance, 0);
    EXPECT_EQ(c.ptrpos, 0);
}

TEST(ConcHitBytes, WhereTheHitsBytesStartInEachEncoding)
{
    // "é" and "€" before the hits: 2 and 3 bytes in UTF-8, one unit in UTF-16.
    const QString text = QStringLiteral("caf\u00e9 \u20ac cat \U0001F600 cat");
    const int first = int(text.indexOf(u"cat"));
    const int second = int(text.lastIndexOf(u"cat"));
    struct Case {
        TBufferSource source;
        int64_t start;
        int64_t firstByte;
        int64_t secondByte;
    };
    const Case cases[] = {
        {TBufferSource::SingleByte, 0, first, second},
        {TBufferSource::Utf16, 2, 2 + 2 * first, 2 + 2 * second},
        {TBufferSource::Utf8, 3, 3 + 10, 3 + 10 + 4 + 4 + 1},
    };
    for (const Case &c : cases) {
        THitBytePositions bytes(&text, c.source, c.start);
        EXPECT_EQ(bytes.ByteOf(first), c.firstByte) << int(c.source);
        EXPECT_EQ(bytes.ByteOf(second), c.secondByte) << int(c.source);
        // Going back starts the count again.
        EXPECT_EQ(bytes.ByteOf(first), c.firstByte) << int(c.source);
    }
    EXPECT_EQ(text.toUtf8().indexOf("cat"), 10);
}

TEST(ConcHitBytes, Utf8BytesOfEveryRangeAgreeWithTheEncoder)
{
    // Runs longer than eight units of each width, with pairs and lone
    // surrogates on and across every boundary of eight. The encoder writes a
    // lone surrogate as "?", so the range's lone ones become U+FFFD first.
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const auto encoded = [](QString piece) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
                ++i;
            else if (piece[i].isSurrogate())
                piece[i] = QChar(0xFFFD);
        }
        return piece.toUtf8().size();
    };
    const QString texts[] = {
        QStringLiteral("plain ascii text, long enough for blocks"),
        QStringLiteral("caf\u00e9 na\u00efve \u00fc\u00f6\u00e4\u00df\u00e9\u00e8 ") +
            QStringLiteral("\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac end"),
        QStringLiteral("1234567\U0001F600abcdefg\U0001F600\U0001F600\u4e2d\u6587 x"),
        QStringLiteral("abcdefg") + high + QStringLiteral("abcdefgh") + low + QStringLiteral("abcdefgh") + low + high,
    };
    for (const QString &text : texts) {
        for (qsizetype from = 0; from <= text.size(); ++from) {
            for (qsizetype to = from; to <= text.size(); ++to) {
                // A pair that the range's end splits is counted whole.
                const bool splitPair = to > from && to < text.size() && text[to - 1].isHighSurrogate() &&
                                       text[to].isLowSurrogate();
                const qsizetype end = splitPair ? to + 1 : to;
                // A range that starts on the low unit of a pair has had the
                // pair counted at its high unit.
                const bool startsInPair = from > 0 && from < end && text[from].isLowSurrogate() &&
                                          text[from - 1].isHighSurrogate();
                const qsizetype start = startsInPair ? from + 1 : from;
                EXPECT_EQ(Utf8BytesOf(text, from, to), encoded(text.mid(start, end - start)))
                    << text.toStdString() << " " << from << ".." << to;
            }
        }
        // Counted unit by unit, as a walk over every place does, the text
        // adds up to its bytes however its pairs are split.
        int64_t stepped = 0;
        for (qsizetype at = 0; at < text.size(); ++at)
            stepped += Utf8BytesOf(text, at, at + 1);
        EXPECT_EQ(stepped, encoded(text)) << text.toStdString();
    }
}

}  // namespace

// A text far longer than the counters of the eight-unit steps hold before
// they are added up: ASCII almost throughout, so each step counts the most it
// can (two for each unit).
TEST(ConcHitBytes, Utf8BytesOfAVeryLongTextAgreesWithTheEncoder)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QString(997, u'a') + QStringLiteral("\u00e9\u20ac\u4e2d");
    EXPECT_EQ(Utf8BytesOf(text, 0, text.size()), text.toUtf8().size());
    EXPECT_EQ(Utf8BytesOf(text, 5, text.size() - 3), text.mid(5, text.size() - 8).toUtf8().size());
}

// Both widths of the counting steps agree with the encoder: every range of
// a text whose ASCII runs, two- and three-byte runs, pairs and lone
// surrogates fall on and across every boundary of sixteen, and a long text
// of two-byte characters throughout, so that every step counts the most its
// counters hold.
TEST(ConcHitBytes, Utf8BytesOfWideAndNarrowStepsAgreeWithTheEncoder)
{
    const QString high(QChar(0xD83D)), low(QChar(0xDE00));
    const QString mixed = QString(21, u'a') + QString(17, QChar(0x00e9)) + QString(19, u'b') +
                          QString(18, QChar(0x4e2d)) + QStringLiteral("\U0001F600") + QString(15, u'c') + high +
                          QString(16, u'd') + low + QString(33, QChar(0x20ac));
    QString wideLong;
    for (int i = 0; i < 3000; ++i)
        wideLong += QString(97, QChar(0x00e9)) + QString(3, u'x');
    for (const bool wide : {true, false}) {
        const bool before = SetUtf8BytesOfWideSteps(wide);
        for (qsizetype from = 0; from <= mixed.size(); ++from) {
            for (qsizetype to = from; to <= mixed.size(); ++to) {
                QString piece = mixed.mid(from, to - from);
                // The range's end never splits the one pair, and a range
                // that starts on its low unit had it counted before.
                const bool startsInPair = from > 0 && from < to && mixed[from].isLowSurrogate() &&
                                          mixed[from - 1].isHighSurrogate();
                if (startsInPair)
                    piece.remove(0, 1);
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    if (piece[i].isHighSurrogate() && i + 1 < piece.size() && piece[i + 1].isLowSurrogate())
                        ++i;
                    else if (piece[i].isSurrogate())
                        piece[i] = QChar(0xFFFD);
                }
                const bool splitPair = to > from && to < mixed.size() && mixed[to - 1].isHighSurrogate() &&
                                       mixed[to].isLowSurrogate();
                if (splitPair)
                    continue;
                ASSERT_EQ(Utf8BytesOf(mixed, from, to), piece.toUtf8().size())
                    << from << ".." << to << " wide " << wide;
            }
        }
        EXPECT_EQ(Utf8BytesOf(wideLong, 0, wideLong.size()), wideLong.toUtf8().size()) << wide;
        EXPECT_EQ(Utf8BytesOf(wideLong, 7, wideLong.size() - 5), wideLong.mid(7, wideLong.size() - 12).toUtf8().size())
            << wide;
        SetUtf8BytesOfWideSteps(before);
    }
}

// The bytes of places far apart in a long text, its pairs lying on every
// side of each mark, agree with the encoder whether the text was marked
// first or not, in increasing order, going back and jumping over marks.
TEST(ConcHitBytes, MarkedTextGivesTheBytesOfEveryPlaceAsTheEncoder)
{
    // After the four units in front the first mark's place (4096) falls on
    // the second unit of a pair.
    QString text = QStringLiteral("wxyz");
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("ab\u00e9\U0001F600c\u20ac ");  // 8 units, 15 bytes
    ASSERT_TRUE(text[4096].isLowSurrogate());
    text += QStringLiteral("tail");
    std::vector<int32_t> places;
    for (int32_t i = 0; i < int32_t(text.size()); i += 97)
        if (!text[i].isLowSurrogate())
            places.push_back(i);
    for (int32_t mark = 4090; mark < 4100; ++mark)
        if (!text[mark].isLowSurrogate())
            places.push_back(mark);
    std::sort(places.begin(), places.end());
    const auto expected = [&](int32_t i) { return int64_t(7) + text.left(i).toUtf8().size(); };

    THitBytePositions plain(&text, TBufferSource::Utf8, 7);
    THitBytePositions marked(&text, TBufferSource::Utf8, 7);
    EXPECT_EQ(marked.MarkUtf8Bytes(), text.toUtf8().size());
    for (const int32_t i : places) {
        ASSERT_EQ(plain.ByteOf(i), expected(i)) << i;
        ASSERT_EQ(marked.ByteOf(i), expected(i)) << i;
    }
    // A hit never starts on the second unit of a pair: places before it.
    for (const int32_t i : {int32_t(text.size()), 20001, 5, 8191, 8193, 0, 4097, 4095, 23999}) {
        ASSERT_FALSE(text[std::min<qsizetype>(i, text.size() - 1)].isLowSurrogate()) << i;
        EXPECT_EQ(marked.ByteOf(i), expected(i)) << i;
    }
}

// Tags marked or blanked in a long UTF-16 text decoded from UTF-8, their
// brackets and letters of one to four bytes: with the places the step noted,
// every place's byte is the one the text's own bytes give, counted on the
// rewritten units alone, with marks made on them or with the decoding's
// marks of the bytes as they were.
TEST(ConcHitBytes, RewrittenTagsCountAsTheBytesTheFileHolds)
{
    struct Case {
        const char *name;
        char16_t opening;
        char16_t closing;
        bool blank;
    };
    const Case cases[] = {
        {"marked, ASCII brackets", u'<', u'>', false},
        {"marked, two-byte brackets", u'\u00AB', u'\u00BB', false},
        {"marked, three-byte brackets", u'\u3010', u'\u3011', false},
        {"blanked, ASCII brackets", u'<', u'>', true},
        {"blanked, two-byte brackets", u'\u00AB', u'\u00BB', true},
    };
    for (const Case &c : cases) {
        const QString open(QChar(c.opening)), close(QChar(c.closing));
        QString original = QStringLiteral("\u00e9");
        for (int i = 0; i < 900; ++i)
            original += open + QStringLiteral("t\u00eate \U0001F600") + close + QStringLiteral(" caf\u00e9 ") +
                        open + close + QStringLiteral("w\u20ac ") + open + QStringLiteral("x") + close;
        QString text = original;
        std::vector<uint16_t> kinds(size_t(text.size()) + 2, 0);
        std::vector<TUtf8Rewrite> rewrites;
        if (c.blank)
            BlankUnwantedTags(c.opening, c.closing, text.data(), kinds.data(), int32_t(text.size()), true, 100,
                              &rewrites);
        else
            MarkUnwantedTags(c.opening, c.closing, text.data(), kinds.data(), int32_t(text.size()), true, 100,
                             &rewrites);
        ASSERT_NE(text, original) << c.name;
        const QByteArray bytes = original.toUtf8();
        std::vector<char16_t> decoded(size_t(bytes.size()) + 1);
        std::vector<TUtf8Mark> decodingMarks;
        ASSERT_EQ(DecodeUtf8(bytes, decoded.data(), &decodingMarks).units, original.size()) << c.name;

        THitBytePositions counted(&text, TBufferSource::Utf8, 3);
        counted.UseUtf8Rewrites(rewrites);
        THitBytePositions marked(&text, TBufferSource::Utf8, 3);
        marked.UseUtf8Rewrites(rewrites);
        EXPECT_EQ(marked.MarkUtf8Bytes(), bytes.size()) << c.name;
        THitBytePositions fromDecoding(&text, TBufferSource::Utf8, 3);
        fromDecoding.UseUtf8Rewrites(rewrites);
        fromDecoding.UseUtf8Marks(decodingMarks);
        for (int32_t i = 0; i <= int32_t(text.size()); i += 5 + (i % 7)) {
            // Never between the two units of a pair of the text as read.
            if (i < original.size() && original[i].isLowSurrogate())
                continue;
            const int64_t want = 3 + original.left(i).toUtf8().size();
            ASSERT_EQ(counted.ByteOf(i), want) << c.name << " at " << i;
            ASSERT_EQ(marked.ByteOf(i), want) << c.name << " at " << i;
            ASSERT_EQ(fromDecoding.ByteOf(i), want) << c.name << " at " << i;
        }
        // Back to a place before the cursor and on again.
        for (const int32_t i : {int32_t(text.size()) / 2, 5, int32_t(text.size()) - 3}) {
            const int64_t want = 3 + original.left(i).toUtf8().size();
            EXPECT_EQ(counted.ByteOf(i), want) << c.name << " at " << i;
            EXPECT_EQ(fromDecoding.ByteOf(i), want) << c.name << " at " << i;
        }
    }
}
