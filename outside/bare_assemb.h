#pragma once
// Small buffer routines of the text reader: a search that ignores case by
// comparing every character with two given forms of the sought text, and
// the blanking of a stretch of a buffer.

#include <cstdint>

// The first place (0-based) at or after `from` in text[0, textLength) where
// every character of the sought text equals the character of `lower` or of
// `upper` at its position (both `length` characters long); -1 when none.
int32_t FastStrIPosW(const char16_t *text, int32_t textLength, const char16_t *lower, const char16_t *upper,
                     int32_t length, int32_t from = 0);
int32_t FastStrIPos(const char *text, int32_t textLength, const char *lower, const char *upper, int32_t length,
                    int32_t from = 0);

// Writes `count` spaces from p (nothing for a count of 0 or less).
void BlankOutSomeBytesW(char16_t *p, int32_t count);
void BlankOutSomeBytesA(char *p, int32_t count);
