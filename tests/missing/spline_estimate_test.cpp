// The thin-plate spline estimate: exact for an affine image of the reference, the reference the
// consensus of the complete specimens alone, and the spline itself against one solved here.
#include <gtest/gtest.h>

#include <cmath>

#include "morphometry/shape/shape.h"
#include "tests/missing/missing_test_support.h"

namespace kervano::missing::testing {
namespace {

TEST(SplineEstimate, CompletesAnAffineImageOfTheReferenceExactly) {
    Fixture f;
    const Points S = baseShape(9);
    // Similar images of S: their consensus is S up to a similarity.
    std::vector<Configuration> c = completeOnes({similarity(S, 0.3, 40, 100, -20), similarity(S, -1.1, 55, -3, 7),
                                                 similarity(S, 2.0, 47, 0, 0), similarity(S, 0.7, 61, 500, 400)});
    struct Case {
        const char* what;
        Points shape;
        std::vector<int> missing;
    };
    const std::vector<Case> cases{
        {"a shear, one landmark", affine(S, 30, 12, -4, 25, 310, -77), {0}},
        {"another landmark", affine(S, 30, 12, -4, 25, 310, -77), {4}},
        {"stretched, two landmarks", affine(S, 80, 0, 0, 20, -1e3, 2e3), {2, 6}},
        {"a reflection, three landmarks", affine(S, -35, 5, 9, 28, 12, 12), {0, 4, 8}},
        {"six of nine missing", affine(S, 21, -3, 7, 19, 0, 1), {0, 1, 3, 4, 6, 7}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) c.push_back(configuration("2.1." + std::to_string(i + 1), cases[i].shape, cases[i].missing));
    const Estimation e = estimateMissing(c, Method::Tps);
    EXPECT_EQ(e.method, Method::Tps);
    EXPECT_TRUE(e.dropped.empty());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        expectEstimates(e, 4 + i, cases[i].missing, cases[i].shape, 1e-9);
    }
    EXPECT_TRUE(f.ui.boxes.empty());
}

TEST(SplineEstimate, TheReferenceIsTheConsensusOfTheCompleteSpecimensAlone) {
    Fixture f;
    const std::vector<Points> sample = noisySample(7, 8, 0.08, 5u);
    std::vector<Configuration> c = completeOnes(sample);
    // The consensus of the complete specimens, fitted on its own.
    T_MetaPopulation d;
    d.Population.push_back({"0.1", {{"0.1.1", {}}}});
    for (const Points& p : sample) d.Population[0].Family[0].Individual.push_back({"", p});
    std::vector<T_MorfoPop> aligned;
    i16 iterations = 0;
    const Matrix consensus = GLSF(d, aligned, iterations, true);
    Points reference;
    for (int i = 0; i < consensus.rows(); ++i) reference.push_back({consensus(i, 0), consensus(i, 1)});
    // Placed among the complete ones, an incomplete affine image of the consensus; a second one,
    // far from the others, must not move the reference.
    const Points image = affine(reference, 90, 20, -15, 70, 33, 44);
    c.insert(c.begin() + 3, configuration("9.9.9", image, {1, 5}));
    c.push_back(configuration("9.9.8", affine(baseShape(8), 1, 5, 0, 1, 0, 0), {3}));
    const Estimation e = estimateMissing(c, Method::Tps);
    expectEstimates(e, 3, {1, 5}, image, 1e-9);
}

// The spline from the definition: solve [K P; P^T 0] [w; a] = [y; 0] by Gaussian elimination and
// evaluate a0 + a1 x + a2 y + sum w_i U(|p - r_i|), U(r) = r^2 log r^2.
T_Point2 splineAt(const Points& from, const Points& to, const T_Point2& p) {
    const std::size_t m = from.size(), n = m + 3;
    const auto U = [](double dx, double dy) {
        const double r2 = dx * dx + dy * dy;
        return r2 == 0 ? 0.0 : r2 * std::log(r2);
    };
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 2, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t j = 0; j < m; ++j) a[i][j] = U(from[i].x - from[j].x, from[i].y - from[j].y);
        a[i][m] = a[m][i] = 1;
        a[i][m + 1] = a[m + 1][i] = from[i].x;
        a[i][m + 2] = a[m + 2][i] = from[i].y;
        a[i][n] = to[i].x;
        a[i][n + 1] = to[i].y;
    }
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == col) continue;
            const double factor = a[r][col] / a[col][col];
            for (std::size_t k = col; k < n + 2; ++k) a[r][k] -= factor * a[col][k];
        }
    }
    T_Point2 out{a[m][n] / a[m][m], a[m][n + 1] / a[m][m]};
    out.x += a[m + 1][n] / a[m + 1][m + 1] * p.x + a[m + 2][n] / a[m + 2][m + 2] * p.y;
    out.y += a[m + 1][n + 1] / a[m + 1][m + 1] * p.x + a[m + 2][n + 1] / a[m + 2][m + 2] * p.y;
    for (std::size_t i = 0; i < m; ++i) {
        const double u = U(p.x - from[i].x, p.y - from[i].y);
        out.x += a[i][n] / a[i][i] * u;
        out.y += a[i][n + 1] / a[i][i] * u;
    }
    return out;
}

TEST(SplineEstimate, IsTheInterpolatingSplineOfTheReferenceOntoTheSpecimen) {
    Fixture f;
    const Points S = baseShape(10);
    std::vector<Configuration> c = completeOnes({similarity(S, 0.1, 3, 1, 2), similarity(S, 1.3, 2, -5, 0),
                                                 similarity(S, -0.4, 4, 0, 9)});
    // A specimen bent away from the reference: the spline is far from affine.
    Points bent = S;
    for (T_Point2& p : bent) {
        p.y += 0.3 * p.x * p.x;
        p.x += 0.1 * std::sin(3 * p.y);
    }
    bent = similarity(bent, 0.5, 20, 7, -3);
    const std::vector<int> missing{2, 7};
    c.push_back(configuration("5.5.5", bent, missing));
    const Estimation e = estimateMissing(c, Method::Tps);
    Points from, to;
    for (int l = 0; l < 10; ++l)
        if (l != 2 && l != 7) {
            from.push_back(S[l]);
            to.push_back(bent[l]);
        }
    // The spline does not care which similar image of S the consensus is.
    ASSERT_EQ(e.landmarks.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        SCOPED_TRACE(missing[m]);
        const T_Point2 expected = splineAt(from, to, S[missing[m]]);
        EXPECT_NEAR(e.landmarks[m].x, expected.x, 1e-9);
        EXPECT_NEAR(e.landmarks[m].y, expected.y, 1e-9);
        // The bend is no affine map, so the spline misses the true landmark: the agreement above is
        // that of two splines, not of two exact answers.
        EXPECT_GT(std::hypot(expected.x - bent[missing[m]].x, expected.y - bent[missing[m]].y), 1e-3);
    }
}

}  // namespace
}  // namespace kervano::missing::testing
