#pragma once
// Readies a test process for a fork whose child goes on with Qt and the C
// library.

#include <QDir>
#include <QString>
#include <QThreadPool>

#include <unistd.h>

namespace testsupport {

inline int ThreadsRunning()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Only the forking thread goes with a fork, but the pool's record of its idle
// threads goes too: a child would hand its work (the painting of a window's
// lines in strips, the conversion of an image) to threads that are not there
// and wait for them for ever. So the pool lets its threads go, and the
// child's pool starts threads of its own. A thread the pool has let go is
// still ending for a while after the pool stops waiting for it (freeing what
// it kept for itself, under locks of the C library and of Qt), and a child
// forked then finds those locks held for ever; so this also waits, for a
// bounded time, until the calling thread is the only one left. (The tests run
// with Qt's own event dispatcher, so no thread left behind holds GLib's
// allocator lock; the test main sees to that.)
inline void ReadyForFork()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int waited = 0; ThreadsRunning() > 1 && waited < 5000; ++waited)
        ::usleep(1000);
}

}  // namespace testsupport
