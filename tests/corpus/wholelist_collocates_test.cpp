// The collocates of every word of a word list, each saved to a file of its
// own: the file's form, which rows and words get into the files, and the
// run's bad cases.
#include "core/chosenfilesbaseU_new.h"
#include "core/headingsU.h"
#include "core/mvelin_minimal_progress.h"
#include "core/mv_stats_list.h"
#include "corpus/concordance_collocates.h"
#include "corpus/make_wordlist.h"
#include "corpus/wholelist_collocates.h"
#include "corpus/wordlist_document.h"
#include "outside/logging_utilities.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/relationship_thresholds.h"
#include "outside/summary_value_texts.h"
#include "outside/tokvault.h"
#include "outside/tokvault_file.h"
#include "outside/tokvault_records.h"
#include "crash_table.h"
#include "file_tree_check.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::ScratchDir;

namespace {

// THE and CAT three times side by side; DOG three times, never within five
// words of another DOG; every letter once.
const char *const TextA = "the cat a b c d e f dog g h i j k l the cat m\n";
const char *const TextB = "n o p q r dog s t u v w x the cat y z dog\n";

class WholeListCollocates : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
        // No progress window: the reports would each go to the settings
        // store's file.
        hiddenBefore = ProgressReporter->Hidden;
        ProgressReporter->Hidden = true;
        TConcSettingsRec32 s;
        GetConcSaveRec(s);
        s.CollocateHorizons = {5, 5};
        s.CharactersToSaveOnDisk = 100;
        s.avoid_hits_within = -1;
        s.pattern_min_frequency = 1;
        s.association_measure = mip_specific_MI;
        SetConcSaveRec(s);
        SetCriteria([](TCollocateScriptSettingsRec &) {});

        SetCurrentTool(0);
        TMVFileDetails set(false, nullptr, 0);
        ASSERT_TRUE(set.ToolAddAFile(dir.write(QStringLiteral("texts/a.txt"), TextA)));
        ASSERT_TRUE(set.ToolAddAFile(dir.write(QStringLiteral("texts/b.txt"), TextB)));
        list = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, ListTypeOf(TListKind::WordList),
                                                       false, false, nullptr, nullptr);
        int32_t converted = 0;
        ASSERT_TRUE(list->MakeWordlist(set, bmOneList, ListTypeOf(TListKind::WordList), converted));
        SetCurrentTool(1);
        doc = std::make_unique<T_WholeConcordHolder>();
        doc->SetProgressShowProc([this](int32_t n, int32_t outOf, const QString &message) {
            progress << QStringLiteral("%1/%2 %3").arg(n).arg(outOf).arg(message);
        });
        folder = dir.file(QStringLiteral("out"));
    }
    void TearDown() override
    {
        ProgressReporter->Hidden = hiddenBefore;
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
        AYieldProcessProc = nullptr;
        SetYieldClock(nullptr);
    }
    // The store's defaults with change applied: words of frequency 3 and
    // more (THE, CAT, DOG) and their collocates of total 2 and more.
    void SetCriteria(const std::function<void(TCollocateScriptSettingsRec &)> &change)
    {
        TCollocateScriptSettingsRec criteria;
        Tokvault().setValue(QStringLiteral("CollocateScriptSettings"), QVariant());
        GetCollocateScriptSettings(criteria);
        criteria.min_frequency = 3;
        criteria.min_collocate_frequency = 2;
        change(criteria);
        Tokvault().setValue(QStringLiteral("CollocateScriptSettings"), criteria.ToBytes());
    }
    int32_t Run() { return doc->ComputeAndSaveCollocatesForWholeWordList(folder, list->Words(), list->StatsList()); }
    QStringList Files() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    int32_t FrequencyOf(const QString &word)
    {
        const int32_t row = list->Words().Find_WordStr(word, true);
        return row >= 0 ? list->Words().WordlistEntry(row)->data.f : -1;
    }
    // The lines of a word's file, after checking its byte-order mark and
    // that every line ends with CR LF.
    QStringList LinesOf(const QString &name)
    {
        const QByteArray bytes = ScratchDir::read(QDir(folder).filePath(name));
        EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << name.toStdString();
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }

    bool hiddenBefore = false;
    ScratchDir dir;
    QString folder;
    std::unique_ptr<T_WholeWordlistHolder> list;
    std::unique_ptr<T_WholeConcordHolder> doc;
    QStringList progress;
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
};

}  // namespace

