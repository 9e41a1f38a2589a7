// Multi-word units: the cluster pass over small fixture indexes (lengths,
// breaks, counts per text, against an awk n-gram count) and the phrase
// frames (gapped patterns shared by clusters).
#include "corpus/multi_word_units.h"

#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "memory_index_view.h"
#include "testsupport.h"
#include "tests/corpus/index_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <map>

using indexfixture::FixtureIndex;
using testsupport::ScratchDir;

namespace {

// RunClusters fills this by position with a braced list, so the order of the fields must match it:
// base word, frequency and number of texts of the sequence, then the callback's file_number and
// n_files. A field added in the middle would shift the values without an error from the compiler.
struct Reported {
    QString base;
    int32_t freq = 0;
    int32_t n_files = 0;
    // Numbered from 0 when counting per text, where two texts give trees 0 and 1 and trees = 2. A
    // count over all texts together gives trees = 1.
    int32_t tree = 0;
    int32_t trees = 0;
};

// Runs the pass; "base|w1 w2 ..." (with "@tree" when counting per text)
// for every reported sequence.
// With chosen words, "process all" is off and only they are processed.
std::map<QString, Reported> RunClusters(TIndexHandler &h, int32_t minLength, int32_t maxLength, uint8_t breakMode,
                                        bool perText, bool *result = nullptr, const QStringList &chosen = {},
                                        int32_t minFrequency = 1)
{
    // A reference into the handler, so the values stay there after the call. Tests that run the
    // pass twice on one handler rely on every setting used here being written again.
    TWordClusterSettingsRec &s = h.IndexSettings.cluster_settings;
    s.min_cluster_length = minLength;
    s.max_cluster_length = maxLength;
    s.min_frequency = minFrequency;
    s.max_working_percent = 100;
    s.break_mode = breakMode;
    h.IndexSettings.process_all = chosen.isEmpty() ? 1 : 0;
    // The handler may have been through an earlier run, whose chosen words would otherwise be
    // added to the new ones.
    h.ItemsToProcess.clear();
    for (const QString &word : chosen)
        h.AddToItemsToProcess(word);
    h.IndexSettings.clusters_per_text = perText ? 1 : 0;
    std::map<QString, Reported> reported;
    h.fOnClusterAddToWordlist = [&](TIndexHandler *sender, const TIndexTypeRec &base, float, const TNeighbourRec &rec,
                                    int32_t, int32_t, int32_t file_number, int32_t n_files) {
        QString key = sender->TypeRecArrayToString(rec.neighbours).s;
        if (perText)
            key += QStringLiteral("@%1").arg(file_number);
        // The assignment below would silently replace an earlier report of the same sequence, so a
        // second one has to be caught here. When counting per text the key carries the tree, and
        // the same words may come once for each text.
        EXPECT_EQ(reported.count(key), 0u) << key.toStdString();
        reported[key] = {base.w, rec.freq, rec.neighbour_n_files, file_number, n_files};
    };
    // A caller that expects the pass to fail hands in result and judges it itself. Without it, a
    // false return counts as a test failure here.
    const bool ok = h.ComputeClusters();
    if (result)
        *result = ok;
    else
        EXPECT_TRUE(ok);
    return reported;
}

// Drops the figures, so that a test can compare which sequences were reported and nothing else.
QStringList Keys(const std::map<QString, Reported> &m)
{
    QStringList keys;
    for (const auto &[k, v] : m)
        keys << k;
    keys.sort();
    return keys;
}

}  // namespace

TEST(ClusterPass, SequencesOfEveryLengthFollowTheWord)
{
    ScratchDir dir;
    // Four words give three sequences of two, two of three and one of four, six in all. A sequence
    // is listed under its first word, so "w a b c" has the base w.
    auto h = FixtureIndex(dir, {"w a b c"});
    const auto reported = RunClusters(*h, 2, 4, 0, false);
    EXPECT_EQ(Keys(reported), (QStringList{"a b", "a b c", "b c", "w a", "w a b", "w a b c"}));
    EXPECT_EQ(reported.at("w a b c").base, "w");
    EXPECT_TRUE(h->ClustersComputed);
}

