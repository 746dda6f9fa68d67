// G compared among populations and what G says of directions, against identities and values
// worked out here: random skewers of a matrix with itself (1), of matrices on orthogonal subspaces
// (0), a scalar multiple (1), and the permutation null; Krzanowski's common subspace of shared
// and of orthogonal subspaces; evolvability, respondability and conditional evolvability of an
// isotropic G (its variance), and of a diagonal G along the axes and on average.
#include <gtest/gtest.h>

#include <cmath>

#include "genetics/multivariate/g_comparison.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

Matrix diagonal(const std::vector<double>& d) {
    Matrix m(static_cast<int>(d.size()), static_cast<int>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i) m(static_cast<int>(i), static_cast<int>(i)) = d[i];
    return m;
}

// A positive semi-definite matrix of four values: a fixed rotation of diag(d).
Matrix rotated(const std::vector<double>& d) {
    const double c = std::cos(0.4), s = std::sin(0.4), c2 = std::cos(1.1), s2 = std::sin(1.1);
    Matrix q(4, 4);
    const double rows[4][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, c2, -s2}, {0, 0, s2, c2}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) q(i, j) = rows[i][j];
    return mv::product(mv::product(q, diagonal(d)), mv::transposed(q));
}

TEST(RandomSkewers, OneForAMatrixWithItselfZeroForOrthogonalSubspaces) {
    const std::vector<std::vector<double>> skewers = mv::randomDirections(4, 2000, 3);
    ASSERT_EQ(skewers.size(), 2000u);
    double length = 0;
    for (double x : skewers[17]) length += x * x;
    EXPECT_NEAR(length, 1.0, 1e-12);
    const Matrix g = rotated({4, 2, 1, 0.5});
    EXPECT_NEAR(mv::randomSkewers(g, g, skewers), 1.0, 1e-12);
    EXPECT_NEAR(mv::randomSkewers(g, mv::scaled(g, 3.5), skewers), 1.0, 1e-12);
    // Responses in the subspace of the first two values and in that of the other two are
    // orthogonal for every skewer.
    EXPECT_NEAR(mv::randomSkewers(diagonal({3, 1, 0, 0}), diagonal({0, 0, 2, 5}), skewers), 0.0, 1e-12);
    // Two matrices that share the first direction alone: the mean cosine lies between.
    const double partial = mv::randomSkewers(diagonal({3, 0.1, 0.1, 0.1}), diagonal({3, 2, 0.1, 0.1}), skewers);
    EXPECT_GT(partial, 0.5);
    EXPECT_LT(partial, 1.0);
}

TEST(CommonSubspace, SharedAndOrthogonalSubspaces) {
    // Three matrices whose two leading directions are the first two axes: H has eigenvalues 3,
    // 3, 0, 0, and every angle to the shared directions is 0.
    const mv::CommonSubspace shared = mv::commonSubspace({diagonal({5, 4, 1, 0.5}), diagonal({3, 6, 0.2, 1}), diagonal({9, 8, 2, 1})});
    ASSERT_EQ(shared.k, 2);
    ASSERT_EQ(shared.values.size(), 4u);
    EXPECT_NEAR(shared.values[0], 3.0, 1e-12);
    EXPECT_NEAR(shared.values[1], 3.0, 1e-12);
    EXPECT_NEAR(shared.values[2], 0.0, 1e-12);
    for (const auto& angles : shared.angles) {
        EXPECT_NEAR(angles[0], 0.0, 1e-5);
        EXPECT_NEAR(angles[1], 0.0, 1e-5);
    }
    // Two matrices on orthogonal planes: H = I, each direction lies in one plane (0 degrees)
    // and is orthogonal to the other (90).
    const mv::CommonSubspace apart = mv::commonSubspace({diagonal({5, 4, 1, 0.5}), diagonal({0.1, 0.2, 3, 2})});
    for (double l : apart.values) EXPECT_NEAR(l, 1.0, 1e-12);
    for (std::size_t d = 0; d < 4; ++d) EXPECT_NEAR(apart.angles[0][d] + apart.angles[1][d], 90.0, 1e-5);
}

