#pragma once
// The check that an operation changes only the files it was asked to change.
//
// A snapshot records every entry below a folder by its raw byte path: its
// kind, mode, size, sha256, a file's modification time, inode and link count
// and, for a link, its target (links are never followed, so a loop or a
// dangling link is recorded as it stands). A file that cannot be read (mode
// 000, for a user other than the super-user) is recorded by its size and
// times instead of its bytes, so a change to it is seen all the same. Two
// snapshots give the entries created, changed and removed, and what of each
// changed; a test states which entries the operation may change and how, and
// fails, naming each entry, on any other change.
//
// HostileTree lays out the folder every writing operation is run in: each
// output a program may make already has a file of that name beside its
// source, and every awkward kind of entry a user's folder can hold is there.

#include "testsupport.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <sys/types.h>

namespace testsupport {

enum class TreeEntryKind : char { File = 'f', Folder = 'd', Link = 'l', Other = 'o' };

struct TreeEntry {
    TreeEntryKind kind = TreeEntryKind::Other;
    mode_t mode = 0;  // permission bits only
    qint64 size = 0;
    QByteArray sha256;      // files only: their bytes, or their times where they cannot be read
    QByteArray linkTarget;  // links only
    qint64 modifiedNs = 0;  // files only
    ino_t inode = 0;        // files only
    nlink_t links = 0;      // files only
};

// Entries by their path relative to the snapshot's root ("sub/a.txt").
using TreeSnapshot = std::map<QByteArray, TreeEntry>;

// Walks below root without following links; an unreadable folder is
// recorded as a folder whose contents could not be listed.
TreeSnapshot SnapshotTree(const QByteArray &root);

enum class TreeChangeKind { Created, Changed, Removed };

// What of a changed entry changed.
enum TreeAspect : unsigned {
    AspectContent = 1,   // its bytes, its kind or where a link points
    AspectMode = 2,      // its permission bits
    AspectTime = 4,      // a file's modification time
    AspectReplaced = 8,  // a file of the same name and bytes, but another file (a new inode)
    AspectLinks = 16,    // a file's count of hard links
};

struct TreeChange {
    TreeChangeKind kind;
    QByteArray path;
    QString what;  // "created", "contents changed", "mode 0644 -> 0600", ...
    unsigned aspects = 0;  // of a changed entry
    TreeEntry entry;       // a created entry as it is, a changed one as it became
};

QList<TreeChange> TreeChanges(const TreeSnapshot &before, const TreeSnapshot &after);

// What an operation may do, as shell patterns over relative byte paths
// (fnmatch with FNM_PATHNAME: "*" stays inside one folder, so "out/*" is
// what lies directly in out/ and "out/*/*" one folder further down).
//
// mayChange lets an entry be saved anew: its bytes, and the time, inode and
// link count a new file brings. Its mode, and any change at all to another
// entry (its time alone, a hard link of it broken), needs a list of its own.
// A created entry must have the mode a new file or folder gets from the
// user's mask (unless createdModes names another, or AnyMode) and hold
// bytes (unless mayCreateEmpty names it).
struct TreeAllowance {
    TreeAllowance(QByteArrayList create = {}, QByteArrayList change = {}, QByteArrayList remove = {})
        : mayCreate(std::move(create)), mayChange(std::move(change)), mayRemove(std::move(remove))
    {
    }
    QByteArrayList mayCreate;
    QByteArrayList mayChange;
    QByteArrayList mayRemove;
    QByteArrayList mayChangeMode;
    QByteArrayList mayChangeTime;
    QByteArrayList mayRelink;
    QByteArrayList mayCreateEmpty;
    QList<std::pair<QByteArray, mode_t>> createdModes;
};

// Shorthands for the rows: an allowance of one list.
inline TreeAllowance ModeMayChange(QByteArrayList paths)
{
    TreeAllowance a;
    a.mayChangeMode = std::move(paths);
    return a;
}
inline TreeAllowance TimeMayChange(QByteArrayList paths)
{
    TreeAllowance a;
    a.mayChangeTime = std::move(paths);
    return a;
}

// A created entry's mode that is whatever it is: a file renamed or moved
// keeps the mode it had.
constexpr mode_t AnyMode = mode_t(-1);

// Whether a relative path matches one of the patterns.
bool PathMatches(const QByteArrayList &patterns, const QByteArray &path);

// The changes the allowance does not cover, one line each, naming the entry
// with its bad bytes escaped; empty when the operation kept to it.
QStringList UnallowedChanges(const QList<TreeChange> &changes, const TreeAllowance &allowed);

// Snapshots root, runs the operation, snapshots again and adds a test
// failure for each change the allowance does not cover. Returns the changes
// so that a test can also check that the wanted ones happened.
QList<TreeChange> ExpectOnlyTouches(const QByteArray &root, const std::function<void()> &operation,
                                    const TreeAllowance &allowed);

// A path with every byte outside printable ASCII written "\xHH".
QString EscapedPath(const QByteArray &path);

// The hostile fixture tree, laid out under a folder of the scratch folder.
//
//   a.doc a.pdf a.txt          imports beside the user's own a.txt
//   a (2).txt                  a numbered name already taken
//   b.doc b.docx               two sources whose outputs share a name
//   x  x.lst  conc  conc.cnc   old results beside files with their new names
//   copy/a.txt copy/x.lst      older files in the copy folder with outputs' names
//   caf\xE9.txt                a name that is not UTF-8
//   two words.txt  -n.txt      a blank and a leading dash
//   readonly.txt               mode 0444
//   locked.txt  locked/inside.txt  a file and a folder of mode 000
//   pipe                       a FIFO, which blocks whoever opens it to read
//   hard.txt = sub/hard.txt    one file under two names (a hard link)
//   utf8.BAK                   a backup the user keeps, of a save-as backup's name
//   .a.txt.textwork-save-1234567  a dot name like a save's leftover, but not one
//   link-to-utf8.txt -> utf8.txt, dangling.txt -> missing.txt,
//   loop1 -> loop2 -> loop1, link-to-sub -> sub,
//   link-to-readonly.txt -> readonly.txt   links
//   empty.txt  binary.bin      no bytes; bytes with NULs and no text
//   utf8.txt  cp1251.txt       a UTF-8 and a windows-1251 text
//   sub/utf8.txt               a text one folder down
//
// The imports are the suite's small sample documents where tests/data has
// them; the old results are placeholders that a program's tests replace
// with real files through put() before they take the first snapshot.
class HostileTree {
public:
    explicit HostileTree(const ScratchDir &scratch, const QByteArray &folderName = "tree");
    HostileTree(const HostileTree &) = delete;
    HostileTree &operator=(const HostileTree &) = delete;
    ~HostileTree();

