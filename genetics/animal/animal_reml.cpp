#include "animal_reml.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/platform.h"

namespace kervano::am {

namespace {

constexpr double kLog2Pi = 1.8378770664093454836;  // log(2 pi)
// The smallest genetic variance of a canonical score (in units of its residual variance) a point
// may have: below it the equations lose the digits the traces need.
constexpr double kLeastRatio = 1e-8;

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

bool canonical(const MatrixXd& G, const MatrixXd& R, Canonical& c) {
    const Eigen::SelfAdjointEigenSolver<MatrixXd> er(R);
    if (er.info() != Eigen::Success) return false;
    const VectorXd& rho = er.eigenvalues();
    if (!(rho.minCoeff() > 1e-12 * std::max(1.0, rho.maxCoeff())) || !rho.allFinite()) return false;
    const MatrixXd& Q = er.eigenvectors();
    const MatrixXd half = Q * rho.cwiseSqrt().asDiagonal() * Q.transpose();
    const MatrixXd halfInv = Q * rho.cwiseSqrt().cwiseInverse().asDiagonal() * Q.transpose();
    MatrixXd M = halfInv * G * halfInv;
    M = 0.5 * (M + M.transpose());
    const Eigen::SelfAdjointEigenSolver<MatrixXd> eg(M);
    if (eg.info() != Eigen::Success) return false;
    c.lambda = eg.eigenvalues();
    if (!(c.lambda.minCoeff() > kLeastRatio) || !c.lambda.allFinite()) return false;
    c.T = eg.eigenvectors().transpose() * halfInv;
    c.Tinv = half * eg.eigenvectors();
    c.logDetR = rho.array().log().sum();
    return true;
}

// One canonical score's system at its point.
struct ScoreSystem {
    MixedModel::Factor factor;
    VectorXd a, b, e;
    double m2LogLik = 0.0, traceAinvCaa = 0.0;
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

// The point, with the systems kept (their factors serve the AI solves).
RemlPoint evaluate(const AnimalData& d, const MixedModel& m, const MatrixXd& Y, const MatrixXd& G, const MatrixXd& R,
                   bool withInformation, std::vector<std::unique_ptr<ScoreSystem>>& systems) {
    RemlPoint point;
    Canonical c;
    if (!canonical(G, R, c)) return point;
    const int p = static_cast<int>(Y.cols()), n = d.records(), q = m.animals(), r = m.fixed();
    const MatrixXd Yt = Y * c.T.transpose();
    while (static_cast<int>(systems.size()) < p) systems.push_back(std::make_unique<ScoreSystem>());
    std::vector<char> ok(static_cast<std::size_t>(p), 0);
    forEachReplicate(static_cast<std::size_t>(p), [&](std::size_t i) {
        ScoreSystem& s = *systems[i];
        const double lambda = c.lambda[static_cast<Eigen::Index>(i)];
        if (!s.factor.compute(m, lambda)) return;
        const VectorXd y = Yt.col(static_cast<Eigen::Index>(i));
        s.factor.solve(m, y.data(), s.a, s.b, s.e);
        s.traceAinvCaa = s.factor.traceAinvCaa(m);
        s.m2LogLik = q * std::log(lambda) + s.factor.logDet() + y.dot(s.e);
        ok[i] = 1;
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return point;

    point.T = c.T;
    point.lambda = c.lambda;
    point.traceAinvCaa.resize(p);
    MatrixXd E(n, p), ZtE = MatrixXd::Zero(q, p);
    double m2 = p * ((n - r) * kLog2Pi + d.relationship.logDet + 2.0 * d.covariateLogScale) + (n - r) * c.logDetR;
    for (int i = 0; i < p; ++i) {
        const ScoreSystem& s = *systems[static_cast<std::size_t>(i)];
        m2 += s.m2LogLik;
        point.traceAinvCaa[i] = s.traceAinvCaa;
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
    if (!withInformation) return point;

    // Traces of P K and of P for each canonical score: tr(P_i Z A Z') = q / l - tr(A^-1 C^aa) / l^2,
    // and tr(P_i V_i) = n - r gives tr(P_i).
    VectorXd tK(p), tI(p);
    for (int i = 0; i < p; ++i) {
        const double l = c.lambda[i];
        tK[i] = q / l - point.traceAinvCaa[i] / (l * l);
        tI[i] = (n - r) - l * tK[i];
    }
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
    // The AI matrix: 1/2 y'P V_a P V_b P y, from P_i applied to the 2p vectors Z F_j and E_j.
    MatrixXd B(n, 2 * p);
    for (int j = 0; j < p; ++j)
        for (int k = 0; k < n; ++k) B(k, j) = F(d.recordAnimal[static_cast<std::size_t>(k)], j);
    B.rightCols(p) = E;
    std::vector<MatrixXd> Qi(static_cast<std::size_t>(p));
    forEachReplicate(static_cast<std::size_t>(p), [&](std::size_t i) {
        const ScoreSystem& s = *systems[i];
        MatrixXd PB(n, 2 * p);
        VectorXd a, b, e;
        for (int j = 0; j < 2 * p; ++j) {
            const VectorXd column = B.col(j);
            s.factor.solve(m, column.data(), a, b, e);
            PB.col(j) = e;
        }
        MatrixXd Q = B.transpose() * PB;
        Qi[i] = 0.5 * (Q + Q.transpose());
    });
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
        Rt(i, i) += (r + q) - at.traceAinvCaa[i] / at.lambda[i];
    }
    Gt /= q;
    Rt /= n;
    const MatrixXd Tinv = at.T.inverse();
    G = Tinv * Gt * Tinv.transpose();
    R = Tinv * Rt * Tinv.transpose();
    G = 0.5 * (G + G.transpose());
    R = 0.5 * (R + R.transpose());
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
        double scale = 0.0;
        for (int i = 0; i < p; ++i) scale = std::max(scale, fit.G(i, i) + fit.R(i, i));
        bool accepted = false, small = false;
        const Eigen::LDLT<MatrixXd> ai(fit.at.information);
        if (ai.info() == Eigen::Success && ai.isPositive()) {
            const VectorXd step = ai.solve(fit.at.score);
            if (step.allFinite()) {
                MatrixXd G, R;
                matricesOf(theta + step, p, G, R);
                RemlPoint next = evaluate(d, m, Y, G, R, true, systems);
                if (next.valid && next.logLik >= fit.at.logLik - 1e-10 * std::max(1.0, std::abs(fit.at.logLik))) {
                    // AI steps shrink a hundredfold or more near the maximum: after a step of
                    // 1e-6 the estimates are good to about 1e-8 of the variances.
                    small = step.cwiseAbs().maxCoeff() < 1e-6 * scale;
                    fit.G = G;
                    fit.R = R;
                    fit.at = std::move(next);
                    accepted = true;
                }
            }
        }
        if (!accepted) {
            MatrixXd G, R;
            emStep(fit.at, m.animals(), d.records(), m.fixed(), G, R);
            RemlPoint next = evaluate(d, m, Y, G, R, true, systems);
            if (!next.valid) return fit;
            ++fit.emSteps;
            small = (parametersOf(G, R) - theta).cwiseAbs().maxCoeff() < 1e-12 * scale;
            fit.G = G;
            fit.R = R;
            fit.at = std::move(next);
        }
        if (options.tick && !options.tick(fit.iterations, fit.G, fit.R)) {
            fit.stopped = true;
            return fit;
        }
        if (small) {
            fit.converged = true;
            return fit;
        }
    }
    fit.iterations = options.maxIterations;
    return fit;
}

NullFit nullFit(const AnimalData& d, const VectorXd& y) {
    const int n = d.records(), r = static_cast<int>(d.X.cols()), q = d.genealogy.animals();
    const MatrixXd XtX = d.X.transpose() * d.X;
    const Eigen::LLT<MatrixXd> llt(XtX);
    const VectorXd b = llt.solve(d.X.transpose() * y);
    const VectorXd e = y - d.X * b;
    NullFit f;
    f.residualVariance = e.squaredNorm() / (n - r);
    const double logDetXtX = 2.0 * llt.matrixLLT().diagonal().array().log().sum() + 2.0 * d.covariateLogScale;
    f.logLik = -0.5 * ((n - r) * (kLog2Pi + std::log(f.residualVariance) + 1.0) + logDetXtX);
    // With P = (I - H) / s2: d log L / d V_A = -1/2 [tr(P Z A Z') - y'P Z A Z' P y].
    VectorXd zte = VectorXd::Zero(q), ae(q);
    for (int k = 0; k < n; ++k) zte[d.recordAnimal[static_cast<std::size_t>(k)]] += e[k];
    relationshipTimes(d.genealogy, d.relationship, zte.data(), ae.data());
    double traceK = 0.0;
    for (int k = 0; k < n; ++k) traceK += 1.0 + d.relationship.inbreeding[static_cast<std::size_t>(d.recordAnimal[static_cast<std::size_t>(k)])];
    // tr(H Z A Z') = tr((X'X)^-1 X'Z A Z'X).
    MatrixXd ZtX = MatrixXd::Zero(q, r), AZtX(q, r);
    for (int k = 0; k < n; ++k) ZtX.row(d.recordAnimal[static_cast<std::size_t>(k)]) += d.X.row(k);
    for (int c = 0; c < r; ++c) relationshipTimes(d.genealogy, d.relationship, ZtX.col(c).data(), AZtX.col(c).data());
    const double traceHK = llt.solve(ZtX.transpose() * AZtX).trace();
    const double s2 = f.residualVariance;
    f.slope = -0.5 * ((traceK - traceHK) / s2 - zte.dot(ae) / (s2 * s2));
    return f;
}

}  // namespace kervano::am
