/*
 * Checks on real files that an operation leaves a folder tree as it should. A snapshot maps each
 * relative path to what lstat and a read of the bytes tell of it, and two such maps are compared
 * into a list of changes with flags for what differs. The flags are then crossed off against the
 * allowance's patterns, and what is left becomes a test failure. The fixture class builds a tree
 * of awkward entries for such runs and deletes it in its destructor, and a small counter watches
 * one name's inode.
 */
#include "file_tree_check.h"

#include "outside/myfilehandling.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace testsupport {

namespace {

// Hashes in pieces of 65536 bytes, so a large file is never held whole, and counts the size from
// the bytes read. A file that will not open gives a marker that no hex digest can equal, with size
// 0; Walk looks for that marker and fills in the size itself.
QByteArray FileSha256(const QByteArray &path, qint64 &size)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    size = 0;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return "<unreadable>";
    std::vector<char> buffer(1 << 16);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        hash.addData(QByteArrayView(buffer.data(), n));
        size += n;
    }
    ::close(fd);
    return hash.result().toHex();
}

void Walk(const QByteArray &root, const QByteArray &relative, TreeSnapshot &into)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return;
    // The names are gathered and the folder closed before any entry is visited, so the recursion
    // holds no open folder at each level.
    QByteArrayList names;
    while (const dirent *e = ::readdir(d))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
            names.append(QByteArray(e->d_name));
    ::closedir(d);
    for (const QByteArray &name : names) {
        const QByteArray rel = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + rel;
        // lstat describes a link itself, not what it points to. An entry it cannot examine is left
        // out of the snapshot, as if it were not there.
        struct stat st {};
        if (::lstat(full.constData(), &st) != 0)
            continue;
        TreeEntry entry;
        // Drops the file type bits but keeps setuid, setgid and sticky beside the permissions:
        // 0100644 becomes 0644.
        entry.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            entry.kind = TreeEntryKind::Link;
            char target[4096];
            // readlink adds no closing NUL, so the target is built from the returned length.
            const ssize_t n = ::readlink(full.constData(), target, sizeof target);
            entry.linkTarget = n > 0 ? QByteArray(target, int(n)) : QByteArray();
            entry.mode = 0;  // a link's own mode means nothing on Linux
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = TreeEntryKind::Folder;
        } else if (S_ISREG(st.st_mode)) {
            // Only regular files are opened for their bytes. A FIFO stays of kind Other, since
            // opening one to read would wait for a writer.
            entry.kind = TreeEntryKind::File;
            entry.sha256 = FileSha256(full, entry.size);
            // What cannot be read is known by its size and times: a write
            // to it moves them.
            if (entry.sha256 == "<unreadable>") {
                entry.size = st.st_size;
                // The time used here is the inode's change time, which a chmod or a new hard link
                // moves as well as a write. For an unreadable file those also make the recorded
                // string differ, and so count as a change of contents.
                entry.sha256 += ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
                                QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
                                QByteArray::number(qint64(st.st_ctim.tv_nsec));
            }
            // The cast comes before the product so that it is done in 64 bits: 2 s and 5 ns give
            // 2000000005.
            entry.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            entry.inode = st.st_ino;
            entry.links = st.st_nlink;
        }
        into[rel] = entry;
        if (entry.kind == TreeEntryKind::Folder)
            Walk(root, rel, into);
    }
}

