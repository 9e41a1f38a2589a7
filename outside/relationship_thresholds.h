#pragma once
// The minimum association scores a collocate must reach to be kept by a
// collocate study over a whole word list, and the test of six scores
// against them.
//
// Stored form (the settings store keeps it whole under the key
// "ConcgramMutualChecks"), 28 bytes little-endian: six Singles, the
// minimums in the order of the association measures (Dice, specific mutual
// information, MI3, Z score, log-likelihood, T score), then a byte for the
// mode (0: every score must reach its minimum, any other value: at least
// one) and three bytes carried as they are.

#include "outside/maths_routines.h"

#include <QByteArray>

#include <array>
#include <cstdint>

struct TConcgramMutualChecks {
    static constexpr int Size = 28;
    std::array<float, MutualInfoProcCount> min_scores{};
    uint8_t threshold_mode = 0;
    std::array<uint8_t, 3> reserved_25{};

    QByteArray ToBytes() const;
    // Takes exactly Size bytes; false (record unchanged) otherwise.
    bool FromBytes(const QByteArray &bytes);
};

// The minimums nothing fails that can be compared: every minimum the lowest
// finite Single, every score required.
TConcgramMutualChecks DefaultConcgramMutualChecks();

// [ConcgramMutualChecks] Default: DefaultConcgramMutualChecks().
void GetConcgramMutualChecks(TConcgramMutualChecks &checks);
void SetConcgramMutualChecks(const TConcgramMutualChecks &checks);

// In mode 0 true when every score is at least its minimum, otherwise when at
// least one is. A score that cannot be compared (not a number) reaches
// nothing.
bool PassesRelationshipThresholdTests(const TConcgramMutualChecks &checks,
                                      const std::array<float, MutualInfoProcCount> &scores);
