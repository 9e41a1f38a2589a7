// The peak memory of Legacylift's word-list loader on a list of a million
// one-entry blocks, which it refuses at the second, in a child process; the
// counter is the peak resident memory the child adds, in MB.
#include "programs/legacylift/msave16.h"
#include "bench/bench_support.h"
#include "programs/legacylift/oldrecords16.h"
#include "outside/mdef.h"

#include "glyphcensus_peak_memory.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace peakmemory;

void BM_LegacyliftOneEntryBlocks(benchmark::State &state)
{
    // A 32-bit word list: signature, settings, language, no statistics, a
    // million blocks of one entry (frequency, word, next, closing zero).
    QByteArray bytes;
    auto i32 = [&bytes](int32_t v) { bytes.append(reinterpret_cast<const char *>(&v), 4); };
    auto str = [&bytes](const QByteArray &s) {
        const uint16_t n = uint16_t(s.size());
        bytes.append(reinterpret_cast<const char *>(&n), 2);
        bytes += s;
    };
    str(QByteArray(list_signature32[0]));
    bytes += QByteArray(save_rec_size, '\0');
    bytes += char(12);
    i32(0);
    const int32_t blocks = 1000000;
    i32(blocks);
    for (int32_t b = 0; b < blocks; ++b) {
        i32(2);
        str("WORD");
        i32(1);
        i32(0);
    }
    const QString name = Scratch().filePath(QStringLiteral("ones.lst"));
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    Report(state, [&] {
        int32_t start = 0, count = 0, total = 0;
        bool was16 = false, more = false, stored = false, changed = false;
        uint8_t group = 0, language = 0, kind = 0;
        save_rec_type settings;
        std::unique_ptr<TStatsHolderList> stats;
        std::unique_ptr<TWdList> words;
        LoadOldWordList(name, start, count, was16, more, stored, changed, group, language, settings, stats, words,
                        total, kind, false);
        return true;
    });
}

}  // namespace

BENCHMARK(BM_LegacyliftOneEntryBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
