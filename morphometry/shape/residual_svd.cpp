// Singular value decomposition of a residual matrix, and the scores it gives.
//
// A tall residual matrix (many individuals, few columns) is first reduced by Householder
// reflections to its p x p triangular factor T, A = Q T: T has the singular values and the right
// singular vectors of A, and SvdCmp then works on p rows instead of m. The scores P diag(w) are
// formed as A H, which equals them because H is orthogonal.
#include <algorithm>
#include <cmath>
#include <vector>

#include "morphometry/matrix/matrix_library.h"
#include "morphometry/shape/shape_internal.h"
#include "platform/fp.h"
#include "platform/int16.h"

namespace kervano::shape_detail {

namespace {

// Householder QR of the first `rows` rows of W (rows x p, row-major, rows >= p) in place: its
// upper triangle becomes the triangular factor.
void householder(Matrix& W, int rows, std::vector<double>& work) {
    const int p = W.cols();
    for (int j = 0; j < p; ++j) {
        double big = 0.0;
        for (int r = j; r < rows; ++r) big = std::max(big, std::fabs(W(r, j)));
        if (big == 0.0) continue;  // nothing left to eliminate in this column
        const double inv = 1.0 / big;
        double sum = 0.0;
        for (int r = j; r < rows; ++r) {
            const double v = W(r, j) * inv;
            sum += v * v;
        }
        const double norm = big * std::sqrt(sum);
        const double x0 = W(j, j);
        const double alpha = x0 >= 0.0 ? -norm : norm;
        const double v0 = x0 - alpha;
        // H = I - tau v v^T with v = (v0, W(j+1.., j)), |v|^2 = -2 alpha v0.
        const double tau = finite(-1.0 / (alpha * v0));
        const int width = p - j - 1;
        double* wv = work.data();
        std::fill(wv, wv + width, 0.0);
        for (int r = j; r < rows; ++r) {
            const double* row = W.row(r) + j + 1;
            const double v = r == j ? v0 : W(r, j);
            for (int c = 0; c < width; ++c) wv[c] += v * row[c];
        }
        for (int c = 0; c < width; ++c) wv[c] *= tau;
        for (int r = j; r < rows; ++r) {
            double* row = W.row(r) + j + 1;
            const double v = r == j ? v0 : W(r, j);
            for (int c = 0; c < width; ++c) row[c] -= v * wv[c];
            if (r > j) W(r, j) = 0.0;
        }
        W(j, j) = alpha;
    }
}

// The p x p matrix with the singular values and right singular vectors of A (m x p): A itself,
// filled up with zero rows, when m <= p; its triangular factor otherwise, built block of rows by
// block of rows so that the work stays in cache: the factor so far is stacked on the next block
// and the stack factored again.
Matrix triangularFactor(const Matrix& A) {
    const int m = A.rows(), p = A.cols();
    Matrix T(p, p);
    if (m <= p) {
        std::copy(A.data().begin(), A.data().end(), T.data().begin());
        return T;
    }
    const int block = std::max(256, 2 * p);
    Matrix W(p + block, p);
    std::vector<double> work(static_cast<std::size_t>(p));
    int next = 0;
    int filled = 0;  // rows of W in use: the factor so far (p rows once started), then the block
    while (next < m) {
        const int take = std::min(block + p - filled, m - next);
        std::copy(A.row(next), A.row(next) + static_cast<std::ptrdiff_t>(take) * p, W.row(filled));
        next += take;
        filled += take;
        if (filled < p) continue;
        householder(W, filled, work);
        filled = p;
    }
    for (int i = 0; i < p; ++i)
        for (int c = i; c < p; ++c) T(i, c) = W(i, c);
    requireFinite(T);
    return T;
}

}  // namespace

Matrix decomposeResiduals(const Matrix& A, std::vector<double>& w, Matrix& H, int scoreColumns) {
    const int m = A.rows(), p = A.cols();
    Matrix T = triangularFactor(A);
    w.assign(static_cast<std::size_t>(p), 0.0);
    H.redim(p, p);
    SvdCmp(T, checked16(p), checked16(p), w, H);
    EigSrt(w, H);

    Matrix scores(m, scoreColumns);
    for (int r = 0; r < m; ++r) {
        const double* a = A.row(r);
        double* s = scores.row(r);
        for (int l = 0; l < p; ++l) {
            const double al = a[l];
            const double* h = H.row(l);
            for (int c = 0; c < scoreColumns; ++c) s[c] += al * h[c];
        }
    }
    // A zero singular value scores exactly 0, as P diag(w) does.
    for (int c = 0; c < scoreColumns; ++c)
        if (w[static_cast<std::size_t>(c)] == 0.0)
            for (int r = 0; r < m; ++r) scores(r, c) = 0.0;
    requireFinite(scores);
    return scores;
}

}  // namespace kervano::shape_detail
