// Reading a workbook of 65536 rows by 8 columns (numbers and shared strings)
// made by python3-xlwt (by the library's writer when xlwt is missing) and
// visiting every cell, against python3-xlrd reading and visiting the same
// file in the same run. CPU times are each reader's own; peak memory is the
// high-water mark (VmHWM) of a process that only reads: for our reader this
// program started again on the file, so nothing else it did counts. A last
// benchmark gives the bytes a numeric cell takes on a sheet of 1,000,000
// cells (the heap's growth while they are made, over their number). Another
// pair opens a workbook that declares 65,535 sheets and holds none of them,
// which both readers refuse as cut short. The comparison is printed at the
// end.

#include "bench/XLSBenchSupport.h"
#include "bench/bench_support.h"
#include "spreadsheet/BiffStream.h"
#include "spreadsheet/CFile.h"
#include "spreadsheet/XLSFile.h"
#include "spreadsheet/XLSReader.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSText.h"
#include "spreadsheet/XLSWriter.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Each benchmark leaves its results in the shared figures record, and printComparison turns them
// into ratios once the run is over. The test workbooks are made on first use and kept in temporary
// folders for the life of the process. The program also plays a second part: started with
// kPeakSwitch and a path, main only reads that workbook and prints its own peak memory, which
// BM_ReadWorkbook collects from the child's output.
constexpr int kRows = 65536;
constexpr int kColumns = 8;
// Passed by BM_ReadWorkbook to a new copy of this program and recognised in main, which expects
// exactly the switch and a path after it.
constexpr const char *kPeakSwitch = "--read-and-report-peak";

// Must write the same cells as the fallback in BenchFile, and its 65536 rows and 8 columns must
// match kRows and kColumns. Row 1, column 4 holds "text 12" (1 * 8 + 4). Since 5000 is a multiple
// of 8, the texts repeat after 625 rows, giving 625 * 4 = 2,500 distinct strings.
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

// Does the same work per cell as readAndVisit: adds up numbers and counts the characters of texts.
// The only output is the VmHWM figure in KiB, which the caller converts straight to a number.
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

// The figures of this run, for the closing comparison.
struct TFigures {
    double oursCpu = 0, xlrdCpu = 0;     // seconds of one read
    double oursPeakKiB = 0, xlrdPeakKiB = 0;
    double bytesPerNumericCell = 0;
    double oursManySheets = 0, xlrdManySheets = 0;  // seconds to refuse
};
// A benchmark that is filtered out leaves its zeros here, so printComparison tests the divisors
// before dividing.
TFigures figures;

// CPU time of all threads of this process; child processes are not in it.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system time of the children that have ended and been waited for. It is a running total,
// so a caller takes the difference around one child and must read it the second time after
// waitForFinished.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}


struct TBenchFile {
    // Removes the folder when destroyed, so the path is good only as long as this object lives.
    QTemporaryDir dir;
    QString path;
    // Stays empty when no workbook could be made.
    QString madeBy;
};

TBenchFile &BenchFile()
{
    static TBenchFile file = [] {
        TBenchFile f;
        f.path = f.dir.filePath(QStringLiteral("bench.xls"));
        QProcess p;
        // With -c, Python puts the path in sys.argv[1], where the script looks for it.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlwtScript), f.path});
        p.waitForFinished(-1);
        // If python3 cannot be started the exit code is still 0, so the file's existence has to be
        // tested too.
        if (p.exitCode() == 0 && QFile::exists(f.path)) {
            f.madeBy = QStringLiteral("xlwt");
            return f;
        }
        // Drops whatever a failed script left, so the fallback starts without a file.
        QFile::remove(f.path);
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
            // With no file left behind, BM_ReadWorkbook finds out by the missing path and reports
            // it.
            QFile::remove(f.path);
        }
        return f;
    }();
    return file;
}

// Reads the workbook and visits every cell; false when it cannot be read.
bool readAndVisit(const QString &path, double &total, qint64 &chars)
{
    InstallXLSReader();
    TXLSFile xls;
    try {
        xls.OpenFile(path);
    } catch (const std::exception &) {
        return false;
    }
    TSheet *sheet = xls.Workbook()->Sheets()->GetSheet(0);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            // A position without a cell gives null and is passed over, so the visit creates no
            // cells, unlike the GetCell calls that fill a sheet.
            const auto cell = sheet->Cells()->FindCell(r, c);
            if (!cell)
                continue;
            if (cell->Value().IsString())
                chars += cell->Value().TextLength();
            else
                total += cell->Value().AsDouble();
        }
    return true;
}

