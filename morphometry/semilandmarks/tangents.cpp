// The direction each slider slides in: from its before to its after neighbour.
#include <cmath>

#include "semilandmarks_internal.h"

namespace kervano::semilandmarks::detail {

template <int D>
TangentsOf<D> tangentsOf(const ConfigurationOf<D>& y, const std::vector<Slider>& sliders) {
    TangentsOf<D> u(static_cast<Eigen::Index>(sliders.size()), D);
    for (std::size_t a = 0; a < sliders.size(); ++a) {
        double d[D];
        // From (0, 0) to (3, 4) the difference has length 5 and the tangent is (0.6, 0.8);
        // swapping the neighbours would only turn its sign.
        for (int c = 0; c < D; ++c) d[c] = y(sliders[a].after, c) - y(sliders[a].before, c);
        double length = 0.0;
        if constexpr (D == 2)
            length = std::hypot(d[0], d[1]);
        else
            length = std::hypot(d[0], d[1], d[2]);
        // Written as a negation so that a length that is not a number is refused along with 0,
        // before the division.
        if (!(length > 0.0) || !std::isfinite(length)) throw NoTangent{a};
        for (int c = 0; c < D; ++c) u(static_cast<Eigen::Index>(a), c) = d[c] / length;
    }
    return u;
}

// The template is defined in this source file, so both dimensions are instantiated here for the
// other files to link against.
template TangentsOf<2> tangentsOf<2>(const ConfigurationOf<2>&, const std::vector<Slider>&);
template TangentsOf<3> tangentsOf<3>(const ConfigurationOf<3>&, const std::vector<Slider>&);

}  // namespace kervano::semilandmarks::detail
