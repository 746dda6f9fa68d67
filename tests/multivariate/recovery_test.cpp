// The estimates recover what the simulator put in (simulate --g-matrix): the shape modes of
// every specimen analysed directly, for a known G, E and D.
//
// One large design: every element of G within 4 standard errors, and h2 of every mode likewise,
// with the large-sample standard errors of the balanced nested design (a populations of F
// families of n, dff = a(F - 1), dfw = aF(n - 1), E(MSf) = L = within + n family):
//   Var(family_ab) = ((L_aa L_bb + L_ab^2) / dff + (W_aa W_bb + W_ab^2) / dfw) / n^2 (Wishart),
//   SE(t) = sqrt(2 (1 - t)^2 (1 + (n - 1) t)^2 / (n (n - 1) dff)) for t = family / (family + within);
// the multivariate QST and the leading eigenvalues of G and P^-1 G within 4 of their bootstrap
// standard errors (the width of the 95% interval over 3.92); and the REML standard errors and
// bootstrap intervals close to the large-sample ones.
//
// Repeated designs: 200 simulations of 4 populations x 80 families x 6 half sibs, each with a
// 200-resample bootstrap. The 95% intervals of h2 and QST of each mode, of the multivariate QST
// and of the leading eigenvalue of G must cover the truth in 87% to 99% of them (95% less 5 and
// plus 2.5 binomial standard errors, 0.015: percentile intervals of ratio estimates fall a little
// short); the bias of each estimate must be below a third of its standard deviation (QST, a
// ratio with G's inverse, and eigenvalues, sorted noise, are biased upwards a little), and the
// mean bootstrap standard error within 20% of the spread of the estimates.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/multivariate/simulated_modes.h"

