#pragma once
// The character tables of the version 1 to 3 units and the routines that
// turn words into sort codes and back.
//
// Old files stored words as sort codes: each character replaced by its
// position in the sort order of its language group, and each letter group
// (such as a digraph) by its own code below 32, repeated once per character
// of the group, so that a plain byte comparison sorted words alphabetically.
// Texts here are zero-terminated single-byte strings held in QByteArray;
// the routines work on the bytes before the first zero.

#include "legacy_state.h"

#include <QByteArray>

#include <cstdint>

// The built-in sort order of a group (0 to 5; any other gives group 0's).
TSortOrder BuiltInSortOrder(uint8_t group);

// The case partners of a code page, in the Windows code page of its group:
// the upper-case letters beyond A to Z and their lower-case partners in the
// same order. Both are empty for a code page without a table.
void CasePartnersOf(uint16_t codePage, QByteArray &upper, QByteArray &lower);
// The code pages that have a table of case partners (0 and 1252 share one).
QList<uint16_t> CasePartnerCodePages();

// Turns a sort-coded word into characters in place: code c becomes the
// character at position c of SortOrder; while letter groups are defined, a
// code below 32 that numbers one stands for the group's characters, copied
// over as many bytes as the group has (never past the word's end). A result
// below 32 becomes "?".
void DecodeSortedWord(QByteArray &Text, const TSortOrder &SortOrder);
// Turns characters into ranks in place through RankTable; a character below
// 32 takes the rank of the blank. While letter groups are defined, a letter
// group found at a character between the lowest and highest first letter of
// the groups (the longest that fits wins) becomes its order code repeated
// once per character.
void EncodeForSorting(QByteArray &Text, const TRankTable &RankTable);
// The sort_code of the letter group numbered c, or c itself.
uint8_t SpecialSortCode(uint8_t c);

// Comparison modes of SortCompare.
enum TSortCompareMode : int {
    compare_codes = 0,     // the difference of the first codes that differ
    compare_alphabet = 1,  // letter groups, "(x)" items and equivalences by their base
};

// Compares two sort-coded words: negative when A sorts first, 0 when equal,
// positive when B sorts first. Reverse compares from the last code backwards.
int SortCompare(const QByteArray &A, const QByteArray &B, bool Reverse, int Mode, const TSortOrder &SortOrder);

// The index of the first character at or after p that is a letter A-Z or
// a-z, has a code of 128 or above, or a code up to that of "9" (the
// terminator included): the text's length when none is.
int WordStartAt(const QByteArray &text, int p);
