// Missing landmarks in space: the thin-plate spline of three dimensions (U(r) = r) exact for an
// affine image of the reference and equal to one solved here; the regression exact for specimens
// of one shape, equal to a step-by-step regression written out here, and the plane's on plane
// data set in space; and what is refused in space.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <limits>

#include "morphometry/missing/missing.h"
#include "tests/missing/missing_test_support.h"
#include "tests/shape3d/shape3d_test_support.h"

namespace kervano::missing::testing {
namespace {

using shape3d_test::Configs;
using shape3d_test::rotationAbout;
using shape3d_test::transformed;

// A configuration of dimension 3 from a k x 3 matrix, its missing landmarks NaN.
Configuration spaceConfiguration(const std::string& key, const Matrix& X, std::vector<int> missing = {}) {
    Configuration c{key, X.data(), std::move(missing), 3};
    for (const int m : c.missing)
        for (int d = 0; d < 3; ++d) c.xy[static_cast<std::size_t>(3 * m + d)] = std::numeric_limits<double>::quiet_NaN();
    return c;
}

// x A + t of every landmark, for a 3 x 3 A given by rows.
Matrix affineImage(const Matrix& X, const std::vector<double>& a, double tx, double ty, double tz) {
    Matrix A(3, 3);
    for (int i = 0; i < 9; ++i) A(i / 3, i % 3) = a[static_cast<std::size_t>(i)];
    Matrix Y = shape3d_test::mul(X, A);
    for (int i = 0; i < Y.rows(); ++i) Y(i, 0) += tx, Y(i, 1) += ty, Y(i, 2) += tz;
    return Y;
}

// Similar images of S in space: proper rotations about several axes, sizes, places.
std::vector<Configuration> similarImages(const Matrix& S) {
    return {spaceConfiguration("1.1.1", transformed(S, rotationAbout(1, 2, 3, 0.4), 40, 100, -20, 5)),
            spaceConfiguration("1.1.2", transformed(S, rotationAbout(-2, 0, 1, 2.1), 55, -3, 7, 0)),
            spaceConfiguration("1.1.3", transformed(S, rotationAbout(0, 1, 0, -1.3), 47, 0, 0, -9)),
            spaceConfiguration("1.1.4", transformed(S, rotationAbout(3, -1, 2, 2.9), 61, 500, 400, 300))};
}

// The points of a k x 3 matrix, for expectEstimates.
std::function<std::array<double, 3>(int)> pointsOf(const Matrix& X) {
    return [&X](int l) { return std::array<double, 3>{X(l, 0), X(l, 1), X(l, 2)}; };
}

TEST(SpaceSplineEstimate, CompletesAnAffineImageOfTheReferenceExactly) {
    shape3d_test::Fixture f;
    const Matrix S = shape3d_test::baseShape(9);
    std::vector<Configuration> c = similarImages(S);
    struct Case {
        const char* what;
        Matrix shape;
        std::vector<int> missing;
    };
    const std::vector<Case> cases{
        {"a shear, one landmark", affineImage(S, {30, 12, -4, 3, 25, 6, -2, 5, 28}, 310, -77, 12), {0}},
        {"another landmark", affineImage(S, {30, 12, -4, 3, 25, 6, -2, 5, 28}, 310, -77, 12), {4}},
        {"stretched, two landmarks", affineImage(S, {80, 0, 0, 0, 20, 0, 0, 0, 5}, -1e3, 2e3, 0), {2, 6}},
        {"a mirror image, three landmarks", affineImage(S, {-35, 5, 9, 1, 28, 2, 3, -4, 31}, 12, 12, 12), {0, 4, 8}},
        {"five of nine missing", affineImage(S, {21, -3, 7, 19, 0, 1, 2, 2, 17}, 0, 1, 2), {0, 1, 3, 5, 7}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        c.push_back(spaceConfiguration("2.1." + std::to_string(i + 1), cases[i].shape, cases[i].missing));
    const Estimation e = estimateMissing(c, Method::Tps);
    EXPECT_TRUE(e.dropped.empty());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        expectEstimates(e, 4 + i, cases[i].missing, pointsOf(cases[i].shape), 1e-9);
    }
    EXPECT_TRUE(f.ui.boxes.empty());
}

// The spline of space from the definition: [K P; P^T 0] [w; a] = [y; 0] with K(i, j) = |r_i - r_j|
// and P row i = (1, x_i, y_i, z_i) solved by Gauss-Jordan elimination, evaluated at p.
std::array<double, 3> spaceSplineAt(const Matrix& from, const Matrix& to, const double (&p)[3]) {
    const int m = from.rows(), n = m + 4;
    const auto U = [&](const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    Matrix L(n, n), rhs(n, 3);
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) L(i, j) = U(from.row(i), from.row(j));
        L(i, m) = L(m, i) = 1;
        for (int d = 0; d < 3; ++d) {
            L(i, m + 1 + d) = L(m + 1 + d, i) = from(i, d);
            rhs(i, d) = to(i, d);
        }
    }
    const Matrix coefficients = shape3d_test::mul(shape3d_test::invert(L), rhs);
    std::array<double, 3> out{};
    for (int d = 0; d < 3; ++d) {
        out[d] = coefficients(m, d) + coefficients(m + 1, d) * p[0] + coefficients(m + 2, d) * p[1] +
                 coefficients(m + 3, d) * p[2];
        for (int i = 0; i < m; ++i) out[d] += coefficients(i, d) * U(p, from.row(i));
    }
    return out;
}

TEST(SpaceSplineEstimate, IsTheInterpolatingSplineOfTheReferenceOntoTheSpecimen) {
    shape3d_test::Fixture f;
    const Matrix S = shape3d_test::baseShape(10);
    std::vector<Configuration> c = similarImages(S);
    // A specimen bent away from the reference: the spline is far from affine.
    Matrix bent = S;
    for (int i = 0; i < bent.rows(); ++i) {
        bent(i, 1) += 0.3 * bent(i, 0) * bent(i, 0);
        bent(i, 2) += 0.2 * std::sin(3 * bent(i, 1));
    }
    bent = transformed(bent, rotationAbout(1, 1, 0, 0.5), 20, 7, -3, 4);
    const std::vector<int> missing{2, 7};
    c.push_back(spaceConfiguration("5.5.5", bent, missing));
    const Estimation e = estimateMissing(c, Method::Tps);
    Matrix from(8, 3), to(8, 3);
    for (int l = 0, r = 0; l < 10; ++l)
        if (l != 2 && l != 7) {
            for (int d = 0; d < 3; ++d) from(r, d) = S(l, d), to(r, d) = bent(l, d);
            ++r;
        }
    // The kernel r scales with the reference, so the spline does not care which similar image of
    // S the consensus is.
    ASSERT_EQ(e.landmarks.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(missing[m]);
        const double at[3] = {S(missing[m], 0), S(missing[m], 1), S(missing[m], 2)};
        const auto expected = spaceSplineAt(from, to, at);
        EXPECT_NEAR(e.landmarks[m].x, expected[0], 1e-9);
        EXPECT_NEAR(e.landmarks[m].y, expected[1], 1e-9);
        EXPECT_NEAR(e.landmarks[m].z, expected[2], 1e-9);
        // No affine map: the agreement above is that of two splines, not of two exact answers.
        EXPECT_GT(std::hypot(expected[0] - bent(missing[m], 0), expected[1] - bent(missing[m], 1),
                             expected[2] - bent(missing[m], 2)),
                  1e-3);
    }
}

TEST(SpaceRegressionEstimate, CompletesASpecimenOfTheSharedShapeExactly) {
    shape3d_test::Fixture f;
    const Matrix S = shape3d_test::baseShape(9);
    std::vector<Configuration> c = similarImages(S);
    const Matrix turned = transformed(S, rotationAbout(-1, 4, 2, -2.5), 12, -40, 80, 3);
    const Matrix other = transformed(S, rotationAbout(0, 0, 1, 1.0), 0.5, 1, 1, 1);
    c.push_back(spaceConfiguration("2.1.1", turned, {3}));
    c.push_back(spaceConfiguration("2.1.2", other, {0, 5}));
    c.push_back(spaceConfiguration("2.1.3", turned, {0, 5}));
    const Estimation e = estimateMissing(c, Method::Regression);
    ASSERT_EQ(e.landmarks.size(), 5u);
    expectEstimates(e, 4, {3}, pointsOf(turned), 1e-9);
    expectEstimates(e, 5, {0, 5}, pointsOf(other), 1e-9);
    expectEstimates(e, 6, {0, 5}, pointsOf(turned), 1e-9);
    EXPECT_TRUE(f.ui.boxes.empty());
}

// The rows of the landmarks of X, flattened x, y, z landmark by landmark.
Eigen::RowVectorXd flat(const Matrix& X) { return Eigen::Map<const Eigen::RowVectorXd>(X.data().data(), 3 * X.rows()); }

Matrix rowsOf(const Matrix& X, const std::vector<int>& landmarks) {
    Matrix out(static_cast<int>(landmarks.size()), 3);
    for (std::size_t i = 0; i < landmarks.size(); ++i)
        for (int d = 0; d < 3; ++d) out(static_cast<int>(i), d) = X(landmarks[i], d);
    return out;
}

// The similarity Y = s (X - centre) R of a configuration onto its fitted landmarks: Horn's
// rotation of the centred X onto Y and the scale that fits it.
struct Similarity {
    double s = 1;
    Matrix R;
    double centre[3] = {0, 0, 0};
};
Similarity similarityOnto(Matrix X, const Matrix& Y) {
    Similarity t;
    for (int d = 0; d < 3; ++d) {
        for (int i = 0; i < X.rows(); ++i) t.centre[d] += X(i, d) / X.rows();
        for (int i = 0; i < X.rows(); ++i) X(i, d) -= t.centre[d];
    }
    t.R = shape3d_test::literalRotation(X, Y);
    t.s = shape3d_test::dot(shape3d_test::mul(X, t.R), Y) / shape3d_test::dot(X, X);
    return t;
}
Matrix moved(const Similarity& t, Matrix X) {
    for (int i = 0; i < X.rows(); ++i)
        for (int d = 0; d < 3; ++d) X(i, d) -= t.centre[d];
    X = shape3d_test::mul(X, t.R);
    shape3d_test::scaleBy(X, t.s);
    return X;
}

// The estimate of incomplete[0] (missing B) from complete, step by step: the literal fit of the
// present landmarks, each complete specimen's B moved with its fit, least squares of B on the
// leading principal components of A, the prediction taken back.
Matrix stepByStep(const Configs& complete, const Configs& incomplete, const std::vector<int>& B, int k) {
    std::vector<int> A;
    for (int l = 0; l < k; ++l)
        if (std::find(B.begin(), B.end(), l) == B.end()) A.push_back(l);
    Configs present;
    for (const Matrix& X : complete) present.push_back(rowsOf(X, A));
    for (const Matrix& X : incomplete) present.push_back(rowsOf(X, A));
    const shape3d_test::LiteralFit fit = shape3d_test::literalFit(present, true);
    const auto n = static_cast<Eigen::Index>(complete.size());
    Eigen::MatrixXd Xa(n, 3 * A.size()), Xb(n, 3 * B.size());
    for (Eigen::Index j = 0; j < n; ++j) {
        const Matrix& Y = fit.aligned[static_cast<std::size_t>(j)];
        const Similarity t = similarityOnto(rowsOf(complete[static_cast<std::size_t>(j)], A), Y);
        Xa.row(j) = flat(Y);
        Xb.row(j) = flat(moved(t, rowsOf(complete[static_cast<std::size_t>(j)], B)));
    }
    const ComponentRegression regression(Xa, Xb);

    const Matrix& Y = fit.aligned[complete.size()];
    const Similarity t = similarityOnto(rowsOf(incomplete[0], A), Y);
    const Eigen::RowVectorXd b = regression.predict(flat(Y));
    Matrix out(static_cast<int>(B.size()), 3);
    for (int l = 0; l < out.rows(); ++l)
        for (int d = 0; d < 3; ++d) {
            // Back: p = y R^T / s + centre.
            double v = t.centre[d];
            for (int e = 0; e < 3; ++e) v += b(3 * l + e) * t.R(d, e) / t.s;
            out(l, d) = v;
        }
    return out;
}

TEST(SpaceRegressionEstimate, IsLeastSquaresOnThePrincipalComponentsOfThePresentLandmarks) {
    shape3d_test::Fixture f;
    for (const RegressionCase& t : kRegressionCases) {
        SCOPED_TRACE(t.what);
        const Configs sample = shape3d_test::noisySample(t.complete + 1 + t.alike, 8, 0.1, 11u);
        const Configs complete(sample.begin(), sample.begin() + t.complete);
        const Configs incomplete(sample.begin() + t.complete, sample.end());
        std::vector<Configuration> c;
        for (std::size_t j = 0; j < complete.size(); ++j)
            c.push_back(spaceConfiguration("1.1." + std::to_string(j + 1), complete[j]));
        for (std::size_t i = 0; i < incomplete.size(); ++i)
            c.push_back(spaceConfiguration("3.3." + std::to_string(i + 1), incomplete[i], t.missing));
        const Estimation e = estimateMissing(c, Method::Regression);
        const Matrix expected = stepByStep(complete, incomplete, t.missing, 8);
        ASSERT_EQ(e.landmarks.size(), t.missing.size() * incomplete.size());
        for (std::size_t m = 0; m < t.missing.size(); ++m) {
            const EstimatedLandmark& l = e.landmarks[m];
            const int row = static_cast<int>(m);
            EXPECT_EQ(l.configuration, complete.size());
            EXPECT_EQ(l.landmark, t.missing[m]);
            EXPECT_NEAR(l.x, expected(row, 0), 1e-8);
            EXPECT_NEAR(l.y, expected(row, 1), 1e-8);
            EXPECT_NEAR(l.z, expected(row, 2), 1e-8);
            // The estimate is no copy of the truth: the case tests the regression, not a shortcut.
            const Matrix& truth = incomplete[0];
            EXPECT_GT(std::hypot(l.x - truth(t.missing[m], 0), l.y - truth(t.missing[m], 1), l.z - truth(t.missing[m], 2)),
                      1e-6);
        }
    }
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(SpaceRegressionEstimate, PlaneDataSetInSpaceGiveThePlanesEstimates) {
    shape3d_test::Fixture f;
    const std::vector<Points> sample = noisySample(16, 8, 0.1, 7u);
    std::vector<Configuration> plane, space;
    for (std::size_t j = 0; j < sample.size(); ++j) {
        const std::vector<int> missing = j == 13 ? std::vector<int>{1, 4} : j == 15 ? std::vector<int>{6} : std::vector<int>{};
        plane.push_back(configuration("1.1." + std::to_string(j + 1), sample[j], missing));
        Matrix X(8, 3);
        for (int i = 0; i < 8; ++i) X(i, 0) = sample[j][i].x, X(i, 1) = sample[j][i].y;
        space.push_back(spaceConfiguration(plane.back().key, X, missing));
    }
    const Estimation flat = estimateMissing(plane, Method::Regression);
    const Estimation deep = estimateMissing(space, Method::Regression);
    ASSERT_EQ(flat.landmarks.size(), 3u);
    ASSERT_EQ(deep.landmarks.size(), 3u);
    for (std::size_t m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(deep.landmarks[m].configuration, flat.landmarks[m].configuration);
        EXPECT_EQ(deep.landmarks[m].landmark, flat.landmarks[m].landmark);
        EXPECT_NEAR(deep.landmarks[m].x, flat.landmarks[m].x, 1e-9);
        EXPECT_NEAR(deep.landmarks[m].y, flat.landmarks[m].y, 1e-9);
        EXPECT_NEAR(deep.landmarks[m].z, 0.0, 1e-9);
    }
    // The spline of space has no affine part to take plane data: refused, with the reason.
    expectRefused(space, Method::Tps, 13,
                  "specimen 1.1.14: its landmarks present lie in one plane or coincide in the consensus of the complete "
                  "specimens, which leaves the spline through them undetermined; leave out the specimens that miss the "
                  "others");
}

TEST(SpaceEstimationRefusals, EachWithTheSpecimenAtFault) {
    shape3d_test::Fixture f;
    const Matrix S = shape3d_test::baseShape(6);
    std::vector<Configuration> three = similarImages(S);
    three.pop_back();
    const auto with = [&](const Configuration& more) {
        std::vector<Configuration> all = three;
        all.push_back(more);
        return all;
    };
    Configuration plane = configuration("4.1.1", noisySample(1, 6, 0.0, 1u)[0], {2});
    Configuration fourD{"4.1.2", std::vector<double>(24, 1.0), {}, 4};
    struct Case {
        const char* what;
        std::vector<Configuration> configurations;
        Method method;
        std::size_t at;
        std::string message;
    };
    const std::vector<Case> cases{
        {"three of six landmarks present", with(spaceConfiguration("2.3.4", S, {0, 1, 2})), Method::Tps, 3,
         "specimen 2.3.4 has 3 of its 6 landmarks; the missing ones cannot be estimated from fewer than 4 in space: "
         "leave the specimen out or complete it"},
        {"the same by regression", with(spaceConfiguration("2.3.4", S, {1, 3, 5})), Method::Regression, 3,
         "specimen 2.3.4 has 3 of its 6 landmarks; the missing ones cannot be estimated from fewer than 4 in space: "
         "leave the specimen out or complete it"},
        {"a plane specimen among space ones", with(plane), Method::Tps, 3,
         "specimen 4.1.1 has landmarks of 2 coordinates where specimen 1.1.1 has 3; give every specimen landmarks of "
         "one dimension"},
        {"landmarks of four coordinates", {fourD}, Method::Drop, 0,
         "specimen 4.1.2 has landmarks of 4 coordinates; landmarks have 2 (x, y) or 3 (x, y, z)"},
        {"coordinates that are no whole landmarks", {Configuration{"4.1.3", std::vector<double>(10, 1.0), {}, 3}},
         Method::Drop, 0,
         "specimen 4.1.3 has a number of coordinates that is no multiple of 3; give x, y and z of every landmark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefused(c.configurations, c.method, c.at, c.message);
    }
}

}  // namespace
}  // namespace kervano::missing::testing
