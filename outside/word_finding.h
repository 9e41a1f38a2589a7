#pragma once
// Finding a word inside a text as a whole word: the sought text matches only
// where the characters on either side of it are not word characters. A word
// character is a letter or a digit by the character kinds (C1_ALPHA or
// C1_DIGIT, so accents and combining marks belong to their word); every
// other character, and the text's ends, bound a word.
//
// Positions are 1-based UTF-16 code-unit positions, as the run-time
// library's Pos gives them; 0 means not found.

#include <QList>
#include <QStringView>

#include <cstdint>

// The search flags of a sought word, a byte set. Only the exact-case flag
// (value 4) changes how a word is found: without it letters match in either
// case (simple case folding, one code unit for one).
using TMySearchFlags = uint8_t;
constexpr TMySearchFlags MySearchExactCase = 4;

// True for letters and digits (and the marks that the character kinds count
// as letters).
bool IsWordCharacter(char32_t c);
// Whether the character that starts at (or whose low surrogate is at)
// 0-based index i of text is a word character; false outside the text.
bool IsWordCharacterAt(QStringView text, qsizetype i);

// The position of the first whole-word occurrence of sought in text; 0 when
// there is none or sought is empty.
int32_t PosWordFoundIn(QStringView sought, QStringView text, TMySearchFlags flags);
// The positions of every whole-word occurrence, in order.
QList<int32_t> PositionsWordFoundIn(QStringView sought, QStringView text, TMySearchFlags flags);
