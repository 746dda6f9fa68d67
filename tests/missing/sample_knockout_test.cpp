// Landmarks knocked out of the bundled sample and estimated again: both methods come closer to
// the true landmarks than the consensus landmark put in their place. The errors are printed.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "morphometry/shape/shape.h"
#include "tests/missing/missing_test_support.h"

namespace kervano::missing::testing {
namespace {

// The configurations of a Kervano points file, in file order.
std::vector<Points> readPoints(const std::string& path) {
    // Binary mode keeps the bytes as stored on every platform; the CR of a CR LF ending is then
    // removed below.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::vector<Points> out;
    std::string line;
    std::getline(in, line);  // the marker
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // A line without a space opens a new configuration and its text is dropped; a line with
        // one is read as an x y pair. A heading must precede the first pair, because out.back()
        // needs an element.
        if (line.find(' ') == std::string::npos) {
            out.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        T_Point2 p;
        fields >> p.x >> p.y;
        out.back().push_back(p);
    }
    return out;
}

// The consensus landmark in its place: the consensus of the complete specimens moved onto the
// specimen's present landmarks by the least-squares similarity, read at the missing landmark.
T_Point2 consensusInPlace(const Matrix& consensus, const Points& specimen, const std::vector<int>& missing) {
    // Everything in `missing` is left out of the fit, but only missing[0] is estimated, so the
    // caller chooses the landmark by the order of the list.
    std::vector<int> present;
    for (int l = 0; l < consensus.rows(); ++l)
        if (std::find(missing.begin(), missing.end(), l) == missing.end()) present.push_back(l);
    Eigen::MatrixX2d C(present.size(), 2), X(present.size(), 2);
    for (std::size_t i = 0; i < present.size(); ++i) {
        C.row(i) << consensus(present[i], 0), consensus(present[i], 1);
        X.row(i) << specimen[present[i]].x, specimen[present[i]].y;
    }
    const Eigen::RowVector2d cc = C.colwise().mean(), xc = X.colwise().mean();
    const Eigen::MatrixX2d Cc = C.rowwise() - cc, Xc = X.rowwise() - xc;
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(Cc.transpose() * Xc), Eigen::ComputeFullU | Eigen::ComputeFullV);
    // Points are rows, so the rotation multiplies from the right: with Cc^T Xc = U D V^T, R = U
    // V^T brings Cc R closest to Xc.
    const Eigen::Matrix2d R = svd.matrixU() * svd.matrixV().transpose();
    // Least-squares scale for that R. If Xc is exactly 2 Cc, the singular values sum to 2 |Cc|^2
    // and s is 2.
    const double s = svd.singularValues().sum() / Cc.squaredNorm();
    const Eigen::RowVector2d q(consensus(missing[0], 0), consensus(missing[0], 1));
    const Eigen::RowVector2d p = s * (q - cc) * R + xc;
    return {p(0), p(1)};
}

struct Errors {
    double sumSquares = 0, largest = 0;
    int count = 0;
    void add(double dx, double dy) {
        const double d = std::hypot(dx, dy);
        sumSquares += d * d;
        largest = std::max(largest, d);
        ++count;
    }
    // With no errors added this is 0/0, a NaN, so the counts are asserted before it is called.
    double rms() const { return std::sqrt(sumSquares / count); }
};

TEST(SampleKnockout, BothMethodsComeCloserThanTheConsensusLandmark) {
    Fixture f;
    const std::vector<Points> sample = readPoints(KERVANO_DATA_DIR "/sample-points.txt");
    ASSERT_EQ(sample.size(), 288u);
    const int k = 12;
    // Every ninth specimen loses one landmark, each landmark in turn; every ninth from the fifth
    // loses two, five apart.
    std::vector<std::vector<int>> knocked(sample.size());
    // 288 / 9 gives 32 specimens here, j = 0, 9, ..., 279; at j = 108 the landmark wraps round to
    // 0.
    for (std::size_t j = 0; j < sample.size(); j += 9) knocked[j] = {static_cast<int>(j / 9) % k};
    for (std::size_t j = 4; j < sample.size(); j += 9) {
        const int a = static_cast<int>(j / 9) % k, b = (a + 5) % k;
        // Kept in ascending order even when b wraps: j = 76 gives a = 8 and b = 13 % 12 = 1,
        // stored as {1, 8}. The indices here leave remainder 4 on division by 9, those above 0, so
        // no specimen is knocked out twice.
        knocked[j] = {std::min(a, b), std::max(a, b)};
    }
    std::vector<Configuration> c;
    T_MetaPopulation complete;
    complete.Population.push_back({"0.1", {{"0.1.1", {}}}});
    for (std::size_t j = 0; j < sample.size(); ++j) {
        c.push_back(configuration(std::to_string(j), sample[j], knocked[j]));
        // The baseline consensus comes from the 288 - 64 = 224 untouched specimens only, so no
        // knocked-out landmark leaks its true position into it.
        if (knocked[j].empty()) complete.Population[0].Family[0].Individual.push_back({"", sample[j]});
    }
    std::vector<T_MorfoPop> aligned;
    i16 iterations = 0;
    const Matrix consensus = GLSF(complete, aligned, iterations, true);

    Errors tps, regression, baseline;
    // `c` was filled in the order of `sample`, so l.configuration also indexes `sample`, which
    // still holds the true coordinates.
    for (const EstimatedLandmark& l : estimateMissing(c, Method::Tps).landmarks)
        tps.add(l.x - sample[l.configuration][l.landmark].x, l.y - sample[l.configuration][l.landmark].y);
    for (const EstimatedLandmark& l : estimateMissing(c, Method::Regression).landmarks)
        regression.add(l.x - sample[l.configuration][l.landmark].x, l.y - sample[l.configuration][l.landmark].y);
    for (std::size_t j = 0; j < sample.size(); ++j)
        for (const int m : knocked[j]) {
            // The landmark to estimate goes first, as consensusInPlace reads missing[0]; the other
            // one follows so that it stays out of the fit too. For {1, 8} the second pass hands
            // over {8, 1}.
            std::vector<int> order{m};
            for (const int other : knocked[j])
                if (other != m) order.push_back(other);
            const T_Point2 p = consensusInPlace(consensus, sample[j], order);
            baseline.add(p.x - sample[j][m].x, p.y - sample[j][m].y);
        }
    // 32 specimens with one landmark and 32 with two make 96. Equal counts show that neither
    // method dropped a specimen, which would leave the errors compared over different landmarks.
    ASSERT_EQ(tps.count, 96);
    ASSERT_EQ(regression.count, 96);
    ASSERT_EQ(baseline.count, 96);

    std::printf("Knocked-out landmarks of the sample (%d in %d specimens), distance to the true landmark (mm):\n",
                tps.count, 64);
    std::printf("  %-26s %10s %10s\n", "method", "rms", "largest");
    for (const auto& [name, e] : {std::pair<const char*, const Errors&>{"tps", tps}, {"regression", regression},
                                  {"consensus landmark", baseline}})
        std::printf("  %-26s %10.4f %10.4f\n", name, e.rms(), e.largest);
    // RecordProperty puts the values into GoogleTest's XML or JSON report, so they can be followed
    // from run to run without reading the printed table.
    RecordProperty("tps_rms_mm", std::to_string(tps.rms()));
    RecordProperty("regression_rms_mm", std::to_string(regression.rms()));
    RecordProperty("consensus_rms_mm", std::to_string(baseline.rms()));

    // Only the rms over all 96 landmarks is compared; a single estimate may be worse than the
    // baseline, and the largest errors are printed but not checked.
    EXPECT_LT(tps.rms(), baseline.rms());
    EXPECT_LT(regression.rms(), baseline.rms());
    EXPECT_TRUE(f.ui.boxes.empty());
}

}  // namespace
}  // namespace kervano::missing::testing
