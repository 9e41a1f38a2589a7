// The word-list index over a 100 MB plain ASCII text: every word through
// HandleAWord and the save, against tr -cs 'A-Za-z0-9' '\n' | sort | uniq -c
// on the same file in the same run, sort on one thread as the index is made
// on one (the type frequencies must agree; the ratio of the two speeds is
// printed at the end, goal: ours at least 1.5 times the pipeline's); then
// every place of the commonest word through its token chain, against
// grep -o -w -b WORD | wc -l (the counts must agree). The text draws
// Zipf-distributed words from a 50,000-word vocabulary. TEXTWORK_BENCH_MB
// sets another text size.
//
// BM_TypesAgreeOnNonAsciiTexts indexes a windows-1252 text (its words handed
// over as bytes, for the index to decode) and then a UTF-8 text of letters of
// two, three and four bytes (its words handed over decoded, the index turned
// to Unicode) and compares every type's frequency with a recount in Python's
// standard library.
//
// BM_IndexOnUserTexts and BM_tr_sort_uniqOnUserTexts index a corpus shaped
// like a user's texts and count its words with the same pipeline
// (bench/user_corpus.h: files of about 1 MB, an open vocabulary drawn by
// Zipf's law, one rank in 40 a word outside ASCII) at two sizes, 10 MB and
// 100 MB, or TEXTWORK_BENCH_MB and ten times it (TEXTWORK_BENCH_MB=100 for
// the sizes that count, 100 MB and 1 GB). Each text is read and split into
// words by the bench inside the time, as the reader would, its words handed
// over decoded to an index turned to Unicode; the type frequencies must equal
// the pipeline's, and the run ends with the ratio at both sizes, the growth
// (goal at most 11), the peak memory of both sides and the types at each
// size.
//
// BM_IndexOnRealTexts and BM_tr_sort_uniqOnRealTexts do the same over the
// real texts of bench/real_text_corpus.h (the installed packages'
// documentation and licences joined into 1 MB texts), timed only: the
// pipeline's words are not the list's there. These texts are indexed as the
// program indexes them, through the word list's reading of each text and its
// word finder, which hands each word to the index.
//
// A disagreement anywhere ends the run with a non-zero exit.

#include "bench/bench_support.h"
#include "bench/user_corpus.h"
#include "bench/user_index.h"
#include "core/chosenfilesbaseU_new.h"
#include "corpus/index_handler.h"
#include "corpus/make_wordlist.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"
#include "outside/mykpsmall.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Seconds of the index and of the pipeline in this run, for the ratio.
double oursSeconds = 0;
double peerSeconds = 0;
constexpr double SpeedGoal = 1.5;

struct TBenchText {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    QString commonest;
};

TBenchText &text()
{
    static TBenchText t = [] {
        TBenchText made;
        QRandomGenerator random(20261215);
        std::vector<std::string> vocabulary(50000);
        for (std::string &word : vocabulary) {
            word.assign(size_t(1 + random.bounded(11)), 'a');
            for (char &c : word)
                c = char('a' + random.bounded(26));
        }
        const TZipfRanks ranks(vocabulary.size());
        const char *separators[] = {" ", " ", ", ", ". ", "\n", " - ", "\t", "\r\n"};
        const qsizetype wanted = BenchBytes(100);
        made.bytes.reserve(wanted + 64);
        while (made.bytes.size() < wanted) {
            const size_t rank = ranks.Pick(random);
            made.bytes += vocabulary[rank];
            made.bytes += separators[random.bounded(int(std::size(separators)))];
        }
        made.commonest = QString::fromStdString(vocabulary[0]);
        made.path = made.dir.filePath(QStringLiteral("words.txt"));
        QFile file(made.path);
        if (file.open(QIODevice::WriteOnly))
            file.write(made.bytes);
        return made;
    }();
    return t;
}

QString indexName()
{
    return text().dir.filePath(QStringLiteral("bench.tokens"));
}

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::map<std::string, int64_t> &indexCounts()
{
    static std::map<std::string, int64_t> counts;
    return counts;
}

