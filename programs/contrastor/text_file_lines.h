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
#include <QStringView>

#include <functional>

// The most a word list may hold. The file is held whole while it is decoded
// and its text (twice the file) while its lines are taken one at a time:
// about three times the file, some 100 MB at this bound, besides what the
// reader keeps of the lines. Held apart as lines, short lines of a word and
// a frequency take about eleven times the file.
constexpr qint64 MaxWordListFileBytes = qint64(32) << 20;
// Why a larger file is not read, naming the bound.
QString OverWordListBound();

// The lines of a text held in bytes.
QStringList TextLinesFromBytes(const QByteArray &bytes);
// The lines of a file; false (and no lines) when it cannot be read or holds
// more than MaxWordListFileBytes; why, when given, then says which.
bool LoadTextFileLines(const QString &fileName, QStringList &lines, QString *why = nullptr);

// The same file as one text, for a reader that takes its lines one at a
// time (ForEachTextLine) and keeps only what it wants of them: the text
// takes twice the file, and no line is held apart.
bool LoadTextFileText(const QString &fileName, QString &text, QString *why = nullptr);
// Hands each line of the text to visit, as a view into it, until visit
// returns false.
void ForEachTextLine(QStringView text, const std::function<bool(QStringView line)> &visit);
