/*
 * Checks how entity references become characters and how mark-up is taken out of HTML text. The
 * entity tests share the program-wide EntityList: some read it as it stands, others clear it or
 * refill it from a scratch file, and the fixture puts the defaults back after each of them. Names
 * are answered from two places, that list and a built-in table, so several tests empty the list to
 * see the table alone. Two tests take their expected values from a Python child process and need
 * /usr/bin/python3. The mark-up tests run tables of input, longest tag span and expected text,
 * without the fixture.
 */
#include "core/html_utils.h"
#include "testsupport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Holds the two fields the tests compare; the stored length is checked while the list is copied,
// in EntriesOf.
struct TEntityLine {
    QString human;
    int32_t char_num;
};

// Copies the list by index, so a comparison with the result checks order and duplicates as well as
// content.
std::vector<TEntityLine> EntriesOf(const TEntityRecList &list)
{
    std::vector<TEntityLine> lines;
    for (int i = 0; i < list.Count(); ++i) {
        const TEntity_rec &rec = list.Items(i)->data;
        // The stored length counts UTF-16 units with the "&" and ";" included, so "&gt;" must have
        // 4.
        EXPECT_EQ(rec.len, rec.human.size()) << rec.human.toStdString();
        lines.push_back({rec.human, rec.char_num});
    }
    return lines;
}

// Stands in the same namespace as TEntityLine so that the comparison of two vectors finds it
// through its argument type.
bool operator==(const TEntityLine &a, const TEntityLine &b) { return a.human == b.human && a.char_num == b.char_num; }

// GoogleTest calls this by its name and signature when a comparison fails; without it the report
// would show raw bytes.
void PrintTo(const TEntityLine &line, std::ostream *os) { *os << line.human.toStdString() << " " << line.char_num; }

// Restores the program's entity list after a test that refills it.
class HtmlEntities : public ::testing::Test {
protected:
    // GoogleTest runs this even when a fatal assertion has ended the test body early, so a
    // half-filled list does not reach the next test.
    void TearDown() override
    {
        // Clearing first gives the same result whether or not LoadUpDefaults empties the list
        // itself.
        EntityList->Clear();
        EntityList->LoadUpDefaults();
    }
};

// Works on UTF-16 units and puts the high byte first, so U+00E9 becomes 00 E9 and a surrogate pair
// stays two units in order.
QByteArray Utf16BigEndian(const QString &text)
{
    // The byte order mark tells a reader which byte of each unit comes first.
    QByteArray bytes("\xFE\xFF", 2);
    for (QChar ch : text) {
        bytes += char(ch.unicode() >> 8);
        bytes += char(ch.unicode() & 0xFF);
    }
    return bytes;
}

// Runs a few lines of Python (the standard library only) with the input on
// its standard input and returns what it writes, as JSON.
QJsonDocument PythonJson(const char *script, const QByteArray &input = {})
{
    // Failures here do not stop the caller: it then gets an empty document, whose array has size
    // 0, which is why callers check the size.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script)});
    EXPECT_TRUE(python.waitForStarted());
    python.write(input);
    // A script that reads its input to the end waits until this channel closes; left open, it
    // would sit there until the wait below runs out.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

}  // namespace

// The list itself starts with only these three, in this order; the many other names that tests
// below resolve come from the built-in table.
TEST_F(HtmlEntities, BuiltInListHasThreeEntities)
{
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&gt;", 62}, {"&lt;", 60}, {"&ast;", 42}}));
}

