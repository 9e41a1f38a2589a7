// The batch converter on one large windows-1252 text (300 MB; the
// TEXTWORK_BENCH_MB environment variable sets another size), code page 1252
// into Unicode, against iconv -f CP1252 -t UTF-16LE on the same file in the
// same run. Each runs in a process of its own, whose peak resident memory
// the kernel reports; the figures printed are each one's time and peak, and
// the engine's peak as a share of the file's size, whose goal is at most 3.
// The two outputs must agree (ours is iconv's behind a byte-order mark); the
// bench fails otherwise. For comparison it also prints the peak of mark-up
// removal with the whole text held (as the steps that need the whole text
// hold it) on a file of a fifth the size.

#include "outside/code_pages.h"
#include "bench/bench_support.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Lines of windows-1252 text with letters outside ASCII, each ending in
// CR LF, written in blocks so the bench holds no copy of the file.
bool writeText(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = WideCharToMultiByte(
        1252, 0, QString::fromUtf16(u"Caf\u00e9 cr\u00e8me, na\u00efve \u201cquoted\u201d \u00e0 la fa\u00e7ade\r\n"));
    QByteArray block;
    while (block.size() < (1 << 20))
        block += line;
    for (qint64 written = 0; written < size; written += block.size())
        if (file.write(block) != block.size())
            return false;
    return true;
}

QByteArray sha256Of(const QString &path, qint64 skip)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(skip))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// The child's part: the engine converts one file into a target folder,
// from the code page into Unicode or, with wholeText, removing mark-up
// with the whole text held.
int convertOne(const QString &source, const QString &target, bool wholeText)
{
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    engine->SetWinCodepageConvert(1252);
    if (wholeText)
        engine->StreamingFromBytes = std::numeric_limits<qint64>::max();
    const TSetOfTFileConvertType steps = wholeText ? TSetOfTFileConvertType{TC_clearing_Markup, TC_into_Unicode}
                                                   : TSetOfTFileConvertType{TC_from_Codepage, TC_into_Unicode};
    const bool ok = engine->ConvertedAFile(source, QFileInfo(source).absolutePath(), target, 250, 0, steps, true, true);
    if (!ok)
        std::fprintf(stderr, "not converted: %s\n", qPrintable(engine->failure_reason));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
        return convertOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          std::strcmp(argv[4], "whole") == 0);

    QTemporaryDir dir;
    const qint64 size = BenchBytes(300);
    const QString source = dir.filePath(QStringLiteral("source/big.txt"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    if (!writeText(source, size)) {
        std::fprintf(stderr, "cannot write the bench's text\n");
        return 1;
    }
    const qint64 fileBytes = QFileInfo(source).size();
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const TRunFigures ours = RunMeasured({self, "--convert", source.toLocal8Bit(), target.toLocal8Bit(), "pieces"}, {});
    const QString peerOut = dir.filePath(QStringLiteral("peer.txt"));
    const TRunFigures peer = RunMeasured({"iconv", "-f", "CP1252", "-t", "UTF-16LE", source.toLocal8Bit()},
                                         peerOut.toLocal8Bit());
    if (!ours.ok || !peer.ok) {
        std::fprintf(stderr, "a run failed (ours %d, iconv %d)\n", ours.ok, peer.ok);
        return 1;
    }
    const QString oursOut = target + QStringLiteral("/big.txt");
    const bool agree = sha256Of(oursOut, 2) == sha256Of(peerOut, 0) &&
                       QFileInfo(oursOut).size() == QFileInfo(peerOut).size() + 2;
    const double fileMB = double(fileBytes) / (1024.0 * 1024.0);
    std::printf("text: %.0f MB of windows-1252, into UTF-16\n", fileMB);
    std::printf("ours : %6.2f s  %8.1f MB/s  peak %7.1f MB\n", ours.seconds, fileMB / ours.seconds, ours.peakMB);
    std::printf("iconv: %6.2f s  %8.1f MB/s  peak %7.1f MB\n", peer.seconds, fileMB / peer.seconds, peer.peakMB);
    std::printf("ratio ours/peer speed %.2f\n", peer.seconds / ours.seconds);
    std::printf("peak memory / file size %.2f (goal: at most 3)\n", ours.peakMB / fileMB);
    std::printf("outputs agree: %s\n", agree ? "yes" : "NO");

    const QString smaller = dir.filePath(QStringLiteral("smaller/big.txt"));
    QDir().mkpath(QFileInfo(smaller).absolutePath());
    if (writeText(smaller, size / 5)) {
        const double smallerMB = double(QFileInfo(smaller).size()) / (1024.0 * 1024.0);
        const TRunFigures whole = RunMeasured(
            {self, "--convert", smaller.toLocal8Bit(), dir.filePath(QStringLiteral("whole")).toLocal8Bit(), "whole"}, {});
        std::printf("mark-up removal on %.0f MB (whole text): %s, %.2f s, peak %.1f MB, %.2f times the file\n",
                    smallerMB, whole.ok ? "converted" : "FAILED", whole.seconds, whole.peakMB,
                    whole.peakMB / smallerMB);
    }
    return agree ? 0 : 1;
}
