#pragma once
// A corpus shaped like a user's texts, for the engine benches: files of about
// 1 MB each of English-looking prose whose words are drawn by Zipf's law from
// an open vocabulary, so that the text keeps bringing new words as it grows.
//
// The vocabulary: the words of the installed dictionary
// (/usr/share/dict/american-english, the wamerican package) that hold only
// letters, shuffled, with a word of NonAsciiVocabulary at every 40th rank;
// past the dictionary's end, rank r is the join of two dictionary words (a
// type no earlier rank makes), up to TUserCorpusShape::ranks. A rank is drawn
// with density 1/(r + 1), the law of running text. The benches' search word
// can be planted at a rank of its own; nothing else ever spells it, so its
// hits are exactly the times it was drawn, each touching only a space, a
// full stop or a line end.
//
// Lines of 60 to 80 bytes, sentences of 4 to 24 words beginning with a
// capital, a blank line between paragraphs of 4 to 12 lines; UTF-8 without a
// byte-order mark.
//
// Sizes: UserCorpusSmallMegabytes(fallback) is the small size (the positive
// number of MB TEXTWORK_BENCH_MB gives, else the fallback: 100 for the
// concordance, 10 for the other engines so that a routine run stays short);
// the large size is ten times it. TEXTWORK_BENCH_MB=100 gives every engine
// the sizes that count, 100 MB and 1 GB.
//
// TUserGrowth gathers what an engine and its shell peer gave at both sizes
// and prints the ratio at each size with its goal, the growth from the small
// size to the large (goal at most 11), the peak memory of both sides, and
// whether the types kept growing.

#include "bench/XLSBenchSupport.h"
#include "bench/bench_support.h"
#include "bench/real_text_corpus.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/resource.h>

// The small corpus size in MB: TEXTWORK_BENCH_MB, else FALLBACK.
inline int UserCorpusSmallMegabytes(int fallback) { return int(BenchNumber("TEXTWORK_BENCH_MB", fallback)); }

// The concordance's small size: 100 MB, or TEXTWORK_BENCH_MB.
inline int TUserCorpusMegabytes() { return UserCorpusSmallMegabytes(100); }

// The other engines' small size: 10 MB, or TEXTWORK_BENCH_MB.
inline int EngineCorpusMegabytes() { return UserCorpusSmallMegabytes(10); }

// How much the large corpus holds against the small one.
constexpr int UserCorpusGrowth = 10;

struct TUserCorpusShape {
    int64_t bytes = 100'000'000;        // the whole corpus, about
    int64_t file_bytes = 1'000'000;     // each text, about
    size_t ranks = 3'000'000;           // the open vocabulary's size
    QString planted;                    // a word only rank planted_rank spells (none when empty)
    size_t planted_rank = 30;
    uint32_t seed = 20261217;
};

struct TUserCorpusMade {
    int files = 0;
    int64_t bytes = 0;
    int64_t planted_hits = 0;  // the times the planted word was drawn
    bool ok = false;           // the dictionary was there and every text was written
};

// Which corpus a bench runs on: the Zipf corpus made here, or the real
// texts of real_text_corpus.h.
enum class TCorpusKind { Zipf, RealText };

inline const char *CorpusKindName(TCorpusKind kind) { return kind == TCorpusKind::Zipf ? "user" : "real"; }

class TUserVocabulary {
public:
    TUserVocabulary(const TUserCorpusShape &shape, QRandomGenerator &random) : ranks_(shape.ranks)
    {
        QFile dict(QStringLiteral("/usr/share/dict/american-english"));
        if (!dict.open(QIODevice::ReadOnly))
            return;
        const QString planted = shape.planted.toLower();
        std::vector<QByteArray> words;
        while (!dict.atEnd()) {
            const QString word = QString::fromUtf8(dict.readLine()).trimmed();
            bool letters = !word.isEmpty();
            for (const QChar c : word)
                letters = letters && c.isLetter();
            // The planted word is spelt by its own rank only.
            if (letters && word.toLower() != planted)
                words.push_back(word.toUtf8());
        }
        for (size_t i = words.size(); i > 1; --i)
            std::swap(words[i - 1], words[size_t(random.bounded(quint32(i)))]);
        std::vector<QString> foreign = NonAsciiVocabulary(words.size() / 40 + 1, random);
        for (size_t i = 0, f = 0; i < words.size(); ++i) {
            if (i % 40 == 39 && f < foreign.size())
                words_.push_back(foreign[f++].toUtf8());
            words_.push_back(words[i]);
        }
        if (!planted.isEmpty())
            words_.insert(words_.begin() + qsizetype(std::min(shape.planted_rank, words_.size())), planted.toUtf8());
        planted_ = !planted.isEmpty() ? std::min(shape.planted_rank, words_.size()) : SIZE_MAX;
        logRanks_ = std::log(double(ranks_) + 1.0);
        // One block of every word, read by offsets: the words drawn are
        // copied from it without a look at a heap block each.
        for (const QByteArray &w : words_) {
            starts_.push_back(uint32_t(pool_.size()));
            pool_.append(w.constData(), size_t(w.size()));
        }
        starts_.push_back(uint32_t(pool_.size()));
    }

