#include "core/batch_procedures.h"

#include "outside/file_utils.h"
#include "outside/myfilehandling.h"
#include "outside/zip_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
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

namespace {

// The archive's bytes as the zip writer sees them: written into the save
// that replaces the archive, and, where files are added to an old archive,
// read back from the old one, whose bytes the save starts with (the writer
// reads only the old archive's directory, once, before it writes).
struct TZipOutput {
    QIODevice *out = nullptr;
    QFile *old = nullptr;
    qint64 at = 0;
    qint64 size = 0;
    bool failed = false;
};

voidpf ZipOutputOpen(voidpf opaque, const void *, int) { return opaque; }

uLong ZipOutputRead(voidpf, voidpf stream, void *buffer, uLong size)
{
    auto *z = static_cast<TZipOutput *>(stream);
    if (!z->old || !z->old->seek(z->at)) {
        z->failed = true;
        return 0;
    }
    const qint64 read = z->old->read(static_cast<char *>(buffer), qint64(size));
    if (read < 0) {
        z->failed = true;
        return 0;
    }
    z->at += read;
    return uLong(read);
}

uLong ZipOutputWrite(voidpf, voidpf stream, const void *buffer, uLong size)
{
    auto *z = static_cast<TZipOutput *>(stream);
    if ((z->out->pos() != z->at && !z->out->seek(z->at)) ||
        !WriteWhole(*z->out, static_cast<const char *>(buffer), qint64(size))) {
        z->failed = true;
        return 0;
    }
    z->at += qint64(size);
    z->size = std::max(z->size, z->at);
    return size;
}

ZPOS64_T ZipOutputTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<TZipOutput *>(stream)->at); }

long ZipOutputSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *z = static_cast<TZipOutput *>(stream);
    const qint64 from = origin == ZLIB_FILEFUNC_SEEK_CUR ? z->at : origin == ZLIB_FILEFUNC_SEEK_END ? z->size : 0;
    const qint64 to = from + qint64(offset);
    if (to < 0 || to > z->size)
        return -1;
    z->at = to;
    return 0;
}

int ZipOutputClose(voidpf, voidpf) { return 0; }

int ZipOutputError(voidpf, voidpf stream) { return static_cast<TZipOutput *>(stream)->failed ? 1 : 0; }

}  // namespace

int32_t ZipFolderIntoArchive(const QString &archiveName, const QString &baseFolder, const QByteArray &comment,
                             const TZFOnStoreFileEvent &onStore, const TZFFileProgressEvent &onProgress, QString *error)
{
    // Every name is handled by its own bytes: a batch folder or a saved
    // result named after a text whose name is not UTF-8 is packed too.
    const QString base = AbsoluteName(baseFolder);
    const QString archivePath = AbsoluteName(archiveName);
    const QByteArray archiveBytes = NativeFileName(archivePath);
    const QString shown = FileNameForDisplay(archivePath);
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };

    // The files to add, listed before the archive is opened: not the archive
    // itself, nor what a save ended part way left beside a file (the next
    // save of that file removes it).
    QStringList files = FilesBelow(base);
    files.removeAll(archivePath);
    files.removeIf([](const QString &path) {
        return !SaveTemporaryTarget(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)).isEmpty();
    });
    files.sort();

    struct stat old {};
    const bool appending = ::stat(archiveBytes.constData(), &old) == 0 && S_ISREG(old.st_mode);
    const int64_t before = appending ? ZipEntryCount(archivePath) : 0;
    if (before < 0)
        return failed(QStringLiteral("%1 is not a zip archive that can be added to").arg(shown));

    // The new archive is the shared save's, which replaces the old one only
    // when it is whole: it starts as a copy of the old archive and the new
    // entries are added to it.
    TAtomicSave save;
    QString why;
    if (!save.begin(archivePath, &why, appending ? nullptr : &kNewArchiveMode))
        return failed(why);
    QFile in;
    TZipOutput output;
    output.out = &save.device();
    if (appending) {
        if (!OpenNamedFile(in, archivePath, QIODevice::ReadOnly))
            return failed(QStringLiteral("%1 could not be read").arg(shown));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if ((chunk.isEmpty() && in.error() != QFileDevice::NoError) || !WriteWhole(save.device(), chunk))
                return failed(QStringLiteral("writing %1 failed: %2").arg(shown, save.device().errorString()));
        }
        output.old = &in;
        output.at = output.size = save.device().pos();
    }
    zlib_filefunc64_def io{};
    io.zopen64_file = ZipOutputOpen;
    io.zread_file = ZipOutputRead;
    io.zwrite_file = ZipOutputWrite;
    io.ztell64_file = ZipOutputTell;
    io.zseek64_file = ZipOutputSeek;
    io.zclose_file = ZipOutputClose;
    io.zerror_file = ZipOutputError;
    io.opaque = &output;
    zipFile zf = zipOpen2_64(archiveBytes.constData(), appending ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE,
                             nullptr, &io);
    if (!zf)
        return failed(QStringLiteral("%1 could not be opened as a zip archive").arg(shown));
    bool ok = true;
    int32_t added = 0;
    QString failedFile;
    for (const QString &path : std::as_const(files)) {
        const QString relative = QDir(base).relativeFilePath(path);
        if (onStore && !onStore(relative))
            continue;
        if (!StoreOneFile(zf, path, relative, onProgress)) {
            ok = false;
            failedFile = path;
            break;
        }
        ++added;
    }
    const bool closed = zipClose(zf, comment.isEmpty() ? nullptr : comment.constData()) == ZIP_OK;
    // An old archive's comment longer than the new one leaves bytes past
    // the new end.
    if (!output.failed && closed && output.size > output.at &&
        !static_cast<QFile &>(save.device()).resize(output.at))
        output.failed = true;
    if (output.failed || !closed)
        return failed(QStringLiteral("writing %1 failed: %2").arg(shown, save.device().errorString()));
    if (!ok)
        return failed(QStringLiteral("%1 could not be added to %2").arg(FileNameForDisplay(failedFile), shown));
    // The whole archive is on the disk before it takes the name, and the
    // name before the count is given: a crash keeps the old archive or the
    // new one.
    if (!save.commit(&why))
        return failed(why);
    const qsizetype slash = archiveBytes.lastIndexOf('/');
    SyncedToDisk(slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : archiveBytes.left(slash), true);
    return added;
}
