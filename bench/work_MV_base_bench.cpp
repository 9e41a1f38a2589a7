// Sorting a results list of word-frequency entries, frequency descending and
// then alphabetically under the English (1033) collation, against the peer
//   LC_ALL=en_US.UTF-8 sort --parallel=1 -k1,1nr -k2,2
// run on the same pairs ("frequency word" lines) in the same run; the run
// ends with whether the sorted list's frequencies follow the peer's order and
// the ratio of the peer's time to ours. 1,000,000 entries;
// TEXTWORK_BENCH_ENTRIES sets another number.

#include "bench/bench_support.h"
#include "core/work_MV_base.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The mean seconds of one sort on each side.
double oursSeconds = 0;
double peerSeconds = 0;

double SecondsPerIteration(std::chrono::steady_clock::time_point start, const benchmark::State &state)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
           / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

class TBenchEntry : public TMVBaseListObject {
public:
    using TMVBaseListObject::TMVBaseListObject;
    TStoredWord ThisListsMainWord() override { return word; }
    int32_t WordFrequency() override { return freq; }

    TStoredWord word;
    int32_t freq = 0;
};

class TBenchList : public TMVBaseDataClass {
public:
    TBenchList() : TMVBaseDataClass(&EntryClassOf<TBenchEntry>, 0, 0, true, 1252, 1033, 0)
    {
        SortSettings.mainsorts[0] = SortCompareOf(this, &TBenchList::CompareFreq);
        SortSettings.ascending_orders[0] = 0;
        SortSettings.mainsorts[1] = SortCompareOf(this, &TBenchList::CompareWord);
        SortSettings.ascending_orders[1] = 1;
        SortSettings.SortLevelsAvailable = 1;
    }
    void SetBase(TMVBaseListObject *p, uint8_t) override
    {
        auto *entry = static_cast<TBenchEntry *>(p);
        SortBase.number = entry->freq;
        SortBase.word = entry->word;
    }
    int32_t CompareFreq(TMVBaseListObject *Item, const TCompareKey &key)
    {
        return IntegerComparison(static_cast<TBenchEntry *>(Item)->freq, key);
    }
    int32_t CompareWord(TMVBaseListObject *Item, const TCompareKey &key)
    {
        return comparefunct(LCID(), static_cast<TBenchEntry *>(Item)->word, key.word, key.sort_mode);
    }
};

struct TBenchData {
    QTemporaryDir dir;
    QString pairsPath;
    QString sortedPath;
    TBenchList list;
    std::vector<TMVEntryRef> unsorted;  // the entries in the order they were made
};

// Words of 2 to 11 lower-case letters, partly with accented letters, and
// Zipf-like frequencies: a few frequent words and a long tail of rare ones,
// so the alphabetical level has long runs of equal frequency to order.
TBenchData &data()
{
    static TBenchData *made = [] {
        auto *d = new TBenchData;
        std::mt19937 random(20240601);
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz\u00e9\u00e8\u00e0\u00fc\u00f6");
        std::uniform_int_distribution<int> length(2, 11);
        std::uniform_int_distribution<int> letter(0, int(letters.size()) - 1);
        const int n = BenchEntries();
        QByteArray pairs;
        pairs.reserve(qsizetype(n) * 14);
        d->list.SetCapacity(n);
        for (int i = 0; i < n; ++i) {
            QString word;
            const int len = length(random);
            for (int k = 0; k < len; ++k)
                word += letters.at(letter(random));
            auto entry = CreateEntry<TBenchEntry>(&d->list, true);
            entry->word = TStoredWord::Wide(word);
            entry->freq = std::max(1, int(1000000.0 / double(1 + (i * 7919LL) % n)));
            pairs += QByteArray::number(entry->freq) + ' ' + word.toUtf8() + '\n';
            d->unsorted.push_back(entry);
            d->list.Add(entry);
        }
        d->pairsPath = d->dir.filePath(QStringLiteral("pairs.txt"));
        QFile f(d->pairsPath);
        if (f.open(QIODevice::WriteOnly))
            f.write(pairs);
        return d;
    }();
    return *made;
}

void BM_SortWordFrequencyList(benchmark::State &state)
{
    TBenchData &d = data();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < d.list.Count(); ++i)
            d.list.PutEntry(i, d.unsorted[size_t(i)]);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        d.list.DoASort(-1, 0, d.list.Count() - 1, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    oursSeconds = seconds / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

void BM_Peer_sort_k1nr_k2(benchmark::State &state)
{
    TBenchData &d = data();
    if (std::system("locale -a 2>/dev/null | grep -qi '^en_US\\.utf-\\?8$'") != 0)
        std::fprintf(stderr, "note: the en_US.UTF-8 locale is not installed here; sort compares the words "
                             "in the C locale's byte order\n");
    d.sortedPath = d.dir.filePath(QStringLiteral("sorted.txt"));
    const QByteArray command = QStringLiteral("LC_ALL=en_US.UTF-8 sort --parallel=1 -k1,1nr -k2,2 '%1' > '%2'")
                                   .arg(d.pairsPath, d.sortedPath)
                                   .toLocal8Bit();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("the peer command failed");
    }
    peerSeconds = SecondsPerIteration(start, state);
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

// The frequencies row by row against the peer's lines (the words of a run of
// equal frequency may part: the two collations differ).
bool FrequenciesAgreeWithPeer(TBenchData &d)
{
    QFile sorted(d.sortedPath);
    if (!sorted.open(QIODevice::ReadOnly))
        return false;
    for (int32_t row = 0; row < d.list.Count(); ++row) {
        const QByteArray line = sorted.readLine();
        const auto *entry = static_cast<TBenchEntry *>(d.list.GetEntry(row));
        if (line.left(line.indexOf(' ')).toInt() != entry->freq)
            return false;
    }
    return sorted.readLine().isEmpty();
}

// False when both sides ran and disagree.
bool ReportAgreementAndRatio()
{
    TBenchData &d = data();
    if (oursSeconds <= 0 || peerSeconds <= 0)
        return true;
    const bool agree = FrequenciesAgreeWithPeer(d);
    std::fprintf(stderr, "agreement: frequencies of the sorted list and peer order: %s\n",
                 agree ? "agree" : "DISAGREE");
    ReportSpeedRatio("list sort by the routine", oursSeconds, peerSeconds, 0);
    return agree;
}

}  // namespace

BENCHMARK(BM_SortWordFrequencyList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Peer_sort_k1nr_k2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.application = TBenchApplication::None, .report = [] {
        if (!ReportAgreementAndRatio())
            ReportDisagreement(QStringLiteral("the two sides disagree"));
    }});
}
