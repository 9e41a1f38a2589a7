// One pass of key words: a study word list of 200,000 types against a
// reference word list of 1,000,000 types (TEXTWORK_BENCH_ENTRIES sets the
// reference size; the study list is a fifth of it), both read from their
// saved files, against
//   LC_ALL=C join -t TAB -a 1 study.txt reference.txt | awk (log-likelihood)
// over the two lists' sorted text exports, in the same run, on one thread
// each. Half of the study words occur in the reference list. Both count the
// words that pass |key-ness| >= 1 and p <= 0.000001 and the study words found
// in the reference list, and each gives every key word with its score (ours
// signed, the peer's log-likelihood unsigned); the run ends with whether the
// two agree on the counts and on every key word and score, and the ratio of
// the peer's time to ours (goal: at least 1). The peer's processor time
// (peer_cpu_ms) is printed beside its time: join and awk run side by side,
// so it can pass the time the pipeline takes.
//
// BM_KeyWordsAgreeOnNonAsciiWords makes the same comparison, untimed, over
// smaller lists whose words are letters of two, three and four bytes in
// UTF-8.
//
// BM_KeyWordsOnUserTexts and BM_join_awkOnUserTexts make the same comparison
// over the word lists of two corpora shaped like a user's texts
// (bench/user_corpus.h: files of about 1 MB, an open vocabulary drawn by
// Zipf's law, one rank in 40 a word outside ASCII; the study corpus and a
// reference corpus of the same size drawn with another seed, so that their
// words rank differently), counted as they are made, at two sizes, 10 MB and
// 100 MB, or TEXTWORK_BENCH_MB and ten times it (TEXTWORK_BENCH_MB=100 for
// the sizes that count, 100 MB and 1 GB). The run ends with the ratio at both
// sizes, the growth (goal at most 11), the peak memory of both sides and the
// study list's types at each size.
//
// A disagreement of any comparison ends the run with a non-zero exit.

#include "bench_support.h"
#include "user_corpus.h"

#include "corpus/keywords_document.h"
#include "corpus/wordlist_document.h"
#include "outside/maths_routines.h"
#include "outside/my_types.h"
#include "outside/tokvault.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int32_t StudyRunningWords = 50000000;
constexpr int32_t ReferenceRunningWords = 500000000;
constexpr double SpeedGoal = 1.0;

// Scores within this share of each other agree: ours is kept as a float.
constexpr double ScoreTolerance = 1e-4;

// What each side measured, for the agreement check and the ratio.
struct TSideResult {
    double seconds = 0;
    double key_words = -1;
    double found = -1;
    // Each key word's score, unsigned.
    std::map<QString, double> scores;
};
TSideResult ours, peer;

// Six capital letters, distinct for every n below 26^6.
QString WordOf(int64_t n)
{
    QString w(6, QLatin1Char('A'));
    for (int k = 5; k >= 0; --k) {
        w[k] = QChar(u'A' + char16_t(n % 26));
        n /= 26;
    }
    return w;
}

// Five of LETTERS, distinct for every n below LETTERS' count to the fifth.
QString FiveLettersOf(int64_t n, const QStringList &letters)
{
    QString w;
    for (int k = 0; k < 5; ++k) {
        w.prepend(letters[int(n % letters.size())]);
        n /= letters.size();
    }
    return w;
}

// Words of the letters outside ASCII of two, three and four bytes in UTF-8.
QString NonAsciiWordOf(int64_t n)
{
    constexpr int AsciiLetters = 4;
    static const QStringList letters = NonAsciiLetters().mid(AsciiLetters);
    return FiveLettersOf(n, letters);
}

// Words of the letters outside ASCII that windows-1252 holds, among them
// š ž œ, whose order there is not their order in UTF-16.
QString Cp1252WordOf(int64_t n)
{
    static const QStringList letters = {QStringLiteral("\u00e9"), QStringLiteral("\u00e8"), QStringLiteral("\u00ef"),
                                        QStringLiteral("\u00e7"), QStringLiteral("\u00fc"), QStringLiteral("\u0161"),
                                        QStringLiteral("\u017e"), QStringLiteral("\u0153")};
    return FiveLettersOf(n, letters);
}

