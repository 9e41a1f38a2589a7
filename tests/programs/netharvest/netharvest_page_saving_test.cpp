#include "programs/netharvest/netharvest_page_saving.h"

#include "address_space.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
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
        // With the mark-up kept only the script spans of the two markers'
        // cases go, each as RemoveMarkedSpans cuts them.
        {"both script spans", u"a<SCRIPT>x</SCRIPT>b<script>y</script>c"_qs, false, 1000, u"abc"_qs},
        // A stray upper-case end marker first ends the upper-case removal.
        {"upper-case end first", u"</SCRIPT>a<SCRIPT>x</SCRIPT>b<script>y</script>"_qs, false, 1000,
         u"</SCRIPT>a<SCRIPT>x</SCRIPT>b"_qs},
        {"other cases and styles stay", u"<Script>x</Script>a<sTyLe>p{}</STYLE>b"_qs, false, 1000,
         u"<Script>x</Script>a<sTyLe>p{}</STYLE>b"_qs},
        // Each search starts from the beginning: a cut that joins a marker
        // cuts again.
        {"a cut that forms a span", u"<SCR<SCRIPT>1</SCRIPT>IPT>2</SCRIPT>z"_qs, false, 1000, u"z"_qs},
        {"style spans stay", u"a<style>body { color: red }</style>b"_qs, false, 1000,
         u"a<style>body { color: red }</style>b"_qs},
        // With the mark-up removed, scripts and styles go whole in any case.
        {"mark-up removed, scripts and styles in any case", u"<Script>x</Script>a<sTyLe>p{}</STYLE>b"_qs, true,
         1000, u"ab"_qs},
        {"entities", u"1 &gt; 0 &#65;&#x42;"_qs, false, 1000, u"1 > 0 AB"_qs},
        {"double spaces", u"a    b"_qs, false, 1000, u"a b"_qs},
        {"mark-up kept when not asked", u"<b>bold</b>"_qs, false, 1000, u"<b>bold</b>"_qs},
        {"mark-up removed, paragraph ends become line ends", u"<p>one</p><div>two</div><h2>t</h2>x"_qs, true, 1000,
         u"one\r\ntwo\r\nt\r\nx"_qs},
        {"mark-up only within the span", u"<a href=\"0123456789\">x</a>"_qs, true, 10, u"<a href=\"0123456789\">x"_qs},
        {"mark-up removal before entities", u"&lt;b&gt;x"_qs, true, 1000, u"<b>x"_qs},
        {"an escaped comparison stays", u"if x &lt; y and y &gt; z then"_qs, true, 1000,
         u"if x < y and y > z then"_qs},
        {"LF becomes CR LF", u"a\nb\r\nc"_qs, false, 1000, u"a\r\nb\r\nc"_qs},
        {"at most two line ends", u"a\n\n\n\n\nb"_qs, false, 1000, u"a\r\n\r\nb"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CleanedPage(c.page, c.removeMarkup, c.span), c.text) << c.name;
}

