// The proper rotation from the singular value decomposition of a cross-product matrix, against
// Horn's quaternion solution of the same problem, on matrices that make it hard.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "morphometry/shape3d/shape3d_internal.h"
#include "shape3d_test_support.h"

namespace kervano {
namespace {

using namespace shape3d_test;

Eigen::Matrix3d toEigen(const Matrix& m) {
    Eigen::Matrix3d out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out(i, j) = m(i, j);
    return out;
}

Matrix fromRows(std::initializer_list<double> values) {
    Matrix m(3, 3);
    // The copy takes its length from the list, not from the matrix, so a list must hold exactly
    // nine values.
    std::copy(values.begin(), values.end(), m.data().begin());
    return m;
}

TEST(ProperRotation, ReachesTheBestRotationOfHornsMethod) {
    std::mt19937 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // With a negative determinant the best proper rotation gives up the smallest singular value:
    // its trace is s1 + s2 - s3. For the reflection that is 1 + 1 - 1 = 1, where an orthogonal
    // matrix of determinant -1 would reach 3; for the case near a tie it is 1 + 1 - 0.999999 =
    // 1.000001.
    std::vector<std::pair<std::string, Matrix>> cases = {
        {"rank two", fromRows({1, 2, 0, -1, 0.5, 0, 0, 0, 0})},
        {"rank one", fromRows({1, 2, 3, 2, 4, 6, -1, -2, -3})},
        {"a reflection", fromRows({-1, 0, 0, 0, 1, 0, 0, 0, 1})},
        {"a tie", fromRows({2, 0, 0, 0, 2, 0, 0, 0, 1})},
        {"three equal values", fromRows({0, 3, 0, 0, 0, 3, 3, 0, 0})},
        {"negative determinant, near a tie", fromRows({1, 0, 0, 0, 1, 0, 0, 0, -0.999999})},
        {"columns of very different length", fromRows({1e-9, 5, 0, 2e-9, 0, 1e6, 0, 1, 0})},
    };
    for (int t = 0; t < 40; ++t) {
        Matrix N(3, 3);
        for (double& v : N.data()) v = u(gen);
        cases.push_back({"random " + std::to_string(t), N});
    }
    for (const auto& [name, N] : cases) {
        SCOPED_TRACE(name);
        const Eigen::Matrix3d R = shape3d_detail::properRotation(toEigen(N));
        EXPECT_LT((R.transpose() * R - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), 1e-14);
        // A reflection would pass the orthogonality check above; only the determinant tells it
        // from a rotation.
        EXPECT_NEAR(R.determinant(), 1.0, 1e-14);
        // With X the identity, Horn's S = X^T Y is N itself.
        const Eigen::Matrix3d horn = toEigen(literalRotation(identity(3), N));
        const double norm = toEigen(N).norm();
        // Traces are compared, not matrices: for rank one or a tie several rotations are equally
        // good. The trace grows in proportion to N, hence the tolerance times its norm.
        EXPECT_NEAR((R.transpose() * toEigen(N)).trace(), (horn.transpose() * toEigen(N)).trace(), 1e-13 * norm);
    }
}

TEST(ProperRotation, IsTheRotationItselfWhereItIsUnique) {
    std::mt19937 gen(32);
    for (int t = 0; t < 20; ++t) {
        const Matrix R = randomRotation(gen);
        Matrix X = baseShape(6);
        // N = X^T (X R): the best rotation of X onto X R is R.
        const Matrix N = mul(transpose(X), mul(X, R));
        // N is the positive definite X^T X times R, so exactly one rotation is best and the
        // matrices can be compared directly.
        EXPECT_LT((shape3d_detail::properRotation(toEigen(N)) - toEigen(R)).cwiseAbs().maxCoeff(), 1e-13);
    }
}

TEST(ProperRotation, NothingToTurnByGivesNoTurn) {
    // Every rotation gives trace 0 here, so the identity is a convention, and it is expected
    // exactly.
    EXPECT_EQ(shape3d_detail::properRotation(Eigen::Matrix3d::Zero()), Eigen::Matrix3d::Identity());
}

}  // namespace
}  // namespace kervano
