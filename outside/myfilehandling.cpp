#include "myfilehandling.h"

#include "code_pages.h"
#include "mykpsmall.h"
#include "zip_utils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A list of masks, compiled once for a whole walk.
class TMaskSet {
public:
    explicit TMaskSet(const QString &masks)
    {
        for (QString mask : masks.split(u';', Qt::SkipEmptyParts)) {
            mask = mask.trimmed();
            if (mask.isEmpty())
                continue;
            // Every name matches, the dotless ones too, as the masks of the
            // platform the suite's users learnt them on do.
            if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) {
                any_ = true;
                continue;
            }
            QString pattern;
            for (const QChar c : std::as_const(mask)) {
                if (c == u'*')
                    pattern += QLatin1String(".*");
                else if (c == u'?')
                    pattern += QLatin1Char('.');
                else
                    pattern += QRegularExpression::escape(QString(c));
            }
            patterns_.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                                QRegularExpression::CaseInsensitiveOption
                                                    | QRegularExpression::DotMatchesEverythingOption));
        }
        if (patterns_.isEmpty())
            any_ = true;
    }
    bool Matches(const QString &name) const
    {
        if (any_)
            return true;
        // The regular expressions refuse a text with a lone surrogate (a
        // byte of a name that is not UTF-8): such a byte matches as U+FFFD,
        // which "?" and "*" take and no mask character is.
        QString subject = name;
        for (qsizetype i = 0; i < subject.size(); ++i) {
            const bool pairStart = subject[i].isHighSurrogate() && i + 1 < subject.size() && subject[i + 1].isLowSurrogate();
            if (pairStart) {
                ++i;
                continue;
            }
            if (subject[i].isSurrogate())
                subject[i] = QChar::ReplacementCharacter;
        }
        return std::any_of(patterns_.cbegin(), patterns_.cend(),
                           [&subject](const QRegularExpression &re) { return re.match(subject).hasMatch(); });
    }

private:
    QList<QRegularExpression> patterns_;
    bool any_ = false;
};

enum class TEntryKind { Missing, RegularFile, LinkToFile, Folder, Other, LinkLoop, LinkToNothing, LinkToFolder, LinkToOther };

struct TEntry {
    QByteArray raw;  // the name's own bytes, to look it up in its folder
    QString name;
    TEntryKind kind = TEntryKind::Missing;
    bool ascii = false;  // every byte of the name below 0x80
    bool examined = false;  // size and time read
    int64_t size = 0;
    qint64 msecs = 0;  // last modification, since the epoch
};

}  // namespace

// Moved as plain bytes when a folder's list of them grows: every member is.
Q_DECLARE_TYPEINFO(TEntry, Q_RELOCATABLE_TYPE);

