// Counting the collocates (horizons 5 and 5, no boundary limit, case kept)
// of 200,000 concordance lines of eleven words each, against awk counting
// the same (word, position) pairs of the same words written one line per
// concordance line, `awk '{for (i = 1; i <= NF; ++i) c[$i " " i]++} END
// {for (k in c) n++; print n}'` (LC_ALL=C), in the same run. Both report
// lines per second and the number of distinct (word, position) pairs, which
// must agree; the ratio of the two speeds is printed at the end.
//
// The words are drawn from a Zipf-like vocabulary of 5,000 types, so the
// counting tree meets both very frequent and rare words.
// TEXTWORK_BENCH_ENTRIES sets the number of lines (200,000).
//
// BM_CollocatesAgreeOnNonAsciiWords counts, untimed, the collocates of
// lines of words of two-, three- and four-byte UTF-8 letters and compares
// every word's count at every position with a recount in Python's standard
// library.
//
// BM_CollocatesOnUserTexts and BM_awkOnUserTexts do the same over the lines
// of a concordance of a planted word (UserCorpusNode, each hit with five
// words either side, case kept) in a corpus shaped like a user's texts
// (bench/user_corpus.h: files of about 1 MB, an open vocabulary drawn by
// Zipf's law, one rank in 40 a word outside ASCII) at two sizes, 10 MB and
// 100 MB, or TEXTWORK_BENCH_MB and ten times it (TEXTWORK_BENCH_MB=100 for
// the sizes that count, 100 MB and 1 GB). The pairs must agree; the run ends
// with the ratio at both sizes, the growth (goal at most 11) and the peak
// memory of both sides.
//
// A disagreement of any check ends the run with a non-zero exit.

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
#include "corpus/concordance_collocates.h"

#include "core/mvelin_minimal_progress.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int WordsPerLine = 11;
constexpr double SpeedGoal = 2;

// The last timing and pair count of each side, for the ratio and the
// agreement check at the end.
struct TSideFigures {
    double seconds = 0;
    int64_t pairs = -1;
};
TSideFigures ours, peer;
constexpr int Vocabulary = 5000;

int BenchLines() { return int(BenchNumber("TEXTWORK_BENCH_ENTRIES", 200000)); }

struct TLines {
    QTemporaryDir dir;
    QString wordsFile;
    std::vector<std::array<int, WordsPerLine>> lines;
    QStringList vocabulary;
};

// COUNT lines of l.vocabulary's words, Zipf-like (rank r drawn with
// probability about 1 / r), the node (the first word) at the midpoint,
// written to l.wordsFile one line per line.
void FillLines(TLines &l, int count, QRandomGenerator &random)
{
    const int types = int(l.vocabulary.size());
    auto draw = [&] {
        const double u = random.generateDouble();
        return std::min(types - 1, int(std::exp(u * std::log(double(types)))) - 1);
    };
    l.lines.resize(size_t(count));
    QByteArray text;
    for (auto &line : l.lines) {
        for (int k = 0; k < WordsPerLine; ++k) {
            line[size_t(k)] = k == 5 ? 0 : draw();
            text += l.vocabulary[line[size_t(k)]].toUtf8();
            text += k + 1 < WordsPerLine ? ' ' : '\n';
        }
    }
    l.wordsFile = l.dir.filePath(QStringLiteral("lines.txt"));
    QFile out(l.wordsFile);
    if (out.open(QIODevice::WriteOnly))
        out.write(text);
}

TLines &Lines()
{
    static TLines made = [] {
        TLines l;
        for (int i = 0; i < Vocabulary; ++i)
            l.vocabulary << QStringLiteral("w%1").arg(i, 0, 36);
        QRandomGenerator random(20261216);
        FillLines(l, BenchLines(), random);
        return l;
    }();
    return made;
}

// One document line of the eleven words, the node at the midpoint.
TConcordEntryRec LineRecord(const TLines &l, const std::array<int, WordsPerLine> &words)
{
    QString text;
    std::array<int, WordsPerLine> starts{};
    for (int k = 0; k < WordsPerLine; ++k) {
        if (k > 0)
            text += QLatin1Char(' ');
        starts[size_t(k)] = int(text.size());
        text += l.vocabulary[words[size_t(k)]];
    }
    TConcordEntryRec d;
    d.conc_line = TStoredWord::Wide(text);
    d.tag_context = TStoredWord::Wide(QString());
    d.midpoint = int16_t(starts[5]);
    d.filename_num = 1;
    d.other_context_words = std::make_shared<TSortInfoRecList>();
    d.tag_positions_in_line = std::make_shared<TTagPositionsList>();
    for (int k = 0; k < WordsPerLine; ++k) {
        TSortInfoRec &p = d.fixed_sort_positions[size_t(k)];
        p.start_position = int16_t(starts[size_t(k)] - starts[5]);
        p.word_length = int16_t(l.vocabulary[words[size_t(k)]].size());
    }
    return d;
}

