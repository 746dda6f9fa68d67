// The procanova step end to end: a design with replicate measurements imported, opened and
// analysed, its whole report against the numbers worked out by hand; the usage errors; the
// designs it cannot analyse; the same report on any number of threads and from the window's
// button; the picture of the permutations.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "morphometry/commands/morphometry_commands.h"
#include "morphometry/shape/shape.h"
#include "platform/recording_ui.h"
#include "tests/cli/cli_harness.h"
#include "tests/support/scratch_dir.h"

namespace kervano::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::readBytes;

// The unnamed namespace gives this helper internal linkage, so it does not clash with one of the
// same name in another test source.
std::string samplePoints() { return std::string(KERVANO_DATA_DIR) + "/sample-points.txt"; }

class ProcAnovaStep : public ::testing::Test {
protected:
    // The tables that import writes beside the points file, such as reps.groups.csv, land here
    // too. The usage test relies on the folder starting empty, since it checks afterwards that no
    // name at all has appeared.
    test_support::CurrentScratchDir dir_;
};

// replicate-diamonds.csv: two populations of two families of two individuals, each measured
// twice. Every specimen is a square turned on a corner whose centroid size is a whole number and
// whose shape is the same; within family 1.1 the measurements come as A, B, A, B.
const std::vector<std::string> kImport{"import", fixture("replicate-diamonds.csv"), "-o", "reps.txt", "--population",
                                       "population", "--family", "family", "--individual", "individual", "--replicate",
                                       "replicate"};

// The first list is taken by value, so extending it leaves the shared kImport untouched and
// several tests can add different steps to it. The second list goes at the end, which lets a case
// finish the command line with an option that lacks its value.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Report files end their lines with a carriage return and line feed, the last line included; an
// empty string in the list gives a blank line.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// The program's own formatter writes the expected numbers, so the report test pins their values
// and places but does not test the formatting itself.
std::string sci(double x) { return formatNumber(x, "Scientific"); }

// The rounds of the Procrustes fit of the points file, which the report names.
int fitRounds(const std::string& points) {
    // ui and system are declared before services, which is given their addresses, so they are
    // destroyed after it.
    RecordingUi ui;
    FixedSystem system("/tmp/", ".");
    ScopedServices services(&ui, &system);
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(points, kind);
    std::vector<T_MorfoPop> configurations;
    i16 iterations = 0;
    // Selection "0" is the dataset the report names. Calling the fit directly gives the number of
    // rounds, the one figure in the expected report that is not worked out by hand.
    GLSF(data.GetAnySelection("0").as<T_MetaPopulation>(), configurations, iterations, false);
    return iterations;
}

