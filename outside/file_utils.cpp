#include "file_utils.h"

#include "myfilehandling.h"

#include <QHash>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file of a save: "." + the target's name + this + six
// letters or digits, in the target's folder. While a save is under way it
// holds an exclusive flock on its temporary file, which the system drops
// when the process ends however it ends; so a file of that name that no one
// holds is the leftover of a save that was killed before its rename.
constexpr char SaveTemporaryInfix[] = ".textwork-save-";
constexpr int SaveTemporaryRandomChars = 6;

QString saveTemporaryPrefix(const QString &targetName)
{
    return QLatin1Char('.') + targetName + QLatin1String(SaveTemporaryInfix);
}

QString randomSaveTemporaryName(const QString &targetName)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = saveTemporaryPrefix(targetName);
    for (int i = 0; i < SaveTemporaryRandomChars; ++i)
        name += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return name;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The fault a test set for the steps of the saves (see SetSaveFault).
std::atomic<int> saveStepsTaken{0};
std::atomic<int> saveFaultStep{0};
std::atomic<TSaveFault> saveFault{TSaveFault::None};
// The folder (with a trailing "/") whose saves take the steps; empty: all.
QByteArray saveFaultFolder;
QMutex saveFaultFolderMutex;

// One step of a save of the file at path taken: false, with errno ENOSPC,
// where a full disk stops it; a kill at this step ends the process here.
// shortWrite (for a block's step) is set when the block is to be taken in
// part.
bool tookSaveStep(const QByteArray &path, bool *shortWrite = nullptr)
{
    {
        QMutexLocker lock(&saveFaultFolderMutex);
        if (!saveFaultFolder.isEmpty() && !path.startsWith(saveFaultFolder))
            return true;
    }
    const int step = saveStepsTaken.fetch_add(1, std::memory_order_relaxed) + 1;
    const TSaveFault fault = saveFault.load(std::memory_order_relaxed);
    const int faultStep = saveFaultStep.load(std::memory_order_relaxed);
    if (fault == TSaveFault::None || step < faultStep)
        return true;
    if (fault == TSaveFault::ShortWrite) {
        if (shortWrite && step == faultStep)
            *shortWrite = true;
        return true;
    }
    if (fault == TSaveFault::EndProcess)
        ::_exit(SaveFaultExitCode);
    errno = ENOSPC;
    return false;
}

// The temporary file's device: the first byte of each block of
// SaveStepBytes handed to it is a step of the save.
class TStepCountedFile : public QFile {
public:
    QByteArray target;  // the folder and the target's name, for the steps

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size) {
            bool shortWrite = false;
            if (handed_ % SaveStepBytes == 0 && !tookSaveStep(target, &shortWrite))
                return done > 0 ? done : -1;
            qint64 piece = std::min(size - done, SaveStepBytes - handed_ % SaveStepBytes);
            // A device may take part of a write and the rest at the next
            // call; a test makes this one do so.
            if (shortWrite && piece > 1)
                piece /= 2;
            const qint64 wrote = QFile::writeData(data + done, piece);
            if (wrote <= 0)
                return done > 0 ? done : wrote;
            done += wrote;
            handed_ += wrote;
            if (wrote < piece || shortWrite)
                break;
        }
        return done;
    }

private:
    qint64 handed_ = 0;
};

// Removes the leftover at path when it is one: a regular file of this user
// with no other name, that no running save holds.
void takeOverLeftover(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        opened.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        ::unlink(path.constData());
    ::close(fd);
}

// What the saves of this process know of the temporary names in a folder,
// so that a save does not list the whole folder each time: the folder is
// listed again only when it changed since this process last looked (its
// modification time moved on without a save of ours), and each save then
// looks only at the names of its own target.
class TLeftoverIndex {
public:
    // Never destroyed: a save made while the process ends (a store
    // written by its own destructor) still finds it.
    static TLeftoverIndex &instance()
    {
        static TLeftoverIndex *const index = new TLeftoverIndex;
        return *index;
    }

    // Removes what killed saves of targetName left in folder.
    void takeOver(const QByteArray &folder, const QString &targetName)
    {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0)
            return;
        QMutexLocker lock(&mutex_);
        TFolderState &state = folders_[{st.st_dev, st.st_ino}];
        if (!state.listed || !sameTime(state.seen, st.st_mtim))
            relist(folder, state);
        const auto own = state.leftovers.find(targetName);
        if (own == state.leftovers.end())
            return;
        for (const QByteArray &name : std::as_const(own.value()))
            takeOverLeftover(folder + '/' + name);
        state.leftovers.erase(own);
    }

    // A save of ours changed the folder: the change was no other process's.
    void saved(const QByteArray &folder)
    {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0)
            return;
        QMutexLocker lock(&mutex_);
        const auto state = folders_.find({st.st_dev, st.st_ino});
        if (state != folders_.end() && state->second.listed)
            state->second.seen = st.st_mtim;
    }

