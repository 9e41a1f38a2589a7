// The tree check itself: it must see every kind of change to every kind of
// entry, or the tests that run the suite's writers under it prove nothing.
#include "file_tree_check.h"
#include "testsupport.h"
#include "unprivileged_run.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace testsupport;

namespace {

struct TreeChangeCase {
    const char *what;
    std::function<void(const HostileTree &)> change;
    TreeChangeKind kind;
    QByteArray path;
};

}  // namespace

TEST(FileTreeCheck, SeesEveryKindOfChangeAndNamesTheEntry)
{
    const TreeChangeCase cases[] = {
        {"contents of a text", [](const HostileTree &t) { t.put("a.txt", "other"); }, TreeChangeKind::Changed, "a.txt"},
        {"same size, other bytes", [](const HostileTree &t) { t.put("utf8.txt", [] { QByteArray b = HostileTree::Utf8Text(); b[0] = 'K'; return b; }()); },
         TreeChangeKind::Changed, "utf8.txt"},
        {"a mode", [](const HostileTree &t) { ::chmod(t.rawPath("a.txt").constData(), 0600); }, TreeChangeKind::Changed, "a.txt"},
        {"a non-UTF-8 name removed", [](const HostileTree &t) { ::unlink(t.rawPath("caf\xE9.txt").constData()); },
         TreeChangeKind::Removed, "caf\xE9.txt"},
        {"a link retargeted", [](const HostileTree &t) {
             ::unlink(t.rawPath("dangling.txt").constData());
             ::symlink("utf8.txt", t.rawPath("dangling.txt").constData());
         }, TreeChangeKind::Changed, "dangling.txt"},
        {"a link replaced by its file", [](const HostileTree &t) {
             ::unlink(t.rawPath("link-to-utf8.txt").constData());
             t.put("link-to-utf8.txt", HostileTree::Utf8Text());
         }, TreeChangeKind::Changed, "link-to-utf8.txt"},
        {"a file one folder down", [](const HostileTree &t) { t.put("sub/new.txt", "x"); }, TreeChangeKind::Created, "sub/new.txt"},
        {"an empty file filled", [](const HostileTree &t) { t.put("empty.txt", "x"); }, TreeChangeKind::Changed, "empty.txt"},
    };
    for (const TreeChangeCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const HostileTree tree(scratch);
        const TreeSnapshot before = SnapshotTree(tree.root());
        c.change(tree);
        const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(tree.root()));
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0].kind, c.kind);
        EXPECT_EQ(changes[0].path, c.path);
        EXPECT_EQ(UnallowedChanges(changes, {}).size(), 1);
    }
}

