#include "save_calls.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace testsupport {
namespace {

std::atomic<bool> recording{false};

struct TRecord {
    // Held for every touch of the list, whether noting, clearing or taking it.
    std::mutex mutex;
    std::vector<TSaveCall> calls;
};

// Never destroyed: a call made while the process ends still finds it.
TRecord &Record()
{
    // Made at the first use; the language lets only one thread initialise a local static, so first
    // calls made at once on two threads share one record.
    static TRecord *const record = new TRecord;
    return *record;
}

void Note(TSaveCall call)
{
    // Locking and growing the list may change errno, which the code that made the call may still
    // read. Restore is declared before the lock, so it puts the value back after the unlock, and
    // on the early return too.
    const int keptErrno = errno;
    struct Restore {
        int value;
        ~Restore() { errno = value; }
    } restore{keptErrno};
    TRecord &record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    // A file written in many blocks is one entry until something else
    // comes between.
    if (call.kind == TSaveCallKind::Write && !record.calls.empty()) {
        // Only the newest entry is compared: writes to A, A, B, A leave A, B, A. The order check
        // loses nothing by this, as a second write in a row leaves the file just as unsynced as
        // the first.
        const TSaveCall &last = record.calls.back();
        if (last.kind == TSaveCallKind::Write && last.device == call.device && last.inode == call.inode)
            return;
    }
    record.calls.push_back(std::move(call));
}

// The file or folder an open descriptor is of, for a write or a sync.
void NoteOfDescriptor(int fd, bool sync)
{
    // Device and inode are what a descriptor and a name have in common, so a write noted here can
    // later be matched with the rename of the same file.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    TSaveCall call;
    // Pipes, sockets and terminals are neither folder nor regular file and go unrecorded, so
    // output printed to them does not clutter the list.
    if (S_ISDIR(st.st_mode))
        call.kind = sync ? TSaveCallKind::FolderSync : TSaveCallKind::Write;
    else if (S_ISREG(st.st_mode))
        call.kind = sync ? TSaveCallKind::Sync : TSaveCallKind::Write;
    else
        return;
    call.device = st.st_dev;
    call.inode = st.st_ino;
    Note(std::move(call));
}

// A name as the system takes it, made absolute: relative to the folder of
// dirfd, or to the working folder.
QByteArray Absolute(int dirfd, const char *path)
{
    // Names are worked out before the real rename or link runs, so a null one has to be got
    // through here.
    if (!path)
        return {};
    QByteArray name(path);
    if (name.startsWith('/'))
        return name;
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!::getcwd(base, sizeof base))
            return name;
        // Joined as text, with no ".." or link resolved: "b.txt" in the working folder /tmp/x
        // gives "/tmp/x/b.txt".
        return QByteArray(base) + '/' + name;
    }
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirfd);
    // The kernel shows an open folder's path as a link under /proc/self/fd. readlink adds no
    // closing zero, so the length it returns bounds the name below.
    const ssize_t length = ::readlink(link.constData(), base, sizeof base - 1);
    if (length <= 0)
        return name;
    return QByteArray(base, length) + '/' + name;
}

// A rename or link about to be made: the file it names, found before the
// call takes the old name away.
TSaveCall Naming(TSaveCallKind kind, const QByteArray &from, const QByteArray &to, bool followLink)
{
    TSaveCall call;
    call.kind = kind;
    call.from = from;
    call.to = to;
    struct stat st {};
    // A rename moves a symbolic link itself, not its target, so lstat is the rule; stat is for a
    // link call told to follow.
    if ((followLink ? ::stat(from.constData(), &st) : ::lstat(from.constData(), &st)) == 0) {
        call.device = st.st_dev;
        call.inode = st.st_ino;
    }
    return call;
}

// Notes a naming that was made, with the folder of its new name.
void NoteNamed(TSaveCall call)
{
    // "/tmp/x/b.txt" gives "/tmp/x"; "/b.txt", with its slash at 0, gives "/" where a plain cut
    // would give an empty name.
    const qsizetype slash = call.to.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : call.to.left(slash);
    struct stat st {};
    // A folder sync is noted by the identity of an open descriptor, so the folder needs the same
    // kind of identity here for the two to be compared.
    if (::stat(folder.constData(), &st) == 0) {
        call.folderDevice = st.st_dev;
        call.folderInode = st.st_ino;
    }
    Note(std::move(call));
}

