// The results grid's exports of a list of 1,000,000 entries and 5 columns
// (entry number, word, frequency, percentage, file name): as plain text and
// as a workbook spread over several sheets (65,532 rows a sheet), against
// python3-xlwt writing the same cells into the same sheets, and python3
// writing the same UTF-16 text, in the same run. Reported: time, file size
// and peak resident memory during the run (VmHWM, reset before each run
// through /proc/self/clear_refs; for python the child's own high-water
// mark). TEXTWORK_BENCH_ENTRIES sets another number of entries.

#include "bench/bench_support.h"
#include "core/work_base.h"
#include "outside/notifier.h"
#include "shell/advstringgrid_export.h"
#include "spreadsheet/XLSWriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

// Besides sizing the heading table, this count goes into the items processed, so the reported rate
// is in cells: 1,000,000 entries make 5,000,000 items per iteration, the heading row not counted.
constexpr int Columns = 5;
constexpr int RowsPerSheet = 65532;  // a workbook sheet below its heading rows

// Starts a new high-water mark of the resident memory.
void ResetPeakMemory()
{
    // Writing 5 to clear_refs sets VmHWM back to the present resident size, not to zero. The list
    // and the grid already in memory therefore still count in the next peak. If the file can't be
    // opened nothing is reset, and the next reading still holds earlier peaks.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A negative reading counts as 0.
double PeakMemoryMB() { return double(std::max<qint64>(0, ProcStatusKiB("VmHWM"))) / 1024.0; }

// The formulas from here to PercentOf are repeated in the Python scripts below; change both sides
// together, or the two programs no longer write the same cells.
QString WordOf(int row) { return QStringLiteral("word%1").arg(row % 5000); }
QString FileOf(int row) { return QStringLiteral("text%1.txt").arg(row % 500); }
int FrequencyOf(int row) { return 1 + row % 1000; }
// Runs from 0 to 99.99 in steps of 0.01: row 1234 gives 12.34, row 10000 gives 0 again.
double PercentOf(int row) { return (row % 10000) / 100.0; }

// A list whose cells are made from the row when the export asks for them.
class TExportBenchList : public TMVBaseList {
public:
    // The type number 21 is also what the fixture passes to MatchGridToListType.
    explicit TExportBenchList(int entries)
        : TMVBaseList(&EntryClassOf<TMVBaseListObject>, 0, true, 1252, 1033, 21, 0)
    {
        // Starts from an empty table so that the heading at index i is the one for column i, as
        // DrawgridDataRec looks it up by ACol.
        GridHeadings().Clear();
        const char *captions[Columns] = {"N", "Word", "Freq.", "%", "File"};
        for (int i = 0; i < Columns; ++i) {
            grid_head_type32 h;
            h.OriginalColumn = int16_t(i);
            h.Caption = QString::fromLatin1(captions[i]);
            h.Visible = 1;
            h.ScreenWidth = 110;
            h.Alignment = i == 2 || i == 3 ? 2 : 1;
            // Columns 2 and 3 are the ones for which DrawgridDataRec fills Value and a numeric
            // DataType instead of Text; keep the two in step.
            h.IsNumeric = i == 2 || i == 3;
            h.DecimalPlaces = i == 3 ? 2 : 0;
            h.TextColour = clBlack;
            h.BackgroundColour = clWhite;
            GridHeadings().AddOne(h);
        }
        // The entries are given no word or number here. They provide the count, and the cell
        // contents are worked out from the row number on each request.
        SetCapacity(entries);
        for (int i = 0; i < entries; ++i)
            Add(CreateEntry<TMVBaseListObject>(this, true));
    }
    // Row 0 is the heading and entries count from 1. Row 1234 gives "1234", "word1234", 235, 12.34
    // and "text234.txt". ARow is left unchanged and isn't checked against the number of entries.
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool) override
    {
        drawgrid_data_rec d;
        // Must come before the heading lookup, which would otherwise be asked for a column that
        // has no heading.
        if (ACol < 0 || ACol >= Columns)
            return d;
        d.heading = GridHeadings().GetHeadingRec(ACol);
        d.Column = ACol;
        d.InRange = 1;
        if (ARow == 0) {
            d.Text = d.heading.Caption;
            return d;
        }
        switch (ACol) {
        case 0: d.Text = QString::number(ARow); break;
        case 1: d.Text = WordOf(ARow); break;
        case 2:
            d.DataType = IntegerCellDataType;
            d.Value = float(FrequencyOf(ARow));
            break;
        case 3:
            d.DataType = RealCellDataType;
            d.Value = float(PercentOf(ARow));
            d.NumberFlag = 1;
            break;
        default: d.Text = FileOf(ARow); break;
        }
        return d;
    }
};

// Members are built in the order declared, so the list exists before the grid bound to it, and
// notes before the scope that refers to it. The constructor body runs after all of them.
struct TExportFixture {
    TExportFixture() : list(BenchEntries())
    {
        InstallXLSWriter();
        // The grid is bound to the list before its RowCount() is read for the row settings below.
        grid.MatchGridToListType(21, PlainGridKind, &list);
        TMVExportSettings &s = SaveAsDialog(grid).ExportSettings;
        s.column_list = {0, 1, 2, 3, 4};
        s.row_list.clear();
        // Takes in every grid row from 0, so the heading row is exported along with the entries.
        for (int r = 0; r < grid.RowCount(); ++r)
            s.row_list.append(r);
        s.first_row = 0;
        s.last_row = grid.RowCount() - 1;
        s.first_column = 0;
        s.last_column = Columns - 1;
        s.separator = QStringLiteral("\t");
        // The Python text has no thousands separators either: the frequency of row 999 is written
        // as 1000.
        grid.separating_thousands = false;
    }
    QTemporaryDir dir;
    TExportBenchList list;
    TMVAdvStringGrid grid;
    TRecordingNotifier notes{nbNo};  // no offer to open the file is taken
    TScopedNotifier scope{notes};
};

