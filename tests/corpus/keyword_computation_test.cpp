// Key words of study word lists against a reference word list: a real text
// checked against an independent script, the keep rules at their edges,
// two passes, zipped study lists, batch saving with its zip and workbook,
// and bad input.
#include "corpus/keyword_computation.h"

#include "core/batch_procedures.h"
#include "outside/generalruntime_const.h"
#include "outside/maths_routines.h"
#include "outside/sysutils_format.h"
#include "outside/notifier.h"
#include "outside/shared_globals.h"
#include "outside/zip_utils.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSWriter.h"
#include "tests/corpus/kw_computation_fixture.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopedValueRollback>

#include <gtest/gtest.h>

#include <cmath>

using namespace kwcomp;
using testsupport::ScratchDir;

namespace {

// Passed as the mode when a run is not a batch. The batch tests pass 1 instead, and their key
// words are then emptied as each text is saved, so tests that look at the document after Compute
// rely on this 0.
constexpr TBatchMode NotInBatch = 0;
// The kind every Compute call asks for. It is also what ThisList must hold when a saved .kws file
// is read back.
constexpr list_type KeyWordsKind = 1;

// Gives each test the same start: default settings, loosened key-word limits, a scratch folder,
// and a recorder that takes the place of the user. A test narrows just the limit it is about, so a
// word that is dropped was dropped by that rule.
class KeyWordComputation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults go in first, since the tool, batch and key-word settings that follow are
        // changes made on top of them. In the other order they would be overwritten.
        SetAllDefaults();
        SetCurrentTool(KeywordsTool);
        ResetBatchProcedures();
        ProcessRunContext().panic_mode = 0;
        ProcessRunContext().Global_run_without_error_messages = false;
        ProcessRunContext().Global_FailureMessage.clear();
        // The limits are wide open: 500 words wanted, p up to 0.5, and a single occurrence is
        // enough. What still drops words under these settings is the fixed rule that key-ness must
        // reach 1 either way.
        StoreKWSettings([](MV_keywords_settings_type32 &s) {
            s.max_wanted = 500;
            s.max_p_value = 0.5f;
            s.kw_min_freq = 1;
            s.keyness_procedure = kp_log_likelihood;
        });
    }
    void TearDown() override
    {
        // These settings belong to the process, not to the fixture. Several tests switch messages
        // off and leave them off, so without this reset the next test would see no notices.
        ProcessRunContext().Global_run_without_error_messages = false;
        ResetBatchProcedures();
        SetAllDefaults();
    }

    // Runs one computation with the fixture's fixed arguments and returns its result. Mind the
    // order: here the amount comes before the mode, while ComputeKWs takes the mode first. A batch
    // call therefore ends in "0, 1", a two-pass call in KWTwoPasses alone.
    bool Compute(T_WholeKeywordsHolder &doc, const QStringList &study, const QString &reference,
                 TKWHandlingAmount amount = 0, TBatchMode mode = NotInBatch)
    {
        return doc.ComputeKWs(study, reference, QString(), mode, amount, KeyWordsKind, false);
    }

    ScratchDir dir;
    // Records each notice and answers No unless a test sets another answer. No lets a run go on
    // after the question about a mismatch of corpus and text, so a test that doesn't expect the
    // question still finishes its run.
    TRecordingNotifier notices{nbNo};
    // Built on the recorder above, so it has to be declared after it. Members are destroyed in
    // reverse order, and the scope then ends while the recorder still exists.
    TScopedNotifier scope{notices};
};

// --------------------------------------------------------------------------
// A real text against a reference corpus made of four others

QString MadeWordList(const ScratchDir &dir, const QStringList &texts, const QString &name)
{
    // Makes one word list from the named texts and saves it twice: as text, which the script
    // reads, and as .lst, which the computation reads. Both come from the same document, so a
    // difference in the results can't come from the counting of words.
    TMVFileDetails chosen(false, nullptr, 0);
    for (const QString &t : texts)
        EXPECT_TRUE(chosen.ToolAddAFile(testsupport::dataFile(QStringLiteral("keywords/") + t)));
    auto doc = NewWordlistDocument();
    int32_t converted = 0;
    // The list has to be made under the word-list tool, but the current tool also decides how a
    // key-word list is cut. The caller's tool is therefore put back as soon as the list is made.
    const int tool = current_tool_var;
    SetCurrentTool(WordlistTool);
    EXPECT_TRUE(doc->MakeWordlist(chosen, bmOneList, 0, converted));
    SetCurrentTool(tool);
    EXPECT_TRUE(doc->SaveWholeListAsText(dir.file(name + QStringLiteral(".txt"))));
    return SaveAsWordList(*doc, dir.file(name + QStringLiteral(".lst")));
}

// One line of the script's output: the word, its study frequency, its reference frequency, the
// signed key-ness, and whether the word is marked as a tie. A tied word may be present or missing
// in the computed list; any other must be there.
struct ScriptRow {
    QString w;
    int32_t f = 0;
    int32_t rc = 0;
    double k = 0;
    bool tie = false;
};

// Runs the independent script and turns its tab-separated output into rows, in the order printed.
// The caller gives the arguments in the order the script expects, as RealText below lays them out.
std::vector<ScriptRow> RunScript(const QStringList &args)
{
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"), QStringList{testsupport::dataFile(QStringLiteral("../keyness_check.py"))} + args);
    // Waits at most 60 seconds. A script that can't start or runs too long fails here, and a
    // Python error shows up in the exit code with its text in the message.
    EXPECT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    std::vector<ScriptRow> rows;
    for (const QString &line : QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        EXPECT_EQ(f.size(), 5) << line.toStdString();
        // A line without exactly five fields has already failed the expectation above. It is
        // skipped here because reading f[4] from a shorter line would go out of range and end the
        // whole test program.
        if (f.size() == 5)
            rows.push_back({f[0], f[1].toInt(), f[2].toInt(), f[3].toDouble(), f[4] == QLatin1String("tie")});
    }
    return rows;
}

// One row of the table below. The label becomes part of the test's name, so it must be unique and
// hold just letters, digits and underscores. The tool matters because it decides which words
// survive the cut to max_wanted.
struct RealTextCase {
    const char *label;
    uint8_t procedure;
    int32_t max_wanted;
    bool exclude_negative;
    int tool;
    float max_p;
};

// The key-word and word-list tools keep the highest signed key-ness when
// they cut a list to its wanted size; other tools the largest key-ness
// either way.
bool CutsBySign(int tool) { return tool == KeywordsTool || tool == WordlistTool; }

// Joins the fixture with googletest's parameter interface, so SetUp and TearDown run around each
// row of the table and no row inherits the settings of the one before.
class RealText : public KeyWordComputation, public ::testing::WithParamInterface<RealTextCase> {};

