// The fits: every score alone (on every core), then the first scores together from their
// estimates, with the standard errors from the inverse AI matrix.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "animal.h"
#include "animal_data.h"
#include "mixed_model.h"
#include "platform/platform.h"

namespace kervano {

using am::AnimalData;
using am::MixedModel;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {

// A genetic variance that ends below this (relative to the residual) is at its bound 0.
constexpr double kBoundRatio = 1e-8;

// The delta-method standard error of a / (a + e) from the covariance of (a, e).
bool ratioError(double a, double e, double vaa, double vae, double vee, double& se) {
    // The squared denominator of both derivatives of a / (a + e): e / t by a, and -a / t by e.
    // With a = 1, e = 3, variances of 0.16 and no covariance, t = 16 and var = (9 + 1) / 256 *
    // 0.16 = 0.00625, a standard error of about 0.079.
    const double t = (a + e) * (a + e);
    if (!(t > 0.0)) return false;
    const double ga = e / t, ge = -a / t;
    const double var = ga * ga * vaa + 2.0 * ga * ge * vae + ge * ge * vee;
    // Written as a negation so that NaN is refused as well as a negative variance; se is then left
    // as the caller had it.
    if (!(var >= 0.0)) return false;
    se = std::sqrt(var);
    return true;
}

// The inverse of the AI matrix, when it is positive definite.
bool inverseInformation(const MatrixXd& information, MatrixXd& covariance) {
    // The Cholesky factorisation doubles as the test of positive definiteness. A nearly singular
    // matrix can pass it and still overflow in the solve, hence the check for finite entries.
    const Eigen::LLT<MatrixXd> llt(information);
    if (llt.info() != Eigen::Success) return false;
    covariance = llt.solve(MatrixXd::Identity(information.rows(), information.cols()));
    return covariance.allFinite();
}

Matrix toMatrix(const MatrixXd& m) {
    Matrix out(static_cast<int>(m.rows()), static_cast<int>(m.cols()));
    for (int i = 0; i < out.rows(); ++i)
        for (int j = 0; j < out.cols(); ++j) out(i, j) = m(i, j);
    return out;
}

// The count is atomic because the single-score fits add to it from several threads while show()
// reads it.
struct Progress {
    std::atomic<long> steps{0};
    void show() { ui().progress(kAnimalProgressTask, steps.load(), 0); }
};

// Fits V_A = 0 first, for the null likelihood and the scale of the starting values, then runs REML
// from there. It may run at the same time as other scores: d, m and y are only read, and steps is
// the one thing shared that it writes. A fit that fails comes back with converged false and its
// variances at 0.
AnimalScoreFit fitAlone(const AnimalData& d, const MixedModel& m, const VectorXd& y, int column, int maxIterations,
                        std::atomic<long>& steps) {
    AnimalScoreFit s;
    s.column = column;
    const am::NullFit null = am::nullFit(d, y);
    s.logLikNull = null.logLik;
    const int n = d.records(), r = m.fixed();
    // Takes the whole result from the null fit, so that logLik equals logLikNull exactly and the
    // test below gives LR = 0 and p = 1. With V_E = 2 and n - r = 50 the standard error of V_E is
    // 2 * sqrt(0.04) = 0.4.
    const auto atBound = [&] {
        s.atBound = s.converged = true;
        s.va = s.h2 = 0.0;
        s.ve = null.residualVariance;
        s.logLik = null.logLik;
        // V_E alone: its information is (n - r) / (2 V_E^2).
        s.seDefined = true;
        s.seVe = s.ve * std::sqrt(2.0 / (n - r));
        s.seVa = s.seH2 = 0.0;
    };
    if (!(null.residualVariance > 0.0)) return s;
    const MatrixXd start = MatrixXd::Constant(1, 1, 0.5 * null.residualVariance);
    am::RemlOptions options;
    options.maxIterations = maxIterations;
    options.tick = [&](int, const MatrixXd&, const MatrixXd&) {
        ++steps;
        return true;
    };
    const am::RemlFitResult fit = am::fitAnimalReml(d, m, y, start, start, options);
    s.iterations = fit.iterations;
    s.emSteps = fit.emSteps;
    if (!fit.at.valid) return s;
    // The bound is judged relative to V_E, so the units of the score do not matter. An unconverged
    // fit is never moved to the bound, as its small V_A may only be where the steps ran out.
    if (fit.converged && fit.G(0, 0) < kBoundRatio * fit.R(0, 0)) {
        atBound();
    } else {
        s.converged = fit.converged;
        s.va = fit.G(0, 0);
        s.ve = fit.R(0, 0);
        s.h2 = s.va / (s.va + s.ve);
        s.logLik = fit.at.logLik;
        MatrixXd cov;
        // The parameters are ordered V_A, then V_E. seDefined stays false when the matrix has no
        // inverse or the error of h2 cannot be formed.
        if (inverseInformation(fit.at.information, cov)) {
            s.seVa = std::sqrt(cov(0, 0));
            s.seVe = std::sqrt(cov(1, 1));
            s.seDefined = ratioError(s.va, s.ve, cov(0, 0), cov(0, 1), cov(1, 1), s.seH2);
        }
    }
    if (s.converged) {
        // Rounding can leave the fitted likelihood a little below the null one; that counts as LR
        // = 0.
        s.lr = std::max(0.0, 2.0 * (s.logLik - s.logLikNull));
        // P(chi2(1) > LR) is erfc(sqrt(LR / 2)), halved for the mixture: LR = 2.71 gives about
        // 0.05.
        s.pValue = s.lr > 0.0 ? 0.5 * std::erfc(std::sqrt(0.5 * s.lr)) : 1.0;
    }
    return s;
}

// Starting values of the joint fit: the variances of each score alone (kept away from 0) with
// the correlations of the residuals from the fixed effects.
// False when a score has no variance left about the fixed effects.
bool jointStart(const AnimalData& d, const MatrixXd& Y, const std::vector<AnimalScoreFit>& alone, MatrixXd& G, MatrixXd& R) {
    const int p = static_cast<int>(Y.cols());
    const MatrixXd XtX = d.X.transpose() * d.X;
    // Ordinary least-squares residuals. The Cholesky solve needs X of full column rank, which also
    // makes the column count the right number to take from n in the divisor of S.
    const MatrixXd E = Y - d.X * XtX.llt().solve(d.X.transpose() * Y);
    const MatrixXd S = E.transpose() * E / static_cast<double>(d.records() - d.X.cols());
    VectorXd g(p), e(p);
    if (!(S.diagonal().minCoeff() > 0.0)) return false;
    for (int i = 0; i < p; ++i) {
        const AnimalScoreFit& a = alone[static_cast<std::size_t>(i)];
        const double total = S(i, i);
        const bool usable = a.converged && a.va + a.ve > 0.0;
        // The floor of 5% of the residual variance keeps a score at its bound from starting with a
        // zero row in G. For S(i, i) = 2, a fit with V_A = 0 starts at 0.1, and an unusable one
        // starts at 1 for both parts.
        g[i] = std::max(usable ? a.va : 0.5 * total, 0.05 * total);
        e[i] = std::max(usable ? a.ve : 0.5 * total, 0.05 * total);
    }
    G.resize(p, p);
    R.resize(p, p);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            // G and R get the same correlations, each scaled by its own variances. Because S is a
            // cross-product, such a rescaling keeps both starting matrices positive semi-definite.
            const double c = i == j ? 1.0 : S(i, j) / std::sqrt(S(i, i) * S(j, j));
            G(i, j) = c * std::sqrt(g[i] * g[j]);
            R(i, j) = c * std::sqrt(e[i] * e[j]);
        }
    return true;
}

// An early return leaves scores set but converged false and the matrices and genetics empty, so
// scores alone does not tell that there are estimates.
AnimalJointFit fitJoint(const AnimalData& d, const MixedModel& m, const MatrixXd& Y, const std::vector<AnimalScoreFit>& alone,
                        int maxIterations, Progress& progress) {
    AnimalJointFit j;
    const int p = static_cast<int>(Y.cols());
    j.scores = p;
    MatrixXd G0, R0;
    if (!jointStart(d, Y, alone, G0, R0)) return j;
    am::RemlOptions options;
    options.maxIterations = maxIterations;
    options.tick = [&](int, const MatrixXd&, const MatrixXd&) {
        ++progress.steps;
        progress.show();
        return true;
    };
    const am::RemlFitResult fit = am::fitAnimalReml(d, m, Y, G0, R0, options);
    j.iterations = fit.iterations;
    j.emSteps = fit.emSteps;
    if (!fit.at.valid) return j;
    j.converged = fit.converged;
    j.logLik = fit.at.logLik;
    j.G = toMatrix(fit.G);
    j.R = toMatrix(fit.R);
    j.seG = Matrix(p, p);
    j.seR = Matrix(p, p);
    j.h2.assign(static_cast<std::size_t>(p), 0.0);
    j.seH2.assign(static_cast<std::size_t>(p), 0.0);
    MatrixXd cov;
    const int half = p * (p + 1) / 2;
    // Position of an element in the lower triangle stored by rows, in either order of a and b; the
    // elements of R follow all those of G. For p = 3, half is 6, so G(2, 1) is parameter 4 and
    // R(2, 1) is parameter 10.
    const auto index = [](int a, int b) { return a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a; };
    j.seDefined = inverseInformation(fit.at.information, cov);
    for (int a = 0; a < p; ++a) {
        const double ga = fit.G(a, a), ea = fit.R(a, a);
        j.h2[static_cast<std::size_t>(a)] = ga / (ga + ea);
        // h2 is filled in even without standard errors. Once one score's ratio fails, the later
        // rows of seG and seR stay unfilled, so seDefined has to be tested before any of them is
        // read.
        if (!j.seDefined) continue;
        for (int b = 0; b < p; ++b) {
            j.seG(a, b) = std::sqrt(cov(index(a, b), index(a, b)));
            j.seR(a, b) = std::sqrt(cov(half + index(a, b), half + index(a, b)));
        }
        const int kg = index(a, a), ke = half + kg;
        j.seDefined = ratioError(ga, ea, cov(kg, kg), cov(kg, ke), cov(ke, ke), j.seH2[static_cast<std::size_t>(a)]) && j.seDefined;
    }
    j.genetics = mv::geneticSummary(j.G, j.R, 1.0);
    return j;
}

AnimalGeneticAxis geneticAxis(const AnimalJointFit& j, const std::vector<int>& columns) {
    AnimalGeneticAxis axis;
    // Empty eigenvalues mean that the joint fit stopped before its eigen-analysis.
    if (j.scores < 2 || j.genetics.gEigen.values.empty()) return axis;
    const mv::Eigen& e = j.genetics.gEigen;
    axis.defined = true;
    axis.columns.assign(columns.begin(), columns.begin() + j.scores);
    axis.eigenvalue = e.values.front();
    axis.sd = std::sqrt(std::max(axis.eigenvalue, 0.0));
    double total = 0.0;
    // Eigenvalues that rounding has made negative count as 0, so the share stays between 0 and 1:
    // 3, 1 and -0.0001 give 0.75.
    for (double l : e.values) total += std::max(l, 0.0);
    axis.share = total > 0.0 ? std::max(axis.eigenvalue, 0.0) / total : 0.0;
    axis.direction.resize(static_cast<std::size_t>(j.scores));
    for (int i = 0; i < j.scores; ++i) axis.direction[static_cast<std::size_t>(i)] = e.vectors(i, 0);
    const double g = mv::bilinear(j.genetics.G, axis.direction.data(), axis.direction.data());
    const double pp = mv::bilinear(j.genetics.P, axis.direction.data(), axis.direction.data());
    axis.h2 = pp > 0.0 ? g / pp : 0.0;
    return axis;
}

}  // namespace