// Collocates counted at horizons 5 and 5 with every word kept; a
// concordance takes the settings when it is made.
void PrepareSettings()
{
    ProgressReporter->Hide();
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.CollocateHorizons = {5, 5};
    settings.collocate_stop_at = 0;
    settings.pattern_min_frequency = 1;
    settings.collocate_min_texts = 0;
    settings.pattern_min_length = 0;
    SetConcSaveRec(settings);
}

// A concordance of L's lines, case kept.
void LoadLines(T_WholeConcordHolder &doc, const TLines &l)
{
    doc.fSettings.keep_case = 1;
    doc.SearchWords().AddASearchWord(l.vocabulary[0]);
    TConcordanceList &list = doc.ConcordanceList();
    for (const auto &words : l.lines)
        list.Add(CreateEntry<TConcordanceEntry>(&list, true, LineRecord(l, words)));
}

// The pairs of the collocates last counted.
int64_t PairsOf(T_WholeConcordHolder &doc)
{
    int64_t pairs = 0;
    TCollocateList &collocates = doc.CollocateList();
    for (int32_t i = 0; i < collocates.Count(); ++i)
        for (int32_t count : collocates.CollocateData(i).position_freqs.value)
            pairs += count > 0;
    return pairs;
}

void BM_ComputeCollocates(benchmark::State &state)
{
    TLines &l = Lines();
    PrepareSettings();
    T_WholeConcordHolder doc;
    LoadLines(doc, l);
    int64_t pairs = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!doc.ComputeCollocates()) {
            state.SkipWithError("no collocates");
            return;
        }
        seconds = double(timer.nsecsElapsed()) / 1e9;
        pairs = PairsOf(doc);
    }
    state.counters["pairs"] = double(pairs);
    state.counters["lines_per_s"] = seconds > 0 ? double(l.lines.size()) / seconds : 0;
    ours = {seconds, pairs};
}

// The peer: awk counting the distinct pairs of word and position in the
// lines of WORDSFILE.
QString AwkPairCount(const QString &wordsFile)
{
    return QStringLiteral("LC_ALL=C awk '{for (i = 1; i <= NF; ++i) c[$i \" \" i]++} END {for (k in c) n++; print n}' '%1'")
        .arg(wordsFile);
}

void BM_awk(benchmark::State &state)
{
    TLines &l = Lines();
    if (QStandardPaths::findExecutable(QStringLiteral("awk")).isEmpty()) {
        state.SkipWithError("awk is not installed: no peer figures");
        return;
    }
    int64_t pairs = 0;
    double seconds = 0;
    for (auto _ : state) {
        const TPeerRun run = RunShellPeer(AwkPairCount(l.wordsFile));
        seconds = run.seconds;
        pairs = run.out.trimmed().toLongLong();
    }
    state.counters["pairs"] = double(pairs);
    state.counters["lines_per_s"] = seconds > 0 ? double(l.lines.size()) / seconds : 0;
    peer = {seconds, pairs};
}

BENCHMARK(BM_ComputeCollocates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_awk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Each word's count at each of the eleven positions: "word<TAB>position<TAB>count".
const char *const PositionRecount = R"PY(
import collections, sys
counts = collections.Counter()
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        for i, word in enumerate(line.split()):
            counts[(word, i)] += 1
for (word, i), n in counts.items():
    print("%s\t%d\t%d" % (word, i, n))
)PY";

