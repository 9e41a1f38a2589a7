#pragma once
// The yield routine for loops whose steps take far less time than the clock
// read with which MyYieldProcess() decides whether 50 ms have passed: the
// routine is called every so many steps, the first step included, and still
// pumps by the clock.

#include "outside/mykpsmall.h"

#include <cstdint>

// Words counted or indexed between two calls: a few microseconds of work.
inline constexpr int32_t WordsBetweenYields = 256;

class TYieldEvery {
public:
    explicit constexpr TYieldEvery(int32_t steps) : steps_(steps < 1 ? 1 : steps) {}

    void Step()
    {
        if (--left_ > 0)
            return;
        left_ = steps_;
        MyYieldProcess();
    }

private:
    int32_t steps_;
    int32_t left_ = 1;
};
