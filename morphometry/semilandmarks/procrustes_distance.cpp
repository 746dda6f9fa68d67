// Sliding by Procrustes distance, and the Procrustes distance the iterations stop on.
#include <cmath>

#include "semilandmarks_internal.h"

namespace kervano::semilandmarks::detail {

void slideByProcrustes(const Configuration& consensus, const std::vector<Slider>& sliders, Configuration& y) {
    const Eigen::Matrix<double, Eigen::Dynamic, 2> u = tangentsOf(y, sliders);
    // All at once: every foot from the configuration before any slider moved.
    const Configuration before = y;
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        const Eigen::Index i = static_cast<Eigen::Index>(a);
        const int p = sliders[a].point;
        const double t = (consensus(p, 0) - before(p, 0)) * u(i, 0) + (consensus(p, 1) - before(p, 1)) * u(i, 1);
        y(p, 0) = before(p, 0) + t * u(i, 0);
        y(p, 1) = before(p, 1) + t * u(i, 1);
    }
}

double squaredProcrustesDistance(const Configuration& a, const Configuration& b) {
    Configuration x = a.rowwise() - a.colwise().mean();
    Configuration y = b.rowwise() - b.colwise().mean();
    const double nx = x.norm(), ny = y.norm();
    if (!(nx > 0.0) || !(ny > 0.0)) return nx == ny ? 0.0 : 1.0;
    x /= nx;
    y /= ny;
    // The rotation of x onto y has cos and sin in proportion to c = sum(x . y) and s = sum(x ^ y),
    // and the scale that then fits best is their common length: x turned and scaled is
    // (c x - s y, s x + c y).
    const double co = x.col(0).dot(y.col(0)) + x.col(1).dot(y.col(1));
    const double si = x.col(0).dot(y.col(1)) - x.col(1).dot(y.col(0));
    double sum = 0.0;
    for (Eigen::Index i = 0; i < x.rows(); ++i) {
        const double dx = y(i, 0) - (co * x(i, 0) - si * x(i, 1));
        const double dy = y(i, 1) - (si * x(i, 0) + co * x(i, 1));
        sum += dx * dx + dy * dy;
    }
    return sum;
}

}  // namespace kervano::semilandmarks::detail