// Computes key words from real texts and asks the script for the same. The comparison runs both
// ways: each word the script is sure of must be in the list with equal figures, and each word in
// the list must be known to the script.
TEST_P(RealText, KeptWordsFrequenciesAndKeynessAreTheScripts)
{
    const RealTextCase &c = GetParam();
    const QString study = MadeWordList(
        dir, {QStringLiteral("apache-2.0.txt"), QStringLiteral("mpl-1.1.txt"), QStringLiteral("mpl-2.0.txt")},
        QStringLiteral("study"));
    const QString reference =
        MadeWordList(dir,
                     {QStringLiteral("gpl-1.txt"), QStringLiteral("gpl-2.txt"), QStringLiteral("lgpl-3.txt"),
                      QStringLiteral("cc0-1.0.txt")},
                     QStringLiteral("reference"));
    // Stored after both lists are made, so the settings in force during Compute are the row's. The
    // minimum of 3 is used as it stands, because the study text is far above the 600 words under
    // which a minimum is lowered to 2.
    StoreKWSettings([&](MV_keywords_settings_type32 &s) {
        s.keyness_procedure = c.procedure;
        s.max_wanted = c.max_wanted;
        s.exclude_negative_kws = c.exclude_negative ? 1 : 0;
        s.max_p_value = c.max_p;
        s.kw_min_freq = 3;
    });
    SetCurrentTool(c.tool);
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {study}, reference));
    // Takes the settings from the document because they also hold the running words it used for
    // each side. The script is handed these same totals, so both calculate with equal
    // denominators. The two lower bounds make sure real texts were read.
    const MV_keywords_settings_type32 s = doc.KWSettings();
    ASSERT_GT(s.study_running_words, 3000);
    ASSERT_GT(s.reference_running_words, 6000);

    // The argument order is: study text, reference text, the two totals, procedure, minimum
    // frequency, p limit, wanted size, whether negatives are excluded, whether the cut is by sign.
    // The p limit is printed with nine significant digits, enough to restore a float exactly, so a
    // word at the limit is judged against the same number.
    const std::vector<ScriptRow> expected = RunScript(
        {dir.file(QStringLiteral("study.txt")), dir.file(QStringLiteral("reference.txt")),
         QString::number(s.study_running_words), QString::number(s.reference_running_words),
         QString::number(c.procedure), QStringLiteral("3"), QString::number(double(c.max_p), 'g', 9),
         QString::number(c.max_wanted), c.exclude_negative ? QStringLiteral("1") : QStringLiteral("0"),
         CutsBySign(c.tool) ? QStringLiteral("1") : QStringLiteral("0")});
    const std::vector<KW> got = KeyWords(doc);
    // An empty or tiny list would pass the loops below without showing anything. Ten is low enough
    // for the rows that want 12 words.
    ASSERT_GE(expected.size(), 10u) << "too few key words to tell anything";

    // Counts the words that have to be kept. If, say, 11 words were clear and 3 tied for the
    // twelfth place, the computed list could hold any of the three: its size must then lie between
    // 11 and 12, and a missing tied word is no failure.
    int32_t must = 0;
    for (const ScriptRow &e : expected) {
        if (!e.tie)
            ++must;
        const KW *k = FindKW(got, e.w);
        if (!k) {
            EXPECT_TRUE(e.tie) << e.w.toStdString() << " is missing";
            continue;
        }
        EXPECT_EQ(k->f, e.f) << e.w.toStdString();
        EXPECT_EQ(k->rc, e.rc) << e.w.toStdString();
        // The tolerance is one millionth of the script's own figure, so a key-ness of 200 may
        // differ by 0.0002. A fixed tolerance would be too strict for large values or too loose
        // for small ones.
        EXPECT_NEAR(k->k, e.k, std::fabs(e.k) * 1e-6) << e.w.toStdString();
    }
    // The opposite direction: a word that should have been dropped would go unnoticed by the loop
    // above, which looks up just the words the script lists.
    for (const KW &k : got) {
        const bool listed = std::any_of(expected.begin(), expected.end(), [&](const ScriptRow &e) { return e.w == k.w; });
        EXPECT_TRUE(listed) << k.w.toStdString() << " is not a key word by the script";
    }
    EXPECT_GE(int32_t(got.size()), must);
    EXPECT_LE(int32_t(got.size()), c.max_wanted);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i - 1].k, got[i].k) << "the list ends in descending key-ness at " << i;
    // Asks for a negative key word only where nothing else explains its absence. The strict p
    // limit, the cut to 12 and the exclusion of negatives can each remove them all, so those rows
    // are left out; the plain log-likelihood and chi-square rows remain.
    if (!c.exclude_negative && c.max_wanted >= 500 && c.max_p >= 0.001f) {
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const KW &k) { return k.k < 0; }))
            << "a text of licences should have relatively rare words too";
    }
}

// The cut_by_sign and cut_by_size rows come in pairs that differ in the tool alone, with 12 words
// wanted. A change in the rule that chooses the cut therefore fails one of a pair and leaves the
// other standing. The last argument names each test by its label.
INSTANTIATE_TEST_SUITE_P(
    ByStatistic, RealText,
    ::testing::Values(RealTextCase{"log_likelihood", kp_log_likelihood, 500, false, KeywordsTool, 0.001f},
                      RealTextCase{"strict_p", kp_log_likelihood, 500, false, KeywordsTool, 0.000001f},
                      RealTextCase{"chi_square", kp_chi_square, 500, false, KeywordsTool, 0.01f},
                      RealTextCase{"chi_square_cut_by_sign", kp_chi_square, 12, false, KeywordsTool, 0.01f},
                      RealTextCase{"chi_square_cut_by_size", kp_chi_square, 12, false, ConcordancerTool, 0.01f},
                      RealTextCase{"log_likelihood_cut_by_sign", kp_log_likelihood, 12, false, WordlistTool, 0.001f},
                      RealTextCase{"log_likelihood_cut_by_size", kp_log_likelihood, 12, false, ConcordancerTool,
                                   0.001f},
                      RealTextCase{"positive_only", kp_log_likelihood, 500, true, KeywordsTool, 0.001f}),
    [](const ::testing::TestParamInfo<RealTextCase> &info) { return std::string(info.param.label); });

// --------------------------------------------------------------------------
// The keep rules at their edges

HandList Reference(std::vector<HandWord> words, int32_t running = 10000)
{
    // The running total is given apart from the words and need not be their sum: a list of one
    // word may count 10,000 running words. The default equals the total most study lists here use,
    // so key-ness then depends on the two frequencies alone.
    HandList r;
    r.words = std::move(words);
    r.running_words = running;
    return r;
}

// A hand list's text export as the script reads it: each entry's prefix,
// word and suffix run together, a tab, its frequency.
QString ExportHandList(const ScratchDir &dir, const QString &name, const HandList &list)
{
    // Writes the UTF-16 little-endian byte order mark. The length 2 is given because the bytes are
    // data, not text. Each line is then appended as it lies in memory, two bytes per QChar, which
    // matches the mark on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    for (const HandWord &h : list.words) {
        const QString line =
            h.prefix + h.w + h.suffix + QLatin1Char('\t') + QString::number(h.f) + QStringLiteral("\r\n");
        bytes.append(reinterpret_cast<const char *>(line.utf16()), line.size() * 2);
    }
    return dir.write(name, bytes);
}

// Tells a tagged word that was looked up from one that was missed by the effect on the result. A
// DOG that is found has key-ness 0 and is no key word; one that is not found counts as absent from
// the reference, which gives 2 x 10 x ln(11000 / 1000), about 47.96, and makes it a key word.
TEST_F(KeyWordComputation, TaggedWordsAreLookedUpByWordPrefixAndSuffix)
{
    struct Case {
        const char *label;
        HandWord studyDog;
        HandWord referenceDog;
        int32_t found;
    };
    // CAT and DOG in the same proportion on both sides (10 in 1,000 words,
    // 100 in 10,000) are no key words; a DOG of other tags is not found.
    const Case cases[] = {
        {"same suffix", {"DOG", 10, 1, "", "<NN>"}, {"DOG", 100, 1, "", "<NN>"}, 2},
        {"same prefix", {"DOG", 10, 1, "<NN>", ""}, {"DOG", 100, 1, "<NN>", ""}, 2},
        {"same prefix and suffix", {"DOG", 10, 1, "<a>", "<b>"}, {"DOG", 100, 1, "<a>", "<b>"}, 2},
        {"another suffix", {"DOG", 10, 1, "", "<NN>"}, {"DOG", 100, 1, "", "<VB>"}, 1},
        {"prefix and suffix swapped", {"DOG", 10, 1, "<b>", "<a>"}, {"DOG", 100, 1, "<a>", "<b>"}, 1},
        {"suffix where the other has a prefix", {"DOG", 10, 1, "", "<NN>"}, {"DOG", 100, 1, "<NN>", ""}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HandList study, reference;
        study.running_words = 1000;
        study.words = {{"CAT", 10}, c.studyDog};
        reference.running_words = 10000;
        reference.words = {{"CAT", 100}, c.referenceDog};
        T_WholeKeywordsHolder doc;
        ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("study.lst"), study)},
                            SaveHandList(dir, QStringLiteral("reference.lst"), reference)));
        // CAT is in both lists and is always found, so 2 means that DOG was matched as well and 1
        // that its tags kept it apart.
        EXPECT_EQ(doc.temp_wds_found_this_file, c.found);

        const std::vector<ScriptRow> expected = RunScript(
            {ExportHandList(dir, QStringLiteral("study.txt"), study),
             ExportHandList(dir, QStringLiteral("reference.txt"), reference), QStringLiteral("1000"),
             QStringLiteral("10000"), QString::number(kp_log_likelihood), QStringLiteral("1"), QStringLiteral("0.5"),
             QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1")});
        // Read from the document's own list because the prefix and suffix are needed: the script
        // sees them run together with the word, so they are joined in the same way before
        // comparing. Entries are compared by position, so the order has to agree too.
        const TKeyWordList &got = *doc.KWs();
        ASSERT_EQ(got.Count(), int32_t(expected.size()));
        for (int32_t i = 0; i < got.Count(); ++i) {
            const TKeyword_entry_rec &d = got.KeyWordEntry(i)->data;
            EXPECT_EQ(d.kw_prefix + d.kw_word + d.kw_suffix, expected[size_t(i)].w);
            EXPECT_EQ(d.kw_freq, expected[size_t(i)].f);
            EXPECT_EQ(d.kw_rc_freq, expected[size_t(i)].rc);
            EXPECT_NEAR(d.kw_keyness, expected[size_t(i)].k, std::fabs(expected[size_t(i)].k) * 1e-6);
        }
    }
}

