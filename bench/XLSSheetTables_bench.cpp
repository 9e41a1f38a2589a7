// The cost of many sheets and of a sheet's text export: a workbook of 700
// empty sheets (their cell, row and column key tables start small), and a
// sheet holding A1 and IV65536 exported as tab-separated text (only the two
// stored cells are visited; the blank lines between are written in pieces).
// Figures: time per iteration, and the peak memory of the process so far.

#include "spreadsheet/XLSRects.h"
#include "bench/bench_support.h"
#include "spreadsheet/XLSWorkbook.h"
#include "spreadsheet/XLSWriterTXT.h"

#include <benchmark/benchmark.h>

#include <QBuffer>

#include <sys/resource.h>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_SevenHundredEmptySheets(benchmark::State &state)
{
    for (auto _ : state) {
        TWorkbook book(1);
        for (int i = 1; i < 700; ++i)
            book.Sheets()->Add(QStringLiteral("S%1").arg(i));
        benchmark::DoNotOptimize(book.Sheets()->Count());
    }
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_SevenHundredEmptySheets)->Unit(benchmark::kMillisecond);

void BM_TextExportOfTwoFarCells(benchmark::State &state)
{
    TWorkbook book(1);
    TSheet *sheet = book.Sheets()->GetSheet(0);
    sheet->Cells()->GetCell(0, 0)->SetValue(TCellValue(QStringLiteral("a")));
    sheet->Cells()->GetCell(65535, 255)->SetValue(TCellValue(QStringLiteral("z")));
    TRangeRect rect;
    rect.RowFrom = 0;
    rect.RowTo = 65535;
    rect.ColumnFrom = 0;
    rect.ColumnTo = 255;
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TXLSWriterTXT writer(sheet);
        writer.SaveToStream(out, txtTab, rect);
        bytes = out.size();
        state.counters["cells_visited"] = double(writer.CellsVisited());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["peak_MiB"] = peakMiB();
}
BENCHMARK(BM_TextExportOfTwoFarCells)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