TEST_F(WholeListCollocates, EachWordWithACollocateGetsAFileOfItsScoredCollocates)
{
    EXPECT_EQ(Run(), 2);
    // DOG's only collocate of total 2 or more is DOG itself.
    EXPECT_EQ(Files(), (QStringList{"CAT.txt", "THE.txt"}));
    EXPECT_EQ(progress.size(), 2);
    EXPECT_TRUE(progress.value(0).startsWith(QStringLiteral("1/%1 ").arg(list->Words().Count())));
    EXPECT_TRUE(progress.value(1).endsWith(QStringLiteral("THE saved")));

    const QStringList lines = LinesOf(QStringLiteral("THE.txt"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], MutualInfoChoices(mip_specific_MI));
    const QStringList heading = lines[1].split(QLatin1Char('\t'));
    ASSERT_GE(heading.size(), 7);
    for (int m = 0; m < MutualInfoProcCount; ++m)
        EXPECT_EQ(heading[heading.size() - 6 + m], MutualInfoChoices(uint8_t(m)));
    // Columns 2 and 3 (search word, association) are left out.
    TCollocateList &probe = doc->CollocateList();
    probe.SetGridHeadings(MakeGridHeaderListForListType(ListTypeOf(TListKind::Collocates), 0, false));
    EXPECT_FALSE(heading.contains(probe.GridHeadings().GetHeadingRec(CollocSearchWordColumn).Caption));
    EXPECT_FALSE(heading.contains(probe.GridHeadings().GetHeadingRec(CollocRelationColumn).Caption));
    EXPECT_EQ(heading[0], probe.GridHeadings().GetHeadingRec(CollocWordColumn).Caption);

    // Every data row: the word, its cells and six scores of three decimals,
    // each the measure of (joint = total, THE's, the word's frequency, the
    // running words, the horizons).
    const int totalField = heading.indexOf(probe.GridHeadings().GetHeadingRec(CollocTotalColumn).Caption);
    ASSERT_GT(totalField, 0);
    const int32_t tokens = list->StatsList().Overall_stats.running_words;
    ASSERT_EQ(tokens, 35);
    QStringList words;
    double previous = 1e30;
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), heading.size()) << lines[i].toStdString();
        words << f[0];
        const int32_t joint = f[totalField].toInt();
        EXPECT_GE(joint, 2);
        for (int m = 0; m < MutualInfoProcCount; ++m) {
            const double want =
                RelationshipComputation(uint8_t(m), joint, FrequencyOf("THE"), FrequencyOf(f[0]), tokens, {5, 5});
            EXPECT_EQ(f[f.size() - 6 + m], QString::number(want, 'f', 3)) << f[0].toStdString() << " " << m;
        }
        // The rows run from the strongest association of the chosen measure.
        const double association = f[f.size() - 6 + mip_specific_MI].toDouble();
        EXPECT_LE(association, previous) << f[0].toStdString();
        previous = association;
    }
    words.sort();
    EXPECT_EQ(words, (QStringList{"CAT", "THE"}));
}

TEST_F(WholeListCollocates, CollocatesOutsideTheFrequencyBoundsOrThresholdsAreLeftOut)
{
    struct Case {
        const char *what;
        int32_t minCollocateFrequency;
        int32_t maxCollocateFrequency;
        float minDice;
        int files;
        QStringList wordsOfThe;  // the collocates in THE.txt
    };
    const Case cases[] = {
        // DOG's neighbours, letters, are kept too.
        {"every total", 1, 1000, -1, 3, {"CAT", "THE", "DOG", "A", "B", "C", "D", "H", "I", "J", "K", "L", "M", "T",
                                          "U", "V", "W", "X", "Y", "Z"}},
        // CAT and THE occur three times: above the bound, though scored.
        {"bounded above", 1, 2, -1, 3, {"DOG", "A", "B", "C", "D", "H", "I", "J", "K", "L", "M", "T", "U", "V", "W",
                                         "X", "Y", "Z"}},
        // No Dice score reaches 2, in every-score mode.
        {"a threshold", 2, 1000, 2.0f, 0, {}},
    };
    for (const Case &c : cases) {
        SetCriteria([&](TCollocateScriptSettingsRec &criteria) {
            criteria.min_collocate_frequency = c.minCollocateFrequency;
            criteria.max_collocate_frequency = c.maxCollocateFrequency;
        });
        TConcgramMutualChecks checks = DefaultConcgramMutualChecks();
        checks.min_scores[mip_dice] = c.minDice;
        SetConcgramMutualChecks(checks);
        QDir(folder).removeRecursively();
        const int32_t saved = Run();
        EXPECT_EQ(saved, c.files) << c.what;
        EXPECT_EQ(Files().size(), c.files) << c.what;
        QStringList words;
        if (c.files > 0) {
            const QStringList lines = LinesOf(QStringLiteral("THE.txt"));
            for (int i = 2; i < lines.size(); ++i)
                words << lines[i].section(QLatin1Char('\t'), 0, 0);
        }
        words.sort();
        QStringList expected = c.wordsOfThe;
        expected.sort();
        EXPECT_EQ(words, expected) << c.what;
    }
}

