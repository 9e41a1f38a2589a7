/*
 * Groups matrix rows in three stages: seeding k centres, alternating assignment with recomputed
 * means, and renumbering the outcome. Input cells pass through clean() as they are read, so
 * centres hold only finite values and distances are never NaN. Labels and centres share one
 * cluster numbering, which the last stage permutes in both together.
 */
#include "outside/kmeans_clustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

// Negative sizes become 0. values_ is sized from the clamped members, so rows_ and columns_ must
// stay declared before it.
TDenseMatrix::TDenseMatrix(int32_t rows, int32_t columns)
    : rows_(std::max(rows, 0)), columns_(std::max(columns, 0)), values_(size_t(rows_) * size_t(columns_), 0.0)
{
}

size_t TDenseMatrix::index(int32_t row, int32_t column) const
{
    // Both bounds are tested because a column overrun alone could land silently in the next row.
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
        throw std::out_of_range("TDenseMatrix: cell outside the matrix");
    // Widened before multiplying, so the product cannot overflow int32_t. With 4 columns, row 2,
    // column 1 is element 9.
    return size_t(row) * size_t(columns_) + size_t(column);
}

namespace {

double clean(double value) { return std::isfinite(value) ? value : 0.0; }

double squaredDistance(const TDenseMatrix &a, int32_t rowA, const TDenseMatrix &b, int32_t rowB)
{
    double sum = 0.0;
    for (int32_t c = 0; c < a.Columns(); ++c) {
        // Only the data side needs cleaning; centres are stored already cleaned.
        const double d = clean(a.At(rowA, c)) - b.At(rowB, c);
        sum += d * d;
    }
    return sum;
}

int32_t nearestCentre(const TDenseMatrix &data, int32_t row, const TDenseMatrix &centres, int32_t k)
{
    // Cluster 0 stands if every distance overflows to infinity, so the result is a valid index
    // whenever k is at least 1.
    int32_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int32_t c = 0; c < k; ++c) {
        const double d = squaredDistance(data, row, centres, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// Farthest-first seeding from row 0.
TDenseMatrix seedCentres(const TDenseMatrix &data, int32_t k)
{
    TDenseMatrix centres(k, data.Columns());
    // Holds each row's distance to its closest centre so far, so a round need measure only the
    // newest centre. For one-column rows 0, 1, 10 it becomes 0, 1, 100 after the first round, and
    // row 2 seeds next.
    std::vector<double> nearest(size_t(data.Rows()), std::numeric_limits<double>::infinity());
    int32_t chosen = 0;
    for (int32_t c = 0; c < k; ++c) {
        for (int32_t col = 0; col < data.Columns(); ++col)
            centres.At(c, col) = clean(data.At(chosen, col));
        int32_t farthest = 0;
        // Below any distance, so row 0 is taken when all rows coincide; centres are then
        // duplicates.
        double farthestDistance = -1.0;
        for (int32_t r = 0; r < data.Rows(); ++r) {
            nearest[size_t(r)] = std::min(nearest[size_t(r)], squaredDistance(data, r, centres, c));
            if (nearest[size_t(r)] > farthestDistance) {
                farthestDistance = nearest[size_t(r)];
                farthest = r;
            }
        }
        chosen = farthest;
    }
    return centres;
}

// Renumbers the clusters by the first row of each; empty ones follow.
void numberByFirstRow(TKMeansResult &result, int32_t k)
{
    // Labels 2, 0, 2 with k = 3 map 2 to 0, 0 to 1 and the empty 1 to 2, giving 0, 1, 0.
    std::vector<int32_t> newNumber(size_t(k), -1);
    int32_t next = 0;
    for (int32_t cluster : result.clusters)
        if (newNumber[size_t(cluster)] < 0)
            newNumber[size_t(cluster)] = next++;
    for (int32_t c = 0; c < k; ++c)
        if (newNumber[size_t(c)] < 0)
            newNumber[size_t(c)] = next++;
    // A separate matrix, since renumbering in place could overwrite centres not yet copied.
    TDenseMatrix renumbered(k, result.centres.Columns());
    for (int32_t c = 0; c < k; ++c)
        for (int32_t col = 0; col < renumbered.Columns(); ++col)
            renumbered.At(newNumber[size_t(c)], col) = result.centres.At(c, col);
    result.centres = renumbered;
    for (int32_t &cluster : result.clusters)
        cluster = newNumber[size_t(cluster)];
}

}  // namespace

TKMeansResult kMeansClustering(const TDenseMatrix &data, int32_t k, int32_t iteration_limit)
{
    if (k < 1)
        throw EKMeansError(QStringLiteral("k-means needs at least one cluster, not %1").arg(k));
    if (data.Rows() < k)
        throw EKMeansError(QStringLiteral("k-means cannot make %1 clusters of %2 rows").arg(k).arg(data.Rows()));

    TKMeansResult result;
    result.centres = seedCentres(data, k);
    // -1 matches no cluster, so the first pass always counts as a change.
    result.clusters.assign(size_t(data.Rows()), -1);
    // At least one pass must run, or the -1 labels would be used as indexes in numberByFirstRow.
    const int32_t limit = std::max(iteration_limit, 1);
    std::vector<double> sums(size_t(k) * size_t(data.Columns()));
    std::vector<int32_t> members(static_cast<size_t>(k), 0);
    while (result.iterations < limit) {
        ++result.iterations;
        bool changed = false;
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const int32_t cluster = nearestCentre(data, r, result.centres, k);
            if (cluster != result.clusters[size_t(r)]) {
                result.clusters[size_t(r)] = cluster;
                changed = true;
            }
        }
        // Unchanged labels would give the same means again. This confirming pass is included in
        // iterations.
        if (!changed)
            break;
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(members.begin(), members.end(), 0);
        for (int32_t r = 0; r < data.Rows(); ++r) {
            const int32_t cluster = result.clusters[size_t(r)];
            ++members[size_t(cluster)];
            for (int32_t col = 0; col < data.Columns(); ++col)
                sums[size_t(cluster) * size_t(data.Columns()) + size_t(col)] += clean(data.At(r, col));
        }
        for (int32_t c = 0; c < k; ++c) {
            // Skipping also avoids dividing by zero.
            if (members[size_t(c)] == 0)
                continue;
            // A sum of finite cells can still overflow; clean() turns such a mean into 0.
            for (int32_t col = 0; col < data.Columns(); ++col)
                result.centres.At(c, col) =
                    clean(sums[size_t(c) * size_t(data.Columns()) + size_t(col)] / members[size_t(c)]);
        }
    }
    numberByFirstRow(result, k);
    return result;
}
