// A concordance of real texts with every list computed from its lines and
// its collocates scored, saved and read back whole.
#include "concordance_fixture.h"

#include "corpus/make_concordance.h"
#include "corpus/make_wordlist.h"
#include "corpus/wordlist_document.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"
#include "outside/notifier.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <memory>

using testsupport::ScratchDir;

namespace {

// Each test calls ComputeSaveAndReadBack itself: doc then holds what was computed and back what a
// second holder read from the saved file, and the tests compare the two. Both pointers stay null
// until that call.
class ComputedDocumentFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings are reached through free functions and outlive the fixture. They are reset
        // here as well as in TearDown, so that a test neither inherits another's settings nor
        // leaves its own behind.
        SetAllDefaults();
        ProcessRunContext().panic_mode = 0;
        // Tool 0 is current while the wordlist is made, and tool 1 from the end of SetUp, so the
        // concordance work in the tests runs under tool 1.
        SetCurrentTool(0);
        TMVFileDetails set(false, nullptr, 0);
        // An ASSERT that fails in SetUp keeps the test body from running, so no test scores
        // against a list that was not made.
        ASSERT_TRUE(set.ToolAddAFile(dir.write(QStringLiteral("ref/ref.txt"),
                                               "the cat sat on the mat and the big cat ran to the dog\n")));
        T_WholeWordlistHolder maker(nullptr, nullptr, nullptr, ListTypeOf(TListKind::WordList), false, false, nullptr,
                                    nullptr);
        int32_t converted = 0;
        ASSERT_TRUE(maker.MakeWordlist(set, bmOneList, ListTypeOf(TListKind::WordList), converted));
        reference = dir.file(QStringLiteral("ref.lst"));
        // The list goes to disk because the association step is given a file path, not a list in
        // memory.
        ASSERT_TRUE(maker.SaveToFile(reference, 0, 0));
        SetCurrentTool(1);
    }
    void TearDown() override { SetAllDefaults(); }

    // A concordance of two search words in two texts with every list
    // computed from it and its collocates scored against the reference
    // list, saved, and read back whole into back.
    void ComputeSaveAndReadBack()
    {
        TConcSettingsRec32 s;
        // The stored record is read, changed and put back, so fields not named below keep the
        // values they had.
        GetConcSaveRec(s);
        s.CharactersToSaveOnDisk = 100;
        s.CollocateHorizons = {5, 5};
        s.cluster_window = {3, 3};
        s.cluster_words = {1, 3};
        // The texts are only a few words long. With a minimum above 1, clusters and patterns seen
        // once would drop out and leave little to compare.
        s.min_cluster_freq = 1;
        s.pattern_min_frequency = 1;
        s.association_measure = mip_MI3;
        SetConcSaveRec(s);
        SetTokvaultValue(-1, QStringLiteral("TimeLinePlotBase"), 1);

        doc = std::make_unique<T_WholeConcordHolder>();
        TMVFileDetails texts(false, nullptr, 0);
        ASSERT_TRUE(texts.ToolAddAFile(dir.write(QStringLiteral("one.txt"),
                                                 "the cat sat on the mat. the dog sat on the cat and the cat ran\n")));
        ASSERT_TRUE(texts.ToolAddAFile(dir.write(QStringLiteral("two.txt"), "a dog and the big cat met the dog\n")));
        const textsett_rec32 &ts = doc->TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(QStringLiteral("cat"));
        words.AddASearchWord(QStringLiteral("dog"));
        int32_t converted = 0;
        ASSERT_TRUE(MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                    ListTypeOf(TListKind::Concordance), 0, false));
        // The words cat and dog occur seven times: four in one.txt (cat three times, dog once) and
        // three in two.txt. More than 4 therefore needs hits from both texts.
        ASSERT_GT(doc->ConcordanceList().Count(), 4);

        // Collocates come first because the association step scores the ones already computed.
        // Saving waits until the last list is ready, as the file is to hold all six results.
        ASSERT_TRUE(doc->ComputeCollocates());
        ASSERT_TRUE(doc->ComputeCollocateAssociation(reference, CollocTotalColumn, false, true, nullptr));
        ASSERT_TRUE(doc->ComputeClusters(false));
        ASSERT_TRUE(doc->ComputePatterns());
        ASSERT_TRUE(doc->ComputePlot(false));
        ASSERT_TRUE(doc->ComputeTimeline());
        const QString saved = dir.file(QStringLiteral("computed.cnc"));
        ASSERT_TRUE(doc->SaveToFile(saved, 0, 0));

        // A fresh holder has none of doc's results, so what the tests find in back was read from
        // the file.
        back = std::make_unique<T_WholeConcordHolder>();
        ASSERT_TRUE(back->ReadWholeFromFile(saved, 1));
    }

    ScratchDir dir;
    QString reference;
    // The member scoped is built from notices and so must follow it. Members are destroyed in
    // reverse order: the two documents go first, then scoped, then notices, and the scratch folder
    // last.
    TRecordingNotifier notices;
    TScopedNotifier scoped{notices};
    std::unique_ptr<T_WholeConcordHolder> doc;
    std::unique_ptr<T_WholeConcordHolder> back;
};

