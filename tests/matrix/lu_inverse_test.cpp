// LU decomposition, substitution and inverse.
#include <gtest/gtest.h>

#include "matrix_test_support.h"
#include "reference_algorithms.h"

namespace kervano::testing {
namespace {

const char* const kSingular = "Singular matrix in routine blnLuDcmp";
const std::string kInverseWarning = "Error:Check dblInverseM. \xC2\xA1Probably singular matrix!";

using LuTest = MatrixTest;

TEST_F(LuTest, InverseCases) {
    struct Case {
        const char* name;
        Matrix A;
        Matrix inverse;      // empty: failure
        Matrix leftBehind;   // what the caller's matrix holds afterwards (empty: not checked)
        std::vector<RecordedBox> boxes;
    };
    const std::vector<Case> cases = {
        {"1x1", mat({{4}}), mat({{0.25}}), mat({{4}}), {}},
        {"1x1 zero", mat({{0}}), Matrix(), mat({{0}}), {box(kSingular, 0), box(kInverseWarning, 48)}},
        {"exchange", mat({{0, 1}, {1, 0}}), mat({{0, 1}, {1, 0}}), mat({{1, 0}, {0, 1}}), {}},
        // Second pivot 1 - 0.5*2 = 0: 1e-20 stays on the diagonal of the exchanged rows.
        {"singular 2x2", mat({{2, 1}, {4, 2}}), Matrix(), mat({{4, 2}, {0.5, 1e-20}}),
         {box(kSingular, 0), box(kInverseWarning, 48)}},
        {"zero row", mat({{1, 2}, {0, 0}}), Matrix(), mat({{1, 2}, {0, 0}}), {box(kSingular, 0), box(kInverseWarning, 48)}},
        {"2x3", mat({{1, 2, 3}, {4, 5, 6}}), Matrix(), mat({{1, 2, 3}, {4, 5, 6}}), {box(kInverseWarning, 48)}},
        // 1/big overflows for a subnormal row maximum: a trapped error, no singular message.
        {"subnormal", mat({{4e-320}}), Matrix(), Matrix(), {box(kInverseWarning, 48)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        Matrix A = c.A;
        const Matrix inv = dblInverseM(A);
        EXPECT_TRUE(sameBits(inv, c.inverse));
        if (!c.leftBehind.empty()) {
            EXPECT_TRUE(sameBits(A, c.leftBehind));
        }
        EXPECT_EQ(ui.boxes, c.boxes);
    }
    EXPECT_EQ(errorOf([] {
                  Matrix empty;
                  dblInverseM(empty);
              }),
              err::Subscript);
}

TEST_F(LuTest, DecompositionRecordsPivotsAndParity) {
    // Equal scaled candidates in column 0: the lower row wins.
    Matrix a = mat({{1, 0}, {1, 1}});
    std::vector<i16> indx;
    double d = 0;
    ASSERT_TRUE(blnLuDcmp(a, indx, d));
    EXPECT_EQ(indx, (std::vector<i16>{1, 1}));
    EXPECT_EQ(d, -1.0);
    EXPECT_TRUE(sameBits(a, mat({{1, 1}, {1, -1}})));

    Matrix e = mat({{0, 1}, {1, 0}});
    ASSERT_TRUE(blnLuDcmp(e, indx, d));
    EXPECT_EQ(indx, (std::vector<i16>{1, 1}));
    EXPECT_EQ(d, -1.0);

    Matrix ns = mat({{1, 2, 3}, {4, 5, 6}});
    EXPECT_FALSE(blnLuDcmp(ns, indx, d));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(errorOf([&] {
                  Matrix empty;
                  blnLuDcmp(empty, indx, d);
              }),
              err::Subscript);
}

TEST_F(LuTest, SubstitutionSolvesAndFailsSilently) {
    // (4 7; 2 6) x = (1, 2): x = (0.6 - 1.4, -0.2 + 0.8) = (-0.8, 0.6).
    Matrix a = mat({{4, 7}, {2, 6}});
    std::vector<i16> indx;
    double d;
    ASSERT_TRUE(blnLuDcmp(a, indx, d));
    std::vector<double> b{1, 2};
    ASSERT_TRUE(blnLuBksb(a, indx, b));
    EXPECT_NEAR(b[0], -0.8, 1e-15);
    EXPECT_NEAR(b[1], 0.6, 1e-15);

    std::vector<double> shortB{1};
    EXPECT_FALSE(blnLuBksb(a, indx, shortB));
    std::vector<i16> badIndx{5, 1};
    std::vector<double> b2{1, 2};
    EXPECT_FALSE(blnLuBksb(a, badIndx, b2));
    EXPECT_FALSE(blnLuBksb(mat({{1, 2}}), indx, b2));
    EXPECT_FALSE(blnLuBksb(Matrix(), indx, b2));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LuTest, InverseTimesInputIsTheIdentity) {
    for (int n : {3, 17, 60}) {
        SCOPED_TRACE(n);
        const Matrix A = randomMatrix(n, n, 100 + n);
        Matrix work = A;
        const Matrix inv = dblInverseM(work);
        ASSERT_FALSE(inv.empty());
        EXPECT_FALSE(sameBits(work, A));  // the caller's matrix now holds the decomposition
        EXPECT_LT(maxAbsDiff(mul(A, inv), identity(n)), 1e-11);
        EXPECT_LT(maxAbsDiff(mul(inv, A), identity(n)), 1e-11);
    }
    Matrix hand = mat({{4, 7}, {2, 6}});
    EXPECT_LT(maxAbsDiff(dblInverseM(hand), mat({{0.6, -0.7}, {-0.2, 0.4}})), 1e-15);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LuTest, MatchesTheLiteralAlgorithmBitForBit) {
    // A random matrix, and one with many equal scaled candidates (integer entries, repeated rows
    // up to a factor).
    Matrix ties = randomMatrix(40, 40, 7);
    for (double& x : ties.data()) x = std::round(x * 3);
    for (int j = 0; j < 40; ++j) ties(39, j) = 2 * ties(5, j) + (j == 39 ? 1 : 0);
    for (const Matrix& A : {randomMatrix(57, 57, 9), ties}) {
        Matrix mine = A, ref = A;
        std::vector<i16> indx;
        std::vector<int> refIndx;
        double d = 0, refD = 0;
        const bool ok = blnLuDcmp(mine, indx, d);
        ASSERT_EQ(ok, reference::ludcmp(ref, refIndx, refD) == 0);
        EXPECT_TRUE(sameBits(mine, ref));
        EXPECT_EQ(d, refD);
        EXPECT_EQ(std::vector<int>(indx.begin(), indx.end()), refIndx);

        Matrix inv1 = A, inv2 = A;
        EXPECT_TRUE(sameBits(dblInverseM(inv1), reference::inverse(inv2)));
    }
}

// A pivot that is not exactly zero but so small that the solution overflows: the decomposition
// succeeds, a column cannot be solved, and the inverse fails instead of coming back partly
// computed.
TEST_F(LuTest, ColumnThatOverflowsFailsTheInverse) {
    const double e = 1e-300;
    const Matrix A = mat({{e, e}, {e, e * (1 + 0x1p-52)}});
    Matrix lu = A;
    std::vector<i16> indx;
    double d;
    ASSERT_TRUE(blnLuDcmp(lu, indx, d));
    Matrix work = A;
    EXPECT_TRUE(dblInverseM(work).empty());
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{box(kInverseWarning, 48)});
}

}  // namespace
}  // namespace kervano::testing
