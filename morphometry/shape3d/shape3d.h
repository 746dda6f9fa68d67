#pragma once
// The shape analyses of three-dimensional landmarks: distances, centroid and centroid size; the
// generalised least-squares (Procrustes) fit; relative warps from the bending energy of the
// three-dimensional thin-plate spline; the uniform component. Qt-free; the numerical work is
// done with Eigen.
//
// What a caller does: fill a LandmarkDataset (Dimension 3, every configuration k x 3), call one
// of distances3d, procrustesFit3d, relativeWarps3d or uniformComponent3d with its options, and
// read the result record. A result whose failure is not empty holds nothing else: failure says
// why, in a sentence fit for a message box. The analyses never show a message of their own and
// never throw (an exhausted memory too is a failure); the one box is the relative warps'
// question "Compute affine component?" (style 292), asked through the UI service when ALPHA is 0
// and the options leave the answer open. Progress goes through the UI service's progress:
// "GLSF" once per iteration of the fit, then -1; "Relative warps" and "Uniform component" step
// by step with their total, then -1.
//
// Conventions:
// - Matrices are global/matrix.h's: doubles, row-major, lower bound 0. A configuration is k x 3:
//   row = landmark, columns x, y, z.
// - Dataset order: populations, their families, their individuals, each in index order. Every
//   result in a list, every score row, follows it. k is the first individual's landmark count;
//   every individual must have k landmarks.
// - Residual vectors, loadings and axes: all x, then all y, then all z (row i, k + i, 2k + i
//   belong to landmark i). Scores = V L for the residual matrix V of that layout and the
//   loadings or axes L.
// - Each axis of a decomposition is signed so that the element of largest magnitude of its
//   loading (or axis) column is positive, the first of equal ones.
// - Results are finite: no infinity or NaN is ever returned.
#include <array>
#include <string>
#include <vector>

#include "global/global.h"

