#pragma once
// The shape analyses of one landmark dataset: the generalised least-squares (Procrustes) fit,
// relative warps, the uniform component, their report files and the hand-back of the scores.
//
// Conventions:
// - Matrices as in the matrix library (global/matrix.h): doubles, row-major, lower bound 0. A
//   configuration is k x 2 (row = landmark, column 0 = x, column 1 = y).
// - Dataset order: populations, their families, their individuals, each in index order. Every
//   loop over individuals, every score row and every report line follows it.
// - k is taken from the first individual; every individual must have k landmarks.
// - Residual vectors: relative warps use all x, then all y (loadings rows 0..k-1 are the x of
//   landmarks 0..k-1, rows k..2k-1 their y); the uniform component interleaves x0, y0, x1, y1...
// - Warnings are message boxes (style 48 unless stated) titled kMorphometryTitle.
// - The analyses trap every run-time failure (RuntimeError, std::bad_alloc) and return false; any
//   other exception is a fault of the code and reaches the caller. GLSF itself traps nothing.
// - Progress: "GLSF" once per iteration and once more with done = -1 when the fit ends; the
//   analyses report their decomposition the same way ("Relative warps", "Uniform component").
#include <string>
#include <vector>

#include "global/global.h"
#include "morphometry/matrix/matrix_library.h"
#include "platform/platform.h"

namespace kervano {

// --- Procrustes fit ------------------------------------------------------------------------------

// Superimposes every configuration of the dataset: centre, scale to unit centroid size, rotate
// onto the first, then rotate and scale against the mean until the Procrustes sum of squares
// changes by less than 1e-7 and every scale factor of the last step is within 1e-10 of 1.
// configurations is rebuilt with the shape of the dataset and holds the aligned configurations;
// iterations receives the number of passes of the main loop. With scale, the consensus and every
// configuration end with centroid size 1.
// Returns the consensus (k x 2), or an empty matrix when a configuration had to be scaled by 0
// ("Value 0 in GLSF"): the fit cannot go on then. Run-time errors (zero size, a configuration
// with another number of landmarks, the 16-bit iteration count passing 32767) reach the caller.
Matrix GLSF(const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations, i16& iterations,
            bool scale);

// --- Thin-plate spline of the consensus ---------------------------------------------------------

// The bending energy matrix of a configuration: the upper-left k x k block of the inverse of
// L = [U Q; Q^T 0], U(i,j) = r^2 ln r^2 of the squared distance r^2 of landmarks i and j,
// Q row i = (1, x_i, y_i). Coincident landmarks ("Invalid procedure call") and a singular L reach
// the caller as run-time errors.
Matrix BendingEnergyMatrix(const Matrix& consensus);

// The principal warps of a configuration: the k eigenvalues of its bending energy matrix
// (|value| <= 1e-12 set to 0) in decreasing order, and the matching eigenvectors as the columns
// of E; the three affine directions (eigenvalue 0) come last. Errors as above.
void PrincipalWarps(const Matrix& consensus, std::vector<double>& lambda, Matrix& E);

// --- What a fit leaves beside its scores ---------------------------------------------------------

// For callers that export more than the scores: the configurations as the Procrustes fit left them
// (before the residuals are taken), the consensus, every singular value of the residual
// decomposition (before any share is taken) and, for relative warps, the principal warps of the
// consensus (E of PrincipalWarps, k x k). Filled only when the analysis completes.
struct ShapeFitDetail {
    std::vector<T_MorfoPop> aligned;
    Matrix consensus;
    std::vector<double> singularValues;
    Matrix principalWarps;
};

// --- Relative warps ------------------------------------------------------------------------------

// Relative warp analysis with weights lambda^(-alpha/2) of the principal warps. With alpha = 0
// the user is asked "Compute affine component?" (style 292): Yes keeps the affine part (K = k
// warps, a principal component analysis of the residuals), No leaves it out (K = k - 3).
// Fewer than four landmarks end the analysis with a message and false.
// Outputs: configurations = the Procrustes residuals; scores = one T_PhenoIndiv2 per individual
// with the 2K scores (keys from the dataset, File and Tipo empty); singularValues (2K, decreasing);
// loadings R (2k x 2K) with Scores = V R for the residual matrix V; reference = the consensus.
bool CalculateRelativeWarps(bool scale, double alpha, const T_MetaPopulation& dataset,
                            std::vector<T_MorfoPop>& configurations, T_MetaPhenoPop& scores,
                            std::vector<double>& singularValues, Matrix& loadings, Matrix& reference,
                            ShapeFitDetail* detail = nullptr);

// --- Uniform component ---------------------------------------------------------------------------

// The uniform (affine) part of the shape variation: the residuals projected onto the affine
// directions of the consensus, less their translation, scale (along the consensus) and rotation
// (along the consensus turned by 90 degrees) parts, decomposed by SVD. Every individual gets the
// two uniform scores; proportions (2k) are the shares w_m^2 / sum w^2. Fewer than four landmarks
// end the analysis with a message and false.
bool CalculateUniformComponent(bool scale, const T_MetaPopulation& dataset, std::vector<T_MorfoPop>& configurations,
                               T_MetaPhenoPop& scores, std::vector<double>& proportions,
                               ShapeFitDetail* detail = nullptr);

// --- Reports and hand-back ------------------------------------------------------------------------

// The score report (CR LF lines, the file replaced): title, a header "Individual" + 5 spaces and
// per axis TAB "RWA m(p%) " (or "U m(p%) "), then per individual its key padded to 15 characters
// (longer keys as they are) and TAB + each score as "##0.0000". The report goes to a new file that
// replaces path only when complete: false on any failure (a sum of squared singular values of 0,
// a full disk), path then left as it was and failure (when given) told why.
// With reflected (the keys of the specimens the fit reflected, reflectedSpecimens), a line naming
// them follows the title; without, the report is as described.
bool WriteRWAReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& singularValues,
                    std::string* failure = nullptr, const std::vector<std::string>& reflected = {});