TEST_F(KeyWordComputation, AFullyTaggedStudyListFindsItsWords)
{
    // As many entries as make a list with no word found a mismatch.
    ProcessRunContext().Global_run_without_error_messages = true;
    // All 100 words have the same share on both sides, 5 in 10,000 and 50 in 100,000, so none
    // becomes a key word. If the tags kept the words from being found, 0 of 100 would count as a
    // mismatch and this run without messages would return false.
    HandList study, reference;
    study.running_words = 10000;
    reference.running_words = 100000;
    for (int i = 0; i < 100; ++i) {
        const QString w = QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
        study.words.push_back({w, 5, 1, "", "<NN>"});
        reference.words.push_back({w, 50, 1, "", "<NN>"});
    }
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("study.lst"), study)},
                        SaveHandList(dir, QStringLiteral("reference.lst"), reference)));
    EXPECT_EQ(doc.ref_corpus_and_KW_mismatch, 0);
    EXPECT_EQ(doc.temp_wds_found_this_file, 100);
    EXPECT_EQ(doc.KWSettings().percent_found, 100);
    EXPECT_EQ(doc.KWs()->Count(), 0);
}

// The limit is tested on both sides, at 599 and 600 running words. RARE occurs 3 times, so it
// passes a minimum of 2 and fails one of 5, which shows that the lowered value is really applied
// and not just reported.
TEST_F(KeyWordComputation, SmallStudyTextsLowerTheMinimumFrequencyToTwo)
{
    // store_min is what the user's settings hold, used_min what the document reports after the
    // run. With 599 words a stored 5 becomes 2, but a stored 1 stays 1: the rule lowers a minimum
    // and never raises it.
    struct Case {
        int32_t running;
        int16_t store_min;
        int16_t used_min;
        bool rare_kept;
    };
    const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("COMMON"), 5000}}));
    for (const Case &c : {Case{599, 5, 2, true}, Case{600, 5, 5, false}, Case{599, 1, 1, true}, Case{10, 2, 2, true}}) {
        // Stored again for each case, so the minimum comes from the table and not from what the
        // case before made of it.
        StoreKWSettings([&](MV_keywords_settings_type32 &s) { s.kw_min_freq = c.store_min; });
        HandList study;
        study.running_words = c.running;
        study.words = {{QStringLiteral("RARE"), 3}, {QStringLiteral("COMMON"), 1}};
        const QString file = SaveHandList(dir, QStringLiteral("study%1.lst").arg(c.running), study);
        T_WholeKeywordsHolder doc;
        ASSERT_TRUE(Compute(doc, {file}, reference));
        EXPECT_EQ(doc.KWSettings().kw_min_freq, c.used_min) << c.running << " words, store " << c.store_min;
        EXPECT_EQ(FindKW(KeyWords(doc), QStringLiteral("RARE")) != nullptr, c.rare_kept) << c.running;
    }
}

// Checks the smallest key-ness a word may have, in both directions. With equal totals 15 and 10
// are each expected at 12.5, so the value is 2 x (15 ln 1.2 + 10 ln 0.8) = 1.007 and the word
// stays. 67 and 56 are expected at 61.5, which gives 0.985, and the word goes.
TEST_F(KeyWordComputation, KeynessBelowOneEitherWayNeverCounts)
{
    // Equal totals: (15, 10) gives +1.007 and (67, 56) +0.985 by
    // log-likelihood; swapped, the same values negative.
    const QString reference = SaveHandList(
        dir, QStringLiteral("ref.lst"),
        Reference({{QStringLiteral("ABOVE"), 10}, {QStringLiteral("BELOW"), 56}, {QStringLiteral("NABOVE"), 15},
                   {QStringLiteral("NBELOW"), 67}}));
    HandList study;
    study.running_words = 10000;
    study.words = {{QStringLiteral("ABOVE"), 15}, {QStringLiteral("BELOW"), 67}, {QStringLiteral("NABOVE"), 10},
                   {QStringLiteral("NBELOW"), 56}};
    // A p limit of 1 lets every word through that test. Otherwise BELOW and NBELOW could be
    // dropped for their p value, and the result would say nothing about the limit on key-ness.
    StoreKWSettings([](MV_keywords_settings_type32 &s) { s.max_p_value = 1.0f; });
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("study.lst"), study)}, reference));
    const std::vector<KW> got = KeyWords(doc);
    ASSERT_EQ(got.size(), 2u);
    // The list runs from the highest signed value down, so the positive word comes first and the
    // negative one last, although both are the same distance from 0.
    EXPECT_EQ(got[0].w, QStringLiteral("ABOVE"));
    EXPECT_NEAR(got[0].k, 1.00678f, 1e-4);
    EXPECT_EQ(got[1].w, QStringLiteral("NABOVE"));
    EXPECT_NEAR(got[1].k, -1.00678f, 1e-4);
    EXPECT_EQ(got[1].f, 10);
    EXPECT_EQ(got[1].rc, 15);
}

// Both words have the same key-ness apart from its sign, and with p at 0.084 both pass the limit
// of 0.1. The switch is then the one thing that can separate them, and MORE must stay whichever
// way it is set.
TEST_F(KeyWordComputation, NegativeKeyWordsStayOnlyWhenNotExcluded)
{
    // (22, 35) gives -2.99 (p 0.084), (35, 22) +2.99.
    const QString reference = SaveHandList(
        dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("FEWER"), 35}, {QStringLiteral("MORE"), 22}}));
    HandList study;
    study.running_words = 10000;
    study.words = {{QStringLiteral("FEWER"), 22}, {QStringLiteral("MORE"), 35}};
    const QString file = SaveHandList(dir, QStringLiteral("study.lst"), study);
    for (const bool exclude : {false, true}) {
        StoreKWSettings([&](MV_keywords_settings_type32 &s) {
            s.max_p_value = 0.1f;
            s.exclude_negative_kws = exclude ? 1 : 0;
        });
        T_WholeKeywordsHolder doc;
        ASSERT_TRUE(Compute(doc, {file}, reference));
        const std::vector<KW> got = KeyWords(doc);
        EXPECT_NE(FindKW(got, QStringLiteral("MORE")), nullptr) << exclude;
        EXPECT_EQ(FindKW(got, QStringLiteral("FEWER")) != nullptr, !exclude) << exclude;
    }
}

TEST_F(KeyWordComputation, WordsInTooFewOfTheTextsAreIgnoredAndCounted)
{
    const QString reference =
        SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("OTHER"), 100}}));
    HandList study;
    study.running_words = 10000;
    for (int i = 0; i < 10; ++i)
        study.texts << QStringLiteral("t%1.txt").arg(i);
    // A hand list starts with a text of its own. Taking it off the front leaves exactly t0 to t9,
    // ten texts, and makes t0 the first, which is the name the label t0_ETC is built from.
    study.texts.removeFirst();
    study.words = {{QStringLiteral("TWOTEXTS"), 50, 2}, {QStringLiteral("EVERYWHERE"), 50, 10}};
    const QString file = SaveHandList(dir, QStringLiteral("study.lst"), study);
    // The percentage is turned into a number of texts out of ten. A word in 2 texts still passes
    // at 25 %, which would be 2.5 texts, so that limit isn't rounded up to 3. At 30 % the limit is
    // 3 texts, and TWOTEXTS is dropped and counted as ignored.
    struct Case {
        float percent;
        bool two_texts_kept;
        int32_t ignored;
    };
    for (const Case &c : {Case{25.0f, true, 0}, Case{30.0f, false, 1}}) {
        StoreKWSettings([&](MV_keywords_settings_type32 &s) { s.consistency_percent = c.percent; });
        T_WholeKeywordsHolder doc;
        ASSERT_TRUE(Compute(doc, {file}, reference));
        const std::vector<KW> got = KeyWords(doc);
        EXPECT_EQ(FindKW(got, QStringLiteral("TWOTEXTS")) != nullptr, c.two_texts_kept) << c.percent;
        EXPECT_NE(FindKW(got, QStringLiteral("EVERYWHERE")), nullptr) << c.percent;
        EXPECT_EQ(doc.temp_words_ignored_by_consistency, c.ignored) << c.percent;
        EXPECT_EQ(doc.KWSettings().several_texts, 1);
        EXPECT_EQ(WideText(doc.KWSettings().source_text_name), QStringLiteral("t0_ETC"));
    }
}

