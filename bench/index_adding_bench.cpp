// Adding a text to an index of a user's texts (user_corpus.h): the index of
// all but the last text of the corpus is made first, outside the time; then
// it is opened for adding (which reads every type it holds into the word
// tree, in a shuffled order, as the type numbers follow first occurrence),
// the last text is indexed and the index saved. At the engines' two sizes
// (10 MB and 100 MB; TEXTWORK_BENCH_MB=100 gives 100 MB and 1 GB), against
// the shell adding the text's counts to the saved counts of the rest,
// `(cat counts; tr | sort | uniq -c of the text) | awk` summing them. The
// index's type frequencies after adding must equal the shell's. The report
// prints both ratios, the growth from the small size to the large (goal at
// most 11) and the peak memory, and the opening for adding alone (by the
// clock and by processor time) at each size with its growth: it reads every
// type the index holds.

#include "bench/user_corpus.h"
#include "bench/user_index.h"
#include "core/mv_stats_list.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/index_handler.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <map>

namespace {

TUserGrowth &UserGrowth()
{
    static TUserGrowth growth("adding a text to an index", 1);
    return growth;
}

// The seconds the opening for adding took at each size (from start to end,
// and of processor time), and the types it read.
struct TReading {
    double seconds = 0;
    double cpu_seconds = 0;
    int64_t types = 0;
};
std::map<int, TReading> Readings;

// The corpus of MEGABYTES with its last text moved into a folder of its
// own, the index of the others, and the shell's counts of the others.
struct TExistingIndex {
    QString index;
    QString addedFolder;
    QStringList added;
    QString counts;
    bool made = false;
};

TExistingIndex &ExistingIndex(int megabytes)
{
    static TExistingIndex existing;
    static int madeMegabytes = 0;
    if (madeMegabytes == megabytes)
        return existing;
    existing = {};
    madeMegabytes = megabytes;
    const TUserCorpusHolder &corpus = UserCorpusOfSize(megabytes);
    if (!corpus.made.ok)
        return existing;
    QStringList files = UserCorpusFiles(corpus);
    existing.addedFolder = corpus.dir.filePath(QStringLiteral("added"));
    QDir().mkpath(existing.addedFolder);
    const QString last = existing.addedFolder + u'/' + QFileInfo(files.last()).fileName();
    if (!QFile::rename(files.takeLast(), last))
        return existing;
    existing.added = {last};
    existing.index = corpus.dir.filePath(QStringLiteral("user.tokens"));
    {
        TIndexHandler h(nullptr, nullptr, existing.index, imMakeNew, wordlist_settings_rec{});
        int32_t running = 0;
        if (!h.LoadedTheFiles())
            return existing;
        h.ConvertToUnicode();
        if (!IndexUserTexts(h, files, 1, running) || !h.MakeLastEntryEOT())
            return existing;
        for (const QString &file : files) {
            one_text_stats_rec stats;
            stats.file_name = file;
            h.Stats()->AddStats(stats);
        }
        wordlist_settings_rec settings;
        settings.running_words = running;
        if (!h.ProcessAfterWordHandling(int32_t(files.size()), settings, {}))
            return existing;
    }
    existing.counts = corpus.dir.filePath(QStringLiteral("counts.txt"));
    existing.made = RunMeasuredShell(UserCorpusWordCountPipeline(corpus.folder), existing.counts).ok;
    return existing;
}

// Opens the index for adding, indexes the added text and saves; the time
// the opening took into READING.
bool AddTheText(const TExistingIndex &existing, TReading &reading)
{
    QElapsedTimer opening;
    opening.start();
    const double cpuFrom = ProcessCpuSeconds();
    TIndexHandler h(nullptr, nullptr, existing.index, imAddTexts, wordlist_settings_rec{});
    if (!h.LoadedTheFiles())
        return false;
    reading.seconds = double(opening.nsecsElapsed()) / 1e9;
    reading.cpu_seconds = ProcessCpuSeconds() - cpuFrom;
    const int32_t textsBefore = h.Stats()->Count();
    int32_t running = 0;
    if (!IndexUserTexts(h, existing.added, textsBefore + 1, running) || !h.MakeLastEntryEOT())
        return false;
    one_text_stats_rec stats;
    stats.file_name = existing.added.first();
    h.Stats()->AddStats(stats);
    wordlist_settings_rec settings;
    settings.running_words = running;
    return h.ProcessAfterWordHandling(1, settings, {});
}

std::map<QByteArray, int64_t> AddedCounts;

void BM_AddTextToIndexOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    const TExistingIndex &existing = ExistingIndex(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), existing.made);
    if (!run)
        return;
    TReading &reading = Readings[megabytes];
    for (auto _ : state) {
        bool added = false;
        run->ours = TimedAtPeak([&] { added = AddTheText(existing, reading); });
        if (!added) {
            state.SkipWithError("the text was not added");
            return;
        }
    }
    AddedCounts = UserIndexTypeCounts(existing.index);
    reading.types = int64_t(AddedCounts.size());
    run->types = reading.types;
    state.counters["types"] = double(reading.types);
    state.counters["opening_s"] = reading.seconds;
    state.counters["opening_cpu_s"] = reading.cpu_seconds;
    state.counters["peak_MB"] = run->ours.peak_mb;
}

void BM_shell_add_countsOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    const TExistingIndex &existing = ExistingIndex(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), existing.made);
    if (run)
        RunCountingPeer(state, *run,
                        QStringLiteral("(cat '%1'; %2) | awk '{ c[$2] += $1 } END { for (w in c) print c[w], w }'")
                            .arg(existing.counts, UserCorpusWordCountPipeline(existing.addedFolder)),
                        existing.counts + QStringLiteral(".added"), AddedCounts, "types",
                        QStringLiteral("the index of %1 MB of user texts after adding one").arg(megabytes),
                        "cat | awk");
}

const bool userTextsRegistered = RegisterUserTextBenchmarks(
    "BM_AddTextToIndexOnUserTexts", BM_AddTextToIndexOnUserTexts, "BM_shell_add_countsOnUserTexts",
    BM_shell_add_countsOnUserTexts);

void ReportReadings()
{
    for (const auto &[megabytes, reading] : Readings)
        std::fprintf(stderr, "opening the index of %d MB for adding, reading its %lld types: %.2f s (CPU %.2f s)\n",
                     megabytes, static_cast<long long>(reading.types), reading.seconds, reading.cpu_seconds);
    if (Readings.size() < 2 || Readings.begin()->second.cpu_seconds <= 0)
        return;
    const TReading &small = Readings.begin()->second;
    const TReading &large = Readings.rbegin()->second;
    std::fprintf(stderr, "opening for adding: growth %.2f by CPU (goal <= %g) for %.2f times the types\n",
                 large.cpu_seconds / small.cpu_seconds, UserCorpusGrowthGoal,
                 double(large.types) / double(std::max<int64_t>(small.types, 1)));
}

}  // namespace

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] { ProgressReporter->Hide(); },
                                     .report = [] {
                                         UserGrowth().Report();
                                         ReportReadings();
                                     }});
}
