// Diskkit's file tools on a file of a few hundred MiB (TEXTWORK_BENCH_MB,
// 300 by default) against the system's own tools in the same run: comparing
// two copies that differ near the end against cmp, cutting the file into
// 50 MB chunks against split -b, and restoring it against cat of the chunks.
// One run each; the counter peak_rss_MB is the process's peak resident size
// after the run, which stays flat however large the file is, as everything
// is streamed in blocks. The restored file must equal the original (the run
// fails otherwise).

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr int64_t kChunk = 50 * 1000 * 1000;

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct TFixture {
    TFixture()
    {
        const char *mb = std::getenv("TEXTWORK_BENCH_MB");
        const int64_t size = int64_t(mb ? std::atoi(mb) : 300) << 20;
        original = dir.filePath(QStringLiteral("big.dat"));
        copy = dir.filePath(QStringLiteral("copy.dat"));
        QFile a(original), b(copy);
        a.open(QIODevice::WriteOnly);
        b.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        uint32_t x = 1;
        for (int64_t done = 0; done < size; done += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i) {
                x = x * 1664525u + 1013904223u;
                block[i] = char(x >> 24);
            }
            a.write(block);
            if (done + block.size() >= size)
                block[block.size() - 100] = char(block[block.size() - 100] ^ 1);
            b.write(block);
        }
        for (const char *sub : {"ours", "split", "back"})
            QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    }
    QString in(const char *sub) const { return dir.filePath(QString::fromLatin1(sub)); }
    QTemporaryDir dir;
    QString original;
    QString copy;
};

TFixture &Fixture()
{
    static TFixture fixture;
    return fixture;
}

bool RunPeer(const QString &program, const QStringList &args, const QString &output = QString())
{
    QProcess p;
    if (!output.isEmpty())
        p.setStandardOutputFile(output);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
}

void BM_Compare_TFileComparer(benchmark::State &state)
{
    TFixture &f = Fixture();
    TFileComparer comparer;
    comparer.FileName1 = f.original;
    comparer.FileName2 = f.copy;
    for (auto _ : state)
        comparer.Compare();
    if (comparer.SameContents || comparer.PercentMatching() < 99.9)
        state.SkipWithError("wrong comparison");
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Compare_cmp(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state)
        RunPeer(QStringLiteral("cmp"), {QStringLiteral("-s"), f.original, f.copy});
}

void BM_Chunk_TFileChunker(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        TFileChunker chunker;
        if (chunker.MakeChunkFiles(f.original, kChunk, f.in("ours"), false) <= 0)
            state.SkipWithError("chunking failed");
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Chunk_split(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state)
        RunPeer(QStringLiteral("split"), {QStringLiteral("-b"), QString::number(kChunk), f.original,
                                          f.in("split") + QStringLiteral("/big.dat.")});
}

void BM_Restore_TFileChunker(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        TFileChunker chunker;
        if (!chunker.RestoreAllChunks(f.in("ours") + QStringLiteral("/big.dat.001"), 0, f.in("back"), false))
            state.SkipWithError("restoring failed");
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
    TFileComparer check;
    check.FileName1 = f.original;
    check.FileName2 = f.in("back") + QStringLiteral("/big.dat");
    if (!check.Compare() || !check.SameContents)
        state.SkipWithError("the restored file differs");
}

void BM_Restore_cat(benchmark::State &state)
{
    TFixture &f = Fixture();
    QStringList chunks = QDir(f.in("split")).entryList(QDir::Files, QDir::Name);
    for (QString &chunk : chunks)
        chunk = f.in("split") + QLatin1Char('/') + chunk;
    for (auto _ : state)
        RunPeer(QStringLiteral("cat"), chunks, f.in("back") + QStringLiteral("/by-cat.dat"));
}

}  // namespace

BENCHMARK(BM_Compare_TFileComparer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Compare_cmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Chunk_TFileChunker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Chunk_split)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Restore_TFileChunker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Restore_cat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    AYieldProcessProc = &QtYieldProcess;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
