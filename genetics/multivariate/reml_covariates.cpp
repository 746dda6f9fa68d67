// The REML criterion with covariates as fixed effects: y = Theta^T (1, x) + population effect +
// family effect + within-family deviation, Theta ((q + 1) x p) the intercepts and slopes. The
// within-family contrasts carry the slopes and the within-family part (N - F contrasts of
// covariance W); the family means carry the intercepts, the slopes again and the covariance of
// the nested model. The fixed effects are estimated jointly from both (generalised least
// squares), and -2 log L = (N - F) log|W| + sum log|V_i| + log|A| + (y - X Theta)^T V^-1 (y - X Theta)
// + (N - q - 1) p log 2pi + p sum log n_j, A = X^T V^-1 X the information of Theta.
//
// Theta is handled as the vector theta with element (t, k) at t r + k (trait t, term k of
// z = (1, x), r = q + 1), so that the mean of a family is Z theta with Z = I_p (x) z^T.
#include <cmath>

#include "eigen_views.h"
#include "reml_data.h"

namespace kervano::mv {
namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// a (x) b for a p x p a and an r x r b, in the (t, k) order.
void addKronecker(Matrix& out, const Matrix& a, const Matrix& b, double s) {
    const int p = a.rows(), r = b.rows();
    View o = view(out);
    for (int t = 0; t < p; ++t)
        for (int u = 0; u < p; ++u) {
            const double x = s * a(t, u);
            if (x != 0.0) o.block(t * r, u * r, r, r) += x * view(b);
        }
}

// sum over k, l of m[(t, k), (u, l)] b(k, l), for every t, u: the trace of each r x r block of m
// against b.
Matrix blockTraces(const Matrix& m, const Matrix& b, int p) {
    const int r = b.rows();
    Matrix out(p, p);
    for (int t = 0; t < p; ++t)
        for (int u = 0; u < p; ++u) out(t, u) = view(m).block(t * r, u * r, r, r).cwiseProduct(view(b)).sum();
    return out;
}

// C^-1 (x) z summed: the p r x p matrix with element ((t, k), u) = z_k C^-1(t, u).
void addColumns(Matrix& out, const Matrix& cInv, const std::vector<double>& z, double s) {
    const int p = cInv.rows(), r = static_cast<int>(z.size());
    const ConstVector zs(z.data(), r);
    for (int t = 0; t < p; ++t) view(out).block(t * r, 0, r, p) += (s * zs) * view(cInv).row(t);
}

// Theta as an r x p matrix.
Matrix thetaMatrix(const std::vector<double>& theta, int p, int r) {
    Matrix m(r, p);
    for (int t = 0; t < p; ++t)
        for (int k = 0; k < r; ++k) m(k, t) = theta[static_cast<std::size_t>(t * r + k)];
    return m;
}

// The p x p r matrix I (x) z^T for z summed over c families (sum z given).
Matrix designOf(const std::vector<double>& z, int p) {
    const int r = static_cast<int>(z.size());
    Matrix m(p, p * r);
    for (int t = 0; t < p; ++t)
        for (int k = 0; k < r; ++k) m(t, t * r + k) = z[static_cast<std::size_t>(k)];
    return m;
}

}  // namespace

