// The pre-processing of a chunk through the whole processor: selection
// criteria, the header cut, the recorded steps and log lines, the jump-to
// position, and the buffer routines the steps use.

#include "buffer_processor_fixture.h"

#include "core/mvelin_minimal.h"

#include "outside/character_kinds.h"
#include "outside/logging_utilities.h"
#include "outside/useful_classes.h"

#include "testsupport.h"

#include <QFile>
#include <QScopedValueRollback>
#include <gtest/gtest.h>

using namespace bpfixture;
using testsupport::ScratchDir;

namespace {

// The tests change process-wide settings such as the header marker and the selection criteria, so
// the defaults are restored on both sides of each test.
class BufferPreProcessing : public ::testing::Test {
protected:
    void SetUp() override { SetAllDefaults(); }
    void TearDown() override { SetAllDefaults(); }
};

// Stores one selection entry as raw bytes under its number, so entry 4 goes to
// "TextSelectAtAll.4". This alone selects nothing: TextSelectingAtAll has to be switched on as
// well.
void setCriterion(int32_t entry, const QString &text)
{
    Ttext_select_betweensW w;
    SetWideText(w.text, text);
    SetTokvaultValue(-1, QStringLiteral("TextSelectAtAll.%1").arg(entry), w.ToBytes());
}

// handled keeps the last record reported for the file, and header the number of characters cut
// from its start. Both stay at their defaults if setup fails.
struct TPreprocessRun {
    bool result = false;
    std::vector<TChunkSeen> chunks;
    TFileHandledRec handled;
    int32_t header = 0;
};

// The text lives in a scratch folder that ends with this function, so a test sees only what was
// copied into the result.
TPreprocessRun runOver(const QByteArray &text, TDoc &doc)
{
    ScratchDir dir;
    const QString path = dir.write("t.txt", text);
    TPreprocessRun run;
    {
        // The callback writes into run by reference. The enclosing block ends the processor's life
        // before run is returned, so anything reported as late as its destructor is still in the
        // result.
        TRecordingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr, {},
                              [&](const TFileHandledRec &rec, bool) { run.handled = rec; });
        if (!p.SetupTheBuffer())
            return run;
        run.result = p.ReadAndProcess(1);
        run.chunks = p.chunks;
        run.header = p.fHeaderLengthInChars;
    }
    return run;
}

}  // namespace

// The cases show how the entry numbers divide: 1 and 2 are alternatives in one group, 4 belongs to
// another group that must match too, and 13 and 28 reject a text that contains them. A rejecting
// entry wins over a match, as "a bad cat" shows.
TEST_F(BufferPreProcessing, CriteriaGroupsNeedEveryGroupAndOneEntryOfEach)
{
    struct Case {
        std::vector<std::pair<int32_t, const char *>> entries;
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {{{1, "cat"}, {4, "dog"}}, "a cat and a dog", true},
        {{{1, "cat"}, {4, "dog"}}, "a cat alone", false},
        {{{1, "cat"}, {4, "dog"}}, "a dog alone", false},
        {{{1, "cat"}, {2, "dog"}}, "a cat alone", true},
        {{{1, "cat"}, {2, "dog"}}, "a dog alone", true},
        {{{1, "cat"}, {2, "dog"}}, "a bird", false},
        {{{13, "bad"}}, "a good text", true},
        {{{13, "bad"}}, "a bad text", false},
        {{{28, "bad"}, {1, "cat"}}, "a bad cat", false},
        {{{1, "Cat"}}, "a cat", false},  // case-sensitive
    };
    for (const Case &c : cases) {
        // Clears the entries of the previous case, which would otherwise still count in this one.
        SetAllDefaults();
        SetTokvaultValue(-1, QStringLiteral("TextSelectingAtAll"), true);
        for (const auto &[entry, text] : c.entries)
            setCriterion(entry, QString::fromLatin1(text));
        TDoc doc;
        const TPreprocessRun run = runOver(QByteArray(c.text), doc);
        // A rejected text is no failure: the run gives true, hands on no chunk and marks the
        // file's record as rejected.
        EXPECT_TRUE(run.result) << c.text;
        EXPECT_EQ(run.chunks.size(), c.accepted ? 1u : 0u) << c.text;
        EXPECT_EQ(run.handled.rejected_by_criteria, c.accepted ? 0 : 1) << c.text;
    }
}

