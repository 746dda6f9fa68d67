// The 95% intervals of gmatrix hold their level: over 400 datasets simulated with a known G, E
// and D (3 populations drawn at random, 30 half-sib families of 6 a population, two shape modes;
// dataset r has seed 7000 + r and its parametric bootstrap of 999 resamples seed r), the
// intervals of h2 and QST of each mode and of the leading eigenvalue of G each cover the truth
// in 93% to 97% of the datasets (95% within 1.8 binomial standard errors, 0.011), and the
// multivariate QST in at least 93%. The datasets run on every core, each analysed on one thread.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/multivariate/simulated_modes.h"

namespace kervano {
namespace {

// Progress is not shown from the threads the datasets run on.
struct QuietUi : RecordingUi {
    void progress(const std::string&, long, long) override {}
};

struct Quantity {
    const char* name;
    double truth;
    double most = 0.97;  // the highest coverage accepted
    int covered = 0, below = 0, above = 0, undefined = 0;
};

TEST(IntervalCoverage, NominalNinetyFivePercentIntervalsCoverNinetyThreeToNinetySeven) {
    // G, E and D of two modes (row-major); half sibs.
    const std::vector<double> G{4e-4, 1e-4, 1e-4, 3e-4}, E{6e-4, 0, 0, 5e-4}, D{3e-4, 0.5e-4, 0.5e-4, 1e-4};
    const auto h2 = [&](int a) { return G[static_cast<std::size_t>(3 * a)] / (G[static_cast<std::size_t>(3 * a)] + E[static_cast<std::size_t>(3 * a)]); };
    const auto qst = [&](int a) {
        const double d = D[static_cast<std::size_t>(3 * a)], g = G[static_cast<std::size_t>(3 * a)];
        return d / (d + 2 * g);
    };
    // The leading eigenvalue of the 2 x 2 G.
    const double mid = (G[0] + G[3]) / 2, half = std::sqrt((G[0] - G[3]) * (G[0] - G[3]) / 4 + G[1] * G[1]);
    // The multivariate QST in both dimensions: r = tr(G^-1 D) / 2, r / (r + 2).
    const double det = G[0] * G[3] - G[1] * G[2];
    const double ratio = (G[3] * D[0] - G[1] * D[2] - G[2] * D[1] + G[0] * D[3]) / det / 2;
    std::vector<Quantity> qs{{"h2 of mode 1", h2(0)}, {"h2 of mode 2", h2(1)}, {"QST of mode 1", qst(0)},
                             {"QST of mode 2", qst(1)}, {"leading eigenvalue of G", mid + half},
                             // Its pivots along the genetic axes leave out the spread of
                             // the axes themselves: conservative, at least 93% asked.
                             {"multivariate QST", ratio / (ratio + 2), 1.0}};
    constexpr int kDatasets = 400;
    QuietUi ui;
    ScopedServices guard(&ui, nullptr);
    std::mutex mutex;
    forEachReplicate(kDatasets, [&](std::size_t r) {
        const sim::SimulationSettings s = testing::shapeDesign(G, E, D, 3, 30, 6, 7000 + r, true);
        GMatrixOptions o;
        o.bootstrap = 999;
        o.seed = r;
        o.threads = 1;
        o.progress = false;
        o.qstDimensions = 2;
        mv::ScoreProblem problem;
        const GMatrixResults g = analyseGMatrix(testing::modesOf(sim::simulate(s)), o, WarpSource{}, problem);
        ASSERT_FALSE(problem.any()) << problem.text;
        const mv::BootstrapResults& b = g.bootstrap;
        const mv::Interval* intervals[] = {&b.h2[0], &b.h2[1], &b.scoreQst[0], &b.scoreQst[1], &b.gValues[0], &b.qst};
        std::lock_guard lock(mutex);
        for (std::size_t k = 0; k < qs.size(); ++k) {
            const mv::Interval& in = *intervals[k];
            if (!in.defined) ++qs[k].undefined;
            else if (qs[k].truth < in.lower) ++qs[k].below;
            else if (qs[k].truth > in.upper) ++qs[k].above;
            else ++qs[k].covered;
        }
    });
    for (const Quantity& q : qs) {
        const double rate = static_cast<double>(q.covered) / kDatasets;
        SCOPED_TRACE(std::string(q.name) + ": covered " + std::to_string(q.covered) + ", truth below " + std::to_string(q.below) +
                     ", above " + std::to_string(q.above) + ", no interval " + std::to_string(q.undefined));
        EXPECT_EQ(q.undefined, 0);
        EXPECT_GE(rate, 0.93);
        EXPECT_LE(rate, q.most);
        std::cout << "[ coverage ] " << q.name << ": " << rate << " (truth below " << q.below << ", above " << q.above << ")\n";
    }
}

}  // namespace
}  // namespace kervano
