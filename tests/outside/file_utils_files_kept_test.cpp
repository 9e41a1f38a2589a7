// The shared save over the hostile tree: a save changes the file it was
// named for (through every link of a chain, to the file at its end) and
// nothing else; a name it must not replace leaves the whole tree as it was.
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include "file_tree_check.h"
#include "testsupport.h"

#include <QByteArrayList>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::HostileTree;
using testsupport::TreeAllowance;

struct SaveRow {
    const char *what;
    QByteArray named;       // the name the save is given, below the tree
    QByteArray written;     // the file that holds the new bytes; empty: the save fails
    const char *errorPart;  // a failed save's reason contains this
    TreeAllowance allowed;
};

// Links the tree does not have: a chain of three links, a chain that ends
// on nothing, and a link in a sub-folder whose target is relative to it.
void AddChains(const HostileTree &tree)
{
    ASSERT_EQ(::symlink("link-to-utf8.txt", tree.rawPath("chain.txt").constData()), 0);
    ASSERT_EQ(::symlink("chain.txt", tree.rawPath("chain-of-three.txt").constData()), 0);
    ASSERT_EQ(::symlink("dangling.txt", tree.rawPath("chain-to-nothing.txt").constData()), 0);
    ASSERT_EQ(::symlink("../chain.txt", tree.rawPath("sub/up.txt").constData()), 0);
}

TEST(AtomicSaveFilesKept, ASaveChangesOnlyTheFileAtTheEndOfItsName)
{
    const QByteArray bytes("new bytes \xC3\xA9\n");
    const QList<SaveRow> rows{
        {"a plain file", "utf8.txt", "utf8.txt", "", {{}, {"utf8.txt"}, {}}},
        {"a new name", "fresh.txt", "fresh.txt", "", {{"fresh.txt"}, {}, {}}},
        {"a name that is not UTF-8", "caf\xE9.txt", "caf\xE9.txt", "", {{}, {"caf\xE9.txt"}, {}}},
        {"a name with a leading dash", "-n.txt", "-n.txt", "", {{}, {"-n.txt"}, {}}},
        {"a link to a file", "link-to-utf8.txt", "utf8.txt", "", {{}, {"utf8.txt"}, {}}},
        {"a chain of two links", "chain.txt", "utf8.txt", "", {{}, {"utf8.txt"}, {}}},
        {"a chain of three links", "chain-of-three.txt", "utf8.txt", "", {{}, {"utf8.txt"}, {}}},
        {"a link relative to its sub-folder", "sub/up.txt", "utf8.txt", "", {{}, {"utf8.txt"}, {}}},
        {"a dangling link", "dangling.txt", "missing.txt", "", {{"missing.txt"}, {}, {}}},
        {"a chain that ends on nothing", "chain-to-nothing.txt", "missing.txt", "", {{"missing.txt"}, {}, {}}},
        {"a link loop", "loop1", "", "a link that loops", {}},
        {"the other end of the loop", "loop2", "", "a link that loops", {}},
        {"a read-only file", "readonly.txt", "", "is read-only", {}},
        {"a folder", "sub", "", "is a folder", {}},
    };
    for (const SaveRow &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDir scratch;
        HostileTree tree(scratch);
        AddChains(tree);
        // As the folder walker holds the name: its bytes kept, UTF-8 or not.
        const QString named = DecodedFileName(tree.rawPath(row.named));
        bool saved = false;
        QString error;
        tree.expectOnlyTouches([&] { saved = SaveBytesAtomically(named, bytes, &error); }, row.allowed);
        EXPECT_EQ(saved, !row.written.isEmpty()) << error.toStdString();
        if (row.written.isEmpty()) {
            EXPECT_TRUE(error.contains(QLatin1String(row.errorPart))) << error.toStdString();
            EXPECT_TRUE(error.contains(FileNameForDisplay(named))) << error.toStdString();
        } else {
            EXPECT_EQ(tree.read(row.written), bytes);
        }
    }
}

}  // namespace
