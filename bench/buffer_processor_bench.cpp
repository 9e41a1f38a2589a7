// The buffer processor reading a 200 MB text with the default settings
// through a processor that only counts words, against `wc -w` and against
// `tr -cs '[:alnum:]' '\n' | sort | uniq -c` on the same file in the same
// run; then the same text again from its pre-parsed copy. The throughputs
// are printed at the end as multiples of wc's. TEXTWORK_BENCH_MB sets
// another size. The settings store and the copy live in a private temporary
// folder.

#include "bench/bench_support.h"
#include "core/buffer_processor.h"

#include "outside/char_kinds_buffer.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Wall seconds of one pass, by benchmark, for the closing comparison.
std::map<std::string, double> &secondsPerPass()
{
    // Made on first use and shared by the timers, which write to it, and PrintComparison, which
    // reads it after the benchmarks ran. A name that is absent means that its benchmark finished
    // no timed pass, for instance because the command line did not pick it.
    static std::map<std::string, double> seconds;
    return seconds;
}

// Adds up the wall time between Start and Stop and stores the mean under its name when it is
// destroyed, that is, as the benchmark function returns: passes of 0.4, 0.5 and 0.6 seconds are
// stored as 0.5. A later timer of the same name replaces the figure.
class TPassTimer {
public:
    explicit TPassTimer(std::string name) : name_(std::move(name)) {}
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop()
    {
        // Start has to come before every Stop: start_ is not reset here, so a second Stop would
        // add the first span again.
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        ++passes_;
    }
    ~TPassTimer()
    {
        // Without a pass nothing is stored, which also keeps the division from dividing by zero.
        if (passes_ > 0)
            secondsPerPass()[name_] = total_ / passes_;
    }

private:
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    double total_ = 0;
    int passes_ = 0;
};

qsizetype benchBytes() { return BenchBytes(200); }

// The least a document has to offer the processor here: a settings record of its own, filled with
// the defaults by GetTextSettings and handed out by reference.
class TDoc : public TBufferDocument {
public:
    TDoc() { GetTextSettings(ts); }
    textsett_rec32 &TextSettings() override { return ts; }
    int32_t CurrentTool() const override { return 0; }
    textsett_rec32 ts;
};

class TWordCounter : public TBufferProcessor {
public:
    using TBufferProcessor::TBufferProcessor;
    // Counts the places where a word starts, going by the character kinds of the chunk and not by
    // its text, so the added work stays small beside the reading that is measured.
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override
    {
        chunksFromCopy += fReadingPreParsed ? 1 : 0;
        const std::vector<uint16_t> &kinds = Kinds();
        const int32_t count = Count();
        // Starts as false in every chunk: no word state is carried over from the chunk before.
        bool inWord = false;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t kind = kinds[size_t(i)];
            if (inWord) {
                // A character that ends a word is not tried as the start of another in the same
                // step; the search for a start goes on with the next character.
                inWord = ContinuesAWord(kind);
            } else if (StartsAWord(kind)) {
                inWord = true;
                ++words;
            }
        }
        return true;
    }
    int64_t words = 0;
    int32_t chunksFromCopy = 0;
};

struct TBenchText {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
};

TBenchText &text()
{
    // Written once, at the first call, so that all the benchmarks read the same file; the folder
    // goes when the program ends.
    static TBenchText t = [] {
        TBenchText made;
        made.path = made.dir.filePath(QStringLiteral("corpus.txt"));
        const QByteArray line = "The cat sat on the mat, and <p>the dog's bone lay 42 feet away.\r\n";
        QFile f(made.path);
        if (f.open(QIODevice::WriteOnly)) {
            const qsizetype size = benchBytes();
            QByteArray block;
            // The line has 65 bytes, so a block holds 16,131 of them, 1,048,515 bytes, just under
            // 1 MB.
            while (block.size() + line.size() <= 1 << 20)
                block += line;
            // Writes whole blocks and stops before the size would be passed: for 200 MB
            // (209,715,200 bytes) that is 200 blocks or 209,703,000 bytes. Throughputs therefore
            // use the file's own size.
            for (qsizetype written = 0; written + block.size() <= size; written += block.size())
                f.write(block);
        }
        made.bytes = QFileInfo(made.path).size();
        return made;
    }();
    return t;
}

// Splits at the last slash: "/tmp/x/corpus.txt" gives the folder "/tmp/x" and the file name
// "corpus.txt".
TChosenFileDetailsFullRec chosen(const QString &fullName)
{
    TChosenFileDetailsFullRec d;
    const qsizetype slash = fullName.lastIndexOf(u'/');
    d.folder = fullName.left(slash);
    d.base.file_name = fullName.mid(slash + 1);
    return d;
}