TEST(FileTreeCheck, TheTreeHoldsEveryHostileEntry)
{
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeSnapshot snapshot = SnapshotTree(tree.root());
    for (const QByteArray name : {"a.doc", "a.pdf", "a.txt", "b.doc", "b.docx", "x", "x.lst", "conc", "conc.cnc",
                                  "copy/a.txt", "copy/x.lst", "caf\xE9.txt", "two words.txt", "-n.txt",
                                  "readonly.txt", "empty.txt", "binary.bin", "utf8.txt", "cp1251.txt", "sub/utf8.txt"}) {
        ASSERT_TRUE(snapshot.count(name)) << name.toStdString();
        EXPECT_EQ(snapshot.at(name).kind, TreeEntryKind::File) << name.toStdString();
    }
    EXPECT_EQ(snapshot.at("readonly.txt").mode, mode_t(0444));
    EXPECT_EQ(snapshot.at("empty.txt").size, 0);
    EXPECT_TRUE(HostileTree::BinaryBytes().contains('\0'));
    for (const auto &[name, target] : {std::pair<QByteArray, QByteArray>{"link-to-utf8.txt", "utf8.txt"},
                                       {"dangling.txt", "missing.txt"}, {"loop1", "loop2"}, {"loop2", "loop1"}}) {
        ASSERT_TRUE(snapshot.count(name)) << name.toStdString();
        EXPECT_EQ(snapshot.at(name).kind, TreeEntryKind::Link);
        EXPECT_EQ(snapshot.at(name).linkTarget, target);
    }
    for (const auto &[name, target] : {std::pair<QByteArray, QByteArray>{"link-to-sub", "sub"},
                                       {"link-to-readonly.txt", "readonly.txt"}}) {
        ASSERT_TRUE(snapshot.count(name)) << name.toStdString();
        EXPECT_EQ(snapshot.at(name).linkTarget, target);
    }
    for (const QByteArray name : {"a (2).txt", "utf8.BAK", ".a.txt.textwork-save-1234567", "locked.txt", "hard.txt",
                                  "sub/hard.txt"}) {
        ASSERT_TRUE(snapshot.count(name)) << name.toStdString();
        EXPECT_EQ(snapshot.at(name).kind, TreeEntryKind::File) << name.toStdString();
    }
    EXPECT_EQ(snapshot.at("locked.txt").mode, mode_t(0));
    EXPECT_EQ(snapshot.at("locked").kind, TreeEntryKind::Folder);
    EXPECT_EQ(snapshot.at("locked").mode, mode_t(0));
    EXPECT_EQ(snapshot.at("pipe").kind, TreeEntryKind::Other);
    struct stat st {};
    ASSERT_EQ(::lstat(tree.rawPath("pipe").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(snapshot.at("hard.txt").links, nlink_t(2));
    EXPECT_EQ(snapshot.at("hard.txt").inode, snapshot.at("sub/hard.txt").inode);
    // The copy folder, not the link loop, is what a walk goes into.
    EXPECT_EQ(snapshot.at("copy").kind, TreeEntryKind::Folder);
    EXPECT_EQ(QString::fromUtf8(tree.read("utf8.txt")).left(4), QStringLiteral("Café"));
}

TEST(FileTreeCheck, AnAllowanceCoversOnlyWhatItNames)
{
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeAllowance allowed{{"out/*"}, {"a.txt"}, {}};
    // Allowed: a new file in out/ and one a folder further down, each named
    // at its depth, and a.txt changed.
    const QList<TreeChange> done = tree.expectOnlyTouches(
        [&] {
            ::mkdir(tree.rawPath("out").constData(), 0755);
            ::mkdir(tree.rawPath("out/deep").constData(), 0755);
            tree.put("out/deep/a.txt", "x");
            tree.put("a.txt", "changed");
        },
        {{"out", "out/*", "out/*/*.txt"}, {"a.txt"}, {}});
    EXPECT_EQ(done.size(), 4);
    // "*" stays inside one folder: out/* does not take what lies deeper, nor
    // *.txt the texts of sub-folders.
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("out/deep/b.txt", "x"); }, allowed),
                            "out/deep/b.txt: created");
    EXPECT_NONFATAL_FAILURE(
        tree.expectOnlyTouches([&] { ::unlink(tree.rawPath("sub/utf8.txt").constData()); }, {{}, {}, {"*.txt"}}),
        "sub/utf8.txt: removed");
    // Not allowed: the same change to a file of another name, a removal, and
    // a created entry beside the allowed folder.
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("x.lst", "over"); }, allowed), "x.lst: contents changed");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { ::unlink(tree.rawPath("a.txt").constData()); }, allowed), "a.txt: removed");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("outer.txt", "x"); }, allowed), "outer.txt: created");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("caf\xE9.txt", "x"); }, allowed), "caf\\xE9.txt");
}

