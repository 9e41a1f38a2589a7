// The cluster pass (2 to 4 words, all types) over an index of a 20 MB plain
// ASCII text, against awk counting the same n-grams of the same token
// stream in the same run (LC_ALL=C; the number of distinct sequences and
// the sum of their counts must agree), with the ratio of the two times. The text draws Zipf-distributed words from a
// 20,000-word vocabulary. TEXTWORK_BENCH_MB sets another text size.

#include "bench/bench_support.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t ShortestCluster = 2;
constexpr int32_t LongestCluster = 4;
constexpr double SpeedGoal = 3;

qsizetype benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qsizetype megabytes = mb ? std::atoll(mb) : 20;
    return (megabytes > 0 ? megabytes : 20) * 1024 * 1024;
}

struct TBenchIndex {
    QTemporaryDir dir;
    QString textPath;
    QString indexPath;
    bool made = false;
};

// The text, one word per line for awk, and its index as one text.
TBenchIndex &benchIndex()
{
    static TBenchIndex b = [] {
        TBenchIndex made;
        QRandomGenerator random(20261215);
        std::vector<std::string> vocabulary(20000);
        for (std::string &word : vocabulary) {
            word.assign(size_t(1 + random.bounded(9)), 'a');
            for (char &c : word)
                c = char('a' + random.bounded(26));
        }
        const TZipfRanks ranks(vocabulary.size());
        made.textPath = made.dir.filePath(QStringLiteral("words.txt"));
        made.indexPath = made.dir.filePath(QStringLiteral("bench.tokens"));
        QFile file(made.textPath);
        if (!file.open(QIODevice::WriteOnly))
            return made;
        TIndexHandler h(nullptr, nullptr, made.indexPath, imMakeNew, wordlist_settings_rec{});
        if (!h.LoadedTheFiles())
            return made;
        h.SetRunningWordsAtFileStart(0);
        int32_t running = 0, ttr = 0;
        qsizetype written = 0;
        const qsizetype wanted = benchBytes();
        while (written < wanted) {
            const size_t rank = ranks.Pick(random);
            const std::string &word = vocabulary[rank];
            ++running;
            const QString w = QString::fromLatin1(word.data(), qsizetype(word.size()));
            if (!h.HandleAWord(ttr, w, QStringView(), int32_t(w.size()), 0, 1, written, running, running, 0))
                return made;
            file.write(word.data(), qint64(word.size()));
            file.write("\n", 1);
            written += qsizetype(word.size()) + 1;
        }
        file.close();
        if (!h.MakeLastEntryEOT())
            return made;
        one_text_stats_rec stats;
        stats.file_name = made.textPath;
        h.Stats()->AddStats(stats);
        wordlist_settings_rec settings;
        settings.running_words = running;
        made.made = h.ProcessAfterWordHandling(1, settings, {});
        return made;
    }();
    return b;
}

struct TCounts {
    int64_t distinct = 0;
    int64_t total = 0;
};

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
        TIndexHandler h(nullptr, nullptr, b.indexPath, imReadOnly, wordlist_settings_rec{});
        if (!h.LoadedTheFiles()) {
            state.SkipWithError("the index could not be opened");
            return;
        }
        TWordClusterSettingsRec &s = h.IndexSettings.cluster_settings;
        s.min_cluster_length = ShortestCluster;
        s.max_cluster_length = LongestCluster;
        s.min_frequency = 1;
        s.max_working_percent = 100;
        h.IndexSettings.min_type_frequency = 1;
        h.IndexSettings.process_all = 1;
        counts = {};
        h.fOnClusterAddToWordlist = [&counts](TIndexHandler *, const TIndexTypeRec &, float, const TNeighbourRec &rec,
                                              int32_t, int32_t, int32_t, int32_t) {
            ++counts.distinct;
            counts.total += rec.freq;
        };
        if (!h.ComputeClusters()) {
            state.SkipWithError("the cluster pass failed");
            return;
        }
        seconds = double(oursTimer.nsecsElapsed()) / 1e9;
    }
    state.counters["distinct"] = double(counts.distinct);
    state.counters["total"] = double(counts.total);

    // awk over the same tokens, timed once for comparison.
    QElapsedTimer timer;
    timer.start();
    QProcess awk;
    awk.start(QStringLiteral("sh"),
              {QStringLiteral("-c"),
               QStringLiteral("LC_ALL=C awk '{ w[NR] = $1 } END { for (i = 1; i <= NR; i++) { s = w[i]; "
                              "for (k = 1; k < %1 && i + k <= NR; k++) { s = s \" \" w[i + k]; "
                              "if (k + 1 >= %2) c[s]++ } } for (x in c) { d++; t += c[x] } print d, t }' '%3'")
                   .arg(LongestCluster)
                   .arg(ShortestCluster)
                   .arg(b.textPath)});
    if (!awk.waitForFinished(-1)) {
        state.SkipWithError("awk did not finish");
        return;
    }
    const QStringList figures = QString::fromLatin1(awk.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    const double awkSeconds = double(timer.nsecsElapsed()) / 1e9;
    state.counters["awk_seconds"] = awkSeconds;
    state.counters["ratio"] = ReportSpeedRatio("multi-word units", seconds, awkSeconds, SpeedGoal);
    if (figures.size() != 2 || figures[0].toLongLong() != counts.distinct ||
        figures[1].trimmed().toLongLong() != counts.total)
        state.SkipWithError("the counts differ from awk's");
}
BENCHMARK(BM_ComputeClusters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
