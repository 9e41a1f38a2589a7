// The files Diskkit reads: the manifest and chunks of a cut file as the
// restorer finds them, a file being cut (and restored again), two files the
// duplicate finder compares, a file the holes page looks through, and an
// input the joiner appends. The first byte of an input chooses the reader;
// the files are packed (fuzzing::Unpacked) after it.
#include "fuzz_target.h"

#include "outside/file_chunker.h"
#include "outside/file_comparer.h"
#include "programs/diskkit/diskkit_file_tasks.h"
#include "programs/diskkit/file_joining.h"

#include <QDir>
#include <QFile>

namespace {

enum TDiskkitInput : uint8_t { ChunkSet, FileToCut, ComparedFiles, HoleScan, JoinerInput, DiskkitInputs };

// A folder of the work folder, made empty.


QByteArray Choose(TDiskkitInput kind, const QList<QByteArray> &files)
{
    return fuzzing::Choose(kind, fuzzing::Packed(files));
}

// The manifest and two chunks, plain or gzip members, under the names the
// manifest of "big.dat" gives them.
bool RestoreChunks(const QByteArray &packed)
{
    const QList<QByteArray> files = fuzzing::Unpacked(packed, 3);
    const QString chunks = fuzzing::FreshFolder(QStringLiteral("chunks"));
    const QString back = fuzzing::FreshFolder(QStringLiteral("back"));
    const bool compressed = files[0].contains("compressed=1");
    const QString ext = compressed ? QStringLiteral(".gz") : QString();
    fuzzing::WriteFile(chunks, QStringLiteral("big.dat.chunks"), files[0]);
    const QString first = fuzzing::WriteFile(chunks, QStringLiteral("big.dat.001") + ext, files[1]);
    fuzzing::WriteFile(chunks, QStringLiteral("big.dat.002") + ext, files[2]);
    const QStringList around = fuzzing::Entries(fuzzing::WorkFolder());
    TFileChunker chunker;
    fuzzing::Reaching("TFileChunker::RestoreAllChunks");
    const bool restored = chunker.RestoreAllChunks(first, 0, back, false);
    // Whatever the manifest names, nothing lands beside the two folders,
    // the chunks stay, and a refused restore leaves nothing behind.
    FUZZ_CHECK(fuzzing::Entries(fuzzing::WorkFolder()) == around);
    FUZZ_CHECK(fuzzing::Entries(chunks).size() == 3);
    FUZZ_CHECK(restored ? fuzzing::Entries(back).size() == 1 : fuzzing::Entries(back).isEmpty());
    FUZZ_CHECK(restored || !chunker.ErrorText.isEmpty());
    return restored;
}

// The file cut into chunks of 1 to 64 bytes (plain or compressed, by the
// first byte) and put together again: it comes back byte for byte.
bool CutAndRestore(const QByteArray &input)
{
    if (input.isEmpty())
        return false;
    const uint8_t how = uint8_t(input[0]);
    const QByteArray content = input.mid(1);
    const QString source = fuzzing::FreshFolder(QStringLiteral("source"));
    const QString chunks = fuzzing::FreshFolder(QStringLiteral("chunks"));
    const QString back = fuzzing::FreshFolder(QStringLiteral("back"));
    const QString file = fuzzing::WriteFile(source, QStringLiteral("cut.dat"), content);
    TFileChunker chunker;
    fuzzing::Reaching("TFileChunker::MakeChunkFiles");
    const int32_t count = chunker.MakeChunkFiles(file, 1 + (how & 63), chunks, (how & 64) != 0);
    if (count == 0)
        return false;
    FUZZ_CHECK(count <= qMax<qsizetype>(1, content.size()));
    FUZZ_CHECK(chunker.RestoreAllChunks(chunker.FirstChunkName, 0, back, false));
    QFile restored(back + QStringLiteral("/cut.dat"));
    FUZZ_CHECK(restored.open(QIODevice::ReadOnly));
    FUZZ_CHECK(restored.readAll() == content);
    return true;
}

// The place where two byte strings first differ (the shorter length when
// one begins with the other).
qsizetype FirstDifference(const QByteArray &a, const QByteArray &b)
{
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return at;
}

bool CompareFiles(const QByteArray &packed)
{
    const QList<QByteArray> files = fuzzing::Unpacked(packed, 2);
    const QString folder = fuzzing::FreshFolder(QStringLiteral("compared"));
    TFileComparer comparer;
    comparer.FileName1 = fuzzing::WriteFile(folder, QStringLiteral("one"), files[0]);
    comparer.FileName2 = fuzzing::WriteFile(folder, QStringLiteral("two"), files[1]);
    fuzzing::Reaching("CompareContents");
    const bool compared = comparer.Compare();
    FUZZ_CHECK(compared);
    FUZZ_CHECK(comparer.SameContents == (files[0] == files[1]));
    FUZZ_CHECK(comparer.FirstDifference == FirstDifference(files[0], files[1]));
    FUZZ_CHECK(comparer.PercentMatching() >= 0 && comparer.PercentMatching() <= 100);
    if (comparer.LineEndsIgnored) {
        QByteArray one = files[0], two = files[1];
        FUZZ_CHECK(one.replace("\r\n", "\n") == two.replace("\r\n", "\n"));
    }
    return compared;
}

bool ScanForHole(const QByteArray &input)
{
    const QString folder = fuzzing::FreshFolder(QStringLiteral("holes"));
    fuzzing::Reaching("ScanFileForHole");
    const THoleScan scan = ScanFileForHole(fuzzing::WriteFile(folder, QStringLiteral("scanned.txt"), input));
    FUZZ_CHECK(scan.readable);
    FUZZ_CHECK(scan.size == input.size());
    FUZZ_CHECK(scan.empty == input.isEmpty());
    FUZZ_CHECK(scan.percent >= 0 && scan.percent <= 100);
    FUZZ_CHECK(scan.sample.size() <= 50);
    FUZZ_CHECK(!scan.hasHole || input.contains('\0'));
    return !scan.hasHole;
}

// Two inputs joined: the second appended to an output that the first
// began, so an output file of any encoding meets an input of any other.
bool Join(const QByteArray &packed)
{
    const QList<QByteArray> files = fuzzing::Unpacked(packed, 2);
    const QString in = fuzzing::FreshFolder(QStringLiteral("in"));
    const QString out = fuzzing::FreshFolder(QStringLiteral("out"));
    TFileJoiner joiner(out);
    joiner.joiner_settings.base_input_dir = in;
    joiner.joiner_settings.base_output_dir = out;
    joiner.joiner_settings.eot = QStringLiteral("<text #>");
    joiner.joiner_settings.max_size = 4096;
    fuzzing::Reaching("TFileJoiner::AddToJoinerFile");
    bool joined = true;
    for (int i = 0; i < 2; ++i) {
        const bool added = joiner.AddToJoinerFile(fuzzing::WriteFile(in, QStringLiteral("in%1.txt").arg(i), files[i]));
        joined = joined && added;
    }
    FUZZ_CHECK(joiner.FilesWritten() + joiner.Failures().size() <= 2);
    FUZZ_CHECK(fuzzing::Entries(in).size() == 2);
    return joined;
}

}  // namespace

