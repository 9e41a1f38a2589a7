/*
 * Searches a buffer for a text given in two forms, and fills stretches with spaces. The wide and
 * byte searches share one template, so both keep the same bounds; no case is folded here, the
 * caller supplies both forms.
 */
#include "outside/bare_assemb.h"

#include <algorithm>

namespace {

template <class C>
int32_t findEither(const C *text, int32_t textLength, const C *lower, const C *upper, int32_t length, int32_t from)
{
    if (!text || !lower || !upper || length <= 0 || from < 0)
        return -1;
    // The last place tried still leaves room for the whole text: with textLength 5 and length 3,
    // places 0 to 2.
    for (int32_t at = from; at <= textLength - length; ++at) {
        int32_t j = 0;
        // Each position chooses its form afresh, so "aB" matches the forms "ab" and "AB".
        while (j < length && (text[at + j] == lower[j] || text[at + j] == upper[j]))
            ++j;
        if (j == length)
            return at;
    }
    return -1;
}

}  // namespace

int32_t FastStrIPosW(const char16_t *text, int32_t textLength, const char16_t *lower, const char16_t *upper,
                     int32_t length, int32_t from)
{
    return findEither(text, textLength, lower, upper, length, from);
}

int32_t FastStrIPos(const char *text, int32_t textLength, const char *lower, const char *upper, int32_t length,
                    int32_t from)
{
    return findEither(text, textLength, lower, upper, length, from);
}

void BlankOutSomeBytesW(char16_t *p, int32_t count)
{
    if (p && count > 0)
        std::fill(p, p + count, u' ');
}

void BlankOutSomeBytesA(char *p, int32_t count)
{
    if (p && count > 0)
        std::fill(p, p + count, ' ');
}
