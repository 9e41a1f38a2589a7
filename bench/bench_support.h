#pragma once
// What several benchmarks share: the numbers read from the environment
// (sizes, counts), the program's start and end (RunBenchMain), the
// Zipf-distributed word ranks of their generated texts, a vocabulary outside
// ASCII, a private home folder, the timed run of a shell peer or recount, a
// command run in a process of its own with its peak memory,
// the speed ratio and the agreement checks that fail the run.

#include "tests/testsupport/proc_status.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The positive number the environment variable NAME gives (a size, a
// count: TEXTWORK_BENCH_MB, TEXTWORK_BENCH_ENTRIES and the like), else
// FALLBACK: every bench reads its settings through this one routine.
inline int64_t BenchNumber(const char *name, int64_t fallback)
{
    const char *value = std::getenv(name);
    const int64_t n = value ? std::atoll(value) : 0;
    return n > 0 ? n : fallback;
}

// The size of a bench's generated text: TEXTWORK_BENCH_MB megabytes when
// set to a positive number, else the bench's own default.
inline qint64 BenchBytes(qint64 defaultMegabytes)
{
    return BenchNumber("TEXTWORK_BENCH_MB", defaultMegabytes) * 1024 * 1024;
}

// 1,000,000, or the positive number TEXTWORK_BENCH_ENTRIES gives.
inline int BenchEntries() { return int(BenchNumber("TEXTWORK_BENCH_ENTRIES", 1000000)); }

// Ranks 0 to n-1 of a vocabulary drawn by Zipf's law: rank r comes with
// weight 1/(r+1), as words do in running text.
class TZipfRanks {
public:
    explicit TZipfRanks(size_t n) : cumulative_(n)
    {
        for (size_t r = 0; r < n; ++r)
            cumulative_[r] = total_ += 1.0 / double(r + 1);
    }

