// Relative-warp geometry: the last run of the matrix files the relative warps append to, read
// back as the matrix library printed it, and directions in the scores turned into landmark
// displacements whose scores are those directions.
#include <gtest/gtest.h>

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/matrix/matrix_library.h"
#include "tests/multivariate/multivariate_test_support.h"

namespace kervano {
namespace {

// Repeatable test values. The sine part alone has rank two at most, since sin(a + b) splits into
// two products of a row term and a column term; the 1.5 on the diagonal raises the rank, which the
// displacement test needs to invert R^T R.
Matrix filled(int rows, int cols, double seed) {
    Matrix m(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m(i, j) = std::sin(seed + 1.7 * i + 0.9 * j * j) + (i == j ? 1.5 : 0.0);
    return m;
}

// The report name in both titles ties the two blocks to one run. A matching pair has two rows in R
// for each row of c.
void printRun(const testing::ScratchDir& dir, const std::string& report, const Matrix& R, const Matrix& c) {
    PrintMatrix(dir.file(kLoadingsFile), "FILE: " + report + "  Relative Warp Loadings ALFA = ", 0.0, R);
    PrintMatrix(dir.file(kReferenceFile), "FILE: " + report + "    Reference Configuration ALFA = ", 0.0, c);
}

TEST(WarpGeometry, TheFilesAreThoseTheRelativeWarpsWrite) {
    EXPECT_STREQ(mv::kWarpLoadingsFile, kLoadingsFile);
    EXPECT_STREQ(mv::kWarpReferenceFile, kReferenceFile);
}

// The first run has 4 landmarks and the second 5, so a reader that takes the first blocks, or
// mixes the runs, gives the wrong shape.
TEST(WarpGeometry, ReadsTheLastRunInEitherDecimalSeparator) {
    for (char separator : {'.', ','}) {
        SCOPED_TRACE(std::string(1, separator));
        ScopedDecimalSeparator guard(separator);
        testing::ScratchDir dir;
        printRun(dir, "first.txt", filled(8, 6, 0.3), filled(4, 2, 0.1));
        const Matrix R = filled(10, 6, 2.0), c = filled(5, 2, 1.0);
        // The blank in the name checks that the title is not cut at the first blank.
        printRun(dir, "/data/second report.txt", R, c);
        std::string why;
        const auto g = mv::readWarpGeometry(dir.path(), why);
        ASSERT_TRUE(g) << why;
        ASSERT_EQ(g->loadings.rows(), 10);
        ASSERT_EQ(g->loadings.cols(), 6);
        ASSERT_EQ(g->consensus.rows(), 5);
        // 5e-11 is half a unit of the tenth decimal: the printed text may cost that rounding and
        // no more.
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(g->loadings(i, j), R(i, j), 5e-11);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(g->consensus(i, j), c(i, j), 5e-11);
        EXPECT_NE(g->source.find("the relative warps of /data/second report.txt (ALPHA "), std::string::npos) << g->source;
    }
}

TEST(WarpGeometry, FilesThatDoNotBelongTogetherGiveNone) {
    struct Case {
        const char* name;
        void (*make)(const testing::ScratchDir&);
        const char* why;
    };
    // An 8-row R fits 4 landmarks. The third case pairs it with 5, which need 10 rows; the last
    // writes no reference file at all, so its message also shows that the loadings are complained
    // about first.
    const Case cases[] = {
        {"no files", [](const testing::ScratchDir&) {}, "R.dat cannot be read"},
        {"two runs",
         [](const testing::ScratchDir& d) {
             // The shapes agree, 8 rows for 4 landmarks, so the names a.txt and b.txt are the
             // ground for refusal.
             PrintMatrix(d.file(kLoadingsFile), "FILE: a.txt  Relative Warp Loadings ALFA = ", 0.0, filled(8, 4, 1));
             PrintMatrix(d.file(kReferenceFile), "FILE: b.txt    Reference Configuration ALFA = ", 0.0, filled(4, 2, 1));
         },
         "do not name the same relative warp run"},
        {"loadings of another configuration",
         [](const testing::ScratchDir& d) { printRun(d, "a.txt", filled(8, 4, 1), filled(5, 2, 1)); },
         "do not fit the reference configuration"},
        {"no matrix", [](const testing::ScratchDir& d) { d.write(kLoadingsFile, "FILE: a.txt  Relative Warp Loadings ALFA = 0.0\r\n"); },
         "the last block of R.dat holds no matrix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, because the files are appended to and a block left behind
        // would count as a run.
        testing::ScratchDir dir;
        c.make(dir);
        std::string why;
        EXPECT_FALSE(mv::readWarpGeometry(dir.path(), why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// R (R^T R)^-1 a has the scores a (v R = a^T for the residual v, all x then all y) and lies in
// the span of R's columns, so no smaller residual has them.
TEST(WarpGeometry, DisplacementsHaveTheDirectionAsTheirScores) {
    const int k = 5, scores = 6;
    mv::WarpGeometry g;
    g.loadings = filled(2 * k, scores, 0.7);
    g.consensus = filled(k, 2, 0.2);
    // Counted from one: 2 and 5 are the columns with index 1 and 4 in the loadings.
    const std::vector<int> columns{2, 5};
    const std::vector<double> direction{0.6, -0.8};
    const Matrix d = mv::displacementOf(g, columns, direction);
    ASSERT_EQ(d.rows(), k);
    std::vector<double> v(2 * k);
    for (int l = 0; l < k; ++l) {
        v[static_cast<std::size_t>(l)] = d(l, 0);
        v[static_cast<std::size_t>(k + l)] = d(l, 1);
    }
    // The scores fix v only up to a part orthogonal to R's columns, as v has 10 entries and there
    // are 6 scores; the span check below settles the rest.
    for (int c = 0; c < scores; ++c) {
        double s = 0.0;
        for (int i = 0; i < 2 * k; ++i) s += v[static_cast<std::size_t>(i)] * g.loadings(i, c);
        const double expected = c == 1 ? 0.6 : c == 4 ? -0.8 : 0.0;
        EXPECT_NEAR(s, expected, 1e-12) << "score " << c + 1;
    }
    // In the span: the part of v orthogonal to R's columns (least squares of v on R) vanishes.
    Matrix rtr = mv::transposedProduct(g.loadings, g.loadings), inverse;
    double logDet = 0.0;
    ASSERT_TRUE(mv::invertPositive(rtr, inverse, logDet));
    std::vector<double> rtv(scores, 0.0);
    for (int c = 0; c < scores; ++c)
        for (int i = 0; i < 2 * k; ++i) rtv[static_cast<std::size_t>(c)] += g.loadings(i, c) * v[static_cast<std::size_t>(i)];
    // w holds the least-squares coefficients (R^T R)^-1 R^T v, and R w is the projection of v onto
    // the span, which must give back v itself.
    const std::vector<double> w = mv::apply(inverse, rtv.data());
    for (int i = 0; i < 2 * k; ++i) {
        double fitted = 0.0;
        for (int c = 0; c < scores; ++c) fitted += g.loadings(i, c) * w[static_cast<std::size_t>(c)];
        EXPECT_NEAR(fitted, v[static_cast<std::size_t>(i)], 1e-12);
    }
}

}  // namespace
}  // namespace kervano
