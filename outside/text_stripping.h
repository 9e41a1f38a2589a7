#pragma once
// Whole-text clean-ups of page text: runs of spaces and runs of line ends;
// and the lines of a text.

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

// Every run of blanks (U+0020) becomes one blank; nothing else changes.
QString StrippedDoubleSpaces(QStringView text);

// A line end is CR LF, or a lone CR or LF. A run of more than maxLineEnds
// line ends with nothing between them keeps its first maxLineEnds; a
// maxLineEnds below 0 counts as 0 (every run removed).
QString StrippedMultipleLineEnds(QStringView text, int32_t maxLineEnds);

// The lines of the text, each without its line end (as above); a line end
// at the very end starts no empty line. The views are into text.
QList<QStringView> TextLines(QStringView text);

// The position of the first CR or LF at or after from, or the text's size
// when there is none.
qsizetype NextLineBreak(QStringView text, qsizetype from);
// Whether every line end of the text is CR LF (no lone CR or LF).
bool LineEndsAreCRLF(QStringView text);