namespace {

qint64 ModificationMSecs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The entry as lstat sees it, looked up in its open folder: links are never
// taken for what they point to, except that a link to a regular file is told
// apart for AcceptSystem.
void Examine(int folderFd, TEntry &entry)
{
    entry.examined = true;
    entry.kind = TEntryKind::Missing;
    struct stat st {};
    if (::fstatat(folderFd, entry.raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        entry.kind = TEntryKind::RegularFile;
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = TEntryKind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::fstatat(folderFd, entry.raw.constData(), &target, 0) != 0)
            entry.kind = errno == ELOOP ? TEntryKind::LinkLoop : TEntryKind::LinkToNothing;
        else if (S_ISREG(target.st_mode))
            entry.kind = TEntryKind::LinkToFile;
        else if (S_ISDIR(target.st_mode))
            entry.kind = TEntryKind::LinkToFolder;
        else
            entry.kind = TEntryKind::LinkToOther;
        if (entry.kind == TEntryKind::LinkToFile)
            st = target;
    } else {
        entry.kind = TEntryKind::Other;
    }
    entry.size = int64_t(st.st_size);
    entry.msecs = ModificationMSecs(st);
}

// The kind the listing itself tells, where that is enough: a folder needs no
// more (it is examined as it is entered), a regular file is examined only
// once it is to be listed, links and entries of a kind the file system does
// not tell are examined at once.
void ExamineListed(int folderFd, const dirent &listed, TEntry &entry)
{
    switch (listed.d_type) {
    case DT_DIR: entry.kind = TEntryKind::Folder; return;
    case DT_REG: entry.kind = TEntryKind::RegularFile; return;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: entry.kind = TEntryKind::Other; return;
    default: Examine(folderFd, entry);
    }
}

// Why a link that is not followed is left alone; empty for any other entry.
QString UnfollowedLinkWhy(TEntryKind kind)
{
    switch (kind) {
    case TEntryKind::LinkLoop: return QStringLiteral("a link that loops");
    case TEntryKind::LinkToNothing: return QStringLiteral("a link to nothing");
    case TEntryKind::LinkToFolder: return QStringLiteral("a link to a folder, not followed");
    case TEntryKind::LinkToOther: return QStringLiteral("a link to something that is neither a file nor a folder");
    default: return QString();
    }
}

bool NameOrder(const TEntry &a, const TEntry &b)
{
    // Between names of ASCII alone, folding case is folding A-Z, and the
    // bytes order as the UTF-16 units do: the same order, without decoding.
    if (a.ascii && b.ascii) {
        const int foldedBytes = qstricmp(a.raw.constData(), b.raw.constData());
        return foldedBytes != 0 ? foldedBytes < 0 : std::strcmp(a.raw.constData(), b.raw.constData()) < 0;
    }
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
}

bool IsZipName(const QString &name) { return name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive); }

QString CleanFolder(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    return QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace

bool FileNameMatchesMask(const QString &name, const QString &masks) { return TMaskSet(masks).Matches(name); }

namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;

// A byte that is not UTF-8 is a low surrogate of its own. The same code
// unit after a high surrogate is the second half of a character beyond the
// first plane (U+1F4A9 is D83D DCA9), which a name in UTF-8 holds as such.
bool IsEscapedByte(const QString &name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && name.at(i - 1).isHighSurrogate());
}

bool HoldsEscapedBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (IsEscapedByte(name, i))
            return true;
    return false;
}

}  // namespace

QString DecodedFileName(const QByteArray &raw)
{
    const TUTF8Check whole = CheckUTF8(raw);
    if (whole.valid && !whole.cutOffAtEnd)
        return QString::fromUtf8(raw);
    QString name;
    const qsizetype size = raw.size();
    for (qsizetype i = 0; i < size;) {
        const auto lead = uint8_t(raw[i]);
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length > 0 && i + length <= size) {
            const QByteArrayView sequence(raw.constData() + i, length);
            const TUTF8Check check = CheckUTF8(sequence);
            if (check.valid && !check.cutOffAtEnd) {
                name += QString::fromUtf8(sequence);
                i += length;
                continue;
            }
        }
        name += QChar(char16_t(kEscapedByteBase + lead));
        ++i;
    }
    return name;
}

QByteArray NativeFileName(const QString &name)
{
    if (!HoldsEscapedBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    QString run;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (IsEscapedByte(name, i)) {
            bytes += run.toUtf8();
            run.clear();
            bytes += char(c.unicode() - kEscapedByteBase);
        } else {
            run += c;
        }
    }
    bytes += run.toUtf8();
    return bytes;
}

QString FileNameForDisplay(const QString &name)
{
    if (!HoldsEscapedBytes(name))
        return name;
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (IsEscapedByte(name, i))
            shown += QStringLiteral("\\x")
                     + QStringLiteral("%1").arg(c.unicode() - kEscapedByteBase, 2, 16, QLatin1Char('0')).toUpper();
        else
            shown += c;
    }
    return shown;
}