// The report of the replicate design by hand. Centroid sizes by individual (A, B) and family:
//   1.1: A 10 12, B 14 14;  1.2: A 20 22, B 16 18;  2.1: A 30 30, B 26 28;  2.2: A 24 26, B 34 32.
// Means: individuals 11 14 21 17 30 27 25 33, families 12.5 19 28.5 29, populations 15.75 28.75,
// all 22.25. SS residual = 12 (df 8), individual = 98 (4), family = 85 (2), population = 676 (1).
// Balanced: E(MS individual) = e + 2 i, E(MS family) = e + 2 i + 4 f, E(MS population) = ... + 8 p,
// so e = 1.5, i = (24.5 - 1.5) / 2 = 11.5, f = (42.5 - 24.5) / 4 = 4.5, p = (676 - 42.5) / 8 =
// 79.1875; their sum 96.6875. Goodall's p of one variable is that of F: F(1, 2) has the upper tail
// 1 - sqrt(F / (F + 2)), F(2, 4) has (1 + F / 2)^-2, F(4, 8) has P(Binomial(5, x) >= 4) with
// x = 8 / (8 + 4 F). The shape does not vary: every one of its sums of squares is 0.
std::string handReport(int rounds) {
    // Each mean square is divided by the one of the level below it, not by the residual
    // throughout: F is 15.906 for population, 1.735 for family and 16.333 for individual. With the
    // last one, x = 8 / (8 + 65.333) = 0.1091.
    const double fPop = 676 / 42.5, fFam = 42.5 / 24.5, fInd = 24.5 / 1.5, x = 8 / (8 + 4 * fInd);
    // The closed forms give about 0.0575 for population, 0.287 for family and 0.00065 for
    // individual. They hold only for the degrees of freedom of this design, so a fixture with
    // other counts needs other formulas.
    const double pPop = 1 - std::sqrt(fPop / (fPop + 2)), pFam = std::pow(1 + fFam / 2, -2),
                 pInd = 5 * std::pow(x, 4) * (1 - x) + std::pow(x, 5);
    const double sum = 96.6875;
    // No component is negative here, so the plain sum is the right divisor and nothing has to be
    // counted as 0. The population share is 100 * 79.1875 / 96.6875 = 81.9%.
    const auto share = [&](double c) { return formatNumber(100 * c / sum, "0.0") + "%"; };
    // The factors are the numbers of specimens at each level: 2 per individual, 4 per family and 8
    // per population. They depend on the design and not on the variable, so the same three lines
    // close both tables.
    const std::string coefficients[] = {
        "E(MS population) = residual + " + sci(2) + " individual + " + sci(4) + " family + " + sci(8) + " population",
        "E(MS family) = residual + " + sci(2) + " individual + " + sci(4) + " family",
        "E(MS individual) = residual + " + sci(2) + " individual"};
    // The scientific format would show even a tiny rounding remainder of the fit, so the expected
    // zeros require the analysis to report exactly 0 for a shape that does not vary.
    const std::string zero = sci(0);
    // A row of the shape table. With both mean squares 0, F would be 0 / 0, so F, the tests and
    // the share are NA, while the sum of squares, the mean square and the component stay 0.
    const auto still = [&](const std::string& term, int df) {
        return term + "\t" + zero + "\t" + std::to_string(df) + "\t" + zero + "\tNA\tNA\tNA\tNA\t" + zero + "\tNA";
    };
    // Figures that can be checked against each other: 4 landmarks give 8 coordinates and 2k - 4 =
    // 4; the degrees of freedom 1 + 2 + 4 + 8 make 15, one less than the 16 specimens; the sums of
    // squares 676 + 85 + 98 + 12 make 871; the repeatability is 11.5 / (11.5 + 1.5) = 0.8846.
    return crlf({"[KERVANO - PROCRUSTES ANOVA]",
                 "Dataset: 0",
                 "Data: 2 populations, 4 families, 8 individuals, 16 specimens (replicate measurements)",
                 "Landmarks: 4; Procrustes fit in " + std::to_string(rounds) + (rounds == 1 ? " iteration" : " iterations") +
                     ", not scaled after alignment",
                 "Shape: squared Procrustes distances over the 8 coordinates, about the mean of the aligned configurations",
                 "Centroid size: of the configurations as loaded, before the fit",
                 "Goodall's F: both degrees of freedom times 4 (2k - 4) for shape, as they are for centroid size",
                 "Error terms: population against family, family against individual, individual against residual "
                 "(the replicates: measurement error)",
                 "Permutations: none",
                 "Components: from the mean squares with the coefficients of the unbalanced nested design; share: of "
                 "their sum, a negative component counted as 0",
                 "",
                 "[Flags: 1]",
                 "- shape: the specimens do not vary: no F, test or share",
                 "",
                 "[Shape]",
                 "term\tSS\tdf\tMS\tF\tp Goodall\tp permutation\tZ\tcomponent\tshare",
                 still("population", 1),
                 still("family", 2),
                 still("individual", 4),
                 still("residual", 8),
                 "total\t" + zero + "\t15",
                 "Measurement error: " + zero + ", NA of the components (the residual: the variance among the replicates of "
                 "an individual)",
                 "Repeatability: NA (the individual component over the individual and residual components)",
                 coefficients[0], coefficients[1], coefficients[2],
                 "",
                 "[Centroid size]",
                 "term\tSS\tdf\tMS\tF\tp Goodall\tp permutation\tZ\tcomponent\tshare",
                 "population\t" + sci(676) + "\t1\t" + sci(676) + "\t" + sci(fPop) + "\t" + sci(pPop) + "\tNA\tNA\t" +
                     sci(79.1875) + "\t" + share(79.1875),
                 "family\t" + sci(85) + "\t2\t" + sci(42.5) + "\t" + sci(fFam) + "\t" + sci(pFam) + "\tNA\tNA\t" + sci(4.5) +
                     "\t" + share(4.5),
                 "individual\t" + sci(98) + "\t4\t" + sci(24.5) + "\t" + sci(fInd) + "\t" + sci(pInd) + "\tNA\tNA\t" +
                     sci(11.5) + "\t" + share(11.5),
                 "residual\t" + sci(12) + "\t8\t" + sci(1.5) + "\tNA\tNA\tNA\tNA\t" + sci(1.5) + "\t" + share(1.5),
                 "total\t" + sci(871) + "\t15",
                 "Measurement error: " + sci(1.5) + ", " + share(1.5) +
                     " of the components (the residual: the variance among the replicates of an individual)",
                 "Repeatability: " + formatNumber(11.5 / 13, "##0.0000") +
                     " (the individual component over the individual and residual components)",
                 coefficients[0], coefficients[1], coefficients[2]});
}