// The reader of each kind of input, in the order of the kinds.
constexpr fuzzing::TChoice<TDiskkitInput> kReaders[] = {
    {ChunkSet, RestoreChunks},
    {FileToCut, CutAndRestore},
    {ComparedFiles, CompareFiles},
    {HoleScan, ScanForHole},
    {JoinerInput, Join},
};
static_assert(std::size(kReaders) == DiskkitInputs && fuzzing::InKindOrder(kReaders));

bool FuzzRead(const QByteArray &input)
{
    return fuzzing::ReadChosen(input, kReaders);
}

QList<TFuzzSeed> FuzzSeeds()
{
    QList<TFuzzSeed> seeds;
    // A manifest and its chunks as the chunker writes them, plain and
    // compressed.
    const QByteArray content("The first line of a file cut in two.\nAnd the rest of it.\n");
    for (const bool compress : {false, true}) {
        const QString source = fuzzing::FreshFolder(QStringLiteral("seed-source"));
        const QString chunks = fuzzing::FreshFolder(QStringLiteral("seed-chunks"));
        const QString file = fuzzing::WriteFile(source, QStringLiteral("big.dat"), content);
        TFileChunker chunker;
        if (chunker.MakeChunkFiles(file, content.size() / 2 + 1, chunks, compress) != 2)
            fuzzing::Fail("the chunker made no seed");
        const QString ext = compress ? QStringLiteral(".gz") : QString();
        seeds.append({compress ? QStringLiteral("chunks-compressed") : QStringLiteral("chunks"),
                      Choose(ChunkSet, {fuzzing::ReadBack(chunks + QStringLiteral("/big.dat.chunks")),
                                        fuzzing::ReadBack(chunks + QStringLiteral("/big.dat.001") + ext),
                                        fuzzing::ReadBack(chunks + QStringLiteral("/big.dat.002") + ext)})});
        QDir(source).removeRecursively();
        QDir(chunks).removeRecursively();
    }
    seeds.append({QStringLiteral("cut-plain"), QByteArray(1, char(FileToCut)) + '\x07' + content});
    seeds.append({QStringLiteral("cut-compressed"), QByteArray(1, char(FileToCut)) + '\x45' + content});
    seeds.append({QStringLiteral("compare-same"), Choose(ComparedFiles, {content, content})});
    seeds.append({QStringLiteral("compare-line-ends"), Choose(ComparedFiles, {"a\r\nb\r\n", "a\nb\n"})});
    seeds.append({QStringLiteral("holes-none"), QByteArray(1, char(HoleScan)) + content});
    seeds.append({QStringLiteral("holes-utf16"),
                  QByteArray(1, char(HoleScan)) + QByteArray("\xFF\xFE" "a\0b\0c\0", 8)});
    seeds.append({QStringLiteral("join"),
                  Choose(JoinerInput, {"first text\r\n", QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\n")})});
    return seeds;
}
