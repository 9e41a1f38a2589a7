// Making a word list (one list of all texts) from a folder of real texts:
// the copyright files under /usr/share/doc and the licences under
// /usr/share/common-licenses, copied over and over to about 100 MB
// (TEXTWORK_BENCH_MB sets another size), against
//   cat FILES | LC_ALL=C tr -cs 'A-Za-z0-9' '\n' | sort | uniq -c
// on the same files in the same run, sort on one thread as the list is made
// on one; the ratio of the two speeds is printed at the end (goal: ours at
// least three times the pipeline's). The run is case-sensitive, keeps
// numbers, cuts no long words, has no tags and allows nothing inside words.
//
// BM_CountsAgree then makes a list of only those originals that are plain
// ASCII without mark-up (and end in a line break, so that cat joins no two
// words) and compares it with the shell's counts: the counters give the
// types of each and the number of words whose counts differ.
//
// BM_CountsAgreeOnNonAsciiTexts does the same for a UTF-8 text of several
// scripts and a windows-1252 one, in both orders, against a recount in
// Python's standard library.
//
// BM_PeakMemory, run when TEXTWORK_BENCH_MEMORY_MB is set (500 for the
// figure that counts), copies the texts to a corpus of that size and makes
// one list of it: it prints the peak resident memory the making took, the
// heap the finished list holds, and their ratio (goal: at most 2).
//
// BM_WordlistOnUserTexts and BM_tr_sort_uniqOnUserTexts make the same list
// and run the same pipeline over a corpus shaped like a user's texts
// (bench/user_corpus.h: files of about 1 MB, an open vocabulary drawn by
// Zipf's law, one rank in 40 a word outside ASCII) at two sizes, 10 MB and
// 100 MB, or TEXTWORK_BENCH_MB and ten times it (TEXTWORK_BENCH_MB=100 for
// the sizes that count, 100 MB and 1 GB). The pipeline keeps every byte from
// 0x80 on inside words, which in this corpus's UTF-8 are all letters, so both
// sides must give the same list, type for type; the run ends with the ratio
// at both sizes, the growth from the small size to the large (goal at most
// 11), the peak memory of both sides, and the types at each size (they must
// keep growing).
//
// BM_WordlistOnRealTexts and BM_tr_sort_uniqOnRealTexts do the same over the
// real texts of bench/real_text_corpus.h (the installed packages'
// documentation and licences joined into 1 MB texts) at the same two sizes:
// timed only, as their apostrophes, hyphens and numbers are words to the
// list that the pipeline splits.
//
// A disagreement of any agreement check ends the run with a non-zero exit.

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
#include "core/chosenfilesbaseU_new.h"
#include "corpus/make_wordlist.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <QElapsedTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Seconds of the list and of the pipeline in this run, for the ratio.
double oursSeconds = 0;
double peerSeconds = 0;
constexpr double SpeedGoal = 3.0;

bool PlainAsciiWithoutMarkup(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !bytes.endsWith('\n') || bytes.contains('<') || bytes.contains('&'))
        return false;
    for (char c : bytes)
        if (uint8_t(c) >= 0x80 || (uint8_t(c) < 0x20 && c != '\n' && c != '\t' && c != '\r'))
            return false;
    return true;
}

struct TBenchCorpus {
    QTemporaryDir dir;
    QStringList all;    // every copy
    QStringList plain;  // the plain ASCII originals
    qint64 bytes = 0;
};

// The copyright files and licences, in name order.
const QList<QByteArray> &originals()
{
    static const QList<QByteArray> texts = [] {
        QList<QByteArray> read;
        QDirIterator docs(QStringLiteral("/usr/share/doc"), {QStringLiteral("copyright")}, QDir::Files,
                          QDirIterator::Subdirectories);
        QStringList sources;
        while (docs.hasNext())
            sources << docs.next();
        QDirIterator licences(QStringLiteral("/usr/share/common-licenses"), QDir::Files);
        while (licences.hasNext())
            sources << licences.next();
        sources.sort();
        for (const QString &s : sources) {
            QFile f(s);
            if (f.open(QIODevice::ReadOnly))
                read << f.readAll();
        }
        return read;
    }();
    return texts;
}

