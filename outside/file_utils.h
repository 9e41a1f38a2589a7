#pragma once
// The whole-or-nothing save every part of the suite writes its files with:
// a file saved at once or in steps (TAtomicSave), saves that share their
// wait for the disk (TAtomicSaveBatch), the copy made the same way, and the
// counted steps at which a test ends a save or runs it out of disk. The
// other file helpers have units of their own: file_names, user_folders,
// file_checks and file_dates.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

// Saves a file without ever overwriting it in place: write() fills a
// temporary file in the target's folder, which replaces the old file only
// when write() returned true and every byte reached the disk. On failure the
// old file is left whole, the temporary file is removed, false is returned
// and error (when given) says why.
bool SaveFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write,
                        QString *error = nullptr);
bool SaveBytesAtomically(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);
// The temporary file of such a save is named "." + the target's name +
// ".textwork-save-" + six letters or digits. A save killed between naming it
// and the rename leaves it behind; the next save of that target removes it
// once it is sure no running save still holds it (a regular file of this
// user with no other name and no save's lock on it). Whether name is such a
// temporary name of the target named targetName.
bool IsSaveTemporaryName(const QString &name, const QString &targetName);
// The name of the target that name is such a temporary name of (a save's
// leftover, or the file of a save under way), or empty when it is none.
QString SaveTemporaryTarget(const QString &name);
// The same save made in steps, for a writer that hands its bytes over a
// part at a time: begin() finds and checks the target as SaveFileAtomically
// does and opens the temporary file, device() takes the bytes, commit()
// gives the whole file the name; cancel() (or the end of the object
// before commit) leaves the target as it was and no temporary file behind.
// With a mode given the file takes it, else an old target's.
class TAtomicSave {
public:
    TAtomicSave();
    TAtomicSave(const TAtomicSave &) = delete;
    TAtomicSave &operator=(const TAtomicSave &) = delete;
    TAtomicSave(TAtomicSave &&) noexcept;
    TAtomicSave &operator=(TAtomicSave &&) noexcept;
    ~TAtomicSave();
    bool begin(const QString &fileName, QString *error = nullptr, const mode_t *givenMode = nullptr);
    bool isOpen() const { return d != nullptr; }
    QIODevice &device();  // only while open
    bool commit(QString *error = nullptr);
    // commit() without waiting for the bytes to reach the disk: readers see
    // the old file or the new one whole, but after a crash of the system
    // the file may hold nothing. For a file worth nothing after a restart
    // (figures of work under way), saved many times a second.
    bool commitWithoutWaitingForDisk(QString *error = nullptr);
    void cancel();
    // Makes the open save one that never replaces a file: where something
    // took the name since begin(), the naming fails ("File exists") and the
    // save is cancelled, the other file left as it is.
    void keepAnyFileThere();

private:
    friend class TAtomicSaveBatch;
    // The steps of commit: every byte in the file and its writing to the
    // disk started; the bytes on the disk; the file named. A failed step
    // leaves the save cancelled. Once the file is named, commit() syncs its
    // folder, so that the name too is on the disk when it returns.
    bool written(QString *error);
    bool durable(QString *error);
    bool named(QString *error);
    bool failedStep(const QString &why, QString *error);
    QByteArray folder() const;
    qint64 bytesWritten() const;

    struct TState;
    std::unique_ptr<TState> d;
};

// Saves made one after another (a run writing a folder of converted texts)
// whose slow step, waiting for the disk, is taken for several files at once:
// each file keeps the promise of an atomic save (its bytes reach the disk
// before the rename that gives it its name; an old file stays whole until
// then), but the files of a batch are written to the disk together, and
// their folders' names synced once for the batch. A save handed over is
// settled (its bytes made durable, the file named, its folder synced, then
// settled() told whether it was saved and, if not, why) when the batch holds
// maxFiles saves or maxBytes bytes, when settle() is called, or when the
// batch ends; saves are settled and reported in the order they came.
class TAtomicSaveBatch {
public:
    using TSettled = std::function<void(bool saved, const QString &error)>;
    static constexpr int DefaultMaxFiles = 64;
    static constexpr qint64 DefaultMaxBytes = qint64(64) << 20;

