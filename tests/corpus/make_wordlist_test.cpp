// Making word lists from texts in a temporary folder: one list, one per text
// or folder, an index, conversion to UTF-16, and the counts against a plain
// shell word count.
#include "corpus/make_wordlist.h"

#include "core/batch_procedures.h"
#include "core/chosenfilesbaseU_new.h"
#include "corpus/index_handler.h"
#include "corpus/wordlist_counting.h"
#include "outside/mdef_mini.h"
#include "outside/message_bus.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/run_context.h"
#include "outside/tokvault.h"
#include "testsupport.h"
#include "raw_named_files.h"
#include "unprivileged_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// Puts a list into a form that can be compared whole. The map sorts by word, so the order of the
// list plays no part; an entry whose word came twice would overwrite the first.
QMap<QString, int32_t> Entries(TMVWordList &words)
{
    QMap<QString, int32_t> out;
    for (int32_t i = 0; i < words.Count(); ++i)
        out.insert(words.WordlistEntry(i)->data.w.ToWideString(1252), words.WordlistEntry(i)->data.f);
    return out;
}

class Making : public ::testing::Test {
protected:
    // Settings, current tool, batch record and stop level are shared by the whole process. A stop
    // level left above 0 would cut short the next run.
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(0);
        ResetBatchProcedures();
        ProcessRunContext().panic_mode = 0;
    }
    void TearDown() override
    {
        ResetBatchProcedures();
        SetAllDefaults();
    }

    // Kind 0 makes a plain word list and 23 an index. The callbacks stay null; the one test that
    // needs the callback for duds builds its document itself.
    std::unique_ptr<T_WholeWordlistHolder> NewDocument(list_type kind = 0)
    {
        return std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, kind, false, false, nullptr,
                                                       nullptr);
    }

    std::unique_ptr<TMVFileDetails> Chosen(const QStringList &paths)
    {
        auto set = std::make_unique<TMVFileDetails>(false, nullptr, 0);
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and can't be
        // used in a function that returns one. An empty list of paths gives a set without texts.
        for (const QString &p : paths)
            EXPECT_TRUE(set->ToolAddAFile(p)) << p.toStdString();
        return set;
    }

    // Makes and saves the index of one text.
    void MakeIndex(const QString &path, const QString &indexName)
    {
        auto set = Chosen({path});
        auto maker = NewDocument(23);
        // The handler has to be started and its files loaded before the words are counted:
        // MakeWordlist with kind 23 fails on a document without a handler. Saving comes last, and
        // the callers then open what was saved.
        ASSERT_TRUE(maker->StartAnIndexHandler(indexName, imMakeNew));
        ASSERT_TRUE(maker->IndexHandler()->LoadedTheFiles());
        int32_t converted = 0;
        // An ASSERT that fails leaves only this helper, so the callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(maker->MakeWordlist(*set, bmOneList, 23, converted));
        ASSERT_TRUE(maker->SaveToFile(indexName, 0, 0));
    }

    ScratchDir dir;
};

}  // namespace

TEST_F(Making, ATextWhoseNameIsNotUtf8IsReadByItsBytes)
{
    RawFiles raw(dir);
    // The byte E9 before the dot is not valid UTF-8, so the path can only be opened if its raw
    // bytes survive the way through the set and the reader.
    const QString name = raw.write("caf\xE9.txt", "the cat sat on the mat\n");
    auto set = Chosen({name});
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));
    EXPECT_EQ(Entries(doc->Words()),
              (QMap<QString, int32_t>{{"CAT", 1}, {"MAT", 1}, {"ON", 1}, {"SAT", 1}, {"THE", 2}}));
    // Running words count each occurrence: four words once and THE twice make 6, while the list
    // has five entries.
    EXPECT_EQ(doc->WordlistSettings.running_words, 6);
}

