// The counting tree counting the words of a 100 MB plain ASCII text, against
// tr -s '[:space:]' '\n' | sort --parallel=1 | uniq -c on the same file in
// the same run, sort on one thread as the tree counts on one; the two word
// lists and counts must agree (the run ends with a non-zero exit otherwise). The
// text draws Zipf-distributed words from a 50,000-word vocabulary, as a
// corpus would. The tree yields at every node through MyYieldProcess with
// the Qt event pump installed, as in the programs.
//
// Then 20,000 distinct words inserted in sorted order (every node hangs to
// the right: a chain 20,000 deep) against the same words in shuffled order,
// to show what the unbalanced shape costs. TEXTWORK_BENCH_MB sets another
// text size.
//
// Then the loaders of saved lists, which hold their words sorted: the
// detailed consistency of four saved word lists of 20,000 and of 80,000
// words each, half of each list's words shared with the others. Each list's
// words go into the tree as one sorted run merged with it, so the time grows
// with the words (goal: at most 6 times the time for four times the words;
// inserted one at a time the sorted words would hang in chains, 16 times).

#include "bench/bench_support.h"
#include "core/General_Trees.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/detailed_consistency_list.h"
#include "corpus/detailed_consistency_making.h"
#include "corpus/wordlist_document.h"
#include "outside/my_types.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TWordRec {
    std::string word;
    int64_t count = 1;
};

