#include "tokvault_file.h"

#include "binary_stream.h"
#include "file_utils.h"
#include "logging_utilities.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr char kMagic[8] = {'M', 'V', '6', 'V', 'A', 'U', 'L', 'T'};
constexpr uint32_t kVersion = 1;
// A store file holds settings, not data: anything bigger is not ours.
constexpr qint64 kMaxFileSize = TTokvaultFile::MaxFileSize;
constexpr int kLockWaitMs = 10000;
constexpr int kStaleLockMs = 30000;

enum : uint8_t { kindBool = 1, kindInt32 = 2, kindInt64 = 3, kindDouble = 4, kindText = 5, kindBytes = 6 };

void Report(const QString &text)
{
    qWarning().noquote() << text;
    if (keeping_log)
        AddToLogFile(text, true);
}

uint32_t Crc32Of(const QByteArray &bytes, qint64 length)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), static_cast<uInt>(length)));
}

void WriteValue(TBinaryWriter &out, const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        out.u8(kindBool);
        out.boolean(value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar:
    case QMetaType::Char:
        out.u8(kindInt32);
        out.i32(value.toInt());
        break;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out.u8(kindInt64);
        out.i64(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.u8(kindDouble);
        out.f64(value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.u8(kindBytes);
        out.u32(static_cast<uint32_t>(bytes.size()));
        out.bytes(bytes);
        break;
    }
    default: {
        const QString text = value.toString();
        out.u8(kindText);
        out.u32(static_cast<uint32_t>(text.size()));
        out.utf16(text);
        break;
    }
    }
}

bool ReadValue(TBinaryReader &in, QVariant &value)
{
    switch (in.u8()) {
    case kindBool: {
        const uint8_t b = in.u8();
        if (b > 1)
            return false;
        value = QVariant(b == 1);
        return in.ok();
    }
    case kindInt32:
        value = QVariant(static_cast<int>(in.i32()));
        return in.ok();
    case kindInt64:
        value = QVariant(static_cast<qlonglong>(in.i64()));
        return in.ok();
    case kindDouble:
        value = QVariant(in.f64());
        return in.ok();
    case kindText: {
        const uint32_t units = in.u32();
        if (!in.ok() || static_cast<qint64>(units) * 2 > in.left())
            return false;
        value = QVariant(in.utf16(units));
        return in.ok();
    }
    case kindBytes: {
        const uint32_t length = in.u32();
        if (!in.ok() || static_cast<qint64>(length) > in.left())
            return false;
        value = QVariant(in.bytes(length));
        return in.ok();
    }
    default:
        return false;
    }
}

// A writer fills its lock file the moment it makes it; one still empty a
// second later belongs to a writer that was killed in between. QLockFile
// would wait out the whole stale time for it, as it cannot read its holder.
constexpr int kEmptyLockStaleMs = 1000;

bool IsAbandonedEmptyLock(const QString &lockPath)
{
    const QFileInfo info(lockPath);
    return info.isFile() && info.size() == 0 &&
           info.lastModified().msecsTo(QDateTime::currentDateTime()) > kEmptyLockStaleMs;
}

// QLockFile's own wait sleeps 100 ms and more between tries; a store write
// takes well under a millisecond, so try often for a short while instead.
bool TakeLock(QLockFile &lock, const QString &lockPath)
{
    QDeadlineTimer deadline(kLockWaitMs);
    while (!lock.tryLock(0)) {
        if (deadline.hasExpired() || lock.error() == QLockFile::PermissionError)
            return false;
        if (IsAbandonedEmptyLock(lockPath))
            lock.removeStaleLockFile();
        QThread::msleep(2);
    }
    return true;
}

// The lock taken for a change. The durable store keeps the lock file every
// program of the suite takes (QLockFile, which writes its holder into the
// file and flushes that to the disk). The passing store, written while texts
// are read, takes a lock the kernel holds for the process (flock on its lock
// file): no disk write, and it goes with a process that dies.
class TStoreLock {
public:
    TStoreLock(const QString &path, TStoreWrite how)
    {
        if (how == TStoreWrite::Durable) {
            lockFile_.emplace(path);
            lockFile_->setStaleLockTime(kStaleLockMs);
            locked_ = TakeLock(*lockFile_, path);
            return;
        }
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        QDeadlineTimer deadline(kLockWaitMs);
        while (!(locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (deadline.hasExpired())
                return;
            QThread::msleep(2);
        }
    }
    ~TStoreLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // lets go of the flock
    }
    TStoreLock(const TStoreLock &) = delete;
    TStoreLock &operator=(const TStoreLock &) = delete;

    bool locked() const { return locked_; }

private:
    std::optional<QLockFile> lockFile_;
    int fd_ = -1;
    bool locked_ = false;
};

// Lays changes over values: an invalid value removes its key.
void ApplyChanges(const QHash<QString, QVariant> &changes, QHash<QString, QVariant> &values)
{
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isValid())
            values.insert(it.key(), it.value());
        else
            values.remove(it.key());
    }
}