TEST_F(Making, OneListFromThreeTextsWithTheirStatisticsAndKinds)
{
    const QString a = dir.write(QStringLiteral("texts/a.txt"), "the cat sat\n");
    const QString b = dir.write(QStringLiteral("texts/b.txt"), QByteArray("\xEF\xBB\xBF" "the d\xC3\xB6g ran far\n"));
    QByteArray utf16("\xFF\xFE", 2);
    // The text is plain ASCII, so the high byte of each unit is 0 and can be appended as such
    // after the low byte.
    for (QChar ch : QStringLiteral("a cat\r\n"))
        utf16.append(char(ch.unicode())).append('\0');
    const QString c = dir.write(QStringLiteral("texts/c.txt"), utf16);
    // One text in single bytes, one in UTF-8 with a signature and one in UTF-16, so the list below
    // can be right only if each was decoded in its own way and then merged.
    auto set = Chosen({a, b, c});
    auto doc = NewDocument();
    int32_t converted = -1;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));
    // The count starts at -1, so 0 shows that the run did write it and that none of the three
    // forms needed conversion under the default settings.
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(Entries(doc->Words()),
              (QMap<QString, int32_t>{{"A", 1}, {"CAT", 2}, {QStringLiteral("D\u00D6G"), 1}, {"FAR", 1}, {"RAN", 1},
                                      {"SAT", 1}, {"THE", 2}}));
    ASSERT_EQ(doc->StatsList().Count(), 3);
    // The texts' rows are added up without relying on their order: 3, 4 and 2 words make 9, which
    // must also be the overall figure and the running words.
    int32_t sum = 0;
    for (int32_t i = 0; i < 3; ++i)
        sum += doc->StatsList().StatsEntry(i)->BaseData().tokens_used;
    EXPECT_EQ(sum, 9);
    EXPECT_EQ(doc->StatsList().Overall_stats.tokens_used, 9);
    EXPECT_EQ(doc->StatsList().Overall_stats.types, 7) << "the seeds are not types";
    EXPECT_EQ(doc->WordlistSettings.running_words, 9);
    // Nine words but seven types, since CAT and THE each occur in two texts.
    EXPECT_EQ(doc->WordlistSettings.entry_count, 7);
    EXPECT_EQ(doc->WordlistSettings.types_count, 7);

    struct Expected {
        int index;
        int32_t words;
        uint8_t kind;
    };
    // The run writes word count, status and kind back into the set, at the text's place among the
    // chosen. The signature adds its own bit to the kind of the second text.
    for (const Expected &e : {Expected{0, 3, tkAnsi}, Expected{1, 4, uint8_t(tkAnsi | tkUtf8Signature)},
                              Expected{2, 2, tkUtf16}}) {
        const TChosenFileDetailsFullRec d = set->GetFullFileDetails(e.index);
        EXPECT_EQ(d.base.words, e.words) << e.index;
        EXPECT_EQ(d.base.status, tsWanted) << e.index;
        EXPECT_EQ(d.base.kind, e.kind) << e.index;
    }
    EXPECT_EQ(TMVFileDetails::KindAsString(tkAnsi), QStringLiteral("A"));
}

TEST_F(Making, AnOpenLastSentenceCountsAndAnOpenHeadingDoesNot)
{
    // The reader marks no sentences here, so the whole text is one open
    // sentence, paragraph and section at its end.
    const QString a = dir.write(QStringLiteral("t/a.txt"), "one two three four\n");
    auto set = Chosen({a});
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));
    // Refers to the row inside the document's own list, so the document must stay alive while row
    // is used.
    const one_text_stats_rec &row = doc->StatsList().StatsEntry(0)->BaseData();
    EXPECT_EQ(row.sentences, 1);
    // The mean is the four words over the one open sentence. Were the sentence not closed at the
    // end of the text, both the count and the mean would miss it.
    EXPECT_FLOAT_EQ(row.sentences_mean, 4.0f);
    EXPECT_EQ(row.paragraphs, 1);
    EXPECT_EQ(row.sections, 1);
    EXPECT_EQ(row.headings, 0);
}

TEST_F(Making, OneListPerTextZippedAtTheEnd)
{
    QStringList paths;
    // The texts share two words and differ in the third, which is their own file name. A word
    // carried over from one list to the next would show at once.
    for (const char *name : {"one", "two", "three"})
        paths << dir.write(QStringLiteral("in/%1.txt").arg(QLatin1String(name)),
                           QByteArray("alpha beta ") + name + "\n");
    auto set = Chosen(paths);
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file(QStringLiteral("batch"));
    batch.Zip_Too = true;
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmListPerText, 0, converted));
    // The lists went to the batch folder one by one, so the document is left without words.
    EXPECT_EQ(doc->Words().Count(), 0);
    const QString ext = DefaultExtFromListType(0);
    // Sorted by name, so the expected order is one, three, two and not the order in which the
    // texts were read.
    QStringList lists = QDir(batch.BatchRootFolder).entryList({QStringLiteral("*") + ext}, QDir::Files, QDir::Name);
    EXPECT_EQ(lists, (QStringList{QStringLiteral("one") + ext, QStringLiteral("three") + ext,
                                  QStringLiteral("two") + ext}));
    // One archive for the whole batch. The saved lists are still in the folder beside it, as the
    // check above found.
    const QStringList zips = QDir(batch.BatchRootFolder).entryList({QStringLiteral("*.zip")}, QDir::Files);
    ASSERT_EQ(zips.size(), 1);

    // Each saved list holds its own text's words only.
    auto one = NewDocument();
    // Reads back the list of the second text. ONE must be absent from it, so the words were
    // cleared after the first text, and its single statistics row shows the same for the
    // statistics.
    ASSERT_TRUE(one->ReadWholeFromFile(batch.BatchRootFolder + QStringLiteral("/two") + ext, 0));
    EXPECT_EQ(Entries(one->Words()), (QMap<QString, int32_t>{{"ALPHA", 1}, {"BETA", 1}, {"TWO", 1}}));
    EXPECT_EQ(one->StatsList().Count(), 1);

    // The program unzip is an outside tool. Without it the test ends here and passes on the checks
    // already made.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        return;
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), batch.BatchRootFolder + QLatin1Char('/') + zips[0]});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0);
    const QString listing = QString::fromLocal8Bit(unzip.readAllStandardOutput());
    for (const char *name : {"one", "two", "three"})
        EXPECT_TRUE(listing.contains(QLatin1String(name) + ext)) << listing.toStdString();
}