void BM_Index_HandleAWord_and_Save(benchmark::State &state)
{
    const TBenchText &t = text();
    int32_t tokens = 0;
    uint32_t types = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TIndexHandler h(nullptr, nullptr, indexName(), imMakeNew, wordlist_settings_rec{});
        QFile::remove(indexName());
        if (!h.LoadedTheFiles()) {
            state.SkipWithError("the index could not be made");
            return;
        }
        h.SetRunningWordsAtFileStart(0);
        const char *p = t.bytes.constData();
        const qsizetype size = t.bytes.size();
        int32_t running = 0, ttr = 0;
        QString word;
        for (qsizetype i = 0; i < size;) {
            if (!IsWordChar(p[i])) {
                ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < size && IsWordChar(p[i]))
                ++i;
            const uint8_t feature = i < size && p[i] == '.' ? uint8_t(tfSentenceEnd) : uint8_t(0);
            // The word is widened into the same buffer each time, as the
            // reader hands the words over from its own buffer.
            word.resize(i - start);
            QChar *units = word.data();
            for (qsizetype k = start; k < i; ++k)
                units[k - start] = QLatin1Char(p[k]);
            ++running;
            h.HandleAWord(ttr, QStringView(word), QStringView(), int32_t(word.size()), 0, 1, start, running, running,
                          feature);
        }
        h.MakeLastEntryEOT();
        if (!h.Save(nullptr, nullptr)) {
            state.SkipWithError("the index could not be saved");
            return;
        }
        oursSeconds = double(clock.nsecsElapsed()) / 1e9;
        tokens = running;
        types = h.overall_index_types;
    }
    state.counters["tokens"] = double(tokens);
    state.counters["types"] = double(types);
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());

    TIndexHandler reader(nullptr, nullptr, indexName(), imReadOnly, wordlist_settings_rec{});
    indexCounts().clear();
    if (reader.LoadedTheFiles())
        for (uint32_t n = 0; n < reader.overall_index_types; ++n)
            if (const TIndexTypeRec *rec = reader.PointerFromWordType(n))
                indexCounts()[rec->w.toStdString()] = rec->freq;
}

// The lines "count word" of uniq -c or of a recount, by word.
template <typename Word>
std::map<Word, int64_t> CountsByWord(const QByteArray &out, Word (*word)(const QByteArray &))
{
    std::map<Word, int64_t> counts;
    for (const auto &[text, count] : CountLines(out))
        counts[word(text)] = count;
    return counts;
}

std::string StdWord(const QByteArray &bytes) { return bytes.toStdString(); }
QString Utf8Word(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

void BM_tr_sort_uniq(benchmark::State &state)
{
    const TBenchText &t = text();
    std::map<std::string, int64_t> counts;
    for (auto _ : state) {
        const TPeerRun run = RunShellPeer(QStringLiteral("LC_ALL=C tr -cs 'A-Za-z0-9' '\\n' < '%1' "
                                                         "| LC_ALL=C sort --parallel=1 | uniq -c")
                                              .arg(t.path));
        peerSeconds = run.seconds;
        if (!run.ok) {
            state.SkipWithError("tr | sort | uniq failed");
            return;
        }
        counts = CountsByWord(run.out, &StdWord);
    }
    state.counters["types"] = double(counts.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * t.bytes.size());
    if (!indexCounts().empty() && counts != indexCounts())
        ReportDisagreement(state, QStringLiteral("the index's type frequencies differ from sort | uniq -c"));
}

// Each text's words counted by splitting at white space, as the bench
// hands them over.
const char *const NonAsciiRecount = R"PY(
import collections, sys
counts = collections.Counter()
for name, codec in zip(sys.argv[1::2], sys.argv[2::2]):
    with open(name, encoding=codec, newline="") as f:
        counts.update(f.read().split())
for w, n in counts.items():
    print("%d %s" % (n, w))
)PY";

// Words drawn from VOCABULARY, Zipf-distributed, separated by spaces and
// line breaks.
QString NonAsciiText(const std::vector<QString> &vocabulary, int words, QRandomGenerator &random)
{
    const TZipfRanks ranks(vocabulary.size());
    QString text;
    for (int i = 0; i < words; ++i) {
        text += vocabulary[ranks.Pick(random)];
        text += i % 12 == 11 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return text;
}

// The words of BYTES between spaces and line breaks, with their offsets.
std::vector<std::pair<qsizetype, QByteArray>> SpacedWords(const QByteArray &bytes)
{
    std::vector<std::pair<qsizetype, QByteArray>> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i)
        if (i == bytes.size() || bytes[i] == ' ' || bytes[i] == '\n') {
            if (i > start)
                words.emplace_back(start, bytes.mid(start, i - start));
            start = i + 1;
        }
    return words;
}

