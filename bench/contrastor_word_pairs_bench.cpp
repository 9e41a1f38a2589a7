// The word-pair search of Contrastor over a dictionary-sized word list
// (/usr/share/dict/words, Debian's wamerican list, about 100,000 words, each
// given a frequency from 1 to 10), with every rule and both display options
// on and a minimum length of 2: the indexed search the program runs against
// the plain pairwise scan (every word against every word of lengths L-1, L
// and L+1) on prefixes of 5,000, 10,000 and 20,000 words, measured in the
// same run. The scan's cost grows with the square of the list, so its rate on
// the full list is extrapolated from the largest prefix.

#include "programs/contrastor/contrastor_work.h"
#include "bench/bench_support.h"

#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

const char *const kWordsFile = "/usr/share/dict/words";

const QList<TWordRecord> &DictionaryWords()
{
    static const QList<TWordRecord> words = [] {
        QList<TWordRecord> list;
        QFile file(QString::fromLatin1(kWordsFile));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < lines.size(); ++i)
            list.append({lines[i].trimmed(), int32_t(i % 10 + 1)});
        return list;
    }();
    return words;
}

void SetUpFinder(TContrastorWork &work, qsizetype wordCount)
{
    work.anagrams = true;
    work.insertions = true;
    work.swapped_letters = true;
    work.one_letter_difference = true;
    work.show_frequencies = true;
    work.show_rule = true;
    const QList<TWordRecord> &words = DictionaryWords();
    for (qsizetype i = 0; i < wordCount && i < words.size(); ++i)
        work.AddWord(words[i].word, words[i].frequency);
    work.SortWordLists();
}

constexpr int32_t kMinimumLength = 2;

struct TRunResult {
    qsizetype words = 0;
    qsizetype lines = 0;
    double seconds = 0;
};
// By method and word count.
std::map<std::pair<bool, qsizetype>, TRunResult> results;

// One Compute run over every list, as the window drives it; the lines with
// partners are counted (and their lengths summed so that nothing is
// optimised away).
TRunResult RunCompute(TContrastorWork &work, bool indexed)
{
    TRunResult result;
    const auto start = std::chrono::steady_clock::now();
    if (indexed)
        work.PreparePairIndex();
    qsizetype characters = 0;
    for (int length = kMinimumLength; length <= kMaxWordLength; ++length) {
        for (const TWordRecord &word : work.WordList(length)) {
            if (indexed)
                work.CompareWordWithLists(kMinimumLength, word);
            else
                work.CompareWordWithListsByScan(kMinimumLength, word);
            ++result.words;
            if (!work.output_line.isEmpty()) {
                ++result.lines;
                characters += work.output_line.size();
            }
        }
    }
    benchmark::DoNotOptimize(characters);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void Run(benchmark::State &state, bool indexed)
{
    if (DictionaryWords().isEmpty()) {
        state.SkipWithError("no word list at /usr/share/dict/words (package wamerican)");
        return;
    }
    const qsizetype count = state.range(0) == 0 ? DictionaryWords().size() : qsizetype(state.range(0));
    TContrastorWork work;
    SetUpFinder(work, count);
    TRunResult last;
    for (auto _ : state)
        last = RunCompute(work, indexed);
    results[{indexed, count}] = last;
    state.counters["words/s"] = benchmark::Counter(double(last.words) / last.seconds);
    state.counters["lines"] = double(last.lines);
}

void BM_IndexedSearch(benchmark::State &state) { Run(state, true); }
void BM_PlainScan(benchmark::State &state) { Run(state, false); }

}  // namespace

// 0 stands for the whole list.
BENCHMARK(BM_IndexedSearch)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainScan)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void PrintRates()
{
    const qsizetype all = DictionaryWords().size();
    if (all == 0)
        return;
    std::printf("\nwords per second (all rules, both display options, minimum length %d):\n", kMinimumLength);
    for (const auto &[key, result] : results)
        std::printf("  %-14s %7lld words: %12.0f words/s, %lld lines\n", key.first ? "indexed search" : "plain scan",
                    static_cast<long long>(key.second), double(result.words) / result.seconds,
                    static_cast<long long>(result.lines));
    // Lines must agree wherever both ran.
    for (const qsizetype prefix : {5000, 10000, 20000}) {
        const auto indexed = results.find({true, prefix});
        const auto scan = results.find({false, prefix});
        if (indexed != results.end() && scan != results.end() && indexed->second.lines != scan->second.lines)
            std::printf("  MISMATCH at %lld words: %lld lines against %lld\n", static_cast<long long>(prefix),
                        static_cast<long long>(indexed->second.lines), static_cast<long long>(scan->second.lines));
    }
    const auto full = results.find({true, all});
    const auto scan = results.find({false, 20000});
    if (full != results.end() && scan != results.end()) {
        // The scan compares each word with the words of three lengths: its
        // time grows with the square of the word count.
        const double scale = double(all) / 20000.0;
        const double scanSeconds = scan->second.seconds * scale * scale;
        const double scanRate = double(all) / scanSeconds;
        const double indexedRate = double(full->second.words) / full->second.seconds;
        std::printf("full list, %lld words: indexed %.2f s; plain scan extrapolated from 20,000 words %.0f s\n",
                    static_cast<long long>(all), full->second.seconds, scanSeconds);
        std::printf("factor on the full list: %.0f (indexed %.0f words/s, scan %.0f words/s)\n",
                    indexedRate / scanRate, indexedRate, scanRate);
    }
}

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.application = TBenchApplication::None, .report = &PrintRates});
}
