#pragma once
// What the batch converter's content filter does with a file that holds the
// text it looks for, and where in the text it looks.

#include <cstdint>

enum TFileFilterType : uint8_t {
    TFno_filtering = 0,
    TFdelete = 1,
    TFMove = 2,
    TFCopy = 3,
};

enum TFileFilterPlaceType : uint8_t {
    TFFP_anywhere = 0,
    TFFP_before = 1,   // before the first occurrence of a marker
    TFFP_between = 2,  // between the first occurrence of one marker and the next of another
};
