// The simulator's shape genetics (simulate --g-matrix): deformations of unit size orthogonal to
// each other and to what a Procrustes fit removes, population effects whose cross-products are
// exactly D, the G matrix file and its errors, and the files written.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

#include "data/simulator.h"
#include "tests/anova/anova_test_support.h"

namespace kervano::sim {
namespace {

using kervano::testing::readBytes;
using kervano::testing::ScratchDir;

// Tests the shape simulator at three depths: the deformations from shapeModes, the specimens that
// simulate() returns in memory, and the command runSimulate with its files, exit status and
// messages. Shapes are compared through this product, which treats the landmarks of a shape as one
// long vector, so orthogonality and unit length reduce to products of 0 and 1. The command tests
// write a matrix file into a scratch folder and catch the output in string streams.
double dot(const std::vector<Point>& a, const std::vector<Point>& b) {
    double s = 0.0;
    for (std::size_t l = 0; l < a.size(); ++l) s += a[l].x * b[l].x + a[l].y * b[l].y;
    return s;
}

struct Design {
    int populations, families, individuals, landmarks;
};

// A simulation of shape modes of the given G, E and D (q x q, row by row).
SimulationSettings modesAlone(Design d, std::vector<double> G, std::vector<double> E, std::vector<double> D) {
    SimulationSettings s;
    s.populations = d.populations;
    s.families = d.families;
    s.individuals = d.individuals;
    s.landmarks = d.landmarks;
    s.shapeGenetics.modes = static_cast<int>(std::lround(std::sqrt(static_cast<double>(G.size()))));
    s.shapeGenetics.G = std::move(G);
    s.shapeGenetics.E = std::move(E);
    s.shapeGenetics.D = std::move(D);
    return s;
}

TEST(ShapeGenetics, ModesAreOrthonormalAndFreeOfPositionSizeAndRotation) {
    for (int k : {4, 5, 12}) {
        SCOPED_TRACE(k);
        const std::vector<Point> mean = meanShape(k);
        // Four directions a fit takes out: shift along x, shift along y, change of size (the mean
        // shape itself) and rotation. The last starts as a copy of the mean only to get its
        // length.
        std::vector<std::vector<Point>> similarity{std::vector<Point>(mean.size(), {1, 0}),
                                                   std::vector<Point>(mean.size(), {0, 1}), mean, mean};
        // A small rotation moves each point at right angles to its position, so (x, y) becomes
        // (-y, x).
        for (std::size_t l = 0; l < mean.size(); ++l) similarity[3][l] = {-mean[l].y, mean[l].x};
        // Asks for four modes more than the space holds; the result must be cut to 2k - 4, for
        // example 4 modes for 4 landmarks.
        const auto modes = shapeModes(k, 2 * k);
        ASSERT_EQ(modes.size(), static_cast<std::size_t>(2 * k - 4)) << "the shape space has 2k - 4 dimensions";
        for (std::size_t m = 0; m < modes.size(); ++m) {
            // The product is symmetric, so pairs with n up to m cover them all, and n == m checks
            // the unit length.
            for (std::size_t n = 0; n <= m; ++n) EXPECT_NEAR(dot(modes[m], modes[n]), m == n ? 1.0 : 0.0, 1e-12);
            for (const auto& s : similarity) EXPECT_NEAR(dot(modes[m], s), 0.0, 1e-12);
        }
        // Mode 1 is the uniform shear x += y made free of the similarity directions: the shear
        // lies in the span of mode 1 and those directions, so no later mode has any of it.
        std::vector<Point> shear(mean.size());
        for (std::size_t l = 0; l < mean.size(); ++l) shear[l] = {mean[l].y, 0};
        // An orthogonal direction could point either way; this fixes the sign of mode 1.
        EXPECT_GT(dot(modes[0], shear), 0.0);
        for (std::size_t m = 1; m < modes.size(); ++m) EXPECT_NEAR(dot(modes[m], shear), 0.0, 1e-12);
    }
}

TEST(ShapeGenetics, PopulationEffectsHaveCrossProductsExactlyD) {
    const SimulationSettings s = modesAlone({4, 2, 2, 5}, std::vector<double>(9, 0.0), std::vector<double>(9, 0.0),
                                            {4e-4, 1e-4, 2e-4, 1e-4, 3e-4, 0.5e-4, 2e-4, 0.5e-4, 1.5e-4});
    const Simulation sim = simulate(s);
    // Without family or within-family variation every specimen carries its population's effect.
    std::vector<std::vector<double>> effects;
    for (const Specimen& sp : sim.specimens) {
        ASSERT_EQ(sp.modes.size(), 3u);
        if (sp.family == 1 && sp.individual == 1) effects.push_back(sp.modes);
        for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(sp.modes[m], effects.back()[m]);
    }
    for (std::size_t a = 0; a < 3; ++a) {
        double mean = 0.0;
        for (const auto& e : effects) mean += e[a];
        EXPECT_NEAR(mean, 0.0, 1e-15);
        for (std::size_t b = 0; b < 3; ++b) {
            double cross = 0.0;
            for (const auto& e : effects) cross += e[a] * e[b];
            EXPECT_NEAR(cross / 3, s.shapeGenetics.D[a * 3 + b], 1e-16);
        }
    }
}

TEST(ShapeGenetics, TheFilesCarryTheModesAndTheMatrices) {
    ScratchDir dir;
    // The file mixes in a comment line, blank lines and CR LF ends, which the reader has to
    // accept.
    dir.write("g.txt", "# two modes\r\nG\r\n4e-4 1e-4\r\n1e-4 2e-4\r\n\r\nE\r\n6e-4 0\r\n0 4e-4\r\n");
    std::ostringstream out, err;
    const std::string prefix = dir.file("s");
    ASSERT_EQ(runSimulate({"--prefix", prefix, "--populations", "2", "--families", "3", "--individuals", "2", "--landmarks", "6",
                           "--g-matrix", dir.file("g.txt")},
                          out, err),
              0)
        << err.str();
    const std::string phenotypes = readBytes(prefix + "-phenotypes.txt"), truth = readBytes(prefix + "-truth.txt");
    // Every individual: its line, length, weight and the two modes.
    std::size_t lines = 0;
    for (std::size_t at = phenotypes.find("\r\n"); at != std::string::npos; at = phenotypes.find("\r\n", at + 2)) ++lines;
    // One header line, then 2 * 3 * 2 = 12 individuals of five lines each, 61 in all.
    EXPECT_EQ(lines, 1 + 12 * 5u);
    // From the file's first entries: G / 4 = 0.0001, E + 3 G / 4 = 0.0006 + 0.0003 = 0.0009, and P
    // = 0.001, so h2 = 0.0004 / 0.001 = 0.4. The file gives no D, hence QST = 0.
    for (const char* part : {"Shape: 2 modes from the G matrix file", "G, the additive genetic covariance of the modes:\r\n  0.0004 0.0001\r\n  0.0001 0.0002\r\n",
                             "among-family covariance = G / 4:\r\n  0.0001 2.5e-05\r\n", "within-family covariance = E + 3 G / 4:\r\n  0.0009 7.5e-05\r\n",
                             "P = G + E, the phenotypic covariance within populations:\r\n  0.001 0.0001\r\n", "D, among populations",
                             "mode 1 h2 = 0.4, QST = 0", "values 3 to 4 are the modes"})
        EXPECT_NE(truth.find(part), std::string::npos) << part;
    EXPECT_EQ(truth.find("shear (shape mode 1)"), std::string::npos) << "the shear and bend are not used";
}

// A G of rank 1 along (1, 2) and no E or D: the family and within-family draws are made with
// the factor of a semi-definite matrix, so every specimen's modes lie along (1, 2); the family
// means of mode 1 spread with G / 4 and the deviations from them with 3 G / 4.
TEST(ShapeGenetics, ASingularGDrawsAlongItsOneDirection) {
    const SimulationSettings s = modesAlone({1, 400, 2, 6}, {1e-4, 2e-4, 2e-4, 4e-4}, std::vector<double>(4, 0.0),
                                            std::vector<double>(4, 0.0));
    ASSERT_EQ(checkShapeGenetics(s.shapeGenetics, s.landmarks, s.populations, false), "");
    const Simulation sim = simulate(s);
    double among = 0.0, within = 0.0;
    for (std::size_t i = 0; i < sim.specimens.size(); i += 2) {
        const Specimen& a = sim.specimens[i];
        const Specimen& b = sim.specimens[i + 1];
        ASSERT_EQ(a.family, b.family);
        for (const Specimen* sp : {&a, &b}) EXPECT_NEAR(sp->modes[1], 2.0 * sp->modes[0], 1e-15);
        const double mean = (a.modes[0] + b.modes[0]) / 2;
        among += mean * mean;
        within += (a.modes[0] - mean) * (a.modes[0] - mean) + (b.modes[0] - mean) * (b.modes[0] - mean);
    }
    // E(family mean^2) = G/4 + (3G/4) / 2 and E(within sum of squares) = 3G/4 per family;
    // 400 families, within 4 standard errors (sqrt(2 / 400) of each).
    const double g = 1e-4;
    EXPECT_NEAR(among / 400, g / 4 + 3 * g / 8, 4 * std::sqrt(2.0 / 400) * (g / 4 + 3 * g / 8));
    EXPECT_NEAR(within / 400, 3 * g / 4, 4 * std::sqrt(2.0 / 400) * 3 * g / 4);
}

// The outline is symmetric, so the shape modes have displacements that are exactly 0; rounding
// puts them either side of 0, and the truth file writes each as 0.0000.
TEST(ShapeGenetics, DisplacementsOfZeroAreWrittenWithoutASign) {
    for (int landmarks : {10, 12}) {
        SCOPED_TRACE(landmarks);
        ScratchDir dir;
        dir.write("g.txt", "G\n4e-4 1e-4 0\n1e-4 2e-4 0\n0 0 1e-4\nE\n6e-4 0 0\n0 4e-4 0\n0 0 3e-4\n");
        std::ostringstream out, err;
        const std::string prefix = dir.file("s");
        ASSERT_EQ(runSimulate({"--prefix", prefix, "--populations", "2", "--families", "2", "--individuals", "2", "--landmarks",
                               std::to_string(landmarks), "--g-matrix", dir.file("g.txt")},
                              out, err),
                  0)
            << err.str();
        const std::string truth = readBytes(prefix + "-truth.txt");
        const std::size_t modes = truth.find("mode 1 (dx dy per landmark):");
        ASSERT_NE(modes, std::string::npos);
        EXPECT_NE(truth.find(" 0.0000", modes), std::string::npos);
        EXPECT_EQ(truth.find("-0.0000", modes), std::string::npos) << truth.substr(modes);
    }
}

TEST(ShapeGenetics, GMatrixFileErrorsExitWithStatus2) {
    const struct {
        const char* name;
        const char* file;
        std::vector<std::string> more;
        const char* message;
    } cases[] = {
        {"no G", "E\n1\n", {}, "G comes first"},
        {"no E", "G\n1e-4\n", {}, "no E (the environmental covariance)"},
        {"a short row", "G\n1 0\n0\nE\n1 0\n0 1\n", {}, "a row of G needs 2 numbers"},
        {"too many rows", "G\n1\n1\nE\n1\n", {}, "G has more than 1 rows"},
        {"not a number", "G\n1e-4 x\n0 1e-4\nE\n1 0\n0 1\n", {}, "\"x\" is not a number"},
        {"asymmetric", "G\n1 0.5\n0 1\nE\n1 0\n0 1\n", {}, "G is not symmetric"},
        {"indefinite", "G\n1 2\n2 1\nE\n1 0\n0 1\n", {}, "G is not positive semi-definite"},
        {"a covariance beside a variance of 0", "G\n1e-4 0 0\n0 0 1e-5\n0 1e-5 1e-4\nE\n1 0 0\n0 1 0\n0 0 1\n", {},
         "G is not positive semi-definite"},
        {"D of too high a rank", "G\n1 0\n0 1\nE\n1 0\n0 1\nD\n1 0\n0 1\n", {"--populations", "2"},
         "D has rank 2, which needs at least 3 populations"},
        {"too many modes", "G\n1 0 0 0 0\n0 1 0 0 0\n0 0 1 0 0\n0 0 0 1 0\n0 0 0 0 1\nE\n1 0 0 0 0\n0 1 0 0 0\n0 0 1 0 0\n0 0 0 1 0\n0 0 0 0 1\n",
         {"--landmarks", "4"}, "5 modes, but 4 landmarks give at most 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::vector<std::string> args{"--prefix", dir.file("x"), "--g-matrix", dir.write("g.txt", c.file)};
        args.insert(args.end(), c.more.begin(), c.more.end());
        std::ostringstream out, err;
        EXPECT_EQ(runSimulate(args, out, err), 2);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    std::ostringstream out, err;
    EXPECT_EQ(runSimulate({"--g-matrix", "/no/such/file"}, out, err), 2);
    EXPECT_NE(err.str().find("cannot read the G matrix file \"/no/such/file\""), std::string::npos) << err.str();
}

}  // namespace
}  // namespace kervano::sim