// Runs a list of two texts and then a list of one through the same document. What the settings say
// afterwards must describe the second list: a flag left over from the first would still report
// several texts and put _ETC after the name.
TEST_F(KeyWordComputation, EachStudyListSaysAnewWhetherItCameFromSeveralTexts)
{
    const QString reference =
        SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("OTHER"), 100}}));
    HandList several, one;
    several.running_words = one.running_words = 10000;
    several.texts = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
    several.words = one.words = {{QStringLiteral("WORD"), 50, 1}};
    one.texts = {QStringLiteral("c.txt")};
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("several.lst"), several),
                              SaveHandList(dir, QStringLiteral("one.lst"), one)},
                        reference));
    EXPECT_EQ(doc.KWSettings().several_texts, 0);
    EXPECT_EQ(WideText(doc.KWSettings().source_text_name), QStringLiteral("c.txt"));
    EXPECT_TRUE(doc.KWs()->n_texts_identified);
}

TEST_F(KeyWordComputation, PercentFoundAndTheMismatchOfCorpusAndText)
{
    const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("KNOWN"), 100}}));
    ProcessRunContext().Global_run_without_error_messages = true;
    // The unmatched words are absent from the reference, and known adds one word that is in it.
    // The table holds the edge of the mismatch rule: with no word found, 99 entries are accepted
    // and 100 are a mismatch. An empty list is neither a failure nor a division by zero, and its
    // percentage is 0.
    struct Case {
        int unmatched;
        int known;
        bool result;
        int32_t mismatches;
        int32_t percent;
    };
    // 1 found of 4 is 25 %; 1 of 8 12.5 %, rounded to the even 12.
    for (const Case &c : {Case{0, 0, true, 0, 0}, Case{99, 0, true, 0, 0}, Case{100, 0, false, 1, 0},
                          Case{3, 1, true, 0, 25}, Case{7, 1, true, 0, 12}}) {
        HandList study;
        study.running_words = 10000;
        // Padding to three digits gives W000, W001 and so on. With no words at all the loop adds
        // nothing and the list is saved empty.
        for (int i = 0; i < c.unmatched; ++i)
            study.words.push_back({QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0')), 5});
        if (c.known)
            study.words.push_back({QStringLiteral("KNOWN"), 5});
        T_WholeKeywordsHolder doc;
        EXPECT_EQ(Compute(doc, {SaveHandList(dir, QStringLiteral("s%1.lst").arg(c.unmatched), study)}, reference),
                  c.result)
            << c.unmatched;
        EXPECT_EQ(doc.ref_corpus_and_KW_mismatch, c.mismatches) << c.unmatched;
        EXPECT_EQ(doc.KWSettings().percent_found, c.percent) << c.unmatched;
    }
    EXPECT_TRUE(notices.notices.isEmpty()) << "a run without messages shows none";
}

// Gives the same mismatching file twice, so the number of questions shows how far the run got.
// After a No the second text is tried and asks again, giving 2 questions and a true result; after
// a Yes there is 1 question and the run returns false.
TEST_F(KeyWordComputation, AMismatchAsksAndAYesStopsTheRun)
{
    const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("KNOWN"), 100}}));
    HandList study;
    study.running_words = 10000;
    for (int i = 0; i < 100; ++i)
        study.words.push_back({QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0')), 5});
    const QString file = SaveHandList(dir, QStringLiteral("s.lst"), study);
    for (const int answer : {int(nbNo), int(nbYes)}) {
        notices.notices.clear();
        notices.setAnswer(answer);
        T_WholeKeywordsHolder doc;
        const bool result = Compute(doc, {file, file}, reference);
        EXPECT_EQ(result, answer == nbNo);
        // Counts just the notices that offer a Yes button. A plain warning may be recorded in the
        // same run and must not be taken for a question.
        int asked = 0;
        for (const TNotice &n : notices.notices)
            asked += n.buttons.contains(nbYes) ? 1 : 0;
        EXPECT_EQ(asked, answer == nbNo ? 2 : 1) << "a yes ends the run before the second text";
        EXPECT_EQ(doc.ref_corpus_and_KW_mismatch, answer == nbNo ? 2 : 1);
    }
}

// Tells the two ways of cutting apart by giving more key words than are wanted: 800 for 500
// places. Cutting by sign fills the list with the 500 P words. Cutting by size takes all 300 N
// words first and leaves 200 places for the strongest P words, P300 to P499.
TEST_F(KeyWordComputation, TheCutToMaxWantedFollowsTheTool)
{
    // 500 relatively frequent words of small key-ness and 300 relatively
    // rare ones of large key-ness.
    HandList study, ref;
    // Equal totals make the sizes easy to compare. The strongest P word, 539 against 10, reaches
    // about 661 by log-likelihood, while the weakest N word, 3 against 20,000, is near -27,700.
    // Each N word therefore outranks each P word by size and none of them does by sign.
    study.running_words = ref.running_words = 1000000;
    for (int i = 0; i < 500; ++i) {
        const QString w = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
        study.words.push_back({w, 40 + i});
        ref.words.push_back({w, 10});
    }
    for (int i = 0; i < 300; ++i) {
        const QString w = QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0'));
        study.words.push_back({w, 3});
        ref.words.push_back({w, 20000 + 10 * i});
    }
    const QString studyFile = SaveHandList(dir, QStringLiteral("s.lst"), study);
    const QString refFile = SaveHandList(dir, QStringLiteral("r.lst"), ref);
    StoreKWSettings([](MV_keywords_settings_type32 &s) {
        s.max_wanted = 500;
        s.max_p_value = 1.0f;
    });
    // 5: any tool outside the table's named ones.
    for (const int tool : {int(WordlistTool), int(KeywordsTool), int(ConcordancerTool), 5}) {
        SetCurrentTool(tool);
        T_WholeKeywordsHolder doc;
        ASSERT_TRUE(Compute(doc, {studyFile}, refFile));
        const std::vector<KW> got = KeyWords(doc);
        ASSERT_EQ(got.size(), 500u) << tool;
        // This figure counts the words that passed the keep rules before the cut, so it is 800 for
        // each tool although the list holds 500.
        EXPECT_EQ(doc.KWs()->n_actually_obtained, 800) << tool;
        const auto negatives = std::count_if(got.begin(), got.end(), [](const KW &k) { return k.k < 0; });
        if (CutsBySign(tool)) {
            EXPECT_EQ(negatives, 0) << tool;
        } else {
            EXPECT_EQ(negatives, 300) << tool;
            EXPECT_EQ(got.front().w, QStringLiteral("P499"));
            // The finished list is in signed order whichever way it was cut. Its 200 positive
            // words come first, from P499 down, so index 199 is the last of them, P300, and the
            // 300 negative words follow.
            EXPECT_EQ(got[199].w, QStringLiteral("P300")) << "the 200 positive words of largest key-ness";
        }
        for (size_t i = 1; i < got.size(); ++i)
            ASSERT_GE(got[i - 1].k, got[i].k) << tool << " at " << i;
    }
}

// Tries a study list in another language than the reference and one that is accepted, each with
// messages on and off. B is absent from the reference, so whenever the computation does run it
// must give a key word, and an empty list means the run was refused.
TEST_F(KeyWordComputation, AnotherPrimaryLanguageGivesNoKeyWords)
{
    const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("A"), 10}}));
    struct Case {
        int32_t lcid;
        bool computed;
    };
    for (const Case &c : {Case{French, false}, Case{EnglishUK, true}}) {
        for (const bool quiet : {false, true}) {
            // Both places where a message can land are emptied for each round. A message left from
            // the round before could otherwise pass for this one's.
            notices.notices.clear();
            ProcessRunContext().Global_run_without_error_messages = quiet;
            ProcessRunContext().Global_FailureMessage.clear();
            HandList study;
            study.running_words = 10000;
            study.lcid = c.lcid;
            study.words = {{QStringLiteral("B"), 50}};
            T_WholeKeywordsHolder doc;
            EXPECT_EQ(Compute(doc, {SaveHandList(dir, QStringLiteral("s.lst"), study)}, reference), c.computed)
                << c.lcid;
            EXPECT_EQ(KeyWords(doc).empty(), !c.computed) << c.lcid;
            if (c.computed)
                continue;
            // A failure is told in one of two ways. A quiet run leaves its text in
            // Global_FailureMessage and shows nothing; otherwise the user sees exactly one notice
            // with the same text.
            if (quiet) {
                EXPECT_EQ(ProcessRunContext().Global_FailureMessage, QString(_MVCanNtComputeKeyW));
                EXPECT_TRUE(notices.notices.isEmpty());
            } else {
                ASSERT_EQ(notices.notices.size(), 1);
                EXPECT_EQ(notices.notices.first().text, QString(_MVCanNtComputeKeyW));
            }
        }
    }
}

