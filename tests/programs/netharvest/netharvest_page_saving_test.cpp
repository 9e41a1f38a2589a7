#include "programs/netharvest/netharvest_page_saving.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::ScratchDir;

TEST(PageCleanUp, EachStepInItsOrder)
{
    struct Case {
        const char *name;
        QString page;
        bool removeMarkup;
        int span;
        QString text;
    };
    const QList<Case> cases = {
        {"comments", u"a<!-- x -->b<!--y-->c"_qs, false, 1000, u"abc"_qs},
        {"unclosed comment stays", u"a<!-- x"_qs, false, 1000, u"a<!-- x"_qs},
        {"both script spans", u"a<SCRIPT>x</SCRIPT>b<script>y</script>c"_qs, false, 1000, u"abc"_qs},
        {"upper-case end first stops that removal",
         u"</SCRIPT>a<SCRIPT>x</SCRIPT>b<script>y</script>"_qs, false, 1000, u"</SCRIPT>a<SCRIPT>x</SCRIPT>b"_qs},
        {"mixed-case markers are neither", u"<Script>x</Script>"_qs, false, 1000, u"<Script>x</Script>"_qs},
        {"a cut that forms a new span", u"<SCR<SCRIPT>1</SCRIPT>IPT>2</SCRIPT>z"_qs, false, 1000, u"z"_qs},
        {"entities", u"1 &gt; 0 &#65;&#x42;"_qs, false, 1000, u"1 > 0 AB"_qs},
        {"double spaces", u"a    b"_qs, false, 1000, u"a b"_qs},
        {"mark-up kept when not asked", u"<b>bold</b>"_qs, false, 1000, u"<b>bold</b>"_qs},
        {"mark-up removed, paragraph ends become line ends", u"<p>one</p><div>two</div><h2>t</h2>x"_qs, true, 1000,
         u"one\r\ntwo\r\nt\r\nx"_qs},
        {"mark-up only within the span", u"<a href=\"0123456789\">x</a>"_qs, true, 10, u"<a href=\"0123456789\">x"_qs},
        {"entities before mark-up removal", u"&lt;b&gt;x"_qs, true, 1000, u"x"_qs},
        {"LF becomes CR LF", u"a\nb\r\nc"_qs, false, 1000, u"a\r\nb\r\nc"_qs},
        {"at most two line ends", u"a\n\n\n\n\nb"_qs, false, 1000, u"a\r\n\r\nb"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanedPage(c.page, c.removeMarkup, c.span), c.text) << c.name;
}

// No two words of a page join when its mark-up goes: each tag that ends a
// block or a cell is a line end, any other tag between two word characters
// a blank.
TEST(PageCleanUp, EveryTagKeepsTheWordsOnEitherSideApart)
{
    const char *lineEnds[] = {"</title>", "<br>",    "<br/>",  "<BR />",  "</li>",   "</td>",  "</th>",
                              "</tr>",    "</table>", "</ul>", "</ol>",   "</blockquote>", "</pre>", "<hr>",
                              "<hr class=\"x\">", "</p >", "</DIV>", "</h3>", "</dd>", "</dt>", "</caption>",
                              "</section>", "</article>", "</header>", "</footer>", "</option>", "</body>"};
    for (const char *tag : lineEnds)
        EXPECT_EQ(MarkupToText(QStringLiteral("one%1two").arg(QLatin1String(tag)), 1000), u"one\r\ntwo"_qs) << tag;
    const char *blanks[] = {"<span>", "</span>", "<b>", "</a>", "<a href=\"x\">", "<img src=\"p.png\">",
                            "<td>", "<li>", "<p>", "<font size=2>", "<br", "</x-y>"};
    for (const char *tag : blanks) {
        const QString shown = QStringLiteral("one%1two").arg(QLatin1String(tag));
        // "<br" has no ">": it is no tag and stays.
        const QString expected = QLatin1String(tag) == QLatin1String("<br") ? shown : u"one two"_qs;
        EXPECT_EQ(MarkupToText(shown, 1000), expected) << tag;
    }
    const QList<std::pair<QString, QString>> cases = {
        {u"caf\u00e9<b>s</b>"_qs, u"caf\u00e9 s"_qs},           // letters beyond ASCII
        {u"2024<i>year</i>"_qs, u"2024 year"_qs},                // a digit
        {u"x\U0001D400<b>y"_qs, u"x\U0001D400 y"_qs},             // a letter beyond the first plane
        {u"one <b>two</b> three"_qs, u"one two three"_qs},      // no blank added beside a blank
        {u"end.<span>Next"_qs, u"end.Next"_qs},                 // not between two word characters
        {u"a<b><i>c"_qs, u"a c"_qs},                            // one blank for a run of tags
        {u"<p>para</p>"_qs, u"para\r\n"_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MarkupToText(in, 1000), out) << in.toStdString();
    // The span still bounds a tag.
    EXPECT_EQ(MarkupToText(u"a<span class=\"long\">b"_qs, 10), u"a<span class=\"long\">b"_qs);
}

// A whole page: its words, as Python's own HTML parser finds them with every
// tag taken for a break, are the words of the saved text.
TEST(PageCleanUp, APageKeepsEveryWordOfItsText)
{
    const QString page = QStringLiteral(
        "<html><head><title>Page /page1.html</title></head><body>"
        "<h1>Heading</h1><p>Caf\u00e9 text with <b>bold</b>,<i>italic</i> and <a href=\"/x\">a link</a>.</p>"
        "<ul><li>first item<li>second item</li></ul><ol><li>third</li></ol>"
        "<table><tr><th>Name</th><th>Count</th></tr><tr><td>alpha</td><td>12</td></tr></table>"
        "<blockquote>quoted words</blockquote><pre>pre\nformatted</pre>line<br>break<hr>rule"
        "<div>division</div><span>inline</span><span>joined</span>end</body></html>");
    const QString text = CleanedPage(page, true, 1000);
    EXPECT_TRUE(text.startsWith(u"Page /page1.html\r\n"_qs)) << text.toStdString();
    // Words are the runs of word characters, on both sides.
    QStringList words;
    const QRegularExpression word(u"\\w+"_qs, QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();

    const char *script = R"(
import html.parser, re, sys
class Words(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
    def handle_starttag(self, tag, attrs):
        self.parts.append(' ')
    def handle_endtag(self, tag):
        self.parts.append(' ')
    def handle_data(self, data):
        self.parts.append(data)
w = Words()
w.feed(sys.stdin.buffer.read().decode('utf-8'))
sys.stdout.buffer.write('\n'.join(re.findall(r'\w+', ''.join(w.parts))).encode('utf-8'))
)";
    QProcess python;
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, QString::fromUtf8(script)});
    ASSERT_TRUE(python.waitForStarted());
    python.write(page.toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList expected = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n');
    EXPECT_EQ(words, expected);
    EXPECT_TRUE(words.contains(u"Caf\u00e9"_qs));
    EXPECT_TRUE(words.contains(u"html"_qs));
    EXPECT_FALSE(words.contains(u"htmlCaf\u00e9"_qs));
}

TEST(PageCleanUp, RemoveMarkedSpansStopsWhereThePartsSay)
{
    const QList<std::pair<QString, QString>> cases = {
        {u"[x]a[y]b"_qs, u"ab"_qs},
        {u"]a[x]"_qs, u"]a[x]"_qs},
        {u"[never closed"_qs, u"[never closed"_qs},
        {u"a[x]b]c[d"_qs, u"ab]c[d"_qs},
        {u""_qs, u""_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RemoveMarkedSpans(u"[", u"]", in), out) << in.toStdString();
}

TEST(PageFilters, WordCountsStopAtTheLimit)
{
    struct Case {
        QString text;
        int limit;
        int count;
    };
    QString fiveHundred;
    for (int i = 0; i < 500; ++i)
        fiveHundred += u"w "_qs;
    const QList<Case> cases = {
        {u""_qs, 500, 0},
        {u"nospaceshere"_qs, 500, 0},
        {u"a b"_qs, 500, 1},
        {u"a \t\r\n b"_qs, 500, 1},           // one run of characters up to 32
        {u" a b "_qs, 500, 3},                 // runs at both ends count
        {u"a\u0001b\u001fc"_qs, 500, 2},      // control characters are blanks too
        {u"a\u00a0b"_qs, 500, 0},              // a no-break space is not
        {fiveHundred, 500, 500},
        {fiveHundred.left(999), 500, 499},
        {fiveHundred + fiveHundred, 500, 500},  // stops at the limit
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountWordsUpTo(c.text, c.limit), c.count) << c.text.left(20).toStdString();
}

TEST(PageFilters, RequiredWords)
{
    struct Case {
        const char *name;
        QStringList words;
        bool all;
        bool caseSensitive;
        QString text;
        bool accepted;
    };
    const QList<Case> cases = {
        {"ALL, empty list", {}, true, false, u"anything"_qs, true},
        {"ANY, empty list", {}, false, false, u"anything"_qs, true},
        {"ALL, empty lines only", {u""_qs, u""_qs}, true, false, u"anything"_qs, true},
        {"ANY, neither", {u"alpha"_qs, u"beta"_qs}, false, false, u"gamma delta"_qs, false},
        {"ANY, beta only", {u"alpha"_qs, u"beta"_qs}, false, false, u"gamma beta"_qs, true},
        {"ALL, beta only", {u"alpha"_qs, u"beta"_qs}, true, false, u"gamma beta"_qs, false},
        {"ALL, both", {u"alpha"_qs, u""_qs, u"beta"_qs}, true, false, u"beta, alphabet"_qs, true},
        {"case ignored", {u"Alpha"_qs}, false, false, u"ALPHA"_qs, true},
        {"case sensitive, wrong case", {u"Alpha"_qs}, false, true, u"ALPHA alpha"_qs, false},
        {"case sensitive, right case", {u"Alpha"_qs}, false, true, u"an Alpha"_qs, true},
        {"upper case beyond ASCII", {u"stra\u00dfe"_qs}, false, false, u"STRASSE"_qs, true},
    };
    for (const Case &c : cases) {
        TNetharvParams p;
        p.KWList = c.words;
        p.allKWs = c.all;
        p.KWSCaseSensitive = c.caseSensitive;
        EXPECT_EQ(ContainsRequiredWords(c.text, p), c.accepted) << c.name;
    }
}

TEST(PageNames, SafeNamesFromUrlsAndWords)
{
    const QList<std::pair<QString, QString>> cases = {
        {u"http://127.0.0.1:8080/a.html"_qs, u"127_0_0_1_8080_a_html.txt"_qs},
        {u"http://www.example.org/x"_qs, u"_example_org_x.txt"_qs},
        {u"HTTP://WWW.Example.org/"_qs, u"_Example_org_.txt"_qs},
        {u"https://a.org/b"_qs, u"https___a_org_b.txt"_qs},
        {u"http://h/../../etc/passwd"_qs, u"h_______etc_passwd.txt"_qs},
        {u"http://h/a\u0001b\\c?d*e"_qs, u"h_a_b_c_d_e.txt"_qs},
        // Only the first 50 characters of the URL count.
        {u"http://h/"_qs + QString(100, u'z'), u"h_"_qs + QString(41, u'z') + u".txt"_qs},
    };
    for (const auto &[url, name] : cases)
        EXPECT_EQ(PageFileName(url), name) << url.toStdString();
    const QList<std::pair<QString, QString>> words = {
        {u"a+b"_qs, u"a+b"_qs},
        {u"a/b:c"_qs, u"a_b_c"_qs},
        {u".."_qs, u"__"_qs},
        {u"../up"_qs, u".._up"_qs},
        {u"x\ny"_qs, u"x_y"_qs},
    };
    for (const auto &[word, name] : words)
        EXPECT_EQ(AcceptableFilename(word), name) << word.toStdString();
    EXPECT_LE(AcceptableFilename(QString(1000, u'w')).toUtf8().size(), 255);
}

class PageSaving : public ::testing::Test {
protected:
    TPageSaveJob Job(const QString &words)
    {
        TPageSaveJob job;
        job.folder = scratch.path();
        job.searchWords = words;
        return job;
    }
    ScratchDir scratch;
};

TEST_F(PageSaving, WritesUtf16LittleEndianWithoutAMarkInTheSearchFolder)
{
    TPageSaveJob job = Job(u"web/words"_qs);
    const TPageSaveResult r = SavePage(u"h\u00e9\u20ac"_qs, u"http://127.0.0.1:8080/a.html"_qs, job, 1000);
    ASSERT_TRUE(r.saved) << r.error.toStdString();
    EXPECT_EQ(r.fileName, u"127_0_0_1_8080_a_html.txt"_qs);
    EXPECT_EQ(r.saveFolder, scratch.path() + u"/web_words/"_qs);
    EXPECT_EQ(ScratchDir::read(r.saveFolder + r.fileName), testsupport::hexBytes("68 00 e9 00 ac 20"));
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"web_words"_qs});
}

TEST_F(PageSaving, NamesTakenInOneDownloadGetANumberAndEarlierFilesAreReplaced)
{
    const QString base = u"http://h/"_qs + QString(60, u'q');
    TPageSaveJob first = Job(u"w"_qs);
    EXPECT_EQ(SavePage(u"one"_qs, base + u"1"_qs, first, 1000).fileName, u"h_"_qs + QString(41, u'q') + u".txt"_qs);
    EXPECT_EQ(SavePage(u"two"_qs, base + u"2"_qs, first, 1000).fileName, u"h_"_qs + QString(41, u'q') + u"_2.txt"_qs);
    EXPECT_EQ(SavePage(u"three"_qs, base + u"3"_qs, first, 1000).fileName,
              u"h_"_qs + QString(41, u'q') + u"_3.txt"_qs);
    TPageSaveJob second = Job(u"w"_qs);
    const TPageSaveResult again = SavePage(u"new"_qs, base + u"4"_qs, second, 1000);
    EXPECT_EQ(again.fileName, u"h_"_qs + QString(41, u'q') + u".txt"_qs);
    EXPECT_EQ(ScratchDir::read(again.saveFolder + again.fileName), testsupport::hexBytes("6e 00 65 00 77 00"));
    EXPECT_EQ(QDir(again.saveFolder).entryList(QDir::Files).size(), 3);
}

TEST_F(PageSaving, FiltersDropPagesWithoutWriting)
{
    TPageSaveJob job = Job(u"w"_qs);
    job.params.MinWordsActive = true;
    job.params.MinWords = 3;
    EXPECT_EQ(SavePage(u"only two words"_qs, u"http://h/a"_qs, job, 1000).dropped, TPageDropReason::TooFewWords);
    EXPECT_TRUE(SavePage(u"<b>x</b> y z w"_qs, u"http://h/b"_qs, job, 1000).saved);
    job.params.MinWordsActive = false;
    job.params.KWsActive = true;
    job.params.KWList = {u"alpha"_qs, u"beta"_qs};
    job.params.allKWs = false;
    const TPageSaveResult none = SavePage(u"gamma"_qs, u"http://h/c"_qs, job, 1000);
    EXPECT_EQ(none.dropped, TPageDropReason::NoRequiredWords);
    EXPECT_FALSE(none.saved);
    EXPECT_TRUE(SavePage(u"a beta page"_qs, u"http://h/d"_qs, job, 1000).saved);
    EXPECT_EQ(QDir(scratch.file(u"w"_qs)).entryList(QDir::Files), (QStringList{u"h_b.txt"_qs, u"h_d.txt"_qs}));
}

TEST_F(PageSaving, RemoveMarkupFollowsTheParameters)
{
    TPageSaveJob job = Job(u"w"_qs);
    job.params.RemoveMarkup = true;
    const TPageSaveResult r = SavePage(u"<p>x</p>"_qs, u"http://h/m"_qs, job, 1000);
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(ScratchDir::read(r.saveFolder + r.fileName), testsupport::hexBytes("78 00 0d 00 0a 00"));
}

TEST_F(PageSaving, AnUnwritableFolderFailsCleanly)
{
    // A file where the search folder would go.
    scratch.write(u"blocked"_qs, "a file");
    TPageSaveJob job = Job(u"blocked"_qs);
    const TPageSaveResult r = SavePage(u"text"_qs, u"http://h/a"_qs, job, 1000);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.dropped, TPageDropReason::None);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(job.takenNames.isEmpty());
    EXPECT_EQ(ScratchDir::read(scratch.file(u"blocked"_qs)), QByteArray("a file"));
}
