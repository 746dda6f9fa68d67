// The supernodal Cholesky factor against the dense one: on patterns of every shape (a forest of
// independent columns, a chain, an arrow, a full matrix, the mixed-model equations of a pedigree
// with dense rows of fixed effects) its log-determinant and solutions are the dense ones, and its
// selected inverse is the dense inverse at every entry of the pattern.
#include <gtest/gtest.h>

#include <random>

#include <Eigen/Dense>

#include "genetics/animal/supernodal.h"
#include "tests/animal/simulated_pedigree.h"

namespace kervano {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// A symmetric positive definite matrix on a pattern: random off-diagonal values, the diagonal
// larger than the sum of each row's magnitudes.
Eigen::SparseMatrix<double> onPattern(int n, const std::vector<std::pair<int, int>>& offDiagonal, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Eigen::Triplet<double>> t;
    VectorXd diagonal = VectorXd::Constant(n, 0.5);
    for (auto [i, j] : offDiagonal) {
        if (i < j) std::swap(i, j);
        const double v = value(random);
        t.emplace_back(i, j, v);
        diagonal[i] += std::abs(v);
        diagonal[j] += std::abs(v);
    }
    for (int i = 0; i < n; ++i) t.emplace_back(i, i, diagonal[i]);
    Eigen::SparseMatrix<double> lower(n, n);
    lower.setFromTriplets(t.begin(), t.end());
    lower.makeCompressed();
    return lower;
}

// The mixed-model equations' pattern of a simulated breeding population: A^-1 of its pedigree,
// every animal with a record, two dense rows of fixed effects last.
std::vector<std::pair<int, int>> pedigreePattern(int animals, int damsPerSire, int& n) {
    const testing::SimulatedPedigree s = testing::breedingPedigree(animals, 4, damsPerSire, 3, 99);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < animals; ++i) {
        const int parents[2] = {s.sire[static_cast<std::size_t>(i)], s.dam[static_cast<std::size_t>(i)]};
        for (int p : parents)
            if (p >= 0) pairs.emplace_back(i, p);
        if (parents[0] >= 0 && parents[1] >= 0) pairs.emplace_back(parents[0], parents[1]);
        pairs.emplace_back(animals, i);
        if (i % 2) pairs.emplace_back(animals + 1, i);
    }
    pairs.emplace_back(animals + 1, animals);
    n = animals + 2;
    return pairs;
}

struct Case {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> offDiagonal;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"one entry", 1, {}});
    out.push_back({"a forest of independent columns", 12, {}});
    Case chain{"a chain", 40, {}};
    for (int i = 1; i < 40; ++i) chain.offDiagonal.emplace_back(i, i - 1);
    out.push_back(chain);
    Case arrow{"an arrow, its dense row first", 30, {}};
    for (int i = 1; i < 30; ++i) arrow.offDiagonal.emplace_back(i, 0);
    out.push_back(arrow);
    Case full{"full", 150, {}};  // more columns than a panel
    for (int i = 0; i < 150; ++i)
        for (int j = 0; j < i; ++j) full.offDiagonal.emplace_back(i, j);
    out.push_back(full);
    Case random{"random, with several components", 200, {}};
    std::mt19937_64 draw(5);
    for (int k = 0; k < 260; ++k) {
        const int i = static_cast<int>(draw() % 200), j = static_cast<int>(draw() % 200);
        if (i != j && (i < 100) == (j < 100)) random.offDiagonal.emplace_back(i, j);
    }
    out.push_back(random);
    Case pedigree{"a pedigree's mixed-model equations", 0, {}};
    pedigree.offDiagonal = pedigreePattern(600, 3, pedigree.n);
    out.push_back(pedigree);
    return out;
}

