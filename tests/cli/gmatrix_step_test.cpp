// The gmatrix step: its usage errors, its report and CSV on the bundled sample, and, end to end
// through the landmarks, the recovery of a G and D the simulator was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "data/simulator.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }
std::string samplePhenotypes() { return std::string(KERVANO_DATA_DIR) + "/sample-phenotypes.txt"; }

// Each test runs in a fresh folder of its own, which is also the current folder (R.dat lands there).
class GMatrixStep : public ::testing::Test {
protected:
    test_support::CurrentScratchDir dir_;
};

// The value of the CSV row section,population,method,row,column (its fields have no commas).
std::optional<std::vector<std::string>> csvRow(const std::string& csv, const std::string& key) {
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ",", 0) == 0) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> fields;
            std::string f;
            std::istringstream cells(line);
            while (std::getline(cells, f, ',')) fields.push_back(f);
            while (fields.size() < 10) fields.emplace_back();
            return fields;
        }
    return std::nullopt;
}

TEST_F(GMatrixStep, UsageErrorsRunNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--design", "both"}, "--design takes half or full, not 'both'"},
        {{"--columns", "3-1"}, "--columns takes a list such as 1-5 or 1,3,7-9 of values from 1 to 32767, not '3-1'"},
        {{"--columns", "1-40000"}, "--columns takes a list such as 1-5 or 1,3,7-9 of values from 1 to 32767"},
        {{"--bootstrap", "-1"}, "--bootstrap takes a number of resamples from 0 to 1000000, not '-1'"},
        {{"--bootstrap", "2000000"}, "--bootstrap takes a number of resamples from 0 to 1000000"},
        {{"--bootstrap", "1e3"}, "--bootstrap takes a number of resamples from 0 to 1000000, not '1e3'"},
        {{"--bootstrap", "-0"}, "--bootstrap takes a number of resamples from 0 to 1000000, not '-0'"},
        {{"--seed", "x"}, "--seed takes a whole number from 0 to 18446744073709551615, not 'x'"},
        {{"--seed", "18446744073709551616"}, "--seed takes a whole number from 0 to 18446744073709551615, not '1844"},
        {{"--seed", "7 "}, "--seed takes a whole number from 0 to 18446744073709551615, not '7 '"},
        {{"--qst-dims", "0"}, "--qst-dims takes a number of dimensions from 1 to 32767, not '0'"},
        {{"--qst-dims", "32768"}, "--qst-dims takes a number of dimensions from 1 to 32767, not '32768'"},
        {{"--bogus"}, "--bogus"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> all{"open", samplePhenotypes(), "gmatrix", "-o", "g.txt"};
        all.insert(all.end(), args.begin(), args.end());
        const CliRun r = runCli(all);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const CliRun noReport = runCli({"open", samplePhenotypes(), "gmatrix"});
    EXPECT_EQ(noReport.status, kExitUsage);
    // Columns past the values of the data are known once the data are there.
    const CliRun beyond = runCli({"open", samplePhenotypes(), "gmatrix", "-o", "g.txt", "--columns", "2-3"});
    EXPECT_EQ(beyond.status, kExitUsage);
    EXPECT_NE(beyond.err.find("gmatrix: --columns must name values from 1 to 2"), std::string::npos) << beyond.err;
    EXPECT_FALSE(fs::exists("g.txt"));
    const CliRun noData = runCli({"gmatrix", "-o", "g.txt"});
    EXPECT_EQ(noData.status, kExitFailed);
    EXPECT_NE(noData.err.find("gmatrix: no phenotype data"), std::string::npos) << noData.err;
}

TEST_F(GMatrixStep, RelativeWarpsOfTheSampleWithTheirLandmarkDisplacements) {
    const CliRun r = runCli({"open", samplePoints(), "rwa", "-o", "r.txt", "--affine", "yes", "-q", "gmatrix", "-o", "g.txt",
                             "--csv", "g.csv", "--bootstrap", "100", "--design", "full"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    const std::string report = readBytes("g.txt"), csv = readBytes("g.csv");
    EXPECT_EQ(report.rfind("[KERVANO - G matrix, fullsib design]\r\n", 0), 0u);
    // The affine part adds 24 scores, of which the last three do not vary.
    EXPECT_NE(report.find("\r\nLeft out: scores 22-24: they do not vary\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n[REML of scores 1-10 together: all populations]\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\n[Landmark displacements of the consensus]\r\nFrom the relative warps of r.txt (ALPHA "),
              std::string::npos);
    // The report is printed as the pane shows it.
    std::string printed = report;
    for (std::size_t at = printed.find("\r\n"); at != std::string::npos; at = printed.find("\r\n", at)) printed.replace(at, 2, "\n");
    EXPECT_NE(r.out.find(printed), std::string::npos);
    // Twelve landmarks, each moved along the leading genetic axis in both coordinates.
    for (int l = 1; l <= 12; ++l)
        for (const char* c : {"dx", "dy"})
            EXPECT_TRUE(csvRow(csv, "genetic_axis_displacement,all,moment," + std::to_string(l) + "," + c)) << l << c;
    EXPECT_FALSE(csvRow(csv, "genetic_axis_displacement,all,moment,13,dx"));
}

// Four landmarks give two relative warps and two uniform scores: the loadings of the warps have as
// many columns as the uniform scores, yet describe other directions, so the uniform scores get no
// displacements from them (before, the report drew the warps' loadings as their genetic axis).
TEST_F(GMatrixStep, UniformScoresTakeNoDisplacementsFromTheRelativeWarps) {
    std::ifstream sample(samplePoints(), std::ios::binary);
    std::ofstream four("four.txt", std::ios::binary);
    std::string line;
    int points = 0;
    for (bool first = true; std::getline(sample, line); first = false) {
        const bool individual = !first && std::count(line.begin(), line.end(), '.') == 2 && line.find(' ') == std::string::npos;
        if (individual) points = 0;
        if (first || individual || ++points <= 4) four << line << "\n";
    }
    four.close();
    const CliRun r = runCli({"open", "four.txt", "rwa", "-o", "r.txt", "-q", "uniform", "-o", "u.txt", "-q", "gmatrix", "-o",
                             "g.txt", "--bootstrap", "0", "-q"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    const std::string report = readBytes("g.txt");
    EXPECT_NE(report.find("\r\nAnalysed: scores 1-2 (2); Un names value n\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\n[Landmark displacements: none]\r\nWhy: the scores are uniform, which the relative warps' "
                          "loadings do not describe\r\n"),
              std::string::npos)
        << report;
}

TEST_F(GMatrixStep, MeasuredPhenotypesHaveNoDisplacementsAndQuietPrintsNothing) {
    const CliRun r = runCli({"open", samplePhenotypes(), "gmatrix", "-o", "g.txt", "--columns", "1", "--bootstrap", "0", "-q"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.out, samplePhenotypes() + ": phenotypes\n");
    const std::string report = readBytes("g.txt");
    EXPECT_NE(report.find("\r\nAnalysed: values 1 (1); Vn names value n\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Landmark displacements"), std::string::npos);
    EXPECT_FALSE(fs::exists("g.csv"));
}

// simulate --g-matrix, relative warps (ALPHA 0 with the affine part, unit centroid size), then
// gmatrix on the first three scores. The shape modes are orthonormal deformations of the mean
// shape and the landmarks carry no other noise, so those scores are the modes turned by an
// orthogonal matrix and divided by the mean shape's centroid size: the eigenvalues of G are the
// true ones over its square, and the eigenvalues of P^-1 G and the QST in all three dimensions
// are the true ones. Each within 4 bootstrap standard errors (the 95% interval over 3.92).
TEST_F(GMatrixStep, RecoversTheGAndDOfSimulatedLandmarks) {
    dir_.write("g.txt", "# three shape modes\nG\n4e-4 1e-4 0\n1e-4 2e-4 0.5e-4\n0 0.5e-4 1e-4\nE\n6e-4 0 0\n0 4e-4 0\n0 0 3e-4\n"
                        "D\n3e-4 0.5e-4 0\n0.5e-4 1e-4 0\n0 0 0.5e-4\n");
    std::ostringstream out, err;
    ASSERT_EQ(sim::runSimulate({"--prefix", "sim", "--populations", "4", "--families", "60", "--individuals", "6",
                                "--landmarks", "12", "--g-matrix", "g.txt", "--landmark-sd", "0", "--seed", "3"},
                               out, err),
              0)
        << err.str();
    const CliRun r = runCli({"open", "sim-points.txt", "rwa", "-o", "r.txt", "--affine", "yes", "--scale", "-q", "gmatrix",
                             "-o", "gm.txt", "--columns", "1-3", "--qst-dims", "3", "--bootstrap", "300", "--csv", "gm.csv", "-q"});
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    const std::string csv = readBytes("gm.csv");
    double cs2 = 0.0;
    for (const sim::Point& p : sim::meanShape(12)) cs2 += p.x * p.x + p.y * p.y;
    // The truth, worked out here: eigenvalues of the 3 x 3 G, of P^-1 G, and r = tr(G^-1 D) / 3.
    const double G[3][3] = {{4e-4, 1e-4, 0}, {1e-4, 2e-4, 0.5e-4}, {0, 0.5e-4, 1e-4}};
    const double E[3] = {6e-4, 4e-4, 3e-4}, D[3][3] = {{3e-4, 0.5e-4, 0}, {0.5e-4, 1e-4, 0}, {0, 0, 0.5e-4}};
    // det and cofactors of G for its inverse.
    const double det = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                       G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            inv[i][j] = (G[r1][c1] * G[r2][c2] - G[r1][c2] * G[r2][c1]) / det;
        }
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) trace += inv[i][j] * D[j][i];
    const double ratio = trace / 3, qst = ratio / (ratio + 2);
    // Eigenvalues of a symmetric 3 x 3 matrix by its characteristic polynomial (trigonometric form).
    const auto eigenvalues = [](const double a[3][3]) {
        const double q = (a[0][0] + a[1][1] + a[2][2]) / 3;
        const double p1 = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double p2 = (a[0][0] - q) * (a[0][0] - q) + (a[1][1] - q) * (a[1][1] - q) + (a[2][2] - q) * (a[2][2] - q) + 2 * p1;
        const double p = std::sqrt(p2 / 6);
        double b[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) b[i][j] = (a[i][j] - (i == j ? q : 0)) / p;
        const double detB = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) - b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                            b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
        const double phi = std::acos(std::clamp(detB / 2, -1.0, 1.0)) / 3;
        const double l1 = q + 2 * p * std::cos(phi), l3 = q + 2 * p * std::cos(phi + 2.0943951023931957);
        return std::vector<double>{l1, 3 * q - l1 - l3, l3};
    };
    // P^-1 G has the eigenvalues of E^-1/2 G E^-1/2 / (1 + those): P = G + E.
    double whitened[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) whitened[i][j] = G[i][j] / std::sqrt(E[i] * E[j]);
    const std::vector<double> g = eigenvalues(G), w = eigenvalues(whitened);
    const auto check = [&](const std::string& key, double truth) {
        const auto row = csvRow(csv, key);
        ASSERT_TRUE(row) << key;
        ASSERT_FALSE((*row)[7].empty()) << key << ": no interval";
        const double value = std::stod((*row)[5]), se = (std::stod((*row)[8]) - std::stod((*row)[7])) / 3.92;
        EXPECT_NEAR(value, truth, 4 * se) << key;
    };
    for (int k = 0; k < 3; ++k) {
        check("G_eigenvalue,all,moment," + std::to_string(k + 1) + ",", g[static_cast<std::size_t>(k)] / cs2);
        check("heritable_h2,all,bent," + std::to_string(k + 1) + ",", w[static_cast<std::size_t>(k)] / (1 + w[static_cast<std::size_t>(k)]));
    }
    check("QST_multivariate,all,moment,,", qst);
}

}  // namespace
}  // namespace kervano::cli::testing
