#include "outside/maths_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(DispersionValue, HandWorkedValues)
{
    struct Case {
        const char *name;
        std::vector<double> counts;
        double expected;
    } cases[] = {
        {"all in one part", {4, 0, 0, 0}, 0.0},
        {"all in the last part", {0, 0, 0, 9}, 0.0},
        {"even spread", {2, 2, 2, 2}, 1.0},
        {"even spread of one each", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.0},
        // mean 2, s 1, V 0.5, sqrt(1) 1
        {"three and one", {3, 1}, 0.5},
        // mean 1, s sqrt(0.5), V sqrt(0.5), / sqrt(3)
        {"two one one none", {2, 1, 1, 0}, 1.0 - std::sqrt(0.5) / std::sqrt(3.0)},
        {"no hits", {0, 0, 0}, 0.0},
        {"one part", {5}, 0.0},
        {"no parts", {}, 0.0},
        {"negative counts as 0", {-3, 2, 2}, 1.0 - std::sqrt(8.0 / 9.0) / (4.0 / 3.0) / std::sqrt(2.0)},
        {"NaN counts as 0", {std::numeric_limits<double>::quiet_NaN(), 1}, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(DispersionValue(c.counts), c.expected, 1e-12) << c.name;
}

TEST(DispersionValue, FloatCountsGiveTheSameValue)
{
    const std::vector<float> counts = {2, 1, 1, 0};
    const std::vector<double> same = {2, 1, 1, 0};
    EXPECT_DOUBLE_EQ(DispersionValue(counts), DispersionValue(same));
}

TEST(DispersionValue, StaysBetweenZeroAndOne)
{
    std::vector<double> counts(1000, 0.0);
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] = double((i * 7919) % 13);
        const double d = DispersionValue(counts);
        ASSERT_GE(d, 0.0) << i;
        ASSERT_LE(d, 1.0) << i;
    }
    EXPECT_DOUBLE_EQ(DispersionValue(std::vector<double>{1e300, 1e300}), 1.0);
}
