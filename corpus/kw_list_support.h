#pragma once
// What the key-word document's lists take from their document when they are
// made: its code page and locale (those of its text settings; the word list
// and the consistency lists take theirs here too), the current tool's
// signature, and the word comparison they share.

#include "core/work_derived.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

namespace kwlists {

// A document without a language of its own gives these.
constexpr uint32_t DefaultCodepage = 1252;
constexpr uint32_t DefaultLCID = 1033;

inline uint32_t DocumentLCID(const TMorvelinholder *patrao)
{
    const int32_t lcid = patrao ? patrao->TextSettings_Language().LCID : 0;
    return lcid > 0 ? uint32_t(lcid) : DefaultLCID;
}

inline int32_t DocumentCodepage(const TMorvelinholder *patrao)
{
    const uint16_t cp = patrao ? patrao->TextSettings_Language().codepage : 0;
    return cp > 0 ? int32_t(cp) : int32_t(DefaultCodepage);
}

inline int32_t CurrentToolSignature()
{
    return size_t(current_tool_var) < CurrentSignature.size()
               ? CurrentSignature[size_t(current_tool_var)]
               : 0;
}

inline int32_t Ordered(int32_t a, int32_t b) { return a == b ? 0 : (a > b ? 1 : -1); }

// ---------------------------------------------------------------------------
// Sorts of the key-word lists

// What one sort kind of a list does: the comparison on the first level (none
// leaves the level empty), whether the order counts as alphabetical, and
// whether ties go on to the list's word order on a second, ascending level.
template <class L>
struct TKWSortKind {
    uint8_t kind = 0;
    int32_t (L::*compare)(TMVBaseListObject *, const TCompareKey &) = nullptr;
    bool alphabetical = false;
    bool wordBreaksTies = false;
};

// A list's sort kinds; unknown serves any kind not in the table. The
// custom-sort kind, when the list has one, stands in for the word kind on
// every level while a custom order is loaded.
template <class L>
struct TKWSortTable {
    std::span<const TKWSortKind<L>> kinds;
    TKWSortKind<L> unknown;
    uint8_t wordKind = 0;
    bool hasCustomKind = false;
    uint8_t customKind = 0;

    const TKWSortKind<L> &Of(uint8_t kind) const
    {
        for (const TKWSortKind<L> &k : kinds)
            if (k.kind == kind)
                return k;
        return unknown;
    }
};

// Puts kind's comparison on one level of the list's sort.
template <class L>
void InstallSortLevel(L &list, std::array<uint8_t, 3> &current, const TKWSortTable<L> &table, uint8_t level,
                      uint8_t kind)
{
    current[level] = kind;
    const TKWSortKind<L> &k = table.Of(kind);
    list.SortSettings.mainsorts[level] = k.compare ? SortCompareOf(&list, k.compare) : TMVBaseListSortCompare{};
}

// Sorts the list by kind to_ from now on, with the table's tie-break.
template <class L>
void ApplySortKind(L &list, std::array<uint8_t, 3> &current, const TKWSortTable<L> &table, uint8_t to_)
{
    const TKWSortKind<L> &k = table.Of(to_);
    list.SortSettings.mainsorts = {};
    list.SetMainSortAlphabetical(k.alphabetical);
    InstallSortLevel(list, current, table, 0, to_);
    if (!k.wordBreaksTies) {
        list.SetSortLevelsAvailable(0);
        return;
    }
    InstallSortLevel(list, current, table, 1, table.wordKind);
    list.SetSortLevelAscends(1, true);
    list.SetSortLevelsAvailable(1);
}

// While a custom order is loaded, each level sorted by the word sorts by the
// custom order instead.
template <class L>
void UseCustomSortForWords(L &list, std::array<uint8_t, 3> &current, const TKWSortTable<L> &table)
{
    if (!table.hasCustomKind || list.CustomSortStringList.isEmpty())
        return;
    for (uint8_t level = 0; level < 3; ++level)
        if (current[level] == table.wordKind)
            InstallSortLevel(list, current, table, level, table.customKind);
}

}  // namespace kwlists
