/*
 * Checks the statistics routines against hand-worked values, constants pinned to a few decimal
 * places and figures recomputed by a Python script. PinnedByTheRoutines collects results in a map
 * under string names; one test compares that map with constants, another with the script's
 * two-field lines. The script's "pair" lines go to a separate test of six association measures.
 * The remaining tests look at edges: undefined scores come back as 0, a p value limit agrees with
 * the p value itself, and pair positions fill a triangular array without gaps.
 */
#include "outside/maths_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The expected value is 1 - V / sqrt(n - 1), where V is the standard deviation, taken with divisor
// n, over the mean. For {4, 0, 0, 0} the mean is 1 and the deviation sqrt(12 / 4), so V / sqrt(3)
// is 1 and the result 0. An even spread has deviation 0 and gives 1. With no hits the mean is 0
// and with one part n - 1 is 0; the formula has no value there and 0 is expected.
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
    // Small whole numbers are exact in float, so conversion cannot account for a difference
    // between the two results.
    const std::vector<float> counts = {2, 1, 1, 0};
    const std::vector<double> same = {2, 1, 1, 0};
    EXPECT_DOUBLE_EQ(DispersionValue(counts), DispersionValue(same));
}

TEST(DispersionValue, StaysBetweenZeroAndOne)
{
    // Parts are filled from the front and measured after each step, so the sweep runs from 1000
    // empty parts to a full array. 7919 leaves 2 when divided by 13, so the counts go 0, 2, 4, 6,
    // 8, 10, 12, 1, 3 and so on.
    std::vector<double> counts(1000, 0.0);
    for (size_t i = 0; i < counts.size(); ++i) {
        counts[i] = double((i * 7919) % 13);
        const double d = DispersionValue(counts);
        // ASSERT ends the sweep at the first value out of range, instead of reporting up to a
        // thousand steps.
        ASSERT_GE(d, 0.0) << i;
        ASSERT_LE(d, 1.0) << i;
    }
    // The sum 2e300 still fits a double but 1e300 squared does not, so a formula that adds up
    // squared raw counts would fail here.
    EXPECT_DOUBLE_EQ(DispersionValue(std::vector<double>{1e300, 1e300}), 1.0);
}

// ---------------------------------------------------------------------------
// Key-ness, association, pairs and means

#include "tests/outside/maths_routines_reference_run.h"

#include <QMap>

#include <array>

namespace {

// CalcX2 takes the two frequencies as one pair and the two totals as another; this wrapper lets
// callers write each side's frequency next to its total.
float Keyness(int32_t study, int32_t studyTotal, int32_t reference, int32_t referenceTotal, uint8_t procedure)
{
    return CalcX2({study, reference}, {studyTotal, referenceTotal}, procedure).kw_keyness;
}

// The pinned figures, each computed by the routine under test.
QMap<QString, double> PinnedByTheRoutines()
{
    // With these inputs MI is log2(10 * 10000 / (100 * 50)) = log2(20) = 4.3219. MI3 cubes the
    // joint count, giving log2(1000 * 10000 / 5000) = log2(2000) = 10.9658. The t score is (10 -
    // 100 * 50 / 10000) / sqrt(10) = 9.5 / 3.1623 = 3.0042.
    const int32_t f1 = 100, f2 = 50, joint = 10, N = 10000, span = 5;
    QMap<QString, double> v;
    v["ll_100_10000_100_100000"] = Keyness(100, 10000, 100, 100000, kp_log_likelihood);
    v["chi_100_10000_100_100000"] = Keyness(100, 10000, 100, 100000, kp_chi_square);
    v["ll_0_10000_50_100000"] = Keyness(0, 10000, 50, 100000, kp_log_likelihood);
    v["ll_equal_rates"] = Keyness(10, 10000, 100, 100000, kp_log_likelihood);
    v["p_3.8415"] = Velmaro(3.8415f);
    v["p_6.6349"] = Velmaro(6.6349f);
    v["p_10.8276"] = Velmaro(10.8276f);
    v["smi"] = SpecificMutualInformation(f1, f2, joint, N);
    v["mi3"] = MI3(f1, f2, joint, N);
    v["t"] = T_Score(f1, f2, joint, N);
    // The window is the span on both sides, 10 positions. The chance of word 2 is p = 50 / (10000
    // - 100), so 100 * 10 * p = 5.0505 hits are expected, and z is (10 - 5.0505) / sqrt(5.0505 *
    // (1 - p)) = 2.2080.
    v["z"] = Z_Score(f1, f2, joint, N, span * 2);
    // The window is left to its default. The pinned 43.8137 belongs to the table 10, 90, 40, 9860,
    // which has one position for each occurrence of word 1.
    v["ll_pair"] = Log_Likelihood_SameCorpus_Classic(f1, f2, joint, N);
    // The joint count comes first here, unlike in the calls above: 2 * 10 / (100 + 50) = 0.1333.
    v["dice"] = Dice_Coefficient(joint, f1, f2);
    v["pos_0_1"] = SingleArrayPosForXYValue(0, 1, 3);
    v["pos_0_2"] = SingleArrayPosForXYValue(0, 2, 3);
    v["pos_1_2"] = SingleArrayPosForXYValue(1, 2, 3);
    // Neither result can be -1, so an output that was left unwritten would show. The pinned
    // deviation uses the divisor n - 1: sqrt((4 + 4) / 1) = 2.8284.
    double mean = -1, sd = -1;
    const std::array<double, 2> values = {12, 8};
    MeanAndStdDev(values, mean, sd);
    v["mean_12_8"] = mean;
    v["sd_12_8"] = sd;
    return v;
}

}  // namespace

