// Zipping a batch folder of 2,000 saved documents (four numbered
// sub-folders) with the document holder's batch zipper, against `zip -r -q`
// of the same folder in the same run.
#include "core/batch_procedures.h"
#include "bench/bench_support.h"
#include "core/work_derived.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kDocuments = 2000;
// Gives folders 0 to 3: three of 512 documents and a last one of 464.
constexpr int kPerFolder = 512;

struct TFixture {
    TFixture()
    {
        root = dir.filePath(QStringLiteral("root"));
        for (int i = 0; i < kDocuments; ++i) {
            const QString folder = root + QLatin1Char('/') + QString::number(i / kPerFolder);
            QDir().mkpath(folder);
            // The file is closed, and its buffer written out, when f goes out of scope at the end
            // of each pass.
            QFile f(folder + QStringLiteral("/text") + QString::number(i) + QStringLiteral(".lst"));
            f.open(QIODevice::WriteOnly);
            QByteArray body;
            for (int line = 0; line < 40; ++line)
                body += "word" + QByteArray::number((i * 31 + line * 7) % 997) + "\t" + QByteArray::number(line) + "\n";
            f.write(body);
        }
    }
    QTemporaryDir dir;
    QString root;
};

TFixture &Fixture()
{
    static TFixture *made = new TFixture;
    return *made;
}

void BM_BatchZipFromTempDir(benchmark::State &state)
{
    TFixture &f = Fixture();
    // The root folder is set after the reset and before the holder is asked to zip.
    ResetBatchProcedures();
    BatchProcedures().BatchRootFolder = f.root;
    TMorvelinholder holder;
    const QString archive = f.root + QStringLiteral("/batch.zip");
    for (auto _ : state) {
        // Each iteration starts without an archive, which would otherwise lie inside the very
        // folder being zipped.
        QFile::remove(archive);
        if (!holder.BatchZipFromTempDir(QStringLiteral("batch.zip"), false, QStringList{})) {
            state.SkipWithError("zipping failed");
            return;
        }
    }
    state.counters["archive_MB"] = double(QFile(archive).size()) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * kDocuments);
    // The size has been read by now. Left in place, the archive would be packed by the zip run
    // below as one more file.
    QFile::remove(archive);
}

void BM_zip_r_q(benchmark::State &state)
{
    TFixture &f = Fixture();
    // Lies beside the root folder, not in it, so zip doesn't meet its own output.
    const QString archive = f.dir.filePath(QStringLiteral("peer.zip"));
    for (auto _ : state) {
        // zip adds to an archive that already exists, so a leftover one would change the work
        // measured.
        QFile::remove(archive);
        QProcess p;
        // Zipping "." from here stores names relative to the root folder.
        p.setWorkingDirectory(f.root);
        p.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), archive, QStringLiteral(".")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("zip failed (is zip installed?)");
            return;
        }
    }
    state.counters["archive_MB"] = double(QFile(archive).size()) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * kDocuments);
}

BENCHMARK(BM_BatchZipFromTempDir)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_zip_r_q)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
