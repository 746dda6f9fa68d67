#pragma once
// The matrix library of the morphometry analyses: dense matrices of doubles (global/matrix.h:
// row-major, lower bound 0, empty = never dimensioned), their elementary operations, LU
// decomposition and inverse, singular value decomposition, Jacobi eigen-decomposition with
// eigen sort, and the configuration routines.
//
// Conventions:
// - Loop counters are 16-bit: a dimension of more than 32767 elements is "Overflow".
// - Vectors are std::vector<double> with lower bound 0; an empty vector is never dimensioned.
// - Warnings go through the UI service with the exact texts of the system and no title of their
//   own (kMorphometryTitle). Which run-time errors escape each routine is stated beside it.
// - No infinity or NaN is ever returned: floating-point faults become RuntimeErrors.
#include <string>
#include <utility>
#include <vector>

#include "global/global.h"
#include "platform/platform.h"

namespace kervano {

// The default title of the morphometry component's message boxes.
inline constexpr const char* kMorphometryTitle = "KervanoMorphometry";

// --- Dense operations -------------------------------------------------------------------------

// T(j,i) = A(i,j). Errors reach the caller.
Matrix dblTransposeM(const Matrix& A);
// A x B; "Error: Check matrix product" (style 48) and an empty result on a dimension mismatch or
// any run-time error.
Matrix dblProductM(const Matrix& A, const Matrix& B);
// A - B; "Error: Check matrix substraction" and an empty result on mismatch or error (an empty A
// raises Subscript to the caller).
Matrix dblSubtractM(const Matrix& A, const Matrix& B);
// M = M * s / M = M / s in place, rows outer; false (no message) on a run-time error, elements
// already processed keep their new values.
bool prodMescalar(Matrix& M, double s);
bool divmescalar(Matrix& M, double s);
// Sum of the diagonal; "Error: Check Traza" and 0 when not square or on error.
double dblTraza(const Matrix& M);
// A (x) B; "Error: Check Kronecker" and an empty result on any run-time error.
Matrix dblKronecker(const Matrix& A, const Matrix& B);
// Square matrix with v on the diagonal. Errors reach the caller.
Matrix dblDiagM(const std::vector<double>& v);
// M = n x n d*I / every element v / a copy of Src. n < 1 raises to the caller; other failures
// return false without a message.
bool blncreateDI(Matrix& M, i16 n, double d);
bool blnCreateConstM(Matrix& M, i16 n, double v);
bool blnCopyM(Matrix& Dest, const Matrix& Src);

// --- LU decomposition and inverse ---------------------------------------------------------------

// Crout LU with implicit partial pivoting, in place. false without message when not square or on
// a run-time error; "Singular matrix in routine blnLuDcmp" (style 0) and false on a zero row or
// pivot (1e-20 left on the diagonal).
bool blnLuDcmp(Matrix& a, std::vector<i16>& indx, double& d);
// Forward and back substitution; b is replaced by the solution. false when not square or on a
// run-time error.
bool blnLuBksb(const Matrix& a, const std::vector<i16>& indx, std::vector<double>& b);
// The inverse; A is replaced by its decomposition. On failure (not square, singular, a column
// whose substitution fails, a run-time error) "Error:Check dblInverseM. ¡Probably singular
// matrix!" + the error's description (style 48) and an empty result.
Matrix dblInverseM(Matrix& A);

// --- Singular value decomposition ---------------------------------------------------------------

// a (m x n) = U diag(w) V^T; a is replaced by U, w (pre-sized >= n) and v (pre-sized >= n x n)
// are written. Values are not sorted. One warning per value that does not converge in 30
// iterations. Run-time errors reach the caller.
void SvdCmp(Matrix& a, i16 m, i16 n, std::vector<double>& w, Matrix& v);
double dblPythag(double a, double b);
double dblSign(double a, double b);
i16 intMin(i16 a, i16 b);
double dblMax(double a, double b);

// --- Jacobi eigen-decomposition and eigen sort ---------------------------------------------------

// Eigenvalues d and eigenvector columns v of the symmetric a (upper triangle destroyed); d and v
// pre-sized by the caller; nrot receives the number of rotations (a wide count: matrices of a
// hundred landmarks and more need tens of thousands). Run-time errors reach the caller.
void jacobi(Matrix& a, i16 n, std::vector<double>& d, Matrix& v, long& nrot);
// Zeroes |x| <= 1e-12, then sorts values decreasingly with the matching columns of vectors.
void EigSrt(std::vector<double>& values, Matrix& vectors);

// --- Configuration routines and matrix text output ----------------------------------------------

// X = X R with R = V S U^T from the SVD of Y^T X (reflections not excluded). Errors reach the
// caller.
void RotateToFit(Matrix& X, const Matrix& Y);
// Landmark-wise mean of every Matrixpoints of the dataset, k from the first individual.
Matrix dblMeanConfiguration(const std::vector<T_MorfoPop>& dataset);
// (mean x, mean y).
std::vector<double> dblCentroidM(const Matrix& M);
double dblCentroidSizeM(const Matrix& M);
// Appends Title + Value ("0.0") CR LF, then the matrix ("##0.0000000000", TAB before each value,
// LF after each row) as one line. A matrix that cannot be printed (empty, or 32768 rows or
// columns) raises before the file is opened. The block is appended in one write under the file's
// lock and cut back on a failure (appendBlocks): never a torn block.
void PrintMatrix(const std::string& FileName, const std::string& Title, double Value, const Matrix& M);
// The block PrintMatrix appends, for a caller that appends several blocks together.
std::string printedMatrix(const std::string& Title, double Value, const Matrix& M);

// The numerical kernels are built twice, for AVX2 and for the baseline, and run as built for the
// processor; neither build contracts a multiply and an add, so both give the same bits.
// runBest<kernel>(args...) calls kernel (an always-inline function) compiled the better way.
// (Functions cloned by GCC 12's target_clones cannot pass an exception to their caller: the
// call is taken not to throw, and the program stops instead.)
inline bool cpuHasAvx2() {
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2;
}
template <auto Kernel, class... A>
[[gnu::target("avx2")]] decltype(auto) runAvx2(A&&... a) {
    return Kernel(std::forward<A>(a)...);
}
template <auto Kernel, class... A>
[[gnu::noinline]] decltype(auto) runBest(A&&... a) {
    return cpuHasAvx2() ? runAvx2<Kernel>(std::forward<A>(a)...) : Kernel(std::forward<A>(a)...);
}

}  // namespace kervano