private:
    struct TFolderState {
        bool listed = false;
        struct timespec seen {};
        // Temporary names found, by the target they were written for.
        QHash<QString, QList<QByteArray>> leftovers;
    };

    static bool sameTime(const struct timespec &a, const struct timespec &b)
    {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    // Reads the folder's names once; the time is taken first, so that a
    // change while it is read makes the next save read it again.
    static void relist(const QByteArray &folder, TFolderState &state)
    {
        struct stat st {};
        ::stat(folder.constData(), &st);
        state.leftovers.clear();
        state.listed = true;
        state.seen = st.st_mtim;
        std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(folder.constData()), ::closedir);
        if (!listing)
            return;
        while (const dirent *entry = ::readdir(listing.get())) {
            const QByteArray raw(entry->d_name);
            // Most names are passed over by their bytes, without decoding.
            if (!raw.startsWith('.') || !raw.contains(SaveTemporaryInfix))
                continue;
            const QString target = SaveTemporaryTarget(DecodedFileName(raw));
            if (!target.isEmpty())
                state.leftovers[target].append(raw);
        }
    }

    QMutex mutex_;
    std::map<std::pair<dev_t, ino_t>, TFolderState> folders_;
};

// A save through a chain of links follows no more links than the system
// does when it opens a name; a longer chain is taken for a loop, as it is
// there.
constexpr int MaxLinksFollowed = 40;

// The file a save replaces: the end of a chain of links, so that every link
// of the chain stays a link and the file at its end gets the new bytes. A
// chain that ends on a name that does not exist gives that name (the save
// makes the file there). By the names' own bytes, so that a name that is
// not UTF-8 is saved too. False, with why ("a link that loops"), for a
// chain that loops or a link that cannot be read.
bool saveTarget(const QByteArray &fileName, QByteArray &target, QString &why)
{
    target = fileName;
    for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
        struct stat st {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray next(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.constData(), next.data(), size_t(next.size()));
        if (length <= 0 || length >= ssize_t(next.size())) {
            why = QStringLiteral("a link that cannot be read");
            if (length < 0)
                why += QStringLiteral(": ") + errnoText();
            return false;
        }
        next.truncate(length);
        // A relative target is relative to the folder holding the link.
        if (!next.startsWith('/')) {
            const qsizetype slash = target.lastIndexOf('/');
            next = (slash < 0 ? QByteArray(".") : target.left(slash)) + '/' + next;
        }
        target = next;
    }
    why = QStringLiteral("a link that loops");
    return false;
}

// A temporary file being written: unnamed until it is complete where the
// file system allows, locked from the start.
class TSaveTemporary {
public:
    ~TSaveTemporary() { discard(); }