// A tag goes with nothing in its place, so a word with mark-up inside it
// stays one word; a block's start or end ends the line, so the words of two
// blocks or cells never join.
TEST(PageCleanUp, TagsLeaveNothingAndBlocksEndLines)
{
    const char *lineEnds[] = {"</title>", "<br>",    "<br/>",  "<BR />",  "</li>",   "</td>",  "</th>",
                              "</tr>",    "</table>", "</ul>", "</ol>",   "</blockquote>", "</pre>", "<hr>",
                              "<hr class=\"x\">", "</p >", "</DIV>", "</h3>", "</dd>", "</dt>", "</caption>",
                              "</section>", "</article>", "</header>", "</footer>", "</option>", "</body>",
                              "<td>", "<li>", "<p>", "<div class=\"x\">", "<tr>", "<h2>"};
    for (const char *tag : lineEnds)
        EXPECT_EQ(CleanedPage(QStringLiteral("one%1two").arg(QLatin1String(tag)), true, 1000), u"one\r\ntwo"_qs)
            << tag;
    const char *nothing[] = {"<span>", "</span>", "<b>", "</a>", "<a href=\"x\">", "<img src=\"p.png\">",
                             "<font size=2>", "</x-y>", "<!DOCTYPE html>", "<?php x ?>", "</br>"};
    for (const char *tag : nothing)
        EXPECT_EQ(CleanedPage(QStringLiteral("one%1two").arg(QLatin1String(tag)), true, 1000), u"onetwo"_qs) << tag;
    const QList<std::pair<QString, QString>> cases = {
        {u"un<i>believ</i>able"_qs, u"unbelievable"_qs},
        {u"one <b>two</b> three"_qs, u"one two three"_qs},
        {u"<td>a</td><td>b</td>"_qs, u"a\r\nb\r\n"_qs},  // nested ends make one line end
        {u"a<br><br>b"_qs, u"a\r\n\r\nb"_qs},           // each line break is one
        {u"<p>para</p>"_qs, u"para\r\n"_qs},
        {u"one<br"_qs, u"one<br"_qs},                       // no ">": no tag
        {u"a < b"_qs, u"a < b"_qs},                         // a "<" that starts no tag
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CleanedPage(in, true, 1000), out) << in.toStdString();
    // The span still bounds a tag.
    EXPECT_EQ(CleanedPage(u"a<span class=\"long\">b"_qs, true, 10), u"a<span class=\"long\">b"_qs);
}

