// Cutting lines into chunks of one writing direction: left-to-right,
// Hebrew, Arabic and mixed lines, numbers, separators, tags, joiners, the
// hit and its padding, colours of marked ranges, and the reversal of runs of
// odd-direction chunks.
#include "shell/string_parsing_rtl_ltr.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Each chunk's text; a chunk whose direction is odd starts with "~".
QStringList Chunks(const TWordChunkList &list)
{
    // Flattens a list to strings so that text and direction can be compared in one step, and a
    // failure prints both.
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        const TWordChunk &c = list.Items(i)->data;
        out << (c.odd_direction ? QStringLiteral("~") : QString()) + c.w;
    }
    return out;
}

// Cuts with a midpoint and hit length of 0, no fonts, no metrics and no padding, leaving direction
// as the one thing that varies.
QStringList Cut(const QString &text, Qt::LayoutDirection base)
{
    TWordChunkList list(TExtraFontRec{}, false, QLatin1Char('_'));
    list.LoadFrom(text, 0, 0, nullptr, nullptr, 0, base, false);
    return Chunks(list);
}

// The letters stand in reading order, first letter first, which is how QString stores them
// whatever way they are drawn.
const QString Shalom = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");  // Hebrew
const QString Olam = QStringLiteral("\u05E2\u05D5\u05DC\u05DD");
const QString Kitab = QStringLiteral("\u0643\u062A\u0627\u0628");  // Arabic
const QString Ba = QStringLiteral("\u0628");

TEST(WordChunkList, CutsLinesByDirection)
{
    struct Case {
        const char *name;
        QString text;
        Qt::LayoutDirection base;
        QStringList expected;
    };
    // Blanks appear in both forms below because a blank is a chunk with a direction of its own.
    const QString sp = QStringLiteral(" ");
    const QString oddSp = QStringLiteral("~ ");
    // Odd means against the line's base direction, so Hebrew is plain in a right-to-left line and
    // marked in a left-to-right one. A blank takes the direction of the chunk before it: in the
    // line with 1,234 the blank after the Hebrew word is plain, and the one after the number is
    // odd. A comma or point between digits does not cut the number.
    const std::vector<Case> cases = {
        {"plain left to right", QStringLiteral("the cat sat"), Qt::LeftToRight,
         {QStringLiteral("the"), sp, QStringLiteral("cat"), sp, QStringLiteral("sat")}},
        {"leading blanks skipped", QStringLiteral("  the"), Qt::LeftToRight, {QStringLiteral("the")}},
        {"a comma before a blank stands alone", QStringLiteral("abc, def."), Qt::LeftToRight,
         {QStringLiteral("abc"), QStringLiteral(","), sp, QStringLiteral("def"), QStringLiteral(".")}},
        {"number inside a left-to-right line", QStringLiteral("pay 1,234.50 now"), Qt::LeftToRight,
         {QStringLiteral("pay"), sp, QStringLiteral("1,234.50"), sp, QStringLiteral("now")}},
        {"Hebrew", Shalom + sp + Olam, Qt::RightToLeft, {Shalom, sp, Olam}},
        {"Arabic", Kitab + sp + Kitab, Qt::RightToLeft, {Kitab, sp, Kitab}},
        {"number inside a right-to-left line", Shalom + QStringLiteral(" 1,234 ") + Olam, Qt::RightToLeft,
         {Shalom, sp, QStringLiteral("~1,234"), oddSp, Olam}},
        {"comma before a blank in a right-to-left line", Shalom + QStringLiteral(", ") + Olam, Qt::RightToLeft,
         {Shalom, QStringLiteral(","), sp, Olam}},
        {"comma closing a number before a blank", Shalom + QStringLiteral(" 12, ") + Olam, Qt::RightToLeft,
         {Shalom, sp, QStringLiteral("~12"), QStringLiteral("~,"), oddSp, Olam}},
        {"Hebrew inside a left-to-right line", QStringLiteral("abc ") + Shalom + sp + Olam + QStringLiteral(" def"),
         Qt::LeftToRight,
         {QStringLiteral("abc"), sp, QStringLiteral("~") + Shalom, oddSp, QStringLiteral("~") + Olam, oddSp,
          QStringLiteral("def")}},
        {"English inside a right-to-left line", Shalom + QStringLiteral(" big cat ") + Olam, Qt::RightToLeft,
         {Shalom, sp, QStringLiteral("~big"), oddSp, QStringLiteral("~cat"), oddSp, Olam}},
        {"zero-width joiner passed over", Ba + QStringLiteral("\u200D") + Ba + sp + Kitab, Qt::RightToLeft,
         {Ba + QStringLiteral("\u200D") + Ba, sp, Kitab}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cut(c.text, c.base), c.expected) << c.name;
}

// A midpoint and a hit length of 1 are given, with concordance mode and padding on, so nothing but
// the missing text can be the reason for -1 and an empty list.
TEST(WordChunkList, EmptyAndBlankLinesGiveNoChunks)
{
    for (const QString &text : {QString(), QStringLiteral("   "), QStringLiteral("\t \t")}) {
        TWordChunkList list(TExtraFontRec{}, true, QLatin1Char('_'));
        EXPECT_EQ(list.LoadFrom(text, 1, 1, nullptr, nullptr, 0, Qt::LeftToRight, true), -1);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_FALSE(list.has_odd_directions);
    }
}

TEST(WordChunkList, PurelyLeftToRightLineHasNoOddChunks)
{
    TWordChunkList list(TExtraFontRec{}, false, QLatin1Char(' '));
    // Commas, brackets, tags, a decimal number and a hyphen are all characters without a strong
    // direction of their own, or next to one; none may turn a chunk odd here.
    list.LoadFrom(QStringLiteral("one, two (three) <b>four</b> 5.5 x-y"), 0, 0, nullptr, nullptr, 0,
                  Qt::LeftToRight, false);
    // Without this the loop below would pass on an empty list.
    ASSERT_GT(list.Count(), 5);
    EXPECT_FALSE(list.has_odd_directions);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.Items(i)->data.odd_direction) << i;
    QList<int> line;
    for (int i = 0; i < list.Count(); ++i)
        line << i;
    const QList<int> before = line;
    // Works on the list in place, so a copy is kept for the comparison.
    list.ReverseOddRuns(line);
    EXPECT_EQ(line, before);
}

