#pragma once
// The file behind the settings store, shared by the suite's processes.
//
// Every value lives under a key. Reading takes in another process's changes:
// before each read the file's identity (inode, size, change times) is
// compared with the one last read, and the file is read again when it
// differs. Writing takes the lock file beside the store, reads the file again,
// changes only the keys being set and renames a complete new file over the
// old one, so two processes writing at once both keep their changes and a
// reader never sees half a file.
//
// File layout (little-endian):
//   8 bytes  "MV6VAULT"
//   uint32   format version (1)
//   uint32   number of entries
//   entries  uint32 key length in UTF-16 units, the key's units,
//            uint8 kind, the value:
//              1 bool      uint8 0 or 1
//              2 int32     4 bytes
//              3 int64     8 bytes
//              4 double    8 bytes
//              5 text      uint32 length in UTF-16 units, the units
//              6 bytes     uint32 length, the bytes
//   uint32   CRC-32 (zlib) of every byte before it
// A file that does not follow this exactly (foreign, truncated, damaged) is
// read as empty: every value falls back to its default, a line goes to the
// log and a copy is kept beside it with ".damaged" added. The damaged file is
// left as it is until a value is set, which writes a sound file in its place.

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

// How a store file's changes reach the disk. A durable store is flushed to
// the disk before the new file takes the store's name, so a crash keeps
// either the old or the new store. A passing store holds values that only
// tell other running programs what is happening now (progress figures,
// window handles, the last media hit): they change many times a second while
// texts are read and are worth nothing after a restart, so its file replaces
// the old one just as atomically for readers but does not wait for the disk.
enum class TStoreWrite { Durable, Passing };

class TTokvaultFile {
public:
    explicit TTokvaultFile(const QString &path, TStoreWrite how = TStoreWrite::Durable);
    ~TTokvaultFile();
    TTokvaultFile(const TTokvaultFile &) = delete;
    TTokvaultFile &operator=(const TTokvaultFile &) = delete;

    QString path() const { return path_; }

    // The largest store file a reader takes; a change that would make the
    // file larger is refused.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // The stored value of a key, or an invalid QVariant when none is stored.
    QVariant value(const QString &key);
    // Stores one value (an invalid QVariant removes the key). False when the
    // file could not be locked or written: the change is then kept in this
    // process, laid over every later read of the file, and written with the
    // next change that is saved. False too, with nothing changed, when the
    // saved store would be larger than a store may be (64 MB).
    bool setValue(const QString &key, const QVariant &value);
    // Stores a value that only tells what is happening now (a progress
    // record), at a cost that does not grow with how often it changes: when
    // this object wrote the file less than DueInterval ago, the value is kept
    // in memory, laid over every read in this process, and written with the
    // next write of the file, by writeDue(), by a timer in the thread that set
    // it (when that thread runs an event loop) once the interval is over, or
    // when this object goes. Other processes so see it at most one interval
    // late, and always see the last value once the changes stop.
    static constexpr int DueInterval = 100;  // milliseconds
    bool setValueWhenDue(const QString &key, const QVariant &value);
    // Writes the values setValueWhenDue() still holds back, now.
    bool writeDue();
    // Replaces a value by a function of the stored one, all under the lock, so
    // that counters raised by several processes at once lose no step.
    bool update(const QString &key, const std::function<QVariant(const QVariant &)> &change);
    // Removes every key the predicate chooses, under the lock.
    bool removeKeys(const std::function<bool(const QString &)> &chosen);
    // Every stored key and value.
    QHash<QString, QVariant> values();

    // True when the file last read was damaged or foreign.
    bool lastReadDamaged();

    // The byte form of a set of values, and the reader of it; the reader
    // returns false for anything but a sound file.
    static QByteArray Serialise(const QHash<QString, QVariant> &values);
    static bool Deserialise(const QByteArray &bytes, QHash<QString, QVariant> &values);

private:
    struct FileIdentity {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    FileIdentity identityNow() const;
    // Reads the file again when it changed since the last read.
    void refreshLocked();
    void readLocked(const FileIdentity &identity);
    // Takes the lock file, reads the latest values, lets change alter them and
    // writes them back when it reports a change or changes wait unsaved.
    bool modifyLocked(const std::function<bool(QHash<QString, QVariant> &)> &change);
    // Keeps values that could not be saved, and what they change, in memory;
    // reason is the save's own, when it gave one.
    bool keepUnwritten(QHash<QString, QVariant> &&updated, const QString &why, const QString &reason = QString());
    // Sees that held-back values are written once the interval is over.
    void armDueTimer(qint64 afterMs);

    QString path_;
    TStoreWrite how_;
    QMutex mutex_;
    QHash<QString, QVariant> values_;
    // Changes not saved yet (an invalid value removes its key).
    QHash<QString, QVariant> pending_;
    FileIdentity lastRead_;
    bool everRead_ = false;
    bool damaged_ = false;
    FileIdentity lastReportedDamage_;
    // Since this object last wrote the file; invalid before its first write.
    QElapsedTimer sinceWritten_;
    // Values held back by setValueWhenDue() (they are in pending_ too).
    bool heldBack_ = false;
    // The due timer's context: going with this object, it takes the timer
    // along.
    std::unique_ptr<QObject> dueTimer_;
    bool dueTimerArmed_ = false;
};

// The store file of this process: a file under the user's configuration
// folder unless another was named.
TTokvaultFile &Tokvault();
// The passing store beside it (the store's name + "-passing"); its values are
// lost with a crash of the machine, never the durable store's.
TTokvaultFile &PassingTokvault();
QString DefaultTokvaultFilename();
// Points the process's store at another file (tests, private runs); an empty
// name goes back to the default.
void SetTokvaultFilename(const QString &path);
