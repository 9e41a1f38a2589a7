// Dispersion plots of a text's key words, made through a one-file
// concordance of the source text after its key words were computed.
#include "corpus/keyword_computation.h"
#include "corpus/keyword_plots_links.h"

#include "outside/generalruntime_const.h"
#include "outside/logging_utilities.h"
#include "outside/maths_routines.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/sysutils_format.h"
#include "outside/tokvault_records.h"
#include "tests/corpus/kw_computation_fixture.h"

#include <gtest/gtest.h>

using namespace kwcomp;
using testsupport::ScratchDir;

namespace {

// Word numbers: Zebra 0, the 1, cat 2, The 3, zebra 4, ran 5, the 6, dog 7,
// sat 8, Zebra 9, zebra 10, quagga 11, The 12, the 13, the 14.
constexpr char Text[] = "Zebra the cat. The zebra ran; the dog sat.\nZebra zebra, quagga! The the the.\n";
// Must be kept in step with Text: the numbering above runs from 0 to 14. The expected
// words_in_file and the width of the dispersion divisions both depend on it.
constexpr int32_t TextWords = 15;

// SetUp takes the same path as real use: it writes a text, makes and saves a word list from it,
// and saves a reference list set up by hand. Each test then calls ComputeKWs on those two files,
// which also makes the plots.
class KeyWordPlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAllDefaults();
        SetCurrentTool(KeywordsTool);
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_run_without_error_messages = false;
        // The limits are loose on purpose. In a text of 15 words most words occur once, so a
        // higher minimum frequency or a stricter p value would leave too few key words to plot.
        StoreKWSettings([](MV_keywords_settings_type32 &s) {
            s.max_wanted = 100;
            s.max_p_value = 0.5f;
            s.kw_min_freq = 1;
            s.keyness_procedure = kp_log_likelihood;
        });
        text = dir.write(QStringLiteral("texts/zebra.txt"), Text);
        TMVFileDetails chosen(false, nullptr, 0);
        EXPECT_TRUE(chosen.ToolAddAFile(text));
        auto made = NewWordlistDocument();
        int32_t converted = 0;
        // The word list is made with its own tool current; the key-words tool is set again before
        // any test runs.
        SetCurrentTool(WordlistTool);
        EXPECT_TRUE(made->MakeWordlist(chosen, bmOneList, 0, converted));
        SetCurrentTool(KeywordsTool);
        study = SaveAsWordList(*made, dir.file(QStringLiteral("zebra.lst")));
        // The word the fills 90 per cent of the reference but 6 of the text's 15 words, 40 per
        // cent, so its keyness is negative. Zebra and quagga are not in the reference at all,
        // which makes them positive.
        HandList ref;
        ref.running_words = 10000;
        ref.words = {{QStringLiteral("THE"), 9000}, {QStringLiteral("CAT"), 5}, {QStringLiteral("RAN"), 5},
                     {QStringLiteral("DOG"), 5}, {QStringLiteral("SAT"), 5}};
        reference = SaveHandList(dir, QStringLiteral("ref.lst"), ref);
    }
    void TearDown() override
    {
        // The missing-text test turns this flag on, and it must not stay on for later tests.
        ProcessRunContext().Global_run_without_error_messages = false;
        SetAllDefaults();
    }

    // Ignores case, because the text spells its words in several ways; null means that the word
    // has no plot.
    const TKWPlotEntry *PlotOf(const QString &w) const
    {
        for (int32_t i = 0; i < doc.KWPlots().Count(); ++i)
            if (doc.KWPlots().PlotEntry(i)->data.w.compare(w, Qt::CaseInsensitive) == 0)
                return doc.KWPlots().PlotEntry(i);
        return nullptr;
    }

    static std::vector<int32_t> Positions(const TKWPlot_entry_rec &d)
    {
        std::vector<int32_t> out;
        // A row without a position list gives an empty vector instead of a crash.
        for (int k = 0; d.plot_positions && k < d.plot_positions->Count(); ++k)
            out.push_back(d.plot_positions->GetPlotData(k).position);
        return out;
    }

    ScratchDir dir;
    TRecordingNotifier notices{nbOK};
    // Declared after notices on purpose: members are built in this order and destroyed in reverse,
    // so the notifier in use is given up before the recorder it refers to goes away.
    TScopedNotifier scope{notices};
    QString text, study, reference;
    T_WholeKeywordsHolder doc;
};

