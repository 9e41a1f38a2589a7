/*
 * Keeps a word index on disk as four files, for types, tokens, statistics and markup, that count
 * only as one set. Replacements are prepared under working names, closed by a stamp and renamed
 * into place; ChooseIndexSet finds a mix of named and working files whose stamps agree, and
 * FinishIndexSet completes a move cut short. Token records have a fixed size, are appended through
 * a memory buffer and are chained by type. Type entries vary in length and are reached through a
 * table of offsets behind the header, with the grid headings and notes after them.
 */
#include "corpus/index_files.h"

#include "corpus/index_handler.h"

#include "core/mvelin_minimal.h"
#include "core/mvelin_minimal_progress.h"
#include "outside/file_utils.h"
#include "outside/generalruntime_const.h"
#include "outside/mdef_section_starts.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/myfilestreamu.h"
#include "outside/mykpsmall.h"
#include "outside/useful_classes.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <numeric>
#include <random>

// --- modes

QIODevice::OpenMode OpenModeFor(TIndexFileMode mode)
{
    // Only fmCreate empties a file that is there; fmOpenReadWrite keeps its contents. A value
    // outside the enumeration falls through to read-only, the mode that changes nothing.
    switch (mode) {
    case fmOpenRead:
        return QIODevice::ReadOnly;
    case fmOpenReadWrite:
        return QIODevice::ReadWrite;
    case fmCreate:
        return QIODevice::ReadWrite | QIODevice::Truncate;
    }
    return QIODevice::ReadOnly;
}

TIndexFileMode FileModeForIndexMode(TIndexFileOpeningMode mode)
{
    if (mode == imMakeNew)
        return fmCreate;
    if (mode == imAddTexts)
        return fmOpenReadWrite;
    return fmOpenRead;
}

// --- records

void TTokensFileRec::ToBytes(char *out) const
{
    // The type number comes first, then the chain link at NextKnownTokenAt, the text number at
    // byte 8 and the byte position at 12, little-endian on any machine. FromBytes must mirror
    // this, and UpdateNextKnownTokens writes the link alone at its offset.
    qToLittleEndian<uint32_t>(word_type_number, out);
    qToLittleEndian<int32_t>(next_known_token, out + NextKnownTokenAt);
    qToLittleEndian<int32_t>(file_number, out + 8);
    qToLittleEndian<int32_t>(file_byte_position, out + 12);
}

TTokensFileRec TTokensFileRec::FromBytes(const char *in)
{
    TTokensFileRec rec;
    rec.word_type_number = qFromLittleEndian<uint32_t>(in);
    rec.next_known_token = qFromLittleEndian<int32_t>(in + NextKnownTokenAt);
    rec.file_number = qFromLittleEndian<int32_t>(in + 8);
    rec.file_byte_position = qFromLittleEndian<int32_t>(in + 12);
    return rec;
}

bool TTokensFileRec::SaveTo(TBinaryWriter &w) const
{
    char bytes[Size];
    ToBytes(bytes);
    w.raw(bytes, Size);
    return w.ok();
}

bool TTokensFileRec::LoadFrom(TBinaryReader &r)
{
    // The bytes are gathered before anything is assigned, so a short read leaves the record as it
    // was.
    const QByteArray bytes = r.bytes(Size);
    if (!r.ok())
        return false;
    *this = FromBytes(bytes.constData());
    return true;
}

bool TIndexTypeRec::SaveHeadTo(TBinaryWriter &w) const
{
    // Six fields of four bytes, 24 in all, in the order LoadHeadFrom takes them back. The word is
    // written by the stream instead, as its form depends on the stream's mode.
    w.i32(first_token_place);
    w.i32(last_token_place);
    w.u32(word_type_num);
    w.i32(last_running_word_count);
    w.i32(n_texts);
    w.i32(freq);
    return w.ok();
}

bool TIndexTypeRec::LoadHeadFrom(TBinaryReader &r)
{
    if (!r.need(StoredHeadSize))
        return false;
    first_token_place = r.i32();
    last_token_place = r.i32();
    word_type_num = r.u32();
    last_running_word_count = r.i32();
    n_texts = r.i32();
    freq = r.i32();
    return r.ok();
}

// --- file names

TIndexFilenames IndexFilenamesFor(const QString &aFilename)
{
    TIndexFilenames names;
    const qsizetype slash = std::max(aFilename.lastIndexOf(QLatin1Char('/')), aFilename.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = aFilename.lastIndexOf(QLatin1Char('.'));
    // The dot must lie beyond the first character of the name itself. "/a/x.tokens" has its slash
    // at 2 and its dot at 4 and gives "/a/x"; "/a/.list" has its dot at 3 and stays whole, and so
    // does "/a.b/list", whose dot belongs to the folder.
    names.base = dot > slash + 1 ? aFilename.left(dot) : aFilename;
    names.markup = names.base + QStringLiteral(".markup");
    names.stats = names.base + QStringLiteral(".stats");
    names.tokens = names.base + QStringLiteral(".tokens");
    names.types = names.base + QStringLiteral(".types");
    return names;
}

QString IndexWorkingName(const QString &finalName)
{
    const qsizetype slash = std::max(finalName.lastIndexOf(QLatin1Char('/')), finalName.lastIndexOf(QLatin1Char('\\')));
    // "/a/x.types" gives "/a/.x.types.textwork-new". Staying in the same folder keeps the later
    // rename within one file system, where it replaces the old file in one step.
    return finalName.left(slash + 1) + QLatin1Char('.') + finalName.mid(slash + 1) + QStringLiteral(".textwork-new");
}

QString IndexWorkingFilename(const QString &finalName)
{
    const QString name = IndexWorkingName(finalName);
    const QByteArray native = QFile::encodeName(name);
    // A leftover working file has to go first, because O_EXCL below refuses a name in use. That
    // there was none is the one failure accepted; after any other the empty name tells the caller
    // that no file was made.
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        return QString();
    // Made here and now, never through a link someone put in its place; the
    // working file is private until it takes the index file's mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString();
    ::close(fd);
    return name;
}

namespace {

// The process's file-creation mask, as the kernel reports it (022 when it
// cannot be read: umask() itself would change it for every thread).
mode_t CreationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = status.readAll().split('\n');
        for (const QByteArray &line : lines)
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The text after the six characters of "Umask:" is read as octal, so "0022" gives
                // the mask 022.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
    }
    return 022;
}

}  // namespace