TEST_F(Making, OneListPerFolderNamedFromTheFolder)
{
    const QStringList paths = {dir.write(QStringLiteral("in/north/a.txt"), "cold wind\n"),
                               dir.write(QStringLiteral("in/north/b.txt"), "cold snow\n"),
                               dir.write(QStringLiteral("in/south/c.txt"), "warm sun\n")};
    auto set = Chosen(paths);
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file(QStringLiteral("batch"));
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmListPerFolder, 0, converted));
    const QString ext = DefaultExtFromListType(0);
    const QStringList lists =
        QDir(batch.BatchRootFolder).entryList({QStringLiteral("*") + ext}, QDir::Files, QDir::Name);
    // Three texts give two lists, because a list is closed where the folder changes and not after
    // each text.
    EXPECT_EQ(lists, (QStringList{QStringLiteral("the files of north") + ext,
                                  QStringLiteral("the files of south") + ext}));
    auto north = NewDocument();
    ASSERT_TRUE(north->ReadWholeFromFile(batch.BatchRootFolder + QStringLiteral("/the files of north") + ext, 0));
    // COLD occurs once in each text of the folder, so its 2 shows that both were counted into one
    // list. The list keeps a statistics row for each of the two texts.
    EXPECT_EQ(Entries(north->Words()), (QMap<QString, int32_t>{{"COLD", 2}, {"SNOW", 1}, {"WIND", 1}}));
    EXPECT_EQ(north->StatsList().Count(), 2);
}

TEST_F(Making, ATextThatNeedsUtf16IsConvertedOnceAndReadAgain)
{
    // Texts with a UTF-8 signature are refused until converted.
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0x10 | 0x04);
    const QString a = dir.write(QStringLiteral("t/a.txt"), QByteArray("\xEF\xBB\xBF" "gr\xC3\xBC\xC3\x9F dich\n"));
    auto set = Chosen({a});
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));
    EXPECT_EQ(converted, 1);
    // The conversion replaces the file itself, so the chosen path now leads to the UTF-16 form.
    EXPECT_TRUE(ScratchDir::read(a).startsWith(QByteArray("\xFF\xFE", 2)));
    EXPECT_EQ(doc->Words().Count(), 2);
    // The text is met twice, once refused and once read after the conversion. A frequency of 1
    // shows that the refused reading left nothing in the list.
    EXPECT_EQ(Entries(doc->Words()).value(QStringLiteral("DICH")), 1);
}

TEST_F(Making, AFailedConversionMakesTheTextADud)
{
    // Permission bits do not hold back the superuser, so under root the locked folder below would
    // stay writable and the conversion would succeed. The test is run again without those rights
    // instead.
    if (::geteuid() == 0) {
        testsupport::ExpectThisTestPassesUnprivileged();
        return;
    }
    SetTokvaultValue(-1, QStringLiteral("ConvertTextFileOptions"), 0x10 | 0x04);
    const QByteArray text("\xEF\xBB\xBF" "word\n");
    const QString a = dir.write(QStringLiteral("locked/a.txt"), text);
    // Without the write bit no file can be made or replaced in the folder, while the text can
    // still be read. The run thus gets as far as the conversion and fails there.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("locked"))).constData(), 0555), 0);
    auto set = Chosen({a});
    int duds = 0;
    // Counts calls of the third argument, which is told of each text that could not be used. The
    // counter is captured by reference and must outlive the document, so it is declared first.
    auto doc = std::make_unique<T_WholeWordlistHolder>(
        nullptr, nullptr, [&duds](const TChosenFileDetailsFullRec &) { ++duds; }, 0, false, false, nullptr, nullptr);
    int32_t converted = 0;
    // The folder's rights are given back straight after the run and before the checks, so that the
    // scratch folder can be removed whatever they find. The outcome is judged by the duds, the
    // count and the bytes, not by the returned value.
    doc->MakeWordlist(*set, bmOneList, 0, converted);
    ::chmod(QFile::encodeName(dir.file(QStringLiteral("locked"))).constData(), 0755);
    EXPECT_EQ(converted, 0);
    EXPECT_EQ(duds, 1);
    EXPECT_EQ(ScratchDir::read(a), text) << "the text is left whole";
    EXPECT_EQ(doc->Words().Count(), 0);
}