// The originals copied over and over into made.dir up to wanted bytes.
void FillCorpus(TBenchCorpus &made, qint64 wanted)
{
    const QList<QByteArray> &texts = originals();
    if (texts.isEmpty())
        return;
    for (int i = 0; made.bytes < wanted; ++i) {
        const QByteArray &text = texts[i % texts.size()];
        const QString name = made.dir.filePath(QStringLiteral("t%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly))
            break;
        out.write(text);
        made.all << name;
        made.bytes += text.size();
        if (i < texts.size() && PlainAsciiWithoutMarkup(text))
            made.plain << name;
    }
}

TBenchCorpus &corpus()
{
    static TBenchCorpus c = [] {
        TBenchCorpus made;
        FillCorpus(made, BenchBytes(100));
        return made;
    }();
    return c;
}

void PrepareSettings()
{
    SetTokvaultValue(-1, QStringLiteral("WordlistCaseSensitive"), true);
    SetTokvaultValue(-1, QStringLiteral("MaximumWordLength"), 255);
}

std::unique_ptr<T_WholeWordlistHolder> MadeList(const QStringList &files)
{
    PrepareSettings();
    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    doc->TextSettings.numbers_included = 1;
    doc->TextSettings.lang_details.allowed_in_words = {};
    doc->TextSettings.lang_details.hyphens_separate_words = 1;
    TMVFileDetails set(false, nullptr, 0);
    for (const QString &f : files)
        set.ToolAddAFile(f);
    int32_t converted = 0;
    if (!doc->MakeWordlist(set, 0, 0, converted))
        return nullptr;
    return doc;
}

// uniq -c's counts of the words of FILES, listed in LISTFILE for xargs.
TPeerRun ShellCount(const QStringList &files, const QString &listFile)
{
    QFile list(listFile);
    if (list.open(QIODevice::WriteOnly))
        list.write(files.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
    list.close();
    return RunShellPeer(QStringLiteral("xargs cat < '%1' | LC_ALL=C tr -cs 'A-Za-z0-9' '\\n' | grep . "
                                       "| LC_ALL=C sort --parallel=1 | uniq -c")
                            .arg(listFile));
}

void BM_MakeWordlist(benchmark::State &state)
{
    if (corpus().all.isEmpty()) {
        state.SkipWithError("no texts under /usr/share/doc");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto doc = MadeList(corpus().all);
        oursSeconds = double(clock.nsecsElapsed()) / 1e9;
        if (!doc) {
            state.SkipWithError("the list was not made");
            return;
        }
        state.counters["types"] = doc->Words().Count();
        state.counters["running_words"] = doc->WordlistSettings.running_words;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * corpus().bytes);
}

void BM_MakeWordlist_tr_sort_uniq(benchmark::State &state)
{
    if (corpus().all.isEmpty()) {
        state.SkipWithError("no texts under /usr/share/doc");
        return;
    }
    const QString listFile = corpus().dir.filePath(QStringLiteral("all.list"));
    for (auto _ : state) {
        const TPeerRun run = ShellCount(corpus().all, listFile);
        peerSeconds = run.seconds;
        state.counters["types"] = run.out.count('\n');
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * corpus().bytes);
}

void BM_CountsAgree(benchmark::State &state)
{
    if (corpus().plain.isEmpty()) {
        state.SkipWithError("no plain ASCII texts");
        return;
    }
    for (auto _ : state) {
        auto doc = MadeList(corpus().plain);
        if (!doc) {
            state.SkipWithError("the list was not made");
            return;
        }
        QMap<QString, int32_t> shell;
        const QByteArray out = ShellCount(corpus().plain, corpus().dir.filePath(QStringLiteral("plain.list"))).out;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() == 2)
                shell.insert(QString::fromLatin1(parts[1]), parts[0].toInt());
        }
        QMap<QString, int32_t> made;
        for (int32_t i = 0; i < doc->Words().Count(); ++i)
            made.insert(doc->Words().WordlistEntry(i)->data.w.ToWideString(1252),
                        doc->Words().WordlistEntry(i)->data.f);
        int differing = 0;
        for (auto it = shell.constBegin(); it != shell.constEnd(); ++it)
            differing += made.value(it.key()) != it.value() ? 1 : 0;
        for (auto it = made.constBegin(); it != made.constEnd(); ++it)
            differing += shell.contains(it.key()) ? 0 : 1;
        state.counters["texts"] = corpus().plain.size();
        state.counters["types_made"] = made.size();
        state.counters["types_shell"] = shell.size();
        state.counters["words_differing"] = differing;
        if (differing > 0)
            ReportDisagreement(state, QStringLiteral("the list of the plain ASCII texts differs from sort | uniq -c "
                                                     "in %1 words")
                                          .arg(differing));
    }
}

// Words of French, Czech, Russian and Chinese in UTF-8 and, for those its
// page holds, in windows-1252: texts no byte-wise pipeline can count, so a
// standard-library recount is the peer.
const char *const NonAsciiRecount = R"PY(
import collections, re, sys
counts = collections.Counter()
for name, codec in zip(sys.argv[1::2], sys.argv[2::2]):
    with open(name, encoding=codec) as f:
        counts.update(re.findall(r"[^\W_]+", f.read()))
for w, n in counts.items():
    print("%d %s" % (n, w))
)PY";

