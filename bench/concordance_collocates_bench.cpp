// Counting the collocates (horizons 5 and 5, no boundary limit, case kept)
// of 200,000 concordance lines of eleven words each, against awk counting
// the same (word, position) pairs of the same words written one line per
// concordance line, `awk '{for (i = 1; i <= NF; ++i) c[$i " " i]++} END
// {for (k in c) n++; print n}'` (LC_ALL=C), in the same run. Both report
// lines per second and the number of distinct (word, position) pairs, which
// must agree; the ratio of the two speeds is printed at the end.
//
// The words are drawn from a Zipf-like vocabulary of 5,000 types, so the
// counting tree meets both very frequent and rare words.
// TEXTWORK_BENCH_ENTRIES sets the number of lines (200,000).

#include "bench/bench_support.h"
#include "corpus/concordance_collocates.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int WordsPerLine = 11;
constexpr double SpeedGoal = 2;

// The last timing and pair count of each side, for the ratio and the
// agreement check at the end.
struct TSideFigures {
    double seconds = 0;
    int64_t pairs = -1;
};
TSideFigures ours, peer;
constexpr int Vocabulary = 5000;

int BenchLines()
{
    const char *env = std::getenv("TEXTWORK_BENCH_ENTRIES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200000;
}

struct TLines {
    QTemporaryDir dir;
    QString wordsFile;
    std::vector<std::array<int, WordsPerLine>> lines;
    QStringList vocabulary;
};

TLines &Lines()
{
    static TLines made = [] {
        TLines l;
        for (int i = 0; i < Vocabulary; ++i)
            l.vocabulary << QStringLiteral("w%1").arg(i, 0, 36);
        QRandomGenerator random(20261216);
        // Zipf-like: rank r drawn with probability about 1 / r.
        auto draw = [&] {
            const double u = random.generateDouble();
            return std::min(Vocabulary - 1, int(std::exp(u * std::log(double(Vocabulary)))) - 1);
        };
        const int n = BenchLines();
        l.lines.resize(size_t(n));
        QByteArray text;
        for (auto &line : l.lines) {
            for (int k = 0; k < WordsPerLine; ++k) {
                line[size_t(k)] = k == 5 ? 0 : draw();
                text += l.vocabulary[line[size_t(k)]].toLatin1();
                text += k + 1 < WordsPerLine ? ' ' : '\n';
            }
        }
        l.wordsFile = l.dir.filePath(QStringLiteral("lines.txt"));
        QFile out(l.wordsFile);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
        return l;
    }();
    return made;
}

// One document line of the eleven words, the node at the midpoint.
TConcordEntryRec LineRecord(const TLines &l, const std::array<int, WordsPerLine> &words)
{
    QString text;
    std::array<int, WordsPerLine> starts{};
    for (int k = 0; k < WordsPerLine; ++k) {
        if (k > 0)
            text += QLatin1Char(' ');
        starts[size_t(k)] = int(text.size());
        text += l.vocabulary[words[size_t(k)]];
    }
    TConcordEntryRec d;
    d.conc_line = TStoredWord::Wide(text);
    d.tag_context = TStoredWord::Wide(QString());
    d.midpoint = int16_t(starts[5]);
    d.filename_num = 1;
    d.other_context_words = std::make_shared<TSortInfoRecList>();
    d.tag_positions_in_line = std::make_shared<TTagPositionsList>();
    d.other_left_collocs = std::make_shared<TSortInfoRecList>();
    d.other_right_collocs = std::make_shared<TSortInfoRecList>();
    for (int k = 0; k < WordsPerLine; ++k) {
        TSortInfoRec &p = d.fixed_sort_positions[size_t(k)];
        p.start_position = int16_t(starts[size_t(k)] - starts[5]);
        p.word_length = int16_t(l.vocabulary[words[size_t(k)]].size());
    }
    return d;
}

void BM_ComputeCollocates(benchmark::State &state)
{
    TLines &l = Lines();
    ProgressReporter->Hide();
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.CollocateHorizons = {5, 5};
    settings.collocate_stop_at = 0;
    settings.pattern_min_frequency = 1;
    settings.collocate_min_texts = 0;
    settings.pattern_min_length = 0;
    SetConcSaveRec(settings);
    T_WholeConcordHolder doc;
    doc.fSettings.keep_case = 1;
    doc.SearchWords().AddASearchWord(l.vocabulary[0]);
    TConcordanceList &list = doc.ConcordanceList();
    for (const auto &words : l.lines)
        list.Add(CreateEntry<TConcordanceEntry>(&list, true, LineRecord(l, words)));
    int64_t pairs = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!doc.ComputeCollocates()) {
            state.SkipWithError("no collocates");
            return;
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        pairs = 0;
        TCollocateList &collocates = doc.CollocateList();
        for (int32_t i = 0; i < collocates.Count(); ++i)
            for (int32_t count : collocates.CollocateData(i).position_freqs.value)
                pairs += count > 0;
    }
    state.counters["pairs"] = double(pairs);
    state.counters["lines_per_s"] = seconds > 0 ? double(l.lines.size()) / seconds : 0;
    ours = {seconds, pairs};
}

void BM_awk(benchmark::State &state)
{
    TLines &l = Lines();
    if (QStandardPaths::findExecutable(QStringLiteral("awk")).isEmpty()) {
        state.SkipWithError("awk is not installed: no peer figures");
        return;
    }
    int64_t pairs = 0;
    double seconds = 0;
    for (auto _ : state) {
        QProcess awk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        awk.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        awk.start(QStringLiteral("awk"),
                  {QStringLiteral("{for (i = 1; i <= NF; ++i) c[$i \" \" i]++} END {for (k in c) n++; print n}"),
                   l.wordsFile});
        awk.waitForFinished(-1);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        pairs = awk.readAllStandardOutput().trimmed().toLongLong();
    }
    state.counters["pairs"] = double(pairs);
    state.counters["lines_per_s"] = seconds > 0 ? double(l.lines.size()) / seconds : 0;
    peer = {seconds, pairs};
}

BENCHMARK(BM_ComputeCollocates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_awk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    // A private settings store and data folder for the run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ours.seconds > 0 && peer.seconds > 0) {
        ReportSpeedRatio("collocates", ours.seconds, peer.seconds, SpeedGoal);
        if (ours.pairs != peer.pairs) {
            std::fprintf(stderr, "the pairs differ from awk's: %lld against %lld\n", (long long)ours.pairs,
                         (long long)peer.pairs);
            return 1;
        }
    }
    return 0;
}
