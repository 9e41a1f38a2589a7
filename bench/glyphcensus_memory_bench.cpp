// The peak memory of Glyphcensus counting a 200 MB text block by block,
// beside the same text held whole as it was read before (bytes, text and
// kinds), each in a child process; the counter is the peak resident memory
// the child adds, in MB.
#include "programs/glyphcensus/glyphcensus_analysis.h"
#include "bench/bench_support.h"

#include "glyphcensus_peak_memory.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace peakmemory;

void BM_GlyphcensusInBlocks200MB(benchmark::State &state)
{
    const QString text = WriteFile(QStringLiteral("text.txt"), "caf\xC3\xA9 words of a line\n", qint64(200) << 20);
    Report(state, [&] {
        TGlyphAnalysis a;
        a.li.LCID = 0x0409;
        a.StartRun();
        QFile file(text);
        return file.open(QIODevice::ReadOnly) && a.AnalyseDevice(file);
    });
}
void BM_GlyphcensusWhole200MB(benchmark::State &state)
{
    const QString text = WriteFile(QStringLiteral("text.txt"), "caf\xC3\xA9 words of a line\n", qint64(200) << 20);
    Report(state, [&] {
        TGlyphAnalysis a;
        a.li.LCID = 0x0409;
        a.StartRun();
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // The text held whole, as it was read before: bytes, text and kinds.
        const QByteArray bytes = file.readAll();
        a.AnalyseText(a.DecodedText(bytes));
        return true;
    });
}
}  // namespace

BENCHMARK(BM_GlyphcensusInBlocks200MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GlyphcensusWhole200MB)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
