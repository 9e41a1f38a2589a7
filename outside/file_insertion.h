#pragma once
// Inserting text into a file at a position, saved atomically: the file is
// rewritten through a temporary file in its folder, so a failed insertion
// leaves it as it was.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Inserts the text as UTF-16 units at unit position (0 = the file's first
// unit, its byte-order mark when it has one), in the byte order the file's
// mark names (little-endian without one). False, and the file untouched, for
// a missing, unreadable or read-only file, an odd-sized file or a position
// outside 0 .. the unit count. The flag is kept for the callers that pass it
// and changes nothing.
bool InsertIntoFileW(const QString &fileName, const QString &text, bool flag, int64_t position);
// Inserts the bytes at byte position; otherwise as InsertIntoFileW.
bool InsertIntoFileA(const QString &fileName, const QByteArray &bytes, bool flag, int64_t position);

// Whether the file exists as a regular file whose owner may write it (root
// is not let past a file that its owner made read-only).
bool FileMayBeChanged(const QString &fileName);
