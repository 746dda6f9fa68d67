// The batch on 3-D landmarks, end to end: import, the distances report worked out by hand, the
// 3-D fit of plane data as the plane fit, relative warps whose scores hold the Procrustes sum of
// squares, half-sib heritabilities recomputed here from the scores, the G matrix's displacements
// in space, and the three-view pictures with their wireframe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "global/global.h"
#include "morphometry/semilandmarks/semilandmarks.h"
#include "platform/recording_ui.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

using test_support::readBytes;

std::string sample(const std::string& name) { return std::string(KERVANO_DATA_DIR) + "/sample3d-" + name; }

class SpaceSteps : public ::testing::Test {
protected:
    test_support::CurrentScratchDir dir_;
};

// The rows of a CSV file, split at commas (no field of these files holds one).
std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::istringstream in(readBytes(path));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, ',');) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// The number after "name = " in a report line, or NaN.
double valueAfter(const std::string& text, const std::string& name, std::size_t from = 0) {
    const std::size_t at = text.find(name + " = ", from);
    return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + name.size() + 3));
}

TEST_F(SpaceSteps, ImportOpenTreeAndExportAreOneDataset) {
    // The sample as TPS, imported, opened and written again: the same TPS.
    ASSERT_EQ(runCli({"open", sample("points.txt"), "export-tps", "-o", "a.tps"}).status, 0);
    EXPECT_EQ(readBytes("a.tps").rfind("LM3=10\n", 0), 0u);
    const CliRun imported = runCli({"import", "a.tps", "-o", "a.txt"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out,
              "a.txt: 144 specimens of 10 3-D landmarks in 2 populations and 24 families; their keys in a.groups.csv\n");
    const CliRun again = runCli({"open", "a.txt", "export-tps", "-o", "b.tps", "tree"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readBytes("a.tps"), readBytes("b.tps"));
    EXPECT_EQ(again.out.substr(0, again.out.find("    Population")),
              "a.txt: landmark points (3-D)\nb.tps: the landmark data, as TPS\nLandmark data (3-D)\n  Dataset 0 (3-D)\n");
    EXPECT_NE(again.out.find("      Family 0.2.12\n        Individual 0.2.12.1: 10 points\n"), std::string::npos);
    // The landmark CSV reads back to the same points file.
    ASSERT_EQ(runCli({"open", "a.txt", "export-csv", "-o", "a.csv", "--landmarks"}).status, 0);
    ASSERT_EQ(runCli({"import", "a.csv", "-o", "c.txt"}).status, 0);
    EXPECT_EQ(readBytes("a.txt"), readBytes("c.txt"));
    // A 2-D points file cannot join 3-D landmarks.
    const std::string plane = dir_.write("plane.txt", "[KERVANO-POINTS]\r\n9.9.9\r\n0 0\r\n1 0\r\n0 1\r\n1 1\r\n");
    const CliRun mixed = runCli({"open", "a.txt", plane});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_NE(mixed.boxes.find("The landmarks loaded are three-dimensional: a two-dimensional points file cannot be "
                               "added to them."),
              std::string::npos);
}

TEST_F(SpaceSteps, DistancesReportOfTwoBodiesWorkedOutByHand) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // A unit right tetrahedron and its double: distances 1 and sqrt 2; centroid (1/4, 1/4, 1/4);
    // centroid size sqrt(3/16 + 3 (9/16 + 2/16)) = 3/2 for the unit one.
    const std::string points = dir_.write(
        "t.txt", "[KERVANO-POINTS-3D]\r\n1.1.1\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1.1.2\r\n0 0 0\r\n2 0 0\r\n"
                 "0 2 0\r\n0 0 2\r\n");
    const CliRun r = runCli({"open", points, "dist", "-o", "d.txt", "-q", "export-csv", "-o", "cs.csv"});
    ASSERT_EQ(r.status, 0) << r.err << r.boxes;
    EXPECT_EQ(readBytes("d.txt"),
              "[KERVANO - DISTANCES AND CENTROID SIZE]\r\n"
              "Individual     \t0 vs 1\t0 vs 2\t0 vs 3\t1 vs 2\t1 vs 3\t2 vs 3\tCS\tCentroid\r\n"
              "1.1.1        \t1.0000\t1.0000\t1.0000\t1.4142\t1.4142\t1.4142\t1.5000\t(0.2500,0.2500,0.2500)\r\n"
              "1.1.2        \t2.0000\t2.0000\t2.0000\t2.8284\t2.8284\t2.8284\t3.0000\t(0.5000,0.5000,0.5000)\r\n");
    // The centroid sizes handed back.
    const auto rows = csvRows("cs.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(std::stod(rows[1][4]), 1.5, 1e-12);
    EXPECT_NEAR(std::stod(rows[2][4]), 3.0, 1e-12);
}

TEST_F(SpaceSteps, PlaneDataInSpaceAreRefusedWithTheReason) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    // The bundled 2-D sample with z = 0: the thin-plate spline of space cannot bend it.
    ASSERT_EQ(runCli({"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "export-tps", "-o", "p.tps"}).status, 0);
    std::string space;
    std::istringstream in(readBytes("p.tps"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("LM=", 0) == 0) line = "LM3=" + line.substr(3);
        else if (line.find('=') == std::string::npos) line += " 0";
        space += line + "\n";
    }
    dir_.write("s.tps", space);
    ASSERT_EQ(runCli({"import", "s.tps", "-o", "s.txt"}).status, 0);
    for (const char* step : {"rwa", "uniform"}) {
        SCOPED_TRACE(step);
        const CliRun r = runCli({"open", "s.txt", step, "-o", "out.txt", "-q"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string("kervano: ") + step +
                             ": All landmarks of the consensus lie in one plane: the thin-plate spline and the affine "
                             "directions of three dimensions need landmarks off it; no report written"),
                  std::string::npos)
            << r.err;
    }
    // The distances need no shape: they are the plane's, the centroid with z 0 (to the last
    // digit printed: the two sum the coordinates in their own orders).
    ASSERT_EQ(runCli({"open", "s.txt", "dist", "-o", "d3.txt", "-q"}).status, 0);
    ASSERT_EQ(runCli({"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "dist", "-o", "d2.txt", "-q"}).status, 0);
    const auto numbers = [](const std::string& line) {
        std::string spaced = line;
        for (char& c : spaced)
            if (c == '\t' || c == '(' || c == ')' || c == ',' || c == '\r') c = ' ';
        std::istringstream in(spaced);
        std::string key;
        in >> key;
        std::vector<double> out;
        for (double x; in >> x;) out.push_back(x);
        return std::make_pair(key, out);
    };
    std::istringstream flat(readBytes("d2.txt")), deep(readBytes("d3.txt"));
    std::string l2, l3;
    for (int skip = 0; skip < 2; ++skip) {
        std::getline(flat, l2);
        std::getline(deep, l3);
        EXPECT_EQ(l2, l3);
    }
    int lines = 0;
    while (std::getline(flat, l2) && std::getline(deep, l3)) {
        const auto [k2, v2] = numbers(l2);
        const auto [k3, v3] = numbers(l3);
        ASSERT_EQ(k2, k3);
        ASSERT_EQ(v3.size(), v2.size() + 1) << l3;
        for (std::size_t i = 0; i < v2.size(); ++i) EXPECT_NEAR(v3[i], v2[i], 1.01e-4) << k2;
        EXPECT_EQ(v3.back(), 0.0);
        ++lines;
    }
    EXPECT_EQ(lines, 288);
}

TEST_F(SpaceSteps, RelativeWarpsHalfSibGMatrixAndPictures) {
    const ScopedDecimalSeparator point('.');  // the expected texts are written with a decimal point
    const CliRun r = runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "--affine", "yes", "--csv",
                             "scores.csv", "export-csv", "-o", "aligned.csv", "--landmarks", "--aligned", "halfsib",
                             "-o", "h.txt", "--index", "1", "-q", "gmatrix", "-o", "g.txt", "-q", "--columns", "1-3",
                             "--bootstrap", "0", "plot", "superimposition", "-o", "sup.svg", "--links",
                             sample("links.txt"), "plot", "grid", "-o", "grid.png", "--links", sample("links.txt"),
                             "plot", "genetic-axis", "-o", "axis.png", "--magnify", "10"});
    ASSERT_EQ(r.status, 0) << r.err << r.boxes;

    // With ALPHA 0 and the affine part the warps are a rotation of the residuals: the squared
    // scores add up to the squared residuals about the mean of the aligned configurations.
    const auto aligned = csvRows("aligned.csv");
    const auto scores = csvRows("scores.csv");
    ASSERT_EQ(aligned.size(), 145u);
    ASSERT_EQ(scores.size(), 145u);
    EXPECT_EQ(aligned[0][4], "x1");
    EXPECT_EQ(aligned[0][6], "z1");
    const std::size_t coordinates = aligned[0].size() - 4;
    ASSERT_EQ(coordinates, 30u);
    std::vector<double> mean(coordinates, 0.0);
    for (std::size_t j = 1; j < aligned.size(); ++j)
        for (std::size_t c = 0; c < coordinates; ++c) mean[c] += std::stod(aligned[j][4 + c]) / 144.0;
    double residual = 0.0, scored = 0.0;
    for (std::size_t j = 1; j < aligned.size(); ++j) {
        for (std::size_t c = 0; c < coordinates; ++c) residual += std::pow(std::stod(aligned[j][4 + c]) - mean[c], 2);
        for (std::size_t m = 4; m < scores[j].size(); ++m) scored += std::pow(std::stod(scores[j][m]), 2);
    }
    EXPECT_EQ(scores[0].size(), 4u + 30u) << "3k scores with the affine part";
    EXPECT_NEAR(scored, residual, 1e-9 * residual);

    // The half-sib heritability of RW1 by population, from the one-way ANOVA of its scores.
    const std::string h = readBytes("h.txt");
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        std::map<std::string, std::vector<double>> families;
        for (std::size_t j = 1; j < scores.size(); ++j)
            if (scores[j][0] == std::to_string(p)) families[scores[j][1]].push_back(std::stod(scores[j][4]));
        double grand = 0.0;
        std::size_t n = 0;
        for (const auto& [f, v] : families)
            for (double x : v) grand += x, ++n;
        grand /= static_cast<double>(n);
        double among = 0.0, within = 0.0;
        for (const auto& [f, v] : families) {
            double m = 0.0;
            for (double x : v) m += x / static_cast<double>(v.size());
            among += static_cast<double>(v.size()) * (m - grand) * (m - grand);
            for (double x : v) within += (x - m) * (x - m);
        }
        const double a = families.size(), per = static_cast<double>(n) / a;
        const double msa = among / (a - 1), msw = within / (static_cast<double>(n) - a);
        const double vb = (msa - msw) / per;
        const double h2 = 4 * vb / (vb + msw);
        const std::size_t at = h.find("[Analysis Pop#" + std::to_string(p) + "]");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(valueAfter(h, "heritability", at), h2, 5e-3 * std::fabs(h2));
        EXPECT_NEAR(valueAfter(h, "Verr" + std::to_string(p), at), msw, 5e-3 * msw);
    }

    // The G matrix's displacements in space: a table of x, y, z and dx, dy, dz for each landmark.
    const std::string g = readBytes("g.txt");
    const std::size_t table = g.find("landmark\tx\ty\tz\tdx\tdy\tdz\r\n");
    ASSERT_NE(table, std::string::npos);
    std::istringstream rows(g.substr(table));
    std::string line;
    std::getline(rows, line);
    for (int l = 1; l <= 10; ++l) {
        ASSERT_TRUE(std::getline(rows, line));
        EXPECT_EQ(line.rfind(std::to_string(l) + "\t", 0), 0u) << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
    }
    // The consensus columns are RefConf.dat's last block: k x 3.
    const std::string reference = readBytes("RefConf.dat");
    const std::string block = reference.substr(reference.rfind("FILE: "));
    EXPECT_EQ(std::count(block.begin(), block.end(), '\t'), 30) << "10 rows of x, y and z";

    // The pictures: three views, the wireframe.
    const std::string svg = readBytes("sup.svg");
    for (const char* view : {"Front (x, y)", "Side (z, y)", "Top (x, z)"}) EXPECT_NE(svg.find(view), std::string::npos) << view;
    EXPECT_EQ(readBytes("grid.png").substr(1, 3), "PNG");
    EXPECT_EQ(readBytes("axis.png").substr(1, 3), "PNG");
}

// The last block of a matrix file the relative warps append to (R.dat, RefConf.dat): its rows.
std::vector<std::vector<double>> lastBlock(const std::string& path) {
    const std::string text = readBytes(path);
    std::istringstream in(text.substr(text.rfind("FILE: ")));
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line) && line.find_first_of("0123456789") != std::string::npos) {
        std::istringstream cells(line);
        std::vector<double> row;
        for (double v; cells >> v;) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(SpaceSteps, ResponseToSelectionAsDisplacementsInSpace) {
    const ScopedDecimalSeparator point('.');  // R.dat and the report are read with a decimal point
    const CliRun r = runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "--affine", "yes", "gmatrix",
                             "-o", "g.txt", "-q", "--columns", "1-3", "--bootstrap", "0", "--selection-gradient",
                             "1,0.5,0", "--csv", "g.csv"});
    ASSERT_EQ(r.status, 0) << r.err << r.boxes;
    // With ALPHA 0 and the affine part the loadings are orthogonal, so the displacement of the
    // response dz is R dz: landmark l moves by row c k + l of R in coordinate c.
    const auto loadings = lastBlock("R.dat");
    ASSERT_EQ(loadings.size(), 30u);
    std::vector<double> response;
    std::map<std::pair<int, std::string>, double> shifts;
    for (const auto& row : csvRows("g.csv")) {
        if (row.size() < 6) continue;
        if (row[0] == "selection_response") response.push_back(std::stod(row[5]));
        if (row[0] == "selection_response_displacement") shifts[{std::stoi(row[3]), row[4]}] = std::stod(row[5]);
    }
    ASSERT_EQ(response.size(), 3u);
    ASSERT_EQ(shifts.size(), 30u) << "dx, dy and dz of 10 landmarks";
    const std::string g = readBytes("g.txt");
    const std::size_t table = g.find("The response as landmark displacements");
    ASSERT_NE(table, std::string::npos);
    std::istringstream lines(g.substr(table));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "landmark\tx\ty\tz\tdx\tdy\tdz\r");
    const char* const names[] = {"dx", "dy", "dz"};
    for (int l = 1; l <= 10; ++l) {
        SCOPED_TRACE(l);
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream cells(line);
        std::vector<double> printed;
        for (double v; cells >> v;) printed.push_back(v);
        ASSERT_EQ(printed.size(), 7u) << line;
        for (int c = 0; c < 3; ++c) {
            double expected = 0.0;
            for (int j = 0; j < 3; ++j)
                expected += loadings[static_cast<std::size_t>(c * 10 + l - 1)][static_cast<std::size_t>(j)] *
                            response[static_cast<std::size_t>(j)];
            const double shift = shifts.at({l, names[c]});
            EXPECT_NEAR(shift, expected, 1e-8 * std::fabs(response[0]) + 1e-9 * std::fabs(expected)) << names[c];
            EXPECT_NEAR(printed[static_cast<std::size_t>(4 + c)], shift, 5e-3 * std::fabs(shift)) << names[c];
        }
    }
}

// The sample as TPS with landmark 3 of the 5th specimen and landmarks 1 and 7 of the 40th NA;
// the true points of those landmarks, in the order of the table.
std::vector<std::array<double, 3>> knockedOut(const std::string& tps, const std::string& out) {
    std::istringstream in(readBytes(tps));
    std::string text, line;
    std::vector<std::array<double, 3>> truth;
    int specimen = 0, landmark = 0;
    while (std::getline(in, line)) {
        if (line.rfind("LM3=", 0) == 0) ++specimen, landmark = 0;
        else if (line.find('=') == std::string::npos && ++landmark &&
                 ((specimen == 5 && landmark == 3) || (specimen == 40 && (landmark == 1 || landmark == 7)))) {
            std::istringstream xyz(line);
            std::array<double, 3>& p = truth.emplace_back();
            xyz >> p[0] >> p[1] >> p[2];
            line = "NA NA NA";
        }
        text += line + "\n";
    }
    std::ofstream(out, std::ios::binary) << text;
    return truth;
}

TEST_F(SpaceSteps, MissingLandmarksAreEstimatedAndEveryReportSaysSo) {
    const ScopedDecimalSeparator point('.');  // the table is read with a decimal point
    ASSERT_EQ(runCli({"open", sample("points.txt"), "export-tps", "-o", "s.tps"}).status, 0);
    const auto truth = knockedOut("s.tps", "gap.tps");
    for (const char* method : {"tps", "regression"}) {
        SCOPED_TRACE(method);
        const CliRun imported = runCli({"import", "gap.tps", "-o", "b.txt", "--estimate", method});
        ASSERT_EQ(imported.status, 0) << imported.err;
        // The estimates lie near the true landmarks: the fish differ little in shape, and their
        // sizes are some 60 units.
        const auto rows = csvRows("b.missing.csv");
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"key", "landmark", "method", "x", "y", "z"}));
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 6u);
            EXPECT_EQ(rows[r][2], method);
            double distance = 0.0;
            for (int d = 0; d < 3; ++d) distance += std::pow(std::stod(rows[r][3 + d]) - truth[r - 1][d], 2);
            EXPECT_LT(std::sqrt(distance), 1.0) << rows[r][0] << " landmark " << rows[r][1];
        }
    }
    const std::string said = "Missing landmarks: 3 landmarks in 2 specimens estimated by regression on the complete "
                             "specimens (regression)";
    const auto analyse = [](const std::string& suffix) {
        return runCli({"open", "b.txt", "dist", "-o", "d" + suffix, "-q", "rwa", "-o", "r" + suffix, "--affine", "no", "-q",
                       "uniform", "-o", "u" + suffix, "-q", "procanova", "-o", "a" + suffix, "-q", "--permutations", "19",
                       "plot", "superimposition", "-o", "s" + suffix + ".svg"});
    };
    const CliRun with = analyse("1.txt");
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out.substr(0, with.out.find(".svg")),
              "b.txt: landmark points (3-D)\nb.txt: " + said + ", as b.missing.csv lists them\ns1.txt");
    EXPECT_NE(readBytes("s1.txt.svg").find("estimated landmark"), std::string::npos);
    std::filesystem::rename("b.missing.csv", "elsewhere.csv");
    const CliRun without = analyse("2.txt");
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(readBytes("s2.txt.svg").find("estimated landmark"), std::string::npos);
    for (const char* report : {"d", "r", "u", "a"}) {
        SCOPED_TRACE(report);
        EXPECT_EQ(readBytes(std::string(report) + "1.txt"), said + "\r\n" + readBytes(std::string(report) + "2.txt"));
    }
}

