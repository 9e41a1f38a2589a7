// Diskkit's file tools on a file of a few hundred MiB (TEXTWORK_BENCH_MB,
// 300 by default) against the system's own tools in the same run: comparing
// two copies that differ near the end against cmp, cutting the file into
// 50 MB chunks against split -b, and restoring it against cat of the chunks.
// One run each; the counter peak_rss_MB is the process's peak resident size
// after the run, which stays flat however large the file is, as everything
// is streamed in blocks. The restored file must equal the original (the run
// fails otherwise).
//
// The duplicate finder on a generated tree of 50,000 files in 2,000 folders
// (TEXTWORK_BENCH_DUP_FILES to change it), by name and by name and size,
// against jdupes -r and fdupes -r when they are installed (they compare
// contents, so they do more work), with find | sort -f | uniq -di as the
// name-only baseline; the number of duplicated names must equal the
// baseline's.

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/mykpsmall.h"
#include "programs/diskkit/file_duplicate_seeking.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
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

struct TDupTree {
    TDupTree()
    {
        const char *count = std::getenv("TEXTWORK_BENCH_DUP_FILES");
        const int files = count ? std::atoi(count) : 50000;
        const int folders = std::max(1, files / 25);
        uint32_t x = 7;
        for (int f = 0; f < folders; ++f) {
            const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(f % 40).arg(f));
            QDir().mkpath(folder);
            for (int k = 0; k < files / folders; ++k) {
                x = x * 1664525u + 1013904223u;
                // About one name in six recurs somewhere in the tree.
                const uint32_t name = (x >> 8) % uint32_t(files * 5 / 6);
                QFile out(folder + QStringLiteral("/t%1.txt").arg(name));
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(name % 97));
            }
        }
    }
    QTemporaryDir dir;
};

TDupTree &DupTree()
{
    static TDupTree tree;
    return tree;
}

int32_t SeekOnce(bool sizes, int &names)
{
    QSet<QString> seen;
    TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, {}, [&seen](int32_t, int32_t, const TDupRecord &r) {
        seen.insert(r.sr.Name);
    });
    const int32_t redundant = seeker.SeekDuplicatesIn(DupTree().dir.path(), {}, true, true, false, false, sizes,
                                                      true, {}, QStringLiteral("*.*"), {});
    names = int(seen.size());
    return redundant;
}

int BaselineNames()
{
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f -printf '%f\\n' | sort -f | uniq -di | wc -l"),
                                    QStringLiteral("sh"), DupTree().dir.path()});
    sh.waitForFinished(-1);
    return sh.readAllStandardOutput().trimmed().toInt();
}

void BM_Duplicates_ByName(benchmark::State &state)
{
    DupTree();
    int names = 0;
    for (auto _ : state)
        SeekOnce(false, names);
    if (names != BaselineNames())
        state.SkipWithError("the names differ from find | sort | uniq");
    state.counters["names"] = names;
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Duplicates_ByNameAndSize(benchmark::State &state)
{
    DupTree();
    int names = 0;
    for (auto _ : state)
        SeekOnce(true, names);
    state.counters["names"] = names;
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Duplicates_find_sort_uniq(benchmark::State &state)
{
    DupTree();
    for (auto _ : state)
        BaselineNames();
}

void PeerDupes(benchmark::State &state, const char *tool)
{
    DupTree();
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) {
        state.SkipWithError("not installed");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        RunPeer(program, {QStringLiteral("-r"), DupTree().dir.path()}, QStringLiteral("/dev/null"));
}

void BM_Duplicates_jdupes(benchmark::State &state) { PeerDupes(state, "jdupes"); }
void BM_Duplicates_fdupes(benchmark::State &state) { PeerDupes(state, "fdupes"); }

}  // namespace

BENCHMARK(BM_Duplicates_ByName)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_ByNameAndSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_find_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_jdupes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_fdupes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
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