TEST(MathsRoutines, PinnedStatistics)
{
    // name, value to the stated places, places
    struct Pin {
        // Must match a key set in PinnedByTheRoutines.
        const char *name;
        double expected;
        // Half a unit of the last stated place, so 221.38 is held to 0.005. A tolerance of 0 asks
        // for exact equality.
        double tolerance;
    } pins[] = {
        {"ll_100_10000_100_100000", 221.38, 0.005},
        {"chi_100_10000_100_100000", 400.79, 0.005},
        {"ll_0_10000_50_100000", -9.53, 0.005},
        {"ll_equal_rates", 0.0, 0.0},
        {"p_3.8415", 0.05, 0.00005},
        {"p_6.6349", 0.01, 0.00005},
        {"p_10.8276", 0.001, 0.00005},
        {"smi", 4.3219, 0.00005},
        {"mi3", 10.9658, 0.00005},
        {"t", 3.0042, 0.00005},
        {"z", 2.2080, 0.00005},
        {"ll_pair", 43.8137, 0.00005},
        {"dice", 0.1333, 0.00005},
        {"pos_0_1", 0, 0},
        {"pos_0_2", 1, 0},
        {"pos_1_2", 2, 0},
        {"mean_12_8", 10.0, 1e-12},
        {"sd_12_8", 2.8284, 0.00005},
    };
    const QMap<QString, double> v = PinnedByTheRoutines();
    for (const Pin &pin : pins) {
        // Reading a missing key from a const QMap gives 0, which would satisfy the pins that
        // expect 0, so presence is checked first.
        ASSERT_TRUE(v.contains(pin.name)) << pin.name;
        EXPECT_NEAR(v[pin.name], pin.expected, pin.tolerance) << pin.name;
    }
}

