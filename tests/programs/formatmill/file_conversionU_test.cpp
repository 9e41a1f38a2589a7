/*
 * Tests the TFormatmill text converter at two levels: search and replace on a text held in memory,
 * and the conversion of whole files through ConvertedAFile, whose output is read back and
 * compared. The in-memory tests load an instruction file or a one-off pair, call
 * PreparedForConversion, then plain.SetText and SearchAndReplace, in that order. The file tests
 * write a source below a scratch folder, choose the operations as a set of bits and look at what
 * lands in the target folder or over the source. Expected code page bytes come mostly from iconv,
 * so the converter is not measured against itself. Lambdas in engine.Steps stand in for steps such
 * as imports and scrambling.
 */
#include "programs/formatmill/file_conversionU.h"

#include "core/html_utils.h"
#include "outside/notifier.h"
#include "outside/text_scrambling.h"
#include "outside/user_input_wildcard_parsing.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

// Converts the whole buffer in one iconv call and gives nullopt for an unknown pair of encodings,
// input iconv cannot convert, or input left over. Some callers dereference the result at once, so
// their bytes must be valid in the source encoding and have a counterpart in the other.
std::optional<QByteArray> iconvBytes(const char *from, const char *to, const QByteArray &bytes)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    // Four bytes for each input byte plus 16 leaves room for the conversions here: a single-byte
    // character becomes two bytes of UTF-16. If the buffer were too small, iconv would return -1
    // and the caller would get nullopt, not a cut text.
    QByteArray out(bytes.size() * 4 + 16, '\0');
    // iconv takes a non-const pointer to its input but only moves that pointer; the bytes are not
    // written to, which is why the cast does not harm the caller's array.
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Only -1 is an error. A positive result counts characters converted in a way that cannot be
    // reversed, and is accepted here.
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // outLeft is the unused rest of the buffer. Six bytes of CP1252 text give a buffer of 40,
    // UTF-16 fills 12 and leaves 28, so the result is cut to 12.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

// Copies the string's 16-bit units as they lie in memory, so the result is UTF-16LE only on a
// little-endian machine. The length counts units, hence the doubling: "a" with CR LF gives 2 + 6 =
// 8 bytes.
QByteArray utf16leWithMark(const QString &text)
{
    return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// An engine with the instructions of a file of these lines.
struct EngineWithInstructions {
    // Loads and prepares the instructions, so that replaced can be called straight away. The
    // checks are EXPECT because googletest's ASSERT macros return from the function and cannot be
    // used in a constructor; a failed load is reported and the test runs on.
    explicit EngineWithInstructions(const QString &lines, TOnConfirmMessage handler = {})
        : engine(true, true, 0, nullptr, std::move(handler))
    {
        const QString file = dir.write("convert.txt", lines.toUtf8());
        EXPECT_TRUE(engine.TranslationFileProcessed(file, TC_multiple_changes));
        EXPECT_TRUE(engine.PreparedForConversion());
    }
    // Runs one text through the loaded instructions. The engine's text comes back with CR LF after
    // its last line, and these two characters are chopped so that the cases can be written without
    // them.
    QString replaced(const QString &text)
    {
        engine.plain.SetText(text);
        engine.SearchAndReplace();
        QString result = engine.plain.Text();
        result.chop(2);
        return result;
    }
    // Declared before the engine, so the folder with the instruction file is made first and
    // removed last.
    ScratchDir dir;
    TFormatmill engine;
};

}  // namespace

// Pins the numeric value of the operation bits, because other tests here build sets from raw
// masks. The bit is 1 shifted left by the operation's ordinal: 0x20 is ordinal 5 and 0x200000 is
// ordinal 21. A new operation put in the middle of the enumeration would shift the later ones and
// fail here.
TEST(FormatmillEngine, OperationBitsAreTwoToTheOrdinal)
{
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_from_Unix), 0x1u);
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_into_Unicode), 0x20u);
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_adding_TXT), 0x4000u);
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_InsertingParaNumbers), 0x200000u);
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_encrypting), 0x400000u);
    EXPECT_EQ(TSetOfTFileConvertType::Bit(TC_MWU_Underscoring), 0x1000000u);
    EXPECT_EQ(TSetOfTFileConvertType({TC_from_Unix, TC_into_Unicode}).Bits(), 0x21u);
    EXPECT_EQ(CodepageConversionNames.front(), QStringLiteral("none"));
    EXPECT_EQ(CodepageConversionNames.back(), QStringLiteral("950 Trad. Chinese Big5"));
}

