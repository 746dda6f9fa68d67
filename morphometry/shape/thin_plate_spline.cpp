// Thin-plate spline of a configuration: its bending energy matrix and principal warps.
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "shape.h"
#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano {

// Fills the symmetric spline matrix of the landmarks, inverts it and keeps the landmark block,
// which PrincipalWarps then splits into eigenvalues and eigenvectors.
Matrix BendingEnergyMatrix(const Matrix& consensus) {
    const int k = consensus.ub1() + 1;
    const int order = add16(k, 3);
    Matrix L(order, order);
    for (int i = 0; i < k; ++i) {
        const double xi = consensus(i, 0), yi = consensus(i, 1);
        // Starting at i + 1 leaves the diagonal at 0, so ln 0 is not asked for a landmark paired
        // with itself.
        for (int j = i + 1; j < k; ++j) {
            const double dx = xi - consensus(j, 0), dy = yi - consensus(j, 1);
            // d is already squared, so no root is needed: offsets 3 and 4 give d = 25 and u = 25
            // ln 25.
            const double d = finite(dx * dx + dy * dy);
            const double u = fmul(d, flog(d));  // coincident landmarks: ln 0 fails
            L(i, j) = u;
            L(j, i) = u;
        }
        L(i, k) = 1.0;
        L(i, k + 1) = xi;
        L(i, k + 2) = yi;
        L(k, i) = 1.0;
        L(k + 1, i) = xi;
        L(k + 2, i) = yi;
    }
    Matrix inverse = dblInverseM(L);
    if (inverse.empty()) raise(err::Subscript);  // singular L: the inverse has no elements
    Matrix B(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) B(i, j) = inverse(i, j);
    return B;
}

void PrincipalWarps(const Matrix& consensus, std::vector<double>& lambda, Matrix& E) {
    Matrix B = BendingEnergyMatrix(consensus);
    const int k = B.rows();
    lambda.assign(static_cast<std::size_t>(k), 0.0);
    E.redim(k, k);
    long rotations = 0;
    jacobi(B, checked16(k), lambda, E, rotations);
    // The columns of E move with their eigenvalues; callers rely on this when they take the first
    // k - 3 columns as the non-affine warps.
    EigSrt(lambda, E);
}

}  // namespace kervano
