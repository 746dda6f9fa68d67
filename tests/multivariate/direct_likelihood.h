/*
 * Gives the tests an independent answer to hold the fits against: nested samples are flattened to
 * rows, and the REML criterion of those rows is minimised over the variance components. directOf
 * makes the rows, and directMaximum turns starting moments into factor elements and hands
 * nelderMead a function that rebuilds the components and calls directCriterion. Nothing is shared
 * between calls. The criterion relies on the individuals of a population lying next to each other,
 * an order directOf produces and a Direct filled by hand must keep.
 */
#pragma once
// The REML likelihood of the nested model computed directly, for the tests to check the fits
// against: the covariance matrix V of all N p values built element by element, its determinant
// and the generalised least-squares residuals from a Cholesky factorisation written here, and
// the maximum found by Nelder-Mead on the factors of the components (so the search reaches a
// variance of 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano::testing {

// Marks components the likelihood refuses; the minimiser sorts it behind every finite value and so
// moves away from it.
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// --- The likelihood, directly ---------------------------------------------------------------

struct Direct {
    // Individuals, values per individual and covariates per individual. directOf leaves q at 0 and
    // x empty, which means intercepts only; a test with covariates must set both, x row by row.
    int n = 0, p = 0, q = 0;
    std::vector<int> population, family;
    std::vector<double> y;  // n x p
    std::vector<double> x;  // n x q covariates: the fixed effects are an intercept and q slopes per value
};

inline Direct directOf(const Values& v, int p) {
    Direct d;
    d.p = p;
    // Runs on across populations, so equal numbers mean the same family without comparing
    // populations: two families in the first population and one in the second give 0, 1, 2.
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
inline bool choleskyInPlace(std::vector<double>& a, int m) {
    for (int j = 0; j < m; ++j) {
        double s = a[static_cast<std::size_t>(j * m + j)];
        for (int k = 0; k < j; ++k) s -= a[static_cast<std::size_t>(j * m + k)] * a[static_cast<std::size_t>(j * m + k)];
        // Written as a negation so that a NaN pivot is refused too.
        if (!(s > 0)) return false;
        const double r = std::sqrt(s);
        a[static_cast<std::size_t>(j * m + j)] = r;
        // Only the lower triangle is read or written; the upper one keeps the elements of the
        // input, so users of the factor must not read it.
        for (int i = j + 1; i < m; ++i) {
            double t = a[static_cast<std::size_t>(i * m + j)];
            for (int k = 0; k < j; ++k) t -= a[static_cast<std::size_t>(i * m + k)] * a[static_cast<std::size_t>(j * m + k)];
            a[static_cast<std::size_t>(i * m + j)] = t / r;
        }
    }
    return true;
}

// x = L^-1 b.
inline std::vector<double> forward(const std::vector<double>& l, int m, std::vector<double> b) {
    // Row i needs the solved elements before it, hence the ascending order, overwriting the copy
    // b. For L = [[2, 0], [1, 3]] and b = (4, 11): 4 / 2 = 2, then (11 - 1 * 2) / 3 = 3.
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < i; ++k) b[static_cast<std::size_t>(i)] -= l[static_cast<std::size_t>(i * m + k)] * b[static_cast<std::size_t>(k)];
        b[static_cast<std::size_t>(i)] /= l[static_cast<std::size_t>(i * m + i)];
    }
    return b;
}

// -2 log L_REML with its constants, or infinity where V is not positive definite. V is block
// diagonal by population, so each block is factorised alone.
inline double directCriterion(const Direct& d, const Matrix& within, const Matrix& family, const Matrix* among) {
    // Each of the p values has its own r coefficients: p = 2 with one covariate gives r = 2 and pr
    // = 4 columns in X.
    const int p = d.p, r = d.q + 1, pr = p * r;
    // This q gathers the residual sum of squares; the number of covariates is d.q.
    double logV = 0.0, q = 0.0;
    std::vector<double> xtx(static_cast<std::size_t>(pr * pr), 0.0), xty(static_cast<std::size_t>(pr), 0.0);
    for (int first = 0; first < d.n;) {
        int last = first;
        while (last < d.n && d.population[static_cast<std::size_t>(last)] == d.population[static_cast<std::size_t>(first)]) ++last;
        const int n = last - first, m = n * p;
        std::vector<double> V(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), 0.0);
        for (int u = 0; u < n; ++u)
            for (int w = 0; w < n; ++w)
                for (int t = 0; t < p; ++t)
                    for (int s = 0; s < p; ++s) {
                        // With p = 1, within 6, family 2 and among 1, an individual's variance is
                        // 9, the covariance of two sibs 3, and that of two families in one
                        // population 1.
                        double x = among ? (*among)(t, s) : 0.0;
                        if (u == w) x += within(t, s);
                        if (d.family[static_cast<std::size_t>(first + u)] == d.family[static_cast<std::size_t>(first + w)]) x += family(t, s);
                        V[static_cast<std::size_t>((u * p + t) * m + w * p + s)] = x;
                    }
        if (!choleskyInPlace(V, m)) return kInf;
        for (int i = 0; i < m; ++i) logV += 2.0 * std::log(V[static_cast<std::size_t>(i * m + i)]);
        // Whitened X (per value t, its intercept and its slopes on the covariates) and y of the
        // block.
        std::vector<std::vector<double>> xs;
        for (int t = 0; t < p; ++t)
            for (int k = 0; k < r; ++k) {
                // Column t * r + k of X: it is nonzero only in the rows of value t, so a
                // coefficient acts on one value alone.
                std::vector<double> col(static_cast<std::size_t>(m), 0.0);
                for (int u = 0; u < n; ++u)
                    col[static_cast<std::size_t>(u * p + t)] =
                        k == 0 ? 1.0 : d.x[static_cast<std::size_t>((first + u) * d.q + k - 1)];
                xs.push_back(forward(V, m, col));
            }
        const std::vector<double> ys =
            forward(V, m, std::vector<double>(d.y.begin() + first * p, d.y.begin() + last * p));
        // With whitened columns, X'V^-1 X and X'V^-1 y are plain dot products, and they add up
        // over the blocks because populations are independent.
        for (int a = 0; a < pr; ++a) {
            for (int b = 0; b < pr; ++b)
                for (int i = 0; i < m; ++i)
                    xtx[static_cast<std::size_t>(a * pr + b)] += xs[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] * xs[static_cast<std::size_t>(b)][static_cast<std::size_t>(i)];
            for (int i = 0; i < m; ++i) xty[static_cast<std::size_t>(a)] += xs[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] * ys[static_cast<std::size_t>(i)];
        }
        for (double v : ys) q += v * v;
        first = last;
    }
    // Fixed effects that cannot be told apart leave this matrix singular, and the criterion has no
    // finite value.
    if (!choleskyInPlace(xtx, pr)) return kInf;
    double logX = 0.0;
    for (int a = 0; a < pr; ++a) logX += 2.0 * std::log(xtx[static_cast<std::size_t>(a * pr + a)]);
    // The whitened residual sum of squares: y'y - |L^-1 X'y|^2.
    for (double v : forward(xtx, pr, xty)) q -= v * v;
    // One degree of freedom goes to each fixed effect: 10 individuals with 2 values and no
    // covariates leave 20 - 2 = 18.
    return (d.n * p - pr) * std::log(6.283185307179586476925286766559) + logV + logX + q;
}

