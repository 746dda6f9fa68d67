// Golub-Reinsch singular value decomposition: Householder reduction to bidiagonal form,
// accumulation of both transformations, implicit-shift QR diagonalisation.
//
// Every element goes through the operations of the column-by-column form, in the same order, so
// the results are those of that form to the last bit; only the order in which independent
// elements are visited changes:
// - The matrix stays row-major. The dot products of all the columns with a column reflector are
//   gathered in one pass along the rows, each still summed over k in increasing order from 0.
//   One more pass applies that reflector and the row reflector that follows it, row by row (a
//   row reflector only needs its own row and row i); in the accumulations, the pass that applies
//   one reflector gathers the dot products of the next.
// - The Givens rotations of the QR sweeps depend only on w and rv1. All of them are worked out
//   first and recorded in order; they are then applied to transposed copies of U and V, where a
//   column is a contiguous row, to many rows at once. Each row of U or V meets the same
//   rotations in the same order as before.
// The kernels are also compiled for AVX2; neither form contracts a multiply and an add, so both
// give the same bits.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

namespace {

// Row-major view with the stride of the caller's matrix (which may be larger than m x n).
struct View {
    double* base;
    int stride;
    double* row(int i) const { return base + static_cast<std::ptrdiff_t>(i) * stride; }
    double& operator()(int i, int j) const { return base[static_cast<std::ptrdiff_t>(i) * stride + j]; }
};

// The phases run through runBest, built for AVX2 and for the baseline; the kernels are inlined
// into both.
#define KERVANO_KERNEL [[gnu::always_inline]] inline

// Four doubles as one of GCC's generic vectors: its operations are element-wise, each rounded
// as the scalar operation. The helpers that take or return one are always inlined, so no call
// passes a vector and the baseline's calling convention for them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 4;

KERVANO_KERNEL Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KERVANO_KERNEL void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// acc[j] += x * r[j] over [0, n), four rows at a time where there are four, in row order.
KERVANO_KERNEL void gatherDots(double* acc, const double* const* rows, const double* x, int count, int n) {
    int k = 0;
    for (; k + 3 < count; k += 4) {
        const double *r0 = rows[k], *r1 = rows[k + 1], *r2 = rows[k + 2], *r3 = rows[k + 3];
        const double x0 = x[k], x1 = x[k + 1], x2 = x[k + 2], x3 = x[k + 3];
        int j = 0;
        for (; j + kLanes <= n; j += kLanes)
            store4(acc + j, (((load4(acc + j) + x0 * load4(r0 + j)) + x1 * load4(r1 + j)) + x2 * load4(r2 + j)) +
                                x3 * load4(r3 + j));
        for (; j < n; ++j) acc[j] = (((acc[j] + x0 * r0[j]) + x1 * r1[j]) + x2 * r2[j]) + x3 * r3[j];
    }
    for (; k < count; ++k) {
        const double* r = rows[k];
        const double xk = x[k];
        int j = 0;
        for (; j + kLanes <= n; j += kLanes) store4(acc + j, load4(acc + j) + xk * load4(r + j));
        for (; j < n; ++j) acc[j] += xk * r[j];
    }
}

// r[j] += f[j] * x over [0, n).
KERVANO_KERNEL void addScaled(double* r, const double* f, double x, int n) {
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) store4(r + j, load4(r + j) + load4(f + j) * x);
    for (; j < n; ++j) r[j] += f[j] * x;
}

// r[j] += x * v[j] over [0, n) (the row reflector's form).
KERVANO_KERNEL void addTimes(double* r, double x, const double* v, int n) {
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) store4(r + j, load4(r + j) + x * load4(v + j));
    for (; j < n; ++j) r[j] += x * v[j];
}

// addTimes on eight rows, rows[r] with x[r], v read once for all of them.
KERVANO_KERNEL void addTimes8(double* const* rows, const double* x, const double* v, int n) {
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) {
        const Lanes vj = load4(v + j);
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) store4(rows[r] + j, load4(rows[r] + j) + x[r] * vj);
    }
    for (; j < n; ++j)
        for (int r = 0; r < 8; ++r) rows[r][j] += x[r] * v[j];
}

