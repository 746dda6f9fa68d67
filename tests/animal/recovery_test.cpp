// Estimates from simulated breeding populations recover the G and R they were simulated with,
// within their standard errors: 24 populations of 3000 animals over five generations (seeds 1 to
// 24 of the scores on pedigree seed 99), two scores. Over the 24 x 8 estimates (V_A and V_E of
// each score alone, G and R together) at least 85% lie within two standard errors of the truth
// (95% expected), and the mean standardised error of each parameter lies within 0.6 of 0 (its
// standard error is 0.2 for unbiased estimates).
#include <gtest/gtest.h>

#include "platform/recording_ui.h"
#include "simulated_pedigree.h"

namespace kervano {
namespace {

TEST(AnimalRecovery, EstimatesLieWithinTheirStandardErrorsOfTheTruth) {
    RecordingUi ui;
    FixedSystem system{"/tmp/", "/tmp"};
    ScopedServices services(&ui, &system);
    Eigen::MatrixXd G(2, 2), R(2, 2);
    G << 0.5, 0.2, 0.2, 0.3;
    R << 0.5, 0.1, 0.1, 0.7;
    const testing::SimulatedPedigree s = testing::breedingPedigree(3000, 5, 5, 4, 99);
    std::string why;
    const Pedigree pedigree = *pedigreeFromText(testing::csvOf(s), "sim.csv", why);
    constexpr int kReplicates = 24;
    std::vector<std::vector<double>> z(8);
    int within = 0, total = 0;
    for (int seed = 1; seed <= kReplicates; ++seed) {
        SCOPED_TRACE(seed);
        const std::optional<AnimalResults> r = fitAnimalModel(testing::simulatedScores(s, G, R, static_cast<std::uint64_t>(seed)), pedigree, AnimalOptions{}, why);
        ASSERT_TRUE(r) << why;
        ASSERT_GT(r->pedigree.inbred, 0);
        const AnimalJointFit& j = r->joint;
        ASSERT_TRUE(j.converged);
        ASSERT_TRUE(j.seDefined);
        std::vector<std::pair<double, double>> estimates;  // (estimate - truth, se)
        for (int t = 0; t < 2; ++t) {
            const AnimalScoreFit& a = r->alone[static_cast<std::size_t>(t)];
            ASSERT_TRUE(a.converged && a.seDefined && !a.atBound);
            estimates.push_back({a.va - G(t, t), a.seVa});
            estimates.push_back({a.ve - R(t, t), a.seVe});
        }
        estimates.push_back({j.G(0, 1) - G(0, 1), j.seG(0, 1)});
        estimates.push_back({j.G(1, 1) - G(1, 1), j.seG(1, 1)});
        estimates.push_back({j.R(0, 1) - R(0, 1), j.seR(0, 1)});
        estimates.push_back({j.R(0, 0) - R(0, 0), j.seR(0, 0)});
        for (std::size_t k = 0; k < estimates.size(); ++k) {
            const double score = estimates[k].first / estimates[k].second;
            z[k].push_back(score);
            within += std::abs(score) < 2.0;
            ++total;
        }
    }
    EXPECT_GE(within, 0.85 * total);
    for (std::size_t k = 0; k < z.size(); ++k) {
        double mean = 0.0;
        for (double v : z[k]) mean += v / kReplicates;
        EXPECT_LT(std::abs(mean), 0.6) << "parameter " << k;
    }
}

}  // namespace
}  // namespace kervano
