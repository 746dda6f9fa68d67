// The thin-plate spline estimate. The spline that takes the reference's present landmarks R onto
// a configuration's Y and is evaluated at a reference point q is linear in Y: with
// L = [K P; P^T 0], K(i,j) = U(|r_i - r_j|), P row i = (1, x_i, y_i) (and z_i in space), and
// g(q) = (U(|q - r_1|) ... U(|q - r_m|), 1, q_x, q_y (, q_z)), f(q) = g(q) L^-1 [Y; 0]. So one
// factorisation of L gives, for every missing landmark, the weights of the present ones, shared
// by every configuration that misses the same landmarks. The kernel is the biharmonic one of the
// dimension: U(r) = r^2 log r^2 in the plane, U(r) = r in space.
#include <cmath>

#include "missing_internal.h"

namespace kervano::missing::detail {
namespace {

// U of a distance, from its square; 0 at r = 0.
template <int D>
double kernel(double squared) {
    if constexpr (D == 2)
        return squared > 0 ? squared * std::log(squared) : 0.0;
    else
        return std::sqrt(squared);
}

template <int D>
double squaredDistance(const Points<D>& a, Eigen::Index i, const Points<D>& b, Eigen::Index j) {
    double sum = 0.0;
    for (int d = 0; d < D; ++d) {
        const double delta = a(i, d) - b(j, d);
        sum += delta * delta;
    }
    return sum;
}

template <int D>
Points<D> rowsOf(const Points<D>& points, const std::vector<int>& landmarks) {
    Points<D> out(static_cast<Eigen::Index>(landmarks.size()), D);
    for (std::size_t i = 0; i < landmarks.size(); ++i) out.row(static_cast<Eigen::Index>(i)) = points.row(landmarks[i]);
    return out;
}

}  // namespace

template <int D>
void splineEstimates(const std::vector<Configuration>& configurations, const Points<D>& reference,
                     const Pattern& pattern, std::vector<EstimatedLandmark>& out) {
    const Points<D> R = rowsOf<D>(reference, pattern.present);
    const Points<D> Q = rowsOf<D>(reference, pattern.absent);
    const Eigen::Index m = R.rows(), b = Q.rows(), n = m + D + 1;

    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, n);
    for (Eigen::Index i = 0; i < m; ++i) {
        for (Eigen::Index j = 0; j < i; ++j) L(i, j) = L(j, i) = kernel<D>(squaredDistance<D>(R, i, R, j));
        L(i, m) = L(m, i) = 1.0;
        for (int d = 0; d < D; ++d) L(i, m + 1 + d) = L(m + 1 + d, i) = R(i, d);
    }
    Eigen::MatrixXd G(n, b);  // g(q)^T of every missing landmark q
    for (Eigen::Index q = 0; q < b; ++q) {
        for (Eigen::Index i = 0; i < m; ++i) G(i, q) = kernel<D>(squaredDistance<D>(R, i, Q, q));
        G(m, q) = 1.0;
        for (int d = 0; d < D; ++d) G(m + 1 + d, q) = Q(q, d);
    }
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(L);
    if (!lu.isInvertible())
        throw EstimationError(pattern.members.front(),
                              specimenName(configurations[pattern.members.front()]) + ": its landmarks present lie " +
                                  (D == 2 ? "on one line" : "in one plane") +
                                  " or coincide in the consensus of the complete specimens, which leaves the spline "
                                  "through them undetermined; leave out the specimens that miss the others");
    // L is symmetric: weights(i, q) is what Y_i contributes to f(q).
    const Eigen::MatrixXd weights = lu.solve(G).topRows(m);

    for (const std::size_t j : pattern.members) {
        const Points<D> estimate = weights.transpose() * pointsOf<D>(configurations[j], pattern.present);
        if (!estimate.allFinite())
            throw EstimationError(j, specimenName(configurations[j]) +
                                         ": the spline gives no finite estimate; check its coordinates");
        for (Eigen::Index q = 0; q < b; ++q)
            out.push_back(estimated<D>(j, pattern.absent[static_cast<std::size_t>(q)], estimate.row(q)));
    }
}

template void splineEstimates<2>(const std::vector<Configuration>&, const Points<2>&, const Pattern&,
                                 std::vector<EstimatedLandmark>&);
template void splineEstimates<3>(const std::vector<Configuration>&, const Points<3>&, const Pattern&,
                                 std::vector<EstimatedLandmark>&);

}  // namespace kervano::missing::detail