// A frequency spread like a word list's: many rare words, a few common.
int32_t FrequencyOf(uint64_t n, int32_t most)
{
    uint64_t x = n * 6364136223846793005ULL + 1442695040888963407ULL;
    x ^= x >> 33;
    const int32_t rank = int32_t(x % 1000) + 1;
    return std::max(1, most / (rank * rank));
}

struct TBenchLists {
    QTemporaryDir dir;
    QString study, reference, studyText, referenceText;
    int32_t studyTypes = 0, referenceTypes = 0;
    int32_t studyRunning = StudyRunningWords, referenceRunning = ReferenceRunningWords;
};

// The words of the lists and the 8-bit page of the study list (0: Unicode;
// the reference list is always Unicode).
struct TListWords {
    QString (*wordOf)(int64_t);
    const char *studyPage;
};

// The list of DOC sorted, saved as NAME.lst of RUNNING running words, and
// exported as NAME.utf16; its file name.
QString SaveAndExport(TBenchLists &lists, T_WholeWordlistHolder &doc, const QString &name, int32_t running,
                      int32_t &types)
{
    TMVWordList &words = doc.Words();
    words.DoAlphabeticalAscendingSort();
    one_text_stats_rec row;
    row.file_name = name + QStringLiteral(".txt");
    row.running_words = running;
    doc.StatsList().AddStats(row);
    doc.StatsList().Overall_stats.running_words = running;
    types = words.Count();
    // The export (frequencies with thousands separators) goes through iconv,
    // tr and sort into C order for join.
    doc.SaveWholeListAsText(lists.dir.filePath(name + QStringLiteral(".utf16")));
    SetCurrentTool(WordlistTool);
    doc.SaveToFile(lists.dir.filePath(name + QStringLiteral(".lst")), 0, 0);
    SetCurrentTool(KeywordsTool);
    return doc.SavedFilename;
}

QString SaveList(TBenchLists &lists, const QString &name, int64_t first, int64_t count, int32_t running,
                 int32_t most, int32_t &types, QString (*wordOf)(int64_t), const char *eightBitPage = nullptr)
{
    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    TMVWordList &words = doc->Words();
    words.SetUnicode(eightBitPage == nullptr);
    words.SetCapacity(int32_t(count));
    for (int64_t i = first; i < first + count; ++i) {
        TWordlist_entry_rec rec;
        rec.f = FrequencyOf(uint64_t(i), most);
        rec.n_files = 1;
        rec.w = eightBitPage ? TStoredWord::Ansi(QStringEncoder(eightBitPage).encode(wordOf(i)))
                             : TStoredWord::Wide(wordOf(i));
        words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
    }
    return SaveAndExport(lists, *doc, name, running, types);
}

void ExportForJoin(TBenchLists &l);

// The two lists of REFERENCECOUNT and a fifth as many words, saved and
// exported in C order for join.
void MakeLists(TBenchLists &l, int64_t referenceCount, TListWords words)
{
    const int64_t studyCount = std::max<int64_t>(1, referenceCount / 5);
    l.reference = SaveList(l, QStringLiteral("reference"), 0, referenceCount, ReferenceRunningWords, 200000,
                           l.referenceTypes, words.wordOf);
    // Half inside the reference range, half beyond it.
    l.study = SaveList(l, QStringLiteral("study"), referenceCount - studyCount / 2, studyCount, StudyRunningWords,
                       50000, l.studyTypes, words.wordOf, words.studyPage);
    ExportForJoin(l);
}

// The exports of both lists in C order for join, as study.txt and
// reference.txt.
void ExportForJoin(TBenchLists &l)
{
    for (const QString &name : {QStringLiteral("reference"), QStringLiteral("study")}) {
        QProcess convert;
        convert.start(QStringLiteral("bash"),
                      {QStringLiteral("-c"),
                       QStringLiteral("iconv -f UTF-16 -t UTF-8 '%1.utf16' | LC_ALL=C tr -d '\\r,' "
                                      "| LC_ALL=C sort --parallel=1 > '%1.txt'")
                           .arg(l.dir.filePath(name))});
        convert.waitForFinished(-1);
    }
    l.studyText = l.dir.filePath(QStringLiteral("study.txt"));
    l.referenceText = l.dir.filePath(QStringLiteral("reference.txt"));
}