// A list that counts no running words (a converted old list, say) has no
// total for any key-ness: the run fails and says which list, on either side.
TEST_F(KeyWordComputation, ASideWithoutRunningWordsFailsWithItsMessage)
{
    // One side at a time is given a total of 0 while the other keeps 10,000, and named is the file
    // the message must point to. A message that always blamed the study list would fail the second
    // row.
    struct Case {
        const char *name;
        int32_t study, reference;
        const char *named;  // the file the message names
    } cases[] = {
        {"study", 0, 10000, "s.lst"},
        {"reference", 10000, 0, "ref.lst"},
    };
    for (const Case &c : cases) {
        for (const bool quiet : {false, true}) {
            notices.notices.clear();
            ProcessRunContext().Global_run_without_error_messages = quiet;
            ProcessRunContext().Global_FailureMessage.clear();
            const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"),
                                                   Reference({{QStringLiteral("A"), 10}}, c.reference));
            HandList study;
            study.running_words = c.study;
            study.words = {{QStringLiteral("A"), 50}, {QStringLiteral("B"), 50}};
            T_WholeKeywordsHolder doc;
            EXPECT_FALSE(Compute(doc, {SaveHandList(dir, QStringLiteral("s.lst"), study)}, reference)) << c.name;
            EXPECT_TRUE(KeyWords(doc).empty()) << c.name;
            // Picks the message from wherever this kind of run should put it. If the user was
            // shown no notice, or more than one, the string stays empty and the check that follows
            // fails.
            const QString said = quiet ? ProcessRunContext().Global_FailureMessage
                                       : (notices.notices.size() == 1 ? notices.notices.first().text : QString());
            EXPECT_TRUE(said.contains(QLatin1String(c.named)) && said.contains(QLatin1String("no running words")))
                << c.name << " " << quiet << ": " << said.toStdString();
            EXPECT_EQ(notices.notices.isEmpty(), quiet) << c.name;
        }
    }
    ProcessRunContext().Global_run_without_error_messages = false;
}

TEST_F(KeyWordComputation, TheLowPercentageWarningFollowsOnlyTextsWhosePassesRan)
{
    const QString reference = SaveHandList(dir, QStringLiteral("ref.lst"), Reference({{QStringLiteral("KNOWN"), 10}}));
    HandList low;
    low.running_words = 10000;
    low.words = {{QStringLiteral("KNOWN"), 5}, {QStringLiteral("X1"), 5}, {QStringLiteral("X2"), 5}};
    // The same words in another language. If this list were processed it would have its own 33 %
    // to warn about, so a third notice would show that the warning had been given for a text that
    // was never computed.
    HandList french = low;
    french.lcid = French;
    const QString lowFile = SaveHandList(dir, QStringLiteral("low.lst"), low);
    const QString frenchFile = SaveHandList(dir, QStringLiteral("fr.lst"), french);
    T_WholeKeywordsHolder doc;
    // The first text is computed (its warning shows it); the French one
    // fails the run.
    EXPECT_FALSE(Compute(doc, {lowFile, frenchFile}, reference));
    QStringList texts;
    for (const TNotice &n : notices.notices)
        texts << n.text;
    // One word of three is found in the first text, hence the 33. The order matters too: the
    // warning for the first text comes before the failure of the second.
    ASSERT_EQ(texts.size(), 2) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("33"))) << texts[0].toStdString();
    EXPECT_EQ(texts[1], QString(_MVCanNtComputeKeyW)) << "no stale warning after the failed text";
}

// --------------------------------------------------------------------------
// Two passes

TEST_F(KeyWordComputation, TheSecondPassAddsReferenceWordsAbsentFromTheStudyText)
{
    // Unequal totals tell whether each frequency went with its own side's
    // total.
    const int32_t c = 20000, d = 60000;
    HandList study, ref;
    study.running_words = c;
    ref.running_words = d;
    // Each word tests one path. SHARED is met in both passes, ONLYSTUDY in the first and ONLYREF
    // in the second. PLAIN, with 3 occurrences in the reference, reaches about 1.7 in size, too
    // little for a p limit of 0.01, so the second pass must leave it out.
    study.words = {{QStringLiteral("SHARED"), 200}, {QStringLiteral("ONLYSTUDY"), 40}};
    ref.words = {{QStringLiteral("SHARED"), 30}, {QStringLiteral("ONLYREF"), 90}, {QStringLiteral("PLAIN"), 3}};
    const QString studyFile = SaveHandList(dir, QStringLiteral("s.lst"), study);
    const QString refFile = SaveHandList(dir, QStringLiteral("r.lst"), ref);
    StoreKWSettings([](MV_keywords_settings_type32 &s) { s.max_p_value = 0.01f; });
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {studyFile}, refFile, KWTwoPasses));
    const std::vector<KW> got = KeyWords(doc);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const KW &k) { return k.w == QStringLiteral("SHARED"); }), 1)
        << "a first-pass key word comes in once";
    // A word the study text lacks is reported with frequency 0 and a negative key-ness. Here it is
    // -180 x ln(80000 / 60000), about -51.8. Had the totals been exchanged, the logarithm would be
    // ln 4 and the figure about -249.5.
    const KW *absent = FindKW(got, QStringLiteral("ONLYREF"));
    ASSERT_NE(absent, nullptr);
    EXPECT_EQ(absent->f, 0);
    EXPECT_EQ(absent->rc, 90);
    // Log-likelihood with no study hits: 2 b ln((c + d) / d).
    EXPECT_NEAR(absent->k, -2.0 * 90 * std::log(double(c + d) / d), 1e-3);
    // The mirror image, with no reference hits: 80 x ln(80000 / 20000), about 110.9, positive
    // because the word is over-used in the study text.
    const KW *onlyStudy = FindKW(got, QStringLiteral("ONLYSTUDY"));
    ASSERT_NE(onlyStudy, nullptr);
    EXPECT_NEAR(onlyStudy->k, 2.0 * 40 * std::log(double(c + d) / c), 1e-3);

    // With two passes the second count is the reference list's own 3 words, so the coefficient is
    // 2 x 1 / (2 + 3) = 0.4. The percentage found stays a matter of the study side: 1 of its 2
    // words, 50.
    const TKeyWordList &list = *doc.KWs();
    EXPECT_EQ(list.wds_considered_for_Dice[0], 2);
    EXPECT_EQ(list.wds_considered_for_Dice[1], 3);
    EXPECT_FLOAT_EQ(list.DiceCoefficient, 2.0f * 1 / (2 + 3)) << "the first pass's one found word of 2 and 3";
    EXPECT_EQ(doc.KWSettings().percent_found, 50);
}