TEST(ClusterPass, BreaksEndSequencesButMayCloseThem)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"w a. b c"});
    // In break mode 2 the word before the full stop may still end a sequence, so "w a" stays, but
    // nothing runs on over it: "a b" and all longer sequences go. Mode 0 ignores the stop and
    // gives the same six as a text without one.
    EXPECT_EQ(Keys(RunClusters(*h, 2, 4, 2, false)), (QStringList{"b c", "w a"}));
    EXPECT_EQ(Keys(RunClusters(*h, 2, 4, 0, false)),
              (QStringList{"a b", "a b c", "b c", "w a", "w a b", "w a b c"}));
}

TEST(ClusterPass, CountsTextsAndCountsPerText)
{
    ScratchDir dir;
    // "x y" stands twice in the first text and once in the second, hence frequency 3 in 2 texts.
    // "y x" could arise only from the last word of the first text and the first word of the
    // second.
    auto h = FixtureIndex(dir, {"x y z x y", "x y"});
    const auto overall = RunClusters(*h, 2, 2, 0, false);
    ASSERT_EQ(overall.count("x y"), 1u);
    EXPECT_EQ(overall.at("x y").freq, 3);
    EXPECT_EQ(overall.at("x y").n_files, 2);
    EXPECT_EQ(overall.at("x y").trees, 1);
    EXPECT_EQ(overall.count("y x"), 0u) << "sequences stay inside their text";

    // The same handler counts again, now with one result per text: the total of 3 splits into 2
    // for tree 0 and 1 for tree 1.
    const auto perText = RunClusters(*h, 2, 2, 0, true);
    ASSERT_EQ(perText.count("x y@0"), 1u);
    ASSERT_EQ(perText.count("x y@1"), 1u);
    EXPECT_EQ(perText.at("x y@0").freq, 2);
    EXPECT_EQ(perText.at("x y@1").freq, 1);
    EXPECT_EQ(perText.at("x y@1").trees, 2);
}

// On a table of ten tokens in two texts, the pass asked directly:
//   text 1: a b c a b.   text 2: c a, b a d
// Two-word sequences inside each text, counted by hand: a b 3 (2 texts),
// c a 2 (2 texts), b c, b a and a d 1 each; none runs from b@4 to c@5.
TEST(ClusterPass, TwoWordSequencesOfATableCountedByHand)
{
    // The view stands in for a handler, so CountClusters is tested with no settings or state but
    // those in pass. Each text has five tokens and so four pairs; the hand counts must add up to
    // eight.
    const testsupport::MemoryIndexView view(QStringList{QStringLiteral("a b c a b."), QStringLiteral("c a, b a d")});
    TClusterPass pass;
    pass.settings.min_cluster_length = 2;
    pass.settings.max_cluster_length = 2;
    pass.settings.min_frequency = 1;
    pass.settings.max_working_percent = 100;
    pass.settings.break_mode = 0;
    // The range 2 to 2 has to come through the clamp unchanged: a wider one would add three-word
    // keys that byHand does not hold.
    pass.settings = ClampedClusterSettings(pass.settings);
    pass.min_show = 1;
    std::map<QString, std::pair<int32_t, int32_t>> counted;
    int32_t mostFrequent = 0;
    TRunContext run;
    ASSERT_TRUE(CountClusters(view, view.Types(), pass,
                              [&](const TIndexTypeRec &, float, const TNeighbourRec &rec, int32_t, int32_t, int32_t,
                                  int32_t) {
                                  QStringList words;
                                  // The record holds type numbers, which the view turns back into
                                  // words, so the keys do not depend on how the types are
                                  // numbered.
                                  for (const uint32_t t : rec.neighbours)
                                      words << *view.Word(t);
                                  const QString key = words.join(QLatin1Char(' '));
                                  EXPECT_EQ(counted.count(key), 0u) << key.toStdString();
                                  counted[key] = {rec.freq, rec.neighbour_n_files};
                              },
                              mostFrequent, run));
    const std::map<QString, std::pair<int32_t, int32_t>> byHand{
        {"a b", {3, 2}}, {"c a", {2, 2}}, {"b c", {1, 1}}, {"b a", {1, 1}}, {"a d", {1, 1}}};
    EXPECT_EQ(counted, byHand);
    // Handed back through the reference parameter: the frequency of the commonest sequence, here
    // "a b".
    EXPECT_EQ(mostFrequent, 3);
}

