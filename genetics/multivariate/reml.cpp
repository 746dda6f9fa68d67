#include "reml.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "minimise.h"
#include "reml_data.h"

namespace kervano::mv {
namespace {

// --- The parameters: the lower triangles of the Cholesky factors -----------------------------

// L from the lower triangle, row by row.
Matrix factorOf(const double* theta, int p) {
    Matrix l(p, p);
    int e = 0;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) l(i, j) = theta[e++];
    return l;
}

Matrix fromFactor(const double* theta, int p) {
    const Matrix l = factorOf(theta, p);
    Matrix s = product(l, transposed(l));
    symmetrise(s);
    return s;
}

// d/dL of tr(G L L^T) = 2 G L, lower triangle.
void factorGradient(const Matrix& g, const double* theta, int p, double* out) {
    const Matrix gl = product(g, factorOf(theta, p));
    int e = 0;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) out[e++] = 2.0 * gl(i, j);
}

// The lower triangle of the Cholesky factor of s, with its eigenvalues raised to floor first
// so that the search starts inside the space and away from the flat point L = 0.
void appendFactor(const Matrix& s, double floor, std::vector<double>& theta) {
    Eigen e = symmetricEigen(s);
    for (double& l : e.values) l = std::max(l, floor);
    Matrix l;
    cholesky(rebuilt(e.values, e.vectors), l);
    const int p = s.rows();
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) theta.push_back(l(i, j));
}

// The parameters: the lower triangles of the factors of the within-family, among-family (unless
// the model leaves families out) and among-population components, in that order, each in the
// coordinates of its own orthogonal basis: a component is Q L L^T Q^T.
struct FactorObjective {
    const RemlData& data;
    bool withFamily, withD;
    std::vector<Matrix> bases;  // Q of each component; empty: the identity

    std::size_t offset(int component) const {
        const std::size_t t = static_cast<std::size_t>(data.p * (data.p + 1) / 2);
        return component == 0 ? 0 : component == 1 ? t : (withFamily ? 2 : 1) * t;
    }
    Matrix rotated(const Matrix& x, int component, bool back) const {
        if (bases.empty()) return x;
        const Matrix& q = bases[static_cast<std::size_t>(component)];
        return back ? product(product(q, x), transposed(q)) : transposedProduct(q, product(x, q));
    }
    RemlComponents components(const std::vector<double>& theta) const {
        const int p = data.p;
        RemlComponents c;
        c.within = rotated(fromFactor(&theta[offset(0)], p), 0, true);
        c.family = withFamily ? rotated(fromFactor(&theta[offset(1)], p), 1, true) : Matrix(p, p);
        if (withD) c.among = rotated(fromFactor(&theta[offset(2)], p), 2, true);
        return c;
    }
    // The parameters of components: each factor of Q^T S Q with its eigenvalues raised to floor.
    std::vector<double> parameters(const RemlComponents& c, double floor) const {
        std::vector<double> theta;
        appendFactor(rotated(c.within, 0, false), floor * 1e-1, theta);
        if (withFamily) appendFactor(rotated(c.family, 1, false), floor, theta);
        if (withD) appendFactor(rotated(c.among, 2, false), floor, theta);
        return theta;
    }
    // f, or infinity where the likelihood is not defined.
    double operator()(const std::vector<double>& theta, std::vector<double>& grad) const {
        const int p = data.p;
        RemlComponents g;
        double f = 0.0;
        if (!criterion(data, components(theta), f, &g)) return std::numeric_limits<double>::infinity();
        grad.assign(theta.size(), 0.0);
        factorGradient(rotated(g.within, 0, false), &theta[offset(0)], p, &grad[offset(0)]);
        if (withFamily) factorGradient(rotated(g.family, 1, false), &theta[offset(1)], p, &grad[offset(1)]);
        if (withD) factorGradient(rotated(g.among, 2, false), &theta[offset(2)], p, &grad[offset(2)]);
        return f;
    }
};

std::vector<double> unitScale(int p) { return std::vector<double>(static_cast<std::size_t>(p), 1.0); }