TEST_F(KeyWordComputation, TheSecondPassKnowsAFirstPassKeyWordByWordAndBothAffixes)
{
    // Every reference entry below is a key word of the second pass; only the
    // one spelt exactly as the study's key word (prefix <a>, word DOG) is
    // the first pass's and comes in once.
    HandList study, ref;
    study.running_words = 1000;
    ref.running_words = 100000;
    // The one study word is split into prefix and word. Among the reference entries, the plain
    // word <a>DOG and the word <a> with the suffix DOG read the same once their parts are joined,
    // so a comparison of the joined text would wrongly take them for this key word and leave them
    // out.
    study.words = {{"DOG", 100, 1, "<a>", ""}};
    // Each entry of frequency 900 is absent from the study text and has a key-ness of about -1800
    // x ln(101000 / 100000), or -17.9, well past the p limit of 0.01. Any of them that is missing
    // has therefore been mistaken for the first-pass word.
    ref.words = {{"DOG", 10, 1, "<a>", ""},  {"DOG", 900, 1, "", "<a>"}, {"<a>DOG", 900},
                 {"DOG", 900, 1, "<a", ">"}, {"DOG", 900},               {"<a>", 900, 1, "", "DOG"}};
    StoreKWSettings([](MV_keywords_settings_type32 &s) { s.max_p_value = 0.01f; });
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("s.lst"), study)},
                        SaveHandList(dir, QStringLiteral("r.lst"), ref), KWTwoPasses));
    const TKeyWordList &got = *doc.KWs();
    // Six in all: one from the first pass and five from the second. The loop below then makes sure
    // that no entry appears twice in place of another.
    ASSERT_EQ(got.Count(), int32_t(ref.words.size()));
    for (const HandWord &h : ref.words) {
        SCOPED_TRACE((h.prefix + QLatin1Char('|') + h.w + QLatin1Char('|') + h.suffix).toStdString());
        int times = 0;
        for (int32_t i = 0; i < got.Count(); ++i) {
            const TKeyword_entry_rec &d = got.KeyWordEntry(i)->data;
            times += d.kw_word == h.w && d.kw_prefix == h.prefix && d.kw_suffix == h.suffix;
        }
        EXPECT_EQ(times, 1);
    }
}

// With a single pass the reference words are not gone through, so the number of study words
// considered stands in both places. One of the four words is found: 2 x 1 / (4 + 4) = 0.25, and 25
// % found.
TEST_F(KeyWordComputation, OnePassDiceIsTheFoundShareOfTheWordsConsidered)
{
    HandList study, ref;
    study.running_words = ref.running_words = 10000;
    study.words = {{QStringLiteral("A"), 50}, {QStringLiteral("B"), 50}, {QStringLiteral("C"), 50},
                   {QStringLiteral("D"), 50}};
    ref.words = {{QStringLiteral("A"), 5}};
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {SaveHandList(dir, QStringLiteral("s.lst"), study)},
                        SaveHandList(dir, QStringLiteral("r.lst"), ref)));
    const TKeyWordList &list = *doc.KWs();
    EXPECT_EQ(list.wds_considered_for_Dice[0], 4);
    EXPECT_EQ(list.wds_considered_for_Dice[1], 4);
    EXPECT_FLOAT_EQ(list.DiceCoefficient, 2.0f * 1 / 8);
    EXPECT_EQ(doc.KWSettings().percent_found, 25);
}

// --------------------------------------------------------------------------
// Zipped study lists and batch saving

TEST_F(KeyWordComputation, AZipOfThreeListsAmongTwoFilesMakesSixTextsToProcess)
{
    HandList ref = Reference({{QStringLiteral("A"), 5}});
    const QString refFile = SaveHandList(dir, QStringLiteral("r.lst"), ref);
    HandList study;
    study.running_words = 10000;
    study.words = {{QStringLiteral("A"), 50}, {QStringLiteral("B"), 50}};
    std::vector<std::pair<QString, QByteArray>> entries;
    // Each list in the zip comes from a text of its own name, so the three entries are three
    // different texts and not one list repeated.
    for (int i = 0; i < 3; ++i) {
        study.texts = {QStringLiteral("z%1.txt").arg(i)};
        entries.push_back({QStringLiteral("z%1.lst").arg(i), HandListBytes(dir, QStringLiteral("z%1.lst").arg(i), study)});
    }
    const QString zip = dir.file(QStringLiteral("lists.zip"));
    WriteZip(zip, entries);
    study.texts = {QStringLiteral("single.txt")};
    const QString single = SaveHandList(dir, QStringLiteral("single.lst"), study);
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {single, zip}, refFile));
    EXPECT_EQ(doc.TotalTextsToProcess(), 5) << "two names and three entries";
    T_WholeKeywordsHolder three;
    // The zip counts once as a name and again for each of its entries: three names and three
    // entries make 6. The last file is a plain list, so the settings must end with its text and
    // not with that of a zip entry.
    ASSERT_TRUE(Compute(three, {single, zip, single}, refFile));
    EXPECT_EQ(three.TotalTextsToProcess(), 6);
    EXPECT_EQ(WideText(three.KWSettings().source_text_name), QStringLiteral("single.txt"));
}

