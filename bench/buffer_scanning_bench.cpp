// The concordancer's buffer walks over a 100 MB processed buffer (8-bit text
// with its kinds; TEXTWORK_BENCH_MB sets another size), against
// `tr -s '[:blank:]' ' '` squeezing the blanks of the same text in the same
// run:
//   CompactConcordanceText in lines of 200 characters, as lines are cut
//   the word and break walks from every word start

#include "corpus/buffer_scanning.h"
#include "bench/bench_support.h"
#include "outside/character_kinds.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// The text and its kinds run in parallel, kinds[i] describing text[i]; path names a file with the
// same bytes for tr.
struct TProcessedText {
    QTemporaryDir dir;
    QString path;
    std::vector<uint8_t> text;
    std::vector<TScanKind> kinds;
};

size_t benchBytes() { return size_t(BenchBytes(100)); }

// Covers the characters of the sentence built below; whatever is not a blank, a tab, a comma, a
// full stop or a digit counts as a lower-case letter.
TScanKind kindOf(uint8_t c)
{
    if (c == ' ')
        return C1_DEFINED | C1_SPACE | C1_BLANK;
    if (c == '\t')
        return C1_DEFINED | C1_SPACE | C1_BLANK | C1_CNTRL;
    if (c == ',' || c == '.')
        return C1_DEFINED | C1_PUNCT;
    if (c >= '0' && c <= '9')
        return C1_DEFINED | C1_DIGIT;
    return C1_DEFINED | C1_ALPHA | C1_LOWER;
}

TProcessedText &processed()
{
    static TProcessedText t = [] {
        TProcessedText made;
        const QByteArray sentence("the cat  sat,\ton the  mat in 1998. then it  ran off, far away\t  again. ");
        const size_t size = benchBytes();
        made.text.reserve(size);
        // Adds whole sentences until the size is reached or passed; the resize then cuts the last
        // one, so text, kinds and file all have exactly this length.
        while (made.text.size() < size)
            made.text.insert(made.text.end(), sentence.begin(), sentence.end());
        made.text.resize(size);
        made.kinds.resize(size);
        for (size_t i = 0; i < size; ++i)
            made.kinds[i] = kindOf(made.text[i]);
        made.path = made.dir.filePath(QStringLiteral("text.txt"));
        QFile out(made.path);
        if (out.open(QIODevice::WriteOnly))
            out.write(reinterpret_cast<const char *>(made.text.data()), qint64(size));
        return made;
    }();
    return t;
}

constexpr int kLine = 200;

void BM_CompactConcordanceText(benchmark::State &state)
{
    TProcessedText &t = processed();
    std::vector<uint8_t> line(kLine + 1);
    std::vector<TScanKind> lineKinds(kLine + 1);
    for (auto _ : state) {
        // Takes full lines alone: 100 MB make 524,288 lines with nothing over, while 1 MB makes
        // 5,242 and leaves out the last 176 characters.
        for (size_t at = 0; at + kLine <= t.text.size(); at += kLine) {
            // The compacting gets a fresh copy of the line, so the shared text is the same for the
            // next iteration and the next benchmark. The copying is part of the time measured.
            CopyTextAndKinds(t.kinds.data() + at, lineKinds.data(), t.text.data() + at, line.data(), kLine, 0);
            uint16_t blanks = 0;
            const int mid = CompactConcordanceText(90, 110, line.data(), line.data(), blanks, lineKinds.data(),
                                                   lineKinds.data() + kLine, lineKinds.data(), kLine, 0,
                                                   kLine + 1);
            benchmark::DoNotOptimize(mid);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.text.size()));
}

void BM_WordAndBreakWalks(benchmark::State &state)
{
    TProcessedText &t = processed();
    const int size = int(t.kinds.size());
    for (auto _ : state) {
        int64_t total = 0;
        // Walks over word characters and then over the break after them, each step moving on from
        // where the last one stopped.
        for (int at = 0; at < size;) {
            int walked = 0, marked = 0, atEnd = 0;
            CountWordCharsForward(t.kinds.data() + at, size - at, walked, marked);
            at += walked;
            // The text may end inside a word, and then no break is left to look at.
            if (at >= size)
                break;
            int passed = 0;
            total += StrongestBreakForward(t.kinds.data() + at, size - at, passed, atEnd);
            // Moves on by one character at least, so that a break walk that passes nothing cannot
            // hold the loop in place.
            at += std::max(passed, 1);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.text.size()));
}

void BM_tr_squeeze_blanks(benchmark::State &state)
{
    // Calling processed() here writes the file before the timing starts. Tabs turn into blanks and
    // runs shrink to one, so "the  mat" becomes "the mat".
    const QByteArray command = QStringLiteral("tr -s '[:blank:]' ' ' < '%1' > /dev/null").arg(processed().path).toLocal8Bit();
    for (auto _ : state)
        if (std::system(command.constData()) != 0)
            state.SkipWithError("tr failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(processed().text.size()));
}

}  // namespace

BENCHMARK(BM_CompactConcordanceText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WordAndBreakWalks)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three passes are fixed for tr, while the library chooses the number for the two walks above.
BENCHMARK(BM_tr_squeeze_blanks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
