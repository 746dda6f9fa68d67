// REML against the likelihood computed directly: the covariance matrix V of all N p values is
// built element by element, its determinant and the generalised least-squares residuals come
// from a Cholesky factorisation written here, and the maximum is found by Nelder-Mead on the
// square roots of the variances (so the search reaches a variance of 0). On balanced designs
// whose moment estimates are all positive REML equals them, and its standard errors are the
// closed forms of the balanced one-way design.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/multivariate/direct_likelihood.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

using testing::datasetOf;
using testing::Direct;
using testing::DirectFit;
using testing::directCriterion;
using testing::directMaximum;
using testing::directOf;
using testing::expectMatrixNear;
using testing::nelderMead;
using testing::Values;

struct Case {
    const char* name;
    std::vector<std::vector<int>> sizes;
    std::vector<double> popSd, famSd, withinSd;
    bool withAmong;
    std::uint64_t seed;
};

TEST(Reml, EqualsTheDirectMaximumOnSmallUnbalancedDesigns) {
    const std::vector<Case> cases{
        {"one score, one population", {{2, 5, 3, 1, 4, 6, 2}}, {0}, {1}, {1}, false, 3},
        {"one score, three populations", {{2, 4, 1}, {3, 3, 5, 2}, {1, 6}}, {1.5}, {0.8}, {1}, true, 5},
        {"one score, no family variation", {{3, 2, 4, 3}, {2, 5, 3}}, {1}, {0}, {1}, true, 8},
        {"two scores, one population", {{3, 1, 4, 2, 5, 3, 2}}, {0, 0}, {1, 0.7}, {1, 0.8}, false, 13},
        {"two scores, two populations", {{2, 4, 3, 1, 3}, {3, 2, 5, 2}}, {1.2, 1}, {0.9, 0.6}, {1, 1.2}, true, 21},
        // Boundary designs: a score without family variation, a score without population effects.
        {"two scores, one without family variation", {{3, 2, 4, 3, 2}, {2, 5, 3, 4}, {4, 2, 3}}, {1, 0.8}, {0.9, 0}, {1, 1},
         true, 34},
        {"two scores, one without population effects", {{3, 2, 4, 3, 2}, {2, 5, 3, 4}, {4, 2, 3}}, {1.2, 0}, {0.8, 0.7},
         {1, 1}, true, 56},
    };
    int atBound = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int p = static_cast<int>(c.famSd.size());
        const Values v = testing::structuredValues(c.sizes, c.popSd, c.famSd, c.withinSd, c.seed);
        std::vector<int> columns;
        for (int t = 1; t <= p; ++t) columns.push_back(t);
        const mv::NestedScores scores = testing::scoresOf(datasetOf(v), columns);
        const mv::RemlFit fit = mv::fitReml(scores, c.withAmong);
        ASSERT_TRUE(fit.converged);
        const Direct direct = directOf(v, p);
        // The likelihood the fit reports is the one computed directly, at the same components.
        const double there = directCriterion(direct, fit.estimate.within, fit.estimate.family,
                                             c.withAmong ? &fit.estimate.among : nullptr);
        EXPECT_NEAR(-0.5 * there, fit.logLikelihood, 1e-9 * std::fabs(there));
        // No point the direct search finds is higher, and the two maxima are the same point.
        const DirectFit best = directMaximum(direct, c.withAmong, mv::moments(scores).pooled);
        EXPECT_LE(there, best.criterion + 1e-9 * std::fabs(best.criterion));
        const double scale = fit.estimate.within(0, 0);
        expectMatrixNear(fit.estimate.within, best.within, 2e-5 * scale, "within");
        expectMatrixNear(fit.estimate.family, best.family, 2e-5 * scale, "family");
        if (c.withAmong) expectMatrixNear(fit.estimate.among, best.among, 2e-5 * scale, "among");
        atBound += fit.estimate.family(0, 0) < 1e-6 * scale;
    }
    EXPECT_GT(atBound, 0) << "one case has its family variance at the bound 0";
}

