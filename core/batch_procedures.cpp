#include "core/batch_procedures.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/zip_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The general-purpose flag of a zip entry whose name is UTF-8 (bit 11).
constexpr uLong ZipUtf8NameFlag = 1u << 11;

TDummy &Dummy()
{
    static TDummy dummy;
    return dummy;
}

void AssignDoNothingHandlers(TBatchProceduresRec &rec)
{
    rec.OnBatchFileNameAndMaxN = [](const QString &a, const QString &b, int32_t n) {
        Dummy().DoNothingFilenameAndMaxN(a, b, n);
    };
    rec.OnProgressing = [](int32_t n) { Dummy().DoNothingProgress(n); };
}

TBatchProceduresRec &Record()
{
    static TBatchProceduresRec rec = [] {
        TBatchProceduresRec r;
        AssignDoNothingHandlers(r);
        return r;
    }();
    return rec;
}

bool IsDelimiter(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Mode bits of a new archive: rw-r--r--.
constexpr mode_t kNewArchiveMode = 0644;

// The name made absolute without QFileInfo, which would lose the bytes of a
// name that is not UTF-8.
QString AbsoluteName(const QString &name) { return QDir::cleanPath(QDir::current().absoluteFilePath(name)); }

// Every regular file below the folder, sub-folders and hidden ones included,
// links left out; by the names' own bytes, so that a file whose name is not
// UTF-8 is among them.
QStringList FilesBelow(const QString &folder)
{
    TFileAndDirIterator walk;
    walk.HeadDir = folder;
    walk.FileMask = QStringLiteral("*");
    walk.DirMask = QStringLiteral("*");
    walk.IncludeSubFolders = true;
    walk.AcceptHidden = true;
    walk.IterateFindingFiles();
    QStringList files;
    for (const TMySearchRec &found : walk.FoundFiles())
        files << found.FullName;
    return files;
}

bool StoreOneFile(zipFile zf, const QString &fullName, const QString &relativeName,
                  const TZFFileProgressEvent &onProgress)
{
    QFile file;
    if (!OpenNamedFile(file, fullName, QIODevice::ReadOnly))
        return false;
    const QDateTime when = file.fileTime(QFileDevice::FileModificationTime);
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = uInt(when.time().second());
    zi.tmz_date.tm_min = uInt(when.time().minute());
    zi.tmz_date.tm_hour = uInt(when.time().hour());
    zi.tmz_date.tm_mday = uInt(when.date().day());
    zi.tmz_date.tm_mon = uInt(when.date().month() - 1);
    zi.tmz_date.tm_year = uInt(when.date().year());
    // Names are stored as UTF-8 (ZipUtf8NameFlag); a name that is
    // not UTF-8 keeps its own bytes, unflagged, as zip tools on this system
    // store it, so that it unpacks under the name it had.
    const QByteArray name = NativeFileName(relativeName);
    const uLong utf8Flag = name == relativeName.toUtf8() ? ZipUtf8NameFlag : 0;
    const int64_t size = file.size();
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, utf8Flag, size >= 0xffffffffLL ? 1 : 0)
        != ZIP_OK)
        return false;
    bool ok = true;
    int64_t done = 0;
    QByteArray chunk;
    while (ok && !file.atEnd()) {
        chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            ok = false;
            break;
        }
        ok = zipWriteInFileInZip(zf, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
        done += chunk.size();
        if (onProgress && size > 0)
            onProgress(relativeName, int32_t(done * 100 / size));
    }
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

}  // namespace

TBatchProceduresRec &BatchProcedures() { return Record(); }

void ResetBatchProcedures()
{
    Record() = TBatchProceduresRec();
    AssignDoNothingHandlers(Record());
}

QString ForcedToBeNewFile(const QString &fileName)
{
    // By the names' own bytes: a text whose name is not UTF-8 gives a name
    // of that kind too.
    if (!NamedFileExists(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString folder = info.path();
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int i = 1;; ++i) {
        const QString candidate = folder + QLatin1Char('/') + stem + QLatin1Char('(') + QString::number(i)
                                  + QLatin1Char(')') + ext;
        if (!NamedFileExists(candidate))
            return candidate;
    }
}

QString BatchZipShortName(const QString &suggested)
{
    qsizetype cut = suggested.size();
    while (cut > 0 && !IsDelimiter(suggested.at(cut - 1)))
        --cut;
    QString name = suggested.mid(cut).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("batch.zip");
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QStringLiteral(".zip");
    else if (name.endsWith(QLatin1Char('.')))
        name += QStringLiteral("zip");
    return name;
}

int32_t ZipFolderIntoArchive(const QString &archiveName, const QString &baseFolder, const QByteArray &comment,
                             const TZFOnStoreFileEvent &onStore, const TZFFileProgressEvent &onProgress)
{
    // Every name is handled by its own bytes: a batch folder or a saved
    // result named after a text whose name is not UTF-8 is packed too.
    const QString base = AbsoluteName(baseFolder);
    const QString archivePath = AbsoluteName(archiveName);
    const QByteArray archiveBytes = NativeFileName(archivePath);

    // The files to add, listed before the archive is opened.
    QStringList files = FilesBelow(base);
    files.removeAll(archivePath);
    files.sort();

    struct stat old {};
    const bool appending = ::stat(archiveBytes.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const int64_t before = appending ? ZipEntryCount(archivePath) : 0;
    if (before < 0)
        return -1;

    // The new archive is written beside the old one under a name of its own.
    QByteArray workPath = archiveBytes + ".XXXXXX";
    const int workFd = ::mkstemp(workPath.data());
    if (workFd < 0)
        return -1;
    auto fail = [&workPath]() {
        ::unlink(workPath.constData());
        return -1;
    };
    {
        QFile work;
        if (!work.open(workFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(workFd);
            return fail();
        }
        if (appending) {
            QFile in;
            if (!OpenNamedFile(in, archivePath, QIODevice::ReadOnly))
                return fail();
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 16);
                if ((chunk.isEmpty() && in.error() != QFileDevice::NoError) || work.write(chunk) != chunk.size())
                    return fail();
            }
        }
        if (!work.flush())
            return fail();
    }
    zipFile zf = zipOpen64(workPath.constData(), appending ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zf)
        return fail();
    bool ok = true;
    for (const QString &path : std::as_const(files)) {
        const QString relative = QDir(base).relativeFilePath(path);
        if (onStore && !onStore(relative))
            continue;
        if (!StoreOneFile(zf, path, relative, onProgress)) {
            ok = false;
            break;
        }
    }
    const bool closed = zipClose(zf, comment.isEmpty() ? nullptr : comment.constData()) == ZIP_OK;
    if (!ok || !closed)
        return fail();
    const int64_t after = ZipEntryCount(DecodedFileName(workPath));
    const mode_t mode = appending ? (old.st_mode & 0777) : kNewArchiveMode;
    // The whole archive is on the disk before it takes the name, and the
    // name before the count is given: a crash keeps the old archive or the
    // new one.
    if (after < 0 || ::chmod(workPath.constData(), mode) != 0 || !SyncedToDisk(workPath)
        || ::rename(workPath.constData(), archiveBytes.constData()) != 0)
        return fail();
    const qsizetype slash = archiveBytes.lastIndexOf('/');
    if (!SyncedToDisk(slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : archiveBytes.left(slash), true))
        return -1;
    return int32_t(after - before);
}
