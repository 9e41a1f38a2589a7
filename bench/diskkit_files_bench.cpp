// Diskkit's file tools on a file of a few hundred MiB (TEXTWORK_BENCH_MB,
// 300 by default) against the system's own tools in the same run: comparing
// two copies that differ near the end against cmp, cutting the file into
// 50 MB chunks against split -b, and restoring it against cat of the chunks.
// The file's name is not ASCII. The counter peak_rss_MB is the process's
// peak resident size after the run, which stays flat however large the file
// is, as everything is streamed in blocks.
//
// Each chunk is on the disk before it is named, and the restored file before
// it takes its name; split's and cat's files may be in the system's cache
// only when they end. Each peer is therefore measured twice: alone, and
// followed by a sync of the files it wrote and of their folder (sync FILES
// FOLDER). Each side prints its wall time, its processor time (threads and
// child processes) and its speed, the fastest of five runs, the sides
// taking turns; the ratios ours/peer are printed against both, the goal (1x)
// against the synced peer. Each chunk must equal split's piece of the same
// number, and the restored file (copied in the kernel and through memory)
// the original and cat's, by cmp; the run fails otherwise. Ours also checks
// a CRC-32 of the whole file that the peers do not compute.
//
// The duplicate finder on generated trees of 10,000 and 100,000 files, 25 a
// folder, by name and by name and size, against jdupes -r and fdupes -r
// when they are installed (they compare contents, so they do more work),
// with find | sort -f | uniq -di as the name-only baseline; the duplicated
// names must equal the baseline's, name for name, in bytes (the run fails
// otherwise). One name in five is not ASCII (in one case, as sort -f folds
// ASCII letters only), and two pairs of names differ in the case of their
// ASCII letters alone, one of them in bytes that are not UTF-8. The search
// by name prints its time and its speed against find | sort | uniq at both
// sizes (goal 1x at 100,000 files), the fastest of nine runs of each, and
// the growth from the small tree to the large (time at 100,000 over time at
// 10,000, goal at most 11x), each run over the large tree after one over the
// small, whose fastest time is kept when it is less than before. The peak
// memory printed is the process's peak resident size after the search.

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "outside/mykpsmall.h"
#include "outside/myfilehandling.h"
#include "programs/diskkit/file_duplicate_seeking.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int64_t kChunk = 50 * 1000 * 1000;
constexpr double kSpeedGoal = 1.0;