TBenchLists &lists()
{
    static TBenchLists made = [] {
        TBenchLists l;
        MakeLists(l, BenchEntries(), {&WordOf, nullptr});
        return l;
    }();
    return made;
}

void PrepareSettings()
{
    MV_keywords_settings_type32 s;
    GetKeywordsSettings(s);
    s.max_wanted = 2000000;
    s.max_p_value = 0.000001f;
    s.kw_min_freq = 1;
    s.keyness_procedure = kp_log_likelihood;
    SetTokvaultValue(-1, QStringLiteral("KeywordsSettings"), s.ToBytes());
}

// Our key words of the two lists; false when they were not computed. The
// time and peak memory cover the computation, the copy of its key words out
// of the document and the document's end; the key words are put in order
// for the check after that, as the peer's output is read after its run.
bool OurKeyWords(const TBenchLists &l, TSideResult &side, TSideRun *measured = nullptr)
{
    bool computed = false;
    double keyWords = 0, found = 0;
    std::vector<std::pair<QString, double>> scores;
    const TSideRun run = TimedAtPeak([&] {
        T_WholeKeywordsHolder doc;
        computed = doc.ComputeKWs({l.study}, l.reference, QString(), 0, 0, 1, false);
        if (!computed)
            return;
        keyWords = double(doc.KWs()->Count());
        found = double(doc.temp_wds_found_this_file);
        scores.reserve(size_t(doc.KWs()->Count()));
        for (int32_t i = 0; i < doc.KWs()->Count(); ++i) {
            const TKeyword_entry_rec &d = doc.KWs()->KeyWordEntry(i)->data;
            scores.emplace_back(d.kw_word, std::fabs(double(d.kw_keyness)));
        }
    });
    if (!computed)
        return false;
    if (measured)
        *measured = run;
    side = {run.seconds, keyWords, found, {}};
    for (auto &[word, score] : scores)
        side.scores[std::move(word)] = score;
    return true;
}

// The peer's key words of the two lists' exports; false when it failed.
bool PeerKeyWords(const TBenchLists &l, TSideResult &side, TSideRun *measured = nullptr)
{
    // LL over the two observed cells; p <= 0.000001 is LL >= 23.928.
    const QString script =
        QStringLiteral("LC_ALL=C join -t \"$(printf '\\t')\" -a 1 '%1' '%2' | LC_ALL=C awk -F'\\t' -v c=%3 -v d=%4 "
                       "'{a=$2; b=($3==\"\")?0:$3; if ($3!=\"\") f++; e1=c*(a+b)/(c+d); e2=d*(a+b)/(c+d); "
                       "ll=0; if (a>0) ll+=a*log(a/e1); if (b>0) ll+=b*log(b/e2); ll*=2; "
                       "if (ll>=23.928) {n++; printf \"%s\\t%.6f\\n\", $1, ll}} END {print n+0, f+0}'")
            .arg(l.studyText, l.referenceText)
            .arg(l.studyRunning)
            .arg(l.referenceRunning);
    const QString outPath = l.dir.filePath(QStringLiteral("keys.txt"));
    const TRunFigures run = RunMeasuredShell(script, outPath);
    if (measured)
        *measured = SideRunOf(run);
    QFile outFile(outPath);
    const QByteArray output = outFile.open(QIODevice::ReadOnly) ? outFile.readAll() : QByteArray();
    const QList<QByteArray> lines = output.trimmed().split('\n');
    const QList<QByteArray> out = lines.value(lines.size() - 1).split(' ');
    side = {run.seconds, out.value(0).toDouble(), out.value(1).toDouble(), {}};
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        side.scores[QString::fromUtf8(fields.value(0))] = fields.value(1).toDouble();
    }
    return run.ok;
}

// The key words or scores of one side missing or different on the other.
int64_t ScoresDiffering(const TSideResult &ourSide, const TSideResult &peerSide)
{
    int64_t differing = 0;
    for (const auto &[word, score] : peerSide.scores) {
        const auto it = ourSide.scores.find(word);
        if (it == ourSide.scores.end() || std::fabs(it->second - score) > ScoreTolerance * std::max(1.0, score))
            ++differing;
    }
    // A key word of ours the peer lacks is one too many on our side.
    return differing + std::max<int64_t>(0, int64_t(ourSide.scores.size()) - int64_t(peerSide.scores.size()));
}