bool SameValue(const QVariant &a, const QVariant &b) { return a.metaType() == b.metaType() && a == b; }

// Adds to changes what turns before into after.
void RecordChanges(const QHash<QString, QVariant> &before, const QHash<QString, QVariant> &after,
                   QHash<QString, QVariant> &changes)
{
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto found = before.constFind(it.key());
        if (found == before.constEnd() || !SameValue(*found, it.value()))
            changes.insert(it.key(), it.value());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!after.contains(it.key()))
            changes.insert(it.key(), QVariant());
}

QString &OverridePath()
{
    static QString path;
    return path;
}


// Saves the store through the shared save, readable by its owner only
// whatever an older file allowed. A durable store waits for the disk
// before it takes the name; a passing one does not, but readers still see
// the old file or the new one whole. Why, when it failed.
bool SavedStore(const QString &path, const QByteArray &bytes, TStoreWrite how, QString &why)
{
    const mode_t ownerOnly = S_IRUSR | S_IWUSR;
    TAtomicSave save;
    if (!save.begin(path, &why, &ownerOnly))
        return false;
    if (!WriteWhole(save.device(), bytes)) {
        why = QStringLiteral("writing %1 failed: %2").arg(path, save.device().errorString());
        return false;
    }
    return how == TStoreWrite::Durable ? save.commit(&why) : save.commitWithoutWaitingForDisk(&why);
}

}  // namespace

TTokvaultFile::TTokvaultFile(const QString &path, TStoreWrite how) : path_(path), how_(how) {}

TTokvaultFile::~TTokvaultFile() { writeDue(); }

QByteArray TTokvaultFile::Serialise(const QHash<QString, QVariant> &values)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TBinaryWriter out(buffer);
        out.raw(kMagic, sizeof kMagic);
        out.u32(kVersion);
        out.u32(static_cast<uint32_t>(values.size()));
        // Sorted keys make the same values give the same bytes.
        QStringList keys = values.keys();
        keys.sort();
        for (const QString &key : keys) {
            out.u32(static_cast<uint32_t>(key.size()));
            out.utf16(key);
            WriteValue(out, values.value(key));
        }
    }
    const uint32_t crc = Crc32Of(bytes, bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(static_cast<char>((crc >> shift) & 0xFF));
    return bytes;
}

bool TTokvaultFile::Deserialise(const QByteArray &bytes, QHash<QString, QVariant> &values)
{
    values.clear();
    constexpr qint64 headerAndCrc = sizeof kMagic + 4 + 4 + 4;
    if (bytes.size() < headerAndCrc || bytes.size() > kMaxFileSize)
        return false;
    const qint64 bodyLength = bytes.size() - 4;
    uint32_t storedCrc = 0;
    for (int i = 0; i < 4; ++i)
        storedCrc |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[bodyLength + i])) << (8 * i);
    if (storedCrc != Crc32Of(bytes, bodyLength))
        return false;

    QByteArray body = bytes.left(bodyLength);
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    TBinaryReader in(buffer);
    if (in.bytes(sizeof kMagic) != QByteArray(kMagic, sizeof kMagic) || in.u32() != kVersion)
        return false;
    const uint32_t count = in.u32();
    // Each entry needs at least a key length, one unit of key, a kind and a byte.
    if (!in.ok() || static_cast<qint64>(count) * 8 > in.left())
        return false;
    QHash<QString, QVariant> read;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t keyUnits = in.u32();
        if (!in.ok() || keyUnits == 0 || static_cast<qint64>(keyUnits) * 2 > in.left())
            return false;
        const QString key = in.utf16(keyUnits);
        QVariant value;
        if (!in.ok() || !ReadValue(in, value) || read.contains(key))
            return false;
        read.insert(key, value);
    }
    if (!in.ok() || in.left() != 0)
        return false;
    values = std::move(read);
    return true;
}