// Four octal digits padded with zeros, so mode 0 reads "0000".
QString ModeText(mode_t mode) { return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')); }

// Each difference adds both a phrase and a flag, so the text is empty exactly when aspects is 0;
// TreeChanges relies on that to tell an unchanged entry. One event can give several phrases: a
// file that became a folder shows its kind and also its contents, as the digest is gone.
QString Described(const TreeEntry &from, const TreeEntry &to, unsigned &aspects)
{
    QStringList what;
    aspects = 0;
    if (from.kind != to.kind) {
        what << QStringLiteral("kind %1 -> %2").arg(QChar::fromLatin1(char(from.kind))).arg(QChar::fromLatin1(char(to.kind)));
        aspects |= AspectContent;
    }
    if (from.mode != to.mode) {
        what << QStringLiteral("mode %1 -> %2").arg(ModeText(from.mode), ModeText(to.mode));
        aspects |= AspectMode;
    }
    if (from.sha256 != to.sha256) {
        what << QStringLiteral("contents changed (%1 -> %2 bytes)").arg(from.size).arg(to.size);
        aspects |= AspectContent;
    }
    if (from.linkTarget != to.linkTarget) {
        // Both targets go into one arg call. With chained calls, a target that itself holds "%2"
        // would have that text replaced.
        what << QStringLiteral("link %1 -> %2").arg(EscapedPath(from.linkTarget), EscapedPath(to.linkTarget));
        aspects |= AspectContent;
    }
    // Walk fills these fields for files alone, so against another kind they would differ from zero
    // and only repeat the change of kind. A folder's time is not recorded, so a file made inside
    // it does not mark the folder as changed.
    if (from.kind == TreeEntryKind::File && to.kind == TreeEntryKind::File) {
        if (from.modifiedNs != to.modifiedNs) {
            what << QStringLiteral("time changed");
            aspects |= AspectTime;
        }
        if (from.inode != to.inode) {
            what << QStringLiteral("replaced by another file");
            aspects |= AspectReplaced;
        }
        if (from.links != to.links) {
            what << QStringLiteral("hard links %1 -> %2").arg(from.links).arg(to.links);
            aspects |= AspectLinks;
        }
    }
    return what.join(QStringLiteral(", "));
}

// The mode the user's mask gives a new file or folder.
mode_t NewMode(TreeEntryKind kind)
{
    // umask can be read only by setting it, so it is set to 0 and put straight back. This happens
    // once per process, and a mask changed after the first call is not seen. A mask of 022 gives
    // files 0644 and folders 0755.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return (kind == TreeEntryKind::Folder ? 0777 : 0666) & ~mask;
}

// Why a created entry is not as a new one should be, or empty.
QString CreatedFault(const TreeChange &change, const TreeAllowance &allowed)
{
    const TreeEntry &entry = change.entry;
    if (entry.kind != TreeEntryKind::File && entry.kind != TreeEntryKind::Folder)
        return {};
    mode_t wanted = NewMode(entry.kind);
    // The loop does not stop at a match, so the last matching pattern decides.
    for (const auto &[pattern, mode] : allowed.createdModes)
        if (PathMatches({pattern}, change.path))
            wanted = mode;
    QStringList faults;
    if (wanted != AnyMode && entry.mode != wanted)
        faults << QStringLiteral("created with mode %1, not %2").arg(ModeText(entry.mode), ModeText(wanted));
    // Folders have size 0 in a snapshot too, hence the test for a file.
    if (entry.kind == TreeEntryKind::File && entry.size == 0 && !PathMatches(allowed.mayCreateEmpty, change.path))
        faults << QStringLiteral("created empty");
    return faults.join(QStringLiteral(", "));
}

// The target is stored as given and need not exist, which is what lets the fixture make dangling
// and looping links.
void MakeLink(const QByteArray &target, const QByteArray &at)
{
    if (::symlink(target.constData(), at.constData()) != 0)
        ADD_FAILURE() << "cannot make the link " << at.toStdString();
}

// Rewrites an existing file in place, so its inode stays and a second hard link to it shows the
// new bytes too. The mode is opened up to 0644 for the write, as a read-only file would refuse it,
// and then put back.
void WriteRaw(const QByteArray &path, const QByteArray &bytes)
{
    struct stat st {};
    const bool existed = ::lstat(path.constData(), &st) == 0;
    if (existed)
        ::chmod(path.constData(), 0644);
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot write fixture " << path.toStdString();
        return;
    }
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        ADD_FAILURE() << "cannot write fixture " << path.toStdString();
    ::close(fd);
    if (existed)
        ::chmod(path.constData(), st.st_mode & 07777);
}

// Falls back to the placeholder when the sample cannot be opened, so the tree has the same names
// either way.
QByteArray FixtureOrPlaceholder(const char *name, const QByteArray &placeholder)
{
    QFile in(dataFile(QString::fromLatin1(name)));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : placeholder;
}

// Empties the folder but leaves the folder itself to the caller.
void RemoveBelow(const QByteArray &folder)
{
    DIR *d = ::opendir(folder.constData());
    if (!d)
        return;
    QByteArrayList entries;
    while (const dirent *e = ::readdir(d))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
            entries.append(folder + '/' + e->d_name);
    ::closedir(d);
    for (const QByteArray &entry : entries) {
        struct stat st {};
        // A link to a folder fails this test and is unlinked, so nothing is deleted through it. A
        // real folder first gets mode 0700, because one of mode 000 could not be listed, and is
        // emptied before rmdir, which refuses a folder with entries.
        if (::lstat(entry.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ::chmod(entry.constData(), 0700);
            RemoveBelow(entry);
            ::rmdir(entry.constData());
        } else {
            ::unlink(entry.constData());
        }
    }
}

}  // namespace

// An empty list matches nothing, so a default allowance permits no change. Without FNM_PERIOD, "*"
// also matches names with a leading dot.
bool PathMatches(const QByteArrayList &patterns, const QByteArray &path)
{
    for (const QByteArray &pattern : patterns)
        if (::fnmatch(pattern.constData(), path.constData(), FNM_PATHNAME) == 0)
            return true;
    return false;
}

