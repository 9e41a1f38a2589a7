#pragma once
// Small string routines of the batch converter's steps: cutting a text into
// pieces, whole-word tests, deleting or replacing a set of characters, and the
// opening and closing forms of a chunk marker.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

// Cuts text at every divider into pieces (QString::split): nothing is trimmed
// and empty pieces are kept, so n dividers give n + 1 pieces; an empty text
// gives one empty piece.
QStringList WideStringListFromWideString(const QString &text, QChar divider);

// Whether the len characters at pos (0-based) of text stand as a whole word:
// the character before them and the one after them, where there is one, is
// no word character. Word characters are the letters and digits of the
// character kinds (C1_ALPHA or C1_DIGIT); a surrogate pair is taken as the
// one character it makes. A stretch outside the text, or an empty one, is no
// whole word.
bool IsWholeWord(QStringView text, qsizetype pos, qsizetype len);

// text without any character that occurs in chars.
QString StrippedOfChars(QStringView text, QStringView chars);
// text with every character that occurs in chars replaced by with.
QString ReplaceAnyOfTheseWithChar(QStringView text, QStringView chars, QChar with);

// The numbered opening and the closing form of a chunk marker. The marker is
// a tag name, with or without its angle brackets ("chunk" and "<chunk>" are
// the same marker); blanks round it do not count:
//   TagOnNumbered("chunk", 3) = <chunk 3>      TagSwitchedOff("chunk") = </chunk>
// An empty marker gives empty forms.
QString TagOnNumbered(QStringView marker, int32_t number);
QString TagSwitchedOff(QStringView marker);