// Each side starts with no dirty pages waiting to be written: what the last
// run wrote is flushed first, outside the time, so that neither side pays
// for the other's writes.
double SecondsOf(const std::function<void()> &work)
{
    ::sync();
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The load of a shared machine can double a run: each side runs a few
// times and its fastest run counts. `before` clears the way for a run
// (outside the time): our side refuses to write over what it wrote.
constexpr int kSearchRuns = 9;
constexpr int kCopyRuns = 5;
double FastestOf(const std::function<void()> &work, int runs = kSearchRuns, const std::function<void()> &before = {})
{
    double fastest = 0;
    for (int run = 0; run < runs; ++run) {
        if (before)
            before();
        const double seconds = SecondsOf(work);
        fastest = run == 0 ? seconds : std::min(fastest, seconds);
    }
    return fastest;
}

// Removes the files of a folder the bench writes in.
void EmptyFolder(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + u'/' + name);
}

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct TFixture {
    TFixture()
    {
        const int64_t size = BenchBytes(300);
        original = dir.filePath(QStringLiteral("größe Datei.dat"));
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

// One run of a side: its wall time and the processor time it took (this
// process's threads and the children it waited for).
struct TRunTimes {
    double wall = 0;
    double cpu = 0;
};

TRunTimes TimesOf(const std::function<void()> &work)
{
    const double cpuBefore = ProcessCpuSeconds() + ChildrenCpuSeconds();
    const double wall = SecondsOf(work);
    return {wall, ProcessCpuSeconds() + ChildrenCpuSeconds() - cpuBefore};
}

// The sides of a copy job, run in turns so that a change in the machine's
// load falls on every side alike; each side's fastest run counts.
struct TSide {
    const char *name;
    std::function<void()> before;  // clears the way, outside the time
    std::function<void()> run;
    TRunTimes fastest{};
};

void RunInTurns(std::vector<TSide> &sides)
{
    for (int round = 0; round < kCopyRuns; ++round)
        for (TSide &side : sides) {
            if (side.before)
                side.before();
            const TRunTimes times = TimesOf(side.run);
            if (side.fastest.wall == 0 || times.wall < side.fastest.wall)
                side.fastest = times;
        }
}

void PrintSides(const char *job, const std::vector<TSide> &sides, int64_t bytes)
{
    std::fprintf(stderr, "%s, %lld MB (fastest of %d runs, in turns):\n", job, (long long)(bytes / 1000000),
                 kCopyRuns);
    for (const TSide &side : sides)
        std::fprintf(stderr, "  %-34s %7.3f s wall %7.3f s CPU %8.0f MB/s\n", side.name, side.fastest.wall,
                     side.fastest.cpu, side.fastest.wall > 0 ? double(bytes) / 1e6 / side.fastest.wall : 0.0);
}

// Whether cmp finds the two files' bytes the same.
bool SameBytes(const QString &a, const QString &b)
{
    QProcess cmp;
    cmp.start(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b});
    return cmp.waitForFinished(-1) && cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
}

// split's pieces (aa, ab, ...) in order.
QStringList SplitPieces(const TFixture &f)
{
    QStringList pieces = QDir(f.in("split")).entryList(QDir::Files, QDir::Name);
    for (QString &piece : pieces)
        piece = f.in("split") + QLatin1Char('/') + piece;
    return pieces;
}

void RunSplit(const TFixture &f)
{
    RunPeer(QStringLiteral("split"), {QStringLiteral("-b"), QString::number(kChunk), f.original,
                                      f.in("split") + QStringLiteral("/big.dat.")});
}

// sync of the files named and of the folder their names are in: what the
// chunker waits for before it names each chunk and the chunk list.
void SyncWritten(const QStringList &files, const QString &folder) { RunPeer(QStringLiteral("sync"), files + QStringList{folder}); }

void MakeOurChunks(benchmark::State &state, const TFixture &f)
{
    TFileChunker chunker;
    if (chunker.MakeChunkFiles(f.original, kChunk, f.in("ours"), false) <= 0)
        state.SkipWithError("chunking failed");
}

// Cutting the file into chunks, against split -b alone and split -b with a
// sync of its pieces: the chunks are on the disk, each before its name, when
// the chunker ends; split's pieces may still be in the system's cache only.
void BM_Chunk(benchmark::State &state)
{
    TFixture &f = Fixture();
    std::vector<TSide> sides = {
        {"Diskkit (each chunk synced)", [&f] { EmptyFolder(f.in("ours")); }, [&] { MakeOurChunks(state, f); }},
        {"split -b", [&f] { EmptyFolder(f.in("split")); }, [&f] { RunSplit(f); }},
        {"split -b, then sync of its pieces", [&f] { EmptyFolder(f.in("split")); },
         [&f] {
             RunSplit(f);
             SyncWritten(SplitPieces(f), f.in("split"));
         }},
    };
    for (auto _ : state)
        RunInTurns(sides);
    // Chunk n of ours holds the bytes of split's piece n.
    const QStringList pieces = SplitPieces(f);
    const QString base = QFileInfo(f.original).fileName();
    if (pieces.isEmpty())
        state.SkipWithError("split made no pieces");
    for (qsizetype n = 0; n < pieces.size(); ++n)
        if (!SameBytes(f.in("ours") + u'/' + TFileChunker::ChunkName(base, int32_t(n + 1), int32_t(pieces.size()), false),
                       pieces[n]))
            state.SkipWithError("a chunk differs from split's piece");
    PrintSides("chunking into 50 MB chunks", sides, QFileInfo(f.original).size());
    ReportSpeedRatio("chunking (split -b)", sides[0].fastest.wall, sides[1].fastest.wall, 0);
    state.counters["ratio_synced"] =
        ReportSpeedRatio("chunking (split -b, then sync)", sides[0].fastest.wall, sides[2].fastest.wall, kSpeedGoal);
    state.counters["peak_rss_MB"] = PeakRssMB();
}

// Restores the file from our chunks into back/, copying the chunks as told.
void RestoreOnce(benchmark::State &state, const TFixture &f, TFileChunker::TChunkCopy copy)
{
    TFileChunker chunker;
    chunker.RestoreCopy = copy;
    const QString first = f.in("ours") + u'/' + QFileInfo(f.original).fileName() + QStringLiteral(".001");
    if (!chunker.RestoreAllChunks(first, 0, f.in("back"), false))
        state.SkipWithError("restoring failed");
}

// Restoring the file from the chunks, copying inside the kernel and through
// memory, against cat of split's pieces alone and followed by a sync of the
// file it wrote; the restored file must hold the original's bytes and cat's.
void BM_Restore(benchmark::State &state)
{
    TFixture &f = Fixture();
    const QString ours = f.in("back") + u'/' + QFileInfo(f.original).fileName();
    const QString byCat = f.in("back") + QStringLiteral("/by-cat.dat");
    if (QDir(f.in("ours")).isEmpty())
        MakeOurChunks(state, f);
    if (QDir(f.in("split")).isEmpty())
        RunSplit(f);
    const QStringList chunks = SplitPieces(f);
    // cat's file is removed before each of its runs, as ours is: cutting the
    // last run's file short on opening would count in its time.
    const auto clearOurs = [&ours] { QFile::remove(ours); };
    const auto clearCat = [&byCat] { QFile::remove(byCat); };
    std::vector<TSide> sides = {
        {"Diskkit (copied in the kernel)", clearOurs,
         [&] { RestoreOnce(state, f, TFileChunker::TChunkCopy::InKernel); }},
        {"Diskkit (copied through memory)", clearOurs,
         [&] { RestoreOnce(state, f, TFileChunker::TChunkCopy::ThroughMemory); }},
        {"cat", clearCat, [&] { RunPeer(QStringLiteral("cat"), chunks, byCat); }},
        {"cat, then sync of its file", clearCat,
         [&] {
             RunPeer(QStringLiteral("cat"), chunks, byCat);
             SyncWritten({byCat}, f.in("back"));
         }},
    };
    if (chunks.isEmpty()) {
        // cat without files would wait for its standard input.
        state.SkipWithError("split made no pieces to join");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        RunInTurns(sides);
    // The last runs were ours through memory and cat's: each is checked, and
    // ours copied in the kernel once more for its own check.
    if (!SameBytes(f.original, ours))
        state.SkipWithError("the file restored through memory differs");
    if (!SameBytes(byCat, ours))
        state.SkipWithError("cat's file differs from the restored one");
    clearOurs();
    RestoreOnce(state, f, TFileChunker::TChunkCopy::InKernel);
    if (!SameBytes(f.original, ours))
        state.SkipWithError("the file restored in the kernel differs");
    PrintSides("restoring from 50 MB chunks", sides, QFileInfo(f.original).size());
    ReportSpeedRatio("restoring (cat)", sides[0].fastest.wall, sides[2].fastest.wall, 0);
    ReportSpeedRatio("restoring through memory (cat, then sync)", sides[1].fastest.wall, sides[3].fastest.wall, 0);
    state.counters["ratio_synced"] =
        ReportSpeedRatio("restoring (cat, then sync)", sides[0].fastest.wall, sides[3].fastest.wall, kSpeedGoal);
    state.counters["peak_rss_MB"] = PeakRssMB();
}

// The two sizes of tree, a factor of ten apart.
constexpr int kSmallTree = 10000;
constexpr int kLargeTree = 100000;

struct TDupTree {
    explicit TDupTree(int files)
    {
        const int folders = std::max(1, files / 25);
        uint32_t x = 7;
        for (int f = 0; f < folders; ++f) {
            const QString folder = dir.filePath(QStringLiteral("f%1/g%2").arg(f % 40).arg(f));
            QDir().mkpath(folder);
            for (int k = 0; k < files / folders; ++k) {
                x = x * 1664525u + 1013904223u;
                // About one name in six recurs somewhere in the tree; one
                // in five is not ASCII.
                const uint32_t name = (x >> 8) % uint32_t(files * 5 / 6);
                const QString pattern = name % 5 == 0 ? QStringLiteral("/текст ü%1.txt") : QStringLiteral("/t%1.txt");
                QFile out(folder + pattern.arg(name));
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(name % 97));
            }
        }
        // Twins whose names differ in the case of their ASCII letters
        // alone, in UTF-8 and in bytes that are not UTF-8.
        for (const QByteArray &name : Twins()) {
            const int fd = ::open((QFile::encodeName(dir.path()) + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    // The folder's removal goes by decoded names, which do not lead back to
    // the bytes that are not UTF-8: the twins go by their bytes first.
    ~TDupTree()
    {
        for (const QByteArray &name : Twins())
            ::unlink((QFile::encodeName(dir.path()) + '/' + name).constData());
    }
    static QList<QByteArray> Twins()
    {
        return {QByteArray("f0/g0/TEXT \xC3\xBC twin.txt"), QByteArray("f1/g1/text \xC3\xBC twin.txt"),
                QByteArray("f0/g0/CAF\xE9 twin.txt"), QByteArray("f1/g1/caf\xE9 twin.txt")};
    }
    QTemporaryDir dir;
};

TDupTree &DupTree(int files)
{
    static std::map<int, std::unique_ptr<TDupTree>> trees;
    std::unique_ptr<TDupTree> &tree = trees[files];
    if (!tree)
        tree = std::make_unique<TDupTree>(files);
    return *tree;
}

// The fastest search by name of each tree, for its peer's run to print the
// ratio.
std::map<int, double> duplicatesSeconds;

// The search hands each copy over to a handler that keeps its name, as a
// window keeps what it shows; the names are counted after the time.
int32_t SeekOnce(const TDupTree &tree, bool sizes, std::vector<QString> &handed)
{
    handed.clear();
    handed.reserve(1 << 16);
    TFileDuplicatesSeeker seeker({}, {}, {}, {}, {}, {}, [&handed](int32_t, int32_t, const TDupRecord &r) {
        handed.push_back(r.sr.Name);
    });
    return seeker.SeekDuplicatesIn(tree.dir.path(), {}, true, true, false, false, sizes, true, {},
                                   QStringLiteral("*.*"), {});
}

// The names a search found duplicated, as it folds them, in bytes.
QSet<QByteArray> DistinctNames(const std::vector<QString> &handed)
{
    QSet<QByteArray> names;
    for (const QString &name : handed)
        names.insert(NativeFileName(name));
    return names;
}

QByteArray BaselineOutput(const TDupTree &tree, bool countOnly)
{
    const QString pipeline = QStringLiteral("find \"$1\" -type f -printf '%f\\n' | sort -f | uniq -di") +
                             (countOnly ? QStringLiteral(" | wc -l") : QString());
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline, QStringLiteral("sh"), tree.dir.path()});
    sh.waitForFinished(-1);
    return sh.readAllStandardOutput();
}

// The duplicated names themselves, as find | sort -f | uniq -di gives them,
// in bytes (the tree's names are in lower case beyond ASCII, so its
// ASCII-only folding folds them all alike): not timed, the timed peer only
// counts them.
QSet<QByteArray> BaselineNameSet(const TDupTree &tree)
{
    QSet<QByteArray> names;
    for (const QByteArray &line : BaselineOutput(tree, false).split('\n'))
        if (!line.isEmpty())
            names.insert(line.toLower());
    return names;
}

// The peak resident size of the search by name of each tree.
std::map<int, double> duplicatesPeakMB;

void BM_Duplicates_ByName(benchmark::State &state)
{
    const int files = int(state.range(0));
    const TDupTree &tree = DupTree(files);
    std::vector<QString> handed;
    // The load of a shared machine changes from minute to minute: at the
    // large size each run follows a run over the small tree, whose fastest
    // time is kept when it is less than before, so that the growth compares
    // runs made under the same load.
    const TDupTree *small = files == kLargeTree ? &DupTree(kSmallTree) : nullptr;
    std::vector<QString> handedSmall;
    for (auto _ : state)
        duplicatesSeconds[files] = FastestOf([&] { SeekOnce(tree, false, handed); }, kSearchRuns, [&] {
            if (!small)
                return;
            const double seconds = SecondsOf([&] { SeekOnce(*small, false, handedSmall); });
            double &best = duplicatesSeconds[kSmallTree];
            best = best > 0 ? std::min(best, seconds) : seconds;
        });
    const QSet<QByteArray> names = DistinctNames(handed);
    const QSet<QByteArray> baseline = BaselineNameSet(tree);
    if (names != baseline || BaselineOutput(tree, true).trimmed().toInt() != int(baseline.size()))
        ReportDisagreement(state, QStringLiteral("duplicates by name at %1 files: %2 names, find | sort | uniq %3")
                                      .arg(files)
                                      .arg(names.size())
                                      .arg(baseline.size()));
    state.counters["names"] = double(names.size());
    state.counters["peak_rss_MB"] = duplicatesPeakMB[files] = PeakRssMB();
}

void BM_Duplicates_ByNameAndSize(benchmark::State &state)
{
    const TDupTree &tree = DupTree(int(state.range(0)));
    std::vector<QString> handed;
    for (auto _ : state)
        SeekOnce(tree, true, handed);
    state.counters["names"] = double(DistinctNames(handed).size());
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Duplicates_find_sort_uniq(benchmark::State &state)
{
    const int files = int(state.range(0));
    const TDupTree &tree = DupTree(files);
    double seconds = 0;
    for (auto _ : state)
        seconds = FastestOf([&tree] { BaselineOutput(tree, true); });
    std::fprintf(stderr, "duplicates by name at %d files: ours %.3f s, peak %.0f MB; find | sort | uniq %.3f s\n",
                 files, duplicatesSeconds[files], duplicatesPeakMB[files], seconds);
    const std::string what = "duplicates by name at " + std::to_string(files) + " files (find | sort | uniq)";
    state.counters["ratio"] = ReportSpeedRatio(what.c_str(), duplicatesSeconds[files], seconds,
                                               files == kLargeTree ? kSpeedGoal : 0);
    if (files == kLargeTree && duplicatesSeconds[kSmallTree] > 0) {
        const double growth = duplicatesSeconds[kLargeTree] / duplicatesSeconds[kSmallTree];
        std::fprintf(stderr, "duplicates by name: growth from %d to %d files %.2fx (goal <= 11x)\n", kSmallTree,
                     kLargeTree, growth);
        state.counters["growth"] = growth;
    }
}

void PeerDupes(benchmark::State &state, const char *tool)
{
    const TDupTree &tree = DupTree(int(state.range(0)));
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (program.isEmpty()) {
        state.SkipWithError("not installed");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state)
        RunPeer(program, {QStringLiteral("-r"), tree.dir.path()}, QStringLiteral("/dev/null"));
}

void BM_Duplicates_jdupes(benchmark::State &state) { PeerDupes(state, "jdupes"); }
void BM_Duplicates_fdupes(benchmark::State &state) { PeerDupes(state, "fdupes"); }

}  // namespace

BENCHMARK(BM_Duplicates_ByName)->Arg(kSmallTree)->Arg(kLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_ByNameAndSize)->Arg(kSmallTree)->Arg(kLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_find_sort_uniq)->Arg(kSmallTree)->Arg(kLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_jdupes)->Arg(kSmallTree)->Arg(kLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Duplicates_fdupes)->Arg(kSmallTree)->Arg(kLargeTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Compare_TFileComparer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Compare_cmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Chunk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.set_up = [] { AYieldProcessProc = &QtYieldProcess; }});
}