// The bundled outlines given depth, z a smooth function of x and y: a TPS of LM3= specimens whose
// CURVES= blocks hold x y z points.
std::string outlinesInSpace() {
    std::istringstream in(readBytes(std::string(KERVANO_DATA_DIR) + "/sample-outlines.tps"));
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("LM=", 0) == 0) {
            line = "LM3=" + line.substr(3);
        } else if (line.find('=') == std::string::npos && !line.empty()) {
            std::istringstream xy(line);
            double x = 0, y = 0;
            xy >> x >> y;
            char z[32];
            const auto end = std::to_chars(z, z + sizeof z, 30 * std::sin(x / 60) + 20 * std::cos(y / 40)).ptr;
            line += " " + std::string(z, end);
        }
        text += line + "\n";
    }
    return text;
}

// The 3-D landmark dataset of a points file, as the data library reads it.
LandmarkDataset loadedInSpace(const std::string& path) {
    i16 kind = 0;
    const T_MetaData store = loadedPoints(path, kind);
    EXPECT_EQ(kind, filekind::Points) << path;
    return store.SpaceLandmarks.empty() ? LandmarkDataset{} : store.SpaceLandmarks[0];
}

TEST_F(SpaceSteps, OutlinesInSpaceSlideAsTheCoreSlidesThemAndGoOutAsTpsCurves) {
    dir_.write("deep.tps", outlinesInSpace());
    const CliRun imported = runCli({"import", "deep.tps", "-o", "deep.txt"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("3-D landmarks"), std::string::npos) << imported.out;
    EXPECT_NE(imported.out.find("deep.curves.csv"), std::string::npos) << imported.out;

    const CliRun r = runCli({"open", "deep.txt", "slide", "--curves", "deep.curves.csv", "-o", "slid.txt", "rwa", "-o",
                             "rw.txt", "-q", "export-tps", "-o", "slid.tps", "plot", "superimposition", "-o",
                             "sup.svg"});
    ASSERT_EQ(r.status, 0) << r.err << r.boxes;
    // The batch's slide is the core's, called directly on the points opened.
    semilandmarks::SlidSpaceDataset direct;
    {
        RecordingUi ui;
        ScopedServices quiet(&ui, nullptr);
        direct = semilandmarks::slideSemilandmarks(loadedInSpace("deep.txt"),
                                                   semilandmarks::readCurvesFile("deep.curves.csv"));
    }
    const std::string said = semilandmarks::describeSlide(direct.summary);
    EXPECT_NE(said.find("(3k - 7 = "), std::string::npos) << said;
    EXPECT_NE(r.out.find(said + "\n"), std::string::npos) << r.out;
    const LandmarkDataset slid = loadedInSpace("slid.txt");
    ASSERT_EQ(slid.Population.size(), direct.dataset.Population.size());
    for (std::size_t p = 0; p < slid.Population.size(); ++p)
        for (std::size_t f = 0; f < slid.Population[p].Family.size(); ++f)
            for (std::size_t i = 0; i < slid.Population[p].Family[f].Individual.size(); ++i)
                EXPECT_TRUE(slid.Population[p].Family[f].Individual[i] ==
                            direct.dataset.Population[p].Family[f].Individual[i]);
    EXPECT_EQ(readBytes("rw.txt").rfind("Semilandmarks: " + said + "\r\n", 0), 0u);
    EXPECT_NE(readBytes("sup.svg").find("consensus, semilandmark"), std::string::npos);

    // Out as TPS with its curves and in again: the same points and the same curves table.
    const std::string tps = readBytes("slid.tps");
    EXPECT_EQ(tps.rfind("LM3=3\n", 0), 0u);
    EXPECT_NE(tps.find("CURVES=2\nPOINTS=15\n"), std::string::npos);
    ASSERT_EQ(runCli({"import", "slid.tps", "-o", "back.txt"}).status, 0);
    EXPECT_EQ(readBytes("back.txt"), readBytes("slid.txt"));
    EXPECT_EQ(readBytes("back.curves.csv"), readBytes("deep.curves.csv"));

    // Resampled in space: 3 fixed landmarks and two curves of 7 points, ends kept.
    const CliRun resampled = runCli({"open", "deep.txt", "resample", "--curves", "deep.curves.csv", "--points", "7",
                                     "-o", "rs.txt"});
    ASSERT_EQ(resampled.status, 0) << resampled.err;
    const LandmarkDataset rs = loadedInSpace("rs.txt");
    ASSERT_FALSE(rs.Population.empty());
    EXPECT_EQ(rs.Population[0].Family[0].Individual[0].Points.rows(), 3 + 7 + 7);
    EXPECT_EQ(csvRows("rs.curves.csv").size(), 1u + 5 + 5);
}

TEST_F(SpaceSteps, TheAnimalModelGivesItsDisplacementsInSpace) {
    // The sample's half sibs as a pedigree: each family's sire a founder, every dam unknown.
    std::string pedigree = "id,sire,dam\n";
    std::istringstream in(readBytes(sample("points.txt")));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::count(line.begin(), line.end(), '.') == 2 && line.find(' ') == std::string::npos)
            pedigree += line + ",S" + line.substr(0, line.rfind('.')) + ",0\n";
    }
    dir_.write("pedigree.csv", pedigree);
    const CliRun r = runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "--affine", "no", "animal", "-o",
                             "an.txt", "--pedigree", "pedigree.csv", "--columns", "1-3", "-q", "plot", "genetic-axis",
                             "-o", "axis.svg"});
    ASSERT_EQ(r.status, 0) << r.err << r.boxes;
    const std::string report = readBytes("an.txt");
    std::size_t tables = 0;
    for (std::size_t at = report.find("landmark\tx\ty\tz\tdx\tdy\tdz\r\n"); at != std::string::npos;
         at = report.find("landmark\tx\ty\tz\tdx\tdy\tdz\r\n", at + 1)) {
        ++tables;
        std::istringstream rows(report.substr(at));
        std::string line;
        std::getline(rows, line);
        for (int l = 1; l <= 10; ++l) {
            ASSERT_TRUE(std::getline(rows, line));
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
        }
    }
    EXPECT_EQ(tables, 2u) << "the genetic axis and the most heritable direction";
    EXPECT_EQ(report.find("landmark\tx\ty\tdx\tdy"), std::string::npos);
    const std::string svg = readBytes("axis.svg");
    for (const char* view : {"Front (x, y)", "Side (z, y)", "Top (x, z)"}) EXPECT_NE(svg.find(view), std::string::npos);
    EXPECT_NE(svg.find("animal model"), std::string::npos);
}