    size_t Pick(QRandomGenerator &random) const
    {
        const double at = random.generateDouble() * total_;
        const auto found = std::lower_bound(cumulative_.begin(), cumulative_.end(), at);
        return std::min(size_t(found - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
    double total_ = 0;
};

// Prints on stderr how many times faster ours ran than its peer in the same
// run ("what: ratio ours/peer speed: 3.2x (goal >= 3x)"; a goal of 0 names
// none, a null WHAT leaves out the name) and returns the ratio, 0 when
// either time is missing.
inline double ReportSpeedRatio(const char *what, double oursSeconds, double peerSeconds, double goal)
{
    const double ratio = oursSeconds > 0 && peerSeconds > 0 ? peerSeconds / oursSeconds : 0;
    const std::string name = what ? std::string(what) + ": " : std::string();
    if (goal > 0)
        std::fprintf(stderr, "%sratio ours/peer speed: %.2fx (goal >= %gx)\n", name.c_str(), ratio, goal);
    else
        std::fprintf(stderr, "%sratio ours/peer speed: %.2fx\n", name.c_str(), ratio);
    return ratio;
}

// The CPU seconds this process has used.
inline double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU seconds of the children this process has waited for.
inline double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One run of a peer (a shell pipeline or a standard-library recount).
struct TPeerRun {
    QByteArray out;      // its standard output
    double seconds = 0;  // from its start to its exit
    bool ok = false;     // it ran and exited with 0
};

// Runs PROGRAM with ARGS and times it from start to exit. Peers run on one
// thread as our engines do: their commands say so (rg -j1,
// sort --parallel=1).
inline TPeerRun RunTimedPeer(const QString &program, const QStringList &args)
{
    TPeerRun run;
    QElapsedTimer clock;
    clock.start();
    QProcess peer;
    peer.start(program, args);
    const bool finished = peer.waitForFinished(-1);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.out = peer.readAllStandardOutput();
    run.ok = finished && peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0;
    return run;
}

// A pipeline through bash -c.
inline TPeerRun RunShellPeer(const QString &command)
{
    return RunTimedPeer(QStringLiteral("bash"), {QStringLiteral("-c"), command});
}

// A recount written in Python's standard library, given as its source.
inline TPeerRun RunPythonRecount(const char *script, const QStringList &args)
{
    return RunTimedPeer(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
}

// The lines "count word" of uniq -c or of a recount, in their order.
inline std::vector<std::pair<QByteArray, int64_t>> CountLines(const QByteArray &out)
{
    std::vector<std::pair<QByteArray, int64_t>> counts;
    for (const QByteArray &line : out.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype space = trimmed.indexOf(' ');
        if (space > 0)
            counts.emplace_back(trimmed.mid(space + 1).trimmed(), trimmed.left(space).toLongLong());
    }
    return counts;
}

// The lines "count<TAB>key" of a recount, by key (UTF-8).
inline std::map<QString, int64_t> TabbedCounts(const QByteArray &out)
{
    std::map<QString, int64_t> counts;
    for (const QByteArray &line : out.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            counts[QString::fromUtf8(line.mid(tab + 1))] = line.left(tab).toLongLong();
    }
    return counts;
}

// The keys whose counts differ between ours and the recount, or that only
// one of them holds.
template <typename Key>
int64_t CountsDiffering(const std::map<Key, int64_t> &ours, const std::map<Key, int64_t> &recount)
{
    int64_t differing = 0;
    for (const auto &[key, count] : recount) {
        const auto it = ours.find(key);
        differing += it == ours.end() || it->second != count ? 1 : 0;
    }
    for (const auto &[key, count] : ours)
        differing += recount.count(key) ? 0 : 1;
    return differing;
}

// The disagreements between an engine and its peer or recount in this run.
inline int &BenchDisagreements()
{
    static int count = 0;
    return count;
}

// Says on stderr what disagrees and marks the benchmark as failed; the run
// then ends with a non-zero exit (BenchExitCode).
inline void ReportDisagreement(benchmark::State &state, const QString &what)
{
    ++BenchDisagreements();
    const QByteArray text = what.toUtf8();
    std::fprintf(stderr, "DISAGREE: %s\n", text.constData());
    state.SkipWithError(text.constData());
}

// A disagreement found outside a benchmark (in main, after both sides ran).
inline void ReportDisagreement(const QString &what)
{
    ++BenchDisagreements();
    std::fprintf(stderr, "DISAGREE: %s\n", what.toUtf8().constData());
}

// 0 when every agreement check agreed, 1 otherwise.
inline int BenchExitCode() { return BenchDisagreements() == 0 ? 0 : 1; }

// Runs the benchmarks registered and those the command line picks, after the
// caller's own set-up, then REPORT when given; the exit code says whether
// every check agreed, 1 too for an argument the library does not know.
inline int RunRegisteredBenchmarks(int &argc, char **argv, const std::function<void()> &report = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (report)
        report();
    benchmark::Shutdown();
    return BenchExitCode();
}

// One figure of ours a peer prints too, and how far the peer's may lie from
// it (0: exactly).
struct TPeerFigure {
    double ours = 0;
    double tolerance = 0;
};

// Ours, which took OURS_SECONDS and gave FIGURES, against a peer run once
// after it that prints the same figures on one line, separated by spaces:
// the benchmark skipped when the peer did not finish; its seconds as the
// counter COUNTER; the ratio printed as WHAT with GOAL (0 for none) and as
// the counter "ratio"; a disagreement when the peer's figures are not ours.
// False when the peer did not finish or disagreed.
inline bool CheckAgainstPeer(benchmark::State &state, const TPeerRun &peer, const char *peerName,
                             const std::string &counter, const std::string &what, double oursSeconds, double goal,
                             const std::vector<TPeerFigure> &figures)
{
    if (!peer.ok) {
        state.SkipWithError((std::string(peerName) + " did not finish").c_str());
        return false;
    }
    state.counters[counter] = peer.seconds;
    state.counters["ratio"] = ReportSpeedRatio(what.c_str(), oursSeconds, peer.seconds, goal);
    const QList<QByteArray> printed = peer.out.simplified().split(' ');
    bool agree = printed.size() == qsizetype(figures.size());
    QStringList ours;
    for (size_t k = 0; k < figures.size(); ++k) {
        ours << QString::number(figures[k].ours, 'g', 12);
        agree = agree && std::abs(printed[qsizetype(k)].toDouble() - figures[k].ours) <= figures[k].tolerance;
    }
    if (!agree)
        ReportDisagreement(state, QStringLiteral("%1: ours %2, %3 %4")
                                      .arg(QString::fromStdString(what), ours.join(QLatin1Char(' ')),
                                           QLatin1String(peerName), QString::fromUtf8(peer.out.trimmed())));
    return agree;
}

// False, the benchmark skipped, when the recount did not run.
inline bool RecountRan(benchmark::State &state, const TPeerRun &recount)
{
    if (!recount.ok)
        state.SkipWithError("python3 is not there to recount");
    return recount.ok;
}

// Our counts against the recount's: the counters KEYS (ours), recount_KEYS
// and KEYS_differing, and a disagreement when any key differs.
template <typename Key>
void CheckCountsAgainstRecount(benchmark::State &state, const std::map<Key, int64_t> &ours,
                               const std::map<Key, int64_t> &recount, const std::string &keys, const QString &what)
{
    const int64_t differing = CountsDiffering(ours, recount);
    state.counters[keys] = double(ours.size());
    state.counters["recount_" + keys] = double(recount.size());
    state.counters[keys + "_differing"] = double(differing);
    if (differing > 0)
        ReportDisagreement(state, QStringLiteral("%1 differ from the recount in %2 %3")
                                      .arg(what)
                                      .arg(differing)
                                      .arg(QString::fromStdString(keys)));
}

// Points HOME and the XDG folders at a private temporary folder while it
// lives, so that the settings store and the user's own folders are never
// touched. Made before the application object.
class TPrivateBenchHome {
public:
    TPrivateBenchHome()
    {
        for (const char *sub : {"config", "data", "cache", "runtime"})
            QDir().mkpath(home_.path() + u'/' + QLatin1String(sub));
        QFile::setPermissions(home_.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray root = home_.path().toLocal8Bit();
        qputenv("HOME", root);
        qputenv("XDG_CONFIG_HOME", root + "/config");
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
        qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    }

private:
    QTemporaryDir home_;
};

// Lower-case letters that take one, two, three and four bytes in UTF-8 (the
// last two of four bytes, a surrogate pair each in UTF-16), among them
// letters whose order in windows-1252 is not their order in UTF-16 (š ž œ)
// and Cyrillic ё. Each upper-cases to one letter.
inline const QStringList &NonAsciiLetters()
{
    static const QStringList letters = {
        QStringLiteral("a"),      QStringLiteral("e"),      QStringLiteral("r"),      QStringLiteral("t"),
        QStringLiteral("\u00e9"), QStringLiteral("\u00e8"), QStringLiteral("\u00ef"), QStringLiteral("\u00e7"),
        QStringLiteral("\u00fc"), QStringLiteral("\u0161"), QStringLiteral("\u017e"), QStringLiteral("\u0153"),
        QStringLiteral("\u043f"), QStringLiteral("\u0451"), QStringLiteral("\u0442"), QStringLiteral("\u0436"),
        QStringLiteral("\u4e2d"), QStringLiteral("\u6587"), QStringLiteral("\u5b57"), QStringLiteral("\U00020000"),
        QStringLiteral("\U00020001")};
    return letters;
}

// COUNT distinct words of one to six letters drawn from NonAsciiLetters,
// each with at least one letter outside ASCII.
inline std::vector<QString> NonAsciiVocabulary(size_t count, QRandomGenerator &random)
{
    const QStringList &letters = NonAsciiLetters();
    constexpr int AsciiLetters = 4;
    std::vector<QString> words;
    QSet<QString> seen;
    while (words.size() < count) {
        const int length = 1 + int(random.bounded(6));
        const int nonAsciiAt = int(random.bounded(length));
        QString word;
        for (int k = 0; k < length; ++k)
            word += k == nonAsciiAt
                        ? letters[AsciiLetters + int(random.bounded(int(letters.size()) - AsciiLetters))]
                        : letters[int(random.bounded(int(letters.size())))];
        if (!seen.contains(word)) {
            seen.insert(word);
            words.push_back(word);
        }
    }
    return words;
}

struct TRunFigures {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, of the command and the children it waited for
    double peakMB = 0;
};

// Runs the command in a process of its own, its output into outPath when
// given; the kernel's account of its peak resident memory. A process that
// starts a program keeps, as its peak, the resident size of the process it
// was forked from: the command is started through GNU time where it is
// installed, which is small when it forks the command and reads the
// command's own peak; elsewhere the peak is at least this process's.
inline TRunFigures RunMeasured(const QList<QByteArray> &command, const QByteArray &outPath)
{
    static const bool timeThere = ::access("/usr/bin/time", X_OK) == 0;
    QTemporaryDir peakDir;
    const QByteArray peakPath = QFile::encodeName(peakDir.filePath(QStringLiteral("peak")));
    QList<QByteArray> run = command;
    if (timeThere && peakDir.isValid())
        run = QList<QByteArray>{"/usr/bin/time", "-f", "%M", "-o", peakPath} + command;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        if (!outPath.isEmpty()) {
            const int fd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0)
                _exit(126);
        }
        std::vector<char *> argv;
        for (const QByteArray &arg : run)
            argv.push_back(const_cast<char *>(arg.constData()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    TRunFigures figures;
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    figures.peakMB = double(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    QFile peak(QFile::decodeName(peakPath));
    if (run.size() > command.size() && peak.open(QIODevice::ReadOnly)) {
        // The last line; a line before it says how a failed command ended.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        bool read = false;
        const double kib = lines.last().trimmed().toDouble(&read);
        if (read)
            figures.peakMB = kib / 1024.0;
    }
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

// The words of a UTF-8 text with every run of blanks and line breaks taken
// as one blank, hashed as they are read.
inline QByteArray WordsHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool emitted = false;
    bool blank = false;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        for (const char c : block) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                blank = true;
                continue;
            }
            if (blank && emitted)
                hash.addData(QByteArrayView(" "));
            blank = false;
            emitted = true;
            hash.addData(QByteArrayView(&c, 1));
        }
    }
    return hash.result();
}

// Which application object a bench program makes.
enum class TBenchApplication { None, Core, Widgets };

// How a bench program starts and ends (RunBenchMain).
struct TBenchStart {
    TBenchApplication application = TBenchApplication::Core;
    // The settings store and the user's folders are a private temporary
    // folder's for the whole run (TPrivateBenchHome).
    bool private_home = false;
    // Once the application is there, before the benchmarks run.
    std::function<void()> set_up;
    // Once the benchmarks ran: the figures that compare two of them, and any
    // agreement check over both (ReportDisagreement).
    std::function<void()> report;
};

// The main routine of every bench: the private home when asked for, the
// application (a widget one on the offscreen platform unless
// QT_QPA_PLATFORM names another), the set-up, the benchmarks the command
// line picks, the report. Exits with 1 for an argument the library does not
// know or for any disagreement, else 0.
inline int RunBenchMain(int argc, char **argv, const TBenchStart &start = {})
{
    std::optional<TPrivateBenchHome> home;
    if (start.private_home)
        home.emplace();
    std::unique_ptr<QCoreApplication> application;
    if (start.application == TBenchApplication::Widgets) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else if (start.application == TBenchApplication::Core) {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    if (start.set_up)
        start.set_up();
    return RunRegisteredBenchmarks(argc, argv, start.report);
}
