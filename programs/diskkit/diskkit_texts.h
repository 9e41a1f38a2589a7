#pragma once
// Diskkit's own texts where the framework's would mislead: the toolbox works
// on files of any kind, not on texts, and its window has its own layout.
// Placeholders as in the framework's texts (Format: "%.0n" a count, "%s" a
// text).

#include "outside/generalruntime_const.h"

// The closing status of the duplicate search: how many files it looked at.
inline constexpr TResourceString kDiskkitBasedOnNmanyFiles{u"based on %.0n files"};
// The first line of the holes page's list.
inline constexpr TResourceString kDiskkitProcessingNmanyFiles{u"processing %.0n files"};
// The holes page's count of the empty files it left where they are; they
// are neither holed nor whole.
inline constexpr TResourceString kDiskkitNmanyEmptyKept{u"%.0n empty, kept"};
// The search confirmation of the duplicates page, whose folders to exclude
// stand to the right of folder 1.
inline constexpr TResourceString kDiskkitAndAllSubFoldersExceptListedOnTheRight{
    u"and all its sub-folders, except any listed on the right"};
