// The matrix algebra of the multivariate genetics: products against sums written out here,
// Cholesky factors and inverses of matrices built from a known factor, eigen-decompositions of
// matrices built from a known orthogonal matrix (a Householder reflection with rational
// elements) and known values, the relative eigen-problem against its defining equations, and
// the conventions the reports rest on: values decreasing, vectors of unit length, each with its
// largest element positive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

Matrix matrixOf(const std::vector<std::vector<double>>& rows) {
    Matrix m(static_cast<int>(rows.size()), static_cast<int>(rows.front().size()));
    for (int i = 0; i < m.rows(); ++i)
        for (int j = 0; j < m.cols(); ++j) m(i, j) = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    return m;
}

std::vector<double> column(const Matrix& m, int c) {
    std::vector<double> v(static_cast<std::size_t>(m.rows()));
    for (int i = 0; i < m.rows(); ++i) v[static_cast<std::size_t>(i)] = m(i, c);
    return v;
}

// The reflection I - 2 u u^T / u^T u of u = (1, 2, 2): orthogonal, every element a ninth.
const double kQ[3][3] = {{7.0 / 9, -4.0 / 9, -4.0 / 9}, {-4.0 / 9, 1.0 / 9, -8.0 / 9}, {-4.0 / 9, -8.0 / 9, 1.0 / 9}};

// Q diag(l) Q^T, written out.
Matrix fromReflection(const double l[3]) {
    Matrix a(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) a(i, j) += kQ[i][k] * l[k] * kQ[j][k];
    return a;
}

// A symmetric n x n matrix with elements from a fixed sequence, of no special structure.
Matrix irregular(int n, std::uint64_t seed) {
    testing::Deviates z(seed);
    Matrix a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) a(i, j) = a(j, i) = z.normal();
    return a;
}

// Where the largest element of v lies (the first of several as large but for rounding).
std::size_t largestAt(const std::vector<double>& v) {
    std::size_t at = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[at]) * (1.0 + 1e-9)) at = i;
    return at;
}

TEST(LinearAlgebra, ProductsMatchTheSumsWrittenOut) {
    const Matrix a = matrixOf({{1, 2, 3}, {4, 5, 6}});
    const Matrix b = matrixOf({{7, 8}, {9, 10}, {11, 12}});
    EXPECT_EQ(mv::product(a, b), matrixOf({{58, 64}, {139, 154}}));
    EXPECT_EQ(mv::transposedProduct(a, a), matrixOf({{17, 22, 27}, {22, 29, 36}, {27, 36, 45}}));
    EXPECT_EQ(mv::transposed(a), matrixOf({{1, 4}, {2, 5}, {3, 6}}));
    const std::vector<double> x{1, -1, 2};
    EXPECT_EQ(mv::apply(a, x.data()), (std::vector<double>{5, 11}));
    const Matrix s = matrixOf({{2, 1}, {1, 3}});
    const std::vector<double> u{1, 2}, w{3, -1};
    EXPECT_EQ(mv::bilinear(s, u.data(), w.data()), 1 * (2 * 3 + 1 * -1) + 2 * (1 * 3 + 3 * -1));
    EXPECT_EQ(mv::trace(s), 5.0);
    EXPECT_EQ(mv::leading(mv::transposedProduct(a, a), 2), matrixOf({{17, 22}, {22, 29}}));
    Matrix c = s;
    mv::addScaled(c, matrixOf({{1, 0}, {2, 1}}), -2);
    EXPECT_EQ(c, matrixOf({{0, 1}, {-3, 1}}));
    mv::symmetrise(c);
    EXPECT_EQ(c, matrixOf({{0, -1}, {-1, 1}}));
    EXPECT_EQ(mv::scaled(s, 0.5), matrixOf({{1, 0.5}, {0.5, 1.5}}));
    // The empty matrix, which Matrix gives for any 0 dimension, stays empty.
    EXPECT_TRUE(mv::product(Matrix(), Matrix()).empty());
    EXPECT_TRUE(mv::transposedProduct(Matrix(), Matrix()).empty());
}

