/*
 * Checks an RTF reader through its three entry points: ReadRtfIntoDocument, which fills a
 * QTextDocument from bytes, HyperlinkTarget, which picks the address out of a field instruction,
 * and LoadRtfFile, which starts from a path. Tests build a small page, often by putting a body
 * into Page, read it into a fresh document, and compare the text through TextOf or the formats
 * through FormatOfWord and BlockFormatOfWord. Later tests turn to broken input: cut, mutated,
 * deeply nested and very large pages, then files that must be refused. The last one compares words
 * and link counts with the output of the external program unrtf. The tests share no state, so they
 * may run in any order.
 */
#include "shell/rtf_reader.h"
#include "address_space.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

// A page with a font table (f0 Arial, f1 Times New Roman, f2 Courier New) and
// a colour table (1 red, 2 blue) around the given body.
QByteArray Page(const QByteArray &body, const QByteArray &header = "\\ansi\\ansicpg1252")
{
    // The header lands before \deff0 and the tables, so a case can replace the code page but still
    // gets the same fonts and colours. The outer group opened here is closed after the body, so a
    // body with balanced braces makes a complete file. The line feed behind the tables must not
    // show up as text; nearly every expected string here relies on that.
    return "{\\rtf1" + header +
           "\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
           "{\\f2\\fmodern Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n" +
           body + "}";
}

// The blocks' texts joined by "\n"; line separators, no-break spaces and
// tabs stay as they are.
QString TextOf(const QTextDocument &document)
{
    // Reads the blocks directly because QTextDocument::toPlainText would turn U+2028 into a line
    // feed and U+00A0 into a blank, and the cases for \line and \~ could then no longer tell them
    // apart. An empty document still has one block, so it gives an empty string.
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.append(block.text());
    return blocks.join(QLatin1Char('\n'));
}

// Takes a whole file, not a body: callers add Page themselves or pass raw bytes. The read result
// is dropped, so tests that care about isRtf or complete call the reader directly.
QString Read(const QByteArray &rtf)
{
    QTextDocument document;
    ReadRtfIntoDocument(rtf, document);
    return TextOf(document);
}

