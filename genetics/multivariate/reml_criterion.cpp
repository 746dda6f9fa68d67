/*
 * Condenses nested family scores into sums per population and family size, then evaluates -2 log L
 * of the variance components, and its gradient, from those sums alone. remlData makes the pass
 * over the families and calls addCovariateGroups last, because that reads the totals and the size
 * table built before it. criterion can then be called at many trial components on the same
 * RemlData, at a cost set by the number of groups and not of families. Scores are divided by their
 * scales while being condensed, so the components must be on that scale too.
 */
#include <algorithm>
#include <cmath>

#include "reml_data.h"

namespace kervano::mv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The covariates' part of the data: the pooled within-family cross-products and, per
// population and family size, the sums over the families of z = (1, x mean) and the family means.
// Each covariate is scaled by its within-family standard deviation when asked.
void addCovariateGroups(const NestedScores& scores, const std::vector<double>& scale, bool scaleCovariates, RemlData& d) {
    // Needs d.p, d.N, d.F and d.sizes as remlData leaves them. The q stored here also decides
    // which function criterion calls later.
    const int p = d.p, q = d.q = scores.q(), r = q + 1;
    const std::size_t P = static_cast<std::size_t>(p), Q = static_cast<std::size_t>(q);
    const std::size_t packedQ = static_cast<std::size_t>(packedSize(q));
    d.xWithin.redim(q, q);
    d.xyWithin.redim(q, p);
    // covariateCross runs by family, then covariate, then score: with Q = 2 and P = 3, family 1,
    // covariate 0, score 2 sits at (1 * 2 + 0) * 3 + 2 = 8. With q = 0 the body is skipped, yet
    // the groups below are still built for the intercept alone.
    for (const PopulationScores& pop : scores.populations)
        for (std::size_t j = 0; j < pop.sizes.size() && q > 0; ++j) {
            addScaled(d.xWithin, unpack(&pop.covariateWithin[j * packedQ], q), 1.0);
            for (std::size_t a = 0; a < Q; ++a)
                for (std::size_t t = 0; t < P; ++t)
                    d.xyWithin(static_cast<int>(a), static_cast<int>(t)) += pop.covariateCross[(j * Q + a) * P + t];
        }
    std::vector<double> xScale(Q, 1.0);
    // Must come before the next loop, which overwrites the diagonal read here. A sum of squares of
    // 80 with N = 25 and F = 5 gives sqrt(80 / 20) = 2, and the scaled diagonal becomes 80 / (2 *
    // 2) = 20, which is N - F.
    if (scaleCovariates)
        for (int a = 0; a < q; ++a) xScale[static_cast<std::size_t>(a)] = std::sqrt(d.xWithin(a, a) / std::max(d.N - d.F, 1.0));
    for (int a = 0; a < q; ++a) {
        for (int b = 0; b < q; ++b) d.xWithin(a, b) /= xScale[static_cast<std::size_t>(a)] * xScale[static_cast<std::size_t>(b)];
        for (int t = 0; t < p; ++t) d.xyWithin(a, t) /= xScale[static_cast<std::size_t>(a)] * scale[static_cast<std::size_t>(t)];
    }
    std::vector<double> z(static_cast<std::size_t>(r)), y(P);
    for (std::size_t i = 0; i < scores.populations.size(); ++i) {
        const PopulationScores& pop = scores.populations[i];
        // Limits the search to this population's groups, so equal sizes in two populations stay
        // apart. It is an index because the insertion below can reallocate the vector.
        const std::size_t first = d.covariateGroups.size();
        for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
            const double n = pop.sizes[j];
            const std::size_t size = static_cast<std::size_t>(std::find(d.sizes.begin(), d.sizes.end(), n) - d.sizes.begin());
            auto g = std::find_if(d.covariateGroups.begin() + static_cast<std::ptrdiff_t>(first), d.covariateGroups.end(),
                                  [size](const CovariateGroup& x) { return x.size == size; });
            if (g == d.covariateGroups.end()) {
                CovariateGroup fresh{i, size, 0, std::vector<double>(static_cast<std::size_t>(r), 0.0), std::vector<double>(P, 0.0),
                                     Matrix(r, r), Matrix(r, p), Matrix(p, p)};
                g = d.covariateGroups.insert(d.covariateGroups.end(), std::move(fresh));
            }
            z[0] = 1.0;
            for (std::size_t a = 0; a < Q; ++a) z[a + 1] = pop.covariateSums[j * Q + a] / n / xScale[a];
            for (std::size_t t = 0; t < P; ++t) y[t] = pop.sums[j * P + t] / n / scale[t];
            g->count += 1;
            // A family counts once whatever its size, since the family means within one group
            // share one covariance. As z[0] is 1, zz(0, 0) equals count and row 0 of zy equals y.
            for (int a = 0; a < r; ++a) {
                g->z[static_cast<std::size_t>(a)] += z[static_cast<std::size_t>(a)];
                for (int b = 0; b < r; ++b) g->zz(a, b) += z[static_cast<std::size_t>(a)] * z[static_cast<std::size_t>(b)];
                for (int t = 0; t < p; ++t) g->zy(a, t) += z[static_cast<std::size_t>(a)] * y[static_cast<std::size_t>(t)];
            }
            for (int t = 0; t < p; ++t) {
                g->y[static_cast<std::size_t>(t)] += y[static_cast<std::size_t>(t)];
                for (int u = 0; u < p; ++u) g->yy(t, u) += y[static_cast<std::size_t>(t)] * y[static_cast<std::size_t>(u)];
            }
        }
    }
}

}  // namespace