// Relaxed order is enough because the mutex, not this flag, guards the list. A call that read true
// just before the stop may still add its entry afterwards; the next start clears it.
bool Recording() { return recording.load(std::memory_order_relaxed); }

template <class F> F Real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// What a write-like call returned, noted when it wrote.
template <class T> T Written(int fd, T result)
{
    // A failed write or one of zero bytes changed nothing that would need a sync.
    if (result > 0 && Recording())
        NoteOfDescriptor(fd, false);
    return result;
}

// What a truncation or sync returned, noted when it succeeded.
int Done(int fd, int result, bool sync)
{
    // A truncation is noted as a write, since it changes the contents and needs a sync just the
    // same.
    if (result == 0 && Recording())
        NoteOfDescriptor(fd, sync);
    return result;
}

int Renamed(int fromDir, const char *from, int toDir, const char *to, const std::function<int()> &rename)
{
    // The call comes as a function so that the old name can be looked up before it and the entry
    // noted after it. Written and Done can take a finished result, because a descriptor still
    // leads to its file afterwards.
    if (!Recording())
        return rename();
    TSaveCall call = Naming(TSaveCallKind::Rename, Absolute(fromDir, from), Absolute(toDir, to), false);
    const int result = rename();
    if (result == 0)
        NoteNamed(std::move(call));
    return result;
}

int Linked(int fromDir, const char *from, int toDir, const char *to, bool followLink, const std::function<int()> &link)
{
    if (!Recording())
        return link();
    // The same order as in Renamed, but followLink decides whether a symbolic link or its target
    // is the file noted.
    TSaveCall call = Naming(TSaveCallKind::Link, Absolute(fromDir, from), Absolute(toDir, to), followLink);
    const int result = link();
    if (result == 0)
        NoteNamed(std::move(call));
    return result;
}

int Unlinked(int dir, const char *path, int result)
{
    if (result == 0 && Recording()) {
        TSaveCall call;
        call.kind = TSaveCallKind::Unlink;
        // The name is already gone, so the entry has no identity; making the name absolute needs
        // only the folder.
        call.from = Absolute(dir, path);
        Note(std::move(call));
    }
    return result;
}

QByteArray Shown(const QByteArray &name, const QByteArray &folder)
{
    // The folder must end in a slash, as the order check passes it: "/tmp/x/a" below "/tmp/x/"
    // shows as "a", and a name elsewhere stays whole.
    return name.startsWith(folder) ? name.mid(folder.size()) : name;
}

}  // namespace

void StartRecordingSaveCalls()
{
    {
        TRecord &record = Record();
        const std::lock_guard<std::mutex> lock(record.mutex);
        record.calls.clear();
    }
    // Switched on only after the clearing, so that no entry of this recording is lost to it.
    recording = true;
}

std::vector<TSaveCall> StopRecordingSaveCalls()
{
    recording = false;
    TRecord &record = Record();
    const std::lock_guard<std::mutex> lock(record.mutex);
    std::vector<TSaveCall> calls;
    // The swap leaves the record empty and moves the entries without copying them.
    calls.swap(record.calls);
    return calls;
}

QStringList SaveCallOrderFaults(const std::vector<TSaveCall> &calls, const QString &folder)
{
    // The closing slash keeps "/tmp/x" from also matching "/tmp/xy/a".
    QByteArray below = QFile::encodeName(folder);
    if (!below.endsWith('/'))
        below += '/';
    using TIdentity = std::pair<dev_t, ino_t>;
    // Whether each file has bytes written since its last sync. Write, sync, rename passes; write,
    // rename, sync is a fault, as the flag is still true at the rename. A file not written while
    // recording gets false from the lookup and is not faulted.
    std::map<TIdentity, bool> unsynced;
    // The last rename into each folder, and the last sync of each folder.
    std::map<TIdentity, std::pair<size_t, QByteArray>> lastRenamed;
    std::map<TIdentity, size_t> lastSynced;
    QStringList faults;
    for (size_t i = 0; i < calls.size(); ++i) {
        const TSaveCall &call = calls[i];
        const TIdentity file{call.device, call.inode};
        switch (call.kind) {
        case TSaveCallKind::Write:
            unsynced[file] = true;
            break;
        case TSaveCallKind::Sync:
            unsynced[file] = false;
            break;
        case TSaveCallKind::FolderSync:
            lastSynced[file] = i;
            break;
        case TSaveCallKind::Rename:
        case TSaveCallKind::Link:
            if (!call.to.startsWith(below))
                break;
            if (unsynced[file])
                faults << QStringLiteral("%1 was %2 %3 with bytes written since it was last synced")
                              .arg(QFile::decodeName(Shown(call.from, below)),
                                   call.kind == TSaveCallKind::Rename ? QStringLiteral("renamed onto")
                                                                      : QStringLiteral("linked as"),
                                   QFile::decodeName(Shown(call.to, below)));
            // Only a rename asks for a folder sync afterwards; a link is held to the first rule
            // alone. A later rename into the same folder replaces the earlier one.
            if (call.kind == TSaveCallKind::Rename)
                lastRenamed[{call.folderDevice, call.folderInode}] = {i, call.to};
            break;
        case TSaveCallKind::Unlink:
            break;
        }
    }
    for (const auto &[folderId, renamed] : lastRenamed) {
        const auto synced = lastSynced.find(folderId);
        // Places in the list stand for time: a last rename at 4 with the folder last synced at 3
        // is a fault, with 5 it is not. One sync after the last rename covers the earlier ones
        // too.
        if (synced == lastSynced.end() || synced->second < renamed.first)
            faults << QStringLiteral("the folder of %1 was not synced after the rename that named it")
                          .arg(QFile::decodeName(Shown(renamed.second, below)));
    }
    return faults;
}

