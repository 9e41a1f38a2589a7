// Sorting a word list, which rebuilds its frequency view, and rebuilding the
// frequency view alone, against the peer
//   LC_ALL=C sort -s -k2,2nr pairs.txt
// on the same word-frequency pairs in the same run. 1,000,000 entries;
// TEXTWORK_BENCH_ENTRIES sets another number. Progress is hidden: handing
// it to the settings store would be measured instead of the sort.

#include "bench/bench_support.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/wordlist.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

struct TBenchData {
    QTemporaryDir dir;
    QString pairsPath;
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
    for (auto _ : state) {
        list.ToggleMainSortAscends();
        list.DoASort(-1, 0, list.Count() - 1, false);
    }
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
    const QByteArray command = "LC_ALL=C sort -s -k2,2nr '" + d.pairsPath.toLocal8Bit() + "' > '" +
                               d.dir.filePath(QStringLiteral("sorted.txt")).toLocal8Bit() + "'";
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list->Count());
}

}  // namespace

BENCHMARK(BM_SortWithFrequencyView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyViewOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_sort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