// The words counted, or -1; fromCopy receives the chunks read from the
// pre-parsed copy.
int64_t countWords(bool maySave, int32_t *fromCopy = nullptr)
{
    // Declared before the processor, which is given its address, so that it is destroyed after it.
    TDoc doc;
    TWordCounter p(&doc, true, maySave, false, 0, chosen(text().path), nullptr);
    if (!p.SetupTheBuffer() || !p.ReadAndProcess(1))
        return -1;
    // Written on success alone; a caller that tests it sets it to 0 beforehand.
    if (fromCopy)
        *fromCopy = p.chunksFromCopy;
    return p.words;
}

void BM_ReadAndProcess(benchmark::State &state)
{
    // A copy left beside the text by the other benchmark could be read in its place. This first
    // use of text() also writes the corpus before any timing starts.
    QFile::remove(text().path + QStringLiteral(".MVpreparsed"));
    TPassTimer timer("read");
    for (auto _ : state) {
        timer.Start();
        const int64_t words = countWords(false);
        timer.Stop();
        if (words < 0)
            state.SkipWithError("the text could not be read");
        state.counters["words"] = double(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

void BM_ReadAndProcess_wc(benchmark::State &state)
{
    const QByteArray line = (QStringLiteral("wc -w ") + text().path + QStringLiteral(" > /dev/null")).toLocal8Bit();
    TPassTimer timer("wc");
    for (auto _ : state) {
        timer.Start();
        if (std::system(line.constData()) != 0)
            state.SkipWithError("wc failed");
        timer.Stop();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

void BM_ReadAndProcess_trSortUniq(benchmark::State &state)
{
    // The doubled backslash leaves \n for tr to read as a line break. Every run of other
    // characters becomes one break, so "dog's" gives the two lines "dog" and "s".
    const QByteArray line = (QStringLiteral("tr -cs '[:alnum:]' '\\n' < ") + text().path +
                             QStringLiteral(" | sort | uniq -c > /dev/null"))
                                .toLocal8Bit();
    TPassTimer timer("tr|sort|uniq");
    for (auto _ : state) {
        timer.Start();
        if (std::system(line.constData()) != 0)
            state.SkipWithError("tr | sort | uniq failed");
        timer.Stop();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

void BM_ReadAndProcess_FromPreParsedCopy(benchmark::State &state)
{
    // The first run writes the copy; the timed runs read it.
    QFile::remove(text().path + QStringLiteral(".MVpreparsed"));
    if (countWords(true) < 0) {
        state.SkipWithError("the copy could not be written");
        return;
    }
    TPassTimer timer("read from copy");
    for (auto _ : state) {
        int32_t fromCopy = 0;
        timer.Start();
        const int64_t words = countWords(true, &fromCopy);
        timer.Stop();
        // A good word count is not enough: with no chunk from the copy, the pass would have timed
        // the plain text under the copy's name.
        if (words < 0 || fromCopy == 0)
            state.SkipWithError("the copy could not be read");
        state.counters["words"] = double(words);
        state.counters["chunks_from_copy"] = fromCopy;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

}  // namespace

// Real time is needed for the comparison, since wc, tr, sort and uniq work in child processes
// whose CPU time is not this process's.
BENCHMARK(BM_ReadAndProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndProcess_wc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndProcess_FromPreParsedCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndProcess_trSortUniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Each throughput as a multiple of wc's, measured in this run.
static void PrintComparison()
{
    const auto &seconds = secondsPerPass();
    const auto wc = seconds.find("wc");
    // Without wc's time there is nothing to compare with, so nothing is printed.
    if (wc == seconds.end() || wc->second <= 0)
        return;
    std::printf("\nThroughput on the same %.0f MB, as a multiple of wc -w's (%.0f MB/s):\n",
                double(text().bytes) / (1024 * 1024), double(text().bytes) / (1024 * 1024) / wc->second);
    // The bytes are the same for all, so the ratio of the times is that of the throughputs: wc at
    // 0.5 s and a read at 0.25 s give 2.00x. Benchmarks that did not run are left out.
    for (const char *name : {"read", "read from copy", "tr|sort|uniq"}) {
        const auto it = seconds.find(name);
        if (it != seconds.end() && it->second > 0)
            std::printf("  %-16s %8.0f MB/s  %5.2fx wc -w\n", name, double(text().bytes) / (1024 * 1024) / it->second,
                        wc->second / it->second);
    }
}

int main(int argc, char **argv)
{
    // The settings store and everything under the user's folders stay in a
    // private temporary folder.
    return RunBenchMain(argc, argv, {.private_home = true, .report = &PrintComparison});
}
