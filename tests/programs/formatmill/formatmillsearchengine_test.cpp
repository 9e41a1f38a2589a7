/*
 * Checks how conversion instructions, lines such as "a" -> "b" with optional slash letters in
 * front, become records in a TFormatmillTranslationList. Text enters through SetTextStr,
 * LoadFromStream or LoadFromFile, and the mode set beforehand decides how the options are read.
 * The tests then inspect the records' flags, search texts and parameters, along with the switches
 * a load leaves on the list. Later tests cover encodings, memory use, damaged input, the handing
 * of records to TTextConvertSWItems, and the log.
 */
#include "programs/formatmill/formatmillsearchengine.h"

#include "outside/logging_utilities.h"
#include "outside/user_input_wildcard_parsing.h"
#include "address_space.h"
#include "testsupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

using testsupport::ScratchDir;

namespace {

// The list after reading the lines as an instruction file.
struct FileList {
    // The mode has to be set before the text, since SetTextStr parses at once and the same line
    // gives different flags in each mode.
    explicit FileList(const QString &lines)
    {
        list.mode = TC_multiple_changes;
        list.SetTextStr(lines);
    }
    TFormatmillTranslationList list;
};

// Writes the byte order mark and then each 16-bit unit as two separate bytes, so the result does
// not depend on the machine's own byte order. U+00E9 becomes E9 00 in little endian and 00 E9 in
// big endian.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

}  // namespace

