// The peak memory of each of the batch converter's steps on one large text
// of tagged words in lines of mark-up, UTF-8 with letters outside ASCII
// (100 MB; the TEXTWORK_BENCH_MB environment variable sets another size).
// Each step runs alone, in a process of its own, whose peak resident memory
// the kernel reports; the figures printed are each step's time, its peak,
// the peak as a multiple of the file's size, whether it ran in pieces or on
// the whole text, and the goal, at most 3 times the file. Mark-up removal is
// measured first, against sed 's/<[^>]*>//g' on the same file in the same
// run, and their outputs must hold the same words (the bench fails
// otherwise). The run fails when a step misses its goal.

#include "bench/bench_support.h"
#include "programs/formatmill/file_conversionU.h"
#include "programs/formatmill/file_conversion_steps.h"
#include "tests/programs/formatmill/step_cases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr double kGoalMultiple = 3;

// The child's part: the step case converts the file into the target folder.
int convertOne(int stepCase, const QString &source, const QString &target)
{
    const TFormatmillStepCase &step = kFormatmillStepCases[stepCase];
    std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
    step.setUp(*engine);
    const bool ok = engine->ConvertedAFile(source, QFileInfo(source).absolutePath(), target, 250, 0, step.actions,
                                           true, true);
    if (!ok)
        std::fprintf(stderr, "%s: not converted: %s\n", step.step, qPrintable(engine->failure_reason));
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--step") == 0)
        return convertOne(std::atoi(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source/text.txt"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || !WriteTaggedLines(file, BenchBytes(100))) {
            std::fprintf(stderr, "cannot write the bench's text\n");
            return 1;
        }
    }
    const double fileMB = double(QFileInfo(source).size()) / (1024.0 * 1024.0);
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    std::printf("text: %.0f MB of tagged words in lines of mark-up, UTF-8\n", fileMB);
    std::printf("%-30s %8s %9s %7s  %-10s %s\n", "step", "seconds", "peak MB", "x file", "how", "goal");
    bool allMet = true;
    bool wordsAgree = true;
    for (int n = 0; n < int(std::size(kFormatmillStepCases)); ++n) {
        const TFormatmillStepCase &step = kFormatmillStepCases[n];
        const QString target = dir.filePath(QStringLiteral("target%1").arg(n));
        const TRunFigures run =
            RunMeasured({self, "--step", QByteArray::number(n), source.toLocal8Bit(), target.toLocal8Bit()}, {});
        std::unique_ptr<TFormatmill> engine = NewFormatmillEngine(0);
        step.setUp(*engine);
        const bool pieces = engine->ConvertedInPieces(step.actions);
        const double multiple = run.peakMB / fileMB;
        const bool met = run.ok && multiple < kGoalMultiple;
        allMet = allMet && met;
        std::printf("%-30s %8.2f %9.1f %7.2f  %-10s under %.0f%s\n", step.step, run.seconds, run.peakMB, multiple,
                    pieces ? "in pieces" : "whole text", kGoalMultiple,
                    !run.ok ? "  FAILED" : met ? "  met" : "  MISSED");
        std::fflush(stdout);
        if (step.actions == TSetOfTFileConvertType{TC_clearing_Markup} && run.ok) {
            const QString sedOut = dir.filePath(QStringLiteral("sed.txt"));
            const TRunFigures sed = RunMeasured({"sed", "s/<[^>]*>//g", source.toLocal8Bit()}, sedOut.toLocal8Bit());
            wordsAgree = sed.ok && WordsHash(target + QStringLiteral("/text.txt")) == WordsHash(sedOut);
            std::printf("%-30s %8.2f %9.1f %7.2f  (sed, same words: %s)\n", "  sed 's/<[^>]*>//g'", sed.seconds,
                        sed.peakMB, sed.peakMB / fileMB, wordsAgree ? "yes" : "NO");
        }
        QDir(target).removeRecursively();
    }
    std::printf("every step under %.0f times the file: %s\n", kGoalMultiple, allMet ? "yes" : "NO");
    return allMet && wordsAgree ? 0 : 1;
}
