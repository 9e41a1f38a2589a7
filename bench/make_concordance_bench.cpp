// Making a concordance of one word, lines only (fast minimal processing, no
// filters, stop list or duplicate removal, more lines wanted than there are
// hits), over a temporary copy of the installed packages' copyright files,
// against `rg -j1 -o -i -w WORD FOLDER | wc -l` (Debian's ripgrep, on one
// thread as the concordancer runs) on the same copy in the same run. Both
// report MB/s and their hits, and the run ends with the ratio of the two
// speeds on stderr.
//
// The counts of `rg -w` and of the concordancer differ by the hits that
// touch "_" (ripgrep counts it as a word character) or a hyphen or
// apostrophe (the concordancer keeps those inside words, ripgrep does not):
// with "warranty" over Debian 12's files that is "non-warranty" and the like.
// So the agreement check counts with ripgrep once more, untimed, the hits
// that no letter, digit, hyphen or apostrophe touches; the concordancer's
// count must be that one, or the bench fails.
//
// BM_BytePositionsAgreeOnNonAsciiTexts checks the byte of every hit in
// texts of non-ASCII letters (UTF-8, one of them with a single two-byte
// character, and windows-1252) against grep -ob on the same files.
//
// BM_ConcordanceOnUserTexts makes the same concordance over a corpus shaped
// like a user's texts (bench/user_corpus.h: files of about 1 MB, an open
// vocabulary drawn by Zipf's law, some words outside ASCII, the search word
// planted so that only it spells it) at two sizes, 100 MB and 1 GB (or
// TEXTWORK_BENCH_MB and ten times it), and BM_ripgrepOnUserTexts runs `rg
// -j1 -o -i -w` over each. Both are timed by CPU, the least of their runs (ours the process's own,
// ripgrep's its pipeline's), and their hits must be the times the word was
// planted. The run ends with the ratio ours/ripgrep at both sizes (goal at
// least 0.5x), the growth of our time from the small to the large size (goal
// at most 11, the sizes being ten apart), the least and the most CPU time of
// each side's runs (the spread a loaded machine gives), the peak memory of
// each run and the heap the finished concordance keeps per hit (goal at most
// 200 bytes).
//
// BM_ConcordanceOnRealTexts and BM_ripgrepOnRealTexts do the same over the
// real texts of bench/real_text_corpus.h (the installed packages'
// documentation and licences joined into 1 MB texts) for "copyright", which
// stands there about 220 times a MB, at 10 MB and 100 MB, or
// TEXTWORK_BENCH_MB and ten times it: timed by CPU, their hits reported, not
// compared (ripgrep's words are not the concordancer's, as above).
//
// A disagreement of any check ends the run with a non-zero exit.
//
// TEXTWORK_BENCH_WORD sets the word ("warranty"; a plain ASCII word, as the
// agreement check's pattern holds it unescaped), TEXTWORK_BENCH_FILES the
// most files copied (all by default). The settings store is a private one in
// a temporary folder, so the user's own settings are never touched.

#include "corpus/make_concordance.h"

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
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
#include <QSet>
#include <QStringEncoder>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <memory>

namespace {

QString BenchWord()
{
    const char *word = std::getenv("TEXTWORK_BENCH_WORD");
    return word && *word ? QString::fromLocal8Bit(word) : QStringLiteral("warranty");
}

// The word sought in the real texts: about 220 hits a MB.
QString RealTextWord() { return QStringLiteral("copyright"); }

// The word sought in a corpus of the kind.
QString WordFor(TCorpusKind kind) { return kind == TCorpusKind::Zipf ? BenchWord() : RealTextWord(); }

struct TCorpus {
    QTemporaryDir dir;
    QString folder;
    int files = 0;
    double megabytes = 0;
};

// The speeds of the two sides, for the ratio printed at the end.
constexpr double ConcordanceSpeedGoal = 0.3;
double OursMBPerSecond = 0;
double PeerMBPerSecond = 0;

// The lines a one-thread ripgrep prints for a pattern over the folder.
int64_t RipgrepLines(const QString &options, const QString &pattern, const QString &folder, double *seconds)
{
    const TPeerRun run = RunShellPeer(QStringLiteral("rg -j1 %1 '%2' '%3' | wc -l").arg(options, pattern, folder));
    if (seconds)
        *seconds = run.seconds;
    return run.out.trimmed().toLongLong();
}

bool RipgrepInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("rg")).isEmpty(); }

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

