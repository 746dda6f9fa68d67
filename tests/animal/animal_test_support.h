#pragma once
// What the animal model tests share: a small pedigree with inbreeding and unknown parents, its
// relationship matrix by the tabular method, data simulated on it, and the REML criterion of
// the model written densely from its definition, with a Newton maximiser.
#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "genetics/animal/animal.h"
#include "tests/anova/anova_test_support.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano::testing {

struct Row {
    std::string id, sire, dam;
};

inline std::string pedigreeText(const std::vector<Row>& rows) {
    std::string text = "id,sire,dam\n";
    for (const Row& r : rows) text += r.id + "," + r.sire + "," + r.dam + "\n";
    return text;
}

inline Pedigree parsedPedigree(const std::string& text, const std::string& file = "ped.csv") {
    std::string why;
    std::optional<Pedigree> p = pedigreeFromText(text, file, why);
    if (!p) throw std::runtime_error("the test pedigree is refused: " + why);
    return *p;
}

// 34 animals over four generations: full-sib, half-sib and parent-offspring matings, parents
// unknown on either side, founders listed after their offspring and two without rows at all.
// Ids of animals with values are their specimen keys (population.family.individual).
inline std::vector<Row> smallPedigree() {
    return {
        {"1.1.1", "F1", "F4"},     {"1.1.2", "F1", "F4"},     {"1.1.3", "F1", "F5"},     {"1.2.1", "F2", "F5"},
        {"1.2.2", "F2", "F6"},     {"1.2.3", "F2", "0"},      {"1.3.1", "F3", "F6"},     {"1.3.2", "F3", "F4"},
        {"1.3.3", "", "F6"},       {"1.3.4", "F3", "F5"},     {"2.1.1", "1.1.1", "1.1.2"}, {"2.1.2", "1.1.1", "1.1.2"},
        {"2.1.3", "1.1.1", "1.1.3"}, {"2.2.1", "1.2.1", "1.3.1"}, {"2.2.2", "1.2.1", "1.3.4"}, {"2.2.3", "1.2.3", "1.3.2"},
        {"2.3.1", "1.3.3", "1.2.2"}, {"2.3.2", "F1", "1.1.2"},  {"2.3.3", "1.3.1", "NA"},  {"2.3.4", "0", "1.3.2"},
        {"2.4.1", "2.1.1", "2.1.2"}, {"2.4.2", "2.1.1", "2.1.2"}, {"2.4.3", "2.1.1", "2.1.3"}, {"2.4.4", "2.2.1", "2.3.1"},
        {"2.5.1", "2.2.2", "2.3.2"}, {"2.5.2", "2.2.2", "2.3.2"}, {"2.5.3", "2.2.3", "2.3.4"}, {"2.5.4", "2.3.3", "2.1.2"},
        {"2.6.1", "2.1.3", "2.3.2"}, {"2.6.2", "2.2.1", "2.2.2"},
        {"F1", "0", "0"},          {"F2", "0", "0"},          {"F3", "0", "0"},          {"F4", "", ""},
    };
}

// The relationship matrix by the tabular method, for animals listed after their parents:
// A_ii = 1 + A_sd / 2, A_ij = (A_js + A_jd) / 2 for j before i (0 for an unknown parent).
inline Eigen::MatrixXd tabularA(const std::vector<int>& sire, const std::vector<int>& dam) {
    const int q = static_cast<int>(sire.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(q, q);
    for (int i = 0; i < q; ++i) {
        const int s = sire[static_cast<std::size_t>(i)], d = dam[static_cast<std::size_t>(i)];
        for (int j = 0; j < i; ++j) {
            const double v = 0.5 * ((s >= 0 ? A(j, s) : 0.0) + (d >= 0 ? A(j, d) : 0.0));
            A(i, j) = A(j, i) = v;
        }
        A(i, i) = 1.0 + (s >= 0 && d >= 0 ? 0.5 * A(s, d) : 0.0);
    }
    return A;
}

// The pedigree's animals renumbered in its order (parents first): sire, dam and the tabular A.
struct Ordered {
    std::vector<int> animal;  // the pedigree index of each position
    std::vector<int> position;
    Eigen::MatrixXd A;
};
inline Ordered ordered(const Pedigree& p) {
    Ordered o;
    o.animal = p.order;
    o.position.assign(static_cast<std::size_t>(p.animals()), 0);
    for (int k = 0; k < p.animals(); ++k) o.position[static_cast<std::size_t>(o.animal[static_cast<std::size_t>(k)])] = k;
    std::vector<int> s, d;
    for (int k = 0; k < p.animals(); ++k) {
        const int a = o.animal[static_cast<std::size_t>(k)];
        s.push_back(p.sire[static_cast<std::size_t>(a)] < 0 ? -1 : o.position[static_cast<std::size_t>(p.sire[static_cast<std::size_t>(a)])]);
        d.push_back(p.dam[static_cast<std::size_t>(a)] < 0 ? -1 : o.position[static_cast<std::size_t>(p.dam[static_cast<std::size_t>(a)])]);
    }
    o.A = tabularA(s, d);
    return o;
}

// --- The REML criterion written densely -----------------------------------------------------

inline Eigen::MatrixXd kron(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    Eigen::MatrixXd k(a.rows() * b.rows(), a.cols() * b.cols());
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) k.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return k;
}