// Feeds each instruction to a fresh engine, so no case sees the instructions of another. Without
// /U a hit must be a whole word: "colour" leaves "colours" alone, while /U lets "ph" match inside
// "graph".
TEST(FormatmillSearchAndReplace, Replacements)
{
    struct Case {
        const char *instruction;
        const char *text;
        const char *expected;
    };
    // The last cases turn on the running change in length. In "0007 12 0003" the hits change it by
    // -2, +1 and -2, so the total stays below zero and output written from the front never
    // overtakes the text still to be read. In "12 0007 5" the first hit already gives +1, and
    // writing from the front would overwrite unread text. In the "coffee" case each hit adds two
    // characters.
    const Case cases[] = {
        {"\"colour\" -> \"color\"", "colour colours", "color colours"},
        {"\"a\" -> \"bb\"", "a a", "bb bb"},
        {"\"#\" -> \"no. #\"", "page 12", "page no. 12"},
        {"\"#\" -> \"number\"", "see 3", "see number"},
        {"\"p#\" -> \"#\"", "p12 and p7", "12 and 7"},       // the number also where the text gets shorter
        {"\"colour\" -> \"hue\"", "colour, colour.", "hue, hue."},
        {"\"cat\" -> \"dog\"", "a cat", "a dog"},                 // a hit at the very end
        {"\"a\" -> \"bb\"", "x a", "x bb"},                       // spliced at the very end
        {"\"a{CHR(42)}b\" -> \"c\"", "a*b ab axb", "c ab axb"},   // a plain asterisk
        {"/U \"ph\" -> \"f\"", "phone graph", "fone graf"},
        {"\"<~>\" -> \"\"", "a<b>c<d>e", "ac<d>e"},             // only the first span
        {"\"[~]\" -> \"(a longer text)\"", "x[y]z[w]", "x(a longer text)z[w]"},
        {"\"<*>\" -> \"\"\n\"a\" -> \"b\"", "<p>a</p>", "a"},    // tags gone, later lines off
        {"\"a\" -> \"b\"\n\"b\" -> \"c\"", "a b", "c c"},        // each instruction sees the last one's result
        // Tokens of blanks and line breaks between two words: no word end to anchor.
        {"\"<Tab>\" -> \";\"", "one\ttwo three\tfour", "one;two three;four"},
        {"\"<Tab><Tab>\" -> \"<Tab>\"", "a\t\tb", "a\tb"},
        // The end that is a word character still is anchored.
        {"\"colour<Tab>\" -> \"hue;\"", "colour\tx recolour\ty", "hue;x recolour\ty"},
        // Replacements made in the text itself: only longer ones (back to
        // front), the text shorter at every hit though one is longer (front to
        // back), and one longer before others shorter (beside the text).
        {"\"caf\u00e9\" -> \"coffee\"", "caf\u00e9 caf\u00e9\r\nna\u00efve caf\u00e9",
         "coffee coffee\r\nna\u00efve coffee"},
        {"\"#\" -> \"n#\"", "0007 12 0003", "n7 n12 n3"},
        {"\"#\" -> \"n#\"", "12 0007 5", "n12 n7 n5"},
    };
    for (const Case &c : cases) {
        EngineWithInstructions e(QString::fromUtf8(c.instruction));
        EXPECT_EQ(e.replaced(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.instruction;
    }
}

// Whole-word matching needs a word character at an end of the search text to test a boundary
// there. A tab or a line end has none, so it must be found even with a letter directly on either
// side.
TEST(FormatmillSearchAndReplace, AWholeWordOneChangeOfATabFindsItBetweenWords)
{
    TFormatmill engine(true, true, 0, nullptr);
    ASSERT_TRUE(engine.TranslationOneOffStringsProcessed(QStringLiteral("<Tab>"), QStringLiteral(", "), true, true,
                                                         false, false, false, false));
    ASSERT_TRUE(engine.PreparedForConversion());
    engine.plain.SetText(QStringLiteral("one\ttwo"));
    engine.SearchAndReplace();
    EXPECT_EQ(engine.plain.Text(), QStringLiteral("one, two\r\n"));
    // A line end between two words, from an instruction file.
    ScratchDir dir;
    // Loads a second set of instructions into the engine already used above, which therefore has
    // to be prepared again before the next run.
    ASSERT_TRUE(engine.TranslationFileProcessed(dir.write("convert.txt", "\"<Enter>\" -> \" \""), TC_multiple_changes));
    ASSERT_TRUE(engine.PreparedForConversion());
    engine.plain.SetText(QStringLiteral("one\r\ntwo\r\nthree"));
    engine.SearchAndReplace();
    // The line end after "three" is a hit as well, so a blank stands there, and the text still
    // comes back with a closing CR LF after it.
    EXPECT_EQ(engine.plain.Text(), QStringLiteral("one two three \r\n"));
}

// Checks hits that are longer than their search text and hold a tab, where search text and
// replacement have the same length. The tab survives after the replacement, and blanks fill up the
// rest of the hit's length.
TEST(FormatmillSearchAndReplace, LongerHitKeepsItsTabAndLength)
{
    {
        // A hit of five holding one tab under T = F = 3.
        EngineWithInstructions e(QStringLiteral("/U \"<Tab>*z\" -> \"QRS\""));
        // Guards the arr[0] below: had the instruction not been loaded, there would be no first
        // element to look at.
        ASSERT_EQ(e.engine.sws->Count(), 1);
        // The <Tab> token and the asterisk each become one character, so the search text is tab,
        // wildcard and "z": three characters, as many as "QRS".
        ASSERT_EQ(e.engine.sws->arr[0].convert_from.size(), 3);
        // The hit is the tab and "bcdz", five characters. "QRS" takes three of them, the kept tab
        // is the fourth and one blank the fifth; the full stop after the hit keeps its place.
        EXPECT_EQ(e.replaced(QStringLiteral("a \tbcdz.")), QStringLiteral("a QRS\t ."));
    }
    // "x#y" (three characters) against "x1\t2y"? The number wildcard takes
    // digits only, so the hit of five is made with the run wildcard inside a
    // word and a tab held by a readable token.
    EngineWithInstructions e(QStringLiteral("/U \"a<Tab>*z\" -> \"QRST\""));
    ASSERT_EQ(e.engine.sws->Count(), 1);
    const TConverterParametersRec &rec = e.engine.sws->arr[0];
    ASSERT_EQ(rec.convert_from.size(), 4);
    // T = F = 4 and a hit of six characters holding one tab.
    EXPECT_EQ(e.replaced(QStringLiteral("a\tbcz")), QStringLiteral("QRST\t"));
}

TEST(FormatmillSearchAndReplace, FillerAndNumberEdges)
{
    // The text's own fillers go with those the replacements leave.
    EngineWithInstructions e(QStringLiteral("\"colour\" -> \"hue\""));
    // Puts the engine's own filler character into the source text, in front of the blank. The
    // filler is gone from the result, while the blank beside it stays.
    QString text{QChar(ConversionFiller)};
    text.append(QStringLiteral(" colour x"));
    EXPECT_EQ(e.replaced(text), QStringLiteral(" hue x"));
    // The "#" in a replacement is written from the number's value and not copied digit by digit.
    // That is why "0007" turns into "n7" in the table above, and why digits that cannot be read as
    // a number come out as 0.
    EngineWithInstructions digits(QStringLiteral("\"#\" -> \"n=#\""));
    EXPECT_EQ(digits.replaced(QStringLiteral("99999999999999")), QStringLiteral("n=0"));  // too long to be a number
}

// Scripts the user's answers through one handler shared by several blocks. The handler notes the
// context of each question, so the number of contexts is the number of questions asked; the lists
// are captured by reference and must be reset between runs.
TEST(FormatmillSearchAndReplace, ConfirmationAnswers)
{
    QStringList contexts;
    QList<int32_t> answers;
    auto handler = [&](const QString &context, const QString &rule) -> int32_t {
        contexts.append(context);
        EXPECT_EQ(rule, QStringLiteral("\"x\" -> \"y\""));
        // takeFirst must not be called on an empty list, so a question without a scripted answer
        // is skipped. The block with the 50-character context relies on this and scripts no
        // answers.
        return answers.isEmpty() ? ConfirmSkip : answers.takeFirst();
    };
    {
        // Inside a one-change line C asks; in a file it has no effect.
        TFormatmill engine(true, true, 0, nullptr, handler);
        // The third flag makes the pair ask before each replacement; the calls in this document
        // that pass false there replace without a question.
        ASSERT_TRUE(engine.TranslationOneOffStringsProcessed("x", "y", true, false, true, false, false, false));
        ASSERT_TRUE(engine.PreparedForConversion());
        struct Case {
            QList<int32_t> answers;
            const char *expected;
            int questions;
        };
        // In the second case the first "x" is skipped, the second is replaced by "yes to all" and
        // the third follows without a question: two questions and "x y y". In the third case "no
        // to all" on the second hit also settles the third, which stays.
        const Case cases[] = {
            {{ConfirmYes, ConfirmSkip, ConfirmYes}, "y x y", 3},
            {{ConfirmSkip, ConfirmYesToAll}, "x y y", 2},
            {{ConfirmYes, ConfirmNoToAll}, "y x x", 2},
        };
        for (const Case &c : cases) {
            // An answer "to all" is kept in confirm_status beyond the run. Without this reset the
            // "yes to all" of the second case would still hold in the third, which expects two
            // questions.
            engine.confirm_status = 0;
            answers = c.answers;
            contexts.clear();
            engine.plain.SetText(QStringLiteral("x x x"));
            engine.SearchAndReplace();
            EXPECT_EQ(engine.plain.Text(), QString::fromUtf8(c.expected) + QStringLiteral("\r\n"));
            EXPECT_EQ(contexts.size(), c.questions);
        }
        // After "no to all" nothing more is asked or replaced in the run.
        contexts.clear();
        // confirm_status is left alone here, so the answer of the table's last case still counts.
        // This check depends on "no to all" standing last in the table.
        engine.plain.SetText(QStringLiteral("x"));
        engine.SearchAndReplace();
        EXPECT_EQ(engine.plain.Text(), QStringLiteral("x\r\n"));
        EXPECT_TRUE(contexts.isEmpty());
    }
    {
        // The question shows 50 characters from 25 before the hit, fillers gone.
        TFormatmill engine(true, true, 0, nullptr, handler);
        ASSERT_TRUE(engine.TranslationOneOffStringsProcessed("x", "y", true, false, true, false, false, false));
        ASSERT_TRUE(engine.PreparedForConversion());
        const QString before = QStringLiteral("0123456789").repeated(4);
        const QString after = QStringLiteral("ABCDEFGHIJ").repeated(4);
        contexts.clear();
        answers.clear();
        engine.plain.SetText(before + QStringLiteral(" x ") + after);
        engine.SearchAndReplace();
        ASSERT_EQ(contexts.size(), 1);
        // The 40 digits and a blank put the hit at index 41, so the context begins at index 16.
        // Its 50 characters are 24 digits, the blank, the "x", another blank and 23 letters.
        EXPECT_EQ(contexts[0], (before + QStringLiteral(" x ") + after).mid(41 - 25, 50));
        // A hit near the start: the context starts at the text's start.
        contexts.clear();
        engine.confirm_status = 0;
        engine.plain.SetText(QStringLiteral("x tail"));
        engine.SearchAndReplace();
        ASSERT_EQ(contexts.size(), 1);
        // The whole text is only eight characters long with its line end, so the context stops at
        // the end of the text, short of 50 characters.
        EXPECT_EQ(contexts[0], QStringLiteral("x tail\r\n"));
    }
    {
        // The question names the text found and its replacement, the number
        // and the line end of the hit in them.
        QStringList rules;
        TFormatmill engine(true, true, 0, nullptr, [&](const QString &, const QString &rule) {
            rules.append(rule);
            return int32_t(ConfirmSkip);
        });
        ASSERT_TRUE(engine.TranslationOneOffStringsProcessed("p#<Enter>", "page #", false, false, true, false, false,
                                                             false));
        ASSERT_TRUE(engine.PreparedForConversion());
        engine.plain.SetText(QStringLiteral("see P12\r\nend"));
        engine.SearchAndReplace();
        // The rule is shown as it applies to this hit and not as it was typed: "P" keeps the
        // capital of the text although the search has "p", "#" becomes 12 on both sides, and the
        // line break appears as its readable token.
        EXPECT_EQ(rules, QStringList{QStringLiteral("\"P12<Enter>\" -> \"page 12\"")});
    }
    {
        // The built-in handler skips every hit.
        TFormatmill engine(true, true, 0, nullptr);
        ASSERT_TRUE(engine.TranslationOneOffStringsProcessed("x", "y", true, false, true, false, false, false));
        ASSERT_TRUE(engine.PreparedForConversion());
        engine.plain.SetText(QStringLiteral("x x"));
        engine.SearchAndReplace();
        EXPECT_EQ(engine.plain.Text(), QStringLiteral("x x\r\n"));
        // An engine built without a handler still returns a callable one, so code that asks does
        // not need to test for an empty function.
        EXPECT_EQ(engine.OnConfirmMessage()(QString(), QString()), ConfirmSkip);
    }
}

// ---------------------------------------------------------------------------
// Whole files

namespace {

// Holds an engine and a scratch folder with separate source and target trees. The target folder is
// not created here, so a test can prove that nothing was saved by checking that it does not exist.
struct TConversionRun {
    TConversionRun() : engine(true, true, 0, nullptr) {}
    QString root() const { return dir.file("source"); }
    QString target() const { return dir.file("target"); }
    // Writes a source file below the root, creating its folders first because QFile does not. The
    // QFile closes when the function returns, so the bytes are on disk before the engine reads
    // them.
    QString source(const QString &relative, const QByteArray &bytes)
    {
        const QString path = root() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Of the two last flags, the first turns confirmation questions off for this file and the
    // second chooses the target folder over saving in place.
    bool toTarget(const QString &path, TSetOfTFileConvertType actions)
    {
        return engine.ConvertedAFile(path, root(), target(), 1000, 0, actions, true, true);
    }
    // The target folder is passed although the save goes to the source's own folder; tests use it
    // to check that nothing was written there.
    bool inPlace(const QString &path, TSetOfTFileConvertType actions)
    {
        return engine.ConvertedAFile(path, root(), target(), 1000, 0, actions, true, false);
    }
    ScratchDir dir;
    TFormatmill engine;
};

}  // namespace

TEST(FormatmillConversion, EntitiesMarkupLineEndsIntoUnicode)
{
    // The program's entity list as the user's entity file fills it.
    ScratchDir entities;
    // The entity list is reached through a pointer outside the engine and is loaded before the
    // conversion needs it. A line gives an entity and its character's decimal number: 38 is "&"
    // and 62 is ">".
    ASSERT_TRUE(EntityList->LoadedFromFile(entities.write("html_entities.txt", "&amp; 38\r\n&gt; 62\r\n")));
    TConversionRun run;
    const QString path =
        run.source("page.htm", QByteArray("&amp;\n<p>a</p><p>b</p>\ne\xCC\x81\n"));
    ASSERT_TRUE(run.toTarget(path, {TC_from_Unix, TC_from_HTML_entities, TC_clearing_Markup, TC_into_Unicode}));
    EXPECT_EQ(run.engine.saved_filename, run.target() + QStringLiteral("/page.htm"));
    // Each closing paragraph tag leaves a line break, so "b" is followed by that break and by the
    // one of its own line, which shows as an empty line. The "e" and the combining accent U+0301
    // are joined into the single character U+00E9.
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename),
              utf16leWithMark(QString::fromUtf16(u"&\r\na\r\nb\r\n\r\n\u00e9\r\n")));
    // The source is left as it was.
    EXPECT_EQ(ScratchDir::read(path), QByteArray("&amp;\n<p>a</p><p>b</p>\ne\xCC\x81\n"));
}

// The path below the root is kept below the target: a/b/deep.txt lands in target/a/b, and the
// engine creates these folders itself. A file directly in the root lands directly in the target.
TEST(FormatmillConversion, TargetFolderMirrorsTheFoldersBelowTheRoot)
{
    TConversionRun run;
    const QString deep = run.source("a/b/deep.txt", "deep");
    ASSERT_TRUE(run.toTarget(deep, {TC_into_Unicode}));
    EXPECT_EQ(run.engine.saved_filename, run.target() + QStringLiteral("/a/b/deep.txt"));
    EXPECT_TRUE(QFile::exists(run.target() + QStringLiteral("/a/b/deep.txt")));
    const QString top = run.source("top.txt", "top");
    ASSERT_TRUE(run.toTarget(top, {TC_into_Unicode}));
    EXPECT_EQ(run.engine.saved_filename, run.target() + QStringLiteral("/top.txt"));
}

TEST(FormatmillConversion, AddingTxtAndScrambledNames)
{
    struct Case {
        const char *name;
        bool force;
        uint32_t actions;
        const char *saved;
    };
    const uint32_t addTxt = TSetOfTFileConvertType::Bit(TC_adding_TXT);
    const uint32_t scramble = TSetOfTFileConvertType::Bit(TC_encrypting);
    // A name without an extension gets .txt added, one with an extension keeps it unless forced.
    // ".profile" counts as a name without an extension and becomes ".profile.txt". With scrambling
    // the ending is .MVencrypted whatever the force flag says, and replaces .csv instead of
    // following it.
    const Case cases[] = {
        {"README", false, addTxt, "README.txt"},
        {"notes.csv", false, addTxt, "notes.csv"},
        {"notes.csv", true, addTxt, "notes.txt"},
        {".profile", false, addTxt, ".profile.txt"},
        {"notes.csv", false, addTxt | scramble, "notes.MVencrypted"},
        {"README", true, addTxt | scramble, "README.MVencrypted"},
    };
    for (const Case &c : cases) {
        TConversionRun run;
        run.engine.force_TXT_regardless = c.force;
        run.engine.Encrypt_Str = QStringLiteral("secret");
        // Stands in for the scrambling step: it takes the engine's text, drops the closing CR LF
        // and hands the scrambled form back through SetEncryptedString. The CR LF has to go, as
        // the check below expects the original text without one.
        run.engine.Steps.Scramble = [](TFormatmill &e) {
            QString text = e.plain.Text();
            text.chop(2);
            e.plain.SetEncryptedString(TextFileContentsEsculhambado(text, e.Encrypt_Str));
        };
        const QString path = run.source(QString::fromUtf8(c.name), "some text\r\nline two");
        ASSERT_TRUE(run.toTarget(path, TSetOfTFileConvertType(c.actions))) << c.name;
        EXPECT_EQ(run.engine.saved_filename, run.target() + u'/' + QString::fromUtf8(c.saved)) << c.name;
        if (c.actions & scramble) {
            QString back;
            ASSERT_TRUE(LoadedScrambledTextFile(run.engine.saved_filename, back)) << c.name;
            EXPECT_EQ(back, QStringLiteral("some text\r\nline two")) << c.name;
        }
    }
}

// No scrambling step is installed, so nothing calls SetEncryptedString. The conversion must then
// fail; saving would put readable text under the name of a scrambled file.
TEST(FormatmillConversion, ScramblingWithoutAScrambledFormSavesNothing)
{
    TConversionRun run;
    const QString path = run.source("a.txt", "text");
    EXPECT_FALSE(run.toTarget(path, {TC_encrypting}));
    EXPECT_FALSE(QFile::exists(run.target() + QStringLiteral("/a.MVencrypted")));
}

TEST(FormatmillConversion, InPlaceSaves)
{
    TConversionRun run;
    // Unicode asked for: the encoding it was read in, unless its 8-bit page
    // lacks a character of the result, which then goes as UTF-16 with mark.
    const QString eightBit = run.source("latin.txt", "caf\xE9");
    // A lone 0xE9 at the end is not valid UTF-8, so the file is read as 8-bit text. Its page can
    // hold the whole result, so the byte stays as it is and only the line end is added.
    ASSERT_TRUE(run.inPlace(eightBit, {TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(eightBit), QByteArray("caf\xE9\r\n"));
    // The entity stands for character 1078, which is U+0436, a Cyrillic letter. The 8-bit page the
    // file was read in cannot hold it, so the whole file changes to UTF-16 and not only this
    // character.
    const QString lacking = run.source("lacking.txt", "caf\xE9 &#1078;");
    ASSERT_TRUE(run.inPlace(lacking, {TC_into_Unicode, TC_from_HTML_entities}));
    EXPECT_EQ(ScratchDir::read(lacking), utf16leWithMark(QString::fromUtf16(u"caf\u00e9 \u0436\r\n")));
    const QString plainUtf8 = run.source("plain-utf8.txt", "caf\xC3\xA9\n");
    ASSERT_TRUE(run.inPlace(plainUtf8, {TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(plainUtf8), QByteArray("caf\xC3\xA9\r\n"));
    // Otherwise the encoding it was read in.
    const QString utf8 = run.source("utf8.txt", "\xEF\xBB\xBF" "caf\xC3\xA9\n");
    ASSERT_TRUE(run.inPlace(utf8, {TC_from_Unix}));
    EXPECT_EQ(ScratchDir::read(utf8), QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n"));
    const QString latin = run.source("latin2.txt", "na\xEFve\n");
    ASSERT_TRUE(run.inPlace(latin, {TC_from_Unix}));
    EXPECT_EQ(ScratchDir::read(latin), QByteArray("na\xEFve\r\n"));
}

// A link to a text is converted as that text. Saved in place, the save
// goes through the link to the text it points to, and the link stays;
// copied, the copy takes the link's name in the target folder and the text
// pointed to stays as it was.
TEST(FormatmillConversion, ALinkToATextIsConvertedAsThatText)
{
    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "copied");
        TConversionRun run;
        ScratchDir elsewhere;
        const QString pointed = elsewhere.write("pointed.txt", "one\ntwo\n");
        const QString link = run.root() + QStringLiteral("/link.txt");
        // The link is the only thing in the source folder and is not written through run.source,
        // so the folder has to be made first.
        ASSERT_TRUE(QDir().mkpath(run.root()));
        ASSERT_TRUE(QFile::link(pointed, link));
        ASSERT_TRUE(inPlace ? run.inPlace(link, {TC_from_Unix}) : run.toTarget(link, {TC_from_Unix}));
        const QString saved = inPlace ? link : run.target() + QStringLiteral("/link.txt");
        EXPECT_EQ(run.engine.saved_filename, saved);
        EXPECT_EQ(ScratchDir::read(saved), QByteArray("one\r\ntwo\r\n"));
        // A save that wrote a new file and renamed it over the link would leave the right bytes
        // under the link's name but turn the link into an ordinary file. This check and the next
        // one catch that.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(ScratchDir::read(pointed), inPlace ? QByteArray("one\r\ntwo\r\n") : QByteArray("one\ntwo\n"));
    }
}

// Collects the cases in which ConvertedAFile returns false and saves nothing. They share one run,
// so the last check, that the target folder does not exist, covers the whole series.
TEST(FormatmillConversion, FilesThatAreNotConverted)
{
    TConversionRun run;
    TRecordingNotifier recorder;
    TScopedNotifier scoped(recorder);
    EXPECT_FALSE(run.toTarget(run.root() + QStringLiteral("/missing.txt"), {TC_into_Unicode}));
    EXPECT_FALSE(run.toTarget(run.source("empty.txt", ""), {TC_into_Unicode}));
    EXPECT_FALSE(run.toTarget(run.source("blank.txt", " \r\n\t\r\n"), {TC_into_Unicode}));
    EXPECT_FALSE(run.toTarget(run.source("book.xlsx", "PK"), {TC_from_Word_or_Excel}));
    // Of the four refusals above, only the .xlsx one tells the user something; a missing, empty or
    // blank file is passed over without a notice. The ASSERT also guards the front() below.
    ASSERT_EQ(recorder.notices.size(), 1);
    EXPECT_TRUE(recorder.notices.front().text.contains(QStringLiteral(".xlsx")));
    EXPECT_FALSE(run.toTarget(run.source("plain.txt", "text"), {TC_from_Word_or_Excel}));
    // No importer installed: not converted either.
    EXPECT_FALSE(run.toTarget(run.source("letter.doc", "text"), {TC_from_Word_or_Excel}));
    // An empty result is not saved: in place the source stays.
    const QString tagsOnly = run.source("tags.htm", "<p></p>");
    EXPECT_FALSE(run.inPlace(tagsOnly, {TC_clearing_Markup}));
    EXPECT_EQ(ScratchDir::read(tagsOnly), QByteArray("<p></p>"));
    EXPECT_FALSE(QDir(run.target()).exists());
}

// ConvertedAFile must catch what a step throws and return false. The second file goes through the
// same engine, which shows that the exception has not left it unusable.
TEST(FormatmillConversion, ExceptionFailsTheFileAndTheRunGoesOn)
{
    TConversionRun run;
    run.engine.Steps.StraightenQuotes = [](TFormatmill &) { throw std::runtime_error("broken step"); };
    EXPECT_FALSE(run.toTarget(run.source("a.txt", "text"), {TC_curlies_and_dashes}));
    EXPECT_TRUE(run.toTarget(run.source("b.txt", "text"), {TC_into_Unicode}));
}

TEST(FormatmillConversion, ATextWithANulIsNotConvertedInPlaceNorCopied)
{
    QByteArray binary;
    // 37 shares no factor with 256, so the products run through each byte value once per 256
    // steps, 16 times in 4096. The very first byte is already a NUL.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 37) % 256));
    const QString notText = QStringLiteral("holds a NUL byte: not a text");
    // A Word, Excel or PDF file in a conversion that does not import it is
    // pointed to the import that does.
    const QString wordOrExcel = QStringLiteral("a Word or Excel file: convert it with \"from MS Word or Excel to .txt\"");
    const QString pdf = QStringLiteral("a PDF file: convert it with \"from Adobe PDF\"");
    // The byte arrays with an inner NUL are given their length, since a QByteArray built from a
    // plain C string would stop at the NUL: "before", the NUL and "after" make 12. For Word, Excel
    // and PDF files the extension decides the reason, in capitals too, although their bytes hold
    // NULs as well.
    const struct {
        const char *what;
        const char *name;
        QByteArray bytes;
        TSetOfTFileConvertType actions;
        QString reason;
    } cases[] = {
        {"a NUL inside a text", "nul.txt", QByteArray("before\0after", 12), {TC_from_Unix}, notText},
        {"a binary file", "nul.txt", binary, {TC_into_Unicode}, notText},
        // A step that makes a new text of the file would hide the NUL.
        {"a binary file, extracted", "nul.txt", binary + "<s>x</s>", {TC_extracting}, notText},
        {"a NUL inside a tag", "nul.htm", QByteArray("<p>a</p><b\0>b\n", 15), {TC_clearing_Markup}, notText},
        {"a Word file", "report.docx", binary, {TC_into_Unicode}, wordOrExcel},
        {"an old Word file", "report.DOC", binary, {TC_one_change}, wordOrExcel},
        {"a workbook", "sheet.xls", binary, {TC_clearing_Markup}, wordOrExcel},
        {"a PDF file", "paper.pdf", binary, {TC_from_Codepage}, pdf},
    };
    for (const auto &c : cases) {
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ", copied"));
            TConversionRun run;
            // The markers are there for the extraction case, whose bytes end in a piece that could
            // be extracted. Taking only that piece would yield a text without a NUL, so the file
            // must be refused because of its source bytes.
            run.engine.ExtractBegin = QStringLiteral("<s>");
            run.engine.ExtractEnd = QStringLiteral("</s>");
            run.engine.SetWinCodepageConvert(1252);
            const QString path = run.source(QString::fromUtf8(c.name), c.bytes);
            EXPECT_FALSE(inPlace ? run.inPlace(path, c.actions) : run.toTarget(path, c.actions));
            EXPECT_EQ(run.engine.failure_reason, c.reason);
            EXPECT_EQ(ScratchDir::read(path), c.bytes);
            // Even the target folder must not have been created, so the refusal has to come before
            // any preparation for saving.
            EXPECT_FALSE(QFileInfo::exists(run.target()));
        }
    }
}

// Asks for a re-read in code page 1251 of texts that are recognisably Unicode. Their characters
// must survive: in place the file keeps its own encoding and mark, while a copy is saved as
// UTF-16LE with a mark.
TEST(FormatmillCodePage, UnicodeTextsAreNotReReadInTheCodePage)
{
    const QString words = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xC2\xAB\xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82");
    const QByteArray utf8 = words.toUtf8();
    const struct {
        const char *what;
        QByteArray bytes;
        QByteArray overWritten;  // in its own encoding, its line ended
    } cases[] = {
        {"UTF-8", utf8, utf8 + "\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8 + "\r\n"},
        {"UTF-16 big-endian", "\xFE\xFF" + *iconvBytes("UTF-8", "UTF-16BE", utf8),
         "\xFE\xFF" + *iconvBytes("UTF-8", "UTF-16BE", utf8 + "\r\n")},
    };
    // Copied, saved as Unicode: the characters as iconv reads the UTF-8 text.
    const QByteArray copied = "\xFF\xFE" + *iconvBytes("UTF-8", "UTF-16LE", utf8 + "\r\n");
    for (const auto &c : cases) {
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (inPlace ? ", in place" : ", copied"));
            TConversionRun run;
            run.engine.SetWinCodepageConvert(1251);
            const QString path = run.source("u.txt", c.bytes);
            ASSERT_TRUE(inPlace ? run.inPlace(path, {TC_from_Codepage}) : run.toTarget(path, {TC_from_Codepage}));
            EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), inPlace ? c.overWritten : copied);
        }
    }
}

