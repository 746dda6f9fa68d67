// The moment estimates of scores residualised on a covariate are unbiased: over 300 datasets
// (3 populations of 30 families of 6; datasets r = 0..299 drawn with seed 9000 + r), with a
// covariate that varies among families (SD 3) as well as within them (SD 1), the mean among-
// family and among-population components lie within 3 standard errors of the truth (0.16 and
// 0.81), while leaving the slope's error in the among-family mean square (w = 1) would move the
// mean among-family component by more than 3 standard errors.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

TEST(CovariateMoments, ResidualisedEstimatesAreUnbiased) {
    constexpr int kDatasets = 300;
    std::vector<double> family(kDatasets), uncorrected(kDatasets), among(kDatasets);
    forEachReplicate(kDatasets, [&](std::size_t r) {
        testing::Values v =
            testing::structuredValues(testing::balancedSizes(3, 30, 6), {0.9}, {0.4}, {1}, 9000 + static_cast<std::uint64_t>(r));
        testing::Deviates z(19000 + r);
        mv::CovariateColumns c{{"x"}, {}};
        for (auto& pop : v)
            for (auto& fam : pop) {
                const double shift = 3 * z.normal();
                for (auto& ind : fam) {
                    const double x = shift + z.normal();
                    ind[0] += 0.5 * x;
                    c.values.push_back(x);
                }
            }
        mv::ScoreProblem problem;
        const mv::NestedScores s = mv::nestedScores(testing::datasetOf(v), {1}, problem, &c);
        ASSERT_FALSE(problem.any());
        const mv::PooledMoments m = mv::moments(mv::residualised(s)).pooled;
        family[r] = m.family(0, 0);
        among[r] = m.among(0, 0);
        uncorrected[r] = (m.msFamily(0, 0) - m.msWithin(0, 0)) / m.k;
    });
    const auto meanAndError = [](const std::vector<double>& x) {
        double mean = 0, ss = 0;
        for (double v : x) mean += v / x.size();
        for (double v : x) ss += (v - mean) * (v - mean);
        return std::pair{mean, std::sqrt(ss / (x.size() - 1) / x.size())};
    };
    const auto [f, fse] = meanAndError(family);
    const auto [a, ase] = meanAndError(among);
    const auto [u, use] = meanAndError(uncorrected);
    EXPECT_NEAR(f, 0.16, 3 * fse);
    EXPECT_NEAR(a, 0.81, 3 * ase);
    EXPECT_GT(std::fabs(u - 0.16), 3 * use) << u;
}

}  // namespace
}  // namespace kervano