bool covariateCriterion(const RemlData& d, const RemlComponents& at, double& value, RemlComponents* grad) {
    const int p = d.p, q = d.q, r = q + 1, pr = p * r;
    const std::size_t a = static_cast<std::size_t>(d.populations);
    const bool withD = !at.among.empty();
    Matrix wInv;
    double logW = 0.0;
    if (!invertPositive(at.within, wInv, logW)) return false;
    std::vector<Matrix> cInv(d.sizes.size());
    std::vector<double> logC(d.sizes.size());
    for (std::size_t s = 0; s < d.sizes.size(); ++s) {
        Matrix c = at.family;
        addScaled(c, at.within, 1.0 / d.sizes[s]);
        if (!invertPositive(c, cInv[s], logC[s])) return false;
    }
    // Sxx with a zero row and column for the intercept.
    Matrix sxx(r, r);
    for (int k = 0; k < q; ++k)
        for (int l = 0; l < q; ++l) sxx(k + 1, l + 1) = d.xWithin(k, l);
    const Matrix sxyW = q > 0 ? product(d.xyWithin, wInv) : Matrix();  // q x p

    // Per population: M = sum C^-1, K = (D^-1 + M)^-1 = X - X H X (0 without D), the sums
    // Zbar = sum C^-1 (x) z (as p r x p) and tbar = sum C^-1 ybar.
    std::vector<Matrix> M(a, Matrix(p, p)), K(a), H(a), Zbar(a, Matrix(pr, p));
    std::vector<std::vector<double>> tbar(a, std::vector<double>(static_cast<std::size_t>(p), 0.0));
    Matrix A(pr, pr);
    std::vector<double> b(static_cast<std::size_t>(pr), 0.0);
    double f = (d.N - d.F) * logW, c0 = trace(product(wInv, d.within));
    addKronecker(A, wInv, sxx, 1.0);
    for (int t = 0; t < p; ++t)
        for (int k = 0; k < q; ++k) b[static_cast<std::size_t>(t * r + k + 1)] += sxyW(k, t);
    for (const CovariateGroup& g : d.covariateGroups) {
        const Matrix& ci = cInv[g.size];
        addScaled(M[g.population], ci, g.count);
        addColumns(Zbar[g.population], ci, g.z, 1.0);
        const std::vector<double> cy = apply(ci, g.y.data());
        for (int t = 0; t < p; ++t) tbar[g.population][static_cast<std::size_t>(t)] += cy[static_cast<std::size_t>(t)];
        addKronecker(A, ci, g.zz, 1.0);
        // sum z ybar^T C^-1, element (t, k) at t r + k.
        const Matrix zyc = product(g.zy, ci);
        for (int t = 0; t < p; ++t)
            for (int k = 0; k < r; ++k) b[static_cast<std::size_t>(t * r + k)] += zyc(k, t);
        f += g.count * logC[g.size];
        c0 += trace(product(ci, g.yy));
    }
    for (std::size_t i = 0; i < a; ++i) {
        if (!withD) {
            K[i] = Matrix(p, p);
            H[i] = M[i];
            continue;
        }
        Matrix X;
        double logM = 0.0, logA = 0.0;
        if (!invertPositive(M[i], X, logM)) return false;
        Matrix sum = X;
        addScaled(sum, at.among, 1.0);
        if (!invertPositive(sum, H[i], logA)) return false;
        f += logA + logM;  // log|I + D M|
        K[i] = X;
        addScaled(K[i], product(product(X, H[i]), X), -1.0);
        symmetrise(K[i]);
        const Matrix zk = product(Zbar[i], K[i]);
        addScaled(A, product(zk, transposed(Zbar[i])), -1.0);
        const std::vector<double> kt = apply(zk, tbar[i].data());
        for (int e = 0; e < pr; ++e) b[static_cast<std::size_t>(e)] -= kt[static_cast<std::size_t>(e)];
        c0 -= bilinear(K[i], tbar[i].data(), tbar[i].data());
    }
    symmetrise(A);
    Matrix aInv;
    double logA = 0.0;
    if (!invertPositive(A, aInv, logA)) return false;
    const std::vector<double> theta = apply(aInv, b.data());
    double quadratic = c0;
    for (int e = 0; e < pr; ++e) quadratic -= b[static_cast<std::size_t>(e)] * theta[static_cast<std::size_t>(e)];
    value = f + logA + quadratic + (d.N - r) * p * std::log(kTwoPi) + p * d.logSizes;
    if (!std::isfinite(value)) return false;
    if (!grad) return true;

    const Matrix T = thetaMatrix(theta, p, r);  // r x p
    Matrix B(q, p);
    for (int k = 0; k < q; ++k)
        for (int t = 0; t < p; ++t) B(k, t) = T(k + 1, t);
    // The within-family residual cross-products R = Syy - B^T Sxy - Sxy^T B + B^T Sxx B.
    Matrix R = d.within;
    if (q > 0) {
        const Matrix bxy = transposedProduct(B, d.xyWithin);
        addScaled(R, bxy, -1.0);
        addScaled(R, transposed(bxy), -1.0);
        addScaled(R, transposedProduct(B, product(d.xWithin, B)), 1.0);
    }
    grad->within = scaled(wInv, d.N - d.F);
    addScaled(grad->within, product(product(wInv, R), wInv), -1.0);
    // log|A| through W (x) Sxx: -W^-1 P W^-1, P the block traces of A^-1 against Sxx.
    addScaled(grad->within, product(product(wInv, blockTraces(aInv, sxx, p)), wInv), -1.0);
    grad->family = Matrix(p, p);
    grad->among = withD ? Matrix(p, p) : Matrix();

    // Per population: u = sum C^-1 r (r the residual family means), the sums of the terms of
    // every family's part, and their totals for D.
    std::vector<std::vector<double>> u(a, std::vector<double>(static_cast<std::size_t>(p), 0.0));
    for (const CovariateGroup& g : d.covariateGroups) {
        std::vector<double> rs = g.y;  // sum of residuals: ysum - T^T zsum
        for (int t = 0; t < p; ++t)
            for (int k = 0; k < r; ++k) rs[static_cast<std::size_t>(t)] -= T(k, t) * g.z[static_cast<std::size_t>(k)];
        const std::vector<double> cr = apply(cInv[g.size], rs.data());
        for (int t = 0; t < p; ++t) u[g.population][static_cast<std::size_t>(t)] += cr[static_cast<std::size_t>(t)];
    }
    std::vector<std::vector<double>> sTotal(a, std::vector<double>(static_cast<std::size_t>(p), 0.0));
    std::vector<Matrix> uTotal(a, Matrix(p, pr));
    for (const CovariateGroup& g : d.covariateGroups) {
        const std::size_t i = g.population;
        const Matrix& ci = cInv[g.size];
        const std::vector<double> ku = apply(K[i], u[i].data());
        // sum r r^T = yy - T^T zy - zy^T T + T^T zz T, then the terms of (r - K u).
        Matrix rr = g.yy;
        const Matrix tzy = transposedProduct(T, g.zy);
        addScaled(rr, tzy, -1.0);
        addScaled(rr, transposed(tzy), -1.0);
        addScaled(rr, transposedProduct(T, product(g.zz, T)), 1.0);
        std::vector<double> rs = g.y;
        for (int t = 0; t < p; ++t)
            for (int k = 0; k < r; ++k) rs[static_cast<std::size_t>(t)] -= T(k, t) * g.z[static_cast<std::size_t>(k)];
        for (int t = 0; t < p; ++t)
            for (int v = 0; v < p; ++v)
                rr(t, v) += -rs[static_cast<std::size_t>(t)] * ku[static_cast<std::size_t>(v)] -
                            ku[static_cast<std::size_t>(t)] * rs[static_cast<std::size_t>(v)] +
                            g.count * ku[static_cast<std::size_t>(t)] * ku[static_cast<std::size_t>(v)];
        std::vector<double> centred = rs;
        for (int t = 0; t < p; ++t) centred[static_cast<std::size_t>(t)] -= g.count * ku[static_cast<std::size_t>(t)];
        const std::vector<double> sSum = apply(ci, centred.data());
        for (int t = 0; t < p; ++t) sTotal[i][static_cast<std::size_t>(t)] += sSum[static_cast<std::size_t>(t)];
        // log|A| through C: sum (Z - Y) A^-1 (Z - Y)^T with Y = K Zbar^T (p x p r).
        const Matrix Y = product(K[i], transposed(Zbar[i]));
        const Matrix zSum = designOf(g.z, p);
        Matrix za = blockTraces(aInv, g.zz, p);
        const Matrix zaY = product(product(zSum, aInv), transposed(Y));
        addScaled(za, zaY, -1.0);
        addScaled(za, transposed(zaY), -1.0);
        addScaled(za, scaled(product(product(Y, aInv), transposed(Y)), g.count), 1.0);
        Matrix cTerm = za;
        addScaled(cTerm, rr, 1.0);
        // U summed over the group: C^-1 (sum Z - count Y).
        Matrix us = zSum;
        addScaled(us, Y, -g.count);
        addScaled(uTotal[i], product(ci, us), 1.0);
        Matrix gc = scaled(ci, g.count);
        addScaled(gc, scaled(product(product(ci, K[i]), ci), g.count), -1.0);
        addScaled(gc, product(product(ci, cTerm), ci), -1.0);
        addScaled(grad->family, gc, 1.0);
        addScaled(grad->within, gc, 1.0 / d.sizes[g.size]);
    }
    if (withD)
        for (std::size_t i = 0; i < a; ++i) {
            Matrix gd = H[i];
            for (int t = 0; t < p; ++t)
                for (int v = 0; v < p; ++v) gd(t, v) -= sTotal[i][static_cast<std::size_t>(t)] * sTotal[i][static_cast<std::size_t>(v)];
            addScaled(gd, product(product(uTotal[i], aInv), transposed(uTotal[i])), -1.0);
            addScaled(grad->among, gd, 1.0);
        }
    symmetrise(grad->within);
    symmetrise(grad->family);
    if (withD) symmetrise(grad->among);
    return true;
}

}  // namespace kervano::mv