    bool create(const QString &folder, const QString &targetName, mode_t mode, QString &error)
    {
        folder_ = folder;
        targetName_ = targetName;
        const QByteArray folderPath = NativeFileName(folder);
        stepPath_ = folderPath + '/' + NativeFileName(targetName);
        file_.target = stepPath_;
        if (!tookSaveStep(stepPath_)) {
            error = errnoText();
            return false;
        }
        fd_ = ::open(folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ < 0) {
            // No unnamed files here: a named one, locked at once.
            for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
                const QString candidate = folder + QLatin1Char('/') + randomSaveTemporaryName(targetName);
                fd_ = ::open(NativeFileName(candidate).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
                if (fd_ >= 0)
                    name_ = NativeFileName(candidate);
                else if (errno != EEXIST)
                    break;
            }
        }
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            error = errnoText();
            discard();
            return false;
        }
        if (!file_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            error = file_.errorString();
            discard();
            return false;
        }
        return true;
    }
    QFile &device() { return file_; }

    // Makes the written bytes durable, gives them the mode, names the file
    // (when it has no name yet) and renames it over the target.
    bool commit(const QString &target, const struct stat *existing, QString &error)
    {
        return written(error) && durable(error) && named(target, existing, error);
    }

    // The three steps of commit, for saves that share the slow one. All the
    // bytes handed over are in the file, and the system has been asked to
    // start writing them to the disk without waiting for it.
    bool written(QString &error)
    {
        if (!tookSaveStep(stepPath_)) {
            error = errnoText();
            return false;
        }
        if (!file_.flush()) {
            error = file_.errorString();
            return false;
        }
        // Only a hint: where it is refused, durable() writes them all.
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    }
    // The bytes and the size that reading them back needs are on the disk.
    // That is what fdatasync promises; the times it may leave behind are
    // not part of the file's content.
    bool durable(QString &error)
    {
        if (!tookSaveStep(stepPath_) || ::fdatasync(fd_) != 0) {
            error = errnoText();
            return false;
        }
        return true;
    }
    bool named(const QString &target, const struct stat *existing, QString &error, bool replace = true)
    {
        file_.close();
        if (existing && (!tookSaveStep(stepPath_) || ::fchmod(fd_, existing->st_mode & 07777) != 0)) {
            error = errnoText();
            return false;
        }
        if (name_.isEmpty() && !link(error))
            return false;
        const QByteArray to = NativeFileName(target);
        if (!tookSaveStep(stepPath_) ||
            (replace ? ::rename(name_.constData(), to.constData())
                     : ::renameat2(AT_FDCWD, name_.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)) != 0) {
            error = errnoText();
            return false;
        }
        name_.clear();
        return true;
    }

    // The temporary file is gone afterwards: an unnamed one with its handle,
    // a named one by its name.
    void discard()
    {
        file_.close();
        if (!name_.isEmpty())
            ::unlink(name_.constData());
        name_.clear();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    bool link(QString &error)
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        if (!tookSaveStep(stepPath_)) {
            error = errnoText();
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate =
                NativeFileName(folder_ + QLatin1Char('/') + randomSaveTemporaryName(targetName_));
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                name_ = candidate;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        error = errnoText();
        return false;
    }

    QString folder_;
    QString targetName_;
    int fd_ = -1;
    QByteArray name_;
    QByteArray stepPath_;
    TStepCountedFile file_;
};

}  // namespace

void SetSaveFault(TSaveFault fault, int atStep, const QString &onlyBelow)
{
    saveFault.store(TSaveFault::None, std::memory_order_relaxed);
    {
        QMutexLocker lock(&saveFaultFolderMutex);
        saveFaultFolder = onlyBelow.isEmpty() ? QByteArray() : NativeFileName(onlyBelow) + '/';
    }
    saveStepsTaken.store(0, std::memory_order_relaxed);
    saveFaultStep.store(atStep, std::memory_order_relaxed);
    saveFault.store(fault, std::memory_order_relaxed);
}

bool TakeSaveStep(const QString &fileName) { return tookSaveStep(NativeFileName(fileName)); }

int SaveStepsTaken() { return saveStepsTaken.load(std::memory_order_relaxed); }