namespace kervano {
namespace {

struct Truth {
    std::vector<double> G, E, D;  // q x q
    int q = 0;
    double g(int a, int b) const { return G[static_cast<std::size_t>(a * q + b)]; }
    double e(int a, int b) const { return E[static_cast<std::size_t>(a * q + b)]; }
    double d(int a, int b) const { return D[static_cast<std::size_t>(a * q + b)]; }
    Matrix matrix(const std::vector<double>& m) const {
        Matrix x(q, q);
        for (int a = 0; a < q; ++a)
            for (int b = 0; b < q; ++b) x(a, b) = m[static_cast<std::size_t>(a * q + b)];
        return x;
    }
    // h2 and QST of mode a; QST in all q dimensions: r = tr(G^-1 D) / q, r / (r + 2).
    double h2(int a) const { return g(a, a) / (g(a, a) + e(a, a)); }
    double qst(int a) const { return d(a, a) / (d(a, a) + 2 * g(a, a)); }
    double multivariateQst() const {
        Matrix inverse;
        double logDet = 0.0;
        mv::invertPositive(matrix(G), inverse, logDet);
        const double r = mv::trace(mv::product(inverse, matrix(D))) / q;
        return r / (r + 2);
    }
    double leadingG() const { return mv::symmetricEigen(matrix(G)).values.front(); }
    double leadingHeritable() const {
        Matrix P = matrix(G);
        mv::addScaled(P, matrix(E), 1.0);
        mv::Eigen e;
        mv::relativeEigen(matrix(G), P, e);
        return e.values.front();
    }
};

sim::SimulationSettings settingsOf(const Truth& t, int populations, int families, int individuals, std::uint64_t seed) {
    return testing::shapeDesign(t.G, t.E, t.D, populations, families, individuals, seed, false);
}

std::vector<int> allColumns(int q) {
    std::vector<int> c;
    for (int i = 1; i <= q; ++i) c.push_back(i);
    return c;
}

double bootstrapSe(const mv::Interval& in) { return (in.upper - in.lower) / 3.92; }

const Truth kThreeModes{{4e-4, 1e-4, 0, 1e-4, 2e-4, 0.5e-4, 0, 0.5e-4, 1e-4},
                        {6e-4, 0, 0, 0, 4e-4, 0, 0, 0, 3e-4},
                        {3e-4, 0.5e-4, 0, 0.5e-4, 1e-4, 0, 0, 0, 0.5e-4},
                        3};

TEST(Recovery, GHeritabilitiesAndQstOfALargeDesign) {
    const Truth& t = kThreeModes;
    const int a = 4, F = 100, n = 8, q = t.q;
    const sim::Simulation s = sim::simulate(settingsOf(t, a, F, n, 5));
    const mv::NestedScores scores = testing::scoresOf(testing::modesOf(s), allColumns(q));
    const mv::Moments m = mv::moments(scores);
    const mv::GeneticSummary g = mv::geneticSummary(m.pooled.family, m.pooled.within, 4.0);
    const double dff = a * (F - 1.0), dfw = a * F * (n - 1.0);
    // The true family and within-family covariances of half sibs.
    const auto family = [&](int x, int y) { return t.g(x, y) / 4; };
    const auto within = [&](int x, int y) { return t.e(x, y) + 0.75 * t.g(x, y); };
    const auto L = [&](int x, int y) { return within(x, y) + n * family(x, y); };
    for (int x = 0; x < q; ++x)
        for (int y = 0; y < q; ++y) {
            SCOPED_TRACE("G(" + std::to_string(x) + "," + std::to_string(y) + ")");
            const double var = ((L(x, x) * L(y, y) + L(x, y) * L(x, y)) / dff +
                                (within(x, x) * within(y, y) + within(x, y) * within(x, y)) / dfw) / (n * n);
            EXPECT_NEAR(g.G(x, y), t.g(x, y), 4 * 4 * std::sqrt(var));
        }
    for (int x = 0; x < q; ++x) {
        SCOPED_TRACE("mode " + std::to_string(x + 1));
        const double tt = family(x, x) / (family(x, x) + within(x, x));
        const double se = 4 * std::sqrt(2 * (1 - tt) * (1 - tt) * (1 + (n - 1) * tt) * (1 + (n - 1) * tt) / (n * (n - 1) * dff));
        EXPECT_NEAR(g.h2[static_cast<std::size_t>(x)], t.h2(x), 4 * se);
        // What the analysis states about its own uncertainty is close to the large-sample error.
        const mv::RemlFit fit = mv::fitReml(mv::subset(scores, {x}), true);
        const mv::RemlErrors e = mv::remlErrors(mv::subset(scores, {x}), fit);
        ASSERT_TRUE(e.defined);
        const double f = fit.estimate.family(0, 0), w = fit.estimate.within(0, 0);
        const double gw = -4 * f / ((f + w) * (f + w)), gf = 4 * w / ((f + w) * (f + w));
        const double seReml = std::sqrt(gw * gw * e.covariance(0, 0) + 2 * gw * gf * e.covariance(0, 1) + gf * gf * e.covariance(1, 1));
        EXPECT_NEAR(seReml, se, 0.15 * se);
    }
    const mv::BootstrapResults b = mv::bootstrap(scores, 4.0, q, 400, 11);
    for (int x = 0; x < q; ++x) {
        const double tt = family(x, x) / (family(x, x) + within(x, x));
        const double se = 4 * std::sqrt(2 * (1 - tt) * (1 - tt) * (1 + (n - 1) * tt) * (1 + (n - 1) * tt) / (n * (n - 1) * dff));
        EXPECT_NEAR(bootstrapSe(b.h2[static_cast<std::size_t>(x)]), se, 0.25 * se) << "mode " << x + 1;
    }
    const mv::DivergenceSummary d = mv::divergenceSummary(m.pooled.among, g, q);
    ASSERT_TRUE(d.qstDefined);
    EXPECT_NEAR(d.qst, t.multivariateQst(), 4 * bootstrapSe(b.qst));
    EXPECT_NEAR(g.gEigen.values.front(), t.leadingG(), 4 * bootstrapSe(b.gValues.front()));
    EXPECT_NEAR(g.heritable.values.front(), t.leadingHeritable(), 4 * bootstrapSe(b.heritableValues.front()));
}

TEST(Recovery, BootstrapIntervalsCoverTheTruthAtTheirNominalRate) {
    const Truth t{{4e-4, 1e-4, 1e-4, 3e-4}, {6e-4, 0, 0, 5e-4}, {3e-4, 0.5e-4, 0.5e-4, 1e-4}, 2};
    const int repetitions = 200, resamples = 200;
    struct Quantity {
        const char* name;
        double truth;
        int covered = 0;
        double sum = 0, sumSquares = 0, sumSe = 0;
    };
    std::vector<Quantity> qs{{"h2 of mode 1", t.h2(0)},     {"h2 of mode 2", t.h2(1)},
                             {"QST of mode 1", t.qst(0)},   {"QST of mode 2", t.qst(1)},
                             {"multivariate QST", t.multivariateQst()}, {"leading eigenvalue of G", t.leadingG()}};
    for (int r = 0; r < repetitions; ++r) {
        const sim::Simulation s = sim::simulate(settingsOf(t, 4, 80, 6, 1000 + static_cast<std::uint64_t>(r)));
        const mv::NestedScores scores = testing::scoresOf(testing::modesOf(s), {1, 2});
        const mv::Moments m = mv::moments(scores);
        const mv::GeneticSummary g = mv::geneticSummary(m.pooled.family, m.pooled.within, 4.0);
        const mv::DivergenceSummary d = mv::divergenceSummary(m.pooled.among, g, 2);
        const mv::BootstrapResults b = mv::bootstrap(scores, 4.0, 2, resamples, static_cast<std::uint64_t>(r));
        const double estimates[] = {g.h2[0], g.h2[1], d.scoreQst[0], d.scoreQst[1], d.qst, g.gEigen.values[0]};
        const mv::Interval* intervals[] = {&b.h2[0], &b.h2[1], &b.scoreQst[0], &b.scoreQst[1], &b.qst, &b.gValues[0]};
        for (std::size_t k = 0; k < qs.size(); ++k) {
            ASSERT_TRUE(intervals[k]->defined) << qs[k].name << " " << intervals[k]->values << " eig " << g.gEigen.values[1] << " " << d.qstDefined;
            qs[k].covered += intervals[k]->lower <= qs[k].truth && qs[k].truth <= intervals[k]->upper;
            qs[k].sum += estimates[k];
            qs[k].sumSquares += estimates[k] * estimates[k];
            qs[k].sumSe += bootstrapSe(*intervals[k]);
        }
    }
    for (const Quantity& q : qs) {
        const double rate = static_cast<double>(q.covered) / repetitions;
        const double mean = q.sum / repetitions, sd = std::sqrt(q.sumSquares / repetitions - mean * mean);
        const double se = q.sumSe / repetitions;
        SCOPED_TRACE(std::string(q.name) + ": truth " + std::to_string(q.truth) + ", mean " + std::to_string(mean) + ", sd " +
                     std::to_string(sd) + ", mean bootstrap se " + std::to_string(se) + ", coverage " + std::to_string(rate));
        EXPECT_GE(rate, 0.87);
        EXPECT_LE(rate, 0.99);
        EXPECT_NEAR(mean, q.truth, sd / 3);
        EXPECT_NEAR(se, sd, 0.2 * sd);
    }
}

}  // namespace
}  // namespace kervano