struct Dense {
    bool ok = false;
    double logLik = 0.0;
    Eigen::VectorXd gradient;  // of log L in (vech G, vech R), lower triangles row by row
    Eigen::MatrixXd hessian;
};

// Var vec(Y) = G (x) K + R (x) I, K = Z A Z' of the records; fixed effects I (x) X;
// log L = -1/2 [(np - pr) log 2pi + log|V| + log|X'V^-1X| + y'Py].
inline Dense denseReml(const Eigen::MatrixXd& Y, const Eigen::MatrixXd& X, const Eigen::MatrixXd& K, const Eigen::MatrixXd& G,
                       const Eigen::MatrixXd& R, bool derivatives) {
    using Eigen::MatrixXd;
    const Eigen::Index n = Y.rows(), p = Y.cols(), r = X.cols();
    Dense out;
    const MatrixXd V = kron(G, K) + kron(R, MatrixXd::Identity(n, n));
    const Eigen::LLT<MatrixXd> lv(V);
    if (lv.info() != Eigen::Success) return out;
    const MatrixXd Xp = kron(MatrixXd::Identity(p, p), X);
    const MatrixXd ViX = lv.solve(Xp);
    const MatrixXd XtViX = Xp.transpose() * ViX;
    const Eigen::LLT<MatrixXd> lx(XtViX);
    if (lx.info() != Eigen::Success) return out;
    const MatrixXd P = lv.solve(MatrixXd::Identity(n * p, n * p)) - ViX * lx.solve(ViX.transpose());
    Eigen::VectorXd y(n * p);
    for (Eigen::Index t = 0; t < p; ++t) y.segment(t * n, n) = Y.col(t);
    const double logDetV = 2.0 * lv.matrixLLT().diagonal().array().log().sum();
    const double logDetX = 2.0 * lx.matrixLLT().diagonal().array().log().sum();
    const Eigen::VectorXd Py = P * y;
    out.logLik = -0.5 * (static_cast<double>(n * p - p * r) * std::log(2.0 * 3.14159265358979323846) + logDetV + logDetX + y.dot(Py));
    out.ok = true;
    if (!derivatives) return out;
    std::vector<MatrixXd> dV;
    for (int half = 0; half < 2; ++half)
        for (Eigen::Index i = 0; i < p; ++i)
            for (Eigen::Index j = 0; j <= i; ++j) {
                MatrixXd e = MatrixXd::Zero(p, p);
                e(i, j) = e(j, i) = 1.0;
                dV.push_back(kron(e, half == 0 ? K : MatrixXd::Identity(n, n)));
            }
    const std::size_t m = dV.size();
    std::vector<MatrixXd> PdV(m);
    std::vector<Eigen::VectorXd> dVPy(m);
    for (std::size_t a = 0; a < m; ++a) {
        PdV[a] = P * dV[a];
        dVPy[a] = dV[a] * Py;
    }
    out.gradient.resize(static_cast<Eigen::Index>(m));
    out.hessian.resize(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
    for (std::size_t a = 0; a < m; ++a) {
        out.gradient[static_cast<Eigen::Index>(a)] = -0.5 * (PdV[a].trace() - Py.dot(dVPy[a]));
        for (std::size_t b = 0; b < m; ++b)
            out.hessian(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) =
                0.5 * (PdV[a] * PdV[b]).trace() - dVPy[a].dot(P * dVPy[b]);
    }
    return out;
}

// The average information, 1/2 y'P dV_a P dV_b P y, densely.
inline Eigen::MatrixXd denseAverageInformation(const Eigen::MatrixXd& Y, const Eigen::MatrixXd& X, const Eigen::MatrixXd& K,
                                               const Eigen::MatrixXd& G, const Eigen::MatrixXd& R) {
    using Eigen::MatrixXd;
    const Eigen::Index n = Y.rows(), p = Y.cols();
    const MatrixXd V = kron(G, K) + kron(R, MatrixXd::Identity(n, n));
    const MatrixXd Xp = kron(MatrixXd::Identity(p, p), X);
    const MatrixXd Vi = V.inverse();
    const MatrixXd P = Vi - Vi * Xp * (Xp.transpose() * Vi * Xp).inverse() * Xp.transpose() * Vi;
    Eigen::VectorXd y(n * p);
    for (Eigen::Index t = 0; t < p; ++t) y.segment(t * n, n) = Y.col(t);
    std::vector<Eigen::VectorXd> w;
    for (int half = 0; half < 2; ++half)
        for (Eigen::Index i = 0; i < p; ++i)
            for (Eigen::Index j = 0; j <= i; ++j) {
                MatrixXd e = MatrixXd::Zero(p, p);
                e(i, j) = e(j, i) = 1.0;
                w.push_back(kron(e, half == 0 ? K : MatrixXd::Identity(n, n)) * P * y);
            }
    MatrixXd ai(static_cast<Eigen::Index>(w.size()), static_cast<Eigen::Index>(w.size()));
    for (std::size_t a = 0; a < w.size(); ++a)
        for (std::size_t b = 0; b < w.size(); ++b)
            ai(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) = 0.5 * w[a].dot(P * w[b]);
    return ai;
}

inline Eigen::VectorXd vech2(const Eigen::MatrixXd& G, const Eigen::MatrixXd& R) {
    const Eigen::Index p = G.rows();
    Eigen::VectorXd t(p * (p + 1));
    Eigen::Index k = 0;
    for (const Eigen::MatrixXd* m : {&G, &R})
        for (Eigen::Index i = 0; i < p; ++i)
            for (Eigen::Index j = 0; j <= i; ++j) t[k++] = (*m)(i, j);
    return t;
}
inline void unvech2(const Eigen::VectorXd& t, Eigen::Index p, Eigen::MatrixXd& G, Eigen::MatrixXd& R) {
    G.resize(p, p);
    R.resize(p, p);
    Eigen::Index k = 0;
    for (Eigen::MatrixXd* m : {&G, &R})
        for (Eigen::Index i = 0; i < p; ++i)
            for (Eigen::Index j = 0; j <= i; ++j) (*m)(i, j) = (*m)(j, i) = t[k++];
}

// Newton steps on the dense criterion from (G, R), halved until the likelihood rises and V stays
// positive definite, until the step is below 1e-13 of the parameters' size.
struct DenseMaximum {
    bool converged = false;
    Eigen::MatrixXd G, R;
    double logLik = 0.0;
};
inline DenseMaximum maximiseDense(const Eigen::MatrixXd& Y, const Eigen::MatrixXd& X, const Eigen::MatrixXd& K, Eigen::MatrixXd G,
                                  Eigen::MatrixXd R) {
    DenseMaximum out;
    const Eigen::Index p = Y.cols();
    Dense at = denseReml(Y, X, K, G, R, true);
    if (!at.ok) return out;
    for (int it = 0; it < 200; ++it) {
        const Eigen::VectorXd theta = vech2(G, R);
        Eigen::VectorXd step = -at.hessian.ldlt().solve(at.gradient);
        // Away from the maximum the Hessian may not be negative definite: then a gradient step.
        if (!(step.dot(at.gradient) > 0.0)) step = at.gradient * (theta.norm() / std::max(1.0, at.gradient.norm())) * 1e-2;
        bool moved = false;
        for (int halving = 0; halving < 60 && !moved; ++halving, step *= 0.5) {
            Eigen::MatrixXd G1, R1;
            unvech2(theta + step, p, G1, R1);
            if (Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(G1).eigenvalues().minCoeff() < 0.0) continue;
            const Dense next = denseReml(Y, X, K, G1, R1, true);
            if (!next.ok || next.logLik < at.logLik - 1e-12) continue;
            G = G1;
            R = R1;
            at = next;
            moved = true;
        }
        if (!moved || step.cwiseAbs().maxCoeff() < 1e-13 * theta.cwiseAbs().maxCoeff()) {
            out.converged = at.gradient.cwiseAbs().maxCoeff() < 1e-6;
            break;
        }
    }
    out.G = G;
    out.R = R;
    out.logLik = at.logLik;
    return out;
}

}  // namespace kervano::testing