bool ReplaceIndexFile(const QString &workingName, const QString &finalName)
{
    // The working file was made private; it takes the old file's mode, or
    // what the user's mask gives a new file, as every other save does.
    struct stat existing {};
    const QByteArray finalPath = QFile::encodeName(finalName);
    const QByteArray workingPath = QFile::encodeName(workingName);
    // An existing file passes on all its mode bits; a new one gets 0666 without the masked bits,
    // so a mask of 022 gives 0644.
    const mode_t mode = ::stat(finalPath.constData(), &existing) == 0 ? mode_t(existing.st_mode & 07777)
                                                                      : mode_t(0666 & ~CreationMask());
    // The mode is set before the rename, so the final name does not show the private mode in
    // between. MoveIndexSetIntoPlace reads errno after a false answer, so nothing that may change
    // errno belongs behind these calls.
    return TakeSaveStep(finalName) && ::chmod(workingPath.constData(), mode) == 0
           && ::rename(workingPath.constData(), finalPath.constData()) == 0;
}

// --- the four files as one set

namespace {

constexpr char IndexSetMagic[8] = {'M', 'V', 'I', 'X', 'S', 'E', 'T', '1'};

QString FolderOf(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // "x" gives ".", "/x" gives "/" and "/a/x" gives "/a". The root needs its own case, as cutting
    // at a slash in place 0 would leave nothing.
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : fileName.left(slash);
}

bool SyncFolder(const QString &folder)
{
    // A rename is a change to the folder, so the folder itself has to reach the disk before the
    // new names can be relied on after a crash.
    return SyncedToDisk(QFile::encodeName(folder), true);
}

}  // namespace

uint64_t NewIndexSaveId()
{
    uint64_t id = 0;
    while (id == 0)
        id = QRandomGenerator::system()->generate64();
    return id;
}

bool WriteIndexSetStamp(QIODevice &device, uint64_t setId, uint64_t saveId)
{
    TBinaryWriter w(device);
    // The stamp goes to the current end of the output and must be the last thing written, because
    // ReadIndexSetStamp looks for it in the file's last bytes.
    w.raw(IndexSetMagic, sizeof IndexSetMagic);
    w.u64(setId);
    w.u64(saveId);
    return w.ok();
}

TIndexSetStamp ReadIndexSetStamp(const QString &fileName)
{
    // A missing file, one too short and one without the mark all get this same stamp back; present
    // becomes true only when the mark has been found.
    TIndexSetStamp stamp;
    // Only a regular file is opened: a FIFO of that name would never answer.
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return stamp;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() < TIndexSetStamp::Size
        || !file.seek(file.size() - TIndexSetStamp::Size))
        return stamp;
    const QByteArray bytes = file.read(TIndexSetStamp::Size);
    if (bytes.size() != TIndexSetStamp::Size || !bytes.startsWith(QByteArray(IndexSetMagic, sizeof IndexSetMagic)))
        return stamp;
    stamp.present = true;
    stamp.set_id = qFromLittleEndian<uint64_t>(bytes.constData() + 8);
    stamp.save_id = qFromLittleEndian<uint64_t>(bytes.constData() + 16);
    return stamp;
}

bool IndexStampsAgree(const std::array<TIndexSetStamp, IndexMemberCount> &stamps)
{
    // The set id must be the same in all four files, but the save id is compared among statistics,
    // markup and types only. Save ids of 3 in those and 1 in the tokens file still agree, so a
    // save may leave the tokens file alone.
    for (const TIndexSetStamp &stamp : stamps)
        if (stamp.set_id != stamps[imTokens].set_id)
            return false;
    return stamps[imStats].save_id == stamps[imTypes].save_id && stamps[imMarkup].save_id == stamps[imTypes].save_id;
}

QString IndexMemberName(const TIndexFilenames &names, TIndexMember member)
{
    switch (member) {
    case imStats:
        return names.stats;
    case imMarkup:
        return names.markup;
    case imTokens:
        return names.tokens;
    case imTypes:
        return names.types;
    case IndexMemberCount:
        break;
    }
    return QString();
}

TIndexSetChoice ChooseIndexSet(const TIndexFilenames &names)
{
    std::array<TIndexSetStamp, IndexMemberCount> named{}, working{};
    uint32_t available = 0;  // the members with a stamped working file
    for (int m = 0; m < IndexMemberCount; ++m) {
        const QString name = IndexMemberName(names, TIndexMember(m));
        named[size_t(m)] = ReadIndexSetStamp(name);
        working[size_t(m)] = ReadIndexSetStamp(IndexWorkingName(name));
        // The stamp closes a file, so a working file cut short while it was written has none and
        // is not taken into any mix.
        if (working[size_t(m)].present)
            available |= 1u << m;
    }
    TIndexSetChoice choice;
    // The files under their names first, then the mixes that take the
    // fewest working files.
    for (int taken = 0; taken <= IndexMemberCount; ++taken)
        for (uint32_t mask = 0; mask < (1u << IndexMemberCount); ++mask) {
            // Bit m of mask stands for taking member m from its working file. With members 0 and 2
            // available, the round for one file tries masks 1 and 4 and passes over 2, and the
            // round for two files tries 5.
            if ((mask & ~available) != 0 || std::popcount(mask) != taken)
                continue;
            std::array<TIndexSetStamp, IndexMemberCount> stamps{};
            for (int m = 0; m < IndexMemberCount; ++m)
                stamps[size_t(m)] = (mask & (1u << m)) ? working[size_t(m)] : named[size_t(m)];
            if (!IndexStampsAgree(stamps))
                continue;
            // The first mix that agrees is the answer; pending says that at least one working file
            // must still be moved to its name.
            choice.pending = mask != 0;
            for (int m = 0; m < IndexMemberCount; ++m)
                choice.fromWorking[size_t(m)] = (mask & (1u << m)) != 0;
            choice.stamps = stamps;
            return choice;
        }
    // agrees is written only here, so the return above relies on its starting value. The stamps
    // handed back are those of the files under their own names.
    choice.agrees = false;
    choice.stamps = named;
    return choice;
}

QString IndexKeptName(const QString &finalName)
{
    const qsizetype slash = std::max(finalName.lastIndexOf(QLatin1Char('/')), finalName.lastIndexOf(QLatin1Char('\\')));
    // "/a/x.types" gives "/a/.x.types.textwork-old", in the same folder because a hard link cannot
    // reach into another file system.
    return finalName.left(slash + 1) + QLatin1Char('.') + finalName.mid(slash + 1) + QStringLiteral(".textwork-old");
}

