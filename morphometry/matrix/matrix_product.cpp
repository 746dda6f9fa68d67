// The matrix product. Every C(i,j) starts at 0 and accumulates A(i,k)·B(k,j) for k in
// increasing order, one rounding per step; the loops run i-k-j over tiles so that B and C are
// read along their rows, which changes the speed and not a single bit of the result.
#include <algorithm>
#include <new>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

using matrix_detail::requireFinite;
using matrix_detail::walk16;

namespace {

constexpr int kColumnTile = 256;  // columns of B and C handled together (2 KB per row)
constexpr int kInnerTile = 128;   // rows of B per pass: a 256 KB tile that stays in cache

// Four rows of C take the same row of B: c_r(j) = x_r·b(j) + c_r(j).
inline void fourRows(double* __restrict c0, double* __restrict c1, double* __restrict c2, double* __restrict c3,
                     const double* __restrict b, double x0, double x1, double x2, double x3, int width) {
    for (int j = 0; j < width; ++j) {
        const double bj = b[j];
        c0[j] = x0 * bj + c0[j];
        c1[j] = x1 * bj + c1[j];
        c2[j] = x2 * bj + c2[j];
        c3[j] = x3 * bj + c3[j];
    }
}

inline void oneRow(double* __restrict c, const double* __restrict b, double x, int width) {
    for (int j = 0; j < width; ++j) c[j] = x * b[j] + c[j];
}

// C += A·B with C zero on entry.
void accumulateProduct(const Matrix& A, const Matrix& B, Matrix& C) {
    const int m = A.rows();
    const int inner = A.cols();
    const int n = B.cols();
    for (int j0 = 0; j0 < n; j0 += kColumnTile) {
        const int width = std::min(kColumnTile, n - j0);
        for (int k0 = 0; k0 < inner; k0 += kInnerTile) {
            const int k1 = std::min(inner, k0 + kInnerTile);
            int i = 0;
            for (; i + 4 <= m; i += 4) {
                const double* a0 = A.row(i);
                const double* a1 = A.row(i + 1);
                const double* a2 = A.row(i + 2);
                const double* a3 = A.row(i + 3);
                double* c0 = C.row(i) + j0;
                double* c1 = C.row(i + 1) + j0;
                double* c2 = C.row(i + 2) + j0;
                double* c3 = C.row(i + 3) + j0;
                for (int k = k0; k < k1; ++k)
                    fourRows(c0, c1, c2, c3, B.row(k) + j0, a0[k], a1[k], a2[k], a3[k], width);
            }
            for (; i < m; ++i) {
                const double* a = A.row(i);
                double* c = C.row(i) + j0;
                for (int k = k0; k < k1; ++k) oneRow(c, B.row(k) + j0, a[k], width);
            }
        }
    }
}

}  // namespace

Matrix dblProductM(const Matrix& A, const Matrix& B) {
    try {
        if (B.ub1() == A.ub2()) {
            const int m = walk16(A.ub1() + 1LL);
            walk16(A.ub2() + 1LL);
            const int n = walk16(B.ub2() + 1LL);
            Matrix C(m, n);
            accumulateProduct(A, B, C);
            requireFinite(C.data().data(), C.data().size());
            return C;
        }
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    matrix_detail::show("Error: Check matrix product", style::Exclamation);
    return {};
}

}  // namespace kervano
