// The tree check itself: it must see every kind of change to every kind of
// entry, or the tests that run the suite's writers under it prove nothing.
#include "file_tree_check.h"
#include "testsupport.h"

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
    // The copy folder, not the link loop, is what a walk goes into.
    EXPECT_EQ(snapshot.at("copy").kind, TreeEntryKind::Folder);
    EXPECT_EQ(QString::fromUtf8(tree.read("utf8.txt")).left(4), QStringLiteral("Café"));
}

TEST(FileTreeCheck, AnAllowanceCoversOnlyWhatItNames)
{
    ScratchDir scratch;
    const HostileTree tree(scratch);
    const TreeAllowance allowed{{"out/*"}, {"a.txt"}, {}};
    // Allowed: a new file below out/ at any depth, and a.txt changed.
    const QList<TreeChange> done = tree.expectOnlyTouches(
        [&] {
            ::mkdir(tree.rawPath("out").constData(), 0755);
            ::mkdir(tree.rawPath("out/deep").constData(), 0755);
            tree.put("out/deep/a.txt", "x");
            tree.put("a.txt", "changed");
        },
        {{"out", "out/*"}, {"a.txt"}, {}});
    EXPECT_EQ(done.size(), 4);
    // Not allowed: the same change to a file of another name, a removal, and
    // a created entry beside the allowed folder.
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("x.lst", "over"); }, allowed), "x.lst: contents changed");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { ::unlink(tree.rawPath("a.txt").constData()); }, allowed), "a.txt: removed");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("outer.txt", "x"); }, allowed), "outer.txt: created");
    EXPECT_NONFATAL_FAILURE(tree.expectOnlyTouches([&] { tree.put("caf\xE9.txt", "x"); }, allowed), "caf\\xE9.txt");
}