// The format of the first character of the first occurrence of a word.
QTextCharFormat FormatOfWord(const QTextDocument &document, const QString &word)
{
    // The search ignores case and matches parts of words, so it returns the first place where the
    // letters occur. A test page must therefore not contain the wanted word inside an earlier one:
    // "under" has to come before "notunder", and "bold" before "unbold".
    const QTextCursor found = document.find(word);
    // An EXPECT, since the ASSERT macros need a function that returns void. After a miss the
    // function carries on and the caller's comparison is likely to fail as well; the word printed
    // here names the real cause.
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    // QTextCursor takes a non-const document even for reading. The cursor only moves and reads, so
    // the document stays as it was.
    QTextCursor at(const_cast<QTextDocument *>(&document));
    // QTextCursor::charFormat reports the character before the cursor, so the cursor goes one past
    // the start of the word. At the start itself it would report the run in front: for "italic" in
    // "bolditalic" that would be the bold one.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

// Margins, alignment and tab stops belong to the block, so the place inside the paragraph does not
// matter. A match never spans two blocks, which makes the block at the cursor the one holding the
// word. The search has the same first-occurrence rule as FormatOfWord.
QTextBlockFormat BlockFormatOfWord(const QTextDocument &document, const QString &word)
{
    const QTextCursor found = document.find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    return found.block().blockFormat();
}

// One row of a table-driven test: the name is printed when the row fails, the body goes through
// Page, and the expected text is in the form TextOf returns.
struct TextCase {
    const char *name;
    QByteArray body;
    QString expected;
};

// ---------------------------------------------------------------- what is RTF

TEST(RtfReader, OnlyRtfIsRead)
{
    // The signature has to be complete, backslash included, but blanks, line ends or a UTF-8 byte
    // order mark may stand before it. The near misses "{\rt" and "{rtf1" pin down that a brace and
    // a few matching letters are not enough.
    const struct {
        QByteArray bytes;
        bool isRtf;
    } cases[] = {
        {"", false},
        {"hello world", false},
        {"{\\rt", false},
        {"{rtf1 text}", false},
        {testsupport::hexBytes("89504e470d0a1a0a0000000d49484452"), false},
        {"{\\rtf1 text}", true},
        {"  \r\n{\\rtf1 text}", true},
        {"\xEF\xBB\xBF{\\rtf1 text}", true},
    };
    for (const auto &c : cases) {
        QTextDocument document;
        // Old content goes in first so that the empty text expected for non-RTF input shows the
        // document being cleared on refusal. With a fresh document that check would pass even if
        // the reader did nothing.
        document.setPlainText(QStringLiteral("old page"));
        const TRtfReadResult result = ReadRtfIntoDocument(c.bytes, document);
        EXPECT_EQ(result.isRtf, c.isRtf) << c.bytes.toStdString();
        EXPECT_EQ(document.toPlainText(), c.isRtf ? QStringLiteral("text") : QString()) << c.bytes.toStdString();
    }
}

// ---------------------------------------------------------------- characters

TEST(RtfReader, ControlSymbolsAndWordsGiveTheirCharacters)
{
    // The bodies do not end in \par, so no empty last block adds a "\n" to the expected text. One
    // blank after a control word ends that word and is swallowed: "\b0  plain" has two, and the
    // second is the one kept in "bold plain". The control-byte row splits its literal because a
    // C++ hex escape takes as many hex digits as follow, so "\x01b" would be a single character;
    // its five bytes are a, 01, b, 7f and c.
    const TextCase cases[] = {
        {"par", "one\\par two", "one\ntwo"},
        {"backslash newline is par", "one\\\ntwo", "one\ntwo"},
        {"page", "one\\page two", "one\ntwo"},
        {"line", "one\\line two", QStringLiteral("one") + QChar::LineSeparator + QStringLiteral("two")},
        {"tab", "a\\tab b", "a\tb"},
        {"nbsp", "a\\~b", QStringLiteral("a") + QChar(0x00A0) + QStringLiteral("b")},
        {"soft hyphen", "a\\-b", QStringLiteral("a") + QChar(0x00AD) + QStringLiteral("b")},
        {"non-breaking hyphen", "a\\_b", QStringLiteral("a") + QChar(0x2011) + QStringLiteral("b")},
        {"braces", "\\{x\\}", "{x}"},
        {"backslash", "a\\\\b", "a\\b"},
        {"quotes and dashes", "\\lquote x\\rquote\\ldblquote y\\rdblquote\\endash\\emdash\\bullet",
         QString::fromUtf8("\u2018x\u2019\u201Cy\u201D\u2013\u2014\u2022")},
        {"cr and lf in the file are not text", "a\r\nb\nc", "abc"},
        {"the delimiting blank belongs to the word", "\\b bold\\b0  plain", "bold plain"},
        {"unknown words are ignored", "a\\foo b\\bar12 c\\zz-4 d", "abcd"},
        {"unknown symbols are ignored", "a\\|b\\:c", "abc"},
        {"control bytes are dropped", QByteArray("a\x01" "b\x7f" "c", 5), "abc"},
        {"a literal tab is a tab", "a\tb", "a\tb"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Read(Page(c.body)), c.expected) << c.name;
}

// Bytes above 7f mean nothing without a code page, which comes from the font in use if that names
// one, else from the header, else 1252. Font 0 in Page has \fcharset0, so the 1250, 1251 and 932
// rows also show that character set 0 leaves the header's page in force. Once the group using font
// 9 closes, "caf\'e9" is read by the header's page again.
TEST(RtfReader, HexBytesAreDecodedInTheFileCodePage)
{
    // In a double-byte page one character may arrive as two escapes, so bytes must be gathered
    // before decoding: 82 a0 is one kana, not two characters. The last row goes further: its body
    // is \'95 followed by an escaped backslash, whose byte is 5c, and 95 5c together form one
    // character. Writing the backslash out as text of its own would break the pair.
    const struct {
        const char *name;
        QByteArray header;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"1252", "\\ansi\\ansicpg1252", "caf\\'e9 \\'80", QString::fromUtf8("café €")},
        {"1250", "\\ansi\\ansicpg1250", "\\'8ar\\'e1\\'9e", QString::fromUtf8("Šráž")},
        {"1251", "\\ansi\\ansicpg1251", "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2", QString::fromUtf8("Привет")},
        {"upper-case hex digits", "\\ansi\\ansicpg1251", "\\'CF\\'F0", QString::fromUtf8("Пр")},
        {"8-bit bytes written plainly", "\\ansi\\ansicpg1252", "caf\xe9", QString::fromUtf8("café")},
        {"unknown page falls back to 1252", "\\ansi\\ansicpg99999", "caf\\'e9", QString::fromUtf8("café")},
        {"absurd page number", "\\ansi\\ansicpg-5", "caf\\'e9", QString::fromUtf8("café")},
        {"no page given", "\\ansi", "caf\\'e9", QString::fromUtf8("café")},
        {"mac", "\\mac", "caf\\'8e", QString::fromUtf8("café")},
        {"double-byte page keeps its pairs", "\\ansi\\ansicpg932", "\\'82\\'a0\\'82\\'a2", QString::fromUtf8("あい")},
        {"a font's character set wins", "\\ansi\\ansicpg1252",
         "{\\fonttbl{\\f9\\fcharset204 Arial Cyr;}}{\\f9 \\'cf\\'f0} caf\\'e9", QString::fromUtf8("Пр café")},
        {"a font's code page wins", "\\ansi\\ansicpg1252", "{\\fonttbl{\\f9\\cpg1250 Arial CE;}}\\f9 \\'9e",
         QString::fromUtf8("ž")},
        {"escaped symbols join the bytes of a pair", "\\ansi\\ansicpg932", "\\'95\\\\", QString::fromUtf8("表")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Read(Page(c.body, c.header)), c.expected) << c.name;
}

// A malformed escape loses only what belongs to it. With no digit, just the backslash and quote
// go, so "a\'zzb" keeps both z; with one digit, that digit goes too, so "a\'4 b" keeps its blank.
// A brace behind the quote still closes its group, and a well-formed escape for a control byte
// gives no text.
TEST(RtfReader, BadHexEscapesAreDropped)
{
    const TextCase cases[] = {
        {"no digits", "a\\'zzb", "azzb"},
        {"one digit", "a\\'4 b", "a b"},
        {"at the end of the file", "a\\'4", "a"},
        {"escape then brace", "a{\\'}b", "ab"},
        {"escaped NUL", "a\\'00b", "ab"},
        {"escaped control", "a\\'07b", "ab"},
    };
    for (const TextCase &c : cases) {
        QByteArray rtf = Page(c.body);
        // Page puts a closing brace after the body, which would follow the digit, so this row
        // takes it off again. The name is wrapped in a QByteArray because == on two char pointers
        // would compare addresses, not letters.
        if (QByteArray(c.name) == "at the end of the file")
            rtf.chop(1);  // the escape is the last thing in the file
        EXPECT_EQ(Read(rtf), c.expected) << c.name;
    }
}

TEST(RtfReader, UnicodeCharactersSkipTheirFallback)
{
    const TextCase cases[] = {
        {"one fallback character", "\\u8364?5", QString::fromUtf8("€5")},
        {"a hex fallback", "\\u1076\\'e4a", QString::fromUtf8("дa")},
        {"uc0 has none", "\\uc0\\u8364 5", QString::fromUtf8("€5")},
        {"uc2", "\\uc2\\u8364xy5", QString::fromUtf8("€5")},
        {"a control word counts as one", "\\uc2\\u8364\\'80\\bullet 5", QString::fromUtf8("€5")},
        {"negative numbers are 16-bit", "\\u-3913?", QString(QChar(0xF0B7))},
        {"surrogate pair", "\\u-10179?\\u-8704?", QString::fromUtf8("😀")},
        {"lone surrogate", "\\u-10179?x", QString(QChar::ReplacementCharacter) + QStringLiteral("x")},
        {"the group's end ends the fallback", "{\\uc3\\u8364}abc", QString::fromUtf8("€abc")},
        {"uc is kept per group", "{\\uc0 }\\u8364?x", QString::fromUtf8("€x")},
        {"control code points are dropped", "a\\u0 ?b\\u7 ?c", "abc"},
        {"out of range", "\\u99999999999 ?x", QString(QChar::ReplacementCharacter) + QStringLiteral("x")},
        {"a fallback larger than what is left", "x\\uc1000000\\u8364 abc", QString::fromUtf8("x€")},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Read(Page(c.body)), c.expected) << c.name;
}

// ---------------------------------------------------------------- destinations

TEST(RtfReader, SkippedDestinationsLeaveNothingOnThePage)
{
    // Each row puts ordinary text beside the skipped part, so skipping too much fails as surely as
    // skipping too little. In the binary row \bin6 covers the six bytes }{\x\} and the next brace
    // closes the picture; a reader that parsed those bytes would lose count of its groups. The
    // star skips a group even when the word behind it is known, as with \b.
    const TextCase cases[] = {
        {"style sheet", "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}text", "text"},
        {"information", "{\\info{\\title The title}{\\author Someone}}text", "text"},
        {"starred unknown", "{\\*\\mystery hidden words {nested too}}text", "text"},
        {"starred known word is still skipped", "{\\*\\b hidden}text", "text"},
        {"generator", "{\\*\\generator Writer 1.0;}text", "text"},
        {"header and footer", "{\\header head}{\\footer foot}text", "text"},
        {"footnote", "text{\\footnote note}", "text"},
        {"picture", "{\\pict\\pngblip\\picw10 89504e470d0a1a0a0000}text", "text"},
        {"shape picture", "{\\*\\shppict{\\pict\\wmetafile8 0100090000}}{\\nonshppict{\\pict 0100}}text", "text"},
        {"object with result", "{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0105000002}{\\result{\\pict 00}}}text",
         "text"},
        {"binary data with braces and backslashes",
         "{\\pict\\bin6 }{\\x\\}}text", "text"},
        {"binary data in the body is not text", "a\\bin3 xyzb", "ab"},
        {"hidden text", "a{\\v hidden}b\\v c\\v0 d", "abd"},
        {"list table and old numbering", "{\\*\\listtable{\\list x}}{\\pn\\pnlvlblt{\\pntxtb x}}text", "text"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(Read(Page(c.body)), c.expected) << c.name;
}

TEST(RtfReader, FontAndColourTablesAreRead)
{
    // The runs are written without blanks between them, since the blank after each control word
    // only ends that word. This is why the expected text is one long string. The groups bring the
    // font and colour back to the defaults after each run.
    QTextDocument document;
    ReadRtfIntoDocument(Page("{\\f1 times}{\\f2 courier}{\\f7 unknown}plain{\\cf1 red}{\\cf2 blue}{\\cf0 auto}{\\cf99 none}"),
                        document);
    EXPECT_EQ(TextOf(document), QStringLiteral("timescourierunknownplainredblueautonone"));
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("times")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Times New Roman")});
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("times")).fontStyleHint(), QFont::Serif);
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("courier")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Courier New")});
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("courier")).fontStyleHint(), QFont::TypeWriter);
    // \deff0 names the font of text that names none, and of a font that is not in the table.
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("plain")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Arial")});
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("unknown")).fontFamilies().toStringList(),
              QStringList{QStringLiteral("Arial")});
    // The colour table in Page begins with a lone ";", which makes entry 0 the automatic colour.
    // Red is therefore number 1 and blue number 2.
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("red")).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("blue")).foreground().color(), QColor(0, 0, 255));
    // Asks for the property, not the colour, because a format without a foreground still returns a
    // default brush, whose colour is black. Entry 0 and an index beyond the table must both leave
    // the property unset, so that the view's own text colour applies.
    EXPECT_FALSE(FormatOfWord(document, QStringLiteral("auto")).hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_FALSE(FormatOfWord(document, QStringLiteral("none")).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(RtfReader, FontTablesAsWritersWriteThem)
{
    // Entries without their own groups, a font name with alternates and
    // panose data, and an entry whose ";" is missing.
    QTextDocument document;
    // Without groups, the ";" alone separates Alpha from the next entry. The starred groups inside
    // font 1 must not add to its name, which has to come out as "Beta". Delta has no ";", so the
    // end of its group must finish the entry.
    ReadRtfIntoDocument("{\\rtf1\\ansi{\\fonttbl\\f0\\fnil Alpha;\\f1\\fnil{\\*\\panose 020b0604}{\\*\\falt Gamma}Beta;"
                        "{\\f2 Delta}}\\f0 a\\f1 b\\f2 d}",
                        document);
    // Checked before the fonts, because a table name leaking onto the page would also put an
    // earlier "a" or "b" in the way of the search.
    EXPECT_EQ(TextOf(document), QStringLiteral("abd"));
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("a")).fontFamilies().toStringList(), QStringList{"Alpha"});
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("b")).fontFamilies().toStringList(), QStringList{"Beta"});
    EXPECT_EQ(FormatOfWord(document, QStringLiteral("d")).fontFamilies().toStringList(), QStringList{"Delta"});
}

