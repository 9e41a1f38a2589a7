// Adding a folder tree to a chosen-texts set and saving the set, against
// `find DIR -type f | wc -l` over the same tree in the same run. The tree
// holds 100,000 small files (TEXTWORK_BENCH_FILES sets another number) in
// 100 folders of 10 sub-folders each.

#include "core/chosenfilesbase_private.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

int benchFiles() { return int(BenchNumber("TEXTWORK_BENCH_FILES", 100000)); }

// The holder owns the folder on disk: QTemporaryDir removes it with everything in it when the
// holder is destroyed.
struct TBenchTree {
    QTemporaryDir dir;
    int files = 0;
};

// Makes the tree on the first call and returns the same one afterwards, so both benchmarks walk
// the same files. Each of them calls this before its timed loop, which keeps the making of the
// files out of the figures.
TBenchTree &tree()
{
    static TBenchTree t = [] {
        TBenchTree made;
        const int total = benchFiles();
        // 100,000 files give 100 to a folder. Below 1000 files the division gives 0, and the lower
        // bound of 1 keeps the divisions by perFolder valid.
        const int perFolder = std::max(1, total / 1000);
        for (int i = 0; i < total; ++i) {
            const int folder = i / perFolder;
            // With 100 files to a folder, file 12345 has folder 123 and goes to top12/sub3.
            const QString path = made.dir.path() + QStringLiteral("/top%1/sub%2").arg(folder / 10).arg(folder % 10);
            // The first file of each folder makes the folder, before anything is opened in it.
            if (i % perFolder == 0)
                QDir().mkpath(path);
            QFile f(path + QStringLiteral("/text%1.txt").arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write("a small text\n");
        }
        made.files = total;
        return made;
    }();
    return t;
}

void BM_AddFolderTreeAndSave(benchmark::State &state)
{
    TBenchTree &t = tree();
    for (auto _ : state) {
        // A new set for each iteration, so that none starts with the files of the one before.
        TSharedChosenFilesClass set(false, {}, 10);
        const int added = set.AddedFolderContents(t.dir.path(), QStringLiteral("*.txt"), true, false);
        if (added != t.files)
            state.SkipWithError("the walk missed files");
        // Saved into memory, so the time holds the writing of the set but not of a disk file.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!set.SaveToStream(buffer))
            state.SkipWithError("saving failed");
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * t.files);
}

void BM_AddFolderTree_find(benchmark::State &state)
{
    TBenchTree &t = tree();
    const QByteArray command = QStringLiteral("find '%1' -type f | wc -l > /dev/null").arg(t.dir.path()).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("the peer command failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * t.files);
}

}  // namespace

// Wall-clock time for both, because the processor time of the shell's child processes is not
// counted in this process.
BENCHMARK(BM_AddFolderTreeAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AddFolderTree_find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
