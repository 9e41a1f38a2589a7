#pragma once
// Statistics formulas shared by the tools: dispersion, key-ness with its p
// value, the six association measures of word pairs, the positions of pairs
// of texts in one flat array, and mean with standard deviation.
//
// A measure that is not defined for its counts (a zero or negative count or
// total, a table with a negative cell) gives 0, never NaN or infinity, so
// that threshold tests on the scores always compare defined values.

#include "outside/mdef.h"

#include <array>
#include <limits>
#include <cstdint>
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

// ---------------------------------------------------------------------------
// Key-ness

// The statistic a key-word computation asks for (its keyness_procedure byte).
// Any other stored value means log-likelihood; the byte itself is kept as
// stored.
enum TKeynessProcedure : uint8_t {
    kp_chi_square = 0,      // 2 x 2 chi-square with Yates' continuity correction
    kp_log_likelihood = 1,  // log-likelihood over the two observed cells
};

// The key-ness of a word from its frequency in the study and the reference
// side (freqs[0], freqs[1]) and the running words of the two sides
// (totals[0], totals[1]).
//   log-likelihood: E_i = totals[i] * (freqs[0] + freqs[1]) / (totals[0] + totals[1]),
//                   LL = 2 * sum O_i ln(O_i / E_i) (a cell with O_i = 0 adds 0);
//   chi-square:     the 2 x 2 table (f0, t0 - f0 / f1, t1 - f1) with Yates'
//                   correction, N (|ad - bc| - N/2)^2 / (row and column totals),
//                   0 when |ad - bc| <= N/2.
// The result is positive when the word is relatively more frequent in the
// study side, negative when less, 0 for equal rates. Frequencies below 0 or
// above their total, totals of 0 or less, or two zero frequencies give 0.
// The record holds kw_freq = freqs[0], kw_rc_freq = freqs[1] and kw_keyness;
// kw_stats is all zeros and everything else is left empty.
TKeyword_entry_rec CalcX2(const std::array<int32_t, 2> &freqs, const std::array<int32_t, 2> &totals,
                          uint8_t keyness_procedure);

// The p value of a key-ness taken as a chi-square value of one degree of
// freedom: erfc(sqrt(|x| / 2)). 1 for 0; a non-finite key-ness gives 0 for
// infinity and 1 for NaN.
double Velmaro(float keyness);

// Answers Velmaro(keyness) > most, as that does, for many key-nesses against
// one limit: the key-ness at which the p value crosses the limit is found
// once, so only a key-ness close to it needs its p value worked out.
class TPValueLimit {
public:
    explicit TPValueLimit(double most);
    bool Exceeded(float keyness) const;

private:
    double most_;
    // Below below_ the p value is above the limit, above above_ it is not;
    // between the two it is worked out.
    double below_ = 0;
    double above_ = std::numeric_limits<double>::infinity();
};

// Exchanges the two values.
void SwapAround(std::array<int32_t, 2> &pair);

// ---------------------------------------------------------------------------
// Association of two words (or two lists)

// The association measures by number, in the order of a pair's scores.
enum TMutualInfoProc : uint8_t {
    mip_dice = 0,
    mip_specific_MI = 1,
    mip_MI3 = 2,
    mip_z_score = 3,
    mip_log_likelihood = 4,
    mip_t_score = 5,
};
inline constexpr int MutualInfoProcCount = 6;

// 2 shared / (a + b): how much two sets of sizes a and b overlap when they
// share `shared` items. 0 unless 0 <= shared <= a, b and a + b > 0.
float Dice_Coefficient(int32_t shared, int32_t a, int32_t b);

// The word-pair measures. f1 and f2 are the frequencies of the two words
// (the node and its collocate), joint how often word 2 was counted within
// the window around word 1, N the running words, window the number of
// positions counted around each occurrence of word 1 (the span, or twice
// the span when both sides are counted). Within a window of w positions
// joint can reach f1 w, and a collocate near several nodes is counted for
// each of them, so joint may exceed either frequency. Every measure needs
// joint > 0 and 0 < f1, f2 <= N.
//
// log2(joint N / (f1 f2))
double SpecificMutualInformation(int32_t f1, int32_t f2, int32_t joint, int32_t N);
// log2(joint^3 N / (f1 f2))
double MI3(int32_t f1, int32_t f2, int32_t joint, int32_t N);
// (joint - E) / sqrt(E (1 - p)) with p = f2 / (N - f1), E = p f1 window.
// 0 when the window is not positive or p reaches 1.
double Z_Score(int32_t f1, int32_t f2, int32_t joint, int32_t N, int32_t window);
// 2 sum O ln(O / E) over the 2 x 2 table of the positions in the windows
// against those outside them: row totals R1 = f1 window and N - R1, column
// totals C1 = max(f2, joint) and N - C1, cells joint, R1 - joint, C1 - joint
// and N - R1 - C1 + joint, E = row total x column total / N. A collocate
// standing in the windows of two nodes is counted for each, so joint may
// exceed f2; 0 only for counts no window can hold (joint above R1, R1 above
// N, or the last cell negative). A window of 1 is the plain table of two
// words (or of two sets of texts).
double Log_Likelihood_SameCorpus_Classic(int32_t f1, int32_t f2, int32_t joint, int32_t N, int32_t window = 1);
// (joint - f1 f2 / N) / sqrt(joint)
double T_Score(int32_t f1, int32_t f2, int32_t joint, int32_t N);
// 2 joint / (R1 + f2) with the same row total R1 = f1 window; 0 when the
// window is not positive.
float Pair_Dice_Coefficient(int32_t f1, int32_t f2, int32_t joint, int32_t window);

// One measure (TMutualInfoProc 0 to 5) of a node word of frequency
// node_freq and a collocate of frequency colloc_freq seen joint times within
// the collocate horizons (words to the left and right of the node, each
// counted whatever its sign and limited to 25) in total running words. The
// window of the Z score, log-likelihood and Dice is the number of word
// positions the horizons cover. An unknown measure gives 0.
double RelationshipComputation(uint8_t measure, int32_t joint, int32_t node_freq, int32_t colloc_freq,
                               int32_t total, const std::array<int16_t, 2> &horizons);

// ---------------------------------------------------------------------------
// Pairs of texts and means

// The number of pairs i < j among x + 1 items: x (x + 1) / 2; 0 for x <= 0.
// Called with n - 1 for n texts.
int32_t SingleArrayLengthForXInterRelationships(int32_t x);
// The position of the pair of items x and y (0-based, in either order)
// among the pairs of n items, taken row by row: (0,1), (0,2) .. (0,n-1),
// (1,2) ..; -1 when x = y or either is not below n.
int32_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t n);

// The mean and the sample standard deviation (divided by n - 1). No values
// give 0 and 0; one value gives that value and 0. Non-finite values are left
// out.
void MeanAndStdDev(std::span<const double> values, double &mean, double &std_dev);