    bool Ready() const { return words_.size() > 1000; }
    size_t PlantedRank() const { return planted_; }

    // A rank by the density 1/(r + 1) over [0, ranks).
    size_t Pick(QRandomGenerator &random) const
    {
        const double x = std::exp(random.generateDouble() * logRanks_);
        return std::min(size_t(x) - 1, ranks_ - 1);
    }

    // Appends the word of rank r.
    void Append(size_t r, std::string &out) const
    {
        const size_t n = words_.size();
        if (r < n) {
            appendWord(r, out);
            return;
        }
        // Past the dictionary: two of its words joined, never the planted one.
        size_t first = r % n;
        size_t second = (r / n) % n;
        if (first == planted_)
            first = (first + 1) % n;
        if (second == planted_)
            second = (second + 1) % n;
        appendWord(first, out);
        const size_t at = out.size();
        appendWord(second, out);
        // Lower-cased start of the second part, so that the join reads as one word.
        if (out[at] >= 'A' && out[at] <= 'Z')
            out[at] = char(out[at] - 'A' + 'a');
    }

private:
    void appendWord(size_t r, std::string &out) const { out.append(pool_, starts_[r], starts_[r + 1] - starts_[r]); }

    std::vector<QByteArray> words_;
    std::string pool_;
    std::vector<uint32_t> starts_;
    size_t ranks_;
    size_t planted_ = SIZE_MAX;
    double logRanks_ = 0;
};

// Makes the corpus's texts one at a time and hands each to TAKE, which
// returns false to stop; ok when the dictionary was there and TAKE took
// every text.
template <typename Take>
TUserCorpusMade MakeUserTexts(const TUserCorpusShape &shape, Take &&take)
{
    TUserCorpusMade made;
    QRandomGenerator random(shape.seed);
    const TUserVocabulary vocabulary(shape, random);
    if (!vocabulary.Ready())
        return made;
    std::string text;
    text.reserve(size_t(shape.file_bytes) + 4096);
    int sentenceLeft = 0;
    int linesLeftInParagraph = 4 + int(random.bounded(9));
    while (made.bytes < shape.bytes) {
        text.clear();
        size_t lineStart = 0;
        int lineWidth = 60 + int(random.bounded(21));
        while (int64_t(text.size()) < shape.file_bytes) {
            const bool sentenceStart = sentenceLeft == 0;
            if (sentenceStart)
                sentenceLeft = 4 + int(random.bounded(21));
            const size_t rank = vocabulary.Pick(random);
            made.planted_hits += rank == vocabulary.PlantedRank() ? 1 : 0;
            const size_t wordAt = text.size();
            vocabulary.Append(rank, text);
            if (sentenceStart && text[wordAt] >= 'a' && text[wordAt] <= 'z')
                text[wordAt] = char(text[wordAt] - 'a' + 'A');
            if (--sentenceLeft == 0)
                text.push_back('.');
            if (text.size() - lineStart >= size_t(lineWidth)) {
                text.push_back('\n');
                if (--linesLeftInParagraph == 0) {
                    text.push_back('\n');
                    linesLeftInParagraph = 4 + int(random.bounded(9));
                }
                lineStart = text.size();
                lineWidth = 60 + int(random.bounded(21));
            } else {
                text.push_back(' ');
            }
        }
        text.push_back('\n');
        if (!take(made.files, text))
            return made;
        ++made.files;
        made.bytes += int64_t(text.size());
    }
    made.ok = true;
    return made;
}

