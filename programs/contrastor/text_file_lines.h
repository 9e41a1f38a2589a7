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

// The most a word list may hold: the whole file is held in memory, and its
// lines take up to about eleven times the file (short lines of a word and a
// frequency), some 360 MB at this bound.
constexpr qint64 MaxWordListFileBytes = qint64(32) << 20;
// Why a larger file is not read, naming the bound.
QString OverWordListBound();

// The lines of a text held in bytes.
QStringList TextLinesFromBytes(const QByteArray &bytes);
// The lines of a file; false (and no lines) when it cannot be read or holds
// more than MaxWordListFileBytes; why, when given, then says which.
bool LoadTextFileLines(const QString &fileName, QStringList &lines, QString *why = nullptr);