// The accumulations' pass over four rows: each row gets r[j] += f[j] * xu[row] (when update),
// and next[j] gathers the updated rows, next[j] += xg[row] * r[j] in row order (when gather).
KERVANO_KERNEL void updateAndGather(double* const* rows, const double* f, const double* xu, bool update,
                                    double* next, const double* xg, bool gather, int n) {
    double *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) {
        Lanes v0 = load4(r0 + j), v1 = load4(r1 + j), v2 = load4(r2 + j), v3 = load4(r3 + j);
        if (update) {
            const Lanes fj = load4(f + j);
            v0 = v0 + fj * xu[0];
            v1 = v1 + fj * xu[1];
            v2 = v2 + fj * xu[2];
            v3 = v3 + fj * xu[3];
            store4(r0 + j, v0);
            store4(r1 + j, v1);
            store4(r2 + j, v2);
            store4(r3 + j, v3);
        }
        if (gather)
            store4(next + j, (((load4(next + j) + xg[0] * v0) + xg[1] * v1) + xg[2] * v2) + xg[3] * v3);
    }
    for (; j < n; ++j) {
        if (update) {
            r0[j] += f[j] * xu[0];
            r1[j] += f[j] * xu[1];
            r2[j] += f[j] * xu[2];
            r3[j] += f[j] * xu[3];
        }
        if (gather) next[j] = (((next[j] + xg[0] * r0[j]) + xg[1] * r1[j]) + xg[2] * r2[j]) + xg[3] * r3[j];
    }
}

// The accumulations' pass over up to four rows whose part right of the diagonal starts at
// rows[r]: updateAndGather over that part, and column i (rows[r][-1], already final) gathered
// into next[0] first, in row order.
KERVANO_KERNEL void updateAndGatherRows(double* const* rows, int count, const double* f, const double* xu,
                                        bool update, double* next, const double* xg, bool gather, int n) {
    if (count == 4) {
        if (gather)
            next[0] = (((next[0] + xg[0] * rows[0][-1]) + xg[1] * rows[1][-1]) + xg[2] * rows[2][-1]) +
                      xg[3] * rows[3][-1];
        updateAndGather(rows, f, xu, update, next + 1, xg, gather, n);
        return;
    }
    const double* withDiagonal[4];
    for (int r = 0; r < count; ++r) {
        if (update) addScaled(rows[r], f, xu[r], n);
        withDiagonal[r] = rows[r] - 1;
    }
    if (gather) gatherDots(next, withDiagonal, xg, count, n + 1);
}

// Columns j .. j + 3 of four rows given as four vectors of their rows: one lane a row.
KERVANO_KERNEL void transpose4(Lanes v0, Lanes v1, Lanes v2, Lanes v3, Lanes* c) {
#if defined(__clang__)
#define KERVANO_SHUFFLE(a, b, i, j, k, l) __builtin_shufflevector(a, b, i, j, k, l)
#else
    typedef long long Index __attribute__((vector_size(32)));
#define KERVANO_SHUFFLE(a, b, i, j, k, l) __builtin_shuffle(a, b, Index{i, j, k, l})
#endif
    const Lanes t0 = KERVANO_SHUFFLE(v0, v1, 0, 4, 2, 6);
    const Lanes t1 = KERVANO_SHUFFLE(v0, v1, 1, 5, 3, 7);
    const Lanes t2 = KERVANO_SHUFFLE(v2, v3, 0, 4, 2, 6);
    const Lanes t3 = KERVANO_SHUFFLE(v2, v3, 1, 5, 3, 7);
    c[0] = KERVANO_SHUFFLE(t0, t2, 0, 1, 4, 5);
    c[1] = KERVANO_SHUFFLE(t1, t3, 0, 1, 4, 5);
    c[2] = KERVANO_SHUFFLE(t0, t2, 2, 3, 6, 7);
    c[3] = KERVANO_SHUFFLE(t1, t3, 2, 3, 6, 7);
#undef KERVANO_SHUFFLE
}