bool OpenNamedFile(QFile &file, const QString &name, QIODevice::OpenMode mode)
{
    if (!HoldsEscapedBytes(name)) {
        file.setFileName(name);
        return file.open(mode);
    }
    // Qt cannot spell such a name: the file is opened by its own bytes.
    // As QFile: writing creates the file; write-only empties it unless it
    // appends, reading and writing keeps it unless asked to empty it.
    int flags = O_CLOEXEC;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags |= O_RDWR | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0)
                 | ((mode & QIODevice::Truncate) ? O_TRUNC : 0);
    else if (mode & QIODevice::WriteOnly)
        flags |= O_WRONLY | O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : O_TRUNC);
    else
        flags |= O_RDONLY;
    const int fd = ::open(NativeFileName(name).constData(), flags, 0666);
    if (fd < 0)
        return false;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool NamedFileIsRegular(const QString &name, int64_t *size)
{
    struct stat st {};
    if (::stat(NativeFileName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = int64_t(st.st_size);
    return true;
}

bool NamedFileExists(const QString &name)
{
    struct stat st {};
    return !name.isEmpty() && ::lstat(NativeFileName(name).constData(), &st) == 0;
}

bool RenameNamedFile(const QString &from, const QString &to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    // Qt's rename never replaces and moves across file systems too; it only
    // cannot spell a name that is not valid UTF-8.
    if (!HoldsEscapedBytes(from) && !HoldsEscapedBytes(to))
        return QFile::rename(from, to);
    const QByteArray source = NativeFileName(from);
    const QByteArray target = NativeFileName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // A file system without the no-replace rename: a new link fails where
    // the name is taken, so nothing is replaced either.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    if (::unlink(source.constData()) == 0)
        return true;
    ::unlink(target.constData());
    return false;
}

bool RemoveNamedFile(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QByteArray encoded = NativeFileName(name);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(encoded.constData()) == 0;
}

bool MakeNamedFolder(const QString &path, QString *why)
{
    const auto failed = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (path.isEmpty())
        return failed(QStringLiteral("no folder named"));
    const QByteArray encoded = NativeFileName(path);
    struct stat st {};
    if (::stat(encoded.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) || failed(QStringLiteral("a file of that name is in the way"));
    // Each missing folder on the way, from the top down.
    for (qsizetype slash = encoded.indexOf('/', 1); ; slash = encoded.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? encoded : encoded.left(slash);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
        if (slash < 0)
            break;
    }
    if (::stat(encoded.constData(), &st) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // A file on the way stops the last mkdir with "exists".
    return S_ISDIR(st.st_mode) || failed(QStringLiteral("a file of that name is in the way"));
}

bool SetNamedFileModified(const QString &name, const QDateTime &when)
{
    if (name.isEmpty() || !when.isValid())
        return false;
    const qint64 ms = when.toMSecsSinceEpoch();
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    times[1].tv_nsec = long((ms - qint64(times[1].tv_sec) * 1000) * 1000000);
    return ::utimensat(AT_FDCWD, NativeFileName(name).constData(), times, 0) == 0;
}

QString FileFilterWithinFilterText(const QString &filterText)
{
    const QString text = filterText.trimmed();
    const qsizetype open = text.lastIndexOf(u'(');
    const qsizetype close = open >= 0 ? text.indexOf(u')', open) : -1;
    const QString mask = close > open ? text.mid(open + 1, close - open - 1).trimmed() : text;
    return mask.isEmpty() ? QStringLiteral("*.*") : mask;
}

QString DriveWithMostFreeSpace()
{
    QString best;
    qint64 mostFree = -1;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.isReadOnly())
            continue;
        const qint64 free = volume.bytesAvailable();
        if (free > mostFree) {
            mostFree = free;
            best = volume.rootPath();
        }
    }
    if (best.size() > 1 && best.endsWith(u'/'))
        best.chop(1);
    return best;
}

bool ReadSizeAndTime(TMySearchRec &rec)
{
    if (rec.SizeAndTimeRead)
        return true;
    struct stat st {};
    if (::lstat(NativeFileName(rec.FullName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    rec.Size = int64_t(st.st_size);
    rec.Time = TFileTime::FromMSecsSinceEpoch(ModificationMSecs(st));
    rec.SizeAndTimeRead = true;
    return true;
}

// ---------------------------------------------------------------------------

bool TFileAndDirIterator::ReadSizeAndTimeOf(TMySearchRec &rec)
{
    if (ReadSizeAndTime(rec))
        return true;
    Skipped(rec.FullName, QStringLiteral("cannot be read"));
    return false;
}

void TFileAndDirIterator::SetExcludedDirs(const QStringList &folders)
{
    excluded_.clear();
    for (const QString &folder : folders)
        if (!folder.trimmed().isEmpty())
            excluded_.append(CleanFolder(folder.trimmed()));
}

void TFileAndDirIterator::Clear()
{
    dirs_.clear();
    files_.clear();
    inHeadDir_ = 0;
    stopped_ = false;
}

bool TFileAndDirIterator::IsExcluded(const QString &folder) const
{
    return std::any_of(excluded_.cbegin(), excluded_.cend(), [&folder](const QString &ex) {
        return folder == ex || (folder.startsWith(ex) && (ex.endsWith(u'/') || folder.at(ex.size()) == u'/'));
    });
}

void TFileAndDirIterator::Skipped(const QString &name, const QString &why)
{
    if (OnSkipped)
        OnSkipped(name, why);
}

QList<TMySearchRec> TFileAndDirIterator::FilesInDir(int dirIndex) const
{
    QList<TMySearchRec> inDir;
    for (const TMySearchRec &rec : files_)
        if (rec.DirIndex == dirIndex)
            inDir.append(rec);
    return inDir;
}

// What one walk carries from folder to folder.
struct TFileAndDirIterator::TWalk {
    TMaskSet files;
    TMaskSet folders;
    TMaskSet members;
    QSet<QPair<dev_t, ino_t>> visited;
    int filesSinceYield = 0;

    // The yield routine looks at the clock on every call, which costs more
    // than gathering a file: the walk calls it once every so many files and
    // folders, and before each archive, whose members take longer to list.
    static constexpr int kFilesBetweenYields = 64;
    void YieldNow()
    {
        filesSinceYield = 0;
        MyYieldProcess();
    }
    void YieldWhenDue()
    {
        if (++filesSinceYield >= kFilesBetweenYields)
            YieldNow();
    }
};

// One folder being walked: its entries by kind, and the open folder, which
// its entries are looked up in.
struct TFileAndDirIterator::TFolderListing {
    QString folder;
    QString prefix;  // the folder with a trailing "/"
    std::unique_ptr<DIR, int (*)(DIR *)> dir{nullptr, ::closedir};
    QList<TEntry> files;
    QList<TEntry> folders;
    QList<TEntry> links;  // links that are not followed, when they are reported
};

int TFileAndDirIterator::IterateFindingFiles()
{
    const QString head = CleanFolder(HeadDir);
    if (head.isEmpty() || stopped_)
        return FilesFound();
    TWalk walk{TMaskSet(FileMask), TMaskSet(DirMask), TMaskSet(ZipMask), {}};
    WalkFolder(walk, head, 0);
    return FilesFound();
}

void TFileAndDirIterator::WalkFolder(TWalk &walk, const QString &folder, int depth)
{
    // A folder counts as a file between yields: a tree of empty folders
    // yields too.
    walk.YieldWhenDue();
    TFolderListing listing;
    if (!OpenFolder(walk, folder, depth, listing))
        return;
    const int dirIndex = int(dirs_.size());
    dirs_.append(folder);
    if (OnFoundDir)
        OnFoundDir(folder);
    ReadEntries(listing);
    int matched = 0;
    int regular = 0;
    if (!GatherFiles(walk, listing, dirIndex, depth, matched, regular) || !ReportUnfollowedLinks(walk, listing))
        return;
    // Sub-folders are opened by their own paths: only one folder is open at
    // a time, however deep the tree.
    listing.dir.reset();
    const int folderNumber = dirIndex + 1;
    if (OnDirExamining)
        OnDirExamining(folder, folderNumber, matched, regular);
    if (OnDirProgress)
        OnDirProgress(folderNumber);
    if (IncludeSubFolders)
        WalkSubFolders(walk, listing, depth);
}

bool TFileAndDirIterator::OpenFolder(TWalk &walk, const QString &folder, int depth, TFolderListing &listing)
{
    // The head folder may be named through a link; below it links are not
    // followed (they are not listed as folders at all).
    const QByteArray encoded = NativeFileName(folder);
    struct stat st {};
    const int rc = depth == 0 ? ::stat(encoded.constData(), &st) : ::lstat(encoded.constData(), &st);
    if (rc != 0 || !S_ISDIR(st.st_mode)) {
        QString why = QStringLiteral("not a folder");
        if (rc != 0 && ReportLinks)
            why = errno == ELOOP ? QStringLiteral("a link that loops")
                  : errno == ENOENT ? QStringLiteral("no such folder")
                                    : QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
        Skipped(folder, why);
        return false;
    }
    const QPair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (walk.visited.contains(id))
        return false;
    walk.visited.insert(id);
    // readdir rather than QDirIterator: the latter drops names that are not
    // valid UTF-8 without a word, and every file is to be seen.
    listing.dir.reset(::access(encoded.constData(), R_OK | X_OK) == 0 ? ::opendir(encoded.constData()) : nullptr);
    if (!listing.dir) {
        Skipped(folder, ReportLinks ? QStringLiteral("cannot read the folder: ") + QString::fromLocal8Bit(std::strerror(errno))
                                    : QStringLiteral("cannot read the folder"));
        return false;
    }
    listing.folder = folder;
    listing.prefix = folder.endsWith(u'/') ? folder : folder + QLatin1Char('/');
    return true;
}

void TFileAndDirIterator::ReadEntries(TFolderListing &listing)
{
    const int fd = ::dirfd(listing.dir.get());
    while (const dirent *raw = ::readdir(listing.dir.get())) {
        TEntry entry;
        entry.raw = QByteArray(raw->d_name);
        if (entry.raw == "." || entry.raw == "..")
            continue;
        entry.ascii = std::all_of(entry.raw.cbegin(), entry.raw.cend(), [](char c) { return uint8_t(c) < 0x80; });
        entry.name = entry.ascii ? QString::fromLatin1(entry.raw) : DecodedFileName(entry.raw);
        ExamineListed(fd, *raw, entry);
        if (entry.kind == TEntryKind::Missing)
            Skipped(listing.prefix + entry.name, QStringLiteral("cannot be read"));
        else if (entry.kind == TEntryKind::Folder)
            listing.folders.append(std::move(entry));
        else if (entry.kind == TEntryKind::RegularFile || entry.kind == TEntryKind::LinkToFile)
            listing.files.append(std::move(entry));
        else if (ReportLinks && !UnfollowedLinkWhy(entry.kind).isEmpty())
            listing.links.append(std::move(entry));
    }
    if (SortByName) {
        std::sort(listing.files.begin(), listing.files.end(), NameOrder);
        std::sort(listing.folders.begin(), listing.folders.end(), NameOrder);
        std::sort(listing.links.begin(), listing.links.end(), NameOrder);
    }
}

bool TFileAndDirIterator::GatherFiles(TWalk &walk, TFolderListing &listing, int dirIndex, int depth, int &matched,
                                      int &regular)
{
    const int fd = ::dirfd(listing.dir.get());
    for (TEntry &entry : listing.files) {
        if (stopped_)
            return false;
        walk.YieldWhenDue();
        if (entry.kind == TEntryKind::RegularFile)
            ++regular;
        if (entry.kind == TEntryKind::LinkToFile && !AcceptSystem && !ReportLinks)
            continue;
        if (!AcceptHidden && entry.name.startsWith(u'.'))
            continue;
        const QString full = listing.prefix + entry.name;
        if (ReadZipFiles && IsZipName(entry.name)) {
            walk.YieldNow();
            const int before = FilesFound();
            AddZipMembers(walk, full, dirIndex, depth == 0);
            matched += FilesFound() - before;
            continue;
        }
        if (LiteralFileMask ? entry.name != FileMask : !walk.files.Matches(entry.name))
            continue;
        if (!entry.examined && !LazySizeAndTime) {
            Examine(fd, entry);
            if (entry.kind == TEntryKind::Missing)
                Skipped(full, QStringLiteral("cannot be read"));
            if (entry.kind != TEntryKind::RegularFile)
                continue;
        }
        TMySearchRec rec;
        rec.Name = entry.name;
        rec.Folder = listing.folder;
        rec.FullName = full;
        if (entry.examined) {
            rec.Size = entry.size;
            rec.Time = TFileTime::FromMSecsSinceEpoch(entry.msecs);
        } else {
            rec.SizeAndTimeRead = false;
        }
        rec.DirIndex = dirIndex;
        files_.append(std::move(rec));
        ++matched;
        if (depth == 0)
            ++inHeadDir_;
    }
    return true;
}

bool TFileAndDirIterator::ReportUnfollowedLinks(const TWalk &walk, const TFolderListing &listing)
{
    for (const TEntry &entry : listing.links) {
        if (stopped_)
            return false;
        if (!AcceptHidden && entry.name.startsWith(u'.'))
            continue;
        // A link to a folder stands in for a sub-folder, any other for a file.
        const bool matches = entry.kind == TEntryKind::LinkToFolder
                                 ? IncludeSubFolders && walk.folders.Matches(entry.name)
                                 : (LiteralFileMask ? entry.name == FileMask : walk.files.Matches(entry.name));
        if (matches)
            Skipped(listing.prefix + entry.name, UnfollowedLinkWhy(entry.kind));
    }
    return true;
}

void TFileAndDirIterator::WalkSubFolders(TWalk &walk, const TFolderListing &listing, int depth)
{
    for (const TEntry &entry : listing.folders) {
        if (stopped_)
            return;
        if (!AcceptHidden && entry.name.startsWith(u'.'))
            continue;
        if (!walk.folders.Matches(entry.name))
            continue;
        const QString sub = listing.prefix + entry.name;
        if (IsExcluded(sub))
            continue;
        WalkFolder(walk, sub, depth + 1);
    }
}

void TFileAndDirIterator::AddZipMembers(TWalk &walk, const QString &archive, int dirIndex, bool inHead)
{
    QList<TZipEntryInfo> members;
    if (!ListZipEntries(archive, members)) {
        Skipped(archive, QStringLiteral("damaged zip archive"));
        return;
    }
    for (const TZipEntryInfo &member : std::as_const(members)) {
        if (stopped_)
            return;
        if (member.isFolder)
            continue;
        const qsizetype slash = member.name.lastIndexOf(u'/');
        const QString name = member.name.mid(slash + 1);
        if (name.isEmpty() || !walk.files.Matches(name) || !walk.members.Matches(name))
            continue;
        TMySearchRec rec;
        rec.Name = name;
        rec.Folder = slash < 0 ? archive : archive + QLatin1Char('/') + member.name.left(slash);
        rec.FullName = archive + QLatin1Char('/') + member.name;
        rec.Size = member.size;
        rec.Time = member.lastWrite;
        rec.ZipEntry = member.number;
        rec.ZipArchive = archive;
        rec.DirIndex = dirIndex;
        files_.append(rec);
        if (inHead)
            ++inHeadDir_;
    }
    if (OnZipRead)
        OnZipRead(archive);
}

int TFileAndDirIterator::ProcessAllFilesFound()
{
    const int count = FilesFound();
    int handed = 0;
    int lastDir = -1;
    int lastPercent = -1;
    // A copy: a handler may Clear() or gather again.
    const QList<TMySearchRec> files = files_;
    const QStringList dirs = dirs_;
    for (const TMySearchRec &rec : files) {
        MyYieldProcess();
        if (stopped_)
            break;
        if (rec.DirIndex != lastDir) {
            lastDir = rec.DirIndex;
            if (OnProcessingADir)
                OnProcessingADir(dirs.value(rec.DirIndex), rec.DirIndex + 1);
            if (stopped_)
                break;
        }
        if (OnProcessingAFile)
            OnProcessingAFile(rec.FullName, rec);
        ++handed;
        const int percent = int(int64_t(handed) * 100 / count);
        if (percent != lastPercent) {
            lastPercent = percent;
            if (OnFilesProgress)
                OnFilesProgress(percent);
        }
    }
    return handed;
}
