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

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

using testing::datasetOf;
using testing::Values;

constexpr double kInf = std::numeric_limits<double>::infinity();

// --- The likelihood, directly ---------------------------------------------------------------

struct Direct {
    int n = 0, p = 0;
    std::vector<int> population, family;
    std::vector<double> y;  // n x p
};

Direct directOf(const Values& v, int p) {
    Direct d;
    d.p = p;
    int familyNumber = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        for (const auto& fam : v[i]) {
            for (const auto& ind : fam) {
                d.population.push_back(static_cast<int>(i));
                d.family.push_back(familyNumber);
                for (int t = 0; t < p; ++t) d.y.push_back(ind[static_cast<std::size_t>(t)]);
                ++d.n;
            }
            ++familyNumber;
        }
    return d;
}

// Lower Cholesky factor of the m x m matrix a, in place; false unless positive definite.
bool choleskyInPlace(std::vector<double>& a, int m) {
    for (int j = 0; j < m; ++j) {
        double s = a[static_cast<std::size_t>(j * m + j)];
        for (int k = 0; k < j; ++k) s -= a[static_cast<std::size_t>(j * m + k)] * a[static_cast<std::size_t>(j * m + k)];
        if (!(s > 0)) return false;
        const double r = std::sqrt(s);
        a[static_cast<std::size_t>(j * m + j)] = r;
        for (int i = j + 1; i < m; ++i) {
            double t = a[static_cast<std::size_t>(i * m + j)];
            for (int k = 0; k < j; ++k) t -= a[static_cast<std::size_t>(i * m + k)] * a[static_cast<std::size_t>(j * m + k)];
            a[static_cast<std::size_t>(i * m + j)] = t / r;
        }
    }
    return true;
}

// x = L^-1 b.
std::vector<double> forward(const std::vector<double>& l, int m, std::vector<double> b) {
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < i; ++k) b[static_cast<std::size_t>(i)] -= l[static_cast<std::size_t>(i * m + k)] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= l[static_cast<std::size_t>(i * m + i)];
    }
    return b;
}

// -2 log L_REML with its constants, or infinity where V is not positive definite. V is block
// diagonal by population, so each block is factorised alone.
double directCriterion(const Direct& d, const Matrix& within, const Matrix& family, const Matrix* among) {
    const int p = d.p;
    double logV = 0.0, q = 0.0;
    std::vector<double> xtx(static_cast<std::size_t>(p * p), 0.0), xty(static_cast<std::size_t>(p), 0.0);
    for (int first = 0; first < d.n;) {
        int last = first;
        while (last < d.n && d.population[static_cast<std::size_t>(last)] == d.population[static_cast<std::size_t>(first)]) ++last;
        const int n = last - first, m = n * p;
        std::vector<double> V(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), 0.0);
        for (int u = 0; u < n; ++u)
            for (int w = 0; w < n; ++w)
                for (int t = 0; t < p; ++t)
                    for (int s = 0; s < p; ++s) {
                        double x = among ? (*among)(t, s) : 0.0;
                        if (u == w) x += within(t, s);
                        if (d.family[static_cast<std::size_t>(first + u)] == d.family[static_cast<std::size_t>(first + w)]) x += family(t, s);
                        V[static_cast<std::size_t>((u * p + t) * m + w * p + s)] = x;
                    }
        if (!choleskyInPlace(V, m)) return kInf;
        for (int i = 0; i < m; ++i) logV += 2.0 * std::log(V[static_cast<std::size_t>(i * m + i)]);
        // Whitened X (= 1 (x) I) and y of the block.
        std::vector<std::vector<double>> xs;
        for (int t = 0; t < p; ++t) {
            std::vector<double> col(static_cast<std::size_t>(m), 0.0);
            for (int u = 0; u < n; ++u) col[static_cast<std::size_t>(u * p + t)] = 1.0;
            xs.push_back(forward(V, m, col));
        }
        const std::vector<double> ys =
            forward(V, m, std::vector<double>(d.y.begin() + first * p, d.y.begin() + last * p));
        for (int a = 0; a < p; ++a) {
            for (int b = 0; b < p; ++b)
                for (int i = 0; i < m; ++i)
                    xtx[static_cast<std::size_t>(a * p + b)] += xs[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] * xs[static_cast<std::size_t>(b)][static_cast<std::size_t>(i)];
            for (int i = 0; i < m; ++i) xty[static_cast<std::size_t>(a)] += xs[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] * ys[static_cast<std::size_t>(i)];
        }
        for (double v : ys) q += v * v;
        first = last;
    }
    if (!choleskyInPlace(xtx, p)) return kInf;
    double logX = 0.0;
    for (int a = 0; a < p; ++a) logX += 2.0 * std::log(xtx[static_cast<std::size_t>(a * p + a)]);
    // The whitened residual sum of squares: y'y - |L^-1 X'y|^2.
    for (double v : forward(xtx, p, xty)) q -= v * v;
    return (d.n - 1) * p * std::log(6.283185307179586476925286766559) + logV + logX + q;
}

// --- Nelder-Mead ----------------------------------------------------------------------------