namespace {

void RemoveKeptFiles(const TIndexFilenames &names)
{
    for (int m = 0; m < IndexMemberCount; ++m)
        ::unlink(QFile::encodeName(IndexKeptName(IndexMemberName(names, TIndexMember(m)))).constData());
}

// Gives name back the file kept under kept (or no file when none was kept),
// with no rename: the kept file is the very file the name held before.
bool PutBack(const QByteArray &name, const QByteArray &kept, bool wasKept)
{
    struct stat status {};
    // The kept file is looked for before the name is unlinked, so the file now under the name is
    // given up only when there is something to put in its place.
    if ((wasKept && ::lstat(kept.constData(), &status) != 0) || (::unlink(name.constData()) != 0 && errno != ENOENT))
        return false;
    // When no file was kept the name was free before the move, and removing the new file is the
    // whole of the repair.
    return !wasKept || ::link(kept.constData(), name.constData()) == 0;
}

}  // namespace

bool MoveIndexSetIntoPlace(const TIndexFilenames &names, const std::array<bool, IndexMemberCount> &moving,
                           const std::array<TIndexSetStamp, IndexMemberCount> &expected, bool *undone)
{
    if (undone)
        *undone = false;
    // Each file about to be replaced keeps a second name first, so that a
    // move refused part way (a full disk) can give the names back the old
    // set and leave the folder as it was.
    std::array<bool, IndexMemberCount> kept{}, moved{};
    for (int m = 0; m < IndexMemberCount; ++m) {
        if (!moving[size_t(m)])
            continue;
        const QString name = IndexMemberName(names, TIndexMember(m));
        const QByteArray keptPath = QFile::encodeName(IndexKeptName(name));
        ::unlink(keptPath.constData());
        // A link leaves the old file under its name while adding the second one. link() refuses a
        // name already taken, so a kept name from an earlier run is removed first.
        kept[size_t(m)] = TakeSaveStep(name) && ::link(QFile::encodeName(name).constData(), keptPath.constData()) == 0;
        // ENOENT means that the name holds no file yet, as with a new index, and kept stays false.
        // Any other failure comes before the first replacement, so dropping the second names
        // leaves the old set untouched.
        if (!kept[size_t(m)] && errno != ENOENT) {
            RemoveKeptFiles(names);
            if (undone)
                *undone = true;
            return false;
        }
    }
    bool finishedByAnother = false;
    for (int m = 0; m < IndexMemberCount; ++m) {
        if (!moving[size_t(m)])
            continue;
        const QString name = IndexMemberName(names, TIndexMember(m));
        if (ReplaceIndexFile(IndexWorkingName(name), name)) {
            moved[size_t(m)] = true;
        } else if (errno == ENOENT && ReadIndexSetStamp(name) == expected[size_t(m)]) {
            // Another process opening the index finished the move.
            finishedByAnother = true;
        } else {
            // The members moved by the other process are not marked in moved, so putting back only
            // this call's moves would mix two sets. The kept files are left, and undone stays
            // false.
            if (finishedByAnother)
                return false;
            bool back = true;
            for (int b = m - 1; b >= 0; --b)
                if (moved[size_t(b)]) {
                    const QString member = IndexMemberName(names, TIndexMember(b));
                    // PutBack stands before back in the expression so that it runs for the
                    // remaining members even after one has failed. A failure at member 2 puts back
                    // 1 and then 0.
                    back = PutBack(QFile::encodeName(member), QFile::encodeName(IndexKeptName(member)), kept[size_t(b)])
                           && back;
                }
            // After a repair that failed, the kept files may be the last copies of the old set, so
            // they are removed only when all moved names are back.
            if (back) {
                RemoveKeptFiles(names);
                if (undone)
                    *undone = true;
            }
            return false;
        }
    }
    RemoveKeptFiles(names);
    // One folder is enough, as the four names share one base. When this fails the new files are
    // already in place, so the answer is false with undone false as well.
    return SyncFolder(FolderOf(names.tokens));
}

bool FinishIndexSet(const TIndexFilenames &names, const TIndexSetChoice &choice)
{
    if (!choice.agrees)
        return false;
    if (!choice.pending)
        return true;
    // The stamps chosen go along as the expected ones, so that a move finished by another process
    // in the meantime is recognised and not taken for a failure.
    return MoveIndexSetIntoPlace(names, choice.fromWorking, choice.stamps);
}

void RemoveIndexWorkingFiles(const TIndexFilenames &names)
{
    // The working files may be the only copy of a set whose move is not finished, so this is for a
    // save that is given up or wholly in place.
    for (int m = 0; m < IndexMemberCount; ++m)
        ::unlink(QFile::encodeName(IndexWorkingName(IndexMemberName(names, TIndexMember(m)))).constData());
    RemoveKeptFiles(names);
}

bool SyncIndexFile(QFileDevice &file)
{
    // flush hands Qt's own buffer to the system and fsync sends that on to the disk; the other way
    // round, the buffered bytes would be left out.
    return file.flush() && TakeSaveStep(file.fileName()) && ::fsync(file.handle()) == 0;
}

// --- section starts

bool SaveSectionStartsToStream(QIODevice &stream, const TSectionStartsList &list, const std::vector<int32_t> &texts)
{
    TBinaryWriter w(stream);
    w.i32(list.Count());
    for (int i = 0; i < list.Count() && w.ok(); ++i) {
        w.i64(list.Items(i).byte_position);
        WriteAString(w, list.Items(i).tag);
    }
    // The text numbers form a second block with the count repeated, which the reader checks
    // against the first. With three starts and two numbers, the third start is written as
    // SectionOfAnyText.
    w.i32(list.Count());
    for (int i = 0; i < list.Count() && w.ok(); ++i)
        w.i32(size_t(i) < texts.size() ? texts[size_t(i)] : SectionOfAnyText);
    return w.ok();
}

bool ReadSectionStartsFromStream(QIODevice &stream, TSectionStartsList &list, std::vector<int32_t> *texts)
{
    TBinaryReader r(stream);
    const int32_t count = r.i32();
    // Each start takes at least its position and an empty tag's count.
    if (!r.ok() || count < 0 || !r.need(qint64(count) * 12))
        return false;
    // The starts are gathered apart and handed over at the end, so a damaged stream leaves both
    // list and texts as the caller had them.
    TSectionStartsList read;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t position = r.i64();
        QString tag;
        if (!r.ok() || !ReadAString(r, tag))
            return false;
        read.Add(tag, position);
    }
    // A file that ends here is older than the text numbers.
    std::vector<int32_t> textOf(size_t(count), SectionOfAnyText);
    if (r.left() > 0) {
        // The repeated count must match, and four bytes for each number must be there before any
        // is read.
        if (r.i32() != count || !r.ok() || !r.need(qint64(count) * 4))
            return false;
        for (int32_t &text : textOf) {
            text = r.i32();
            if (!r.ok() || text < SectionOfAnyText)
                return false;
        }
    }
    for (int i = 0; i < read.Count(); ++i)
        list.Add(read.Items(i).tag, read.Items(i).byte_position);
    // The numbers are appended, as the starts are, so the two stay in step when the caller's list
    // already held something.
    if (texts)
        texts->insert(texts->end(), textOf.begin(), textOf.end());
    return true;
}