TEST(ClusterPass, ATextWithoutItsTreeEndsThePassWithFalse)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b", "c d"});
    // With the statistics list emptied, a pass that counts per text finds no entry for its texts.
    // It has to return false and leave ClustersComputed unset, so that a partial result is not
    // taken for a finished one.
    h->Stats()->Clear();
    // Starts as true, so the false checked below can only have come from the pass.
    bool ok = true;
    RunClusters(*h, 2, 2, 0, true, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(h->ClustersComputed);
}

TEST(ClusterPass, LengthsOutsideTheWindowAreClamped)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b c"});
    // A maximum of 500 gives no more than the text holds, up to its three words. With the minimum
    // of 3 above the maximum of 2, the minimum wins: lowering it to 2 instead would also report "a
    // b" and "b c".
    EXPECT_EQ(Keys(RunClusters(*h, 2, 500, 0, false)), (QStringList{"a b", "a b c", "b c"}));
    EXPECT_EQ(Keys(RunClusters(*h, 3, 2, 0, false)), (QStringList{"a b c"}));
}

TEST(ClusterPass, TwoAndThreeWordCountsEqualAwk)
{
    // Lower-case words without punctuation, so that awk's splitting at blanks finds the same
    // tokens as the index.
    const QList<QByteArray> texts = {
        "the cat sat on the mat and the cat ran",
        "on the mat the dog sat and the cat sat on the mat",
        "a dog and a cat and a dog",
    };
    ScratchDir dir;
    auto h = FixtureIndex(dir, texts);
    const auto reported = RunClusters(*h, 2, 3, 0, false);
    std::map<QString, int32_t> ours;
    for (const auto &[key, rec] : reported)
        ours[key] = rec.freq;

    // One text to a line: awk's NF ends the sequences at the end of the line, just as the pass
    // ends them at the end of a text.
    const QString input = dir.write("texts.txt", texts.join('\n') + '\n');
    QProcess awk;
    awk.start("awk", {"{ for (i = 1; i < NF; i++) { print $i \" \" $(i+1); if (i + 1 < NF) print $i \" \" $(i+1) \" \" "
                      "$(i+2) } }",
                      input});
    // Also false when awk cannot be started, so a machine without it fails here and not with a
    // puzzling difference between the maps.
    ASSERT_TRUE(awk.waitForFinished(20000));
    // awk prints one line per occurrence, and the tally turns these into frequencies. Sequences
    // found once are in both maps, as RunClusters has a minimum frequency of 1 by default.
    std::map<QString, int32_t> theirs;
    for (const QString &line : QString::fromUtf8(awk.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        ++theirs[line];
    EXPECT_EQ(ours, theirs);
}

// With "process all" off, every sequence holding a chosen word is counted
// once, for the first chosen word in it, including those ending at it.
TEST(ClusterPass, ChosenWordsCountEachSequenceOnce)
{
    // In "a b a" the chosen a stands twice, yet the sequence counts once. With a and c chosen, "a
    // b c" goes to a, the first chosen word in it, and c keeps just "b c". In the last text "y x"
    // is missing, as it holds no chosen word.
    const struct {
        QByteArray text;
        QStringList chosen;
        std::map<QString, int32_t> clusters;  // "base|words" -> frequency
    } cases[] = {
        {"a b a c", {"a"}, {{"a|a b", 1}, {"a|a b a", 1}, {"a|a b a c", 1}, {"a|b a", 1}, {"a|b a c", 1}, {"a|a c", 1}}},
        {"a b c", {"c"}, {{"c|b c", 1}, {"c|a b c", 1}}},
        {"a b c", {"a", "c"}, {{"a|a b", 1}, {"a|a b c", 1}, {"c|b c", 1}}},
        {"x a y x a y", {"a"}, {{"a|x a", 2}, {"a|x a y", 2}, {"a|a y", 2}, {"a|a y x", 1}, {"a|a y x a", 1},
                                {"a|y x a", 1}, {"a|x a y x", 1}, {"a|y x a y", 1}}},
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        auto h = FixtureIndex(dir, {c.text});
        std::map<QString, int32_t> got;
        for (const auto &[key, rec] : RunClusters(*h, 2, 4, 0, false, nullptr, c.chosen))
            got[rec.base + "|" + key] = rec.freq;
        EXPECT_EQ(got, c.clusters) << c.text.toStdString() << " " << c.chosen.join(',').toStdString();
    }
}

// Opening an index leaves its types to be re-read before the first pass;
// the re-read keeps the index's minimum type frequency.
TEST(ClusterPass, TheFirstPassKeepsTheMinimumTypeFrequency)
{
    ScratchDir dir;
    auto h = FixtureIndex(dir, {"a b a b c d"});
    // Set after opening and before the first pass, which is when the types are read again. The 2
    // handed to RunClusters is a different limit, on the sequences: it removes "b a" and "a b a",
    // whose words are frequent enough but which occur once.
    h->IndexSettings.min_type_frequency = 2;
    auto reported = RunClusters(*h, 2, 4, 0, false, nullptr, {}, 2);
    EXPECT_EQ(Keys(reported), (QStringList{"a b"}));
    EXPECT_EQ(reported["a b"].freq, 2);
    EXPECT_EQ(h->IndexSettings.min_type_frequency, 2);
    EXPECT_EQ(h->WordNumberFromWord(u"c"), NoTypeNumber) << "rarer types stay out of the trees";

    // A moving window reads every type; the next pass filters them again.
    EXPECT_NE(h->ComputeMovingWindow(2, 1), nullptr);
    EXPECT_EQ(h->IndexSettings.min_type_frequency, 2);
    EXPECT_EQ(Keys(RunClusters(*h, 2, 4, 0, false, nullptr, {}, 2)), (QStringList{"a b"}));
}

// --- phrase frames

TEST(PhraseFrames, GenerateGapsEveryWordButTheFirst)
{
    // Each Generate replaces the patterns of the one before: two words are too short for a frame,
    // so the second call leaves none of the first call's two. The first word of a pattern is not
    // gapped, which leaves n - 1 gaps for n words.
    TGappedComb comb;
    comb.Generate({1, 2, 3});
    EXPECT_EQ(comb.combis, (std::vector<TTypeRecArray>{{1, AnyWordTypeNumber, 3}, {1, 2, AnyWordTypeNumber}}));
    comb.Generate({1, 2});
    EXPECT_TRUE(comb.combis.empty());
    comb.Generate({1, 2, 3, 4});
    // The shorter runs inside the cluster are gapped too: 1 2 3 4 holds 1 2 3 and 2 3 4, with two
    // patterns each, which makes 7 with the three of full length.
    EXPECT_EQ(comb.combis.size(), 3u * 1 + 2u * 2) << "three gaps at length 4, two at length 3 in two places";
    EXPECT_EQ(comb.combis.front(), (TTypeRecArray{1, AnyWordTypeNumber, 3, 4}));
}

TEST(PhraseFrames, SharedPatternsAreReportedWithTheirClusters)
{
    // a=1, b=2, c=3, d=4
    int entryA = 0, entryB = 0, entryC = 0;
    // The addresses of local ints serve as three distinct entries. The test compares these
    // pointers and does not look behind them, so they must not be used as real list objects.
    auto *abc = reinterpret_cast<TMVBaseListObject *>(&entryA);
    auto *adc = reinterpret_cast<TMVBaseListObject *>(&entryB);
    auto *xyz = reinterpret_cast<TMVBaseListObject *>(&entryC);
    TNeighbourRecList list;
    list.AddANeighbourRec(abc, {1, 1, 5, {1, 2, 3}});
    list.AddANeighbourRec(adc, {1, 1, 7, {1, 4, 3}});
    list.AddANeighbourRec(xyz, {1, 1, 9, {6, 7, 8}});
    EXPECT_EQ(list.shortest_inserted, 3);
    EXPECT_EQ(list.longest_inserted, 3);
    // The range covers the first words of the clusters, 1 and 6, and not all their elements: the 8
    // in the third cluster does not raise the highest.
    EXPECT_EQ(list.lowest_inserted, 1u);
    EXPECT_EQ(list.highest_inserted, 6u);
    list.min_freq = 2;
    std::vector<TNeighbourPatternRec> reported;
    // PhraseFrames hands back a tree, and the callback runs when that tree is traversed. The
    // single frame is 1 * 3 with 5 + 7 = 12. The others, such as 6 * 8 with frequency 9, pass the
    // minimum of 2 but belong to one cluster.
    auto tree = list.PhraseFrames([&reported](const TNeighbourPatternRec &p) { reported.push_back(p); });
    tree->Traverse();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].neighbour_pattern, (TTypeRecArray{1, AnyWordTypeNumber, 3}));
    EXPECT_EQ(reported[0].linked_WL_entries, (std::vector<TMVBaseListObject *>{abc, adc}));
    EXPECT_EQ(reported[0].frequency, 12);

    // Above the summed frequency nothing is reported.
    list.min_freq = 13;
    reported.clear();
    list.PhraseFrames([&reported](const TNeighbourPatternRec &p) { reported.push_back(p); })->Traverse();
    EXPECT_TRUE(reported.empty());
}