void BM_TypesAgreeOnNonAsciiTexts(benchmark::State &state)
{
    QTemporaryDir dir;
    QRandomGenerator random(20261217);
    const std::vector<QString> vocabulary = NonAsciiVocabulary(5000, random);
    std::vector<QString> page;  // the words windows-1252 holds
    for (const QString &word : vocabulary) {
        QStringEncoder encoder("windows-1252");
        const QByteArray bytes = encoder.encode(word);
        if (!encoder.hasError() && QStringDecoder("windows-1252").decode(bytes) == word)
            page.push_back(word);
    }
    const QByteArray utf8 = NonAsciiText(vocabulary, 200000, random).toUtf8();
    const QByteArray eightBit = QStringEncoder("windows-1252").encode(NonAsciiText(page, 100000, random));
    const QString utf8Path = dir.filePath(QStringLiteral("utf8.txt"));
    const QString eightBitPath = dir.filePath(QStringLiteral("cp1252.txt"));
    for (const auto &[path, bytes] : {std::pair{utf8Path, utf8}, std::pair{eightBitPath, eightBit}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("the texts could not be written");
            return;
        }
    }
    const QString index = dir.filePath(QStringLiteral("non-ascii.tokens"));
    std::map<QString, int64_t> made;
    for (auto _ : state) {
        {
            TIndexHandler h(nullptr, nullptr, index, imMakeNew, wordlist_settings_rec{});
            if (!h.LoadedTheFiles()) {
                state.SkipWithError("the index could not be made");
                return;
            }
            h.SetRunningWordsAtFileStart(0);
            int32_t running = 0, ttr = 0;
            // The 8-bit text comes first, its words as bytes for the index's
            // code page; the UTF-8 text turns the index to Unicode and hands
            // its words over decoded, as the reader does.
            for (const auto &[at, word] : SpacedWords(eightBit)) {
                ++running;
                h.HandleAWord(ttr, QByteArrayView(word), QByteArrayView(), int32_t(word.size()), 0, 1, at, running,
                              running, 0);
            }
            h.ConvertToUnicode();
            for (const auto &[at, word] : SpacedWords(utf8)) {
                const QString wide = QString::fromUtf8(word);
                ++running;
                h.HandleAWord(ttr, QStringView(wide), QStringView(), int32_t(wide.size()), 0, 2, at, running, running,
                              0);
            }
            h.MakeLastEntryEOT();
            if (!h.Save(nullptr, nullptr)) {
                state.SkipWithError("the index could not be saved");
                return;
            }
        }
        TIndexHandler reader(nullptr, nullptr, index, imReadOnly, wordlist_settings_rec{});
        made.clear();
        if (reader.LoadedTheFiles())
            for (uint32_t n = 0; n < reader.overall_index_types; ++n)
                if (const TIndexTypeRec *rec = reader.PointerFromWordType(n))
                    made[rec->w] = rec->freq;
    }
    const TPeerRun recount =
        RunPythonRecount(NonAsciiRecount, {utf8Path, QStringLiteral("utf-8"), eightBitPath, QStringLiteral("cp1252")});
    if (RecountRan(state, recount))
        CheckCountsAgainstRecount(state, made, CountsByWord(recount.out, &Utf8Word), "types",
                                  QStringLiteral("the index's types of a windows-1252 and a UTF-8 text"));
}

int64_t &indexPlaces()
{
    static int64_t places = -1;
    return places;
}

void BM_Index_PlacesOfCommonestWord(benchmark::State &state)
{
    TIndexHandler h(nullptr, nullptr, indexName(), imReadOnly, wordlist_settings_rec{});
    if (!h.LoadedTheFiles()) {
        state.SkipWithError("no index to read (run the indexing benchmark first)");
        return;
    }
    for (auto _ : state)
        indexPlaces() = h.ListOfAllContextsToAWord(text().commonest)->Count();
    state.counters["places"] = double(indexPlaces());
}

void BM_grep_o_w_b(benchmark::State &state)
{
    const TBenchText &t = text();
    int64_t places = 0;
    for (auto _ : state) {
        const TPeerRun run =
            RunShellPeer(QStringLiteral("LC_ALL=C grep -o -w -b '%1' '%2' | wc -l").arg(t.commonest, t.path));
        bool read = false;
        places = run.out.trimmed().toLongLong(&read);
        if (!run.ok || !read) {
            state.SkipWithError("grep | wc failed");
            return;
        }
    }
    state.counters["places"] = double(places);
    if (indexPlaces() >= 0 && indexPlaces() != places)
        ReportDisagreement(state, QStringLiteral("the index's places differ from grep -o -w -b"));
}

TUserGrowth &UserGrowth(TCorpusKind kind = TCorpusKind::Zipf)
{
    static TUserGrowth growth("index", SpeedGoal);
    static TUserGrowth real("index on real texts", SpeedGoal);
    return kind == TCorpusKind::Zipf ? growth : real;
}

// The index's type frequencies of the corpus last indexed, word (UTF-8) to
// frequency.
std::map<QByteArray, int64_t> &UserIndexCounts()
{
    static std::map<QByteArray, int64_t> counts;
    return counts;
}

