// The buffer processor reading a 200 MB text with the default settings
// through a processor that only counts words, against `wc -w` on the same
// file in the same run; then the same text again from its pre-parsed copy.
// TEXTWORK_BENCH_MB sets another size. The settings store and the copy live
// in a private temporary folder.

#include "core/buffer_processor.h"

#include "outside/char_kinds_buffer.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

qsizetype benchBytes()
{
    const char *mb = std::getenv("TEXTWORK_BENCH_MB");
    const qsizetype megabytes = mb ? std::atoll(mb) : 200;
    return (megabytes > 0 ? megabytes : 200) * 1024 * 1024;
}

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
    bool ProcessAChunkOfFile(int32_t, int32_t, int32_t) override
    {
        chunksFromCopy += fReadingPreParsed ? 1 : 0;
        const std::vector<uint16_t> &kinds = Kinds();
        const int32_t count = Count();
        bool inWord = false;
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t kind = kinds[size_t(i)];
            if (inWord) {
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
    static TBenchText t = [] {
        TBenchText made;
        made.path = made.dir.filePath(QStringLiteral("corpus.txt"));
        const QByteArray line = "The cat sat on the mat, and <p>the dog's bone lay 42 feet away.\r\n";
        QFile f(made.path);
        if (f.open(QIODevice::WriteOnly)) {
            const qsizetype size = benchBytes();
            QByteArray block;
            while (block.size() + line.size() <= 1 << 20)
                block += line;
            for (qsizetype written = 0; written + block.size() <= size; written += block.size())
                f.write(block);
        }
        made.bytes = QFileInfo(made.path).size();
        return made;
    }();
    return t;
}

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
    TDoc doc;
    TWordCounter p(&doc, true, maySave, false, 0, chosen(text().path), nullptr);
    if (!p.SetupTheBuffer() || !p.ReadAndProcess(1))
        return -1;
    if (fromCopy)
        *fromCopy = p.chunksFromCopy;
    return p.words;
}

void BM_ReadAndProcess(benchmark::State &state)
{
    QFile::remove(text().path + QStringLiteral(".MVpreparsed"));
    for (auto _ : state) {
        const int64_t words = countWords(false);
        if (words < 0)
            state.SkipWithError("the text could not be read");
        state.counters["words"] = double(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

void BM_ReadAndProcess_wc(benchmark::State &state)
{
    const QByteArray line = (QStringLiteral("wc -w ") + text().path + QStringLiteral(" > /dev/null")).toLocal8Bit();
    for (auto _ : state)
        if (std::system(line.constData()) != 0)
            state.SkipWithError("wc failed");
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
    for (auto _ : state) {
        int32_t fromCopy = 0;
        const int64_t words = countWords(true, &fromCopy);
        if (words < 0 || fromCopy == 0)
            state.SkipWithError("the copy could not be read");
        state.counters["words"] = double(words);
        state.counters["chunks_from_copy"] = fromCopy;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text().bytes);
}

}  // namespace

BENCHMARK(BM_ReadAndProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndProcess_wc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadAndProcess_FromPreParsedCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    // The settings store and everything under the user's folders stay in a
    // private temporary folder.
    QTemporaryDir home;
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir().mkpath(home.path() + u'/' + QLatin1String(sub));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