void BM_CollocatesAgreeOnNonAsciiWords(benchmark::State &state)
{
    constexpr int Lines = 5000;
    TLines l;
    QRandomGenerator random(20261217);
    for (const QString &word : NonAsciiVocabulary(300, random))
        l.vocabulary << word;
    FillLines(l, Lines, random);
    PrepareSettings();
    T_WholeConcordHolder doc;
    LoadLines(doc, l);
    std::map<std::pair<QString, int>, int64_t> made;
    for (auto _ : state) {
        if (!doc.ComputeCollocates()) {
            state.SkipWithError("no collocates");
            return;
        }
        made.clear();
        TCollocateList &collocates = doc.CollocateList();
        for (int32_t i = 0; i < collocates.Count(); ++i) {
            const TCollocateEntryRec32 d = collocates.CollocateData(i);
            // The position of a count, as the line's word number: the
            // node's is the sixth.
            for (qsizetype at = 0; at < d.position_freqs.value.size(); ++at) {
                const int span = collocates.ColToSpan(FirstCollocatePositionColumn + int32_t(at), i, true);
                if (d.position_freqs.value[at] > 0)
                    made[{d.word, span - SearchWordSpan + WordsPerLine / 2}] += d.position_freqs.value[at];
            }
        }
    }
    const TPeerRun recount = RunPythonRecount(PositionRecount, {l.wordsFile});
    if (!RecountRan(state, recount))
        return;
    std::map<std::pair<QString, int>, int64_t> counted;
    for (const QByteArray &line : recount.out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 3)
            counted[{QString::fromUtf8(fields[0]), fields[1].toInt()}] = fields[2].toLongLong();
    }
    CheckCountsAgainstRecount(state, made, counted, "pairs",
                              QStringLiteral("the collocates' (word, position) counts of words outside ASCII"));
}
BENCHMARK(BM_CollocatesAgreeOnNonAsciiWords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

TUserGrowth &UserGrowth()
{
    static TUserGrowth growth("collocates", SpeedGoal);
    return growth;
}

// Our pairs at each size, for the peer's check.
std::map<int, int64_t> UserPairs;

// The hit lines of the corpus of MEGABYTES, made when first asked for.
TLines &UserLines(int megabytes)
{
    static std::unique_ptr<TLines> lines;
    static int made = 0;
    if (!lines || made != megabytes) {
        lines = std::make_unique<TLines>();
        made = megabytes;
        const TUserCorpusHolder &corpus = UserCorpusOfSize(megabytes, UserCorpusNode());
        if (!corpus.made.ok)
            return *lines;
        const TUserHitWindows hits = UserHitWindows(corpus, UserCorpusNode().toUtf8(), WordsPerLine / 2);
        for (const QByteArray &word : hits.words)
            lines->vocabulary << QString::fromUtf8(word);
        QByteArray text;
        lines->lines.resize(hits.Count());
        for (size_t h = 0; h < hits.Count(); ++h) {
            for (int k = 0; k < WordsPerLine; ++k) {
                lines->lines[h][size_t(k)] = hits.Window(h)[k];
                text += hits.words[size_t(hits.Window(h)[k])];
                text += k + 1 < WordsPerLine ? ' ' : '\n';
            }
        }
        lines->wordsFile = lines->dir.filePath(QStringLiteral("lines.txt"));
        QFile out(lines->wordsFile);
        if (out.open(QIODevice::WriteOnly))
            out.write(text);
    }
    return *lines;
}

void BM_CollocatesOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TLines &l = UserLines(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), !l.lines.empty(), UserLinesMissing);
    if (!run)
        return;
    PrepareSettings();
    for (auto _ : state) {
        T_WholeConcordHolder doc;
        LoadLines(doc, l);
        bool counted = false;
        run->ours = TimedAtPeak([&] { counted = doc.ComputeCollocates(); });
        if (!counted) {
            state.SkipWithError("no collocates");
            return;
        }
        UserPairs[megabytes] = PairsOf(doc);
    }
    state.counters["lines"] = double(l.lines.size());
    state.counters["pairs"] = double(UserPairs[megabytes]);
    state.counters["peak_MB"] = run->ours.peak_mb;
}

void BM_awkOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TLines &l = UserLines(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), !l.lines.empty(), UserLinesMissing);
    if (!run)
        return;
    const QString out = l.dir.filePath(QStringLiteral("awk.txt"));
    if (!TimeShellPeer(state, *run, AwkPairCount(l.wordsFile), out, "awk"))
        return;
    QFile result(out);
    const int64_t pairs = result.open(QIODevice::ReadOnly) ? result.readAll().trimmed().toLongLong() : -1;
    state.counters["pairs"] = double(pairs);
    state.counters["peak_MB"] = run->peer.peak_mb;
    if (pairs != UserPairs[megabytes])
        ReportDisagreement(state, QStringLiteral("the collocates of %1 MB of user texts: %2 pairs, awk %3")
                                      .arg(megabytes)
                                      .arg(UserPairs[megabytes])
                                      .arg(pairs));
}

const bool userTextsRegistered = RegisterUserTextBenchmarks("BM_CollocatesOnUserTexts", BM_CollocatesOnUserTexts,
                                                            "BM_awkOnUserTexts", BM_awkOnUserTexts);

}  // namespace

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true, .report = [] {
        if (ours.seconds > 0 && peer.seconds > 0) {
            ReportSpeedRatio("collocates", ours.seconds, peer.seconds, SpeedGoal);
            if (ours.pairs != peer.pairs)
                ReportDisagreement(
                    QStringLiteral("the pairs differ from awk's: %1 against %2").arg(ours.pairs).arg(peer.pairs));
        }
        UserGrowth().Report();
    }});
}
