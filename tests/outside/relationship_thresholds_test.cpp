/*
 * Checks a record of six minimum scores and a mode byte in three roles: as stored bytes, as a
 * setting kept in the shared store, and as the test that a set of scores must pass. The stored
 * form has a fixed size, and a wrong size leaves the record as it was. The mode chooses whether
 * all the scores or just one must reach its minimum.
 */
#include "outside/relationship_thresholds.h"
#include "outside/tokvault.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testsupport::hexBytes;

TEST(ConcgramMutualChecks, StoredFormIsSixSinglesThenTheModeByte)
{
    TConcgramMutualChecks checks;
    checks.min_scores = {0.5f, 3.0f, -1.0f, 0.0f, 10.0f, 2.0f};
    checks.threshold_mode = 1;
    // Values other than zero, so that losing the reserved bytes on the way would show.
    checks.reserved_25 = {7, 8, 9};
    // Singles are stored low byte first: 0.5 is 3F000000 and appears as 00 00 00 3F. Six of them
    // take 24 bytes, then come the mode and three reserved bytes, 28 in all, which is why 27 and
    // 29 are refused below.
    const QByteArray expected = hexBytes("0000003F 00004040 000080BF 00000000 00002041 00000040 01 070809");
    EXPECT_EQ(checks.ToBytes(), expected);

    TConcgramMutualChecks back;
    ASSERT_TRUE(back.FromBytes(expected));
    EXPECT_EQ(back.min_scores, checks.min_scores);
    EXPECT_EQ(back.threshold_mode, 1);
    EXPECT_EQ(back.reserved_25, checks.reserved_25);

    // A record of another size is refused and changes nothing.
    for (int size : {0, 27, 29}) {
        TConcgramMutualChecks kept = checks;
        EXPECT_FALSE(kept.FromBytes(QByteArray(size, '\x01'))) << size;
        EXPECT_EQ(kept.min_scores, checks.min_scores) << size;
    }
}

TEST(ConcgramMutualChecks, TheStoreKeepsTheRecordAndDefaultsToLettingEveryScoreThrough)
{
    SetAllDefaults();
    TConcgramMutualChecks read;
    // A value the defaults do not hold, so a read that left its argument untouched would be
    // noticed.
    read.threshold_mode = 9;
    GetConcgramMutualChecks(read);
    EXPECT_EQ(read.threshold_mode, 0);
    for (float minimum : read.min_scores)
        EXPECT_EQ(minimum, std::numeric_limits<float>::lowest());
    EXPECT_TRUE(PassesRelationshipThresholdTests(read, {-1e30f, -5, 0, 1, 2, 3}));

    TConcgramMutualChecks set;
    set.min_scores = {1, 2, 3, 4, 5, 6};
    set.threshold_mode = 1;
    SetConcgramMutualChecks(set);
    GetConcgramMutualChecks(read);
    EXPECT_EQ(read.min_scores, set.min_scores);
    EXPECT_EQ(read.threshold_mode, 1);
    // The store outlives the test, so the defaults are put back for whatever runs next.
    SetAllDefaults();
}

TEST(ConcgramMutualChecks, AllOrAtLeastOneScoreMustReachItsMinimum)
{
    // Comparisons with NaN are false, so such a score never reaches its minimum: it fails the all
    // mode and cannot be the one that passes the other.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 6> minimums{0.1f, 3.0f, 10.0f, 2.0f, 3.84f, 2.0f};
    struct Case {
        uint8_t mode;
        std::array<float, 6> scores;
        bool passes;
    };
    const Case cases[] = {
        {0, {0.1f, 3.0f, 10.0f, 2.0f, 3.84f, 2.0f}, true},   // each exactly at its minimum
        {0, {0.5f, 4.0f, 12.0f, 2.5f, 9.0f, 1.99f}, false},  // one short
        {0, {0.5f, 4.0f, nan, 2.5f, 9.0f, 3.0f}, false},     // one not comparable
        {1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f}, true},     // the last alone
        {1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}, false},    // none
        {1, {nan, nan, nan, nan, nan, nan}, false},
        {255, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, true},   // any mode but 0 asks for one
    };
    for (const Case &c : cases) {
        TConcgramMutualChecks checks;
        checks.min_scores = minimums;
        checks.threshold_mode = c.mode;
        EXPECT_EQ(PassesRelationshipThresholdTests(checks, c.scores), c.passes)
            << int(c.mode) << " " << c.scores[0] << " " << c.scores[5];
    }
}