TEST(FormatmillConversion, UnwritableTargetFails)
{
    TConversionRun run;
    QDir().mkpath(run.root());
    {
        // Opening for writing creates an empty file under the target folder's name, so that folder
        // cannot be made. The inner block closes it before the conversions start.
        QFile blocker(run.target());  // a file where the target folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(run.toTarget(run.source("a.txt", "text"), {TC_into_Unicode}));
    // The source in a subfolder needs target/sub, which cannot be made either with a plain file in
    // its way.
    EXPECT_FALSE(run.toTarget(run.source("sub/b.txt", "text"), {TC_into_Unicode}));
}

TEST(FormatmillConversion, HeaderToCut)
{
    TConversionRun run;
    run.engine.HeaderToCut = QStringLiteral("*** START ***");
    // What stands in front of the header is cut as well, here "preamble". The setting stays in the
    // engine for the next file, which lacks the header and must come through whole.
    ASSERT_TRUE(run.toTarget(run.source("a.txt", "preamble *** START *** body"), {TC_into_Unicode}));
    // The header goes, and the blank it leaves at the start with it.
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), utf16leWithMark(QStringLiteral("body\r\n")));
    ASSERT_TRUE(run.toTarget(run.source("b.txt", "no header here"), {TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), utf16leWithMark(QStringLiteral("no header here\r\n")));
}