// The report as it appears on standard output, where lines end in a line feed alone. The search
// continues from the place just replaced, so the text is gone through once.
std::string printed(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.replace(at, 2, "\n");
    return text;
}

TEST_F(ProcAnovaStep, ReplicateMeasurementsImportedOpenedAndAnalysed) {
    // The steps after the import use only reps.txt. The open step finds reps.groups.csv beside it,
    // and without that table procanova would not know which specimens measure the same individual.
    // There is no -q here, so the report is printed as well as saved.
    const CliRun r = runCli(with(kImport, {"open", "reps.txt", "procanova", "-o", "anova.txt", "--permutations", "0",
                                           "--csv", "anova.csv"}));
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.boxes, "");
    const std::string report = readBytes("anova.txt");
    // The file is compared byte by byte, so a change to any wording, column or line of the report
    // has to be made in handReport too.
    EXPECT_EQ(report, handReport(fitRounds("reps.txt")));
    EXPECT_EQ(r.out, "reps.txt: 16 specimens of 4 landmarks in 2 populations and 4 families, measuring 8 individuals; "
                     "their keys and the individual each measures in reps.groups.csv\n"
                     "reps.txt: landmark points\n"
                     "reps.groups.csv: replicate measurements, 16 specimens of 8 individuals\n" +
                         printed(report));

    // The CSV: a row per line of both tables, in full precision.
    std::istringstream csv(readBytes("anova.csv"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
        // getline removes only the line feed. The carriage return is checked and then taken off,
        // or it would stick to the last cell of the row.
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        rows.emplace_back();
        std::istringstream cells(line);
        // Splitting at commas is enough because no cell expected here contains one; values that do
        // not apply are written as NA and not left empty.
        for (std::string f; std::getline(cells, f, ',');) rows.back().push_back(f);
    }
    // A heading, four terms for shape and four for centroid size. The totals of the report are not
    // in the CSV, which is why the loop finds the shape rows from index 1 and the centroid size
    // rows from index 5.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"variable", "term", "SS", "df", "MS", "F", "p_goodall", "p_permutation",
                                                  "Z", "component", "share"}));
    const struct {
        std::string term;
        double SS, df, MS, component;
    } size[] = {{"population", 676, 1, 676, 79.1875}, {"family", 85, 2, 42.5, 4.5}, {"individual", 98, 4, 24.5, 11.5},
                {"residual", 12, 8, 1.5, 1.5}};
    for (std::size_t l = 0; l < 4; ++l) {
        SCOPED_TRACE(size[l].term);
        EXPECT_EQ(rows[1 + l][0], "shape");
        EXPECT_EQ(rows[1 + l][1], size[l].term);
        const auto& row = rows[5 + l];
        ASSERT_EQ(row.size(), 11u);
        EXPECT_EQ(row[0], "centroid_size");
        EXPECT_EQ(row[1], size[l].term);
        EXPECT_NEAR(std::stod(row[2]), size[l].SS, 1e-9);
        EXPECT_EQ(std::stod(row[3]), size[l].df);
        EXPECT_NEAR(std::stod(row[4]), size[l].MS, 1e-9);
        EXPECT_EQ(row[7], "NA") << "no permutations";
        EXPECT_NEAR(std::stod(row[9]), size[l].component, 1e-9);
        // The CSV gives the share as a fraction where the report gives a percentage: 0.8190 for
        // population against 81.9%. The narrow tolerance would fail on a value rounded for
        // display.
        EXPECT_NEAR(std::stod(row[10]), size[l].component / 96.6875, 1e-12);
    }
}

