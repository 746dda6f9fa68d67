// Jacobi eigen-decomposition and eigen sort.
#include <gtest/gtest.h>

#include <cmath>

#include "matrix_test_support.h"
#include "reference_algorithms.h"

namespace kervano::testing {
namespace {

using JacobiTest = MatrixTest;

// The bending energy matrix of the first configuration of the bundled sample: the upper-left
// k x k block of the inverse of its spline system [U Q; Q^T 0].
Matrix sampleBendingEnergy() {
    const std::string text = readBytes(std::string(KERVANO_DATA_DIR) + "/sample-points.txt");
    std::vector<std::pair<double, double>> points;
    std::size_t at = text.find("\r\n") + 2;
    at = text.find("\r\n", at) + 2;  // the marker and the first individual line
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) break;  // the second individual line
        points.emplace_back(std::stod(line.substr(0, space)), std::stod(line.substr(space + 1)));
    }
    const int k = static_cast<int>(points.size());
    Matrix L(k + 3, k + 3);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
            const double dx = points[i].first - points[j].first, dy = points[i].second - points[j].second;
            const double r2 = dx * dx + dy * dy;
            L(i, j) = i == j ? 0.0 : r2 * std::log(r2);
        }
        const double q[3] = {1.0, points[i].first, points[i].second};
        for (int a = 0; a < 3; ++a) L(i, k + a) = L(k + a, i) = q[a];
    }
    const Matrix inverse = reference::inverse(L);
    Matrix B(k, k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) B(i, j) = inverse(i, j);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < i; ++j) B(i, j) = B(j, i);
    return B;
}

struct Eigen {
    std::vector<double> d;
    Matrix v;
    long nrot = -1;
};

Eigen eigen(Matrix& a) {
    Eigen e{std::vector<double>(static_cast<std::size_t>(a.rows())), Matrix(a.rows(), a.rows()), -1};
    jacobi(a, static_cast<i16>(a.rows()), e.d, e.v, e.nrot);
    return e;
}