TEST(ConversionInstructions, FlagsOfFileLines)
{
    struct Case {
        const char *line;
        uint8_t flags;
        const char16_t *from;
        const char16_t *to;
    };
    // In this mode a plain line matches whole words. An asterisk at an edge frees that edge and is
    // dropped from the search text: "*ing" keeps only CONV_WORD_END and searches for "ing". /U
    // clears both word flags, and the == pair adds case matching. A null from marks a line that
    // must yield no record.
    const Case cases[] = {
        {"/CI \"colour\" -> \"color\"", CONV_WORD_START | CONV_WORD_END, u"colour", u"color"},
        {"\"*ing\" -> \"ed\"", CONV_WORD_END, u"ing", u"ed"},
        {"\"walk*\" -> \"run\"", CONV_WORD_START, u"walk", u"run"},
        {"/U \"cat\" -> \"dog\"", 0, u"cat", u"dog"},
        {"\"==Bill==\" -> \"William\"", CONV_WORD_START | CONV_WORD_END | CONV_MATCH_CASE, u"Bill", u"William"},
        {"\"New York\" -> \"New_York\"", CONV_WORD_START | CONV_WORD_END, u"New York", u"New_York"},
        {"  \"x\" -> \"y\" ", 0, nullptr, nullptr},  // a leading blank: not well formed
        {"x -> y", 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        FileList f(QString::fromUtf8(c.line));
        if (!c.from) {
            EXPECT_EQ(f.list.Count(), 0) << c.line;
            continue;
        }
        ASSERT_EQ(f.list.Count(), 1) << c.line;
        const TConverterParametersRec &rec = f.list.Item(0);
        EXPECT_EQ(rec.flags, c.flags) << c.line;
        EXPECT_EQ(rec.convert_from, QString::fromUtf16(c.from)) << c.line;
        EXPECT_EQ(rec.convert_to, QString::fromUtf16(c.to)) << c.line;
        // The record keeps the line as typed, options and quotes included, next to the parsed
        // texts.
        EXPECT_EQ(rec.original_string, QString::fromUtf8(c.line)) << c.line;
        EXPECT_EQ(rec.asterisk_search, 1000) << c.line;
        EXPECT_EQ(rec.params, 0) << c.line;
    }
}

TEST(ConversionInstructions, RemoveAllTagsLine)
{
    // Replacing "<*>" with nothing is recognised as a request to remove tags. The record stays in
    // the list, with a single blank as its search text, and a switch is set on the list as well.
    FileList f(QStringLiteral("\"<*>\" -> \"\"\n\"a\" -> \"b\""));
    ASSERT_EQ(f.list.Count(), 2);
    EXPECT_EQ(f.list.Item(0).params, CONV_REMOVE_ALL_TAGS);
    EXPECT_EQ(f.list.Item(0).convert_from, QStringLiteral(" "));
    EXPECT_EQ(f.list.Item(0).asterisk_search, 1000);
    EXPECT_TRUE(f.list.fcut_all_tags);
    // Every load starts afresh.
    f.list.SetTextStr(QStringLiteral("\"a\" -> \"b\""));
    EXPECT_FALSE(f.list.fcut_all_tags);
}

TEST(ConversionInstructions, WildcardsEscapesAndSpans)
{
    // The character codes are decoded without becoming wildcards: 42 gives a literal asterisk and
    // 35 a literal number sign, while a # typed directly becomes the digits marker.
    FileList f(QStringLiteral("\"{CHR(42)}x\" -> \"y{CHR(35)}\"\n"
                              "\"page #\" -> \"p. #\"\n"
                              "/L \"a*b#\" -> \"c\"\n"
                              "\"<~>\" -> \"\"\n"
                              "\"go*(20)ing\" -> \"went\"\n"
                              "\"a<Tab>b\" -> \"a<Enter>b\""));
    ASSERT_EQ(f.list.Count(), 6);
    EXPECT_EQ(f.list.Item(0).convert_from, QStringLiteral("*x"));  // a plain asterisk
    EXPECT_EQ(f.list.Item(0).convert_to, QStringLiteral("y#"));
    EXPECT_EQ(f.list.Item(0).number_pos, 0);

    const QString digits{QChar(DIGITS_CODE)};
    EXPECT_EQ(f.list.Item(1).convert_from, QStringLiteral("page ") + digits);
    EXPECT_EQ(f.list.Item(1).convert_to, QStringLiteral("p. ") + digits);
    // The position counts from one: "page " takes five characters, so the marker is the sixth.
    // That leaves 0 free to mean that there is no number.
    EXPECT_EQ(f.list.Item(1).number_pos, 6);

    // With /L the asterisk and number sign stay ordinary characters, so no marker is stored and no
    // number position is set.
    EXPECT_EQ(f.list.Item(2).params, CONV_LITERAL);
    EXPECT_EQ(f.list.Item(2).convert_from, QStringLiteral("a*b#"));
    EXPECT_EQ(f.list.Item(2).number_pos, 0);

    // The tilde splits the search text into a left and a right end, each stored in a field of its
    // own.
    EXPECT_EQ(f.list.Item(3).params, CONV_SPAN);
    EXPECT_EQ(f.list.Item(3).convert_from_left, QStringLiteral("<"));
    EXPECT_EQ(f.list.Item(3).convert_from_right, QStringLiteral(">"));

    // The bracketed number after the asterisk is taken out of the search text along with it,
    // leaving one marker between "go" and "ing".
    EXPECT_EQ(f.list.Item(4).convert_from, QStringLiteral("go") + QChar(ANY_RUN_CODE) + QStringLiteral("ing"));
    EXPECT_EQ(f.list.Item(4).asterisk_search, 1000);

    EXPECT_EQ(f.list.Item(5).convert_from, QStringLiteral("a\tb"));
    EXPECT_EQ(f.list.Item(5).convert_to, QStringLiteral("a\r\nb"));
}

TEST(ConversionInstructions, OptionsOfTheLastLineAndEveryLine)
{
    // /S counts only when it stands on the last line, because each line sets the switch anew. /E
    // on any one line is enough and holds until the next load clears it.
    FileList spacesLast(QStringLiteral("\"a\" -> \"b\"\n/S \"c\" -> \"d\""));
    EXPECT_TRUE(spacesLast.list.Cut_Spaces);
    FileList spacesFirst(QStringLiteral("/S \"a\" -> \"b\"\n\"c\" -> \"d\""));
    EXPECT_FALSE(spacesFirst.list.Cut_Spaces);
    FileList enter(QStringLiteral("/E \"a\" -> \"b\"\n\"c\" -> \"d\""));
    EXPECT_TRUE(enter.list.fcut_double_crlf);
    enter.list.SetTextStr(QStringLiteral("\"c\" -> \"d\""));
    EXPECT_FALSE(enter.list.fcut_double_crlf);
    FileList add(QStringLiteral("/A \"header\" -> \"x\""));
    ASSERT_EQ(add.list.Count(), 1);
    EXPECT_EQ(add.list.Item(0).params, CONV_ADD);
    EXPECT_EQ(add.list.Item(0).add_str, QStringLiteral("header"));
}

TEST(ConversionInstructions, OneChangeLineFlagsFollowItsOptions)
{
    struct Case {
        const char *line;
        uint8_t flags;
    };
    const Case cases[] = {
        {"/IC \"a\" -> \"b\"", CONV_CONFIRM},
        {"\"a\" -> \"b\"", CONV_MATCH_CASE},  // case sensitive, no letters
        {"/W \"a\" -> \"b\"", CONV_WORD_START | CONV_WORD_END | CONV_MATCH_CASE},
        {"/IWC \"a\" -> \"b\"", CONV_WORD_START | CONV_WORD_END | CONV_CONFIRM},
    };
    for (const Case &c : cases) {
        TFormatmillTranslationList list;
        list.mode = TC_one_change;
        list.SetTextStr(QString::fromUtf8(c.line));
        ASSERT_EQ(list.Count(), 1) << c.line;
        EXPECT_EQ(list.Item(0).flags, c.flags) << c.line;
    }
}

TEST(ConversionInstructions, FilesInEveryEncodingWithEveryBreak)
{
    // Each instruction is followed by a different line break: CR LF, LF, CR, vertical tab, form
    // feed, and the Unicode line and paragraph separators.
    const QString lines = QString::fromUtf16(u"\"\u00e9a\" -> \"1\"\r\n\"b\" -> \"2\"\n\"c\" -> \"3\"\r\"d\" -> \"4\""
                                             u"\u000b\"e\" -> \"5\"\u000c\"f\" -> \"6\"\u2028\"g\" -> \"7\"\u2029"
                                             u"\"h\" -> \"8\"");
    QString withNul = lines;
    // The NUL is appended separately because fromUtf16 without a length stops at the first NUL. It
    // must act as one more line break, which brings the count to nine.
    withNul.append(QChar(0));
    withNul.append(QStringLiteral("\"i\" -> \"9\""));
    // The last entry has no byte order mark, so its encoding must be worked out from the bytes
    // themselves.
    const QByteArray encodings[] = {
        utf16(withNul, false),
        utf16(withNul, true),
        QByteArray("\xEF\xBB\xBF") + withNul.toUtf8(),
        withNul.toUtf8(),
    };
    for (const QByteArray &bytes : encodings) {
        QBuffer buffer;
        buffer.setData(bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TFormatmillTranslationList list;
        list.mode = TC_multiple_changes;
        ASSERT_TRUE(list.LoadFromStream(buffer));
        ASSERT_EQ(list.Count(), 9);
        // The first record proves that the accented letter was decoded, the last that reading went
        // on past the NUL.
        EXPECT_EQ(list.Item(0).convert_from, QString::fromUtf16(u"\u00e9a"));
        EXPECT_EQ(list.Item(8).convert_to, QStringLiteral("9"));
    }
    // 8-bit text in the system code page.
    QBuffer eightBit;
    // E9 followed by a plain "t" is not valid UTF-8, so these bytes must be taken as 8-bit text.
    // The expected result relies on a code page where E9 is the accented e.
    eightBit.setData(QByteArray("\"\xE9t\xE9\" -> \"summer\""));
    ASSERT_TRUE(eightBit.open(QIODevice::ReadOnly));
    TFormatmillTranslationList list;
    ASSERT_TRUE(list.LoadFromStream(eightBit));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).convert_from, QString::fromUtf16(u"\u00e9t\u00e9"));
    EXPECT_FALSE(list.fInUnicode);
}