RemlData remlData(const NestedScores& scores, const std::vector<double>& scale, bool scaleCovariates, bool withGroups) {
    RemlData d;
    const int p = d.p = scores.p();
    const std::size_t P = static_cast<std::size_t>(p), packed = static_cast<std::size_t>(packedSize(p));
    d.populations = static_cast<int>(scores.populations.size());
    d.within.redim(p, p);
    std::vector<double> m(P), before(P);
    for (int i = 0; i < d.populations; ++i) {
        const PopulationScores& pop = scores.populations[static_cast<std::size_t>(i)];
        std::vector<Group> mine;
        for (std::size_t j = 0; j < pop.sizes.size(); ++j) {
            const double n = pop.sizes[j];
            d.N += n;
            d.F += 1;
            d.logSizes += std::log(n);
            addScaled(d.within, unpack(&pop.within[j * packed], p), 1.0);
            // The size table is common to all populations, so the criterion inverts C_j once per
            // distinct size, while the groups in mine belong to one population.
            auto at = std::find(d.sizes.begin(), d.sizes.end(), n);
            if (at == d.sizes.end()) at = d.sizes.insert(d.sizes.end(), n);
            const std::size_t size = static_cast<std::size_t>(at - d.sizes.begin());
            auto g = std::find_if(mine.begin(), mine.end(), [size](const Group& x) { return x.size == size; });
            if (g == mine.end())
                g = mine.insert(mine.end(), {static_cast<std::size_t>(i), size, 0, std::vector<double>(P, 0.0), Matrix(p, p)});
            // Welford's update of the mean and scatter of the family means of this size.
            g->count += 1;
            // Means 2, 4, 9 give before = 2, 2, 6 and running means 2, 3, 5, so the next loop adds
            // 0, 2 * 1 and 6 * 4: 26, the same as 9 + 1 + 16 about the final mean. All means must
            // be updated before that loop, which pairs one score's old deviation with another's
            // new one.
            for (std::size_t c = 0; c < P; ++c) {
                m[c] = pop.sums[j * P + c] / n / scale[c];
                before[c] = m[c] - g->mean[c];
                g->mean[c] += before[c] / g->count;
            }
            for (std::size_t a = 0; a < P; ++a)
                for (std::size_t b = 0; b < P; ++b)
                    g->scatter(static_cast<int>(a), static_cast<int>(b)) += before[a] * (m[b] - g->mean[b]);
        }
        for (Group& g : mine) {
            symmetrise(g.scatter);
            d.groups.push_back(std::move(g));
        }
    }
    for (std::size_t a = 0; a < P; ++a)
        for (std::size_t b = 0; b < P; ++b) d.within(static_cast<int>(a), static_cast<int>(b)) /= scale[a] * scale[b];
    if (scores.q() > 0 || withGroups) addCovariateGroups(scores, scale, scaleCovariates, d);
    return d;
}

