#include "outside/middle_chars.h"

#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/unit_search.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace {

uint16_t unitAt(const void *text, bool inUnicode, int32_t i)
{
    return inUnicode ? static_cast<const char16_t *>(text)[i] : static_cast<const uint8_t *>(text)[i];
}

bool mayBeReMarked(uint16_t kind) { return (kind & 0x8800) == 0; }

// Only the allowed units are visited (next gives the first allowed place
// from a place on, or count): the kinds before and after each are read as
// they were before the call (a changed one is remembered).
template <class Next>
void markMiddleChars(uint16_t *kinds, int32_t count, bool allowAtRight, bool allowAtLeft, Next next)
{
    int32_t changedAt = -2;
    uint16_t changedFrom = 0;
    for (int32_t i = next(0); i < count; i = next(i + 1)) {
        const uint16_t current = kinds[i];
        if (!mayBeReMarked(current) || IsWordCharKind(current))
            continue;
        const uint16_t previous = i == 0 ? 0 : changedAt == i - 1 ? changedFrom : kinds[i - 1];
        const uint16_t right = i + 1 < count ? kinds[i + 1] : 0;
        const bool wordBefore = IsWordCharKind(previous);
        const bool wordAfter = IsWordCharKind(right);
        if ((wordBefore && wordAfter) || (wordBefore && allowAtRight) || (wordAfter && allowAtLeft)) {
            changedAt = i;
            changedFrom = current;
            kinds[i] = KIND_WORD_INTERNAL;
        }
    }
}

// Up to this many allowed UTF-16 units are looked for eight units at a time;
// more through a table of every unit.
constexpr size_t FewAllowedUnits = 4;

}  // namespace

void HandleMiddleCharsInNumbers(bool inUnicode, bool numbersSwitch, const void *text, uint16_t *kinds,
                                int32_t count)
{
    if (!numbersSwitch || !text || !kinds || count < 3)
        return;
    // The kind before i as it was before the call; the one after i is not
    // changed yet.
    uint16_t left = kinds[0];
    for (int32_t i = 1; i + 1 < count; ++i) {
        const uint16_t current = kinds[i];
        const uint16_t right = kinds[i + 1];
        const uint16_t c = unitAt(text, inUnicode, i);
        if ((c == u'.' || c == u',') && mayBeReMarked(current) && (left & 0x8800) == 0 && (left & C1_DIGIT) &&
            (right & 0x8800) == 0 && (right & C1_DIGIT))
            kinds[i] = KIND_WORD_INTERNAL;
        left = current;
    }
}

void HandleMiddleChars(const void *text, uint16_t *kinds, const char16_t *allowed, uint16_t allowedCount,
                       int32_t count, bool inUnicode, bool allowAtRight, bool allowAtLeft, uint32_t codePage)
{
    if (!text || !kinds || !allowed || allowedCount == 0 || count < 1)
        return;
    std::vector<uint16_t> wanted;
    if (inUnicode) {
        wanted.assign(allowed, allowed + allowedCount);
    } else {
        for (uint16_t i = 0; i < allowedCount; ++i) {
            const QByteArray bytes = WideCharToMultiByte(codePage, 0, QStringView(allowed + i, 1));
            if (bytes.size() == 1 && !(allowed[i] != u'?' && bytes.at(0) == '?'))
                wanted.push_back(uint8_t(bytes.at(0)));
        }
    }
    if (wanted.empty())
        return;
    if (inUnicode && wanted.size() <= FewAllowedUnits) {
        // The allowed units, the last repeated to fill.
        std::array<char16_t, FewAllowedUnits> few;
        for (size_t k = 0; k < few.size(); ++k)
            few[k] = char16_t(wanted[std::min(k, wanted.size() - 1)]);
        const auto *units = static_cast<const char16_t *>(text);
        markMiddleChars(kinds, count, allowAtRight, allowAtLeft,
                        [&](int32_t from) { return FirstOfUnits(units, from, count, few); });
        return;
    }
    // Which units are allowed, looked up in one step.
    std::vector<uint8_t> isWanted(inUnicode ? 0x10000 : 0x100, 0);
    for (uint16_t w : wanted)
        if (w < isWanted.size())
            isWanted[w] = 1;
    const auto byTable = [&](const auto *units) {
        markMiddleChars(kinds, count, allowAtRight, allowAtLeft, [&](int32_t from) {
            while (from < count && isWanted[units[from]] == 0)
                ++from;
            return from;
        });
    };
    if (inUnicode)
        byTable(static_cast<const char16_t *>(text));
    else
        byTable(static_cast<const uint8_t *>(text));
}