// A reference that yields no character must stay exactly as written. That covers the number 0,
// surrogates, values above 0x10FFFF and a "&#" or "&#x" with no digits. Numbers may lack the ";":
// in "&#65x" the digits stop at "x" and give "Ax". In "&&gt;" the first "&" is kept and reading
// starts again at the second.
TEST_F(HtmlEntities, ReferencesAreReplaced)
{
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"a &gt; b", "a > b"},
        {"a &GT; b", "a > b"},
        {"&lt;&ast;&gt;", "<*>"},
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#x41", "A"},
        {"&#x4a;&#x4A;", "JJ"},
        {"&#0065;x", "Ax"},
        {"&#65x", "Ax"},
        {"&#;", "&#;"},
        {"&#0;", "&#0;"},
        {"&#x;", "&#x;"},
        {"&#X41;", "A"},
        {"&unknown; x", "&unknown; x"},
        {"&gt", ">"},             // an old name that pages write without ";"
        {"a &gt b", "a > b"},
        {"&Gt;", QString(QChar(0x226B))},  // built-in names keep their case
        {"&unknownx", "&unknownx"},
        {"&&gt;", "&>"},
        {"a & b", "a & b"},
        {"ends with &", "ends with &"},
        {"ends with &#", "ends with &#"},
        {"ends with &#x", "ends with &#x"},
        {"&#128512;", QString::fromUcs4(U"\U0001F600")},
        {"&#x1F600", QString::fromUcs4(U"\U0001F600")},
        {"&#x10FFFF;", QString::fromUcs4(U"\U0010FFFF")},
        {"&#x110000;", "&#x110000;"},
        {"&#55296;", "&#55296;"},  // a surrogate on its own is no character
        {"&#xDFFF;", "&#xDFFF;"},
        {"&#65536;", QString::fromUcs4(U"\U00010000")},
        {"&#65535;", QString(QChar(0xFFFF))},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlEntitiesToText(c.in), c.out) << c.in.toStdString();
}

// A number of any length has to be read without its value wrapping round into the valid range, and
// the text must come back whole.
TEST_F(HtmlEntities, EndlessDigitRunsDoNotOverflow)
{
    const QString digits(100000, QLatin1Char('9'));
    EXPECT_EQ(HtmlEntitiesToText("&#" + digits + ";"), "&#" + digits + ";");
    // 2^32 + 65 would wrap to "A" in 32 bits.
    EXPECT_EQ(HtmlEntitiesToText("&#4294967361;"), "&#4294967361;");
    // With no ";" the run of hex digits ends only at the end of the text, which is the other way
    // out of the digit loop.
    const QString hexDigits(100000, QLatin1Char('f'));
    EXPECT_EQ(HtmlEntitiesToText("&#x" + hexDigits), "&#x" + hexDigits);
}

// The pointer form knows no length: it stops at the first zero, writes over the caller's buffer
// and returns the new length.
TEST_F(HtmlEntities, ZeroTerminatedTextIsRewrittenInPlace)
{
    QString text = QStringLiteral("x &gt; &#65; y");
    // Puts a terminator inside the string, so the text after it shows whether the function read or
    // wrote too far.
    text.append(QChar(0));
    text.append(QStringLiteral("&gt;"));  // past the terminator: untouched
    const qsizetype oldSize = text.size();
    // The 14 units before the terminator shrink to 7: "&gt;" loses three and "&#65;" loses four. A
    // replacement shorter than its reference is what lets the work be done in place.
    const int32_t length = ReplaceHTMLEntities(text.data());
    EXPECT_EQ(length, 7);
    EXPECT_EQ(QStringView(text).left(length), u"x > A y");
    EXPECT_EQ(text[length], QChar(0));
    // Only the buffer was changed, so the QString still has its old size; a caller must cut it to
    // the returned length.
    EXPECT_EQ(text.size(), oldSize);
    EXPECT_EQ(QStringView(text).right(4), u"&gt;");
    EXPECT_EQ(ReplaceHTMLEntities(nullptr), 0);
}

// Here the string's own size sets the end, so a zero is an ordinary character and the reference
// after it is still replaced.
TEST_F(HtmlEntities, WholeTextCopyKeepsEmbeddedNuls)
{
    const QString text = QString("a") + QChar(0) + "&gt;";
    EXPECT_EQ(HtmlEntitiesToText(text), QString("a") + QChar(0) + ">");
}

