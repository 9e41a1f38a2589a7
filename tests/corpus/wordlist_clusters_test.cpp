// The word-list document's cluster word lists: the clusters of small
// fixture indexes entered per text or in one list, numbers left out, the
// phrase frames with their clusters joined, and the lists saved in the
// batch folder (and zipped).
#include "corpus/wordlist_clusters.h"

#include "core/batch_procedures.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "corpus/multi_word_units.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using testsupport::ScratchDir;

namespace {


// An index of texts given as words separated by spaces (any characters but
// the space), saved and opened read-only.
std::unique_ptr<TIndexHandler> WordIndex(const ScratchDir &dir, const QStringList &texts)
{
    // The folder-based name is shared by both handlers: the first writes the index under it, the
    // second opens it read-only.
    const QString name = dir.file("clusters");
    {
        // The writing handler lives in its own block, so it is destroyed before the same name is
        // opened again below.
        TIndexHandler made(nullptr, nullptr, name, imMakeNew, wordlist_settings_rec{});
        made.SetShuffleSeed(1);
        EXPECT_TRUE(made.LoadedTheFiles());
        // The running count carries on across the texts, while position starts again at 0 in each.
        // With "a b c" and "d e f", the second text starts at running 3 and its first word is
        // entered as number 4 at position 0.
        int32_t running = 0;
        int32_t types = 0;
        for (int t = 0; t < texts.size(); ++t) {
            made.SetRunningWordsAtFileStart(running);
            int64_t position = 0;
            for (const QString &w : texts[t].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                ++running;
                EXPECT_TRUE(made.HandleAWord(types, w, QStringView(), int32_t(w.size()), 0, t + 1, position, running,
                                             0, 0));
                // The extra 1 stands for the space that split() took out, so the words of "a b c"
                // get positions 0, 2 and 4.
                position += w.size() + 1;
            }
            // Each text is closed after its last word and before the next text's first one, which
            // keeps clusters from running over a text boundary: "c d" is not expected from "a b c"
            // and "d e f".
            EXPECT_TRUE(made.MakeLastEntryEOT());
            one_text_stats_rec stats;
            // These made-up names come back later: the row for /texts/text1.txt gives the saved
            // list text1_clusters.lst. No such text file has to exist.
            stats.file_name = QStringLiteral("/texts/text%1.txt").arg(t + 1);
            made.Stats()->AddStats(stats);
        }
        wordlist_settings_rec settings;
        settings.running_words = running;
        EXPECT_TRUE(made.ProcessAfterWordHandling(int32_t(texts.size()), settings, {}));
    }
    auto h = std::make_unique<TIndexHandler>(nullptr, nullptr, name, imReadOnly, wordlist_settings_rec{});
    h->SetShuffleSeed(1);
    EXPECT_TRUE(h->LoadedTheFiles());
    return h;
}

// The tests fill this by position, so the order of the fields matters: {2, 2, true} means two-word
// clusters per text, with omitNumbers left at false.
struct ClusterRun {
    int32_t minLength = 2;
    int32_t maxLength = 2;
    bool perText = false;
    bool omitNumbers = false;
};

class ClusterLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings, the current tool and the batch procedures are state outside the fixture,
        // so each test puts them back to a known start. The batch procedures are reset in TearDown
        // too, so a batch folder or Zip_Too set by one test does not reach the next.
        SetAllDefaults();
        SetCurrentTool(WordlistTool);
        ResetBatchProcedures();
        doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    }
    void TearDown() override { ResetBatchProcedures(); }

    // Indexes the texts, gives the document the handler and its statistics
    // rows, and runs the cluster pass into the temporary lists.
    void Run(const QStringList &texts, const ClusterRun &how, bool withStats = true)
    {
        // The document receives the handler first. From here on the helper reaches it only through
        // the document, so that the settings below land on the very index that ComputeClusters()
        // works on.
        doc->SetIndexHandler(WordIndex(dir, texts));
        TIndexHandler &h = *doc->IndexHandler();
        // One row is added per text, in text order. Without the rows the document has no file
        // names to call its saved lists by, which is the case tried by passing withStats as false.
        if (withStats)
            for (int32_t i = 0; i < h.Stats()->Count(); ++i)
                doc->StatsList().AddStats(h.Stats()->StatsEntry(i)->DataFormatted());
        TWordClusterSettingsRec &s = h.IndexSettings.cluster_settings;
        s.min_cluster_length = how.minLength;
        s.max_cluster_length = how.maxLength;
        // The lowest thresholds let a cluster that occurs once through. Most of the clusters
        // expected in these tests have a frequency of 1.
        s.min_frequency = 1;
        s.max_working_percent = 100;
        s.break_mode = 0;
        h.IndexSettings.min_type_frequency = 1;
        h.IndexSettings.process_all = 1;
        h.IndexSettings.clusters_per_text = how.perText ? 1 : 0;
        h.IndexSettings.mutual_info.omit_numbers = how.omitNumbers ? 1 : 0;
        // The handler hands its results to the document through these two callbacks, so both must
        // be set before ComputeClusters(). They capture the fixture and look up doc when called.
        h.fOnClusterAddToWordlist = [this](TIndexHandler *sender, const TIndexTypeRec &base, float percent,
                                           const TNeighbourRec &info, int32_t number, int32_t out_of,
                                           int32_t file_number, int32_t n_files) {
            doc->ClusterAddToWordlist(sender, base, percent, info, number, out_of, file_number, n_files);
        };
        h.fOnClustersDoneFindPhrases = [this](TIndexHandler *sender) { doc->ClustersDoneFindPhrases(sender); };
        // The lists must be there before the computation starts to fill them, and the per-text
        // setting must be made before that: the tests expect one list per text when it is on and a
        // single list otherwise.
        doc->SetupTempWordlists();
        // ASSERT_TRUE leaves the enclosing function with a plain return, so Run() has to stay
        // void.
        ASSERT_TRUE(h.ComputeClusters());
    }

    // "word=f" of every entry of a list, sorted.
    static QStringList Entries(TMVWordList &list)
    {
        QStringList out;
        for (int32_t i = 0; i < list.Count(); ++i)
            out << list.WordlistEntry(i)->data.w.ToWideString(1252) + QLatin1Char('=')
                       + QString::number(list.WordlistEntry(i)->data.f);
        // Sorting makes the result independent of the list's own order. Expected values must
        // therefore be written in sorted order as well.
        out.sort();
        return out;
    }

    // Members are destroyed in reverse order, so the document and the index it holds go before the
    // scratch folder they use.
    ScratchDir dir;
    std::unique_ptr<T_WholeWordlistHolder> doc;
};

}  // namespace

