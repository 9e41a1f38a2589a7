/*
 * Keeps a set of chosen texts as lists that belong together: file holders, the folders they point
 * into by index, and notes. Files come from a folder walk, single names, another set or a saved
 * stream; AddedAFile filters all but those from the stream. The checking and converting loops
 * yield as they go, and StopCollecting ends them by clearing Processing_Files and ends a folder
 * walk through peruse. Sorting, duplicate removal and conversion to UTF-16 work on the same list.
 * Zip members go by archive path, slash and member name, which the helpers here join and split.
 */
#include "core/chosenfilesbase_private.h"


#include "outside/code_pages.h"
#include "outside/file_checks.h"
#include "outside/file_insertion.h"
#include "outside/file_names.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/locale_utilities.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/myfilehandling.h"
#include "outside/mykpsmall.h"
#include "outside/text_file_encoding.h"
#include "outside/sysutils_format.h"
#include "outside/user_folders.h"
#include "outside/zip_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// How much of a file or zip member is read for a quick look at its kind: 65536 bytes.
constexpr qsizetype sniffBytes = 64 * 1024;
// The pieces in which a thorough look reads the rest of a file, so that a large text is not held
// in memory whole.
constexpr qsizetype scanChunkBytes = 1024 * 1024;
// A thorough look at a zip member reads at most this much of it into memory.
constexpr qint64 thoroughMemberBytes = 64 * 1024 * 1024;
// Bytes a stored file takes at least: the record's 64, the name's count and
// the jump list's count.
constexpr qint64 minStoredFileBytes = 64 + 4 + 4;

// What makes two entries the same file for CheckDuplicates.
struct TDuplicateKey {
    double lastWrite;
    int32_t zipEntry;
    int32_t folderIndex;
    QString name;
    // All four fields must match exactly, the time included. The size is not among them because
    // CheckDuplicates compares only files of one size at a time.
    bool operator==(const TDuplicateKey &) const = default;
};

// Takes in the same four fields as operator==, since QSet needs equal keys to have equal hashes. A
// field hashed here but not compared there would break the lookup.
size_t qHash(const TDuplicateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.lastWrite, key.zipEntry, key.folderIndex, key.name);
}

// Compares rather than subtracts: the difference of two 64-bit sizes or random keys could overflow
// or wrap and give the wrong sign.
int compareValues(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool isDelimiter(QChar c) { return c == u'/' || c == u'\\'; }

// The part after the last path delimiter.
QString lastPart(const QString &path)
{
    // Trailing delimiters are stepped over first, so "/home/texts/" gives "texts". A path made of
    // delimiters alone gives an empty name.
    qsizetype end = path.size();
    while (end > 0 && isDelimiter(path[end - 1]))
        --end;
    qsizetype start = end;
    while (start > 0 && !isDelimiter(path[start - 1]))
        --start;
    return path.mid(start, end - start);
}

// The extension with its dot, as the run-time library takes it: from the
// last dot of the name, or empty.
QString extensionOf(const QString &fileName)
{
    // Looks at the whole string, so callers pass a name without its folder; a dot in a folder name
    // would otherwise bring part of the path into the result.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot);
}

// The folder list is stored as lines, so a folder whose name holds a line
// break could not be read back into the same list.
bool folderNameStorable(const QString &path) { return !path.contains(u'\n') && !path.contains(u'\r'); }

// Removes line breaks from both ends (where the stored text may carry them)
// and nothing else, so names that end in blanks keep them.
QString withoutEndLineBreaks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u'\r' || text[start] == u'\n'))
        ++start;
    while (end > start && (text[end - 1] == u'\r' || text[end - 1] == u'\n'))
        --end;
    return text.mid(start, end - start);
}

// Folder 0 is stored as -1 and folder 3 as -4, so a stored index is negative even for the first
// folder, which ReadFromStream insists on. The sum is done in 64 bits and held at the lowest
// 32-bit value, so it cannot overflow.
int32_t storedFolderIndex(int32_t index)
{
    const int64_t stored = -std::abs(int64_t(index)) - 1;
    return int32_t(std::max<int64_t>(stored, std::numeric_limits<int32_t>::min()));
}

// Undoes storedFolderIndex for indices from 0 up: -1 gives 0 and -4 gives 3. Widening first
// matters for the lowest 32-bit value, whose negation does not fit in 32 bits; it gives
// 2147483647.
int32_t folderIndexFromStored(int32_t stored) { return int32_t(-int64_t(stored) - 1); }

// ---- contents kinds