TEST(LinearAlgebra, CholeskyInverseAndLogDeterminantOfAKnownFactor) {
    // a = L L^T for L = [[2, 0, 0], [1, 3, 0], [-1, 2, 1]]: |a| = (2 3 1)^2 = 36.
    const Matrix l = matrixOf({{2, 0, 0}, {1, 3, 0}, {-1, 2, 1}});
    const Matrix a = mv::product(l, mv::transposed(l));
    Matrix lower;
    ASSERT_TRUE(mv::cholesky(a, lower));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(lower(i, j), l(i, j), 1e-14) << i << "," << j;
    Matrix inverse;
    double logDet = 0.0;
    ASSERT_TRUE(mv::invertPositive(a, inverse, logDet));
    EXPECT_NEAR(logDet, std::log(36.0), 1e-14);
    const Matrix identity = mv::product(a, inverse);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(identity(i, j), i == j ? 1.0 : 0.0, 1e-13) << i << "," << j;
            EXPECT_EQ(inverse(i, j), inverse(j, i)) << "the inverse is exactly symmetric";
        }
}

TEST(LinearAlgebra, MatricesThatAreNotPositiveDefiniteAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Matrix a;
    } cases[] = {
        {"indefinite", matrixOf({{1, 2}, {2, 1}})},
        {"singular", matrixOf({{1, 1}, {1, 1}})},
        {"zero", Matrix(2, 2)},
        {"negative", matrixOf({{-1}})},
        {"NaN off the diagonal", matrixOf({{4, 0}, {nan, 4}})},
        {"NaN on the diagonal", matrixOf({{nan, 0}, {0, 4}})},
        {"infinite", matrixOf({{std::numeric_limits<double>::infinity(), 0}, {0, 1}})},
        {"zero 1 x 1", matrixOf({{0}})},
        {"NaN 1 x 1", matrixOf({{nan}})},
        {"infinite 1 x 1", matrixOf({{std::numeric_limits<double>::infinity()}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix lower, inverse = matrixOf({{7}});
        double logDet = 7.0;
        EXPECT_FALSE(mv::cholesky(c.a, lower));
        EXPECT_EQ(lower, Matrix(c.a.rows(), c.a.rows())) << "the factor of a refused matrix is all 0";
        EXPECT_FALSE(mv::invertPositive(c.a, inverse, logDet));
        EXPECT_EQ(inverse, matrixOf({{7}})) << "a refused matrix leaves the inverse as it was";
        EXPECT_EQ(logDet, 7.0);
        Matrix identity(c.a.rows(), c.a.rows());
        for (int i = 0; i < identity.rows(); ++i) identity(i, i) = 1.0;
        mv::Eigen e;
        EXPECT_FALSE(mv::relativeEigen(identity, c.a, e));
    }
    Matrix inverse;
    double logDet = 1.0;
    EXPECT_TRUE(mv::invertPositive(Matrix(), inverse, logDet));
    EXPECT_EQ(logDet, 0.0);
    Matrix lower = matrixOf({{7}});
    EXPECT_TRUE(mv::cholesky(Matrix(), lower));
    EXPECT_TRUE(lower.empty());
    mv::Eigen e;
    EXPECT_TRUE(mv::relativeEigen(Matrix(), Matrix(), e));
    EXPECT_TRUE(e.values.empty());
}

// A 1 x 1 matrix is inverted by a division, the factor of 4 is 2, and the relative
// eigen-problem of 3 to 4 has the value 3/4 along the one axis.
TEST(LinearAlgebra, OneByOneMatrices) {
    Matrix inverse, lower;
    double logDet = 0.0;
    ASSERT_TRUE(mv::invertPositive(matrixOf({{4}}), inverse, logDet));
    EXPECT_EQ(inverse, matrixOf({{0.25}}));
    EXPECT_EQ(logDet, std::log(4.0));
    ASSERT_TRUE(mv::cholesky(matrixOf({{4}}), lower));
    EXPECT_EQ(lower, matrixOf({{2}}));
    mv::Eigen e;
    ASSERT_TRUE(mv::relativeEigen(matrixOf({{3}}), matrixOf({{4}}), e));
    EXPECT_EQ(e.values, std::vector<double>{0.75});
    EXPECT_EQ(e.vectors, matrixOf({{1}}));
}

TEST(LinearAlgebra, EigenDecompositionOfAKnownOrthogonalMatrixAndValues) {
    const double l[3] = {5, -1, 2};
    const mv::Eigen e = mv::symmetricEigen(fromReflection(l));
    ASSERT_EQ(e.values.size(), 3u);
    // Decreasing: 5, 2, -1, with the columns of Q that go with them, each signed so that its
    // largest element is positive: (7, -4, -4) / 9, -(-4, -8, 1) / 9, -(-4, 1, -8) / 9.
    const double expected[3] = {5, 2, -1};
    const double vectors[3][3] = {{7.0 / 9, 4.0 / 9, 4.0 / 9}, {-4.0 / 9, 8.0 / 9, -1.0 / 9}, {-4.0 / 9, -1.0 / 9, 8.0 / 9}};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(e.values[static_cast<std::size_t>(c)], expected[c], 1e-14);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e.vectors(i, c), vectors[i][c], 1e-14) << i << "," << c;
    }
    // Bent: the value below 0 set to 0, Q diag(5, 0, 2) Q^T written out.
    const double bentValues[3] = {5, 0, 2};
    const Matrix expectedBent = fromReflection(bentValues), bent = mv::nearestPositive(e);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(bent(i, j), expectedBent(i, j), 1e-14);
            EXPECT_EQ(bent(i, j), bent(j, i));
        }
    const Matrix again = mv::rebuilt(e.values, e.vectors), original = fromReflection(l);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(again(i, j), original(i, j), 1e-14);
}