// The settings of a one-word concordance of lines only.
void UseLinesOnlySettings()
{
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
    UseLinesOnlySettings();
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
        seconds += double(timer.nsecsElapsed()) / 1e9;
        if (!made) {
            state.SkipWithError("the concordance was not made");
            return;
        }
        hits = doc.ConcordanceList().Count();
    }
    OursMBPerSecond = seconds > 0 ? corpus.megabytes * double(state.iterations()) / seconds : 0;
    state.counters["hits"] = double(hits);
    state.counters["files"] = corpus.files;
    state.counters["MB_per_s"] = OursMBPerSecond;
    if (!RipgrepInstalled())
        return;
    // The hits that no letter, digit, hyphen or apostrophe touches.
    const QString untouched = QStringLiteral("(?<![\\p{L}\\p{N}'\"'\"'-])%1(?![\\p{L}\\p{N}'\"'\"'-])").arg(BenchWord());
    const int64_t agreed = RipgrepLines(QStringLiteral("-o -i -P"), untouched, corpus.folder, nullptr);
    state.counters["rg_untouched_hits"] = double(agreed);
    if (agreed != hits)
        ReportDisagreement(state, QStringLiteral("the concordance's hits differ from ripgrep's count of the untouched "
                                                 "word"));
}

// The byte of every hit in texts of non-ASCII letters against grep -ob on
// the same files: a UTF-8 text with exactly one two-byte character, one of
// many scripts and a windows-1252 one. The counter gives the hits whose
// byte differs from grep's (goal 0).
void BM_BytePositionsAgreeOnNonAsciiTexts(benchmark::State &state)
{
    QTemporaryDir dir;
    QString lines;
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("the software of line %1 and more words\n").arg(i);
    struct TText {
        const char *name;
        QByteArray bytes;
    } texts[] = {
        {"one-two-byte.txt", QStringLiteral("caf\u00e9 au lait\n").toUtf8() + lines.toUtf8()},
        {"scripts.txt",
         (QStringLiteral("\u00e9l\u00e8ve \u043f\u0451\u0442\u0440 \u4e2d\u6587 \U00020000\n") + lines).repeated(3).toUtf8()},
        {"latin1.txt", QStringEncoder("windows-1252").encode(QStringLiteral("\u0152uvre na\u00efve\n") + lines)},
    };
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.entries_wanted_per_sw = 100000000;
    settings.avoid_hits_within = -1;
    SetConcSaveRec(settings);
    const QString folder = dir.filePath(QStringLiteral("texts"));
    QDir().mkpath(folder);
    for (const TText &t : texts) {
        QFile out(folder + QLatin1Char('/') + QLatin1String(t.name));
        if (out.open(QIODevice::WriteOnly))
            out.write(t.bytes);
    }
    for (auto _ : state) {
        T_WholeConcordHolder doc;
        TMVFileDetails chosen(false, nullptr, int(current_tool_var));
        chosen.AddedFolderContents(folder, QStringLiteral("*.*"), false, false);
        const textsett_rec32 &ts = doc.TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(QStringLiteral("software"));
        int32_t converted = 0;
        if (!MakeConcordance(doc, nullptr, nullptr, chosen, words, nullptr, nullptr, nullptr, 0, converted, 10, 0,
                             false)) {
            state.SkipWithError("the concordance was not made");
            return;
        }
        QSet<QString> made;
        for (int32_t i = 0; i < doc.ConcordanceList().Count(); ++i) {
            const TConcordEntryRec &hit = doc.ConcordanceList().Line(i)->fData;
            made.insert(doc.Filenames().FullFilename(hit.filename_num - 1).section(u'/', -1) + QLatin1Char(':') +
                        QString::number(hit.byte_position));
        }
        QSet<QString> grepped;
        for (const TText &t : texts) {
            QProcess grep;
            grep.start(QStringLiteral("grep"), {QStringLiteral("-aob"), QStringLiteral("software"),
                                                folder + QLatin1Char('/') + QLatin1String(t.name)});
            grep.waitForFinished(-1);
            for (const QByteArray &line : grep.readAllStandardOutput().split('\n'))
                if (line.contains(':'))
                    grepped.insert(QLatin1String(t.name) + QLatin1Char(':') + QString::fromLatin1(line.left(line.indexOf(':'))));
        }
        state.counters["hits"] = made.size();
        state.counters["grep_hits"] = grepped.size();
        const qsizetype differing = (made - grepped).size() + (grepped - made).size();
        state.counters["positions_differing"] = differing;
        if (differing > 0)
            ReportDisagreement(state, QStringLiteral("%1 byte positions of hits in texts outside ASCII differ from "
                                                     "grep -ob's")
                                          .arg(differing));
    }
}

void BM_ripgrep(benchmark::State &state)
{
    TCorpus &corpus = Corpus();
    if (!RipgrepInstalled()) {
        state.SkipWithError("rg (ripgrep) is not installed: no peer figures");
        return;
    }
    int64_t hits = 0;
    double seconds = 0;
    for (auto _ : state) {
        double once = 0;
        hits = RipgrepLines(QStringLiteral("-o -i -w"), BenchWord(), corpus.folder, &once);
        seconds += once;
    }
    PeerMBPerSecond = seconds > 0 ? corpus.megabytes * double(state.iterations()) / seconds : 0;
    state.counters["hits"] = double(hits);
    state.counters["files"] = corpus.files;
    state.counters["MB_per_s"] = PeerMBPerSecond;
}


