/*
 * Pools two count, mean and deviation triples without the underlying values, calculating in
 * double.
 */
#include "outside/merged_text_stats.h"

#include <cmath>

void MergedTextStats(int32_t &count, float &mean, float &sd, int32_t otherCount, float otherMean, float otherSd)
{
    const double n1 = count > 0 ? double(count) : 0.0;
    const double n2 = otherCount > 0 ? double(otherCount) : 0.0;
    const double n = n1 + n2;
    if (n <= 0) {
        count = 0;
        mean = 0;
        sd = 0;
        return;
    }
    if (n2 == 0) {
        count = int32_t(n1);
        return;
    }
    if (n1 == 0) {
        count = otherCount;
        mean = otherMean;
        sd = otherSd;
        return;
    }
    const double m = (n1 * mean + n2 * otherMean) / n;
    // Each side's squared deviations about its own mean, plus the shift of that mean to m. Counts
    // 2 and 2, means 1 and 3 and deviations 0 give m = 2 and squares = 4, so sd is sqrt(4 / 3),
    // about 1.155.
    double squares = (n1 - 1) * double(sd) * sd + (n2 - 1) * double(otherSd) * otherSd
                     + n1 * (mean - m) * (mean - m) + n2 * (otherMean - m) * (otherMean - m);
    // Pooled counts beyond the int32 range saturate rather than wrap.
    count = n > 2147483647.0 ? 2147483647 : int32_t(n);
    mean = float(m);
    sd = n > 1 && squares > 0 ? float(std::sqrt(squares / (n - 1))) : 0.0f;
}
