// The shared save over the hostile tree: a save changes the file it was
// named for (through every link of a chain, to the file at its end) and
// nothing else; a name it must not replace leaves the whole tree as it was.
#include "outside/file_utils.h"
#include "outside/myfilehandling.h"

#include "file_tree_check.h"
#include "testsupport.h"

#include <QByteArrayList>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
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

// The rows a save and a copy both run: each names where the new bytes go.
QList<SaveRow> SaveRows()
{
    return {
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
}

// A save through a batch of its own: false when its target was refused at
// once, else whether the batch saved it as it ended, telling it once.
bool SavedInABatch(const QString &named, const QByteArray &bytes, QString *error)
{
    bool written = false;
    int told = 0;
    bool saved = false;
    {
        TAtomicSaveBatch batch;
        written = SaveBytesInBatch(
            batch, named, bytes,
            [&](bool ok, const QString &) {
                ++told;
                saved = ok;
            },
            error);
    }
    EXPECT_EQ(told, written ? 1 : 0);
    return written && saved;
}

// A save made whole, and one through a batch (its target found and refused
// at once, its bytes given to the file when the batch settles), changes only
// the file it may write.
TEST(AtomicSaveFilesKept, ASaveChangesOnlyTheFileAtTheEndOfItsName)
{
    const QByteArray bytes("new bytes \xC3\xA9\n");
    for (const bool batched : {false, true}) {
        for (const SaveRow &row : SaveRows()) {
            SCOPED_TRACE(std::string(row.what) + (batched ? ", batched" : ""));
            testsupport::ScratchDir scratch;
            HostileTree tree(scratch);
            AddChains(tree);
            // As the folder walker holds the name: its bytes kept, UTF-8 or not.
            const QString named = DecodedFileName(tree.rawPath(row.named));
            bool saved = false;
            QString error;
            tree.expectOnlyTouches(
                [&] {
                    saved = batched ? SavedInABatch(named, bytes, &error) : SaveBytesAtomically(named, bytes, &error);
                },
                row.allowed);
            EXPECT_EQ(saved, !row.written.isEmpty()) << error.toStdString();
            if (row.written.isEmpty()) {
                EXPECT_TRUE(error.contains(QLatin1String(row.errorPart))) << error.toStdString();
                EXPECT_TRUE(error.contains(FileNameForDisplay(named))) << error.toStdString();
            } else {
                EXPECT_EQ(tree.read(row.written), bytes);
            }
        }
    }
}

// A copy (the save-as dialog's backup) follows and refuses names as a save
// does, and its file takes the source's mode.
TEST(AtomicSaveFilesKept, ACopyChangesOnlyTheFileAtTheEndOfItsName)
{
    testsupport::ScratchDir own;  // the source lies outside the tree
    const QByteArray bytes("copied bytes \xC3\xA9\0\x01\n", 17);
    const QString source = own.write(QStringLiteral("source.dat"), bytes);
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    for (const SaveRow &row : SaveRows()) {
        SCOPED_TRACE(row.what);
        testsupport::ScratchDir scratch;
        HostileTree tree(scratch);
        AddChains(tree);
        const QString named = DecodedFileName(tree.rawPath(row.named));
        bool copied = false;
        QString error;
        // The copy takes the source's mode, over an old file and as a new one.
        TreeAllowance allowed = row.allowed;
        allowed.mayChangeMode = allowed.mayChange;
        for (const QByteArray &created : allowed.mayCreate)
            allowed.createdModes.append({created, 0640});
        tree.expectOnlyTouches([&] { copied = CopyFileAtomically(source, named, &error); }, allowed);
        EXPECT_EQ(copied, !row.written.isEmpty()) << error.toStdString();
        if (row.written.isEmpty()) {
            EXPECT_TRUE(error.contains(QLatin1String(row.errorPart))) << error.toStdString();
        } else {
            EXPECT_EQ(tree.read(row.written), bytes);
            struct stat st {};
            ASSERT_EQ(::lstat(tree.rawPath(row.written).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0640u);
        }
    }
}

}  // namespace
