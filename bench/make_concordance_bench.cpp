// Making a concordance of one word, lines only (fast minimal processing, no
// filters, stop list or duplicate removal, more lines wanted than there are
// hits), over a temporary copy of the installed packages' copyright files,
// against `rg -o -i -w WORD FOLDER | wc -l` (Debian's ripgrep) on the same
// copy in the same run. Both report MB/s and their hits; the hit counts agree
// for a plain ASCII word that never touches "_" (ripgrep counts it as a word
// character) or a hyphen or apostrophe (the concordancer keeps those inside
// words, ripgrep does not): with "warranty" over Debian 12's files the two
// counts differ by exactly the hits that touch one ("non-warranty").
//
// TEXTWORK_BENCH_WORD sets the word ("warranty"), TEXTWORK_BENCH_FILES the
// most files copied (all by default). The settings store is a private one in
// a temporary folder, so the user's own settings are never touched.

#include "corpus/make_concordance.h"

#include "core/chosenfilesbaseU_new.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

QString BenchWord()
{
    const char *word = std::getenv("TEXTWORK_BENCH_WORD");
    return word && *word ? QString::fromLocal8Bit(word) : QStringLiteral("warranty");
}

struct TCorpus {
    QTemporaryDir dir;
    QString folder;
    int files = 0;
    double megabytes = 0;
};

TCorpus &Corpus()
{
    static TCorpus corpus = [] {
        TCorpus made;
        made.folder = made.dir.filePath(QStringLiteral("texts"));
        QDir().mkpath(made.folder);
        const char *most = std::getenv("TEXTWORK_BENCH_FILES");
        const int limit = most && std::atoi(most) > 0 ? std::atoi(most) : 1 << 30;
        qint64 bytes = 0;
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("copyright")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && made.files < limit) {
            const QString from = it.next();
            const QString package = QFileInfo(from).dir().dirName();
            const QString to = made.folder + QStringLiteral("/") + package + QStringLiteral("_copyright.txt");
            if (QFileInfo(from).size() > 0 && QFile::copy(from, to)) {
                ++made.files;
                bytes += QFileInfo(to).size();
            }
        }
        made.megabytes = double(bytes) / 1e6;
        return made;
    }();
    return corpus;
}

void BM_MakeConcordance(benchmark::State &state)
{
    TCorpus &corpus = Corpus();
    if (corpus.files == 0) {
        state.SkipWithError("no copyright files under /usr/share/doc");
        return;
    }
    // Progress goes nowhere, so the figures are the concordancer's own work
    // (shown, it costs about a third more on this corpus of small texts).
    ProgressReporter->Hide();
    SetFastMinimalProcessing(true, int32_t(current_tool_var));
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.entries_wanted_per_sw = 100000000;
    settings.CharactersToSaveOnDisk = 80;
    settings.avoid_hits_within = -1;
    settings.context_words_in_use = 0;
    settings.exclusion_words_in_use = 0;
    settings.stop_list_for_concordances = 0;
    SetConcSaveRec(settings);
    int64_t hits = 0;
    double seconds = 0;
    for (auto _ : state) {
        T_WholeConcordHolder doc;
        TMVFileDetails texts(false, nullptr, int(current_tool_var));
        texts.AddedFolderContents(corpus.folder, QStringLiteral("*.*"), false, false);
        const textsett_rec32 &ts = doc.TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(BenchWord());
        int32_t converted = 0;
        QElapsedTimer timer;
        timer.start();
        const bool made = MakeConcordance(doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                          10, 0, false);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!made) {
            state.SkipWithError("the concordance was not made");
            return;
        }
        hits = doc.ConcordanceList().Count();
    }
    state.counters["hits"] = double(hits);
    state.counters["files"] = corpus.files;
    state.counters["MB_per_s"] = seconds > 0 ? corpus.megabytes / seconds : 0;
}

void BM_ripgrep(benchmark::State &state)
{
    TCorpus &corpus = Corpus();
    if (QStandardPaths::findExecutable(QStringLiteral("rg")).isEmpty()) {
        state.SkipWithError("rg (ripgrep) is not installed: no peer figures");
        return;
    }
    int64_t hits = 0;
    double seconds = 0;
    for (auto _ : state) {
        QProcess shell;
        const QString command =
            QStringLiteral("rg -o -i -w '%1' '%2' | wc -l").arg(BenchWord(), corpus.folder);
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        shell.waitForFinished(-1);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        hits = shell.readAllStandardOutput().trimmed().toLongLong();
    }
    state.counters["hits"] = double(hits);
    state.counters["files"] = corpus.files;
    state.counters["MB_per_s"] = seconds > 0 ? corpus.megabytes / seconds : 0;
}

BENCHMARK(BM_MakeConcordance)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ripgrep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    // A private settings store and data folder for the run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
