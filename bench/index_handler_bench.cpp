// The word-list index over a 100 MB plain ASCII text: every word through
// HandleAWord and the save, against tr -cs 'A-Za-z0-9' '\n' | sort | uniq -c
// on the same file in the same run, sort on one thread as the index is made
// on one (the type frequencies must agree; the ratio of the two speeds is
// printed at the end, goal: ours at least 1.5 times the pipeline's); then
// every place of the commonest word through its token chain, against
// grep -o -w -b WORD | wc -l (the counts must agree). The text draws
// Zipf-distributed words from a 50,000-word vocabulary. TEXTWORK_BENCH_MB
// sets another text size.

#include "bench/bench_support.h"
#include "corpus/index_handler.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

qsizetype benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qsizetype megabytes = mb ? std::atoll(mb) : 100;
    return (megabytes > 0 ? megabytes : 100) * 1024 * 1024;
}

// Seconds of the index and of the pipeline in this run, for the ratio.
double oursSeconds = 0;
double peerSeconds = 0;
constexpr double SpeedGoal = 1.5;

struct TBenchText {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    QString commonest;
};

TBenchText &text()
{
    static TBenchText t = [] {
        TBenchText made;
        QRandomGenerator random(20261215);
        std::vector<std::string> vocabulary(50000);
        for (std::string &word : vocabulary) {
            word.assign(size_t(1 + random.bounded(11)), 'a');
            for (char &c : word)
                c = char('a' + random.bounded(26));
        }
        const TZipfRanks ranks(vocabulary.size());
        const char *separators[] = {" ", " ", ", ", ". ", "\n", " - ", "\t", "\r\n"};
        const qsizetype wanted = benchBytes();
        made.bytes.reserve(wanted + 64);
        while (made.bytes.size() < wanted) {
            const size_t rank = ranks.Pick(random);
            made.bytes += vocabulary[rank];
            made.bytes += separators[random.bounded(int(std::size(separators)))];
        }
        made.commonest = QString::fromStdString(vocabulary[0]);
        made.path = made.dir.filePath(QStringLiteral("words.txt"));
        QFile file(made.path);
        if (file.open(QIODevice::WriteOnly))
            file.write(made.bytes);
        return made;
    }();
    return t;
}

QString indexName()
{
    return text().dir.filePath(QStringLiteral("bench.tokens"));
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::map<std::string, int64_t> &indexCounts()
{
    static std::map<std::string, int64_t> counts;
    return counts;
}

void BM_Index_HandleAWord_and_Save(benchmark::State &state)
{
    const TBenchText &t = text();
    int32_t tokens = 0;
    uint32_t types = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TIndexHandler h(nullptr, nullptr, indexName(), imMakeNew, wordlist_settings_rec{});
        QFile::remove(indexName());
        if (!h.LoadedTheFiles()) {
            state.SkipWithError("the index could not be made");
            return;
        }
        h.SetRunningWordsAtFileStart(0);
        const char *p = t.bytes.constData();
        const qsizetype size = t.bytes.size();
        int32_t running = 0, ttr = 0;
        QString word;
        for (qsizetype i = 0; i < size;) {
            if (!IsWordChar(p[i])) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < size && IsWordChar(p[i]))
                ++i;
            const uint8_t feature = i < size && p[i] == '.' ? uint8_t(tfSentenceEnd) : uint8_t(0);
            // The word is widened into the same buffer each time, as the
            // reader hands the words over from its own buffer.
            word.resize(i - start);
            QChar *units = word.data();
            for (qsizetype k = start; k < i; ++k)
                units[k - start] = QLatin1Char(p[k]);
            ++running;
            h.HandleAWord(ttr, QStringView(word), QStringView(), int32_t(word.size()), 0, 1, start, running, running,
                          feature);
        }
        h.MakeLastEntryEOT();
        if (!h.Save(nullptr, nullptr)) {
            state.SkipWithError("the index could not be saved");
            return;
        }
        oursSeconds = double(clock.nsecsElapsed()) / 1e9;
        tokens = running;
        types = h.overall_index_types;
    }
    state.counters["tokens"] = double(tokens);
    state.counters["types"] = double(types);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());

    TIndexHandler reader(nullptr, nullptr, indexName(), imReadOnly, wordlist_settings_rec{});
    indexCounts().clear();
    if (reader.LoadedTheFiles())
        for (uint32_t n = 0; n < reader.overall_index_types; ++n)
            if (const TIndexTypeRec *rec = reader.PointerFromWordType(n))
                indexCounts()[rec->w.toStdString()] = rec->freq;
}