// --- TIndexFileStream

TIndexFileStream::TIndexFileStream(TIndexHandler *AControlador, const QString &filename)
    : QFile(filename), Controlador(AControlador)
{
}

TIndexFileStream::~TIndexFileStream() = default;

bool TIndexFileStream::OpenWith(TIndexFileMode Mode)
{
    if (isOpen())
        close();
    return open(OpenModeFor(Mode));
}

bool TIndexFileStream::ReopenOn(const QString &filename, TIndexFileMode Mode)
{
    // close is virtual: on a token stream it writes the waiting records while the old name still
    // applies. QFile also takes a new name only while it is closed.
    if (isOpen())
        close();
    setFileName(filename);
    return OpenWith(Mode);
}

void TIndexFileStream::SetUnicode(bool Value)
{
    fUnicode = Value;
}

bool TIndexFileStream::CheckSignature()
{
    if (!isOpen() || !seek(0))
        return false;
    TBinaryReader r(*this);
    TCheckSignature read;
    if (!read.LoadFrom(r))
        return false;
    check = read;
    list = DiskFileType(check);
    // The header length, the tool and the list kind must all fit. The file is left just behind the
    // signature, where ReadNEntries takes up the count.
    return check.header_length == IndexHeaderSize && check.tool_signature == CurrentSignature[current_tool_var]
           && IsListKind(list, TListKind::Index);
}

int32_t TIndexFileStream::ReadNEntries()
{
    if (!CheckSignature())
        return -1;
    TBinaryReader r(*this);
    const int32_t n = r.i32();
    // The count is tested against the room in the file before anyone sizes memory by it. The
    // product is taken in 64 bits: 200 million entries of 16 bytes make 3.2 billion, beyond a
    // 32-bit int. A longer file passes, as more may follow the entries.
    if (!r.ok() || n < 0 || IndexBodyStart + qint64(n) * BytesPerEntry() > size())
        return -1;
    return n;
}

bool TIndexFileStream::WriteNEntries(int32_t total_entries_now)
{
    if (!seek(0))
        return false;
    MyYieldProcess();
    check = MakeCheckSignature(current_tool_var, ListTypeOf(TListKind::Index), 0, IndexCheckWidth);
    TBinaryWriter w(*this);
    check.SaveTo(w);
    // The file is left just behind the count, and WriteAllData goes on from there with its slots.
    w.i32(total_entries_now);
    return w.ok();
}

bool TIndexFileStream::StrReadFunct(TBinaryReader &r, QString &word) const
{
    // The file does not say here how its words are stored, so fUnicode and, for 8-bit words, fLCID
    // must be set as they were for writing before the first word is read.
    if (fUnicode)
        return ReadUnknownLengthPointer(r, true, word);
    QByteArray bytes;
    if (!ReadUnknownLengthPointer(r, bytes))
        return false;
    word = ConvertedToWideString(bytes, LCIDToCodePage(fLCID));
    return true;
}

bool TIndexFileStream::StrWriteFunct(TBinaryWriter &w, const QString &word) const
{
    if (fUnicode)
        return WriteUnknownLengthPointer(w, word, true);
    return WriteUnknownLengthPointer(w, GetCopyOfWideSTringEncodedAsAnsi(word, fLCID));
}

// --- TTokenFileStream

namespace {
// Appended token records gathered before one write to the file.
constexpr qint64 PendingBytes = qint64(4096) * TTokensFileRec::Size;
}  // namespace

TTokenFileStream::~TTokenFileStream()
{
    // A failed write cannot be reported from here; a caller that needs to know calls FlushAll
    // first.
    WritePending();
}

bool TTokenFileStream::WritePending()
{
    if (fPendingBytes == 0)
        return true;
    const bool written = QFile::write(fPending.data(), fPendingBytes) == fPendingBytes;
    // The buffer counts as empty even after a failed write. The records are then given up, and
    // fWriteFailed makes WriteAtEnd refuse and FlushAll answer false until the stream is opened
    // again.
    fPendingBytes = 0;
    if (!written) {
        fWriteFailed = true;
        fAtEnd = false;
    }
    return written;
}

bool TTokenFileStream::seek(qint64 offset)
{
    // The waiting records belong at the file's present position, so they must be written before
    // that position changes.
    if (!WritePending())
        return false;
    return QFile::seek(offset);
}

qint64 TTokenFileStream::pos() const
{
    // With 100 records in the file and 3 waiting behind them, the position is that of record 103,
    // as if the 3 had been written.
    return QFile::pos() + fPendingBytes;
}

qint64 TTokenFileStream::size() const
{
    // Waiting records lie beyond the end of the real file, so pos() is the larger then; when
    // reading inside the file, the real size is.
    return std::max(QFile::size(), pos());
}

void TTokenFileStream::close()
{
    WritePending();
    QFile::close();
}

bool TTokenFileStream::OpenWith(TIndexFileMode Mode)
{
    // Waiting records are dropped here, not written, so a caller that wants them kept closes or
    // flushes the stream before opening it again.
    fPendingBytes = 0;
    fAtEnd = false;
    fWriteFailed = false;
    fRecordCount = 0;
    return TIndexFileStream::OpenWith(Mode);
}

int32_t TTokenFileStream::ReadNEntries()
{
    fAtEnd = false;
    const int32_t n = TIndexFileStream::ReadNEntries();
    if (n >= 0) {
        // fTokenEntries is the count from the header and stays put while records are appended;
        // fRecordCount grows with them. Truncate uses the difference to go back.
        fTokenEntries = n;
        fRecordCount = n;
    }
    return n;
}

