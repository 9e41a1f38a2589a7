#pragma once
// What several benchmarks share: the number of list entries they build and
// the Zipf-distributed word ranks of their generated texts.

#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// 1,000,000, or the positive number TEXTWORK_BENCH_ENTRIES gives.
inline int BenchEntries()
{
    const char *env = std::getenv("TEXTWORK_BENCH_ENTRIES");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 1000000;
}

// Ranks 0 to n-1 of a vocabulary drawn by Zipf's law: rank r comes with
// weight 1/(r+1), as words do in running text.
class TZipfRanks {
public:
    explicit TZipfRanks(size_t n) : cumulative_(n)
    {
        for (size_t r = 0; r < n; ++r)
            cumulative_[r] = total_ += 1.0 / double(r + 1);
    }

    size_t Pick(QRandomGenerator &random) const
    {
        const double at = random.generateDouble() * total_;
        const auto found = std::lower_bound(cumulative_.begin(), cumulative_.end(), at);
        return std::min(size_t(found - cumulative_.begin()), cumulative_.size() - 1);
    }

private:
    std::vector<double> cumulative_;
    double total_ = 0;
};

// Prints on stderr how many times faster ours ran than its peer in the same
// run ("ratio ours/peer speed: 3.2x (goal >= 3x)"; a goal of 0 names none)
// and returns the ratio, 0 when either time is missing.
inline double ReportSpeedRatio(const char *what, double oursSeconds, double peerSeconds, double goal)
{
    const double ratio = oursSeconds > 0 && peerSeconds > 0 ? peerSeconds / oursSeconds : 0;
    if (goal > 0)
        std::fprintf(stderr, "%s: ratio ours/peer speed: %.2fx (goal >= %gx)\n", what, ratio, goal);
    else
        std::fprintf(stderr, "%s: ratio ours/peer speed: %.2fx\n", what, ratio);
    return ratio;
}