QString WriteNonAsciiText(const QTemporaryDir &dir, const QString &name, const QStringList &vocabulary,
                          const char *codec, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        text += vocabulary[(i * 7919 + i / 13) % vocabulary.size()];
        text += i % 12 == 11 ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    const QString path = dir.filePath(name);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(QStringEncoder(codec).encode(text));
    return path;
}

// The list of a UTF-8 text and a windows-1252 one (in that order and the
// other) against the recount: the counters give the types of each and the
// number of words whose counts differ (goal 0).
void BM_CountsAgreeOnNonAsciiTexts(benchmark::State &state)
{
    QTemporaryDir dir;
    const QStringList latin = {QStringLiteral("caf\u00e9"), QStringLiteral("\u00e9l\u00e8ve"),
                               QStringLiteral("na\u00efve"), QStringLiteral("fa\u00e7ade"), QStringLiteral("and"),
                               QStringLiteral("the"), QStringLiteral("\u00c9T\u00c9"), QStringLiteral("\u00fcber"),
                               // Letters whose place in the page is not their place in UTF-16.
                               QStringLiteral("\u0152uvre"), QStringLiteral("\u0160ar"), QStringLiteral("\u017eal"),
                               QStringLiteral("\u0178ves")};
    QStringList wide = latin;
    wide << QStringLiteral("\u0161trba") << QStringLiteral("\u017eena") << QStringLiteral("\u043f\u0451\u0442\u0440")
         << QStringLiteral("\u0451\u0436") << QStringLiteral("\u4e2d\u6587") << QStringLiteral("\U00020000\u5b57");
    const QString utf8 = WriteNonAsciiText(dir, QStringLiteral("utf8.txt"), wide, "UTF-8", 200000);
    const QString eightBit = WriteNonAsciiText(dir, QStringLiteral("latin1.txt"), latin, "windows-1252", 100000);
    for (auto _ : state) {
        const TPeerRun python = RunPythonRecount(
            NonAsciiRecount, {utf8, QStringLiteral("utf-8"), eightBit, QStringLiteral("cp1252")});
        if (!python.ok) {
            state.SkipWithError("python3 is not there to recount");
            return;
        }
        QMap<QString, int32_t> recount;
        for (const QByteArray &line : python.out.split('\n')) {
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                recount.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space).toInt());
        }
        int differing = 0;
        int types = 0;
        for (const QStringList &order : {QStringList{utf8, eightBit}, QStringList{eightBit, utf8}}) {
            auto doc = MadeList(order);
            if (!doc) {
                state.SkipWithError("the list was not made");
                return;
            }
            QMap<QString, int32_t> made;
            for (int32_t i = 0; i < doc->Words().Count(); ++i)
                made.insert(doc->Words().WordlistEntry(i)->data.w.ToWideString(1252),
                            doc->Words().WordlistEntry(i)->data.f);
            for (auto it = recount.constBegin(); it != recount.constEnd(); ++it)
                differing += made.value(it.key()) != it.value() ? 1 : 0;
            for (auto it = made.constBegin(); it != made.constEnd(); ++it)
                differing += recount.contains(it.key()) ? 0 : 1;
            types = int(made.size());
        }
        state.counters["types_made"] = types;
        state.counters["types_recount"] = recount.size();
        state.counters["words_differing"] = differing;
        if (differing > 0)
            ReportDisagreement(state, QStringLiteral("the lists of the UTF-8 and windows-1252 texts differ from the "
                                                     "recount in %1 words")
                                          .arg(differing));
    }
}

// The heap in use, in bytes.
qint64 HeapInUse() { return qint64(mallinfo2().uordblks); }