QString SaveCallsListed(const std::vector<TSaveCall> &calls)
{
    // Indexed by the number of the kind, so the order must stay that of TSaveCallKind.
    static const char *const kinds[] = {"write", "sync", "folder sync", "rename", "link", "unlink"};
    QString listed;
    for (const TSaveCall &call : calls) {
        listed += QLatin1String(kinds[int(call.kind)]);
        if (!call.from.isEmpty())
            listed += QLatin1Char(' ') + QFile::decodeName(call.from);
        if (!call.to.isEmpty())
            listed += QStringLiteral(" -> ") + QFile::decodeName(call.to);
        // Writes and syncs are known by descriptor and carry no name, so they show device and
        // inode.
        if (call.from.isEmpty())
            listed += QStringLiteral(" file %1:%2").arg(call.device).arg(call.inode);
        listed += QLatin1Char('\n');
    }
    return listed;
}

}  // namespace testsupport

using testsupport::Real;

// The C library's calls, noted and passed on. Each stands in for the
// library's function of the name it is given to the linker, which the
// headers may declare otherwise (a 64-bit offset's name, a promise not to
// throw).
#define TESTSUPPORT_STANDS_IN_FOR(name) __asm__(#name) __attribute__((used, visibility("default")))

extern "C" {

// The linker name goes on a separate declaration because the compiler accepts no such label on a
// definition.
ssize_t StandInWrite(int fd, const void *buffer, size_t n) TESTSUPPORT_STANDS_IN_FOR(write);
ssize_t StandInWrite(int fd, const void *buffer, size_t n)
{
    static const auto real = Real<ssize_t (*)(int, const void *, size_t)>("write");
    return testsupport::Written(fd, real(fd, buffer, n));
}

ssize_t StandInPwrite(int fd, const void *buffer, size_t n, off_t at) TESTSUPPORT_STANDS_IN_FOR(pwrite);
ssize_t StandInPwrite(int fd, const void *buffer, size_t n, off_t at)
{
    static const auto real = Real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return testsupport::Written(fd, real(fd, buffer, n, at));
}

ssize_t StandInPwrite64(int fd, const void *buffer, size_t n, off64_t at) TESTSUPPORT_STANDS_IN_FOR(pwrite64);
ssize_t StandInPwrite64(int fd, const void *buffer, size_t n, off64_t at)
{
    static const auto real = Real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return testsupport::Written(fd, real(fd, buffer, n, at));
}

ssize_t StandInWritev(int fd, const struct iovec *parts, int count) TESTSUPPORT_STANDS_IN_FOR(writev);
ssize_t StandInWritev(int fd, const struct iovec *parts, int count)
{
    static const auto real = Real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return testsupport::Written(fd, real(fd, parts, count));
}

ssize_t StandInCopyFileRange(int in, off64_t *inAt, int out, off64_t *outAt, size_t n, unsigned int flags)
    TESTSUPPORT_STANDS_IN_FOR(copy_file_range);
ssize_t StandInCopyFileRange(int in, off64_t *inAt, int out, off64_t *outAt, size_t n, unsigned int flags)
{
    static const auto real = Real<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int)>("copy_file_range");
    // Only the descriptor written to counts; the one read from is unchanged.
    return testsupport::Written(out, real(in, inAt, out, outAt, n, flags));
}

