#include "outside/suite_mutex.h"

#include "outside/file_names.h"
#include "outside/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString MutexFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = PrivateWorkingFolder();
    return folder;
}

// A process is this user's when its /proc entry belongs to this user; where
// /proc is missing, kill() succeeding is the test (an unprivileged user can
// signal only its own processes).
bool LiveProcessOfThisUser(qint64 pid)
{
    if (pid <= 0 || pid > qint64(INT32_MAX))
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const QFileInfo entry(QStringLiteral("/proc/%1").arg(pid));
    if (entry.exists())
        return entry.ownerId() == uint(::getuid());
    return ::kill(pid_t(pid), 0) == 0;
}

// A holder keeps an exclusive lock on its open lock file for as long as it
// lives; the system drops it when the holder dies.
bool LockIsKept(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool kept = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return kept;
}

}  // namespace

QString NamedMutexPath(const QString &name)
{
    const QString folder = MutexFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + SafeFileName(name + QStringLiteral(".lock"));
}

constexpr qint64 MaxLockFileBytes = 4096;

bool NamedMutexExists(const QString &name)
{
    const QString path = NamedMutexPath(name);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A lock file holds a few short lines (the holder's process, program and
    // host); anything longer is none, and is not read.
    if (!info.isFile() || info.ownerId() != uint(::getuid()) || info.size() > MaxLockFileBytes)
        return false;
    QLockFile lock(path);
    qint64 pid = 0;
    QString host, application;
    if (!lock.getLockInfo(&pid, &host, &application))
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return false;
    return LiveProcessOfThisUser(pid) && LockIsKept(path);
}

bool SuiteMutexExists() { return NamedMutexExists(QString::fromUtf16(SuiteMutexName)); }

TNamedMutex::TNamedMutex(const QString &name) : name_(name) {}

TNamedMutex::~TNamedMutex() { Release(); }

bool TNamedMutex::Acquire()
{
    if (Held())
        return true;
    const QString path = NamedMutexPath(name_);
    if (path.isEmpty())
        return false;
    auto lock = std::make_unique<QLockFile>(path);
    // Only the holder's death frees the mutex, never the lock's age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // A file that names no live holder of ours (unreadable, another
        // host, a dead or reused process id) would otherwise block forever.
        if (NamedMutexExists(name_) || !lock->removeStaleLockFile() || !lock->tryLock(0))
            return false;
    }
    lock_ = std::move(lock);
    return true;
}

void TNamedMutex::Release()
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

bool TNamedMutex::Held() const { return lock_ && lock_->isLocked(); }