// replicate-diamonds-missing.csv: the same measurements with landmark 2 of d3 (1.1.3, the second
// measurement of 1.1's A), landmark 3 of d13 and of d14 (2.2.1 and 2.2.2: both measurements of
// 2.2's A) missing. Every specimen has one shape, so the spline puts each missing landmark back
// where it was, and the report is the complete data's with the line that says so at its head.
// Left out instead, A of 1.1 keeps one measurement and A of 2.2 none, so 2.2 is B alone.
TEST_F(ProcAnovaStep, ReplicateMeasurementsWithMissingLandmarksEstimatedOrLeftOut) {
    // Only the output name and the way of treating missing landmarks differ between the two
    // imports. Their companion tables take their names from the output, so torn and kept do not
    // overwrite each other.
    const auto importing = [](const std::string& out, const char* method) {
        return std::vector<std::string>{"import", fixture("replicate-diamonds-missing.csv"), "-o", out, "--population",
                                        "population", "--family", "family", "--individual", "individual", "--replicate",
                                        "replicate", "--estimate", method};
    };
    const CliRun r = runCli(with(importing("torn.txt", "tps"), {"open", "torn.txt", "procanova", "-o", "anova.txt", "-q",
                                                                "--permutations", "0"}));
    ASSERT_EQ(r.status, kExitOk) << r.err << r.boxes;
    EXPECT_EQ(r.err, "");
    // This sentence is expected three times: from the import, from the open step that finds
    // torn.missing.csv beside the points, and at the head of the report.
    const std::string said = "Missing landmarks: 3 landmarks in 3 specimens estimated by thin-plate spline (tps)";
    // With -q the report stays out of the output, while the lines of import and open are still
    // printed.
    EXPECT_EQ(r.out, "torn.txt: 16 specimens of 4 landmarks in 2 populations and 4 families, measuring 8 individuals; "
                     "their keys and the individual each measures in torn.groups.csv\n"
                     "torn.txt: " + said + "; each in torn.missing.csv\n"
                     "torn.txt: landmark points\n"
                     "torn.txt: " + said + ", as torn.missing.csv lists them\n"
                     "torn.groups.csv: replicate measurements, 16 specimens of 8 individuals\n");
    // The table keys each estimate by the measurement, as the points file does.
    std::istringstream table(readBytes("torn.missing.csv"));
    std::string line;
    std::getline(table, line);
    EXPECT_EQ(line, "key,landmark,method,x,y");
    // The places the spline should put back, one for each of the three missing landmarks, in the
    // order of the table's rows.
    const struct {
        std::string key, landmark;
        double x, y;
    } estimates[] = {{"1.1.3", "2", 24, 6}, {"2.2.1", "3", 92, 0}, {"2.2.2", "3", 99, 0}};
    for (const auto& e : estimates) {
        SCOPED_TRACE(e.key);
        ASSERT_TRUE(std::getline(table, line));
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
        ASSERT_EQ(f.size(), 5u) << line;
        EXPECT_EQ(f[0] + "," + f[1] + "," + f[2], e.key + "," + e.landmark + ",tps");
        // The spline comes from a numerical solution, so the coordinates are compared with a small
        // tolerance and not as text.
        EXPECT_NEAR(std::stod(f[3]), e.x, 1e-9);
        EXPECT_NEAR(std::stod(f[4]), e.y, 1e-9);
    }
    // Nothing may follow the third estimate, so landmarks that were measured are not listed.
    EXPECT_FALSE(std::getline(table, line));
    // Apart from the added first line, this has to be the report of the complete data to the last
    // byte, zeros of the shape table included. The rounds are counted on torn.txt itself, as its
    // coordinates come from the estimates.
    EXPECT_EQ(readBytes("anova.txt"), said + "\r\n" + handReport(fitRounds("torn.txt")));

    // Dropping takes away whole specimens: 16 - 3 leaves 13. The individuals go from 8 to 7, since
    // A of 2.2 loses both its measurements while A of 1.1 still has one.
    const CliRun drop = runCli(with(importing("kept.txt", "drop"), {"open", "kept.txt", "procanova", "-o", "kept-anova.txt",
                                                                    "-q", "--permutations", "0"}));
    ASSERT_EQ(drop.status, kExitOk) << drop.err << drop.boxes;
    const std::string file = fixture("replicate-diamonds-missing.csv");
    const std::string left = "Missing landmarks: 3 specimens with 3 landmarks missing left out (drop)";
    EXPECT_EQ(drop.out,
              "kept.txt: 13 specimens of 4 landmarks in 2 populations and 4 families, measuring 7 individuals; their keys "
              "and the individual each measures in kept.groups.csv\n"
              "kept.txt: " + left + "; each in kept.missing.csv\n"
              "  left out: 1.1.3 ('d3', " + file + ":4) of family 1.1, which keeps 3 specimens; missing landmark 2; it "
              "measured individual 1 of the family, which keeps 1 measurement\n"
              "  left out: 2.2.1 ('d13', " + file + ":14) of family 2.2, which keeps 2 specimens; missing landmark 3; it "
              "measured individual 1 of the family, which keeps no measurement and is left out\n"
              "  left out: 2.2.2 ('d14', " + file + ":15) of family 2.2, which keeps 2 specimens; missing landmark 3; it "
              "measured individual 1 of the family, which keeps no measurement and is left out\n"
              "kept.txt: landmark points\n"
              "kept.txt: " + left + ", as kept.missing.csv lists them\n"
              "kept.groups.csv: replicate measurements, 13 specimens of 7 individuals\n");
    const std::string groups = readBytes("kept.groups.csv");
    // The line feed in front and the comma behind make this a search for a whole key at the start
    // of a row. Family 2.2 still has two specimens, and neither has taken the key 2.2.1 or 2.2.2,
    // so the specimens that stay keep their numbers.
    for (const char* key : {"\n1.1.3,", "\n2.2.1,", "\n2.2.2,"}) EXPECT_EQ(groups.find(key), std::string::npos) << key;
    EXPECT_NE(groups.find("\n1.1.1,1,1,1,d1,"), std::string::npos) << groups;
    EXPECT_NE(groups.find(",pop1,fam1,A,1,1\n"), std::string::npos) << "d1 still measures A of 1.1: " << groups;
    // Centroid sizes left (by individual): 1.1 A 10, B 14 14; 1.2 A 20 22, B 16 18; 2.1 A 30 30,
    // B 26 28; 2.2 B 34 32. Within individuals SS = 0 + 2 + 2 + 0 + 2 + 2 = 8 on 13 - 7 = 6 df;
    // among individuals within families 32/3 (1.1: means 10 and 14 about 38/3) + 16 + 9 + 0 = 107/3
    // on 7 - 4 = 3 df.
    const std::string report = readBytes("kept-anova.txt");
    // The line about the specimens left out must come before the title of the report, so that is
    // tested at position 0.
    EXPECT_EQ(report.rfind(left + "\r\n[KERVANO - PROCRUSTES ANOVA]\r\n", 0), 0u) << report;
    // Both tables have an individual and a residual row, and the sum of squares that is not 0
    // picks out the one for centroid size. The mean squares are 107/3 over 3 = 11.889 and 8 over 6
    // = 1.333. The design is no longer balanced, so the components of handReport do not apply.
    for (const std::string& row : std::vector<std::string>{
             "Data: 2 populations, 4 families, 7 individuals, 13 specimens (replicate measurements)\r\n",
             "\r\nindividual\t" + sci(107.0 / 3) + "\t3\t" + sci(107.0 / 9) + "\t",
             "\r\nresidual\t" + sci(8) + "\t6\t" + sci(8.0 / 6) + "\t"})
        EXPECT_NE(report.find(row), std::string::npos) << row << report;
}

