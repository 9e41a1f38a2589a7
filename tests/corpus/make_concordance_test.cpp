/*
 * Runs MakeConcordance over small texts written to a scratch folder and checks the resulting
 * document, the records of the chosen texts and the process-wide state around a run. A typical
 * test fills one TMaking with texts and search words, calls Make, then reads lines, file-name
 * rows, notes and word counts from its holder. The fixture resets the settings and globals that
 * runs share, so the tests do not depend on their order. Later tests compare the program's figures
 * with sources of their own: wc for word counts and a plain byte search for the positions of hits.
 * Two shorter tests call the conversion to UTF-16 directly, without a concordance.
 */
#include "corpus/make_concordance.h"

#include "core/batch_procedures.h"
#include "core/text_memory_stream.h"
#include "corpus/conc_plot_list.h"
#include "outside/useful_classes.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/shared_globals.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "raw_named_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using testsupport::ScratchDir;

namespace {

// Make passes this kind unless told otherwise, and it is also the bit looked up in ModifiedLists.
// Notes and the modified mark are expected for this kind; a run with kind 5 yields neither.
constexpr list_type ConcordanceKind = 10;

// Holds what one run needs. The holder is declared first because the search words are built from
// its text settings; members are destroyed in reverse, so the holder also goes last.
struct TMaking {
    explicit TMaking(int32_t wanted = 100)
    {
        // The current record is read, three fields are changed and the whole is stored again,
        // which leaves the other settings at their present values. This has to come before the
        // holder is built below, so that the holder starts with the changed settings in force.
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.entries_wanted_per_sw = wanted;
        s.CharactersToSaveOnDisk = 40;
        s.avoid_hits_within = -1;
        SetConcSaveRec(s);
        doc = std::make_unique<T_WholeConcordHolder>();
        const textsett_rec32 &ts = doc->TextSettings;
        words = std::make_unique<TSearchWordItems>(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        texts = std::make_unique<TMVFileDetails>(false, nullptr, 0);
    }
    // ASSERT_TRUE leaves only this function. A text that can't be added marks the test as failed,
    // but the test body still goes on to its next line.
    void Choose(const QString &path) { ASSERT_TRUE(texts->ToolAddAFile(path)) << path.toStdString(); }
    // The text, to be searched from the bytes in jumps only.
    bool ChooseWithJumps(const QFileInfo &file, TMVLongintList &jumps)
    {
        TChosenFile_BaseRec rec;
        rec.folder_index = -1;
        rec.size = file.size();
        rec.words = -1;
        rec.file_name = file.fileName();
        // The record takes the address of the caller's list. Both tests that use this keep their
        // list alive until after Make has returned.
        rec.jump_list = &jumps;
        return texts->AddedAFile(rec, file.absolutePath());
    }
    // Passes the holder, texts and words by reference, so after the call their results are read
    // from the same objects. The number of converted texts arrives in the member converted.
    bool Make(list_type kind = ConcordanceKind, uint8_t batch = 0, bool jumping = false)
    {
        return MakeConcordance(*doc, nullptr, progress, *texts, *words, nullptr, nullptr, nullptr, 0, converted, kind,
                               batch, jumping);
    }
    QStringList Notes() { return doc->MainNotes(); }
    // Matches part of a line, so "2 concordance lines found" is also met by "2 concordance lines
    // found for cat". A test that cares about the difference has to look for the longer text as
    // well.
    bool NotesHave(const QString &text)
    {
        for (const QString &line : Notes())
            if (line.contains(text))
                return true;
        return false;
    }
    // Counts from the lines themselves, independently of the counts the run keeps for each word.
    // Numbers start at 0 in the order the words were added, so in the first test 0 is cat and 2 is
    // bird.
    int LinesOf(int sw)
    {
        int n = 0;
        for (int i = 0; i < doc->ConcordanceList().Count(); ++i)
            n += doc->ConcordanceList().Line(i)->fData.sw_number == sw;
        return n;
    }

    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<TSearchWordItems> words;
    std::unique_ptr<TMVFileDetails> texts;
    // Empty unless a test assigns it; the test of a stop uses it to act in the middle of a run.
    TConcordShowIndividualProgress progress;
    // Starts at a value no count can have. A run that converts nothing must turn it into 0, so a
    // count that was never written shows up as -1.
    int32_t converted = -1;
};

class MakingConcordance : public ::testing::Test {
protected:
    // These settings and flags belong to the process and not to one document, so whatever an
    // earlier test left would reach the next run.
    void SetUp() override
    {
        SetAllDefaults();
        ResetBatchProcedures();
        ProcessRunContext().Global_run_without_error_messages = false;
        ConcordNoteNextLine = false;
    }
    // One test sets panic_mode to 1 from inside a run. Left at that, it would ask every later run
    // in this process to stop as well.
    void TearDown() override
    {
        SetAllDefaults();
        ResetBatchProcedures();
        ConcordNoteNextLine = false;
        ProcessRunContext().panic_mode = 0;
    }
    QString Text(const QString &name, const QByteArray &bytes) { return dir.write(name, bytes); }
    ScratchDir dir;
    TRecordingNotifier notices;
    // Bound to notices, so it must stay declared after it: members are built in this order and
    // destroyed in reverse, and the recorder thus outlives the object that refers to it.
    TScopedNotifier scoped{notices};
};

TEST_F(MakingConcordance, TextsWithoutLinesAreListedApartAndEachWordGetsItsNote)
{
    TMaking m;
    m.Choose(Text("a.txt", "the cat sat"));
    // Seven texts without a hit are two more than the five names the not-found list is expected to
    // keep, which is what makes more_beyond_last true below. They take places 1 to 7 among the
    // chosen texts, so c.txt is at place 8.
    for (int i = 0; i < 7; ++i)
        m.Choose(Text(QStringLiteral("empty%1.txt").arg(i), "no animal here"));
    m.Choose(Text("c.txt", "a dog and a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    m.words->AddASearchWord(QStringLiteral("dog"));
    m.words->AddASearchWord(QStringLiteral("bird"));
    ASSERT_TRUE(m.Make());
    EXPECT_EQ(m.converted, 0);
    TConcordanceList &lines = m.doc->ConcordanceList();
    // One line comes from a.txt (cat) and two from c.txt (dog and cat). Only those two texts get a
    // file-name row; the other seven go to UnusedFiles.
    ASSERT_EQ(lines.Count(), 3);
    ASSERT_EQ(m.doc->Filenames().Count(), 2);
    EXPECT_TRUE(m.doc->Filenames().FullFilename(0).endsWith(u"a.txt"));
    EXPECT_TRUE(m.doc->Filenames().FullFilename(1).endsWith(u"c.txt"));
    EXPECT_EQ(m.doc->Filenames().WordsInSourceFile(1), 5);
    EXPECT_EQ(m.doc->UnusedFiles.Count(), 7);
    EXPECT_EQ(m.doc->UnusedFiles.Items(0).words, 3);
    // An ASSERT, because the next line reads the first name and must not do so on an empty list.
    ASSERT_EQ(m.doc->NotFoundFiles.names.size(), 5);
    EXPECT_TRUE(m.doc->NotFoundFiles.names[0].endsWith(u"empty0.txt"));
    EXPECT_TRUE(m.doc->NotFoundFiles.more_beyond_last);
    // Each line's text number is its file-name row.
    for (int i = 0; i < lines.Count(); ++i) {
        // The number kept in a line starts at 1, while FullFilename above counts from 0: lines of
        // a.txt carry 1 and lines of c.txt carry 2, although c.txt was the ninth text chosen.
        const int32_t row = lines.Line(i)->fData.filename_num;
        EXPECT_TRUE(row == 1 || row == 2) << i;
    }
    // Below the limit each word's count is its lines, and each has its note.
    for (int sw = 0; sw < 3; ++sw)
        EXPECT_EQ(m.doc->fSWs->HitsFound(sw), m.LinesOf(sw)) << sw;
    EXPECT_TRUE(m.NotesHave(QStringLiteral("3 concordance lines found")));
    // The share is taken from all lines found: 2 of 3 is 66.67%, 1 of 3 is 33.33%. A word without
    // hits still gets its note, with 0.00%.
    EXPECT_TRUE(m.NotesHave(QStringLiteral("2 concordance lines found for cat (66.67%)")));
    EXPECT_TRUE(m.NotesHave(QStringLiteral("1 concordance lines found for dog (33.33%)")));
    EXPECT_TRUE(m.NotesHave(QStringLiteral("0 concordance lines found for bird (0.00%)")));
    // Counts the texts that gave lines, not the nine that were chosen.
    EXPECT_TRUE(m.NotesHave(QStringLiteral("based on 2 texts")));
    EXPECT_TRUE(lines.Modified());
    EXPECT_TRUE(m.doc->ModifiedLists().test(ConcordanceKind));
    // The follow-up computations ran over the lines.
    EXPECT_TRUE(m.doc->CollocatesComputed());
    EXPECT_TRUE(m.doc->PatternsComputed());
    EXPECT_TRUE(m.doc->PlotComputed());
    // The chosen texts learn what each gave.
    EXPECT_EQ(m.texts->GetFullFileDetails(0).base.entries_found, 1);
    EXPECT_EQ(m.texts->GetFullFileDetails(0).base.words, 3);
    EXPECT_EQ(m.texts->GetFullFileDetails(0).base.status, 1);
    EXPECT_EQ(m.texts->GetFullFileDetails(0).base.kind, 1);
    // Results go back to a text under its place among the chosen ones, not under its file-name
    // row, so c.txt is read at 8 here and at 1 in Filenames.
    EXPECT_EQ(m.texts->GetFullFileDetails(8).base.entries_found, 2);
}

TEST_F(MakingConcordance, OneSearchWordWritesNoPerWordNote)
{
    TMaking m;
    m.Choose(Text("a.txt", "the cat sat on a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(m.Make());
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 2);
    EXPECT_TRUE(m.NotesHave(QStringLiteral("2 concordance lines found")));
    // NotesHave matches parts of lines, so the check above would pass on a per-word note too; this
    // one proves that there is none.
    EXPECT_FALSE(m.NotesHave(QStringLiteral("found for cat")));
}

TEST_F(MakingConcordance, AnotherListKindCollectsLinesAndRowsOnly)
{
    TMaking m;
    m.Choose(Text("a.txt", "the cat sat"));
    m.Choose(Text("b.txt", "a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    // Any list kind other than the default takes this argument. The lines and rows must still be
    // there, since only the notes and the modified mark are expected to fall away.
    ASSERT_TRUE(m.Make(5));
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 2);
    EXPECT_EQ(m.doc->Filenames().Count(), 2);
    EXPECT_TRUE(m.Notes().isEmpty());
    EXPECT_FALSE(m.doc->ConcordanceList().Modified());
}

TEST_F(MakingConcordance, NoTextsGivesFalse)
{
    TMaking m;
    m.words->AddASearchWord(QStringLiteral("cat"));
    // A message of an earlier run is not left to stand for this one.
    ProcessRunContext().Global_FailureMessage = QStringLiteral("left over");
    // With no text chosen the run must refuse, yet it still has to clear the planted message and
    // leave the busy flag down, as the checks below require.
    EXPECT_FALSE(m.Make());
    EXPECT_TRUE(ProcessRunContext().Global_FailureMessage.isEmpty());
    EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 0);
}

TEST_F(MakingConcordance, AnUnreadableTextStopsTheRunAndIsReported)
{
    TMaking m;
    m.Choose(Text("a.txt", "the cat sat"));
    const QString gone = Text("b.txt", "a cat");
    m.Choose(gone);
    m.Choose(Text("c.txt", "one more cat"));
    // Removed only after it was chosen, because Choose needs an existing file. The failure
    // therefore comes in the middle of the run, with one text already done and one still to come.
    ASSERT_TRUE(QFile::remove(gone));
    m.words->AddASearchWord(QStringLiteral("cat"));
    EXPECT_FALSE(m.Make());
    // The line from a.txt stays in the list after the failure, and c.txt is never reached: three
    // texts with one cat each, but one line and one row.
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 1);
    EXPECT_EQ(m.doc->Filenames().Count(), 1);
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices[0].text.contains(gone));
    EXPECT_TRUE(notices.notices[0].text.startsWith(u"Stopped when processing"));
    EXPECT_TRUE(m.Notes().isEmpty());

    // Without error messages nothing is shown; the run still fails.
    ProcessRunContext().Global_run_without_error_messages = true;
    // A second set of objects keeps the first run's line out of this one. The recorder of notices
    // is shared by both halves, so the count below must stay at 1, the notice of the first half.
    TMaking quiet;
    quiet.Choose(Text("d.txt", "cat"));
    const QString gone2 = Text("e.txt", "cat");
    quiet.Choose(gone2);
    ASSERT_TRUE(QFile::remove(gone2));
    quiet.words->AddASearchWord(QStringLiteral("cat"));
    EXPECT_FALSE(quiet.Make());
    EXPECT_EQ(notices.notices.size(), 1);
    ProcessRunContext().Global_run_without_error_messages = false;
}

TEST_F(MakingConcordance, AfterAStopTheRestIsPassedOverButTheRunFinishes)
{
    TMaking m;
    m.Choose(Text("a.txt", "the cat sat"));
    m.Choose(Text("b.txt", "a cat"));
    m.Choose(Text("c.txt", "a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    // With this raised, the callback is expected to be called exactly once, which the count in
    // shown checks.
    ConcordNoteNextLine = true;
    int shown = 0;
    // The stop is asked for from inside the run, when a.txt has just given its line. That text's
    // line and row are kept, and b.txt and c.txt add nothing though each holds a cat.
    m.progress = [&shown] {
        ++shown;
        ProcessRunContext().panic_mode = 1;
    };
    // A stop is not a failure: the run returns true and still writes its notes, unlike the run
    // that meets an unreadable text.
    ASSERT_TRUE(m.Make());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 1);
    EXPECT_EQ(m.doc->Filenames().Count(), 1);
    EXPECT_TRUE(m.NotesHave(QStringLiteral("1 concordance lines found")));
}

TEST_F(MakingConcordance, AFullListPassesOverTheRemainingTexts)
{
    // Two lines are wanted and a.txt offers three, so the limit is reached inside the first text.
    // The third cat is left out and b.txt gets no row.
    TMaking m(2);
    m.Choose(Text("a.txt", "cat cat cat"));
    m.Choose(Text("b.txt", "a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(m.Make());
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 2);
    EXPECT_EQ(m.doc->Filenames().Count(), 1);
    EXPECT_TRUE(m.doc->ConcordanceList().sw_limit_reached);
    // A text that was passed over does not count as a text without lines; b.txt does hold the
    // word.
    EXPECT_EQ(m.doc->UnusedFiles.Count(), 0);
}

TEST_F(MakingConcordance, BatchModeSavesADocumentPerTextAndEndsEmpty)
{
    TMaking m;
    m.Choose(Text("in/a.txt", "the cat sat"));
    m.Choose(Text("in/b.txt", "no animal"));
    m.Choose(Text("in/c.txt", "a cat and a cat"));
    m.words->AddASearchWord(QStringLiteral("cat"));
    // A reference to the shared record, not a copy, so files_saved can be read through it after
    // the run.
    TBatchProceduresRec &batch = BatchProcedures();
    batch.mode = 1;
    batch.BatchRootFolder = dir.file("batch");
    ASSERT_TRUE(QDir().mkpath(batch.BatchRootFolder));
    // Batch work is asked for twice, by the mode in the shared record and by this argument.
    ASSERT_TRUE(m.Make(ConcordanceKind, 1));
    // Each text's lines went out with its own saved document, so nothing is left here. The text
    // without the word saves none, hence two files from three texts.
    EXPECT_EQ(m.doc->ConcordanceList().Count(), 0);
    EXPECT_EQ(batch.files_saved, 2);
    QStringList saved;
    // Searches subfolders too, so the test does not depend on where below the batch folder the
    // documents are put. The order of such a walk is not fixed, which is why the names are sorted
    // before they are compared.
    QDirIterator it(batch.BatchRootFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        saved << it.next();
    EXPECT_EQ(saved.size(), 2) << saved.join(u' ').toStdString();

    // Named after the texts that gave lines.
    saved.sort();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(QFileInfo(saved[0]).fileName().startsWith(u"a.")) << saved[0].toStdString();
    EXPECT_TRUE(QFileInfo(saved[1]).fileName().startsWith(u"c.")) << saved[1].toStdString();
}

TEST_F(MakingConcordance, ATextTheReaderWantsInUnicodeIsConvertedAndReadAgain)
{
    // With these options a text with a UTF-8 signature is not read as it stands but converted
    // first, as the count of 1 below shows.
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0x10 | 0x04);
    TMaking m;
    const QString path = Text("u.txt", QByteArray("\xEF\xBB\xBF") + QStringLiteral("caf\u00e9 cat").toUtf8());
    m.Choose(path);
    m.words->AddASearchWord(QStringLiteral("cat"));
    ASSERT_TRUE(m.Make());
    EXPECT_EQ(m.converted, 1);
    ASSERT_EQ(m.doc->ConcordanceList().Count(), 1);
    const QByteArray now = ScratchDir::read(path);
    EXPECT_TRUE(now.startsWith("\xFF\xFE"));
    // The position belongs to the converted file: 2 bytes of signature, then five units of two
    // bytes (the four letters of the first word and a space) give 12. In the UTF-8 original the
    // same word stood at byte 9.
    EXPECT_EQ(m.doc->ConcordanceList().Line(0)->fData.byte_position, uint32_t(2 + 5 * 2));
    EXPECT_EQ(m.texts->GetFullFileDetails(0).base.kind, 4);
}

// Words with punctuation at their ends and line breaks, "cat" every 97th:
// its words are what `wc -w` counts.
QByteArray CountedText(int words)
{
    QByteArray text;
    const char *const others[] = {"alpha", "Beta,", "gamma.", "delta;", "eps42", "zeta!"};
    for (int i = 0; i < words; ++i) {
        // The first cat is word 3, then 100, 197 and so on, so 1002 words hold 11 of them. Commas
        // and other marks stay attached to their words, so they add nothing to the count.
        text += i % 97 == 3 ? "cat" : others[i % 6];
        // Exactly one separator follows each word, a line break after every thirteenth, so the
        // number of words is the argument itself.
        text += i % 13 == 12 ? "\n" : " ";
    }
    return text;
}

// The word count of a text as `wc -w` gives it: the independent recount.
int32_t WcWords(const QString &path)
{
    QProcess wc;
    wc.start(QStringLiteral("wc"), {QStringLiteral("-w"), path});
    // A wc that is missing or too slow gives -1, and output that isn't a number gives 0. Neither
    // equals the count of a text used here, so the caller's ASSERT fails instead of comparing with
    // a wrong figure.
    if (!wc.waitForFinished())
        return -1;
    return wc.readAllStandardOutput().trimmed().split(' ').value(0).toInt();
}

TEST_F(MakingConcordance, ATextsWordCountIsTheWholeTextsHoweverFewLinesAreWanted)
{
    struct Case {
        const char *name;
        int wanted;
        int words;
    };
    const Case cases[] = {
        {"one line wanted", 1, 1002},
        {"all lines wanted", 100, 1002},
        // Over the 2 MiB a chunk holds: the later chunk is never searched
        // once the one line is found.
        {"one line of a text of two chunks", 1, 400000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Text(QStringLiteral("%1-%2.txt").arg(c.wanted).arg(c.words), CountedText(c.words));
        // Checks the made text before the program's own count is judged against the same number.
        ASSERT_EQ(WcWords(path), c.words);
        if (c.words == 400000)
            ASSERT_GT(QFileInfo(path).size(), qint64(TextChunkSize));
        TMaking m(c.wanted);
        m.Choose(path);
        m.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(m.Make());
        ASSERT_GE(m.doc->ConcordanceList().Count(), 1);
        // Compares two truths: one line when one is wanted, and more than one otherwise. With 100
        // wanted, the 1002 words give 11 lines.
        EXPECT_EQ(m.doc->ConcordanceList().Count() == 1, c.wanted == 1);
        EXPECT_EQ(m.doc->Filenames().WordsInSourceFile(0), c.words);
        EXPECT_EQ(m.texts->GetFullFileDetails(0).base.words, c.words);
        EXPECT_EQ(m.doc->fSettings.running_words, c.words);
        ASSERT_EQ(m.doc->ConcPlotList().Count(), 1);
        const TVersion21PlotEntryRec &plot =
            dynamic_cast<TConcordancePlotEntry *>(m.doc->ConcPlotList().GetEntry(0))->data;
        // The plot, its range and the time line each carry the word count for themselves, so each
        // is checked. A count that ended with the last wanted line would fall short in all of
        // them.
        EXPECT_EQ(plot.words_in_file, c.words);
        EXPECT_EQ(plot.general_PlotEntryList->range_of_words, c.words);
        ASSERT_EQ(m.doc->TimeLineList().Count(), 1);
        EXPECT_EQ(m.doc->TimeLineList().OverallTimeLineEntry->data.word_count, uint32_t(c.words));
    }
}

TEST_F(MakingConcordance, ATextSearchedFromItsJumpPositionsCountsAllItsWords)
{
    // A jump position well inside a short text, and one in the second chunk
    // of a text longer than a chunk: the chunk before it is passed over
    // unsearched, but its words are the text's words all the same. The
    // document runs in a context of its own: the jump position is its run's,
    // and the process's is neither read nor changed.
    const struct {
        const char *name;
        int32_t words;
        // A negative value selects the fixed jump to byte 3000, about the middle of the short
        // text. Otherwise this is the distance from the end: the long text has about 2.5 million
        // bytes, so 4000 before its end lies well past the first 2 MiB.
        int64_t jumpFromEnd;
    } cases[] = {{"short.txt", 1002, -1}, {"long.txt", 400000, 4000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Text(c.name, CountedText(c.words));
        ASSERT_EQ(WcWords(path), c.words);
        const QFileInfo file(path);
        ASSERT_TRUE(c.jumpFromEnd < 0 || file.size() > (int64_t(1) << 21)) << "the text must be longer than a chunk";
        TMaking m;
        TRunContext own;
        m.doc->SetRunContext(own);
        // Puts a marker in the process's own value and restores the old one at the end of each
        // round. The last check finds -7 still there only if the run wrote its jump position
        // elsewhere.
        const QScopedValueRollback<int32_t> processJump(ProcessRunContext().Global_LowestJumpTo, -7);
        TMVLongintList jumps;
        jumps.Add(c.jumpFromEnd < 0 ? 3000 : int32_t(file.size() - c.jumpFromEnd));
        ASSERT_TRUE(m.ChooseWithJumps(file, jumps));
        m.words->AddASearchWord(QStringLiteral("cat"));
        ASSERT_TRUE(m.Make(ConcordanceKind, 0, true));
        ASSERT_GE(m.doc->ConcordanceList().Count(), 1);
        // The jump is a plain byte offset and need not fall on a hit, so the first line may stand
        // at or after it but not before.
        EXPECT_GE(m.doc->ConcordanceList().Line(0)->fData.byte_position, uint32_t(jumps.Items(0)));
        EXPECT_EQ(m.doc->Filenames().WordsInSourceFile(0), c.words);
        EXPECT_EQ(m.texts->GetFullFileDetails(0).base.words, c.words);
        EXPECT_EQ(m.doc->fSettings.running_words, c.words);
        EXPECT_EQ(ProcessRunContext().Global_LowestJumpTo, -7);
    }
}

TEST(ConvertingToUnicode, EightBitTextBecomesUtf16WithASignature)
{
    ScratchDir dir;
    const QString path = dir.write("t.txt", QByteArray("caf\xE9"));
    ASSERT_TRUE(ConvertATextFileAnsiToUTF16(path, 1252));
    // Two bytes of signature, then each of the four characters as two bytes, low byte first. The
    // single byte E9 becomes e9 00.
    EXPECT_EQ(ScratchDir::read(path), testsupport::hexBytes("ff fe 63 00 61 00 66 00 e9 00"));
    // A missing file must give false, and the attempt must not leave a new file under that name.
    EXPECT_FALSE(ConvertATextFileAnsiToUTF16(dir.file("missing.txt"), 1252));
    EXPECT_FALSE(QFile::exists(dir.file("missing.txt")));
}

TEST(ConvertingToUnicode, UnmarkedUtf8IsReadAsUtf8AndUtf16IsLeftAlone)
{
    ScratchDir dir;
    const QString utf8 = dir.write("u.txt", QByteArray("caf\xC3\xA9"));
    // The code page passed is 1252, in which C3 A9 would be two characters. The expected bytes
    // hold one, e9 00, so the text's own form wins over the argument.
    ASSERT_TRUE(ConvertATextFileAnsiToUTF16(utf8, 1252));
    EXPECT_EQ(ScratchDir::read(utf8), testsupport::hexBytes("ff fe 63 00 61 00 66 00 e9 00"));
    // Nine characters of two bytes without a mark. The function must return false and leave the
    // bytes as they are, since widening them as single-byte text would put a zero after every
    // byte.
    const QByteArray wide = testsupport::hexBytes("63 00 61 00 66 00 e9 00 20 00 6e 00 6f 00 69 00 72 00");
    const QString unmarked = dir.write("w.txt", wide);
    EXPECT_FALSE(ConvertATextFileAnsiToUTF16(unmarked, 1252));
    EXPECT_EQ(ScratchDir::read(unmarked), wide);

    // A text whose name is not UTF-8 is converted in place by its bytes.
    RawFiles raw(dir);
    // The byte E9 followed by a dot is not valid UTF-8, so the file is written and read back
    // through raw bytes and never by a decoded name.
    const QString oddName = raw.write("caf\xE9.txt", QByteArray("caf\xE9"));
    ASSERT_TRUE(ConvertATextFileAnsiToUTF16(oddName, 1252));
    EXPECT_EQ(raw.read("caf\xE9.txt"), testsupport::hexBytes("ff fe 63 00 61 00 66 00 e9 00"));
}

}  // namespace

TEST_F(MakingConcordance, JumpsToTheBytesWhereAWordStandsFindEveryHit)
{
    // A concordance made by jumps (as from an index) to the bytes of the file
    // where each hit stands: after characters UTF-8 encodes in two, three and
    // four bytes, after many of three, with a UTF-8 signature, in a UTF-8
    // text of several chunks, in UTF-16 with its mark and in an 8-bit text.
    // Every hit is found, and each line stands at its jump.
    const QString word = QStringLiteral("CAF\u00C9");
    const QString filler = QStringLiteral("\u039B\u039F\u0393\u039F\u03A3 5\u20AC \U0001F600 THE INN\n");
    const QString mixed = QStringLiteral("%1 \u20AC\u20AC %2 \U0001F600 AT THE %1.\n%1 %2\n").arg(word, filler);
    QString longMixed = word + QLatin1Char(' ');
    // Each round fills up to the next 1,048,576 units and then sets the word, so hits stand at the
    // start and after about one, two and three million units. As the filler takes 29 bytes for 20
    // units, the later hits fall in later chunks.
    for (int part = 0; part < 3; ++part) {
        while (longMixed.size() < (part + 1) * (1 << 20))
            longMixed += filler;
        longMixed += word + QLatin1Char('\n');
    }
    // The mark FF FE announces low byte first, which is the order in which the loops below append
    // each unit.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar ch : mixed)
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    QByteArray utf16Word;
    for (QChar ch : word)
        utf16Word.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    const QString eightBit = QStringLiteral("THE %1 AND THE \u00C9T\u00C9 %1\nAT THE %1\n").arg(word);
    // Characters of three bytes and one unit: a hit's byte is past twice its
    // unit index.
    const QString euros = QStringLiteral("\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC %1 \u20AC\u20AC\u20AC"
                                         "\u20AC\u20AC\u20AC %1\n\u20AC\u20AC\u20AC\u20AC %1\n").arg(word);
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray form;
    } cases[] = {
        {"utf8.txt", mixed.toUtf8(), word.toUtf8()},
        {"euros.txt", euros.toUtf8(), word.toUtf8()},
        {"signed.txt", QByteArray("\xEF\xBB\xBF") + mixed.toUtf8(), word.toUtf8()},
        {"long.txt", longMixed.toUtf8(), word.toUtf8()},
        {"utf16.txt", utf16, utf16Word},
        {"latin1.txt", eightBit.toLatin1(), word.toLatin1()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Text(QString::fromLatin1(c.name), c.bytes);
        std::vector<uint32_t> expected;
        // The expected places come from the bytes alone. In euros.txt the first hit follows eight
        // characters of three bytes and a space, so it is at byte 25 although it is unit 9.
        for (qsizetype at = c.bytes.indexOf(c.form); at >= 0; at = c.bytes.indexOf(c.form, at + c.form.size()))
            expected.push_back(uint32_t(at));
        // Guards the comparison at the end: two empty lists would be equal and prove nothing.
        ASSERT_GE(expected.size(), 3u);
        const QFileInfo file(path);
        TMaking m;
        TMVLongintList jumps;
        for (uint32_t at : expected)
            jumps.Add(int32_t(at));
        ASSERT_TRUE(m.ChooseWithJumps(file, jumps));
        // Given in small letters while the texts have capitals, so the hits also depend on
        // matching without regard to case, É included.
        m.words->AddASearchWord(word.toLower());
        ASSERT_TRUE(m.Make(ConcordanceKind, 0, true));
        std::vector<uint32_t> found;
        for (int i = 0; i < m.doc->ConcordanceList().Count(); ++i)
            found.push_back(m.doc->ConcordanceList().Line(i)->fData.byte_position);
        // The byte search yields rising positions, while the order of the list is not what is
        // tested here.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);
    }
}
