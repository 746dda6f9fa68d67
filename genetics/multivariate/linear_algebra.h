#pragma once
// Dense linear algebra of the covariance matrices of the scores: small square matrices
// (global/matrix.h: row-major, lower bound 0), worked on by Eigen 3 in place. Nothing here
// raises: a matrix that is not positive definite is told by the result.
#include <vector>

#include "global/global.h"

namespace kervano::mv {

Matrix product(const Matrix& a, const Matrix& b);
// a^T b.
Matrix transposedProduct(const Matrix& a, const Matrix& b);
Matrix transposed(const Matrix& a);
// a += s b.
void addScaled(Matrix& a, const Matrix& b, double s);
Matrix scaled(const Matrix& a, double s);
// (a + a^T) / 2, in place: products of symmetric matrices drift by rounding.
void symmetrise(Matrix& a);
double trace(const Matrix& a);
// x^T a y of vectors of a's order.
double bilinear(const Matrix& a, const double* x, const double* y);
// a x.
std::vector<double> apply(const Matrix& a, const double* x);
// The leading size x size block.
Matrix leading(const Matrix& a, int size);

// a = L L^T with L lower triangular; false (lower all 0) when a is not positive definite.
bool cholesky(const Matrix& a, Matrix& lower);
// a^-1 and log|a| of a positive definite a; false otherwise.
bool invertPositive(const Matrix& a, Matrix& inverse, double& logDet);

// Eigenvalues in decreasing order; vectors as the matching columns, of unit length, each with
// its largest element positive (of elements equal in size but for rounding, the first), so that
// a vector reads the same on every run.
struct Eigen {
    std::vector<double> values;
    Matrix vectors;
};
// Of the symmetric part (a + a^T) / 2: Householder tridiagonalisation and the implicit
// symmetric QR algorithm. Elements that are not finite give NaN values and vectors.
Eigen symmetricEigen(const Matrix& a);
// The nearest positive semi-definite matrix (in every unitarily invariant norm): the eigenvalues
// below 0 set to 0, the eigenvectors kept.
Matrix nearestPositive(const Eigen& e);
// V diag(values) V^T.
Matrix rebuilt(const std::vector<double>& values, const Matrix& vectors);
// The eigen-decomposition of p^-1 g for a positive definite p: values in decreasing order, each
// the ratio v^T g v / v^T p v of its direction v; vectors as unit-length columns. False when p
// is not positive definite.
bool relativeEigen(const Matrix& g, const Matrix& p, Eigen& out);

}  // namespace kervano::mv