bool startsWith(QByteArrayView bytes, QByteArrayView prefix)
{
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

// The kind that marks or signatures at the start decide, or 0.
uint8_t markedKind(QByteArrayView head)
{
    if (head.size() >= 2 && uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xFE)
        return fcUTF16;
    if (head.size() >= 2 && uint8_t(head[0]) == 0xFE && uint8_t(head[1]) == 0xFF)
        return fcUTF16BigEndian;
    if (IsUTF8Signature(head))
        return fcUTF8;
    if (startsWith(head, "%PDF-") || startsWith(head, QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return fcDocument;
    if (startsWith(head, QByteArrayView("PK\x03\x04", 4)))
        return fcZippedDocument;
    // These two tests judge the contents of a text without a mark, so they come after the exact
    // marks and signatures.
    if (IsTextUnicode(head))
        return fcUTF16;
    if (IsTextUnicodeBigEndian(head))
        return fcUTF16BigEndian;
    return 0;
}

// Where the last (possibly cut-off) UTF-8 sequence of the bytes starts.
qsizetype startOfLastSequence(QByteArrayView bytes)
{
    qsizetype pos = bytes.size();
    // Steps back over at most four bytes, the longest a UTF-8 sequence can be, until it meets a
    // byte that does not continue a sequence. For the bytes 61 E2 82 it stops at position 1, so E2
    // 82 is what gets carried on.
    while (pos > 0 && bytes.size() - pos < 4) {
        --pos;
        if ((uint8_t(bytes[pos]) & 0xC0) != 0x80)
            break;
    }
    return pos;
}

// The UTF-8 test over a text read in chunks: a sequence cut by a chunk's end
// is carried into the next chunk.
class TUtf8Scan {
public:
    void Feed(QByteArrayView chunk)
    {
        // Once a chunk was invalid the answer cannot change, so later chunks are ignored.
        if (!valid_)
            return;
        // The carried bytes go in front of the new chunk, so a character split between two reads
        // is checked as one.
        QByteArray data = carry_ + chunk.toByteArray();
        carry_.clear();
        const TUTF8Check check = CheckUTF8(data);
        if (!check.valid) {
            valid_ = false;
            return;
        }
        // A text of plain ASCII leaves this false, IsUTF8AtEnd then says no, and FileContentsType
        // calls the text fcAnsi.
        multiByte_ = multiByte_ || check.hasMultiByte;
        if (check.cutOffAtEnd)
            carry_ = data.mid(startOfLastSequence(data));
    }
    bool Valid() const { return valid_; }
    // At the end of the text: valid, nothing left cut off, and some multi-byte
    // sequence seen.
    bool IsUTF8AtEnd() const { return valid_ && carry_.isEmpty() && multiByte_; }

private:
    QByteArray carry_;
    bool valid_ = true;
    bool multiByte_ = false;
};

// ---- zip archives

class TUnzip {
public:
    // By the archive name's own bytes: a name that is not UTF-8 opens too.
    explicit TUnzip(const QString &archive)
        : handle_(NamedFileIsRegular(archive) ? unzOpen64(NativeFileName(archive).constData()) : nullptr)
    {
    }
    ~TUnzip()
    {
        if (handle_)
            unzClose(handle_);
    }
    // Copying is barred because two objects holding one handle would close it twice.
    TUnzip(const TUnzip &) = delete;
    TUnzip &operator=(const TUnzip &) = delete;
    unzFile get() const { return handle_; }
    // True when the archive was opened; callers test it before they hand get() to the unzip
    // library.
    explicit operator bool() const { return handle_ != nullptr; }

private:
    unzFile handle_;
};

// The member name: UTF-8 when the archive says so or the bytes are UTF-8,
// otherwise the DOS code page that zip archives default to.
QString memberName(const QByteArray &raw, uLong flags)
{
    bool cutOff = false;
    // Bit 11 of a zip entry's flags says that its name is UTF-8; when it is set the bytes are
    // taken at their word and not tested.
    if ((flags & (1u << 11)) != 0 || (CheckedUTF(raw, cutOff) && !cutOff))
        return QString::fromUtf8(raw);
    return ConvertedToWideString(raw, 437);
}

// Fills info for the member the archive stands at, which goToMember or unzGoToNextFile has to have
// set. It leaves info.number alone.
bool currentMember(unzFile zip, TZipMemberInfo &info)
{
    unz_file_info64 raw{};
    if (unzGetCurrentFileInfo64(zip, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // The first call gave only the length of the name; a second one fetches the name into a buffer
    // of that size. An empty name needs no second call.
    QByteArray name(qsizetype(raw.size_filename), '\0');
    if (raw.size_filename > 0
        && unzGetCurrentFileInfo64(zip, &raw, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    info.name = memberName(name, raw.flag);
    // A recorded size beyond the signed 64-bit range is held at its top, so it cannot turn
    // negative.
    info.size = raw.uncompressed_size > uint64_t(std::numeric_limits<int64_t>::max())
                    ? std::numeric_limits<int64_t>::max()
                    : int64_t(raw.uncompressed_size);
    info.isFolder = info.name.endsWith(u'/') || info.name.endsWith(u'\\');
    const tm_unz &t = raw.tmu_date;
    // tm_mon counts months from 0 and QDate from 1, so a 2 stands for March.
    const QDate date(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday));
    const QTime time(int(t.tm_hour), int(t.tm_min), int(t.tm_sec));
    // An invalid date gives 0; a valid date with an invalid time counts from midnight.
    info.lastWrite = date.isValid() ? QDateTimeToDateTime(QDateTime(date, time.isValid() ? time : QTime(0, 0))) : 0;
    return true;
}

// Makes member number (1-based) the current one.
bool goToMember(unzFile zip, int32_t number)
{
    if (number < 1)
        return false;
    // Members are reached by stepping from the first, so the cost grows with the number: member 3
    // takes one unzGoToFirstFile and two unzGoToNextFile. A number past the end makes a step fail
    // and gives false.
    int rc = unzGoToFirstFile(zip);
    for (int32_t i = 1; i < number && rc == UNZ_OK; ++i)
        rc = unzGoToNextFile(zip);
    return rc == UNZ_OK;
}

// Reads the current member into the sink, at most maxBytes of it; the check
// sum is tested when the member was read to its end.
bool readCurrentMember(unzFile zip, qint64 maxBytes, const std::function<bool(const char *, int)> &sink,
                       QString *error)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        if (error)
            *error = QStringLiteral("the member cannot be opened (damaged or encrypted)");
        return false;
    }
    QByteArray buffer(64 * 1024, '\0');
    qint64 total = 0;
    bool ok = true;
    while (total < maxBytes) {
        // The last read is cut to what is left of maxBytes: with a limit of 100000, a first read
        // that fills its 65536 bytes is followed by one asking for 34464.
        const unsigned want = unsigned(std::min<qint64>(buffer.size(), maxBytes - total));
        const int n = unzReadCurrentFile(zip, buffer.data(), want);
        if (n < 0) {
            ok = false;
            if (error)
                *error = QStringLiteral("the member is damaged");
            break;
        }
        if (n == 0)
            break;
        // The sink can end the reading by returning false. ReadZipMember's sink does not do so;
        // that of ExtractedZipMember does when a write fails.
        if (!sink(buffer.constData(), n)) {
            ok = false;
            if (error)
                *error = QStringLiteral("the member's copy cannot be written");
            break;
        }
        total += n;
    }
    const int closed = unzCloseCurrentFile(zip);
    // A total below maxBytes means that the loop ended because the member did, so the sum covers
    // all its data. A member cut by the limit, or exactly as long as the limit, is not tested.
    if (ok && total < maxBytes && closed == UNZ_CRCERROR) {
        ok = false;
        if (error)
            *error = QStringLiteral("the member fails its check sum");
    }
    return ok;
}

// The members of archives looked up by name, each archive listed once.
class TZipLookup {
public:
    // The member's number: the recorded one while that entry still has the
    // name, else the first entry of that name; 0 when the archive lacks it
    // or cannot be read.
    int32_t NumberOf(const QString &archive, const QString &member, int32_t recorded)
    {
        // An archive is listed at its first lookup. One that cannot be read is stored with empty
        // lists, so it is not tried again and its members get 0.
        auto found = archives_.find(archive);
        if (found == archives_.end()) {
            TArchive listed;
            QList<TZipMemberInfo> members;
            if (ListZipMembers(archive, members)) {
                for (const TZipMemberInfo &m : members) {
                    listed.names.append(m.name);
                    // The first entry of a name wins; a later one of the same name is reached only
                    // through its recorded number.
                    if (!listed.numbers.contains(m.name))
                        listed.numbers.insert(m.name, m.number);
                }
            }
            found = archives_.insert(archive, listed);
        }
        // Position and number must agree here, so this relies on ListZipMembers giving the members
        // in number order from 1. Of two entries with one name, say 2 and 5, a recorded 5 stays 5.
        if (recorded >= 1 && recorded <= found->names.size() && found->names[recorded - 1] == member)
            return recorded;
        return found->numbers.value(member, 0);
    }

private:
    struct TArchive {
        QStringList names;  // by number - 1
        QHash<QString, int32_t> numbers;
    };
    QHash<QString, TArchive> archives_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Julian day numbers

double DateTimeToJulianAddingConst(TDateTime value) { return value + JulianAddedConst; }

// Undoes DateTimeToJulianAddingConst. text_date holds the Julian form and last_write the TDateTime
// form, so a value passing from one to the other has to go through this pair.
TDateTime JulianToDateTimeRemovingConst(double julian) { return julian - JulianAddedConst; }

namespace {

// The format with four-digit years: a two-digit year of a short notation
// would read back a century out.
QString withFourDigitYears(QString format)
{
    // The test keeps a format that already has four y's from getting eight; "dd/MM/yy" becomes
    // "dd/MM/yyyy".
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

}  // namespace

QString JulianToStringRemovingConst(double julian)
{
    // NaN and infinity are turned away before the conversion to a date. A value without a valid
    // date gives an empty text, and the time of day is not shown.
    if (!std::isfinite(julian))
        return {};
    const QDate date = DateTimeToQDate(JulianToDateTimeRemovingConst(julian));
    if (!date.isValid())
        return {};
    const QLocale locale;
    return locale.toString(date, withFourDigitYears(locale.dateFormat(QLocale::ShortFormat)));
}

// Tries the ISO forms first, as they read the same in any locale, then the formats of the user's
// locale. julian is written only when a form fits, so the caller's value survives a failed parse.
bool UserStrDateAndTimeParsed(const QString &text, double &julian)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const auto take = [&julian](TDateTime value) {
        julian = DateTimeToJulianAddingConst(value);
        return true;
    };
    // An ISO date alone takes ten characters, so a longer text may hold a time as well. A blank at
    // position 10 becomes a T: "2011-03-04 10:20" is read as "2011-03-04T10:20".
    if (t.size() > 10) {
        QString isoText = t;
        if (isoText[10] == u' ')
            isoText[10] = u'T';
        const QDateTime iso = QDateTime::fromString(isoText, Qt::ISODate);
        if (iso.isValid())
            return take(QDateTimeToDateTime(iso));
    } else {
        const QDate isoDate = QDate::fromString(t, Qt::ISODate);
        if (isoDate.isValid())
            return take(QDateToDateTime(isoDate));
    }
    const QLocale locale;
    for (QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
        // The form with four-digit years goes first; the locale's own form then takes texts typed
        // with shorter years. Date with time is tried before the date alone.
        for (const QString &format : {withFourDigitYears(locale.dateTimeFormat(type)), locale.dateTimeFormat(type)}) {
            const QDateTime dt = locale.toDateTime(t, format);
            if (dt.isValid())
                return take(QDateTimeToDateTime(dt));
        }
        for (const QString &format : {withFourDigitYears(locale.dateFormat(type)), locale.dateFormat(type)}) {
            const QDate d = locale.toDate(t, format);
            if (d.isValid())
                return take(QDateToDateTime(d));
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Small texts

QString IntToDecStr(int64_t value) { return QLocale().toString(qlonglong(value)); }

QString FolderNamesAsText(const QStringList &folders, int maxFolders)
{
    QStringList names;
    for (const QString &folder : folders) {
        if (names.size() >= maxFolders)
            break;
        // A folder without a name of its own, such as "/", is left out and does not count towards
        // maxFolders.
        const QString name = lastPart(folder);
        if (!name.isEmpty())
            names << name;
    }
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Contents kinds

uint8_t FileBufferType(QByteArrayView bytes, bool complete)
{
    if (const uint8_t marked = markedKind(bytes))
        return marked;
    const TUTF8Check check = CheckUTF8(bytes);
    // A sequence cut off at the end speaks against UTF-8 only when the bytes are the whole text,
    // since a sample may end in the middle of a character. Valid text without multi-byte
    // characters is plain ASCII and counts as fcAnsi.
    if (check.valid && check.hasMultiByte && !(complete && check.cutOffAtEnd))
        return fcUTF8;
    return fcAnsi;
}

// Returns 0 when the file cannot be opened or its start cannot be read. A mark at the start
// decides at once; otherwise a quick look judges the first 65536 bytes, and a thorough one runs
// the UTF-8 test over the rest too.
uint8_t FileContentsType(const QString &fileName, bool thorough)
{
    QFile file;
    if (!OpenNamedFile(file, fileName, QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(sniffBytes);
    if (file.error() != QFileDevice::NoError)
        return 0;
    if (const uint8_t marked = markedKind(head))
        return marked;
    // A file that ended within the head needs no scan even when a thorough look is asked for: it
    // is judged as complete.
    if (!thorough || file.atEnd())
        return FileBufferType(head, file.atEnd());
    TUtf8Scan scan;
    scan.Feed(head);
    while (scan.Valid() && !file.atEnd()) {
        const QByteArray chunk = file.read(scanChunkBytes);
        // An empty read ends the loop even where atEnd does not report the end, so the loop cannot
        // run for ever.
        if (chunk.isEmpty())
            break;
        scan.Feed(chunk);
    }
    return scan.IsUTF8AtEnd() ? fcUTF8 : fcAnsi;
}

int FileContentsComparison(uint8_t a, uint8_t b) { return compareValues(a, b); }

// ---------------------------------------------------------------------------
// Zip members

QString ZipMemberFullName(const QString &archive, const QString &member)
{
    return archive + QLatin1Char('/') + member;
}

bool SplitZipMemberFullName(const QString &fullName, QString &archive, QString &member)
{
    // Tries each prefix that ends before a slash, shortest first, until one is a regular file. In
    // "/data/a.zip/docs/x.txt", "/data" is a folder, "/data/a.zip" is the archive and "docs/x.txt"
    // the member. The search starts at 1 to pass over a leading slash.
    for (qsizetype slash = fullName.indexOf(u'/', 1); slash > 0; slash = fullName.indexOf(u'/', slash + 1)) {
        const QString prefix = fullName.left(slash);
        if (NamedFileIsRegular(prefix)) {
            archive = prefix;
            member = fullName.mid(slash + 1);
            // An archive name followed by a bare slash gives false, with archive already set and
            // member empty.
            return !member.isEmpty();
        }
    }
    return false;
}

bool ListZipMembers(const QString &archive, QList<TZipMemberInfo> &members, QString *error)
{
    members.clear();
    QList<TZipEntryInfo> entries;
    if (!ListZipEntries(archive, entries)) {
        // The archive is opened once more only to choose the message: when the unzip library can
        // open it, it is told as damaged, otherwise as no readable archive.
        if (error)
            *error = TUnzip(archive) ? QStringLiteral("%1 is a damaged zip archive").arg(FileNameForDisplay(archive))
                                     : QStringLiteral("%1 is no readable zip archive").arg(FileNameForDisplay(archive));
        return false;
    }
    members.reserve(entries.size());
    for (const TZipEntryInfo &entry : entries) {
        TZipMemberInfo info;
        info.name = entry.name;
        info.number = entry.number;
        info.size = entry.size;
        info.lastWrite = entry.lastWrite.isValid() ? QDateTimeToDateTime(entry.lastWrite) : 0;
        info.isFolder = entry.isFolder;
        members.append(info);
    }
    return true;
}

bool ReadZipMember(const QString &archive, int32_t number, qint64 maxBytes, QByteArray &bytes, QString *error)
{
    // Emptied first and filled only after success, so a failed read does not leave part of a
    // member with the caller.
    bytes.clear();
    TUnzip zip(archive);
    if (!zip || !goToMember(zip.get(), number)) {
        if (error)
            *error = QStringLiteral("%1 holds no member %2").arg(FileNameForDisplay(archive)).arg(number);
        return false;
    }
    QByteArray read;
    // Stopping at maxBytes is no failure: the caller gets the first part and can tell from its
    // size that the limit was reached, as CheckForUnicode does.
    const bool ok = readCurrentMember(
        zip.get(), maxBytes,
        [&read](const char *data, int n) {
            read.append(data, n);
            return true;
        },
        error);
    if (ok)
        bytes = std::move(read);
    return ok;
}

// Unpacks one member into folder and returns the new file's full name, or an empty string with the
// reason in error. The member numbered zipEntry is tried first and must still carry the expected
// name; searching by name is the fallback.
QString ExtractedZipMember(const QString &fullName, int32_t zipEntry, const QString &folder, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    QString archive, member;
    if (zipEntry < 1 || !SplitZipMemberFullName(fullName, archive, member))
        return failed(QStringLiteral("%1 is no member of a zip archive").arg(FileNameForDisplay(fullName)));
    TUnzip zip(archive);
    if (!zip)
        return failed(QStringLiteral("%1 cannot be opened as a zip archive").arg(FileNameForDisplay(archive)));
    TZipMemberInfo info;
    bool located = goToMember(zip.get(), zipEntry) && currentMember(zip.get(), info) && info.name == member;
    if (!located) {
        // The archive has changed since the member was chosen: look it up by name.
        int rc = unzGoToFirstFile(zip.get());
        while (rc == UNZ_OK && !located) {
            located = currentMember(zip.get(), info) && info.name == member;
            if (!located)
                rc = unzGoToNextFile(zip.get());
        }
    }
    if (!located || info.isFolder)
        return failed(QStringLiteral("%1 holds no file %2").arg(FileNameForDisplay(archive), member));
    if (folder.isEmpty())
        return failed(QStringLiteral("%1 has no folder to be extracted to").arg(FileNameForDisplay(fullName)));
    const QString target = SafeFilePath(folder, member);
    // A member that does not unpack is told as such; a copy the disk did
    // not take, by the save's own words.
    QString unpacking;
    bool copyFailed = false;
    QString why;
    const bool saved = SaveFileAtomically(
        target,
        [&](QIODevice &out) {
            // The limit is out of reach, so the member is read to its end and its check sum is
            // tested. A wrong sum makes the callback return false, and the save then fails.
            return readCurrentMember(
                zip.get(), std::numeric_limits<qint64>::max(),
                [&](const char *data, int n) {
                    // Remembered because readCurrentMember fills in unpacking for a failed write
                    // too. Without the flag a full disk would be told as a member that does not
                    // unpack.
                    copyFailed = out.write(data, n) != n;
                    return !copyFailed;
                },
                &unpacking);
        },
        &why);
    if (!saved && !copyFailed && !unpacking.isEmpty())
        return failed(QStringLiteral("%1 was not extracted to %2: %3")
                          .arg(FileNameForDisplay(fullName), FileNameForDisplay(target), unpacking));
    if (!saved)
        return failed(why);
    return target;
}

QString OpenedAZipFileToTempDir(const QString &fullName, int32_t zipEntry, QString *error)
{
    return ExtractedZipMember(fullName, zipEntry, PrivateWorkingFolder(), error);
}

// ---------------------------------------------------------------------------
// Holders and lists

TChosenFileHolder::TChosenFileHolder(const TChosenFile_BaseRec &rec) : data(rec), jumps_(std::make_unique<TMVLongintList>())
{
    // The jumps are copied into a list of the holder's own, so two holders made from one record do
    // not share jumps.
    if (rec.jump_list)
        for (int32_t position : rec.jump_list->Values())
            jumps_->Add(position);
    // Records copied from data carry this plain pointer along. It is good only while the holder
    // lives, and a change made through it changes the holder's jumps.
    data.jump_list = jumps_.get();
}

void TChosenFilesList::SortTheJumps()
{
    for (int i = 0; i < Count(); ++i) {
        MyYieldProcess();
        // The count is tested again because code run during the yield may have shortened the list.
        if (i < Count())
            Items(i)->Jumps().Sort();
    }
}

// Keeps a copy of the item that CompareWithBase measures others against. The random key is kept
// apart, as it belongs to the holder and not to its record.
void TChosenFilesList::SetBase(const TChosenFileHolder &item, int key)
{
    base = item.data;
    baseRandom_ = item.random_key;
}

// Measures item against the copy that SetBase took, by the key that CurrentKey picks out of keys,
// so SetBase has to be called first. A key not listed here makes all items equal.
int TChosenFilesList::CompareWithBase(const TChosenFileHolder &item)
{
    const TChosenFile_BaseRec &d = item.data;
    switch (keys[size_t(CurrentKey())]) {
    case chosen_caminho:
        // Goes by the index and not by the name, so folders sort in the order in which they joined
        // the set.
        return CompareLongints(d.folder_index, base.folder_index);
    case chosen_nome_arquivo:
        return CollatedCompare(LOCALE_USER_DEFAULT, NORM_IGNORECASE, d.file_name, base.file_name);
    case chosen_tamanho:
        return compareValues(d.size, base.size);
    case chosen_palavras:
        return CompareLongints(d.words, base.words);
    case chosen_tipo_de_arquivo:
        return FileContentsComparison(d.kind, base.kind);
    case chosen_randomico:
        return compareValues(item.random_key, baseRandom_);
    case chosen_data_textual:
        return CompareJulianDates(d.text_date, base.text_date);
    case chosen_whether_unwanted:
        return compareValues(d.status, base.status);
    }
    return 0;
}

QString TChosenTextLines::Text() const { return join(QStringLiteral("\r\n")); }

// Takes CR LF, a lone CR and a lone LF as line ends. Empty lines between others are kept, but a
// break at the very end starts no further line: a, CR LF, CR LF, b, CR LF give three lines, the
// middle one empty.
void TChosenTextLines::SetText(const QString &text)
{
    clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        append(text.mid(start, end - start));
        // The LF of a CR LF pair is stepped over, as it would otherwise count as a second, empty
        // line.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------
// The folder walker

// The chosen texts walk folders with the suite's file iterator, listing
// hidden files and links to files as well, and zip members when asked. The
// walk remembers the folders it added itself: files going into a folder that
// was there before call for the duplicate check.
class TPeruseDir {
public:
    TPeruseDir(const QString &mask, bool withSubFolders, bool withinZips)
    {
        iterator.FileMask = mask;
        iterator.IncludeSubFolders = withSubFolders;
        iterator.ReadZipFiles = withinZips;
        iterator.AcceptHidden = true;
        iterator.AcceptSystem = true;
    }
    void Stop()
    {
        // Both are needed: the iterator's Stop ends the gathering of names, and the flag ends the
        // loop in AddedFolderContents that adds them.
        stopped = true;
        iterator.Stop();
    }
    void NoteFolder(TSharedChosenFilesClass &set, const TChosenDirRec &info)
    {
        // A folder added by this walk had no files in the set before it, so nothing there can be a
        // second copy of an older entry. Any other folder may already hold the same file.
        if (info.brand_new)
            madeHere.insert(info.index);
        else if (!madeHere.contains(info.index))
            set.check_duplicates_needed = true;
    }

    TFileAndDirIterator iterator;
    QSet<int32_t> madeHere;
    bool stopped = false;
};

// ---------------------------------------------------------------------------
// The set

TSharedChosenFilesClass::TSharedChosenFilesClass(bool restrictTo3LetterExtensions, TNotifyEvent errorEvent, int tool)
    : RestrictTo3LetterExtensions(restrictTo3LetterExtensions), fErrorEvent(std::move(errorEvent)), fTool(tool)
{
}

TSharedChosenFilesClass::~TSharedChosenFilesClass() { ClearThem(); }

void TSharedChosenFilesClass::ClearThem()
{
    // The lists are emptied together, because the files point into fFolders by index and would
    // otherwise name wrong folders.
    fNotes.clear();
    fFiles.Clear();
    fFolders.clear();
}

QByteArray TSharedChosenFilesClass::ChosenTextsSignatureText()
{
    // SaveToStream writes this text into the header and ReadFromStream compares it, so changing it
    // makes sets saved earlier fail to load.
    return QByteArrayLiteral("MORVELIN_CHOSEN_TEXTS_(") + QByteArray::number(CurrentSignature[ShellTool]) + ')';
}

void TSharedChosenFilesClass::ReportError(const QString &text)
{
    // Set before the event is raised, so that it is in place when the handler runs; without a
    // handler the text is still kept.
    lastError_ = text;
    if (fErrorEvent)
        fErrorEvent(*this);
}

void TSharedChosenFilesClass::ReportPercent(int done, int count, int &lastPercent)
{
    if (!fOnFilesPercent)
        return;
    // The product is taken in 64 bits, since done * 100 leaves the 32-bit range from about 21.5
    // million on. 3 of 8 gives 37, and a count of 0 gives 100.
    const int percent = count > 0 ? int(int64_t(done) * 100 / count) : 100;
    // Callers start lastPercent at -1, so 0 is reported too; a figure that has not changed raises
    // no event.
    if (percent != lastPercent) {
        lastPercent = percent;
        fOnFilesPercent(*this, percent);
    }
}

std::vector<std::unique_ptr<TChosenFileHolder>> TSharedChosenFilesClass::TakeAllFiles()
{
    std::vector<std::unique_ptr<TChosenFileHolder>> all(size_t(fFiles.Count()));
    // Taking from the end keeps the remaining indices valid, and each holder goes to its old place
    // in the vector. The set is left empty: callers add back what they keep, and the rest is freed
    // with the vector.
    for (int i = fFiles.Count() - 1; i >= 0; --i)
        all[size_t(i)] = fFiles.Extract(i);
    return all;
}

bool TSharedChosenFilesClass::AddedAFile(const TChosenFile_BaseRec &record, const QString &path)
{
    MyYieldProcess();
    TChosenFile_BaseRec rec = record;
    const QString ext = extensionOf(rec.file_name);
    // The length counts the dot, so names with an extension of up to three letters skip these
    // tests.
    if (ext.size() > 4) {
        if (ext == QLatin1String(".MVpreparsed"))
            return false;
        const QString lower = ext.toLower();
        // A search within one string: .html and .mvencrypted are found in it and pass, while .docx
        // is not and is refused when the restriction is on.
        if (RestrictTo3LetterExtensions && !QStringLiteral(".html.mvencrypted").contains(lower))
            return false;
        if (lower == QLatin1String(".mvencrypted"))
            rec.scrambled = 1;
    }
    // A negative index asks for the folder to be found or added by path. An index already set is
    // used as it stands, and path is then not looked at. A folder whose name holds a line break is
    // refused, and the file with it.
    if (rec.folder_index < 0) {
        const TChosenDirRec folder = GetFolderInfo(path);
        if (folder.index < 0)
            return false;
        rec.folder_index = folder.index;
    }
    // The holder copies the record and its jumps, so the caller's record need not outlive the
    // call.
    fFiles.Add(std::make_unique<TChosenFileHolder>(rec));
    fExtraStats.TotalBytes += rec.size;
    return true;
}

// Goes by size, folder and name and ignores the time and the zip entry. Each call searches the set
// from the start, a cost the folder walk avoids by calling AddedAFile and checking for duplicates
// afterwards.
bool TSharedChosenFilesClass::AddIfNotInAlready(const TChosenFile_BaseRec &record, const QString &path)
{
    if (FileIndex(record.size, path, record.file_name) != -1)
        return false;
    return AddedAFile(record, path);
}

bool TSharedChosenFilesClass::ToolAddAFile(const QString &longFileName)
{
    // Opened by the name's own bytes (a name that is not UTF-8 too); Qt's
    // QFileInfo would look for another name and lose the bytes in the folder.
    QFile file;
    // Empty files are turned away together with missing and unreadable ones.
    if (longFileName.isEmpty() || !NamedFileIsRegular(longFileName)
        || !OpenNamedFile(file, longFileName, QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    TChosenFile_BaseRec rec;
    rec.folder_index = -1;
    rec.zip_entry = 0;
    rec.last_write = QDateTimeToDateTime(file.fileTime(QFileDevice::FileModificationTime));
    rec.text_date = DateTimeToJulianAddingConst(rec.last_write);
    rec.size = file.size();
    rec.words = -1;
    rec.kind = 0;
    const QFileInfo parts(longFileName);
    rec.file_name = parts.fileName();
    // The folder is made absolute and cleaned because folders are compared as plain text. With
    // /home/u as the current folder, "texts/../a.txt" and "a.txt" both get the folder "/home/u".
    return AddIfNotInAlready(rec, QDir::cleanPath(QDir::current().absoluteFilePath(parts.path())));
}

void TSharedChosenFilesClass::AddFoundFile(TPeruseDir &walk, const TMySearchRec &found)
{
    const TChosenDirRec info = GetFolderInfo(found.Folder);
    // There is no index when the folder's name holds a line break, which the stored folder list
    // could not keep; its files are passed over.
    if (info.index < 0)
        return;
    tempfolderPos = info.index;
    // Needs the very info that GetFolderInfo returned above: brand_new is true only for the call
    // that added the folder, so a second lookup would lose it.
    walk.NoteFolder(*this, info);
    TChosenFile_BaseRec rec;
    rec.folder_index = info.index;
    rec.zip_entry = found.ZipEntry;
    rec.size = found.Size;
    rec.last_write = found.Time.isValid() ? QDateTimeToDateTime(found.Time) : 0;
    rec.text_date = DateTimeToJulianAddingConst(rec.last_write);
    rec.words = -1;
    rec.file_name = found.Name;
    AddedAFile(rec, found.Folder);
}

int TSharedChosenFilesClass::AddedFolderContents(const QString &path, const QString &mask, bool withSubFolders,
                                                 bool withinZips)
{
    // peruse is set while a walk runs, so a call made from a callback or during a yield returns 0
    // instead of starting a second walk.
    if (peruse || path.isEmpty())
        return 0;
    const int before = FileCount();
    TPeruseDir walk(mask, withSubFolders, withinZips);
    // Points at a local object so that StopCollecting can reach the running walk; it has to be
    // cleared before that object goes out of scope.
    peruse = &walk;
    check_duplicates_needed = false;
    TFileAndDirIterator &files = walk.iterator;
    files.HeadDir = path;
    files.OnFoundDir = [this](const QString &folder) {
        if (fOnFolder)
            fOnFolder(*this, folder);
    };
    files.OnZipRead = [this](const QString &archive) {
        if (fOnZipRead)
            fOnZipRead(*this, archive);
    };
    files.OnSkipped = [this](const QString &name, const QString &why) {
        ReportError(QStringLiteral("%1: %2").arg(name, why));
    };
    files.IterateFindingFiles();
    // What was gathered before a stop is kept; a stop while adding ends it.
    walk.stopped = false;
    // AddedAFile yields, so StopCollecting may be called between two files. Those added by then
    // stay in the set.
    for (const TMySearchRec &found : files.FoundFiles()) {
        if (walk.stopped)
            break;
        AddFoundFile(walk, found);
    }
    peruse = nullptr;
    if (check_duplicates_needed) {
        CheckDuplicates();
        check_duplicates_needed = false;
    }
    // The duplicate check may drop older entries too, so the set can end smaller than it began;
    // the result is then 0 and not negative.
    return std::max(0, FileCount() - before);
}

void TSharedChosenFilesClass::CopyFrom(const TSharedChosenFilesClass &other)
{
    // A set copied into itself would grow by a file for each one read, so the loop would not reach
    // its end.
    if (&other == this)
        return;
    for (int i = 0; i < other.FileCount(); ++i) {
        TChosenFile_BaseRec rec = other.fFiles.Items(i)->data;
        // The index counts in the other set's folder list. Clearing it makes AddedAFile find or
        // add the folder by name in this one.
        rec.folder_index = -1;
        // Without the pointer the new holder starts with no jumps; the other set's jumps are not
        // copied.
        rec.jump_list = nullptr;
        AddedAFile(rec, other.FolderName(i));
    }
}

void TSharedChosenFilesClass::Delete(int index)
{
    if (index >= 0 && index < FileCount())
        fFiles.Delete(index);
}

int TSharedChosenFilesClass::FileIndex(int64_t size, const QString &path, const QString &shortName) const
{
    for (int i = 0; i < FileCount(); ++i) {
        const TChosenFile_BaseRec &d = fFiles.Items(i)->data;
        if (d.size == size && d.file_name == shortName && FolderName(i) == path)
            return i;
    }
    return -1;
}

// An exact match, letter case included; -1 when the folder is not in the list.
int TSharedChosenFilesClass::FolderIndex(const QString &path) const { return int(fFolders.indexOf(path)); }

// Finds the folder or adds it at the end, so indices already held by files stay right. brand_new
// is set only when this call added it. A name with a line break is not added, and index stays
// negative.
TChosenDirRec TSharedChosenFilesClass::GetFolderInfo(const QString &path)
{
    TChosenDirRec info;
    info.index = FolderIndex(path);
    if (info.index < 0 && folderNameStorable(path)) {
        fFolders.append(path);
        info.index = FolderCount() - 1;
        info.brand_new = true;
    }
    return info;
}

// index is a file's place in the set, not the folder's own index. A folder index outside the list
// gives an empty name, which CheckFilesExist treats as a file that is gone.
QString TSharedChosenFilesClass::FolderName(int index) const
{
    if (index < 0 || index >= FileCount())
        return {};
    const int32_t folder = fFiles.Items(index)->data.folder_index;
    return folder >= 0 && folder < FolderCount() ? fFolders.at(folder) : QString();
}

QString TSharedChosenFilesClass::FullFilename(int index) const
{
    if (index < 0 || index >= FileCount())
        return {};
    const QString folder = FolderName(index);
    const QString &name = fFiles.Items(index)->data.file_name;
    if (folder.isEmpty())
        return name;
    // A folder that ends in a delimiter, such as "/", gets no second one.
    if (isDelimiter(folder.back()))
        return folder + name;
    // A folder stored in Windows form keeps its own delimiter.
    const QChar delimiter = folder.contains(u'\\') && !folder.contains(u'/') ? u'\\' : u'/';
    // The folder C:\texts gives C:\texts\a.txt, while a folder with a forward slash in it, or with
    // no delimiter at all, gets a forward slash.
    return folder + delimiter + name;
}

TChosenFileDetailsFullRec TSharedChosenFilesClass::GetFullFileDetails(int index)
{
    TChosenFileDetailsFullRec full;
    if (index < 0 || index >= FileCount()) {
        full.base.folder_index = 0;
        full.base.words = 0;
        if (fErrorEvent)
            fErrorEvent(*this);
        return full;
    }
    // The copied record's jump_list still points at the holder's own list, so NextJumpPosition
    // called on the result changes the set.
    full.base = fFiles.Items(index)->data;
    const int32_t folder = full.base.folder_index;
    if (folder >= 0 && folder < FolderCount()) {
        full.folder = fFolders.at(folder);
        // Compares with the neighbours in the list, so the two flags mark the ends of a folder's
        // group only while files of one folder stand together, as after a sort by folder.
        starting_a_folder = index == 0 || fFiles.Items(index - 1)->data.folder_index != folder;
        finishing_a_folder = index == FileCount() - 1 || fFiles.Items(index + 1)->data.folder_index != folder;
    }
    return full;
}

double TSharedChosenFilesClass::GetTextDate(int index) const
{
    return index >= 0 && index < FileCount() ? fFiles.Items(index)->data.text_date : 0;
}

uint8_t TSharedChosenFilesClass::GetKind(int index) const
{
    return index >= 0 && index < FileCount() ? fFiles.Items(index)->data.kind : 0;
}

// An index out of range is ignored, here and in the setters that follow. None of them sorts again,
// so a list sorted by the changed value keeps its order until the next DoASort.
void TSharedChosenFilesClass::SetStatus(int index, uint8_t status)
{
    if (index >= 0 && index < FileCount())
        fFiles.Items(index)->data.status = status;
}

void TSharedChosenFilesClass::SetWords(int index, int32_t words)
{
    if (index >= 0 && index < FileCount())
        fFiles.Items(index)->data.words = words;
}

void TSharedChosenFilesClass::SetEntriesFound(int index, int32_t entries)
{
    if (index >= 0 && index < FileCount())
        fFiles.Items(index)->data.entries_found = entries;
}

void TSharedChosenFilesClass::SetKind(int index, uint8_t kind)
{
    if (index >= 0 && index < FileCount())
        fFiles.Items(index)->data.kind = kind;
}

void TSharedChosenFilesClass::DoASort(bool mainSortAscending)
{
    Sorting = true;
    // Only the direction of the main key can be chosen. It is kept here also for CheckDuplicates,
    // which reads it back to restore the order.
    SortsAscending = {mainSortAscending, true, true};
    SortsWanted = {true, true, false};
    if (FileCount() > 1) {
        Has_Sorted = true;
        // The list compares by its own keys, so CurrentSort has to be copied over before each
        // sort.
        fFiles.keys = CurrentSort;
        if (CurrentSort[0] == chosen_randomico) {
            std::random_device seed;
            std::mt19937_64 random(seed());
            // The keys are drawn before the sort begins, because comparisons need values that hold
            // still while it runs. Each random sort draws new ones and so shuffles anew.
            for (int i = 0; i < FileCount(); ++i)
                fFiles.Items(i)->random_key = random();
            fFiles.DoASingleSort(true);
        } else {
            fFiles.DoADoubleSort(SortsAscending[0], SortsAscending[1]);
        }
    }
    Sorting = false;
}

void TSharedChosenFilesClass::SetSortTo(TChosenFileSort_type main, TChosenFileSort_type second,
                                        TChosenFileSort_type third)
{
    CurrentSort = {main, second, third};
}

void TSharedChosenFilesClass::CheckDuplicates()
{
    if (FileCount() < 2)
        return;
    // The sort by size overwrites both the main key and its direction, so they are saved for the
    // sort at the end.
    const auto savedKeys = CurrentSort;
    const bool savedAscending = SortsAscending[0];
    // Sorted by size even when size is already the main key: the list need
    // not be in that order (files added since, or never sorted).
    CurrentSort[0] = chosen_tamanho;
    DoASort(true);

    // Within each run of equal size every entry is compared with every
    // other, so a copy kept apart from its twin by another file of the same
    // size is found too; the first of each file stays.
    std::vector<std::unique_ptr<TChosenFileHolder>> kept;
    QSet<TDuplicateKey> seen;
    int64_t runSize = 0;
    for (auto &holder : TakeAllFiles()) {
        const TChosenFile_BaseRec &d = holder->data;
        // A new size starts a new run, in which nothing seen before can match. kept.empty() covers
        // the first file, whose size may equal the starting value 0.
        if (kept.empty() || d.size != runSize) {
            seen.clear();
            runSize = d.size;
        }
        const TDuplicateKey key{d.last_write, d.zip_entry, d.folder_index, d.file_name};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(std::move(holder));
    }
    for (auto &holder : kept)
        fFiles.Add(std::move(holder));

    CurrentSort = savedKeys;
    // Leaves the list in the order of CurrentSort, whatever order it had before; with
    // chosen_randomico as the main key this is a new shuffle.
    DoASort(savedAscending);
}

// Drops more than CheckDuplicates: among files of one size the same folder and name are enough,
// whatever the time or zip entry. The earlier order is not restored; the list stays sorted by size
// and CurrentSort[0] stays chosen_tamanho.
void TSharedChosenFilesClass::RemoveDuplicates()
{
    if (FileCount() < 2)
        return;
    CurrentSort[0] = chosen_tamanho;
    DoASort(true);
    using TKey = std::pair<int32_t, QString>;
    std::vector<std::unique_ptr<TChosenFileHolder>> kept;
    QSet<TKey> seen;
    int64_t runSize = 0;
    for (auto &holder : TakeAllFiles()) {
        const TChosenFile_BaseRec &d = holder->data;
        if (kept.empty() || d.size != runSize) {
            seen.clear();
            runSize = d.size;
        }
        const TKey key{d.folder_index, d.file_name};
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(std::move(holder));
    }
    for (auto &holder : kept)
        fFiles.Add(std::move(holder));
}

// Drops the files that are gone and returns how many are left. When StopCollecting ends the loop
// early, files not looked at stay, and those already found missing are still dropped.
int TSharedChosenFilesClass::CheckFilesExist()
{
    Processing_Files = true;
    int lastPercent = -1;
    TZipLookup zips;
    // Missing files are noted by the address of their holder and dropped after the loop, so i
    // keeps its meaning while the set is walked.
    QSet<const TChosenFileHolder *> gone;
    for (int i = 0; Processing_Files && i < FileCount(); ++i) {
        MyYieldProcess();
        // The yield may have cleared Processing_Files or shortened the list, so both are tested
        // again before i is used.
        if (!Processing_Files || i >= FileCount())
            break;
        ReportPercent(i, FileCount(), lastPercent);
        TChosenFileHolder *holder = fFiles.Items(i);
        const QString full = FullFilename(i);
        bool there = false;
        if (FolderName(i).isEmpty()) {
            there = false;
        } else if (holder->data.zip_entry <= 0) {
            there = DriveAndFileExist(full);
        } else {
            QString archive, member;
            if (SplitZipMemberFullName(full, archive, member)) {
                const int32_t number = zips.NumberOf(archive, member, holder->data.zip_entry);
                there = number > 0;
                // The member moved within a rewritten archive: keep reading the right one.
                if (there)
                    holder->data.zip_entry = number;
            }
        }
        if (!there)
            gone.insert(holder);
    }
    if (!gone.isEmpty()) {
        for (auto &holder : TakeAllFiles())
            if (!gone.contains(holder.get()))
                fFiles.Add(std::move(holder));
    }
    Processing_Files = false;
    return FileCount();
}

// Stores the kind of each text, which ConvertUTF8sToUnicode goes by, and tells through its two
// results whether formats differ and whether some text is UTF-8. A thorough look takes longer but
// finds multi-byte characters beyond the first 65536 bytes.
void TSharedChosenFilesClass::CheckForUnicode(bool thorough, bool &mixedFormats, bool &someUTF8)
{
    mixedFormats = false;
    someUTF8 = false;
    Processing_Files = true;
    int lastPercent = -1;
    int previousFormat = -1;
    for (int i = 0; Processing_Files && i < FileCount(); ++i) {
        MyYieldProcess();
        if (!Processing_Files || i >= FileCount())
            break;
        ReportPercent(i, FileCount(), lastPercent);
        TChosenFileHolder *holder = fFiles.Items(i);
        uint8_t kind = 0;
        if (holder->data.zip_entry > 0) {
            QString archive, member;
            QByteArray bytes;
            // The limit also tells whether a member was read whole: fewer bytes than this mean
            // that it ended, and FileBufferType then counts a cut-off sequence against UTF-8.
            const qint64 limit = thorough ? thoroughMemberBytes : sniffBytes;
            if (SplitZipMemberFullName(FullFilename(i), archive, member)
                && ReadZipMember(archive, holder->data.zip_entry, limit, bytes))
                kind = FileBufferType(bytes, bytes.size() < limit) | fcInZip;
        } else {
            kind = FileContentsType(FullFilename(i), thorough);
        }
        holder->data.kind = kind;
        // Where a text lies (bit 32) is no format of its own.
        const int format = kind & ~fcInZip;
        // Comparing neighbours is enough, since all formats are the same when no two in a row
        // differ. previousFormat starts at -1, so the first text has nothing to differ from.
        if (previousFormat >= 0 && format != previousFormat)
            mixedFormats = true;
        previousFormat = format;
        if (kind & fcUTF8)
            someUTF8 = true;
    }
    // The loop's own figures stop short of the end: four files give 0, 25, 50 and 75.
    if (fOnFilesPercent)
        fOnFilesPercent(*this, 100);
    Processing_Files = false;
}

int TSharedChosenFilesClass::ConvertUTF8sToUnicode()
{
    Processing_Files = true;
    int lastPercent = -1;
    int converted = 0;
    for (int i = 0; Processing_Files && i < FileCount(); ++i) {
        const uint8_t kind = fFiles.Items(i)->data.kind;
        // The kind must equal one of the two. A kind of 0 is passed over, and so is a text with
        // the fcInZip bit, so CheckForUnicode or SetKind has to come first.
        if (kind != fcUTF8 && kind != fcAnsi)
            continue;
        const QString full = FullFilename(i);
        if (!DriveAndFileExist(full))
            continue;
        MyYieldProcess();
        // After the yield another file may stand at i, so its name is compared with the one taken
        // before; the run ends if they differ.
        if (!Processing_Files || i >= FileCount() || FullFilename(i) != full)
            break;
        ReportPercent(i, FileCount(), lastPercent);

        // The user's own text is replaced: never one its owner made read-only.
        if (!FileMayBeChanged(full)) {
            ReportError(QStringLiteral("cannot rewrite %1: it is read-only").arg(FileNameForDisplay(full)));
            continue;
        }
        QFile in;
        if (!OpenNamedFile(in, full, QIODevice::ReadOnly)) {
            ReportError(QStringLiteral("cannot read %1").arg(FileNameForDisplay(full)));
            continue;
        }
        QByteArray bytes = in.readAll();
        // A read that failed part-way would otherwise put a shortened text in place of the whole
        // one.
        const bool readWhole = in.error() == QFileDevice::NoError;
        in.close();
        if (!readWhole) {
            ReportError(QStringLiteral("cannot read %1").arg(FileNameForDisplay(full)));
            continue;
        }
        // A text already in UTF-16 with its mark (as a run ended before the
        // set heard of it leaves one) is not read as 8-bit and written again.
        if (bytes.startsWith("\xFF\xFE") && bytes.size() % 2 == 0) {
            // The kind is put right, but the file is not counted as converted.
            fFiles.Items(i)->data.kind = fcUTF16;
            continue;
        }
        bool cutOff = false;
        QString text;
        // Goes by the bytes as they are now and not by the stored kind. A sequence cut off at the
        // end does not keep the text from being read as UTF-8 here.
        if (CheckedUTF(bytes, cutOff)) {
            // The UTF-8 mark is taken off because the writer below puts a UTF-16 mark in front;
            // left in, it would become a character of the text.
            if (IsUTF8Signature(bytes))
                bytes.remove(0, 3);
            text = QString::fromUtf8(bytes);
        } else {
            text = ConvertedToWideString(bytes, GetACP());
        }
        QString error;
        const bool saved = SaveFileAtomically(
            full,
            [&text](QIODevice &out) {
                TBinaryWriter w(out);
                w.u16(0xFEFF);
                w.utf16(text);
                return w.ok();
            },
            &error);
        if (!saved) {
            ReportError(QStringLiteral("cannot rewrite %1: %2").arg(FileNameForDisplay(full), error));
            continue;
        }
        TChosenFile_BaseRec &d = fFiles.Items(i)->data;
        QFile written;
        if (OpenNamedFile(written, full, QIODevice::ReadOnly)) {
            // d.size must still hold the old size here, so the total moves by the difference. Five
            // bytes of ASCII become 2 + 10 = 12, and the total grows by 7.
            fExtraStats.TotalBytes += written.size() - d.size;
            d.size = written.size();
            d.last_write = QDateTimeToDateTime(written.fileTime(QFileDevice::FileModificationTime));
        }
        d.kind = fcUTF16;
        ++converted;
    }
    ReportPercent(FileCount(), FileCount(), lastPercent);
    Processing_Files = false;
    return converted;
}

// Asks for an end but does not wait for one: a running loop stops at its next test of the flag, so
// what it is doing with the current file is finished first.
void TSharedChosenFilesClass::StopCollecting()
{
    Processing_Files = false;
    if (peruse)
        peruse->Stop();
}

QString TSharedChosenFilesClass::SuggestedFilename() const
{
    // completeBaseName drops only the last extension: "report.v2.txt" gives "report.v2".
    if (FileCount() == 1)
        return QFileInfo(fFiles.Items(0)->data.file_name).completeBaseName();
    // Takes at most four folder names and 60 characters. The cut may fall just after a comma, so
    // commas, blanks and delimiters are then taken off the end: "north, " becomes "north".
    QString folders = FolderNamesAsText(fFolders, 4).left(60);
    while (!folders.isEmpty() && (isDelimiter(folders.back()) || folders.back() == u',' || folders.back() == u' '))
        folders.chop(1);
    return Format(_MVTheseFiles, {folders});
}

// Unpacks the member anew on each call, by way of the private working folder. An ordinary file or
// an index out of range gives an empty name.
QString TSharedChosenFilesClass::TempFilewithZipOpened(int index) const
{
    if (index < 0 || index >= FileCount() || fFiles.Items(index)->data.zip_entry <= 0)
        return {};
    return OpenedAZipFileToTempDir(FullFilename(index), fFiles.Items(index)->data.zip_entry);
}

namespace {

// Writes the length in UTF-16 units and then the text; an empty text is the number 0 alone.
// readLines with wide set takes it back.
bool writeLines(TBinaryWriter &w, const QString &text)
{
    w.i32(int32_t(text.size()));
    if (!text.isEmpty())
        w.utf16(text);
    return w.ok();
}

// The count means UTF-16 units when wide is set and bytes of the system code page when it is not.
// A negative count is a failure, and text is empty then.
bool readLines(TBinaryReader &r, bool wide, QString &text)
{
    text.clear();
    const int32_t count = r.i32();
    if (!r.ok() || count < 0) {
        r.fail();
        return false;
    }
    if (count == 0)
        return true;
    if (wide) {
        text = r.utf16(count);
    } else {
        const QByteArray bytes = r.bytes(count);
        if (r.ok())
            text = ConvertedToWideString(bytes, GetACP());
    }
    return r.ok();
}

}  // namespace

// The order is header, extra stats, file count, then for each file a 64-byte record with its name
// and jumps, and last the folders and the notes. ReadFromStream takes them in the same order, so a
// change here needs its counterpart there.
bool TSharedChosenFilesClass::SaveToStream(QIODevice &stream)
{
    try {
        TBinaryWriter w(stream);
        TCheckSignature check;
        check.tool_signature = CurrentSignature[ShellTool];
        check.header_length = TCheckSignature::Size;
        check.CheckHeight = version;
        check.CheckWidth = 0;
        check.SetSignatureText(ChosenTextsSignatureText());
        fCheck = check;
        if (!check.SaveTo(w))
            return false;

        // ReadFromStream takes the folder list as UTF-16 only when this version is not 0, and the
        // list is written as UTF-16 below.
        fExtraStats.version = std::max<int32_t>(fExtraStats.version, 2);
        if (!fExtraStats.SaveTo(w))
            return false;

        w.i32(FileCount());
        if (!w.ok())
            return false;
        for (int i = 0; i < FileCount(); ++i) {
            const TChosenFileHolder &holder = *fFiles.Items(i);
            // The index and version are changed in a copy, so the set itself keeps the values it
            // works with.
            TChosenFile_BaseRec rec = holder.data;
            rec.folder_index = storedFolderIndex(rec.folder_index);
            // A record with a version below 2 would be refused on reading.
            rec.version = std::max<int32_t>(rec.version, 2);
            if (!rec.SaveTo(w, 64) || !WriteAString(w, rec.file_name) || !holder.Jumps().SaveToStream(w))
                return false;
        }
        return writeLines(w, fFolders.Text()) && writeLines(w, fNotes.Text());
    } catch (...) {
        return false;
    }
}

// Everything is read into local variables, and the set is replaced only after the last read has
// succeeded, so a damaged or foreign stream leaves it as it was.
bool TSharedChosenFilesClass::ReadFromStream(QIODevice &stream)
{
    try {
        TBinaryReader r(stream);
        TCheckSignature check;
        if (!check.LoadFrom(r) || check.tool_signature != CurrentSignature[ShellTool]
            || check.SignatureText() != ChosenTextsSignatureText())
            return false;
        TFileInfoExtraStatsRec stats;
        if (!stats.LoadFrom(r))
            return false;

        const int32_t count = r.i32();
        // The count is accepted only when the stream can hold that many files at 72 bytes each:
        // 1000 files need 72000. This has to come before the reserve, which a wrong count could
        // make huge. The 64-bit product cannot overflow.
        if (!r.ok() || count < 0 || !r.need(qint64(count) * minStoredFileBytes))
            return false;
        std::vector<std::unique_ptr<TChosenFileHolder>> files;
        files.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            TChosenFile_BaseRec rec;
            rec.jump_list = nullptr;
            if (!rec.LoadFrom(r, 64))
                return false;
            // The current form always stores a negative folder index and a
            // record version of 2 or more; older forms are not guessed at.
            if (rec.folder_index >= 0 || rec.version < 2)
                return false;
            rec.folder_index = folderIndexFromStored(rec.folder_index);
            if (!ReadAString(r, rec.file_name))
                return false;
            auto holder = std::make_unique<TChosenFileHolder>(rec);
            if (!holder->Jumps().ReadFromStream(r))
                return false;
            files.push_back(std::move(holder));
        }
        QString folders, notes;
        // A stats version of 0 means folder names in the system code page; the notes are read as
        // UTF-16 in either case.
        if (!readLines(r, stats.version != 0, folders) || !readLines(r, true, notes))
            return false;

        ClearThem();
        fCheck = check;
        // SaveToStream writes this value back as CheckHeight, so the number read from a set is
        // carried into its next save.
        version = check.CheckHeight;
        fExtraStats = stats;
        for (auto &holder : files)
            fFiles.Add(std::move(holder));
        fFolders.SetText(withoutEndLineBreaks(folders));
        fNotes.SetText(notes.trimmed());
        return true;
    } catch (...) {
        // An exception on the way, such as a failed allocation, becomes an ordinary false.
        return false;
    }
}

// 0 means that there are no jumps. A stored position below 1 is raised to 1, so it cannot be
// mistaken for that answer.
int32_t TSharedChosenFilesClass::FirstJumpPosition(const TChosenFileDetailsFullRec &rec)
{
    const TMVLongintList *jumps = rec.base.jump_list;
    if (!jumps || jumps->IsEmpty())
        return 0;
    return std::max<int32_t>(1, jumps->Items(0));
}

// Takes the first jump off the list and returns the one after it: with jumps at 5 and 9 it gives
// 9, then 0. In a record from GetFullFileDetails the list is the holder's own, so the jump is gone
// from the set as well.
int32_t TSharedChosenFilesClass::NextJumpPosition(TChosenFileDetailsFullRec &rec)
{
    TMVLongintList *jumps = rec.base.jump_list;
    if (jumps && !jumps->IsEmpty())
        jumps->Delete(0);
    return FirstJumpPosition(rec);
}