// Bidiagonalisation, eight rows below row i: the column reflector r[j] += f[j] * xu[row] on
// [0, n) (when update), then the dot products of the updated rows with ri, each summed in
// increasing j, one lane a row (when dot); the two groups of four rows run side by side.
KERVANO_KERNEL void updateAndDot(double* const* rows, const double* f, const double* xu, bool update,
                                 const double* ri, bool dot, int n, double* dots) {
    Lanes d[2] = {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}};
    int j = 0;
    for (; j + kLanes <= n; j += kLanes) {
        Lanes fj = {};
        if (update) fj = load4(f + j);
        const Lanes rj = load4(ri + j);
#pragma GCC unroll 2
        for (int q = 0; q < 2; ++q) {
            double* const* r = rows + 4 * q;
            Lanes v[4];
#pragma GCC unroll 4
            for (int t = 0; t < 4; ++t) {
                v[t] = load4(r[t] + j);
                if (update) {
                    v[t] = v[t] + fj * xu[4 * q + t];
                    store4(r[t] + j, v[t]);
                }
            }
            if (dot) {
                Lanes c[4];
                transpose4(v[0], v[1], v[2], v[3], c);
                d[q] = d[q] + c[0] * rj[0];
                d[q] = d[q] + c[1] * rj[1];
                d[q] = d[q] + c[2] * rj[2];
                d[q] = d[q] + c[3] * rj[3];
            }
        }
    }
    for (; j < n; ++j)
        for (int q = 0; q < 2; ++q) {
            double* const* r = rows + 4 * q;
            if (update)
                for (int t = 0; t < 4; ++t) r[t][j] += f[j] * xu[4 * q + t];
            if (dot) d[q] = d[q] + Lanes{r[0][j], r[1][j], r[2][j], r[3][j]} * ri[j];
        }
    for (int q = 0; q < 2; ++q)
        for (int t = 0; t < 4; ++t) dots[4 * q + t] = d[q][t];
}

// One recorded sequence of rotations of column pairs, (x, y) -> (x c + y s, y c - x s):
// a chain turns (first, first + 1), (first + 1, first + 2), ...; a fan turns (base, first),
// (base, first + 1), ...; a negation changes the sign of column first.
struct RotationRun {
    enum Kind { Chain, Fan, Negate } kind;
    int base;
    int first;
    int count;
    std::size_t coefficients;  // where its c and s start in the recorded lists
};

struct RotationRecord {
    std::vector<RotationRun> runs;
    std::vector<double> c, s;
    void add(RotationRun::Kind kind, int base, int first) {
        runs.push_back({kind, base, first, 0, c.size()});
    }
    void rotation(double cv, double sv) {
        c.push_back(cv);
        s.push_back(sv);
        ++runs.back().count;
    }
};

// Rows of one column of U or V, rotated together: a row alone, or P lanes of four rows. (The
// scalar forms serve the rows left over; a compiler may find them unused when it inlines all.)
template <int P>
struct Block {
    Lanes v[P];
};

[[maybe_unused]] KERVANO_KERNEL void load(double& x, const double* p) { x = *p; }
[[maybe_unused]] KERVANO_KERNEL void store(double* p, double x) { *p = x; }
[[maybe_unused]] KERVANO_KERNEL void negate(double& x) { x = -x; }
// (x, y) -> (x c + y s, y c - x s).
[[maybe_unused]] KERVANO_KERNEL void turn(double& x, double& y, double c, double s) {
    const double xv = x, yv = y;
    x = xv * c + yv * s;
    y = yv * c - xv * s;
}

template <int P>
KERVANO_KERNEL void load(Block<P>& b, const double* p) {
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) b.v[q] = load4(p + q * kLanes);
}
template <int P>
KERVANO_KERNEL void store(double* p, const Block<P>& b) {
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) store4(p + q * kLanes, b.v[q]);
}
template <int P>
KERVANO_KERNEL void negate(Block<P>& b) {
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) b.v[q] = -b.v[q];
}
template <int P>
KERVANO_KERNEL void turn(Block<P>& x, Block<P>& y, double c, double s) {
#pragma GCC unroll 4
    for (int q = 0; q < P; ++q) {
        const Lanes xv = x.v[q], yv = y.v[q];
        x.v[q] = xv * c + yv * s;
        y.v[q] = yv * c - xv * s;
    }
}

