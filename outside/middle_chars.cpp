#include "outside/middle_chars.h"

#include "outside/char_kinds_buffer.h"
#include "outside/code_pages.h"
#include "outside/unit_search.h"
#include "outside/machine_features.h"

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace {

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

TWideSteps MiddleCharsWideSteps(MachineHasAvx2());

template <class Unit, size_t N>
int32_t firstOfUnits(const Unit *text, int32_t from, int32_t to, const std::array<Unit, N> &units)
{
#if defined(__x86_64__)
    if (MiddleCharsWideSteps.on())
        return FirstOfUnitsWide(text, from, to, units);
#endif
    return FirstOfUnits(text, from, to, units);
}

}  // namespace

int32_t FirstPlaceOfUnit(const char16_t *text, int32_t from, int32_t to, char16_t unit)
{
    return from >= to ? to : firstOfUnits(text, from, to, std::array<char16_t, 1>{unit});
}

namespace {

// Keeps "." and "," between two digits, visiting only the places where one
// of them stands (found many units a step); the kind before a place is read
// as it was before the call.
template <class Unit>
void markNumberInnards(const Unit *units, uint16_t *kinds, int32_t count)
{
    static constexpr std::array<Unit, 2> marks{Unit('.'), Unit(',')};
    int32_t changedAt = -2;
    uint16_t changedFrom = 0;
    for (int32_t i = firstOfUnits(units, 1, count - 1, marks); i < count - 1;
         i = firstOfUnits(units, i + 1, count - 1, marks)) {
        const uint16_t current = kinds[i];
        const uint16_t left = changedAt == i - 1 ? changedFrom : kinds[i - 1];
        const uint16_t right = kinds[i + 1];
        if (mayBeReMarked(current) && (left & 0x8800) == 0 && (left & C1_DIGIT) && (right & 0x8800) == 0 &&
            (right & C1_DIGIT)) {
            changedAt = i;
            changedFrom = current;
            kinds[i] = KIND_WORD_INTERNAL;
        }
    }
}

// Marks by a search for the count allowed units in few (count at most
// FewAllowedUnits), with as many comparisons a step as there are units.
template <class Unit>
void markByFewUnits(const Unit *units, uint16_t *kinds, int32_t count, bool allowAtRight, bool allowAtLeft,
                    const std::array<uint16_t, FewAllowedUnits> &few, size_t fewCount)
{
    const auto withUnits = [&](const auto &wanted) {
        markMiddleChars(kinds, count, allowAtRight, allowAtLeft,
                        [&](int32_t from) { return firstOfUnits(units, from, count, wanted); });
    };
    const auto unitOf = [&](size_t k) { return Unit(few[std::min(k, fewCount - 1)]); };
    if (fewCount == 1)
        withUnits(std::array<Unit, 1>{unitOf(0)});
    else if (fewCount == 2)
        withUnits(std::array<Unit, 2>{unitOf(0), unitOf(1)});
    else
        withUnits(std::array<Unit, 4>{unitOf(0), unitOf(1), unitOf(2), unitOf(3)});
}

}  // namespace

bool SetMiddleCharsWideSteps(bool wanted) { return MiddleCharsWideSteps.set(wanted); }

void HandleMiddleCharsInNumbers(bool inUnicode, bool numbersSwitch, const void *text, uint16_t *kinds,
                                int32_t count)
{
    if (!numbersSwitch || !text || !kinds || count < 3)
        return;
    if (inUnicode)
        markNumberInnards(static_cast<const char16_t *>(text), kinds, count);
    else
        markNumberInnards(static_cast<const uint8_t *>(text), kinds, count);
}

void HandleMiddleChars(const void *text, uint16_t *kinds, const char16_t *allowed, uint16_t allowedCount,
                       int32_t count, bool inUnicode, bool allowAtRight, bool allowAtLeft, uint32_t codePage)
{
    if (!text || !kinds || !allowed || allowedCount == 0 || count < 1)
        return;
    // The distinct units looked for: the first few held in place, a vector
    // only for more.
    std::array<uint16_t, FewAllowedUnits> few{};
    size_t fewCount = 0;
    std::vector<uint16_t> more;
    const auto want = [&](uint16_t w) {
        if (std::find(few.begin(), few.begin() + fewCount, w) != few.begin() + fewCount)
            return;
        if (fewCount < few.size())
            few[fewCount++] = w;
        else
            more.push_back(w);
    };
    if (inUnicode) {
        for (uint16_t i = 0; i < allowedCount; ++i)
            want(allowed[i]);
    } else {
        for (uint16_t i = 0; i < allowedCount; ++i) {
            const QByteArray bytes = WideCharToMultiByte(codePage, 0, QStringView(allowed + i, 1));
            if (bytes.size() == 1 && !(allowed[i] != u'?' && bytes.at(0) == '?'))
                want(uint8_t(bytes.at(0)));
        }
    }
    if (fewCount == 0)
        return;
    if (more.empty()) {
        if (inUnicode)
            markByFewUnits(static_cast<const char16_t *>(text), kinds, count, allowAtRight, allowAtLeft, few, fewCount);
        else
            markByFewUnits(static_cast<const uint8_t *>(text), kinds, count, allowAtRight, allowAtLeft, few, fewCount);
        return;
    }
    // Which units are allowed, looked up in one step.
    std::vector<uint8_t> isWanted(inUnicode ? 0x10000 : 0x100, 0);
    for (uint16_t w : few)
        isWanted[w] = 1;
    for (uint16_t w : more)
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
