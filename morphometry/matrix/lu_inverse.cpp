// Crout LU decomposition with implicit partial pivoting, forward and back substitution, and the
// inverse built from them one unit column at a time.
#include <cmath>
#include <new>
#include <utility>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

using matrix_detail::requireFinite;
using matrix_detail::show;

namespace {

void showSingular() { show("Singular matrix in routine blnLuDcmp", style::OkOnly); }

}  // namespace

bool blnLuDcmp(Matrix& a, std::vector<i16>& indx, double& d) {
    // The scaling vector is dimensioned before the trap: an empty a reaches the caller.
    std::vector<double> scaling = guardMemory([&] { return std::vector<double>(static_cast<std::size_t>(a.ub1()) + 1); });
    try {
        if (a.ub2() != a.ub1()) return false;
        const int n = count16(static_cast<std::size_t>(a.ub1()) + 1);
        indx.assign(static_cast<std::size_t>(n), 0);
        d = 1.0;

        for (int i = 0; i < n; ++i) {
            const double* row = a.row(i);
            double big = 0.0;
            for (int j = 0; j < n; ++j) {
                const double temp = std::fabs(row[j]);
                if (temp > big) big = temp;
            }
            if (big == 0.0) {
                showSingular();
                return false;
            }
            scaling[static_cast<std::size_t>(i)] = fdiv(1.0, big);
        }

        // Column j is worked on in a contiguous copy: every sum then runs along a row of a and
        // along the copy, with the terms in the same order as on the matrix itself.
        std::vector<double> column(static_cast<std::size_t>(n));
        double* col = column.data();
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) col[i] = a(i, j);
            for (int i = 0; i < j; ++i) {
                const double* ai = a.row(i);
                double sum = col[i];
                for (int k = 0; k < i; ++k) sum = sum - ai[k] * col[k];
                col[i] = finite(sum);
            }
            double big = 0.0;
            int imax = j;
            for (int i = j; i < n; ++i) {
                const double* ai = a.row(i);
                double sum = col[i];
                for (int k = 0; k < j; ++k) sum = sum - ai[k] * col[k];
                col[i] = finite(sum);
                const double dum = fmul(scaling[static_cast<std::size_t>(i)], std::fabs(sum));
                if (dum >= big) {
                    big = dum;
                    imax = i;
                }
            }
            if (imax != j) {
                // Exchange the two rows over all columns; column j travels in the copy.
                std::swap_ranges(a.row(imax), a.row(imax) + n, a.row(j));
                std::swap(col[imax], col[j]);
                d = -d;
                scaling[static_cast<std::size_t>(imax)] = scaling[static_cast<std::size_t>(j)];
            }
            indx[static_cast<std::size_t>(j)] = static_cast<i16>(imax);
            if (col[j] == 0.0) {
                col[j] = 1.0e-20;
                for (int i = 0; i < n; ++i) a(i, j) = col[i];
                showSingular();
                return false;
            }
            if (j != n - 1) {
                const double dum = fdiv(1.0, col[j]);
                for (int i = j + 1; i < n; ++i) col[i] = col[i] * dum;
                requireFinite(col + j + 1, static_cast<std::size_t>(n - j - 1));
            }
            for (int i = 0; i < n; ++i) a(i, j) = col[i];
        }
        return true;
    } catch (const RuntimeError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool blnLuBksb(const Matrix& a, const std::vector<i16>& indx, std::vector<double>& b) {
    try {
        if (a.ub2() != a.ub1()) return false;
        const int n = count16(static_cast<std::size_t>(a.ub1()) + 1);
        if (indx.size() < static_cast<std::size_t>(n) || b.size() < static_cast<std::size_t>(n)) raise(err::Subscript);
        double* x = b.data();
        int ii = -1;  // no non-zero element of b met yet
        for (int i = 0; i < n; ++i) {
            const int ip = indx[static_cast<std::size_t>(i)];
            if (ip < 0 || ip >= n) raise(err::Subscript);
            double sum = x[ip];
            x[ip] = x[i];
            if (ii >= 0) {
                const double* ai = a.row(i);
                for (int j = ii; j < i; ++j) sum = sum - ai[j] * x[j];
            } else if (sum != 0.0) {
                ii = i;
            }
            x[i] = finite(sum);
        }
        for (int i = n - 1; i >= 0; --i) {
            const double* ai = a.row(i);
            double sum = x[i];
            for (int j = i + 1; j < n; ++j) sum = sum - ai[j] * x[j];
            x[i] = fdiv(finite(sum), ai[i]);
        }
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

Matrix dblInverseM(Matrix& A) {
    // Dimensioned before the trap, as the caller's empty matrix must reach the caller.
    const int rows = A.ub1() + 1;
    const int cols = A.ub2() + 1;
    std::string description;
    try {
        if (rows == cols) {
            matrix_detail::walk16(rows);
            std::vector<double> column(static_cast<std::size_t>(rows));
            Matrix Yt(rows, rows);  // row j holds column j of the inverse
            std::vector<i16> indx;
            double d = 0.0;
            bool ok = blnLuDcmp(A, indx, d);
            for (int j = 0; ok && j < rows; ++j) {
                std::fill(column.begin(), column.end(), 0.0);
                column[static_cast<std::size_t>(j)] = 1.0;
                // A column that cannot be solved would leave a wrong inverse behind: it is a
                // failure like a singular matrix.
                ok = blnLuBksb(A, indx, column);
                std::copy(column.begin(), column.end(), Yt.row(j));
            }
            if (ok) return dblTransposeM(Yt);
        }
    } catch (const RuntimeError& e) {
        description = e.description;
    } catch (const std::bad_alloc&) {
        description = errorDescription(err::OutOfMemory);
    }
    show("Error:Check dblInverseM. \xC2\xA1Probably singular matrix!" + description, style::Exclamation);
    return {};
}

}  // namespace kervano