// Positions in the text: "page " starts at 4 and again at 17, "123" fills 9 to 11, "x" is at 22
// and "end" starts at 29. The end position given back is the one just after the match, so "page "
// at 4 ends at 9.
TEST_F(BufferPreProcessing, SelectionEntryPatternsAndFullLengthTexts)
{
    const QString text = QStringLiteral("see page 123 and page x then end");
    const QList<uint16_t> kinds = StringTypesOf(text);
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const int32_t n = int32_t(text.size());

    Ttext_select_betweensW entry;
    SetWideText(entry.text, QStringLiteral("page "));
    int32_t end = 0;
    EXPECT_EQ(FindSelectionEntryW(entry, units, kinds.constData(), n, 0, &end), 4);
    EXPECT_EQ(end, 9);

    // A digit code takes the digits that follow it too.
    entry.flag2 = 1;
    entry.text2[0] = 27;
    EXPECT_EQ(FindSelectionEntryW(entry, units, kinds.constData(), n, 0, &end), 4);
    EXPECT_EQ(end, 12);
    // With this code the place at 4, where a digit follows, no longer matches. The search goes on
    // to 17, where "x" follows, and ends at 23.
    entry.text2[0] = 30;
    EXPECT_EQ(FindSelectionEntryW(entry, units, kinds.constData(), n, 0, &end), 17);
    EXPECT_EQ(end, 23);

    // The third text must follow the match.
    entry.flag2 = 0;
    // "end" comes after the match at 4 and so confirms it. "see" occurs only at 0, before the
    // match, and the result is -1.
    SetWideText(entry.text3, QStringLiteral("end"));
    EXPECT_EQ(FindSelectionEntryW(entry, units, kinds.constData(), n), 4);
    SetWideText(entry.text3, QStringLiteral("see"));
    EXPECT_EQ(FindSelectionEntryW(entry, units, kinds.constData(), n), -1);

    // All 81 units of an unterminated entry count.
    Ttext_select_betweensW full;
    full.text.fill(u'a');
    const QString longText = QString(81, u'a');
    const QList<uint16_t> longKinds = StringTypesOf(longText);
    // The same text, first given as 80 units and then as 81: one unit short must not match, or the
    // last unit of the entry would have been ignored.
    EXPECT_EQ(FindSelectionEntryW(full, reinterpret_cast<const char16_t *>(longText.utf16()), longKinds.constData(),
                                  80),
              -1);
    EXPECT_EQ(FindSelectionEntryW(full, reinterpret_cast<const char16_t *>(longText.utf16()), longKinds.constData(),
                                  81),
              0);

    Ttext_select_betweensA narrow;
    narrow.text.fill('a');
    const QByteArray bytes(81, 'a');
    // The 8-bit form follows the same rule; the kinds can be shared because they are one per
    // character in either form.
    EXPECT_EQ(FindSelectionEntryA(narrow, bytes.constData(), longKinds.constData(), 81), 0);
}

