// Transpose, product, difference, scalar scaling, trace, Kronecker product and constructors.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_test_support.h"
#include "reference_algorithms.h"

namespace kervano::testing {
namespace {

// Checks the basic matrix operations against hand-worked values, literal reference loops and their
// failure behaviour. Failures take three forms: product, difference, trace and Kronecker product
// show a box and return an empty matrix or 0; scaling and copying return false without a box;
// transpose and the constructors raise an error number. The recorded boxes persist within a test,
// so they are cleared or counted between steps. Results are compared with sameBits, which makes
// rounding and the sign of zero part of the contract.
const char* const kProduct = "Error: Check matrix product";
const char* const kSubtract = "Error: Check matrix substraction";

using DenseTest = MatrixTest;

TEST_F(DenseTest, TransposeOfAConfigurationAndBack) {
    const Matrix config = mat({{1, 2}, {3, 4}, {5, 6}});
    const Matrix t = dblTransposeM(config);
    EXPECT_TRUE(sameBits(t, mat({{1, 3, 5}, {2, 4, 6}})));
    EXPECT_TRUE(sameBits(dblTransposeM(t), config));
    // Larger than one tile in both directions.
    const Matrix big = randomMatrix(70, 45, 3);
    // 70 x 45 is not square, so swapped row and column indexes would show up as well.
    EXPECT_TRUE(sameBits(dblTransposeM(big), transposed(big)));
    EXPECT_EQ(errorOf([] { dblTransposeM(Matrix()); }), err::Subscript);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DenseTest, ProductCases) {
    struct Case {
        const char* name;
        // In the first case the entry 8 is 1 x 2 + 2 x 3; in the overflow case 1e200 x 1e200
        // leaves the range of a double.
        Matrix A, B, expected;  // empty expected: failure
    };
    const std::vector<Case> cases = {
        {"3x2 by 2x4", mat({{1, 2}, {3, 4}, {5, 6}}), mat({{1, 0, 2, -1}, {0, 1, 3, 2}}),
         mat({{1, 2, 8, 3}, {3, 4, 18, 5}, {5, 6, 28, 7}})},
        {"1x1", mat({{3}}), mat({{-2.5}}), mat({{-7.5}})},
        {"3x2 by 3x2", mat({{1, 2}, {3, 4}, {5, 6}}), mat({{1, 2}, {3, 4}, {5, 6}}), Matrix()},
        {"empty A", Matrix(), mat({{1}}), Matrix()},
        {"empty B", mat({{1}}), Matrix(), Matrix()},
        {"overflow", mat({{1e200, 1}}), mat({{1e200}, {1}}), Matrix()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes of the previous case would otherwise be counted with this one.
        ui.boxes.clear();
        const Matrix C = dblProductM(c.A, c.B);
        EXPECT_TRUE(sameBits(C, c.expected));
        if (c.expected.empty())
            EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{box(kProduct, 48)});
        else
            EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(DenseTest, ProductMatchesTheLiteralLoopsBitForBit) {
    // Shapes straddle the tiles (128 inner, 256 columns) and the four-row blocks.
    struct Shape {
        int m, k, n;
    };
    // 130 and 300 pass the inner tile of 128, 261 and 300 columns pass 256, and 7 = 4 + 3 or 37 =
    // 9 x 4 + 1 rows leave a remainder after the blocks of four.
    for (const Shape s : {Shape{7, 130, 261}, Shape{37, 53, 300}, Shape{1, 1, 1}, Shape{5, 300, 3}, Shape{64, 64, 64}}) {
        SCOPED_TRACE(std::to_string(s.m) + "x" + std::to_string(s.k) + "x" + std::to_string(s.n));
        const Matrix A = randomMatrix(s.m, s.k, 11);
        const Matrix B = randomMatrix(s.k, s.n, 12, -1e3, 1e3);
        // Floating-point sums depend on the order of their terms, so a faster product has to add
        // them in the same order as the plain loops.
        EXPECT_TRUE(sameBits(dblProductM(A, B), reference::product(A, B)));
    }
    // Each sum starts at +0, so a product of -0 terms is +0.
    const Matrix C = dblProductM(mat({{-1.0}}), mat({{0.0}}));
    // -1 x 0 is -0, and +0 + -0 is +0; the sign bit is tested because == treats both zeros as
    // equal.
    EXPECT_FALSE(std::signbit(C(0, 0)));
}

TEST_F(DenseTest, SubtractCases) {
    EXPECT_TRUE(sameBits(dblSubtractM(mat({{5, 1}, {2, 0}}), mat({{1, 2}, {3, -4}})), mat({{4, -1}, {-1, 4}})));
    const Matrix A = mat({{1.5, 2}, {3, 4}});
    EXPECT_TRUE(sameBits(dblSubtractM(A, A), Matrix(2, 2)));
    EXPECT_TRUE(ui.boxes.empty());

    EXPECT_TRUE(dblSubtractM(A, mat({{1, 2, 3}, {4, 5, 6}})).empty());
    EXPECT_TRUE(dblSubtractM(A, Matrix()).empty());
    // 1e308 - (-1e308) = 2e308 exceeds the largest double, about 1.8e308.
    EXPECT_TRUE(dblSubtractM(mat({{1e308}}), mat({{-1e308}})).empty());
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>(3, box(kSubtract, 48)));

    // The result is dimensioned from A before the trap: an empty A reaches the caller.
    ui.boxes.clear();
    EXPECT_EQ(errorOf([&] { dblSubtractM(Matrix(), A); }), err::Subscript);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DenseTest, ScalarScalingInPlace) {
    Matrix M = mat({{2, 4}, {6, 8}});
    EXPECT_TRUE(divmescalar(M, 2.0));
    EXPECT_TRUE(sameBits(M, mat({{1, 2}, {3, 4}})));
    EXPECT_TRUE(prodMescalar(M, -0.5));
    EXPECT_TRUE(sameBits(M, mat({{-0.5, -1}, {-1.5, -2}})));

    Matrix Z = mat({{2, 4}, {0, 8}});
    // A zero divisor is refused before an element changes, unlike the overflows below, which stop
    // halfway.
    EXPECT_FALSE(divmescalar(Z, 0.0));
    EXPECT_TRUE(sameBits(Z, mat({{2, 4}, {0, 8}})));

    // Rows outer: the elements before the one that overflows keep their new values.
    Matrix P = mat({{1, 2}, {1e300, 3}});
    // 1e300 x 1e10 overflows in the second row, so the first row is already scaled while the 3
    // after it is not; a caller that gets false may hold a partly changed matrix.
    EXPECT_FALSE(prodMescalar(P, 1e10));
    EXPECT_TRUE(sameBits(P, mat({{1e10, 2e10}, {1e300, 3}})));
    Matrix Q = mat({{1, 2}, {1e300, 3}});
    EXPECT_FALSE(divmescalar(Q, 1e-10));
    // Written as divisions because 1 / 1e-10 need not have the same last bit as 1e10.
    EXPECT_TRUE(sameBits(Q, mat({{1 / 1e-10, 2 / 1e-10}, {1e300, 3}})));

    Matrix E;
    EXPECT_FALSE(prodMescalar(E, 2.0));
    EXPECT_FALSE(divmescalar(E, 2.0));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DenseTest, TraceCases) {
    struct Case {
        const char* name;
        Matrix M;
        double expected;
        // A trace of 0 is also a valid result, so the box is what tells a failure from it.
        bool warns;
    };
    const std::vector<Case> cases = {
        {"1x1", mat({{5}}), 5, false},
        {"3x3", mat({{1, 9, 9}, {9, -2, 9}, {9, 9, 0.5}}), -0.5, false},
        {"2x3", mat({{1, 2, 3}, {4, 5, 6}}), 0, true},
        {"empty", Matrix(), 0, true},
        {"overflow", mat({{1e308, 0}, {0, 1e308}}), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        EXPECT_EQ(dblTraza(c.M), c.expected);
        EXPECT_EQ(ui.boxes.size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_EQ(ui.boxes[0], box("Error: Check Traza", 48));
        }
    }
}

TEST_F(DenseTest, KroneckerProduct) {
    const Matrix B = mat({{1, 2}, {3, 4}});
    EXPECT_TRUE(sameBits(dblKronecker(mat({{-2}}), B), mat({{-2, -4}, {-6, -8}})));

    const Matrix A23 = randomMatrix(2, 3, 5);
    const Matrix B45 = randomMatrix(4, 5, 6);
    const Matrix K = dblKronecker(A23, B45);
    ASSERT_EQ(K.rows(), 8);
    ASSERT_EQ(K.cols(), 15);
    // Element (k, l) of block (i, j) lies at (4i + k, 5j + l); here row 1 x 4 + 2 = 6 and column 2
    // x 5 + 3 = 13.
    EXPECT_EQ(K(1 * 4 + 2, 2 * 5 + 3), A23(1, 2) * B45(2, 3));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 5; ++l) EXPECT_EQ(K(i * 4 + k, j * 5 + l), A23(i, j) * B45(k, l));
    EXPECT_TRUE(ui.boxes.empty());

    // 200 x 200 rows exceed the 16-bit count; empty arguments and overflow are trapped too.
    EXPECT_TRUE(dblKronecker(Matrix(200, 1, 1.0), Matrix(200, 1, 1.0)).empty());
    EXPECT_TRUE(dblKronecker(Matrix(), B).empty());
    EXPECT_TRUE(dblKronecker(mat({{1e200}}), mat({{1e200}})).empty());
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>(3, box("Error: Check Kronecker", 48)));
}

TEST_F(DenseTest, Constructors) {
    EXPECT_TRUE(sameBits(dblDiagM({1, 2, 3}), mat({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}})));
    EXPECT_EQ(errorOf([] { dblDiagM({}); }), err::Subscript);

