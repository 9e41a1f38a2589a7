// Moving-window statistics (windows of 1000 tokens in 4 runs) over an index
// of 5 million Zipf-distributed tokens, against a Python script computing
// the same overlaps from the same token stream in the same run (the number
// of overlaps and their sum must agree), with the ratio of the two times.
// TEXTWORK_BENCH_TOKENS sets another token count.

#include "bench/bench_index.h"
#include "bench/bench_support.h"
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

int64_t benchTokens() { return BenchNumber("TEXTWORK_BENCH_TOKENS", 5000000); }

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

TBenchIndex &benchIndex() { return AsciiBenchIndex(20261216, {.Tokens = benchTokens()}); }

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
    // Our overlaps are kept in single precision, the script's in double.
    CheckAgainstPeer(state, script, "the overlap script", "script_seconds", "moving window", seconds, 0,
                     {{double(overlaps)}, {sum, 1e-4 * double(std::max<int64_t>(overlaps, 1))}});
}
BENCHMARK(BM_ComputeMovingWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