// Ten of the 14 lines give an entry. A tab splits before a space does, so "&a b", tab, "90" has
// the name "&a b". A value may be decimal, hex after "$", or a character; digits count as a
// number, so "& 7" gives 7 and not the code of "7". Lines without a value, or not starting with
// "&", are dropped. The range is not checked here: 1114112 is stored although it is no character.
TEST_F(HtmlEntities, LinesGiveEntitiesWhenTheirFormIsRight)
{
    TEntityRecList list;
    for (const char *line :
         {"&copy;\t\xC2\xA9", "&gt; 62", "&hex; $41", "&sp;\t  ", "&tab;\t x y", "&a b\t90", "&emoji; \xF0\x9F\x98\x80",
          "&big; 1114112", "&amp", "38", "x 5", "& 7", " &lead 1", "&#9; 9"})
        list.AddIfFormatOK(QString::fromUtf8(line));
    EXPECT_EQ(EntriesOf(list), (std::vector<TEntityLine>{{"&copy;", 169},
                                                         {"&gt;", 62},
                                                         {"&hex;", 65},
                                                         {"&sp;", 0},
                                                         {"&tab;", 'x'},
                                                         {"&a b", 90},
                                                         {"&emoji;", 0x1F600},
                                                         {"&big;", 1114112},
                                                         {"&", 7},
                                                         {"&#9;", 9}}));
}

// The list accepts these values, so the replacing code has to skip zero, negative numbers,
// surrogates and anything above 0x10FFFF.
TEST_F(HtmlEntities, UnusableEntityValuesLeaveTheText)
{
    TEntityRecList list;
    for (const char *line : {"&nul; 0", "&negative; -5", "&sur; $D800", "&big; $110000", "&big; 66", "&emoji; 128512"})
        list.AddIfFormatOK(QString::fromUtf8(line));
    // Uses the form that takes a length and a list, so the local list answers instead of
    // EntityList. The text is a copy, cut to the returned length.
    auto replace = [&list](QString text) {
        text.truncate(ReplaceHTMLEntities(text.data(), text.size(), &list));
        return text;
    };
    EXPECT_EQ(replace("&nul;&negative;&sur;"), "&nul;&negative;&sur;");
    EXPECT_EQ(replace("&big;"), "B");  // the first usable entity of that name
    // Entries of a list match in any case, and 128512 (0x1F600) is written as a surrogate pair.
    EXPECT_EQ(replace("<&EMOJI;>"), QString::fromUcs4(U"<\U0001F600>"));
}

// Searching the rest of the text again from each of 200000 ampersands would take about 2 * 10^10
// steps. No time is asserted, so a loss of speed shows only as a very slow run.
TEST_F(HtmlEntities, LongCandidatesAndAmpersandRunsStayLinear)
{
    const QString ampersands(200000, QLatin1Char('&'));
    EXPECT_EQ(HtmlEntitiesToText(ampersands), ampersands);
    const QString longName = "&" + QString(200000, QLatin1Char('a'));
    EXPECT_EQ(HtmlEntitiesToText(longName), longName);
}

// The file's byte order is taken from its mark. The heading line and the line with a comma give no
// entry.
TEST_F(HtmlEntities, UserFileInUtf16BigEndianLoads)
{
    testsupport::ScratchDir dir;
    const QString file = dir.write(
        QStringLiteral("html_entities.txt"),
        Utf16BigEndian(QString::fromUtf8("; entities, one, per, line\r\n&eacute;\t\u00E9\r\n&nbsp; 160\r\n&amp, 38\r\n")));
    ASSERT_TRUE(EntityList->LoadedFromFile(file));
    // Loading replaces the list: the three default entries are gone from it, yet "&gt;" below
    // still resolves through the built-in table.
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&eacute;", 0xE9}, {"&nbsp;", 160}}));
    EXPECT_EQ(HtmlEntitiesToText("caf&eacute;&gt;"), QString::fromUtf8("caf\u00E9>"));
}

// A failed load still empties the list, so a caller cannot count on the earlier entries after a
// false result.
TEST_F(HtmlEntities, MissingFileLeavesTheListEmpty)
{
    testsupport::ScratchDir dir;
    EXPECT_FALSE(EntityList->LoadedFromFile(dir.file(QStringLiteral("html_entities.txt"))));
    EXPECT_EQ(EntityList->Count(), 0);
    // The built-in names stay known.
    EXPECT_EQ(HtmlEntitiesToText("&gt;&#62;&eacute;"), QString::fromUtf8(">>\u00E9"));
}

