// Rotation fit, mean configuration, centroid and centroid size.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_test_support.h"

namespace kervano::testing {
namespace {

using ConfigurationTest = MatrixTest;

// Checks the rotation fit, the mean configuration, the centroid and the centroid size on small
// matrices with one landmark per row and x and y as columns. Most expected values can be worked
// out by hand, and the means are compared bit for bit. Failures surface as error numbers caught by
// errorOf, and the message boxes recorded in ui are checked where a box, or none, is expected.
const Matrix kSquare = mat({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
const Matrix kKite = mat({{-1.5, 0.25}, {0.5, -1}, {1.25, 0.5}, {-0.25, 0.25}});  // centred, no symmetry

// For example 0, -1, 1, 0 turns the kite's first row (-1.5, 0.25) by 90 degrees into (-0.25,
// -1.5).
Matrix mapRows(const Matrix& M, double a, double b, double c, double d) {  // (x, y) -> (a x + b y, c x + d y)
    Matrix R(M.rows(), 2);
    for (int i = 0; i < M.rows(); ++i) {
        R(i, 0) = a * M(i, 0) + b * M(i, 1);
        R(i, 1) = c * M(i, 0) + d * M(i, 1);
    }
    return R;
}

TEST_F(ConfigurationTest, RotateToFitUndoesRotationsAndReflections) {
    struct Case {
        const char* name;
        Matrix X;
    };
    const double c = std::cos(0.7), s = std::sin(0.7);
    const std::vector<Case> cases = {
        {"identical", kKite},
        {"rotated 90 degrees", mapRows(kKite, 0, -1, 1, 0)},
        {"rotated 0.7 rad", mapRows(kKite, c, -s, s, c)},
        {"reflected in the x axis", mapRows(kKite, 1, 0, 0, -1)},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // RotateToFit overwrites its first argument, so it works on a copy of the case.
        Matrix X = cs.X;
        RotateToFit(X, kKite);
        EXPECT_LT(maxAbsDiff(X, kKite), 1e-14);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ConfigurationTest, RotateToFitWithDifferentLandmarkCounts) {
    Matrix X = kKite;
    const Matrix Y = mat({{1, 2}, {3, 4}, {5, 6}});
    // Four landmarks against three: the matrix product's box is recorded and a Subscript error
    // reaches the caller.
    EXPECT_EQ(errorOf([&] { RotateToFit(X, Y); }), err::Subscript);
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{box("Error: Check matrix product", 48)});
}

// The outer list holds families, the inner ones their specimens.
T_MorfoPop population(std::vector<std::vector<Matrix>> families) {
    T_MorfoPop p;
    for (auto& fam : families) {
        T_MorfoFam f;
        for (auto& m : fam) f.MIndiv.push_back(T_MorfoIndiv{m});
        p.MFam.push_back(f);
    }
    return p;
}

TEST_F(ConfigurationTest, MeanConfiguration) {
    EXPECT_TRUE(sameBits(dblMeanConfiguration({population({{kKite}})}), kKite));

    const Matrix a = mat({{0, 0}, {4, 1}});
    const Matrix b = mat({{2, -2}, {0, 3}});
    const Matrix c = mat({{1, 5}, {2, 2}, {99, 99}});  // rows beyond k are ignored
    EXPECT_TRUE(sameBits(dblMeanConfiguration({population({{a}}), population({{b}})}), mat({{1, -1}, {2, 2}})));
    // Specimens count equally, whatever their family: the first x is (0 + 2 + 1) / 3 = 1 and the
    // first y (0 - 2 + 5) / 3 = 1. Averaging family means would give y = 2.
    EXPECT_TRUE(sameBits(dblMeanConfiguration({population({{a, b}, {c}})}), mat({{1, 1}, {2, 2}})));

    // Too few landmarks in a later individual; nothing to start from.
    EXPECT_EQ(errorOf([&] { dblMeanConfiguration({population({{c, a}})}); }), err::Subscript);
    EXPECT_EQ(errorOf([] { dblMeanConfiguration({}); }), err::Subscript);
    EXPECT_EQ(errorOf([] { dblMeanConfiguration({T_MorfoPop{}}); }), err::Subscript);
}

TEST_F(ConfigurationTest, MeanConfigurationCountsIn16Bits) {
    const Matrix one = mat({{1, 2}});
    // 32767 is the largest signed 16-bit count; one more specimen overflows it.
    std::vector<Matrix> many(32767, one);
    EXPECT_TRUE(sameBits(dblMeanConfiguration({population({many})}), one));
    many.push_back(one);
    EXPECT_EQ(errorOf([&] { dblMeanConfiguration({population({many})}); }), err::Overflow);
}

TEST_F(ConfigurationTest, CentroidAndCentroidSize) {
    EXPECT_EQ(dblCentroidM(kSquare), (std::vector<double>{1, 1}));
    // The corners lie at squared distance 2 from the centroid (1, 1), so the size is the root of 4
    // x 2 = 8.
    EXPECT_EQ(dblCentroidSizeM(kSquare), std::sqrt(8.0));
    EXPECT_EQ(dblCentroidM(mat({{3, -4}})), (std::vector<double>{3, -4}));
    EXPECT_EQ(dblCentroidSizeM(mat({{3, -4}})), 0.0);
    EXPECT_EQ(errorOf([] { dblCentroidM(Matrix()); }), err::Subscript);
    EXPECT_EQ(errorOf([] { dblCentroidSizeM(Matrix(32768, 2)); }), err::Overflow);
    // The coordinates are valid doubles, but the square of 1e200 is not.
    EXPECT_EQ(errorOf([] { dblCentroidSizeM(mat({{1e200, 0}, {-1e200, 0}})); }), err::Overflow);
}

}  // namespace
}  // namespace kervano::testing