TEST(FormatmillConversion, SavedTextsLoseTheBlanksAtTheirEndsAndEndInALineBreak)
{
    struct Case {
        const char *what;
        QByteArray source;
        uint32_t actions;
        QByteArray saved;
    };
    const uint32_t unicode = TSetOfTFileConvertType::Bit(TC_into_Unicode);
    const uint32_t unix = TSetOfTFileConvertType::Bit(TC_from_Unix);
    // A NUL among the blanks at the very end is trimmed and does not make the file a binary one,
    // unlike a NUL inside the text, which has it refused. That source is three letters, two bytes
    // for the accented one, a form feed and the NUL: seven bytes.
    const Case cases[] = {
        {"8-bit, blanks and breaks at both ends", QByteArray(" \t\r\nline one\nline two \n\n\n"), unix,
         QByteArray("line one\r\nline two\r\n")},
        {"8-bit, no break at the end", QByteArray("caf\xE9"), unix, QByteArray("caf\xE9\r\n")},
        {"UTF-8 with a NUL and a form feed at the end", QByteArray("caf\xC3\xA9\x0C\0", 7), unix,
         QByteArray("caf\xC3\xA9\r\n")},
        {"into Unicode, no break at the end", QByteArray("  caf\xE9"), unicode,
         utf16leWithMark(QString::fromUtf16(u"caf\u00e9\r\n"))},
        {"into Unicode, breaks at the end", QByteArray("a\r\n\r\n"), unicode, utf16leWithMark(u"a\r\n"_qs)},
    };
    for (const Case &c : cases) {
        TConversionRun run;
        ASSERT_TRUE(run.toTarget(run.source("t.txt", c.source), TSetOfTFileConvertType(c.actions))) << c.what;
        EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), c.saved) << c.what;
    }
}

