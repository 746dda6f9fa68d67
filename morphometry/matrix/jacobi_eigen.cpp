// Cyclic Jacobi eigen-decomposition of a real symmetric matrix, with thresholds.
//
// Each element goes through the operations of the literal sweep in the same order; only the
// order in which independent elements are visited changes. In the pass of row p, rotation (p, q)
// needs a(p, q) as the earlier rotations of the pass left it, so each rotation at once turns the
// pairs (a(p, j), a(q, j)) for j > q, which reach later pivots. Its other pairs, (a(j, p), a(j, q))
// for j < p and (a(p, j), a(j, q)) for p < j < q, and the columns p and q of v, feed no later
// rotation of the pass: they are turned once the pass is over, row by row, each row meeting the
// pass's rotations in their order, so that every access runs along a row. The eigenvector matrix
// is kept transposed (its row p is column p of v) and written back into v on every way out.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "loop_bounds.h"
#include "matrix_library.h"

namespace kervano {

namespace {

// Four doubles as one of GCC's generic vectors: element-wise, each rounded as the scalar
// operation. The helpers that take or return one are always inlined, so no call passes a vector
// and the baseline's calling convention for them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
constexpr int kLanes = 4;
#define KERVANO_KERNEL [[gnu::always_inline]] inline

KERVANO_KERNEL Lanes load4(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KERVANO_KERNEL void store4(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// The Jacobi rotation of one pair, both new values from the old ones: x of row or column p, y of
// row or column q.
template <class T>
KERVANO_KERNEL void rotate(T& x, T& y, double s, double tau) {
    const T g = x;
    const T h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

struct Turn {
    int q;
    double s;
    double tau;
};

// The pairs of the pass's rotations that wait for its end. turns holds its rotations in order.
// Row j < p meets them all, row j > p those with q > j: x runs along a(j, p) or a(p, j), y along
// row j. Rows go eight at a time, one to a lane, so that their chains of rotations overlap; so
// do the columns p and q of v, sixteen rows of v at a time.
KERVANO_KERNEL void finishPass(double* a, std::size_t lda, int n, int p, const Turn* turns, int count, double* vt) {
    const std::size_t N = static_cast<std::size_t>(n);
    auto rowOf = [&](int j) { return a + static_cast<std::size_t>(j) * lda; };
    auto xOf = [&](int j) -> double& {
        return j < p ? rowOf(j)[p] : a[static_cast<std::size_t>(p) * lda + static_cast<std::size_t>(j)];
    };
    // The first rotation row j meets.
    auto firstFor = [&](int j, int from) {
        if (j < p) return 0;
        while (from < count && turns[from].q <= j) ++from;
        return from;
    };
    constexpr int kChains = 2;
    constexpr int kRows = kChains * kLanes;
    int first = 0;
    for (int j0 = 0; j0 < n; j0 += kRows) {
        int rows[kRows], starts[kRows], m = 0;
        for (int j = j0; j < j0 + kRows && j < n; ++j)
            if (j != p) {
                first = firstFor(j, first);
                rows[m] = j;
                starts[m++] = first;
            }
        if (m < kRows) {
            for (int r = 0; r < m; ++r) {
                double* row = rowOf(rows[r]);
                double x = xOf(rows[r]);
                for (int t = starts[r]; t < count; ++t) rotate(x, row[turns[t].q], turns[t].s, turns[t].tau);
                xOf(rows[r]) = x;
            }
            continue;
        }
        // Each row's own first rotations, then the ones all eight meet, side by side.
        const int common = starts[kRows - 1];
        double* row[kRows];
        Lanes x[kChains];
        for (int r = 0; r < kRows; ++r) {
            row[r] = rowOf(rows[r]);
            double xr = xOf(rows[r]);
            for (int t = starts[r]; t < common; ++t) rotate(xr, row[r][turns[t].q], turns[t].s, turns[t].tau);
            x[r / kLanes][r % kLanes] = xr;
        }
        for (int t = common; t < count; ++t) {
            const int q = turns[t].q;
            for (int h = 0; h < kChains; ++h) {
                double* const* rh = row + kLanes * h;
                Lanes y = {rh[0][q], rh[1][q], rh[2][q], rh[3][q]};
                rotate(x[h], y, turns[t].s, turns[t].tau);
                for (int l = 0; l < kLanes; ++l) rh[l][q] = y[l];
            }
        }
        for (int r = 0; r < kRows; ++r) xOf(rows[r]) = x[r / kLanes][r % kLanes];
    }
    // Sixteen rows of v at a time: four chains of rotations overlap.
    double* vp = vt + static_cast<std::size_t>(p) * N;
    constexpr std::size_t kBlock = 4 * kLanes;
    std::size_t i = 0;
    for (; i + kBlock <= N; i += kBlock) {
        Lanes x[4];
        for (std::size_t h = 0; h < 4; ++h) x[h] = load4(vp + i + kLanes * h);
        for (int t = 0; t < count; ++t) {
            double* vq = vt + static_cast<std::size_t>(turns[t].q) * N + i;
            for (std::size_t h = 0; h < 4; ++h) {
                Lanes y = load4(vq + kLanes * h);
                rotate(x[h], y, turns[t].s, turns[t].tau);
                store4(vq + kLanes * h, y);
            }
        }
        for (std::size_t h = 0; h < 4; ++h) store4(vp + i + kLanes * h, x[h]);
    }
    for (; i + kLanes <= N; i += kLanes) {
        Lanes x = load4(vp + i);
        for (int t = 0; t < count; ++t) {
            double* vq = vt + static_cast<std::size_t>(turns[t].q) * N + i;
            Lanes y = load4(vq);
            rotate(x, y, turns[t].s, turns[t].tau);
            store4(vq, y);
        }
        store4(vp + i, x);
    }
    for (; i < N; ++i)
        for (int t = 0; t < count; ++t) rotate(vp[i], vt[static_cast<std::size_t>(turns[t].q) * N + i], turns[t].s, turns[t].tau);
}

// The sweeps; the caller writes vt back. false after 50 sweeps without convergence.
[[gnu::target_clones("avx2", "default")]]
bool sweeps(Matrix& a, int N, double* D, std::vector<double>& b, std::vector<double>& z, std::vector<double>& vt,
            long& nrot) {
    const std::size_t lda = static_cast<std::size_t>(a.cols());
    double* base = a.data().data();
    std::vector<Turn> turns(static_cast<std::size_t>(N));
    int count = 0;
    int pending = -1;  // the row whose pass has turns waiting
    try {
        for (int sweep = 1; sweep <= 50; ++sweep) {
            double sm = 0.0;
            for (int p = 0; p < N - 1; ++p) {
                const double* rp = a.row(p);
                for (int q = p + 1; q < N; ++q) sm += std::fabs(rp[q]);
            }
            finite(sm);
            if (sm == 0.0) return true;
            const double tresh = sweep < 4 ? 0.2 * sm / (static_cast<double>(N) * static_cast<double>(N)) : 0.0;
            for (int p = 0; p < N - 1; ++p) {
                double* rp = a.row(p);
                count = 0;
                pending = p;
                for (int q = p + 1; q < N; ++q) {
                    const double g = 100.0 * std::fabs(rp[q]);
                    if (sweep > 4 && std::fabs(D[p]) + g == std::fabs(D[p]) && std::fabs(D[q]) + g == std::fabs(D[q])) {
                        rp[q] = 0.0;
                    } else if (std::fabs(rp[q]) > tresh) {
                        double h = D[q] - D[p];
                        double t;
                        if (std::fabs(h) + g == std::fabs(h)) {
                            t = rp[q] / h;
                        } else {
                            const double theta = 0.5 * h / rp[q];
                            t = 1.0 / (std::fabs(theta) + std::sqrt(fmul(theta, theta) + 1.0));
                            if (theta < 0.0) t = -t;
                        }
                        const double c = 1.0 / std::sqrt(t * t + 1.0);
                        const double s = t * c;
                        const double tau = s / (1.0 + c);
                        h = t * rp[q];
                        z[static_cast<std::size_t>(p)] -= h;
                        z[static_cast<std::size_t>(q)] += h;
                        D[p] -= h;
                        D[q] += h;
                        rp[q] = 0.0;
                        double* rq = a.row(q);
                        int j = q + 1;
                        for (; j + kLanes <= N; j += kLanes) {
                            Lanes x = load4(rp + j), y = load4(rq + j);
                            rotate(x, y, s, tau);
                            store4(rp + j, x);
                            store4(rq + j, y);
                        }
                        for (; j < N; ++j) rotate(rp[j], rq[j], s, tau);
                        turns[static_cast<std::size_t>(count++)] = {q, s, tau};
                        ++nrot;
                    }
                }
                finishPass(base, lda, N, p, turns.data(), count, vt.data());
                pending = -1;
            }
            for (int p = 0; p < N; ++p) {
                const std::size_t P = static_cast<std::size_t>(p);
                b[P] += z[P];
                D[p] = finite(b[P]);
                z[P] = 0.0;
            }
        }
    } catch (...) {
        // A failure while working out a rotation: the pass's earlier rotations are completed
        // first, as they would have been.
        if (pending >= 0) finishPass(base, lda, N, pending, turns.data(), count, vt.data());
        throw;
    }
    return false;
}

}  // namespace

void jacobi(Matrix& a, i16 n, std::vector<double>& d, Matrix& v, long& nrot) {
    const int N = n > 0 ? n : 0;
    if (N > 0 && (a.rows() < N || a.cols() < N || d.size() < static_cast<std::size_t>(N) || v.rows() < N || v.cols() < N))
        raise(err::Subscript);
    const std::size_t NN = static_cast<std::size_t>(N);
    std::vector<double> vt(NN * NN, 0.0);  // vt row p = column p of v
    std::vector<double> b(NN), z(NN);
    for (int p = 0; p < N; ++p) {
        vt[static_cast<std::size_t>(p) * NN + static_cast<std::size_t>(p)] = 1.0;
        b[static_cast<std::size_t>(p)] = d[static_cast<std::size_t>(p)] = a(p, p);
        z[static_cast<std::size_t>(p)] = 0.0;
    }
    nrot = 0;
    auto writeBack = [&] {
        for (int i = 0; i < N; ++i) {
            double* out = v.row(i);
            for (int j = 0; j < N; ++j) out[j] = vt[static_cast<std::size_t>(j) * NN + static_cast<std::size_t>(i)];
        }
    };
    try {
        if (!sweeps(a, N, d.data(), b, z, vt, nrot))
            matrix_detail::show("Too many iterations in routine jacobi. Is underflow set to 0?", style::Exclamation);
    } catch (...) {
        writeBack();
        throw;
    }
    writeBack();
}

}  // namespace kervano
