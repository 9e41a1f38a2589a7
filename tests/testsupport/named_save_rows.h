#pragma once
// The rows every save to a file the user names runs over the hostile tree:
// a new name, the user's own file, names that are not UTF-8 or read as
// options, links followed to the file they name, and names no file can
// take. A save that writes through a name of its own choosing has its own
// table instead.

#include "file_tree_check.h"

#include "outside/myfilehandling.h"

#include <QString>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// An entry of the tree as the suite's file code holds its name: a name
// that is not UTF-8 keeps its bytes.
inline QString NameIn(const HostileTree &tree, const QByteArray &relative)
{
    return DecodedFileName(tree.rawPath(relative));
}

// A save to a name: true when it wrote the file.
struct TNamedSave {
    const char *operation;
    std::function<bool(const QString &)> save;
};

struct TNamedSaveRow {
    const char *what;
    const char *target;  // in the tree
    bool written;
    TreeAllowance allowed;
};

inline const TNamedSaveRow NamedSaveRows[] = {
    {"a new name", "saved.txt", true, {{"saved.txt"}, {}, {}}},
    {"the user's file of that name", "a.txt", true, {{}, {"a.txt"}, {}}},
    {"into the copy folder, over an older file", "copy/x.lst", true, {{}, {"copy/x.lst"}, {}}},
    {"a name that is not UTF-8", "caf\xE9.txt", true, {{}, {"caf\xE9.txt"}, {}}},
    {"a leading dash", "-n.txt", true, {{}, {"-n.txt"}, {}}},
    {"a blank", "two words.txt", true, {{}, {"two words.txt"}, {}}},
    {"through a link, into its target", "link-to-utf8.txt", true, {{}, {"utf8.txt"}, {}}},
    {"through a dangling link, as its target", "dangling.txt", true, {{"missing.txt"}, {}, {}}},
    {"a folder", "sub", false, {}},
    {"a folder that is not there", "nowhere/saved.txt", false, {}},
};

// Runs save(name) for each row over a tree of its own; save says whether
// it wrote. Each row fails on any change it does not allow, and when the
// save wrote nothing it should have, or something it should not.
inline void ExpectNamedSaveKeepsTheTree(const std::string &operation, const std::function<bool(const QString &)> &save)
{
    for (const TNamedSaveRow &row : NamedSaveRows) {
        SCOPED_TRACE(operation + ": " + row.what);
        ScratchDir scratch;
        HostileTree tree(scratch);
        bool saved = false;
        const QList<TreeChange> changes =
            tree.expectOnlyTouches([&] { saved = save(NameIn(tree, row.target)); }, row.allowed);
        EXPECT_EQ(saved, row.written);
        EXPECT_EQ(changes.isEmpty(), !row.written);
    }
}

}  // namespace testsupport
