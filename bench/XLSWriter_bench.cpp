// Writing a workbook of 65536 rows by 8 columns (four columns of numbers,
// four of texts from 1000 distinct words, so the shared strings are reused)
// against python3-xlwt writing the same content in the same run. The
// counter peak_rss_MB is the process's peak resident size after the run
// (for xlwt the python process's own high-water mark, VmHWM, which a fork
// does not inherit); the model is built before timing.

#include "spreadsheet/XLSFile.h"
#include "bench/bench_support.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

constexpr int kRows = 65536;
constexpr int kColumns = 8;

double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

QString wordOf(int row, int col) { return QStringLiteral("word%1").arg((row * 7 + col * 13) % 1000); }
double numberOf(int row, int col) { return row * 0.5 + col; }

struct TFixture {
    TFixture()
    {
        InstallXLSWriter();
        TCells &cells = *file.Workbook()->Sheets()->GetSheet(0)->Cells();
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns / 2; ++c)
                cells.GetCell(r, c)->SetValue(numberOf(r, c));
            for (int c = kColumns / 2; c < kColumns; ++c)
                cells.GetCell(r, c)->SetValue(wordOf(r, c));
        }
    }
    QTemporaryDir dir;
    TXLSFile file;
};

TFixture &Fixture()
{
    static TFixture *made = new TFixture;
    return *made;
}

void BM_TXLSWriter_SaveAs(benchmark::State &state)
{
    TFixture &f = Fixture();
    const QString path = f.dir.filePath(QStringLiteral("ours.xls"));
    for (auto _ : state)
        f.file.SaveAs(path);
    state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kColumns);
}

void BM_xlwt_save(benchmark::State &state)
{
    TFixture &f = Fixture();
    const QString path = f.dir.filePath(QStringLiteral("xlwt.xls"));
    const QString script = QStringLiteral(
        "import sys, xlwt\n"
        "wb = xlwt.Workbook(); ws = wb.add_sheet('Sheet1')\n"
        "for r in range(%1):\n"
        "    for c in range(%2):\n"
        "        ws.write(r, c, r * 0.5 + c)\n"
        "    for c in range(%2, %3):\n"
        "        ws.write(r, c, 'word%d' % ((r * 7 + c * 13) % 1000))\n"
        "wb.save(sys.argv[1])\n"
        "print([l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM')][0])\n")
                               .arg(kRows)
                               .arg(kColumns / 2)
                               .arg(kColumns);
    double peakKB = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 with xlwt failed (is python3-xlwt installed?)");
            return;
        }
        peakKB = p.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_rss_MB"] = peakKB / 1024.0;
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kColumns);
}

BENCHMARK(BM_TXLSWriter_SaveAs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_xlwt_save)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv); }