// Applies the record to the rows of U or V held in T from t on, as one Seg: column j of them
// starts at t + j * stride.
template <class Seg>
KERVANO_KERNEL void applyRuns(const RotationRecord& rec, double* t, std::size_t stride) {
    auto col = [&](int j) { return t + static_cast<std::size_t>(j) * stride; };
    Seg x, y;
    for (const RotationRun& run : rec.runs) {
        const double* c = rec.c.data() + run.coefficients;
        const double* s = rec.s.data() + run.coefficients;
        if (run.kind == RotationRun::Negate) {
            load(x, col(run.first));
            negate(x);
            store(col(run.first), x);
        } else if (run.count == 0) {
            continue;
        } else if (run.kind == RotationRun::Chain) {
            double* p = col(run.first);
            load(x, p);
            for (int q = 0; q < run.count; ++q) {
                double* next = p + stride;
                load(y, next);
                turn(x, y, c[q], s[q]);
                store(p, x);
                x = y;
                p = next;
            }
            store(p, x);
        } else {
            double* b = col(run.base);
            load(x, b);
            double* p = col(run.first);
            for (int q = 0; q < run.count; ++q, p += stride) {
                load(y, p);
                turn(x, y, c[q], s[q]);
                store(p, y);
            }
            store(b, x);
        }
    }
}

// Rows [r0, r0 + width) of M as a panel: column j of them at T + j * width, a row per lane (rows
// past the last are zeros); copied four by four through transpose4, and back again when back.
KERVANO_KERNEL void panel(const View& M, double* T, int r0, int rows, int cols, int width, bool back) {
    auto t = [&](int j) { return T + static_cast<std::size_t>(j) * static_cast<std::size_t>(width); };
    for (int i = r0; i < r0 + width; i += kLanes) {
        double* const lane = T + (i - r0);
        if (i + kLanes > rows) {
            for (int r = i; r < i + kLanes; ++r)
                for (int j = 0; j < cols; ++j) {
                    double& x = lane[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + (r - i)];
                    if (back) {
                        if (r < rows) M(r, j) = x;
                    } else {
                        x = r < rows ? M(r, j) : 0.0;
                    }
                }
            continue;
        }
        int j = 0;
        for (; j + kLanes <= cols; j += kLanes) {
            Lanes c[4];
            if (back) {
                transpose4(load4(t(j) + (i - r0)), load4(t(j + 1) + (i - r0)), load4(t(j + 2) + (i - r0)),
                           load4(t(j + 3) + (i - r0)), c);
                for (int q = 0; q < 4; ++q) store4(M.row(i + q) + j, c[q]);
            } else {
                transpose4(load4(M.row(i) + j), load4(M.row(i + 1) + j), load4(M.row(i + 2) + j),
                           load4(M.row(i + 3) + j), c);
                for (int q = 0; q < 4; ++q) store4(t(j + q) + (i - r0), c[q]);
            }
        }
        for (; j < cols; ++j)
            for (int q = 0; q < 4; ++q) {
                if (back) M(i + q, j) = t(j)[(i - r0) + q];
                else t(j)[(i - r0) + q] = M(i + q, j);
            }
    }
}

// Applies the record to every row of the rows x cols matrix M (row-major, stride), sixteen rows
// at a time through a panel that keeps them close together.
KERVANO_KERNEL void applyRecord(const RotationRecord& rec, const View& M, int rows, int cols) {
    if (rec.runs.empty() || rows == 0) return;
    constexpr int kWidth = 16;
    std::vector<double> T(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(cols));
    for (int r0 = 0; r0 < rows; r0 += kWidth) {
        panel(M, T.data(), r0, rows, cols, kWidth, false);
        applyRuns<Block<4>>(rec, T.data(), kWidth);
        panel(M, T.data(), r0, rows, cols, kWidth, true);
    }
}