// Two scores of 3 populations of 12 families, whose maximum lies on a boundary ridge: D of rank
// 1 with its one direction a little off the second score's axis. A search on the Cholesky
// factors stalls there where the first column of D's factor is near 0, 5.8e-4 log-likelihood
// units short; the fit checks the gradient on the faces, starts again and reaches the maximum
// the direct search finds.
TEST(Reml, ReachesTheMaximumOnABoundaryRidge) {
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(std::string(KERVANO_FIXTURES) + "/boundary-ridge.txt", kind);
    ASSERT_EQ(kind, 2);
    const T_MetaPhenoPop& dataset = data.store().MetaPhenoPop.at(0);
    const mv::NestedScores scores = testing::scoresOf(dataset, {1, 2});
    const mv::RemlFit fit = mv::fitReml(scores, true);
    ASSERT_TRUE(fit.converged);
    EXPECT_GE(fit.restarts, 1) << "the first search stops on the ridge";
    EXPECT_TRUE(fit.check.maximum());
    Values v;
    for (const T_PhenoPop& pop : dataset.PhenoPop) {
        v.emplace_back();
        for (const T_PhenoFam& fam : pop.PhenoFam) {
            v.back().emplace_back();
            for (const T_PhenoIndiv2& ind : fam.PhenoIndiv) v.back().back().push_back({ind.Phenotypes[0].Value, ind.Phenotypes[1].Value});
        }
    }
    const Direct direct = directOf(v, 2);
    const DirectFit best = directMaximum(direct, true, mv::moments(scores).pooled);
    EXPECT_NEAR(-0.5 * best.criterion, fit.logLikelihood, 1e-7 * std::fabs(best.criterion));
    EXPECT_GE(fit.logLikelihood, -0.5 * best.criterion - 1e-9 * std::fabs(best.criterion));
    // The ridge: D has rank 1, its direction off the second axis by as much as the direct
    // search puts it.
    const mv::Eigen d = mv::symmetricEigen(fit.estimate.among), dBest = mv::symmetricEigen(best.among);
    EXPECT_LT(d.values[1], 1e-6 * d.values[0]);
    EXPECT_NEAR(std::fabs(d.vectors(0, 0)), std::fabs(dBest.vectors(0, 0)), 2e-3);
    EXPECT_GT(std::fabs(d.vectors(0, 0)), 0.01);
}

TEST(Reml, EqualsTheMomentsOnBalancedDesignsWithPositiveEstimates) {
    const struct {
        const char* name;
        int populations;
        std::vector<double> popSd, famSd, withinSd;
        std::uint64_t seed;
    } cases[] = {
        {"one score, one population", 1, {0}, {1}, {1}, 2},
        {"one score, four populations", 4, {2}, {1}, {1}, 4},
        {"three scores, five populations", 5, {2, 1.5, 1}, {1, 0.8, 1.2}, {1, 1, 1}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int p = static_cast<int>(c.famSd.size());
        const Values v = testing::structuredValues(testing::balancedSizes(c.populations, 12, 5), c.popSd, c.famSd, c.withinSd, c.seed);
        std::vector<int> columns;
        for (int t = 1; t <= p; ++t) columns.push_back(t);
        const mv::NestedScores scores = testing::scoresOf(datasetOf(v), columns);
        const mv::PooledMoments m = mv::moments(scores).pooled;
        const bool withAmong = c.populations >= 2;
        // The case needs every moment estimate inside the space.
        ASSERT_GT(mv::symmetricEigen(m.family).values.back(), 0.0);
        if (withAmong) {
            ASSERT_GT(mv::symmetricEigen(m.among).values.back(), 0.0);
        }
        const mv::RemlFit fit = mv::fitReml(scores, withAmong);
        ASSERT_TRUE(fit.converged);
        const double scale = m.within(0, 0);
        expectMatrixNear(fit.estimate.within, m.within, 1e-6 * scale, "within");
        expectMatrixNear(fit.estimate.family, m.family, 1e-6 * scale, "family");
        if (withAmong) expectMatrixNear(fit.estimate.among, m.among, 1e-6 * scale, "among");
    }
}

// One population of F families of n: Var(within) = 2 MSw^2 / (N - F) and
// Var(family) = 2 (MSf^2 / (F - 1) + MSw^2 / (N - F)) / n^2, Cov = -Var(within) / n.
TEST(Reml, StandardErrorsOfTheBalancedOneWayDesign) {
    const int F = 15, n = 4;
    const Values v = testing::structuredValues(testing::balancedSizes(1, F, n), {0}, {1}, {1}, 17);
    const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1});
    const mv::PooledMoments m = mv::moments(scores).pooled;
    ASSERT_GT(m.family(0, 0), 0.0);
    const mv::RemlFit fit = mv::fitReml(scores, false);
    const mv::RemlErrors e = mv::remlErrors(scores, fit);
    ASSERT_TRUE(e.defined);
    const double msw = m.msWithin(0, 0), msf = m.msFamily(0, 0), N = F * n;
    const double varW = 2 * msw * msw / (N - F), varF = 2 * (msf * msf / (F - 1) + msw * msw / (N - F)) / (n * n);
    EXPECT_NEAR(e.within, std::sqrt(varW), 1e-5 * std::sqrt(varW));
    EXPECT_NEAR(e.family, std::sqrt(varF), 1e-5 * std::sqrt(varF));
    EXPECT_NEAR(e.covariance(0, 1), -varW / n, 1e-5 * varW / n);
}

