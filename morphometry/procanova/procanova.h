#pragma once
// Procrustes ANOVA of the population -> family -> individual design: sums of squared Procrustes
// distances partitioned by the design, each level tested against the level below it by Goodall's
// F and by restricted permutations, and the variance components of shape; the same table for
// centroid size beside it.
//
// What the front ends call:
// - the batch step and the desktop button: ProcrustesAnova(dataset, options), which reports the
//   fit ("GLSF") and the permutations (kPermutationTask) through ui().progress and throws
//   ProcAnovaError with the reason when the analysis cannot be made. ProcAnovaOptions holds what
//   `procanova --permutations N --seed S --threads N --scale` ask for (scale is the window's
//   "Scale to Unit  CS after alignment"), and individualLabels what a replicate rule of the
//   import gives;
// - then WriteProcAnovaFiles(report, csv, results) for the report (paneText(report) for the
//   results pane) and the optional tidy CSV (--csv FILE);
// - the picture of the permutations reads ProcAnovaResults::shape.tests and
//   ProcAnovaResults::centroidSize.tests: each test's observed F and its null distribution.
//
// Definitions. Y_i are the aligned configurations (the generalised least-squares fit of
// morphometry/shape, with the scaling of the relative warps when asked for), 2k coordinates
// each, |.| the Euclidean norm over them; M is the mean of the aligned configurations: the
// consensus of the fit when it does not scale; when it scales every configuration to unit
// centroid size at the end the consensus (of unit size too) is no longer their mean, and the
// partition is made about M all the same, so that the sums of squares add up to the total. m_p
// and m_pf are the population and family means.
//   SS population = sum_p n_p |m_p - M|^2,        df P - 1
//   SS family     = sum_pf n_pf |m_pf - m_p|^2,   df F - P
//   SS residual   = sum_i |Y_i - m_pf(i)|^2,      df n - F
// MS = SS / df; each level is tested against the level below it: F population = MS population /
// MS family, F family = MS family / MS residual. Goodall's parametric p is the upper tail of the F
// distribution with both degrees of freedom multiplied by 2k - 4 (by 1 for centroid size).
// With replicate measurements (ProcAnovaOptions::individualLabels) an individual level sits
// between the families and the residual, which then holds the replicates: F family = MS family /
// MS individual, F individual = MS individual / MS residual (the measurement error).
// Variance components come from the mean squares with the coefficients of the expected mean
// squares of the unbalanced nested random model (for two levels, those of the nested ANOVA of one
// score: c1 = (N - R) / dff, c2 = (R - QQ / N) / (P - 1), c3 = (N - P2 / N) / (P - 1)); for shape
// they are summed over the coordinates. Centroid size is that of the configurations as loaded.
//
// Permutations: the test of a level exchanges the units of the level below it among its units,
// within the units of the level above, each unit keeping its contents and its number of them:
// whole families among populations (each population keeps its number of families), individuals
// among the families of their own population (sizes kept), replicates among the individuals of
// their own family. p = (1 + #{F* >= F}) / (1 + N), a permuted F that falls short of F by no more
// than rounding (a relative 1e-9) counting as F; Z = (ln F - mean ln F*) / sd ln F* (sample
// standard deviation). Permutation i of the test of level l draws only from
// replicateSeed(replicateSeed(seed, l), i), shape and centroid size from the same permutation, so
// the result is the same to the bit for any number of threads.
//
// Conventions: specimens, families and populations in dataset order; no infinity or NaN is ever
// stored: what cannot be computed is nothing (std::nullopt), written "NA". The report's lines end
// with CR LF, its numbers follow the user's decimal separator; the CSV's lines end with CR LF, its
// numbers are the shortest text that reads back to the same double, with ".".
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "global/global.h"