int64_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}

// The corpus of one size, made when first asked for; asking for another
// size removes it first.
TUserCorpusHolder &UserCorpus(int megabytes)
{
    static std::unique_ptr<TUserCorpusHolder> corpus;
    static int made = 0;
    if (!corpus || made != megabytes) {
        corpus.reset();
        TUserCorpusShape shape;
        shape.bytes = int64_t(megabytes) * 1'000'000;
        shape.planted = BenchWord();
        corpus = std::make_unique<TUserCorpusHolder>(shape);
        made = megabytes;
    }
    return *corpus;
}

// What each size gave, for the summary at the end.
struct TUserSizeFigures {
    int megabytes = 0;
    double ours_cpu = 0;   // seconds per run: the least of the runs
    double peer_cpu = 0;
    double ours_most = 0;  // and the most, for the spread a loaded machine gives
    double peer_most = 0;
    int64_t peak = 0;      // bytes
    double kept_per_hit = 0;
    int64_t hits = 0;
    int64_t peer_hits = 0;
};
std::map<int, TUserSizeFigures> UserFigures;
std::map<int, TUserSizeFigures> RealFigures;

// The figures of one corpus kind, by size.
std::map<int, TUserSizeFigures> &FiguresOf(TCorpusKind kind) { return kind == TCorpusKind::Zipf ? UserFigures : RealFigures; }

// The corpus of one kind and size: the Zipf one with the word planted.
TUserCorpusHolder &CorpusOf(TCorpusKind kind, int megabytes)
{
    return kind == TCorpusKind::Zipf ? UserCorpus(megabytes) : RealCorpusOfSize(megabytes);
}

constexpr double UserTextsSpeedGoal = 0.5;
constexpr double UserTextsGrowthGoal = 11;
constexpr double KeptPerHitGoal = 200;

template <TCorpusKind Kind>
void BM_ConcordanceOn(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TUserCorpusHolder &corpus = CorpusOf(Kind, megabytes);
    if (!corpus.made.ok) {
        state.SkipWithError("the corpus could not be made (is wamerican installed?)");
        return;
    }
    UseLinesOnlySettings();
    TUserSizeFigures &figures = FiguresOf(Kind)[megabytes];
    figures.megabytes = megabytes;
    double cpu = 0;
    for (auto _ : state) {
        ResetPeakMemory();
        const int64_t heapBefore = HeapInUse();
        auto doc = std::make_unique<T_WholeConcordHolder>();
        TMVFileDetails texts(false, nullptr, int(current_tool_var));
        texts.AddedFolderContents(corpus.folder, QStringLiteral("*.*"), false, false);
        const textsett_rec32 &ts = doc->TextSettings;
        TSearchWordItems words(ts.default_tag_brackets, uint32_t(ts.lang_details.LCID), true);
        words.AddASearchWord(WordFor(Kind));
        int32_t converted = 0;
        const double from = ProcessCpuSeconds();
        const bool made = MakeConcordance(*doc, nullptr, nullptr, texts, words, nullptr, nullptr, nullptr, 0, converted,
                                          10, 0, false);
        // The least of the runs: what a loaded machine adds is noise.
        const double once = ProcessCpuSeconds() - from;
        cpu = cpu > 0 ? std::min(cpu, once) : once;
        figures.ours_most = std::max(figures.ours_most, once);
        if (!made) {
            state.SkipWithError("the concordance was not made");
            return;
        }
        figures.hits = doc->ConcordanceList().Count();
        figures.peak = PeakMemoryBytes();
        figures.kept_per_hit =
            figures.hits > 0 ? double(HeapInUse() - heapBefore) / double(figures.hits) : 0;
    }
    figures.ours_cpu = cpu;
    state.counters["hits"] = double(figures.hits);
    state.counters["planted"] = double(corpus.made.planted_hits);
    state.counters["files"] = corpus.made.files;
    state.counters["MB"] = corpus.Megabytes();
    state.counters["cpu_s"] = figures.ours_cpu;
    state.counters["peak_MB"] = double(figures.peak) / 1e6;
    state.counters["kept_B_per_hit"] = figures.kept_per_hit;
    if (Kind == TCorpusKind::Zipf && figures.hits != corpus.made.planted_hits)
        ReportDisagreement(state, QStringLiteral("the concordance found %1 hits where the word was planted %2 times")
                                      .arg(figures.hits)
                                      .arg(corpus.made.planted_hits));
}

