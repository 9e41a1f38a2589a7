#pragma once
// Character names: the Unicode name of a code point, or for a code point
// without one (controls, surrogates, private use, unassigned) its extended
// name such as "<control-000A>".

#include <QString>

#include <cstdint>

// Writes the name zero-terminated into `buffer`, which holds 101 wide
// characters (at most 100 of them used); false when no name could be made.
bool CardinalToUnicodeName(uint32_t code, char16_t *buffer);
// The same as a string; empty when there is none.
QString UnicodeCharacterName(uint32_t code);
