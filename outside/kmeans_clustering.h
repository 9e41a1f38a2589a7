#pragma once
// A small k-means: divides the rows of a dense matrix (one row per item,
// one column per feature) into k clusters and gives each row's cluster and
// the cluster centres.
//
// The result is the same on every run: the first centre is row 0, each
// further one the row farthest (squared Euclidean distance) from the centres
// chosen so far (the first such row on a tie); then rows are assigned to
// their nearest centre (the lowest cluster on a tie) and centres moved to
// their rows' means until nothing changes or the iteration limit is reached.
// A cluster left without rows keeps its last centre. Clusters are numbered
// in the order of the first row that belongs to each, so cluster 0 is row
// 0's; clusters that end with no rows come last in seeding order.
//
// Non-finite values count as 0, so identical, zero or broken rows give
// defined centres, never NaN.

#include "outside/rtl_exceptions.h"

#include <cstdint>
#include <vector>

// A row-major matrix of doubles.
class TDenseMatrix {
public:
    TDenseMatrix() = default;
    TDenseMatrix(int32_t rows, int32_t columns);

    int32_t Rows() const { return rows_; }
    int32_t Columns() const { return columns_; }
    double &At(int32_t row, int32_t column) { return values_[index(row, column)]; }
    double At(int32_t row, int32_t column) const { return values_[index(row, column)]; }
    const double *Row(int32_t row) const { return values_.data() + index(row, 0); }

private:
    size_t index(int32_t row, int32_t column) const;

    int32_t rows_ = 0;
    int32_t columns_ = 0;
    std::vector<double> values_;
};

// Raised for a clustering that cannot be made (fewer rows than clusters,
// fewer than one cluster).
class EKMeansError : public Exception {
public:
    explicit EKMeansError(const QString &message) : Exception(message) {}
};

struct TKMeansResult {
    std::vector<int32_t> clusters;  // the cluster of each row
    TDenseMatrix centres;           // one row per cluster
    int32_t iterations = 0;         // assignment passes made
};

inline constexpr int32_t KMeansDefaultIterationLimit = 100;

TKMeansResult kMeansClustering(const TDenseMatrix &data, int32_t k,
                               int32_t iteration_limit = KMeansDefaultIterationLimit);