void BM_ReadWorkbook(benchmark::State &state)
{
    TBenchFile &f = BenchFile();
    if (!QFile::exists(f.path)) {
        state.SkipWithError("no workbook could be made");
        return;
    }
    // The totals run on over the iterations and are not checked; they exist so that the visiting
    // cannot be optimised away.
    double total = 0;
    qint64 chars = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpuSeconds();
        if (!readAndVisit(f.path, total, chars))
            state.SkipWithError("the workbook could not be read");
        // The workbook is local to readAndVisit, so the time covers opening, visiting and
        // destroying it.
        cpu += processCpuSeconds() - before;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(chars);
    figures.oursCpu = cpu / double(state.iterations());
    // The peak of a process that does nothing but read.
    QProcess p;
    // VmHWM never falls, so a reading in this process would include the peaks of earlier work. The
    // child starts after the loop and adds nothing to the measured time.
    p.start(QCoreApplication::applicationFilePath(), {QLatin1String(kPeakSwitch), f.path});
    p.waitForFinished(-1);
    // A child that fails prints nothing, which converts to 0.
    figures.oursPeakKiB = p.readAllStandardOutput().trimmed().toDouble();
    state.counters["cells"] = double(kRows) * kColumns;
    state.counters["peak_KiB"] = figures.oursPeakKiB;
    state.SetLabel(("file made by " + f.madeBy).toStdString());
}

void BM_XlrdReadWorkbook(benchmark::State &state)
{
    // Fetched before the loop, so a Python run that makes the file is not counted among the
    // children's CPU time.
    TBenchFile &f = BenchFile();
    double cpu = 0;
    for (auto _ : state) {
        const double before = childrenCpuSeconds();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlrdScript), f.path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 with xlrd failed");
            return;
        }
        // Covers the whole child, Python's start and the import of xlrd included.
        cpu += childrenCpuSeconds() - before;
        figures.xlrdPeakKiB = p.readAllStandardOutput().trimmed().toDouble();
    }
    figures.xlrdCpu = cpu / double(state.iterations());
    state.counters["cells"] = double(kRows) * kColumns;
    // The benchmark's own CPU column covers this process only, so the child's time is given as a
    // counter.
    state.counters["cpu_ms"] = figures.xlrdCpu * 1000;
    state.counters["peak_KiB"] = figures.xlrdPeakKiB;
}

// The heap a sheet of 1,000,000 numeric cells (4000 rows by 250 columns)
// takes, per cell.
void BM_NumericCellBytes(benchmark::State &state)
{
    constexpr int rows = 4000, columns = 250;
    for (auto _ : state) {
        // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so the sum
        // of both is needed to see all the memory in use.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        // Created after the first reading, so the workbook's fixed cost is counted too, spread
        // over 1,000,000 cells.
        auto *xls = new TXLSFile;
        TCells &cells = *xls->Workbook()->Sheets()->GetSheet(0)->Cells();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                cells.GetCell(r, c)->SetValue(TCellValue(r * 0.25 + c));
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        figures.bytesPerNumericCell = double(after - before) / (double(rows) * columns);
        state.counters["cells"] = double(cells.Count());
        // Freed only after the second reading; before it, the growth would vanish from the figure.
        delete xls;
    }
    state.counters["bytes_per_cell"] = figures.bytesPerNumericCell;
}

// A workbook stream of the globals' BOF and kDeclaredSheets sheet records,
// cut short there, in a compound document.
constexpr int kDeclaredSheets = 65535;

// A refusal is caught and ends with exit code 0, printing the exception's type. The import stands
// outside the try, so a missing xlrd gives a non-zero code and is reported as a failure instead.
const char *kXlrdOpenScript =
    "import sys, xlrd\n"
    "try:\n"
    "    xlrd.open_workbook(sys.argv[1])\n"
    "except Exception as e:\n"
    "    print(type(e).__name__)\n";

TBenchFile &ManySheetsFile()
{
    static TBenchFile file = [] {
        TBenchFile f;
        f.path = f.dir.filePath(QStringLiteral("sheets.xls"));
        TCFile document(cfCreateNewInMemory, QString());
        TBIFFStream biff(document.Root()->AddNewStream("Workbook"));
        const auto put = [&biff](uint16_t type, const QByteArray &body) {
            biff.BIFFRecord()->RecNum = type;
            // One record object serves for all records, so the previous body is cleared before the
            // new one is written.
            biff.BIFFRecord()->Data().Clear();
            biff.BIFFRecord()->Data().WriteBytes(body);
            biff.WriteBIFFRecord();
        };
        put(0x0809, QByteArray::fromHex("00060500bb0dcc070000000006000000"));
        for (int n = 0; n < kDeclaredSheets; ++n) {
            const QString name = QStringLiteral("S%1").arg(n);
            // The name's length goes into a single byte, counted in characters; the longest name,
            // S65534, has 6.
            put(0x0085, QByteArray(6, '\0') + char(name.size()) + char(1) + WideToRawBytes(name));
        }
        // Comes after the last record and before the document is saved. No sheet's own records
        // follow the declarations.
        biff.WriteBIFFRecordFinal();
        QFile out(f.path);
        if (out.open(QIODevice::WriteOnly))
            document.SaveLockBytesToStream(out);
        f.madeBy = QStringLiteral("the compound-document unit");
        return f;
    }();
    return file;
}