bool SidesAgree(const TSideResult &ourSide, const TSideResult &peerSide)
{
    return ourSide.key_words == peerSide.key_words && ourSide.found == peerSide.found &&
           ourSide.scores.size() == peerSide.scores.size() && ScoresDiffering(ourSide, peerSide) == 0;
}

void BM_ComputeKWs(benchmark::State &state)
{
    TBenchLists &l = lists();
    PrepareSettings();
    for (auto _ : state) {
        if (!OurKeyWords(l, ours)) {
            state.SkipWithError("the key words were not computed");
            return;
        }
        state.counters["key_words"] = ours.key_words;
        state.counters["found"] = ours.found;
    }
    state.counters["study_types"] = l.studyTypes;
    state.counters["reference_types"] = l.referenceTypes;
}

void BM_join_awk(benchmark::State &state)
{
    TBenchLists &l = lists();
    for (auto _ : state) {
        const double cpuBefore = ChildrenCpuSeconds();
        PeerKeyWords(l, peer);
        // join and awk run side by side: their processor time together may
        // pass the time the pipeline took.
        state.counters["peer_cpu_ms"] = (ChildrenCpuSeconds() - cpuBefore) * 1000.0;
        state.counters["key_words"] = peer.key_words;
        state.counters["found"] = peer.found;
    }
}

// Unicode lists of letters of two, three and four bytes in UTF-8, and an
// 8-bit study list against a Unicode reference list.
void BM_KeyWordsAgreeOnNonAsciiWords(benchmark::State &state)
{
    constexpr int64_t ReferenceTypes = 20000;
    const struct {
        const char *name;
        TListWords words;
    } cases[] = {
        {"Unicode lists", {&NonAsciiWordOf, nullptr}},
        {"a windows-1252 study list against a Unicode reference list", {&Cp1252WordOf, "windows-1252"}},
    };
    PrepareSettings();
    for (auto _ : state) {
        for (const auto &c : cases) {
            TBenchLists l;
            MakeLists(l, ReferenceTypes, c.words);
            TSideResult ourSide, peerSide;
            if (!OurKeyWords(l, ourSide)) {
                state.SkipWithError("the key words were not computed");
                return;
            }
            if (!PeerKeyWords(l, peerSide)) {
                state.SkipWithError("join | awk failed");
                return;
            }
            const int64_t differing = ScoresDiffering(ourSide, peerSide);
            std::fprintf(stderr, "%s: key words %.0f (peer %.0f), found %.0f (peer %.0f), differing %lld\n", c.name,
                         ourSide.key_words, peerSide.key_words, ourSide.found, peerSide.found,
                         static_cast<long long>(differing));
            if (!SidesAgree(ourSide, peerSide))
                ReportDisagreement(state, QStringLiteral("the key words of %1 differ from join | awk's: %2 key words "
                                                         "or scores")
                                              .arg(QLatin1String(c.name))
                                              .arg(differing));
        }
    }
}

// A Unicode list of the words COUNTED, saved as NAME and exported.
QString SaveCountedList(TBenchLists &lists, const QString &name, const TUserCorpusCounts &counted, int32_t &types)
{
    auto doc = std::make_unique<T_WholeWordlistHolder>(nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr);
    TMVWordList &words = doc->Words();
    words.SetUnicode(true);
    words.SetCapacity(int32_t(counted.counts.size()));
    for (const auto &[word, frequency] : counted.counts) {
        TWordlist_entry_rec rec;
        rec.f = int32_t(frequency);
        rec.n_files = 1;
        rec.w = TStoredWord::Wide(QString::fromUtf8(word.data(), qsizetype(word.size())));
        words.Add(CreateEntry<TWordlistEntry>(&words, true, rec));
    }
    return SaveAndExport(lists, *doc, name, int32_t(counted.running), types);
}

