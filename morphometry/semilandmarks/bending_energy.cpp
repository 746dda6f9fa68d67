// Sliding by bending energy. U has D non-zeros a column (the x, y (and z) of one slider's
// tangent), so U^T B U is Be between the sliders, element (a, b) times u_a . u_b, and U^T B y
// takes the sliders' rows of Be alone: neither U nor B is formed.
//
// Be between the sliders falls off fast along a curve (it is about the fourth difference of
// the points there), so the band of a specimen's own U^T B U around the diagonal, the sliders in
// their order along the curves, holds most of it. Conjugate gradients preconditioned with that
// band's Cholesky factors settle in a few products with the s x s matrix, where a factorisation
// of the whole costs s^3 / 3; a solve that does not settle in the steps the factorisation would
// take goes to that factorisation.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "semilandmarks_internal.h"

namespace kervano::semilandmarks::detail {
namespace {

// Sliders on either side of the diagonal in the preconditioner.
constexpr Eigen::Index kBand = 8;
// The preconditioned residual must fall to this share of its first size (an error at the
// rounding level of the solution).
constexpr double kResidualShare = 1e-14;
// Columns of L^-1 solved for together.
constexpr Eigen::Index kColumnsABlock = 32;
// A Cholesky pivot below this share of the largest marks a system without a usable inverse.
constexpr double kSmallestPivotShare = 1e-13;

// The steps that cost about what the factorisation of the whole system costs.
int stepsWorthTaking(Eigen::Index s) { return static_cast<int>(std::max<Eigen::Index>(24, s / 6)); }

// u_i . u_j.
template <int D>
double along(const TangentsOf<D>& u, Eigen::Index i, Eigen::Index j) {
    double d = u(i, 0) * u(j, 0);
    for (int c = 1; c < D; ++c) d += u(i, c) * u(j, c);
    return d;
}

// U^T B U of tangents u.
template <int D>
Eigen::MatrixXd tangentSystem(const Eigen::MatrixXd& between, const TangentsOf<D>& u) {
    Eigen::MatrixXd dots = u.col(0) * u.col(0).transpose();
    for (int c = 1; c < D; ++c) dots += u.col(c) * u.col(c).transpose();
    return between.cwiseProduct(dots);
}

// The Cholesky factorisation of a system, nothing when it is not clearly positive definite.
std::optional<Eigen::LLT<Eigen::MatrixXd>> factorised(const Eigen::MatrixXd& A) {
    Eigen::LLT<Eigen::MatrixXd> llt(A);
    if (llt.info() != Eigen::Success) return std::nullopt;
    const Eigen::VectorXd pivots = llt.matrixLLT().diagonal().cwiseAbs2();
    if (!(pivots.minCoeff() > kSmallestPivotShare * pivots.maxCoeff())) return std::nullopt;
    return llt;
}

// The Cholesky factor of the band of U^T B U: row i holds L(i, i - kBand .. i) at columns
// 0 .. kBand (the columns before the first row zero).
class BandFactor {
public:
    // False when the band is not positive definite.
    template <int D>
    bool factorise(const Eigen::MatrixXd& between, const TangentsOf<D>& u) {
        const Eigen::Index s = between.rows();
        l_.setZero(s, kBand + 1);
        inverse_.resize(s);
        for (Eigen::Index i = 0; i < s; ++i)
            for (Eigen::Index j = std::max<Eigen::Index>(0, i - kBand); j <= i; ++j) {
                double sum = between(i, j) * along<D>(u, i, j);
                for (Eigen::Index m = std::max<Eigen::Index>(0, i - kBand); m < j; ++m) sum -= at(i, m) * at(j, m);
                if (j < i) {
                    at(i, j) = sum * inverse_(j);
                } else {
                    if (!(sum > 0.0)) return false;
                    at(i, i) = std::sqrt(sum);
                    inverse_(i) = 1.0 / at(i, i);
                }
            }
        return true;
    }
    // z = (L L^T)^-1 r, both sweeps a column of L at a time, so that no sum waits on the one
    // before it.
    void solve(const Eigen::VectorXd& r, Eigen::VectorXd& z) const {
        const Eigen::Index s = r.size();
        z = r;
        for (Eigen::Index i = 0; i < s; ++i) {
            z(i) *= inverse_(i);
            for (Eigen::Index m = i + 1; m <= std::min(s - 1, i + kBand); ++m) z(m) -= at(m, i) * z(i);
        }
        for (Eigen::Index i = s - 1; i >= 0; --i) {
            z(i) *= inverse_(i);
            for (Eigen::Index m = std::max<Eigen::Index>(0, i - kBand); m < i; ++m) z(m) -= at(i, m) * z(i);
        }
    }

private:
    double& at(Eigen::Index i, Eigen::Index j) { return l_(i, j - i + kBand); }
    double at(Eigen::Index i, Eigen::Index j) const { return l_(i, j - i + kBand); }
    Eigen::Matrix<double, Eigen::Dynamic, kBand + 1, Eigen::RowMajor> l_;
    Eigen::VectorXd inverse_;  // 1 / L(i, i)
};

// out = U^T B U p: every tangent component of p against Be between the sliders in one pass
// over it, column by column (a general product would repack the matrix on every call).
template <int D>
void timesSystem(const Eigen::MatrixXd& between, const TangentsOf<D>& u, const Eigen::VectorXd& p, TangentsOf<D>& v,
                 TangentsOf<D>& w, Eigen::VectorXd& out) {
    for (int c = 0; c < D; ++c) v.col(c) = u.col(c).cwiseProduct(p);
    for (int c = 0; c < D; ++c) w.col(c).noalias() = between * v.col(c);
    out = u.col(0).cwiseProduct(w.col(0));
    for (int c = 1; c < D; ++c) out += u.col(c).cwiseProduct(w.col(c));
}

// (U^T B U) t = rhs by conjugate gradients preconditioned with the band; nothing when the band
// is no preconditioner or the solve does not settle.
template <int D>
std::optional<Eigen::VectorXd> conjugateGradients(const Eigen::MatrixXd& between, const TangentsOf<D>& u,
                                                  const Eigen::VectorXd& rhs) {
    const Eigen::Index s = rhs.size();
    BandFactor band;
    if (!band.factorise<D>(between, u)) return std::nullopt;
    Eigen::VectorXd x = Eigen::VectorXd::Zero(s), r = rhs, z(s), q(s);
    TangentsOf<D> v(s, D), w(s, D);
    band.solve(r, z);
    Eigen::VectorXd p = z;
    double rz = r.dot(z);
    const double first = rz;
    if (first == 0.0) return x;
    if (!(first > 0.0)) return std::nullopt;
    for (int step = 0, steps = stepsWorthTaking(s); step < steps; ++step) {
        timesSystem<D>(between, u, p, v, w, q);
        const double pq = p.dot(q);
        if (!(pq > 0.0)) return std::nullopt;
        const double alpha = rz / pq;
        x += alpha * p;
        r -= alpha * q;
        band.solve(r, z);
        const double next = r.dot(z);
        if (!(next >= 0.0)) return std::nullopt;
        if (next <= kResidualShare * kResidualShare * first) return x;
        p = z + (next / rz) * p;
        rz = next;
    }
    return std::nullopt;
}

}  // namespace

template <int D>
BendingFrame bendingFrame(const ConfigurationOf<D>& consensus, const std::vector<Slider>& sliders, unsigned threads) {
    const Eigen::Index k = consensus.rows(), n = k + D + 1, s = static_cast<Eigen::Index>(sliders.size());
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < k; ++i) {
        for (Eigen::Index j = i + 1; j < k; ++j) {
            const double dx = consensus(i, 0) - consensus(j, 0), dy = consensus(i, 1) - consensus(j, 1);
            double d = dx * dx + dy * dy;  // r^2
            if constexpr (D == 3) {
                const double dz = consensus(i, 2) - consensus(j, 2);
                d += dz * dz;
            }
            if (d == 0.0) throw CoincidentLandmarks{static_cast<int>(i), static_cast<int>(j)};
            if constexpr (D == 2)
                L(i, j) = L(j, i) = d * std::log(d);
            else
                L(i, j) = L(j, i) = std::sqrt(d);
        }
        L(i, k) = L(k, i) = 1.0;
        for (int c = 0; c < D; ++c) L(i, k + 1 + c) = L(k + 1 + c, i) = consensus(i, c);
    }
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(L);
    if (!(lu.rcond() > 1e-15)) throw SingularSpline{};
    // The sliders' columns of L^-1, whose first k rows are the sliders' rows of Be (L is symmetric),
    // solved for in blocks of columns on the threads; the blocks do not depend on their number.
    BendingFrame f;
    f.rows.resize(s, k);
    const Eigen::Index blocks = (s + kColumnsABlock - 1) / kColumnsABlock;
    ReplicateOptions spread;
    spread.threads = threads;
    forEachReplicate(
        static_cast<std::size_t>(blocks),
        [&](std::size_t block) {
            const Eigen::Index first = static_cast<Eigen::Index>(block) * kColumnsABlock;
            const Eigen::Index width = std::min(kColumnsABlock, s - first);
            Eigen::MatrixXd unit = Eigen::MatrixXd::Zero(n, width);
            for (Eigen::Index a = 0; a < width; ++a) unit(sliders[static_cast<std::size_t>(first + a)].point, a) = 1.0;
            f.rows.middleRows(first, width) = lu.solve(unit).topRows(k).transpose();
            if constexpr (D == 3) f.rows.middleRows(first, width) *= -1.0;
        },
        spread);
    f.between.resize(s, s);
    for (Eigen::Index a = 0; a < s; ++a)
        for (Eigen::Index b = 0; b < s; ++b) f.between(a, b) = f.rows(a, sliders[static_cast<std::size_t>(b)].point);
    // The same Be in both places, exactly symmetric.
    f.between = (0.5 * (f.between + f.between.transpose())).eval();
    for (Eigen::Index b = 0; b < s; ++b) f.rows.col(sliders[static_cast<std::size_t>(b)].point) = f.between.col(b);
    if (!f.rows.allFinite()) throw SingularSpline{};
    return f;
}