TEST_F(WholeListCollocates, EachWordOfTheListIsSoughtAsItIsSpelt)
{
    // CAT's entry renamed to a form that, read as a search pattern, would
    // find CAT (or, for "#", the number the texts then hold in its place).
    // Sought as it is spelt it is found nowhere: the run's log, which notes
    // the lines found so far before each text, shows none for it.
    struct Case {
        const char *entry;
        const char *inTexts;  // what stands for "cat" in the texts
    };
    const Case cases[] = {
        {"#", "42"}, {"C?T", "cat"}, {"C^T", "cat"}, {"C*T", "cat"}, {"?AT", "cat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        for (const auto &[name, text] : {std::pair{"a.txt", TextA}, std::pair{"b.txt", TextB}})
            dir.write(QStringLiteral("texts/") + QString::fromLatin1(name),
                      QByteArray(text).replace("cat", c.inTexts));
        TMVWordList &words = list->Words();
        const int32_t row = words.Find_WordStr(QStringLiteral("CAT"), true);
        ASSERT_GE(row, 0);
        TWordlistEntry *cat = words.WordlistEntry(row);
        cat->data.w = cat->NewStoredWord(QString::fromLatin1(c.entry));
        words.DoAlphabeticalAscendingSort();
        QDir(folder).removeRecursively();
        const QString log = dir.write(QStringLiteral("log.txt"), QByteArray());
        SetLogFilename(log);
        keeping_log = true;
        const int32_t saved = Run();
        keeping_log = false;
        SetLogFilename(QString());
        const QStringList files = Files();
        EXPECT_EQ(saved, files.size());
        for (const QString &file : files)
            EXPECT_EQ(file, QStringLiteral("THE.txt"));

        // The hits noted in the entry's own run, up to the next word's.
        const QString text = QString::fromUtf8(ScratchDir::read(log));
        const QString start = QStringLiteral("First search-word: \"%1\"").arg(QString::fromLatin1(c.entry));
        const qsizetype from = text.indexOf(start);
        ASSERT_GE(from, 0) << text.toStdString();
        const qsizetype to = text.indexOf(QStringLiteral("First search-word:"), from + start.size());
        const QString run = text.mid(from, to < 0 ? -1 : to - from);
        EXPECT_EQ(run.count(QStringLiteral("Hits: ")), 2) << run.toStdString();
        EXPECT_EQ(run.count(QStringLiteral("Hits: 0 of")), 2) << run.toStdString();

        // Put back for the next case.
        cat->data.w = cat->NewStoredWord(QStringLiteral("CAT"));
        words.DoAlphabeticalAscendingSort();
    }
}

TEST_F(WholeListCollocates, EachWordIsStudiedOnceWhateverTheListsOrder)
{
    const int32_t alphabetical = Run();
    const QStringList expected = Files();
    ASSERT_EQ(alphabetical, 2);
    QDir(folder).removeRecursively();
    progress.clear();

    TMVWordList &words = list->Words();
    words.SetSortSystem(0, wordlist_alphabetical);
    if (words.SortLevelAscends(0))
        words.ToggleASortAscends(0);
    words.DoASort(-1, 0, words.Count() - 1, false);
    ASSERT_EQ(words.WordlistEntry(0)->ThisListsMainWordAsWideString(true), QStringLiteral("Z"));
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(Files(), expected);
    EXPECT_EQ(progress.size(), 2);
}

TEST_F(WholeListCollocates, NothingIsSavedWithoutAWordInTheCriteriaAFolderOrTexts)
{
    SetCriteria([](TCollocateScriptSettingsRec &criteria) { criteria.min_frequency = 4; });
    ASSERT_EQ(FrequencyOf(QStringLiteral("THE")), 3);
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Files().isEmpty());

    SetCriteria([](TCollocateScriptSettingsRec &) {});
    folder = dir.write(QStringLiteral("plain-file"), "x") + QStringLiteral("/sub");
    EXPECT_EQ(Run(), 0);

    folder = dir.file(QStringLiteral("out2"));
    TMVStatsList noTexts(&EntryClassOf<TStatsEntry>, 0);
    EXPECT_EQ(doc->ComputeAndSaveCollocatesForWholeWordList(folder, list->Words(), noTexts), 0);
    EXPECT_TRUE(Files().isEmpty());

    // Too few or too many collocates for a word.
    folder = dir.file(QStringLiteral("out3"));
    SetCriteria([](TCollocateScriptSettingsRec &criteria) { criteria.min_collocates = 1000; });
    EXPECT_EQ(Run(), 0);
    SetCriteria([](TCollocateScriptSettingsRec &criteria) { criteria.max_collocates = 1; });
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Files().isEmpty());
}