TTokvaultFile::FileIdentity TTokvaultFile::identityNow() const
{
    FileIdentity id;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path_);
    if (::stat(native.constData(), &st) != 0)
        return id;
    id.exists = true;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

void TTokvaultFile::readLocked(const FileIdentity &identity)
{
    everRead_ = true;
    lastRead_ = identity;
    damaged_ = false;
    values_.clear();
    if (!identity.exists) {
        ApplyChanges(pending_, values_);
        return;
    }
    // A file larger than any store is refused by its size alone: it is
    // neither read nor copied.
    const bool oversized = identity.size > kMaxFileSize;
    QByteArray bytes;
    bool readable = false;
    if (!oversized) {
        QFile file(path_);
        readable = file.open(QIODevice::ReadOnly) && file.size() <= kMaxFileSize;
        if (readable)
            bytes = file.read(file.size());  // the size, not the limit: read(n) reserves n bytes
    }
    if (readable && Deserialise(bytes, values_)) {
        ApplyChanges(pending_, values_);
        return;
    }

    damaged_ = true;
    values_.clear();
    ApplyChanges(pending_, values_);
    if (identity == lastReportedDamage_)
        return;
    lastReportedDamage_ = identity;
    if (oversized) {
        Report(QStringLiteral("settings store: %1 holds %2 bytes, more than a store may (%3); using defaults")
                   .arg(path_)
                   .arg(identity.size)
                   .arg(kMaxFileSize));
        return;
    }
    // The copy replaces an older one whole or not at all.
    const QString backup = path_ + QStringLiteral(".damaged");
    QString why;
    const bool copied = CopyFileAtomically(path_, backup, &why);
    Report(QStringLiteral("settings store: %1 is damaged or not a store file; using defaults (%2)")
               .arg(path_, copied ? QStringLiteral("copy kept as ") + backup
                                  : QStringLiteral("no copy could be kept as %1: %2").arg(backup, why)));
}

void TTokvaultFile::refreshLocked()
{
    const FileIdentity now = identityNow();
    if (!everRead_ || !(now == lastRead_))
        readLocked(now);
}

QVariant TTokvaultFile::value(const QString &key)
{
    QMutexLocker guard(&mutex_);
    refreshLocked();
    return values_.value(key);
}

QHash<QString, QVariant> TTokvaultFile::values()
{
    QMutexLocker guard(&mutex_);
    refreshLocked();
    return values_;
}

bool TTokvaultFile::lastReadDamaged()
{
    QMutexLocker guard(&mutex_);
    refreshLocked();
    return damaged_;
}

