#pragma once
// Reading a plain-text file into lines, for the word list and its preview.
//
// The encoding is found as the suite's shared text reader finds it: the
// byte-order mark's (UTF-8, UTF-16 little- or big-endian); without one,
// UTF-16 by its look, valid UTF-8 that is not plain ASCII as UTF-8, and
// anything else in the system's 8-bit code page.
// Lines end at CR LF, LF or CR; a line break at the very end starts no
// further line.

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines of a text held in bytes.
QStringList TextLinesFromBytes(const QByteArray &bytes);
// The lines of a file; false (and no lines) when it cannot be read.
bool LoadTextFileLines(const QString &fileName, QStringList &lines);
