#include "outside/text_stripping.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(StrippedDoubleSpaces, RunsOfBlanksBecomeOne)
{
    const QList<std::pair<QString, QString>> cases = {
        {u""_qs, u""_qs},
        {u"a b"_qs, u"a b"_qs},
        {u"a    b  c"_qs, u"a b c"_qs},
        {u"  lead and trail  "_qs, u" lead and trail "_qs},
        // Only U+0020 counts: tabs and no-break spaces stay.
        {u"a\t\tb\u00a0\u00a0c \t d"_qs, u"a\t\tb\u00a0\u00a0c \t d"_qs},
        {u"line \r\n  next"_qs, u"line \r\n next"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(StrippedDoubleSpaces(in), out) << in.toStdString();
}

TEST(StrippedMultipleLineEnds, LongRunsKeepTheirFirstLineEnds)
{
    struct Case {
        QString in;
        int max;
        QString out;
    };
    const QList<Case> cases = {
        {u"a\r\n\r\n\r\n\r\nb"_qs, 2, u"a\r\n\r\nb"_qs},
        {u"a\r\n\r\nb"_qs, 2, u"a\r\n\r\nb"_qs},
        {u"a\r\nb"_qs, 2, u"a\r\nb"_qs},
        {u"a\n\n\n\nb"_qs, 2, u"a\n\nb"_qs},
        {u"a\r\r\rb"_qs, 2, u"a\r\rb"_qs},
        // CR LF is one line end, LF CR two.
        {u"a\r\n\n\r\nb"_qs, 2, u"a\r\n\nb"_qs},
        {u"a\n\r\n\rb"_qs, 2, u"a\n\r\nb"_qs},
        {u"\r\n\r\n\r\nstart"_qs, 2, u"\r\n\r\nstart"_qs},
        {u"end\r\n\r\n\r\n"_qs, 2, u"end\r\n\r\n"_qs},
        // A blank between line ends breaks the run.
        {u"a\r\n\r\n \r\n\r\nb"_qs, 2, u"a\r\n\r\n \r\n\r\nb"_qs},
        {u"a\r\n\r\n\r\nb"_qs, 1, u"a\r\nb"_qs},
        {u"a\r\n\r\nb"_qs, 0, u"ab"_qs},
        {u"a\r\nb"_qs, -3, u"ab"_qs},
        {u""_qs, 2, u""_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrippedMultipleLineEnds(c.in, c.max), c.out) << c.in.toStdString() << " max " << c.max;
}

TEST(TextLines, SplitAtEachKindOfLineEnd)
{
    const QList<std::pair<QString, QStringList>> cases = {
        {u""_qs, {}},
        {u"one"_qs, {u"one"_qs}},
        {u"one\r\ntwo\nthree\rfour"_qs, {u"one"_qs, u"two"_qs, u"three"_qs, u"four"_qs}},
        // A final line end starts no line; line ends in a row leave empty ones.
        {u"one\r\n"_qs, {u"one"_qs}},
        {u"\n\r\n\r"_qs, {u""_qs, u""_qs, u""_qs}},
        // LF CR is two line ends.
        {u"a\n\rb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        // A lone surrogate is a character like any other.
        {u"[a]\nk="_qs + QChar(0xD800) + u"\nx=1"_qs, {u"[a]"_qs, u"k="_qs + QChar(0xD800), u"x=1"_qs}},
    };
    for (const auto &[in, out] : cases) {
        QStringList lines;
        for (const QStringView line : TextLines(in))
            lines.append(line.toString());
        EXPECT_EQ(lines, out) << in.toStdString();
    }
}

// Line ends at every place of a longer text, a CR LF split over the blocks
// the split looks at together among them, against the text split by a
// regular expression.
TEST(TextLines, LineEndsAnywhereInALongTextAreFound)
{
    const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString &breaks : {u"\r\n"_qs, u"\n"_qs, u"\r"_qs, u"\n\r"_qs, u"\r\n\r\n"_qs}) {
        for (qsizetype at = 0; at <= 40; ++at) {
            QString text = QString(40, u'\u0416');
            text.insert(at, breaks);
            text.insert(qMin<qsizetype>(text.size(), at + 17), u"\n"_qs);
            QStringList expected = text.split(lineEnd);
            if (!expected.isEmpty() && expected.last().isEmpty())
                expected.removeLast();
            QStringList lines;
            for (const QStringView line : TextLines(text))
                lines.append(line.toString());
            EXPECT_EQ(lines, expected) << "break " << breaks.size() << " units at " << at;
        }
    }
}

// Lone CRs and LFs anywhere in a longer text, against a regular expression.
TEST(TextLines, OnlyCRLFLineEndsAreCRLFWhereverTheOthersStand)
{
    const QRegularExpression lone(QStringLiteral("\\r(?!\\n)|(?<!\\r)\\n"));
    for (const QString &breaks : {u"\r\n"_qs, u"\n"_qs, u"\r"_qs, u"\n\r"_qs, u"\r\r\n"_qs, u"\r\n\n"_qs}) {
        for (qsizetype at = 0; at <= 24; ++at) {
            QString text = QString(24, u'x') + u"\r\n"_qs;
            text.insert(at, breaks);
            EXPECT_EQ(LineEndsAreCRLF(text), !lone.match(text).hasMatch()) << breaks.size() << " at " << at;
            EXPECT_EQ(NextLineBreak(text, 0), qMin(at, qsizetype(24))) << at;
        }
    }
    EXPECT_TRUE(LineEndsAreCRLF(u""));
    EXPECT_FALSE(LineEndsAreCRLF(u"a\r"));
}
