// Elementwise and structural operations: transpose, difference, scalar scaling, trace,
// Kronecker product and the constructors of diagonal, scalar, constant and copied matrices.
#include <algorithm>
#include <new>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

using matrix_detail::requireFinite;
using matrix_detail::show;
using matrix_detail::walk16;

// Copies A(i, j) to T(j, i) block by block; the visiting order affects speed only, not the result.
// Errors are not trapped here.
Matrix dblTransposeM(const Matrix& A) {
    const int rows = walk16(A.ub1() + 1LL);
    const int cols = walk16(A.ub2() + 1LL);
    Matrix T = guardMemory([&] { return Matrix(cols, rows); });
    // Tiles keep both the rows read and the rows written in cache.
    constexpr int kTile = 32;
    // The min calls cut the last tile short: 70 rows are taken as 0-31, 32-63 and 64-69.
    for (int i0 = 0; i0 < rows; i0 += kTile) {
        const int i1 = std::min(rows, i0 + kTile);
        for (int j0 = 0; j0 < cols; j0 += kTile) {
            const int j1 = std::min(cols, j0 + kTile);
            for (int i = i0; i < i1; ++i) {
                const double* a = A.row(i);
                for (int j = j0; j < j1; ++j) T(j, i) = a[j];
            }
        }
    }
    return T;
}

// Returns A - B. A shape mismatch or a trapped error shows the message and gives an empty matrix,
// so callers must check the result's size before indexing it.
Matrix dblSubtractM(const Matrix& A, const Matrix& B) {
    // The result is dimensioned before the trap, so an empty A reaches the caller.
    Matrix D = guardMemory([&] { return Matrix(A.ub1() + 1, A.ub2() + 1); });
    try {
        if (B.ub1() != A.ub1() || B.ub2() != A.ub2()) {
            show("Error: Check matrix substraction", style::Exclamation);
            return {};
        }
        const int rows = walk16(A.ub1() + 1LL);
        const int cols = walk16(A.ub2() + 1LL);
        for (int i = 0; i < rows; ++i) {
            const double* a = A.row(i);
            const double* b = B.row(i);
            double* out = D.row(i);
            for (int j = 0; j < cols; ++j) out[j] = a[j] - b[j];
            // The differences are plain subtractions, so each finished row is checked here before
            // the next one starts.
            requireFinite(out, static_cast<std::size_t>(cols));
        }
        return D;
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    show("Error: Check matrix substraction", style::Exclamation);
    return {};
}

// Scales in place. When an element fails, those before it in row order are already multiplied and
// the rest are not, so after false M must not be taken as unchanged.
bool prodMescalar(Matrix& M, double s) {
    try {
        const int rows = walk16(M.ub1() + 1LL);
        const int cols = walk16(M.ub2() + 1LL);
        for (int i = 0; i < rows; ++i) {
            double* row = M.row(i);
            for (int j = 0; j < cols; ++j) row[j] = fmul(row[j], s);
        }
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// Divides in place with the same partial effect on failure as prodMescalar: elements before the
// failing one stay divided.
bool divmescalar(Matrix& M, double s) {
    try {
        const int rows = walk16(M.ub1() + 1LL);
        const int cols = walk16(M.ub2() + 1LL);
        for (int i = 0; i < rows; ++i) {
            double* row = M.row(i);
            for (int j = 0; j < cols; ++j) row[j] = fdiv(row[j], s);
        }
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// Sums the diagonal of a square matrix. The 0.0 returned after the message looks the same as a
// genuine zero trace, so the value alone does not tell a caller that the call failed.
double dblTraza(const Matrix& M) {
    try {
        if (M.ub2() == M.ub1()) {
            const int n = walk16(M.ub1() + 1LL);
            double sum = 0.0;
            for (int i = 0; i < n; ++i) sum = sum + M(i, i);
            // One check after the loop is enough, because an infinity or NaN met on the way never
            // turns finite again by adding.
            return finite(sum);
        }
    } catch (const RuntimeError&) {
    }
    show("Error: Check Traza", style::Exclamation);
    return 0.0;
}

// Each element of A scales a whole copy of B, so A(i, j) * B(k, l) lands in row i * rB + k, column
// j * cB + l. With B 3 x 3, A(1, 0) * B(2, 1) goes to row 5, column 1.
Matrix dblKronecker(const Matrix& A, const Matrix& B) {
    try {
        const long long rA = A.ub1() + 1LL;
        const long long cA = A.ub2() + 1LL;
        const long long rB = B.ub1() + 1LL;
        const long long cB = B.ub2() + 1LL;
        // The result's counts are 16-bit, which also bounds every loop below.
        const i16 rows = checked16(rB * rA);
        const i16 cols = checked16(cB * cA);
        Matrix K(rows, cols);
        int r = 0;
        // The result is filled strictly row by row: r advances once per pair (i, k), and c runs
        // through the columns of B once for each element of A's row.
        for (int i = 0; i < rA; ++i) {
            const double* a = A.row(i);
            for (int k = 0; k < rB; ++k) {
                const double* b = B.row(k);
                double* out = K.row(r);
                int c = 0;
                for (int j = 0; j < cA; ++j) {
                    const double aij = a[j];
                    for (int l = 0; l < cB; ++l) out[c++] = b[l] * aij;
                }
                requireFinite(out, static_cast<std::size_t>(cols));
                ++r;
            }
        }
        return K;
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    show("Error: Check Kronecker", style::Exclamation);
    return {};
}

// Puts v on the diagonal of an n x n matrix, n being the length of v. RotateToFit relies on this
// to turn its singular values into a matrix.
Matrix dblDiagM(const std::vector<double>& v) {
    const int n = walk16(ubOf(v) + 1LL);
    Matrix D = guardMemory([&] { return Matrix(n, n); });
    for (int i = 0; i < n; ++i) D(i, i) = v[static_cast<std::size_t>(i)];
    return D;
}

namespace {

// Re-dimensions M to n x n (0..n-1 in both dimensions): n < 1 is an empty range, "Subscript
// out of range", and n - 1 may itself overflow. These errors belong to the caller.
void redimSquare(Matrix& M, i16 n, double fill) {
    // The subtraction is itself 16-bit: n = 0 gives -1 and is refused below, while n = -32768
    // already overflows here.
    const i16 ub = sub16(n, 1);
    if (ub < 0) raise(err::Subscript);
    guardMemory([&] { M.redim(n, n, fill); });
}

}  // namespace

// Builds d times the identity. The result is never false: a bad n escapes as an error from
// redimSquare, unlike in blnCopyM, which traps its errors.
bool blncreateDI(Matrix& M, i16 n, double d) {
    redimSquare(M, n, 0.0);
    for (int i = 0; i < n; ++i) M(i, i) = d;
    return true;
}

bool blnCreateConstM(Matrix& M, i16 n, double v) {
    redimSquare(M, n, v);
    return true;
}

// Both dimensions are checked before the assignment, so a source too large for the 16-bit counters
// returns false with Dest untouched.
bool blnCopyM(Matrix& Dest, const Matrix& Src) {
    try {
        walk16(Src.ub1() + 1LL);
        walk16(Src.ub2() + 1LL);
        guardMemory([&] { Dest = Src; });
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace kervano
