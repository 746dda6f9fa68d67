// Crout LU decomposition with implicit partial pivoting, forward and back substitution, and the
// inverse built from them, eight unit columns at a time.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

using matrix_detail::requireFinite;
using matrix_detail::show;

namespace {

void showSingular() { show("Singular matrix in routine blnLuDcmp", style::OkOnly); }

// Four doubles as one of GCC's generic vectors: element-wise, each rounded as the scalar
// operation. The helpers that take or return one are always inlined, so no call passes a vector
// and the baseline's calling convention for them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
typedef long long Mask __attribute__((vector_size(32)));
constexpr int kLanes = 4;
constexpr int kGroups = 2;  // lanes of right-hand sides solved side by side
constexpr int kColumns = kLanes * kGroups;

[[gnu::always_inline]] inline Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline bool allFinite(Lanes v) {
    bool all = true;
    for (int l = 0; l < kLanes; ++l) all &= std::isfinite(v[l]);
    return all;
}

// blnLuBksb for the unit columns first ... first + 7 (those below n), x[i * 8 + c] for row i of
// column first + c: every column goes through its own operations, a lane each, the sums of the
// forward substitution starting, as there, at the column's first non-zero element. false when a
// column cannot be solved.
[[gnu::always_inline]] inline bool solveUnitColumns(const Matrix& a, const std::vector<i16>& indx, int n, int first, std::vector<double>& x) {
    auto at = [&](int i, int g) { return x.data() + static_cast<std::size_t>(i) * kColumns + kLanes * g; };
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < kColumns; ++c) x[static_cast<std::size_t>(i) * kColumns + static_cast<std::size_t>(c)] = first + c == i ? 1.0 : 0.0;
    long long ii[kGroups][kLanes];  // where each column's sums start; n until its first non-zero
    for (auto& group : ii)
        for (long long& start : group) start = n;
    int earliest = n;
    for (int i = 0; i < n; ++i) {
        const int ip = indx[static_cast<std::size_t>(i)];
        if (ip < 0 || ip >= n) return false;  // as blnLuBksb, which traps it
        const double* ai = a.row(i);
        for (int g = 0; g < kGroups; ++g) {
            Lanes sum = load4(at(ip, g));
            store4(at(ip, g), load4(at(i, g)));
            const Mask from = {ii[g][0], ii[g][1], ii[g][2], ii[g][3]};
            for (int j = earliest; j < i; ++j) {
                const Mask active = Mask{j, j, j, j} >= from;
                sum = active ? sum - ai[j] * load4(at(j, g)) : sum;
            }
            for (int l = 0; l < kLanes; ++l)
                if (ii[g][l] == n && sum[l] != 0.0) {
                    ii[g][l] = i;
                    if (i < earliest) earliest = i;
                }
            if (!allFinite(sum)) return false;
            store4(at(i, g), sum);
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        const double* ai = a.row(i);
        if (ai[i] == 0.0) return false;
        for (int g = 0; g < kGroups; ++g) {
            Lanes sum = load4(at(i, g));
            for (int j = i + 1; j < n; ++j) sum = sum - ai[j] * load4(at(j, g));
            if (!allFinite(sum)) return false;
            sum = sum / ai[i];
            if (!allFinite(sum)) return false;
            store4(at(i, g), sum);
        }
    }
    return true;
}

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
            // The rows' sums are independent: four of them are summed side by side, then taken
            // in order.
            for (int i0 = j; i0 < n; i0 += 4) {
                const int count = std::min(4, n - i0);
                double sums[4];
                if (count == 4) {
                    const double *a0 = a.row(i0), *a1 = a.row(i0 + 1), *a2 = a.row(i0 + 2), *a3 = a.row(i0 + 3);
                    double s0 = col[i0], s1 = col[i0 + 1], s2 = col[i0 + 2], s3 = col[i0 + 3];
                    for (int k = 0; k < j; ++k) {
                        s0 = s0 - a0[k] * col[k];
                        s1 = s1 - a1[k] * col[k];
                        s2 = s2 - a2[k] * col[k];
                        s3 = s3 - a3[k] * col[k];
                    }
                    sums[0] = s0, sums[1] = s1, sums[2] = s2, sums[3] = s3;
                } else {
                    for (int r = 0; r < count; ++r) {
                        const double* ai = a.row(i0 + r);
                        double sum = col[i0 + r];
                        for (int k = 0; k < j; ++k) sum = sum - ai[k] * col[k];
                        sums[r] = sum;
                    }
                }
                for (int r = 0; r < count; ++r) {
                    const int i = i0 + r;
                    col[i] = finite(sums[r]);
                    const double dum = fmul(scaling[static_cast<std::size_t>(i)], std::fabs(sums[r]));
                    if (dum >= big) {
                        big = dum;
                        imax = i;
                    }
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
            Matrix Y(rows, rows);
            std::vector<i16> indx;
            double d = 0.0;
            bool ok = blnLuDcmp(A, indx, d);
            // The unit columns, eight at a time, each solved as blnLuBksb solves it. A column
            // that cannot be solved would leave a wrong inverse behind: it is a failure like a
            // singular matrix.
            std::vector<double> x(static_cast<std::size_t>(rows) * kColumns);
            for (int j = 0; ok && j < rows; j += kColumns) {
                ok = runBest<solveUnitColumns>(A, indx, rows, j, x);
                for (int i = 0; ok && i < rows; ++i)
                    for (int c = 0; c < kColumns && j + c < rows; ++c)
                        Y(i, j + c) = x[static_cast<std::size_t>(i) * kColumns + static_cast<std::size_t>(c)];
            }
            if (ok) return Y;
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