int32_t CompareWordRecs(void *a, void *b)
{
    const int c = static_cast<TWordRec *>(a)->word.compare(static_cast<TWordRec *>(b)->word);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The word-count tree as a word list builds it: a key record per lookup,
// copied when new, counted when found, freed through the deleting hook.
class TWordCountTree : public TGeneral_Tree {
public:
    TWordCountTree() : TGeneral_Tree(&CompareWordRecs) {}
    ~TWordCountTree() override { Clear(); }

    void AddWord(std::string_view word)
    {
        key_.word.assign(word);
        anything item;
        item.this_ = &key_;
        Add_One(item);
    }
    std::vector<std::pair<std::string, int64_t>> Counts()
    {
        std::vector<std::pair<std::string, int64_t>> counts;
        counts.reserve(size_t(counter));
        Traverse([&](anything_ptr node) {
            const auto *rec = static_cast<TWordRec *>(node->this_);
            counts.emplace_back(rec->word, rec->count);
        });
        return counts;
    }

protected:
    void Do_Found_Match(anything_ptr item) override { ++static_cast<TWordRec *>(item->this_)->count; }
    void Do_Added_One(anything_ptr item) override { item->this_ = new TWordRec{key_.word, 1}; }
    void Do_Deleting(anything_ptr item) override { delete static_cast<TWordRec *>(item->this_); }

private:
    TWordRec key_;
};

qsizetype benchBytes() { return BenchBytes(100); }

std::string RandomWord(QRandomGenerator &random)
{
    std::string word(size_t(1 + random.bounded(11)), 'a');
    for (char &c : word)
        c = char('a' + random.bounded(26));
    return word;
}

struct TBenchText {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
};

TBenchText &text()
{
    static TBenchText t = [] {
        TBenchText made;
        QRandomGenerator random(20261215);
        std::vector<std::string> vocabulary(50000);
        for (std::string &word : vocabulary)
            word = RandomWord(random);
        const TZipfRanks ranks(vocabulary.size());
        const char *separators[] = {" ", " ", " ", " ", "\n", "  ", "\t", "\r\n"};
        const qsizetype wanted = benchBytes();
        made.bytes.reserve(wanted + 64);
        while (made.bytes.size() < wanted) {
            made.bytes += vocabulary[ranks.Pick(random)];
            made.bytes += separators[random.bounded(int(std::size(separators)))];
        }
        made.bytes += '\n';
        made.path = made.dir.filePath(QStringLiteral("words.txt"));
        QFile file(made.path);
        if (file.open(QIODevice::WriteOnly))
            file.write(made.bytes);
        return made;
    }();
    return t;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::vector<std::pair<std::string, int64_t>> CountWithTree(const QByteArray &bytes)
{
    TWordCountTree tree;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        while (p < end && IsSpace(*p))
            ++p;
        const char *start = p;
        while (p < end && !IsSpace(*p))
            ++p;
        if (p > start)
            tree.AddWord(std::string_view(start, size_t(p - start)));
    }
    return tree.Counts();
}

std::vector<std::pair<std::string, int64_t>> CountWithSortUniq(const QString &path, bool *ok)
{
    const TPeerRun run = RunShellPeer(
        QStringLiteral("LC_ALL=C tr -s '[:space:]' '\\n' < '%1' | LC_ALL=C sort --parallel=1 | uniq -c").arg(path));
    *ok = run.ok;
    std::vector<std::pair<std::string, int64_t>> counts;
    for (const auto &[word, count] : CountLines(run.out))
        counts.emplace_back(word.toStdString(), count);
    return counts;
}

std::vector<std::pair<std::string, int64_t>> &treeCounts()
{
    static std::vector<std::pair<std::string, int64_t>> counts;
    return counts;
}

void BM_CountWords_Tree(benchmark::State &state)
{
    const TBenchText &t = text();
    for (auto _ : state)
        treeCounts() = CountWithTree(t.bytes);
    state.counters["types"] = double(treeCounts().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());
}

void BM_CountWords_tr_sort_uniq(benchmark::State &state)
{
    const TBenchText &t = text();
    std::vector<std::pair<std::string, int64_t>> counts;
    for (auto _ : state) {
        bool ok = false;
        counts = CountWithSortUniq(t.path, &ok);
        if (!ok) {
            state.SkipWithError("tr | sort | uniq failed");
            return;
        }
    }
    state.counters["types"] = double(counts.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());
    if (treeCounts().empty())
        treeCounts() = CountWithTree(t.bytes);
    if (counts != treeCounts())
        ReportDisagreement(state, QStringLiteral("the tree's counts differ from sort | uniq -c"));
}

std::vector<std::string> DistinctWords(bool sorted)
{
    QRandomGenerator random(42);
    std::map<std::string, int> unique;
    while (unique.size() < 20000)
        unique.emplace(RandomWord(random) + RandomWord(random), 0);
    std::vector<std::string> words;
    for (const auto &entry : unique)
        words.push_back(entry.first);
    if (!sorted)
        std::shuffle(words.begin(), words.end(), std::mt19937(7));
    return words;
}

void InsertDistinct(benchmark::State &state, bool sorted)
{
    const std::vector<std::string> words = DistinctWords(sorted);
    for (auto _ : state) {
        TWordCountTree tree;
        for (const std::string &word : words)
            tree.AddWord(word);
        benchmark::DoNotOptimize(tree.counter);
        tree.Traverse();
    }
    state.counters["words"] = double(words.size());
}

void BM_Distinct20000_SortedOrder(benchmark::State &state) { InsertDistinct(state, true); }
void BM_Distinct20000_ShuffledOrder(benchmark::State &state) { InsertDistinct(state, false); }

constexpr int SavedLists = 4;
constexpr double LoaderGrowthGoal = 6;

// The processor seconds of each loader at each number of words, for the
// growth.
std::map<std::string, std::map<int, double>> LoaderSeconds;

// SAVEDLISTS word lists of WORDS words each, sorted as a made list holds
// them, saved in DIR: list k holds words k * WORDS / 2 on, so that each
// shares half its words with the next.
QStringList SavedWordLists(const QTemporaryDir &dir, int words)
{
    QStringList files;
    for (int k = 0; k < SavedLists; ++k) {
        T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        TMVWordList &list = doc.Words();
        list.SetUnicode(true);
        list.SetCapacity(words);
        for (int i = 0; i < words; ++i) {
            const int n = k * words / 2 + i;
            TWordlist_entry_rec rec;
            rec.n_files = 1;
            rec.f = 1 + n % 97;
            rec.w = TStoredWord::Wide(QStringLiteral("w%1").arg(n, 7, 36, QLatin1Char('0')).toUpper());
            list.Add(CreateEntry<TWordlistEntry>(&list, true, rec));
        }
        list.DoAlphabeticalAscendingSort();
        one_text_stats_rec stats;
        stats.file_name = QStringLiteral("/texts/list%1.txt").arg(k);
        stats.types = words;
        doc.StatsList().AddStats(stats);
        doc.StatsList().Overall_stats = stats;
        const QString file = dir.filePath(QStringLiteral("list%1.lst").arg(k));
        SetCurrentTool(WordlistTool);
        if (doc.SaveToFile(file, 0, 0))
            files << file;
    }
    return files;
}

void BM_LoadSavedLists_DetailedConsistency(benchmark::State &state)
{
    const int words = int(state.range(0));
    QTemporaryDir dir;
    const QStringList files = SavedWordLists(dir, words);
    if (files.size() != SavedLists) {
        state.SkipWithError("the lists could not be saved");
        return;
    }
    double seconds = 0;
    int32_t rows = 0;
    for (auto _ : state) {
        T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
        const double from = ProcessCpuSeconds();
        const bool made = doc.MakeDetailedConsistencyList(files);
        seconds = ProcessCpuSeconds() - from;
        if (!made) {
            state.SkipWithError("the detailed consistency was not made");
            return;
        }
        rows = doc.DetailedConsistencyList().Count();
    }
    LoaderSeconds["detailed consistency of saved word lists"][words] = seconds;
    state.counters["rows"] = rows;
    // Every word of the lists is a row: the first list's words and half of
    // each other's.
    if (rows != words + (SavedLists - 1) * words / 2)
        ReportDisagreement(state, QStringLiteral("the detailed consistency of %1 lists of %2 words has %3 rows")
                                      .arg(SavedLists)
                                      .arg(words)
                                      .arg(rows));
}

void ReportLoaderGrowth()
{
    for (const auto &[what, seconds] : LoaderSeconds) {
        if (seconds.size() < 2 || seconds.begin()->second <= 0)
            continue;
        const auto &[fewer, fewerSeconds] = *seconds.begin();
        const auto &[more, moreSeconds] = *seconds.rbegin();
        std::fprintf(stderr, "%s: CPU %.3f s at %d words a list, %.3f s at %d: growth %.2f (goal <= %g)\n", what.c_str(),
                     fewerSeconds, fewer, moreSeconds, more, moreSeconds / fewerSeconds, LoaderGrowthGoal);
    }
}

}  // namespace

BENCHMARK(BM_CountWords_Tree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CountWords_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Distinct20000_SortedOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Distinct20000_ShuffledOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadSavedLists_DetailedConsistency)
    ->Arg(20000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] {
        AYieldProcessProc = &QtYieldProcess;
        ProgressReporter->Hide();
    }, .report = &ReportLoaderGrowth});
}
