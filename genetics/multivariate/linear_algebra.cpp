#include "linear_algebra.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

#include "eigen_views.h"

namespace kervano::mv {
namespace {

using Factor = ::Eigen::LLT<::Eigen::MatrixXd, ::Eigen::Lower>;

// The factor of the lower triangle of a; false unless every pivot is above 0 and finite (Eigen
// lets a NaN pivot through).
bool factored(const Matrix& a, Factor& f) {
    f.compute(view(a));
    if (f.info() != ::Eigen::Success) return false;
    return f.matrixLLT().diagonal().allFinite();
}

// The sign every eigenvector is given, so that it reads the same on every run and machine: its
// element of largest magnitude positive. Elements equal in magnitude but for rounding (as in
// (1, -1) / sqrt 2) are not told apart by which rounds larger: the first of them decides.
template <typename Column>
void orient(Column&& v) {
    const double largest = v.cwiseAbs().maxCoeff();
    for (::Eigen::Index i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) >= largest * (1.0 - 1e-10)) {
            if (v[i] < 0.0) v = -v;
            return;
        }
}

// The decomposition of a symmetric s: values in decreasing order, vectors as unit columns with
// their sign fixed. A decomposition that fails (only on elements that are not finite) gives NaN.
void decompose(const ::Eigen::MatrixXd& s, Eigen& out) {
    const ::Eigen::Index n = s.rows();
    out.values.assign(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
    out.vectors.redim(static_cast<int>(n), static_cast<int>(n), std::numeric_limits<double>::quiet_NaN());
    if (n == 0) return;
    const ::Eigen::SelfAdjointEigenSolver<::Eigen::MatrixXd> solver(s);
    if (solver.info() != ::Eigen::Success) return;
    // Decreasing values; vectors of equal values by where their largest element lies, so that a
    // diagonal matrix (the zero matrix a G of negative values bends to) has the axes in order.
    const auto& values = solver.eigenvalues();
    std::vector<::Eigen::Index> order(static_cast<std::size_t>(n)), largest(static_cast<std::size_t>(n));
    for (::Eigen::Index c = 0; c < n; ++c) solver.eigenvectors().col(c).cwiseAbs().maxCoeff(&largest[static_cast<std::size_t>(c)]);
    std::iota(order.begin(), order.end(), ::Eigen::Index{0});
    const auto key = [&](::Eigen::Index c) { return std::tuple(-values[c], largest[static_cast<std::size_t>(c)], c); };
    std::sort(order.begin(), order.end(), [&](::Eigen::Index a, ::Eigen::Index b) { return key(a) < key(b); });
    View v = view(out.vectors);
    for (::Eigen::Index c = 0; c < n; ++c) {
        const ::Eigen::Index from = order[static_cast<std::size_t>(c)];
        out.values[static_cast<std::size_t>(c)] = values[from];
        v.col(c) = solver.eigenvectors().col(from);
        orient(v.col(c));
    }
}

}  // namespace

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix c(a.rows(), b.cols());
    if (!c.empty()) view(c).noalias() = view(a) * view(b);
    return c;
}

Matrix transposed(const Matrix& a) {
    Matrix t(a.cols(), a.rows());
    if (!t.empty()) view(t) = view(a).transpose();
    return t;
}

Matrix transposedProduct(const Matrix& a, const Matrix& b) {
    Matrix c(a.cols(), b.cols());
    if (!c.empty()) view(c).noalias() = view(a).transpose() * view(b);
    return c;
}

void addScaled(Matrix& a, const Matrix& b, double s) { view(a) += s * view(b); }

Matrix scaled(const Matrix& a, double s) {
    Matrix c(a.rows(), a.cols());
    view(c) = s * view(a);
    return c;
}

void symmetrise(Matrix& a) {
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < i; ++j) a(i, j) = a(j, i) = 0.5 * (a(i, j) + a(j, i));
}

double trace(const Matrix& a) { return view(a).trace(); }