// Writes the corpus into FOLDER (made when missing) as text_00000.txt on.
inline TUserCorpusMade MakeUserCorpus(const QString &folder, const TUserCorpusShape &shape)
{
    if (!QDir().mkpath(folder))
        return {};
    return MakeUserTexts(shape, [&folder](int number, const std::string &text) {
        QFile out(folder + QStringLiteral("/text_%1.txt").arg(number, 5, 10, QLatin1Char('0')));
        return out.open(QIODevice::WriteOnly) && out.write(text.data(), qint64(text.size())) == qint64(text.size());
    });
}

// Whether the byte C belongs to a word: ASCII letters and digits, and every
// byte from 0x80 on, which in this corpus's UTF-8 are all parts of letters.
inline bool IsUserCorpusWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || uint8_t(c) >= 0x80;
}

// Each word of TEXT, as a start and a length.
inline void UserCorpusWordSpans(const char *p, qsizetype size, std::vector<std::pair<qsizetype, qsizetype>> &spans)
{
    spans.clear();
    for (qsizetype i = 0; i < size;) {
        if (!IsUserCorpusWordByte(p[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < size && IsUserCorpusWordByte(p[i]))
            ++i;
        spans.emplace_back(start, i - start);
    }
}

// The words of the corpus of SHAPE counted as it is made, none written: the
// word (UTF-8, case kept) to its frequency, and the running words.
struct TUserCorpusCounts {
    std::unordered_map<std::string, int64_t> counts;
    int64_t running = 0;
    bool ok = false;
};

inline TUserCorpusCounts CountUserCorpus(const TUserCorpusShape &shape)
{
    TUserCorpusCounts counted;
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    counted.ok = MakeUserTexts(shape, [&](int, const std::string &text) {
                     UserCorpusWordSpans(text.data(), qsizetype(text.size()), spans);
                     for (const auto &[start, length] : spans)
                         ++counted.counts[text.substr(size_t(start), size_t(length))];
                     counted.running += int64_t(spans.size());
                     return true;
                 }).ok;
    return counted;
}

// A corpus made in a temporary folder, removed when the holder goes.
struct TUserCorpusHolder {
    QTemporaryDir dir;
    QString folder;
    TUserCorpusMade made;

    explicit TUserCorpusHolder(const TUserCorpusShape &shape, TCorpusKind kind = TCorpusKind::Zipf)
    {
        folder = dir.filePath(QStringLiteral("texts"));
        if (kind == TCorpusKind::Zipf) {
            made = MakeUserCorpus(folder, shape);
            return;
        }
        const TRealTextsMade real = MakeRealTextCorpus(folder, shape.bytes, shape.file_bytes);
        made.files = real.files;
        made.bytes = real.bytes;
        made.ok = real.ok;
    }
    double Megabytes() const { return double(made.bytes) / 1e6; }
};

// The peak resident memory of this process in bytes since the last
// ResetPeakMemory, 0 when it cannot be read.
inline int64_t PeakMemoryBytes() { return int64_t(OwnPeakKiB() * 1024); }

// Starts the peak memory afresh from what the process holds now.
inline void ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The corpus of MEGABYTES (with PLANTED planted at its rank when given, in
// the Zipf corpus), of KIND, made when first asked for; asking for another
// size, word or kind removes the one before, so that one corpus at a time
// takes the disk.
inline TUserCorpusHolder &UserCorpusOfSize(int megabytes, const QString &planted = {},
                                           TCorpusKind kind = TCorpusKind::Zipf)
{
    static std::unique_ptr<TUserCorpusHolder> corpus;
    static int madeMegabytes = 0;
    static QString madePlanted;
    static TCorpusKind madeKind = TCorpusKind::Zipf;
    if (!corpus || madeMegabytes != megabytes || madePlanted != planted || madeKind != kind) {
        corpus.reset();
        TUserCorpusShape shape;
        shape.bytes = int64_t(megabytes) * 1'000'000;
        shape.planted = planted;
        corpus = std::make_unique<TUserCorpusHolder>(shape, kind);
        madeMegabytes = megabytes;
        madePlanted = planted;
        madeKind = kind;
    }
    return *corpus;
}

// The real-text corpus of MEGABYTES.
inline TUserCorpusHolder &RealCorpusOfSize(int megabytes)
{
    return UserCorpusOfSize(megabytes, {}, TCorpusKind::RealText);
}

// The texts of the corpus, in name order.
inline QStringList UserCorpusFiles(const TUserCorpusHolder &corpus)
{
    QStringList files;
    for (const QString &name : QDir(corpus.folder).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        files << corpus.folder + u'/' + name;
    return files;
}

// One side's run at one size: its time from start to end, the processor
// time it took (user and system; for a pipeline, of all its processes), and
// the peak resident size (of the process; for a pipeline, of its largest
// process).
struct TSideRun {
    double seconds = 0;
    double cpu_seconds = 0;
    double peak_mb = 0;
};

// Runs WORK once in this process, its peak memory started afresh.
template <typename Work>
TSideRun TimedAtPeak(Work &&work)
{
    ResetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    const double cpuFrom = ProcessCpuSeconds();
    work();
    TSideRun run;
    run.cpu_seconds = ProcessCpuSeconds() - cpuFrom;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.peak_mb = double(PeakMemoryBytes()) / 1e6;
    return run;
}

// A side's figures from a measured command.
inline TSideRun SideRunOf(const TRunFigures &figures) { return {figures.seconds, figures.cpuSeconds, figures.peakMB}; }

// The sum of two runs, the larger peak.
inline TSideRun operator+(const TSideRun &a, const TSideRun &b)
{
    return {a.seconds + b.seconds, a.cpu_seconds + b.cpu_seconds, std::max(a.peak_mb, b.peak_mb)};
}

// A shell pipeline run in a process of its own, its standard output into
// OUTPATH: its seconds and the peak resident size of its largest process.
inline TRunFigures RunMeasuredShell(const QString &command, const QString &outPath)
{
    return RunMeasured({QByteArray("bash"), QByteArray("-c"), command.toLocal8Bit()}, QFile::encodeName(outPath));
}

// The words of the corpus in FOLDER counted by the shell, case kept, "count
// word" a line in byte order: the peer of the word list and of the index.
// It keeps every byte from 0x80 on inside words, which in this corpus's
// UTF-8 are all parts of letters, so it counts the words outside ASCII as a
// reader of UTF-8 does.
inline QString UserCorpusWordCountPipeline(const QString &folder)
{
    return QStringLiteral("cat '%1'/*.txt | LC_ALL=C tr -cs 'A-Za-z0-9\\200-\\377' '\\n' | grep . "
                          "| LC_ALL=C sort --parallel=1 | uniq -c")
        .arg(folder);
}

// The counts of a "count word" listing in the file PATH, by word.
inline std::map<QByteArray, int64_t> CountsInFile(const QString &path)
{
    std::map<QByteArray, int64_t> counts;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        for (const auto &[word, count] : CountLines(file.readAll()))
            counts[word] = count;
    return counts;
}

// The word planted for the engines that work on a concordance's lines
// (the collocates, the clusters): the concordance bench's word, at its rank.
inline const QString &UserCorpusNode()
{
    static const QString node = QStringLiteral("warranty");
    return node;
}

// The hits of a word in the corpus with the words either side of each, as
// the concordance's lines give them to the collocates and the clusters.
struct TUserHitWindows {
    int reach = 5;                   // words either side of the hit
    std::vector<QByteArray> words;   // each word once, in UTF-8; the hit's first
    std::vector<int32_t> windows;    // 2 * reach + 1 numbers into words a hit
    size_t Count() const { return windows.size() / size_t(2 * reach + 1); }
    const int32_t *Window(size_t hit) const { return windows.data() + hit * size_t(2 * reach + 1); }
};

// The hits of WORD (ASCII, matched in any case) in the corpus's texts that
// have REACH words either side within their text, its words as
// IsUserCorpusWordByte makes them, as UserCorpusWordCountPipeline counts
// them.
inline TUserHitWindows UserHitWindows(const TUserCorpusHolder &corpus, const QByteArray &word, int reach)
{
    TUserHitWindows found;
    found.reach = reach;
    found.words.push_back(word);
    std::unordered_map<std::string, int32_t> numbers;
    numbers.emplace(word.toStdString(), 0);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const QString &path : UserCorpusFiles(corpus)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const char *p = bytes.constData();
        UserCorpusWordSpans(p, bytes.size(), spans);
        for (size_t k = size_t(reach); k + size_t(reach) < spans.size(); ++k) {
            if (spans[k].second != word.size() ||
                QByteArrayView(p + spans[k].first, spans[k].second).compare(word, Qt::CaseInsensitive) != 0)
                continue;
            for (size_t j = k - size_t(reach); j <= k + size_t(reach); ++j) {
                const std::string text(p + spans[j].first, size_t(spans[j].second));
                const auto [at, added] = numbers.emplace(text, int32_t(found.words.size()));
                if (added)
                    found.words.push_back(QByteArray::fromStdString(text));
                found.windows.push_back(at->second);
            }
        }
    }
    return found;
}

// What an engine and its shell peer gave at one size of the user corpus.
struct TUserSizeRun {
    TSideRun ours;
    TSideRun peer;
    int64_t types = 0;  // the types ours counted; 0 when the engine counts none
};

// The text keeps bringing new words: at the large size more types than at
// the small, and past this many.
constexpr int64_t UserCorpusLeastTypes = 30000;
constexpr double UserCorpusGrowthGoal = 11;

// Both sizes of one engine's runs on the user corpus, and their summary.
class TUserGrowth {
public:
    TUserGrowth(std::string what, double speedGoal) : what_(std::move(what)), goal_(speedGoal) {}

    TUserSizeRun &At(int megabytes) { return sizes_[megabytes]; }

    // Prints at each size both sides' times and peaks, the ratio by
    // processor time with its goal (the figure that counts on a shared
    // machine, whose load stretches the time from start to end of both) and
    // the ratio by that time; then the growth of ours from the smallest size
    // to the largest by processor time, and the types at each size. A corpus
    // whose types stopped growing is a disagreement.
    void Report() const
    {
        const TUserSizeRun *small = nullptr;
        const TUserSizeRun *large = nullptr;
        int smallMB = 0, largeMB = 0;
        for (const auto &[megabytes, run] : sizes_) {
            if (run.ours.cpu_seconds <= 0)
                continue;
            const std::string at = what_ + " over " + std::to_string(megabytes) + " MB of 1 MB texts";
            std::fprintf(stderr,
                         "%s: ours %.2f s (CPU %.2f s), peak %.0f MB; peer %.2f s (CPU %.2f s), peak %.0f MB; %lld "
                         "types\n",
                         at.c_str(), run.ours.seconds, run.ours.cpu_seconds, run.ours.peak_mb, run.peer.seconds,
                         run.peer.cpu_seconds, run.peer.peak_mb, static_cast<long long>(run.types));
            ReportSpeedRatio((at + " (CPU)").c_str(), run.ours.cpu_seconds, run.peer.cpu_seconds, goal_);
            ReportSpeedRatio((at + " (start to end)").c_str(), run.ours.seconds, run.peer.seconds, 0);
            if (!small) {
                small = &run;
                smallMB = megabytes;
            }
            large = &run;
            largeMB = megabytes;
        }
        if (!small || small == large)
            return;
        std::fprintf(stderr, "%s growth from %d MB to %d MB (CPU): %.2f (goal <= %g); the peer's %.2f\n",
                     what_.c_str(), smallMB, largeMB, large->ours.cpu_seconds / small->ours.cpu_seconds,
                     UserCorpusGrowthGoal,
                     small->peer.cpu_seconds > 0 ? large->peer.cpu_seconds / small->peer.cpu_seconds : 0.0);
        if (small->types > 0 && (large->types <= small->types || large->types <= UserCorpusLeastTypes))
            ReportDisagreement(QStringLiteral("%1: the types stopped growing: %2 at %3 MB, %4 at %5 MB")
                                   .arg(QString::fromStdString(what_))
                                   .arg(small->types)
                                   .arg(smallMB)
                                   .arg(large->types)
                                   .arg(largeMB));
    }

private:
    std::string what_;
    double goal_;
    std::map<int, TUserSizeRun> sizes_;
};

// Why a benchmark on the user corpus is skipped when the corpus is missing.
inline constexpr const char *UserCorpusMissing = "the corpus could not be made (is wamerican installed?)";
// Why a benchmark over the hit lines of the corpus is skipped when there are
// none.
inline constexpr const char *UserLinesMissing = "no lines: the corpus could not be made (is wamerican installed?)";

// The run in GROWTH at this benchmark's size (its argument, in MB), or null
// with the benchmark skipped for WHY when READY is false (the corpus, or
// what the benchmark makes of it, is missing).
inline TUserSizeRun *UserSizeRunOrSkip(benchmark::State &state, TUserGrowth &growth, bool ready,
                                       const char *why = UserCorpusMissing)
{
    if (!ready) {
        state.SkipWithError(why);
        return nullptr;
    }
    return &growth.At(int(state.range(0)));
}

// Times the shell COMMAND, writing into OUT, as RUN's peer over the state's
// iterations. False, the run skipped with "PEER failed", when it fails.
inline bool TimeShellPeer(benchmark::State &state, TUserSizeRun &run, const QString &command, const QString &out,
                          const char *peer)
{
    for (auto _ : state) {
        const TRunFigures figures = RunMeasuredShell(command, out);
        if (!figures.ok) {
            state.SkipWithError((std::string(peer) + " failed").c_str());
            return false;
        }
        run.peer = SideRunOf(figures);
    }
    return true;
}

// Runs the shell COMMAND, the peer of an engine whose result is a count per
// key, as RUN's peer, its lines "count key" into the file OUT (removed
// afterwards), and compares its counts with OURS: the counters KEYS,
// KEYS_differing and peak_MB, and a disagreement, "WHAT differs from PEER in
// N KEYS", when any key differs. False when the command failed.
inline bool RunCountingPeer(benchmark::State &state, TUserSizeRun &run, const QString &command, const QString &out,
                            const std::map<QByteArray, int64_t> &ours, const std::string &keys, const QString &what,
                            const char *peer)
{
    if (!TimeShellPeer(state, run, command, out, peer))
        return false;
    const std::map<QByteArray, int64_t> counts = CountsInFile(out);
    QFile::remove(out);
    const int64_t differing = CountsDiffering(ours, counts);
    state.counters[keys] = double(counts.size());
    state.counters[keys + "_differing"] = double(differing);
    state.counters["peak_MB"] = run.peer.peak_mb;
    if (differing > 0)
        ReportDisagreement(state, QStringLiteral("%1 differs from %2 in %3 %4")
                                      .arg(what, QLatin1String(peer))
                                      .arg(differing)
                                      .arg(QString::fromStdString(keys)));
    return true;
}

// The shell's word count of the user corpus of MEGABYTES, the peer of the
// engines whose result is a count per type: it is timed into GROWTH's run of
// that size and its counts are compared with OURS, the engine's own (WHAT
// names that result in the message of a disagreement).
//
// On the real texts (KIND) the peer is timed only: their words hold
// apostrophes, hyphens and digits, which the peer's rule splits where the
// word list keeps them, so their counts cannot agree.
inline void RunWordCountPeerOnUserTexts(benchmark::State &state, TUserGrowth &growth,
                                        const std::map<QByteArray, int64_t> &ours, const char *what,
                                        TCorpusKind kind = TCorpusKind::Zipf)
{
    const int megabytes = int(state.range(0));
    const TUserCorpusHolder &corpus = UserCorpusOfSize(megabytes, {}, kind);
    TUserSizeRun *run = UserSizeRunOrSkip(state, growth, corpus.made.ok, kind == TCorpusKind::Zipf
                                                                              ? UserCorpusMissing
                                                                              : "the real texts could not be read");
    if (!run)
        return;
    if (kind == TCorpusKind::RealText) {
        const QString out = corpus.dir.filePath(QStringLiteral("uniq.txt"));
        if (!TimeShellPeer(state, *run, UserCorpusWordCountPipeline(corpus.folder), out, "tr | sort | uniq -c"))
            return;
        state.counters["types"] = double(CountsInFile(out).size());
        state.counters["peak_MB"] = run->peer.peak_mb;
        QFile::remove(out);
        return;
    }
    RunCountingPeer(state, *run, UserCorpusWordCountPipeline(corpus.folder), corpus.dir.filePath(QStringLiteral("uniq.txt")),
                    ours, "types",
                    QStringLiteral("the %1 of %2 MB of user texts").arg(QLatin1String(what)).arg(megabytes),
                    "tr | sort | uniq -c");
}

// Registers an engine's benchmark OURS and its peer's PEER on the user
// corpus at both sizes, SMALL megabytes and UserCorpusGrowth times that:
// ours, then the peer, at the small size, then both at the large, so that
// one corpus at a time takes the disk; one run each, in milliseconds, by the
// clock. Called at namespace scope: `const bool registered = ...;`.
inline bool RegisterUserTextBenchmarks(const char *oursName, void (*ours)(benchmark::State &), const char *peerName,
                                       void (*peer)(benchmark::State &), int small = EngineCorpusMegabytes())
{
    for (const int megabytes : {small, small * UserCorpusGrowth})
        for (const auto &[name, function] : {std::pair{oursName, ours}, std::pair{peerName, peer}})
            benchmark::RegisterBenchmark(name, function)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Arg(megabytes);
    return true;
}
