// 10,000 small atomic saves into one folder (TEXTWORK_BENCH_SAVES to change
// the number), each a new file of about 2 KB, as a run that writes a folder
// of converted texts makes them: the time of the first and of the last
// 1,000 and how much slower the last are (goal: at most 1.2 times the
// first, whatever the folder then holds), beside the same files written in
// place without a temporary file or a flush, in the same run. Then the same
// number of saves over one file in that full folder, against its first
// 1,000 saves. Every file is read back and must hold what was saved.

#include "outside/file_utils.h"
#include "bench/bench_support.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int SaveCount() { return int(BenchNumber("TEXTWORK_BENCH_SAVES", 10000)); }

constexpr int kStretch = 1000;
constexpr double kGoal = 1.2;

QByteArray Contents(int i)
{
    QByteArray text = "Text " + QByteArray::number(i) + ": ";
    while (text.size() < 2000)
        text += "caf\xC3\xA9 \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 words in a line. ";
    return text;
}

QString NameOf(const QString &folder, int i) { return folder + QStringLiteral("/text%1.txt").arg(i, 5, 10, QChar(u'0')); }

// Seconds of each save, in order.
template <typename Save>
std::vector<double> Timed(int count, Save save)
{
    std::vector<double> seconds(static_cast<size_t>(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        if (!save(i)) {
            std::fprintf(stderr, "save %d failed\n", i);
            std::exit(1);
        }
        seconds[size_t(i)] = double(timer.nsecsElapsed()) / 1e9;
    }
    return seconds;
}

double Sum(const std::vector<double> &seconds, size_t from, size_t to)
{
    double total = 0;
    for (size_t i = from; i < to && i < seconds.size(); ++i)
        total += seconds[i];
    return total;
}

bool Holds(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

void Report(const char *what, const std::vector<double> &seconds)
{
    const size_t n = seconds.size();
    const size_t stretch = std::min<size_t>(kStretch, n);
    const double first = Sum(seconds, 0, stretch);
    const double last = Sum(seconds, n - stretch, n);
    std::printf("%-40s first %zu: %7.3f s   last %zu: %7.3f s   last/first %.2f (goal <= %.1f)   all: %.3f s\n", what,
                stretch, first, stretch, last, first > 0 ? last / first : 0.0, kGoal, Sum(seconds, 0, n));
}

}  // namespace

int main()
{
    const int count = SaveCount();
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    const QString atomic = scratch.filePath(QStringLiteral("atomic"));
    const QString plain = scratch.filePath(QStringLiteral("plain"));
    QDir().mkpath(atomic);
    QDir().mkpath(plain);

    const std::vector<double> saves = Timed(count, [&](int i) {
        QString why;
        return SaveBytesAtomically(NameOf(atomic, i), Contents(i), &why);
    });
    const std::vector<double> writes = Timed(count, [&](int i) {
        QFile file(NameOf(plain, i));
        const QByteArray bytes = Contents(i);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    });
    // The same file saved again and again in the full folder.
    const QString again = NameOf(atomic, 0);
    const std::vector<double> resaves =
        Timed(count, [&](int i) { return SaveBytesAtomically(again, Contents(count + i)); });

    for (int i = 1; i < count; ++i)
        if (!Holds(NameOf(atomic, i), Contents(i)) || !Holds(NameOf(plain, i), Contents(i))) {
            std::fprintf(stderr, "file %d does not hold what was saved\n", i);
            return 1;
        }
    if (!Holds(again, Contents(2 * count - 1)) ||
        QDir(atomic).entryList(QDir::Files | QDir::Hidden | QDir::System).size() != count) {
        std::fprintf(stderr, "the folder holds other files than those saved\n");
        return 1;
    }

    std::printf("%d saves of %lld bytes into one folder\n", count, static_cast<long long>(Contents(0).size()));
    Report("atomic saves, new files", saves);
    Report("written in place, no flush (peer)", writes);
    Report("atomic saves over one file, full folder", resaves);
    const double ours = Sum(saves, 0, saves.size());
    const double peer = Sum(writes, 0, writes.size());
    std::printf("ratio ours/peer speed: %.2fx (each save is flushed to the disk; the peer's writes are not)\n",
                ours > 0 ? peer / ours : 0.0);
    return 0;
}
