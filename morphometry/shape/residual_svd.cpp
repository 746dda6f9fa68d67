// Singular value decomposition of a residual matrix, and the scores it gives.
//
// SvdCmp runs on the residual matrix itself, so the signs of the axes (and so of every printed
// score and loading) are those of the decomposition the analyses are defined by.
#include <utility>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "shape_internal.h"
#include "platform/platform.h"

namespace kervano::shape_detail {

Matrix decomposeResiduals(Matrix A, std::vector<double>& w, Matrix& H, int scoreColumns) {
    const int m = A.rows(), p = A.cols();
    Matrix P = std::move(A);
    w.assign(static_cast<std::size_t>(p), 0.0);
    H.redim(p, p);
    SvdCmp(P, checked16(m), checked16(p), w, H);
    // EigSrt orders the values with the columns of P; the same values give H the same order.
    std::vector<double> order = w;
    EigSrt(w, P);
    EigSrt(order, H);

    // The scores take the place of the columns of P they are made from.
    for (int r = 0; r < m; ++r) {
        double* u = P.row(r);
        for (int c = 0; c < scoreColumns; ++c) u[c] = finite(u[c] * w[static_cast<std::size_t>(c)]);
    }
    return P;
}

}  // namespace kervano::shape_detail