// The reference script recomputes every figure from the textbook formulas;
// the routines must agree with it beyond the pinned places.
TEST(MathsRoutines, AgreeWithTheReferenceScript)
{
    QList<QByteArray> lines;
    mathsreference::RunReferenceScript(lines);
    // The ASSERT and SKIP macros inside the helper return only from the helper. Without this check
    // the test would go on with an empty list.
    if (HasFatalFailure() || IsSkipped())
        return;
    QMap<QString, double> reference;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // The named figures are the lines with exactly two fields. Longer lines, such as the
        // 13-field "pair" ones, and the empty piece after the last line end are passed over.
        if (parts.size() == 2)
            reference[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    const QMap<QString, double> v = PinnedByTheRoutines();
    // The walk is over the routines' figures, so each of them needs a counterpart in the script,
    // while the script may print more.
    for (auto it = v.begin(); it != v.end(); ++it) {
        ASSERT_TRUE(reference.contains(it.key())) << it.key().toStdString();
        // The prefixes below pick out the large key-ness figures, about 221 and 401, where
        // neighbouring floats lie roughly 1.5e-5 and 3e-5 apart; 1e-4 leaves room for that. Other
        // figures get a relative 1e-5, which becomes absolute when the expected size is below 1.
        const double expected = reference[it.key()];
        // Key-ness is held as a Single.
        const double tolerance = it.key().startsWith(QLatin1String("ll_1")) || it.key().startsWith(QLatin1String("chi"))
                                     ? 1e-4
                                     : 1e-5 * std::max(1.0, std::fabs(expected));
        EXPECT_NEAR(it.value(), expected, tolerance) << it.key().toStdString();
    }
    // Only the presence of this figure is checked here; its value is not compared.
    EXPECT_TRUE(reference.contains(QStringLiteral("kmeans_2_0")));
}

TEST(CalcX2, RecordAndSign)
{
    struct Case {
        const char *name;
        int32_t study, studyTotal, reference, referenceTotal;
        uint8_t procedure;
        int sign;  // -1, 0, 1
    } cases[] = {
        {"more frequent in the study side", 50, 1000, 10, 1000, kp_log_likelihood, 1},
        {"less frequent in the study side", 10, 1000, 50, 1000, kp_log_likelihood, -1},
        {"chi-square keeps the sign", 10, 1000, 50, 1000, kp_chi_square, -1},
        {"unknown procedure means log-likelihood", 50, 1000, 10, 1000, 7, 1},
        {"equal rates", 3, 1000, 30, 10000, kp_chi_square, 0},
        {"both zero", 0, 1000, 0, 1000, kp_log_likelihood, 0},
        {"zero study total", 5, 0, 5, 1000, kp_log_likelihood, 0},
        {"negative reference total", 5, 1000, 5, -3, kp_chi_square, 0},
        {"negative frequency", -5, 1000, 5, 1000, kp_log_likelihood, 0},
        {"frequency above its total", 2000, 1000, 5, 1000, kp_log_likelihood, 0},
        {"chi-square inside the correction", 1, 1000, 1, 1000, kp_chi_square, 0},
    };
    for (const Case &c : cases) {
        const TKeyword_entry_rec rec =
            CalcX2({c.study, c.reference}, {c.studyTotal, c.referenceTotal}, c.procedure);
        // The frequencies are copied into the record even where no key-ness can be computed: 2000
        // hits in a total of 1000 still come back as 2000, with key-ness 0.
        EXPECT_EQ(rec.kw_freq, c.study) << c.name;
        EXPECT_EQ(rec.kw_rc_freq, c.reference) << c.name;
        // NaN is neither above nor below 0, so the sign expression below would turn it into 0 and
        // pass the undefined cases. This check rules that out.
        EXPECT_TRUE(std::isfinite(rec.kw_keyness)) << c.name;
        EXPECT_EQ((rec.kw_keyness > 0) - (rec.kw_keyness < 0), c.sign) << c.name << " " << rec.kw_keyness;
        EXPECT_EQ(rec.kw_stats, (std::array<uint8_t, 32>{})) << c.name;
        EXPECT_EQ(rec.kw_texts, 0) << c.name;
    }
    // Swapping the sides swaps the sign and keeps the size.
    const float forward = Keyness(100, 10000, 100, 100000, kp_log_likelihood);
    // Both frequencies are 100, so exchanging the totals is enough to swap the sides.
    const float backward = Keyness(100, 100000, 100, 10000, kp_log_likelihood);
    EXPECT_FLOAT_EQ(forward, -backward);
}

TEST(Velmaro, PValues)
{
    // The p value depends on the size of the key-ness and not on its sign, which only tells the
    // side. NaN is answered with 1, the least significant value, and infinity with 0.
    EXPECT_DOUBLE_EQ(Velmaro(0.0f), 1.0);
    EXPECT_DOUBLE_EQ(Velmaro(-3.8415f), Velmaro(3.8415f));
    EXPECT_NEAR(Velmaro(-12.5f), 0.000407, 0.000001);
    EXPECT_DOUBLE_EQ(Velmaro(std::numeric_limits<float>::infinity()), 0.0);
    EXPECT_DOUBLE_EQ(Velmaro(std::numeric_limits<float>::quiet_NaN()), 1.0);
    // Larger key-ness, smaller p.
    EXPECT_GT(Velmaro(3.0f), Velmaro(4.0f));
}

// Whether a key-ness's p value is above a limit is answered as the p value
// itself answers it, for key-nesses of every size, right at each limit's
// crossing and a float step either side, and for limits the p value never
// crosses.
TEST(PValueLimit, AnswersAsThePValueDoes)
{
    // A p value lies between 0 and 1, so the limits 1.0 and 2.0 cannot be exceeded and -1.0 is
    // exceeded by each key-ness. Comparing with a NaN limit is false, so Exceeded has to say false
    // too.
    const double limits[] = {0.05, 0.01, 0.000001, 1e-15, 1e-300, 0.999999, 1.0, 0.0, -1.0, 2.0,
                             std::numeric_limits<double>::quiet_NaN()};
    std::vector<float> keynesses = {0.0f, -0.0f, 1e-30f, 3.8415f, -6.6349f, 23.9281f, 1e6f, 3e38f,
                                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
    // Steps of one per cent give about 1450 sizes from 0.001 to 2000, dense for small and large
    // key-nesses alike.
    for (float k = 0.001f; k < 2000.0f; k *= 1.01f) {
        keynesses.push_back(k);
        keynesses.push_back(-k);
    }
    for (const double most : limits) {
        std::vector<float> probes = keynesses;
        // The crossing itself, found here by a plain walk over floats.
        if (most > 0 && most < 1) {
            // k starts at 0, where p is 1 and so above the limit, and moves only to places where p
            // is still above it. Halving the step until adding it no longer changes k leaves k at
            // the last float before the crossing.
            float k = 0.0f;
            for (float step = 1024.0f; k + step > k; step /= 2)
                while (Velmaro(k + step) > most && std::isfinite(k + step))
                    k += step;
            // Four floats from k downwards, which lie on the side where p is above the limit.
            for (float at = k, n = 0; n < 4; ++n, at = std::nextafter(at, 0.0f))
                probes.push_back(at);
            // Four floats from k upwards cover the far side of the crossing. They are negated, so
            // the same probes also check that the sign is ignored.
            for (float at = k, n = 0; n < 4; ++n, at = std::nextafter(at, 1e9f))
                probes.push_back(-at);
        }
        const TPValueLimit limit(most);
        for (const float k : probes)
            EXPECT_EQ(limit.Exceeded(k), std::fabs(Velmaro(k)) > most) << "limit " << most << " key-ness " << k;
    }
}

TEST(SwapAround, ExchangesThePair)
{
    std::array<int32_t, 2> pair = {7, -3};
    SwapAround(pair);
    EXPECT_EQ(pair, (std::array<int32_t, 2>{-3, 7}));
}

// These inputs would otherwise lead to the logarithm of 0 or of a negative number, a division by
// 0, or a result with no meaning as a score.
TEST(Association, UndefinedScoresAreZero)
{
    struct Case {
        const char *name;
        int32_t f1, f2, joint, N;
        bool diceToo;  // Dice does not look at the running words
    } cases[] = {
        {"no joint", 100, 50, 0, 10000, true},
        {"negative joint", 100, 50, -1, 10000, true},
        {"zero f1", 0, 50, 5, 10000, true},
        {"negative f2", 100, -50, 10, 10000, true},
        {"zero total", 100, 50, 10, 0, false},
        {"negative total", 100, 50, 10, -10000, false},
        {"f1 above the total", 20000, 50, 10, 10000, false},
    };
    for (const Case &c : cases) {
        const double scores[] = {
            SpecificMutualInformation(c.f1, c.f2, c.joint, c.N),
            MI3(c.f1, c.f2, c.joint, c.N),
            Z_Score(c.f1, c.f2, c.joint, c.N, 10),
            Log_Likelihood_SameCorpus_Classic(c.f1, c.f2, c.joint, c.N, 10),
            T_Score(c.f1, c.f2, c.joint, c.N),
        };
        for (double score : scores)
            EXPECT_EQ(score, 0.0) << c.name;
        if (c.diceToo)
            EXPECT_EQ(Pair_Dice_Coefficient(c.f1, c.f2, c.joint, 10), 0.0f) << c.name;
    }
    // A window of 0 leaves no positions in which the words could meet, so the measures that use a
    // window have nothing to score.
    EXPECT_EQ(Z_Score(100, 50, 10, 10000, 0), 0.0);
    EXPECT_EQ(Log_Likelihood_SameCorpus_Classic(100, 50, 10, 10000, 0), 0.0);
    EXPECT_EQ(Pair_Dice_Coefficient(100, 50, 10, 0), 0.0f);
    EXPECT_EQ(Z_Score(10000, 50, 10, 10000, 10), 0.0) << "f1 = N leaves no room for f2";
    // Counts no window can produce: more window positions than running
    // words, more joint occurrences than window positions, or two words
    // that must overlap more than the joint count says.
    EXPECT_EQ(Log_Likelihood_SameCorpus_Classic(2000, 5, 10, 10000, 10), 0.0);
    // Ten occurrences with a window of 10 give 100 positions, too few for 200 joint hits.
    EXPECT_EQ(Log_Likelihood_SameCorpus_Classic(10, 500, 200, 10000, 10), 0.0);
    // Here 900 positions and 900 occurrences among 1000 words must overlap at least 800 times. A
    // joint count of 10 would make the last cell 1000 - 900 - 890 = -790.
    EXPECT_EQ(Log_Likelihood_SameCorpus_Classic(900, 900, 10, 1000, 1), 0.0);
    EXPECT_EQ(Dice_Coefficient(0, 0, 0), 0.0f);
    // The first argument is the joint count. Three joint hits for a word of frequency 2 cannot be,
    // so the answer is 0 and not 2 * 3 / (2 + 10) = 0.5.
    EXPECT_EQ(Dice_Coefficient(3, 2, 10), 0.0f);
    EXPECT_EQ(Dice_Coefficient(-1, 2, 10), 0.0f);
    EXPECT_FLOAT_EQ(Dice_Coefficient(4, 4, 4), 1.0f);
}

// Tables worked by hand: a collocate standing in the windows of two nodes
// is counted for each, so its joint count may pass its frequency (and a
// node's own row holds its own hits); the column of word 2 is then the
// joint count and every cell stays a count.
TEST(Association, LogLikelihoodOfJointCountsAboveTheCollocate)
{
    // The cells are k11 = joint, k12 = f1 * window - joint, k21 = f2 - joint but not below 0, and
    // k22 = the rest of N. For 100, 5, 10, 10000 and window 10 that is 10, 1000 - 10 = 990, 0
    // instead of -5, and 10000 - 1000 = 9000.
    struct Case {
        const char *name;
        int32_t f1, f2, joint, N, window;
        double k11, k12, k21, k22;  // the table the score is taken over
    } cases[] = {
        {"joint below f2", 100, 50, 10, 10000, 10, 10, 990, 40, 8960},
        {"joint above f2", 100, 5, 10, 10000, 10, 10, 990, 0, 9000},
        {"joint twice f2", 299, 150, 300, 100000, 10, 300, 2690, 0, 97010},
        {"a node's own row", 40, 40, 52, 10000, 10, 52, 348, 0, 9600},
    };
    for (const Case &c : cases) {
        const double r1 = c.k11 + c.k12, r2 = c.k21 + c.k22;
        const double c1 = c.k11 + c.k21, c2 = c.k12 + c.k22;
        const double n = r1 + r2;
        // These two checks are on the hand-made table, not on the routine: the cells must add up
        // to N and the first row to the window positions.
        ASSERT_EQ(n, c.N) << c.name;
        ASSERT_EQ(r1, double(c.f1) * c.window) << c.name;
        // An empty cell adds 0, the limit of o * log(o) as o goes to 0; computing it directly
        // would give NaN.
        auto term = [n](double o, double row, double col) { return o > 0 ? o * std::log(o / (row * col / n)) : 0.0; };
        const double expected = 2.0 * (term(c.k11, r1, c1) + term(c.k12, r1, c2) + term(c.k21, r2, c1) +
                                       term(c.k22, r2, c2));
        const double got = Log_Likelihood_SameCorpus_Classic(c.f1, c.f2, c.joint, c.N, c.window);
        EXPECT_GT(got, 0.0) << c.name;
        EXPECT_NEAR(got, expected, 1e-9 * expected) << c.name;
    }
}

// Every 2 x 2 table of the reference script, the joint count within the
// window above a word's frequency among them, scored by the routines.
TEST(Association, AgreeWithTheReferenceTables)
{
    QList<QByteArray> lines;
    mathsreference::RunReferenceScript(lines);
    if (HasFatalFailure() || IsSkipped())
        return;
    // Each line holds 13 fields: the word "pair", a name without spaces, f1, f2, joint, N, window
    // and then six expected scores in the order of the array got below.
    const QList<QList<QByteArray>> tables = mathsreference::LinesOfKind(lines, "pair");
    for (const QList<QByteArray> &parts : tables) {
        ASSERT_EQ(parts.size(), 13);
        const std::string name = parts[1].toStdString();
        const int32_t f1 = parts[2].toInt(), f2 = parts[3].toInt(), joint = parts[4].toInt(), N = parts[5].toInt(),
                      window = parts[6].toInt();
        const double expected[] = {parts[7].toDouble(),  parts[8].toDouble(),  parts[9].toDouble(),
                                   parts[10].toDouble(), parts[11].toDouble(), parts[12].toDouble()};
        const double got[] = {
            SpecificMutualInformation(f1, f2, joint, N), MI3(f1, f2, joint, N),
            T_Score(f1, f2, joint, N),                   Z_Score(f1, f2, joint, N, window),
            Log_Likelihood_SameCorpus_Classic(f1, f2, joint, N, window),
            Pair_Dice_Coefficient(f1, f2, joint, window),
        };
        static const char *const measures[] = {"MI", "MI3", "t", "z", "log-likelihood", "Dice"};
        // The index ties got, expected and measures together, and 5 stands for Dice in the
        // tolerance below, so a new measure has to be added in the same place in each.
        for (size_t m = 0; m < std::size(got); ++m) {
            // Dice is held as a Single.
            const double relative = m == 5 ? 1e-6 : 1e-9;
            EXPECT_NEAR(got[m], expected[m], relative * std::max(1.0, std::fabs(expected[m])))
                << name << " " << measures[m];
        }
    }
    // The loop passes without checking anything when the script prints no tables, so a minimum
    // number is required.
    EXPECT_GE(tables.size(), 10);
}

TEST(RelationshipComputation, MeasuresInScoreOrder)
{
    // A procedure number is the index into expected: 0 Dice, 1 MI, 2 MI3, 3 z, 4 log-likelihood, 5
    // t. Reordering the mip_ constants means reordering this array.
    const int32_t joint = 10, node = 100, collocate = 50, total = 10000;
    // Five positions on each side add up to the window of 10 passed to the direct calls below.
    const std::array<int16_t, 2> horizons = {5, 5};
    const double expected[] = {
        Pair_Dice_Coefficient(node, collocate, joint, 10),
        SpecificMutualInformation(node, collocate, joint, total),
        MI3(node, collocate, joint, total),
        Z_Score(node, collocate, joint, total, 10),
        Log_Likelihood_SameCorpus_Classic(node, collocate, joint, total, 10),
        T_Score(node, collocate, joint, total),
    };
    for (uint8_t m = 0; m < MutualInfoProcCount; ++m)
        EXPECT_DOUBLE_EQ(RelationshipComputation(m, joint, node, collocate, total, horizons), expected[m]) << int(m);
    // 6 is one past the last measure and scores 0 instead of falling back to another measure.
    EXPECT_EQ(RelationshipComputation(6, joint, node, collocate, total, horizons), 0.0);
    // A left horizon given as a negative count covers the same positions;
    // one-sided horizons halve the window.
    EXPECT_DOUBLE_EQ(RelationshipComputation(mip_z_score, joint, node, collocate, total, {-5, 5}), expected[3]);
    for (uint8_t m : {mip_z_score, mip_log_likelihood, mip_dice})
        EXPECT_DOUBLE_EQ(RelationshipComputation(m, joint, node, collocate, total, {0, 5}),
                         RelationshipComputation(m, joint, node, collocate, total, {5, 0}))
            << int(m);
    // Equality between the two sides above would also hold if both were wrong by the same factor,
    // so the halved window is compared with a direct call using 5.
    EXPECT_DOUBLE_EQ(RelationshipComputation(mip_z_score, joint, node, collocate, total, {0, 5}),
                     Z_Score(node, collocate, joint, total, 5));
    EXPECT_DOUBLE_EQ(RelationshipComputation(mip_log_likelihood, joint, node, collocate, total, {0, 5}),
                     Log_Likelihood_SameCorpus_Classic(node, collocate, joint, total, 5));
    // Two empty horizons make a window of 0, which scores 0.
    EXPECT_EQ(RelationshipComputation(mip_z_score, joint, node, collocate, total, {0, 0}), 0.0);
    // A node's own row holds its centre hits besides its neighbours: more
    // than its frequency, and still scored.
    EXPECT_GT(RelationshipComputation(mip_specific_MI, 130, 100, 100, total, horizons), 0.0);
}

// Pairs are numbered row by row above the diagonal: for n = 3, (0,1), (0,2) and (1,2) get 0, 1 and
// 2. The order of x and y does not matter, and an index out of range or paired with itself gives
// -1. The last pair of five, (3,4), gets 5 * 4 / 2 - 1 = 9.
TEST(PairPositions, EveryPairHasItsOwnSlot)
{
    struct Case {
        int32_t x, y, n, expected;
    } cases[] = {
        {0, 1, 3, 0}, {0, 2, 3, 1}, {1, 2, 3, 2}, {2, 1, 3, 2}, {1, 1, 3, -1},
        {0, 3, 3, -1}, {-1, 2, 3, -1}, {0, 1, 1, -1}, {3, 4, 5, 9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SingleArrayPosForXYValue(c.x, c.y, c.n), c.expected) << c.x << "," << c.y << " of " << c.n;
    for (int32_t n = 1; n <= 12; ++n) {
        // The length function takes the highest index, not the number of items: 2 for three items
        // gives 3 slots, and 0 for a single item gives none.
        const int32_t length = SingleArrayLengthForXInterRelationships(n - 1);
        EXPECT_EQ(length, n * (n - 1) / 2);
        std::vector<int> seen(size_t(length), 0);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 1; j < n; ++j) {
                const int32_t p = SingleArrayPosForXYValue(i, j, n);
                // The position is used as an index just below, so a bad one must stop the test
                // here.
                ASSERT_GE(p, 0);
                ASSERT_LT(p, length);
                ++seen[size_t(p)];
            }
        // Positions in range could still collide. Exactly length slots hit once means no slot is
        // shared and none is left out.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), length) << n;
    }
    EXPECT_EQ(SingleArrayLengthForXInterRelationships(0), 0);
    EXPECT_EQ(SingleArrayLengthForXInterRelationships(-4), 0);
}

// The deviation is that of a sample: for {1, 2, 3} the squares add up to 2, and 2 / (3 - 1) = 1. A
// single value would divide by 0 and is given 0. Leaving out NaN also lowers the count, so {12,
// NaN, 8} equals {12, 8}.
TEST(MeanAndStdDev, SmallSets)
{
    struct Case {
        const char *name;
        std::vector<double> values;
        double mean, sd;
    } cases[] = {
        {"none", {}, 0, 0},
        {"one", {7}, 7, 0},
        {"two", {12, 8}, 10, std::sqrt(8.0)},
        {"three", {1, 2, 3}, 2, 1},
        {"NaN left out", {12, std::numeric_limits<double>::quiet_NaN(), 8}, 10, std::sqrt(8.0)},
    };
    for (const Case &c : cases) {
        double mean = -1, sd = -1;
        MeanAndStdDev(c.values, mean, sd);
        EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
        EXPECT_DOUBLE_EQ(sd, c.sd) << c.name;
    }
}