// The event pump of a run in a context of its own: every pump asks that
// context to stop at the end of the text in hand, as the Stop of a window
// that gave the run its context would; the clock moves on 100 ms at every
// look, so that every yield pumps.
namespace {
// Null means that the pump asks for nothing. Otherwise it points to a context local to one round
// of the test, so it has to be cleared before that round ends.
TRunContext *stopAskedIn = nullptr;
void AskStopAtFileEnd()
{
    if (stopAskedIn)
        stopAskedIn->panic_mode = StopLevelAtFileEnd;
}
// Runs on through both rounds of the test and is never set back, so the clock never goes backwards
// for code that compares two readings.
qint64 stopTestNow = 0;
qint64 StopTestClock() { return stopTestNow += 100; }
}  // namespace

TEST_F(Making, ARunInAContextOfItsOwnHearsItsOwnStopAndLeavesTheProcessContextAlone)
{
    const QString a = dir.write(QStringLiteral("texts/a.txt"), "the cat sat\n");
    const QString b = dir.write(QStringLiteral("texts/b.txt"), "a dog ran\n");
    const QString c = dir.write(QStringLiteral("texts/c.txt"), "an owl flew\n");
    // Without a stop the run reads all three texts; with one asked in its
    // own context at its yields it reads no text after the first, though
    // the process context (which it must not heed) never stops.
    for (const bool stopAsked : {false, true}) {
        auto set = Chosen({a, b, c});
        auto doc = NewDocument();
        // The context must be handed over before MakeWordlist is called, as the stop asked for in
        // it is meant for that run.
        TRunContext own;
        doc->SetRunContext(own);
        // A marker that no real timing would leave. If the run stored its timings in the process
        // context, the first entry would no longer be -1.
        ProcessRunContext().Global_process_times.fill(-1);
        stopAskedIn = stopAsked ? &own : nullptr;
        AYieldProcessProc = &AskStopAtFileEnd;
        // The clock is replaced before the throttle is reset, so that the throttle starts from the
        // test's time and not from a reading of the real clock.
        SetYieldClock(&StopTestClock);
        ResetYieldThrottle();
        int32_t converted = 0;
        // The result is only stored here. Checking it at once with an ASSERT could leave the round
        // with the pump and the clock still installed, and later tests would then run with them.
        const bool made = doc->MakeWordlist(*set, bmOneList, 0, converted);
        AYieldProcessProc = nullptr;
        SetYieldClock(nullptr);
        ResetYieldThrottle();
        stopAskedIn = nullptr;

        EXPECT_TRUE(made) << stopAsked;
        const QMap<QString, int32_t> words = Entries(doc->Words());
        // Both sides are truth values. Without a stop a word of the later texts must be there;
        // with one, neither DOG nor OWL may be, because b.txt and c.txt were not read.
        EXPECT_EQ(words.contains(QStringLiteral("DOG")) || words.contains(QStringLiteral("OWL")), !stopAsked)
            << stopAsked;
        // The level asked for is still in the run's own context afterwards, while the process
        // context has stayed at go on in both rounds.
        EXPECT_EQ(own.panic_mode.load(), stopAsked ? StopLevelAtFileEnd : StopLevelGoOn);
        EXPECT_EQ(ProcessRunContext().panic_mode.load(), StopLevelGoOn);
        EXPECT_EQ(ProcessRunContext().Global_process_times[0], -1) << "the run's timings went to the process";
        ProcessRunContext().Global_process_times.fill(0);
    }
}

TEST_F(Making, NoTextsOrNoReadyIndexFails)
{
    auto empty = Chosen({});
    auto doc = NewDocument();
    int32_t converted = 0;
    EXPECT_FALSE(doc->MakeWordlist(*empty, bmOneList, 0, converted));
    auto one = Chosen({dir.write(QStringLiteral("a.txt"), "x\n")});
    // The document was made for a plain list and no handler was started, so asking for kind 23
    // must fail although there is a text to read.
    EXPECT_FALSE(doc->MakeWordlist(*one, bmOneList, 23, converted)) << "no index handler";
}

