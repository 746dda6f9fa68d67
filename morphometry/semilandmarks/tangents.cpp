// The direction each slider slides in: from its before to its after neighbour.
#include <cmath>

#include "semilandmarks_internal.h"

namespace kervano::semilandmarks::detail {

Eigen::Matrix<double, Eigen::Dynamic, 2> tangentsOf(const Configuration& y, const std::vector<Slider>& sliders) {
    Eigen::Matrix<double, Eigen::Dynamic, 2> u(static_cast<Eigen::Index>(sliders.size()), 2);
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        const double dx = y(sliders[a].after, 0) - y(sliders[a].before, 0);
        const double dy = y(sliders[a].after, 1) - y(sliders[a].before, 1);
        const double length = std::hypot(dx, dy);
        if (!(length > 0.0) || !std::isfinite(length)) throw NoTangent{a};
        u(static_cast<Eigen::Index>(a), 0) = dx / length;
        u(static_cast<Eigen::Index>(a), 1) = dy / length;
    }
    return u;
}

}  // namespace kervano::semilandmarks::detail