TEST_F(ClusterLists, PerTextEachTreeFillsItsOwnList)
{
    Run({"a b c", "d e f", "g h i"}, {2, 2, true});
    // An ASSERT, since the lines below index into the vector.
    ASSERT_EQ(doc->temp_cluster_wordlists.size(), 3u);
    EXPECT_EQ(Entries(*doc->temp_cluster_wordlists[0]), (QStringList{"a b=1", "b c=1"}));
    EXPECT_EQ(Entries(*doc->temp_cluster_wordlists[1]), (QStringList{"d e=1", "e f=1"}));
    EXPECT_EQ(Entries(*doc->temp_cluster_wordlists[2]), (QStringList{"g h=1", "h i=1"}));
    EXPECT_TRUE(doc->temp_cluster_wordlists[1]->OperatingInUnicode()
                == (doc->IndexHandler()->IndexSettings.index_is_unicode != 0));
}

TEST_F(ClusterLists, OneTreePutsEveryClusterInTheFirstList)
{
    // "a b" occurs in the first and second texts and is counted together as 2; the other clusters
    // occur once each.
    Run({"a b c", "a b d", "g h i"}, {2, 2, false});
    ASSERT_EQ(doc->temp_cluster_wordlists.size(), 1u);
    EXPECT_EQ(Entries(*doc->temp_cluster_wordlists[0]),
              (QStringList{"a b=2", "b c=1", "b d=1", "g h=1", "h i=1"}));
}