// The same engine with the same pair converts both files, so the numbering bit alone makes the
// difference. No numbering step is installed, so the second text comes out with neither numbers
// nor replacements.
TEST(FormatmillConversion, NumberingSuppressesSearchAndReplace)
{
    TConversionRun run;
    ASSERT_TRUE(run.engine.TranslationOneOffStringsProcessed("a", "b", true, false, false, false, false, false));
    ASSERT_TRUE(run.engine.PreparedForConversion());
    ASSERT_TRUE(run.toTarget(run.source("x.txt", "a a"), {TC_one_change, TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), utf16leWithMark(QStringLiteral("b b\r\n")));
    ASSERT_TRUE(run.toTarget(run.source("y.txt", "a a"), {TC_one_change, TC_InsertingParaNumbers, TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), utf16leWithMark(QStringLiteral("a a\r\n")));
}

TEST(FormatmillConversion, AOneChangeThatOnlyCutsConverts)
{
    const struct {
        const char *what;
        bool cutSpaces, cutEnters;
        const char *saved;
    } cases[] = {
        {"redundant spaces", true, false, "a b\r\n\r\n\r\nc d\r\n"},
        {"redundant line ends", false, true, "a   b\r\nc  d\r\n"},
        {"both", true, true, "a b\r\nc d\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TConversionRun run;
        // There is nothing to find or replace, so the line counts only because of its fourth and
        // fifth flags, for spaces and for line ends. Cutting spaces turns three blanks into one;
        // cutting line ends turns three breaks into one and leaves the blanks inside the lines.
        ASSERT_TRUE(run.engine.TranslationOneOffStringsProcessed(QString(), QString(), true, false, false,
                                                                 c.cutSpaces, c.cutEnters, false));
        ASSERT_TRUE(run.engine.PreparedForConversion());
        ASSERT_TRUE(run.toTarget(run.source("t.txt", "a   b\r\n\r\n\r\nc  d"), {TC_one_change}));
        EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), QByteArray(c.saved));
    }
    // With nothing to find and nothing to cut the line stands for nothing.
    TFormatmill engine(true, true, 0, nullptr);
    EXPECT_FALSE(engine.TranslationOneOffStringsProcessed(QString(), QString(), true, false, false, false, false, false));
}

TEST(FormatmillConversion, NoConfirmationHoldsForItsFileOnly)
{
    TConversionRun run;
    int questions = 0;
    run.engine.SetOnConfirmMessage([&](const QString &, const QString &) {
        ++questions;
        return int32_t(ConfirmSkip);
    });
    ASSERT_TRUE(run.engine.TranslationOneOffStringsProcessed("a", "b", true, false, true, false, false, false));
    ASSERT_TRUE(run.engine.PreparedForConversion());
    // The pair is one that asks, but the flag after the actions turns questions off for this file,
    // so "a" is replaced unasked. The next call passes false: the handler is asked once, skips,
    // and "a" stays. Had the first call's setting lasted, the second file would hold "b" too.
    ASSERT_TRUE(run.engine.ConvertedAFile(run.source("x.txt", "a"), run.root(), run.target(), 1000, 0,
                                          {TC_one_change}, true, true));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), QByteArray("b\r\n"));
    EXPECT_EQ(questions, 0);
    ASSERT_TRUE(run.engine.ConvertedAFile(run.source("y.txt", "a"), run.root(), run.target(), 1000, 0,
                                          {TC_one_change}, false, true));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), QByteArray("a\r\n"));
    EXPECT_EQ(questions, 1);
}