namespace {

// The texts tests/programs/netharvest/page_text_reference.py gives the
// pages: what Python's own HTML parser reads in them.
QStringList ReferenceTexts(const QStringList &pages)
{
    const QString script = QFileInfo(testsupport::dataFile(u"x"_qs))
                               .dir()
                               .filePath(u"../programs/netharvest/page_text_reference.py"_qs);
    EXPECT_TRUE(QFileInfo::exists(script)) << script.toStdString();
    QProcess python;
    python.start(u"/usr/bin/python3"_qs, {script});
    EXPECT_TRUE(python.waitForStarted());
    python.write(QJsonDocument(QJsonArray::fromStringList(pages)).toJson());
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QStringList texts;
    for (const QJsonValue &text : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        texts << text.toString();
    return texts;
}

}  // namespace

// Every word of a page is saved and nothing that is not text: the saved
// text of each fragment is the text Python's HTML parser reads in it.
TEST(PageCleanUp, ThePageTextIsWhatAnHtmlParserReads)
{
    const QStringList pages = {
        u"if x &lt; y and y &gt; z then"_qs,
        u"&lt;b&gt;x&lt;/b&gt;"_qs,
        u"caf&eacute; &amp; cr&egrave;me, &quot;quoted&quot;,&nbsp;no-break &copy 2024"_qs,
        u"&#233;t&#xE9; &#X4E2D; &#8212; &#150;"_qs,
        u"un<i>believ</i>able"_qs,
        u"<table><tr><td>one</td><td>two</td></tr><tr><td>three<td>four</table>"_qs,
        u"before<!-- a comment with <p>tags</p> -->after"_qs,
        u"<style>body { font: 12px } p::before { content: '<b>' }</style>five words stay here now"_qs,
        u"<script>if (a < b && c > d) document.write('<p>x</p>');</script>text"_qs,
        u"<SCRIPT>X</SCRIPT>upper<Style>s</STYLE>mixed"_qs,
        u"<ul><li>first item<li>second item</ul><ol><li>third</li></ol>"_qs,
        u"line<br>break<br/>two<hr>rule"_qs,
        u"<h1>Heading</h1><p>para one</p><p>para two</p>"_qs,
        u"a < b and c<3"_qs,
        u"<a href=\"/x?a=1&amp;b=2\" title='1 > 0'>link text</a> after"_qs,
        u"<!DOCTYPE html><html><head><title>T</title></head><body>B</body></html>"_qs,
        u"spaced    out   words"_qs,
        u"<p>x</p>\n\n\n\n<p>y</p>"_qs,
        // A page's own line ends beside those of its blocks.
        u"<title>T</title></head>\n<body><h1>H</h1>\r\n<p>a</p>\n\n<p>b</p>\r\n\r\n\r\nc"_qs,
        u"<div>in a <span>span</span> and <b>bold</b>,<i>italic</i></div>"_qs,
        u"<html><head><title>Page /page1.html</title></head><body>"
        u"<h1>Heading</h1><p>Caf\u00e9 text with <b>bold</b>,<i>italic</i> and <a href=\"/x\">a link</a>.</p>"
        u"<ul><li>first item<li>second item</li></ul><ol><li>third</li></ol>"
        u"<table><tr><th>Name</th><th>Count</th></tr><tr><td>alpha</td><td>12</td></tr></table>"
        u"<blockquote>quoted words</blockquote><pre>pre\nformatted</pre>line<br>break<hr>rule"
        u"<div>division</div><span>inline</span><span>joined</span>end</body></html>"_qs,
    };
    const QStringList expected = ReferenceTexts(pages);
    ASSERT_EQ(expected.size(), pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        EXPECT_EQ(CleanedPage(pages[i], true, 1000), expected[i]) << pages[i].toStdString();
    // What the reference reads, spelt out for two of them.
    EXPECT_EQ(expected[0], u"if x < y and y > z then"_qs);
    EXPECT_EQ(expected[4], u"unbelievable"_qs);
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

TEST_F(PageSaving, ATakenNameGetsANumberAndNothingIsReplaced)
{
    const QString base = u"http://h/"_qs + QString(60, u'q');
    const QString stem = u"h_"_qs + QString(41, u'q');
    TPageSaveJob first = Job(u"w"_qs);
    EXPECT_EQ(SavePage(u"one"_qs, base + u"1"_qs, first, 1000).fileName, stem + u".txt"_qs);
    EXPECT_EQ(SavePage(u"two"_qs, base + u"2"_qs, first, 1000).fileName, stem + u"_2.txt"_qs);
    EXPECT_EQ(SavePage(u"three"_qs, base + u"3"_qs, first, 1000).fileName, stem + u"_3.txt"_qs);
    // A later Download finds the names taken on the disk.
    TPageSaveJob second = Job(u"w"_qs);
    const TPageSaveResult again = SavePage(u"new"_qs, base + u"4"_qs, second, 1000);
    EXPECT_EQ(again.fileName, stem + u"_4.txt"_qs);
    EXPECT_EQ(ScratchDir::read(again.saveFolder + again.fileName), testsupport::hexBytes("6e 00 65 00 77 00"));
    EXPECT_EQ(ScratchDir::read(again.saveFolder + stem + u".txt"_qs), testsupport::hexBytes("6f 00 6e 00 65 00"));
    EXPECT_EQ(QDir(again.saveFolder).entryList(QDir::Files).size(), 4);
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

// The user's entity file is read only up to a stated size: a huge one is
// refused by its size, before any of it is read, and says the limit. Both
// run in a child with little address space to grow in (and leave this
// process's entity list as it was).
TEST_F(PageSaving, TheUserEntityFileIsReadWithinABound)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "the sanitizers reserve address space of their own";
    const QString huge = scratch.file(u"huge/html_entities.txt"_qs);
    QDir().mkpath(QFileInfo(huge).path());
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("&schwa; 601\r\n") > 0);
        ASSERT_TRUE(f.resize(2LL * 1024 * 1024 * 1024));  // sparse: nothing more is written
    }
    const QString small = scratch.write(u"html_entities.txt"_qs, "&schwa; 601\r\n&eacute; 233\r\n");
    constexpr long long headroom = 256LL * 1024 * 1024;
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(headroom, [&] {
        QString why;
        const bool loaded = LoadUserEntityFile(huge, &why);
        return !loaded && why == huge + u" not read: it is over the limit of 4 MB"_qs;
    }));
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(headroom, [&] {
        QString why;
        return LoadUserEntityFile(small, &why) && why.isEmpty()
               && HtmlEntitiesToText(u"&schwa;&eacute;"_qs) == u"\u0259\u00e9"_qs;
    }));
    QString why;
    EXPECT_FALSE(LoadUserEntityFile(scratch.file(u"none.txt"_qs), &why));
    EXPECT_TRUE(why.isEmpty());
}
