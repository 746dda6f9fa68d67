#include "animal_reml.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "platform/platform.h"

namespace kervano::am {

namespace {

constexpr double kLog2Pi = 1.8378770664093454836;  // log(2 pi)
// A canonical score whose genetic variance (in units of its residual variance) is below this is
// taken to have none: its equations would lose the digits the traces need, and at 0 it is fitted
// by least squares, exactly.
constexpr double kLeastRatio = 1e-8;
// The least residual variance of any combination of the scores, each in units of its phenotypic
// standard deviation.
constexpr double kLeastResidual = 1e-6;
// A canonical genetic variance below -kOutside (of the largest, or of 1) leaves the space.
constexpr double kOutside = 1e-10;

using Eigen::MatrixXd;
using Eigen::VectorXd;

// dG / dtheta for the parameter (k, l) of a p x p symmetric matrix.
MatrixXd unit(int p, int k, int l) {
    MatrixXd e = MatrixXd::Zero(p, p);
    e(k, l) = 1.0;
    e(l, k) = 1.0;
    return e;
}

struct Canonical {
    MatrixXd T, Tinv;
    VectorXd lambda;
    double logDetR = 0.0;
};

// One over the phenotypic standard deviation of each score: the units in which tests of size
// are made, so that scores in any units are treated alike.
bool unitScale(const MatrixXd& G, const MatrixXd& R, VectorXd& s) {
    s = (G.diagonal() + R.diagonal()).cwiseSqrt().cwiseInverse();
    return s.allFinite() && s.minCoeff() > 0.0;
}

bool canonical(const MatrixXd& G, const MatrixXd& R, Canonical& c) {
    VectorXd s;
    if (!unitScale(G, R, s)) return false;
    const Eigen::SelfAdjointEigenSolver<MatrixXd> scaled(s.asDiagonal() * R * s.asDiagonal(), Eigen::EigenvaluesOnly);
    if (scaled.info() != Eigen::Success || !(scaled.eigenvalues().minCoeff() > 1e-12)) return false;
    const Eigen::SelfAdjointEigenSolver<MatrixXd> er(R);
    if (er.info() != Eigen::Success) return false;
    const VectorXd& rho = er.eigenvalues();
    if (!(rho.minCoeff() > 0.0) || !rho.allFinite()) return false;
    const MatrixXd& Q = er.eigenvectors();
    const MatrixXd half = Q * rho.cwiseSqrt().asDiagonal() * Q.transpose();
    const MatrixXd halfInv = Q * rho.cwiseSqrt().cwiseInverse().asDiagonal() * Q.transpose();
    MatrixXd M = halfInv * G * halfInv;
    M = 0.5 * (M + M.transpose());
    const Eigen::SelfAdjointEigenSolver<MatrixXd> eg(M);
    if (eg.info() != Eigen::Success) return false;
    c.lambda = eg.eigenvalues();
    if (!c.lambda.allFinite() || c.lambda.minCoeff() < -kOutside * std::max(1.0, c.lambda.maxCoeff())) return false;
    for (Eigen::Index i = 0; i < c.lambda.size(); ++i)
        if (c.lambda[i] < kLeastRatio) c.lambda[i] = 0.0;
    c.T = eg.eigenvectors().transpose() * halfInv;
    c.Tinv = half * eg.eigenvectors();
    c.logDetR = rho.array().log().sum();
    return true;
}

// One canonical score's system at its point; without genetic variance, least squares.
struct ScoreSystem {
    MixedModel::Factor factor;
    bool leastSquares = false;
    VectorXd a, b, e;
    double m2LogLik = 0.0, traceAinvCaa = 0.0;
};

// Least squares on the fixed effects, for the canonical scores without genetic variance.
struct LeastSquares {
    Eigen::LLT<MatrixXd> xtx;
    double logDet = 0.0;  // log|X'X|
    double traceK = 0.0;  // tr((I - H) Z A Z')
    explicit LeastSquares(const AnimalData& d) : xtx(d.X.transpose() * d.X) {
        logDet = 2.0 * xtx.matrixLLT().diagonal().array().log().sum();
        const int n = d.records(), q = d.genealogy.animals(), r = static_cast<int>(d.X.cols());
        MatrixXd ZtX = MatrixXd::Zero(q, r), AZtX(q, r);
        for (int k = 0; k < n; ++k) {
            const int a = d.recordAnimal[static_cast<std::size_t>(k)];
            traceK += 1.0 + d.relationship.inbreeding[static_cast<std::size_t>(a)];
            ZtX.row(a) += d.X.row(k);
        }
        for (int c = 0; c < r; ++c) relationshipTimes(d.genealogy, d.relationship, ZtX.col(c).data(), AZtX.col(c).data());
        traceK -= xtx.solve(ZtX.transpose() * AZtX).trace();
    }
    VectorXd residual(const AnimalData& d, const VectorXd& y) const { return y - d.X * xtx.solve(d.X.transpose() * y); }
};

}  // namespace

int parameterCount(int p) { return p * (p + 1); }

VectorXd parametersOf(const MatrixXd& G, const MatrixXd& R) {
    const int p = static_cast<int>(G.rows()), half = p * (p + 1) / 2;
    VectorXd theta(2 * half);
    for (int i = 0, k = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j, ++k) {
            theta[k] = G(i, j);
            theta[half + k] = R(i, j);
        }
    return theta;
}

void matricesOf(const VectorXd& theta, int p, MatrixXd& G, MatrixXd& R) {
    const int half = p * (p + 1) / 2;
    G.resize(p, p);
    R.resize(p, p);
    for (int i = 0, k = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j, ++k) {
            G(i, j) = G(j, i) = theta[k];
            R(i, j) = R(j, i) = theta[half + k];
        }
}

namespace {

// The point, with the systems kept (their factors serve the AI solves, then become the selected
// inverses the traces come from).
RemlPoint evaluate(const AnimalData& d, const MixedModel& m, const MatrixXd& Y, const MatrixXd& G, const MatrixXd& R,
                   bool withInformation, std::vector<std::unique_ptr<ScoreSystem>>& systems) {
    RemlPoint point;
    Canonical c;
    if (!canonical(G, R, c)) return point;
    const int p = static_cast<int>(Y.cols()), n = d.records(), q = m.animals(), r = m.fixed();
    const MatrixXd Yt = Y * c.T.transpose();
    while (static_cast<int>(systems.size()) < p) systems.push_back(std::make_unique<ScoreSystem>());
    std::vector<char> ok(static_cast<std::size_t>(p), 0);
    std::optional<LeastSquares> ls;
    if (c.lambda.minCoeff() == 0.0) ls.emplace(d);
    forEachReplicate(static_cast<std::size_t>(p), [&](std::size_t i) {
        ScoreSystem& s = *systems[i];
        const double lambda = c.lambda[static_cast<Eigen::Index>(i)];
        const VectorXd y = Yt.col(static_cast<Eigen::Index>(i));
        s.leastSquares = lambda == 0.0;
        if (s.leastSquares) {
            // The limit of q log lambda + log|A| + log|C| as lambda goes to 0 is log|X'X|.
            s.e = ls->residual(d, y);
            s.traceAinvCaa = 0.0;
            s.m2LogLik = ls->logDet - d.relationship.logDet + y.dot(s.e);
            ok[i] = 1;
            return;
        }
        if (!s.factor.compute(m, lambda)) return;
        s.factor.solve(m, y.data(), s.a, s.b, s.e);
        s.m2LogLik = q * std::log(lambda) + s.factor.logDet() + y.dot(s.e);
        ok[i] = 1;
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return point;

    point.T = c.T;
    point.lambda = c.lambda;
    MatrixXd E(n, p), ZtE = MatrixXd::Zero(q, p);
    double m2 = p * ((n - r) * kLog2Pi + d.relationship.logDet + 2.0 * d.covariateLogScale) + (n - r) * c.logDetR;
    for (int i = 0; i < p; ++i) {
        const ScoreSystem& s = *systems[static_cast<std::size_t>(i)];
        m2 += s.m2LogLik;
        E.col(i) = s.e;
        for (int k = 0; k < n; ++k) ZtE(d.recordAnimal[static_cast<std::size_t>(k)], i) += s.e[k];
    }
    if (!std::isfinite(m2)) return point;
    point.logLik = -0.5 * m2;
    // F = A Z'E: the genetic side of every quadratic form.
    MatrixXd F(q, p);
    for (int i = 0; i < p; ++i) relationshipTimes(d.genealogy, d.relationship, ZtE.col(i).data(), F.col(i).data());
    point.residualCross = E.transpose() * E;
    point.geneticCross = ZtE.transpose() * F;
    point.geneticCross = 0.5 * (point.geneticCross + point.geneticCross.transpose());
    point.valid = true;
    // The traces come from the selected inverses, which take the factors' places: they come
    // last, once the factors have served every solve.
    const auto trace = [&](std::size_t i) {
        ScoreSystem& s = *systems[i];
        s.traceAinvCaa = s.leastSquares ? 0.0 : s.factor.traceAinvCaa(m);
    };
    const auto keepTraces = [&] {
        point.traceAinvCaa.resize(p);
        for (int i = 0; i < p; ++i) point.traceAinvCaa[i] = systems[static_cast<std::size_t>(i)]->traceAinvCaa;
    };
    if (!withInformation) {
        forEachReplicate(static_cast<std::size_t>(p), trace);
        keepTraces();
        return point;
    }

    // The AI matrix: 1/2 y'P V_a P V_b P y, from P_i applied to the 2p vectors Z F_j and E_j.
    MatrixXd B(n, 2 * p);
    for (int j = 0; j < p; ++j)
        for (int k = 0; k < n; ++k) B(k, j) = F(d.recordAnimal[static_cast<std::size_t>(k)], j);
    B.rightCols(p) = E;
    std::vector<MatrixXd> Qi(static_cast<std::size_t>(p));
    forEachReplicate(static_cast<std::size_t>(p), [&](std::size_t i) {
        const ScoreSystem& s = *systems[i];
        MatrixXd PB(n, 2 * p);
        if (s.leastSquares)
            for (int j = 0; j < 2 * p; ++j) PB.col(j) = ls->residual(d, B.col(j));
        else
            PB = s.factor.residuals(m, B);
        MatrixXd Q = B.transpose() * PB;
        Qi[i] = 0.5 * (Q + Q.transpose());
        trace(i);
    });
    keepTraces();

    // Traces of P K and of P for each canonical score: tr(P_i Z A Z') = q / l - tr(A^-1 C^aa) / l^2,
    // and tr(P_i V_i) = n - r gives tr(P_i).
    VectorXd tK(p), tI(p);
    for (int i = 0; i < p; ++i) {
        const double l = c.lambda[i];
        tK[i] = l == 0.0 ? ls->traceK : q / l - point.traceAinvCaa[i] / (l * l);
        tI[i] = (n - r) - l * tK[i];
    }
    point.traceK = tK;
    const MatrixXd MK = c.T.transpose() * tK.asDiagonal() * c.T;
    const MatrixXd MI = c.T.transpose() * tI.asDiagonal() * c.T;
    const MatrixXd SK = c.T.transpose() * point.geneticCross * c.T;
    const MatrixXd SI = c.T.transpose() * point.residualCross * c.T;
    const int half = p * (p + 1) / 2, count = 2 * half;
    point.score.resize(count);
    std::vector<MatrixXd> M(static_cast<std::size_t>(count));  // T E_theta T'
    for (int i = 0, k = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j, ++k) {
            const double w = i == j ? 1.0 : 2.0;
            point.score[k] = -0.5 * w * (MK(i, j) - SK(i, j));
            point.score[half + k] = -0.5 * w * (MI(i, j) - SI(i, j));
            M[static_cast<std::size_t>(k)] = M[static_cast<std::size_t>(half + k)] = c.T * unit(p, i, j) * c.T.transpose();
        }
    point.information.resize(count, count);
    std::vector<MatrixXd> C(static_cast<std::size_t>(count), MatrixXd::Zero(2 * p, p));  // c_theta,i as columns
    for (int t = 0; t < count; ++t) C[static_cast<std::size_t>(t)].block(t < half ? 0 : p, 0, p, p) = M[static_cast<std::size_t>(t)];
    for (int a = 0; a < count; ++a)
        for (int b = 0; b <= a; ++b) {
            double sum = 0.0;
            for (int i = 0; i < p; ++i)
                sum += C[static_cast<std::size_t>(a)].col(i).dot(Qi[static_cast<std::size_t>(i)] * C[static_cast<std::size_t>(b)].col(i));
            point.information(a, b) = point.information(b, a) = 0.5 * sum;
        }
    return point;
}

// The EM step from a point: the conditional expectations of the genetic and residual cross
// products in the canonical scale, carried back.
void emStep(const RemlPoint& at, int q, int n, int r, MatrixXd& G, MatrixXd& R) {
    const int p = static_cast<int>(at.lambda.size());
    MatrixXd Gt = at.lambda.asDiagonal() * at.geneticCross * at.lambda.asDiagonal();
    MatrixXd Rt = at.residualCross;
    for (int i = 0; i < p; ++i) {
        Gt(i, i) += at.traceAinvCaa[i];
        // tr(W'W C^-1): r + q - tr(A^-1 C^aa) / lambda, which tends to r as lambda goes to 0.
        Rt(i, i) += at.lambda[i] == 0.0 ? r : (r + q) - at.traceAinvCaa[i] / at.lambda[i];
    }
    Gt /= q;
    Rt /= n;
    const MatrixXd Tinv = at.T.inverse();
    G = Tinv * Gt * Tinv.transpose();
    R = Tinv * Rt * Tinv.transpose();
    G = 0.5 * (G + G.transpose());
    R = 0.5 * (R + R.transpose());
}

// The point brought back into the space: the eigenvalues of R, in units of each score's
// phenotypic standard deviation, raised to at least kLeastResidual (a residual variance of 0 is
// the boundary, where the scores would be their breeding values), then the negative eigenvalues
// of R^-1/2 G R^-1/2 set to 0, the nearest point of the space in the canonical scale.
bool ontoSpace(MatrixXd& G, MatrixXd& R) {
    VectorXd s;
    if (!unitScale(G, R, s)) return false;
    const Eigen::SelfAdjointEigenSolver<MatrixXd> scaled(s.asDiagonal() * R * s.asDiagonal());
    if (scaled.info() != Eigen::Success) return false;
    const MatrixXd units = s.cwiseInverse().asDiagonal() * scaled.eigenvectors();
    R = units * scaled.eigenvalues().cwiseMax(kLeastResidual).asDiagonal() * units.transpose();
    R = 0.5 * (R + R.transpose());
    const Eigen::SelfAdjointEigenSolver<MatrixXd> er(R);
    if (er.info() != Eigen::Success) return false;
    const MatrixXd& Q = er.eigenvectors();
    const VectorXd rho = er.eigenvalues();
    if (!(rho.minCoeff() > 0.0)) return false;
    const VectorXd root = rho.cwiseSqrt();
    const MatrixXd half = Q * root.asDiagonal() * Q.transpose(), halfInv = Q * root.cwiseInverse().asDiagonal() * Q.transpose();
    MatrixXd M = halfInv * G * halfInv;
    const Eigen::SelfAdjointEigenSolver<MatrixXd> eg(0.5 * (M + M.transpose()));
    if (eg.info() != Eigen::Success) return false;
    M = eg.eigenvectors() * eg.eigenvalues().cwiseMax(0.0).asDiagonal() * eg.eigenvectors().transpose();
    G = half * M * half;
    G = 0.5 * (G + G.transpose());
    return true;
}

// The Newton step along the boundary: the genetic covariances among the canonical scores in none
// (those without genetic variance) held at 0, the others free. A genetic covariance x between
// such a score i and a score j with genetic variance l_j turns the null direction, which costs
// the likelihood x^2 / l_j times its slope g_i < 0 towards the inside; that curvature is added to
// the AI matrix, without which steps along the boundary overshoot. From the KKT system.
VectorXd boundaryStep(const RemlPoint& at, const std::vector<int>& none) {
    const int p = static_cast<int>(at.T.rows()), half = p * (p + 1) / 2, count = 2 * half;
    const int k = static_cast<int>(none.size() * (none.size() + 1) / 2);
    std::vector<MatrixXd> M;  // T E_theta T' of the genetic parameters
    for (int i = 0; i < p; ++i)
        for (int j = 0; j <= i; ++j) M.push_back(at.T * unit(p, i, j) * at.T.transpose());
    MatrixXd kkt = MatrixXd::Zero(count + k, count + k);
    kkt.topLeftCorner(count, count) = at.information;
    std::vector<bool> isNone(static_cast<std::size_t>(p), false);
    for (int i : none) isNone[static_cast<std::size_t>(i)] = true;
    for (int i : none) {
        const double slope = std::max(0.0, at.traceK[i] - at.geneticCross(i, i));  // -2 g_i
        for (int j = 0; j < p; ++j) {
            if (isNone[static_cast<std::size_t>(j)]) continue;
            VectorXd c(half);
            for (int t = 0; t < half; ++t) c[t] = M[static_cast<std::size_t>(t)](i, j);
            kkt.topLeftCorner(half, half) += (slope / at.lambda[j]) * c * c.transpose();
        }
    }
    int row = count;
    for (std::size_t x = 0; x < none.size(); ++x)
        for (std::size_t y = 0; y <= x; ++y, ++row)
            for (int t = 0; t < half; ++t) kkt(row, t) = kkt(t, row) = M[static_cast<std::size_t>(t)](none[x], none[y]);
    // Solved on parameters scaled to unit curvature and constraints scaled to unit length: the
    // variances of scores can differ by orders of magnitude, and unscaled, the constraints would
    // fall below the rounding of the curvature and be lost.
    VectorXd scale(count + k);
    for (int t = 0; t < count; ++t) scale[t] = kkt(t, t) > 0.0 ? 1.0 / std::sqrt(kkt(t, t)) : 1.0;
    for (int c = count; c < count + k; ++c) {
        const double length = kkt.row(c).head(count).cwiseProduct(scale.head(count).transpose()).norm();
        scale[c] = length > 0.0 ? 1.0 / length : 1.0;
    }
    kkt = scale.asDiagonal() * kkt * scale.asDiagonal();
    VectorXd rhs = VectorXd::Zero(count + k);
    rhs.head(count) = scale.head(count).cwiseProduct(at.score);
    return scale.head(count).cwiseProduct(kkt.fullPivLu().solve(rhs).head(count));
}

}  // namespace

RemlPoint remlPoint(const AnimalData& d, const MixedModel& m, const MatrixXd& Y, const MatrixXd& G, const MatrixXd& R,
                    bool withInformation) {
    std::vector<std::unique_ptr<ScoreSystem>> systems;
    return evaluate(d, m, Y, G, R, withInformation, systems);
}

RemlFitResult fitAnimalReml(const AnimalData& d, const MixedModel& m, const MatrixXd& Y, const MatrixXd& G0,
                            const MatrixXd& R0, const RemlOptions& options) {
    const int p = static_cast<int>(Y.cols());
    RemlFitResult fit;
    std::vector<std::unique_ptr<ScoreSystem>> systems;
    fit.G = G0;
    fit.R = R0;
    fit.at = evaluate(d, m, Y, fit.G, fit.R, true, systems);
    if (!fit.at.valid) return fit;
    for (fit.iterations = 1; fit.iterations <= options.maxIterations; ++fit.iterations) {
        const VectorXd theta = parametersOf(fit.G, fit.R);
        // How far a change of the parameters goes: the largest change of a variance or covariance
        // in units of the phenotypic standard deviations of its scores.
        VectorXd units;
        if (!unitScale(fit.G, fit.R, units)) return fit;
        const MatrixXd unitMatrix = units * units.transpose();
        const VectorXd perParameter = parametersOf(unitMatrix, unitMatrix);
        const auto distance = [&](const VectorXd& change) { return change.cwiseProduct(perParameter).cwiseAbs().maxCoeff(); };
        bool accepted = false;
        MatrixXd G, R;
        const double tolerance = 1e-10 * std::max(1.0, std::abs(fit.at.logLik));
        // The point at theta, brought back onto the boundary when past it.
        const auto pointAt = [&](const VectorXd& t, MatrixXd& g, MatrixXd& r, RemlPoint& out) {
            if (!t.allFinite()) return false;
            matricesOf(t, p, g, r);
            if (!ontoSpace(g, r)) return false;
            out = evaluate(d, m, Y, g, r, true, systems);
            return out.valid;
        };
        const auto withoutGenetics = [p](const RemlPoint& at) {
            std::vector<int> none;
            for (int i = 0; i < p; ++i)
                if (at.lambda[i] == 0.0) none.push_back(i);
            return none;
        };
        // On the boundary, with the likelihood falling away from it along every canonical score
        // without genetic variance, Newton along the boundary first.
        RemlPoint next;
        const std::vector<int> none = withoutGenetics(fit.at);
        bool outward = !none.empty();
        for (int i : none) outward = outward && fit.at.traceK[i] - fit.at.geneticCross(i, i) >= 0.0;
        const auto alongBoundary = [&] {
            return !none.empty() && pointAt(theta + boundaryStep(fit.at, none), G, R, next) &&
                   next.logLik >= fit.at.logLik - tolerance;
        };
        const Eigen::LDLT<MatrixXd> ai(fit.at.information);
        const bool aiUsable = ai.info() == Eigen::Success && ai.isPositive();
        const VectorXd step = aiUsable ? VectorXd(ai.solve(fit.at.score)) : VectorXd();
        // The search ends where the step it would take next (brought back into the space) moves
        // the variances by less than 1e-6 of the phenotypic variances: the estimates are then that
        // close to the maximum, and the log-likelihood closer still (its error is second order).
        const auto wouldMove = [&](const VectorXd& t) {
            MatrixXd g, r;
            if (!t.allFinite()) return std::numeric_limits<double>::infinity();
            matricesOf(theta + t, p, g, r);
            if (!ontoSpace(g, r)) return std::numeric_limits<double>::infinity();
            return distance(parametersOf(g, r) - theta);
        };
        if (outward ? wouldMove(boundaryStep(fit.at, none)) < 1e-6 : aiUsable && wouldMove(step) < 1e-6) {
            fit.iterations -= 1;
            fit.converged = true;
            return fit;
        }
        if (outward) accepted = alongBoundary();
        // The AI step, brought back onto the boundary when it goes past it, and halved up to
        // three times while it lowers the likelihood (far from the maximum it can overshoot);
        // from where a step reaches the boundary, the step along it is tried too.
        if (!accepted && aiUsable) {
            for (double t = 1.0; t >= 0.125 && !accepted; t *= 0.5) {
                if (!pointAt(theta + t * step, G, R, next)) continue;
                accepted = next.logLik >= fit.at.logLik - tolerance;
                const std::vector<int> reached = withoutGenetics(next);
                if (accepted || reached.empty()) continue;
                const VectorXd from = parametersOf(G, R);
                RemlPoint along;
                MatrixXd G2, R2;
                if (pointAt(from + boundaryStep(next, reached), G2, R2, along) && along.logLik >= fit.at.logLik - tolerance) {
                    G = G2;
                    R = R2;
                    next = std::move(along);
                    accepted = true;
                }
            }
        }
        if (!accepted && !outward) accepted = alongBoundary();
        if (accepted) fit.at = std::move(next);
        if (!accepted) {
            emStep(fit.at, m.animals(), d.records(), m.fixed(), G, R);
            RemlPoint next = evaluate(d, m, Y, G, R, true, systems);
            if (!next.valid) return fit;
            ++fit.emSteps;
            fit.at = std::move(next);
        }
        // EM steps are short at any distance: they end the search only when they no longer move it.
        const bool stalled = !accepted && distance(parametersOf(G, R) - theta) < 1e-12;
        fit.G = G;
        fit.R = R;
        if (options.tick && !options.tick(fit.iterations, fit.G, fit.R)) {
            fit.stopped = true;
            return fit;
        }
        if (stalled) {
            fit.converged = true;
            return fit;
        }
    }
    fit.iterations = options.maxIterations;
    return fit;
}

NullFit nullFit(const AnimalData& d, const VectorXd& y) {
    const int n = d.records(), r = static_cast<int>(d.X.cols());
    const LeastSquares ls(d);
    const VectorXd e = ls.residual(d, y);
    NullFit f;
    f.residualVariance = e.squaredNorm() / (n - r);
    f.logLik = -0.5 * ((n - r) * (kLog2Pi + std::log(f.residualVariance) + 1.0) + ls.logDet + 2.0 * d.covariateLogScale);
    return f;
}

}  // namespace kervano::am
