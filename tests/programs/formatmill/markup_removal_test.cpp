#include "programs/formatmill/markup_removal.h"

#include "outside/text_conversion_routines.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The words of the text a standard-library HTML parser keeps: its data,
// outside comments and outside script and style elements.
QStringList wordsAnHtmlParserKeeps(const QString &html)
{
    static const char script[] = R"(
import re, sys
from html.parser import HTMLParser
class Kept(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.parts, self.hidden = [], 0
    def handle_starttag(self, tag, attrs):
        if tag in ('script', 'style'):
            self.hidden += 1
    def handle_endtag(self, tag):
        if tag in ('script', 'style') and self.hidden:
            self.hidden -= 1
    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)
kept = Kept()
kept.feed(sys.stdin.buffer.read().decode('utf-8'))
kept.close()
sys.stdout.buffer.write('\n'.join(re.findall(r'\w+', ''.join(kept.parts))).encode('utf-8'))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    EXPECT_TRUE(python.waitForStarted());
    python.write(html.toUtf8());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList wordsOf(const QString &text)
{
    QStringList words;
    const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

}  // namespace

TEST(MarkupRemoval, KeepsTheWordsAnHtmlParserKeeps)
{
    const char *const fragments[] = {
        "<p>before</p><!-- a comment with <b>tags inside</b> --><p>after</p>",
        "<script>var x = 1 < 2 && 3 > 2; document.write(\"hi\")</script>kept",
        "<SCRIPT type=\"text/javascript\">if (a<b) { c(); }</Script >end",
        "<style>body { font-family: serif; }</style><div>text</div>",
        "a < b and c<d>e",
        "x <3 y <= z",
        "<?xml version=\"1.0\"?><!DOCTYPE html><root>Caf\xC3\xA9 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82</root>",
        "<p class=\"x\">one</p>\n<br/>two<scripts>three</scripts>",
    };
    for (const char *fragment : fragments) {
        const QString html = QString::fromUtf8(fragment);
        EXPECT_EQ(wordsOf(TextWithoutMarkup(html, 250)), wordsAnHtmlParserKeeps(html)) << fragment;
    }
}

TEST(MarkupRemoval, TextOutsideTheMarkupStaysAsItWas)
{
    const struct {
        const char *html;
        int tagSpan;
        const char *text;
    } cases[] = {
        {"1 < 2 && 3 > 2", 250, "1 < 2 && 3 > 2"},
        {"a<!-- x -->b", 250, "ab"},
        {"a<script>x</script>b<style>y</style>c", 250, "abc"},
        // Never closed: taken as plain tags, the text after them kept.
        {"a<!-- b> c", 250, "a c"},
        {"a<script>b", 250, "ab"},
        // A tag longer than the span stays; a comment goes whatever its length.
        {"a<b class=\"long\">c<!-- long comment -->d", 5, "a<b class=\"long\">cd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextWithoutMarkup(QString::fromUtf8(c.html), c.tagSpan), QString::fromUtf8(c.text)) << c.html;
}

// The step on a text given in pieces equals the step on the whole text for
// every cut: each text below holds a construct that small pieces cut.
TEST(MarkupRemoval, InPiecesEqualsTheWholeTextForEveryCut)
{
    const struct {
        const char *html;
        int tagSpan;
    } cases[] = {
        {"<p>one</p><p>two</p>\r\n<div>three</div   >four<br/>five<BR class=\"x\">six</h2>", 250},
        {"a<!-- a comment with <b>tags</b> and </p> inside -->b<!--second-->c", 250},
        {"a<!-- never closed <b>bold</b> </p> text", 250},
        {"a<!-- one --> b <!-- never closed <i>x</i>", 250},
        {"<script>if (a < b && c > d) { x(\"</p>\"); }</script >after<style>p { }</style>end", 250},
        {"<SCRIPT type=\"t\">never closed <b>x</b>", 250},
        {"<a title=\"1 > 0\" href='x>y'>link</a> rest <img alt=\"a>b\"/>", 250},
        {"a < b and c<d>e x <3 y <= z <", 250},
        {"<b class=\"long long\">kept as text</b> <i>x</i>", 10},
        {"text<br", 250},
        {"text</p   ", 250},
        {"<scrip>t</scrip><script", 8},
        {"&lt;b&gt; stays <!-- --> <p>\r\n</p>\r\n", 250},
        // Comments and scripts far longer than the tag span.
        {"a<!-- a comment with <b>tags</b> and </p> inside -->b<!--second-->c", 10},
        {"a<!-- never closed <b>bold</b> </p> text <!-- -->", 10},
        {"<script>if (a < b && c > d) { x(\"</p>\"); }</script >after<style>p { }</style>end", 10},
        {"<style>never closed <b>bold</b> text</styles>", 10},
    };
    for (const auto &c : cases) {
        const QString html = QString::fromUtf8(c.html);
        const QString whole = TextWithoutMarkup(ParaDivHeadingEndToCRLF(html), c.tagSpan);
        for (qsizetype size = 1; size <= html.size(); ++size) {
            TMarkupRemovalInPieces inPieces(c.tagSpan);
            QString joined;
            for (qsizetype at = 0; at < html.size(); at += size)
                joined += inPieces.Take(QStringView(html).mid(at, size), at + size >= html.size());
            EXPECT_EQ(joined, whole) << c.html << " in pieces of " << size;
        }
    }
}

// What a piece leaves open is all that waits: a long text of short tags
// holds back at most a tag span.
TEST(MarkupRemoval, InPiecesHoldsBackNoMoreThanATagSpan)
{
    const QString line = QStringLiteral("<tr><td class=\"c\">cell</td><td>more</td></tr>\r\n");
    TMarkupRemovalInPieces inPieces(250);
    qsizetype given = 0, returned = 0;
    for (int i = 0; i < 2000; ++i) {
        given += line.size();
        returned += inPieces.Take(line, false).size();
        // Each line gives back its words and line ends; only the lines
        // within a tag span of the end wait.
        EXPECT_GE(returned, ((given - 250) / line.size() - 1) * 10) << i;
    }
}