TEST(WordChunkList, SlashStaysWithTheTagStart)
{
    // Both bases are tried because the Hebrew word is odd in one of them and not in the other,
    // which puts the tag next to either kind of chunk.
    for (Qt::LayoutDirection base : {Qt::LeftToRight, Qt::RightToLeft}) {
        const QStringList chunks = Cut(Shalom + QStringLiteral("</b> ") + Olam, base);
        // Needed because the checks in the loop would also pass if the tag were lost altogether.
        bool tagStart = false;
        for (const QString &c : chunks) {
            EXPECT_NE(c, QStringLiteral("<"));
            EXPECT_NE(c, QStringLiteral("~<"));
            EXPECT_FALSE(c.startsWith(QLatin1Char('/')) || c.startsWith(QStringLiteral("~/"))) << c.toStdString();
            tagStart = tagStart || c.contains(QStringLiteral("</"));
        }
        EXPECT_TRUE(tagStart) << chunks.join(QLatin1Char('|')).toStdString();
    }
}

// The midpoint is a position counted from 1 and the hit is a length in characters. In "the cat sat
// on", 5 is the "c": a length of 3 covers "cat", and a length of 7 runs from 5 to 11 and covers
// "cat sat".
TEST(WordChunkList, HitChunkAndPadding)
{
    struct Case {
        const char *name;
        int midpoint;
        int hit;
        bool pad;
        int expectedIndex;
        QStringList expected;
    };
    // "the cat sat on": chunks 0 "the", 2 "cat", 4 "sat", 6 "on".
    const std::vector<Case> cases = {
        {"hit inside one chunk", 5, 3, true, 2,
         {QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("_cat_"), QStringLiteral(" "),
          QStringLiteral("sat"), QStringLiteral(" "), QStringLiteral("on")}},
        {"hit over two chunks", 5, 7, true, 2,
         {QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("_cat"), QStringLiteral(" "),
          QStringLiteral("sat_"), QStringLiteral(" "), QStringLiteral("on")}},
        {"no padding", 9, 3, false, 4,
         {QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("cat"), QStringLiteral(" "),
          QStringLiteral("sat"), QStringLiteral(" "), QStringLiteral("on")}},
        {"hit past the text: the last chunk", 500, 3, true, 6,
         {QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("cat"), QStringLiteral(" "),
          QStringLiteral("sat"), QStringLiteral(" "), QStringLiteral("on")}},
        {"no hit given", 0, 0, true, -1,
         {QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("cat"), QStringLiteral(" "),
          QStringLiteral("sat"), QStringLiteral(" "), QStringLiteral("on")}},
    };
    for (const Case &c : cases) {
        TWordChunkList list(TExtraFontRec{}, true, QLatin1Char('_'));
        // The result is the index of the chunk where the hit starts, even when it spans several.
        // Padding goes before the first chunk of the hit and after the last, so "cat sat" becomes
        // "_cat" and "sat_". A midpoint past the text gives the last chunk, 6, without padding,
        // and no hit gives -1.
        EXPECT_EQ(list.LoadFrom(QStringLiteral("the cat sat on"), c.midpoint, c.hit, nullptr, nullptr, 0,
                                Qt::LeftToRight, c.pad),
                  c.expectedIndex)
            << c.name;
        EXPECT_EQ(Chunks(list), c.expected) << c.name;
    }
    // Outside concordance mode nothing is padded.
    TWordChunkList plain(TExtraFontRec{}, false, QLatin1Char('_'));
    // The same hit and pad request as in the table; only the constructor's second argument
    // differs.
    plain.LoadFrom(QStringLiteral("the cat"), 5, 3, nullptr, nullptr, 0, Qt::LeftToRight, true);
    EXPECT_EQ(Chunks(plain), (QStringList{QStringLiteral("the"), QStringLiteral(" "), QStringLiteral("cat")}));
}