// Makes six zips that each go wrong at another point: no entry, an entry cut near its start, one
// cut in half, one whose first byte is changed, one with a false length, and a file that isn't a
// readable archive. For each the run must return false with no key words.
TEST_F(KeyWordComputation, DamagedZipsAndCutEntriesFailCleanly)
{
    const QString refFile = SaveHandList(dir, QStringLiteral("r.lst"), Reference({{QStringLiteral("A"), 5}}));
    HandList study;
    study.running_words = 10000;
    study.words = {{QStringLiteral("A"), 50}, {QStringLiteral("B"), 50}};
    const QByteArray whole = HandListBytes(dir, QStringLiteral("whole.lst"), study);

    const QString empty = dir.file(QStringLiteral("empty.zip"));
    WriteZip(empty, {});
    const QString shortEntry = dir.file(QStringLiteral("short.zip"));
    WriteZip(shortEntry, {{QStringLiteral("a.lst"), whole.left(56)}});
    const QString cutEntry = dir.file(QStringLiteral("cut.zip"));
    WriteZip(cutEntry, {{QStringLiteral("a.lst"), whole.left(whole.size() / 2)}});
    const QString otherTool = dir.file(QStringLiteral("othertool.zip"));
    QByteArray foreign = whole;
    // Any byte combined by exclusive or with a value other than 0 changes, so this is certain to
    // differ from the real first byte, whatever that is.
    foreign[0] = char(foreign[0] ^ 0x55);
    WriteZip(otherTool, {{QStringLiteral("a.lst"), foreign}});
    // A stored entry that claims to be 4 GB long.
    const QString claimed = dir.file(QStringLiteral("claims.zip"));
    {
        // The zip is written by hand because the entry must be stored and not compressed: its
        // length in the archive then equals the length of the data, a number the code below can
        // search for.
        zipFile zf = zipOpen64(QFile::encodeName(claimed).constData(), APPEND_STATUS_CREATE);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, "a.lst", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, whole.constData(), unsigned(whole.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
        ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
        QByteArray bytes = ScratchDir::read(claimed);
        const int32_t n = int32_t(whole.size());
        const QByteArray size(reinterpret_cast<const char *>(&n), 4);
        // Replaces the true length wherever its four bytes occur in the archive. The new bytes
        // read as 0xEFFFFFFF, just over 4.02 thousand million. They are as long as the old ones,
        // so every offset in the zip still holds and the length is the one thing that is false.
        // The search goes on behind each replacement.
        for (qsizetype at = bytes.indexOf(size); at >= 0; at = bytes.indexOf(size, at + 4))
            bytes.replace(at, 4, QByteArray("\xFF\xFF\xFF\xEF", 4));
        dir.write(QStringLiteral("claims.zip"), bytes);
    }
    const QString damaged = dir.file(QStringLiteral("damaged.zip"));
    // Starts with the signature of a zip entry but has no directory at the end, so a test of the
    // first bytes alone would accept it.
    dir.write(QStringLiteral("damaged.zip"), QByteArray("PK\x03\x04 not really a zip"));
    for (const QString &zip : {empty, shortEntry, cutEntry, otherTool, claimed, damaged}) {
        T_WholeKeywordsHolder doc;
        EXPECT_FALSE(Compute(doc, {zip}, refFile)) << zip.toStdString();
        EXPECT_TRUE(KeyWords(doc).empty()) << zip.toStdString();
        // A failed run has to drop this flag as a successful one does. It is checked for each zip,
        // because each can leave the computation by a different way out.
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
}

QStringList FilesUnder(const QString &folder)
{
    // Goes through all subfolders, since the caller doesn't say where below the folder a file
    // should be. The iterator promises no order, so the result is sorted to be the same each time.
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

QStringList ZipListing(const QString &zip)
{
    QProcess unzip;
    // The option -Z1 makes unzip print just the names, one per line. Reading the archive with
    // another program shows that the zip can be used outside this code. The names are sorted, so a
    // test may expect alpha before beta.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    EXPECT_TRUE(unzip.waitForFinished(30000));
    QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Adds to the basic fixture a batch folder, a zip to be made of the results, and a reference list
// that the lists from Study can be compared with.
class KeyWordBatch : public KeyWordComputation {
protected:
    void SetUp() override
    {
        // The base must come first: it resets the batch settings, and would wipe out the ones made
        // below if it were called after them.
        KeyWordComputation::SetUp();
        TBatchProceduresRec &batch = BatchProcedures();
        batch.mode = 1;
        batch.BatchRootFolder = dir.file(QStringLiteral("batch"));
        batch.ZipShortFilename = QStringLiteral("results.zip");
        batch.Zip_Too = true;
        ref = SaveHandList(dir, QStringLiteral("r.lst"), Reference({{QStringLiteral("COMMON"), 2}}));
    }

    // A study list of one text with two key words, named after the text.
    QString Study(const QString &text, const QString &word)
    {
        // COMMON is the one word the reference knows. At 1 against 2 its key-ness is about 0.34 in
        // size, under the limit of 1, so it never becomes a key word. The given word and ZEBRA do,
        // and 80 occurrences put the given word ahead of ZEBRA's 60.
        HandList study;
        study.running_words = 10000;
        study.texts = {text};
        study.words = {{word, 80}, {QStringLiteral("COMMON"), 1}, {QStringLiteral("ZEBRA"), 60}};
        // The file is named after the text, so two calls with the same text write the same file. A
        // test that needs both lists has to read the first before it makes the second.
        return SaveHandList(dir, KWFileNameStem(text) + QStringLiteral(".lst"), study);
    }

    QString ref;
};

TEST_F(KeyWordBatch, EachTextIsSavedAndTheSavedFilesAreZipped)
{
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {Study(QStringLiteral("alpha.txt"), QStringLiteral("APPLE")),
                              Study(QStringLiteral("beta.txt"), QStringLiteral("BERRY"))},
                        ref, 0, 1));
    EXPECT_TRUE(KeyWords(doc).empty()) << "each text's lists are emptied once it is saved";
    // The document itself reports where it put the zip, so the test doesn't depend on how folders
    // inside the batch folder are named.
    const QString zip = doc.last_batch_zip_Fullname;
    ASSERT_TRUE(IsAZipFile(zip)) << zip.toStdString();
    const QStringList names = ZipListing(zip);
    ASSERT_EQ(names.size(), 2) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names[0].endsWith(QStringLiteral("alpha.kws"))) << names[0].toStdString();
    EXPECT_TRUE(names[1].endsWith(QStringLiteral("beta.kws"))) << names[1].toStdString();

    // Each saved file reads back as a key-word document of its text.
    const QStringList saved = FilesUnder(BatchProcedures().BatchRootFolder);
    QStringList kws;
    for (const QString &f : saved)
        if (f.endsWith(QStringLiteral(".kws")))
            kws << f;
    ASSERT_EQ(kws.size(), 2);
    for (const QString &f : kws) {
        // A fresh document is used for each file, so the key words can only have come from the
        // disk. APPLE must be in alpha's file and BERRY in beta's, which shows that the results of
        // one text don't run into the next.
        T_WholeKeywordsHolder back;
        ASSERT_TRUE(back.ReadWholeFromFile(f, KeywordsTool)) << f.toStdString();
        EXPECT_EQ(back.ThisList, KeyWordsKind);
        const std::vector<KW> words = KeyWords(back);
        ASSERT_EQ(words.size(), 2u) << f.toStdString();
        const QString own = f.endsWith(QStringLiteral("alpha.kws")) ? QStringLiteral("APPLE") : QStringLiteral("BERRY");
        EXPECT_NE(FindKW(words, own), nullptr) << f.toStdString();
    }
}

// The text's name climbs three folders. Whatever .kws file appears anywhere in the scratch folder
// must lie inside the batch folder, and nothing may appear two levels above the scratch folder
// either.
TEST_F(KeyWordBatch, ASourceNameWithFoldersIsSavedInsideTheBatchFolder)
{
    T_WholeKeywordsHolder doc;
    ASSERT_TRUE(Compute(doc, {Study(QStringLiteral("../../../escape.txt"), QStringLiteral("APPLE"))}, ref, 0, 1));
    const QString root = QDir(BatchProcedures().BatchRootFolder).canonicalPath();
    for (const QString &f : FilesUnder(dir.path())) {
        if (!f.endsWith(QStringLiteral(".kws")))
            continue;
        // Both paths are canonical, with links and ".." resolved, so comparing their beginnings is
        // meaningful. The slash after the root keeps a neighbour such as "batch2" from passing as
        // a part of "batch".
        EXPECT_TRUE(QFileInfo(f).canonicalFilePath().startsWith(root + QLatin1Char('/'))) << f.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("../../escape.kws"))));
}

bool XlrdAvailable()
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    // False as well when Python itself can't be started, so the workbook tests are skipped and not
    // failed on a machine without the reader.
    return probe.waitForFinished(30000) && probe.exitCode() == 0;
}

// Each sheet as "SHEET<TAB>name", then its rows with the cells joined by tabs.
QStringList WorkbookLines(const QString &book)
{
    // Each sheet's rows follow its SHEET line, so a test finds a sheet by that line and reaches
    // its rows by counting on from there. xlrd gives every number as a float, which is why a
    // frequency of 80 comes out as "80.0".
    const char *script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
for s in b.sheets():
    print("SHEET\t" + s.name)
    for r in range(s.nrows):
        print("\t".join(str(c.value) for c in s.row(r)))
)";
    QProcess read;
    read.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), book});
    EXPECT_TRUE(read.waitForFinished(30000));
    EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    return QString::fromUtf8(read.readAllStandardOutput()).split(QLatin1Char('\n'));
}

TEST_F(KeyWordBatch, TheWorkbookHoldsAnOverallSheetAndASheetPerText)
{
    if (!XlrdAvailable())
        GTEST_SKIP() << "python3-xlrd is not installed";
    BatchProcedures().Zip_Too = false;
    const QString a = Study(QStringLiteral("alpha.txt"), QStringLiteral("APPLE"));
    const QString b = Study(QStringLiteral("beta.txt"), QStringLiteral("BERRY"));
    const QString zip = dir.file(QStringLiteral("texts.zip"));
    // The two lists go in as entries of one zip. The workbook takes its name from the Excel file
    // name and the zip's own: kws.xls and texts.zip give kws_texts.xls.
    WriteZip(zip, {{QStringLiteral("alpha.lst"), ScratchDir::read(a)}, {QStringLiteral("beta.lst"), ScratchDir::read(b)}});
    InstallXLSWriter();
    T_WholeKeywordsHolder doc;
    // The document must have both its workbook and the file name before Compute is called, as the
    // sheets are filled while the texts are processed.
    doc.ExcelFile = std::make_unique<TXLSFile>();
    doc.ResultsToExcelFilename = dir.file(QStringLiteral("kws.xls"));
    ASSERT_TRUE(Compute(doc, {zip}, ref, 0, 1));
    const QString book = dir.file(QStringLiteral("kws_texts.xls"));
    ASSERT_TRUE(QFileInfo::exists(book));

    const QStringList lines = WorkbookLines(book);
    const qsizetype alpha = lines.indexOf(QStringLiteral("SHEET\tALPHA"));
    const qsizetype beta = lines.indexOf(QStringLiteral("SHEET\tBETA"));
    ASSERT_GE(alpha, 0) << lines.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(beta, 0);
    EXPECT_EQ(lines[0], QStringLiteral("SHEET\t") + QString(_MVOverall));
    // The overall sheet has a column for each text: the name on top and the words below it. A row
    // therefore holds the first words of both texts, then the second words, and ZEBRA follows
    // APPLE and BERRY by the alphabet.
    EXPECT_EQ(lines[1], QStringLiteral("ALPHA\tBETA"));
    EXPECT_EQ(lines[2], QStringLiteral("APPLE\tBERRY"));
    EXPECT_EQ(lines[3], QStringLiteral("ZEBRA\tZEBRA")) << "each text's words alphabetically";
    // A text's sheet begins with its name, then the headings, then the key words from the third
    // row on. The offsets 1, 2 and 3 from the SHEET line depend on that layout.
    EXPECT_EQ(lines[alpha + 1].section(QLatin1Char('\t'), 0, 0), QStringLiteral("ALPHA"));
    const QStringList headings = lines[alpha + 2].split(QLatin1Char('\t'));
    EXPECT_EQ(headings.value(0), doc.KWs()->GridHeadings().Caption(1));
    // The first key word row: its word, then its frequency as a number.
    const QStringList first = lines[alpha + 3].split(QLatin1Char('\t'));
    EXPECT_EQ(first.value(0), QStringLiteral("APPLE"));
    EXPECT_EQ(first.value(1), QStringLiteral("80.0"));
}

