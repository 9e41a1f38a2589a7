#include "outside/maths_routines.h"

#include "outside/base_headingsu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

template <class T>
double JuillandD(std::span<const T> counts)
{
    const size_t parts = counts.size();
    if (parts < 2)
        return 0.0;
    auto clean = [](T value) { return std::isfinite(double(value)) && value > 0 ? double(value) : 0.0; };
    double sum = 0.0;
    for (T value : counts)
        sum += clean(value);
    if (sum <= 0.0 || !std::isfinite(sum))
        return 0.0;
    const double mean = sum / double(parts);
    double squares = 0.0;
    for (T value : counts) {
        const double d = clean(value) - mean;
        squares += d * d;
    }
    const double deviation = std::sqrt(squares / double(parts));
    const double d = 1.0 - (deviation / mean) / std::sqrt(double(parts - 1));
    // Rounding can carry the value a hair outside its range.
    return std::clamp(d, 0.0, 1.0);
}

}  // namespace

double DispersionValue(std::span<const double> counts) { return JuillandD(counts); }
double DispersionValue(std::span<const float> counts) { return JuillandD(counts); }

// ---------------------------------------------------------------------------
// Key-ness

namespace {

// 0 for anything that is not a finite number, so no caller ever stores one.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// O ln(O / E), with the limit 0 for an empty cell.
double cellTerm(double observed, double expected)
{
    if (observed <= 0.0 || expected <= 0.0)
        return 0.0;
    return observed * std::log(observed / expected);
}

double twoCellLogLikelihood(double a, double b, double c, double d)
{
    const double expectedA = c * (a + b) / (c + d);
    const double expectedB = d * (a + b) / (c + d);
    return 2.0 * (cellTerm(a, expectedA) + cellTerm(b, expectedB));
}

double yatesChiSquare(double a, double b, double c, double d)
{
    // The table: study (a, c - a), reference (b, d - b).
    const double n = c + d;
    const double difference = std::fabs(a * (d - b) - (c - a) * b) - n / 2.0;
    if (difference <= 0.0)
        return 0.0;
    const double columns = (a + b) * ((c - a) + (d - b));
    if (columns <= 0.0)
        return 0.0;
    return n * difference * difference / (c * d * columns);
}

}  // namespace

TKeyword_entry_rec CalcX2(const std::array<int32_t, 2> &freqs, const std::array<int32_t, 2> &totals,
                          uint8_t keyness_procedure)
{
    TKeyword_entry_rec rec;
    rec.kw_freq = freqs[0];
    rec.kw_rc_freq = freqs[1];
    const double a = freqs[0];
    const double b = freqs[1];
    const double c = totals[0];
    const double d = totals[1];
    if (c <= 0 || d <= 0 || a < 0 || b < 0 || a > c || b > d || a + b <= 0)
        return rec;
    // Compared as cross products, so equal rates are exactly equal.
    const double studySide = a * d;
    const double referenceSide = b * c;
    if (studySide == referenceSide)
        return rec;
    const double value = keyness_procedure == kp_chi_square ? yatesChiSquare(a, b, c, d)
                                                            : twoCellLogLikelihood(a, b, c, d);
    const double magnitude = std::fabs(finiteOrZero(value));
    rec.kw_keyness = float(studySide > referenceSide ? magnitude : -magnitude);
    return rec;
}

double Velmaro(float keyness)
{
    if (std::isnan(keyness))
        return 1.0;
    return std::erfc(std::sqrt(std::fabs(double(keyness)) / 2.0));
}

TPValueLimit::TPValueLimit(double most) : most_(most)
{
    // The p value falls as the size of the key-ness grows: the size where it
    // meets the limit is found by halving, and a band a millionth of it wide
    // either side is left to the p value itself, far wider than the p
    // value's own rounding. A limit the p value never crosses (1 or more,
    // 0 or less, not a number) leaves every key-ness to it.
    if (!(most > 0.0 && most < 1.0))
        return;
    const auto p = [](double size) { return std::erfc(std::sqrt(size / 2.0)); };
    double lo = 0.0;
    double hi = 1.0;
    while (p(hi) > most && hi < 1e6)
        hi *= 2.0;
    if (p(hi) > most)
        return;
    for (int step = 0; step < 200 && lo < hi; ++step) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi)
            break;
        (p(mid) > most ? lo : hi) = mid;
    }
    const double below = lo * (1.0 - 1e-6);
    const double above = hi * (1.0 + 1e-6);
    if (p(below) > most && !(p(above) > most)) {
        below_ = below;
        above_ = above;
    }
}

bool TPValueLimit::Exceeded(float keyness) const
{
    const double size = std::fabs(double(keyness));
    if (size < below_)
        return true;
    if (size > above_)
        return false;
    return std::fabs(Velmaro(keyness)) > most_;
}

void SwapAround(std::array<int32_t, 2> &pair) { std::swap(pair[0], pair[1]); }

// ---------------------------------------------------------------------------
// Association

float Dice_Coefficient(int32_t shared, int32_t a, int32_t b)
{
    if (shared < 0 || a < 0 || b < 0 || shared > a || shared > b || int64_t(a) + b <= 0)
        return 0.0f;
    return float(2.0 * shared / (double(a) + double(b)));
}

