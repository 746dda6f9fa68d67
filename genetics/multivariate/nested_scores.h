#pragma once
// The scores of a dataset as the nested analyses use them, and the nested sums of squares and
// cross-products with the moment estimates they give.
//
// Each family keeps its size, the sums of its scores and its within-family sums of squares and
// cross-products, so that a resample of families is summed without going back to the
// individuals. Scores are centred on their grand means first: sums of squares of large values
// then lose no digits.
#include <string>
#include <vector>

#include "genetics/anova/anova.h"
#include "global/global.h"

namespace kervano::mv {

// Symmetric p x p matrices of families are packed: the upper triangle, row by row.
inline int packedSize(int p) { return p * (p + 1) / 2; }
Matrix unpack(const double* packed, int p);

struct PopulationScores {
    std::string key;
    std::vector<int> sizes;       // individuals of each family
    std::vector<double> sums;     // families x p
    std::vector<double> within;   // families x packed: sum over the family of (y - mean)(y - mean)^T
    std::vector<double> between;  // families x packed: sums sums^T / size
    // With q covariates (x, centred on their grand means like the scores): per family the sums
    // of x (families x q), the within-family cross-products sum (x - mean)(y - mean)^T (families
    // x q x p, row-major) and sum (x - mean)(x - mean)^T (families x packed q).
    std::vector<double> covariateSums, covariateCross, covariateWithin;
    // Scores residualised on covariates (residualised): the within-family degrees of freedom
    // the slopes take from this population (their shares sum to q over the populations), and
    // tr(Sxx_f Sxx_w^-1), by which the error of the slopes adds the within-family covariance to
    // the expected among-family sum of squares (Sxx_f the among-family, Sxx_w the pooled
    // within-family cross-products of the covariates).
    double withinAbsorbed = 0.0, familyExcess = 0.0;
    int families() const { return static_cast<int>(sizes.size()); }
    int individuals() const;
};

struct NestedScores {
    std::vector<int> columns;  // the 1-based positions analysed
    std::vector<std::string> covariates;  // the names of the covariates' columns; empty: none
    std::vector<PopulationScores> populations;
    // Residualised: as familyExcess, for the among-population sum of squares.
    double populationExcess = 0.0;
    int p() const { return static_cast<int>(columns.size()); }
    int q() const { return static_cast<int>(covariates.size()); }
    int families() const;
    int individuals() const;
};

// Fixed effects of every individual, in dataset order (populations, families, individuals):
// q columns, each a number per individual (a factor of L levels gives L - 1 columns of 0 and 1,
// its first level the reference).
struct CovariateColumns {
    std::vector<std::string> names;
    std::vector<double> values;  // individuals x q
};

// The stops of the nested ANOVA, which come first, in its order: a population with fewer than
// two families, a family without individuals, a population whose families all have one.
enum class ScoreStop { None, OneFamily, NoIndividuals, SingleIndividuals };

// Why the scores cannot be analysed.
struct ScoreProblem {
    ScoreStop stop = ScoreStop::None;
    std::string text;  // any other problem: the message shown (empty: none)
    bool any() const { return stop != ScoreStop::None || !text.empty(); }
};

// The columns of every individual of the dataset, checked as the nested ANOVA checks its one
// value: problem says why nothing can be analysed. With covariates (one row per individual of
// the dataset), each must vary within families, and not be collinear with the others there: a
// covariate constant within families cannot be told from the family effects.
NestedScores nestedScores(const T_MetaPhenoPop& dataset, const std::vector<int>& columns, ScoreProblem& problem,
                          const CovariateColumns* covariates = nullptr);

// The scores less the covariates' effects, for the moment estimates: the slopes B of the pooled
// within-family regression (free of the family and population effects), every individual's
// y - B^T x, the within-family degrees of freedom reduced by the q slopes and the excesses the
// slopes' error adds to the expected mean squares (see PopulationScores). Scores without
// covariates are returned as they are.
NestedScores residualised(const NestedScores& scores);
// The slopes B (q x p) of the pooled within-family regression of the scores on the covariates.
Matrix covariateSlopes(const NestedScores& scores);

// The scores of a subset of the columns (indices into scores.columns) and of the populations
// (indices; empty: all).
NestedScores subset(const NestedScores& scores, const std::vector<int>& columnIndices,
                    const std::vector<int>& populationIndices = {});

// --- Moment estimates -------------------------------------------------------------------------

// The mean squares of families within one population, or pooled over populations, and the
// components they give: family = (MSf - w MSw) / k, within = MSw, with E(MSf) = w within + k
// family (w = 1 but for residualised scores).
struct NestedMoments {
    Matrix msWithin, msFamily;
    double dfWithin = 0, dfFamily = 0;
    double k = 0;  // the coefficient of the family component in E(MSf)
    double w = 1;  // the coefficient of the within component in E(MSf)
    Matrix family, within;
};

// All populations together: the pooled family and within parts, and the among-population part
// with the unbalanced coefficients c1 (= k), c2, c3:
//   E(MSpop) = wp within + c2 family + c3 among.
struct PooledMoments : NestedMoments {
    bool hasAmong = false;  // two populations or more
    Matrix msPopulation;
    double dfPopulation = 0, c2 = 0, c3 = 0, wp = 1;
    Matrix among;  // D
};

struct Moments {
    std::vector<NestedMoments> populations;
    PooledMoments pooled;
};

// The mean squares and components from sums of squares, with the degrees of freedom and
// coefficients m already holds: the within-family and among-family parts, then (pooled, the
// family part already in) the among-population part.
void finishMoments(NestedMoments& m, const Matrix& ssWithin, const Matrix& ssFamily);
void finishAmong(PooledMoments& m, const Matrix& ssPopulation);

// The moments of the scores, or of a resample: counts[i][j] is how often family j of population
// i was drawn (nullptr: the data as they are). A resample's among-family sums of squares are
// scaled by f / (f - 1), which undoes the shrinking of drawing f families with replacement from
// f. A population whose within or family degrees of freedom are 0 gets zero matrices for what
// it cannot estimate.
Moments moments(const NestedScores& scores, const std::vector<std::vector<int>>* counts = nullptr);

}  // namespace kervano::mv
