// The QST-FST tests reject neutral traits at their nominal rate: over 400 datasets of neutral
// shape traits (8 populations drawn at random with D = 2 FST / (1 - FST) G, FST 0.1, 20
// half-sib families of 5 a population; dataset r seeded 11000 + r, its simulations r), the
// univariate test of each value (FST given, and FST from 100 simulated neutral loci of 30
// individuals a population, seeded 21000 + r) rejects at 5% in 2% to 8% of the datasets (5%
// within 2.7 binomial standard errors, 0.011). The multivariate test, whose neutral simulation
// rests on the estimated G, is conservative (2.7% over 3000 such datasets): in 1% to 8%.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/multivariate/marker_simulation.h"
#include "tests/multivariate/simulated_modes.h"

namespace kervano {
namespace {

TEST(QstFstNull, NeutralTraitsAreRejectedAtTheNominalRate) {
    constexpr int kDatasets = 400;
    constexpr double kFst = 0.1;
    const std::vector<double> G{4e-4, 1e-4, 1e-4, 3e-4}, E{6e-4, 0, 0, 5e-4};
    std::vector<double> D;
    for (double g : G) D.push_back(2 * kFst / (1 - kFst) * g);
    struct Counts {
        int given[2] = {0, 0}, markers[2] = {0, 0}, multivariate = 0, undefined = 0;
    } counts;
    std::mutex mutex;
    forEachReplicate(kDatasets, [&](std::size_t r) {
        const sim::SimulationSettings s = testing::shapeDesign(G, E, D, 8, 20, 5, 11000 + r, true);
        const mv::Moments m = mv::moments(testing::scoresOf(testing::modesOf(sim::simulate(s)), {1, 2}));
        const mv::MarkerData markers = testing::neutralMarkers(8, 30, 100, kFst, 21000 + r);
        const mv::FstInput given = mv::fstGiven(kFst), estimated = mv::fstFromMarkers(markers);
        bool rejected[2][2] = {{false, false}, {false, false}}, defined = true;
        for (int c = 0; c < 2; ++c) {
            const mv::QstFstTest a = mv::qstFstTest(m, c, 4.0, given, 999, r, 1, false);
            const mv::QstFstTest b = mv::qstFstTest(m, c, 4.0, estimated, 999, r, 1, false);
            defined = defined && a.defined && b.defined;
            rejected[0][c] = a.p < 0.05;
            rejected[1][c] = b.p < 0.05;
        }
        const mv::NeutralityTest all = mv::neutralityTest(m, 4.0, 2, given, 999, r, 1, false);
        std::lock_guard lock(mutex);
        if (!defined || !all.defined) {
            ++counts.undefined;
            return;
        }
        for (int c = 0; c < 2; ++c) {
            counts.given[c] += rejected[0][c];
            counts.markers[c] += rejected[1][c];
        }
        counts.multivariate += all.p < 0.05;
    });
    EXPECT_LE(counts.undefined, 4) << "a dataset with no additive variance in a value cannot be tested";
    const auto rate = [&](int n) { return static_cast<double>(n) / (kDatasets - counts.undefined); };
    const struct {
        const char* name;
        int count;
        double least;
    } rates[] = {{"value 1, FST given", counts.given[0], 0.02},        {"value 2, FST given", counts.given[1], 0.02},
                 {"value 1, FST of markers", counts.markers[0], 0.02}, {"value 2, FST of markers", counts.markers[1], 0.02},
                 {"both values together", counts.multivariate, 0.01}};
    for (const auto& x : rates) {
        SCOPED_TRACE(x.name);
        std::cout << "[ rejection ] " << x.name << ": " << rate(x.count) << "\n";
        EXPECT_GE(rate(x.count), x.least);
        EXPECT_LE(rate(x.count), 0.08);
    }
}

}  // namespace
}  // namespace kervano
