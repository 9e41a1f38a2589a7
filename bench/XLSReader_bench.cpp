// Reading a workbook of 65536 rows by 8 columns (numbers and shared strings)
// and visiting every cell, against python3-xlrd reading and visiting the same
// file. The file is made by the library's writer, or by python3-xlwt when
// the writer fails. Peak memory is each process's own.

#include "spreadsheet/XLSReader.h"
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

const char *kXlwtScript =
    "import sys, xlwt\n"
    "wb = xlwt.Workbook(encoding='utf-8')\n"
    "ws = wb.add_sheet('Data')\n"
    "for r in range(65536):\n"
    "    row = ws.row(r)\n"
    "    for c in range(4):\n"
    "        row.write(c, r * 0.5 + c)\n"
    "    for c in range(4, 8):\n"
    "        row.write(c, u'text %d' % ((r * 8 + c) % 5000))\n"
    "wb.save(sys.argv[1])\n";

const char *kXlrdScript =
    "import sys, xlrd\n"
    "book = xlrd.open_workbook(sys.argv[1])\n"
    "total = 0.0; chars = 0\n"
    "for sh in book.sheets():\n"
    "    for r in range(sh.nrows):\n"
    "        for v in sh.row_values(r):\n"
    "            if isinstance(v, float): total += v\n"
    "            else: chars += len(v)\n"
    "print([l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM')][0])\n";

double peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss);
}

struct TBenchFile {
    QTemporaryDir dir;
    QString path;
    QString madeBy;
};

TBenchFile &BenchFile()
{
    static TBenchFile file = [] {
        TBenchFile f;
        f.path = f.dir.filePath(QStringLiteral("bench.xls"));
        try {
            InstallXLSWriter();
            TXLSFile xls;
            TSheet *sheet = xls.Workbook()->Sheets()->GetSheet(0);
            for (int r = 0; r < kRows; ++r) {
                for (int c = 0; c < 4; ++c)
                    sheet->Cells()->GetCell(r, c)->SetValue(TCellValue(r * 0.5 + c));
                for (int c = 4; c < kColumns; ++c)
                    sheet->Cells()->GetCell(r, c)->SetValue(
                        TCellValue(QStringLiteral("text %1").arg((r * 8 + c) % 5000)));
            }
            xls.SaveAs(f.path);
            f.madeBy = QStringLiteral("our writer");
        } catch (const std::exception &) {
            QFile::remove(f.path);
        }
        if (!QFile::exists(f.path)) {
            QProcess p;
            p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlwtScript), f.path});
            p.waitForFinished(-1);
            f.madeBy = QStringLiteral("xlwt");
        }
        return f;
    }();
    return file;
}

void BM_ReadWorkbook(benchmark::State &state)
{
    TBenchFile &f = BenchFile();
    if (!QFile::exists(f.path)) {
        state.SkipWithError("no workbook could be made");
        return;
    }
    InstallXLSReader();
    double total = 0;
    qint64 chars = 0;
    for (auto _ : state) {
        TXLSFile xls;
        xls.OpenFile(f.path);
        TSheet *sheet = xls.Workbook()->Sheets()->GetSheet(0);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const auto cell = sheet->Cells()->FindCell(r, c);
                if (!cell)
                    continue;
                if (cell->Value().IsString())
                    chars += cell->Value().TextLength();
                else
                    total += cell->Value().AsDouble();
            }
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(chars);
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["peak_KiB"] = peakKiB();
    state.SetLabel(("file made by " + f.madeBy).toStdString());
}

void BM_XlrdReadWorkbook(benchmark::State &state)
{
    TBenchFile &f = BenchFile();
    double peak = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlrdScript), f.path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 with xlrd failed");
            return;
        }
        peak = p.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["peak_KiB"] = peak;
}

BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_XlrdReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