TEST_F(KeyWordBatch, ASecondTextOfTheSameNameKeepsItsNumberedSheetAndFillsIt)
{
    if (!XlrdAvailable())
        GTEST_SKIP() << "python3-xlrd is not installed";
    BatchProcedures().Zip_Too = false;
    // The bytes are taken at once, because the next call to Study writes to the same file. Read
    // later, both entries would hold BERRY.
    const QByteArray first = ScratchDir::read(Study(QStringLiteral("same.txt"), QStringLiteral("APPLE")));
    const QByteArray second = ScratchDir::read(Study(QStringLiteral("same.txt"), QStringLiteral("BERRY")));
    const QString zip = dir.file(QStringLiteral("twice.zip"));
    WriteZip(zip, {{QStringLiteral("one.lst"), first}, {QStringLiteral("two.lst"), second}});
    InstallXLSWriter();
    T_WholeKeywordsHolder doc;
    doc.ExcelFile = std::make_unique<TXLSFile>();
    doc.ResultsToExcelFilename = dir.file(QStringLiteral("kws.xls"));
    ASSERT_TRUE(Compute(doc, {zip}, ref, 0, 1));
    const QStringList lines = WorkbookLines(dir.file(QStringLiteral("kws_twice.xls")));
    const qsizetype named = lines.indexOf(QStringLiteral("SHEET\tSAME"));
    const qsizetype numbered = lines.indexOf(QStringLiteral("SHEET\t2"));
    ASSERT_GE(named, 0) << lines.join(QLatin1Char('|')).toStdString();
    ASSERT_GE(numbered, 0) << lines.join(QLatin1Char('|')).toStdString();
    // Though the sheet is called 2, its first row still gives the text's real name, and BERRY in
    // the third row shows that the second text's words went here and not over the first text's
    // sheet.
    EXPECT_EQ(lines[numbered + 1].section(QLatin1Char('\t'), 0, 0), QStringLiteral("SAME"));
    EXPECT_EQ(lines[numbered + 3].section(QLatin1Char('\t'), 0, 0), QStringLiteral("BERRY"));
    EXPECT_EQ(lines[1], QStringLiteral("SAME\tSAME"));
    // The user has to be able to learn why a sheet is called 2, so one of the document's notes
    // must mention the name that could not be used.
    bool noted = false;
    for (const QString &note : doc.MainNotes())
        noted = noted || note.contains(QStringLiteral("SAME"));
    EXPECT_TRUE(noted) << "the refused name is noted";
}

// --------------------------------------------------------------------------
// Bad input

// A study list of one word in 10,000 running words, and a copy of it cut
// short.
struct TStudyAndCutCopy {
    explicit TStudyAndCutCopy(ScratchDir &dir)
    {
        HandList study;
        study.running_words = 10000;
        study.words = {{QStringLiteral("A"), 50}};
        studyFile = SaveHandList(dir, QStringLiteral("s.lst"), study);
        whole = ScratchDir::read(studyFile);
        // The last 40 bytes are missing while the start is untouched, so the file still begins
        // like a proper list.
        cut = dir.write(QStringLiteral("cut.lst"), whole.left(whole.size() - 40));
    }
    QString studyFile;
    // Kept so that a test can make further damaged copies from the sound bytes.
    QByteArray whole;
    QString cut;
};

// Separates two kinds of failure. A file that doesn't exist, or an empty list of study files, just
// returns false; a reference that exists but can't be read must also be reported with its full
// name.
TEST_F(KeyWordComputation, MissingOrUnreadableReferenceFailsWithItsMessage)
{
    const TStudyAndCutCopy files(dir);
    const QString &studyFile = files.studyFile;
    const QString &cut = files.cut;
    QByteArray foreign = files.whole;
    foreign[0] = char(foreign[0] ^ 0x55);
    const QString other = dir.write(QStringLiteral("other.lst"), foreign);

    {
        // One document serves for all three failing calls, so a failure must also leave it fit to
        // be used again.
        T_WholeKeywordsHolder doc;
        EXPECT_FALSE(Compute(doc, {studyFile}, dir.file(QStringLiteral("none.lst"))));
        EXPECT_FALSE(Compute(doc, {}, studyFile));
        EXPECT_FALSE(Compute(doc, {dir.file(QStringLiteral("none.lst"))}, studyFile));
        EXPECT_TRUE(notices.notices.isEmpty()) << "nothing reported";
    }
    for (const QString &bad : {cut, other}) {
        notices.notices.clear();
        T_WholeKeywordsHolder doc;
        EXPECT_FALSE(Compute(doc, {studyFile}, bad));
        ASSERT_EQ(notices.notices.size(), 1) << bad.toStdString();
        EXPECT_TRUE(notices.notices.first().text.contains(bad)) << notices.notices.first().text.toStdString();
        EXPECT_FALSE(Global_Busy_Dont_Show_Data);
    }
    // The same failure in a quiet run: the message goes to Global_FailureMessage, worded exactly
    // as the format gives it, and no notice is shown.
    ProcessRunContext().Global_run_without_error_messages = true;
    notices.notices.clear();
    T_WholeKeywordsHolder doc;
    EXPECT_FALSE(Compute(doc, {studyFile}, cut));
    EXPECT_EQ(ProcessRunContext().Global_FailureMessage, Format(QString(_MVFailedToReadX), {cut}));
    EXPECT_TRUE(notices.notices.isEmpty());
}

// Two key-word documents computing side by side, each in a run of its own:
// one run keeps its failures quiet, the other tells the user, and the
// process's run (quiet here) decides for neither of them.
TEST_F(KeyWordComputation, TwoRunsSideBySideEachFailInTheirOwnWay)
{
    const TStudyAndCutCopy files(dir);
    // The process is made quiet on purpose. If a document asked the process and not its own run,
    // the second failure would produce no notice and the test would fail. The old value returns
    // when the test ends.
    const QScopedValueRollback<bool> processQuiet(ProcessRunContext().Global_run_without_error_messages, true);

    // The two runs are declared before the documents that are given them, so they outlive those
    // documents, and their messages can still be read after both computations.
    TRunContext quietRun;
    quietRun.Global_run_without_error_messages = true;
    TRunContext toldRun;
    T_WholeKeywordsHolder quiet;
    quiet.SetRunContext(quietRun);
    T_WholeKeywordsHolder told;
    told.SetRunContext(toldRun);
    EXPECT_FALSE(Compute(quiet, {files.studyFile}, files.cut));
    EXPECT_FALSE(Compute(told, {files.studyFile}, files.cut));

    // The quiet run holds the message, the other has none because it showed a notice, and the
    // process's own message stays empty although the process was quiet too.
    EXPECT_EQ(quietRun.Global_FailureMessage, Format(QString(_MVFailedToReadX), {files.cut}));
    EXPECT_TRUE(toldRun.Global_FailureMessage.isEmpty());
    ASSERT_EQ(notices.notices.size(), 1);
    EXPECT_TRUE(notices.notices.first().text.contains(files.cut)) << notices.notices.first().text.toStdString();
    EXPECT_TRUE(ProcessRunContext().Global_FailureMessage.isEmpty());
}

// The missing file stands between two good ones. Its absence makes the whole run false, but does
// not undo the work already done for the first text.
TEST_F(KeyWordComputation, AMissingStudyFileEndsTheRunFalse)
{
    const QString refFile = SaveHandList(dir, QStringLiteral("r.lst"), Reference({{QStringLiteral("A"), 5}}));
    HandList study;
    study.running_words = 10000;
    study.words = {{QStringLiteral("B"), 50}};
    const QString good = SaveHandList(dir, QStringLiteral("s.lst"), study);
    T_WholeKeywordsHolder doc;
    EXPECT_FALSE(Compute(doc, {good, dir.file(QStringLiteral("gone.lst")), good}, refFile));
    EXPECT_NE(FindKW(KeyWords(doc), QStringLiteral("B")), nullptr) << "the first text's key words stay";
}

}  // namespace