// The gradient G of -2 log L against each component S at a point: the largest entry of G S (0
// at a stationary point of the face of positive semi-definite matrices S lies on) and the
// smallest eigenvalue of G on the null space of S (at least 0 where no direction into the space
// lowers -2 log L).
RemlCheck faceCheck(const RemlData& d, const RemlComponents& c) {
    RemlCheck check;
    RemlComponents g;
    double f = 0.0;
    if (!criterion(d, c, f, &g)) {
        check.stationarity = std::numeric_limits<double>::infinity();
        return check;
    }
    check.scale = 1.0 + std::fabs(f);
    const auto look = [&](const Matrix& s, const Matrix& gs, bool bounded) {
        const Matrix gsS = product(gs, s);
        for (int i = 0; i < gsS.rows(); ++i)
            for (int j = 0; j < gsS.cols(); ++j) check.stationarity = std::max(check.stationarity, std::fabs(gsS(i, j)));
        if (!bounded) return;
        const Eigen e = symmetricEigen(s);
        const double top = std::max(e.values.front(), 0.0);
        std::vector<int> null;
        for (int k = 0; k < s.rows(); ++k)
            if (e.values[static_cast<std::size_t>(k)] <= 1e-8 * std::max(top, 1.0)) null.push_back(k);
        if (null.empty()) return;
        const int n = static_cast<int>(null.size());
        Matrix u(s.rows(), n);
        for (int i = 0; i < s.rows(); ++i)
            for (int k = 0; k < n; ++k) u(i, k) = e.vectors(i, null[static_cast<std::size_t>(k)]);
        const Eigen onNull = symmetricEigen(transposedProduct(u, product(gs, u)));
        check.boundary = std::min(check.boundary, onNull.values.back());
    };
    look(c.within, g.within, false);
    look(c.family, g.family, true);
    if (!c.among.empty()) look(c.among, g.among, true);
    return check;
}

}  // namespace

bool remlCriterion(const NestedScores& scores, const RemlComponents& at, double& value, RemlComponents* gradient) {
    return criterion(remlData(scores, unitScale(scores.p())), at, value, gradient);
}

RemlFit fitReml(const NestedScores& scores, bool withPopulations, bool withFamilies) {
    RemlFit fit;
    const int p = scores.p();
    withPopulations = withPopulations && scores.populations.size() >= 2;
    // The scores in units of their within-family standard deviations, so that every parameter
    // is of order 1; the search starts from the moment estimates (of the scores less their
    // covariates' effects).
    const Moments m = moments(residualised(scores));
    if (!(m.pooled.dfWithin > 0)) return fit;
    std::vector<double> scale(static_cast<std::size_t>(p));
    for (int c = 0; c < p; ++c) {
        const double v = m.pooled.msWithin(c, c);
        if (!(v > 0.0)) return fit;
        scale[static_cast<std::size_t>(c)] = std::sqrt(v);
    }
    const auto standardised = [&](const Matrix& x, double sign) {
        Matrix y = x;
        for (int a = 0; a < p; ++a)
            for (int b = 0; b < p; ++b) {
                const double s = scale[static_cast<std::size_t>(a)] * scale[static_cast<std::size_t>(b)];
                y(a, b) = sign > 0 ? x(a, b) / s : x(a, b) * s;
            }
        return y;
    };
    const RemlData data = remlData(scores, scale, true);
    FactorObjective objective{data, withFamilies, withPopulations, {}};

    // The start: the moment estimates of the standardised scores.
    RemlComponents moment{standardised(m.pooled.within, 1), standardised(m.pooled.family, 1),
                          withPopulations ? standardised(m.pooled.among, 1) : Matrix()};
    std::vector<double> theta = objective.parameters(moment, 1e-2), grad;
    bool stopped = minimise(objective, theta, fit.iterations);
    double f = objective(theta, grad);
    // The search on the factors can stall where a factor's first columns are near 0 although
    // the likelihood rises along the face the components lie on (a boundary ridge). Where the
    // gradient says the point may not be the maximum, the search starts again from the
    // components found, each factored in the basis of its own eigenvectors (largest first, so
    // that its null directions come last, where the factor moves freely) with its eigenvalues
    // raised a little inside the space. The point is the maximum when the gradient says so, or
    // when starting again raises the log-likelihood by no more than 1e-8.
    for (;;) {
        const RemlComponents at = objective.components(theta);
        fit.check = faceCheck(data, at);
        if (!stopped || fit.check.maximum() || fit.restarts >= kRemlRestarts) break;
        ++fit.restarts;
        FactorObjective turned = objective;
        turned.bases.clear();
        for (const Matrix* c : {&at.within, &at.family, &at.among})
            turned.bases.push_back(c->empty() ? Matrix() : symmetricEigen(*c).vectors);
        std::vector<double> again = turned.parameters(at, 1e-6);
        int steps = 0;
        const bool stoppedAgain = minimise(turned, again, steps);
        fit.iterations += steps;
        const double fAgain = turned(again, grad);
        if (!(fAgain < f - 2e-8)) {
            fit.check.confirmed = true;
            break;
        }
        objective.bases = turned.bases;
        theta.swap(again);
        f = fAgain;
        stopped = stoppedAgain;
    }
    fit.converged = stopped && (fit.check.maximum() || fit.check.confirmed);
    const RemlComponents found = objective.components(theta);
    fit.estimate.within = standardised(found.within, -1);
    fit.estimate.family = standardised(found.family, -1);
    if (withPopulations) fit.estimate.among = standardised(found.among, -1);
    double value = 0.0;
    if (!remlCriterion(scores, fit.estimate, value)) {
        fit.converged = false;
        return fit;
    }
    fit.logLikelihood = -0.5 * value;
    return fit;
}

