// The interpolating thin-plate spline of two configurations: the kernel U = r^2 ln r^2 of the
// bending energy, weights w and affine part a from [K P; P^T 0] [w; a] = [target - source; 0],
// solved by LU decomposition with partial pivoting, and the point itself added back. The spline
// is linear in its target and keeps the identity, so solving for the shifts is the same map; it
// keeps a target equal to the source exactly the identity, whatever the rounding of the solve.
#include <Eigen/Dense>

#include <cmath>
#include <stdexcept>

#include "plots.h"

namespace kervano::plots {
namespace {

// Takes the squared distance, which saves a square root. The limit at zero is 0, but computing it
// would multiply 0 by minus infinity and give NaN, so it is returned directly. This case is met
// for every landmark paired with itself.
double kernel(double r2) { return r2 > 0.0 ? r2 * std::log(r2) : 0.0; }

// A pivot this small beside the largest element of the matrix counts as none: the consensus has
// coincident landmarks or all on one line.
constexpr double kSingular = 1e-13;

}  // namespace

ThinPlateSpline::ThinPlateSpline(const Matrix& source, const Matrix& target) {
    const int k = source.rows();
    if (k == 0 || source.cols() != 2 || target.rows() != k || target.cols() != 2)
        throw std::invalid_argument("the two configurations do not have the same landmarks");
    const int n = k + 3;
    Eigen::MatrixXd L = Eigen::MatrixXd::Zero(n, n);
    Eigen::MatrixXd rhs = Eigen::MatrixXd::Zero(n, 2);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const double dx = source(i, 0) - source(j, 0), dy = source(i, 1) - source(j, 1);
            L(i, j) = kernel(dx * dx + dy * dy);
        }
        const double q[3] = {1.0, source(i, 0), source(i, 1)};
        for (int c = 0; c < 3; ++c) L(i, k + c) = L(k + c, i) = q[c];
        rhs(i, 0) = target(i, 0) - source(i, 0);
        rhs(i, 1) = target(i, 1) - source(i, 1);
    }
    const double tiny = L.cwiseAbs().maxCoeff() * kSingular;
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(L);
    if (!(lu.matrixLU().diagonal().cwiseAbs().minCoeff() > tiny))
        throw std::invalid_argument("the consensus has coincident landmarks or all on one line");
    const Eigen::MatrixXd solution = lu.solve(rhs);
    source_.reserve(static_cast<std::size_t>(k));
    weights_.reserve(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) {
        source_.push_back({source(i, 0), source(i, 1)});
        weights_.push_back({solution(i, 0), solution(i, 1)});
    }
    for (int c = 0; c < 3; ++c) affine_[c] = {solution(k + c, 0), solution(k + c, 1)};
}

Point ThinPlateSpline::operator()(Point p) const {
    Point out{p.x + affine_[0].x + affine_[1].x * p.x + affine_[2].x * p.y,
              p.y + affine_[0].y + affine_[1].y * p.x + affine_[2].y * p.y};
    for (std::size_t i = 0; i < source_.size(); ++i) {
        const double dx = p.x - source_[i].x, dy = p.y - source_[i].y;
        const double u = kernel(dx * dx + dy * dy);
        out.x += weights_[i].x * u;
        out.y += weights_[i].y * u;
    }
    return out;
}

}  // namespace kervano::plots