namespace {

// -2 log L and its gradient (see reml.h), from the family means: the means of one population
// have covariance blockdiag(C_j) + 11^T (x) D with C_j = family + within / n_j, so with
// M = sum C_j^-1, X = M^-1 and H = (X + D)^-1 every inverse is of a p x p matrix.
bool interceptCriterion(const RemlData& d, const RemlComponents& at, double& value, RemlComponents* grad) {
    using Vector = std::vector<double>;
    const int p = d.p;
    const std::size_t P = static_cast<std::size_t>(p), a = static_cast<std::size_t>(d.populations);
    // An empty among matrix stands for D = 0: H_i is then M_i and the population effects stay
    // zero.
    const bool withD = !at.among.empty();
    const auto minus = [P](const Vector& x, const Vector& y) {
        Vector r(P);
        for (std::size_t c = 0; c < P; ++c) r[c] = x[c] - y[c];
        return r;
    };
    // m += s x y^T.
    const auto addOuter = [p](Matrix& m, const Vector& x, const Vector& y, double s) {
        for (int r = 0; r < p; ++r)
            for (int c = 0; c < p; ++c) m(r, c) += s * x[static_cast<std::size_t>(r)] * y[static_cast<std::size_t>(c)];
    };

    Matrix wInv;
    double logW = 0.0;
    if (!invertPositive(at.within, wInv, logW)) return false;
    std::vector<Matrix> cInv(d.sizes.size());
    Vector logC(d.sizes.size());
    // With family = 0.5, within = 2 and size 4, C_j is 0.5 + 2 / 4 = 1. cInv and logC follow the
    // order of d.sizes, so g.size indexes them directly.
    for (std::size_t s = 0; s < d.sizes.size(); ++s) {
        Matrix c = at.family;
        addScaled(c, at.within, 1.0 / d.sizes[s]);
        if (!invertPositive(c, cInv[s], logC[s])) return false;
    }
    std::vector<Matrix> M(a, Matrix(p, p)), X(a), H(a);
    std::vector<Vector> b(a, Vector(P, 0.0)), z(a);
    double f = (d.N - d.F) * logW + trace(product(wInv, d.within));
    // Only the scatter about the group mean can enter f here. The distance of the group mean from
    // its fitted value has to wait until mu and the population effects are known, and is added
    // from dev.
    for (const Group& g : d.groups) {
        const Matrix& ci = cInv[g.size];
        addScaled(M[g.population], ci, g.count);
        const Vector t = apply(ci, g.mean.data());
        for (std::size_t c = 0; c < P; ++c) b[g.population][c] += g.count * t[c];
        f += g.count * logC[g.size] + trace(product(ci, g.scatter));
    }
    Matrix S(p, p);
    Vector hz(P, 0.0);
    for (std::size_t i = 0; i < a; ++i) {
        double logM = 0.0;
        if (!invertPositive(M[i], X[i], logM)) return false;
        z[i] = apply(X[i], b[i].data());
        // D is added to X and never inverted itself, so it may be singular. For p = 1, M = 2 and D
        // = 0.5 give X = 0.5 and A = 1, and logA + logM = log 2 = log(1 + 0.5 * 2).
        if (withD) {
            Matrix A = X[i];
            addScaled(A, at.among, 1.0);
            double logA = 0.0;
            if (!invertPositive(A, H[i], logA)) return false;
            f += logA + logM;  // log|I + D M|
        } else {
            H[i] = M[i];
        }
        addScaled(S, H[i], 1.0);
        const Vector t = apply(H[i], z[i].data());
        for (std::size_t c = 0; c < P; ++c) hz[c] += t[c];
    }
    Matrix sInv;
    double logS = 0.0;
    if (!invertPositive(S, sInv, logS)) return false;
    f += logS;
    // The generalised least squares mean: H of 1 and 3 with z of 2 and 6 gives (2 + 18) / 4 = 5.
    // The log determinant of S added above is the restricted likelihood's term for estimating it.
    const Vector mu = apply(sInv, hz.data());
    // g_i = H_i (z_i - mu); D g_i is the predicted population effect.
    std::vector<Vector> gi(a), effect(a, Vector(P, 0.0));
    // With u = D g the penalty u^T D^-1 u becomes g^T D g, which again avoids inverting D. This
    // term and the squared dev below together make up the whole quadratic form of the family
    // means.
    for (std::size_t i = 0; i < a; ++i) {
        gi[i] = apply(H[i], minus(z[i], mu).data());
        if (withD) {
            effect[i] = apply(at.among, gi[i].data());
            f += bilinear(at.among, gi[i].data(), gi[i].data());
        }
    }
    std::vector<Vector> dev(d.groups.size());
    for (std::size_t k = 0; k < d.groups.size(); ++k) {
        const Group& g = d.groups[k];
        dev[k] = minus(minus(g.mean, mu), effect[g.population]);
        f += g.count * bilinear(cInv[g.size], dev[k].data(), dev[k].data());
    }
    // logSizes enters because a family's mean is used in place of its sum: |n C| = n^p |C|, so
    // size 4 with p = 2 adds log 16 = 2 log 4. N - 1 replaces N because the mean is estimated. A
    // result that is not finite is still left in value when false is returned.
    value = f + (d.N - 1) * p * std::log(kTwoPi) + p * d.logSizes;
    if (!std::isfinite(value)) return false;
    if (!grad) return true;

    // The gradient: through C_j for the family and within parts, directly for D and for the
    // within-family sums of squares.
    grad->within = scaled(wInv, d.N - d.F);
    // For p = 1 with N - F = 20, W = 2 and a sum of squares of 40, the two terms are 20 / 2 and 40
    // / 4 and cancel: this part alone is stationary at the within-family mean square.
    addScaled(grad->within, product(product(wInv, d.within), wInv), -1.0);
    grad->family = Matrix(p, p);
    grad->among = withD ? Matrix(p, p) : Matrix();
    // What each family of population i adds inside C_j^-1 (.) C_j^-1: K_i + T_i with
    // T = X H S^-1 H X (the mean's estimate) and K = X - X H X (the population effect's).
    std::vector<Matrix> KT(a);
    for (std::size_t i = 0; i < a; ++i) {
        const Matrix XH = product(X[i], H[i]);
        KT[i] = product(product(XH, sInv), product(H[i], X[i]));
        // Without D, X H X = X M X = X, so K is zero and only T remains.
        if (withD) {
            addScaled(KT[i], X[i], 1.0);
            addScaled(KT[i], product(XH, X[i]), -1.0);
            // The derivative by D is H - H S^-1 H - g g^T: the determinants give the first two
            // terms and the quadratic form gives the last.
            Matrix gd = H[i];
            addScaled(gd, product(product(H[i], sInv), H[i]), -1.0);
            addOuter(gd, gi[i], gi[i], -1.0);
            addScaled(grad->among, gd, 1.0);
        }
    }
    // gc is the derivative by this group's C_j. As C_j = family + within / n_j, it passes to
    // family in full and to within divided by the size, a quarter for families of 4.
    for (std::size_t k = 0; k < d.groups.size(); ++k) {
        const Group& g = d.groups[k];
        const Matrix& ci = cInv[g.size];
        Matrix inner = g.scatter;
        addScaled(inner, KT[g.population], g.count);
        addOuter(inner, dev[k], dev[k], g.count);
        Matrix gc = scaled(ci, g.count);
        addScaled(gc, product(product(ci, inner), ci), -1.0);
        addScaled(grad->family, gc, 1.0);
        addScaled(grad->within, gc, 1.0 / d.sizes[g.size]);
    }
    symmetrise(grad->within);
    symmetrise(grad->family);
    if (withD) symmetrise(grad->among);
    return true;
}

}  // namespace

// With q = 0 this takes interceptCriterion even if withGroups filled covariateGroups, which that
// function does not read.
bool criterion(const RemlData& d, const RemlComponents& at, double& value, RemlComponents* grad) {
    return d.q > 0 ? covariateCriterion(d, at, value, grad) : interceptCriterion(d, at, value, grad);
}

}  // namespace kervano::mv
