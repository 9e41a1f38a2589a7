#pragma once
// What stands at a name, asked of the system without opening or changing
// anything: whether a file or a folder of that name exists, and whether a
// file is one its owner made read-only, which the suite never replaces,
// deletes or moves.

#include <QString>

// Whether a file (DriveAndFileExist) or a folder (DriveAndFolderExist) of
// that name exists on this system; an empty name does not. A path in Windows
// form (drive letter, backslashes) is kept as it is, so it exists only when
// something of exactly that name does.
bool DriveAndFileExist(const QString &fileName);
bool DriveAndFolderExist(const QString &folder);

// Whether a regular file (or the file its links lead to) has its owner's
// write bit off. Such a file is never replaced, deleted or moved by the
// suite, whoever runs it: the superuser's access() says yes to any file.
bool IsReadOnlyFile(const QString &fileName);