TEST(WordChunkList, ColoursOfMarkedRangesAndWidths)
{
    TExtraFontRec base;
    base.text_colour = 0x000001;
    TExtraFontRec marked;
    // Start and finish count from 1 and both ends are included, so 5 to 7 is three characters.
    marked.start = 5;
    marked.finish = 7;  // "cat"
    marked.text_colour = 0x0000FF;
    TExtraFontList fonts;
    fonts.Add(marked);
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics fm(font);

    // Without the replace byte, the range's record is a marking on top.
    TWordChunkList marking(base, true, QLatin1Char(' '));
    marking.LoadFrom(QStringLiteral("the cat sat"), 5, 3, &fonts, &fm, 0, Qt::LeftToRight, false);
    ASSERT_EQ(marking.Count(), 5);
    // The order matters: the base record comes first and the marking after it. A chunk outside the
    // range, such as "the", has the base alone.
    EXPECT_EQ(marking.Items(2)->data.colourAndFont.size(), 2);
    EXPECT_EQ(marking.Items(2)->data.colourAndFont[0], base);
    EXPECT_EQ(marking.Items(2)->data.colourAndFont[1], marked);
    EXPECT_EQ(marking.Items(0)->data.colourAndFont.size(), 1);
    // Marked on top is not the same as coloured, so no chunk is recorded here.
    EXPECT_EQ(marking.last_coloured, -1);
    // Widths come from the metrics passed to LoadFrom and are measured per chunk, blanks included.
    EXPECT_EQ(marking.Items(2)->data.pixel_width, fm.horizontalAdvance(QStringLiteral("cat")));
    EXPECT_EQ(marking.Items(1)->data.pixel_width, fm.horizontalAdvance(QLatin1Char(' ')));

    // With it, the range's record replaces the base and the chunk counts as
    // coloured.
    base.replace = 1;
    TWordChunkList replacing(base, true, QLatin1Char(' '));
    replacing.LoadFrom(QStringLiteral("the cat sat"), 5, 3, &fonts, &fm, 0, Qt::LeftToRight, false);
    ASSERT_EQ(replacing.Count(), 5);
    EXPECT_EQ(replacing.Items(2)->data.colourAndFont.size(), 1);
    EXPECT_EQ(replacing.Items(2)->data.colourAndFont[0].text_colour, TColor(0x0000FF));
    // With a single coloured chunk the first and last index are the same.
    EXPECT_EQ(replacing.first_coloured, 2);
    EXPECT_EQ(replacing.last_coloured, 2);
}

