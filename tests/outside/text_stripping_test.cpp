#include "outside/text_stripping.h"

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