QString EscapedPath(const QByteArray &path)
{
    QString out;
    for (const char c : path) {
        // Where char is signed, 0xE9 would be negative and print wrongly; as an unsigned byte it
        // gives "\xE9", and a newline gives "\x0A".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            out += QChar::fromLatin1(c);
        else
            out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

// The root itself is not an entry; only what lies below it is compared.
TreeSnapshot SnapshotTree(const QByteArray &root)
{
    TreeSnapshot snapshot;
    Walk(root, {}, snapshot);
    return snapshot;
}

// Entries are matched by path alone, so a rename shows as one removal and one creation. Removals
// and changes come first in path order, then the creations.
QList<TreeChange> TreeChanges(const TreeSnapshot &before, const TreeSnapshot &after)
{
    QList<TreeChange> changes;
    for (const auto &[path, entry] : before) {
        const auto now = after.find(path);
        if (now == after.end())
            changes.append({TreeChangeKind::Removed, path, QStringLiteral("removed")});
        else if (unsigned aspects = 0; !Described(entry, now->second, aspects).isEmpty())
            changes.append({TreeChangeKind::Changed, path, Described(entry, now->second, aspects), aspects, now->second});
    }
    // The new entry goes along because CreatedFault needs its kind, mode and size.
    for (const auto &[path, entry] : after)
        if (!before.count(path))
            changes.append({TreeChangeKind::Created, path, QStringLiteral("created"), 0, entry});
    return changes;
}

QStringList UnallowedChanges(const QList<TreeChange> &changes, const TreeAllowance &allowed)
{
    QStringList unallowed;
    for (const TreeChange &change : changes) {
        const QString shown = EscapedPath(change.path) + QStringLiteral(": ");
        if (change.kind == TreeChangeKind::Created) {
            if (!PathMatches(allowed.mayCreate, change.path))
                unallowed << shown + change.what;
            else if (const QString fault = CreatedFault(change, allowed); !fault.isEmpty())
                unallowed << shown + fault;
        } else if (change.kind == TreeChangeKind::Removed) {
            if (!PathMatches(allowed.mayRemove, change.path))
                unallowed << shown + change.what;
        } else {
            // Each list clears the flags it covers. A save that replaces a file and alters its
            // mode has 1 + 2 + 4 + 8 = 15; mayChange clears all but 2, so it is still reported
            // unless mayChangeMode matches as well. The line then shows the whole description,
            // allowed parts included.
            unsigned left = change.aspects;
            if (PathMatches(allowed.mayChange, change.path))
                left &= ~unsigned(AspectContent | AspectTime | AspectReplaced | AspectLinks);
            if (PathMatches(allowed.mayChangeMode, change.path))
                left &= ~unsigned(AspectMode);
            if (PathMatches(allowed.mayChangeTime, change.path))
                left &= ~unsigned(AspectTime);
            if (PathMatches(allowed.mayRelink, change.path))
                left &= ~unsigned(AspectLinks);
            if (left != 0)
                unallowed << shown + change.what;
        }
    }
    return unallowed;
}

QList<TreeChange> ExpectOnlyTouches(const QByteArray &root, const std::function<void()> &operation,
                                    const TreeAllowance &allowed)
{
    const TreeSnapshot before = SnapshotTree(root);
    operation();
    // The operation must have finished its writes when it returns, since the second snapshot is
    // taken at once.
    const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(root));
    for (const QString &line : UnallowedChanges(changes, allowed))
        ADD_FAILURE() << "changed a file it was not asked to: " << line.toStdString();
    return changes;
}

HostileTree::HostileTree(const ScratchDir &scratch, const QByteArray &folderName)
    : root_(QFile::encodeName(scratch.path()) + '/' + folderName)
{
    ::mkdir(root_.constData(), 0755);
    ::mkdir(rawPath("copy").constData(), 0755);
    ::mkdir(rawPath("sub").constData(), 0755);
    const QByteArray userText = "The user's own text, not an output.\n";
    WriteRaw(rawPath("a.doc"), FixtureOrPlaceholder("fm_import_sample.doc", "not a document"));
    WriteRaw(rawPath("a.pdf"), FixtureOrPlaceholder("fm_import_sample.pdf", "not a document"));
    WriteRaw(rawPath("a.txt"), userText);
    WriteRaw(rawPath("b.doc"), FixtureOrPlaceholder("fm_import_sample.doc", "not a document"));
    WriteRaw(rawPath("b.docx"), FixtureOrPlaceholder("fm_import_sample.docx", "not a document"));
    WriteRaw(rawPath("x"), "placeholder for an old word list");
    WriteRaw(rawPath("x.lst"), "placeholder for a saved word list");
    WriteRaw(rawPath("conc"), "placeholder for an old concordance");
    WriteRaw(rawPath("conc.cnc"), "placeholder for a saved concordance");
    WriteRaw(rawPath("copy/a.txt"), "An older copy the user keeps.\n");
    WriteRaw(rawPath("copy/x.lst"), "placeholder for an older saved word list");
    // The lone byte E9 is not valid UTF-8. A hex escape takes in every hex digit that follows, so
    // it matters that a dot and a blank come next.
    WriteRaw(rawPath("caf\xE9.txt"), "caf\xE9 au lait\n");
    WriteRaw(rawPath("two words.txt"), "two words\n");
    WriteRaw(rawPath("-n.txt"), "a name that reads as an option\n");
    WriteRaw(rawPath("readonly.txt"), "read only\n");
    ::chmod(rawPath("readonly.txt").constData(), 0444);
    WriteRaw(rawPath("empty.txt"), {});
    WriteRaw(rawPath("binary.bin"), BinaryBytes());
    WriteRaw(rawPath("utf8.txt"), Utf8Text());
    WriteRaw(rawPath("cp1251.txt"), Cp1251Text());
    WriteRaw(rawPath("sub/utf8.txt"), Utf8Text());
    MakeLink("utf8.txt", rawPath("link-to-utf8.txt"));
    MakeLink("missing.txt", rawPath("dangling.txt"));
    MakeLink("loop2", rawPath("loop1"));
    MakeLink("loop1", rawPath("loop2"));
    MakeLink("sub", rawPath("link-to-sub"));
    MakeLink("readonly.txt", rawPath("link-to-readonly.txt"));
    WriteRaw(rawPath("a (2).txt"), "The user's own numbered text.\n");
    WriteRaw(rawPath("utf8.BAK"), "A backup the user made by hand.\n");
    WriteRaw(rawPath(".a.txt.textwork-save-1234567"), "A hidden file of the user's.\n");
    WriteRaw(rawPath("hard.txt"), "One file under two names.\n");
    if (::link(rawPath("hard.txt").constData(), rawPath("sub/hard.txt").constData()) != 0)
        ADD_FAILURE() << "cannot make the hard link";
    if (::mkfifo(rawPath("pipe").constData(), 0644) != 0)
        ADD_FAILURE() << "cannot make the FIFO";
    WriteRaw(rawPath("locked.txt"), "No one may read this.\n");
    ::chmod(rawPath("locked.txt").constData(), 0);
    ::mkdir(rawPath("locked").constData(), 0755);
    // The file has to be written before its folder loses all permissions.
    WriteRaw(rawPath("locked/inside.txt"), "Inside a folder no one may open.\n");
    ::chmod(rawPath("locked").constData(), 0);
}

HostileTree::~HostileTree()
{
    RemoveBelow(root_);
    ::rmdir(root_.constData());
}

QString HostileTree::path(const QByteArray &relative) const { return DecodedFileName(rawPath(relative)); }

void HostileTree::put(const QByteArray &relative, const QByteArray &bytes) const { WriteRaw(rawPath(relative), bytes); }

// Follows links, unlike the snapshot's reading. A file that cannot be opened and an empty one both
// give an empty result.
QByteArray HostileTree::read(const QByteArray &relative) const
{
    QByteArray bytes;
    const int fd = ::open(rawPath(relative).constData(), O_RDONLY);
    if (fd < 0)
        return {};
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

QByteArray HostileTree::Utf8Text() { return QByteArray("Café «текст» 日本語 naïve words\r\nsecond line\r\n"); }

QByteArray HostileTree::Cp1251Text()
{
    // "Привет, мир: ёж и їжак" in windows-1251.
    return QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0: \xB8\xE6 \xE8 \xBF\xE6\xE0\xEA\r\n");
}

QByteArray HostileTree::BinaryBytes()
{
    QByteArray bytes;
    // The same bytes on every run. The shifted term keeps the pattern from repeating every 256
    // bytes: byte 0 is 0, byte 256 is 32.
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 37 + (i >> 3)) & 0xFF));
    bytes[10] = '\0';
    return bytes;
}

// inodeNow reads path_, so path_ must stay declared before inode_.
FileRewriteCounter::FileRewriteCounter(const QString &path) : path_(QFile::encodeName(path)), inode_(inodeNow()) {}

// Compares with the inode seen by the previous call, so several replacements between two calls
// count as one; call it after each write of interest.
int FileRewriteCounter::count()
{
    const ino_t now = inodeNow();
    rewrites_ += now != inode_;
    inode_ = now;
    return rewrites_;
}

ino_t FileRewriteCounter::inodeNow() const
{
    // stat follows a link, so the file behind it is watched. A missing file gives 0, so its going
    // and its coming back each count if a call falls between them.
    struct stat st {};
    return ::stat(path_.constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace testsupport
