#pragma once
// The file-and-folder iterator the programs walk folders with, and the
// mask helpers it shares with them.
//
// Use:
//     TFileAndDirIterator it;
//     it.Clear();
//     it.HeadDir = folder;  it.FileMask = "*.txt;*.xml";  it.IncludeSubFolders = true;
//     it.OnProcessingAFile = [&](const QString &name, const TMySearchRec &rec) { ... };
//     it.IterateFindingFiles();     // gathers; FilesFound(), FilesFoundInHeadDir()
//     it.ProcessAllFilesFound();    // hands each gathered file over, in order
//
// Gathering walks the head folder, then (when asked) each sub-folder depth
// first, the entries of every folder in name order (case ignored, ties in
// code order). Only regular files are listed: links (to files or folders),
// FIFOs, sockets and devices never are, and links to folders are not
// followed. "Hidden" is a name that begins with "."; AcceptSystem lets
// links to regular files in too. A folder that cannot be read, a name that is
// not valid in the file-name encoding and a damaged zip archive are reported
// through OnSkipped and left alone.
//
// With ReadZipFiles a file ending in ".zip" (any case) is not listed itself:
// its members that match both FileMask and ZipMask are, in central-directory
// order, each under the combined name "<archive>/<member name>" with its
// 1-based entry number (ZipEntry); a damaged archive lists no members.
//
// Events (all on the calling thread; the walk yields as it goes, by time:
// the event loop runs at most once every 50 ms):
//   gathering   OnFoundDir(folder) as a folder is entered, before its files;
//               OnDirExamining(folder, n, matched, outOf) and OnDirProgress(n)
//               once its entries are read (n counts folders from 1; matched
//               is the number of its files gathered, outOf its regular files);
//               OnZipRead(archive) once an archive's members are listed
//   handing     OnProcessingADir(folder, n) before the first file of each
//               folder that has files; OnProcessingAFile(full name, record)
//               per file; OnFilesProgress(percent) as the share handed rises
// Stop() ends either run before its next file; Clear() and a new run start
// afresh.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file's last modification time. The walk keeps the system's figure and
// makes the date-and-time in local time only when it is asked for, as most
// callers never look at it and making one reads the time zone rules. It
// answers as a QDateTime does and turns into one where one is wanted.
class TFileTime {
public:
    TFileTime() = default;
    TFileTime(const QDateTime &time) : time_(time) {}  // NOLINT: stands in for a QDateTime
    static TFileTime FromMSecsSinceEpoch(qint64 msecs)
    {
        TFileTime time;
        time.msecs_ = msecs;
        time.fromMSecs_ = true;
        return time;
    }

    bool isValid() const { return fromMSecs_ || time_.isValid(); }
    qint64 toMSecsSinceEpoch() const { return fromMSecs_ ? msecs_ : time_.toMSecsSinceEpoch(); }
    qint64 toSecsSinceEpoch() const { return toMSecsSinceEpoch() / 1000; }
    QDateTime toDateTime() const { return fromMSecs_ ? QDateTime::fromMSecsSinceEpoch(msecs_) : time_; }
    operator QDateTime() const { return toDateTime(); }  // NOLINT: stands in for a QDateTime
    QDate date() const { return toDateTime().date(); }

private:
    QDateTime time_;  // as given, when not made from a figure
    qint64 msecs_ = 0;
    bool fromMSecs_ = false;
};

// One gathered file.
struct TMySearchRec {
    QString Name;        // the file's own name (a member's name without its folders)
    QString Folder;      // its folder without trailing "/"; for a member "<archive>[/<member folder>]"
    QString FullName;    // Folder + "/" + Name
    int64_t Size = 0;    // bytes; a member's uncompressed size as its archive claims
    TFileTime Time;      // last modification
    int32_t ZipEntry = 0;  // 0 for a plain file, else the member's 1-based number
    QString ZipArchive;  // the archive's full name for a member, else empty
    int32_t DirIndex = 0;  // index in FoundDirs() of the folder that was walked to find it
    // False for a file gathered by a walk with LazySizeAndTime until
    // ReadSizeAndTime reads them: Size and Time hold nothing before.
    bool SizeAndTimeRead = true;
};

// Moved as plain bytes when a list of them grows: every member is.
Q_DECLARE_TYPEINFO(TMySearchRec, Q_RELOCATABLE_TYPE);

// Reads the size and time of a file whose walk left them unread, by its full
// name (a link is not followed: it was not one when the walk listed it).
// True when they are read now or were already; false, with the record as it
// was, when the file is no longer a regular file that can be looked at (it
// was removed or replaced since the walk).
bool ReadSizeAndTime(TMySearchRec &rec);

