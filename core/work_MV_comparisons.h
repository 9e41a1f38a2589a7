#pragma once
// The comparisons of a list entry with the base that SetBase or a find
// prepared, which the sort routines and finds of every list use, and the
// positional compares of stored words.
//
// TMVBaseDataClass's comparisons with the base and its positional compares
// (ComparePosWide, ComparePosAnsi), declared in work_MV_base.h.

#include "core/work_MV_base.h"

#include <cstdint>

// The sign of a comparison result: -1, 0 or 1. A compare routine may
// answer any integer; only its sign means before, equal or after.
inline int32_t CompareSign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}