TEST_F(Making, AnIndexHoldsTheSameTypesAsAWordList)
{
    const QStringList paths = {dir.write(QStringLiteral("t/a.txt"), "the cat and the dog\n"),
                               dir.write(QStringLiteral("t/b.txt"), "a dog and a bird\n")};
    // Each run gets a set of its own, because a run writes word counts and kinds back into the set
    // it reads.
    auto listSet = Chosen(paths);
    auto list = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(list->MakeWordlist(*listSet, bmOneList, 0, converted));

    const QString indexName = dir.file(QStringLiteral("made.idx"));
    auto indexSet = Chosen(paths);
    auto maker = NewDocument(23);
    ASSERT_TRUE(maker->StartAnIndexHandler(indexName, imMakeNew));
    ASSERT_TRUE(maker->IndexHandler()->LoadedTheFiles());
    ASSERT_TRUE(maker->MakeWordlist(*indexSet, bmOneList, 23, converted));
    ASSERT_TRUE(maker->SaveToFile(indexName, 0, 0));

    // Read back through the index reader.
    TIndexHandler reader(nullptr, nullptr, indexName, imReadOnly, wordlist_settings_rec{});
    ASSERT_TRUE(reader.LoadedTheFiles());
    const QMap<QString, int32_t> expected = Entries(list->Words());
    // Looks up each type of the plain list in the index, for instance AND and DOG with 2 each and
    // BIRD with 1. This alone would miss extra types in the index; the comparison of whole maps at
    // the end catches those.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        const TIndexTypeRec *rec = reader.PointerFromWordType(reader.WordNumberFromWord(it.key()));
        // Stops the test before rec is used below, as a word unknown to the index may give null.
        ASSERT_NE(rec, nullptr) << it.key().toStdString();
        EXPECT_EQ(rec->freq, it.value()) << it.key().toStdString();
    }

    auto loaded = NewDocument(23);
    // A second way into the same file: the document opens the index and turns it into a word list,
    // which must equal the list made straight from the texts.
    ASSERT_TRUE(loaded->OpenAnIndexAndLoadWords(indexName));
    EXPECT_EQ(Entries(loaded->Words()), expected);
}

TEST_F(Making, ASimpleFolderGivesTheCountsOfAShellWordCount)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        GTEST_SKIP() << "no shell";
    // The shell counts The and the apart, so the list must keep capitals too instead of raising
    // all words to them.
    SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), true);
    SetTokvaultValue(-1, QStringLiteral("MaximumWordLength"), 255);
    const QStringList paths = {
        dir.write(QStringLiteral("plain/1.txt"), "The quick brown fox, the lazy dog.\nA dog's life: 42 dogs and 7 cats\n"),
        dir.write(QStringLiteral("plain/2.txt"), "well-known words; WELL known?\n(brackets) [and] more_words x1y2\n"),
        dir.write(QStringLiteral("plain/3.txt"), "Zebra zebra ZEBRA\n\n   spaced    out   \nfox\n"),
    };
    auto set = Chosen(paths);
    auto doc = NewDocument();
    // These three settings make a word what the shell takes it to be, an unbroken run of letters
    // and digits. Digits count, no other character may stand inside a word, and a hyphen parts two
    // words: dog's gives dog and s, well-known gives well and known.
    doc->TextSettings.numbers_included = 1;
    doc->TextSettings.lang_details.allowed_in_words = {};
    doc->TextSettings.lang_details.hyphens_separate_words = 1;
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));

    QProcess shell;
    shell.setWorkingDirectory(dir.file(QStringLiteral("plain")));
    // tr turns each run of other characters into one line break, so each word gets a line; grep
    // drops empty lines. uniq counts only neighbours that are equal, so sort must come before it.
    // The C locale limits the letter ranges to ASCII.
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("cat 1.txt 2.txt 3.txt | LC_ALL=C tr -cs 'A-Za-z0-9' '\\n' "
                                                      "| grep . | LC_ALL=C sort | uniq -c")});
    ASSERT_TRUE(shell.waitForFinished(30000));
    QMap<QString, int32_t> expected;
    for (const QString &line : QString::fromLatin1(shell.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A line such as "      2 fox" becomes two parts once its padding is gone. The empty piece
        // after the last line break gives only one part and is left out.
        const QStringList parts = line.simplified().split(QLatin1Char(' '));
        if (parts.size() == 2)
            expected.insert(parts[1], parts[0].toInt());
    }
    // An empty result of the shell means that the pipeline failed, and comparing with it would
    // blame the word list.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Entries(doc->Words()), expected);
}

