#include "user_folders.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can use: a real folder (not a link), owned by the
// user, mode 0700 (a wider mode is closed).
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

// The folder name made and checked, or empty when it is not this user's.
QString madePrivateFolder(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return ownPrivateFolder(path) ? name : QString();
}

// The user's runtime folder when the session has one that no one else can
// change: a real folder of this user that group and others cannot write.
QString runtimeFolder()
{
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
        return {};
    return folder;
}

// Every process of the user derives the same folder from the same places, so
// that the programs find each other's sockets and no start leaves a folder of
// its own: the runtime folder of the session; else a name under the
// temporary folder; else, when another user holds that name, one under the
// user's own cache folder, which no one else can take.
QString makePrivateFolder()
{
    const QString suffix = QStringLiteral("textwork-") + QString::number(::getuid());
    const QString runtime = runtimeFolder();
    if (!runtime.isEmpty()) {
        const QString made = madePrivateFolder(runtime + QStringLiteral("/textwork"));
        if (!made.isEmpty())
            return made;
    }
    const QString temporary = madePrivateFolder(QDir::tempPath() + QLatin1Char('/') + suffix);
    if (!temporary.isEmpty())
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    return madePrivateFolder(cache + QLatin1Char('/') + suffix);
}

}  // namespace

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