// The reader rebuilds the overall row from the rows it read (their word
// counts summed), so only its hits and points are compared.
void ExpectSamePlot(const TVersion21PlotEntryRec &x, const TVersion21PlotEntryRec &y, const char *what)
{
    EXPECT_EQ(y.hits, x.hits) << what;
    EXPECT_EQ(y.IsOverallEntry, x.IsOverallEntry) << what;
    if (!x.IsOverallEntry) {
        EXPECT_EQ(y.plot_filename, x.plot_filename) << what;
        EXPECT_EQ(y.plot_sw_string, x.plot_sw_string) << what;
        EXPECT_EQ(y.plot_file_number, x.plot_file_number) << what;
        EXPECT_EQ(y.plot_search_word_number, x.plot_search_word_number) << what;
        EXPECT_EQ(y.words_in_file, x.words_in_file) << what;
        EXPECT_EQ(y.divisions, x.divisions) << what;
        EXPECT_FLOAT_EQ(y.dispersion_value, x.dispersion_value) << what;
    }
    // Both lists are dereferenced from here on, so a null pointer ends the helper. A failed ASSERT
    // returns from this function alone; the caller goes on to its next row.
    ASSERT_TRUE(x.general_PlotEntryList && y.general_PlotEntryList) << what;
    ASSERT_EQ(y.general_PlotEntryList->Count(), x.general_PlotEntryList->Count()) << what;
    for (int k = 0; k < x.general_PlotEntryList->Count(); ++k)
        EXPECT_EQ(y.general_PlotEntryList->GetPlotData(k).position, x.general_PlotEntryList->GetPlotData(k).position)
            << what << " point " << k;
}

// As in ExpectSamePlot, x is the computed row and y the one read back. The overall timeline gets
// the same checks as the other rows, word count included.
void ExpectSameTimeline(const TTimeLineDataRec &x, const TTimeLineDataRec &y, const char *what)
{
    EXPECT_EQ(y.sw_string, x.sw_string) << what;
    EXPECT_EQ(y.plot_base, x.plot_base) << what;
    EXPECT_EQ(y.period_range, x.period_range) << what;
    EXPECT_EQ(y.period_count, x.period_count) << what;
    EXPECT_EQ(y.word_count, x.word_count) << what;
    EXPECT_EQ(y.hit_count, x.hit_count) << what;
    EXPECT_FLOAT_EQ(y.hits_per_1000, x.hits_per_1000) << what;
    // The loop indexes both lists with k, so a difference in size must end the helper first.
    ASSERT_EQ(y.periods.value.size(), x.periods.value.size()) << what;
    for (qsizetype k = 0; k < x.periods.value.size(); ++k) {
        EXPECT_EQ(y.periods.value[k].hits, x.periods.value[k].hits) << what << " period " << k;
        EXPECT_EQ(y.periods.value[k].words, x.periods.value[k].words) << what << " period " << k;
    }
}

}  // namespace

TEST_F(ComputedDocumentFile, EveryComputedListIsFlaggedOnceReadBack)
{
    // An ASSERT inside ComputeSaveAndReadBack returns from that method alone. Without this wrapper
    // the test would go on and dereference back while it may still be null.
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    EXPECT_TRUE(back->ClustersComputed());
    EXPECT_TRUE(back->CollocatesComputed());
    EXPECT_TRUE(back->CollocateAssociationsComputed());
    EXPECT_TRUE(back->PatternsComputed());
    EXPECT_TRUE(back->PlotComputed());
    EXPECT_TRUE(back->TimeLineComputed());
    // The flags are also looked up in the byte form of the settings, so a field that moved to
    // another offset fails here even if the calls above still agree.
    const QByteArray settings = back->fSettings.ToBytes();
    for (int offset : {1723, 1724, 1725, 1726, 1729, 1779})
        EXPECT_EQ(settings[offset], 1) << "settings byte " << offset;
}