// Re-reads 8-bit files in a chosen code page and compares the result with iconv's reading of the
// same bytes. The code page step alone makes the output UTF-16 with a mark; TC_into_Unicode is not
// in the set.
TEST(FormatmillCodePage, EightBitTextsComeOutAsIconvReadsThem)
{
    struct Case {
        uint16_t codePage;
        const char *iconvName;
        QByteArray bytes;
    };
    const Case cases[] = {
        // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are letters in 1251 but holes in 1252.
        {1251, "CP1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \x81\x8D\x8F\x90\x9D\r\n\xE4\xE0")},
        {1250, "CP1250", QByteArray("\x8A\x9A\x8E\x9E \xC8\xE8\xF8 \xB9\xE6")},
        {1253, "CP1253", QByteArray("\xC1\xE8\xDE\xED\xE1 \xE1\xE2\xE3")},
        {936, "CP936", QByteArray("\xD6\xD0\xCE\xC4\xA3\xAC\xC4\xE3\xBA\xC3\r\n\xB1\xB1\xBE\xA9")},
    };
    for (const Case &c : cases) {
        TConversionRun run;
        run.engine.SetWinCodepageConvert(c.codePage);
        const QString path = run.source(QStringLiteral("t%1.txt").arg(c.codePage), c.bytes);
        ASSERT_TRUE(run.toTarget(path, {TC_from_Codepage})) << c.codePage;
        // The text's lines each end with CR LF, the last one too.
        const std::optional<QByteArray> expected = iconvBytes(c.iconvName, "UTF-16LE", c.bytes + "\r\n");
        ASSERT_TRUE(expected.has_value()) << c.codePage;
        EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), QByteArray("\xFF\xFE") + *expected) << c.codePage;
    }
}