TEST_F(HtmlEntities, GarbledFilesAddOnlyGoodLines)
{
    testsupport::ScratchDir dir;
    static const char bytes[] = "\0\0&x; 1\n\n\xFF\xFF\x01&\n&y\n&z;\t\0\n";
    // The length is given because the bytes hold zeros; the 1 taken off is the terminator the
    // compiler adds to the literal.
    QByteArray garbage(bytes, sizeof bytes - 1);
    garbage += QByteArray(1000, '\0');
    const QString file = dir.write(QStringLiteral("html_entities.txt"), garbage);
    // Loading succeeds although a single line is usable: bad lines are skipped and do not fail the
    // file.
    ASSERT_TRUE(EntityList->LoadedFromFile(file));
    // NULs and controls are trimmed off, so "&z;<tab><NUL>" has no split left.
    EXPECT_EQ(EntriesOf(*EntityList), (std::vector<TEntityLine>{{"&x;", 1}}));

    // A stream of one byte is refused outright, unlike the garbled file above.
    QByteArray oneByte("&");
    QBuffer buffer(&oneByte);
    buffer.open(QIODevice::ReadOnly);
    TEntityRecList list;
    EXPECT_FALSE(list.LoadedFromStream(buffer));
    EXPECT_EQ(list.Count(), 0);
}

// Every name of the standard's list, as Python's own copy of it holds them.
TEST_F(HtmlEntities, EveryNamedReferenceOfHtmlIsBuiltIn)
{
    // The keys come without the leading "&", and those that HTML also allows without ";" appear in
    // both spellings.
    const QJsonArray names = PythonJson(R"(
import html.entities, json, sys
json.dump([[n, v] for n, v in html.entities.html5.items()], sys.stdout)
)").array();
    EXPECT_EQ(names.size(), 2231);
    // Without the user's list, so that only the built-in names answer.
    EntityList->Clear();
    for (const QJsonValue &entry : names) {
        const QString name = entry[0].toString();
        const QString value = entry[1].toString();
        // A name stands for one or two code points. value(1) gives 0 where there is no second,
        // which matches the zero in the second slot of the array.
        const QList<uint> codePoints = value.toUcs4();
        const std::array<char32_t, 2> found = HtmlNamedReference(name);
        EXPECT_EQ(found[0], codePoints.value(0)) << name.toStdString();
        EXPECT_EQ(found[1], codePoints.value(1)) << name.toStdString();
        EXPECT_EQ(HtmlEntitiesToText(u'&' + name), value) << name.toStdString();
    }
    // Two zeros are the answer for an unknown name.
    EXPECT_EQ(HtmlNamedReference(u"notaname;"), (std::array<char32_t, 2>{0, 0}));
}

// References in running text read as Python's html.unescape reads them:
// old names without ";", the longest that fits, Windows-1252 numbers.
TEST_F(HtmlEntities, ReferencesReadAsTheHtmlStandardSays)
{
    // A fragment must not contain a line feed, as the script splits its input there and the
    // answers are matched by position. "&notit;" shows the longest old name that fits: "&not" is
    // read and "it;" stays as text.
    const QStringList fragments = {
        u"&#150; &#x80;&#X9f; &#x81;"_qs,  u"&notit; &notin;"_qs,      u"&copy 2024 &copy;2024"_qs,
        u"&ampx &amp;lt; AT&T"_qs,         u"&Eacute;&eacute;&EACUTE;"_qs, u"&NotEqualTilde; &fjlig; &nvlt;"_qs,
        u"x &lt y &gt; z &quot;q&apos;"_qs, u"a&b;c &;"_qs,              u"&#128512;&#x1D400;"_qs,
        u"&nbsp&nbsp;&NBSP;"_qs,           u"&lt&lt;&LT&LT;"_qs,        u"&CounterClockwiseContourIntegral;"_qs,
    };
    const QJsonArray expected = PythonJson(R"(
import html, json, sys
json.dump([html.unescape(line) for line in sys.stdin.read().split('\n')], sys.stdout)
)",
                                           fragments.join(u'\n').toUtf8())
                                    .array();
    // Fatal, because the loop below indexes the answers by the fragment's number.
    ASSERT_EQ(expected.size(), fragments.size());
    EntityList->Clear();
    for (qsizetype i = 0; i < fragments.size(); ++i)
        EXPECT_EQ(HtmlEntitiesToText(fragments[i]), expected[i].toString()) << fragments[i].toStdString();
}