TEST_F(ClusterLists, NumberClustersDropWhenNumbersAreLeftOut)
{
    Run({"a # b a # b"}, {2, 2, false});
    TIndexHandler &h = *doc->IndexHandler();
    TMVWordList &list = *doc->temp_cluster_wordlists[0];
    // Clusters are passed as sequences of type numbers, so the words are looked up in the index
    // first.
    const uint32_t a = h.WordNumberFromWord(u"a");
    const uint32_t number = h.WordNumberFromWord(u"#");
    const uint32_t b = h.WordNumberFromWord(u"b");
    struct Case {
        bool omit;
        TTypeRecArray sequence;
        bool entered;
    } cases[] = {
        {true, {a, number}, false},
        {true, {number, b}, false},
        {true, {a, b}, true},
        {false, {a, number}, true},
    };
    for (const Case &c : cases) {
        // The setting is changed after the run, and ClusterAddToWordlist() is then called
        // directly, so each case depends on the value at the time of the call. A number at either
        // end is enough to drop the sequence.
        h.IndexSettings.mutual_info.omit_numbers = c.omit ? 1 : 0;
        TNeighbourRec rec;
        rec.neighbours = c.sequence;
        rec.freq = 4;
        rec.neighbour_n_files = 1;
        // The run has already filled the list, so only the growth of the count tells whether this
        // call entered something.
        const int32_t before = list.Count();
        doc->ClusterAddToWordlist(&h, TIndexTypeRec{}, 0, rec, 0, 1, 0, 1);
        EXPECT_EQ(list.Count() - before, c.entered ? 1 : 0)
            << c.omit << " " << h.TypeRecArrayToString(c.sequence).s.toStdString();
    }
    // A sequence with a type the index lacks, or a tree without a list, is
    // skipped.
    TNeighbourRec unknown;
    // The text has just three different words, so 999 is no type of this index.
    unknown.neighbours = {a, 999};
    const int32_t before = list.Count();
    doc->ClusterAddToWordlist(&h, TIndexTypeRec{}, 0, unknown, 0, 1, 0, 1);
    TNeighbourRec elsewhere;
    elsewhere.neighbours = {a, b};
    // The sequence {a, b} was accepted above, so here it is the file number 5 that matters: the
    // only list is number 0.
    doc->ClusterAddToWordlist(&h, TIndexTypeRec{}, 0, elsewhere, 0, 1, 5, 6);
    EXPECT_EQ(list.Count(), before);
}

TEST_F(ClusterLists, SharedFramesJoinTheirClusters)
{
    // The three-word clusters are "a b c", "b c x", "c x a", "x a d" and "a d c". The first and
    // last differ only in the middle word, so they share the frame "a * c" with frequency 1 + 1 =
    // 2.
    Run({"a b c x a d c"}, {3, 3, false});
    TMVWordList &list = *doc->temp_cluster_wordlists[0];
    int32_t frame = -1;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.WordlistEntry(i)->data.w.ToWideString(1252) == "a * c")
            frame = i;
    ASSERT_GE(frame, 0) << Entries(list).join(" | ").toStdString();
    EXPECT_EQ(list.WordlistEntry(frame)->data.f, 2);
    EXPECT_EQ(list.WordlistEntry(frame)->data.n_files, 0);
    const TJoinlist *joined = list.GetJoinList(frame);
    ASSERT_TRUE(joined);
    QStringList forms;
    for (const TMVEntryRef &e : *joined)
        forms << e->ThisListsMainWord().ToWideString(1252);
    forms.sort();
    EXPECT_EQ(forms, (QStringList{"a b c", "a d c"}));
    // The clusters stay in the list, each joined under the frame.
    int32_t joinedElsewhere = 0;
    // Only the two joined clusters count here; the frame that holds them is not itself joined
    // elsewhere.
    for (int32_t i = 0; i < list.Count(); ++i)
        joinedElsewhere += list.JoinedElsewhere(i) ? 1 : 0;
    EXPECT_EQ(joinedElsewhere, 2);
}

