#pragma once
// Datasets drawn from the nested model with chosen components, for the parametric bootstrap: drawn
// at the level of their sums of squares, so that a draw costs the same however many families
// there are.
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

// The moments of datasets with the populations and family sizes of a design, drawn from the model
// of reml.h with the components (population effects from N(0, among), none when among is empty).
// Per population, in order: its effect; its within-family sums of squares and cross-products, a
// Wishart draw with the within-family degrees of freedom of the design's moments (those of scores
// residualised on covariates included); then for each family size in order of first appearance,
// the scatter of the means of its c families about their mean (n W(C_n, c - 1), C_n = family +
// within / n) and that mean (from N(effect, C_n / c)). This is the distribution of the moments
// of individuals drawn from the model; the draw has the design's degrees of freedom and
// coefficients, and no excess from covariates (its values have none).
class MomentSimulator {
public:
    MomentSimulator(const NestedScores& design, const Moments& designMoments, const RemlComponents& components);
    Moments draw(sim::NormalGenerator& rng) const;

private:
    struct SizeGroup {
        double size = 0, count = 0;
        std::size_t root = 0;  // index into roots_
    };
    struct Population {
        std::vector<SizeGroup> groups;
        double individuals = 0;
    };
    int p_ = 0;
    Moments shape_;  // degrees of freedom and coefficients of the draws
    std::vector<Population> populations_;
    Matrix withinRoot_, amongRoot_;
    std::vector<Matrix> roots_;      // of C_n for each distinct size
    std::vector<double> rootSizes_;  // their n
};

}  // namespace kervano::mv
