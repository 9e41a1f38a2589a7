// Loading old files: a 32-bit old word list of BenchEntries() entries (a
// tenth of them lemma heads with three forms) and a 16-bit old concordance
// of 32,000 lines, in entries per second, against `cat FILE > /dev/null` on
// the same files in the same run.

#include "bench_support.h"

#include "programs/legacylift/legacy_state.h"
#include "programs/legacylift/msave16.h"
#include "tests/programs/legacylift/old_file_writer.h"

#include "outside/file_utils.h"
#include "outside/mdef.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Sets both how many lines go into the concordance and the count its two benchmarks divide by
// time, so the rates follow when it changes.
constexpr int conc_lines = 32000;

// The temporary folder is held beside the paths into it because its destructor deletes the files,
// so the paths are good only while this object lives.
struct TBenchFiles {
    QTemporaryDir dir;
    QString wordList;
    QString concordance;
    int entries = 0;
};

// Builds both files on the first call and hands out the same object afterwards. The benchmarks
// call it before their timed loops, so writing the files is not measured.
TBenchFiles &files()
{
    static TBenchFiles f = [] {
        TBenchFiles made;
        made.entries = BenchEntries();
        oldfile::OldWordList w;
        w.signature = QByteArray(list_signature32[0]);
        oldfile::Stats s;
        s.file_size = 1 << 24;
        s.words = made.entries * 5;
        s.name = "C:\\texts\\big.txt";
        w.stats = {s};
        std::vector<oldfile::Entry> block;
        for (int i = 0; i < made.entries; ++i) {
            oldfile::Entry e;
            e.f = 1 + i % 1000;
            e.w = "WORD" + QByteArray::number(i);
            e.next = i + 1;
            // Every tenth entry, from entry 0 on, is a lemma head: its next is negative and it
            // carries three forms. Entry 10 is WORD10 with next -11 and the forms WORD10S,
            // WORD10ED and WORD10ING. Adding one before negating keeps entry 0 negative too, at
            // -1.
            if (i % 10 == 0) {
                e.next = -(i + 1);
                e.forms = {{1, e.w + "S"}, {2, e.w + "ED"}, {3, e.w + "ING"}};
            }
            block.push_back(std::move(e));
            // Entries go out in blocks of 512, and the clear makes the moved-from vector
            // definitely empty before it is filled again. The remainder follows after the loop:
            // 1,000 entries give blocks of 512 and 488.
            if (block.size() == 512) {
                w.blocks.push_back(std::move(block));
                block.clear();
            }
        }
        if (!block.empty())
            w.blocks.push_back(std::move(block));
        made.wordList = made.dir.filePath(QStringLiteral("big.lst"));
        SaveBytesAtomically(made.wordList, oldfile::WordList32(w));

        oldfile::OldConc c;
        c.folders = {"C:\\texts"};
        oldfile::FileDetail d;
        d.name = "big.txt";
        c.details = {d};
        for (int i = 0; i < conc_lines; ++i) {
            oldfile::ConcLine l;
            l.line = "the words to the left of the search word house and the words to its right " + QByteArray::number(i);
            l.where = i * 40;
            l.order[5] = 46;
            // Mixes two kinds of line in one file: 8,000 of the 32,000 are held apart with a tag
            // of their own, the other 24,000 have an inline tag.
            if (i % 4 == 0) {
                l.held_apart = true;
                l.held_tag = "<speaker>";
            } else {
                l.inline_tag = "<p>";
            }
            c.lines.push_back(l);
        }
        made.concordance = made.dir.filePath(QStringLiteral("big.cnc"));
        SaveBytesAtomically(made.concordance, oldfile::Conc16(c));
        return made;
    }();
    return f;
}

// Runs the peer through a shell, so each iteration also pays for starting the processes. The
// single quotes keep a path with spaces in one piece.
void catFile(benchmark::State &state, const QString &path, int64_t entries)
{
    const QByteArray line = (QStringLiteral("cat '") + path + QStringLiteral("' > /dev/null")).toLocal8Bit();
    for (auto _ : state)
        if (std::system(line.constData()) != 0)
            state.SkipWithError("cat failed");
    // The library multiplies this count by the iterations and divides by the time: 32,000 entries
    // over 4 iterations in 2 seconds show as 64,000 a second.
    state.counters["entries/s"] = benchmark::Counter(double(entries), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

void BM_LoadOldWordList32(benchmark::State &state)
{
    const TBenchFiles &f = files();
    for (auto _ : state) {
        // The outputs are declared inside the loop so that each load starts from empty holders.
        // Freeing the loaded list therefore counts in the time as well.
        int32_t start = 0, listCount = 0, totalWords = 0;
        bool was16 = false, more = false, languageStored = false, changed = false;
        uint8_t group = 0, language = 0, kind = 0;
        save_rec_type settings;
        std::unique_ptr<TStatsHolderList> stats;
        std::unique_ptr<TWdList> words;
        if (!LoadOldWordList(f.wordList, start, listCount, was16, more, languageStored, changed, group, language,
                             settings, stats, words, totalWords, kind, false))
            state.SkipWithError("the word list did not load");
        // Keeps the optimizer from treating the loaded list as unused.
        benchmark::DoNotOptimize(words);
    }
    state.counters["entries/s"] = benchmark::Counter(double(f.entries), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.wordList).size());
}

void BM_LoadOldWordList32_cat(benchmark::State &state) { catFile(state, files().wordList, files().entries); }

void BM_LoadOldConcordance16(benchmark::State &state)
{
    const TBenchFiles &f = files();
    for (auto _ : state) {
        // Fresh holders for each pass, as for the word list, with their release timed too.
        old_conc_save_rec_type settings;
        uint8_t group = 0;
        std::unique_ptr<TDir_Info_List> folders;
        std::unique_ptr<TFileDetailsHolderList> details;
        std::unique_ptr<TCollocSortList> collocates;
        std::unique_ptr<TConcList> lines;
        std::unique_ptr<QStringList> notes;
        if (!LoadOldConcordance(f.concordance, settings, group, folders, details, collocates, lines, notes))
            state.SkipWithError("the concordance did not load");
        benchmark::DoNotOptimize(lines);
    }
    state.counters["entries/s"] = benchmark::Counter(double(conc_lines), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(f.concordance).size());
}

void BM_LoadOldConcordance16_cat(benchmark::State &state) { catFile(state, files().concordance, conc_lines); }

// Wall time is used because cat works in a child process, whose CPU time would not show in this
// program's own.
BENCHMARK(BM_LoadOldWordList32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOldWordList32_cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOldConcordance16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadOldConcordance16_cat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// No window is opened here, so the application kind stays at its default and resetting the legacy
// state is the whole set-up.
int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.set_up = [] { ResetLegacyState(); }}); }
