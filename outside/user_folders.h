#pragma once
// The folders the suite keeps its own files in, each made on first use: the
// user's private working folder, which no other user can read or change
// (the programs' sockets and working files), and the read-write folder the
// programs of the suite share.

#include <QString>

// This user's private folder, mode 0700, shared by all of the user's
// processes: "textwork" in the session's runtime folder (XDG_RUNTIME_DIR)
// where there is one; else "textwork-<uid>" under the temporary folder
// (QDir::tempPath()); else, when that name is taken by something that is not
// this user's own folder, "textwork-<uid>" under the user's cache folder.
// Each is used only as a real folder (not a link) owned by the user. Made on
// first use and again when it has gone. Empty when no folder can be made.
// No trailing separator.
QString PrivateWorkingFolder();

// The user's read-write folder, shared by every program of the suite
// (<generic data folder>/textwork), made on first use. No trailing separator.
QString UserReadWriteFolder();