TEST(PhraseFrames, OneClusterRepeatingItselfIsNoFrame)
{
    int entryA = 0, entryB = 0;
    auto *repeating = reinterpret_cast<TMVBaseListObject *>(&entryA);
    auto *other = reinterpret_cast<TMVBaseListObject *>(&entryB);
    TNeighbourRecList list;
    // The run 1 2 1 stands in this cluster twice, so its patterns come up more than once, but from
    // the same entry. Repeats inside one cluster do not count as sharing.
    list.AddANeighbourRec(repeating, {1, 1, 5, {1, 2, 1, 2, 1}});
    list.min_freq = 1;
    std::vector<TNeighbourPatternRec> reported;
    list.PhraseFrames([&reported](const TNeighbourPatternRec &p) { reported.push_back(p); })->Traverse();
    EXPECT_TRUE(reported.empty()) << reported.size();

    // A second cluster sharing (1 2 *) makes it a frame of both, each once.
    list.AddANeighbourRec(other, {1, 1, 3, {1, 2, 7}});
    list.PhraseFrames([&reported](const TNeighbourPatternRec &p) { reported.push_back(p); })->Traverse();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].neighbour_pattern, (TTypeRecArray{1, 2, AnyWordTypeNumber}));
    EXPECT_EQ(reported[0].linked_WL_entries, (std::vector<TMVBaseListObject *>{repeating, other}));
    // 5 + 3: the repeating cluster adds its frequency once, although the pattern fits it at two
    // places.
    EXPECT_EQ(reported[0].frequency, 8);
}