// ---------------------------------------------------------------- formatting

TEST(RtfReader, CharacterFormattingIsKept)
{
    // The size set at the start belongs to the outer group, and each styled run has its own group
    // inside. A run thus inherits 10 points and must give back whatever it changed, which the
    // unstyled "small" at the end confirms.
    QTextDocument document;
    ReadRtfIntoDocument(Page("\\fs20 {\\b bold}{\\i italic}{\\ul under}{\\uldb double}{\\ul\\ulnone notunder}"
                             "{\\strike struck}{\\fs48 big}{\\super up}{\\sub down}{\\highlight2 marked}"
                             "{\\b\\i\\plain reset}{\\b\\b0 unbold}small"),
                        document);
    const auto format = [&](const char *word) { return FormatOfWord(document, QString::fromLatin1(word)); };
    EXPECT_EQ(format("bold").fontWeight(), QFont::Bold);
    // The run before this one was bold, so a normal weight here shows that closing the group undid
    // it.
    EXPECT_EQ(format("italic").fontWeight(), QFont::Normal);
    EXPECT_TRUE(format("italic").fontItalic());
    EXPECT_TRUE(format("under").fontUnderline());
    EXPECT_TRUE(format("double").fontUnderline());
    EXPECT_FALSE(format("notunder").fontUnderline());
    EXPECT_TRUE(format("struck").fontStrikeOut());
    // \fs counts half points: 48 is 24 points, and the 20 at the start of the page is 10.
    EXPECT_DOUBLE_EQ(format("big").fontPointSize(), 24.0);
    EXPECT_DOUBLE_EQ(format("small").fontPointSize(), 10.0);
    EXPECT_EQ(format("up").verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(format("down").verticalAlignment(), QTextCharFormat::AlignSubScript);
    // Highlight numbers index the same colour table as \cf, so 2 is blue here.
    EXPECT_EQ(format("marked").background().color(), QColor(0, 0, 255));
    EXPECT_EQ(format("reset").fontWeight(), QFont::Normal);
    EXPECT_FALSE(format("reset").fontItalic());
    // \plain goes back to the format's default of 12 points, not to the 10 points set around the
    // group.
    EXPECT_DOUBLE_EQ(format("reset").fontPointSize(), 12.0);
    EXPECT_EQ(format("unbold").fontWeight(), QFont::Normal);
}

TEST(RtfReader, ParagraphLayoutIsKept)
{
    // Paragraph words stay in force across \par until \pard resets them, which is why each
    // paragraph here opens with \pard. The control words must apply to the block in which their
    // text ends up, not to the one after it.
    QTextDocument document;
    ReadRtfIntoDocument(Page("\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\qj justified\\par"
                             "\\pard\\li720\\ri360\\fi-360\\sb120\\sa240 indented\\par"
                             "\\pard\\tx1440\\tqr\\tx4320\\tqc\\tx2880\\tqdec\\tx5760 tabbed\\par"
                             "\\pard\\li720\\fi-360 hanging\\par\\pard\\li720\\fi-360\\tx2880 moved\\par"
                             "\\pard\\li720\\tx360\\tqr\\tx1440 shifted\\par"
                             "\\pard\\rtlpar rtl\\par\\pard left\\par"
                             "{\\pard\\qc last}"),
                        document);
    EXPECT_EQ(BlockFormatOfWord(document, "centred").alignment(), Qt::AlignHCenter);
    EXPECT_EQ(BlockFormatOfWord(document, "right").alignment(), Qt::AlignRight);
    EXPECT_EQ(BlockFormatOfWord(document, "justified").alignment(), Qt::AlignJustify);
    const QTextBlockFormat indented = BlockFormatOfWord(document, "indented");
    // 1440 twips make an inch, so 15 twips are one pixel: 720 / 15 = 48, 360 / 15 = 24, 120 / 15 =
    // 8 and 240 / 15 = 16. A negative indent is a hanging first line.
    EXPECT_DOUBLE_EQ(indented.leftMargin(), 48.0);  // 720 twips at 96 pixels an inch
    EXPECT_DOUBLE_EQ(indented.rightMargin(), 24.0);
    EXPECT_DOUBLE_EQ(indented.textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(indented.topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(indented.bottomMargin(), 16.0);
    // \tqr, \tqc and \tqdec set the kind of the next \tx alone; the first stop has none and is a
    // left tab. The stop at 4320 is written before the one at 2880, so the expected order also
    // shows the list being sorted by position.
    const QList<QTextOption::Tab> tabs = BlockFormatOfWord(document, "tabbed").tabPositions();
    // An ASSERT, because the lines below index the list and must not run when it is shorter.
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[0], QTextOption::Tab(96, QTextOption::LeftTab));
    EXPECT_EQ(tabs[1], QTextOption::Tab(192, QTextOption::CenterTab));
    EXPECT_EQ(tabs[2], QTextOption::Tab(288, QTextOption::RightTab));
    EXPECT_EQ(tabs[3], QTextOption::Tab(384, QTextOption::DelimiterTab, QLatin1Char('.')));
    // Tab stops count from the column's left edge, the view's from the line's
    // start; a hanging indent is a tab stop of its own.
    EXPECT_EQ(BlockFormatOfWord(document, "hanging").tabPositions(),
              (QList<QTextOption::Tab>{QTextOption::Tab(24, QTextOption::LeftTab)}));
    // The first line starts at 720 - 360 = 360 twips. The hanging stop sits at the left indent,
    // (720 - 360) / 15 = 24 pixels from there, and the written stop at (2880 - 360) / 15 = 168.
    EXPECT_EQ(BlockFormatOfWord(document, "moved").tabPositions(),
              (QList<QTextOption::Tab>{QTextOption::Tab(24, QTextOption::LeftTab),
                                       QTextOption::Tab(168, QTextOption::LeftTab)}));
    // With no first-line indent the line starts at 720 twips. The stop at 360 lies before that and
    // drops out; the one at 1440 becomes (1440 - 720) / 15 = 48 and keeps its right alignment.
    EXPECT_EQ(BlockFormatOfWord(document, "shifted").tabPositions(),
              (QList<QTextOption::Tab>{QTextOption::Tab(48, QTextOption::RightTab)}));
    EXPECT_EQ(BlockFormatOfWord(document, "rtl").layoutDirection(), Qt::RightToLeft);
    // The paragraph before was right-to-left, so these lines check that \pard also clears the
    // direction and the margins.
    EXPECT_EQ(BlockFormatOfWord(document, "left").alignment(), Qt::AlignLeft);
    EXPECT_EQ(BlockFormatOfWord(document, "left").layoutDirection(), Qt::LeftToRight);
    EXPECT_DOUBLE_EQ(BlockFormatOfWord(document, "left").leftMargin(), 0.0);
    // A last paragraph without \par keeps the layout its text was read in.
    EXPECT_EQ(BlockFormatOfWord(document, "last").alignment(), Qt::AlignHCenter);
}

TEST(RtfReader, ParametersOutOfRangeAreClamped)
{
    QTextDocument document;
    // The first number does not fit into 64 bits, so the parser has to stop at a bound while
    // collecting digits and not wrap round. Each size has its own group so that one bad value
    // cannot affect the next.
    ReadRtfIntoDocument(Page("{\\fs99999999999999999999 huge}{\\fs-40 negative}{\\fs0 zero}"
                             "{\\cf-3 colour}\\li99999999 indented\\par"),
                        document);
    // Too large a size is cut to 3276 half points, which is 1638 points. A zero or negative size
    // is treated differently: it gives the default 12 points, not the nearest allowed value.
    EXPECT_DOUBLE_EQ(FormatOfWord(document, "huge").fontPointSize(), 1638.0);
    EXPECT_DOUBLE_EQ(FormatOfWord(document, "negative").fontPointSize(), 12.0);
    EXPECT_DOUBLE_EQ(FormatOfWord(document, "zero").fontPointSize(), 12.0);
    EXPECT_FALSE(FormatOfWord(document, "colour").hasProperty(QTextFormat::ForegroundBrush));
    // Indents are capped at 31680 twips, 22 inches, which comes to 2112 pixels.
    EXPECT_DOUBLE_EQ(BlockFormatOfWord(document, "indented").leftMargin(), 31680 / 15.0);
}

TEST(RtfReader, ColourTableValuesAreClampedToBytes)
{
    QTextDocument document;
    // The parts are limited one by one: 999 becomes 255, -5 becomes 0, and 128 passes through.
    ReadRtfIntoDocument("{\\rtf1{\\colortbl;\\red999\\green-5\\blue128;}{\\cf1 x}}", document);
    EXPECT_EQ(FormatOfWord(document, "x").foreground().color(), QColor(255, 0, 128));
}

// ---------------------------------------------------------------- fields

TEST(RtfReader, HyperlinkTargetTakesTheUrlAndLeavesTheSwitches)
{
    // The instruction is taken after RTF escapes are undone, but doubled backslashes inside quotes
    // still stand for one, as the path row shows. Which switches take an argument matters: \o and
    // \t do, so their quoted text must not be mistaken for the address, while \m and \n do not, so
    // they must not swallow it. The argument of \l is a place within the page and is joined on
    // with "#". An empty string means there is no link.
    const struct {
        const char *instruction;
        const char *target;
    } cases[] = {
        {"HYPERLINK \"http://example.org/\"", "http://example.org/"},
        {" hyperlink \"https://example.org/a b\" ", "https://example.org/a b"},
        {"HYPERLINK http://example.org/plain", "http://example.org/plain"},
        {"HYPERLINK \"http://example.org/\" \\o \"A tip\"", "http://example.org/"},
        {"HYPERLINK \\o \"A tip\" \"http://example.org/\"", "http://example.org/"},
        {"HYPERLINK \\t \"_blank\" \"http://example.org/\" \\* MERGEFORMAT", "http://example.org/"},
        {"HYPERLINK \\l \"_Top\"", "#_Top"},
        {"HYPERLINK \"http://example.org/page\" \\l \"part\"", "http://example.org/page#part"},
        {"HYPERLINK \\m \\n \"http://example.org/\"", "http://example.org/"},
        {"HYPERLINK \"  \x01http://example.org/\x02 \"", "http://example.org/"},
        {"HYPERLINK \"C:\\\\Program Files\\\\tool.exe\"", "C:\\Program Files\\tool.exe"},
        {"HYPERLINK \"\"", ""},
        {"HYPERLINK", ""},
        {"HYPERLINKS \"http://example.org/\"", ""},
        {"PAGE \\* MERGEFORMAT", ""},
        {"", ""},
        {"HYPERLINK \"http://example.org/unclosed", "http://example.org/unclosed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HyperlinkTarget(QString::fromLatin1(c.instruction)), QString::fromLatin1(c.target)) << c.instruction;
}

TEST(RtfReader, HyperlinkFieldsBecomeLinksShowingTheirResult)
{
    QTextDocument document;
    // The second field writes its switch as an escaped backslash, so the instruction text holds a
    // single one before the l. The \datafield group lies inside the instruction's group and must
    // not become part of the address.
    ReadRtfIntoDocument(
        Page("See {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\" }}{\\fldrslt{\\ul\\cf2 the {\\b site}}}}, "
             "{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt up}} "
             "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} {\\field{\\*\\fldinst HYPERLINK \"http://x.org/\"}} "
             "{\\field\\fldlock{\\*\\fldinst{HYPERLINK \"mailto:a@example.org\"}{\\*\\datafield 00d0c9ea79f9bace}}"
             "{\\fldrslt{\\plain mail}}} end"),
        document);
    // The two blanks before "mail" stand on either side of the field that has no result: it shows
    // nothing, not even its address.
    EXPECT_EQ(TextOf(document), QStringLiteral("See the site, up 7  mail end"));
    const QTextCharFormat site = FormatOfWord(document, "the");
    EXPECT_TRUE(site.isAnchor());
    EXPECT_EQ(site.anchorHref(), QStringLiteral("https://example.org/"));
    EXPECT_TRUE(site.fontUnderline());
    EXPECT_EQ(site.foreground().color(), QColor(0, 0, 255));
    // The nested bold group is a separate run, so the link must carry over into groups opened
    // within the result.
    EXPECT_EQ(FormatOfWord(document, "site").anchorHref(), QStringLiteral("https://example.org/"));
    EXPECT_EQ(FormatOfWord(document, "site").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatOfWord(document, "up").anchorHref(), QStringLiteral("#top"));
    EXPECT_FALSE(FormatOfWord(document, "7").isAnchor());
    EXPECT_EQ(FormatOfWord(document, "mail").anchorHref(), QStringLiteral("mailto:a@example.org"));
    // The result begins with \plain and never asks for underlining, so the underline has to come
    // from the link itself and, like the target, must survive the reset.
    EXPECT_TRUE(FormatOfWord(document, "mail").fontUnderline());
    EXPECT_FALSE(FormatOfWord(document, "end").isAnchor());
    EXPECT_FALSE(FormatOfWord(document, "See").isAnchor());
}

// ---------------------------------------------------------------- bad input

TEST(RtfReader, UnbalancedBracesReadWhatIsThere)
{
    {
        QTextDocument document;
        // Reading stops with two groups still open. The text so far is kept and the input still
        // counts as RTF; only the complete flag tells the caller that the end is missing.
        const TRtfReadResult result = ReadRtfIntoDocument("{\\rtf1 one\\par {\\b two", document);
        EXPECT_TRUE(result.isRtf);
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(TextOf(document), QStringLiteral("one\ntwo"));
    }
    {
        QTextDocument document;
        // The brace after "one" closes the outermost group, and that ends the file. What follows
        // is ignored, further groups included, and does not make the result incomplete.
        const TRtfReadResult result = ReadRtfIntoDocument("{\\rtf1 one}} two {three}", document);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(TextOf(document), QStringLiteral("one"));
    }
    EXPECT_EQ(Read("{\\rtf1 a}b}c}}}"), QStringLiteral("a"));
    EXPECT_EQ(Read("{\\rtf1 {{{a}"), QStringLiteral("a"));
}

TEST(RtfReader, DeepNestingIsBoundedAndTheRestStillReads)
{
    // Far beyond the bound, and deep enough that a reader calling itself for each group could run
    // out of stack.
    const int depth = 100000;
    {
        // Groups beyond the bound are skipped whole; the text after them shows.
        const QByteArray rtf = "{\\rtf1 before " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + " after}";
        QTextDocument document;
        // The result is complete only if the skipped groups are still counted, so that their
        // closing braces are not taken for the end of the file. The two blanks in the expected
        // text are the one before the nested part and the one after it.
        const TRtfReadResult result = ReadRtfIntoDocument(rtf, document);
        EXPECT_TRUE(result.complete);
        EXPECT_EQ(TextOf(document), QStringLiteral("before  after"));
    }
    {
        // Within the bound nothing is lost.
        const int shallow = kRtfMaxGroupDepth - 2;
        const QByteArray rtf = "{\\rtf1 " + QByteArray(shallow, '{') + "\\b inner" + QByteArray(shallow, '}') + " outer}";
        QTextDocument document;
        ReadRtfIntoDocument(rtf, document);
        EXPECT_EQ(TextOf(document), QStringLiteral("inner outer"));
        EXPECT_EQ(FormatOfWord(document, "inner").fontWeight(), QFont::Bold);
        // Bold was set at the innermost level, so a normal weight here shows the earlier format
        // coming back once the groups have closed.
        EXPECT_EQ(FormatOfWord(document, "outer").fontWeight(), QFont::Normal);
    }
    // Never closed at all.
    EXPECT_EQ(Read("{\\rtf1 x" + QByteArray(depth, '{')), QStringLiteral("x"));
}

TEST(RtfReader, OverlongCountsStopAtTheEndOfTheFile)
{
    // The count runs past the closing brace, so the rest of the file is taken as binary data. The
    // second count is also too large for 64 bits and must behave the same way.
    EXPECT_EQ(Read("{\\rtf1 a\\bin999999999 bc}"), QStringLiteral("a"));
    EXPECT_EQ(Read("{\\rtf1 a\\bin99999999999999999999 bc}"), QStringLiteral("a"));
    // A negative count skips nothing; the blank after it merely ends the control word, which
    // leaves "bc" as text.
    EXPECT_EQ(Read("{\\rtf1 a\\bin-5 bc}"), QStringLiteral("abc"));
    EXPECT_EQ(Read("{\\rtf1 a\\uc999999999\\u66 bc}"), QStringLiteral("aB"));
    // A control word of many letters is read to its end and matches nothing.
    EXPECT_EQ(Read("{\\rtf1 a\\" + QByteArray(100000, 'b') + " c}"), QStringLiteral("ac"));
    // The digits must be read to the end even after the value has reached its bound; stopping
    // early would spill the remaining nines onto the page.
    EXPECT_EQ(Read("{\\rtf1 a\\fs" + QByteArray(100000, '9') + " c}"), QStringLiteral("ac"));
}

// A page with most of what the reader knows, for cutting and mutating.
QByteArray RichPage()
{
    // Two tests depend on this content. EveryCutOfAPageReads looks for "Title" as visible text and
    // for "Normal", "Arial" and "89504e47" as text that must never show, so those words have to
    // stay in their present roles. The \bin4 data is {}\} and holds an unmatched brace, so the
    // page balances only when the count is obeyed. The closing brace must remain the last byte, or
    // shorter cuts would count as complete too.
    return Page("{\\stylesheet{\\s0 Normal;}}{\\*\\generator x;}\\uc1\\pard\\qc\\b\\fs32 Title\\b0\\par"
                "\\pard\\li720\\fi-360\\tx1440 caf\\'e9 \\u8364\\'80 {\\i it} {\\ul u} {\\cf1 red}\\tab t\\line l\\par"
                "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\" \\\\o \"tip\"}}{\\fldrslt{\\ul link}}}"
                "{\\pict\\pngblip 89504e47\\bin4 {}\\}0d0a}{\\object{\\*\\objdata 0102}{\\result x}}"
                "\\~\\-\\{\\}\\\\ a@example.org\\par");
}

TEST(RtfReader, EveryCutOfAPageReads)
{
    const QByteArray page = RichPage();
    const QString whole = Read(page);
    // Guards the loop below: its checks are about text that is absent, and they would all pass if
    // the page read as empty.
    ASSERT_TRUE(whole.contains(QStringLiteral("Title")));
    // Starts at length 0 and ends with the whole page, so a cut falls inside control words, hex
    // escapes, binary data and field instructions alike.
    for (qsizetype length = 0; length <= page.size(); ++length) {
        QTextDocument document;
        const TRtfReadResult result = ReadRtfIntoDocument(page.left(length), document);
        // The last byte closes the outermost group, so any shorter piece has to be reported as
        // incomplete, including pieces too short to be recognised as RTF.
        EXPECT_EQ(result.complete, length == page.size()) << length;
        // What a cut file shows never holds hex data or table text.
        const QString text = TextOf(document);
        EXPECT_FALSE(text.contains(QStringLiteral("89504e47"))) << length;
        EXPECT_FALSE(text.contains(QStringLiteral("Arial"))) << length;
        EXPECT_FALSE(text.contains(QStringLiteral("Normal"))) << length;
    }
}

TEST(RtfReader, RandomAndMutatedBytesNeverBreakTheReader)
{
    // A fixed seed gives the same sequence on each run, so the round number in a failure message
    // is enough to reproduce the input. Adding or removing a call to random() changes the rounds
    // that follow.
    std::mt19937 random(20240611);
    const QByteArray page = RichPage();
    // Weighted towards bytes that steer the parser: braces, backslash, quote, star, digits, minus
    // and ";". The array also holds its terminating zero, which the sizeof - 1 below leaves out.
    const char alphabet[] = "{}\\'*abuc019-; \r\n\x80\xff";
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        // The three kinds take turns, giving 1000 rounds each. The first two begin with the
        // signature, since without it the reader would refuse the bytes at once and nothing deeper
        // would be tried.
        switch (round % 3) {
        case 0: {  // random bytes behind the signature
            bytes = "{\\rtf1 ";
            const int size = int(random() % 400);
            for (int i = 0; i < size; ++i)
                bytes.append(char(random() % 256));
            break;
        }
        case 1: {  // RTF-ish noise
            bytes = "{\\rtf1 ";
            const int size = int(random() % 400);
            for (int i = 0; i < size; ++i)
                bytes.append(alphabet[random() % (sizeof alphabet - 1)]);
            break;
        }
        default: {  // the rich page with a few bytes changed, removed or repeated
            bytes = page;
            const int changes = 1 + int(random() % 8);
            // A removal can take up to 20 bytes, so the size is checked before each change: with
            // nothing left, the modulus below would divide by zero.
            for (int i = 0; i < changes && !bytes.isEmpty(); ++i) {
                const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
                switch (random() % 3) {
                case 0: bytes[at] = char(random() % 256); break;
                case 1: bytes.remove(at, 1 + qsizetype(random() % 20)); break;
                // mid() returns an array of its own, so the repeated piece is not disturbed while
                // insert() moves the bytes. A piece reaching past the end is simply shorter.
                default: bytes.insert(at, bytes.mid(at, 1 + qsizetype(random() % 20))); break;
                }
            }
            break;
        }
        }
        QTextDocument document;
        ReadRtfIntoDocument(bytes, document);
        const QString text = TextOf(document);
        for (const QChar c : text) {
            // Blocks are joined by line feeds; nothing else below a blank.
            const bool allowed = c == QLatin1Char('\t') || c == QLatin1Char('\n') || c.unicode() >= 0x20;
            ASSERT_TRUE(allowed && c.unicode() != 0x7F) << "round " << round << " char " << int(c.unicode());
        }
        // Surrogates must come in pairs, high then low, whatever the input said. On a high half
        // the check itself steps i on to the low half, so the loop continues behind the pair; the
        // bounds test comes first, so a high half at the very end fails without reading past the
        // text.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate())
                ASSERT_TRUE(i + 1 < text.size() && text[++i].isLowSurrogate()) << "round " << round;
            else
                ASSERT_FALSE(text[i].isLowSurrogate()) << "round " << round;
        }
    }
}

TEST(RtfReader, AFileOfSeveralMegabytesReads)
{
    QByteArray body;
    const QByteArray paragraph = "{\\b word} caf\\'e9 \\u8364? plain text of a line\\par\n";
    // The paragraph is 51 bytes, so 4194304 / 51 gives 82241 copies, a little under 4 MiB.
    const int paragraphs = 4 * 1024 * 1024 / int(paragraph.size());
    body.reserve(paragraphs * paragraph.size());
    for (int i = 0; i < paragraphs; ++i)
        body += paragraph;
    QTextDocument document;
    const TRtfReadResult result = ReadRtfIntoDocument(Page(body), document);
    EXPECT_TRUE(result.complete);
    // Each \par opens a new block, and the last one opens an empty block that stays at the end,
    // hence one more than the paragraphs written.
    EXPECT_EQ(document.blockCount(), paragraphs + 1);
    EXPECT_EQ(document.begin().text(), QString::fromUtf8("word café € plain text of a line"));
}

// ---------------------------------------------------------------- files

// A small file is read with a buffer of its size, not the 64 MiB limit:
// held to 32 MiB more address space, it still loads.
TEST(RtfReader, ASmallFileIsReadWithoutReservingTheSizeLimit)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    testsupport::ScratchDir scratch;
    // Written before the limited part begins, so the limit bears on the loading alone.
    const QString page = scratch.write("small.rtf", "{\\rtf1 text}");
    // 32LL << 20 is 32 MiB, half the size limit: a buffer as large as the limit could not be had,
    // while the few bytes of this file fit easily.
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(32LL << 20, [&] {
        QTextDocument document;
        return LoadRtfFile(page, document) && document.toPlainText().contains(QStringLiteral("text"));
    }));
}