// Coefficient by coefficient (each a row of a times the vector): the matrices here are small,
// and so no temporary is made.
double bilinear(const Matrix& a, const double* x, const double* y) {
    return ConstVector(x, a.rows()).dot(view(a).lazyProduct(ConstVector(y, a.cols())));
}

std::vector<double> apply(const Matrix& a, const double* x) {
    std::vector<double> y(static_cast<std::size_t>(a.rows()));
    Vector(y.data(), a.rows()) = view(a).lazyProduct(ConstVector(x, a.cols()));
    return y;
}

Matrix leading(const Matrix& a, int size) {
    Matrix b(size, size);
    view(b) = view(a).topLeftCorner(size, size);
    return b;
}

bool cholesky(const Matrix& a, Matrix& lower) {
    const int n = a.rows();
    lower.redim(n, n);
    if (n == 0) return true;
    Factor f;
    if (!factored(a, f)) return false;
    view(lower) = f.matrixLLT().triangularView<::Eigen::Lower>();
    return true;
}

bool invertPositive(const Matrix& a, Matrix& inverse, double& logDet) {
    const int n = a.rows();
    if (n == 0) {
        inverse.clear();
        logDet = 0.0;
        return true;
    }
    if (n == 1) {
        // A division: the likelihoods of one value invert 1 x 1 matrices by the thousand, where
        // Eigen's blocked solves cost more than the division itself.
        const double x = a(0, 0);
        if (!(x > 0.0) || !std::isfinite(x)) return false;
        inverse.redim(1, 1, 1.0 / x);
        logDet = std::log(x);
        return true;
    }
    Factor f;
    if (!factored(a, f)) return false;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += 2.0 * std::log(f.matrixLLT()(i, i));
    if (!std::isfinite(sum)) return false;
    // a^-1 = L^-T L^-1, its upper triangle copied from the lower so that it is exactly symmetric.
    inverse.redim(n, n);
    View x = view(inverse);
    x.setIdentity();
    f.solveInPlace(x);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) x(j, i) = x(i, j);
    logDet = sum;
    return true;
}

Eigen symmetricEigen(const Matrix& a) {
    Eigen e;
    const ConstView m = view(a);
    decompose(0.5 * (m + m.transpose()), e);
    return e;
}

Matrix rebuilt(const std::vector<double>& values, const Matrix& vectors) {
    const int n = vectors.rows();
    const ::Eigen::Index k = static_cast<::Eigen::Index>(values.size());
    Matrix m(n, n);
    if (m.empty() || k == 0) return m;
    const auto v = view(vectors).leftCols(k);
    const Dense scaledColumns = v * ConstVector(values.data(), k).asDiagonal();
    view(m).noalias() = scaledColumns * v.transpose();
    symmetrise(m);
    return m;
}

// Negative eigenvalues become 0 and the others stay, so 3 and -1 become 3 and 0. The result can be
// singular, in which case it has no Cholesky factor.
Matrix nearestPositive(const Eigen& e) {
    std::vector<double> kept = e.values;
    for (double& l : kept) l = std::max(l, 0.0);
    return rebuilt(kept, e.vectors);
}

bool relativeEigen(const Matrix& g, const Matrix& p, Eigen& out) {
    const int n = g.rows();
    if (n == 0) {
        out = {};
        return true;
    }
    Factor f;
    if (!factored(p, f)) return false;
    // L^-1 g L^-T, made symmetric again where rounding left it not quite so.
    ::Eigen::MatrixXd y = view(g);
    f.matrixL().solveInPlace(y);
    f.matrixU().solveInPlace<::Eigen::OnTheRight>(y);
    decompose(0.5 * (y + y.transpose()), out);
    // v = L^-T q, scaled to unit length.
    View v = view(out.vectors);
    ::Eigen::MatrixXd q = v;
    f.matrixU().solveInPlace(q);
    for (int c = 0; c < n; ++c) {
        v.col(c) = q.col(c).normalized();
        orient(v.col(c));
    }
    return true;
}

}  // namespace kervano::mv
