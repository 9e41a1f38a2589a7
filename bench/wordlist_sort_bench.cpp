// Sorting a word list, which rebuilds its frequency view, and rebuilding the
// frequency view alone, against the peer
//   LC_ALL=C sort --parallel=1 -s -k2,2nr pairs.txt
// on the same word-frequency pairs in the same run. 1,000,000 entries;
// TEXTWORK_BENCH_ENTRIES sets another number. Progress is hidden: handing
// it to the settings store would be measured instead of the sort. The run
// ends with whether the frequency view lists the frequencies in the order
// the peer's output does, and the ratio of the peer's time to that of the
// sort with its frequency view (goal: at least 0.5).

#include "bench/bench_support.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/wordlist.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double SpeedGoal = 0.5;

// The mean seconds of one sort with its frequency view, and of one peer run.
double oursSeconds = 0;
double peerSeconds = 0;

struct TBenchData {
    QTemporaryDir dir;
    QString pairsPath;
    QString sortedPath;
    std::unique_ptr<TMVWordList> list;
};

// Words of 2 to 11 letters with Zipf-like frequencies, in random order, in
// a Unicode list as a counted text gives.
TBenchData &data()
{
    static TBenchData *made = [] {
        auto *d = new TBenchData;
        ProgressReporter->Hidden = true;
        d->list = std::make_unique<TMVWordList>(&EntryClassOf<TWordlistEntry>, nullptr, 0);
        d->list->SetUnicode(true);
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> length(2, 11);
        std::uniform_int_distribution<int> letter('a', 'z');
        const int n = BenchEntries();
        d->list->SetCapacity(n);
        QByteArray pairs;
        for (int i = 0; i < n; ++i) {
            TWordlist_entry_rec rec;
            QString word;
            const int len = length(random);
            for (int k = 0; k < len; ++k)
                word += QChar(letter(random));
            rec.w = TStoredWord::Wide(word);
            rec.f = std::max(1, int(1000000.0 / double(1 + (i * 7919) % n)));
            rec.n_files = 1;
            d->list->Add(CreateEntry<TWordlistEntry>(d->list.get(), true, rec));
            pairs += word.toLatin1() + '\t' + QByteArray::number(rec.f) + '\n';
        }
        d->pairsPath = d->dir.filePath(QStringLiteral("pairs.txt"));
        QFile file(d->pairsPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(pairs) != pairs.size())
            std::abort();
        return d;
    }();
    return *made;
}

// Each run sorts the list the other way round, so every run has work to do.
void BM_SortWithFrequencyView(benchmark::State &state)
{
    TMVWordList &list = *data().list;
    list.EnsureAlphabeticalAscendingSort();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        list.ToggleMainSortAscends();
        list.DoASort(-1, 0, list.Count() - 1, false);
    }
    oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * list.Count());
}

void BM_FrequencyViewOnly(benchmark::State &state)
{
    TMVWordList &list = *data().list;
    for (auto _ : state)
        list.ComputeFrequencyOrder();
    state.SetItemsProcessed(int64_t(state.iterations()) * list.Count());
}

void BM_Peer_sort(benchmark::State &state)
{
    TBenchData &d = data();
    d.sortedPath = d.dir.filePath(QStringLiteral("sorted.txt"));
    const QByteArray command = "LC_ALL=C sort --parallel=1 -s -k2,2nr '" + d.pairsPath.toLocal8Bit() + "' > '" +
                               d.sortedPath.toLocal8Bit() + "'";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("sort failed");
    }
    peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list->Count());
}

// The frequency view, row by row, against the peer's sorted lines: the words
// may part where frequencies tie (the view keeps entry order, the peer input
// order), the frequencies may not.
bool FrequenciesAgreeWithPeer(TBenchData &d)
{
    QFile sorted(d.sortedPath);
    if (!sorted.open(QIODevice::ReadOnly))
        return false;
    TMVWordList &list = *d.list;
    for (int32_t row = 0; row < list.Count(); ++row) {
        const QByteArray line = sorted.readLine();
        const qsizetype tab = line.indexOf('\t');
        int32_t at = row;
        if (tab < 0 || line.mid(tab + 1).trimmed().toInt() != list.WordlistData(true, at).f)
            return false;
    }
    return sorted.readLine().isEmpty();
}

// False when both sides ran and disagree.
bool ReportAgreementAndRatio()
{
    TBenchData &d = data();
    if (oursSeconds <= 0 || peerSeconds <= 0 || d.sortedPath.isEmpty())
        return true;
    const bool agree = FrequenciesAgreeWithPeer(d);
    std::fprintf(stderr, "agreement: frequency view and peer order: %s\n", agree ? "agree" : "DISAGREE");
    ReportSpeedRatio("word-list sort", oursSeconds, peerSeconds, SpeedGoal);
    return agree;
}

}  // namespace

BENCHMARK(BM_SortWithFrequencyView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyViewOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_sort)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return ReportAgreementAndRatio() ? 0 : 1;
}
