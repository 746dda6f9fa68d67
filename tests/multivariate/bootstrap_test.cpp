// The resampling engines: the same intervals for any number of threads, draws with the moments
// their distributions have, and the parametric intervals of h2 equal to the exact interval of the
// intraclass correlation on a balanced design, worked out here from the F distribution.
#include <gtest/gtest.h>

#include <cmath>

#include "genetics/multivariate/simulated_scores.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

using testing::datasetOf;

bool same(const mv::Interval& a, const mv::Interval& b) {
    return a.defined == b.defined && a.lower == b.lower && a.upper == b.upper && a.values == b.values;
}

void expectSame(const mv::BootstrapResults& a, const mv::BootstrapResults& b) {
    const auto lists = [](const mv::BootstrapResults& r) {
        std::vector<const std::vector<mv::Interval>*> l{&r.h2, &r.scoreQst, &r.gValues, &r.heritableValues};
        for (const auto& pop : r.populationH2) l.push_back(&pop);
        return l;
    };
    const auto la = lists(a), lb = lists(b);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t i = 0; i < la.size(); ++i) {
        ASSERT_EQ(la[i]->size(), lb[i]->size());
        for (std::size_t k = 0; k < la[i]->size(); ++k) EXPECT_TRUE(same((*la[i])[k], (*lb[i])[k])) << i << " " << k;
    }
    EXPECT_TRUE(same(a.qst, b.qst));
}

TEST(Bootstrap, TheSameIntervalsForAnyNumberOfThreads) {
    const T_MetaPhenoPop d = datasetOf(
        testing::structuredValues({{4, 6, 3, 5, 4}, {5, 2, 4, 6}, {3, 3, 5, 4, 2}}, {1, 0.8, 0.5}, {1, 0.7, 0.6}, {1, 1, 1}, 12));
    const mv::NestedScores scores = testing::scoresOf(d, {1, 2, 3});
    const mv::PooledMoments m = mv::moments(scores).pooled;
    mv::RemlComponents fitted{m.within, mv::nearestPositive(mv::symmetricEigen(m.family)),
                              mv::nearestPositive(mv::symmetricEigen(m.among))};
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    const mv::BootstrapResults family1 = mv::bootstrap(scores, 4.0, 2, 300, 5, 1);
    const mv::BootstrapResults param1 = mv::parametricBootstrap(scores, fitted, 4.0, 2, 300, 5, 1);
    ASSERT_TRUE(family1.h2[0].defined && param1.h2[0].defined && param1.gValues[0].defined && param1.qst.defined);
    for (unsigned threads : {2u, 8u}) {
        SCOPED_TRACE(threads);
        expectSame(mv::bootstrap(scores, 4.0, 2, 300, 5, threads), family1);
        expectSame(mv::parametricBootstrap(scores, fitted, 4.0, 2, 300, 5, threads), param1);
    }
    // Another seed, other resamples.
    EXPECT_NE(mv::parametricBootstrap(scores, fitted, 4.0, 2, 300, 6, 1).gValues[0].upper, param1.gValues[0].upper);
}

TEST(SimulatedScores, WishartDrawsHaveTheirMeanAndVariance) {
    // E W = df S and Var W_ij = df (S_ij^2 + S_ii S_jj), for Bartlett's decomposition (df >= p)
    // and for the sum of outer products (df < p).
    Matrix s(3, 3);
    const double values[] = {2.0, 0.6, -0.3, 0.6, 1.0, 0.2, -0.3, 0.2, 0.5};
    for (int i = 0; i < 9; ++i) s(i / 3, i % 3) = values[i];
    const Matrix root = mv::squareRoot(s);
    for (int df : {2, 7}) {
        SCOPED_TRACE(df);
        sim::NormalGenerator rng(3 + static_cast<std::uint64_t>(df));
        constexpr int kDraws = 40000;
        Matrix sum(3, 3), sumSquares(3, 3);
        for (int k = 0; k < kDraws; ++k) {
            const Matrix w = mv::wishart(root, df, rng);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    sum(i, j) += w(i, j);
                    sumSquares(i, j) += w(i, j) * w(i, j);
                }
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double variance = df * (s(i, j) * s(i, j) + s(i, i) * s(j, j));
                const double mean = sum(i, j) / kDraws;
                EXPECT_NEAR(mean, df * s(i, j), 4 * std::sqrt(variance / kDraws)) << i << j;
                EXPECT_NEAR(sumSquares(i, j) / kDraws - mean * mean, variance, 0.05 * variance) << i << j;
            }
    }
}