bool IsSaveTemporaryName(const QString &name, const QString &targetName)
{
    const QString prefix = saveTemporaryPrefix(targetName);
    if (name.size() != prefix.size() + SaveTemporaryRandomChars || !name.startsWith(prefix))
        return false;
    const QStringView random = QStringView(name).sliced(prefix.size());
    return std::all_of(random.begin(), random.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

QString SaveTemporaryTarget(const QString &name)
{
    if (!name.startsWith(QLatin1Char('.')))
        return {};
    const qsizetype at = name.lastIndexOf(QLatin1String(SaveTemporaryInfix));
    if (at <= 1)
        return {};
    const QString target = name.mid(1, at - 1);
    return IsSaveTemporaryName(name, target) ? target : QString();
}

struct TAtomicSave::TState {
    TSaveTemporary temporary;
    QString shown;
    QByteArray target;
    QByteArray folder;
    bool exists = false;
    struct stat existing {};
    bool modeGiven = false;
    mode_t givenMode = 0;
    bool replace = true;
};

TAtomicSave::TAtomicSave() = default;
TAtomicSave::TAtomicSave(TAtomicSave &&) noexcept = default;
TAtomicSave &TAtomicSave::operator=(TAtomicSave &&) noexcept = default;
TAtomicSave::~TAtomicSave() { cancel(); }

bool TAtomicSave::begin(const QString &fileName, QString *error, const mode_t *givenMode)
{
    cancel();
    auto state = std::make_unique<TState>();
    QString why;
    state->shown = FileNameForDisplay(fileName);
    const auto failed = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString &shown = state->shown;
    if (!saveTarget(NativeFileName(fileName), state->target, why))
        return failed(QStringLiteral("%1 is %2").arg(shown, why));
    const QByteArray &target = state->target;
    const qsizetype slash = target.lastIndexOf('/');
    state->folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QString targetName = DecodedFileName(target.mid(slash + 1));
    // An old file keeps its mode; a new one gets what the user's mask lets
    // a new file have. A mode given is set only once the file is whole.
    state->exists = ::stat(target.constData(), &state->existing) == 0;
    const bool exists = state->exists;
    if (exists && S_ISDIR(state->existing.st_mode))
        return failed(QStringLiteral("%1 is a folder").arg(shown));
    state->modeGiven = givenMode != nullptr;
    state->givenMode = givenMode ? *givenMode : 0;
    const mode_t mode = givenMode ? 0600 : exists ? (state->existing.st_mode & 0777) : 0666;
    // A file its owner made read-only is not replaced behind their back,
    // whoever saves: the super-user's access() would let every file by.
    if (exists && (state->existing.st_mode & S_IWUSR) == 0)
        return failed(QStringLiteral("%1 is read-only").arg(shown));
    if (exists && ::access(target.constData(), W_OK) != 0)
        return failed(QStringLiteral("Existing file %1 is not writable").arg(shown));

    TLeftoverIndex::instance().takeOver(state->folder, targetName);
    if (!state->temporary.create(DecodedFileName(state->folder), targetName, mode, why))
        return failed(QStringLiteral("writing %1 failed: %2").arg(shown, why));
    d = std::move(state);
    return true;
}

QIODevice &TAtomicSave::device() { return d->temporary.device(); }

bool TAtomicSave::commit(QString *error)
{
    const QByteArray namedIn = folder();
    if (!written(error) || !durable(error) || !named(error))
        return false;
    // The new name reaches the disk before anyone is told the file is
    // saved. The file is saved by now whatever the sync answers: a failure
    // here could only be reported as a save that failed but took place.
    SyncedToDisk(namedIn, true);
    return true;
}

bool TAtomicSave::commitWithoutWaitingForDisk(QString *error) { return written(error) && named(error); }

bool TAtomicSave::failedStep(const QString &why, QString *error)
{
    if (d) {
        d->temporary.discard();
        if (error)
            *error = QStringLiteral("writing %1 failed: %2").arg(d->shown, why);
        d.reset();
    }
    return false;
}

bool TAtomicSave::written(QString *error)
{
    QString why;
    return d && (d->temporary.written(why) || failedStep(why, error));
}

bool TAtomicSave::durable(QString *error)
{
    QString why;
    return d && (d->temporary.durable(why) || failedStep(why, error));
}

bool TAtomicSave::named(QString *error)
{
    if (!d)
        return false;
    QString why;
    struct stat given {};
    given.st_mode = d->givenMode;
    if (!d->temporary.named(DecodedFileName(d->target), d->modeGiven ? &given : d->exists ? &d->existing : nullptr,
                            why, d->replace))
        return failedStep(why, error);
    TLeftoverIndex::instance().saved(d->folder);
    d.reset();
    return true;
}

QByteArray TAtomicSave::folder() const { return d ? d->folder : QByteArray(); }

qint64 TAtomicSave::bytesWritten() const { return d ? d->temporary.device().size() : 0; }

void TAtomicSave::keepAnyFileThere()
{
    if (d)
        d->replace = false;
}

void TAtomicSave::cancel()
{
    if (d)
        d->temporary.discard();
    d.reset();
}

namespace {

// The save SaveFileAtomically, CopyFileAtomically and a batch make, up to
// its commit: true when save holds every byte write() gave it.
bool writtenSave(TAtomicSave &save, const QString &fileName, const std::function<bool(QIODevice &)> &write,
                 QString *error, const mode_t *givenMode)
{
    if (!save.begin(fileName, error, givenMode))
        return false;
    bool written = false;
    errno = 0;
    try {
        written = write(save.device());
    } catch (...) {
        save.cancel();
        throw;
    }
    if (!written) {
        // The system's reason when the writer met one ("No space left on
        // device"); a writer that gave up on its own has none to give. A
        // write that stored part of its bytes leaves no error on the device,
        // only the system's error number of the write that stopped.
        const int writeError = errno;
        const auto &device = static_cast<const QFile &>(save.device());
        QString reason = device.error() != QFileDevice::NoError ? device.errorString() : QString();
        if (reason.isEmpty() && (writeError == ENOSPC || writeError == EDQUOT || writeError == EFBIG || writeError == EIO))
            reason = QString::fromLocal8Bit(std::strerror(writeError));
        save.cancel();
        const QString shown = FileNameForDisplay(fileName);
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("writing %1 failed").arg(shown)
                                      : QStringLiteral("writing %1 failed: %2").arg(shown, reason);
        return false;
    }
    return true;
}

// The save both SaveFileAtomically and CopyFileAtomically make, in one go.
bool saveAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write, QString *error,
                    const mode_t *givenMode)
{
    TAtomicSave save;
    return writtenSave(save, fileName, write, error, givenMode) && save.commit(error);
}

}  // namespace

bool SaveFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write, QString *error)
{
    return saveAtomically(fileName, write, error, nullptr);
}