// A symmetric [[a, b], [b, a]] has the vectors (1, 1) / sqrt 2 and (1, -1) / sqrt 2, whose
// elements are equal in size: the sign must not depend on which rounds the larger, so the first
// element is positive in both.
TEST(LinearAlgebra, VectorsWithElementsEqualInSizeGetTheFirstPositive) {
    const double r = std::sqrt(0.5);
    for (const auto& [a, b] : {std::pair{1.0, 0.5}, {1.0, -0.5}, {3e-4, 1e-4}, {0.7, -0.3}, {2.5e-9, 2.4e-9}, {1e6, -1e5}}) {
        SCOPED_TRACE(::testing::Message() << a << ", " << b);
        const mv::Eigen e = mv::symmetricEigen(matrixOf({{a, b}, {b, a}}));
        const double big = b > 0 ? 1.0 : -1.0;  // the second element of the leading vector
        EXPECT_NEAR(e.values[0], a + std::fabs(b), 1e-13 * a);
        EXPECT_NEAR(e.values[1], a - std::fabs(b), 1e-13 * a);
        EXPECT_NEAR(e.vectors(0, 0), r, 1e-14);
        EXPECT_NEAR(e.vectors(1, 0), big * r, 1e-14);
        EXPECT_NEAR(e.vectors(0, 1), r, 1e-14);
        EXPECT_NEAR(e.vectors(1, 1), -big * r, 1e-14);
    }
}

