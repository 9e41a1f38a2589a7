// The cluster pass (2 to 4 words, all types) over an index of a 20 MB plain
// ASCII text, against awk counting the same n-grams of the same token
// stream in the same run (LC_ALL=C; the number of distinct sequences and
// the sum of their counts must agree), with the ratio of the two times. The
// text draws Zipf-distributed words from a 20,000-word vocabulary.
// TEXTWORK_BENCH_MB sets another text size.
//
// BM_ClustersAgreeOnNonAsciiWords makes, untimed, an index of words of two-,
// three- and four-byte UTF-8 letters and compares every cluster the pass
// gives, word by word, and its frequency with a recount in Python's standard
// library. A disagreement ends the run with a non-zero exit.

#include "bench/bench_index.h"
#include "bench/bench_support.h"
#include "corpus/index_handler.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t ShortestCluster = 2;
constexpr int32_t LongestCluster = 4;
constexpr double SpeedGoal = 3;

qsizetype benchBytes() { return BenchBytes(20); }

TBenchIndex &benchIndex() { return AsciiBenchIndex(20261215, {.Bytes = benchBytes()}); }

struct TCounts {
    int64_t distinct = 0;
    int64_t total = 0;
};

// One cluster pass over the index; EACH gets every cluster with the index
// it came from. False when the pass failed.
template <typename Each>
bool ClusterPass(const TBenchIndex &b, Each each)
{
    TIndexHandler h(nullptr, nullptr, b.indexPath, imReadOnly, wordlist_settings_rec{});
    if (!h.LoadedTheFiles())
        return false;
    TWordClusterSettingsRec &s = h.IndexSettings.cluster_settings;
    s.min_cluster_length = ShortestCluster;
    s.max_cluster_length = LongestCluster;
    s.min_frequency = 1;
    s.max_working_percent = 100;
    h.IndexSettings.min_type_frequency = 1;
    h.IndexSettings.process_all = 1;
    h.fOnClusterAddToWordlist = [&each](TIndexHandler *handler, const TIndexTypeRec &, float,
                                        const TNeighbourRec &rec, int32_t, int32_t, int32_t,
                                        int32_t) { each(*handler, rec); };
    return h.ComputeClusters();
}

void BM_ComputeClusters(benchmark::State &state)
{
    TBenchIndex &b = benchIndex();
    if (!b.made) {
        state.SkipWithError("the index could not be made");
        return;
    }
    TCounts counts;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer oursTimer;
        oursTimer.start();
        counts = {};
        if (!ClusterPass(b, [&counts](TIndexHandler &, const TNeighbourRec &rec) {
                ++counts.distinct;
                counts.total += rec.freq;
            })) {
            state.SkipWithError("the cluster pass failed");
            return;
        }
        seconds = double(oursTimer.nsecsElapsed()) / 1e9;
    }
    state.counters["distinct"] = double(counts.distinct);
    state.counters["total"] = double(counts.total);

    // awk over the same tokens, timed once for comparison.
    const TPeerRun awk = RunShellPeer(
        QStringLiteral("LC_ALL=C awk '{ w[NR] = $1 } END { for (i = 1; i <= NR; i++) { s = w[i]; "
                       "for (k = 1; k < %1 && i + k <= NR; k++) { s = s \" \" w[i + k]; "
                       "if (k + 1 >= %2) c[s]++ } } for (x in c) { d++; t += c[x] } print d, t }' '%3'")
            .arg(LongestCluster)
            .arg(ShortestCluster)
            .arg(b.textPath));
    CheckAgainstPeer(state, awk, "awk", "awk_seconds", "multi-word units", seconds, SpeedGoal,
                     {{double(counts.distinct)}, {double(counts.total)}});
}
BENCHMARK(BM_ComputeClusters)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every sequence of 2 to 4 words of the one-word-a-line text:
// "frequency<TAB>words".
const char *const ClusterRecount = R"PY(
import collections, sys
path, shortest, longest = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, encoding="utf-8") as f:
    words = f.read().split()
counts = collections.Counter()
for n in range(shortest, longest + 1):
    for i in range(len(words) - n + 1):
        counts[" ".join(words[i:i + n])] += 1
for cluster, n in counts.items():
    print("%d\t%s" % (n, cluster))
)PY";

void BM_ClustersAgreeOnNonAsciiWords(benchmark::State &state)
{
    constexpr qsizetype TextBytes = 1024 * 1024;
    TBenchIndex b;
    QRandomGenerator random(20261217);
    if (!MakeBenchIndex(b, NonAsciiVocabulary(2000, random), {.Bytes = TextBytes}, random, true)) {
        state.SkipWithError("the index could not be made");
        return;
    }
    std::map<QString, int64_t> made;
    for (auto _ : state) {
        made.clear();
        const bool passed = ClusterPass(b, [&made](TIndexHandler &h, const TNeighbourRec &rec) {
            QStringList words;
            for (uint32_t type : rec.neighbours) {
                const TIndexTypeRec *typeRec = h.PointerFromWordType(type);
                words << (typeRec ? typeRec->w : QStringLiteral("#%1").arg(type));
            }
            made[words.join(QLatin1Char(' '))] += rec.freq;
        });
        if (!passed) {
            state.SkipWithError("the cluster pass failed");
            return;
        }
    }
    const TPeerRun recount = RunPythonRecount(
        ClusterRecount, {b.textPath, QString::number(ShortestCluster), QString::number(LongestCluster)});
    if (RecountRan(state, recount))
        CheckCountsAgainstRecount(state, made, TabbedCounts(recount.out), "clusters",
                                  QStringLiteral("the clusters of an index of words outside ASCII"));
}
BENCHMARK(BM_ClustersAgreeOnNonAsciiWords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