// --- Nelder-Mead ----------------------------------------------------------------------------

inline std::vector<double> nelderMead(const std::function<double(const std::vector<double>&)>& f, std::vector<double> x0) {
    const std::size_t n = x0.size();
    std::vector<double> best = x0;
    double fBest = f(best);
    // A simplex can collapse before it reaches the minimum, so a new one is built around the best
    // point. At least two rounds run, and a later round without improvement ends the search.
    for (int restart = 0; restart < 8; ++restart) {
        std::vector<std::vector<double>> simplex{best};
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<double> x = best;
            // The floor moves a coordinate that is 0: 0 steps to 0.05, while 2 steps to 2.2.
            x[i] += std::max(0.1 * std::fabs(x[i]), 0.05);
            simplex.push_back(x);
        }
        std::vector<double> fs;
        for (const auto& x : simplex) fs.push_back(f(x));
        for (int it = 0; it < 5000; ++it) {
            std::vector<std::size_t> order(n + 1);
            for (std::size_t i = 0; i <= n; ++i) order[i] = i;
            // From here vertex 0 is the best and vertex n the worst. f may return infinity but not
            // NaN, which would break the ordering.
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
            // The centre leaves out the worst vertex, which is the one to be replaced.
            std::vector<double> centre(n, 0.0);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j) centre[j] += simplex[i][j] / static_cast<double>(n);
            // t = 1 is the worst vertex and 0 the centre; -1 reflects, -2 expands, and -0.5 and
            // 0.5 contract on the far and the near side.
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
                // Contracts towards the reflected point if that beat the worst vertex, otherwise
                // towards the worst vertex itself.
                const std::vector<double> c = along(fr < fs[n] ? -0.5 : 0.5);
                const double fc = f(c);
                if (fc < std::min(fr, fs[n])) {
                    simplex[n] = c;
                    fs[n] = fc;
                } else {
                    // No trial point helped, so all vertices move halfway to the best, which stays
                    // put and keeps its value.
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
inline Matrix factorProduct(const std::vector<double>& x, std::size_t at, int p) {
    // Any x gives a positive semidefinite product, so the search needs no constraints. Elements
    // are packed by rows: (2, 1, 3) is L = [[2, 0], [1, 3]], with product [[4, 2], [2, 10]].
    Matrix l(p, p), s(p, p);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) l(i, j) = x[at++];
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            for (int k = 0; k < p; ++k) s(i, j) += l(i, k) * l(j, k);
    return s;
}

inline std::vector<double> factorOf(const Matrix& s) {
    const int p = s.rows();
    Matrix a = s;
    // Lets a singular start be factorised: a lone variance of 0 becomes 1e-6, with factor 0.001.
    for (int i = 0; i < p; ++i) a(i, i) += 1e-3 * std::fabs(a(i, i)) + 1e-6;  // inside the space
    std::vector<double> v(a.data());
    choleskyInPlace(v, p);
    std::vector<double> out;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) out.push_back(v[static_cast<std::size_t>(i * p + j)]);
    return out;
}

struct DirectFit {
    // among stays empty when the model is fitted without it.
    Matrix within, family, among;
    // On the -2 log L scale, so smaller is better.
    double criterion = 0.0;
};

inline DirectFit directMaximum(const Direct& d, bool withAmong, const mv::PooledMoments& start) {
    const int p = d.p;
    // Elements per factor: for p = 2 it is 3, so the factors start at 0, 3 and 6 of x.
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
    // Moment estimates can be 0 or negative. The product is even in its factor, so the criterion
    // is flat around a factor of 0 and a start there could stall; a within variance of 6 lifts a
    // family variance of -1 to 0.6.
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

inline void expectMatrixNear(const Matrix& a, const Matrix& b, double tolerance, const char* what) {
    // A failed ASSERT leaves only this helper, not the calling test. Columns are not compared, so
    // b needs at least as many as a.
    ASSERT_EQ(a.rows(), b.rows()) << what;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j) EXPECT_NEAR(a(i, j), b(i, j), tolerance) << what << " (" << i << "," << j << ")";
}

}  // namespace kervano::testing
