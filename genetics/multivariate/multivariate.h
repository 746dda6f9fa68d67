#pragma once
// Multivariate genetics of a score dataset (relative warps, uniform component, or any phenotype
// values) for a half-sib or full-sib design: the among-family and within-family covariance
// matrices from the nested sums of squares and cross-products, per population and pooled, with
// the unbalanced coefficients of the nested ANOVA; G and P; REML estimates of the same
// components; the heritability of every score; the eigen-decompositions of G and of P^-1 G;
// the among-population covariance D and QST; a family-level bootstrap; and, for relative-warp
// scores, the leading genetic axis and the most heritable direction as landmark displacements.
//
// Conventions:
// - Populations, families and individuals in dataset order; columns are the 1-based value
//   positions of an individual (the score numbers of a shape-score dataset).
// - Matrices as in global/matrix.h (row-major, lower bound 0), one row and column per analysed
//   value in the order asked for.
// - G = 4 x the family component for half sibs, 2 x for full sibs (an upper bound then: full
//   sibs share dominance and common environment too); P = family + within component.
// - Estimates are reported as estimated ("raw") and, where they leave what is possible, beside
//   their truncated or bent values; nothing is silently clipped.
// - The report and the CSV are composed in full before their files are opened; lines end with
//   CR LF; report numbers use the user's decimal separator, the CSV always ".".
// - Stops and faults are message boxes titled kGeneticsTitle (style 48); the stops of the nested
//   ANOVA show its own texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bootstrap.h"
#include "covariates.h"
#include "g_comparison.h"
#include "genetic_summary.h"
#include "genetics/anova/anova.h"
#include "global/global.h"
#include "likelihood_tests.h"
#include "markers.h"
#include "nested_scores.h"
#include "power.h"
#include "qst_fst.h"
#include "reml.h"
#include "report_numbers.h"
#include "warp_geometry.h"

