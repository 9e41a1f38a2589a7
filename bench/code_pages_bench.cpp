// Code-page conversion, UTF-8 decoding and character kinds, each against a
// command-line peer run on the same file in the same run:
//   windows-1251 to UTF-16      vs  iconv -f CP1251 -t UTF-16LE
//   UTF-16 to windows-1251      vs  iconv -f UTF-16LE -t CP1251
//   UTF-8 check and decode      vs  iconv -f UTF-8 -t UTF-16LE
//   character kinds of UTF-16   vs  wc -w over the UTF-8 form
// The texts are 100 MB each (TEXTWORK_BENCH_MB sets another size), converted
// in 2 MiB chunks as the text reader reads them.

#include "outside/character_kinds.h"
#include "bench/bench_support.h"
#include "outside/code_pages.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

// The same sentence repeated in three encodings: the byte arrays and the string are what our
// conversions read from memory, the paths name the copies the peers read from disk. The files last
// as long as dir does.
struct TBenchTexts {
    QTemporaryDir dir;
    QByteArray cp1251;
    QByteArray utf8;
    QString utf16;
    QString cp1251Path;
    QString utf8Path;
    QString utf16Path;
};

qsizetype benchBytes() { return BenchBytes(100); }

// Appends whole copies until the size is reached, then cuts the excess: a piece of 30 bytes and a
// size of 100 give four copies, 120 bytes, cut to 100. The reserve covers that overshoot of less
// than one piece, so the buffer does not grow on the way. The piece must not be empty, or the loop
// would not end.
QByteArray repeatedTo(const QByteArray &piece, qsizetype size)
{
    QByteArray out;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

// When the file cannot be opened nothing is written here; the peer then exits with an error over
// the absent file, and runPeer reports it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Made on the first call and kept until the program ends, so the references the benchmarks hold
// stay valid. Each benchmark first calls it before its timed loop, so the making is not measured.
TBenchTexts &texts()
{
    static TBenchTexts t = [] {
        TBenchTexts made;
        // Every character here, the long dash included, exists in windows-1251; the comparison
        // after the conversion back relies on that.
        const QString sentence = QStringLiteral(
            "Съешь же ещё этих мягких французских булок, да выпей чаю. В 1998 году — 42 раза!\r\n");
        made.cp1251 = repeatedTo(WideCharToMultiByte(1251, 0, sentence), benchBytes());
        // Cut the UTF-8 text on a line end so that it stays valid.
        QByteArray utf8 = repeatedTo(sentence.toUtf8(), benchBytes());
        // The byte of a line feed never occurs inside a multi-byte UTF-8 sequence, so this cut
        // leaves whole characters. A size shorter than one line finds no line feed, and -1 + 1
        // leaves an empty text.
        made.utf8 = utf8.left(utf8.lastIndexOf('\n') + 1);
        // Decoded from the cut bytes and not from the sentence, so that converting it back must
        // give exactly cp1251.
        made.utf16 = MultiByteToWideChar(1251, 0, made.cp1251);
        made.cp1251Path = made.dir.filePath(QStringLiteral("text.1251"));
        made.utf8Path = made.dir.filePath(QStringLiteral("text.utf8"));
        writeFile(made.cp1251Path, made.cp1251);
        writeFile(made.utf8Path, made.utf8);
        made.utf16Path = made.dir.filePath(QStringLiteral("text.utf16"));
        // Written as it lies in memory, two bytes a unit and without a byte order mark; this is
        // the UTF-16LE the peer is told to read on a little-endian machine.
        writeFile(made.utf16Path, QByteArray(reinterpret_cast<const char *>(made.utf16.utf16()), made.utf16.size() * 2));
        return made;
    }();
    return t;
}

// Each iteration starts a shell and the peer, so their start-up is part of the peer's time. The
// caller passes the size of the file named in the command, from which the throughput is worked
// out.
void runPeer(benchmark::State &state, const QString &command, qsizetype bytes)
{
    const QByteArray line = command.toLocal8Bit();
    for (auto _ : state) {
        int rc = std::system(line.constData());
        if (rc != 0)
            state.SkipWithError("the peer command failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// In bytes; the UTF-16 loop halves it to count units.
constexpr qsizetype kChunk = 2 * 1024 * 1024;

void BM_Windows1251ToUtf16(benchmark::State &state)
{
    const QByteArray &bytes = texts().cp1251;
    for (auto _ : state) {
        // The last chunk takes what is left, since sliced must stay within the text: 5 MiB go as
        // 2, 2 and 1. A windows-1251 character is one byte, so no cut can split one.
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            QString text = MultiByteToWideChar(1251, 0, QByteArrayView(bytes).sliced(at, qMin(kChunk, bytes.size() - at)));
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Windows1251_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f CP1251 -t UTF-16LE '%1' > /dev/null").arg(texts().cp1251Path),
            texts().cp1251.size());
}

// Counted in bytes of UTF-16, as iconv reads them.
void BM_Utf16ToWindows1251(benchmark::State &state)
{
    const QString &text = texts().utf16;
    // 1,048,576 units, the same 2 MiB of input. The sentence has no surrogate pairs, so a cut
    // between units is also a cut between characters.
    const qsizetype chunkUnits = kChunk / 2;
    for (auto _ : state) {
        for (qsizetype at = 0; at < text.size(); at += chunkUnits) {
            QByteArray bytes = WideCharToMultiByte(1251, 0, QStringView(text).sliced(at, qMin(chunkUnits, text.size() - at)));
            benchmark::DoNotOptimize(bytes.constData());
        }
    }
    // The whole text is converted once more after the loop, so the check adds nothing to the
    // measured time.
    if (WideCharToMultiByte(1251, 0, text) != texts().cp1251)
        state.SkipWithError("the text did not come back to its bytes");
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void BM_Utf16ToWindows1251_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f UTF-16LE -t CP1251 '%1' > /dev/null").arg(texts().utf16Path),
            texts().utf16.size() * 2);
}

void BM_Utf8CheckAndDecode(benchmark::State &state)
{
    const QByteArray &bytes = texts().utf8;
    for (auto _ : state) {
        for (qsizetype at = 0; at < bytes.size(); at += kChunk) {
            QByteArrayView chunk = QByteArrayView(bytes).sliced(at, qMin(kChunk, bytes.size() - at));
            // Checking and decoding are two passes over the chunk, both timed, because iconv also
            // rejects malformed input while it converts.
            TUTF8Check check = CheckUTF8(chunk);
            benchmark::DoNotOptimize(check.valid);
            QString text = MultiByteToWideChar(CP_UTF8, 0, chunk);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Utf8_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f UTF-8 -t UTF-16LE '%1' > /dev/null").arg(texts().utf8Path),
            texts().utf8.size());
}

void BM_CharacterKindsOfUtf16(benchmark::State &state)
{
    const QString &text = texts().utf16;
    // Allocated once before the loop, with room for a 16-bit result for each unit, so that only
    // the classification is timed.
    std::vector<uint16_t> kinds(size_t(text.size()) + 2);
    for (auto _ : state) {
        // The whole text goes in one call, and its length is passed as 32 bits: the text must stay
        // below 2^31 units.
        bool ok = GetStringTypeExNT2000(true, 1049, CT_CTYPE1, text.utf16(), int32_t(text.size()), kinds.data());
        benchmark::DoNotOptimize(ok);
    }
    // Measured per byte of the UTF-8 form, as wc reads it.
    state.SetBytesProcessed(int64_t(state.iterations()) * texts().utf8.size());
}

void BM_CharacterKinds_wc_w(benchmark::State &state)
{
    runPeer(state, QStringLiteral("wc -w '%1' > /dev/null").arg(texts().utf8Path), texts().utf8.size());
}

}  // namespace

// Ours run as many iterations as the library finds it needs, the peers a fixed three. Wall-clock
// time is used throughout, since the peers work in child processes whose processor time this
// process is not charged for.
BENCHMARK(BM_Windows1251ToUtf16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Windows1251_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Utf16ToWindows1251)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Utf16ToWindows1251_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Utf8CheckAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Utf8_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CharacterKindsOfUtf16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CharacterKinds_wc_w)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