namespace {

struct AspectCase {
    const char *what;
    std::function<void(const HostileTree &)> change;
    QByteArray path;
    unsigned aspects;
    unsigned also;  // may come with it (a new file's time, where the clock moved on)
    TreeAllowance covering;  // allows exactly the change
    TreeAllowance notCovering;
};

// Replaces a file by a new one of the given bytes, as a save does.
void Replace(const HostileTree &t, const QByteArray &relative, const QByteArray &bytes)
{
    t.put(relative + ".new", bytes);
    ASSERT_EQ(::rename(t.rawPath(relative + ".new").constData(), t.rawPath(relative).constData()), 0);
}

void SetTime(const HostileTree &t, const QByteArray &relative, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, t.rawPath(relative).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// What the check once could not see: a file's time, a file replaced by one
// of the same bytes, a hard link broken. Each is seen as what it is, and an
// allowance lets it by only when it names that entry for that change.
TEST(FileTreeCheck, SeesTimesReplacedFilesAndBrokenHardLinks)
{
    const AspectCase cases[] = {
        {"a time set back", [](const HostileTree &t) { SetTime(t, "utf8.txt", 86400); }, "utf8.txt", AspectTime, 0,
         TimeMayChange({"utf8.txt"}), ModeMayChange({"utf8.txt"})},
        {"a file replaced by the same bytes", [](const HostileTree &t) { Replace(t, "a.txt", t.read("a.txt")); }, "a.txt",
         AspectReplaced, AspectTime, {{}, {"a.txt"}, {}}, TimeMayChange({"a.txt"})},
        {"a mode changed", [](const HostileTree &t) { ::chmod(t.rawPath("a.txt").constData(), 0600); }, "a.txt",
         AspectMode, 0, ModeMayChange({"a.txt"}), {{}, {"a.txt"}, {}}},
    };
    for (const AspectCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const HostileTree tree(scratch);
        const TreeSnapshot before = SnapshotTree(tree.root());
        c.change(tree);
        const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(tree.root()));
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0].path, c.path);
        EXPECT_EQ(changes[0].aspects & ~c.also, c.aspects) << changes[0].what.toStdString();
        EXPECT_TRUE(UnallowedChanges(changes, c.covering).isEmpty());
        EXPECT_EQ(UnallowedChanges(changes, c.notCovering).size(), 1);
        EXPECT_EQ(UnallowedChanges(changes, {}).size(), 1);
    }

    // hard.txt saved anew: it becomes a file of its own, and its other name
    // keeps the old bytes under one link fewer.
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeSnapshot before = SnapshotTree(tree.root());
    Replace(tree, "hard.txt", "new bytes\n");
    const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(tree.root()));
    ASSERT_EQ(changes.size(), 2);
    const TreeChange &other = changes[0].path == "sub/hard.txt" ? changes[0] : changes[1];
    EXPECT_EQ(other.path, "sub/hard.txt");
    EXPECT_EQ(other.aspects, unsigned(AspectLinks)) << other.what.toStdString();
    EXPECT_EQ(UnallowedChanges(changes, {{}, {"hard.txt"}, {}}),
              QStringList{QStringLiteral("sub/hard.txt: hard links 2 -> 1")});
    TreeAllowance relinked{{}, {"hard.txt"}, {}};
    relinked.mayRelink = {"sub/hard.txt"};
    EXPECT_TRUE(UnallowedChanges(changes, relinked).isEmpty());
}

// A created entry must be as a new one: the mode the user's mask gives and,
// for a file, some bytes; a row names the entries that may differ.
TEST(FileTreeCheck, ACreatedEntryHasANewEntrysModeAndHoldsBytes)
{
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeSnapshot before = SnapshotTree(tree.root());
    tree.put("plain.txt", "x");
    tree.put("private.txt", "x");
    ::chmod(tree.rawPath("private.txt").constData(), 0600);
    tree.put("nothing.txt", {});
    ::mkdir(tree.rawPath("open").constData(), 0777);
    ::chmod(tree.rawPath("open").constData(), 0777);
    const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(tree.root()));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const auto mode = [](mode_t m) { return QStringLiteral("%1").arg(m, 4, 8, QLatin1Char('0')); };
    const QByteArrayList created = {"nothing.txt", "open", "plain.txt", "private.txt"};
    const QStringList faults = UnallowedChanges(changes, {created, {}, {}});
    EXPECT_EQ(faults, (QStringList{QStringLiteral("nothing.txt: created empty"),
                                   QStringLiteral("open: created with mode 0777, not ") + mode(0777 & ~mask),
                                   QStringLiteral("private.txt: created with mode 0600, not ") + mode(0666 & ~mask)}));
    TreeAllowance named{created, {}, {}};
    named.mayCreateEmpty = {"nothing.txt"};
    named.createdModes = {{"private.txt", 0600}, {"open", 0777}};
    EXPECT_TRUE(UnallowedChanges(changes, named).isEmpty());
}

// A file of mode 000 cannot be read by its owner: what it holds is known by
// its size and times, so a change to it is seen all the same. The
// super-user reads it; the test runs once more as a user who cannot.
TEST(FileTreeCheck, AChangeToAFileNoOneMayReadIsSeen)
{
    if (::geteuid() == 0)
        ExpectThisTestPassesUnprivileged();
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeSnapshot before = SnapshotTree(tree.root());
    ::chmod(tree.rawPath("locked.txt").constData(), 0200);
    const int fd = ::open(tree.rawPath("locked.txt").constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "Someone may read this.", 22), 22);
    ::close(fd);
    ::chmod(tree.rawPath("locked.txt").constData(), 0);
    const QList<TreeChange> changes = TreeChanges(before, SnapshotTree(tree.root()));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].path, "locked.txt");
    EXPECT_TRUE(changes[0].aspects & AspectContent) << changes[0].what.toStdString();
}
