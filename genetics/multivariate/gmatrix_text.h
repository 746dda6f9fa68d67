#pragma once
// What the report and the CSV say alike: the names of the values, of the scopes, and the flags
// of estimates that leave what is possible.
#include <string>
#include <vector>

#include "multivariate.h"

namespace kervano::mv {

// "RW3" for the third score of a shape-score dataset, "V3" for the third value of phenotypes.
std::string valueLabel(const GMatrixResults& r, int index);
// The same for a 1-based value number.
std::string valueName(const GMatrixResults& r, int column);

// The flag of a ratio that must lie in 0..1 (a heritability, a QST): "below 0", "above 1", "".
std::string ratioFlag(double x);
// A ratio truncated to 0..1.
double truncated(double x);
// The flag of a variance: "negative" or "".
std::string varianceFlag(double x);
// A REML variance at its bound 0: below 1e-6 of the within-family variance.
bool atBound(double variance, double within);

// x with every digit a double carries (the shortest text that reads back to it), with the user's
// decimal separator: a log-likelihood two fits are compared by.
std::string fullText(double x);
// The same with ".", for the CSV.
std::string exactText(double x);

// How many eigenvalues lie below 0, and the smallest.
int negativeCount(const std::vector<double>& values);

}  // namespace kervano::mv