TEST_F(ProcAnovaStep, UsageErrorsRunNothing) {
    // The limits are tried just outside the range: -1 and 1000001 permutations, 0 and 1025
    // threads. 18446744073709551615 is the largest unsigned 64-bit number. ./a.txt is another
    // spelling of the report a.txt, so comparing the two names as plain text would miss that the
    // CSV would overwrite it. Where the expected text is only a fragment, the rest of the message
    // is left open.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--permutations", "-1"}, "procanova: --permutations takes a number of permutations from 0 to 1000000, not '-1'"},
        {{"--permutations", "1000001"}, "procanova: --permutations takes a number of permutations from 0 to 1000000"},
        {{"--permutations", "9e3"}, "not '9e3'"},
        {{"--seed", "-3"}, "procanova: --seed takes a whole number from 0 to 18446744073709551615, not '-3'"},
        {{"--threads", "0"}, "procanova: --threads takes a number of threads from 1 to 1024, not '0'"},
        {{"--threads", "1025"}, "procanova: --threads takes a number of threads from 1 to 1024, not '1025'"},
        {{"--csv", "./a.txt"}, "procanova: --csv needs a file of its own, not the report ./a.txt"},
        {{"--csv"}, "--csv"},
        {{"--alpha", "1"}, "--alpha"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        // The extra arguments come last, so the case with --csv alone ends the command line where
        // a file name should follow.
        const CliRun r = runCli(with({"open", samplePoints(), "procanova", "-o", "a.txt"}, args));
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "nothing ran";
    }
    const CliRun noReport = runCli({"open", samplePoints(), "procanova"});
    EXPECT_EQ(noReport.status, kExitUsage);
    EXPECT_NE(noReport.err.find("procanova: name the report file with -o FILE"), std::string::npos) << noReport.err;
    // Checks the folder after all the runs above, so a file of any name left by one of them is
    // noticed.
    EXPECT_TRUE(dir_.names().empty());
}

