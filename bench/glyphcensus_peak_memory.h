#pragma once
// The peak memory of a reader, run in a child process so that its peak is
// its own, for the memory benches of Glyphcensus, Contrastor and Legacylift.

#include "tests/testsupport/proc_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peakmemory {

inline QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// The resident size now, in KiB; 0 when it cannot be read.
inline qint64 ResidentKiB() { return std::max<qint64>(0, ProcStatusKiB("VmRSS")); }

// The peak resident memory that work adds, in MB, run in a child; -1 when
// the child failed.
inline double PeakAddedMB(const std::function<bool()> &work)
{
    const qint64 before = ResidentKiB();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    // Less than the child started with reads as nothing added.
    return double(std::max<qint64>(0, usage.ru_maxrss - before)) / 1024.0;
}

inline QString WriteFile(const QString &name, const QByteArray &unit, qint64 bytes)
{
    const QString path = Scratch().filePath(name);
    QFile file(path);
    if (file.exists() && file.size() >= bytes)
        return path;
    file.open(QIODevice::WriteOnly);
    QByteArray chunk;
    while (chunk.size() < (1 << 20))
        chunk += unit;
    for (qint64 written = 0; written < bytes; written += chunk.size())
        file.write(chunk);
    return path;
}

inline QString SparseFile(const QString &name, qint64 bytes)
{
    const QString path = Scratch().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(bytes);
    return path;
}

inline void Report(benchmark::State &state, const std::function<bool()> &work)
{
    double peak = 0;
    for (auto _ : state)
        peak = PeakAddedMB(work);
    state.counters["peak_MB"] = peak;
}

}  // namespace peakmemory
