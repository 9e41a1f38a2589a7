// Moving-window statistics (windows of 1000 tokens in 4 runs) over an index
// of 5 million Zipf-distributed tokens, against a Python script computing
// the same overlaps from the same token stream in the same run (the number
// of overlaps and their sum must agree), with the ratio of the two times.
// TEXTWORK_BENCH_TOKENS sets another token count.

#include "bench/bench_support.h"
#include "core/mv_stats_list.h"
#include "corpus/index_handler.h"
#include "corpus/moving_window.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int32_t WindowSize = 1000;
constexpr int32_t Runs = 4;

int64_t benchTokens()
{
    const char *n = std::getenv("TEXTWORK_BENCH_TOKENS");
    const int64_t tokens = n ? std::atoll(n) : 5000000;
    return tokens > 0 ? tokens : 5000000;
}

// The same windows, filters off: the token that fills a window opens the
// next, the last window is the tail when tokens follow the last filling
// one, and a last overlap of 0 takes the one before it.
const char *OverlapScript = R"(
import sys
ws, runs = int(sys.argv[2]), int(sys.argv[3])
toks = open(sys.argv[1]).read().split()
T = len(toks); total = 0.0; n = 0
for r in range(runs):
    s = (ws // runs) * r
    windows = []; cur = set(); counted = 0
    for i in range(s, T):
        counted += 1
        if counted == ws:
            windows.append(cur); cur = set(); counted = 0
        cur.add(toks[i])
    tail = counted > 0
    if tail:
        windows.append(cur)
    ov = []
    for k in range(1, len(windows)):
        a, b = windows[k], windows[k - 1]
        d = 2.0 * len(a & b) / (len(a) + len(b)) if (a or b) else 0.0
        if tail and k == len(windows) - 1 and d == 0 and k >= 2:
            d = ov[-1]
        ov.append(d)
    total += sum(ov); n += len(ov)
print(n, "%.6f" % total)
)";

struct TBenchIndex {
    QTemporaryDir dir;
    QString textPath;
    QString indexPath;
    bool made = false;
};

TBenchIndex &benchIndex()
{
    static TBenchIndex b = [] {
        TBenchIndex made;
        QRandomGenerator random(20261216);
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
        const int64_t wanted = benchTokens();
        for (int64_t t = 0; t < wanted; ++t) {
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

void BM_ComputeMovingWindow(benchmark::State &state)
{
    TBenchIndex &b = benchIndex();
    if (!b.made) {
        state.SkipWithError("the index could not be made");
        return;
    }
    int64_t overlaps = 0;
    double sum = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer oursTimer;
        oursTimer.start();
        TIndexHandler h(nullptr, nullptr, b.indexPath, imReadOnly, wordlist_settings_rec{});
        if (!h.LoadedTheFiles()) {
            state.SkipWithError("the index could not be opened");
            return;
        }
        const std::unique_ptr<TMovingWindow> mw = h.ComputeMovingWindow(WindowSize, Runs);
        overlaps = 0;
        sum = 0;
        for (const std::vector<float> &run : mw->PlotDataHolder().OverlapValues) {
            overlaps += int64_t(run.size());
            for (float v : run)
                sum += v;
        }
        seconds = double(oursTimer.nsecsElapsed()) / 1e9;
    }
    state.counters["overlaps"] = double(overlaps);
    state.counters["sum"] = sum;

    const TPeerRun script = RunPythonRecount(
        OverlapScript, {b.textPath, QString::number(WindowSize), QString::number(Runs)});
    if (!script.ok) {
        state.SkipWithError("the overlap script did not finish");
        return;
    }
    const double scriptSeconds = script.seconds;
    state.counters["script_seconds"] = scriptSeconds;
    state.counters["ratio"] = ReportSpeedRatio("moving window", seconds, scriptSeconds, 0);
    const QStringList figures = QString::fromLatin1(script.out).split(' ', Qt::SkipEmptyParts);
    if (figures.size() != 2 || figures[0].toLongLong() != overlaps
        || std::abs(figures[1].trimmed().toDouble() - sum) > 1e-4 * double(std::max<int64_t>(overlaps, 1)))
        ReportDisagreement(state, QStringLiteral("the overlaps differ from the script's"));
}
BENCHMARK(BM_ComputeMovingWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return BenchExitCode();
}