TEST_F(KeyWordPlots, EachPositiveKeyWordGetsItsHitsAndTheOverallRowTheirSum)
{
    // This call makes the plots too; plots_done is checked below without any call to ComputePlots.
    ASSERT_TRUE(doc.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
    ASSERT_EQ(WideText(doc.KWSettings().source_text_name), text);
    const std::vector<KW> kws = KeyWords(doc);
    const KW *the = FindKW(kws, QStringLiteral("THE"));
    ASSERT_NE(the, nullptr);
    EXPECT_LT(the->k, 0.0f);
    EXPECT_EQ(doc.KWSettings().plots_done, 1);

    int32_t positive = 0;
    for (const KW &k : kws)
        positive += k.k >= 0 ? 1 : 0;
    // A keyness of exactly 0 counts as positive here, so such a word is expected to have a plot as
    // well.
    EXPECT_EQ(doc.KWPlots().Count(), positive);
    EXPECT_EQ(PlotOf(QStringLiteral("THE")), nullptr) << "no plot for a negative key word";

    const TKWPlotEntry *zebra = PlotOf(QStringLiteral("ZEBRA"));
    ASSERT_NE(zebra, nullptr);
    EXPECT_EQ(zebra->data.hits, 4);
    EXPECT_FLOAT_EQ(zebra->data.keyness, FindKW(kws, QStringLiteral("ZEBRA"))->k);
    EXPECT_EQ(zebra->data.words_in_file, TextWords);
    const std::vector<int32_t> at = Positions(zebra->data);
    ASSERT_EQ(at.size(), 4u);
    // Zebra is word 0, 4, 9 and 10 in either spelling. Comparing distances from the first hit
    // keeps the test independent of the number given to the first word.
    EXPECT_EQ((std::vector<int32_t>{at[1] - at[0], at[2] - at[0], at[3] - at[0]}), (std::vector<int32_t>{4, 9, 10}));
    const TKWPlotEntry *quagga = PlotOf(QStringLiteral("QUAGGA"));
    ASSERT_NE(quagga, nullptr);
    EXPECT_EQ(Positions(quagga->data), (std::vector<int32_t>{at[0] + 11}));

    int32_t hits = 0;
    for (int32_t i = 0; i < doc.KWPlots().Count(); ++i) {
        const TKWPlot_entry_rec &d = doc.KWPlots().PlotEntry(i)->data;
        hits += d.hits;
        // No hit count is -1, so a row without positions fails the comparison instead of being
        // dereferenced.
        EXPECT_EQ(d.plot_positions ? d.plot_positions->Count() : -1, d.hits) << d.w.toStdString();
        EXPECT_EQ(d.links, 0);
    }
    const TKWPlot_entry_rec &overall = doc.KWPlots().OverallPlotEntry->data;
    EXPECT_EQ(overall.IsOverallEntry, 1);
    EXPECT_EQ(overall.w, QString(_MVOverall));
    EXPECT_EQ(overall.hits, hits);
    EXPECT_EQ(overall.words_in_file, TextWords);
    EXPECT_EQ(doc.KWPlots().words_in_file, TextWords);
    ASSERT_NE(overall.plot_positions, nullptr);
    EXPECT_EQ(overall.plot_positions->Count(), hits);
    const std::vector<int32_t> all = Positions(overall);
    // The overall row has to hold the hits of all words merged in text order, not one word's hits
    // after another's.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    EXPECT_EQ(overall.divisions, ruler.ruler_divisions);
    // The overall dispersion is over the text's words in the ruler's
    // divisions.
    std::vector<double> counts(size_t(ruler.ruler_divisions), 0);
    // Puts each hit into the first division whose upper end lies beyond it, once only because of
    // the break. With 5 divisions, for example, each would be 3 words wide: position 2 falls into
    // the first, and position 3 into the second, since 3 < 3 fails and 3 < 6 holds.
    for (int32_t p : all)
        for (int k = 0; k < ruler.ruler_divisions; ++k)
            if (double(p) < double(TextWords) / ruler.ruler_divisions * (k + 1)) {
                ++counts[size_t(k)];
                break;
            }
    EXPECT_FLOAT_EQ(overall.dispersion, float(DispersionValue(counts)));

    // The links of those plots, once and again, count alike.
    ASSERT_TRUE(doc.ComputeAllLinks());
    EXPECT_EQ(doc.KWSettings().links_done, 1);
}

TEST_F(KeyWordPlots, AStudyListOfSeveralTextsGetsNoPlots)
{
    ASSERT_TRUE(doc.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
    // Set after the computation, so plots already exist and the test can see that refusing leaves
    // them alone and shows no notice.
    doc.KWs()->Settings.several_texts = 1;
    const int32_t before = doc.KWPlots().Count();
    EXPECT_FALSE(doc.ComputePlots());
    EXPECT_EQ(doc.KWPlots().Count(), before) << "nothing is touched";
    EXPECT_TRUE(notices.notices.isEmpty());
}

TEST_F(KeyWordPlots, AMissingSourceTextIsReportedOncePerDocument)
{
    ASSERT_TRUE(doc.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
    const QString gone = dir.file(QStringLiteral("texts/gone.txt"));
    // The name is changed only after ComputeKWs, which needs the real text for its own plots.
    T_WholeKeywordsHolder::SetSettingsName(doc.KWs()->Settings.source_text_name, gone);
    const QString log = dir.file(QStringLiteral("log.txt"));
    SetLogFilename(log);
    keeping_log = true;
    EXPECT_FALSE(doc.ComputePlots());
    // The log is closed to further entries before it is read and before the second attempt.
    SetLogFilename(QString());
    EXPECT_TRUE(QString::fromUtf8(ScratchDir::read(log)).contains(QStringLiteral("Failed to find ") + gone));
    EXPECT_FALSE(doc.ComputePlots());
    // Two attempts gave one notice: FailedToFindAText remembers the first failure and keeps the
    // second quiet.
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices.first().text.contains(gone));
    EXPECT_TRUE(doc.FailedToFindAText);

    ProcessRunContext().Global_run_without_error_messages = true;
    // A new document has not failed yet, so it would report again. With messages turned off the
    // text goes to Global_FailureMessage instead, and the number of notices stays at 1.
    T_WholeKeywordsHolder quiet;
    ASSERT_TRUE(quiet.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
    T_WholeKeywordsHolder::SetSettingsName(quiet.KWs()->Settings.source_text_name, gone);
    EXPECT_FALSE(quiet.ComputePlots());
    EXPECT_EQ(ProcessRunContext().Global_FailureMessage, Format(QString(_MVCouldnTFindFileS), {gone}));
    EXPECT_EQ(notices.notices.size(), 1);
}

TEST_F(KeyWordPlots, TheUsersConcordanceChoicesComeBackOnEveryWayOut)
{
    TConcSettingsRec32 user;
    GetConcSaveRec(user);
    // Making plots runs a concordance with settings of its own. These two recognisable values
    // reveal whether the user's record was put back afterwards.
    user.skip_punctuation = 0;
    user.entries_wanted_per_sw = 77;
    SetConcSaveRec(user);
    ASSERT_TRUE(doc.ComputeKWs({study}, reference, QString(), 0, 0, 1, false));
    ASSERT_EQ(doc.KWSettings().plots_done, 1);
    auto check = [](const char *when) {
        TConcSettingsRec32 now;
        GetConcSaveRec(now);
        EXPECT_EQ(now.skip_punctuation, 0) << when;
        EXPECT_EQ(now.entries_wanted_per_sw, 77) << when;
    };
    check("after plots were made");
    // No positive key word: no search word, no plot.
    for (int32_t i = 0; i < doc.KWs()->Count(); ++i)
        doc.KWs()->KeyWordEntry(i)->data.kw_keyness = -5.0f;
    // With no word to search for the call fails, and it must also clear plots_done, empty the
    // plots and release the list it had marked busy.
    EXPECT_FALSE(doc.ComputePlots());
    EXPECT_EQ(doc.KWSettings().plots_done, 0);
    EXPECT_EQ(doc.KWPlots().Count(), 0);
    EXPECT_FALSE(doc.KWPlots().ListBusy());
    check("after no plot");
    doc.KWPlots().SetListBusy(true);
    // Here the call gives up because someone else holds the list, so it must not clear a flag that
    // it did not set.
    EXPECT_FALSE(doc.ComputePlots());
    EXPECT_TRUE(doc.KWPlots().ListBusy()) << "a busy plot list stays its owner's";
    doc.KWPlots().SetListBusy(false);
    check("after a busy list");
}

}  // namespace
