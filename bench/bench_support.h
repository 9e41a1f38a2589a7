#pragma once
// What several benchmarks share: the number of list entries they build.

#include <cstdlib>

// 1,000,000, or the positive number TEXTWORK_BENCH_ENTRIES gives.
inline int BenchEntries()
{
    const char *env = std::getenv("TEXTWORK_BENCH_ENTRIES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1000000;
}
