#pragma once
// Restricted maximum likelihood (REML) for the nested random-effects model of the scores,
//   y_ijk = mu + p_i + f_ij + e_ijk,   p_i ~ N(0, D), f_ij ~ N(0, family), e_ijk ~ N(0, within),
// with the population level p_i left out when the model has one population. The criterion is
// computed from the family means and the within-family sums of squares and cross-products
// alone: families of one size in one population share every matrix, so a step costs a few
// products of p x p matrices per population and family size, however many families there are.
// Each covariance matrix is L L^T, so every estimate is positive semi-definite; L is found by
// quasi-Newton (BFGS) steps on the analytic gradient.
#include <vector>

#include "linear_algebra.h"
#include "nested_scores.h"

namespace kervano::mv {

// The components of the model; among is empty without the population level.
struct RemlComponents {
    Matrix within, family, among;
};

// What the gradient G of -2 log L says of the point a search stopped at, in units of the
// within-family variances of the scores: stationarity is the largest entry of G S over the
// components S (0 at a stationary point of the face of positive semi-definite matrices each lies
// on), boundary the smallest eigenvalue of G on the null space of the among-family and
// among-population components (at least 0 where no direction into the space raises the
// likelihood). The point is the maximum when both hold to 1e-7 of the criterion, or when a
// search started again from it, inside the space, raised the log-likelihood by no more than 1e-8
// (confirmed).
struct RemlCheck {
    double stationarity = 0.0, boundary = 0.0, scale = 1.0;
    bool confirmed = false;
    bool maximum() const { return stationarity <= 1e-7 * scale && boundary >= -1e-7 * scale; }
};

// How often a search that stops where the gradient says it is not the maximum starts again.
inline constexpr int kRemlRestarts = 20;

struct RemlFit {
    bool converged = false;  // the search stopped and the gradient says it is at the maximum
    int iterations = 0;
    int restarts = 0;  // searches started again from the components found
    RemlCheck check;
    // The REML log-likelihood: -1/2 [(N - 1) p log 2pi + log|V| + log|X^T V^-1 X| + r^T V^-1 r],
    // with V the covariance of all N p values, X = 1_N (x) I_p and r the residuals from the
    // generalised least-squares mean.
    double logLikelihood = 0.0;
    RemlComponents estimate;
};

// Fits the model to every population of scores; withPopulations adds the population level
// (it needs two populations or more), withFamilies false leaves the family level out (its
// component 0: the model a likelihood-ratio test compares with). Not converged when the
// within-family sums of squares are singular or the search stops short of the maximum.
RemlFit fitReml(const NestedScores& scores, bool withPopulations, bool withFamilies = true);

// -2 x the REML log-likelihood at the components, and its gradient: one symmetric matrix per
// component, G with d(-2 log L) = tr(G dS). False when a matrix the likelihood inverts is not
// positive definite there.
bool remlCriterion(const NestedScores& scores, const RemlComponents& at, double& value,
                   RemlComponents* gradient = nullptr);

// Standard errors of a one-score fit, from the inverse of the observed information (half the
// second derivatives of the criterion, by central differences of its gradient).
// When the information is not positive definite because the among-family or among-population
// variance sits at its bound 0, that component is held at 0 (familyBound, amongBound: its error
// does not apply and is 0 in covariance) and the others get their errors.
struct RemlErrors {
    bool defined = false;
    bool familyBound = false, amongBound = false;
    double within = 0.0, family = 0.0, among = 0.0;
    Matrix covariance;  // of (within, family[, among])
};
RemlErrors remlErrors(const NestedScores& scores, const RemlFit& fit);

}  // namespace kervano::mv