// The first marker in the list that occurs decides, not the one that comes first in the text. In
// "aa stop bb End cc", "END;STOP" cuts up to the end of "End", 14 characters, while "STOP;END"
// cuts 7. An empty marker between two semicolons is passed over. The last marker keeps a trailing
// semicolon: "x;END;" looks for "END;", so "END here" is not cut and "a end; here" loses 6
// characters, the semicolon among them.
TEST_F(BufferPreProcessing, HeaderCutAtFirstMarkerInListOrderIgnoringCase)
{
    struct Case {
        const char *markers;
        const char *text;
        int32_t header;  // characters cut, 0 for none
    };
    const QByteArray longMarker = QByteArray(120, 'm');
    const Case cases[] = {
        {"END;STOP", "aa stop bb End cc", 14},
        {"STOP;END", "aa stop bb End cc", 7},
        {"nothing;;END", "x end y", 5},
        {"x;END;", "END here", 0},
        {"x;END;", "a end; here", 6},
        {"missing", "no marker here", 0},
    };
    for (const Case &c : cases) {
        SetAllDefaults();
        SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QString::fromLatin1(c.markers));
        TDoc doc;
        const TPreprocessRun run = runOver(QByteArray(c.text), doc);
        ASSERT_EQ(run.chunks.size(), 1u) << c.markers;
        EXPECT_EQ(run.header, c.header) << c.markers << " / " << c.text;
        const TChunkSeen &seen = run.chunks[0];
        // The cut does not shorten the chunk. The header's characters become blanks of kind 0, so
        // the positions after it stay as they were in the file.
        for (int32_t i = 0; i < c.header; ++i) {
            EXPECT_EQ(seen.text[i], u' ') << i;
            EXPECT_EQ(seen.kinds[size_t(i)], 0) << i;
        }
        // Trimmed on both sides, because only the words after the header matter here and not the
        // blanks around them.
        EXPECT_EQ(seen.text.mid(c.header).trimmed(), QString::fromLatin1(c.text).mid(c.header).trimmed());
        // The counter must start afresh in each round: the first two cases both cut a header and
        // both expect 1.
        EXPECT_EQ(GetTimesEndOfTextHeaderCut(), c.header > 0 ? 1 : 0) << c.markers;
    }

    // A marker longer than any fixed buffer is found whole, in 8-bit and
    // UTF-16 text alike.
    for (bool utf16 : {false, true}) {
        SetAllDefaults();
        SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QString::fromLatin1(longMarker));
        TDoc doc;
        // The marker is set in small letters and stands in the text in capitals, so ignoring case
        // is tested at this length too.
        QByteArray text = "head " + longMarker.toUpper() + " body";
        if (utf16) {
            const QString s = QString::fromLatin1(text);
            text = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        }
        const TPreprocessRun run = runOver(text, doc);
        ASSERT_EQ(run.chunks.size(), 1u);
        // Counted in characters and without the byte order mark, so the result is 125 in both
        // forms although the header takes 250 bytes in UTF-16.
        EXPECT_EQ(run.header, 5 + 120) << utf16;
        EXPECT_TRUE(run.chunks[0].text.trimmed() == QStringLiteral("body")) << utf16;
    }
}

TEST_F(BufferPreProcessing, HeaderIsCutOnlyInTheFirstChunk)
{
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("ENDHEAD"));
    QByteArray text;
    // The filler lines run past the first chunk and do not contain the marker, so its only
    // occurrence falls in the second chunk, where it must be left in place and not counted.
    while (text.size() < int(TextChunkSize) + 100)
        text += "plain line of words\n";
    text += "endhead after\n";
    TDoc doc;
    const TPreprocessRun run = runOver(text, doc);
    ASSERT_EQ(run.chunks.size(), 2u);
    EXPECT_TRUE(run.chunks[1].text.contains(QStringLiteral("endhead after")));
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 0);
}