TEST_F(SpaceSteps, ProcrustesAnovaInSpace) {
    const CliRun r = runCli({"open", sample("points.txt"), "procanova", "-o", "pa.txt", "-q", "--permutations", "19",
                             "--csv", "pa.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string report = readBytes("pa.txt");
    EXPECT_NE(report.find("Shape: squared Procrustes distances over the 30 coordinates"), std::string::npos);
    EXPECT_NE(report.find("Goodall's F: both degrees of freedom times 23 (3k - 7) for shape"), std::string::npos);
    // The shape sums of squares add up to the squared distances of the aligned configurations (as
    // rwa aligns them, by the same fit) from their mean, over 143 degrees of freedom.
    ASSERT_EQ(runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "export-csv", "-o", "aligned.csv",
                      "--landmarks", "--aligned"})
                  .status,
              0);
    const auto aligned = csvRows("aligned.csv");
    std::vector<double> mean(30, 0.0);
    for (std::size_t j = 1; j < aligned.size(); ++j)
        for (std::size_t c = 0; c < 30; ++c) mean[c] += std::stod(aligned[j][4 + c]) / 144.0;
    double total = 0.0;
    for (std::size_t j = 1; j < aligned.size(); ++j)
        for (std::size_t c = 0; c < 30; ++c) total += std::pow(std::stod(aligned[j][4 + c]) - mean[c], 2);
    double sum = 0.0;
    int df = 0;
    for (const auto& row : csvRows("pa.csv"))
        if (row.size() > 3 && row[0] == "shape") sum += std::stod(row[2]), df += std::stoi(row[3]);
    EXPECT_NEAR(sum, total, 1e-9 * total);
    EXPECT_EQ(df, 143);
}