TEST_F(ProcAnovaStep, DesignsItCannotAnalyseSayWhyAndWriteNothing) {
    // Points files the reader loads but the analysis cannot take.
    const struct {
        // The expected text of the message boxes, which carry the reason. The first file has a
        // specimen with its four landmarks at (3, 3): its centroid size is 0, so it cannot be
        // scaled to unit size. In the second, 2 landmarks leave 2k - 4 = 0 dimensions of shape;
        // loading only warns about it, and the analysis then refuses.
        std::string points, boxes;
    } files[] = {
        {"[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n1 0\r\n1 1\r\n0 2\r\n1.1.2\r\n3 3\r\n3 3\r\n3 3\r\n3 3\r\n",
         "Procrustes ANOVA: Specimen 0.1.1.2 has all its landmarks at one point\n"},
        {"[KERVANO-POINTS]\r\n1.1.1\r\n0 0\r\n1 0\r\n1.1.2\r\n0 0\r\n2 1\r\n",
         "KERVANO: WARNING: You need more than three points for RWA and Uniform\n"
         "Procrustes ANOVA: A Procrustes ANOVA needs at least 3 landmarks; the specimens have 2\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.boxes);
        dir_.write("bad.txt", f.points);
        const CliRun r = runCli({"open", "bad.txt", "procanova", "-o", "a.txt", "tree"});
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_EQ(r.boxes, f.boxes);
        // The error output is the same for both files: it says that the step gave no report and
        // that tree did not run, while the cause is in the boxes.
        EXPECT_EQ(r.err, "kervano: procanova: no report written\nkervano: step 'procanova' failed; later steps were not run\n");
    }

    // A missing open step is reported when procanova runs, not as a usage error, so the status is
    // kExitFailed.
    const CliRun noData = runCli({"procanova", "-o", "a.txt"});
    EXPECT_EQ(noData.status, kExitFailed);
    EXPECT_EQ(noData.err.rfind("kervano: procanova: no landmark data loaded (open a points file first)\n", 0), 0u) << noData.err;

    // A groups table that leaves out a specimen of the points file beside it.
    ASSERT_EQ(runCli(kImport).status, kExitOk);
    std::string groups = readBytes("reps.groups.csv");
    const std::size_t row = groups.find("\n1.2.3,");
    // The erased part runs from the line feed before 1.2.3 up to, but not including, the one that
    // ends its row, so the rows on either side stay on lines of their own.
    groups.erase(row, groups.find('\n', row + 1) - row);
    dir_.write("reps.groups.csv", groups);
    const CliRun lacking = runCli({"open", "reps.txt", "procanova", "-o", "a.txt"});
    EXPECT_EQ(lacking.status, kExitFailed);
    // The open step accepts the shortened table: 15 specimens are listed, and there are still 8
    // individuals because the other measurement of the same one remains. The gap is noticed when
    // procanova looks up the individual of each specimen.
    EXPECT_EQ(lacking.out, "reps.txt: landmark points\nreps.groups.csv: replicate measurements, 15 specimens of 8 individuals\n");
    EXPECT_EQ(lacking.boxes, "Procrustes ANOVA: Specimen 1.2.3 has no individual in reps.groups.csv, which gives the "
                             "individual of the other replicate measurements; give it one there (column replicate_of), or "
                             "move the table away to analyse without replicates\n");

    // One that cannot be read stops the open step.
    dir_.write("reps.groups.csv", "key,replicate_of\n1.1.1,1\n1.1.1,2\n");
    const CliRun twice = runCli({"open", "reps.txt", "procanova", "-o", "a.txt"});
    EXPECT_EQ(twice.status, kExitFailed);
    EXPECT_EQ(twice.err.rfind("kervano: open: reps.groups.csv:3: specimen 1.1.1 again (first on line 2); give each "
                              "specimen one row; the replicate measurements of reps.txt were not read\n",
                              0),
              0u)
        << twice.err;
    // The runs of this test name the same report, so one check at the end covers them.
    EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(ProcAnovaStep, TheSameReportOnOneThreadOrEightAndFromTheWindowsButton) {
    // The options shared by both runs. The number of permutations and the seed are fixed, so the
    // thread count is the only setting that could change the results.
    const std::vector<std::string> step{"open", samplePoints(), "procanova", "-q", "--scale", "--permutations", "199",
                                        "--seed", "7"};
    ASSERT_EQ(runCli(with(step, {"-o", "one.txt", "--csv", "one.csv", "--threads", "1"})).status, kExitOk);
    ASSERT_EQ(runCli(with(step, {"-o", "eight.txt", "--csv", "eight.csv", "--threads", "8"})).status, kExitOk);
    // Equal bytes mean that the random permutations and the order in which results are added up
    // must not depend on how the work is split among threads. The report also cannot name its own
    // file or the CSV, as those differ between the runs.
    EXPECT_EQ(readBytes("one.txt"), readBytes("eight.txt"));
    EXPECT_EQ(readBytes("one.csv"), readBytes("eight.csv"));
    EXPECT_NE(readBytes("one.txt").find("\r\nPermutations: 199 per test, seed 7\r\n"), std::string::npos);

    // The button asks only where to save; the step with the same options writes the same bytes.
    ASSERT_EQ(runCli({"open", samplePoints(), "procanova", "-q", "--scale", "-o", "batch.txt"}).status, kExitOk);
    RecordingUi ui;
    FixedSystem system(dir_.folder(), dir_.path());
    ScopedServices services(&ui, &system);
    KERVANO_DATA data;
    i16 kind = 0;
    data.LoadDataFile(samplePoints(), kind);
    // The answer to the save dialog has to be in place before the command runs, since nobody is
    // there to choose a file.
    ui.savePaths = {dir_.file("window.txt")};
    // The file is read next, so the test stops here if the command was cancelled or failed.
    ASSERT_TRUE(blnRunProcAnovaCommand(data, "D0", true).status.completed());
    EXPECT_EQ(readBytes("window.txt"), readBytes("batch.txt"));
}

TEST_F(ProcAnovaStep, ThePictureOfThePermutations) {
    // Both pictures are drawn from one analysis. The size given for the PNG applies to that plot
    // step alone, and the SVG after it is back at the default size.
    const CliRun r = runCli({"open", samplePoints(), "procanova", "-q", "-o", "a.txt", "--permutations", "99", "plot",
                             "permutations", "-o", "p.png", "--width", "800", "--height", "600", "plot", "permutations",
                             "-o", "p.svg"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, samplePoints() + ": landmark points\np.png: permutations picture, 800 x 600 pixels at 96 dpi\n"
                                      "p.svg: permutations picture, 960 x 720 pixels at 96 dpi\n");
    const QImage png(QStringLiteral("p.png"));
    // An image that could not be read has a width of 0, so a missing file fails here without a
    // check of its own.
    EXPECT_EQ(png.width(), 800);
    EXPECT_EQ(png.height(), 600);
    const std::string svg = readBytes("p.svg");
    // The angle brackets tie the match to the whole text of an SVG element, so a longer title
    // containing these words would not pass. The four titles are the two variables times the two
    // terms, population and family.
    for (const char* title : {">Shape: population<", ">Shape: family<", ">Centroid size: population<",
                              ">Centroid size: family<"})
        EXPECT_NE(svg.find(title), std::string::npos) << title;

    // The steps are in the wrong order, which can be seen from the command line alone, so it is a
    // usage error and procanova does not run.
    const CliRun before = runCli({"open", samplePoints(), "plot", "permutations", "-o", "q.png", "procanova", "-o", "b.txt"});
    EXPECT_EQ(before.status, kExitUsage);
    EXPECT_NE(before.err.find("plot permutations needs a Procrustes ANOVA (procanova) in an earlier step"), std::string::npos)
        << before.err;
    // 0 is a valid number of permutations and procanova comes first, so the command line is
    // accepted. The plot then finds no permuted values to draw and fails as a step.
    const CliRun none = runCli(
        {"open", samplePoints(), "procanova", "-q", "-o", "c.txt", "--permutations", "0", "plot", "permutations", "-o", "q.png"});
    EXPECT_EQ(none.status, kExitFailed);
    EXPECT_NE(none.err.find("kervano: plot: the Procrustes ANOVA ran no permutations\n"), std::string::npos) << none.err;
    // q.png was the picture asked for in both refused runs, so this one check covers the two of
    // them.
    EXPECT_FALSE(fs::exists("q.png"));
}

}  // namespace
}  // namespace kervano::cli::testing
