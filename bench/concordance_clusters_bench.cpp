// Concordance clusters of 2 to 4 words in the window five words either side
// of the hit, over 200,000 lines (TEXTWORK_BENCH_LINES sets another number),
// against `sort --parallel=1 | uniq -c` (LC_ALL=C) of the same n-grams
// written out by awk in the same run: the number of distinct clusters and
// the sum of their counts must agree, and the ratio of the two times is
// printed, with every cluster kept and with the minimum frequency of 2 a
// new concordance starts with. The counting runs one length at a time, so
// that the relating of clusters of different lengths (quadratic in the
// clusters kept) is timed apart, over the clusters seen at least
// RelatedMinimum times. Words are Zipf-distributed over a 2,000-word
// vocabulary.
//
// BM_ClustersAgreeOnNonAsciiWords counts, untimed, the clusters of lines of
// words of two-, three- and four-byte UTF-8 letters, case folded, and
// compares every cluster and its frequency with a recount in Python's
// standard library.
//
// BM_ClustersOnUserTexts and BM_sort_uniqOnUserTexts do the same counting
// (lengths 2 to 4, minimum frequency 2, case folded) over the lines of a
// concordance of a planted word (UserCorpusNode, each hit with five words
// either side) in a corpus shaped like a user's texts (bench/user_corpus.h:
// files of about 1 MB, an open vocabulary drawn by Zipf's law, one rank in 40
// a word outside ASCII) at two sizes, 10 MB and 100 MB, or TEXTWORK_BENCH_MB
// and ten times it (TEXTWORK_BENCH_MB=100 for the sizes that count, 100 MB
// and 1 GB). Ours runs three times at each size, each run at the large size
// after one at the small, and its run of least processor time counts.
// Every cluster and its frequency must equal the pipeline's; the run ends
// with the ratio at both sizes, the growth (goal at most 11) and the peak
// memory of both sides.
//
// A disagreement ends the run with a non-zero exit.

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
#include "core/mvelin_minimal_progress.h"
#include "corpus/concordance_clusters.h"
#include "corpus/concordance_document.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr int16_t Reach = 5;
constexpr int16_t ShortestCluster = 2;
constexpr int16_t LongestCluster = 4;
constexpr uint16_t RelatedMinimum = 20;
constexpr int VocabularySize = 2000;

int benchLines() { return int(BenchNumber("TEXTWORK_BENCH_LINES", 200000)); }

// A line of words round the hit NODE, with its positions filled in.
TConcordEntryRec LineOf(const std::vector<QString> &left, const std::vector<QString> &right,
                        const QString &node = QStringLiteral("node"))
{
    QString text;
    std::vector<TSortInfoRec> positions;
    auto place = [&](const QString &word) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        TSortInfoRec r;
        r.start_position = int16_t(text.size());
        r.word_length = int16_t(word.size());
        positions.push_back(r);
        text += word;
    };
    for (const QString &w : left)
        place(w);
    place(node);
    for (const QString &w : right)
        place(w);
    text += QLatin1Char(' ');
    const int16_t midpoint = positions[left.size()].start_position;
    TConcordEntryRec d;
    d.conc_line = TStoredWord::Wide(text);
    d.tag_context = TStoredWord::Wide(QString());
    d.midpoint = midpoint;
    d.other_context_words = std::make_shared<TSortInfoRecList>();
    d.tag_positions_in_line = std::make_shared<TTagPositionsList>();
    for (size_t k = 0; k < positions.size(); ++k) {
        positions[k].start_position = int16_t(positions[k].start_position - midpoint);
        d.fixed_sort_positions[k] = positions[k];  // spans 45 to 55
    }
    d.filename_num = 1;
    return d;
}

struct TBenchLines {
    QTemporaryDir dir;
    QString windowsPath;  // per line the words the clusters may use, spaced
    std::unique_ptr<T_WholeConcordHolder> doc;
    bool made = false;
};