TEST_F(JacobiTest, HandWorkedCases) {
    const double r = 1 / std::sqrt(2.0);
    struct Case {
        const char* name;
        Matrix a;
        std::vector<double> d;
        Matrix v;
        int nrot;
    };
    const std::vector<Case> cases = {
        {"diagonal", mat({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}), {3, -1, 2}, identity(3), 0},
        {"(2,1;1,2)", mat({{2, 1}, {1, 2}}), {1, 3}, mat({{r, r}, {-r, r}}), 1},
        {"1x1", mat({{-7}}), {-7}, mat({{1}}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix a = c.a;
        const Eigen e = eigen(a);
        EXPECT_EQ(e.nrot, c.nrot);
        for (std::size_t i = 0; i < c.d.size(); ++i) EXPECT_NEAR(e.d[i], c.d[i], 1e-15);
        EXPECT_LT(maxAbsDiff(e.v, c.v), 1e-15);
    }
    EXPECT_TRUE(ui.boxes.empty());

    Matrix a = mat({{2, 1}, {1, 2}});
    Eigen e = eigen(a);
    EigSrt(e.d, e.v);
    EXPECT_NEAR(e.d[0], 3, 1e-15);
    EXPECT_NEAR(e.d[1], 1, 1e-15);
    EXPECT_LT(maxAbsDiff(e.v, mat({{r, r}, {r, -r}})), 1e-15);
}

TEST_F(JacobiTest, EigenvectorsDiagonaliseTheMatrix) {
    for (int n : {4, 12, 30}) {
        SCOPED_TRACE(n);
        const Matrix S = randomSymmetric(n, 50u + static_cast<unsigned>(n));
        Matrix a = S;
        const Eigen e = eigen(a);
        Matrix lambda(n, n);
        for (int i = 0; i < n; ++i) lambda(i, i) = e.d[static_cast<std::size_t>(i)];
        EXPECT_LT(maxAbsDiff(mul(mul(e.v, lambda), transposed(e.v)), S), 1e-13);
        EXPECT_LT(maxAbsDiff(mul(transposed(e.v), e.v), identity(n)), 1e-13);
        // The diagonal and the lower triangle are left as they were; the upper one is consumed.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) EXPECT_EQ(a(i, j), S(i, j));
        double upper = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) upper += std::fabs(a(i, j));
        EXPECT_EQ(upper, 0.0);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// Sizes on either side of a block of 32 rows, and ones whose sweeps hold more rotations than
// wait to be applied at once.
TEST_F(JacobiTest, MatchesTheLiteralAlgorithmBitForBit) {
    for (int n : {2, 9, 32, 33, 40, 60, 65, 170}) {
        SCOPED_TRACE(n);
        const Matrix S = randomSymmetric(n, 900u + static_cast<unsigned>(n));
        Matrix mineA = S, refA = S;
        const Eigen e = eigen(mineA);
        std::vector<double> d(static_cast<std::size_t>(n));
        Matrix v(n, n);
        long nrot = 0;
        ASSERT_TRUE(reference::jacobi(refA, n, d, v, nrot));
        EXPECT_TRUE(sameBits(mineA, refA));
        EXPECT_TRUE(sameBits(e.d, d));
        EXPECT_TRUE(sameBits(e.v, v));
        EXPECT_EQ(e.nrot, nrot);
    }
}

// The same on symmetric matrices of every kind: Q diag Q^T with graded, tied and zero
// eigenvalues, a rank-deficient X X^T, and the bending energy matrix of the first configuration
// of the bundled sample (worked out here from its spline system).
TEST_F(JacobiTest, MatchesTheLiteralAlgorithmOnHardMatrices) {
    auto fromEigen = [](const std::vector<double>& values, unsigned seed) {
        const int n = static_cast<int>(values.size());
        const Matrix Q = randomOrthogonal(n, seed);
        Matrix QL = Q;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) QL(i, j) *= values[static_cast<std::size_t>(j)];
        Matrix S = mul(QL, transposed(Q));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j) S(i, j) = S(j, i);
        return S;
    };
    std::vector<double> graded, tied;
    for (int i = 0; i < 30; ++i) graded.push_back(std::pow(10.0, -i / 3.0) * (i % 2 ? -1 : 1));
    for (int i = 0; i < 24; ++i) tied.push_back(i < 6 ? 2.0 : i < 12 ? -1.0 : i < 20 ? 0.5 : 0.0);
    const Matrix X = randomMatrix(35, 4, 31);
    struct Case {
        std::string name;
        Matrix S;
    };
    const std::vector<Case> cases{{"graded eigenvalues", fromEigen(graded, 32)},
                                  {"tied and zero eigenvalues", fromEigen(tied, 33)},
                                  {"rank 4 of 35", mul(X, transposed(X))},
                                  {"bending energy of the sample", sampleBendingEnergy()},
                                  {"random 97", randomSymmetric(97, 34)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix literalA = c.S;
        Eigen literal{std::vector<double>(static_cast<std::size_t>(c.S.rows())), Matrix(c.S.rows(), c.S.rows()), 0};
        ASSERT_TRUE(reference::jacobi(literalA, c.S.rows(), literal.d, literal.v, literal.nrot));
        Matrix a = c.S;
        const Eigen e = eigen(a);
        EXPECT_TRUE(sameBits(a, literalA) && sameBits(e.d, literal.d) && sameBits(e.v, literal.v));
        EXPECT_EQ(e.nrot, literal.nrot);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// Bending-energy matrices of a hundred landmarks and more need more than 32767 rotations: the
// count must not stop the decomposition.
TEST_F(JacobiTest, MoreThan32767RotationsComplete) {
    const int n = 150;
    const Matrix S = randomSymmetric(n, 7);
    Matrix ref = S;
    std::vector<double> d(n);
    Matrix v(n, n);
    long needed = 0;
    ASSERT_TRUE(reference::jacobi(ref, n, d, v, needed));
    ASSERT_GT(needed, 32767);

    Matrix a = S;
    Eigen e{std::vector<double>(n), Matrix(n, n), 0};
    jacobi(a, n, e.d, e.v, e.nrot);
    EXPECT_EQ(e.nrot, needed);
    EXPECT_LT(maxAbsDiff(mul(transposed(e.v), e.v), identity(n)), 1e-12);
    Matrix lambda(n, n);
    for (int i = 0; i < n; ++i) lambda(i, i) = e.d[static_cast<std::size_t>(i)];
    EXPECT_LT(maxAbsDiff(mul(mul(e.v, lambda), transposed(e.v)), S), 1e-9);
    EXPECT_TRUE(ui.boxes.empty());
}

// An eigenvalue that overflows at the end of a sweep stops the decomposition with "Overflow";
// v then holds the rotations done before, as the literal loop leaves it: here the one rotation
// of the first sweep, worked out by its formulas.
TEST_F(JacobiTest, AnOverflowLeavesTheRotationsDoneInV) {
    const double a00 = 1.79e308, a11 = 1.0e308, a01 = 5e307;
    Matrix a = mat({{a00, a01}, {a01, a11}});
    std::vector<double> d(2);
    Matrix v(2, 2);
    long nrot = 0;
    EXPECT_EQ(errorOf([&] { jacobi(a, 2, d, v, nrot); }), err::Overflow);

    const double theta = 0.5 * (a11 - a00) / a01;
    double t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
    if (theta < 0.0) t = -t;
    const double c = 1.0 / std::sqrt(1 + t * t), s = t * c, tau = s / (1.0 + c);
    const Matrix expected = mat({{1.0 - s * (0.0 + 1.0 * tau), 0.0 + s * (1.0 - 0.0 * tau)},
                                 {0.0 - s * (1.0 + 0.0 * tau), 1.0 + s * (0.0 - 1.0 * tau)}});
    EXPECT_TRUE(sameBits(v, expected));
    EXPECT_EQ(nrot, 1);
}

TEST_F(JacobiTest, ArgumentsTooSmallRaiseSubscript) {
    Matrix a = mat({{2, 1}, {1, 2}});
    std::vector<double> d(2), shortD(1);
    Matrix v(2, 2), shortV(2, 1);
    long nrot = 0;
    EXPECT_EQ(errorOf([&] { jacobi(a, 2, shortD, v, nrot); }), err::Subscript);
    EXPECT_EQ(errorOf([&] { jacobi(a, 2, d, shortV, nrot); }), err::Subscript);
    EXPECT_EQ(errorOf([&] { jacobi(a, 3, d, v, nrot); }), err::Subscript);
}

TEST_F(JacobiTest, EigenSortCases) {
    struct Case {
        const char* name;
        std::vector<double> values;
        int columns;
        std::vector<double> sorted;
        std::vector<int> columnOrder;  // original column now at each position
        bool warns;
    };
    const std::vector<Case> cases = {
        {"tiny and ties", {5e-13, -2, 3, 3}, 4, {3, 3, 0, -2}, {2, 3, 0, 1}, false},
        {"already sorted", {4, 2, 1}, 3, {4, 2, 1}, {0, 1, 2}, false},
        {"tiny negative", {-1e-12, 1e-11, -3}, 3, {1e-11, 0, -3}, {1, 0, 2}, false},
        {"single", {-5e-13}, 1, {0}, {0}, false},
        {"extra columns", {1, 2, 3}, 4, {3, 2, 1}, {2, 1, 0, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        Matrix V(3, c.columns);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < c.columns; ++j) V(i, j) = 10 * j + i;
        std::vector<double> x = c.values;
        EigSrt(x, V);
        EXPECT_EQ(x, c.sorted);
        for (int i = 0; i < 3; ++i)
            for (std::size_t p = 0; p < c.columnOrder.size(); ++p)
                EXPECT_EQ(V(i, static_cast<int>(p)), 10 * c.columnOrder[p] + i);
        if (c.warns)
            EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{box("There was an error in matix sort procedure", 16)});
        else
            EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(JacobiTest, EigenSortWithTooFewColumnsStopsAtTheMissingOne) {
    // Values of upper bound 3, a matrix of 2 columns: the first two values are sorted with their
    // columns, then reading column 2 fails.
    std::vector<double> x{1, 2, 5, 4};
    Matrix V = mat({{0, 1}, {10, 11}});
    EXPECT_EQ(errorOf([&] { EigSrt(x, V); }), err::Subscript);
    EXPECT_EQ(x, (std::vector<double>{2, 1, 5, 4}));
    EXPECT_TRUE(sameBits(V, mat({{1, 0}, {11, 10}})));
    EXPECT_EQ(ui.boxes, std::vector<RecordedBox>{box("There was an error in matix sort procedure", 16)});

    std::vector<double> empty;
    EXPECT_EQ(errorOf([&] { EigSrt(empty, V); }), err::Subscript);
    std::vector<double> huge(32768, 1.0);
    Matrix wide(1, 32768);
    EXPECT_EQ(errorOf([&] { EigSrt(huge, wide); }), err::Overflow);
}

TEST_F(JacobiTest, EigenSortMatchesColumnByColumnMoves) {
    std::vector<double> x(25);
    const Matrix r = randomMatrix(1, 25, 3);
    for (int i = 0; i < 25; ++i) x[static_cast<std::size_t>(i)] = std::round(r(0, i) * 4);  // many ties
    x[3] = 1e-13;
    const Matrix V = randomMatrix(40, 25, 4);
    std::vector<double> x1 = x, x2 = x;
    Matrix V1 = V, V2 = V;
    EigSrt(x1, V1);
    reference::eigsrt(x2, V2);
    EXPECT_TRUE(sameBits(x1, x2));
    EXPECT_TRUE(sameBits(V1, V2));
}

}  // namespace
}  // namespace kervano::testing
