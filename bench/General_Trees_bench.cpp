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

#include "bench/bench_support.h"
#include "core/General_Trees.h"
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

qsizetype benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qsizetype megabytes = mb ? std::atoll(mb) : 100;
    return (megabytes > 0 ? megabytes : 100) * 1024 * 1024;
}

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

}  // namespace

BENCHMARK(BM_CountWords_Tree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CountWords_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Distinct20000_SortedOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Distinct20000_ShuffledOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AYieldProcessProc = &QtYieldProcess;
    return RunRegisteredBenchmarks(argc, argv);
}