ssize_t StandInSendfile(int out, int in, off_t *at, size_t n) TESTSUPPORT_STANDS_IN_FOR(sendfile);
ssize_t StandInSendfile(int out, int in, off_t *at, size_t n)
{
    static const auto real = Real<ssize_t (*)(int, int, off_t *, size_t)>("sendfile");
    return testsupport::Written(out, real(out, in, at, n));
}

int StandInFtruncate(int fd, off_t size) TESTSUPPORT_STANDS_IN_FOR(ftruncate);
int StandInFtruncate(int fd, off_t size)
{
    static const auto real = Real<int (*)(int, off_t)>("ftruncate");
    return testsupport::Done(fd, real(fd, size), false);
}

int StandInFtruncate64(int fd, off64_t size) TESTSUPPORT_STANDS_IN_FOR(ftruncate64);
int StandInFtruncate64(int fd, off64_t size)
{
    static const auto real = Real<int (*)(int, off64_t)>("ftruncate64");
    return testsupport::Done(fd, real(fd, size), false);
}

int StandInFsync(int fd) TESTSUPPORT_STANDS_IN_FOR(fsync);
int StandInFsync(int fd)
{
    static const auto real = Real<int (*)(int)>("fsync");
    return testsupport::Done(fd, real(fd), true);
}

int StandInFdatasync(int fd) TESTSUPPORT_STANDS_IN_FOR(fdatasync);
int StandInFdatasync(int fd)
{
    static const auto real = Real<int (*)(int)>("fdatasync");
    // Counts as a full sync: it may leave out times, but not the data or the size needed to read
    // it back.
    return testsupport::Done(fd, real(fd), true);
}

int StandInRename(const char *from, const char *to) TESTSUPPORT_STANDS_IN_FOR(rename);
int StandInRename(const char *from, const char *to)
{
    static const auto real = Real<int (*)(const char *, const char *)>("rename");
    return testsupport::Renamed(AT_FDCWD, from, AT_FDCWD, to, [&] { return real(from, to); });
}

int StandInRenameat(int fromDir, const char *from, int toDir, const char *to) TESTSUPPORT_STANDS_IN_FOR(renameat);
int StandInRenameat(int fromDir, const char *from, int toDir, const char *to)
{
    static const auto real = Real<int (*)(int, const char *, int, const char *)>("renameat");
    return testsupport::Renamed(fromDir, from, toDir, to, [&] { return real(fromDir, from, toDir, to); });
}

int StandInRenameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
    TESTSUPPORT_STANDS_IN_FOR(renameat2);
int StandInRenameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static const auto real = Real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return testsupport::Renamed(fromDir, from, toDir, to, [&] { return real(fromDir, from, toDir, to, flags); });
}

int StandInLink(const char *from, const char *to) TESTSUPPORT_STANDS_IN_FOR(link);
int StandInLink(const char *from, const char *to)
{
    static const auto real = Real<int (*)(const char *, const char *)>("link");
    return testsupport::Linked(AT_FDCWD, from, AT_FDCWD, to, false, [&] { return real(from, to); });
}

int StandInLinkat(int fromDir, const char *from, int toDir, const char *to, int flags) TESTSUPPORT_STANDS_IN_FOR(linkat);
int StandInLinkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = Real<int (*)(int, const char *, int, const char *, int)>("linkat");
    // A file opened without a name (O_TMPFILE) can be given one by linking its /proc/self/fd entry
    // with this flag. Following it notes the file that was written, not the link in /proc.
    return testsupport::Linked(fromDir, from, toDir, to, (flags & AT_SYMLINK_FOLLOW) != 0,
                               [&] { return real(fromDir, from, toDir, to, flags); });
}

int StandInUnlink(const char *path) TESTSUPPORT_STANDS_IN_FOR(unlink);
int StandInUnlink(const char *path)
{
    static const auto real = Real<int (*)(const char *)>("unlink");
    return testsupport::Unlinked(AT_FDCWD, path, real(path));
}

int StandInUnlinkat(int dir, const char *path, int flags) TESTSUPPORT_STANDS_IN_FOR(unlinkat);
int StandInUnlinkat(int dir, const char *path, int flags)
{
    static const auto real = Real<int (*)(int, const char *, int)>("unlinkat");
    // The flags are not looked at, so a folder removed with AT_REMOVEDIR is listed as an unlink as
    // well.
    return testsupport::Unlinked(dir, path, real(dir, path, flags));
}

}  // extern "C"