namespace kervano {

// The most scores the multivariate REML fits at once (the first of those analysed).
inline constexpr int kMultivariateRemlScores = 10;
inline constexpr const char* kGMatrixFaultPrefix = "An error occurred while computing the G matrix: ";

// Shape scores whose variance is below this share of the total variance of the scores asked
// for carry no real shape variation (the size residual beside the null axes of relative warps
// with the affine part) and are left out.
inline constexpr double kNegligibleShare = 1e-3;

struct GMatrixOptions {
    AnovaDesign design = AnovaDesign::Half;
    std::vector<int> columns;  // 1-based positions; empty: every value of the first individual
    int bootstrap = 1000;      // resamples; 0: none
    std::uint64_t seed = 1;
    int qstDimensions = 0;     // 0: chosen from G (mv::qstDimensions)
    mv::IntervalMethod intervals = mv::IntervalMethod::Parametric;
    // Fixed effects (covariateColumns); covariateValues, the dataset's values among them, are
    // not analysed.
    mv::CovariateColumns covariates;
    std::vector<int> covariateValues;
    unsigned threads = 0;      // for the resamples; 0: every core
    bool progress = true;      // show the resamples' progress (not inside other replicates)
    // G compared among populations: random skewers (with their permutation null) between every
    // two populations and Krzanowski's common subspace of subspaceDims leading eigenvectors (0:
    // half the values).
    bool compareG = false;
    int skewers = 1000, permutations = 999, subspaceDims = 0;
    int directions = 1000;  // random directions the mean evolvabilities average over
    // A selection gradient, one number per value asked for (those left out are ignored).
    std::vector<double> selectionGradient;
    // FST, given or from marker genotypes, for QST against FST; simulations of its null.
    std::optional<double> fst;
    std::optional<mv::MarkerData> markers;
    int simulations = 999;
};

// G compared among populations.
struct GComparison {
    bool done = false;
    int skewers = 0;
    struct Pair {
        int a = 0, b = 0;  // population indices
        mv::SkewersTest test;
    };
    std::vector<Pair> pairs;
    mv::CommonSubspace subspace;
};

// The response to a selection gradient beta: dz = G beta (the bent G of the moments).
struct SelectionResponse {
    bool defined = false;
    std::vector<double> gradient, response;
    mv::Evolvability along;  // of G along beta
    Matrix displacement;     // of the consensus, for relative-warp scores with their geometry
};

// QST against FST.
struct QstFst {
    bool done = false;
    std::string source;  // where FST comes from
    mv::FstInput fst;
    std::vector<mv::QstFstTest> scores;
    mv::NeutralityTest multivariate;
};

// One score fitted alone, with its components tested against 0 (the among-population variance
// with two populations or more) and the profile-likelihood interval of h2.
struct UnivariateReml {
    mv::RemlFit fit;
    mv::RemlErrors errors;
    mv::LikelihoodTest familyTest, amongTest;
    mv::ProfileInterval h2Profile;
    bool h2Defined = false, seH2Defined = false;
    double h2 = 0.0, seH2 = 0.0;
    bool qstDefined = false, seQstDefined = false;
    double qst = 0.0, seQst = 0.0;
};

// The first scores (at most kMultivariateRemlScores) fitted together.
struct MultivariateReml {
    int scores = 0;
    mv::RemlFit fit;
    mv::GeneticSummary genetics;
    bool hasDivergence = false;
    mv::DivergenceSummary divergence;
    // The moment estimates of the same scores, for comparison.
    mv::GeneticSummary momentGenetics;
    mv::DivergenceSummary momentDivergence;
};

struct PopulationGenetics {
    std::string key;
    int families = 0, individuals = 0;
    mv::NestedMoments moments;
    mv::GeneticSummary genetics;
    mv::Evolvability evolvability;  // means over random directions of the bent G
    std::vector<UnivariateReml> reml;
    MultivariateReml multivariate;
};

struct GMatrixResults {
    AnovaDesign design = AnovaDesign::Half;
    bool shapeScores = false;   // the dataset holds shape scores
    std::string scoreName = "RW";  // what its scores are called (scoreAxisName)
    std::string dataset;        // its file, or its key
    std::vector<int> columns;   // analysed
    std::vector<int> constant;  // asked for, left out: they do not vary
    std::vector<int> negligible;  // shape scores asked for, left out: below kNegligibleShare of the variance
    std::vector<std::string> covariates;  // the fixed effects' columns
    Matrix covariateSlopes;               // of the moments: q x analysed values
    double covariateDf = 0.0;             // within-family degrees of freedom the slopes take
    int populations = 0, families = 0, individuals = 0;
    std::vector<PopulationGenetics> perPopulation;
    mv::PooledMoments moments;
    mv::GeneticSummary genetics;
    bool hasDivergence = false;
    mv::DivergenceSummary divergence;
    std::vector<UnivariateReml> reml;
    MultivariateReml multivariate;
    mv::Evolvability evolvability;  // pooled, means over random directions of the bent G
    int directions = 0;
    GComparison comparison;
    SelectionResponse selection;
    QstFst qstFst;
    mv::BootstrapResults bootstrap;
    std::string intervalSource;  // parametric bootstrap: what its datasets were simulated from
    std::vector<std::string> fewFamilies;  // populations with fewer than mv::kReliableFamilies families
    // Relative-warp scores: the leading genetic axis at +1 genetic standard deviation and the
    // most heritable direction at +1 phenotypic standard deviation, as landmark displacements.
    bool hasDisplacements = false;
    std::string displacementNote;  // why there are none, for shape scores without them
    mv::WarpGeometry warps;
    Matrix geneticAxis, heritableDirection;  // k x 2
    double geneticAxisScale = 0.0, heritableDirectionScale = 0.0;
};

// What an analysis needs besides the dataset: the relative-warp geometry (nothing, or a note
// on why there is none).
struct WarpSource {
    std::optional<mv::WarpGeometry> warps;
    std::string note;
};

// Everything computed; problem says why nothing could be (results are then empty). Run-time
// errors of the arithmetic escape.
GMatrixResults analyseGMatrix(const T_MetaPhenoPop& dataset, const GMatrixOptions& options, const WarpSource& warps,
                              mv::ScoreProblem& problem);

// The lines of the report and of the CSV (a header line, then one row per value).
std::vector<std::string> gMatrixReport(const GMatrixResults& results);
std::vector<std::string> gMatrixCsv(const GMatrixResults& results);

// The run a command makes: for a shape-score dataset the geometry of the last relative warp
// run in warpFolder ("" the current folder), the analysis, the report written to path
// (replaced) and the CSV to csvPath (replaced; none when empty). True when both were written;
// every failure has shown its message box and leaves no partial file. When both were written
// and analysed is given, it receives the results.
bool GMatrixAnalysis(const std::string& path, const std::string& csvPath, const T_MetaPhenoPop& dataset,
                     const GMatrixOptions& options, const std::string& warpFolder,
                     GMatrixResults* analysed = nullptr);

// Column lists as users type them: "3", "1-5", "1,3,7-9" (blanks allowed around the parts),
// each column from 1 to maximum, none twice. Nothing for any other text.
std::optional<std::vector<int>> parseColumns(const std::string& text, int maximum);
// The columns written back the same way, ranges joined: {1,2,3,5} -> "1-3,5".
std::string columnsText(const std::vector<int>& columns);

}  // namespace kervano
