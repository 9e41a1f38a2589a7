// The text memory stream reading and preparing a text chunk by chunk, as
// the buffer processor does, against a command-line peer on the same file in
// the same run:
//   UTF-8 (Greek lines, Unicode settings)   vs  iconv -f UTF-8 -t UTF-16LE
//   windows-1252 (Unicode settings)         vs  iconv -f WINDOWS-1252 -t UTF-16LE
//   UTF-16LE with byte-order mark           vs  iconv -f UTF-16 -t UTF-16LE
//   a zip member (deflated)                 vs  unzip -p
// The texts are 200 MB each (TEXTWORK_BENCH_MB sets another size).

#include "bench/bench_support.h"
#include "core/text_memory_stream.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <zip.h>

namespace {

// Times the text reader against command-line tools on the same input. The first call to files()
// writes the sample texts into a temporary folder, and later calls reuse them. Each reader
// benchmark goes through runReader to readAll, which drives TMyMemoryStream chunk by chunk; its
// peer goes through runPeer, which starts a shell command. Both sides report throughput from the
// same byte count, so their rates compare directly.
QByteArray repeatedTo(const QByteArray &piece, qsizetype size)
{
    QByteArray out;
    out.reserve(size + piece.size());
    // Whole pieces only, so no line or character is cut at the end: a 30-byte piece and a size of
    // 100 give 90 bytes. The piece must not be empty, or the loop would never end.
    while (out.size() + piece.size() <= size)
        out += piece;
    return out;
}

// Owns the folder through dir, so the sample texts last as long as this object and are removed
// with it.
struct TBenchFiles {
    QTemporaryDir dir;
    QString utf8, cp1252, utf16, zip;
    // Uncompressed size of the zip member, the basis for throughput on both zip benchmarks.
    qsizetype memberBytes = 0;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

TBenchFiles &files()
{
    // Built once, on first use. The benchmarks call files() before their timing loops, so making
    // the texts is not timed.
    static TBenchFiles f = [] {
        TBenchFiles made;
        const QString greek = QStringLiteral(
            "\u0397 \u03b3\u03ac\u03c4\u03b1 \u03ba\u03ac\u03b8\u03b5\u03c4\u03b1\u03b9 \u03c3\u03c4\u03bf "
            "\u03c7\u03b1\u03bb\u03af, 42 \u03c6\u03bf\u03c1\u03ad\u03c2.\r\n");
        made.utf8 = made.dir.filePath(QStringLiteral("greek.utf8"));
        writeFile(made.utf8, repeatedTo(greek.toUtf8(), BenchBytes(200)));
        made.cp1252 = made.dir.filePath(QStringLiteral("latin.1252"));
        // The literal is split after \xe9 because a hex escape takes in all hex digits that
        // follow, and the next letter, e, is one.
        const QByteArray latin = repeatedTo("Caf\xe9 cr\xe8me br\xfbl\xe9""e, na\xefve \x80 1998.\r\n", BenchBytes(200));
        writeFile(made.cp1252, latin);
        made.utf16 = made.dir.filePath(QStringLiteral("greek.utf16"));
        // size() counts 16-bit units, hence the doubling. The bytes are in host order, which
        // matches the mark FF FE on a little-endian machine.
        const QByteArray units(reinterpret_cast<const char *>(greek.utf16()), greek.size() * 2);
        writeFile(made.utf16, QByteArray("\xff\xfe") + repeatedTo(units, BenchBytes(200)));
        made.zip = made.dir.filePath(QStringLiteral("member.zip"));
        zipFile zip = zipOpen64(QFile::encodeName(made.zip).constData(), APPEND_STATUS_CREATE);
        zipOpenNewFileInZip64(zip, "latin.txt", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 1);
        zipWriteInFileInZip(zip, latin.constData(), unsigned(latin.size()));
        zipCloseFileInZip(zip);
        zipClose(zip, nullptr);
        made.memberBytes = latin.size();
        return made;
    }();
    return f;
}

// Splits at the last slash, so a zip member is named as if the archive were a folder:
// "/t/member.zip/latin.txt" gives folder "/t/member.zip" and file name "latin.txt".
TChosenFileDetailsFullRec chosen(const QString &fullName, int32_t zipEntry = 0)
{
    TChosenFileDetailsFullRec d;
    const qsizetype slash = fullName.lastIndexOf(u'/');
    d.folder = fullName.left(slash);
    d.base.file_name = fullName.mid(slash + 1);
    d.base.zip_entry = zipEntry;
    return d;
}

// Reads and prepares every chunk; the characters handed on.
int64_t readAll(const TChosenFileDetailsFullRec &d)
{
    TPlainTextChunkOwner owner;
    owner.must_use_unicode = true;
    uint32_t startFrom = 0;
    TMyMemoryStream stream(&owner, false, true, &startFrom, 10000);
    if (!stream.MeasureTheFile(d))
        return -1;
    int64_t characters = 0;
    uint32_t from = 0;
    // Each load starts where the previous chunk ended, so the chunks must be taken in order. A
    // chunk that PrepareChunk turns down adds no characters, but reading goes on; a negative load
    // result ends the whole read with -1.
    for (int chunk = 0;; ++chunk) {
        if (stream.LoadFromAFile(chunk, d, from) < 0)
            return -1;
        TFileHandledRec rec;
        if (stream.PrepareChunk(chunk, rec))
            characters += stream.Count();
        from = stream.Last_chunk_ended_at;
        if (!stream.MoreToRead())
            break;
    }
    return characters;
}

void runReader(benchmark::State &state, const QString &file, int32_t zipEntry = 0)
{
    const TChosenFileDetailsFullRec d = chosen(file, zipEntry);
    // For a zip member the archive's size on disk would understate the work, so the unpacked size
    // is used.
    const qint64 bytes = zipEntry ? files().memberBytes : QFile(file).size();
    for (auto _ : state) {
        const int64_t characters = readAll(d);
        if (characters < 0)
            state.SkipWithError("the text could not be read");
        benchmark::DoNotOptimize(characters);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void runPeer(benchmark::State &state, const QString &command, qint64 bytes)
{
    // Discarding the output keeps disk writes out of the peer's time.
    const QByteArray line = (command + QStringLiteral(" > /dev/null")).toLocal8Bit();
    for (auto _ : state)
        if (std::system(line.constData()) != 0)
            state.SkipWithError("the peer command failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_ReadUtf8(benchmark::State &state) { runReader(state, files().utf8); }
void BM_ReadUtf8_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f UTF-8 -t UTF-16LE ") + files().utf8, QFile(files().utf8).size());
}
void BM_ReadWindows1252(benchmark::State &state) { runReader(state, files().cp1252); }
void BM_ReadWindows1252_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f WINDOWS-1252 -t UTF-16LE ") + files().cp1252, QFile(files().cp1252).size());
}
void BM_ReadUtf16(benchmark::State &state) { runReader(state, files().utf16); }
void BM_ReadUtf16_iconv(benchmark::State &state)
{
    runPeer(state, QStringLiteral("iconv -f UTF-16 -t UTF-16LE ") + files().utf16, QFile(files().utf16).size());
}
// The entry number 1 also makes runReader count memberBytes.
void BM_ReadZipMember(benchmark::State &state) { runReader(state, files().zip + QStringLiteral("/latin.txt"), 1); }
void BM_ReadZipMember_unzip(benchmark::State &state)
{
    runPeer(state, QStringLiteral("unzip -p ") + files().zip, files().memberBytes);
}

}  // namespace

// Real time is needed because a peer works in a child process, whose processor time this process's
// own clock does not include. The fixed count gives both sides three passes.
BENCHMARK(BM_ReadUtf8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadUtf8_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadWindows1252)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadWindows1252_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadUtf16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadUtf16_iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadZipMember)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadZipMember_unzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) { return RunBenchMain(argc, argv, {.application = TBenchApplication::None}); }