TEST_F(SpaceSteps, PictureRefusalsSayWhy) {
    dir_.write("bad-links.txt", "1 2\n2 x\n");
    dir_.write("far-links.txt", "1 2\n2 11\n");
    const CliRun bad = runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "plot", "superimposition",
                               "-o", "s.png", "--links", "bad-links.txt"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("kervano: plot: bad-links.txt:2: 'x' is not a landmark number (a whole number from 1 to "
                           "32767); correct it"),
              std::string::npos)
        << bad.err;
    const CliRun far = runCli({"open", sample("points.txt"), "rwa", "-o", "rw.txt", "-q", "plot", "grid", "-o",
                               "g.png", "--links", "far-links.txt"});
    EXPECT_EQ(far.status, 1);
    EXPECT_NE(far.err.find("the link 2-11 names landmark 11, but the configurations have landmarks 1 to 10"),
              std::string::npos)
        << far.err;
    const CliRun plane = runCli({"open", std::string(KERVANO_DATA_DIR) + "/sample-points.txt", "rwa", "-o", "rw.txt", "-q", "plot",
                                 "superimposition", "-o", "s.png", "--links", "far-links.txt"});
    EXPECT_EQ(plane.status, 1);
    EXPECT_NE(plane.err.find("the links join the landmarks of the three views of 3-D landmarks"), std::string::npos)
        << plane.err;
}

}  // namespace
}  // namespace kervano::cli::testing