TEST_F(ClusterLists, NewSetupLeavesNoOldListsOrFrames)
{
    Run({"a b c x a d c"}, {3, 3, false});
    // The second setup meets a document that the run has filled, so both the list and the
    // collected type sequences have something to lose.
    doc->SetupTempWordlists();
    ASSERT_EQ(doc->temp_cluster_wordlists.size(), 1u);
    EXPECT_EQ(doc->temp_cluster_wordlists[0]->Count(), 0);
    EXPECT_EQ(doc->fClusterTypeRecArrayList->Count(), 0);
}

TEST_F(ClusterLists, NonEmptyListsAreSavedInTheBatchFolderAndZipped)
{
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file("batch");
    batch.Zip_Too = true;
    // "g" is a single word and gives no two-word cluster. Its list exists but stays empty, so
    // three lists lead to two files.
    Run({"a b c", "d e", "g"}, {2, 2, true});
    ASSERT_EQ(doc->temp_cluster_wordlists.size(), 3u);
    ASSERT_TRUE(doc->SaveTempClusterWordlists(QString()));
    const QStringList saved = QDir(batch.BatchRootFolder).entryList({"*.lst"}, QDir::Files, QDir::Name);
    EXPECT_EQ(saved, (QStringList{"text1_clusters.lst", "text2_clusters.lst"}));
    const QStringList expected[] = {{"a b=1", "b c=1"}, {"d e=1"}};
    for (int i = 0; i < saved.size(); ++i) {
        // A fresh document reads each file, so the entries and the single statistics row can only
        // come from what was saved.
        T_WholeWordlistHolder read(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        ASSERT_TRUE(read.ReadWholeFromFile(batch.BatchRootFolder + QLatin1Char('/') + saved[i], WordlistTool));
        EXPECT_EQ(Entries(read.Words()), expected[i]) << i;
        ASSERT_EQ(read.StatsList().Count(), 1);
        EXPECT_EQ(read.StatsList().StatsEntry(0)->DataFormatted().file_name,
                  QStringLiteral("/texts/text%1.txt").arg(i + 1));
    }
    // The temporary lists stay with the document.
    EXPECT_EQ(doc->temp_cluster_wordlists[0]->Count(), 2);

    // The archive is checked with the external unzip program, which has to be on the path; if it
    // cannot start, waitForFinished() returns false and the test stops.
    QProcess unzip;
    unzip.start("unzip", {"-l", batch.BatchRootFolder + "/cluster lists.zip"});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QString listing = QString::fromLocal8Bit(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains("text1_clusters.lst")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("text2_clusters.lst")) << listing.toStdString();
}

TEST_F(ClusterLists, AZipThatCannotBeWrittenFailsTheSave)
{
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file("batch");
    batch.Zip_Too = true;
    // A folder where the archive should go: no zip can be written there.
    ASSERT_TRUE(QDir().mkpath(batch.BatchRootFolder + "/cluster lists.zip"));
    Run({"a b c", "d e"}, {2, 2, true});
    // The result covers the archive as well as the lists, so it is false even though both list
    // files are written.
    EXPECT_FALSE(doc->SaveTempClusterWordlists(QString()));
    EXPECT_EQ(QDir(batch.BatchRootFolder).entryList({"*.lst"}, QDir::Files, QDir::Name),
              (QStringList{"text1_clusters.lst", "text2_clusters.lst"}))
        << "the lists themselves are saved";
}

TEST_F(ClusterLists, ListsWithoutStatisticsGetNeutralNames)
{
    TBatchProceduresRec &batch = BatchProcedures();
    batch.BatchRootFolder = dir.file("batch");
    // With no statistics rows, the names fall back on the list's number counted from 1.
    Run({"a b c", "d e"}, {2, 2, true}, false);
    ASSERT_TRUE(doc->SaveTempClusterWordlists(QString()));
    EXPECT_EQ(QDir(batch.BatchRootFolder).entryList({"*.lst"}, QDir::Files, QDir::Name),
              (QStringList{"1_clusters.lst", "2_clusters.lst"}));
}