// True when the name matches one of the masks separated by ";" (blanks
// around each are dropped). "*" stands for any run of characters, "?" for
// one; letters match in either case; "*.*" and "*" match every name, with or
// without a dot. An empty mask list matches every name.
bool FileNameMatchesMask(const QString &name, const QString &masks);

// A file name as the system spells it, in bytes, and back: valid UTF-8 is
// decoded as such, any other byte becomes U+DC80 + (byte - 0x80).
QString DecodedFileName(const QByteArray &raw);
QByteArray NativeFileName(const QString &name);
// The name with each such byte shown as "\xNN" (upper-case hex digits).
QString FileNameForDisplay(const QString &name);
// Opens the file by its own bytes where Qt could not spell its name; a plain
// QFile::open otherwise. Write modes create or truncate as QFile does.
bool OpenNamedFile(QFile &file, const QString &name, QIODevice::OpenMode mode);
// Whether the name is a regular file (links followed), and its size.
bool NamedFileIsRegular(const QString &name, int64_t *size = nullptr);
// Whether anything has the name, a link that leads nowhere too.
bool NamedFileExists(const QString &name);
// Whether the name itself is a symbolic link (wherever it leads).
bool NamedFileIsLink(const QString &name);
// Renames by the names' own bytes; never replaces anything that has the new
// name already (false then).
bool RenameNamedFile(const QString &from, const QString &to);
// Deletes the file (not a folder) by its own bytes.
bool RemoveNamedFile(const QString &name);
// Makes the folder, and any missing on its way; true when it is a folder now.
// Otherwise why (when given) says what stopped it: the system's reason, or
// that a file of the name is in the way.
bool MakeNamedFolder(const QString &path, QString *why = nullptr);
// Sets the file's last modification time; ownership is enough, no write access
// is needed.
bool SetNamedFileModified(const QString &name, const QDateTime &when);

// The file mask inside the text of a filter choice: "Text files (*.txt)"
// gives "*.txt", "Web files (*.xml;*.htm)" gives "*.xml;*.htm"; a text
// without brackets is the mask itself, trimmed; an empty text gives "*.*".
QString FileFilterWithinFilterText(const QString &filterText);

// The root of the mounted, ready, writable file system with the most bytes
// free for this user, without trailing "/" (except for "/" itself); empty
// when there is none. Only looked at, never written to.
QString DriveWithMostFreeSpace();

struct TWalkEntry;

class TFileAndDirIterator {
public:
    using TFolderEvent = std::function<void(const QString &folder)>;
    using TFolderNumberEvent = std::function<void(int folderNumber)>;
    using TDirExaminingEvent = std::function<void(const QString &folder, int folderNumber, int matched, int outOf)>;
    using TProcessingADirEvent = std::function<void(const QString &folder, int folderNumber)>;
    using TFileEvent = std::function<void(const QString &fullName, const TMySearchRec &rec)>;
    using TPercentEvent = std::function<void(int percent)>;
    using TSkippedEvent = std::function<void(const QString &name, const QString &why)>;

    // Settings; Clear() leaves them as they are.
    QString HeadDir;
    QString FileMask = QStringLiteral("*.*");
    QString DirMask = QStringLiteral("*.*");  // sub-folders entered
    QString ZipMask = QStringLiteral("*.*");  // members listed (besides FileMask)
    bool IncludeSubFolders = false;
    bool AcceptHidden = false;
    bool AcceptSystem = false;
    bool SortByName = true;  // otherwise the order the system lists them in
    bool ReadZipFiles = false;
    // FileMask is one file name, matched exactly: "*", "?" and ";" in it are
    // characters of the name, not wildcards or separators.
    bool LiteralFileMask = false;
    // Links get a word: a link to a regular file is listed (whatever
    // AcceptSystem says); a link that loops, one to nothing and one to
    // anything else is reported through OnSkipped with why ("a link that
    // loops", "a link to nothing", "a link to a folder, not followed"), when
    // its name matches the file mask (for a link to a folder: when sub-folders
    // are walked and it matches DirMask). A head folder or sub-folder that
    // cannot be walked is reported with the system's reason.
    bool ReportLinks = false;
    // Regular files are listed without their size and time, which are read
    // only when asked for (ReadSizeAndTimeOf): a walk that looks at most
    // files by name alone does not look each one up. Links to files and
    // entries whose kind the folder listing does not tell are looked up as
    // the walk meets them, as always.
    bool LazySizeAndTime = false;
    // Regular files are gathered by their names alone: a file is its
    // folder's number and its name's bytes in one block for the whole walk,
    // and its record is made only when it is asked for (GatheredFile; the
    // other calls make every record they hand over). For a walk whose
    // caller passes most names by after one look at their bytes
    // (GatheredName). Sizes and times are left unread as with
    // LazySizeAndTime. The files of one folder stay in the order the system
    // lists them in (GatheredBefore tells their name order); folders are
    // walked in name order as always. Not with ReadZipFiles, which gathers
    // records as always; change it only after Clear().
    bool GatherNamesOnly = false;