// The second matrix varies along one direction only (G bent from eigenvalues 3, -1, -2, -0.5,
// whose zeros come out as rounding): of the two leading eigenvectors asked for, its second would
// be any direction of the three it does not vary in. The subspaces are both that one direction,
// the leading one of the first matrix too: H has the eigenvalues 2, 0, 0, 0 and angles of 0.
TEST(CommonSubspace, OnlyTheDirectionsEveryMatrixVariesIn) {
    const Matrix bent = mv::nearestPositive(mv::symmetricEigen(rotated({3, -1, -2, -0.5})));
    for (const Matrix& g : {bent, rotated({3, 0, 0, 0})}) {
        const mv::CommonSubspace s = mv::commonSubspace({rotated({5, 4, 1, 0.5}), g});
        EXPECT_EQ(s.asked, 2);
        EXPECT_EQ(s.k, 1);
        EXPECT_EQ(s.limitedBy, 1);
        ASSERT_EQ(s.values.size(), 4u);
        EXPECT_NEAR(s.values[0], 2.0, 1e-12);
        for (std::size_t d = 1; d < 4; ++d) EXPECT_NEAR(s.values[d], 0.0, 1e-12);
        // The direction: the first column of the rotation, (cos 0.4, sin 0.4, 0, 0).
        EXPECT_NEAR(s.vectors(0, 0), std::cos(0.4), 1e-12);
        EXPECT_NEAR(s.vectors(1, 0), std::sin(0.4), 1e-12);
        for (const auto& angles : s.angles) EXPECT_NEAR(angles[0], 0.0, 1e-4);
    }
    // A matrix of no variance leaves no subspace; one that varies in every direction limits
    // nothing.
    const mv::CommonSubspace none = mv::commonSubspace({rotated({5, 4, 1, 0.5}), Matrix(4, 4)});
    EXPECT_EQ(none.k, 0);
    EXPECT_EQ(none.limitedBy, 1);
    EXPECT_TRUE(none.values.empty());
    EXPECT_TRUE(none.angles.empty());
    EXPECT_EQ(mv::commonSubspace({rotated({5, 4, 1, 0.5}), rotated({1, 2, 3, 4})}).limitedBy, -1);
}

TEST(Evolvability, OfAnIsotropicGIsItsVarianceInEveryDirection) {
    const Matrix g = mv::scaled(diagonal({1, 1, 1, 1, 1}), 2.5);
    const std::vector<std::vector<double>> directions = mv::randomDirections(5, 500, 11);
    const mv::Evolvability mean = mv::meanEvolvability(g, directions);
    EXPECT_NEAR(mean.evolvability, 2.5, 1e-12);
    EXPECT_NEAR(mean.respondability, 2.5, 1e-12);
    ASSERT_TRUE(mean.conditionalDefined);
    EXPECT_NEAR(mean.conditional, 2.5, 1e-12);
    EXPECT_NEAR(mean.autonomy, 1.0, 1e-12);
}

TEST(Evolvability, OfADiagonalGAlongAnAxisAndOnAverage) {
    const Matrix g = diagonal({4, 1, 0.25});
    // Along (1, 1, 0) / sqrt 2: e = (4 + 1) / 2, r = |(4, 1, 0)| / sqrt 2, c = 1 / ((1/4 + 1) / 2).
    const mv::Evolvability e = mv::evolvabilityAlong(g, {1, 1, 0});
    EXPECT_NEAR(e.evolvability, 2.5, 1e-12);
    EXPECT_NEAR(e.respondability, std::sqrt(17.0 / 2), 1e-12);
    EXPECT_NEAR(e.conditional, 1.6, 1e-12);
    EXPECT_NEAR(e.autonomy, 0.64, 1e-12);
    // The mean evolvability over uniform directions is the mean eigenvalue, 1.75; over 20000
    // directions within 4 standard errors (the variance of b^T G b over the sphere of 3 is
    // 2 (sum l^2 / 3 - (sum l / 3)^2) / 5 = 1.05).
    const mv::Evolvability mean = mv::meanEvolvability(g, mv::randomDirections(3, 20000, 5));
    EXPECT_NEAR(mean.evolvability, 1.75, 4 * std::sqrt(1.05 / 20000));
    EXPECT_LT(mean.conditional, mean.evolvability);
    // A singular G has no conditional evolvability.
    EXPECT_FALSE(mv::evolvabilityAlong(diagonal({1, 0}), {1, 1}).conditionalDefined);
}