TEST(PhraseFrames, SequenceOrderIsByLengthThenUnsignedElements)
{
    // The result is exactly -1, 0 or 1. The last two rows fail if the elements are compared as
    // signed numbers, where 0x80000000 and 0xFFFFFFFF would be negative and come before 1.
    const struct {
        TTypeRecArray a, b;
        int32_t result;
    } cases[] = {
        {{1, 2}, {1, 2, 0}, -1},
        {{1, 2, 0}, {1, 2}, 1},
        {{1, 2}, {1, 2}, 0},
        {{1, 3}, {1, 2}, 1},
        {{0x80000000u}, {1}, 1},
        {{1}, {0xFFFFFFFFu}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareByMWIWordTypes(c.a, c.b), c.result);
}

TEST(PhraseFrames, WithoutAMinimumOnlyPatternsSharedByClustersAreReported)
{
    int entryA = 0, entryB = 0;
    auto *abc = reinterpret_cast<TMVBaseListObject *>(&entryA);
    auto *xyz = reinterpret_cast<TMVBaseListObject *>(&entryB);
    TNeighbourRecList list;
    list.AddANeighbourRec(abc, {1, 1, 5, {1, 2, 3}});
    list.AddANeighbourRec(xyz, {1, 1, 9, {6, 7, 8}});
    // At 0 the frequency no longer holds anything back, so the need for two clusters has to do it
    // alone. The four patterns, such as 1 * 3 and 6 7 *, have one cluster each.
    list.min_freq = 0;
    std::vector<TNeighbourPatternRec> reported;
    list.PhraseFrames([&reported](const TNeighbourPatternRec &p) { reported.push_back(p); })->Traverse();
    // Every pattern here belongs to one cluster, and the seeds to none.
    EXPECT_TRUE(reported.empty()) << reported.size();
}