// 1. Householder reduction to bidiagonal form. Returns anorm.
KERVANO_KERNEL double bidiagonalise(const View& A, int M, int N, double* W, double* rv1) {
    std::vector<double> accStore(static_cast<std::size_t>(N), 0.0);
    std::vector<const double*> rowList(static_cast<std::size_t>(std::max(M, 1)));
    std::vector<double> colList(static_cast<std::size_t>(std::max(M, 1)));
    double* acc = accStore.data();
    double g = 0.0, scale = 0.0, anorm = 0.0, s = 0.0, f = 0.0, h = 0.0;
    for (int i = 0; i < N; ++i) {
        const int l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0;
        double colScale = 0.0;  // the column reflector's scale, when there is one
        bool colUpdate = false;
        if (i < M) {
            for (int k = i; k < M; ++k) scale += std::fabs(A(k, i));
            if (scale != 0.0) {
                for (int k = i; k < M; ++k) {
                    A(k, i) /= scale;
                    s += A(k, i) * A(k, i);
                }
                f = A(i, i);
                g = -matrix_detail::sign(std::sqrt(s), f);
                h = f * g - s;
                A(i, i) = f - g;
                if (l < N) {
                    std::fill(acc + l, acc + N, 0.0);
                    for (int k = i; k < M; ++k) {
                        rowList[static_cast<std::size_t>(k - i)] = A.row(k) + l;
                        colList[static_cast<std::size_t>(k - i)] = A(k, i);
                    }
                    gatherDots(acc + l, rowList.data(), colList.data(), M - i, N - l);
                    for (int j = l; j < N; ++j) acc[j] = acc[j] / h;
                    colUpdate = true;
                }
                colScale = scale;
            }
        }
        W[i] = scale * g;
        g = s = scale = 0.0;
        const bool rowStep = i < M && i != N - 1;
        if (i < M) {
            // Row i first: the row reflector is made from it once the column reflector is applied.
            double* ri = A.row(i);
            if (colUpdate) addScaled(ri + l, acc + l, ri[i], N - l);
            if (colScale != 0.0) ri[i] *= colScale;
            if (rowStep) {
                for (int k = l; k < N; ++k) scale += std::fabs(ri[k]);
                if (scale != 0.0) {
                    for (int k = l; k < N; ++k) {
                        ri[k] /= scale;
                        s += ri[k] * ri[k];
                    }
                    f = ri[l];
                    g = -matrix_detail::sign(std::sqrt(s), f);
                    h = f * g - s;
                    ri[l] = f - g;
                    for (int k = l; k < N; ++k) rv1[k] = ri[k] / h;
                }
            }
            const bool rowUpdate = rowStep && scale != 0.0;
            if (colScale != 0.0 || rowUpdate) {
                // The other rows, eight at a time: the column reflector, then the row reflector.
                // They go from the bottom up, where the pass that gathered acc ended, so that its
                // last rows are still in the cache.
                for (int j0 = l + (M - l - 1) / 8 * 8; j0 >= l; j0 -= 8) {
                    const int count = std::min(8, M - j0);
                    double* rows[8];
                    double xu[8];
                    for (int r = 0; r < count; ++r) {
                        rows[r] = A.row(j0 + r) + l;
                        xu[r] = rows[r][i - l];
                        if (colScale != 0.0) rows[r][i - l] *= colScale;
                    }
                    double dot[8] = {};
                    if (count == 8) {
                        updateAndDot(rows, acc + l, xu, colUpdate, ri + l, rowUpdate, N - l, dot);
                    } else {
                        for (int r = 0; r < count; ++r) {
                            if (colUpdate) addScaled(rows[r], acc + l, xu[r], N - l);
                            if (rowUpdate)
                                for (int k = l; k < N; ++k) dot[r] += rows[r][k - l] * ri[k];
                        }
                    }
                    if (rowUpdate) {
                        if (count == 8) addTimes8(rows, dot, rv1 + l, N - l);
                        else
                            for (int r = 0; r < count; ++r) addTimes(rows[r], dot[r], rv1 + l, N - l);
                    }
                }
                if (rowUpdate)
                    for (int k = l; k < N; ++k) ri[k] *= scale;
            }
        }
        anorm = dblMax(anorm, std::fabs(W[i]) + std::fabs(rv1[i]));
    }
    return anorm;
}