// COUNT lines of words drawn from VOCABULARY into made.doc, and the words
// the clusters may use written to made.windowsPath, spaced, in the case
// CASEOF gives them.
bool FillLines(TBenchLines &made, const std::vector<QString> &vocabulary, int count, QRandomGenerator &random,
               QString (*caseOf)(const QString &))
{
    const TZipfRanks ranks(vocabulary.size());
    auto pick = [&]() -> const QString & {
        return vocabulary[ranks.Pick(random)];
    };
    made.windowsPath = made.dir.filePath(QStringLiteral("windows.txt"));
    QFile file(made.windowsPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    TConcordanceList &lines = made.doc->ConcordanceList();
    for (int i = 0; i < count; ++i) {
        std::vector<QString> left(Reach), right(Reach);
        for (QString &w : left)
            w = pick();
        for (QString &w : right)
            w = pick();
        lines.Add(CreateEntry<TConcordanceEntry>(&lines, true, LineOf(left, right)));
        // Clusters may end on either end of the window: every word of
        // the line is usable.
        QStringList usable(left.begin(), left.end());
        usable << QStringLiteral("node");
        usable.append(QStringList(right.begin(), right.end()));
        file.write(caseOf(usable.join(QLatin1Char(' '))).toUtf8() + '\n');
    }
    TConcSettingsRec32 &s = made.doc->fSettings;
    s.cluster_window = {Reach, Reach};
    s.keep_case = 0;
    return true;
}

QString UpperCase(const QString &text) { return text.toUpper(); }
QString AsTyped(const QString &text) { return text; }

TBenchLines &benchLinesMade()
{
    static TBenchLines b = [] {
        TBenchLines made;
        made.doc = std::make_unique<T_WholeConcordHolder>();
        QRandomGenerator random(20261216);
        std::vector<QString> vocabulary(VocabularySize);
        for (QString &word : vocabulary) {
            word.resize(1 + random.bounded(8));
            for (QChar &c : word)
                c = QChar(u'a' + random.bounded(26));
        }
        made.made = FillLines(made, vocabulary, benchLines(), random, &UpperCase);
        return made;
    }();
    return b;
}

struct TCounts {
    int64_t distinct = 0;
    int64_t total = 0;
};

TCounts CountsOf(const TConcordanceClusterList &list)
{
    TCounts c;
    for (int32_t i = 0; i < list.Count(); ++i) {
        ++c.distinct;
        c.total += list.ClusterData(i).frequency;
    }
    return c;
}

// The pipeline that writes every n-gram of the windows file WINDOWS out by
// awk and counts them with sort | uniq -c.
QString NgramCounting(const QString &windows)
{
    return QStringLiteral("export LC_ALL=C; awk '{ for (L = %1; L <= %2; L++) for (i = 1; i + L - 1 <= NF; i++) { s = $i; "
                          "for (k = 1; k < L; k++) s = s \" \" $(i + k); print s } }' '%3' | sort --parallel=1 | uniq -c")
        .arg(ShortestCluster)
        .arg(LongestCluster)
        .arg(windows);
}

// sort | uniq -c over the same n-grams, printing the distinct clusters and
// their total.
TPeerRun PeerCounts(const QString &windows, uint16_t minimum)
{
    return RunShellPeer(NgramCounting(windows) +
                        QStringLiteral(" | awk '$1 >= %1 { d++; t += $1 } END { print d + 0, t + 0 }'").arg(minimum));
}

void BM_ClusterCounting(benchmark::State &state)
{
    TBenchLines &b = benchLinesMade();
    if (!b.made) {
        state.SkipWithError("the lines could not be made");
        return;
    }
    const auto minimum = uint16_t(state.range(0));
    TCounts counts;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        counts = {};
        b.doc->fSettings.min_cluster_freq = minimum;
        for (int16_t length = ShortestCluster; length <= LongestCluster; ++length) {
            b.doc->fSettings.cluster_words = {length, length};  // one length: nothing to relate
            b.doc->ComputeClusters(true);
            const TCounts one = CountsOf(b.doc->ClusterList());
            counts.distinct += one.distinct;
            counts.total += one.total;
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["lines"] = double(b.doc->ConcordanceList().Count());
    state.counters["distinct"] = double(counts.distinct);
    state.counters["total"] = double(counts.total);

    CheckAgainstPeer(state, PeerCounts(b.windowsPath, minimum), "sort | uniq -c", "sort_uniq_seconds",
                     "cluster counting, minimum frequency " + std::to_string(minimum), seconds, 1,
                     {{double(counts.distinct)}, {double(counts.total)}});
}
// Every cluster kept (minimum 1), and the minimum frequency a new
// concordance starts with (2).
BENCHMARK(BM_ClusterCounting)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole computation with lengths 2 to 4 over the clusters seen at least
// RelatedMinimum times, and the relating step alone over the same clusters.
void BM_ClustersWithRelating(benchmark::State &state)
{
    TBenchLines &b = benchLinesMade();
    if (!b.made) {
        state.SkipWithError("the lines could not be made");
        return;
    }
    double relateSeconds = 0;
    double wholeSeconds = 0;
    for (auto _ : state) {
        b.doc->fSettings.min_cluster_freq = RelatedMinimum;
        b.doc->fSettings.cluster_words = {ShortestCluster, LongestCluster};
        QElapsedTimer whole;
        whole.start();
        b.doc->ComputeClusters(true);
        wholeSeconds = double(whole.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        std::vector<TClusterEntryRec> kept;
        for (int32_t i = 0; i < b.doc->ClusterList().Count(); ++i) {
            TClusterEntryRec d = b.doc->ClusterList().ClusterData(i);
            d.related_line.clear();
            kept.push_back(d);
        }
        QElapsedTimer timer;
        timer.start();
        RelateClusters(kept, ShortestCluster, LongestCluster);
        relateSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.ResumeTiming();
    }
    const TCounts counts = CountsOf(b.doc->ClusterList());
    state.counters["kept"] = double(counts.distinct);
    state.counters["relating_seconds"] = relateSeconds;

    CheckAgainstPeer(state, PeerCounts(b.windowsPath, RelatedMinimum), "sort | uniq -c", "sort_uniq_seconds",
                     "clusters with relating, the kept counts", wholeSeconds, 0,
                     {{double(counts.distinct)}, {double(counts.total)}});
}
BENCHMARK(BM_ClustersWithRelating)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every cluster of 2 to 4 words of the windows, upper-cased, seen at least
// the given number of times: "frequency<TAB>cluster".
const char *const ClusterRecount = R"PY(
import collections, sys
path, shortest, longest, minimum = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
counts = collections.Counter()
with open(path, encoding="utf-8") as f:
    for line in f:
        words = line.upper().split()
        for n in range(shortest, longest + 1):
            for i in range(len(words) - n + 1):
                counts[" ".join(words[i:i + n])] += 1
for cluster, n in counts.items():
    if n >= minimum:
        print("%d\t%s" % (n, cluster))
)PY";

void BM_ClustersAgreeOnNonAsciiWords(benchmark::State &state)
{
    constexpr int Lines = 3000;
    constexpr uint16_t Minimum = 2;
    TBenchLines b;
    b.doc = std::make_unique<T_WholeConcordHolder>();
    QRandomGenerator random(20261217);
    if (!FillLines(b, NonAsciiVocabulary(200, random), Lines, random, &AsTyped)) {
        state.SkipWithError("the lines could not be made");
        return;
    }
    std::map<QString, int64_t> made;
    for (auto _ : state) {
        made.clear();
        b.doc->fSettings.min_cluster_freq = Minimum;
        for (int16_t length = ShortestCluster; length <= LongestCluster; ++length) {
            b.doc->fSettings.cluster_words = {length, length};
            b.doc->ComputeClusters(true);
            for (int32_t i = 0; i < b.doc->ClusterList().Count(); ++i) {
                const TClusterEntryRec d = b.doc->ClusterList().ClusterData(i);
                made[d.line] += d.frequency;
            }
        }
    }
    const TPeerRun recount =
        RunPythonRecount(ClusterRecount, {b.windowsPath, QString::number(ShortestCluster),
                                          QString::number(LongestCluster), QString::number(Minimum)});
    if (RecountRan(state, recount))
        CheckCountsAgainstRecount(state, made, TabbedCounts(recount.out), "clusters",
                                  QStringLiteral("the clusters of words outside ASCII, case folded,"));
}
BENCHMARK(BM_ClustersAgreeOnNonAsciiWords)->Unit(benchmark::kMillisecond)->Iterations(1);

TUserGrowth &UserGrowth()
{
    static TUserGrowth growth("clusters", 1);
    return growth;
}

constexpr uint16_t UserMinimum = 2;

// Our clusters at the size last counted, cluster (UTF-8) to frequency.
std::map<QByteArray, int64_t> UserClusters;

// The hit lines of the corpus of MEGABYTES, made when first asked for and
// kept (the small size's for the large size's runs), and their windows
// upper-cased for the pipeline.
TBenchLines &UserLines(int megabytes)
{
    static std::map<int, std::unique_ptr<TBenchLines>> made;
    std::unique_ptr<TBenchLines> &lines = made[megabytes];
    if (!lines) {
        lines = std::make_unique<TBenchLines>();
        lines->doc = std::make_unique<T_WholeConcordHolder>();
        const TUserCorpusHolder &corpus = UserCorpusOfSize(megabytes, UserCorpusNode());
        if (!corpus.made.ok)
            return *lines;
        const TUserHitWindows hits = UserHitWindows(corpus, UserCorpusNode().toUtf8(), Reach);
        std::vector<QString> words;
        for (const QByteArray &word : hits.words)
            words.push_back(QString::fromUtf8(word));
        lines->windowsPath = lines->dir.filePath(QStringLiteral("windows.txt"));
        QFile file(lines->windowsPath);
        if (!file.open(QIODevice::WriteOnly))
            return *lines;
        TConcordanceList &list = lines->doc->ConcordanceList();
        for (size_t h = 0; h < hits.Count(); ++h) {
            const int32_t *window = hits.Window(h);
            std::vector<QString> left, right;
            QStringList usable;
            for (int k = 0; k < 2 * Reach + 1; ++k) {
                const QString &w = words[size_t(window[k])];
                if (k < Reach)
                    left.push_back(w);
                else if (k > Reach)
                    right.push_back(w);
                usable << w;
            }
            list.Add(CreateEntry<TConcordanceEntry>(&list, true, LineOf(left, right, words[size_t(window[Reach])])));
            file.write(usable.join(QLatin1Char(' ')).toUpper().toUtf8() + '\n');
        }
        TConcSettingsRec32 &s = lines->doc->fSettings;
        s.cluster_window = {Reach, Reach};
        s.keep_case = 0;
        lines->made = hits.Count() > 0;
    }
    return *lines;
}

// One run of ours over the lines B: the clusters of each length, counted
// into CLUSTERS when given.
TSideRun CountUserClusters(TBenchLines &b, std::map<QByteArray, int64_t> *clusters)
{
    TSideRun ours;
    b.doc->fSettings.min_cluster_freq = UserMinimum;
    for (int16_t length = ShortestCluster; length <= LongestCluster; ++length) {
        b.doc->fSettings.cluster_words = {length, length};
        ours = ours + TimedAtPeak([&] { b.doc->ComputeClusters(true); });
        if (clusters)
            for (int32_t i = 0; i < b.doc->ClusterList().Count(); ++i) {
                const TClusterEntryRec d = b.doc->ClusterList().ClusterData(i);
                (*clusters)[d.line.toUtf8()] += d.frequency;
            }
    }
    return ours;
}

// The load of a shared machine can stretch one run by half, and it changes
// from minute to minute: ours runs this many times at each size, and the
// run of least processor time counts. At the large size each run follows a
// run at the small size, whose times are kept when they are less than
// before (its peak is that of its own benchmark, taken while it alone was
// held), so that the growth compares runs made under the same load.
constexpr int UserRuns = 3;

void BM_ClustersOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TBenchLines &b = UserLines(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), b.made, UserLinesMissing);
    if (!run)
        return;
    const int smallMegabytes = EngineCorpusMegabytes();
    TBenchLines *small = megabytes != smallMegabytes ? &UserLines(smallMegabytes) : nullptr;
    TUserSizeRun &smallRun = UserGrowth().At(smallMegabytes);
    for (auto _ : state) {
        for (int attempt = 0; attempt < UserRuns; ++attempt) {
            if (small && small->made) {
                const TSideRun again = CountUserClusters(*small, nullptr);
                if (again.cpu_seconds < smallRun.ours.cpu_seconds) {
                    smallRun.ours.cpu_seconds = again.cpu_seconds;
                    smallRun.ours.seconds = again.seconds;
                }
            }
            UserClusters.clear();
            const TSideRun ours = CountUserClusters(b, &UserClusters);
            if (attempt == 0 || ours.cpu_seconds < run->ours.cpu_seconds)
                run->ours = ours;
        }
    }
    state.counters["lines"] = double(b.doc->ConcordanceList().Count());
    state.counters["clusters"] = double(UserClusters.size());
    state.counters["peak_MB"] = run->ours.peak_mb;
}

void BM_sort_uniqOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TBenchLines &b = UserLines(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), b.made, UserLinesMissing);
    if (run)
        RunCountingPeer(state, *run, NgramCounting(b.windowsPath) + QStringLiteral(" | awk '$1 >= %1'").arg(UserMinimum),
                        b.dir.filePath(QStringLiteral("uniq.txt")), UserClusters, "clusters",
                        QStringLiteral("the clusters of %1 MB of user texts").arg(megabytes), "sort | uniq -c");
}

const bool userTextsRegistered =
    RegisterUserTextBenchmarks("BM_ClustersOnUserTexts", BM_ClustersOnUserTexts, "BM_sort_uniqOnUserTexts",
                               BM_sort_uniqOnUserTexts);

}  // namespace

int main(int argc, char **argv)
{
    // No shell takes the progress reports: the figures are the computation's.
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] { ProgressReporter->Hide(); },
                                     .report = [] { UserGrowth().Report(); }});
}