    Matrix M = mat({{9, 9, 9, 9}});
    // The 1 x 4 matrix is replaced by a 3 x 3 one; its old size and contents do not matter.
    EXPECT_TRUE(blncreateDI(M, 3, 1.0));
    EXPECT_TRUE(sameBits(M, identity(3)));
    EXPECT_TRUE(blnCreateConstM(M, 2, 7.5));
    EXPECT_TRUE(sameBits(M, mat({{7.5, 7.5}, {7.5, 7.5}})));
    // The re-dimensioning is not trapped.
    EXPECT_EQ(errorOf([&] { blncreateDI(M, 0, 1.0); }), err::Subscript);
    EXPECT_EQ(errorOf([&] { blnCreateConstM(M, -3, 1.0); }), err::Subscript);
    // With n - 1 as the upper bound, -32768 needs -32769, which 16 bits cannot hold, while -3
    // gives a representable but invalid -4.
    EXPECT_EQ(errorOf([&] { blncreateDI(M, -32768, 1.0); }), err::Overflow);

    const Matrix src = randomMatrix(3, 4, 8);
    Matrix dest = mat({{1}});
    EXPECT_TRUE(blnCopyM(dest, src));
    EXPECT_TRUE(sameBits(dest, src));
    // A failed copy leaves the destination as it was, which the next check confirms.
    EXPECT_FALSE(blnCopyM(dest, Matrix()));
    EXPECT_TRUE(sameBits(dest, src));
    EXPECT_TRUE(ui.boxes.empty());
}

// An upper bound of 32767 cannot be walked by a 16-bit counter.
TEST_F(DenseTest, DimensionOf32768Overflows) {
    const Matrix tall(32768, 1, 1.0);
    const Matrix wide(1, 32768, 1.0);
    // The longest dimension that still works: its last index, 32766, leaves the counter room for
    // one more step.
    const Matrix ok(32767, 1, 1.0);
    EXPECT_EQ(errorOf([&] { dblTransposeM(tall); }), err::Overflow);
    EXPECT_EQ(errorOf([&] { dblTransposeM(wide); }), err::Overflow);
    EXPECT_EQ(dblTransposeM(ok).cols(), 32767);
    EXPECT_EQ(errorOf([&] { dblDiagM(std::vector<double>(32768, 1.0)); }), err::Overflow);

    EXPECT_TRUE(dblProductM(wide, tall).empty());  // inner dimension
    EXPECT_TRUE(dblProductM(tall, mat({{1}})).empty());
    EXPECT_TRUE(dblSubtractM(tall, tall).empty());
    // The order follows the three calls above: two products, then the difference.
    EXPECT_EQ(ui.boxes, (std::vector<RecordedBox>{box(kProduct, 48), box(kProduct, 48), box(kSubtract, 48)}));

    Matrix m = tall;
    EXPECT_FALSE(prodMescalar(m, 2.0));
    EXPECT_FALSE(divmescalar(m, 2.0));
    EXPECT_TRUE(sameBits(m, tall));
    Matrix dest;
    EXPECT_FALSE(blnCopyM(dest, wide));
    // Still the three boxes from before: scaling and copying report the overflow through their
    // return value alone.
    EXPECT_EQ(ui.boxes.size(), 3u);
}

}  // namespace
}  // namespace kervano::testing
