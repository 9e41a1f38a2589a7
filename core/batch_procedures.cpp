#include "core/batch_procedures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unzip.h>
#include <zip.h>

#include <cstdio>

namespace {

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

// The entries of an archive, -1 when it does not open as one.
int64_t EntriesOf(const QString &archiveName)
{
    const QByteArray path = QFile::encodeName(archiveName);
    unzFile uf = unzOpen64(path.constData());
    if (!uf)
        return -1;
    unz_global_info64 info{};
    const int rc = unzGetGlobalInfo64(uf, &info);
    unzClose(uf);
    return rc == UNZ_OK ? int64_t(info.number_entry) : -1;
}

bool StoreOneFile(zipFile zf, const QString &fullName, const QString &relativeName,
                  const TZFFileProgressEvent &onProgress)
{
    QFile file(fullName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(fullName);
    const QDateTime when = info.lastModified();
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = uInt(when.time().second());
    zi.tmz_date.tm_min = uInt(when.time().minute());
    zi.tmz_date.tm_hour = uInt(when.time().hour());
    zi.tmz_date.tm_mday = uInt(when.date().day());
    zi.tmz_date.tm_mon = uInt(when.date().month() - 1);
    zi.tmz_date.tm_year = uInt(when.date().year());
    const QByteArray name = relativeName.toUtf8();
    const int64_t size = file.size();
    // Names are stored as UTF-8 (general-purpose flag bit 11).
    if (zipOpenNewFileInZip4_64(zf, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, 1 << 11, size >= 0xffffffffLL ? 1 : 0)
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
    if (!QFileInfo::exists(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString folder = info.path();
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    for (int i = 1;; ++i) {
        const QString candidate = folder + QLatin1Char('/') + stem + QLatin1Char('(') + QString::number(i)
                                  + QLatin1Char(')') + ext;
        if (!QFileInfo::exists(candidate))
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
    const QDir base(baseFolder);
    const QString archivePath = QFileInfo(archiveName).absoluteFilePath();

    // The files to add, listed before the archive is opened.
    QStringList files;
    QDirIterator walk(base.absolutePath(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = QFileInfo(walk.next()).absoluteFilePath();
        if (path != archivePath)
            files << path;
    }
    files.sort();

    const bool appending = QFileInfo(archivePath).isFile();
    const int64_t before = appending ? EntriesOf(archivePath) : 0;
    if (before < 0)
        return -1;

    QString workName;
    {
        QTemporaryFile work(archivePath + QStringLiteral(".XXXXXX"));
        work.setAutoRemove(false);
        if (!work.open())
            return -1;
        workName = work.fileName();
    }
    auto fail = [&workName]() {
        QFile::remove(workName);
        return -1;
    };
    if (appending) {
        QFile::remove(workName);
        if (!QFile::copy(archivePath, workName))
            return fail();
    }
    const QByteArray workPath = QFile::encodeName(workName);
    zipFile zf = zipOpen64(workPath.constData(), appending ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    if (!zf)
        return fail();
    bool ok = true;
    for (const QString &path : files) {
        const QString relative = base.relativeFilePath(path);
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
    const int64_t after = EntriesOf(workName);
    const QFileDevice::Permissions permissions =
        appending ? QFileInfo(archivePath).permissions()
                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(workName, permissions);
    if (after < 0 || std::rename(workPath.constData(), QFile::encodeName(archivePath).constData()) != 0)
        return fail();
    return int32_t(after - before);
}