// The minimum of f over one positive variance by golden sections on its logarithm.
double goldenMinimum(const std::function<double(double)>& f, double lo, double hi) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = std::log(lo), b = std::log(hi);
    double c = b - g * (b - a), d = a + g * (b - a), fc = f(std::exp(c)), fd = f(std::exp(d));
    for (int i = 0; i < 200 && b - a > 1e-12; ++i) {
        if (fc < fd) {
            b = d, d = c, fd = fc, c = b - g * (b - a), fc = f(std::exp(c));
        } else {
            a = c, c = d, fc = fd, d = a + g * (b - a), fd = f(std::exp(d));
        }
    }
    return std::min(fc, fd);
}

TEST(LikelihoodRatio, PValuesOfTheBoundaryMixture) {
    // 1/2 P(chi2_1 > s) at the chi-square table's points: 2.705543 (10%), 3.841459 (5%),
    // 6.634897 (1%), and 1 at 0.
    EXPECT_EQ(mv::boundaryPValue(0.0), 1.0);
    EXPECT_NEAR(mv::boundaryPValue(2.705543), 0.05, 1e-7);
    EXPECT_NEAR(mv::boundaryPValue(3.841459), 0.025, 1e-7);
    EXPECT_NEAR(mv::boundaryPValue(6.634897), 0.005, 1e-8);
    EXPECT_NEAR(mv::boundaryPValue(mv::kChiSquare95), 0.025, 1e-12);
}

// The tests of one value of three unbalanced populations against the likelihoods maximised
// directly: without the family level (within and among populations searched), and without the
// population level (within and among families searched).
TEST(LikelihoodRatio, StatisticsAreTwiceTheDifferenceOfTheDirectMaxima) {
    const std::vector<std::vector<int>> sizes{{3, 5, 2, 4, 3, 4}, {4, 2, 5, 3, 3}, {2, 4, 3, 5, 4, 3}};
    for (const std::uint64_t seed : {3u, 7u}) {
        SCOPED_TRACE(seed);
        const Values v = testing::structuredValues(sizes, {0.8}, {0.5}, {1}, seed);
        const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1});
        const mv::RemlFit full = mv::fitReml(scores, true);
        ASSERT_TRUE(full.converged);
        const Direct d = directOf(v, 1);
        const auto withoutFamily = [&](const std::vector<double>& x) {
            const Matrix among(1, 1, x[1] * x[1]);
            return directCriterion(d, Matrix(1, 1, x[0] * x[0]), Matrix(1, 1, 0.0), &among);
        };
        const auto withoutPopulations = [&](const std::vector<double>& x) {
            return directCriterion(d, Matrix(1, 1, x[0] * x[0]), Matrix(1, 1, x[1] * x[1]), nullptr);
        };
        const double w = std::sqrt(full.estimate.within(0, 0));
        const double noFamily = withoutFamily(nelderMead(withoutFamily, {w, 0.5}));
        const double noPopulations = withoutPopulations(nelderMead(withoutPopulations, {w, 0.5}));
        const mv::LikelihoodTest family = mv::familyTest(scores, full, true), among = mv::amongTest(scores, full);
        ASSERT_TRUE(family.defined && among.defined);
        EXPECT_NEAR(family.reducedLogLikelihood, -0.5 * noFamily, 1e-8 * noFamily);
        EXPECT_NEAR(among.reducedLogLikelihood, -0.5 * noPopulations, 1e-8 * noPopulations);
        const double statistic = noFamily + 2 * full.logLikelihood;
        EXPECT_NEAR(family.statistic, statistic, 1e-6);
        EXPECT_NEAR(family.p, 0.5 * std::erfc(std::sqrt(statistic / 2)), 1e-6);
        EXPECT_NEAR(among.statistic, std::max(0.0, noPopulations + 2 * full.logLikelihood), 1e-6);
    }
}