void BM_PeakMemory(benchmark::State &state)
{
    const qint64 megabytes = BenchNumber("TEXTWORK_BENCH_MEMORY_MB", 0);
    if (megabytes <= 0) {
        state.SkipWithError("set TEXTWORK_BENCH_MEMORY_MB (500 for the figure) to measure the peak memory");
        return;
    }
    TBenchCorpus big;
    FillCorpus(big, megabytes * 1024 * 1024);
    if (big.all.isEmpty()) {
        state.SkipWithError("no texts under /usr/share/doc");
        return;
    }
    // A first small list brings the code and tables the making uses into
    // memory, so that the peak below is the making's own.
    constexpr qsizetype WarmUpTexts = 64;
    MadeList(big.all.mid(0, WarmUpTexts)).reset();
    for (auto _ : state) {
        malloc_trim(0);
        // Writing 5 to clear_refs starts the peak (VmHWM) again at the
        // resident size of now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        const bool peakReset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        const qint64 residentBefore = ProcStatusKiB("VmRSS");
        const qint64 heapBefore = HeapInUse();
        auto doc = MadeList(big.all);
        const qint64 peak = ProcStatusKiB("VmHWM");
        const qint64 heapAfter = HeapInUse();
        if (!doc || !peakReset || residentBefore < 0 || peak < 0) {
            state.SkipWithError("the list was not made or the peak could not be read");
            return;
        }
        const double peakMB = double(peak - residentBefore) / 1024.0;
        const double listMB = double(heapAfter - heapBefore) / (1024.0 * 1024.0);
        state.counters["corpus_MB"] = double(big.bytes) / (1024.0 * 1024.0);
        state.counters["types"] = doc->Words().Count();
        state.counters["peak_MB"] = peakMB;
        state.counters["list_MB"] = listMB;
        state.counters["peak_per_list"] = listMB > 0 ? peakMB / listMB : 0;
        std::fprintf(stderr,
                     "peak memory of making the list of %.0f MB: %.1f MB over the start; the finished list holds "
                     "%.1f MB; ratio %.2f (goal <= 2)\n",
                     double(big.bytes) / (1024.0 * 1024.0), peakMB, listMB, listMB > 0 ? peakMB / listMB : 0.0);
    }
}

TUserGrowth &UserGrowth(TCorpusKind kind = TCorpusKind::Zipf)
{
    static TUserGrowth growth("word list", SpeedGoal);
    static TUserGrowth real("word list on real texts", SpeedGoal);
    return kind == TCorpusKind::Zipf ? growth : real;
}

// Our list of the corpus last listed, word (UTF-8) to frequency.
std::map<QByteArray, int64_t> &UserListCounts()
{
    static std::map<QByteArray, int64_t> counts;
    return counts;
}

template <TCorpusKind Kind>
void BM_WordlistOn(benchmark::State &state)
{
    const TUserCorpusHolder &corpus = UserCorpusOfSize(int(state.range(0)), {}, Kind);
    TUserSizeRun *sized = UserSizeRunOrSkip(state, UserGrowth(Kind), corpus.made.ok);
    if (!sized)
        return;
    TUserSizeRun &run = *sized;
    const QStringList files = UserCorpusFiles(corpus);
    for (auto _ : state) {
        std::unique_ptr<T_WholeWordlistHolder> doc;
        run.ours = TimedAtPeak([&] { doc = MadeList(files); });
        if (!doc) {
            state.SkipWithError("the list was not made");
            return;
        }
        std::map<QByteArray, int64_t> &counts = UserListCounts();
        counts.clear();
        for (int32_t i = 0; i < doc->Words().Count(); ++i)
            counts[doc->Words().WordlistEntry(i)->data.w.ToWideString(1252).toUtf8()] =
                doc->Words().WordlistEntry(i)->data.f;
        run.types = int64_t(counts.size());
    }
    state.counters["files"] = corpus.made.files;
    state.counters["MB"] = corpus.Megabytes();
    state.counters["types"] = double(run.types);
    state.counters["peak_MB"] = run.ours.peak_mb;
}

template <TCorpusKind Kind>
void BM_tr_sort_uniqOn(benchmark::State &state)
{
    RunWordCountPeerOnUserTexts(state, UserGrowth(Kind), UserListCounts(), "list", Kind);
}

}  // namespace

BENCHMARK(BM_MakeWordlist)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_MakeWordlist_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CountsAgree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CountsAgreeOnNonAsciiTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
const bool userTextsRegistered =
    RegisterUserTextBenchmarks("BM_WordlistOnUserTexts", BM_WordlistOn<TCorpusKind::Zipf>,
                               "BM_tr_sort_uniqOnUserTexts", BM_tr_sort_uniqOn<TCorpusKind::Zipf>) &&
    RegisterUserTextBenchmarks("BM_WordlistOnRealTexts", BM_WordlistOn<TCorpusKind::RealText>,
                               "BM_tr_sort_uniqOnRealTexts", BM_tr_sort_uniqOn<TCorpusKind::RealText>);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] { SetCurrentTool(WordlistTool); }, .report = [] {
        if (oursSeconds > 0 && peerSeconds > 0)
            ReportSpeedRatio("word list", oursSeconds, peerSeconds, SpeedGoal);
        UserGrowth().Report();
        UserGrowth(TCorpusKind::RealText).Report();
    }});
}