template <int D>
void slideByBendingEnergy(const BendingFrame& f, const std::vector<Slider>& sliders, ConfigurationOf<D>& y) {
    const TangentsOf<D> u = tangentsOf<D>(y, sliders);
    // U^T B y: each slider's tangent against its rows of Be times the x, the y (and the z).
    TangentsOf<D> g(f.rows.rows(), D);
    for (int c = 0; c < D; ++c) g.col(c).noalias() = f.rows * y.col(c);
    Eigen::VectorXd along = u.col(0).cwiseProduct(g.col(0));
    for (int c = 1; c < D; ++c) along += u.col(c).cwiseProduct(g.col(c));
    const Eigen::VectorXd rhs = -along;
    std::optional<Eigen::VectorXd> t = conjugateGradients<D>(f.between, u, rhs);
    if (!t) {
        const auto llt = factorised(tangentSystem<D>(f.between, u));
        if (!llt) throw FreeSliders{};
        t = llt->solve(rhs);
    }
    if (!t->allFinite()) throw FreeSliders{};
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        const Eigen::Index i = static_cast<Eigen::Index>(a);
        for (int c = 0; c < D; ++c) y(sliders[a].point, c) += (*t)(i)*u(i, c);
    }
}

template BendingFrame bendingFrame<2>(const ConfigurationOf<2>&, const std::vector<Slider>&, unsigned);
template BendingFrame bendingFrame<3>(const ConfigurationOf<3>&, const std::vector<Slider>&, unsigned);
template void slideByBendingEnergy<2>(const BendingFrame&, const std::vector<Slider>&, ConfigurationOf<2>&);
template void slideByBendingEnergy<3>(const BendingFrame&, const std::vector<Slider>&, ConfigurationOf<3>&);

}  // namespace kervano::semilandmarks::detail
