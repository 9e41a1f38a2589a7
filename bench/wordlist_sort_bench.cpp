// Sorting a word list, which rebuilds its frequency view, and rebuilding the
// frequency view alone, against the peer
//   LC_ALL=C sort --parallel=1 -s -k2,2nr pairs.txt
// on the same word-frequency pairs in the same run. 1,000,000 entries;
// TEXTWORK_BENCH_ENTRIES sets another number. Progress is hidden: handing
// it to the settings store would be measured instead of the sort. The run
// ends with whether the frequency view lists the frequencies in the order
// the peer's output does, and the ratio of the peer's time to that of the
// sort with its frequency view (goal: at least 0.5).
//
// BM_FrequencyViewAgreesOnNonAsciiWords sorts, untimed, a Unicode list of
// words of two-, three- and four-byte UTF-8 letters and an 8-bit list of
// windows-1252 words, and checks each frequency view against the peer's
// order of the same pairs: the frequencies row by row, and the words paired
// with each frequency. A disagreement ends the run with a non-zero exit.

#include "bench/bench_support.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/wordlist.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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
bool FrequenciesAgreeWithPeer(TMVWordList &list, const QString &sortedPath)
{
    QFile sorted(sortedPath);
    if (!sorted.open(QIODevice::ReadOnly))
        return false;
    for (int32_t row = 0; row < list.Count(); ++row) {
        const QByteArray line = sorted.readLine();
        const qsizetype tab = line.indexOf('\t');
        int32_t at = row;
        if (tab < 0 || line.mid(tab + 1).trimmed().toInt() != list.WordlistData(true, at).f)
            return false;
    }
    return sorted.readLine().isEmpty();
}

bool FrequenciesAgreeWithPeer(TBenchData &d) { return FrequenciesAgreeWithPeer(*d.list, d.sortedPath); }

// The words of each frequency, as the frequency view gives them and as the
// peer's lines do; equal when no word was lost, garbled or paired with
// another's frequency.
using TWordsByFrequency = std::map<int32_t, QStringList>;

TWordsByFrequency ViewWords(TMVWordList &list, uint32_t codePage)
{
    TWordsByFrequency words;
    for (int32_t row = 0; row < list.Count(); ++row) {
        int32_t at = row;
        const TWordlist_entry_rec d = list.WordlistData(true, at);
        words[d.f] << d.w.ToWideString(codePage);
    }
    for (auto &[frequency, same] : words)
        same.sort();
    return words;
}

TWordsByFrequency PeerWords(const QByteArray &sorted)
{
    TWordsByFrequency words;
    for (const QByteArray &line : sorted.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            words[line.mid(tab + 1).toInt()] << QString::fromUtf8(line.left(tab));
    }
    for (auto &[frequency, same] : words)
        same.sort();
    return words;
}

void BM_FrequencyViewAgreesOnNonAsciiWords(benchmark::State &state)
{
    constexpr int Entries = 100000;
    constexpr uint32_t EightBitPage = 1252;
    QRandomGenerator random(20261217);
    const std::vector<QString> vocabulary = NonAsciiVocabulary(Entries, random);
    QTemporaryDir dir;
    int64_t listsDiffering = 0;
    for (auto _ : state) {
        for (const bool unicode : {true, false}) {
            TMVWordList list(&EntryClassOf<TWordlistEntry>, nullptr, 0);
            list.SetUnicode(unicode);
            QByteArray pairs;
            for (size_t i = 0; i < vocabulary.size(); ++i) {
                TWordlist_entry_rec rec;
                if (unicode) {
                    rec.w = TStoredWord::Wide(vocabulary[i]);
                } else {
                    QStringEncoder encoder("windows-1252");
                    const QByteArray bytes = encoder.encode(vocabulary[i]);
                    if (encoder.hasError() || QStringDecoder("windows-1252").decode(bytes) != vocabulary[i])
                        continue;
                    rec.w = TStoredWord::Ansi(bytes);
                }
                rec.f = std::max(1, int(1000.0 / double(1 + (i * 7919) % vocabulary.size())));
                rec.n_files = 1;
                list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
                pairs += vocabulary[i].toUtf8() + '\t' + QByteArray::number(rec.f) + '\n';
            }
            const QString pairsPath = dir.filePath(QStringLiteral("pairs.txt"));
            QFile file(pairsPath);
            if (!file.open(QIODevice::WriteOnly) || file.write(pairs) != pairs.size()) {
                state.SkipWithError("the pairs could not be written");
                return;
            }
            file.close();
            list.EnsureAlphabeticalAscendingSort();
            list.ToggleMainSortAscends();
            list.DoASort(-1, 0, list.Count() - 1, false);
            const TPeerRun run = RunShellPeer(QStringLiteral("LC_ALL=C sort --parallel=1 -s -k2,2nr '%1' | tee '%2'")
                                                  .arg(pairsPath, dir.filePath(QStringLiteral("sorted.txt"))));
            if (!run.ok) {
                state.SkipWithError("sort failed");
                return;
            }
            const bool agree = FrequenciesAgreeWithPeer(list, dir.filePath(QStringLiteral("sorted.txt"))) &&
                               ViewWords(list, EightBitPage) == PeerWords(run.out);
            listsDiffering += agree ? 0 : 1;
            state.counters[unicode ? "unicode_entries" : "cp1252_entries"] = list.Count();
        }
    }
    state.counters["lists_differing"] = double(listsDiffering);
    if (listsDiffering > 0)
        ReportDisagreement(state, QStringLiteral("the frequency view of words outside ASCII differs from sort's in "
                                                 "%1 of the 2 lists")
                                      .arg(listsDiffering));
}

// False when both sides ran and disagree.
bool ReportAgreementAndRatio()
{
    TBenchData &d = data();
    if (oursSeconds <= 0 || peerSeconds <= 0 || d.sortedPath.isEmpty())
        return true;
    const bool agree = FrequenciesAgreeWithPeer(d);
    std::fprintf(stderr, "agreement: frequency view and peer order: %s\n", agree ? "agree" : "DISAGREE");
    if (!agree)
        ReportDisagreement(QStringLiteral("the frequency view differs from the peer's order"));
    ReportSpeedRatio("word-list sort", oursSeconds, peerSeconds, SpeedGoal);
    return agree;
}

}  // namespace

BENCHMARK(BM_SortWithFrequencyView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyViewOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_sort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrequencyViewAgreesOnNonAsciiWords)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.application = TBenchApplication::None, .report = [] { ReportAgreementAndRatio(); }});
}