TEST(LinearAlgebra, EigenDecompositionsSatisfyTheirDefiningIdentities) {
    for (const int n : {1, 2, 5, 12, 40}) {
        SCOPED_TRACE(n);
        const Matrix a = irregular(n, static_cast<std::uint64_t>(n));
        const mv::Eigen e = mv::symmetricEigen(a);
        double scale = 0.0, traceA = 0.0, sum = 0.0;
        for (double x : a.data()) scale = std::max(scale, std::fabs(x));
        for (int i = 0; i < n; ++i) traceA += a(i, i);
        for (int c = 0; c < n; ++c) {
            const double l = e.values[static_cast<std::size_t>(c)];
            sum += l;
            if (c > 0) {
                EXPECT_GE(e.values[static_cast<std::size_t>(c - 1)], l);
            }
            const std::vector<double> v = column(e.vectors, c), av = mv::apply(a, v.data());
            for (int i = 0; i < n; ++i) EXPECT_NEAR(av[static_cast<std::size_t>(i)], l * v[static_cast<std::size_t>(i)], 1e-13 * n * scale);
            EXPECT_GT(v[largestAt(v)], 0.0) << "column " << c;
            for (int d = 0; d <= c; ++d) {
                const std::vector<double> w = column(e.vectors, d);
                double dot = 0.0;
                for (int i = 0; i < n; ++i) dot += v[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
                EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-14 * n);
            }
        }
        EXPECT_NEAR(sum, traceA, 1e-13 * n * scale);
    }
    // Diagonal matrices with values repeated, the zero matrix among them: the axes, in order
    // within each repeated value, the values decreasing.
    const struct {
        std::vector<double> diagonal;
        std::vector<int> axes;
    } diagonals[] = {{{0, 0, 0}, {0, 1, 2}}, {{0, 0, -1}, {0, 1, 2}}, {{1, 0, 0}, {0, 1, 2}}, {{-2, 3, -2, 3}, {1, 3, 0, 2}}};
    for (const auto& d : diagonals) {
        SCOPED_TRACE(::testing::Message() << d.diagonal.size() << " values, the first " << d.diagonal.front());
        const int n = static_cast<int>(d.diagonal.size());
        Matrix a(n, n);
        for (int i = 0; i < n; ++i) a(i, i) = d.diagonal[static_cast<std::size_t>(i)];
        const mv::Eigen e = mv::symmetricEigen(a);
        for (int c = 0; c < n; ++c) {
            const int axis = d.axes[static_cast<std::size_t>(c)];
            EXPECT_EQ(e.values[static_cast<std::size_t>(c)], d.diagonal[static_cast<std::size_t>(axis)]);
            for (int i = 0; i < n; ++i) EXPECT_EQ(e.vectors(i, c), i == axis ? 1.0 : 0.0) << i << "," << c;
        }
    }
    // A repeated value: any orthonormal basis of the identity's space, the values all 1.
    const mv::Eigen i = mv::symmetricEigen(matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    for (double l : i.values) EXPECT_NEAR(l, 1.0, 1e-15);
    const Matrix vtv = mv::transposedProduct(i.vectors, i.vectors);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(vtv(r, c), r == c ? 1.0 : 0.0, 1e-15);
}

TEST(LinearAlgebra, AMatrixNotQuiteSymmetricIsTakenAsItsSymmetricPart) {
    // (a + a^T) / 2 = [[2, 1], [1, 2]]: values 3 and 1.
    const mv::Eigen e = mv::symmetricEigen(matrixOf({{2, 1.5}, {0.5, 2}}));
    EXPECT_NEAR(e.values[0], 3.0, 1e-15);
    EXPECT_NEAR(e.values[1], 1.0, 1e-15);
    EXPECT_TRUE(mv::symmetricEigen(Matrix()).values.empty());
    // Elements that are not finite give values that are not either, so that no test of a value
    // against 0 passes.
    const mv::Eigen bad = mv::symmetricEigen(matrixOf({{std::numeric_limits<double>::quiet_NaN(), 0}, {0, 1}}));
    ASSERT_EQ(bad.values.size(), 2u);
    for (double l : bad.values) EXPECT_FALSE(l >= 0.0 || l < 0.0);
}

TEST(LinearAlgebra, RelativeEigenProblemOfDiagonalAndOfGeneralMatrices) {
    // p^-1 g of diagonal matrices: the ratios 1/2, 6/3, 3/4 along the axes, decreasing.
    mv::Eigen d;
    ASSERT_TRUE(mv::relativeEigen(matrixOf({{1, 0, 0}, {0, 6, 0}, {0, 0, 3}}), matrixOf({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}), d));
    const double values[3] = {2.0, 0.75, 0.5};
    const int axes[3] = {1, 2, 0};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(d.values[static_cast<std::size_t>(c)], values[c], 1e-15);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d.vectors(i, c), i == axes[c] ? 1.0 : 0.0, 1e-15);
    }
    // A general pair: g v = l p v, |v| = 1, v_i^T p v_j = 0, l = v^T g v / v^T p v.
    for (const int n : {2, 6, 15}) {
        SCOPED_TRACE(n);
        const Matrix root = irregular(n, 100 + static_cast<std::uint64_t>(n));
        Matrix p = mv::transposedProduct(root, root);
        for (int i = 0; i < n; ++i) p(i, i) += 0.5;
        const Matrix g = irregular(n, 200 + static_cast<std::uint64_t>(n));
        mv::Eigen e;
        ASSERT_TRUE(mv::relativeEigen(g, p, e));
        double scale = 0.0;
        for (double x : g.data()) scale = std::max(scale, std::fabs(x));
        for (double x : p.data()) scale = std::max(scale, std::fabs(x));
        for (int c = 0; c < n; ++c) {
            const double l = e.values[static_cast<std::size_t>(c)];
            if (c > 0) {
                EXPECT_GE(e.values[static_cast<std::size_t>(c - 1)], l);
            }
            const std::vector<double> v = column(e.vectors, c), gv = mv::apply(g, v.data()), pv = mv::apply(p, v.data());
            double length = 0.0;
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(gv[static_cast<std::size_t>(i)], l * pv[static_cast<std::size_t>(i)], 1e-12 * n * scale * std::max(1.0, std::fabs(l)));
                length += v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>(i)];
            }
            EXPECT_NEAR(length, 1.0, 1e-14);
            EXPECT_GT(v[largestAt(v)], 0.0);
            EXPECT_NEAR(l, mv::bilinear(g, v.data(), v.data()) / mv::bilinear(p, v.data(), v.data()), 1e-12 * std::max(1.0, std::fabs(l)));
            for (int k = 0; k < c; ++k) {
                const std::vector<double> w = column(e.vectors, k);
                const double cross = mv::bilinear(p, v.data(), w.data());
                EXPECT_NEAR(cross / std::sqrt(mv::bilinear(p, v.data(), v.data()) * mv::bilinear(p, w.data(), w.data())), 0.0, 1e-12);
            }
        }
    }
}

}  // namespace
}  // namespace kervano