TEST(WordChunkList, ReverseOddRunsReversesOnlyRunsOfTwoOrMore)
{
    // Chunks: 0 "abc", 1 " ", 2 ~Shalom, 3 ~" ", 4 ~Olam, 5 ~" ", 6 "def".
    TWordChunkList list(TExtraFontRec{}, false, QLatin1Char(' '));
    list.LoadFrom(QStringLiteral("abc ") + Shalom + QStringLiteral(" ") + Olam + QStringLiteral(" def"), 0, 0,
                  nullptr, nullptr, 0, Qt::LeftToRight, false);
    // The cases below use these chunk numbers, so a different cut would make them meaningless.
    ASSERT_EQ(list.Count(), 7);
    EXPECT_TRUE(list.has_odd_directions);
    struct Case {
        QList<int> line;
        QList<int> expected;
    };
    // A line holds chunk indexes, and a run is made of neighbours in the line, not in the text. In
    // the first case places 2 to 5 hold 2, 3, 4, 5 and end up as 5, 4, 3, 2. In {2, 0, 4, 6} the
    // odd chunks 2 and 4 are kept apart by 0, so neither moves. In {4, 5, 0, 2, 3} the 0 parts two
    // runs, and each is reversed by itself.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 5, 4, 3, 2, 6}},
        {{2, 3}, {3, 2}},
        {{0, 2, 6}, {0, 2, 6}},   // a run of one stays
        {{2, 0, 4, 6}, {2, 0, 4, 6}},
        {{4, 5, 0, 2, 3}, {5, 4, 0, 3, 2}},
        {{}, {}},
        {{99, 2, 3}, {99, 3, 2}},  // an index that is no chunk is not odd
    };
    for (const Case &c : cases) {
        QList<int> line = c.line;
        list.ReverseOddRuns(line);
        EXPECT_EQ(line, c.expected);
    }
}

TEST(WordChunkList, HostileTextIsCutSafely)
{
    // Two halves of surrogate pairs without their partners: a high one followed by "a" and a low
    // one after a blank.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("a ") + QString(QChar(0xDFFF)) + Shalom;
    const QString control = QStringLiteral("a\x01\x02\tb\r\nc");
    // 100,000 characters in 20,000 words, to show that a long line is cut to its end.
    const QString longLine = QStringLiteral("word ").repeated(20000);
    for (const QString &text : {lone, control, longLine, QStringLiteral("<<<>>>///"), QStringLiteral("1,,,2..3")}) {
        for (Qt::LayoutDirection base : {Qt::LeftToRight, Qt::RightToLeft}) {
            TWordChunkList list(TExtraFontRec{}, true, QLatin1Char('_'));
            // The hit length runs far past the end of each text, so finding the hit's last chunk
            // must stop at the last one there is.
            const int hit = list.LoadFrom(text, 3, 1000000, nullptr, nullptr, 0x7777, base, true);
            // Holds for a valid index and for -1 alike, even with an empty list.
            EXPECT_LT(hit, list.Count());
            int characters = 0;
            for (int i = 0; i < list.Count(); ++i)
                characters += int(list.Items(i)->data.w.size());
            // Cutting may drop characters, such as leading blanks, but must not add or repeat
            // them. The 2 allows for one padding character on each side of the hit.
            EXPECT_LE(characters, text.size() + 2);
        }
    }
}

}  // namespace
