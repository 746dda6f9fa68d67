#pragma once
// REML of the animal model for p scores recorded on every animal with values,
//   vec(Y) = (I (x) X) vec(B) + (I (x) Z) vec(U) + vec(E),  Var = G (x) Z A Z' + R (x) I,
// by average information (Gilmour, Thompson & Cullis 1995; Johnson & Thompson 1995) on the
// parameters vech(G), vech(R).
//
// At each point the scores are taken to the canonical scale: with R = Q diag(rho) Q' and
// R^-1/2 G R^-1/2 = V diag(lambda) V', T = V' R^-1/2 gives T R T' = I and T G T' = diag(lambda),
// so the transformed scores are independent and the mixed-model equations fall apart into one
// sparse system per score (MixedModel), each with its own factor. The log-likelihood, its
// gradient (traces from the selected inverse) and the average information of G and R are those
// systems' quantities carried back through T, exactly: nothing is approximated beyond the AI
// matrix itself. A step that leaves the parameter space (G not positive semi-definite, R with
// an eigenvalue below 1e-6, the scores in units of their phenotypic standard deviations) is
// brought back onto its boundary and halved while it lowers the likelihood; on the boundary of G,
// Newton steps move along it; when no step raises the likelihood, an EM step, which stays inside,
// is taken instead. A canonical score without genetic variance is fitted by least squares, so
// estimates on the boundary (G singular, V_A = 0) are reached and evaluated exactly. Every test
// of size is made in those units too, so scores in any units (shape scores differ by orders of
// magnitude) give the same fit, rescaled.
//
// The log-likelihood is lme4's REML criterion:
//   log L = -1/2 [ (N - p r) log 2 pi + log|V| + log|X_p' V^-1 X_p| + y' P y ],
// N = p n values, X_p = I_p (x) X with X as given (intercept, population indicators, raw
// covariates), P = V^-1 - V^-1 X_p (X_p' V^-1 X_p)^-1 X_p' V^-1: no log|X'X| term, so it depends
// on the units of the covariates as lme4's does.
#include <functional>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/SparseCore>

#include "mixed_model.h"
#include "relationship.h"

namespace kervano::am {

// Everything one set of scores is fitted from.
struct AnimalData {
    Genealogy genealogy;
    Relationship relationship;
    Eigen::SparseMatrix<double> ainv;  // lower triangle
    std::vector<int> recordAnimal;     // per record
    // The fixed effects as the equations use them: covariates centred and scaled by s_c; the
    // criterion is that of the covariates as given, log|X'V^-1X| being larger by 2 p sum log s_c.
    Eigen::MatrixXd X;
    double covariateLogScale = 0.0;  // sum log s_c
    int records() const { return static_cast<int>(recordAnimal.size()); }
};

// The quantities of one point (G, R).
struct RemlPoint {
    bool valid = false;          // R positive definite, G semi-definite, every system factored
    double logLik = 0.0;
    Eigen::VectorXd score;       // d log L / d theta, theta = (vech G, vech R), lower triangles row by row
    Eigen::MatrixXd information; // average information of theta
    // For the EM step: the canonical scale and its sufficient statistics.
    Eigen::MatrixXd T;               // p x p
    Eigen::VectorXd lambda, traceAinvCaa;
    Eigen::VectorXd traceK;          // tr(P_i Z A Z') of each canonical score
    Eigen::MatrixXd residualCross;   // Et' Et
    Eigen::MatrixXd geneticCross;    // (Z'Et)' A (Z'Et)
};

// Parameters are ordered G(0,0), G(1,0), G(1,1), G(2,0), ..., then R the same way.
int parameterCount(int p);
Eigen::VectorXd parametersOf(const Eigen::MatrixXd& G, const Eigen::MatrixXd& R);
void matricesOf(const Eigen::VectorXd& theta, int p, Eigen::MatrixXd& G, Eigen::MatrixXd& R);

// The point at (G, R) for the scores Y (records x p); withInformation adds the score and the AI
// matrix (two solves per score and system).
RemlPoint remlPoint(const AnimalData& d, const MixedModel& m, const Eigen::MatrixXd& Y, const Eigen::MatrixXd& G,
                    const Eigen::MatrixXd& R, bool withInformation = true);

struct RemlOptions {
    int maxIterations = 200;
    // Called after every step with the step's number and where it led; false stops the search.
    std::function<bool(int, const Eigen::MatrixXd& G, const Eigen::MatrixXd& R)> tick;
};

struct RemlFitResult {
    bool converged = false;
    bool stopped = false;  // by tick
    int iterations = 0, emSteps = 0;
    Eigen::MatrixXd G, R;
    RemlPoint at;  // the point of the estimates
};

// From the starting values (both positive definite).
RemlFitResult fitAnimalReml(const AnimalData& d, const MixedModel& m, const Eigen::MatrixXd& Y, const Eigen::MatrixXd& G0,
                            const Eigen::MatrixXd& R0, const RemlOptions& options = {});

// The REML log-likelihood with no genetic variance (V = R (x) I, ordinary least squares) at its
// maximum: residual covariance RSS / (n - r). For one score.
struct NullFit {
    double logLik = 0.0;
    double residualVariance = 0.0;
};
NullFit nullFit(const AnimalData& d, const Eigen::VectorXd& y);

}  // namespace kervano::am
