#pragma once
// The words every counting tree of a concordance is seeded with before the
// first real word goes in. They spread the first levels of the unbalanced
// tree over the alphabet, so that words arriving in alphabetical order do
// not turn it into a list. Their counts stay 0 and they never become rows.

#include <QString>

#include <array>

constexpr int ConcordanceSeedWordCount = 19;

// In seeding order.
const std::array<QString, ConcordanceSeedWordCount> &TreeSeedWordStrings();