TEST_F(Making, AZippedTextIsReadAndMarkedZ)
{
    dir.write(QStringLiteral("zsrc/inner.txt"), "zipped words zipped\n");
    const QString archive = dir.file(QStringLiteral("arch/texts.zip"));
    QDir().mkpath(dir.file(QStringLiteral("arch")));
    // The archive is built in a folder apart from its source. The search below looks only in arch,
    // so it can't pick up the unpacked inner.txt by mistake. The 1 is the number of files packed.
    ASSERT_EQ(ZipFolderIntoArchive(archive, dir.file(QStringLiteral("zsrc")) + QLatin1Char('/'), QByteArray(), {}, {}),
              1);
    TMVFileDetails set(false, nullptr, 0);
    ASSERT_GE(set.AddedFolderContents(dir.file(QStringLiteral("arch")), QStringLiteral("*.txt"), false, true), 1);
    ASSERT_EQ(set.FileCount(), 1);
    // A number above 0 shows that the text was chosen as a member of the archive and not as a
    // plain file.
    ASSERT_GT(set.GetFullFileDetails(0).base.zip_entry, 0);
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(set, bmOneList, 0, converted));
    EXPECT_EQ(Entries(doc->Words()), (QMap<QString, int32_t>{{"WORDS", 1}, {"ZIPPED", 2}}));
    EXPECT_EQ(set.GetFullFileDetails(0).base.kind, tkZipMember);
    EXPECT_EQ(TMVFileDetails::KindAsString(tkZipMember), QStringLiteral("Z"));
}

TEST_F(Making, TheOwnWindowIsToldTheTypesWithoutTheSeeds)
{
    std::vector<std::pair<qintptr, qintptr>> told;
    // Records only the one message under test, since the handle may receive others. The vector is
    // captured by reference, so the handle must be unregistered before told goes out of scope.
    const TWindowHandle own = RegisterWindowHandle([&told](uint32_t msg, qintptr wParam, qintptr lParam) {
        if (msg == MV_WM_TYPES_SO_FAR)
            told.emplace_back(wParam, lParam);
        return qintptr(0);
    });
    ASSERT_NE(own, 0);
    global_own_HWnd = own;
    auto set = Chosen({dir.write(QStringLiteral("a.txt"), "x y x\n"), dir.write(QStringLiteral("b.txt"), "z x\n")});
    auto doc = NewDocument();
    int32_t converted = 0;
    const bool made = doc->MakeWordlist(*set, bmOneList, 0, converted);
    // The messages may still be queued when the run returns, so the event loop is turned a fixed
    // number of times to deliver them without risk of waiting forever.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The global is cleared and the handle given up before the first ASSERT that follows the run.
    // A failed check can therefore not leave a handle whose callback refers to a vector that is
    // gone.
    global_own_HWnd = 0;
    UnregisterWindowHandle(own);
    ASSERT_TRUE(made);
    ASSERT_FALSE(told.empty());
    // After each text: the text's index and the types so far.
    EXPECT_NE(std::find(told.begin(), told.end(), std::pair<qintptr, qintptr>{0, 2}), told.end());
    // After the first text the types are X and Y, so {0, 2}; the second text adds only Z, so the
    // last message is {1, 3}.
    EXPECT_EQ(told.back(), (std::pair<qintptr, qintptr>{1, 3}));
}

TEST_F(Making, TheNotesTellTheFormOfTheList)
{
    auto set = Chosen({dir.write(QStringLiteral("a.txt"), "plain words\n")});
    auto doc = NewDocument();
    int32_t converted = 0;
    ASSERT_TRUE(doc->MakeWordlist(*set, bmOneList, 0, converted));
    // A string list's contains compares whole entries, so the leading tab is part of what is
    // required, unlike a search for a part of a line.
    EXPECT_TRUE(doc->MainNotes().contains(QStringLiteral("\tsingle-byte format"))) << doc->MainNotes().join("|").toStdString();
    EXPECT_TRUE(doc->MainNotes().contains(QStringLiteral("based on 1 texts")));

    std::unique_ptr<TMVWordList> other = doc->NewWordList();
    // The plain pointer remembers which list it was, because the call below takes the list over
    // and leaves other empty. The document must then hold that same object, not a copy of it.
    TMVWordList *kept = other.get();
    ASSERT_TRUE(doc->RevertToIndex(other));
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(&doc->Words(), kept);
    // Putting a list in this way is not a change by the user, so the document must not look as if
    // it needed saving.
    EXPECT_FALSE(doc->Words().Modified());
}

