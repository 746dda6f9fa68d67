// Sliding by Procrustes distance, and the Procrustes distance the iterations stop on.
#include <algorithm>
#include <cmath>

#include "semilandmarks_internal.h"

namespace kervano::semilandmarks::detail {

template <int D>
void slideByProcrustes(const ConfigurationOf<D>& consensus, const std::vector<Slider>& sliders, ConfigurationOf<D>& y) {
    const TangentsOf<D> u = tangentsOf<D>(y, sliders);
    // All at once: every foot from the configuration before any slider moved.
    const ConfigurationOf<D> before = y;
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        const Eigen::Index i = static_cast<Eigen::Index>(a);
        const int p = sliders[a].point;
        double t = (consensus(p, 0) - before(p, 0)) * u(i, 0);
        for (int c = 1; c < D; ++c) t += (consensus(p, c) - before(p, c)) * u(i, c);
        for (int c = 0; c < D; ++c) y(p, c) = before(p, c) + t * u(i, c);
    }
}

template <int D>
double squaredProcrustesDistance(const ConfigurationOf<D>& a, const ConfigurationOf<D>& b) {
    ConfigurationOf<D> x = a.rowwise() - a.colwise().mean();
    ConfigurationOf<D> y = b.rowwise() - b.colwise().mean();
    const double nx = x.norm(), ny = y.norm();
    if (!(nx > 0.0) || !(ny > 0.0)) return nx == ny ? 0.0 : 1.0;
    x /= nx;
    y /= ny;
    if constexpr (D == 2) {
        // The rotation of x onto y has cos and sin in proportion to c = sum(x . y) and s =
        // sum(x ^ y), and the scale that then fits best is their common length: x turned and
        // scaled is (c x - s y, s x + c y).
        const double co = x.col(0).dot(y.col(0)) + x.col(1).dot(y.col(1));
        const double si = x.col(0).dot(y.col(1)) - x.col(1).dot(y.col(0));
        double sum = 0.0;
        for (Eigen::Index i = 0; i < x.rows(); ++i) {
            const double dx = y(i, 0) - (co * x(i, 0) - si * x(i, 1));
            const double dy = y(i, 1) - (si * x(i, 0) + co * x(i, 1));
            sum += dx * dx + dy * dy;
        }
        return sum;
    } else {
        // The proper rotation of x onto y from the singular values S of x^T y, the last signed by
        // det(U V^T); the best scale is then their sum, and the distance 1 minus its square.
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(x.transpose() * y),
                                                     Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::Matrix3d U = svd.matrixU(), V = svd.matrixV();
        const Eigen::Vector3d S = svd.singularValues();
        const double fit = S(0) + S(1) + ((U * V.transpose()).determinant() < 0 ? -S(2) : S(2));
        return std::max(0.0, 1.0 - fit * fit);
    }
}

template void slideByProcrustes<2>(const ConfigurationOf<2>&, const std::vector<Slider>&, ConfigurationOf<2>&);
template void slideByProcrustes<3>(const ConfigurationOf<3>&, const std::vector<Slider>&, ConfigurationOf<3>&);
template double squaredProcrustesDistance<2>(const ConfigurationOf<2>&, const ConfigurationOf<2>&);
template double squaredProcrustesDistance<3>(const ConfigurationOf<3>&, const ConfigurationOf<3>&);

}  // namespace kervano::semilandmarks::detail
