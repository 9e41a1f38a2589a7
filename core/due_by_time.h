#pragma once
// Tells a loop when a stretch of time (50 ms unless told) has passed, so that
// its progress report and yield run by time, not per step: a report per step
// would write the progress store a hundred times a loop. Due(entry) reads the
// clock only once every so many entries; Due() reads it on every call, for
// loops whose steps are whole texts. The first call is always due.

#include <chrono>
#include <cstdint>

class TDueByTime {
public:
    static constexpr std::chrono::milliseconds DefaultInterval{50};
    // Entries between two looks at the clock in Due(entry).
    static constexpr int64_t DefaultClockCheckEntries = 1024;

    explicit TDueByTime(std::chrono::milliseconds interval = DefaultInterval,
                        int64_t clockCheckEntries = DefaultClockCheckEntries)
        : interval_(interval), clockCheckEntries_(clockCheckEntries < 1 ? 1 : clockCheckEntries)
    {
    }

    bool Due(int64_t entry) { return entry % clockCheckEntries_ == 0 && Due(); }

    bool Due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return false;
        next_ = now + interval_;
        return true;
    }

private:
    std::chrono::milliseconds interval_;
    int64_t clockCheckEntries_;
    std::chrono::steady_clock::time_point next_{};
};