namespace kervano {

// --- The dataset ---------------------------------------------------------------------------------

// LandmarkDataset (global/records.h): a dataset of either dimension, each configuration k x
// Dimension. The data files fill it with Dimension 3 (three numbers a landmark line); a 2-D
// dataset converts both ways.

// The 2-D record as a dataset of Dimension 2, keys and order kept.
LandmarkDataset planarDataset(const T_MetaPopulation& dataset);
// A dataset of Dimension 2 back as the 2-D record; "Type mismatch" for any other dimension.
T_MetaPopulation planarRecord(const LandmarkDataset& dataset);
// A dataset of Dimension 2 in space, every z = 0; one of Dimension 3 as it is.
LandmarkDataset embeddedInSpace(const LandmarkDataset& dataset);

// A result's failure as a clause of another sentence: its first letter lower-cased, its full stop
// left off ("the fit failed (" + failureClause(failure) + ")").
std::string failureClause(const std::string& failure);

// --- Distances, centroid, centroid size ----------------------------------------------------------

// The k x k Euclidean distances between the landmarks of a k x 3 configuration.
Matrix distanceMatrix3d(const Matrix& configuration);
// The mean of the landmarks (x, y, z).
std::array<double, 3> centroid3d(const Matrix& configuration);
// The square root of the summed squared distances of the landmarks from their centroid.
double centroidSize3d(const Matrix& configuration);

// One individual's size variables, as the 2-D distances report lays them out.
struct SizeVariables3d {
    std::string Label;  // the individual's Key
    Matrix Distances;   // k x k, symmetric, zero diagonal
    std::array<double, 3> Centroid{};
    double CentroidSize = 0.0;
    bool operator==(const SizeVariables3d&) const = default;
};

struct Distances3d {
    std::string failure;
    std::vector<SizeVariables3d> individuals;  // dataset order
};

Distances3d distances3d(const LandmarkDataset& dataset);

// --- Procrustes fit ------------------------------------------------------------------------------

struct Fit3dOptions {
    // "Scale to Unit  CS after alignment": the consensus and every configuration end with
    // centroid size 1; otherwise they keep the sizes the iterations reached.
    bool scale = false;
};

struct ProcrustesFit3d {
    std::string failure;
    std::vector<T_MorfoPop> aligned;  // shaped as the dataset, k x 3 each
    Matrix consensus;                 // k x 3
    int iterations = 0;
};

// Centres every configuration and scales it to unit centroid size, rotates each onto the first,
// then repeats until the Procrustes sum of squares SS = (1 - |c|^2) n changes by less than 1e-7
// and every scale factor of the pass is within 1e-10 of 1: rotate each configuration onto the
// mean c and multiply it by its cumulative scale factor s_j; scale each by
// beta = sqrt(<X, c> / (|X|^2 |c|^2)) against the new mean (s_j = beta s_j). Each rotation is the
// proper rotation R (det R = +1; a reflection is never used) that minimises |X R - c|, from the
// singular value decomposition N = U S V^T of the cross-product matrix N = X^T c:
// R = U diag(1, 1, det(U V^T)) V^T. Configurations of 2-D data with z = 0 come out as the 2-D
// fit gives them (a reflection in the plane is a turn in space).
// Fails for: a dimension other than 3, no individual, another number of landmarks than the
// first, a coordinate that is not finite, all landmarks of a configuration at one point, a mean
// with no overlap with a configuration, more than 32767 iterations.
ProcrustesFit3d procrustesFit3d(const LandmarkDataset& dataset, const Fit3dOptions& options = {});

// --- Thin-plate spline in space ----------------------------------------------------------------

// The bending energy matrix of a k x 3 configuration. L = [U Q; Q^T 0] with U(i,j) = r_ij, the
// distance of landmarks i and j (the biharmonic kernel of three dimensions), and Q row i =
// (1, x_i, y_i, z_i). The kernel r is the negative of the space's biharmonic Green function up
// to a positive factor, so the energy of a displacement v is -v^T (L^-1)_11 v: B is the negated
// upper-left k x k block of L^-1, positive semi-definite, B Q = 0. It is formed as
// -N (N^T U N)^-1 N^T, N an orthonormal basis of the vectors orthogonal to the columns of Q, the
// same matrix without inverting L. Run-time errors with the reason: fewer than five landmarks,
// coincident landmarks, all landmarks in one plane.
Matrix bendingEnergyMatrix3d(const Matrix& configuration);

// The principal warps of a configuration: the k eigenvalues of its bending energy matrix in
// decreasing order, the four affine directions (eigenvalue 0, an orthonormal basis of the
// columns of Q) last, and the matching unit eigenvectors as the columns of warps. Errors as
// above.
struct PrincipalWarps3d {
    std::vector<double> energies;  // k
    Matrix warps;                  // k x k, orthogonal
};
PrincipalWarps3d principalWarps3d(const Matrix& configuration);

// --- Relative warps ----------------------------------------------------------------------------

// Whether the affine part is kept among the warps.
enum class AffinePart {
    Ask,       // ALPHA 0: ask "Compute affine component?" (Yes keeps it); otherwise left out
    Include,   // only with ALPHA 0 (the affine directions have no bending energy to weight)
    LeaveOut,
};

struct RelativeWarps3dOptions {
    bool scale = false;  // passed to the fit
    double alpha = 0.0;  // ALPHA: the warps are weighted by lambda^(-alpha/2); any value
    AffinePart affine = AffinePart::Ask;
};

struct RelativeWarps3d {
    std::string failure;
    ProcrustesFit3d fit;  // its consensus is the reference configuration (RefConf.dat, k x 3)
    bool affine = false;  // the affine part was kept
    std::vector<T_MorfoPop> residuals;  // aligned minus consensus, shaped as the dataset
    // One T_PhenoIndiv2 per individual with its 3K scores (keys from the dataset, File and Tipo
    // empty): WriteRWAReport and StoreShapePhenotypes take it as they take the 2-D one.
    T_MetaPhenoPop scores;
    std::vector<double> singularValues;  // 3K, decreasing; |w| <= 1e-12 written as 0
    Matrix loadings;  // R, 3k x 3K (R.dat): Scores = V R; column m is relative warp m + 1
};

// Relative warps: the residuals V (n x 3k) expressed in the principal warps of the consensus,
// S = I3 (x) (E_K F) with E_K the K kept warps (k - 4 without the affine part, k with it) and
// F = diag(lambda^(-alpha/2)) (F = I for ALPHA 0), and the singular value decomposition
// V S = P diag(w) H^T: scores P diag(w) (n x 3K), loadings R = S H. With fewer individuals than
// 3K the decomposition has only n values: the others are 0, their scores 0, and their columns of
// H complete it to an orthogonal matrix. With ALPHA 0 and the affine part, S is orthogonal and
// this is a principal component analysis of the residuals.
// Fails, beside the fit's failures, for: fewer than five landmarks, fewer than two
// individuals, a consensus with coincident landmarks or all landmarks in one plane, the affine
// part asked for with ALPHA not 0, specimens that do not differ in shape.
RelativeWarps3d relativeWarps3d(const LandmarkDataset& dataset, const RelativeWarps3dOptions& options);

// --- Uniform component -------------------------------------------------------------------------

inline constexpr int kUniformAxes3d = 5;

struct Uniform3dOptions {
    bool scale = false;  // passed to the fit
};

struct UniformComponent3d {
    std::string failure;
    ProcrustesFit3d fit;
    std::vector<T_MorfoPop> residuals;  // aligned minus consensus, shaped as the dataset
    T_MetaPhenoPop scores;              // five scores per individual (WriteUniformReport takes it)
    std::vector<double> singularValues;  // 5, decreasing
    std::vector<double> proportions;     // 5: w_m^2 / sum w^2
    Matrix axes;                         // 3k x 5, orthonormal: Scores = V axes
};

// The uniform (affine) component: the part of the residuals in the directions the principal
// warps of the consensus leave, those of no bending energy. They are the affine displacements
// v_i = a + M c_i of the consensus landmarks c_i (12 dimensions: the columns of Q in each
// coordinate). The fit leaves its residuals in the tangent space of the consensus, so the
// similarity directions are removed from them: the three translations, the scaling (c itself)
// and the three infinitesimal rotations (e_a x c_i). Five dimensions remain. Their orthonormal
// basis U (3k x 5) gives the coordinates Y = V U of the residuals; the singular value
// decomposition Y = P diag(w) H^T gives the scores Y H, the axes U H and the proportions.
// Fails, beside the fit's failures, for: fewer than four landmarks, fewer than two individuals,
// a consensus with all landmarks in one plane, residuals with no uniform part at all.
UniformComponent3d uniformComponent3d(const LandmarkDataset& dataset, const Uniform3dOptions& options = {});

}  // namespace kervano