std::vector<double> nelderMead(const std::function<double(const std::vector<double>&)>& f, std::vector<double> x0) {
    const std::size_t n = x0.size();
    std::vector<double> best = x0;
    double fBest = f(best);
    for (int restart = 0; restart < 8; ++restart) {
        std::vector<std::vector<double>> simplex{best};
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> x = best;
            x[i] += std::max(0.1 * std::fabs(x[i]), 0.05);
            simplex.push_back(x);
        }
        std::vector<double> fs;
        for (const auto& x : simplex) fs.push_back(f(x));
        for (int it = 0; it < 5000; ++it) {
            std::vector<std::size_t> order(n + 1);
            for (std::size_t i = 0; i <= n; ++i) order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fs[a] < fs[b]; });
            std::vector<std::vector<double>> s2;
            std::vector<double> f2;
            for (std::size_t i : order) {
                s2.push_back(simplex[i]);
                f2.push_back(fs[i]);
            }
            simplex.swap(s2);
            fs.swap(f2);
            if (fs[n] - fs[0] <= 1e-12 * (1.0 + std::fabs(fs[0]))) break;
            std::vector<double> centre(n, 0.0);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) centre[j] += simplex[i][j] / static_cast<double>(n);
            const auto along = [&](double t) {
                std::vector<double> x(n);
                for (std::size_t j = 0; j < n; ++j) x[j] = centre[j] + t * (simplex[n][j] - centre[j]);
                return x;
            };
            const std::vector<double> r = along(-1.0);
            const double fr = f(r);
            if (fr < fs[0]) {
                const std::vector<double> e = along(-2.0);
                const double fe = f(e);
                simplex[n] = fe < fr ? e : r;
                fs[n] = std::min(fe, fr);
            } else if (fr < fs[n - 1]) {
                simplex[n] = r;
                fs[n] = fr;
            } else {
                const std::vector<double> c = along(fr < fs[n] ? -0.5 : 0.5);
                const double fc = f(c);
                if (fc < std::min(fr, fs[n])) {
                    simplex[n] = c;
                    fs[n] = fc;
                } else {
                    for (std::size_t i = 1; i <= n; ++i) {
                        for (std::size_t j = 0; j < n; ++j) simplex[i][j] = simplex[0][j] + 0.5 * (simplex[i][j] - simplex[0][j]);
                        fs[i] = f(simplex[i]);
                    }
                }
            }
        }
        const bool improved = fs[0] < fBest - 1e-13 * (1.0 + std::fabs(fBest));
        best = simplex[0];
        fBest = fs[0];
        if (!improved && restart > 0) break;
    }
    return best;
}

// Parameters: the lower triangles of the factors of within, family[, among].
Matrix factorProduct(const std::vector<double>& x, std::size_t at, int p) {
    Matrix l(p, p), s(p, p);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) l(i, j) = x[at++];
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            for (int k = 0; k < p; ++k) s(i, j) += l(i, k) * l(j, k);
    return s;
}

std::vector<double> factorOf(const Matrix& s) {
    const int p = s.rows();
    Matrix a = s;
    for (int i = 0; i < p; ++i) a(i, i) += 1e-3 * std::fabs(a(i, i)) + 1e-6;  // inside the space
    std::vector<double> v(a.data());
    choleskyInPlace(v, p);
    std::vector<double> out;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) out.push_back(v[static_cast<std::size_t>(i * p + j)]);
    return out;
}

struct DirectFit {
    Matrix within, family, among;
    double criterion = 0.0;
};

DirectFit directMaximum(const Direct& d, bool withAmong, const mv::PooledMoments& start) {
    const int p = d.p;
    const std::size_t t = static_cast<std::size_t>(p * (p + 1) / 2);
    const auto split = [&](const std::vector<double>& x) {
        DirectFit f;
        f.within = factorProduct(x, 0, p);
        f.family = factorProduct(x, t, p);
        if (withAmong) f.among = factorProduct(x, 2 * t, p);
        return f;
    };
    const auto criterion = [&](const std::vector<double>& x) {
        const DirectFit f = split(x);
        return directCriterion(d, f.within, f.family, withAmong ? &f.among : nullptr);
    };
    std::vector<double> x0 = factorOf(start.within);
    Matrix family = start.family, among = start.among;
    for (int i = 0; i < p; ++i) family(i, i) = std::max(family(i, i), 0.1 * start.within(i, i));
    for (double v : factorOf(family)) x0.push_back(v);
    if (withAmong) {
        for (int i = 0; i < p; ++i) among(i, i) = std::max(among(i, i), 0.1 * start.within(i, i));
        for (double v : factorOf(among)) x0.push_back(v);
    }
    const std::vector<double> x = nelderMead(criterion, x0);
    DirectFit f = split(x);
    f.criterion = criterion(x);
    return f;
}

void expectMatrixNear(const Matrix& a, const Matrix& b, double tolerance, const char* what) {
    ASSERT_EQ(a.rows(), b.rows()) << what;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tolerance) << what << " (" << i << "," << j << ")";
}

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
