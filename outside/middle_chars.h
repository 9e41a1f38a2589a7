#pragma once
// The word rules: which characters that are not letters or digits stay
// inside words and numbers. Both routines work in place on the character
// kinds of a buffer (char_kinds_buffer.h) and leave the text as it is: a
// character they keep gets the kind 0x0200 alone (defined, nothing else), so
// the punctuation step does not blank it and the word splitter and the
// search scanner treat it as part of the word. Characters whose kind carries
// 0x0800 or a marker are left alone.
//
// The decisions are taken on the kinds as they were before the call, so two
// allowed characters in a row ("a--b") are not kept by leaning on each
// other.

#include <cstdint>

// Keeps "." and "," between two digits inside the number ("3.5", "1,000").
// Nothing happens unless numbersSwitch (the text settings' switch for
// characters inside numbers) is on.
void HandleMiddleCharsInNumbers(bool inUnicode, bool numbersSwitch, const void *text, uint16_t *kinds,
                                int32_t count);

// Keeps the allowed characters (allowedCount UTF-16 units at allowed) that
// stand between two word characters ("don't" with "'" allowed). With
// allowAtRight an allowed character right after a word and before a non-word
// character is kept too ("dogs'"), with allowAtLeft one before a word and
// after a non-word character ("'tis"). An 8-bit text is compared byte by
// byte with the allowed characters in codePage (the system page by default);
// allowed characters that the page writes with two bytes are not looked for.
void HandleMiddleChars(const void *text, uint16_t *kinds, const char16_t *allowed, uint16_t allowedCount,
                       int32_t count, bool inUnicode, bool allowAtRight, bool allowAtLeft, uint32_t codePage = 0);

// The first place in [from, to) of a UTF-16 text whose unit is `unit`, or
// to, found with the same steps as the routines above.
int32_t FirstPlaceOfUnit(const char16_t *text, int32_t from, int32_t to, char16_t unit);

// Whether both routines, and FirstPlaceOfUnit, look for their characters with the widest vector
// steps of the machine (on there by default); the narrower steps give the
// same kinds. Gives the setting before; wide steps stay off on a machine
// without them.
bool SetMiddleCharsWideSteps(bool wanted);
