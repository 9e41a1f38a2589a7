/*
 * Runs kMeansClustering on small matrices whose result can be worked out by hand. Each test writes
 * its rows as nested vectors, MatrixOf turns them into a TDenseMatrix, and CentresOf turns the
 * resulting centres back into nested vectors that EXPECT_EQ compares whole. The comparison is
 * exact, with no tolerance, which holds because the expected means are whole numbers. The tests
 * cover cluster numbering, refused input, degenerate rows and the iteration limit.
 */
#include "outside/kmeans_clustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The first row sets the column count, so no later row may be shorter or the copy would read past
// its end. Three empty rows give a 3 by 0 matrix.
TDenseMatrix MatrixOf(const std::vector<std::vector<double>> &rows)
{
    TDenseMatrix m(int32_t(rows.size()), rows.empty() ? 0 : int32_t(rows[0].size()));
    for (int32_t r = 0; r < m.Rows(); ++r)
        for (int32_t c = 0; c < m.Columns(); ++c)
            m.At(r, c) = rows[size_t(r)][size_t(c)];
    return m;
}

std::vector<std::vector<double>> CentresOf(const TKMeansResult &result)
{
    std::vector<std::vector<double>> centres;
    for (int32_t r = 0; r < result.centres.Rows(); ++r) {
        centres.emplace_back();
        for (int32_t c = 0; c < result.centres.Columns(); ++c)
            centres.back().push_back(result.centres.At(r, c));
    }
    return centres;
}

}  // namespace

TEST(kMeansClustering, ThreeGroupsInFirstRowOrder)
{
    const TDenseMatrix data = MatrixOf({{0, 0}, {0, 2}, {10, 10}, {10, 12}, {20, 0}, {22, 0}});
    const TKMeansResult result = kMeansClustering(data, 3);
    // Each centre is the mean of its rows: {0, 0} and {0, 2} give {0, 1}, {20, 0} and {22, 0} give
    // {21, 0}.
    EXPECT_EQ(CentresOf(result), (std::vector<std::vector<double>>{{0, 1}, {10, 11}, {21, 0}}));
    EXPECT_EQ(result.clusters, (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    // The same again, and the same when the groups come in another order.
    EXPECT_EQ(CentresOf(kMeansClustering(data, 3)), CentresOf(result));
    const TKMeansResult shuffled =
        kMeansClustering(MatrixOf({{20, 0}, {10, 10}, {0, 0}, {22, 0}, {0, 2}, {10, 12}}), 3);
    // A cluster is numbered by where its first row stands. {20, 0} now leads, so its group is
    // cluster 0, and {22, 0} in row 3 gets 0 as well.
    EXPECT_EQ(CentresOf(shuffled), (std::vector<std::vector<double>>{{21, 0}, {10, 11}, {0, 1}}));
    EXPECT_EQ(shuffled.clusters, (std::vector<int32_t>{0, 1, 2, 0, 2, 1}));
}

TEST(kMeansClustering, FewerRowsThanClustersIsAnError)
{
    const TDenseMatrix two = MatrixOf({{1, 2}, {3, 4}});
    try {
        kMeansClustering(two, 3);
        FAIL() << "no error";
    } catch (const EKMeansError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("k-means cannot make 3 clusters of 2 rows"));
    }
    EXPECT_THROW(kMeansClustering(two, 0), EKMeansError);
    EXPECT_THROW(kMeansClustering(TDenseMatrix(), 1), EKMeansError);
}

TEST(kMeansClustering, DegenerateRowsStayDefined)
{
    struct Case {
        const char *name;
        std::vector<std::vector<double>> rows;
    } cases[] = {
        {"identical rows", {{3, 3}, {3, 3}, {3, 3}, {3, 3}}},
        {"zero rows", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"no columns", {{}, {}, {}}},
        {"broken values",
         {{std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1}, {0, 1}}},
    };
    for (const Case &c : cases) {
        const TKMeansResult result = kMeansClustering(MatrixOf(c.rows), 3);
        // The loops below index rows 0 to 2, so a wrong row count has to end the test here. With
        // no columns the inner loop checks nothing, and that case rests on this count and the
        // cluster range.
        ASSERT_EQ(result.centres.Rows(), 3) << c.name;
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t col = 0; col < result.centres.Columns(); ++col)
                EXPECT_TRUE(std::isfinite(result.centres.At(r, col))) << c.name;
        for (int32_t cluster : result.clusters) {
            EXPECT_GE(cluster, 0) << c.name;
            EXPECT_LT(cluster, 3) << c.name;
        }
    }
    // All rows alike: one cluster holds them; the empty ones keep the seed
    // centre, which is the rows' value too.
    const TKMeansResult same = kMeansClustering(MatrixOf({{3, 3}, {3, 3}, {3, 3}, {3, 3}}), 3);
    EXPECT_EQ(same.clusters, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(CentresOf(same), (std::vector<std::vector<double>>{{3, 3}, {3, 3}, {3, 3}}));
}

TEST(kMeansClustering, IterationLimitIsKept)
{
    const TDenseMatrix data = MatrixOf({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {100}});
    EXPECT_EQ(kMeansClustering(data, 2, 1).iterations, 1);
    EXPECT_LE(kMeansClustering(data, 2).iterations, KMeansDefaultIterationLimit);
}