bool TTokenFileStream::ReadTextOrderRec(int32_t index)
{
    MyYieldProcess();
    if (index < 0 || index >= fRecordCount)
        return false;
    // Reading moves the position away from the end, so the next append has to seek. A record still
    // waiting can be read too, because seek writes the buffer out first.
    fAtEnd = false;
    if (!seek(RecordOffset(index)))
        return false;
    char bytes[TTokensFileRec::Size];
    if (read(bytes, TTokensFileRec::Size) != TTokensFileRec::Size)
        return false;
    fTokenFileRec = TTokensFileRec::FromBytes(bytes);
    return true;
}

void TTokenFileStream::ReadTokenRecAt(int32_t index, TTokensFileRec &rec)
{
    // For callers that walk records without testing an answer: a record that cannot be read ends
    // the walk with an exception.
    if (!ReadTextOrderRec(index))
        throw EIndexSeekError();
    rec = fTokenFileRec;
}

void TTokenFileStream::ReadTokenRecUnmarked(int32_t index, TTokensFileRec &rec)
{
    ReadTokenRecAt(index, rec);
    rec.word_type_number = TypeRecWithoutTextMarker(rec.word_type_number);
}

bool TTokenFileStream::ReadSeveralTextOrderRecs(int32_t index, int32_t how_many,
                                                std::array<TTokensFileRec, MaxPhraseWords> &into)
{
    MyYieldProcess();
    // Cleared before the tests, so a refused call leaves no records of an earlier one behind.
    into.fill(TTokensFileRec{});
    // The sum is taken in 64 bits so that an index near the int32 limit cannot wrap. With 10
    // records, index 8 allows 2 records and refuses 3.
    if (how_many < 1 || how_many > MaxPhraseWords || index < 0 || qint64(index) + how_many > fRecordCount)
        return false;
    fAtEnd = false;
    if (!seek(RecordOffset(index)))
        return false;
    const qint64 bytes = qint64(how_many) * TTokensFileRec::Size;
    const QByteArray data = read(bytes);
    if (data.size() != bytes)
        return false;
    for (int32_t i = 0; i < how_many; ++i)
        into[size_t(i)] = TTokensFileRec::FromBytes(data.constData() + qint64(i) * TTokensFileRec::Size);
    return true;
}

bool TTokenFileStream::seekToEnd()
{
    // Without this shortcut each append would go through seek, which writes the buffer out, and no
    // block would ever be gathered.
    if (fAtEnd)
        return true;
    if (!seek(RecordOffset(fRecordCount)))
        return false;
    fAtEnd = true;
    return true;
}

bool TTokenFileStream::WriteAtEnd(const TTokensFileRec &data)
{
    // Records are numbered with int32, so the count stops at its limit. After a failed write
    // nothing more is appended, since the records behind the gap would have wrong numbers.
    if (fWriteFailed || fRecordCount == std::numeric_limits<int32_t>::max() || !isWritable() || !seekToEnd())
        return false;
    // The buffer is made at the first append, so a stream that is only read does not pay for it.
    if (fPending.empty())
        fPending.resize(PendingBytes);
    data.ToBytes(fPending.data() + fPendingBytes);
    fPendingBytes += TTokensFileRec::Size;
    ++fRecordCount;
    // True may mean that the record is only in memory; the 4096th waiting record sends the block
    // out. A write error can therefore show up on a later call, and FlushAll gives the final
    // answer.
    return fPendingBytes < PendingBytes || WritePending();
}

bool TTokenFileStream::UpdateNextKnownToken(int32_t old_index, int32_t new_next_known_position)
{
    if (!ReadTextOrderRec(old_index))
        return false;
    MyYieldProcess();
    TTokensFileRec rec = fTokenFileRec;
    rec.next_known_token = new_next_known_position;
    char bytes[TTokensFileRec::Size];
    rec.ToBytes(bytes);
    // ReadTextOrderRec has already cleared fAtEnd, so the next append finds its way back to the
    // end. fTokenFileRec takes the new link only after the write.
    if (!seek(RecordOffset(old_index)) || write(bytes, TTokensFileRec::Size) != TTokensFileRec::Size) {
        fWriteFailed = true;
        return false;
    }
    fTokenFileRec = rec;
    return true;
}