RemlErrors remlErrors(const NestedScores& scores, const RemlFit& fit) {
    RemlErrors e;
    if (scores.p() != 1 || !fit.converged) return e;
    const RemlData data = remlData(scores, unitScale(1));
    const bool withD = !fit.estimate.among.empty();
    const int n = withD ? 3 : 2;
    std::vector<double> at{fit.estimate.within(0, 0), fit.estimate.family(0, 0)};
    if (withD) at.push_back(fit.estimate.among(0, 0));
    const auto gradientAt = [&](const std::vector<double>& x, std::vector<double>& g) {
        RemlComponents c{Matrix(1, 1, x[0]), Matrix(1, 1, x[1]), withD ? Matrix(1, 1, x[2]) : Matrix()};
        RemlComponents grad;
        double value = 0.0;
        if (!criterion(data, c, value, &grad)) return false;
        g = {grad.within(0, 0), grad.family(0, 0)};
        if (withD) g.push_back(grad.among(0, 0));
        return true;
    };
    // Second derivatives in the variances themselves; a component at 0 is stepped across,
    // which the likelihood allows while every C_j and X + D stays positive definite.
    Matrix hessian(n, n);
    for (int k = 0; k < n; ++k) {
        const double h = 1e-4 * std::max(std::fabs(at[static_cast<std::size_t>(k)]), 1e-2 * at[0]);
        std::vector<double> up = at, down = at, gUp, gDown;
        up[static_cast<std::size_t>(k)] += h;
        down[static_cast<std::size_t>(k)] -= h;
        if (!gradientAt(up, gUp) || !gradientAt(down, gDown)) return e;
        for (int j = 0; j < n; ++j) hessian(j, k) = (gUp[static_cast<std::size_t>(j)] - gDown[static_cast<std::size_t>(j)]) / (2.0 * h);
    }
    symmetrise(hessian);
    // The information is half the Hessian of -2 log L; the covariance its inverse. Where it is
    // not positive definite because a component sits at its bound 0, the components at the bound
    // are left out of it: the others get their errors with those held at 0.
    std::vector<int> kept;
    for (int k = 0; k < n; ++k) kept.push_back(k);
    Matrix inverse;
    double logDet = 0.0;
    if (!invertPositive(scaled(hessian, 0.5), inverse, logDet)) {
        kept = {0};
        e.familyBound = at[1] <= 1e-6 * at[0];
        e.amongBound = withD && at[2] <= 1e-6 * at[0];
        if (!e.familyBound) kept.push_back(1);
        if (withD && !e.amongBound) kept.push_back(2);
        if (static_cast<int>(kept.size()) == n) return e;
        const int m = static_cast<int>(kept.size());
        Matrix reduced(m, m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) reduced(i, j) = 0.5 * hessian(kept[static_cast<std::size_t>(i)], kept[static_cast<std::size_t>(j)]);
        Matrix reducedInverse;
        if (!invertPositive(reduced, reducedInverse, logDet)) return e;
        inverse = Matrix(n, n);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                inverse(kept[static_cast<std::size_t>(i)], kept[static_cast<std::size_t>(j)]) = reducedInverse(i, j);
    }
    e.defined = true;
    e.covariance = inverse;
    e.within = std::sqrt(inverse(0, 0));
    e.family = std::sqrt(inverse(1, 1));
    if (withD) e.among = std::sqrt(inverse(2, 2));
    return e;
}

}  // namespace kervano::mv