    TFolderEvent OnFoundDir;
    TFolderEvent OnZipRead;
    TDirExaminingEvent OnDirExamining;
    TFolderNumberEvent OnDirProgress;
    TProcessingADirEvent OnProcessingADir;
    TFileEvent OnProcessingAFile;
    TPercentEvent OnFilesProgress;
    TSkippedEvent OnSkipped;

    // Folders (full paths) that are not entered, nor anything below them.
    void SetExcludedDirs(const QStringList &folders);
    QStringList ExcludedDirs() const { return excluded_; }

    // Forgets what was gathered and a stop request.
    void Clear();
    // Gathers the matching files below HeadDir (adding to what an earlier
    // run gathered unless Clear() came between); the number gathered in all.
    // An empty or missing head folder gathers nothing.
    int IterateFindingFiles();
    // Hands every gathered file to OnProcessingAFile in order; ends early
    // after Stop(). The number handed over.
    int ProcessAllFilesFound();
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

    int FilesFound() const { return int(gathered_.empty() ? files_.size() : gathered_.size()); }
    // Gathered files that lie directly in the head folder (members of its
    // archives included).
    int FilesFoundInHeadDir() const { return inHeadDir_; }
    const QList<TMySearchRec> &FoundFiles() const;
    // Gathered file i (0 <= i < FilesFound()), and its name's own bytes,
    // with ascii set when every byte is below 0x80. After a walk of names
    // alone the bytes are not copied: they last until the next walk or
    // Clear().
    TMySearchRec GatheredFile(int i) const;
    QByteArray GatheredName(int i, bool &ascii) const;
    int GatheredDirIndex(int i) const;
    // Whether gathered file i comes before file k of the same folder in the
    // name order (case folded, then code order).
    bool GatheredBefore(int i, int k) const;
    // ReadSizeAndTime, reporting a file that can no longer be read through
    // OnSkipped ("cannot be read"), as the walk reports one it cannot look
    // up.
    bool ReadSizeAndTimeOf(TMySearchRec &rec);
    // Every folder walked, in walking order (the head folder first).
    const QStringList &FoundDirs() const { return dirs_; }
    // The files gathered in folder `dirIndex`, in order.
    QList<TMySearchRec> FilesInDir(int dirIndex) const;

private:
    struct TWalk;
    struct TFolderListing;
    // The steps of the walk through one folder: OpenFolder checks it is a
    // folder not walked yet and opens it (reporting why not); ReadEntries
    // lists its entries by kind; the others gather its files, report its
    // links that are not followed and walk its sub-folders.
    void WalkFolder(TWalk &walk, const QString &folder, int depth);
    bool OpenFolder(TWalk &walk, const QString &folder, int depth, TFolderListing &listing);
    void ReadEntries(TFolderListing &listing);
    // These two answer false when the walk was stopped on the way.
    bool GatherFiles(TWalk &walk, TFolderListing &listing, int dirIndex, int depth, int &matched, int &regular);
    bool ReportUnfollowedLinks(const TWalk &walk, TFolderListing &listing);
    void WalkSubFolders(TWalk &walk, TFolderListing &listing, int depth);
    // GatherFiles' steps: whether a file's name matches, and the file kept
    // as a record or by its name alone.
    bool MatchesFileMask(const TWalk &walk, const TFolderListing &listing, TWalkEntry &entry) const;
    void GatherRecord(const TFolderListing &listing, TWalkEntry &entry, int dirIndex);
    void GatherName(const TFolderListing &listing, const TWalkEntry &entry, int dirIndex);
    bool NamesOnly() const { return GatherNamesOnly && !ReadZipFiles; }
    static void SortByNameOrder(const TFolderListing &listing, std::vector<TWalkEntry> &entries);
    void AddZipMembers(TWalk &walk, const QString &archive, int dirIndex, bool inHead);
    bool IsExcluded(const QString &folder) const;
    void Skipped(const QString &name, const QString &why);

    QStringList excluded_;
    QStringList dirs_;
    QList<TMySearchRec> files_;
    // A file gathered by its name alone: the name's bytes in gatheredNames_.
    struct TGatheredName {
        int32_t dirIndex = 0;
        uint32_t at = 0;
        uint16_t length = 0;
        bool ascii = false;
        bool examined = false;  // looked up as the walk met it: a link to a file, or a kind the listing did not tell
        int64_t size = 0;
        qint64 msecs = 0;
    };
    std::vector<TGatheredName> gathered_;
    std::string gatheredNames_;
    // The records of the files gathered by name, once FoundFiles() made them.
    mutable QList<TMySearchRec> made_;
    int inHeadDir_ = 0;
    bool stopped_ = false;
};