bool TTokenFileStream::UpdateNextKnownTokens(std::vector<std::pair<int32_t, int32_t>> links)
{
    // Sorted links are written in one forward run through the file. The sort is stable so that the
    // last link given for a record wins: (5,9), (2,7), (5,12) are written as 2, 5, 5, and record 5
    // ends up with 12.
    std::stable_sort(links.begin(), links.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    fAtEnd = false;
    for (const auto &[index, next] : links) {
        MyYieldProcess();
        // A bad index stops the run, but the links written before it stay in the file.
        if (index < 0 || index >= fRecordCount)
            return false;
        char bytes[sizeof(int32_t)];
        qToLittleEndian<int32_t>(next, bytes);
        if (!seek(RecordOffset(index) + TTokensFileRec::NextKnownTokenAt)
            || write(bytes, sizeof bytes) != qint64(sizeof bytes)) {
            fWriteFailed = true;
            return false;
        }
    }
    return true;
}

bool TTokenFileStream::MakeLastEntryEOT()
{
    if (fRecordCount == 0)
        return true;
    const int32_t last = fRecordCount - 1;
    if (fPendingBytes >= TTokensFileRec::Size) {
        // The last record is still waiting: it is marked where it waits.
        char *bytes = fPending.data() + fPendingBytes - TTokensFileRec::Size;
        // fTokenFileRec keeps the record as it was before the mark, here and in the branch below.
        fTokenFileRec = TTokensFileRec::FromBytes(bytes);
        TTokensFileRec rec = fTokenFileRec;
        rec.word_type_number = TypeRecWithoutTextMarker(rec.word_type_number) | TextEndBit;
        rec.ToBytes(bytes);
        MyYieldProcess();
        return true;
    }
    if (!ReadTextOrderRec(last))
        return false;
    TTokensFileRec rec = fTokenFileRec;
    // The old marker is stripped first, so a sentence end on the last word gives way to the text
    // end instead of being combined with it.
    rec.word_type_number = TypeRecWithoutTextMarker(rec.word_type_number) | TextEndBit;
    char bytes[TTokensFileRec::Size];
    rec.ToBytes(bytes);
    const bool written = seek(RecordOffset(last)) && write(bytes, TTokensFileRec::Size) == TTokensFileRec::Size;
    if (!written)
        fWriteFailed = true;
    // The record just written is the last one, so the position is the end again and the next
    // append needs no seek.
    fAtEnd = written;
    MyYieldProcess();
    return written;
}

bool TTokenFileStream::Truncate()
{
    if (!WritePending())
        return false;
    fAtEnd = false;
    // Records appended since the count was read are cut off: with 1000 in the header and 50 added,
    // the file goes back to 1000. The buffer was emptied first, or its records would land behind
    // the cut.
    if (!resize(RecordOffset(fTokenEntries)))
        return false;
    fRecordCount = fTokenEntries;
    return seekToEnd();
}

bool TTokenFileStream::FlushAll()
{
    // fWriteFailed also brings up a failure from earlier, whose records have already left the
    // buffer.
    return WritePending() && flush() && !fWriteFailed;
}

bool TTokenFileStream::LinkChains(int32_t from, uint32_t typeCount)
{
    const int32_t to = fRecordCount;
    if (from < 0 || from > to)
        return false;
    if (from == to)
        return true;
    // The records are walked from the last to the first, so next[type] holds the nearest later
    // record of that type, or -1 at the end of a chain. For types A B A A B in records 0 to 4 the
    // links become 2, 4, 3, -1, -1. Records before from are not touched.
    std::vector<int32_t> next(typeCount, -1);
    constexpr int32_t Chunk = 65536;
    fAtEnd = false;
    for (int32_t end = to; end > from;) {
        MyYieldProcess();
        // The blocks are cut from the back: 150000 records from 0 on are taken as 84464 to 149999,
        // 18928 to 84463 and 0 to 18927. next carries the links across the cuts.
        const int32_t start = std::max(from, end - Chunk);
        const qint64 bytes = qint64(end - start) * TTokensFileRec::Size;
        if (!seek(RecordOffset(start)))
            return false;
        QByteArray chunk = read(bytes);
        if (chunk.size() != bytes)
            return false;
        for (int32_t i = end - 1; i >= start; --i) {
            char *record = chunk.data() + qint64(i - start) * TTokensFileRec::Size;
            TTokensFileRec rec = TTokensFileRec::FromBytes(record);
            const uint32_t type = TypeRecWithoutTextMarker(rec.word_type_number);
            // A type number beyond the table would index outside next. Blocks already written back
            // keep their new links when this stops the run.
            if (type >= typeCount)
                return false;
            // Only the look-up uses the number without its marker; the record goes back with the
            // marker in place.
            rec.next_known_token = next[type];
            next[type] = i;
            rec.ToBytes(record);
        }
        if (!seek(RecordOffset(start)) || write(chunk) != bytes) {
            fWriteFailed = true;
            return false;
        }
        end = start;
    }
    return true;
}

// --- TTypeFileStream

TTypeFileStream::TTypeFileStream(TIndexHandler *IndexHandler, const QString &FileName)
    : TIndexFileStream(IndexHandler, FileName)
{
}

bool TTypeFileStream::OpenWith(TIndexFileMode Mode)
{
    if (!TIndexFileStream::OpenWith(Mode))
        return false;
    // Headings already set by the caller are kept; only an empty set is filled with the standard
    // one.
    if (Mode == fmCreate && fGridHeadings.Count() == 0)
        fGridHeadings.LoadStandardSet(ListTypeOf(TListKind::Index));
    return true;
}

int32_t TTypeFileStream::ReadNEntries()
{
    const int32_t n = TIndexFileStream::ReadNEntries();
    if (n >= 0)
        fTypeEntries = n;
    return n;
}

std::unique_ptr<TIndexTypeRec> TTypeFileStream::ReadTypeEntry(int32_t n)
{
    if (n < 0 || n >= fTypeEntries || !seek(TypeSlotOffset(n)))
        return nullptr;
    TBinaryReader r(*this);
    const int32_t offset = r.i32();
    if (!r.ok())
        return nullptr;
    return ReadEntryAt(r, n, offset);
}

std::unique_ptr<TIndexTypeRec> TTypeFileStream::ReadEntryAt(TBinaryReader &r, int32_t n, qint64 offset)
{
    QIODevice &device = r.device();
    // An entry lies after the slots and leaves room for its head and the
    // word's count.
    if (offset < TypeSlotOffset(fTypeEntries) || offset + TIndexTypeRec::StoredHeadSize + 4 > device.size()
        || !device.seek(offset))
        return nullptr;
    // The device was moved directly and not through r, so r has to follow it before reading, and
    // the device has to be brought level again before its position is asked below.
    r.FollowDevice();
    auto rec = std::make_unique<TIndexTypeRec>();
    // The entry carries its own number, so an offset that leads to another type's entry is
    // noticed.
    if (!rec->LoadHeadFrom(r) || rec->word_type_num != uint32_t(n) || !StrReadFunct(r, rec->w))
        return nullptr;
    r.SyncDevice();
    if (!r.ok())
        return nullptr;
    fLastEntryEnd = device.pos();
    return rec;
}

bool TTypeFileStream::ReadTypeEntryInto(int32_t n, TIndexTypeRec &rec)
{
    std::unique_ptr<TIndexTypeRec> read = ReadTypeEntry(n);
    if (!read) {
        // A caller that ignores the answer finds zeros and an empty word, not the type read
        // before.
        rec = TIndexTypeRec{0, 0, 0, 0, 0, 0, QString()};
        return false;
    }
    rec = *read;
    return true;
}

qint64 TTypeFileStream::AppendTypeEntry(const TIndexTypeRec &rec)
{
    TBinaryWriter w(*this);
    const qint64 p = AppendTypeEntryInOrder(w, rec);
    // The entry is written before its slot, so the slot does not point at something unwritten. The
    // file is left behind the slot; the next entry is brought back to fWriteEnd by
    // AppendTypeEntryInOrder.
    if (!seek(TypeSlotOffset(int32_t(rec.word_type_num))))
        throw EIndexSeekError();
    w.i32(int32_t(p));
    if (!w.ok())
        throw EIndexSeekError();
    return p;
}

qint64 TTypeFileStream::AppendTypeEntryInOrder(TBinaryWriter &w, const TIndexTypeRec &rec)
{
    const qint64 p = fWriteEnd;
    // Slots hold 32-bit offsets, so an entry that would start beyond that range is refused. The
    // seek is skipped while entries follow one another. Filling the slot is left to the caller.
    if (p > std::numeric_limits<int32_t>::max() || (pos() != p && !seek(p)))
        throw EIndexSeekError();
    rec.SaveHeadTo(w);
    StrWriteFunct(w, rec.w);
    if (!w.ok())
        throw EIndexSeekError();
    fWriteEnd = pos();
    ReportEntriesWritten(rec.word_type_num);
    return p;
}

void TTypeFileStream::ReportEntriesWritten(uint32_t typeNumber)
{
    if (fTypeEntries <= 0)
        return;
    // The product is taken in 64 bits, as type number 30 million times 100 would overflow an
    // int32. The bar is called only when the whole percent changes.
    const int32_t percent = int32_t(qint64(typeNumber) * 100 / fTypeEntries);
    if (percent != fLastPercent) {
        fLastPercent = percent;
        ProgressReporter->OverallPercent(percent);
    }
}

bool TTypeFileStream::WriteAllData(TTypeIndexTree &ATree)
{
    try {
        if (fTypeEntries < 0 || !WriteNEntries(fTypeEntries))
            return false;
        TBinaryWriter w(*this);
        // The zeros hold the place of the slots. An offset of 0 lies before the entries, so
        // ReadEntryAt refuses a slot that was not filled in.
        w.zeros(qint64(fTypeEntries) * 4);
        if (!w.ok())
            return false;
        fWriteEnd = TypeSlotOffset(fTypeEntries);
        fLastPercent = -1;
        // The tree walks in ascending number order, so a whole set of types
        // comes as 0, 1, 2 ... with no gap. The entries go one after another
        // behind the slots, and the slots with their offsets are written
        // together at the end: no entry costs a seek. They are gathered in
        // memory and handed to the file a block at a time, so that a field
        // costs no call to the file.
        std::vector<int32_t> entryOffsets(size_t(fTypeEntries), 0);
        constexpr qsizetype EntryBlockBytes = qsizetype(1) << 20;
        QByteArray block;
        block.reserve(EntryBlockBytes + 4096);
        QBuffer blockDevice(&block);
        bool written = blockDevice.open(QIODevice::WriteOnly) && seek(fWriteEnd);
        TBinaryWriter entries(blockDevice);
        auto writeBlock = [&] {
            written = written && write(block) == block.size();
            fWriteEnd += block.size();
            // The buffer is rewound as well as emptied, or the next entry would be written at its
            // old place behind a gap. block.size() then again tells how many bytes wait behind
            // fWriteEnd.
            blockDevice.seek(0);
            block.resize(0);
        };
        uint32_t expected = 0;
        bool inOrder = true;
        ATree.Traverse([&](anything_ptr item) {
            const TIndexTypeRec *rec = TBaseIndexTree::Rec(item);
            // The walk cannot be stopped from in here, so after a failure the remaining calls do
            // nothing. Numbers 0, 1, 3 fail at 3, where 2 is expected; a repeated number or one
            // type too many fails in the same way.
            if (!inOrder || !written || rec->word_type_num != expected || expected >= uint32_t(fTypeEntries)) {
                inOrder = false;
                return;
            }
            // The bytes still waiting in the block count too: with fWriteEnd at 1000000 and 300
            // bytes waiting, the entry starts at 1000300.
            const qint64 at = fWriteEnd + block.size();
            if (at > std::numeric_limits<int32_t>::max()) {
                inOrder = false;
                return;
            }
            entryOffsets[expected] = int32_t(at);
            rec->SaveHeadTo(entries);
            StrWriteFunct(entries, rec->w);
            written = entries.ok();
            ReportEntriesWritten(rec->word_type_num);
            if (block.size() >= EntryBlockBytes)
                writeBlock();
            ++expected;
        });
        writeBlock();
        // The last test of expected catches a tree with fewer types than the header has announced.
        if (!inOrder || !written || expected != uint32_t(fTypeEntries)
            || fWriteEnd > std::numeric_limits<int32_t>::max())
            return false;
        if (!seek(TypeSlotOffset(0)))
            return false;
        for (const int32_t offset : entryOffsets)
            w.i32(offset);
        if (!w.ok())
            return false;
        if (!seek(fWriteEnd))
            return false;
        // WriteHeadingsAndNotesCopy copies up to this place and replaces what lies behind it. The
        // cast is exact, as fWriteEnd has just been held to the int32 range.
        fGridHeadingsStart = int32_t(fWriteEnd);
        return fGridHeadings.SaveToStream(*this) && fNotes.SaveToStream(*this) && flush();
    } catch (const EIndexSeekError &) {
        return false;
    }
}

bool TTypeFileStream::WriteHeadingsAndNotesCopy(const QString &working, TMorvelinStringlist &notes,
                                                TGridHeaderList &headings, uint64_t setId, uint64_t saveId)
{
    QFile out(working);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !seek(0))
        return false;
    bool ok = true;
    // The header, slots and entries are copied byte for byte, so fGridHeadingsStart must be known
    // from WriteAllData or ReadAllData.
    qint64 left = fGridHeadingsStart;
    while (ok && left > 0) {
        const QByteArray chunk = read(std::min<qint64>(left, 1 << 20));
        // An empty read counts as a failure; without that a file shorter than expected would keep
        // the loop going for ever.
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        left -= chunk.size();
    }
    // The stamp follows the headings and notes as the last bytes, and the file is synced before
    // the caller can rename it.
    ok = ok && headings.SaveToStream(out) && notes.SaveToStream(out) && WriteIndexSetStamp(out, setId, saveId)
         && SyncIndexFile(out);
    out.close();
    // The error is asked for after closing, since closing can still report a failed write.
    return ok && out.error() == QFileDevice::NoError;
}

