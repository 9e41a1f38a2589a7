#pragma once
// The runtime package's string and locale routines: comparison by language
// and by a user's own alphabet, case mapping by language, 8-bit conversion
// by language, and folding to precomposed characters.
//
// Comparison and case follow the LCID table of locale_utilities.h; code pages
// go through code_pages.h; character kinds are in character_kinds.h. This
// header brings all three in.

#include "outside/character_kinds.h"
#include "outside/code_pages.h"
#include "outside/locale_utilities.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

// Three-way comparisons (-1, 0, 1) by ICU collation in the comparison mode
// given (the flags a run's my_default_sort holds, run_context.h).
// Compare2Strings uses the user's locale; the others the given LCID.
// Without ignore-case two texts are equal only when they are canonically
// equivalent. A null pointer counts as an empty text.
int32_t Compare2Strings(QStringView a, QStringView b, uint32_t mode);
int32_t ComparePWidechar(uint32_t LCID, QStringView a, QStringView b, uint32_t mode);
// 8-bit texts in the LCID's ANSI code page.
int32_t ComparePchar(uint32_t LCID, QByteArrayView a, QByteArrayView b, uint32_t mode);
// The same in the process's mode, for code that runs in no run of its own.
int32_t Compare2Strings(QStringView a, QStringView b);
int32_t ComparePWidechar(uint32_t LCID, const char16_t *a, const char16_t *b);
int32_t ComparePWidechar(uint32_t LCID, QStringView a, QStringView b);
int32_t ComparePchar(uint32_t LCID, const char *a, const char *b);
int32_t ComparePchar(uint32_t LCID, QByteArrayView a, QByteArrayView b);
int32_t ComparePchar(uint32_t LCID, const QByteArray &a, const QByteArray &b);

// 8-bit text in a code page to UTF-16. A code page that cannot be converted
// is read as windows-1252, so no text is lost.
QString ConvertedToWideString(QByteArrayView bytes, uint32_t codePage);
// UTF-16 to 8-bit text in the LCID's ANSI code page ("?" for what it lacks).
QByteArray GetCopyOfWideSTringEncodedAsAnsi(QStringView text, uint32_t LCID);

// Case mapping by language. Every routine maps character by character with
// ICU's simple (one-to-one) case mappings, so the length never changes: "ß"
// stays "ß". Turkish and Azeri (LCIDToLocaleName "tr", "az_Latn") map i to
// İ and I to ı. 8-bit text is read in the LCID's ANSI code page, and a
// character whose other case the page lacks stays as it is ("µ" in
// windows-1252).
//
// In place: count is the number of code units or bytes, or negative for a
// zero-terminated text.
void UppercaseIt(char16_t *text, qsizetype count, uint32_t LCID);
void UppercaseIt(QString &text, uint32_t LCID);
void Capitalise(void *text, qsizetype count, bool in_Unicode, uint32_t LCID);
void Capitalise(QString &text, uint32_t LCID);
void Capitalise(QByteArray &text, uint32_t LCID);
// Copies.
QString WinUpperCased(QStringView text, uint32_t LCID);
QByteArray WinUpperCased(QByteArrayView text, uint32_t LCID);
QString WinLowerCased(QStringView text, uint32_t LCID);
QByteArray WinLowerCased(QByteArrayView text, uint32_t LCID);
// The first character upper-cased; the rest lower-cased when restLowerCased,
// else kept. No locale rules: the run-time library's character-wise mapping.
QString TitleCase(QStringView text, bool restLowerCased = true);

// A custom alphabet.
//
// The basis lists the letters of the alphabet in order. Letters are
// separated by blanks, tabs, line breaks or commas, and a letter may be a
// group of characters ("a b c ch d ... h ... ll ... z"); a basis without any
// separator lists single characters ("abcdefgh"), each with the combining
// marks that follow it. A letter that comes again, in the same or another
// case, keeps its first place; letters of more than 16 code units, and those
// made only of controls, unassigned or private-use characters, are dropped;
// at most 1000 letters are kept. The prepared list holds the letters in
// order, one per line, in NFC.
QStringList CustomSortPreparedStringlist(QStringView basis);
// The line as a sort key for the prepared alphabet, in the order of the
// LCID's language (0: the user's) tailored by it: the listed letters take the
// place of the first listed letter, one after the other in the listed order,
// each with its upper-case and title-case forms right after it; characters
// not listed keep their places. An alphabet from "a" to "z" thus comes before
// every other letter, and "h ch" puts "ch" between "h" and "i". The key is a text that
// only CrudeStringComparison compares; an empty list gives the language's
// own order. With ignore-case in the mode, case is not keyed.
QString NormalisedLineForCustomSort(QStringView line, const QStringList &customList, uint32_t LCID, uint32_t mode);
// The same in the process's mode.
QString NormalisedLineForCustomSort(QStringView line, const QStringList &customList, uint32_t LCID = 0);
// The custom sort's comparison (-1, 0, 1): two keys of
// NormalisedLineForCustomSort are compared unit by unit, which is their
// collation order; any other texts are compared as Compare2Strings does in
// the mode (the process's in the two-text form).
int32_t CrudeStringComparison(QStringView a, QStringView b, uint32_t mode);
int32_t CrudeStringComparison(QStringView a, QStringView b);

// FoldStringW mappings.
constexpr uint32_t MAP_PRECOMPOSED = 0x00000020;
constexpr uint32_t MAP_COMPOSITE = 0x00000040;
// MAP_PRECOMPOSED gives NFC, MAP_COMPOSITE NFD, as a new text of its own
// length (NFC may be longer than its input); other flags change nothing.
QString FoldStringW(uint32_t mapFlags, QStringView text);
// The text in precomposed form (NFC).
QString EnsurePrecomposed(QStringView text);

// The text with every character up to U+0020 (blanks and control characters,
// NUL included) removed from both ends, as the run-time library's Trim does.
QString TrimControlAndBlanks(QStringView text);
// The same, cut in the text given: a text handed over (moved) is not copied.
QString TrimmedOfControlAndBlanks(QString text);

// The 1-based position of the first character above a blank (code above 32),
// or 0 when there is none.
int32_t FirstCharPosAboveSpace(QStringView text);

// Whether the trimmed text is a number: an optional sign, digits with "," or
// "." among them, and an optional "%" at the end.
bool IsANumber(const QString &source);

// Appends item to a tab-separated line: a tab goes between items, none
// before the first (an empty line just becomes item).
void AddWithTab(QString &line, const QString &item);
