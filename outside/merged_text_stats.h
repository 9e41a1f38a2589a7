#pragma once
// Pooling two count/mean/standard-deviation triples into one, as the
// statistics of two sets of texts combine when their lists are merged.

#include <cstdint>

// Combines (count, mean, sd) with (otherCount, otherMean, otherSd) in place:
// the count is the sum, the mean the count-weighted mean and the deviation
// the sample standard deviation of the pooled values,
//   sqrt(((n1 - 1) sd1^2 + (n2 - 1) sd2^2 + n1 (m1 - m)^2 + n2 (m2 - m)^2) / (n - 1)),
// 0 when the pooled count is 1 or less. A side with a count of 0 or less
// adds nothing; when both have none the triple becomes all 0.
void MergedTextStats(int32_t &count, float &mean, float &sd, int32_t otherCount, float otherMean, float otherSd);