TEST_F(BufferPreProcessing, StepsAndLogLinesComeInTheirOrder)
{
    ScratchDir dir;
    const QString log = dir.path() + QStringLiteral("/log.txt");
    SetLogFilename(log);
    keeping_log = true;
    TDoc doc;
    const TPreprocessRun run = runOver(QByteArray("some words"), doc);
    // An empty file makes setup fail, which adds the failure line checked last. It adds no step,
    // since no chunk is ever read.
    const QString emptyPath = dir.write("empty.txt", QByteArray());
    {
        TRecordingProcessor p(&doc, true, false, false, 0, chosen(emptyPath), nullptr);
        EXPECT_FALSE(p.SetupTheBuffer());
    }
    // Done before the first ASSERT, which may leave the test early: later tests would then go on
    // logging into a folder that no longer exists.
    SetLogFilename(QString());
    ASSERT_TRUE(run.result);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Picks the step names out of the log in the order they were written. "DoAllPreProcessing"
    // contains the searched text too, so if "All" stands just before the hit, the cut starts five
    // characters earlier to keep "DoAll". Without that the outer steps could not be told from the
    // inner ones.
    QStringList steps;
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(QStringLiteral("PreProcessing : "));
        if (at >= 0)
            steps << line.mid(at > 2 && line.mid(at - 3, 3) == QStringLiteral("All") ? at - 5 : at);
    }
    // The text has no header and no tags, yet these steps are logged: a line shows that a step was
    // reached, not that it changed anything. A new or moved step has to be entered here at its
    // place.
    const QStringList expected = {
        QStringLiteral("DoAllPreProcessing : pre-processing"),
        QStringLiteral("DoAllPreProcessing : ensuring text file meets your criteria"),
        QStringLiteral("PreProcessing : checking within text"),
        QStringLiteral("PreProcessing : cutting header"),
        QStringLiteral("PreProcessing : text segments"),
        QStringLiteral("PreProcessing : removing unwanted tagfile tags"),
        QStringLiteral("PreProcessing : tags to retain file"),
        QStringLiteral("PreProcessing : translation tags"),
        QStringLiteral("PreProcessing : removing default tags"),
        QStringLiteral("PreProcessing : tags to retain with sections file"),
        QStringLiteral("PreProcessing : filtering punctuation"),
        QStringLiteral("PreProcessing : filtering control characters"),
        QStringLiteral("PreProcessing : clearing blank spaces"),
    };
    EXPECT_EQ(steps, expected);
    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("TEXT FILE = ")));
    EXPECT_TRUE(all.contains(QStringLiteral("t.txt chunk 1 of 1 *************")));
    EXPECT_TRUE(all.contains(QStringLiteral("TEXT FILE analysed. Size = 10 (whole file = True) & processed = True"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("SetupTheBuffer failed")));
}

TEST_F(BufferPreProcessing, ChunkBeforeTheFirstJumpPositionIsNotHandedOn)
{
    ScratchDir dir;
    QByteArray text;
    while (text.size() < int(TextChunkSize) + 5000)
        text += "words on a line\n";
    const QString path = dir.write("t.txt", text);
    TMVLongintList jumps;
    // Ten characters into the second chunk, so the whole first chunk lies before the jump.
    jumps.Add(int32_t(TextChunkSize) + 10);
    TChosenFileDetailsFullRec d = chosen(path);
    // Only a pointer is handed over, so the list has to outlive the processor; it is declared
    // before it for that reason.
    d.base.jump_list = &jumps;
    TDoc doc;
    TRecordingProcessor p(&doc, true, false, false, 0, d, nullptr);
    ASSERT_TRUE(p.SetupTheBuffer());
    EXPECT_TRUE(p.ReadAndProcess(1));
    ASSERT_EQ(p.chunks.size(), 1u);
    // The chunk keeps its own number, 1, although it is the first one handed on. The two entries
    // in stats show that the skipped chunk was still counted.
    EXPECT_EQ(p.chunks[0].chunknum, 1);
    EXPECT_EQ(p.stats.size(), 2u);
}

TEST_F(BufferPreProcessing, MidWordFullStopSplitsUnlessAllowed)
{
    for (bool allowed : {false, true}) {
        TDoc doc;
        // Cleared first, so that the full stop is the only character allowed inside words in the
        // second round and none is in the first.
        doc.ts.lang_details.allowed_in_words = {};
        if (allowed)
            doc.ts.lang_details.allowed_in_words[0] = u'.';
        const TPreprocessRun run = runOver(QByteArray("end.Start"), doc);
        ASSERT_EQ(run.chunks.size(), 1u);
        EXPECT_EQ(run.chunks[0].text.trimmed(), allowed ? QStringLiteral("end.Start") : QStringLiteral("end Start"));
    }
}

