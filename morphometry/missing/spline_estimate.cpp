// The thin-plate spline estimate. The spline that takes the reference's present landmarks R onto
// a configuration's Y and is evaluated at a reference point q is linear in Y: with
// L = [K P; P^T 0], K(i,j) = U(|r_i - r_j|), P row i = (1, x_i, y_i), and
// g(q) = (U(|q - r_1|) ... U(|q - r_m|), 1, q_x, q_y), f(q) = g(q) L^-1 [Y; 0]. So one
// factorisation of L gives, for every missing landmark, the weights of the present ones, shared
// by every configuration that misses the same landmarks.
#include <cmath>

#include "missing_internal.h"

namespace kervano::missing::detail {
namespace {

// U(r) = r^2 log r^2, from the squared distance; 0 at r = 0.
double kernel(double squared) { return squared > 0 ? squared * std::log(squared) : 0.0; }

double squaredDistance(const Eigen::MatrixX2d& a, Eigen::Index i, const Eigen::MatrixX2d& b, Eigen::Index j) {
    const double dx = a(i, 0) - b(j, 0), dy = a(i, 1) - b(j, 1);
    return dx * dx + dy * dy;
}

Eigen::MatrixX2d rowsOf(const Eigen::MatrixX2d& points, const std::vector<int>& landmarks) {
    Eigen::MatrixX2d out(static_cast<Eigen::Index>(landmarks.size()), 2);
    for (std::size_t i = 0; i < landmarks.size(); ++i) out.row(static_cast<Eigen::Index>(i)) = points.row(landmarks[i]);
    return out;
}

}  // namespace

void splineEstimates(const std::vector<Configuration>& configurations, const Eigen::MatrixX2d& reference,
                     const Pattern& pattern, std::vector<EstimatedLandmark>& out) {
    const Eigen::MatrixX2d R = rowsOf(reference, pattern.present);
    const Eigen::MatrixX2d Q = rowsOf(reference, pattern.absent);
    const Eigen::Index m = R.rows(), b = Q.rows();

    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(m + 3, m + 3);
    for (Eigen::Index i = 0; i < m; ++i) {
        for (Eigen::Index j = 0; j < i; ++j) L(i, j) = L(j, i) = kernel(squaredDistance(R, i, R, j));
        L(i, m) = L(m, i) = 1.0;
        L(i, m + 1) = L(m + 1, i) = R(i, 0);
        L(i, m + 2) = L(m + 2, i) = R(i, 1);
    }
    Eigen::MatrixXd G(m + 3, b);  // g(q)^T of every missing landmark q
    for (Eigen::Index q = 0; q < b; ++q) {
        for (Eigen::Index i = 0; i < m; ++i) G(i, q) = kernel(squaredDistance(R, i, Q, q));
        G(m, q) = 1.0;
        G(m + 1, q) = Q(q, 0);
        G(m + 2, q) = Q(q, 1);
    }
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(L);
    if (!lu.isInvertible())
        throw EstimationError(pattern.members.front(),
                              specimenName(configurations[pattern.members.front()]) +
                                  ": its landmarks present lie on one line or coincide in the consensus of the complete "
                                  "specimens, which leaves the spline through them undetermined; leave out the "
                                  "specimens that miss the others");
    // L is symmetric: weights(i, q) is what Y_i contributes to f(q).
    const Eigen::MatrixXd weights = lu.solve(G).topRows(m);

    for (const std::size_t j : pattern.members) {
        const Eigen::MatrixX2d estimate = weights.transpose() * pointsOf(configurations[j], pattern.present);
        if (!estimate.allFinite())
            throw EstimationError(j, specimenName(configurations[j]) +
                                         ": the spline gives no finite estimate; check its coordinates");
        for (Eigen::Index q = 0; q < b; ++q)
            out.push_back({j, pattern.absent[static_cast<std::size_t>(q)], estimate(q, 0), estimate(q, 1)});
    }
}

}  // namespace kervano::missing::detail
