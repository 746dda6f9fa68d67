#pragma once
// Configurations for the estimation tests: the shape tests' base shape and its similar and
// affine images, with landmarks marked missing (their coordinates NaN, which no estimate may read).
#include <limits>
#include <string>
#include <vector>

#include "morphometry/missing/missing.h"
#include "tests/shape/shape_test_support.h"

namespace kervano::missing::testing {

using shape_test::affine;
using shape_test::baseShape;
using shape_test::Fixture;
using shape_test::noisySample;
using shape_test::Points;
using shape_test::similarity;

inline Configuration configuration(const std::string& key, const Points& points, std::vector<int> missing = {}) {
    Configuration c{key, {}, std::move(missing)};
    for (const T_Point2& p : points) {
        c.xy.push_back(p.x);
        c.xy.push_back(p.y);
    }
    for (const int m : c.missing) c.xy[2 * m] = c.xy[2 * m + 1] = std::numeric_limits<double>::quiet_NaN();
    return c;
}

// The complete configurations keyed "1.1.1", "1.1.2", ...
inline std::vector<Configuration> completeOnes(const std::vector<Points>& shapes) {
    std::vector<Configuration> out;
    for (std::size_t j = 0; j < shapes.size(); ++j) out.push_back(configuration("1.1." + std::to_string(j + 1), shapes[j]));
    return out;
}

}  // namespace kervano::missing::testing
