// Converting a folder of 1,000 generated old files (TEXTWORK_BENCH_OLD_FILES
// to change it) through Legacylift's window with "copy to": 16- and 32-bit
// word lists of 10 to about 4,000 words and concordances of 5 to about 1,000
// lines in ten sub-folders, in files and MB per second, against `cp -r` of
// the same folder in the same run. Every file must convert (the run fails
// otherwise). Each converted file is saved atomically, flushed to the disk
// before it takes its name, which the copy does not do.

#include "bench/bench_support.h"
#include "legacylift_bench_support.h"

#include "outside/file_utils.h"
#include "outside/mdef.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

#include <cstdlib>

namespace {

int FileCount() { return int(BenchNumber("TEXTWORK_BENCH_OLD_FILES", 1000)); }

// Words of the western sort order: letter codes start at 48 ("A").
QByteArray CodedWord(int i)
{
    QByteArray w;
    do {
        w += char(48 + (i % 20) * 2);
        i /= 20;
    } while (i > 0);
    return w;
}

struct TBenchTree {
    QTemporaryDir dir;
    QString base;
    int files = 0;
    qint64 bytes = 0;
};

TBenchTree &tree()
{
    static TBenchTree t = [] {
        TBenchTree made;
        made.base = made.dir.filePath(QStringLiteral("old"));
        made.files = FileCount();
        for (int n = 0; n < made.files; ++n) {
            const QString folder = made.base + QStringLiteral("/part%1").arg(n % 10);
            QDir().mkpath(folder);
            QByteArray bytes;
            QString name;
            // Sizes spread from small to large.
            const int size = 1 + (n * 37) % 100;
            if (n % 2 == 0) {
                const int words = 10 + size * 40;
                oldfile::OldWordList w = BenchOldWordList(words, CodedWord, [words](int i) { return words - i; });
                if (n % 4 == 0)
                    w.signature = QByteArray(list_signature32[0]);
                bytes = n % 4 == 0 ? oldfile::WordList32(w) : oldfile::WordList16(w);
                name = QStringLiteral("list%1.lst").arg(n);
            } else {
                oldfile::OldConc c;
                if (n % 4 == 1)
                    c.signature = QByteArray(list_signature32[10]);
                c.settings.with_collocates = 0;
                c.folders = {"C:\\texts"};
                oldfile::FileDetail d{1000, 200, 1, "text.txt"};
                c.details = {d};
                const int lines = 5 + size * 10;
                for (int i = 0; i < lines; ++i) {
                    oldfile::ConcLine l;
                    l.line = "words on the left of the search word house and words on its right " +
                             QByteArray::number(i);
                    l.order = {0, 6, 9, 13, 16, 35, 41, 45, 51, 54, 58, 62};
                    l.where = i * 40;
                    l.filenum = 1;
                    c.lines.push_back(l);
                }
                c.settings.current_entries = lines;
                c.settings.original_entries = lines;
                bytes = n % 4 == 1 ? oldfile::Conc32(c) : oldfile::Conc16(c);
                name = QStringLiteral("conc%1.cnc").arg(n);
            }
            SaveBytesAtomically(folder + u'/' + name, bytes);
            made.bytes += bytes.size();
        }
        return made;
    }();
    return t;
}

void BM_ConvertFolderWithCopyTo(benchmark::State &state)
{
    TBenchTree &t = tree();
    const QString copy = t.dir.filePath(QStringLiteral("copies"));
    int converted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copy).removeRecursively();
        state.ResumeTiming();
        converted = ConvertWithCopyTo(t.base, copy, QStringLiteral("*.*"), true);
    }
    if (converted != t.files)
        state.SkipWithError("not every file converted");
    state.counters["files/s"] = benchmark::Counter(double(t.files), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}

void BM_ConvertFolderWithCopyTo_cp(benchmark::State &state)
{
    TBenchTree &t = tree();
    const QString copy = t.dir.filePath(QStringLiteral("cp-copy"));
    const QByteArray line = (QStringLiteral("cp -r '") + t.base + QStringLiteral("' '") + copy + u'\'').toLocal8Bit();
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copy).removeRecursively();
        state.ResumeTiming();
        if (std::system(line.constData()) != 0)
            state.SkipWithError("cp failed");
    }
    state.counters["files/s"] = benchmark::Counter(double(t.files), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes);
}

BENCHMARK(BM_ConvertFolderWithCopyTo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ConvertFolderWithCopyTo_cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char **argv)
{
    // The bench's settings hold from the application's start until the
    // benchmarks ran.
    std::optional<TLegacyliftBenchSetting> setting;
    return RunBenchMain(argc, argv, {.application = TBenchApplication::Widgets,
                                     .set_up = [&setting] { setting.emplace(); },
                                     .report = [&setting] { setting.reset(); }});
}
