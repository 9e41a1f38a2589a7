#pragma once
// What the key-word document's lists take from their document when they are
// made: its code page and locale (those of its text settings), the current
// tool's signature, and the word comparison they share.

#include "core/work_derived.h"
#include "outside/my_string_functions.h"
#include "outside/my_types.h"
#include "outside/my_types_mini.h"

#include <QString>

#include <cstdint>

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

}  // namespace kwlists