TEST_F(HtmlEntities, TheUsersFileAddsNamesAndTheBuiltInOnesStay)
{
    testsupport::ScratchDir dir;
    // The value 63 would show as "?" if the user's entry won over the built-in name, so the
    // expected U+00E9 proves the order of the two lookups.
    const QString file = dir.write(QStringLiteral("html_entities.txt"), "&schwa; 601\r\n&eacute; 63\r\n");
    ASSERT_TRUE(EntityList->LoadedFromFile(file));
    // A name of HTML keeps its meaning; the user's own names are found in
    // any case, as the list always found them.
    EXPECT_EQ(HtmlEntitiesToText("&schwa;&SCHWA;&eacute;&gt;"), QString::fromUtf8("\u0259\u0259\u00E9>"));
}

TEST(HtmlText, CommentsScriptsAndStylesGoWhole)
{
    // A span goes only when its own end is found: "</style>" does not close a script, "</SCRIPT >"
    // does. The tag name must match whole, so "<scripts>" stays. Whichever span opens first wins,
    // so a "<script>" inside a comment is no script.
    const QList<std::pair<QString, QString>> cases = {
        {u"a<!-- x -->b<!--y-->c"_qs, u"abc"_qs},
        {u"a<!-- never closed"_qs, u"a<!-- never closed"_qs},
        {u"a<script>if (a<b) s='</p>';</script>b"_qs, u"ab"_qs},
        {u"a<SCRIPT type=\"x\">1</SCRIPT >b<Script>2</sCrIpT>c"_qs, u"abc"_qs},
        {u"a<style>p { color: red }</style>b<STYLE media=x>q</style\n>c"_qs, u"abc"_qs},
        {u"<scripts>x</scripts><styles>"_qs, u"<scripts>x</scripts><styles>"_qs},
        // A stray end tag first does not keep the scripts after it.
        {u"</script>a<script>b</script>c"_qs, u"</script>ac"_qs},
        {u"a<script>never closed"_qs, u"a<script>never closed"_qs},
        {u"a<script>1</style>2</script>b"_qs, u"ab"_qs},
        {u"<!-- <script> -->x</script>"_qs, u"x</script>"_qs},
        {u"a<style"_qs, u"a<style"_qs},
        {u""_qs, u""_qs},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(WithoutCommentsScriptsAndStyles(in), out) << in.toStdString();
    // Many unclosed spans stay linear.
    const QString many = QString(u"<script><!--"_qs).repeated(100000);
    // The input has 1.2 million characters and no end mark at all; looking for one afresh from
    // each opening would be quadratic.
    EXPECT_EQ(WithoutCommentsScriptsAndStyles(many), many);
}

TEST(HtmlText, MarkupGoesWithNothingInItsPlaceAndBlocksEndLines)
{
    struct Case {
        QString html;
        int span;
        QString text;
    };
    // The span is the longest tag, brackets included, that is removed: "<b>" has 3 characters, so
    // a limit of 2 keeps it and 3 removes it. A block tag ends a line only if text stands on it,
    // so "<ul><li>" after "</h1>" adds nothing, while each "<br>" adds a line end. A line feed in
    // the source is kept.
    const QList<Case> cases = {
        {u"un<i>believ</i>able"_qs, 1000, u"unbelievable"_qs},
        {u"a < b, c<3 and x <= y"_qs, 1000, u"a < b, c<3 and x <= y"_qs},
        {u"<a title=\"x>y\" href='p>q'>t</a>"_qs, 1000, u"t"_qs},
        {u"<!DOCTYPE html><?xml version=\"1.0\"?>t"_qs, 1000, u"t"_qs},
        {u"<td>a</td><td>b</td>"_qs, 1000, u"a\r\nb\r\n"_qs},
        {u"<tr><td>a<td>b</tr>"_qs, 1000, u"a\r\nb\r\n"_qs},
        {u"x<br>y<br/>z<BR />w<hr>v"_qs, 1000, u"x\r\ny\r\nz\r\nw\r\nv"_qs},
        {u"<br><br>x"_qs, 1000, u"\r\n\r\nx"_qs},
        {u"<p>one</p>\n<p>two</p>"_qs, 1000, u"one\r\n\ntwo\r\n"_qs},
        {u"<h1>T</h1><ul><li>a<li>b</ul>"_qs, 1000, u"T\r\na\r\nb\r\n"_qs},
        {u"&lt;b&gt;x"_qs, 1000, u"&lt;b&gt;x"_qs},
        {u"a<span class=\"long\">b"_qs, 10, u"a<span class=\"long\">b"_qs},
        {u"a<b>b"_qs, 2, u"a<b>b"_qs},
        {u"a<b>b"_qs, 3, u"ab"_qs},
        {u"a<"_qs, 1000, u"a<"_qs},
        {u"a</b"_qs, 1000, u"a</b"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlMarkupRemoved(c.html, c.span, THtmlTagBreaks::AsLineEnds), c.text) << c.html.toStdString();
    // Escaped mark-up is text: the tags go before the references are read.
    EXPECT_EQ(HtmlToText(u"if x &lt; y and y &gt; z then<!-- -->"_qs, 1000), u"if x < y and y > z then"_qs);
    EXPECT_EQ(HtmlToText(u"<p>&lt;b&gt;caf&eacute;</p>"_qs, 1000), u"<b>caf\u00e9\r\n"_qs);
}

TEST(HtmlText, OneWalkTakesSpansAndTagsAsAnHtmlParserDoes)
{
    struct Case {
        QString html;
        int span;
        THtmlTagBreaks breaks;
        QString text;
    };
    // The last two cases share one input: "<script>" has 8 characters and "<!-- c>" has 7, so both
    // go with a limit of 1000 and both stay with a limit of 3.
    const QList<Case> cases = {
        // What is left once a span goes is not read again: the "<" before a
        // comment is text, and so is the "b>" after it.
        {u"<<!-- -->b>x"_qs, 1000, THtmlTagBreaks::AsLineEnds, u"<b>x"_qs},
        {u"<<!-- -->b>x"_qs, 1000, THtmlTagBreaks::Dropped, u"<b>x"_qs},
        // A "<!--" inside a tag that goes is no comment.
        {u"a<img alt=\"<!--\">b-->c"_qs, 1000, THtmlTagBreaks::Dropped, u"ab-->c"_qs},
        // A ">" in a quoted value does not end the tag.
        {u"<a title=\"x>y\">t</a>"_qs, 1000, THtmlTagBreaks::Dropped, u"t"_qs},
        // Only an ASCII letter starts a tag name.
        {u"a <\u00e9t\u00e9> b"_qs, 1000, THtmlTagBreaks::Dropped, u"a <\u00e9t\u00e9> b"_qs},
        // Spans go whatever the span of a tag; blocks end lines only when asked.
        {u"a<script>x</script>b<!-- c -->d"_qs, 2, THtmlTagBreaks::Dropped, u"abd"_qs},
        {u"<p>a</p><p>b</p>"_qs, 1000, THtmlTagBreaks::Dropped, u"ab"_qs},
        // A script or a comment never closed is a tag when it is short enough.
        {u"a<script>b<!-- c> d"_qs, 1000, THtmlTagBreaks::Dropped, u"ab d"_qs},
        {u"a<script>b<!-- c> d"_qs, 3, THtmlTagBreaks::Dropped, u"a<script>b<!-- c> d"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlMarkupRemoved(c.html, c.span, c.breaks), c.text) << c.html.toStdString();
}

TEST(HtmlNameTables, HoldTheNamesThePageFiltersUse)
{
    // Checks positions as well as names, so inserting or reordering entries before the tested ones
    // fails here.
    EXPECT_EQ(HTMLTagNames.front(), u"HEAD");
    EXPECT_EQ(HTMLTagNames[16], u"STYLE");
    EXPECT_EQ(HTMLTagNames.back(), u"x");
    EXPECT_EQ(HTMLAttributeNames[2], u"BGCOLOR");
    EXPECT_EQ(HTMLAlignmentNames[1], u"CENTER");
    EXPECT_EQ(HTMLCommentStart, u"<!--");
    EXPECT_EQ(HTMLCommentEnd, u"-->");
}