TEST(RtfReader, LoadRtfFileRefusesWhatItCannotRead)
{
    testsupport::ScratchDir scratch;
    // One document serves the whole test on purpose. Each refusal follows a successful load, so
    // isEmpty() afterwards shows that the old page was removed and not left standing under a
    // failed load.
    QTextDocument document;
    EXPECT_TRUE(LoadRtfFile(scratch.write("page.rtf", "{\\rtf1 text}"), document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("text"));

    EXPECT_FALSE(LoadRtfFile(scratch.file("missing.rtf"), document));
    EXPECT_TRUE(document.isEmpty());

    // Fills the document again; as an ASSERT, because the emptiness check below would mean nothing
    // if this load had failed.
    ASSERT_TRUE(LoadRtfFile(scratch.write("page.rtf", "{\\rtf1 text}"), document));
    EXPECT_FALSE(LoadRtfFile(scratch.write("plain.txt", "just text"), document));
    EXPECT_TRUE(document.isEmpty());

    // A file larger than the limit is refused without being read (sparse).
    QFile huge(scratch.file("huge.rtf"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Begins as valid RTF, so that the size is the one reason left for refusing it.
    huge.write("{\\rtf1 text}");
    // Growing the file by resize() makes it one byte too large without writing that much data. It
    // is closed before the load, so the start of the file has reached the disk.
    ASSERT_TRUE(huge.resize(kRtfMaxFileSize + 1));
    huge.close();
    ASSERT_TRUE(LoadRtfFile(scratch.write("page.rtf", "{\\rtf1 text}"), document));
    EXPECT_FALSE(LoadRtfFile(huge.fileName(), document));
    EXPECT_TRUE(document.isEmpty());
}

// ---------------------------------------------------------------- against unrtf

// The words of a text: runs of letters and digits.
QStringList WordsOf(const QString &text)
{
    // Blanks, line breaks, punctuation and bullets fall away here, so the two programs may lay out
    // a page differently and still agree. An accented letter counts as a letter, so a word
    // containing one stays whole if it was decoded properly.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

// Our page's text without its links: unrtf writes a placeholder in place of a
// link's result, so links are compared apart. (unrtf knows a link only when
// its instruction has a group of its own, so the pages here give it one; the
// reader's own tests cover the other form.)
QString TextOutsideLinks(const QTextDocument &document)
{
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of characters with one format, so a link with a bold part inside
        // takes several. Each becomes a blank and not nothing, which keeps the words before and
        // after it from running together.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            text += it.fragment().charFormat().isAnchor() ? QStringLiteral(" ") : it.fragment().text();
        text += QLatin1Char('\n');
    }
    return text;
}

// unrtf's HTML rendering of the file, as text (through Qt's HTML reader),
// without its links; empty when unrtf is not installed.
std::optional<QString> UnrtfText(const QString &fileName, const QString &workFolder, int *links)
{
    // Looked up on each call; a missing program is a normal outcome for the caller, and the link
    // count is then left untouched.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        return std::nullopt;
    QProcess process;
    // The scratch folder is the working directory, so files the program might write by relative
    // name do not land in the source or build tree.
    process.setWorkingDirectory(workFolder);
    process.start(unrtf, {QStringLiteral("--nopict"), QStringLiteral("--html"), fileName});
    // Waits at most 30 seconds. A timeout is recorded as a failure, but whatever output has
    // arrived is still compared.
    EXPECT_TRUE(process.waitForFinished(30000));
    QString html = QString::fromUtf8(process.readAllStandardOutput());
    // The match is the shortest one, so two links on a line are not taken as one, and the dot also
    // matches line breaks because a link may run over several lines of HTML.
    static const QRegularExpression link(QStringLiteral("<a [^>]*>.*?</a>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    *links = int(html.count(link));
    // Comes after the counting, which needs the links still in place. As in TextOutsideLinks, a
    // blank takes their place so that both sides split into the same words.
    html.replace(link, QStringLiteral(" "));
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

QByteArray ShippedTeacherPage()
{
    // The path starts from the test data folder and climbs to the programs folder; cleanPath folds
    // the ".." parts away. If the file cannot be opened, the failure is recorded and an empty
    // array comes back, which then also fails the check for words.
    QFile file(QDir::cleanPath(testsupport::dataFile(QStringLiteral("../../programs/classnote/instructions/teacher.rtf"))));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

TEST(RtfReader, WordsAgreeWithUnrtf)
{
    const struct {
        const char *name;
        QByteArray rtf;
    } pages[] = {
        {"the shipped teacher page", ShippedTeacherPage()},
        {"a word processor's page",
         "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff0\\deff0\\stshfdbch0\\stshfloch31506\\deflang2057"
         "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
         "{\\f3\\fbidi \\froman\\fcharset2\\fprq2{\\*\\panose 05050102010706020507}Symbol;}}"
         "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}"
         "{\\*\\defchp \\fs22\\lang2057}{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\fs22 \\snext0 Normal;}}"
         "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}}}}"
         "{\\*\\rsidtbl \\rsid1}{\\*\\generator Microsoft Word 16;}{\\info{\\title Lesson}{\\author T}}"
         "{\\*\\xmlnstbl {\\xmlns1 http://schemas.example/}}\\paperw11906\\paperh16838"
         "\\pard\\plain \\ltrpar\\qc \\li0\\ri0\\sa160\\f0\\fs28\\b Lesson plan for \\u8216\\'91week one\\u8217\\'92\\b0\\par"
         "\\pard\\plain \\ltrpar\\ql \\fi-360\\li720\\sa160{\\listtext\\pard\\plain \\f3 \\'b7\\tab}"
         "Open the text files and make a word list\\u8212\\'97quickly.\\par"
         "{\\listtext\\pard\\plain \\f3 \\'b7\\tab}Sort it by frequency; compare na\\'efve guesses.\\par"
         "\\pard\\plain \\ltrpar\\ql Ask at {\\field{\\*\\fldinst {HYPERLINK \"mailto:office@example.org\" }}"
         "{\\fldrslt {\\cf2\\ul office}}} before Friday.\\par}"},
        {"an office suite's page",
         "{\\rtf1\\ansi\\deff3\\adeflang1025{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times New Roman;}"
         "{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}"
         "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue128;}"
         "{\\stylesheet{\\s0\\snext0\\dbch\\af7\\langfe2052\\loch\\f3\\fs24\\lang2057 Default Paragraph Style;}"
         "{\\*\\cs15\\cf2\\ul Internet Link;}}{\\*\\generator Office/7.4;}"
         "{\\info{\\creatim\\yr2024\\mo1\\dy1\\hr10\\min0}{\\revtim\\yr2024\\mo1\\dy2}}\\deftab709\\viewscale100"
         "{\\*\\pgdsctbl{\\pgdsc0\\pgdscuse451\\pgwsxn11906\\pghsxn16838\\pgdscnxt0 Default Page Style;}}"
         "\\formshade{\\*\\pgdscno0}\\paperh16838\\paperw11906\\margl1134\\sectd\\sbknone\\pgndec"
         "\\pard\\plain \\s0\\dbch\\af7\\loch\\f3\\fs24\\lang2057{\\rtlch \\ltrch\\loch Homework for "
         "\\u8222\\'84Monday\\u8220\\'93: read pages 3\\u8211\\'969}\\par "
         "\\pard\\plain \\s0\\qc{\\b\\rtlch \\ltrch\\loch Stra\\u223\\'dfe und Gr\\u252\\'fc\\u223\\'dfe}"
         "{\\rtlch \\ltrch\\loch  at }{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/de\"}}{\\fldrslt "
         "{\\cf2\\ul\\ulc0\\rtlch \\ltrch\\loch the German page}}}\\par }"},
        {"Cyrillic in 1251",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\\pard\\f0 "
         "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'ec\\'e8\\'f0! \\u1044\\'c4\\u1072\\'e0 \\par}"},
        {"Central European in 1250",
         "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fnil\\fcharset238 Arial;}}\\pard\\f0 "
         "\\'8ealu\\'9d ko\\'f2 \\'fa\\'9ee\\'ec\\par}"},
    };
    testsupport::ScratchDir scratch;
    bool ran = false;
    for (const auto &page : pages) {
        const QString file = scratch.write(QStringLiteral("page.rtf"), page.rtf);
        QTextDocument document;
        ReadRtfIntoDocument(page.rtf, document);
        int unrtfLinks = 0;
        const std::optional<QString> reference = UnrtfText(file, scratch.path(), &unrtfLinks);
        // Missing for one page means missing for them all, so the loop ends; ran then stays false
        // and the test is reported as skipped, not passed.
        if (!reference)
            break;
        ran = true;
        const QStringList ours = WordsOf(TextOutsideLinks(document));
        // Two empty lists would be equal, so a page that yields no words at all has to fail here.
        EXPECT_FALSE(ours.isEmpty()) << page.name;
        EXPECT_EQ(ours, WordsOf(*reference)) << page.name;
        int ourLinks = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // Reset for each block, so a link that ends one paragraph and another that begins the
            // next count as two.
            bool inLink = false;
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const bool anchor = it.fragment().charFormat().isAnchor();
                // Counts the step from plain text into a link, not each fragment: a link made of a
                // plain and a bold run adds one, because inLink is already true at the second run.
                ourLinks += anchor && !inLink;
                inLink = anchor;
            }
        }
        EXPECT_EQ(ourLinks, unrtfLinks) << page.name;
    }
    if (!ran)
        GTEST_SKIP() << "unrtf is not installed";
}

}  // namespace