// The two brackets carry the kind to be dropped; the other three units close up, and the new
// length is returned. The kept kinds all differ, so a kind that did not move with its character
// would show. Only the units before the returned length are looked at. The last argument chooses
// between wide and 8-bit text.
TEST(BufferRoutines, ShrinkMovesTextAndKindsTogether)
{
    QString text = QStringLiteral("a<b>c");
    std::vector<uint16_t> kinds = {C1_ALPHA, KIND_LEAVE_ALONE, 0x0805, KIND_LEAVE_ALONE, C1_ALPHA | C1_LOWER};
    const int32_t n = ShrinkOutUnwanteds(text.data(), kinds.data(), KIND_LEAVE_ALONE, 5, true);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(text.left(3), QStringLiteral("abc"));
    EXPECT_EQ(kinds[0], C1_ALPHA);
    EXPECT_EQ(kinds[1], 0x0805);
    EXPECT_EQ(kinds[2], C1_ALPHA | C1_LOWER);

    QByteArray narrow = "xx  y";
    std::vector<uint16_t> k2 = {1, 1, 7, 7, 1};
    EXPECT_EQ(ShrinkOutUnwanteds(narrow.data(), k2.data(), 7, 5, false), 3);
    EXPECT_EQ(narrow.left(3), QByteArray("xxy"));
}

// A run is spared as a whole if it starts inside the hit. A hit at 1 of one character saves both
// dots at 1 and 2. A hit at 2 of three characters covers 2 to 4: the first run starts before it
// and the second, at 5, after it, so both are blanked.
TEST(BufferRoutines, BlankOutUnwantedsSparesTheRunAtTheHit)
{
    struct Case {
        int32_t hit_place, hit_characters;
        const char *expected;
    };
    // Runs of kind 9 at 1-2 and 5-6.
    const Case cases[] = {
        {0, 0, "a##bc##d"},
        {1, 1, "a..bc##d"},
        {5, 2, "a##bc..d"},
        {2, 3, "a##bc##d"},  // the first run starts before the hit
    };
    for (const Case &c : cases) {
        QByteArray text = "a..bc..d";
        std::vector<uint16_t> kinds = {1, 9, 9, 1, 1, 9, 9, 1};
        BlankOutUnwanteds(c.hit_place, text.data(), kinds.data(), 9, u'#', c.hit_characters, 8, false);
        EXPECT_EQ(text, QByteArray(c.expected)) << c.hit_place;
    }
}

// A stretch is everything between separators that holds a digit: "12x3" at 3 to 6 goes together
// with its letter, and "4" at 11 is the second, hence the result 2. Only the kinds are cleared;
// the routine is not given the text. The space at 2 stays a space.
TEST(BufferRoutines, RemoveNumbersClearsWholeStretchesUpToSeparators)
{
    const QString text = QStringLiteral("ab 12x3 cd 4");
    const QList<uint16_t> types = StringTypesOf(text);
    std::vector<uint16_t> kinds(types.begin(), types.end());
    EXPECT_EQ(RemoveNumbers(kinds.data(), int32_t(kinds.size())), 2);
    for (int i : {3, 4, 5, 6, 11})
        EXPECT_EQ(kinds[size_t(i)], 0) << i;
    for (int i : {0, 1, 8, 9})
        EXPECT_NE(kinds[size_t(i)], 0) << i;
    EXPECT_NE(kinds[2] & C1_SPACE, 0);

    // A digit already handled as a tag is no number.
    std::vector<uint16_t> tagged = {C1_ALPHA, uint16_t(KIND_LEAVE_ALONE | C1_DIGIT), C1_ALPHA};
    EXPECT_EQ(RemoveNumbers(tagged.data(), 3), 0);
    EXPECT_EQ(tagged[0], C1_ALPHA);
}

namespace {
// Capitalises the chunk in the processor's own buffer and reads it back as a string, which lets
// the test compare both text forms in the same way. Only the last chunk's text is kept, enough for
// texts of one chunk.
class TCapitalising : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override
    {
        Capitalise();
        text = TextAsString();
        return true;
    }
    QString text;
};
}  // namespace

