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
    bool MatchesEvery() const { return any_; }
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


}  // namespace

// One entry of a folder being walked.
struct TWalkEntry {
    uint32_t at = 0;  // where the name's own bytes begin in its folder's block (a NUL ends them)
    uint16_t length = 0;  // bytes of the name
    TEntryKind kind = TEntryKind::Missing;
    bool ascii = false;  // every byte of the name below 0x80
    bool examined = false;  // size and time read
    int64_t size = 0;
    qint64 msecs = 0;  // last modification, since the epoch
    // The name decoded, once it is wanted (a mask, a sort, a record).
    QString name;
};

namespace {

qint64 ModificationMSecs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The entry as lstat sees it, looked up in its open folder: links are never
// taken for what they point to, except that a link to a regular file is told
// apart for AcceptSystem.
void Examine(int folderFd, const char *raw, TWalkEntry &entry)
{
    entry.examined = true;
    entry.kind = TEntryKind::Missing;
    struct stat st {};
    if (::fstatat(folderFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        entry.kind = TEntryKind::RegularFile;
    } else if (S_ISDIR(st.st_mode)) {
        entry.kind = TEntryKind::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::fstatat(folderFd, raw, &target, 0) != 0)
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
void ExamineListed(int folderFd, const dirent &listed, TWalkEntry &entry)
{
    switch (listed.d_type) {
    case DT_DIR: entry.kind = TEntryKind::Folder; return;
    case DT_REG: entry.kind = TEntryKind::RegularFile; return;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK: entry.kind = TEntryKind::Other; return;
    default: Examine(folderFd, listed.d_name, entry);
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

// The names of ASCII alone in A-Z folded to a-z, byte by byte; then the
// shorter first.
int AsciiFoldedCompare(const char *a, size_t aLength, const char *b, size_t bLength)
{
    const size_t common = std::min(aLength, bLength);
    for (size_t i = 0; i < common; ++i) {
        const auto x = uint8_t(a[i]);
        const auto y = uint8_t(b[i]);
        if (x == y)
            continue;
        const int foldedX = x >= 'A' && x <= 'Z' ? x + 32 : x;
        const int foldedY = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (foldedX != foldedY)
            return foldedX - foldedY;
    }
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

// Case folded, then in code order. Between names of ASCII alone, folding
// case is folding A-Z, and the bytes order as the UTF-16 units do: the same
// order, without decoding. `block` holds the names' bytes.
bool NameOrder(const char *block, const TWalkEntry &a, const TWalkEntry &b)
{
    const QLatin1StringView asciiA(block + a.at, a.length);
    const QLatin1StringView asciiB(block + b.at, b.length);
    if (a.ascii && b.ascii) {
        const int folded = AsciiFoldedCompare(asciiA.data(), asciiA.size(), asciiB.data(), asciiB.size());
        return folded != 0 ? folded < 0 : std::memcmp(asciiA.data(), asciiB.data(), size_t(a.length)) < 0;
    }
    if (a.ascii) {
        const int folded = asciiA.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : asciiA.compare(b.name, Qt::CaseSensitive) < 0;
    }
    if (b.ascii) {
        const int folded = asciiB.compare(a.name, Qt::CaseInsensitive);
        return folded != 0 ? folded > 0 : asciiB.compare(a.name, Qt::CaseSensitive) > 0;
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

bool NamedFileIsLink(const QString &name)
{
    struct stat st {};
    return !name.isEmpty() && ::lstat(NativeFileName(name).constData(), &st) == 0 && S_ISLNK(st.st_mode);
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
    gathered_.clear();
    gatheredNames_.clear();
    made_.clear();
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
    for (int i = 0; i < FilesFound(); ++i)
        if (GatheredDirIndex(i) == dirIndex)
            inDir.append(GatheredFile(i));
    return inDir;
}

const QList<TMySearchRec> &TFileAndDirIterator::FoundFiles() const
{
    if (gathered_.empty())
        return files_;
    while (made_.size() < qsizetype(gathered_.size()))
        made_.append(GatheredFile(int(made_.size())));
    return made_;
}

TMySearchRec TFileAndDirIterator::GatheredFile(int i) const
{
    if (gathered_.empty())
        return files_.at(i);
    const TGatheredName &gathered = gathered_[size_t(i)];
    bool ascii = false;
    const QByteArray raw = GatheredName(i, ascii);
    TMySearchRec rec;
    rec.Name = ascii ? QString::fromLatin1(raw) : DecodedFileName(raw);
    rec.Folder = dirs_.at(gathered.dirIndex);
    rec.FullName.reserve(rec.Folder.size() + 1 + rec.Name.size());
    rec.FullName += rec.Folder;
    if (!rec.Folder.endsWith(u'/'))
        rec.FullName += u'/';
    rec.FullName += rec.Name;
    if (gathered.examined) {
        rec.Size = gathered.size;
        rec.Time = TFileTime::FromMSecsSinceEpoch(gathered.msecs);
    } else {
        rec.SizeAndTimeRead = false;
    }
    rec.DirIndex = gathered.dirIndex;
    return rec;
}

QByteArray TFileAndDirIterator::GatheredName(int i, bool &ascii) const
{
    if (gathered_.empty()) {
        const QByteArray raw = NativeFileName(files_.at(i).Name);
        ascii = std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uint8_t(c) < 0x80; });
        return raw;
    }
    const TGatheredName &gathered = gathered_[size_t(i)];
    ascii = gathered.ascii;
    return QByteArray::fromRawData(gatheredNames_.data() + gathered.at, qsizetype(gathered.length));
}

bool TFileAndDirIterator::GatheredBefore(int i, int k) const
{
    if (gathered_.empty())
        return i < k;
    const auto entryOf = [this](int at) {
        const TGatheredName &gathered = gathered_[size_t(at)];
        TWalkEntry entry;
        entry.at = gathered.at;
        entry.length = gathered.length;
        entry.ascii = gathered.ascii;
        if (!entry.ascii)
            entry.name = DecodedFileName(QByteArray(gatheredNames_.data() + gathered.at, gathered.length));
        return entry;
    };
    return NameOrder(gatheredNames_.data(), entryOf(i), entryOf(k));
}

int TFileAndDirIterator::GatheredDirIndex(int i) const
{
    return gathered_.empty() ? files_.at(i).DirIndex : gathered_[size_t(i)].dirIndex;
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
    std::string names;  // the entries' names, each followed by a NUL
    std::vector<TWalkEntry> files;
    std::vector<TWalkEntry> folders;
    std::vector<TWalkEntry> links;  // links that are not followed, when they are reported

    const char *Raw(const TWalkEntry &entry) const { return names.data() + entry.at; }
    bool Hidden(const TWalkEntry &entry) const { return *Raw(entry) == '.'; }
    const QString &Name(TWalkEntry &entry) const
    {
        if (entry.name.isNull())
            entry.name = entry.ascii ? QString::fromLatin1(Raw(entry), entry.length)
                                     : DecodedFileName(QByteArray(Raw(entry), entry.length));
        return entry.name;
    }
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
    listing.names.reserve(4096);
    listing.files.reserve(64);
    while (const dirent *raw = ::readdir(listing.dir.get())) {
        const char *name = raw->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        TWalkEntry entry;
        entry.at = uint32_t(listing.names.size());
        entry.length = uint16_t(std::strlen(name));
        listing.names.append(name, size_t(entry.length) + 1);
        const QByteArrayView bytes(name, entry.length);
        entry.ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uint8_t(c) < 0x80; });
        ExamineListed(fd, *raw, entry);
        if (entry.kind == TEntryKind::Missing)
            Skipped(listing.prefix + listing.Name(entry), QStringLiteral("cannot be read"));
        else if (entry.kind == TEntryKind::Folder)
            listing.folders.push_back(std::move(entry));
        else if (entry.kind == TEntryKind::RegularFile || entry.kind == TEntryKind::LinkToFile)
            listing.files.push_back(std::move(entry));
        else if (ReportLinks && !UnfollowedLinkWhy(entry.kind).isEmpty())
            listing.links.push_back(std::move(entry));
    }
    if (!SortByName)
        return;
    // A walk of names alone leaves a folder's files as they are listed:
    // GatheredBefore tells their order where it is wanted.
    if (!NamesOnly())
        SortByNameOrder(listing, listing.files);
    SortByNameOrder(listing, listing.folders);
    SortByNameOrder(listing, listing.links);
}

void TFileAndDirIterator::SortByNameOrder(const TFolderListing &listing, std::vector<TWalkEntry> &entries)
{
    // The order compares the decoded names of all but ASCII ones.
    for (TWalkEntry &entry : entries)
        if (!entry.ascii)
            listing.Name(entry);
    std::sort(entries.begin(), entries.end(), [block = listing.names.data()](const TWalkEntry &a, const TWalkEntry &b) {
        return NameOrder(block, a, b);
    });
}

bool TFileAndDirIterator::GatherFiles(TWalk &walk, TFolderListing &listing, int dirIndex, int depth, int &matched,
                                      int &regular)
{
    const int fd = ::dirfd(listing.dir.get());
    for (TWalkEntry &entry : listing.files) {
        if (stopped_)
            return false;
        walk.YieldWhenDue();
        if (entry.kind == TEntryKind::RegularFile)
            ++regular;
        if (entry.kind == TEntryKind::LinkToFile && !AcceptSystem && !ReportLinks)
            continue;
        if (!AcceptHidden && listing.Hidden(entry))
            continue;
        if (ReadZipFiles && IsZipName(listing.Name(entry))) {
            walk.YieldNow();
            const int before = FilesFound();
            AddZipMembers(walk, listing.prefix + entry.name, dirIndex, depth == 0);
            matched += FilesFound() - before;
            continue;
        }
        if (!MatchesFileMask(walk, listing, entry))
            continue;
        if (!entry.examined && !LazySizeAndTime && !NamesOnly()) {
            Examine(fd, listing.Raw(entry), entry);
            if (entry.kind == TEntryKind::Missing)
                Skipped(listing.prefix + listing.Name(entry), QStringLiteral("cannot be read"));
            if (entry.kind != TEntryKind::RegularFile)
                continue;
        }
        if (NamesOnly())
            GatherName(listing, entry, dirIndex);
        else
            GatherRecord(listing, entry, dirIndex);
        ++matched;
        if (depth == 0)
            ++inHeadDir_;
    }
    return true;
}

bool TFileAndDirIterator::MatchesFileMask(const TWalk &walk, const TFolderListing &listing, TWalkEntry &entry) const
{
    if (LiteralFileMask)
        return listing.Name(entry) == FileMask;
    return walk.files.MatchesEvery() || walk.files.Matches(listing.Name(entry));
}

void TFileAndDirIterator::GatherRecord(const TFolderListing &listing, TWalkEntry &entry, int dirIndex)
{
    TMySearchRec rec;
    rec.Name = listing.Name(entry);
    rec.Folder = listing.folder;
    rec.FullName = listing.prefix + rec.Name;
    if (entry.examined) {
        rec.Size = entry.size;
        rec.Time = TFileTime::FromMSecsSinceEpoch(entry.msecs);
    } else {
        rec.SizeAndTimeRead = false;
    }
    rec.DirIndex = dirIndex;
    files_.append(std::move(rec));
}

void TFileAndDirIterator::GatherName(const TFolderListing &listing, const TWalkEntry &entry, int dirIndex)
{
    TGatheredName gathered;
    gathered.dirIndex = dirIndex;
    gathered.at = uint32_t(gatheredNames_.size());
    gathered.length = entry.length;
    gathered.ascii = entry.ascii;
    gathered.examined = entry.examined;
    gathered.size = entry.size;
    gathered.msecs = entry.msecs;
    gatheredNames_.append(listing.Raw(entry), size_t(entry.length));
    gathered_.push_back(gathered);
}

bool TFileAndDirIterator::ReportUnfollowedLinks(const TWalk &walk, TFolderListing &listing)
{
    for (TWalkEntry &entry : listing.links) {
        if (stopped_)
            return false;
        if (!AcceptHidden && listing.Hidden(entry))
            continue;
        // A link to a folder stands in for a sub-folder, any other for a file.
        const bool matches = entry.kind == TEntryKind::LinkToFolder
                                 ? IncludeSubFolders && walk.folders.Matches(listing.Name(entry))
                                 : MatchesFileMask(walk, listing, entry);
        if (matches)
            Skipped(listing.prefix + listing.Name(entry), UnfollowedLinkWhy(entry.kind));
    }
    return true;
}

void TFileAndDirIterator::WalkSubFolders(TWalk &walk, TFolderListing &listing, int depth)
{
    for (TWalkEntry &entry : listing.folders) {
        if (stopped_)
            return;
        if (!AcceptHidden && listing.Hidden(entry))
            continue;
        if (!walk.folders.MatchesEvery() && !walk.folders.Matches(listing.Name(entry)))
            continue;
        const QString sub = listing.prefix + listing.Name(entry);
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
    const QList<TMySearchRec> files = FoundFiles();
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
