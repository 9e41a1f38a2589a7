/*
 * Asks ICU for a code point's name, first the standard one and then the extended one, and returns
 * it as UTF-16 text.
 */
#include "programs/bytescope/unicode_names.h"

#include <unicode/uchar.h>

bool CardinalToUnicodeName(uint32_t code, char16_t *buffer)
{
    if (!buffer)
        return false;
    buffer[0] = 0;
    char name[101];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_charName(UChar32(code), U_UNICODE_CHAR_NAME, name, int32_t(sizeof name), &status);
    if (U_FAILURE(status) || length <= 0) {
        // ICU functions return at once when the status they are given already holds a failure, so
        // it is reset before the second lookup.
        status = U_ZERO_ERROR;
        length = u_charName(UChar32(code), U_EXTENDED_CHAR_NAME, name, int32_t(sizeof name), &status);
    }
    if (U_FAILURE(status) || length <= 0)
        return false;
    // Names are plain ASCII; at most 100 characters go into the buffer.
    int32_t i = 0;
    for (; i < length && i < 100; ++i)
        buffer[i] = char16_t(uint8_t(name[i]));
    buffer[i] = 0;
    return true;
}

QString UnicodeCharacterName(uint32_t code)
{
    char16_t buffer[101];
    return CardinalToUnicodeName(code, buffer) ? QString::fromUtf16(buffer) : QString();
}