std::optional<AnimalResults> fitAnimalModel(const T_MetaPhenoPop& dataset, const Pedigree& pedigree,
                                            const AnimalOptions& options, std::string& why) {
    AnimalResults results;
    AnimalData data;
    MatrixXd Y;
    // On failure animalData has put the reason in why, and no progress has been shown yet.
    if (!guardMemory([&] { return am::animalData(dataset, pedigree, options, results, data, Y, why); })) return std::nullopt;
    Progress progress;
    progress.show();
    guardMemory([&] {
        const MixedModel m(data.ainv, data.recordAnimal, data.X);
        const int p = static_cast<int>(Y.cols());
        // Sized before the parallel loop: each fit writes only its own element, and nothing is
        // reallocated meanwhile.
        results.alone.resize(static_cast<std::size_t>(p));
        ReplicateOptions each;
        each.tick = [&](std::size_t) {
            progress.show();
            return true;
        };
        forEachReplicate(static_cast<std::size_t>(p), [&](std::size_t c) {
            results.alone[c] = fitAlone(data, m, Y.col(static_cast<Eigen::Index>(c)), results.columns[c], options.maxIterations,
                                        progress.steps);
        }, each);
        // Has to follow the loop, because the joint fit starts from the variances in
        // results.alone.
        if (p >= 2) {
            const int together = std::min(p, kAnimalJointScores);
            results.joint = fitJoint(data, m, Y.leftCols(together), results.alone, options.maxIterations, progress);
            results.axis = geneticAxis(results.joint, results.columns);
        }
        return 0;
    });
    ui().progress(kAnimalProgressTask, -1, 0);
    return results;
}

std::string animalValueLabel(const AnimalResults& r, int column) {
    return (r.shapeScores ? "RW" : "V") + decimalText(column);
}

std::optional<std::vector<int>> parseAnimalColumns(const std::string& text, int maximum, bool shapeScores) {
    // Names become numbers, then the list is read as parseColumns reads it.
    const std::string prefix = shapeScores ? "rw" : "v";
    std::string numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // A letter right after a letter or digit starts no name; it is copied as it stands for
        // parseColumns to judge.
        const bool startsName = std::isalpha(static_cast<unsigned char>(c)) &&
                                (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        if (startsName) {
            std::size_t k = 0;
            while (k < prefix.size() && i + k < text.size() &&
                   std::tolower(static_cast<unsigned char>(text[i + k])) == prefix[k])
                ++k;
            if (k != prefix.size() || i + k >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + k])))
                return std::nullopt;
            // Only the prefix is skipped; the digits are copied by the next passes, so
            // "RW3,rw5-RW7" becomes "3,5-7".
            i += k;
            continue;
        }
        numbers += text[i++];
    }
    return parseColumns(numbers, maximum);
}

}  // namespace kervano
