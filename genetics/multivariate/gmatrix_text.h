#pragma once
// What the report and the CSV say alike: the names of the values, of the scopes, and the flags
// of estimates that leave what is possible.
#include <string>
#include <vector>

#include "multivariate.h"

namespace kervano::mv {

// "RW3" for the third score of a shape-score dataset, "V3" for the third value of phenotypes.
std::string valueLabel(const GMatrixResults& r, int index);

// The flag of a ratio that must lie in 0..1 (a heritability, a QST): "below 0", "above 1", "".
std::string ratioFlag(double x);
// A ratio truncated to 0..1.
double truncated(double x);
// The flag of a variance: "negative" or "".
std::string varianceFlag(double x);
// A REML variance at its bound 0: below 1e-6 of the within-family variance.
bool atBound(double variance, double within);

// How many eigenvalues lie below 0, and the smallest.
int negativeCount(const std::vector<double>& values);

}  // namespace kervano::mv
