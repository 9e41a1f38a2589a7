// Saving and reading a results list of word-frequency entries as its saved
// list, against the peer
//   cp saved.lst copy.lst
// on the saved file in the same run. 1,000,000 entries; TEXTWORK_BENCH_ENTRIES
// sets another number.

#include "bench/bench_support.h"
#include "core/work_base.h"
#include "tests/core/saved_list_stream_fixture.h"
#include "outside/binary_stream.h"
#include "outside/useful_classes.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <random>

namespace {

// Entries save a word and a frequency, as in the tests of saved lists.
using TBenchEntry = savedlist::TWordEntry;

class TBenchList : public TMVBaseList {
public:
    TBenchList() : TMVBaseList(&EntryClassOf<TBenchEntry>, 0, true, 1252, 1033, 0, 0) {}
};

struct TBenchData {
    QTemporaryDir dir;
    QString savedPath;
    TBenchList list;
};

// Words of 2 to 11 letters with Zipf-like frequencies; every 50th entry is
// marked and carries an annotation, as a worked-on list does.
TBenchData &data()
{
    static TBenchData *made = [] {
        auto *d = new TBenchData;
        std::mt19937 random(20261215);
        std::uniform_int_distribution<int> length(2, 11);
        std::uniform_int_distribution<int> letter('a', 'z');
        const int n = BenchEntries();
        d->list.SetCapacity(n);
        for (int i = 0; i < n; ++i) {
            auto entry = CreateEntry<TBenchEntry>(&d->list, true);
            const int len = length(random);
            for (int k = 0; k < len; ++k)
                entry->word += QChar(letter(random));
            entry->freq = std::max(1, int(1000000.0 / double(1 + i)));
            d->list.Add(entry);
            if (i % 50 == 0) {
                d->list.SetEntryMatched(i, true);
                d->list.SetACategoryAndColour(i, {7, 0xFF, QStringLiteral("set")});
            }
        }
        d->savedPath = d->dir.filePath(QStringLiteral("saved.lst"));
        QFile file(d->savedPath);
        if (!file.open(QIODevice::WriteOnly) || !d->list.SaveToStream(file))
            std::abort();
        return d;
    }();
    return *made;
}

void BM_SaveList(benchmark::State &state)
{
    TBenchData &d = data();
    const QString path = d.dir.filePath(QStringLiteral("again.lst"));
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !d.list.SaveToStream(file))
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

void BM_ReadList(benchmark::State &state)
{
    TBenchData &d = data();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<TBenchList>();
        state.ResumeTiming();
        // As the tool document reads it: the file's bytes, then the list.
        QFile file(d.savedPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("open failed");
        QByteArray bytes = file.readAll();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!list->ReadFromStream(buffer))
            state.SkipWithError("read failed");
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

void BM_Peer_cp(benchmark::State &state)
{
    TBenchData &d = data();
    const QByteArray command = "cp '" + d.savedPath.toLocal8Bit() + "' '" +
                               d.dir.filePath(QStringLiteral("copy.lst")).toLocal8Bit() + "'";
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * d.list.Count());
}

}  // namespace

BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_cp)->Unit(benchmark::kMillisecond);
int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