// For imported text the code page step works the other way round. The import delivers Unicode, so
// there are no 8-bit bytes to re-read, and the text is narrowed to the page and saved as its
// bytes, without a mark.
TEST(FormatmillCodePage, SpreadsheetTextIsNarrowedToTheCodePage)
{
    TConversionRun run;
    const QString sheetText = QString::fromUtf16(u"\u041f\u0440\u0438\u0432\u0435\u0442\t\u0402\u040c");
    // The step supplies the text itself, and the content of book.xls does not matter. The
    // extension and the operation bit bring the engine here, and the result is saved as book.txt.
    run.engine.Steps.ImportSpreadsheet = [&](TFormatmill &, const QString &, QString &text) {
        text = sheetText;
        return true;
    };
    run.engine.SetWinCodepageConvert(1251);
    const QString path = run.source("book.xls", "not read");
    ASSERT_TRUE(run.toTarget(path, {TC_from_Word_or_Excel, TC_from_Codepage}));
    EXPECT_EQ(run.engine.saved_filename, run.target() + QStringLiteral("/book.txt"));
    // The added CR LF is spelled as UTF-16LE units, two bytes each, with its length of four given
    // because the literal contains NULs.
    const std::optional<QByteArray> expected = iconvBytes("UTF-16LE", "CP1251",
        QByteArray(reinterpret_cast<const char *>(sheetText.utf16()), sheetText.size() * 2) + QByteArray("\r\0\n\0", 4));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), *expected);
}

// Narrowing works line by line in the table-driven pages: every kind of line
// end, empty lines and characters the page lacks come out as iconv narrows
// the whole text (with "?" for what the page lacks).
TEST(FormatmillCodePage, ImportedLinesAreNarrowedAsIconvNarrowsTheWholeText)
{
    // The expected text is written out by hand with "?" in it because iconv reports an error for a
    // character the page lacks, and iconvBytes would then return nothing. In the 936 case the last
    // character takes two UTF-16 units but must give one "?", not two.
    const struct {
        uint32_t codePage;
        const char *iconvName;
        QString text;    // as imported
        QString narrow;  // its lines with CR LF, "?" for what the page lacks
    } cases[] = {
        {1251, "CP1251", QString::fromUtf16(u"\u041f\u0440\u0438\u0432\u0435\u0442\r\n\r\n\u0451\u0436 \u4e2d\nend\rlast"),
         QString::fromUtf16(u"\u041f\u0440\u0438\u0432\u0435\u0442\r\n\r\n\u0451\u0436 ?\r\nend\r\nlast\r\n")},
        {936, "CP936", QString::fromUtf16(u"\u6211\u4eec\r\n\u5317\u4eac abc\n\u0416\u00e9\U0001F600"),
         QString::fromUtf16(u"\u6211\u4eec\r\n\u5317\u4eac abc\r\n\u0416\u00e9?\r\n")},
        {1252, "CP1252", QString::fromUtf16(u"caf\u00e9 na\u00efve\r\n\u0152uvre \u20ac5\r\n\u0416"),
         QString::fromUtf16(u"caf\u00e9 na\u00efve\r\n\u0152uvre \u20ac5\r\n?\r\n")},
    };
    for (const auto &c : cases) {
        TConversionRun run;
        run.engine.Steps.ImportSpreadsheet = [&](TFormatmill &, const QString &, QString &text) {
            text = c.text;
            return true;
        };
        run.engine.SetWinCodepageConvert(c.codePage);
        const QString path = run.source("book.xls", "not read");
        ASSERT_TRUE(run.toTarget(path, {TC_from_Word_or_Excel, TC_from_Codepage})) << c.codePage;
        const std::optional<QByteArray> expected = iconvBytes(
            "UTF-16LE", c.iconvName, QByteArray(reinterpret_cast<const char *>(c.narrow.utf16()), c.narrow.size() * 2));
        ASSERT_TRUE(expected.has_value()) << c.codePage;
        // Compared as hex so that a failure prints readable bytes of the multi-byte text.
        EXPECT_EQ(ScratchDir::read(run.engine.saved_filename).toHex(), expected->toHex()) << c.codePage;
    }
}

TEST(FormatmillCodePage, FailedConversionLeavesTheText)
{
    TConversionRun run;
    run.engine.SetWinCodepageConvert(12345);
    // The engine does not convert with this page number, but the file is still saved and the call
    // succeeds. Its bytes come out as they were, with the line end added.
    ASSERT_TRUE(run.toTarget(run.source("a.txt", "caf\xE9"), {TC_from_Codepage}));
    // Not converted, so not turned into UTF-16 either.
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename), QByteArray("caf\xE9\r\n"));
    // Text that was not read from 8-bit bytes has none to re-read.
    TConversionRun unicode;
    unicode.engine.SetWinCodepageConvert(1251);
    // The mark is followed by two Greek letters in UTF-16LE. The output is the same bytes and a CR
    // LF of four bytes, although page 1251 was asked for.
    const QByteArray greek = hexBytes("ff fe b1 03 b2 03");
    ASSERT_TRUE(unicode.toTarget(unicode.source("g.txt", greek), {TC_from_Codepage}));
    EXPECT_EQ(ScratchDir::read(unicode.engine.saved_filename), hexBytes("ff fe b1 03 b2 03 0d 00 0a 00"));
}