// Values without family effects whose family means vary less than their within-family spread:
// REML puts the family variance at 0, the full fit is then the fit without families, and the two
// log-likelihoods agree but for their last digits. The statistic is 0 and p the mixture's 1,
// not 1/2 P(chi2_1 > rounding) = 1/2.
TEST(LikelihoodRatio, AFullFitOnTheBoundaryTestsAtZeroWhateverTheRounding) {
    int onBoundary = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Values v = testing::structuredValues(testing::balancedSizes(3, 8, 4), {1}, {0}, {1}, seed);
        const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1});
        const mv::RemlFit full = mv::fitReml(scores, true);
        ASSERT_TRUE(full.converged);
        if (!(full.estimate.family(0, 0) <= 1e-12 * full.estimate.within(0, 0))) continue;
        ++onBoundary;
        const mv::LikelihoodTest t = mv::familyTest(scores, full, true);
        ASSERT_TRUE(t.defined);
        EXPECT_NEAR(t.reducedLogLikelihood, full.logLikelihood, 1e-9 * std::fabs(full.logLikelihood));
        EXPECT_EQ(t.statistic, 0.0);
        EXPECT_EQ(t.p, 1.0);
    }
    EXPECT_GE(onBoundary, 10);
}

// At both ends of the profile interval of h2 the profile deviance, worked out here by a search
// over the within-population variance of the direct likelihood, is chi2_1(0.95).
TEST(LikelihoodRatio, ProfileIntervalsOfH2EndWhereTheDevianceIsTheChiSquarePoint) {
    const Values v = testing::structuredValues(testing::balancedSizes(1, 60, 5), {0}, {0.5}, {1}, 41);
    const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1});
    const mv::RemlFit full = mv::fitReml(scores, false);
    ASSERT_TRUE(full.converged);
    const mv::ProfileInterval in = mv::profileH2(scores, full, 4.0, false);
    ASSERT_TRUE(in.defined);
    ASSERT_FALSE(in.lowerAtBound || in.upperAtBound) << in.lower << " " << in.upper;
    const Direct d = directOf(v, 1);
    const double total = full.estimate.within(0, 0) + full.estimate.family(0, 0);
    for (const double h2 : {in.lower, in.upper}) {
        SCOPED_TRACE(h2);
        const double profile = goldenMinimum(
            [&](double vp) { return directCriterion(d, Matrix(1, 1, vp * (1 - h2 / 4)), Matrix(1, 1, vp * h2 / 4), nullptr); },
            0.05 * total, 20 * total);
        EXPECT_NEAR(profile + 2 * full.logLikelihood, mv::kChiSquare95, 1e-5);
    }
    const double h2 = 4 * full.estimate.family(0, 0) / total;
    EXPECT_LT(in.lower, h2);
    EXPECT_GT(in.upper, h2);
}

// A value without population effects: REML puts their variance at 0, and the errors of the
// other components are still given, that one held at 0.
TEST(Reml, StandardErrorsBesideAComponentAtItsBound) {
    int bound = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const Values v = testing::structuredValues({{3, 4, 2, 5}, {4, 3, 5}, {2, 5, 4, 3}}, {0}, {0.6}, {1}, seed);
        const mv::NestedScores scores = testing::scoresOf(datasetOf(v), {1});
        const mv::RemlFit fit = mv::fitReml(scores, true);
        ASSERT_TRUE(fit.converged);
        if (fit.estimate.among(0, 0) > 1e-6 * fit.estimate.within(0, 0)) continue;
        const mv::RemlErrors e = mv::remlErrors(scores, fit);
        ASSERT_TRUE(e.defined);
        EXPECT_GT(e.within, 0.0);
        if (!e.familyBound) {
            EXPECT_GT(e.family, 0.0);
        }
        bound += e.amongBound;
    }
    EXPECT_GT(bound, 0) << "a case whose information needs the bound component left out";
}

}  // namespace
}  // namespace kervano
