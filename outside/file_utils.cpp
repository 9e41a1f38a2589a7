#include "file_utils.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxExtensionChars = 16;

bool badChar(QChar c) { return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F; }

// name with every unsafe character replaced.
QString replacedUnsafe(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            out += c;
            out += name[++i];
        } else if (c.isSurrogate() || badChar(c)) {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype utf8Size(QStringView s) { return s.toUtf8().size(); }

// The longest start of s that fits maxBytes of UTF-8 without splitting a
// surrogate pair.
QString cutToBytes(const QString &s, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype units = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const qsizetype need = utf8Size(QStringView(s).mid(i, units));
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += units;
    }
    return s.left(i);
}

bool ownPrivateFolder(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString makePrivateFolder()
{
    const QString base = QDir::tempPath();
    const QString name = base + QStringLiteral("/textwork-") + QString::number(::getuid());
    const QByteArray path = QFile::encodeName(name);
    if (::mkdir(path.constData(), 0700) == 0 || errno == EEXIST) {
        if (ownPrivateFolder(path))
            return name;
    }
    // Someone else holds that name (or it is not a folder): take a fresh
    // one that nobody can have made before us.
    QByteArray pattern = path + "-XXXXXX";
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern);
    return {};
}

}  // namespace

bool SaveFileAtomically(const QString &fileName, const std::function<bool(QIODevice &)> &write, QString *error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool written = false;
    try {
        written = write(file);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!written) {
        file.cancelWriting();
        file.commit();  // removes the temporary file, leaves the old one alone
        if (error)
            *error = QStringLiteral("writing %1 failed").arg(fileName);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool SaveBytesAtomically(const QString &fileName, const QByteArray &bytes, QString *error)
{
    return SaveFileAtomically(
        fileName, [&bytes](QIODevice &device) { return device.write(bytes) == bytes.size(); }, error);
}

QString SafeFileName(const QString &name, int maxBytes)
{
    if (maxBytes < 1)
        maxBytes = 1;
    QString safe = replacedUnsafe(name);
    if (safe.isEmpty())
        return QStringLiteral("_");
    if (safe.count(QLatin1Char('.')) == safe.size())
        safe.fill(QLatin1Char('_'));
    if (utf8Size(safe) <= maxBytes)
        return safe;
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    QString extension;
    if (dot > 0 && safe.size() - dot <= kMaxExtensionChars + 1 && utf8Size(QStringView(safe).mid(dot)) < maxBytes)
        extension = safe.mid(dot);
    const QString stem = safe.left(safe.size() - extension.size());
    QString cut = cutToBytes(stem, maxBytes - utf8Size(extension)) + extension;
    // Cutting can leave a name of dots only ("..x" cut to "..").
    if (cut.isEmpty() || cut.count(QLatin1Char('.')) == cut.size())
        cut = QString(qMax<qsizetype>(1, cut.size()), QLatin1Char('_'));
    return cut;
}

QString SafeFilePath(const QString &folder, const QString &name, int maxBytes)
{
    return QDir(folder).filePath(SafeFileName(name, maxBytes));
}

QString PrivateWorkingFolder()
{
    static QMutex mutex;
    static QString folder;
    QMutexLocker lock(&mutex);
    if (folder.isEmpty() || !ownPrivateFolder(QFile::encodeName(folder)))
        folder = makePrivateFolder();
    return folder;
}

QString UserReadWriteFolder()
{
    // One folder for the whole suite: the programs share its working files
    // (entity list, tag files, customised layouts), so it must not depend on
    // the running program's name.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/textwork");
    QDir().mkpath(folder);
    return folder;
}

bool DriveAndFileExist(const QString &fileName) { return !fileName.isEmpty() && QFileInfo(fileName).isFile(); }

bool DriveAndFolderExist(const QString &folder) { return !folder.isEmpty() && QFileInfo(folder).isDir(); }

QString RemoveDotsFromFilename(const QString &name)
{
    QString result = name;
    result.remove(QLatin1Char('.'));
    return result.isEmpty() ? QStringLiteral("_") : result;
}

bool SetFileDate(const QString &fileName, int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    QFile file(fileName);
    // Setting the times needs ownership, not write access: an open for
    // reading serves read-only files too.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.setFileTime(date.startOfDay(), QFileDevice::FileModificationTime);
}

QString CanonicalOrCleanPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString canonical = QFileInfo(trimmed).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(trimmed).absolutePath()) : canonical;
}
