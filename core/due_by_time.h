#pragma once
// Tells a loop over many entries when about 50 ms have passed, so that its
// progress report and yield run by time, not per entry: a report per entry
// would write the progress store a hundred times a loop. The clock is read
// once every so many entries; the first entry is always due.

#include <chrono>
#include <cstdint>

class TDueByTime {
public:
    bool Due(int64_t entry)
    {
        if (entry % ClockCheckEntries != 0)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (now < next_)
            return false;
        next_ = now + ReportInterval;
        return true;
    }

private:
    // Entries between two looks at the clock.
    static constexpr int64_t ClockCheckEntries = 1024;
    static constexpr std::chrono::milliseconds ReportInterval{50};
    std::chrono::steady_clock::time_point next_{};
};