TEST_F(Making, BatchNamesFromTextsAndFoldersStayInTheBatchFolder)
{
    // On this system a backslash is an ordinary character in a name. The first text is thus one
    // oddly named file in the folder in, and the second lies in a folder whose name starts with
    // two dots and a backslash.
    const QStringList paths = {dir.write(QStringLiteral("in/..\\..\\evil.txt"), "one\n"),
                               dir.write(QStringLiteral("in/..\\up/b.txt"), "two\n")};
    auto set = Chosen(paths);
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file(QStringLiteral("batch"));
    batch.Zip_Too = true;
    auto doc = NewDocument();
    int32_t converted = 0;
    // Lists are named from the folders here, so the odd folder name reaches the file name of a
    // list.
    ASSERT_TRUE(doc->MakeWordlist(*set, bmListPerFolder, 0, converted));
    const QStringList inside = QDir(batch.BatchRootFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    // The exact number matters as much as the names: a file that went elsewhere would be missing
    // from these four, and the check of the folder above would show where it landed.
    EXPECT_EQ(inside.size(), 4) << inside.join(" | ").toStdString();
    for (const QString &name : inside)
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(".."))
            << name.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing lands above the batch folder";
}

namespace {

// Where each of a word's forms stands in a file, found on the file's bytes
// alone: every place the encoded form occurs, in order.
std::vector<int64_t> PlacesOfBytes(const QByteArray &file, const QByteArray &form)
{
    std::vector<int64_t> places;
    // Each search starts behind the whole of the last match, so matches do not overlap. It also
    // finds the form inside longer words, so the tests use only words that stand alone in their
    // texts.
    for (qsizetype at = file.indexOf(form); at >= 0; at = file.indexOf(form, at + form.size()))
        places.push_back(at);
    return places;
}

QByteArray Utf16LittleEndian(const QString &text)
{
    // Goes by units and not by characters, so a character beyond the first 65,536 gives its two
    // surrogates, four bytes, as UTF-16 files have them.
    QByteArray out;
    for (QChar ch : text)
        out.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    return out;
}

std::vector<int64_t> IndexPlacesOf(TIndexHandler &index, const QString &word)
{
    std::vector<int64_t> places;
    const auto list = index.ListOfAllContextsToAWord(word);
    for (int i = 0; i < list->Count(); ++i)
        places.push_back(list->Items(i).data.data.file_byte_position);
    // PlacesOfBytes gives rising positions, so these are sorted to make the two lists comparable.
    std::sort(places.begin(), places.end());
    return places;
}

}  // namespace

TEST_F(Making, AnIndexKeepsEachWordAtTheByteWhereItStandsInItsFile)
{
    // Words after characters UTF-8 encodes in two, three and four bytes (é,
    // €, a surrogate pair) and Greek letters; the same text with a UTF-8
    // signature, in UTF-16 with its mark, and long enough to take several
    // chunks; an ASCII text and an 8-bit one. The text is in capitals, so the
    // index's words are the file's.
    const QString mixed = QStringLiteral("CAF\u00C9 COSTS 5\u20AC AT THE \u039B\u039F\u0393\u039F\u03A3 INN "
                                         "\U0001F600 AGAIN.\nTHE CAF\u00C9 \u20AC\u20AC AND \u039B\u039F\u0393\u039F\u03A3"
                                         " \U0001F600\U0001F600 AGAIN CAF\u00C9\n");
    // The words AT and 5 are left out of this list. A word may be added only if it does not also
    // occur inside another one, since the byte search would count those places too.
    const QStringList mixedWords = {QStringLiteral("CAF\u00C9"), QStringLiteral("COSTS"), QStringLiteral("THE"),
                                    QStringLiteral("\u039B\u039F\u0393\u039F\u03A3"), QStringLiteral("INN"),
                                    QStringLiteral("AGAIN"), QStringLiteral("AND")};
    QString longMixed;
    // The limit is 2,621,440 units, and the text takes more bytes than units in UTF-8, so the file
    // is longer than a chunk of 2 MiB and later words have to keep their place across a chunk's
    // end.
    while (longMixed.size() < (5 << 20) / 2)
        longMixed += mixed;
    const QString ascii = QStringLiteral("THE CAT AND THE DOG\nAGAIN THE CAT SAT\n");
    const QStringList asciiWords = {QStringLiteral("THE"), QStringLiteral("CAT"), QStringLiteral("DOG"),
                                    QStringLiteral("AGAIN"), QStringLiteral("SAT")};
    const QString eightBit = QStringLiteral("THE CAF\u00C9 AND THE \u00C9T\u00C9 AGAIN\nCAF\u00C9 SAT\n");
    const QStringList eightBitWords = {QStringLiteral("THE"), QStringLiteral("CAF\u00C9"),
                                       QStringLiteral("\u00C9T\u00C9"), QStringLiteral("AGAIN"),
                                       QStringLiteral("SAT")};
    // Tells in which encoding a word must be written to be found in the file. Plain ASCII goes
    // with Latin1, as its bytes are the same.
    enum class Form { Utf8, Utf16, Latin1 };
    const struct {
        const char *name;
        QByteArray bytes;
        Form form;
        QStringList words;
    } cases[] = {
        {"utf8.txt", mixed.toUtf8(), Form::Utf8, mixedWords},
        {"signed.txt", QByteArray("\xEF\xBB\xBF") + mixed.toUtf8(), Form::Utf8, mixedWords},
        {"long.txt", longMixed.toUtf8(), Form::Utf8, mixedWords},
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + Utf16LittleEndian(mixed), Form::Utf16, mixedWords},
        {"ascii.txt", ascii.toLatin1(), Form::Latin1, asciiWords},
        {"latin1.txt", eightBit.toLatin1(), Form::Latin1, eightBitWords},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("t/%1").arg(QLatin1String(c.name)), c.bytes);
        // Each case gets an index of its own, so that no places from an earlier text can be mixed
        // in.
        const QString indexName = dir.file(QStringLiteral("%1.idx").arg(QLatin1String(c.name)));
        ASSERT_NO_FATAL_FAILURE(MakeIndex(path, indexName));
        // Opened anew from the saved files, so the places compared are those that went through
        // saving and loading, not those still in memory.
        TIndexHandler index(nullptr, nullptr, indexName, imReadOnly, wordlist_settings_rec{});
        ASSERT_TRUE(index.LoadedTheFiles());
        for (const QString &word : c.words) {
            SCOPED_TRACE(word.toStdString());
            const QByteArray form = c.form == Form::Utf8    ? word.toUtf8()
                                    : c.form == Form::Utf16 ? Utf16LittleEndian(word)
                                                            : word.toLatin1();
            // COSTS, for example, is unit 5 of the text but stands at byte 6 in utf8.txt, because
            // the É before it takes two bytes. The signature moves it to byte 9 in signed.txt, and
            // in utf16.txt it is at 2 + 5 * 2 = 12.
            const std::vector<int64_t> expected = PlacesOfBytes(c.bytes, form);
            // A word that the byte search can't find would make two empty lists equal, and the
            // comparison would prove nothing.
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(IndexPlacesOf(index, word), expected);
        }
    }
}

