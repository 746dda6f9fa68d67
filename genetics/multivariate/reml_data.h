#pragma once
// The data the REML criterion reads, and the criterion: what the fit and the likelihood tests
// share inside the folder.
#include <vector>

#include "reml.h"

namespace kervano::mv {

// The families of one size in one population: how many, the mean of their means and the
// scatter of their means about it.
struct Group {
    std::size_t population = 0;
    std::size_t size = 0;  // index into RemlData::sizes
    double count = 0;
    std::vector<double> mean;
    Matrix scatter;
};

// With covariates, the families of one size in one population summed over z = (1, x means of
// the family): how many, sum z, sum z z^T, sum z ybar^T, sum ybar and sum ybar ybar^T.
struct CovariateGroup {
    std::size_t population = 0;
    std::size_t size = 0;
    double count = 0;
    std::vector<double> z, y;  // r = q + 1 and p
    Matrix zz, zy, yy;         // r x r, r x p, p x p
};

struct RemlData {
    int p = 0, populations = 0;
    double N = 0, F = 0, logSizes = 0;  // logSizes: sum over families of log n_j
    Matrix within;                      // the pooled within-family sums of squares and products
    std::vector<double> sizes;          // the distinct family sizes
    std::vector<Group> groups;
    // With q covariates: the pooled within-family cross-products of x with x and with y, and
    // the groups of family means.
    int q = 0;
    Matrix xWithin, xyWithin;
    std::vector<CovariateGroup> covariateGroups;
};

// The data of the scores, each score divided by its scale, and with scaleCovariates each
// covariate by its within-family standard deviation (which moves log L by a constant: the fit
// searches on that scale and reports the likelihood of the covariates as given).
// withGroups fills the covariate groups without covariates too (for the intercept alone).
RemlData remlData(const NestedScores& scores, const std::vector<double>& scale, bool scaleCovariates = false,
                  bool withGroups = false);

// -2 log L at the components, and its gradient when asked for; false where a matrix the
// likelihood inverts is not positive definite. Dispatches to the criterion with covariates.
bool criterion(const RemlData& d, const RemlComponents& at, double& value, RemlComponents* grad);

// The criterion of the model with covariates as fixed effects, for any q (0: the intercept
// alone, the same value as the criterion without covariates).
bool covariateCriterion(const RemlData& d, const RemlComponents& at, double& value, RemlComponents* grad);

}  // namespace kervano::mv