namespace kervano {

// The progress task of the permutations: done and total count permutations of every test.
inline constexpr const char* kPermutationTask = "Procrustes ANOVA permutations";

// Why an analysis could not be made, in words for the user: "Family 0.1.3 has no specimens".
struct ProcAnovaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ProcAnovaOptions {
    bool scale = false;            // scale every configuration to unit centroid size after the fit
    int permutations = 999;        // N of every test; 0: none
    std::uint64_t seed = 1;
    unsigned threads = 0;          // 0: every core; the result does not depend on it
    // Replicate measurements: one label per specimen in dataset order; the specimens of one family
    // with the same label are measurements of one individual. Empty: each specimen is an
    // individual of its own, and there is no individual level.
    std::vector<std::string> individualLabels;
};

enum class ProcAnovaTerm { Population, Family, Individual, Residual };

// "population", "family", "individual", "residual".
const char* termName(ProcAnovaTerm term);

// One line of a table. Nothing where the value cannot be computed: no degrees of freedom, an
// error mean square of 0, a component that needs one of those, a test that was not run.
struct ProcAnovaLine {
    ProcAnovaTerm term = ProcAnovaTerm::Residual;
    double SS = 0.0;
    int df = 0;
    std::optional<double> MS;
    std::optional<double> F;             // MS / MS of the line below it (not on the residual)
    std::optional<double> pGoodall;
    std::optional<double> pPermutation;
    std::optional<double> Z;
    std::optional<double> component;     // as estimated: may be negative
    std::optional<double> share;         // of the sum of the components, a negative one counted as 0
    bool negativeComponent() const { return component && *component < 0.0; }
};

// One permutation test, with what a picture of its null distribution needs.
struct PermutationTest {
    ProcAnovaTerm term = ProcAnovaTerm::Population;     // the level tested
    ProcAnovaTerm against = ProcAnovaTerm::Family;      // its error term
    double observed = 0.0;                              // F
    int permutations = 0;                               // N
    std::vector<double> nullF;  // F* of every permutation whose F* is finite, in permutation order
    int unbounded = 0;          // permutations whose error sum of squares vanished: F* infinite
    int atLeastObserved = 0;    // #{F* >= F}, the unbounded ones included
    double p = 0.0;             // (1 + atLeastObserved) / (1 + N)
    std::optional<double> Z;    // nothing when some F* is 0 or infinite, or ln F* does not vary
};

enum class ProcAnovaVariable { Shape, CentroidSize };

// "shape" or "centroid_size".
const char* variableName(ProcAnovaVariable variable);

struct ProcAnovaTable {
    ProcAnovaVariable variable = ProcAnovaVariable::Shape;
    int coordinates = 0;    // 2k (3k in space), or 1 for centroid size
    int goodallFactor = 1;  // 2k - 4 (3k - 7 in space), or 1 for centroid size
    // Population, family, individual (with replicates), residual.
    std::vector<ProcAnovaLine> lines;
    double totalSS = 0.0;  // sum_i |Y_i - M|^2
    // False when the specimens do not differ beyond the rounding of their values: every sum of
    // squares is then 0 (a sum of squares within rounding is 0 on any line).
    bool varies = true;
    int totalDf = 0;       // n - 1
    // E(MS of line l) = residual + sum_j coefficients[l][j] x component of line j (j >= l, not the
    // residual); nothing where line l has no degrees of freedom.
    std::vector<std::vector<std::optional<double>>> coefficients;
    std::vector<PermutationTest> tests;  // the levels whose F is defined, when N > 0
    // With replicates: the repeatability of the measurements, individual component / (individual
    // + residual component), as estimated; nothing without replicates or when either is unknown.
    std::optional<double> repeatability;
};

struct ProcAnovaResults {
    std::string dataset;  // its file, or its key
    int landmarks = 0;
    int specimens = 0, individuals = 0, families = 0, populations = 0;
    bool replicates = false;  // an individual level of replicate measurements
    bool scaled = false;
    int iterations = 0;       // of the Procrustes fit
    int permutations = 0;
    std::uint64_t seed = 0;
    Matrix consensus;         // k x 2 (k x 3 in space), as the fit returned it
    ProcAnovaTable shape, centroidSize;
};

// Fits the dataset and makes both tables with their permutation tests. ProcAnovaError when it
// cannot: no specimens, an empty population or family, fewer than 3 landmarks, specimens with
// differing numbers of landmarks, labels that do not match the specimens, a negative number of
// permutations, a fit that fails. Designs that leave a level without degrees of freedom (one
// population, one family, families of one specimen) or without variation give nothing where a
// value cannot be computed. The fit's warnings are its message boxes.
ProcAnovaResults ProcrustesAnova(const T_MetaPopulation& dataset, const ProcAnovaOptions& options);
// The same for landmarks in space (Dimension 3): the 3-D fit (proper rotations), 3k coordinates,
// Goodall's factor 3k - 7, the centroid sizes of the k x 3 configurations; the consensus k x 3.
ProcAnovaResults ProcrustesAnova(const LandmarkDataset& dataset, const ProcAnovaOptions& options);

// The report and the CSV as text (lines ended by CR LF). The CSV has one row per line of each
// table: variable,term,SS,df,MS,F,p_goodall,p_permutation,Z,component,share.
std::string procAnovaReport(const ProcAnovaResults& results);
std::string procAnovaCsv(const ProcAnovaResults& results);

// Writes the report to reportPath and, unless csvPath is empty, the CSV to csvPath, each through
// a new file renamed over its path only when both are complete: false, every path left as it
// was and failure (when given) told why ("out.txt could not be created: Permission denied").
bool WriteProcAnovaFiles(const std::string& reportPath, const std::string& csvPath, const ProcAnovaResults& results,
                         std::string* failure = nullptr);

}  // namespace kervano
