// Cyclic Jacobi eigen-decomposition of a real symmetric matrix, with thresholds.
//
// Each element goes through the operations of the literal sweep in the same order; only the
// order in which independent elements are visited changes. In the pass of row p, rotation (p, q)
// needs a(p, q) as the earlier rotations of the pass left it, so each rotation at once turns the
// pairs (a(p, j), a(q, j)) for j > q, which reach later pivots. Its pairs (a(p, j), a(j, q)) for
// p < j < q feed no later rotation of the pass: they are turned once the pass is over, row by
// row, each row meeting the pass's rotations in their order, so that every access runs along a
// row. Its pairs (a(j, p), a(j, q)) for j < p lie in a row whose own pass is over: such a row
// meets only the rotations of later passes, always with its own element in column p, and nothing
// else reads it before the sweep ends, just as nothing reads the eigenvector matrix. Both wait
// for many passes and are then turned a block of rows at a time, the block transposed so that
// the rows are the lanes; the eigenvectors are kept so (their row p is column p of v) and
// written back into v on every way out.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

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

// The pairs of the pass's rotations that wait for its end, in the rows past p. turns holds its
// rotations in order; row j meets those with q > j: x runs along a(p, j), y along row j. Rows go
// eight at a time, one to a lane, so that their chains of rotations overlap.
KERVANO_KERNEL void finishPass(double* a, std::size_t lda, int n, int p, const Turn* turns, int count) {
    auto rowOf = [&](int j) { return a + static_cast<std::size_t>(j) * lda; };
    auto xOf = [&](int j) -> double& { return a[static_cast<std::size_t>(p) * lda + static_cast<std::size_t>(j)]; };
    constexpr int kChains = 2;
    constexpr int kRows = kChains * kLanes;
    int first = 0;
    for (int j0 = p + 1; j0 < n; j0 += kRows) {
        int rows[kRows], starts[kRows], m = 0;
        for (int j = j0; j < j0 + kRows && j < n; ++j) {
            while (first < count && turns[first].q <= j) ++first;  // the first rotation row j meets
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
}

// The eigenvectors in blocks of kBlockRows rows of v: element (i, p) of v is at
// ((i / kBlockRows) * n + p) * kBlockRows + i % kBlockRows, so that a block holds, one after
// another, its part of column p for every p (rows past the last are zeros and stay zeros).
constexpr int kBlockRows = 8 * kLanes;

struct BlockedVectors {
    int n;
    std::vector<double> data;
    explicit BlockedVectors(int size)
        : n(size), data(static_cast<std::size_t>(blocks()) * kBlockRows * static_cast<std::size_t>(size), 0.0) {
        for (int p = 0; p < n; ++p) at(p, p) = 1.0;
    }
    int blocks() const { return (n + kBlockRows - 1) / kBlockRows; }
    double* block(int b) { return data.data() + static_cast<std::size_t>(b) * kBlockRows * static_cast<std::size_t>(n); }
    double& at(int i, int p) { return block(i / kBlockRows)[static_cast<std::size_t>(p) * kBlockRows + i % kBlockRows]; }
};

// The turns [t, end) of one pass on one block, whose column j starts at column(j): x from
// column p, y from column q, in the first `active` lanes (the others keep their values).
template <int kActive = kBlockRows>
KERVANO_KERNEL void turnBlock(auto column, int p, const Turn* t, const Turn* end, int active = kActive) {
    constexpr int P = kBlockRows / kLanes;
    const int whole = kActive == kBlockRows ? P : active / kLanes;
    const int part = kActive == kBlockRows ? 0 : active % kLanes;
    typedef long long Mask __attribute__((vector_size(32)));
    const Mask inPart = {0 < part ? -1 : 0, 1 < part ? -1 : 0, 2 < part ? -1 : 0, 0};
    double* vp = column(p);
    Lanes x[P];
    for (int h = 0; h < P; ++h) x[h] = load4(vp + kLanes * h);
    for (; t != end; ++t) {
        double* vq = column(t->q);
        const double s = t->s, tau = t->tau;
        for (int h = 0; h < P; ++h) {
            if (h >= whole) break;
            Lanes y = load4(vq + kLanes * h);
            rotate(x[h], y, s, tau);
            store4(vq + kLanes * h, y);
        }
        if (part > 0) {
            Lanes xp = x[whole], y = load4(vq + kLanes * whole), yp = y;
            rotate(xp, yp, s, tau);
            x[whole] = inPart ? xp : x[whole];
            store4(vq + kLanes * whole, inPart ? yp : y);
        }
    }
    for (int h = 0; h < P; ++h) store4(vp + kLanes * h, x[h]);
}

using Pass = std::pair<int, std::size_t>;  // a pass's p and where its turns end

// The rotations that wait for many passes, each pass's in turns. They reach v and the rows of a
// (row-major, lda apart) whose own pass came before theirs; rows is room for one block of those
// rows, transposed.
struct WaitingTurns {
    std::vector<Turn> turns;
    std::vector<Pass> passes;
    double* a;
    std::size_t lda;
    std::vector<double> rows;
};

// Two passes, p0 < p1, on the G groups of four rows from row `lane` of a block whose columns
// start at column(j): a column that both reach is loaded once and meets the first pass's
// rotation, then the second's; the second pass's x is taken from its column p1 once the first
// pass has turned that column.
template <int G>
KERVANO_KERNEL void turnPair(auto column, int lane, int p0, const Turn* t0, const Turn* e0, int p1, const Turn* t1,
                             const Turn* e1) {
    Lanes x0[G], x1[G];
    auto at = [&](int j) { return column(j) + lane; };
    auto one = [&](Lanes* x, const Turn* t) {
        double* c = at(t->q);
        for (int h = 0; h < G; ++h) {
            Lanes y = load4(c + kLanes * h);
            rotate(x[h], y, t->s, t->tau);
            store4(c + kLanes * h, y);
        }
    };
    for (int h = 0; h < G; ++h) x0[h] = load4(at(p0) + kLanes * h);
    for (; t0 != e0 && t0->q <= p1; ++t0) one(x0, t0);
    for (int h = 0; h < G; ++h) x1[h] = load4(at(p1) + kLanes * h);
    while (t0 != e0 && t1 != e1) {
        if (t0->q == t1->q) {
            double* c = at(t0->q);
            const double s0 = t0->s, tau0 = t0->tau, s1 = t1->s, tau1 = t1->tau;
            for (int h = 0; h < G; ++h) {
                Lanes y = load4(c + kLanes * h);
                rotate(x0[h], y, s0, tau0);
                rotate(x1[h], y, s1, tau1);
                store4(c + kLanes * h, y);
            }
            ++t0;
            ++t1;
        } else if (t0->q < t1->q) {
            one(x0, t0++);
        } else {
            one(x1, t1++);
        }
    }
    for (; t0 != e0; ++t0) one(x0, t0);
    for (; t1 != e1; ++t1) one(x1, t1);
    for (int h = 0; h < G; ++h) {
        store4(at(p0) + kLanes * h, x0[h]);
        store4(at(p1) + kLanes * h, x1[h]);
    }
}

// The passes [from, to) of the waiting ones on a whole block, two at a time on half of its rows
// at a time, an odd last one on all of them.
KERVANO_KERNEL void turnAll(auto column, const Pass* passes, std::size_t from, std::size_t to, const Turn* turns) {
    constexpr int G = kBlockRows / kLanes / 2;
    auto begin = [&](std::size_t i) { return turns + (i ? passes[i - 1].second : 0); };
    auto end = [&](std::size_t i) { return turns + passes[i].second; };
    for (int lane = 0; lane < kBlockRows; lane += kLanes * G)
        for (std::size_t i = from; i + 1 < to; i += 2)
            turnPair<G>(column, lane, passes[i].first, begin(i), end(i), passes[i + 1].first, begin(i + 1), end(i + 1));
    if ((to - from) % 2) turnBlock(column, passes[to - 1].first, begin(to - 1), end(to - 1));
}

// Applies the waiting rotations a block of rows at a time through every pass, so that the block
// stays in the cache; each element meets the rotations in their order. A block of rows of a
// takes the columns from the first pass that reaches it (those left of the diagonal go in as
// zeros and are not written back), and a pass whose p falls inside the block turns only the rows
// above p.
KERVANO_KERNEL void applyWaiting(WaitingTurns& waiting, BlockedVectors& v) {
    const Turn* turns = waiting.turns.data();
    const Pass* passes = waiting.passes.data();
    const std::size_t count = waiting.passes.size();
    const int n = v.n;
    for (int b = 0; b < v.blocks(); ++b) {
        double* block = v.block(b);
        auto column = [block](int j) { return block + static_cast<std::size_t>(j) * kBlockRows; };
        turnAll(column, passes, 0, count, turns);
    }
    const int last = count == 0 ? 0 : passes[count - 1].first;
    for (int j0 = 0; j0 < last; j0 += kBlockRows) {
        std::size_t first = 0;  // the first pass that reaches the block
        while (passes[first].first <= j0) ++first;
        const int c0 = passes[first].first;
        const int rows = std::min(kBlockRows, n - j0);
        double* block = waiting.rows.data();
        auto column = [block, c0](int j) { return block + static_cast<std::size_t>(j - c0) * kBlockRows; };
        auto rowOf = [&](int r) { return waiting.a + static_cast<std::size_t>(j0 + r) * waiting.lda; };
        for (int c = c0; c < n; ++c) {
            double* to = column(c);
            for (int r = 0; r < kBlockRows; ++r) to[r] = r < rows && c > j0 + r ? rowOf(r)[c] : 0.0;
        }
        std::size_t i = first;
        for (; i < count && passes[i].first < j0 + kBlockRows; ++i)
            turnBlock<0>(column, passes[i].first, turns + (i ? passes[i - 1].second : 0), turns + passes[i].second,
                         passes[i].first - j0);
        turnAll(column, passes, i, count, turns);
        for (int c = c0; c < n; ++c) {
            const double* from = column(c);
            for (int r = 0; r < rows && j0 + r < c; ++r) rowOf(r)[c] = from[r];
        }
    }
    waiting.turns.clear();
    waiting.passes.clear();
}

// A pass's turns join the waiting ones, which are applied once there are this many.
constexpr std::size_t kWaiting = 8192;

// The end of the pass of row p: its waiting pairs in the rows past p turned, its turns added to
// the waiting ones.
KERVANO_KERNEL void completePass(double* a, std::size_t lda, int n, int p, const Turn* turns, int count,
                                 WaitingTurns& waiting, BlockedVectors& v) {
    finishPass(a, lda, n, p, turns, count);
    if (count == 0) return;
    waiting.turns.insert(waiting.turns.end(), turns, turns + count);
    waiting.passes.emplace_back(p, waiting.turns.size());
    if (waiting.turns.size() >= kWaiting) runBest<applyWaiting>(waiting, v);
}

// The sweeps; the caller writes v back. false after 50 sweeps without convergence.
KERVANO_KERNEL bool sweeps(Matrix& a, int N, double* D, std::vector<double>& b, std::vector<double>& z, BlockedVectors& v,
            long& nrot) {
    const std::size_t lda = static_cast<std::size_t>(a.cols());
    double* base = a.data().data();
    std::vector<Turn> turns(static_cast<std::size_t>(N));
    int count = 0;
    int openPass = -1;  // the row whose pass is under way
    WaitingTurns waiting;
    // Room for the most there can be (each pass adds at most N - 1 turns), so that completing a
    // pass never allocates, even on the way out after a failure.
    waiting.turns.reserve(kWaiting + static_cast<std::size_t>(N));
    waiting.passes.reserve(kWaiting + static_cast<std::size_t>(N));
    waiting.a = base;
    waiting.lda = lda;
    waiting.rows.assign(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(N), 0.0);
    try {
        for (int sweep = 1; sweep <= 50; ++sweep) {
            double sm = 0.0;
            for (int p = 0; p < N - 1; ++p) {
                const double* rp = a.row(p);
                for (int q = p + 1; q < N; ++q) sm += std::fabs(rp[q]);
            }
            finite(sm);
            if (sm == 0.0) {
                runBest<applyWaiting>(waiting, v);
                return true;
            }
            const double tresh = sweep < 4 ? 0.2 * sm / (static_cast<double>(N) * static_cast<double>(N)) : 0.0;
            for (int p = 0; p < N - 1; ++p) {
                double* rp = a.row(p);
                count = 0;
                openPass = p;
                // Works out rotation (p, q) from a(p, q) as the earlier rotations left it, or sets
                // a(p, q) to zero; true when it rotates, its turn then the last of turns.
                auto pivot = [&](int q) {
                    const double g = 100.0 * std::fabs(rp[q]);
                    if (sweep > 4 && std::fabs(D[p]) + g == std::fabs(D[p]) && std::fabs(D[q]) + g == std::fabs(D[q])) {
                        rp[q] = 0.0;
                        return false;
                    }
                    if (!(std::fabs(rp[q]) > tresh)) return false;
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
                    turns[static_cast<std::size_t>(count++)] = {q, s, tau};
                    ++nrot;
                    return true;
                };
                // Rotation r on the pairs (a(p, j), a(r.q, j)) for j from `from` on.
                auto turnRows = [&](const Turn& r, int from) {
                    double* rq = a.row(r.q);
                    int j = from;
                    for (; j + kLanes <= N; j += kLanes) {
                        Lanes x = load4(rp + j), y = load4(rq + j);
                        rotate(x, y, r.s, r.tau);
                        store4(rp + j, x);
                        store4(rq + j, y);
                    }
                    for (; j < N; ++j) rotate(rp[j], rq[j], r.s, r.tau);
                };
                // Rotation r, then the next one, r2, past r2.q: a(p, j) is loaded once for both.
                auto turnRowsTwice = [&](const Turn& r, const Turn& r2) {
                    double* rq = a.row(r.q);
                    double* rq2 = a.row(r2.q);
                    int j = r2.q + 1;
                    for (; j + kLanes <= N; j += kLanes) {
                        Lanes x = load4(rp + j), y = load4(rq + j), y2 = load4(rq2 + j);
                        rotate(x, y, r.s, r.tau);
                        rotate(x, y2, r2.s, r2.tau);
                        store4(rp + j, x);
                        store4(rq + j, y);
                        store4(rq2 + j, y2);
                    }
                    for (; j < N; ++j) {
                        rotate(rp[j], rq[j], r.s, r.tau);
                        rotate(rp[j], rq2[j], r2.s, r2.tau);
                    }
                };
                for (int q = p + 1; q < N;) {
                    if (!pivot(q)) {
                        ++q;
                        continue;
                    }
                    const Turn r = turns[static_cast<std::size_t>(count - 1)];
                    const int next = q + 1;
                    if (next == N) break;
                    // The next pivot needs only a(p, q + 1) from this rotation: it is worked out
                    // before the rest of the row is turned, by both rotations together if both turn.
                    rotate(rp[next], a.row(q)[next], r.s, r.tau);
                    bool both;
                    try {
                        both = pivot(next);
                    } catch (...) {
                        turnRows(r, next + 1);
                        throw;
                    }
                    if (both)
                        turnRowsTwice(r, turns[static_cast<std::size_t>(count - 1)]);
                    else
                        turnRows(r, next + 1);
                    q = next + 1;
                }
                completePass(base, lda, N, p, turns.data(), count, waiting, v);
                openPass = -1;
            }
            // The next sweep reads every row.
            runBest<applyWaiting>(waiting, v);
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
        if (openPass >= 0) completePass(base, lda, N, openPass, turns.data(), count, waiting, v);
        runBest<applyWaiting>(waiting, v);
        throw;
    }
    runBest<applyWaiting>(waiting, v);
    return false;
}

}  // namespace

void jacobi(Matrix& a, i16 n, std::vector<double>& d, Matrix& v, long& nrot) {
    const int N = n > 0 ? n : 0;
    if (N > 0 && (a.rows() < N || a.cols() < N || d.size() < static_cast<std::size_t>(N) || v.rows() < N || v.cols() < N))
        raise(err::Subscript);
    const std::size_t NN = static_cast<std::size_t>(N);
    BlockedVectors vectors(N);
    std::vector<double> b(NN), z(NN);
    for (int p = 0; p < N; ++p) {
        b[static_cast<std::size_t>(p)] = d[static_cast<std::size_t>(p)] = a(p, p);
        z[static_cast<std::size_t>(p)] = 0.0;
    }
    nrot = 0;
    auto writeBack = [&] {
        for (int i = 0; i < N; ++i) {
            double* out = v.row(i);
            for (int j = 0; j < N; ++j) out[j] = vectors.at(i, j);
        }
    };
    try {
        if (!runBest<sweeps>(a, N, d.data(), b, z, vectors, nrot))
            matrix_detail::show("Too many iterations in routine jacobi. Is underflow set to 0?", style::Exclamation);
    } catch (...) {
        writeBack();
        throw;
    }
    writeBack();
}

}  // namespace kervano