// A small instruction file is read with a buffer of its size, not the
// 16 MiB limit: held to 8 MiB more address space, it still loads.
TEST(ConversionInstructions, ASmallFileIsReadWithoutReservingTheSizeLimit)
{
    if (testsupport::SanitizedBuild())
        GTEST_SKIP() << "sanitizers reserve address space of their own";
    ScratchDir dir;
    const QString file = dir.write("one.txt", "\"a\" -> \"b\"");
    // The list is created and loaded within the callback, so that its allocations fall under the
    // limit.
    EXPECT_TRUE(testsupport::RunsWithinAddressSpace(8LL << 20, [&] {
        TFormatmillTranslationList list;
        return list.LoadFromFile(file) && list.Count() == 1;
    }));
}

TEST(ConversionInstructions, BadFilesFailCleanly)
{
    ScratchDir dir;
    TFormatmillTranslationList list;
    EXPECT_FALSE(list.LoadFromFile(dir.file("missing.txt")));
    EXPECT_FALSE(list.LoadFromFile(dir.write("one.txt", "\"")));
    EXPECT_FALSE(list.LoadFromFile(dir.path()));  // a folder

    QByteArray binary;
    // Since 37 is odd, each run of 256 steps yields every byte value once, NUL and the line breaks
    // among them. The data is the same on each run, and loading it must succeed even though it
    // holds no sensible instructions.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) & 0xFF));
    EXPECT_TRUE(list.LoadFromFile(dir.write("binary.bin", binary)));

    // Mixes unclosed quotes, unfinished character codes, a slash with no option and a search text
    // of 100000 letters. How many lines survive is left open, but no surviving record may have an
    // empty search text.
    const QString awkward = QStringLiteral("\"a -> b\n\"\"\" -> \"\n\"{CHR(4\" -> \"x\"\n/ \n\"") +
                            QString(100000, u'q') + QStringLiteral("\" -> \"r\"\n\"{CHR(\" -> \"{CHR(42)\"");
    list.mode = TC_multiple_changes;
    list.SetTextStr(awkward);
    EXPECT_GE(list.Count(), 1);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_FALSE(list.Item(i).convert_from.isEmpty());
}

