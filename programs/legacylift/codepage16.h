#pragma once
// Code pages, languages and the language-information file of the version 1
// to 3 units: which code page suits which language, the reconciliation of a
// file's language and code page with the ones in force, the rank tables
// built from the sort orders, and the reading of a language's line of
// "langinfo.txt" into its sort order and letter groups.

#include <cstdint>

uint8_t CodePageToLanguageGroup(uint16_t codePage);
uint16_t LanguageGroupCodePage(uint8_t group);
bool CodePageSuitsLanguage(uint16_t codePage, uint8_t language);

// Brings the language, group and code page of an old file into force. A
// code page that does not suit the language is replaced by that of the
// language's group, and the user is told. Returns false when nothing changed
// (only the character tables are rebuilt), true when the language
// information was loaded anew.
bool ReconcileCodePage(uint8_t &LanguageGroup, uint8_t &Language, uint16_t &CodePage);
// ReconcileCodePage on the values in force, then LoadLanguageInfo.
void ReconcileCurrentCodePage();
// Makes the code page current with its group and case partners, and builds
// the rank tables.
void SetCodePageCharTables(uint16_t codePage);
// Ranks every code 32 to 255 of each group by its last position in the
// group's sort order (its own value when absent); in the current group a
// letter's case partner takes the letter's rank. Also encodes the separator
// items and equivalences and settles the letter groups' sort codes.
void BuildRankTables();
// Reads the current language's line of the language-information file into
// the sort order of its group, the letter groups and the equivalences, then
// rebuilds the character tables. A missing file, a missing language or a
// malformed line is reported and leaves every table as it was (false).
bool LoadLanguageInfo(uint8_t &Group);
