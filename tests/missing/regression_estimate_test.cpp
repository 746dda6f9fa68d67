// The regression estimate: exact when the complete specimens share one shape (whatever the
// incomplete one's position, size, turn or reflection), and equal to a step-by-step regression
// on principal component scores written out here.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>

#include "morphometry/shape/shape.h"
#include "tests/missing/missing_test_support.h"

namespace kervano::missing::testing {
namespace {

// Checks the regression estimate in two ways. When the complete specimens are similar images of
// one shape, the missing landmarks must come back almost exactly, even for a turned or mirrored
// specimen. On noisy samples the result must agree with stepByStep, which aligns the present
// landmarks of all specimens together, carries the missing ones into that frame, regresses them on
// component scores and maps the prediction back to the specimen's own coordinates.
TEST(RegressionEstimate, CompletesASpecimenOfTheSharedShapeExactly) {
    Fixture f;
    const Points S = baseShape(9);
    std::vector<Configuration> c = completeOnes({similarity(S, 0.3, 40, 100, -20), similarity(S, -1.1, 55, -3, 7),
                                                 similarity(S, 2.0, 47, 0, 0), similarity(S, 0.7, 61, 500, 400)});
    Points mirrored = similarity(S, 0.9, 30, 5, 5);
    for (T_Point2& p : mirrored) p.x = -p.x;
    const Points turned = similarity(S, -2.5, 12, -40, 80);
    c.push_back(configuration("2.1.1", turned, {3}));
    c.push_back(configuration("2.1.2", mirrored, {0, 5}));
    c.push_back(configuration("2.1.3", turned, {0, 5}));
    const Estimation e = estimateMissing(c, Method::Regression);
    // Expected order: by specimen, then by landmark. The four complete specimens take indices 0 to
    // 3, so the incomplete ones start at 4. Specimens 5 and 6 miss the same landmarks, though one
    // is mirrored and the other is not.
    const std::vector<std::pair<std::size_t, int>> where{{4, 3}, {5, 0}, {5, 5}, {6, 0}, {6, 5}};
    ASSERT_EQ(e.landmarks.size(), where.size());
    for (std::size_t m = 0; m < where.size(); ++m) {
        SCOPED_TRACE(m);
        const EstimatedLandmark& l = e.landmarks[m];
        EXPECT_EQ(l.configuration, where[m].first);
        EXPECT_EQ(l.landmark, where[m].second);
        const Points& truth = where[m].first == 5 ? mirrored : turned;
        EXPECT_NEAR(l.x, truth[l.landmark].x, 1e-9);
        EXPECT_NEAR(l.y, truth[l.landmark].y, 1e-9);
    }
    EXPECT_TRUE(f.ui.boxes.empty());
}

using Eigen::MatrixXd;
using Eigen::RowVectorXd;

// The similarity (scale s, orthogonal R) that takes the centred X onto Y: Procrustes through the
// SVD of X^T Y.
struct Similarity {
    double s = 1;
    // Acts on row vectors from the right: a point x goes to s * (x - centre) * R.
    Eigen::Matrix2d R;
    Eigen::RowVector2d centre;
};

Similarity similarityOnto(const Eigen::MatrixX2d& X, const Eigen::MatrixX2d& Y) {
    Similarity t;
    t.centre = X.colwise().mean();
    const Eigen::MatrixX2d Xc = X.rowwise() - t.centre;
    // Y needs no centring here: the columns of Xc sum to zero, so a constant offset in Y drops out
    // of the product.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(Xc.transpose() * Y), Eigen::ComputeFullU | Eigen::ComputeFullV);
    // The determinant is not forced to +1, so R may be a reflection, which a mirrored specimen
    // needs.
    t.R = svd.matrixU() * svd.matrixV().transpose();
    // The least-squares scale. If Y = 2 Xc and Xc has squared norm 5, the singular values sum to
    // 10 and s = 10 / 5 = 2. Points that all coincide would make the divisor zero.
    t.s = svd.singularValues().sum() / Xc.squaredNorm();
    return t;
}

Eigen::MatrixX2d rows(const Points& p, const std::vector<int>& landmarks) {
    Eigen::MatrixX2d out(static_cast<Eigen::Index>(landmarks.size()), 2);
    for (std::size_t i = 0; i < landmarks.size(); ++i) out.row(static_cast<Eigen::Index>(i)) << p[landmarks[i]].x, p[landmarks[i]].y;
    return out;
}

// Lays the points out as x0, y0, x1, y1, ...; the segments read back from the prediction rely on
// this order.
RowVectorXd flat(const Eigen::MatrixX2d& p) {
    RowVectorXd out(2 * p.rows());
    for (Eigen::Index i = 0; i < p.rows(); ++i) out.segment(2 * i, 2) = p.row(i);
    return out;
}

// The estimate of incomplete[0] (missing B) from complete, step by step.
Points stepByStep(const std::vector<Points>& complete, const std::vector<Points>& incomplete, const std::vector<int>& B,
                  int k) {
    // The present landmarks, ascending: those of 0 to k - 1 that are not in B.
    std::vector<int> A;
    for (int l = 0; l < k; ++l)
        if (std::find(B.begin(), B.end(), l) == B.end()) A.push_back(l);
    // Complete specimens come first, so aligned(j) is complete[j] for j below their number, and
    // aligned(complete.size()) is incomplete[0]. Every incomplete specimen joins the alignment,
    // because each one influences the common fit.
    std::vector<Points> all = complete;
    all.insert(all.end(), incomplete.begin(), incomplete.end());
    T_MetaPopulation d;
    d.Population.push_back({"0.1", {{"0.1.1", {}}}});
    for (const Points& p : all) {
        Points present;
        // Only present landmarks enter the alignment, so the true positions of the missing ones
        // cannot leak into the expected value.
        for (const int l : A) present.push_back(p[l]);
        d.Population[0].Family[0].Individual.push_back({"", present});
    }
    std::vector<T_MorfoPop> fitted;
    i16 iterations = 0;
    GLSF(d, fitted, iterations, true);
    const auto aligned = [&](std::size_t j) {
        const Matrix& m = fitted[0].MFam[0].MIndiv[j].Matrixpoints;
        Eigen::MatrixX2d out(m.rows(), 2);
        for (int i = 0; i < m.rows(); ++i) out.row(i) << m(i, 0), m(i, 1);
        return out;
    };
    const auto n = static_cast<Eigen::Index>(complete.size());
    MatrixXd Xa(n, 2 * A.size()), Xb(n, 2 * B.size());
    for (Eigen::Index j = 0; j < n; ++j) {
        const Eigen::MatrixX2d Y = aligned(static_cast<std::size_t>(j));
        // The alignment returns only the present landmarks. The similarity is therefore recovered
        // from them and then applied to the landmarks in B, which puts both halves of the row in
        // one frame.
        const Similarity t = similarityOnto(rows(complete[j], A), Y);
        Xa.row(j) = flat(Y);
        Xb.row(j) = flat(t.s * ((rows(complete[j], B).rowwise() - t.centre) * t.R));
    }
    const ComponentRegression regression(Xa, Xb);

    const Eigen::MatrixX2d Y = aligned(complete.size());
    const Similarity t = similarityOnto(rows(incomplete[0], A), Y);
    const RowVectorXd b = regression.predict(flat(Y));
    Points out;
    for (std::size_t l = 0; l < B.size(); ++l) {
        // Inverts the similarity: from y = s (x - c) R follows x = y R^T / s + c, since the
        // inverse of an orthogonal R is its transpose.
        const Eigen::RowVector2d p = b.segment(2 * static_cast<Eigen::Index>(l), 2) * t.R.transpose() / t.s + t.centre;
        out.push_back({p(0), p(1)});
    }
    return out;
}

TEST(RegressionEstimate, IsLeastSquaresOnThePrincipalComponentsOfThePresentLandmarks) {
    Fixture f;
    for (const RegressionCase& t : kRegressionCases) {
        SCOPED_TRACE(t.what);
        // One specimen is the incomplete one under test and t.alike more miss the same landmarks:
        // the third case draws 30 + 1 + 2 = 33.
        const std::vector<Points> sample = noisySample(t.complete + 1 + t.alike, 8, 0.1, 11u);
        const std::vector<Points> complete(sample.begin(), sample.begin() + t.complete);
        const std::vector<Points> incomplete(sample.begin() + t.complete, sample.end());
        std::vector<Configuration> c = completeOnes(complete);
        for (std::size_t i = 0; i < incomplete.size(); ++i)
            c.push_back(configuration("3.3." + std::to_string(i + 1), incomplete[i], t.missing));
        const Estimation e = estimateMissing(c, Method::Regression);
        const Points expected = stepByStep(complete, incomplete, t.missing, 8);
        // Every incomplete specimen is estimated, 3 * 3 = 9 landmarks in the third case, but only
        // the first one's values are compared below.
        ASSERT_EQ(e.landmarks.size(), t.missing.size() * incomplete.size());
        for (std::size_t m = 0; m < t.missing.size(); ++m) {
            const EstimatedLandmark& l = e.landmarks[m];
            EXPECT_EQ(l.configuration, complete.size());
            EXPECT_EQ(l.landmark, t.missing[m]);
            EXPECT_NEAR(l.x, expected[m].x, 1e-8);
            EXPECT_NEAR(l.y, expected[m].y, 1e-8);
            // The estimate is no copy of the truth: the case tests the regression, not a shortcut.
            EXPECT_GT(std::hypot(l.x - incomplete[0][t.missing[m]].x, l.y - incomplete[0][t.missing[m]].y), 1e-6);
        }
    }
    EXPECT_TRUE(f.ui.boxes.empty());
}

}  // namespace
}  // namespace kervano::missing::testing
