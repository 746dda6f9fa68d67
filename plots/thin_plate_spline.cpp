// The interpolating thin-plate spline of two configurations: the kernel U = r^2 ln r^2 of the
// bending energy, weights w and affine part a from [K P; P^T 0] [w; a] = [target; 0].
#include <algorithm>
#include <vector>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "plots.h"

namespace kervano::plots {
namespace {

// Takes the squared distance, which saves a square root. The limit at zero is 0, but computing it
// would multiply 0 by minus infinity and give NaN, so it is returned directly. This case is met
// for every landmark paired with itself.
double kernel(double r2) { return r2 > 0.0 ? r2 * std::log(r2) : 0.0; }

// Solves A X = B in place (A n x n, B n x 2, row-major) by elimination with partial pivoting;
// false when A is singular for the precision of its largest element.
bool solve(std::vector<double>& A, std::vector<double>& B, int n) {
    double largest = 0.0;
    for (double v : A) largest = std::max(largest, std::fabs(v));
    // The threshold is relative to the largest element, so it follows the scale of the matrix. For
    // an all-zero matrix it is 0, and the strict test below still rejects it.
    const double tiny = largest * 1e-13;
    const auto a = [&](int i, int j) -> double& { return A[static_cast<std::size_t>(i) * n + j]; };
    const auto b = [&](int i, int j) -> double& { return B[static_cast<std::size_t>(i) * 2 + j]; };
    for (int col = 0; col < n; ++col) {
        // Row exchange is essential here and not just a gain in accuracy: the spline's matrix has
        // zeros on its diagonal, so the very first pivot would otherwise be 0.
        int pivot = col;
        for (int i = col + 1; i < n; ++i)
            if (std::fabs(a(i, col)) > std::fabs(a(pivot, col))) pivot = i;
        // Written as a negation so that a NaN pivot, for which every comparison is false, also
        // counts as a failure.
        if (!(std::fabs(a(pivot, col)) > tiny)) return false;
        if (pivot != col) {
            for (int j = 0; j < n; ++j) std::swap(a(col, j), a(pivot, j));
            std::swap(b(col, 0), b(pivot, 0));
            std::swap(b(col, 1), b(pivot, 1));
        }
        for (int i = col + 1; i < n; ++i) {
            const double f = a(i, col) / a(col, col);
            if (f == 0.0) continue;
            for (int j = col; j < n; ++j) a(i, j) -= f * a(col, j);
            b(i, 0) -= f * b(col, 0);
            b(i, 1) -= f * b(col, 1);
        }
    }
    // Back substitution from the last row up: b(j, c) for j > i already holds solved values when
    // row i needs them. B ends up holding the solution.
    for (int i = n - 1; i >= 0; --i)
        for (int c = 0; c < 2; ++c) {
            double s = b(i, c);
            for (int j = i + 1; j < n; ++j) s -= a(i, j) * b(j, c);
            b(i, c) = s / a(i, i);
        }
    return true;
}

}  // namespace

// Fits the spline that carries the source landmarks onto the target ones. The x and y targets
// share one matrix, so they are solved together as two right-hand columns.
ThinPlateSpline::ThinPlateSpline(const Matrix& source, const Matrix& target) {
    const int k = source.rows();
    if (k == 0 || source.cols() != 2 || target.rows() != k || target.cols() != 2)
        throw std::invalid_argument("the two configurations do not have the same landmarks");
    const int n = k + 3;
    std::vector<double> L(static_cast<std::size_t>(n) * n, 0.0), rhs(static_cast<std::size_t>(n) * 2, 0.0);
    const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * n + j; };
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const double dx = source(i, 0) - source(j, 0), dy = source(i, 1) - source(j, 1);
            L[at(i, j)] = kernel(dx * dx + dy * dy);
        }
        const double q[3] = {1.0, source(i, 0), source(i, 1)};
        // Fills P and its transpose at once. The 3 x 3 corner and the last three rows of the
        // right-hand side keep their initial zeros; those rows force the weights to sum to zero,
        // alone and when multiplied by the source x or y.
        for (int c = 0; c < 3; ++c) L[at(i, k + c)] = L[at(k + c, i)] = q[c];
        rhs[static_cast<std::size_t>(i) * 2] = target(i, 0);
        rhs[static_cast<std::size_t>(i) * 2 + 1] = target(i, 1);
    }
    // Coincident landmarks give two equal rows, and landmarks on one line make the columns of P
    // dependent; either way the matrix is singular. Fewer than three landmarks fail here too. On
    // success rhs has been overwritten with the solution read below.
    if (!solve(L, rhs, n)) throw std::invalid_argument("the consensus has coincident landmarks or all on one line");
    source_.reserve(static_cast<std::size_t>(k));
    weights_.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        source_.push_back({source(i, 0), source(i, 1)});
        weights_.push_back({rhs[static_cast<std::size_t>(i) * 2], rhs[static_cast<std::size_t>(i) * 2 + 1]});
    }
    // The three rows after the weights are the constant, the x coefficient and the y coefficient.
    // Each Point holds the values for the output x and the output y.
    for (int c = 0; c < 3; ++c)
        affine_[c] = {rhs[static_cast<std::size_t>(k + c) * 2], rhs[static_cast<std::size_t>(k + c) * 2 + 1]};
}

// The affine part plus one weighted kernel term per source landmark. At a source landmark this
// returns its target, up to rounding. When source and target are equal the weights are zero and
// the affine part is (0, 0), (1, 0), (0, 1), so each point maps to itself.
Point ThinPlateSpline::operator()(Point p) const {
    Point out{affine_[0].x + affine_[1].x * p.x + affine_[2].x * p.y,
              affine_[0].y + affine_[1].y * p.x + affine_[2].y * p.y};
    for (std::size_t i = 0; i < source_.size(); ++i) {
        const double dx = p.x - source_[i].x, dy = p.y - source_[i].y;
        const double u = kernel(dx * dx + dy * dy);
        out.x += weights_[i].x * u;
        out.y += weights_[i].y * u;
    }
    return out;
}

}  // namespace kervano::plots