    QByteArray root() const { return root_; }
    // The raw path of an entry, and the same as the suite's file code holds it.
    QByteArray rawPath(const QByteArray &relative) const { return root_ + '/' + relative; }
    QString path(const QByteArray &relative) const;
    // The folder as a QString (its name is plain ASCII).
    QString folder() const { return QString::fromLatin1(root_); }

    // Replaces (or adds) a file's contents, keeping its mode.
    void put(const QByteArray &relative, const QByteArray &bytes) const;
    QByteArray read(const QByteArray &relative) const;

    // The contents the tree starts with.
    static QByteArray Utf8Text();
    static QByteArray Cp1251Text();
    static QByteArray BinaryBytes();

    // Runs the operation under the tree check over the whole tree.
    QList<TreeChange> expectOnlyTouches(const std::function<void()> &operation, const TreeAllowance &allowed) const
    {
        return ExpectOnlyTouches(root_, operation, allowed);
    }

private:
    QByteArray root_;
};

// Counts the times the file behind a name is replaced by a new one. An
// atomic save gives the name a new file while the old one still holds its
// inode, so each write shows as a change of inode.
class FileRewriteCounter {
public:
    explicit FileRewriteCounter(const QString &path);
    int count();

private:
    ino_t inodeNow() const;
    QByteArray path_;
    ino_t inode_;
    int rewrites_ = 0;
};

}  // namespace testsupport
