#pragma once
// The animal model of a phenotype or shape-score dataset on a pedigree:
//   y = X b + Z a + e,  a ~ N(0, V_A A),  e ~ N(0, V_E I),
// A the numerator relationship matrix of the pedigree (with inbreeding), fitted by REML with
// average-information steps on the sparse mixed-model equations. Each score alone gives V_A,
// V_E, h2 = V_A / (V_A + V_E) with standard errors (the inverse AI matrix; h2 by the delta
// method), the REML log-likelihood and the likelihood-ratio test of V_A = 0; the first
// kAnimalJointScores scores together give G and R (positive semi-definite), the heritability of
// each and the eigen-analysis of G and P^-1 G, P = G + R.
//
// What the batch and the desktop call, in this order:
//   1. readPedigree(path, why) and, for pedigrees that name specimens by other ids,
//      readSpecimenIds(path, why) (pedigree.h): nothing, with why naming the file and line, for
//      input that is refused.
//   2. parseAnimalColumns for --columns and --covariates (a value list as gmatrix takes it, or
//      names such as RW3 or V3).
//   3. fitAnimalModel(dataset, pedigree, options, why): the results, or nothing with why. It
//      shows its progress through ui().progress("Animal model", step, 0) and ends it with
//      done = -1; it shows no message box. Run-time errors of the arithmetic and exhaustion of
//      memory ("Out of memory") escape as RuntimeError.
//   4. for shape scores, addAnimalDisplacements with the relative warps' geometry
//      (mv::readWarpGeometry) for the landmark displacements of the genetic axes.
//   5. writeAnimalModelFiles(report, csv, results): both files replaced together (safe_files.h),
//      or FileError with neither changed; animalModelReport and animalModelCsv give their lines.
//
// Conventions:
// - Records join the pedigree by specimen key: a pedigree id is the key of the specimen (with or
//   without the dataset's own prefix: 0.1.2.3 or 1.2.3), or, with specimen ids, the id that the
//   key,id file gives the specimen. A specimen with values but not in the pedigree is taken as
//   an animal of unknown parents, and the report says how many there were.
// - Fixed effects: the mean; the population as a factor when the records come from two
//   populations or more (indicators of the second and later, as R's treatment contrasts); the
//   covariates as given. Fixed effects aliased with earlier ones are left out, and named.
// - The log-likelihood is lme4's REML criterion,
//     log L = -1/2 [ (n - r) log 2 pi + log|V| + log|X'V^-1 X| + y'P y ]
//   per score (r the rank of X, P = V^-1 - V^-1 X (X'V^-1 X)^-1 X'V^-1), and for p scores
//   together the same with n p values, p r fixed effects and X_p = I_p (x) X. It has no
//   log|X'X| term, so it changes with the units of the covariates, as lme4's does.
// - The likelihood-ratio test of V_A = 0 refers 2 (log L - log L0) to the 50:50 mixture of
//   chi2(0) and chi2(1): p = 1/2 P(chi2(1) > LR), and 1 when LR = 0.
// - Matrices are global/matrix.h Matrix (row-major, lower bound 0), one row and column per
//   score in the order analysed. The report uses the user's decimal separator, the CSV ".";
//   both end their lines with CR LF.
#include <optional>
#include <string>
#include <vector>

#include "genetics/multivariate/multivariate.h"
#include "global/global.h"
#include "pedigree.h"

