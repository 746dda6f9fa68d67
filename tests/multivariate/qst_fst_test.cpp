// FST by Weir & Cockerham and QST against it: FST of fixed differences (1), of markers simulated
// with a known FST (that FST on average), and the tests finding divergence that drift cannot make.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/multivariate/marker_simulation.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

mv::LocusSample locus(std::vector<int> typed, std::vector<std::vector<int>> copies, std::vector<std::vector<int>> het) {
    return {std::move(typed), std::move(copies), std::move(het)};
}

TEST(WeirCockerham, FixedDifferencesGiveOne) {
    // Two populations of 10, one all A/A, the other all B/B: every s^2 is 1/2, p (1 - p) = 1/4 and
    // no heterozygote, so a = 1/2 per allele, b = c = 0.
    mv::MarkerData m;
    m.samples.push_back(locus({10, 10}, {{20, 0}, {0, 20}}, {{0, 0}, {0, 0}}));
    const mv::VarianceComponents v = mv::weirCockerham(m.samples[0]);
    EXPECT_NEAR(v.a, 1.0, 1e-12);
    EXPECT_NEAR(v.b, 0.0, 1e-12);
    EXPECT_NEAR(v.c, 0.0, 1e-12);
    double fst = 0;
    ASSERT_TRUE(mv::weirCockerhamFst(m, fst));
    EXPECT_NEAR(fst, 1.0, 1e-12);
}

TEST(WeirCockerham, AlikePopulationsInHardyWeinbergGiveTheSamplingCorrection) {
    // Two populations of 20 with the same genotype counts (5 AA, 10 AB, 5 BB): s^2 = 0, p = 1/2,
    // h = 1/2, so a = -(1/4 - 1/8) / 19 (n = n_c), b = 20/19 (1/4 - 39/160), c = 1/4 per allele;
    // a + b = 0 and FST = a / c = -1/38.
    mv::MarkerData m;
    m.samples.push_back(locus({20, 20}, {{20, 20}, {20, 20}}, {{10, 10}, {10, 10}}));
    const mv::VarianceComponents v = mv::weirCockerham(m.samples[0]);
    EXPECT_NEAR(v.a, 2 * -(0.25 - 0.125) / 19, 1e-12);
    EXPECT_NEAR(v.b, 2 * 20.0 / 19 * (0.25 - 39.0 / 160), 1e-12);
    EXPECT_NEAR(v.c, 0.5, 1e-12);
    double fst = 0;
    ASSERT_TRUE(mv::weirCockerhamFst(m, fst));
    EXPECT_NEAR(fst, -1.0 / 38, 1e-12);
}

TEST(WeirCockerham, EstimatesTheFstMarkersWereSimulatedWith) {
    // 800 loci of 8 populations of 40: the estimate within 0.01 of F (its standard error from
    // the scatter over loci is about 0.003).
    for (const double F : {0.05, 0.2}) {
        SCOPED_TRACE(F);
        const mv::MarkerData m = testing::neutralMarkers(8, 40, 800, F, 17);
        double fst = 0;
        ASSERT_TRUE(mv::weirCockerhamFst(m, fst));
        EXPECT_NEAR(fst, F, 0.01);
        // A resample of the loci with repeats counts each as often as it is named.
        std::vector<std::size_t> twice{0, 0, 1};
        double a = 0, b = 0;
        mv::weirCockerhamFst(m, a, twice);
        const mv::VarianceComponents x = mv::weirCockerham(m.samples[0]), y = mv::weirCockerham(m.samples[1]);
        b = (2 * x.a + y.a) / (2 * (x.a + x.b + x.c) + (y.a + y.b + y.c));
        EXPECT_NEAR(a, b, 1e-14);
    }
}

TEST(QstFst, FindsDivergenceDriftCannotMake) {
    // Eight populations of 20 half-sib families of 5; FST 0.05. A value whose populations differ
    // far beyond drift (QST about 0.6), and one without population differences (QST about 0).
    const T_MetaPhenoPop d = testing::datasetOf(
        testing::structuredValues(testing::balancedSizes(8, 20, 5), {1.2, 0.0}, {0.5, 0.5}, {1, 1}, 23, 0.0));
    const mv::Moments m = mv::moments(testing::scoresOf(d, {1, 2}));
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    const mv::FstInput fst = mv::fstGiven(0.05);
    const mv::QstFstTest high = mv::qstFstTest(m, 0, 4.0, fst, 999, 3);
    ASSERT_TRUE(high.defined) << high.why;
    EXPECT_GT(high.qst, 0.3);
    EXPECT_NEAR(high.difference, high.qst - 0.05, 1e-15);
    EXPECT_LE(high.pAbove, 0.002);
    EXPECT_LE(high.p, 0.004);
    EXPECT_LT(high.upper, high.difference);
    const mv::QstFstTest none = mv::qstFstTest(m, 1, 4.0, fst, 999, 3);
    ASSERT_TRUE(none.defined);
    EXPECT_GT(none.pAbove, 0.5);
    // The same for any number of threads; FST from markers resampled over loci.
    EXPECT_EQ(mv::qstFstTest(m, 0, 4.0, fst, 999, 3, 1).lower, high.lower);
    const mv::MarkerData markers = testing::neutralMarkers(8, 30, 60, 0.05, 5);
    const mv::QstFstTest withMarkers = mv::qstFstTest(m, 0, 4.0, mv::fstFromMarkers(markers), 499, 3);
    ASSERT_TRUE(withMarkers.defined);
    EXPECT_LE(withMarkers.pAbove, 0.004);
    // The multivariate test sees the first value's divergence.
    const mv::NeutralityTest all = mv::neutralityTest(m, 4.0, 2, fst, 499, 4);
    ASSERT_TRUE(all.defined) << all.why;
    EXPECT_EQ(all.dims, 2);
    EXPECT_LE(all.p, 0.01);
    // Without an additive variance there is nothing to compare.
    const T_MetaPhenoPop flat = testing::datasetOf(
        testing::structuredValues(testing::balancedSizes(3, 20, 5), {1.0}, {0.0}, {1}, 29, 0.0));
    const mv::Moments mf = mv::moments(testing::scoresOf(flat, {1}));
    if (!(mf.pooled.family(0, 0) > 0.0)) {
        EXPECT_FALSE(mv::qstFstTest(mf, 0, 4.0, fst, 99, 3).defined);
    }
}

}  // namespace
}  // namespace kervano