// 2. Accumulation of the right-hand transformations. Step i sets V(i, i) = 1, clears row i and
// column i right of and below the diagonal, and before that applies the reflector of row i when
// there is one; the pass of step i gathers the dot products of step i - 1.
KERVANO_KERNEL void accumulateRight(const View& A, const View& V, int N, const double* rv1) {
    std::vector<double> accStore(static_cast<std::size_t>(N), 0.0);
    std::vector<double> nextStore(static_cast<std::size_t>(N), 0.0);
    double* acc = accStore.data();
    double* next = nextStore.data();
    bool pending = false;  // acc holds the dot products of step i
    for (int i = N - 1; i >= 0; --i) {
        const int l = i + 1;
        std::swap(acc, next);
        const bool update = pending;
        // Step i - 1 has a reflector when g = rv1(i) is not 0: column i - 1 below the diagonal.
        const double g = rv1[i];
        const bool gather = i >= 1 && g != 0.0;
        const double* rprev = gather ? A.row(i - 1) : nullptr;
        if (gather) {
            for (int j = i; j < N; ++j) V(j, i - 1) = (rprev[j] / rprev[i]) / g;
            std::fill(next + i, next + N, 0.0);
        }
        double* vi = V.row(i);
        for (int j = l; j < N; ++j) vi[j] = 0.0;
        vi[i] = 1.0;
        if (gather) addTimes(next + i, rprev[i], vi + i, N - i);
        for (int k0 = l; k0 < N; k0 += 4) {
            const int count = std::min(4, N - k0);
            double* rows[4];
            double xu[4], x[4];
            for (int r = 0; r < count; ++r) {
                double* vk = V.row(k0 + r);
                xu[r] = vk[i];
                vk[i] = 0.0;
                rows[r] = vk + l;
                if (gather) x[r] = rprev[k0 + r];
            }
            updateAndGatherRows(rows, count, acc + l, xu, update, next + i, x, gather, N - l);
        }
        pending = gather;
    }
}

// 3. Accumulation of the left-hand transformations, into a.
KERVANO_KERNEL void accumulateLeft(const View& A, int M, int N, const double* W) {
    const int top = std::min(M, N) - 1;
    if (top < 0) return;
    std::vector<double> accStore(static_cast<std::size_t>(N), 0.0);
    std::vector<double> nextStore(static_cast<std::size_t>(N), 0.0);
    double* acc = accStore.data();
    double* next = nextStore.data();
    // Step i: row i cleared right of the diagonal, g = 1 / w(i) and the raw dot products of the
    // columns right of i with column i (rows below i), gathered by the caller.
    auto begin = [&](int i, double& gi) {
        double* ri = A.row(i);
        for (int j = i + 1; j < N; ++j) ri[j] = 0.0;
        gi = W[i];
        if (gi != 0.0) gi = fdiv(1.0, gi);
    };
    double g = 0.0;
    begin(top, g);
    if (g != 0.0 && top + 1 < N) {
        std::fill(next + top + 1, next + N, 0.0);
        for (int k = top + 1; k < M; ++k) addTimes(next + top + 1, A(k, top), A.row(k) + top + 1, N - top - 1);
    }
    for (int i = top; i >= 0; --i) {
        const int l = i + 1;
        std::swap(acc, next);
        const bool reflect = g != 0.0;
        if (reflect && l < N) {
            const double aii = A(i, i);
            for (int j = l; j < N; ++j) acc[j] = (acc[j] / aii) * g;
        }
        double gPrev = 0.0;
        if (i >= 1) begin(i - 1, gPrev);
        const bool gather = i >= 1 && gPrev != 0.0;
        if (gather) std::fill(next + i, next + N, 0.0);
        for (int k0 = i; k0 < M; k0 += 4) {
            const int count = std::min(4, M - k0);
            double* rows[4];
            double xu[4], x[4];
            for (int r = 0; r < count; ++r) {
                const int k = k0 + r;
                double* rk = A.row(k);
                xu[r] = rk[i];
                rk[i] = reflect ? rk[i] * g : 0.0;
                if (k == i) ++rk[i];
                rows[r] = rk + l;
                if (gather) x[r] = rk[i - 1];
            }
            updateAndGatherRows(rows, count, acc + l, xu, reflect && l < N, next + i, x, gather, N - l);
        }
        g = gPrev;
    }
}

