/*
 * Checks the text steps of the conversion at three levels: as functions from text to text, as
 * steps installed on an engine that read its settings, and in whole files converted from a scratch
 * source folder into a target folder. Most function tests are tables with one input and one
 * expected text per row. An engine holds its text as lines, so text read back from it ends in CR
 * LF even where the function alone adds no break. Settings have to be on the engine before a step
 * is called, and the step then changes the engine's text in place. Extraction is also compared
 * with a second implementation in Python and with a variant that works inside the text itself.
 */
#include "programs/formatmill/file_conversion_steps.h"

#include "core/text_memory_stream.h"
#include "outside/lemmatiser.h"
#include "outside/text_scrambling.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using testsupport::hexBytes;
using testsupport::ScratchDir;

namespace {

const QChar Marker(ColumnTemplateMarker);

// The tests write @ where a template holds the marker character. Each @ is replaced, so "@-@"
// yields a part with two markers, and a literal @ cannot be written this way.
QString withMarker(const char *part)
{
    QString s = QString::fromUtf8(part);
    s.replace(u'@', Marker);
    return s;
}

// The default column template <POS="2">/1, as the template dialog parses it.
TColumnTemplate posThenWord()
{
    // Each pair is a text part and the column, counted from 1, whose cell goes into it. The order
    // of the pairs is the order of output: the line "cat", tab, "NN" gives the tag from column 2
    // first and then the word from column 1.
    return {{withMarker("<POS=\"@\">"), 2}, {withMarker("@"), 1}};
}

// Copies the units as they lie in memory, so the bytes are little-endian on a little-endian
// machine. Two bytes go out per unit: "ab" gives 4 bytes, or 6 with the byte-order mark.
QByteArray utf16le(const QString &text, bool mark)
{
    QByteArray bytes = mark ? hexBytes("ff fe") : QByteArray();
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// Runs one installed step on an engine text; the result as the engine holds
// it (its lines, each followed by CR LF).
QString afterStep(TFormatmill &engine, const QString &text, const std::function<void(TFormatmill &)> &step)
{
    // Replaces whatever text an earlier step left, so one engine can serve many steps in a row
    // while its settings stay as they are.
    engine.plain.StoreTextDirect(text);
    step(engine);
    return engine.plain.Text();
}

// A source folder, a target folder and an engine with every step installed.
struct TStepRun {
    // The steps are installed here because a bare engine is built without them; the tests that
    // make their own engine have to call the installer themselves.
    TStepRun() : engine(true, true, 0, nullptr) { InstallFormatmillSteps(engine); }
    QString root() const { return dir.file("source"); }
    QString target() const { return dir.file("target"); }
    QString source(const QString &name, const QByteArray &bytes)
    {
        // Makes the folder before the file is written into it. The call also succeeds when the
        // folder is already there, so a test may add several sources.
        QDir().mkpath(root());
        return dir.write(QStringLiteral("source/") + name, bytes);
    }
    bool toTarget(const QString &path, TSetOfTFileConvertType actions)
    {
        // The source root goes along with the path; a file directly under it is saved directly
        // under the target folder, as source/t.txt becomes target/t.txt.
        return engine.ConvertedAFile(path, root(), target(), 1000, 0, actions, true, true);
    }
    ScratchDir dir;
    TFormatmill engine;
};

}  // namespace

// ---------------------------------------------------------------- numbering

TEST(FormatmillSteps, ParagraphNumberingCountsOnlyQualifyingLines)
{
    // The lines are 7, 0, 25, 9 and 26 characters long, so a shortest length of 20 picks the third
    // and the fifth. They get the numbers 1 and 2, not 3 and 5, because a line that does not
    // qualify does not use up a number.
    const QString text = QStringLiteral("Heading\r\n\r\nThe first real paragraph.\r\nShort one\r\n"
                                        "The second real paragraph.\r\n");
    TNumberInsertRec atStart;
    atStart.template_ = QStringLiteral("<para \"#\">");
    atStart.min_characters = 20;
    atStart.at_para_start = true;
    // A copy, so the shortest length of 20 holds here too; only the place and the template change.
    TNumberInsertRec atEnd = atStart;
    atEnd.at_para_start = false;
    atEnd.template_ = QStringLiteral(" [#/#]");
    TNumberInsertRec containing = atStart;
    // Without a shortest length the required text alone decides. The same two lines qualify as
    // before, because only they hold "real".
    containing.min_characters = 0;
    containing.required_text = QStringLiteral("real");
    TNumberInsertRec caseMatters = containing;
    caseMatters.required_text = QStringLiteral("Real");
    // A fresh record and not a copy: it relies on the defaults of the record setting neither a
    // shortest length nor a required text.
    TNumberInsertRec every;
    every.template_ = QStringLiteral("#:");
    every.at_para_start = true;

    const struct {
        const char *what;
        QString text;
        TNumberInsertRec numbering;
        QString result;
    } cases[] = {
        {"at the start, at least 20 characters", text, atStart,
         QStringLiteral("Heading\r\n\r\n<para \"1\">The first real paragraph.\r\nShort one\r\n"
                        "<para \"2\">The second real paragraph.\r\n")},
        {"at the end, every # replaced", text, atEnd,
         QStringLiteral("Heading\r\n\r\nThe first real paragraph. [1/1]\r\nShort one\r\n"
                        "The second real paragraph. [2/2]\r\n")},
        {"only lines holding the required text", text, containing,
         QStringLiteral("Heading\r\n\r\n<para \"1\">The first real paragraph.\r\nShort one\r\n"
                        "<para \"2\">The second real paragraph.\r\n")},
        {"the required text compared exactly", text, caseMatters, text},
        // With no shortest length every line counts, blank ones too; lone
        // CR and LF end lines as well, and the last line gains a break.
        {"every line", QStringLiteral("a\rb\n\nc"), every, QStringLiteral("1:a\r\n2:b\r\n3:\r\n4:c\r\n")},
        {"an empty text", QString(), every, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParagraphsNumbered(c.text, c.numbering), c.result) << c.what;
}

// ---------------------------------------------------------------- multi-word units

TEST(FormatmillSteps, MultiWordUnitsAreJoinedInTheListsSpelling)
{
    // The joined phrase is written as the list spells it, not as the text does, which is why "NEW
    // YORK" becomes "New_York". In "a a a a" the first join takes the first three characters and
    // the search goes on behind them, so the next hit is the last three and the middle blank
    // stays.
    const struct {
        const char *what;
        QString text;
        // The entries are applied in list order, and this matters when one is part of another.
        // With "New York Times" first the whole name is joined; with "New York" first the blank
        // inside it would be gone and the longer entry could no longer match.
        QStringList phrases;
        QChar linking;
        bool ignoreCase;
        QString result;
    } cases[] = {
        {"case ignored", QStringLiteral("new york, NEW YORK and New York"), {QStringLiteral("New York")}, u'_', true,
         QStringLiteral("New_York, New_York and New_York")},
        {"case kept", QStringLiteral("new york and New York"), {QStringLiteral("New York")}, u'_', false,
         QStringLiteral("new york and New_York")},
        {"another linking character, phrases in order",
         QStringLiteral("the New York Times"), {QStringLiteral("New York Times"), QStringLiteral("New York")}, u'+',
         false, QStringLiteral("the New+York+Times")},
        {"the search goes on after each join", QStringLiteral("a a a a"), {QStringLiteral("a a")}, u'_', false,
         QStringLiteral("a_a a_a")},
        // Empty entries, entries without a blank and one-letter entries
        // change nothing and do not hang.
        {"empty, blank-less and one-letter entries", QStringLiteral("a b c"),
         {QString(), QStringLiteral("a"), QStringLiteral("abc")}, u'_', true, QStringLiteral("a b c")},
        {"a lone blank joins everything", QStringLiteral("a b  c"), {QStringLiteral(" ")}, u'_', false,
         QStringLiteral("a_b__c")},
        {"an empty list", QStringLiteral("New York"), {}, u'_', true, QStringLiteral("New York")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MultiWordUnitsJoined(c.text, c.phrases, c.linking, c.ignoreCase), c.result) << c.what;
}

// ---------------------------------------------------------------- lemmatising

TEST(FormatmillSteps, LemmaFormsAreReplacedInTheirCaseForm)
{
    const uint32_t turkish = 0x041F;
    const struct {
        const char *what;
        // Three forms are derived from the entry and searched as whole words: all capitals, all
        // small, and a first capital. The replacement takes the same form, so BE, be and Be become
        // AM, am and Am, while bE matches none of them. A first capital touches the first letter
        // only: "York" turns into "New york".
        QString text, wordForm, replacement;
        uint32_t lcid;
        QString result;
    } cases[] = {
        {"three case forms, whole words only", QStringLiteral("BE be Be bE being maybe"), QStringLiteral("be"),
         QStringLiteral("am"), 0, QStringLiteral("AM am Am bE being maybe")},
        {"the entry's own spelling is not searched", QStringLiteral("bE be"), QStringLiteral("bE"),
         QStringLiteral("x"), 0, QStringLiteral("bE x")},
        {"next to punctuation and each other", QStringLiteral("(be),be.be"), QStringLiteral("be"),
         QStringLiteral("am"), 0, QStringLiteral("(am),am.am")},
        {"an empty replacement deletes", QStringLiteral("to be or"), QStringLiteral("be"), QString(), 0,
         QStringLiteral("to  or")},
        {"an empty word form changes nothing", QStringLiteral("to be"), QString(), QStringLiteral("x"), 0,
         QStringLiteral("to be")},
        {"one-letter forms", QStringLiteral("a A aa"), QStringLiteral("a"), QStringLiteral("b"), 0,
         QStringLiteral("b B aa")},
        // A replacement that holds its own word form is not replaced again.
        {"the search goes on after the replacement", QStringLiteral("york York"), QStringLiteral("york"),
         QStringLiteral("new york"), 0, QStringLiteral("new york New york")},
        {"the locale's case mapping", QStringLiteral("\u0130\u015eTE i\u015fte"), QStringLiteral("i\u015fte"),
         QStringLiteral("iz"), turkish, QStringLiteral("\u0130Z iz")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LemmaFormReplaced(c.text, c.wordForm, c.replacement, c.lcid), c.result) << c.what;
}

TEST(FormatmillSteps, LemmatisingWalksTheToolsLemmaListWithProgress)
{
    ScratchDir dir;
    // Three entries but four pairs, since "go" has two forms: am for be, go for went, go for gone
    // and x for a. The blank line adds none. This is why four progress calls are expected below.
    const QString list = dir.write("lemmas.txt", "am -> be\r\ngo -> went, gone\r\n\r\nx -> a\r\n");
    TFormatmill engine(true, true, 0, nullptr);
    // The list is loaded outside the engine, which only hears of it through the callback. The
    // total checked next has to be there before the step runs, because it is the second number of
    // each progress call.
    ASSERT_EQ(LoadedOne(6, list, LemmaListKind,
                        [&](int32_t n, const QString &mess) { engine.LemmasInLemmaFile(n, mess); }, {}, 0),
              1);
    ASSERT_GT(engine.lemma_total, 0);
    QList<QPair<int32_t, int32_t>> progress;
    engine.SetOnProgress([&](int32_t n, int32_t outOf) { progress.append({n, outOf}); });
    InstallFormatmillSteps(engine);
    // Starts the count at zero, so that the 4 checked below was made by this one run.
    engine.lemmas_handled = 0;
    // Each word shows a different pair or case form: Be gives Am, gone gives go, WENT gives GO and
    // a gives x. The comma stays, as only whole words are replaced.
    EXPECT_EQ(afterStep(engine, QStringLiteral("Be gone, WENT a"), engine.Steps.Lemmatise),
              QStringLiteral("Am go, GO x\r\n"));
    const int32_t total = engine.lemma_total;
    EXPECT_EQ(progress, (QList<QPair<int32_t, int32_t>>{{1, total}, {2, total}, {3, total}, {4, total}}));
    EXPECT_EQ(engine.lemmas_handled, 4);
    // The loaded list does not belong to the engine, so it has to be cleared by hand. That also
    // sets up the second half, where the same engine finds no list, and keeps the list out of
    // later tests.
    ClearOne(6, LemmaListKind);

    // Without a list nothing is called and the text stays.
    progress.clear();
    EXPECT_EQ(afterStep(engine, QStringLiteral("Be gone"), engine.Steps.Lemmatise), QStringLiteral("Be gone\r\n"));
    EXPECT_TRUE(progress.isEmpty());
}

// ---------------------------------------------------------------- extraction

TEST(FormatmillSteps, ExtractionTakesTheChunksBetweenTheMarkers)
{
    // Begin and end texts stay part of a chunk, and the marker with its running number is put
    // around them. What lies between the chunks, such as "mid", is dropped.
    const QString text = QStringLiteral("head <s>one cat</s> mid <s>two dogs</s> <s>cat and dog</s> tail");
    const struct {
        const char *what;
        // In the row "aaaa" the first begin is at 0 and the end is sought from 1, which gives
        // characters 0 to 2. The next begin is at 1 with an end at 2, which gives characters 1 to
        // 3. The begin at 2 finds no end from 3 on and stops the search, so there are two chunks.
        QString text, begin, required, end, marker;
        bool found;
        QString result;
    } cases[] = {
        {"every chunk", text, QStringLiteral("<s>"), QString(), QStringLiteral("</s>"), QStringLiteral("chunk"), true,
         QStringLiteral("<chunk 1><s>one cat</s></chunk>\r\n<chunk 2><s>two dogs</s></chunk>\r\n"
                        "<chunk 3><s>cat and dog</s></chunk>\r\n")},
        {"no begin text", text, QStringLiteral("<p>"), QString(), QStringLiteral("</s>"), QStringLiteral("c"), false,
         QString()},
        {"a begin text without an end text", QStringLiteral("<s>a</s> <s>b"), QStringLiteral("<s>"), QString(),
         QStringLiteral("</s>"), QStringLiteral("c"), true, QStringLiteral("<c 1><s>a</s></c>\r\n")},
        // Markers that overlap each other: each begin is looked for one
        // character past the one before, and the run ends.
        {"overlapping markers", QStringLiteral("aaaa"), QStringLiteral("aa"), QString(), QStringLiteral("aa"),
         QStringLiteral("c"), true, QStringLiteral("<c 1>aaa</c>\r\n<c 2>aaa</c>\r\n")},
        {"an empty begin text", text, QString(), QString(), QStringLiteral("</s>"), QStringLiteral("c"), false,
         QString()},
        {"an empty end text", text, QStringLiteral("<s>"), QString(), QString(), QStringLiteral("c"), false,
         QString()},
    };
    for (const auto &c : cases) {
        // Filled beforehand, to show that a call without a chunk empties the result and does not
        // leave the old text standing.
        QString result = QStringLiteral("old");
        EXPECT_EQ(ChunksExtracted(c.text, c.begin, c.required, c.end, c.marker, result), c.found) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Made in the text itself, the result is the same; a text without
        // a chunk, or one whose chunks are left to be made beside it, stays
        // as it was.
        QString inPlace = c.text;
        bool found = false;
        const bool made = ChunksExtractedInPlace(inPlace, c.begin, c.required, c.end, c.marker, found);
        // There are two ways to get no result here: the function declines to work in place, or it
        // finds no chunk. In both cases found is false, so found alone tells whether the text was
        // changed.
        EXPECT_EQ(found, made && c.found) << c.what;
        EXPECT_EQ(inPlace, found ? c.result : c.text) << c.what;
    }
}


// Step 11 rewritten in Python from its rule: each required text is looked for
// from just after the chunk's begin to the end of the text, and the first
// chunk from which one no longer occurs ends the step. Prints the result with
// the marker "c".
QString extractedByPython(const QString &text, const QString &begin, const QString &required, const QString &end)
{
    // The required texts come as one string with a text per line. The script splits at LF, drops
    // one CR at the end of a line and skips empty lines, so both kinds of line end and blank lines
    // between entries are accepted.
    static const char script[] = R"(
import sys
text, begin, required, end = sys.argv[1:5]
wanted = [r[:-1] if r.endswith('\r') else r for r in required.split('\n')]
wanted = [r for r in wanted if r]
out, position, number = [], 0, 0
while True:
    b = text.find(begin, position)
    if b < 0:
        break
    position = b + 1
    e = text.find(end, position)
    if e < 0 or any(text.find(r, position) < 0 for r in wanted):
        break
    number += 1
    out.append('<c %d>%s</c>\r\n' % (number, text[b:e + len(end)]))
sys.stdout.buffer.write(''.join(out).encode('utf-8'))
)";
    QProcess python;
    // The texts go in as separate arguments without a shell, so angle brackets, blanks and line
    // breaks need no quoting. With -c the script finds them from sys.argv[1] on.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), text, begin, required, end});
    // An expectation and not an assertion, because ASSERT can only be used in a function that
    // returns nothing. The wait is limited to 30 seconds.
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script writes UTF-8 bytes itself, whatever encoding its standard output would have, and
    // this is the matching decoding.
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Five chunks, the required texts in some of them: a chunk is taken while
// each required text still occurs after its begin, in it or later, and the
// first chunk after the last occurrence ends the step.
TEST(FormatmillSteps, ExtractionTakesTheChunksUpToTheLastOccurrenceOfTheRequiredTexts)
{
    const QString whole = QStringLiteral(
        "head <s>one cat</s> mid <s>two dogs</s> <s>three birds</s>\r\n<s>four dogs</s> <s>five \u00e9l\u00e8ves</s> tail");
    const struct {
        const char *required;
        // The number is the same for both texts of the loop, as they differ only in the "head "
        // before the first chunk.
        int chunks;  // taken, counted by hand
    } cases[] = {
        {"", 5},
        {"dog", 4},          // the fifth begins after the last "dog"
        {"cat", 1},          // only the first holds it, and none after
        {"bird", 3},         // the first two are taken though they lack it
        {"tail", 5},         // after every chunk: each is taken
        {"dog\r\n\r\nbird", 3},  // the earlier of the two last places
        {"zebra", 0},        // nowhere: no chunk, the step fails
        {"one", 1},          // only in the first chunk
        {"s>one", 1},        // from the first begin's second character, where the look starts
        {"<s>one", 0},       // the first begin itself lies before it
    };
    // The text, and the text from its first chunk on (whose chunks are made
    // in the text itself).
    int madeInPlace = 0;
    for (const QString &text : {whole, whole.mid(whole.indexOf(u'<'))}) {
        for (const auto &c : cases) {
            const QString required = QString::fromUtf8(c.required);
            SCOPED_TRACE(c.required);
            // The marker has to be "c", because the script has that letter built in.
            const QString begin = QStringLiteral("<s>"), end = QStringLiteral("</s>"), marker = QStringLiteral("c");
            const QString expected = extractedByPython(text, begin, required, end);
            // The script is held against the count made by hand before it serves as the measure,
            // so a mistake shared by the script and the step would still show.
            EXPECT_EQ(expected.count(QStringLiteral("</c>")), c.chunks);
            QString result = QStringLiteral("old");
            EXPECT_EQ(ChunksExtracted(text, begin, required, end, marker, result), c.chunks > 0);
            EXPECT_EQ(result, expected);
            // In the text itself, or left for the chunks to be made beside it.
            QString inPlace = text;
            bool found = false;
            const bool made = ChunksExtractedInPlace(inPlace, begin, required, end, marker, found);
            // Counts found and not made, so a case in which the function agreed to work in place
            // but had no chunk is left out.
            madeInPlace += found ? 1 : 0;
            EXPECT_EQ(found, made && c.chunks > 0);
            EXPECT_EQ(inPlace, found ? expected : text);

            // Through the engine's step, as a run hands it the settings.
            TFormatmill engine(true, true, 0, nullptr);
            InstallFormatmillSteps(engine);
            engine.ExtractBegin = begin;
            engine.ExtractContains = required;
            engine.ExtractEnd = end;
            engine.ExtractChunkMarker = marker;
            engine.plain.StoreTextDirect(text);
            EXPECT_EQ(engine.Steps.ExtractChunks(engine), c.chunks > 0);
            // When the step fails, only its false result is checked here; that the engine's text
            // then stays is shown in the test of the installed steps.
            if (c.chunks > 0)
                EXPECT_EQ(engine.plain.Text(), expected);
        }
    }
    EXPECT_GT(madeInPlace, 0);
}

// Chunks made back to front in the text itself: where a chunk's result
// would lie over text a chunk before it still reads, the text is left for
// the chunks to be made beside it, and the step's result is the same.
TEST(FormatmillSteps, ExtractionInTheTextItselfGivesWayWhereItWouldOverwriteWhatIsStillRead)
{
    // With marker "c" and a one-digit number, a chunk grows by 11 characters: 5 for the opening
    // mark, 4 for the closing one and 2 for CR LF. In the third row the first chunk lies at 25 to
    // 32 and the second result belongs at 19 to 37. Written first, it would destroy what the first
    // chunk still has to read, so the function declines.
    const struct {
        const char *what;
        QString text;
        // In the overlapping row the three chunks begin at 0, 3 and 6 and share one end, so they
        // are 14, 11 and 8 characters long. Their results begin at 0, 25 and 47, and the text is
        // only 23 long, so the later two lie wholly behind it and spoil nothing.
        bool inPlace;
    } cases[] = {
        {"the result longer than the text", QStringLiteral("<s>a</s><s>b</s>\r\n<s>c\u00e9</s>"), true},
        {"the result shorter than the text", QStringLiteral("<s>a</s> and a long tail of text that goes"), true},
        {"text before the chunks", QStringLiteral("a head before the chunks <s>a</s><s>b</s>"), false},
        {"overlapping chunks", QStringLiteral("<s><s><s>x</s>y</s></s>"), true},
    };
    for (const auto &c : cases) {
        // The result made beside the text serves as the measure for both the variant in the text
        // and the engine's step.
        QString whole;
        ASSERT_TRUE(ChunksExtracted(c.text, QStringLiteral("<s>"), QString(), QStringLiteral("</s>"),
                                    QStringLiteral("c"), whole))
            << c.what;
        QString inPlace = c.text;
        bool found = false;
        EXPECT_EQ(ChunksExtractedInPlace(inPlace, QStringLiteral("<s>"), QString(), QStringLiteral("</s>"),
                                         QStringLiteral("c"), found),
                  c.inPlace)
            << c.what;
        EXPECT_EQ(inPlace, c.inPlace ? whole : c.text) << c.what;
        // The required text is left at its default, so nothing but begin and end decides which
        // chunks are taken.
        TFormatmill engine(true, true, 0, nullptr);
        InstallFormatmillSteps(engine);
        engine.ExtractBegin = QStringLiteral("<s>");
        engine.ExtractEnd = QStringLiteral("</s>");
        engine.ExtractChunkMarker = QStringLiteral("c");
        engine.plain.StoreTextDirect(c.text);
        ASSERT_TRUE(engine.Steps.ExtractChunks(engine)) << c.what;
        EXPECT_EQ(engine.plain.Text(), whole) << c.what;
    }
}

TEST(FormatmillSteps, ExtractionWithoutAChunkSavesNoFile)
{
    TStepRun run;
    run.engine.ExtractBegin = QStringLiteral("<s>");
    run.engine.ExtractEnd = QStringLiteral("</s>");
    run.engine.ExtractChunkMarker = QStringLiteral("chunk");
    const QString with = run.source("with.txt", "x <s>a</s> y <s>b</s>");
    ASSERT_TRUE(run.toTarget(with, {TC_extracting, TC_into_Unicode}));
    EXPECT_EQ(ScratchDir::read(run.target() + QStringLiteral("/with.txt")),
              utf16le(QStringLiteral("<chunk 1><s>a</s></chunk>\r\n<chunk 2><s>b</s></chunk>\r\n"), true));

    const QString without = run.source("without.txt", "no chunk here");
    // A step that finds no chunk makes the conversion of the file return false, and the target
    // must not even hold an empty file.
    EXPECT_FALSE(run.toTarget(without, {TC_extracting, TC_into_Unicode}));
    EXPECT_FALSE(QFile::exists(run.target() + QStringLiteral("/without.txt")));
}

// ---------------------------------------------------------------- column-tagged input

TEST(FormatmillSteps, ColumnTaggedLinesBecomeRunningText)
{
    // On a line with two cells the pair for column 3 is left out and the rest is still written:
    // "a", tab, "b" gives "a ", and the next line with three cells gives "c<e> ".
    const TColumnTemplate wordThenThird = {{withMarker("@"), 1}, {withMarker("<@>"), 3}};
    // Column 0 marks a pair that is not used. With column 2 as the only one left, a line of one
    // cell fills no pair and yields nothing, not even the blank that otherwise ends an item.
    const TColumnTemplate skipped = {{QString(), 0}, {withMarker("[@]"), 2}};
    const struct {
        const char *what;
        QString text;
        TColumnTemplate columns;
        QString result;
    } cases[] = {
        {"the default template", QStringLiteral("cat\tNN\r\n"), posThenWord(), QStringLiteral("<POS=\"NN\">cat ")},
        {"two lines, the last without CR LF", QStringLiteral("the\tDT\r\ncat\tNN"), posThenWord(),
         QStringLiteral("<POS=\"DT\">the <POS=\"NN\">cat ")},
        {"a pair for column 3 on a two-cell line", QStringLiteral("a\tb\r\nc\td\te\r\n"), wordThenThird,
         QStringLiteral("a c<e> ")},
        {"pairs of column 0 are passed over", QStringLiteral("a\tb\r\n"), skipped, QStringLiteral("[b] ")},
        {"empty lines and lines with too few cells", QStringLiteral("\r\n\r\nonly\r\n\r\n"), posThenWord(),
         QStringLiteral("only ")},
        {"no line has enough cells", QStringLiteral("only\r\n"), skipped, QString()},
        // Only the first marker of a part takes the cell.
        {"one marker per part", QStringLiteral("x\r\n"), {{withMarker("@-@"), 1}}, withMarker("x-@ ")},
        {"a lone LF stays inside the cell", QStringLiteral("a\nb\tc\r\n"), {{withMarker("@"), 2}},
         QStringLiteral("c ")},
        {"an empty template", QStringLiteral("a\tb\r\n"), {}, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ColumnTaggedToRunningText(c.text, c.columns), c.result) << c.what;
}

TEST(FormatmillSteps, ColumnTaggedTextBreaksBeforeEachFurtherMultipleOf80)
{
    // A template with the bare marker makes an item exactly as long as its cell plus one blank, so
    // the lengths below can be reckoned by hand.
    const TColumnTemplate word = {{withMarker("@"), 1}};
    // Items of 10 characters (nine letters and the blank): the 8th brings the
    // running length to 80 and the 16th to 160.
    QString text;
    QString expected;
    for (int i = 1; i <= 17; ++i) {
        // The pattern gives ten characters, such as "item01____", and is cut to nine; the blank
        // after the item brings it back to ten.
        const QString item = QStringLiteral("item%1____").arg(i, 2, 10, QLatin1Char('0')).left(9);
        text += item + QStringLiteral("\tNN\r\n");
        // The break goes before the item that reaches the multiple, not after it: seven items make
        // 70, the eighth would make 80, so the break precedes the eighth.
        if (i == 8 || i == 16)
            expected += QStringLiteral("\r\n");
        expected += item + u' ';
    }
    EXPECT_EQ(ColumnTaggedToRunningText(text, word), expected);

    // An item that jumps past two multiples at once gives one break.
    const QString longItem(170, u'x');
    EXPECT_EQ(ColumnTaggedToRunningText(QStringLiteral("ab\r\n") + longItem + QStringLiteral("\r\ncd\r\n"), word),
              QStringLiteral("ab \r\n") + longItem + QStringLiteral(" cd "));
}

// ---------------------------------------------------------------- line breaks

TEST(FormatmillSteps, LineBreakRemovalKeepsOneBreakPerParagraph)
{
    const QString crlf2 = QStringLiteral("\r\n\r\n");
    const struct {
        const char *what;
        // The marker becomes one CR LF, and the other breaks become blanks. With three breaks in a
        // row the first two form the marker and the third turns into a blank, which gives "a", CR
        // LF, blank, "b". A text without the marker is left alone, since it would otherwise
        // collapse into a single line.
        QString text, marker, result;
    } cases[] = {
        {"paragraphs of several lines", QStringLiteral("one\r\ntwo\r\n\r\nthree\r\nfour"), crlf2,
         QStringLiteral("one two\r\nthree four")},
        {"another marker", QStringLiteral("a\r\nb<p>c\r\nd"), QStringLiteral("<p>"), QStringLiteral("a b\r\nc d")},
        {"a text without the marker stays", QStringLiteral("one\r\ntwo"), crlf2, QStringLiteral("one\r\ntwo")},
        {"an empty marker changes nothing", QStringLiteral("one\r\ntwo"), QString(), QStringLiteral("one\r\ntwo")},
        {"three breaks in a row", QStringLiteral("a\r\n\r\n\r\nb"), crlf2, QStringLiteral("a\r\n b")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LineBreaksRemoved(c.text, c.marker), c.result) << c.what;
}

// ---------------------------------------------------------------- word_TAG steps

TEST(FormatmillSteps, WordTagBecomesWordAngleTag)
{
    // A divider writes "<" at once, and the next blank or control character writes "> ". That is
    // why "dog/NN" before CR LF ends in "> " and a lone LF: the CR closed the tag and the LF was
    // copied. Two dividers in a word open twice but are closed once, and at the end of the text
    // nothing closes the tag.
    const struct {
        const char *what;
        QString text;
        QChar divider;
        QString result;
    } cases[] = {
        {"blank after each tag", QStringLiteral("the_DT cat_NN "), u'_', QStringLiteral("the<DT> cat<NN> ")},
        {"the control character that closes is not kept", QStringLiteral("dog/NN\r\n"), u'/',
         QStringLiteral("dog<NN> \n")},
        {"tags are copied as they are", QStringLiteral("<s id_1>the_DT </s>"), u'_',
         QStringLiteral("<s id_1>the<DT> </s>")},
        {"a divider at the very end stays open", QStringLiteral("dog_NN"), u'_', QStringLiteral("dog<NN")},
        {"a divider at the very end of the text", QStringLiteral("dog_"), u'_', QStringLiteral("dog<")},
        {"two dividers in one word", QStringLiteral("a_b_c "), u'_', QStringLiteral("a<b<c> ")},
        {"control characters without a divider are copied", QStringLiteral("a\tb "), u'_',
         QStringLiteral("a\tb ")},
        {"an unclosed tag copies the rest", QStringLiteral("<a_b c_D "), u'_', QStringLiteral("<a_b c_D ")},
        {"a lone > closes nothing", QStringLiteral("a>b_C "), u'_', QStringLiteral("a>b<C> ")},
        {"an empty text", QString(), u'_', QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(COCOAConvertedToWordTag(c.text, c.divider), c.result) << c.what;
}

TEST(FormatmillSteps, WordTagBecomesAngleTagWord)
{
    // A word can be turned round only when the character after it has been reached, so one at the
    // very end of the text stays as it is. The last underscore divides, so "a_b_C" has the tag C
    // and the word a_b. An unclosed "<" counts as a tag up to the end, and nothing in it is
    // changed.
    const struct {
        const char *what;
        QString text, result;
    } cases[] = {
        {"each word", QStringLiteral("the_DT cat_NN "), QStringLiteral("<DT>the <NN>cat ")},
        {"a word without a tag stays", QStringLiteral("big cat_NN "), QStringLiteral("big <NN>cat ")},
        {"the last underscore divides", QStringLiteral("a_b_C\t"), QStringLiteral("<C>a_b\t")},
        {"a word at the very end stays", QStringLiteral("the_DT cat_NN"), QStringLiteral("<DT>the cat_NN")},
        {"tags are copied", QStringLiteral("<p>cat_NN </p>"), QStringLiteral("<p><NN>cat </p>")},
        {"quotes start no word", QStringLiteral("'cat_NN "), QStringLiteral("'<NN>cat ")},
        {"an underscore before the word", QStringLiteral("_NN x "), QStringLiteral("_NN x ")},
        {"an empty tag", QStringLiteral("cat_ "), QStringLiteral("<>cat ")},
        {"an unclosed tag copies the rest", QStringLiteral("a_B <x c_D "), QStringLiteral("<B>a <x c_D ")},
        {"an empty text", QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(COCOAConvertedToTagWord(c.text), c.result) << c.what;

    // One huge line: one pass, the result one character longer per word.
    QString huge;
    // 80000 characters go in and 100000 come out, so the result cannot be kept within the length
    // of the source.
    for (int i = 0; i < 20000; ++i)
        huge += QStringLiteral("w_T ");
    EXPECT_EQ(COCOAConvertedToTagWord(huge), QString(huge).replace(QStringLiteral("w_T "), QStringLiteral("<T>w ")));
}

// ---------------------------------------------------------------- swapping

TEST(FormatmillSteps, TagsAndWordsSwapBothWays)
{
    // A protected tag is neither moved nor used to settle the direction. In both rows that begin
    // with it, the order is read from what follows: "the<DT>" after it means words first,
    // "<DT>the" means tags first.
    const QStringList p = {QStringLiteral("<p>")};
    const QStringList withEmpty = {QString(), QStringLiteral("</p>")};
    const struct {
        const char *what;
        // The direction is read from the text itself, from its first character that is not blank,
        // and holds for the whole text. The blanks and breaks between words are kept as they are.
        // In the row with the NUL the length 11 is given, because without it the string would end
        // at the NUL before the function sees it.
        QString text;
        // A pointer, so that having no list can be told by null; the engine owns its list in the
        // same optional way.
        const QStringList *notToSwap;
        QString result;
    } cases[] = {
        {"words before tags", QStringLiteral("the<DT> cat<NN> "), nullptr, QStringLiteral("<DT>the <NN>cat ")},
        {"tags before words", QStringLiteral("<DT>the <NN>cat "), nullptr, QStringLiteral("the<DT> cat<NN> ")},
        {"runs of blanks and breaks", QStringLiteral("a<X>  \r\nb<Y>\t"), nullptr,
         QStringLiteral("<X>a  \r\n<Y>b\t")},
        {"a protected tag stays where it stands", QStringLiteral("<p> the<DT> cat<NN> "), &p,
         QStringLiteral("<p> <DT>the <NN>cat ")},
        {"and the other way", QStringLiteral("<p> <DT>the <NN>cat "), &p, QStringLiteral("<p> the<DT> cat<NN> ")},
        {"empty entries are ignored", QStringLiteral("x<A> </p> "), &withEmpty, QStringLiteral("<A>x </p> ")},
        {"leading blanks do not decide the order", QStringLiteral("  <DT>the "), nullptr,
         QStringLiteral("  the<DT> ")},
        {"the last word without a blank after it stays", QStringLiteral("a<X> b<Y>"), nullptr,
         QStringLiteral("<X>a b<Y>")},
        {"the text ends at a NUL", QString::fromUtf16(u"a<X> \0b<Y> ", 11), nullptr, QStringLiteral("<X>a ")},
        {"an empty text", QString(), nullptr, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TagsAndWordsSwapped(c.text, c.notToSwap), c.result) << c.what;
}

TEST(FormatmillSteps, SwappingUnbalancedTagsStaysInsideTheText)
{
    // The counts never reach back past the text: whatever the brackets, the
    // result holds the same characters.
    const QString texts[] = {
        QStringLiteral("a<b c> d<"), QStringLiteral(">>> a>b<c "), QStringLiteral("<<<< "), QStringLiteral("x< y> z "),
        QStringLiteral(" < > "), QStringLiteral("<a"), QStringLiteral(">"), QString(5000, u'<') + QStringLiteral(" "),
    };
    for (const QString &text : texts) {
        QString result = TagsAndWordsSwapped(text, nullptr);
        // Sorting both sides removes the order and leaves the stock of characters. A character
        // lost, doubled or taken from outside the text would make the two differ.
        QString sortedIn = text, sortedOut = result;
        std::sort(sortedIn.begin(), sortedIn.end());
        std::sort(sortedOut.begin(), sortedOut.end());
        EXPECT_EQ(sortedOut, sortedIn) << text.left(20).toStdString();
    }
    // A word with two tags follows the counts: 1 word character, then 6 tag
    // characters, change places.
    EXPECT_EQ(TagsAndWordsSwapped(QStringLiteral("a<X><Y> "), nullptr), QStringLiteral("<X><Y>a "));
}

// ---------------------------------------------------------------- XML simplification

TEST(FormatmillSteps, XMLSimplificationRemovesChosenAttributes)
{
    // A removal takes the attribute name, its quoted value and the blank behind it. Of id, lemma
    // and pos only the last is left, and one blank remains before it. Where the attribute is the
    // last one, the blank before it stays, which gives "<WRD >".
    TXML_SimplicationRec wrd;
    wrd.XML_start = QStringLiteral("<WRD");
    wrd.XML_End = QStringLiteral("</WRD>");
    wrd.Removals = {QStringLiteral("id="), QStringLiteral("lemma=")};
    TXML_SimplicationRec noMarkers = wrd;
    noMarkers.XML_start.clear();
    // A removal text works only when a quote follows it directly. "id" is followed by "=" and
    // removes nothing, while "pos=" does; the empty entry is passed over.
    TXML_SimplicationRec odd = wrd;
    odd.Removals = {QString(), QStringLiteral("id"), QStringLiteral("pos=")};

    const struct {
        const char *what;
        QString text;
        // A reference, so the records above must live as long as the table does; as locals
        // declared before it, they do.
        const TXML_SimplicationRec &settings;
        QString result;
    } cases[] = {
        {"only pos is kept", QStringLiteral("<s><WRD id=\"1\" lemma=\"cat\" pos=\"NN\">cats</WRD> x</s>"), wrd,
         QStringLiteral("<s><WRD pos=\"NN\">cats</WRD> x</s>")},
        {"every element", QStringLiteral("<WRD id=\"1\">a</WRD><WRD id=\"2\" pos=\"V\">b</WRD>"), wrd,
         QStringLiteral("<WRD >a</WRD><WRD pos=\"V\">b</WRD>")},
        {"only the first stretch of each removal", QStringLiteral("<WRD id=\"1\" id=\"2\">a</WRD>"), wrd,
         QStringLiteral("<WRD id=\"2\">a</WRD>")},
        {"an element start that never closes", QStringLiteral("<WRD id=\"1\">a</WRD> <WRD id=\"2\">b"), wrd,
         QStringLiteral("<WRD >a</WRD> <WRD id=\"2\">b")},
        {"an unclosed quote leaves the element", QStringLiteral("<WRD id=\"1>a</WRD>"), wrd,
         QStringLiteral("<WRD id=\"1>a</WRD>")},
        {"a removal text without its quote, and an empty one", QStringLiteral("<WRD id=\"1\" pos=\"N\">a</WRD>"),
         odd, QStringLiteral("<WRD id=\"1\" >a</WRD>")},
        {"no element start", QStringLiteral("<W id=\"1\">a</W>"), wrd, QStringLiteral("<W id=\"1\">a</W>")},
        {"no markers", QStringLiteral("<WRD id=\"1\">a</WRD>"), noMarkers, QStringLiteral("<WRD id=\"1\">a</WRD>")},
        {"an empty text", QString(), wrd, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XMLSimplified(c.text, c.settings), c.result) << c.what;
}

// ---------------------------------------------------------------- quotes and characters

TEST(FormatmillSteps, QuotesDashesAndEllipsesAreStraightened)
{
    // Both spellings of each quote are covered: the control codes U+0091 to U+0094, which are
    // windows-1252 byte values taken over unchanged, and the proper Unicode quotes. The ellipsis
    // turns one character into three, so the text may grow.
    EXPECT_EQ(QuotesAndDashesStraightened(u"\u0091a\u0092 \u2018b\u2019 \u0093c\u0094 \u201Cd\u201D e\u2026 f\u2014g\u2013h"),
              QStringLiteral("'a' 'b' \"c\" \"d\" e... f-g-h"));
    // The horizontal bar U+2015 is not among the dashes that are changed.
    EXPECT_EQ(QuotesAndDashesStraightened(u"plain \u00e9 \u2015"), QStringLiteral("plain \u00e9 \u2015"));
    EXPECT_EQ(QuotesAndDashesStraightened(u""), QString());
}

TEST(FormatmillSteps, ChosenCharactersAreDeletedOrReplaced)
{
    const struct {
        QString text, chars;
        // U+FFFF stands for deletion. It is a noncharacter in Unicode, so it does not collide with
        // a replacement that someone would type.
        QChar replacement;
        QString result;
    } cases[] = {
        {QStringLiteral("a#b$c"), QStringLiteral("#$"), QChar(0xFFFF), QStringLiteral("abc")},
        {QStringLiteral("a#b$c"), QStringLiteral("#$"), u'-', QStringLiteral("a-b-c")},
        {QStringLiteral("a#b"), QString(), QChar(0xFFFF), QStringLiteral("a#b")},
        {QStringLiteral("###"), QStringLiteral("#"), QChar(0xFFFF), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CharsReplaced(c.text, c.chars, c.replacement), c.result) << c.text.toStdString();
}

// ---------------------------------------------------------------- subtitles

TEST(FormatmillSteps, SubtitleTimingLines)
{
    // Only the start time is kept, in whole seconds: 00:01:05,123 is 60 + 5 = 65, and with 10
    // added it is 75. The fraction is cut and not rounded, since 01:00:00.999 gives 3600. A line
    // that cannot be read as a time or a plain count goes through unchanged.
    const struct {
        QString line;
        // Added to times only: the count line " 7 " stays 7 although 5 is given.
        int32_t add;
        QString result;
    } cases[] = {
        {QStringLiteral("00:01:05,123 --> 00:01:07,000"), 0, QStringLiteral("<start=65>")},
        {QStringLiteral("00:01:05,123 --> 00:01:07,000"), 10, QStringLiteral("<start=75>")},
        {QStringLiteral("  01:00:00.999 --> 01:00:02,000 "), 0, QStringLiteral("<start=3600>")},
        {QStringLiteral("00:00:05,12 --> 00:00:06,00"), 0, QStringLiteral("<start=0>")},  // 512 ms
        {QStringLiteral("12"), 0, QStringLiteral("<12>")},
        {QStringLiteral(" 7 "), 5, QStringLiteral("<7>")},
        {QStringLiteral("Some words"), 0, QStringLiteral("Some words")},
        {QStringLiteral("1 --> 2"), 0, QStringLiteral("1 --> 2")},                                   // short
        {QStringLiteral("aa:bb:cc,ddd --> 00:00:01,000"), 0, QStringLiteral("aa:bb:cc,ddd --> 00:00:01,000")},
        {QStringLiteral("00:01:05,123 -> 00:01:07,000"), 0, QStringLiteral("00:01:05,123 -> 00:01:07,000")},
        {QStringLiteral("99999999999999999999"), 0, QStringLiteral("99999999999999999999")},  // overflow
        {QStringLiteral("-3"), 0, QStringLiteral("-3")},
        {QString(), 0, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubtitleTimed(c.line + QStringLiteral("\r\n"), c.add), c.result + QStringLiteral("\r\n"))
            << c.line.toStdString();
    // Lone LF line ends are accepted, the result is written with CR LF, and the last line gets a
    // break it did not have.
    EXPECT_EQ(SubtitleTimed(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2"), 0),
              QStringLiteral("<1>\r\n<start=1>\r\nHello\r\n\r\n<2>\r\n"));
}

TEST(FormatmillSteps, SubtitleOutputNames)
{
    // The dot before the extension becomes an underscore only when a part of exactly two
    // characters between dots stands before it: "en" does, "eng" and "e" do not. The extension is
    // recognised in capitals too and keeps its case.
    const struct {
        const char *name, *result;
    } cases[] = {
        {"film.en.srt", "film.en_srt"},
        {"/a/b/film.de.SRT", "/a/b/film.de_SRT"},
        {"film.srt", "film.srt"},
        {"film.eng.srt", "film.eng.srt"},
        {"film.en.txt", "film.en.txt"},
        {".e.srt", ".e.srt"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubtitleOutputName(QString::fromUtf8(c.name)), QString::fromUtf8(c.result)) << c.name;
}

// ---------------------------------------------------------------- the installed steps

TEST(FormatmillSteps, InstalledStepsReadTheEngineSettings)
{
    // The owner has to stay alive for the whole test, as the references to the engine and its
    // steps below point into it.
    const std::unique_ptr<TFormatmill> owned = NewFormatmillEngine(0x0407);
    TFormatmill &engine = *owned;
    EXPECT_EQ(engine.TheLCID(), 0x0407u);
    // Without a callback of its own the engine answers 5, the code of the Ignore button, so
    // nothing waits for a user.
    EXPECT_EQ(engine.OnConfirmMessage()(QStringLiteral("context"), QStringLiteral("rule")), 5);
    const TFormatmillSteps &s = engine.Steps;
    EXPECT_TRUE(s.ParagraphNumbering && s.JoinMultiWordUnits && s.Lemmatise && s.ExtractChunks &&
                s.ColumnTaggedInput && s.RemoveLineBreaks && s.COCOAToWordTag && s.COCOAToTagWord &&
                s.SwapTagAndWord && s.XMLSimplify && s.StraightenQuotes && s.ReplaceChars && s.SubtitleTiming &&
                s.Scramble);
    // The imports are other units' steps.
    EXPECT_FALSE(s.ReadWordDocument || s.ReadDOCXDocument || s.ImportSpreadsheet || s.PDFText);
    // A callback that is handed in takes the place of that answer; 10 is the code of Yes to all.
    EXPECT_EQ(NewFormatmillEngine(0, [](const QString &, const QString &) { return 10; })
                  ->OnConfirmMessage()(QString(), QString()),
              10);

    // From here on one engine serves step after step. The settings pile up, which does no harm
    // because a step is called by name and the text is stored anew before it.
    engine.numbering_specs.template_ = QStringLiteral("#. ");
    engine.numbering_specs.at_para_start = true;
    EXPECT_EQ(afterStep(engine, QStringLiteral("a\r\nb"), s.ParagraphNumbering), QStringLiteral("1. a\r\n2. b\r\n"));

    engine.MWU_UnderscoreList = {QStringLiteral("New York")};
    engine.MWU_LinkingChar = u'~';
    engine.MWU_UnderscoreIgnoreCase = true;
    EXPECT_EQ(afterStep(engine, QStringLiteral("new york"), s.JoinMultiWordUnits), QStringLiteral("New~York\r\n"));

    engine.ColumnTaggedTemplate = posThenWord();
    EXPECT_EQ(afterStep(engine, QStringLiteral("cat\tNN"), s.ColumnTaggedInput),
              QStringLiteral("<POS=\"NN\">cat \r\n"));

    engine.ParaGraphMarker = QStringLiteral("\r\n\r\n");
    // The stored text ends in CR LF, and the step treats that break like the others: it becomes
    // the blank after "c", and the engine then ends the line again.
    EXPECT_EQ(afterStep(engine, QStringLiteral("a\r\nb\r\n\r\nc"), s.RemoveLineBreaks),
              QStringLiteral("a b\r\nc \r\n"));

    engine.COCOA_divider = u'/';
    EXPECT_EQ(afterStep(engine, QStringLiteral("dog/NN cat/NN"), s.COCOAToWordTag),
              QStringLiteral("dog<NN> cat<NN> \r\n"));
    // The last word is turned round too, though the function alone leaves a word at the very end;
    // the CR LF of the stored line is the character after it.
    EXPECT_EQ(afterStep(engine, QStringLiteral("dog_NN cat_NN"), s.COCOAToTagWord),
              QStringLiteral("<NN>dog <NN>cat\r\n"));

    // The engine takes ownership of the list. Only the protected tag stays put in the next text.
    engine.TagsNotToSwap = std::make_unique<QStringList>(QStringList{QStringLiteral("<s>")});
    EXPECT_EQ(afterStep(engine, QStringLiteral("<s> the<DT> cat<NN>"), s.SwapTagAndWord),
              QStringLiteral("<s> <DT>the <NN>cat\r\n"));

    engine.XML_Simplication.XML_start = QStringLiteral("<w");
    engine.XML_Simplication.XML_End = QStringLiteral("</w>");
    engine.XML_Simplication.Removals = {QStringLiteral("id=")};
    EXPECT_EQ(afterStep(engine, QStringLiteral("<w id=\"3\" p=\"N\">a</w>"), s.XMLSimplify),
              QStringLiteral("<w p=\"N\">a</w>\r\n"));

    EXPECT_EQ(afterStep(engine, QString::fromUtf16(u"\u201Ca\u201D\u2026"), s.StraightenQuotes),
              QStringLiteral("\"a\"...\r\n"));

    engine.CharsToReplace = QStringLiteral("#");
    engine.ReplacementChar = u'+';
    EXPECT_EQ(afterStep(engine, QStringLiteral("a#b"), s.ReplaceChars), QStringLiteral("a+b\r\n"));
    engine.ReplacementChar = QChar(0xFFFF);
    EXPECT_EQ(afterStep(engine, QStringLiteral("a#b"), s.ReplaceChars), QStringLiteral("ab\r\n"));

    engine.ExtractBegin = QStringLiteral("[");
    engine.ExtractEnd = QStringLiteral("]");
    engine.ExtractContains = QStringLiteral("b");
    engine.ExtractChunkMarker = QStringLiteral("k");
    // Three chunks but two results: from the third begin on no "b" is left, so the step stops
    // there, while the first is taken because a "b" still follows it.
    engine.plain.StoreTextDirect(QStringLiteral("[a] [b] [c]"));
    EXPECT_TRUE(s.ExtractChunks(engine));
    EXPECT_EQ(engine.plain.Text(), QStringLiteral("<k 1>[a]</k>\r\n<k 2>[b]</k>\r\n"));
    engine.plain.StoreTextDirect(QStringLiteral("[a]"));
    // A failed step leaves the engine's text as it was, as the next line shows.
    EXPECT_FALSE(s.ExtractChunks(engine));
    EXPECT_EQ(engine.plain.Text(), QStringLiteral("[a]\r\n"));

    engine.SRT_seconds_to_add = 10;
    engine.plain.StoreTextDirect(QStringLiteral("3\r\n00:01:05,123 --> 00:01:07,000"));
    QString name = QStringLiteral("/x/film.en.srt");
    // This step also takes the output name and changes it in place, so the caller has to save
    // under the changed name.
    s.SubtitleTiming(engine, name);
    EXPECT_EQ(engine.plain.Text(), QStringLiteral("<3>\r\n<start=75>\r\n"));
    EXPECT_EQ(name, QStringLiteral("/x/film.en_srt"));

    // No key: no scrambled form.
    engine.Encrypt_Str.clear();
    engine.plain.StoreTextDirect(QStringLiteral("secret words"));
    s.Scramble(engine);
    EXPECT_TRUE(engine.plain.encrypted_string.isEmpty());
}

// ---------------------------------------------------------------- whole files

TEST(FormatmillSteps, StepsOnWholeFilesKeepOrChangeTheEncoding)
{
    const struct {
        const char *what;
        // Raw bytes in the encoding to be recognised; the UTF-16 row alone has a byte-order mark.
        // The UTF-8 literal is split after \x9c because the letters c, a and f are hex digits and
        // would be read as part of the escape.
        QByteArray source;
        // The actions are kept as bits in the row and made into a set again when the file is
        // converted.
        uint32_t actions;
        QByteArray saved;
    } cases[] = {
        // Saved through the text's own encoding or into Unicode, a text's
        // lines each end with CR LF.
        {"windows-1252 stays 8-bit", QByteArray("\x93quoted\x94 caf\xe9 \x85 new york"),
         TSetOfTFileConvertType{TC_curlies_and_dashes, TC_MWU_Underscoring}.Bits(),
         QByteArray("\"quoted\" caf\xe9 ... New_York\r\n")},
        {"windows-1252 into Unicode", QByteArray("caf\xe9 \x96 new york"),
         TSetOfTFileConvertType{TC_curlies_and_dashes, TC_MWU_Underscoring, TC_into_Unicode}.Bits(),
         utf16le(QStringLiteral("caf\u00e9 - New_York\r\n"), true)},
        {"UTF-8 stays UTF-8", QByteArray("\xe2\x80\x9c" "caf\xc3\xa9\xe2\x80\x9d new york"),
         TSetOfTFileConvertType{TC_curlies_and_dashes, TC_MWU_Underscoring}.Bits(),
         QByteArray("\"caf\xc3\xa9\" New_York\r\n")},
        {"UTF-16 stays UTF-16", utf16le(QStringLiteral("\u2018\u0436\u2019 new york"), true),
         TSetOfTFileConvertType{TC_curlies_and_dashes, TC_MWU_Underscoring}.Bits(),
         utf16le(QStringLiteral("'\u0436' New_York\r\n"), true)},
    };
    for (const auto &c : cases) {
        // A fresh engine and fresh folders for each row, so all of them can use the name t.txt
        // without meeting the file of the row before.
        TStepRun run;
        run.engine.MWU_UnderscoreList = {QStringLiteral("New York")};
        run.engine.MWU_UnderscoreIgnoreCase = true;
        const QString path = run.source(QStringLiteral("t.txt"), c.source);
        ASSERT_TRUE(run.toTarget(path, TSetOfTFileConvertType(c.actions))) << c.what;
        EXPECT_EQ(ScratchDir::read(run.target() + QStringLiteral("/t.txt")), c.saved)
            << c.what;
    }
}

TEST(FormatmillSteps, SubtitleFilesAreSavedUnderTheChangedName)
{
    TStepRun run;
    run.engine.SRT_seconds_to_add = 10;
    const QString path =
        run.source(QStringLiteral("film.en.srt"), "1\r\n00:01:05,123 --> 00:01:07,000\r\nHello there\r\n");
    ASSERT_TRUE(run.toTarget(path, {TC_SRT_TRanscripts}));
    // The new name replaces the old one: there must not be a second copy under the source's own
    // name.
    EXPECT_FALSE(QFile::exists(run.target() + QStringLiteral("/film.en.srt")));
    EXPECT_EQ(ScratchDir::read(run.target() + QStringLiteral("/film.en_srt")),
              QByteArray("<1>\r\n<start=75>\r\nHello there\r\n"));
}

TEST(FormatmillSteps, ScrambledFilesHideTheTextAndReadBack)
{
    TStepRun run;
    run.engine.Encrypt_Str = QStringLiteral("my key");
    const QString original = QStringLiteral("A hidden text, caf\u00e9 \u0436\u0436,\r\nsecond line");
    // The closing CR LF is added only in the source file; it does not count among the scrambled
    // units measured below.
    const QString path = run.source(QStringLiteral("notes.txt"), utf16le(original + QStringLiteral("\r\n"), true));
    ASSERT_TRUE(run.toTarget(path, {TC_encrypting}));
    // The extension is replaced and not appended: notes.txt is saved as notes.MVencrypted.
    const QString saved = run.target() + QStringLiteral("/notes.MVencrypted");
    EXPECT_EQ(run.engine.saved_filename, saved);
    const QByteArray bytes = ScratchDir::read(saved);

    // The byte-order mark, the mark, then the text's units.
    ASSERT_EQ(bytes.size(), 2 + ScrambleMarkSize + 2 * original.size());
    EXPECT_EQ(bytes.left(2), hexBytes("ff fe"));
    // The first 32 bytes of the mark are the signature, 16 units written plainly, so a reader can
    // recognise the file.
    EXPECT_EQ(bytes.mid(2, 32), utf16le(QString::fromUtf16(ScrambleSignature), false));
    for (const QString &word : {QStringLiteral("hidden"), QStringLiteral("second"), QStringLiteral("line")}) {
        // Looked for both as UTF-16 units and as single bytes, as either form would show the word
        // to someone opening the file.
        EXPECT_FALSE(bytes.contains(utf16le(word, false))) << word.toStdString();
        EXPECT_FALSE(bytes.contains(word.toUtf8())) << word.toStdString();
    }

    // The suite's text reader unscrambles it, asking for no key.
    TPlainTextChunkOwner owner;
    TChosenFileDetailsFullRec chosen;
    chosen.folder = run.target();
    chosen.base.file_name = QStringLiteral("notes.MVencrypted");
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    // The order matters: the file is measured, then loaded, then a chunk is prepared, and only
    // then can the text be read. A negative result of the load means failure.
    ASSERT_TRUE(stream.MeasureTheFile(chosen));
    ASSERT_GE(stream.LoadFromAFile(0, chosen, 0), 0) << stream.LastError().toStdString();
    TFileHandledRec rec;
    ASSERT_TRUE(stream.PrepareChunk(0, rec));
    ASSERT_TRUE(stream.TextIsUnicode());
    // The reader hands back the original with one blank after it, so the comparison adds that
    // blank; the line break in the middle comes back as it was.
    EXPECT_EQ(QString::fromUtf16(stream.TextW(), stream.Count()), original + u' ');
    // The whole text fitted into the first chunk, so the comparison above covered all of it.
    EXPECT_FALSE(stream.MoreToRead());
}