// Built on the first call, from inside a benchmark, because the grid is a widget and needs the
// application to exist. The callers fetch it before their timed loop, so filling the list isn't
// measured.
TExportFixture &Fixture()
{
    static TExportFixture *made = new TExportFixture;
    return *made;
}

// Save takes the grid and a path and returns something that tests false on failure. Each iteration
// writes to the same path, and the size and peak reported are those of the last one.
template <class Save> void RunExport(benchmark::State &state, const QString &name, Save &&save)
{
    TExportFixture &f = Fixture();
    const QString path = f.dir.filePath(name);
    double peak = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        if (!save(f.grid, path)) {
            // The loop must be left after SkipWithError, so the counters below are not set for a
            // failed run.
            state.SkipWithError("the export failed");
            return;
        }
        peak = PeakMemoryMB();
    }
    state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_rss_MB"] = peak;
    state.counters["entries"] = f.list.Count();
    state.SetItemsProcessed(state.iterations() * int64_t(f.list.Count()) * Columns);
}

void BM_GridExport_Text(benchmark::State &state) { RunExport(state, QStringLiteral("ours.txt"), SaveToTXT); }
void BM_GridExport_Workbook(benchmark::State &state) { RunExport(state, QStringLiteral("ours.xls"), SaveToXLS); }

// The same cells written by a python3 program; its output is its VmHWM in kB.
void RunPython(benchmark::State &state, const QString &name, const QString &body)
{
    TExportFixture &f = Fixture();
    const QString path = f.dir.filePath(name);
    // Only the first piece goes through arg(); the body is appended afterwards, so its own percent
    // signs are never taken for place markers.
    const QString script = QStringLiteral(
                               "import sys\n"
                               "N = int(sys.argv[2]); PER = %1\n"
                               "def word(r): return 'word%d' % (r % 5000)\n"
                               "def file(r): return 'text%d.txt' % (r % 500)\n")
                               .arg(RowsPerSheet)
                           + body
                           + QStringLiteral("print([l.split()[1] for l in open('/proc/self/status') "
                                            "if l.startswith('VmHWM')][0])\n");
    double peakKB = 0;
    for (auto _ : state) {
        QProcess p;
        // With -c, sys.argv[0] is "-c", so the path is argv[1] and the number of entries argv[2].
        // The time measured includes starting the interpreter and its imports.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, QString::number(f.list.Count())});
        // Waits without a time limit; a python3 that can't be started also ends up here, as
        // waitForFinished then returns false.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError())));
            return;
        }
        // The whole standard output is read as one number, so a body must not print anything
        // itself; other text would turn the peak into 0.
        peakKB = p.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["file_MB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_rss_MB"] = peakKB / 1024.0;
    state.counters["entries"] = f.list.Count();
    state.SetItemsProcessed(state.iterations() * int64_t(f.list.Count()) * Columns);
}

void BM_python3_Text(benchmark::State &state)
{
    // newline='' keeps the \r\n as written, and each cell, the last included, is followed by a
    // tab.
    RunPython(state, QStringLiteral("python.txt"),
              QStringLiteral("with open(sys.argv[1], 'w', encoding='utf-16', newline='') as out:\n"
                             "    out.write('N\\tWord\\tFreq.\\t%\\tFile\\t\\r\\n')\n"
                             "    for r in range(1, N + 1):\n"
                             "        out.write('%d\\t%s\\t%d\\t%.2f%%\\t%s\\t\\r\\n' % (r, word(r), 1 + r % 1000,"
                             " (r % 10000) / 100.0, file(r)))\n"));
}

void BM_python3_xlwt_Workbook(benchmark::State &state)
{
    // Entry r goes to overall row r + 2, under a heading in row 2 of the first sheet only. Entry
    // 65529 fills row 65531 of the first sheet and entry 65530 starts the second at row 0. The
    // share is divided by 10000 because the 0% format multiplies by 100: 0.1234 is shown as 12%.
    RunPython(state, QStringLiteral("xlwt.xls"),
              QStringLiteral("import xlwt\n"
                             "wb = xlwt.Workbook()\n"
                             "whole = xlwt.easyxf(num_format_str='0'); share = xlwt.easyxf(num_format_str='0%')\n"
                             "bold = xlwt.easyxf('font: bold on')\n"
                             "sheets = []\n"
                             "def cell(row):\n"
                             "    n = row // PER\n"
                             "    while len(sheets) <= n:\n"
                             "        sheets.append(wb.add_sheet('Sheet %d' % len(sheets)))\n"
                             "    return sheets[n], row % PER\n"
                             "ws, _ = cell(0)\n"
                             "for c, t in enumerate(['N', 'Word', 'Freq.', '%', 'File']):\n"
                             "    ws.write(2, c, t, bold)\n"
                             "for r in range(1, N + 1):\n"
                             "    ws, row = cell(r + 2)\n"
                             "    ws.write(row, 0, str(r)); ws.write(row, 1, word(r))\n"
                             "    ws.write(row, 2, 1 + r % 1000, whole)\n"
                             "    ws.write(row, 3, (r % 10000) / 10000.0, share)\n"
                             "    ws.write(row, 4, file(r))\n"
                             "wb.save(sys.argv[1])\n"));
}

// Real time is used because the Python runs do their work in a child process, whose processor time
// isn't counted as this thread's. The fixed single iteration keeps the library from repeating
// these long runs.
BENCHMARK(BM_GridExport_Text)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_python3_Text)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GridExport_Workbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_python3_xlwt_Workbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::Widgets}); }