bool TTypeFileStream::Truncate()
{
    return seek(0) && resize(0) && seek(0);
}

std::unique_ptr<TIndexTypeRec> TTypeFileStream::ReadCheckedEntry(
    TBinaryReader &r, int32_t n, qint64 offset, int32_t &count, qint64 &entriesEnd)
{
    // fTokenPlacesBelow is an exclusive limit for places but not for counts: with 100, a last
    // place of 99 passes and 100 is refused, while a frequency of 100 is still possible. A type
    // met once must have the same first and last place.
    std::unique_ptr<TIndexTypeRec> rec = ReadEntryAt(r, n, offset);
    if (!rec)
        return nullptr;
    // The places and counts must describe tokens the token file holds.
    if (rec->freq < 1 || rec->n_texts < 1 || rec->n_texts > rec->freq || rec->first_token_place < 0
        || rec->first_token_place > rec->last_token_place || rec->last_token_place >= fTokenPlacesBelow
        || (rec->freq == 1 && rec->first_token_place != rec->last_token_place) || rec->freq > fTokenPlacesBelow)
        return nullptr;
    // Entries need not lie in number order, as AppendTypeEntry puts them wherever the file ends,
    // so the farthest end is the one that counts.
    entriesEnd = std::max(entriesEnd, fLastEntryEnd);
    ++count;
    if (count % 1024 == 0)
        ProgressReporter->OverallPercent(int32_t(std::lround(count * 100.0 / fTypeEntries)));
    fTokensCounted += rec->freq;
    return rec;
}