template <TCorpusKind Kind>
void BM_ripgrepOn(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    if (!RipgrepInstalled()) {
        state.SkipWithError("rg (ripgrep) is not installed: no peer figures");
        return;
    }
    TUserCorpusHolder &corpus = CorpusOf(Kind, megabytes);
    if (!corpus.made.ok) {
        state.SkipWithError("the corpus could not be made (is wamerican installed?)");
        return;
    }
    TUserSizeFigures &figures = FiguresOf(Kind)[megabytes];
    int64_t hits = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double from = ChildrenCpuSeconds();
        hits = RipgrepLines(QStringLiteral("-o -i -w"), WordFor(Kind), corpus.folder, nullptr);
        const double once = ChildrenCpuSeconds() - from;
        cpu = cpu > 0 ? std::min(cpu, once) : once;
        figures.peer_most = std::max(figures.peer_most, once);
    }
    figures.peer_cpu = cpu;
    figures.peer_hits = hits;
    state.counters["hits"] = double(hits);
    state.counters["cpu_s"] = figures.peer_cpu;
    if (Kind == TCorpusKind::Zipf && hits != corpus.made.planted_hits)
        ReportDisagreement(state, QStringLiteral("ripgrep found %1 hits where the word was planted %2 times")
                                      .arg(hits)
                                      .arg(corpus.made.planted_hits));
}

void ReportUserTextFigures(TCorpusKind kind)
{
    const TUserSizeFigures *small = nullptr;
    const TUserSizeFigures *large = nullptr;
    for (const auto &[megabytes, figures] : FiguresOf(kind)) {
        if (figures.ours_cpu <= 0)
            continue;
        const std::string what = std::string("concordance over ") + std::to_string(megabytes) + " MB of 1 MB " +
                                 (kind == TCorpusKind::Zipf ? "texts" : "real texts") + " (CPU)";
        ReportSpeedRatio(what.c_str(), figures.ours_cpu, figures.peer_cpu, UserTextsSpeedGoal);
        std::fprintf(stderr, "%s: CPU s per run, ours %.3f to %.3f, ripgrep %.3f to %.3f (the least of each in the ratio)\n",
                     what.c_str(), figures.ours_cpu, figures.ours_most, figures.peer_cpu, figures.peer_most);
        std::fprintf(stderr, "%s: peak memory %.1f MB, %.0f bytes kept per hit (goal <= %g), %lld hits (ripgrep %lld)\n",
                     what.c_str(), double(figures.peak) / 1e6, figures.kept_per_hit, KeptPerHitGoal,
                     static_cast<long long>(figures.hits), static_cast<long long>(figures.peer_hits));
        small = small ? small : &figures;
        large = &figures;
    }
    if (small && large && small != large)
        std::fprintf(stderr, "concordance growth from %d MB to %d MB of %s texts: %.2f (goal <= %g)\n",
                     small->megabytes, large->megabytes, CorpusKindName(kind), large->ours_cpu / small->ours_cpu,
                     UserTextsGrowthGoal);
}

BENCHMARK(BM_MakeConcordance)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BytePositionsAgreeOnNonAsciiTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ripgrep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Ours and ripgrep on one corpus kind at its two sizes, one size at a time.
bool RegisterConcordanceOn(TCorpusKind kind, int small)
{
    const bool zipf = kind == TCorpusKind::Zipf;
    for (const int megabytes : {small, small * UserCorpusGrowth}) {
        benchmark::RegisterBenchmark(zipf ? "BM_ConcordanceOnUserTexts" : "BM_ConcordanceOnRealTexts",
                                     zipf ? BM_ConcordanceOn<TCorpusKind::Zipf> : BM_ConcordanceOn<TCorpusKind::RealText>)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(megabytes == small ? 3 : 2)
            ->Arg(megabytes);
        benchmark::RegisterBenchmark(zipf ? "BM_ripgrepOnUserTexts" : "BM_ripgrepOnRealTexts",
                                     zipf ? BM_ripgrepOn<TCorpusKind::Zipf> : BM_ripgrepOn<TCorpusKind::RealText>)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3)
            ->Arg(megabytes);
    }
    return true;
}
const bool corporaRegistered = RegisterConcordanceOn(TCorpusKind::Zipf, TUserCorpusMegabytes()) &&
                               RegisterConcordanceOn(TCorpusKind::RealText, EngineCorpusMegabytes());

}  // namespace

int main(int argc, char **argv)
{
    TPrivateBenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The seconds of one megabyte each.
    if (OursMBPerSecond > 0 && PeerMBPerSecond > 0)
        ReportSpeedRatio("copyright files", 1.0 / OursMBPerSecond, 1.0 / PeerMBPerSecond, ConcordanceSpeedGoal);
    ReportUserTextFigures(TCorpusKind::Zipf);
    ReportUserTextFigures(TCorpusKind::RealText);
    return BenchExitCode();
}