TEST_F(BufferPreProcessing, CapitaliseWorksOnEitherTextForm)
{
    const QString s = QStringLiteral("grüße aus köln");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"8-bit", QByteArray("gr\xFC\xDF""e aus k\xF6ln")},
        {"UTF-16", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2)},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        const QString path = dir.write("t.txt", c.bytes);
        TDoc doc;
        TCapitalising p(&doc, true, false, false, 0, chosen(path), nullptr);
        ASSERT_TRUE(p.SetupTheBuffer());
        ASSERT_TRUE(p.ReadAndProcess(1));
        // The checks stop short of the "ß", which has no capital form of a single character in the
        // usual mapping.
        EXPECT_TRUE(p.text.startsWith(QStringLiteral("GR\u00DC"))) << c.name;
        EXPECT_TRUE(p.text.contains(QStringLiteral("AUS K\u00D6LN"))) << c.name;
    }
}

TEST_F(BufferPreProcessing, SetupClearsTheCurrentTextStatistics)
{
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("words"));
    // A leftover from an earlier text. Setup alone has to clear it, before any chunk is read.
    ProcessRunContext().Global_OneTextStats.tokens_used = 12;
    TDoc doc;
    TRecordingProcessor p(&doc, true, false, false, 0, chosen(path), nullptr);
    ASSERT_TRUE(p.SetupTheBuffer());
    EXPECT_EQ(ProcessRunContext().Global_OneTextStats.tokens_used, 0);
}

TEST_F(BufferPreProcessing, FailingStepBecomesABugReportNamingIt)
{
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("a <b>bold</b> text"));
    TTextTagHandler handler(1033, 1252);
    handler.AddTagFromText(QStringLiteral("<b>"));
    handler.PrepareKeepTags();
    // With an empty list the handler below would never be called, and the test would miss the
    // failing step.
    ASSERT_FALSE(handler.ArrayOfTagfileTags.empty());
    handler.fTagFoundHandler = [](uint16_t *, const void *, int32_t, int32_t, bool, const TextTagRec *) -> int32_t {
        throw std::runtime_error("broken");
    };
    TDoc doc;
    TRecordingProcessor p(&doc, true, false, false, 0, chosen(path), &handler);
    ASSERT_TRUE(p.SetupTheBuffer());
    // Switched on after setup, so that the step which looks for the tags runs in ReadAndProcess.
    p.Retaining_TagFileTags = true;
    try {
        p.ReadAndProcess(1);
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "no exception";
    } catch (const Exception &e) {
        // The plain runtime_error must arrive as an Exception whose message is the stored bug
        // report and names the step that was running. A chunk whose pre-processing broke off is
        // not handed on.
        EXPECT_EQ(e.Message(), BugReportText());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("tags to retain file"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(p.chunks.empty());
}

// The counts of the text being read start afresh in the run of the
// document that reads it; another run's counts, the process's among them,
// are left as they are.
TEST_F(BufferPreProcessing, EachTextsCountsStartAfreshInItsDocumentsRun)
{
    TRunContext own;
    own.Global_OneTextStats.tokens_used = 5;
    // Puts the process's counts back when the test ends, also when an ASSERT leaves it early.
    const QScopedValueRollback<one_text_stats_rec> process(ProcessRunContext().Global_OneTextStats);
    ProcessRunContext().Global_OneTextStats.tokens_used = 7;
    TDoc doc;
    // The document holds only a pointer, so the run context must live at least as long as the
    // document is used. The starting values 5 and 7 differ, so it shows which of the two counts
    // was cleared.
    doc.run = &own;
    ASSERT_TRUE(runOver("some words here\n", doc).result);
    EXPECT_EQ(own.Global_OneTextStats.tokens_used, 0);
    EXPECT_EQ(ProcessRunContext().Global_OneTextStats.tokens_used, 7);
}