// A G bent to the nearest positive semi-definite matrix is singular however its zero
// eigenvalues round: never a conditional evolvability. A positive definite G of condition 1e10
// keeps its own, c = 1 / (b^T G^-1 b) along b = (1, 1) / sqrt 2, and its mean over directions.
TEST(Evolvability, ABentGHasNoConditionalEvolvabilityHoweverItRounds) {
    const std::vector<std::vector<double>> directions = mv::randomDirections(4, 50, 3);
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        testing::Deviates z(seed);
        Matrix a(4, 4);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = z.normal();
        const mv::Eigen e = mv::symmetricEigen(a);
        if (!(e.values.back() < 0.0)) continue;
        const Matrix bent = mv::nearestPositive(e);
        EXPECT_FALSE(mv::meanEvolvability(bent, directions).conditionalDefined);
        EXPECT_FALSE(mv::evolvabilityAlong(bent, directions.front()).conditionalDefined);
    }
    const Matrix g = diagonal({1, 1e-10});
    const mv::Evolvability e = mv::evolvabilityAlong(g, {1, 1});
    ASSERT_TRUE(e.conditionalDefined);
    EXPECT_NEAR(e.conditional, 2.0 / (1.0 + 1e10), 1e-12 * 2e-10);
    const mv::Evolvability mean = mv::meanEvolvability(g, {{1, 0}, {1, 1}});
    ASSERT_TRUE(mean.conditionalDefined);
    EXPECT_NEAR(mean.conditional, (1.0 + 2.0 / (1.0 + 1e10)) / 2, 1e-12);
}

TEST(RandomSkewers, ThePermutationNullTellsAlikeFromUnlikeGs) {
    // Two populations of 40 families of 5: alike (the same components), and unlike (the family
    // variation of the two values swapped).
    const auto sizes = testing::balancedSizes(2, 40, 5);
    const std::vector<std::vector<double>> skewers = mv::randomDirections(2, 500, 2);
    RecordingUi ui;
    ScopedServices guard(&ui, nullptr);
    const T_MetaPhenoPop alike = testing::datasetOf(testing::structuredValues(sizes, {0, 0}, {1, 0.2}, {1, 1}, 6, 0.0));
    const mv::SkewersTest same = mv::skewersPermutationTest(testing::scoresOf(alike, {1, 2}), 0, 1, 4.0, skewers, 199, 3);
    EXPECT_EQ(same.permutations, 199);
    EXPECT_GT(same.p, 0.05);
    testing::Values v = testing::structuredValues(sizes, {0, 0}, {1, 0.2}, {1, 1}, 6, 0.0);
    const testing::Values other = testing::structuredValues(sizes, {0, 0}, {0.2, 1}, {1, 1}, 7, 0.0);
    v[1] = other[1];
    const mv::SkewersTest unlike = mv::skewersPermutationTest(testing::scoresOf(testing::datasetOf(v), {1, 2}), 0, 1, 4.0, skewers, 199, 3);
    EXPECT_LT(unlike.statistic, same.statistic);
    EXPECT_LE(unlike.p, 0.01);
    // The same for any number of threads.
    EXPECT_EQ(mv::skewersPermutationTest(testing::scoresOf(alike, {1, 2}), 0, 1, 4.0, skewers, 199, 3, 1).p, same.p);
}

}  // namespace
}  // namespace kervano
