#pragma once
// Statistics formulas shared by the tools.

#include <span>

// How evenly hits are spread over equal parts of a text or period range,
// from the hit count of each part: Juilland's D,
//   D = 1 - V / sqrt(n - 1),  V = s / m,
// with n the number of parts, m the mean count and s the population standard
// deviation of the counts. D is 1 when every part holds the same count and 0
// when all hits fall in one part; it never leaves 0..1. Fewer than 2 parts,
// or no hits at all, give 0. Negative or non-finite counts are taken as 0.
// The dispersion plots and the time lines both use it.
double DispersionValue(std::span<const double> counts);
double DispersionValue(std::span<const float> counts);
