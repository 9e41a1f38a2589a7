// The results grid over a list of 1,000,000 entries and 6 columns: binding
// it, painting one viewport offscreen and jumping between the first and the
// last entries, against the peer
//   the same cells in a QStandardItemModel under a QTableView
// in the same run. Reported: time per viewport, the cells asked of the list
// per viewport, and the resident memory the grid (or the peer's model and
// view) added; the grid is measured over 10,000 entries as well, to show
// that its memory does not grow with the list. TEXTWORK_BENCH_ENTRIES sets
// another number of entries.

#include "bench/bench_support.h"
#include "core/work_base.h"
#include "shell/advstringgridcellhandleru.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdlib>
#include <memory>

namespace {

constexpr int Columns = 6;

// Resident memory of the process in kB.
double ResidentKB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4.0 : 0;
}

QString CellText(int ACol, int ARow)
{
    switch (ACol) {
    case 0: return QString::number(ARow);
    case 1: return QStringLiteral("word%1").arg(ARow);
    case 2: return QString::number(1 + ARow % 1000);
    case 3: return QStringLiteral("%1%").arg((ARow % 10000) / 100.0, 0, 'f', 2);
    case 4: return QStringLiteral("text%1.txt").arg(ARow % 500);
    default: return QStringLiteral("2024-01-%1").arg(1 + ARow % 28);
    }
}

// A list whose cells are made from the row when asked for, and counted.
class TBenchList : public TMVBaseList {
public:
    explicit TBenchList(int entries) : TMVBaseList(&EntryClassOf<TMVBaseListObject>, 0, true, 1252, 1033, 21, 0)
    {
        GridHeadings().Clear();
        for (int i = 0; i < Columns; ++i) {
            grid_head_type32 h;
            h.OriginalColumn = int16_t(i);
            h.Caption = QStringLiteral("Column %1").arg(i);
            h.Visible = 1;
            h.ScreenWidth = 110;
            h.Alignment = 1;
            h.TextColour = clBlack;
            h.BackgroundColour = clWhite;
            GridHeadings().AddOne(h);
        }
        SetCapacity(entries);
        for (int i = 0; i < entries; ++i)
            Add(CreateEntry<TMVBaseListObject>(this, true));
    }
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t &ARow, uint8_t, bool) override
    {
        ++calls;
        drawgrid_data_rec d;
        if (ACol < 0 || ACol >= Columns)
            return d;
        d.heading = GridHeadings().GetHeadingRec(ACol);
        d.Column = ACol;
        d.Text = ARow == 0 ? d.heading.Caption : CellText(ACol, ARow);
        return d;
    }
    int64_t calls = 0;
};

void Settle()
{
    for (int i = 0; i < 2; ++i)
        QApplication::processEvents();
}

// One viewport painted offscreen after a jump to the other end of the list.
template <class View>
void PaintViewports(benchmark::State &state, View &view, QWidget &painted)
{
    QImage image(painted.size(), QImage::Format_RGB32);
    bool atEnd = false;
    for (auto _ : state) {
        QScrollBar *bar = view.verticalScrollBar();
        atEnd = !atEnd;
        bar->setValue(atEnd ? bar->maximum() : 0);
        painted.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ResultsGridViewport(benchmark::State &state)
{
    const int entries = int(state.range(0));
    TBenchList list(entries);
    const double before = ResidentKB();
    auto grid = std::make_unique<TMVAdvStringGrid>();
    grid->resize(800, 500);
    grid->MatchGridToListType(21, PlainGridKind, &list);
    grid->show();
    Settle();
    QImage first(grid->size(), QImage::Format_RGB32);
    grid->render(&first);
    state.counters["grid_kB"] = ResidentKB() - before;
    list.calls = 0;
    PaintViewports(state, *grid, *grid);
    state.counters["cells_per_viewport"] =
        benchmark::Counter(double(list.calls) / double(std::max<int64_t>(1, state.iterations())));
    state.counters["entries"] = entries;
}

void BM_QStandardItemModelViewport(benchmark::State &state)
{
    const int entries = int(state.range(0));
    const double before = ResidentKB();
    auto model = std::make_unique<QStandardItemModel>(entries, Columns);
    for (int c = 0; c < Columns; ++c)
        model->setHeaderData(c, Qt::Horizontal, QStringLiteral("Column %1").arg(c));
    for (int r = 0; r < entries; ++r)
        for (int c = 0; c < Columns; ++c)
            model->setItem(r, c, new QStandardItem(CellText(c, r + 1)));
    auto view = std::make_unique<QTableView>();
    view->resize(800, 500);
    view->setModel(model.get());
    view->show();
    Settle();
    QImage first(view->size(), QImage::Format_RGB32);
    view->render(&first);
    state.counters["model_and_view_kB"] = ResidentKB() - before;
    state.counters["entries"] = entries;
    PaintViewports(state, *view, *view);
}

}  // namespace

BENCHMARK(BM_ResultsGridViewport)->Arg(10000)->Arg(BenchEntries())->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_QStandardItemModelViewport)->Arg(BenchEntries())->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::Widgets}); }
