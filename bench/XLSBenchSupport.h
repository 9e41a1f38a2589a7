#pragma once
// What the workbook benchmarks share.

#include "tests/testsupport/proc_status.h"

#include <algorithm>

// The high-water mark of this process's resident memory (VmHWM), in KiB;
// 0 when it cannot be read.
inline double OwnPeakKiB() { return double(std::max<qint64>(0, ProcStatusKiB("VmHWM"))); }
