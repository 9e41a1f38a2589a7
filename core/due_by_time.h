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
        : interval_(interval), clockCheckEntries_(clockCheckEntries < 1 ? 1 : clockCheckEntries),
          clockCheckMask_((clockCheckEntries_ & (clockCheckEntries_ - 1)) == 0 ? clockCheckEntries_ - 1 : -1)
    {
    }

    // A loop over a million entries asks a million times: a count that is
    // a power of two (as the default is) is tested by its low bits, with no
    // division on every step.
    bool Due(int64_t entry)
    {
        const bool check = clockCheckMask_ >= 0 ? (entry & clockCheckMask_) == 0 : entry % clockCheckEntries_ == 0;
        return check && Due();
    }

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
    // clockCheckEntries_ - 1 when it is a power of two, else -1.
    int64_t clockCheckMask_;
    std::chrono::steady_clock::time_point next_{};
};
