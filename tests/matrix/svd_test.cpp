// Singular value decomposition and its scalar helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_test_support.h"
#include "reference_algorithms.h"

namespace kervano::testing {
namespace {

using SvdTest = MatrixTest;

struct Svd {
    Matrix u;
    std::vector<double> w;
    Matrix v;
};

Svd decompose(const Matrix& A) {
    Svd r{A, std::vector<double>(static_cast<std::size_t>(A.cols())), Matrix(A.cols(), A.cols())};
    SvdCmp(r.u, static_cast<i16>(A.rows()), static_cast<i16>(A.cols()), r.w, r.v);
    return r;
}

// U diag(w) V^T.
Matrix rebuild(const Svd& s) {
    Matrix uw = s.u;
    for (int i = 0; i < uw.rows(); ++i)
        for (int j = 0; j < uw.cols(); ++j) uw(i, j) *= s.w[static_cast<std::size_t>(j)];
    return mul(uw, transposed(s.v));
}

TEST_F(SvdTest, HandWorkedCases) {
    struct Case {
        const char* name;
        Matrix A;
        std::vector<double> w;
        Matrix u, v;  // empty: not checked here
    };
    const std::vector<Case> cases = {
        {"diag(3,-2)", mat({{3, 0}, {0, -2}}), {3, 2}, mat({{-1, 0}, {0, -1}}), mat({{-1, 0}, {0, 1}})},
        {"zero 2x2", Matrix(2, 2), {0, 0}, identity(2), identity(2)},
        {"(-5)", mat({{-5}}), {5}, mat({{-1}}), mat({{1}})},
        {"proportional columns", mat({{1, 2}, {2, 4}, {3, 6}}), {0, std::sqrt(70.0)}, Matrix(), Matrix()},
        {"(1,2;3,4)", mat({{1, 2}, {3, 4}}), {std::sqrt(15 - std::sqrt(221.0)), std::sqrt(15 + std::sqrt(221.0))},
         Matrix(), Matrix()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Svd s = decompose(c.A);
        ASSERT_EQ(s.w.size(), c.w.size());
        for (std::size_t i = 0; i < c.w.size(); ++i) EXPECT_NEAR(s.w[i], c.w[i], 1e-14 * (1 + c.w[i]));
        if (!c.u.empty()) {
            EXPECT_LT(maxAbsDiff(s.u, c.u), 1e-15);
        }
        if (!c.v.empty()) {
            EXPECT_LT(maxAbsDiff(s.v, c.v), 1e-15);
        }
        EXPECT_LT(maxAbsDiff(rebuild(s), c.A), 1e-14);
    }
    EXPECT_NEAR(decompose(mat({{1, 2}, {3, 4}})).w[0], 0.36597, 5e-6);
    EXPECT_NEAR(decompose(mat({{1, 2}, {3, 4}})).w[1], 5.46499, 5e-6);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SvdTest, FactorsAreOrthonormalAndRebuildTheInput) {
    struct Shape {
        int m, n;
    };
    for (const Shape sh : {Shape{40, 7}, Shape{7, 7}, Shape{200, 30}, Shape{3, 2}, Shape{1, 1}, Shape{2, 1}}) {
        SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
        const Matrix A = randomMatrix(sh.m, sh.n, 31u * static_cast<unsigned>(sh.m) + static_cast<unsigned>(sh.n));
        const Svd s = decompose(A);
        for (double x : s.w) EXPECT_GE(x, 0.0);
        EXPECT_LT(maxAbsDiff(rebuild(s), A), 1e-13);
        EXPECT_LT(maxAbsDiff(mul(transposed(s.u), s.u), identity(sh.n)), 1e-13);
        EXPECT_LT(maxAbsDiff(mul(transposed(s.v), s.v), identity(sh.n)), 1e-13);
    }
    // Fewer rows than columns: U cannot have orthonormal columns, but the product and V hold.
    for (const Shape sh : {Shape{9, 14}, Shape{2, 5}, Shape{1, 3}}) {
        SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
        const Matrix A = randomMatrix(sh.m, sh.n, 5);
        const Svd s = decompose(A);
        EXPECT_LT(maxAbsDiff(rebuild(s), A), 1e-13);
        EXPECT_LT(maxAbsDiff(mul(transposed(s.v), s.v), identity(sh.n)), 1e-13);
    }
    // Rank 2 in 6 columns: four zero singular values, still orthonormal factors.
    Matrix low(20, 6);
    const Matrix p = randomMatrix(20, 2, 4), q = randomMatrix(2, 6, 5);
    low = mul(p, q);
    const Svd s = decompose(low);
    int zeros = 0;
    for (double x : s.w) zeros += x < 1e-12;
    EXPECT_EQ(zeros, 4);
    EXPECT_LT(maxAbsDiff(rebuild(s), low), 1e-13);
    EXPECT_LT(maxAbsDiff(mul(transposed(s.v), s.v), identity(6)), 1e-13);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SvdTest, MatchesTheLiteralAlgorithmBitForBit) {
    struct Shape {
        int m, n;
        unsigned seed;
    };
    const std::vector<Shape> shapes = {{50, 12, 1}, {12, 12, 2}, {300, 40, 3}, {9, 14, 4}, {2, 5, 5}, {1, 3, 6}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.m) + "x" + std::to_string(sh.n));
        const Matrix A = randomMatrix(sh.m, sh.n, sh.seed);
        Matrix refU = A, refV(sh.n, sh.n);
        std::vector<double> refW(static_cast<std::size_t>(sh.n));
        ASSERT_EQ(reference::svdcmp(refU, sh.m, sh.n, refW, refV), 0);
        const Svd s = decompose(A);
        EXPECT_TRUE(sameBits(s.u, refU));
        EXPECT_TRUE(sameBits(s.w, refW));
        EXPECT_TRUE(sameBits(s.v, refV));
    }
    // Repeated and zero singular values (an orthogonal-like integer matrix, a rank-1 matrix).
    for (const Matrix& A : {mat({{1, 1, 0}, {1, -1, 0}, {0, 0, 2}, {0, 0, 0}}), mat({{1, 2, 3}, {2, 4, 6}, {3, 6, 9}})}) {
        Matrix refU = A, refV(3, 3);
        std::vector<double> refW(3);
        reference::svdcmp(refU, A.rows(), 3, refW, refV);
        const Svd s = decompose(A);
        EXPECT_TRUE(sameBits(s.u, refU));
        EXPECT_TRUE(sameBits(s.w, refW));
        EXPECT_TRUE(sameBits(s.v, refV));
    }
}

// The stated tolerance is none: values, vectors and so the sign of every column are the literal
// algorithm's to the bit, on every kind of matrix; the factors also rebuild the input.
TEST_F(SvdTest, MatchesTheLiteralAlgorithmOnHardMatrices) {
    for (const HardMatrix& c : hardMatrices()) {
        SCOPED_TRACE(c.name);
        const int m = c.A.rows(), n = c.A.cols();
        Matrix refU = c.A, refV(n, n);
        std::vector<double> refW(static_cast<std::size_t>(n));
        reference::svdcmp(refU, m, n, refW, refV);
        const Svd s = decompose(c.A);
        EXPECT_TRUE(sameBits(s.u, refU));
        EXPECT_TRUE(sameBits(s.w, refW));
        EXPECT_TRUE(sameBits(s.v, refV));
        double scale = 0;
        for (double x : c.A.data()) scale = std::max(scale, std::fabs(x));
        EXPECT_LE(maxAbsDiff(rebuild(s), c.A), 1e-13 * scale);
        EXPECT_LT(maxAbsDiff(mul(transposed(s.v), s.v), identity(n)), 1e-13);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SvdTest, WritesOnlyThePartItIsGiven) {
    // w and v larger than needed, a with more rows and columns than m x n.
    Matrix a = randomMatrix(6, 5, 77);
    const Matrix original = a;
    std::vector<double> w(7, 42.0);
    Matrix v(6, 6, 42.0);
    SvdCmp(a, 4, 3, w, v);
    EXPECT_EQ(w[3], 42.0);
    EXPECT_EQ(v(5, 5), 42.0);
    EXPECT_EQ(v(0, 3), 42.0);
    for (int j = 0; j < 5; ++j) EXPECT_EQ(a(5, j), original(5, j));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a(i, 4), original(i, 4));
}

TEST_F(SvdTest, ArgumentsTooSmallRaiseSubscript) {
    std::vector<double> w(2);
    Matrix v(2, 2);
    Matrix a = mat({{1, 2}, {3, 4}});
    EXPECT_EQ(errorOf([&] {
                  std::vector<double> small(1);
                  SvdCmp(a, 2, 2, small, v);
              }),
              err::Subscript);
    EXPECT_EQ(errorOf([&] {
                  Matrix small(1, 2);
                  SvdCmp(a, 2, 2, w, small);
              }),
              err::Subscript);
    EXPECT_EQ(errorOf([&] { SvdCmp(a, 3, 2, w, v); }), err::Subscript);
    EXPECT_EQ(errorOf([&] {
                  Matrix empty;
                  SvdCmp(empty, 2, 2, w, v);
              }),
              err::Subscript);
}

// Singular values below the double range's normal numbers have reciprocals beyond it: the
// decomposition reports "Overflow" to its caller, from the phase that forms them.
TEST_F(SvdTest, SubnormalSingularValuesOverflow) {
    for (const auto& [m, n] : {std::pair{3, 2}, std::pair{40, 12}}) {
        SCOPED_TRACE(m);
        Matrix a = randomMatrix(m, n, 12);
        for (double& x : a.data()) x *= 1e-310;
        std::vector<double> w(static_cast<std::size_t>(n));
        Matrix v(n, n);
        EXPECT_EQ(errorOf([&] { SvdCmp(a, static_cast<i16>(m), static_cast<i16>(n), w, v); }), err::Overflow);
    }
}

// Values near the bottom of the double range: the products of the shift underflow to 0 after
// some QR steps, and the decomposition fails with "Division by zero". U and V are left with the
// rotations of the steps done, as the literal routine leaves them at that point: some number of
// steps of it (not none) gives the same a, w and v to the bit.
TEST_F(SvdTest, AFailureDuringTheIterationsLeavesTheStepsDone) {
    const int m = 40, n = 12;
    Matrix input = randomMatrix(m, n, 12);
    for (double& x : input.data()) x *= 2e-156;
    Matrix a = input, v(n, n);
    std::vector<double> w(static_cast<std::size_t>(n));
    ASSERT_EQ(errorOf([&] { SvdCmp(a, m, n, w, v); }), err::DivisionByZero);
    long steps = -1;
    for (long s = 0; s <= 1000 && steps < 0; ++s) {
        Matrix refA = input, refV(n, n);
        std::vector<double> refW(static_cast<std::size_t>(n));
        reference::svdcmp(refA, m, n, refW, refV, s);
        if (sameBits(a, refA) && sameBits(w, refW) && sameBits(v, refV)) steps = s;
    }
    EXPECT_GT(steps, 0);
}

TEST(SvdScalars, Values) {
    EXPECT_EQ(dblPythag(3, 4), 5.0);
    EXPECT_EQ(dblPythag(-4, 3), 5.0);
    EXPECT_EQ(dblPythag(0, 0), 0.0);
    EXPECT_EQ(dblPythag(1e300, 1e300), 1e300 * std::sqrt(2.0));  // no overflow of the squares
    EXPECT_EQ(dblSign(-2, 0), 2.0);
    EXPECT_EQ(dblSign(2, -0.5), -2.0);
    EXPECT_EQ(intMin(3, -1), -1);
    EXPECT_EQ(intMin(2, 2), 2);
    EXPECT_EQ(dblMax(1, 2), 2.0);
    EXPECT_EQ(dblMax(2, 1), 2.0);
}

}  // namespace
}  // namespace kervano::testing
