#pragma once
// Configurations for the estimation tests: the shape tests' base shape and its similar and
// affine images, with landmarks marked missing (their coordinates NaN, which no estimate may read).
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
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

// Every estimate of the configuration at index `at` against its true points, truth(l) the x, y
// (and z) of landmark l.
inline void expectEstimates(const Estimation& e, std::size_t at, const std::vector<int>& missing,
                            const std::function<std::array<double, 3>(int)>& truth, double tolerance) {
    std::vector<EstimatedLandmark> mine;
    for (const EstimatedLandmark& l : e.landmarks)
        if (l.configuration == at) mine.push_back(l);
    ASSERT_EQ(mine.size(), missing.size());
    for (std::size_t m = 0; m < missing.size(); ++m) {
        SCOPED_TRACE("landmark " + std::to_string(missing[m] + 1));
        const std::array<double, 3> want = truth(missing[m]);
        EXPECT_EQ(mine[m].landmark, missing[m]);
        EXPECT_NEAR(mine[m].x, want[0], tolerance);
        EXPECT_NEAR(mine[m].y, want[1], tolerance);
        EXPECT_NEAR(mine[m].z, want[2], tolerance);
    }
}
inline void expectEstimates(const Estimation& e, std::size_t at, const std::vector<int>& missing, const Points& truth,
                            double tolerance) {
    expectEstimates(
        e, at, missing, [&](int l) { return std::array<double, 3>{truth[l].x, truth[l].y, 0.0}; }, tolerance);
}

// The refusal of configurations by method: its configuration at fault and its message.
inline void expectRefused(const std::vector<Configuration>& configurations, Method method,
                          std::optional<std::size_t> at, const std::string& message) {
    try {
        estimateMissing(configurations, method);
        ADD_FAILURE() << "not refused";
    } catch (const EstimationError& e) {
        EXPECT_EQ(e.what(), message);
        EXPECT_EQ(e.configuration, at);
    }
}

// The cases of the step-by-step regression: complete specimens, the landmarks missing in the
// first incomplete one, and how many more miss the same.
struct RegressionCase {
    const char* what;
    int complete;
    std::vector<int> missing;
    int alike;
};
inline const std::vector<RegressionCase> kRegressionCases{
    {"twelve complete specimens, two landmarks missing", 12, {2, 5}, 0},
    {"four complete specimens: three components for the present coordinates", 4, {0}, 0},
    {"thirty, and two more specimens missing the same landmarks", 30, {1, 6, 7}, 2},
};

// Least squares of the rows of Xb on the leading principal components of the rows of Xa (at most
// n - 1, those whose variance is above 1e-10 of the largest), with a constant: the prediction for
// a row a of the present coordinates.
class ComponentRegression {
public:
    ComponentRegression(const Eigen::MatrixXd& Xa, const Eigen::MatrixXd& Xb) : meanA_(Xa.colwise().mean()) {
        const Eigen::Index n = Xa.rows();
        const Eigen::MatrixXd Ac = Xa.rowwise() - meanA_;
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Ac, Eigen::ComputeThinV);
        const Eigen::VectorXd sv = svd.singularValues();
        Eigen::Index r = 0;
        while (r < std::min<Eigen::Index>(n - 1, Ac.cols()) && sv(r) * sv(r) > 1e-10 * sv(0) * sv(0)) ++r;
        V_ = svd.matrixV().leftCols(r);
        Eigen::MatrixXd design(n, r + 1);
        design << Eigen::VectorXd::Ones(n), Ac * V_;
        coefficients_ = design.colPivHouseholderQr().solve(Xb);
    }
    Eigen::RowVectorXd predict(const Eigen::RowVectorXd& a) const {
        Eigen::RowVectorXd x(V_.cols() + 1);
        x << 1, (a - meanA_) * V_;
        return x * coefficients_;
    }

private:
    Eigen::RowVectorXd meanA_;
    Eigen::MatrixXd V_, coefficients_;
};

}  // namespace kervano::missing::testing