// Every word of the texts through HandleAWord, each text read whole and
// its words decoded from UTF-8, then the save; the types made, -1 on failure.
int64_t IndexTexts(const QStringList &files, const QString &index)
{
    TIndexHandler h(nullptr, nullptr, index, imMakeNew, wordlist_settings_rec{});
    if (!h.LoadedTheFiles())
        return -1;
    h.ConvertToUnicode();
    int32_t running = 0;
    if (!IndexUserTexts(h, files, 1, running))
        return -1;
    h.MakeLastEntryEOT();
    if (!h.Save(nullptr, nullptr))
        return -1;
    return h.overall_index_types;
}

// The index of FILES made as the program makes it: the word list reads each
// text and its word finder hands each word to the index. The types of the
// index, -1 when it failed.
int64_t IndexThroughTheWordList(const QStringList &files, const QString &index)
{
    SetCurrentTool(WordlistTool);
    T_WholeWordlistHolder doc(nullptr, nullptr, nullptr, ListTypeOf(TListKind::Index), false, false, nullptr,
                              nullptr);
    if (!doc.StartAnIndexHandler(index, imMakeNew) || !doc.IndexHandler()->LoadedTheFiles())
        return -1;
    TMVFileDetails chosen(false, nullptr, 0);
    for (const QString &f : files)
        chosen.ToolAddAFile(f);
    int32_t converted = -1;
    if (!doc.MakeWordlist(chosen, bmOneList, ListTypeOf(TListKind::Index), converted) ||
        !doc.IndexHandler()->ProcessAfterWordHandling(int32_t(chosen.FileCount()), doc.WordlistSettings, {}))
        return -1;
    return doc.IndexHandler()->overall_index_types;
}

template <TCorpusKind Kind>
void BM_IndexOn(benchmark::State &state)
{
    const TUserCorpusHolder &corpus = UserCorpusOfSize(int(state.range(0)), {}, Kind);
    TUserSizeRun *sized = UserSizeRunOrSkip(state, UserGrowth(Kind), corpus.made.ok);
    if (!sized)
        return;
    TUserSizeRun &run = *sized;
    const QStringList files = UserCorpusFiles(corpus);
    const QString index = corpus.dir.filePath(QStringLiteral("user.tokens"));
    for (auto _ : state) {
        int64_t types = -1;
        run.ours = TimedAtPeak([&] {
            types = Kind == TCorpusKind::Zipf ? IndexTexts(files, index) : IndexThroughTheWordList(files, index);
        });
        if (types < 0) {
            state.SkipWithError("the index could not be made");
            return;
        }
    }
    TIndexHandler reader(nullptr, nullptr, index, imReadOnly, wordlist_settings_rec{});
    std::map<QByteArray, int64_t> &counts = UserIndexCounts();
    counts.clear();
    if (reader.LoadedTheFiles())
        for (uint32_t n = 0; n < reader.overall_index_types; ++n)
            if (const TIndexTypeRec *rec = reader.PointerFromWordType(n))
                counts[rec->w.toUtf8()] = rec->freq;
    run.types = int64_t(counts.size());
    state.counters["files"] = corpus.made.files;
    state.counters["MB"] = corpus.Megabytes();
    state.counters["types"] = double(run.types);
    state.counters["peak_MB"] = run.ours.peak_mb;
}

template <TCorpusKind Kind>
void BM_tr_sort_uniqOn(benchmark::State &state)
{
    RunWordCountPeerOnUserTexts(state, UserGrowth(Kind), UserIndexCounts(), "index", Kind);
}

}  // namespace

BENCHMARK(BM_Index_HandleAWord_and_Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_tr_sort_uniq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Index_PlacesOfCommonestWord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_grep_o_w_b)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TypesAgreeOnNonAsciiTexts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
const bool userTextsRegistered =
    RegisterUserTextBenchmarks("BM_IndexOnUserTexts", BM_IndexOn<TCorpusKind::Zipf>, "BM_tr_sort_uniqOnUserTexts",
                               BM_tr_sort_uniqOn<TCorpusKind::Zipf>) &&
    RegisterUserTextBenchmarks("BM_IndexOnRealTexts", BM_IndexOn<TCorpusKind::RealText>,
                               "BM_tr_sort_uniqOnRealTexts", BM_tr_sort_uniqOn<TCorpusKind::RealText>);

int main(int argc, char **argv)
{
    return RunBenchMain(argc, argv, {.set_up = [] { AYieldProcessProc = &QtYieldProcess; }, .report = [] {
        if (oursSeconds > 0 && peerSeconds > 0)
            ReportSpeedRatio("index", oursSeconds, peerSeconds, SpeedGoal);
        UserGrowth().Report();
        UserGrowth(TCorpusKind::RealText).Report();
    }});
}