// Lines "count word" of a shell pipeline over the text.
std::map<std::string, int64_t> RunCounts(const std::string &command, bool *ok)
{
    std::map<std::string, int64_t> counts;
    FILE *pipe = popen(command.c_str(), "r");
    *ok = pipe != nullptr;
    if (!pipe)
        return counts;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char *cursor = line;
        const long long count = std::strtoll(cursor, &cursor, 10);
        while (*cursor == ' ')
            ++cursor;
        std::string word(cursor);
        while (!word.empty() && (word.back() == '\n' || word.back() == '\r'))
            word.pop_back();
        if (!word.empty())
            counts[word] = count;
    }
    *ok = pclose(pipe) == 0;
    return counts;
}

void BM_tr_sort_uniq(benchmark::State &state)
{
    const TBenchText &t = text();
    std::map<std::string, int64_t> counts;
    for (auto _ : state) {
        bool ok = false;
        QElapsedTimer clock;
        clock.start();
        counts = RunCounts("LC_ALL=C tr -cs 'A-Za-z0-9' '\\n' < '" + t.path.toStdString()
                               + "' | LC_ALL=C sort --parallel=1 | uniq -c",
                           &ok);
        peerSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (!ok) {
            state.SkipWithError("tr | sort | uniq failed");
            return;
        }
    }
    state.counters["types"] = double(counts.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());
    if (!indexCounts().empty() && counts != indexCounts())
        state.SkipWithError("the index's type frequencies differ from sort | uniq -c");
}

int64_t &indexPlaces()
{
    static int64_t places = -1;
    return places;
}

void BM_Index_PlacesOfCommonestWord(benchmark::State &state)
{
    TIndexHandler h(nullptr, nullptr, indexName(), imReadOnly, wordlist_settings_rec{});
    if (!h.LoadedTheFiles()) {
        state.SkipWithError("no index to read (run the indexing benchmark first)");
        return;
    }
    for (auto _ : state)
        indexPlaces() = h.ListOfAllContextsToAWord(text().commonest)->Count();
    state.counters["places"] = double(indexPlaces());
}

void BM_grep_o_w_b(benchmark::State &state)
{
    const TBenchText &t = text();
    int64_t places = 0;
    for (auto _ : state) {
        const std::string command = "LC_ALL=C grep -o -w -b '" + t.commonest.toStdString() + "' '"
                                    + t.path.toStdString() + "' | wc -l";
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%lld", reinterpret_cast<long long *>(&places)) != 1) {
            if (pipe)
                pclose(pipe);
            state.SkipWithError("grep | wc failed");
            return;
        }
        pclose(pipe);
    }
    state.counters["places"] = double(places);
    if (indexPlaces() >= 0 && indexPlaces() != places)
        state.SkipWithError("the index's places differ from grep -o -w -b");
}

}  // namespace

BENCHMARK(BM_Index_HandleAWord_and_Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Index_PlacesOfCommonestWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_grep_o_w_b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AYieldProcessProc = &QtYieldProcess;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (oursSeconds > 0 && peerSeconds > 0)
        ReportSpeedRatio("index", oursSeconds, peerSeconds, SpeedGoal);
    benchmark::Shutdown();
    return 0;
}