bool WriteUniformReport(const std::string& path, const T_MetaPhenoPop& scores, const std::vector<double>& proportions,
                        std::string* failure = nullptr, const std::vector<std::string>& reflected = {});

// The specimens the fit superimposed by a reflection (its rotations may reflect: a mirror image of
// the others, a digitising mistake, is fitted without a word): those whose centred landmarks X and
// superimposed configuration Y have det(X^T Y) < 0, by their keys in dataset order. aligned is
// shaped as dataset. Nothing of the fit is changed.
std::vector<std::string> reflectedSpecimens(const T_MetaPopulation& dataset, const std::vector<T_MorfoPop>& aligned);

// The report's line naming the reflected specimens.
std::string reflectedLine(const std::vector<std::string>& reflected);

// Whether the configurations a fit superimposed all have one shape (each within a billionth of
// the largest coordinate of the first): identical specimens, or a single one.
bool superimposedAlike(const std::vector<T_MorfoPop>& configurations);
// Why analysis (its name, "relative warps") has nothing to describe in such configurations.
std::string noShapeVariation(const std::string& analysis);

// Whether every configuration is an affine image of the consensus (each point within a billionth
// of the configuration's largest coordinate of the least-squares affine map): specimens that
// differ only by a uniform change.
bool superimposedAffinely(const std::vector<T_MorfoPop>& configurations, const Matrix& consensus);

// Why the relative warps' shares of the variation (each squared singular value over their sum, as
// WriteRWAReport writes them) cannot be formed, from the fit's superimposed configurations and
// consensus, in words: the specimens do not differ in shape, or only by a uniform change the
// warps leave out, or the squares are out of the range of numbers (at ALPHA, from the weights of
// the principal warps); empty when they can.
std::string relativeWarpSharesProblem(const std::vector<double>& singularValues, double alpha,
                                      const std::vector<T_MorfoPop>& configurations, const Matrix& consensus);

// Replaces the phenotype store of the data object by a copy of the score dataset.
void StoreShapePhenotypes(IKERVANO_DATA& data, const T_MetaPhenoPop& scores);
// StoreShapePhenotypes for a caller that keeps the scores too: they are moved in and handed back,
// so the store's copy is the only one made.
T_MetaPhenoPop StoreAndReturnShapePhenotypes(IKERVANO_DATA& data, T_MetaPhenoPop scores);

}  // namespace kervano