bool SyncedToDisk(const QByteArray &nativePath, bool folder)
{
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool WriteWhole(QIODevice &device, const char *data, qint64 size)
{
    for (qint64 at = 0; at < size;) {
        const qint64 slice = std::min(size - at, WriteSliceBytes);
        // A write may take fewer bytes than it was given without failing:
        // the rest is handed over again, and only a write that takes none
        // stops the save.
        const qint64 wrote = device.write(data + at, slice);
        if (wrote <= 0)
            return false;
        at += wrote;
    }
    return true;
}

bool SaveBytesAtomically(const QString &fileName, const QByteArray &bytes, QString *error)
{
    return SaveFileAtomically(
        fileName, [&bytes](QIODevice &device) { return WriteWhole(device, bytes); }, error);
}

TAtomicSaveBatch::TAtomicSaveBatch(int maxFiles, qint64 maxBytes)
    : maxFiles_(std::max(1, maxFiles)), maxBytes_(std::max<qint64>(1, maxBytes))
{
}

TAtomicSaveBatch::~TAtomicSaveBatch() { settle(); }

void TAtomicSaveBatch::add(TAtomicSave &save, TSettled settled)
{
    TPending pending;
    pending.bytes = save.bytesWritten();
    // A save that fails here is reported with the rest, in its place.
    pending.failed = !save.written(&pending.error);
    pending.save = std::move(save);
    pending.settled = std::move(settled);
    bytes_ += pending.bytes;
    pending_.push_back(std::move(pending));
    if (int(pending_.size()) >= maxFiles_ || bytes_ >= maxBytes_)
        settle();
}

void TAtomicSaveBatch::settle()
{
    std::vector<TPending> batch;
    batch.swap(pending_);
    bytes_ = 0;
    if (batch.empty())
        return;
    // Every file's bytes reach the disk first, the writes of all of them
    // under way together; only then does any file get its name.
    for (TPending &pending : batch)
        if (!pending.failed)
            pending.failed = !pending.save.durable(&pending.error);
    std::vector<QByteArray> folders;
    for (TPending &pending : batch) {
        if (pending.failed)
            continue;
        const QByteArray folder = pending.save.folder();
        pending.failed = !pending.save.named(&pending.error);
        if (!pending.failed && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // The names themselves reach the disk before anyone is told the files
    // are saved: one sync of each folder for the whole batch.
    for (const QByteArray &folder : folders)
        SyncedToDisk(folder, true);
    for (TPending &pending : batch)
        if (pending.settled)
            pending.settled(!pending.failed, pending.error);
}

bool SaveFileInBatch(TAtomicSaveBatch &batch, const QString &fileName, const std::function<bool(QIODevice &)> &write,
                     TAtomicSaveBatch::TSettled settled, QString *error)
{
    TAtomicSave save;
    if (!writtenSave(save, fileName, write, error, nullptr))
        return false;
    batch.add(save, std::move(settled));
    return true;
}

bool SaveBytesInBatch(TAtomicSaveBatch &batch, const QString &fileName, const QByteArray &bytes,
                      TAtomicSaveBatch::TSettled settled, QString *error)
{
    return SaveFileInBatch(
        batch, fileName, [&bytes](QIODevice &device) { return WriteWhole(device, bytes); }, std::move(settled), error);
}

bool CopyFileAtomically(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    struct stat sourceInfo {};
    if (!in.open(QIODevice::ReadOnly) || ::fstat(in.handle(), &sourceInfo) != 0) {
        if (error)
            *error = in.errorString();
        return false;
    }
    const mode_t mode = sourceInfo.st_mode & 07777;
    QString readError;
    const bool copied = saveAtomically(
        target,
        [&](QIODevice &out) {
            QByteArray buffer(1 << 16, Qt::Uninitialized);
            while (true) {
                const qint64 got = in.read(buffer.data(), buffer.size());
                if (got < 0) {
                    readError = in.errorString();
                    return false;
                }
                if (got == 0)
                    return true;
                if (out.write(buffer.constData(), got) != got)
                    return false;
            }
        },
        error, &mode);
    if (!copied && !readError.isEmpty() && error)
        *error = readError;
    return copied;
}
