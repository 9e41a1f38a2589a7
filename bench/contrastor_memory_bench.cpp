// The peak memory of Contrastor's word-list reader on a list just under its
// 32 MiB bound, as lines and as the text whose lines the loader takes one at
// a time, and on a 2 GB one it refuses, each in a child process; the
// counter is the peak resident memory the child adds, in MB.
#include "programs/contrastor/text_file_lines.h"
#include "bench/bench_support.h"

#include "glyphcensus_peak_memory.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace peakmemory;

void BM_ContrastorListAtItsBound(benchmark::State &state)
{
    const QString list = WriteFile(QStringLiteral("list.txt"), "house\t3\nmouse\t12\n", MaxWordListFileBytes - (1 << 20));
    Report(state, [&] {
        QStringList lines;
        return LoadTextFileLines(list, lines) && !lines.isEmpty();
    });
}
void BM_ContrastorListAtItsBoundLineByLine(benchmark::State &state)
{
    const QString list = WriteFile(QStringLiteral("list.txt"), "house\t3\nmouse\t12\n", MaxWordListFileBytes - (1 << 20));
    Report(state, [&] {
        QString text;
        qsizetype lines = 0;
        if (!LoadTextFileText(list, text))
            return false;
        ForEachTextLine(text, [&lines](QStringView) { return ++lines > 0; });
        return lines > 0;
    });
}

void BM_ContrastorList2GB(benchmark::State &state)
{
    const QString list = SparseFile(QStringLiteral("huge.txt"), qint64(2) << 30);
    Report(state, [&] {
        QStringList lines;
        return !LoadTextFileLines(list, lines);
    });
}
}  // namespace

BENCHMARK(BM_ContrastorListAtItsBound)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContrastorListAtItsBoundLineByLine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ContrastorList2GB)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