TEST(ConversionInstructions, SearchItemsKeepTheirInstructions)
{
    // The two "cat" lines differ in their flags, so the refusal goes by the search text alone.
    FileList f(QStringLiteral("/U \"cat\" -> \"dog\"\n\"cat\" -> \"pig\"\n\"a*b\" -> \"c\""));
    TTextConvertSWItems items(0, false);
    for (int i = 0; i < f.list.Count(); ++i)
        items.AddASearchWord(f.list.Item(i));
    // The second "cat" is typed as the first was: refused, and no record.
    ASSERT_EQ(items.Count(), 2);
    // The search words and arr are matched by index. If a refused word still left a record in arr,
    // later words would be paired with the wrong replacement, so "a*b" must be at 1 in both.
    ASSERT_EQ(items.arr.size(), 2u);
    EXPECT_EQ(items.GetSearchWordRec(0).flags, 0);
    EXPECT_EQ(items.arr[0].convert_to, QStringLiteral("dog"));
    EXPECT_EQ(items.GetSearchWordRec(1).flags, SW_WHOLE_WORD);
    EXPECT_EQ(items.GetSearchWordRec(1).search_text, QStringLiteral("a") + QChar(ANY_RUN_CODE) + u'b');
    EXPECT_EQ(items.arr[1].convert_to, QStringLiteral("c"));

    // A literal text is searched for as written, markers and all.
    TFormatmillTranslationList oneChange;
    oneChange.mode = TC_one_change;
    oneChange.SetTextStr(QStringLiteral("/L \"*x==\" -> \"y\""));
    ASSERT_EQ(oneChange.Count(), 1);
    ASSERT_TRUE(items.AddASearchWord(oneChange.Item(0)));
    EXPECT_EQ(items.GetSearchWordRec(2).search_text, QStringLiteral("*x=="));
    EXPECT_EQ(items.GetSearchWordRec(2).flags, SW_EXACT_CASE);
}

TEST(ConversionInstructions, SkippedAndEmptyLinesAreLogged)
{
    ScratchDir dir;
    const QString log = dir.file("log.txt");
    SetLogFilename(log);
    // The log name and this switch are global, so logging is on only while the text is parsed.
    // Both are reset before the checks, which keeps later tests from writing to the scratch
    // folder.
    keeping_log = true;
    TFormatmillTranslationList list;
    list.mode = TC_multiple_changes;
    list.SetTextStr(QStringLiteral(" \"a\" -> \"b\"\n\"nothing here\"\n\"x\" -> \"y\""));
    keeping_log = false;
    SetLogFilename(QString());
    EXPECT_EQ(list.Count(), 1);
    const QString written = QString::fromUtf8(ScratchDir::read(log));
    // The two skipped lines get different messages: the leading blank spoils a line that does have
    // an arrow, while the other has no arrow at all. Each message quotes its line.
    EXPECT_TRUE(written.contains(QStringLiteral(" \"a\" -> \"b\"-- not formatted right")));
    EXPECT_TRUE(written.contains(QStringLiteral("** no \" -> \" found in \"nothing here\"")));
}
