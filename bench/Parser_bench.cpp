// A computed column that divides one column by another, evaluated for every
// row of a 1,000,000-row list (the formula tree is built for every cell, as
// the grid asks for cells one by one), against the peer
//   awk '{print $1/$2}'
// run on the same pairs of numbers in the same run. The sums of the ratios
// must agree (the run fails otherwise). TEXTWORK_BENCH_ENTRIES sets another
// number of rows.

#include "bench/bench_support.h"
#include "core/Parser.h"
#include "core/work_MV_base.h"
#include "outside/maths_functions.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Both benchmarks work on one data set that data() builds on its first call, before a timed loop
// starts: a list whose numbers come from two float vectors, a text file holding the same pairs,
// and the sum of the ratios worked out in double. The formula benchmark adds up the parsed value
// of each row, the awk benchmark has awk do the division, and both are held to that sum within one
// part in a million.
class TBenchEntry : public TMVBaseListObject {
public:
    using TMVBaseListObject::TMVBaseListObject;
};

class TBenchList : public TMVBaseDataClass {
public:
    TBenchList() : TMVBaseDataClass(&EntryClassOf<TBenchEntry>, 0, 0, true, 1252, 1033, 0)
    {
        // Numbers are served by row index from the vectors, so entries carry none themselves:
        // column 2 gives frequencies, column 3 texts, any other column 0. The callback captures
        // this, so the list must stay at the address where it was constructed.
        SetOnNumericalData([this](int32_t col, int32_t row) {
            return col == 2 ? frequencies[size_t(row)] : col == 3 ? texts[size_t(row)] : 0.0f;
        });
    }

    std::vector<float> frequencies;
    std::vector<float> texts;
};

struct TBenchData {
    QTemporaryDir dir;
    QString pairsPath;
    TBenchList list;
    double expectedSum = 0;
};

TBenchData &data()
{
    // Kept on the heap behind a static pointer, so the list is built in place and never moved.
    static TBenchData *made = [] {
        auto *d = new TBenchData;
        auto headings = std::make_unique<TGridHeaderList>(0);
        for (int i = 0; i < 4; ++i) {
            grid_head_type32 heading;
            heading.OriginalColumn = int16_t(i);
            headings->AddOne(heading);
        }
        d->list.SetGridHeadings(std::move(headings));
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> frequency(1, 100000);
        std::uniform_int_distribution<int> textCount(1, 500);
        const int n = BenchEntries();
        QByteArray pairs;
        // The longest pair, "100000 500" and its line end, takes 6 + 1 + 3 + 1 = 11 bytes, so the
        // buffer need not grow.
        pairs.reserve(qsizetype(n) * 11);
        d->list.SetCapacity(n);
        for (int i = 0; i < n; ++i) {
            // Whole numbers up to 100,000 are exact in a float, so the vectors hold the same
            // values as the text file.
            const int f = frequency(random);
            const int t = textCount(random);
            d->list.frequencies.push_back(float(f));
            d->list.texts.push_back(float(t));
            d->list.Add(CreateEntry<TBenchEntry>(&d->list, true));
            d->expectedSum += double(f) / double(t);
            pairs += QByteArray::number(f) + ' ' + QByteArray::number(t) + '\n';
        }
        d->pairsPath = d->dir.filePath(QStringLiteral("pairs.txt"));
        QFile file(d->pairsPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(pairs);
        // The same function name stands before "#2" and "#3", which makes the formula column 2
        // divided by column 3, the ratio summed above.
        const QString column = maths_functions[8].toString();
        d->list.NewParseStringAdded(column + QStringLiteral("\"#2\" / ") + column + QStringLiteral("\"#3\""));
        return d;
    }();
    return *made;
}

void BM_RatioFormulaOverAllRows(benchmark::State &state)
{
    TBenchData &d = data();
    for (auto _ : state) {
        double sum = 0;
        for (int32_t row = 0; row < d.list.Count(); ++row)
            sum += d.list.GetParsedValue(0, row, 4);
        // The tolerance is relative: for a sum of 2,000,000 the two may differ by 2.
        if (std::fabs(sum - d.expectedSum) > 1e-6 * d.expectedSum)
            state.SkipWithError("the formula's ratios do not add up to the expected sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

void BM_Peer_awk_ratio(benchmark::State &state)
{
    TBenchData &d = data();
    // This untimed run checks awk's arithmetic by one printed total. QString::arg replaces only
    // %1, so awk's own %.6f passes through unchanged.
    const QByteArray sumCommand =
        QStringLiteral("awk '{s += $1/$2} END {printf \"%.6f\\n\", s}' '%1'").arg(d.pairsPath).toLocal8Bit();
    if (FILE *pipe = popen(sumCommand.constData(), "r")) {
        double awkSum = 0;
        const bool read = std::fscanf(pipe, "%lf", &awkSum) == 1;
        pclose(pipe);
        if (!read || std::fabs(awkSum - d.expectedSum) > 1e-6 * d.expectedSum) {
            state.SkipWithError("awk's ratios differ from the formula's");
            return;
        }
    }
    // The timed command prints each ratio but discards the output, so no disk writing is measured.
    const QByteArray command = QStringLiteral("awk '{print $1/$2}' '%1' > /dev/null").arg(d.pairsPath).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("the peer command failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

}  // namespace

BENCHMARK(BM_RatioFormulaOverAllRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall-clock time is needed here, as awk's work is done in a child process and is not in this
// process's CPU time.
BENCHMARK(BM_Peer_awk_ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
