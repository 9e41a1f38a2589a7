#pragma once
// Character kinds: the Windows character-type flags (CT_CTYPE1) and
// bidirectional classes (CT_CTYPE2) of every character, taken from ICU's
// character properties through one table (CharacterKindOf, BidiClassOf).
// That table, not Windows, is what the text reader, the tag handler and the
// search engine hold to.

#include <QList>
#include <QStringView>

#include <cstdint>
#include <vector>

constexpr uint32_t CT_CTYPE1 = 0x0001;
constexpr uint32_t CT_CTYPE2 = 0x0002;

constexpr uint16_t C1_UPPER = 0x0001;
constexpr uint16_t C1_LOWER = 0x0002;
constexpr uint16_t C1_DIGIT = 0x0004;
constexpr uint16_t C1_SPACE = 0x0008;
constexpr uint16_t C1_PUNCT = 0x0010;
constexpr uint16_t C1_CNTRL = 0x0020;
constexpr uint16_t C1_BLANK = 0x0040;
constexpr uint16_t C1_XDIGIT = 0x0080;
constexpr uint16_t C1_ALPHA = 0x0100;
constexpr uint16_t C1_DEFINED = 0x0200;

constexpr uint16_t C2_NOTAPPLICABLE = 0;
constexpr uint16_t C2_LEFTTORIGHT = 1;
constexpr uint16_t C2_RIGHTTOLEFT = 2;
constexpr uint16_t C2_EUROPENUMBER = 3;
constexpr uint16_t C2_EUROPESEPARATOR = 4;
constexpr uint16_t C2_EUROPETERMINATOR = 5;
constexpr uint16_t C2_ARABICNUMBER = 6;
constexpr uint16_t C2_COMMONSEPARATOR = 7;
constexpr uint16_t C2_BLOCKSEPARATOR = 8;
constexpr uint16_t C2_SEGMENTSEPARATOR = 9;
constexpr uint16_t C2_WHITESPACE = 10;
constexpr uint16_t C2_OTHERNEUTRAL = 11;

// The CT_CTYPE1 flags of one character: by general category, letters are
// alpha (upper case for Lu and Lt, lower case for Ll), and so are combining
// marks and letter numbers, so that a word keeps its accents and vowel signs;
// decimal digits are digits; punctuation, symbols, other numbers and format
// characters (U+200C, U+200D among them) are punctuation; space separators
// are space and blank; line and paragraph separators are space; controls are
// control, and space too when they are white space (tab is also blank); hex
// digits (ASCII and full-width) add xdigit. Every assigned character and
// every private-use character is defined (private use is defined and nothing
// else); unassigned code points, noncharacters included, and lone surrogates
// give 0.
uint16_t CharacterKindOf(char32_t c);

// The CT_CTYPE2 class of one character (numbered as above) from its ICU
// bidirectional class: L 1; R and AL 2; EN 3; ES 4; ET 5; AN 6; CS 7; B 8;
// S 9; WS 10; ON 11; BN, the embedding, override and isolate controls 0.
// A non-spacing mark takes the class of the character before it (11 at the
// start of a text); BidiClassOf gives 11 for a mark on its own.
uint16_t BidiClassOf(char32_t c);

// Fills kinds[0 .. count-1] with the CT_CTYPE1 flags or CT_CTYPE2 classes of
// the count characters of text: UTF-16 code units when in_Unicode (both units
// of a surrogate pair get the kind of the whole character), otherwise bytes in
// the ANSI code page of the LCID (both bytes of a double-byte character get
// its kind). False, with kinds untouched, for any other type, a negative count
// or a missing buffer; true for a count of 0.
bool GetStringTypeExNT2000(bool in_Unicode, uint32_t LCID, uint32_t infoType, const void *text, int32_t count,
                           uint16_t *kinds);
// The CT_CTYPE1 flags of the count units of a UTF-16 text (as
// GetStringTypeExNT2000 gives them), then zerosAfter zeros, become the whole
// of kinds: each element is written once, the vector's room kept when it is
// enough, and nothing is zeroed before the kinds are written over it.
void AssignCharacterKinds(const char16_t *text, int32_t count, int32_t zerosAfter, std::vector<uint16_t> &kinds);
// The same for count bytes of 8-bit text in the ANSI code page of the LCID.
void AssignCharacterKinds8Bit(uint32_t LCID, const char *text, int32_t count, int32_t zerosAfter,
                              std::vector<uint16_t> &kinds);
// The kinds of a whole UTF-16 text.
QList<uint16_t> StringTypesOf(QStringView text, uint32_t infoType = CT_CTYPE1);

// Gives the zero-width non-joiner and joiner (U+200C, U+200D) of a UTF-16
// text the kind 0x0200 (defined and nothing else), so that they stay inside
// the words they shape instead of cutting them.
void SetZeroWidthJoinersToDefined(const char16_t *text, uint16_t *kinds, int32_t count);

// Whether AssignCharacterKinds looks up many units a step with the wider
// instructions of machines that have them (on there by default); the
// narrower steps give the same kinds. Gives the setting before; wide steps
// stay off on a machine without them.
bool SetCharacterKindsWideSteps(bool wanted);