bool TTokvaultFile::keepUnwritten(QHash<QString, QVariant> &&updated, const QString &why, const QString &reason)
{
    RecordChanges(values_, updated, pending_);
    values_ = std::move(updated);
    Report(QStringLiteral("settings store: %1 %2%3; the change is kept in this program only until the next save")
               .arg(why, path_, reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
    return false;
}

bool TTokvaultFile::modifyLocked(const std::function<bool(QHash<QString, QVariant> &)> &change)
{
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    const TStoreLock lock(path_ + QStringLiteral(".lock"), how_);
    const bool locked = lock.locked();
    // Another process may have written since the last read; start from its
    // values, with the changes this program could not save yet laid over them.
    refreshLocked();
    QHash<QString, QVariant> updated = values_;
    const bool changed = change(updated);
    if (!changed && (!locked || pending_.isEmpty()))
        return locked;

    const QByteArray bytes = Serialise(updated);
    if (bytes.size() > kMaxFileSize) {
        // No reader would take such a file: it would be read as damaged and
        // every other setting lost. The change is refused whole.
        Report(QStringLiteral("settings store: a change to %1 is refused: the store would grow to %2 bytes, "
                              "more than the %3 a store may hold")
                   .arg(path_)
                   .arg(bytes.size())
                   .arg(kMaxFileSize));
        return false;
    }
    if (!locked)
        return keepUnwritten(std::move(updated), QStringLiteral("cannot lock"));
    if (QString why; !SavedStore(path_, bytes, how_, why))
        return keepUnwritten(std::move(updated), QStringLiteral("cannot write"), why);
    values_ = std::move(updated);
    pending_.clear();
    heldBack_ = false;
    sinceWritten_.start();
    damaged_ = false;
    lastRead_ = identityNow();
    everRead_ = true;
    return true;
}

bool TTokvaultFile::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker guard(&mutex_);
    return modifyLocked([&](QHash<QString, QVariant> &values) {
        if (!value.isValid())
            return values.remove(key) > 0;
        const auto found = values.constFind(key);
        if (found != values.constEnd() && SameValue(*found, value))
            return false;
        values.insert(key, value);
        return true;
    });
}

bool TTokvaultFile::setValueWhenDue(const QString &key, const QVariant &value)
{
    QMutexLocker guard(&mutex_);
    if (!sinceWritten_.isValid() || sinceWritten_.elapsed() >= DueInterval) {
        guard.unlock();
        return setValue(key, value);
    }
    refreshLocked();
    const auto found = values_.constFind(key);
    if (found != values_.constEnd() && SameValue(*found, value))
        return true;
    pending_.insert(key, value);
    ApplyChanges({{key, value}}, values_);
    heldBack_ = true;
    armDueTimer(DueInterval - sinceWritten_.elapsed());
    return true;
}

bool TTokvaultFile::writeDue()
{
    QMutexLocker guard(&mutex_);
    dueTimerArmed_ = false;
    if (!heldBack_)
        return true;
    // Nothing to change beyond what is held back: that is written.
    return modifyLocked([](QHash<QString, QVariant> &) { return false; });
}

void TTokvaultFile::armDueTimer(qint64 afterMs)
{
    // A thread without an event loop would never fire the timer; its values
    // go with the next write, writeDue() or this object's end.
    if (dueTimerArmed_ || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!dueTimer_)
        dueTimer_ = std::make_unique<QObject>();
    dueTimerArmed_ = true;
    QTimer::singleShot(std::max<qint64>(afterMs, 1), dueTimer_.get(), [this] { writeDue(); });
}

bool TTokvaultFile::update(const QString &key, const std::function<QVariant(const QVariant &)> &change)
{
    QMutexLocker guard(&mutex_);
    return modifyLocked([&](QHash<QString, QVariant> &values) {
        const QVariant next = change(values.value(key));
        if (!next.isValid())
            return values.remove(key) > 0;
        values.insert(key, next);
        return true;
    });
}

bool TTokvaultFile::removeKeys(const std::function<bool(const QString &)> &chosen)
{
    QMutexLocker guard(&mutex_);
    return modifyLocked([&](QHash<QString, QVariant> &values) {
        bool removed = false;
        for (auto it = values.begin(); it != values.end();) {
            if (chosen(it.key())) {
                it = values.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        return removed;
    });
}

QString DefaultTokvaultFilename()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morvelin6/tokvault6.dat");
}

namespace {
std::unique_ptr<TTokvaultFile> &Instance()
{
    static std::unique_ptr<TTokvaultFile> instance;
    return instance;
}

std::unique_ptr<TTokvaultFile> &PassingInstance()
{
    static std::unique_ptr<TTokvaultFile> instance;
    return instance;
}
}  // namespace

TTokvaultFile &Tokvault()
{
    auto &instance = Instance();
    if (!instance) {
        const QString path = OverridePath().isEmpty() ? DefaultTokvaultFilename() : OverridePath();
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            // Proxy passwords and paths live here: only the user may look.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        instance = std::make_unique<TTokvaultFile>(path);
    }
    return *instance;
}

TTokvaultFile &PassingTokvault()
{
    auto &instance = PassingInstance();
    if (!instance)
        instance = std::make_unique<TTokvaultFile>(Tokvault().path() + QStringLiteral("-passing"), TStoreWrite::Passing);
    return *instance;
}

void SetTokvaultFilename(const QString &path)
{
    OverridePath() = path;
    Instance().reset();
    PassingInstance().reset();
}