// 4. Diagonalisation of the bidiagonal form: w and rv1 are worked on here, the rotations of U
// and V are recorded.
void diagonalise(double* W, double* rv1, double anorm, int N, RotationRecord& u, RotationRecord& v) {
    double c = 0.0, s = 0.0, f = 0.0, g = 0.0, h = 0.0, x = 0.0, y = 0.0, z = 0.0;
    for (int k = N - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            int l = k;
            for (; l >= 0; --l) {
                nm = l - 1;
                if (std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (nm < 0) raise(err::Subscript);  // w(-1): only reachable if rv1(0) were not 0
                if (std::fabs(W[nm]) + anorm == anorm) break;
            }
            if (flag) {
                c = 0.0;
                s = 1.0;
                u.add(RotationRun::Fan, nm, l);
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = W[i];
                    h = matrix_detail::pythag(f, g);
                    W[i] = h;
                    h = fdiv(1.0, h);
                    c = g * h;
                    s = -f * h;
                    u.rotation(c, s);
                }
            }
            z = W[k];
            if (l == k) {
                if (z < 0.0) {
                    W[k] = -z;
                    v.add(RotationRun::Negate, k, k);
                }
                break;
            }
            if (its == 30) matrix_detail::show("SVD PROCEDURE: no convergence achieved in 30 svd iterations", style::Exclamation);
            x = W[l];
            nm = k - 1;
            y = W[nm];
            g = rv1[nm];
            h = rv1[k];
            f = fdiv((y - z) * (y + z) + (g - h) * (g + h), 2.0 * h * y);
            g = matrix_detail::pythag(f, 1.0);
            f = fdiv((x - z) * (x + z) + h * (fdiv(y, f + matrix_detail::sign(g, f)) - h), x);
            c = s = 1.0;
            u.add(RotationRun::Chain, l, l);
            v.add(RotationRun::Chain, l, l);
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = W[i];
                h = s * g;
                g = c * g;
                z = matrix_detail::pythag(f, h);
                rv1[j] = z;
                c = fdiv(f, z);
                s = fdiv(h, z);
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                v.rotation(c, s);
                z = matrix_detail::pythag(f, h);
                W[j] = z;
                if (z != 0.0) {
                    z = fdiv(1.0, z);
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                u.rotation(c, s);
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            W[k] = finite(x);
            finite(f);
        }
    }
}

}  // namespace

void SvdCmp(Matrix& a, i16 m, i16 n, std::vector<double>& w, Matrix& v) {
    if (n <= 0) return;
    if (m > 0 && (a.rows() < m || a.cols() < n)) raise(err::Subscript);
    if (w.size() < static_cast<std::size_t>(n) || v.rows() < n || v.cols() < n) raise(err::Subscript);
    const int M = std::max<int>(m, 0);
    const int N = n;
    const View A{a.data().data(), a.cols()};
    const View V{v.data().data(), v.cols()};
    std::vector<double> rv1Store(static_cast<std::size_t>(N), 0.0);
    double* rv1 = rv1Store.data();
    double* W = w.data();

    const double anorm = runBest<bidiagonalise>(A, M, N, W, rv1);
    // anorm scales every negligibility test below; it and the bidiagonal form must be finite.
    matrix_detail::requireFinite(W, static_cast<std::size_t>(N));
    matrix_detail::requireFinite(rv1, static_cast<std::size_t>(N));
    for (int i = 0; i < M; ++i) matrix_detail::requireFinite(A.row(i), static_cast<std::size_t>(N));

    runBest<accumulateRight>(A, V, N, rv1);
    runBest<accumulateLeft>(A, M, N, W);

    // The rotations recorded before a failure (a zero divisor, an overflow, a warning box that
    // fails) are applied on the way out, so that U and V go with the w left behind.
    RotationRecord u, vRec;
    auto applyRotations = [&] {
        runBest<applyRecord>(vRec, V, N, N);
        runBest<applyRecord>(u, A, M, N);
    };
    try {
        diagonalise(W, rv1, anorm, N, u, vRec);
    } catch (...) {
        applyRotations();
        throw;
    }
    applyRotations();

    matrix_detail::requireFinite(W, static_cast<std::size_t>(N));
    for (int i = 0; i < M; ++i) matrix_detail::requireFinite(A.row(i), static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) matrix_detail::requireFinite(V.row(i), static_cast<std::size_t>(N));
}

}  // namespace kervano