// The lists of the study and reference corpora of MEGABYTES, made when first
// asked for; null when a corpus could not be made.
TBenchLists *UserLists(int megabytes)
{
    static std::unique_ptr<TBenchLists> lists;
    static int made = 0;
    if (!lists || made != megabytes) {
        lists = std::make_unique<TBenchLists>();
        made = megabytes;
        TUserCorpusShape study;
        study.bytes = int64_t(megabytes) * 1'000'000;
        TUserCorpusShape reference = study;
        reference.seed = study.seed + 1;
        for (const auto &[shape, isStudy] : {std::pair{study, true}, std::pair{reference, false}}) {
            const TUserCorpusCounts counted = CountUserCorpus(shape);
            if (!counted.ok)
                return nullptr;
            if (isStudy) {
                lists->study = SaveCountedList(*lists, QStringLiteral("study"), counted, lists->studyTypes);
                lists->studyRunning = int32_t(counted.running);
            } else {
                lists->reference = SaveCountedList(*lists, QStringLiteral("reference"), counted, lists->referenceTypes);
                lists->referenceRunning = int32_t(counted.running);
            }
        }
        ExportForJoin(*lists);
    }
    return lists.get();
}

TUserGrowth &UserGrowth()
{
    static TUserGrowth growth("key words", SpeedGoal);
    return growth;
}

// Why the benchmarks on the user corpus are skipped without their corpora.
constexpr const char *CorporaMissing = "the corpora could not be made (is wamerican installed?)";

// Our side at each size, for the peer's check.
std::map<int, TSideResult> UserOurs;

void BM_KeyWordsOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TBenchLists *l = UserLists(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), l != nullptr, CorporaMissing);
    if (!run)
        return;
    PrepareSettings();
    for (auto _ : state) {
        if (!OurKeyWords(*l, UserOurs[megabytes], &run->ours)) {
            state.SkipWithError("the key words were not computed");
            return;
        }
    }
    run->types = l->studyTypes;
    state.counters["study_types"] = l->studyTypes;
    state.counters["reference_types"] = l->referenceTypes;
    state.counters["key_words"] = UserOurs[megabytes].key_words;
    state.counters["peak_MB"] = run->ours.peak_mb;
}

void BM_join_awkOnUserTexts(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    TBenchLists *l = UserLists(megabytes);
    TUserSizeRun *run = UserSizeRunOrSkip(state, UserGrowth(), l != nullptr, CorporaMissing);
    if (!run)
        return;
    TSideResult peerSide;
    for (auto _ : state) {
        if (!PeerKeyWords(*l, peerSide, &run->peer)) {
            state.SkipWithError("join | awk failed");
            return;
        }
    }
    const TSideResult &ourSide = UserOurs[megabytes];
    const int64_t differing = ScoresDiffering(ourSide, peerSide);
    state.counters["key_words"] = peerSide.key_words;
    state.counters["differing"] = double(differing);
    state.counters["peak_MB"] = run->peer.peak_mb;
    if (!SidesAgree(ourSide, peerSide))
        ReportDisagreement(state, QStringLiteral("the key words of %1 MB of user texts differ from join | awk's: "
                                                 "%2 (peer %3) key words, %4 key words or scores differing")
                                      .arg(megabytes)
                                      .arg(ourSide.key_words)
                                      .arg(peerSide.key_words)
                                      .arg(differing));
}

// Both sides must have run for the check and the ratio to mean anything;
// false when they ran and disagree.
bool ReportAgreementAndRatio()
{
    if (ours.seconds <= 0 || peer.seconds <= 0)
        return true;
    const int64_t scoresDiffering = ScoresDiffering(ours, peer);
    const bool agree = SidesAgree(ours, peer);
    std::fprintf(stderr,
                 "agreement: key words %.0f (peer %.0f), found %.0f (peer %.0f), key words or scores differing "
                 "%lld: %s\n",
                 ours.key_words, peer.key_words, ours.found, peer.found,
                 static_cast<long long>(scoresDiffering),
                 agree ? "agree" : "DISAGREE");
    ReportSpeedRatio("key words", ours.seconds, peer.seconds, SpeedGoal);
    return agree;
}

}  // namespace

BENCHMARK(BM_ComputeKWs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_join_awk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_KeyWordsAgreeOnNonAsciiWords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
const bool userTextsRegistered = RegisterUserTextBenchmarks("BM_KeyWordsOnUserTexts", BM_KeyWordsOnUserTexts,
                                                            "BM_join_awkOnUserTexts", BM_join_awkOnUserTexts);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.private_home = true, .set_up = [] { SetCurrentTool(KeywordsTool); }, .report = [] {
        if (!ReportAgreementAndRatio())
            ReportDisagreement(QStringLiteral("the key words differ from join | awk's"));
        UserGrowth().Report();
    }});
}
