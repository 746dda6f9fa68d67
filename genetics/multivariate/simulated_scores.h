#pragma once
// Datasets drawn from the nested model with chosen components, in the form the analyses read
// (family sums and within-family sums of squares and cross-products): the resamples of the
// parametric bootstrap.
#include "data/normal_generator.h"
#include "reml.h"

namespace kervano::mv {

// A square root s of a positive semi-definite a (s s^T = a), from its eigen-decomposition with
// the eigenvalues below 0 taken as 0.
Matrix squareRoot(const Matrix& a);

// A draw of the Wishart distribution W(root root^T, df): Bartlett's decomposition when df is
// more than the order less 1 (df need not be whole), else the sum of df (rounded down) outer
// products of normal vectors.
Matrix wishart(const Matrix& root, double df, sim::NormalGenerator& rng);

// Scores with the populations and family sizes of design, drawn from the model of reml.h with
// the components (population effects from N(0, among), none when among is empty): per
// population its effect, its within-family sums of squares and cross-products (held by its first
// family), then family by family the family effect and the mean of the within-family deviations.
// Scores residualised on covariates keep their within-family degrees of freedom: the
// within-family sums of squares are drawn with as many, and the draw carries them.
NestedScores simulatedScores(const NestedScores& design, const RemlComponents& components, sim::NormalGenerator& rng);

}  // namespace kervano::mv