void BM_RefuseManyDeclaredSheets(benchmark::State &state)
{
    TBenchFile &f = ManySheetsFile();
    InstallXLSReader();
    QString message;
    QElapsedTimer clock;
    double seconds = 0;
    for (auto _ : state) {
        clock.start();
        TXLSFile xls;
        try {
            xls.OpenFile(f.path);
        } catch (const std::exception &e) {
            // The reader's message becomes the benchmark's label; an empty label means the file
            // opened without an exception.
            message = QString::fromUtf8(e.what());
        }
        // Read while xls is still alive, so its construction and the refusal are timed but its
        // destruction is not.
        seconds += double(clock.nsecsElapsed()) / 1e9;
    }
    figures.oursManySheets = seconds / double(state.iterations());
    state.counters["sheets"] = kDeclaredSheets;
    state.SetLabel(message.toStdString());
}

void BM_XlrdRefuseManyDeclaredSheets(benchmark::State &state)
{
    TBenchFile &f = ManySheetsFile();
    QElapsedTimer clock;
    double seconds = 0;
    QByteArray verdict;
    for (auto _ : state) {
        clock.start();
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kXlrdOpenScript), f.path});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError("python3 with xlrd failed");
            return;
        }
        seconds += double(clock.nsecsElapsed()) / 1e9;
        // The name of xlrd's exception, or empty if it opened the file.
        verdict = p.readAllStandardOutput().trimmed();
    }
    figures.xlrdManySheets = seconds / double(state.iterations());
    state.counters["sheets"] = kDeclaredSheets;
    state.SetLabel(verdict.toStdString());
}

BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);
// Measured by wall clock, since this process mostly waits for the child.
BENCHMARK(BM_XlrdReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_NumericCellBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RefuseManyDeclaredSheets)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_XlrdRefuseManyDeclaredSheets)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void printComparison()
{
    // If neither reading benchmark ran, this call is the one that makes the workbook.
    std::printf("\nReading the 65536 x 8 workbook (%s), in this run:\n", BenchFile().madeBy.toUtf8().constData());
    // The ratio is xlrd's time over ours: 3000 ms against 500 ms prints 6.0x. It prints 0.0 when
    // ours was not measured.
    std::printf("  CPU:  ours %.0f ms, xlrd %.0f ms: ours %.1fx faster\n", figures.oursCpu * 1000,
                figures.xlrdCpu * 1000, figures.oursCpu > 0 ? figures.xlrdCpu / figures.oursCpu : 0.0);
    // Here the ratio is ours over xlrd's, the other way round from the CPU line, so less than 1
    // means we use less memory.
    std::printf("  peak: ours %.0f KiB, xlrd %.0f KiB: ours %.2fx xlrd's\n", figures.oursPeakKiB, figures.xlrdPeakKiB,
                figures.xlrdPeakKiB > 0 ? figures.oursPeakKiB / figures.xlrdPeakKiB : 0.0);
    std::printf("  a numeric cell on a sheet of 1,000,000 cells: %.1f bytes\n", figures.bytesPerNumericCell);
    std::printf("Refusing a workbook that declares %d sheets and holds none: ours %.0f ms, xlrd %.0f ms"
                " (its Python start included)\n",
                kDeclaredSheets, figures.oursManySheets * 1000, figures.xlrdManySheets * 1000);
}

}  // namespace

int main(int argc, char **argv)
{
    // Tested before RunBenchMain, so the child neither runs benchmarks nor prints anything but its
    // figure.
    if (argc == 3 && std::strcmp(argv[1], kPeakSwitch) == 0) {
        QCoreApplication app(argc, argv);
        double total = 0;
        qint64 chars = 0;
        // Returning without output makes the parent record a peak of 0.
        if (!readAndVisit(QString::fromLocal8Bit(argv[2]), total, chars))
            return 1;
        std::printf("%.0f\n", OwnPeakKiB());
        return 0;
    }
    return RunBenchMain(argc, argv, {.report = &printComparison});
}
