// A, A^-1, the inbreeding coefficients and log|A| against the tabular method.
#include <gtest/gtest.h>

#include "animal_test_support.h"
#include "genetics/animal/relationship.h"

namespace kervano {
namespace {

using namespace testing;

// Compares the sparse relationship routines with a dense A built by the tabular method, then with
// coefficients worked by hand. Rows of text are parsed into a Pedigree, whose parent links and
// parents-first order make the Genealogy. The result of am::relationship is then passed, with that
// same genealogy, to the inverse and to the product A x. The dense A has its own numbering, so
// comparisons go through o.animal, which gives the pedigree index of each of its rows.
am::Genealogy genealogyOf(const Pedigree& p) { return {p.sire, p.dam, p.order}; }

struct Shown {
    const char* name;
    std::vector<Row> rows;
};

// In the second pedigree h2 is the dam of i but has its row after it, so the order of rows cannot
// serve as the order of calculation.
std::vector<Shown> pedigrees() {
    return {
        {"the small pedigree", smallPedigree()},
        // A grandparent mated to a grandchild, a parent known on one side only.
        {"backcrosses and a parent listed after its offspring",
         {{"a", "0", "0"}, {"b", "0", "0"}, {"c", "a", "b"}, {"d", "c", "a"}, {"e", "d", "b"}, {"f", "e", "0"},
          {"g", "0", "f"}, {"h", "g", "e"}, {"i", "h", "h2"}, {"h2", "d", "e"}}},
    };
}

TEST(Relationship, InbreedingAndTheInverseEqualTheTabularMethod) {
    for (const Shown& s : pedigrees()) {
        SCOPED_TRACE(s.name);
        const Pedigree p = parsedPedigree(pedigreeText(s.rows));
        const Ordered o = ordered(p);
        const am::Genealogy g = genealogyOf(p);
        const am::Relationship r = am::relationship(g);
        const int q = p.animals();
        double inbred = 0.0;
        for (int k = 0; k < q; ++k) {
            const int a = o.animal[static_cast<std::size_t>(k)];
            // The diagonal of A is 1 + F, hence the 1 taken off.
            EXPECT_NEAR(r.inbreeding[static_cast<std::size_t>(a)], o.A(k, k) - 1.0, 1e-14) << p.ids[static_cast<std::size_t>(a)];
            inbred = std::max(inbred, o.A(k, k) - 1.0);
        }
        // Without inbreeding the checks above would compare zeros. In the second pedigree d is the
        // offspring of c and c's own parent a: a_ca = 1/2, so F_d = 1/4.
        EXPECT_GT(inbred, 0.2);  // the pedigree does inbreed

        // A^-1 in the pedigree's numbering, against the tabular A inverted.
        const Eigen::SparseMatrix<double> lower = am::inverseRelationship(g, r);
        // Only the lower triangle is stored; it is mirrored here because the loop below compares
        // both halves.
        const Eigen::SparseMatrix<double> symmetric = lower.selfadjointView<Eigen::Lower>();
        const Eigen::MatrixXd full(symmetric);
        const Eigen::MatrixXd tabularInverse = o.A.inverse();
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < q; ++j)
                EXPECT_NEAR(full(o.animal[static_cast<std::size_t>(i)], o.animal[static_cast<std::size_t>(j)]), tabularInverse(i, j), 1e-10);
        // No index mapping is needed: renumbering the animals swaps rows and columns alike, which
        // leaves the determinant unchanged.
        EXPECT_NEAR(r.logDet, std::log(o.A.determinant()), 1e-10);

        // A x without forming A.
        Deviates z(7);
        std::vector<double> x(static_cast<std::size_t>(q)), y(static_cast<std::size_t>(q));
        Eigen::VectorXd xo(q);
        for (int k = 0; k < q; ++k) {
            // One deviate goes into both vectors, at the animal's place in each numbering, so the
            // two products describe the same x.
            x[static_cast<std::size_t>(o.animal[static_cast<std::size_t>(k)])] = xo[k] = z.normal();
        }
        am::relationshipTimes(g, r, x.data(), y.data());
        const Eigen::VectorXd expected = o.A * xo;
        for (int k = 0; k < q; ++k) EXPECT_NEAR(y[static_cast<std::size_t>(o.animal[static_cast<std::size_t>(k)])], expected[k], 1e-12);
    }
}

TEST(Relationship, HandWorkedCoefficients) {
    // Full sibs mated: F = 1/4; their offspring mated to a half sib of theirs: worked by hand
    // from the coancestries.
    const Pedigree p = parsedPedigree(pedigreeText({{"s", "0", "0"},
                                                    {"d", "0", "0"},
                                                    {"d2", "0", "0"},
                                                    {"b", "s", "d"},
                                                    {"c", "s", "d"},
                                                    {"h", "s", "d2"},
                                                    {"x", "b", "c"},
                                                    {"y", "x", "h"}}));
    const am::Relationship r = am::relationship(genealogyOf(p));
    // An unknown id gives -1, which no inbreeding coefficient can be, so a misspelt name fails the
    // comparison.
    const auto F = [&](const char* id) {
        for (int i = 0; i < p.animals(); ++i)
            if (p.ids[static_cast<std::size_t>(i)] == id) return r.inbreeding[static_cast<std::size_t>(i)];
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(F("b"), 0.0);
    // b and c share both unrelated parents, so a_bc = (1 + 0 + 0 + 1) / 4 = 1/2, and F_x is half
    // of that.
    EXPECT_DOUBLE_EQ(F("x"), 0.25);
    // F_y = a_xh / 2, a_xh = (a_bh + a_ch) / 2 = 1/4: F_y = 1/8.
    EXPECT_DOUBLE_EQ(F("y"), 0.125);
}

}  // namespace
}  // namespace kervano
