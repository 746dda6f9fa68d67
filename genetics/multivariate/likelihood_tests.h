#pragma once
// Likelihood-ratio tests of variance components against 0 and profile-likelihood intervals of
// the heritability, for one value fitted alone by REML.
//
// A variance tested against 0 lies on the boundary of its space under the null hypothesis, so
// the statistic 2 (log L - log L0) follows the 50:50 mixture of chi-square with 0 and with 1
// degree of freedom (Self & Liang 1987): p = 1/2 P(chi2_1 > statistic), and 1 at statistic 0.
// The profile interval of h2 holds every h2 whose profile log-likelihood (maximised over the
// other components) lies within chi2_1(0.95) / 2 of the maximum.
#include "reml.h"

namespace kervano::mv {

// The 95% point of chi-square with 1 degree of freedom.
inline constexpr double kChiSquare95 = 3.841458820694124;

// The p-value of the mixture for a likelihood-ratio statistic.
double boundaryPValue(double statistic);

struct LikelihoodTest {
    bool defined = false;          // both fits converged
    double reducedLogLikelihood = 0.0;
    double statistic = 0.0;        // 2 (log L - log L0), 0 where below rounding of log L
    double p = 1.0;
};

// The among-family variance of one value against 0: the fit without the family level against
// full (which has the population level when withPopulations).
LikelihoodTest familyTest(const NestedScores& one, const RemlFit& full, bool withPopulations);
// The among-population variance against 0: the fit without the population level against full.
LikelihoodTest amongTest(const NestedScores& one, const RemlFit& full);

struct ProfileInterval {
    bool defined = false;
    double lower = 0.0, upper = 0.0;
    bool lowerAtBound = false, upperAtBound = false;  // at 0, or at factor (no within-family variance)
};

// The profile-likelihood interval of h2 = factor family / (family + within) of one value, at
// level (0.95: chi2_1(0.95)) about the REML fit full of the same model.
ProfileInterval profileH2(const NestedScores& one, const RemlFit& full, double factor, bool withPopulations);

// The profile log-likelihood of one value at h2: the REML log-likelihood maximised over the
// within-population variance and, withPopulations, the among-population variance. False where
// no maximum was found.
bool profileLogLikelihood(const NestedScores& one, double h2, double factor, bool withPopulations, double& logLikelihood);

}  // namespace kervano::mv