TEST_F(Making, AnIndexKeepsWordsAtTheirBytesWhereBlankedCharactersTookSeveral)
{
    // Punctuation inside words (a dash of three UTF-8 bytes, a middle dot of
    // two) and a header of characters beyond ASCII are blanked to spaces of
    // one byte each: the words after them stay where they stand in the file,
    // in the first chunk and in later ones.
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QStringLiteral("END."));
    // The header has 20 units but 26 bytes, so the first word after it stands at byte 26. Counting
    // one byte for each blanked unit would place it too early, and all words after it as well.
    const QString header = QStringLiteral("PREFACE \u20AC\u00B7\U0001F600 \u00E9 END.\n");
    // The dash and the middle dot have no spaces around them, so the words beside them come apart
    // only because these marks are blanked. In the first line CAFÉ stands at byte 34: 26, five
    // bytes of ÉTÉ and three of the dash.
    const QString line = QStringLiteral("\u00C9T\u00C9\u2014CAF\u00C9 ZEBRA\u00B7INN \U0001F600 AGAIN.\n");
    const QStringList words = {QStringLiteral("\u00C9T\u00C9"), QStringLiteral("CAF\u00C9"), QStringLiteral("ZEBRA"),
                               QStringLiteral("INN"), QStringLiteral("AGAIN")};
    QString longText = header;
    // Repeating the line past 2.6 million units brings the same marks into later chunks, where an
    // error in the count would add up over thousands of lines.
    while (longText.size() < (5 << 20) / 2)
        longText += line;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"short.txt", (header + line + line).toUtf8()},
        {"long.txt", longText.toUtf8()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QStringLiteral("b/%1").arg(QLatin1String(c.name)), c.bytes);
        const QString indexName = dir.file(QStringLiteral("%1.idx").arg(QLatin1String(c.name)));
        ASSERT_NO_FATAL_FAILURE(MakeIndex(path, indexName));
        TIndexHandler index(nullptr, nullptr, indexName, imReadOnly, wordlist_settings_rec{});
        ASSERT_TRUE(index.LoadedTheFiles());
        EXPECT_TRUE(IndexPlacesOf(index, QStringLiteral("PREFACE")).empty()) << "the header is cut";
        for (const QString &word : words) {
            SCOPED_TRACE(word.toStdString());
            // The search covers the whole file, header included. That is right only because none
            // of these words occurs in the header.
            const std::vector<int64_t> expected = PlacesOfBytes(c.bytes, word.toUtf8());
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(IndexPlacesOf(index, word), expected);
        }
    }
    SetTokvaultValue(-1, QStringLiteral("EndOfTextHeader"), QString());
}