    explicit TAtomicSaveBatch(int maxFiles = DefaultMaxFiles, qint64 maxBytes = DefaultMaxBytes);
    TAtomicSaveBatch(const TAtomicSaveBatch &) = delete;
    TAtomicSaveBatch &operator=(const TAtomicSaveBatch &) = delete;
    ~TAtomicSaveBatch();

    // Takes over an open save whose bytes are all written (save is left
    // closed); settles the batch when it is full.
    void add(TAtomicSave &save, TSettled settled);
    int pending() const { return int(pending_.size()); }
    void settle();

private:
    struct TPending {
        TAtomicSave save;
        qint64 bytes = 0;
        bool failed = false;
        QString error;
        TSettled settled;
    };
    int maxFiles_;
    qint64 maxBytes_;
    qint64 bytes_ = 0;
    std::vector<TPending> pending_;
};

// Writes all the bytes to the device, a slice of WriteSliceBytes at a
// time: the system copies a few hundred kilobytes into its cache per call
// several times faster, byte for byte, than megabytes in one call. A write
// that takes part of its slice is followed by one of the rest; false only
// when a write takes nothing.
constexpr qint64 WriteSliceBytes = qint64(256) << 10;
bool WriteWhole(QIODevice &device, const char *data, qint64 size);

// Waits until what the system holds of the file named by these bytes (of a
// folder: its names) is on the disk; false when it cannot be opened or
// synced.
bool SyncedToDisk(const QByteArray &nativePath, bool folder = false);
inline bool WriteWhole(QIODevice &device, const QByteArray &bytes)
{
    return WriteWhole(device, bytes.constData(), bytes.size());
}

// SaveFileAtomically and SaveBytesAtomically through a batch: true once the
// bytes are written (false with error set when they could not be); the
// batch names the file later and tells settled() whether it did.
bool SaveFileInBatch(TAtomicSaveBatch &batch, const QString &fileName, const std::function<bool(QIODevice &)> &write,
                     TAtomicSaveBatch::TSettled settled, QString *error = nullptr);
bool SaveBytesInBatch(TAtomicSaveBatch &batch, const QString &fileName, const QByteArray &bytes,
                      TAtomicSaveBatch::TSettled settled, QString *error = nullptr);

// The steps of the saves above, counted so that a test can end a save, or
// run it out of disk, at each of them in turn: making the temporary file,
// each block of SaveStepBytes bytes handed to it (the block's first byte),
// the flush, the sync, setting the mode, the link that names it and the
// rename onto the target. A fault set for step k strikes the k-th step any
// save of this process takes from then on: EndProcess ends the process
// there at once, as a kill would (exit code SaveFaultExitCode); NoSpace
// makes that step and every later one fail as a full disk does (a block
// written in part), until the fault is cleared with TSaveFault::None.
// ShortWrite makes the device of the save take only half of the block that
// starts at step k, as a device may, and every other write whole (a step
// k that is no block's changes nothing).
// With a folder given, only the steps of saves of files below it count.
enum class TSaveFault { None, EndProcess, NoSpace, ShortWrite };
constexpr qint64 SaveStepBytes = qint64(16) << 10;
constexpr int SaveFaultExitCode = 86;
// One step of a save taken outside the calls above (a rename that makes a
// set of saved files current): false, with errno ENOSPC, where the fault
// set says the disk is full; the process ends here when it says so.
bool TakeSaveStep(const QString &fileName);
// Sets the fault and starts the count of steps again.
void SetSaveFault(TSaveFault fault, int atStep = 0, const QString &onlyBelow = QString());
// The steps taken since the fault was last set.
int SaveStepsTaken();

// Copies a file the same way: the target is found and refused as a save's
// is (every link followed, a loop, a folder or a read-only file refused),
// the copy is made whole under a temporary name beside it, readable by its
// owner only, and takes the source's permissions and then the target's name. On failure an old target is left whole, no
// temporary file remains, false is returned and error (when given) says why.
bool CopyFileAtomically(const QString &source, const QString &target, QString *error = nullptr);