TEST(Supernodal, FactorSolveAndSelectedInverseAreTheDenseOnes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Duplicate pairs are summed by setFromTriplets, as the mixed-model equations sum them.
        const Eigen::SparseMatrix<double> lower = onPattern(c.n, c.offDiagonal, 7);
        const MatrixXd dense = MatrixXd(lower).selfadjointView<Eigen::Lower>();
        const am::SupernodalPattern pattern(lower);
        ASSERT_EQ(pattern.size(), c.n);
        // Every column of the pattern becomes one column of the factor.
        std::vector<int> columns;
        for (int j = 0; j < c.n; ++j) columns.push_back(pattern.column(j));
        std::sort(columns.begin(), columns.end());
        for (int j = 0; j < c.n; ++j) ASSERT_EQ(columns[static_cast<std::size_t>(j)], j);

        std::vector<double> values(pattern.storage(), 0.0);
        for (Eigen::Index k = 0; k < lower.nonZeros(); ++k) values[pattern.place(static_cast<std::size_t>(k))] = lower.valuePtr()[k];
        ASSERT_TRUE(pattern.factorize(values));
        const Eigen::LLT<MatrixXd> llt(dense);
        EXPECT_NEAR(pattern.logDeterminant(values), 2.0 * llt.matrixLLT().diagonal().array().log().sum(), 1e-10 * c.n);

        const VectorXd b = VectorXd::LinSpaced(c.n, -1.0, 2.0);
        VectorXd x(c.n);
        for (int j = 0; j < c.n; ++j) x[pattern.column(j)] = b[j];
        pattern.solve(values, x.data());
        const VectorXd expected = llt.solve(b);
        for (int j = 0; j < c.n; ++j) EXPECT_NEAR(x[pattern.column(j)], expected[j], 1e-11 * expected.cwiseAbs().maxCoeff()) << j;

        const MatrixXd inverse = llt.solve(MatrixXd::Identity(c.n, c.n));
        pattern.selectedInverse(values);
        for (int j = 0; j < c.n; ++j)
            for (Eigen::SparseMatrix<double>::InnerIterator it(lower, j); it; ++it) {
                const double z = values[pattern.place(static_cast<std::size_t>(&it.valueRef() - lower.valuePtr()))];
                EXPECT_NEAR(z, inverse(it.row(), j), 1e-11 * inverse.cwiseAbs().maxCoeff()) << it.row() << "," << j;
            }
    }
}

// Supernodes are runs of columns: far fewer than the columns on a pedigree's equations.
TEST(Supernodal, ColumnsAreGatheredIntoSupernodes) {
    int n = 0;
    const std::vector<std::pair<int, int>> pairs = pedigreePattern(600, 3, n);
    const am::SupernodalPattern pedigree(onPattern(n, pairs, 1));
    EXPECT_LT(pedigree.supernodes(), n / 3);
    std::vector<std::pair<int, int>> everything;
    for (int i = 0; i < 70; ++i)
        for (int j = 0; j < i; ++j) everything.emplace_back(i, j);
    EXPECT_EQ(am::SupernodalPattern(onPattern(70, everything, 1)).supernodes(), 1);
    EXPECT_EQ(am::SupernodalPattern(onPattern(9, {}, 1)).supernodes(), 9);
}

TEST(Supernodal, AMatrixThatIsNotPositiveDefiniteIsRefused) {
    // [1 2; 2 1] has the eigenvalue -1; and a matrix that becomes indefinite only in a later
    // supernode, after the first has been factored.
    for (const auto& [n, entries] : std::vector<std::pair<int, std::vector<Eigen::Triplet<double>>>>{
             {2, {{0, 0, 1.0}, {1, 0, 2.0}, {1, 1, 1.0}}},
             {4, {{0, 0, 4.0}, {1, 1, 4.0}, {2, 0, 1.0}, {2, 1, 1.0}, {2, 2, 0.4}, {3, 3, 1.0}, {3, 2, 0.1}}}}) {
        SCOPED_TRACE(n);
        Eigen::SparseMatrix<double> lower(n, n);
        lower.setFromTriplets(entries.begin(), entries.end());
        lower.makeCompressed();
        ASSERT_LT(Eigen::SelfAdjointEigenSolver<MatrixXd>(MatrixXd(MatrixXd(lower).selfadjointView<Eigen::Lower>())).eigenvalues().minCoeff(),
                  0.0);
        const am::SupernodalPattern pattern(lower);
        std::vector<double> values(pattern.storage(), 0.0);
        for (Eigen::Index k = 0; k < lower.nonZeros(); ++k) values[pattern.place(static_cast<std::size_t>(k))] = lower.valuePtr()[k];
        EXPECT_FALSE(pattern.factorize(values));
    }
}

}  // namespace
}  // namespace kervano