namespace {

// A stop requested at a chosen call of the yield routine.
int yieldCalls = 0;
int stopAtCall = -1;
qint64 fakeNow = 0;
qint64 FakeClock() { return fakeNow += 100; }
void StoppingPump()
{
    if (++yieldCalls == stopAtCall)
        ProcessRunContext().panic_mode = 2;
}

}  // namespace

TEST_F(WholeListCollocates, AStopDuringAWordsConcordanceSavesNothingForItAndEndsTheRun)
{
    SetYieldClock(&FakeClock);
    AYieldProcessProc = &StoppingPump;
    // Count the calls of a whole run, and those up to the first file.
    yieldCalls = 0;
    stopAtCall = -1;
    int callsAtFirstFile = -1;
    doc->SetProgressShowProc([&](int32_t, int32_t, const QString &) {
        if (callsAtFirstFile < 0)
            callsAtFirstFile = yieldCalls;
    });
    ASSERT_EQ(Run(), 2);
    ASSERT_GT(callsAtFirstFile, 0);
    const int callsOfRun = yieldCalls;
    QDir(folder).removeRecursively();

    // A stop at calls spread over the rest of the run, during DOG's and
    // THE's concordances and scoring: the second file (THE, the last word
    // with one) never appears.
    const int rest = callsOfRun - callsAtFirstFile;
    ASSERT_GT(rest, 8);
    for (int eighth : {1, 3, 5, 7}) {
        const int call = callsAtFirstFile + rest * eighth / 8;
        yieldCalls = 0;
        stopAtCall = call;
        ProcessRunContext().panic_mode = 0;
        EXPECT_EQ(Run(), 1) << call;
        EXPECT_EQ(Files(), QStringList{"CAT.txt"}) << call;
        QDir(folder).removeRecursively();
    }
}

// The run writes into a folder of the user's choosing over the hostile
// tree: a word whose file name is taken (by the user's own file, or by a
// link) gets a name of its own; nothing else changes.
TEST_F(WholeListCollocates, WordFilesNeverReplaceWhatIsInTheFolder)
{
    struct Row {
        const char *what;
        QByteArray folder;  // in the tree
        QList<std::pair<QByteArray, QByteArray>> taken;  // files put there first, and links (target after "->")
        testsupport::TreeAllowance allowed;
    };
    const Row rows[] = {
        {"a new folder", "new words", {}, {{"new words", "new words/CAT.txt", "new words/THE.txt"}, {}, {}}},
        {"the user's file and a link have the words' names",
         "copy",
         {{"copy/CAT.txt", "the user's own CAT"}, {"copy/THE.txt", "->../utf8.txt"}},
         {{"copy/CAT(1).txt", "copy/THE(1).txt"}, {}, {}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir scratch;
        testsupport::HostileTree tree(scratch);
        for (const auto &[name, contents] : row.taken) {
            if (contents.startsWith("->"))
                ASSERT_EQ(::symlink(contents.mid(2).constData(), tree.rawPath(name).constData()), 0);
            else
                tree.put(name, contents);
        }
        folder = DecodedFileName(tree.rawPath(row.folder));
        int32_t saved = 0;
        tree.expectOnlyTouches([&] { saved = Run(); }, row.allowed);
        EXPECT_EQ(saved, 2);
        EXPECT_EQ(tree.read("utf8.txt"), testsupport::HostileTree::Utf8Text());
    }
}

// The word files ended at each step and run out of disk at each step: each
// is there whole or not at all, a run after an ended one saves its words
// again under names of their own, and a word whose file the disk cannot
// hold is named to the user.
TEST_F(WholeListCollocates, EachWordFileEndsWholeOrNotAtAll)
{
    testsupport::ExpectSaveSurvivesEndsAndFullDisks(
        {"the collocate files of a whole list",
         [](const QString &at) {
             QDir().mkpath(at + QStringLiteral("/out"));
             QFile mine(at + QStringLiteral("/out/notes.txt"));
             ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
             mine.write("the user's own notes\n");
         },
         [this](const QString &at, QString &message) {
             notices.notices.clear();
             folder = at + QStringLiteral("/out");
             const int32_t saved = Run();
             for (const TNotice &notice : notices.notices)
                 message += notice.text + QLatin1Char('\n');
             return saved == 2;
         },
         {"out/CAT.txt", "out/THE.txt"}, nullptr, false, true});
}