// Installs a recorder in each step used here and turns on nearly all operations at once. The order
// list shows the sequence, and the texts seen on the way show where the engine's own replacements,
// entities and mark-up removal happen between the recorded steps.
TEST(FormatmillConversion, StepsRunInTheirOrder)
{
    TConversionRun run;
    QList<int> order;
    QStringList seen;
    // Builds a recorder for one step number. The number is captured by value because the parameter
    // is gone once this lambda returns, while both lists are captured by reference and outlive the
    // engine's use of them.
    auto record = [&](int step) {
        return [&order, &seen, step](TFormatmill &e) {
            order.append(step);
            seen.append(e.plain.Text());
        };
    };
    TFormatmillSteps &steps = run.engine.Steps;
    steps.ParagraphNumbering = record(4);
    steps.JoinMultiWordUnits = record(9);
    steps.Lemmatise = record(10);
    steps.ExtractChunks = [&](TFormatmill &e) {
        record(11)(e);
        return true;
    };
    steps.ColumnTaggedInput = record(12);
    steps.RemoveLineBreaks = record(14);
    steps.COCOAToWordTag = record(15);
    steps.COCOAToTagWord = record(16);
    steps.SwapTagAndWord = record(17);
    steps.XMLSimplify = record(20);
    steps.StraightenQuotes = record(21);
    steps.ReplaceChars = record(22);
    steps.SubtitleTiming = [&](TFormatmill &e, QString &) { record(26)(e); };
    // Must also leave a scrambled form behind: with the scrambling bit set and no such form, the
    // conversion would fail and nothing would be saved.
    steps.Scramble = [&](TFormatmill &e) {
        record(27)(e);
        e.plain.SetEncryptedString(TextFileContentsEsculhambado(u"x", u"k"));
    };
    ASSERT_TRUE(run.engine.TranslationOneOffStringsProcessed("b", "c", true, false, false, false, false, false));
    ASSERT_TRUE(run.engine.PreparedForConversion());
    // 0x01FFFFFF sets bits 0 to 24, up to TC_MWU_Underscoring. The two imports are taken out
    // because the source is a .txt file, and numbering because it would turn off the search and
    // replace checked below. The step numbers recorded are not these ordinals: numbering has bit
    // 21 but is step 4.
    const uint32_t everyStep = 0x01FFFFFF & ~(TSetOfTFileConvertType::Bit(TC_from_Word_or_Excel) |
                                              TSetOfTFileConvertType::Bit(TC_from_PDF) |
                                              TSetOfTFileConvertType::Bit(TC_InsertingParaNumbers));
    ASSERT_TRUE(run.toTarget(run.source("a.txt", "&gt;<i>b</i>"), TSetOfTFileConvertType(everyStep)));
    EXPECT_EQ(order, QList<int>({9, 10, 11, 12, 14, 15, 16, 17, 20, 21, 22, 26, 27}));
    // The two lists are read in parallel below: the position of a step in one is the position of
    // its text in the other.
    ASSERT_EQ(seen.size(), order.size());
    EXPECT_EQ(seen[order.indexOf(17)], QStringLiteral("&gt;<i>b</i>\r\n"));  // before entities (18)
    EXPECT_EQ(seen[order.indexOf(20)], QStringLiteral(">b\r\n"));             // after mark-up (19)
    EXPECT_EQ(seen[order.indexOf(26)], QStringLiteral(">c\r\n"));             // after search and replace (23)
    // Numbering comes before the import and turns search and replace off.
    order.clear();
    seen.clear();
    ASSERT_TRUE(run.toTarget(run.source("b.txt", "b"), {TC_InsertingParaNumbers, TC_one_change, TC_into_Unicode}));
    EXPECT_EQ(order, QList<int>({4}));
}

TEST(FormatmillConversion, DodgyTextsAreReadWithTheFallback)
{
    TConversionRun run;
    QByteArray binary;
    // Starts at 1, since a NUL would have the file refused. The bytes form no valid Unicode text,
    // yet the file must still be converted.
    for (int i = 1; i < 256; ++i)
        binary.append(char(i));
    EXPECT_TRUE(run.toTarget(run.source("bin.dat", binary), {TC_from_Unix}));
    // Odd-length text behind a UTF-16 mark is 8-bit text, saved back byte for byte.
    const QString odd = run.source("odd.txt", QByteArray("\xFF\xFE" "A\r\n"));
    ASSERT_TRUE(run.inPlace(odd, {TC_from_Unix}));
    EXPECT_EQ(ScratchDir::read(odd), QByteArray("\xFF\xFE" "A\r\n"));
    // 0xC3 is followed by a bracket instead of a continuation byte, and the last sequence breaks
    // off after two of its three bytes. Read as 8-bit text, these bytes go back unchanged, with
    // only the line end added.
    const QString broken = run.source("broken.txt", QByteArray("a\xC3(b\xE2\x82"));
    ASSERT_TRUE(run.inPlace(broken, {TC_from_Unix}));
    EXPECT_EQ(ScratchDir::read(broken), QByteArray("a\xC3(b\xE2\x82\r\n"));
}

// Re-reading in a code page changes the encoding of the source file itself. TC_into_Unicode alone
// leaves an 8-bit file in its page when it can hold the text, but after this step the save is
// UTF-16 with a mark.
TEST(FormatmillCodePage, InPlaceStepSixSavesAsUnicode)
{
    TConversionRun run;
    run.engine.SetWinCodepageConvert(1251);
    const QByteArray bytes("\xCF\xF0\xE8\xE2\xE5\xF2");
    const QString path = run.source("ru.txt", bytes);
    ASSERT_TRUE(run.inPlace(path, {TC_from_Codepage}));
    EXPECT_EQ(ScratchDir::read(path), QByteArray("\xFF\xFE") + *iconvBytes("CP1251", "UTF-16LE", bytes + "\r\n"));
}

TEST(FormatmillConversion, ImportedTextIsSavedAsUnicodeBesideItsSource)
{
    TConversionRun run;
    // The last file loaded was 8-bit; the import does not inherit that.
    ASSERT_TRUE(run.inPlace(run.source("before.txt", "caf\xE9"), {TC_from_Unix}));
    // The imported text mixes Cyrillic, accented Latin and Chinese characters. If the 8-bit
    // encoding of the file before were still in force, they could not all be saved in it.
    run.engine.Steps.ReadWordDocument = [](TFormatmill &, const QString &, QString &text) {
        text = QString::fromUtf16(u"\u0416\u00e9 \u4e2d");
        return true;
    };
    const QString doc = run.source("letter.doc", "word bytes");
    ASSERT_TRUE(run.inPlace(doc, {TC_from_Word_or_Excel}));
    // Even when saving in place, an import does not overwrite its source: the text goes to
    // letter.txt in the same folder, and the .doc keeps its bytes, as the last check confirms.
    EXPECT_EQ(run.engine.saved_filename, run.root() + QStringLiteral("/letter.txt"));
    EXPECT_EQ(ScratchDir::read(run.engine.saved_filename),
              utf16leWithMark(QString::fromUtf16(u"\u0416\u00e9 \u4e2d\r\n")));
    EXPECT_EQ(ScratchDir::read(doc), QByteArray("word bytes"));
}