// --- The F distribution, for the exact interval -------------------------------------------------

// The regularised incomplete beta function I_x(a, b) by its continued fraction (Lentz).
double incompleteBeta(double a, double b, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(b, a, 1 - x);
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log(1 - x)) / a;
    double f = 1, c = 1, d = 0;
    for (int i = 0; i <= 400; ++i) {
        const int m = i / 2;
        double numerator;
        if (i == 0) numerator = 1;
        else if (i % 2 == 0) numerator = m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m));
        else numerator = -((a + m) * (a + b + m) * x) / ((a + 2 * m) * (a + 2 * m + 1));
        d = 1 + numerator * d;
        d = std::fabs(d) < 1e-300 ? 1e-300 : d;
        d = 1 / d;
        c = 1 + numerator / c;
        c = std::fabs(c) < 1e-300 ? 1e-300 : c;
        const double cd = c * d;
        f *= cd;
        if (std::fabs(1 - cd) < 1e-15) break;
    }
    return front * (f - 1);
}

double fCdf(double x, double d1, double d2) { return incompleteBeta(d1 / 2, d2 / 2, d1 * x / (d1 * x + d2)); }

double fQuantile(double q, double d1, double d2) {
    double lo = 0, hi = 1;
    while (fCdf(hi, d1, d2) < q) hi *= 2;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (fCdf(mid, d1, d2) < q ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

TEST(ParametricBootstrap, TheIntervalOfH2IsTheExactIntervalOfABalancedDesign) {
    // One population of F families of n: MSf / MSw is (1 + (n - 1) t) / (1 - t) times an
    // F(F - 1, F (n - 1)) variate, t = family / (family + within), which gives the exact interval
    // t_L = (Fo / F.975 - 1) / (Fo / F.975 + n - 1) and t_U likewise with F.025; h2 = 4 t, kept
    // to 0..1. The parametric interval reads its percentiles from 20000 resamples (Monte Carlo error
    // below 0.01).
    const int F = 60, n = 6;
    const T_MetaPhenoPop d = datasetOf(testing::structuredValues(testing::balancedSizes(1, F, n), {0}, {0.42}, {1}, 31));
    const mv::NestedScores scores = testing::scoresOf(d, {1});
    const mv::PooledMoments m = mv::moments(scores).pooled;
    const double fo = m.msFamily(0, 0) / m.msWithin(0, 0);
    const double d1 = F - 1, d2 = F * (n - 1.0);
    const auto t = [&](double fq) { return (fo / fq - 1) / (fo / fq + n - 1); };
    const double lower = std::clamp(4 * t(fQuantile(0.975, d1, d2)), 0.0, 1.0);
    const double upper = std::clamp(4 * t(fQuantile(0.025, d1, d2)), 0.0, 1.0);
    ASSERT_GT(lower, 0.05);
    ASSERT_LT(upper, 0.95);
    // Whatever the fitted components, the pivots are the same.
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    for (const double family : {0.05, 0.3}) {
        SCOPED_TRACE(family);
        const mv::RemlComponents fitted{Matrix(1, 1, 1.2), Matrix(1, 1, family), Matrix()};
        const mv::BootstrapResults b = mv::parametricBootstrap(scores, fitted, 4.0, 0, 20000, 8);
        ASSERT_TRUE(b.h2[0].defined);
        EXPECT_NEAR(b.h2[0].lower, lower, 0.01);
        EXPECT_NEAR(b.h2[0].upper, upper, 0.01);
        EXPECT_EQ(b.method, mv::IntervalMethod::Parametric);
    }
}

}  // namespace
}  // namespace kervano