TEST_F(ComputedDocumentFile, CollocatesComeBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    // Rows are matched by index, so the order read back counts as well as the contents.
    ASSERT_EQ(back->CollocateList().Count(), doc->CollocateList().Count());
    for (int32_t i = 0; i < doc->CollocateList().Count(); ++i) {
        const TCollocateEntryRec32 x = doc->CollocateList().CollocateData(i);
        const TCollocateEntryRec32 y = back->CollocateList().CollocateData(i);
        EXPECT_EQ(y.word, x.word) << i;
        EXPECT_EQ(y.relation, x.relation) << i;
        EXPECT_EQ(y.position_freqs.value, x.position_freqs.value) << i;
    }
}

TEST_F(ComputedDocumentFile, ClustersComeBackEqualWithTheirRelatedLines)
{
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    ASSERT_EQ(back->ClusterList().Count(), doc->ClusterList().Count());
    // Related lines would also compare equal if they were empty on both sides throughout. At least
    // one cluster in doc must have some, or the comparison would prove nothing.
    bool someRelated = false;
    for (int32_t i = 0; i < doc->ClusterList().Count(); ++i) {
        const TClusterEntryRec x = doc->ClusterList().ClusterData(i);
        const TClusterEntryRec y = back->ClusterList().ClusterData(i);
        EXPECT_EQ(y.line, x.line) << i;
        EXPECT_EQ(y.frequency, x.frequency) << i;
        EXPECT_EQ(y.cluster_length, x.cluster_length) << i;
        EXPECT_EQ(y.related_line, x.related_line) << i;
        someRelated = someRelated || !x.related_line.isEmpty();
    }
    EXPECT_TRUE(someRelated);
}

TEST_F(ComputedDocumentFile, PatternsComeBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    ASSERT_EQ(back->PatternsList().Count(), doc->PatternsList().Count());
    for (int32_t i = 0; i < doc->PatternsList().Count(); ++i) {
        const TPatternEntryRec x = doc->PatternsList().PatternData(i);
        const TPatternEntryRec y = back->PatternsList().PatternData(i);
        EXPECT_EQ(y.freqs, x.freqs) << i;
        for (int k = 0; k < PatternPositions; ++k)
            EXPECT_EQ(y.ws[k], x.ws[k]) << i << " " << k;
    }
}

TEST_F(ComputedDocumentFile, PlotRowsComeBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    ASSERT_EQ(back->ConcPlotList().Count(), doc->ConcPlotList().Count());
    for (int32_t i = 0; i < doc->ConcPlotList().Count(); ++i)
        ExpectSamePlot(dynamic_cast<TConcordancePlotEntry *>(doc->ConcPlotList().GetEntry(i))->data,
                       dynamic_cast<TConcordancePlotEntry *>(back->ConcPlotList().GetEntry(i))->data, "plot row");
    ExpectSamePlot(doc->ConcPlotList().OverallPlotEntry->data, back->ConcPlotList().OverallPlotEntry->data,
                   "overall plot");
}

TEST_F(ComputedDocumentFile, TimelineRowsComeBackEqual)
{
    ASSERT_NO_FATAL_FAILURE(ComputeSaveAndReadBack());
    // The count is fixed at 2 rather than taken from doc, so two empty lists cannot pass as equal.
    ASSERT_EQ(back->TimeLineList().Count(), 2);
    for (int32_t i = 0; i < doc->TimeLineList().Count(); ++i)
        ExpectSameTimeline(dynamic_cast<TTimeLineEntry *>(doc->TimeLineList().GetEntry(i))->data,
                           dynamic_cast<TTimeLineEntry *>(back->TimeLineList().GetEntry(i))->data, "timeline row");
    ExpectSameTimeline(doc->TimeLineList().OverallTimeLineEntry->data,
                       back->TimeLineList().OverallTimeLineEntry->data, "overall timeline");
}