namespace kervano {

// The most scores fitted together: the first of those analysed.
inline constexpr int kAnimalJointScores = 10;
// A joint fit whose G gives no direction of the scores a heritability above this has put G at 0
// (the search counts a canonical variance ratio below it as 0): whatever its eigenvectors, they
// are the rounding of a matrix of zeros, and there is no genetic axis.
inline constexpr double kAnimalLeastHeritability = 1e-8;
inline constexpr const char* kAnimalProgressTask = "Animal model";

struct AnimalOptions {
    std::vector<int> columns;     // 1-based value positions; empty: every value not a covariate
    std::vector<int> covariates;  // 1-based value positions
    // Covariates from a table of the specimens (mv::covariateColumns: numbers, or a factor's
    // levels as indicators), for every individual of the dataset in dataset order; fitted after
    // the values above.
    mv::CovariateColumns tableCovariates;
    std::optional<SpecimenIds> ids;
    int maxIterations = 200;      // REML steps of each fit
};

// Columns as --columns and --covariates take them: a list of parseColumns ("1-5", "1,3,7-9"),
// or of value names, RW3 for score 3 of a shape-score dataset and V3 for value 3 of phenotypes,
// each from 1 to maximum; nothing for any other text.
std::optional<std::vector<int>> parseAnimalColumns(const std::string& text, int maximum, bool shapeScores);

struct PedigreeSummary {
    long animals = 0;      // in the model: the pedigree's and the specimens added
    long founders = 0;     // no known parent
    long oneParent = 0;    // one known parent
    long generations = 0;  // 1 + the longest line of descent
    long inbred = 0;       // F above 0
    double meanF = 0.0, maxF = 0.0;
};

// One score alone.
struct AnimalScoreFit {
    int column = 0;
    bool converged = false;
    bool atBound = false;  // V_A at 0: the likelihood is highest there
    int iterations = 0, emSteps = 0;
    double va = 0.0, ve = 0.0, h2 = 0.0;
    bool seDefined = false;  // of V_E, and of V_A and h2 unless at the bound
    double seVa = 0.0, seVe = 0.0, seH2 = 0.0;
    double logLik = 0.0;
    double logLikNull = 0.0;  // at V_A = 0
    double lr = 0.0, pValue = 1.0;
};

// The first scores together.
struct AnimalJointFit {
    int scores = 0;  // 0: fewer than two scores analysed
    bool converged = false;
    int iterations = 0, emSteps = 0;
    Matrix G, R;
    bool seDefined = false;
    Matrix seG, seR;
    std::vector<double> h2, seH2;
    double logLik = 0.0;
    mv::GeneticSummary genetics;  // of G and R: P = G + R, h2, the eigen-analysis of G and P^-1 G
};

// What the genetic-axis picture draws: the leading eigenvector of G in score space (unit
// length, one entry per score of the joint fit), at +1 genetic standard deviation.
struct AnimalGeneticAxis {
    bool defined = false;
    std::vector<int> columns;
    std::vector<double> direction;
    double eigenvalue = 0.0, sd = 0.0;
    double share = 0.0;  // of the trace of G
    double h2 = 0.0;     // u'G u / u'P u
};

// For relative-warp scores fitted together: the leading genetic axis of G at +1 genetic standard
// deviation (the square root of its eigenvalue) and the most heritable direction (eigenvector 1
// of P^-1 G) at +1 phenotypic standard deviation, as landmark displacements of the consensus of
// the relative warp run the scores came from.
struct AnimalDisplacements {
    bool defined = false;
    std::string note;  // why there are none
    mv::WarpGeometry warps;
    Matrix geneticAxis, heritableDirection;  // k x 2
    double geneticAxisScale = 0.0, heritableDirectionScale = 0.0;
};

struct AnimalResults {
    std::string dataset;  // its file, or its key
    bool shapeScores = false;
    std::string pedigreeFile, idsFile;
    PedigreeSummary pedigree;
    int values = 0;  // of each individual: those of the dataset's first
    int records = 0, populations = 0;
    int outsidePedigree = 0;  // specimens with values added as animals of unknown parents
    int idsUnmatched = 0;     // entries of the specimen ids naming no specimen of the dataset
    std::vector<int> columns, covariates, constant;  // analysed, covariates, asked for but constant
    std::vector<std::string> fixedEffects;           // as fitted
    std::vector<std::string> aliased;                // left out
    std::vector<AnimalScoreFit> alone;
    AnimalJointFit joint;
    AnimalGeneticAxis axis;
    AnimalDisplacements displacements;  // set by addAnimalDisplacements
};

std::optional<AnimalResults> fitAnimalModel(const T_MetaPhenoPop& dataset, const Pedigree& pedigree,
                                            const AnimalOptions& options, std::string& why);

// The displacements of shape scores fitted together, from the loadings and consensus of their
// relative warp run (nothing, with note saying why there are none), which must have a column for
// every score of the dataset. The report then gives them, or why there are none. Does nothing
// for other results.
void addAnimalDisplacements(AnimalResults& r, const std::optional<mv::WarpGeometry>& warps, const std::string& note);

// "RW3" for the third score of a shape-score dataset, "V3" for the third value of phenotypes.
std::string animalValueLabel(const AnimalResults& r, int column);

std::vector<std::string> animalModelReport(const AnimalResults& r);
// trait,term,value,se: V_A, V_E, h2 and logLik of each score alone, then trait "all": G_i_j,
// R_i_j (i <= j, 1-based positions in the joint fit), h2_i and logLik.
std::vector<std::string> animalModelCsv(const AnimalResults& r);
// The report to reportPath and, unless csvPath is empty, the CSV to csvPath; FileError.
void writeAnimalModelFiles(const std::string& reportPath, const std::string& csvPath, const AnimalResults& r);

}  // namespace kervano