namespace {

// The counts every pair measure needs: the pair was seen, and neither word
// is rarer than once or more frequent than the running words.
bool measurablePair(int32_t f1, int32_t f2, int32_t joint, int32_t N)
{
    return joint > 0 && f1 > 0 && f2 > 0 && f1 <= N && f2 <= N;
}

// The positions counted around all occurrences of word 1.
double windowPositions(int32_t f1, int32_t window) { return double(f1) * double(window); }

}  // namespace

double SpecificMutualInformation(int32_t f1, int32_t f2, int32_t joint, int32_t N)
{
    if (!measurablePair(f1, f2, joint, N))
        return 0.0;
    return finiteOrZero(std::log2(double(joint) * N / (double(f1) * f2)));
}

double MI3(int32_t f1, int32_t f2, int32_t joint, int32_t N)
{
    if (!measurablePair(f1, f2, joint, N))
        return 0.0;
    const double j = joint;
    return finiteOrZero(std::log2(j * j * j * N / (double(f1) * f2)));
}

double Z_Score(int32_t f1, int32_t f2, int32_t joint, int32_t N, int32_t window)
{
    if (!measurablePair(f1, f2, joint, N) || window <= 0 || f1 >= N)
        return 0.0;
    const double p = double(f2) / (double(N) - f1);
    if (p >= 1.0)
        return 0.0;
    const double expected = p * f1 * window;
    const double variance = expected * (1.0 - p);
    if (variance <= 0.0)
        return 0.0;
    return finiteOrZero((joint - expected) / std::sqrt(variance));
}

double Log_Likelihood_SameCorpus_Classic(int32_t f1, int32_t f2, int32_t joint, int32_t N, int32_t window)
{
    if (!measurablePair(f1, f2, joint, N) || window <= 0)
        return 0.0;
    const double n = N;
    const double row1 = windowPositions(f1, window);
    const double row2 = n - row1;
    // A token can stand in the windows of two nodes, so the joint count
    // may exceed f2: the column of the positions holding word 2 is then
    // the joint count itself, and every cell stays a count.
    const double col1 = std::max<double>(f2, joint);
    const double col2 = n - col1;
    const double k11 = joint;
    const double k12 = row1 - joint;
    const double k21 = col1 - joint;
    const double k22 = row2 - k21;
    if (k12 < 0 || k21 < 0 || k22 < 0)
        return 0.0;
    const double sum = cellTerm(k11, row1 * col1 / n) + cellTerm(k12, row1 * col2 / n) +
                       cellTerm(k21, row2 * col1 / n) + cellTerm(k22, row2 * col2 / n);
    return finiteOrZero(2.0 * sum);
}

double T_Score(int32_t f1, int32_t f2, int32_t joint, int32_t N)
{
    if (!measurablePair(f1, f2, joint, N))
        return 0.0;
    const double expected = double(f1) * f2 / N;
    return finiteOrZero((joint - expected) / std::sqrt(double(joint)));
}

float Pair_Dice_Coefficient(int32_t f1, int32_t f2, int32_t joint, int32_t window)
{
    if (joint <= 0 || f1 <= 0 || f2 <= 0 || window <= 0)
        return 0.0f;
    return float(finiteOrZero(2.0 * joint / (windowPositions(f1, window) + f2)));
}

double RelationshipComputation(uint8_t measure, int32_t joint, int32_t node_freq, int32_t colloc_freq,
                               int32_t total, const std::array<int16_t, 2> &horizons)
{
    const TCollocSpan span = CollocSpan(horizons, true);
    const int32_t window = int32_t(span.right) - int32_t(span.left);
    switch (measure) {
    case mip_dice: return Pair_Dice_Coefficient(node_freq, colloc_freq, joint, window);
    case mip_specific_MI: return SpecificMutualInformation(node_freq, colloc_freq, joint, total);
    case mip_MI3: return MI3(node_freq, colloc_freq, joint, total);
    case mip_z_score: return Z_Score(node_freq, colloc_freq, joint, total, window);
    case mip_log_likelihood:
        return Log_Likelihood_SameCorpus_Classic(node_freq, colloc_freq, joint, total, window);
    case mip_t_score: return T_Score(node_freq, colloc_freq, joint, total);
    default: return 0.0;
    }
}

// ---------------------------------------------------------------------------
// Pairs and means

int32_t SingleArrayLengthForXInterRelationships(int32_t x)
{
    if (x <= 0)
        return 0;
    return int32_t(std::min<int64_t>(int64_t(x) * (int64_t(x) + 1) / 2, INT32_MAX));
}

int32_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t n)
{
    if (x > y)
        std::swap(x, y);
    if (x < 0 || x == y || y >= n)
        return -1;
    // The pairs of the rows before x, then y's place in row x.
    const int64_t before = int64_t(x) * n - int64_t(x) * (int64_t(x) + 1) / 2;
    const int64_t position = before + (y - x - 1);
    return position > INT32_MAX ? -1 : int32_t(position);
}

void MeanAndStdDev(std::span<const double> values, double &mean, double &std_dev)
{
    mean = 0.0;
    std_dev = 0.0;
    double sum = 0.0;
    size_t n = 0;
    for (double v : values) {
        if (std::isfinite(v)) {
            sum += v;
            ++n;
        }
    }
    if (n == 0)
        return;
    mean = sum / double(n);
    if (n == 1)
        return;
    double squares = 0.0;
    for (double v : values) {
        if (std::isfinite(v)) {
            const double d = v - mean;
            squares += d * d;
        }
    }
    std_dev = finiteOrZero(std::sqrt(squares / double(n - 1)));
    mean = finiteOrZero(mean);
}