bool TTypeFileStream::ReadEntriesInOrder(TBinaryReader &r, const std::vector<int32_t> &entryOffsets,
    std::vector<std::unique_ptr<TIndexTypeRec>> &read, qint64 &entriesEnd)
{
    read.reserve(entryOffsets.size());
    int32_t count = 0;
    for (int32_t n = 0; n < int32_t(entryOffsets.size()); ++n) {
        MyYieldProcess();
        // One bad entry fails the whole reading; nothing has been filed in a tree by then.
        std::unique_ptr<TIndexTypeRec> rec = ReadCheckedEntry(r, n, entryOffsets[size_t(n)], count, entriesEnd);
        if (!rec)
            return false;
        read.push_back(std::move(rec));
    }
    return true;
}

bool TTypeFileStream::FileTypesByWord(std::vector<std::unique_ptr<TIndexTypeRec>> read, TTokenIndexTree &TokenTree)
{
    int32_t least = std::numeric_limits<int32_t>::max();
    // The least frequency is taken before the records are moved into the tree. Unlike
    // FileTypesByNumber, this way leaves out no type for being rare.
    for (const std::unique_ptr<TIndexTypeRec> &rec : read)
        least = std::min(least, rec->freq);
    if (!TokenTree.AddReadTypes(std::move(read)))
        return false;
    if (Controlador)
        Controlador->least_frequent_entry_showing = std::min(Controlador->least_frequent_entry_showing, least);
    return true;
}

bool TTypeFileStream::FileTypesByNumber(
    std::vector<std::unique_ptr<TIndexTypeRec>> read, uint64_t seed, TTypeIndexTree &TypeTree)
{
    // Type numbers follow first occurrence, so a tree by number filed in
    // number order would degenerate into a list: the types are filed in a
    // shuffled order.
    std::vector<size_t> order(read.size() - 1);
    std::iota(order.begin(), order.end(), size_t(0));
    std::mt19937_64 generator(seed);
    std::shuffle(order.begin(), order.end(), generator);
    // The highest number is kept out of the shuffle and filed last: five types go in as some order
    // of 0 to 3, then 4. The caller must pass at least one type, or the size less one would wrap
    // around.
    order.push_back(read.size() - 1);
    TIndexHandler *handler = Controlador;
    const int32_t minimum = handler ? handler->IndexSettings.min_type_frequency : 0;
    for (const size_t n : order) {
        MyYieldProcess();
        std::unique_ptr<TIndexTypeRec> &rec = read[n];
        // A type below the minimum stays out of the tree, but its tokens are already in
        // fTokensCounted, so the totals are those of the whole index.
        if (rec->freq < minimum)
            continue;
        if (handler)
            handler->least_frequent_entry_showing = std::min(handler->least_frequent_entry_showing, rec->freq);
        if (!TypeTree.AddRecord(std::move(rec)))
            return false;
    }
    return true;
}

bool TTypeFileStream::ReadAllData(TIndexFileOpeningMode mode, TTypeIndexTree *TypeTree, TTokenIndexTree *TokenTree)
{
    NoteCurrentActivity(QStringLiteral("reading type file"), QStringLiteral("ReadAllData"));
    const uint64_t seed = fShuffleSeedSet
                              ? fShuffleSeed
                              : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    // A failed count is kept as -1, with which ReadTypeEntry and WriteAllData refuse to work.
    fTypeEntries = ReadNEntries();
    if (fTypeEntries < 0)
        return false;
    if (!TypeTree || (IndexModeWrites(mode) && !TokenTree))
        return false;
    fTokensCounted = 0;
    // For an index with no types this stays the end, and the headings are looked for right behind
    // the header.
    qint64 entriesEnd = TypeSlotOffset(fTypeEntries);
    bool allRead = true;
    try {
        if (fTypeEntries > 0) {
            TypeTree->Clear();
            if (TokenTree)
                TokenTree->fTotal_tokens = 0;
            ProgressReporter->ProgressLongMessage(MVReadingIndex);
            // The entries are read in number order through a window of the
            // file's bytes: a field costs no call to the file, and the words
            // are cut from blocks they share.
            TWindowedReadDevice window(*this);
            std::vector<std::unique_ptr<TIndexTypeRec>> read;
            allRead = TypeSlotOffset(fTypeEntries) <= size() && window.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
                && window.seek(TypeSlotOffset(0));
            if (allRead) {
                TBinaryReader r(window);
                r.HoldCursor();
                r.ShareTextBlocks();
                std::vector<int32_t> entryOffsets(static_cast<size_t>(fTypeEntries));
                for (int32_t &offset : entryOffsets)
                    offset = r.i32();
                allRead = r.ok() && ReadEntriesInOrder(r, entryOffsets, read, entriesEnd);
            }
            // A mode that writes files the types by word in the token tree, the others by number
            // in the type tree. Filing starts only when every entry has been read and checked.
            allRead = allRead
                && (IndexModeWrites(mode) ? FileTypesByWord(std::move(read), *TokenTree)
                                          : FileTypesByNumber(std::move(read), seed, *TypeTree));
        }
        // The limits only note a failure, so that the totals and fGridHeadingsStart are still set,
        // held to the int32 range, before the method returns false.
        if (fTokensCounted > std::numeric_limits<int32_t>::max())
            allRead = false;
        if (entriesEnd > std::numeric_limits<int32_t>::max())
            allRead = false;
        fGridHeadingsStart = int32_t(std::min<qint64>(entriesEnd, std::numeric_limits<int32_t>::max()));
        if (TokenTree)
            TokenTree->fTotal_tokens = int32_t(std::min<int64_t>(fTokensCounted, std::numeric_limits<int32_t>::max()));
        TypeTree->fTotal_tokens = int32_t(std::min<int64_t>(fTokensCounted, std::numeric_limits<int32_t>::max()));
        if (!allRead)
            return false;
        // The window has moved the file about, so the headings are sought afresh; the notes follow
        // them, as WriteAllData wrote them.
        if (!seek(fGridHeadingsStart) || !fGridHeadings.ReadFromStream(*this) || !fNotes.ReadFromStream(*this))
            return false;
        ProgressReporter->ClearBarsOnly();
        return true;
    } catch (const std::exception &) {
        // An exception from a stream, a tree or a failed allocation ends as an unsuccessful read,
        // and the trees may then be partly filled.
        return false;
    }
}
